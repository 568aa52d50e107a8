// The start-up frame drawn the plain way with SDL alone, at the program's pace of one frame every
// 20 ms: a 1024x768 window, its renderer chosen as the program chooses it (accelerated where there
// is one, software otherwise), and every frame cleared, filled, outlined, crossed and circled
// straight on the window, then presented. frame_cpu.sh runs it beside the program and compares
// the CPU time the two take. Runs until the window is closed or for the seconds given.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
  // As in the program: a window's own pixel buffer stays a plain buffer (this only matters to the
  // software renderer, which draws into it).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  const int w = 1024;
  const int h = 768;
  SDL_Window* window = SDL_CreateWindow("bare_frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
  SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (window && !r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) == 0) std::printf("bare_frame: renderer %s\n", info.name);
  std::fflush(stdout);

  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 start = SDL_GetPerformanceCounter();
  const Uint64 period = frequency / 50;
  Uint64 next = start;
  bool running = true;
  while (running) {
    next += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (next < now) next = now;
    SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) running = false;
    if (seconds > 0.0 && static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency >= seconds) break;

    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, 16, 32, 64, 255);
    SDL_RenderFillRect(r, nullptr);
    SDL_SetRenderDrawColor(r, 200, 200, 200, 255);
    const SDL_FPoint box[] = {{0.5f, 0.5f}, {w - 0.5f, 0.5f}, {w - 0.5f, h - 0.5f}, {0.5f, h - 0.5f}, {0.5f, 0.5f}};
    SDL_RenderDrawLinesF(r, box, 5);
    SDL_RenderDrawLineF(r, 0.5f, 0.5f, w - 0.5f, h - 0.5f);
    SDL_RenderDrawLineF(r, w - 0.5f, 0.5f, 0.5f, h - 0.5f);
    SDL_FPoint circle[65];
    for (int i = 0; i <= 64; ++i) {
      const float a = 6.283f * static_cast<float>(i) / 64.0f;
      circle[i] = {w / 2.0f + h / 3.0f * std::cos(a), h / 2.0f + h / 3.0f * std::sin(a)};
    }
    SDL_RenderDrawLinesF(r, circle, 65);
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
