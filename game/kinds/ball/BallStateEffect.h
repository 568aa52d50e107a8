#pragma once
// The base of the "state" balls (rail, fire, vacuum, air, plasma, detonate): while one runs it sets
// the ball's brick flags, light colour, texture and particle trail, and it puts them back when its
// countdown ends. State effects of different names exclude one another: a newcomer cancels the
// others (without putting the ball back; the newcomer's look replaces theirs), and one of the same
// name and kind lengthens the running one instead of attaching.
//
// Main thread only. The trail description, a child of the settings group "Effects", is held
// shared, so settings reloaded meanwhile never leave the effect pointing at a freed group.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/SettingsGroup.h"
#include "game/objects/BallEffect.h"

namespace q5 {

class CBallStateEffect : public CBallEffect {
 public:
  // The effect names that exclude one another, in this order.
  static constexpr int kStateNameCount = 6;
  static const wchar_t* const kStateNames[kStateNameCount];

  // An all-zero light colour means the ball's own; an empty texture id its own texture; a null
  // trail its own trail description.
  CBallStateEffect(const std::wstring& name, bool railBehavior, bool ignoreBricks,
                   const wz::graphics::Color& lightColor, const std::wstring& ballTexture,
                   const wz::core::CSettingsGroup* trail);
  ~CBallStateEffect() override;

  // "time" and "name", then "ignore_bricks", "light_color", "ball_texture", "rail_behavior" when
  // present, and the "composite_particle" of "Effects" named by "trail_effect" (none: the ball's
  // own trail). False only when the timed effect's Load is.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a ball, and when it lengthens a running effect of its name and kind.
  // Otherwise it cancels the other state effects and applies its flags and look.
  bool OnAttach() override;
  // The countdown; at its end the ball is put back in the same frame.
  void Update() override;

  // Flags 16 and 32 cleared, the light colour saved at attachment, the default texture, the trail
  // handed to the level and the ball's own trail description.
  void RestoreBall();
  // The common part of every state kind's Clone: the countdown, finished flag and name, then the
  // state fields.
  void CopyStateFrom(const CBallStateEffect& other);
  // Finishes the owner's first effect of each state name other than this effect's own.
  void FinishOtherStateEffects();

  bool IsRailBehavior() const { return m_RailBehavior; }
  bool IsIgnoreBricks() const { return m_IgnoreBricks; }
  const wz::graphics::Color& GetLightColor() const { return m_LightColor; }
  const wz::graphics::Color& GetSavedLightColor() const { return m_SavedLightColor; }
  const std::wstring& GetBallTexture() const { return m_BallTexture; }
  const wz::core::CSettingsGroup* GetTrail() const { return m_Trail; }

 private:
  void SetTrail(const wz::core::CSettingsGroup* trail);

  bool m_RailBehavior;
  bool m_IgnoreBricks;
  wz::graphics::Color m_LightColor;
  wz::graphics::Color m_SavedLightColor{255, 255, 255, 255};
  std::wstring m_BallTexture;
  const wz::core::CSettingsGroup* m_Trail = nullptr;
  wz::core::SettingsGroupPtrT m_TrailHold;
};

}  // namespace q5
