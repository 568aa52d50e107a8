/*
 * Keeps one pointer to the application's host, which it does not own, and plays toolkit sounds
 * through it when there is one.
 */
#include "framework/gui/GuiHost.h"

#include "framework/sound/AudioManager.h"

namespace wz::gui {

namespace {
IGuiHost* g_Host = nullptr;
}

IGuiHost* GetGuiHost() { return g_Host; }

void SetGuiHost(IGuiHost* host) { g_Host = host; }

void PlayGuiSound(const std::wstring& name) {
  if (name.empty()) return;
  wz::sound::CAudioManager* audio = g_Host ? g_Host->GetAudioManager() : nullptr;
  if (audio) audio->Play(name, -2.0f, -2.0f, -2, -2, -2.0f);
}

}  // namespace wz::gui
