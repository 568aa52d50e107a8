// A plasma tree of depth -1 (three children a hit, 3 s of tree time) over 1,500 still bricks 20
// apart, played frame by frame to its end: each 20 ms frame is the physics step (the bullets'
// touches) and the level's Update (the bullets' hits and splits, the sweep).
//   BM_PlasmaTree/project    CPlasmaBullet
//   BM_PlasmaTree/baseline   the same tree written plainly on the same level: a bullet whose claims
//                            are a std::unordered_map of each brick's entries (a std::vector), which
//                            walks the level's shared brick positions and picks the nearest free
//                            bricks by std::partial_sort; it loads, steps and hands off the same
//                            particles
// One iteration is the whole tree; worst_frame_ms is the slowest frame of all iterations and
// worst_update_ms the slowest level Update (where the bullets hit and split; the rest of a frame is
// the physics step, the same for both). Before timing, both must hit the same bricks, frame by
// frame.
//
// Run: scripts/build Release -j3 plasma_tree_bench && build/release/bench/plasma_tree_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"
#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "framework/core/TimerWrapper.h"
#include "game/data/LevelRecords.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/BulletParts.h"
#include "game/kinds/weapons/PlasmaBullet.h"
#include "game/level/PositionalSound.h"
#include "game/objects/PhysicsReport.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "game/play/Level.h"

namespace {

using wz::misc::Vector;
using TreeTimerPtrT = q5::CPlasmaBullet::TreeTimerPtrT;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// 50 columns by 30 rows at a spacing of 20 put the bricks between (20, 20) and (1000, 600), inside
// the 1024 x 768 level.
constexpr int kColumns = 50;
constexpr int kBricks = 1500;
constexpr float kFrameMs = 20.0f;
constexpr float kTreeLifeMs = 3000.0f;
constexpr int kChildren = 3;
// Upper bound for a run, 400 x 20 ms = 8 s of game time, so that a tree that doesn't end can't
// loop forever.
constexpr int kFramesAtMost = 400;
constexpr float kSpeed = 212.0f;  // 300 along the diagonal

const char* const kConstants =
    "<?xml version=\"1.0\"?>\n<Constants><bullets><plasma_bullet hit_system=\"plasma_hit\"/></bullets></Constants>";
// Both bullet classes refer to these effects by id: `brick_boom` for a brick whose hit points
// reach 0, `plasma_hit` for one that survives. An id changed here has to change in the bullets'
// code too.
const char* const kEffects =
    "<?xml version=\"1.0\"?>\n<Effects><effect id=\"plasma_hit\"/><effect id=\"brick_boom\""
    " type=\"brick_explosion_effect\" explosion_radius=\"10\" affect_radius=\"20\" max_affect_impulse=\"1\""
    " min_affect_impulse=\"1\"/></Effects>";

float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// The tree as one would write it plainly: each brick's claim entries in a hash map.
class PlainPlasma : public q5::CBullet {
 public:
  using Claims = std::unordered_map<const q5::CBrick*, std::vector<int>>;

  // The claims and the timer are shared by the whole tree; the source and the target belong to
  // this one bullet. The root has neither source nor target.
  PlainPlasma(q5::CBrick* source, const std::shared_ptr<Claims>& claims, const TreeTimerPtrT& timer,
              const q5::CBrickPtrT& target)
      : m_Claims(claims), m_Timer(timer), m_Source(source), m_Target(target) {
    GetBody().SetShape(1, Vector<float>(4.0f, 4.0f));
    q5::LoadBulletParticles(m_Particles, q5::BulletSettings(L"plasma_bullet").GetValue(L"dinamic_particle_system"));
  }

  void OnRemove() override { q5::HandOffParticles(*this, m_Particles); }

  // Only notes the brick; the hit itself is carried out by the next `Update`. The first accepted
  // brick wins, and later touches are ignored through `m_Hit`.
  void OnBrickEnter(q5::CLevelObject* object) override {
    // A child starts at the centre of the brick it was split from, so without the `m_Source` test
    // it could hit that brick again at once.
    if (!object || object->IsDead() || m_Hit || object == m_Source) return;
    auto* brick = static_cast<q5::CBrick*>(object);
    if (brick->HasFlag(q5::CBrick::FlagIgnoreBalls)) return;
    m_HitBrick = brick;
    m_Hit = true;
  }

