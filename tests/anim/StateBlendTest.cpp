// Applying the state at a clip time: which key states show, how two are blended (positions,
// outline, angle, colour, flip flags and the path coefficient on a ring or along an open path),
// and the order in which the blended state reaches the object.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/anim/AnimTestSupport.h"

namespace {

using wz::misc::Vector;
using wz::misc::anim::CClipObjectState;

// Puts objects with two or three keys at chosen clip times and checks what reaches them. Look
// builds a key state that varies only in x, flip flags, one shared channel value and the path
// coefficient. Each test inserts such states as keys, sets a time, then reads the values the
// object recorded or, for coefficients, its current state. A key's interpolate flag decides
// whether it blends toward the next key or holds. Objects are built anew for each table row, so no
// row depends on the one before.
CClipObjectState Look(float x, int flips = 0, int channel = 255, float coef = 0.0f) {
  CClipObjectState state;
  state.Pos = Vector<float>(x, 0.0f);
  state.FlipFlags = flips;
  state.Color = wz::graphics::Color(channel, channel, channel, channel);
  state.Coef = coef;
  return state;
}

class ClipStateBlend : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the services exist before the test body creates
  // its first object and outlive its locals.
  wz::test::TestServices services;
};

struct ShowCase {
  bool firstInterpolates;
  int time;
  float x;
  int flips;
};

// Keys A (0 ms, x 0, flips 0), B (100 ms, x 100, flips 3) and C (1000 ms, x 1000).
TEST_F(ClipStateBlend, KeyOfTheIntervalEndingAtTheTimeShows) {
  // An interval includes its end: at 100 ms key A still governs. Without interpolation it holds x
  // 0 and B appears only at 101; with it, the blend has just reached B's x 100 and flips 3. At
  // 1000 ms B governs and does not interpolate, so C's x 1000 must not show.
  const ShowCase cases[] = {
      {false, 0, 0.0f, 0},   {false, 50, 0.0f, 0},  {false, 100, 0.0f, 0}, {false, 101, 100.0f, 3},
      {true, 0, 0.0f, 0},    {true, 50, 50.0f, 0},  {true, 100, 100.0f, 3}, {true, 101, 100.0f, 3},
      {true, 1000, 100.0f, 3},
  };
  for (const ShowCase& c : cases) {
    wz::test::TestObject object;
    object.InsertKeyState(0, c.firstInterpolates, Look(0.0f, 0), false);
    object.InsertKeyState(100, false, Look(100.0f, 3), false);
    object.InsertKeyState(1000, false, Look(1000.0f, 1), false);
    object.SetTime(c.time, true);
    EXPECT_FLOAT_EQ(object.pos.X, c.x) << "A interpolates " << c.firstInterpolates << ", time " << c.time;
    EXPECT_EQ(object.flips, c.flips) << "A interpolates " << c.firstInterpolates << ", time " << c.time;
  }
}

TEST_F(ClipStateBlend, BeforeTheFirstKeyItShowsUnblendedAfterTheLastKeyTheLast) {
  // Only 150 lies between the keys, halfway, giving 15. The rows up to 100 give the first key's 10
  // unmixed, and 250 holds the last key's 20 although that key is set to interpolate.
  const std::pair<int, float> cases[] = {{-50, 10.0f}, {50, 10.0f}, {100, 10.0f}, {150, 15.0f}, {250, 20.0f}};
  for (const auto& [time, x] : cases) {
    wz::test::TestObject object;
    object.InsertKeyState(100, true, Look(10.0f), false);
    object.InsertKeyState(200, true, Look(20.0f), false);
    object.ApplyTime(time);
    EXPECT_FLOAT_EQ(object.pos.X, x) << "time " << time;
  }
}

struct MixCase {
  int time;  // between keys at 0 and 1000 ms
  int flips;
  int channel;
};

