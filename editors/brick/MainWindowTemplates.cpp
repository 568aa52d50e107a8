// The brick-template editor's template list, its four filters and the templates' life cycle:
// selection, new, save and delete.
#include <algorithm>

#include "editors/brick/MainWindow.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/LayerList.h"
#include "framework/core/Log.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/LevelData.h"
#include "game/objects/BrickTemplateRenderer.h"

namespace q5::be {

namespace {

// A list cell is enabled, visible and shows its hint.
constexpr int kListCellFlags = 7;

// Shared by every editor window of the process, never reset.
int g_NameCounter = 0;


bool PassesShape(const q5::CBrickTemplate& t, int line) {
  switch (line) {
    case 0: return true;
    case 2: return t.GetShape() == q5::CBrickTemplate::ShapeTriangle;
    case 3: return t.GetShape() == q5::CBrickTemplate::ShapeCircle;
    default: return t.GetShape() == q5::CBrickTemplate::ShapeRectangle;  // 1, and 4 and above
  }
}

bool PassesFlags(const q5::CBrickTemplate& t, int line) {
  static const unsigned kBits[] = {CMainWindow::kFlagNotNeedToWin, CMainWindow::kFlagHaveHardSide, CMainWindow::kFlagImmortal, CMainWindow::kFlagNotPhysicalObject,
                                   CMainWindow::kFlagIgnoreOtherBricks};
  if (line < 1 || line > 5) return true;
  return (t.GetFlags() & kBits[line - 1]) != 0;
}

bool PassesHitPoints(const q5::CBrickTemplate& t, int line, int lines) {
  if (line <= 0) return true;
  if (t.GetMaxHp() == line) return true;
  if (line == lines - 2 && t.GetMaxHp() >= 4) return true;
  return line == lines - 1 && (t.GetFlags() & CMainWindow::kFlagImmortal) != 0;
}

// The id counts as well as the object, so a brick that holds a different template object with the
// same id is still a user. A brick without a template uses none.
bool UsesTemplate(const q5::le::Brick& brick, const q5::CBrickTemplate& t) {
  return brick.Template && (brick.Template.get() == &t || brick.Template->GetId() == t.GetId());
}

// Serves layers and groups alike. It looks at the set's own bricks and does not descend into a
// layer's groups, so IsTemplateInUse walks those itself.
bool SetUsesTemplate(const q5::le::ObjectSet& set, const q5::CBrickTemplate& t) {
  return std::any_of(set.bricks.begin(), set.bricks.end(), [&](const q5::le::Brick& b) { return UsesTemplate(b, t); });
}

// The renderer widget of the cell's first child, or null.
q5::CBrickTemplateRendererWidget* CellWidget(q5::CFixedTableWidget& table, int row, int column) {
  wz::gui::CWidget* holder = table.GetCell(row, column);
  if (!holder || holder->GetWidgets().empty()) return nullptr;
  return dynamic_cast<q5::CBrickTemplateRendererWidget*>(holder->GetWidgets().front().get());
}

}  // namespace

// NewTemplate starts its search for a free name at this number and leaves it at the number it
// used.
int CMainWindow::GetNameCounter() { return g_NameCounter; }
void CMainWindow::SetNameCounter(int counter) { g_NameCounter = counter; }

// Gives a pointer into the registry's own settings, so inserting into its templates changes the
// registry. Null means that no setting has this name, and callers have to check for it.
q5::CBrickTemplateSetting* CMainWindow::FindSetting(const std::wstring& name) const {
  auto& settings = q5::GetBrickTemplateRegistry().GetSettings();
  auto found = q5::GetBrickTemplateRegistry().FindSetting(name);
  return found == settings.end() ? nullptr : &*found;
}

void CMainWindow::ApplyFilters() {
  const int settingLine = m_SettingFilter ? m_SettingFilter->GetSelectedLine() : 0;
  const std::wstring settingName =
      m_SettingFilter && settingLine > 0 ? m_SettingFilter->GetLine(static_cast<unsigned>(settingLine)) : std::wstring();
  const int shapeLine = m_ShapeFilter ? m_ShapeFilter->GetSelectedLine() : 0;
  const int flagLine = m_FlagsFilter ? m_FlagsFilter->GetSelectedLine() : 0;
  const int hpLine = m_HitPointsFilter ? m_HitPointsFilter->GetSelectedLine() : 0;
  const int hpLines = m_HitPointsFilter ? static_cast<int>(m_HitPointsFilter->EnumLines()) : 0;

  TemplatesT filtered;
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings()) {
    if (settingLine > 0 && setting.name != settingName) continue;
    for (const auto& entry : setting.templates) {
      const q5::CBrickTemplatePtrT& t = entry.second;
      // Null entries are dropped here, which is why the code that reads m_Filtered can dereference
      // its elements without a check.
      if (!t || !PassesShape(*t, shapeLine) || !PassesFlags(*t, flagLine) || !PassesHitPoints(*t, hpLine, hpLines))
        continue;
      filtered.push_back(t);
    }
  }
  m_Filtered.swap(filtered);
}

