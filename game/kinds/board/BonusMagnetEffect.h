#pragma once
// Bonus magnet (board effect): falling bonuses drift horizontally towards the board. It pulls only
// the bonus kinds its element lists ("effective_bonuses", each child's "bonus_id"), and holds back
// a kind of an exclusion group while another kind of that group has its effect running (a bonus's
// effect is named "<bonus id>_effect"), unless the kind's own effect runs too. It has no time of
// its own; a second magnet of the same name is refused and the first keeps running. Its icon shows
// the frame's time in seconds; with the debug-render setting a white cross marks the board's
// position.
//
// Held by intrusive pointers; made by the effects factory ("bonus_magnet_effect"). Main thread
// only.

#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/BoardEffect.h"

namespace q5 {

class CBonus;

// The sideways impulse that pulls a bonus at `bonus` moving with `velocity` towards a board at
// `board` over a frame of `seconds`: (s x distance x distanceGain - brake) x 30 x seconds along
// x, where s is the side of the board and the brake (velocity x counterGain) applies only while
// the bonus drifts away from the board. False, with no impulse, for a bonus at the board's point
// or straight above or below it, and for a result that is not finite.
bool ComputeBonusPull(const wz::misc::Vector<float>& bonus, const wz::misc::Vector<float>& board,
                      const wz::misc::Vector<float>& velocity, float distanceGain, float counterGain, float seconds,
                      wz::misc::Vector<float>& impulse);

class CBonusMagnetEffect : public CBoardEffect {
 public:
  // The name given is not used: the element's "name" is.
  explicit CBonusMagnetEffect(const std::wstring& name = std::wstring());
  ~CBonusMagnetEffect() override;

  // The gains (and the five kept values), the effective bonuses, the exclusion groups, then the
  // icon and the name.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The debug cross.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The icon's value, which kinds are running, then the pull on each listed bonus of the level.
  void Update() override;
  // Refused (and finished) when the board has a magnet of this name; otherwise the icon shows
  // and the clock runs.
  bool OnAttach() override;
  void OnDetach() override;

  // Whether the magnet pulls this bonus now (as decided by the last Update's marks).
  bool Pulls(const CBonus& bonus) const;

  struct EffectiveBonus {
    std::wstring bonusId;
    std::wstring effectName;  // bonusId + "_effect"
    int group = -1;           // index into the groups, -1 for none
    bool active = false;
  };
  struct ExclusionGroup {
    std::vector<std::size_t> members;
    bool active = false;
  };
  const std::vector<EffectiveBonus>& GetEffectiveBonuses() const { return m_Bonuses; }
  const std::vector<ExclusionGroup>& GetGroups() const { return m_Groups; }
  float GetDistanceGain() const { return m_DistanceGain; }
  float GetCounterSpeedGain() const { return m_CounterSpeedGain; }

 private:
  void MarkRunning(const std::wstring& effectName);

  std::vector<EffectiveBonus> m_Bonuses;
  std::vector<ExclusionGroup> m_Groups;
  float m_DistanceGain = 0.0f;
  float m_CounterSpeedGain = 0.0f;
  // Read and kept; nothing depends on them.
  float m_MaxSpeedRadius = 0.0f;
  float m_MinSpeedRadius = 0.0f;
  float m_MaxSpeed = 0.0f;
  float m_MinSpeed = 0.0f;
  float m_TargetPartOfBoard = 0.0f;
  wz::core::CTimerWrapper m_Clock;
};

}  // namespace q5
