// The particle effect: made by the factory, drawn before or after its owner, finished with its
// particles, turned by its orientation, and on a brick faded with the brick and, when relative,
// drawn in the frame of the brick's real physics body.

#include "game/objects/ParticleEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/EffectsFactory.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/Brick.h"
#include "game/objects/PhysicsReport.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class PlainOwner : public CEffectOwner {};

// Colours are black and clear unless given.
const std::string kWhite =
    " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"";

class ParticleEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    game = scene.Time().AttachTimer(L"game", nullptr);
    scene.AddTexture("dot", 4, 4, 0xFFFFFFFFu);
    // "burst": one white particle that flies up at 1000 px/s and lives a second.
    // "steady": particles that stand still for 200 ms, emitted for 100 ms.
    ASSERT_TRUE(scene.SetDefinitions(
        std::string("<particle id=\"burst\" tex_id=\"dot\" emission=\"1\" flags=\"4096\" start_speed_min=\"1000\""
        " start_speed_max=\"1000\" life_time_min=\"1000\" life_time_max=\"1000\" max_life_particles=\"4\""
        " size=\"1 1 1 0 0\"") + kWhite + "/>"
        "<particle id=\"steady\" tex_id=\"dot\" emission=\"100\" life_time_min=\"200\" life_time_max=\"200\""
        " system_life_time=\"100\" max_life_particles=\"100\" size=\"1 1 1 0 0\"" + kWhite + "/>"));
  }
  void TearDown() override {
    owner.reset();
    CPhysicsManager::Instance().ReleaseScene();
  }

  // A particle effect made by the factory from an "effect" element.
  CParticleEffectPtrT Make(const std::string& attributes, const std::string& system = "burst") {
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n<effect type=\"particle_effect\" " + attributes +
                                   "><particle id=\"" + system + "\"/></effect>"));
    CEffectPtrT effect = CEffectsFactory::Instance().CreateFromElement(tree.GetFirstChild());
    auto* particles = dynamic_cast<CParticleEffect*>(effect.get());
    EXPECT_NE(particles, nullptr);
    return particles;
  }
  // Attaches the effect to the owner at the position and runs frames of 20 ms.
  void Run(const CParticleEffectPtrT& effect, CEffectOwner& on, const Vector<float>& position, int frames) {
    effect->SetPos(position);
    ASSERT_TRUE(on.AddEffect(effect));
    for (int i = 0; i < frames; ++i) {
      scene.rig.Advance(20.0);
      on.UpdateAll();
    }
  }

  ParticleScene scene;
  wz::core::CTimer* game = nullptr;
  boost::intrusive_ptr<CEffectOwner> owner = new PlainOwner;
};

TEST_F(ParticleEffectTest, DrawnBeforeOrAfterTheOwnerNeverBoth) {
  for (bool pre : {true, false}) {
    owner = new PlainOwner;
    CParticleEffectPtrT effect = Make(pre ? "pre_draw=\"true\"" : "pre_draw=\"false\"");
    EXPECT_EQ(effect->IsPreDraw(), pre);
    Run(effect, *owner, Vector<float>(200.0f, 100.0f), 2);
    const auto before = scene.Frame([&] { effect->PreDraw1(scene.renderer.get()); });
    const auto after = scene.Frame([&] { effect->PostDraw1(scene.renderer.get()); });
    EXPECT_EQ(ParticleScene::Lit(before).count > 0, pre) << pre;
    EXPECT_EQ(ParticleScene::Lit(after).count > 0, !pre) << pre;
    // The shadow pass draws nothing.
    const auto shadow = scene.Frame([&] {
      effect->PreDraw0(scene.renderer.get());
      effect->PostDraw0(scene.renderer.get());
    });
    EXPECT_EQ(ParticleScene::Lit(shadow).count, 0);
  }
  // Without "pre_draw": after the owner.
  EXPECT_FALSE(Make("")->IsPreDraw());
}

