/*
 * Starts game sounds through the audio manager and pans them by the x of their source. The four
 * play and start calls all go through PlayWith; those given a position take their balance from
 * BalanceAt, which depends on the field rectangle in force at that moment. StartChannel and
 * MoveChannel build on this for a sound that is kept and follows its source.
 */
#include "game/level/PositionalSound.h"

#include <algorithm>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "game/level/SoundChannel.h"

CPositionalSound& CPositionalSound::Instance() {
  static CPositionalSound* const instance = new CPositionalSound();  // lives until the process ends
  return *instance;
}

CPositionalSound::CPositionalSound() {
  const float b = wz::core::GetConstants().GetChild(L"sound").GetFloatValue(L"balance_deflection");
  m_Low = -b;
  m_High = b;
}

wz::sound::CAudioManager* CPositionalSound::GetAudioManager() {
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  return resources ? resources->GetAudioManager() : nullptr;
}

float CPositionalSound::BalanceAt(const wz::misc::Vector<float>& position) const {
  const float f = m_Field.X;
  const float w = m_Field.Width;
  // A field without width (its offset set before its size) has no left or right.
  if (w == 0.0f) return (m_Low + m_High) / 2.0f;
  // With a field from 0 to 700 and a range of -0.5 to 0.5, an x of 175 is a quarter of the way and
  // gives -0.25, while 900 is clamped to 700 and gives 0.5.
  const float c = std::max(f, std::min(position.X, f + w));
  const float balance = m_Low + ((c - f) / w) * (m_High - m_Low);
  return std::max(m_Low, std::min(balance, m_High));
}

unsigned CPositionalSound::PlayWith(const std::wstring& name, float balance, bool loopPriority) {
  wz::sound::CAudioManager* audio = GetAudioManager();
  if (!audio) return 0;
  // Here -2 means the sound type's own value, so Start and StartAt never raise the priority.
  const int priority = loopPriority && audio->GetRepeatCount(name) == -1 ? 1 : -2;
  return audio->Play(name, balance, -2.0f, priority, -2, -2.0f);
}

void CPositionalSound::Play(const std::wstring& name) { PlayWith(name, -2.0f, true); }

void CPositionalSound::PlayAt(const std::wstring& name, const wz::misc::Vector<float>& position) {
  PlayWith(name, BalanceAt(position), true);
}

unsigned CPositionalSound::Start(const std::wstring& name) { return PlayWith(name, -2.0f, false); }

unsigned CPositionalSound::StartAt(const std::wstring& name, const wz::misc::Vector<float>& position) {
  return PlayWith(name, BalanceAt(position), false);
}

void CPositionalSound::StartChannel(std::unique_ptr<CSoundChannel>& channel, const std::wstring& name,
                                    const wz::misc::Vector<float>& position) {
  CSoundChannel::Stop(channel);
  // The channel is made even when StartAt returns 0, so a non-null pointer does not prove that a
  // sound started; MoveChannel therefore tests the handle too.
  channel = std::make_unique<CSoundChannel>(StartAt(name, position));
}

void CPositionalSound::MoveChannel(const std::unique_ptr<CSoundChannel>& channel,
                                   const wz::misc::Vector<float>& position) {
  if (!channel || channel->GetHandle() == 0) return;
  if (wz::sound::CAudioManager* audio = GetAudioManager()) audio->SetBalance(channel->GetHandle(), BalanceAt(position));
}
