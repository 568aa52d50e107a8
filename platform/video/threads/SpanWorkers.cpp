#include "platform/video/threads/SpanWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wz::video::detail {

namespace {

// The hold a test made, if any (BandHold). Made before the run it holds and gone after it: the
// run's start orders it for the helpers.
std::atomic<BandHold*> g_Hold{nullptr};

// The thread in FinishBands has drawn all it can: a held band is let go.
void LetHeldGo() {
  if (BandHold* hold = g_Hold.load(std::memory_order_relaxed)) hold->LetGo();
}

inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Workers wait for a new run number; a run's helpers take bands from a shared counter until none
// is left. Between runs a worker spins briefly before it sleeps: a frame's batches come close
// together.
class Workers {
 public:
  // How long a worker keeps looking for the next run before it sleeps, while more are expected.
  // Batches worth several threads come a few hundred microseconds apart or more: longer spinning
  // mostly burns a processor (at 50 us, about a tenth of the helpers' time in a busy frame).
  static constexpr std::chrono::microseconds kSpin{10};
  // How many pauses the thread that finishes a run looks for its end before it sleeps.
  static constexpr int kFinishSpins = 2000;

  explicit Workers(int count) {
    m_Threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_Threads.emplace_back([this, i] { Loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> g(m_Lock);
      m_Stop.store(true, std::memory_order_relaxed);
      m_Run.fetch_add(1, std::memory_order_release);
    }
    m_Wake.notify_all();
    for (std::thread& t : m_Threads) t.join();
  }
  int Count() const { return static_cast<int>(m_Threads.size()); }

  // The caller holds `inUse` (one run at a time).
  void Start(int bands, int helpers, bool caller, BandWork work, BandsDone done, void* context) {
    m_Work = work;
    m_Done = done;
    m_Context = context;
    m_Bands = bands;
    m_Caller = caller;
    m_Next.store(0, std::memory_order_relaxed);
    // A run of as many bands as the last one (the rest of a frame drawn over the same rows) offers
    // each band first to the thread that drew it last: its rows are still in that thread's cache.
    m_Affine = bands == m_LastBands && bands <= kMaxTrackedBands;
    m_LastBands = bands;
    if (m_Affine)
      for (int b = 0; b < bands; ++b) m_Taken[b].store(false, std::memory_order_relaxed);
    for (int b = 0; b < std::min(bands, kMaxTrackedBands); ++b) m_BandDrawn[b].store(false, std::memory_order_relaxed);
    m_Chained.store(false, std::memory_order_relaxed);
    m_CallerChained = false;
    m_Busy.store(helpers + (caller ? 1 : 0), std::memory_order_relaxed);
    m_Finished.store(false, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> g(m_Lock);
      const unsigned run = m_Run.load(std::memory_order_relaxed) + 1;
      m_Joined.store(std::uint64_t{run} << 32 | std::uint64_t(helpers) << 16, std::memory_order_relaxed);
      m_Run.store(run, std::memory_order_release);
    }
    // One sleeper woken here, and the first helper wakes the rest: waking them all here would
    // cost the drawing thread the system's work for each.
    m_Wake.notify_one();
  }
  // Looks for the run's end a little, then sleeps until it comes: a thread spinning while the
  // helpers wait for a processor (a busy machine) would only keep them from it.
  void Finish() {
    // A caller that chained a second stage takes the first stage's bands left too: it would only
    // wait for them.
    if (m_Caller || m_CallerChained) TakeBandsAndLeave(Count());
    LetHeldGo();
    for (int spin = 0; spin < kFinishSpins && !m_Finished.load(std::memory_order_acquire); ++spin) Pause();
    if (m_Finished.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> g(m_Lock);
    m_Ended.wait(g, [this] { return m_Finished.load(std::memory_order_acquire); });
  }

  bool Finished() const { return m_Finished.load(std::memory_order_acquire); }

  // The caller holds `inUse`. The run keeps going while a thread counted in m_Busy is in it: the
  // caller counts itself in, unless the last has already left.
  bool Chain(int bands, BandWork work, BandsDone done, void* context) {
    if (m_Caller || m_CallerChained || bands != m_Bands || bands > kMaxTrackedBands) return false;
    int busy = m_Busy.load(std::memory_order_relaxed);
    do {
      if (busy == 0) return false;
    } while (!m_Busy.compare_exchange_weak(busy, busy + 1, std::memory_order_acquire, std::memory_order_relaxed));
    m_Work2 = work;
    m_Done2 = done;
    m_Context2 = context;
    for (int b = 0; b < bands; ++b) m_Taken2[b].store(false, std::memory_order_relaxed);
    m_CallerChained = true;
    m_Chained.store(true, std::memory_order_release);
    return true;
  }

  // Taken by the thread that starts a run, given back by the one that finishes it.
  std::atomic<bool> inUse{false};
  // More runs are expected soon: the workers look for them a while before they sleep.
  std::atomic<bool> hot{false};

 private:
  // Draws the bands it drew in the last run, then takes the others in order; `slot` names the
  // thread (the caller's is Count()).
  void TakeBandsAndLeave(int slot) {
    const auto owner = static_cast<std::uint8_t>(slot);
    // Only a helper is held, never the thread that would let it go.
    BandHold* const hold = slot < Count() ? g_Hold.load(std::memory_order_relaxed) : nullptr;
    // The bands this thread drew, for the second stage.
    std::uint16_t mine[kMaxTrackedBands];
    int drawn = 0;
    const auto draw = [&](int band) {
      if (hold) hold->Hold(band);
      m_Work(m_Context, band);
      if (band < kMaxTrackedBands) {
        m_Drawer[band].store(owner, std::memory_order_relaxed);
        m_BandDrawn[band].store(true, std::memory_order_release);
        mine[drawn++] = static_cast<std::uint16_t>(band);
      }
    };
    if (m_Affine)
      for (int band = 0; band < m_Bands; ++band)
        if (m_Drawer[band].load(std::memory_order_relaxed) == owner &&
            !m_Taken[band].exchange(true, std::memory_order_relaxed))
          draw(band);
    for (int band = m_Next.fetch_add(1, std::memory_order_relaxed); band < m_Bands;
         band = m_Next.fetch_add(1, std::memory_order_relaxed)) {
      if (m_Affine && m_Taken[band].exchange(true, std::memory_order_relaxed)) continue;
      draw(band);
    }
    if (m_Chained.load(std::memory_order_acquire)) DrawSecondStage(slot, mine, drawn);
    Leave();
  }

  // The second stage's bands over the rows this thread has just drawn first, then those whose
  // first stage is drawn. A band whose first stage is still being drawn is left to the thread
  // drawing it, which goes on to it; the caller, which chained the stage, waits for those left
  // (a thread that finished the first stage before the chain came no longer looks).
  void DrawSecondStage(int slot, const std::uint16_t* mine, int drawn) {
    const auto owner = static_cast<std::uint8_t>(slot);
    for (int i = 0; i < drawn; ++i)
      if (!m_Taken2[mine[i]].exchange(true, std::memory_order_relaxed)) m_Work2(m_Context2, mine[i]);
    const bool waits = slot == Count();
    for (int spin = 1;; ++spin) {
      bool left = false;
      for (int band = 0; band < m_Bands; ++band) {
        if (m_Taken2[band].load(std::memory_order_relaxed)) continue;
        if (!m_BandDrawn[band].load(std::memory_order_acquire)) {
          left = true;
          continue;
        }
        if (m_Taken2[band].exchange(true, std::memory_order_relaxed)) continue;
        m_Work2(m_Context2, band);
        m_Drawer[band].store(owner, std::memory_order_relaxed);
      }
      if (!left || !waits) return;
      // All this thread can draw is drawn.
      if (spin == 1) LetHeldGo();
      // A band's time at most, unless the thread drawing it lost its processor.
      if (spin % 256 == 0) {
        std::this_thread::yield();
      } else {
        Pause();
      }
    }
  }

  void Leave() {
    if (m_Busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (m_Done) m_Done(m_Context);
      if (m_Chained.load(std::memory_order_relaxed) && m_Done2) m_Done2(m_Context2);
      {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Finished.store(true, std::memory_order_release);
      }
      m_Ended.notify_all();
    }
  }

  // Only the run's first helpers take part, and only in the run they saw posted. The run, its
  // helpers and those joined so far are one word, so that a worker late for a run never reads the
  // next one's work nor counts against its helpers.
  bool Join(unsigned run, bool& first) {
    std::uint64_t joined = m_Joined.load(std::memory_order_relaxed);
    for (;;) {
      const std::uint64_t count = joined & 0xFFFFu, helpers = (joined >> 16) & 0xFFFFu;
      if ((joined >> 32) != run || count >= helpers) return false;
      if (m_Joined.compare_exchange_weak(joined, joined + 1, std::memory_order_relaxed)) {
        first = count == 0;
        return true;
      }
    }
  }

  void Loop(int slot) {
    unsigned seen = 0;
    for (;;) {
      unsigned run = m_Run.load(std::memory_order_acquire);
      const auto until = std::chrono::steady_clock::now() + kSpin;
      for (int spin = 1; run == seen && hot.load(std::memory_order_relaxed); ++spin) {
        Pause();
        run = m_Run.load(std::memory_order_acquire);
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
      }
      if (run == seen) {
        std::unique_lock<std::mutex> g(m_Lock);
        m_Wake.wait(g, [&] { return m_Run.load(std::memory_order_acquire) != seen; });
        run = m_Run.load(std::memory_order_acquire);
      }
      seen = run;
      if (m_Stop.load(std::memory_order_relaxed)) return;
      bool first = false;
      if (Join(run, first)) {
        // The first helper wakes the others that sleep. (Waking one at a time could wake a worker
        // that has already had its part of this run and sleeps again, the wake lost.)
        if (first && ((m_Joined.load(std::memory_order_relaxed) >> 16) & 0xFFFFu) > 1) m_Wake.notify_all();
        TakeBandsAndLeave(slot);
      }
    }
  }

  std::vector<std::thread> m_Threads;
  std::mutex m_Lock;
  std::condition_variable m_Wake;   // a run was posted
  std::condition_variable m_Ended;  // a run's last band was drawn
  std::atomic<unsigned> m_Run{0};
  std::atomic<bool> m_Stop{false};
  BandWork m_Work = nullptr;
  BandsDone m_Done = nullptr;
  void* m_Context = nullptr;
  int m_Bands = 0;
  bool m_Caller = false;
  std::atomic<int> m_Next{0};
  // The bands of a run whose drawers are kept (for the next run and a second stage); a taller run
  // is shared out in order and takes no second stage.
  static constexpr int kMaxTrackedBands = 256;
  // Which thread drew each band last, and per band of an affine run whether it has been taken.
  std::atomic<std::uint8_t> m_Drawer[kMaxTrackedBands] = {};
  std::atomic<bool> m_Taken[kMaxTrackedBands] = {};
  int m_LastBands = 0;
  bool m_Affine = false;
  // A second stage (Chain): its band b waits for the first stage's band b.
  std::atomic<bool> m_BandDrawn[kMaxTrackedBands] = {};
  std::atomic<bool> m_Chained{false};
  bool m_CallerChained = false;  // the caller's side of m_Chained, and its part in m_Busy
  BandWork m_Work2 = nullptr;
  BandsDone m_Done2 = nullptr;
  void* m_Context2 = nullptr;
  std::atomic<bool> m_Taken2[kMaxTrackedBands] = {};
  // The run (bits 32 and up), its helpers (16 to 31) and the helpers that joined (0 to 15).
  std::atomic<std::uint64_t> m_Joined{0};
  std::atomic<int> m_Busy{0};              // the run's threads still taking bands
  std::atomic<bool> m_Finished{false};     // done has returned
};

std::atomic<Workers*> g_Made{nullptr};
std::atomic<std::uint64_t> g_StartedRuns{0};

Workers& SharedWorkers() {
  static Workers workers(SpanThreadsAvailable() - 1);
  static const bool made = (g_Made.store(&workers, std::memory_order_release), true);
  (void)made;
  return workers;
}

}  // namespace

BandHold::BandHold(int band) : m_Band(band) { g_Hold.store(this, std::memory_order_relaxed); }

BandHold::~BandHold() {
  LetGo();
  g_Hold.store(nullptr, std::memory_order_relaxed);
}

bool BandHold::WaitHeld() {
  std::unique_lock<std::mutex> g(m_Lock);
  return m_Changed.wait_for(g, std::chrono::minutes(1), [this] { return m_Held; });
}

bool BandHold::WaitLetGo() {
  std::unique_lock<std::mutex> g(m_Lock);
  return m_Changed.wait_for(g, std::chrono::minutes(1), [this] { return m_LetGo; });
}

void BandHold::Hold(int band) {
  if (band != m_Band) return;
  std::unique_lock<std::mutex> g(m_Lock);
  if (m_Held || m_LetGo) return;
  m_Held = true;
  m_Changed.notify_all();
  if (!m_Changed.wait_for(g, std::chrono::minutes(1), [this] { return m_LetGo; })) {
    std::fprintf(stderr, "span workers: band %d held a minute and never let go; drawing it\n", band);
    m_LetGo = true;
    m_Changed.notify_all();
  }
}

void BandHold::LetGo() {
  {
    std::lock_guard<std::mutex> g(m_Lock);
    m_LetGo = true;
  }
  m_Changed.notify_all();
}

int ProcessorsAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

int SpanThreadsFor(int processors) { return std::clamp(processors, 1, kMaxSpanThreads); }

int SpanThreadsAvailable() {
  static const int threads = SpanThreadsFor(ProcessorsAvailable());
  return threads;
}

bool StartBands(int bands, int threads, bool caller, BandWork work, BandsDone done, void* context) {
  const int helpers = std::min({threads, SpanThreadsAvailable(), bands + (caller ? 0 : 1)}) - 1;
  if (helpers <= 0) return false;
  Workers& workers = SharedWorkers();
  bool idle = false;
  if (!workers.inUse.compare_exchange_strong(idle, true, std::memory_order_acquire)) return false;
  workers.hot.store(true, std::memory_order_relaxed);
  workers.Start(bands, std::min(helpers, workers.Count()), caller, work, done, context);
  g_StartedRuns.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::uint64_t StartedRuns() { return g_StartedRuns.load(std::memory_order_relaxed); }

bool ChainBands(int bands, BandWork work, BandsDone done, void* context) {
  Workers* workers = g_Made.load(std::memory_order_acquire);
  return workers && workers->inUse.load(std::memory_order_relaxed) && workers->Chain(bands, work, done, context);
}

void FinishBands() {
  Workers& workers = SharedWorkers();
  workers.Finish();
  workers.inUse.store(false, std::memory_order_release);
}

bool BandsFinished() {
  // Asked often while a run goes on: the workers made for it, without the static's guard.
  const Workers* workers = g_Made.load(std::memory_order_acquire);
  return !workers || workers->Finished();
}

void RestBands() {
  if (Workers* workers = g_Made.load(std::memory_order_acquire)) workers->hot.store(false, std::memory_order_relaxed);
}

void RunBands(int bands, int threads, BandWork work, BandsDone done, void* context) {
  if (StartBands(bands, threads, true, work, done, context)) {
    FinishBands();
    return;
  }
  for (int band = 0; band < bands; ++band) work(context, band);
  if (done) done(context);
}

}  // namespace wz::video::detail
