// The game's still menu screens against a plain SDL2 program drawing the same picture.
//
// The game: the real application (`CQ5App`, the tick injected) on the shipped game folder and a
// fresh player folder, on a 1024x768 offscreen window with the software device; one frame is the
// application's update and render, as the program runs it 50 times a second. Two screens: the
// main menu the program opens on, and the difficulty dialog over a paused game (a new game of the
// first campaign; the level asks for the difficulty).
//   BM_MainMenu, BM_DifficultyDialog            the still screen as the program draws it
//   BM_MainMenuDrawn, BM_DifficultyDialogDrawn  the same drawn every frame, as when something on
//                                               it changes (a window event before each frame tells
//                                               the device the window may have lost its picture):
//                                               what the window covers is still left out
//   BM_MainMenuWhole, BM_DifficultyDialogWhole  drawn every frame with nothing kept or left out
//                                               by the device, as over a game that moves; the
//                                               paused level and the shade under the dialog,
//                                               which covers the window opaquely, are left out by
//                                               the game window and the shade themselves
//   BM_LevelInPlay, BM_LevelUnderHint            the first level of the first campaign in play
//                                               (the ball on the board, the level and its
//                                               background moving), and the same level paused
//                                               under a first-sight hint bubble: the level's
//                                               picture under the translucent shade, the bubble
//                                               over it; goal: the hint at most 1.2x the play
//   BM_SdlMainMenu, BM_SdlDifficultyDialog      a plain SDL2 program on SDL's software renderer
//                                               drawing the same picture the way a competent SDL
//                                               programmer would: the window picture, which never
//                                               changes, boxed once into a screen-sized texture and
//                                               drawn with one unblended copy; the buttons' frame
//                                               (all of one size) boxed once into a picture and
//                                               copied for each button; each text composed once into a text image from the
//                                               font's glyphs, one copy each; and presented
// Before timing, each menu screen of the game is read back and compared with the plain program's
// frame: they must be the same pixel for pixel (the colour channels; the target's alpha is not part
// of the picture). CPU times are the process's, the device's drawing threads included.
//
// Run: scripts/build Release menu_frame_bench && build/release/bench/menu_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
// "--frames=<n>" times exactly n frames of each, so that instruction counts (valgrind
// --tool=callgrind --collect-atstart=no --toggle-collect='*TimedFrames*', one run per benchmark
// through --benchmark_filter) compare the forms on a loaded machine.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Q5App.h"
#include "bench/BenchSupport.h"
#include "bench/SdlPictures.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/BaseWindow.h"
#include "game/data/GameOptions.h"
#include "game/data/Profile.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/screens/GameWindow.h"
#include "platform/video/Video.h"
#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// ---- the game -----------------------------------------------------------------------------------

struct Game {
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;

  // As the program starts, without the load window's branding: everything loaded, then the main
  // script, which opens the main menu.
  bool Start() {
    app = wz::test::MakeGameApp(host);
    if (!app->Init() || !host.GetWindowHandle()) return false;
    app->Load();
    app->RunMainScript();
    return true;
  }
  void Frame() {
    app->WaitForFrame();
    app->UpdateFrame();
    app->RenderFrame();
  }
  // Frames at the program's pace until `done` holds, at most `seconds` long.
  template <class Done>
  bool RunUntil(Done done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::wstring MainId() const {
    wz::gui::CBaseWindow* w = app->GetMainWindow();
    return w ? w->GetId() : std::wstring();
  }
  std::wstring OverId() const {
    wz::gui::CBaseWindow* w = app->GetMainWindow();
    wz::gui::CBaseWindow* over = w ? w->GetChildWindow() : nullptr;
    return over ? over->GetId() : std::wstring();
  }
  wz::video::CDevice* Device() const { return app->GetRenderer()->GetBatch().GetDevice(); }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    app->GetRenderer()->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return w == kWidth && h == kHeight ? pixels : std::vector<std::uint32_t>();
  }
};

Game* g_Game = nullptr;

// ---- the plain program --------------------------------------------------------------------------

struct Screen {
  struct Text {
    std::string text;
    SDL_Rect at;
    bool centred = true;
  };
  struct Button {
    std::string caption;  // centred on the button frame
    SDL_Rect at;
    bool greyed = false;  // a button the menu disables: frame and caption modulated by grey
  };
  std::vector<Text> labels;
  std::vector<Button> buttons;
};

// The grey the menus modulate a disabled button with.
constexpr Uint8 kGreyed = 128;

