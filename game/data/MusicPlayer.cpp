/*
 * Chooses and starts music tracks through the audio manager, driven by repeated calls of Update.
 * Near the end of a group's track Update has SlideToNext choose a pending track and fade the
 * current one; once the sound no longer plays, Update calls Play, which starts the pending track
 * and records it. The last history entry doubles as the name of the loaded sound type, so the old
 * track must be unloaded before a new one is recorded.
 */
#include "game/data/MusicPlayer.h"

#include <algorithm>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/OsUtils.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "platform/os/FileSystem.h"

namespace q5 {

namespace {

using wz::core::CSettingsGroup;

constexpr const wchar_t* kMusicFolder = L"music";

// A float attribute of the element: 0 when the element or the attribute is absent, and 0
// (logged) when it is not a finite number.
float ReadVolume(const CSettingsGroup* element, const wchar_t* name) {
  if (!element) return 0.0f;
  static const wz::core::BadNumberReport report{wz::core::GetScriptLog(),
                                                L"Music: \"%s\": \"%s\" is not a number: \"%s\""};
  return wz::core::ReadFiniteFloat(*element, name, report);
}

const CSettingsGroup* MusicElement() { return wz::core::GetConstants().GetChildRef(L"music"); }
const CSettingsGroup* MusicChild(const wchar_t* name) {
  const CSettingsGroup* music = MusicElement();
  return music ? music->GetChildRef(name) : nullptr;
}

// The files of "music\<folder>\<pattern>" sorted by name, each as that folder joined with the
// file's name; folders are left out.
std::vector<std::wstring> FindTracks(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> tracks;
  const std::wstring base = folder.empty() ? std::wstring(kMusicFolder) : kMusicFolder + std::wstring(L"\\") + folder;
  for (const std::string& path : wz::os::FindFilesByMask(wz::misc::WideToAnsi(base + L"\\" + pattern))) {
    if (wz::os::IsFolder(path)) continue;
    // Only the file name is taken from the search result and the base put before it, so a track is
    // spelled the same way each time; the history comparisons depend on that.
    const std::size_t slash = path.find_last_of("\\/");
    tracks.push_back(base + L"\\" + wz::misc::AnsiToWide(slash == std::string::npos ? path : path.substr(slash + 1)));
  }
  return tracks;
}

}  // namespace

CMusicPlayer& CMusicPlayer::Instance() {
  static CMusicPlayer* player = new CMusicPlayer();
  return *player;
}

wz::sound::CAudioManager* CMusicPlayer::Audio() {
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  return resources ? resources->GetAudioManager() : nullptr;
}

std::vector<std::wstring> CMusicPlayer::ListCandidates(const std::wstring& group) const {
  std::vector<std::wstring> candidates;
  const CSettingsGroup* music = wz::core::GetConstants().GetChildRef(L"music", true);
  const CSettingsGroup* setting = music ? music->GetChildByAttributeRef(L"setting", L"id", group, true) : nullptr;
  if (!setting) return candidates;
  for (const wz::core::SettingsGroupPtrT& child : setting->GetChildren()) {
    if (!child) continue;
    if (child->GetId() == L"folder") {
      const std::wstring& folder = child->GetValue(L"folder_name");
      for (const wchar_t* pattern : {L"*.ogg", L"*.mp3"})
        for (std::wstring& track : FindTracks(folder, pattern)) candidates.push_back(std::move(track));
    } else if (child->GetId() == L"file") {
      // The file name serves as a search pattern too; of several matches only the first becomes a
      // candidate.
      const std::vector<std::wstring> found = FindTracks(child->GetValue(L"folder_name"), child->GetValue(L"file_name"));
      if (!found.empty()) candidates.push_back(found.front());
    }
  }
  // Never a third time in a row, when there is another track to play.
  const std::size_t n = m_History.size();
  // With a history of A, B, B and candidates A and B only A stays; a lone candidate is kept, since
  // dropping it would leave nothing to play.
  if (n >= 2 && candidates.size() >= 2 && m_History[n - 1] == m_History[n - 2]) {
    const std::wstring twice = m_History.back();
    candidates.erase(std::remove(candidates.begin(), candidates.end(), twice), candidates.end());
  }
  return candidates;
}

std::wstring CMusicPlayer::PickTrack(const std::wstring& group) const {
  const std::vector<std::wstring> candidates = ListCandidates(group);
  if (candidates.empty()) return std::wstring();
  // Converting before the remainder keeps the index within the list even for a negative random
  // number.
  return candidates[static_cast<std::size_t>(wz::misc::Rand()) % candidates.size()];
}

void CMusicPlayer::AddToHistory(const std::wstring& track) {
  m_History.push_back(track);
  while (m_History.size() > kHistorySize) m_History.pop_front();
}

unsigned CMusicPlayer::Start(const std::wstring& track, float volume, int repeatCount) {
  wz::sound::CAudioManager* audio = Audio();
  if (!audio) return 0;
  const CSettingsGroup* music = MusicElement();
  const std::wstring group = music ? music->GetValue(L"group_name") : std::wstring();
  // Played one at a time: streamed from the file. A type of that name already made stays.
  audio->CreateSoundType(track, group, track, 1);
  return audio->Play(track, -2.0f, volume, -2, repeatCount, -2.0f);
}

void CMusicPlayer::Play(const std::wstring& group) {
  // A track already chosen by SlideToNext is used as long as the group is the same; otherwise a
  // new one is drawn.
  if (m_Pending.empty() || group != m_Group) m_Pending = PickTrack(group);
  if (m_Pending.empty()) {
    StopWithoutSlide();
    return;
  }
  wz::sound::CAudioManager* audio = Audio();
  const CSettingsGroup* start = MusicChild(L"start");
  const bool playing = audio && m_Handle != 0 && audio->IsPlaying(m_Handle);
  // The last track, if still playing, is left running and only gets the volume slide below;
  // another track, or the same one after it ended, is started afresh.
  if (m_History.empty() || m_History.back() != m_Pending || !playing) {
    // Must come before Start: it unloads the type named by the last history entry, which can be
    // the very track about to be loaded.
    StopWithoutSlide();
    const unsigned handle = Start(m_Pending, ReadVolume(start, L"start_volume"), 1);
    // On a failed start the handle stays 0 from the stop above, so the next Update calls Play
    // again.
    if (handle != 0) {
      m_Handle = handle;
      m_Group = group;
      AddToHistory(m_Pending);
    }
  }
  if (audio && m_Handle != 0)
    audio->SetVolume(m_Handle, ReadVolume(start, L"end_volume"), ReadVolume(start, L"time"), 0.0f);
  m_Pending.clear();
}

void CMusicPlayer::Update() {
  wz::sound::CAudioManager* audio = Audio();
  if (!audio || m_Handle == 0 || !audio->IsPlaying(m_Handle)) {
    Play(m_Group);
    return;
  }
  // A file played without slide repeats without end: only a group's track is replaced.
  if (m_Group.empty()) return;
  const float stopTime = ReadVolume(MusicChild(L"stop"), L"time");
  // With a stop time of 3000 ms and a length of 180000, the slide is due from position 177000 on.
  if (stopTime >= audio->GetLength(m_Handle) - audio->GetPosition(m_Handle)) SlideToNext(m_Group);
}

void CMusicPlayer::SlideToNext(const std::wstring& group) {
  m_Pending = PickTrack(group);
  // Drawing the same track again leaves the sound running without a fade; Update draws again on
  // its next call while the end is near.
  if (!m_History.empty() && m_History.back() == m_Pending) return;
  FadeOut();
}

void CMusicPlayer::FadeOut() {
  wz::sound::CAudioManager* audio = Audio();
  if (!audio || m_Handle == 0) return;
  const CSettingsGroup* stop = MusicChild(L"stop");
  const float time = ReadVolume(stop, L"time");
  // Jumps to the start volume, then slides to the end volume. The stop gets the same time as the
  // slide, and the handle is kept so that Update can notice when the sound has ended.
  audio->SetVolume(m_Handle, ReadVolume(stop, L"start_volume"), 0.0f, 0.0f);
  audio->SetVolume(m_Handle, ReadVolume(stop, L"end_volume"), time, 0.0f);
  audio->Stop(m_Handle, time);
}

void CMusicPlayer::PlayWithoutSlide(const std::wstring& path) {
  if (!m_History.empty() && m_History.back() == path && m_Handle != 0) return;
  StopWithoutSlide();
  const unsigned handle = Start(path, ReadVolume(MusicChild(L"start"), L"end_volume"), -1);
  if (handle == 0) return;
  m_Handle = handle;
  m_Group.clear();
  AddToHistory(path);
}

void CMusicPlayer::StopWithoutSlide() {
  if (wz::sound::CAudioManager* audio = Audio()) {
    if (m_Handle != 0) audio->Stop(m_Handle, 0.0f);
    if (!m_History.empty()) audio->RemoveSoundType(m_History.back());
  }
  m_Handle = 0;
}

bool CMusicPlayer::LevelEnd(float delay) {
  wz::sound::CAudioManager* audio = Audio();
  if (!audio || m_Handle == 0) return false;
  // The second request carries the delay, so the lowered volume holds until then; its goal is a
  // fixed 100, not the volume from before.
  const bool known = audio->SetVolume(m_Handle, ReadVolume(MusicElement(), L"level_end_volume"), 0.0f, 0.0f);
  audio->SetVolume(m_Handle, 100.0f, 0.0f, delay);
  return known;
}

}  // namespace q5
