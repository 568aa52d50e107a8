#pragma once
// The background editor in the real application, headless: the program in its "bge" mode on a
// copy of the game folder, its main script building the editor's window through q5.bge. The
// editor's questions are answered from the toolkit host's nested loop: each question takes the
// next of `answers` (0 when none is left) through its "answer_N" button, as a click would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/background/BackgroundEditorMainWindow.h"
#include "editors/background/PanelWidget.h"
#include "framework/core/Settings.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageBoxWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "game/play/Background.h"
#include "script/Lua.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace wz::test {

using q5::bge::CBackgroundEditorMainWindow;
using q5::bge::CBackgroundWidget;
using BgeKey = CBackgroundEditorMainWindow::ControlKey;

class BackgroundEditorApp : public ::testing::Test {
 protected:
  void SetUp() override {
    work.CopyGameData(WZ_GAME_DATA);
    work.WriteSettings();
    KeepFirstBackground();
  }
  void TearDown() override { Stop(); }

  // The program as the entry point runs it in the editor's mode: loaded, then the main script.
  void Start() {
    app = wz::test::MakeGameApp(host);
    app->SetMode(q5::IGameApplication::ModeBackgroundEditor);
    ASSERT_TRUE(app->Init());
    app->Load();
    app->RunMainScript();
    Frame();
    editor = dynamic_cast<CBackgroundEditorMainWindow*>(app->GetMainWindow());
    ASSERT_NE(editor, nullptr);
    // The questions run their loops on the test's host, which `answers` drives.
    guiHost = std::make_unique<wz::test::TestGuiHost>();
    guiHost->onLoop = [this] {
      ++asked;
      wz::gui::CBaseWindow* dialog = editor->GetChildWindow();
      ASSERT_NE(dialog, nullptr);
      if (auto* label = dynamic_cast<wz::gui::CLabelWidget*>(dialog->GetWidget(L"label_question", true)))
        questions.push_back(label->GetText());
      const int answer = answers.empty() ? 0 : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      // Through the window's own script, as its button would.
      auto* button = dynamic_cast<wz::gui::CWidget*>(dialog->GetWidget(L"answer_" + std::to_wstring(answer), true));
      ASSERT_NE(button, nullptr) << answer;
      dialog->OnChildAction(L"pressed", button);
    };
  }
  void Stop() {
    if (!app) return;
    guiHost.reset();
    wz::gui::SetGuiHost(app.get());
    editor = nullptr;
    app->SetMainWindow(nullptr);
    Frame();
    app->PerformShutdown();
    app.reset();
  }
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }

  template <class T>
  T* Get(BgeKey key) const {
    return dynamic_cast<T*>(editor->GetControl(key));
  }
  void Press(BgeKey key) { editor->OnChildAction(L"pressed", editor->GetControl(key)); }
  std::vector<std::wstring> Lines(BgeKey key) const {
    std::vector<std::wstring> lines;
    if (auto* list = Get<wz::gui::CListWidget>(key))
      for (unsigned i = 0; i < list->EnumLines(); ++i) lines.push_back(list->GetLine(i));
    if (auto* combo = Get<wz::gui::CComboBoxWidget>(key))
      for (unsigned i = 0; i < combo->EnumLines(); ++i) lines.push_back(combo->GetLine(i));
    return lines;
  }
  // A right click on the current canvas at that point of the window: a new object of the brush.
  void RightClick(int x, int y) {
    EXPECT_TRUE(editor->OnMouseDown(wz::misc::Vector<int>(x, y), wz::gui::CBaseWidget::RightButton, 0, false));
    editor->OnMouseUp(wz::misc::Vector<int>(x, y), wz::gui::CBaseWidget::RightButton, 0, false);
  }
  void SelectBackground(int line) { Get<wz::gui::CListWidget>(BgeKey::ListBackgrounds)->SelectLine(line, true); }
  std::filesystem::path File() const { return work.Path() / "properties" / "backgrounds.xml"; }
  // The tests count on the shipped "demo" alone in the file: the backgrounds after the first (the
  // level editor's other choices) go.
  void KeepFirstBackground() const {
    std::string text = Slurp(File());
    const std::size_t first = text.find("<background ");
    const std::size_t second = first == std::string::npos ? first : text.find("  <background ", first + 1);
    const std::size_t end = text.rfind("</Backgrounds>");
    if (second == std::string::npos || end == std::string::npos || end < second) return;
    text.erase(second, end - second);
    std::ofstream(File(), std::ios::binary) << text;
  }
  void WithoutFile() { std::filesystem::remove(File()); }

  wz::test::GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
  std::unique_ptr<wz::test::TestGuiHost> guiHost;
  CBackgroundEditorMainWindow* editor = nullptr;
  std::vector<int> answers;
  std::vector<std::wstring> questions;
  int asked = 0;
};

}  // namespace wz::test
