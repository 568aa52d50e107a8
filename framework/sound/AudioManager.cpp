/*
 * Plays sound files through a sound library: a named type holds an opened file with its default
 * settings, and a play makes a sound that copies those settings and is known by a handle.
 * Starting, pausing and stopping keep a count per type of the sounds that are neither paused nor
 * done. Stopping without a fade only marks a sound done; Update, which has to be called regularly,
 * erases it, restarts repeats and moves the ramps of volume, balance and delayed stop. A recursive
 * mutex guards the shared maps, as locked methods call one another.
 */
#include "framework/sound/AudioManager.h"

#include <algorithm>
#include <limits>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/sound/SoundLibrary.h"
#include "platform/os/File.h"
#include "platform/os/FileSystem.h"

namespace wz::sound {

namespace {

constexpr std::uint32_t kOutputFrequency = 44100;
// Sound files held in memory larger than this are refused.
constexpr std::uint64_t kMaxSoundFileBytes = std::uint64_t(256) << 20;
// A volume within 0..100; NaN (a script's 0/0) fails both comparisons of std::clamp and counts
// as 0, as on the slider.
float ClampVolume(float volume) { return volume > 0.0f ? std::min(volume, 100.0f) : 0.0f; }
// Sounds whose decoded data is at most this large (about 47 s of mono at 44.1 kHz) are decoded
// once per type; longer ones are streamed by each play.
constexpr std::uint64_t kMaxSharedSampleBytes = std::uint64_t(8) << 20;

// -2 means "leave this setting as it is". It lies outside the ranges the setters store (balance -1
// to 1, speed 0 to 10, priority from 0, repeat count from -1), so no stored value is mistaken for
// it.
bool Keeps(float value) { return value == -2.0f; }
bool Keeps(int value) { return value == -2; }

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  wz::os::CFile file;
  std::uint64_t size = 0;
  if (!file.OpenRead(path) || !file.GetSize(size) || size == 0 || size > kMaxSoundFileBytes) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return file.ReadFully(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace

// ---- CRamp

CAudioManager::CRamp::CRamp(wz::core::CTimer* parent, float change, float duration, float delay)
    : m_Timer(parent ? parent->AttachTimer(std::wstring()) : nullptr), m_Change(change) {
  // Time is read from the ramp's own timer, attached to the parent, so that a ramp can be paused
  // alone. Negative delays and durations count as 0, which keeps m_Start <= m_End.
  const float now = Now();
  m_Start = now + std::max(delay, 0.0f);
  m_End = m_Start + std::max(duration, 0.0f);
  m_Last = m_Start;
}

float CAudioManager::CRamp::Now() const { return m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f; }

// Returns the part of the change that falls between the previous call and now, so the parts of a
// whole ramp add up to m_Change. With a change of -100 from time 1000 to 1200, a first call at
// 1050 gives -100 * 50 / 200 = -25, and one at 1250 is cut off at 1200 and gives the other -75.
float CAudioManager::CRamp::Advance() {
  if (IsEmpty()) return 0.0f;
  const float now = Now();
  if (now < m_Start) return 0.0f;
  const float duration = m_End - m_Start;
  if (duration <= 0.0f) {
    // No time to spread the change over: all of it once the delay has passed.
    if (m_Applied) return 0.0f;
    m_Applied = true;
    return m_Change;
  }
  const float from = std::max(m_Last, m_Start);
  const float to = std::min(now, m_End);
  if (to <= from) return 0.0f;
  m_Last = to;
  return m_Change * (to - from) / duration;
}

bool CAudioManager::CRamp::IsFinished() const {
  if (IsEmpty()) return true;
  if (m_End - m_Start <= 0.0f) return m_Applied;
  return Now() >= m_End;
}

void CAudioManager::CRamp::Pause(bool pause) {
  if (m_Timer.Get()) m_Timer.Get()->Pause(pause);
}

// ---- CBaseSound

void CAudioManager::CBaseSound::ChangeVolume(float delta, float duration, float delay) {
  // Volume ramps add up: several may run at once, and Update sums their parts. Without duration
  // and delay the volume changes here at once, kept within 0 to 100.
  if (duration != 0.0f || delay != 0.0f)
    m_VolumeRamps.emplace_back(m_RampParent, delta, duration, delay);
  else
    m_Volume = std::clamp(m_Volume + delta, 0.0f, 100.0f);
}

// Turns an absolute target into a change: from 80 to 30 is a delta of -50. Ramps still running are
// dropped first, as their remaining parts would move the volume away from the target.
void CAudioManager::CBaseSound::SetVolume(float volume, float duration, float delay) {
  m_VolumeRamps.clear();
  ChangeVolume(std::clamp(volume, 0.0f, 100.0f) - m_Volume, duration, delay);
}

void CAudioManager::CBaseSound::SetPriority(int priority) {
  if (Keeps(priority)) return;
  m_Priority = std::max(priority, 0);
}

void CAudioManager::CBaseSound::SetRepeatCount(int count) {
  if (Keeps(count)) return;
  m_RepeatCount = count < 0 ? -1 : count;
}

void CAudioManager::CBaseSound::SetBalance(float balance, float duration, float delay) {
  if (Keeps(balance)) return;
  const float target = std::clamp(balance, -1.0f, 1.0f);
  if (duration != 0.0f || delay != 0.0f)
    m_BalanceRamp = CRamp(m_RampParent, target - m_Balance, duration, delay);
  else
    m_Balance = target;
}

void CAudioManager::CBaseSound::SetSpeed(float speed) {
  if (Keeps(speed)) return;
  m_Speed = std::clamp(speed, 0.0f, 10.0f);
}

// ---- CSoundType

CAudioManager::CSoundType::CSoundType(CSoundLibrary& library, wz::core::CTimer* managerTimer)
    : CBaseSound(managerTimer),
      m_Library(library),
      m_Timer(managerTimer ? managerTimer->AttachTimer(std::wstring()) : nullptr) {}

// The stream goes first, since it may be a channel of the sample (see ShareDecodedSample).
// m_Library is a reference, so the types have to be gone before the manager's library is.
CAudioManager::CSoundType::~CSoundType() {
  if (m_Stream != 0) m_Library.StreamFree(m_Stream);
  if (m_Sample != 0) m_Library.SampleFree(m_Sample);
}

// m_Started keeps the first play from being measured against a start that never was. With a
// minimum delay of 100 and a last start at 500, a play at 550 is refused and one at 600 passes; a
// negative delay, or no timer, turns this check off.
bool CAudioManager::CSoundType::CanPlay() const {
  if (!HasFreePlace()) return false;
  if (m_MinDelay >= 0 && m_Started && m_Timer.Get() &&
      m_Timer.Get()->GetTime() - m_LastStart < static_cast<float>(m_MinDelay))
    return false;
  return true;
}

// StartSound calls this for repeats too, so a repeating sound keeps pushing the minimum delay
// forward for new plays.
void CAudioManager::CSoundType::NoteStart() {
  m_Started = true;
  m_LastStart = m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f;
}

// ---- CSound

CAudioManager::CSound::CSound(CAudioManager& manager, const std::shared_ptr<CSoundType>& type)
    : CBaseSound(static_cast<const CBaseSound&>(*type)), m_Type(type), m_Manager(manager) {}

// The overridden setters store the value through the base class and then update the channel.
// ApplyAttributes ends in CheckEnd, so a setter may also finish the sound or start its next
// repeat.
void CAudioManager::CSound::ChangeVolume(float delta, float duration, float delay) {
  CBaseSound::ChangeVolume(delta, duration, delay);
  m_Manager.ApplyAttributes(*this);
}

void CAudioManager::CSound::SetPriority(int priority) {
  CBaseSound::SetPriority(priority);
  m_Manager.ApplyAttributes(*this);
}

void CAudioManager::CSound::SetBalance(float balance, float duration, float delay) {
  CBaseSound::SetBalance(balance, duration, delay);
  m_Manager.ApplyAttributes(*this);
}

void CAudioManager::CSound::SetSpeed(float speed) {
  CBaseSound::SetSpeed(speed);
  m_Manager.ApplyAttributes(*this);
}

// ---- CAudioManager

CAudioManager::CAudioManager(wz::core::CTimer* timer, const std::string& moduleName, int device)
    : m_Library(std::make_unique<CSoundLibrary>(moduleName)), m_Timer(timer) {
  m_Library->Init(device, kOutputFrequency);
}

// Order matters: the sounds give back their channels and drop their hold on the types, then the
// types free their streams and samples, and only then may the library be stopped and freed.
CAudioManager::~CAudioManager() {
  StopAll(0.0f);
  for (auto& entry : m_Sounds) ReleaseChannel(*entry.second);
  m_Sounds.clear();
  m_Types.clear();
  m_Library->Stop();
  m_Library->Free();
}

bool CAudioManager::IsLibraryLoaded() const { return m_Library->IsLoaded(); }

bool CAudioManager::CreateSoundType(const std::wstring& name, const std::wstring& group, const std::wstring& file,
                                    int maxConcurrent) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (m_Types.count(name) != 0) return false;
  auto type = std::make_shared<CSoundType>(*m_Library, m_Timer.Get());
  const std::string path = wz::os::NativePath(wz::misc::WideToAnsi(file));
  if (maxConcurrent == 1) {
    // Played by one sound at a time (music): streamed from the file, never held in memory.
    type->m_Stream = m_Library->StreamCreateFile(path);
  } else if (ReadWholeFile(path, type->m_Memory)) {
    type->m_Stream = m_Library->StreamCreateMemory(type->m_Memory.data(), type->m_Memory.size());
    if (type->m_Stream != 0 && m_Library->ChannelGetLength(type->m_Stream) <= kMaxSharedSampleBytes)
      ShareDecodedSample(*type);
  }
  if (type->m_Stream == 0) {
    m_Library->ErrorGetCode();
    wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"Cannot create sound from file \"%s\"",
                        file.c_str());
    return false;
  }
  wz::audio::SoundChannelInfo info{};
  if (m_Library->ChannelGetInfo(type->m_Stream, info) && info.frequency > 0)
    type->m_BaseFrequency = static_cast<int>(info.frequency);
  const double seconds = m_Library->ChannelBytes2Seconds(type->m_Stream, m_Library->ChannelGetLength(type->m_Stream));
  type->m_Length = static_cast<float>(seconds * 1000.0);
  // emplace leaves an existing entry alone, so a volume set for the group before its first type
  // was created is kept.
  m_GroupVolumes.emplace(group, 100.0f);
  type->m_Group = group;
  type->m_MaxConcurrent = maxConcurrent;
  m_Types.emplace(name, std::move(type));
  return true;
}

// Swaps the type's stream for a channel of a decoded sample. Nothing in the type changes until
// both the sample and its channel exist, so a failure leaves the type as it was.
void CAudioManager::ShareDecodedSample(CSoundType& type) {
  // Without a sample (a module that cannot make one) the plays stream from the file's bytes.
  const std::uint32_t sample = m_Library->SampleCreate(type.m_Memory.data(), type.m_Memory.size());
  if (sample == 0) return;
  const std::uint32_t channel = m_Library->SampleGetChannel(sample);
  if (channel == 0) {
    m_Library->SampleFree(sample);
    return;
  }
  // The type's own channel, for its rate and length, is now one on the sample; the file's bytes
  // are no longer needed.
  m_Library->StreamFree(type.m_Stream);
  type.m_Stream = channel;
  type.m_Sample = sample;
  // Swapping with an empty vector gives the memory back, which clear() need not do. It comes after
  // StreamFree, as the old stream was made on these bytes.
  std::vector<unsigned char>().swap(type.m_Memory);
}

// A type limited to one sound lends its own stream; otherwise a play gets a channel of its own, so
// that overlapping plays have separate positions and volumes. 0 means that there is no channel.
std::uint32_t CAudioManager::OpenChannel(const CSoundType& type) {
  if (type.m_Stream == 0) return 0;
  if (type.m_MaxConcurrent == 1) return type.m_Stream;
  if (type.m_Sample != 0) return m_Library->SampleGetChannel(type.m_Sample);
  return m_Library->StreamCreateMemory(type.m_Memory.data(), type.m_Memory.size());
}

bool CAudioManager::RemoveSoundType(const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto found = m_Types.find(name);
  if (found == m_Types.end()) return false;
  // StopSound marks sounds done without erasing them, so the map does not change under this loop.
  for (auto& entry : m_Sounds)
    if (entry.second->m_Type == found->second) StopSound(*entry.second, 0.0f);
  // Sounds marked done keep the type alive until the update erases them.
  m_Types.erase(found);
  return true;
}

// Shared body of the setters by name: it takes the lock, returns false for an unknown name and
// otherwise runs `action` on `type`. The changes affect later plays, not the sounds already
// started, which hold their own copy of the settings.
#define WZ_WITH_TYPE(name, action)                   \
  std::lock_guard<std::recursive_mutex> guard(m_Lock); \
  auto found = m_Types.find(name);                   \
  if (found == m_Types.end()) return false;          \
  CSoundType& type = *found->second;                 \
  action;                                            \
  return true

bool CAudioManager::SetVolume(const std::wstring& name, float volume, float duration, float delay) {
  WZ_WITH_TYPE(name, type.SetVolume(volume, duration, delay));
}
bool CAudioManager::SetBalance(const std::wstring& name, float balance, float duration, float delay) {
  WZ_WITH_TYPE(name, type.SetBalance(balance, duration, delay));
}
bool CAudioManager::SetPriority(const std::wstring& name, int priority) {
  WZ_WITH_TYPE(name, type.SetPriority(priority));
}
bool CAudioManager::SetRepeatCount(const std::wstring& name, int count) {
  WZ_WITH_TYPE(name, type.SetRepeatCount(count));
}
bool CAudioManager::SetSpeed(const std::wstring& name, float speed) { WZ_WITH_TYPE(name, type.SetSpeed(speed)); }
bool CAudioManager::SetConcurrentPlayDelay(const std::wstring& name, int milliseconds) {
  WZ_WITH_TYPE(name, type.m_MinDelay = milliseconds);
}

#undef WZ_WITH_TYPE

int CAudioManager::GetRepeatCount(const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto found = m_Types.find(name);
  return found == m_Types.end() ? 0 : found->second->m_RepeatCount;
}

unsigned CAudioManager::Play(const std::wstring& name, float balance, float volume, int priority, int repeatCount,
                             float speed) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return PlayLocked(name, nullptr, balance, volume, priority, repeatCount, speed);
}

