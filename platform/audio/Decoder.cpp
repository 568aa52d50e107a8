/*
 * Turns WAV, Ogg Vorbis and MP3 data into interleaved float samples, counted in frames of one
 * sample per channel. OpenDecoder recognises the format from the first bytes of a byte source,
 * which is a range of a file or a block of memory, and hands the source to the matching decoder.
 * WAV data is converted whole while opening, whereas the Ogg and MP3 decoders keep the source and
 * pull bytes from it through library callbacks during Read. A decoder's Open sets rate, channel
 * count and total frames and has to succeed before Read or Rewind is used. A Read that returns
 * fewer frames than asked has reached the end of the stream.
 */
#include "platform/audio/Decoder.h"

#include <SDL.h>
#include <mpg123.h>
#include <sys/types.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace wz::audio {

namespace {

constexpr std::uint32_t kMaxRate = 384000;
// A WAV file is decoded whole; bigger files are refused rather than exhausting memory.
constexpr std::int64_t kMaxWavBytes = std::int64_t(512) << 20;

// The decoders store rate and channels as 32-bit unsigned values and divide by the channel count,
// so this check comes before either is stored.
bool IsUsableFormat(long rate, int channels) {
  return rate >= 1 && rate <= static_cast<long>(kMaxRate) && (channels == 1 || channels == 2);
}

// A window of m_Size bytes starting at m_Start in a larger file. Positions are relative to the
// window, and the source owns the FILE and closes it.
class CFileSource final : public CByteSource {
 public:
  CFileSource(std::FILE* file, std::int64_t start, std::int64_t size) : m_File(file), m_Start(start), m_Size(size) {}
  ~CFileSource() override { std::fclose(m_File); }

  std::size_t Read(void* buffer, std::size_t size) override {
    const std::int64_t left = m_Size - m_Position;
    if (left <= 0) return 0;
    // Cuts the request at the window's end, so bytes that follow it in the same file are not
    // returned.
    size = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(size)));
    // Seek only changes m_Position, so the file itself is positioned here before reading. With
    // m_Start 1000 and m_Position 20 the read begins at byte 1020.
    if (fseeko(m_File, static_cast<off_t>(m_Start + m_Position), SEEK_SET) != 0) return 0;
    const std::size_t got = std::fread(buffer, 1, size, m_File);
    m_Position += static_cast<std::int64_t>(got);
    return got;
  }
  bool Seek(std::int64_t offset, int whence) override { return SeekWithin(offset, whence, m_Position, m_Size); }
  std::int64_t Tell() const override { return m_Position; }
  std::int64_t Size() const override { return m_Size; }

  // Shared by both sources. The position changes only on success, and a target equal to the size
  // is allowed: the next Read then returns 0. With size 100, offset -10 from SEEK_END gives 90.
  static bool SeekWithin(std::int64_t offset, int whence, std::int64_t& position, std::int64_t size) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
      base = position;
    else if (whence == SEEK_END)
      base = size;
    else if (whence != SEEK_SET)
      return false;
    // Only a positive offset can overflow, because base is not negative.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) return false;
    const std::int64_t target = base + offset;
    if (target < 0 || target > size) return false;
    position = target;
    return true;
  }

 private:
  std::FILE* m_File;
  std::int64_t m_Start;
  std::int64_t m_Size;
  std::int64_t m_Position = 0;
};

// Neither copies nor frees the block, so the memory must outlive the source and a decoder that
// keeps it.
class CMemorySource final : public CByteSource {
 public:
  CMemorySource(const unsigned char* data, std::int64_t size) : m_Data(data), m_Size(size) {}

  std::size_t Read(void* buffer, std::size_t size) override {
    const std::int64_t left = m_Size - m_Position;
    if (left <= 0) return 0;
    size = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(size)));
    std::memcpy(buffer, m_Data + m_Position, size);
    m_Position += static_cast<std::int64_t>(size);
    return size;
  }
  bool Seek(std::int64_t offset, int whence) override {
    return CFileSource::SeekWithin(offset, whence, m_Position, m_Size);
  }
  std::int64_t Tell() const override { return m_Position; }
  std::int64_t Size() const override { return m_Size; }

 private:
  const unsigned char* m_Data;
  std::int64_t m_Size;
  std::int64_t m_Position = 0;
};

// ---- WAV: SDL reads and converts the whole file to float samples.

