#pragma once
// The demo program's report of the "Text" tab for the windowed check: the tab's button
// ("text_tab"), the single-line edit ("edit_line"), the multi-line edit ("edit_lines") and its
// vertical bar ("edit_lines_bar").

#include <functional>

#include "framework/gui/EditWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/Window.h"

namespace wz::test {

inline void PrintEditBoxes(const wz::gui::CWindow& window,
                           const std::function<void(const char*, const wz::gui::CWidget*)>& print) {
  if (auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window.GetWidget(L"tabs", true))) {
    const wz::gui::CWidget* page = tabs->GetPanelContent(L"page_text");
    for (unsigned i = 0; page && i < tabs->EnumPanels(); ++i)
      if (tabs->GetPanelContent(static_cast<int>(i)) == page) print("text_tab", tabs->GetTabButton(static_cast<int>(i)).get());
  }
  print("edit_line", window.GetWidget(L"edit_line", true));
  if (auto* lines = dynamic_cast<wz::gui::CEditWidget*>(window.GetWidget(L"edit_lines", true))) {
    print("edit_lines", lines);
    print("edit_lines_bar", lines->GetVertScroll().get());
  }
}

}  // namespace wz::test
