// Passing decorations on the offscreen device: brick particles and what they leave in the level
// when the brick goes, the brick's and the ball's fade-in on "occurrence_timer" (alpha, pauses,
// pixels, the shadow pass, a fade-in time of 0), and effect walks that survive hooks removing
// effects.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/graphics/Renderer.h"
#include "game/objects/BallOccurrenceEffect.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "tests/objects/DecorScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class Occurrence : public DecorScene {
 protected:
  // Constants > "ball" > "creation" with the times (and the particle ids "ball_under" and
  // "ball_over"), before the effect is made.
  void SetCreation(const std::string& attributes) {
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"),
           "<creation pre_draw_effect=\"ball_under\" post_draw_effect=\"ball_over\"" + attributes + "/>");
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"ball_under\"><particle id=\"dots\"/></effect>"
           "<effect id=\"ball_over\"><particle id=\"dots\"/><particle id=\"short\"/></effect>");
  }
  static int Red(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFFu); }
};

TEST_F(Occurrence, AnUnknownParticleDefinitionFinishesAtOnceAndDrawsNothing) {
  const CBrickPtrT brick = Build({}, Vector<float>(100.0f, 50.0f));
  boost::intrusive_ptr<CBrickParticleSystem> unknown(new CBrickParticleSystem(L"no_such_effect", L"x"));
  EXPECT_TRUE(unknown->IsFinished());
  ASSERT_TRUE(brick->AddEffect(unknown));
  const auto with = scene.Frame([&] { brick->Render(scene.renderer.get()); });
  brick->UpdateAll();
  EXPECT_EQ(brick->FindEffect(L"x"), nullptr) << "dropped at the next update";
  const auto without = scene.Frame([&] { brick->Render(scene.renderer.get()); });
  EXPECT_EQ(with, without);
  EXPECT_EQ(unknown->GetParticleSystem().GetSystemCount(), 0);
}

TEST_F(Occurrence, ABrickGoneWithLiveParticlesLeavesAPausedCopyAtItsPlaceAndLayer) {
  const struct {
    const char* what;
    int frames;  // of 20 ms with the effect on the brick
    std::size_t handed;
  } cases[] = {{"live particles", 10, 1}, {"none emitted yet", 0, 0}};
  for (const auto& c : cases) {
    level.systems.clear();
    CBrickPtrT brick = Build({}, Vector<float>(300.0f, 120.0f));
    brick->SetLayer(123);
    boost::intrusive_ptr<CBrickParticleSystem> sparkle(new CBrickParticleSystem(L"sparkle", L"sparkle"));
    ASSERT_FALSE(sparkle->IsFinished());
    ASSERT_TRUE(brick->AddEffect(sparkle));
    for (int i = 0; i < c.frames; ++i) Frame({}, {brick});
    const int live = sparkle->GetParticleSystem().GetParticleCount();
    EXPECT_EQ(live > 0, c.handed > 0) << c.what;
    sparkle.reset();
    brick.reset();  // the last reference: the brick is destroyed with its effect running
    ASSERT_EQ(level.systems.size(), c.handed) << c.what;
    if (!c.handed) continue;
    const CCompositeParticleSystemPtrT& copy = level.systems[0];
    EXPECT_EQ(copy->GetLayer(), 123);
    EXPECT_TRUE(copy->IsEmissionPaused());
    EXPECT_EQ(copy->GetParticleCount(), live);
    EXPECT_NEAR(copy->GetPosition().X, 300.0f, 1e-3);
    EXPECT_NEAR(copy->GetPosition().Y, 120.0f, 1e-3);
    // It goes on by itself and draws where the brick was.
    scene.rig.Advance(20.0);
    copy->Update();
    const auto pixels = scene.Frame([&] { copy->Render(scene.renderer.get()); });
    const ParticleScene::Spot spot = ParticleScene::Lit(pixels);
    EXPECT_GT(spot.count, 0);
    EXPECT_NEAR(spot.x, 300.0, 3.0);
    EXPECT_NEAR(spot.y, 120.0, 3.0);
  }
}

