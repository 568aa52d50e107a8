// The detonation: balls marking the bricks they touch, the markers' blink, ticks and blast, the
// level effect's timers, icon, second bonus and lost balls, split balls, and the level effect's
// lifetime held by the balls and markers that refer to it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "game/kinds/level/DetonationEffects.h"
#include "game/objects/BrickFeedback.h"
#include "game/ui/BonusIconsPanel.h"
#include "tests/kinds/RailAirScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// A level effect of another kind under the detonation's name.
class OtherKindUnderDetonationName : public CEffect {
 public:
  // Shares the name L"detonate_ball_effect" with the detonation and nothing else. A lookup by name
  // finds it, while a dynamic_cast to CLevelDetonateEffect gives null.
  OtherKindUnderDetonationName() : CEffect(L"detonate_ball_effect") {}
};

// The keys every detonation here shares; "time" 5000, "time_after_end_ball_effect" 1000 and
// "explosion_effect" blast_a unless the case gives its own.
std::string Keys(const std::string& more) {
  // The shared keys come first and the case's own follow. The checks below add a default just
  // where the case has not given the key, since XML does not allow the same attribute twice in one
  // element.
  std::string keys = "name=\"detonate_ball_effect\" set_bomb_sound=\"set_bomb\" work_bomb_sound=\"tick\""
                     " light_color=\"#255 10 20 30\" " + more;
  // The space in " time=" matters: without it "delta_time=" would match and a case with that key
  // would lose its default time. The rfind at position 0 covers a string that starts with time=.
  // Both defaults go together, so a case that sets time gets no time_after_end_ball_effect from
  // here.
  if (more.find(" time=") == std::string::npos && more.rfind("time=", 0) != 0) keys += " time=\"5000\" time_after_end_ball_effect=\"1000\"";
  if (more.find("explosion_effect=") == std::string::npos) keys += " explosion_effect=\"blast_a\"";
  return keys;
}