Screen MainMenu() {
  Screen s;
  // A fresh player: no saved game, so "Continue" is greyed with a note beside it.
  s.labels = {{"q5", {0, 80, kWidth, 20}},
              {"No profile yet", {0, 120, kWidth, 20}},
              {"No saved game", {648, 250, 360, 20}, false}};
  const char* captions[] = {"Start", "Continue", "Profiles", "Options", "Records", "Credits", "Level editor", "Exit"};
  for (int i = 0; i < 8; ++i) s.buttons.push_back({captions[i], {392, 200 + 44 * i, 240, 32}, i == 1});
  return s;
}

Screen DifficultyDialog() {
  Screen s;
  s.labels = {{"Difficulty", {0, 80, kWidth, 20}}};
  const char* captions[] = {"Easy", "Normal", "Hard", "Expert"};
  for (int i = 0; i < 4; ++i) s.buttons.push_back({captions[i], {392, 200 + 44 * i, 240, 32}});
  return s;
}

class Plain {
 public:
  bool Open(const Screen& screen) {
    const std::string folder = WZ_DATA_DIR;
    m_Target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    m_R = m_Target ? SDL_CreateSoftwareRenderer(m_Target) : nullptr;
    if (!m_R) return false;
    int frameWidth = 0, frameHeight = 0, buttonWidth = 0, buttonHeight = 0;
    m_Frame = wz::bench::LoadPngTexture(m_R, folder + "/images/gui/demo_window.png", &frameWidth, &frameHeight);
    m_Button = wz::bench::LoadPngTexture(m_R, folder + "/images/gui/demo_button.png", &buttonWidth, &buttonHeight);
    m_Glyphs = wz::bench::LoadPngTexture(m_R, folder + "/images/gui/demo_font.png");
    wz::bench::BitmapFont font;
    if (!m_Frame || !m_Button || !m_Glyphs || !font.Read(folder + "/fonts/demo_font.xml")) return false;
    m_Back = SDL_CreateTexture(m_R, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
    SDL_SetRenderTarget(m_R, m_Back);
    SDL_SetRenderDrawColor(m_R, 0, 0, 0, 255);
    SDL_RenderClear(m_R);
    wz::bench::DrawBox(m_R, m_Frame, {0, 0, frameWidth, frameHeight}, {0, 0, kWidth, kHeight});
    SDL_SetRenderTarget(m_R, nullptr);
    SDL_SetTextureBlendMode(m_Back, SDL_BLENDMODE_NONE);
    for (const Screen::Text& label : screen.labels)
      m_Texts.push_back({wz::bench::MakeTextImage(m_R, font, m_Glyphs, label.text, label.at, label.centred), false});
    for (const Screen::Button& button : screen.buttons) {
      m_Buttons.push_back({button.at, button.greyed});
      m_Texts.push_back({wz::bench::MakeTextImage(m_R, font, m_Glyphs, button.caption, button.at, true), button.greyed});
    }
    m_ButtonBox = wz::bench::MakeBoxImage(m_R, m_Button, {0, 0, buttonWidth / 4, buttonHeight}, 240, 32);
    return m_ButtonBox != nullptr;
  }
  ~Plain() {
    for (const auto& t : m_Texts) SDL_DestroyTexture(t.image.texture);
    for (SDL_Texture* t : {m_Back, m_ButtonBox, m_Frame, m_Button, m_Glyphs})
      if (t) SDL_DestroyTexture(t);
    if (m_R) SDL_DestroyRenderer(m_R);
    if (m_Target) SDL_FreeSurface(m_Target);
  }
  void Frame() {
    SDL_RenderCopy(m_R, m_Back, nullptr, nullptr);
    for (const ShownButton& b : m_Buttons) Copy(m_ButtonBox, b.at, b.greyed);
    for (const ShownText& text : m_Texts) Copy(text.image.texture, text.image.at, text.greyed);
    SDL_RenderPresent(m_R);
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    SDL_RenderReadPixels(m_R, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), kWidth * 4);
    return pixels;
  }

 private:
  SDL_Surface* m_Target = nullptr;
  SDL_Renderer* m_R = nullptr;
  SDL_Texture* m_Frame = nullptr;
  SDL_Texture* m_Button = nullptr;
  SDL_Texture* m_Glyphs = nullptr;
  SDL_Texture* m_Back = nullptr;
  SDL_Texture* m_ButtonBox = nullptr;
  struct ShownButton {
    SDL_Rect at;
    bool greyed;
  };
  struct ShownText {
    wz::bench::TextImage image;
    bool greyed;
  };
  void Copy(SDL_Texture* texture, const SDL_Rect& at, bool greyed) {
    const Uint8 m = greyed ? kGreyed : 255;
    SDL_SetTextureColorMod(texture, m, m, m);
    SDL_RenderCopy(m_R, texture, nullptr, &at);
  }
  std::vector<ShownText> m_Texts;
  std::vector<ShownButton> m_Buttons;
};

