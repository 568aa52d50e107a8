// The laser gun on a board: the column of bricks a shot destroys, the fading beam it leaves, the
// wide glow following the reload, the narrow glow following the emitters' frame (and a frame
// without an offset), and missing pictures.

#include <gtest/gtest.h>

#include <string>

#include "game/kinds/weapons/LaserGun.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {
namespace {

using CShot = CLaserGunEffect::CLaserGunShotEffect;

// Mounts laser guns on the board, fires one shot and checks the bricks destroyed, the beam effect
// left on the level and the glows drawn at the board. MountAndShoot brings a gun to the moment
// just after its shot; the tests then move the clock by hand and read alphas, rectangles and
// pixels. The three definitions differ in what they leave out: the first has pictures, offsets and
// a 100 ms reload, the second a short beam without offsets, the third no pictures. The "other"
// child between the frame offsets is there to be skipped.
const char* const kGuns =
    "<effect id=\"w_laser\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"5\" reload_delay=\"100\""
    " sound=\"shot\" effect_gun_image=\"w_emitter\" effect_gun_image_offset=\"0 -12\""
    " effect_gun_light_glow_image=\"w_glow\" effect_gun_light_glow_image_offset=\"10 -5\" shot_image_id=\"w_beam\""
    " shot_rect_offsets=\"2 3\" effect_gun_light_glow_narrow_image=\"w_narrow\">"
    "<glow_narrow_frame_offset><frame_offset value=\"1 2\"/><other value=\"9 9\"/><frame_offset value=\"3 4\"/>"
    "</glow_narrow_frame_offset></effect>"
    "<effect id=\"w_laser_short\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"5\""
    " show_shot_time=\"200\" shot_image_id=\"w_beam\"/>"
    "<effect id=\"w_laser_bare\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"5\"/>";

class LaserGun : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    LoadEffects(kGuns);
  }
  boost::intrusive_ptr<CLaserGunEffect> MountAndShoot(const std::wstring& id) {
    const auto gun = Make<CLaserGunEffect>(id);
    // EXPECT and not ASSERT, because ASSERT can be used only in functions returning void.
    EXPECT_TRUE(board->AddBoardEffect(gun));
    Press();
    // The one long tick with the button down gives a single shot at its end: the tests find one
    // beam and a wide glow still at 0. The release below keeps later ticks from firing again, so
    // they show the reload alone.
    Tick(401.0);
    Release();
    return gun;
  }
};

TEST_F(LaserGun, AShotDestroysTheMortalBricksOfTheBoardsColumnOnly) {
  // The cases below rely on this column: 500 - 50 to 500 + 50, that is 450 to 550.
  ASSERT_FLOAT_EQ(board->GetPos().X, 500.0f);
  ASSERT_FLOAT_EQ(board->GetSize().X, 100.0f);
  struct Case {
    float x;
    float y;
    int flags;
    bool dies;
  };
  // The brick's centre decides, and both edges are outside: 550.0 and 450.0 survive although half
  // the brick reaches into the column, 549.9 and 450.1 die. Height makes no difference, from 20 to
  // 740. An immortal brick in the middle of the column survives.
  const Case cases[] = {
      {550.0f, 100.0f, 0, false},  {549.9f, 100.0f, 0, true}, {450.0f, 300.0f, 0, false},
      {450.1f, 300.0f, 0, true},   {500.0f, 740.0f, 0, true},  {510.0f, 20.0f, 0, true},
      {500.0f, 200.0f, CBrick::FlagImmortal, false}, {700.0f, 690.0f, 0, false},
  };
  std::vector<CBrickPtrT> bricks;
  for (const Case& c : cases) bricks.push_back(MakeBrick(Vector<float>(c.x, c.y), c.flags));
  MountAndShoot(L"w_laser");
  for (std::size_t i = 0; i < bricks.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "brick at " << cases[i].x << ", " << cases[i].y);
    EXPECT_EQ(bricks[i]->GetHp() == 0, cases[i].dies);
  }
}