// Needs m_List for the cell size. FillTemplateList returns early without a list, and
// OnTemplateSelected gets here only with a template that came from one.
q5::CBrickTemplateRendererWidgetPtrT CMainWindow::MakeCellWidget(const q5::CBrickTemplatePtrT& shown) const {
  return q5::CBrickTemplateRendererWidgetPtrT(
      new q5::CBrickTemplateRendererWidget(q5::CreateBrickTemplateRenderer(shown, false), m_List->GetCellSize()));
}

// Puts m_Filtered into the list in order, because OnTemplateSelected later turns a cell back into
// an index of that vector. The current template is selected again if it still passes the filters.
void CMainWindow::FillTemplateList() {
  if (!m_List) return;
  m_List->Clear();
  // The first cell is the fallback selection. With no templates both values are -1, which selects
  // nothing.
  int selectRow = m_Filtered.empty() ? -1 : 0;
  int selectColumn = selectRow;
  for (const q5::CBrickTemplatePtrT& t : m_Filtered) {
    auto copy = m_Copies.find(t.get());
    // Unsaved edits show in the list.
    const q5::CBrickTemplatePtrT shown = copy != m_Copies.end() ? q5::CBrickTemplatePtrT(copy->second) : t;
    // With -1 for row and column the list picks the cell and returns its place, X being the column
    // and Y the row. A negative result means that the template got no cell, and the filling stops
    // there.
    const wz::misc::Vector<int> cell = m_List->SetCell(MakeCellWidget(shown), -1, -1);
    if (cell.X < 0 || cell.Y < 0) break;
    m_List->SetHintToCell(cell.Y, cell.X, shown->GetId());
    m_List->SetFlagsToCell(cell.Y, cell.X, kListCellFlags);
    // A template that has been selected before is shown through its copy, so the current one is
    // recognised by either object.
    if (shown == m_Current || (m_CurrentCopy && shown == q5::CBrickTemplatePtrT(m_CurrentCopy))) {
      selectRow = cell.Y;
      selectColumn = cell.X;
    }
  }
  m_List->SetSelectedCell(selectRow, selectColumn, true);
  m_List->UpdateLayout();
}

// The index can lie past the end, since the last row of the list need not be full. That gives
// null, which OnTemplateSelected treats as no selection.
q5::CBrickTemplatePtrT CMainWindow::GetListedTemplate(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Filtered.size())) return nullptr;
  return m_Filtered[static_cast<std::size_t>(index)];
}

void CMainWindow::ShowTemplateWidgets(bool show) {
  for (const wz::gui::CWidgetPtrT& widget : m_TemplateWidgets) {
    if (show)
      widget->RemFlags(kHiddenAndDisabled);
    else
      widget->AddFlags(kHiddenAndDisabled);
  }
}

