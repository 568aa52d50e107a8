// The table "wz.lua": GetLog, the class CLua and its function GetLua.
#include "bindings/framework/LuaHostBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

#include <stdexcept>

using wz::lua::CLua;

namespace wz::bindings {

namespace {

// A host of a script call: refused once it has been deleted.
template <class H>
H* LiveHost(H* host) {
  // The pointer goes to IsLive before anything is called through it, because a script may still
  // hold a host that is gone.
  if (!CLua::IsLive(host)) throw std::invalid_argument("wz.lua.CLua: the host has been deleted");
  return host;
}

void LoadScript(CLua* host, const std::wstring& path) { LiveHost(host)->LoadScript(path); }
bool RunWide(CLua* host, const std::wstring& code) { return LiveHost(host)->Run(code); }
bool RunNarrow(CLua* host, const std::string& code) { return LiveHost(host)->Run(code); }
void CheckFileChanges(CLua* host) { LiveHost(host)->CheckFileChanges(); }
// The host is const here, so LiveHost is instantiated with H as const CLua; this is why it is a
// template.
const std::wstring& HostId(const CLua* host) { return LiveHost(host)->GetId(); }

}  // namespace

void LoadScriptFromNarrowPath(CLua* host, const char* path) {
  // The path is tested before the host, so a null path given with a deleted host reports the
  // missing path.
  if (!path) throw std::invalid_argument("wz.lua.CLua.LoadScript: no path");
  LiveHost(host)->LoadScript(wz::misc::AnsiToWide(path));
}

void RegisterLuaHostBindings(sbind::CHost& host) {
  // This namespace shares the name of the class below: it holds GetLua, which is called without a
  // host, while the class holds the calls made on one.
  auto* getLua = sbind::CreateNamespace("CLua");
  getLua->AddFunction(sbind::NewFunctionClass("GetLua", &CLua::GetLua));

  auto& cls = sbind::Class<CLua>("CLua")
                  .Ctor<const std::wstring&, bool>()
                  .Def("LoadScript", &LoadScriptFromNarrowPath)
                  .Def("LoadScript", &LoadScript)
                  .Def("Run", &RunWide)
                  .Def("Run", &RunNarrow)
                  .Def("CheckFileChanges", &CheckFileChanges)
                  .Def("GetId", &HostId);

  auto* lua = sbind::CreateNamespace("lua");
  // The class and its scope both go into "lua", which puts GetLua at wz.lua.CLua.GetLua.
  lua->AddFunction(sbind::NewFunctionClass("GetLog", &ScriptLog))->AddClass(cls)->Merge(getLua);
  host.Register(sbind::CreateNamespace("wz")->Merge(lua));
}

}  // namespace wz::bindings
