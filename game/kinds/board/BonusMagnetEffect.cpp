/*
 * Pushes chosen bonuses sideways towards the board, once per update, by impulses on their physics
 * bodies. Load builds a table of bonus kinds and then links its entries into exclusion groups by
 * index. Each Update clears the running marks, sets them again from the names of the effects found
 * on the level, the board and the balls, and then asks Pulls about each bonus. ComputeBonusPull
 * does the arithmetic and touches no game object.
 */
#include "game/kinds/board/BonusMagnetEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/objects/Bonus.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const CEffectKindRegistrar<CBonusMagnetEffect> g_BonusMagnetEffectRegistrar(L"bonus_magnet_effect");

constexpr float kCrossHalf = 25.0f;

}  // namespace

bool ComputeBonusPull(const Vector<float>& bonus, const Vector<float>& board, const Vector<float>& velocity,
                      float distanceGain, float counterGain, float seconds, Vector<float>& impulse) {
  impulse = Vector<float>(0.0f, 0.0f);
  const float dx = board.X - bonus.X;
  const float dy = board.Y - bonus.Y;
  const float distance = std::hypot(dx, dy);
  // The negated test also catches a NaN distance; a distance of zero would make the division below
  // meaningless.
  if (!(distance > 0.0f) || !std::isfinite(distance)) return false;
  const float dirX = dx / distance;
  // With no horizontal component there is no side to pull towards, so the bonus is left alone.
  if (dirX == 0.0f || !std::isfinite(dirX)) return false;
  const float side = dirX > 0.0f ? 1.0f : -1.0f;
  // Braking only while the bonus moves away from the board's side.
  const bool away = (velocity.X > 0.0f && dirX < 0.0f) || (velocity.X < 0.0f && dirX > 0.0f);
  const float brake = away ? velocity.X * counterGain : 0.0f;
  // The brake keeps the sign of the velocity, so subtracting it strengthens the pull against the
  // drift. For a board 100 to the right at the same height, velocity -50, distance gain 2, counter
  // gain 1 and 0.01 s, the result is (200 + 50) x 30 x 0.01 = 75; a bonus not moving away would
  // get 60. The distance is the full one, height included, not just the horizontal gap.
  const float x = (side * distance * distanceGain - brake) * 30.0f * seconds;
  if (!std::isfinite(x)) return false;
  impulse = Vector<float>(x, 0.0f);
  return true;
}

// The base gets an empty name until Load reads the real one, and the clock is let run only by a
// successful OnAttach.
CBonusMagnetEffect::CBonusMagnetEffect(const std::wstring& /*name*/)
    : CBoardEffect(std::wstring()), m_Clock(NewPausedBonusChild()) {}

CBonusMagnetEffect::~CBonusMagnetEffect() = default;

bool CBonusMagnetEffect::Load(const wz::core::CSettingsGroup& element) {
  ReadFloatAttribute(element, L"distance_to_speed_incres_koef", m_DistanceGain);
  ReadFloatAttribute(element, L"speed_to_speed_decres_koef", m_CounterSpeedGain);
  ReadFloatAttribute(element, L"max_speed_radius", m_MaxSpeedRadius);
  ReadFloatAttribute(element, L"min_speed_radius", m_MinSpeedRadius);
  ReadFloatAttribute(element, L"max_speed", m_MaxSpeed);
  ReadFloatAttribute(element, L"min_speed", m_MinSpeed);
  ReadFloatAttribute(element, L"target_part_of_board", m_TargetPartOfBoard);
  // The kinds must be read before the groups, because group members are stored as indices into
  // this list and a group can claim only kinds already in it.
  if (const wz::core::CSettingsGroup* listed = element.GetChildRef(L"effective_bonuses")) {
    for (const wz::core::SettingsGroupPtrT& child : listed->GetChildren()) {
      EffectiveBonus record;
      record.bonusId = child->GetValue(L"bonus_id");
      record.effectName = record.bonusId + L"_effect";
      m_Bonuses.push_back(record);
    }
  }
  // The first "exclusion_group" and every element after it is one group.
  bool inGroups = false;
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    if (!inGroups && child->GetId() != L"exclusion_group") continue;
    inGroups = true;
    const std::size_t groupIndex = m_Groups.size();
    m_Groups.emplace_back();
    for (const wz::core::SettingsGroupPtrT& member : child->GetChildren()) {
      const std::wstring& id = member->GetValue(L"bonus_id");
      for (std::size_t i = 0; i < m_Bonuses.size(); ++i) {
        // The first group to name a kind keeps it: a later group naming the same kind finds its
        // index set and passes over it. Ids that are not among the effective bonuses match nothing
        // and are dropped.
        if (m_Bonuses[i].bonusId != id || m_Bonuses[i].group >= 0) continue;
        m_Bonuses[i].group = static_cast<int>(groupIndex);
        m_Groups[groupIndex].members.push_back(i);
      }
    }
  }
  return CBoardEffect::Load(element);
}

