// One frame of a game in its window against one frame of the level-widget harness, on the software
// device at 1024x768: the same busy level (200 static bricks and 20 bouncing balls, each drawing a
// picture with translucent edges and its shadow) in a level widget 800x600 at (112, 120).
//   BM_GameWindowFrame   the game window holds the level: its HUD (nine labels in the demo font,
//                        two pictures, the flying gem's particle widget), two information panels
//                        of two labels each (slid in), the level's captions; per frame the physics
//                        step and fetch, the window's update (the play loop: panels, fade, level,
//                        music, life loss, the once-a-second script "game.update" and the HUD,
//                        statistics, level end and loss checks), then the window's drawing
//   BM_LevelWidgetFrame  the harness: a plain window whose only child is the level widget; per
//                        frame the physics step and fetch, the level's update, the window's update
//                        and drawing
// Argument 1: that level; argument 0: the same scenes with the level empty, where the difference
// (the window's own share, which does not grow with the level) stands out of the noise of the
// level's work. Before timing, both scenes run
// the same frames and the level widget's rectangle is compared pixel by pixel: the same picture
// there, the level drawn and the balls flying.
//
// Run: scripts/build Release game_window_frame_bench && build/release/bench/game_window_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "framework/gui/Window.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/objects/Ball.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/LevelWidget.h"
#include "game/play/ParticleWidget.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kBrickWidth = 36;
constexpr int kBrickHeight = 20;
constexpr int kBallSide = 16;
const wchar_t kGuid[] = L"{5b0c8f1e-7d2a-4c61-9e3b-2f4a6d8c0b17}";

// A brick's picture: opaque, its outer ring of texels half transparent.
std::vector<std::uint32_t> BrickTexels() {
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < kBrickHeight; ++y)
    for (int x = 0; x < kBrickWidth; ++x) {
      const bool edge = x == 0 || y == 0 || x == kBrickWidth - 1 || y == kBrickHeight - 1;
      texels.push_back((edge ? 0x80000000u : 0xFF000000u) | 0x3080C0u);
    }
  return texels;
}

std::vector<std::uint32_t> BallTexels() {
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < kBallSide; ++y)
    for (int x = 0; x < kBallSide; ++x) {
      const int dx = 2 * x + 1 - kBallSide;
      const int dy = 2 * y + 1 - kBallSide;
      texels.push_back(dx * dx + dy * dy <= kBallSide * kBallSide ? 0xFFE0E0F0u : 0u);
    }
  return texels;
}

using wz::bench::Pictured;

const char kLevelRecord[] =
    "<?xml version=\"1.0\"?><level>"
    "<dir_light color=\"-1\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"6\" shadow_alpha=\"120\"/></level>";

std::string Label(const char* id, int x, int y, int w, const char* text = "") {
  return std::string("<label_widget id=\"") + id + "\" font=\"demo_font\" text=\"" + text +
         "\" abs_pos=\"true\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(w) + "\" height=\"16\"/>";
}

std::string GameLayout() {
  return "<?xml version=\"1.0\"?>\n<GUI><q5_game_window id=\"game_window\" abs_pos=\"true\" x=\"0\" y=\"0\""
         " width=\"1024\" height=\"768\">"
         "<q5_level_widget id=\"q5_level_widget\" abs_pos=\"true\" x=\"112\" y=\"120\" width=\"800\" height=\"600\"/>" +
         Label("level_num_label", 112, 12, 60, "Level") + Label("level_value", 176, 12, 40) +
         Label("score_value", 240, 12, 120) + Label("campaign_value", 384, 12, 60) +
         Label("difficulty_value", 480, 12, 120) + Label("level_time_value", 640, 12, 120) +
         Label("level_name_label", 784, 12, 120) + Label("lives_value", 48, 52, 56) + Label("gems_value", 48, 100, 56) +
         "<image_widget id=\"ball_image\" image=\"ball\" abs_pos=\"true\" x=\"16\" y=\"48\" width=\"16\" height=\"16\"/>"
         "<image_widget id=\"gem_image\" image=\"ball\" abs_pos=\"true\" x=\"16\" y=\"96\" width=\"16\" height=\"16\"/>"
         "<particle_widget id=\"gem_to_live_particle_widget\" abs_pos=\"true\" x=\"28\" y=\"108\" width=\"4\" height=\"4\"/>" +
         Label("panel_left_top", 16, 200, 80, "Bonus") + Label("panel_left_bottom", 16, 230, 80, "Power") +
         Label("panel_right_top", 930, 200, 80, "Time") + Label("panel_right_bottom", 930, 230, 80, "Best") +
         "</q5_game_window></GUI>";
}

