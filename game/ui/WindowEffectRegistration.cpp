// Registers the window show and hide effects with the toolkit's window-effect factory before the
// program's entry point runs. Nothing refers to this file: the library is linked whole.
#include "framework/gui/WidgetFactory.h"
#include "game/ui/WindowEffects.h"

namespace q5 {

namespace {

wz::gui::CEffect* CreateWindowShowEffect() { return new CWindowShowEffect(); }
wz::gui::CEffect* CreateWindowHideEffect() { return new CWindowHideEffect(); }

[[maybe_unused]] const bool kShowRegistered = wz::gui::GetWindowEffectFactory().Register(L"show_window_effect", CreateWindowShowEffect);
[[maybe_unused]] const bool kHideRegistered = wz::gui::GetWindowEffectFactory().Register(L"hide_window_effect", CreateWindowHideEffect);

}  // namespace

}  // namespace q5
