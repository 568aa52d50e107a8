#pragma once
// Calling a widget's Lua hook: the function named by the widget's table and the hook's suffix
// ("ui.win" and ".OnChar": "ui.win.OnChar") on the host, with the widget held while the script
// runs, since the script may drop the last other reference to it. Failures are reported by the
// host; the result is then R{} (false for bool).

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace wz::gui {

template <class R = void, class W, class... A>
R CallLuaHook(wz::lua::CLua& host, W* widget, const std::string& table, const char* hook, A... args) {
  const std::string name = table + hook;
  boost::intrusive_ptr<W> hold(widget);
  return sbind::CallLuaFunction<R>(host, name.c_str(), args...);
}

}  // namespace wz::gui
