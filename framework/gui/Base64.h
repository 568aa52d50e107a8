#pragma once
// Base64 (the standard alphabet of RFC 4648) for the mail client: one-line encoding with "="
// padding, and decoding that skips every character outside the alphabet and never writes past
// the buffer it is given.

#include <cstddef>
#include <string>

namespace wz::misc {

class CBase64 {
 public:
  CBase64() = default;
  virtual ~CBase64() = default;

  // The encoding of `count` bytes as one line; empty input gives empty text.
  std::string Encode(const void* bytes, std::size_t count);

  // Decodes `count` characters into `buffer`. `capacity` gives the buffer's size in bytes and
  // receives the number of bytes written. False (capacity then holding what was written) when
  // the buffer is full before the text ends.
  bool Decode(const char* text, std::size_t count, void* buffer, std::size_t& capacity);
  // The same for wide text, taken in slices of 4,096 characters; a group of four characters
  // may span two slices.
  bool Decode(const wchar_t* text, std::size_t count, void* buffer, std::size_t& capacity);

 private:
  // Decoding state carried from one slice to the next.
  struct DecodeState {
    int position = 0;         // place of the next accepted character in its group of four
    unsigned pending = 0;     // bits of the byte that the next character completes
  };
  static bool DecodeSlice(const char* text, std::size_t count, unsigned char* out, std::size_t capacity,
                          std::size_t& written, DecodeState& state);

  // The encoder's bit reader.
  const unsigned char* m_Input = nullptr;
  std::size_t m_InputCount = 0;
  int m_BitsHeld = 0;
  unsigned m_Accumulator = 0;
};

}  // namespace wz::misc
