// The background editor's resource browser: the group list, the image or particle-system ids of
// the chosen group, the preview, the canvas's brush, and the list of settings.
#include "editors/background/BackgroundEditorMainWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/ImageBoxWidget.h"
#include "framework/gui/ListWidget.h"

namespace q5::bge {

namespace {

// Groups nest no deeper than this; deeper elements are not walked.
constexpr int kMaxGroupDepth = 64;

// The id searched for is the text of a line of list_groups. The caller tests the result and leaves
// the image list empty when it is null.
const wz::core::CSettingsGroup* FindGroup(const std::wstring& id) {
  return wz::core::GetAppSettings().GetChildByAttributeRef(L"group", L"id", id, true);
}

// Walks the element tree depth first. An element is entered whatever its name is, but a line is
// added for an "image" with a non-empty id. The caller passes depth 0 for the group's own
// children, so the call at depth 64 still lists its elements and the one at depth 65 returns at
// once, which bounds the recursion on a deeply nested settings file.
void CollectImageIds(const wz::core::CSettingsGroup& group, wz::gui::CListWidget& list, int depth) {
  if (depth > kMaxGroupDepth) return;
  for (const wz::core::CSettingsGroup* child = group.GetFirstChildRef(); child; child = child->GetNextSiblingRef()) {
    // Nested elements come first, so the images inside an element stand above that element's own
    // id in the list.
    if (child->GetFirstChildRef()) CollectImageIds(*child, list, depth + 1);
    if (child->GetId() == L"image" && !child->GetValue(L"id").empty()) list.AddLine(child->GetValue(L"id"));
  }
}

}  // namespace

void CBackgroundEditorMainWindow::FillGroupList() {
  auto* groups = Control<wz::gui::CComboBoxWidget>(ListGroups);
  if (!groups) return;
  groups->ClearLines();
  if (const wz::core::CSettingsGroup* bge = wz::core::GetAppSettings().GetChildRef(L"bge_groups", true))
    for (const wz::core::CSettingsGroup* child = bge->GetFirstChildRef(); child; child = child->GetNextSiblingRef())
      if (!child->GetValue(L"id").empty()) groups->AddLine(child->GetValue(L"id"));
  // Added even when the settings have no "bge_groups", so the particle systems can still be
  // browsed.
  groups->AddLine(L"particles");
  if (groups->EnumLines() > 0) groups->SelectLine(0, true);
}

// Rebuilds the id list from the selected group. It must run before UpdatePreview and UpdateBrush,
// which read the line it selects.
void CBackgroundEditorMainWindow::FillResourceList() {
  auto* groups = Control<wz::gui::CComboBoxWidget>(ListGroups);
  auto* images = Control<wz::gui::CListWidget>(ListImages);
  if (!groups || !images || groups->EnumLines() == 0) return;
  images->ClearLines();
  // Drops the old selection, so that a line number of the previous group does not carry over to
  // the new ids.
  images->SelectLine(-1, false);
  const int line = groups->GetSelectedLine();
  // The early return for an empty combo box matters here: with no lines and no selection, -1 would
  // equal 0 - 1 and pass for the particle entry.
  if (line == static_cast<int>(groups->EnumLines()) - 1) {
    if (const wz::core::CSettingsGroup* particles = wz::core::GetAppSettings().GetChildRef(L"Particles", true))
      AddParticleIds(*particles);
  } else if (line >= 0) {
    if (const wz::core::CSettingsGroup* group = FindGroup(groups->GetLine(static_cast<unsigned>(line))))
      AddImageIds(*group);
  }
  // A group without ids keeps the selection at -1, and UpdatePreview then empties the preview box.
  if (images->EnumLines() > 0) images->SelectLine(0, true);
}

void CBackgroundEditorMainWindow::AddImageIds(const wz::core::CSettingsGroup& group) {
  if (auto* images = Control<wz::gui::CListWidget>(ListImages)) CollectImageIds(group, *images, 0);
}

// Looks at the direct children alone, unlike the image walk, which goes down into nested elements.
void CBackgroundEditorMainWindow::AddParticleIds(const wz::core::CSettingsGroup& particles) {
  auto* images = Control<wz::gui::CListWidget>(ListImages);
  if (!images) return;
  for (const wz::core::CSettingsGroup* child = particles.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    if (child->GetId() == L"particle" && !child->GetValue(L"id").empty()) images->AddLine(child->GetValue(L"id"));
}

// Builds a new object for the selected id and shows it in the preview box. The last line of the
// group list decides whether the id names a particle system or an image.
void CBackgroundEditorMainWindow::UpdatePreview() {
  auto* images = Control<wz::gui::CListWidget>(ListImages);
  auto* preview = Control<wz::gui::CImageBoxWidget>(PreviewWindow);
  if (!images || !preview) return;
  const int line = images->GetSelectedLine();
  // The box is emptied, while m_Preview keeps its object until another id is previewed.
  if (images->EnumLines() == 0 || line < 0) {
    preview->SetContent(nullptr);
    return;
  }
  auto* groups = Control<wz::gui::CComboBoxWidget>(ListGroups);
  const bool particles = groups && groups->EnumLines() > 0 &&
                         groups->GetSelectedLine() == static_cast<int>(groups->EnumLines()) - 1;
  const std::wstring id = images->GetLine(static_cast<unsigned>(line));
  // The box lets go of the old object before the assignment below drops the reference m_Preview
  // holds on it.
  preview->SetContent(nullptr);
  if (particles)
    m_Preview = new CBackgroundParticleSystemObjectControl(id);
  else
    m_Preview = new CBackgroundImageObjectControl(id);
  preview->SetContent(m_Preview.get());
}

// Hands the selected id to the current canvas as what it creates next. When either list has no
// selection, the canvas keeps the brush it had.
void CBackgroundEditorMainWindow::UpdateBrush() {
  auto* groups = Control<wz::gui::CComboBoxWidget>(ListGroups);
  auto* images = Control<wz::gui::CListWidget>(ListImages);
  if (!m_Current || !groups || !images || groups->EnumLines() == 0 || images->EnumLines() == 0) return;
  const int group = groups->GetSelectedLine();
  const int image = images->GetSelectedLine();
  if (group < 0 || image < 0) return;
  // The canvas gets the kind along with the id, because the id alone does not tell an image from a
  // particle system.
  m_Current->SetCreateParticles(group == static_cast<int>(groups->EnumLines()) - 1);
  m_Current->SetResourceId(images->GetLine(static_cast<unsigned>(image)));
}

// Appends without clearing the combo box, so a second call on the same control would list the
// settings twice. Load calls it right after binding the control.
void CBackgroundEditorMainWindow::FillSettingList() {
  auto* settings = Control<wz::gui::CComboBoxWidget>(ComboboxSettings);
  if (!settings) return;
  const wz::core::CSettingsGroup* q5 = wz::core::GetAppSettings().GetChildRef(L"Q5Settings", false);
  if (!q5) return;
  for (const wz::core::CSettingsGroup* child = q5->GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    if (child->GetId() == L"setting" && !child->GetValue(L"id").empty()) settings->AddLine(child->GetValue(L"id"));
}

void CBackgroundEditorMainWindow::OnSettingSelected() {
  auto* settings = Control<wz::gui::CComboBoxWidget>(ComboboxSettings);
  if (!m_Current || !settings) return;
  const int line = settings->GetSelectedLine();
  if (line < 0) return;
  // The background is marked only when the canvas reports that it took the setting.
  if (m_Current->SetSetting(settings->GetLine(static_cast<unsigned>(line)))) MarkModified();
}

}  // namespace q5::bge
