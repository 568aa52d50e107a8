/*
 * Sums the frame deltas of its own timer inside DoUpdate, so time counts only on frames that
 * update the dialog. The Lua call is made from within that update, ahead of the base window's
 * part.
 */
#include "game/ui/ResolutionApplyDialog.h"

#include "framework/base/TextConv.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/TimeManager.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

CResolutionApplyDialog::CResolutionApplyDialog(const std::wstring& functionName, float timeOut)
    : m_FunctionName(functionName), m_TimeOut(timeOut) {
  // Without application services no timer is attached, and the elapsed time then stays at 0.
  if (wz::core::IApplicationServices* services = wz::core::GetApplicationServices())
    m_Timer = services->GetTimeManager().AttachTimer(std::wstring(), nullptr);
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->SetTime(0.0f);
}

CResolutionApplyDialog::~CResolutionApplyDialog() = default;

void CResolutionApplyDialog::DoUpdate() {
  if (const wz::core::CTimer* timer = m_Timer.Get()) m_Elapsed += timer->GetFrameDelta();
  // The limit itself does not fire: with a time-out of 15, a sum of 15 waits and 15.5 calls the
  // function.
  if (m_Elapsed > m_TimeOut) {
    // Cleared before the call, so the script sees a fresh count; the excess over the limit is
    // dropped.
    m_Elapsed = 0.0f;
    if (!m_FunctionName.empty()) {
      const std::string name = wz::misc::WideToAnsi(m_FunctionName);
      if (wz::lua::CLua* lua = GetLuaHost()) {
        // The function may close the dialog: it stays alive until the call returns.
        const wz::gui::CWindowPtrT self(this);
        sbind::CallLuaFunction(*lua, name.c_str(), this);
      } else {
        wz::core::LogPrintW(wz::core::GetLog(), wz::core::LogWarning,
                            L"Resolution dialog: no Lua host to call %s", m_FunctionName.c_str());
      }
    }
  }
  wz::gui::CWindow::DoUpdate();
}

}  // namespace q5
