// Decoding a 1024x768 PNG and a 1024x768 JPEG through LoadImageFile, beside the same decode
// through the plain library calls (stdio source, the same output layout).

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/graphics/ImageCodecs.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A picture with smooth areas and some detail, like game art.
std::vector<std::uint32_t> MakePicture() {
  std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
  std::uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t noise = (seed >> 28) & 0x7;
      pixels[std::size_t(y) * kWidth + x] = 0xFF000000u | ((x / 4 + noise) & 0xFF) << 16 | ((y / 3) & 0xFF) << 8 |
                                            (((x ^ y) >> 2) & 0xFF);
    }
  return pixels;
}

struct Files {
  std::string folder;
  std::string png;
  std::string jpeg;
  Files() {
    char pattern[] = "/tmp/wz_image_bench_XXXXXX";
    folder = mkdtemp(pattern);
    png = folder + "/picture.png";
    jpeg = folder + "/picture.jpg";
    const auto pixels = MakePicture();
    WritePng(pixels);
    std::vector<unsigned char> bytes;
    wz::graphics::EncodeJpeg(pixels.data(), kWidth, kHeight, 90, bytes);
    FILE* file = std::fopen(jpeg.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~Files() {
    std::remove(png.c_str());
    std::remove(jpeg.c_str());
    rmdir(folder.c_str());
  }
  void WritePng(const std::vector<std::uint32_t>& pixels) {
    FILE* file = std::fopen(png.c_str(), "wb");
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    png_init_io(write, file);
    png_set_IHDR(write, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(write);
    png_write_info(write, info);
    for (int y = 0; y < kHeight; ++y)
      png_write_row(write, reinterpret_cast<png_const_bytep>(pixels.data() + std::size_t(y) * kWidth));
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    std::fclose(file);
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void LoadImageFilePng(benchmark::State& state) {
  const std::wstring path = wz::misc::AnsiToWide(TheFiles().png);
  for (auto _ : state) {
    wz::graphics::ImageData image;
    if (!wz::graphics::LoadImageFile(path, false, image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void PlainLibpng(benchmark::State& state) {
  const std::string& path = TheFiles().png;
  for (auto _ : state) {
    std::vector<std::uint32_t> pixels;
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      break;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(std::size_t(width) * height);
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(pixels.data() + std::size_t(y) * width), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void LoadImageFileJpeg(benchmark::State& state) {
  const std::wstring path = wz::misc::AnsiToWide(TheFiles().jpeg);
  for (auto _ : state) {
    wz::graphics::ImageData image;
    if (!wz::graphics::LoadImageFile(path, false, image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void PlainLibjpeg(benchmark::State& state) {
  const std::string& path = TheFiles().jpeg;
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<std::uint32_t> pixels(std::size_t(info.output_width) * info.output_height);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) {
      std::uint32_t* out = pixels.data() + std::size_t(info.output_scanline) * info.output_width;
      jpeg_read_scanlines(&info, row, 1);
      const JSAMPLE* in = row[0];
      for (JDIMENSION x = 0; x < info.output_width; ++x, in += 3)
        out[x] = 0xFF000000u | std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
  }
}

BENCHMARK(LoadImageFilePng)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadImageFileJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
