// The board against long frames and values from outside: a frame longer than the transitions
// left ends the growth on the target and never shows a width beyond the sizes it passes; dip
// constants, state delays and widths, and offset points far out of range are read into ranges
// that keep the board on the field (logged); the drawing alpha stays within 0..255.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/objects/BoardScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using BoardPtr = boost::intrusive_ptr<CBoard>;

class BoardLimits : public BoardScene {};

// Every size's transition out of it lasts 300 ms ("big" 4 frames of 100 ms: 400 - 100).
TEST_F(BoardLimits, ALongFrameWhileGrowingStopsOnTheTarget) {
  struct Case {
    const char* name;
    const char* start;
    int from;
    int target;
    double ms;
    int state;  // after the frame
    float width;
  } const cases[] = {
      {"small to medium in 1 s", "size=\"small\"", 1, 2, 1000.0, 2, 100.0f},
      {"small to medium in 5 s", "size=\"small\"", 1, 2, 5000.0, 2, 100.0f},
      {"small to medium in 301 ms", "size=\"small\"", 1, 2, 301.0, 2, 100.0f},
      {"tiny to big in 5 s", "size=\"tiny\"", 0, 3, 5000.0, 3, 130.0f},
      {"medium to giant in 10 s", "", 2, 4, 10000.0, 4, 160.0f},
      // One size on the way, 150 ms into the next: one whole frame of 100 ms shows.
      {"tiny to big in 450 ms", "size=\"tiny\"", 0, 3, 450.0, 1, 80.0f},
  };
  for (const Case& c : cases) {
    const BoardPtr board = MakeBoard(BoardTemplate(c.start));
    ASSERT_EQ(board->GetCurrentState(), c.from) << c.name;
    board->SetSizeState(c.target, false);
    Step(*board, c.ms);
    EXPECT_EQ(board->GetCurrentState(), c.state) << c.name;
    EXPECT_NEAR(board->GetCurrentWidth(), c.width, 1e-3) << c.name;
    EXPECT_NEAR(board->GetSize().X, c.width + 50.0f, 0.11) << c.name;
    // The frames after it never show the board beyond its target.
    for (int i = 0; i < 50; ++i) {
      Step(*board, 20.0);
      EXPECT_LE(board->GetCurrentState(), c.target) << c.name << ", frame " << i;
      EXPECT_LE(board->GetCurrentWidth(), kSizes[c.target] + 1e-3f) << c.name << ", frame " << i;
    }
    EXPECT_EQ(board->GetCurrentState(), c.target) << c.name;
    EXPECT_FLOAT_EQ(board->GetCurrentWidth(), kSizes[c.target]) << c.name;
  }
}

// Random targets and frames of any length: the width never leaves the span of the current size
// and the one after it, and a growth never passes its target.
TEST_F(BoardLimits, RandomChangesKeepTheWidthBetweenNeighbouringSizes) {
  const BoardPtr board = MakeBoard();
  std::mt19937 random(115);
  for (int i = 0; i < 3000; ++i) {
    if (random() % 4 == 0) board->SetSizeState(static_cast<int>(random() % 5), (random() & 1) != 0);
    const int before = board->GetCurrentState();
    const int target = board->GetTargetState();
    const double ms = random() % 8 == 0 ? static_cast<double>(random() % 6000) : static_cast<double>(random() % 60);
    Step(*board, ms);
    const int state = board->GetCurrentState();
    ASSERT_GE(state, 0) << "step " << i;
    ASSERT_LE(state, 4) << "step " << i;
    if (before < target) {
      ASSERT_LE(state, target) << "step " << i << " from " << before << ", " << ms << " ms";
    }
    const float low = kSizes[state];
    const float high = kSizes[std::min(state + 1, 4)];
    ASSERT_GE(board->GetCurrentWidth(), low - 1e-3f) << "step " << i << ", state " << state;
    ASSERT_LE(board->GetCurrentWidth(), high + 1e-3f) << "step " << i << ", state " << state;
  }
}

