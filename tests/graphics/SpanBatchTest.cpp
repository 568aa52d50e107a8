// The software device keeps the spans it draws in a batch and draws a large batch in bands of rows
// on several threads, the next batch being made meanwhile. The frames must be the same bit for bit
// as with every span drawn on the drawing thread, whatever comes between the spans (copies, fills,
// lines, a read-back, a texture written), and a texture another thread writes meanwhile is never
// read half written. Spans flushed while a batch is still being drawn go on from it only into the
// same target and clip rectangle, their textures free of writers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/threads/SpanWorkers.h"
#include "platform/video/Video.h"
#include "platform/video/VideoSdl.h"
#include "tests/graphics/FrameDifference.h"
#include "tests/support/Bounded.h"

namespace {

using namespace wz::video;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0xFF00FF00u;

using wz::test::Hash;

// Same vertex order the renderer uses: TL TR BL, BL TR BR.
void AddQuad(std::vector<ScreenVertex>& out, float x, float y, float w, float h, std::uint32_t c) {
  const ScreenVertex v[6] = {{x, y, 0, 1, c, 0, 0, 0},     {x + w, y, 0, 1, c, 0, 1, 0}, {x, y + h, 0, 1, c, 0, 0, 1},
                             {x, y + h, 0, 1, c, 0, 0, 1}, {x + w, y, 0, 1, c, 0, 1, 0}, {x + w, y + h, 0, 1, c, 0, 1, 1}};
  out.insert(out.end(), v, v + 6);
}

// A quad turned by `angle` about its centre: two triangles the device draws as rows of spans.
void AddTurnedQuad(std::vector<ScreenVertex>& out, float cx, float cy, float half, float angle, std::uint32_t c) {
  const float s = std::sin(angle) * half, k = std::cos(angle) * half;
  const ScreenVertex tl{cx - k + s, cy - s - k, 0, 1, c, 0, 0, 0}, tr{cx + k + s, cy + s - k, 0, 1, c, 0, 1, 0};
  const ScreenVertex bl{cx - k - s, cy - s + k, 0, 1, c, 0, 0, 1}, br{cx + k - s, cy + s + k, 0, 1, c, 0, 1, 1};
  const ScreenVertex v[6] = {tl, tr, bl, bl, tr, br};
  out.insert(out.end(), v, v + 6);
}

struct Device {
  Device() {
    target = CTarget::CreateOffscreen(kWidth, kHeight);
    if (!target || CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target.get(), false) != kOk)
      return;
    if (display->CreateBackBuffer(kWidth, kHeight, backBuffer) != kOk ||
        display->CreateDevice(*backBuffer, device) != kOk)
      return;
    translucent = Surface(24, 24, [](int x, int y) { return Hash(x, y, 1); });
    opaque = Surface(16, 16, [](int x, int y) { return 0xFF000000u | Hash(x, y, 2); });
    binary = Surface(20, 12, [](int x, int y) {
      const std::uint32_t h = Hash(x, y, 3);
      return (h & 0xFFFFFFu) | (h % 3 == 0 ? 0u : 0xFF000000u);
    });
    plain = Surface(4, 4, [](int, int) { return kRed; });
  }
  ~Device() {
    translucent.reset();
    opaque.reset();
    binary.reset();
    plain.reset();
    device.reset();
    backBuffer.reset();
    display.reset();
  }
  bool Ready() const { return device && translucent && opaque && binary && plain; }

