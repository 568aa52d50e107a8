// Image decoding through LoadImageFile beside the fast form a competent engineer writes with the
// same library, both giving 0xAARRGGBB pixels (the project's layout: B, G, R, A bytes in memory on
// a little-endian machine):
// - PNG: libpng on a stdio file, expanded, in BGRA order, rows read straight into the pixels;
// - JPEG: the file read whole, libjpeg-turbo's memory source, output asked for in the layout itself
//   (JCS_EXT_BGRA) and scanlines read straight into the pixels, the library's default decoding
//   (so the pixels are exactly the project's).
// The pictures are written at start-up: a 1024x768 PNG, JPEGs of 256x256, 1024x768 (baseline,
// 4:2:0) and 2000x2200 (progressive, 4:2:0) of the same kind of content. Before timing, each pair
// is checked to give the same pixels; a pair that does not is reported as an error.
//
// Run from a Release build; compare each LoadImageFile/<file> line with the Plain/<file> line after it.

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

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The baselines ask the libraries for the little-endian byte order of 0xAARRGGBB pixels"
#endif

namespace {

// A picture with smooth areas, edges and some noise, like game art and photos.
std::vector<std::uint32_t> MakePicture(int width, int height) {
  std::vector<std::uint32_t> pixels(std::size_t(width) * height);
  std::uint32_t seed = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const std::uint32_t noise = (seed >> 28) & 0x7;
      pixels[std::size_t(y) * width + x] = 0xFF000000u | ((x / 4 + noise) & 0xFF) << 16 |
                                           ((y / 3 + noise / 2) & 0xFF) << 8 | (((x ^ y) >> 2) & 0xFF);
    }
  return pixels;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A JPEG of the picture written by libjpeg: 4:2:0, quality 90, baseline or progressive.
std::vector<unsigned char> EncodeJpeg(const std::vector<std::uint32_t>& pixels, int width, int height,
                                      bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        reinterpret_cast<const JSAMPLE*>(pixels.data() + std::size_t(info.next_scanline) * width));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

void WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(write);
  png_init_io(write, file);
  png_set_IHDR(write, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(write);
  png_write_info(write, info);
  for (int y = 0; y < height; ++y)
    png_write_row(write, reinterpret_cast<png_const_bytep>(pixels.data() + std::size_t(y) * width));
  png_write_end(write, nullptr);
  png_destroy_write_struct(&write, &info);
  std::fclose(file);
}

struct JpegFile {
  const char* name;
  int width;
  int height;
  bool progressive;
};
const JpegFile kJpegs[] = {
    {"small.jpg", 256, 256, false},
    {"picture.jpg", 1024, 768, false},
    {"large_progressive.jpg", 2000, 2200, true},
};

struct Files {
  std::string folder;
  std::string png;
  std::vector<std::string> jpegs;
  Files() {
    char pattern[] = "/tmp/wz_image_bench_XXXXXX";
    folder = mkdtemp(pattern);
    png = folder + "/picture.png";
    WritePng(png, MakePicture(1024, 768), 1024, 768);
    for (const JpegFile& j : kJpegs) {
      jpegs.push_back(folder + "/" + j.name);
      WriteFile(jpegs.back(), EncodeJpeg(MakePicture(j.width, j.height), j.width, j.height, j.progressive));
    }
  }
  ~Files() {
    std::remove(png.c_str());
    for (const std::string& j : jpegs) std::remove(j.c_str());
    rmdir(folder.c_str());
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

// ---- the project

bool ProjectDecode(const std::string& path, std::vector<std::uint32_t>& pixels) {
  wz::graphics::ImageData image;
  if (!wz::graphics::LoadImageFile(wz::misc::AnsiToWide(path), false, image)) return false;
  pixels.swap(image.pixels);
  return true;
}

// ---- the baselines

bool PlainPng(const std::string& path, std::vector<std::uint32_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  std::vector<std::uint32_t> out(std::size_t(width) * height);
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(png, reinterpret_cast<png_bytep>(out.data() + std::size_t(y) * width), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  pixels.swap(out);
  return true;
}

bool PlainJpeg(const std::string& path, std::vector<std::uint32_t>& pixels) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!read) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const JDIMENSION width = info.output_width;
  std::vector<std::uint32_t> out(std::size_t(width) * info.output_height);
  std::vector<JSAMPROW> rows(info.output_height);
  for (JDIMENSION y = 0; y < info.output_height; ++y)
    rows[y] = reinterpret_cast<JSAMPROW>(out.data() + std::size_t(y) * width);
  while (info.output_scanline < info.output_height)
    jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  pixels.swap(out);
  return true;
}

// ---- the pairs

using Decoder = bool (*)(const std::string&, std::vector<std::uint32_t>&);

// Both sides decode the file once and must agree pixel for pixel before either is timed.
bool SamePixels(const std::string& path, Decoder plain) {
  std::vector<std::uint32_t> project, baseline;
  return ProjectDecode(path, project) && plain(path, baseline) && !project.empty() && project == baseline;
}

void Run(benchmark::State& state, const std::string& path, Decoder decode, Decoder plain) {
  if (!SamePixels(path, plain)) {
    state.SkipWithError("the project and the baseline give different pixels");
    return;
  }
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    if (!decode(path, pixels)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels.size()) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

}  // namespace

// Each file's pair is registered side by side, the project first.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Files& files = TheFiles();
  auto pair = [](const std::string& name, const std::string& path, Decoder plain) {
    benchmark::RegisterBenchmark(("LoadImageFile/" + name).c_str(),
                                 [=](benchmark::State& state) { Run(state, path, ProjectDecode, plain); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Plain/" + name).c_str(),
                                 [=](benchmark::State& state) { Run(state, path, plain, plain); })
        ->Unit(benchmark::kMillisecond);
  };
  pair("picture.png", files.png, PlainPng);
  for (std::size_t i = 0; i < files.jpegs.size(); ++i) pair(kJpegs[i].name, files.jpegs[i], PlainJpeg);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
