// The balls magnet on a running level: its charge drained only while the left button is held,
// the held sound following the board, the pull on the balls above the bottom band, its pictures,
// and how it meets a second magnet and a ball catcher.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/board/BallCatcherEffect.h"
#include "game/kinds/board/BallsMagnetEffect.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

using MagnetPtr = boost::intrusive_ptr<CBallsMagnetEffect>;

// The charge is used up at 10 a second, which is 0.2 for each 20 ms frame; the frame counts in the
// tests follow from that.
std::string MagnetXml(const std::string& charge = "20") {
  return "<effect type=\"balls_magnet_effect\" name=\"balls_magnet_effect\" charge=\"" + charge +
         "\" charge_use_speed=\"10\""
         " sound=\"hum\" effect_system=\"pull_effect\" effect_image_magnet=\"end_mark\" bonus_id=\"none\""
         " icon_pararm_type=\"count\"/>";
}

class BallsMagnet : public KindsScene {
 protected:
  // Channels of the fake module that are playing, and the pan (x 100) of the last of them.
  int Playing(int* pan = nullptr) const {
    // The pan is overwritten by each playing channel and left untouched when none plays, so it
    // means something only when the returned count is 1.
    int playing = 0;
    for (const auto& entry : rig.fake->channels)
      if (entry.second.active == 1) {
        ++playing;
        if (pan) *pan = entry.second.pan;
      }
    return playing;
  }
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  // The returned pointer shares ownership, so a test can still ask the magnet about its state
  // after the board has let go of it.
  MagnetPtr Attach() {
    const MagnetPtr magnet = Make<CBallsMagnetEffect>(MagnetXml());
    EXPECT_TRUE(board->AddBoardEffect(magnet));
    return magnet;
  }
};

TEST_F(BallsMagnet, TheChargeDrainsOnlyWhileTheButtonIsHeldAndTheMagnetEndsBelowOne) {
  const MagnetPtr magnet = Attach();
  EXPECT_FLOAT_EQ(magnet->GetCharge(), 20.0f);
  EXPECT_TRUE(level->GetBonusIconsPanel()->GetIcons().empty()) << "the icon waits for the first update";
  BoardFrame();
  EXPECT_EQ(level->GetBonusIconsPanel()->GetIcons().size(), 1u);
  EXPECT_FLOAT_EQ(magnet->GetIcon()->GetValue(), 20.0f);
  // Two seconds with the button up would cost the whole charge of 20 if the drain did not depend
  // on the button.
  for (int i = 0; i < 100; ++i) BoardFrame();
  EXPECT_FLOAT_EQ(magnet->GetCharge(), 20.0f) << "the button is up";
  EXPECT_EQ(Playing(), 0);

  board->OnMouseDown(Vector<int>(400, 300));
  // Pressing takes effect at once, sound included, without waiting for the next update.
  EXPECT_TRUE(magnet->IsActive());
  EXPECT_EQ(Playing(), 1) << "the sound plays while the button is held";
  for (int i = 0; i < 50; ++i) BoardFrame();
  EXPECT_NEAR(magnet->GetCharge(), 10.0f, 1e-3) << "10 a second";
  board->OnMouseUp(Vector<int>(400, 300));
  EXPECT_EQ(Playing(), 0);
  EXPECT_FALSE(magnet->HasSound());
  for (int i = 0; i < 50; ++i) BoardFrame();
  EXPECT_NEAR(magnet->GetCharge(), 10.0f, 1e-3) << "released: it stays";

  board->OnMouseDown(Vector<int>(400, 300));
  int frames = 0;
  // From 10 to 1 takes 9 / 0.2 = 45 frames. Repeated subtraction of floats may leave the charge a
  // hair above or below 1 at that point, so 46 is accepted as well.
  while (magnet->GetCharge() >= 1.0f && frames < 100) {
    BoardFrame();
    ++frames;
  }
  EXPECT_TRUE(frames == 45 || frames == 46) << frames << " frames from 10 to below 1 at 0.2 a frame";
  // The frame that takes the charge below 1 does not end the magnet; the update after it does, and
  // the sound plays until then.
  EXPECT_FALSE(magnet->IsFinished());
  EXPECT_EQ(Playing(), 1);
  BoardFrame();
  EXPECT_TRUE(magnet->IsFinished());
  EXPECT_EQ(Playing(), 0) << "the held sound stops";
  BoardFrame();
  // The icon is told to hide rather than removed at once, so it can still be asked for its flags
  // here.
  EXPECT_EQ(magnet->GetIcon()->GetFlags(), CIconObject::FlagHiding);
}

