#pragma once
// What the plain SDL2 baselines of the widget benchmarks draw with: the game folder's PNG pictures
// read by libpng into SDL textures, a picture boxed over a rectangle (corners as they are, middles
// repeated whole, the last cut to fit: the frame the widgets' box pictures make) or boxed once into
// a picture of its own where one size is drawn many times, and the demo
// font read from its file, its texts composed once into text images that are drawn with one copy.

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace wz::bench {

// A PNG file as a blended ARGB texture; null when it cannot be read.
inline SDL_Texture* LoadPngTexture(SDL_Renderer* r, const std::string& path, int* width = nullptr,
                                   int* height = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory on a little-endian machine
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     static_cast<int>(image.width), static_cast<int>(image.height));
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, pixels.data(), static_cast<int>(image.width) * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  if (width) *width = static_cast<int>(image.width);
  if (height) *height = static_cast<int>(image.height);
  return t;
}

// The part `source` of a picture boxed over `at`: corners of a third of the part, middles repeated
// whole, the last middle cut to what is left.
inline void DrawBox(SDL_Renderer* r, SDL_Texture* t, SDL_Rect source, SDL_Rect at) {
  const int cw = source.w / 3, ch = source.h / 3, mw = source.w - 2 * cw, mh = source.h - 2 * ch;
  const auto row = [&](int srcY, int srcH, int y) {
    SDL_Rect s{source.x, srcY, cw, srcH}, d{at.x, y, cw, srcH};
    SDL_RenderCopy(r, t, &s, &d);
    int x = at.x + cw;
    for (; x + mw <= at.x + at.w - cw; x += mw) {
      s = {source.x + cw, srcY, mw, srcH};
      d = {x, y, mw, srcH};
      SDL_RenderCopy(r, t, &s, &d);
    }
    if (const int rest = at.x + at.w - cw - x; rest > 0) {
      s = {source.x + cw, srcY, rest, srcH};
      d = {x, y, rest, srcH};
      SDL_RenderCopy(r, t, &s, &d);
      x += rest;
    }
    s = {source.x + cw + mw, srcY, cw, srcH};
    d = {x, y, cw, srcH};
    SDL_RenderCopy(r, t, &s, &d);
  };
  row(source.y, ch, at.y);
  int y = at.y + ch;
  for (; y + mh <= at.y + at.h - ch; y += mh) row(source.y + ch, mh, y);
  if (const int rest = at.y + at.h - ch - y; rest > 0) {
    row(source.y + ch, rest, y);
    y += rest;
  }
  row(source.y + ch + mh, ch, y);
}

// The part `source` of a picture boxed once into a picture of its own of `width` x `height`, for a
// box of one size drawn many times with one copy each.
inline SDL_Texture* MakeBoxImage(SDL_Renderer* r, SDL_Texture* t, SDL_Rect source, int width, int height) {
  SDL_Texture* image = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!image) return nullptr;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, image);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(t, &blend);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  DrawBox(r, t, source, {0, 0, width, height});
  SDL_SetTextureBlendMode(t, blend);
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_BLEND);
  return image;
}

// A bitmap font of one-byte characters: each glyph's rectangle in the font picture, its advance.
struct BitmapFont {
  SDL_Rect glyph[256] = {};
  int advance[256] = {};
  int lineHeight = 0;  // a glyph's height
  int lineStep = 0;    // a line with the gap below it, which middle justification centres
  int padLeft = 0;

  // Reads the "Font" and "Char" elements of a font file written one element a line, as the game
  // folder's are; a space only moves the pen, by the font's own space width.
  bool Read(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    int pixHeight = 0, lineGap = 0, gap = 0, space = 0;
    while (std::getline(in, line)) {
      int code, x0, y0, x1, y1, width;
      if (const char* c = std::strstr(line.c_str(), "<Char ");
          c && std::sscanf(c, "<Char Code=\"%d\" Rect=\"%d %d %d %d\" Width=\"%d\"", &code, &x0, &y0, &x1, &y1,
                           &width) == 6 &&
          code >= 0 && code < 256) {
        glyph[code] = {x0, y0, x1 - x0, y1 - y0 + 1};  // the bottom row is inside
        advance[code] = width;
      } else if (const char* f = std::strstr(line.c_str(), "<Font ")) {
        if (const char* p = std::strstr(f, "PixHeight=\"")) pixHeight = std::atoi(p + 11);
        if (const char* p = std::strstr(f, "LineGap=\"")) lineGap = std::atoi(p + 9);
        if (const char* p = std::strstr(f, "SymbolGap=\"")) gap = std::atoi(p + 11);
        if (const char* p = std::strstr(f, " Space=\"")) space = std::atoi(p + 8);
        if (const char* p = std::strstr(f, "Padding=\"")) padLeft = std::atoi(p + 9);
      }
    }
    for (int& a : advance) a += a ? gap : 0;
    glyph[' '] = {};
    advance[' '] = space + gap;
    lineHeight = pixHeight;
    lineStep = pixHeight + lineGap;
    return lineHeight > 0;
  }
  int Width(const std::string& text) const {
    int width = 0;
    for (unsigned char c : text) width += advance[c];
    return width;
  }
};

// A text composed once into an image of its own, and where it shows.
struct TextImage {
  SDL_Texture* texture = nullptr;
  SDL_Rect at{};
};

// `text` on one line in `box`: at its left and top, or centred across it and in its middle (never
// left of its left or above its top).
inline TextImage MakeTextImage(SDL_Renderer* r, const BitmapFont& font, SDL_Texture* glyphs, const std::string& text,
                               SDL_Rect box, bool centred) {
  const int width = std::max(1, font.Width(text));
  TextImage image;
  image.at = centred ? SDL_Rect{box.x + std::max(0, (box.w - width) / 2), box.y + std::max(0, (box.h - font.lineStep) / 2),
                                width, font.lineHeight}
                     : SDL_Rect{box.x - font.padLeft, box.y, width, font.lineHeight};
  image.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, font.lineHeight);
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, image.texture);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_SetTextureBlendMode(glyphs, SDL_BLENDMODE_NONE);
  int x = 0;
  for (unsigned char c : text) {
    const SDL_Rect& g = font.glyph[c];
    const SDL_Rect d{x, 0, g.w, g.h};
    if (g.w > 0 && g.h > 0) SDL_RenderCopy(r, glyphs, &g, &d);
    x += font.advance[c];
  }
  SDL_SetTextureBlendMode(glyphs, SDL_BLENDMODE_BLEND);
  SDL_SetRenderTarget(r, previous);
  SDL_SetTextureBlendMode(image.texture, SDL_BLENDMODE_BLEND);
  return image;
}

}  // namespace wz::bench
