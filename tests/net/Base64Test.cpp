// Base64 encoding and decoding, with buffers that must never be overrun.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/gui/Base64.h"

namespace {

using wz::misc::CBase64;

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {std::string("\x00\xFF\xFE\x80", 4), "AP/+gA=="},
      {"Man is", "TWFuIGlz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CBase64 base64;
    EXPECT_EQ(base64.Encode(c.bytes.data(), c.bytes.size()), c.text);
    std::vector<unsigned char> out(c.bytes.size() + 4);
    std::size_t capacity = out.size();
    ASSERT_TRUE(base64.Decode(c.text.data(), c.text.size(), out.data(), capacity));
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(capacity)), c.bytes);
  }
}

TEST(Base64, DecodingSkipsForeignCharactersAndStopsAtAFullBuffer) {
  CBase64 base64;
  const std::string text = " YW\r\nJj\tZA==";
  unsigned char out[8];
  std::size_t capacity = sizeof out;
  ASSERT_TRUE(base64.Decode(text.data(), text.size(), out, capacity));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), capacity), "abcd");

  capacity = 2;
  EXPECT_FALSE(base64.Decode(text.data(), text.size(), out, capacity));
  EXPECT_EQ(capacity, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
}

// Random text decoded into buffers of exactly the given size: AddressSanitizer reports any
// write past the end.
TEST(Base64, RandomInputNeverWritesPastTheCapacity) {
  std::mt19937 random(1234);
  const std::string alphabetish = "ABCxyz019+/=\r\n \x80\xFF";
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = random() % 200;
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(round % 2 ? static_cast<char>(random()) : alphabetish[random() % alphabetish.size()]);
    const std::size_t size = random() % 40;
    std::unique_ptr<unsigned char[]> out(new unsigned char[size ? size : 1]);
    std::size_t capacity = size;
    CBase64 base64;
    base64.Decode(text.data(), text.size(), out.get(), capacity);
    EXPECT_LE(capacity, size);
    std::wstring wide(text.begin(), text.end());
    capacity = size;
    base64.Decode(wide.data(), wide.size(), out.get(), capacity);
    EXPECT_LE(capacity, size);
  }
}

// Lines of 76 characters put the wide form's slice boundaries in the middle of groups.
TEST(Base64, WrappedTextOfTenThousandBytesDecodesExactlyThroughTheWideForm) {
  std::mt19937 random(99);
  std::string bytes(10000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  CBase64 base64;
  const std::string line = base64.Encode(bytes.data(), bytes.size());
  std::wstring wrapped;
  for (std::size_t i = 0; i < line.size(); i += 76) {
    const std::string part = line.substr(i, 76);
    wrapped.append(part.begin(), part.end());
    wrapped += L"\r\n";
  }
  ASSERT_GT(wrapped.size(), 4096u * 3);
  std::vector<unsigned char> out(bytes.size());
  std::size_t capacity = out.size();
  ASSERT_TRUE(base64.Decode(wrapped.data(), wrapped.size(), out.data(), capacity));
  ASSERT_EQ(capacity, bytes.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
}

}  // namespace
