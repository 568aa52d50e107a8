#pragma once
// Image files: PNG and JPEG through libpng and libjpeg, GIF and TGA through readers of our own,
// decoded into 32-bit 0xAARRGGBB pixels; the JPEG writer for screenshots and thumbnails; the
// box-filter reduction for thumbnails.
//
// Image files come from campaign archives and user data, so every decoder checks each length,
// index and dimension against the data it was given, refuses images larger than kMaxImageSide
// on a side or kMaxImagePixels in all, and logs a refusal on the "graphics" channel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wz::graphics {

// Largest accepted width or height, and largest accepted pixel count, of a decoded image.
constexpr int kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 26;
// Largest image file read into memory.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t(256) << 20;

// Decoder output: 32-bit 0xAARRGGBB pixels, top row first.
struct ImageData {
  enum { PF_A8R8G8B8 = 3 };
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  int format = PF_A8R8G8B8;

  void Clear() {
    width = height = 0;
    pixels.clear();
    pixels.shrink_to_fit();
  }
};

// Loads an image file. The decoder is chosen by the extension: ".png", ".jpg", ".gif" and
// ".tga" (in any case; the file read is the base with the extension in lower case). A path
// without an extension tries the base with each of them appended, in that order. With `mask`,
// a mask image of the same size is looked for as "<folder>/_<name>" and then "<base>_"; its blue
// channel becomes the image's alpha.
bool LoadImageFile(const std::wstring& path, bool mask, ImageData& image);
// The size of a PNG or JPEG file, read from its header (same extension rules, ".png" and ".jpg").
bool GetImageFileSize(const std::wstring& path, int& width, int& height);
// Decodes a JPEG held in memory; truncated data ends the decode (the rest of the image stays as
// the library leaves it).
bool LoadJpegFromMemory(const void* bytes, std::size_t size, ImageData& image);
// Writes `pixels` (0xAARRGGBB, alpha dropped) as a baseline JPEG; the quality is clamped to
// 0..100. The file is replaced atomically.
bool SaveImage(const std::wstring& path, const std::uint32_t* pixels, int width, int height, int quality);
// Box-filter reduction: each destination pixel is the channel-wise integer average of the
// source block it covers.
void DownscaleImage(const std::uint32_t* source, int sourceWidth, int sourceHeight, std::uint32_t* destination,
                    int destinationWidth, int destinationHeight);

// The decoders on bytes in memory (the file loaders read the file and call these).
bool DecodePng(const void* bytes, std::size_t size, ImageData& image);
bool DecodeJpeg(const void* bytes, std::size_t size, ImageData& image);
bool DecodeGif(const void* bytes, std::size_t size, ImageData& image);
bool DecodeTga(const void* bytes, std::size_t size, ImageData& image);
bool ReadPngSize(const void* bytes, std::size_t size, int& width, int& height);
bool ReadJpegSize(const void* bytes, std::size_t size, int& width, int& height);
// Encodes pixels as a JPEG into `out`.
bool EncodeJpeg(const std::uint32_t* pixels, int width, int height, int quality, std::vector<unsigned char>& out);

namespace detail {
// True when a width x height image is within the limits above (both sides at least 1).
bool IsAcceptedImageSize(std::uint64_t width, std::uint64_t height);
// Logs a refused image on the "graphics" channel.
void LogRefusal(const char* codec, const char* reason);
}  // namespace detail

}  // namespace wz::graphics
