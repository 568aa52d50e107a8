#pragma once
// The table "wz.sound": the class CAudioManager, through which scripts play, stop, pause and mix
// sounds by name. It has no constructor: scripts reach the application's one manager through
// GetAudioManager of wz.core's application, and no Lua value ever owns it. The last of the
// framework's tables, after "wz.gui".

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterSoundBindings(sbind::CHost& host);

}  // namespace wz::bindings
