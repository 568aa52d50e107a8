// TGA reader: uncompressed 32-bit true-colour images stored top row first (image descriptor
// 0x28: 8 attribute bits, top-left origin); every other layout is refused.

#include <cstring>

#include "framework/graphics/ImageCodecs.h"

namespace wz::graphics {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr unsigned kUncompressedTrueColour = 2;

// Reads a little-endian 16-bit value whatever the host's byte order: bytes 0x2C, 0x01 give 300.
unsigned Word(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// Empties the image and logs the reason; the constant false lets the decoder refuse in a single
// return statement.
bool Refuse(ImageData& image, const char* reason) {
  image.Clear();
  detail::LogRefusal("TGA", reason);
  return false;
}

}  // namespace

bool DecodeTga(const void* bytes, std::size_t size, ImageData& image) {
  image.Clear();
  if (bytes == nullptr || size < kHeaderSize) return false;
  const auto* header = static_cast<const unsigned char*>(bytes);
  const unsigned idLength = header[0];
  const unsigned colourMapType = header[1];
  const unsigned imageType = header[2];
  const unsigned colourMapLength = Word(header + 5);
  const unsigned colourMapDepth = header[7];
  const unsigned width = Word(header + 12);
  const unsigned height = Word(header + 14);
  const unsigned pixelDepth = header[16];
  const unsigned descriptor = header[17];
  // These two mismatches, like a short header, fail without a log entry; the later refusals give a
  // reason.
  if (pixelDepth != 32 || descriptor != 0x28) return false;
  if (imageType != kUncompressedTrueColour) return Refuse(image, "not an uncompressed true-colour image");
  if (!detail::IsAcceptedImageSize(width, height)) return Refuse(image, "bad image size");
  // The image id and a colour map (unused by true-colour pixels) lie between header and pixels.
  std::size_t offset = kHeaderSize + idLength;
  // The map's size in bits is rounded up to whole bytes: 256 entries of 24 bits take 768 bytes.
  if (colourMapType == 1) offset += (std::size_t(colourMapLength) * colourMapDepth + 7) / 8;
  const std::size_t pixelBytes = std::size_t(width) * height * 4;
  // The offset is compared first because the unsigned subtraction would wrap if it lay past the
  // end of the data.
  if (offset > size || size - offset < pixelBytes) return Refuse(image, "truncated pixel data");
  try {
    image.pixels.resize(std::size_t(width) * height);
  } catch (...) {
    return Refuse(image, "out of memory");
  }
  // Each pixel is stored as blue, green, red, alpha, so bytes 10 20 30 FF (hex) become 0xFF302010.
  // Rows already run from the top and need no flipping.
  const unsigned char* in = header + offset;
  for (std::size_t i = 0; i < image.pixels.size(); ++i, in += 4)
    image.pixels[i] = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
                      std::uint32_t(in[3]) << 24;
  // The dimensions are set only once the pixels are complete, so no refusal leaves a size behind.
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.format = ImageData::PF_A8R8G8B8;
  return true;
}

}  // namespace wz::graphics
