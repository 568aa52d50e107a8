// A frame that repeats the last one draw for draw is not drawn again: the device holds its draws
// back and presents what the back buffer still holds; what a later draw covers whole is left out.
// Each case runs the same frames on two
// devices, one reusing frames and one drawing every frame, and the back buffers must be the same
// bit for bit after every frame (and at every read back inside one); the cases say how many frames
// the first may reuse. Each case runs twice: its pictures drawn as triangle lists, and as quads
// (DrawQuads), which the reusing device keeps as quads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/video/Video.h"
#include "tests/graphics/FrameDifference.h"

namespace {

using namespace wz::video;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kSide = 16;

using wz::test::Hash;

// An upright quad of one colour over the whole texture, at (x, y), `scale` texels per pixel.
std::vector<ScreenVertex> Quad(float x, float y, float w, float h, std::uint32_t colour) {
  const auto v = [&](float px, float py, float u, float tv) {
    return ScreenVertex{px - 0.5f, py - 0.5f, 0.0f, 1.0f, colour, 0u, u, tv};
  };
  return {v(x, y, 0, 0), v(x + w, y, 1, 0), v(x, y + h, 0, 1), v(x, y + h, 0, 1), v(x + w, y, 1, 0), v(x + w, y + h, 1, 1)};
}

// One display on a memory target with its device and three textures.
struct Rig {
  explicit Rig(bool reuse) : reuse(reuse) {
    target = CTarget::CreateOffscreen(kWidth, kHeight);
    if (!target || CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target.get(), false) != kOk ||
        display->CreateBackBuffer(kWidth, kHeight, backBuffer) != kOk ||
        display->CreateDevice(*backBuffer, device) != kOk)
      return;
    device->SetFrameReuse(reuse);
    for (std::size_t i = 0; i < textures.size(); ++i) {
      if (display->CreateSurface(kSide, kSide, 0, textures[i]) != kOk) return;
      Write(i, static_cast<std::uint32_t>(i));
    }
  }
  ~Rig() {
    for (auto& t : textures) t.reset();
    device.reset();
    backBuffer.reset();
    display.reset();
  }
  bool Ready() const { return device && textures.back(); }
  static constexpr std::size_t kOpaque = 3;

  // Writes texels of every alpha into texture i.
  void Write(std::size_t i, std::uint32_t seed) {
    LockedRect rect;
    ASSERT_EQ(kOk, textures[i]->Lock(0, LockMode::WriteOnly, rect));
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] =
            Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed + 11u * static_cast<std::uint32_t>(i)) |
            (i == kOpaque ? 0xFF000000u : 0u);
    textures[i]->Unlock(0);
  }
  void Draw(std::size_t i, float x, float y, float scale, std::uint32_t colour, Blend blend = Blend::Normal) {
    DrawRect(i, x, y, kSide * scale, kSide * scale, colour, blend);
  }
  void DrawRect(std::size_t i, float x, float y, float w, float h, std::uint32_t colour, Blend blend = Blend::Normal) {
    device->SetTexture(i < textures.size() ? textures[i].get() : nullptr);
    device->SetBlend(blend);
    DrawQuadList(Quad(x, y, w, h, colour));
  }
  // Triangles of upright quads (as Quad makes them), drawn as they are or as their quads.
  void DrawQuadList(const std::vector<ScreenVertex>& v) {
    if (!quads) {
      EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, v.data(), static_cast<int>(v.size())));
      return;
    }
    std::vector<ScreenQuad> list;
    for (std::size_t k = 0; k + 6 <= v.size(); k += 6)
      list.push_back(ScreenQuad{v[k].x, v[k].y, v[k + 5].x, v[k + 5].y, v[k].u, v[k].v, v[k + 5].u, v[k + 5].v,
                                v[k].diffuse});
    EXPECT_EQ(kOk, device->DrawQuads(list.data(), static_cast<int>(list.size())));
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0u);
    EXPECT_EQ(kOk, device->ReadBack(0, 0, kWidth, kHeight, pixels.data(), kWidth * 4));
    return pixels;
  }

  bool reuse;
  bool quads = false;
  std::unique_ptr<CTarget> target;
  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::array<std::unique_ptr<CDeviceSurface>, 4> textures;  // the last one opaque
};

// What one frame does on a rig; `frame` counts from 0. Read backs inside it go to `reads`.
using Frame = std::function<void(Rig&, int frame, std::vector<std::vector<std::uint32_t>>& reads)>;

