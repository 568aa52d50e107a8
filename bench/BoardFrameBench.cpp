// One update frame of the demo board in a level with 20 balls and 100 bricks, beside the same
// frame with a board built without its particle systems (no flames, no glow), in one run.
//
// Both scenes load the game folder's demo board ("demo_board" of "properties/Templates.xml", its
// pictures, and the board constants, effects and particles of "properties/constants.xml",
// "effects.xml" and "particle.xml"); the bare one drops the constants' flame systems and central
// system before its board is made. Each frame the mouse moves the board along a sine over the
// level (so the flames keep changing), the physics steps 20 ms and the level updates.
//   BM_Frame/flames, BM_Frame/bare     the update frame: mouse, physics step and fetch, Update
//   BM_Draw/flames, BM_Draw/bare       the level's drawing of a frame (reported apart)
//   BM_BoardDraw/flames, /bare         the board's own drawing (pieces and particles) alone: the same
//                                      still frame every time (warm: a device that keeps a repeated
//                                      frame draws nothing)
//   BM_BoardDrawCold/flames, /bare     the same with the board's alpha 255 and 254 in turn, so that
//                                      every frame differs from the last and is drawn (cold)
//   BM_SdlBoardDraw/flames, /bare      the same still board drawn by a plain SDL2 program on its own
//                                      software renderer, alpha 255 and 254 in turn: the board's PNG
//                                      pictures as textures, the six pieces as alpha-modulated copies
//                                      (the middle's last animation frame cut from its four-frame
//                                      strip), each flame's left and right particles in one geometry
//                                      call of its picture (additive flame, blended smoke), then the
//                                      glow's in one more, each particle two triangles split from
//                                      its top-left corner (rasterised; split the other way SDL
//                                      stretches each upright one into a copy of its own)
// The pair is BM_BoardDrawCold against BM_SdlBoardDraw; goal: at most 1.2x.
// Before timing, both scenes run the same 50 frames and must agree, frame by frame, on the board's
// place and size and the number of balls in play (the balls' own paths differ in the last digits:
// the particles draw from the same random generator as the bounces' deviation), and the flames
// must show particles while the bare board has none; and the still board of each scene, drawn by
// the software device and by the SDL2 program, must be the same picture: a channel within 2 levels
// of blending rounding, beyond that at most kEdgePixels pixels, plus two rows and two columns per
// live particle, at both alphas: SDL's rasteriser takes a textured triangle's far texel row and
// column one in (the device places its texels so that it does not), so a particle's picture may
// shift by a texel from there.
//
// Run: scripts/build Release board_frame_bench && build/release/bench/board_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "bench/GameBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "bench/SdlPictures.h"
#include "framework/base/TextConv.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kLevelWidth = 800.0f;
constexpr float kLevelHeight = 600.0f;
constexpr float kTickMs = 20.0f;

const char kLevel[] = "<?xml version=\"1.0\"?><level><layer/></level>";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The constants without the board's flame systems and central system.
std::string BareConstants(std::string xml) {
  const std::size_t from = xml.find("<board_flame_systems>");
  const std::string end = "</board_flame_systems>";
  const std::size_t to = xml.find(end);
  if (from != std::string::npos && to != std::string::npos) xml.erase(from, to + end.size() - from);
  const std::string central = "central_particle_system=\"board_glow\"";
  const std::size_t at = xml.find(central);
  if (at != std::string::npos) xml.replace(at, central.size(), "central_particle_system=\"\"");
  return xml;
}

