#include "game/play/StillShadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/Matrix.h"
#include "framework/graphics/Renderer.h"
#include "game/level/Light.h"
#include "game/objects/Brick.h"

namespace q5 {

namespace {

using wz::misc::Matrix;
using wz::misc::Rect;
using wz::misc::Vector;

const wz::graphics::Color kWhite(255, 255, 255, 255);

bool g_Keeping = true;

// Draws in virtual-screen pixels: the renderer's transform undone, white, normal blending.
struct ScreenSpace {
  explicit ScreenSpace(wz::graphics::CRenderer* r) : renderer(r) {
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixInvert(renderer->GetMatrix()));
    renderer->SetColor(kWhite);
    renderer->SetBlendMode(wz::graphics::CRenderer::BlendNormal);
  }
  ~ScreenSpace() { renderer->PopState(); }
  wz::graphics::CRenderer* renderer;
};

// The whole pixels the brick's shadow may touch under the transform `view`; false when its corners
// are not finite numbers. The renderer puts pixel centres on whole coordinates, so an upright
// picture covers the pixels from its left and top edges' whole part up to its right and bottom
// edges' (not included); an edge within rounding of a whole number counts the pixel on either
// side. A turned one may touch any pixel its corners' box reaches.
bool ShadowBounds(const CBrick& brick, const CDirectionalLight& light, const Matrix<float>& view, Rect<int>& out) {
  Matrix<float> pose;
  brick.GetBody().GetTransform(pose);
  const Vector<float> scale = brick.GetBody().GetDrawScale();
  const Matrix<float> toBrick = wz::misc::MatrixScale(scale.X, scale.Y);
  const wz::graphics::CImage& image = brick.GetImage();
  const Vector<float> offset = light.ShadowOffset(image, toBrick.Multiply(pose));
  const Matrix<float> full = image.GetTransformationMatrix()
                                 .Multiply(wz::misc::MatrixTranslation(offset.X, offset.Y))
                                 .Multiply(toBrick)
                                 .Multiply(pose)
                                 .Multiply(view);
  const Rect<float>& r = image.GetRect();
  const float w = r.Width * image.GetScale(), h = r.Height * image.GetScale();
  const Vector<float> corners[4] = {{r.X, r.Y}, {r.X + w, r.Y}, {r.X, r.Y + h}, {r.X + w, r.Y + h}};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int k = 0; k < 4; ++k) {
    const Vector<float> p = corners[k] * full;
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || std::fabs(p.X) > 1e6f || std::fabs(p.Y) > 1e6f) return false;
    x0 = k ? std::min(x0, p.X) : p.X;
    y0 = k ? std::min(y0, p.Y) : p.Y;
    x1 = k ? std::max(x1, p.X) : p.X;
    y1 = k ? std::max(y1, p.Y) : p.Y;
  }
  int l, t, rr, b;
  if (full.m[1] == 0.0f && full.m[3] == 0.0f) {
    constexpr float kRounding = 1.0f / 64.0f;
    l = static_cast<int>(std::floor(x0 - kRounding));
    t = static_cast<int>(std::floor(y0 - kRounding));
    rr = static_cast<int>(std::floor(x1 + kRounding));
    b = static_cast<int>(std::floor(y1 + kRounding));
  } else {
    l = static_cast<int>(std::floor(x0)) - 1;
    t = static_cast<int>(std::floor(y0)) - 1;
    rr = static_cast<int>(std::ceil(x1)) + 1;
    b = static_cast<int>(std::ceil(y1)) + 1;
  }
  out = Rect<int>(l, t, rr - l, b - t);
  return true;
}

// A texture of the pixels (0xAARRGGBB rows) on a surface of its own.
bool MakeTexture(wz::graphics::CRenderer* renderer, const std::vector<std::uint32_t>& pixels, int w, int h,
                 std::unique_ptr<wz::graphics::CSurface>& surface, wz::graphics::CTexture& texture) {
  surface = std::make_unique<wz::graphics::CSurface>(w, h, wz::graphics::CSurface::PF_A8R8G8B8);
  if (!renderer->CreateSurface(*surface, false)) return false;
  surface->CreateBuffer();
  if (!surface->GetBuffer()) return false;
  std::memcpy(surface->GetBuffer(), pixels.data(), pixels.size() * sizeof(std::uint32_t));
  // The buffer stays: a device surface that is lost is restored from it.
  surface->Upload();
  texture = wz::graphics::CTexture(surface.get());
  return true;
}

}  // namespace