TEST_F(ParticleEffectTest, FinishesWithItsParticlesOnTimersUnderGame) {
  CParticleEffectPtrT effect = Make("name=\"sparks\"", "steady");
  EXPECT_EQ(effect->GetName(), L"sparks");
  effect->SetPos(Vector<float>(50.0f, 50.0f));
  ASSERT_TRUE(owner->AddEffect(effect));
  wz::core::CTimer* timer = effect->GetParticleSystem().GetSystem(0).GetTimer();
  ASSERT_NE(timer, nullptr);
  ASSERT_NE(timer->GetParent(), nullptr);
  EXPECT_EQ(timer->GetParent()->GetParent(), game);
  EXPECT_TRUE(timer->GetParent()->GetId().empty());

  int frames = 0;
  while (!effect->IsFinished() && frames < 100) {
    scene.rig.Advance(20.0);
    owner->UpdateAll();
    ++frames;
    EXPECT_EQ(effect->IsFinished(), effect->GetParticleSystem().IsAllFinished());
  }
  EXPECT_TRUE(effect->IsFinished());
  EXPECT_GE(frames * 20, 300);
  EXPECT_EQ(owner->GetEffects().size(), 1u);  // listed until the next update
  const std::size_t timers = scene.Time().GetTimerCount();
  owner->UpdateAll();
  EXPECT_TRUE(owner->GetEffects().empty());
  effect.reset();
  // The effect's timer and its systems' timers went with it.
  EXPECT_EQ(scene.Time().GetTimerCount(), timers - 2);
}

TEST_F(ParticleEffectTest, OrientationTurnsAboutTheSystemsPosition) {
  CParticleEffectPtrT straight = Make("");
  Run(straight, *owner, Vector<float>(200.0f, 100.0f), 2);
  const auto up = ParticleScene::Lit(scene.Frame([&] { straight->PostDraw1(scene.renderer.get()); }));
  ASSERT_GT(up.count, 0);
  EXPECT_NEAR(up.x, 200.0, 1.0);
  EXPECT_NEAR(up.y, 80.0, 1.0);

  owner = new PlainOwner;
  CParticleEffectPtrT turned = Make("");
  turned->SetOrientation(wz::misc::MatrixRotation(3.14159265f / 2.0f));
  Run(turned, *owner, Vector<float>(200.0f, 100.0f), 2);
  const auto right = ParticleScene::Lit(scene.Frame([&] { turned->PostDraw1(scene.renderer.get()); }));
  ASSERT_GT(right.count, 0);
  EXPECT_NEAR(right.x, 220.0, 1.0);
  EXPECT_NEAR(right.y, 100.0, 1.0);
}

TEST(BrickFrame, UnitScaleCentreAndFade) {
  CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
  struct Case {
    int kind;
    float width, height;
    Vector<float> scale, centre;
  } const cases[] = {
      {CPhysicsBody::KindBox, 100.0f, 52.0f, {2.0f, 2.0f}, {50.0f, 26.0f}},
      {CPhysicsBody::KindBox, 25.0f, 39.0f, {0.5f, 1.5f}, {12.5f, 19.5f}},
      // The body's prism is equilateral: 60 wide, 60 x sqrt(3) / 2 high.
      {CPhysicsBody::KindPrism, 60.0f, 30.0f, {1.2f, 1.2f}, {30.0f, 60.0f * std::sqrt(3.0f) / 2.0f / 1.5f}},
      {CPhysicsBody::KindSphere, 40.0f, 40.0f, {0.8f, 0.8f}, {20.0f, 20.0f}},
  };
  for (const Case& c : cases) {
    CBrick brick(nullptr);
    brick.GetBody().SetShape(c.kind, Vector<float>(c.width, c.height));
    brick.GetBody().SetPosition(300.0f, 120.0f, false);
    EXPECT_EQ(brick.GetBody().GetDrawScale(), c.scale) << c.kind << " " << c.width;
    EXPECT_EQ(brick.GetBody().GetOriginOffset(), c.centre) << c.kind << " " << c.width;
    for (float angle : {0.0f, 0.5f, -2.0f}) {
      brick.GetBody().SetOrientation(wz::misc::MatrixRotation(angle));
      const wz::misc::Matrix<float> m = BrickFrameTransform(brick.GetBody());
      // The frame's origin is the body's position; a unit step is scaled and turned with it.
      const Vector<float> origin = Vector<float>(0.0f, 0.0f) * m;
      const Vector<float> step = Vector<float>(10.0f, 5.0f) * m - origin;
      const Vector<float> position = brick.GetBody().GetPosition();
      EXPECT_NEAR(origin.X, position.X, 1e-3f);
      EXPECT_NEAR(origin.Y, position.Y, 1e-3f);
      const float sx = 10.0f * c.scale.X, sy = 5.0f * c.scale.Y;
      EXPECT_NEAR(step.X, sx * std::cos(angle) - sy * std::sin(angle), 1e-3f) << c.kind << " " << angle;
      EXPECT_NEAR(step.Y, sx * std::sin(angle) + sy * std::cos(angle), 1e-3f) << c.kind << " " << angle;
    }
  }
  CPhysicsManager::Instance().ReleaseScene();

  const struct {
    int renderer, brick, expected;
  } fades[] = {{200, 128, 100}, {255, 255, 255}, {255, 0, 0}, {0, 200, 0}, {254, 1, 0}, {300, 255, 255}, {-5, 255, 0}};
  for (const auto& f : fades) EXPECT_EQ(BrickFadeAlpha(f.renderer, f.brick), f.expected) << f.renderer << " " << f.brick;
}

