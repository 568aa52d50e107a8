#pragma once
// The sound module seen from the framework: loads "libwzsound.so" by name and calls its entry
// points. Every call looks its entry point up by name at that moment; when the module is not
// loaded or the entry is missing, the call does nothing and returns 0 (0.0 for seconds), so a
// missing module silences sound and changes nothing else.

#include <cstdint>
#include <string>

#include "platform/audio/SoundModuleApi.h"

namespace wz::sound {

class CSoundLibrary {
 public:
  // A name without "/" is looked for in the program's own folder first, then along the
  // system's library search path (never in the working folder). A name with "/" is a path.
  explicit CSoundLibrary(const std::string& moduleName = wz::audio::kSoundModuleName);
  ~CSoundLibrary();
  CSoundLibrary(const CSoundLibrary&) = delete;
  CSoundLibrary& operator=(const CSoundLibrary&) = delete;

  bool IsLoaded() const { return m_Module != nullptr; }

  int Init(int device, std::uint32_t frequency);
  int Stop();
  int Free();
  std::uint32_t StreamCreateFile(const std::string& path);
  std::uint32_t StreamCreateMemory(const void* data, std::uint64_t size);
  int StreamFree(std::uint32_t stream);
  std::uint32_t SampleCreate(const void* data, std::uint64_t size);
  std::uint32_t SampleGetChannel(std::uint32_t sample);
  int SampleFree(std::uint32_t sample);
  int ErrorGetCode();
  int ChannelGetInfo(std::uint32_t channel, wz::audio::SoundChannelInfo& info);
  std::uint64_t ChannelGetLength(std::uint32_t channel);
  double ChannelBytes2Seconds(std::uint32_t channel, std::uint64_t position);
  std::uint64_t ChannelGetPosition(std::uint32_t channel);
  int ChannelGetAttributes(std::uint32_t channel, std::uint32_t* frequency, std::uint32_t* volume,
                           std::int32_t* pan);
  int ChannelSetAttributes(std::uint32_t channel, std::int32_t frequency, std::int32_t volume, std::int32_t pan);
  int ChannelPlay(std::uint32_t channel, bool restart);
  int ChannelPause(std::uint32_t channel);
  int ChannelStop(std::uint32_t channel);
  std::uint32_t ChannelIsActive(std::uint32_t channel);
  // The offline mix (device SoundDeviceNone only).
  std::uint32_t Render(float* out, std::uint32_t frames);

 private:
  void* Lookup(const char* name) const;

  template <typename Fn, typename Result, typename... Args>
  Result Call(const char* name, Result fallback, Args... args) const {
    void* entry = Lookup(name);
    if (!entry) return fallback;
    return reinterpret_cast<Fn>(entry)(args...);
  }

  void* m_Module = nullptr;
};

}  // namespace wz::sound