unsigned CAudioManager::Play(const std::wstring& name, const std::wstring& group, float balance, float volume,
                             int priority, int repeatCount, float speed) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return PlayLocked(name, &group, balance, volume, priority, repeatCount, speed);
}

// Returns 0, with nothing created, for an unknown name or a type that may not play now. A null
// `group` leaves the sound's group as its constructor set it.
unsigned CAudioManager::PlayLocked(const std::wstring& name, const std::wstring* group, float balance, float volume,
                                   int priority, int repeatCount, float speed) {
  auto found = m_Types.find(name);
  if (found == m_Types.end() || !found->second->CanPlay()) return 0;
  const std::shared_ptr<CSoundType>& type = found->second;
  // Has to come before OpenChannel, which hands the same stream to the new sound.
  if (type->m_MaxConcurrent == 1 && type->m_Stream != 0) TakeSharedStream(*type);
  auto sound = std::make_unique<CSound>(*this, type);
  if (group) sound->m_Group = *group;
  sound->m_Channel = OpenChannel(*type);
  const unsigned handle = ++m_LastHandle;
  CSound& stored = *sound;
  m_Sounds.emplace(handle, std::move(sound));
  StartSound(stored, balance, volume, priority, repeatCount, speed);
  // A sound started while the manager's timer (or one above it) is paused stays paused until
  // each of those pauses has been resumed.
  for (int i = TimerPauseDepth(); i > 0; --i) PauseSoundLocked(stored);
  return handle;
}

