#pragma once
// The rig of the editor dialogs' tests: the application's settings (the "GUI" windows a test
// gives, or the game folder's), a GUI host whose nested loops the test answers, and a parent
// window the dialogs open over. Each modal loop runs the test's step once on the innermost
// window when it is a dialog; a message window (a plain window) is recorded by its id and closed
// as its OK's action does.
// Keys, typing and buttons reach the dialog through its own handlers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/level/edit/Dialog.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPaths.h"

namespace wz::test {

// One step per nested loop; EndModal marks the innermost running loop as left.
class DialogHost : public TestGuiHost {
 public:
  void RunNestedLoop() override {
    m_Left.push_back(false);
    TestGuiHost::RunNestedLoop();
    m_Left.pop_back();
  }
  void LeaveLoop() override {
    if (!m_Left.empty()) m_Left.back() = true;
  }
  // Whether the innermost running loop was asked to end.
  bool IsLeft() const { return !m_Left.empty() && m_Left.back(); }
  int Depth() const { return static_cast<int>(m_Left.size()); }
  // The main window, as the program's host has one (tips show in the top window under it); none
  // unless a test sets it.
  wz::gui::CBaseWindow* GetMainWindow() const override { return main; }
  wz::gui::CBaseWindow* main = nullptr;

 private:
  std::vector<bool> m_Left;
};

constexpr int kKeyBackspace = 8;

// Replaces the edit's text by typing, the edit focused as a click leaves it.
inline void TypeInto(wz::gui::CWindow& dialog, wz::gui::CEditWidget& edit, const std::wstring& text) {
  dialog.SetChildFocused(&edit);
  edit.SelectText(0, static_cast<int>(edit.GetText().size()));
  dialog.OnKeyDown(kKeyBackspace, 0, 0, false);
  for (const wchar_t c : text) dialog.OnChar(c, 0, 0, false);
}

// What the button does when it is clicked.
inline void PressButton(wz::gui::CWindow& dialog, const wchar_t* buttonId) {
  wz::gui::CWidget* button = dialog.GetWidget(buttonId, true);
  ASSERT_NE(button, nullptr) << wz::misc::WideToAnsi(buttonId);
  dialog.OnChildAction(L"pressed", button);
}

// The innermost window open over `root`.
inline wz::gui::CBaseWindow* Innermost(wz::gui::CBaseWindow* root) {
  while (root->GetChildWindow()) root = root->GetChildWindow();
  return root;
}

class DialogRig : public ::testing::Test {
 protected:
  void SetUp() override {
    wz::gui::RegisterStandardWidgets();
    parent = new wz::gui::CWindow();
    parent->SetSize(800, 600);
    host.onLoop = [this] { Answer(); };
  }
  void TearDown() override { host.onLoop = nullptr; }

  // The "GUI" group: these windows (and "GUITemplates" empty).
  void SetGui(const std::string& windows) {
    ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUI>" + windows + "</GUI>"));
    ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUITemplates/>"));
  }
  // The game folder's layouts and templates.
  void LoadShippedGui() {
    for (const char* file : {"properties/gui.xml", "properties/guitemplates.xml"})
      ASSERT_TRUE(services.settings.LoadXml(wz::misc::AnsiToWide(std::string(WZ_DATA_DIR) + "/" + file))) << file;
  }

  // Shows the dialog from its window element over the parent; `step` acts on it in its loop.
  int Run(const q5::le::CDialogPtrT& dialog, const std::wstring& id, std::function<void()> step) {
    m_Step = std::move(step);
    const int result = wz::gui::LoadCenteredWindow(dialog, id, parent.get());
    m_Step = nullptr;
    return result;
  }

  static constexpr int kBackspace = kKeyBackspace;
  static void Type(wz::gui::CWindow& dialog, wz::gui::CEditWidget& edit, const std::wstring& text) {
    TypeInto(dialog, edit, text);
  }
  static bool Key(wz::gui::CWindow& dialog, int key, bool broadcast = false) {
    return dialog.OnKeyDown(key, 0, 0, broadcast);
  }
  static void Press(wz::gui::CWindow& dialog, const wchar_t* buttonId) { PressButton(dialog, buttonId); }

  TestServices services;
  DialogHost host;
  wz::gui::CWindowPtrT parent;
  // The message windows opened, in order.
  std::vector<std::wstring> messages;

 private:
  void Answer() {
    wz::gui::CBaseWindow* innermost = Innermost(parent.get());
    if (!dynamic_cast<q5::le::CDialog*>(innermost)) {
      messages.push_back(innermost->GetId());
      innermost->EndModal(1);
      return;
    }
    if (m_Step) m_Step();
  }

  std::function<void()> m_Step;
};

}  // namespace wz::test
