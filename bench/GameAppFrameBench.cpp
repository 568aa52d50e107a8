// One frame of the game's application (the tick injected, so the frame never waits) against one
// frame of the framework application drawing the same start-up frame, both on a 1024x768
// offscreen window with the software device: what the game's application adds to a frame (the
// reload check, the physics step and fetch, the root widget, the counters, the debug and overlay
// switches). Both frames are read back and compared before timing.
//
// Runs in a folder of its own (a temporary one with a "game.xml", the player's data in another);
// repeat with --benchmark_repetitions=5 for the spread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Q5App.h"
#include "app/StartupFrame.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "tests/support/GameAppFolder.h"

namespace {

constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// The framework application with the same start-up frame and screen.
class BaseApp : public wz::core::CApplication {
 public:
  void Draw(wz::graphics::CRenderer* renderer) override {
    q5::DrawStartupFrame(renderer);
    CApplication::Draw(renderer);
  }
};

// The application on its host, initialised on the 1024x768 screen; one frame is pace, update, render.
struct Running {
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<wz::core::CApplication> app;

  bool Start(std::unique_ptr<wz::core::CApplication> made, bool game) {
    app = std::move(made);
    app->SetSystemIntegration(&host);
    if (!app->Init()) return false;
    if (!game) {
      app->GetRenderer()->SetSourceResolution(kWidth, kHeight);
      app->ChangeScreenMode(false, true, kWidth, kHeight);
    }
    return host.GetWindowHandle() != nullptr;
  }
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0;
    int h = 0;
    app->GetRenderer()->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }
};

// The game's application with the same start-up frame under its root widget (the program itself
// opens on its load window).
class GameApp : public q5::CQ5App {
 public:
  using q5::CQ5App::CQ5App;
  void Draw(wz::graphics::CRenderer* renderer) override {
    q5::DrawStartupFrame(renderer);
    q5::CQ5App::Draw(renderer);
  }
};

std::unique_ptr<wz::core::CApplication> MakeGame() {
  auto game = std::make_unique<GameApp>(wz::core::CTimeManager::ClockSource(), std::make_unique<wz::test::NoWaitTick>());
  return game;
}

void BM_GameAppFrame(benchmark::State& state) {
  Running running;
  if (!running.Start(MakeGame(), true)) return state.SkipWithError("no game application");
  for (int i = 0; i < 10; ++i) running.Frame();
  for (auto _ : state) running.Frame();
}
BENCHMARK(BM_GameAppFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameworkAppFrame(benchmark::State& state) {
  Running running;
  if (!running.Start(std::make_unique<BaseApp>(), false)) return state.SkipWithError("no application");
  for (int i = 0; i < 10; ++i) running.Frame();
  for (auto _ : state) running.Frame();
}
BENCHMARK(BM_FrameworkAppFrame)->Unit(benchmark::kMicrosecond);

// The same picture from both before anything is timed.
bool SamePicture() {
  std::vector<std::uint32_t> game;
  std::vector<std::uint32_t> base;
  {
    Running running;
    if (!running.Start(MakeGame(), true)) return false;
    for (int i = 0; i < 3; ++i) running.Frame();
    game = running.Pixels();
  }
  {
    Running running;
    if (!running.Start(std::make_unique<BaseApp>(), false)) return false;
    for (int i = 0; i < 3; ++i) running.Frame();
    base = running.Pixels();
  }
  return !game.empty() && game == base;
}

}  // namespace

int main(int argc, char** argv) {
  wz::test::GameAppFolder folder;
  folder.WriteSettings();
  const bool same = SamePicture();
  if (!same) std::fprintf(stderr, "game_app_frame_bench: the two frames differ\n");
  int result = 1;
  if (same) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    result = 0;
  }
  return result;
}
