#include "game/ui/BubbleHelpWindow.h"

#include <cmath>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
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

// Larger gaps put the bubble far off any screen and let the placement overflow.
constexpr float kMaxGap = 100000.0f;

// A gap of the "bubble_help" constants in pixels: 0 when absent, and 0 with a line when it is not
// a number or not a sane distance.
float ReadGap(const wz::core::CSettingsGroup& constants, const wchar_t* key) {
  float gap = 0.0f;
  if (wz::core::TryReadFiniteFloat(constants, key, gap) && std::fabs(gap) <= kMaxGap) return gap;
  wz::core::LogPrintW(wz::core::GetGuiLog(), 20, L"bubble_help: \"%s\" is not a gap in pixels (\"%s\"), read as 0",
                      key, constants.GetValue(key).c_str());
  return 0.0f;
}

// Half the renderer's virtual screen, truncated to whole pixels; (0, 0) without a renderer.
Vector<int> HalfScreen() {
  wz::gui::IGuiHost* host = wz::gui::GetGuiHost();
  const wz::graphics::CRenderer* renderer = host ? host->GetRenderer() : nullptr;
  if (!renderer) return Vector<int>();
  const Vector<int> source = renderer->GetSourceResolution();
  return Vector<int>(source.X / 2, source.Y / 2);
}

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
  if (IGamePause* game = AsGamePause(m_PausedWindow)) {
    game->PauseGame(true);
    m_HoldsPause = true;
  }
}

CBubbleHelpWindow::~CBubbleHelpWindow() = default;

void CBubbleHelpWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  UpdateLayout();
  const wz::core::CSettingsGroup& constants = wz::core::GetConstants().GetChild(L"bubble_help");
  // A second load replaces the arrow rather than leaving the first one behind.
  if (m_Arrow) m_Arrow->AddFlags(FlagDead);
  m_Arrow = new wz::gui::CImageWidget(constants.GetValue(L"arrow_image"), std::wstring(), 0, 0);
  const float arrowGap = ReadGap(constants, L"arrow_bonus_size");
  const float windowGap = ReadGap(constants, L"window_arrow_size");
  AddWidget(m_Arrow);
  m_Arrow->SetOffset(0.0f, 0.0f);
  Place(arrowGap, windowGap);
  SetCanDrag(false);
}

void CBubbleHelpWindow::Place(float arrowGap, float windowGap) {
  const Vector<int> half = HalfScreen();
  const Vector<float>& size = GetSize();
  const Vector<float>& arrow = m_Arrow->GetSize();
  const float x = m_Target.X, y = m_Target.Y;
  const bool right = x > static_cast<float>(half.X);
  const bool lower = y > static_cast<float>(half.Y);
  const float gaps = arrowGap + windowGap;
  Vector<float> window, arrowAt;
  if (right) {
    window.X = x - size.X - arrow.X - m_TargetSize.X / 2.0f - gaps;
    arrowAt.X = size.X + windowGap;
  } else {
    window.X = x + arrow.X + m_TargetSize.X / 2.0f + gaps;
    arrowAt.X = -windowGap;
  }
  // The arrow image is turned about the arrow widget's top left corner, so each angle also moves
  // the picture into the quarter beside that corner that faces the object.
  float angle = 180.0f;
  if (lower) {
    angle += right ? 180.0f : 270.0f;
    window.Y = y - size.Y - arrow.Y - m_TargetSize.Y / 2.0f - gaps;
    arrowAt.Y = size.Y + windowGap;
  } else {
    if (right) angle += 90.0f;
    window.Y = y + arrow.Y + m_TargetSize.Y / 2.0f + gaps;
    arrowAt.Y = -windowGap;
  }
  if (!std::isfinite(window.X) || !std::isfinite(window.Y)) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), 20, L"bubble_help: the object's place (%g, %g) is not finite, not placed",
                        static_cast<double>(x), static_cast<double>(y));
    window = Vector<float>();
  }
  SetOffset(window.X, window.Y);
  m_Arrow->SetOffset(arrowAt.X, arrowAt.Y);
  m_Arrow->GetImage().SetTransformationMatrix(wz::misc::MatrixRotation(wz::core::DegToRad(angle)));
}

void CBubbleHelpWindow::SetOffset(float x, float y) {
  const Vector<float> move(x - GetOffset().X, y - GetOffset().Y);
  wz::gui::CWindow::SetOffset(x, y);
  if (m_Arrow) m_Arrow->SetOffset(m_Arrow->GetOffset().X - move.X, m_Arrow->GetOffset().Y - move.Y);
}

void CBubbleHelpWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  const bool pressedOk = action == L"pressed" && sender && (sender->GetId() == L"ok_button" || sender->GetId() == L"ok");
  if (!pressedOk && action != L"key_down_enter" && action != L"key_down_escape") return;
  AddFlags(FlagDead);
  if (m_Arrow) m_Arrow->AddFlags(FlagHidden);
  if (!m_HoldsPause) return;
  m_HoldsPause = false;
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
  // A script that returns no window shows nothing; the hint stays recorded. The bubble that is
  // not shown gives its pause back, or the game would stay paused with nothing to close.
  if (filled != bubble.get()) bubble->OnChildAction(L"key_down_escape", nullptr);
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
