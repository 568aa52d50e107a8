// What the program's main menu shows, drawn the plain way with SDL alone (and libpng for the
// pictures), at the program's pace of one frame every 20 ms: a 1024x768 window, its renderer chosen
// as the program chooses it (accelerated where there is one, software otherwise). The screen is the
// game folder's "menu_main" window: the window picture (48x48, 16-pixel corners) boxed over the
// whole window, two centred labels and seven buttons (the first of the button picture's four
// frames boxed to 240x32, its caption centred) in the demo font. The window picture never changes,
// so it is composed once into a screen-sized texture and drawn with one plain copy; each text is
// composed once into a text image from the font's glyphs and drawn with one blended copy; the
// buttons' frames are boxed every frame, as they change under the mouse. frame_cpu.sh runs it beside
// the program and compares the CPU time the two take. Runs until the window is closed or for the
// seconds given; with --dump it draws one frame, writes it as a BMP file and ends (the check that
// it shows the program's picture).
//
// Usage: bare_frame <game folder> [seconds | --dump <file.bmp>] [profile text]
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct Picture {
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
};

// A PNG of the game folder as a blended texture; an empty picture when it cannot be read.
Picture Load(SDL_Renderer* r, const std::string& folder, const char* file) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = folder + "/" + file;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::fprintf(stderr, "bare_frame: cannot read %s\n", path.c_str());
    return p;
  }
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory on a little-endian machine
  std::vector<Uint32> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "bare_frame: cannot decode %s\n", path.c_str());
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
  if (!p.texture) return p;
  SDL_UpdateTexture(p.texture, nullptr, pixels.data(), p.width * 4);
  SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
  return p;
}