TEST_F(Occurrence, ABrickFadesInAfterItsDelayAndAPauseFreezesIt) {
  // Colour alpha 128: the fade-in combines with it.
  const CBrickPtrT brick = Build({}, Vector<float>(100.0f, 50.0f), Vector<float>(50.0f, 26.0f),
                                 CPhysicsBody::PhysicalStatic, true, wz::graphics::Color(255, 255, 255, 128));
  boost::intrusive_ptr<CBrickOccurrenceEffect> fade(new CBrickOccurrenceEffect(500.0f, 1000.0f));
  ASSERT_TRUE(brick->AddEffect(fade));
  const struct {
    double advance;
    bool paused;
    int state;
    float alpha;
    bool finished;
  } steps[] = {
      {0.0, false, 0, 0.0f, false},     {300.0, false, 0, 0.0f, false},   {200.0, false, 0, 0.0f, false},
      {1.0, false, 1, 0.0f, false},     {250.0, false, 1, 63.75f, false}, {400.0, true, 1, 63.75f, false},
      {250.0, false, 1, 127.5f, false}, {500.0, false, 1, 255.0f, false}, {1.0, false, 1, 255.0f, true},
  };
  double clock = 0.0;
  for (const auto& s : steps) {
    occurrence->Pause(s.paused);
    clock += s.advance;
    scene.rig.Advance(s.advance);
    brick->UpdateAll();
    EXPECT_EQ(fade->GetState(), s.state) << "at " << clock;
    EXPECT_NEAR(fade->GetAlpha(), s.alpha, 0.01f) << "at " << clock;
    EXPECT_EQ(fade->IsFinished(), s.finished) << "at " << clock;
    // Red picture, alpha (fade x 128 / 255) over black.
    const auto pixels = scene.Frame([&] { brick->Render(scene.renderer.get()); });
    const int expected = static_cast<int>(s.alpha) * 128 / 255;
    EXPECT_NEAR(Red(ParticleScene::At(pixels, 100, 50)), expected, 3) << "at " << clock;
  }
  occurrence->Pause(false);
  brick->UpdateAll();
  EXPECT_EQ(brick->GetEffects().size(), 0u) << "removed once finished";
  const auto pixels = scene.Frame([&] { brick->Render(scene.renderer.get()); });
  EXPECT_NEAR(Red(ParticleScene::At(pixels, 100, 50)), 128, 3) << "its own colour";
}

TEST_F(Occurrence, AFadeInTimeOfZeroShowsTheObjectOpaqueThenFinishes) {
  SetCreation(" pre_creation_time=\"0\" creation_time=\"0\"");
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CBallOccurrenceEffect> appear(new CBallOccurrenceEffect());
  ASSERT_TRUE(ball->AddEffect(appear));
  boost::intrusive_ptr<CBrickOccurrenceEffect> fade(new CBrickOccurrenceEffect(0.0f, 0.0f));
  const CBrickPtrT brick = Build({}, Vector<float>(100.0f, 50.0f));
  ASSERT_TRUE(brick->AddEffect(fade));
  scene.rig.Advance(20.0);
  ball->UpdateAll();
  brick->UpdateAll();
  EXPECT_EQ(appear->GetStage(), 1);
  EXPECT_EQ(appear->GetAlpha(), 255.0f);
  EXPECT_EQ(fade->GetAlpha(), 255.0f);
  EXPECT_FALSE(appear->IsFinished());
  scene.rig.Advance(20.0);
  ball->UpdateAll();
  brick->UpdateAll();
  EXPECT_TRUE(appear->IsFinished());
  EXPECT_TRUE(fade->IsFinished());
}

TEST_F(Occurrence, WithoutCreationSettingsTheBallIsOpaqueByTheSecondUpdate) {
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CBallOccurrenceEffect> appear(new CBallOccurrenceEffect());
  EXPECT_EQ(appear->GetPreDrawParticles().GetSystemCount(), 0);
  ASSERT_TRUE(ball->AddEffect(appear));
  scene.rig.Advance(20.0);
  ball->UpdateAll();
  scene.rig.Advance(20.0);
  ball->UpdateAll();
  EXPECT_EQ(appear->GetAlpha(), 255.0f);
  EXPECT_TRUE(appear->IsFinished());
}

TEST_F(Occurrence, TheBallWaitsThenFadesInCountingTimeBeforeItIsAttached) {
  SetCreation(" pre_creation_time=\"500\" creation_time=\"1000\"");
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CBallOccurrenceEffect> appear(new CBallOccurrenceEffect());
  EXPECT_EQ(appear->GetName(), L"ball_creation_effect");
  EXPECT_EQ(appear->GetPostDrawParticles().GetSystemCount(), 2);
  scene.rig.Advance(300.0);  // before it is attached
  ASSERT_TRUE(ball->AddEffect(appear));
  const struct {
    double advance;
    int stage;
    float alpha;
    bool finished;
  } steps[] = {{100.0, 0, 0.0f, false},  {100.0, 0, 0.0f, false},    {1.0, 1, 0.0f, false},
               {500.0, 1, 127.5f, false}, {500.0, 1, 255.0f, false}, {1.0, 1, 255.0f, true}};
  double clock = 300.0;
  // The ball's own picture (red, green, blue or yellow) tells it apart from the white particles.
  auto ballPixels = [&] {
    const auto pixels = scene.Frame([&] { ball->Render(scene.renderer.get()); });
    int coloured = 0;
    for (std::uint32_t p : pixels) {
      const std::uint32_t r = p >> 16, g = (p >> 8) & 0xFFu, b = p & 0xFFu;
      coloured += !(r == g && g == b);  // the particles are white or grey over black
    }
    return coloured;
  };
  for (const auto& s : steps) {
    clock += s.advance;
    scene.rig.Advance(s.advance);
    ball->UpdateAll();
    EXPECT_EQ(appear->GetStage(), s.stage) << "at " << clock;
    EXPECT_NEAR(appear->GetAlpha(), s.alpha, 0.01f) << "at " << clock;
    EXPECT_EQ(appear->IsFinished(), s.finished) << "at " << clock;
    if (s.alpha == 0.0f) {
      EXPECT_EQ(ballPixels(), 0) << "invisible at " << clock;
    }
    // The shadow pass fades too.
    scene.renderer->PushState();
    appear->PreDraw0(scene.renderer.get());
    EXPECT_EQ(scene.renderer->GetColor().a, static_cast<int>(s.alpha)) << "shadow at " << clock;
    scene.renderer->PopState();
  }
  EXPECT_GT(ballPixels(), 0);
}

