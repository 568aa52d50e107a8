// The script class "CQ5App" in the table "q5" of the "main" host: the restart flag, the play-test
// flag and the game folder.
#include "app/Q5App.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"

namespace q5 {

void RegisterQ5AppClass(sbind::CHost& host) {
  auto* ns = sbind::CreateNamespace("q5");
  ns->AddClass(sbind::Class<CQ5App>("CQ5App")
                   .Def("SetNeedRestart", &CQ5App::SetNeedRestart)
                   .Def("IsNeedRestart", &CQ5App::IsNeedRestart)
                   .Def("IsPlayTest", &CQ5App::IsPlayTest)
                   .Def("GetGameFolder", &CQ5App::GetGameFolder));
  host.Register(ns);
}

}  // namespace q5
