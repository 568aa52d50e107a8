// One frame of 240 laser bullets in flight with their trails, beside 240 bare trigger bodies of
// the physics layer with the same trails and the same picture, updated and drawn directly.
//   BM_Frame/bullets   physics step and fetch, the level's Update (bullets' leaving test, trails,
//                      sweep) and the level drawn on the software device at 1024x768
//   BM_Frame/bare      physics step and fetch, each trail moved and updated, then the trails and
//                      the turned pictures drawn by a plain loop
// Every 100 frames both put their bodies back on their ring, untimed, so that all 240 stay in
// flight. Before timing, the check runs both and wants 240 bodies moving and 240 trails alive.
//
// Run: scripts/build Release -j3 bullet_frame_bench && build/release/bench/bullet_frame_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GameBenchSupport.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "game/effects/EffectDataXml.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "game/level/PhysicsManager.h"
#include "game/level/TriggerObject.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/Level.h"

namespace {

using wz::misc::Vector;

// Both scenes share these numbers. The count must stay 15 centres times 16 places on a ring,
// because Start and Velocity split the index that way.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr int kBullets = 240;
constexpr int kRelaunchEvery = 100;
constexpr float kSpeed = 100.0f;

const char* const kSettings =
    "<Particles><particle id=\"trail_p\" tex_id=\"dot\" emission=\"50\" life_time_min=\"300\""
    " life_time_max=\"300\" system_life_time=\"1000000\" max_life_particles=\"30\" size=\"2 2 2 0 0\"/></Particles>";
const char* const kEffects = "<Effects><effect id=\"trail\"><particle id=\"trail_p\"/></effect></Effects>";
const char* const kConstants =
    "<Constants><bullets><laser_bullet image_id=\"laser\" trail_system=\"trail\"/></bullets></Constants>";

// Bullet i: on a ring of 16 around one of 15 centres, flying outwards.
Vector<float> Start(int i) {
  // The index splits into centre i % 15 and ring place i / 15. Bullet 37 has centre 7, so column 1
  // and row 2 give (500, 380). Its place 2 of 16 is an eighth of a turn, so it starts near (507.1,
  // 387.1).
  const float cx = 200.0f + 300.0f * static_cast<float>(i % 15 % 3);
  const float cy = 200.0f + 90.0f * static_cast<float>(i % 15 / 3);
  const float a = 6.2831853f * static_cast<float>(i / 15) / 16.0f;
  return Vector<float>(cx + 10.0f * std::cos(a), cy + 10.0f * std::sin(a));
}
Vector<float> Velocity(int i) {
  // The same angle as in Start, so the direction points straight away from the ring's centre and
  // the length is kSpeed.
  const float a = 6.2831853f * static_cast<float>(i / 15) / 16.0f;
  return Vector<float>(kSpeed * std::cos(a), kSpeed * std::sin(a));
}

// One scene in either of two forms, chosen at construction. Body i in either form uses Start(i)
// and Velocity(i), which makes the two runs comparable.
class Scene : public wz::bench::GameScene {
 public:
  explicit Scene(bool bullets) : m_Bullets(bullets) {
    ok = EnterTempFolder();
    const std::string head = "<?xml version=\"1.0\"?>\n";
    ok = ok && settings.LoadXmlString(head + kSettings) && settings.LoadXmlString(head + kEffects) &&
         settings.LoadXmlString(head + kConstants);
    // Timers are listed with parents before children. The bare trails take bonus_main_timer, so it
    // must exist before the loop below.
    AttachTimers({{L"game", nullptr}, {L"gameplay_timer", L"game"}, {L"bonus_main_timer", L"gameplay_timer"},
                  {L"visual_effects_timer", L"game"}});
    // The device is opened even if an earlier step failed, because the rest of the constructor
    // runs regardless; ok only records the result for Check.
    ok = OpenDevice(kWidth, kHeight) && ok;
    // The texture has the bullet's own 12 x 3 size. Its red is what RedPixels counts, while the
    // white dots of the trails fall outside that test.
    AddTexture("laser", 12, 3, 0xFFFF4040u);
    AddTexture("dot", 2, 2, 0xFFFFFFFFu);
    // The physics scene comes before the level and the bodies, and the destructor takes them down
    // in the opposite order.
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    m_Picture.SetTexture(L"laser", true);
    const wz::core::CSettingsGroup* trail = q5::FindEffectDefinition(L"trail");
    for (int i = 0; i < kBullets; ++i) {
      if (m_Bullets) {
        boost::intrusive_ptr<q5::CLaserBullet> bullet(new q5::CLaserBullet(Vector<float>(12.0f, 3.0f)));
        // The local reference ends with this pass of the loop, so the raw pointer kept in
        // m_Objects relies on the level holding the bullet.
        level->AddTriggerObject(bullet);
        m_Objects.push_back(bullet.get());
      } else {
        auto bare = std::make_unique<Bare>();
        bare->object->GetBody().SetShape(1, Vector<float>(12.0f, 3.0f));
        bare->object->GetBody().RaiseFlag(CPhysicsBody::FlagUndamped);
        if (trail) bare->trail.Load(*trail);
        bare->trail.AttachTimers(time.GetTimer(L"bonus_main_timer"));
        m_Bare.push_back(std::move(bare));
      }
    }
    Relaunch();
  }
  // The bare bodies and the raw bullet pointers go first, then the level with its bullets, and the
  // physics scene last, after its users.
  ~Scene() override {
    m_Bare.clear();
    m_Objects.clear();
    level->Reset();
    level.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Relaunch() {
    for (int i = 0; i < kBullets; ++i) {
      const Vector<float> p = Start(i);
      const Vector<float> v = Velocity(i);
      if (m_Bullets) {
        m_Objects[static_cast<std::size_t>(i)]->SetPos(p.X, p.Y);
        m_Objects[static_cast<std::size_t>(i)]->SetVelocity(v.X, v.Y);
      } else {
        CPhysicsBody& body = m_Bare[static_cast<std::size_t>(i)]->object->GetBody();
        body.SetPosition(p.X, p.Y, true);
        body.SetVelocity(v.X, v.Y);
        // A bare body is turned along its flight by hand: a velocity of (70.7, 70.7) gives 45
        // degrees. Bullets get only position and velocity here.
        body.SetOrientation(wz::misc::MatrixRotation(std::atan2(v.Y, v.X)));
      }
    }
    m_Frames = 0;
  }
  // Timers advance first, then physics, so the trails and pictures below use this frame's
  // positions in both forms.
  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    if (m_Bullets) {
      level->Update();
      renderer->BeginScene();
      level->Render(renderer.get());
      renderer->EndScene();
    } else {
      for (const auto& bare : m_Bare) {
        bare->trail.SetPosition(bare->object->GetBody().GetPosition());
        bare->trail.Update();
      }
      renderer->BeginScene();
      const float w = 12.0f;
      const float h = 3.0f;
      for (const auto& bare : m_Bare) {
        const CPhysicsBody& body = bare->object->GetBody();
        const Vector<float> p = body.GetPosition();
        renderer->PushState();
        // Applied left to right: the picture's centre moves to the origin, it turns there, then it
        // moves to the body. Without the first shift of (-6, -1.5) it would turn about its corner.
        renderer->ApplyMatrix(wz::misc::MatrixTranslation(-w / 2, -h / 2) * body.GetOrientation() *
                              wz::misc::MatrixTranslation(p.X, p.Y));
        m_Picture.Draw(renderer.get(), wz::misc::Rect<float>(0.0f, 0.0f, w, h));
        // Restored before the trail is drawn, since the trail was already placed at the body's
        // position and must not be moved and turned again.
        renderer->PopState();
        bare->trail.Render(renderer.get());
      }
      renderer->EndScene();
    }
    ++m_Frames;
  }
  // Step only counts frames; the caller must ask here and call Relaunch itself, so that the move
  // can stay out of the timing.
  bool NeedsRelaunch() const { return m_Frames >= kRelaunchEvery; }
  // Bodies away from their start, and trails with live particles.
  int Moving() const {
    int moving = 0;
    for (int i = 0; i < kBullets; ++i) {
      const Vector<float> p = m_Bullets ? m_Objects[static_cast<std::size_t>(i)]->GetPos()
                                        : m_Bare[static_cast<std::size_t>(i)]->object->GetBody().GetPosition();
      const Vector<float> d = p - Start(i);
      moving += std::sqrt(d.X * d.X + d.Y * d.Y) > 1.0f ? 1 : 0;
    }
    return moving;
  }
  int Trails() const {
    int alive = 0;
    for (int i = 0; i < kBullets; ++i) {
      // The downcast holds because the constructor puts only CLaserBullet objects into m_Objects.
      const q5::CCompositeParticleSystem& trail =
          m_Bullets ? static_cast<const q5::CLaserBullet*>(m_Objects[static_cast<std::size_t>(i)])->GetTrail()
                    : m_Bare[static_cast<std::size_t>(i)]->trail;
      alive += trail.GetParticleCount() > 0 ? 1 : 0;
    }
    return alive;
  }
  std::size_t Listed() const { return level->GetTriggerObjects().size(); }

