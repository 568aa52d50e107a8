#pragma once
// Base of the widgets that do a slow job off the main thread. Giving the widget a parent starts
// a worker running ThreadProc; once that returns, the next update sets its flags to FlagDead and
// the owner removes it, so it sits in the tree only for the length of the job. A subclass
// implements ThreadProc and picks up its results in DoUpdate after IsFinished turns true.
//
// The widget is attached once: a later SetParent moves the owner link but starts no second
// worker (logged on "core"). The destructor waits for a started worker.
//
// Threads: everything but ThreadProc runs on the main thread; ThreadProc runs on the worker and
// touches only the kind's own fields. The finished flag is the one shared field.

#include <atomic>
#include <thread>

#include "framework/gui/Widget.h"

namespace q5 {

class CThreadWidget : public wz::gui::CWidget {
 public:
  explicit CThreadWidget(const std::wstring& id);
  // Waits for the worker without a time limit when one was started.
  ~CThreadWidget() override;

  // The base update; then, once the work has returned, the flags become FlagDead.
  void DoUpdate() override;
  // The base SetParent; the first call starts the worker.
  void SetParent(wz::gui::CBaseWidget* owner) override;

  bool IsStarted() const { return m_Thread.joinable(); }
  // True once ThreadProc has returned (what it wrote is visible to the caller then).
  bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }

 protected:
  // The work, on the worker thread; empty here.
  virtual void ThreadProc() {}
  // A kind whose fields ThreadProc uses calls this first in its own destructor, so the worker
  // never runs on a half-destroyed object. Nothing when no worker runs.
  void JoinWorker();

 private:
  std::thread m_Thread;
  std::atomic<bool> m_Finished{false};
  bool m_Attached = false;
};

typedef boost::intrusive_ptr<CThreadWidget> CThreadWidgetPtrT;

}  // namespace q5