  template <class F>
  std::unique_ptr<CDeviceSurface> Surface(int w, int h, F texel) {
    std::unique_ptr<CDeviceSurface> s;
    if (display->CreateSurface(w, h, 0, s) != kOk || !Fill(*s, texel)) return nullptr;
    return s;
  }
  template <class F>
  static bool Fill(CDeviceSurface& s, F texel) {
    LockedRect rect;
    if (s.Lock(0, LockMode::WriteOnly, rect) != kOk) return false;
    for (int y = 0; y < s.GetHeight(); ++y)
      for (int x = 0; x < s.GetWidth(); ++x)
        static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = texel(x, y);
    return s.Unlock(0) == kOk;
  }
  std::vector<std::uint32_t> Read() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
    EXPECT_EQ(kOk, device->ReadBack(0, 0, kWidth, kHeight, pixels.data(), kWidth * 4));
    return pixels;
  }
  void Draw(CDeviceSurface* texture, Blend blend, const std::vector<ScreenVertex>& v) {
    device->SetTexture(texture);
    device->SetBlend(blend);
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, v.data(), static_cast<int>(v.size())));
  }

  std::unique_ptr<CTarget> target;
  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CDeviceSurface> translucent, opaque, binary, plain;
};

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::string& first) {
  return wz::test::DifferingPixels(a, b, kWidth, "several threads", "one thread", first);
}

// A busy scene: a few thousand scaled and turned quads of every texture, colour and blending,
// several times the whole target's pixels, made by `draw` from a seeded generator.
using Scene = std::function<void(Device&, std::mt19937&)>;

struct SceneCase {
  const char* name;
  Scene draw;
};

CDeviceSurface* PickTexture(Device& d, std::mt19937& rng) {
  CDeviceSurface* const textures[3] = {d.translucent.get(), d.opaque.get(), d.binary.get()};
  return textures[rng() % 3];
}

void RandomQuads(std::vector<ScreenVertex>& v, std::mt19937& rng, int count, bool turned) {
  std::uniform_real_distribution<float> x(-40.0f, kWidth + 10.0f), y(-40.0f, kHeight + 10.0f), size(3.0f, 70.0f);
  std::uniform_real_distribution<float> angle(0.0f, 6.28f);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t colour = rng() % 4 == 0 ? 0xFFFFFFFFu : rng();
    if (turned && rng() % 3 == 0)
      AddTurnedQuad(v, x(rng), y(rng), size(rng) / 2, angle(rng), colour);
    else
      AddQuad(v, x(rng), y(rng), size(rng), size(rng), colour);
  }
}

// One call of `quads` random quads, some turned, of a random texture and blending.
void DrawRandomCall(Device& d, std::mt19937& rng, int quads) {
  std::vector<ScreenVertex> v;
  RandomQuads(v, rng, quads, true);
  d.Draw(PickTexture(d, rng), rng() % 2 ? Blend::Additive : Blend::Normal, v);
}

