#pragma once
// Clip object wrapping a Bezier path (held by value) that other objects of the clip can snap to.
// Position, outline and angle act as a frame around the curve: animating them carries the whole
// curve along. Drawn (when visible) as a thin yellow line; it
// has no colour, flips or blending of its own (white, 0, off whatever is set). A point is inside
// it within 3 units of the curve. Its element holds, after the key states, a "path" element with
// the points in the frame's coordinates.

#include "framework/anim/ClipObject.h"
#include "framework/anim/Path.h"

namespace wz::misc::anim {

class CPathObject : public CClipObject {
 public:
  // An empty closed path with the unit frame, or a copy of `path`.
  CPathObject() = default;
  explicit CPathObject(const CPath& path) : m_PathData(path) {}
  CPathObject(const CPathObject& other) = default;

  // The path itself, changeable.
  CPath& GetPathData() { return m_PathData; }
  const CPath& GetPathData() const { return m_PathData; }
  void SetClosed(bool closed) { m_PathData.SetClosed(closed); }
  bool IsClosed() const { return m_PathData.IsClosed(); }
  std::string GetClassType() const { return GetType(); }

  void Draw(wz::graphics::CRenderer& renderer) override;
  Vector<float> GetPos() const override { return m_PathData.GetLocation().Pos; }
  void SetPoly(const Poly<4>& poly) override;
  Poly<4> GetPoly() const override { return m_PathData.GetLocation().Contour; }
  void ResetPoly() override {}
  void SetAngle(float angle) override;
  float GetAngle() const override { return m_PathData.GetLocation().Angle; }
  void SetColor(const wz::graphics::Color&) override {}
  wz::graphics::Color GetColor() const override { return wz::graphics::Color(255, 255, 255, 255); }
  void SetAdditiveBlend(bool) override {}
  bool IsAdditiveBlend() const override { return false; }
  int GetFlipFlags() const override { return 0; }
  void SetFlipFlags(int) override {}
  Location GetLocation() const override { return m_PathData.GetLocation(); }
  bool IsContains(const Vector<float>& point) const override;
  void Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) override;
  std::string GetType() const override { return "path"; }
  std::unique_ptr<CClipObject> Clone() const override { return std::make_unique<CPathObject>(*this); }
  void SetObjectPos(const Vector<float>& pos) override;

 protected:
  void SaveContent(wz::misc::CXmlElement& element) const override;

  CPath m_PathData;
};

}  // namespace wz::misc::anim
