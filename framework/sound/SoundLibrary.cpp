/*
 * Opens the sound module as a shared library and forwards typed calls to it. The constructor makes
 * the only load attempts and the destructor closes the handle, which is the only state kept. In
 * between, each method goes through Call, which gets the entry from Lookup and casts it to the
 * function type named first. The second argument is the fallback, and its type fixes Call's result
 * type, hence the explicitly typed zeros. The order of Init, playing, Stop and Free is left to the
 * caller.
 */
#include "framework/sound/SoundLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace wz::sound {

using namespace wz::audio;

namespace {

// The folder of the running program, with a trailing "/"; empty when unknown.
std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently and adds no terminator, so a full buffer counts as failure:
  // 4095 bytes are accepted, 4096 are not.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::string();
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // For "/opt/game/run" the last slash is at 9, so the first 10 characters, "/opt/game/", are
  // returned.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CSoundLibrary::CSoundLibrary(const std::string& moduleName) {
  if (moduleName.empty()) return;
  if (moduleName.find('/') == std::string::npos) {
    const std::string folder = ProgramFolder();
    if (!folder.empty()) m_Module = dlopen((folder + moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // Also reached when the copy in the program's folder is absent or fails to load. RTLD_NOW makes
  // unresolved symbols fail here rather than in a later call.
  if (!m_Module) m_Module = dlopen(moduleName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

CSoundLibrary::~CSoundLibrary() {
  if (m_Module) dlclose(m_Module);
}

// The null test matters: on glibc a null handle is RTLD_DEFAULT, and dlsym would search the
// symbols of the whole process.
void* CSoundLibrary::Lookup(const char* name) const { return m_Module ? dlsym(m_Module, name) : nullptr; }

int CSoundLibrary::Init(int device, std::uint32_t frequency) {
  return Call<InitFn>(kInitName, 0, device, frequency);
}
int CSoundLibrary::Stop() { return Call<StopFn>(kStopName, 0); }
int CSoundLibrary::Free() { return Call<FreeFn>(kFreeName, 0); }

std::uint32_t CSoundLibrary::StreamCreateFile(const std::string& path) {
  // The same entry serves files and memory: 0 here marks a path, 1 below marks a data pointer,
  // whose size goes last.
  return Call<StreamCreateFileFn>(kStreamCreateFileName, std::uint32_t{0}, 0, static_cast<const void*>(path.c_str()),
                                  std::uint64_t{0}, std::uint64_t{0});
}
std::uint32_t CSoundLibrary::StreamCreateMemory(const void* data, std::uint64_t size) {
  return Call<StreamCreateFileFn>(kStreamCreateFileName, std::uint32_t{0}, 1, data, std::uint64_t{0}, size);
}
int CSoundLibrary::StreamFree(std::uint32_t stream) { return Call<StreamFreeFn>(kStreamFreeName, 0, stream); }
std::uint32_t CSoundLibrary::SampleCreate(const void* data, std::uint64_t size) {
  return Call<SampleCreateFn>(kSampleCreateName, std::uint32_t{0}, data, size);
}
std::uint32_t CSoundLibrary::SampleGetChannel(std::uint32_t sample) {
  return Call<SampleGetChannelFn>(kSampleGetChannelName, std::uint32_t{0}, sample);
}
int CSoundLibrary::SampleFree(std::uint32_t sample) { return Call<SampleFreeFn>(kSampleFreeName, 0, sample); }
int CSoundLibrary::ErrorGetCode() { return Call<ErrorGetCodeFn>(kErrorGetCodeName, 0); }
int CSoundLibrary::ChannelGetInfo(std::uint32_t channel, SoundChannelInfo& info) {
  // Call takes its arguments by value, so the address is passed to let the module fill the
  // caller's struct; on the fallback it stays untouched.
  return Call<ChannelGetInfoFn>(kChannelGetInfoName, 0, channel, &info);
}
std::uint64_t CSoundLibrary::ChannelGetLength(std::uint32_t channel) {
  return Call<ChannelGetLengthFn>(kChannelGetLengthName, std::uint64_t{0}, channel);
}
double CSoundLibrary::ChannelBytes2Seconds(std::uint32_t channel, std::uint64_t position) {
  return Call<ChannelBytes2SecondsFn>(kChannelBytes2SecondsName, 0.0, channel, position);
}
std::uint64_t CSoundLibrary::ChannelGetPosition(std::uint32_t channel) {
  return Call<ChannelGetPositionFn>(kChannelGetPositionName, std::uint64_t{0}, channel);
}
int CSoundLibrary::ChannelGetAttributes(std::uint32_t channel, std::uint32_t* frequency, std::uint32_t* volume,
                                        std::int32_t* pan) {
  // When the entry can't be called, nothing is written through the three pointers, so 0 means
  // their targets hold their earlier values.
  return Call<ChannelGetAttributesFn>(kChannelGetAttributesName, 0, channel, frequency, volume, pan);
}
int CSoundLibrary::ChannelSetAttributes(std::uint32_t channel, std::int32_t frequency, std::int32_t volume,
                                        std::int32_t pan) {
  return Call<ChannelSetAttributesFn>(kChannelSetAttributesName, 0, channel, frequency, volume, pan);
}
int CSoundLibrary::ChannelPlay(std::uint32_t channel, bool restart) {
  return Call<ChannelPlayFn>(kChannelPlayName, 0, channel, restart ? 1 : 0);
}
int CSoundLibrary::ChannelPause(std::uint32_t channel) { return Call<ChannelPauseFn>(kChannelPauseName, 0, channel); }
int CSoundLibrary::ChannelStop(std::uint32_t channel) { return Call<ChannelStopFn>(kChannelStopName, 0, channel); }
std::uint32_t CSoundLibrary::ChannelIsActive(std::uint32_t channel) {
  return Call<ChannelIsActiveFn>(kChannelIsActiveName, std::uint32_t{0}, channel);
}
std::uint32_t CSoundLibrary::Render(float* out, std::uint32_t frames) {
  return Call<RenderFn>(kRenderName, std::uint32_t{0}, out, frames);
}

}  // namespace wz::sound
