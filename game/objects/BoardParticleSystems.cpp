/*
 * Turns the board's sideways movement into the strength of paired flames and stretches a central
 * emitter over the board. The constructor builds both from the constants; after that Update,
 * called once per frame, adds the new movement to each flame, sets strengths and places, then lets
 * the movement decay. Flames are rendered here, while the central system is only updated here and
 * has to be rendered by the caller.
 */
#include "game/objects/BoardParticleSystems.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/level/AnimationXml.h"

namespace q5 {

namespace {

using wz::misc::Vector;

wz::core::CTimer* GroupTimer(const wchar_t* name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

// Null when the parent group is missing; Update then takes a frame time of 0 and the motion does
// not decay.
wz::core::CTimer* NewChildOf(const wchar_t* name) {
  wz::core::CTimer* parent = GroupTimer(name);
  return parent ? parent->AttachTimer(std::wstring()) : nullptr;
}

const wz::core::CSettingsGroup& EffectById(const std::wstring& id) {
  return wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", id);
}

// Leaves the value untouched when the attribute is absent, so the defaults in Flame stay in force.
void ReadIfPresent(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  if (element.IsValue(name)) out = ReadFloatAttribute(element, name);
}

}  // namespace

CBoardParticleSystems::CBoardParticleSystems()
    : m_Central(new CCompositeParticleSystem()), m_Timer(NewChildOf(L"bonus_main_timer")) {
  const wz::core::CSettingsGroup& board = wz::core::GetConstants().GetChild(L"board");
  if (const wz::core::CSettingsGroup* systems = board.GetChildRef(L"board_flame_systems")) {
    for (const auto& child : systems->GetChildren()) {
      if (child->GetId() != L"system") continue;
      m_Flames.emplace_back();
      LoadFlame(*child, m_Flames.back());
    }
  }
  m_Central->Load(EffectById(board.GetValue(L"central_particle_system")));
  if (board.IsValue(L"central_particle_system_offset")) {
    const wz::core::Float5 rect = board.GetFloat5Value(L"central_particle_system_offset");
    // The first four numbers are used, and one that is not finite counts as 0, which keeps it out
    // of the emitter's size and place.
    for (int i = 0; i < 4; ++i) m_CentralRect[i] = std::isfinite(rect[i]) ? rect[i] : 0.0f;
  }
  m_Central->AttachTimers(GroupTimer(L"visual_effects_timer"));
}

void CBoardParticleSystems::LoadFlame(const wz::core::CSettingsGroup& element, Flame& flame) {
  ReadIfPresent(element, L"sleep_koef", flame.sleepFactor);
  ReadIfPresent(element, L"move_corelation_koef", flame.motionGain);
  ReadIfPresent(element, L"flame_koef_slow", flame.slowFactor);
  ReadIfPresent(element, L"flame_koef_acc", flame.fastFactor);
  ReadIfPresent(element, L"min_flame_value", flame.minimum);
  ReadIfPresent(element, L"max_flame_value", flame.maximum);
  ReadIfPresent(element, L"stop_mul_koef", flame.restingFactor);
  if (element.IsValue(L"flame_offset")) flame.offset = ReadVectorAttribute(element, L"flame_offset");
  ReadIfPresent(element, L"flame_angle", flame.angle);
  flame.left = new CCompositeParticleSystem();
  flame.right = new CCompositeParticleSystem();
  const wz::core::CSettingsGroup& description = EffectById(element.GetValue(L"flame_system"));
  flame.left->Load(description);
  flame.right->Load(description);
  wz::core::CTimer* visual = GroupTimer(L"visual_effects_timer");
  flame.right->AttachTimers(visual);
  flame.left->AttachTimers(visual);
  // With a flame_angle of 0 the two directions, 1.57 and 4.71, lie half a turn apart. The angle is
  // added on the right and subtracted on the left, so the pair stays mirrored.
  flame.right->SetEmissionDirection(flame.angle + 1.57f);
  flame.left->SetEmissionDirection(4.71f - flame.angle);
}

void CBoardParticleSystems::Update(const Vector<float>& position, const Vector<float>& size, float dip) {
  const float dt = m_Timer.Get() ? m_Timer.Get()->GetFrameDelta() : 0.0f;
  const Vector<float> corner(position.X - size.X / 2.0f, position.Y - size.Y / 2.0f);
  float moved = 0.0f;
  // The starting position of (-1, -1) means there is no previous frame, so the first placement
  // does not count as a jump. Going from x 500 to 490 gives 10, positive for a move to the left.
  if (m_LastPosition.X >= 0.0f && m_LastPosition.Y >= 0.0f) moved = m_LastPosition.X - position.X;
  m_LastPosition = position;
  // A frame counts at most 3 seconds of decay.
  const float seconds = std::min(dt / 1000.0f, 3.0f);
  for (Flame& flame : m_Flames) {
    // The order matters: this frame's movement is added, shown at full strength and only then
    // decayed. sleepFactor is the share left after one second, so 0.25 leaves half after 500 ms.
    flame.motion += moved * flame.motionGain;
    UpdateFlame(flame, corner, size, dip);
    flame.motion *= std::pow(flame.sleepFactor, seconds);
  }
  // The first two numbers move the left and top edges, the last two the right and bottom edges.
  // With a width of 140, 10 and -20 give 140 - 10 - 20 = 110, reaching from 10 to 120 across the
  // board.
  const Vector<float> emitter(size.X - m_CentralRect[0] + m_CentralRect[2], size.Y - m_CentralRect[1] + m_CentralRect[3]);
  m_Central->SetEmitterParam(emitter);
  m_Central->SetPosition(Vector<float>(corner.X + m_CentralRect[0] + emitter.X / 2.0f,
                                       corner.Y + m_CentralRect[1] + emitter.Y / 2.0f));
  m_Central->Update();
}

void CBoardParticleSystems::UpdateFlame(Flame& flame, const Vector<float>& corner, const Vector<float>& size,
                                        float dip) {
  const float v = flame.motion;
  float fast = std::min(std::fabs(v) * flame.fastFactor + 1.0f, flame.maximum);
  float slow = std::max(1.0f - std::fabs(v) * flame.slowFactor, flame.minimum);
  // With a maximum of 1 the blend towards the resting strength divides by zero: the strong
  // flame then keeps its strength.
  if (std::fabs(flame.maximum - 1.0f) >= 1e-6f)
    fast -= (fast - fast * flame.restingFactor) * (flame.maximum - fast) / (flame.maximum - 1.0f);
  slow *= flame.restingFactor;
  // Without the swap the left flame takes the fast value; positive motion hands it to the right
  // flame. The sign of motionGain therefore decides which end reacts to which direction.
  if (v > 0.0f) std::swap(fast, slow);
  flame.left->SetEmissionFactor(fast);
  flame.right->SetEmissionFactor(slow);
  flame.left->SetPosition(Vector<float>(corner.X + flame.offset.X, corner.Y + flame.offset.Y - dip));
  flame.right->SetPosition(Vector<float>(corner.X + size.X - flame.offset.X, corner.Y + flame.offset.Y - dip));
  flame.left->Update();
  flame.right->Update();
}

void CBoardParticleSystems::DrawFlames(wz::graphics::CRenderer* renderer) {
  for (Flame& flame : m_Flames) {
    flame.left->Render(renderer);
    flame.right->Render(renderer);
  }
}

}  // namespace q5
