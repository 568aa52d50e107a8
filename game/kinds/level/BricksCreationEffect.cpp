/*
 * Staggers the appearance of a level's objects, then brings their animation up to speed. Attaching
 * picks a template, turns each object's position into a sweep key and the keys into delays, and
 * hangs an occurrence effect with its delay on each object that accepts one. Update then waits out
 * the appearance time and raises the scale of a shared, named animation timer from 0 to 1. Because
 * that timer outlives the effect, detaching has to restore its scale, however early it comes.
 */
#include "game/kinds/level/BricksCreationEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

// The factory knows the kind by this exact string, so its spelling has to stay as it is.
const CEffectKindRegistrar<CBricksCreationEffect> g_BricksCreationEffectRegistrar(L"brick_creatiion_effect");

constexpr double kSweepReach = 3000.0;
const wchar_t kTemplateElement[] = L"level_build_template";

wz::core::CTimer* NamedTimer(const wchar_t* name) {
  const wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

void SetAnimationScale(float scale) {
  if (wz::core::CTimer* timer = NamedTimer(L"level_object_animation_timer")) timer->SetK(scale);
}

// An unnamed child of the "game" timer, so each effect can reset its own time without touching the
// parent's.
wz::core::CTimer* NewGameTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->AttachTimer(std::wstring(), time->GetTimer(L"game")) : nullptr;
}

// A finite number only; anything else leaves `out` as it was.
void ReadTime(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  if (element.IsValue(name)) wz::core::TryReadFiniteFloat(element, name, out);
}

Vector<float> ReadSweepVector(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteVector(
      element, name,
      wz::core::BadNumberReport{wz::core::GetScriptLog(), L"Templates > level_build_template %s: %s=\"%s\" is not a number"});
}

// The id at rand() / 32767 of the way through every template, or empty when there are none.
std::wstring RandomTemplateId() {
  std::vector<std::wstring> ids;
  for (const wz::core::SettingsGroupPtrT& child : wz::core::GetTemplates().GetChildren())
    if (child && child->GetId() == kTemplateElement) ids.push_back(child->GetValue(L"id"));
  if (ids.empty()) return std::wstring();
  const float r = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  // With four templates, r = 0.5 picks index 2. The largest random number gives r = 1 and index 4,
  // one past the end, which the clamp brings back to 3.
  const std::size_t index = std::min(static_cast<std::size_t>(r * static_cast<float>(ids.size())), ids.size() - 1);
  return ids[index];
}

}  // namespace

// For the vector (1, 0), A is (0, 3000), B is (-3000, 3000) and the length is 3000, so the
// position (100, 50) gets the key 3100: its x plus the reach. The division by the length leaves
// the vector's size only in the constant offset, which is the same for every object and so does
// not change their order.
double BuildSweepKey(const BuildSweep& sweep, const Vector<float>& position) {
  const double px = position.X;
  const double py = position.Y;
  if (sweep.kind == BuildSweep::Kind::Point) return std::hypot(px - sweep.point.X, py - sweep.point.Y);
  const double vx = sweep.vector.X;
  const double vy = sweep.vector.Y;
  // A := v turned a right angle, times the reach; B := A - v x reach. The key is the signed
  // distance of the position from the line through A and B, which grows along v.
  const double ax = -vy * kSweepReach;
  const double ay = vx * kSweepReach;
  const double bx = ax - vx * kSweepReach;
  const double by = ay - vy * kSweepReach;
  const double length = std::hypot(ax - bx, ay - by);
  // A zero vector makes A and B coincide and gives no line to measure from. Written as a negation,
  // the test catches a NaN length too.
  if (!(length > 0.0)) return 0.0;
  return ((ax - bx) * px + (ay - by) * py + (ax * by - ay * bx)) / length;
}

bool BuildSweepMakesEffects(const BuildSweep& sweep) {
  if (sweep.kind == BuildSweep::Kind::Point) return true;
  if (sweep.kind != BuildSweep::Kind::Vector) return false;
  return std::hypot(static_cast<double>(sweep.vector.X), static_cast<double>(sweep.vector.Y)) > 0.01;
}

// The result has one delay per key, in the same order, which lets the caller match them by index.
// Keys 3100, 3200 and 3500 over 1000 ms give 0, 250 and 1000, or 1000, 750 and 0 when inverted.
std::vector<float> BuildSweepDelays(const BuildSweep& sweep, const std::vector<double>& keys) {
  std::vector<float> delays(keys.size(), 0.0f);
  if (keys.empty()) return delays;
  double smallest = keys.front();
  double largest = 0.0;
  for (double key : keys) {
    smallest = std::min(smallest, key);
    largest = std::max(largest, key);
  }
  const double range = std::fabs(smallest - largest);
  const double time = std::isfinite(sweep.appearanceTime) ? sweep.appearanceTime : 0.0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Equal keys leave nothing to spread: those objects appear at once.
    const double t = range > 0.0 && std::isfinite(range) ? std::fabs(keys[i] - smallest) / range : 0.0;
    const double delay = (sweep.invert ? 1.0 - t : t) * time;
    delays[i] = std::isfinite(delay) ? static_cast<float>(delay) : 0.0f;
  }
  return delays;
}

