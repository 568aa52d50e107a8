// 1,000 segment queries against 300 bricks (a 20 x 15 grid, every third brick turned) through
// CBrick::IntersectSegment, beside a hand-written loop over corners computed once before timing
// that finds the same nearest crossings.
//   BM_OutlineQueries/brick      every segment against every brick through the brick's query
//   BM_OutlineQueries/corners    the same segments against the precomputed corners
// Before timing, both must give the same answers (hits and points), or the run stops.
//
// Run: scripts/build Release brick_outline_bench && build/release/bench/brick_outline_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "game/level/PhysicsManager.h"
#include "game/objects/Brick.h"
#include "game/objects/BrickOutline.h"

namespace {

using wz::misc::Vector;

constexpr int kColumns = 20;
constexpr int kRows = 15;
constexpr int kQueries = 1000;

struct Segment {
  Vector<float> a, b;
};
struct Corners {
  Vector<float> c[4];
};

struct Scene {
  Scene() {
    CPhysicsManager::Instance().CreateScene(nullptr);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        q5::CBrickPtrT brick(new q5::CBrick(nullptr));
        brick->GetBody().SetPosition(40.0f + column * 50.0f, 40.0f + row * 45.0f, false);
        if ((row * kColumns + column) % 3 == 0) brick->SetRotationAngle(0.3f * static_cast<float>(column));
        bricks.push_back(brick);
        Corners corners;
        q5::GetOutlineCorners(brick->GetBody(), corners.c);
        outlines.push_back(corners);
      }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, 1024.0f);
    std::uniform_real_distribution<float> y(0.0f, 768.0f);
    std::uniform_real_distribution<float> reach(-80.0f, 80.0f);
    for (int i = 0; i < kQueries; ++i) {
      const Vector<float> a(x(random), y(random));
      segments.push_back({a, a + Vector<float>(reach(random), reach(random))});
    }
  }
  ~Scene() {
    bricks.clear();
    CPhysicsManager::Instance().ReleaseScene();
  }

  std::vector<q5::CBrickPtrT> bricks;
  std::vector<Corners> outlines;
  std::vector<Segment> segments;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The nearest crossing to a over the four edges, as the brick answers it.
bool CornerQuery(const Corners& corners, const Vector<float>& a, const Vector<float>& b, Vector<float>& out) {
  bool found = false;
  float nearest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    Vector<float> point;
    if (!q5::IntersectSegments(corners.c[i], corners.c[(i + 3) % 4], a, b, point)) continue;
    const float distance = (point - a).ModSqr();
    if (!found || distance < nearest) {
      nearest = distance;
      out = point;
      found = true;
    }
  }
  return found;
}

struct Tally {
  int hits = 0;
  double sum = 0.0;
};

Tally RunBricks(const Scene& scene) {
  Tally tally;
  for (const Segment& s : scene.segments) {
    for (const q5::CBrickPtrT& brick : scene.bricks) {
      Vector<float> out;
      if (brick->IntersectSegment(s.a, s.b, out)) {
        ++tally.hits;
        tally.sum += out.X + out.Y;
      }
    }
  }
  return tally;
}

Tally RunCorners(const Scene& scene) {
  Tally tally;
  for (const Segment& s : scene.segments) {
    for (const Corners& corners : scene.outlines) {
      Vector<float> out;
      if (CornerQuery(corners, s.a, s.b, out)) {
        ++tally.hits;
        tally.sum += out.X + out.Y;
      }
    }
  }
  return tally;
}

bool SameAnswers(const Scene& scene) {
  const Tally bricks = RunBricks(scene);
  const Tally corners = RunCorners(scene);
  std::printf("hits: %d through the bricks, %d over the corners\n", bricks.hits, corners.hits);
  return bricks.hits == corners.hits && bricks.hits > 0 && std::fabs(bricks.sum - corners.sum) < 0.01 * bricks.hits;
}

void BM_OutlineQueries(benchmark::State& state) {
  const Scene& scene = TheScene();
  if (!SameAnswers(scene)) {
    state.SkipWithError("the two loops disagree");
    return;
  }
  const bool throughBricks = state.range(0) == 0;
  for (auto _ : state) {
    const Tally tally = throughBricks ? RunBricks(scene) : RunCorners(scene);
    benchmark::DoNotOptimize(tally.hits);
    benchmark::DoNotOptimize(tally.sum);
  }
  state.SetLabel(throughBricks ? "brick" : "corners");
}
BENCHMARK(BM_OutlineQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
