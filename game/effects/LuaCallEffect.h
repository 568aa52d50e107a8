#pragma once
// The Lua call effect ("lua_call_effect"): calls one Lua function, named by its dotted global
// name, on a named Lua host at its owner's first update after attachment, and ends. An effect
// whose host is unknown is never attached.
//
// Main thread only.

#include <string>

#include "game/effects/Effect.h"

namespace wz::lua {
class CLua;
}

namespace q5 {

class CLuaCallEffect : public CEffect {
 public:
  explicit CLuaCallEffect(const std::wstring& name = std::wstring());
  ~CLuaCallEffect() override;

  // The host named by "lua" and the function named by "bonus_script" (as UTF-8); false, without
  // reading the name, when no host has that id.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Calls the function without arguments (a missing one is reported by the host), then ends.
  void Update() override;
  // Only with a host.
  bool OnAttach() override { return m_Lua != nullptr; }

  const std::string& GetFunctionName() const { return m_FunctionName; }
  wz::lua::CLua* GetLua() const { return m_Lua; }

 private:
  std::string m_FunctionName;
  wz::lua::CLua* m_Lua = nullptr;
};

}  // namespace q5