CBricksCreationEffect::CBricksCreationEffect(const std::wstring& name)
    : CEffect(name), m_Timer(NewGameTimer()), m_FromLevel(true) {}

// m_FromLevel stays false here, so attaching to a level does not replace the given id and flag.
CBricksCreationEffect::CBricksCreationEffect(bool random, const std::wstring& templateId, const std::wstring& name)
    : CEffect(name), m_Timer(NewGameTimer()), m_TemplateId(templateId), m_Random(random) {}

CBricksCreationEffect::~CBricksCreationEffect() = default;

bool CBricksCreationEffect::OnAttach() {
  CLevel* level = dynamic_cast<CLevel*>(GetOwner());
  if (m_FromLevel && level) {
    m_TemplateId = level->GetBuildTemplateId();
    m_Random = level->IsBuildTemplateRandom();
  }
  m_ChosenId = m_Random ? RandomTemplateId() : m_TemplateId;
  const wz::core::CSettingsGroup* element =
      wz::core::GetTemplates().GetChildByAttributeRef(kTemplateElement, L"id", m_ChosenId);
  // Without a template no object gets an effect and the animation scale is not stopped here, but
  // the effect stays attached and Update runs through its states with the times it already has.
  if (!element) return true;
  CPositionalSound::Instance().Play(
      wz::core::GetConstants().GetChild(L"level").GetChild(L"sounds").GetValue(L"start_effect"));

  std::vector<CLevelObject*> objects;
  if (level) {
    for (const CBrickPtrT& brick : level->GetBricks()) objects.push_back(brick.get());
    for (const CSpecialObjectPtrT& special : level->GetSpecialObjects()) objects.push_back(special.get());
    for (const CLevelObjectPtrT& image : level->GetImages()) objects.push_back(image.get());
  }
  ReadTime(*element, L"start_animation_time", m_StartAnimationTime);
  ReadTime(*element, L"bricks_app_time", m_AppearanceTime);
  ReadTime(*element, L"brick_go_visible_time", m_GoVisibleTime);
  BuildSweep sweep;
  sweep.invert = wz::core::IsTrueString(element->GetValue(L"invert"));
  sweep.appearanceTime = m_AppearanceTime;
  const std::wstring& type = element->GetValue(L"type");
  if (type == L"vector") {
    sweep.kind = BuildSweep::Kind::Vector;
    sweep.vector = ReadSweepVector(*element, L"vector");
  } else if (type == L"point") {
    sweep.kind = BuildSweep::Kind::Point;
    sweep.point = ReadSweepVector(*element, L"point");
  }
  m_Entries.clear();
  if (BuildSweepMakesEffects(sweep)) {
    std::vector<double> keys;
    keys.reserve(objects.size());
    m_Entries.reserve(objects.size());
    for (CLevelObject* object : objects) {
      // The real delay depends on the smallest and largest key of all objects, so each effect
      // starts with the placeholder kWaitingDelay and gets its own once the loop is done.
      CBrickOccurrenceEffectPtrT occurrence(new CBrickOccurrenceEffect(kWaitingDelay, m_GoVisibleTime));
      // An object that refuses the effect is left out of both keys and m_Entries; the two must
      // stay the same length and order for the delays to reach the right objects.
      if (!object->AddEffectFront(occurrence)) continue;
      const double key = BuildSweepKey(sweep, object->GetPos());
      keys.push_back(key);
      m_Entries.emplace_back(key, occurrence);
    }
    const std::vector<float> delays = BuildSweepDelays(sweep, keys);
    for (std::size_t i = 0; i < m_Entries.size(); ++i) m_Entries[i].second->SetDelay(delays[i]);
  }
  // Also done when the sweep made no effects: the animation then still stands until Update raises
  // the scale.
  SetAnimationScale(0.0f);
  return true;
}

void CBricksCreationEffect::Update() {
  const float time = m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f;
  if (m_State == 0) {
    // This waits for the longest possible delay, not for the fade of the object that appears last.
    if (!(time > m_AppearanceTime)) return;
    m_State = 1;
    // The ramp below counts from zero, so the time spent waiting must not carry over into it.
    if (m_Timer.Get()) m_Timer.Get()->SetTime(0.0f);
    return;
  }
  if (m_State != 1) return;
  // A ramp of no length is over at once.
  const float t = m_StartAnimationTime > 0.0f ? std::min(time / m_StartAnimationTime, 1.0f) : 1.0f;
  SetAnimationScale(t);
  // At exactly the ramp time the scale is already 1, but the effect finishes only on an update
  // past it.
  if (time > m_StartAnimationTime) {
    SetAnimationScale(1.0f);
    m_State = 2;
    SetFinished(true);
  }
}

void CBricksCreationEffect::OnDetach() {
  for (auto& entry : m_Entries) entry.second->SetFinished(true);
  SetAnimationScale(1.0f);
  // State 2 keeps a later Update from lowering the scale again.
  m_State = 2;
}

}  // namespace q5
