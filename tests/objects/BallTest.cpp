// The ball on the real physics engine: direction and speed, flags against a brick, acceleration
// and its limits, the lose line, boost and velocity factor, spin and light, sparks, drawing,
// brick sounds and hits, clones and the trail handed to the level on removal.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fstream>

#include "framework/core/Timer.h"
#include "game/data/LevelRecords.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/objects/Ball.h"
#include "game/objects/ParticleEffect.h"
#include "tests/objects/BallScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class BallTest : public BallScene {
 protected:
  wz::core::CTimer* BonusTimer() { return scene.Time().GetTimer(L"bonus_main_timer"); }
  // The body's velocity and the ball's own GetVel can differ: boost, velocity factor, an open
  // physics step or the stopped flag change or hold back what the body gets.
  static Vector<float> BodyVel(const CBall& ball) { return ball.GetBody().GetVelocity(); }
};

TEST_F(BallTest, DirectionKeepsTheSpeedAndWaitsForTheStepToClose) {
  const CBallPtrT ball = MakeBall(L"bare_ball");
  EXPECT_NEAR(ball->GetSpeed(), 300.0f, 1e-3f);
  ball->SetDirection(0.05f, 0.08f);  // x² + y² = 0.0089: ignored
  EXPECT_FLOAT_EQ(ball->GetVel().X, 300.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().Y, 0.0f);
  // Just the direction counts: a vector of length 2 still gives the full 300.
  ball->SetDirection(0.0f, 2.0f);
  EXPECT_NEAR(ball->GetVel().Y, 300.0f, 1e-3f);
  EXPECT_NEAR(BodyVel(*ball).Y, 300.0f, 1e-2f);
  // The image faces the direction: rows (vy, -vx), (vx, vy).
  EXPECT_FLOAT_EQ(ball->GetImageOrientation().m[0], 1.0f);
  EXPECT_FLOAT_EQ(ball->GetImageOrientation().m[4], 1.0f);

  BonusTimer()->Pause(true);  // no acceleration: the update only hands the velocity over
  CPhysicsManager::Instance().Simulate(20.0f);
  // The step is open between Simulate and FetchResults, so the body does not take the new velocity
  // yet; the ball notes it, and the next Update passes it on.
  ball->SetDirection(-1.0f, 0.0f);
  CPhysicsManager::Instance().FetchResults();
  EXPECT_NEAR(ball->GetVel().X, -300.0f, 1e-3f);
  EXPECT_NEAR(BodyVel(*ball).X, 0.0f, 1e-2f);  // stored only
  EXPECT_NEAR(BodyVel(*ball).Y, 300.0f, 1e-2f);
  ball->Update();
  EXPECT_NEAR(BodyVel(*ball).X, -300.0f, 1e-2f);
  EXPECT_NEAR(BodyVel(*ball).Y, 0.0f, 1e-2f);

  // From a squared speed of 0.1 or less the velocity becomes (speed, 0).
  ball->SetSpeed(0.0f);
  ball->SetSpeed(200.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().X, 200.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().Y, 0.0f);
  // The direction set next is down, yet 0.09 is below the limit of 0.1, so SetSpeed(50) still
  // gives (50, 0) and not (0, 50).
  ball->SetSpeed(0.3f);  // squared 0.09
  ball->SetDirection(0.0f, 1.0f);
  ball->SetSpeed(50.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().X, 50.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().Y, 0.0f);
}

// With speed 0 the velocity stays (0, 0) and cannot tell the heading, so the image must take it
// from the vector given. (0, -3) has the unit direction (0, -1), which makes the rows (vy, -vx) =
// (-1, 0) and (vx, vy) = (0, -1).
TEST_F(BallTest, ADirectionGivenAtSpeedZeroTurnsTheImageThatWay) {
  const CBallPtrT ball = MakeBall(L"bare_ball");
  ball->SetSpeed(0.0f);
  ball->SetDirection(0.0f, -3.0f);
  const float* m = ball->GetImageOrientation().m;
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(m[i])) << i;
  EXPECT_FLOAT_EQ(m[0], -1.0f);
  EXPECT_FLOAT_EQ(m[1], 0.0f);
  EXPECT_FLOAT_EQ(m[3], 0.0f);
  EXPECT_FLOAT_EQ(m[4], -1.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().X, 0.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().Y, 0.0f);
}

