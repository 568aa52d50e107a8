#pragma once
// Name-to-object factories for layout widgets and for window show/hide effects. Both are the
// generic object factory keyed by wide type names with argument-less creators; an unregistered
// name throws the factory's Exception ("Unknown Type"). Each is a function-local singleton.
//
// Threads: main thread only (static initialisation, application start-up, loading).

#include <loki/Factory.h>

#include <string>
#include <vector>

#include "framework/gui/Effect.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

using CWidgetFactory = Loki::Factory<CWidget, std::wstring>;
using CWindowEffectFactory = Loki::Factory<CEffect, std::wstring>;

CWidgetFactory& GetWidgetFactory();
CWindowEffectFactory& GetWindowEffectFactory();

// Registers the toolkit's standard widget types, in their fixed order; the application's Init
// calls it once. A name registered before keeps its first creator.
void RegisterStandardWidgets();

}  // namespace wz::gui
