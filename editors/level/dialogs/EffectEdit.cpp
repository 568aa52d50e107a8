/*
 * Moves effects between an assigned list and a free list while keeping to a limit for each effect
 * type. The lists share the effect objects of m_Possible, and m_TypeLimits holds the room left for
 * a type rather than its configured maximum. Each add or remove rebuilds the free list, after
 * which RefreshLists redraws both widgets and RestoreSelection finds the selected effect again.
 * The bricks' dialog hooks into RefreshLists to write the assigned effects into its bricks at
 * once, so its OnCancel has to restore them from backups.
 */
#include "editors/level/dialogs/EffectEdit.h"

#include <algorithm>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"

namespace q5::le {

namespace {

const unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;

// Null entries are dropped, so the result can be shorter than the input.
CDialogEffectEditBase::EffectListT Clones(const CDialogEffectEditBase::EffectListT& effects) {
  CDialogEffectEditBase::EffectListT clones;
  for (const q5::CBaseEffectDataPtrT& effect : effects)
    if (effect) clones.push_back(effect->Clone());
  return clones;
}

// The format must hold two string placeholders, the id's first.
void LogOffer(const wchar_t* format, const std::wstring& id, const std::wstring& text) {
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning, format, id.c_str(), text.c_str());
}

}  // namespace

// ---- the base -----------------------------------------------------------------------------------

CDialogEffectEditBase::CDialogEffectEditBase() = default;

CDialogEffectEditBase::~CDialogEffectEditBase() = default;

void CDialogEffectEditBase::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CPropDialog::Load(element, templates);
  wz::gui::FindWidget(m_BrickList, this, L"brick_effect_list", false);
  wz::gui::FindWidget(m_AddButton, this, L"add_effect_to_brick_button", false);
  wz::gui::FindWidget(m_RemoveButton, this, L"remove_effect_from_brick_button", false);
  wz::gui::FindWidget(m_FreeList, this, L"free_effect_list", false);
  wz::gui::FindWidget(m_EditButton, this, L"edit_effect_button", false);
  // The offers come before the assignments because AssignEffect refuses a type without a limit
  // entry and counts down from the limit set here.
  LoadOffers();
  // Each current effect is replaced by the known object of its id, since the lists are later
  // compared by pointer. An id that is not known gives null, which AssignEffect ignores.
  for (const q5::CBaseEffectDataPtrT& effect : GetCurrentEffects())
    if (effect) AssignEffect(FindPossibleEffect(effect->GetId()));
  RebuildFreeList();
  // The rebuild has already refreshed the lists and may have selected a line. Clearing the
  // selection lets the second refresh start again from the first line.
  SetSelectedEffect(nullptr);
  RefreshLists();
}

void CDialogEffectEditBase::LoadOffers() {
  const wz::core::CSettingsGroup* all = wz::core::GetAppSettings().GetChildRef(L"AllPossibleEffect");
  const wz::core::CSettingsGroup* offers = all ? all->GetChildRef(L"BrickPossibleEffects") : nullptr;
  // Without configured offers the object's own effects remain the only known ones.
  if (!offers) return;
  for (const wz::core::SettingsGroupPtrT& kind : offers->GetChildren()) {
    if (kind->GetId() != L"effect") continue;
    const std::wstring& type = kind->GetValue(L"id");
    if (type.empty()) {
      wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                          L"Possible effects: a type element without an id is left out");
      continue;
    }
    int amount = 0;
    bool hasAmount = kind->IsValue(L"max_amount");
    if (hasAmount && !wz::core::TryReadInt(*kind, L"max_amount", amount)) {
      LogOffer(L"Possible effects \"%s\": \"max_amount\" is not a number (\"%s\"), ignored", type,
               kind->GetValue(L"max_amount"));
      // Clearing the flag makes the damaged value count as absent, so it cannot replace a limit
      // that an earlier element set.
      hasAmount = false;
      amount = 0;
    }
    if (amount < 0) {
      LogOffer(L"Possible effects \"%s\": \"max_amount\" %s is below 0, read as 0", type, kind->GetValue(L"max_amount"));
      amount = 0;
    }
    // A type may already be present with 0, entered by AddPossibleEffect for an object's own
    // effect. A "max_amount" of 3 then raises it to 3, and two effects assigned by Load leave room
    // for 1.
    const auto limit = m_TypeLimits.find(type);
    if (limit == m_TypeLimits.end())
      m_TypeLimits.emplace(type, amount);
    else if (hasAmount)
      limit->second = amount;
    for (const wz::core::SettingsGroupPtrT& offer : kind->GetChildren()) {
      const q5::CBaseEffectDataPtrT effect = q5::GetBrickPossibleEffects().CreateFromXml(*offer);
      // An element of no known kind reads as an empty effect: nothing to offer.
      if (!effect || effect->GetId().empty() || effect->GetType().empty()) {
        LogOffer(L"Possible effects \"%s\": \"%s\" is not a readable effect, left out", type, offer->GetId());
        continue;
      }
      AddPossibleEffect(effect);
    }
  }
}

