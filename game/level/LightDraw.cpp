#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/VertexBatch.h"
#include "game/level/AnimationXml.h"
#include "game/level/Light.h"

namespace q5 {

namespace {

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A channel value worked out in floats, as an int in 0..255: past the ends the end, NaN none. The
// range is checked before the conversion, which outside the int range would be undefined.
int ChannelOf(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

// A radius as the reach test takes it: NaN is none.
float Radius(float r) { return std::isnan(r) ? 0.0f : r; }

// Every channel of the accumulator already at the limit: no light can add anything more.
bool Saturated(const LightAccumulator* accumulator, int limit) {
  return accumulator && accumulator->r >= limit && accumulator->g >= limit && accumulator->b >= limit;
}

wz::misc::Vector<float> RectCentre(const wz::graphics::CImage& image) {
  const wz::misc::Rect<float>& rect = image.GetRect();
  return wz::misc::Vector<float>(rect.X + rect.Width / 2.0f, rect.Y + rect.Height / 2.0f);
}

// The unit vector from c towards the image-frame point reached by moving `distance` along the
// direction in the outer frame.
wz::misc::Vector<float> FrameStep(const wz::misc::Vector<float>& c, const wz::misc::Matrix<float>& transform,
                                  const wz::misc::Vector<float>& direction, float distance) {
  const wz::misc::Vector<float> outside = c * wz::misc::MatrixInvert(transform);
  // Only the way counts: a unit vector, so that a long direction moves no further than a short one.
  // (In doubles: the length of a vector of two large floats is beyond every float.)
  const double way = std::hypot(static_cast<double>(direction.X), static_cast<double>(direction.Y));
  if (!(way > 0.0) || !std::isfinite(way)) return wz::misc::Vector<float>(0.0f, 0.0f);
  const wz::misc::Vector<float> moved(outside.X + distance * static_cast<float>(direction.X / way),
                                      outside.Y + distance * static_cast<float>(direction.Y / way));
  const wz::misc::Vector<float> p = moved * transform;
  wz::misc::Vector<float> e(p.X - c.X, p.Y - c.Y);
  const float length = std::hypot(e.X, e.Y);
  if (!(length > 0.0f) || !std::isfinite(length)) return wz::misc::Vector<float>(0.0f, 0.0f);
  return wz::misc::Vector<float>(e.X / length, e.Y / length);
}

}  // namespace

int GetLightLimit() {
  static const int limit = ReadIntAttribute(wz::core::GetConstants().GetChild(L"light"), L"max_lightning");
  return limit;
}

wz::graphics::Color LightColour(const wz::graphics::Color& light, float k, LightAccumulator* accumulator, int limit) {
  // The alpha and the channels as far as they reach in 0..255; the strength any float.
  const float f = static_cast<float>(Clamp255(light.a)) * k / 255.0f;
  auto scale = [f](int channel) { return channel <= 0 ? 0 : ChannelOf(static_cast<float>(Clamp255(channel)) * f); };
  wz::graphics::Color out(scale(light.r), scale(light.g), scale(light.b), scale(light.a));
  if (accumulator) {
    out.r = std::min(out.r, limit - accumulator->r);
    accumulator->r += out.r;
    out.g = std::min(out.g, limit - accumulator->g);
    accumulator->g += out.g;
    out.b = std::min(out.b, limit - accumulator->b);
    accumulator->b += out.b;
  }
  return out;
}

bool ComputePointLight(float inner, float outer, const wz::misc::Vector<float>& position,
                       const wz::graphics::Color& colour, const wz::graphics::CImage& image,
                       const wz::misc::Matrix<float>& transform, float k, LightAccumulator* accumulator, int limit,
                       LightHit& out) {
  if (colour.a <= 0 || Saturated(accumulator, limit)) return false;
  const wz::misc::Vector<float> inFrame = position * transform;
  const wz::misc::Vector<float> centre = RectCentre(image);
  const wz::misc::Vector<float> g(inFrame.X - centre.X, inFrame.Y - centre.Y);
  const float m = g.X * g.X + g.Y * g.Y;
  const float a2 = Radius(inner) * Radius(inner);
  const float b2 = Radius(outer) * Radius(outer);
  // Out of reach, and a position that is no number (NaN) or beyond every float: no light.
  if (!(m < b2) || !std::isfinite(m)) return false;
  // The falloff divides by b² rather than b² - a², so at the outer radius a²/b² of the light is
  // still left and it cuts off there.
  const float u = m <= a2 ? 1.0f : std::clamp(1.0f - (m - a2) / b2, 0.0f, 1.0f);
  out.colour = LightColour(colour, k * u, accumulator, limit);
  if (out.colour.r <= 0 && out.colour.g <= 0 && out.colour.b <= 0) return false;
  out.z = (2.0f * u + 1.0f) / 3.0f;
  if (std::fabs(out.z - 1.0f) > 0.0001f) {
    const float d = std::sqrt(m / (1.0f - out.z * out.z));
    out.x = g.X / d;
    out.y = -g.Y / d;
  } else {
    out.x = 0.0f;
    out.y = 0.0f;
  }
  out.offset = g;
  return true;
}

int GlowFrame(const wz::misc::Vector<float>& offset, int width, int height, int frames) {
  const float d = std::sqrt(offset.X * offset.X + offset.Y * offset.Y);
  const float r = std::sqrt(static_cast<float>(width) * width + static_cast<float>(height) * height) / 2.0f;
  float p;
  if (d >= r)
    p = 0.0f;
  else if (d < 0.01f)
    p = 0.9f;
  else
    p = std::clamp(1.0f - d / r, 0.0f, 0.9f);
  return static_cast<int>(std::floor(static_cast<float>(frames) * p));
}

void LightImage(wz::graphics::CRenderer* renderer, float inner, float outer, const wz::misc::Vector<float>& position,
                const wz::graphics::Color& colour, const wz::graphics::CImage& image,
                const wz::misc::Matrix<float>& transform, float k, const wz::graphics::CAnimatedTexture* glow,
                LightAccumulator* accumulator) {
  LightHit hit;
  if (!ComputePointLight(inner, outer, position, colour, image, transform, k, accumulator, GetLightLimit(), hit))
    return;
  DrawNormalMapped(renderer, image, hit);
  if (!glow || !renderer || glow->GetFrames().empty()) return;

  const wz::misc::Vector<float>& g = hit.offset;
  int e;
  if (std::fabs(g.X) <= 0.01f)
    e = g.Y >= 0.0f ? 270 : 90;
  else {
    e = static_cast<int>(std::atan(g.Y / g.X) * 180.0f / 3.1415f);
    if (g.X > 0.0f) e += 180;
    if (e < 0) e += 360;
  }
  e = (360 - e) % 360;
  const wz::misc::Rect<float>& rect = image.GetRect();
  const int width = static_cast<int>(rect.Width);
  const int height = static_cast<int>(rect.Height);
  const int frameCount = static_cast<int>(glow->GetFrames().size());
  const int frame = std::min(GlowFrame(g, width, height, frameCount), frameCount - 1);
  const wz::graphics::CTexture& texture = glow->GetFrames()[static_cast<std::size_t>(frame)].texture;
  const wz::graphics::Color tint(hit.colour.r, hit.colour.g, hit.colour.b, Clamp255(image.GetColor().a));
  // Turned about the rectangle's own centre: for a rectangle at the origin that is (w/2, h/2);
  // for one placed elsewhere, the glow stays on the picture instead of swinging away from it.
  const wz::misc::Vector<float> centre = RectCentre(image);
  const wz::misc::Matrix<float> placement =
      wz::misc::MatrixRotation((180.0f - static_cast<float>(e)) * 3.1415f / 180.0f, centre.X, centre.Y)
          .Multiply(image.GetTransformationMatrix());
  renderer->PushState();
  renderer->SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
  renderer->ApplyMatrix(placement);
  renderer->RenderTexture(&texture, rect, wz::misc::Rect<int>(0, 0, texture.GetWidth(), texture.GetHeight()), tint);
  renderer->PopState();
}

namespace {

// The dot-product triangles of one picture as DrawNormalMapped hands them to the renderer, kept
// for the later lights of a pass scope.
struct NormalMappedGroup {
  wz::video::CDeviceSurface* normals = nullptr;
  wz::video::CDeviceSurface* picture = nullptr;
  std::vector<wz::video::DualScreenVertex> vertices;
};
struct PassMemo {
  const wz::graphics::CRenderer* renderer = nullptr;
  const wz::graphics::CImage* image = nullptr;
  bool active = false;
  bool built = false;  // the groups are the scope's image's
  const wz::graphics::CTexture* picture = nullptr;
  const wz::graphics::CTexture* normals = nullptr;
  // Kept between calls with their storage; the first `count` are the last call's.
  std::vector<NormalMappedGroup> groups;
  std::size_t count = 0;
  std::vector<wz::graphics::CVertexBatch::Run> runs;

