#pragma once
// The balloons bonus ("balloons_effect"), a timed level effect: while it lasts every ball in play
// turns towards straight up by "up_rotation_speed" radians a second (a ball moving straight down
// turns through the left; one at rest is left alone; a frame that would turn more than 3.1415
// sends it straight up), and a balloon visual floats with each ball, offset by
// "effect_image_offset" and scaled by the ball's diameter over the "medium" ball size. The time
// counts as a green bonus ("green_bonuses_koef"); the same name prolongs the running effect. Once
// no ball is left (in play or parked on the board) it stops. "effect_image" is loaded
// with its size but not drawn.
//
// Its countdown and the visual run under "bonus_main_timer". Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/TimerEffect.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CLevel;

class CBalloonsEffect : public CTimerEffect {
 public:
  static constexpr float kStraightUpTurn = 3.1415f;

  explicit CBalloonsEffect(const std::wstring& name);
  ~CBalloonsEffect() override;

  // Offset, reference diameter, turning speed, icon, the visual (pre-warmed), the unused image;
  // then "time" and "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level and when it prolongs a running one.
  bool OnAttach() override;
  // The countdown and the visual; the end without balls; the icon's seconds; the upward turn.
  void Update() override;
  // The visual at every ball in play, scaled to the ball.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The icon leaves the panel.
  void OnDetach() override;

  float GetUpRotationSpeed() const { return m_UpRotationSpeed; }
  float GetReferenceDiameter() const { return m_ReferenceDiameter; }
  const wz::misc::Vector<float>& GetImageOffset() const { return m_ImageOffset; }
  const wz::misc::Vector<float>& GetImageSize() const { return m_ImageSize; }
  CCompositeParticleSystem& GetVisual() { return *m_Visual; }
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }

 private:
  CLevel* GetLevel() const;

  wz::misc::Vector<float> m_ImageOffset;
  float m_ReferenceDiameter = 0.0f;
  float m_UpRotationSpeed = 0.0f;
  CCompositeParticleSystemPtrT m_Visual;
  CIconObjectPtrT m_Icon;
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_ImageSize;
};

}  // namespace q5