// Each case sends a ball up from (200, 150) against a brick of 3 hit points at y 60. In 16 frames
// of 20 ms at 300 or more it can cover at least 96, so a ball that the brick does not turn back
// ends at 54 or less, beyond the brick's centre.
TEST_F(BallTest, FlagsDecideWhatABrickTouchDoes) {
  const struct {
    const char* what;
    int flags;
    bool bounced;  // false: the ball passed the brick
    int hp;
    std::vector<std::string> sounds;
    std::vector<std::string> hooks;
    int sparks;
  } cases[] = {
      {"plain: hook, sound, hit, sparks", 0, true, 2, {"brick_3"}, {"e.hit"}, 1},
      {"no brick hit: sound and sparks, hit points kept", CBall::BallFlagNoBrickHit, true, 3, {"brick_3"}, {"e.hit"}, 1},
      {"passing: only the hook, at (0, 0)", CBall::BallFlagPassBricks, false, 3, {}, {"e.hit (0,0)"}, 0},
      {"ignoring alone: unreported", CBall::BallFlagIgnoreBricks, false, 3, {}, {}, 0},
  };
  for (const auto& c : cases) {
    journal.clear();
    // The recorders live as long as the fixture, so what the case before left is removed; sounds
    // and sparks are then this case's alone.
    scene.rig.fake->channels.clear();
    level.RemoveAllEffects();
    const CBrickPtrT brick = MakeBrick(200.0f, 60.0f, 3);
    const CBallPtrT ball = MakeBall();
    ASSERT_TRUE(ball->AddBallEffect(new RecBallEffect(&journal, L"e")));
    // Drops the "attach e" line that adding the effect has written.
    journal.clear();
    ball->RaiseFlag(c.flags);
    for (int i = 0; i < 16; ++i) Frame({ball}, {brick});
    EXPECT_EQ(ball->GetVel().Y > 0.0f, c.bounced) << c.what;
    EXPECT_EQ(ball->GetPos().Y > 60.0f, c.bounced) << c.what;
    EXPECT_EQ(brick->GetHp(), c.hp) << c.what;
    EXPECT_EQ(Sounds(), c.sounds) << c.what;
    ASSERT_EQ(journal.size(), c.hooks.size()) << c.what;
    // Compared as a beginning: "e.hit" accepts any contact point, while "e.hit (0,0)" also fixes
    // the point.
    for (std::size_t i = 0; i < journal.size(); ++i)
      EXPECT_EQ(journal[i].compare(0, c.hooks[i].size(), c.hooks[i]), 0) << c.what << ": " << journal[i];
    EXPECT_EQ(static_cast<int>(level.GetEffects().size()), c.sparks) << c.what;
  }
}

// The flag holds the body, not the ball's own velocity, which is why clearing it can restore the
// old motion at once, before the next update.
TEST_F(BallTest, AStoppedBallIsStillAndStaticAndMovesOnWhenCleared) {
  const CBallPtrT ball = MakeBall();
  BonusTimer()->Pause(true);
  ball->RaiseFlag(CBall::BallFlagStopped);
  for (int i = 0; i < 5; ++i) Frame({ball});
  EXPECT_NEAR(ball->GetPos().X, 200.0f, 1e-3f);
  EXPECT_NEAR(ball->GetPos().Y, 150.0f, 1e-3f);
  EXPECT_TRUE(ball->GetBody().IsStatic());
  EXPECT_NEAR(BodyVel(*ball).Y, 0.0f, 1e-3f);
  EXPECT_NEAR(ball->GetVel().Y, -300.0f, 1e-3f);  // kept
  ball->ClearFlag(CBall::BallFlagStopped);
  EXPECT_FALSE(ball->GetBody().IsStatic());
  EXPECT_NEAR(BodyVel(*ball).Y, -300.0f, 1e-2f);
  Frame({ball});
  EXPECT_LT(ball->GetPos().Y, 145.0f);

  // The second body exists while bricks are passed, and is held too.
  ball->RaiseFlag(CBall::BallFlagPassBricks);
  ASSERT_NE(ball->GetSecondBody(), nullptr);
  EXPECT_TRUE(ball->GetSecondBody()->HasFlag(CPhysicsBody::FlagTrigger));
  EXPECT_FALSE(ball->GetSecondBody()->IsStatic());
  // Raised after the second body was made, so the flag has to reach a body that already exists.
  ball->RaiseFlag(CBall::BallFlagStopped);
  EXPECT_TRUE(ball->GetSecondBody()->IsStatic());
  ball->ClearFlag(CBall::BallFlagPassBricks);
  EXPECT_EQ(ball->GetSecondBody(), nullptr);
}

