// The script class "CQ5App" in the table "q5" of the "main" host: the restart flag, the play-test
// flag and the game folder, with the framework's application class as its base.
#include "app/Q5App.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

namespace q5 {

void RegisterQ5AppClass(sbind::CHost& host) {
  auto* ns = sbind::CreateNamespace("q5");
  // Scripts reach the application as wz.core.g_Application and cast it down to this class.
  ns->AddClass(sbind::Class<CQ5App>("CQ5App")
                   .Derives<wz::core::CApplication>()
                   .Def("SetNeedRestart", &CQ5App::SetNeedRestart)
                   .Def("IsNeedRestart", &CQ5App::IsNeedRestart)
                   .Def("IsPlayTest", &CQ5App::IsPlayTest)
                   .Def("GetGameFolder", &CQ5App::GetGameFolder));
  host.Register(ns);
}

}  // namespace q5
