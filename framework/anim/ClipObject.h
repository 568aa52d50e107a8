#pragma once
// CClipObject: common base of clip members (paths, images, particle systems, sub-clips). On top
// of CAnimatedObject's key states it adds an id, an optional snap to a path object of the same
// clip, user flags the clip does not interpret, a visibility switch, and the virtual calls the
// clip uses to draw and update its objects and to apply key states. Each kind supplies its look:
// position, outline, angle, colour, flips, blending, drawing, type and clone.
//
// Applying a state blends two key states (positions, outline corners and angle linearly, colour
// channels truncated and limited to 0..255, flip flags switched at k >= 0.999, the path
// coefficient the shorter way round a closed path or straight along an open one) and sets, in
// this order, position (on the path at the state's coefficient when snapped), outline, angle,
// colour and flip flags. Snapping to a path or changing the path recomputes every key state's
// coefficient from its position; neither moves the object at once.
//
// Objects belong to their clip, and a snapped object's path is another object of that clip. Scripts
// get plain references, which a reload of the clip destroys: each object hands out a liveness token
// (ClipObjectRef) so that a holder can tell. Main thread only.

#include <memory>
#include <string>

#include "framework/anim/AnimatedObject.h"
#include "framework/anim/ClipObjectState.h"
#include "framework/base/Color.h"
#include "framework/base/ObjectLife.h"
#include "framework/core/Location.h"
#include "framework/core/Poly.h"
#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}  // namespace wz::core

namespace wz::graphics {
class CRenderer;
}  // namespace wz::graphics

namespace wz::misc {
class CXmlElement;
}  // namespace wz::misc

namespace wz::misc::anim {

class CPathObject;

// One per object: a copy keeps its own, so references follow the object, not its contents.
using ObjectLife = wz::base::ObjectLife;

class CClipObject : public CAnimatedObject<CClipObjectState> {
 public:
  enum FlipFlags : int { FlipHorizontal = 1, FlipVertical = 2 };

  // Finds a path object of the clip by its id while an object is loaded.
  class LoadPathHelper {
   public:
    virtual ~LoadPathHelper() = default;
    virtual CPathObject* GetPath(const std::string& id) = 0;
  };

  CClipObject() = default;
  ~CClipObject() override = default;

  void InterpolateState(float k, CClipObjectState& state) override;
  void ApplyState(const CClipObjectState& state) override;

  virtual void Draw(wz::graphics::CRenderer& renderer) = 0;
  virtual void Update() {}
  virtual void SetId(const std::string& id) { m_Id = id; }
  virtual std::string GetResourceId() const { return std::string(); }
  virtual Vector<float> GetPos() const = 0;
  virtual void SetPoly(const Poly<4>& poly) = 0;
  virtual Poly<4> GetPoly() const = 0;
  virtual void ResetPoly() = 0;
  virtual void SetAngle(float angle) = 0;
  virtual float GetAngle() const = 0;
  virtual void SetColor(const wz::graphics::Color& color) = 0;
  virtual wz::graphics::Color GetColor() const = 0;
  virtual void SetAdditiveBlend(bool additive) = 0;
  virtual bool IsAdditiveBlend() const = 0;
  virtual int GetFlipFlags() const = 0;
  virtual void SetFlipFlags(int flags) = 0;
  virtual void AddFlipFlags(int flags);
  virtual void RemFlipFlags(int flags);
  virtual void SnapToPath(bool snap);
  virtual void SetPath(CPathObject* path);
  // GetPos, GetPoly and GetAngle as one location.
  virtual Location GetLocation() const;
  // Inside the outline turned by the angle and placed at the position.
  virtual bool IsContains(const Vector<float>& point) const;
  virtual void Reload() {}
  // Reads an object element of a clip file (ClipFile.cpp: the attributes common to every kind,
  // then the key states); `paths` finds the path named by "path" (none without a finder).
  virtual void Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths);
  // Writes the object as a child of `parent`, named by GetType: SaveAttributes, the key states,
  // then what the kind adds.
  virtual void Save(wz::misc::CXmlElement& parent) const;
  virtual std::string GetType() const = 0;
  // A new object of the same kind with equal fields and key states on a timer of its own (at the
  // same time), following the same path.
  virtual std::unique_ptr<CClipObject> Clone() const = 0;
  // The kind's raw position setter: no projection onto the path.
  virtual void SetObjectPos(const Vector<float>& pos) = 0;
  // The attributes common to every kind; kinds add theirs.
  virtual void SaveAttributes(wz::misc::CXmlElement& element) const;

  const std::string& GetId() const { return m_Id; }
  // On the path's nearest point when snapped to a path, else at pos.
  void SetPos(const Vector<float>& pos);
  bool IsSnapToPath() const { return m_Snap; }
  CPathObject* GetPath() const { return m_Path; }
  void SetUserFlags(int flags) { m_UserFlags = flags; }
  int GetUserFlags() const { return m_UserFlags; }
  void SetVisible(bool visible) { m_Visible = visible; }
  bool IsVisible() const { return m_Visible; }
  // The present look as a key state; Coef is the place on the path when snapped, else 0.
  CClipObjectState GetState() const;
  // Expires when this object is destroyed; a copy has its own.
  std::weak_ptr<const char> GetLifeToken() const { return m_Life.Watch(); }

 protected:
  CClipObject(const CClipObject& other) = default;
  // What Save writes after the key states.
  virtual void SaveContent(wz::misc::CXmlElement& element) const;

 private:
  // A copied clip points its objects' paths at its own copies of them (no recomputation).
  friend class CClip;

  bool FollowsPath() const { return m_Snap && m_Path; }
  void UpdateKeyCoefs();

  std::string m_Id;
  bool m_Snap = false;
  CPathObject* m_Path = nullptr;
  int m_UserFlags = 0;
  bool m_Visible = true;
  ObjectLife m_Life;
};

// A clip object the holder does not own (a script's reference): reads as null once the object is
// destroyed, by its clip's reload among others, so it never dangles.
template <class T>
using ClipObjectRef = wz::base::CheckedRef<T>;

}  // namespace wz::misc::anim