class Scene : public wz::bench::GameScene {
 public:
  // Keeps `ok` false from the first failed step on, naming it.
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "board scene: %s failed\n", what);
    ok = ok && condition;
  }

  explicit Scene(bool flames) {
    AttachGameTimers();
    time.Update();
    ok = true;
    Need(EnterFolder(WZ_DATA_DIR), "entering the game folder");
    // The services before the property files, as the game has them.
    wz::core::SetApplicationServices(this);
    for (const wchar_t* file : {L"properties/Templates.xml", L"properties/effects.xml", L"properties/particle.xml"})
      Need(settings.LoadXml(file), "a property file");
    const std::string constants = ReadText("properties/constants.xml");
    Need(settings.LoadXmlString(flames ? constants : BareConstants(constants)), "the constants");
    Need(OpenDevice(kWidth, kHeight), "the renderer");
    wz::core::CSettings pictures;
    Need(pictures.LoadXml(L"properties/board_resources.xml"), "the pictures");
    resources->LoadResources(pictures);

    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, kLevelWidth, kLevelHeight);
    q5::le::CLevelData record;
    Need(record.LoadContent(kLevel, sizeof kLevel - 1), "the level record");
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 10; ++column) {
        q5::CBrickPtrT brick(new q5::CBrick(nullptr));
        brick->GetBody().SetBox(50.0f, 26.0f);
        wz::bench::MakeStaticBrick(*brick, 150.0f + 55.0f * column, 40.0f + 30.0f * row);
        level->AddBrick(brick);
      }
    for (int i = 0; i < 20; ++i) {
      q5::CBallPtrT ball(new q5::CBall(nullptr));
      wz::bench::LaunchBall(*ball, 60.0f + 35.0f * i, 400.0f + 7.0f * (i % 5), 1.0f + 0.1f * i);
      level->AddBall(ball);
      balls.push_back(ball.get());
    }
    board = new q5::CBoard(nullptr);
    Need(board->LoadTemplate(settings.GetChild(L"Templates").GetChildByAttributeRef(L"board_template", L"id",
                                                                                   L"demo_board")),
         "the board template");
    level->SetBoard(board);
    // Into play: the title, then the creation stand-ins end.
    for (int i = 0; i < 3; ++i) Step();
    Need(level->GetCurrentStage() >= q5::LevelStageGameplay, "the level's start");
  }
  ~Scene() override {
    level->Reset();
    level.reset();
    board.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Step() {
    ++frame;
    Tick(kTickMs);
    const float x = kLevelWidth / 2.0f + 300.0f * std::sin(static_cast<float>(frame) * 0.05f);
    level->OnMouseMove(wz::misc::Vector<int>(static_cast<int>(x), 500));
    StepPhysics(kTickMs);
    level->UpdateAll();
  }
  void Draw() { DrawLevel(*level); }
  void BoardDraw() {
    renderer->BeginScene();
    board->Render(renderer.get());
    renderer->EndScene();
  }
  int FlameParticles() const {
    int count = board->GetCentralSystem().GetParticleCount();
    for (const auto& flame : board->GetFlames())
      count += flame.left->GetParticleCount() + flame.right->GetParticleCount();
    return count;
  }

  bool ok = false;
  std::vector<q5::CBall*> balls;
  q5::CBoardPtrT board;
  std::unique_ptr<q5::CLevel> level;

 private:
  long frame = 0;
};

// The physics manager is one for the process: each scene is built, checked and timed on its own,
// the other one released first.
std::unique_ptr<Scene>& Current() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

struct Record {
  std::vector<float> values;
  int particles = 0;
};

Record Run(bool flames, int frames) {
  Current().reset();
  Current() = std::make_unique<Scene>(flames);
  Scene& scene = *Current();
  Record record;
  if (!scene.ok) return record;
  for (int i = 0; i < frames; ++i) {
    scene.Step();
    record.values.push_back(scene.board->GetPos().X);
    record.values.push_back(scene.board->GetSize().X);
    record.values.push_back(static_cast<float>(scene.level->EnumBalls()));
  }
  record.particles = scene.FlameParticles();
  return record;
}

