// What the program's main menu shows, drawn the plain way with SDL alone (and libpng for the
// pictures), at the program's pace of one frame every 20 ms: a 1024x768 window, its renderer chosen
// as the program chooses it (accelerated where there is one, software otherwise). The screen is the
// game folder's "menu_main" window: the window picture (48x48, 16-pixel corners) boxed over the
// whole window, two centred labels, a note and eight buttons (the first of the button picture's
// four frames boxed to 240x32, its caption centred; "Continue" greyed, as for a player without a
// saved game) in the demo font. The window picture never changes, so it is composed once into a
// screen-sized texture and drawn with one plain copy; each text is composed once into a text image
// from the font's glyphs and drawn with one blended copy; the
// buttons' frames are boxed every frame, as they change under the mouse. frame_cpu.sh runs it beside
// the program and compares the CPU time the two take. Runs until the window is closed or for the
// seconds given; with --dump it draws one frame, writes it as a BMP file and ends (the check that
// it shows the program's picture).
//
// Usage: bare_frame <game folder> [seconds | --dump <file.bmp>] [profile text]
#include <SDL.h>
#include <png.h>

#include "bench/SdlPictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using wz::bench::BitmapFont;
using wz::bench::DrawBox;
using wz::bench::LoadPngTexture;
using wz::bench::MakeTextImage;
using wz::bench::TextImage;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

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

  int frameWidth = 0, frameHeight = 0, buttonWidth = 0, buttonHeight = 0;
  SDL_Texture* frame = LoadPngTexture(r, folder + "/images/gui/demo_window.png", &frameWidth, &frameHeight);
  SDL_Texture* button = LoadPngTexture(r, folder + "/images/gui/demo_button.png", &buttonWidth, &buttonHeight);
  SDL_Texture* glyphs = LoadPngTexture(r, folder + "/images/gui/demo_font.png");
  BitmapFont font;
  if (!frame || !button || !glyphs || !font.Read(folder + "/fonts/demo_font.xml")) {
    std::fprintf(stderr, "bare_frame: the menu's pictures or font did not load\n");
    return 1;
  }

  // The window picture boxed once over the whole screen.
  SDL_Texture* back = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
  SDL_SetRenderTarget(r, back);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  DrawBox(r, frame, {0, 0, frameWidth, frameHeight}, {0, 0, kWidth, kHeight});
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetTextureBlendMode(back, SDL_BLENDMODE_NONE);

  // A player without a saved game: "Continue" (the second button) greyed, its note beside it.
  constexpr int kGreyedButton = 1;
  constexpr Uint8 kGrey = 128;
  std::vector<TextImage> texts;
  texts.push_back(MakeTextImage(r, font, glyphs, "q5", {0, 80, kWidth, 20}, true));
  texts.push_back(MakeTextImage(r, font, glyphs, profile, {0, 120, kWidth, 20}, true));
  texts.push_back(MakeTextImage(r, font, glyphs, "No saved game", {648, 250, 360, 20}, false));
  std::vector<SDL_Rect> buttons;
  const char* captions[] = {"Start", "Continue", "Profiles", "Options", "Records", "Credits", "Level editor", "Exit"};
  for (int i = 0; i < 8; ++i) {
    buttons.push_back({392, 200 + 44 * i, 240, 32});
    texts.push_back(MakeTextImage(r, font, glyphs, captions[i], buttons.back(), true));
    if (i == kGreyedButton) SDL_SetTextureColorMod(texts.back().texture, kGrey, kGrey, kGrey);
  }
  const SDL_Rect normal{0, 0, buttonWidth / 4, buttonHeight};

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
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const Uint8 m = i == kGreyedButton ? kGrey : 255;
      SDL_SetTextureColorMod(button, m, m, m);
      DrawBox(r, button, normal, buttons[i]);
    }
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
  for (SDL_Texture* t : {back, frame, button, glyphs}) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
