#pragma once
// An object group: several level objects (point lights, bricks, special objects, level images)
// animated as one rigid body. The group's own key states place, turn and colour it. Members hold
// on to their pose relative to the group as captured on joining, and their colour is modulated by
// the group's. Not a level object: drawn nowhere, no physics. The level keeps
// its groups by value and updates each once per frame.
//
// Main thread only.

#include <list>

#include "framework/base/Color.h"
#include "framework/core/Vector.h"
#include "game/level/AnimatedObject.h"
#include "game/objects/Brick.h"
#include "game/objects/SpecialObject.h"
#include "game/play/LevelImage.h"
#include "game/play/PointLight.h"

namespace q5 {

class CLevel;

namespace le {
struct ObjectGroup;
}

class CObjectGroup : public CAnimatedObject {
 public:
  // What the group keeps of a member from the moment it joined.
  template <class PtrT>
  struct Member {
    PtrT object;
    wz::misc::Vector<float> relativePosition;
    wz::misc::Vector<float> size;
    float relativeAngle = 0.0f;
    wz::graphics::Color colour;
  };

  // The four lists empty, position and size (0, 0), angle 0, colour white; the animation on the
  // "animation_timer" timer.
  CObjectGroup();
  // Shares the members and the key states; the animation's timer is cloned.
  CObjectGroup(const CObjectGroup& other) = default;
  CObjectGroup& operator=(const CObjectGroup&) = delete;

  // The record's animation, angle, size, position and colour, then its path from the level;
  // the answer of SetPath.
  bool InitFromRecord(const le::ObjectGroup& record, CLevel& level);

  void AddLight(const CPointLightPtrT& light);
  void AddBrick(const CBrickPtrT& brick);
  void AddSpecialObject(const CSpecialObjectPtrT& object);
  void AddImage(const CLevelImagePtrT& image);

  // Drops the members that died (images: their removal flag), then advances the animation.
  void Update();
  // Places the group and then every member whose own animation is not stopped.
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;

  const wz::misc::Vector<float>& GetPosition() const { return m_Position; }
  void SetPosition(const wz::misc::Vector<float>& position) { m_Position = position; }
  const wz::misc::Vector<float>& GetSize() const { return m_Size; }
  float GetAngle() const { return m_Angle; }
  void SetAngle(float angle) { m_Angle = angle; }
  const wz::graphics::Color& GetColor() const { return m_Colour; }
  const std::list<Member<CPointLightPtrT>>& GetLights() const { return m_Lights; }
  const std::list<Member<CBrickPtrT>>& GetBricks() const { return m_Bricks; }
  const std::list<Member<CSpecialObjectPtrT>>& GetSpecialObjects() const { return m_SpecialObjects; }
  const std::list<Member<CLevelImagePtrT>>& GetImages() const { return m_Images; }

 private:
  template <class PtrT>
  Member<PtrT> Join(const PtrT& object, const wz::misc::Vector<float>& size, float angle,
                    const wz::graphics::Color& colour) const;

  std::list<Member<CPointLightPtrT>> m_Lights;
  std::list<Member<CBrickPtrT>> m_Bricks;
  std::list<Member<CSpecialObjectPtrT>> m_SpecialObjects;
  std::list<Member<CLevelImagePtrT>> m_Images;
  wz::misc::Vector<float> m_Position;
  wz::misc::Vector<float> m_Size;
  float m_Angle = 0.0f;
  wz::graphics::Color m_Colour{255, 255, 255, 255};
};

}  // namespace q5
