// The ball direction changer on a running level: balls turned along its angle within its spread,
// the speed burst given or handed on, its angle from placements and records, its glow.

#include <cmath>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "tests/kinds/PortalsHoleScene.h"

namespace q5::test {

using Changer72 = SpecialKinds72;

namespace {

// In radians from -pi to pi, with 0 pointing right; atan2 takes Y first.
float AngleOf(const wz::misc::Vector<float>& d) { return std::atan2(d.Y, d.X); }

// Reads the angle back from the rotation matrix, whose first row holds the cosine and then the
// sine, so a test can check how the body is really turned.
float OrientationAngle(const CPhysicsBody& body) {
  const wz::misc::Matrix<float> m = body.GetOrientation();
  return std::atan2(m.Elem(0, 1), m.Elem(0, 0));
}

}  // namespace

struct SpreadCase {
  const char* templateId;
  float angle;       // the record's, radians
  float halfWidth;   // largest deviation allowed
  // The upper bound alone would also pass if the spread did nothing, so the wide template has to
  // show a deviation at least once.
  bool mustVary;
};

// The first template must hit its angle almost exactly. The wide one may be off by 0.7854, which
// is 45 degrees to either side, with a small margin for rounding.
TEST_F(Changer72, BallsLeaveAlongTheAngleWithinHalfTheSpread) {
  const SpreadCase cases[] = {
      {"sp72_changer", 0.7f, 1e-4f, false},
      {"sp72_changer_wide", -1.2f, 0.7854f + 1e-3f, true},
  };
  for (const SpreadCase& c : cases) {
    CLevel& level = LevelWith(std::string("<special_object tepmlate=\"") + c.templateId +
                              "\" id=\"c\" pos=\"400 300\" size=\"100 40\" angle=\"" + std::to_string(c.angle) + "\"/>");
    CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
    ASSERT_NE(changer, nullptr) << c.templateId;
    EXPECT_NEAR(changer->GetChangerAngle(), c.angle, 1e-5f);
    float widest = 0.0f;
    for (int n = 0; n < 20; ++n) {
      const CBallPtrT ball = BallAt(level, 400.0f, 300.0f, -1.0f, 0.0f);
      // Entering puts the ball in the changer's queue and the level frame that follows turns it. A
      // frame of 0 ms is enough, and no time passes between the turn and the measurement.
      changer->OnBallEnter(ball.get());
      LevelFrame(level, 0.0);
      float off = AngleOf(ball->GetDirection()) - c.angle;
      // Brings the difference back into -pi to pi, since two close directions can differ by a full
      // turn as numbers: 3.1 - (-1.2) = 4.3 becomes about -1.98.
      off = std::atan2(std::sin(off), std::cos(off));
      EXPECT_LE(std::fabs(off), c.halfWidth) << c.templateId;
      widest = std::max(widest, std::fabs(off));
    }
    // Over 20 balls the largest deviation is compared, not each one, as a single ball may well
    // leave close to the middle.
    if (c.mustVary) { EXPECT_GT(widest, 0.05f) << c.templateId; }
  }
}

TEST_F(Changer72, ASecondChangerTakesOverTheRunningBurstAndTheSameOneOnlyTurns) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"sp72_changer\" id=\"a\" pos=\"300 300\" size=\"60 60\" angle=\"0\"/>"
      "<special_object tepmlate=\"sp72_changer\" id=\"b\" pos=\"600 300\" size=\"60 60\" angle=\"1.5\"/>");
  CBallDirectionChanger* a = nullptr;
  CBallDirectionChanger* b = nullptr;
  for (const CSpecialObjectPtrT& object : level.GetSpecialObjects())
    if (auto* changer = dynamic_cast<CBallDirectionChanger*>(object.get()))
      (changer->GetId() == L"a" ? a : b) = changer;
  ASSERT_TRUE(a && b);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
  // Read before the burst begins, since the expected increase is half of the ball's own speed.
  const float speed = ball->GetSpeed();
  a->OnBallEnter(ball.get());
  LevelFrame(level);
  CIncressBallSpeedEffect* burst = Burst(*ball);
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->GetChanger(), a);
  EXPECT_NEAR(burst->GetSpeedIncrease(), speed * 0.5f, 0.01f);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
  for (int i = 0; i < 10; ++i) LevelFrame(level);
  // Well above 0 before the second changer comes in, so a restarted timer would show as a smaller
  // time.
  const float running = burst->GetPrivateTimer()->GetTime();
  EXPECT_GT(running, 150.0f);

  b->OnBallEnter(ball.get());
  LevelFrame(level);
  // Compares the pointers: a ball has one burst, which changes its owner from a to b and keeps its
  // timer.
  EXPECT_EQ(Burst(*ball), burst) << "the same burst";
  EXPECT_EQ(burst->GetChanger(), b);
  EXPECT_GT(burst->GetPrivateTimer()->GetTime(), running) << "not restarted";
  EXPECT_NEAR(AngleOf(ball->GetDirection()), 1.5f, 1e-3f);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 2);

  // The burst already belongs to b, so nothing is handed over. That handover, or a new burst, is
  // what plays the sound, and the count stays at 2.
  b->OnBallEnter(ball.get());
  LevelFrame(level);
  EXPECT_EQ(Burst(*ball), burst);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 2) << "the same changer plays nothing";
}

