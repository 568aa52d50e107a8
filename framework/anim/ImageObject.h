#pragma once
// Clip object showing an animated texture (from the resource manager) in a positioned, rotated
// four-corner outline, with tint, optional additive blending and flips. The draw quad is cached
// until the look changes. Frames advance on the object's own timer, independent of key-state
// Play/Pause/Stop. With an unknown image id it has no texture: nothing is drawn and ResetPoly
// leaves the outline as is. Its element adds "i_id", the image id.

#include <string>

#include "framework/anim/ClipObject.h"
#include "framework/graphics/Image.h"

namespace wz::misc::anim {

class CImageObject : public CClipObject {
 public:
  explicit CImageObject(const std::string& imageId);
  // A timer of its own for the frames, at the original's time.
  CImageObject(const CImageObject& other) = default;

  // The texture of that id (none when it names no texture); the id is kept either way.
  void SetImage(const std::string& imageId);
  const std::string& GetImageId() const { return m_ImageId; }
  std::string GetClassType() const { return GetType(); }
  // The frame shown now; null without a texture.
  const wz::graphics::CTexture* GetShownTexture() const { return m_Image.GetShownTexture(); }

  void Draw(wz::graphics::CRenderer& renderer) override;
  std::string GetResourceId() const override { return m_ImageId; }
  Vector<float> GetPos() const override { return m_Frame.Pos; }
  void SetPoly(const Poly<4>& poly) override;
  Poly<4> GetPoly() const override { return m_Frame.Contour; }
  void ResetPoly() override;
  void SetAngle(float angle) override;
  float GetAngle() const override { return m_Frame.Angle; }
  void SetColor(const wz::graphics::Color& color) override { m_Color = color; }
  wz::graphics::Color GetColor() const override { return m_Color; }
  void SetAdditiveBlend(bool additive) override { m_Additive = additive; }
  bool IsAdditiveBlend() const override { return m_Additive; }
  int GetFlipFlags() const override { return m_Flips; }
  void SetFlipFlags(int flags) override;
  Location GetLocation() const override { return m_Frame; }
  void Reload() override { SetImage(m_ImageId); }
  void Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) override;
  std::string GetType() const override { return "image"; }
  std::unique_ptr<CClipObject> Clone() const override { return std::make_unique<CImageObject>(*this); }
  void SetObjectPos(const Vector<float>& pos) override;
  void SaveAttributes(wz::misc::CXmlElement& element) const override;

  // The quad Draw fills: the outline turned and placed, then flipped.
  const Poly<4>& GetDrawQuad();

 private:
  wz::graphics::CImage m_Image;  // the texture and the timer of its frames
  std::string m_ImageId;
  Location m_Frame;
  wz::graphics::Color m_Color;
  bool m_Additive = false;
  int m_Flips = 0;
  Poly<4> m_Quad;
  bool m_Dirty = true;
};

}  // namespace wz::misc::anim
