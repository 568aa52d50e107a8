#pragma once
// The sound module's mixer: decoded channels with volume, pan and playback rate, mixed into
// stereo float frames at the output rate. A stream channel reads its decoder progressively, a
// block at a time; a sample channel reads decoded data that it shares with the other channels
// of its sample. Both resample by linear interpolation. Not thread-safe: the module serialises
// every call (the output device's callback included) with one lock.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/audio/Decoder.h"
#include "platform/audio/SoundModuleApi.h"

namespace wz::audio {

// A whole sound decoded once: interleaved float frames over its channels.
struct CSample {
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::vector<float> frames;

  std::uint64_t GetFrameCount() const { return frames.size() / channels; }
};

// Decodes everything the decoder gives into `sample`. SoundErrorFormat when that is nothing,
// SoundErrorMemory when it is more than `maxBytes` of floats.
SoundError DecodeSample(CDecoder& decoder, std::uint64_t maxBytes, std::shared_ptr<const CSample>& sample);

class CChannel {
 public:
  explicit CChannel(std::unique_ptr<CDecoder> decoder);
  explicit CChannel(std::shared_ptr<const CSample> sample);

  std::uint32_t GetRate() const { return m_Rate; }
  std::uint32_t GetChannelCount() const { return m_Channels; }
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

  const float* Frames() const { return m_Sample ? m_Sample->frames.data() : m_Buffer.data(); }

  std::unique_ptr<CDecoder> m_Decoder;       // a stream channel's
  std::shared_ptr<const CSample> m_Sample;  // a sample channel's
  std::uint32_t m_Rate;
  std::uint32_t m_Channels;
  std::uint64_t m_TotalFrames;
  std::uint32_t m_Frequency;
  std::uint32_t m_Volume = 100;
  std::int32_t m_Pan = 0;
  ChannelActivity m_State = ChannelStopped;
  double m_Position = 0.0;  // in source frames
  // Decoded window: frames [m_BufferStart, m_BufferStart + m_BufferFrames) of m_Buffer, or the
  // whole sample.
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
  // Samples share the channels' handle numbers.
  std::uint32_t AddSample(std::shared_ptr<const CSample> sample);
  bool RemoveSample(std::uint32_t handle);
  std::shared_ptr<const CSample> FindSample(std::uint32_t handle) const;
  void Clear() {
    m_Channels.clear();
    m_Samples.clear();
  }

  // Writes `frames` stereo frames: the sum of every playing channel, clipped to -1..1.
  void Render(float* out, std::uint32_t frames);

 private:
  std::uint32_t m_OutRate;
  // Shared by every mixer of the process, so a handle stays unique across re-initialisation.
  static std::uint32_t s_LastHandle;
  std::uint32_t NextHandle() const;

  std::map<std::uint32_t, std::unique_ptr<CChannel>> m_Channels;
  std::map<std::uint32_t, std::shared_ptr<const CSample>> m_Samples;
};

}  // namespace wz::audio
