// GIF reader: the first image of a GIF87a or GIF89a file, LZW-decoded, with the transparent
// index of a graphic-control extension and interlaced row order. Every read is checked against
// the data; LZW codes index a fixed 4096-entry table and strings are bounded by it, and pixels are
// only written inside the image.

#include <cstring>

#include "framework/graphics/ImageCodecs.h"

namespace wz::graphics {

namespace {

constexpr int kMaxCodes = 4096;

class ByteReader {
 public:
  ByteReader(const unsigned char* data, std::size_t size) : m_Data(data), m_Size(size) {}
  bool Byte(unsigned& out) {
    if (m_Position >= m_Size) return false;
    out = m_Data[m_Position++];
    return true;
  }
  bool Word(unsigned& out) {
    if (m_Size - m_Position < 2) return false;
    out = unsigned(m_Data[m_Position]) | unsigned(m_Data[m_Position + 1]) << 8;
    m_Position += 2;
    return true;
  }
  bool Bytes(const unsigned char*& out, std::size_t count) {
    if (m_Size - m_Position < count) return false;
    out = m_Data + m_Position;
    m_Position += count;
    return true;
  }
  bool Skip(std::size_t count) {
    const unsigned char* ignored = nullptr;
    return Bytes(ignored, count);
  }

 private:
  const unsigned char* m_Data;
  std::size_t m_Size;
  std::size_t m_Position = 0;
};

// Reads a colour table of 2^((packed & 7) + 1) entries into `palette`.
bool ReadPalette(ByteReader& reader, unsigned packed, std::uint32_t (&palette)[256]) {
  const std::size_t count = std::size_t(1) << ((packed & 7) + 1);
  const unsigned char* entries = nullptr;
  if (!reader.Bytes(entries, count * 3)) return false;
  for (std::size_t i = 0; i < count; ++i)
    palette[i] = 0xFF000000u | std::uint32_t(entries[i * 3]) << 16 | std::uint32_t(entries[i * 3 + 1]) << 8 |
                 std::uint32_t(entries[i * 3 + 2]);
  return true;
}

// LZW code reader over the chained sub-blocks, packing bits LSB first.
class CodeReader {
 public:
  explicit CodeReader(ByteReader& reader) : m_Reader(reader) {}
  // False at the end of the sub-blocks (or of the data).
  bool Read(int bits, int& code) {
    while (m_BitCount < bits) {
      if (m_BlockLeft == 0) {
        unsigned size = 0;
        if (m_Ended || !m_Reader.Byte(size) || size == 0) {
          m_Ended = true;
          return false;
        }
        m_BlockLeft = size;
      }
      unsigned byte = 0;
      if (!m_Reader.Byte(byte)) {
        m_Ended = true;
        return false;
      }
      --m_BlockLeft;
      m_Bits |= std::uint32_t(byte) << m_BitCount;
      m_BitCount += 8;
    }
    code = static_cast<int>(m_Bits & ((1u << bits) - 1));
    m_Bits >>= bits;
    m_BitCount -= bits;
    return true;
  }

 private:
  ByteReader& m_Reader;
  std::uint32_t m_Bits = 0;
  int m_BitCount = 0;
  unsigned m_BlockLeft = 0;
  bool m_Ended = false;
};

// Places decoded indices in interlaced or sequential row order.
class PixelWriter {
 public:
  PixelWriter(ImageData& image, const std::uint32_t (&palette)[256], int transparent, bool interlaced)
      : m_Image(image), m_Palette(palette), m_Transparent(transparent), m_Interlaced(interlaced) {}

  // False once every row has been filled.
  bool Put(unsigned index) {
    if (m_Row >= m_Image.height) return false;
    m_Image.pixels[static_cast<std::size_t>(m_Row) * m_Image.width + m_Column] =
        static_cast<int>(index) == m_Transparent ? 0u : m_Palette[index & 0xFF];
    if (++m_Column == m_Image.width) {
      m_Column = 0;
      NextRow();
    }
    return m_Row < m_Image.height;
  }

 private:
  void NextRow() {
    if (!m_Interlaced) {
      ++m_Row;
      return;
    }
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    m_Row += kStep[m_Pass];
    while (m_Row >= m_Image.height && m_Pass < 3) m_Row = kStart[++m_Pass];
  }

