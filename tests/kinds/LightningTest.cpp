// The lightning strike on a 1024-wide level: which bolts the balls send, when the bricks on the
// bands die, the band test, the strips a bolt is laid out of (also the rests that used to spin
// for ever), the bolt's angle, and the bolts' clocks against the strike's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "framework/core/Random.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Image.h"
#include "game/kinds/weapons/Lightning.h"
#include "game/objects/Ball.h"
#include "tests/kinds/BoltScene.h"

namespace q5::test {
namespace {

using Line = CLightingEffect::LightingLine;

// Fixture for whole strikes: a test places still balls, attaches a strike, then steps level frames
// and looks at bricks and effects. The balls have to be on the level before Strike() is called,
// because the tests read the strike's lines straight afterwards, without a frame in between.
class LightningStrike : public BoltKindsScene {
 protected:
  CBallPtrT AddStillBall(float x, float y) {
    CBallPtrT ball(new CBall(level.get()));
    ball->SetPos(x, y);
    level->AddBall(ball);
    return ball;
  }
  // Builds the strike through the factory from an element, as a definition would be, and attaches
  // it to the level. A null result means the factory made another type, so callers assert on it
  // before use.
  boost::intrusive_ptr<CLightingEffect> Strike(const std::string& attributes) {
    const CEffectPtrT made = CEffectsFactory::Instance().CreateFromElement(
        Element("<effect type=\"lighting_effect\" name=\"lighting\" " + attributes + "/>"));
    auto* strike = dynamic_cast<CLightingEffect*>(made.get());
    EXPECT_NE(strike, nullptr);
    if (strike) {
      EXPECT_TRUE(level->AddEffect(made));
    }
    // The raw pointer becomes a counted one before `made` goes out of scope. The caller's
    // reference then keeps the strike readable after the level has dropped it.
    return strike;
  }
  // Level frames of 10 ms until the strike's clock reaches `t`.
  void RunTo(const CLightingEffect& strike, float t) {
    while (strike.GetTime() + 10.0f <= t + 0.001f) LevelFrame(10.0);
  }
};

// Flag 2 asks for a horizontal bolt and flag 1 for one up to y = 0; with 3 the horizontal one
// comes first. The horizontal bolt runs to the farther side: from x = 300 it goes right to 1024,
// while from exactly the middle, 512, it goes left to 0.
TEST_F(LightningStrike, EachBallSendsTheBoltsItsFlagsAskFor) {
  struct Case {
    const char* name;
    int flags;
    bool ball;
    float x;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"flags 0", 0, true, 300.0f, {}},
      {"no ball", 3, false, 300.0f, {}},
      {"left ball goes right", 2, true, 300.0f, {{300.0f, 400.0f, 1024.0f, 400.0f, 2}}},
      {"middle ball goes left", 2, true, 512.0f, {{512.0f, 400.0f, 0.0f, 400.0f, 2}}},
      {"right ball goes left", 2, true, 700.0f, {{700.0f, 400.0f, 0.0f, 400.0f, 2}}},
      {"up", 1, true, 300.0f, {{300.0f, 400.0f, 300.0f, 0.0f, 1}}},
      {"both", 3, true, 300.0f, {{300.0f, 400.0f, 1024.0f, 400.0f, 2}, {300.0f, 400.0f, 300.0f, 0.0f, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh level, so balls and bolts of the case before are not counted. The
    // rect must be set before the strike is attached, since its width gives both the far end,
    // 1024, and the middle, 512.
    level->RemoveAllEffects();
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    if (c.ball) AddStillBall(c.x, 400.0f);
    const auto strike = Strike("direction_flags=\"" + std::to_string(c.flags) + "\" time=\"200\"");
    ASSERT_TRUE(strike);
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(strike->GetLines().size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const Line& got = strike->GetLines()[i];
      EXPECT_FLOAT_EQ(got.fromX, c.lines[i].fromX);
      EXPECT_FLOAT_EQ(got.fromY, c.lines[i].fromY);
      EXPECT_FLOAT_EQ(got.toX, c.lines[i].toX);
      EXPECT_FLOAT_EQ(got.toY, c.lines[i].toY);
      EXPECT_EQ(got.kind, c.lines[i].kind);
    }
    EXPECT_EQ(LevelEffects<CLightingDrawEffect>().size(), c.lines.size());
    // RunTo steps only while another 10 ms still fits, with 0.001 of slack for float sums, so it
    // stops at 200 and not beyond. The single frame after it is the one that passes the end time.
    RunTo(*strike, 200.0f);
    EXPECT_FALSE(strike->IsFinished()) << "still running at its end time";
    LevelFrame(10.0);
    // Either outcome counts as ended: the strike is flagged as finished, or the level has already
    // dropped it from its list.
    EXPECT_TRUE(strike->IsFinished() || LevelEffects<CLightingEffect>().empty());
  }
}

// The ball at (300, 400) sends a row along y = 400 to the right and a column along x = 300
// upwards. The first brick lies 20 off the row and the second 10 off the column, both inside 25.
// The last one is 200 off the row and 300 off the column, and the mover starts 200 off the column.
TEST_F(LightningStrike, BricksDieOnTheBandsOnlyAfterTheDelay) {
  AddStillBall(300.0f, 400.0f);
  const CBrickPtrT onRow = MakeBrick(Vector<float>(600.0f, 420.0f));
  const CBrickPtrT onColumn = MakeBrick(Vector<float>(310.0f, 100.0f));
  const CBrickPtrT immortal = MakeBrick(Vector<float>(800.0f, 400.0f), CBrick::FlagImmortal);
  const CBrickPtrT mover = MakeBrick(Vector<float>(100.0f, 100.0f));
  const CBrickPtrT aside = MakeBrick(Vector<float>(600.0f, 200.0f));
  // A band of 5 would miss the brick 20 below the row, so its death further down also shows that
  // the key does not narrow the band.
  const auto strike = Strike("direction_flags=\"3\" time=\"200\" distruct_delay=\"100\" distruct_radius=\"5\"");
  ASSERT_TRUE(strike);
  EXPECT_FLOAT_EQ(strike->GetRadius(), 25.0f) << "the band stays 25 wide whatever the key says";
  EXPECT_FLOAT_EQ(strike->GetDistructRadius(), 5.0f);
  RunTo(*strike, 100.0f);
  EXPECT_EQ(onRow->GetHp(), 3) << "nothing dies at the delay itself";
  EXPECT_EQ(onColumn->GetHp(), 3);
  // Moved only after the delay has been reached, to 10 above the row. Its death shows that bricks
  // are tested where they stand during the window, not where they stood when the strike began.
  mover->SetPos(700.0f, 390.0f);
  RunTo(*strike, 150.0f);
  EXPECT_EQ(onRow->GetHp(), 0) << "on the horizontal bolt";
  EXPECT_EQ(onColumn->GetHp(), 0) << "on the vertical bolt";
  EXPECT_EQ(mover->GetHp(), 0) << "moved onto a band during the window";
  EXPECT_EQ(immortal->GetHp(), 3);
  EXPECT_EQ(aside->GetHp(), 3);
}

TEST_F(LightningStrike, TheBandTestUsesTheCentreBetweenTheEnds) {
  const Line row{300.0f, 400.0f, 1024.0f, 400.0f, 2};
  const Line column{300.0f, 400.0f, 300.0f, 0.0f, 1};
  struct Case {
    const Line* line;
    float x, y;
    bool hit;
  };
  // The sides are strict: 24 off the line hits, exactly 25 misses. The ends are not widened by the
  // radius: 1030 is past the row's end at 1024, 299 is before its start at 300, and y = 401 is
  // below the column's start at 400.
  const Case cases[] = {
      {&row, 600.0f, 420.0f, true},   {&row, 600.0f, 425.0f, false}, {&row, 1030.0f, 400.0f, false},
      {&row, 299.0f, 400.0f, false},  {&row, 301.0f, 376.0f, true},  {&column, 324.0f, 10.0f, true},
      {&column, 300.0f, 401.0f, false}, {&column, 276.0f, 200.0f, true}, {&column, 275.0f, 200.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(CLightingEffect::LineHits(*c.line, 25.0f, Vector<float>(c.x, c.y), nullptr), c.hit);
  }
  // The brick's outline crossing a band edge counts too: a 10-wide brick centred 27 below.
  const CBrickPtrT edge = MakeBrick(Vector<float>(600.0f, 427.0f));
  // The centre is 27 off and would miss alone, but the brick reaches 5 towards the row, up to y =
  // 422, which is inside the band's edge at 425.
  EXPECT_TRUE(CLightingEffect::LineHits(row, 25.0f, edge->GetPos(), edge.get()));
  const CBrickPtrT beyond = MakeBrick(Vector<float>(1030.0f, 400.0f));
  EXPECT_FALSE(CLightingEffect::LineHits(row, 25.0f, beyond->GetPos(), nullptr));
}

class LightningBolt : public BoltKindsScene {};

TEST_F(LightningBolt, StripsFillTheLengthWithFactorsWithinTheRange) {
  struct Case {
    float length;
    // 141 is left open because a split there needs a factor below 0.71, which random tries may or
    // may not find. 120 and 139.9 are under 1.4 widths, so they are never split.
    std::size_t strips;  // 0: any count
  };
  // 140 is exactly 1.4 widths: no factor can leave a shortest strip, so the rest is the row.
  const Case cases[] = {{120.0f, 1}, {140.0f, 1}, {141.0f, 0}, {210.0f, 0}, {1000.0f, 0}, {139.9f, 1}};
  for (unsigned seed : {1u, 7u, 99u}) {
    // Seeded once per seed and not per case, so the lengths draw from different stretches of the
    // sequence.
    wz::misc::SRand(seed);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << " seed " << seed);
      boost::intrusive_ptr<CLightingDraw> bolt(new CLightingDraw(10.0f, 500.0f, 10.0f + c.length, 500.0f));
      // The table's lengths rely on this width: 120 is one strip of factor 1.2 only while the
      // image is 100 wide.
      ASSERT_FLOAT_EQ(bolt->GetImageRect().Width, 100.0f);
      for (int r = 0; r < 2; ++r) {
        const CLightingDraw::StripRow& row = bolt->GetRow(r);
        if (c.strips) {
          EXPECT_EQ(row.size(), c.strips);
        }
        float sum = 0.0f;
        for (std::size_t i = 0; i < row.size(); ++i) {
          const auto& strip = row[i];
          // The last strip is the rest: under 2.1 widths when no factor split it.
          EXPECT_GE(strip.second, 0.7f - 1e-4f);
          // With more than 210 left, any factor up to 1.4 leaves over 70 behind and is accepted,
          // so only a rest of up to 2.1 widths can stay unsplit.
          EXPECT_LE(strip.second, (i + 1 == row.size() ? 2.1f : 1.4f) + 1e-4f);
          // The first number is a random start time within the texture's animation.
          EXPECT_GE(strip.first, 0.0f);
          EXPECT_LE(strip.first, 400.0f);
          sum += strip.second;
        }
        EXPECT_NEAR(sum, c.length / 100.0f, 1e-3f);
      }
    }
  }
  // A vertical bolt, to show that the length is measured along the bolt and not across the screen.
  boost::intrusive_ptr<CLightingDraw> short_(new CLightingDraw(0.0f, 0.0f, 0.0f, 120.0f));
  ASSERT_EQ(short_->GetRow(0).size(), 1u);
  EXPECT_FLOAT_EQ(short_->GetRow(0)[0].second, 1.2f);
}

// The strip layout as it was first written, the float position advanced strip by strip without
// a bound: what a bolt of a length in play must still draw.
CLightingDraw::StripRow FirstLayout(float length, float w, float total) {
  CLightingDraw::StripRow row;
  const auto random01 = [] { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); };
  float pos = 0.0f;
  while (pos < length) {
    const float rest = length - pos;
    // The whole rest as one last strip is the default. It stands when less than 1.4 widths are
    // left, or when none of the 100 tries finds a fitting factor.
    float factor = rest / w;
    bool last = true;
    if (!(w * 1.4f > rest)) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        const float f = 0.7f + random01() * (1.4f - 0.7f);
        // A factor is taken only if more than 0.7 widths remain after it. With 210 left and a
        // width of 100, 1.3 leaves 80 and passes; with 140 left even 0.7 leaves just 70 and fails.
        if (w * 0.7f < length - (w * f + pos)) {
          factor = f;
          last = false;
          break;
        }
      }
    }
    // The time is drawn after the factor's tries. Swapping the two would shift the random sequence
    // and break the strip-by-strip comparison with the bolt.
    row.emplace_back(random01() * total, factor);
    if (last) break;
    pos += factor * w;
  }
  return row;
}

