#pragma once
// The sound module's mixer: decoded channels with volume, pan and playback rate, mixed into
// stereo float frames at the output rate. Channels read their decoder progressively, a block
// at a time, and resample by linear interpolation. Not thread-safe: the module serialises
// every call (the output device's callback included) with one lock.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/audio/Decoder.h"
#include "platform/audio/SoundModuleApi.h"

namespace wz::audio {

class CChannel {
 public:
  explicit CChannel(std::unique_ptr<CDecoder> decoder);

  const CDecoder& GetDecoder() const { return *m_Decoder; }
  std::uint32_t GetFrequency() const { return m_Frequency; }
  std::uint32_t GetVolume() const { return m_Volume; }
  std::int32_t GetPan() const { return m_Pan; }
  void SetAttributes(std::int32_t frequency, std::int32_t volume, std::int32_t pan);

  // Bytes of the decoded data (float samples over the source channels).
  std::uint64_t GetLengthBytes() const;
  std::uint64_t GetPositionBytes() const;
  double BytesToSeconds(std::uint64_t bytes) const;

  bool Play(bool restart);  // false when it cannot play on (at its end, or the rewind failed)
  bool Pause();             // false unless playing
  void Stop();
  ChannelActivity GetActivity() const { return m_State; }

  // Adds this channel's share to `frames` stereo frames of `out` at `outRate` Hz.
  void MixInto(float* out, std::uint32_t frames, std::uint32_t outRate);

 private:
  // Makes the frames [index, index + 1] readable when the stream has them; false when
  // `index` lies past the end.
  bool Fetch(std::uint64_t index);
  bool IsAtEnd() const;

  std::unique_ptr<CDecoder> m_Decoder;
  std::uint32_t m_Channels;
  std::uint32_t m_Frequency;
  std::uint32_t m_Volume = 100;
  std::int32_t m_Pan = 0;
  ChannelActivity m_State = ChannelStopped;
  double m_Position = 0.0;  // in source frames
  // Decoded window: frames [m_BufferStart, m_BufferStart + m_BufferFrames).
  std::vector<float> m_Buffer;
  std::uint64_t m_BufferStart = 0;
  std::uint64_t m_BufferFrames = 0;
  bool m_DecoderDone = false;
};

class CMixer {
 public:
  explicit CMixer(std::uint32_t outRate) : m_OutRate(outRate) {}

  std::uint32_t GetOutRate() const { return m_OutRate; }
  // Stores the channel under a new handle (never 0, never reused).
  std::uint32_t Add(std::unique_ptr<CChannel> channel);
  bool Remove(std::uint32_t handle);
  CChannel* Find(std::uint32_t handle);
  void Clear() { m_Channels.clear(); }

  // Writes `frames` stereo frames: the sum of every playing channel, clipped to -1..1.
  void Render(float* out, std::uint32_t frames);

 private:
  std::uint32_t m_OutRate;
  // Shared by every mixer of the process, so a handle stays unique across re-initialisation.
  static std::uint32_t s_LastHandle;
  std::map<std::uint32_t, std::unique_ptr<CChannel>> m_Channels;
};

}  // namespace wz::audio