TEST_F(BallTest, SpeedGrowsByTheAccelerationWithinTheLimits) {
  const CBallPtrT ball = MakeBall(L"bare_ball");  // 300 px/s
  // No physics step is run: Update alone accelerates the ball and applies the limits. The speeds
  // are 302, 304 and 306, below the maximum, so the level is not told of a limit.
  for (int frame = 1; frame <= 3; ++frame) {
    scene.rig.Advance(20.0);
    ball->Update();
    EXPECT_NEAR(ball->GetSpeed(), 300.0f + 2.0f * frame, 1e-3f) << frame;
  }
  EXPECT_EQ(level.limits, 0);
  ball->SetSpeed(349.0f);
  scene.rig.Advance(20.0);
  ball->Update();
  EXPECT_NEAR(ball->GetSpeed(), 350.0f, 1e-3f);
  EXPECT_EQ(level.limits, 1);
  scene.rig.Advance(20.0);
  ball->Update();
  EXPECT_NEAR(ball->GetSpeed(), 350.0f, 1e-3f);
  EXPECT_EQ(level.limits, 2);  // the level rewards once; the ball tells it every time
  EXPECT_NEAR(std::sqrt(BodyVel(*ball).ModSqr()), 350.0f, 1e-2f);

  // 50 + 2 = 52 is still under the minimum of 100, so the ball is lifted to 100.
  ball->SetSpeed(50.0f);
  scene.rig.Advance(20.0);
  ball->Update();
  EXPECT_NEAR(ball->GetSpeed(), 100.0f, 1e-3f);

  ball->SetSpeed(200.0f);
  BonusTimer()->Pause(true);
  scene.rig.Advance(20.0);
  ball->Update();
  EXPECT_NEAR(ball->GetSpeed(), 200.0f, 1e-3f);
}

// The level's lower edge is 768 and the ball's radius 25, half of its diameter of 50, so the line
// lies at 768 + 25 + 2 = 795. It has to be passed: a ball at 795 itself is not lost.
TEST_F(BallTest, ABallBelowTheLevelByMoreThanItsRadiusAndTwoIsLost) {
  const struct {
    float y;
    bool lost;
  } cases[] = {{795.0f, false}, {795.5f, true}};
  for (const auto& c : cases) {
    scene.rig.fake->channels.clear();
    const CBallPtrT ball = MakeBall(L"bare_ball");
    ball->SetPos(300.0f, c.y);
    BonusTimer()->Pause(true);
    ball->Update();
    EXPECT_EQ(ball->IsDead(), c.lost) << c.y;
    EXPECT_EQ(Sounds(), c.lost ? std::vector<std::string>{"lose"} : std::vector<std::string>{}) << c.y;
    BonusTimer()->Pause(false);
  }
}

TEST_F(BallTest, BoostAndVelocityFactorShapeTheBodysVelocity) {
  const CBallPtrT ball = MakeBall(L"bare_ball");
  const struct {
    const char* what;
    float boost;
    float factor;
    float x;
  } cases[] = {
      {"boost 30", 30.0f, 1.0f, 330.0f},
      {"boost 30, factor 0.5", 30.0f, 0.5f, 165.0f},
      {"boost 0.001 is none", 0.001f, 1.0f, 300.0f},
      {"a negative boost is 0", -5.0f, 1.0f, 300.0f},
  };
  // Both values are set anew for each row, as the rows share one ball. The boost is added before
  // the factor multiplies: (300 + 30) × 0.5 = 165, where the other order would give 180.
  for (const auto& c : cases) {
    ball->SetSpeedBoost(c.boost);
    ball->SetVelocityFactor(c.factor);
    ball->ApplyVelocity(300.0f, 0.0f);
    EXPECT_NEAR(BodyVel(*ball).X, c.x, 1e-2f) << c.what;
    EXPECT_NEAR(BodyVel(*ball).Y, 0.0f, 1e-3f) << c.what;
  }
  EXPECT_FLOAT_EQ(ball->GetSpeedBoost(), 0.0f);
}

