/*
 * Checks that the little-endian helpers append 16-bit and 32-bit values to a byte string, read
 * them back unchanged, and overwrite four bytes in the middle of a string without touching its
 * neighbours.
 */
#include "framework/base/ByteOrder.h"

#include <gtest/gtest.h>

using namespace wz::base;

namespace {
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
}  // namespace

// Stored formats and wire messages keep little-endian order: the lowest byte first, and values
// with the top bit set survive unchanged (no sign extension).
TEST(ByteOrder, WritesAndReadsLittleEndian) {
  const std::uint32_t values32[] = {0u, 1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu};
  for (std::uint32_t v : values32) {
    std::string out;
    AppendU32LE(out, v);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), v & 0xFF) << v;
    EXPECT_EQ(static_cast<unsigned char>(out[3]), v >> 24) << v;
    EXPECT_EQ(ReadU32LE(Bytes(out)), v);
  }
  const std::uint16_t values16[] = {0, 0x00FF, 0x1234, 0x8000, 0xFFFF};
  for (std::uint16_t v : values16) {
    std::string out;
    AppendU16LE(out, v);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), v & 0xFF) << v;
    EXPECT_EQ(ReadU16LE(Bytes(out)), v);
  }
}

TEST(ByteOrder, OverwritesInPlace) {
  std::string out = "head";
  AppendU32LE(out, 0);
  out += "tail";
  // Offset 4 is where the placeholder zero begins, right after the four bytes of head, so bytes 4
  // to 7 are replaced and tail still starts at 8.
  WriteU32LE(out, 4, 0xA1B2C3D4u);
  EXPECT_EQ(out.substr(0, 4), "head");
  EXPECT_EQ(out.substr(8), "tail");
  EXPECT_EQ(ReadU32LE(Bytes(out) + 4), 0xA1B2C3D4u);
  EXPECT_EQ(out.substr(4, 4), std::string("\xd4\xc3\xb2\xa1", 4));
}
