/*
 * Converts bytes to Base64 text and back. Encode runs a bit reader kept in the object's members,
 * so calls on one object must not overlap; decoding keeps its state in a local DecodeState and
 * touches no member. Both Decode overloads feed DecodeSlice, the wide one after turning each slice
 * into narrow text, and the DecodeState handed from slice to slice lets a group continue where the
 * last slice stopped.
 */
#include "framework/gui/Base64.h"

#include <algorithm>

#include "framework/base/TextConv.h"

namespace wz::misc {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet value of a character, -1 for every other character.
int ValueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr std::size_t kWideSlice = 4096;

}  // namespace

std::string CBase64::Encode(const void* bytes, std::size_t count) {
  m_Input = static_cast<const unsigned char*>(bytes);
  m_InputCount = count;
  m_BitsHeld = 0;
  m_Accumulator = 0;
  std::string out;
  // Each started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((count + 2) / 3 * 4);
  std::size_t next = 0;
  for (;;) {
    // One byte is enough for a refill. The byte 0x4D gives 010011 = 19 'T' and leaves 01; with no
    // more input that becomes 010000 = 16 'Q', and the padding makes it "TQ==".
    if (m_BitsHeld < 6) {
      if (next < m_InputCount) {
        m_Accumulator = (m_Accumulator << 8) | m_Input[next++];
        m_BitsHeld += 8;
      } else if (m_BitsHeld > 0) {
        // The last group is filled with zero bits.
        m_Accumulator <<= 6 - m_BitsHeld;
        m_BitsHeld = 6;
      } else {
        break;
      }
    }
    m_BitsHeld -= 6;
    out.push_back(kAlphabet[(m_Accumulator >> m_BitsHeld) & 0x3F]);
    // Drops the bits already written, so at most 13 bits are ever held and the shift by 8 cannot
    // overflow.
    m_Accumulator &= (1u << m_BitsHeld) - 1;
  }
  while (out.size() % 4 != 0) out.push_back('=');
  m_Input = nullptr;
  m_InputCount = 0;
  return out;
}

bool CBase64::DecodeSlice(const char* text, std::size_t count, unsigned char* out, std::size_t capacity,
                          std::size_t& written, DecodeState& state) {
  for (std::size_t i = 0; i < count; ++i) {
    const int value = ValueOf(static_cast<unsigned char>(text[i]));
    // '=' is skipped like a line break, without moving the position in the group.
    if (value < 0) continue;
    const unsigned v = static_cast<unsigned>(value);
    // For "TQ==", 'T' = 19 leaves 76 pending, and 'Q' = 16 completes the byte 76 | 1 = 0x4D. The
    // first character of a group writes nothing and so needs no room.
    switch (state.position) {
      case 0:
        state.pending = v << 2;
        break;
      case 1:
        if (written >= capacity) return false;
        out[written++] = static_cast<unsigned char>(state.pending | (v >> 4));
        state.pending = (v & 0x0F) << 4;
        break;
      case 2:
        if (written >= capacity) return false;
        out[written++] = static_cast<unsigned char>(state.pending | (v >> 2));
        state.pending = (v & 0x03) << 6;
        break;
      default:
        if (written >= capacity) return false;
        out[written++] = static_cast<unsigned char>(state.pending | v);
        state.pending = 0;
        break;
    }
    state.position = (state.position + 1) % 4;
  }
  return true;
}

bool CBase64::Decode(const char* text, std::size_t count, void* buffer, std::size_t& capacity) {
  std::size_t written = 0;
  DecodeState state;
  const bool ok = text == nullptr ||
                  DecodeSlice(text, count, static_cast<unsigned char*>(buffer), capacity, written, state);
  capacity = written;
  return ok;
}

bool CBase64::Decode(const wchar_t* text, std::size_t count, void* buffer, std::size_t& capacity) {
  std::size_t written = 0;
  DecodeState state;
  bool ok = true;
  for (std::size_t start = 0; text != nullptr && start < count && ok; start += kWideSlice) {
    const std::string slice = WideToAnsi(text + start, std::min(kWideSlice, count - start));
    ok = DecodeSlice(slice.data(), slice.size(), static_cast<unsigned char*>(buffer), capacity, written, state);
  }
  capacity = written;
  return ok;
}

}  // namespace wz::misc
