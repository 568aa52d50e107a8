#pragma once
// The rig of the effect-list dialog's and the bonus table window's tests, headless on the game
// folder's data: the layouts and their templates, pictures and fonts, the effect definitions and
// the possible-effects file in the application's settings, a GUI host whose nested loops the test
// answers and a parent window the windows open over. In each modal loop the test's step runs once
// on the window under test; a window opened over it (an effect's edit window) gets the inner step,
// or is closed with 1 when there is none.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WorkingFolder.h"

namespace wz::test {

class EditorWindowRig : public GuiDrawTest {
 protected:
  EditorWindowRig() : GuiDrawTest(800, 600) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(m_GameFolder.Enter(WZ_DATA_DIR));
    wz::gui::RegisterStandardWidgets();
    for (const wchar_t* file :
         {L"properties/resources.xml", L"properties/fonts.xml", L"properties/gui.xml", L"properties/guitemplates.xml",
          L"properties/effects.xml", L"properties/particle.xml"})
      ASSERT_TRUE(services.settings.LoadXml(file)) << wz::misc::WideToAnsi(file);
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    manager->LoadResources(*services.settings.GetChildRef(L"Resources"));
    manager->LoadResources(*services.settings.GetChildRef(L"Fonts"));
    parent = new wz::gui::CWindow();
    parent->SetSize(800, 600);
    host.onLoop = [this] { Answer(); };
  }
  void TearDown() override {
    host.onLoop = nullptr;
    parent.reset();
    manager.reset();
    m_GameFolder.Leave();
    GuiDrawTest::TearDown();
  }

  // Adds a settings file of the game folder, or a document, to the application's settings.
  void LoadFile(const wchar_t* file) {
    ASSERT_TRUE(services.settings.LoadXml(file)) << wz::misc::WideToAnsi(file);
  }
  void LoadDocument(const std::string& xml) {
    ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml)) << xml;
  }

  // Shows the window from its layout over the parent; `step` acts on it in its loop, `inner` on a
  // window opened over it.
  int Run(const wz::gui::CBaseWindowPtrT& window, const std::wstring& id, std::function<void()> step,
          std::function<void(wz::gui::CBaseWindow&)> inner = nullptr) {
    m_Window = window.get();
    m_Step = std::move(step);
    m_Inner = std::move(inner);
    const int result = wz::gui::LoadCenteredWindow(window, id, parent.get());
    m_Step = nullptr;
    m_Inner = nullptr;
    m_Window = nullptr;
    return result;
  }

  TestServices services;
  DialogHost host;
  std::unique_ptr<wz::core::CResourceManager> manager;
  wz::gui::CWindowPtrT parent;
  int innerWindows = 0;  // windows opened over the one under test

 private:
  void Answer() {
    wz::gui::CBaseWindow* innermost = Innermost(parent.get());
    if (innermost == m_Window) {
      if (m_Step) m_Step();
      return;
    }
    ++innerWindows;
    if (m_Inner)
      m_Inner(*innermost);
    else
      innermost->EndModal(1);
  }

  wz::gui::CBaseWindow* m_Window = nullptr;
  std::function<void()> m_Step;
  std::function<void(wz::gui::CBaseWindow&)> m_Inner;
  WorkingFolder m_GameFolder;
};

}  // namespace wz::test
