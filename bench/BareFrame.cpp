// What the program's start screen draws, drawn the plain way with SDL alone (and libpng for the
// pictures), at the program's pace of one frame every 20 ms: a 1024x768 window, its renderer chosen
// as the program chooses it (accelerated where there is one, software otherwise), and every frame
// the virtual screen (cleared, filled, outlined, crossed and circled) with the demo level over it,
// 800x600 in the middle: the same pictures of the game folder at the level's places, each with its
// shadow (a copy modulated to black at alpha 120, offset along the level's light), the panel, the
// stone, the twelve bricks and the floor, the star moving and turning, the ball flying with its
// animation, a trail of particles and a glow about it (one geometry call each). frame_cpu.sh runs it beside the program
// and compares the CPU time the two take. Runs until the window is closed or for the seconds given.
//
// Usage: bare_frame <game folder> [seconds]
#include <SDL.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The level's 800x600 in the middle of the virtual screen.
constexpr float kLevelX = (kWidth - 800) / 2.0f;
constexpr float kLevelY = (kHeight - 600) / 2.0f;
// The demo level's directional light: 6 pixels along (0.6, 0.8), alpha 120.
constexpr float kShadowX = 6.0f * 0.6f;
constexpr float kShadowY = 6.0f * 0.8f;
constexpr Uint8 kShadowAlpha = 120;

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

// A picture placed in the level: its centre, size and turn (degrees), and the part of its texture.
struct Placed {
  const Picture* picture;
  float x, y, w, h;
  double angle;
  SDL_Rect source;
};

void Draw(SDL_Renderer* r, const Placed& p, float dx, float dy) {
  const SDL_FRect at{kLevelX + p.x - p.w / 2.0f + dx, kLevelY + p.y - p.h / 2.0f + dy, p.w, p.h};
  const SDL_Rect* source = p.source.w > 0 ? &p.source : nullptr;
  if (p.angle == 0.0)
    SDL_RenderCopyF(r, p.picture->texture, source, &at);
  else
    SDL_RenderCopyExF(r, p.picture->texture, source, &at, p.angle, nullptr, SDL_FLIP_NONE);
}

// One particle of the ball's trail: where it was emitted and when (seconds).
struct Spark {
  float x, y, born, life;
};

