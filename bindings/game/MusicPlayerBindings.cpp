// The class CMusicPlayer of "q5".
#include "bindings/game/GameDeclarations.h"
#include "game/data/MusicPlayer.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

// Registers two methods of CMusicPlayer under their C++ names; it declares no constructor, so this
// entry alone gives scripts no player.
sbind::impl::GenericClass& DeclareMusicPlayer() {
  return sbind::Class<CMusicPlayer>("CMusicPlayer")
      .Def("PlayWithoutSlide", &CMusicPlayer::PlayWithoutSlide)
      .Def("StopWithoutSlide", &CMusicPlayer::StopWithoutSlide);
}

}  // namespace q5::bindings
