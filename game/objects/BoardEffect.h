#pragma once
// Base for effects attached to the board (paddle). On top of a game effect it has five no-op
// hooks the board calls (mouse move/press/release, ball arrival, level completion) and an icon in
// the level's bonus-icon column.
// The board lists such an effect twice: in its effect list (updates, drawing, attach and detach)
// and in a typed list it walks for the five hooks; an effect put on the board with the plain
// AddEffect hears none of them.
//
// The icon exists once the effect is loaded from its element; an effect built in code has none.
// Showing, hiding and setting its value do nothing without an icon, or while the effect is not
// on a board of a level that has a panel.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Vector.h"
#include "game/effects/Effect.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CBall;
class CBonusIconsPanel;

class CBoardEffect : public CEffect {
 public:
  explicit CBoardEffect(const std::wstring& name = std::wstring()) : CEffect(name) {}
  ~CBoardEffect() override = default;

  // Makes the icon and loads it from the same element, then the effect's own part.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Hides the icon.
  void OnDetach() override;

  virtual void OnMouseMove(const wz::misc::Vector<int>& /*position*/) {}
  virtual void OnMouseUp(const wz::misc::Vector<int>& /*position*/) {}
  virtual void OnMouseDown(const wz::misc::Vector<int>& /*position*/) {}
  // Called before the board plays its ball sound and dips.
  virtual void OnBallHitBoard(CBall* /*ball*/) {}
  virtual void OnLevelFinished() {}

  // The icon on the column of the owner's level: shown at its top, hidden (fading out).
  void ShowIcon();
  void HideIcon();
  // What the icon shows (seconds left, a count); the kinds set it every frame.
  void SetIconValue(float value);
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }

 private:
  // The column of the level that owns the board this effect is on; null when any link is missing.
  CBonusIconsPanel* FindPanel() const;

  CIconObjectPtrT m_Icon;
};

using CBoardEffectPtrT = boost::intrusive_ptr<CBoardEffect>;

}  // namespace q5