TEST_F(BoardLimits, DipConstantsOutOfRangeStillEndTheDipNearTheRestHeight) {
  struct Case {
    const char* name;
    std::string constants;
    const char* logged;  // the attribute's element in the warning
  } const cases[] = {
      {"falling backwards", "<down_speed value=\"-0.05\"/>", "down_speed"},
      {"rising backwards", "<up_speed value=\"-0.03\"/>", "up_speed"},
      {"never rising", "<up_speed value=\"0\"/>", "up_speed"},
      {"never falling", "<down_speed value=\"0\"/>", "down_speed"},
      {"bottomless", "<max_down_deep value=\"1e38\"/>", "max_down_deep"},
      {"upwards", "<max_down_deep value=\"-30\"/>", "max_down_deep"},
      {"at once", "<down_speed value=\"1e38\"/><up_speed value=\"1e38\"/>", "up_speed"},
  };
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    SetBoardConstants("<board><pos y=\"700\"/>" + c.constants + "</board>");
    const BoardPtr board = MakeBoard();
    EXPECT_TRUE(log.ContainsText(L"Board: attribute \"value\" of \"" +
                                 std::wstring(c.logged, c.logged + std::strlen(c.logged)) + L"\""))
        << c.name;
    boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
    board->OnBallCollision(ball.get());
    // 100 units fall and rise within 10 s at the slowest speed.
    for (int i = 0; i < 600; ++i) {
      Step(*board, 20.0);
      ASSERT_GE(board->GetDip(), 0.0f) << c.name << ", frame " << i;
      ASSERT_LE(board->GetDip(), 100.0f) << c.name << ", frame " << i;
      ASSERT_FLOAT_EQ(board->GetPos().Y, 700.0f + board->GetDip()) << c.name << ", frame " << i;
    }
    EXPECT_EQ(board->GetDipPhase(), 0) << c.name;
    EXPECT_FLOAT_EQ(board->GetPos().Y, 700.0f) << c.name;
  }
}

TEST_F(BoardLimits, AHugeStateDelayKeepsTheBoardOnTheFieldAndTheBounceAUnitVector) {
  RectServices level(1024.0f);
  std::string states;
  for (const char* size : {"tiny", "small", "medium", "big", "giant"})
    states += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" image_top=\"mid_top_" + size +
              "\" to_next_state_delay=\"1e38\"/>";
  struct Case {
    const char* start;
    int from;
    int target;
  } const cases[] = {{"size=\"small\"", 1, 3}, {"size=\"big\"", 3, 1}, {"size=\"giant\"", 4, 0}, {"", 2, 2}};
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    const BoardPtr board = MakeBoard(BoardTemplate(c.start, states), &level);
    EXPECT_TRUE(log.ContainsText(L"Board: attribute \"to_next_state_delay\" of \"state\" is 1e+38")) << c.start;
    board->SetSizeState(c.target, false);
    // A shrink may pass its target by one size for a frame; the next update
    // brings it back.
    const float narrowest = kSizes[std::max(std::min(c.from, c.target) - (c.target < c.from ? 1 : 0), 0)];
    const float widest = kSizes[std::max(c.from, c.target)];
    for (double ms : {20.0, 5000.0, 1e6, 1e7, 1e8, 20.0}) {
      Step(*board, ms);
      const Vector<float> p = board->GetPos();
      EXPECT_GE(board->GetCurrentWidth(), narrowest) << c.start << ", " << ms;
      EXPECT_LE(board->GetCurrentWidth(), widest) << c.start << ", " << ms;
      EXPECT_GE(p.X - board->GetSize().X / 2.0f, -1e-3f) << c.start << ", " << ms;
      EXPECT_LE(p.X + board->GetSize().X / 2.0f, 1024.0f + 1e-3f) << c.start << ", " << ms;
      const Vector<float> d = board->GetBounceDirection(Vector<float>(p.X + 20.0f, 650.0f), p);
      EXPECT_NEAR(d.X * d.X + d.Y * d.Y, 1.0f, 1e-4) << c.start << ", " << ms;
      EXPECT_LT(d.Y, 0.0f) << c.start << ", " << ms;
    }
    EXPECT_EQ(board->GetCurrentState(), c.target) << c.start;
  }
  // Widths out of range likewise.
  const BoardPtr wide = MakeBoard(
      BoardTemplate("", "<state id=\"medium\" image=\"mid_medium\" width=\"3e38\"/>"), &level);
  for (int i = 0; i < 5; ++i) Step(*wide, 20.0);
  EXPECT_TRUE(std::isfinite(wide->GetPos().X));
  EXPECT_TRUE(std::isfinite(wide->GetSize().X));
  EXPECT_LE(wide->GetCurrentWidth(), 4096.0f);
}

