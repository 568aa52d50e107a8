/*
 * Lets a curve move with the clip through its frame of position, outline and angle: each setter
 * reads the whole frame from the path, changes one field and stores it again, so the other two
 * survive. Load and SaveContent mirror each other through the "path" element, with a, p1 and p2 as
 * the names for a point.
 */
#include "framework/anim/PathObject.h"

#include <cmath>

#include "framework/anim/ClipValues.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"

namespace wz::misc::anim {

void CPathObject::Draw(wz::graphics::CRenderer& renderer) {
  if (IsVisible()) m_PathData.Draw(renderer, wz::graphics::Color(255, 255, 0, 255));
}

void CPathObject::SetPoly(const Poly<4>& poly) {
  Location frame = m_PathData.GetLocation();
  frame.Contour = poly;
  m_PathData.SetLocation(frame);
}

void CPathObject::SetAngle(float angle) {
  Location frame = m_PathData.GetLocation();
  frame.Angle = angle;
  m_PathData.SetLocation(frame);
}

void CPathObject::SetObjectPos(const Vector<float>& pos) {
  Location frame = m_PathData.GetLocation();
  frame.Pos = pos;
  m_PathData.SetLocation(frame);
}

bool CPathObject::IsContains(const Vector<float>& point) const {
  // Without points, or for a point that is not finite, the path reports no offset.
  if (m_PathData.EnumPoints() == 0 || !std::isfinite(point.X) || !std::isfinite(point.Y)) return false;
  Vector<float> offset;
  m_PathData.GetCoefByPos(point, offset);
  // Squares are compared, which spares the root: an offset of (2, 2) gives 8 and counts as inside,
  // (3, 1) gives 10 and does not.
  return offset.X * offset.X + offset.Y * offset.Y <= 9.0f;
}

void CPathObject::Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) {
  CClipObject::Load(element, paths);
  const wz::core::CSettingsGroup* points = element.GetChildRef(L"path");
  // Without a "path" element no points are added and the closed flag is left alone.
  if (!points) return;
  SetClosed(ReadClipInt(*points, L"closed") != 0);
  for (const wz::core::SettingsGroupPtrT& child : points->GetChildren()) {
    CPath::Point point;
    point.Pos = ReadClipVector(*child, L"a");
    point.ControlPoints[0] = ReadClipVector(*child, L"p1");
    point.ControlPoints[1] = ReadClipVector(*child, L"p2");
    m_PathData.AddLocalPoint(point);
  }
}

void CPathObject::SaveContent(wz::misc::CXmlElement& element) const {
  wz::misc::CXmlElement points(&element, "path");
  // Written as 1 or 0 because Load reads the flag back as an integer.
  points.Attr("closed", m_PathData.IsClosed() ? 1 : 0);
  for (auto it = m_PathData.GetPoints(); !it.IsEnd(); it.Next()) {
    const CPath::Point& point = it.Get();
    wz::misc::CXmlElement p(&points, "p");
    p.Attr("a", point.Pos);
    p.Attr("p1", point.ControlPoints[0]);
    p.Attr("p2", point.ControlPoints[1]);
    p.Flush();
  }
  points.Flush();
}

}  // namespace wz::misc::anim
