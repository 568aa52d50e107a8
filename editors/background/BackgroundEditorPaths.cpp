// The background editor's path panel and path commands: the selected path's name, lock and line
// flags, the path list of combobox_path, point insertion and deletion, path deletion, and the
// copy and paste of a path by its name (Ctrl+C, Ctrl+V).
#include "editors/background/BackgroundEditorMainWindow.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"

namespace q5::bge {

// Shows the selected path in the panel and the path list, and carries out the path commands.
// Everything works on the current canvas's path editor, which owns the selection; without a canvas
// or a path editor the commands do nothing. A command changes the path there, marks the background
// as modified and then refreshes the controls that show what changed. Copying keeps just a path's
// name in m_CopiedPathName, so a later paste has to find the path again.
void CBackgroundEditorMainWindow::UpdatePathPanel() {
  if (!m_Current) return;
  const CPathEditorControlPtrT& paths = m_Current->GetPathEditor();
  const CPathEditorPtrT path = paths ? paths->GetSelectedPath() : CPathEditorPtrT();
  if (path) {
    SetText(EditPathName, path->GetPath().GetName());
    SetChecked(CheckboxLockPath, path->GetPath().IsLock());
    // The line flag belongs to the selected point, not to the path: with no point selected the box
    // is cleared but stays enabled.
    const CPath::CPathPoint* point = paths->GetSelectedPoint();
    SetChecked(CheckboxLinePath, point && point->IsLine());
  } else {
    SetText(EditPathName, std::wstring());
    SetChecked(CheckboxLockPath, false);
    SetChecked(CheckboxLinePath, false);
  }
  for (ControlKey key : {EditPathName, CheckboxLockPath, CheckboxLinePath}) Enable(key, path != nullptr);
}

void CBackgroundEditorMainWindow::FillPathList() {
  auto* paths = Control<wz::gui::CComboBoxWidget>(ComboboxPath);
  if (!paths) return;
  paths->ClearLines();
  if (!m_Current || !m_Current->GetPathEditor()) return;
  const CBackgroundObjectControl* selected = m_Current->GetSelectedObject();
  for (const CPathEditorPtrT& path : m_Current->GetPathEditor()->GetPaths()) {
    if (!path) continue;
    paths->AddLine(path->GetPath().GetName());
    // The row just added is the last one, so its index is the line count less one: after the third
    // AddLine it is 2.
    if (selected && selected->GetPathObject() == path)
      paths->SelectLine(static_cast<int>(paths->EnumLines()) - 1, true);
  }
}

void CBackgroundEditorMainWindow::InsertPathPoint() {
  if (!m_Current || !m_Current->GetPathEditor()) return;
  const CPathEditorPtrT path = m_Current->GetPathEditor()->GetSelectedPath();
  // The insertion reports no result here, so the point count before and after tells whether the
  // background changed.
  const std::size_t before = path ? path->GetPath().GetPoints().size() : 0;
  m_Current->GetPathEditor()->InsertPointAfterSelected();
  if (path && path->GetPath().GetPoints().size() != before) MarkModified();
}

void CBackgroundEditorMainWindow::DeletePathPoint() {
  if (!m_Current || !m_Current->GetPathEditor()) return;
  const CPathEditorControlPtrT paths = m_Current->GetPathEditor();
  const CPathEditorPtrT path = paths->GetSelectedPath();
  if (!path) return;
  // A path left with one point goes: its objects leave it first. Without a selected point
  // nothing is deleted and the objects stay.
  if (paths->GetSelectedPoint() && path->GetPath().GetPoints().size() < 3) {
    m_Current->DetachObjectsFromSelectedPath(path);
    UpdatePropertyPanel();
  }
  // Counted after the objects were detached, so the comparison below sees just the point deletion.
  const std::size_t before = path->GetPath().GetPoints().size();
  if (paths->DeleteSelectedPoint()) {
    FillPathList();
    MarkModified();
  } else if (path->GetPath().GetPoints().size() != before) {
    MarkModified();
  }
  UpdatePathPanel();
}

void CBackgroundEditorMainWindow::DeleteSelectedPath() {
  if (!m_Current || !m_Current->GetPathEditor() || !m_Current->GetPathEditor()->GetSelectedPath()) return;
  if (ShowModalDialog(L"dialog_delete_path") == 0) return;
  // The canvas is checked again because the modal dialog ran in between.
  if (!m_Current) return;
  m_Current->DeleteSelectedPath();
  MarkModified();
  FillPathList();
  UpdatePropertyPanel();
  UpdatePathPanel();
}

void CBackgroundEditorMainWindow::CopyPathName() {
  if (!m_Current || !m_Current->GetPathEditor()) return;
  if (const CPathEditorPtrT path = m_Current->GetPathEditor()->GetSelectedPath())
    m_CopiedPathName = path->GetPath().GetName();
}

void CBackgroundEditorMainWindow::PastePath() {
  if (!m_Current || !m_Current->GetPathEditor() || m_CopiedPathName.empty()) return;
  const CPathEditorControlPtrT& editor = m_Current->GetPathEditor();
  if (!editor->GetSelectedPath()) return;
  // Looked up by name in the canvas that is current now: a path renamed or deleted since the copy
  // is not found, and nothing is pasted.
  const CPathEditorPtrT source = editor->FindPath(m_CopiedPathName);
  if (!source) return;
  if (const CPathEditorPtrT copy = editor->DuplicatePath(*source)) {
    // The duplicate gets its own id and name before the list is refilled, so its row shows the
    // final name.
    copy->AssignNewId();
    copy->SetDefaultName();
    MarkModified();
  }
  FillPathList();
}

}  // namespace q5::bge