class CWavDecoder final : public CDecoder {
 public:
  // The source is needed only during this call; afterwards the samples live in m_Samples.
  bool Open(CByteSource& source) {
    const std::int64_t size = source.Size();
    if (size <= 0 || size > kMaxWavBytes) return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!source.Seek(0, SEEK_SET) || source.Read(bytes.data(), bytes.size()) != bytes.size()) return false;

    // The size fits an int because kMaxWavBytes is 2^29.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return false;
    SDL_AudioSpec spec;
    Uint8* pcm = nullptr;
    Uint32 pcmBytes = 0;
    // The argument 1 makes SDL free rw on failure too, so it is not closed here. The pcm buffer is
    // SDL's and goes back through SDL_FreeWAV once Convert has copied from it.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &pcmBytes)) return false;
    const bool ok = Convert(spec, pcm, pcmBytes);
    SDL_FreeWAV(pcm);
    return ok;
  }

  std::size_t Read(float* out, std::size_t frames) override {
    const std::size_t total = m_Samples.size() / m_Channels;
    // m_Frame never passes total, so the subtraction cannot wrap; at the end it gives 0 frames.
    frames = std::min(frames, total - m_Frame);
    std::memcpy(out, m_Samples.data() + m_Frame * m_Channels, frames * m_Channels * sizeof(float));
    m_Frame += frames;
    return frames;
  }
  bool Rewind() override {
    m_Frame = 0;
    return true;
  }

 private:
  // Changes only the sample format; rate and channel count are the same on both sides of the
  // conversion.
  bool Convert(const SDL_AudioSpec& spec, const Uint8* pcm, Uint32 pcmBytes) {
    if (!IsUsableFormat(spec.freq, spec.channels)) return false;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0)
      return false;
    // For 16-bit stereo a frame is 2 * 2 = 4 bytes, so 10 bytes of data count as 2 frames and the
    // last 2 bytes are dropped.
    const std::size_t frameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    if (frameBytes == 0) return false;
    const std::size_t frames = pcmBytes / frameBytes;
    if (frames == 0) return false;
    const std::size_t inBytes = frames * frameBytes;
    // SDL converts in place and needs a buffer of len_mult times the input. The limit keeps that
    // product within an int, the type of SDL's lengths.
    if (inBytes > static_cast<std::size_t>(std::numeric_limits<int>::max() / std::max(cvt.len_mult, 1))) return false;
    std::vector<Uint8> work(inBytes * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(work.data(), pcm, inBytes);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return false;
    // When the data is already float in system byte order no conversion runs, and the input length
    // is the output length.
    const std::size_t outBytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : inBytes;
    const std::size_t samples = outBytes / sizeof(float);
    m_Channels = static_cast<std::uint32_t>(spec.channels);
    m_Rate = static_cast<std::uint32_t>(spec.freq);
    // Keeps whole frames only, so that Read can copy by frame index.
    m_Samples.resize(samples - samples % m_Channels);
    std::memcpy(m_Samples.data(), work.data(), m_Samples.size() * sizeof(float));
    m_TotalFrames = m_Samples.size() / m_Channels;
    return m_TotalFrames > 0;
  }

  std::vector<float> m_Samples;
  std::size_t m_Frame = 0;
};

// ---- Ogg Vorbis: libvorbisfile over the byte source.

std::size_t OggRead(void* buffer, std::size_t size, std::size_t count, void* source) {
  // Follows fread: the result counts items, not bytes. The test prevents a division by zero and an
  // overflow of size * count.
  if (size == 0 || count > std::numeric_limits<std::size_t>::max() / size) return 0;
  return static_cast<CByteSource*>(source)->Read(buffer, size * count) / size;
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<CByteSource*>(source)->Seek(offset, whence) ? 0 : -1;
}
long OggTell(void* source) { return static_cast<long>(static_cast<CByteSource*>(source)->Tell()); }

// The library holds a raw pointer to the source owned by m_Source. The destructor body runs before
// the members are destroyed, so ov_clear still finds the source alive.
class COggDecoder final : public CDecoder {
 public:
  ~COggDecoder() override {
    if (m_Open) ov_clear(&m_File);
  }

