// The background editor's backgrounds: reading the file, adding, removing, switching, saving and
// the exit walk.
#include <algorithm>
#include <cwchar>

#include "editors/background/BackgroundEditorMainWindow.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ListWidget.h"

namespace q5::bge {

namespace {

// Keeps the open backgrounds in m_Open, in the order of the list control's lines, with the one
// being edited in m_Current. m_Saved holds texts as last read or written, and m_Modified marks
// canvases changed since. Saving and removing both go through WriteSnapshots with the full set of
// texts for the file, and those members change only after it succeeds, so a failed write leaves
// them as they were. Switching ends in SetCurrentBackground, which also releases a canvas that has
// left m_Open.
constexpr unsigned kHiddenDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
// Backgrounds read from one file at most; the rest is refused with a log line.
constexpr std::size_t kMaxBackgrounds = 1000;

}  // namespace

// The result -1 also serves as the sign that a canvas is no longer open, which is how
// SetCurrentBackground decides to release it.
int CBackgroundEditorMainWindow::IndexOf(const CBackgroundWidget* canvas) const {
  for (std::size_t i = 0; i < m_Open.size(); ++i)
    if (m_Open[i].get() == canvas) return static_cast<int>(i);
  return -1;
}

// Uses find and not operator[], so asking about an unknown canvas adds no entry; such a canvas
// counts as unmodified.
bool CBackgroundEditorMainWindow::IsModified(const CBackgroundWidget* canvas) const {
  const auto found = m_Modified.find(canvas);
  return found != m_Modified.end() && found->second;
}

// The pointer leads into m_Saved and holds only until that vector is changed or replaced.
const std::string* CBackgroundEditorMainWindow::GetSnapshot(const CBackgroundWidget* canvas) const {
  for (const Snapshot& saved : m_Saved)
    if (saved.source.get() == canvas) return &saved.text;
  return nullptr;
}

CBackgroundWidgetPtrT CBackgroundEditorMainWindow::NewCanvas(const std::wstring& name) {
  CBackgroundWidgetPtrT canvas(new CBackgroundWidget(name));
  if (m_Placement.present) {
    canvas->SetOffset(m_Placement.x, m_Placement.y);
    canvas->SetSize(m_Placement.width, m_Placement.height);
    // A negative layer is raised to 0 first; cast directly, -1 would become the largest unsigned
    // number.
    canvas->SetLayer(static_cast<unsigned>(std::max(0, m_Placement.layer)));
  }
  AddWidget(canvas);
  // A new canvas starts hidden and disabled, and SetCurrentBackground lifts both flags when it
  // becomes the current one.
  canvas->AddFlags(kHiddenDisabled);
  return canvas;
}

void CBackgroundEditorMainWindow::ReleaseCanvas(CBackgroundWidget* canvas) {
  if (!canvas) return;
  canvas->AddFlags(kHiddenDisabled);
  RemoveWidget(canvas);
}

void CBackgroundEditorMainWindow::LoadBackgrounds() {
  ReadBackgrounds();
  UpdatePropertyPanel();
  UpdatePathPanel();
}

void CBackgroundEditorMainWindow::ReadBackgrounds() {
  // The canvases of the previous read go with their lists.
  const std::vector<CBackgroundWidgetPtrT> previous = m_Open;
  CBackgroundWidget* current = m_Current;
  // Cleared before the canvases go, so that the SetCurrentBackground call at the end finds no old
  // canvas to hide or release again.
  m_Current = nullptr;
  for (const CBackgroundWidgetPtrT& canvas : previous) ReleaseCanvas(canvas.get());
  // A current canvas outside m_Open was not reached by the loop above. The test has to run before
  // m_Open is cleared, otherwise an open canvas would look missing and be released twice.
  if (current && IndexOf(current) < 0) ReleaseCanvas(current);
  m_Open.clear();
  m_Saved.clear();
  m_Modified.clear();
  const std::vector<const wz::core::CSettingsGroup*> elements = m_File.Read();
  if (m_File.IsDamaged())
    wz::core::TellDamagedFile(
        L"Background editor",
        {wz::misc::Utf8ToWide(m_File.GetPath()), L"Backgrounds", m_File.GetDamage(), m_File.GetKeptAs()},
        m_File.GetKeptAs().empty()
            ? L"The editor shows none of its backgrounds."
            : L"The editor shows none of its backgrounds. A save writes a new file in its place; the kept copy stays.");
  // What the canvases pass over would be lost by the next save of what they took in.
  wz::core::CSettingsReadRecord record;
  for (const wz::core::CSettingsGroup* element : elements) {
    // True when the 1001st element comes up: the first 1000 are kept and the loop ends.
    if (m_Open.size() == kMaxBackgrounds) {
      wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                          L"CBackgroundEditorMainWindow: more than %u backgrounds; the rest is not read",
                          static_cast<unsigned>(kMaxBackgrounds));
      break;
    }
    CBackgroundWidgetPtrT canvas = NewCanvas(element->GetValue(L"name"));
    canvas->ReadBackgroundXml(*element);
    m_Open.push_back(canvas);
    m_Modified[canvas.get()] = false;
    // The snapshot is written out from the canvas and not copied from the file. Exit compares
    // against text made the same way, so a mere difference in the file's formatting does not count
    // as a change.
    m_Saved.push_back({CBackgroundsFile::ElementText(*canvas), canvas, canvas->GetName()});
  }
  if (m_File.KeepWhatWasPassedOver(record))
    wz::core::TellDamagedFile(
        L"Background editor",
        {wz::misc::Utf8ToWide(m_File.GetPath()), L"Backgrounds", m_File.GetDamage(), m_File.GetKeptAs()},
        m_File.GetKeptAs().empty() ? L"The editor shows what it took in."
                                   : L"The editor shows what it took in. A save writes that in its place; the kept "
                                     L"copy stays.");
  FillBackgroundList();
  if (!m_Open.empty())
    SelectBackgroundLine(0);
  else
    SetCurrentBackground(nullptr);
  FillPathList();
}

