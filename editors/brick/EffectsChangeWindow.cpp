/*
 * Runs the effect dialog on several templates with separate jobs: edits go straight to the
 * caller's template, a working clone feeds the effect preview, a backup clone serves cancelling,
 * and a scratch template plays the destruction effect. The constructor prepares these and offers
 * the existing effects; Load then binds the widgets and fills the destruction choices. After that,
 * list refreshes and combo selections write to the caller's template, while DoUpdate restarts the
 * finished destruction preview.
 */
#include "editors/brick/EffectsChangeWindow.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/gui/FormHelpers.h"
#include "game/objects/BrickTemplateRenderer.h"

namespace q5::be {

namespace {

// Null without application services, which is why DoUpdate tests the timer before using it.
wz::core::CTimer* MakeReplayTimer() {
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  return services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
}

q5::CBrickTemplatePtrT CloneOrEmpty(const q5::CBrickTemplatePtrT& brickTemplate) {
  return brickTemplate ? brickTemplate->Clone() : q5::CBrickTemplatePtrT(new q5::CBrickTemplate());
}

}  // namespace

// m_Template and m_Carried are built from m_Working, so m_Working must stay declared before them.
// Without a caller's template, m_Template shares the working copy, so later writes still have a
// target.
CEffectsChangeWindow::CEffectsChangeWindow(const q5::CBrickTemplatePtrT& brickTemplate)
    : m_Working(CloneOrEmpty(brickTemplate)),
      m_Backup(CloneOrEmpty(brickTemplate)),
      m_Template(brickTemplate ? brickTemplate : m_Working),
      m_Scratch(new q5::CBrickTemplate()),
      m_ReplayTimer(MakeReplayTimer()),
      m_Carried(CarriedEffects(m_Working->GetEffects())) {
  for (const q5::CBaseEffectDataPtrT& effect : m_Working->GetEffects())
    if (effect && !effect->GetType().empty()) AddPossibleEffect(effect->Clone());
}

CEffectsChangeWindow::~CEffectsChangeWindow() = default;

void CEffectsChangeWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  q5::le::CDialogEffectEditBase::OnChildAction(action, sender);
  // The sender test matters when the combo box is missing: a null sender would otherwise compare
  // equal to the null widget pointer.
  if (sender && action == L"line_selected" && sender == m_DestructionCombo.get()) OnDestructionEffectSelected();
}

void CEffectsChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  q5::le::CDialogEffectEditBase::Load(element, templates);
  wz::gui::FindWidget(m_EffectPreview, this, L"brick_effect_preview", true);
  wz::gui::FindWidget(m_DestructionCombo, this, L"destruction_effect_combobox", true);
  wz::gui::FindWidget(m_DestructionPreview, this, L"destruction_effect_preview", true);
  UpdateLayout();
  if (m_DestructionCombo) {
    m_DestructionCombo->SelectLine(0, false);
    const wz::core::CSettingsGroup* all = wz::core::GetAppSettings().GetChildRef(L"AllPossibleEffect");
    const wz::core::CSettingsGroup* offers = all ? all->GetChildRef(L"BrickPossibleDestructionEffects") : nullptr;
    if (offers) {
      const boost::intrusive_ptr<const q5::CBaseEffectData> own = m_Working->GetDestroyEffect();
      for (const wz::core::SettingsGroupPtrT& offer : offers->GetChildren()) {
        const std::wstring& id = offer->GetValue(L"id");
        m_DestructionCombo->AddLine(id);
        if (own && own->GetId() == id)
          m_DestructionCombo->SelectLine(static_cast<int>(m_DestructionCombo->EnumLines()) - 1, true);
      }
    }
  }
  // This already replaces the template's effect list with clones, before the user has changed
  // anything.
  RefreshLists();
}