  bool Open(std::unique_ptr<CByteSource> source) {
    m_Source = std::move(source);
    if (!m_Source->Seek(0, SEEK_SET)) return false;
    // The null entry is the close callback: the source belongs to m_Source, not to vorbisfile.
    const ov_callbacks callbacks = {OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(m_Source.get(), &m_File, nullptr, 0, callbacks) < 0) return false;
    // Set before the format checks, so that a file refused by them is still released by the
    // destructor.
    m_Open = true;
    const vorbis_info* info = ov_info(&m_File, 0);
    if (!info || !IsUsableFormat(info->rate, info->channels)) return false;
    // Every link of a chained file must share the first one's layout.
    for (long link = 1; link < ov_streams(&m_File); ++link) {
      const vorbis_info* other = ov_info(&m_File, static_cast<int>(link));
      if (!other || other->rate != info->rate || other->channels != info->channels) return false;
    }
    // Link -1 asks for the total over all links. The result is negative when the stream cannot be
    // seeked, and such a file is refused like an empty one.
    const ogg_int64_t total = ov_pcm_total(&m_File, -1);
    if (total <= 0) return false;
    m_Rate = static_cast<std::uint32_t>(info->rate);
    m_Channels = static_cast<std::uint32_t>(info->channels);
    m_TotalFrames = static_cast<std::uint64_t>(total);
    return true;
  }