bool CBackgroundEditorMainWindow::WriteSnapshots(const std::vector<Snapshot>& snapshots) {
  std::vector<std::string> texts;
  // A background renamed since the file was read keeps the comments inside its element.
  std::vector<wz::misc::XmlElementMove> renamed;
  for (const Snapshot& snapshot : snapshots) {
    texts.push_back(snapshot.text);
    const std::wstring& read = snapshot.source->GetNameAsRead();
    // A background without a name as read has no earlier element to take comments from. One read
    // as "background001" and now named "sky" is passed as a move from the first name to the
    // second.
    if (!read.empty() && read != snapshot.name)
      renamed.push_back({{{L"background", read}}, {{L"background", snapshot.name}}});
  }
  const bool written = m_File.Write(texts, renamed);
  // A save that had to leave the file's comments out kept it aside first: told now.
  const std::wstring path = wz::misc::Utf8ToWide(m_File.GetPath());
  // Runs whether or not the write succeeded, and the filter limits the message to this editor's
  // file.
  wz::core::TellDamagedFiles(L"Background editor", [&path](const wz::core::DamagedFile& file) {
    return wz::core::IsFileNamed(file.path, path) || file.path == path;
  });
  if (written) return true;
  ReportCannotSave();
  return false;
}

// Writes the current background's new text together with the last snapshots of the others. If A
// and B are both changed and A is current, the file gets the new A and the old B, and B stays
// marked.
bool CBackgroundEditorMainWindow::SaveBackgroundList() {
  if (!m_Current) return false;
  m_Current->StopAll();
  const CBackgroundWidgetPtrT canvas(m_Current);
  const std::string text = CBackgroundsFile::ElementText(*canvas);
  // The work is done on a copy, which replaces m_Saved only once the file has been written.
  std::vector<Snapshot> saved = m_Saved;
  const auto same = std::find_if(saved.begin(), saved.end(), [&](const Snapshot& s) { return s.source == canvas; });
  if (same != saved.end()) {
    same->text = text;
    same->name = canvas->GetName();
  } else {
    // A background added since the last read or full save has no snapshot yet, so its first save
    // appends it after the others.
    saved.push_back({text, canvas, canvas->GetName()});
  }
  if (!WriteSnapshots(saved)) return false;
  m_Saved = std::move(saved);
  m_Modified[canvas.get()] = false;
  UpdateBackgroundList();
  return true;
}

// Takes fresh texts of all open backgrounds in the order of m_Open, so added ones land at their
// place in the list and not at the end.
bool CBackgroundEditorMainWindow::SaveAllBackgrounds() {
  std::vector<Snapshot> saved;
  for (const CBackgroundWidgetPtrT& canvas : m_Open)
    saved.push_back({CBackgroundsFile::ElementText(*canvas), canvas, canvas->GetName()});
  if (!WriteSnapshots(saved)) return false;
  m_Saved = std::move(saved);
  m_Modified.clear();
  for (const CBackgroundWidgetPtrT& canvas : m_Open) m_Modified[canvas.get()] = false;
  UpdateBackgroundList();
  return true;
}