// A picture boxed over `at` from its part `source`: corners of a third of the part as they are,
// middles repeated whole, the last middle cut to what is left.
void Box(SDL_Renderer* r, SDL_Texture* t, SDL_Rect source, SDL_Rect at) {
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

// The demo font: each character's rectangle in the font picture and its advance.
struct Font {
  SDL_Rect glyph[256] = {};
  int advance[256] = {};
  int lineHeight = 0;  // a glyph's height
  int lineStep = 0;    // a line's height with the gap below it, which middle justification centres
};

// Reads the "Char" and "Font" lines of the font file (one element a line, as the game folder has it).
bool ReadFont(const std::string& path, Font& font) {
  std::ifstream in(path);
  std::string line;
  int pixHeight = 0, lineGap = 0, gap = 0, space = 0;
  while (std::getline(in, line)) {
    int code, x0, y0, x1, y1, width;
    if (const char* c = std::strstr(line.c_str(), "<Char ");
        c && std::sscanf(c, "<Char Code=\"%d\" Rect=\"%d %d %d %d\" Width=\"%d\"", &code, &x0, &y0, &x1, &y1, &width) == 6 &&
        code >= 0 && code < 256) {
      font.glyph[code] = {x0, y0, x1 - x0, y1 - y0 + 1};  // the bottom row is inside
      font.advance[code] = width;
    } else if (const char* f = std::strstr(line.c_str(), "<Font ")) {
      if (const char* p = std::strstr(f, "PixHeight=\"")) pixHeight = std::atoi(p + 11);
      if (const char* p = std::strstr(f, "SymbolGap=\"")) gap = std::atoi(p + 11);
      if (const char* p = std::strstr(f, " Space=\"")) space = std::atoi(p + 8);
      if (const char* p = std::strstr(f, "LineGap=\"")) lineGap = std::atoi(p + 9);
    }
  }
  for (int& a : font.advance) a += a ? gap : 0;
  // A space only moves the pen, by the font's own space width.
  font.glyph[' '] = {};
  font.advance[' '] = space + gap;
  font.lineHeight = pixHeight;
  font.lineStep = pixHeight + lineGap;
  return font.lineHeight > 0;
}

// A text composed once into an image of its own, and where it shows.
struct TextImage {
  SDL_Texture* texture = nullptr;
  SDL_Rect at{};
};

// `text` on one line, centred across `box` and in the middle of it (never above its top).
TextImage MakeText(SDL_Renderer* r, const Font& font, SDL_Texture* glyphs, const std::string& text, SDL_Rect box) {
  int width = 0;
  for (unsigned char c : text) width += font.advance[c];
  TextImage image;
  image.at = {box.x + (box.w - width) / 2, box.y + std::max(0, (box.h - font.lineStep) / 2), width, font.lineHeight};
  image.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, font.lineHeight);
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
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetTextureBlendMode(image.texture, SDL_BLENDMODE_BLEND);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_frame <game folder> [seconds | --dump <file.bmp>] [profile text]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool dump = argc > 3 && std::strcmp(argv[2], "--dump") == 0;
  const double seconds = argc > 2 && !dump ? std::atof(argv[2]) : 0.0;
  const int textArgument = dump ? 4 : 3;
  const std::string profile = argc > textArgument ? argv[textArgument] : "No profile yet";
  // As in the program: a window's own pixel buffer stays a plain buffer (this only matters to the
  // software renderer, which draws into it).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("bare_frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
  SDL_Renderer* r =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
  if (window && !r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!r) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) == 0) std::printf("bare_frame: renderer %s\n", info.name);
  std::fflush(stdout);

  const Picture frame = Load(r, folder, "images/gui/demo_window.png");
  const Picture button = Load(r, folder, "images/gui/demo_button.png");
  const Picture glyphs = Load(r, folder, "images/gui/demo_font.png");
  Font font;
  if (!frame.texture || !button.texture || !glyphs.texture || !ReadFont(folder + "/fonts/demo_font.xml", font)) {
    std::fprintf(stderr, "bare_frame: the menu's pictures or font did not load\n");
    return 1;
  }

  // The window picture boxed once over the whole screen.
  SDL_Texture* back = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
  SDL_SetRenderTarget(r, back);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  Box(r, frame.texture, {0, 0, frame.width, frame.height}, {0, 0, kWidth, kHeight});
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetTextureBlendMode(back, SDL_BLENDMODE_NONE);

  std::vector<TextImage> texts;
  texts.push_back(MakeText(r, font, glyphs.texture, "q5", {0, 80, kWidth, 20}));
  texts.push_back(MakeText(r, font, glyphs.texture, profile, {0, 120, kWidth, 20}));
  std::vector<SDL_Rect> buttons;
  const char* captions[] = {"Start", "Continue", "Profiles", "Options", "Records", "Credits", "Exit"};
  for (int i = 0; i < 7; ++i) {
    buttons.push_back({392, 200 + 44 * i, 240, 32});
    texts.push_back(MakeText(r, font, glyphs.texture, captions[i], buttons.back()));
  }
  const SDL_Rect normal{0, 0, button.width / 4, button.height};

  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  const Uint64 period = frequency / 50;
  Uint64 next = start;
  bool running = true;
  while (running) {
    if (!dump) {
      next += period;
      const Uint64 now = SDL_GetPerformanceCounter();
      if (next < now) next = now;
      SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    }
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    const double t = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
    if (seconds > 0.0 && t >= seconds) break;

    SDL_RenderCopy(r, back, nullptr, nullptr);
    for (const SDL_Rect& b : buttons) Box(r, button.texture, normal, b);
    for (const TextImage& text : texts) SDL_RenderCopy(r, text.texture, nullptr, &text.at);
    if (dump) {
      SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
      const bool read = shot && SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
      const bool saved = read && SDL_SaveBMP(shot, argv[3]) == 0;
      if (shot) SDL_FreeSurface(shot);
      if (!saved) std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
      return saved ? 0 : 1;
    }
    SDL_RenderPresent(r);
  }
  for (const TextImage& text : texts) SDL_DestroyTexture(text.texture);
  for (SDL_Texture* t : {back, frame.texture, button.texture, glyphs.texture}) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
