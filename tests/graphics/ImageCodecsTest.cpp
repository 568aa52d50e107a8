// Image codecs: fixtures of every supported kind decode to the exact pixels (JPEG within a
// tolerance), the file lookup and mask rules, the JPEG writer, the box reduction, and corrupt or
// truncated input refused without reading outside it.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/graphics/ImageCodecs.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace wz::graphics {
namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<std::uint32_t>;

std::string Fixture(const std::string& name) { return std::string(WZ_TEST_FIXTURES) + "/" + name; }
std::wstring AnsiPath(const std::string& path) { return wz::misc::AnsiToWide(path); }

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A JPEG written with the plain library calls (RGB or grey input).
std::vector<unsigned char> PlainJpeg(int width, int height, int components, int quality,
                                     const std::vector<unsigned char>& samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<unsigned char> result(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return result;
}

// A smooth 32x16 gradient (JPEG keeps smooth images close).
Pixels Gradient(int width, int height) {
  Pixels pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | std::uint32_t(x * 255 / (width - 1)) << 16 |
                       std::uint32_t(y * 255 / (height - 1)) << 8 | 0x80u);
  return pixels;
}

int MaxChannelDifference(const Pixels& a, const Pixels& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  return worst;
}

struct FixtureCase {
  const char* file;
  int width;
  int height;
  Pixels pixels;
};

Pixels InterlacedPngPixels() {
  Pixels pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      pixels.push_back(0xFF000000u | std::uint32_t(x * 32) << 16 | std::uint32_t(y * 32) << 8 | std::uint32_t((x + y) * 16));
  return pixels;
}

TEST(ImageCodecs, FixturesDecodeToTheirExactPixels) {
  const std::vector<FixtureCase> cases = {
      {"rgba8.png", 3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0x00808080}},
      {"rgba16.png", 3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0x00808080}},
      {"palette.png", 4, 1, {0xFF0A141E, 0x6428323C, 0xFF46505A, 0x6428323C}},
      {"grey8.png", 2, 2, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"rgb16.png", 2, 1, {0xFFFF8000, 0xFF102030}},
      {"interlaced.png", 8, 8, InterlacedPngPixels()},
      // Index 0 is transparent: 0x00000000; the rest opaque.
      {"transparent.gif", 4, 3,
       {0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0, 0, 0, 0xFFFF0000, 0xFFFF0000}},
      // The image id is skipped; pixels are stored as little-endian 0xAARRGGBB.
      {"top_left.tga", 3, 2, {0xFF102030, 0x80405060, 0x00708090, 0xFFFFFFFF, 0x7F000000, 0x01020304}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ImageData image;
    ASSERT_TRUE(LoadImageFile(AnsiPath(Fixture(c.file)), false, image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.format, ImageData::PF_A8R8G8B8);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST(ImageCodecs, GifRowsOfAnInterlacedImageFollowThePassOrder) {
  // The file stores rows in the order 0 8 4 2 6 1 3 5 7 9; row r has grey level r * 17.
  ImageData image;
  ASSERT_TRUE(LoadImageFile(AnsiPath(Fixture("interlaced.gif")), false, image));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 10);
  for (int row = 0; row < 10; ++row) {
    const std::uint32_t grey = std::uint32_t(row * 17);
    EXPECT_EQ(image.pixels[row * 2], 0xFF000000u | grey << 16 | grey << 8 | grey) << row;
    EXPECT_EQ(image.pixels[row * 2 + 1], image.pixels[row * 2]) << row;
  }
}

TEST(ImageCodecs, GifDecodingGoesOnAfterTheCodeTableFills) {
  // The encoder fills all 4096 codes before it sends a clear code: the image decodes whole.
  ImageData image;
  ASSERT_TRUE(LoadImageFile(AnsiPath(Fixture("fulltable.gif")), false, image));
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 64);
  const auto indices = ReadBytes(Fixture("fulltable.idx"));
  ASSERT_EQ(indices.size(), image.pixels.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::uint32_t v = indices[i];
    ASSERT_EQ(image.pixels[i], 0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 7) & 255)) << "pixel " << i;
  }
}

