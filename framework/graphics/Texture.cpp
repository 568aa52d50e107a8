/*
 * Assembles a texture from surface rectangles and answers size, pixel and buffer requests for the
 * whole. Each tile holds one reference on its surface through construction, copy, assignment and
 * destruction, so the tile vector can be copied freely. All constructors but the default end in
 * Build, which refreshes the tiles' coordinates and derives the bounding rectangle that PixelAt
 * later uses as its row width. Buffer calls go to each distinct surface once, while Pixel searches
 * the tiles in list order and reads the surface's buffer, which must have been created or loaded
 * beforehand.
 */
#include "framework/graphics/Texture.h"

#include <set>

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

// The new surface gains its reference before the old one loses its own, so the count does not dip
// in between when both tiles name the same surface.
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
  // Without a usable surface size the earlier coordinates stay as they are, which also avoids a
  // division by zero.
  if (!surface || surface->GetWidth() <= 0 || surface->GetHeight() <= 0) return;
  const float sw = static_cast<float>(surface->GetWidth());
  const float sh = static_cast<float>(surface->GetHeight());
  // With x 64 and width 32 on a surface 256 wide, left is 0.25 and right is 0.375.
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

// Tiles at offsets 0 and 256 with widths 256 and 44 give a width of 300. Gaps between tiles count
// towards the rectangle.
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

namespace {

// Calls `f` once for each distinct surface of the tiles.
template <typename F>
void ForEachSurface(const std::vector<TextureTile>& tiles, F f) {
  // A repeated insert of the same pointer reports false, so tiles cut from one surface trigger the
  // call only once.
  std::set<CSurface*> seen;
  for (const TextureTile& t : tiles)
    if (t.surface && seen.insert(t.surface).second) f(*t.surface);
}

}  // namespace

void CTexture::CreateBuffer() const {
  ForEachSurface(m_Tiles, [](CSurface& s) {
    // An existing buffer is kept, so pixels already in it survive.
    if (!s.GetBuffer()) s.CreateBuffer();
  });
}

void CTexture::LoadBuffer() const {
  ForEachSurface(m_Tiles, [](CSurface& s) { s.LoadBuffer(); });
}

void CTexture::DropBuffer() const {
  ForEachSurface(m_Tiles, [](CSurface& s) { s.DropBuffer(); });
}

void CTexture::CommitBits() const {
  ForEachSurface(m_Tiles, [](CSurface& s) { s.Upload(); });
}

void CTexture::Invalidate() const {
  ForEachSurface(m_Tiles, [](CSurface& s) { s.Invalidate(); });
}

std::uint32_t CTexture::Pixel(int x, int y) const {
  for (const TextureTile& t : m_Tiles) {
    // The first covering tile settles the result, even when that is 0; tiles behind it are not
    // consulted.
    if (x < t.offsetX || y < t.offsetY || x >= t.offsetX + t.width || y >= t.offsetY + t.height) continue;
    if (!t.surface) return 0;
    const std::uint32_t* buffer = t.surface->GetBuffer();
    const int sx = x - t.offsetX + t.x;
    const int sy = y - t.offsetY + t.y;
    // A tile rectangle reaching outside its surface reads nothing there.
    if (!buffer || sx < 0 || sy < 0 || sx >= t.surface->GetWidth() || sy >= t.surface->GetHeight()) return 0;
    return buffer[static_cast<std::size_t>(sy) * static_cast<std::size_t>(t.surface->GetWidth()) +
                  static_cast<std::size_t>(sx)];
  }
  return 0;
}

std::uint32_t CTexture::PixelAt(int index) const {
  // The width check guards the division below. At width 300, index 650 becomes (50, 2); an index
  // past the last row finds no tile and gives 0.
  if (m_Rect.Width <= 0 || index < 0) return 0;
  return Pixel(index % m_Rect.Width, index / m_Rect.Width);
}

}  // namespace wz::graphics
