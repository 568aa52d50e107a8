// The table "wz.sound": CAudioManager with its fifteen methods.
#include "bindings/framework/SoundBindings.h"

#include "framework/sound/AudioManager.h"
#include "script/sbind/Declare.h"

#include <string>

namespace wz::bindings {

namespace {

using wz::sound::CAudioManager;

// The manager's readers lock its mutex and so are not const members; they change nothing, and
// scripts may call them on a const manager.
CAudioManager* Reader(const CAudioManager* manager) { return const_cast<CAudioManager*>(manager); }
// Binding the member function itself would demand a non-const manager; this free function's const
// parameter is what admits a const one.
float GetGlobalVolume(const CAudioManager* manager) { return Reader(manager)->GetGlobalVolume(); }
// A sound is addressed by an unsigned number, the same type that Play returns.
float GetVolume(const CAudioManager* manager, unsigned sound) { return Reader(manager)->GetVolume(sound); }
int GetPriority(const CAudioManager* manager, unsigned sound) { return Reader(manager)->GetPriority(sound); }
int GetRepeatCount(const CAudioManager* manager, unsigned sound) { return Reader(manager)->GetRepeatCount(sound); }
float GetBalance(const CAudioManager* manager, unsigned sound) { return Reader(manager)->GetBalance(sound); }
float GetSpeed(const CAudioManager* manager, unsigned sound) { return Reader(manager)->GetSpeed(sound); }
// Groups are addressed by wide text, not by number.
float GetGroupVolume(const CAudioManager* manager, const std::wstring& group) {
  return Reader(manager)->GetGroupVolume(group);
}

// CAudioManager::SetVolume is overloaded, so its bare address would be ambiguous; a separately
// named adapter settles which overload is meant. Volume, duration and delay are all floats, so
// arguments in the wrong order would still be accepted.
bool SetSoundVolume(CAudioManager* manager, unsigned sound, float volume, float duration, float delay) {
  return manager->SetVolume(sound, volume, duration, delay);
}
bool SetTypeVolume(CAudioManager* manager, const std::wstring& type, float volume, float duration, float delay) {
  return manager->SetVolume(type, volume, duration, delay);
}
// Default arguments are not part of a function pointer's type, so a bound function has none and
// this adapter spells out all six values. Balance comes before volume.
unsigned Play(CAudioManager* manager, const std::wstring& type, float balance, float volume, int priority,
              int repeatCount, float speed) {
  return manager->Play(type, balance, volume, priority, repeatCount, speed);
}

}  // namespace

void RegisterSoundBindings(sbind::CHost& host) {
  // The two SetVolume entries share one script name and differ in their first argument, a sound's
  // number or a type's name. Methods bound directly, such as PauseAll and Stop, go straight to the
  // manager, while the readers pass through the const adapters above.
  auto& manager = sbind::Class<CAudioManager>("CAudioManager")
                      .Def("PauseAll", &CAudioManager::PauseAll)
                      .Def("GetGlobalVolume", &GetGlobalVolume)
                      .Def("SetGlobalVolume", &CAudioManager::SetGlobalVolume)
                      .Def("SetVolume", &SetSoundVolume)
                      .Def("SetVolume", &SetTypeVolume)
                      .Def("GetVolume", &GetVolume)
                      .Def("GetPriority", &GetPriority)
                      .Def("GetRepeatCount", &GetRepeatCount)
                      .Def("GetBalance", &GetBalance)
                      .Def("GetSpeed", &GetSpeed)
                      .Def("Play", &Play)
                      .Def("StopAll", &CAudioManager::StopAll)
                      .Def("Stop", &CAudioManager::Stop)
                      .Def("SetGroupVolume", &CAudioManager::SetGroupVolume)
                      .Def("GetGroupVolume", &GetGroupVolume);
  // The tree is built from the inside out: the class goes into "sound", that goes into "wz", and
  // the host receives the finished whole.
  host.Register(sbind::CreateNamespace("wz")->Merge(sbind::CreateNamespace("sound")->AddClass(manager)));
}

}  // namespace wz::bindings
