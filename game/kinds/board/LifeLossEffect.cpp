/*
 * Switches a board into a ghost state on attach and back on detach. OnAttach looks through the
 * whole list for an effect of its own name before it finishes the others and changes the board, so
 * a refused one leaves the board as it was.
 */
#include "game/kinds/board/LifeLossEffect.h"

#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/Board.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLifeLossEffect> g_LifeLossEffectRegistrar(L"life_loss_effect");

}  // namespace

CLifeLossEffect::CLifeLossEffect(const std::wstring& name) : CBoardEffect(name) {}

bool CLifeLossEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadFloatAttribute(group, L"dead_board_alpha", m_DeadBoardAlpha);
  return CBoardEffect::Load(group);
}

bool CLifeLossEffect::OnAttach() {
  CBoard* board = dynamic_cast<CBoard*>(GetOwner());
  if (!board) return false;
  // This effect is not listed yet, so every effect walked here is another one.
  const CEffectOwner::EffectList effects = board->GetEffects();
  // Both loops walk a local copy, so they do not depend on the board's own list while effects are
  // being finished.
  for (const CEffectPtrT& effect : effects) {
    if (effect.get() != this && effect->GetName() == GetName()) {
      SetFinished(true);
      return false;
    }
  }
  for (const CEffectPtrT& effect : effects)
    if (effect.get() != this && effect->GetName() != GetName()) effect->SetFinished(true);
  board->SetAlpha(m_DeadBoardAlpha);
  board->SetIgnorePhysObjects(true);
  return true;
}

void CLifeLossEffect::OnDetach() {
  CBoard* board = dynamic_cast<CBoard*>(GetOwner());
  if (!board) return;
  // Restores fixed values, not those found at attach.
  board->SetAlpha(255.0f);
  board->SetIgnorePhysObjects(false);
}

}  // namespace q5
