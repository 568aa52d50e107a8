/*
 * Moves a set of level objects as one body: each member's pose is stored in the group's own frame,
 * and its place in the level is worked out anew from the group's current pose. Joining measures
 * against the position and angle the group has at that moment, so InitFromRecord belongs before
 * the Add methods. Update clears out finished members and advances the animation; ApplyStates
 * blends two key states into the group's pose and writes the result to the members.
 */
#include "game/play/ObjectGroup.h"

#include <cmath>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "game/data/LevelData.h"
#include "game/data/ControlStateBlend.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

// Null when there is no time manager.
wz::core::CTimer* AnimationTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"animation_timer") : nullptr;
}

// The member's own animation was stopped (by its script, say): it no longer follows the group.
template <class T>
bool IsStopped(const T* object) {
  // A member that is not an animated object has nothing to stop, so it always follows the group.
  const auto* animated = dynamic_cast<const CAnimatedObject*>(object);
  return animated && animated->GetAnimation().IsStopped();
}

// Works on a copy: modulating the group's colour in place would carry one member's tint over to
// the next.
wz::graphics::Color Combine(const wz::graphics::Color& group, const wz::graphics::Color& member) {
  wz::graphics::Color colour = group;
  colour.Modulate(member);
  return colour;
}

template <class List>
void DropDead(List& list) {
  // Erasing yields the next iterator, so the loop never steps from a removed node. It also gives
  // up the group's reference to the object.
  for (auto it = list.begin(); it != list.end();) it = it->object->IsDead() ? list.erase(it) : std::next(it);
}

}  // namespace

CObjectGroup::CObjectGroup() : CAnimatedObject(AnimationTimer()) {}

bool CObjectGroup::InitFromRecord(const le::ObjectGroup& record, CLevel& level) {
  le::ApplyControlState(record.animation, *this, GetAnimation());
  m_Angle = record.Angle;
  m_Size = record.Size;
  m_Position = record.Pos;
  m_Colour = record.Color;
  return SetPath(level.FindPath(wz::misc::WideToAnsi(record.animation.pathId)));
}

template <class PtrT>
CObjectGroup::Member<PtrT> CObjectGroup::Join(const PtrT& object, const wz::misc::Vector<float>& size, float angle,
                                              const wz::graphics::Color& colour) const {
  Member<PtrT> member;
  member.object = object;
  const wz::misc::Vector<float> p = object->GetPos();
  // Turned back by the group's angle, so that the turn in ApplyStates cancels it and an unmoved
  // group leaves the member in place. With angle 0, a group at (100, 50) and a member at (130, 50)
  // store (30, 0); once the group is at (200, 50) the member lands at (230, 50).
  member.relativePosition =
      wz::misc::Vector<float>(p.X - m_Position.X, p.Y - m_Position.Y) * wz::misc::MatrixRotation(-m_Angle);
  member.size = size;
  // A member at 30 in a group at 10 keeps 20, and stands at 65 when the group reaches 45.
  member.relativeAngle = angle - m_Angle;
  member.colour = colour;
  return member;
}

void CObjectGroup::AddLight(const CPointLightPtrT& light) {
  // Size and angle are mere fillers here: ApplyStates gives a light only position and colour.
  if (light) m_Lights.push_back(Join(light, wz::misc::Vector<float>(), 0.0f, light->GetColor()));
}

void CObjectGroup::AddBrick(const CBrickPtrT& brick) {
  if (!brick) return;
  float width = 0.0f, height = 0.0f;
  brick->GetSize(width, height);
  m_Bricks.push_back(Join(brick, wz::misc::Vector<float>(width, height), brick->GetAngle(), brick->GetColor()));
}

void CObjectGroup::AddSpecialObject(const CSpecialObjectPtrT& object) {
  // White is a filler, as ApplyStates sets no colour on special objects.
  if (object)
    m_SpecialObjects.push_back(
        Join(object, wz::misc::Vector<float>(), object->GetAngle(), wz::graphics::Color(255, 255, 255, 255)));
}

void CObjectGroup::AddImage(const CLevelImagePtrT& image) {
  if (image) m_Images.push_back(Join(image, image->GetSize(), image->GetAngle(), image->GetColor()));
}

void CObjectGroup::Update() {
  DropDead(m_Lights);
  DropDead(m_Bricks);
  DropDead(m_SpecialObjects);
  for (auto it = m_Images.begin(); it != m_Images.end();) it = it->object->IsRemoved() ? m_Images.erase(it) : std::next(it);
  // Comes after the clean-up, so that no new pose is written to members that have just gone.
  UpdateAnimation();
}

bool CObjectGroup::ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) {
  BlendedState state;
  // With nothing blended the group and its members keep their last pose, and the answer is still
  // true.
  if (!BlendControlStates(*this, first, second, k, state)) return true;
  m_Size = state.size;
  m_Position = state.position;
  m_Angle = state.angle;
  m_Colour = state.colour;

  const wz::misc::Matrix<float> turn = wz::misc::MatrixRotation(m_Angle);
  auto place = [&](const wz::misc::Vector<float>& relative) {
    // Turn first, then shift: the other way round the members would swing about the level's origin
    // instead of the group's position.
    const wz::misc::Vector<float> turned = relative * turn;
    return wz::misc::Vector<float>(turned.X + m_Position.X, turned.Y + m_Position.Y);
  };
  for (const auto& member : m_Lights) {
    // A stopped member stays where it is but remains in the list with its stored pose, so it
    // returns to its place in the group once its animation is no longer stopped.
    if (IsStopped(member.object.get())) continue;
    member.object->SetPosPair(place(member.relativePosition));
    member.object->SetColor(Combine(m_Colour, member.colour));
  }
  for (const auto& member : m_Bricks) {
    if (IsStopped(member.object.get())) continue;
    const wz::misc::Vector<float> p = place(member.relativePosition);
    member.object->SetPos(p.X, p.Y);
    member.object->SetColor(Combine(m_Colour, member.colour));
    member.object->SetRotationAngle(member.relativeAngle + m_Angle);
  }
  for (const auto& member : m_SpecialObjects) {
    if (IsStopped(member.object.get())) continue;
    member.object->SetPosV(place(member.relativePosition));
    member.object->SetAngle(member.relativeAngle + m_Angle);
  }
  for (const auto& member : m_Images) {
    if (IsStopped(member.object.get())) continue;
    const wz::misc::Vector<float> p = place(member.relativePosition);
    member.object->SetPos(p.X, p.Y);
    member.object->SetColor(Combine(m_Colour, member.colour));
    member.object->SetAngle(member.relativeAngle + m_Angle);
  }
  return true;
}

}  // namespace q5
