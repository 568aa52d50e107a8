// One frame (update and drawing) of 200 static template bricks at 1024x768 on the software device,
// each with two decorations from its level record: half a gem picture drawn over the brick and
// phasing (period 600 ms, 150 ms change, alpha 60), half a relative particle decoration (20 live
// particles) and floating (period 800 ms, radius 4). Beside it the same renderers (those the
// bricks' effects hold) driven directly: an owner state prepared once per brick, the renderer's update on
// a copy with the alpha written to the brick, and the brick's own drawing between the renderer's
// two main-pass hooks.
//   BM_DecorationFrame/effects    UpdateAll of the 200 bricks, then their main pass
//   BM_DecorationFrame/direct     the renderers and Draw called straight
// Before timing, both scenes run 40 frames from the same particle generator state and must leave
// the same pixels, with the phasing bricks faded and particles drawn.
//
// Run: scripts/build Release brick_decoration_bench && build/release/bench/brick_decoration_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/ParticleEffectData.h"
#include "game/effects/PhasingEffectData.h"
#include "game/objects/Brick.h"
#include "game/objects/BrickDataEffect.h"
#include "game/objects/PhysicsReport.h"
#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kColumns = 20;
constexpr int kRows = 10;

// The two decorations of brick i.
std::vector<q5::CBaseEffectDataPtrT> Decorations(int i) {
  if (i % 2 == 0) {
    boost::intrusive_ptr<q5::CImageEffectData> gem(new q5::CImageEffectData(L"gem", L"gem_brick_effect"));
    gem->SetTexture(L"shine");
    gem->SetPreDraw(true);
    boost::intrusive_ptr<q5::CPhasingEffectData> phasing(new q5::CPhasingEffectData(L"", L"phasing_effect"));
    phasing->SetPeriod(600.0f);
    phasing->SetAlphaChangeTime(150.0f);
    phasing->SetAlpha(60);
    return {gem, phasing};
  }
  boost::intrusive_ptr<q5::CParticleEffectData> particles(new q5::CParticleEffectData(L"sparkle", L"particle_effect"));
  particles->SetParticleId(L"sparkle");
  particles->SetRelative(true);
  particles->SetPreDraw(true);
  boost::intrusive_ptr<q5::CFloatEffectData> floating(new q5::CFloatEffectData(L"", L"float_effect"));
  floating->SetPeriod(800);
  floating->SetAmplitude(4.0f);
  floating->SetClockwise(true);
  return {particles, floating};
}