void CBackgroundEditorMainWindow::AddBackground() {
  CBackgroundWidgetPtrT canvas = NewCanvas(MakeBackgroundName());
  m_Open.push_back(canvas);
  // No snapshot is made here, so the new background stays out of the file until it is saved.
  m_Modified[canvas.get()] = false;
  FillBackgroundList();
  SelectBackgroundLine(static_cast<int>(m_Open.size()) - 1);
}

void CBackgroundEditorMainWindow::RemoveBackground() {
  if (!m_Current) return;
  // An answer of 0 cancels. m_Current is tested again because it may have changed while the dialog
  // was open.
  if (ShowModalDialog(L"dialog_remove_background") == 0 || !m_Current) return;
  // Holds a reference to the end of the method, since the canvas leaves m_Open and is released
  // while the next line is being selected.
  const CBackgroundWidgetPtrT canvas(m_Current);
  const int at = IndexOf(canvas.get());
  if (at < 0) return;
  // The file is written from the remaining snapshots, so unsaved changes in other backgrounds are
  // not saved along with the removal.
  std::vector<Snapshot> kept;
  for (const Snapshot& s : m_Saved)
    if (s.source != canvas) kept.push_back(s);
  if (!WriteSnapshots(kept)) return;
  m_Saved.erase(std::remove_if(m_Saved.begin(), m_Saved.end(), [&](const Snapshot& s) { return s.source == canvas; }),
                m_Saved.end());
  m_Modified.erase(canvas.get());
  m_Open.erase(m_Open.begin() + at);
  FillBackgroundList();
  // The line that moved up into the gap is selected, or the new last one. Of three backgrounds,
  // removing index 1 selects index 1, the former third; removing index 2 selects index 1; removing
  // the only one leaves none current.
  if (at < static_cast<int>(m_Open.size()))
    SelectBackgroundLine(at);
  else if (at > 0)
    SelectBackgroundLine(at - 1);
  else
    SetCurrentBackground(nullptr);
}

void CBackgroundEditorMainWindow::SelectBackgroundLine(int line) {
  if (auto* list = Control<wz::gui::CListWidget>(ListBackgrounds)) {
    list->SelectLine(line, true);
    return;
  }
  // Without the list the background of that line becomes current all the same.
  if (line >= 0 && line < static_cast<int>(m_Open.size())) SetCurrentBackground(m_Open[static_cast<std::size_t>(line)].get());
}

// The line number is used directly as an index into m_Open, so the two must keep the same order.
// No selection, or a line beyond the open backgrounds, leaves the current one in place.
void CBackgroundEditorMainWindow::OnBackgroundLineSelected() {
  auto* list = Control<wz::gui::CListWidget>(ListBackgrounds);
  if (!list) return;
  const int line = list->GetSelectedLine();
  if (line < 0 || line >= static_cast<int>(m_Open.size())) return;
  SetCurrentBackground(m_Open[static_cast<std::size_t>(line)].get());
}

// Null is allowed and means that no background is shown: the name field is emptied, the settings
// selection is cleared, and the lists and panels are still refreshed.
void CBackgroundEditorMainWindow::SetCurrentBackground(CBackgroundWidget* canvas) {
  CBackgroundWidget* old = m_Current;
  if (old && old != canvas) {
    old->AddFlags(kHiddenDisabled);
    // RemoveBackground takes the canvas out of m_Open before switching, so this is where a removed
    // canvas leaves the window. One that is still open is only hidden.
    if (IndexOf(old) < 0) ReleaseCanvas(old);
  }
  m_Current = canvas;
  auto* name = Control<wz::gui::CEditWidget>(EditBackgroundName);
  auto* settings = Control<wz::gui::CComboBoxWidget>(ComboboxSettings);
  if (canvas) {
    canvas->RemFlags(kHiddenDisabled);
    if (name) name->SetText(canvas->GetName());
    // The checkboxes belong to the window and not to one background, so their present state is
    // copied to each canvas as it becomes current.
    if (auto* ratio = Control<wz::gui::CCheckboxWidget>(CheckboxMaintainRatio)) canvas->SetKeepRatio(ratio->IsChecked());
    if (auto* states = Control<wz::gui::CCheckboxWidget>(CheckboxDragWithStates))
      canvas->SetDragWithStates(states->IsChecked());
    if (settings) settings->SelectLine(static_cast<int>(settings->FindLine(canvas->GetSetting())), true);
    if (auto* paths = Control<wz::gui::CCheckboxWidget>(CheckboxShowPaths)) canvas->SetShowPaths(paths->IsChecked());
  } else {
    if (name) name->SetText(std::wstring());
    if (settings) settings->SelectLine(-1, true);
  }
  UpdateBrush();
  FillObjectList();
  FillPathList();
  // The panels show the selection of the background now shown, never an object of a hidden one.
  UpdatePropertyPanel();
  UpdatePathPanel();
  ShowToolState();
}

