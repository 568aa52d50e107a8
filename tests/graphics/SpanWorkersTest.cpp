// The threads that draw bands of spans: every band of a run drawn once, done called once after
// all of them, run after run, whether the threads were asleep, looking for work or still ending
// the last run, and whether the run's bands are offered first to the threads that drew them in the
// run before; a second stage chained to a run draws its band b only after the run's band b (a run
// that never ends hangs the test).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/video/threads/SpanWorkers.h"
#include "tests/support/Bounded.h"

namespace {

using namespace wz::video::detail;

struct BandRun {
  std::vector<std::atomic<int>> drawn;
  std::atomic<int> done{0};
  std::atomic<int> drawnAtDone{-1};
  // A second stage: the run its bands must come after, and how many came before theirs.
  const BandRun* after = nullptr;
  std::atomic<int> early{0};
  // Bands that wait for the test to open the gate.
  const std::atomic<bool>* gate = nullptr;
  explicit BandRun(int bands) : drawn(static_cast<std::size_t>(bands)) {}
  static void Work(void* context, int band) {
    BandRun& run = *static_cast<BandRun*>(context);
    if (run.gate) wz::test::SpinUntil([&] { return run.gate->load(); }, "the test to open the bands' gate");
    if (run.after && run.after->drawn[static_cast<std::size_t>(band)].load() != 1) run.early++;
    run.drawn[static_cast<std::size_t>(band)]++;
  }
  static void Done(void* context) {
    BandRun& run = *static_cast<BandRun*>(context);
    int sum = 0;
    for (const std::atomic<int>& d : run.drawn) sum += d.load();
    run.drawnAtDone = sum;
    run.done++;
  }
};

TEST(SpanWorkers, EveryBandOfEveryRunIsDrawnOnceThenDone) {
  std::mt19937 rng(7);
  int started = 0;
  int lastBands = 0;
  for (int i = 0; i < 4000; ++i) {
    // Half the runs have as many bands as the one before: their bands go first to the threads
    // that drew them then.
    const int bands = lastBands > 0 && rng() % 2 == 0 ? lastBands : 1 + static_cast<int>(rng() % 40);
    lastBands = bands;
    const int threads = 1 + static_cast<int>(rng() % kMaxSpanThreads);
    const bool caller = rng() % 2 == 0;
    BandRun run(bands);
    // Half the runs the drawing thread does not take part in get a second stage over their bands:
    // half of those while the run's bands wait (the run cannot have ended), half whenever the
    // run is (it may have ended: then the stage is drawn on its own).
    BandRun second(bands);
    second.after = &run;
    const bool staged = !caller && rng() % 2 == 0;
    const bool gated = staged && rng() % 2 == 0;
    std::atomic<bool> open{false};
    struct Opens {
      std::atomic<bool>& gate;
      ~Opens() { gate = true; }
    } opens{open};
    if (gated) run.gate = &open;
    bool chained = false;
    if (StartBands(bands, threads, caller, &BandRun::Work, &BandRun::Done, &run)) {
      ++started;
      // The drawing thread goes on meanwhile, or finishes at once.
      const unsigned pause = rng() % 3;
      if (pause == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
      // Or it asks until the run has ended: ended means done has returned.
      if (pause == 1 && !caller && !gated) {
        wz::test::SpinUntil(BandsFinished, "a run to end");
        ASSERT_EQ(1, run.done.load()) << "finished before done returned, run " << i;
        ASSERT_FALSE(ChainBands(bands, &BandRun::Work, &BandRun::Done, &second)) << "chained to an ended run " << i;
      }
      if (staged) {
        ASSERT_FALSE(ChainBands(bands + 1, &BandRun::Work, &BandRun::Done, &second)) << "other bands, run " << i;
        chained = ChainBands(bands, &BandRun::Work, &BandRun::Done, &second);
        if (chained) {
          ASSERT_FALSE(ChainBands(bands, &BandRun::Work, &BandRun::Done, &second)) << "run " << i;
        }
        open = true;
        if (gated) {
          ASSERT_TRUE(chained) << "not chained to a run going on, run " << i;
        }
      }
      FinishBands();
      if (chained) {
        ASSERT_EQ(1, second.done.load()) << "the second stage not done with the run, run " << i;
      }
    } else {
      open = true;
      RunBands(bands, threads, &BandRun::Work, &BandRun::Done, &run);
    }
    // A stage that could not be chained is drawn after the run.
    if (staged && !chained) RunBands(bands, threads, &BandRun::Work, &BandRun::Done, &second);
    for (int b = 0; b < bands; ++b) {
      ASSERT_EQ(1, run.drawn[static_cast<std::size_t>(b)].load()) << "run " << i;
      if (staged) {
        ASSERT_EQ(1, second.drawn[static_cast<std::size_t>(b)].load()) << "second stage, run " << i;
      }
    }
    ASSERT_EQ(1, run.done.load()) << "run " << i;
    ASSERT_EQ(bands, run.drawnAtDone.load()) << "done before every band was drawn, run " << i;
    if (staged) {
      ASSERT_EQ(0, second.early.load()) << "a second stage's band before the run's, run " << i;
      ASSERT_EQ(1, second.done.load()) << "run " << i;
      ASSERT_EQ(bands, second.drawnAtDone.load()) << "second stage done too early, run " << i;
    }
    // Now and then the threads are told to rest and given time to fall asleep.
    if (rng() % 50 == 0) {
      RestBands();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (SpanThreadsAvailable() > 1) {
    EXPECT_GT(started, 1000);
  }
}

// A second stage waits for the run's bands it comes after, while they are drawn.
TEST(SpanWorkers, ASecondStageBandWaitsForTheRunsBand) {
  if (SpanThreadsAvailable() < 2) GTEST_SKIP() << "one processor: no helper threads";
  struct Held {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    BandRun run{4};
    static void Work(void* context, int band) {
      Held& h = *static_cast<Held*>(context);
      h.started++;
      wz::test::SpinUntil([&] { return h.release.load(); }, "the test to let the held bands go");
      BandRun::Work(&h.run, band);
    }
    static void Done(void* context) { BandRun::Done(&static_cast<Held*>(context)->run); }
  } held;
  ASSERT_TRUE(StartBands(4, 3, false, &Held::Work, &Held::Done, &held));
  wz::test::SpinUntil([&] { return held.started.load() > 0; }, "a helper to start a band");
  BandRun second(4);
  second.after = &held.run;
  EXPECT_FALSE(ChainBands(5, &BandRun::Work, &BandRun::Done, &second));
  ASSERT_TRUE(ChainBands(4, &BandRun::Work, &BandRun::Done, &second));
  EXPECT_FALSE(ChainBands(4, &BandRun::Work, &BandRun::Done, &second)) << "a third stage";
  EXPECT_FALSE(BandsFinished());
  // The drawing thread takes the run's bands left and the second stage's in FinishBands, while
  // the held bands go on.
  wz::test::BoundedThread releaser("the thread that lets the held bands go", [&] {
    wz::test::SpinUntil([&] { return held.started.load() >= 2; }, "two bands to be started");
    held.release = true;
  });
  FinishBands();
  releaser.Join();
  EXPECT_EQ(0, second.early.load());
  EXPECT_EQ(1, held.run.done.load());
  EXPECT_EQ(1, second.done.load());
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(1, held.run.drawn[static_cast<std::size_t>(b)].load());
    EXPECT_EQ(1, second.drawn[static_cast<std::size_t>(b)].load());
  }
  // A run the drawing thread takes part in has no second stage.
  BandRun third(4);
  if (StartBands(4, 3, true, &BandRun::Work, &BandRun::Done, &third)) {
    EXPECT_FALSE(ChainBands(4, &BandRun::Work, &BandRun::Done, &second));
    FinishBands();
  }
}

// A run whose bands wait for the test: not finished while a band or done is still going on.
TEST(SpanWorkers, NotFinishedWhileABandIsBeingDrawn) {
  if (SpanThreadsAvailable() < 2) GTEST_SKIP() << "one processor: no helper threads";
  struct Held {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> done{0};
    static void Work(void* context, int) {
      Held& h = *static_cast<Held*>(context);
      h.started++;
      wz::test::SpinUntil([&] { return h.release.load(); }, "the test to let the band go");
    }
    static void Done(void* context) { static_cast<Held*>(context)->done++; }
  } held;
  ASSERT_TRUE(StartBands(3, 4, false, &Held::Work, &Held::Done, &held));
  // Every helper the run has (three bands, four threads, the drawing thread not among them) holds a
  // band: no thread is left that could end the run.
  const int helpers = std::min(3, SpanThreadsAvailable() - 1);
  wz::test::SpinUntil([&] { return held.started.load() == helpers; }, "every helper to start a band");
  EXPECT_FALSE(BandsFinished());
  EXPECT_EQ(0, held.done.load());
  held.release = true;
  wz::test::SpinUntil(BandsFinished, "the released run to end");
  EXPECT_EQ(1, held.done.load());
  FinishBands();
}

TEST(SpanWorkers, OneRunAtATime) {
  if (SpanThreadsAvailable() < 2) GTEST_SKIP() << "one processor: no helper threads";
  BandRun first(8);
  ASSERT_TRUE(StartBands(8, 4, false, &BandRun::Work, &BandRun::Done, &first));
  // Another run while this one goes on is refused; RunBands then draws it on its own thread.
  BandRun second(5);
  EXPECT_FALSE(StartBands(5, 4, false, &BandRun::Work, &BandRun::Done, &second));
  RunBands(5, 4, &BandRun::Work, &BandRun::Done, &second);
  FinishBands();
  EXPECT_EQ(1, first.done.load());
  EXPECT_EQ(1, second.done.load());
  for (const std::atomic<int>& d : second.drawn) EXPECT_EQ(1, d.load());
}

}  // namespace

namespace {

// Restores the calling thread's processors when it goes.
class AffinityScope {
 public:
  AffinityScope() { ok = sched_getaffinity(0, sizeof saved, &saved) == 0; }
  ~AffinityScope() {
    if (ok) sched_setaffinity(0, sizeof saved, &saved);
  }
  // The first `count` processors of those the thread had.
  bool Limit(int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &set);
        ++taken;
      }
    return taken == count && sched_setaffinity(0, sizeof set, &set) == 0;
  }
  cpu_set_t saved;
  bool ok = false;
};

}  // namespace

// The threads follow the processors the process may run on, not the machine's.
TEST(SpanWorkers, TheThreadsFollowTheProcessorsThatMayBeUsed) {
  AffinityScope scope;
  ASSERT_TRUE(scope.ok);
  EXPECT_EQ(ProcessorsAvailable(), CPU_COUNT(&scope.saved));
  ASSERT_TRUE(scope.Limit(1));
  EXPECT_EQ(ProcessorsAvailable(), 1);
  EXPECT_EQ(SpanThreadsFor(ProcessorsAvailable()), 1);
  if (CPU_COUNT(&scope.saved) >= 2) {
    ASSERT_TRUE(scope.Limit(2));
    EXPECT_EQ(ProcessorsAvailable(), 2);
  }
  const struct {
    int processors, threads;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {kMaxSpanThreads, kMaxSpanThreads}, {64, kMaxSpanThreads}};
  for (const auto& c : cases) EXPECT_EQ(SpanThreadsFor(c.processors), c.threads) << c.processors;
}
