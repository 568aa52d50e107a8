// Spans drawn in batches: a batch is prepared (the renderer flushed, its texels marked read), then
// drawn here or handed to the helper threads band by band, the next one growing meanwhile.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/video/DeviceState.h"
#include "platform/video/SpanBatch.h"
#include "platform/video/Textures.h"
#include "platform/video/Video.h"
#include "platform/video/VideoSdl.h"
#include "platform/video/raster/DotProductRows.h"
#include "platform/video/raster/TriangleRows.h"
#include "platform/video/spans/ScaledSpans.h"
#include "platform/video/threads/SpanWorkers.h"

namespace wz::video {

namespace {

std::atomic<int> g_SpanThreads{0};

// The threads a batch is drawn on: as SetSpanThreads asks, or one a processor.
int SpanThreads() {
  const int setting = g_SpanThreads.load(std::memory_order_relaxed);
  return setting > 0 ? setting : detail::SpanThreadsAvailable();
}

}  // namespace

// Draws a job's rows [y0, y1) (inside the job's own).
void CDevice::SpanBatch::Draw(const Job& job, int y0, int y1) const {
  thread_local std::vector<std::uint32_t> scratch;
  auto* const pixels = static_cast<std::uint32_t*>(surface->pixels);
  const int pitch = surface->pitch / 4;
  if (job.texture == kFill) {
    DrawFillTriangle(triangles[static_cast<std::size_t>(job.triangle)], job.additive, pixels, pitch, clip[0], y0,
                     clip[2], y1);
    return;
  }
  const Texture& t = textures[job.texture];
  if (job.dot == kDotQuad) {
    const DotProductQuad& d = dotQuads[static_cast<std::size_t>(job.triangle)];
    const Texture& picture = textures[d.texture1];
    const DotProductLight* lights = d.lights > 1 ? dotLights.data() + d.firstLight : nullptr;
    DrawDotProductQuad(d, lights, t.texels, t.width, t.end, picture.texels, picture.width, picture.end, job.additive,
                       pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                       y1, scratch);
  } else if (job.dot == kDotTriangle) {
    const DotProductSpan& d = dotProducts[static_cast<std::size_t>(job.triangle)];
    const Texture& picture = textures[d.texture1];
    DrawDotProductSpan(d, t.texels, t.width, t.height, picture.texels, picture.width, picture.height, job.additive,
                       pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                       y1, scratch);
  } else if (job.triangle >= 0) {
    // A row's last pixels may be read and written back whole a few past its end, into the next
    // row: never into a row past y1, which another thread may be drawing.
    DrawTriangleSpan(triangles[static_cast<std::size_t>(job.triangle)], t.texels, t.width, t.height, job.additive,
                     pixels, pitch, pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2],
                     y1, scratch);
  } else {
    DrawSpan(job.quad, t.texels, t.width, t.end, t.serial, t.version, job.additive, pixels, pitch,
             pixels + static_cast<std::ptrdiff_t>(pitch) * y1, alpha, clip[0], y0, clip[2], y1, scratch);
  }
}

bool CDevice::SpanBatch::WrittenLocked(const CDeviceSurface& surface) {
  const CDeviceSurface::Level& top = surface.m_Levels[0];
  return top.locked && top.lockMode == LockMode::WriteOnly;
}

bool CDevice::PrepareSpans(SpanBatch& batch, Result& result) {
  result = kOk;
  SDL_Renderer* r = CurrentRenderer(*m_Shared);
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    generation = m_Shared->generation;
  }
  // A target that went since (with its renderer, or a window surface made anew) takes its spans
  // with it.
  SpanTarget target;
  if (!r || generation != batch.generation ||
      !SpanTargetOf(r, *m_Shared, m_BackBuffer->GetWidth(), m_BackBuffer->GetHeight(), target) ||
      target.surface != batch.surface) {
    batch.Clear();
    return false;
  }
  // What the renderer has queued was drawn before the spans.
  if (SDL_RenderFlush(r) != 0) {
    batch.Clear();
    result = FailSdl(kErrGeneric);
    return false;
  }
  // Once a write another thread is making is done.
  while (!batch.Acquire()) std::this_thread::yield();
  return true;
}

void CDevice::WaitSpans() {
  if (!m_SpansInFlight) return;
  detail::FinishBands();
  m_SpansInFlight = false;
  m_Drawing->Clear();
}

Result CDevice::LaunchSpans() {
  WaitSpans();
  Result result = kOk;
  if (!PrepareSpans(*m_Spans, result)) return result;
  std::swap(m_Spans, m_Drawing);
  m_FramePixels += m_Drawing->area;
  const int threads = FrameThreads();
  if (threads > 1) {
    const int bands = m_Drawing->Bin();
    if (detail::StartBands(bands, threads, false, &SpanBatch::DrawBand, &SpanBatch::Release, m_Drawing.get())) {
      m_SpansInFlight = true;
      m_DrawingEpoch = m_Shared->targetEpoch.load();
      return kOk;
    }
  }
  m_Drawing->DrawHere();
  m_Drawing->Clear();
  return kOk;
}

bool CDevice::ChainSpans(SpanBatch& batch) {
  // Over the same rows of the same target, the target unchanged since the batch in flight began,
  // while that one is still being drawn (most often it has been by now: nothing is worked out).
  if (!m_SpansInFlight || detail::BandsFinished() || batch.surface != m_Drawing->surface ||
      batch.generation != m_Drawing->generation || std::memcmp(batch.clip, m_Drawing->clip, sizeof batch.clip) != 0 ||
      m_Shared->targetEpoch.load() != m_DrawingEpoch)
    return false;
  {
    std::lock_guard<std::mutex> g(m_Shared->lock);
    if (m_Shared->closed || !m_Shared->renderer || m_Shared->generation != batch.generation) return false;
  }
  // Nothing the renderer queued since the batch in flight began draws: whatever draws through the
  // renderer first ends the spans in flight (FlushSpans). So the renderer is not flushed here,
  // which would touch the target while the other threads draw into it.
  if (!batch.Acquire()) return false;
  if (!detail::ChainBands(batch.Bin(), &SpanBatch::DrawBand, &SpanBatch::Release, &batch)) {
    SpanBatch::Release(&batch);
    return false;
  }
  return true;
}

int CDevice::FrameThreads() const {
  // A count asked for (tests and benchmarks comparing them) holds for every frame.
  return m_ShareFrame || g_SpanThreads.load(std::memory_order_relaxed) > 0 ? SpanThreads() : 1;
}

Result CDevice::FlushSpans() {
  SpanBatch& batch = *m_Spans;
  // The rest of a frame goes on from the batch in flight band by band, on the threads drawing it.
  if (!batch.Empty() && FrameThreads() > 1 && ChainSpans(batch)) {
    m_FramePixels += batch.area;
    WaitSpans();
    batch.Clear();
    return kOk;
  }
  WaitSpans();
  if (batch.Empty()) return kOk;
  Result result = kOk;
  if (!PrepareSpans(batch, result)) return result;
  m_FramePixels += batch.area;
  const int threads = FrameThreads();
  if (threads > 1 && batch.area >= kParallelPixels) {
    detail::RunBands(batch.Bin(), threads, &SpanBatch::DrawBand, &SpanBatch::Release, &batch);
  } else {
    batch.DrawHere();
  }
  batch.Clear();
  return kOk;
}

void SetSpanThreads(int threads) { g_SpanThreads.store(std::max(0, threads), std::memory_order_relaxed); }

void detail::SetSpanSurface(SDL_Surface* surface) { g_SpanSurface.store(surface, std::memory_order_relaxed); }

}  // namespace wz::video
