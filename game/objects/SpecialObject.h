#pragma once
// The base of the level's special objects (portals, black holes, generators, transformers,
// direction changers): trigger objects the level keeps in lists of their own, each made from a
// template of "properties/special_objects.xml" (group "SpecialObjects") by the factory below. The
// falling gem (Gem.h) is a trigger object too.
// A special object carries the animated-object mix-in on the timer "animation_timer", so it can
// follow key states and a path; the base applies size, position and angle of the states.
//
// Calling order for an object of the level: the factory makes it and calls Load with its
// template, the level sets its link, ApplyParams places it, then UpdateWithAnimation each frame.
// A kind that takes up balls queues them in OnBallEnter (inside the physics step) only when they
// are among the level's balls in play, and acts on them in its Update.
//
// Main thread only; the factory's registrations run during static initialisation.

#include <map>
#include <string>

#include "game/level/AnimatedObject.h"
#include "game/level/TriggerObject.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/objects/Gem.h"

namespace wz::core {
class CSettingsGroup;
class CTimer;
}

namespace wz::graphics {
class CImage;
}

namespace q5 {

namespace le {
class CSpecialObject;
}

class CSpecialObject : public CTriggerObject, public CAnimatedObject {
 public:
  // Layer 150; the trigger body is a 2 x 2 box until a kind gives it its shape.
  explicit CSpecialObject(const std::wstring& name = std::wstring());
  ~CSpecialObject() override;

  // Moves the body.
  virtual void SetPos(float x, float y);
  wz::misc::Vector<float> GetPos() const override { return GetBody().GetPosition(); }
  virtual void SetPosV(const wz::misc::Vector<float>& position) { SetPos(position.X, position.Y); }
  // The body's orientation; special objects still report 0 as their angle.
  virtual void SetAngle(float angle);
  virtual float GetAngle() const { return 0.0f; }
  virtual void SetSize(float /*width*/, float /*height*/) {}
  // The level's per-frame call: the object's update and effects, then its animation.
  virtual void UpdateWithAnimation();

  // The level link must be set: id, position, path and key states of the record, then the
  // animation plays. Always true.
  virtual bool ApplyParams(const le::CSpecialObject& record);
  // "id" when present, "pos" ((0, 0) when absent). Always true.
  virtual bool LoadPlacement(const wz::core::CSettingsGroup& element);
  // The base part of a kind's template reading: a non-empty "name" names an unnamed object.
  virtual bool Load(const wz::core::CSettingsGroup& element);
  // Size, position (the path's point when snapped to a path) and angle of the key states.
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;

  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }
  const std::wstring& GetName() const { return m_Name; }

 protected:
  // The image centred on `position` with the level's lit pass, and its shadow.
  void DrawCentred(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                   const wz::misc::Vector<float>& position, const wz::misc::Vector<float>& size) const;
  void DrawCentredShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                         const wz::misc::Vector<float>& position, const wz::misc::Vector<float>& size) const;
  // With the debug-render setting on: a cross of 30 px and a circle of the radius.
  static void DrawDebugMarks(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& position,
                             float radius, const wz::graphics::Color& circleColour);
  // The system from the "effect" of "Effects" with that id (an unknown id leaves it empty), its
  // timers under "bonus_main_timer".
  static void LoadSystem(CCompositeParticleSystem& system, const std::wstring& effectId);
  // A new unnamed timer under "bonus_main_timer" at time 0; null without a running application.
  static wz::core::CTimer* NewBonusTimer();
  // A template number: absent keeps `out`; a text that is not a finite number keeps it too, with
  // one warning.
  static void ReadTemplateFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out);
  static void ReadTemplateInt(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out);

 private:
  std::wstring m_Id;
  std::wstring m_Name;
};
using CSpecialObjectPtrT = boost::intrusive_ptr<CSpecialObject>;

// Makes special objects by their kind's type name, from templates of the "SpecialObjects"
// settings group. Errors go to the "lua" log channel at level 30.
class CSpecialObjectsFactory {
 public:
  using Creator = CSpecialObjectPtrT (*)(const std::wstring& name);

  // Made on the first call, never destroyed.
  static CSpecialObjectsFactory& Instance();

  // The first registration of a type name wins; later ones are ignored.
  void Register(const std::wstring& typeName, Creator creator);
  // Null (logged) for an unregistered type.
  CSpecialObjectPtrT CreateByType(const std::wstring& typeName, const std::wstring& objectName) const;
  // Made from the first "special_object" template of the record's template id and loaded from
  // it; null (logged) when none carries it or its type is not registered.
  CSpecialObjectPtrT CreateFromRecord(const le::CSpecialObject& record) const;
  CSpecialObjectPtrT CreateById(const std::wstring& templateId) const;
  // The template named by the element's "template", then the element's placement.
  CSpecialObjectPtrT CreateFromPlacement(const wz::core::CSettingsGroup& element) const;

 private:
  CSpecialObjectsFactory() = default;
  std::map<std::wstring, Creator> m_Creators;
};

template <class Kind>
CSpecialObjectPtrT CreateSpecialObjectOfKind(const std::wstring& name) {
  return CSpecialObjectPtrT(new Kind(name));
}

// Registers a kind constructed from the object's name; one static object per kind.
template <class Kind>
class CSpecialObjectKindRegistrar {
 public:
  explicit CSpecialObjectKindRegistrar(const wchar_t* typeName) {
    CSpecialObjectsFactory::Instance().Register(typeName, &CreateSpecialObjectOfKind<Kind>);
  }
};

}  // namespace q5