TEST(ImageCodecs, TgaOtherThanThirtyTwoBitTopLeftIsRefused) {
  const auto good = ReadBytes(Fixture("top_left.tga"));
  struct Change {
    const char* what;
    std::size_t offset;
    unsigned char value;
  };
  for (const Change& change : {Change{"24-bit", 16, 24}, Change{"bottom-left origin", 17, 0x08},
                               Change{"run-length encoded", 2, 10}}) {
    SCOPED_TRACE(change.what);
    auto bytes = good;
    bytes[change.offset] = change.value;
    ImageData image;
    EXPECT_FALSE(DecodeTga(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
  }
  ImageData image;
  EXPECT_FALSE(LoadImageFile(AnsiPath(Fixture("bottom_left.tga")), false, image));
}

TEST(ImageCodecs, JpegReadsWithinATolerance) {
  const int width = 32, height = 16;
  const Pixels expected = Gradient(width, height);
  std::vector<unsigned char> rgb;
  for (std::uint32_t p : expected) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  wz::test::TempFolder folder;
  WriteBytes(folder / "colour.jpg", PlainJpeg(width, height, 3, 95, rgb));
  ImageData image;
  ASSERT_TRUE(LoadImageFile(folder.Wide("colour.jpg"), false, image));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  EXPECT_LE(MaxChannelDifference(image.pixels, expected), 8);

  // A grey-scale file arrives as opaque grey RGB.
  std::vector<unsigned char> grey(width * height);
  for (int i = 0; i < width * height; ++i) grey[i] = static_cast<unsigned char>((i % width) * 8);
  const auto greyJpeg = PlainJpeg(width, height, 1, 95, grey);
  ASSERT_TRUE(LoadJpegFromMemory(greyJpeg.data(), greyJpeg.size(), image));
  Pixels greyExpected;
  for (unsigned char g : grey) greyExpected.push_back(0xFF000000u | g << 16 | g << 8 | g);
  EXPECT_LE(MaxChannelDifference(image.pixels, greyExpected), 8);
}

// The library's own RGB output of a JPEG, packed as 0xFFRRGGBB.
Pixels ReferenceJpegPixels(const std::vector<unsigned char>& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(std::size_t(info.output_width) * 3);
  Pixels pixels;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (JDIMENSION x = 0; x < info.output_width; ++x)
      pixels.push_back(0xFF000000u | std::uint32_t(row[3 * x]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 |
                       row[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// The codec gives exactly the library's pixels, opaque, in every kind of file: colour and grey,
// baseline and progressive, sizes that are no multiple of the block rows.
TEST(ImageCodecs, JpegGivesTheLibrarysOwnPixels) {
  struct Case {
    int width, height, components;
    bool progressive;
  } const cases[] = {{64, 48, 3, false}, {37, 53, 3, true}, {37, 53, 1, false}, {301, 17, 3, false}};
  for (const Case& c : cases) {
    std::vector<unsigned char> samples(std::size_t(c.width) * c.height * c.components);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      samples[i] = static_cast<unsigned char>((i * 3 / c.components) % 251 + ((seed >> 29) & 3));
    }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = c.width;
    info.image_height = c.height;
    info.input_components = c.components;
    info.in_color_space = c.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (c.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = samples.data() + std::size_t(info.next_scanline) * c.width * c.components;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const std::vector<unsigned char> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);

    ImageData image;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), image)) << c.width << "x" << c.height;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_TRUE(image.pixels == ReferenceJpegPixels(jpeg)) << c.width << "x" << c.height << " " << c.components;
  }
}

TEST(ImageCodecs, JpegWrittenAndReadBackStaysClose) {
  wz::test::TempFolder folder;
  const Pixels source = Gradient(32, 16);
  ASSERT_TRUE(SaveImage(folder.Wide("shot.jpg"), source.data(), 32, 16, 95));
  ImageData image;
  ASSERT_TRUE(LoadImageFile(folder.Wide("shot"), false, image));
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 16);
  EXPECT_LE(MaxChannelDifference(image.pixels, source), 8);

  // Alpha is dropped: a transparent source reads back opaque.
  const Pixels transparent(16, 0x00FF0000u);
  ASSERT_TRUE(SaveImage(folder.Wide("red.jpg"), transparent.data(), 4, 4, 100));
  ASSERT_TRUE(LoadImageFile(folder.Wide("red.jpg"), false, image));
  EXPECT_EQ(image.pixels[5] >> 24, 0xFFu);
  EXPECT_GT((image.pixels[5] >> 16) & 0xFF, 0xF0u);

  // A folder that does not exist cannot be written to.
  EXPECT_FALSE(SaveImage(folder.Wide("missing/x.jpg"), source.data(), 32, 16, 80));
}

TEST(ImageCodecs, JpegQualityIsClampedToItsRange) {
  const Pixels source = Gradient(32, 16);
  struct Case {
    int asked;
    int same;
  };
  for (const Case c : {Case{150, 100}, Case{-20, 0}}) {
    std::vector<unsigned char> asked, same;
    ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, c.asked, asked));
    ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, c.same, same));
    EXPECT_EQ(asked, same) << c.asked;
  }
  std::vector<unsigned char> q50, q100;
  ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, 50, q50));
  ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, 100, q100));
  EXPECT_NE(q50, q100);
}

