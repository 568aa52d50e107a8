// The level editor's keys and its placing mode (tool 4): the digit keys choose the tools, Escape
// asks the scripts to leave, F6 starts the play test, Delete deletes; a left press in the view
// places the item chosen in the side panel's palettes under the pointer.
#include <cmath>

#include "editors/level/window/MainWindow.h"
#include "editors/level/window/SpecialObjectWidget.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/gui/ImageWidget.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "platform/window/VirtualKeys.h"
#include "script/Lua.h"

namespace q5::le {

namespace {

using wz::window::Vk0;
using wz::window::VkDelete;
using wz::window::VkEscape;
using wz::window::VkF1;
// The tool each digit key from 1 to 6 chooses.
constexpr int kToolOfDigit[] = {CLevelEditorMainWindow::ToolCreateObject, CLevelEditorMainWindow::ToolSelectControl,
                                CLevelEditorMainWindow::ToolCreatePath,   CLevelEditorMainWindow::ToolSelectPath,
                                CLevelEditorMainWindow::ToolEditPath,     CLevelEditorMainWindow::ToolBatchMoving};

// The palette's selected cell: whether there is one, and the item it holds (the cell widget's
// first child, or null).
bool ChosenItem(q5::CFixedTableWidget* table, wz::gui::CWidget*& item, std::wstring& hint) {
  item = nullptr;
  if (!table) return false;
  const wz::misc::Vector<int> cell = table->GetSelectedCell();
  if (cell.X < 0 || cell.Y < 0) return false;
  const wz::gui::CWidget* holder = table->GetCell(cell.Y, cell.X);
  if (holder && !holder->GetWidgets().empty()) item = holder->GetWidgets().front().get();
  hint = table->GetHintOfCell(cell.Y, cell.X);
  return true;
}

}  // namespace

bool CLevelEditorMainWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast)) return true;
  if (key == VkEscape) {
    // Leaving writes what the editor holds; when that fails the user says whether to go.
    if (!WriteEditorFiles(false) && !ConfirmLeaveUnsaved()) return true;
    wz::lua::CLua* host = GetLuaHost() ? GetLuaHost() : wz::lua::CLua::GetLua(L"main");
    CallLuaFunction(host, "q5_le_window.on_quit", this);
    return false;
  }
  if (key == VkF1 + 5 && m_campaign && m_level) {
    StartPlayTest();
    return true;
  }
  if (key == VkDelete) {
    DeleteSelected();
    return false;
  }
  if (key >= Vk0 + 1 && key < Vk0 + 1 + static_cast<int>(std::size(kToolOfDigit)))
    SelectTool(kToolOfDigit[key - (Vk0 + 1)]);
  return false;
}

bool CLevelEditorMainWindow::OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (wz::gui::CWindow::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (broadcast) return false;
  if (button != LeftButton || m_currentTool != ToolCreateObject || !m_view ||
      !m_view->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y)) || !m_campaign || !m_level)
    return true;
  // The view's contents are drawn from its own corner, moved by its scroll offset: the object
  // lands under the pointer.
  const Vec offset = m_view->GetViewOffset();
  const wz::misc::Vector<float>& corner = m_view->GetOffset();
  const Vec position(static_cast<float>(pos.X - static_cast<int>(corner.X) - static_cast<int>(std::trunc(offset.X))),
                     static_cast<float>(pos.Y - static_cast<int>(corner.Y) - static_cast<int>(std::trunc(offset.Y))));

  wz::gui::CWidget* item = nullptr;
  std::wstring hint;
  if (ChosenItem(m_brickTemplatesList.get(), item, hint)) {
    auto* cell = dynamic_cast<q5::CBrickTemplateRendererWidget*>(item);
    if (cell && cell->GetRenderer() && cell->GetRenderer()->GetTemplate())
      CreateBrick(cell->GetRenderer()->GetTemplate(), position);
  } else if (ChosenItem(m_imageTable.get(), item, hint)) {
    if (dynamic_cast<wz::gui::CImageWidget*>(item)) CreateImage(hint, position);
  } else if (ChosenItem(m_specialObjectTable.get(), item, hint)) {
    if (auto* cell = dynamic_cast<CSpecialObjectWidget*>(item)) CreateSpecialObject(cell->GetSpecialObject(), position);
  } else if (m_createLightButton && m_createLightButton->GetButtonState() == wz::gui::CButtonWidget::StateDisabled) {
    CreateLight(position);
  }
  return true;
}

}  // namespace q5::le
