// A playfield of 200 static (kinematic) bricks, 20 balls and the walls, 1000 frames of 20 ms:
// the project's physics manager with a counting report against the same scene written directly
// on Box2D with a listener counting begin-contacts. Both run the same bodies, material, solver
// iterations and two 0.01 s sub-steps per frame. Two variants: the game's rules (balls leave
// through the bottom wall) and a closed field (the bottom wall bounces balls too). Further down:
// level-sized scenes loaded and given their first frame (a grid of 2,000 bricks, half of them
// not physical, and 10,000 bricks on one spot).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "game/level/PhysicsBody.h"
#include "game/level/PhysicsManager.h"
#include "game/level/PhysicsReport.h"
#include "platform/physics/Physics.h"

namespace {

constexpr int kBricks = 200;
constexpr int kBalls = 20;
constexpr int kFrames = 1000;
constexpr float kScale = 50.0f;  // pixels per metre, as in the layer

struct Placement {
  float x, y, vx, vy;
};

struct Layout {
  std::vector<Placement> bricks;
  std::vector<Placement> balls;
};

const Layout& SceneLayout() {
  static const Layout layout = [] {
    Layout l;
    for (int i = 0; i < kBricks; ++i) l.bricks.push_back({47.0f + 62.0f * (i % 16), 40.0f + 30.0f * (i / 16), 0, 0});
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> x(50.0f, 974.0f);
    std::uniform_real_distribution<float> y(500.0f, 700.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    for (int i = 0; i < kBalls; ++i) {
      const float a = angle(random);
      l.balls.push_back({x(random), y(random), 400.0f * std::cos(a), 400.0f * std::sin(a)});
    }
    return l;
  }();
  return layout;
}

// The project.

class CountingReport : public q5::physics::IPhysicsReport {
 public:
  void OnContact(const q5::physics::ContactInfo&) override { ++touches; }
  void OnTrigger(CPhysicsBody*, CPhysicsBody*, int) override {}
  long touches = 0;
};

struct ProjectRun {
  long touches = 0;
  std::vector<Placement> balls;
};

ProjectRun RunProject(bool closed, int frames) {
  CPhysicsManager& manager = CPhysicsManager::Instance();
  CountingReport report;
  manager.CreateScene(&report);
  if (closed) {
    manager.SetGroupRule(4, 2, 0);
    manager.SetGroupRule(4, 2, 1);
  }
  std::vector<std::unique_ptr<CPhysicsBody>> bodies;
  for (const Placement& p : SceneLayout().bricks) {
    auto brick = std::make_unique<CPhysicsBody>(nullptr);
    brick->SetBox(50.0f, 26.0f);
    brick->RaiseFlag(CPhysicsBody::FlagStatic);
    brick->SetGroup(3);
    brick->SetPosition(p.x, p.y, false);
    bodies.push_back(std::move(brick));
  }
  std::vector<CPhysicsBody*> balls;
  for (const Placement& p : SceneLayout().balls) {
    auto ball = std::make_unique<CPhysicsBody>(nullptr);
    ball->RaiseFlag(CPhysicsBody::FlagUndamped);
    ball->SetSphere(20.0f);
    ball->SetGroup(4);
    ball->SetPosition(p.x, p.y, false);
    ball->SetVelocity(p.vx, p.vy);
    balls.push_back(ball.get());
    bodies.push_back(std::move(ball));
  }
  for (int frame = 0; frame < frames; ++frame) {
    manager.Simulate(20.0f);
    manager.FetchResults();
  }
  ProjectRun run;
  run.touches = report.touches;
  for (CPhysicsBody* ball : balls) {
    const auto p = ball->GetPosition();
    const auto v = ball->GetVelocity();
    run.balls.push_back({p.X, p.Y, v.X, v.Y});
  }
  bodies.clear();
  manager.ReleaseScene();
  if (closed) {
    manager.SetGroupRule(4, 2, 0);
    manager.SetGroupRule(4, 2, 2);
  }
  return run;
}

// The baseline: the same scene on Box2D directly.

class CountingListener : public b2ContactListener {
 public:
  void BeginContact(b2Contact*) override { ++touches; }
  long touches = 0;
};

ProjectRun RunBaseline(bool closed, int frames) {
  b2World world(b2Vec2(0.0f, 0.0f));
  world.SetAllowSleeping(false);
  CountingListener listener;
  world.SetContactListener(&listener);

  b2FixtureDef material;
  material.friction = 0.5f;
  material.restitution = 1.0f;
  material.restitutionThreshold = 2.0f / kScale;
  constexpr uint16 kBottom = 0x0002;

  // Walls: thick static boxes outside the field; the bottom one has its own category.
  const float t = 2500.0f / kScale;
  const float l = 20000.0f / kScale;
  const struct {
    float x, y, hx, hy;
    bool bottom;
  } walls[] = {{-t, 0, t, l, false}, {1024.0f / kScale + t, 0, t, l, false}, {0, -t, l, t, false},
               {0, 768.0f / kScale + t, l, t, true}};
  for (const auto& w : walls) {
    b2BodyDef def;
    def.position.Set(w.x, w.y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(w.hx, w.hy);
    b2FixtureDef fd = material;
    fd.shape = &box;
    if (w.bottom) fd.filter.categoryBits = kBottom;
    body->CreateFixture(&fd);
  }
  for (const Placement& p : SceneLayout().bricks) {
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position.Set(p.x / kScale, p.y / kScale);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(25.0f / kScale, 13.0f / kScale);
    b2FixtureDef fd = material;
    fd.shape = &box;
    body->CreateFixture(&fd);
  }
  std::vector<b2Body*> balls;
  for (const Placement& p : SceneLayout().balls) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = true;
    def.position.Set(p.x / kScale, p.y / kScale);
    def.linearVelocity.Set(p.vx / kScale, p.vy / kScale);
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 10.0f / kScale;
    b2FixtureDef fd = material;
    fd.shape = &circle;
    fd.filter.groupIndex = -1;  // balls pass each other
    if (!closed) fd.filter.maskBits = static_cast<uint16>(0xFFFF & ~kBottom);
    body->CreateFixture(&fd);
    b2MassData md;
    circle.ComputeMass(&md, 1.0f);
    md.I *= 1.0f / md.mass;
    md.mass = 1.0f;
    body->SetMassData(&md);
    balls.push_back(body);
  }
  for (int frame = 0; frame < frames; ++frame) {
    world.Step(0.01f, 8, 3);
    world.Step(0.01f, 8, 3);
  }
  ProjectRun run;
  run.touches = listener.touches;
  for (b2Body* ball : balls) {
    const b2Vec2 p = ball->GetPosition();
    const b2Vec2 v = ball->GetLinearVelocity();
    run.balls.push_back({p.x * kScale, p.y * kScale, v.x * kScale, v.y * kScale});
  }
  return run;
}

// Before timing: both forms give the same touches over the whole run and the same ball states
// over the first 200 frames (bouncing at restitution 1 amplifies rounding differences later).
float LargestDifference(bool closed, int frames) {
  const ProjectRun a = RunProject(closed, frames);
  const ProjectRun b = RunBaseline(closed, frames);
  float worst = 0.0f;
  for (std::size_t i = 0; i < a.balls.size(); ++i) {
    worst = std::fmax(worst, std::fabs(a.balls[i].x - b.balls[i].x));
    worst = std::fmax(worst, std::fabs(a.balls[i].y - b.balls[i].y));
  }
  return worst;
}

bool SameResult(bool closed, int frames, long& touches) {
  const float early = LargestDifference(closed, 200);
  const ProjectRun a = RunProject(closed, frames);
  const ProjectRun b = RunBaseline(closed, frames);
  float worst = 0.0f;
  for (std::size_t i = 0; i < a.balls.size(); ++i) {
    worst = std::fmax(worst, std::fabs(a.balls[i].x - b.balls[i].x));
    worst = std::fmax(worst, std::fabs(a.balls[i].y - b.balls[i].y));
  }
  std::fprintf(stderr,
               "%s, %d frames: project %ld touches, Box2D %ld touches; largest ball position difference %g px "
               "after 200 frames, %g px at the end\n",
               closed ? "closed field" : "game rules", frames, a.touches, b.touches, static_cast<double>(early),
               static_cast<double>(worst));
  touches = a.touches;
  return a.touches == b.touches && early < 0.5f;
}

void BM_Project(benchmark::State& state) {
  const bool closed = state.range(0) != 0;
  long touches = 0;
  if (!SameResult(closed, kFrames, touches)) {
    state.SkipWithError("the project and Box2D disagree");
    return;
  }
  for (auto _ : state) touches = RunProject(closed, kFrames).touches;
  state.counters["touches"] = static_cast<double>(touches);
}

void BM_Box2D(benchmark::State& state) {
  const bool closed = state.range(0) != 0;
  long touches = 0;
  for (auto _ : state) touches = RunBaseline(closed, kFrames).touches;
  state.counters["touches"] = static_cast<double>(touches);
}

BENCHMARK(BM_Project)->ArgName("closed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2D)->ArgName("closed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Level-sized scenes, loaded and given their first frame: 2,000 dynamic bricks of 20 x 10 on a
// grid, every second one not physical (its rules ignore bricks and balls and it moves to the group
// of bricks that ignore bricks, as the brick's flags 16 and 32 do), against the same grid all
// physical; and 10,000 bricks of 50 x 26 on one spot. Loading makes the bodies as a brick does;
// the first frame is one 20 ms step with its fetch. The heap in use after the first frame is
// reported (heap_MB), and the time of each of the 20 frames that follow (later_frame_ms). The
// grids' baseline builds them straight on Box2D, the non-physical bricks told apart by category
// and mask bits; both give the same number of engine contacts.

enum Scene : int { Grid = 0, GridHalfNotPhysical = 1, OneSpot = 2 };

constexpr int kGridBricks = 2000;
constexpr int kSpotBricks = 10000;

int SceneBricks(Scene scene) { return scene == OneSpot ? kSpotBricks : kGridBricks; }

Placement GridPlace(int i) { return {12.0f + 24.0f * static_cast<float>(i % 42), 8.0f + 14.0f * static_cast<float>(i / 42), 0, 0}; }

bool NotPhysical(Scene scene, int i) { return scene == GridHalfNotPhysical && i % 2 == 1; }

std::vector<std::unique_ptr<CPhysicsBody>> LoadScene(Scene scene) {
  CPhysicsManager& manager = CPhysicsManager::Instance();
  std::vector<std::unique_ptr<CPhysicsBody>> bodies;
  const int count = SceneBricks(scene);
  bodies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto brick = std::make_unique<CPhysicsBody>(nullptr);
    brick->SetBox(50.0f, 26.0f);
    brick->SetGroup(3);
    if (scene == OneSpot) {
      brick->SetPosition(500.0f, 300.0f, false);
    } else {
      brick->SetBox(20.0f, 10.0f);
      const Placement p = GridPlace(i);
      brick->SetPosition(p.x, p.y, false);
    }
    if (NotPhysical(scene, i)) {
      manager.SetBodyGroupRule(brick.get(), 3, 2);
      brick->SetGroup(7);
      manager.SetBodyGroupRule(brick.get(), 4, 2);
    }
    bodies.push_back(std::move(brick));
  }
  return bodies;
}

struct BaselineScene {
  std::unique_ptr<b2World> world;
};

constexpr uint16 kBrickBits = 0x0001;
constexpr uint16 kNotPhysicalBits = 0x0004;
constexpr uint16 kBallBits = 0x0008;
constexpr uint16 kWallBits = 0x0010;

BaselineScene LoadBaseline(Scene scene) {
  BaselineScene s;
  s.world = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
  s.world->SetAllowSleeping(false);
  // The walls as the manager places them around 1024 x 768.
  const float t = 2500.0f / kScale;
  const float l = 20000.0f / kScale;
  const float walls[][4] = {{-t, 0, t, l}, {1024.0f / kScale + t, 0, t, l}, {0, -t, l, t}, {0, 768.0f / kScale + t, l, t}};
  for (const auto& w : walls) {
    b2BodyDef def;
    def.position.Set(w[0], w[1]);
    b2Body* body = s.world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(w[2], w[3]);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.filter.categoryBits = kWallBits;
    body->CreateFixture(&fd);
  }
  for (int i = 0; i < SceneBricks(scene); ++i) {
    const Placement p = GridPlace(i);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearDamping = 0.8f;
    def.angularDamping = 0.8f;
    def.position.Set(p.x / kScale, p.y / kScale);
    b2Body* body = s.world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(10.0f / kScale, 5.0f / kScale);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.friction = 0.5f;
    fd.restitution = 1.0f;
    fd.restitutionThreshold = 2.0f / kScale;
    if (NotPhysical(scene, i)) {
      fd.filter.categoryBits = kNotPhysicalBits;
      fd.filter.maskBits = static_cast<uint16>(0xFFFF & ~(kBrickBits | kBallBits));
    } else {
      fd.filter.categoryBits = kBrickBits;
      fd.filter.maskBits = static_cast<uint16>(0xFFFF & ~kNotPhysicalBits);
    }
    body->CreateFixture(&fd);
    b2MassData md;
    box.ComputeMass(&md, 1.0f);
    md.I *= 1.0f / md.mass;
    md.mass = 1.0f;
    body->SetMassData(&md);
  }
  return s;
}

double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void ReportHeap(benchmark::State& state, Scene scene) {
  CPhysicsManager& manager = CPhysicsManager::Instance();
  CountingReport report;
  const double before = HeapMegabytes();
  manager.CreateScene(&report);
  auto bodies = LoadScene(scene);
  manager.Simulate(20.0f);
  manager.FetchResults();
  state.counters["heap_MB"] = HeapMegabytes() - before;
  state.counters["contacts"] = static_cast<double>(manager.GetWorld()->GetContactCount());
  // The frames that follow, each on its own.
  constexpr int kLaterFrames = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kLaterFrames; ++frame) {
    manager.Simulate(20.0f);
    manager.FetchResults();
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  state.counters["later_frame_ms"] = spent.count() / kLaterFrames;
  bodies.clear();
  manager.ReleaseScene();
}

// Before timing: the project's grid and the baseline's reach the same number of contacts.
bool SameContacts(Scene scene) {
  if (scene == OneSpot) return true;
  CPhysicsManager& manager = CPhysicsManager::Instance();
  CountingReport report;
  manager.CreateScene(&report);
  auto bodies = LoadScene(scene);
  manager.Simulate(20.0f);
  manager.FetchResults();
  const std::size_t project = manager.GetWorld()->GetContactCount();
  bodies.clear();
  manager.ReleaseScene();
  BaselineScene baseline = LoadBaseline(scene);
  baseline.world->Step(0.01f, 8, 3);
  baseline.world->Step(0.01f, 8, 3);
  const std::size_t direct = static_cast<std::size_t>(baseline.world->GetContactCount());
  std::fprintf(stderr, "scene %d: project %zu contacts, Box2D %zu contacts\n", static_cast<int>(scene), project, direct);
  return project == direct;
}

void BM_SceneLoad(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  if (!SameContacts(scene)) {
    state.SkipWithError("the project and Box2D disagree");
    return;
  }
  CPhysicsManager& manager = CPhysicsManager::Instance();
  CountingReport report;
  for (auto _ : state) {
    state.PauseTiming();
    manager.CreateScene(&report);
    state.ResumeTiming();
    auto bodies = LoadScene(scene);
    state.PauseTiming();
    bodies.clear();
    manager.ReleaseScene();
    state.ResumeTiming();
  }
  ReportHeap(state, scene);
}

void BM_SceneFirstFrame(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  CPhysicsManager& manager = CPhysicsManager::Instance();
  CountingReport report;
  for (auto _ : state) {
    state.PauseTiming();
    manager.CreateScene(&report);
    auto bodies = LoadScene(scene);
    state.ResumeTiming();
    manager.Simulate(20.0f);
    manager.FetchResults();
    state.PauseTiming();
    bodies.clear();
    manager.ReleaseScene();
    state.ResumeTiming();
  }
}

void BM_Box2DSceneLoad(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  for (auto _ : state) {
    BaselineScene s = LoadBaseline(scene);
    state.PauseTiming();
    s.world.reset();
    state.ResumeTiming();
  }
}

void BM_Box2DSceneFirstFrame(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    BaselineScene s = LoadBaseline(scene);
    state.ResumeTiming();
    s.world->Step(0.01f, 8, 3);
    s.world->Step(0.01f, 8, 3);
    state.PauseTiming();
    s.world.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_SceneLoad)->ArgName("scene")->Arg(Grid)->Arg(GridHalfNotPhysical)->Arg(OneSpot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFirstFrame)->ArgName("scene")->Arg(Grid)->Arg(GridHalfNotPhysical)->Arg(OneSpot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2DSceneLoad)->ArgName("scene")->Arg(Grid)->Arg(GridHalfNotPhysical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2DSceneFirstFrame)->ArgName("scene")->Arg(Grid)->Arg(GridHalfNotPhysical)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