void CAudioManager::TakeSharedStream(const CSoundType& type) {
  // The sounds that had the stream before (ended, or paused and no longer counted) lose it, so
  // their handles cannot change or stop the new sound; a paused one ends, as it could not play on.
  for (auto& entry : m_Sounds) {
    CSound& sound = *entry.second;
    if (sound.m_Type.get() != &type || sound.m_Channel != type.m_Stream) continue;
    sound.m_Channel = 0;
    if (!sound.m_Done) StopSound(sound, 0.0f);
  }
}

// Sums the pause counts of the manager's timer and its parents: 1 on its own and 2 on a parent
// give 3, so PlayLocked pauses a new sound three times and it needs three resumes.
int CAudioManager::TimerPauseDepth() const {
  int depth = 0;
  for (const wz::core::CTimer* timer = m_Timer.Get(); timer; timer = timer->GetParent())
    depth += timer->GetPauseCount();
  return depth;
}

void CAudioManager::StartSound(CSound& sound, float balance, float volume, int priority, int repeatCount,
                               float speed) {
  sound.m_PauseCount = 1;  // no end check while setting up
  // The stream's own sample rate: the channel's current frequency already carries the speed
  // of an earlier play.
  wz::audio::SoundChannelInfo info{};
  if (sound.m_Channel != 0 && m_Library->ChannelGetInfo(sound.m_Channel, info) && info.frequency > 0)
    sound.m_BaseFrequency = static_cast<int>(info.frequency);
  sound.CBaseSound::SetBalance(balance, 0.0f, 0.0f);
  // CBaseSound::SetVolume has no check for -2 and would clamp it to 0, so the test is made here.
  if (!Keeps(volume)) sound.CBaseSound::SetVolume(volume, 0.0f, 0.0f);
  sound.CBaseSound::SetPriority(priority);
  sound.CBaseSound::SetRepeatCount(repeatCount);
  sound.CBaseSound::SetSpeed(speed);
  ++sound.m_Type->m_Playing;
  sound.m_Type->NoteStart();
  ApplyAttributes(sound);
  // Plays from the beginning, which a stream left at an earlier position needs; ResumeSoundLocked
  // passes false instead, to play on.
  if (sound.m_Channel != 0) m_Library->ChannelPlay(sound.m_Channel, true);
  sound.m_PauseCount = 0;
}