TEST_F(Occurrence, TheBallsParticlesAreHandedToTheLevelAtTheirLayers) {
  SetCreation(" pre_creation_time=\"500\" creation_time=\"1000\"");
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<CBallOccurrenceEffect> appear(new CBallOccurrenceEffect());
  ASSERT_TRUE(ball->AddEffect(appear));
  for (int i = 0; i < 5; ++i) {
    scene.rig.Advance(20.0);
    ball->UpdateAll();
  }
  const std::size_t before = level.systems.size();
  appear->ReleaseParticles();
  ASSERT_EQ(level.systems.size(), before + 2);
  EXPECT_EQ(level.systems[before]->GetLayer(), 190);
  EXPECT_EQ(level.systems[before + 1]->GetLayer(), 210);
  EXPECT_EQ(level.systems[before + 1]->GetSystemCount(), 2);
  for (std::size_t i = before; i < level.systems.size(); ++i) {
    EXPECT_TRUE(level.systems[i]->IsEmissionPaused());
    EXPECT_GT(level.systems[i]->GetParticleCount(), 0);
  }
  EXPECT_FALSE(appear->GetPreDrawParticles().IsEmissionPaused()) << "its own systems stay";
  // A ball outside a level hands nothing.
  const CBallPtrT outside = MakeBall(L"test_ball", false);
  boost::intrusive_ptr<CBallOccurrenceEffect> lone(new CBallOccurrenceEffect());
  ASSERT_TRUE(outside->AddEffect(lone));
  lone->ReleaseParticles();
  EXPECT_EQ(level.systems.size(), before + 2);
}

// An effect whose hook removes itself and the effect after it from the owner.
class RemovingEffect : public CEffect {
 public:
  RemovingEffect(std::vector<std::string>* journal, const char* name, bool removes)
      : m_Journal(journal), m_Name(name), m_Removes(removes) {}
  void OnOwnerEvent() override { Hook("event"); }
  void PreDraw1(wz::graphics::CRenderer*) override { Hook("pre1"); }
  void PostDraw1(wz::graphics::CRenderer*) override { Hook("post1"); }
  void PreDraw0(wz::graphics::CRenderer*) override { Hook("pre0"); }
  void PostDraw0(wz::graphics::CRenderer*) override { Hook("post0"); }
  CEffect* next = nullptr;

 private:
  void Hook(const char* what) {
    m_Journal->push_back(m_Name + "." + what);
    if (!m_Removes) return;
    CEffectOwner* owner = GetOwner();
    if (next) owner->RemoveEffect(next);
    owner->RemoveEffect(this);
  }
  std::vector<std::string>* m_Journal;
  std::string m_Name;
  bool m_Removes;
};

TEST_F(Occurrence, AHookMayRemoveItselfAndTheNextEffectInEveryWalk) {
  const struct {
    const char* what;
    void (*walk)(CEffectOwner&, wz::graphics::CRenderer*);
    std::vector<std::string> expected;
  } walks[] = {
      {"notify", [](CEffectOwner& o, wz::graphics::CRenderer*) { o.NotifyEffects(); }, {"a.event", "c.event"}},
      {"main pass", [](CEffectOwner& o, wz::graphics::CRenderer* r) { o.Render(r); }, {"a.pre1", "c.pre1", "c.post1"}},
      {"shadow pass", [](CEffectOwner& o, wz::graphics::CRenderer* r) { o.RenderShadow(r); },
       {"a.pre0", "c.pre0", "c.post0"}},
  };
  for (const auto& w : walks) {
    std::vector<std::string> journal;
    CEffectOwnerPtrT owner(new CEffectOwner());
    boost::intrusive_ptr<RemovingEffect> a(new RemovingEffect(&journal, "a", true));
    boost::intrusive_ptr<RemovingEffect> b(new RemovingEffect(&journal, "b", false));
    boost::intrusive_ptr<RemovingEffect> c(new RemovingEffect(&journal, "c", false));
    a->next = b.get();
    for (const auto& e : {a, b, c}) ASSERT_TRUE(owner->AddEffect(e));
    a.reset();
    b.reset();  // the owner's references are the last: a removal frees the effect
    w.walk(*owner, scene.renderer.get());
    EXPECT_EQ(journal, w.expected) << w.what;
    EXPECT_EQ(owner->GetEffects().size(), 1u) << w.what;
  }
}

}  // namespace
}  // namespace q5::test
