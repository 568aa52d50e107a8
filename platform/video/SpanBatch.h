#pragma once
// Inside platform/video only: the batch of spans, collected while the renderer's calls come and
// drawn band by band on the drawing thread and the helper threads (threads/SpanWorkers.h).

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/video/DeviceState.h"
#include "platform/video/Textures.h"
#include "platform/video/raster/DotProduct.h"
#include "platform/video/raster/TriangleSetup.h"
#include "platform/video/spans/Copy.h"
#include "platform/video/spans/QuadSpans.h"

namespace wz::video {

namespace detail {

// The surface a test has spans drawn into instead of the target's (detail::SetSpanSurface).
inline std::atomic<SDL_Surface*> g_SpanSurface{nullptr};

inline bool SpanTargetOf(SDL_Renderer* renderer, DisplayShared& shared, int width, int height, SpanTarget& out) {
  SDL_Surface* memory = nullptr;
  SDL_Window* window = nullptr;
  {
    std::lock_guard<std::mutex> g(shared.lock);
    memory = shared.memory;
    window = shared.window;
  }
  // A target texture of the renderer is none of these.
  if (SDL_GetRenderTarget(renderer)) return false;
  SDL_Surface* surface = memory ? memory : (window ? SDL_GetWindowSurface(window) : nullptr);
  if (SDL_Surface* instead = g_SpanSurface.load(std::memory_order_relaxed)) surface = instead;
  if (!surface || SDL_MUSTLOCK(surface) || surface->w != width || surface->h != height || surface->pitch % 4 != 0)
    return false;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
  out.surface = surface;
  out.alpha = format == SDL_PIXELFORMAT_ARGB8888;
  return true;
}

// Asks for the cache line at `address` to be written soon: taken from another processor's cache
// at once, not when the store comes. PREFETCHW is a no-operation where it is not supported; a
// prefetch never faults, whatever the address.
inline void PrefetchForWrite(std::uintptr_t address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw (%0)" : : "r"(address));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(address), 1);
#endif
}

// A batch covering this many pixels or more is drawn on several threads; a smaller one is not
// worth waking them.
constexpr std::int64_t kParallelPixels = std::int64_t{1} << 16;
// The rows of one band: the threads take bands in turn, so that a busy part of the target does
// not fall to one of them alone.
constexpr int kBandRows = 32;
// A batch is drawn once it holds this many spans, which bounds its memory.
constexpr std::size_t kMaxBatchSpans = std::size_t{1} << 16;
// A batch covering this many pixels starts being drawn on the other threads at once, while the
// drawing thread goes on with the next batch.
constexpr std::int64_t kLaunchPixels = std::int64_t{1} << 20;
// While the batch before is still being drawn, the next one grows on instead of waiting for it,
// up to this many pixels.
constexpr std::int64_t kMaxLaunchPixels = std::int64_t{1} << 22;
// A frame whose spans cover fewer pixels than this is drawn on the drawing thread alone. Sharing
// costs more processor time than it takes off the drawing thread: 1,000 balls' frame (10.5 million
// pixels in 48,000 spans) took 1.4 times the processor time for 8 % less wall time, the lit level
// frame (1.4 million) 1.3 to 1.6 times for 10 to 20 % less. So only a frame whose spans alone
// would take about the game's 20 ms tick on one thread (some 16 million pixels) is shared, where
// the wall time is what holds the frame rate. Frames follow each other alike, so the frame before
// decides.
constexpr std::int64_t kShareFramePixels = std::int64_t{1} << 24;

}  // namespace detail

// The spans drawn since the target was last touched otherwise, in order, with what they read.
// Every span of a batch draws into one target inside one clip rectangle; they are drawn band by
// band, each band's spans in their order, so a band's pixels come out as when drawn one by one.
struct CDevice::SpanBatch {
  struct Texture {
    CDeviceSurface* surface;
    const std::uint32_t* texels;
    const std::uint32_t* end;
    int width;
    int height;
    std::uint64_t serial;
    std::uint64_t version;  // its write version when the batch took it (no write comes while it reads)
  };
  struct Job {
    QuadSpan quad;           // the span of an upright quad, unless `triangle` is set
    std::int32_t triangle;   // index in `triangles` (or `dotProducts`) of a triangle, or -1
    int top;                 // the rows it may touch: [top, bottom), inside the clip rectangle
    int bottom;
    std::uint16_t texture;   // index in `textures` (a dot product's normal map), or kFill for an
                             // untextured triangle
    bool additive;
    std::uint8_t dot;        // 0, kDotTriangle or kDotQuad: `triangle` indexes `dotProducts` or `dotQuads`
  };
  // The texture index of a fill; `textures` never holds this many.
  static constexpr std::uint16_t kFill = 0xFFFF;
  static constexpr std::uint8_t kDotTriangle = 1;
  static constexpr std::uint8_t kDotQuad = 2;