// Fixture for the detonation cases. A case makes a bomb with Bomb(), adds it to the level itself,
// marks bricks with Touch() and moves time with Tick(). At 20 ms a frame, the default bomb time of
// 5000 ms is 250 frames and the main time of 6000 ms is 300, which is where the frame numbers in
// the cases come from.
class Detonation : public RailAirKinds {
 protected:
  void SetUp() override {
    RailAirKinds::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to look
    // for it and stop as well.
    if (HasFatalFailure()) return;
    MakeSound("set_bomb");
    MakeSound("tick");
    // Gives brick_mine_particle_system="bomb_sparks" something to find; it must be in the settings
    // before a bomb with that key is loaded.
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Effects"),
           "<effect id=\"bomb_sparks\"><particle id=\"streak\"/></effect>");
    // The ball strip's four 8 x 8 frames (red, green, blue, yellow), 250 ms each: a 1000 ms cycle.
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources>"
                                        "<image id=\"bomb_strip\" file=\"strip.png\" cols=\"4\" frame_delay=\"250\"/></resources>"));
    scene.manager->LoadResources(resources);
  }

  // Loads the bomb without adding it to the level. The cases call AddEffect themselves because its
  // result is part of what they check: true for a bomb that starts running, false for one taken up
  // by a running bomb.
  static boost::intrusive_ptr<CLevelDetonateEffect> Bomb(const std::string& more = std::string()) {
    return As<CLevelDetonateEffect>(Loaded(L"detonate_ball_effect", Keys(more)));
  }
  // Calls the contact handler directly with the brick's own position and a fixed normal. No
  // physics step is involved, so the ball need not be anywhere near the brick.
  static void Touch(const CBallPtrT& ball, const CBrickPtrT& brick) {
    ball->OnBrickContact(brick.get(), brick->GetPos(), Vector<float>(0.0f, 1.0f));
  }
  // Counts by walking the list, where FindEffect would hide a duplicate. Finished markers are
  // skipped because an effect can stay listed for a while after it has ended.
  static int Markers(const CBrickPtrT& brick) {
    int n = 0;
    for (const CEffectPtrT& effect : brick->GetEffects())
      if (effect->GetName() == CBrickDetonateEffect::kName && !effect->IsFinished()) ++n;
    return n;
  }
  // Null when the brick has no marker. The pointer owns nothing, so it holds just as long as the
  // brick keeps the effect.
  static CBrickDetonateEffect* Marker(const CBrickPtrT& brick) {
    return dynamic_cast<CBrickDetonateEffect*>(brick->FindEffect(CBrickDetonateEffect::kName));
  }
  // The ball's effect carries the same name as the level effect, and the cast picks the ball's
  // type. Null means that the ball is not equipped.
  static CDetonateBallEffect* OnBall(const CBallPtrT& ball) {
    return dynamic_cast<CDetonateBallEffect*>(ball->FindEffect(L"detonate_ball_effect"));
  }
  // Counts over the whole sound log so far. A case that cares about later sounds takes the count
  // first and compares with it.
  int Played(const std::string& name) const {
    int n = 0;
    for (const std::string& sound : Sounds()) n += sound == name ? 1 : 0;
    return n;
  }
  // One frame as the level runs it: the clocks, the bricks, the balls (in play and held), then
  // the level's effects (finished ones detached and dropped).
  void Tick(CLevel& level, double ms = 20.0) {
    // The clocks go first, so everything updated below already sees the new time: after n calls
    // with the default step an effect started before them is n x 20 ms old.
    scene.rig.Advance(ms);
    // Works on a copy of the list, so the loop stays valid if an update, such as a blast, changes
    // the level's bricks.
    for (const CBrickPtrT& brick : CLevel::BrickList(level.GetBricks())) brick->UpdateAll();
    // Hidden balls are updated too, so an effect on a held ball runs on and can end there.
    for (const CLevel::BallList* balls : {&level.GetBalls(), &level.GetInvisibleBalls()}) {
      const CLevel::BallList snapshot = *balls;
      for (const CBallPtrT& ball : snapshot) ball->UpdateAll();
    }
    const std::list<CEffectPtrT> effects = level.GetEffects();
    for (const CEffectPtrT& effect : effects) {
      // The check comes before the update, so an effect that finishes during its update stays
      // listed until the next call. A bomb that finishes in frame 300 is gone in frame 301.
      if (effect->IsFinished()) {
        level.RemoveEffect(effect.get());
      } else {
        effect->Update();
      }
    }
  }
  // Compares addresses and never reads through the pointer, so a case may ask about an effect it
  // no longer holds a reference to.
  static bool Listed(const CLevel& level, const CEffect* effect) {
    for (const CEffectPtrT& listed : level.GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  // An icon on its way out is told by its hiding flag; whether the panel still lists it is a
  // separate question, answered by OnPanel.
  static bool Leaving(const CIconObjectPtrT& icon) { return (icon->GetFlags() & CIconObject::FlagHiding) != 0; }
  static bool OnPanel(CLevel& level, const CIconObjectPtrT& icon) {
    for (const CIconObjectPtrT& shown : level.GetBonusIconsPanel()->GetIcons())
      if (shown == icon) return true;
    return false;
  }
};

TEST_F(Detonation, BallsMarkMortalBricksOnceWithOneSetSoundAndDoNoDamage) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto bomb = Bomb();
  ASSERT_TRUE(level.AddEffect(bomb));
  CDetonateBallEffect* effect = OnBall(ball);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetLevelEffect(), bomb.get());
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagNoBrickHit));
  EXPECT_EQ(bomb->GetBallCount(), 1);

  // The immortal brick is touched first, while the sound count is still 0, so a set sound played
  // for it could not be mistaken for the mortal brick's.
  const CBrickPtrT immortal = LevelBrick(level, Vector<float>(100.0f, 100.0f), false, CBrick::FlagImmortal);
  Touch(ball, immortal);
  EXPECT_EQ(Markers(immortal), 0);
  EXPECT_EQ(Played("set_bomb"), 0);

  const CBrickPtrT brick = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  Touch(ball, brick);
  EXPECT_EQ(Markers(brick), 1);
  EXPECT_EQ(Played("set_bomb"), 1);
  EXPECT_EQ(brick->GetHp(), 3) << "the bomb ball does no damage";
  Touch(ball, brick);
  EXPECT_EQ(Markers(brick), 1) << "a marked brick refuses a second marker";
  EXPECT_EQ(Played("set_bomb"), 1);
  EXPECT_EQ(brick->GetHp(), 3);

  // Detached, the ball hits bricks again and the level effect counts it no more.
  ASSERT_TRUE(ball->RemoveEffect(effect));
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagNoBrickHit));
  EXPECT_EQ(bomb->GetBallCount(), 0);
}

