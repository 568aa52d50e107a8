#pragma once
// A drawing test with a named Lua host, for the widgets whose hooks call Lua. The host's error
// boxes are captured instead of shown. It has the table std (std.wstring among it) and, in the
// namespace T, the int Vector (X, Y) and CWidget (Id), with the test's own classes added; the
// test's script makes the hooks append texts to its global table `calls`, which Calls() reads.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/framework/StdBindings.h"
#include "framework/gui/Widget.h"
#include "script/Lua.h"
#include "script/sbind/Sbind.h"
#include "tests/gui/GuiDrawFixture.h"

namespace wz::test {

// The error boxes shown by the Lua hosts since the running LuaHookTest opened its host.
inline std::vector<std::string>& CapturedLuaBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

class LuaHookTest : public GuiDrawTest {
 protected:
  using GuiDrawTest::GuiDrawTest;

  // Opens the host under `name` with the classes above and those `bind` adds to T, and runs the
  // script.
  void OpenLua(const wchar_t* name, const std::function<void(sbind::Namespace&)>& bind, const char* script) {
    CapturedLuaBoxes().clear();
    m_DefaultBox = wz::lua::CLua::GetErrorBox();
    wz::lua::CLua::SetErrorBox(&CaptureBox);
    lua = std::make_unique<wz::lua::CLua>(name, false);
    wz::bindings::RegisterStdBindings(*lua);
    auto* t = sbind::CreateNamespace("T");
    t->AddClass(sbind::Class<wz::misc::Vector<int>>("Vector")
                    .Member("X", &wz::misc::Vector<int>::X)
                    .Member("Y", &wz::misc::Vector<int>::Y));
    t->AddClass(sbind::Class<wz::gui::CWidget>("CWidget").Def("Id", &WidgetId));
    bind(*t);
    lua->Register(t);
    ASSERT_TRUE(lua->Run(std::string(script)));
  }
  void TearDown() override {
    lua.reset();
    wz::lua::CLua::SetErrorBox(m_DefaultBox);
    GuiDrawTest::TearDown();
  }
  // The texts in the script's table `calls`, in order; the table is emptied.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    lua_State* L = lua->GetLuaState();
    lua_getglobal(L, "calls");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      calls.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua->Run(std::string("calls = {}"));
    return calls;
  }

  std::unique_ptr<wz::lua::CLua> lua;

 private:
  static void CaptureBox(const char*, const char* text) { CapturedLuaBoxes().push_back(text); }
  static const wchar_t* WidgetId(wz::gui::CWidget* widget) { return widget->GetId().c_str(); }

  wz::lua::CLua::ErrorBoxFn m_DefaultBox = nullptr;
};

}  // namespace wz::test
