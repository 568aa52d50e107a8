#pragma once
// Base for board-mounted weapons. It handles ammo, reloading, the appear delay after mounting
// (creation time), firing on the left button via the board's hooks, the shot sound, and the
// bonus-panel icon with the ammo count. Mounting a
// weapon ends any weapon of another kind; a second weapon with the same name is merged into
// the first. A kind draws itself, reads its own keys and makes the shot in Fire.
//
// Both clocks are unnamed children of "bonus_main_timer", paused until the weapon is attached,
// so a weapon waits while that group is paused. Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/BoardEffect.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CBoard;
class CLevel;

class CWeaponEffect : public CBoardEffect {
 public:
  // Order key 300.
  explicit CWeaponEffect(const std::wstring& name);
  ~CWeaponEffect() override;

  // Reads "ammo", "reload_delay", "creation_time" and "sound" where given, then the icon and
  // name. The reload timer begins full; one more running frame after attach precedes any shot.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Icon (once) and its value; the creation wait; finished without ammo, otherwise TryFire.
  void Update() override;
  // Refused while a key the kind cannot do without is missing (logged). Finishes the other four
  // weapon names on the board; a weapon of this name already there takes this one's ammo (a
  // finished one is revived with it), loses its block, and this one is refused. Otherwise both
  // clocks start.
  bool OnAttach() override;
  void OnMouseUp(const wz::misc::Vector<int>& position) override;
  void OnMouseDown(const wz::misc::Vector<int>& position) override;

  // One shot of the kind; called only by TryFire.
  virtual void Fire() = 0;

  // Fires when the trigger is held, the reload timer is strictly past the delay, ammo is left and
  // the weapon is not blocked: the shot sound starts at the board, Fire, the cost is taken and the
  // reload timer restarts. True when a shot was made.
  bool TryFire();
  // While fading in: the renderer's colour becomes white with the alpha of the creation progress.
  void ApplyCreationFade(wz::graphics::CRenderer* renderer) const;
  // 1 for a delay below 0.1 ms, otherwise reload time / delay, at most 1.
  float GetReloadProgress() const;
  bool IsReloaded() const;
  // Shows the icon the first time only.
  void ShowIconOnce();

  int GetAmmo() const { return m_Ammo; }
  int GetShotSoundChannel() const { return m_ShotSoundChannel; }
  // How much of one unit of ammo a shot uses (1.1: a whole unit); a value that is not finite is
  // ignored.
  void SetShotCost(float cost);
  float GetShotCost() const { return m_ShotCost; }
  float GetAmmoFraction() const { return m_AmmoFraction; }
  void SetBlocked(bool blocked) { m_Blocked = blocked; }
  bool IsBlocked() const { return m_Blocked; }
  bool IsCreated() const { return m_Created; }
  bool IsTriggerHeld() const { return m_TriggerHeld; }
  float GetReloadDelay() const { return m_ReloadDelay; }
  float GetCreationTime() const { return m_CreationTime; }
  float GetReloadTime() const;
  float GetCreationTimerTime() const;
  const std::wstring& GetSound() const { return m_Sound; }

  // The effect names of the five weapon kinds, of which one is mounted at a time.
  static const wchar_t* const kWeaponNames[5];

 protected:
  // The board this weapon is on, and its level; null when either is missing.
  CBoard* GetBoard() const;
  CLevel* GetBoardLevel() const;
  // Notes that the key was absent or unreadable: the weapon will refuse to attach.
  void RequireKey(const wz::core::CSettingsGroup& group, const wchar_t* key, float& out);
  // "x y" into `out` when present and both parts are finite numbers.
  static void ReadVector(const wz::core::CSettingsGroup& group, const wchar_t* key, wz::misc::Vector<float>& out);

 private:
  bool m_TriggerHeld = false;
  wz::core::CTimerWrapper m_Reload;
  float m_ReloadDelay = 1000.0f;
  int m_Ammo = 1;
  wz::core::CTimerWrapper m_Creation;
  float m_CreationTime = 400.0f;
  bool m_Blocked = false;
  bool m_Created = false;
  bool m_IconShown = false;
  std::wstring m_Sound;
  float m_ShotCost = 1.1f;
  float m_AmmoFraction = 1.0f;
  int m_ShotSoundChannel = 0;
  std::wstring m_MissingKey;
};

using CWeaponEffectPtrT = boost::intrusive_ptr<CWeaponEffect>;

}  // namespace q5