TEST_F(Changer72, WithoutASpeedFactorTheBurstIsZeroAndTheSoundStillPlays) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_changer_plain\" id=\"c\" pos=\"300 300\" size=\"60 60\"/>");
  CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
  ASSERT_NE(changer, nullptr);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
  changer->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_NE(Burst(*ball), nullptr);
  // The burst is attached all the same, with an increase of 0, so code that looks for it on the
  // ball still finds it.
  EXPECT_EQ(Burst(*ball)->GetSpeedIncrease(), 0.0f);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
}

TEST_F(Changer72, AStoppedBallOrOneNotInPlayIsIgnored) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_changer\" id=\"c\" pos=\"300 300\" size=\"60 60\"/>");
  CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
  ASSERT_NE(changer, nullptr);
  const CBallPtrT stopped = BallAt(level, 300.0f, 300.0f);
  stopped->RaiseFlag(CBall::BallFlagStopped);
  changer->OnBallEnter(stopped.get());
  const CBallPtrT held = BallAt(level, 300.0f, 300.0f);
  level.HideBall(held);
  changer->OnBallEnter(held.get());
  // Both balls are turned away on entering, before they reach the queue, so the next frame has
  // nothing to process.
  EXPECT_TRUE(changer->GetQueue().empty());
  LevelFrame(level);
  EXPECT_EQ(Burst(*stopped), nullptr);
  EXPECT_TRUE(Sounds().empty());
}