TEST_F(BallTest, TheTextureSpinsWithTheSpeedUpToTheSizesLimit) {
  const CBallPtrT ball = MakeBall();
  ASSERT_TRUE(ball->GetImage().IsAnimated());
  BonusTimer()->Pause(true);
  const struct {
    float speed;
    bool stopped;
    float k;
  } cases[] = {{157.0f, false, 1.0f}, {314.0f, false, 1.5f}, {314.0f, true, 0.5f}};
  // The rate grows with the speed: 157 is 3.14 × the diameter of 50 and gives 1, while 314 would
  // give 2 and is held to 1.5. Stopped, the ball turns at 0.5 at that same speed. The stopped row
  // has to stay last, since nothing clears the flag again.
  for (const auto& c : cases) {
    ball->SetSpeed(c.speed);
    if (c.stopped) ball->RaiseFlag(CBall::BallFlagStopped);
    ball->Update();
    EXPECT_NEAR(ball->GetImage().GetAnimationK(), c.k, 1e-4f) << c.speed;
  }
}

// A radius is the diameter plus the template's circle scaled by diameter / 50, the medium size. At
// 50 that is 50 + 10 = 60 and 50 + 40 = 90; at 100 it is 100 + 10 × 2 = 120 and 100 + 40 × 2 =
// 180.
TEST_F(BallTest, TheLightGrowsWithTheDiameterAndFallsBackOnTheTemplatesColour) {
  const CBallPtrT ball = MakeBall();
  ASSERT_EQ(level.lights.size(), 1u);
  EXPECT_EQ(level.lights[0], ball->GetLightObject());
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightInnerRadius(), 60.0f);
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightOuterRadius(), 90.0f);
  ball->SetDiameter(100.0f);
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 100.0f);
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightInnerRadius(), 120.0f);
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightOuterRadius(), 180.0f);

  const wz::graphics::Color own(1, 2, 3, 4);
  ball->SetLightColor(own);
  EXPECT_EQ(ball->GetLightColor().g, 2);
  // An all-zero colour counts as no colour of the ball's own, so the template's comes back; its
  // text "#255 200 100 50" has alpha first.
  ball->SetLightColor(wz::graphics::Color(0, 0, 0, 0));
  const wz::graphics::Color shown = ball->GetLightColor();
  EXPECT_EQ(shown.r, 200);
  EXPECT_EQ(shown.g, 100);
  EXPECT_EQ(shown.b, 50);
  EXPECT_EQ(shown.a, 255);

  BonusTimer()->Pause(true);
  ball->SetPos(120.0f, 80.0f);
  ball->Update();
  EXPECT_FLOAT_EQ(ball->GetLightObject()->GetPos().X, 120.0f);
  EXPECT_FLOAT_EQ(ball->GetLightObject()->GetPos().Y, 80.0f);
}

TEST_F(BallTest, AMissingOrNonPositiveSizeKeepsTheDiameter) {
  wz::core::CSettingsGroup* constants = wz::core::GetAppSettings().GetChildRef(L"Constants");
  wz::core::CSettingsGroup* ballConstants = constants->GetChildRef(L"ball");
  ballConstants->RemoveChild(ballConstants->GetChildRef(L"sizes"));
  AddXml(*ballConstants, "<sizes tiny=\"-4\" small=\"0\"/>");
  wz::test::LogCapture log;
  const CBallPtrT ball = MakeBall();  // "medium" is absent
  // The numbers stand for medium, small and tiny, so the loop meets a missing, a zero and a
  // negative diameter. Each is refused and 50 stays, but the size index moves on regardless.
  for (int size : {2, 1, 0}) {
    ball->SetSize(size, true);
    EXPECT_EQ(ball->GetSizeIndex(), size);
    EXPECT_FLOAT_EQ(ball->GetDiameter(), 50.0f) << size;
  }
  ball->SetSize(7, true);  // no such size
  EXPECT_EQ(ball->GetSizeIndex(), 0);
  ball->SetDiameter(80.0f);
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 80.0f);
  // Without a "medium" diameter the circles are not scaled: 80 + 10, 80 + 40.
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightInnerRadius(), 90.0f);
  EXPECT_FLOAT_EQ(ball->GetLight().GetBallLightOuterRadius(), 120.0f);
  BonusTimer()->Pause(true);
  ball->Update();
  EXPECT_TRUE(std::isfinite(ball->GetImage().GetAnimationK()));
  int lines = 0;
  // Several sizes were refused, but the message may come once at the most, so repeated refusals do
  // not fill the log.
  for (const auto& record : log.Records())
    if (record.text.find(L"keeps its diameter") != std::wstring::npos) ++lines;
  EXPECT_LE(lines, 1);
}

