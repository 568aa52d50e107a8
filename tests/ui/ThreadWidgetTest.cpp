// The thread widget: the worker starts on attach, the widget dies at the first update after the
// work, the destructor waits for the worker, and a second attach starts nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/gui/Widget.h"
#include "game/ui/ThreadWidget.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

using namespace std::chrono_literals;
using wz::gui::CBaseWidget;
using wz::gui::CWidget;
using wz::gui::CWidgetPtrT;

// Work that sleeps for a while and counts its runs; the flags outlive the widget.
struct Counters {
  std::atomic<int> runs{0};
  std::atomic<bool> done{false};
};

class SleepingWidget : public q5::CThreadWidget {
 public:
  SleepingWidget(Counters& counters, std::chrono::milliseconds work)
      : q5::CThreadWidget(L"sleeper"), m_Counters(counters), m_Work(work) {}
  ~SleepingWidget() override { JoinWorker(); }

 protected:
  void ThreadProc() override {
    ++m_Counters.runs;
    std::this_thread::sleep_for(m_Work);
    m_Counters.done = true;
  }

 private:
  Counters& m_Counters;
  std::chrono::milliseconds m_Work;
};

// Updates the parent until the child has left it; the frames it took (a child that never leaves
// fails the case).
int UpdateUntilGone(CWidget& parent) {
  int frames = 0;
  EXPECT_TRUE(wz::test::PollUntil(
      [&] {
        if (parent.GetWidgets().empty()) return true;
        parent.Update();
        ++frames;
        return false;
      },
      "the thread widget to leave its parent"));
  return frames;
}

TEST(ThreadWidget, EmptyWorkIsDeadAtTheFirstUpdateAfterItEnded) {
  CWidgetPtrT parent(new CWidget(L"parent", 0, 0));
  q5::CThreadWidgetPtrT widget(new q5::CThreadWidget(L"t"));
  EXPECT_FALSE(widget->IsStarted());
  parent->AddWidget(widget);
  EXPECT_TRUE(widget->IsStarted()) << "attaching starts the worker";
  ASSERT_TRUE(wz::test::PollUntil([&] { return widget->IsFinished(); }, "the empty work to finish"));
  parent->Update();
  EXPECT_EQ(widget->GetFlags(), unsigned(CBaseWidget::FlagDead)) << "the whole flags word is replaced";
  parent->Update();
  EXPECT_TRUE(parent->GetWidgets().empty()) << "the owner dropped it";
}

TEST(ThreadWidget, NeverAttachedStartsAndJoinsNothing) {
  Counters counters;
  {
    SleepingWidget widget(counters, 0ms);
    widget.AddRef();  // on the stack: the count must not reach zero
    EXPECT_FALSE(widget.IsStarted());
  }
  EXPECT_EQ(counters.runs, 0);
}

TEST(ThreadWidget, LongWorkKeepsItAliveUntilDone) {
  Counters counters;
  CWidgetPtrT parent(new CWidget(L"parent", 0, 0));
  // Timed from before the attach, which may start the work.
  const auto start = std::chrono::steady_clock::now();
  parent->AddWidget(CWidgetPtrT(new SleepingWidget(counters, 100ms)));
  parent->Update();
  EXPECT_EQ(parent->GetWidgets().size(), 1u);
  UpdateUntilGone(*parent);
  EXPECT_TRUE(parent->GetWidgets().empty());
  EXPECT_TRUE(counters.done) << "removed only after the work ended";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(ThreadWidget, DestroyedMidWorkWaitsForTheWorker) {
  Counters counters;
  {
    CWidgetPtrT parent(new CWidget(L"parent", 0, 0));
    parent->AddWidget(CWidgetPtrT(new SleepingWidget(counters, 100ms)));
    ASSERT_TRUE(wz::test::PollUntil([&] { return counters.runs > 0; }, "the worker to start"));
    ASSERT_EQ(counters.runs, 1);
    EXPECT_FALSE(counters.done);
  }  // the parent and its only reference to the widget go here
  EXPECT_TRUE(counters.done) << "the destructor returned only after the work";
}

TEST(ThreadWidget, ASecondAttachStartsNoSecondWorker) {
  wz::test::LogCapture log;
  Counters counters;
  CWidgetPtrT first(new CWidget(L"first", 0, 0));
  CWidgetPtrT second(new CWidget(L"second", 0, 0));
  q5::CThreadWidgetPtrT widget(new SleepingWidget(counters, 50ms));
  first->AddWidget(widget);
  second->AddWidget(widget);
  EXPECT_EQ(widget->GetParent(), second.get()) << "the owner link follows";
  UpdateUntilGone(*second);
  EXPECT_EQ(counters.runs, 1);
  EXPECT_TRUE(log.Contains(L"core", 30, L"thread widget \"sleeper\" is attached again: its work is not started twice"));
}

}  // namespace
