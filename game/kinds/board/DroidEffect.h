#pragma once
// Droid bonus ("droid_effect"): a helper paddle (CDroid, Droid.h) patrols below the board for a
// while, chasing the lowest falling ball and returning it, hit at a random spot of its width. It
// looks like a see-through board with engine flames and flickers shortly before it expires.
// Catching another droid bonus meanwhile extends the current one.
//
// A board effect: it needs a board that belongs to a level and refuses any other owner. The
// lifetime ("time", scaled by the difficulty's "green_bonuses_koef" at attach; 0 when absent)
// counts up on an unnamed child of "bonus_main_timer". Main thread only.

#include "framework/core/TimerWrapper.h"
#include "game/kinds/board/Droid.h"
#include "game/objects/BoardEffect.h"
#include "game/objects/BoardParticleSystems.h"

namespace q5 {

class CBoard;

class CDroidEffect : public CBoardEffect, public CBoardParticleSystems {
 public:
  explicit CDroidEffect(const std::wstring& name);
  ~CDroidEffect() override = default;

  // The keys present (non-numbers read as 0, logged; "work_surface_part" kept within [0, 1]),
  // then the board effect's icon and name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The droid's shadow, picture and flames, drawn before the board.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // Debug marks only.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Time, landing point, steering and flames.
  void Update() override;
  // Merges into a running droid of the same name, or makes the droid and puts it in the level.
  bool OnAttach() override;
  // The droid leaves with the effect.
  void OnDetach() override;

  // The alpha the droid is drawn with now: the blinking in the last "blink_time".
  float GetDrawAlpha() const;
  // Time since attach and the lifetime (both ms).
  float GetElapsed() const;
  float GetLifetime() const { return m_Time; }
  // Saturated at the largest float, so that two huge lifetimes do not make an endless one.
  void AddLifetime(float ms);
  const CDroidPtrT& GetDroid() const { return m_Droid; }
  const CBallPtrT& GetTrackedBall() const { return m_TrackedBall; }
  float GetNextRepointTime() const { return m_NextRepointTime; }

 private:
  CBoard* GetBoard() const;
  // A new landing point within [-part, part] of the half-width.
  void Repoint();

  CDroidPtrT m_Droid;
  wz::core::CTimerWrapper m_Timer;
  float m_Time = 0.0f;
  CBallPtrT m_TrackedBall;
  float m_MaxDroidSpeed = 2000.0f;
  float m_BlinkTime = 4000.0f;
  float m_BlinkShowTime = 200.0f;
  float m_BlinkInvisibleTime = 200.0f;
  float m_VisibleAlpha = 220.0f;
  float m_InvisibleAlpha = 70.0f;
  float m_VerticalOffset = 3.0f;
  float m_WorkSurfacePart = 0.5f;
  float m_MaxRepointInterval = 100.0f;
  float m_MinRepointInterval = 100.0f;
  float m_NextRepointTime = 0.0f;
};

}  // namespace q5
