#pragma once
// A control on the level editor's canvas: the stand-in of one level object (brick, image, light,
// group, special object) with its placement (position of the pivot, size, angle about the pivot),
// colour, selection flag, the group it belongs to and the editable path it may follow. Its second
// base, the animated-object part, holds the key states of the layer's key frames; a snapped control
// stays on its path.
//
// Path locations: while a path editor is bound, the control's own path location and that of every
// key state are registered with it (CPathEditor::AddBoundLocation), so inserting or deleting path
// points keeps them in place. Every change of the key states made through the control (adding,
// removing, clearing, loading, cloning, rebinding, destruction) ends or makes the matching
// registrations; a registration holds its key state, so a location the path editor moves is never
// freed under it. A copy gets its own copies of the key states (never shared with the source, which
// would register one location twice).
//
// Held by intrusive pointers from its layer (and a group's member list); the group pointer is not
// owned. Main thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "editors/level/objects/LayerObject.h"
#include "editors/level/edit/PathEditor.h"
#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/Vector.h"
#include "game/data/ControlStateBlend.h"
#include "game/level/AnimatedObject.h"

namespace wz::graphics {
class CRenderer;
}

namespace q5 {
class CLight;
class CPathEditorControl;
}  // namespace q5

namespace q5::le {

struct AnimationData;
class CControl;
class CGroupControl;
class CLightControl;

typedef boost::intrusive_ptr<CControl> CControlPtrT;
typedef boost::intrusive_ptr<CLightControl> CLightControlPtrT;
// Every light control of the level, in layer order: the point-light passes of the image drawing.
typedef std::vector<CLightControlPtrT> LightControlsT;

class CControl : public CLayerObject, public q5::CAnimatedObject {
 public:
  using Vec = wz::misc::Vector<float>;

  explicit CControl(wz::gui::CTreeWidget::CNode* treeNode);
  // Every field (selection, group pointer and path binding included) and the animated part, with
  // copies of the key states; the copy registers its own locations with the bound path editor.
  CControl(const CControl& other);
  // Every field of the source as the copy constructor takes them, the key states copied; the path
  // binding goes through SetPath (registrations follow) and the snap flag and path location are
  // the source's, without moving the control. The animation's clock stays this control's own.
  CControl& operator=(const CControl& other);
  // Ends the registrations before the key states go.
  ~CControl() override;

  // Stores the position; a snapped control on a path stays on it: a request farther than 0.01
  // from its path point moves its path location to the nearest one, and the position is the
  // path's point at the location.
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float width, float height);
  // The pivot measured from the top-left corner.
  virtual Vec GetHalfSize() const;
  virtual void SetAngle(float angle);
  virtual void SetColor(const wz::graphics::Color& color);
  // True hides the side handles of the select tool's frame.
  virtual bool KeepsAspectRatio() const { return false; }
  // Key states and time-line playback apply to animatable controls only.
  virtual bool IsAnimatable() const { return true; }
  virtual bool IsResizable() const { return true; }
  // Strict overlap of the unrotated box (top-left position - pivot, extent size) with the
  // rectangle: touching along an edge is no intersection.
  virtual bool IntersectsRect(const wz::misc::Rect<float>& rect) const;
  // (0, 0), (w, 0), (w, h), (0, h) through GetTransform.
  virtual wz::misc::Poly<4> GetCorners() const;
  // Applies the transform and multiplies the colour into the renderer's current state; no push.
  virtual void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight);
  virtual void Update() {}
  // A plain control copied from this one, with the tree node given and no group.
  virtual CControlPtrT Clone(wz::gui::CTreeWidget::CNode* treeNode) const;

  // Animated part.
  void AddKeyState(float time) override;
  bool RemoveKeyState(q5::CAnimatedObjectState* state) override;
  // The path location, then size, position, angle and colour of a level key state.
  void StoreState(q5::CAnimatedObjectState& state) override;
  void Load(const wz::core::CSettingsGroup* element) override;
  // Shows the first state or the blend at k through the virtual setters; true.
  bool ApplyStates(q5::CAnimatedObjectState* first, q5::CAnimatedObjectState* second, float k) override;
  // Shows the key states at `seconds` as ResetAppliedTime and ApplyTime(seconds, span) do: the time
  // line's walk over every control each time it moves. While no key state changes (the count of
  // CAnimatedObjectState), the values come from a copy of the key states kept as plain numbers;
  // a snapped control, and a time outside that span, take ApplyTime.
  void ShowTime(float seconds, std::size_t span);
  // Ends the key states' registrations, then drops the states.
  void ClearKeyStates();

  // Binds the control to an editable path (none for null). False, and nothing changes, for the
  // path editor already bound; otherwise the animated part's answer to following the new path.
  bool SetPath(const q5::CPathEditorPtrT& pathEditor);
  q5::CPathEditorPtrT GetPath() const { return m_PathEditor; }
  // Rotation by the angle about the pivot, then translation by position - pivot.
  wz::misc::Matrix<float> GetTransform() const;

  const Vec& GetPosition() const { return m_Position; }
  const Vec& GetSize() const { return m_Size; }
  float GetAngle() const { return m_Angle; }
  wz::graphics::Color GetColor() const { return m_Color; }
  bool IsSelected() const { return m_Selected; }
  void SetSelected(bool selected) { m_Selected = selected; }
  CGroupControl* GetGroup() const { return m_Group; }
  void SetGroup(CGroupControl* group) { m_Group = group; }

 protected:
  // The record's animation block into the animated part, then the path of the record's path name
  // (looked up in the path-editor control, which may be null) bound with SetPath.
  void InitAnimation(const AnimationData& animation, const q5::CPathEditorControl* pathEditorControl);
  // The key states replaced by copies of `states` (level key states copied with CopyFrom).
  void ReplaceKeyStates(const q5::CAnimation::KeyStates& states);

  Vec m_Position;
  Vec m_Size;
  float m_Angle = 0.0f;
  wz::graphics::Color m_Color;
  bool m_Selected = false;
  q5::CPathEditorPtrT m_PathEditor;
  CGroupControl* m_Group = nullptr;

 private:
  // The key states' values in their order while m_KeyValuesCount is the change count they were
  // read at (0: none); empty when they are not all level key states or their spans do not pair
  // neighbours.
  struct KeyValues {
    float time;
    bool tween;
    q5::BlendedState values;
  };
  bool KeyValuesCurrent();
  void Show(const q5::BlendedState& state);
  std::vector<KeyValues> m_KeyValues;
  std::uint64_t m_KeyValuesCount = 0;

  struct Binding {
    q5::AnimatedObjectStatePtrT state;
    q5::CPathEditor::CRegistration registration;
  };
  // Registers what is bound now and not yet registered, ends what is no longer a key state.
  void SyncRegistrations();
  void EndRegistrations();

  std::vector<Binding> m_StateBindings;
  q5::CPathEditor::CRegistration m_OwnBinding;
};

}  // namespace q5::le
