#pragma once
// The board's transformation when a weapon bonus is caught: an animation plays at the board's
// middle ("central_transformation") and at both its ends ("side_transformation", mirrored at the
// right end), and the weapons asked for are attached half-way through it. More weapon bonuses
// caught meanwhile (further transformations of the same name) add their weapon to the pending
// list; one caught after half time sends the animation back to its mirror point, so that half
// time comes again. A weapon the board already carries skips the animation and merges its ammo
// at once. While a new kind is fitted, the other weapon kinds on the board are blocked.
//
// The animation's frames follow the effect's own clock, an unnamed child of "animation_timer"
// that counts up; the duration is the central strip's total play time (8000 ms when the strip is
// missing or has no length). The weapon comes from SetWeaponEffectId, the id of its definition in
// "Effects" (the bonus scripts set it); a weapon is found on the board by that same text as its
// name.
//
// Held by intrusive pointers; made by the effects factory ("weapon_transform_effect"). Main
// thread only.

#include <string>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/BoardEffect.h"

namespace q5 {

class CBoard;

class CWeaponTransformEffect : public CBoardEffect {
 public:
  static constexpr float kDefaultDuration = 8000.0f;

  explicit CWeaponTransformEffect(const std::wstring& name = std::wstring());
  ~CWeaponTransformEffect() override;

  // The two strips, their offsets, the duration, then the icon and the name.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The three pictures at the board, while not finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The pending weapons go on the board once past half time; finished past the duration.
  void Update() override;
  bool OnAttach() override;
  // Nothing: the icon was never shown.
  void OnDetach() override {}

  void SetWeaponEffectId(const std::wstring& id) { m_WeaponEffectId = id; }
  const std::wstring& GetWeaponEffectId() const { return m_WeaponEffectId; }
  void AddWeaponId(const std::wstring& id) { m_PendingIds.push_back(id); }
  const std::vector<std::wstring>& GetPendingIds() const { return m_PendingIds; }
  // When the weapon id is one of the five weapon names, the board's weapons of the other four
  // names stop firing.
  void BlockOtherWeapons();

  float GetDuration() const { return m_Duration; }
  bool IsApplied() const { return m_Applied; }
  // The animation's time in ms (0 without a clock).
  float GetTime() const;
  const wz::graphics::CImage& GetSideImage() const { return m_SideImage; }
  const wz::graphics::CImage& GetCentralImage() const { return m_CentralImage; }
  const wz::misc::Vector<float>& GetSideOffset() const { return m_SideOffset; }
  const wz::misc::Vector<float>& GetCentralOffset() const { return m_CentralOffset; }
  float GetCentralWidth() const { return m_CentralWidth; }

 private:
  CBoard* GetBoard() const;
  // The weapon of that id made from "Effects" and put on the board (nothing when the id names
  // no definition, or no board effect).
  void AttachWeapon(CBoard& board, const std::wstring& id) const;

  std::vector<std::wstring> m_PendingIds;
  std::wstring m_WeaponEffectId;
  wz::core::CTimerWrapper m_Timer;
  wz::graphics::CImage m_SideImage;
  wz::graphics::CImage m_CentralImage;
  float m_CentralWidth = 0.0f;
  wz::misc::Vector<float> m_CentralOffset{0.0f, 0.0f};
  wz::misc::Vector<float> m_SideOffset{0.0f, 0.0f};
  float m_Duration = kDefaultDuration;
  bool m_Applied = false;
};

using CWeaponTransformEffectPtrT = boost::intrusive_ptr<CWeaponTransformEffect>;

}  // namespace q5
