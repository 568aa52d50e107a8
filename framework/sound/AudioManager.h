#pragma once
// Owns the named sound types (a file plus default parameters) and the sounds playing from them
// (by handle), with group/master volume, timed volume and balance ramps, looping, pause and fade.
// Output goes through CSoundLibrary; if that module is missing no type can be made, so the game
// stays silent but every call still works.
//
// A type played by one sound at a time (music) streams from its file through one channel. Other
// types are decoded once when made, and each play gets a cheap channel on that shared sample;
// only long ones keep the file's bytes and open a stream on them per play.
//
// Wiring: the application creates one manager with a new timer "AudioManager" under the time
// manager's root, calls Update once per frame after the window tree, PauseAll on activity
// changes, and deletes it before the time manager.
//
// Sound types are created by the resource manager, which may run on the loading thread; the
// manager's operations are serialised by one lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "framework/core/TimerWrapper.h"
#include "platform/audio/SoundModuleApi.h"

namespace wz::sound {

class CSoundLibrary;

class CAudioManager {
 public:
  // A pending change spread over time, measured on its own timer (a child of the manager's).
  class CRamp {
   public:
    // The empty ramp: no change, duration 0, delay -1000.
    CRamp() = default;
    CRamp(wz::core::CTimer* parent, float change, float duration, float delay);
    // Copies clone the ramp's timer (the timer wrapper's copy).
    CRamp(const CRamp& other) = default;
    CRamp& operator=(const CRamp& other) = default;

    bool IsEmpty() const { return m_Timer.Get() == nullptr; }
    // How much of the ramp's change belongs to the time elapsed since the previous call, capped
    // at the ramp's end. A zero-length ramp yields all of it once the delay is over.
    float Advance();
    bool IsFinished() const;
    void Pause(bool pause);
    float GetChange() const { return m_Change; }

   private:
    float Now() const;

    wz::core::CTimerWrapper m_Timer;
    float m_Start = -1000.0f;
    float m_End = -1000.0f;
    float m_Last = -1000.0f;
    float m_Change = 0.0f;
    bool m_Applied = false;  // for a ramp of duration 0
  };

  // The parameters shared by a sound type and a playing sound.
  class CBaseSound {
   public:
    explicit CBaseSound(wz::core::CTimer* rampParent) : m_RampParent(rampParent) {}
    CBaseSound(const CBaseSound&) = default;
    CBaseSound& operator=(const CBaseSound&) = default;
    virtual ~CBaseSound() = default;

    virtual void ChangeVolume(float delta, float duration, float delay);
    virtual void SetVolume(float volume, float duration, float delay);
    virtual void SetPriority(int priority);
    virtual void SetRepeatCount(int count);
    virtual void SetBalance(float balance, float duration, float delay);
    virtual void SetSpeed(float speed);

    bool m_Done = false;
    int m_Priority = 0;
    int m_RepeatCount = 1;
    float m_Volume = 100.0f;
    float m_Balance = 0.0f;
    float m_Speed = 1.0f;
    int m_BaseFrequency = 44100;
    std::vector<CRamp> m_VolumeRamps;
    CRamp m_BalanceRamp;
    CRamp m_StopRamp;
    std::wstring m_Group;

   protected:
    wz::core::CTimer* m_RampParent;
  };

  class CSoundType : public CBaseSound {
   public:
    CSoundType(CSoundLibrary& library, wz::core::CTimer* managerTimer);
    ~CSoundType() override;
    CSoundType(const CSoundType&) = delete;
    CSoundType& operator=(const CSoundType&) = delete;

    // Start permission: a free place under the maximum and the minimum delay since the last start.
    bool CanPlay() const;
    // A free place under the maximum (what a paused sound needs to play on).
    bool HasFreePlace() const { return m_MaxConcurrent < 0 || m_Playing < m_MaxConcurrent; }
    void NoteStart();

    CSoundLibrary& m_Library;
    // The type's own channel: the stream lent to its sound when one plays at a time, else a
    // channel that only answers for the rate and length.
    std::uint32_t m_Stream = 0;
    // The decoded data that the plays of a short sound share (0 when they stream from m_Memory).
    std::uint32_t m_Sample = 0;
    float m_Length = -1.0f;  // milliseconds
    int m_Playing = 0;
    int m_MaxConcurrent = -1;
    bool m_Started = false;  // whether m_LastStart holds a start
    float m_LastStart = 0.0f;
    int m_MinDelay = -1;
    std::vector<unsigned char> m_Memory;
    wz::core::CTimerWrapper m_Timer;
  };

  class CSound : public CBaseSound {
   public:
    CSound(CAudioManager& manager, const std::shared_ptr<CSoundType>& type);

    void ChangeVolume(float delta, float duration, float delay) override;
    void SetPriority(int priority) override;
    void SetBalance(float balance, float duration, float delay) override;
    void SetSpeed(float speed) override;

    std::shared_ptr<CSoundType> m_Type;
    std::uint32_t m_Channel = 0;
    int m_PauseCount = 0;

   private:
    CAudioManager& m_Manager;
  };