TEST_F(BallTest, SparksAreTurnedByTheNormalAndBelongToTheLevel) {
  const CBallPtrT ball = MakeBall();
  ball->SpawnSparks(Vector<float>(100.0f, 50.0f), Vector<float>(0.0f, -1.0f));
  ASSERT_EQ(level.GetEffects().size(), 1u);
  auto* sparks = dynamic_cast<CParticleEffect*>(level.GetEffects().front().get());
  ASSERT_NE(sparks, nullptr);
  // The rows follow the rule of the ball's image with the normal as direction: (0, -1) gives (vy,
  // -vx) = (-1, 0) and (vx, vy) = (0, -1).
  const float* m = sparks->GetOrientation().m;
  EXPECT_FLOAT_EQ(m[0], -1.0f);
  EXPECT_FLOAT_EQ(m[1], 0.0f);
  EXPECT_FLOAT_EQ(m[3], 0.0f);
  EXPECT_FLOAT_EQ(m[4], -1.0f);
  EXPECT_FLOAT_EQ(sparks->GetParticleSystem().GetPosition().X, 100.0f);
  EXPECT_EQ(sparks->GetParticleSystem().GetSystemCount(), 1);

  const CBallPtrT bare = MakeBall(L"bare_ball");
  bare->SpawnSparks(Vector<float>(100.0f, 50.0f), Vector<float>(0.0f, -1.0f));
  EXPECT_EQ(level.GetEffects().size(), 1u);
}

TEST_F(BallTest, TheTrailIsDrawnBeforeTheImageAndEachHasItsFlag) {
  const CBallPtrT ball = MakeBall();
  // Held in place, the ball gathers its particles in one spot, under the image at (200, 100). Ten
  // updates give the trail 200 ms to emit.
  ball->RaiseFlag(CBall::BallFlagStopped);
  ball->SetPos(200.0f, 100.0f);
  for (int i = 0; i < 10; ++i) {
    scene.rig.Advance(20.0);
    ball->UpdateAll();
  }
  ASSERT_GT(ball->GetParticleSystem().GetParticleCount(), 0);
  auto frame = [&](int flags) {
    ball->ClearFlag(CBall::BallFlagInvisible | CBall::BallFlagNoParticles);
    ball->RaiseFlag(flags);
    return scene.Frame([&] { ball->Render(scene.renderer.get()); });
  };
  // Particles are plain white and no frame of the strip is, so the colour tells trail pixels from
  // image pixels.
  auto whites = [](const std::vector<std::uint32_t>& pixels) {
    int n = 0;
    for (std::uint32_t p : pixels) n += p == 0xFFFFFFu;
    return n;
  };
  auto coloured = [](const std::vector<std::uint32_t>& pixels) {
    int n = 0;
    for (std::uint32_t p : pixels) n += p != 0u && p != 0xFFFFFFu;
    return n;
  };
  const auto both = frame(0);
  EXPECT_NE(ParticleScene::At(both, 200, 100), 0xFFFFFFu);  // the image over the particles
  EXPECT_NE(ParticleScene::At(both, 200, 100), 0u);
  // The image fills the ball's diameter of 50, about 2500 pixels; the 150 leaves room for its
  // edges.
  EXPECT_NEAR(coloured(both), 50 * 50, 150);
  const auto trailOnly = frame(CBall::BallFlagInvisible);
  EXPECT_EQ(ParticleScene::At(trailOnly, 200, 100), 0xFFFFFFu);
  EXPECT_EQ(coloured(trailOnly), 0);
  const auto imageOnly = frame(CBall::BallFlagNoParticles);
  EXPECT_EQ(whites(imageOnly), 0);
  EXPECT_EQ(coloured(imageOnly), coloured(both));
}