// An upright square of half-side `half` about (x, y) for one geometry call.
void AddQuad(std::vector<SDL_Vertex>& vertices, std::vector<int>& indices, float x, float y, float half, SDL_Color c) {
  const int base = static_cast<int>(vertices.size());
  vertices.push_back({{x - half, y - half}, c, {0, 0}});
  vertices.push_back({{x + half, y - half}, c, {1, 0}});
  vertices.push_back({{x - half, y + half}, c, {0, 1}});
  vertices.push_back({{x + half, y + half}, c, {1, 1}});
  for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(base + k);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_frame <game folder> [seconds]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0.0;
  // As in the program: a window's own pixel buffer stays a plain buffer (this only matters to the
  // software renderer, which draws into it).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("bare_frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
  SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (window && !r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    std::fprintf(stderr, "bare_frame: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) == 0) std::printf("bare_frame: renderer %s\n", info.name);
  std::fflush(stdout);

  const Picture panel = Load(r, folder, "images/level/demo_panel.png");
  const Picture stone = Load(r, folder, "images/level/demo_stone.png");
  const Picture star = Load(r, folder, "images/level/demo_star.png");
  const Picture ball = Load(r, folder, "images/level/demo_ball.png");
  const Picture spark = Load(r, folder, "images/level/demo_spark.png");
  const Picture green = Load(r, folder, "images/bricks/demo_green.png");
  const Picture yellow = Load(r, folder, "images/bricks/demo_yellow.png");
  const Picture metal = Load(r, folder, "images/bricks/demo_metal.png");
  for (const Picture* p : {&panel, &stone, &star, &ball, &spark, &green, &yellow, &metal})
    if (!p->texture) return 1;
  SDL_SetTextureBlendMode(spark.texture, SDL_BLENDMODE_BLEND);

  // The still pictures in layer order: the panel, the stone, the bricks and the floor.
  std::vector<Placed> still;
  still.push_back({&panel, 420, 470, 300, 160, 0.0, {}});
  still.push_back({&stone, 250, 420, 160, 100, 0.0, {}});
  for (int i = 0; i < 12; ++i) still.push_back({i % 2 ? &yellow : &green, 70.0f + 60.0f * i, 50, 50, 26, 0.0, {}});
  still.push_back({&metal, 400, 590, 800, 20, 0.0, {}});

  std::vector<Spark> trail;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  float ballX = 650.0f, ballY = 540.0f, velocityX = 78.0f, velocityY = -260.0f;
  constexpr float kBall = 32.0f;  // a frame of the ball's four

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
    const float t = static_cast<float>(static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency);
    if (seconds > 0.0 && t >= seconds) break;

    // The ball flies 20 ms a frame inside the level and leaves a spark every frame or two.
    ballX += velocityX * 0.02f;
    ballY += velocityY * 0.02f;
    if (ballX < kBall / 2 || ballX > 800 - kBall / 2) velocityX = -velocityX;
    if (ballY < kBall / 2 || ballY > 580 - kBall / 2) velocityY = -velocityY;
    for (int k = 0; k < 2; ++k)
      trail.push_back({ballX, ballY, t, 0.35f + 0.05f * static_cast<float>(trail.size() % 3)});
    std::size_t alive = 0;
    for (const Spark& s : trail)
      if (t - s.born < s.life && alive < 60) trail[alive++] = s;
    trail.resize(alive);
    // The star moves from (300, 400) to (600, 400) and back in 3 s, turning by up to 72 degrees.
    const float phase = std::fmod(t, 6.0f) / 3.0f;
    const float along = phase < 1.0f ? phase : 2.0f - phase;
    const Placed starNow{&star, 300.0f + 300.0f * along, 400, 96, 96, 72.0 * along, {}};
    const int frame = static_cast<int>(t / 0.06f) % 4;
    const Placed ballNow{&ball, ballX, ballY, kBall, kBall, 0.0, {frame * 32, 0, 32, 32}};

    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, 16, 32, 64, 255);
    SDL_RenderFillRect(r, nullptr);
    SDL_SetRenderDrawColor(r, 200, 200, 200, 255);
    const SDL_FPoint box[] = {{0.5f, 0.5f}, {kWidth - 0.5f, 0.5f}, {kWidth - 0.5f, kHeight - 0.5f},
                              {0.5f, kHeight - 0.5f}, {0.5f, 0.5f}};
    SDL_RenderDrawLinesF(r, box, 5);
    SDL_RenderDrawLineF(r, 0.5f, 0.5f, kWidth - 0.5f, kHeight - 0.5f);
    SDL_RenderDrawLineF(r, kWidth - 0.5f, 0.5f, 0.5f, kHeight - 0.5f);
    SDL_FPoint circle[65];
    for (int i = 0; i <= 64; ++i) {
      const float a = 6.283f * static_cast<float>(i) / 64.0f;
      circle[i] = {kWidth / 2.0f + kHeight / 3.0f * std::cos(a), kHeight / 2.0f + kHeight / 3.0f * std::sin(a)};
    }
    SDL_RenderDrawLinesF(r, circle, 65);

    // Shadows first, then the pictures, as the level draws them.
    for (const Picture* p : {&panel, &stone, &star, &ball, &green, &yellow, &metal}) {
      SDL_SetTextureColorMod(p->texture, 0, 0, 0);
      SDL_SetTextureAlphaMod(p->texture, kShadowAlpha);
    }
    for (const Placed& p : still) Draw(r, p, kShadowX, kShadowY);
    Draw(r, starNow, kShadowX, kShadowY);
    Draw(r, ballNow, kShadowX, kShadowY);
    for (const Picture* p : {&panel, &stone, &star, &ball, &green, &yellow, &metal}) {
      SDL_SetTextureColorMod(p->texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(p->texture, 255);
    }
    for (const Placed& p : still) Draw(r, p, 0.0f, 0.0f);
    Draw(r, starNow, 0.0f, 0.0f);

    // The trail: sparks shrinking and fading with age, in one geometry call, under the ball.
    vertices.clear();
    indices.clear();
    for (const Spark& s : trail) {
      const float age = (t - s.born) / s.life;
      const float half = 8.0f * (1.6f - 1.2f * age) / 2.0f;
      const SDL_Color c{static_cast<Uint8>(200 - 200 * age), static_cast<Uint8>(200 - 80 * age),
                        static_cast<Uint8>(160 - 80 * age), static_cast<Uint8>(255 - 55 * age)};
      const float x = kLevelX + s.x, y = kLevelY + s.y;
      AddQuad(vertices, indices, x, y, half, c);
    }
    if (!vertices.empty())
      SDL_RenderGeometry(r, spark.texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                         static_cast<int>(indices.size()));
    // The glow: a dozen large sparks about the ball, added.
    vertices.clear();
    indices.clear();
    for (int i = 0; i < 12; ++i) {
      const float half = 14.0f + static_cast<float>(i % 3);
      const float x = kLevelX + ballX + static_cast<float>(i % 4) - 1.5f;
      const float y = kLevelY + ballY + static_cast<float>(i / 4) - 1.0f;
      const SDL_Color c{90, 230, 120, 220};
      AddQuad(vertices, indices, x, y, half, c);
    }
    SDL_SetTextureBlendMode(spark.texture, SDL_BLENDMODE_ADD);
    SDL_RenderGeometry(r, spark.texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_SetTextureBlendMode(spark.texture, SDL_BLENDMODE_BLEND);
    Draw(r, ballNow, 0.0f, 0.0f);
    SDL_RenderPresent(r);
  }
  for (const Picture* p : {&panel, &stone, &star, &ball, &spark, &green, &yellow, &metal})
    SDL_DestroyTexture(p->texture);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
