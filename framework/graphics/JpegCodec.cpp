// JPEG decoding and encoding through libjpeg.
//
// The library reports errors through the error manager's exit routine, which here longjmps back
// to the setjmp of the function that called the library. Those functions keep only trivially
// destructible locals between the setjmp and the library calls, so no C++ destructor is skipped.
// Output is asked for in the byte order of 0xAARRGGBB pixels in memory (the library writes 0xFF
// as alpha and converts grey-scale files too), so scanlines are decoded straight into the image.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "framework/graphics/ImageCodecs.h"

namespace wz::graphics {

namespace {

#if !defined(JCS_ALPHA_EXTENSIONS)
#error "The JPEG codec needs a library with the extended output colour spaces"
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr J_COLOR_SPACE kPixelLayout = JCS_EXT_ARGB;
#else
constexpr J_COLOR_SPACE kPixelLayout = JCS_EXT_BGRA;
#endif

// Rows handed to the library per call (it fills at most its own output-buffer height of them).
constexpr JDIMENSION kRowsPerRead = 16;

// A progressive file may hold any number of scans, each one a pass over the whole image; beyond
// this many the file is refused instead of keeping the loader busy.
constexpr long kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings (corrupt data the library can step over) are not printed.
void OnOutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager& errors) {
  jpeg_std_error(&errors.base);
  errors.base.error_exit = OnErrorExit;
  errors.base.output_message = OnOutputMessage;
  std::snprintf(errors.message, sizeof errors.message, "%s", "library failure");
}

// Memory source over the whole file. Running past the end feeds a fake EOI marker, so a cut-off
// file finishes decoding (with what it has) rather than waiting for more input.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
    (void)FillInputBuffer(info);  // skipping past the end: what follows is the end of the image
    return;
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void SetMemorySource(j_decompress_ptr info, jpeg_source_mgr& source, const void* bytes, std::size_t size) {
  source.init_source = InitSource;
  source.fill_input_buffer = FillInputBuffer;
  source.skip_input_data = SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  source.next_input_byte = static_cast<const JOCTET*>(bytes);
  source.bytes_in_buffer = size;
  info->src = &source;
}

void OnProgress(j_common_ptr info) {
  if (info->is_decompressor) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
      auto* errors = reinterpret_cast<ErrorManager*>(info->err);
      std::snprintf(errors->message, sizeof errors->message, "%s", "too many scans");
      std::longjmp(errors->jump, 1);
    }
  }
}

struct DecodeJob {
  ErrorManager errors;
  jpeg_decompress_struct info;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  const void* bytes;
  std::size_t size;
  bool readPixels;
  JDIMENSION width;
  JDIMENSION height;
  // Called with the size once decompression started; returns the pixel rows' start, or null.
  std::uint32_t* (*prepare)(void* context, JDIMENSION width, JDIMENSION height);
  void* context;
};