TEST_F(LightningBolt, AnyLengthLaysABoundedRowAndBoltsInPlayKeepTheirStrips) {
  // Past the cap the layout's work stops growing: a bolt ten thousand times longer than one that
  // already fills its rows takes about as many steps (each draws a random number), never the walk
  // over its hundred million strips.
  const auto lay = [](float length) {
    // Both lengths start from the same seed, and the constructor lays the rows, so the difference
    // in the draw counter measures the layout's work alone.
    wz::misc::SRand(5u);
    const std::uint64_t before = wz::misc::RandDraws();
    boost::intrusive_ptr<CLightingDraw> bolt(new CLightingDraw(0.0f, 300.0f, length, 300.0f));
    return wz::misc::RandDraws() - before;
  };
  const std::uint64_t filled = lay(1e6f), far = lay(1e10f);
  EXPECT_GT(filled, 0u);
  EXPECT_LE(far, 2 * filled) << far << " numbers drawn for the far bolt, " << filled << " for the one that fills its rows";
  const float lengths[] = {1e3f, 1e4f, 1e5f, 282843.0f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  for (const float length : lengths) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    wz::misc::SRand(5u);
    boost::intrusive_ptr<CLightingDraw> bolt(new CLightingDraw(0.0f, 300.0f, length, 300.0f));
    const float w = bolt->GetImageRect().Width;
    ASSERT_FLOAT_EQ(w, 100.0f);
    for (int r = 0; r < 2; ++r) {
      const CLightingDraw::StripRow& row = bolt->GetRow(r);
      ASSERT_LE(row.size(), CLightingDraw::kMaxStrips);
      ASSERT_FALSE(row.empty());
      // Summed in double because the last strip of the longest bolt can be many millions of
      // widths, beside which a float sum would lose the small factors. The check is on the ratio
      // for the same reason.
      double sum = 0.0;
      for (const auto& strip : row) sum += strip.second;
      // The rows still reach the far end: the last strip takes whatever is left.
      EXPECT_NEAR(sum * w / length, 1.0, 1e-3);
    }
    bolt->Draw(renderer.get());
    // FirstLayout cannot be run for the longest bolts: beyond about 4.3e9 neighbouring floats are
    // 512 apart, so adding at most 140 no longer moves its position. The lengths from 1e6 up also
    // meet the cap, where the strips differ by design.
    if (length > 3e5f) continue;
    // Bolts in play: the very same strips as the unbounded layout from the same seed.
    wz::misc::SRand(5u);
    // The animation time scales the start times, so it has to come from the bolt's own texture.
    // Nothing between the reseed and FirstLayout may draw a random number.
    wz::graphics::CImage image;
    image.SetTexture(L"game_bonuses_lighting", true);
    ASSERT_NE(image.GetTexture(), nullptr);
    const float total = image.GetTexture()->GetAnimTime();
    // Row 0 must be laid before row 1, as both take their numbers from one running sequence.
    for (int r = 0; r < 2; ++r) {
      const CLightingDraw::StripRow expected = FirstLayout(length, w, total);
      const CLightingDraw::StripRow& row = bolt->GetRow(r);
      ASSERT_EQ(row.size(), expected.size()) << "row " << r;
      for (std::size_t i = 0; i < row.size(); ++i) {
        ASSERT_EQ(row[i].first, expected[i].first) << "row " << r << " strip " << i;
        ASSERT_EQ(row[i].second, expected[i].second) << "row " << r << " strip " << i;
      }
    }
  }
}