// Takes the lowest free number, padded to three digits: with background001 and background003 open,
// the result is background002. Only the names of open backgrounds are compared, and the search
// stops at kMaxGeneratedNames.
std::wstring CBackgroundEditorMainWindow::MakeBackgroundName() const {
  for (int i = 1; i <= kMaxGeneratedNames; ++i) {
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"background%03d", i);
    const bool taken =
        std::any_of(m_Open.begin(), m_Open.end(), [&](const CBackgroundWidgetPtrT& c) { return c->GetName() == name; });
    if (!taken) return name;
  }
  return L"background";
}

// Only the first change after a save does anything; later ones return early, so the list is not
// rewritten on every edit.
void CBackgroundEditorMainWindow::MarkModified() {
  if (!m_Current || IsModified(m_Current)) return;
  m_Modified[m_Current] = true;
  UpdateBackgroundList();
}

// Clearing the lines also drops the selection, which is why ReadBackgrounds, AddBackground and
// RemoveBackground select a line afterwards.
void CBackgroundEditorMainWindow::FillBackgroundList() {
  auto* list = Control<wz::gui::CListWidget>(ListBackgrounds);
  if (!list) return;
  list->ClearLines();
  list->SelectLine(-1, false);
  for (const CBackgroundWidgetPtrT& canvas : m_Open) list->AddLine(canvas->GetName());
}

// Rewrites the lines in place, which keeps them when their number already matches. A changed
// background named "sky" is shown as "*sky".
void CBackgroundEditorMainWindow::UpdateBackgroundList() {
  auto* list = Control<wz::gui::CListWidget>(ListBackgrounds);
  if (!list) return;
  if (list->EnumLines() != m_Open.size()) FillBackgroundList();
  for (std::size_t i = 0; i < m_Open.size(); ++i)
    list->SetLine(static_cast<unsigned>(i), (IsModified(m_Open[i].get()) ? L"*" : L"") + m_Open[i]->GetName());
}

void CBackgroundEditorMainWindow::FillObjectList() {
  auto* list = Control<wz::gui::CListWidget>(ListObjects);
  if (!list) return;
  list->ClearLines();
  list->SelectLine(-1, false);
  // With no current background the list stays empty, so no objects of the previous one remain in
  // it.
  if (!m_Current) return;
  for (const CBackgroundObjectControlPtrT& object : m_Current->GetObjects()) list->AddLine(object->GetName());
}

// Asks about each modified background in turn and calls the exit handler only if no answer cancels
// and no save fails. With three marked, answering ExitSave and then ExitSaveAll saves the first
// two as they are asked about and the third without a question.
void CBackgroundEditorMainWindow::Exit() {
  // A change no command marked (a path point dragged on the canvas, say) still counts: a
  // background whose text is no longer what was read or saved asks like a marked one.
  for (const CBackgroundWidgetPtrT& canvas : m_Open) {
    if (IsModified(canvas.get())) continue;
    const std::string* saved = GetSnapshot(canvas.get());
    if (saved && *saved != CBackgroundsFile::ElementText(*canvas)) m_Modified[canvas.get()] = true;
  }
  bool saveAll = false;
  for (std::size_t i = 0; i < m_Open.size(); ++i) {
    if (!IsModified(m_Open[i].get())) continue;
    SelectBackgroundLine(static_cast<int>(i));
    // SaveBackgroundList saves whatever m_Current points to, so the switch is forced here if
    // selecting the line did not bring it about.
    if (m_Current != m_Open[i].get()) SetCurrentBackground(m_Open[i].get());
    if (saveAll) {
      // A failed save keeps the editor open with the background still marked.
      if (!SaveBackgroundList()) return;
      continue;
    }
    const int answer = AskSaveBeforeExit();
    // ExitNow leaves the remaining backgrounds unsaved and goes on to the exit, while ExitSkip
    // passes over just this one.
    if (answer == ExitNow) break;
    if (answer == ExitSkip) continue;
    if (answer != ExitSave && answer != ExitSaveAll) return;  // 0, and anything unknown, cancels
    if (!SaveBackgroundList()) return;
    saveAll = answer == ExitSaveAll;
  }
  wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogInfo, L"CBackgroundEditorMainWindow: exit");
  CallExitHandler();
}

}  // namespace q5::bge