void CStillShadows::SetKeeping(bool on) { g_Keeping = on; }

bool CStillShadows::IsKeeping() { return g_Keeping; }

CStillShadows::CStillShadows() = default;

CStillShadows::~CStillShadows() = default;

void CStillShadows::Clear() {
  m_Runs.clear();
  m_HasKey = false;
}

void CStillShadows::Draw(wz::graphics::CRenderer* renderer, const std::list<CRenderable*>& list,
                         const CDirectionalLight& light) {
  if (!renderer) return;
  ++m_Frame;
  m_KeptLast = 0;
  FrameKey key;
  std::memset(&key, 0, sizeof key);
  std::memcpy(key.matrix, renderer->GetMatrix().m, sizeof key.matrix);
  const wz::graphics::Color& c = renderer->GetColor();
  key.colour[0] = c.r;
  key.colour[1] = c.g;
  key.colour[2] = c.b;
  key.colour[3] = c.a;
  const Vector<int> source = renderer->GetSourceResolution();
  key.size[0] = static_cast<int>(renderer->GetWidth());
  key.size[1] = static_cast<int>(renderer->GetHeight());
  key.size[2] = source.X;
  key.size[3] = source.Y;
  key.light[0] = light.GetDirection().X;
  key.light[1] = light.GetDirection().Y;
  key.light[2] = light.GetShadowDistance();
  key.shadowAlpha = light.GetShadowAlpha();
  if (!m_HasKey || std::memcmp(&key, &m_Key, sizeof key) != 0 || renderer->IsDeviceLost()) m_Runs.clear();
  m_Key = key;
  m_HasKey = true;
  m_OneToOne = g_Keeping && !renderer->IsDeviceLost() && key.size[0] == key.size[2] && key.size[1] == key.size[3];

  m_Segment.clear();
  for (CRenderable* object : list) {
    auto* brick = dynamic_cast<CBrick*>(object);
    if (brick && brick->IsShadowStill()) {
      m_Segment.push_back(object);
      continue;
    }
    DrawSegment(renderer, light);
    object->RenderShadow(renderer);
  }
  DrawSegment(renderer, light);
  // A run no frame uses is never taken up again: its bricks may have changed meanwhile.
  m_Runs.erase(std::remove_if(m_Runs.begin(), m_Runs.end(),
                              [this](const std::unique_ptr<Run>& run) { return run->frame != m_Frame; }),
               m_Runs.end());
}

namespace {

// Whether a run ends at the object: about one object in kChunk, chosen by the object itself, so
// that the runs' ends stay where they are when objects before them come or go. Its serial, not its
// address, decides, so that the same level cuts the same runs in every run of the program.
bool EndsRun(const CRenderable* object) {
  const std::uint64_t h = static_cast<std::uint64_t>(object->GetSerial()) * 0x9E3779B97F4A7C15ull;
  return (h >> 40) % CStillShadows::kChunk == 0;
}

}  // namespace

void CStillShadows::DrawSegment(wz::graphics::CRenderer* renderer, const CDirectionalLight& light) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < m_Segment.size(); ++i)
    if (i + 1 == m_Segment.size() || EndsRun(m_Segment[i])) {
      DrawRun(renderer, light, first, i + 1);
      first = i + 1;
    }
  m_Segment.clear();
}

void CStillShadows::DrawRun(wz::graphics::CRenderer* renderer, const CDirectionalLight& light, std::size_t first,
                            std::size_t end) {
  m_Objects.assign(m_Segment.begin() + static_cast<std::ptrdiff_t>(first),
                   m_Segment.begin() + static_cast<std::ptrdiff_t>(end));
  Run* run = nullptr;
  if (m_OneToOne && m_Objects.size() >= kMinRun) {
    run = Find(m_Objects);
    if (!run) {
      m_Runs.push_back(Compose(renderer, m_Objects, light));
      run = m_Runs.back().get();
      ++m_Composed;
    }
    run->frame = m_Frame;
  }
  if (run && run->usable) {
    DrawLayers(renderer, *run);
    m_KeptLast += m_Objects.size();
  } else {
    for (CRenderable* object : m_Objects) object->RenderShadow(renderer);
  }
}

