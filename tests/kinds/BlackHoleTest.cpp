// The black hole on a running level: woken by balls, its power over an activity, its sounds, the
// whirl, pull and spin given to the bricks around it, its direction from the level record.

#include <cmath>

#include "framework/core/Timer.h"
#include "framework/sound/AudioManager.h"
#include "game/data/LevelRecords.h"
#include "game/objects/Brick.h"
#include "tests/kinds/PortalsHoleScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {

using Hole72 = SpecialKinds72;

namespace {

const char kHole[] = "<special_object tepmlate=\"black_hole_special_object\" id=\"h\" pos=\"400 300\"/>";

// A dynamic brick of mass 1 in the level.
CBrickPtrT LooseBrick(CLevel& level, float x, float y) {
  le::Brick record;
  record.Pos = wz::misc::Vector<float>(x, y);
  record.Size = wz::misc::Vector<float>(20.0f, 10.0f);
  record.Hp = 3;
  record.Mass = 1.0f;
  record.PhysicalState = 0;
  CBrickPtrT brick(new CBrick(&level));
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // the brick.
  EXPECT_TRUE(brick->Load(record));
  level.AddBrick(brick);
  return brick;
}

}  // namespace

TEST_F(Hole72, WithTheDefaultsThePowerRisesHoldsAndFallsOverTwentySecondsThenItRests) {
  CLevel& level = LevelWith(kHole);
  CBlackHole* hole = Special<CBlackHole>(level);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->GetLayer(), 70);
  EXPECT_EQ(hole->GetSize(), 40.0f);
  const CBallPtrT ball = BallAt(level, 400.0f, 300.0f);
  // An entry is only queued here. The hole wakes in the next frame's update, which is why the
  // state is checked after LevelFrame.
  hole->OnBallEnter(ball.get());
  LevelFrame(level);
  ASSERT_EQ(hole->GetState(), CBlackHole::StateActive);
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
  EXPECT_EQ(Count(Sounds(), "brick_3"), 1);
  const unsigned active = hole->GetActiveSoundHandle();
  wz::sound::CAudioManager* audio = scene.rig.audio.get();
  ASSERT_NE(active, 0u);
  // Read before any fade has begun, as the measure for the volume checks below.
  const float fullVolume = audio->GetVolume(active);

  struct Case {
    float ms;
    float power;
  };
  // The power rises for 5000 ms, holds until 15000 and falls until 20000. Halfway up, at 2500, and
  // halfway down, at 17500, it is 0.5.
  const Case cases[] = {{2500.0f, 0.5f}, {5000.0f, 1.0f}, {10000.0f, 1.0f}, {15000.0f, 1.0f},
                        {17500.0f, 0.5f}, {20000.0f, 0.0f}};
  float at = 0.0f;
  for (const Case& c : cases) {
    // Steps of 250 ms meet each time in the table exactly. The half millisecond only keeps
    // rounding from adding a step.
    while (at < c.ms - 0.5f) {
      LevelFrame(level, 250.0);
      audio->Update();
      at += 250.0f;
    }
    ASSERT_EQ(hole->GetState(), CBlackHole::StateActive) << c.ms;
    EXPECT_NEAR(hole->GetPower(), c.power, 0.005f) << c.ms;
    // The size follows the power from 40 at rest to 90 at full: at 0.5 it is 40 + 25 = 65. The
    // tolerance of 0.25 is the power's 0.005 times 50.
    EXPECT_NEAR(hole->GetSize(), 40.0f + 50.0f * c.power, 0.25f) << c.ms;
    if (c.ms <= 15000.0f) { EXPECT_FLOAT_EQ(audio->GetVolume(active), fullVolume) << "not faded before " << c.ms; }
    // The sound fades together with the falling power, so halfway between 15000 and 20000 it is
    // near half its volume.
    if (c.ms == 17500.0f) {
      EXPECT_LT(audio->GetVolume(active), fullVolume * 0.6f) << "faded from 15000 ms";
      EXPECT_GT(audio->GetVolume(active), fullVolume * 0.4f);
    }
  }
  // At exactly 20000 ms the power is zero but the hole is still active. It takes one more frame to
  // pass the limit and change state.
  LevelFrame(level, 250.0);
  audio->Update();
  EXPECT_EQ(hole->GetState(), CBlackHole::StateReloading);
  EXPECT_EQ(hole->GetSize(), 40.0f);
  EXPECT_EQ(hole->GetActiveSoundHandle(), 0u);
  EXPECT_FALSE(audio->IsPlaying(active)) << "stopped at the end";
  // Reloading: entries ignored for 2000 ms, then waiting again.
  hole->OnBallEnter(ball.get());
  EXPECT_TRUE(hole->GetQueue().empty());
  // Eight frames make exactly 2000 ms, which is not yet past the reload time. The ninth brings the
  // hole back to waiting.
  for (int i = 0; i < 8; ++i) LevelFrame(level, 250.0);
  EXPECT_EQ(hole->GetState(), CBlackHole::StateReloading);
  LevelFrame(level, 250.0);
  EXPECT_EQ(hole->GetState(), CBlackHole::StateWaiting);
  // Still one start sound: the entry made during reloading was dropped and not kept for later.
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
}

