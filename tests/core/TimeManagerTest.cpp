/*
 * Tests a tree of timers fed by one clock. Update takes the time passed since the previous frame
 * and hands it down from the root, each timer scaling it by its factor and a paused one stopping
 * its whole subtree. Most tests drive the manager with a hand-moved clock, so a frame is an
 * Advance followed by an Update and the expected times are exact. The manager owns the timers:
 * removing one frees its subtree, and pointers into it must not be used afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/TimeManager.h"
#include "framework/core/TimerWrapper.h"
#include "tests/support/LogCapture.h"

using namespace wz::core;

namespace {

// A time manager on a clock that moves only when the test says so.
struct ManualClock {
  // Shared with the function given to the manager, so Advance is seen there, and the value
  // outlives this struct if need be. Starting at 5000 rather than 0 shows that the manager counts
  // from its own creation.
  std::shared_ptr<double> now = std::make_shared<double>(5000.0);
  CTimeManager::ClockSource Source() const {
    auto shared = now;
    return [shared] { return *shared; };
  }
  void Advance(double ms) const { *now += ms; }
};

// The game's timer tree, created in the order the game creates it.
void BuildGameTree(CTimeManager& manager) {
  // Parents must come before their children. A parent not attached yet would be looked up as null,
  // and the child would quietly end up directly under the root.
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {
      {L"main", nullptr},
      {L"game", L"main"},
      {L"physics", L"game"},
      {L"background_timer", L"game"},
      {L"gameplay_timer", L"game"},
      {L"feedback_timer", L"game"},
      {L"brick_feedback_timer", L"feedback_timer"},
      {L"bonus_main_timer", L"gameplay_timer"},
      {L"level_object_animation_timer", L"gameplay_timer"},
      {L"animation_timer", L"level_object_animation_timer"},
      {L"script_timer", L"level_object_animation_timer"},
      {L"occurrence_timer", L"game"},
      {L"visual_effects_timer", L"game"},
  };
  for (const auto& [name, parent] : rows)
    ASSERT_NE(manager.AttachTimer(name, parent ? manager.GetTimer(parent) : nullptr), nullptr) << name;
}

}  // namespace

TEST(TimeManager, DeltasAreScaledAndStopUnderAPausedParent) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* parent = manager.AttachTimer(L"parent", nullptr);
  CTimer* child = parent->AttachTimer(L"child");
  // An unnamed timer can be reached through its pointer alone, as no lookup finds an empty name.
  CTimer* fast = parent->AttachTimer(L"");
  fast->SetK(2.0f);
  CTimer* backwards = manager.AttachTimer(L"", nullptr);
  backwards->SetK(-1.0f);

  clock.Advance(20);
  manager.Update();
  EXPECT_FLOAT_EQ(child->GetFrameDelta(), 20.0f);
  EXPECT_FLOAT_EQ(fast->GetFrameDelta(), 40.0f);
  // Hangs under the root and not under parent, so the pause below leaves it running: -20 now, -50
  // after the next 30 ms.
  EXPECT_FLOAT_EQ(backwards->GetTime(), -20.0f);

  parent->Pause(true);
  clock.Advance(30);
  manager.Update();
  EXPECT_FLOAT_EQ(child->GetFrameDelta(), 0.0f);
  EXPECT_FLOAT_EQ(child->GetTime(), 20.0f);
  EXPECT_FALSE(child->IsPaused());  // stopped by its parent, not paused itself
  EXPECT_FLOAT_EQ(backwards->GetTime(), -50.0f);

  parent->Pause(false);
  clock.Advance(10);
  manager.Update();
  EXPECT_FLOAT_EQ(child->GetFrameDelta(), 10.0f);
  EXPECT_FLOAT_EQ(child->GetTime(), 30.0f);
  // 40 from the first frame, nothing while paused, then 10 ms times 2. The 30 ms went by in an
  // Update during the pause, so they are not caught up on resuming.
  EXPECT_FLOAT_EQ(fast->GetTime(), 60.0f);
  EXPECT_FLOAT_EQ(manager.GetTime(), 60.0f);
}

TEST(TimeManager, ResumedRootGetsOneFrameNotThePause) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* game = manager.AttachTimer(L"game", nullptr);
  clock.Advance(20);
  manager.Update();
  manager.Pause(true);
  clock.Advance(2000);
  manager.Update();
  EXPECT_FLOAT_EQ(game->GetFrameDelta(), 0.0f);
  clock.Advance(1000);
  // No Update has consumed the last 1000 ms yet. Resuming the root drops them, otherwise the next
  // frame would deliver 1020 ms instead of 20.
  manager.Pause(false);
  clock.Advance(20);
  manager.Update();
  EXPECT_FLOAT_EQ(game->GetFrameDelta(), 20.0f);
  EXPECT_FLOAT_EQ(game->GetTime(), 40.0f);
  EXPECT_FLOAT_EQ(manager.GetTime(), 3040.0f);  // the clock itself never pauses
}

TEST(TimeManager, PausesNestAndNeverGoBelowZero) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* timer = manager.AttachTimer(L"t", nullptr);
  // An extra resume must leave the pause count at zero. Were it to drop to -1, the two pauses
  // below would bring it only to 1, and a single resume would wrongly start the timer.
  timer->Pause(false);
  EXPECT_FALSE(timer->IsPaused());
  timer->Pause(true);
  timer->Pause(true);
  timer->Pause(false);
  EXPECT_TRUE(timer->IsPaused());
  timer->Pause(false);
  EXPECT_FALSE(timer->IsPaused());

  // The root's pause nests too: only the last resume drops the paused time.
  manager.Pause(true);
  manager.Pause(true);
  clock.Advance(500);
  // One pause is still held, so the following 500 ms count as paused too. Dropping time at this
  // resume and not at the last would make the frame 516 ms long.
  manager.Pause(false);
  clock.Advance(500);
  manager.Pause(false);
  clock.Advance(16);
  manager.Update();
  EXPECT_FLOAT_EQ(timer->GetFrameDelta(), 16.0f);
}

TEST(TimeManager, NamesAreUniqueAndEmptyNamesNeverClash) {
  // Created before the manager so that the first attach is captured as well.
  wz::test::LogCapture log;
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* game = manager.AttachTimer(L"game", nullptr);
  ASSERT_NE(game, nullptr);
  EXPECT_FALSE(log.ContainsText(L"Timer with id=\"game\" already exist!"));
  EXPECT_EQ(manager.AttachTimer(L"game", nullptr), nullptr);
  EXPECT_TRUE(log.Contains(L"core", 20, L"Timer with id=\"game\" already exist!"));
  int warnings = 0;
  // Counted before the next duplicate attempt, which may add a warning of its own. The comparison
  // adds 1 for each matching record.
  for (const auto& record : log.Records()) warnings += record.text == L"Timer with id=\"game\" already exist!";
  EXPECT_EQ(warnings, 1);
  // Names are unique in the whole manager, so even a child cannot reuse its parent's name.
  EXPECT_EQ(game->AttachTimer(L"game"), nullptr);
  EXPECT_EQ(manager.GetTimer(L"game"), game);
  EXPECT_EQ(manager.GetTimer(L"Game"), nullptr);
  EXPECT_EQ(manager.GetTimer(L""), nullptr);

  CTimer* a = game->AttachTimer(L"");
  CTimer* b = game->AttachTimer(L"");
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(game->GetChildTimer(L""), nullptr);
  CTimer* named = game->AttachTimer(L"named");
  EXPECT_EQ(game->GetChildTimer(L"named"), named);
  EXPECT_EQ(named->GetId(), L"named");
  // A timer is not its own child, so its own name finds nothing here.
  EXPECT_EQ(named->GetChildTimer(L"named"), nullptr);
}

TEST(TimeManager, RemovingATimerRemovesItsSubtree) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  BuildGameTree(manager);
  CTimer* game = manager.GetTimer(L"game");
  CTimer* gameplay = manager.GetTimer(L"gameplay_timer");
  CTimer* level = manager.GetTimer(L"level_object_animation_timer");
  EXPECT_EQ(game->GetChildTimer(L"gameplay_timer"), gameplay);
  EXPECT_EQ(level->GetChildTimer(L"script_timer"), manager.GetTimer(L"script_timer"));

  // Takes the timers below gameplay_timer along, down to script_timer two levels further. The
  // pointers gameplay and level are dangling from here on.
  manager.RemoveTimer(gameplay);
  for (const wchar_t* gone : {L"gameplay_timer", L"bonus_main_timer", L"level_object_animation_timer",
                              L"animation_timer", L"script_timer"})
    EXPECT_EQ(manager.GetTimer(gone), nullptr) << gone;
  EXPECT_EQ(game->GetChildTimer(L"gameplay_timer"), nullptr);
  for (const wchar_t* kept : {L"main", L"game", L"physics", L"feedback_timer", L"brick_feedback_timer",
                              L"occurrence_timer", L"visual_effects_timer", L"background_timer"})
    EXPECT_NE(manager.GetTimer(kept), nullptr) << kept;

  // The names are free again, and a removed timer is not removed twice.
  EXPECT_NE(game->AttachTimer(L"gameplay_timer"), nullptr);
  // Destroy removes a timer through the timer itself, with the same effect as RemoveTimer.
  manager.GetTimer(L"physics")->Destroy();
  EXPECT_EQ(game->GetChildTimer(L"physics"), nullptr);
  // A frame after the removals shows that the update still reaches the remaining children of game.
  clock.Advance(20);
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTimer(L"occurrence_timer")->GetTime(), 20.0f);

  // Another manager's timer is left alone.
  CTimeManager other(clock.Source());
  CTimer* foreign = other.AttachTimer(L"game", nullptr);
  // The name "game" exists in both managers, so the refusal has to depend on which manager owns
  // the timer and not on its name.
  manager.RemoveTimer(foreign);
  EXPECT_EQ(other.GetTimer(L"game"), foreign);
  EXPECT_EQ(manager.AttachTimer(L"x", foreign), nullptr);
}

TEST(TimeManager, CloneCopiesStateAndSubtree) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* parent = manager.AttachTimer(L"parent", nullptr);
  CTimer* source = parent->AttachTimer(L"source");
  CTimer* inner = source->AttachTimer(L"inner");
  // At factor 0.5 the 40 ms frame yields 20, the time and the delta the clone must carry over.
  source->SetK(0.5f);
  clock.Advance(40);
  manager.Update();
  source->Pause(true);
  inner->SetTime(123.0f);

  // A null parent means the same parent as the source. The clone has an empty id, because a second
  // "source" would break the uniqueness of names.
  CTimer* copy = source->Clone(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsPaused());
  EXPECT_FLOAT_EQ(copy->GetTime(), source->GetTime());
  EXPECT_FLOAT_EQ(copy->GetTime(), 20.0f);
  EXPECT_FLOAT_EQ(copy->GetFrameDelta(), 20.0f);
  EXPECT_FLOAT_EQ(copy->GetK(), 0.5f);
  EXPECT_EQ(copy->GetId(), L"");
  EXPECT_EQ(manager.GetTimer(L"source"), source);

  // The copy runs under the same parent: one resume starts it.
  copy->Pause(false);
  clock.Advance(10);
  manager.Update();
  // 20 copied plus 10 ms times 0.5. The source keeps its own pause and stays at 20.
  EXPECT_FLOAT_EQ(copy->GetTime(), 25.0f);
  EXPECT_FLOAT_EQ(source->GetTime(), 20.0f);

  // A clone placed inside the subtree it copies holds one copy of the subtree, not an endless one.
  CTimer* nested = source->Clone(inner);
  ASSERT_NE(nested, nullptr);
  EXPECT_FLOAT_EQ(nested->GetTime(), 20.0f);
  manager.RemoveTimer(source);
  EXPECT_EQ(manager.GetTimer(L"inner"), nullptr);
}

TEST(TimeManager, SetParentMovesTheSubtreeButNeverIntoItself) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* a = manager.AttachTimer(L"a", nullptr);
  CTimer* b = manager.AttachTimer(L"b", nullptr);
  CTimer* moved = a->AttachTimer(L"moved");
  CTimer* below = moved->AttachTimer(L"below");
  // The pause on b makes the move observable: once below hangs under it, frames no longer add to
  // its time.
  b->Pause(true);

  moved->SetParent(b);
  EXPECT_EQ(a->GetChildTimer(L"moved"), nullptr);
  EXPECT_EQ(b->GetChildTimer(L"moved"), moved);
  EXPECT_EQ(manager.GetTimer(L"moved"), moved);
  clock.Advance(20);
  manager.Update();
  EXPECT_FLOAT_EQ(below->GetTime(), 0.0f);  // now under the paused b

  // below is a descendant of moved, so accepting this would cut both off from the root, where no
  // update or removal could reach them.
  moved->SetParent(below);  // would make a loop: refused
  moved->SetParent(moved);
  EXPECT_EQ(b->GetChildTimer(L"moved"), moved);
  // Removing b also takes moved and below, which shows that the subtree really changed owner; a is
  // untouched.
  manager.RemoveTimer(b);
  EXPECT_EQ(manager.GetTimer(L"below"), nullptr);
  EXPECT_EQ(manager.GetTimer(L"a"), a);
}

TEST(TimeManager, WrapperOwnsAndClonesItsTimer) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* parent = manager.AttachTimer(L"parent", nullptr);
  {
    // The wrapper owns the timer it is given. The block ends its life while the manager still
    // exists, so the removal can be checked afterwards.
    CTimerWrapper wrapper(parent->AttachTimer(L"owned"));
    wrapper.Get()->AttachTimer(L"owned_child");
    wrapper.Get()->SetTime(7.0f);
    {
      // Copying a wrapper clones the timer, so each wrapper has its own to destroy. When copy goes
      // out of scope, "owned" must still be found.
      CTimerWrapper copy(wrapper);
      ASSERT_NE(copy.Get(), nullptr);
      EXPECT_NE(copy.Get(), wrapper.Get());
      EXPECT_FLOAT_EQ(copy.Get()->GetTime(), 7.0f);
    }
    EXPECT_EQ(manager.GetTimer(L"owned"), wrapper.Get());

    CTimerWrapper other;
    EXPECT_EQ(other.Get(), nullptr);
    // Assigning another wrapper clones, while assigning a raw pointer, as below, takes over that
    // very timer. Assigning null destroys the one held.
    other = wrapper;
    ASSERT_NE(other.Get(), nullptr);
    EXPECT_FLOAT_EQ(other.Get()->GetTime(), 7.0f);
    other = parent->AttachTimer(L"replacement");
    EXPECT_EQ(manager.GetTimer(L"replacement"), other.Get());
    other = nullptr;
    EXPECT_EQ(manager.GetTimer(L"replacement"), nullptr);
    const CTimerWrapper empty;
    CTimerWrapper emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Get(), nullptr);
  }
  EXPECT_EQ(manager.GetTimer(L"owned"), nullptr);
  EXPECT_EQ(manager.GetTimer(L"owned_child"), nullptr);
}

TEST(TimeManager, ProcessClockCountsFromItsStart) {
  wz::test::LogCapture log;
  // Without a clock source the manager uses the steady clock and logs this choice on construction,
  // so the capture has to exist first.
  CTimeManager manager;
  EXPECT_TRUE(log.Contains(L"core", 10, L"Time system choose steady clock"));
  float first = manager.GetTime();
  float second = manager.GetTime();
  EXPECT_GE(first, 0.0f);
  EXPECT_LE(first, second);
  manager.Update();
  EXPECT_NE(manager.AttachTimer(L"main", nullptr), nullptr);
}

// Children are kept in an array that a leaving child's place is filled from the end of: after any
// mix of attaching, removing and moving, every timer in the tree gets each frame's delta exactly
// once (its total is the sum of the frames it lived through under an unpaused root) and no removed
// timer is reached.
TEST(TimeManager, ManyChildrenComingAndGoingEachGetEveryFrameOnce) {
  ManualClock clock;
  CTimeManager manager(clock.Source());
  CTimer* roots[2] = {manager.AttachTimer(L"a", nullptr), manager.AttachTimer(L"b", nullptr)};
  // Pairs a timer with the total it should show: 1 for each frame since it was attached.
  struct Live {
    CTimer* timer;
    float expected;
  };
  std::vector<Live> live;
  std::uint32_t seed = 12345;
  // A small generator with a fixed seed makes the sequence repeatable. The unsigned product wraps
  // by definition, and the shift drops the low bits, which repeat after short periods. n must not
  // be 0.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t op = next(10);
    // Half of the draws attach, three in ten remove and two in ten move, so the tree tends to
    // grow. An empty list also attaches, since the other branches would draw from a range of 0.
    if (op < 5 || live.empty()) {
      // A new child of a root or of a live timer (whose subtree then grows).
      CTimer* parent = live.empty() || next(2) == 0 ? roots[next(2)] : live[next(static_cast<std::uint32_t>(live.size()))].timer;
      live.push_back({parent->AttachTimer(L""), 0.0f});
    } else if (op < 8) {
      // Removing a leaf: a timer with children would take them along.
      const std::size_t i = next(static_cast<std::uint32_t>(live.size()));
      bool leaf = true;
      for (const Live& other : live) leaf = leaf && other.timer->GetParent() != live[i].timer;
      // Destroying a timer with children would leave dangling pointers to them in live. Skipping
      // the step skips its frame too, clock and expected totals alike, so the counts still agree.
      if (!leaf) continue;
      live[i].timer->Destroy();
      live[i] = live.back();
      live.pop_back();
    } else {
      // Moving a leaf under the other root.
      const std::size_t i = next(static_cast<std::uint32_t>(live.size()));
      bool leaf = true;
      for (const Live& other : live) leaf = leaf && other.timer->GetParent() != live[i].timer;
      // The draw may pick the root the timer already hangs under, so moving to the current parent
      // can occur as well.
      if (leaf) live[i].timer->SetParent(roots[next(2)]);
    }
    // Frames come between changes and not after each one, so several attaches, removals and moves
    // can pile up before the next update.
    if (step % 7 == 0) {
      clock.Advance(1.0);
      manager.Update();
      for (Live& l : live) l.expected += 1.0f;
    }
  }
  // Makes sure that the final comparison covers a good number of timers and does not pass on an
  // almost empty list.
  ASSERT_GT(live.size(), 100u);
  for (const Live& l : live) EXPECT_FLOAT_EQ(l.timer->GetTime(), l.expected);
}
