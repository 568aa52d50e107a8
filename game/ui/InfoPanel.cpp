#include "game/ui/InfoPanel.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "game/ui/ColorChangeEffect.h"

namespace q5 {

namespace {

// Never destroyed: a window still registered at exit is not released after the toolkit is gone.
wz::gui::CWindowPtrT& PanelWindow() {
  static wz::gui::CWindowPtrT* const window = new wz::gui::CWindowPtrT();
  return *window;
}

const wz::core::CSettingsGroup& PanelSettings() { return wz::core::GetConstants().GetChild(L"info_panel"); }

float ReadTime(const wchar_t* name) {
  static const wz::core::BadNumberReport report{wz::core::GetScriptLog(),
                                                L"info panel \"%s\": \"%s\" is not a number (\"%s\"), read as 0"};
  return wz::core::ReadFiniteFloat(PanelSettings(), name, report);
}

}  // namespace

void CInfoPanel::SetWindow(wz::gui::CWindow* window) { PanelWindow() = window; }

wz::gui::CWindow* CInfoPanel::GetWindow() { return PanelWindow().get(); }

void CInfoPanel::ShowText(const std::wstring& text, const std::wstring& value) {
  std::wstring shown = wz::misc::CStringTable::Instance().FormatByStringsID(text);
  const std::size_t at = shown.find(L"%i");
  if (at != std::wstring::npos) shown.replace(at, 2, value);
  Show(shown);
}

void CInfoPanel::Show(const std::wstring& text) {
  const wz::graphics::Color color = wz::graphics::Color::FromString(PanelSettings().GetValue(L"text_color"));
  ShowWithColor(wz::misc::CStringTable::Instance().FormatByStringsID(text), color);
}

void CInfoPanel::ShowWithColor(const std::wstring& text, const wz::graphics::Color& color) {
  // Held for the call: the label's effects and text may run code that changes the registration.
  const wz::gui::CWindowPtrT window = PanelWindow();
  if (!window) return;
  wz::gui::CLabelWidgetPtrT label;
  FindWidgetOrLog(label, window.get(), L"information_value", true);
  if (!label) return;
  const float showAlpha = ReadTime(L"text_show_alpha_time");
  const float show = ReadTime(L"text_show_time");
  const float hideAlpha = ReadTime(L"text_hide_alpha_time");

  label->RemoveAllEffects();
  label->SetText(text);
  const wz::graphics::Color transparent = wz::graphics::Color::FromPacked(color.GetPacked() & 0x00FFFFFFu);
  // Each fade takes the colour the label shows when it is added as its start: the fade-in starts
  // from transparent, the fade-out from the full colour. The fade-in is added first because the
  // label runs its effects in that order: a frame that spans the whole message then ends with
  // the fade-out's transparent colour, not with the fade-in's full one for ever after.
  label->SetColor(transparent);
  label->AddEffect(wz::gui::CEffectPtrT(new CColorChangeEffect(color, showAlpha, 0.0f)));
  label->SetColor(color);
  label->AddEffect(wz::gui::CEffectPtrT(new CColorChangeEffect(transparent, hideAlpha, showAlpha + show)));
  label->SetColor(transparent);
}

void FindWidgetOrLog(wz::gui::CLabelWidgetPtrT& result, const wz::gui::CBaseWidget* window, const std::wstring& id,
                     bool recursive) {
  result = window ? dynamic_cast<wz::gui::CLabelWidget*>(window->GetWidget(id, recursive)) : nullptr;
  if (!result) wz::core::LogPrintW(wz::core::GetScriptLog(), 30, L"Cannot found widget with id=\"%s\"", id.c_str());
}

}  // namespace q5
