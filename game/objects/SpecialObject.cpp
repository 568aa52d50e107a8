/*
 * Gives the level's special objects their shared behaviour and builds them from templates in the
 * application settings. A template is found by id, its "type" picks a registered creator, and the
 * new object reads the rest of the template in Load. The position then comes from a level record
 * through ApplyParams or from a settings element through LoadPlacement. During play the animation
 * hands key states to ApplyStates, which applies their blend through virtual setters, so a kind
 * can react by overriding those.
 */
#include "game/objects/SpecialObject.h"

#include <cmath>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "game/data/ControlStateBlend.h"
#include "game/data/LevelRecords.h"
#include "game/objects/AnimationTimer.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

const wz::core::CSettingsGroup* SpecialObjectTemplates() {
  return wz::core::GetAppSettings().GetChildRef(L"SpecialObjects");
}

// The first child named "special_object" whose "id" is exactly `id`; other element names are
// passed over even when their id matches.
const wz::core::CSettingsGroup* FindTemplate(const std::wstring& id) {
  const wz::core::CSettingsGroup* group = SpecialObjectTemplates();
  if (!group) return nullptr;
  for (const wz::core::SettingsGroupPtrT& child : group->GetChildren())
    if (child->GetId() == L"special_object" && child->GetValue(L"id") == id) return child.get();
  return nullptr;
}

}  // namespace

CSpecialObject::CSpecialObject(const std::wstring& name)
    : CAnimatedObject(GetObjectAnimationTimer()), m_Name(name) {
  SetLayer(150);
  GetBody().SetBox(2.0f, 2.0f);
}

// Effects leave first, while the whole object is there to hand things over to its level.
CSpecialObject::~CSpecialObject() { RemoveAllEffects(); }

// Placement, level records and key states all move the object through this virtual call, so a kind
// that overrides it to move parts of its own follows all three.
void CSpecialObject::SetPos(float x, float y) { GetBody().SetPosition(x, y, true); }

// The angle reaches MatrixRotation unconverted and so is in radians.
void CSpecialObject::SetAngle(float angle) { GetBody().SetOrientation(wz::misc::MatrixRotation(angle)); }

// The object acts first, on the position the previous animation step left; what UpdateAnimation
// sets is seen by the next frame's update. Swapping the two would shift that by a frame.
void CSpecialObject::UpdateWithAnimation() {
  UpdateAll();
  UpdateAnimation();
}

bool CSpecialObject::ApplyParams(const le::CSpecialObject& record) {
  m_Id = record.Id;
  SetPos(record.Pos.X, record.Pos.Y);
  ILevelServices* services = ILevelServices::Of(GetLevel());
  // Without level services or with an empty path id the path is set to null, which also drops one
  // set earlier. The record holds the id as wide text, while FindPath takes it narrow.
  SetPath(services && !record.animation.pathId.empty()
              ? services->FindPath(wz::misc::WideToAnsi(record.animation.pathId))
              : nullptr);
  le::ApplyControlState(record.animation, *this, GetAnimation());
  PlayAnimation();
  return true;
}

bool CSpecialObject::LoadPlacement(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(L"id")) m_Id = element.GetValue(L"id");
  wz::misc::Vector<float> position;
  if (element.IsValue(L"pos")) {
    position = wz::core::ParseFloatVector(element.GetValue(L"pos"));
    // One bad coordinate discards both: a position read as (5, NaN) becomes (0, 0), not (5, 0), so
    // no non-finite number reaches the physics body.
    if (!std::isfinite(position.X) || !std::isfinite(position.Y)) position = wz::misc::Vector<float>();
  }
  SetPos(position.X, position.Y);
  return true;
}

bool CSpecialObject::Load(const wz::core::CSettingsGroup& element) {
  // A name given to the constructor wins over the template's. The factory's template routes
  // construct with an empty name, so there the template's name is taken.
  if (m_Name.empty() && !element.GetValue(L"name").empty()) m_Name = element.GetValue(L"name");
  return true;
}

bool CSpecialObject::ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) {
  // The colours of the states have no effect on special objects.
  BlendedState state;
  if (!BlendControlStates(*this, first, second, k, state)) return true;
  SetSize(state.size.X, state.size.Y);
  SetPos(state.position.X, state.position.Y);
  SetAngle(state.angle);
  return true;
}

void CSpecialObject::DrawCentred(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                                 const wz::misc::Vector<float>& position,
                                 const wz::misc::Vector<float>& size) const {
  // Moves the origin to the image's top left corner: position (100, 50) and size 40 x 20 give the
  // translation (80, 40). The image is not scaled here, so it is centred when `size` is the size
  // it draws at.
  const wz::misc::Matrix<float> m = wz::misc::MatrixTranslation(position.X - size.X / 2.0f, position.Y - size.Y / 2.0f);
  renderer->PushState();
  renderer->ApplyMatrix(m);
  image.Draw(renderer);
  // The lit pass goes over the plain image within the same pushed state. It is given the inverse
  // of the placement matrix, whereas DrawImageShadow takes the matrix itself.
  DrawImage(renderer, image, wz::misc::MatrixInvert(m), 1.0f, nullptr, nullptr);
  renderer->PopState();
}

