#pragma once
// The detonation bonus: every ball becomes a bomb layer for a while. Three effects work together:
// - CLevelDetonateEffect ("detonate_ball_effect") on the running level owns the timers (the whole
//   effect, the bomb time, the blink clock), the settings, the bonus icon, the marker's animated
//   image and the bomb particles, and gives every ball in play the ball effect;
// - CDetonateBallEffect on each ball: the ball's look changes, it no longer damages bricks
//   (BallFlagNoBrickHit) and it marks every mortal brick it touches;
// - CBrickDetonateEffect ("brick_detonate_effect") on each marked brick: blinks, ticks once per
//   blink cycle and blows the brick up when the bomb time is out.
// Ball and brick effects hold the level effect by counted reference, so its timers and particles
// live as long as any of them (a ball held out of play, a marked brick) even after the level has
// dropped it.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/AnimatedTexture.h"
#include "game/effects/Effect.h"
#include "game/kinds/ball/BallStateEffect.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CLevel;
class CLevelDetonateEffect;
using CLevelDetonateEffectPtrT = boost::intrusive_ptr<CLevelDetonateEffect>;

class CLevelDetonateEffect : public CEffect {
 public:
  static constexpr const wchar_t* kBallEffectName = L"detonate_ball_effect";
  // Blink cycle length without a marker image (ms).
  static constexpr float kPlainCycle = 500.0f;

  explicit CLevelDetonateEffect(const std::wstring& name);
  ~CLevelDetonateEffect() override;

  // The bomb particles (pre-warmed), the icon, the blink and sound keys, the trail, the bomb time
  // ("time" x "green_bonuses_koef") and after time, the marker image with its blink limits, "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level. A running detonation of the level takes this one's time,
  // equips the balls and, when it has none, this one's icon; this one is then refused.
  // Otherwise the balls are equipped, the icon shown and the timers started.
  bool OnAttach() override;
  // The bomb particles, the icon's value, the blink clock's speed; finished when the main time is out.
  void Update() override;
  // The icon leaves the panel.
  void OnDetach() override;

  // Gives the ball effect to every ball in play that has none.
  void EquipBalls();
  void AddDetonatingBall();
  // The last detonating ball gone while the bomb still runs (all balls lost): the effect keeps
  // only its after time and the icon leaves. Markers still explode when the bomb time ends.
  void RemoveDetonatingBall();

  float GetBombTime() const;
  float GetMainTime() const;
  float GetBlinkTime() const;
  float GetBlinkSpeed() const;
  float GetAfterTime() const { return m_AfterTime; }
  float GetStartLightSpeed() const { return m_StartLightSpeed; }
  float GetFastBlinkLimit() const { return m_FastLimit; }
  float GetSlowBlinkLimit() const { return m_SlowLimit; }
  std::int32_t GetBallCount() const { return m_BallCount; }
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }
  const std::wstring& GetSetBombSound() const { return m_SetSound; }
  const std::wstring& GetWorkBombSound() const { return m_WorkSound; }
  const std::wstring& GetExplosionId() const { return m_ExplosionId; }
  const wz::graphics::CAnimatedTexture* GetBlinkTexture() const { return m_BlinkTexture.get(); }
  // Null when the description named no (existing) particle system.
  CCompositeParticleSystem* GetBombParticles() const { return m_Particles.get(); }
  // The marker image's animation length, or kPlainCycle without one.
  float BlinkCycleLength() const;

 private:
  CLevel* GetLevel() const;
  // The level's running detonation of this name and kind, other than this one; null for none.
  CLevelDetonateEffect* FindRunning() const;
  void LetIconGo();

  std::wstring m_SetSound;
  std::wstring m_WorkSound;
  std::int32_t m_BallCount = 0;
  wz::core::CTimerWrapper m_Main;
  wz::core::CTimerWrapper m_Bomb;
  wz::core::CTimerWrapper m_Blink;
  float m_EndLightSpeed = 0.0f;
  float m_StartLightSpeed = 0.0f;
  float m_LightTime = 0.0f;
  float m_AfterTime = 0.0f;
  std::wstring m_ExplosionId;
  wz::graphics::Color m_LightColor;
  std::wstring m_BallTexture;
  const wz::core::CSettingsGroup* m_Trail = nullptr;
  wz::core::SettingsGroupPtrT m_TrailHold;
  wz::graphics::TextureRef m_BlinkTexture;
  CIconObjectPtrT m_Icon;
  std::unique_ptr<CCompositeParticleSystem> m_Particles;
  float m_FastLimit = 1.0f;
  float m_SlowLimit = 1.0f;
};

class CDetonateBallEffect : public CBallStateEffect {
 public:
  CDetonateBallEffect(const CLevelDetonateEffectPtrT& level, const std::wstring& name,
                      const wz::graphics::Color& lightColor, const std::wstring& ballTexture,
                      const wz::core::CSettingsGroup* trail);
  ~CDetonateBallEffect() override;

  // No countdown of its own: ends (the ball put back) when the level effect's bomb time is out.
  void Update() override;
  // The ball hits bricks again; the level effect counts one ball fewer.
  void OnDetach() override;
  // A mortal brick gets a marker (a marked one refuses a second).
  void OnBallCollision(CBrick* brick, const wz::misc::Vector<float>& point) override;
  // Same level effect and look, counted as a further ball.
  CBallEffectPtrT Clone() const override;

  CLevelDetonateEffect* GetLevelEffect() const { return m_Level.get(); }

 private:
  void Uncount();

  CLevelDetonateEffectPtrT m_Level;
  bool m_Counted = false;
};

class CBrickDetonateEffect : public CEffect {
 public:
  static constexpr const wchar_t* kName = L"brick_detonate_effect";

  CBrickDetonateEffect(const CLevelDetonateEffectPtrT& level, const std::wstring& name);

  // Refused on anything but a brick, and by a brick that is already marked; plays the set sound.
  bool OnAttach() override;
  // Blows the brick up once the bomb time is out; otherwise the tick sound once per blink cycle.
  void Update() override;
  // The marker image (or a cross, red and white) and the bomb particles at the brick.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;

  CLevelDetonateEffect* GetLevelEffect() const { return m_Level.get(); }
  float GetCycleLength() const { return m_CycleLength; }

 private:
  CLevelDetonateEffectPtrT m_Level;
  float m_TextureWidth = 0.0f;
  float m_TextureHeight = 0.0f;
  float m_CycleLength = 1.0f;
  float m_LastPhase = 1.0f;
};

}  // namespace q5
