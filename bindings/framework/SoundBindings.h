#pragma once
// Declares "wz.sound", which exposes CAudioManager so scripts can control named sounds. It has no
// constructor: scripts reach the application's one manager through
// GetAudioManager of wz.core's application, and no Lua value ever owns it. The last of the
// framework's tables, after "wz.gui".

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterSoundBindings(sbind::CHost& host);

}  // namespace wz::bindings
