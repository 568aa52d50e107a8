#pragma once
// Decoders of the sound module: WAV (through SDL), Ogg Vorbis (libvorbisfile) and MP3
// (libmpg123), reading from a file or from memory. Sound files are outside data: every decoder
// checks what it reads and refuses a file it cannot decode instead of failing later.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace wz::audio {

// A seekable run of bytes: a window of a file or of a caller's buffer.
class CByteSource {
 public:
  virtual ~CByteSource() = default;
  // Reads up to `size` bytes; the count read (0 at the end or on an error).
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Moves to an offset within the window; false when it lies outside.
  virtual bool Seek(std::int64_t offset, int whence) = 0;
  virtual std::int64_t Tell() const = 0;
  virtual std::int64_t Size() const = 0;
};

// A file window from `offset`, `length` bytes (0 = to the end). Null when it cannot be opened.
std::unique_ptr<CByteSource> OpenFileSource(const std::string& path, std::uint64_t offset, std::uint64_t length);
// The caller's bytes, not copied: they must outlive the source.
std::unique_ptr<CByteSource> OpenMemorySource(const void* data, std::uint64_t offset, std::uint64_t length);

class CDecoder {
 public:
  virtual ~CDecoder() = default;
  std::uint32_t GetRate() const { return m_Rate; }
  std::uint32_t GetChannels() const { return m_Channels; }
  // Frames of the whole stream.
  std::uint64_t GetTotalFrames() const { return m_TotalFrames; }
  // Decodes up to `frames` interleaved float frames; the count decoded, 0 at the end (also
  // when the data turns out to be damaged further in).
  virtual std::size_t Read(float* out, std::size_t frames) = 0;
  // Back to the first frame; false when the source cannot go back.
  virtual bool Rewind() = 0;

 protected:
  std::uint32_t m_Rate = 0;
  std::uint32_t m_Channels = 0;
  std::uint64_t m_TotalFrames = 0;
};

// Recognises the format from the first bytes and opens the matching decoder; null when the
// data is not a supported sound or does not decode (mono or stereo, 1 Hz .. 384 kHz).
std::unique_ptr<CDecoder> OpenDecoder(std::unique_ptr<CByteSource> source);

// Process-wide decoder set-up and tear-down (libmpg123).
bool InitDecoders();
void ShutdownDecoders();

}  // namespace wz::audio