// The angle is read in two units: a placement gives degrees, a level record radians. The two also
// differ in their key for the template, tepmlate in the records and template in the placements
// used here.
TEST_F(Changer72, PlacementDegreesRecordRadiansAndAnUnplacedChangerAtZero) {
  // Made from its template only: the angle is 0, so balls go right.
  const CSpecialObjectPtrT bare = CSpecialObjectsFactory::Instance().CreateById(L"sp72_changer");
  auto* unplaced = dynamic_cast<CBallDirectionChanger*>(bare.get());
  ASSERT_NE(unplaced, nullptr);
  EXPECT_EQ(unplaced->GetChangerAngle(), 0.0f);

  wz::core::CSettings placement;
  ASSERT_TRUE(placement.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<p><special_object template=\"sp72_changer\" pos=\"10 20\" angle=\"90\"/>"
      "<special_object template=\"sp72_changer\" pos=\"10 20\" angle=\"0\"/></p>"));
  const auto& elements = placement.GetChild(L"p").GetChildren();
  ASSERT_EQ(elements.size(), 2u);
  const CSpecialObjectPtrT turned = CSpecialObjectsFactory::Instance().CreateFromPlacement(*elements.front());
  auto* ninety = dynamic_cast<CBallDirectionChanger*>(turned.get());
  ASSERT_NE(ninety, nullptr);
  // 90 x 3.1415 / 180 = 1.57075. The tolerance of 1e-5 is tight enough to tell this from half of
  // the full-precision pi, 1.570796.
  EXPECT_NEAR(ninety->GetChangerAngle(), 1.57075f, 1e-5f);
  EXPECT_NEAR(OrientationAngle(ninety->GetBody()), 1.57075f, 1e-4f);
  const CSpecialObjectPtrT flat = CSpecialObjectsFactory::Instance().CreateFromPlacement(*elements.back());
  auto* zero = dynamic_cast<CBallDirectionChanger*>(flat.get());
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->GetChangerAngle(), 0.0f);

  // A record angle of 0 leaves the body as it was turned.
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_changer\" id=\"c\" pos=\"300 300\" size=\"80 20\" angle=\"0\"/>");
  CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
  ASSERT_NE(changer, nullptr);
  // Width and height must come through as the record gives them, 80 by 20, with the body unturned.
  EXPECT_NEAR(changer->GetBody().GetSize().X, 80.0f, 0.01f);
  EXPECT_NEAR(changer->GetBody().GetSize().Y, 20.0f, 0.01f);
  EXPECT_NEAR(OrientationAngle(changer->GetBody()), 0.0f, 1e-5f);
  const CBallPtrT ball = BallAt(level, 300.0f, 300.0f, 0.0f, -1.0f);
  changer->OnBallEnter(ball.get());
  LevelFrame(level);
  // The ball came in moving along -Y and leaves to the right, so an angle of 0 is a real direction
  // and does not mean that the ball is left alone.
  EXPECT_NEAR(AngleOf(ball->GetDirection()), 0.0f, 1e-4f);
}

// The glow falls in a straight line from 50 to 5: halfway through the 500 ms it is 50 - 45 x 250 /
// 500 = 27.5.
TEST_F(Changer72, TheGlowIsAtItsMostWhenABallPassesAndCalmsDownOverItsTime) {
  struct Case {
    const char* templateId;
    double frameMs;
    float expected;
  };
  // Most 50, least 5: the plain template calms down in 1 ms, the other in 500 ms.
  const Case cases[] = {
      {"sp72_changer_plain", 0.0, 50.0f},
      {"sp72_changer_plain", 1.0, 5.0f},
      {"sp72_changer", 0.0, 50.0f},
      {"sp72_changer", 250.0, 27.5f},
      {"sp72_changer", 500.0, 5.0f},
  };
  for (const Case& c : cases) {
    CLevel& level = LevelWith(std::string("<special_object tepmlate=\"") + c.templateId +
                              "\" id=\"c\" pos=\"300 300\" size=\"60 60\"/>");
    CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
    ASSERT_NE(changer, nullptr);
    // Longer than the longest calming time of 500 ms, so each case starts from the resting value.
    LevelFrame(level, 600.0);
    EXPECT_FLOAT_EQ(changer->GetEmissionNow(), 5.0f) << "calm before";
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
    changer->OnBallEnter(ball.get());
    // The ball is taken from the queue in this frame, and the frame's whole length already counts
    // as time since it passed.
    LevelFrame(level, c.frameMs);
    EXPECT_NEAR(changer->GetEmissionNow(), c.expected, 0.01f) << c.templateId << " after " << c.frameMs;
  }
}

// The box is not made again each update: a ball moving about inside hears one entering.
TEST_F(Changer72, ABallStayingInsideIsTurnedOnce) {
  // A box of 600 x 500 around the ball keeps it inside for all 25 frames.
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_changer\" id=\"c\" pos=\"400 300\" size=\"600 500\" angle=\"0.3\"/>");
  CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
  ASSERT_NE(changer, nullptr);
  const CBallPtrT ball = BallAt(level, 400.0f, 300.0f, 0.0f, 1.0f);
  int turns = 0;
  for (int i = 0; i < 25; ++i) {
    // Here the physics reports the ball entering; the test does not call OnBallEnter itself.
    PhysicsFrame(level);
    // A short time since the ball means that it was turned in this frame. A second turn would set
    // the time back and be counted again.
    if (changer->GetTimeSinceBall() <= 20.0f) ++turns;
  }
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
}

}  // namespace q5::test

