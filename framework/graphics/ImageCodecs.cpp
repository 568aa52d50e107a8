// Image file lookup (extension rules, alpha masks), file reading with a size cap, the JPEG file
// writer and the box-filter reduction.

#include "framework/graphics/ImageCodecs.h"

#include <algorithm>
#include <cwctype>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "platform/os/AtomicFileWriter.h"
#include "platform/os/File.h"

namespace wz::graphics {

namespace detail {

bool IsAcceptedImageSize(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= std::uint64_t(kMaxImageSide) &&
         height <= std::uint64_t(kMaxImageSide) && width * height <= kMaxImagePixels;
}

void LogRefusal(const char* codec, const char* reason) {
  wz::core::LogPrintA(wz::core::GetGraphicsLog(), wz::core::LogWarning, "%s image refused: %s", codec, reason);
}

}  // namespace detail

namespace {

enum class ReadResult { Missing, Read, Refused };

// Reads the file, or its first `limit` bytes (`complete` tells which).
ReadResult ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes,
                         std::uint64_t limit = kMaxImageFileBytes, bool* complete = nullptr) {
  bytes.clear();
  wz::os::CFile file;
  if (!file.OpenRead(wz::misc::WideToAnsi(path))) return ReadResult::Missing;
  std::uint64_t size = 0;
  if (!file.GetSize(size) || size > kMaxImageFileBytes) {
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning, L"Image file '%s' is too large or unreadable",
                        path.c_str());
    return ReadResult::Refused;
  }
  if (complete) *complete = size <= limit;
  bytes.resize(static_cast<std::size_t>(size < limit ? size : limit));
  // A file that shrank while being read is decoded as far as it goes.
  bytes.resize(file.ReadFully(bytes.data(), bytes.size()));
  return ReadResult::Read;
}

// The path split into base and extension: the extension starts at the last "." when that lies
// after the last separator ("/" or "\"); a path without separator is split at its last ".".
void SplitPath(const std::wstring& path, std::wstring& base, std::wstring& extension) {
  const std::size_t dot = path.rfind(L'.');
  const std::size_t separator = path.find_last_of(L"/\\");
  if (dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator)) {
    base = path.substr(0, dot);
    extension = path.substr(dot);
  } else {
    base = path;
    extension.clear();
  }
}

bool SameExtension(const std::wstring& extension, const wchar_t* own) {
  const std::size_t length = std::char_traits<wchar_t>::length(own);
  if (extension.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (std::towlower(static_cast<wint_t>(extension[i])) != static_cast<wint_t>(own[i])) return false;
  return true;
}

using Decoder = bool (*)(const void*, std::size_t, ImageData&);

struct Codec {
  const wchar_t* extension;
  Decoder decode;
};

const Codec kCodecs[] = {
    {L".png", DecodePng},
    {L".jpg", DecodeJpeg},
    {L".gif", DecodeGif},
    {L".tga", DecodeTga},
};

bool LoadWithoutMask(const std::wstring& path, ImageData& image, std::wstring* base) {
  std::wstring ownBase;
  std::wstring extension;
  SplitPath(path, ownBase, extension);
  std::vector<unsigned char> bytes;
  for (const Codec& codec : kCodecs) {
    if (!extension.empty() && !SameExtension(extension, codec.extension)) continue;
    const std::wstring file = ownBase + codec.extension;
    const ReadResult read = ReadWholeFile(file, bytes);
    if (read == ReadResult::Missing) continue;
    if (read == ReadResult::Read && codec.decode(bytes.data(), bytes.size(), image)) {
      if (base != nullptr) *base = ownBase;
      return true;
    }
    wz::core::LogPrintW(wz::core::GetGraphicsLog(), wz::core::LogWarning, L"Cannot decode image file '%s'",
                        file.c_str());
  }
  image.Clear();
  return false;
}

}  // namespace

