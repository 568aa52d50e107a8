#pragma once
// Editor-side wrapper around a level's or background's q5::CPath. It adds hit tests on the point
// markers, insertion and deletion of points that keep every bound location where it was on the
// curve, closing/opening, a normalised copy used to scale or rotate the path within a frame,
// drawing, and writing the "path" element.
//
// Bound locations (key states and controls that travel along the path) are registered with
// AddBoundLocation, which returns a registration handle; as long as it exists, point insertions
// and deletions and opening the path re-anchor the location. Destroying or Reset-ing the handle
// unregisters it; if the path editor dies first the handles are detached, so no dangling pointer
// remains on either side.
//
// Loading mends what cannot be edited: coordinates beyond kCoordinateLimit are pulled back to it,
// so lengths, bounding boxes and drawing stay finite.
//
// Shared through intrusive pointers; the path-editor control holds the paths. Main thread only.
// Points live in a vector: a pointer to a point stays valid until the next AddPoint, InsertPoint,
// DeletePoint or Load.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Rect.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "framework/gui/ImageWidget.h"
#include "game/level/Path.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CPathEditor : public wz::misc::CRefCountedObj {
  struct BoundList {
    std::vector<CPathLocation*> locations;
  };

 public:
  using Vec = CPath::Vec;
  // Loaded coordinates are kept within +-kCoordinateLimit.
  static constexpr float kCoordinateLimit = 1.0e6f;

  // One bound location. Move-only; ending it removes the location from the path (when the path
  // still exists).
  class CRegistration {
   public:
    CRegistration() = default;
    ~CRegistration() { Reset(); }
    CRegistration(CRegistration&& other) noexcept;
    CRegistration& operator=(CRegistration&& other) noexcept;
    CRegistration(const CRegistration&) = delete;
    CRegistration& operator=(const CRegistration&) = delete;

    void Reset();
    // Still registered with a living path editor.
    bool IsAttached() const { return m_Location && !m_List.expired(); }

   private:
    friend class CPathEditor;
    CRegistration(const std::shared_ptr<BoundList>& list, CPathLocation* location)
        : m_List(list), m_Location(location) {}
    std::weak_ptr<BoundList> m_List;
    CPathLocation* m_Location = nullptr;
  };

  // An empty path with a fresh id; not completed.
  explicit CPathEditor(const wz::gui::CImageWidgetPtrT& markerImage);
  // A copy of a stored path (points, id, name, flags, lengths); completed.
  CPathEditor(const wz::gui::CImageWidgetPtrT& markerImage, const CPath& path);
  ~CPathEditor() override;

  CPath& GetPath() { return m_Path; }
  const CPath& GetPath() const { return m_Path; }
  bool IsCompleted() const { return m_Completed; }
  void SetCompleted(bool completed) { m_Completed = completed; }
  bool IsHighlighted() const { return m_Highlighted; }
  void SetHighlighted(bool highlighted) { m_Highlighted = highlighted; }
  bool IsBatchMoving() const { return m_BatchMoving; }
  void SetBatchMoving(bool batchMoving) { m_BatchMoving = batchMoving; }
  // 0 the normal colour, 1 the highlight; other indices are ignored.
  void SetColor(int index, const wz::graphics::Color& color);
  wz::graphics::Color GetColor(int index) const;
  void SetName(const std::wstring& name) { m_Path.SetName(name); }
  // Takes a fresh id from the global path counter.
  void AssignNewId();
  // "Path " and the id.
  void SetDefaultName();

  // Appends a point (bound locations are not touched).
  CPath::CPathPoint* AddPoint(const Vec& position);
  // Splits the segment ending at p at coefficient t; bound locations keep their places and the
  // new point takes p's line flag. Null (nothing changed) for an empty path or a p not on it.
  CPath::CPathPoint* InsertPoint(const CPath::CPathPoint* p, float t);
  // InsertPoint(point at index modulo the count, 0.5).
  CPath::CPathPoint* InsertPointAt(int index);
  // Removes p, merging its two neighbouring segments. Returns p's successor (or the new last
  // point if p ended the path); null if p was not found or nothing is left.
  CPath::CPathPoint* DeletePoint(const CPath::CPathPoint* p);
  // Locations on the closing segment move off it. False when the lock was already so.
  bool SetLock(bool lock);
  void MoveBy(const Vec& delta);
  void UpdateSegmentLength(int index) { m_Path.UpdateLength(index); }
  void UpdateLength() { m_Path.UpdateLengths(); }

  CRegistration AddBoundLocation(CPathLocation* location);
  int GetBoundLocationCount() const { return static_cast<int>(m_Bound->locations.size()); }

  // The first point, in path order, whose marker box (edges included) holds the position.
  CPath::CPathPoint* FindPointAt(const Vec& position);
  CPath::CPathPoint* FindPointOfHandle(const CPath::CPoint* handle) { return m_Path.FindPointByHandle(handle); }
  CPathLocation FindNearestLocation(const Vec& position) const { return m_Path.FindNearestPoint(position); }
  // Index of a point of this path, -1 for any other pointer.
  int IndexOf(const CPath::CPoint* point) const;
  // The box of every segment's curve (sampled as a curve even when straight); an empty path gives
  // (0, 0, 0, 0).
  wz::misc::Rect<float> GetBoundingRect() const;

  void StoreNormalized(const wz::misc::Rect<float>& r);
  // Places every point and handle in r from the stored values, turned by angle about r's centre.
  void ApplyNormalized(const wz::misc::Rect<float>& r, float angle);

  // Reads one path element (the q5::CPath reader), then mends coordinates out of range.
  void Load(const wz::core::CSettingsGroup& element);
  // One "path" element, indented with depth tabs.
  void WriteXml(std::FILE* file, int depth) const;
  void Draw(wz::graphics::CRenderer& renderer) const;

  const wz::gui::CImageWidgetPtrT& GetMarkerImage() const { return m_MarkerImage; }

 private:
  Vec MarkerHalfSize() const;

  std::shared_ptr<BoundList> m_Bound;
  CPath m_Path;
  bool m_BatchMoving = false;
  wz::gui::CImageWidgetPtrT m_MarkerImage;
  std::map<int, wz::graphics::Color> m_Colors;
  bool m_Highlighted = false;
  std::vector<Vec> m_NormalizedPoints;
  std::vector<Vec> m_NormalizedFirst;
  std::vector<Vec> m_NormalizedSecond;
  bool m_Completed = false;
};

typedef boost::intrusive_ptr<CPathEditor> CPathEditorPtrT;

}  // namespace q5
