#pragma once
// The level's lights: colour and id shared by every light, the lighting pass a light runs on each
// image the level draws, and the directional light that shades and shadows the level from one
// side. Light adds to an image; the optional accumulator keeps the sum of all lights on one image
// per channel within the light limit. The drawing routines are in LightDraw.cpp.
//
// Main thread only.

#include <functional>
#include <map>
#include <string>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Vector.h"
#include "framework/graphics/AnimatedTexture.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
}
namespace wz::graphics {
class CImage;
class CRenderer;
}  // namespace wz::graphics

namespace q5 {

// What the lights on one image have added so far, per channel.
struct LightAccumulator {
  int r = 0;
  int g = 0;
  int b = 0;
};

// The most all lights together add to one channel of one image: "max_lightning" of Constants >
// "light" (0 when absent), read at the first call.
int GetLightLimit();

// The light's colour at strength k: every channel times alpha * k / 255, truncated and clamped to
// 0..255; with an accumulator, red, green and blue are cut to what the limit still allows and added
// to it.
wz::graphics::Color LightColour(const wz::graphics::Color& light, float k, LightAccumulator* accumulator, int limit);

// The unit vector towards a light and the colour it adds, as the normal-mapped pass takes them.
struct LightHit {
  wz::graphics::Color colour;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // The light's position in the image's frame, relative to the image rectangle's centre.
  wz::misc::Vector<float> offset;
};

// A point light (radii, position, colour) on an image drawn with transform T at strength k: false
// when it adds nothing; the accumulator takes what it adds.
bool ComputePointLight(float inner, float outer, const wz::misc::Vector<float>& position,
                       const wz::graphics::Color& colour, const wz::graphics::CImage& image,
                       const wz::misc::Matrix<float>& transform, float k, LightAccumulator* accumulator, int limit,
                       LightHit& out);

// The point-light pass on an image (also the level editor's light control): the normal-mapped
// drawing with the light's vector and colour, then, with a glow texture, the glow frame chosen by
// the distance from the image's centre, drawn additively over the image.
void LightImage(wz::graphics::CRenderer* renderer, float inner, float outer, const wz::misc::Vector<float>& position,
                const wz::graphics::Color& colour, const wz::graphics::CImage& image,
                const wz::misc::Matrix<float>& transform, float k, const wz::graphics::CAnimatedTexture* glow,
                LightAccumulator* accumulator);

// The glow frame for a light at `offset` from the centre of an image of that size: floor(frames *
// p), p falling from 0.9 at the centre to 0 at half the image's diagonal.
int GlowFrame(const wz::misc::Vector<float>& offset, int width, int height, int frames);

// The normal map of a texture: the texture named by the part of its id before the last "_" when
// the id contains "_nm", else none. Each texture is resolved once; the answer, none included, is
// kept while the texture lives. An answer whose texture or normal map has been destroyed since
// (a resource group unloaded, another texture made at the same address) is resolved again, so the
// table never hands out a texture that is gone.
class CNormalMapTable {
 public:
  using Resolver = std::function<const wz::graphics::CAnimatedTexture*(const wz::graphics::CAnimatedTexture*)>;
  // The resolver finds the normal map of a texture not in the table yet.
  explicit CNormalMapTable(Resolver resolver) : m_Resolver(std::move(resolver)) {}
  // The one table of the run, resolving through the resource manager.
  static CNormalMapTable& Instance();
  // The resolver of the run: the id from the resource manager, the rule above.
  static const wz::graphics::CAnimatedTexture* ResolveByResourceId(const wz::graphics::CAnimatedTexture* texture);
  // The normal-map id of a texture id: the part before the last "_" when the id contains "_nm";
  // empty otherwise.
  static std::wstring NormalMapId(const std::wstring& textureId);

  const wz::graphics::CAnimatedTexture* Find(const wz::graphics::CAnimatedTexture* texture);
  std::size_t GetSize() const { return m_Table.size(); }

