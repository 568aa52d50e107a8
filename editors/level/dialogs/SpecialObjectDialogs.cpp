/*
 * Edits the black-hole and portal parameters of selected special objects and picks which dialog a
 * selection gets. CreateEditDialog chooses class and window from the first object's parameter set
 * and loads the dialog; CollectExitPortalIds gathers ids that a portal dialog can be given through
 * SetPortalIds before FillPathList. In both dialogs the base class handles each call first; then
 * RefreshFromSelection copies parameters into the widgets, and OnChildAction copies a finished
 * edit or pick back to the selected objects that have the matching parameter set.
 */
#include "editors/level/dialogs/SpecialObjectDialogs.h"

#include <algorithm>

#include "editors/level/objects/Layer.h"
#include "editors/level/objects/LayerList.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"

namespace q5::le {

const wchar_t* const kExitPortalName = L"exit_portal_special_object";

namespace {

const wchar_t* const kBlackHoleEditIds[] = {L"edit_mass", L"edit_radius"};
const wchar_t* const kBlackHoleCheckIds[] = {L"check_clockwise"};
const wchar_t* const kPortalComboIds[] = {L"combobox_portal_ids"};

float BlackHoleMass(const CBlackHoleParam& param) { return param.mass; }
float BlackHoleRadius(const CBlackHoleParam& param) { return param.radius; }
bool BlackHoleClockwise(const CBlackHoleParam& param) { return param.clockwise; }

// Null for an object without parameters or with a set of another type, so each caller tests the
// result before it reads or writes an exit.
CPortalParam* PortalOf(const CSpecialObjectControl& control) {
  return dynamic_cast<CPortalParam*>(control.GetData().parameters.get());
}

// An exit portal by its special-object name, or by the type of the "SpecialObjects" template of
// that name (a game folder may name its exit template otherwise, as the demo data's "demo_exit").
bool IsExitPortal(const std::wstring& templateId) {
  // The name test comes first, so the settings are searched only for a template with another name;
  // a missing group or template makes the answer false.
  if (templateId == kExitPortalName) return true;
  const wz::core::CSettingsGroup* group = wz::core::GetAppSettings().GetChildRef(L"SpecialObjects", true);
  const wz::core::CSettingsGroup* found =
      group ? group->GetChildByAttributeRef(L"special_object", L"id", templateId) : nullptr;
  return found && found->GetValue(L"type") == kExitPortalName;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Black holes

CBlackHoleDialog::CBlackHoleDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                                   const q5::CPathEditorControlPtrT& pathEditor)
    : CObjectsChangeDialog<CSpecialObjectControl>(owner, controls, layers, pathEditor) {}

CBlackHoleDialog::~CBlackHoleDialog() = default;

void CBlackHoleDialog::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CObjectsChangeDialog<CSpecialObjectControl>::Load(element, templates);
  wz::gui::FindWidgets(m_ParamEdits, ParamEditCount, this, kBlackHoleEditIds);
  wz::gui::FindWidgets(m_ParamChecks, 1, this, kBlackHoleCheckIds);
}

void CBlackHoleDialog::RefreshFromSelection() {
  CObjectsChangeDialog<CSpecialObjectControl>::RefreshFromSelection();
  if (m_ParamEdits.size() < ParamEditCount || m_ParamChecks.empty()) return;
  CRewrite rewrite(*this);
  RefreshEditText(m_ParamEdits[EditMass].get(), GetCommonParamText(m_Controls, BlackHoleMass, std::wstring()));
  RefreshEditText(m_ParamEdits[EditRadius].get(), GetCommonParamText(m_Controls, BlackHoleRadius, std::wstring()));
  if (m_ParamChecks[0]) m_ParamChecks[0]->Check(GetCommonParamValue(m_Controls, BlackHoleClockwise, false), false);
}

void CBlackHoleDialog::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CObjectsChangeDialog<CSpecialObjectControl>::OnChildAction(action, sender);
  if (IsRewriting() || !sender || m_ParamEdits.size() < ParamEditCount || m_ParamChecks.empty()) return;
  // The value is taken when the edit loses the focus, not at each keystroke. The clamp turns a
  // typed -5 into a mass of 0.
  if (action == L"lost_focus" && sender == m_ParamEdits[EditMass].get()) {
    // Held while storing, so that notifications caused by rewriting the edit are dropped at the
    // IsRewriting test above.
    CRewrite rewrite(*this);
    ApplyEditParamValue(
        *m_ParamEdits[EditMass], m_Controls, [](CBlackHoleParam& p, float v) { p.mass = std::max(v, 0.0f); },
        BlackHoleMass);
    RefreshSelectionFrame();
  } else if (action == L"lost_focus" && sender == m_ParamEdits[EditRadius].get()) {
    CRewrite rewrite(*this);
    ApplyEditParamValue(
        *m_ParamEdits[EditRadius], m_Controls, [](CBlackHoleParam& p, float v) { p.radius = std::max(v, 0.0f); },
        BlackHoleRadius);
    RefreshSelectionFrame();
  } else if (action == L"check_changed" && sender == m_ParamChecks[0].get()) {
    // Only black-hole sets have a turning; any other set of the selection is left alone.
    const bool clockwise = m_ParamChecks[0]->IsChecked();
    for (CSpecialObjectControl* control : m_Controls)
      if (CBlackHoleParam* param = selection_detail::BlackHoleOf(*control)) param->clockwise = clockwise;
    RefreshFromSelection();
    RefreshSelectionFrame();
  }
}

// ---------------------------------------------------------------------------------------------
// Portals

