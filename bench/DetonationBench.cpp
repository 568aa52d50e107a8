// One frame of 100 bomb markers on the bricks of a level: the detonation's blink clock and bomb
// particles updated (CLevelDetonateEffect::Update), then each marker's Update (blink phase) and
// PostDraw1 (its strip frame and the shared particles at its brick), beside the same picture made
// directly: the particles updated, then at each of the 100 positions (gathered before timing) the
// same strip frame and the same particles drawn through a translation.
//   BM_MarkerFrame/markers   the level effect's Update and the 100 markers' Update and PostDraw1
//   BM_MarkerFrame/direct    the particles' Update and the 100 frames and particle draws
// Before timing, both must draw the same pixels, or the run stops.
//
// Repeat them interleaved on a loaded machine:
//   build/release/bench/detonation_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Run: scripts/build Release -j3 detonation_bench && build/release/bench/detonation_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/graphics/AnimatedTexture.h"
#include "game/data/Difficulty.h"
#include "game/data/LevelRecords.h"
#include "game/kinds/level/DetonationEffects.h"
#include "game/play/Level.h"

namespace {

using wz::misc::Vector;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kColumns = 10;
constexpr int kRows = 10;

const char* const kConstants =
    "<?xml version=\"1.0\"?>\n<Constants><difficulty_levels><green_bonuses_koef easy=\"1\" normal=\"1\" hard=\"1\" expert=\"1\"/>"
    "</difficulty_levels></Constants>";
const char* const kParticles =
    "<?xml version=\"1.0\"?>\n<Particles><particle id=\"glow\" tex_id=\"dot\" emission=\"40\" life_time_min=\"400\" life_time_max=\"400\""
    " max_life_particles=\"16\" flags=\"2048\" start_speed_min=\"10\" start_speed_max=\"30\" spread=\"6.28\" size=\"3 3 3 0 0\""
    " start_color=\"#200 255 80 60\" mid_color=\"#150 255 60 40\" end_color=\"#0 200 40 30\"/></Particles>";
const char* const kEffects =
    "<?xml version=\"1.0\"?>\n<Effects><effect id=\"bomb_glow\"><particle id=\"glow\"/></effect></Effects>";

class Scene : public wz::bench::GameScene {
 public:
  Scene() {
    ok = EnterTempFolder();
    wz::core::SetApplicationServices(this);
    for (const char* xml : {kConstants, kParticles, kEffects}) ok = ok && settings.LoadXmlString(xml);
    q5::CDifficulty::Instance().SetDifficultyLevel(q5::CDifficulty::DifficultyNormal);
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("dot", 2, 2, 0xFFFFFFFFu);
    // Four 16 x 16 frames, 150 ms each.
    std::vector<std::uint32_t> strip(64 * 16);
    const std::uint32_t colours[] = {0xFFFF2010u, 0xFFFF8020u, 0xFFFFE080u, 0xFFFFFFFFu};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) strip[static_cast<std::size_t>(y * 64 + x)] = colours[x / 16];
    wz::test::WritePng("strip.png", 64, 16, strip);  // in the temporary folder, the current one
    wz::core::CSettings list;
    list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"marker\" file=\"strip.png\" cols=\"4\""
                       " frame_delay=\"150\"/></resources>");
    resources->LoadResources(list);

    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    wz::core::CSettings description;
    description.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<effect name=\"detonate_ball_effect\" time=\"600000\""
        " time_after_end_ball_effect=\"1000\" detonate_time_light_speed=\"300\" delta_time_light_speed=\"150\""
        " delta_time=\"7500\" texture_id=\"marker\" fast_blink_ms=\"40\" slow_blink_ms=\"1000\""
        " brick_mine_particle_system=\"bomb_glow\"/>");
    bomb = new q5::CLevelDetonateEffect(L"detonate_ball_effect");
    bomb->Load(description.GetChild(L"effect"));
    ok = ok && level->AddEffect(bomb) && bomb->GetBombParticles() && bomb->GetBlinkTexture();
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        q5::le::Brick record;
        record.Pos = Vector<float>(60.0f + column * 75.0f, 40.0f + row * 55.0f);
        record.Size = Vector<float>(30.0f, 16.0f);
        record.Hp = 3;
        record.Mass = 1.0f;
        q5::CBrickPtrT brick(new q5::CBrick(level.get()));
        brick->Load(record);
        level->AddBrick(brick);
        boost::intrusive_ptr<q5::CBrickDetonateEffect> marker(
            new q5::CBrickDetonateEffect(bomb, q5::CBrickDetonateEffect::kName));
        ok = ok && brick->AddEffect(marker);
        markers.push_back({brick, marker});
        positions.push_back(brick->GetPos());
      }
    }
    Tick(20.0f);
  }
  ~Scene() override {
    markers.clear();
    bomb.reset();
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void RunMarkers(bool update = true) {
    if (update) bomb->Update();
    renderer->BeginScene();
    for (Marked& marked : markers) {
      marked.marker->Update();
      marked.marker->PostDraw1(renderer.get());
    }
    renderer->EndScene();
  }

  void RunDirect(bool update = true) {
    q5::CCompositeParticleSystem& particles = *bomb->GetBombParticles();
    if (update) particles.Update();
    const wz::graphics::CAnimatedTexture& strip = *bomb->GetBlinkTexture();
    const float t = std::fabs(bomb->GetBlinkTime());
    const float w = static_cast<float>(strip.GetWidth()) / 2.0f;
    const float h = static_cast<float>(strip.GetHeight()) / 2.0f;
    renderer->BeginScene();
    const wz::graphics::CTexture* frame = strip.GetTexture(t);
    for (const Vector<float>& at : positions) {
      if (frame) renderer->RenderTexture(frame, at.X - w, at.Y - h, wz::graphics::Color(255, 255, 255, 255));
      renderer->PushState();
      renderer->ApplyMatrix(wz::misc::MatrixTranslation(at.X, at.Y));
      particles.Render(renderer.get());
      renderer->PopState();
    }
    renderer->EndScene();
  }

  // Both ways draw the same picture of the same moment (the particles updated once, before both).
  bool SamePicture() {
    if (!ok) return false;
    bomb->Update();
    RunMarkers(false);
    const std::vector<std::uint32_t> markersShot = Pixels();
    RunDirect(false);
    const std::vector<std::uint32_t> directShot = Pixels();
    std::size_t lit = 0, differ = 0;
    for (std::size_t i = 0; i < markersShot.size(); ++i) {
      lit += (markersShot[i] & 0xFFFFFFu) != 0 ? 1 : 0;
      differ += markersShot[i] != directShot[i] ? 1 : 0;
    }
    std::printf("%zu pixels lit, %zu differ\n", lit, differ);
    return lit > 100 * 16 * 16 && differ == 0;
  }

  struct Marked {
    q5::CBrickPtrT brick;
    boost::intrusive_ptr<q5::CBrickDetonateEffect> marker;
  };
  bool ok = false;
  std::unique_ptr<q5::CLevel> level;
  boost::intrusive_ptr<q5::CLevelDetonateEffect> bomb;
  std::vector<Marked> markers;
  std::vector<Vector<float>> positions;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_MarkerFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  static const bool same = scene.SamePicture();
  if (!same) {
    state.SkipWithError("the markers and the direct drawing disagree");
    return;
  }
  const bool markers = state.range(0) == 0;
  for (auto _ : state) {
    if (markers)
      scene.RunMarkers();
    else
      scene.RunDirect();
  }
  state.SetLabel(markers ? "markers" : "direct");
}
BENCHMARK(BM_MarkerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