  ImageData& m_Image;
  const std::uint32_t (&m_Palette)[256];
  int m_Transparent;
  bool m_Interlaced;
  int m_Row = 0;
  int m_Column = 0;
  int m_Pass = 0;
};

void DecodeLzw(ByteReader& reader, int minimumCodeSize, PixelWriter& writer) {
  static_assert(kMaxCodes == 4096, "12-bit codes");
  std::uint16_t prefix[kMaxCodes];
  unsigned char suffix[kMaxCodes];
  unsigned char stack[kMaxCodes + 1];
  const int clear = 1 << minimumCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = static_cast<unsigned char>(i);
  }
  int codeSize = minimumCodeSize + 1;
  int next = clear + 2;
  int previous = -1;
  unsigned char first = 0;  // first byte of the previous string
  CodeReader codes(reader);
  int code = 0;
  while (codes.Read(codeSize, code)) {
    if (code == clear) {
      codeSize = minimumCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end || code > next) return;
    if (previous < 0) {
      if (code >= clear) return;  // the first code after a clear must be a single byte
      first = static_cast<unsigned char>(code);
      if (!writer.Put(first)) return;
      previous = code;
      continue;
    }
    // Unwind the string of `code` onto the stack (reversed). The not-yet-defined code (KwKwK case)
    // stands for the previous string plus that string's first byte.
    int top = 0;
    int walk = code;
    if (code == next) {
      if (next >= kMaxCodes) return;  // no entry to refer to in a full table
      stack[top++] = first;
      walk = previous;
    }
    while (walk >= clear) {
      if (top >= kMaxCodes) return;  // a loop in a corrupt table
      stack[top++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[top++] = static_cast<unsigned char>(walk);
    first = static_cast<unsigned char>(walk);
    // A full table takes no new entries; codes stay 12 bits until the next clear code.
    if (next < kMaxCodes) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = first;
      ++next;
      if (next < kMaxCodes && (next & (next - 1)) == 0) ++codeSize;
    }
    previous = code;
    while (top > 0)
      if (!writer.Put(stack[--top])) return;
  }
}

bool Refuse(ImageData& image, const char* reason) {
  image.Clear();
  detail::LogRefusal("GIF", reason);
  return false;
}

}  // namespace

bool DecodeGif(const void* bytes, std::size_t size, ImageData& image) {
  image.Clear();
  if (bytes == nullptr) return false;
  ByteReader reader(static_cast<const unsigned char*>(bytes), size);
  const unsigned char* signature = nullptr;
  if (!reader.Bytes(signature, 6) ||
      (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0))
    return false;

  unsigned screenWidth = 0, screenHeight = 0, packed = 0, background = 0, aspect = 0;
  if (!reader.Word(screenWidth) || !reader.Word(screenHeight) || !reader.Byte(packed) || !reader.Byte(background) ||
      !reader.Byte(aspect))
    return Refuse(image, "truncated header");
  std::uint32_t globalPalette[256];
  bool hasGlobal = false;
  if (packed & 0x80) {
    for (auto& entry : globalPalette) entry = 0xFF000000u;
    if (!ReadPalette(reader, packed, globalPalette)) return Refuse(image, "truncated colour table");
    hasGlobal = true;
  }

  int transparent = -1;
  for (;;) {
    unsigned block = 0;
    if (!reader.Byte(block) || block == ';') return Refuse(image, "no image");
    if (block == ',') break;
    if (block != '!') continue;
    unsigned label = 0;
    if (!reader.Byte(label)) return Refuse(image, "truncated extension");
    bool firstBlock = true;
    for (;;) {
      unsigned length = 0;
      const unsigned char* data = nullptr;
      if (!reader.Byte(length) || !reader.Bytes(data, length)) return Refuse(image, "truncated extension");
      if (length == 0) break;
      if (label == 0xF9 && firstBlock && length >= 4 && (data[0] & 1)) transparent = data[3];
      firstBlock = false;
    }
  }

  unsigned left = 0, top = 0, width = 0, height = 0, imagePacked = 0;
  if (!reader.Word(left) || !reader.Word(top) || !reader.Word(width) || !reader.Word(height) ||
      !reader.Byte(imagePacked))
    return Refuse(image, "truncated image descriptor");
  if (width == 0 || height == 0) return Refuse(image, "empty image");
  if (!detail::IsAcceptedImageSize(width, height)) return Refuse(image, "image too large");
  std::uint32_t palette[256];
  if (imagePacked & 0x80) {
    for (auto& entry : palette) entry = 0xFF000000u;
    if (!ReadPalette(reader, imagePacked, palette)) return Refuse(image, "truncated colour table");
  } else if (hasGlobal) {
    std::memcpy(palette, globalPalette, sizeof palette);
  } else {
    return Refuse(image, "no colour table");
  }
  const bool interlaced = (imagePacked & 0x40) != 0;

  unsigned minimumCodeSize = 0;
  if (!reader.Byte(minimumCodeSize)) return Refuse(image, "truncated image data");
  if (minimumCodeSize < 1 || minimumCodeSize > 8) return Refuse(image, "bad code size");

  try {
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  } catch (...) {
    return Refuse(image, "out of memory");
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.format = ImageData::PF_A8R8G8B8;
  PixelWriter writer(image, palette, transparent, interlaced);
  DecodeLzw(reader, static_cast<int>(minimumCodeSize), writer);
  return true;
}

}  // namespace wz::graphics
