#pragma once
// The control of a group: an icon ("gui_object_group", 30 x 30 without it) standing for a set of
// member controls that it moves, turns and tints together. Each member entry keeps the member's
// place in the group's unrotated frame, its size, its angle relative to the group and its own
// colour, so the group's setters can place the members again. A member is static and follows no
// path while it belongs to a group; its group link and its entry are set and cleared together.
//
// The members are shared with the layer; a group that dies first clears their links to it, so no
// member keeps a dangling group. Main thread only.

#include <vector>

#include "editors/level/objects/GenericControl.h"
#include "framework/graphics/Image.h"
#include "game/data/LevelRecords.h"

namespace q5::le {

class CLayer;

class CGroupControl : public CGenericControl<CGroupControl, LevelObject<CControlState>> {
 public:
  struct Member {
    CControlPtrT control;
    Vec position;  // relative to the group, in its unrotated frame
    Vec size;
    float angle = 0.0f;  // relative to the group
    wz::graphics::Color color;
  };
  using Members = std::vector<Member>;
  // The side of a group without its icon.
  static constexpr float kSideWithoutIcon = 30.0f;

  CGroupControl(wz::gui::CTreeWidget::CNode* treeNode, const LevelObject<CControlState>& record,
                const q5::CPathEditorControl* pathEditorControl);
  // Shares the member controls; their links stay with this group.
  CGroupControl(const CGroupControl&) = default;
  ~CGroupControl() override;

  // The icon, loaded when it has none yet; kept for the rest of the run.
  static const wz::graphics::CImage& GetIcon();

  // Moves the members along.
  void SetPosition(float x, float y) override;
  // The icon's size, or 30 x 30; the arguments and the members are left.
  void SetSize(float width, float height) override;
  // Turns the members about the group's position and adds the angle to theirs.
  void SetAngle(float angle) override;
  // Each member takes the product of the new colour and its own.
  void SetColor(const wz::graphics::Color& color) override;
  bool KeepsAspectRatio() const override { return true; }
  bool IsResizable() const override { return false; }
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) override;

  // Nothing for a member already in; otherwise the control is put at its time-0 state and loses
  // its key states and snapping, a brick becomes static, and its entry goes right after that of
  // `after` (at the front when `after` is null or no member), recording its current place.
  void AddMember(const CControlPtrT& control, const CControl* after);
  void RemoveMember(const CControl* control);
  // The entry takes the member's colour, size and its place and angle relative to the group.
  void RecordMember(Member& entry) const;
  const Members& GetMembers() const { return m_Members; }
  Member* FindMember(const CControl* control);
  // Inserts the members (in order) directly after the group in `layer`.
  void AddMembersToLayer(CLayer& layer) const;
  // Each member, first to last, leaves the layer.
  void RemoveMembersFromLayer(CLayer& layer) const;

 private:
  void PlaceMember(const Member& entry);

  Members m_Members;
};

}  // namespace q5::le