// The sound goes by the hit points before the hit: a brick of 2 plays "brick_2" and drops to 1,
// then plays "brick_1" and dies. The contacts are called directly, without a physics step.
TEST_F(BallTest, BricksSoundByTheirHitPointsAndDie) {
  const CBallPtrT ball = MakeBall();
  const CBrickPtrT brick = MakeBrick(200.0f, 40.0f, 2);
  const Vector<float> point(200.0f, 53.0f), normal(0.0f, 1.0f);
  ball->OnBrickContact(brick.get(), point, normal);
  EXPECT_EQ(brick->GetHp(), 1);
  EXPECT_FALSE(brick->IsDead());
  ball->OnBrickContact(brick.get(), point, normal);
  EXPECT_EQ(brick->GetHp(), 0);
  EXPECT_TRUE(brick->IsDead());
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"brick_2", "brick_1"}));
  EXPECT_EQ(brick->GetBody().GetGroup(), 3);
  // Dying alone leaves the body's group as it was; the brick's next Update moves it from 3 to 8.
  brick->Update();
  EXPECT_EQ(brick->GetBody().GetGroup(), 8);

  const CBrickPtrT immortal = MakeBrick(100.0f, 40.0f, 3);
  immortal->SetFlag(CBrick::FlagImmortal);
  ball->OnBrickContact(immortal.get(), point, normal);
  EXPECT_EQ(immortal->GetHp(), 3);
  EXPECT_FALSE(immortal->IsDead());
  EXPECT_EQ(Sounds().back(), "brick_3");
}

// Bricks of a template: the template's shape and pictures by hit points, its own sound.
TEST_F(BallTest, TemplateBricksShowTheirHitPointsAndSound) {
  // The temporary stream closes the file at the end of the statement, so it is complete when the
  // registry loads it.
  std::ofstream("bricks.xml")
      << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
         "<brick_template id=\"two_step\" shape=\"0\" size=\"50 26\" max_hp=\"2\" mass=\"1\" physical_state=\"4\">"
         "<image hp=\"1\" image_id=\"dot\"/><image hp=\"2\" image_id=\"ball_strip\"/></brick_template>"
         "<brick_template id=\"loud\" shape=\"2\" size=\"30 30\" max_hp=\"1\" sound=\"brick_3\""
         " invulnerable_sound=\"lose\"/>"
         "</BrickTemplates></setting></Q5Settings>";
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  // The registry outlives the test, so it is emptied before use and again at the end; templates
  // left in it could otherwise answer a later lookup.
  registry.GetSettings().clear();
  registry.LoadSettingsFile(L"bricks.xml", L"Q5Settings", false);
  ASSERT_NE(registry.FindBrickTemplate(L"two_step"), nullptr);
  // A record carries values of its own beside the template: its size of 60 x 30 differs from the
  // template's 50 x 26, and the body takes the record's.
  auto record = [&registry](const wchar_t* name, int hp) {
    le::Brick r;
    r.Template = registry.FindBrickTemplate(name);
    r.Id = L"b";
    r.Pos = Vector<float>(200.0f, 40.0f);
    r.Size = Vector<float>(60.0f, 30.0f);
    r.Mass = 1.0f;
    r.Hp = hp;
    r.PhysicalState = 4;
    r.layer = 10;
    return r;
  };
  const CBallPtrT ball = MakeBall();
  const CBrickPtrT brick(new CBrick(nullptr));
  ASSERT_TRUE(brick->Load(record(L"two_step", 2)));
  EXPECT_EQ(brick->GetTemplate(), registry.FindBrickTemplate(L"two_step").get());
  EXPECT_EQ(brick->GetBody().GetKind(), CPhysicsBody::KindBox);
  EXPECT_FLOAT_EQ(brick->GetBody().GetSize().X, 60.0f);
  EXPECT_TRUE(brick->GetBody().IsStatic());
  const auto* two = scene.manager->GetTexture(L"ball_strip");
  const auto* one = scene.manager->GetTexture(L"dot");
  EXPECT_EQ(brick->GetImage().GetTexture(), two);
  const Vector<float> point(200.0f, 53.0f), normal(0.0f, 1.0f);
  ball->OnBrickContact(brick.get(), point, normal);
  EXPECT_EQ(brick->GetHp(), 1);
  EXPECT_EQ(brick->GetImage().GetTexture(), one);  // the picture of step 1
  ball->OnBrickContact(brick.get(), point, normal);
  EXPECT_TRUE(brick->IsDead());
  // This template names no sound, so the ones chosen by hit points are played, unlike "loud"
  // below, which brings its own.
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"brick_2", "brick_1"}));
  brick->Update();
  EXPECT_EQ(brick->GetBody().GetGroup(), 8);

  const CBrickPtrT loud(new CBrick(nullptr));
  ASSERT_TRUE(loud->Load(record(L"loud", 1)));
  EXPECT_EQ(loud->GetBody().GetKind(), CPhysicsBody::KindSphere);
  EXPECT_EQ(loud->GetCollisionSound(), L"brick_3");
  EXPECT_EQ(loud->GetInvulnerableSound(), L"lose");
  EXPECT_EQ(loud->GetImage().GetTexture(), nullptr);  // no picture for 1 hit point

  wz::test::LogCapture log;
  const CBrickPtrT lost(new CBrick(nullptr));
  // The registry holds no such template, so the record carries none: built from its template it
  // fails and is logged.
  EXPECT_FALSE(lost->InitFromTemplate(record(L"no_such_template", 1)));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Brick without template!"));
  registry.GetSettings().clear();
}

