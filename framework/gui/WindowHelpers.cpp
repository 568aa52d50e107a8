/*
 * Finds a window's description in the GUI settings by its id, fills a window from it, centres it
 * in its parent and runs it modally. ModalWindow supplies a new CWindow for callers that have no
 * window object of their own. Each refusal returns 0 before anything is loaded, so the window
 * passed in stays as it was.
 */
#include "framework/gui/WindowHelpers.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/Window.h"

namespace wz::gui {

namespace {

const wz::core::CSettingsGroup* FindWindowElement(const wz::core::CSettingsGroup& group, const std::wstring& id) {
  for (const auto& child : group.GetChildren()) {
    if (child->GetId() == L"window" && child->GetValue(L"id") == id) return child.get();
    if (const wz::core::CSettingsGroup* found = FindWindowElement(*child, id)) return found;
  }
  return nullptr;
}

}  // namespace

int LoadCenteredWindow(const CBaseWindowPtrT& window, const std::wstring& id, CBaseWindow* parent) {
  if (!window || !parent) return 0;
  // Refused before the window loads (DoModal would refuse it after).
  if (!parent->IsInMainWindowTree()) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"LoadCenteredWindow: the parent of window \"%s\" is not in the application's window tree; "
                        L"not shown",
                        id.c_str());
    return 0;
  }
  // A window the layouts lack would load empty, with nothing to end its modal loop.
  const wz::core::CSettingsGroup* element = FindWindowElement(wz::core::GetGuiSettings(), id);
  if (!element) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"LoadCenteredWindow: no window \"%s\" in \"GUI\"; not shown", id.c_str());
    return 0;
  }
  window->Load(*element, wz::core::GetGuiTemplates());
  // The offset below needs the size that results from loading and layout, so both have to come
  // before it.
  window->UpdateLayout();
  const wz::misc::Vector<float> outer = parent->GetSize();
  const wz::misc::Vector<float> inner = window->GetSize();
  // A parent of 800 x 600 and a window of 300 x 200 give (250, 200); a window larger than its
  // parent gets a negative offset and sticks out evenly on both sides.
  window->SetOffset((outer.X - inner.X) / 2.0f, (outer.Y - inner.Y) / 2.0f);
  return parent->DoModal(window);
}

int ModalWindow(const std::wstring& id, CBaseWindow* parent) {
  return LoadCenteredWindow(CBaseWindowPtrT(new CWindow()), id, parent);
}

CBaseWindow* FindTopModalWindow() {
  IGuiHost* host = GetGuiHost();
  CBaseWindow* window = host ? host->GetMainWindow() : nullptr;
  if (!window) return nullptr;
  while (CBaseWindow* child = window->GetChildWindow()) window = child;
  return window;
}

}  // namespace wz::gui