void CAudioManager::ApplyAttributes(CSound& sound) {
  if (sound.m_Channel != 0) {
    auto group = m_GroupVolumes.find(sound.m_Group);
    const float groupVolume = group == m_GroupVolumes.end() ? 100.0f : group->second;
    // Global 50, group 80 and sound 50 give 0.5 * 80 / 100 * 50 = 20. A group without an entry
    // counts as 100.
    const float volume = std::clamp(m_GlobalVolume / 100.0f * groupVolume / 100.0f * sound.m_Volume, 0.0f, 100.0f);
    // Speed works by scaling the playback rate, so the pitch changes with it: 44100 at speed 1.5
    // gives 66150. The product is made in double and capped, as converting a value beyond the
    // int32 range would be undefined.
    const double frequency = std::min<double>(sound.m_BaseFrequency * static_cast<double>(sound.m_Speed),
                                              std::numeric_limits<std::int32_t>::max());
    // Balance goes from -1..1 to -100..100, so -0.5 becomes -50. The casts drop fractions.
    m_Library->ChannelSetAttributes(sound.m_Channel, static_cast<std::int32_t>(frequency),
                                    static_cast<std::int32_t>(volume),
                                    static_cast<std::int32_t>(sound.m_Balance / 2.0f * 200.0f));
  }
  CheckEnd(sound);
}