  // Takes the timer over (it is destroyed with the manager), loads the sound module and
  // starts it on `device` at 44100 Hz.
  explicit CAudioManager(wz::core::CTimer* timer, const std::string& moduleName = wz::audio::kSoundModuleName,
                         int device = wz::audio::SoundDeviceDefault);
  ~CAudioManager();
  CAudioManager(const CAudioManager&) = delete;
  CAudioManager& operator=(const CAudioManager&) = delete;

  // Sound types.
  bool CreateSoundType(const std::wstring& name, const std::wstring& group, const std::wstring& file,
                       int maxConcurrent);
  bool RemoveSoundType(const std::wstring& name);
  bool SetVolume(const std::wstring& name, float volume, float duration = 0.0f, float delay = 0.0f);
  bool SetBalance(const std::wstring& name, float balance, float duration = 0.0f, float delay = 0.0f);
  bool SetPriority(const std::wstring& name, int priority);
  bool SetRepeatCount(const std::wstring& name, int count);
  bool SetSpeed(const std::wstring& name, float speed);
  bool SetConcurrentPlayDelay(const std::wstring& name, int milliseconds);
  int GetRepeatCount(const std::wstring& name);

  // Playing. -2 for an optional parameter keeps the type's value. 0 when nothing starts.
  unsigned Play(const std::wstring& name, float balance = -2.0f, float volume = -2.0f, int priority = -2,
                int repeatCount = -2, float speed = -2.0f);
  unsigned Play(const std::wstring& name, const std::wstring& group, float balance, float volume, int priority,
                int repeatCount, float speed);
  bool Stop(unsigned handle, float fade);
  void StopAll(float fade);
  void StopGroup(const std::wstring& group, float fade);
  void PauseAll(bool pause);
  void PauseGroup(const std::wstring& group, bool pause);
  bool PauseSound(unsigned handle, bool pause);
  bool IsPlaying(unsigned handle);

  // Playing sounds by handle (0 when the handle is unknown).
  bool SetVolume(unsigned handle, float volume, float duration = 0.0f, float delay = 0.0f);
  bool SetPriority(unsigned handle, int priority);
  bool SetBalance(unsigned handle, float balance, float duration = 0.0f, float delay = 0.0f);
  float GetVolume(unsigned handle);
  int GetPriority(unsigned handle);
  int GetRepeatCount(unsigned handle);
  float GetBalance(unsigned handle);
  float GetSpeed(unsigned handle);
  float GetLength(unsigned handle);    // the type's length, ms
  // The length of the sound type of that name, ms; 0 for a name that is no sound type.
  float GetSoundLength(const std::wstring& name);
  float GetPosition(unsigned handle);  // the channel's position, ms

  // Volumes.
  void SetGlobalVolume(float volume);
  float GetGlobalVolume();
  void SetGroupVolume(const std::wstring& group, float volume);
  float GetGroupVolume(const std::wstring& group);

  // Once per frame.
  void Update();
  // For a manager started without an output device (SoundDeviceNone): mixes, and drops, the
  // output from the first call's `ms` up to this one's on the caller's clock, so that its sounds
  // play, end and report their places on that clock (a windowed check's) instead of a device's.
  void MixTo(double ms);

  bool IsLibraryLoaded() const;
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

 private:
  using SoundMap = std::map<unsigned, std::unique_ptr<CSound>>;

  CSound* FindSound(unsigned handle);
  // A value of a playing sound under the lock; `fallback` when the handle is unknown.
  template <typename T, typename Read>
  T ReadSound(unsigned handle, T fallback, Read read);
  unsigned PlayLocked(const std::wstring& name, const std::wstring* group, float balance, float volume,
                      int priority, int repeatCount, float speed);
  void ShareDecodedSample(CSoundType& type);
  // The channel of a new sound of the type (0 when none).
  std::uint32_t OpenChannel(const CSoundType& type);
  // Before a new sound of a type played one at a time takes the type's stream.
  void TakeSharedStream(const CSoundType& type);
  void StartSound(CSound& sound, float balance, float volume, int priority, int repeatCount, float speed);
  void ApplyAttributes(CSound& sound);
  void CheckEnd(CSound& sound);
  void StopSound(CSound& sound, float fade);
  void PauseSoundLocked(CSound& sound);
  void ResumeSoundLocked(CSound& sound);
  void ReleaseChannel(CSound& sound);
  int TimerPauseDepth() const;

  std::recursive_mutex m_Lock;
  std::unique_ptr<CSoundLibrary> m_Library;
  float m_GlobalVolume = 100.0f;
  wz::core::CTimerWrapper m_Timer;
  std::map<std::wstring, std::shared_ptr<CSoundType>> m_Types;
  SoundMap m_Sounds;
  std::map<std::wstring, float> m_GroupVolumes;
  unsigned m_LastHandle = 0;
  // MixTo's clock: its first reading and the output frames mixed since.
  bool m_MixStarted = false;
  double m_MixOrigin = 0.0;
  std::uint64_t m_MixedFrames = 0;
  std::vector<float> m_MixBuffer;
};

}  // namespace wz::sound
