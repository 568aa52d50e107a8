// The canvas end to end, headless: a right click makes an object, a drag moves it, a key point at
// 2 s with interpolation and another drag give it a move, three presses of the path creation tool
// make a path that the lock question (answered by the host's nested loop) closes. The element is
// written to a file as the backgrounds file holds it, loaded into the settings tree and played by
// the game's own background: at 1 s it draws the picture where the canvas draws it at 1 s. And
// the game folder's data for the canvas: time line, gizmo pictures and the lock question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "editors/background/BackgroundWidget.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "game/play/Background.h"
#include "tests/core/TempFolder.h"
#include "tests/editors/background/CanvasRig.h"
#include "tests/support/WorkingFolder.h"

namespace {

using q5::bge::CBackgroundWidget;
using wz::gui::CBaseWidget;

struct Box {
  int left = 100000, top = 100000, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

class CanvasEndToEnd : public wz::test::CanvasRig {
 protected:
  // The box of the pixels of that colour in the last frame.
  Box Find(std::uint32_t rgb) const {
    Box box;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (At(x, y) != rgb) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
    return box;
  }
};

TEST_F(CanvasEndToEnd, TheGameDrawsTheWrittenElementAsTheCanvasDoes) {
  int asked = 0;
  host->onLoop = [&] {
    ++asked;
    ASSERT_NE(window->GetChildWindow(), nullptr);
    window->GetChildWindow()->OnKeyDown(13, 0, 0, false);  // Enter: yes
  };
  // A right click: an object of "quads" centred on (60, 60), its key state at 0.
  canvas->SetResourceId(L"quads");
  ASSERT_TRUE(Press(60, 60, CBaseWidget::RightButton));
  q5::bge::CBackgroundObjectControl* object = canvas->GetSelectedObject();
  ASSERT_NE(object, nullptr);
  // A drag by (20, 10).
  Press(60, 60);
  MoveTo(70, 65);
  MoveTo(80, 70);
  Release(80, 70);
  EXPECT_EQ(object->GetOffset(), Vec(70.0f, 60.0f));
  // A key point at 2 s that moves from the one at 0, then a drag of (100, 60) stored into it.
  canvas->GetTimeLine()->SetValue(2.0f);
  canvas->InsertKeyPoint(true);
  ASSERT_EQ(object->GetKeyStates().size(), 2u);
  ASSERT_EQ(object->GetCurrentKeyState(), object->GetKeyStates()[1].get());
  Press(80, 70);
  MoveTo(130, 100);
  MoveTo(180, 130);
  Release(180, 130);
  EXPECT_EQ(object->GetOffset(), Vec(170.0f, 120.0f));
  // A three-point path, closed by the answer to the lock question.
  canvas->SetTool(CBackgroundWidget::ToolCreatePath);
  for (IV p : {IV(20, 200), IV(150, 220), IV(300, 190)}) Press(p.X, p.Y);
  canvas->SetTool(CBackgroundWidget::ToolSelect);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(canvas->GetPathEditor()->GetPaths().size(), 1u);
  EXPECT_TRUE(canvas->GetPathEditor()->GetPaths()[0]->GetPath().IsLock());
  EXPECT_GE(owner->Count(L"add_path"), 1);
  EXPECT_GE(owner->Count(L"on_add_object"), 1);

  // Written as the backgrounds file holds it.
  wz::test::TempFolder folder;
  const std::string file = folder / "backgrounds.xml";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("<?xml version=\"1.0\"?>\r\n<Backgrounds>\r\n", out);
  canvas->WriteBackgroundXml(out, 1);
  std::fputs("</Backgrounds>\r\n", out);
  ASSERT_EQ(std::fclose(out), 0);
  ASSERT_TRUE(services->settings.LoadXml(folder.Wide("backgrounds.xml")));
  const wz::core::CSettingsGroup* element =
      wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", L"bg", true);
  ASSERT_NE(element, nullptr);
  q5::CBackground game;
  game.Load(element);
  ASSERT_EQ(game.GetObjects().size(), 1u);
  ASSERT_EQ(game.GetPaths().size(), 1u);
  EXPECT_TRUE(game.GetPaths().front().IsLock());

  // Both played for one second of the same clock.
  canvas->Select(nullptr);
  canvas->SetShowPaths(false);
  services->At(10000.0);
  canvas->PlayAll();
  game.Stop();
  game.Play();
  services->At(11000.0);
  canvas->Update();
  game.Update();

  DrawCanvas();
  const Box red = Find(0xFF0000u), yellow = Find(0xFFFF00u);
  Frame([&] { game.Draw(renderer.get()); });
  const Box gameRed = Find(0xFF0000u), gameYellow = Find(0xFFFF00u);
  ASSERT_FALSE(red.Empty());
  ASSERT_FALSE(gameRed.Empty());
  // Halfway between the two key states: (120, 90), 20 x 20, red quarter on the top left.
  EXPECT_NEAR(red.left, 120, 2);
  EXPECT_NEAR(red.top, 90, 2);
  for (const auto& pair : {std::make_pair(red, gameRed), std::make_pair(yellow, gameYellow)}) {
    EXPECT_NEAR(pair.first.left, pair.second.left, 2);
    EXPECT_NEAR(pair.first.top, pair.second.top, 2);
    EXPECT_NEAR(pair.first.right, pair.second.right, 2);
    EXPECT_NEAR(pair.first.bottom, pair.second.bottom, 2);
  }
}

}  // namespace

namespace {

using q5::bge::CBackgroundWidget;

// The game folder's data for the canvas: its time line, the gizmo's pictures and the lock
// question, answered by the question's own "ok" and "cancel" buttons.
class ShippedCanvasData : public wz::test::GuiDrawTest {
 protected:
  ShippedCanvasData() : GuiDrawTest(640, 480) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(m_GameFolder.Enter(WZ_DATA_DIR));
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    for (const char* file : {"properties/resources.xml", "properties/fonts.xml", "properties/gui.xml",
                             "properties/guitemplates.xml"})
      ASSERT_TRUE(services.settings.LoadXml(wz::misc::AnsiToWide(std::string(file)))) << file;
    for (const wchar_t* group : {L"bge_timeline", L"bge_canvas"})
      manager->LoadResources(services.settings.GetChildByAttribute(L"group", L"id", group, true));
    host.renderer = renderer.get();
    window->SetSize(640.0f, 480.0f);
    // The layout's buttons and labels, as the application registers them at start-up.
    wz::gui::RegisterStandardWidgets();
  }
  void TearDown() override {
    if (window) window->RemoveAllWidgets();
    window.reset();
    manager.reset();
    m_GameFolder.Leave();
    GuiDrawTest::TearDown();
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::unique_ptr<wz::core::CResourceManager> manager;
  wz::gui::CWindowPtrT window{new wz::gui::CWindow()};

 private:
  wz::test::WorkingFolder m_GameFolder;
};

TEST_F(ShippedCanvasData, TimeLineGizmoAndTheLockQuestion) {
  q5::bge::CBackgroundWidgetPtrT canvas(new CBackgroundWidget(L"shipped"));
  canvas->SetSize(640.0f, 480.0f);
  window->AddWidget(canvas);
  EXPECT_EQ(canvas->GetTimeLine()->GetId(), L"bge_imageobject_timeline");
  EXPECT_FLOAT_EQ(canvas->GetTimeLine()->GetLength(), 60.0f);
  EXPECT_EQ(canvas->GetGizmo()->GetTransformPoint(0)->GetSize(), wz::misc::Vector<float>(8.0f, 8.0f));
  EXPECT_EQ(canvas->GetGizmo()->GetRotationHandle(0)->GetSize(), wz::misc::Vector<float>(12.0f, 12.0f));

  const char* pressed[] = {"ok", "cancel"};
  int round = 0;
  host.onLoop = [&] {
    wz::gui::CBaseWindow* question = window->GetChildWindow();
    ASSERT_NE(question, nullptr);
    auto* button = dynamic_cast<wz::gui::CWidget*>(question->GetWidget(wz::misc::AnsiToWide(pressed[round]), true));
    ASSERT_NE(button, nullptr) << pressed[round];
    question->OnChildAction(L"pressed", button);
  };
  for (round = 0; round < 2; ++round) {
    canvas->SetTool(CBackgroundWidget::ToolCreatePath);
    for (int x : {100, 200, 300}) canvas->OnMouseDown(wz::misc::Vector<int>(x, 100 + 100 * round), 0, 0, false);
    canvas->SetTool(CBackgroundWidget::ToolSelect);
    ASSERT_EQ(canvas->GetPathEditor()->GetPaths().size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(canvas->GetPathEditor()->GetPaths()[round]->GetPath().IsLock(), round == 0) << pressed[round];
  }
}

}  // namespace