const char kConstants[] =
    "<?xml version=\"1.0\"?>\n<Constants><light max_lightning=\"255\"/>"
    "<level><lighting_delay go_to_light_delay=\"100\"/></level>"
    "<info_panels_creation>"
    "<panel before_move_delay=\"0\" move_time=\"100\" start_offset_vector=\"-120 0\">"
    "<widget id=\"panel_left_top\"/><widget id=\"panel_left_bottom\"/></panel>"
    "<panel before_move_delay=\"50\" move_time=\"100\" start_offset_vector=\"120 0\">"
    "<widget id=\"panel_right_top\"/><widget id=\"panel_right_bottom\"/></panel>"
    "</info_panels_creation></Constants>";

class FrameScene : public wz::bench::GameScene {
 public:
  // `busy`: the 200 bricks and 20 balls; otherwise the level holds one brick without a picture.
  FrameScene(bool game, bool busy) {
    ok = EnterScriptFolder(WZ_HELPERS_LUA);
    // The demo font and its picture, from the data folder.
    std::filesystem::create_directory_symlink(std::filesystem::path(WZ_DATA_DIR) / "fonts", "fonts");
    std::filesystem::create_directory_symlink(std::filesystem::path(WZ_DATA_DIR) / "images", "images");
    // The game's timers under "game", as the application builds them.
    AttachTimers({
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
        {L"background_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"occurrence_timer", L"game"},
    });
    ok = settings.LoadXmlString(kConstants) && ok;
    ok = settings.LoadXmlString(GameLayout()) && ok;
    ok = settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUITemplates/>") && ok;
    ok = settings.LoadXmlString("<?xml version=\"1.0\"?>\n<settings/>") && ok;
    ok = OpenDevice(kWidth, kHeight) && ok;
    wz::core::CSettings fontList;
    fontList.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"gui_demo_font_image\""
                           " file=\"images/gui/demo_font.png\"/></resources>");
    resources->LoadResources(fontList);
    ok = fontList.LoadXml((std::filesystem::path(WZ_DATA_DIR) / "properties" / "fonts.xml").wstring()) && ok;
    resources->LoadResources(fontList.GetChild(L"Fonts"));
    ok = resources->GetFont(L"demo_font") != nullptr && ok;
    AddPicture("brick", kBrickWidth, kBrickHeight, BrickTexels());
    AddPicture("ball", kBallSide, kBallSide, BallTexels());
    wz::gui::RegisterStandardWidgets();
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    ok = lua->Run("game = game or {}\nfunction game.update() end") && ok;

    q5::le::CCampaign campaign;
    campaign.SetGUIDStr(kGuid);
    campaign.SetId(L"bench");
    campaign.AddLevel().LoadContent(kLevelRecord, sizeof kLevelRecord - 1);
    q5::le::CCampaigns::Instance().AddCampaign(campaign, false);

    if (game) {
      window = new q5::CGameWindow(false);
      ok = window->InitGame(kGuid, 0, 0, 0, 3) && ok;
      level = &window->GetLevel();
    } else {
      // The widget first, as the game window binds it when it loads: the level takes its place.
      ownLevel = std::make_unique<q5::CLevel>(player, false);
      level = ownLevel.get();
      harness = new wz::gui::CWindow();
      harness->SetSize(static_cast<float>(kWidth), static_cast<float>(kHeight));
      boost::intrusive_ptr<q5::CLevelWidget> widget(new q5::CLevelWidget());
      harness->AddWidget(widget.get());
      widget->SetLevel(level);
      widget->SetOffset(112.0f, 120.0f);
      widget->SetSize(800.0f, 600.0f);
      q5::CLevelObjectMakers makers(*level);
      level->Init(*q5::le::CCampaigns::Instance().GetCampaignByGUID(kGuid)->GetLevel(0), makers);
    }
    // Ten rows of twenty bricks in the upper part of the level, twenty balls below them, inside the
    // walls of the level's rectangle (the widget's).
    for (int row = 0; row < (busy ? 10 : 0); ++row)
      for (int column = 0; column < 20; ++column) {
        boost::intrusive_ptr<Pictured<q5::CBrick>> brick(new Pictured<q5::CBrick>(L"brick"));
        brick->GetBody().SetBox(static_cast<float>(kBrickWidth), static_cast<float>(kBrickHeight));
        wz::bench::MakeStaticBrick(*brick, 132.25f + 38.0f * column, 150.25f + 24.0f * row);
        level->AddBrick(brick);
      }
    if (!busy) {
      // One brick without a picture keeps the empty level from being won.
      boost::intrusive_ptr<q5::CBrick> brick(new q5::CBrick(nullptr));
      brick->GetBody().SetBox(4.0f, 4.0f);
      wz::bench::MakeStaticBrick(*brick, 120.0f, 130.0f);
      level->AddBrick(brick);
    }
    for (int i = 0; i < (busy ? 20 : 0); ++i) {
      boost::intrusive_ptr<Pictured<q5::CBall>> ball(new Pictured<q5::CBall>(L"ball"));
      wz::bench::LaunchBall(*ball, 150.0f + 36.0f * i, 560.0f + 5.0f * (i % 4), 1.0f + 0.1f * (i % 7));
      level->AddBall(ball);
    }
  }
  ~FrameScene() override {
    if (window) {
      q5::CInfoPanel::SetWindow(nullptr);
      window.reset();
    }
    harness.reset();
    if (ownLevel) {
      ownLevel->Reset();
      ownLevel.reset();
    }
    q5::le::CCampaigns::Instance().Clear();
    CPhysicsManager::Instance().ReleaseScene();
    lua.reset();
  }