// The frame most screens draw: a clear, then copies, spans (scaled, tinted) and a blended,
// additive and untextured quad.
void Still(Rig& r) {
  EXPECT_EQ(kOk, r.device->Clear(0xFF102030u));
  r.Draw(0, 0, 0, 1.0f, 0xFFFFFFFFu);
  r.Draw(1, 10, 6, 1.5f, 0xC0FF8040u);
  r.Draw(2, 30, 20, 1.0f, 0xFFFFFFFFu, Blend::Additive);
  r.Draw(99, 40, 2, 1.0f, 0x80FF0000u);
}

struct ReuseCase {
  const char* name;
  int frames;
  int reused;  // frames the reusing device presents without drawing
  Frame frame;
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class FrameReuse : public ::testing::TestWithParam<std::tuple<ReuseCase, bool>> {};

TEST_P(FrameReuse, TheBackBufferIsWhatDrawingEveryFrameGives) {
  const ReuseCase& c = std::get<0>(GetParam());
  Rig on(true), off(false);
  ASSERT_TRUE(on.Ready() && off.Ready());
  on.quads = off.quads = std::get<1>(GetParam());
  for (int f = 0; f < c.frames; ++f) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::vector<std::vector<std::uint32_t>> readsOn, readsOff;
    for (const auto& [rig, reads] : {std::pair{&on, &readsOn}, std::pair{&off, &readsOff}}) {
      Rig& r = *rig;
      ASSERT_EQ(kOk, r.device->BeginScene());
      c.frame(r, f, *reads);
      ASSERT_EQ(kOk, r.device->EndScene());
      ASSERT_EQ(kOk, r.device->Present());
    }
    ASSERT_EQ(readsOn.size(), readsOff.size());
    for (std::size_t i = 0; i < readsOn.size(); ++i) ASSERT_TRUE(readsOn[i] == readsOff[i]) << "read " << i << ", frame " << f;
    ASSERT_TRUE(on.Pixels() == off.Pixels()) << "frame " << f;
  }
  EXPECT_EQ(static_cast<std::uint64_t>(c.reused), on.device->GetReusedFrameCount());
  EXPECT_EQ(0u, off.device->GetReusedFrameCount());
}