bool LoadImageFile(const std::wstring& path, bool mask, ImageData& image) {
  std::wstring base;
  if (!LoadWithoutMask(path, image, &base)) return false;
  if (!mask) return true;
  // The mask lies beside the image as "_<name>", or else as "<base>_".
  const std::size_t separator = base.find_last_of(L"/\\");
  const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
  const std::wstring prefixed = base.substr(0, nameStart) + L"_" + base.substr(nameStart);
  ImageData maskImage;
  if (!LoadWithoutMask(prefixed, maskImage, nullptr) && !LoadWithoutMask(base + L"_", maskImage, nullptr))
    return true;
  if (maskImage.width != image.width || maskImage.height != image.height) return true;
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (image.pixels[i] & 0x00FFFFFFu) | (maskImage.pixels[i] & 0xFFu) << 24;
  return true;
}

bool GetImageFileSize(const std::wstring& path, int& width, int& height) {
  using SizeReader = bool (*)(const void*, std::size_t, int&, int&);
  struct Probe {
    const wchar_t* extension;
    SizeReader read;
  };
  static const Probe kProbes[] = {{L".png", ReadPngSize}, {L".jpg", ReadJpegSize}};
  std::wstring base;
  std::wstring extension;
  SplitPath(path, base, extension);
  // The headers lie at the start of the file: only when they are not within its first bytes is the
  // rest read as well.
  constexpr std::uint64_t kHeadBytes = 256 * 1024;
  std::vector<unsigned char> bytes;
  for (const Probe& probe : kProbes) {
    if (!extension.empty() && !SameExtension(extension, probe.extension)) continue;
    bool complete = false;
    if (ReadWholeFile(base + probe.extension, bytes, kHeadBytes, &complete) != ReadResult::Read) continue;
    if (probe.read(bytes.data(), bytes.size(), width, height)) return true;
    if (!complete && ReadWholeFile(base + probe.extension, bytes) == ReadResult::Read &&
        probe.read(bytes.data(), bytes.size(), width, height))
      return true;
  }
  return false;
}

bool SaveImage(const std::wstring& path, const std::uint32_t* pixels, int width, int height, int quality) {
  std::vector<unsigned char> bytes;
  if (!EncodeJpeg(pixels, width, height, quality, bytes)) return false;
  wz::os::CAtomicFileWriter writer;
  if (!writer.Open(wz::misc::WideToAnsi(path))) return false;
  if (!writer.Write(bytes.data(), bytes.size())) return false;
  return writer.Commit();
}

void DownscaleImage(const std::uint32_t* source, int sourceWidth, int sourceHeight, std::uint32_t* destination,
                    int destinationWidth, int destinationHeight) {
  if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
  const float ry = static_cast<float>(sourceHeight) / static_cast<float>(destinationHeight);
  const float rx = static_cast<float>(sourceWidth) / static_cast<float>(destinationWidth);
  // A block covers at least one source pixel and never reaches past the source's edges (float
  // sums may round past them, and a destination larger than its source has blocks under a pixel).
  const int blockRows = std::max(1, static_cast<int>(ry));
  const int blockColumns = std::max(1, static_cast<int>(rx));
  const std::uint32_t count = static_cast<std::uint32_t>(blockRows) * static_cast<std::uint32_t>(blockColumns);
  float rowStart = 0.0f;
  for (int i = 0; i < destinationHeight; ++i, rowStart += ry) {
    const int top = std::min(static_cast<int>(rowStart), sourceHeight - blockRows);
    float columnStart = 0.0f;
    for (int j = 0; j < destinationWidth; ++j, columnStart += rx) {
      const int left = std::min(static_cast<int>(columnStart), sourceWidth - blockColumns);
      std::uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int k = 0; k < blockRows; ++k) {
        const std::uint32_t* row = source + static_cast<std::size_t>(top + k) * sourceWidth + left;
        for (int l = 0; l < blockColumns; ++l) {
          a += row[l] >> 24;
          r += (row[l] >> 16) & 0xFF;
          g += (row[l] >> 8) & 0xFF;
          b += row[l] & 0xFF;
        }
      }
      destination[static_cast<std::size_t>(i) * destinationWidth + j] =
          static_cast<std::uint32_t>((a / count) << 24 | (r / count) << 16 | (g / count) << 8 | (b / count));
    }
  }
}

}  // namespace wz::graphics
