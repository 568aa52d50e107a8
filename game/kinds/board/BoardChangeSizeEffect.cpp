/*
 * Applies its whole effect at the moment of attachment: Load settles the direction and turns away
 * a record without a usable time, and OnAttach then moves the owning board and marks the effect
 * finished in the same call.
 */
#include "game/kinds/board/BoardChangeSizeEffect.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Board.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CBoardChangeSizeEffect> g_BoardChangeSizeEffectRegistrar(L"board_change_size_effect");

}  // namespace

CBoardChangeSizeEffect::CBoardChangeSizeEffect(const std::wstring& name) : CTimerEffect(name, BonusTimer()) {}

bool CBoardChangeSizeEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadBoolAttribute(group, L"grow", m_Grow);
  ReadFloatAttribute(group, L"time", m_Time);
  // Written as a negated comparison so that a NaN time fails as well as zero or a negative one.
  if (!(m_Time > 0.0f)) return false;
  return CEffect::Load(group);
}

bool CBoardChangeSizeEffect::OnAttach() {
  if (!CTimerEffect::OnAttach()) return false;
  CBoard* board = dynamic_cast<CBoard*>(GetOwner());
  if (!board) return false;
  // The size the board is heading for, so that two steps in one frame go two sizes.
  const int size = board->GetTargetState();
  // With five sizes the states run from 0 to 4, so growing from 4 or shrinking from 0 is refused.
  if ((m_Grow && size >= CBoard::kSizeCount - 1) || (!m_Grow && size <= 0)) return false;
  board->SetSizeState(m_Grow ? size + 1 : size - 1, false);
  SetFinished(true);
  return true;
}

}  // namespace q5
