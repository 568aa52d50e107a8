#pragma once
// The renderer's four parallel state stacks: transform, colour, clip polygon and blend mode.
// Widgets push and pop them around their drawing; each frame starts from the reset state.

#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/Vector.h"

namespace wz::graphics {

class CRenderer;

using ClipPolygon = std::vector<wz::misc::Vector<float>>;

// The part of `subject` inside the convex polygon `clip` (Sutherland-Hodgman, one clip edge at a
// time, edges oriented by the clip polygon's winding). Empty when either has fewer than 3 points
// or the clip polygon has no area.
ClipPolygon ClipConvex(const ClipPolygon& subject, const ClipPolygon& clip);

class CRenderStates {
 public:
  static constexpr int kDepth = 1024;
  enum BlendMode : int { BlendNormal = 0, BlendAdditive = 1 };

  explicit CRenderStates(CRenderer* owner);

  // Empties the stacks, then: identity transform, white, normal blending, no clip.
  void Reset();
  // Pushes copies of the tops; the clip is shared with the level below until SetClipPoly narrows
  // it. A push beyond kDepth entries is refused and logged; the state stays as it is.
  void PushState();
  // Pops what PushState pushed. A pop of the last entry is refused and logged.
  void PopState();

  void SetBlendMode(int mode) { m_Blends[m_Top] = mode; }
  int GetBlendMode() const { return m_Blends[m_Top]; }
  void SetColor(const Color& c) { m_Colors[m_Top] = c; }
  const Color& GetColor() const { return m_Colors[m_Top]; }
  // The top becomes m followed by the old top.
  void ApplyMatrix(const wz::misc::Matrix<float>& m);
  // ApplyMatrix of a translation by (x, y), without the full product.
  void Translate(float x, float y);
  const wz::misc::Matrix<float>& GetMatrix() const { return m_Transforms[m_Top]; }
  // The quadrilateral in drawing coordinates, mapped into window pixels; pushed when there is no
  // clip, otherwise intersected with the top clip.
  void SetClipPoly(const wz::misc::Poly<4>& poly);

  bool HasClip() const { return m_ClipAt[m_Top] >= 0; }
  const ClipPolygon& GetClip() const { return m_Clips[m_ClipAt[m_Top]]; }
  int GetDepth() const { return m_Top + 1; }

 private:
  CRenderer* m_Owner;
  std::vector<wz::misc::Matrix<float>> m_Transforms;
  std::vector<Color> m_Colors;
  // One clip slot per level, written only by SetClipPoly at that level; m_ClipAt[level] is the
  // level whose slot holds the level's clip (-1 for none), so a push copies an index, not a polygon.
  std::vector<ClipPolygon> m_Clips;
  std::vector<int> m_ClipAt;
  std::vector<int> m_Blends;
  int m_Top = -1;  // top of the stacks
};

}  // namespace wz::graphics
