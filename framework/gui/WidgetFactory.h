#pragma once
// The two factories that turn type names into objects: the widget factory (child elements of a
// layout) and the window-effect factory (the show and hide effects of windows). Both are the
// library's object factory keyed by wide type names, with creators without arguments and the
// default error policy: creating an unregistered name throws the factory's Exception ("Unknown
// Type"). Each is created on first use and destroyed at process exit.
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