TEST_F(Hole72, SeveralBallsInAFrameWakeItOnceAndBallsWhileActiveAreIgnored) {
  CLevel& level = LevelWith(kHole);
  CBlackHole* hole = Special<CBlackHole>(level);
  ASSERT_NE(hole, nullptr);
  const CBallPtrT a = BallAt(level, 400.0f, 300.0f);
  const CBallPtrT b = BallAt(level, 405.0f, 300.0f);
  hole->OnBallEnter(a.get());
  hole->OnBallEnter(b.get());
  LevelFrame(level);
  // One update takes the whole queue, so the second ball cannot wake the hole again in a later
  // frame.
  EXPECT_TRUE(hole->GetQueue().empty());
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
  EXPECT_EQ(Count(Sounds(), "brick_3"), 1);
  for (int i = 0; i < 5; ++i) LevelFrame(level);
  // Remembered to show that the later entry leaves the running activity alone: a restart would
  // bring the timer back below this value.
  const float t = hole->GetStateTimer()->GetTime();
  hole->OnBallEnter(a.get());
  EXPECT_TRUE(hole->GetQueue().empty());
  LevelFrame(level);
  EXPECT_GT(hole->GetStateTimer()->GetTime(), t) << "not restarted";
  EXPECT_EQ(Count(Sounds(), "brick_1"), 1);
}

TEST_F(Hole72, WithoutARiseThePowerIsFullAtOnceAndTheSoundIsCutNeverFaded) {
  CLevel& level = LevelWith("<special_object tepmlate=\"sp72_hole_instant\" id=\"h\" pos=\"400 300\"/>");
  CBlackHole* hole = Special<CBlackHole>(level);
  ASSERT_NE(hole, nullptr);
  const CBallPtrT ball = BallAt(level, 400.0f, 300.0f);
  hole->OnBallEnter(ball.get());
  // The first frame wakes the hole and the second gives it its power, which has no rise to go
  // through.
  LevelFrame(level);
  LevelFrame(level);
  EXPECT_FLOAT_EQ(hole->GetPower(), 1.0f);
  const unsigned active = hole->GetActiveSoundHandle();
  ASSERT_NE(active, 0u);
  wz::sound::CAudioManager* audio = scene.rig.audio.get();
  const float fullVolume = audio->GetVolume(active);
  // 40 ms went by; on to 19750 ms.
  for (int i = 0; i < 79; ++i) {
    LevelFrame(level, 250.0);
    audio->Update();
  }
  ASSERT_EQ(hole->GetState(), CBlackHole::StateActive);
  // With 20000 ms in all and a fall of 5000, about 250 ms are left: 250 / 5000 = 0.05.
  EXPECT_LT(hole->GetPower(), 0.06f) << "it still falls at the end";
  // Unlike with the defaults, the volume stays full while the power falls. The sound is simply
  // stopped when the activity ends.
  EXPECT_FLOAT_EQ(audio->GetVolume(active), fullVolume);
  // Stops as soon as the state changes, so the frames needed to reach the end do not run on into
  // the reloading time.
  for (int i = 0; i < 3 && hole->GetState() == CBlackHole::StateActive; ++i) LevelFrame(level, 250.0);
  audio->Update();
  EXPECT_EQ(hole->GetState(), CBlackHole::StateReloading);
  EXPECT_FALSE(audio->IsPlaying(active));
}

// The expected values are impulses, that is, the force from PullAt times the 0.02 s of one update.
// They are split into a part along the whirl and a part towards the hole, so one row holds for any
// direction around it.
struct PullCase {
  float x, y;       // brick minus hole
  float along;      // whirl component of the impulse in a 20 ms update at power 1
  float towards;    // component towards the hole
};

