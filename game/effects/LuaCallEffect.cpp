/*
 * Ties an effect kind to one script call: Load resolves the host and function name, and the first
 * Update makes the call and finishes the effect.
 */
#include "game/effects/LuaCallEffect.h"

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectsFactory.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLuaCallEffect> g_LuaCallEffectRegistrar(L"lua_call_effect");

}  // namespace

CLuaCallEffect::CLuaCallEffect(const std::wstring& name) : CEffect(name) {}

CLuaCallEffect::~CLuaCallEffect() = default;

bool CLuaCallEffect::Load(const wz::core::CSettingsGroup& group) {
  m_Lua = wz::lua::CLua::GetLua(group.GetValue(L"lua"));
  if (group.IsValue(L"bonus_script")) m_FunctionName = wz::misc::WideToUtf8(group.GetValue(L"bonus_script"));
  if (!m_Lua) return false;
  return CEffect::Load(group);
}

void CLuaCallEffect::Update() {
  if (m_Lua) sbind::CallLuaFunction(*m_Lua, m_FunctionName.c_str());
  // Finishing does not depend on the call, so one without a host ends here too.
  SetFinished(true);
}

}  // namespace q5
