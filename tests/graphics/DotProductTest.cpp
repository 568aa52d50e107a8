// The device's two-texture triangles of normal-mapped lighting (DrawDotProductTriangles). A triangle
// must cover the pixels, and each coordinate pair pick the texels, that a textured triangle of
// DrawPrimitive would: in white, drawn with a flat normal map it is the picture's alpha, and under an
// opaque picture it is the dot product of the normal map's texel with the light, so each case is
// compared with a one-texture triangle over a texture made of those values (worked out here in
// floats), over a busy background, through spans four and eight pixels at a time. The composed copies drawn
// where there are no spans, frame reuse, splitting of triangles too large for the rows' arithmetic,
// several span threads and the refusals are checked as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/video/Video.h"
#include "tests/graphics/FrameDifference.h"

namespace {

using namespace wz::video;

constexpr int kWidth = 96;
constexpr int kHeight = 72;

using wz::test::Hash;

// 4 (n - 1/2) . (l - 1/2) of channels in 0..1, clamped to 0..1, as a colour channel.
std::uint32_t DotChannel(std::uint32_t normal, std::uint32_t light) {
  double sum = 0.0;
  for (int shift = 0; shift < 24; shift += 8)
    sum += (((normal >> shift) & 0xFF) / 255.0 - 0.5) * (((light >> shift) & 0xFF) / 255.0 - 0.5);
  return static_cast<std::uint32_t>(std::lround(std::clamp(4.0 * sum, 0.0, 1.0) * 255.0));
}

struct Device {
  explicit Device(int width = kWidth, int height = kHeight, int bits = 32) : width(width), height(height) {
    target = CTarget::CreateOffscreen(width, height, bits);
    if (!target || CDisplay::Create(display) != kOk || display->SetCooperativeLevel(target.get(), false) != kOk)
      return;
    if (display->CreateBackBuffer(width, height, backBuffer) != kOk ||
        display->CreateDevice(*backBuffer, device) != kOk)
      return;
    background = Surface(width, height, [](int x, int y) {
      return Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5u);
    });
  }
  ~Device() {
    surfaces.clear();
    background.reset();
    device.reset();
    backBuffer.reset();
    display.reset();
  }

  std::unique_ptr<CDeviceSurface> Surface(int w, int h, const std::function<std::uint32_t(int, int)>& texel) {
    std::unique_ptr<CDeviceSurface> s;
    LockedRect rect;
    if (display->CreateSurface(w, h, 0, s) != kOk || s->Lock(0, LockMode::WriteOnly, rect) != kOk) return nullptr;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) static_cast<std::uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = texel(x, y);
    s->Unlock(0);
    return s;
  }
  CDeviceSurface* Keep(std::unique_ptr<CDeviceSurface> s) {
    surfaces.push_back(std::move(s));
    return surfaces.back().get();
  }

  // The background, then `draw`, read back.
  std::vector<std::uint32_t> Frame(const std::function<void()>& draw) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0u);
    EXPECT_EQ(kOk, device->BeginScene());
    EXPECT_EQ(kOk, device->Clear(0x00000000u));
    device->SetBlend(Blend::Normal);
    device->SetTexture(background.get());
    const float w = static_cast<float>(width) - 0.5f, h = static_cast<float>(height) - 0.5f;
    const ScreenVertex back[6] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {w, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                                  {-0.5f, h, 0, 1, 0xFFFFFFFFu, 0, 0, 1},     {-0.5f, h, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
                                  {w, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 1, 0},     {w, h, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, back, 6));
    draw();
    EXPECT_EQ(kOk, device->EndScene());
    EXPECT_EQ(kOk, device->ReadBack(0, 0, width, height, pixels.data(), width * 4));
    return pixels;
  }
  // Dot-product triangles over a black clear, shown (`present`) and read back.
  std::vector<std::uint32_t> OnBlack(CDeviceSurface* normals, CDeviceSurface* picture,
                                     const std::vector<DualScreenVertex>& v, bool present = false) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0u);
    EXPECT_EQ(kOk, device->BeginScene());
    EXPECT_EQ(kOk, device->Clear(0xFF000000u));
    DrawDot(normals, picture, Blend::Additive, v);
    EXPECT_EQ(kOk, device->EndScene());
    if (present) {
      EXPECT_EQ(kOk, device->Present());
    }
    EXPECT_EQ(kOk, device->ReadBack(0, 0, width, height, pixels.data(), width * 4));
    return pixels;
  }
  void DrawDot(CDeviceSurface* normals, CDeviceSurface* picture, Blend blend, const std::vector<DualScreenVertex>& v) {
    device->SetBlend(blend);
    device->SetStageTexture(0, normals);
    device->SetStageTexture(1, picture);
    EXPECT_EQ(kOk, device->DrawDotProductTriangles(v.data(), static_cast<int>(v.size())));
  }
  // The same triangles with one texture at the first or the second coordinates.
  void DrawPlain(CDeviceSurface* texture, Blend blend, const std::vector<DualScreenVertex>& v, bool second) {
    std::vector<ScreenVertex> plain;
    for (const DualScreenVertex& d : v)
      plain.push_back({d.x, d.y, d.z, d.rhw, d.diffuse, 0u, second ? d.u1 : d.u0, second ? d.v1 : d.v0});
    device->SetBlend(blend);
    device->SetTexture(texture);
    EXPECT_EQ(kOk, device->DrawPrimitive(Primitive::TriangleList, plain.data(), static_cast<int>(plain.size())));
  }

  int width, height;
  std::unique_ptr<CTarget> target;
  std::unique_ptr<CDisplay> display;
  std::unique_ptr<CBackBuffer> backBuffer;
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CDeviceSurface> background;
  std::vector<std::unique_ptr<CDeviceSurface>> surfaces;
};

