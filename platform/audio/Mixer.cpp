/*
 * Decodes sounds and mixes channels into clipped stereo floats. CMixer owns channels and samples
 * by handle; Render clears the output and lets each channel add its share through MixInto, which
 * steps a fractional position over decoded source frames. When the frames it needs lie outside the
 * decoded window, MixInto calls Fetch, which slides the window on through the decoder. A sample
 * channel takes the same path with a window that covers the whole sample, so it never decodes. The
 * window only moves forward; Play with restart is the way back.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cstring>

namespace wz::audio {

namespace {

constexpr std::uint64_t kBlockFrames = 4096;
constexpr std::int32_t kMaxFrequency = 1000000;
// 16 MiB, or 2097152 stereo frames of 8 bytes. A longer hint reserves nothing, and the vector
// grows as the data arrives.
constexpr std::uint64_t kMaxReserveBytes = std::uint64_t(16) << 20;

}  // namespace

// `result` is assigned only on success, so after an error the caller's pointer keeps what it held.
SoundError DecodeSample(CDecoder& decoder, std::uint64_t maxBytes, std::shared_ptr<const CSample>& result) {
  auto sample = std::make_shared<CSample>();
  sample->rate = decoder.GetRate();
  sample->channels = decoder.GetChannels();
  const std::uint64_t frameBytes = sample->channels * sizeof(float);
  const std::uint64_t maxFrames = maxBytes / frameBytes;
  // The length the file states is only a hint (the data decides, within the limit), so only a
  // modest one is taken as the size to reserve.
  const std::uint64_t hint = std::min(decoder.GetTotalFrames(), maxFrames);
  if (hint * frameBytes <= kMaxReserveBytes) sample->frames.reserve(static_cast<std::size_t>(hint * sample->channels));
  std::vector<float> block(kBlockFrames * sample->channels);
  std::uint64_t frames = 0;
  for (;;) {
    // The cap keeps the insert below inside `block`.
    const std::size_t got = std::min<std::size_t>(decoder.Read(block.data(), kBlockFrames), kBlockFrames);
    if (got == 0) break;
    // Tested before the insert, so the sample never grows past the limit.
    if (frames + got > maxFrames) return SoundErrorMemory;
    sample->frames.insert(sample->frames.end(), block.begin(), block.begin() + got * sample->channels);
    frames += got;
  }
  if (frames == 0) return SoundErrorFormat;
  sample->frames.shrink_to_fit();
  result = std::move(sample);
  return SoundOk;
}

// The decoder must not be null. The other members read m_Decoder, so it has to stay declared
// before them in the class.
CChannel::CChannel(std::unique_ptr<CDecoder> decoder)
    : m_Decoder(std::move(decoder)),
      m_Rate(m_Decoder->GetRate()),
      m_Channels(m_Decoder->GetChannels()),
      m_TotalFrames(m_Decoder->GetTotalFrames()),
      m_Frequency(m_Rate),
      m_Buffer(kBlockFrames * m_Channels) {}

// The window starts out as the whole sample and m_DecoderDone is already set, so Fetch never
// reaches the null m_Decoder.
CChannel::CChannel(std::shared_ptr<const CSample> sample)
    : m_Sample(std::move(sample)),
      m_Rate(m_Sample->rate),
      m_Channels(m_Sample->channels),
      m_TotalFrames(m_Sample->GetFrameCount()),
      m_Frequency(m_Rate),
      m_BufferFrames(m_TotalFrames),
      m_DecoderDone(true) {}

void CChannel::SetAttributes(std::int32_t frequency, std::int32_t volume, std::int32_t pan) {
  // 0 asks for the stream's own rate (a sound type without a speed of its own plays so).
  m_Frequency = frequency <= 0 ? m_Rate : static_cast<std::uint32_t>(std::min(frequency, kMaxFrequency));
  m_Volume = static_cast<std::uint32_t>(std::clamp(volume, 0, 100));
  m_Pan = std::clamp(pan, -100, 100);
}

std::uint64_t CChannel::GetLengthBytes() const { return m_TotalFrames * m_Channels * sizeof(float); }

// Fast playback can step past the last frame, so the position is capped at the length.
std::uint64_t CChannel::GetPositionBytes() const {
  const std::uint64_t frame = std::min(static_cast<std::uint64_t>(m_Position), m_TotalFrames);
  return frame * m_Channels * sizeof(float);
}

// The integer division drops a partial frame: for 44100 Hz stereo, 352804 bytes give 44100 frames,
// exactly 1.0 second.
double CChannel::BytesToSeconds(std::uint64_t bytes) const {
  return static_cast<double>(bytes / (m_Channels * sizeof(float))) / m_Rate;
}

bool CChannel::IsAtEnd() const {
  return m_DecoderDone && static_cast<std::uint64_t>(m_Position) >= m_BufferStart + m_BufferFrames;
}

// A restart of a stream empties the window, so the next mix decodes from frame 0. When the rewind
// fails, the channel's state and position stay as they were.
bool CChannel::Play(bool restart) {
  if (restart && m_Sample) {
    m_Position = 0.0;
  } else if (restart) {
    if (!m_Decoder->Rewind()) return false;
    m_Position = 0.0;
    m_BufferStart = 0;
    m_BufferFrames = 0;
    m_DecoderDone = false;
  } else if (IsAtEnd()) {
    return false;
  }
  m_State = ChannelPlaying;
  return true;
}

bool CChannel::Pause() {
  if (m_State != ChannelPlaying) return false;
  m_State = ChannelPaused;
  return true;
}

// The position is kept, so Play without restart goes on from here.
void CChannel::Stop() { m_State = ChannelStopped; }

// Slides the window until it holds `index` and its successor. With 4096 frames from 0 and index
// 4095, frame 4095 moves to the front and up to 4095 new ones follow it.
bool CChannel::Fetch(std::uint64_t index) {
  for (;;) {
    const std::uint64_t end = m_BufferStart + m_BufferFrames;
    if (index >= m_BufferStart && index + 1 < end) return true;
    // With no more data, the last frame alone still counts as readable.
    if (m_DecoderDone || index < m_BufferStart) return index >= m_BufferStart && index < end;
    // Keep the frames from `index` on (at most one) and decode the next block after them.
    const std::uint64_t keepFrom = std::min(index, end);
    const std::uint64_t keep = end - keepFrom;
    if (keep > 0)
      std::memmove(m_Buffer.data(), m_Buffer.data() + (keepFrom - m_BufferStart) * m_Channels,
                   keep * m_Channels * sizeof(float));
    m_BufferStart = keepFrom;
    m_BufferFrames = keep;
    // An index beyond the window keeps nothing, and the loop decodes and drops whole blocks until
    // it is reached.
    const std::size_t got = m_Decoder->Read(m_Buffer.data() + keep * m_Channels, kBlockFrames - keep);
    if (got == 0)
      m_DecoderDone = true;
    else
      m_BufferFrames += std::min<std::uint64_t>(got, kBlockFrames - keep);
  }
}

void CChannel::MixInto(float* out, std::uint32_t frames, std::uint32_t outRate) {
  if (m_State != ChannelPlaying || outRate == 0) return;
  // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5, so every second output frame
  // is interpolated halfway.
  const double step = static_cast<double>(m_Frequency) / outRate;
  const float gain = static_cast<float>(m_Volume) / 100.0f;
  // Pan only lowers the opposite side: volume 80 with pan 50 gives left 0.4 and right 0.8.
  const float left = gain * (m_Pan > 0 ? 1.0f - static_cast<float>(m_Pan) / 100.0f : 1.0f);
  const float right = gain * (m_Pan < 0 ? 1.0f + static_cast<float>(m_Pan) / 100.0f : 1.0f);
  const std::uint32_t channels = m_Channels;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint64_t index = static_cast<std::uint64_t>(m_Position);
    // At the end the channel stops itself, and the rest of `out` keeps what the other channels
    // added.
    if ((index < m_BufferStart || index + 1 >= m_BufferStart + m_BufferFrames) && !Fetch(index)) {
      m_State = ChannelStopped;
      return;
    }
    const float* a = Frames() + (index - m_BufferStart) * channels;
    // The last frame has no successor: it is held instead of interpolated.
    const float* b = index + 1 < m_BufferStart + m_BufferFrames ? a + channels : a;
    const float t = static_cast<float>(m_Position - static_cast<double>(index));
    if (channels == 1) {
      const float s = a[0] + (b[0] - a[0]) * t;
      out[2 * i] += s * left;
      out[2 * i + 1] += s * right;
    } else {
      out[2 * i] += (a[0] + (b[0] - a[0]) * t) * left;
      out[2 * i + 1] += (a[1] + (b[1] - a[1]) * t) * right;
    }
    m_Position += step;
  }
}

std::uint32_t CMixer::s_LastHandle = 0;

// Counting wraps to 0, which is skipped, as are numbers still held in either map.
std::uint32_t CMixer::NextHandle() const {
  do {
    ++s_LastHandle;
  } while (s_LastHandle == 0 || m_Channels.count(s_LastHandle) != 0 || m_Samples.count(s_LastHandle) != 0);
  return s_LastHandle;
}

std::uint32_t CMixer::Add(std::unique_ptr<CChannel> channel) {
  const std::uint32_t handle = NextHandle();
  m_Channels.emplace(handle, std::move(channel));
  return handle;
}

bool CMixer::Remove(std::uint32_t handle) { return m_Channels.erase(handle) != 0; }

std::uint32_t CMixer::AddSample(std::shared_ptr<const CSample> sample) {
  const std::uint32_t handle = NextHandle();
  m_Samples.emplace(handle, std::move(sample));
  return handle;
}

// Drops only the mixer's reference; channels on the sample hold their own.
bool CMixer::RemoveSample(std::uint32_t handle) { return m_Samples.erase(handle) != 0; }

std::shared_ptr<const CSample> CMixer::FindSample(std::uint32_t handle) const {
  auto found = m_Samples.find(handle);
  return found == m_Samples.end() ? nullptr : found->second;
}

CChannel* CMixer::Find(std::uint32_t handle) {
  auto found = m_Channels.find(handle);
  return found == m_Channels.end() ? nullptr : found->second.get();
}

void CMixer::Render(float* out, std::uint32_t frames) {
  std::fill(out, out + static_cast<std::size_t>(frames) * 2, 0.0f);
  for (auto& entry : m_Channels) entry.second->MixInto(out, frames, m_OutRate);
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace wz::audio
