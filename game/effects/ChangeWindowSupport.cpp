/*
 * Finds an edit window's description in the GUI settings, loads the window from it, and prints
 * numbers into its edits.
 */
#include "game/effects/ChangeWindowSupport.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Format.h"
#include "framework/core/SettingsGroup.h"

namespace q5 {

namespace {

// Depth first: a child is tested before its own descendants, and those before its next sibling, so
// the earliest in document order wins among duplicate ids. The group passed in is not tested
// itself.
const wz::core::CSettingsGroup* FindWindowElement(const wz::core::CSettingsGroup& group, const std::wstring& id) {
  for (const auto& child : group.GetChildren()) {
    if (child->GetId() == L"window" && child->GetValue(L"id") == id) return child.get();
    if (const wz::core::CSettingsGroup* found = FindWindowElement(*child, id)) return found;
  }
  return nullptr;
}

}  // namespace

void LoadChangeWindow(wz::gui::CWindow& window, const std::wstring& id) {
  const wz::core::CSettingsGroup* element = FindWindowElement(wz::core::GetGuiSettings(), id);
  window.Load(element ? *element : wz::core::CSettingsGroup::GetEmptyGroup(), wz::core::GetGuiTemplates());
  window.UpdateLayout();
}

void ShowInt(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, int value) {
  if (edit) edit->SetText(wz::misc::FormatW(format, value));
}

void ShowFloat(const wz::gui::CEditWidgetPtrT& edit, const wchar_t* format, float value) {
  // The value goes out as a double, so the format needs a floating-point conversion.
  if (edit) edit->SetText(wz::misc::FormatW(format, static_cast<double>(value)));
}

bool HasFocus(const wz::gui::CEditWidgetPtrT& edit) { return edit && edit->IsFocused(); }

}  // namespace q5
