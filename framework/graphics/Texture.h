#pragma once
// A texture: a rectangle of pixels assembled from pieces (tiles) of surfaces.

#include <cstdint>
#include <vector>

#include "framework/core/Rect.h"

namespace wz::graphics {

class CSurface;

// One piece of a texture: a rectangle of a surface placed at an offset in the texture. Holding a
// tile counts as a use of its surface.
struct TextureTile {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int offsetX = 0;
  int offsetY = 0;
  // Texture coordinates of the rectangle in its surface.
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  CSurface* surface = nullptr;

  TextureTile() = default;
  TextureTile(CSurface* surface, int x, int y, int width, int height, int offsetX, int offsetY);
  TextureTile(const TextureTile& o);
  TextureTile& operator=(const TextureTile& o);
  ~TextureTile();

  // Recomputes the texture coordinates from the surface's size.
  void UpdateCoords();
};

class CTexture {
 public:
  // No tiles, zero rectangle.
  CTexture() = default;
  // Single-tile texture spanning the entire surface.
  explicit CTexture(CSurface* surface);
  explicit CTexture(const TextureTile& tile);
  explicit CTexture(const std::vector<TextureTile>& tiles);

  // (0, 0, largest offset x + width, largest offset y + height) of the tiles.
  const wz::misc::Rect<int>& GetRect() const { return m_Rect; }
  int GetWidth() const { return m_Rect.Width; }
  int GetHeight() const { return m_Rect.Height; }
  const std::vector<TextureTile>& GetTiles() const { return m_Tiles; }

  // Pixel access through the tiles' surface buffers.
  // Allocates a cleared buffer for any tile surface lacking one.
  void CreateBuffer() const;
  // Reads back every distinct tile surface from the device (shared surfaces only once).
  void LoadBuffer() const;
  // Every tile's surface frees its buffer.
  void DropBuffer() const;
  // Each distinct surface of the tiles uploads its buffer to its device surface, once.
  void CommitBits() const;
  // The 0xAARRGGBB value at texture position (x, y): from the first tile that covers the point;
  // 0 when none does or its surface has no buffer.
  std::uint32_t Pixel(int x, int y) const;
  // The pixel at a linear index (x = index % width, y = index / width).
  std::uint32_t PixelAt(int index) const;
  // Releases the device surfaces of the tiles (restored from their files on demand).
  void Invalidate() const;

 private:
  void Build();
  std::vector<TextureTile> m_Tiles;
  wz::misc::Rect<int> m_Rect;
};

}  // namespace wz::graphics