// The result shares the effect objects with the input; nothing is cloned.
CDialogEffectEditBase::EffectListT CDialogEffectEditBase::CarriedEffects(const EffectListT& effects) {
  EffectListT carried;
  for (const q5::CBaseEffectDataPtrT& effect : effects)
    if (effect && effect->GetType().empty()) carried.push_back(effect);
  return carried;
}

void CDialogEffectEditBase::AddPossibleEffect(const q5::CBaseEffectDataPtrT& effect) {
  if (!effect || FindPossibleEffect(effect->GetId())) return;
  m_Possible.push_back(effect);
  // emplace leaves an existing limit alone. A new type starts at 0, so its effects can be assigned
  // at Load but are not offered as free.
  m_TypeLimits.emplace(effect->GetType(), 0);
}

q5::CBaseEffectDataPtrT CDialogEffectEditBase::FindPossibleEffect(const std::wstring& id) const {
  // No null test is needed, as AddPossibleEffect admits no null.
  for (const q5::CBaseEffectDataPtrT& effect : m_Possible)
    if (effect->GetId() == id) return effect;
  return nullptr;
}

bool CDialogEffectEditBase::AssignEffect(const q5::CBaseEffectDataPtrT& effect) {
  if (!effect) return false;
  const auto limit = m_TypeLimits.find(effect->GetType());
  if (limit == m_TypeLimits.end()) return false;
  m_Assigned.push_back(effect);
  // The room may fall below 0 when an object already carries more than the limit: with a limit of
  // 1, two effects take it to 0 and then to -1.
  --limit->second;
  return limit->second <= 0;
}

bool CDialogEffectEditBase::UnassignEffect(const q5::CBaseEffectDataPtrT& effect) {
  if (!effect) return false;
  // Compared by pointer, so a different object with the same id stays. The count is taken before
  // the erase, which invalidates the iterator.
  const auto removed = std::remove(m_Assigned.begin(), m_Assigned.end(), effect);
  const int count = static_cast<int>(m_Assigned.end() - removed);
  m_Assigned.erase(removed, m_Assigned.end());
  const auto limit = m_TypeLimits.find(effect->GetType());
  // Raised by what was taken away, so a Remove on an offer cannot lift the limit.
  if (count == 0 || limit == m_TypeLimits.end()) return false;
  // From -1, taking away one effect gives 0 and the type is still full; taking away a second gives
  // 1, and its effects can be offered again.
  limit->second += count;
  return limit->second == 1;
}

void CDialogEffectEditBase::RebuildFreeList() {
  m_Free.clear();
  // The list is derived from scratch because one change can affect several offers. With room for 1
  // and two offers of the same type, adding one brings the room to 0 and hides the other as well;
  // removing it brings both back.
  for (const q5::CBaseEffectDataPtrT& effect : m_Possible) {
    const auto limit = m_TypeLimits.find(effect->GetType());
    if (limit == m_TypeLimits.end() || limit->second <= 0) continue;
    if (std::find(m_Assigned.begin(), m_Assigned.end(), effect) != m_Assigned.end()) continue;
    m_Free.push_back(effect);
  }
  RefreshLists();
}