TEST_F(ClipStateBlend, FlipFlagsSwitchAtNearlyOneAndColoursTruncate) {
  // Channels run from 0 to 255, so 501 ms gives 127.755 and must read 127; rounding would give
  // 128. Flip flags cannot be mixed: the first key's value stays through 998 ms and the second's
  // is taken from 999, before the blend is complete.
  const MixCase cases[] = {{0, 1, 0}, {500, 1, 127}, {501, 1, 127}, {998, 1, 254}, {999, 2, 254}, {1000, 2, 255}};
  for (const MixCase& c : cases) {
    wz::test::TestObject object;
    object.InsertKeyState(0, true, Look(0.0f, 1, 0), false);
    object.InsertKeyState(1000, false, Look(0.0f, 2, 255), false);
    object.SetTime(c.time, true);
    EXPECT_EQ(object.flips, c.flips) << "time " << c.time;
    EXPECT_EQ(object.color, wz::graphics::Color(c.channel, c.channel, c.channel, c.channel)) << "time " << c.time;
  }
}

TEST_F(ClipStateBlend, ColourChannelsAreLimitedToTheByteRange) {
  wz::test::TestObject object;
  CClipObjectState from = Look(0.0f);
  from.Color = wz::graphics::Color(-200, 300, 255, 0);
  CClipObjectState to = Look(0.0f);
  to.Color = wz::graphics::Color(-100, 500, 255, 1000);
  object.InsertKeyState(0, true, from, false);
  object.InsertKeyState(1000, false, to, false);
  object.SetTime(500, true);
  // Halfway the raw blends are -150, 400, 255 and 500. The last channel shows that limiting comes
  // after blending: limiting the keys first would mix 0 with 255 and give about 127.
  EXPECT_EQ(object.color, wz::graphics::Color(0, 255, 255, 255));
}

TEST_F(ClipStateBlend, OutlineAngleAndPositionBlendLinearlyAndApplyInOrder) {
  wz::test::TestObject object;
  CClipObjectState from = Look(0.0f);
  from.Pos = Vector<float>(10.0f, 20.0f);
  from.Poly = wz::misc::Poly4FromRect(wz::misc::Rect<float>(-1.0f, -1.0f, 2.0f, 2.0f));
  from.Angle = -3.0f;
  CClipObjectState to = from;
  to.Pos = Vector<float>(30.0f, -20.0f);
  to.Poly = wz::misc::Poly4FromRect(wz::misc::Rect<float>(-5.0f, -3.0f, 10.0f, 6.0f));
  to.Angle = 3.0f;  // blended as a number, the long way round
  object.InsertKeyState(0, true, from, false);
  object.InsertKeyState(400, false, to, false);
  // 100 of 400 ms is a quarter of the way: x is 10 + 20 * 0.25 = 15, and the outline's left edge
  // is -1 - 4 * 0.25 = -2.
  object.SetTime(100, true);
  EXPECT_FLOAT_EQ(object.pos.X, 15.0f);
  EXPECT_FLOAT_EQ(object.pos.Y, 10.0f);
  EXPECT_EQ(object.poly, wz::misc::Poly4FromRect(wz::misc::Rect<float>(-2.0f, -1.5f, 4.0f, 3.0f)));
  EXPECT_FLOAT_EQ(object.angle, -1.5f);
  // The journal pins both the order of the calls and that each is made once; an extra or swapped
  // call changes the string.
  EXPECT_EQ(object.journal, "pos poly angle color flips ");
}

// Path coefficients of keys at 0 (interpolating) and 1000 ms, read from the blended state.
struct CoefCase {
  const char* path;  // "closed", "open" or "none"
  float from;
  float to;
  float k;
  float expected;
};