  std::size_t Read(float* out, std::size_t frames) override {
    std::size_t done = 0;
    int holes = 0;
    while (done < frames && !m_Ended) {
      float** pcm = nullptr;
      int link = 0;
      // The library may return fewer frames than wanted, hence the loop; the cap of 4096 also
      // keeps the cast to int in range.
      const int want = static_cast<int>(std::min<std::size_t>(frames - done, 4096));
      const long got = ov_read_float(&m_File, &pcm, want, &link);
      // A hole is a gap in the data and decoding can go on after it. Up to 15 are skipped per
      // call; the 16th falls through to the next test and ends the stream.
      if (got == OV_HOLE && ++holes < 16) continue;
      if (got <= 0 || got > want) {
        m_Ended = true;
        break;
      }
      // Vorbis delivers one array per channel, which is interleaved here: with done 0 and two
      // channels, frame 3 of channel 1 goes to out[7].
      for (long i = 0; i < got; ++i)
        for (std::uint32_t c = 0; c < m_Channels; ++c) out[(done + i) * m_Channels + c] = pcm[c][i];
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  bool Rewind() override {
    // Without this reset Read would keep returning 0 after the stream had once ended.
    m_Ended = false;
    return ov_pcm_seek(&m_File, 0) == 0;
  }

 private:
  std::unique_ptr<CByteSource> m_Source;
  OggVorbis_File m_File{};
  bool m_Open = false;
  bool m_Ended = false;
};

// ---- MP3: libmpg123 decoding to float over the byte source.

ssize_t Mp3Read(void* source, void* buffer, std::size_t size) {
  // A result of 0 means end of data to mpg123, so a source that fails to read looks like one that
  // has ended.
  return static_cast<ssize_t>(static_cast<CByteSource*>(source)->Read(buffer, size));
}
// Follows lseek: success returns the new position, not 0 as OggSeek does.
off_t Mp3Seek(void* source, off_t offset, int whence) {
  auto* s = static_cast<CByteSource*>(source);
  return s->Seek(offset, whence) ? static_cast<off_t>(s->Tell()) : static_cast<off_t>(-1);
}

class CMp3Decoder final : public CDecoder {
 public:
  ~CMp3Decoder() override {
    // The handle exists from early in Open, so this also cleans up after an Open that failed
    // later.
    if (m_Handle) {
      mpg123_close(m_Handle);
      mpg123_delete(m_Handle);
    }
  }

  bool Open(std::unique_ptr<CByteSource> source) {
    m_Source = std::move(source);
    if (!m_Source->Seek(0, SEEK_SET)) return false;
    int error = MPG123_OK;
    m_Handle = mpg123_new(nullptr, &error);
    if (!m_Handle) return false;
    mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted output formats, then allows float alone at each rate the library
    // supports, in mono and stereo. Read relies on this when it lets mpg123 write straight into a
    // float buffer.
    mpg123_format_none(m_Handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
      mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The callbacks must be in place before the handle is opened. The null cleanup callback leaves
    // the source to m_Source.
    if (mpg123_replace_reader_handle(m_Handle, Mp3Read, Mp3Seek, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(m_Handle, m_Source.get()) != MPG123_OK) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (!IsUsableFormat(rate, channels) || encoding != MPG123_ENC_FLOAT_32) return false;
    // Goes through the whole file so that the length below is counted rather than estimated.
    if (mpg123_scan(m_Handle) != MPG123_OK) return false;
    const off_t length = mpg123_length(m_Handle);
    if (length <= 0) return false;
    m_Rate = static_cast<std::uint32_t>(rate);
    m_Channels = static_cast<std::uint32_t>(channels);
    m_TotalFrames = static_cast<std::uint64_t>(length);
    return true;
  }

  std::size_t Read(float* out, std::size_t frames) override {
    const std::size_t frameBytes = m_Channels * sizeof(float);
    std::size_t done = 0;
    while (done < frames && !m_Ended) {
      std::size_t got = 0;
      // mpg123 counts in bytes: a stereo frame is 8 bytes, so 4096 bytes make 512 frames.
      const int result = mpg123_read(m_Handle, out + done * m_Channels, (frames - done) * frameBytes, &got);
      // Added before the result is looked at, because a call that reports the end or a new format
      // may also have delivered data.
      done += got / frameBytes;
      // If the layout is unchanged the loop simply reads on, even when this call gave no data.
      if (result == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(m_Handle, &rate, &channels, &encoding);
        // A change of layout inside the file ends the stream.
        if (rate != static_cast<long>(m_Rate) || channels != static_cast<int>(m_Channels)) m_Ended = true;
      } else if (result != MPG123_OK || got == 0) {
        // End of file and decoding errors are treated alike: the frames decoded so far are
        // returned.
        m_Ended = true;
      }
    }
    return done;
  }

  bool Rewind() override {
    m_Ended = false;
    return mpg123_seek(m_Handle, 0, SEEK_SET) >= 0;
  }

 private:
  std::unique_ptr<CByteSource> m_Source;
  mpg123_handle* m_Handle = nullptr;
  bool m_Ended = false;
};

}  // namespace

// A length of 0 means up to the end of the file, and a longer one is cut there. In a 1000-byte
// file with offset 200, length 0 gives 800 bytes, 300 gives 300 and 900 gives 800.
std::unique_ptr<CByteSource> OpenFileSource(const std::string& path, std::uint64_t offset, std::uint64_t length) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return nullptr;
  if (fseeko(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return nullptr;
  }
  const off_t end = ftello(file);
  if (end < 0 || offset > static_cast<std::uint64_t>(end)) {
    std::fclose(file);
    return nullptr;
  }
  std::uint64_t size = static_cast<std::uint64_t>(end) - offset;
  if (length != 0) size = std::min(size, length);
  // From here the source closes the file; the failures above had to close it themselves.
  return std::make_unique<CFileSource>(file, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(size));
}

// Here length is the size of the whole block, offset included: offset 100 and length 1000 leave
// 900 bytes. An offset at the end is refused, whereas OpenFileSource accepts it as an empty range.
std::unique_ptr<CByteSource> OpenMemorySource(const void* data, std::uint64_t offset, std::uint64_t length) {
  if (!data || offset >= length || length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return nullptr;
  return std::make_unique<CMemorySource>(static_cast<const unsigned char*>(data) + offset,
                                         static_cast<std::int64_t>(length - offset));
}

// Takes the source over in every case; on failure it is destroyed and null is returned.
std::unique_ptr<CDecoder> OpenDecoder(std::unique_ptr<CByteSource> source) {
  if (!source) return nullptr;
  unsigned char head[12] = {};
  const std::size_t got = source->Read(head, sizeof head);
  // Back to the start, since the header bytes belong to the data the decoder needs.
  if (!source->Seek(0, SEEK_SET)) return nullptr;
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    auto wav = std::make_unique<CWavDecoder>();
    // Passed by reference, as the WAV decoder is finished with it here; the source is freed on
    // return.
    if (wav->Open(*source)) return wav;
    return nullptr;
  }
  if (got >= 4 && std::memcmp(head, "OggS", 4) == 0) {
    auto ogg = std::make_unique<COggDecoder>();
    if (ogg->Open(std::move(source))) return ogg;
    return nullptr;
  }
  // MP3: an ID3v2 tag or a frame sync right at the start; anything else is not taken for one.
  if ((got >= 3 && std::memcmp(head, "ID3", 3) == 0) || (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)) {
    auto mp3 = std::make_unique<CMp3Decoder>();
    if (mp3->Open(std::move(source))) return mp3;
    return nullptr;
  }
  return nullptr;
}

// Only the MP3 decoder uses what this sets up, so it should run before MP3 data is opened.
bool InitDecoders() { return mpg123_init() == MPG123_OK; }

// MP3 decoders should be gone by now, because their destructor still calls mpg123.
void ShutdownDecoders() { mpg123_exit(); }

}  // namespace wz::audio