void CDialogEffectEditBase::RefreshLists() {
  if (m_BrickList) {
    m_BrickList->ClearLines();
    // Deselected without notice, so emptying a list does not reach OnEffectLineSelected;
    // RestoreSelection reports the final line.
    m_BrickList->SelectLine(-1, false);
    for (const q5::CBaseEffectDataPtrT& effect : m_Assigned) m_BrickList->AddLine(effect->GetId());
  }
  if (m_FreeList) {
    m_FreeList->ClearLines();
    m_FreeList->SelectLine(-1, false);
    for (const q5::CBaseEffectDataPtrT& effect : m_Free) m_FreeList->AddLine(effect->GetId());
  }
  RestoreSelection();
}

void CDialogEffectEditBase::RestoreSelection() {
  if (!m_BrickList || !m_FreeList) return;
  // A pointer of its own keeps the effect alive here, because the notified selections below end in
  // SetSelectedEffect.
  if (const q5::CBaseEffectDataPtrT selected = GetSelectedEffect()) {
    // FindLine answers a missing line with -1 as an unsigned number.
    const unsigned none = static_cast<unsigned>(-1);
    if (const unsigned line = m_BrickList->FindLine(selected->GetId()); line != none) {
      m_BrickList->SelectLine(static_cast<int>(line), true);
      m_FreeList->SelectLine(-1, true);
      return;
    }
    if (const unsigned line = m_FreeList->FindLine(selected->GetId()); line != none) {
      m_FreeList->SelectLine(static_cast<int>(line), true);
      m_BrickList->SelectLine(-1, true);
      return;
    }
  }
  // Reached without a selection, or when the selected effect is in neither list, as after removing
  // an effect whose type is still over its limit. With both lists empty the stored selection stays
  // as it was.
  if (m_BrickList->EnumLines() > 0) {
    m_BrickList->SelectLine(0, true);
    m_FreeList->SelectLine(-1, true);
  } else if (m_FreeList->EnumLines() > 0) {
    m_FreeList->SelectLine(0, true);
    m_BrickList->SelectLine(-1, true);
  }
}

// ---- the user's actions -------------------------------------------------------------------------

void CDialogEffectEditBase::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CPropDialog::OnChildAction(action, sender);
  // This must come before the comparisons: a widget the layout lacks is null too and would match a
  // null sender.
  if (!sender) return;
  if (action == L"pressed") {
    if (sender == m_AddButton.get())
      OnAddEffect();
    else if (sender == m_RemoveButton.get())
      OnRemoveEffect();
    else if (sender == m_EditButton.get())
      OnEditEffect();
  } else if (action == L"line_selected") {
    if (sender == m_BrickList.get())
      OnEffectLineSelected(m_BrickList.get(), m_FreeList.get());
    else if (sender == m_FreeList.get())
      OnEffectLineSelected(m_FreeList.get(), m_BrickList.get());
  }
}

void CDialogEffectEditBase::OnEffectLineSelected(wz::gui::CListWidget* list, wz::gui::CListWidget* other) {
  if (!list) return;
  const int line = list->GetSelectedLine();
  // Deselecting the other list is notified and comes back here for that list with line -1.
  // Returning at this point ends the exchange, so the two lists do not keep clearing each other.
  if (line < 0 || static_cast<unsigned>(line) >= list->EnumLines()) return;
  const std::wstring id = list->GetLine(static_cast<unsigned>(line));
  // The loop runs over a copy, so handlers called from its body cannot invalidate the iteration by
  // changing m_Possible.
  for (const q5::CBaseEffectDataPtrT& effect : EffectListT(m_Possible)) {
    if (effect->GetId() != id) continue;
    if (other) other->SelectLine(-1, true);
    SetSelectedEffect(effect);
    if (m_EditButton) {
      if (effect->HasEditWindow())
        m_EditButton->RemFlags(kHiddenAndDisabled);
      else
        m_EditButton->AddFlags(kHiddenAndDisabled);
    }
  }
}