const SceneCase kScenes[] = {
    {"one call of many quads",
     [](Device& d, std::mt19937& rng) {
       std::vector<ScreenVertex> v;
       RandomQuads(v, rng, 4000, false);
       d.Draw(d.translucent.get(), Blend::Normal, v);
     }},
    {"a call a quad, textures and blendings changing",
     [](Device& d, std::mt19937& rng) {
       for (int i = 0; i < 3000; ++i) DrawRandomCall(d, rng, 1);
     }},
    {"copies, fills and lines between the spans",
     [](Device& d, std::mt19937& rng) {
       for (int i = 0; i < 60; ++i) {
         DrawRandomCall(d, rng, 60);
         // A copy (one texel a pixel on whole pixels), an opaque fill and a line over them.
         std::vector<ScreenVertex> copy;
         const float cx = static_cast<float>(rng() % (kWidth - 24)) + 0.5f, cy = static_cast<float>(rng() % 400) + 0.5f;
         AddQuad(copy, cx - 0.5f, cy - 0.5f, 24, 24, 0xFFFFFFFFu);
         d.Draw(d.translucent.get(), Blend::Normal, copy);
         std::vector<ScreenVertex> fill;
         AddQuad(fill, static_cast<float>(rng() % 600) - 0.5f, static_cast<float>(rng() % 440) - 0.5f, 30, 20,
                 0xFF000000u | rng());
         d.Draw(nullptr, Blend::Normal, fill);
         const ScreenVertex line[2] = {{0, static_cast<float>(rng() % kHeight), 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                                       {kWidth - 1, static_cast<float>(rng() % kHeight), 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
         d.device->SetTexture(nullptr);
         EXPECT_EQ(kOk, d.device->DrawPrimitive(Primitive::LineList, line, 2));
       }
     }},
    {"a read-back in the middle",
     [](Device& d, std::mt19937& rng) {
       std::vector<ScreenVertex> v;
       RandomQuads(v, rng, 2500, true);
       d.Draw(d.binary.get(), Blend::Additive, v);
       // What a read-back in the frame sees: everything drawn so far.
       const std::vector<std::uint32_t> middle = d.Read();
       std::vector<ScreenVertex> w;
       for (std::size_t i = 0; i < middle.size(); i += 997) {
         const float x = static_cast<float>(i % kWidth), y = static_cast<float>(i / kWidth);
         AddQuad(w, x - 0.5f, y - 0.5f, 1, 1, 0xFF000000u | (middle[i] & 0xFFFFFFu));
       }
       d.Draw(nullptr, Blend::Normal, w);
       v.clear();
       RandomQuads(v, rng, 1500, true);
       d.Draw(d.translucent.get(), Blend::Normal, v);
     }},
};

class SpanBatchScenes : public ::testing::TestWithParam<SceneCase> {};

std::vector<std::uint32_t> DrawScene(const SceneCase& scene, int threads) {
  SetSpanThreads(threads);
  Device d;
  EXPECT_TRUE(d.Ready());
  if (!d.Ready()) return {};
  std::mt19937 rng(12345);
  EXPECT_EQ(kOk, d.device->BeginScene());
  EXPECT_EQ(kOk, d.device->Clear(0xFF203040u));
  scene.draw(d, rng);
  EXPECT_EQ(kOk, d.device->EndScene());
  std::vector<std::uint32_t> frame = d.Read();
  EXPECT_GT(d.device->GetQuadSpanCount(), 1000u);
  SetSpanThreads(0);
  return frame;
}

TEST_P(SpanBatchScenes, FramesAreTheSameOnOneThreadAndOnSeveral) {
  const std::vector<std::uint32_t> one = DrawScene(GetParam(), 1);
  for (const int threads : {0, 3}) {
    const std::vector<std::uint32_t> several = DrawScene(GetParam(), threads);
    std::string first;
    EXPECT_EQ(0, Differing(several, one, first)) << threads << " threads; first at " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SpanBatchScenes, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Quads of the one-colour texture on a grid of cells, each drawn whole (no neighbour touches it):
// twice the target's pixels a pass. `colour` tells each cell's drawn colour (0 for a mixed cell).
constexpr int kCell = 14;
constexpr int kQuad = 12;

std::vector<ScreenVertex> Grid() {
  std::vector<ScreenVertex> v;
  for (int pass = 0; pass < 4; ++pass)
    for (int y = 0; y + kCell <= kHeight; y += kCell)
      for (int x = 0; x + kCell <= kWidth; x += kCell)
        AddQuad(v, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, kQuad, kQuad, 0xFFFFFFFFu);
  return v;
}

std::uint32_t CellColour(const std::vector<std::uint32_t>& frame, int cx, int cy) {
  const std::uint32_t first = frame[static_cast<std::size_t>(cy) * kWidth + cx];
  for (int y = cy; y < cy + kQuad; ++y)
    for (int x = cx; x < cx + kQuad; ++x)
      if (frame[static_cast<std::size_t>(y) * kWidth + x] != first) return 0;
  return first;
}

TEST(SpanBatch, ATextureWrittenBetweenDrawsLeavesTheEarlierSpansTheirTexels) {
  Device d;
  ASSERT_TRUE(d.Ready());
  // The left half red, then the texture turned blue and the right half drawn: enough pixels that
  // the left half is still being drawn on the other threads when the texture is written.
  std::vector<ScreenVertex> left, right;
  for (int pass = 0; pass < 6; ++pass)
    for (int y = 0; y + kCell <= kHeight; y += kCell)
      for (int x = 0; x + kCell <= kWidth; x += kCell)
        AddQuad(x < kWidth / 2 ? left : right, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, kQuad,
                kQuad, 0xFFFFFFFFu);
  // The last cells left of the middle and right of it, in the top and bottom rows.
  const int lastLeft = (kWidth / 2 - 1) / kCell * kCell, firstRight = lastLeft + kCell;
  const int bottom = (kHeight / kCell - 1) * kCell, last = (kWidth / kCell - 1) * kCell;
  // The first frame is drawn as it comes; the second, after a frame the device kept, waits in its
  // record until the texture is written.
  for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
    ASSERT_TRUE(Device::Fill(*d.plain, [](int, int) { return kRed; }));
    EXPECT_EQ(kOk, d.device->BeginScene());
    EXPECT_EQ(kOk, d.device->Clear(0xFF000000u));
    d.Draw(d.plain.get(), Blend::Normal, left);
    ASSERT_TRUE(Device::Fill(*d.plain, [](int, int) { return kBlue; }));
    d.Draw(d.plain.get(), Blend::Normal, right);
    EXPECT_EQ(kOk, d.device->EndScene());
    EXPECT_EQ(kOk, d.device->Present());
    const std::vector<std::uint32_t> frame = d.Read();
    EXPECT_EQ(kRed, CellColour(frame, 0, 0)) << "frame " << frameNumber;
    EXPECT_EQ(kRed, CellColour(frame, lastLeft, bottom)) << "frame " << frameNumber;
    EXPECT_EQ(kBlue, CellColour(frame, firstRight, 0)) << "frame " << frameNumber;
    EXPECT_EQ(kBlue, CellColour(frame, last, bottom)) << "frame " << frameNumber;
  }
  // Destroyed in the middle of a frame: the spans that read it are drawn first.
  EXPECT_EQ(kOk, d.device->BeginScene());
  d.Draw(d.plain.get(), Blend::Normal, left);
  d.plain.reset();
  EXPECT_EQ(kOk, d.device->EndScene());
  EXPECT_EQ(kBlue, CellColour(d.Read(), 0, 0));
}

TEST(SpanBatch, ATextureAnotherThreadWritesIsNeverReadHalfWritten) {
  Device d;
  ASSERT_TRUE(d.Ready());
  const std::vector<ScreenVertex> grid = Grid();
  // Drawn once first: a draw that finds the texture being written takes what the backend holds
  // from the last upload, and there is one.
  EXPECT_EQ(kOk, d.device->BeginScene());
  d.Draw(d.plain.get(), Blend::Normal, grid);
  EXPECT_EQ(kOk, d.device->EndScene());
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  // The writer fills the texture red or blue a row at a time, yielding between rows.
  wz::test::BoundedThread writer("the texture's writer", [&] {
    for (int n = 0; !stop.load(); ++n) {
      LockedRect rect;
      if (d.plain->Lock(0, LockMode::WriteOnly, rect) != kOk) continue;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
          static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = n % 2 ? kBlue : kRed;
        std::this_thread::yield();
      }
      d.plain->Unlock(0);
      writes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  int mixed = 0;
  for (int frame = 0; frame < 12 || writes.load() < 20; ++frame) {
    EXPECT_EQ(kOk, d.device->BeginScene());
    EXPECT_EQ(kOk, d.device->Clear(0xFF000000u));
    d.Draw(d.plain.get(), Blend::Normal, grid);
    EXPECT_EQ(kOk, d.device->EndScene());
    const std::vector<std::uint32_t> pixels = d.Read();
    for (int y = 0; y + kCell <= kHeight; y += kCell)
      for (int x = 0; x + kCell <= kWidth; x += kCell) {
        const std::uint32_t c = CellColour(pixels, x, y);
        if (c != kRed && c != kBlue) ++mixed;
      }
    if (frame > 2000) break;
  }
  stop.store(true);
  writer.Join();
  EXPECT_EQ(0, mixed) << "cells drawn from a half-written texture";
  EXPECT_GE(writes.load(), 20);
}

// The first draw of a texture that was never uploaded, while another thread writes its texels,
// waits for the write: there is no earlier picture of it to draw meanwhile. The writer fills the
// texture in two halves and finishes only once the draw waits for it (or has returned without
// waiting): the picture drawn is the whole of what it wrote.
TEST(SpanBatch, TheFirstDrawOfATextureBeingWrittenWaitsForTheWrite) {
  Device d;
  ASSERT_TRUE(d.Ready());
  std::unique_ptr<CDeviceSurface> fresh = d.Surface(4, 4, [](int, int) { return kGreen; });
  ASSERT_TRUE(fresh);
  d.device->SetFrameReuse(false);
  d.device->SetQuadCopies(false);  // drawn through the renderer, which uploads the texture
  struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    bool locked = false, drawWaits = false, drawReturned = false;
    void Set(bool Meeting::*flag) {
      {
        std::lock_guard<std::mutex> g(lock);
        this->*flag = true;
      }
      changed.notify_all();
    }
    bool Await(const std::function<bool()>& done) {
      std::unique_lock<std::mutex> g(lock);
      return changed.wait_for(g, wz::test::kGenerousWait, done);
    }
  } meeting;
  wz::video::detail::SetWriteWaitHook([](void* m) { static_cast<Meeting*>(m)->Set(&Meeting::drawWaits); }, &meeting);
  struct Unhook {
    ~Unhook() { wz::video::detail::SetWriteWaitHook(nullptr, nullptr); }
  } unhook;
  const auto fill = [](const LockedRect& rect, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 4; ++x) static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = kBlue;
  };
  wz::test::BoundedThread writer("the texture's writer", [&] {
    LockedRect rect;
    if (fresh->Lock(0, LockMode::WriteOnly, rect) != kOk) {
      ADD_FAILURE() << "the writer could not lock the texture";
      meeting.Set(&Meeting::locked);
      return;
    }
    fill(rect, 0, 2);
    meeting.Set(&Meeting::locked);
    if (!meeting.Await([&] { return meeting.drawWaits || meeting.drawReturned; }))
      ADD_FAILURE() << "the draw neither waited for the write nor returned";
    fill(rect, 2, 4);
    fresh->Unlock(0);
  });
  ASSERT_TRUE(meeting.Await([&] { return meeting.locked; })) << "the writer never locked the texture";
  EXPECT_EQ(kOk, d.device->BeginScene());
  EXPECT_EQ(kOk, d.device->Clear(0xFF000000u));
  std::vector<ScreenVertex> quad;
  AddQuad(quad, 9.5f, 9.5f, 40, 40, 0xFFFFFFFFu);
  d.Draw(fresh.get(), Blend::Normal, quad);
  meeting.Set(&Meeting::drawReturned);
  writer.Join();
  EXPECT_EQ(kOk, d.device->EndScene());
  const std::vector<std::uint32_t> frame = d.Read();
  int notBlue = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 50; ++x) notBlue += frame[static_cast<std::size_t>(y) * kWidth + x] != kBlue ? 1 : 0;
  EXPECT_EQ(0, notBlue) << "pixels of the quad not drawn from the written texture (of 1600)";
  std::lock_guard<std::mutex> g(meeting.lock);
  EXPECT_TRUE(meeting.drawWaits) << "the draw did not wait for the write";
}

// A batch launched on the other threads with one band held by its helper (BandHold), then spans
// flushed while it is still being drawn. Those go on from it as its second stage, band b after its
// band b, only into the same target and clip rectangle once their textures are taken from writers.
// Chained from another target over the same pixels or another clip rectangle, their bands would be
// drawn under the held band; chained with a texture another thread writes, they would read it half
// written. Into the same target and clip rectangle, they are drawn over it as its second stage.
constexpr int kHeldBand = 5;
// Rows the second target and the second clip rectangle lie below the first: half a band, so that
// both have the same number of bands and each band of the second lies over two of the first.
constexpr int kShift = 16;

struct Chain {
  Chain() : pixels(static_cast<std::size_t>(kWidth) * (kHeight + kShift), 0u) {
    first.reset(View(0));
    second.reset(View(kShift));
    blue = d.Surface(4, 4, [](int, int) { return kBlue; });
  }
  ~Chain() {
    wz::video::detail::SetSpanSurface(nullptr);
    if (writer) {
      hold->LetGo();
      writer->Join();
    }
    blue.reset();
  }
  SDL_Surface* View(int row) {
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data() + static_cast<std::size_t>(row) * kWidth, kWidth, kHeight,
                                              32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  }
  // The rows of the first span surface.
  std::vector<std::uint32_t> First() const {
    return std::vector<std::uint32_t>(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(kWidth) * kHeight);
  }

  // Two targets over one block of pixels, the second kShift rows below the first; the spans go
  // into either in place of the device's target when asked.
  std::vector<std::uint32_t> pixels;
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> first{nullptr, SDL_FreeSurface};
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> second{nullptr, SDL_FreeSurface};
  wz::video::detail::BandHold* hold = nullptr;
  Device d;
  std::unique_ptr<CDeviceSurface> blue;
  std::unique_ptr<wz::test::BoundedThread> writer;
};

struct ChainCase {
  const char* name;
  // Before the launched batch, between it and the spans after it, and before those are flushed.
  std::function<void(Chain&)> before, between, after;
  // What the frame is read from; the rows above `firstBlue` keep the launched batch's red.
  std::function<std::vector<std::uint32_t>(Chain&)> read;
  int firstBlue;
};

const ChainCase kChains[] = {
    {"the same target and clip rectangle", nullptr, nullptr, nullptr, [](Chain& c) { return c.d.Read(); }, 0},
    {"another target over the same pixels",
     [](Chain& c) { wz::video::detail::SetSpanSurface(c.first.get()); },
     [](Chain& c) { wz::video::detail::SetSpanSurface(c.second.get()); }, nullptr,
     [](Chain& c) { return c.First(); }, kShift},
    {"another clip rectangle", nullptr,
     [](Chain& c) {
       const SDL_Rect clip{0, kShift, kWidth, kHeight - kShift};
       SDL_SetClipRect(c.d.target->GetImpl().surface, &clip);
     },
     nullptr,
     [](Chain& c) { return c.d.Read(); }, kShift},
    {"a texture another thread is writing", nullptr, nullptr,
     [](Chain& c) {
       // The writer fills it green, then blue once the drawing thread waits for the held band.
       std::promise<bool> locked;
       std::future<bool> isLocked = locked.get_future();
       c.writer = std::make_unique<wz::test::BoundedThread>(
           "the texture's writer", [&c, locked = std::move(locked)]() mutable {
         LockedRect rect;
         const bool ok = c.blue->Lock(0, LockMode::WriteOnly, rect) == kOk;
         const auto fill = [&](std::uint32_t colour) {
           for (int y = 0; y < 4; ++y)
             for (int x = 0; x < 4; ++x) static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = colour;
         };
         if (ok) fill(kGreen);
         locked.set_value(ok);
         if (!ok) return;
         EXPECT_TRUE(c.hold->WaitLetGo()) << "the held band was not let go in a minute";
         fill(kBlue);
         c.blue->Unlock(0);
       });
       ASSERT_EQ(std::future_status::ready, isLocked.wait_for(std::chrono::minutes(1))) << "the writer never locked";
       ASSERT_TRUE(isLocked.get());
     },
     [](Chain& c) {
       if (c.writer) c.writer->Join();
       return c.d.Read();
     },
     0},
};

void PrintTo(const ChainCase& chain, std::ostream* out) { *out << chain.name; }

class SpanChains : public ::testing::TestWithParam<ChainCase> {};

std::vector<ScreenVertex> WholeTarget(int times) {
  std::vector<ScreenVertex> v;
  for (int i = 0; i < times; ++i) AddQuad(v, -0.5f, -0.5f, kWidth, kHeight, 0xFFFFFFFFu);
  return v;
}

TEST_P(SpanChains, SpansFlushedDuringABatchAreDrawnOverIt) {
  if (wz::video::detail::SpanThreadsAvailable() < 2) GTEST_SKIP() << "one processor: no helper thread to hold";
  // One helper: it draws the bands before the held one, the drawing thread those after.
  SetSpanThreads(2);
  struct Restore {
    ~Restore() { SetSpanThreads(0); }
  } restore;
  // Made first and gone last: no batch is drawn any more by then.
  wz::video::detail::BandHold hold(kHeldBand);
  Chain c;
  c.hold = &hold;
  ASSERT_TRUE(c.d.Ready() && c.first && c.second && c.blue);
  c.d.device->SetFrameReuse(false);
  const ChainCase& chain = GetParam();
  if (chain.before) chain.before(c);
  EXPECT_EQ(kOk, c.d.device->BeginScene());
  EXPECT_EQ(kOk, c.d.device->Clear(0xFF000000u));
  // Four times the target's pixels: launched with the last quad.
  c.d.Draw(c.d.plain.get(), Blend::Normal, WholeTarget(4));
  ASSERT_TRUE(hold.WaitHeld()) << "no helper took band " << kHeldBand << " of a launched batch in a minute";
  if (chain.between) chain.between(c);
  c.d.Draw(c.blue.get(), Blend::Normal, WholeTarget(1));
  if (chain.after) chain.after(c);
  EXPECT_EQ(kOk, c.d.device->EndScene());
  const std::vector<std::uint32_t> frame = chain.read(c);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t want = y < chain.firstBlue ? kRed : kBlue, got = frame[static_cast<std::size_t>(y) * kWidth + x];
      if (got == want) continue;
      if (wrong++ == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "(%d, %d): %08X, not %08X", x, y, got, want);
        first = text;
      }
    }
  EXPECT_EQ(0, wrong) << "first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Chains, SpanChains, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// A frame is drawn on the helper threads only after a frame whose spans covered enough pixels to
// pay for them (about what one thread draws in the game's tick): after a frame of a million or of
// twelve million pixels the next frame hands the helpers nothing, after one of twenty million it
// does. Each frame looked at covers the target four times: enough for a run, if it may have one.
TEST(SpanBatch, AFrameIsSharedWithTheHelpersOnlyAfterALargeOne) {
  if (wz::video::detail::SpanThreadsAvailable() < 2) GTEST_SKIP() << "one processor: no helper to hand work to";
  SetSpanThreads(0);
  Device d;
  ASSERT_TRUE(d.Ready());
  d.device->SetFrameReuse(false);
  const struct {
    const char* name;
    int wholeTargets;  // the frame before: the target covered so many times (307,200 pixels each)
    bool shared;
  } cases[] = {
      {"after a frame of 1.2 million pixels", 4, false},
      {"after a frame of 12.3 million pixels", 40, false},
      {"after a frame of 20.3 million pixels", 66, true},
      {"after a frame of 1.2 million pixels again", 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kOk, d.device->BeginScene());
    d.Draw(d.plain.get(), Blend::Normal, WholeTarget(c.wholeTargets));
    EXPECT_EQ(kOk, d.device->EndScene());
    EXPECT_EQ(kOk, d.device->Present());
    const std::uint64_t runs = wz::video::detail::StartedRuns();
    EXPECT_EQ(kOk, d.device->BeginScene());
    d.Draw(d.plain.get(), Blend::Normal, WholeTarget(4));
    EXPECT_EQ(kOk, d.device->EndScene());
    d.Read();
    EXPECT_EQ(wz::video::detail::StartedRuns() > runs, c.shared) << c.name;
    EXPECT_EQ(kOk, d.device->Present());
  }
}

}  // namespace