// Brings the current template, its editor copy, the preview and the fields in line with the
// selected cell. Editing works on the copy, and the registry's template stays as it is until
// SaveTemplate.
void CMainWindow::OnTemplateSelected() {
  q5::CBrickTemplatePtrT selected;
  wz::misc::Vector<int> cell(-1, -1);
  if (m_List) {
    cell = m_List->GetSelectedCell();
    // Cells count row by row: with 4 columns, row 2 and column 1 give index 2 * 4 + 1 = 9.
    if (cell.X >= 0 && cell.Y >= 0) selected = GetListedTemplate(cell.Y * m_List->GetSizeInCells().X + cell.X);
  }
  // Selecting the same template again ends here, so refilling the list does not rebuild the
  // preview or the fields.
  if (selected == m_Current) return;
  m_Current = selected;
  if (!m_Current) {
    ShowTemplateWidgets(false);
    m_CurrentCopy.reset();
    if (m_Preview) m_Preview->SetRenderer(nullptr);
  } else {
    ShowTemplateWidgets(true);
    // The map is keyed by the address of the registry's template and taken by reference, so a copy
    // made here is stored at once. Coming back to a template finds the earlier copy with its
    // unsaved edits.
    CEditorBrickTemplatePtrT& copy = m_Copies[m_Current.get()];
    if (!copy) copy = new CEditorBrickTemplate(*m_Current);
    m_CurrentCopy = copy;
    if (m_Preview) m_Preview->SetRenderer(q5::CreateBrickTemplateRenderer(m_CurrentCopy, true));
    // The cell drew the registry's template so far. It gets a widget that draws the copy, so edits
    // show in the list too. The old child goes first because CellWidget looks at the first child.
    if (wz::gui::CWidget* holder = m_List->GetCell(cell.Y, cell.X)) {
      holder->RemoveAllWidgets();
      m_List->SetCell(MakeCellWidget(m_CurrentCopy), cell.Y, cell.X);
      m_List->SetHintToCell(cell.Y, cell.X, m_Current->GetId());
      m_List->SetFlagsToCell(cell.Y, cell.X, kListCellFlags);
    }
  }
  RefreshFields();
  RefreshEffectRenderers();
}

// The preview and the selected cell have separate renderers for the same copy, so both have to be
// synchronised after an edit.
void CMainWindow::RefreshEffectRenderers() {
  if (m_Preview && m_Preview->GetRenderer()) m_Preview->SyncRenderers();
  if (!m_List) return;
  const wz::misc::Vector<int> cell = m_List->GetSelectedCell();
  if (q5::CBrickTemplateRendererWidget* widget = CellWidget(*m_List, cell.Y, cell.X)) {
    if (widget->GetRenderer()) widget->SyncRenderers();
  }
}

// Selects the cell that shows the given template, or the first cell if none does. Resetting covers
// the flags and hit-point filters only: NewTemplate takes the shape and setting from the other
// two, so those already let the new template through.
void CMainWindow::SelectTemplateInList(bool resetFilters, const q5::CBrickTemplate* brickTemplate) {
  if (resetFilters) {
    if (m_FlagsFilter) m_FlagsFilter->SelectLine(0, true);
    if (m_HitPointsFilter) m_HitPointsFilter->SelectLine(0, true);
    // The list holds what the filters now pass even when a filter was on line 0 already.
    ApplyFilters();
    FillTemplateList();
  }
  if (!m_List) return;
  const wz::misc::Vector<int> size = m_List->GetSizeInCells();
  // The row count is not asked for. The walk ends at the first row without a cell in column 0.
  for (int row = 0; m_List->GetCell(row, 0); ++row) {
    for (int column = 0; column < size.X; ++column) {
      q5::CBrickTemplateRendererWidget* widget = CellWidget(*m_List, row, column);
      if (!widget || !widget->GetRenderer()) continue;
      const q5::CBrickTemplate* shown = widget->GetRenderer()->GetTemplate().get();
      // A selected template's cell shows its editor copy.
      auto copy = m_Copies.find(brickTemplate);
      if (shown == brickTemplate || (copy != m_Copies.end() && shown == copy->second.get())) {
        m_List->SetSelectedCell(row, column, true);
        return;
      }
    }
  }
  m_List->SetSelectedCell(0, 0, true);
}

// The copies are checked as well, because a copy that was renamed but not saved has an id the
// registry does not know yet.
bool CMainWindow::IsTemplateIdFree(const std::wstring& id) const {
  if (q5::GetBrickTemplateRegistry().FindBrickTemplate(id)) return false;
  return std::none_of(m_Copies.begin(), m_Copies.end(),
                      [&](const CopiesT::value_type& entry) { return entry.second && entry.second->GetId() == id; });
}