TEST_F(BallTest, ATemplateBrickDrawsItsPictureScaledToItsBodyAndTinted) {
  scene.AddTexture("slab", 50, 26, 0xFFFF0000u);
  std::ofstream("slabs.xml")
      << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
         "<brick_template id=\"slab\" shape=\"0\" size=\"50 26\" max_hp=\"1\" physical_state=\"4\">"
         "<image hp=\"1\" image_id=\"slab\" rect=\"0 0 0 0\" color=\"-1\"/></brick_template></BrickTemplates></setting></Q5Settings>";
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  registry.GetSettings().clear();
  registry.LoadSettingsFile(L"slabs.xml", L"Q5Settings", false);
  le::Brick r;
  r.Template = registry.FindBrickTemplate(L"slab");
  r.Pos = Vector<float>(200.0f, 100.0f);
  // Twice the picture's 50 x 26. About (200, 100) it covers x 150 to 250 and y 74 to 126, so (152,
  // 76) and (247, 123) lie inside, while x 147 and y 129 lie outside.
  r.Size = Vector<float>(100.0f, 52.0f);
  r.Hp = 1;
  r.PhysicalState = 4;
  // The tint multiplies the texture's colours: full red times 128 of 255 gives a red of 128, and
  // green and blue stay 0.
  r.Color = wz::graphics::Color(128, 255, 255, 255);
  const CBrickPtrT brick(new CBrick(nullptr));
  ASSERT_TRUE(brick->Load(r));
  const auto pixels = scene.Frame([&] { brick->Render(scene.renderer.get()); });
  const std::uint32_t inside = ParticleScene::At(pixels, 200, 100);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(inside & 0xFFFFu, 0u);
  EXPECT_NE(ParticleScene::At(pixels, 152, 76), 0u);  // the corners of 100 x 52 about (200, 100)
  EXPECT_NE(ParticleScene::At(pixels, 247, 123), 0u);
  EXPECT_EQ(ParticleScene::At(pixels, 147, 100), 0u);
  EXPECT_EQ(ParticleScene::At(pixels, 200, 129), 0u);
  registry.GetSettings().clear();
}

TEST_F(BallTest, AClonesEffectsFlagsAndLookButNeverStopsOrBoosts) {
  const CBallPtrT ball = MakeBall();
  ASSERT_TRUE(ball->AddBallEffect(new RecBallEffect(&journal, L"a")));
  ASSERT_TRUE(ball->AddBallEffect(new RecBallEffect(&journal, L"b")));
  ball->RaiseFlag(CBall::BallFlagNoBrickHit | CBall::BallFlagNoParticles | CBall::BallFlagPassBricks |
                  CBall::BallFlagStopped);
  ball->SetSpeedBoost(30.0f);
  ball->SetVelocityFactor(0.5f);
  ball->SetDiameter(70.0f);
  // Leaves just what Clone itself writes. An effect is copied and attached before the next one is
  // copied, so the order of the list is kept.
  journal.clear();
  const CBallPtrT clone = ball->Clone();
  EXPECT_EQ(journal, (Journal{"clone a", "attach a", "clone b", "attach b"}));
  ASSERT_EQ(clone->GetBallEffects().size(), 2u);
  EXPECT_EQ(clone->GetBallEffects().front()->GetName(), L"a");
  EXPECT_EQ(clone->GetBallEffects().back()->GetName(), L"b");
  EXPECT_EQ(clone->GetEffects().size(), 2u);
  EXPECT_TRUE(clone->HasFlag(CBall::BallFlagNoBrickHit));
  EXPECT_TRUE(clone->HasFlag(CBall::BallFlagNoParticles));
  EXPECT_TRUE(clone->HasFlag(CBall::BallFlagPassBricks));
  // The stop is not handed on though the source is stopped, so neither body of the clone is static
  // and it can move at once.
  EXPECT_FALSE(clone->HasFlag(CBall::BallFlagStopped));
  ASSERT_NE(clone->GetSecondBody(), nullptr);
  EXPECT_FALSE(clone->GetBody().IsStatic());
  EXPECT_FALSE(clone->GetSecondBody()->IsStatic());
  EXPECT_FLOAT_EQ(clone->GetSpeedBoost(), 0.0f);
  EXPECT_FLOAT_EQ(clone->GetVelocityFactor(), 0.5f);
  EXPECT_FLOAT_EQ(clone->GetDiameter(), 70.0f);
  EXPECT_NEAR(clone->GetVel().Y, -300.0f, 1e-3f);
  // -300 × 0.5 = -150; with the source's boost of 30 it would be -165.
  EXPECT_NEAR(BodyVel(*clone).Y, -150.0f, 1e-2f);
  EXPECT_EQ(clone->GetLayer(), 200);
  EXPECT_EQ(clone->GetLightColor().r, 200);
  // 70 + 40 × 1.4 = 126: the clone's light is scaled for the copied diameter.
  EXPECT_FLOAT_EQ(clone->GetLight().GetBallLightOuterRadius(), 70.0f + 40.0f * 70.0f / 50.0f);
  EXPECT_EQ(level.lights.size(), 2u);
}

