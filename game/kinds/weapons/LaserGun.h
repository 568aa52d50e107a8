#pragma once
// The weapon kind "laser_gun_effect". While mounted it draws an animated emitter at each upper
// corner of the board, a thin glow spanning the two (its offset follows the emitter's frame) and
// a broad glow that brightens as the reload completes. Firing sets every mortal brick in the
// board's column, at any height, to 0 hit points and leaves a beam on the level that fades out
// (CLaserGunShotEffect). Main thread only.

#include <string>
#include <vector>

#include "framework/core/Rect.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"
#include "game/kinds/weapons/WeaponEffect.h"

namespace q5 {

class CLaserGunEffect : public CWeaponEffect {
 public:
  // The beam a shot leaves on the level: its image stretched over the beam rectangle, fading from
  // opaque to clear over the show time, then finished.
  class CLaserGunShotEffect : public CEffect {
   public:
    CLaserGunShotEffect(const wz::misc::Rect<float>& beam, const std::wstring& imageId, float showTime,
                        const std::wstring& name);
    ~CLaserGunShotEffect() override;
    // The image over the beam rectangle with the countdown's alpha; nothing for an image of no
    // width or height.
    void PostDraw1(wz::graphics::CRenderer* renderer) override;
    // Finished once the countdown reaches 0.
    void Update() override;
    // The countdown starts from the show time.
    bool OnAttach() override;

    const wz::misc::Rect<float>& GetBeam() const { return m_Beam; }
    float GetShowTime() const { return m_ShowTime; }
    float GetTimeLeft() const;
    // The beam's alpha now: time left / show time x 255, within 0..255.
    int GetAlpha() const;

   private:
    wz::core::CTimerWrapper m_Timer;
    wz::misc::Rect<float> m_Beam;
    wz::graphics::CImage m_Image;
    wz::misc::Rect<float> m_ImageRect;
    float m_ShowTime;
  };

  explicit CLaserGunEffect(const std::wstring& name);
  ~CLaserGunEffect() override;

  // Emitter image (animating with "bonus_main_timer") and offset, the two glows with their widths,
  // the beam's image, show time (500 when absent) and offsets, the narrow glow's offset per
  // emitter frame; then the weapon keys.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Emitters, the narrow glow at the emitters' frame, the wide glow fading in with the reload;
  // drawn also once finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The beam on the level, and every mortal brick in the board's column at 0 hit points.
  void Fire() override;

  // The emitter's animation frame shown now; -1 without a texture.
  int GetEmitterFrame() const;
  // Where the narrow glow goes this frame (x, y, drawn width, height); false when it is not drawn
  // (no emitter frame, no offset for that frame, a glow image of no width or height).
  bool GetNarrowGlowPlace(wz::misc::Rect<float>& place) const;
  // The wide glow's alpha: the reload progress, 255 once reloaded.
  int GetWideGlowAlpha() const;
  const std::vector<wz::misc::Vector<float>>& GetFrameOffsets() const { return m_FrameOffsets; }
  float GetShotShowTime() const { return m_ShotShowTime; }
  const std::wstring& GetShotImageId() const { return m_ShotImageId; }
  const wz::graphics::CImage& GetEmitterImage() const { return m_EmitterImage; }

 private:
  std::vector<wz::misc::Vector<float>> m_FrameOffsets;
  wz::graphics::CImage m_EmitterImage;
  wz::misc::Vector<float> m_EmitterOffset;
  wz::graphics::CImage m_GlowImage;
  float m_GlowWidth = 1.0f;
  wz::misc::Vector<float> m_GlowOffset;
  wz::graphics::CImage m_NarrowGlowImage;
  float m_NarrowGlowWidth = 1.0f;
  std::wstring m_ShotImageId;
  float m_ShotShowTime = 500.0f;
  wz::misc::Vector<float> m_ShotOffsets;
};

}  // namespace q5
