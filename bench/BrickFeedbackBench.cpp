// One frame (update and drawing) of 300 static template bricks at 1024x768 on the software
// device, each hit every 10 frames (a tenth of them per frame): 100 with the dead-time feedback,
// 100 with the size feedback (100 ms up, 200 ms back, 20 % larger) and 100 with the shake
// (200 ms, a new offset every 30 ms), beside the same bricks without strategies, whose hits
// change the picture at once.
//   BM_BrickFrame/feedback, BM_BrickFrame/plain   UpdateAll of the 300 bricks, then their drawing
// Before timing, both scenes are run for 30 frames: every brick is drawn, the strategies run,
// and the grown and shaken bricks change the picture (the plain scene's frame differs from the
// fed one).
//
// Run: scripts/build Release brick_feedback_bench && build/release/bench/brick_feedback_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/objects/Brick.h"
#include "game/objects/BrickFeedback.h"
#include "game/objects/PhysicsReport.h"
#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kColumns = 20;
constexpr int kRows = 15;
// Hit points enough for every hit of a long run.
constexpr int kHp = 100000000;

class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(bool feedback) {
    ok = EnterTempFolder();
    AttachTimers({
        {L"game", nullptr},
        {L"visual_effects_timer", L"game"},
        {L"brick_feedback_timer", L"game"},
    });
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("brick", 50, 26, 0xFFC08040u);
    std::ofstream("bench_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Bench\"><BrickTemplates>"
           "<brick_template id=\"bench\" shape=\"0\" size=\"50 26\" max_hp=\"1\">"
           "<image hp=\"1\" image_id=\"brick\" color=\"-1\"/></brick_template>"
           "</BrickTemplates></setting></Q5Settings>";
    q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"bench_bricks.xml", L"Q5Settings", false);
    ok = ok && registry.FindBrickTemplate(L"bench") != nullptr;
    // The bricks' bodies (static, never stepped) place their pictures.
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    wz::core::CTimer* timer = time.GetTimer(L"brick_feedback_timer");
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        q5::le::Brick record;
        record.Template = registry.FindBrickTemplate(L"bench");
        record.Pos = wz::misc::Vector<float>(12.0f + 25.0f + 50.0f * column, 40.0f + 13.0f + 40.0f * row);
        record.Size = wz::misc::Vector<float>(46.0f, 24.0f);
        record.Mass = 1.0f;
        record.Hp = kHp;
        record.PhysicalState = CPhysicsBody::PhysicalStatic;
        q5::CBrickPtrT brick(new q5::CBrick(nullptr));
        ok = brick->InitFromTemplate(record) && ok;
        if (feedback) {
          const int kind = static_cast<int>(bricks.size()) % 3;
          std::shared_ptr<q5::CBrickFeedbackStrategy> strategy;
          if (kind == 0)
            strategy = std::make_shared<q5::CDeadTimeFeedback>(brick.get(), timer, 0.0f);
          else if (kind == 1)
            strategy = std::make_shared<q5::CSizeFeedback>(brick.get(), timer, 100.0f, 200.0f, 0.2f, 0.2f);
          else
            strategy = std::make_shared<q5::CPosFeedback>(brick.get(), timer, 200.0f, 30.0f,
                                                          wz::misc::Vector<float>(10.0f, 6.0f),
                                                          wz::misc::Vector<float>(4.0f, 2.0f));
          brick->SetFeedbackStrategy(strategy);
        }
        bricks.push_back(brick);
      }
  }
  ~Scene() override {
    bricks.clear();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // The clocks, a tenth of the bricks hit, every brick's update, then the drawing.
  void Frame() {
    Tick(kTickMs);
    for (std::size_t i = static_cast<std::size_t>(frame % 10); i < bricks.size(); i += 10)
      bricks[i]->Hit(bricks[i]->GetPos());
    for (const q5::CBrickPtrT& brick : bricks) brick->UpdateAll();
    renderer->BeginScene();
    for (const q5::CBrickPtrT& brick : bricks) brick->Render(renderer.get());
    renderer->EndScene();
    ++frame;
  }

  bool ok = false;
  int frame = 0;
  std::vector<q5::CBrickPtrT> bricks;
};

bool Check() {
  std::vector<std::uint32_t> pixels[2];
  for (int fed = 0; fed < 2; ++fed) {
    Scene scene(fed == 1);
    if (!scene.ok) return false;
    for (int i = 0; i < 30; ++i) scene.Frame();
    int active = 0;
    for (const q5::CBrickPtrT& brick : scene.bricks) {
      if (brick->IsDead()) return false;
      if (brick->GetFeedbackStrategy() && brick->GetFeedbackStrategy()->IsActive()) ++active;
    }
    if (fed == 1 && active == 0) {
      std::fprintf(stderr, "no strategy runs\n");
      return false;
    }
    int pictured = 0;
    for (const q5::CBrickPtrT& brick : scene.bricks) pictured += brick->GetImage().GetTexture() != nullptr;
    if (pictured != 300) {
      std::fprintf(stderr, "%d bricks have a picture\n", pictured);
      return false;
    }
    pixels[fed] = scene.Pixels();
    std::size_t lit = 0;
    for (std::uint32_t p : pixels[fed]) lit += (p & 0xFFFFFFu) != 0;
    // 300 bricks of 46 x 24 at least (the grown ones cover more).
    if (lit < 300u * 46u * 24u) {
      std::fprintf(stderr, "%s scene: %zu lit pixels\n", fed ? "feedback" : "plain", lit);
      return false;
    }
  }
  if (wz::bench::DifferingPixels(pixels[0], pixels[1]) == 0) {
    std::fprintf(stderr, "the feedback changes nothing in the picture\n");
    return false;
  }
  return true;
}

void BM_BrickFrame(benchmark::State& state) {
  Scene scene(state.range(0) == 1);
  for (auto _ : state) scene.Frame();
  state.SetLabel(state.range(0) == 1 ? "feedback" : "plain");
}
BENCHMARK(BM_BrickFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check(), "brick_feedback_bench", argc, argv); }
