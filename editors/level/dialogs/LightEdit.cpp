/*
 * Shows and writes the two radii of the selected lights. RefreshFromSelection fills both edits
 * from the selection, and leaving an edit passes its text through ApplyEditValue to the matching
 * setter on the lights, after which the selection frame is refreshed. Both paths hold a rewrite
 * guard, so notices caused by the dialog's own changes are not taken for user input.
 */
#include "editors/level/dialogs/LightEdit.h"

#include "editors/level/objects/SelectionValues.h"
#include "framework/gui/FormHelpers.h"

namespace q5::le {

namespace {

const wchar_t* const kLightRadiusEditIds[] = {L"inner_radius", L"outer_radius"};

// Named functions because each getter serves twice: for the common text on refresh and for
// ApplyEditValue.
float LightInnerRadius(const CLightControl& light) { return light.GetInnerRadius(); }
float LightOuterRadius(const CLightControl& light) { return light.GetOuterRadius(); }

}  // namespace

CDialogLightEdit::CDialogLightEdit(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                                   const q5::CPathEditorControlPtrT& pathEditor)
    : CMinimalObjectsChangeDialog<CLightControl>(owner, controls, layers, pathEditor) {}

CDialogLightEdit::~CDialogLightEdit() = default;

void CDialogLightEdit::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CMinimalObjectsChangeDialog<CLightControl>::Load(element, templates);
  wz::gui::FindWidgets(m_RadiusEdits, RadiusEditCount, this, kLightRadiusEditIds);
}

void CDialogLightEdit::RefreshFromSelection() {
  CMinimalObjectsChangeDialog<CLightControl>::RefreshFromSelection();
  // The edits are filled in by Load; a refresh before that would index an empty vector.
  if (m_RadiusEdits.size() < RadiusEditCount) return;
  CRewrite rewrite(*this);
  RefreshEditText(m_RadiusEdits[EditInner].get(), GetCommonValueText(m_Controls, LightInnerRadius, std::wstring()));
  RefreshEditText(m_RadiusEdits[EditOuter].get(), GetCommonValueText(m_Controls, LightOuterRadius, std::wstring()));
}

void CDialogLightEdit::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CMinimalObjectsChangeDialog<CLightControl>::OnChildAction(action, sender);
  if (IsRewriting() || !sender || action != L"lost_focus" || m_RadiusEdits.size() < RadiusEditCount) return;
  // Taken only after the IsRewriting() test above, which would otherwise see this guard and return
  // every time.
  CRewrite rewrite(*this);
  if (sender == m_RadiusEdits[EditInner].get()) {
    ApplyEditValue<float>(
        *m_RadiusEdits[EditInner], m_Controls, [](CLightControl& c, float v) { c.SetInnerRadius(v); }, LightInnerRadius);
    RefreshSelectionFrame();
  } else if (sender == m_RadiusEdits[EditOuter].get()) {
    ApplyEditValue<float>(
        *m_RadiusEdits[EditOuter], m_Controls, [](CLightControl& c, float v) { c.SetOuterRadius(v); }, LightOuterRadius);
    RefreshSelectionFrame();
  }
}

}  // namespace q5::le