// Looks at the brick controls in m_Layers first, then at the level data of all campaigns,
// including bricks inside groups, and stops at the first user. SaveTemplate asks before a rename
// and DeleteTemplate before a removal.
bool CMainWindow::IsTemplateInUse(const q5::CBrickTemplate& brickTemplate) const {
  if (m_Layers) {
    for (const q5::le::CLayerPtrT& layer : *m_Layers) {
      for (const q5::le::CControlPtrT& control : *layer) {
        const auto* brick = dynamic_cast<const q5::le::CBrickControl*>(control.get());
        if (brick && UsesTemplate(brick->GetData(), brickTemplate)) return true;
      }
    }
  }
  q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
  for (unsigned c = 0; c < campaigns.EnumCampaigns(); ++c) {
    q5::le::CCampaign* campaign = campaigns.GetCampaign(c);
    if (!campaign) continue;
    for (unsigned l = 0; l < campaign->EnumLevels(); ++l) {
      q5::le::CLevelData* level = campaign->GetLevel(static_cast<int>(l));
      if (!level) continue;
      for (const q5::le::Layer& layer : level->GetContent().layers) {
        if (SetUsesTemplate(layer, brickTemplate)) return true;
        for (const q5::le::ObjectGroup& group : layer.groups) {
          if (SetUsesTemplate(group, brickTemplate)) return true;
        }
      }
    }
  }
  return false;
}

// Puts a blank template into the registry at once, without waiting for a save, and selects it.
// Returns false only when the registry has no settings at all.
bool CMainWindow::NewTemplate() {
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  std::wstring setting = L"planets";
  if (m_SettingFilter) {
    const int line = m_SettingFilter->GetSelectedLine();
    if (line > 0)
      setting = m_SettingFilter->GetLine(static_cast<unsigned>(line));
    else if (m_SettingFilter->EnumLines() > 1)
      setting = m_SettingFilter->GetLine(1);
  }
  // A name the registry lacks would leave the template in no setting: the first one takes it.
  if (!FindSetting(setting)) {
    if (registry.GetSettings().empty()) {
      wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                          L"No brick-template setting to put a new template into");
      return false;
    }
    setting = registry.GetSettings().front().name;
  }

  // The counter is not advanced after a success. The next call finds that name taken and moves on,
  // and a number whose template was deleted meanwhile can be used again.
  std::wstring name = wz::gui::MakeNumberedId(L"brick_template", g_NameCounter);
  while (!IsTemplateIdFree(name)) name = wz::gui::MakeNumberedId(L"brick_template", ++g_NameCounter);

  q5::CBrickTemplatePtrT created(new q5::CBrickTemplate());
  created->SetId(name);
  created->SetSetting(setting);
  const int shapeLine = m_ShapeFilter ? m_ShapeFilter->GetSelectedLine() : 0;
  const int shape = shapeLine == 2   ? q5::CBrickTemplate::ShapeTriangle
                    : shapeLine == 3 ? q5::CBrickTemplate::ShapeCircle
                                     : q5::CBrickTemplate::ShapeRectangle;
  created->SetShape(shape);
  std::wstring image = L"bricks_rect_blank";
  if (shapeLine > 0) {
    if (shape == q5::CBrickTemplate::ShapeCircle) image = L"bricks_circ_blank";
    if (shape == q5::CBrickTemplate::ShapeTriangle) image = L"bricks_tri_blank";
  }
  // SaveTemplate refuses a template without images, so a new one starts with a blank one that fits
  // its shape.
  created->AddImage(1, q5::CVisualImage(image));
  // The fallback above ensures that the setting exists, so the pointer is not null here.
  FindSetting(setting)->templates.insert({name, created});
  SelectTemplateInList(true, created.get());
  return true;
}