  void Update() override {
    m_Particles.SetPosition(GetPos());
    m_Particles.Update();
    if (m_Target && m_Target->IsDead()) m_Target.reset();
    if (!m_Hit) {
      q5::CBullet::Update();
      return;
    }
    // The bullet is spent even when the noted brick has died since the touch; in that case it
    // neither changes a claim nor splits.
    SetDead(true);
    const q5::CBrickPtrT brick = std::move(m_HitBrick);
    if (!brick || brick->IsDead()) return;
    // The timer is created paused, so the tree's 3 s begin with its first hit and not with the
    // root's flight.
    m_Timer->Get()->Pause(false);
    if (!brick->HasFlag(q5::CBrick::FlagImmortal)) {
      brick->Hit(GetPos());
      if (brick->GetHp() == 0)
        brick->SetDestructionEffect(q5::CEffectsFactory::Instance().CreateAndLoadEffect(L"brick_boom"));
      else
        brick->AddEffect(q5::CEffectPtrT(new q5::CBrickParticleSystem(L"plasma_hit", std::wstring())));
    }
    // `m_Target` is tested again because the `Hit` above may just have killed it. Releasing lowers
    // every entry of the target, then the brick really hit gains one. A bullet reaching its own
    // target with entries [1] goes to [0] and back to [1], so the brick stays claimed; if it hit
    // another brick instead, the target is left at [0] and is free again.
    if (m_Target && !m_Target->IsDead())
      for (int& entry : (*m_Claims)[m_Target.get()]) --entry;
    std::vector<int>& entries = (*m_Claims)[brick.get()];
    if (entries.empty())
      entries.push_back(1);
    else
      ++entries.front();
    // With unlimited depth, the time running out is what stops the splitting: bullets still in
    // flight hit their brick but have no children.
    if (m_Timer->Get()->GetTime() > 0.001f) Split(*brick);
  }

 private:
  // Sends a bullet to each of the nearest unclaimed bricks, at most `kChildren`, and claims each
  // target at once so that later splits pass it over.
  void Split(q5::CBrick& hit) {
    q5::CLevel* level = GetLevel();
    const Vector<float> origin = hit.GetPos();
    struct Candidate {
      q5::CBrick* brick;
      Vector<float> position;
      float distance;
      std::size_t order;
    };
    std::vector<Candidate> candidates;
    const std::vector<q5::CLevel::BrickPosition>& places = level->GetBrickPositions();
    candidates.reserve(places.size());
    for (const q5::CLevel::BrickPosition& place : places) {
      if (place.brick == &hit) continue;
      // `find` rather than `operator[]`, so that looking at a brick doesn't add an empty entry for
      // it. A brick counts as free when it has no entries or none above zero.
      const auto claim = m_Claims->find(place.brick);
      if (claim != m_Claims->end() &&
          std::any_of(claim->second.begin(), claim->second.end(), [](int entry) { return entry > 0; }))
        continue;
      candidates.push_back({place.brick, place.position, Length(place.position - origin), candidates.size()});
    }
    // The clamp keeps the middle iterator of `partial_sort` within the range; with no free brick
    // it is 0 and nothing is launched.
    const std::size_t wanted = std::min(candidates.size(), static_cast<std::size_t>(kChildren));
    // On a regular grid many bricks are equally far, such as the four neighbours at 20, and
    // `partial_sort` isn't stable. Ties therefore go to the brick that came first in the walk,
    // which makes the choice repeatable and comparable with the project's.
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted), candidates.end(),
                      [](const Candidate& a, const Candidate& b) {
                        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
                      });
    const float speed = Length(GetVelocity());
    for (std::size_t i = 0; i < wanted; ++i) {
      const Vector<float> offset = candidates[i].position - origin;
      const float d = candidates[i].distance;
      boost::intrusive_ptr<PlainPlasma> child(new PlainPlasma(&hit, m_Claims, m_Timer, candidates[i].brick));
      child->SetPos(origin.X, origin.Y);
      // The unit direction times the parent's speed: from (20, 20) to a brick at (40, 20) the
      // offset is (20, 0) and d is 20, so the velocity is (speed, 0). Bricks on the same spot give
      // a zero velocity instead of a division by zero.
      child->SetVelocity(d > 0.001f ? offset.X / d * speed : 0.0f, d > 0.001f ? offset.Y / d * speed : 0.0f);
      level->AddTriggerObject(child);
      (*m_Claims)[candidates[i].brick].push_back(1);
    }
    if (wanted > 0) CPositionalSound::Instance().PlayAt(std::wstring(), hit.GetPos());
  }

  std::shared_ptr<Claims> m_Claims;
  TreeTimerPtrT m_Timer;
  // Not owned and only compared by address, never dereferenced.
  q5::CBrick* m_Source;
  q5::CBrickPtrT m_Target;
  q5::CBrickPtrT m_HitBrick;
  bool m_Hit = false;
  q5::CCompositeParticleSystem m_Particles;
};

