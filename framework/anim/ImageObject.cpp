/*
 * Keeps the look of an image as an outline, angle, position and flips, and turns these into the
 * four corners to draw only when they are asked for. Each setter that affects the corners marks
 * the cached quad dirty, and GetDrawQuad rebuilds it on the next call. A new field that affects
 * the corners must set the same mark, or Draw would go on using the old quad.
 */
#include "framework/anim/ImageObject.h"

#include <utility>

#include "framework/anim/ClipValues.h"
#include "framework/base/TextConv.h"
#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/Renderer.h"

namespace wz::misc::anim {

// The image must be set before ResetPoly, which takes the outline's size from the texture.
CImageObject::CImageObject(const std::string& imageId) {
  SetImage(imageId);
  ResetPoly();
  SetAngle(0.0f);
  SetPos(Vector<float>(0.0f, 0.0f));
}

void CImageObject::SetImage(const std::string& imageId) {
  m_ImageId = imageId;
  m_Image.SetTexture(wz::misc::AnsiToWide(imageId), true);
}

void CImageObject::SetPoly(const Poly<4>& poly) {
  m_Frame.Contour = poly;
  m_Dirty = true;
}

void CImageObject::ResetPoly() {
  const wz::graphics::CAnimatedTexture* texture = m_Image.GetTexture();
  if (!texture) return;
  const float w = static_cast<float>(texture->GetWidth());
  const float h = static_cast<float>(texture->GetHeight());
  // The rectangle is centred on the position: a 64 by 32 texture gives a left top corner of (-32,
  // -16).
  SetPoly(Poly4FromRect(Rect<float>(-w / 2.0f, -h / 2.0f, w, h)));
}

void CImageObject::SetAngle(float angle) {
  m_Frame.Angle = angle;
  m_Dirty = true;
}

void CImageObject::SetFlipFlags(int flags) {
  m_Flips = flags;
  m_Dirty = true;
}

void CImageObject::SetObjectPos(const Vector<float>& pos) {
  m_Frame.Pos = pos;
  m_Dirty = true;
}

const Poly<4>& CImageObject::GetDrawQuad() {
  if (!m_Dirty) return m_Quad;
  m_Quad = m_Frame.Contour * MatrixRotation(m_Frame.Angle) + m_Frame.Pos;
  // Flips exchange corners after the turn, so the picture is mirrored along its own axes at any
  // angle while the area it covers stays the same. With both flags the corners 0, 1, 2, 3 become
  // 2, 3, 0, 1, which is a half turn.
  if (m_Flips & FlipVertical) {
    std::swap(m_Quad.Point(0), m_Quad.Point(3));
    std::swap(m_Quad.Point(1), m_Quad.Point(2));
  }
  if (m_Flips & FlipHorizontal) {
    std::swap(m_Quad.Point(0), m_Quad.Point(1));
    std::swap(m_Quad.Point(3), m_Quad.Point(2));
  }
  m_Dirty = false;
  return m_Quad;
}

void CImageObject::Draw(wz::graphics::CRenderer& renderer) {
  if (!IsVisible()) return;
  const wz::graphics::CTexture* texture = m_Image.GetShownTexture();
  if (!texture) return;
  const Poly<4>& quad = GetDrawQuad();
  // The state is saved only when the blend mode changes; the PopState below must keep the same
  // condition to stay paired.
  if (m_Additive) {
    renderer.PushState();
    renderer.SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
  }
  // The tint is passed with each call, which is why SetColor need not mark the quad dirty.
  renderer.RenderTexturePoly(texture, quad.Point(0), quad.Point(1), quad.Point(2), quad.Point(3), m_Color);
  if (m_Additive) renderer.PopState();
}

void CImageObject::Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) {
  SetImage(ReadClipString(element, L"i_id"));
  CClipObject::Load(element, paths);
}

void CImageObject::SaveAttributes(wz::misc::CXmlElement& element) const {
  CClipObject::SaveAttributes(element);
  element.Attr("i_id", wz::misc::AnsiToWide(m_ImageId));
}

}  // namespace wz::misc::anim