  NormalMappedGroup& Next() {
    if (count == groups.size()) groups.emplace_back();
    NormalMappedGroup& group = groups[count++];
    group.vertices.clear();
    return group;
  }
};
PassMemo& Memo() {
  static PassMemo memo;
  return memo;
}

// The image's triangles paired with its normal map's pieces, with `colour` and `vector`, into the
// memo's groups; false when the image gives no vertices.
bool BuildNormalMapped(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                       const wz::graphics::CTexture* picture, const wz::graphics::CTexture* normals,
                       std::uint32_t colour, std::uint32_t vector, PassMemo& memo) {
  memo.count = 0;
  memo.runs.clear();
  if (!image.BuildVertices(renderer, memo.runs)) return false;
  const std::vector<wz::graphics::TextureTile>& pieces = picture->GetTiles();
  const std::vector<wz::graphics::TextureTile>& normalPieces = normals->GetTiles();
  for (const wz::graphics::CVertexBatch::Run& run : memo.runs) {
    if (run.type != wz::graphics::CVertexBatch::Type::TriangleList || !run.texture) continue;
    NormalMappedGroup* group = nullptr;
    for (std::size_t t = 0; t + 2 < run.vertices.size(); t += 3) {
      const wz::video::ScreenVertex* corners = run.vertices.data() + t;
      // The piece of the frame the triangle samples: the one on the run's surface, or of several
      // there, the one whose texels hold the triangle's middle; its normal map's piece has its index.
      const wz::graphics::TextureTile* piece = nullptr;
      const wz::graphics::TextureTile* normalPiece = nullptr;
      for (std::size_t i = 0; i < pieces.size() && i < normalPieces.size(); ++i) {
        const wz::graphics::TextureTile& p = pieces[i];
        if (!p.surface || p.surface->GetDeviceSurface() != run.texture) continue;
        const float u = (corners[0].u + corners[1].u + corners[2].u) / 3.0f * static_cast<float>(p.surface->GetWidth());
        const float v = (corners[0].v + corners[1].v + corners[2].v) / 3.0f * static_cast<float>(p.surface->GetHeight());
        if (piece && !(u >= static_cast<float>(p.x) && u <= static_cast<float>(p.x + p.width) &&
                       v >= static_cast<float>(p.y) && v <= static_cast<float>(p.y + p.height)))
          continue;
        piece = &p;
        normalPiece = &normalPieces[i];
      }
      if (!piece || !normalPiece->surface || piece->width <= 0 || piece->height <= 0) continue;
      wz::video::CDeviceSurface* device = normalPiece->surface->GetDeviceSurface();
      if (!device || normalPiece->surface->GetWidth() <= 0 || normalPiece->surface->GetHeight() <= 0) continue;
      if (!group || group->normals != device) {
        group = &memo.Next();
        group->normals = device;
        group->picture = run.texture;
      }
      // From the picture piece's texels to the same place of the normal-map piece's.
      const float pictureWidth = static_cast<float>(piece->surface->GetWidth());
      const float pictureHeight = static_cast<float>(piece->surface->GetHeight());
      const float normalWidth = static_cast<float>(normalPiece->surface->GetWidth());
      const float normalHeight = static_cast<float>(normalPiece->surface->GetHeight());
      const float kx = static_cast<float>(normalPiece->width) / static_cast<float>(piece->width);
      const float ky = static_cast<float>(normalPiece->height) / static_cast<float>(piece->height);
      for (int k = 0; k < 3; ++k) {
        const wz::video::ScreenVertex& c = corners[k];
        const float u =
            (static_cast<float>(normalPiece->x) + (c.u * pictureWidth - static_cast<float>(piece->x)) * kx) /
            normalWidth;
        const float v =
            (static_cast<float>(normalPiece->y) + (c.v * pictureHeight - static_cast<float>(piece->y)) * ky) /
            normalHeight;
        group->vertices.push_back(wz::video::DualScreenVertex{c.x, c.y, c.z, c.rhw, (c.diffuse & 0xFF000000u) | colour,
                                                              vector, u, v, c.u, c.v});
      }
    }
  }
  return true;
}

}  // namespace

CLightPassScope::CLightPassScope(const wz::graphics::CRenderer* renderer, const wz::graphics::CImage* image) {
  PassMemo& memo = Memo();
  if (memo.active) return;
  memo.active = m_Active = true;
  memo.renderer = renderer;
  memo.image = image;
  memo.built = false;
}

CLightPassScope::~CLightPassScope() {
  if (!m_Active) return;
  PassMemo& memo = Memo();
  memo.active = false;
  memo.built = false;
  memo.renderer = nullptr;
  memo.image = nullptr;
}

bool DrawNormalMapped(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image, const LightHit& hit) {
  if (!renderer) return false;
  const wz::video::DeviceCaps& caps = renderer->GetBatch().GetCaps();
  if (!caps.dotProduct3 || caps.maxTextureBlendStages < 2 || caps.maxSimultaneousTextures < 2) return false;
  const wz::graphics::CAnimatedTexture* texture = image.GetTexture();
  if (!texture) return false;
  const wz::graphics::CAnimatedTexture* normalMap = CNormalMapTable::Instance().Find(texture);
  if (!normalMap) return false;
  const float time = image.GetTime();
  const wz::graphics::CTexture* picture = texture->GetTexture(time);
  const wz::graphics::CTexture* normals = normalMap->GetTexture(time);
  if (!picture || !normals) return false;

  const auto pack = [](float c) {
    // A component that is no number counts as 0; the range is checked before the conversion.
    if (std::isnan(c)) c = 0.0f;
    return static_cast<std::uint32_t>(std::clamp((std::clamp(c, -1.0f, 1.0f) + 1.0f) / 2.0f * 255.0f, 0.0f, 255.0f));
  };
  const std::uint32_t vector = 0xFF000000u | pack(hit.x) << 16 | pack(hit.y) << 8 | pack(hit.z);
  const std::uint32_t colour = static_cast<std::uint32_t>(Clamp255(hit.colour.r)) << 16 |
                               static_cast<std::uint32_t>(Clamp255(hit.colour.g)) << 8 |
                               static_cast<std::uint32_t>(Clamp255(hit.colour.b));
  PassMemo& memo = Memo();
  const bool inPass = memo.active && memo.renderer == renderer && memo.image == &image;
  if (inPass && memo.built && memo.picture == picture && memo.normals == normals) {
    // The same triangles as the pass's first light: only this light's colour and vector change.
    for (std::size_t g = 0; g < memo.count; ++g)
      for (wz::video::DualScreenVertex& v : memo.groups[g].vertices) {
        v.diffuse = (v.diffuse & 0xFF000000u) | colour;
        v.specular = vector;
      }
  } else {
    memo.built = false;
    if (!BuildNormalMapped(renderer, image, picture, normals, colour, vector, memo)) {
      memo.count = 0;
      return false;
    }
    memo.built = inPass;
    memo.picture = picture;
    memo.normals = normals;
  }
  if (memo.count == 0) return false;
  renderer->PushState();
  renderer->SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
  for (std::size_t g = 0; g < memo.count; ++g)
    renderer->RenderDotProductTriangles(memo.groups[g].normals, memo.groups[g].picture, memo.groups[g].vertices);
  renderer->PopState();
  return true;
}

CNormalMapTable& CNormalMapTable::Instance() {
  static CNormalMapTable* const table = new CNormalMapTable(&CNormalMapTable::ResolveByResourceId);
  return *table;
}

std::wstring CNormalMapTable::NormalMapId(const std::wstring& textureId) {
  if (textureId.find(L"_nm") == std::wstring::npos) return std::wstring();
  return textureId.substr(0, textureId.rfind(L'_'));
}

const wz::graphics::CAnimatedTexture* CNormalMapTable::ResolveByResourceId(
    const wz::graphics::CAnimatedTexture* texture) {
  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  if (!resources || !texture) return nullptr;
  const std::wstring id = NormalMapId(resources->GetTextureId(texture));
  return id.empty() ? nullptr : resources->GetTexture(id);
}

const wz::graphics::CAnimatedTexture* CNormalMapTable::Find(const wz::graphics::CAnimatedTexture* texture) {
  if (!texture) return nullptr;
  auto found = m_Table.find(texture);
  if (found != m_Table.end()) {
    const Entry& entry = found->second;
    const wz::graphics::CAnimatedTexture* map = entry.map.get();
    if (entry.texture.get() == texture && (map || !entry.hasMap)) return map;
  }
  const wz::graphics::CAnimatedTexture* map = m_Resolver ? m_Resolver(texture) : nullptr;
  m_Table[texture] = Entry{texture, map, map != nullptr};
  return map;
}

bool CDirectionalLight::Compute(const wz::graphics::CImage& image, const wz::misc::Matrix<float>& transform,
                                float strength, LightAccumulator* accumulator, int limit, LightHit& out) const {
  if (GetColor().a <= 0 || Saturated(accumulator, limit)) return false;
  out.colour = LightColour(GetColor(), strength, accumulator, limit);
  if (out.colour.r <= 0 && out.colour.g <= 0 && out.colour.b <= 0) return false;
  const wz::misc::Vector<float> e = FrameStep(RectCentre(image), transform, m_Direction, -10.0f);
  static const float s = 1.0f / std::sqrt(3.0f);
  out.x = s * e.X;
  out.y = -s * e.Y;
  out.z = s;
  out.offset = e;
  return true;
}

void CDirectionalLight::Illuminate(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                                   const wz::misc::Matrix<float>& transform, float strength,
                                   const wz::graphics::CAnimatedTexture* /*glow*/,
                                   LightAccumulator* accumulator) const {
  LightHit hit;
  if (Compute(image, transform, strength, accumulator, GetLightLimit(), hit)) DrawNormalMapped(renderer, image, hit);
}

wz::misc::Vector<float> CDirectionalLight::ShadowOffset(const wz::graphics::CImage& image,
                                                        const wz::misc::Matrix<float>& transform) const {
  const wz::misc::Vector<float> e = FrameStep(RectCentre(image), transform, m_Direction, 10.0f);
  return wz::misc::Vector<float>(e.X * m_ShadowDistance, e.Y * m_ShadowDistance);
}

void CDirectionalLight::DrawShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                                   const wz::misc::Matrix<float>& transform) const {
  if (!renderer || !image.GetTexture()) return;
  const wz::misc::Vector<float> offset = ShadowOffset(image, transform);
  renderer->PushState();
  wz::graphics::Color colour = renderer->GetColor();
  colour.Modulate(wz::graphics::Color(0, 0, 0, m_ShadowAlpha));
  renderer->SetColor(colour);
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(offset.X, offset.Y));
  image.Draw(renderer);
  renderer->PopState();
}

}  // namespace q5