// Seeded random triangles of one diffuse and specular colour each, of any shape, size and winding,
// on and off the edges, with random texture coordinates on both sets.
std::vector<DualScreenVertex> RandomTriangles(std::mt19937& random, int count, std::uint32_t specular, int width,
                                              int height) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  std::vector<DualScreenVertex> out;
  for (int k = 0; k < count; ++k) {
    const std::uint32_t diffuse = pick(3) == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
    const bool large = pick(4) == 0;
    const float cx = static_cast<float>(pick(width + 20) - 10), cy = static_cast<float>(pick(height + 20) - 10);
    for (int c = 0; c < 3; ++c) {
      const float x = large ? static_cast<float>(pick(width + 60) - 30) + fraction()
                            : cx + static_cast<float>(pick(31) - 15) + fraction();
      const float y = large ? static_cast<float>(pick(height + 60) - 30) + fraction()
                            : cy + static_cast<float>(pick(31) - 15) + fraction();
      out.push_back({x, y, 0, 1, diffuse, specular, fraction() * 1.2f - 0.1f, fraction() * 1.2f - 0.1f,
                     fraction() * 1.2f - 0.1f, fraction() * 1.2f - 0.1f});
    }
  }
  return out;
}

// Seeded random upright quads in the renderer's layout (top-left, top-right, bottom-left),
// (bottom-left, top-right, bottom-right), on fractional places, on and off the edges: every other
// one a part of both textures at their own size (a texel a pixel, from any texel on), the others
// grown or shrunk, each coordinate set a random part of its texture (some of them mirrored). The
// textures are w0 x h0 and w1 x h1, the first the smaller.
std::vector<DualScreenVertex> RandomQuads(std::mt19937& random, int count, std::uint32_t specular, int w0, int h0,
                                          int w1, int h1) {
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<DualScreenVertex> out;
  for (int k = 0; k < count; ++k) {
    const float x0 = fraction() * (kWidth + 20) - 20.0f, y0 = fraction() * (kHeight + 20) - 20.0f;
    float x1 = x0 + 1.0f + fraction() * 50.0f, y1 = y0 + 1.0f + fraction() * 40.0f;
    float l0 = fraction() * 0.5f, t0 = fraction() * 0.5f, r0 = 0.5f + fraction() * 0.5f, b0 = 0.5f + fraction() * 0.5f;
    float l1 = fraction() * 0.5f, t1 = fraction() * 0.5f, r1 = 0.5f + fraction() * 0.5f, b1 = 0.5f + fraction() * 0.5f;
    if (k % 2 == 0) {
      const int w = 1 + pick(w0), h = 1 + pick(h0);
      const int c0 = pick(w0 - w + 1), r0Row = pick(h0 - h + 1), c1 = pick(w1 - w + 1), r1Row = pick(h1 - h + 1);
      x1 = x0 + static_cast<float>(w);
      y1 = y0 + static_cast<float>(h);
      l0 = static_cast<float>(c0) / static_cast<float>(w0);
      r0 = static_cast<float>(c0 + w) / static_cast<float>(w0);
      t0 = static_cast<float>(r0Row) / static_cast<float>(h0);
      b0 = static_cast<float>(r0Row + h) / static_cast<float>(h0);
      l1 = static_cast<float>(c1) / static_cast<float>(w1);
      r1 = static_cast<float>(c1 + w) / static_cast<float>(w1);
      t1 = static_cast<float>(r1Row) / static_cast<float>(h1);
      b1 = static_cast<float>(r1Row + h) / static_cast<float>(h1);
    }
    // A mirrored picture is no quad span: its triangles are drawn as triangles.
    if (k % 4 == 3) std::swap(l1, r1);
    const auto at = [&](float x, float y, float u0, float v0, float u1, float v1) {
      return DualScreenVertex{x, y, 0, 1, 0xFFFFFFFFu, specular, u0, v0, u1, v1};
    };
    const DualScreenVertex tl = at(x0, y0, l0, t0, l1, t1), tr = at(x1, y0, r0, t0, r1, t1);
    const DualScreenVertex bl = at(x0, y1, l0, b0, l1, b1), br = at(x1, y1, r0, b0, r1, b1);
    for (const DualScreenVertex& v : {tl, tr, bl, bl, tr, br}) out.push_back(v);
  }
  return out;
}