TEST_F(Detonation, MarkersExplodeWhenTheBombTimeEndsAndTheEffectAndIconGoAfterTheAfterTime) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  // Read before the bomb is added, because adding it puts the bomb's light on the ball and this is
  // the colour that must come back.
  const wz::graphics::Color own = ball->GetLightColor();
  const auto bomb = Bomb();
  ASSERT_TRUE(level.AddEffect(bomb));
  // The key "#255 10 20 30" has alpha first, while the Color constructor takes it last.
  EXPECT_EQ(ball->GetLightColor(), wz::graphics::Color(10, 20, 30, 255));
  const CIconObjectPtrT icon = bomb->GetIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(OnPanel(level, icon));
  EXPECT_FLOAT_EQ(bomb->GetBombTime(), 5000.0f);
  // The bomb time plus the after time: 5000 + 1000.
  EXPECT_FLOAT_EQ(bomb->GetMainTime(), 6000.0f);
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  Touch(ball, brick);

  // Each holds the first frame in which its event was seen, with -1 for not yet. The "< 0" tests
  // in the loop keep later frames from overwriting it.
  int exploded = -1, restored = -1, finished = -1, gone = -1;
  for (int frame = 1; frame <= 310 && gone < 0; ++frame) {
    Tick(level);
    if (frame == 100) {
      // Frame 100 is 2000 ms in, which leaves 3000 of the 5000 ms; the icon counts in seconds.
      EXPECT_NEAR(icon->GetValue(), 3.0f, 1e-3f) << "remaining bomb seconds";
    }
    if (exploded < 0 && brick->IsDead()) exploded = frame;
    if (restored < 0 && ball->GetLightColor() == own) restored = frame;
    if (finished < 0 && bomb->IsFinished()) finished = frame;
    if (gone < 0 && !Listed(level, bomb.get())) gone = frame;
    // The last frame before the main time ends: 299 x 20 = 5980 ms.
    if (frame == 299) {
      EXPECT_FALSE(Leaving(icon)) << "the icon stays through the after time";
    }
  }
  EXPECT_EQ(exploded, 250) << "5000 ms";
  EXPECT_EQ(restored, 250);
  EXPECT_EQ(ball->GetLightColor(), own);
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagNoBrickHit));
  EXPECT_EQ(finished, 300) << "6000 ms";
  EXPECT_EQ(gone, 301);
  EXPECT_TRUE(Leaving(icon));
  EXPECT_EQ(brick->GetHp(), 0);
  ASSERT_NE(brick->GetDestructionEffect(), nullptr);
}

