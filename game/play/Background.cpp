/*
 * Builds a scene of animated objects from a settings element and passes play, stop, pause, update
 * and draw calls on to them in list order. Load creates the paths before the objects, because each
 * object is given a pointer to its path as it is built. Loading again replaces the whole scene but
 * keeps its timer, so the place in the timer tree survives.
 */
#include "game/play/Background.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/AnimationXml.h"

namespace q5 {

namespace {

// Null when there is neither a parent nor a time manager; the scene then has no timer of its own,
// and SetParentTimer does nothing.
wz::core::CTimer* NewSceneTimer(wz::core::CTimer* parent) {
  if (parent) return parent->AttachTimer(std::wstring());
  wz::core::CTimeManager* manager = wz::core::GetTimeManager();
  return manager ? manager->AttachTimer(std::wstring(), nullptr) : nullptr;
}

}  // namespace

CBackground::CBackground(wz::core::CTimer* parentTimer) : m_Timer(NewSceneTimer(parentTimer)) {}

CBackground::~CBackground() {
  // The objects go before the paths they point into and the timer their timers hang below.
  m_Objects.clear();
}

void CBackground::Load(const wz::core::CSettingsGroup* group) {
  // Objects are dropped before the paths, as in the destructor, because they hold pointers into
  // that list.
  m_Objects.clear();
  m_Paths.clear();
  m_Setting.clear();
  if (!group) return;
  if (group->IsValue(L"setting")) m_Setting = group->GetValue(L"setting");
  if (const wz::core::CSettingsGroup* paths = group->GetChildRef(L"paths")) {
    for (const wz::core::SettingsGroupPtrT& element : paths->GetChildren()) {
      if (!element || element->GetId() != L"path") continue;
      m_Paths.emplace_back();
      m_Paths.back().Load(*element);
    }
  }
  const wz::core::CSettingsGroup* objects = group->GetChildRef(L"objects");
  if (!objects) return;
  for (const wz::core::SettingsGroupPtrT& element : objects->GetChildren()) {
    if (!element) continue;
    const std::wstring& resourceId = element->GetValue(L"res_id");
    CBackgroundObjectPtrT object;
    if (element->GetId() == L"image")
      object = new CBackgroundImageObject(resourceId, m_Timer.Get());
    else if (element->GetId() == L"particle_system")
      object = new CBackgroundParticleSystemObject(resourceId, m_Timer.Get());
    else
      continue;
    // Path and snap have to be set before Load: Load already shows the states at time 0, and a
    // snapped object needs its path to find its place.
    object->SetPath(FindPath(ReadIntAttribute(*element, L"path")));
    object->SetSnap(ReadIntAttribute(*element, L"snap") != 0);
    object->Load(element.get());
    m_Objects.push_back(object);
  }
}

void CBackground::Play() {
  for (const CBackgroundObjectPtrT& object : m_Objects) object->PlayAnimation();
}

void CBackground::Stop() {
  for (const CBackgroundObjectPtrT& object : m_Objects) object->StopAnimation();
}

void CBackground::Pause() {
  for (const CBackgroundObjectPtrT& object : m_Objects) object->PauseAnimation();
}

void CBackground::Reset() {
  // A restart does not run a system ahead by its "begin_time" again; that happens in the object's
  // Load.
  for (const CBackgroundObjectPtrT& object : m_Objects)
    if (auto* particles = dynamic_cast<CBackgroundParticleSystemObject*>(object.get()))
      particles->GetSystem().Restart();
}

void CBackground::Update() {
  for (const CBackgroundObjectPtrT& object : m_Objects) object->DoUpdate();
}

void CBackground::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  for (const CBackgroundObjectPtrT& object : m_Objects) object->Draw(*renderer);
}

void CBackground::DrawStill(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  for (const CBackgroundObjectPtrT& object : m_Objects)
    if (object->IsStillVisible()) object->Draw(*renderer);
}

void CBackground::SetParentTimer(wz::core::CTimer* parent) {
  wz::core::CTimer* timer = m_Timer.Get();
  if (!timer) return;
  // Climbs from the scene's timer to the topmost ancestor. A timer without a parent is at the top
  // already and is left where it is.
  if (!parent) {
    // The root: the top of the tree the scene's timer hangs in.
    parent = timer->GetParent();
    while (parent && parent->GetParent()) parent = parent->GetParent();
    if (!parent) return;
  }
  timer->SetParent(parent);
}

CPath* CBackground::FindPath(int id) {
  for (CPath& path : m_Paths)
    if (path.GetId() == id) return &path;
  return nullptr;
}

}  // namespace q5
