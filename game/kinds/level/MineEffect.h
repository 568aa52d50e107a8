#pragma once
// Mines. The mine bonus is a board effect, the mine setter: while the player holds the left
// button, every ball in play that is not held on the board drops a mine where it is, at most
// once per reload delay, each drop costing one charge however many balls laid. Each mine is a
// level effect (animation, the shared particle picture, its own sound) that explodes in place,
// on layer 235, when its fuse burns down. The shared picture
// belongs to the setter's level effect, which lives while the setter is on the board or any of
// its mines is in the level.
//
// The mines and the setter hold the level effect by counted reference, so it outlives the
// level dropping all its effects at once in any order; a mine copies what it needs from the
// setter when it is made and keeps no pointer to it.
//
// Main thread only.

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Rect.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"
#include "game/objects/BoardEffect.h"
#include "game/objects/CompositeParticleSystem.h"

class CSoundChannel;

namespace wz::graphics {
class CAnimatedTexture;
}

namespace q5 {

class CBall;
class CLevel;

// The shared particle picture of one setter's mines, named "mine_level_effect". Finishes once
// its setter has left the board and no mine refers to it.
class CMineLevelEffect : public CEffect {
 public:
  // The picture from the "effect" element of "Effects" with the particle id (none: empty), on a
  // child of "bonus_main_timer", at (0, 0), run 2000 ms ahead in 100 ms steps.
  explicit CMineLevelEffect(const std::wstring& particleId);

  // The picture's step; finished once the setter is gone and no mine is left.
  void Update() override;

  void AddMine() { ++m_MineCount; }
  void RemoveMine() { --m_MineCount; }
  int GetMineCount() const { return m_MineCount; }
  void SetSetterGone() { m_SetterGone = true; }
  bool IsSetterGone() const { return m_SetterGone; }
  CCompositeParticleSystem& GetPicture() { return m_Picture; }

 private:
  int m_MineCount = 0;
  bool m_SetterGone = false;
  CCompositeParticleSystem m_Picture;
};

using CMineLevelEffectPtrT = boost::intrusive_ptr<CMineLevelEffect>;

// The board effect "mine_effect" (order 100) that holds the charges and lays the mines.
class CMineSetterEffect : public CBoardEffect {
 public:
  // One laid mine, an effect on the level.
  class CMineEffect : public CEffect {
   public:
    // Counted by the level effect (null: no shared picture) from here to its destruction.
    CMineEffect(const CMineLevelEffectPtrT& levelEffect, const CMineSetterEffect& setter,
                const wz::misc::Vector<float>& position, const std::wstring& name);
    ~CMineEffect() override;

    // Debug cross, the texture's frame for the fuse's time, the shared picture at the mine.
    void PostDraw1(wz::graphics::CRenderer* renderer) override;
    // Once the fuse has run out: the explosion (when its element exists), then finished.
    void Update() override;
    // The fuse starts; the set sound plays and the working sound starts at the mine.
    bool OnAttach() override;

    const wz::misc::Vector<float>& GetPos() const { return m_Position; }
    float GetFuseLeft() const;
    bool IsWorking() const;

   private:
    CMineLevelEffectPtrT m_LevelEffect;
    wz::core::CTimerWrapper m_Fuse;
    wz::misc::Vector<float> m_Position;
    std::wstring m_ExplosionId;
    float m_FuseTime;
    const wz::graphics::CAnimatedTexture* m_Texture;
    wz::misc::Rect<float> m_Frame;
    std::wstring m_SetSound;
    std::wstring m_WorkSound;
    std::unique_ptr<CSoundChannel> m_Working;
  };

  explicit CMineSetterEffect(const std::wstring& name);
  ~CMineSetterEffect() override;

  // Sounds, particle id, "ammo", "reload_delay", "explosion_effect", "mine_time" (0 when absent:
  // a mine goes off at its first update), the mine texture and the ball image; the reload timer
  // starts full, so the first press lays at once; then icon and name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // While charges remain: debug crosses, and the ball image over every ball in play.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Finishes without charges; lays one mine per free ball while the button is held and the
  // reload delay has passed.
  void Update() override;
  // Merges into a same-named setter on the board (its ammo grows, this one is refused);
  // otherwise shows the icon and puts a new level effect on the board's level.
  bool OnAttach() override;
  // Tells the level effect the setter is gone, then hides the icon.
  void OnDetach() override;
  void OnMouseUp(const wz::misc::Vector<int>& position) override;
  void OnMouseDown(const wz::misc::Vector<int>& position) override;

  int GetAmmo() const { return m_Ammo; }
  float GetReloadTime() const;
  const CMineLevelEffectPtrT& GetLevelEffect() const { return m_LevelEffect; }
  // Where the ball image goes over the ball: the image's width and height scaled by the ball's
  // diameter / the "giant" ball size, its top-left corner offset by half the scaled width on
  // both axes. Empty when the "giant" size is not above 0.
  wz::misc::Rect<float> BallImageRect(const CBall& ball) const;

 private:
  CLevel* BoardLevel() const;

  wz::graphics::CImage m_BallImage;
  wz::misc::Vector<float> m_BallImageSize;
  std::wstring m_ExplosionId;
  wz::core::CTimerWrapper m_Reload;
  bool m_TriggerHeld = false;
  int m_Ammo = 1;
  float m_ReloadDelay = 1000.0f;
  float m_FuseTime = 0.0f;
  const wz::graphics::CAnimatedTexture* m_MineTexture = nullptr;
  std::wstring m_SetSound;
  std::wstring m_WorkSound;
  std::wstring m_ParticleId;
  CMineLevelEffectPtrT m_LevelEffect;
};

}  // namespace q5
