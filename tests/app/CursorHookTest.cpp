// The window holder drives the mouse cursor on every move: the position (which resets the state
// to the pointer) before the move reaches the widgets, the widgets' choice shown after it.
#include <gtest/gtest.h>

#include "framework/app/WindowHolder.h"
#include "framework/gui/Cursor.h"
#include "platform/window/Messages.h"
#include "tests/app/RecordingWindow.h"

namespace {

using wz::gui::CCursor;
namespace win = wz::window;

// A widget that asks for the hand, noting the cursor as it finds it.
class HandWindow : public wz::test::RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override {
    const CCursor& cursor = CCursor::Instance();
    log.push_back("dispatch state " + std::to_string(cursor.GetCursor()) + " at " +
                  std::to_string(cursor.GetPosition().X) + "," + std::to_string(cursor.GetPosition().Y));
    if (askForHand) CCursor::Instance().SetCursor(CCursor::StateHand);
    return RecordingWindow::OnMouseMove(pos, keyFlags, broadcast);
  }
  std::vector<std::string> log;
  bool askForHand = true;
};

TEST(CursorHook, PositionBeforeDispatchAndApplyAfter) {
  std::vector<std::string> journal;
  wz::core::CWindowHolder holder;
  boost::intrusive_ptr<HandWindow> window = new HandWindow("w", journal);
  holder.SetMainWindow(window.get());
  holder.Update();
  holder.SetViewport(10.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f);

  CCursor& cursor = CCursor::Instance();
  cursor.SetShowSystemCursor([&window](win::SystemCursor shown) {
    window->log.push_back(shown == win::SystemCursor::Hand ? "show hand" : "show arrow");
    return true;
  });
  cursor.SetCursor(CCursor::StateText);
  holder.TranslateInputMessage(nullptr, win::MsgMouseMove, 0, win::MakePointParam(50, 30));
  // Offered twice (by hit, then as a broadcast), then applied once.
  const std::vector<std::string> expected = {"dispatch state 0 at 20,15", "dispatch state 1 at 20,15", "show hand"};
  EXPECT_EQ(window->log, expected);

  // Moving on where no widget asks shows the pointer again.
  window->log.clear();
  window->askForHand = false;
  holder.TranslateInputMessage(nullptr, win::MsgMouseMove, 0, win::MakePointParam(52, 30));
  const std::vector<std::string> expectedAgain = {"dispatch state 0 at 21,15", "dispatch state 0 at 21,15",
                                                  "show arrow"};
  EXPECT_EQ(window->log, expectedAgain);
  cursor.SetShowSystemCursor(win::SetSystemCursor);
}

}  // namespace
