#pragma once
// Life-loss bonus: it cancels all other board effects and turns the board into a faint ghost
// ("dead_board_alpha", default 100) that neither bounces balls nor collects anything, so the
// current ball is lost. It has no time of its own and never shows its icon; it
// lasts until the board drops it, and its detach gives the board back full opacity and contact.
// A second one of the same name is refused and finished at once.
//
// Names are compared exactly here, the empty name included: a life loss without a name spares
// the effects without a name and is refused by one already on the board.
//
// Held by intrusive pointers; made by the effects factory ("life_loss_effect"). Main thread only.

#include <string>

#include "game/objects/BoardEffect.h"

namespace q5 {

class CLifeLossEffect : public CBoardEffect {
 public:
  explicit CLifeLossEffect(const std::wstring& name = std::wstring());

  // "dead_board_alpha" when present, then the icon and the name.
  bool Load(const wz::core::CSettingsGroup& group) override;
  bool OnAttach() override;
  // Full opacity and contact again; the icon is left as it is (it was never shown).
  void OnDetach() override;

  float GetDeadBoardAlpha() const { return m_DeadBoardAlpha; }

 private:
  float m_DeadBoardAlpha = 100.0f;
};

}  // namespace q5
