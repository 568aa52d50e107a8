/*
 * Ties a worker thread to a widget's life: attaching starts it, an atomic flag announces its end
 * to the update, and destruction joins it.
 */
#include "game/ui/ThreadWidget.h"

#include "framework/core/Log.h"

namespace q5 {

CThreadWidget::CThreadWidget(const std::wstring& id) : wz::gui::CWidget(id, 0, 0) {}

CThreadWidget::~CThreadWidget() { JoinWorker(); }

void CThreadWidget::JoinWorker() {
  // Not joinable before a start or after an earlier join, so a subclass may call this ahead of the
  // base destructor.
  if (m_Thread.joinable()) m_Thread.join();
}

void CThreadWidget::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  if (IsFinished()) SetFlags(FlagDead);
}

void CThreadWidget::SetParent(wz::gui::CBaseWidget* owner) {
  wz::gui::CWidget::SetParent(owner);
  if (m_Attached) {
    // A second worker would run the work again and lose the first thread.
    wz::core::LogPrintW(wz::core::GetCoreLog(), 30, L"thread widget \"%s\" is attached again: its work is not started twice",
                        GetId().c_str());
    return;
  }
  m_Attached = true;
  m_Thread = std::thread([this] {
    ThreadProc();
    m_Finished.store(true, std::memory_order_release);
  });
}

}  // namespace q5
