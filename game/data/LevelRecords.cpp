#include "game/data/LevelRecords.h"

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/AnimatedObject.h"
#include "game/level/Animation.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

namespace {

void ReadText(const wz::core::CSettingsGroup& element, const wchar_t* name, std::wstring& out) {
  if (element.IsValue(name)) out = element.GetValue(name);
}

void ReadFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  if (element.IsValue(name)) out = q5::ReadFloatAttribute(element, name);
}

void ReadInt(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out) {
  if (element.IsValue(name)) out = q5::ReadIntAttribute(element, name);
}

void ReadVector(const wz::core::CSettingsGroup& element, const wchar_t* name, wz::misc::Vector<float>& out) {
  if (element.IsValue(name)) out = q5::ReadVectorAttribute(element, name);
}

}  // namespace

void AnimationData::Load(const wz::core::CSettingsGroup& element) {
  const wz::core::CSettingsGroup* anim = element.GetChildRef(L"anim");
  if (!anim) return;
  snap = q5::ReadIntAttribute(*anim, L"is") != 0;
  ReadText(*anim, L"p", pathId);
  pathPoint = q5::ReadIntAttribute(*anim, L"pp");
  pathCoefficient = q5::ReadFloatAttribute(*anim, L"pc");
  behavior = q5::ReadIntAttribute(*anim, L"beh");
  if (behavior < 0 || behavior > 3) behavior = 0;
  for (const auto& child : anim->GetChildren()) {
    if (child->GetId() != L"state") continue;
    ControlStatePtrT state(new CControlState());
    state->Load(child.get());
    states.push_back(state);
  }
}

template <class State>
void LevelObject<State>::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"id", Id);
  ReadVector(element, L"pos", Pos);
  ReadVector(element, L"size", Size);
  if (element.IsValue(L"color")) Color = wz::graphics::Color::FromString(element.GetValue(L"color"));
  ReadFloat(element, L"angle", Angle);
  ReadInt(element, L"layer", layer);
  animation.Load(element);
}

template struct LevelObject<CControlState>;

void Brick::Load(const wz::core::CSettingsGroup& element) {
  LevelObject<CControlState>::Load(element);
  TemplateName = element.GetValue(L"template");
  ReadInt(element, L"ps", PhysicalState);
  ReadVector(element, L"restrain_dir", restrainDirection);
  ReadFloat(element, L"mass", Mass);
  ReadInt(element, L"hp", Hp);
  ReadInt(element, L"flags", Flags);
  if (Flags & kBrickNotPhysicalObject) {
    Flags &= ~kBrickNotPhysicalObject;
    Flags |= kBrickIgnoreOtherBricks | kBrickIgnoreBalls;
  }
  ReadInt(element, L"score", Score);
  ReadFloat(element, L"lightk", LightK);
  ReadText(element, L"b_group", group);
  for (int i = 0; i < 3; ++i) {
    const std::wstring name = L"script" + std::to_wstring(i);
    if (element.IsValue(name)) scripts[i] = wz::misc::WideToAnsi(element.GetValue(name));
  }
  for (const auto& child : element.GetChildren()) {
    if (child->GetId() != L"bonus") continue;
    bonuses.emplace(child->GetValue(L"id"), q5::ReadFloatAttribute(*child, L"chance"));
  }
}

void Image::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"image_id", imageId);
  LevelObject<CControlState>::Load(element);
}

void Light::Load(const wz::core::CSettingsGroup& element) {
  LevelObject<CControlState>::Load(element);
  ReadFloat(element, L"inner_circle", innerCircle);
  ReadFloat(element, L"outer_circle", outerCircle);
}

void CSpecialObjectParam::Load(const wz::core::CSettingsGroup&) {}

SpecialObjectParamPtrT CSpecialObjectParam::Clone() const { return SpecialObjectParamPtrT(new CSpecialObjectParam(*this)); }

void CBlackHoleParam::Load(const wz::core::CSettingsGroup& element) {
  CSpecialObjectParam::Load(element);
  ReadFloat(element, L"radius", radius);
  ReadFloat(element, L"mass", mass);
  if (element.IsValue(L"clockwise")) clockwise = element.GetValue(L"clockwise") == L"true";
}

SpecialObjectParamPtrT CBlackHoleParam::Clone() const { return SpecialObjectParamPtrT(new CBlackHoleParam(*this)); }

void CPortalParam::Load(const wz::core::CSettingsGroup& element) {
  CSpecialObjectParam::Load(element);
  ReadText(element, L"exit_portal", exitPortal);
}

SpecialObjectParamPtrT CPortalParam::Clone() const { return SpecialObjectParamPtrT(new CPortalParam(*this)); }

CSpecialObject::CSpecialObject(const CSpecialObject& other)
    : LevelObject<CControlState>(other),
      parameters(other.parameters ? other.parameters->Clone() : nullptr),
      templateId(other.templateId),
      imageId(other.imageId),
      particleId(other.particleId) {}

CSpecialObject& CSpecialObject::operator=(const CSpecialObject& other) {
  if (this != &other) {
    CSpecialObject copy(other);
    std::swap(static_cast<LevelObject<CControlState>&>(*this), static_cast<LevelObject<CControlState>&>(copy));
    std::swap(parameters, copy.parameters);
    std::swap(templateId, copy.templateId);
    std::swap(imageId, copy.imageId);
    std::swap(particleId, copy.particleId);
  }
  return *this;
}

void CSpecialObject::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"tepmlate", templateId);
  SetTemplate(templateId);
  if (!parameters) parameters = new CSpecialObjectParam();
  parameters->Load(element);
  LevelObject<CControlState>::Load(element);
}

void CSpecialObject::SetTemplate(const std::wstring& id) {
  templateId = id;
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  if (!services) return;
  const wz::core::CSettingsGroup* group = services->GetSettings().GetChildRef(L"SpecialObjects", true);
  if (!group) return;
  const wz::core::CSettingsGroup* found = group->GetChildByAttributeRef(L"special_object", L"id", id);
  if (!found) return;
  if (id == L"black_hole_special_object")
    parameters = new CBlackHoleParam();
  else if (id == L"entrance_portal_special_object")
    parameters = new CPortalParam();
  else
    parameters = new CSpecialObjectParam();
  imageId = found->GetValue(L"image_id");
  particleId = found->GetValue(L"particle_id");
}

void ApplyControlState(const AnimationData& data, q5::CAnimatedObject& object, q5::CAnimation& animation) {
  object.SetAnimationBehavior(data.behavior);
  object.SetSnap(data.snap);
  object.SetPathLocation(q5::CPathLocation(data.pathPoint, data.pathCoefficient));
  for (const ControlStatePtrT& state : data.states) {
    ControlStatePtrT copy(new CControlState(*state));
    animation.AddKeyState(copy);
  }
}

}  // namespace q5::le
