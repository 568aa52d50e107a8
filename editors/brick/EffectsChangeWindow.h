#pragma once
// Modal dialog of the brick-template editor that edits a template's decoration effects (same UI
// as the level editor's effect list) and its destruction effect, chosen in
// "destruction_effect_combobox" (line 0, given by the layout, means none; then one line per
// "AllPossibleEffect" > "BrickPossibleDestructionEffects" offer, by its "id"). Two previews:
// "brick_effect_preview" shows a working copy of the template carrying only the effect selected in
// the lists, "destruction_effect_preview" a scratch template carrying only the chosen destruction
// effect, replayed 700 ms after each time it finishes.
//
// Changes reach the template at once: its effect list becomes clones of the assigned effects on
// every refresh (after the effects of no kind this version knows it carries, which stay), its
// destruction effect the chosen one. Cancel puts back only the destruction effect it had at
// opening (a copy); OK keeps everything. The template's own effects are offered
// first, so its settings win over an offer of the same id. A missing preview is simply not shown.
//
// Held by intrusive pointer for one modal run. Main thread only.

#include <string>

#include "editors/level/dialogs/EffectEdit.h"
#include "framework/core/TimerWrapper.h"
#include "framework/gui/ComboBoxWidget.h"
#include "game/data/BrickTemplate.h"
#include "game/play/BrickTemplateRendererWidget.h"

namespace q5::be {

class CEffectsChangeWindow;
using CEffectsChangeWindowPtrT = boost::intrusive_ptr<CEffectsChangeWindow>;

class CEffectsChangeWindow : public q5::le::CDialogEffectEditBase {
 public:
  static constexpr const wchar_t* kWindowId = L"brick_template_editor_effects_change_window";
  // How long a finished destruction preview rests before it plays again, in ms.
  static constexpr float kReplayPause = 700.0f;

  // Working and backup copies are clones of the template; its effects are offered (as clones).
  explicit CEffectsChangeWindow(const q5::CBrickTemplatePtrT& brickTemplate);
  ~CEffectsChangeWindow() override;

  // The base's handling; then the destruction effect chosen in the combo box.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // The effect-list dialog's load, the previews and the combo box, the destruction offers (the
  // template's own one selected), then the lists.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The window's frame, then the replay of a finished destruction preview.
  void DoUpdate() override;
  // Closes with 0; the template's destruction effect becomes a copy of the one it had.
  void OnCancel() override;
  // The lists, then the template's effects become clones of the assigned ones.
  void RefreshLists() override;
  EffectListT GetCurrentEffects() override;
  // The working copy carries only this effect (none for null), shown by the effect preview.
  void SetSelectedEffect(const q5::CBaseEffectDataPtrT& effect) override;
  q5::CBaseEffectDataPtrT GetSelectedEffect() const override;

  // Line 0: no destruction effect; another line: that effect, shown by the destruction preview.
  void OnDestructionEffectSelected();

  const q5::CBrickTemplatePtrT& GetWorkingCopy() const { return m_Working; }
  const q5::CBrickTemplatePtrT& GetScratchTemplate() const { return m_Scratch; }
  bool IsReplayPending() const { return m_ReplayPending; }
  const q5::CBrickTemplateRendererWidgetPtrT& GetEffectPreview() const { return m_EffectPreview; }
  const q5::CBrickTemplateRendererWidgetPtrT& GetDestructionPreview() const { return m_DestructionPreview; }
  const wz::gui::CComboBoxWidgetPtrT& GetDestructionCombo() const { return m_DestructionCombo; }

 private:
  q5::CBrickTemplatePtrT m_Working;
  q5::CBrickTemplatePtrT m_Backup;
  q5::CBrickTemplatePtrT m_Template;
  q5::CBrickTemplatePtrT m_Scratch;
  bool m_ReplayPending = false;
  wz::core::CTimerWrapper m_ReplayTimer;
  // The template's effects of no kind this version knows, kept ahead of the assigned ones.
  EffectListT m_Carried;
  q5::CBrickTemplateRendererWidgetPtrT m_EffectPreview;
  wz::gui::CComboBoxWidgetPtrT m_DestructionCombo;
  q5::CBrickTemplateRendererWidgetPtrT m_DestructionPreview;
};

}  // namespace q5::be
