// PNG decoding through libpng. Every transform needed to reach 8-bit BGRA rows is asked for, so
// palette, grey, grey + alpha, 16-bit, transparency-chunk and interlaced files all load.
//
// libpng reports errors by longjmp back to the setjmp of the function that called it. The
// functions holding a setjmp keep only trivially destructible locals, and the reader callback
// holds none, so the jump never skips a C++ destructor.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "framework/graphics/ImageCodecs.h"

namespace wz::graphics {

namespace {

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
  char error[128];  // the library's message when it failed
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "unexpected end of data");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->error, sizeof source->error, "%s", message != nullptr ? message : "library failure");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool HasSignature(const void* bytes, std::size_t size) {
  return size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) == 0;
}

// One run of the library: reads the header into width and height and, with readPixels, asks for
// the BGRA transforms and reads every row into the rows `prepare` hands out.
struct PngJob {
  PngSource source;
  png_uint_32 width;
  png_uint_32 height;
  bool readPixels;
  // Called with the size once the header was read; returns the row pointers, or null to refuse.
  png_bytepp (*prepare)(void* context, png_uint_32 width, png_uint_32 height);
  void* context;
};

bool RunPng(PngJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job->source, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_set_read_fn(png, &job->source, ReadFromMemory);
  png_read_info(png, info);

  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &job->width, &job->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (!detail::IsAcceptedImageSize(job->width, job->height)) png_error(png, "image too large");
  if (!job->readPixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8 bits, tRNS to alpha
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(job->width) * 4) png_error(png, "unexpected row layout");

  png_bytepp rows = job->prepare(job->context, job->width, job->height);
  if (rows == nullptr) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < job->height; ++y) png_read_row(png, rows[y], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct PixelTarget {
  ImageData* image;
  std::vector<png_bytep> rows;
};

png_bytepp PreparePixels(void* context, png_uint_32 width, png_uint_32 height) {
  auto* target = static_cast<PixelTarget*>(context);
  try {
    target->image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    target->rows.resize(height);
  } catch (...) {
    return nullptr;
  }
  for (png_uint_32 y = 0; y < height; ++y)
    target->rows[y] = reinterpret_cast<png_bytep>(target->image->pixels.data() + static_cast<std::size_t>(y) * width);
  return target->rows.data();
}

}  // namespace

bool DecodePng(const void* bytes, std::size_t size, ImageData& image) {
  image.Clear();
  if (!HasSignature(bytes, size)) return false;
  PixelTarget target{&image, {}};
  PngJob job{{static_cast<const unsigned char*>(bytes), size, 0, "library failure"}, 0, 0, true, PreparePixels, &target};
  if (!RunPng(&job)) {
    image.Clear();
    detail::LogRefusal("PNG", job.source.error);
    return false;
  }
  image.width = static_cast<int>(job.width);
  image.height = static_cast<int>(job.height);
  image.format = ImageData::PF_A8R8G8B8;
  return true;
}

bool ReadPngSize(const void* bytes, std::size_t size, int& width, int& height) {
  if (!HasSignature(bytes, size)) return false;
  PngJob job{{static_cast<const unsigned char*>(bytes), size, 0, "library failure"}, 0, 0, false, nullptr, nullptr};
  if (!RunPng(&job)) {
    detail::LogRefusal("PNG", job.source.error);
    return false;
  }
  width = static_cast<int>(job.width);
  height = static_cast<int>(job.height);
  return true;
}

}  // namespace wz::graphics