TEST_F(LightningBolt, AngleAndOrientationFollowTheDirection) {
  struct Case {
    float dx, dy, angle;
  };
  // Up is negative y. Upward bolts have the plain arc cosine as their angle, the others 6.283
  // minus it, which makes a bolt to the right 6.283 and not 0. The constant matters: two pi
  // differs from it by about 0.00019, more than the tolerance of 0.0001.
  const float quarter = std::acos(0.0f);
  const Case cases[] = {{0.0f, -100.0f, quarter}, {0.0f, 100.0f, 6.283f - quarter}, {100.0f, 0.0f, 6.283f},
                        {-100.0f, -0.0001f, std::acos(-1.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    boost::intrusive_ptr<CLightingDraw> bolt(new CLightingDraw(300.0f, 300.0f, 300.0f + c.dx, 300.0f + c.dy));
    EXPECT_NEAR(bolt->GetAngle(), c.angle, 1e-4f);
    // The orientation must turn the unit x vector onto the bolt; dividing by 100, the length of
    // each case, gives the expected direction.
    const Vector<float> along = Vector<float>(1.0f, 0.0f) * bolt->GetOrientation();
    EXPECT_NEAR(along.X, c.dx / 100.0f, 1e-4f);
    EXPECT_NEAR(along.Y, c.dy / 100.0f, 1e-4f);
  }
}

TEST_F(LightningBolt, ABoltOfNoLengthHasNoStripsAndStaysFinite) {
  boost::intrusive_ptr<CLightingDraw> bolt(new CLightingDraw(300.0f, 0.0f, 300.0f, 0.0f));
  EXPECT_TRUE(bolt->GetRow(0).empty());
  EXPECT_TRUE(bolt->GetRow(1).empty());
  EXPECT_TRUE(bolt->GetOrientation() == wz::misc::MatrixIdentity());
  EXPECT_TRUE(std::isfinite(bolt->GetAngle()));
  bolt->Draw(renderer.get());
  // New points lay the rows again. For 200 the first factor must be below 1.3, which leaves 70 to
  // 130, too short to split again: two strips.
  bolt->SetPoints(Vector<float>(300.0f, 0.0f), Vector<float>(300.0f, 200.0f));
  EXPECT_EQ(bolt->GetRow(0).size(), 2u);
  // Going back to no length must also clear rows that were already filled.
  bolt->SetPoints(Vector<float>(5.0f, 5.0f), Vector<float>(5.0f, 5.0f));
  EXPECT_TRUE(bolt->GetRow(0).empty());
  bolt->UpdateParticles();
  bolt->Draw(renderer.get());
}

TEST_F(LightningStrike, BoltsLiveHalfASecondOnTheBonusClockWhichTheStrikeDoesNotFollow) {
  AddStillBall(300.0f, 400.0f);
  // The long time and delay keep the strike running through the whole test, whose frames add up to
  // 1610 ms.
  const auto strike = Strike("direction_flags=\"1\" time=\"2000\" distruct_delay=\"1900\"");
  ASSERT_TRUE(strike);
  auto bolts = LevelEffects<CLightingDrawEffect>();
  ASSERT_EQ(bolts.size(), 1u);
  // An own reference, so the bolt can still be asked after the level has dropped it.
  const boost::intrusive_ptr<CLightingDrawEffect> bolt(bolts[0]);
  wz::core::CTimer* bonus = rig.GetTimeManager().GetTimer(L"bonus_main_timer");
  LevelFrame(100.0);
  bonus->Pause(true);
  for (int i = 0; i < 10; ++i) LevelFrame(100.0);
  EXPECT_NEAR(bolt->GetTime(), 100.0f, 0.01f) << "frozen with the bonus clock";
  EXPECT_NEAR(strike->GetTime(), 1100.0f, 0.01f) << "the strike runs on the root clock";
  EXPECT_FALSE(bolt->IsFinished());
  bonus->Pause(false);
  for (int i = 0; i < 4; ++i) LevelFrame(100.0);
  EXPECT_FALSE(bolt->IsFinished()) << "at 500 ms still shown";
  // Counted before the frame that ends the bolt, so the particles it hands over show up as the
  // difference.
  const std::size_t before = level->GetParticleSystems().size();
  LevelFrame(100.0);
  EXPECT_TRUE(bolt->IsFinished()) << "over after 500 ms";
  LevelFrame(10.0);
  EXPECT_TRUE(LevelEffects<CLightingDrawEffect>().empty()) << "dropped by the level";
  EXPECT_EQ(level->GetParticleSystems().size(), before + 3) << "its particles handed to the level";
  for (const auto& system : level->GetParticleSystems()) EXPECT_EQ(system->GetLayer(), 1000);
}

TEST_F(LightningStrike, DamagedDefinitionsEndAndStayFinite) {
  AddStillBall(300.0f, 400.0f);
  const CBrickPtrT brick = MakeBrick(Vector<float>(600.0f, 400.0f));
  const char* const cases[] = {
      "direction_flags=\"nan\" time=\"nan\" distruct_delay=\"nan\"",
      "direction_flags=\"1e30\" time=\"-5\" distruct_delay=\"-100\"",
      "direction_flags=\"-1\" time=\"100\" distruct_delay=\"inf\" distruct_radius=\"nan\"",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const auto strike = Strike(c);
    ASSERT_TRUE(strike);
    EXPECT_FLOAT_EQ(strike->GetRadius(), 25.0f);
    for (const Line& line : strike->GetLines())
      EXPECT_TRUE(std::isfinite(line.fromX) && std::isfinite(line.toX) && std::isfinite(line.toY));
    // Up to 400 ms of frames, well past the longest readable time here, 100. The bound keeps a
    // strike that never ends from hanging the test; it fails the check below instead.
    for (int i = 0; i < 40 && !LevelEffects<CLightingEffect>().empty(); ++i) LevelFrame(10.0);
    EXPECT_TRUE(LevelEffects<CLightingEffect>().empty()) << "ended";
    level->RemoveAllEffects();
  }
}

}  // namespace
}  // namespace q5::test
