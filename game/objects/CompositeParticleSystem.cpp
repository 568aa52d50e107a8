/*
 * Drives a list of particle systems as one object: each setter loops over the entries, and the
 * group keeps the position, size scale, emission factor and pause flags. Load fills the entries
 * and records each system's loaded sizes and emission, the base from which later scaling starts.
 * Position reaches world systems through their emitters and static systems through a translation
 * in Render. Update steps the systems and derives the finished and restarted marks. Each entry
 * owns the timer its system points to, so the two must be replaced together.
 */
#include "game/objects/CompositeParticleSystem.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"

namespace q5 {

namespace {

using wz::graphics::CParticleSystem;

// Null without a time manager; the systems are then handed a null timer.
wz::core::CTimer* NewTimer(wz::core::CTimer* parent) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), parent) : nullptr;
}

}  // namespace

CCompositeParticleSystem::Entry::Entry() : system(nullptr), timer(NewTimer(nullptr)) { system.SetTimer(timer.Get()); }

CCompositeParticleSystem::Entry::Entry(const Entry& other)
    : system(other.system),
      staticDraw(other.staticDraw),
      visible(other.visible),
      baseSizes(other.baseSizes),
      baseEmission(other.baseEmission),
      timer(other.timer) {
  // The copied system must be pointed at this entry's own timer; otherwise it could go on using
  // the source's, which is destroyed with the source.
  system.SetTimer(timer.Get());
}

CCompositeParticleSystem::CCompositeParticleSystem() = default;

CCompositeParticleSystem::CCompositeParticleSystem(const CCompositeParticleSystem& other)
    : CRenderable(other),
      wz::misc::CRefCountedObj(other),
      CScriptMemoryHolder(other),
      m_Restarted(other.m_Restarted),
      m_AllFinished(other.m_AllFinished),
      m_Position(other.m_Position),
      m_SizeScale(other.m_SizeScale),
      m_EmissionPaused(other.m_EmissionPaused),
      m_WorldEmissionPaused(other.m_WorldEmissionPaused),
      m_EmissionFactor(other.m_EmissionFactor) {
  m_Systems.reserve(other.m_Systems.size());
  // Pause flags, sizes and emission travel inside the copied systems, so nothing has to be applied
  // again here.
  for (const auto& entry : other.m_Systems) m_Systems.push_back(std::make_unique<Entry>(*entry));
}

CCompositeParticleSystem::~CCompositeParticleSystem() = default;

// Static emitters stay at the origin because Render adds the group's position. Moving them here as
// well would count the position twice.
void CCompositeParticleSystem::MoveEmitter(Entry& entry) {
  entry.system.MoveTo(entry.staticDraw ? wz::misc::Vector<float>(0.0f, 0.0f) : m_Position);
}

// Changes the given bit and leaves the others alone: flags 5 with flag 4 off become 1, and 1 with
// flag 4 on becomes 5.
void CCompositeParticleSystem::SetFlag(CParticleSystem& system, int flag, bool on) {
  system.SetFlags(on ? (system.GetFlags() | flag) : (system.GetFlags() & ~flag));
}

void CCompositeParticleSystem::Load(const wz::core::CSettingsGroup& element) {
  static const std::wstring kParticle = L"particle";
  // Counting comes first so that an element without particles returns before anything is touched,
  // and so that the list has its final length before loading.
  std::size_t count = 0;
  for (const auto& child : element.GetChildren())
    if (child->GetId() == kParticle) ++count;
  if (count == 0) return;

  // Entries that remain are reused with their timers. With three systems and two children, the
  // third is destroyed and the first two are loaded again.
  if (m_Systems.size() > count) m_Systems.resize(count);
  while (m_Systems.size() < count) m_Systems.push_back(std::make_unique<Entry>());

  const wz::core::CSettingsGroup& definitions = wz::core::GetParticlesSettings();
  std::size_t index = 0;
  for (const auto& child : element.GetChildren()) {
    if (child->GetId() != kParticle) continue;
    Entry& entry = *m_Systems[index++];
    entry.system.Load(definitions.GetChildByAttribute(kParticle, L"id", child->GetValue(L"id")));
    const CParticleSystem::Parameters& loaded = entry.system.GetParameters();
    // Taken right after loading, before SetSizeScale below changes the sizes, so that the base is
    // the definition's own value.
    entry.baseSizes = loaded.Size;
    entry.baseEmission = loaded.Emission;
    // A reused entry may still be static or hidden from its earlier use, so both marks go back to
    // their defaults before the child is read.
    entry.staticDraw = false;
    entry.visible = true;
    if (child->IsValue(L"static_draw")) entry.staticDraw = child->GetBoolValue(L"static_draw");
    MoveEmitter(entry);
    entry.system.ForgetLastPosition();
  }

  SetSizeScale(m_SizeScale);
  // Both pauses hold for the new systems: applying the world pause after the general one would
  // let a cleared world pause undo the general pause on the world systems.
  for (const auto& entry : m_Systems)
    SetFlag(entry->system, CParticleSystem::FlagStopped,
            m_EmissionPaused || (m_WorldEmissionPaused && !entry->staticDraw));
}

void CCompositeParticleSystem::AttachTimers(wz::core::CTimer* parent) {
  for (const auto& entry : m_Systems) {
    entry->timer = NewTimer(parent);
    // Must follow the assignment directly: the old timer is gone by now, and the system would
    // still point to it.
    entry->system.SetTimer(entry->timer.Get());
  }
}