// The still board of a scene drawn by a plain SDL2 program on a software renderer of its own:
// what it knows of the board (place, dip, middle width and size) read once, the pictures its PNG
// files.
class SdlBoard {
 public:
  explicit SdlBoard(Scene& scene) {
    if (!renderer) return;
    q5::CBoard& b = *scene.board;
    // A still board between size changes shows its middle's last frame.
    if (b.GetTransitionTime() > 0.0001f) return;
    const std::string folder = std::string(WZ_DATA_DIR) + "/images/board/";
    const std::string size = wz::misc::WideToUtf8(q5::CBoard::GetSizeName(b.GetCurrentState()));
    int stripWidth = 0, stripHeight = 0, topWidth = 0, topHeight = 0, sideWidth = 0, sideHeight = 0;
    mid = wz::bench::LoadPngTexture(renderer, folder + "mid_" + size + ".png", &stripWidth, &stripHeight);
    midTop = wz::bench::LoadPngTexture(renderer, folder + "mid_top_" + size + ".png", &topWidth, &topHeight);
    left = wz::bench::LoadPngTexture(renderer, folder + "left.png", &sideWidth, &sideHeight);
    leftTop = wz::bench::LoadPngTexture(renderer, folder + "left_top.png");
    right = wz::bench::LoadPngTexture(renderer, folder + "right.png");
    rightTop = wz::bench::LoadPngTexture(renderer, folder + "right_top.png");
    flame = wz::bench::LoadPngTexture(renderer, folder + "flame.png");
    smoke = wz::bench::LoadPngTexture(renderer, folder + "smoke.png");
    glow = wz::bench::LoadPngTexture(renderer, folder + "glow.png");
    if (!mid || !midTop || !left || !leftTop || !right || !rightTop || !flame || !smoke || !glow) return;
    SDL_SetTextureBlendMode(flame, SDL_BLENDMODE_ADD);
    SDL_SetTextureBlendMode(glow, SDL_BLENDMODE_ADD);

    // The pieces: the middle's frames side by side in its strip, the sides' tops above them, the
    // lower pieces dipped.
    const int frameWidth = stripWidth / kMiddleFrames;
    const float x = b.GetPos().X, top = b.GetPos().Y - kBoardHeight / 2.0f, low = top - b.GetDip() + topHeight;
    const float middleX = x - frameWidth / 2.0f;
    const float leftX = x - b.GetCurrentWidth() / 2.0f - b.GetLeftSideWidth(), rightX = x + b.GetCurrentWidth() / 2.0f;
    const SDL_Rect lastFrame{frameWidth * (kMiddleFrames - 1), 0, frameWidth, stripHeight};
    const SDL_Rect lastTopFrame{frameWidth * (kMiddleFrames - 1), 0, frameWidth, topHeight};
    const float sw = static_cast<float>(sideWidth);
    pieces = {{mid, lastFrame, {middleX, low, float(frameWidth), float(stripHeight)}},
              {midTop, lastTopFrame, {middleX, top, float(frameWidth), float(topHeight)}},
              {left, {0, 0, sideWidth, sideHeight}, {leftX, low, sw, float(sideHeight)}},
              {leftTop, {0, 0, sideWidth, topHeight}, {leftX, top, sw, float(topHeight)}},
              {right, {0, 0, sideWidth, sideHeight}, {rightX, low, sw, float(sideHeight)}},
              {rightTop, {0, 0, sideWidth, topHeight}, {rightX, top, sw, float(topHeight)}}};
    // The particle systems in drawing order: per flame its left and right systems, then the glow.
    const std::vector<q5::CBoardParticleSystems::Flame>& flames = b.GetFlames();
    for (std::size_t i = 0; i < flames.size(); ++i)
      batches.push_back({i == 0 ? flame : smoke, kFlameSide, {flames[i].left.get(), flames[i].right.get()}});
    batches.push_back({glow, kGlowSide, {&b.GetCentralSystem()}});
  }
  ~SdlBoard() {
    for (SDL_Texture* t : {mid, midTop, left, leftTop, right, rightTop, flame, smoke, glow})
      if (t) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (target) SDL_FreeSurface(target);
  }
  SdlBoard(const SdlBoard&) = delete;
  SdlBoard& operator=(const SdlBoard&) = delete;