TEST_F(BoardLimits, OffsetPointsOutOfRangeGiveAFiniteSurface) {
  struct Case {
    const char* name;
    const char* points;
    float bound;  // |offset| at most
  } const cases[] = {
      {"a far point", "<offset_points><point x=\"0\" y=\"3e38\"/><point x=\"0.5\" y=\"0\"/><point x=\"1\" y=\"0\"/>"
                      "</offset_points>",
       40.0f},
      {"a far common offset", "<offset_points common_offset_y=\"1e38\"><point x=\"0\" y=\"0.25\"/>"
                              "<point x=\"0.5\" y=\"0\"/><point x=\"1\" y=\"0\"/></offset_points>",
       80.0f},
      {"far sideways", "<offset_points><point x=\"-3e38\" y=\"1\"/><point x=\"3e38\" y=\"0\"/>"
                       "<point x=\"3e38\" y=\"-1\"/></offset_points>",
       40.0f},
      {"in range", "<offset_points common_offset_y=\"-0.5\"><point x=\"0\" y=\"0.5\"/><point x=\"1\" y=\"0\"/>"
                   "<point x=\"2\" y=\"-0.5\"/></offset_points>",
       60.0f},
  };
  for (const Case& c : cases) {
    const std::string xml = "<board_template id=\"t\" left_side_image=\"left\" right_side_image=\"right\">" +
                            std::string(c.points) + "</board_template>";
    const BoardPtr board = MakeBoard(xml);
    for (int i = -100; i <= 100; ++i) {
      const float offset = board->GetSurfaceOffset(static_cast<float>(i) / 100.0f);
      ASSERT_TRUE(std::isfinite(offset)) << c.name << " at " << i;
      ASSERT_LE(std::fabs(offset), c.bound + 1e-3f) << c.name << " at " << i;
    }
  }
}

class BoardAlpha : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    SetBoardConstants(BoardConstants("", "", "none"));
  }
};

TEST_F(BoardAlpha, ScriptsAlphaIsKeptWithin0And255) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float alpha;
    float kept;
    int red;  // of the left piece as drawn
  } const cases[] = {
      {"half", 128.0f, 128.0f, 128},  {"too large", 1e10f, 255.0f, 255}, {"negative", -1.0f, 0.0f, 0},
      {"not a number", std::nanf(""), 255.0f, 255}, {"infinite", inf, 255.0f, 255}, {"minus infinity", -inf, 0.0f, 0},
      {"opaque", 255.0f, 255.0f, 255},
  };
  const BoardPtr board = MakeBoard();
  for (const Case& c : cases) {
    board->SetAlpha(c.alpha);
    EXPECT_FLOAT_EQ(board->GetAlpha(), c.kept) << c.name;
    const std::vector<std::uint32_t> pixels = Frame([&] { board->Render(renderer.get()); });
    EXPECT_NEAR(static_cast<int>(At(pixels, 440, 710) >> 16), c.red, 2) << c.name;
  }
}

}  // namespace
}  // namespace q5::test
