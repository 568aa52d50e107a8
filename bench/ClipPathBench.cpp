// The clip path's coefficient mappings on an open path of 100 curved segments, through the
// segments' cached samples and chord lengths, beside the same answers from evaluating every
// segment's curve at the 16 parameters on each call (the four points carried to absolute
// coordinates, the 15 inner points and the chord lengths computed afresh).
//   BM_CoefByPos/evaluated:0  64 positions through CPath::GetCoefByPos (the cache)
//   BM_CoefByPos/evaluated:1  the same positions, the curves evaluated per call
//   BM_PosByCoef/evaluated:0  64 coefficients through CPath::GetPosByCoef (the cache)
//   BM_PosByCoef/evaluated:1  the same coefficients, the curves evaluated per call
// Before timing, both forms must give the same coefficients, offsets and positions, or the run
// stops.
//
// Run: scripts/build Release clip_path_bench && build/release/bench/clip_path_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "framework/anim/Path.h"
#include "framework/core/Geometry.h"

namespace {

using wz::misc::Vector;
using wz::misc::anim::CPath;
using V = Vector<float>;

constexpr int kSegments = 100;
constexpr int kQueries = 64;
constexpr int kChords = CPath::Segment::kSamples + 1;

struct Scene {
  Scene() {
    path.SetClosed(false);
    // A wave along x with handles out of line, so that every segment bends.
    for (int i = 0; i <= kSegments; ++i) {
      const float x = 20.0f + 10.0f * static_cast<float>(i);
      const float y = 300.0f + 120.0f * std::sin(0.37f * static_cast<float>(i));
      path.AddAbsPoint(V(x, y), V(x + 4.0f, y - 30.0f), V(x - 4.0f, y + 25.0f));
    }
    std::mt19937 random(16102);
    std::uniform_real_distribution<float> x(0.0f, 1060.0f);
    std::uniform_real_distribution<float> y(150.0f, 450.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kQueries; ++i) {
      positions.emplace_back(x(random), y(random));
      coefs.push_back(unit(random));
    }
  }

  CPath path;
  std::vector<V> positions;
  std::vector<float> coefs;
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// One segment's curve in absolute coordinates.
struct Curve {
  V p0, p1, p2, p3;
  V At(float t) const { return wz::misc::GetBezierPos(p0, p3, p1, p2, t); }
};

Curve CurveOf(const CPath& path, const CPath::Segment& segment) {
  return {path.ToAbs(segment.Start->Pos), path.ToAbs(segment.Start->ControlPoints[0]),
          path.ToAbs(segment.End->ControlPoints[1]), path.ToAbs(segment.End->Pos)};
}

float Distance(const V& a, const V& b) { return wz::misc::CalculateFloatVectorModule(b - a); }

// The chord ends of a curve (start, 15 inner points, end) and the lengths up to each of them.
void Evaluate(const Curve& curve, V (&points)[kChords + 1], float (&lengths)[kChords]) {
  points[0] = curve.p0;
  float sum = 0.0f;
  for (int q = 1; q < kChords; ++q) {
    points[q] = curve.At(static_cast<float>(q) / kChords);
    sum += Distance(points[q - 1], points[q]);
    lengths[q - 1] = sum;
  }
  points[kChords] = curve.p3;
  lengths[kChords - 1] = sum + Distance(points[kChords - 1], curve.p3);
}

float EvaluatedCoefByPos(const CPath& path, const V& pos, V& offset) {
  offset = path.ToAbs(path.GetPoints().Get().Pos) - pos;
  float best = wz::misc::CalculateFloatVectorModule(offset);
  float along = 0.0f;
  float sum = 0.0f;
  for (auto it = path.GetSegments(); !it.IsEnd(); it.Next()) {
    V points[kChords + 1];
    float lengths[kChords];
    Evaluate(CurveOf(path, it.Get()), points, lengths);
    for (int s = 0; s < kChords; ++s) {
      const V foot = wz::misc::GetSegmentClosestPoint(points[s], points[s + 1], pos);
      const float distance = Distance(foot, pos);
      if (distance < best) {
        best = distance;
        offset = foot - pos;
        along = sum + (s > 0 ? lengths[s - 1] : 0.0f) + Distance(points[s], foot);
      }
    }
    sum += lengths[kChords - 1];
  }
  return along / sum;
}

V EvaluatedPosByCoef(const CPath& path, float coef) {
  // The total length first: every curve once.
  float total = 0.0f;
  for (auto it = path.GetSegments(); !it.IsEnd(); it.Next()) {
    V points[kChords + 1];
    float lengths[kChords];
    Evaluate(CurveOf(path, it.Get()), points, lengths);
    total += lengths[kChords - 1];
  }
  const float target = (coef < 0.0f ? 0.0f : (coef > 1.0f ? 1.0f : coef)) * total;
  float sum = 0.0f;
  for (auto it = path.GetSegments(); !it.IsEnd(); it.Next()) {
    const Curve curve = CurveOf(path, it.Get());
    V points[kChords + 1];
    float lengths[kChords];
    Evaluate(curve, points, lengths);
    const float length = lengths[kChords - 1];
    if (!(target <= sum + length)) {
      sum += length;
      continue;
    }
    const float d = target - sum;
    int s = 0;
    while (s < kChords - 1 && !(d <= lengths[s] + 0.001f)) ++s;
    const float before = s > 0 ? lengths[s - 1] : 0.0f;
    const float fraction = lengths[s] - before > 0.0f ? (d - before) / (lengths[s] - before) : 0.0f;
    const float t = (fraction + static_cast<float>(s)) / kChords;
    return curve.At(t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
  }
  return V(-1.0f, -1.0f);
}

bool SameAnswers(const Scene& scene) {
  int differing = 0;
  for (const V& pos : scene.positions) {
    V cachedOffset, evaluatedOffset;
    const float cached = scene.path.GetCoefByPos(pos, cachedOffset);
    const float evaluated = EvaluatedCoefByPos(scene.path, pos, evaluatedOffset);
    if (std::fabs(cached - evaluated) > 1e-6f || Distance(cachedOffset, evaluatedOffset) > 1e-3f) ++differing;
  }
  for (float coef : scene.coefs) {
    if (Distance(scene.path.GetPosByCoef(coef), EvaluatedPosByCoef(scene.path, coef)) > 1e-3f) ++differing;
  }
  std::printf("%d segments, %d positions and %d coefficients, %d answers differ\n", scene.path.EnumSegments(),
              kQueries, kQueries, differing);
  return differing == 0 && scene.path.EnumSegments() == kSegments;
}

bool Checked() {
  static const bool same = SameAnswers(TheScene());
  return same;
}

void BM_CoefByPos(benchmark::State& state) {
  const Scene& scene = TheScene();
  if (!Checked()) {
    state.SkipWithError("the cached and the evaluated answers differ");
    return;
  }
  const bool cached = state.range(0) == 0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const V& pos : scene.positions) {
      V offset;
      sum += cached ? scene.path.GetCoefByPos(pos, offset) : EvaluatedCoefByPos(scene.path, pos, offset);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PosByCoef(benchmark::State& state) {
  const Scene& scene = TheScene();
  if (!Checked()) {
    state.SkipWithError("the cached and the evaluated answers differ");
    return;
  }
  const bool cached = state.range(0) == 0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (float coef : scene.coefs) {
      const V pos = cached ? scene.path.GetPosByCoef(coef) : EvaluatedPosByCoef(scene.path, coef);
      sum += pos.X + pos.Y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_CoefByPos)->ArgName("evaluated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PosByCoef)->ArgName("evaluated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