// Pixels that differ in a colour channel.
std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return static_cast<std::size_t>(-1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += ((a[i] ^ b[i]) & 0xFFFFFFu) != 0;
  return n;
}

// ---- the benchmarks -----------------------------------------------------------------------------

enum class Shown { kMainMenu, kDifficultyDialog, kLevel, kHint };
Shown g_Shown = Shown::kMainMenu;

// Brings the game to the screen: the main menu through the menus' own call; the dialog by
// starting a new game of the first campaign and asking the game window for it the way the level
// does when the level the constants name ends (the game pauses and the menus show the dialog over
// it; the player's "shown once" flag is cleared first, so that every visit shows it). Then the
// window's opening zoom and the shade's fade settle.
bool Show(Shown screen) {
  Game& game = *g_Game;
  if (screen == g_Shown) return true;
  if (screen == Shown::kLevel || screen == Shown::kHint) {
    // A new game of the first campaign, from the main menu, without the difficulty question.
    if (!Show(Shown::kMainMenu)) return false;
    q5::CGameOptions::Instance().SetDifDialogShowed(true);
    q5::CGameWindow* window = nullptr;
    const auto playing = [&] {
      window = dynamic_cast<q5::CGameWindow*>(game.app->GetMainWindow());
      return window != nullptr && game.OverId().empty();
    };
    if (!game.app->GetMainLua()->Run("menus.start_campaign(0)") || !game.RunUntil(playing, 30.0)) return false;
    game.RunUntil([] { return false; }, 2.0);
    if (screen == Shown::kHint) {
      // A profile that has seen no hint yet, then a bonus's first-sight hint in the middle of the
      // field, as when its capsule first falls.
      static int profiles = 0;
      q5::CProfileManager::Instance().CreateProfile(L"bench " + std::to_wstring(++profiles), true);
      q5::ShowBonusBubbleHelp(L"demo_fast", wz::misc::Vector<float>(400, 300), wz::misc::Vector<float>(30, 30));
      if (!game.RunUntil([&] { return window->IsPaused() && !game.OverId().empty(); }, 30.0)) return false;
      game.RunUntil([] { return false; }, 2.0);
    }
    g_Shown = screen;
    return true;
  }
  if (screen == Shown::kMainMenu) {
    if (!game.app->GetMainLua()->Run("menus.show_main()") ||
        !game.RunUntil([&] { return game.MainId() == L"menu_main"; }, 30.0))
      return false;
  } else {
    q5::CGameWindow* window = nullptr;
    const auto started = [&] {
      window = dynamic_cast<q5::CGameWindow*>(game.app->GetMainWindow());
      return window != nullptr;
    };
    if (!game.app->GetMainLua()->Run("menus.start_campaign(0)") || !game.RunUntil(started, 30.0)) return false;
    game.RunUntil([] { return false; }, 1.0);
    q5::CGameOptions::Instance().SetDifDialogShowed(false);
    window->SetShowDifDialog(true);
    window->ShowDifficultyDialogIfRequested();
    if (!game.RunUntil([&] { return game.OverId() == L"menu_difficulty"; }, 30.0)) return false;
  }
  game.RunUntil([] { return false; }, 2.0);
  g_Shown = screen;
  return true;
}

void ExposeWindow() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
}

enum class Drawing { kStill, kDrawn, kWhole };

// The timed frames alone, in functions of their own for callgrind's --toggle-collect.
[[gnu::noinline]] void TimedFrames(benchmark::State& state, Game& game, Drawing drawing) {
  for (auto _ : state) {
    if (drawing == Drawing::kDrawn) ExposeWindow();
    game.Frame();
  }
}

[[gnu::noinline]] void TimedFrames(benchmark::State& state, Plain& plain) {
  for (auto _ : state) plain.Frame();
}

void RunGame(benchmark::State& state, Shown screen, Drawing drawing) {
  if (!Show(screen)) return state.SkipWithError("the screen did not show");
  Game& game = *g_Game;
  game.Device()->SetFrameReuse(drawing != Drawing::kWhole);
  for (int i = 0; i < 3; ++i) game.Frame();
  const std::uint64_t reused = game.Device()->GetReusedFrameCount();
  TimedFrames(state, game, drawing);
  state.counters["reused"] = benchmark::Counter(
      static_cast<double>(game.Device()->GetReusedFrameCount() - reused) / static_cast<double>(state.iterations()));
  game.Device()->SetFrameReuse(true);
}

void RunPlain(benchmark::State& state, const Screen& screen) {
  Plain plain;
  if (!plain.Open(screen)) return state.SkipWithError("the plain program's pictures did not load");
  TimedFrames(state, plain);
}