// Writes the editor copy back into the registry's template. All refusals come before the first
// change to the registry, so a refused save leaves it as it was.
bool CMainWindow::SaveTemplate() {
  if (!m_CurrentCopy || !m_Current) return false;
  // The value being typed is applied first.
  wz::gui::CWidget* focused = GetFocusedWidget();
  if (focused && std::find(m_TemplateWidgets.begin(), m_TemplateWidgets.end(), wz::gui::CWidgetPtrT(focused)) !=
                     m_TemplateWidgets.end())
    SetChildFocused(nullptr);
  // Taking the focus away runs handlers that can change the selection, so both pointers are
  // checked again.
  if (!m_CurrentCopy || !m_Current) return false;
  const CEditorBrickTemplatePtrT copy = m_CurrentCopy;
  // A save that does not happen says so, and leaving then asks before the copy is dropped.
  auto refuse = [&](const wchar_t* windowId) {
    m_UnsavedCopies.insert(copy.get());
    ShowDialog(wz::gui::CBaseWindowPtrT(new wz::gui::CWindow()), windowId);
    return false;
  };
  if (copy->GetImages().empty()) return refuse(kNotSavedWindowId);

  q5::CBrickTemplateSetting* target = FindSetting(copy->GetSetting());
  if (!target) {
    wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                        L"Brick template \"%s\" not saved: no setting \"%s\"", copy->GetId().c_str(),
                        copy->GetSetting().c_str());
    return refuse(kNotSavedWindowId);
  }
  // Templates are stored by id within their setting. If either changes, the entry has to move,
  // otherwise copying the values is enough.
  const bool renamed = copy->GetId() != m_Current->GetId();
  if (renamed || copy->GetSetting() != m_Current->GetSetting()) {
    // Levels refer to their templates by id: a used one keeps its id.
    if (renamed && IsTemplateInUse(*m_Current)) return refuse(kInUseWindowId);
    // An entry with the new id is a clash only if it holds another template.
    auto clash = target->templates.find(copy->GetId());
    if (clash != target->templates.end() && clash->second != m_Current) {
      wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                          L"Brick template \"%s\" not saved: the id is taken", copy->GetId().c_str());
      return refuse(kNotSavedWindowId);
    }
    q5::CBrickTemplateSetting* source = FindSetting(m_Current->GetSetting());
    // Without a source setting, held is only a placeholder, and each use below tests source first.
    // An entry under the old id that holds another object is left in place.
    auto held = source ? source->templates.find(m_Current->GetId()) : target->templates.end();
    if (source && held != source->templates.end() && held->second != m_Current) held = source->templates.end();
    // This has to come before the assignment below, which overwrites the old id. m_Current keeps
    // the object alive while it is in no setting.
    if (source && held != source->templates.end()) source->templates.erase(held);
    // The same object moves, so the bricks and palettes that hold it keep it.
    static_cast<q5::CBrickTemplate&>(*m_Current) = static_cast<const q5::CBrickTemplate&>(*copy);
    target->templates.insert({m_Current->GetId(), m_Current});
  } else {
    static_cast<q5::CBrickTemplate&>(*m_Current) = static_cast<const q5::CBrickTemplate&>(*copy);
  }

  m_UnsavedCopies.erase(copy.get());
  // Brick controls take over the saved values only when they are synchronised, so all of them are,
  // whichever template they use.
  if (m_Layers) {
    for (const q5::le::CLayerPtrT& layer : *m_Layers) {
      for (const q5::le::CControlPtrT& control : *layer) {
        if (auto* brick = dynamic_cast<q5::le::CBrickControl*>(control.get())) brick->SyncFromData();
      }
    }
  }
  return true;
}

// Removes the current template from the registry together with its editor copy. A template in use
// stays, and a dialog says so.
bool CMainWindow::DeleteTemplate() {
  if (!m_CurrentCopy || !m_Current) return false;
  q5::CBrickTemplateSetting* setting = FindSetting(m_Current->GetSetting());
  if (!setting) return false;
  if (IsTemplateInUse(*m_Current)) {
    ShowDialog(wz::gui::CBaseWindowPtrT(new wz::gui::CWindow()), kDeleteWindowId);
    return false;
  }
  auto found = setting->templates.find(m_Current->GetId());
  if (found != setting->templates.end() && found->second == m_Current) setting->templates.erase(found);
  // The erased map entries are not the last owners: m_Current and m_CurrentCopy hold both objects
  // until another selection replaces them.
  m_UnsavedCopies.erase(m_CurrentCopy.get());
  m_Copies.erase(m_Current.get());
  // The filtered list still holds the deleted template, so it is rebuilt before the widget is
  // filled from it.
  ApplyFilters();
  FillTemplateList();
  if (m_List) m_List->SetSelectedCell(0, 0, true);
  return true;
}

}  // namespace q5::be