  // The first ball's place, to see the balls fly.
  wz::misc::Vector<float> FirstBall() const {
    return level->GetBalls().empty() ? wz::misc::Vector<float>() : level->GetBalls().front()->GetPos();
  }
  void Frame() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    renderer->BeginScene();
    if (window) {
      window->Update();
      window->Draw(*renderer);
    } else {
      level->UpdateAll();
      harness->Update();
      harness->Draw(*renderer);
    }
    renderer->EndScene();
  }
  // The level widget's rectangle of the back buffer.
  std::vector<std::uint32_t> LevelPixels() {
    const std::vector<std::uint32_t> all = Pixels();
    std::vector<std::uint32_t> inside;
    for (int y = 120; y < 720 && !all.empty(); ++y)
      for (int x = 112; x < 912; ++x) inside.push_back(all[static_cast<std::size_t>(y) * kWidth + x]);
    return inside;
  }

  bool ok = false;
  q5::CLevel* level = nullptr;
  q5::CGameWindowPtrT window;

 private:
  std::unique_ptr<wz::lua::CLua> lua;
  std::unique_ptr<q5::CLevel> ownLevel;
  wz::gui::CWindowPtrT harness;
};

void BM_LevelWidgetFrame(benchmark::State& state) {
  FrameScene scene(false, state.range(0) != 0);
  if (!scene.ok) return state.SkipWithError("the harness scene did not build");
  for (int i = 0; i < 50; ++i) scene.Frame();
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_LevelWidgetFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GameWindowFrame(benchmark::State& state) {
  FrameScene scene(true, state.range(0) != 0);
  if (!scene.ok) return state.SkipWithError("the game window scene did not build");
  for (int i = 0; i < 50; ++i) scene.Frame();
  if (scene.window->GetFadeState() != q5::CGameWindow::FadeClear || scene.window->GetBeginState() != 3)
    return state.SkipWithError("the game window did not reach play");
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_GameWindowFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Both scenes draw the same level after the same frames.
bool SameLevelPicture() {
  std::vector<std::uint32_t> game;
  std::vector<std::uint32_t> harness;
  {
    FrameScene scene(true, true);
    if (!scene.ok) return false;
    const wz::misc::Vector<float> start = scene.FirstBall();
    for (int i = 0; i < 30; ++i) scene.Frame();
    game = scene.LevelPixels();
    if (!(scene.FirstBall().Y < start.Y)) {
      std::fprintf(stderr, "game_window_frame_bench: the balls do not fly\n");
      return false;
    }
  }
  {
    FrameScene scene(false, true);
    if (!scene.ok) return false;
    for (int i = 0; i < 30; ++i) scene.Frame();
    harness = scene.LevelPixels();
  }
  const std::size_t differing = wz::bench::DifferingPixels(game, harness);
  std::size_t lit = 0;
  for (std::size_t i = 0; i < game.size() && i < harness.size(); ++i) lit += (game[i] & 0xFFFFFFu) != 0;
  // The bricks alone cover about 136,000 of the level's 480,000 pixels.
  if (lit < 100000) std::fprintf(stderr, "game_window_frame_bench: the level is not drawn (%zu pixels lit)\n", lit);
  if (differing != 0) std::fprintf(stderr, "game_window_frame_bench: %zu pixels of the level differ\n", differing);
  return !game.empty() && game.size() == harness.size() && differing == 0 && lit >= 100000;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!SameLevelPicture()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