bool RunDecode(DecodeJob* job) {
  jpeg_decompress_struct* info = &job->info;
  InitErrors(job->errors);
  info->err = &job->errors.base;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  job->progress.progress_monitor = OnProgress;
  info->progress = &job->progress;
  SetMemorySource(info, job->source, job->bytes, job->size);
  jpeg_read_header(info, TRUE);
  if (!detail::IsAcceptedImageSize(info->image_width, info->image_height)) {
    std::snprintf(job->errors.message, sizeof job->errors.message, "%s", "image too large");
    jpeg_destroy_decompress(info);
    return false;
  }
  info->out_color_space = kPixelLayout;
  if (!job->readPixels) {
    // The output size without decoding anything (starting decompression would read every scan
    // of a progressive file).
    jpeg_calc_output_dimensions(info);
    job->width = info->output_width;
    job->height = info->output_height;
    jpeg_destroy_decompress(info);
    return true;
  }
  jpeg_start_decompress(info);
  job->width = info->output_width;
  job->height = info->output_height;
  if (info->output_components != 4) ERREXIT(info, JERR_BAD_J_COLORSPACE);
  std::uint32_t* pixels = job->prepare(job->context, job->width, job->height);
  if (pixels == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  const JDIMENSION width = job->width;
  const JDIMENSION height = job->height;
  JSAMPROW rows[kRowsPerRead];
  while (info->output_scanline < height) {
    const JDIMENSION first = info->output_scanline;
    const JDIMENSION count = height - first < kRowsPerRead ? height - first : kRowsPerRead;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = reinterpret_cast<JSAMPROW>(pixels + static_cast<std::size_t>(first + i) * width);
    if (jpeg_read_scanlines(info, rows, count) == 0) break;
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

std::uint32_t* PreparePixels(void* context, JDIMENSION width, JDIMENSION height) {
  auto* image = static_cast<ImageData*>(context);
  try {
    // Zeroed by value-initialisation (one memset), so rows a failed decode leaves are defined.
    image->pixels.clear();
    image->pixels.resize(static_cast<std::size_t>(width) * height);
  } catch (...) {
    return nullptr;
  }
  return image->pixels.data();
}

// Memory destination growing a malloc'ed buffer (no C++ allocation inside the library's calls).
struct Destination {
  jpeg_destination_mgr base;
  unsigned char* buffer;
  std::size_t capacity;
};

void InitDestination(j_compress_ptr) {}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* destination = reinterpret_cast<Destination*>(info->dest);
  const std::size_t grown = destination->capacity * 2;
  auto* buffer = static_cast<unsigned char*>(std::realloc(destination->buffer, grown));
  if (buffer == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
  destination->base.next_output_byte = buffer + destination->capacity;
  destination->base.free_in_buffer = grown - destination->capacity;
  destination->buffer = buffer;
  destination->capacity = grown;
  return TRUE;
}

void TermDestination(j_compress_ptr) {}

struct EncodeJob {
  ErrorManager errors;
  jpeg_compress_struct info;
  Destination destination;
  const std::uint32_t* pixels;
  int width;
  int height;
  int quality;
  JSAMPLE* row;  // width x 3 bytes, malloc'ed by the caller
};

bool RunEncode(EncodeJob* job) {
  jpeg_compress_struct* info = &job->info;
  InitErrors(job->errors);
  info->err = &job->errors.base;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_compress(info);
    return false;
  }
  jpeg_create_compress(info);
  info->dest = &job->destination.base;
  info->image_width = static_cast<JDIMENSION>(job->width);
  info->image_height = static_cast<JDIMENSION>(job->height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, job->quality, TRUE);
  jpeg_start_compress(info, TRUE);
  JSAMPROW rows[1] = {job->row};
  for (int y = 0; y < job->height; ++y) {
    const std::uint32_t* in = job->pixels + static_cast<std::size_t>(y) * job->width;
    JSAMPLE* out = job->row;
    for (int x = 0; x < job->width; ++x, out += 3) {
      out[0] = static_cast<JSAMPLE>((in[x] >> 16) & 0xFF);
      out[1] = static_cast<JSAMPLE>((in[x] >> 8) & 0xFF);
      out[2] = static_cast<JSAMPLE>(in[x] & 0xFF);
    }
    jpeg_write_scanlines(info, rows, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

bool Decode(const void* bytes, std::size_t size, bool readPixels, ImageData* image, int& width, int& height) {
  if (bytes == nullptr || size < 2) return false;
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (data[0] != 0xFF || data[1] != 0xD8) return false;  // no start-of-image marker
  DecodeJob job{};
  job.bytes = bytes;
  job.size = size;
  job.readPixels = readPixels;
  job.prepare = PreparePixels;
  job.context = image;
  if (!RunDecode(&job)) {
    if (image != nullptr) image->Clear();
    detail::LogRefusal("JPEG", job.errors.message);
    return false;
  }
  width = static_cast<int>(job.width);
  height = static_cast<int>(job.height);
  return true;
}

}  // namespace

bool DecodeJpeg(const void* bytes, std::size_t size, ImageData& image) {
  image.Clear();
  int width = 0;
  int height = 0;
  if (!Decode(bytes, size, true, &image, width, height)) return false;
  image.width = width;
  image.height = height;
  image.format = ImageData::PF_A8R8G8B8;
  return true;
}

bool LoadJpegFromMemory(const void* bytes, std::size_t size, ImageData& image) { return DecodeJpeg(bytes, size, image); }

bool ReadJpegSize(const void* bytes, std::size_t size, int& width, int& height) {
  return Decode(bytes, size, false, nullptr, width, height);
}

bool EncodeJpeg(const std::uint32_t* pixels, int width, int height, int quality, std::vector<unsigned char>& out) {
  out.clear();
  if (pixels == nullptr || !detail::IsAcceptedImageSize(width > 0 ? width : 0, height > 0 ? height : 0)) return false;
  quality = quality < 0 ? 0 : (quality > 100 ? 100 : quality);
  EncodeJob job{};
  job.pixels = pixels;
  job.width = width;
  job.height = height;
  job.quality = quality;
  job.destination.capacity = 65536;
  job.destination.buffer = static_cast<unsigned char*>(std::malloc(job.destination.capacity));
  job.row = static_cast<JSAMPLE*>(std::malloc(static_cast<std::size_t>(width) * 3));
  bool ok = false;
  if (job.destination.buffer != nullptr && job.row != nullptr) {
    job.destination.base.init_destination = InitDestination;
    job.destination.base.empty_output_buffer = EmptyOutputBuffer;
    job.destination.base.term_destination = TermDestination;
    job.destination.base.next_output_byte = job.destination.buffer;
    job.destination.base.free_in_buffer = job.destination.capacity;
    ok = RunEncode(&job);
    if (!ok) detail::LogRefusal("JPEG", job.errors.message);
  }
  if (ok) {
    const std::size_t written = job.destination.capacity - job.destination.base.free_in_buffer;
    try {
      out.assign(job.destination.buffer, job.destination.buffer + written);
    } catch (...) {
      ok = false;
    }
  }
  std::free(job.destination.buffer);
  std::free(job.row);
  return ok;
}

}  // namespace wz::graphics
