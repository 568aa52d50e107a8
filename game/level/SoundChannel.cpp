/*
 * Silences a sound through its handle and then zeroes the handle, so a second stop, or destruction
 * after a stop, asks nothing of the audio manager.
 */
#include "game/level/SoundChannel.h"

#include "framework/sound/AudioManager.h"
#include "game/level/PositionalSound.h"

CSoundChannel::~CSoundChannel() { StopSound(); }

void CSoundChannel::StopSound() {
  if (m_Handle == 0) return;
  if (wz::sound::CAudioManager* audio = CPositionalSound::GetAudioManager()) audio->Stop(m_Handle, 0.0f);
  m_Handle = 0;
}

void CSoundChannel::Stop(std::unique_ptr<CSoundChannel>& channel) {
  if (!channel) return;
  channel->StopSound();
  channel.reset();
}