 private:
  struct Entry {
    wz::graphics::TextureRef texture;
    wz::graphics::TextureRef map;
    bool hasMap = false;
  };
  Resolver m_Resolver;
  std::map<const wz::graphics::CAnimatedTexture*, Entry> m_Table;
};

// The normal-mapped lighting of an image: for every texture piece of the image's shown frame, its
// screen vertices drawn additively through the device's dot-product stages, the piece of the
// normal map at the same place of the normal map's frame against the light vector (x, y, z packed
// into a colour, each (c + 1) / 2 x 255), times the light's colour and the picture's alpha. Nothing
// (false) without a renderer whose device has the dot product in two stages with two textures, for
// an image whose texture has no normal map, when the image or its normal map has no frame at the
// image's time, or when the image gives no screen vertices (a box image); true when it drew.
bool DrawNormalMapped(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image, const LightHit& hit);

// While one lives, the lights' passes on `image` under `renderer` run with the renderer's state and
// the image left as they were at its start (a light's glow pushes and pops its own state): the
// first DrawNormalMapped of that image builds its vertices, and the later ones take them again with
// their own colour and vector, instead of placing the picture once more for every light. Scopes do
// not nest; one for another image or renderer changes nothing.
class CLightPassScope {
 public:
  CLightPassScope(const wz::graphics::CRenderer* renderer, const wz::graphics::CImage* image);
  ~CLightPassScope();
  CLightPassScope(const CLightPassScope&) = delete;
  CLightPassScope& operator=(const CLightPassScope&) = delete;

 private:
  bool m_Active = false;
};

class CLight {
 public:
  CLight() : m_Color(0, 0, 0, 0) {}
  virtual ~CLight() = default;
  CLight(const CLight&) = default;
  CLight& operator=(const CLight&) = default;

  // "color" (packed or "#" form) when present, and "id".
  virtual bool Load(const wz::core::CSettingsGroup& element);
  // This light's pass on an image drawn with `transform` at `strength`; `glow` is a point
  // light's glow texture (null for none).
  virtual void Illuminate(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                          const wz::misc::Matrix<float>& transform, float strength,
                          const wz::graphics::CAnimatedTexture* glow, LightAccumulator* accumulator) const = 0;
  // The shadow of an image; nothing in the base.
  virtual void DrawShadow(wz::graphics::CRenderer* /*renderer*/, const wz::graphics::CImage& /*image*/,
                          const wz::misc::Matrix<float>& /*transform*/) const {}
  virtual void DebugDraw(wz::graphics::CRenderer* /*renderer*/) const {}

  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }

 private:
  // The alpha is the light's strength; 0 switches it off.
  wz::graphics::Color m_Color;
  std::wstring m_Id;
};

class CDirectionalLight : public CLight {
 public:
  CDirectionalLight() = default;

  // The base's attributes, then "dir_x" and "dir_y" (0 when absent) through SetDirection, then
  // "shadow_dist" and "shadow_alpha" when present.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // A "dir_light" child of `parent`: "id", "color", "dir_x", "dir_y", "shadow_dist",
  // "shadow_alpha".
  void Save(wz::misc::CXmlElement& parent) const;

  // Shades the image from the side facing against the direction (the glow is not used).
  void Illuminate(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                  const wz::misc::Matrix<float>& transform, float strength, const wz::graphics::CAnimatedTexture* glow,
                  LightAccumulator* accumulator) const override;
  // The image in black at the shadow alpha, moved by the shadow distance along the direction;
  // nothing for an image without a texture.
  void DrawShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                  const wz::misc::Matrix<float>& transform) const override;
  // What Illuminate hands to the normal-mapped pass; false when it adds nothing.
  bool Compute(const wz::graphics::CImage& image, const wz::misc::Matrix<float>& transform, float strength,
               LightAccumulator* accumulator, int limit, LightHit& out) const;
  // The shadow's offset for an image drawn with `transform`.
  wz::misc::Vector<float> ShadowOffset(const wz::graphics::CImage& image, const wz::misc::Matrix<float>& transform) const;

  // Ignored for a vector shorter than 0.001 or with a part that is not a finite number; stored as
  // given otherwise (not normalised: only its way counts).
  void SetDirection(const wz::misc::Vector<float>& direction);
  const wz::misc::Vector<float>& GetDirection() const { return m_Direction; }
  float GetShadowDistance() const { return m_ShadowDistance; }
  void SetShadowDistance(float distance) { m_ShadowDistance = distance; }
  int GetShadowAlpha() const { return m_ShadowAlpha; }
  void SetShadowAlpha(int alpha) { m_ShadowAlpha = alpha; }

 private:
  wz::misc::Vector<float> m_Direction{1.0f, 0.0f};
  float m_ShadowDistance = 5.0f;
  int m_ShadowAlpha = 255;
};

}  // namespace q5
