// The mouse cursor: states, system cursors, custom images from the resource manager drawn centred
// on the mouse position. Headless: SDL's offscreen video driver and an offscreen renderer.
#include "framework/gui/Cursor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/window/Window.h"
#include "tests/graphics/TestImages.h"

namespace {

using wz::gui::CCursor;
using wz::window::SystemCursor;

// The system cursor last shown (headless video drivers have no cursor shapes of their own).
SystemCursor g_Shown = SystemCursor::Arrow;
SystemCursor GetSystemCursor() { return g_Shown; }
bool Show(SystemCursor cursor) {
  g_Shown = cursor;
  return true;
}

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(wz::window::StartVideo()) << wz::window::GetLastError();
    m_Scene = std::make_unique<wz::test::ResourceScene>();
    ASSERT_TRUE(m_Scene->ok);
  }
  void TearDown() override {
    m_Scene.reset();
    wz::window::StopVideo();
  }

  // One mouse move as the window holder runs it: position, the widgets' choice, then Apply.
  void Move(CCursor& cursor, int x, int y, int widgetChoice = -1) {
    cursor.SetPosition(x, y);
    if (widgetChoice >= 0) cursor.SetCursor(widgetChoice);
    cursor.Apply();
  }

  std::unique_ptr<wz::test::ResourceScene> m_Scene;
};

TEST_F(Cursor, StartsInNoStateAndTheFirstMoveShowsThePointer) {
  CCursor cursor(Show);
  EXPECT_EQ(cursor.GetCursor(), CCursor::kStateNone);
  EXPECT_FALSE(cursor.IsCustomCursorsEnabled());
  EXPECT_EQ(cursor.GetPosition(), wz::misc::Vector<int>(0, 0));
  EXPECT_EQ(cursor.GetCurrentImage(), nullptr);
  g_Shown = SystemCursor::IBeam;
  cursor.Apply();  // no system cursor belongs to the first state: nothing changes
  EXPECT_EQ(GetSystemCursor(), SystemCursor::IBeam);
  Move(cursor, 5, 6);
  EXPECT_EQ(cursor.GetCursor(), CCursor::StatePointer);
  EXPECT_EQ(cursor.GetPosition(), wz::misc::Vector<int>(5, 6));
  EXPECT_EQ(GetSystemCursor(), SystemCursor::Arrow);
  EXPECT_EQ(&CCursor::Instance(), &CCursor::Instance());
  // The program's cursor shows the window layer's cursors; hiding works on any driver.
  CCursor::Instance().EnableCustomCursors(true);
  CCursor::Instance().Apply();
  EXPECT_EQ(wz::window::GetSystemCursor(), SystemCursor::None);
  CCursor::Instance().EnableCustomCursors(false);
}

TEST_F(Cursor, EveryMoveStartsFromThePointerAndWidgetsChooseTheRest) {
  CCursor cursor(Show);
  struct Step {
    int choice;
    SystemCursor shown;
  } const steps[] = {
      {CCursor::StateHand, SystemCursor::Hand},   // over a button
      {-1, SystemCursor::Arrow},                  // onto the background: nobody asks
      {CCursor::StateText, SystemCursor::IBeam},  // over an edit field
      {CCursor::StateText, SystemCursor::IBeam},
      {-1, SystemCursor::Arrow},
  };
  for (const Step& s : steps) {
    Move(cursor, 10, 10, s.choice);
    EXPECT_EQ(GetSystemCursor(), s.shown) << s.choice;
  }
  // A state set between moves only shows at the next Apply.
  cursor.SetCursor(CCursor::StateHand);
  EXPECT_EQ(GetSystemCursor(), SystemCursor::Arrow);
  cursor.Apply();
  EXPECT_EQ(GetSystemCursor(), SystemCursor::Hand);
}

TEST_F(Cursor, CustomCursorsAreImagesCentredOnTheMouse) {
  m_Scene->AddTexture("gui_cursors_pointer", 6, 4, 0xFFFF0000u);
  m_Scene->AddTexture("gui_cursors_hand", 6, 4, 0xFF00FF00u);
  CCursor cursor(Show);
  Move(cursor, 40, 30);
  ASSERT_EQ(GetSystemCursor(), SystemCursor::Arrow);

  cursor.EnableCustomCursors(true);
  EXPECT_TRUE(cursor.IsCustomCursorsEnabled());
  // Nothing changes until the next move applies the state.
  EXPECT_EQ(GetSystemCursor(), SystemCursor::Arrow);
  EXPECT_EQ(cursor.GetCurrentImage(), nullptr);
  EXPECT_EQ(cursor.GetCursor(), CCursor::StatePointer);

  Move(cursor, 40, 30);
  EXPECT_EQ(GetSystemCursor(), SystemCursor::None);
  ASSERT_NE(cursor.GetCurrentImage(), nullptr);
  auto pixels = m_Scene->Frame([&] { cursor.Draw(m_Scene->renderer.get()); });
  // 6 x 4 centred on (40, 30): columns 37..42, rows 28..31.
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 37, 28), 0xFF0000u);
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 42, 31), 0xFF0000u);
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 36, 30), 0u);
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 43, 30), 0u);
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 40, 27), 0u);
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 40, 32), 0u);

  Move(cursor, 70, 50, CCursor::StateHand);
  pixels = m_Scene->Frame([&] { cursor.Draw(m_Scene->renderer.get()); });
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 70, 50), 0x00FF00u);

  // No "gui_cursors_text" image: nothing is drawn for the text state.
  Move(cursor, 70, 50, CCursor::StateText);
  EXPECT_EQ(cursor.GetCurrentImage(), nullptr);
  pixels = m_Scene->Frame([&] { cursor.Draw(m_Scene->renderer.get()); });
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 70, 50), 0u);

  // Off again: the system cursors come back at the next move, and nothing is drawn.
  cursor.EnableCustomCursors(false);
  Move(cursor, 40, 30);
  EXPECT_EQ(GetSystemCursor(), SystemCursor::Arrow);
  pixels = m_Scene->Frame([&] { cursor.Draw(m_Scene->renderer.get()); });
  EXPECT_EQ(wz::test::ResourceScene::At(pixels, 40, 30), 0u);
}

}  // namespace