// The test textures: the normal map (random normals, w0 x h0) and the picture (every alpha, w1 x h1),
// of different sizes so that each coordinate set must find its own texels.
std::uint32_t NormalTexel(int x, int y) { return 0xFF000000u | (Hash(x, y, 17u) & 0xFFFFFFu); }
std::uint32_t PictureTexel(int x, int y) {
  const std::uint32_t h = Hash(x, y, 23u);
  return h % 5 == 0 ? (h & 0xFFFFFFu) : (h % 5 == 1 ? 0xFF000000u | h : h);
}

void CompareWithPlainTriangles(bool wide) {
  AllowWideSpans(wide);
  Device d;
  ASSERT_TRUE(d.device);
  const int w0 = 13, h0 = 11, w1 = 24, h1 = 20;
  CDeviceSurface* normals = d.Keep(d.Surface(w0, h0, NormalTexel));
  CDeviceSurface* picture = d.Keep(d.Surface(w1, h1, PictureTexel));
  CDeviceSurface* flat = d.Keep(d.Surface(w0, h0, [](int, int) { return 0xFF8080FFu; }));
  CDeviceSurface* opaque = d.Keep(d.Surface(w1, h1, [](int, int) { return 0xFFFFFFFFu; }));
  // The picture's alpha on white.
  CDeviceSurface* alphas = d.Keep(d.Surface(w1, h1, [](int x, int y) { return PictureTexel(x, y) | 0xFFFFFFu; }));
  std::mt19937 random(147);
  std::uint64_t spans = 0;
  for (int batch = 0; batch < 60; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const Blend blend = batch % 2 ? Blend::Additive : Blend::Normal;
    const std::uint32_t light = 0xFF000000u | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu);
    // The dot product of each normal texel with this light, on white.
    CDeviceSurface* dots = d.Keep(d.Surface(w0, h0, [light](int x, int y) {
      return 0xFF000000u | DotChannel(NormalTexel(x, y), light) * 0x010101u;
    }));
    // Ten triangles and, drawn by rows and columns of texels, four upright quads.
    std::vector<DualScreenVertex> triangles = RandomTriangles(random, 10, light, kWidth, kHeight);
    for (DualScreenVertex& v : triangles) v.diffuse = 0xFFFFFFFFu;
    const std::vector<DualScreenVertex> quads = RandomQuads(random, 4, light, w0, h0, w1, h1);
    triangles.insert(triangles.end(), quads.begin(), quads.end());
    const std::uint64_t before = d.device->GetDotProductSpanCount();
    std::string first;
    const auto lit = d.Frame([&] { d.DrawDot(normals, opaque, blend, triangles); });
    const auto plainDots = d.Frame([&] { d.DrawPlain(dots, blend, triangles, false); });
    EXPECT_EQ(0, wz::test::DifferingPixels(lit, plainDots, kWidth, "dot product", "plain", first)) << first;
    // A flat normal map straight under a light straight down: the picture's alpha.
    std::vector<DualScreenVertex> straight = triangles;
    for (DualScreenVertex& v : straight) v.specular = 0xFF8080FFu;
    const auto shaded = d.Frame([&] { d.DrawDot(flat, picture, blend, straight); });
    const auto plainAlphas = d.Frame([&] { d.DrawPlain(alphas, blend, straight, true); });
    EXPECT_EQ(0, wz::test::DifferingPixels(shaded, plainAlphas, kWidth, "dot product", "plain", first)) << first;
    spans += d.device->GetDotProductSpanCount() - before;
  }
  // Every triangle went through the spans, not the composed copies.
  EXPECT_EQ(60u * 2u * (10u + 8u), spans);
  AllowWideSpans(true);
}