TEST_F(Detonation, ASecondBonusLengthensTheRunningOneAndEquipsTheNewBalls) {
  CLevel& level = RealLevel();
  const CBallPtrT first = BallIn(level);
  const auto running = Bomb();
  ASSERT_TRUE(level.AddEffect(running));
  // Leaves 3000 ms of the first bomb's time, the rest that the second bonus has to add to its own.
  for (int frame = 0; frame < 100; ++frame) Tick(level);  // 2000 ms
  const CBallPtrT second = BallIn(level);
  ASSERT_EQ(OnBall(second), nullptr);
  const auto newcomer = Bomb();
  // Taken before AddEffect, since that call can hand the newcomer's icon to the running effect, as
  // it does for the third bomb below.
  const CIconObjectPtrT spare = newcomer->GetIcon();
  // False means that the level did not list the newcomer. Its time goes to the running effect,
  // which also equips the ball that had no effect until now.
  EXPECT_FALSE(level.AddEffect(newcomer));
  EXPECT_FALSE(Listed(level, newcomer.get()));
  EXPECT_NEAR(running->GetBombTime(), 8000.0f, 1e-2f) << "5000 + the 3000 left";
  // The after time is not added twice: 8000 of bomb time and one 1000 after it.
  EXPECT_NEAR(running->GetMainTime(), 9000.0f, 1e-2f);
  ASSERT_NE(OnBall(second), nullptr);
  EXPECT_EQ(OnBall(second)->GetLevelEffect(), running.get());
  EXPECT_EQ(running->GetBallCount(), 2);
  EXPECT_FALSE(OnPanel(level, spare)) << "the running one keeps its own icon";

  // Every ball lost: the running one keeps only its after time and its icon leaves; a bonus
  // then gives its bomb time without adding the old rest, and its icon.
  const CIconObjectPtrT own = running->GetIcon();
  // Takes the ball count from 2 to 0, and it is the loss of the last one that cuts the main time
  // down to the after time.
  for (const CBallPtrT& ball : {first, second}) ASSERT_TRUE(ball->RemoveEffect(OnBall(ball)));
  EXPECT_FLOAT_EQ(running->GetMainTime(), 1000.0f);
  EXPECT_EQ(running->GetIcon(), nullptr);
  EXPECT_TRUE(Leaving(own));
  // 20 ms into the after time the running effect is still listed, so the third bonus meets it and
  // does not start a detonation of its own.
  Tick(level);
  const auto third = Bomb();
  const CIconObjectPtrT passed = third->GetIcon();
  EXPECT_FALSE(level.AddEffect(third));
  // Were the old rest added as before, this would be above 5000. With no ball left there is no
  // running bomb time to lengthen.
  EXPECT_NEAR(running->GetBombTime(), 5000.0f, 1e-2f);
  EXPECT_NEAR(running->GetMainTime(), 6000.0f, 1e-2f);
  EXPECT_EQ(running->GetIcon(), passed);
  EXPECT_TRUE(OnPanel(level, passed));
  EXPECT_EQ(running->GetBallCount(), 2);
}

TEST_F(Detonation, LostBallsCutTheEffectShortButMarkersStillExplodeAtTheBombsEnd) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  // Not const, unlike in most cases, because the test's own reference has to be given up further
  // down.
  boost::intrusive_ptr<CLevelDetonateEffect> bomb = Bomb();
  ASSERT_TRUE(level.AddEffect(bomb));
  const CIconObjectPtrT icon = bomb->GetIcon();
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  Touch(ball, brick);
  for (int frame = 0; frame < 50; ++frame) Tick(level);  // 1000 ms
  ball->RemoveAllEffects();
  // 1000 ms have run and 5000 of the main time were left; losing the last ball replaces that rest
  // with the after time alone.
  EXPECT_FLOAT_EQ(bomb->GetMainTime(), 1000.0f);
  EXPECT_TRUE(Leaving(icon));
  // The level drops its effect after the after time; the marker holds it until the bomb's end.
  CEffect* const watched = bomb.get();
  // From here the test holds no reference, so the bomb lives through the level's list and the
  // marker. The raw pointer serves just for the address comparison in Listed.
  bomb.reset();
  int gone = -1, exploded = -1;
  // Starts at 51 because 50 frames have already run, so that frame x 20 ms is still the age of the
  // bomb.
  for (int frame = 51; frame <= 260 && exploded < 0; ++frame) {
    Tick(level);
    if (gone < 0 && !Listed(level, watched)) gone = frame;
    if (brick->IsDead()) exploded = frame;
  }
  // 50 frames before the loss and 50 of after time end in frame 100, and the level drops the
  // effect one frame later. The marker still waits for the full 5000 ms, frame 250.
  EXPECT_EQ(gone, 101);
  EXPECT_EQ(exploded, 250);
}