CPortalDialog::CPortalDialog(IObjectsDialogOwner* owner, const ControlsT& controls, const CLayerList* layers,
                             const q5::CPathEditorControlPtrT& pathEditor)
    : CObjectsChangeDialog<CSpecialObjectControl>(owner, controls, layers, pathEditor) {}

CPortalDialog::~CPortalDialog() = default;

void CPortalDialog::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CObjectsChangeDialog<CSpecialObjectControl>::Load(element, templates);
  wz::gui::FindWidgets(m_PortalCombos, 1, this, kPortalComboIds);
}

void CPortalDialog::FillPathList() {
  CObjectsChangeDialog<CSpecialObjectControl>::FillPathList();
  // The base fills the path list first; the combo is then extended from m_PortalIds, so ids set
  // after this call are not listed.
  if (m_PortalCombos.empty() || !m_PortalCombos[0]) return;
  CRewrite rewrite(*this);
  for (const std::wstring& id : m_PortalIds) m_PortalCombos[0]->AddLine(id);
}

void CPortalDialog::RefreshFromSelection() {
  CObjectsChangeDialog<CSpecialObjectControl>::RefreshFromSelection();
  if (m_Controls.empty() || m_PortalCombos.empty() || !m_PortalCombos[0]) return;
  // Looks for one exit shared by the selection, starting from the first object's. Exits "a" and
  // "a" leave "a"; "a" and "b" clear it at the second object, and the combo then keeps the line it
  // has. Objects without portal parameters are passed over, but if the first has none the start is
  // empty, and a later portal with an exit ends the search.
  std::wstring exit;
  if (const CPortalParam* first = PortalOf(*m_Controls.front())) exit = first->exitPortal;
  for (CSpecialObjectControl* control : m_Controls) {
    const CPortalParam* param = PortalOf(*control);
    if (param && param->exitPortal != exit) {
      exit.clear();
      break;
    }
  }
  if (exit.empty()) return;
  wz::gui::CComboBoxWidget& combo = *m_PortalCombos[0];
  // An exit that is not among the lines selects nothing and stays stored in the portals. No
  // CRewrite is taken here, so the pick can reach OnChildAction, which stores the same exit again.
  for (unsigned line = 0; line < combo.EnumLines(); ++line) {
    if (combo.GetLine(line) == exit) {
      // With notification: the choice is handled as a pick of that line.
      combo.SelectLine(static_cast<int>(line), true);
      break;
    }
  }
}

void CPortalDialog::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  CObjectsChangeDialog<CSpecialObjectControl>::OnChildAction(action, sender);
  if (IsRewriting() || !sender || m_PortalCombos.empty() || !m_PortalCombos[0]) return;
  if (action != L"line_selected" || sender != m_PortalCombos[0].get()) return;
  const int line = m_PortalCombos[0]->GetSelectedLine();
  // A negative line means that nothing is selected; cast to unsigned it would ask for a line far
  // past the end.
  if (line < 0) return;
  const std::wstring exit = m_PortalCombos[0]->GetLine(static_cast<unsigned>(line));
  for (CSpecialObjectControl* control : m_Controls)
    if (CPortalParam* param = PortalOf(*control)) param->exitPortal = exit;
  RefreshSelectionFrame();
}

// ---------------------------------------------------------------------------------------------
// Choosing the dialog

bool IsSameKind(const std::vector<CSpecialObjectControl*>& controls) {
  // An empty selection answers true: front() is called only inside the loop, which then does not
  // run.
  for (const CSpecialObjectControl* control : controls)
    if (control->GetData().templateId != controls.front()->GetData().templateId) return false;
  return true;
}

CObjectsDialogPtrT CreateEditDialog(IObjectsDialogOwner* owner, const std::vector<CSpecialObjectControl*>& controls,
                                    const CLayerList* layers, const q5::CPathEditorControlPtrT& pathEditor,
                                    bool sameKind) {
  if (controls.empty()) return nullptr;
  const CSpecialObjectParam* param = controls.front()->GetData().parameters.get();
  CObjectsDialogPtrT dialog;
  const wchar_t* windowId = L"dialog_special_object_edit";
  // Only the first object's set is examined, and sameKind vouches for the rest. A mixed selection,
  // or a first object without parameters, for which both casts give null, gets the plain dialog.
  if (sameKind && dynamic_cast<const CBlackHoleParam*>(param)) {
    dialog = new CBlackHoleDialog(owner, controls, layers, pathEditor);
    windowId = L"dialog_black_hole_edit";
  } else if (sameKind && dynamic_cast<const CPortalParam*>(param)) {
    dialog = new CPortalDialog(owner, controls, layers, pathEditor);
    windowId = L"dialog_portal_edit";
  } else {
    dialog = new CObjectsChangeDialog<CSpecialObjectControl>(owner, controls, layers, pathEditor);
  }
  // The window id has to go with the class chosen above, since that class looks up its own edits
  // or combo in the window while loading.
  dialog->Load(wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", windowId, true),
               wz::core::GetGuiTemplates());
  return dialog;
}

// Ids are neither sorted nor stripped of duplicates, so two exits with the same id are both
// returned.
std::vector<std::wstring> CollectExitPortalIds(const CLayerList& layers) {
  std::vector<std::wstring> ids;
  for (const CLayerPtrT& layer : layers)
    for (const CControlPtrT& control : *layer)
      if (const auto* special = dynamic_cast<const CSpecialObjectControl*>(control.get()))
        if (IsExitPortal(special->GetData().templateId)) ids.push_back(special->GetId());
  return ids;
}

}  // namespace q5::le