// The level, timers and physics scene that both variants play in; the flag passed in only decides
// which bullet class the root has. `Start` has to come before the first `Frame`, since it creates
// the tree's timer.
class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(bool project) : m_Project(project) {
    ok = EnterTempFolder();
    wz::core::SetApplicationServices(this);
    ok = ok && settings.LoadXmlString(kConstants) && settings.LoadXmlString(kEffects);
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    // `OpenDevice` stands on the left so that it runs even when an earlier step has failed; `ok`
    // still ends up false.
    ok = OpenDevice(kWidth, kHeight) && ok;
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
  }
  ~Scene() override {
    // The reverse of the construction: bricks and level go before the physics scene is released.
    m_Bricks.clear();
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // 1,500 small bricks 20 apart and a new tree whose first bullet sits on the first of them.
  void Start() {
    level->Reset();
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    m_Bricks.clear();
    for (int i = 0; i < kBricks; ++i) {
      q5::le::Brick record;
      // Row by row: brick 0 is at (20, 20), brick 49 at (1000, 20), brick 50 at (20, 40).
      record.Pos = Vector<float>(20.0f + 20.0f * static_cast<float>(i % kColumns),
                                 20.0f + 20.0f * static_cast<float>(i / kColumns));
      record.Size = Vector<float>(2.0f, 2.0f);
      record.Hp = 3;
      record.Mass = 1.0f;
      q5::CBrickPtrT brick(new q5::CBrick(level.get()));
      brick->Load(record);
      wz::bench::MakeStaticBrick(*brick, record.Pos.X, record.Pos.Y);
      level->AddBrick(brick);
      m_Bricks.push_back(brick);
    }
    wz::core::CTimer* timer = time.AttachTimer(L"", nullptr);
    timer->SetTime(kTreeLifeMs);
    // A factor of -1 makes the timer count down from 3000 towards 0, the value that both `Split`'s
    // caller and the end test in `Frame` look for.
    timer->SetK(-1.0f);
    timer->Pause(true);
    m_Timer = std::make_shared<wz::core::CTimerWrapper>(timer);
    boost::intrusive_ptr<q5::CBullet> root;
    if (m_Project)
      root = new q5::CPlasmaBullet(-1, nullptr, Vector<float>(4.0f, 4.0f),
                                   std::make_shared<q5::CPlasmaBullet::ClaimList>(), m_Timer, kChildren,
                                   q5::CBrickPtrT(), std::wstring(), L"brick_boom");
    else
      root = new PlainPlasma(nullptr, std::make_shared<PlainPlasma::Claims>(), m_Timer, q5::CBrickPtrT());
    // The root starts 10 short of the first brick on both axes and flies along the diagonal
    // towards it.
    root->SetPos(10.0f, 10.0f);
    root->SetVelocity(kSpeed, kSpeed);
    level->AddTriggerObject(root);
    // Has to equal `record.Hp` above, or the first recorded frame would list every brick as hit.
    m_Hp.assign(m_Bricks.size(), 3);
    m_Over = false;
    events.clear();
  }

  // One frame; false once the tree is over: its time is up and no bullet of it is in the level.
  bool Frame(bool record) {
    if (m_Over) return false;
    // The order matters: timers advance, the physics step reports touches to the bullets, and the
    // level's `Update` then acts on them within the same frame.
    Tick(kFrameMs);
    StepPhysics(kFrameMs);
    const auto start = std::chrono::steady_clock::now();
    level->Update();
    update = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Logs `h` and the index of each brick whose hit points changed, then `g` to close the frame:
    // brick 0 hit in the third frame gives "g g h0 g ". It is off in timed runs, where building
    // the string would count towards the frame.
    if (record) {
      for (std::size_t i = 0; i < m_Bricks.size(); ++i) {
        const int hp = m_Bricks[i]->GetHp();
        if (hp != m_Hp[i]) events += "h" + std::to_string(i) + " ";
        m_Hp[i] = hp;
      }
      events += "g ";
    }
    bool flying = false;
    for (const q5::CTriggerObjectPtrT& object : level->GetTriggerObjects()) flying = flying || !object->IsDead();
    // Both conditions are needed: bullets may still fly after the time is up, and time may remain
    // when none is flying. The frame that finds the end still returns true and is counted; the
    // next call returns false.
    m_Over = m_Timer->Get()->GetTime() <= 0.001f && !flying;
    return true;
  }

  bool ok = false;
  // The last frame's level Update alone, in milliseconds.
  double update = 0.0;
  std::string events;
  std::unique_ptr<q5::CLevel> level;

 private:
  bool m_Project;
  bool m_Over = false;
  std::vector<int> m_Hp;
  TreeTimerPtrT m_Timer;
  std::vector<q5::CBrickPtrT> m_Bricks;
};