TEST_F(Detonation, BrickBlastsThroughDeathOrHitPointsWithTheirDestructionEffect) {
  // A second template: static, mortal, with the shaking feedback.
  std::ofstream("detonation_bricks.xml")
      << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
         "<brick_template id=\"wobbly\" shape=\"0\" size=\"20 20\" max_hp=\"3\" feed_back=\"shake\"/>"
         "</BrickTemplates></setting></Q5Settings>";
  GetBrickTemplateRegistry().LoadSettingsFile(L"detonation_bricks.xml", L"Q5Settings", false);
  // The rows cover a physical brick, a static one, and an explosion name that does not exist. The
  // last still has to kill the brick, but leaves it without a destruction effect and writes the
  // name to the log.
  const struct Case {
    const char* explosion;
    bool physical;
    bool logged;
  } cases[] = {{"blast_a", true, false}, {"blast_b", false, false}, {"no_such_blast", false, true}};
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.explosion);
    const auto bomb = Bomb(std::string("explosion_effect=\"") + c.explosion + "\"");
    ASSERT_TRUE(level.AddEffect(bomb));
    const CBrickPtrT brick = c.physical ? TemplateBrick(level, L"loose", Vector<float>(300.0f, 100.0f), 0)
                                        : TemplateBrick(level, L"wobbly", Vector<float>(300.0f, 100.0f),
                                                        CPhysicsBody::PhysicalStatic);
    ASSERT_EQ(brick->IsPhysicalBrick(), c.physical);
    ASSERT_FALSE(brick->HasFlag(CBrick::FlagImmortal));
    Touch(ball, brick);
    ASSERT_EQ(Markers(brick), 1);
    Tick(level);
    // The previous case's ball effect, ended in the frame this one came, leaves without its flag.
    EXPECT_TRUE(ball->HasFlag(CBall::BallFlagNoBrickHit));
    // Opened after the first frame, so it catches what is logged from there up to the blast.
    wz::test::LogCapture log;
    // 249 frames after the single one above make 250, the end of the bomb time.
    for (int frame = 1; frame < 250; ++frame) Tick(level);
    EXPECT_TRUE(brick->IsDead());
    EXPECT_EQ(brick->GetHp(), c.physical ? 3 : 0) << "a physical brick is set dead, the others lose their hit points";
    if (!c.physical) {
      auto* shake = dynamic_cast<CPosFeedback*>(brick->GetFeedbackStrategy());
      ASSERT_NE(shake, nullptr);
      EXPECT_EQ(shake->GetState(), 1) << "through its feedback";
    }
    // An equality of two conditions: the destruction effect is missing exactly in the case that
    // logs the unknown name.
    EXPECT_EQ(brick->GetDestructionEffect() == nullptr, c.logged);
    EXPECT_EQ(log.ContainsText(L"no_such_blast"), c.logged);
    // The bomb is still in its after time. Left in the level it would take up the next case's
    // bomb, and the AddEffect at the top of the loop would return false.
    level.RemoveAllEffects();
  }
}

TEST_F(Detonation, ASplitBallKeepsDetonatingAndCountsAsAFurtherBall) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  const auto bomb = Bomb("ball_texture=\"fire_tex\" trail_effect=\"fire_trail\"");
  ASSERT_TRUE(level.AddEffect(bomb));
  for (int frame = 0; frame < 10; ++frame) Tick(level);
  // The clone brings its own ball effect, tied to the same level effect, so the bomb need not be
  // added again for the new ball.
  const CBallPtrT split = ball->Clone();
  level.AddBall(split);
  CDetonateBallEffect* copy = OnBall(split);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLevelEffect(), bomb.get());
  EXPECT_EQ(bomb->GetBallCount(), 2);
  const CDetonateBallEffect* original = OnBall(ball);
  EXPECT_EQ(copy->GetName(), original->GetName());
  EXPECT_EQ(copy->GetLightColor(), original->GetLightColor());
  EXPECT_EQ(copy->GetBallTexture(), L"fire_tex");
  EXPECT_EQ(copy->GetTrail(), original->GetTrail());
  // Two null trails would also have passed as equal; this makes sure that there is a trail to
  // share.
  ASSERT_NE(copy->GetTrail(), nullptr);
  EXPECT_TRUE(split->HasFlag(CBall::BallFlagNoBrickHit));
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  Touch(split, brick);
  EXPECT_EQ(Markers(brick), 1);
  EXPECT_EQ(brick->GetHp(), 3);
  // Both end with the bomb time.
  for (int frame = 10; frame < 252; ++frame) Tick(level);
  EXPECT_EQ(OnBall(split), nullptr);
  EXPECT_EQ(OnBall(ball), nullptr);
  EXPECT_EQ(bomb->GetBallCount(), 0);
}