TEST_F(ClipStateBlend, CoefficientTakesTheShorterWayRoundARingAndStraightAlongAnOpenPath) {
  // On a ring 0.9 to 0.1 is 0.2 forward through 1, so three quarters gives 1.05, wrapped to 0.05.
  // An exact half turn, 0.25 to 0.75, goes downward: 0.25 - 0.375 wraps to 0.875. An object with
  // no path blends as on a ring. Wrapping leaves 1.0 and the slight excess 1.0005 alone, while 1.5
  // becomes 0.5; open paths never wrap.
  const CoefCase cases[] = {
      {"closed", 0.9f, 0.1f, 0.25f, 0.95f},  {"closed", 0.9f, 0.1f, 0.5f, 1.0f},
      {"closed", 0.9f, 0.1f, 0.75f, 0.05f},  {"closed", 0.9f, 0.1f, 1.0f, 0.1f},
      {"none", 0.9f, 0.1f, 0.75f, 0.05f},    {"closed", 0.1f, 0.9f, 0.75f, 0.95f},
      {"closed", 0.25f, 0.75f, 0.5f, 0.0f},  {"closed", 0.25f, 0.75f, 0.75f, 0.875f},
      {"closed", 0.25f, 0.75f, 1.0f, 0.75f}, {"open", 0.9f, 0.1f, 0.25f, 0.7f},
      {"open", 0.9f, 0.1f, 0.5f, 0.5f},      {"open", 0.9f, 0.1f, 1.0f, 0.1f},
      {"closed", -0.25f, -0.25f, 0.0f, 0.75f}, {"closed", 1.5f, 1.5f, 0.0f, 0.5f},
      {"closed", 1.0005f, 1.0005f, 0.0f, 1.0005f}, {"open", -0.25f, 1.5f, 0.5f, 0.625f},
      {"open", 1.0005f, 1.0005f, 0.0f, 1.0005f},
  };
  for (const CoefCase& c : cases) {
    // Declared before the object, which is given its address, so the path is destroyed after it.
    wz::test::TestPathObject path;
    path.GetPathData().AddAbsPoint(Vector<float>(0, 0), Vector<float>(0, 0), Vector<float>(0, 0));
    path.GetPathData().AddAbsPoint(Vector<float>(100, 50), Vector<float>(100, 50), Vector<float>(100, 50));
    path.GetPathData().SetClosed(std::string(c.path) == "closed");
    wz::test::TestObject object;
    if (std::string(c.path) != "none") {
      object.SetPath(&path);
      object.SnapToPath(true);
    }
    object.InsertKeyState(0, true, Look(0.0f, 0, 255, c.from), false);
    object.InsertKeyState(1000, false, Look(0.0f, 0, 255, c.to), false);
    // The fractions used are exact in binary, so the cast to milliseconds loses nothing.
    object.SetTime(static_cast<int>(c.k * 1000), true);
    EXPECT_NEAR(object.GetCurrentState().Coef, c.expected, 1e-5f)
        << c.path << " " << c.from << " -> " << c.to << " at k " << c.k;
  }
}

TEST_F(ClipStateBlend, SnappedObjectIsPlacedAtItsStatesCoefficientNotItsPosition) {
  wz::test::TestPathObject path;
  path.GetPathData().SetClosed(false);
  wz::test::AddStraight(path.GetPathData(), Vector<float>(0, 0));
  wz::test::AddStraight(path.GetPathData(), Vector<float>(200, 100));
  wz::test::TestObject object;
  object.SetPath(&path);
  object.SnapToPath(true);
  object.InsertKeyState(0, false, Look(-50.0f, 0, 255, 0.25f), false);
  object.SetTime(0, true);
  // A quarter of the straight run from (0, 0) to (200, 100) is (50, 25); the state's own x of -50
  // must not show while snapped.
  EXPECT_NEAR(object.pos.X, 50.0f, 0.01f);
  EXPECT_NEAR(object.pos.Y, 25.0f, 0.01f);
  object.SnapToPath(false);
  // With snapping off, applying the same time again uses the stored position, so the key must have
  // kept it unchanged.
  object.SetTime(0, true);
  EXPECT_FLOAT_EQ(object.pos.X, -50.0f);
}

}  // namespace