TEST_F(Hole72, TheWhirlAndPullFollowTheDistanceBands) {
  CLevel& level = LevelWith(kHole);
  CBlackHole* hole = Special<CBlackHole>(level);
  ASSERT_NE(hole, nullptr);
  ASSERT_TRUE(hole->IsCounterClockwise()) << "the record of this template carries no clockwise flag";
  const PullCase cases[] = {
      {125.0f, 0.0f, 3.9f, 3.94f},  // halfway between near (50) and far (200)
      {0.0f, -125.0f, 3.9f, 3.94f},
      {200.0f, 0.0f, 0.0f, 0.0f},   // at the far distance: nothing
      {250.0f, 0.0f, 0.0f, 0.0f},
      {25.0f, 0.0f, 5.1f, 5.1f},    // inside the near distance: the whirl's own pull only
      {0.0f, 0.0f, 0.0f, 0.0f},     // at the centre: no whirl, no pull
  };
  for (const PullCase& c : cases) {
    const wz::misc::Vector<float> f = hole->PullAt(wz::misc::Vector<float>(c.x, c.y), 1.0f);
    const float d = std::sqrt(c.x * c.x + c.y * c.y);
    // The unit vector from the hole to the brick. At the centre the distance is zero, so a zero
    // vector stands in for the division.
    const wz::misc::Vector<float> u = d > 0.0f ? wz::misc::Vector<float>(c.x / d, c.y / d) : wz::misc::Vector<float>();
    // Counter-clockwise on the screen (y down): the whirl is u turned by -90 degrees there.
    const wz::misc::Vector<float> b(u.Y, -u.X);
    // For the brick at (125, 0) the whirl direction is (0, -1), upwards on the screen. The force
    // is about (-197, -195), and 195 * 0.02 = 3.9.
    EXPECT_NEAR((f.X * b.X + f.Y * b.Y) * 0.02f, c.along, 0.01f) << c.x << "," << c.y;
    // The vector u points away from the hole, so the minus sign makes a pull positive: 197 * 0.02
    // = 3.94.
    EXPECT_NEAR(-(f.X * u.X + f.Y * u.Y) * 0.02f, c.towards, 0.01f) << c.x << "," << c.y;
  }
}

TEST_F(Hole72, TheRecordSetsTheDirectionAndARecordWithoutHoleParametersKeepsTheDefault) {
  CLevel& level = LevelWith(
      "<special_object tepmlate=\"black_hole_special_object\" id=\"cw\" pos=\"200 300\" clockwise=\"true\"/>"
      "<special_object tepmlate=\"black_hole_special_object\" id=\"ccw\" pos=\"600 300\" clockwise=\"false\"/>"
      "<special_object tepmlate=\"sp72_hole_instant\" id=\"plain\" pos=\"400 500\" clockwise=\"true\"/>");
  CBlackHole* cw = nullptr;
  CBlackHole* ccw = nullptr;
  CBlackHole* plain = nullptr;
  // The conditional chooses which of the three pointers is assigned. An id other than cw and ccw
  // ends up in plain.
  for (const CSpecialObjectPtrT& object : level.GetSpecialObjects())
    if (auto* hole = dynamic_cast<CBlackHole*>(object.get()))
      (hole->GetId() == L"cw" ? cw : hole->GetId() == L"ccw" ? ccw : plain) = hole;
  ASSERT_TRUE(cw && ccw && plain);
  EXPECT_FALSE(cw->IsCounterClockwise());
  EXPECT_TRUE(ccw->IsCounterClockwise());
  // This record says clockwise="true" as well, but for its template the flag has no effect and the
  // default direction stays.
  EXPECT_TRUE(plain->IsCounterClockwise());
  // The whirls go opposite ways, the pulls the same way.
  const wz::misc::Vector<float> a = cw->PullAt(wz::misc::Vector<float>(125.0f, 0.0f), 1.0f);
  const wz::misc::Vector<float> b = ccw->PullAt(wz::misc::Vector<float>(125.0f, 0.0f), 1.0f);
  EXPECT_NEAR(a.Y, -b.Y, 0.01f);
  EXPECT_NEAR(a.X, b.X, 0.01f);
  // Two zero whirls would also count as opposite above, so the whirl has to be clearly there.
  EXPECT_GT(std::fabs(a.Y), 100.0f);
  // The picture turns with the direction.
  const CBallPtrT ball = BallAt(level, 100.0f, 100.0f);
  // Nothing calls OnBallEnter here, so this is the turning of a waiting hole: 100 ms give about
  // 0.1 either way.
  for (int i = 0; i < 5; ++i) LevelFrame(level);
  EXPECT_GT(cw->GetPictureAngle(), 0.09f);
  EXPECT_LT(ccw->GetPictureAngle(), -0.09f);
}