// The blink speed is the cycle length divided by a changing duration e, then held between the two
// limits. In the fourth row e is 300 at main time 6000 and 250 at 3000, so the speed goes from
// about 3.33 to 4.
TEST_F(Detonation, BlinkSpeedFollowsTheMainTimeWithinItsLimits) {
  const struct Case {
    const char* keys;
    float speedAtStart;  // main time 6000
    float speedLater;    // main time 3000
  } cases[] = {
      // Without image the cycle is 500 and both limits 1: any speed becomes 1 with its sign.
      {"detonate_time_light_speed=\"100\" delta_time_light_speed=\"300\" delta_time=\"1000\"", -1.0f, -1.0f},
      {"detonate_time_light_speed=\"100\"", 1.0f, 1.0f},
      // A cycle length of 0: no sign to clamp with, the blink stops.
      {"detonate_time_light_speed=\"0\" delta_time_light_speed=\"0\" delta_time=\"1000\"", 0.0f, 0.0f},
      // A 1000 ms strip, limits 250 (4 ms) and 1 (1000 ms): e = 200 + 100 x main / 6000.
      {"texture_id=\"bomb_strip\" fast_blink_ms=\"4\" slow_blink_ms=\"1000\" detonate_time_light_speed=\"200\""
       " delta_time_light_speed=\"100\" delta_time=\"6000\"", 1000.0f / 300.0f, 1000.0f / 250.0f},
      // Beyond the fast limit.
      {"texture_id=\"bomb_strip\" fast_blink_ms=\"4\" detonate_time_light_speed=\"2\" delta_time_light_speed=\"1\"",
       250.0f, 250.0f},
      // Limits of 0 ms are taken as absent (1), never a division by zero.
      {"texture_id=\"bomb_strip\" fast_blink_ms=\"0\" slow_blink_ms=\"0\" detonate_time_light_speed=\"200\"", 1.0f, 1.0f},
  };
  CLevel& level = RealLevel();
  BallIn(level);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto bomb = Bomb(c.keys);
    ASSERT_TRUE(level.AddEffect(bomb));
    // Updates without moving the clocks, so the speed is worked out for the full main time of
    // 6000.
    bomb->Update();
    EXPECT_NEAR(bomb->GetBlinkSpeed(), c.speedAtStart, 1e-3f);
    // 150 x 20 = 3000 ms, which leaves half of the main time for the second check.
    for (int frame = 0; frame < 150; ++frame) Tick(level);
    EXPECT_NEAR(bomb->GetBlinkSpeed(), c.speedLater, 1e-3f);
    // The limits come from dividing the cycle by a number of milliseconds, as in 1000 / 4 = 250,
    // so a key of 0 would show here as infinity.
    EXPECT_TRUE(std::isfinite(bomb->GetFastBlinkLimit()) && std::isfinite(bomb->GetSlowBlinkLimit()));
    level.RemoveAllEffects();
  }
}

TEST_F(Detonation, LoadPrewarmsTheBombParticlesAndTakesTheStripsCycle) {
  const auto plain = Bomb();
  EXPECT_EQ(plain->GetBombParticles(), nullptr);
  // The fallback when there is no strip to take a cycle from; with the strip below it is 4 x 250 =
  // 1000.
  EXPECT_FLOAT_EQ(plain->BlinkCycleLength(), 500.0f);
  EXPECT_FLOAT_EQ(plain->GetFastBlinkLimit(), 1.0f);

  const auto sparks = Bomb("brick_mine_particle_system=\"bomb_sparks\"");
  ASSERT_NE(sparks->GetBombParticles(), nullptr);
  EXPECT_GT(sparks->GetBombParticles()->GetParticleCount(), 0) << "advanced 2000 ms before its first frame";

  const auto strip = Bomb("texture_id=\"bomb_strip\" fast_blink_ms=\"4\"");
  EXPECT_FLOAT_EQ(strip->BlinkCycleLength(), 1000.0f);
  EXPECT_FLOAT_EQ(strip->GetStartLightSpeed(), 1000.0f) << "a start speed below 0.01 becomes the cycle";
  EXPECT_FLOAT_EQ(strip->GetFastBlinkLimit(), 250.0f);
  EXPECT_FLOAT_EQ(strip->GetSlowBlinkLimit(), 1.0f);
  // 0.5 is above the 0.01 threshold, so the given value stays and is not replaced by the cycle.
  const auto kept = Bomb("texture_id=\"bomb_strip\" delta_time_light_speed=\"0.5\"");
  EXPECT_FLOAT_EQ(kept->GetStartLightSpeed(), 0.5f);
}