bool Check() {
  std::string events[2];
  int frames[2] = {0, 0};
  for (int project = 0; project < 2; ++project) {
    Scene scene(project == 1);
    if (!scene.ok) return false;
    scene.Start();
    while (frames[project] < kFramesAtMost && scene.Frame(true)) ++frames[project];
    events[project] = scene.events;
  }
  // Each frame adds its own `g`, so equal logs also mean equal frame counts. The minimum of 10
  // frames rejects a run that ended almost at once, where equal logs would prove little.
  if (events[0] != events[1] || frames[0] < 10) {
    std::size_t same = 0;
    while (same < events[0].size() && same < events[1].size() && events[0][same] == events[1][same]) ++same;
    std::fprintf(stderr, "frames: baseline %d, project %d; events %s from %zu: %s | %s\n", frames[0], frames[1],
                 events[0] == events[1] ? "equal" : "differ", same, events[0].substr(same, 60).c_str(),
                 events[1].substr(same, 60).c_str());
    return false;
  }
  return true;
}

void BM_PlasmaTree(benchmark::State& state) {
  // One scene serves all iterations; `Start` rebuilds bricks and tree outside the timed part.
  Scene scene(state.range(0) == 1);
  double worst = 0.0;
  double worstUpdate = 0.0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Start();
    state.ResumeTiming();
    frames = 0;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const bool ran = frames < kFramesAtMost && scene.Frame(false);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Leaves before the maxima are updated, so the closing call that played no frame isn't
      // measured.
      if (!ran) break;
      worst = std::max(worst, ms);
      worstUpdate = std::max(worstUpdate, scene.update);
      ++frames;
    }
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["worst_update_ms"] = worstUpdate;
  // The count of the last iteration, as `frames` is reset for each one, while the two maxima run
  // over all iterations.
  state.counters["frames"] = frames;
  state.SetLabel(state.range(0) == 1 ? "project" : "baseline");
}
BENCHMARK(BM_PlasmaTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

// `Check` is evaluated as an argument, so the comparison is finished before any benchmark can
// start.
int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check(), "plasma_tree_bench", argc, argv); }