// Decides what happens once the channel has stopped playing. A repeat count of 3 gives three
// plays: it falls to 2 and then 1 with a restart each time, then to 0, which stops the sound. Both
// 0 and 1 give a single play, and -1 repeats without end.
void CAudioManager::CheckEnd(CSound& sound) {
  if (sound.m_PauseCount > 0) return;
  if (m_Library->ChannelIsActive(sound.m_Channel) == wz::audio::ChannelPlaying) return;
  if (sound.m_Done) {
    StopSound(sound, 0.0f);
    return;
  }
  if (sound.m_RepeatCount != -1) {
    --sound.m_RepeatCount;
    if (sound.m_RepeatCount <= 0) {
      StopSound(sound, 0.0f);
      return;
    }
  }
  // StartSound counts the sound again, so it is taken out first; otherwise each repeat would fill
  // another place of the type.
  if (sound.m_Type->m_Playing > 0) --sound.m_Type->m_Playing;
  StartSound(sound, -2.0f, -2.0f, -2, -2, -2.0f);
}

void CAudioManager::ReleaseChannel(CSound& sound) {
  // A type played by one sound at a time lends its own stream, which the type frees.
  if (sound.m_Channel == 0 || sound.m_Type->m_MaxConcurrent == 1) return;
  m_Library->ChannelStop(sound.m_Channel);
  m_Library->StreamFree(sound.m_Channel);
  sound.m_Channel = 0;
}