TEST_F(Detonation, MarkersDrawABlinkingCrossOrTheStripFrameAndTickOncePerCycle) {
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  // Cycles of 500 ms: blink speed 1.
  const auto bomb = Bomb("detonate_time_light_speed=\"500\"");
  ASSERT_TRUE(level.AddEffect(bomb));
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(100.0f, 100.0f), false);
  Touch(ball, brick);
  CBrickDetonateEffect* marker = Marker(brick);
  ASSERT_NE(marker, nullptr);
  // Without a strip the marker's cycle is 1 and a blink changes at its half; with the strip it is
  // the strip's 1000.
  EXPECT_FLOAT_EQ(marker->GetCycleLength(), 1.0f);
  // Draws the marker's pass alone into a fresh frame, so the pixels read below are not the
  // brick's.
  const auto draw = [&] { return scene.Frame([&] { marker->PostDraw1(scene.renderer.get()); }); };
  // Blink speed 1: red in the first half second, white in the second.
  Tick(level);
  std::vector<std::uint32_t> shot = draw();
  // The brick's centre is (100, 100). Points 15 off on both axes lie on the arms, while (100,
  // 115), straight below the centre, stays black: the cross is diagonal. (130, 130) is beyond the
  // half width of 25.
  EXPECT_EQ(scene.At(shot, 115, 115), 0xFF0000u);
  EXPECT_EQ(scene.At(shot, 85, 115), 0xFF0000u);
  EXPECT_EQ(scene.At(shot, 130, 130), 0u) << "50 x 50";
  EXPECT_EQ(scene.At(shot, 100, 115), 0u);
  for (int frame = 0; frame < 30; ++frame) Tick(level);  // 620 ms
  shot = draw();
  EXPECT_EQ(scene.At(shot, 115, 115), 0xFFFFFFu);
  EXPECT_EQ(scene.At(shot, 115, 85), 0xFFFFFFu);

  // With the strip: its frame at the blink time, centred; a tick at each new cycle.
  const auto striped = Bomb("texture_id=\"bomb_strip\" detonate_time_light_speed=\"1000\"");
  // Must come before the striped bomb is added, or the first one, still running, would take it up
  // and its strip would not be used.
  level.RemoveAllEffects();
  const CBrickPtrT other = LevelBrick(level, Vector<float>(300.0f, 100.0f), false);
  const CBallPtrT second = BallIn(level);
  ASSERT_TRUE(level.AddEffect(striped));
  Touch(second, other);
  CBrickDetonateEffect* framed = Marker(other);
  ASSERT_NE(framed, nullptr);
  EXPECT_FLOAT_EQ(framed->GetCycleLength(), 1000.0f);
  // The first bomb's marker may have ticked already, so the strip's ticks are counted from here.
  const int ticks = Played("tick");
  Tick(level);
  EXPECT_EQ(Played("tick"), ticks + 1) << "the first update";
  // 15 frames in all make 300 ms, and the second frame of the strip, green, covers 250 to 500.
  for (int frame = 0; frame < 14; ++frame) Tick(level);  // blink time 300: the second frame
  shot = scene.Frame([&] { framed->PostDraw1(scene.renderer.get()); });
  EXPECT_EQ(scene.At(shot, 300, 100), 0x00FF00u);
  EXPECT_EQ(scene.At(shot, 296, 96), 0x00FF00u);
  EXPECT_EQ(scene.At(shot, 305, 100), 0u) << "8 x 8, centred";
  // 125 frames in all. New cycles begin at 0, 1000 and 2000 ms, hence three ticks since the count
  // was taken.
  for (int frame = 0; frame < 110; ++frame) Tick(level);  // blink time 2500
  EXPECT_EQ(Played("tick"), ticks + 3);
}

