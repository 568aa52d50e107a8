#pragma once
// A drawing test with a named Lua host, for the widgets whose hooks call Lua. The host's error
// boxes are captured instead of shown. It has the framework's tables as the program registers
// them (std, wz.core, wz.graphics, wz.misc, wz.lua, wz.gui, wz.sound) and, in the namespace T,
// the test's own classes for what those tables do not declare; the test's script makes the hooks
// append texts to its global table `calls`, which Calls() reads.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/framework/FrameworkBindings.h"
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

  // Opens the host under `name` with the framework's tables and the classes `bind` adds to T, and
  // runs the script.
  void OpenLua(const wchar_t* name, const std::function<void(sbind::Namespace&)>& bind, const char* script) {
    CapturedLuaBoxes().clear();
    m_DefaultBox = wz::lua::CLua::GetErrorBox();
    wz::lua::CLua::SetErrorBox(&CaptureBox);
    lua = std::make_unique<wz::lua::CLua>(name, false);
    wz::bindings::RegisterFrameworkBindings(*lua);
    auto* t = sbind::CreateNamespace("T");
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

  wz::lua::CLua::ErrorBoxFn m_DefaultBox = nullptr;
};

}  // namespace wz::test