namespace q5::test {

// The burst's trail goes to the level when the ball goes: a level reset must not keep it in its
// draw list once it is released (the level's start effects still insert into that list).
TEST_F(Changer72, ResettingTheLevelWhileABallCarriesABurstIsClean) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_changer\" id=\"c\" pos=\"300 300\" size=\"60 60\"/>");
  CBallDirectionChanger* changer = Special<CBallDirectionChanger>(level);
  ASSERT_NE(changer, nullptr);
  {
    // Only the level holds the ball when it is reset.
    const CBallPtrT ball = BallAt(level, 300.0f, 300.0f);
    changer->OnBallEnter(ball.get());
    LevelFrame(level);
    // Without a burst on the ball the reset below would have no trail to deal with and the case
    // would prove nothing.
    ASSERT_NE(Burst(*ball), nullptr);
  }
  level.Reset();
  // An upper bound and not an exact size, since the board may or may not be in the list at this
  // point.
  EXPECT_TRUE(level.GetDrawList().size() <= 1u) << "at most the board the start effect hands over";
}

}  // namespace q5::test

namespace q5::test {

// The shadow pass draws the glow too: lit pixels around the changer from each pass alone (the
// template has no picture).
TEST_F(Changer72, TheGlowIsDrawnInTheShadowPassAndTheMainPass) {
  // White particles of constant size and colour, living 1000 ms, so those made in the 200 ms
  // advance below are still there and easy to count as lit pixels.
  wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
  AddXml(*root.GetChildRef(L"Particles"),
         "<particle id=\"sp72_white\" tex_id=\"dot\" emission=\"100\" life_time_min=\"1000\" life_time_max=\"1000\""
         " max_life_particles=\"200\" flags=\"2048\" size=\"4 4 4 0 0\" start_color=\"#255 255 255 255\""
         " mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>");
  AddXml(*root.GetChildRef(L"Effects"), "<effect id=\"sp72_white_glow\"><particle id=\"sp72_white\"/></effect>");
  AddXml(*root.GetChildRef(L"SpecialObjects"),
         "<special_object id=\"sp72_changer_white\" type=\"direction_changer_special_object\""
         " base_particle_system=\"sp72_white_glow\"/>");
  // Made from its template without a level, so position, size and the first update have to be
  // given by hand before it can be drawn.
  const CSpecialObjectPtrT made = CSpecialObjectsFactory::Instance().CreateById(L"sp72_changer_white");
  auto* changer = dynamic_cast<CBallDirectionChanger*>(made.get());
  ASSERT_NE(changer, nullptr);
  changer->SetPos(200.0f, 100.0f);
  changer->SetSize(60.0f, 20.0f);
  changer->Update();
  // Set after Update, so this high emission is the one in force while the particles are advanced.
  changer->GetParticleSystem().SetEmission(1000.0f);
  changer->GetParticleSystem().Advance(200.0f, 20.0f);
  ASSERT_GT(changer->GetParticleSystem().GetParticleCount(), 10);
  // Each pass is drawn into a frame of its own. Drawn together, one pass could supply the lit
  // pixels for both checks.
  const auto shadow = ParticleScene::Lit(scene.Frame([&] { changer->DrawShadow(scene.renderer.get()); }));
  const auto main = ParticleScene::Lit(scene.Frame([&] { changer->Draw(scene.renderer.get()); }));
  EXPECT_GT(shadow.count, 10);
  EXPECT_GT(main.count, 10);
  // The lit pixels must also lie around the changer's position (200, 100), with room for particles
  // that drift out of the 60 x 20 box.
  EXPECT_NEAR(shadow.x, 200.0, 40.0);
  EXPECT_NEAR(shadow.y, 100.0, 30.0);
}

}  // namespace q5::test