TEST_F(BallTest, AClonedEffectsCountdownOutlivesTheEffectItWasClonedFrom) {
  wz::core::CSettings tree;
  ASSERT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n<effect time=\"1000\"/>"));
  const CBallPtrT ball = MakeBall();
  boost::intrusive_ptr<RecBallEffect> effect(new RecBallEffect(&journal, L"a"));
  effect->Load(tree.GetFirstChild());
  ASSERT_TRUE(ball->AddBallEffect(effect));
  scene.rig.Advance(200.0);
  EXPECT_NEAR(effect->GetRemainingTime(), 800.0f, 1e-3f);
  // Taken with 800 ms left and not yet on a ball. The copy has to hold its remaining time by
  // itself, as the source and its timers are gone before it is attached.
  CBallEffectPtrT copy = effect->Clone();
  // The source ends and goes with its timers.
  effect->SetFinished(true);
  // The update removes a finished effect from both lists, the ball effects and the general ones;
  // the reset below then drops the test's own reference.
  ball->UpdateAll();
  EXPECT_TRUE(ball->GetBallEffects().empty());
  EXPECT_TRUE(ball->GetEffects().empty());
  effect.reset();
  const CBallPtrT other = MakeBall();
  EXPECT_TRUE(other->AddBallEffect(copy));
  EXPECT_NEAR(copy->GetRemainingTime(), 800.0f, 1e-3f);
  // The copy counts on, and pauses with "bonus_main_timer".
  scene.rig.Advance(100.0);
  EXPECT_NEAR(copy->GetRemainingTime(), 700.0f, 1e-3f);
  BonusTimer()->Pause(true);
  scene.rig.Advance(100.0);
  EXPECT_NEAR(copy->GetRemainingTime(), 700.0f, 1e-3f);
}

TEST_F(BallTest, ARemovedBallLeavesAFadingCopyOfItsTrail) {
  const CBallPtrT ball = MakeBall();
  ball->SetLayer(250);
  BonusTimer()->Pause(true);
  for (int i = 0; i < 10; ++i) {
    scene.rig.Advance(20.0);
    ball->UpdateAll();
  }
  // Counted before the removal, since the ball's own system is empty afterwards.
  const int particles = ball->GetParticleSystem().GetParticleCount();
  ASSERT_GT(particles, 0);
  ball->OnRemove();
  ASSERT_EQ(level.systems.size(), 1u);
  const CCompositeParticleSystem& copy = *level.systems[0];
  EXPECT_EQ(copy.GetLayer(), 250);
  EXPECT_TRUE(copy.IsEmissionPaused());
  EXPECT_EQ(copy.GetParticleCount(), particles);
  ASSERT_EQ(copy.GetSystemCount(), 2);
  EXPECT_TRUE(copy.IsSystemVisible(0));
  EXPECT_FALSE(copy.IsSystemVisible(1));  // the static glow
  // The ball's own system starts afresh with its emission on, so pausing the copy has not touched
  // it.
  EXPECT_TRUE(ball->GetParticleSystem().IsRestarted());
  EXPECT_EQ(ball->GetParticleSystem().GetParticleCount(), 0);
  EXPECT_FALSE(ball->GetParticleSystem().IsEmissionPaused());
}

}  // namespace
}  // namespace q5::test