void CAudioManager::StopSound(CSound& sound, float fade) {
  if (fade > 0.0f) {
    // A ramp with a change of 0 serves as a countdown: the sound goes on until Update finds the
    // ramp finished and calls this method again without a fade.
    sound.m_StopRamp = CRamp(m_Timer.Get(), 0.0f, fade, 0.0f);
    return;
  }
  // A done sound of a shared stream no longer owns it: a newer sound may be playing there.
  if (sound.m_Channel != 0 && !(sound.m_Done && sound.m_Type->m_MaxConcurrent == 1))
    m_Library->ChannelStop(sound.m_Channel);
  ReleaseChannel(sound);
  // A paused sound left the count when it was paused, and a done one when it ended, so neither is
  // taken off twice.
  if (!sound.m_Done && sound.m_PauseCount == 0 && sound.m_Type->m_Playing > 0) --sound.m_Type->m_Playing;
  sound.m_Done = true;
  sound.m_RepeatCount = 0;
}

bool CAudioManager::Stop(unsigned handle, float fade) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound) return false;
  // The volume glides to 0 over the same time as the stop countdown, so the sound has faded out
  // when StopSound ends it.
  sound->SetVolume(0.0f, fade, 0.0f);
  StopSound(*sound, fade);
  return true;
}

void CAudioManager::StopAll(float fade) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (auto& entry : m_Sounds) Stop(entry.first, fade);
}

void CAudioManager::StopGroup(const std::wstring& group, float fade) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (auto& entry : m_Sounds)
    if (entry.second->m_Group == group) StopSound(*entry.second, fade);
}

void CAudioManager::PauseSoundLocked(CSound& sound) {
  if (sound.m_Channel == 0 || sound.m_Done) return;
  // Pauses nest; only the first takes the sound out of the type's playing count.
  if (sound.m_PauseCount == 0) {
    if (sound.m_Type->m_Playing > 0)
      --sound.m_Type->m_Playing;
    else
      wz::core::LogPrintW(wz::core::GetCoreLog(), wz::core::LogError, L"Try stop more sound, than we have");
  }
  for (CRamp& ramp : sound.m_VolumeRamps) ramp.Pause(true);
  sound.m_BalanceRamp.Pause(true);
  sound.m_StopRamp.Pause(true);
  if (++sound.m_PauseCount == 1) m_Library->ChannelPause(sound.m_Channel);
}