TEST(DotProductTriangles, CoverAndSampleAsTexturedTrianglesEightPixelsAtATime) { CompareWithPlainTriangles(true); }

TEST(DotProductTriangles, CoverAndSampleAsTexturedTrianglesFourPixelsAtATime) { CompareWithPlainTriangles(false); }

TEST(DotProductTriangles, TheDeviceReportsTheTwoStages) {
  Device d;
  ASSERT_TRUE(d.device);
  EXPECT_TRUE(d.device->GetCaps().dotProduct3);
  EXPECT_GE(d.device->GetCaps().maxTextureBlendStages, 2);
  EXPECT_GE(d.device->GetCaps().maxSimultaneousTextures, 2);
}

// Where the device draws no spans (quad copies off here, as on an accelerated renderer), the
// triangles are composed in memory and copied blended: the same frames within a level added, within
// three in normal blending (the backend's blending of plain colours rounds on its own), overlapping
// triangles of one call included.
TEST(DotProductTriangles, ComposedCopiesGiveTheSpansPixels) {
  Device d;
  ASSERT_TRUE(d.device);
  CDeviceSurface* normals = d.Keep(d.Surface(13, 11, NormalTexel));
  CDeviceSurface* picture = d.Keep(d.Surface(24, 20, PictureTexel));
  std::mt19937 random(2024);
  for (int batch = 0; batch < 20; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    const Blend blend = batch % 2 ? Blend::Additive : Blend::Normal;
    const std::uint32_t light = 0xFF000000u | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu);
    const std::vector<DualScreenVertex> triangles = RandomTriangles(random, 6, light, kWidth, kHeight);
    const std::uint64_t before = d.device->GetDotProductSpanCount();
    const auto spans = d.Frame([&] { d.DrawDot(normals, picture, blend, triangles); });
    EXPECT_EQ(6u, d.device->GetDotProductSpanCount() - before);
    d.device->SetQuadCopies(false);
    const auto composed = d.Frame([&] { d.DrawDot(normals, picture, blend, triangles); });
    d.device->SetQuadCopies(true);
    EXPECT_EQ(6u, d.device->GetDotProductSpanCount() - before) << "composed, not drawn as spans";
    int worst = 0;
    for (std::size_t i = 0; i < spans.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((spans[i] >> shift) & 0xFF) -
                                         static_cast<int>((composed[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, blend == Blend::Additive ? 1 : 3);
  }
}

// A target of 16 bits a pixel takes no spans: the composed copy lights it all the same.
TEST(DotProductTriangles, ASixteenBitTargetIsLitThroughComposedCopies) {
  Device d(kWidth, kHeight, 16);
  ASSERT_TRUE(d.device);
  CDeviceSurface* flat = d.Keep(d.Surface(4, 4, [](int, int) { return 0xFF8080FFu; }));
  CDeviceSurface* opaque = d.Keep(d.Surface(4, 4, [](int, int) { return 0xFFFFFFFFu; }));
  const std::vector<DualScreenVertex> quad = {
      {9.5f, 9.5f, 0, 1, 0xFF00FF00u, 0xFF8080FFu, 0, 0, 0, 0}, {29.5f, 9.5f, 0, 1, 0xFF00FF00u, 0xFF8080FFu, 1, 0, 1, 0},
      {9.5f, 29.5f, 0, 1, 0xFF00FF00u, 0xFF8080FFu, 0, 1, 0, 1}};
  const std::vector<std::uint32_t> pixels = d.OnBlack(flat, opaque, quad);
  EXPECT_EQ(0u, d.device->GetDotProductSpanCount());
  // Green as the target's six bits of it keep it.
  EXPECT_EQ(0x00F800u, pixels[12 * kWidth + 12] & 0xF8F8F8u);
  EXPECT_EQ(0u, pixels[28 * kWidth + 28] & 0xFFFFFFu) << "outside the triangle";
}

// A triangle far larger than the target (its corners thousands of pixels off) is drawn in parts:
// every pixel of the target is lit, none twice.
TEST(DotProductTriangles, ATriangleTooLargeForTheRowsIsDrawnWhole) {
  Device d;
  ASSERT_TRUE(d.device);
  CDeviceSurface* flat = d.Keep(d.Surface(64, 64, [](int, int) { return 0xFF8080FFu; }));
  CDeviceSurface* opaque = d.Keep(d.Surface(64, 64, [](int, int) { return 0xFFFFFFFFu; }));
  const std::vector<DualScreenVertex> huge = {
      {-9000.5f, -9000.5f, 0, 1, 0xFF404040u, 0xFF8080FFu, 0, 0, 0, 0},
      {30000.5f, -9000.5f, 0, 1, 0xFF404040u, 0xFF8080FFu, 1, 0, 1, 0},
      {-9000.5f, 30000.5f, 0, 1, 0xFF404040u, 0xFF8080FFu, 0, 1, 0, 1}};
  const std::vector<std::uint32_t> pixels = d.OnBlack(flat, opaque, huge);
  int wrong = 0;
  for (std::uint32_t p : pixels) wrong += (p & 0xFFFFFFu) != 0x404040u;
  EXPECT_EQ(0, wrong);
}

// A large batch drawn in bands on several threads gives the frame drawn on the drawing thread.
TEST(DotProductTriangles, SeveralSpanThreadsGiveTheSameFrame) {
  Device d(640, 480);
  ASSERT_TRUE(d.device);
  CDeviceSurface* normals = d.Keep(d.Surface(13, 11, NormalTexel));
  CDeviceSurface* picture = d.Keep(d.Surface(24, 20, PictureTexel));
  std::mt19937 random(31);
  const std::vector<DualScreenVertex> triangles = RandomTriangles(random, 400, 0xFF40C0E0u, 640, 480);
  SetSpanThreads(1);
  const auto one = d.Frame([&] { d.DrawDot(normals, picture, Blend::Additive, triangles); });
  SetSpanThreads(4);
  const auto several = d.Frame([&] { d.DrawDot(normals, picture, Blend::Additive, triangles); });
  SetSpanThreads(0);
  std::string first;
  EXPECT_EQ(0, wz::test::DifferingPixels(one, several, 640, "one thread", "four", first)) << first;
}

// A frame the same as the last is not drawn again; one whose picture was written since is.
TEST(DotProductTriangles, AStillFrameIsReusedUntilATextureChanges) {
  Device d;
  ASSERT_TRUE(d.device);
  CDeviceSurface* flat = d.Keep(d.Surface(4, 4, [](int, int) { return 0xFF8080FFu; }));
  std::unique_ptr<CDeviceSurface> picture = d.Surface(4, 4, [](int, int) { return 0xFFFFFFFFu; });
  const std::vector<DualScreenVertex> quad = {
      {9.5f, 9.5f, 0, 1, 0xFF202020u, 0xFF8080FFu, 0, 0, 0, 0}, {29.5f, 9.5f, 0, 1, 0xFF202020u, 0xFF8080FFu, 1, 0, 1, 0},
      {9.5f, 29.5f, 0, 1, 0xFF202020u, 0xFF8080FFu, 0, 1, 0, 1}};
  const auto draw = [&] { return d.OnBlack(flat, picture.get(), quad, true)[12 * kWidth + 12] & 0xFFFFFFu; };
  EXPECT_EQ(0x202020u, draw());
  EXPECT_EQ(0x202020u, draw());
  const std::uint64_t reused = d.device->GetReusedFrameCount();
  EXPECT_EQ(0x202020u, draw());
  EXPECT_EQ(reused + 1, d.device->GetReusedFrameCount());
  // The picture becomes transparent: the frame is drawn again, without the light.
  LockedRect rect;
  ASSERT_EQ(kOk, picture->Lock(0, LockMode::WriteOnly, rect));
  for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(rect.bits)[i] = 0x00FFFFFFu;
  ASSERT_EQ(kOk, picture->Unlock(0));
  EXPECT_EQ(0u, draw());
  EXPECT_EQ(reused + 1, d.device->GetReusedFrameCount());
}

TEST(DotProductTriangles, RefusesWhatItCannotDraw) {
  Device d;
  ASSERT_TRUE(d.device);
  CDeviceSurface* flat = d.Keep(d.Surface(4, 4, [](int, int) { return 0xFF8080FFu; }));
  CDeviceSurface* picture = d.Keep(d.Surface(4, 4, [](int, int) { return 0xFFFFFFFFu; }));
  const DualScreenVertex corner{10, 10, 0, 1, 0xFFFFFFFFu, 0xFF8080FFu, 0, 0, 0, 0};
  const struct {
    const char* name;
    CDeviceSurface* normals;
    CDeviceSurface* picture;
    std::uint32_t diffuse, specular;  // of the third corner
    Result expected;
  } cases[] = {
      {"both textures, one colour", flat, picture, 0xFFFFFFFFu, 0xFF8080FFu, kOk},
      {"no normal map", nullptr, picture, 0xFFFFFFFFu, 0xFF8080FFu, kErrInvalidParams},
      {"no picture", flat, nullptr, 0xFFFFFFFFu, 0xFF8080FFu, kErrInvalidParams},
      {"corners of different diffuse colours", flat, picture, 0xFFFF0000u, 0xFF8080FFu, kErrInvalidParams},
      {"corners of different light vectors", flat, picture, 0xFFFFFFFFu, 0xFF80FF80u, kErrInvalidParams},
  };
  ASSERT_EQ(kOk, d.device->BeginScene());
  for (const auto& c : cases) {
    DualScreenVertex third = corner;
    third.x = 20;
    third.y = 30;
    third.diffuse = c.diffuse;
    third.specular = c.specular;
    DualScreenVertex second = corner;
    second.x = 30;
    const DualScreenVertex v[3] = {corner, second, third};
    d.device->SetStageTexture(0, c.normals);
    d.device->SetStageTexture(1, c.picture);
    EXPECT_EQ(c.expected, d.device->DrawDotProductTriangles(v, 3)) << c.name;
  }
  // A texture locked for writing is not read.
  LockedRect rect;
  ASSERT_EQ(kOk, picture->Lock(0, LockMode::WriteOnly, rect));
  d.device->SetStageTexture(0, flat);
  d.device->SetStageTexture(1, picture);
  const DualScreenVertex v[3] = {corner, corner, corner};
  EXPECT_EQ(kErrInvalidParams, d.device->DrawDotProductTriangles(v, 3));
  ASSERT_EQ(kOk, picture->Unlock(0));
  EXPECT_EQ(kOk, d.device->EndScene());
}

// A quad's two triangles in the renderer's layout: screen corners (x0, y0)-(x1, y1), both textures at
// texels (u0, v0)-(u1, v1), one light's colour and vector.
std::vector<DualScreenVertex> LightQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                        std::uint32_t diffuse, std::uint32_t specular) {
  const auto at = [&](float x, float y, float u, float v) {
    return DualScreenVertex{x, y, 0, 1, diffuse, specular, u, v, u, v};
  };
  const DualScreenVertex tl = at(x0, y0, u0, v0), tr = at(x1, y0, u1, v0);
  const DualScreenVertex bl = at(x0, y1, u0, v1), br = at(x1, y1, u1, v1);
  return {tl, tr, bl, bl, tr, br};
}

}  // namespace