TEST_F(LaserGun, AShotLeavesAFadingBeamOverTheColumn) {
  struct Case {
    const wchar_t* id;
    float showTime;
  };
  const Case cases[] = {{L"w_laser", 500.0f}, {L"w_laser_short", 200.0f}};
  for (const Case& c : cases) {
    // Narrows the id character by character, which is enough for plain ASCII names.
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    const auto gun = MountAndShoot(c.id);
    const auto shots = LevelEffects<CShot>();
    ASSERT_EQ(shots.size(), 1u) << "a beam even over no brick";
    CShot& shot = *shots[0];
    EXPECT_EQ(shot.GetName(), L"laser_gun_shot_effect");
    EXPECT_EQ(shot.GetShowTime(), c.showTime);
    const Vector<float> p = board->GetPos();
    const Vector<float> s = board->GetSize();
    const bool offsets = std::wstring(c.id) == L"w_laser";
    // The offsets move the rectangle without shrinking it: the left edge is 500 - 50 + 2 = 452 and
    // the top 3, while the width stays the board's 100 and the height the distance to the board's
    // top.
    EXPECT_FLOAT_EQ(shot.GetBeam().X, p.X - 50.0f + (offsets ? 2.0f : 0.0f));
    EXPECT_FLOAT_EQ(shot.GetBeam().Y, offsets ? 3.0f : 0.0f);
    EXPECT_FLOAT_EQ(shot.GetBeam().Width, s.X);
    EXPECT_FLOAT_EQ(shot.GetBeam().Height, p.Y - s.Y / 2.0f);
    EXPECT_EQ(shot.GetAlpha(), 255);
    // Half the show time leaves 255 / 2 = 127.5, cut to 127. The alpha is read after Update, which
    // takes the new time from the clock.
    rig.Advance(c.showTime / 2.0f);
    shot.Update();
    EXPECT_EQ(shot.GetAlpha(), 127);
    EXPECT_FALSE(shot.IsFinished());
    // The beam is drawn in white over the column, at that alpha.
    const auto pixels = Frame([&] { shot.PostDraw1(renderer.get()); });
    const std::uint32_t grey = At(pixels, static_cast<int>(p.X), 300);
    // White at alpha 127 over black gives about 127 in a channel; the wide bounds leave room for
    // rounding in the drawing.
    EXPECT_GT(grey & 0xFFu, 100u);
    EXPECT_LT(grey & 0xFFu, 160u);
    // x 560 is beyond the beam's right edge, 552 with the offset and 550 without.
    EXPECT_EQ(At(pixels, static_cast<int>(p.X) + 60, 300), 0u);
    rig.Advance(c.showTime / 2.0f);
    shot.Update();
    EXPECT_TRUE(shot.IsFinished());
    EXPECT_EQ(shot.GetAlpha(), 0);
    // Clears up for the next case, which expects exactly one beam: the gun is ended, a tick of no
    // length lets the board process that, and the level's effects are removed.
    gun->SetFinished(true);
    Tick(0.0);
    level->RemoveAllEffects();
  }
}

TEST_F(LaserGun, TheBeamRunsFromTheLevelsTopToTheBoardWhereverTheLevelSitsInItsWindow) {
  // Moves the level inside its window. A beam measured in window coordinates would start at 84 + 3
  // = 87 and not at 3.
  level->SetRect(112.0f, 84.0f, 1024.0f, 768.0f);
  MountAndShoot(L"w_laser");
  const auto shots = LevelEffects<CShot>();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_FLOAT_EQ(shots[0]->GetBeam().Y, 3.0f) << "the level's own top plus the offset";
  EXPECT_FLOAT_EQ(shots[0]->GetBeam().Y - 3.0f + shots[0]->GetBeam().Height,
                  board->GetPos().Y - board->GetSize().Y / 2.0f) << "down to the board's top";
}

