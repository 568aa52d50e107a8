#pragma once
// The threads that draw a large batch of spans in bands of rows beside the drawing thread. They
// start with the first batch that needs them, sleep between batches and end with the process.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace wz::video::detail {

using BandWork = void (*)(void* context, int band);
using BandsDone = void (*)(void* context);

// Starts calling work(context, band) once for each band in [0, bands), each band on one thread,
// on up to `threads` threads; the calling thread is one of them when `caller` is set (it takes its
// bands in FinishBands). done(context) is called once, on the thread that drew the last band, when
// all are drawn. False when no helper thread can be had (one thread asked, one processor, or
// another run going on): then nothing was started. One run at a time in the process.
bool StartBands(int bands, int threads, bool caller, BandWork work, BandsDone done, void* context);
// Ends the run StartBands started: takes bands (when the caller is one of the threads, on its
// thread) and returns once done has returned. Called once for every run started.
void FinishBands();

// Adds a second stage to the run StartBands started without the caller: work(context, band) for each
// band in [0, bands), band b once the run's own band b is drawn, on the threads still taking the
// run's bands and on the calling thread in FinishBands; done(context) is called as for the run, after
// both stages and the run's own done. False (nothing added) when the run has already ended, has
// another number of bands, takes the caller or has a second stage already.
bool ChainBands(int bands, BandWork work, BandsDone done, void* context);

// Whether the run StartBands started has ended (done has returned), without waiting; FinishBands
// is still called for it.
bool BandsFinished();

// No more runs are expected for a while (a frame was shown): the threads sleep at once when idle.
void RestBands();

// For tests: the runs StartBands has started (work handed to the helper threads) since the
// process began.
std::uint64_t StartedRuns();

// StartBands and FinishBands, or every band and done on the calling thread when no helper can be
// had.
void RunBands(int bands, int threads, BandWork work, BandsDone done, void* context);

// For tests that need a run still going on while they act. While a hold is made, the helper thread
// that takes band `band` of a run waits before drawing it until the thread in FinishBands has drawn
// all it can and would wait (it lets the band go), or a minute has passed (said on stderr). So a
// run whose band is held is neither finished nor ended before FinishBands, and a second stage's
// bands are drawn while that band is not. One band is held once; the game never makes a hold.
class BandHold {
 public:
  explicit BandHold(int band);
  ~BandHold();  // lets go; no run may go on
  BandHold(const BandHold&) = delete;
  BandHold& operator=(const BandHold&) = delete;
  // Waits, a minute at most, for a helper to hold the band; false when none came.
  bool WaitHeld();
  // Waits, a minute at most, for the run to be let go; false when it was not.
  bool WaitLetGo();

  // A helper about to draw `band` waits here when it is the held one.
  void Hold(int band);
  // Lets the band go (FinishBands does).
  void LetGo();

 private:
  const int m_Band;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Held = false;
  bool m_LetGo = false;
};

// The threads the bands may take at most, the drawing thread among them: one per processor the
// process may run on (ProcessorsAvailable), no more than kMaxSpanThreads.
constexpr int kMaxSpanThreads = 8;
int SpanThreadsAvailable();
// The processors the process may run on (its affinity); the machine's when that cannot be read.
int ProcessorsAvailable();
// The threads for `processors` processors: one each, at least one, at most kMaxSpanThreads.
int SpanThreadsFor(int processors);

}  // namespace wz::video::detail