TEST_F(Hole72, BricksAroundAreMovedAndSpunTheSameWayWhateverTheDirection) {
  float spins[2] = {0.0f, 0.0f};
  const char* holes[2] = {
      "<special_object tepmlate=\"black_hole_special_object\" id=\"h\" pos=\"400 300\" clockwise=\"true\"/>",
      "<special_object tepmlate=\"black_hole_special_object\" id=\"h\" pos=\"400 300\" clockwise=\"false\"/>"};
  for (int n = 0; n < 2; ++n) {
    CLevel& level = LevelWith(holes[n]);
    CBlackHole* hole = Special<CBlackHole>(level);
    ASSERT_NE(hole, nullptr);
    // The three bricks are at distances 0, 125 and 250 from the hole: at the centre, inside the
    // band, and beyond the far distance of 200.
    const CBrickPtrT centre = LooseBrick(level, 400.0f, 300.0f);
    const CBrickPtrT near = LooseBrick(level, 525.0f, 300.0f);
    const CBrickPtrT far = LooseBrick(level, 650.0f, 300.0f);
    // The ball is placed well away from the bricks so that it cannot push them. The entry is
    // reported by hand.
    const CBallPtrT ball = BallAt(level, 100.0f, 700.0f);
    hole->OnBallEnter(ball.get());
    // PhysicsFrame is used instead of LevelFrame because the bodies have to move for the positions
    // and spins to change.
    for (int i = 0; i < 60; ++i) PhysicsFrame(level);
    ASSERT_EQ(hole->GetState(), CBlackHole::StateActive);
    // The centre brick gets neither whirl nor pull, so its rotation comes from the spin alone.
    spins[n] = centre->GetBody().GetAngularVelocity();
    EXPECT_NE(spins[n], 0.0f);
    EXPECT_LT(near->GetPos().X, 525.0f) << "pulled towards the hole";
    EXPECT_GT(std::fabs(near->GetPos().Y - 300.0f), 0.01f) << "and along the whirl";
    EXPECT_NEAR(far->GetPos().X, 650.0f, 0.01f) << "beyond the far distance";
    EXPECT_NEAR(far->GetPos().Y, 300.0f, 0.01f);
  }
  // The product is positive only if both spins are nonzero and have the same sign, although the
  // two holes whirl in opposite directions.
  EXPECT_GT(spins[0] * spins[1], 0.0f) << spins[0] << " " << spins[1];
}

TEST_F(Hole72, TheFrameAnActivityEndsDoesNotTurnThePicture) {
  CLevel& level = LevelWith(kHole);
  CBlackHole* hole = Special<CBlackHole>(level);
  ASSERT_NE(hole, nullptr);
  const CBallPtrT ball = BallAt(level, 400.0f, 300.0f);
  hole->OnBallEnter(ball.get());
  float before = 0.0f;
  // A hundred frames of 250 ms are 25 seconds, enough for the 20 of an activity. The angle is read
  // before each frame, so on leaving the loop it is the one from before the ending frame.
  for (int i = 0; i < 100 && hole->GetState() != CBlackHole::StateReloading; ++i) {
    before = hole->GetPictureAngle();
    LevelFrame(level, 250.0);
  }
  ASSERT_EQ(hole->GetState(), CBlackHole::StateReloading);
  EXPECT_NE(before, 0.0f) << "it turned while active";
  // An exact comparison on purpose: the ending frame must not touch the angle at all.
  EXPECT_EQ(hole->GetPictureAngle(), before);
  LevelFrame(level, 250.0);
  EXPECT_NE(hole->GetPictureAngle(), before) << "it turns again while reloading";
}