void BM_MainMenu(benchmark::State& state) { RunGame(state, Shown::kMainMenu, Drawing::kStill); }
void BM_MainMenuDrawn(benchmark::State& state) { RunGame(state, Shown::kMainMenu, Drawing::kDrawn); }
void BM_MainMenuWhole(benchmark::State& state) { RunGame(state, Shown::kMainMenu, Drawing::kWhole); }
void BM_SdlMainMenu(benchmark::State& state) { RunPlain(state, MainMenu()); }
void BM_DifficultyDialog(benchmark::State& state) { RunGame(state, Shown::kDifficultyDialog, Drawing::kStill); }
void BM_DifficultyDialogDrawn(benchmark::State& state) { RunGame(state, Shown::kDifficultyDialog, Drawing::kDrawn); }
void BM_DifficultyDialogWhole(benchmark::State& state) { RunGame(state, Shown::kDifficultyDialog, Drawing::kWhole); }
void BM_SdlDifficultyDialog(benchmark::State& state) { RunPlain(state, DifficultyDialog()); }
void BM_LevelInPlay(benchmark::State& state) { RunGame(state, Shown::kLevel, Drawing::kStill); }
void BM_LevelUnderHint(benchmark::State& state) { RunGame(state, Shown::kHint, Drawing::kStill); }

// The benchmarks in order, each timed `frames` frames when that is positive.
void Register(long frames) {
  const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
      {"BM_MainMenu", BM_MainMenu},
      {"BM_MainMenuDrawn", BM_MainMenuDrawn},
      {"BM_MainMenuWhole", BM_MainMenuWhole},
      {"BM_SdlMainMenu", BM_SdlMainMenu},
      {"BM_DifficultyDialog", BM_DifficultyDialog},
      {"BM_DifficultyDialogDrawn", BM_DifficultyDialogDrawn},
      {"BM_DifficultyDialogWhole", BM_DifficultyDialogWhole},
      {"BM_SdlDifficultyDialog", BM_SdlDifficultyDialog},
      {"BM_LevelInPlay", BM_LevelInPlay},
      {"BM_LevelUnderHint", BM_LevelUnderHint},
  };
  for (const auto& [name, function] : all) {
    benchmark::internal::Benchmark* bench =
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
    if (frames > 0) bench->Iterations(frames);
  }
}

// Each screen as the game draws it (reused and drawn) against the plain program's frame.
bool SamePicture(Shown screen, const Screen& plainScreen, const char* name) {
  Game& game = *g_Game;
  if (!Show(screen)) {
    std::fprintf(stderr, "menu_frame_bench: the %s did not show\n", name);
    return false;
  }
  Plain plain;
  if (!plain.Open(plainScreen)) return false;
  plain.Frame();
  const std::vector<std::uint32_t> want = plain.Pixels();
  // Drawn every frame with nothing left out, drawn with what the window covers left out, and
  // reused.
  bool same = true;
  for (int way = 0; way < 3; ++way) {
    game.Device()->SetFrameReuse(way != 0);
    for (int i = 0; i < 3; ++i) {
      if (way == 1) ExposeWindow();
      game.Frame();
    }
    const std::size_t differ = Differing(game.Pixels(), want);
    if (differ != 0) {
      const char* ways[] = {"drawn whole", "drawn", "reused"};
      std::fprintf(stderr, "menu_frame_bench: %s (%s): %zu pixels differ from the plain program's\n", name,
                   ways[way], differ);
      same = false;
    }
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = wz::bench::TakeFramesArgument(argc, argv);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("menu_frame_bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  // The game writes its player files into its own folder (saves/): it runs on a copy of the shipped
  // one without them, so that every run starts from a player without profiles and the source tree
  // is left as it is.
  const std::filesystem::path folder = home / "game";
  std::filesystem::copy(WZ_DATA_DIR, folder, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(folder / "saves");
  std::filesystem::current_path(folder);
  int result = 1;
  {
    Game game;
    g_Game = &game;
    const bool started = game.Start() && game.RunUntil([&] { return game.MainId() == L"menu_main"; }, 30.0);
    if (!started)
      std::fprintf(stderr, "menu_frame_bench: the game did not open on its main menu (it shows \"%ls\")\n",
                   game.MainId().c_str());
    if (started) game.RunUntil([] { return false; }, 2.0);
    // The menu, the dialog and the menu again (the way back the interleaved runs take).
    const bool same = started && SamePicture(Shown::kMainMenu, MainMenu(), "main menu") &&
                      SamePicture(Shown::kDifficultyDialog, DifficultyDialog(), "difficulty dialog") &&
                      SamePicture(Shown::kMainMenu, MainMenu(), "main menu after the dialog");
    if (same) {
      benchmark::Initialize(&argc, argv);
      Register(frames);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      result = 0;
    }
    g_Game = nullptr;
  }
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return result;
}
