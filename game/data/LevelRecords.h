#pragma once
// The records of the objects placed in a level, as a level file holds them: the common part
// (name, placement, colour, order value and key-state animation), bricks, images, point lights
// and special objects with their kind-specific parameters. Plain values: lists own them.
//
// Reading keeps a field whose attribute is absent as it was, except the animation, whose flags
// and path location are set in any case. Level files come from outside: a number that does not
// read counts as absent, with one warning on the "lua" channel. Writing goes through the XML
// writer in the fixed attribute order of each record. Main thread only.

#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "game/data/BrickTemplate.h"
#include "game/data/ControlState.h"
#include "game/effects/BaseEffectData.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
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

  // Reads the "animation" child of `element` (the older form), else its "anim" child; without
  // either the animation is left as it is.
  void Load(const wz::core::CSettingsGroup& element);
  // Writes the child "anim" of `parent` with its "state" children (also without states).
  void Save(wz::misc::CXmlElement& parent) const;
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
  // "id", "pos", "size", "color", "angle", "layer" into the open start tag, in this order.
  void SaveAttributes(wz::misc::CXmlElement& element) const;
  // The "anim" child.
  void SaveAnimation(wz::misc::CXmlElement& element) const { animation.Save(element); }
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
  // The brick's template; none for a brick that carries all its values itself (also when the
  // registry held no template of the stored name).
  q5::CBrickTemplatePtrT Template;
  int PhysicalState = 0;
  wz::misc::Vector<float> restrainDirection;
  std::vector<q5::CBaseEffectDataPtrT> effects;  // visual effect data, shared
  std::map<std::wstring, float> bonuses;  // bonus id -> chance (percent); the first entry of an id stays
  float Mass = 1.0f;
  int Hp = 1;
  int Flags = 0;
  int Score = 0;
  float LightK = 1.0f;
  std::wstring group;
  std::string scripts[3];  // on brick collision, on ball collision, on destroy

  // A "brick" element: the template looked up by name in the registry, flag 8 (not a physical
  // object) turned into flags 16 and 32, "effect" and "predefined_effect" children through the
  // effect-data factory, "bonus" children (the first chance of an id stays).
  void Load(const wz::core::CSettingsGroup& element);
  // Writes the child "brick" of `parent`: attributes, "anim", "bonus" children, effect data.
  void Save(wz::misc::CXmlElement& parent) const;

  // A brick getting its first template copies the physical and layout fields from it (mass, light
  // coefficient, size, angle, flags, physical state, restrain direction); one that had a template
  // keeps them and only re-derives its height from the new shape. Score, hit points and clones of
  // the effects always come from the template. A null template leaves the brick without one and
  // changes nothing else.
  void SetTemplate(const q5::CBrickTemplatePtrT& brickTemplate);
  // Width at least 0; the height follows the template's shape (a circle's is the width, a
  // triangle's width x sqrt(3) / 2), else `height`, at least 0.
  void SetSize(float width, float height);
};

struct Image : LevelObject<CControlState> {
  std::wstring imageId;
  void Load(const wz::core::CSettingsGroup& element);
  // The child "image" of `parent`.
  void Save(wz::misc::CXmlElement& parent) const;
};

struct Light : LevelObject<CControlState> {
  float innerCircle = 30.0f;
  float outerCircle = 100.0f;
  // The inner radius as given; the outer one at least as large as the inner one.
  void SetRadii(float inner, float outer) {
    innerCircle = inner;
    outerCircle = outer < inner ? inner : outer;
  }
  void Load(const wz::core::CSettingsGroup& element);
  // The child "point_light" of `parent`.
  void Save(wz::misc::CXmlElement& parent) const;
};

// Kind-specific settings of a special object, on the object's own element.
class CSpecialObjectParam : public wz::misc::CRefCountedObj {
 public:
  virtual ~CSpecialObjectParam() = default;
  virtual void Load(const wz::core::CSettingsGroup& element);
  // Its attributes into the object's open start tag; the plain set has none.
  virtual void Save(wz::misc::CXmlElement& element) const;
  virtual boost::intrusive_ptr<CSpecialObjectParam> Clone() const;
};
typedef boost::intrusive_ptr<CSpecialObjectParam> SpecialObjectParamPtrT;

class CBlackHoleParam : public CSpecialObjectParam {
 public:
  void Load(const wz::core::CSettingsGroup& element) override;
  void Save(wz::misc::CXmlElement& element) const override;
  SpecialObjectParamPtrT Clone() const override;
  float radius = 0.0f;
  float mass = 0.0f;
  bool clockwise = false;
};

class CPortalParam : public CSpecialObjectParam {
 public:
  void Load(const wz::core::CSettingsGroup& element) override;
  void Save(wz::misc::CXmlElement& element) const override;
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
  // The child "special_object" of `parent`: the common attributes, "tepmlate", the parameter
  // set's attributes, then "anim".
  void Save(wz::misc::CXmlElement& parent) const;
  // Stores the id; when the application's "SpecialObjects" settings hold a "special_object" of
  // that id, a new parameter set of the kind the id names and the template's image and particle
  // ids, and the size of that image.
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