  bool Ready() const { return !pieces.empty(); }
  // The board at `alpha`, as the board's own alpha modulates its pieces and particles.
  void Draw(int alpha = 255) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Piece& p : pieces) {
      SDL_SetTextureAlphaMod(p.texture, static_cast<Uint8>(alpha));
      SDL_RenderCopyF(renderer, p.texture, &p.source, &p.at);
    }
    for (const Batch& batch : batches) {
      vertices.clear();
      indices.clear();
      for (const q5::CCompositeParticleSystem* composite : batch.systems)
        for (int k = 0; k < composite->GetSystemCount(); ++k) {
          const std::size_t first = vertices.size();
          wz::bench::AppendParticleQuads(composite->GetSystem(k), batch.side, vertices, indices, true);
          if (alpha != 255)
            for (std::size_t v = first; v < vertices.size(); ++v)
              vertices[v].color.a = static_cast<Uint8>(vertices[v].color.a * alpha / 255);
          if (!composite->IsStaticSystem(k)) continue;
          for (std::size_t v = first; v < vertices.size(); ++v) {
            vertices[v].position.x += composite->GetPosition().X;
            vertices[v].position.y += composite->GetPosition().Y;
          }
        }
      if (!indices.empty())
        SDL_RenderGeometry(renderer, batch.texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
    }
    SDL_RenderFlush(renderer);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
  // The pixels that may differ from the device's particles: two columns and two rows per particle
  // (see the top of the file).
  std::size_t ParticleEdgePixels() const {
    double edges = 0;
    for (const Batch& batch : batches)
      for (const q5::CCompositeParticleSystem* composite : batch.systems)
        for (int k = 0; k < composite->GetSystemCount(); ++k) {
          const wz::graphics::CParticleSystem& system = composite->GetSystem(k);
          for (int i = 0; i < system.IsStopped(); ++i) {
            const wz::graphics::Particle& p = system.GetParticles()[i];
            if (p.Size >= 0.0f && std::isfinite(p.Size))
              edges += 2 * (std::ceil(batch.side * std::fabs(p.ScaleX) * p.Size) +
                            std::ceil(batch.side * std::fabs(p.ScaleY) * p.Size) + 1);
          }
        }
    return static_cast<std::size_t>(edges);
  }

 private:
  static constexpr int kMiddleFrames = 4;  // the middle pictures' animation: four frames in a row
  static constexpr float kBoardHeight = 40.0f;
  static constexpr float kFlameSide = 16.0f;  // the flame and smoke pictures' side
  static constexpr float kGlowSide = 8.0f;
  struct Piece {
    SDL_Texture* texture;
    SDL_Rect source;
    SDL_FRect at;
  };
  struct Batch {
    SDL_Texture* texture;
    float side;
    std::vector<const q5::CCompositeParticleSystem*> systems;
  };

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture *mid = nullptr, *midTop = nullptr, *left = nullptr, *leftTop = nullptr, *right = nullptr,
              *rightTop = nullptr, *flame = nullptr, *smoke = nullptr, *glow = nullptr;
  std::vector<Piece> pieces;
  std::vector<Batch> batches;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

constexpr std::size_t kEdgePixels = 16;
// The board's alpha, and the one the cold drawing alternates with it: a frame that differs from
// the last, which the device cannot take for the one it still shows.
constexpr int kAlpha = 255;
constexpr int kOtherAlpha = 254;

Scene* Prepared(bool flames) {
  Current().reset();
  Current() = std::make_unique<Scene>(flames);
  for (int i = 0; i < 20; ++i) Current()->Step();
  return Current().get();
}

// The still board of each scene drawn both ways gives the same picture.
bool SameBoardPictures() {
  for (bool flames : {true, false}) {
    Scene& scene = *Prepared(flames);
    SdlBoard sdl(scene);
    if (!scene.ok || !sdl.Ready()) {
      std::fprintf(stderr, "the SDL board did not build\n");
      return false;
    }
    for (int alpha : {kAlpha, kOtherAlpha}) {
      scene.board->SetAlpha(static_cast<float>(alpha));
      scene.BoardDraw();
      sdl.Draw(alpha);
      const std::size_t allowed = kEdgePixels + sdl.ParticleEdgePixels();
      const std::vector<std::uint32_t> project = scene.Pixels(), plain = sdl.Pixels();
      const std::string exact = wz::bench::CompareFrames(project, plain, 0, "the board");
      std::printf("%s board at alpha %d: %s (at most %zu allowed)\n", flames ? "flaming" : "bare", alpha,
                  exact.empty() ? "the same to 2 levels" : exact.c_str(), allowed);
      const std::string why = wz::bench::CompareFrames(project, plain, allowed, "the board");
      if (!why.empty()) {
        std::fprintf(stderr, "the %s board drawn with SDL: %s\n", flames ? "flaming" : "bare", why.c_str());
        return false;
      }
    }
    scene.board->SetAlpha(static_cast<float>(kAlpha));
  }
  return true;
}

bool Checked() {
  static const bool checked = [] {
    const Record flames = Run(true, 50);
    const Record bare = Run(false, 50);
    Current().reset();
    if (flames.values.empty() || flames.values.size() != bare.values.size()) {
      std::fprintf(stderr, "a scene did not build\n");
      return false;
    }
    for (std::size_t i = 0; i < flames.values.size(); ++i)
      if (std::fabs(flames.values[i] - bare.values[i]) > 1e-3f) {
        std::fprintf(stderr, "the scenes differ at value %zu: %f against %f\n", i, flames.values[i], bare.values[i]);
        return false;
      }
    if (flames.particles == 0 || bare.particles != 0) {
      std::fprintf(stderr, "particles: %d with flames, %d bare\n", flames.particles, bare.particles);
      return false;
    }
    const bool same = SameBoardPictures();
    Current().reset();
    return same;
  }();
  return checked;
}

Scene* Prepare(benchmark::State& state, bool flames) {
  if (!Checked()) {
    state.SkipWithError("the scenes did not build or differ");
    return nullptr;
  }
  return Prepared(flames);
}

void BM_Frame(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->Step();
  state.counters["particles"] = scene->FlameParticles();
  Current().reset();
}

void BM_Draw(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->Draw();
  Current().reset();
}

void BM_BoardDraw(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  for (auto _ : state) scene->BoardDraw();
  Current().reset();
}

// The board drawn at alpha 255 and 254 in turn: every frame differs from the last.
void BM_BoardDrawCold(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  int frame = 0;
  for (auto _ : state) {
    scene->board->SetAlpha(static_cast<float>(++frame % 2 ? kOtherAlpha : kAlpha));
    scene->BoardDraw();
  }
  Current().reset();
}

void BM_SdlBoardDraw(benchmark::State& state) {
  Scene* scene = Prepare(state, state.range(0) != 0);
  if (!scene) return;
  SdlBoard sdl(*scene);
  if (!sdl.Ready()) return state.SkipWithError("the SDL board did not build");
  int frame = 0;
  for (auto _ : state) sdl.Draw(++frame % 2 ? kOtherAlpha : kAlpha);
  Current().reset();
}

}  // namespace

BENCHMARK(BM_Frame)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardDraw)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardDrawCold)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlBoardDraw)->ArgName("flames")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