bool CBonusMagnetEffect::OnAttach() {
  CEffectOwner* owner = GetOwner();
  if (!owner) return false;
  // The comparison with this keeps the magnet from refusing itself should the search return it.
  // Finding another one ends this magnet before its icon is shown or its clock started.
  if (CEffect* other = owner->FindEffect(GetName()); other && other != this) {
    SetFinished(true);
    return false;
  }
  ShowIcon();
  if (wz::core::CTimer* clock = m_Clock.Get()) clock->Pause(false);
  return true;
}

void CBonusMagnetEffect::OnDetach() { HideIcon(); }

// A kind's running effect marks its group too, so a group mark alone does not tell which member is
// running. Names that belong to no listed kind change nothing.
void CBonusMagnetEffect::MarkRunning(const std::wstring& effectName) {
  for (EffectiveBonus& record : m_Bonuses) {
    if (record.effectName != effectName) continue;
    record.active = true;
    if (record.group >= 0) m_Groups[static_cast<std::size_t>(record.group)].active = true;
    return;
  }
}

bool CBonusMagnetEffect::Pulls(const CBonus& bonus) const {
  for (const EffectiveBonus& record : m_Bonuses) {
    if (record.bonusId != bonus.GetId()) continue;
    // The kind's own mark is tested first because it also sets the group's. In a group of A and B
    // with only A's effect running, A is pulled and B is held back; with both running, or neither,
    // both are pulled.
    return record.active || record.group < 0 || !m_Groups[static_cast<std::size_t>(record.group)].active;
  }
  return false;
}

void CBonusMagnetEffect::Update() {
  const float delta = m_Clock.Get() ? m_Clock.Get()->GetFrameDelta() : 0.0f;
  // Frame deltas are in milliseconds. The absolute value keeps a negative delta from turning the
  // pull into a push, while the icon below gets the signed figure.
  const float seconds = std::fabs(delta) / 1000.0f;
  SetIconValue(delta / 1000.0f);
  // Marks last for one update. They are cleared before the level is checked, so losing the board
  // or level leaves no old marks for Pulls to read.
  for (EffectiveBonus& record : m_Bonuses) record.active = false;
  for (ExclusionGroup& group : m_Groups) group.active = false;
  CBoard* board = dynamic_cast<CBoard*>(GetOwner());
  CLevel* level = board ? board->GetLevel() : nullptr;
  if (!level) return;
  // Effects of the listed kinds may sit on the level, the board or a single ball, so all three are
  // searched before any bonus is judged; one ball carrying the effect is enough to mark the kind.
  for (const CEffectPtrT& effect : level->GetEffects()) MarkRunning(effect->GetName());
  for (const CEffectPtrT& effect : board->GetEffects()) MarkRunning(effect->GetName());
  for (const CBallPtrT& ball : level->GetBalls())
    for (const CEffectPtrT& effect : ball->GetEffects()) MarkRunning(effect->GetName());
  const Vector<float> target = board->GetPos();
  for (const CBonusPtrT& bonus : level->GetBonuses()) {
    if (!Pulls(*bonus)) continue;
    const Vector<float> at = bonus->GetPos();
    Vector<float> impulse;
    if (!ComputeBonusPull(at, target, bonus->GetVelocity(), m_DistanceGain, m_CounterSpeedGain, seconds, impulse))
      continue;
    // At the bonus's own position: the pull moves the bonus without spinning it.
    bonus->GetBody().AddImpulseAtPos(impulse, at);
  }
}

void CBonusMagnetEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !wz::core::IsDebugRender()) return;
  const CBoard* board = dynamic_cast<const CBoard*>(GetOwner());
  if (!board) return;
  const Vector<float> p = board->GetPos();
  const wz::graphics::Color white(255, 255, 255, 255);
  renderer->RenderLine(Vector<float>(p.X - kCrossHalf, p.Y - kCrossHalf), Vector<float>(p.X + kCrossHalf, p.Y + kCrossHalf),
                       white);
  renderer->RenderLine(Vector<float>(p.X - kCrossHalf, p.Y + kCrossHalf), Vector<float>(p.X + kCrossHalf, p.Y - kCrossHalf),
                       white);
}

}  // namespace q5