TEST(ImageCodecs, TruncatedJpegInMemoryEndsTheDecode) {
  const Pixels source = Gradient(32, 16);
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, 90, jpeg));
  // Cut inside the entropy-coded data: the header is whole, the rest of the image is made up.
  ImageData image;
  ASSERT_TRUE(LoadJpegFromMemory(jpeg.data(), jpeg.size() - 40, image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.pixels.size(), 32u * 16u);
  // Cut inside the header: no image.
  EXPECT_FALSE(LoadJpegFromMemory(jpeg.data(), 20, image));
  EXPECT_TRUE(image.pixels.empty());
}

class ImageFolder : public ::testing::Test {
 protected:
  void Copy(const std::string& fixture, const std::string& name) {
    fs::create_directories(fs::path(folder / name).parent_path());
    fs::copy_file(Fixture(fixture), folder / name, fs::copy_options::overwrite_existing);
  }
  std::wstring Path(const std::string& name) { return folder.Wide(name); }
  wz::test::TempFolder folder;
};

TEST_F(ImageFolder, ExtensionPicksTheDecoderAndAMissingOneTriesAllInOrder) {
  Copy("grey8.png", "pics/a.png");
  Copy("transparent.gif", "pics/b.gif");
  Copy("top_left.tga", "pics/b.tga");
  Copy("top_left.tga", "pics/c.tga");
  struct Case {
    const char* path;
    bool loads;
    int width;  // tells the fixtures apart
  };
  const Case cases[] = {
      {"pics/a.png", true, 2},
      {"pics/a", true, 2},
      {"pics/a.PNG", true, 2},   // read as pics/a.png
      {"pics/a.jpg", false, 0},  // the extension allows only its own decoder
      {"pics/a.bmp", false, 0},
      {"pics/b", true, 4},  // .gif comes before .tga
      {"pics/b.TGA", true, 3},
      {"pics/c", true, 3},
      {"pics/d", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageData image;
    EXPECT_EQ(LoadImageFile(Path(c.path), false, image), c.loads);
    EXPECT_EQ(image.width, c.width);
  }
  int width = 0, height = 0;
  EXPECT_TRUE(GetImageFileSize(Path("pics/a"), width, height));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_FALSE(GetImageFileSize(Path("pics/b.gif"), width, height));  // the probe knows PNG and JPEG only
  const Pixels source = Gradient(32, 16);
  ASSERT_TRUE(SaveImage(Path("pics/e.jpg"), source.data(), 32, 16, 80));
  EXPECT_TRUE(GetImageFileSize(Path("pics/e.JPG"), width, height));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);

  // A JPEG whose frame header lies beyond the first 256 KiB (long comment segments before it).
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, 80, jpeg));
  std::vector<unsigned char> padded(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < 5; ++i) {
    padded.insert(padded.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    padded.insert(padded.end(), 0xFFFF - 2, 'c');
  }
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  WriteBytes(folder / "pics/far.jpg", padded);
  width = height = 0;
  EXPECT_TRUE(GetImageFileSize(Path("pics/far"), width, height));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
}