class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(bool effects) : m_Effects(effects) {
    ok = EnterTempFolder();
    AttachTimers({
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
        {L"brick_feedback_timer", L"game"},
    });
    ok = OpenDevice(kWidth, kHeight) && ok;
    AddTexture("brick", 50, 26, 0xFFC08040u);
    AddTexture("shine", 12, 12, 0xFF40E0F0u);
    AddTexture("dot", 2, 2, 0xFFFFFFFFu);
    ok = settings.LoadXmlString(
             "<?xml version=\"1.0\"?>\n<Particles><particle id=\"dots\" tex_id=\"dot\" emission=\"100\""
             " life_time_min=\"200\" life_time_max=\"200\" max_life_particles=\"20\" flags=\"2048\""
             " start_speed_min=\"20\" start_speed_max=\"40\" spread=\"6.28\" size=\"2 2 2 0 0\""
             " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>"
             "</Particles>") &&
         settings.LoadXmlString("<?xml version=\"1.0\"?>\n<Effects><effect id=\"sparkle\" type=\"particle_effect\">"
                                "<particle id=\"dots\"/></effect></Effects>") &&
         ok;
    std::ofstream("bench_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Bench\"><BrickTemplates>"
           "<brick_template id=\"bench\" shape=\"0\" size=\"50 26\" max_hp=\"1\">"
           "<image hp=\"1\" image_id=\"brick\" color=\"-1\"/></brick_template>"
           "</BrickTemplates></setting></Q5Settings>";
    q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"bench_bricks.xml", L"Q5Settings", false);
    ok = ok && registry.FindBrickTemplate(L"bench") != nullptr;
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    wz::misc::SRand(63);
    for (int i = 0; i < kColumns * kRows; ++i) {
      q5::le::Brick record;
      record.Template = registry.FindBrickTemplate(L"bench");
      record.Pos = wz::misc::Vector<float>(12.0f + 25.0f + 50.0f * (i % kColumns), 60.0f + 13.0f + 60.0f * (i / kColumns));
      record.Size = wz::misc::Vector<float>(46.0f, 24.0f);
      record.Hp = 1;
      record.PhysicalState = CPhysicsBody::PhysicalStatic;
      record.effects = Decorations(i);
      q5::CBrickPtrT brick(new q5::CBrick(nullptr));
      ok = brick->InitFromTemplate(record) && ok;
      // The direct scene drives the very renderers the brick's effects hold, and never the effects.
      Entry entry{brick, q5::CBrickDataEffect::MakeOwnerState(*brick), {}};
      for (const q5::CEffectPtrT& effect : brick->GetEffects())
        if (const auto* decoration = dynamic_cast<const q5::CBrickDataEffect*>(effect.get()))
          entry.renderers.push_back(decoration->GetRenderer());
      ok = ok && entry.renderers.size() == 2;
      entries.push_back(entry);
    }
  }
  ~Scene() override {
    entries.clear();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Frame() {
    Tick(kTickMs);
    if (m_Effects) {
      for (const Entry& e : entries) e.brick->UpdateAll();
      renderer->BeginScene();
      for (const Entry& e : entries) e.brick->Render(renderer.get());
      renderer->EndScene();
      return;
    }
    for (Entry& e : entries) {
      for (const q5::CBaseEffectRendererPtrT& r : e.renderers) {
        q5::EffectOwnerState state = e.state;
        r->Update(state);
        e.state.color = state.color;
      }
      e.brick->SetColor(e.state.color);
    }
    wz::graphics::CRenderer* r = renderer.get();
    const q5::EffectLightListT& none = q5::CBrickDataEffect::GetEmptyLightList();
    r->BeginScene();
    for (const Entry& e : entries) {
      r->PushState();
      for (const q5::CBaseEffectRendererPtrT& d : e.renderers) d->PreDraw1(r, e.state, none);
      e.brick->Draw(r);
      for (const q5::CBaseEffectRendererPtrT& d : e.renderers) d->PostDraw1(r, e.state, none);
      r->PopState();
    }
    r->EndScene();
  }

  struct Entry {
    q5::CBrickPtrT brick;
    q5::EffectOwnerState state;
    std::vector<q5::CBaseEffectRendererPtrT> renderers;
  };
  bool ok = false;
  std::vector<Entry> entries;

 private:
  bool m_Effects;
};

bool Check() {
  std::vector<std::uint32_t> pixels[2];
  for (int effects = 0; effects < 2; ++effects) {
    Scene scene(effects == 1);
    if (!scene.ok) return false;
    // Both scenes emit from the same state of the particles' generator.
    wz::graphics::CParticleSystem::GetRandom() = wz::graphics::CParticleRandom();
    for (int i = 0; i < 40; ++i) scene.Frame();  // 800 ms: the phasing bricks are faded
    int faded = 0;
    for (const Scene::Entry& e : scene.entries) faded += e.brick->GetColor().a == 60;
    if (faded != kColumns * kRows / 2) {
      std::fprintf(stderr, "%s scene: %d bricks faded\n", effects ? "effects" : "direct", faded);
      return false;
    }
    pixels[effects] = scene.Pixels();
  }
  std::size_t white = 0;
  for (std::uint32_t p : pixels[1]) white += (p & 0xFFFFFFu) == 0xFFFFFFu;
  if (white < 100) {
    std::fprintf(stderr, "%zu particle pixels\n", white);
    return false;
  }
  const std::size_t differing = wz::bench::DifferingPixels(pixels[0], pixels[1]);
  if (differing != 0) {
    std::fprintf(stderr, "the two frames differ in %zu pixels\n", differing);
    return false;
  }
  return true;
}

void BM_DecorationFrame(benchmark::State& state) {
  Scene scene(state.range(0) == 1);
  for (auto _ : state) scene.Frame();
  state.SetLabel(state.range(0) == 1 ? "effects" : "direct");
}
BENCHMARK(BM_DecorationFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check(), "brick_decoration_bench", argc, argv); }
