// The brick-template editor's property fields (every widget written from the editor copy, each
// change written back into it), the sound play buttons and the hit-point image steps.
#include <cstdio>
#include <cwchar>

#include "editors/brick/ImageChangeWindow.h"
#include "editors/brick/MainWindow.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WindowHelpers.h"
#include "framework/sound/AudioManager.h"

namespace q5::be {

namespace {

// Degrees to radians as the editors convert them, in single precision.
constexpr float kPi = 3.1415f;
// Typing 90 stores 90 * 3.1415 / 180 = 1.57075. RefreshFields converts back with the same kPi, so
// the field shows 90 again; a more exact pi on one side only would turn it into about 89.99735.
constexpr float kDegreesToRadians = kPi / 180.0f;

// General notation, at most 7 significant digits: 26 is "26", 0.5 "0.5".
std::wstring FloatText(double value) {
  wchar_t text[64];
  // The size is counted in wide characters, not bytes, as swprintf expects. Seven significant
  // digits also mean that 12345678 comes out as "1.234568e+07".
  std::swprintf(text, sizeof text / sizeof text[0], L"%.7g", value);
  return text;
}

// The edit being typed in keeps its text: it is applied when it loses the focus.
void SetText(const wz::gui::CEditWidgetPtrT& edit, const std::wstring& text) {
  if (edit && !edit->IsFocused()) edit->SetText(text);
}

// Sets or clears hidden and disabled together, so a field that is out of sight cannot take input
// either. A widget the layout lacks is skipped.
void ShowWidget(wz::gui::CWidget* widget, bool show) {
  if (!widget) return;
  if (show)
    widget->RemFlags(CMainWindow::kHiddenAndDisabled);
  else
    widget->AddFlags(CMainWindow::kHiddenAndDisabled);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Applying the widgets

bool CMainWindow::ApplyEdit(wz::gui::CWidget* sender) {
  // The result tells whether the sender is one of the property edits, not whether its value was
  // accepted. A null sender must end here, since it would compare equal to an id edit that was not
  // bound.
  if (!sender) return false;
  if (sender == m_IdEdit.get()) {
    ApplyId();
    return true;
  }
  for (const wz::gui::CEditWidgetPtrT& edit :
       {m_MassEdit, m_WidthEdit, m_HeightEdit, m_AngleEdit, m_RestrainXEdit, m_RestrainYEdit}) {
    if (edit && sender == edit.get()) {
      ApplyFloat(edit);
      return true;
    }
  }
  for (const wz::gui::CEditWidgetPtrT& edit : {m_MaxHpEdit, m_ScoreEdit, m_HpFromHardSideEdit}) {
    if (edit && sender == edit.get()) {
      ApplyInt(edit);
      return true;
    }
  }
  return false;
}

// True means the sender is one of these combo boxes, even when no copy is selected or nothing
// changes. The three text choices share ApplyTextChoice and differ only in the current value and
// the setter handed to it.
bool CMainWindow::ApplyCombo(wz::gui::CWidget* sender) {
  if (sender == m_ShapeCombo.get()) {
    ApplyShape();
  } else if (sender == m_PhysicalStateCombo.get()) {
    ApplyPhysicalState();
  } else if (sender == m_SettingCombo.get()) {
    ApplySetting();
  } else if (sender == m_SoundCombo.get()) {
    if (m_CurrentCopy) ApplyTextChoice(m_SoundCombo, m_CurrentCopy->GetSound(), &q5::CBrickTemplate::SetSound);
  } else if (sender == m_HardSideSoundCombo.get()) {
    if (m_CurrentCopy)
      ApplyTextChoice(m_HardSideSoundCombo, m_CurrentCopy->GetInvulnerableSound(),
                      &q5::CBrickTemplate::SetInvulnerableSound);
  } else if (sender == m_FeedbackCombo.get()) {
    if (m_CurrentCopy) ApplyTextChoice(m_FeedbackCombo, m_CurrentCopy->GetFeedBack(), &q5::CBrickTemplate::SetFeedBack);
  } else {
    return false;
  }
  return true;
}

void CMainWindow::ApplyId() {
  if (!m_CurrentCopy || !m_IdEdit) return;
  const std::wstring typed = m_IdEdit->GetText();
  // A taken id is dropped without a message. IsTemplateIdFree also looks at the editor copies, so
  // the copy's own id is sorted out first. The refresh below then puts the kept id back into the
  // edit, unless it has the focus.
  if (typed != m_CurrentCopy->GetId() && IsTemplateIdFree(typed)) m_CurrentCopy->SetId(typed);
  RefreshFields();
}

// Each branch loads the copy's value into a local, lets the form helper update it from the edit,
// and calls the setter only when the helper reports true.
void CMainWindow::ApplyFloat(const wz::gui::CEditWidgetPtrT& edit) {
  if (!m_CurrentCopy) return;
  CEditorBrickTemplate& copy = *m_CurrentCopy;
  // Size and restrain direction are set as whole vectors, so the coordinate not being edited is
  // written back as it was: a size of 50 x 26 with width 60 typed becomes 60 x 26.
  const wz::misc::Vector<float> size = copy.GetShapeSize();
  const wz::misc::Vector<float> restrain = copy.GetRestrainDirection();
  bool angleChanged = false;
  if (edit == m_MassEdit) {
    float mass = copy.GetMass();
    if (wz::gui::UpdateFloatFromEdit(mass, edit.get())) copy.SetMass(mass);
  } else if (edit == m_WidthEdit) {
    float width = size.X;
    if (wz::gui::UpdateFloatFromEdit(width, edit.get())) copy.SetShapeSize(wz::misc::Vector<float>(width, size.Y));
  } else if (edit == m_HeightEdit) {
    float height = size.Y;
    if (wz::gui::UpdateFloatFromEdit(height, edit.get())) copy.SetShapeSize(wz::misc::Vector<float>(size.X, height));
  } else if (edit == m_AngleEdit) {
    float angle = copy.GetAngle();
    angleChanged = wz::gui::UpdateFloatFromEdit(angle, edit.get(), kDegreesToRadians);
    if (angleChanged) copy.SetAngle(angle);
  } else if (edit == m_RestrainXEdit) {
    float x = restrain.X;
    if (wz::gui::UpdateFloatFromEdit(x, edit.get()))
      copy.SetRestrainDirection(wz::misc::Vector<float>(x, restrain.Y));
  } else if (edit == m_RestrainYEdit) {
    float y = restrain.Y;
    if (wz::gui::UpdateFloatFromEdit(y, edit.get()))
      copy.SetRestrainDirection(wz::misc::Vector<float>(restrain.X, y));
  }
  // The list cells show the turned picture.
  if (angleChanged) FillTemplateList();
  // Runs for a refused text too, so an edit without the focus returns to the copy's value. It
  // reads m_CurrentCopy afresh and does not rely on `copy` after the list was refilled.
  RefreshFields();
}

// The whole-number counterpart of ApplyFloat: the setter runs only on a reported change, the
// refresh in either case.
void CMainWindow::ApplyInt(const wz::gui::CEditWidgetPtrT& edit) {
  if (!m_CurrentCopy) return;
  CEditorBrickTemplate& copy = *m_CurrentCopy;
  if (edit == m_MaxHpEdit) {
    int hp = copy.GetMaxHp();
    // The editor's setter lowers the current step with the maximum.
    if (wz::gui::UpdateIntFromEdit(hp, edit.get())) copy.SetMaxHp(hp);
  } else if (edit == m_ScoreEdit) {
    int score = copy.GetScore();
    if (wz::gui::UpdateIntFromEdit(score, edit.get())) copy.SetScore(score);
  } else if (edit == m_HpFromHardSideEdit) {
    int hp = copy.GetHpFromHardSide();
    if (wz::gui::UpdateIntFromEdit(hp, edit.get())) copy.SetHpFromHardSide(hp);
  }
  RefreshFields();
}

void CMainWindow::ApplyShape() {
  if (!m_CurrentCopy || !m_ShapeCombo) return;
  const int line = m_ShapeCombo->GetSelectedLine();
  // Lines and shape values share their numbering. This test also ends the echo of RefreshFields,
  // which selects the shape's line with notification; without it each refresh would reset a size
  // the user typed to the default below.
  if (line == static_cast<int>(m_CurrentCopy->GetShape())) return;
  if (line == 0) {
    m_CurrentCopy->SetShape(q5::CBrickTemplate::ShapeRectangle);
    // A new shape starts from its own default size, and the old size is not kept: a 60 x 30
    // rectangle turned into a triangle and back ends as 50 x 26.
    m_CurrentCopy->SetShapeSize(wz::misc::Vector<float>(50.0f, 26.0f));
  } else if (line == 1) {
    m_CurrentCopy->SetShape(q5::CBrickTemplate::ShapeTriangle);
    m_CurrentCopy->SetShapeSize(wz::misc::Vector<float>(50.0f, 44.0f));
  } else {
    m_CurrentCopy->SetShape(q5::CBrickTemplate::ShapeCircle);
    m_CurrentCopy->SetShapeSize(wz::misc::Vector<float>(50.0f, 50.0f));
  }
  RefreshFields();
}

void CMainWindow::ApplyPhysicalState() {
  if (!m_CurrentCopy || !m_PhysicalStateCombo) return;
  const int line = m_PhysicalStateCombo->GetSelectedLine();
  // A negative line means no selection and is ignored. An equal state is the echo from
  // RefreshFields and must not start another refresh.
  if (line >= 0 && line != static_cast<int>(m_CurrentCopy->GetPhysicalState())) {
    m_CurrentCopy->SetPhysicalState(line);
    RefreshFields();
  }
  UpdateRestrainWidgets();
}

void CMainWindow::UpdateRestrainWidgets() {
  // Without a copy the restrain fields are hidden as well.
  const bool restrained =
      m_CurrentCopy && m_CurrentCopy->GetPhysicalState() == q5::CBrickTemplate::PhysicalRestrainMovement;
  // The labels and edits are converted to the common widget pointer because a braced list needs a
  // single element type.
  for (const wz::gui::CWidgetPtrT& widget : {wz::gui::CWidgetPtrT(m_RestrainLabel), wz::gui::CWidgetPtrT(m_RestrainXLabel),
                                             wz::gui::CWidgetPtrT(m_RestrainYLabel), wz::gui::CWidgetPtrT(m_RestrainXEdit),
                                             wz::gui::CWidgetPtrT(m_RestrainYEdit)})
    ShowWidget(widget.get(), restrained);
}

void CMainWindow::ApplySetting() {
  // Showing a setting the combo box lacks selects line 0: the copy keeps its own.
  if (!m_CurrentCopy || !m_SettingCombo || m_Refreshing) return;
  const int line = m_SettingCombo->GetSelectedLine();
  if (line < 0 || line >= static_cast<int>(m_SettingCombo->EnumLines())) return;
  const std::wstring text = m_SettingCombo->GetLine(static_cast<unsigned>(line));
  if (text == m_CurrentCopy->GetSetting()) return;
  m_CurrentCopy->SetSetting(text);
  RefreshFields();
}

void CMainWindow::ApplyTextChoice(const wz::gui::CComboBoxWidgetPtrT& combo, const std::wstring& current,
                                  void (q5::CBrickTemplate::*set)(const std::wstring&)) {
  // Showing a value the combo box lacks selects line 0: the copy keeps its own.
  if (!m_CurrentCopy || !combo || m_Refreshing) return;
  const int line = combo->GetSelectedLine();
  if (line < 0 || line >= static_cast<int>(combo->EnumLines())) return;
  const std::wstring text = combo->GetLine(static_cast<unsigned>(line));
  if (current == text || (current.empty() && line == 0)) return;
  ((*m_CurrentCopy).*set)(line > 0 ? text : std::wstring());
  RefreshFields();
}

void CMainWindow::ApplyLight() {
  if (!m_CurrentCopy || !m_LightSlider) return;
  const float value = m_LightSlider->GetValue();
  const float current = m_CurrentCopy->GetLightCoefficient();
  // Differences below 0.001 count as no change: with 0.5 stored, 0.5004 is ignored and 0.502 is
  // taken. This also ends the echo when RefreshFields sets the slider.
  if (value - current >= 0.001f || current - value >= 0.001f) {
    m_CurrentCopy->SetLightCoefficient(value);
    RefreshFields();
  }
}

void CMainWindow::ApplyFlag(wz::gui::CWidget* sender) {
  if (!m_CurrentCopy) return;
  // The pairs of checkbox and bit must match the table in RefreshFields, or a box would show one
  // flag and change another.
  const std::pair<const wz::gui::CCheckboxWidgetPtrT*, unsigned> checks[] = {
      {&m_NotNeedToWinCheck, 1u}, {&m_HaveHardSideCheck, 2u}, {&m_ImmortalCheck, 4u},
      {&m_NotPhysicalObjectCheck, 8u}, {&m_IgnoreOtherBrickCheck, 16u}};
  for (const auto& [check, bit] : checks) {
    if (!*check || sender != check->get()) continue;
    const bool on = (*check)->IsChecked();
    const unsigned flags = m_CurrentCopy->GetFlags();
    // A box that already agrees with the copy is an echo of RefreshFields; going on would refresh
    // again for nothing.
    if (on == ((flags & bit) != 0)) return;
    // Only this box's bit changes: with flags 5 (1 and 4), clearing the immortal box gives 5 & ~4
    // = 1.
    m_CurrentCopy->SetFlags(on ? flags | bit : flags & ~bit);
    RefreshFields();
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Showing the copy

void CMainWindow::ShowInCombo(const wz::gui::CComboBoxWidgetPtrT& combo, const std::wstring& text) {
  if (!combo) return;
  int line = 0;
  for (int i = static_cast<int>(combo->EnumLines()) - 1; i >= 1; --i) {
    if (combo->GetLine(static_cast<unsigned>(i)) == text) {
      line = i;
      break;
    }
  }
  combo->SelectLine(line, true);
}

// Writes the whole copy into the widgets. The Apply methods call it after a change and are
// themselves notified by it, so each of them must do nothing when widget and copy already agree,
// or the two would call each other without end.
void CMainWindow::RefreshFields() {
  if (!m_CurrentCopy) return;
  // The echoes of the widgets set here must not write anything back.
  const CEditorBrickTemplatePtrT copy = m_CurrentCopy;
  // These two selections notify before m_Refreshing is set; their handlers stop by comparing the
  // line with the copy.
  if (m_ShapeCombo) m_ShapeCombo->SelectLine(static_cast<int>(copy->GetShape()), true);
  if (m_PhysicalStateCombo) m_PhysicalStateCombo->SelectLine(static_cast<int>(copy->GetPhysicalState()), true);
  // Handlers have run by now. If one of them changed the selected copy, the remaining fields must
  // not be filled from the old one, which the local pointer only keeps alive.
  if (copy != m_CurrentCopy) return;
  if (m_LightSlider) m_LightSlider->SetValue(copy->GetLightCoefficient(), true);
  const std::pair<const wz::gui::CCheckboxWidgetPtrT*, unsigned> checks[] = {
      {&m_NotNeedToWinCheck, 1u}, {&m_HaveHardSideCheck, 2u}, {&m_ImmortalCheck, 4u},
      {&m_NotPhysicalObjectCheck, 8u}, {&m_IgnoreOtherBrickCheck, 16u}};
  for (const auto& [check, bit] : checks) {
    if (*check) (*check)->Check((copy->GetFlags() & bit) != 0, true);
  }

  SetText(m_IdEdit, copy->GetId());
  SetText(m_AngleEdit, FloatText(static_cast<double>(copy->GetAngle()) * 180.0 / static_cast<double>(kPi)));
  SetText(m_MaxHpEdit, std::to_wstring(copy->GetMaxHp()));
  SetText(m_ScoreEdit, std::to_wstring(copy->GetScore()));
  SetText(m_RestrainXEdit, FloatText(copy->GetRestrainDirection().X));
  SetText(m_RestrainYEdit, FloatText(copy->GetRestrainDirection().Y));
  SetText(m_MassEdit, FloatText(copy->GetMass()));
  SetText(m_WidthEdit, FloatText(copy->GetShapeSize().X));
  const bool rectangle = copy->GetShape() == q5::CBrickTemplate::ShapeRectangle;
  const bool hardSide = (copy->GetFlags() & kFlagHaveHardSide) != 0;
  // Height and hard-side hit points are written only while their fields are shown; hidden ones
  // keep their last text.
  if (rectangle) SetText(m_HeightEdit, FloatText(copy->GetShapeSize().Y));
  if (hardSide) SetText(m_HpFromHardSideEdit, std::to_wstring(copy->GetHpFromHardSide()));

  // The flag is a plain bool, so a nested RefreshFields would clear it too early. ApplySetting,
  // ApplyTextChoice and OnStepAction therefore return while it is set.
  m_Refreshing = true;
  // Comes before the image id is read below, because it may move the current step to one that has
  // an image.
  RefreshSteps();
  ShowInCombo(m_SettingCombo, copy->GetSetting());
  if (m_IdImage) {
    if (const q5::CVisualImage* image = copy->GetCurrentImage()) m_IdImage->SetText(image->GetImageId());
  }
  ShowInCombo(m_SoundCombo, copy->GetSound());
  ShowInCombo(m_HardSideSoundCombo, copy->GetInvulnerableSound());
  ShowInCombo(m_FeedbackCombo, copy->GetFeedBack());
  m_Refreshing = false;

  // The step buttons were placed by RefreshSteps.
  ShowWidget(m_HpFromHardSideEdit.get(), hardSide);
  ShowWidget(m_HpFromHardSideLabel.get(), hardSide);
  ShowWidget(m_HeightLabel.get(), rectangle);
  ShowWidget(m_HeightEdit.get(), rectangle);
  UpdateRestrainWidgets();
}

void CMainWindow::PlaySelectedSound(const wz::gui::CComboBoxWidget* combo) {
  wz::gui::IGuiHost* host = wz::gui::GetGuiHost();
  wz::sound::CAudioManager* audio = host ? host->GetAudioManager() : nullptr;
  // The old sound is stopped before the combo box is looked at, so a null combo box simply
  // silences it. The handle is forgotten even when there is no audio manager to stop it.
  if (m_SoundHandle != 0) {
    if (audio) audio->Stop(m_SoundHandle, 0.0f);
    m_SoundHandle = 0;
  }
  if (!combo || !audio) return;
  const int line = combo->GetSelectedLine();
  if (line <= 0 || line >= static_cast<int>(combo->EnumLines())) return;
  // The handle is kept so that the next call can stop this sound.
  m_SoundHandle = audio->Play(combo->GetLine(static_cast<unsigned>(line)), std::wstring(), -2.0f, -2.0f, -2, 1, -2.0f);
}

// ---------------------------------------------------------------------------------------------
// Image steps

void CMainWindow::RefreshSteps() {
  // The caller must have checked m_CurrentCopy; RefreshFields does.
  CEditorBrickTemplate& copy = *m_CurrentCopy;
  const q5::CBrickTemplate::ImagesT& images = copy.GetImages();
  // A step without an image moves to the last key of the map: with images at 1 and 3, step 2
  // becomes 3. With no images at all it becomes the maximum hit points.
  if (!images.count(copy.GetCurrentStep()))
    copy.SetCurrentStep(images.empty() ? copy.GetMaxHp() : images.rbegin()->first);

  int lines = 0;
  if (m_ImagesList) {
    m_ImagesList->ClearLines();
    for (const auto& [hp, image] : images) {
      // Images above the maximum stay in the copy but get no line, so `lines` can be smaller than
      // `entries`: images at 1, 2 and 3 with a maximum of 2 give two lines and three entries.
      if (hp > copy.GetMaxHp()) continue;
      m_ImagesList->AddLine(image.GetImageId());
      ++lines;
    }
    // This notifies OnStepAction, which ignores it because m_Refreshing is set.
    m_ImagesList->SelectLine(copy.GetStepIndex(copy.GetCurrentStep()), true);
  }
  const int entries = static_cast<int>(images.size());
  // There can be at most one image per hit point, so a template with a maximum of 3 and three
  // images offers no further one.
  ShowWidget(m_AddImageButton.get(), entries < copy.GetMaxHp());
  ShowWidget(m_EditImageButton.get(), entries > 0);
  // Both counts must reach two, so that a listed image remains after the deletion: images at 1 and
  // 3 with a maximum of 1 make two entries but one line, and the button stays hidden.
  ShowWidget(m_DeleteImageButton.get(), entries >= 2 && lines >= 2);
  ShowWidget(m_NextImageButton.get(), copy.HasNextStep());
  ShowWidget(m_SwapWithNextButton.get(), copy.HasNextStep());
  ShowWidget(m_PrevImageButton.get(), copy.HasPrevStep());
  ShowWidget(m_SwapWithPrevButton.get(), copy.HasPrevStep());
}

bool CMainWindow::OnStepAction(wz::gui::CWidget* sender) {
  // A null sender would otherwise match a step widget that was not bound.
  if (!sender) return false;
  const bool isStepWidget = sender == m_PrevImageButton.get() || sender == m_NextImageButton.get() ||
                            sender == m_SwapWithPrevButton.get() || sender == m_SwapWithNextButton.get() ||
                            sender == m_AddImageButton.get() || sender == m_EditImageButton.get() ||
                            sender == m_DeleteImageButton.get() || sender == m_ImagesList.get();
  if (!isStepWidget) return false;
  // The action counts as handled although nothing is done, because it does belong to a step
  // widget.
  if (!m_CurrentCopy || m_Refreshing) return true;
  CEditorBrickTemplate& copy = *m_CurrentCopy;
  if (sender == m_PrevImageButton.get()) {
    copy.PrevStep();
    RefreshFields();
  } else if (sender == m_NextImageButton.get()) {
    copy.NextStep();
    RefreshFields();
  } else if (sender == m_SwapWithPrevButton.get()) {
    // The picture moves to the previous step and the selection follows it, so the user keeps the
    // same picture selected and can press again to move it further.
    copy.SwapImageWithPrev();
    OnImagesChanged();
    // OnImagesChanged refills the template list, so the member is tested and used again here
    // instead of the reference taken above.
    if (m_CurrentCopy) {
      m_CurrentCopy->PrevStep();
      RefreshFields();
    }
  } else if (sender == m_SwapWithNextButton.get()) {
    copy.SwapImageWithNext();
    OnImagesChanged();
    if (m_CurrentCopy) {
      m_CurrentCopy->NextStep();
      RefreshFields();
    }
  } else if (sender == m_AddImageButton.get()) {
    AddImage();
  } else if (sender == m_EditImageButton.get()) {
    EditImage();
  } else if (sender == m_DeleteImageButton.get()) {
    copy.RemoveCurrentImage();
    OnImagesChanged();
  } else if (sender == m_ImagesList.get()) {
    const int hp = copy.GetStepAt(m_ImagesList->GetSelectedLine());
    // Selecting the line of the step already shown needs no refresh.
    if (hp != copy.GetCurrentStep()) {
      copy.SetCurrentStep(hp);
      RefreshFields();
    }
  }
  return true;
}

// Called after each change to the images; it brings the fields, the template's id and the list
// cells into line, in that order.
void CMainWindow::OnImagesChanged() {
  if (!m_CurrentCopy) return;
  RefreshFields();
  if (!m_CurrentCopy->GetImages().empty() && m_IdEdit) {
    // The last step's image gives the template its id, replacing one typed by hand. The text is
    // set directly, not through the SetText helper, because ApplyId reads it from the edit even
    // when that has the focus. If the id is taken, ApplyId keeps the old one.
    m_IdEdit->SetText(m_CurrentCopy->GetImages().rbegin()->second.GetImageId());
    ApplyId();
  }
  FillTemplateList();
}

void CMainWindow::AddImage() {
  CImageChangeWindowPtrT window(new CImageChangeWindow(m_CurrentCopy));
  // A result of 0 means the dialog was left without accepting. The copy is tested again because
  // the selection may have changed while the dialog ran; the window pointer keeps the dialog's
  // values readable after it closed.
  if (wz::gui::LoadCenteredWindow(window, CImageChangeWindow::kWindowId, this) == 0 || !m_CurrentCopy) return;
  m_CurrentCopy->AddStepImage(window->GetImage(), window->GetHp());
  OnImagesChanged();
}

void CMainWindow::EditImage() {
  // Relies on OnStepAction having checked m_CurrentCopy.
  const q5::CVisualImage* current = m_CurrentCopy->GetCurrentImage();
  if (!current) return;
  // Without the list widget the first line is assumed. Otherwise the selected line is that of the
  // current step, as RefreshSteps left it, so the hit points given to the dialog belong to the
  // image being edited.
  const int line = m_ImagesList ? m_ImagesList->GetSelectedLine() : 0;
  CImageChangeWindowPtrT window(new CImageChangeWindow(m_CurrentCopy, *current, m_CurrentCopy->GetStepAt(line)));
  if (wz::gui::LoadCenteredWindow(window, CImageChangeWindow::kWindowId, this) == 0 || !m_CurrentCopy) return;
  m_CurrentCopy->ReplaceCurrentImage(window->GetImage(), window->GetHp());
  OnImagesChanged();
}

}  // namespace q5::be