void CAudioManager::ResumeSoundLocked(CSound& sound) {
  if (sound.m_Channel == 0 || sound.m_Done || sound.m_PauseCount <= 0) return;
  // The last pause is being lifted, so the sound needs a place in its type again, and others may
  // have started meanwhile. Without a free place it ends instead of waiting for one.
  if (sound.m_PauseCount == 1) {
    // Playing on is not a new start: only the maximum applies, not the delay between starts.
    if (!sound.m_Type->HasFreePlace()) {
      StopSound(sound, 0.0f);
      return;
    }
    ++sound.m_Type->m_Playing;
  }
  for (CRamp& ramp : sound.m_VolumeRamps) ramp.Pause(false);
  sound.m_BalanceRamp.Pause(false);
  sound.m_StopRamp.Pause(false);
  if (--sound.m_PauseCount == 0) m_Library->ChannelPlay(sound.m_Channel, false);
}

void CAudioManager::PauseAll(bool pause) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (auto& entry : m_Sounds) {
    if (pause)
      PauseSoundLocked(*entry.second);
    else
      ResumeSoundLocked(*entry.second);
  }
}

// Pausing does not nest here, unlike in PauseAll: running sounds are paused and those already
// paused are left alone. Resuming lifts one level, so a sound paused twice through PauseSound is
// still paused after it.
void CAudioManager::PauseGroup(const std::wstring& group, bool pause) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (auto& entry : m_Sounds) {
    CSound& sound = *entry.second;
    if (sound.m_Group != group) continue;
    if (pause && sound.m_PauseCount == 0)
      PauseSoundLocked(sound);
    else if (!pause && sound.m_PauseCount > 0)
      ResumeSoundLocked(sound);
  }
}

bool CAudioManager::PauseSound(unsigned handle, bool pause) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound) return false;
  if (pause)
    PauseSoundLocked(*sound);
  else
    ResumeSoundLocked(*sound);
  return true;
}

// True for a sound still in the map, so also for a paused one, and for one marked done until
// Update erases it.
bool CAudioManager::IsPlaying(unsigned handle) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return FindSound(handle) != nullptr;
}

template <typename T, typename Read>
T CAudioManager::ReadSound(unsigned handle, T fallback, Read read) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  const CSound* sound = FindSound(handle);
  return sound ? static_cast<T>(read(*sound)) : fallback;
}

CAudioManager::CSound* CAudioManager::FindSound(unsigned handle) {
  auto found = m_Sounds.find(handle);
  return found == m_Sounds.end() ? nullptr : found->second.get();
}

bool CAudioManager::SetVolume(unsigned handle, float volume, float duration, float delay) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound) return false;
  sound->SetVolume(volume, duration, delay);
  return true;
}

bool CAudioManager::SetPriority(unsigned handle, int priority) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound) return false;
  sound->SetPriority(priority);
  return true;
}

bool CAudioManager::SetBalance(unsigned handle, float balance, float duration, float delay) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound) return false;
  sound->SetBalance(balance, duration, delay);
  return true;
}

float CAudioManager::GetVolume(unsigned handle) {
  return ReadSound(handle, 0.0f, [](const CSound& s) { return s.m_Volume; });
}

int CAudioManager::GetPriority(unsigned handle) {
  return ReadSound(handle, 0, [](const CSound& s) { return s.m_Priority; });
}

int CAudioManager::GetRepeatCount(unsigned handle) {
  return ReadSound(handle, 0, [](const CSound& s) { return s.m_RepeatCount; });
}

float CAudioManager::GetBalance(unsigned handle) {
  return ReadSound(handle, 0.0f, [](const CSound& s) { return s.m_Balance; });
}

float CAudioManager::GetSpeed(unsigned handle) {
  return ReadSound(handle, 0.0f, [](const CSound& s) { return s.m_Speed; });
}

float CAudioManager::GetLength(unsigned handle) {
  return ReadSound(handle, 0.0f, [](const CSound& s) { return s.m_Type->m_Length; });
}

float CAudioManager::GetSoundLength(const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto found = m_Types.find(name);
  if (found == m_Types.end() || !found->second || found->second->m_Length < 0.0f) return 0.0f;
  return found->second->m_Length;
}