bool CCompositeParticleSystem::Update() {
  m_AllFinished = true;
  // Every system is stepped even after a live one is found, since stopping early would freeze the
  // rest.
  for (const auto& entry : m_Systems) {
    entry->system.Update();
    if (!entry->system.IsComplete()) m_AllFinished = false;
  }
  if (!m_AllFinished) m_Restarted = false;
  return m_AllFinished;
}

void CCompositeParticleSystem::Render(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Matrix<float> translation = wz::misc::MatrixTranslation(m_Position.X, m_Position.Y);
  for (const auto& entry : m_Systems) {
    if (!entry->visible) continue;
    if (!entry->staticDraw) {
      entry->system.Draw(renderer);
      continue;
    }
    // World particles already lie in level coordinates, while static ones lie around the origin.
    // At position (100, 50), a static particle at (3, 0) appears at (103, 50). The push and pop
    // keep the translation from reaching the next system.
    renderer->PushState();
    renderer->ApplyMatrix(translation);
    entry->system.Draw(renderer);
    renderer->PopState();
  }
}

void CCompositeParticleSystem::SetPosition(const wz::misc::Vector<float>& position) {
  m_Position = position;
  for (const auto& entry : m_Systems) MoveEmitter(*entry);
}

void CCompositeParticleSystem::RestartAll() {
  for (const auto& entry : m_Systems) entry->system.Restart();
  m_Restarted = true;
}

void CCompositeParticleSystem::RearmAll() {
  for (const auto& entry : m_Systems) entry->system.TriggerBurst();
  m_Restarted = true;
}

void CCompositeParticleSystem::PauseEmission(bool pause) {
  // Remembered as well as applied, so that a later Load can pause the systems it creates or
  // reloads.
  m_EmissionPaused = pause;
  for (const auto& entry : m_Systems) SetFlag(entry->system, CParticleSystem::FlagStopped, pause);
}

void CCompositeParticleSystem::PauseWorldEmission(bool pause) {
  m_WorldEmissionPaused = pause;
  for (const auto& entry : m_Systems)
    if (!entry->staticDraw) SetFlag(entry->system, CParticleSystem::FlagStopped, pause);
}

void CCompositeParticleSystem::SetEndless(bool endless) {
  for (const auto& entry : m_Systems) SetFlag(entry->system, CParticleSystem::FlagEndless, endless);
}

// Affects drawing only: hidden systems are still updated and count towards the finished result.
// Load makes them visible again.
void CCompositeParticleSystem::HideStaticSystems(bool hide) {
  for (const auto& entry : m_Systems)
    if (entry->staticDraw) entry->visible = !hide;
}

// The pointer leads into an entry held on the heap, so it survives growth of the list. It dangles
// once Load drops that entry or the group is destroyed, and after a reload the same system may
// carry another id.
CParticleSystem* CCompositeParticleSystem::FindSystem(const std::wstring& id) {
  for (const auto& entry : m_Systems)
    if (entry->system.GetId() == id) return &entry->system;
  return nullptr;
}

void CCompositeParticleSystem::SetEmissionDirection(float angle) {
  for (const auto& entry : m_Systems) entry->system.SetDirection(angle);
}

// Leaves the base emission and the stored factor alone, so a later SetEmissionFactor replaces this
// rate rather than multiplying it.
void CCompositeParticleSystem::SetEmission(float rate) {
  for (const auto& entry : m_Systems) entry->system.SetQuantityK(rate);
}

void CCompositeParticleSystem::SetEmissionFactor(float factor) {
  m_EmissionFactor = factor;
  // Works from the loaded rate, so factors do not build up: with a base of 40, a factor of 0.5
  // gives 20 and a following 1 gives 40 again.
  for (const auto& entry : m_Systems) entry->system.SetQuantityK(entry->baseEmission * factor);
}

void CCompositeParticleSystem::SetEmitterParam(const wz::misc::Vector<float>& size) {
  for (const auto& entry : m_Systems) entry->system.SetEmitterSize(size.X, size.Y);
}

void CCompositeParticleSystem::SetEmitterAngle(float angle) {
  for (const auto& entry : m_Systems) entry->system.SetEmitterAngle(angle);
}

void CCompositeParticleSystem::SetStartSpeed(float speed) {
  for (const auto& entry : m_Systems) entry->system.SetStartSpeed(speed, speed);
}

void CCompositeParticleSystem::Advance(float total, float step) {
  for (const auto& entry : m_Systems) entry->system.Advance(total, step);
}

void CCompositeParticleSystem::SetSizeScale(float factor) {
  m_SizeScale = factor;
  for (const auto& entry : m_Systems) {
    // Scales the loaded sizes, not the current ones. For a base size of 8, a factor of 2 gives 16,
    // and 0.5 after that gives 4, not 8. Load relies on this when it applies the stored factor to
    // fresh sizes.
    const wz::core::Float5& base = entry->baseSizes;
    entry->system.SetSizes(base[0] * factor, base[1] * factor, base[2] * factor, base[3] * factor, base[4] * factor);
  }
}

int CCompositeParticleSystem::GetParticleCount() const {
  int count = 0;
  for (const auto& entry : m_Systems) count += entry->system.IsStopped();
  return count;
}

}  // namespace q5