CStillShadows::Run* CStillShadows::Find(const std::vector<CRenderable*>& objects) {
  for (const std::unique_ptr<Run>& run : m_Runs)
    if (run->objects.size() == objects.size() && run->frame != m_Frame &&
        std::memcmp(run->objects.data(), objects.data(), objects.size() * sizeof(CRenderable*)) == 0)
      return run.get();
  return nullptr;
}

void CStillShadows::DrawLayers(wz::graphics::CRenderer* renderer, const Run& run) {
  if (run.layers.empty()) return;
  ScreenSpace screen(renderer);
  for (const Layer& layer : run.layers)
    renderer->RenderTexture(&layer.texture, static_cast<float>(layer.x), static_cast<float>(layer.y), kWhite);
}

std::unique_ptr<CStillShadows::Run> CStillShadows::Compose(wz::graphics::CRenderer* renderer,
                                                          const std::vector<CRenderable*>& objects,
                                                          const CDirectionalLight& light) {
  auto run = std::make_unique<Run>();
  run->objects = objects;
  // Where each shadow may fall, and the region of them all on the screen.
  const int screenW = static_cast<int>(renderer->GetWidth()), screenH = static_cast<int>(renderer->GetHeight());
  std::vector<Rect<int>> bounds(objects.size());
  int rx0 = screenW, ry0 = screenH, rx1 = 0, ry1 = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const CBrick* brick = dynamic_cast<const CBrick*>(objects[i]);
    if (!brick || !ShadowBounds(*brick, light, renderer->GetMatrix(), bounds[i])) return run;
    Rect<int>& b = bounds[i];
    const int x0 = std::max(b.X, 0), y0 = std::max(b.Y, 0);
    const int x1 = std::min(b.X + b.Width, screenW), y1 = std::min(b.Y + b.Height, screenH);
    b = x1 > x0 && y1 > y0 ? Rect<int>(x0, y0, x1 - x0, y1 - y0) : Rect<int>(0, 0, 0, 0);
    if (b.Width == 0) continue;
    rx0 = std::min(rx0, x0);
    ry0 = std::min(ry0, y0);
    rx1 = std::max(rx1, x1);
    ry1 = std::max(ry1, y1);
  }
  if (rx1 <= rx0 || ry1 <= ry0) {
    run->usable = true;  // nothing on the screen
    return run;
  }
  const int w = rx1 - rx0, h = ry1 - ry0;
  const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

  // Groups of shadows that do not overlap: each shadow goes one group after the last group of
  // the shadows before it that its bounds overlap.
  constexpr int kMaxGroups = 64;
  std::vector<std::uint8_t> depth(area, 0);
  std::vector<int> group(objects.size(), -1);
  int groups = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Rect<int>& b = bounds[i];
    if (b.Width == 0) continue;
    int g = 0;
    for (int y = b.Y; y < b.Y + b.Height; ++y) {
      const std::uint8_t* row = depth.data() + static_cast<std::size_t>(y - ry0) * w + (b.X - rx0);
      for (int x = 0; x < b.Width; ++x) g = std::max<int>(g, row[x]);
    }
    if (g >= kMaxGroups) return run;
    group[i] = g;
    for (int y = b.Y; y < b.Y + b.Height; ++y)
      std::memset(depth.data() + static_cast<std::size_t>(y - ry0) * w + (b.X - rx0), g + 1,
                  static_cast<std::size_t>(b.Width));
    groups = std::max(groups, g + 1);
  }

  // Each group over white, read back; then the pixels that were there go back.
  const Rect<int> region(rx0, ry0, w, h);
  std::vector<std::uint32_t> before, seen;
  int gw = 0, gh = 0;
  renderer->FlushBatch();
  if (!renderer->GrabBackBuffer(before, gw, gh, region) || gw != w || gh != h) return run;
  std::vector<std::vector<std::uint8_t>> alphas(static_cast<std::size_t>(groups));
  bool black = true;
  wz::misc::Poly<4> whole;
  whole.Point(0) = Vector<float>(static_cast<float>(rx0), static_cast<float>(ry0));
  whole.Point(1) = Vector<float>(static_cast<float>(rx1), static_cast<float>(ry0));
  whole.Point(2) = Vector<float>(static_cast<float>(rx1), static_cast<float>(ry1));
  whole.Point(3) = Vector<float>(static_cast<float>(rx0), static_cast<float>(ry1));
  // Where the white lands: a clip (the level's widget may clip its drawing) keeps it, and the
  // shadows, from the rest, which no shadow darkens.
  std::vector<std::uint8_t> reached(area, 0);
  {
    {
      ScreenSpace screen(renderer);
      renderer->RenderFilledPoly4(whole, kWhite);
    }
    renderer->FlushBatch();
    if (!renderer->GrabBackBuffer(seen, gw, gh, region) || gw != w || gh != h) black = false;
    for (std::size_t p = 0; black && p < area; ++p) reached[p] = (seen[p] & 0xFFFFFFu) == 0xFFFFFFu;
  }
  for (int g = 0; g < groups && black; ++g) {
    if (g > 0) {
      ScreenSpace screen(renderer);
      renderer->RenderFilledPoly4(whole, kWhite);
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (group[i] == g) objects[i]->RenderShadow(renderer);
    renderer->FlushBatch();
    if (!renderer->GrabBackBuffer(seen, gw, gh, region) || gw != w || gh != h) {
      black = false;
      break;
    }
    std::vector<std::uint8_t>& a = alphas[static_cast<std::size_t>(g)];
    a.resize(area);
    for (std::size_t p = 0; p < area; ++p) {
      if (!reached[p]) {
        a[p] = 0;
        continue;
      }
      const std::uint32_t px = seen[p];
      const std::uint32_t b = px & 0xFF;
      // A shadow takes the same from every channel of white; anything else is not a shadow.
      if (((px >> 8) & 0xFF) != b || ((px >> 16) & 0xFF) != b) black = false;
      a[p] = static_cast<std::uint8_t>(255 - b);
    }
  }
  // Opaque, they are copied as they are. The picture is kept until the next composing: the frame's
  // batch still refers to it.
  for (std::uint32_t& px : before) px |= 0xFF000000u;
  m_Restore.texture = wz::graphics::CTexture();
  m_Restore.surface.reset();
  if (!MakeTexture(renderer, before, w, h, m_Restore.surface, m_Restore.texture)) return run;
  {
    ScreenSpace screen(renderer);
    renderer->RenderTexture(&m_Restore.texture, static_cast<float>(rx0), static_cast<float>(ry0), kWhite);
  }
  if (!black) return run;

  // Each pixel's alphas in drawing order, the first into the first layer, the second into the
  // second, and so on: layers drawn in turn give every pixel the same blends in the same order.
  std::vector<std::vector<std::uint32_t>> layers;
  std::vector<Rect<int>> extent;
  for (std::size_t p = 0; p < area; ++p) {
    std::size_t k = 0;
    for (int g = 0; g < groups; ++g) {
      const std::uint8_t a = alphas[static_cast<std::size_t>(g)][p];
      if (a == 0) continue;
      if (k == layers.size()) {
        layers.emplace_back(area, 0u);
        extent.emplace_back(w, h, -1, -1);  // x0, y0, x1, y1 of the pixels set
      }
      layers[k][p] = static_cast<std::uint32_t>(a) << 24;
      Rect<int>& e = extent[k];
      const int x = static_cast<int>(p % static_cast<std::size_t>(w)), y = static_cast<int>(p / static_cast<std::size_t>(w));
      e.X = std::min(e.X, x);
      e.Y = std::min(e.Y, y);
      e.Width = std::max(e.Width, x);
      e.Height = std::max(e.Height, y);
      ++k;
    }
  }
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const Rect<int>& e = extent[k];
    const int lw = e.Width - e.X + 1, lh = e.Height - e.Y + 1;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(lw) * static_cast<std::size_t>(lh));
    for (int y = 0; y < lh; ++y)
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * lw,
                  layers[k].data() + static_cast<std::size_t>(e.Y + y) * w + e.X, static_cast<std::size_t>(lw) * 4);
    Layer layer;
    if (!MakeTexture(renderer, pixels, lw, lh, layer.surface, layer.texture)) {
      run->layers.clear();
      return run;
    }
    layer.x = rx0 + e.X;
    layer.y = ry0 + e.Y;
    run->layers.push_back(std::move(layer));
  }
  run->usable = true;
  return run;
}

}  // namespace q5