void CDialogEffectEditBase::OnAddEffect() {
  const q5::CBaseEffectDataPtrT effect = GetSelectedEffect();
  // Only an offer of the free list, whose type has room left, can be added.
  if (effect && std::find(m_Free.begin(), m_Free.end(), effect) != m_Free.end()) AssignEffect(effect);
  // The added effect is still the selected one, so the refresh follows it to the brick list.
  RebuildFreeList();
}

void CDialogEffectEditBase::OnRemoveEffect() {
  // A selected effect that is not assigned, or none at all, changes neither the list nor the
  // limit.
  UnassignEffect(GetSelectedEffect());
  RebuildFreeList();
}

void CDialogEffectEditBase::OnEditEffect() {
  const q5::CBaseEffectDataPtrT effect = GetSelectedEffect();
  if (!effect) return;
  const wz::gui::CWindowPtrT window = effect->CreateEditWindow();
  if (!window) return;
  // Half of the size difference goes on each side: a dialog 400 wide and a window 300 wide give an
  // offset of 50. A window larger than the dialog gets a negative offset.
  window->SetOffset((GetSize().X - window->GetSize().X) / 2.0f, (GetSize().Y - window->GetSize().Y) / 2.0f);
  DoModal(window);
  // The window changed the shared effect object itself, so a refresh is needed to carry the new
  // values on, in the bricks' dialog into every brick.
  RefreshLists();
}

// ---- the bricks' dialog -------------------------------------------------------------------------

CDialogEffectEdit::CDialogEffectEdit(const std::vector<EffectListT*>& brickEffects) {
  // Null lists are left out first, so that m_BrickEffects, m_Backups and m_Carried have the same
  // length and one index means the same brick in all three.
  for (EffectListT* effects : brickEffects)
    if (effects) m_BrickEffects.push_back(effects);
  for (const EffectListT* effects : m_BrickEffects) {
    m_Backups.push_back(Clones(*effects));
    m_Carried.push_back(CarriedEffects(*effects));
  }
  if (m_BrickEffects.empty()) return;
  // Searching the first brick is enough, since an effect that every brick carries must be in its
  // list too.
  for (const q5::CBaseEffectDataPtrT& effect : *m_BrickEffects.front()) {
    if (!effect || effect->GetType().empty()) continue;
    // If one brick has effects A and B and another has A with different settings, A is common but
    // does not agree and is reset to defaults, while B is left out.
    bool common = true, agree = true;
    for (const EffectListT* effects : m_BrickEffects) {
      const auto same = std::find_if(effects->begin(), effects->end(), [&](const q5::CBaseEffectDataPtrT& e) {
        return e && e->GetId() == effect->GetId();
      });
      if (same == effects->end()) {
        common = false;
        break;
      }
      agree = agree && (*same)->IsEqual(effect);
    }
    if (!common) continue;
    // Cloned before the reset, which would otherwise change the first brick's own effect.
    const q5::CBaseEffectDataPtrT clone = effect->Clone();
    if (!agree) clone->SetDefaults();
    m_CommonEffects.push_back(clone);
    // Entered before Load reads the offers, so this clone is the object that Load finds and
    // assigns under the id.
    AddPossibleEffect(clone);
  }
}

CDialogEffectEdit::~CDialogEffectEdit() = default;

void CDialogEffectEdit::RefreshLists() {
  CDialogEffectEditBase::RefreshLists();
  for (std::size_t i = 0; i < m_BrickEffects.size(); ++i) {
    // Each brick's list is replaced whole, starting from its own carried effects.
    EffectListT effects = m_Carried[i];
    // Cloned anew for each brick, so no two bricks share an effect object and later edits reach
    // them only through another refresh.
    for (const q5::CBaseEffectDataPtrT& assigned : Clones(m_Assigned)) effects.push_back(assigned);
    *m_BrickEffects[i] = effects;
  }
}

void CDialogEffectEdit::OnCancel() {
  CPropDialog::OnCancel();
  // Restored after the base has closed the window, since a refresh during closing would write the
  // assigned effects over the originals. The backups include the carried effects, so the whole
  // list comes back.
  for (std::size_t i = 0; i < m_BrickEffects.size(); ++i) *m_BrickEffects[i] = Clones(m_Backups[i]);
}

}  // namespace q5::le
