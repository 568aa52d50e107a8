/*
 * Presents a whole clip as one object of another by passing the look on to the inner clip. No
 * outline is stored: setting one keeps its size alone, and reading one rebuilds a centred
 * rectangle from that size.
 */
#include "framework/anim/ClipViewObject.h"

#include <cmath>

#include "framework/anim/ClipValues.h"
#include "framework/base/TextConv.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"

namespace wz::misc::anim {

void CClipViewObject::SetClip(const std::string& clipId) {
  m_ClipId = clipId;
  m_Clip.Load(clipId, true);
}

void CClipViewObject::Draw(wz::graphics::CRenderer& renderer) {
  if (IsVisible()) m_Clip.Draw(renderer);
}

void CClipViewObject::SetPoly(const Poly<4>& poly) {
  // Points 0 and 2 are opposite corners. An outline from (10, 10) to (30, 50) gives the size 20 by
  // 40, and its offset from the origin is dropped.
  const Vector<float> d = poly.Point(2) - poly.Point(0);
  m_Clip.SetSize(Vector<float>(std::fabs(d.X), std::fabs(d.Y)));
}

Poly<4> CClipViewObject::GetPoly() const {
  const Vector<float>& size = m_Clip.GetSize();
  return Poly4FromRect(Rect<float>(-size.X / 2.0f, -size.Y / 2.0f, size.X, size.Y));
}

void CClipViewObject::ResetPoly() {
  const Vector<float> view = m_Clip.GetViewSize();
  SetPoly(Poly4FromRect(Rect<float>(-view.X / 2.0f, -view.Y / 2.0f, view.X, view.Y)));
}

void CClipViewObject::Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) {
  // The inner clip is loaded before the common attributes, because loading resets its view and
  // would wipe out what they had set.
  SetClip(ReadClipString(element, L"clip_id"));
  CClipObject::Load(element, paths);
}

void CClipViewObject::SaveAttributes(wz::misc::CXmlElement& element) const {
  element.Attr("clip_id", wz::misc::AnsiToWide(m_ClipId));
  CClipObject::SaveAttributes(element);
}

}  // namespace wz::misc::anim