TEST_F(ImageFolder, AlphaMaskTakesTheBlueChannelOfAFileBesideTheImage) {
  // grey8.png is 2x2 grey 00 55 AA FF; the mask's blue channel becomes the alpha.
  const Pixels expected = {0x00000000, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF};
  Copy("grey8.png", "one/img.png");
  Copy("grey8.png", "one/_img.png");  // "_name" in the image's folder
  Copy("grey8.png", "two/img.png");
  Copy("grey8.png", "two/img_.png");  // "name_" after the base
  Copy("grey8.png", "three/img.png");
  Copy("rgba8.png", "three/_img.png");  // another size: ignored
  Copy("grey8.png", "four/img.png");
  Copy("grey8.png", "four/sub/_img.png");
  Copy("grey8.png", "four/sub/img.png");
  struct Case {
    const char* path;
    Pixels pixels;
  };
  const Pixels opaque = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
  const Case cases[] = {
      {"one/img.png", expected},
      {"two/img", expected},
      {"three/img.png", opaque},
      // Mixed separators: the mask is looked for beside the file, after the last separator.
      {"four\\sub/img.png", expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageData image;
    ASSERT_TRUE(LoadImageFile(Path(c.path), true, image));
    EXPECT_EQ(image.pixels, c.pixels);
  }
  ImageData image;
  ASSERT_TRUE(LoadImageFile(Path("one/img.png"), false, image));
  EXPECT_EQ(image.pixels, opaque);
}

TEST_F(ImageFolder, ACorruptFileIsRefusedWithALogLine) {
  auto bytes = ReadBytes(Fixture("rgba8.png"));
  bytes.resize(bytes.size() / 2);
  WriteBytes(folder / "bad.png", bytes);
  wz::test::LogCapture log;
  ImageData image;
  EXPECT_FALSE(LoadImageFile(Path("bad.png"), false, image));
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_TRUE(log.Contains(L"graphics", 20, L"Cannot decode image file '" + Path("bad.png") + L"'"));
}

TEST(ImageCodecs, DownscaleAveragesBoxes) {
  // 4x4 -> 2x2: each destination pixel averages a 2x2 block, channel by channel.
  Pixels source(16);
  for (int i = 0; i < 16; ++i) source[i] = 0x10101010u * std::uint32_t(i % 4) + 0x01000000u * std::uint32_t(i / 4);
  Pixels destination(4, 0xDEADBEEF);
  DownscaleImage(source.data(), 4, 4, destination.data(), 2, 2);
  // Block (0,0): columns 0,1 rows 0,1: alpha (0+1+0x10+0x11)/4 etc.
  auto average = [&](int x0, int y0) {
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + 2; ++y)
      for (int x = x0; x < x0 + 2; ++x) {
        const std::uint32_t p = source[y * 4 + x];
        a += p >> 24, r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF;
      }
    return (a / 4) << 24 | (r / 4) << 16 | (g / 4) << 8 | (b / 4);
  };
  EXPECT_EQ(destination, (Pixels{average(0, 0), average(2, 0), average(0, 2), average(2, 2)}));

  // 3x1 -> 2x1: ratio 1.5 gives 1-pixel blocks starting at columns 0 and 1.
  const Pixels row = {0xFF000010, 0xFF000020, 0xFF000030};
  Pixels two(2);
  DownscaleImage(row.data(), 3, 1, two.data(), 2, 1);
  EXPECT_EQ(two, (Pixels{0xFF000010, 0xFF000020}));

  // A zero-sized destination is left alone; a larger one repeats source pixels instead of
  // reading past them.
  DownscaleImage(row.data(), 3, 1, two.data(), 0, 1);
  EXPECT_EQ(two, (Pixels{0xFF000010, 0xFF000020}));
  Pixels larger(6 * 2);
  DownscaleImage(row.data(), 3, 1, larger.data(), 6, 2);
  EXPECT_EQ(larger[0], 0xFF000010u);
  EXPECT_EQ(larger[11], 0xFF000030u);
}