TEST_F(Detonation, HeldBallsAndMarkedBricksOutliveTheLevelEffectsRemoval) {
  CLevel& level = RealLevel();
  const CBallPtrT held = BallIn(level);
  boost::intrusive_ptr<CLevelDetonateEffect> bomb = Bomb("brick_mine_particle_system=\"bomb_sparks\"");
  ASSERT_TRUE(level.AddEffect(bomb));
  const CBrickPtrT brick = LevelBrick(level, Vector<float>(100.0f, 100.0f), false);
  Touch(held, brick);
  // Moves the ball to the invisible list, where its effect must go on counting as a holder of the
  // bomb.
  level.HideBall(held);
  ASSERT_EQ(level.GetInvisibleBalls().size(), 1u);
  ASSERT_TRUE(level.RemoveEffect(bomb.get()));
  // With the level's reference and this one gone, what remains are those of the ball's effect and
  // the marker.
  bomb.reset();
  // The held ball and the marker keep the level effect, its timers and particles alive.
  CBrickDetonateEffect* marker = Marker(brick);
  ASSERT_NE(marker, nullptr);
  int exploded = -1;
  for (int frame = 1; frame <= 260 && exploded < 0; ++frame) {
    Tick(level);
    // Draws in each frame up to and including the blast, so the marker is used for drawing long
    // after the level let the bomb go.
    scene.Frame([&] { marker->PostDraw1(scene.renderer.get()); });
    if (brick->IsDead()) exploded = frame;
  }
  EXPECT_EQ(exploded, 250);
  Tick(level);
  EXPECT_EQ(OnBall(held), nullptr) << "the held ball's effect ended with the bomb time";
}

TEST_F(Detonation, AnotherKindUnderTheNameIsNotTakenForARunningDetonation) {
  CLevel& level = RealLevel();
  BallIn(level);
  const CEffectPtrT other(new OtherKindUnderDetonationName());
  ASSERT_TRUE(level.AddEffect(other));
  const auto bomb = Bomb();
  // True although an effect of that name is already listed: the other kind neither blocks the bomb
  // nor takes its time, so both stand side by side.
  EXPECT_TRUE(level.AddEffect(bomb));
  EXPECT_TRUE(Listed(level, bomb.get()));
  EXPECT_FLOAT_EQ(bomb->GetBombTime(), 5000.0f);
  EXPECT_EQ(bomb->GetBallCount(), 1);
}

TEST_F(Detonation, DamagedDescriptionsGiveFiniteTimesAndEndQuietly) {
  // Texts that are not numbers, a negative time, a divisor close to 0, speeds near the float
  // maximum, and a texture and particle system that do not exist.
  const char* const cases[] = {
      "time=\"nan\" time_after_end_ball_effect=\"x\"",
      "time=\"-100\" delta_time=\"1e-30\" detonate_time_light_speed=\"3e38\" delta_time_light_speed=\"-3e38\"",
      "texture_id=\"no_texture\" fast_blink_ms=\"-4\" brick_mine_particle_system=\"missing\"",
  };
  CLevel& level = RealLevel();
  const CBallPtrT ball = BallIn(level);
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    const auto bomb = Bomb(keys);
    ASSERT_TRUE(level.AddEffect(bomb));
    EXPECT_TRUE(std::isfinite(bomb->GetBombTime()));
    EXPECT_TRUE(std::isfinite(bomb->GetMainTime()));
    const CBrickPtrT brick = LevelBrick(level, Vector<float>(100.0f, 100.0f), false);
    Touch(ball, brick);
    // Stops early if the effect ends within 2000 ms. The last row gets the default 5000 ms, so it
    // runs all 100 frames and is taken out by RemoveAllEffects.
    for (int frame = 0; frame < 100 && Listed(level, bomb.get()); ++frame) Tick(level);
    EXPECT_TRUE(std::isfinite(bomb->GetBlinkSpeed()));
    level.RemoveAllEffects();
  }
}

}  // namespace
}  // namespace q5::test
