#include "game/ui/BubbleHelpWindow.h"

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Profile.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

using wz::misc::Vector;

namespace q5 {

namespace {

IGamePause* AsGamePause(wz::gui::CBaseWindow* window) { return dynamic_cast<IGamePause*>(window); }

// Whether the window is still in the window tree (from the main window down its child windows).
bool IsInWindowTree(const wz::gui::CBaseWindow* window) {
  wz::gui::IGuiHost* host = wz::gui::GetGuiHost();
  for (const wz::gui::CBaseWindow* w = host ? host->GetMainWindow() : nullptr; w; w = w->GetChildWindow())
    if (w == window) return true;
  return false;
}

// The innermost modal window and the screen offset of its level widget; null without a window.
wz::gui::CBaseWindow* HintParent(Vector<float>& offset) {
  wz::gui::CBaseWindow* parent = wz::gui::FindTopModalWindow();
  offset = Vector<float>();
  if (!parent) return nullptr;
  if (const wz::gui::CWidget* level = parent->GetWidget(L"q5_level_widget")) offset = level->GetOffset();
  return parent;
}

// The label's text with its first "%i" replaced by the value; the rest, "%" signs included, stays.
std::wstring ReplaceFirstInteger(const std::wstring& text, const std::wstring& value) {
  const std::size_t at = text.find(L"%i");
  if (at == std::wstring::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

}  // namespace

CBubbleHelpWindow::CBubbleHelpWindow(float x, float y, float width, float height)
    : m_PausedWindow(wz::gui::FindTopModalWindow()), m_Target(x, y), m_TargetSize(width, height) {
  if (IGamePause* game = AsGamePause(m_PausedWindow)) game->PauseGame(true);
}

void CBubbleHelpWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  UpdateLayout();
  SetCanDrag(false);
}

void CBubbleHelpWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  const bool pressedOk = action == L"pressed" && sender && (sender->GetId() == L"ok_button" || sender->GetId() == L"ok");
  if (!pressedOk && action != L"key_down_enter" && action != L"key_down_escape") return;
  AddFlags(wz::gui::CBaseWidget::FlagDead);
  // A paused window that has left the window tree may be gone.
  if (!IsInWindowTree(m_PausedWindow)) return;
  if (IGamePause* game = AsGamePause(m_PausedWindow)) game->PauseGame(false);
}

void ShowBonusBubbleHelp(const std::wstring& id, const Vector<float>& position, const Vector<float>& size) {
  if (!CProfileManager::Instance().TakeBubbleHelp(id)) return;
  Vector<float> offset;
  wz::gui::CBaseWindow* parent = HintParent(offset);
  if (!parent) return;
  wz::lua::CLua* host = wz::lua::CLua::GetLua(L"main");
  if (!host) return;
  wz::gui::CWindowPtrT bubble(
      new CBubbleHelpWindow(position.X + offset.X, position.Y + offset.Y, size.X, size.Y));
  const std::string name = wz::misc::WideToAnsi(id);
  wz::gui::CWindow* filled = sbind::CallLuaFunction<wz::gui::CWindow*>(
      *host, "help_window.fill_bonus_info_window", bubble.get(), name.c_str());
  // A script that returns no window shows nothing; the hint stays recorded.
  if (!filled) return;
  parent->AddChildWindow(wz::gui::CBaseWindowPtrT(filled));
}

void ShowGemBubbleHelp(const Vector<float>& position, const Vector<float>& size, const std::wstring& gemsForLife) {
  if (!CProfileManager::Instance().TakeBubbleHelp(L"first_gem")) return;
  Vector<float> offset;
  wz::gui::CBaseWindow* parent = HintParent(offset);
  if (!parent) return;
  wz::gui::CWindowPtrT bubble(
      new CBubbleHelpWindow(position.X + offset.X, position.Y + offset.Y, size.X, size.Y));
  const wz::core::CSettingsGroup& element =
      wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", L"q5_gem_info_window", true);
  bubble->Load(element, wz::core::GetGuiTemplates());
  if (auto* label = dynamic_cast<wz::gui::CLabelWidget*>(bubble->GetWidget(L"bonus_info_label", true)))
    label->SetText(ReplaceFirstInteger(label->GetText(), gemsForLife));
  parent->AddChildWindow(bubble);
}

}  // namespace q5
