#pragma once
// The records of the objects placed in a level, as a level file holds them: the common part
// (name, placement, colour, order value and key-state animation), bricks, images, point lights
// and special objects with their kind-specific parameters. Plain values: lists own them.
//
// Reading keeps a field whose attribute is absent as it was, except the animation, whose flags
// and path location are set in any case. Main thread only.

#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "game/data/ControlState.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {
class CAnimatedObject;
class CAnimation;
}  // namespace q5

namespace q5::le {

typedef boost::intrusive_ptr<CControlState> ControlStatePtrT;

// The key-state animation of a record: child "anim" with "beh", "is", "p", "pp", "pc" and its
// "state" children.
struct AnimationData {
  int behavior = 0;  // 0 once, 1 loop, 2 ping-pong, 3 inverse
  bool snap = false;
  std::wstring pathId;  // empty: no path
  int pathPoint = 0;
  float pathCoefficient = 0.0f;
  std::vector<ControlStatePtrT> states;

  // Reads the "anim" child of `element`; without one the animation is left as it is.
  void Load(const wz::core::CSettingsGroup& element);
};

template <class State>
struct LevelObject {
  std::wstring Id;
  wz::misc::Vector<float> Pos;
  wz::misc::Vector<float> Size;
  float Angle = 0.0f;
  wz::graphics::Color Color;
  int layer = 0;
  AnimationData animation;

  // "id", "pos", "size", "color", "angle", "layer" when present, then the animation.
  void Load(const wz::core::CSettingsGroup& element);
};

// Brick flag bits as records store them.
enum BrickRecordFlags {
  kBrickNotNeedToWin = 1,
  kBrickHaveHardSide = 2,
  kBrickImmortal = 4,
  kBrickNotPhysicalObject = 8,
  kBrickIgnoreOtherBricks = 16,
  kBrickIgnoreBalls = 32,
};

struct Brick : LevelObject<CControlState> {
  // The template's name; empty for a brick that carries all its values itself.
  std::wstring TemplateName;
  int PhysicalState = 0;
  wz::misc::Vector<float> restrainDirection;
  std::map<std::wstring, float> bonuses;  // bonus id -> chance (percent); the first entry of an id stays
  float Mass = 1.0f;
  int Hp = 1;
  int Flags = 0;
  int Score = 0;
  float LightK = 1.0f;
  std::wstring group;
  std::string scripts[3];  // on brick collision, on ball collision, on destroy

  // A "brick" element. Flag 8 (not a physical object) becomes flags 16 and 32.
  void Load(const wz::core::CSettingsGroup& element);
};

struct Image : LevelObject<CControlState> {
  std::wstring imageId;
  void Load(const wz::core::CSettingsGroup& element);
};

struct Light : LevelObject<CControlState> {
  float innerCircle = 30.0f;
  float outerCircle = 100.0f;
  void Load(const wz::core::CSettingsGroup& element);
};

// Kind-specific settings of a special object, on the object's own element.
class CSpecialObjectParam : public wz::misc::CRefCountedObj {
 public:
  virtual ~CSpecialObjectParam() = default;
  virtual void Load(const wz::core::CSettingsGroup& element);
  virtual boost::intrusive_ptr<CSpecialObjectParam> Clone() const;
};
typedef boost::intrusive_ptr<CSpecialObjectParam> SpecialObjectParamPtrT;

class CBlackHoleParam : public CSpecialObjectParam {
 public:
  void Load(const wz::core::CSettingsGroup& element) override;
  SpecialObjectParamPtrT Clone() const override;
  float radius = 0.0f;
  float mass = 0.0f;
  bool clockwise = false;
};

class CPortalParam : public CSpecialObjectParam {
 public:
  void Load(const wz::core::CSettingsGroup& element) override;
  SpecialObjectParamPtrT Clone() const override;
  std::wstring exitPortal;
};

class CSpecialObject : public LevelObject<CControlState> {
 public:
  CSpecialObject() = default;
  // Copies clone the parameter set.
  CSpecialObject(const CSpecialObject& other);
  CSpecialObject& operator=(const CSpecialObject& other);

  // "tepmlate", the template's settings, the parameter set's attributes, then the common part
  // (so a stored "size" wins).
  void Load(const wz::core::CSettingsGroup& element);
  // Stores the id; when the application's "SpecialObjects" settings hold a "special_object" of
  // that id, a new parameter set of the kind the id names and the template's image and particle
  // ids.
  void SetTemplate(const std::wstring& templateId);

  SpecialObjectParamPtrT parameters;
  std::wstring templateId;
  std::wstring imageId;
  std::wstring particleId;
};

// Gives the animated object the record's behaviour, snap flag and path location, and appends a
// copy of each key state to the animation, in order. The timer and the path are the caller's.
void ApplyControlState(const AnimationData& data, q5::CAnimatedObject& object, q5::CAnimation& animation);

}  // namespace q5::le