// The lights of one quad handed one after the other on the same corners (each placed from the
// last one's) add what they add when every call lands on other corners than the call before.
TEST(DotProductTriangles, LightsOnTheSameCornersAddAsLightsHandedApart) {
  struct Case {
    int lights;
    int threads;
  };
  const Case cases[] = {{2, 1}, {3, 4}, {9, 1}};
  constexpr int kW = 320, kH = 240, kQuads = 6;
  Device d(kW, kH);
  ASSERT_TRUE(d.device);
  const int w0 = 40, h0 = 30, w1 = 56, h1 = 44;
  CDeviceSurface* normals = d.Keep(d.Surface(w0, h0, NormalTexel));
  CDeviceSurface* picture = d.Keep(d.Surface(w1, h1, PictureTexel));
  std::mt19937 random(1474);
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lights) + " lights, " + std::to_string(c.threads) + " threads");
    std::vector<std::uint32_t> diffuse, specular;
    for (int l = 0; l < c.lights; ++l) {
      diffuse.push_back((static_cast<std::uint32_t>(random()) & 0x3F3F3Fu) | 0xFF000000u);
      specular.push_back(0xFF000000u | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu));
    }
    std::vector<std::array<float, 4>> places;
    for (int q = 0; q < kQuads; ++q) {
      const float x0 = fraction() * (kW - 60), y0 = fraction() * (kH - 50);
      places.push_back({x0, y0, x0 + 20.0f + fraction() * 60.0f, y0 + 20.0f + fraction() * 40.0f});
    }
    const auto quad = [&](int q, int l) {
      const std::array<float, 4>& p = places[static_cast<std::size_t>(q)];
      return LightQuad(p[0], p[1], p[2], p[3], 0, 0, 1, 1, diffuse[static_cast<std::size_t>(l)],
                       specular[static_cast<std::size_t>(l)]);
    };
    SetSpanThreads(c.threads);
    const auto apart = d.Frame([&] {
      for (int l = 0; l < c.lights; ++l)
        for (int q = 0; q < kQuads; ++q) d.DrawDot(normals, picture, Blend::Additive, quad(q, l));
    });
    const auto inTurn = d.Frame([&] {
      for (int q = 0; q < kQuads; ++q)
        for (int l = 0; l < c.lights; ++l) d.DrawDot(normals, picture, Blend::Additive, quad(q, l));
    });
    SetSpanThreads(0);
    std::string first;
    EXPECT_EQ(0, wz::test::DifferingPixels(apart, inTurn, kW, "apart", "in turn", first)) << first;
  }
}

