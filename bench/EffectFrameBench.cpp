// One frame of the effect system for a level of 220 owners, 200 with 2 effects and 20 with 4:
// every owner's UpdateAll, then the shadow pass and the main pass on every owner, through
// q5::CEffectOwner's effect lists. The baseline holds the same owners and effects in plain
// vectors of raw pointers and calls the same virtual hooks in the same order, with the same
// renderer state push and pop around each owner's pass. It reaches the owners through the base
// class, as the effect owner's passes do: through the bench's own class the compiler, seeing every
// class derived from it, would call and inline the owner's hooks directly. Both sides must add up
// the same hook sums before anything is timed.
//
// Noisy on a shared machine: repeat with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and compare medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "framework/graphics/Renderer.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectOwner.h"

namespace {

constexpr int kOwners = 220;
constexpr int kOwnersWithFour = 20;

// Each hook adds its own weight to the sum of the object it belongs to.
class BenchEffect : public q5::CEffect {
 public:
  void PreDraw1(wz::graphics::CRenderer*) override { sum += 2; }
  void PostDraw1(wz::graphics::CRenderer*) override { sum += 3; }
  void PreDraw0(wz::graphics::CRenderer*) override { sum += 5; }
  void PostDraw0(wz::graphics::CRenderer*) override { sum += 7; }
  void Update() override { sum += 11; }
  std::uint64_t sum = 0;
};

class BenchOwner : public q5::CEffectOwner {
 public:
  void Draw(wz::graphics::CRenderer*) override { sum += 13; }
  void DrawShadow(wz::graphics::CRenderer*) override { sum += 17; }
  void Update() override { sum += 19; }
  std::uint64_t sum = 0;
};

int EffectsOf(int owner) { return owner < kOwnersWithFour ? 4 : 2; }

// The project: owners with their effect lists.
struct ProjectLevel {
  ProjectLevel() {
    for (int i = 0; i < kOwners; ++i) {
      boost::intrusive_ptr<BenchOwner> owner(new BenchOwner());
      for (int e = 0; e < EffectsOf(i); ++e) owner->AddEffect(new BenchEffect());
      owners.push_back(owner);
    }
  }
  void Frame(wz::graphics::CRenderer* renderer) {
    for (const auto& owner : owners) owner->UpdateAll();
    for (const auto& owner : owners) owner->RenderShadow(renderer);
    for (const auto& owner : owners) owner->Render(renderer);
  }
  std::uint64_t Sum() const {
    std::uint64_t total = 0;
    for (const auto& owner : owners) {
      total += owner->sum;
      for (const q5::CEffectPtrT& e : owner->GetEffects()) total += static_cast<BenchEffect*>(e.get())->sum;
    }
    return total;
  }
  std::vector<boost::intrusive_ptr<BenchOwner>> owners;
};

// The baseline: the same objects in plain vectors of raw pointers.
struct PlainOwner {
  q5::CEffectOwner* owner;
  std::vector<q5::CEffect*> effects;
};

struct PlainLevel {
  PlainLevel() {
    for (int i = 0; i < kOwners; ++i) {
      PlainOwner plain{new BenchOwner(), {}};
      for (int e = 0; e < EffectsOf(i); ++e) plain.effects.push_back(new BenchEffect());
      owners.push_back(plain);
    }
  }
  ~PlainLevel() {
    for (PlainOwner& plain : owners) {
      for (q5::CEffect* e : plain.effects) delete e;
      delete plain.owner;
    }
  }
  PlainLevel(const PlainLevel&) = delete;
  PlainLevel& operator=(const PlainLevel&) = delete;

  void Frame(wz::graphics::CRenderer* renderer) {
    for (PlainOwner& plain : owners) {
      plain.owner->Update();
      for (q5::CEffect* e : plain.effects)
        if (!e->IsFinished()) e->Update();
    }
    for (PlainOwner& plain : owners) {
      renderer->PushState();
      for (q5::CEffect* e : plain.effects) e->PreDraw0(renderer);
      plain.owner->DrawShadow(renderer);
      for (q5::CEffect* e : plain.effects) e->PostDraw0(renderer);
      renderer->PopState();
    }
    for (PlainOwner& plain : owners) {
      renderer->PushState();
      for (q5::CEffect* e : plain.effects) e->PreDraw1(renderer);
      plain.owner->Draw(renderer);
      for (q5::CEffect* e : plain.effects) e->PostDraw1(renderer);
      renderer->PopState();
    }
  }
  std::uint64_t Sum() const {
    std::uint64_t total = 0;
    for (const PlainOwner& plain : owners) {
      total += static_cast<const BenchOwner*>(plain.owner)->sum;
      for (const q5::CEffect* e : plain.effects) total += static_cast<const BenchEffect*>(e)->sum;
    }
    return total;
  }
  std::vector<PlainOwner> owners;
};

// One frame on each side from a fresh start must give the same sums.
bool SameResult() {
  wz::graphics::CRenderer renderer(nullptr);
  ProjectLevel project;
  PlainLevel plain;
  project.Frame(&renderer);
  plain.Frame(&renderer);
  if (project.Sum() != plain.Sum() || project.Sum() == 0) {
    std::fprintf(stderr, "effect_frame_bench: sums differ (%llu vs %llu)\n",
                 static_cast<unsigned long long>(project.Sum()), static_cast<unsigned long long>(plain.Sum()));
    return false;
  }
  return true;
}

void BM_EffectOwners(benchmark::State& state) {
  if (!SameResult()) {
    state.SkipWithError("the two sides disagree");
    return;
  }
  wz::graphics::CRenderer renderer(nullptr);
  ProjectLevel level;
  for (auto _ : state) level.Frame(&renderer);
  benchmark::DoNotOptimize(level.Sum());
}
BENCHMARK(BM_EffectOwners)->Unit(benchmark::kMicrosecond);

void BM_PlainVectors(benchmark::State& state) {
  if (!SameResult()) {
    state.SkipWithError("the two sides disagree");
    return;
  }
  wz::graphics::CRenderer renderer(nullptr);
  PlainLevel level;
  for (auto _ : state) level.Frame(&renderer);
  benchmark::DoNotOptimize(level.Sum());
}
BENCHMARK(BM_PlainVectors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