void CEffectsChangeWindow::DoUpdate() {
  q5::le::CDialogEffectEditBase::DoUpdate();
  if (!m_DestructionPreview || !m_DestructionPreview->IsFinished()) return;
  wz::core::CTimer* timer = m_ReplayTimer.Get();
  // The pause has two phases. The first frame that finds the preview finished zeroes the timer and
  // sets the flag; later frames wait until more than 700 ms have passed, so 700 exactly still
  // waits. A new renderer then restarts the preview, and clearing the flag lets the next finish
  // begin another pause.
  if (!m_ReplayPending) {
    m_ReplayPending = true;
    if (timer) timer->SetTime(0.0f);
    return;
  }
  if (timer && timer->GetTime() > kReplayPause) {
    m_ReplayPending = false;
    m_DestructionPreview->SetRenderer(q5::CreateBrickTemplateRenderer(m_Scratch, true));
  }
}

void CEffectsChangeWindow::OnCancel() {
  q5::le::CDialogEffectEditBase::OnCancel();
  const boost::intrusive_ptr<const q5::CBaseEffectData> old = m_Backup->GetDestroyEffect();
  // The backup hands out its effect as const, so the template is given a clone and the backup
  // keeps its own object.
  m_Template->SetDestroyEffect(old ? old->Clone() : q5::CBaseEffectDataPtrT());
}

// The base refresh comes first, then the assigned effects are read. Both groups are cloned, so the
// template is not handed the objects the dialog goes on editing; one carried and two assigned
// effects give three, the carried one leading.
void CEffectsChangeWindow::RefreshLists() {
  q5::le::CDialogEffectEditBase::RefreshLists();
  q5::CBrickTemplate::EffectsT effects;
  for (const q5::CBaseEffectDataPtrT& effect : m_Carried) effects.push_back(effect->Clone());
  for (const q5::CBaseEffectDataPtrT& effect : GetAssignedEffects())
    if (effect) effects.push_back(effect->Clone());
  m_Template->SetEffects(effects);
}

// This is the template's full list only until the first SetSelectedEffect, which cuts the working
// copy down to one effect or none.
q5::le::CDialogEffectEditBase::EffectListT CEffectsChangeWindow::GetCurrentEffects() {
  return m_Working->GetEffects();
}

void CEffectsChangeWindow::SetSelectedEffect(const q5::CBaseEffectDataPtrT& effect) {
  // The working copy's list doubles as the record of the selection: GetSelectedEffect reads its
  // first entry back, so anything else put there would change the reported selection.
  m_Working->SetEffects(effect ? q5::CBrickTemplate::EffectsT{effect} : q5::CBrickTemplate::EffectsT());
  if (m_EffectPreview) m_EffectPreview->SetRenderer(q5::CreateBrickTemplateRenderer(m_Working, true));
}

q5::CBaseEffectDataPtrT CEffectsChangeWindow::GetSelectedEffect() const {
  const q5::CBrickTemplate::EffectsT& effects = m_Working->GetEffects();
  return effects.empty() ? q5::CBaseEffectDataPtrT() : effects.front();
}

void CEffectsChangeWindow::OnDestructionEffectSelected() {
  if (!m_DestructionCombo) return;
  const int line = m_DestructionCombo->GetSelectedLine();
  if (line < 0) return;
  m_Scratch->SetEffects(q5::CBrickTemplate::EffectsT());
  if (line == 0) {
    m_Template->SetDestroyEffect(q5::CBaseEffectDataPtrT());
    return;
  }
  // CreateFromXml builds an effect from a settings element, so a temporary one is made to carry
  // the chosen line's text as its destruction_effect attribute.
  wz::core::CSettingsGroup element{std::wstring()};
  element.AddAttribute(L"destruction_effect", m_DestructionCombo->GetLine(static_cast<unsigned>(line)));
  const q5::CBaseEffectDataPtrT effect = q5::CBaseEffectData::CreateFromXml(element);
  m_Scratch->AddEffect(effect);
  if (m_DestructionPreview) m_DestructionPreview->SetRenderer(q5::CreateBrickTemplateRenderer(m_Scratch, true));
  m_Template->SetDestroyEffect(effect);
}

}  // namespace q5::be