// Every decoder on truncated and randomly damaged copies of valid files: no crash, no read
// outside the data (AddressSanitizer), and any image it accepts is whole and within the limits.
TEST(ImageCodecs, CorruptAndTruncatedInputIsRefusedOrDecodedSafely) {
  using Decode = bool (*)(const void*, std::size_t, ImageData&);
  struct Case {
    std::vector<unsigned char> bytes;
    Decode decode;
  };
  std::vector<Case> cases;
  for (const char* name : {"rgba8.png", "palette.png", "rgb16.png", "interlaced.png"})
    cases.push_back({ReadBytes(Fixture(name)), DecodePng});
  for (const char* name : {"transparent.gif", "interlaced.gif", "fulltable.gif"})
    cases.push_back({ReadBytes(Fixture(name)), DecodeGif});
  cases.push_back({ReadBytes(Fixture("top_left.tga")), DecodeTga});
  const Pixels source = Gradient(32, 16);
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(EncodeJpeg(source.data(), 32, 16, 75, jpeg));
  cases.push_back({jpeg, DecodeJpeg});

  auto check = [](const Case& c, const std::vector<unsigned char>& data) {
    // A copy of exactly the data's size, so that reading past it is caught.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[data.size() ? data.size() : 1]);
    std::copy(data.begin(), data.end(), exact.get());
    ImageData image;
    if (c.decode(exact.get(), data.size(), image)) {
      ASSERT_GE(image.width, 1);
      ASSERT_GE(image.height, 1);
      ASSERT_LE(std::uint64_t(image.width) * image.height, kMaxImagePixels);
      ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * image.height);
    } else {
      ASSERT_TRUE(image.pixels.empty());
    }
    int width = 0, height = 0;
    (void)ReadPngSize(exact.get(), data.size(), width, height);
    (void)ReadJpegSize(exact.get(), data.size(), width, height);
  };

  std::mt19937 random(20261212);
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty());
    for (std::size_t length = 0; length < c.bytes.size(); length += 1 + c.bytes.size() / 200)
      check(c, std::vector<unsigned char>(c.bytes.begin(), c.bytes.begin() + length));
    for (int round = 0; round < 300; ++round) {
      auto damaged = c.bytes;
      const int flips = 1 + int(random() % 8);
      for (int f = 0; f < flips; ++f) damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
      check(c, damaged);
    }
  }
  // Pure noise.
  for (int round = 0; round < 200; ++round) {
    std::vector<unsigned char> noise(random() % 600);
    for (auto& b : noise) b = static_cast<unsigned char>(random());
    for (Decode decode : {DecodePng, DecodeJpeg, DecodeGif, DecodeTga}) check(Case{{}, decode}, noise);
  }
}

TEST(ImageCodecs, DimensionsBeyondTheLimitsAreRefused) {
  ImageData image;
  // GIF whose image descriptor claims 65535 x 65535.
  auto gif = ReadBytes(Fixture("transparent.gif"));
  const std::size_t descriptor = std::string(gif.begin(), gif.end()).find(',');
  ASSERT_NE(descriptor, std::string::npos);
  for (std::size_t i = 5; i < 9; ++i) gif[descriptor + i] = 0xFF;
  EXPECT_FALSE(DecodeGif(gif.data(), gif.size(), image));

  // TGA of 16384 x 16384 (over the pixel count) with no pixels behind the header.
  auto tga = ReadBytes(Fixture("top_left.tga"));
  tga[12] = 0x00, tga[13] = 0x40, tga[14] = 0x00, tga[15] = 0x40;
  EXPECT_FALSE(DecodeTga(tga.data(), tga.size(), image));

  // PNG whose header says 100000 x 1 (checksum fixed so only the size is wrong).
  auto png = ReadBytes(Fixture("rgba8.png"));
  png[16] = 0x00, png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0;
  const uLong crc = crc32(0, png.data() + 12, 17);
  png[29] = static_cast<unsigned char>(crc >> 24), png[30] = static_cast<unsigned char>(crc >> 16);
  png[31] = static_cast<unsigned char>(crc >> 8), png[32] = static_cast<unsigned char>(crc);
  EXPECT_FALSE(DecodePng(png.data(), png.size(), image));
  int width = 0, height = 0;
  EXPECT_FALSE(ReadPngSize(png.data(), png.size(), width, height));
}

}  // namespace
}  // namespace wz::graphics
