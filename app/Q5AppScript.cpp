// The script class "CQ5App" of the table "q5": the restart flag, the play-test flag, whether the
// saves can be written and the game folder, with the framework's application class as its base. The game's table takes it in.
#include "app/Q5App.h"
#include "script/sbind/Declare.h"

namespace q5 {

sbind::impl::GenericClass& DeclareQ5AppClass() {
  // Scripts reach the application as wz.core.g_Application and cast it down to this class.
  return sbind::Class<CQ5App>("CQ5App")
      .Derives<wz::core::CApplication>()
      .Def("SetNeedRestart", &CQ5App::SetNeedRestart)
      .Def("IsNeedRestart", &CQ5App::IsNeedRestart)
      .Def("IsPlayTest", &CQ5App::IsPlayTest)
      .Def("CanSave", &CQ5App::CanSave)
      .Def("GetGameFolder", &CQ5App::GetGameFolder);
}

}  // namespace q5