  bool ok = false;
  std::unique_ptr<q5::CLevel> level;

 private:
  struct Bare {
    boost::intrusive_ptr<q5::CTriggerObject> object{new q5::CTriggerObject()};
    q5::CCompositeParticleSystem trail;
  };
  // Decides which of the two vectors below is filled; the other stays empty, so each access must
  // test this first.
  bool m_Bullets;
  int m_Frames = 0;
  std::vector<q5::CBullet*> m_Objects;
  std::vector<std::unique_ptr<Bare>> m_Bare;
  wz::graphics::CImage m_Picture;
};

// Pixels of the pictures' red in the last frame drawn.
int RedPixels(Scene& scene) {
  int red = 0;
  for (const std::uint32_t pixel : scene.Pixels())
    red += ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 100 ? 1 : 0;
  return red;
}

bool Check() {
  int red[2] = {0, 0};
  // Index 0 is the bare scene and 1 the bullets. Each scene is destroyed before the next is built,
  // as both use the one physics manager.
  for (int bullets = 0; bullets < 2; ++bullets) {
    Scene scene(bullets == 1);
    if (!scene.ok) return false;
    // 20 frames make 400 ms of game time and stay below kRelaunchEvery, so no relaunch is due.
    for (int i = 0; i < 20; ++i) scene.Step();
    if (scene.Moving() != kBullets || scene.Trails() != kBullets) {
      std::fprintf(stderr, "%s: %d moving, %d trails alive (want %d)\n", bullets ? "bullets" : "bare", scene.Moving(),
                   scene.Trails(), kBullets);
      return false;
    }
    if (bullets == 1 && scene.Listed() != static_cast<std::size_t>(kBullets)) {
      std::fprintf(stderr, "%zu bullets in the level (want %d)\n", scene.Listed(), kBullets);
      return false;
    }
    // Each count must reach 2,400, and the two may differ by a tenth of the bare one: with 6,000
    // bare pixels, 600 passes and 601 fails.
    red[bullets] = RedPixels(scene);
  }
  // Both draw the 240 turned pictures: about 12 x 3 pixels each, some overlapping.
  if (red[0] < kBullets * 10 || red[1] < kBullets * 10 || std::abs(red[0] - red[1]) > red[0] / 10) {
    std::fprintf(stderr, "picture pixels: bare %d, bullets %d\n", red[0], red[1]);
    return false;
  }
  return true;
}

void BM_Frame(benchmark::State& state) {
  Scene scene(state.range(0) == 1);
  for (auto _ : state) {
    // Tested before the step, so 100 frames run from each launch and the next one begins from the
    // ring.
    if (scene.NeedsRelaunch()) {
      state.PauseTiming();
      scene.Relaunch();
      state.ResumeTiming();
    }
    scene.Step();
  }
  state.SetLabel(state.range(0) == 1 ? "bullets" : "bare");
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

// Check runs while the arguments are evaluated, so its scenes are gone before RunCheckedScenes
// starts.
int main(int argc, char** argv) { return wz::bench::RunCheckedScenes(Check(), "bullet_frame_bench", argc, argv); }