float CAudioManager::GetPosition(unsigned handle) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  CSound* sound = FindSound(handle);
  if (!sound || sound->m_Channel == 0) return 0.0f;
  const double seconds =
      m_Library->ChannelBytes2Seconds(sound->m_Channel, m_Library->ChannelGetPosition(sound->m_Channel));
  return static_cast<float>(seconds * 1000.0);
}

void CAudioManager::SetGlobalVolume(float volume) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_GlobalVolume = ClampVolume(volume);
  for (auto& entry : m_Sounds)
    if (!entry.second->m_Done) ApplyAttributes(*entry.second);
}

float CAudioManager::GetGlobalVolume() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_GlobalVolume;
}

// The group needs no sound type yet: the entry is created here and found when a sound of the group
// starts.
void CAudioManager::SetGroupVolume(const std::wstring& group, float volume) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_GroupVolumes[group] = ClampVolume(volume);
  for (auto& entry : m_Sounds)
    if (!entry.second->m_Done) ApplyAttributes(*entry.second);
}

float CAudioManager::GetGroupVolume(const std::wstring& group) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto found = m_GroupVolumes.find(group);
  return found == m_GroupVolumes.end() ? 100.0f : found->second;
}

void CAudioManager::Update() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // A sound marked done during this pass is erased in the next one, as the erasing branch comes
  // first. Until then its handle is still found.
  for (auto it = m_Sounds.begin(); it != m_Sounds.end();) {
    CSound& sound = *it->second;
    if (sound.m_Done) {
      ReleaseChannel(sound);
      it = m_Sounds.erase(it);
      continue;
    }
    ++it;
    CheckEnd(sound);
    if (sound.m_Done) continue;

    bool handled = false;
    if (!sound.m_VolumeRamps.empty()) {
      float change = 0.0f;
      for (auto ramp = sound.m_VolumeRamps.begin(); ramp != sound.m_VolumeRamps.end();) {
        change += ramp->Advance();
        ramp = ramp->IsFinished() ? sound.m_VolumeRamps.erase(ramp) : ramp + 1;
      }
      // Without duration or delay this makes no new ramp, and the base method leaves the channel
      // alone; it is updated once below for all changes.
      sound.CBaseSound::ChangeVolume(change, 0.0f, 0.0f);
      handled = true;
    }
    if (!sound.m_BalanceRamp.IsEmpty()) {
      const float change = sound.m_BalanceRamp.Advance();
      sound.CBaseSound::SetBalance(sound.m_Balance + change, 0.0f, 0.0f);
      if (sound.m_BalanceRamp.IsFinished()) sound.m_BalanceRamp = CRamp();
      handled = true;
    }
    if (!sound.m_StopRamp.IsEmpty()) {
      sound.m_StopRamp.Advance();
      if (sound.m_StopRamp.IsFinished()) {
        sound.m_StopRamp = CRamp();
        StopSound(sound, 0.0f);
        continue;
      }
      handled = true;
    }
    if (handled) ApplyAttributes(sound);
  }
}

// Renders in step with a clock given by the caller; the first call only sets the origin. The
// target is counted from that origin and not from the last call, so rounding does not add up: an
// origin of 1000 and a time of 1100 give 4410 frames, rendered as 4096 and 314.
void CAudioManager::MixTo(double ms) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (!m_MixStarted) {
    m_MixStarted = true;
    m_MixOrigin = ms;
    return;
  }
  if (ms <= m_MixOrigin) return;
  const auto target = static_cast<std::uint64_t>((ms - m_MixOrigin) * kOutputFrequency / 1000.0);
  constexpr std::uint64_t kChunkFrames = 4096;
  m_MixBuffer.resize(2 * kChunkFrames);
  while (m_MixedFrames < target) {
    const auto frames = static_cast<std::uint32_t>(std::min(target - m_MixedFrames, kChunkFrames));
    // m_MixedFrames stays put when rendering falls short, so a later call asks for these frames
    // again.
    if (m_Library->Render(m_MixBuffer.data(), frames) != frames) return;  // no module, or a device
    m_MixedFrames += frames;
  }
}

}  // namespace wz::sound