TEST_F(LaserGun, TheWideGlowFollowsTheReload) {
  const auto gun = MountAndShoot(L"w_laser");
  EXPECT_EQ(gun->GetWideGlowAlpha(), 0) << "right after a shot";
  Tick(50.0);
  // The alpha is the share of the reload that has passed: 50 of 100 ms gives 127.5, cut to 127.
  EXPECT_EQ(gun->GetWideGlowAlpha(), 127);
  // Goes to 101 ms, just past the reload, where the alpha has to stop at 255.
  Tick(51.0);
  EXPECT_EQ(gun->GetWideGlowAlpha(), 255);
  // Stretched over the board less 10 on each side, additive, at the board's top less 5.
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  const auto pixels = Frame([&] { gun->PostDraw1(renderer.get()); });
  const int y = static_cast<int>(p.Y - s.Y / 2.0f - 5.0f) + 5;
  EXPECT_EQ(At(pixels, static_cast<int>(p.X), y) & 0xFFu, 0xFFu);
  // This is 5 inside the board's left edge, while the glow begins 10 inside it.
  EXPECT_EQ(At(pixels, static_cast<int>(p.X - s.X / 2.0f) + 5, y) & 0xFFu, 0u);
}

TEST_F(LaserGun, TheNarrowGlowTakesTheOffsetOfTheEmittersFrame) {
  const auto gun = MountAndShoot(L"w_laser");
  ASSERT_EQ(gun->GetFrameOffsets().size(), 2u) << "children of other names are skipped";
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  // The emitter shows 3 frames of 100 ms on its own clock under "bonus_main_timer".
  const float into = gun->GetEmitterImage().GetTime();
  // Moves to 50 ms into the next cycle of 300, the middle of frame 0, away from the frame borders.
  // With a time of 401, for example, 101 are into the cycle; advancing 199 + 50 gives 650, which
  // is 50 into a cycle.
  rig.Advance(300.0 - std::fmod(into, 300.0f) + 50.0);
  ASSERT_EQ(gun->GetEmitterFrame(), 0);
  wz::misc::Rect<float> place;
  ASSERT_TRUE(gun->GetNarrowGlowPlace(place));
  EXPECT_FLOAT_EQ(place.X, p.X - s.X / 2.0f + 1.0f);
  EXPECT_FLOAT_EQ(place.Y, p.Y - s.Y / 2.0f + 2.0f);
  // The x offset is taken from both sides: 100 - 2 * 1 = 98 here, and 100 - 2 * 3 = 94 for the
  // next frame.
  EXPECT_FLOAT_EQ(place.Width, s.X - 2.0f);
  rig.Advance(100.0);
  ASSERT_EQ(gun->GetEmitterFrame(), 1);
  ASSERT_TRUE(gun->GetNarrowGlowPlace(place));
  EXPECT_FLOAT_EQ(place.X, p.X - s.X / 2.0f + 3.0f);
  EXPECT_FLOAT_EQ(place.Y, p.Y - s.Y / 2.0f + 4.0f);
  EXPECT_FLOAT_EQ(place.Width, s.X - 6.0f);
  // Now 250 ms into the cycle, frame 2, while the offsets end at index 1.
  rig.Advance(100.0);
  ASSERT_EQ(gun->GetEmitterFrame(), 2);
  EXPECT_FALSE(gun->GetNarrowGlowPlace(place)) << "no offset for the third frame: no glow";
  const auto pixels = Frame([&] { gun->PostDraw1(renderer.get()); });
  EXPECT_EQ(At(pixels, static_cast<int>(p.X), static_cast<int>(p.Y - s.Y / 2.0f) + 3) & 0x00FF00u, 0u);
}

TEST_F(LaserGun, MissingPicturesDrawNothing) {
  const auto gun = MountAndShoot(L"w_laser_bare");
  // Without an emitter picture there is no frame, reported as -1, and so no offset to place the
  // narrow glow by.
  EXPECT_EQ(gun->GetEmitterFrame(), -1);
  wz::misc::Rect<float> place;
  EXPECT_FALSE(gun->GetNarrowGlowPlace(place));
  const auto shots = LevelEffects<CShot>();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->GetShowTime(), 500.0f) << "the default";
  const auto pixels = Frame([&] {
    gun->PostDraw1(renderer.get());
    shots[0]->PostDraw1(renderer.get());
  });
  // ASSERT stops at the first lit pixel instead of reporting a whole screen of them.
  for (std::uint32_t p : pixels) ASSERT_EQ(p, 0u);
}

}  // namespace
}  // namespace q5::test
