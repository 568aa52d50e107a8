#pragma once
// The game's music on the audio manager: tracks picked at random from a named group of the
// constants' "music" element, each started with a volume slide, slid out shortly before its end
// while the next one is chosen; one track never plays three times in a row; the music ducks while
// the end-of-level effect plays; one given file can also play, repeated, without any slide.
//
// A track is its path: "music", the folder and the file joined with "\", relative to the working
// folder; it is loaded as a streamed sound type of that name in the group "group_name". Volumes are
// on the audio manager's 0..100, times in milliseconds. Without an audio manager nothing plays.
// One player for the run, made on first use and never destroyed; tests make their own.
//
// Main thread only.

#include <deque>
#include <string>
#include <vector>

namespace wz::sound {
class CAudioManager;
}

namespace q5 {

class CMusicPlayer {
 public:
  static constexpr std::size_t kHistorySize = 3;

  static CMusicPlayer& Instance();

  CMusicPlayer() = default;
  CMusicPlayer(const CMusicPlayer&) = delete;
  CMusicPlayer& operator=(const CMusicPlayer&) = delete;

  // Plays a track of the group with a slide; a group without tracks stops the music.
  void Play(const std::wstring& group);
  // The per-frame step: nothing playing starts the current group again; a group's track near its
  // end slides out once another track is picked. A file played without slide repeats.
  void Update();
  // Ducks the music to "level_end_volume" at once and puts it back to 100 after `delay` ms;
  // false when no sound is playing.
  bool LevelEnd(float delay);
  // Plays the file at once, repeated without end, and leaves group play; nothing happens when it
  // is the file playing.
  void PlayWithoutSlide(const std::wstring& path);
  // Stops at once and unloads the last track; the history and the current group stay.
  void StopWithoutSlide();

  // The steps of the above.
  // The group's files in the order of its "folder" and "file" children (each folder's "*.ogg"
  // then "*.mp3", sorted by name); the track played twice in a row is left out of two or more.
  std::vector<std::wstring> ListCandidates(const std::wstring& group) const;
  // One candidate at random (wz::misc::Rand); empty when there is none.
  std::wstring PickTrack(const std::wstring& group) const;
  void SlideToNext(const std::wstring& group);
  void FadeOut();
  void AddToHistory(const std::wstring& track);

  const std::deque<std::wstring>& GetHistory() const { return m_History; }
  const std::wstring& GetCurrentGroup() const { return m_Group; }
  unsigned GetHandle() const { return m_Handle; }
  const std::wstring& GetPendingTrack() const { return m_Pending; }

 private:
  static wz::sound::CAudioManager* Audio();
  // Loads the track as a streamed sound type and plays it; the handle, 0 when nothing started.
  unsigned Start(const std::wstring& track, float volume, int repeatCount);

  std::deque<std::wstring> m_History;
  std::wstring m_Group;
  unsigned m_Handle = 0;
  std::wstring m_Pending;
};

}  // namespace q5