void CSpecialObject::DrawCentredShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                                       const wz::misc::Vector<float>& position,
                                       const wz::misc::Vector<float>& size) const {
  const wz::misc::Matrix<float> m = wz::misc::MatrixTranslation(position.X - size.X / 2.0f, position.Y - size.Y / 2.0f);
  renderer->PushState();
  renderer->ApplyMatrix(m);
  DrawImageShadow(renderer, image, m);
  renderer->PopState();
}

void CSpecialObject::DrawDebugMarks(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& position,
                                    float radius, const wz::graphics::Color& circleColour) {
  if (!wz::core::IsDebugRender()) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  const wz::misc::Vector<float> a(15.0f, 15.0f);
  const wz::misc::Vector<float> b(15.0f, -15.0f);
  renderer->RenderLine(position - a, position + a, white);
  renderer->RenderLine(position - b, position + b, white);
  wz::graphics::RenderCircle(renderer, position.X, position.Y, radius, 10, circleColour);
}

void CSpecialObject::LoadSystem(CCompositeParticleSystem& system, const std::wstring& effectId) {
  system.Load(wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", effectId));
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  system.AttachTimers(time ? time->GetTimer(L"bonus_main_timer") : nullptr);
}

wz::core::CTimer* CSpecialObject::NewBonusTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  // Null is passed on step by step: with no "bonus_main_timer" to hang under, the caller gets null
  // too.
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  wz::core::CTimer* timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (timer) timer->SetTime(0.0f);
  return timer;
}

void CSpecialObject::ReadTemplateFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  // The presence test comes first, so a template may leave out a number without a warning; text
  // that is there but unreadable is logged with the template's id.
  if (element.IsValue(name) && !wz::core::TryReadFiniteFloat(element, name, out))
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                        L"Special object template \"%s\": \"%s\" is not a number (\"%s\"), ignored",
                        element.GetValue(L"id").c_str(), name, element.GetValue(name).c_str());
}

void CSpecialObject::ReadTemplateInt(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out) {
  if (element.IsValue(name) && !wz::core::TryReadInt(element, name, out))
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                        L"Special object template \"%s\": \"%s\" is not a number (\"%s\"), ignored",
                        element.GetValue(L"id").c_str(), name, element.GetValue(name).c_str());
}

CSpecialObjectsFactory& CSpecialObjectsFactory::Instance() {
  // Kinds register from static objects, and the order of static initialisation across source files
  // is not fixed; making the factory on first use lets any of them come first. As it is not
  // destroyed, code running at exit can still reach it.
  static CSpecialObjectsFactory* const factory = new CSpecialObjectsFactory();  // lives until the process ends
  return *factory;
}

void CSpecialObjectsFactory::Register(const std::wstring& typeName, Creator creator) {
  // Dropping a null creator here is what lets CreateByType call the stored pointer without a
  // check.
  if (!creator) return;
  m_Creators.emplace(typeName, creator);
}

CSpecialObjectPtrT CSpecialObjectsFactory::CreateByType(const std::wstring& typeName,
                                                        const std::wstring& objectName) const {
  const auto found = m_Creators.find(typeName);
  if (found == m_Creators.end()) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError, L"Cannot find special object of type \"%s\"",
                        typeName.c_str());
    return nullptr;
  }
  return found->second(objectName);
}

CSpecialObjectPtrT CSpecialObjectsFactory::CreateFromRecord(const le::CSpecialObject& record) const {
  // The record's position, path and key states wait for ApplyParams, which needs the level link
  // the new object does not have yet.
  return CreateById(record.templateId);
}

CSpecialObjectPtrT CSpecialObjectsFactory::CreateById(const std::wstring& templateId) const {
  const wz::core::CSettingsGroup* found = FindTemplate(templateId);
  if (!found) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError, L"Cannot find special object with id \"%s\"",
                        templateId.c_str());
    return nullptr;
  }
  CSpecialObjectPtrT object = CreateByType(found->GetValue(L"type"), std::wstring());
  if (object) object->Load(*found);
  return object;
}

CSpecialObjectPtrT CSpecialObjectsFactory::CreateFromPlacement(const wz::core::CSettingsGroup& element) const {
  const std::wstring& templateId = element.GetValue(L"template");
  const wz::core::CSettingsGroup* found = FindTemplate(templateId);
  if (!found) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogError,
                        L"Cannot find special object template with id \"%s\"", templateId.c_str());
    return nullptr;
  }
  CSpecialObjectPtrT object = CreateByType(found->GetValue(L"type"), std::wstring());
  if (!object) return nullptr;
  object->Load(*found);
  // Read after the template, so the element's values replace those a kind's Load may have set.
  object->LoadPlacement(element);
  return object;
}

}  // namespace q5
