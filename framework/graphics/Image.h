#pragma once
// A sprite ready to draw: which texture (by id), where it goes and which part of the texture it
// shows, a transform matrix, scale, colour and flags. An animated texture gets a timer of its
// own under the root timer, so pausing a game timer group leaves the animation running.

#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/VertexBatch.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}  // namespace wz::core

namespace wz::graphics {

class CRenderer;

class CImage {
 public:
  enum Flags : int {
    FlagBoxImage = 1,  // drawn as a nine-part box
    FlagIntDest = 2,   // destination truncated to whole numbers
  };

  CImage() = default;
  // The texture of that id from the resource manager (none when the id is unknown).
  explicit CImage(const std::wstring& textureId);
  explicit CImage(const CAnimatedTexture* texture);
  // A copy runs its own timer, started at the original's time.
  CImage(const CImage& o);
  CImage& operator=(const CImage& o);
  ~CImage();

  // Reads "image_id", "x", "y", "width", "height", "src_rect", "angle", "scale", "color",
  // "center_x" and "center_y"; false when the image has no texture afterwards.
  bool Load(const wz::core::CSettingsGroup& settings);
  // Starts the animation timer (or drops it for a still texture) and, with a texture, resets the
  // matrix, scale, colour, rectangles and flags.
  void Init();

  void SetTexture(const std::wstring& id, bool reset);
  void SetTexture(const CAnimatedTexture* texture, bool reset);
  const CAnimatedTexture* GetTexture() const { return m_Texture.get(); }
  wz::misc::Vector<int> GetTextureSize() const;
  // Current frame, sampled at the timer's time (or at 0 with no timer).
  const CTexture* GetShownTexture() const;

  void Draw(CRenderer* renderer) const { Draw(renderer, m_Rect); }
  void Draw(CRenderer* renderer, const wz::misc::Rect<float>& rect) const { DrawTransformed(renderer, rect, m_Matrix); }
  void DrawTransformed(CRenderer* renderer, const wz::misc::Matrix<float>& matrix) const {
    DrawTransformed(renderer, m_Rect, matrix);
  }
  void DrawTransformed(CRenderer* renderer, const wz::misc::Rect<float>& rect, const wz::misc::Matrix<float>& matrix) const;
  // What Draw would add to the renderer's batch, appended to `runs` instead: vertices in window
  // pixels under the renderer's current transform, colour and clip, with the device texture and
  // blend of each run, for the caller to give to the batch later (valid until the device is
  // rebuilt). False, with nothing appended, for a box image, which the caller draws with Draw.
  bool BuildVertices(CRenderer* renderer, std::vector<CVertexBatch::Run>& runs) const;

  // A width or height of 0 becomes the texture's.
  void SetRect(const wz::misc::Rect<float>& rect);
  const wz::misc::Rect<float>& GetRect() const { return m_Rect; }
  // Whole frames are drawn for an animated texture; otherwise a width or height of -1 stands for
  // the texture's size, and the rectangle is cut to the frame shown.
  void SetSourceRect(const wz::misc::Rect<int>& rect);
  const wz::misc::Rect<int>& GetSourceRect() const { return m_SourceRect; }
  void SetTransformationMatrix(const wz::misc::Matrix<float>& m) { m_Matrix = m; }
  const wz::misc::Matrix<float>& GetTransformationMatrix() const { return m_Matrix; }
  void SetScale(float scale) { m_Scale = scale; }
  float GetScale() const { return m_Scale; }
  void SetColor(const Color& c) { m_Color = c; }
  const Color& GetColor() const { return m_Color; }
  void SetFlags(int flags) { m_Flags = flags; }
  int GetFlags() const { return m_Flags; }

  bool IsAnimated() const { return GetTexture() && GetTexture()->IsAnimated(); }
  unsigned GetFrameCount() const { return GetTexture() ? static_cast<unsigned>(GetTexture()->GetFrames().size()) : 0u; }
  void PauseAnimation(bool pause);
  void SetAnimationK(float k);
  float GetAnimationK() const;
  // Jumps to the start of play-order entry n.
  void SetFrame(unsigned n);
  void SetTime(float time);
  float GetTime() const;
  // Replaces the animation timer by a clone of it under `parent` (same pause count, time, delta
  // and k), so the image animates with that timer's group. Nothing without a timer or a parent.
  void ReparentTimer(wz::core::CTimer* parent);
  // The animation timer; null for a still texture.
  const wz::core::CTimer* GetTimer() const { return m_Timer; }

 private:
  void DropTimer();
  void CreateTimer();

  wz::core::CTimer* m_Timer = nullptr;
  TextureRef m_Texture;  // null once the texture is destroyed
  wz::misc::Rect<float> m_Rect;
  wz::misc::Rect<int> m_SourceRect;
  wz::misc::Matrix<float> m_Matrix = wz::misc::Matrix<float>(1, 0, 0, 0, 1, 0, 0, 0, 1);
  float m_Scale = 1.0f;
  Color m_Color;
  int m_Flags = 0;
};

}  // namespace wz::graphics