// Several lights on one picture, drawn one after another, are drawn in one pass over its pixels:
// the frame is the one drawn with each light's quads alone (read back after each, so that no two of
// them meet in a batch), added in the same order with saturation after each light. Coloured lights
// of any alpha over a busy background, so that sums pass 255; pictures at their own size and scaled;
// on the drawing thread and in bands on four threads, eight and four pixels at a time. In normal
// blending no quads are joined.
TEST(DotProductTriangles, LightsDrawnInTurnAddUpAsEachAlone) {
  struct Case {
    int lights;
    Blend blend;
    int threads;
    bool wide;
  };
  const Case cases[] = {
      {1, Blend::Additive, 1, true},  {2, Blend::Additive, 1, true},  {3, Blend::Additive, 4, true},
      {4, Blend::Additive, 1, true},  {5, Blend::Additive, 4, true},  {5, Blend::Additive, 1, true},
      {2, Blend::Additive, 4, false}, {5, Blend::Additive, 1, false}, {3, Blend::Normal, 4, true},
      {10, Blend::Additive, 4, true},  // eight lights a pass at most
  };
  constexpr int kW = 640, kH = 480, kQuads = 12;
  Device d(kW, kH);
  ASSERT_TRUE(d.device);
  const int w0 = 40, h0 = 30, w1 = 56, h1 = 44;
  CDeviceSurface* normals = d.Keep(d.Surface(w0, h0, NormalTexel));
  CDeviceSurface* picture = d.Keep(d.Surface(w1, h1, PictureTexel));
  std::mt19937 random(1470);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto fraction = [&random]() { return static_cast<float>(random() % 1000u) / 1000.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lights) + " lights, " + (c.blend == Blend::Additive ? "additive, " : "normal, ") +
                 std::to_string(c.threads) + " threads, " + (c.wide ? "eight" : "four") + " pixels at a time");
    std::vector<std::uint32_t> diffuse, specular;
    for (int l = 0; l < c.lights; ++l) {
      diffuse.push_back(l == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random()) | 0x40000000u);
      specular.push_back(0xFF000000u | (static_cast<std::uint32_t>(random()) & 0xFFFFFFu));
    }
    // Each quad's two triangles in the renderer's layout, for light `l`.
    std::vector<std::array<float, 8>> places;
    for (int q = 0; q < kQuads; ++q) {
      // Some over an edge, none wholly off the target.
      const float x0 = fraction() * (kW - 10) - 15.0f, y0 = fraction() * (kH - 10) - 15.0f;
      const bool own = q % 2 == 0;
      // Large enough together for the batch to be drawn in bands on several threads.
      const float w = own ? static_cast<float>(w1) : 100.0f + static_cast<float>(pick(240));
      const float h = own ? static_cast<float>(h1) : 80.0f + static_cast<float>(pick(180));
      places.push_back({x0, y0, x0 + w, y0 + h, own ? 0.0f : fraction() * 0.3f, own ? 0.0f : fraction() * 0.3f,
                        own ? 1.0f : 0.7f + fraction() * 0.3f, own ? 1.0f : 0.7f + fraction() * 0.3f});
    }
    const auto quad = [&](int q, int l) {
      const std::array<float, 8>& p = places[static_cast<std::size_t>(q)];
      return LightQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], diffuse[static_cast<std::size_t>(l)],
                       specular[static_cast<std::size_t>(l)]);
    };
    AllowWideSpans(c.wide);
    SetSpanThreads(c.threads);
    std::uint32_t pixel = 0;
    const std::uint64_t before = d.device->GetJoinedDotProductQuadCount();
    const auto alone = d.Frame([&] {
      for (int q = 0; q < kQuads; ++q)
        for (int l = 0; l < c.lights; ++l) {
          d.DrawDot(normals, picture, c.blend, quad(q, l));
          EXPECT_EQ(kOk, d.device->ReadBack(0, 0, 1, 1, &pixel, 4));
        }
    });
    EXPECT_EQ(before, d.device->GetJoinedDotProductQuadCount());
    const auto together = d.Frame([&] {
      for (int q = 0; q < kQuads; ++q)
        for (int l = 0; l < c.lights; ++l) d.DrawDot(normals, picture, c.blend, quad(q, l));
    });
    const std::uint64_t joined = d.device->GetJoinedDotProductQuadCount() - before;
    SetSpanThreads(0);
    AllowWideSpans(true);
    const int passes = (c.lights + 7) / 8;
    EXPECT_EQ(c.blend == Blend::Additive ? static_cast<std::uint64_t>(kQuads * (c.lights - passes)) : 0u, joined);
    std::string first;
    EXPECT_EQ(0, wz::test::DifferingPixels(alone, together, kW, "alone", "together", first)) << first;
  }
}