  static constexpr std::size_t kJobsAhead = 8;
  std::vector<Job> jobs;
  std::vector<TriangleSpan> triangles;
  std::vector<DotProductSpan> dotProducts;
  std::vector<DotProductQuad> dotQuads;
  std::vector<DotProductLight> dotLights;  // of the quads drawn with several lights
  std::vector<Texture> textures;  // each surface once
  std::unordered_map<const CDeviceSurface*, std::uint16_t> textureIndex;
  std::uint16_t lastTexture = 0;  // the one TextureOf gave last
  SDL_Surface* surface = nullptr;
  unsigned generation = 0;  // the renderer's, when the batch began
  bool alpha = false;
  int clip[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  std::int64_t area = 0;       // pixels covered, about
  // Per band, the indices of the jobs that touch it (while a batch is drawn on several threads).
  std::vector<std::vector<std::uint32_t>> bands;

  bool Empty() const { return jobs.empty(); }
  bool Full() const { return jobs.size() >= kMaxBatchSpans; }
  bool Reads(const CDeviceSurface* s) const { return textureIndex.count(s) != 0; }
  // Whether a span into this target and clip rectangle can join the batch.
  bool Takes(SDL_Surface* s, unsigned gen, const int (&rect)[4]) const {
    return jobs.empty() ||
           (s == surface && gen == generation && std::memcmp(rect, clip, sizeof clip) == 0 &&
            !Full() && textures.size() < 0xFFFF);
  }
  void Begin(const SpanTarget& target, unsigned gen, const int (&rect)[4]) {
    if (!jobs.empty()) return;
    surface = target.surface;
    alpha = target.alpha;
    generation = gen;
    std::memcpy(clip, rect, sizeof clip);
  }
  std::uint16_t TextureOf(CDeviceSurface* s, const std::vector<std::uint32_t>& store, int width, int height) {
    if (!textures.empty() && textures[lastTexture].surface == s) return lastTexture;
    const auto found = textureIndex.try_emplace(s, static_cast<std::uint16_t>(textures.size()));
    if (found.second)
      textures.push_back(
          Texture{s, store.data(), store.data() + store.size(), width, height, s->GetSerial(), s->GetVersion()});
    lastTexture = found.first->second;
    return lastTexture;
  }
  // A new job at the end, filled in place: a Job built aside and copied is stored in pieces and
  // read back whole, which stalls the store forwarding on every span.
  Job& NewJob(std::int32_t triangle, int top, int bottom, std::uint16_t texture, bool additive) {
    // The jobs' memory was last read by the threads that drew the batch before: the lines a few
    // jobs on are asked for now, for writing, so that taking them back overlaps the work.
    PrefetchForWrite(reinterpret_cast<std::uintptr_t>(jobs.data()) + (jobs.size() + kJobsAhead) * sizeof(Job));
    Job& job = jobs.emplace_back();
    job.triangle = triangle;
    job.top = top;
    job.bottom = bottom;
    job.texture = texture;
    job.additive = additive;
    job.dot = 0;
    return job;
  }
  void AddQuad(const QuadSpan& q, std::uint16_t texture, bool additive) {
    const int x0 = std::max(q.x0, clip[0]), y0 = std::max(q.y0, clip[1]);
    const int x1 = std::min(q.x1, clip[2]), y1 = std::min(q.y1, clip[3]);
    if (x0 >= x1 || y0 >= y1) return;  // nothing of it shows
    NewJob(-1, y0, y1, texture, additive).quad = q;
    area += static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  }
  // A triangle of `texture`, or a fill of its colour (texture kFill).
  void AddTriangle(const TriangleSpan& t, std::uint16_t texture, bool additive) {
    // The rows and columns DrawTriangleRows takes.
    std::int64_t x0, y0, x1, y1;
    if (t.area == 0 || !ClippedBounds(t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
    NewJob(static_cast<std::int32_t>(triangles.size()), static_cast<int>(y0), static_cast<int>(y1), texture, additive);
    triangles.push_back(t);
    area += (x1 - x0) * (y1 - y0) / 2;
  }
  // A dot-product triangle: `texture` is its normal map's, its picture's is in the span.
  void AddDotProduct(const DotProductSpan& d, std::uint16_t texture, bool additive) {
    std::int64_t x0, y0, x1, y1;
    if (d.t.area == 0 || !ClippedBounds(d.t, clip[0], clip[1], clip[2], clip[3], x0, y0, x1, y1)) return;
    NewJob(static_cast<std::int32_t>(dotProducts.size()), static_cast<int>(y0), static_cast<int>(y1), texture,
           additive)
        .dot = kDotTriangle;
    dotProducts.push_back(d);
    area += (x1 - x0) * (y1 - y0) / 2;
  }
  // A dot-product quad: `texture` is its normal map's, its picture's is in the quad. An additive
  // one on the pixels and texels of the job before (another light on the same picture) joins it,
  // and it returns true.
  bool AddDotProductQuad(const DotProductQuad& d, std::uint16_t texture, bool additive) {
    const int x0 = std::max(d.q.x0, clip[0]), y0 = std::max(d.q.y0, clip[1]);
    const int x1 = std::min(d.q.x1, clip[2]), y1 = std::min(d.q.y1, clip[3]);
    if (x0 >= x1 || y0 >= y1) return false;
    // A light joined to the quad before covers no more pixels.
    if (additive && !jobs.empty() && jobs.back().dot == kDotQuad && jobs.back().additive &&
        jobs.back().texture == texture && dotQuads.back().lights < kMaxJoinedLights && SamePlace(dotQuads.back(), d)) {
      DotProductQuad& joined = dotQuads.back();
      if (joined.lights == 1) {
        joined.firstLight = static_cast<std::uint32_t>(dotLights.size());
        dotLights.push_back(DotProductLight{joined.q.colour, joined.specular});
      }
      dotLights.push_back(DotProductLight{d.q.colour, d.specular});
      ++joined.lights;
      return true;
    }
    NewJob(static_cast<std::int32_t>(dotQuads.size()), y0, y1, texture, additive).dot = kDotQuad;
    dotQuads.push_back(d);
    dotQuads.back().lights = 1;
    area += static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
    return false;
  }
  // Whether two dot-product quads take the same pixels and texels (of one normal map).
  static bool SamePlace(const DotProductQuad& a, const DotProductQuad& b) {
    return a.q.x0 == b.q.x0 && a.q.y0 == b.q.y0 && a.q.x1 == b.q.x1 && a.q.y1 == b.q.y1 && a.q.l == b.q.l &&
           a.q.t == b.q.t && a.q.r == b.q.r && a.q.b == b.q.b && a.l1 == b.l1 && a.t1 == b.t1 && a.r1 == b.r1 &&
           a.b1 == b.b1 && a.texture1 == b.texture1;
  }
  // Draws a job's rows [y0, y1) (inside the job's own).
  void Draw(const Job& job, int y0, int y1) const;
  // Every job on this thread, then the texels let go.
  void DrawHere() {
    for (const Job& job : jobs) Draw(job, job.top, job.bottom);
    Release(this);
  }
  // Sorts the jobs into the bands they touch.
  int Bin() {
    const int count = (clip[3] - clip[1] + kBandRows - 1) / kBandRows;
    if (bands.size() < static_cast<std::size_t>(count)) bands.resize(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) bands[static_cast<std::size_t>(b)].clear();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const int first = (jobs[i].top - clip[1]) / kBandRows;
      const int last = (jobs[i].bottom - 1 - clip[1]) / kBandRows;
      for (int b = first; b <= last; ++b) bands[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(i));
    }
    return count;
  }
  static void DrawBand(void* context, int band) {
    const SpanBatch& batch = *static_cast<const SpanBatch*>(context);
    const int y0 = batch.clip[1] + band * kBandRows;
    const int y1 = std::min(y0 + kBandRows, batch.clip[3]);
    for (const std::uint32_t i : batch.bands[static_cast<std::size_t>(band)]) {
      const Job& job = batch.jobs[i];
      batch.Draw(job, std::max(y0, job.top), std::min(y1, job.bottom));
    }
  }
  // Marks the texels read until Release; false (nothing marked) while another thread writes one
  // of them.
  bool Acquire() {
    for (std::size_t i = 0; i < textures.size(); ++i) {
      CDeviceSurface::Backend& be = textures[i].surface->GetBackend();
      std::lock_guard<std::mutex> g(be.lock);
      if (WrittenLocked(*textures[i].surface)) {
        for (std::size_t k = 0; k < i; ++k)
          textures[k].surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
        return false;
      }
      be.readers.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
  }
  static void Release(void* context) {
    for (const Texture& t : static_cast<SpanBatch*>(context)->textures)
      t.surface->GetBackend().readers.fetch_sub(1, std::memory_order_release);
  }
  static bool WrittenLocked(const CDeviceSurface& surface);
  void Clear() {
    jobs.clear();
    triangles.clear();
    dotProducts.clear();
    dotQuads.clear();
    dotLights.clear();
    textures.clear();
    textureIndex.clear();
    area = 0;
  }
};

}  // namespace wz::video