TEST_F(Hole72, EqualDistancesGiveAFinitePullAndUnreadableNumbersKeepTheDefaults) {
  // Made by the factory without a level, which is enough because PullAt needs only the hole's own
  // numbers.
  const CSpecialObjectPtrT flat = CSpecialObjectsFactory::Instance().CreateById(L"sp72_hole_flat");
  auto* hole = dynamic_cast<CBlackHole*>(flat.get());
  ASSERT_NE(hole, nullptr);
  // With equal near and far distances the band between them has no width, and blending across it
  // would divide by zero. The points lie on both sides of 50 and on it.
  for (float x : {10.0f, 50.0f, 99.0f}) {
    const wz::misc::Vector<float> f = hole->PullAt(wz::misc::Vector<float>(x, 0.0f), 1.0f);
    EXPECT_TRUE(std::isfinite(f.X) && std::isfinite(f.Y)) << x;
    EXPECT_NEAR(-f.X, 240.0f, 0.5f) << "the near values: " << x;
  }
  // Set up before the second hole is made, as its numbers are read and complained about during
  // creation.
  wz::test::LogCapture log;
  const CSpecialObjectPtrT fuzz = CSpecialObjectsFactory::Instance().CreateById(L"sp72_hole_fuzz");
  auto* defaults = dynamic_cast<CBlackHole*>(fuzz.get());
  ASSERT_NE(defaults, nullptr);
  const wz::misc::Vector<float> f = defaults->PullAt(wz::misc::Vector<float>(125.0f, 0.0f), 1.0f);
  // The same 3.94 as in the distance band test. It comes out only if both default distances are in
  // use, since 125 is halfway between them.
  EXPECT_NEAR(-f.X * 0.02f, 3.94f, 0.01f) << "near 50, far 200 kept";
  int warnings = 0;
  for (const auto& r : log.Records())
    if (r.level == 20 && r.text.find(L"sp72_hole_fuzz") != std::wstring::npos) ++warnings;
  EXPECT_EQ(warnings, 3);
}

}  // namespace q5::test

namespace q5::test {

// Drawn without a level (no lit pass, no shadow): a picture red on its left half and blue on its
// right is mirrored by a counter-clockwise hole.
TEST_F(Hole72, TheCounterClockwisePictureIsMirrored) {
  // Opaque colours with alpha in the top byte. The frame's pixels are compared without it, so
  // 0xFFFF0000 is expected back as 0xFF0000.
  std::vector<std::uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels[static_cast<std::size_t>(y * 16 + x)] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
  wz::test::WritePng(scene.folder / "sp72_halves.png", 16, 16, texels);
  wz::core::CSettings resources;
  ASSERT_TRUE(resources.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<resources><image id=\"sp72_halves\" file=\"sp72_halves.png\"/></resources>"));
  // The picture has to be known to the resource manager before a hole that refers to it is made
  // and drawn.
  scene.manager->LoadResources(resources);
  AddXml(*wz::core::GetAppSettings().GetChildRef(L"SpecialObjects"),
         "<special_object id=\"sp72_hole_halves\" type=\"black_hole_special_object\" image_id=\"sp72_halves\"/>");
  for (const bool clockwise : {true, false}) {
    const CSpecialObjectPtrT made = CSpecialObjectsFactory::Instance().CreateById(L"sp72_hole_halves");
    auto* hole = dynamic_cast<CBlackHole*>(made.get());
    ASSERT_NE(hole, nullptr);
    // The record is filled in by hand, so the direction reaches the hole through ApplyParams
    // alone, without a level file.
    le::CSpecialObject record;
    record.Pos = wz::misc::Vector<float>(200.0f, 100.0f);
    auto* parameters = new le::CBlackHoleParam();
    parameters->clockwise = clockwise;
    record.parameters = parameters;
    hole->ApplyParams(record);
    ASSERT_EQ(hole->IsCounterClockwise(), !clockwise);
    const std::vector<std::uint32_t> pixels = scene.Frame([&] { hole->Draw(scene.renderer.get()); });
    // The picture is 40 wide at rest: 180 to 220.
    const std::uint32_t left = ParticleScene::At(pixels, 190, 100);
    // The two probes lie 10 to either side of the centre at 200, each in the middle of one half.
    // Clockwise shows the picture as it was written, and counter-clockwise swaps the halves.
    const std::uint32_t right = ParticleScene::At(pixels, 210, 100);
    EXPECT_EQ(left, clockwise ? 0xFF0000u : 0x0000FFu) << (clockwise ? "clockwise" : "counter-clockwise");
    EXPECT_EQ(right, clockwise ? 0x0000FFu : 0xFF0000u) << (clockwise ? "clockwise" : "counter-clockwise");
  }
}

}  // namespace q5::test
