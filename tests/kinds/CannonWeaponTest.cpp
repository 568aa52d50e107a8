// The cannon on a board: its two mirrored bullets, the recoil over frames (also with phase times
// of 0), the barrels' picture frame, the wall margin while mounted, and missing pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/weapons/CannonBullet.h"
#include "game/kinds/weapons/CannonWeapon.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {
namespace {

// These tests mount a cannon on the board, fire it with the held button and follow what the shot
// sets off. A shot makes two bullets and starts a recoil, which runs down and back up on the frame
// times and picks the barrels' picture frame. The definitions here differ in phase times, offsets
// and pictures, so a test chooses its behaviour by id. A second cannon merges into a mounted one,
// so tests that need a fresh cannon finish the old one and run a frame first.
const char* const kCannons =
    "<effect id=\"w_cannon\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"20\" reload_delay=\"100\""
    " sound=\"shot\" effect_image_cannon=\"w_cannon\" effect_image_cannon_offset=\"2 -15\""
    " board_aditional_offset=\"30\" bullets_speed=\"300\" bullet_size=\"4 6\" hit_damage=\"2\""
    " go_down_time=\"100\" go_up_time=\"200\" dinamic_particle_system=\"w_muzzle\" particle_offset=\"5 -10\"/>"
    "<effect id=\"w_cannon_offset\" type=\"cannon_effect\" name=\"cannon_effect\" bullets_speed=\"300\""
    " bullets_start_pos_offset=\"5 -3\"/>"
    "<effect id=\"w_cannon_plain\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"4\" bullets_speed=\"300\"/>"
    "<effect id=\"w_cannon_snap_down\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"20\" bullets_speed=\"1\""
    " go_down_time=\"0\" go_up_time=\"200\"/>"
    "<effect id=\"w_cannon_snap_both\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"20\" bullets_speed=\"1\""
    " go_down_time=\"0\" go_up_time=\"0\"/>";

class CannonWeapon : public WeaponKindsScene {
 protected:
  // The base set-up runs first because the definitions are loaded into the settings it prepares.
  void SetUp() override {
    WeaponKindsScene::SetUp();
    LoadEffects(kCannons);
  }
  // Mounted, the button held through the creation time: the first shot has been made.
  boost::intrusive_ptr<CCannonEffect> MountAndShoot(const std::wstring& id) {
    // The shot falls in the single long tick and the recoil has not moved yet when this returns:
    // state 1, recoil 0. Releasing the button keeps later ticks from firing again. No other cannon
    // may be mounted beforehand, or this one would be merged and the check on adding it would
    // fail.
    const auto cannon = Make<CCannonEffect>(id);
    EXPECT_TRUE(board->AddBoardEffect(cannon));
    Press();
    Tick(401.0);
    Release();
    return cannon;
  }
};

TEST_F(CannonWeapon, OneShotFiresTwoBulletsMirroredAboutTheBoard) {
  struct Case {
    const wchar_t* id;
    float dx;
    float dy;
  };
  const Case cases[] = {{L"w_cannon", 0.0f, 0.0f}, {L"w_cannon_offset", 5.0f, -3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    // Bullets of the earlier case may still be flying, so they are counted here and cut from the
    // front of the list below.
    const std::size_t before = Triggers<CCannonBullet>().size();
    const auto cannon = MountAndShoot(c.id);
    auto bullets = Triggers<CCannonBullet>();
    ASSERT_EQ(bullets.size(), before + 2u);
    bullets.erase(bullets.begin(), bullets.begin() + static_cast<std::ptrdiff_t>(before));
    const Vector<float> p = board->GetPos();
    const float half = board->GetSize().X / 2.0f;
    ASSERT_FLOAT_EQ(half, 50.0f);
    // The offset is mirrored in x: with a half width of 50 and an offset of 5, the bullets start
    // 45 left and 45 right of the board's centre. The y offset is the same for both.
    EXPECT_NEAR(bullets[0]->GetPos().X, p.X - half + c.dx, 0.01f);
    EXPECT_NEAR(bullets[1]->GetPos().X, p.X + half - c.dx, 0.01f);
    for (CCannonBullet* bullet : bullets) {
      EXPECT_NEAR(bullet->GetPos().Y, p.Y + c.dy, 0.01f);
      const Vector<float> v = bullet->GetVelocity();
      // 300 * cos(1.57075) is about 0.0139, and the tolerance of 0.001 is tight enough to tell it
      // from 0. Both bullets share this slight drift to the right; their velocities are not
      // mirrored.
      EXPECT_NEAR(v.X, 300.0f * std::cos(1.57075f), 0.001f);
      EXPECT_GT(v.X, 0.0f) << "the shot angle is 1.57075, not pi/2";
      EXPECT_NEAR(v.Y, -300.0f * std::sin(1.57075f), 0.01f);
    }
    cannon->SetFinished(true);
    // A tick of 0 ms removes the finished cannon without moving time, so the next case mounts its
    // own.
    Tick(0.0);
  }
}

TEST_F(CannonWeapon, TheRecoilGoesDownAndBackOverTheFrames) {
  struct Case {
    const char* what;
    std::vector<double> frames;
    int state;
    float recoil;
  };
  // State 1 is going down, 2 coming back and 0 at rest. Down takes 100 ms and up 200, and time
  // left over from one phase runs into the next: 150 ms reach the bottom and spend 50 of 200 on
  // the way up, leaving 0.75. After another 100 ms it is 0.25, but 160 ms would pass the top, so
  // the state ends and 0.75 stays.
  const Case cases[] = {
      {"half way down", {50.0}, 1, 0.5f},
      {"past the bottom in one frame", {150.0}, 2, 0.75f},
      {"at the bottom", {100.0}, 2, 1.0f},
      {"back up", {150.0, 100.0}, 2, 0.25f},
      {"past the top keeps its last value", {150.0, 160.0}, 0, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto cannon = MountAndShoot(L"w_cannon");
    EXPECT_EQ(cannon->GetRecoilState(), 1);
    EXPECT_EQ(cannon->GetRecoil(), 0.0f);
    for (double ms : c.frames) Tick(ms);
    EXPECT_EQ(cannon->GetRecoilState(), c.state);
    EXPECT_NEAR(cannon->GetRecoil(), c.recoil, 1e-5f);
    cannon->SetFinished(true);
    Tick(0.0);
  }
}

TEST_F(CannonWeapon, AShotWhileReturningGoesDownFromWhereTheRecoilIs) {
  const auto cannon = MountAndShoot(L"w_cannon");
  Tick(150.0);
  ASSERT_NEAR(cannon->GetRecoil(), 0.75f, 1e-5f);
  Press();
  // The 150 ms above have used up the reload delay of 100, so the held button fires in a frame of
  // no length and the recoil value can be seen unchanged.
  Tick(0.0);
  EXPECT_EQ(cannon->GetRecoilState(), 1);
  EXPECT_NEAR(cannon->GetRecoil(), 0.75f, 1e-5f);
  Release();
  Tick(50.0);  // 0.75 + 0.5: the bottom, then 25 ms back up
  EXPECT_EQ(cannon->GetRecoilState(), 2);
  // The missing 0.25 takes 25 ms of the way down; the other 25 of 200 ms take 0.125 off again.
  EXPECT_NEAR(cannon->GetRecoil(), 0.875f, 1e-5f);
}

TEST_F(CannonWeapon, APhaseTimeOfZeroCompletesThatPhaseAtOnce) {
  const auto down = MountAndShoot(L"w_cannon_snap_down");
  Tick(50.0);
  EXPECT_EQ(down->GetRecoilState(), 2);
  EXPECT_NEAR(down->GetRecoil(), 0.75f, 1e-5f) << "at the bottom at once, then 50 of the 200 ms back";
  down->SetFinished(true);
  Tick(0.0);
  const auto both = MountAndShoot(L"w_cannon_snap_both");
  Tick(20.0);
  // With both times 0 a single frame runs through the whole recoil. The value it leaves is not
  // fixed here, but a division by the zero time must not make it infinite or NaN.
  EXPECT_EQ(both->GetRecoilState(), 0);
  EXPECT_TRUE(std::isfinite(both->GetRecoil()));
}

TEST_F(CannonWeapon, TheBarrelsShowTheFrameOfTheRecoil) {
  const auto cannon = MountAndShoot(L"w_cannon");
  EXPECT_FLOAT_EQ(cannon->GetAnimationLength(), 400.0f);
  Tick(50.0);
  ASSERT_NEAR(cannon->GetRecoil(), 0.5f, 1e-5f);
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  const auto pixels = Frame([&] { cannon->PostDraw1(renderer.get()); });
  // The full recoil corresponds to the middle of the animation, so 0.5 shows 100 of the 400 ms.
  EXPECT_NEAR(cannon->GetImage().GetTime(), 0.5f * 400.0f / 2.0f, 0.01f);
  // Left barrel: 10 x 20 at the board's top-left corner offset by (2, -15); right barrel: its
  // mirror image about a line one unit left of the board's right edge.
  const int top = static_cast<int>(p.Y - s.Y / 2.0f - 15.0f);
  const int left = static_cast<int>(p.X - s.X / 2.0f + 2.0f);
  const int right = static_cast<int>(p.X + s.X / 2.0f - 1.0f - 2.0f);
  EXPECT_EQ(At(pixels, left + 1, top + 10), 0xFF0000u);
  // The mirrored barrel extends to the left from its outer edge, so the sample lies 2 pixels
  // inside it.
  EXPECT_EQ(At(pixels, right - 2, top + 10), 0xFF0000u);
  EXPECT_EQ(At(pixels, static_cast<int>(p.X), top + 10), 0u) << "nothing between the barrels";
  EXPECT_EQ(At(pixels, left - 2, top + 10), 0u);
  // The cannon is still mounted when it is drawn again; the finished flag alone must stop the
  // drawing.
  cannon->SetFinished(true);
  const auto after = Frame([&] { cannon->PostDraw1(renderer.get()); });
  EXPECT_EQ(At(after, left + 1, top + 10), 0u) << "a finished cannon is not drawn";
}

TEST_F(CannonWeapon, AMissingCannonPictureDrawsNoBarrels) {
  // This definition names no cannon picture, yet the shot and the recoil must work without one.
  const auto cannon = MountAndShoot(L"w_cannon_plain");
  EXPECT_EQ(cannon->GetAnimationLength(), 0.0f);
  EXPECT_EQ(cannon->GetImage().GetTexture(), nullptr);
  Tick(20.0);
  const auto pixels = Frame([&] { cannon->PostDraw1(renderer.get()); });
  for (std::uint32_t p : pixels) ASSERT_EQ(p, 0u);
}

TEST_F(CannonWeapon, TheMarginKeepsTheBoardOffTheWallsWhileMounted) {
  board->MoveToMouse(Vector<int>(0, 700));
  // At the wall the centre stands half the board's width, 50, from the edge; the margin of 30
  // makes that 80.
  ASSERT_FLOAT_EQ(board->GetPos().X, 50.0f);
  const auto cannon = Make<CCannonEffect>(L"w_cannon");
  ASSERT_TRUE(board->AddBoardEffect(cannon));
  EXPECT_FLOAT_EQ(board->GetSideMargin(), 30.0f);
  EXPECT_GE(board->GetPos().X, 80.0f) << "moved inward at once";
  board->MoveToMouse(Vector<int>(0, 700));
  EXPECT_FLOAT_EQ(board->GetPos().X, 80.0f);

  // A cannon merged into this one leaves the margin alone.
  const float x = board->GetPos().X;
  // Adding returns false because the new cannon is merged. Its definition has no margin of its
  // own, so taking it over would lose the 30.
  EXPECT_FALSE(board->AddBoardEffect(Make<CCannonEffect>(L"w_cannon_plain")));
  EXPECT_FLOAT_EQ(board->GetSideMargin(), 30.0f);
  EXPECT_FLOAT_EQ(board->GetPos().X, x);

  cannon->SetFinished(true);
  // The margin goes when the finished cannon is removed from the board, which takes a frame.
  Tick(0.0);
  EXPECT_FALSE(OnBoard(cannon.get()));
  EXPECT_FLOAT_EQ(board->GetSideMargin(), 0.0f);
  board->MoveToMouse(Vector<int>(0, 700));
  EXPECT_FLOAT_EQ(board->GetPos().X, 50.0f) << "the wall again";
}

TEST_F(CannonWeapon, TheMuzzlesStandAtTheBarrelsLessTheirOffset) {
  const auto cannon = MountAndShoot(L"w_cannon");
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  // The offset of 5, -10 points inwards on both sides, so the muzzles stand 45 from the centre of
  // a board 100 wide. Their height is measured from the board's top edge, not its centre as for
  // the bullets.
  EXPECT_NEAR(cannon->GetLeftMuzzle().GetPosition().X, p.X - s.X / 2.0f + 5.0f, 0.01f);
  EXPECT_NEAR(cannon->GetRightMuzzle().GetPosition().X, p.X + s.X / 2.0f - 5.0f, 0.01f);
  EXPECT_NEAR(cannon->GetLeftMuzzle().GetPosition().Y, p.Y - s.Y / 2.0f - 10.0f, 0.01f);
  EXPECT_NEAR(cannon->GetRightMuzzle().GetPosition().Y, p.Y - s.Y / 2.0f - 10.0f, 0.01f);
}

}  // namespace
}  // namespace q5::test
