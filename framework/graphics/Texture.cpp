#include "framework/graphics/Texture.h"

#include "framework/graphics/Surface.h"

namespace wz::graphics {

TextureTile::TextureTile(CSurface* s, int px, int py, int w, int h, int ox, int oy)
    : x(px), y(py), width(w), height(h), offsetX(ox), offsetY(oy), surface(s) {
  if (surface) surface->AddRef();
  UpdateCoords();
}

TextureTile::TextureTile(const TextureTile& o)
    : x(o.x),
      y(o.y),
      width(o.width),
      height(o.height),
      offsetX(o.offsetX),
      offsetY(o.offsetY),
      left(o.left),
      top(o.top),
      right(o.right),
      bottom(o.bottom),
      surface(o.surface) {
  if (surface) surface->AddRef();
}

TextureTile& TextureTile::operator=(const TextureTile& o) {
  if (this == &o) return *this;
  if (o.surface) o.surface->AddRef();
  if (surface) surface->ReleaseRef();
  x = o.x;
  y = o.y;
  width = o.width;
  height = o.height;
  offsetX = o.offsetX;
  offsetY = o.offsetY;
  left = o.left;
  top = o.top;
  right = o.right;
  bottom = o.bottom;
  surface = o.surface;
  return *this;
}

TextureTile::~TextureTile() {
  if (surface) surface->ReleaseRef();
}

void TextureTile::UpdateCoords() {
  if (!surface || surface->GetWidth() <= 0 || surface->GetHeight() <= 0) return;
  const float sw = static_cast<float>(surface->GetWidth());
  const float sh = static_cast<float>(surface->GetHeight());
  left = static_cast<float>(x) / sw;
  top = static_cast<float>(y) / sh;
  right = static_cast<float>(x + width) / sw;
  bottom = static_cast<float>(y + height) / sh;
}

CTexture::CTexture(CSurface* surface) {
  if (surface) m_Tiles.emplace_back(surface, 0, 0, surface->GetWidth(), surface->GetHeight(), 0, 0);
  Build();
}

CTexture::CTexture(const TextureTile& tile) : m_Tiles{tile} { Build(); }

CTexture::CTexture(const std::vector<TextureTile>& tiles) : m_Tiles(tiles) { Build(); }

void CTexture::Build() {
  int w = 0;
  int h = 0;
  for (TextureTile& t : m_Tiles) {
    t.UpdateCoords();
    if (t.offsetX + t.width > w) w = t.offsetX + t.width;
    if (t.offsetY + t.height > h) h = t.offsetY + t.height;
  }
  m_Rect = wz::misc::Rect<int>(0, 0, w, h);
}

}  // namespace wz::graphics
