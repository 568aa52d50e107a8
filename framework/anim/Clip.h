#pragma once
// One animated scene: the objects read from a clip element (images, particle systems and nested
// clips, drawn in file order), the path objects they follow (kept apart: loaded with the clip but
// neither drawn, updated nor played), a view rectangle in the clip's own plane, and where that view
// is drawn: the view's centre at the position, at the size, turned by the angle, mirrored by the
// flips, tinted by the colour, optionally additive. Not reference counted; it owns its objects and
// scripts hold plain references to them, which a new Load destroys.
//
// Every clip is known to the clip library under the "id" of the element it loaded last, so that
// the library reloads it, keeping its placement, when the clip files change. Only the outermost
// Update asks the library to look at the files, so a reload never rebuilds a clip while one of its
// nested clips is being updated. A nested clip that names itself or one of the clips around it, or
// lies deeper than kMaxNesting, loads empty; one load makes at most kMaxLoadObjects objects, so
// that clips nested many times over cannot exhaust memory.
//
// A copy clones every object onto timers of its own, points them at its own copies of their paths,
// and is known to the library by its source's name, so that a reload rebuilds it as it rebuilds
// the source. Main thread only.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/anim/PathObject.h"
#include "framework/base/Color.h"
#include "framework/core/GenericIterator.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}  // namespace wz::core

namespace wz::graphics {
class CRenderer;
}  // namespace wz::graphics

namespace wz::misc::anim {

class CClip {
 public:
  enum FlipFlags : int { FlipHorizontal = 1, FlipVertical = 2 };
  static constexpr int kMaxNesting = 16;
  static constexpr int kMaxLoadObjects = 100000;

  using Objects = std::vector<std::unique_ptr<CClipObject>>;
  using Paths = std::list<CPathObject>;

  CClip();
  CClip(const CClip& other);
  CClip& operator=(const CClip& other);
  ~CClip();

  // Replaces the objects and paths by those of the element; with `reset` the placement becomes
  // the view's natural one (position 0, size of the view, no turn, white, normal blend, no flips).
  // Then every object plays.
  void Load(const wz::core::CSettingsGroup& element, bool reset = true);
  // The library's element of that id (an empty clip when there is none).
  void Load(const std::string& name, bool reset = true);
  // For tests: the child elements that the loads of the process have looked at, so that a test
  // counts what loading clips nested many times over does.
  static unsigned long long GetElementsLookedAt();
  // The library's file check (outermost clip only), then each object's Update and UpdateState.
  void Update();
  void Draw(wz::graphics::CRenderer& renderer);

  const Rect<float>& GetViewRect() const { return m_View; }
  Vector<float> GetViewSize() const { return Vector<float>(m_View.Width, m_View.Height); }
  void SetPos(const Vector<float>& pos) { m_Pos = pos; }
  const Vector<float>& GetPos() const { return m_Pos; }
  void SetSize(const Vector<float>& size) { m_Size = size; }
  const Vector<float>& GetSize() const { return m_Size; }
  void SetAngle(float angle) { m_Angle = angle; }
  float GetAngle() const { return m_Angle; }
  void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetAdditiveBlend(bool additive) { m_Additive = additive; }
  bool IsAdditiveBlend() const { return m_Additive; }
  void SetFlipFlags(int flags) { m_Flips = flags; }
  int GetFlipFlags() const { return m_Flips; }

  void PlayAll();
  void PauseAll();
  void StopAll();
  // SetTime with apply on every object.
  void SetTimeAll(int time);
  // Every object's Reload, then every path object's.
  void ReloadObjects();

  CGenericIterator<Objects> GetObjects() { return CGenericIterator<Objects>(m_Objects); }
  unsigned EnumObjects() const { return static_cast<unsigned>(m_Objects.size()); }
  CGenericIterator<Paths> GetPaths() { return CGenericIterator<Paths>(m_Paths); }
  unsigned EnumPaths() const { return static_cast<unsigned>(m_Paths.size()); }
  // The first path object of that id; null for an empty id or none.
  CPathObject* FindPath(const std::string& id);

  // The clip library's information and reload (CClipLibrary).
  static const wz::core::CSettingsGroup& GetClipsInfo();
  static void ReloadClips();

 private:
  void CopyFrom(const CClip& other);

  Objects m_Objects;
  Paths m_Paths;
  Rect<float> m_View;
  Vector<float> m_Pos;
  Vector<float> m_Size;
  float m_Angle = 0.0f;
  wz::graphics::Color m_Color;
  bool m_Additive = false;
  int m_Flips = 0;
};

}  // namespace wz::misc::anim
