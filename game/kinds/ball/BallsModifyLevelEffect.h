#pragma once
// The level-wide side of a ball bonus ("ball_modify_effect"): attached to the running level it
// gives every ball, in play and held, the ball effect described under "<ball_effect_name>_impl",
// shows its icon (loaded from its own element) on the level's bonus-icon panel with the remaining
// seconds, and lives as long as some ball still carries an effect named "ball_effect_name" for at
// least its own remaining time. The five level names of the state balls exclude one another; a
// second one of the same name and kind adds its time to the running one and is not listed (the
// running one keeps its icon).
//
// Its countdown runs on a timer of its own under "bonus_main_timer". Main thread only.

#include <string>

#include "framework/core/TimerWrapper.h"
#include "game/effects/Effect.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CLevel;

class CBallsModifyLevelEffect : public CEffect {
 public:
  static constexpr int kLevelNameCount = 5;
  static const wchar_t* const kLevelNames[kLevelNameCount];

  explicit CBallsModifyLevelEffect(const std::wstring& name);
  ~CBallsModifyLevelEffect() override;

  // "ball_effect_name", the icon from the same element, then "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level, and when it prolongs a running one of its name and kind.
  bool OnAttach() override;
  // Ends when its time is out or no ball carries the ball effect long enough; otherwise
  // refreshes the icon's value (seconds).
  void Update() override;
  // The icon fades out of the panel.
  void OnDetach() override;

  // Finishes the level's effect of each of the five level names other than this one's (nothing
  // when this effect's name is not among them).
  void FinishOtherLevelEffects();

  float GetRemainingTime() const;
  void AddRemainingTime(float ms);
  const std::wstring& GetBallEffectName() const { return m_BallEffectName; }
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }

 private:
  CLevel* GetLevel() const;
  // The level's running effect of this name and kind, other than this one; null for none.
  CBallsModifyLevelEffect* FindRunningSameKind() const;
  bool SomeBallCarriesEffect(const CLevel& level, float remaining) const;

  wz::core::CTimerWrapper m_Timer;
  std::wstring m_BallEffectName;
  CIconObjectPtrT m_Icon;
};

}  // namespace q5