TEST_F(ParticleEffectTest, OnABrickTheParticlesFadeAndRelativeOnesFollowItsFrame) {
  boost::intrusive_ptr<CBrick> brick(new CBrick(nullptr));
  brick->GetBody().SetShape(CPhysicsBody::KindBox, Vector<float>(100.0f, 52.0f));
  brick->GetBody().SetPosition(300.0f, 120.0f, false);
  brick->GetBody().SetOrientation(wz::misc::MatrixRotation(3.14159265f / 2.0f));
  brick->SetColor(wz::graphics::Color(255, 255, 255, 128));

  // Not relative: drawn where emitted, at the brick's alpha times the renderer's.
  CParticleEffectPtrT plain = Make("relative=\"false\"");
  Run(plain, *brick, Vector<float>(100.0f, 100.0f), 2);
  auto pixels = scene.Frame([&] {
    scene.renderer->SetColor(wz::graphics::Color(255, 255, 255, 200));
    plain->PostDraw1(scene.renderer.get());
  });
  auto spot = ParticleScene::Lit(pixels);
  ASSERT_GT(spot.count, 0);
  EXPECT_NEAR(spot.x, 100.0, 1.0);
  EXPECT_NEAR(spot.y, 80.0, 1.0);
  // 200 x 128 / 255 = 100: a white particle over black at about 100 / 255.
  const std::uint32_t grey = ParticleScene::At(pixels, static_cast<int>(spot.x), static_cast<int>(spot.y));
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 100, 2);
  // The renderer's colour is as it was after the hook.
  EXPECT_EQ(scene.renderer->GetColor().a, 200);

  // Relative: the system at the frame's origin (the body's position), its particle 20 px "up"
  // in the brick's frame, doubled by the unit scale and turned a quarter with the brick.
  CParticleEffectPtrT relative = Make("relative=\"true\"");
  EXPECT_TRUE(relative->IsRelative());
  Run(relative, *brick, Vector<float>(0.0f, 0.0f), 2);
  pixels = scene.Frame([&] { relative->PostDraw1(scene.renderer.get()); });
  spot = ParticleScene::Lit(pixels);
  ASSERT_GT(spot.count, 0);
  const Vector<float> position = brick->GetBody().GetPosition();
  EXPECT_NEAR(spot.x, position.X + 40.0, 1.5);
  EXPECT_NEAR(spot.y, position.Y, 1.5);

  // On any other owner "relative" changes nothing.
  owner = new PlainOwner;
  CParticleEffectPtrT elsewhere = Make("relative=\"true\"");
  Run(elsewhere, *owner, Vector<float>(0.0f, 100.0f), 2);
  spot = ParticleScene::Lit(scene.Frame([&] { elsewhere->PostDraw1(scene.renderer.get()); }));
  EXPECT_NEAR(spot.x, 0.0, 2.5);
  brick->RemoveAllEffects();
}

}  // namespace
}  // namespace q5::test