TEST_F(BallsMagnet, TheSoundAndTheAimFollowTheBoard) {
  const MagnetPtr magnet = Attach();
  board->SetPos(400.7f, 700.0f);
  board->OnMouseMove(Vector<int>(512, 0));
  const Vector<float> middle = board->GetPos();
  // The aim point is in whole pixels, with the fraction of the board's position cut off and not
  // rounded.
  EXPECT_EQ(magnet->GetAimPoint(), Vector<int>(static_cast<int>(middle.X), 700));
  board->OnMouseDown(Vector<int>(0, 0));
  int panMiddle = 0, panLeft = 0;
  ASSERT_EQ(Playing(&panMiddle), 1);
  // The button stays down during this move, so the same sound has to be panned anew while it
  // plays.
  board->OnMouseMove(Vector<int>(100, 0));
  EXPECT_LT(board->GetPos().X, middle.X);
  EXPECT_EQ(magnet->GetAimPoint(), Vector<int>(static_cast<int>(board->GetPos().X), 700));
  ASSERT_EQ(Playing(&panLeft), 1);
  EXPECT_LT(panLeft, panMiddle) << "the held sound moved left with the board";
}

// The sign of a turn gives its side: with y pointing down, a positive one is clockwise on the
// screen. For a ball at (200, 300) the board lies below and to the right, so flying right it turns
// by +0.0314 and flying left by -0.0314. The limit 768 - 150 = 618 still belongs to the pulled
// area.
TEST_F(BallsMagnet, WhileHeldEveryBallAboveTheBottomBandTurnsTowardsTheBoard) {
  // The level is 768 high and the band 150: balls at y 618 or above are pulled.
  const MagnetPtr magnet = Attach();
  struct Case {
    const char* name;
    Vector<float> position;
    Vector<float> direction;
    float turn;
  } const cases[] = {
      {"high, flying right", {200.0f, 300.0f}, {1.0f, 0.0f}, 0.0314f},
      {"high, flying left", {200.0f, 300.0f}, {-1.0f, 0.0f}, -0.0314f},
      {"on the limit", {100.0f, 618.0f}, {0.0f, -1.0f}, 0.0314f},
      {"in the band", {100.0f, 619.0f}, {0.0f, -1.0f}, 0.0f},
      {"in the band, beside the board", {600.0f, 660.0f}, {1.0f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    const CBallPtrT ball = AddBall(c.position.X, c.position.Y, c.direction.X, c.direction.Y, 314.0f);
    // This first frame with the button up shows that the ball flies straight by itself, so the
    // turn measured later comes from the magnet alone.
    BoardFrame();
    EXPECT_NEAR(std::atan2(ball->GetDirection().Y, ball->GetDirection().X),
                std::atan2(c.direction.Y, c.direction.X), 1e-6)
        << c.name << ": not pulled while the button is up";
    // The button is down for exactly one frame, so the measured turn is a single step.
    board->OnMouseDown(Vector<int>(0, 0));
    BoardFrame();
    board->OnMouseUp(Vector<int>(0, 0));
    const Vector<float> d = ball->GetDirection();
    // The cross product over the dot product gives the signed angle from the old direction to the
    // new one, with no jump at half a turn as there would be when subtracting two angles.
    const float turn = std::atan2(c.direction.X * d.Y - c.direction.Y * d.X, c.direction.X * d.X + c.direction.Y * d.Y);
    EXPECT_NEAR(turn, c.turn, 2e-5) << c.name;
    EXPECT_NEAR(ball->GetSpeed(), 314.0f, 1e-3) << c.name;
    // The ball is swept out before the next case, because all cases share one level and a leftover
    // ball would be pulled as well.
    ball->SetDead(true);
    level->Update();
  }
}

TEST_F(BallsMagnet, ThePicturesSitAtTheBoardsEndsAndTheParticlesOnPulledBallsOnly) {
  const MagnetPtr magnet = Attach();
  EXPECT_GT(magnet->GetParticles().GetParticleCount(), 0) << "pre-warmed when loaded";
  const CBallPtrT high = AddBall(200.0f, 300.0f, 1.0f, 0.0f, 314.0f);
  // At y 650 this ball is below the limit of 618, so it must get neither pull nor particles.
  const CBallPtrT low = AddBall(700.0f, 650.0f, 1.0f, 0.0f, 314.0f);
  // Counts pixels with any green in a square of 25 by 25 around a point. The pictures at the
  // board's ends are tested as pure red and blue, so the green can be told apart from them.
  auto green = [](const std::vector<std::uint32_t>& pixels, int cx, int cy) {
    int n = 0;
    for (int y = cy - 12; y <= cy + 12; ++y)
      for (int x = cx - 12; x <= cx + 12; ++x) n += (At(pixels, x, y) & 0x00FF00u) != 0 ? 1 : 0;
    return n;
  };
  BoardFrame();
  auto idle = Frame([&] { magnet->PostDraw1(renderer.get()); });
  EXPECT_EQ(green(idle, 200, 300), 0) << "no particles while the button is up";
  // The board (150 x 40 at (400, 700)): its left top corner (325, 680), its right top corner (475, 680).
  EXPECT_EQ(At(idle, 326, 681), 0xFF0000u);
  EXPECT_EQ(At(idle, 333, 681), 0x0000FFu);
  EXPECT_EQ(At(idle, 474, 681), 0xFF0000u) << "mirrored at the right end";
  // Both pictures have red on the outside and blue on the inside: 8 pixels inwards from the red
  // sample on each side. Unmirrored, the right end would show the colours in the opposite order.
  EXPECT_EQ(At(idle, 466, 681), 0x0000FFu);
  // Eleven pixels in from the left corner, and twelve from the right one below, nothing is drawn,
  // so the pictures are not stretched across the board.
  EXPECT_EQ(At(idle, 336, 681), 0u);
  EXPECT_EQ(At(idle, 463, 681), 0u);
  // The picture's animation has not advanced although a frame has passed with the button up.
  EXPECT_EQ(magnet->GetMagnetImage().GetTime(), 0.0f);

  board->OnMouseDown(Vector<int>(0, 0));
  BoardFrame();
  auto held = Frame([&] { magnet->PostDraw1(renderer.get()); });
  EXPECT_GT(green(held, 200, 300), 0) << "on the pulled ball";
  EXPECT_EQ(green(held, 700, 650), 0) << "not on the ball in the band";
  // Drawing has to put the renderer's matrix back, or whatever is drawn next would be moved along
  // with the last picture.
  EXPECT_EQ(renderer->GetMatrix(), wz::misc::MatrixIdentity());
  magnet->SetFinished(true);
  auto finished = Frame([&] { magnet->PostDraw1(renderer.get()); });
  EXPECT_EQ(At(finished, 326, 681), 0u) << "nothing once finished";
}

// What a newcomer does depends on the state of the magnet it meets: a running one gets the charge
// added, 20 + 20 = 40, while one that has just ended is started again with the new charge.
TEST_F(BallsMagnet, ASecondMagnetAddsItsChargeOrRevivesOneThatRanOutThisFrame) {
  const MagnetPtr magnet = Attach();
  const MagnetPtr second = Make<CBallsMagnetEffect>(MagnetXml());
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FLOAT_EQ(magnet->GetCharge(), 40.0f);

  // A charge of 0.5 is already below 1, so the next frame finishes the magnet whether or not the
  // button is held.
  magnet->SetCharge(0.5f);
  BoardFrame();
  ASSERT_TRUE(magnet->IsFinished()) << "ran out";
  const MagnetPtr third = Make<CBallsMagnetEffect>(MagnetXml("7"));
  // No frame may pass before this call: the finished magnet is still on the board and can be
  // revived only as long as it is there.
  EXPECT_FALSE(board->AddBoardEffect(third));
  EXPECT_FALSE(magnet->IsFinished()) << "revived";
  // The result is 7 and not 7.5, so the remaining 0.5 is discarded.
  EXPECT_FLOAT_EQ(magnet->GetCharge(), 7.0f) << "with the newcomer's charge, not added to what was left";
  BoardFrame();
  EXPECT_EQ(board->GetEffects().size(), 1u);
}

// The two effects exclude each other, and the one that arrives last wins, in both directions.
TEST_F(BallsMagnet, ArrivingItEndsABallCatcherAndACatcherEndsIt) {
  const auto catcher = Make<CBallCatcherEffect>("<effect type=\"ball_catcher_effect\" name=\"ball_catcher_effect\"/>");
  ASSERT_TRUE(board->AddBoardEffect(catcher));
  const MagnetPtr magnet = Attach();
  EXPECT_TRUE(catcher->IsFinished());
  EXPECT_FALSE(magnet->IsFinished());
  const auto another = Make<CBallCatcherEffect>("<effect type=\"ball_catcher_effect\" name=\"ball_catcher_effect\"/>");
  // No frame has run since the catcher was finished, so it is still in the board's list and takes
  // the newcomer in. Its revival has to end the magnet just as a newly added catcher would, or
  // both would act on the balls together.
  EXPECT_FALSE(board->AddBoardEffect(another)) << "merged into the catcher still on the board";
  EXPECT_FALSE(catcher->IsFinished()) << "revived";
  EXPECT_TRUE(magnet->IsFinished());
}

}  // namespace
}  // namespace q5::test
