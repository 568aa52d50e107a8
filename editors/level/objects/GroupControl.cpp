/*
 * Moves, turns and tints a set of member controls as one. Each entry stores its member relative to
 * the group, and the group's setters first update the group's own value and then work out every
 * member's absolute value from the entry. RecordMember is the reverse step, from the member's
 * current state to the entry. A member edited by itself therefore has to be recorded again, or the
 * next group change puts it back where its entry says.
 */
#include "editors/level/objects/GroupControl.h"

#include <algorithm>
#include <cmath>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/Layer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

namespace {

// Plain 2-D rotation of v by a radians about the group's origin.
CControl::Vec TurnInGroup(const CControl::Vec& v, float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  return CControl::Vec(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

}  // namespace

CGroupControl::CGroupControl(wz::gui::CTreeWidget::CNode* treeNode, const LevelObject<CControlState>& record,
                             const q5::CPathEditorControl* pathEditorControl)
    : CGenericControl(record, treeNode) {
  GetIcon();
  // The setters this runs are already the group's own overrides, but the member list is still
  // empty, so only the group and its record change.
  InitFromRecord(pathEditorControl);
  SetSize(0.0f, 0.0f);
}

CGroupControl::~CGroupControl() {
  // A copied group lists the same controls while their links stay with the source, so only links
  // that point to this group are cleared.
  for (Member& entry : m_Members)
    if (entry.control && entry.control->GetGroup() == this) entry.control->SetGroup(nullptr);
}

const wz::graphics::CImage& CGroupControl::GetIcon() {
  static wz::graphics::CImage* const icon = new wz::graphics::CImage();
  if (!icon->GetTexture()) icon->SetTexture(L"gui_object_group", true);
  return *icon;
}

void CGroupControl::SetPosition(float x, float y) {
  CGenericControl::SetPosition(x, y);
  for (const Member& entry : m_Members) PlaceMember(entry);
}

void CGroupControl::SetSize(float, float) {
  const wz::graphics::CImage& icon = GetIcon();
  if (icon.GetTexture()) {
    const wz::misc::Vector<int> size = icon.GetTextureSize();
    CGenericControl::SetSize(static_cast<float>(size.X), static_cast<float>(size.Y));
  } else {
    CGenericControl::SetSize(kSideWithoutIcon, kSideWithoutIcon);
  }
}

void CGroupControl::SetAngle(float angle) {
  CGenericControl::SetAngle(angle);
  for (const Member& entry : m_Members) {
    PlaceMember(entry);
    // Set from the stored relative angle, not added to the current one, so repeated turns do not
    // add up.
    entry.control->SetAngle(entry.angle + m_Angle);
  }
}

void CGroupControl::SetColor(const wz::graphics::Color& color) {
  CGenericControl::SetColor(color);
  for (const Member& entry : m_Members) {
    wz::graphics::Color tinted = m_Color;
    // Tinting starts from the entry's own colour; starting from the control's current one would
    // darken it further with each change.
    tinted.Modulate(entry.color);
    entry.control->SetColor(tinted);
  }
}

void CGroupControl::PlaceMember(const Member& entry) {
  // With an entry at (10, 0), the group at (100, 50) and a quarter turn, the offset becomes (0,
  // 10) and the member lands on (100, 60).
  const Vec p = TurnInGroup(entry.position, m_Angle) + m_Position;
  entry.control->SetPosition(p.X, p.Y);
}

void CGroupControl::Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights,
                         const q5::CLight* levelLight) {
  // CControl::Draw changes the renderer's state without pushing, so the push here keeps the
  // group's transform from reaching the next control. The members are not drawn here.
  renderer.PushState();
  CControl::Draw(renderer, lights, levelLight);
  const wz::graphics::CImage& icon = GetIcon();
  const wz::graphics::CAnimatedTexture* texture = icon.GetTexture();
  if (texture && !texture->GetFrames().empty())
    renderer.RenderTexture(&texture->GetFrames().front().texture, 0.0f, 0.0f, m_Color);
  renderer.PopState();
}

CGroupControl::Member* CGroupControl::FindMember(const CControl* control) {
  for (Member& entry : m_Members)
    if (entry.control.get() == control) return &entry;
  return nullptr;
}

void CGroupControl::AddMember(const CControlPtrT& control, const CControl* after) {
  if (!control || control.get() == this || FindMember(control.get())) return;
  if (control->GetKeyStateCount() > 0) {
    // The time-0 look has to be applied while the key states still exist; after the clearing there
    // is nothing left to take it from.
    control->ResetAppliedTime();
    control->ApplyTime(0.0f);
    control->ClearKeyStates();
    control->SetSnap(false);
  }
  // The link first: a brick in a group is not animatable, so becoming static also ends its snapping.
  control->SetGroup(this);
  if (auto* brick = dynamic_cast<CBrickControl*>(control.get())) brick->SetPhysicalState(q5::CBrickTemplate::PhysicalStatic);
  Member entry;
  entry.control = control;
  auto place = std::find_if(m_Members.begin(), m_Members.end(),
                            [after](const Member& m) { return after && m.control.get() == after; });
  // With members A and B, passing A as the predecessor gives A, new, B.
  place = place == m_Members.end() ? m_Members.begin() : place + 1;
  place = m_Members.insert(place, entry);
  // Recorded last, so that the entry holds the placement left by the steps above.
  RecordMember(*place);
}

void CGroupControl::RemoveMember(const CControl* control) {
  auto found = std::find_if(m_Members.begin(), m_Members.end(),
                            [control](const Member& m) { return m.control.get() == control; });
  if (found == m_Members.end()) return;
  if (found->control->GetGroup() == this) found->control->SetGroup(nullptr);
  m_Members.erase(found);
}

void CGroupControl::RecordMember(Member& entry) const {
  if (!entry.control) return;
  entry.color = entry.control->GetColor();
  entry.size = entry.control->GetSize();
  // Undoes PlaceMember: a member at (100, 60) in a group at (100, 50) with a quarter turn gives
  // (0, 10), turned back to (10, 0).
  entry.position = TurnInGroup(entry.control->GetPosition() - m_Position, -m_Angle);
  entry.angle = entry.control->GetAngle() - m_Angle;
}

void CGroupControl::AddMembersToLayer(CLayer& layer) const {
  // Each right after the group, from the last: they end up in member order.
  for (auto member = m_Members.rbegin(); member != m_Members.rend(); ++member)
    layer.InsertControl(member->control, this);
}

void CGroupControl::RemoveMembersFromLayer(CLayer& layer) const {
  for (const Member& member : m_Members) layer.RemoveControl(member.control.get());
}

}  // namespace q5::le