const ReuseCase kCases[] = {
    {"AStillFrameIsDrawnOnce", 4, 3, [](Rig& r, int, auto&) { Still(r); }},
    {"TheLastDrawDiffers", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(0, 5, 5, 1.0f, 0xFF000000u | static_cast<std::uint32_t>(f));
     }},
    {"AVertexMovesByAFraction", 3, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 20.0f + 0.25f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
     }},
    {"TheBlendDiffers", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 20, 5, 1.0f, 0xFFFFFFFFu, f % 2 ? Blend::Additive : Blend::Normal);
     }},
    {"TheTextureDiffers", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(static_cast<std::size_t>(f % 2), 20, 5, 1.0f, 0xFFFFFFFFu);
     }},
    {"AShorterFrame", 3, 1,
     [](Rig& r, int f, auto&) {
       Still(r);
       if (f == 0) r.Draw(0, 5, 5, 1.0f, 0xFFFFFFFFu);
     }},
    // Frames 1 and 2 are too big to keep; frame 3, right after one, is drawn without being kept;
    // frame 4 is kept again and frames 5 and 6 repeat it.
    {"FramesTooBigToKeepAndTheOneAfter", 7, 2,
     [](Rig& r, int f, auto&) {
       Still(r);
       if (f != 1 && f != 2) return;
       std::vector<ScreenVertex> many;
       for (std::size_t i = 0; many.size() <= CDevice::kMaxReusedVertices; ++i) {
         const auto quad = Quad(static_cast<float>(i % kWidth), static_cast<float>(i / kWidth % kHeight), 2.0f, 2.0f,
                                0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8));
         many.insert(many.end(), quad.begin(), quad.end());
       }
       r.device->SetTexture(r.textures[1].get());
       r.device->SetBlend(Blend::Normal);
       r.DrawQuadList(many);
     }},
    {"ALongerFrame", 3, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       if (f == 1) r.Draw(0, 5, 5, 1.0f, 0xFFFFFFFFu);
     }},
    {"ATextureWrittenBetweenFrames", 4, 2,
     [](Rig& r, int f, auto&) {
       if (f == 2) r.Write(1, 77u);
       Still(r);
     }},
    {"ATextureWrittenAfterItWasDrawnInTheFrame", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Write(0, static_cast<std::uint32_t>(f % 2));
       r.Draw(0, 40, 30, 1.0f, 0xFFFFFFFFu);
     }},
    {"ATextureDestroyedAfterItWasDrawnInTheFrame", 3, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       if (f != 1) return;
       r.textures[2].reset();
       ASSERT_EQ(kOk, r.display->CreateSurface(kSide, kSide, 0, r.textures[2]));
       r.Write(2, 5u);
       r.Draw(2, 36, 24, 1.0f, 0xFFFFFFFFu);
     }},
    {"FramesWithoutAClearAreAlwaysDrawn", 4, 0,
     [](Rig& r, int f, auto&) {
       if (f == 0) {
         EXPECT_EQ(kOk, r.device->Clear(0xFF000000u));
       }
       r.Draw(99, 8, 8, 2.0f, 0x40FFFFFFu);
     }},
    {"ReadingBackAtTheEndOfAStillFrame", 4, 3,
     [](Rig& r, int, auto& reads) {
       Still(r);
       reads.push_back(r.Pixels());
     }},
    {"ReadingBackInsideAFrame", 4, 0,
     [](Rig& r, int f, auto& reads) {
       Still(r);
       reads.push_back(r.Pixels());
       if (f != 2) r.Draw(0, 40, 30, 1.0f, 0xFFFFFFFFu);
       reads.push_back(r.Pixels());
     }},
    // What moves behind a quad over the whole back buffer never shows.
    {"AnOpaqueFillCoversWhatMovesBehind", 4, 3,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 3.0f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
       r.DrawRect(99, 0, 0, kWidth, kHeight, 0xFF405060u);
       r.Draw(0, 10, 10, 1.0f, 0xFFFFFFFFu);
       r.Draw(2, 20, 8, 1.25f, 0x80FFFFFFu);
     }},
    {"AnOpaquePictureCoversWhatMovesBehind", 4, 3,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 3.0f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
       r.DrawRect(Rig::kOpaque, -2, -1, kWidth + 3, kHeight + 1, 0xFFFFC0A0u);
       r.Draw(0, 10, 10, 1.0f, 0xFFFFFFFFu);
     }},
    {"ATranslucentFillIsNoCover", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 3.0f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
       r.DrawRect(99, 0, 0, kWidth, kHeight, 0xFE405060u);
     }},
    {"APictureWithTranslucentTexelsIsNoCover", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 3.0f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
       r.DrawRect(0, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
     }},
    {"AnAddedPictureIsNoCover", 4, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, 3.0f * static_cast<float>(f), 5, 1.0f, 0xFFFFFFFFu);
       r.DrawRect(Rig::kOpaque, 0, 0, kWidth, kHeight, 0xFFFFFFFFu, Blend::Additive);
     }},
    {"AFillAPixelShortIsNoCover", 6, 0,
     [](Rig& r, int f, auto&) {
       Still(r);
       r.Draw(1, static_cast<float>(f), 0, 1.0f, 0xFFFFFFFFu);
       const int side = f / 2;
       r.DrawRect(99, side == 0 ? 1.0f : 0.0f, side == 1 ? 1.0f : 0.0f, kWidth - (side == 2 ? 1 : 0), kHeight,
                  0xFF405060u);
     }},
    {"AWindowEventBetweenFrames", 4, 2,
     [](Rig& r, int f, auto&) {
       // Every display sees the event: it is sent once, before the reusing device's frame.
       if (f == 2 && r.reuse) {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_EXPOSED;
         SDL_PushEvent(&e);
       }
       Still(r);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameReuse, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_AsQuads" : "");
                         });

// The back buffer's content is what the last frame drew, also when it was a reused one, and a
// frame drawn after reusing starts from a clear as before.
TEST(FrameReuseDevice, SwitchedOffEveryFrameIsDrawn) {
  Rig r(true);
  ASSERT_TRUE(r.Ready());
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(kOk, r.device->BeginScene());
    Still(r);
    ASSERT_EQ(kOk, r.device->Present());
  }
  EXPECT_EQ(2u, r.device->GetReusedFrameCount());
  r.device->SetFrameReuse(false);
  const std::uint64_t draws = r.device->GetBackendDrawCount();
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(kOk, r.device->BeginScene());
    Still(r);
    ASSERT_EQ(kOk, r.device->Present());
  }
  EXPECT_EQ(2u, r.device->GetReusedFrameCount());
  EXPECT_EQ(draws + 8u, r.device->GetBackendDrawCount());
}

}  // namespace
