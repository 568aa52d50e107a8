// The weapon transformation on a board of a running level: the weapons attached at half time, a
// second bonus before and after half time, a weapon already mounted, the blocking of the other
// kinds, the duration taken from the central strip, and the three pictures at the board.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/TimeManager.h"
#include "game/kinds/weapons/CannonWeapon.h"
#include "game/kinds/weapons/LaserGun.h"
#include "game/kinds/board/WeaponTransformEffect.h"
#include "tests/graphics/TestImages.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {
namespace {

// Follows a weapon transformation by its clock, its list of pending weapon ids and the pixels it
// draws. Attaching one to the board has three outcomes: it starts the animation, it hands its
// weapon to a transformation already running and is refused, or it merges with a mounted weapon of
// the same kind and finishes at once. Once the clock is past half the duration, the pending ids
// are turned into weapons on the board. The weapon id must be set before the effect is attached,
// since attaching is what uses it. The strips made here last 1000 ms, which puts half time at 500
// ms.
constexpr int kStripFrames = 10;
constexpr int kCentralW = 20;
constexpr int kSideW = 6;
constexpr int kStripH = 10;
// Written without alpha, because the pixels read back from a frame are compared as colour alone;
// the alpha is added when the picture is made.
constexpr std::uint32_t kSideColour = 0x0000FFu;

// Frame i of the central strip is red (20 + 20 i, 0, 0), so the frame shown tells the time.
std::uint32_t CentralColour(int frame) { return static_cast<std::uint32_t>(20 + 20 * frame) << 16; }

// Weapons are made by id but found on the board by name. "mounted_cannon" therefore counts as the
// same kind as "cannon_effect", while its ammo of 3 tells the two apart. "odd_gun" is of the laser
// type under a name of its own.
const char* const kDefinitions =
    "<effect id=\"transform\" type=\"weapon_transform_effect\" name=\"weapon_transform_effect\""
    " side_transformation=\"t_side\" central_transformation=\"t_central\"/>"
    "<effect id=\"cannon_effect\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"5\" bullets_speed=\"300\"/>"
    "<effect id=\"mounted_cannon\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"3\" bullets_speed=\"300\"/>"
    "<effect id=\"laser_gun_effect\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"2\"/>"
    "<effect id=\"odd_gun\" type=\"laser_gun_effect\" name=\"odd_gun\" ammo=\"2\"/>";

// Adds the transformation's strips, sound and definitions to the weapon scene, with helpers that
// make a transformation, find a mounted weapon and let time pass in even steps.
class WeaponTransformScene : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    wz::core::CTimeManager& time = rig.GetTimeManager();
    // Puts the animation timer on the gameplay timer, so advancing the one clock moves both.
    time.AttachTimer(L"animation_timer", time.GetTimer(L"gameplay_timer"));
    std::vector<std::uint32_t> central;
    // The pixels go in row by row, and x / 20 gives the frame: x = 45 lies in frame 2 and gets red
    // 60.
    for (int y = 0; y < kStripH; ++y)
      for (int x = 0; x < kCentralW * kStripFrames; ++x) central.push_back(0xFF000000u | CentralColour(x / kCentralW));
    wz::test::WritePng("t_central.png", kCentralW * kStripFrames, kStripH, central);
    wz::test::WritePng("t_side.png", kSideW * 2, kStripH,
                       std::vector<std::uint32_t>(kSideW * 2 * kStripH, 0xFF000000u | kSideColour));
    wz::core::CSettings list;
    // Both moving strips play for 1000 ms: 10 frames of 100 ms and 2 of 500 ms. The still one has
    // no columns and the timeless one no delay, for the tests of the duration.
    ASSERT_TRUE(list.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<resources>"
        "<image id=\"t_central\" file=\"t_central.png\" cols=\"10\" frame_delay=\"100\"/>"
        "<image id=\"t_side\" file=\"t_side.png\" cols=\"2\" frame_delay=\"500\"/>"
        "<image id=\"t_still\" file=\"t_side.png\"/>"
        "<image id=\"t_timeless\" file=\"t_central.png\" cols=\"10\" frame_delay=\"0\"/>"
        "</resources>"));
    Resources().LoadResources(list);
    ASSERT_TRUE(rig.MakeSound(L"board_transform"));
    LoadEffects(kDefinitions);
  }
  // A transformation from the element "transform" for the weapon of that id.
  CWeaponTransformEffectPtrT Transform(const std::wstring& weapon) {
    CWeaponTransformEffectPtrT effect = Make<CWeaponTransformEffect>(L"transform");
    // Make only records a failure and returns null for a wrong type, so the pointer has to be
    // checked before use.
    if (effect) effect->SetWeaponEffectId(weapon);
    return effect;
  }
  template <class Kind>
  Kind* Mounted(const wchar_t* name) const {
    // Null both when nothing of that name is on the board and when the effect found is of another
    // class.
    return dynamic_cast<Kind*>(board->FindEffect(name));
  }
  // Frames of 100 ms until the clock has run `ms` more.
  void Run(int ms) {
    // Rounds up to whole frames: 250 would run 300 ms. The callers pass multiples of 100.
    for (int t = 0; t < ms; t += 100) Tick(100.0);
  }
};

TEST_F(WeaponTransformScene, TheWeaponArrivesInTheFirstUpdatePastHalfTimeAndTheEffectEndsPastTheDuration) {
  const auto transform = Transform(L"cannon_effect");
  ASSERT_TRUE(transform);
  EXPECT_FLOAT_EQ(transform->GetDuration(), 1000.0f) << "ten frames of 100 ms";
  const int plays = Plays();
  ASSERT_TRUE(board->AddBoardEffect(transform));
  EXPECT_EQ(Plays(), plays + 1) << "\"board_transform\" at the board";
  EXPECT_EQ(transform->GetPendingIds(), std::vector<std::wstring>{L"cannon_effect"});
  // The fifth frame lands exactly on 500 ms and must still bring no weapon, so the comparison with
  // half time is a strict one.
  for (int frame = 1; frame <= 5; ++frame) {
    Tick(100.0);
    EXPECT_EQ(Mounted<CCannonEffect>(L"cannon_effect"), nullptr) << "at " << frame * 100 << " ms";
  }
  Tick(100.0);
  CCannonEffect* cannon = Mounted<CCannonEffect>(L"cannon_effect");
  ASSERT_NE(cannon, nullptr) << "at 600 ms";
  EXPECT_EQ(cannon->GetAmmo(), 5);
  EXPECT_TRUE(transform->IsApplied());
  EXPECT_TRUE(transform->GetPendingIds().empty());
  // 600 + 400 is exactly the duration, which does not end the effect yet; the end too needs a time
  // past the limit.
  Run(400);
  EXPECT_FALSE(transform->IsFinished()) << "at 1000 ms";
  Tick(100.0);
  EXPECT_TRUE(transform->IsFinished()) << "at 1100 ms";
  // Being finished and leaving the board are two steps: the effect is marked at 1100 ms and
  // dropped in the next update.
  Tick(100.0);
  EXPECT_FALSE(OnBoard(transform.get()));
  EXPECT_TRUE(OnBoard(cannon));
  // The same pointer shows that the end of the animation did not mount a second cannon.
  EXPECT_EQ(Mounted<CCannonEffect>(L"cannon_effect"), cannon) << "attached once";
}

TEST_F(WeaponTransformScene, ASecondWeaponBeforeHalfTimeJoinsThePendingListAndArrivesAfterTheFirst) {
  const auto first = Transform(L"cannon_effect");
  ASSERT_TRUE(board->AddBoardEffect(first));
  Run(300);
  const int plays = Plays();
  const auto second = Transform(L"laser_gun_effect");
  // Refused because the running transformation takes over its weapon id. The second effect is only
  // a carrier and is finished at once.
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_EQ(Plays(), plays) << "no second sound";
  EXPECT_EQ(first->GetPendingIds(), (std::vector<std::wstring>{L"cannon_effect", L"laser_gun_effect"}));
  // 300 + 200 reaches half time but does not pass it, so neither weapon may be there yet.
  Run(200);
  EXPECT_EQ(board->FindEffect(L"cannon_effect"), nullptr);
  Tick(100.0);
  // The board's hook list keeps both, in the order attached, until its next sweep.
  std::vector<CBoardEffect*> hooked;
  // The hook list still holds its references, and no update follows in this test, so the raw
  // pointers stay good.
  for (const CBoardEffectPtrT& effect : board->GetBoardEffects()) hooked.push_back(effect.get());
  ASSERT_EQ(hooked.size(), 3u);
  EXPECT_EQ(hooked[0], first.get());
  auto* cannon = dynamic_cast<CCannonEffect*>(hooked[1]);
  auto* laser = dynamic_cast<CLaserGunEffect*>(hooked[2]);
  ASSERT_NE(cannon, nullptr);
  ASSERT_NE(laser, nullptr);
  EXPECT_TRUE(cannon->IsFinished()) << "the laser's attach ends the cannon";
  // OnBoard looks in the board's effects list, which has already let the cannon go although the
  // hook list above still shows it.
  EXPECT_FALSE(OnBoard(cannon)) << "dropped in the same update";
  EXPECT_FALSE(laser->IsFinished());
  EXPECT_EQ(Mounted<CLaserGunEffect>(L"laser_gun_effect"), laser);
}

// Past half time the pending list has been used up, so a new weapon needs another half time. The
// clock jumps from t to duration - t, here from 600 to 400 ms, and the effect counts as not
// applied again.
TEST_F(WeaponTransformScene, AWeaponCaughtAfterHalfTimeSendsTheAnimationToItsMirrorPoint) {
  const auto first = Transform(L"cannon_effect");
  ASSERT_TRUE(board->AddBoardEffect(first));
  Run(600);
  ASSERT_TRUE(first->IsApplied());
  ASSERT_NE(Mounted<CCannonEffect>(L"cannon_effect"), nullptr);
  const int plays = Plays();
  const auto second = Transform(L"laser_gun_effect");
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FLOAT_EQ(first->GetTime(), 400.0f) << "1000 - 600";
  EXPECT_FALSE(first->IsApplied());
  EXPECT_EQ(Plays(), plays + 1) << "\"board_transform\" again";
  // Only the laser is listed, since the cannon was delivered at the first half time and its id
  // taken out.
  EXPECT_EQ(first->GetPendingIds(), std::vector<std::wstring>{L"laser_gun_effect"});
  Tick(100.0);
  EXPECT_EQ(board->FindEffect(L"laser_gun_effect"), nullptr) << "at 500 ms";
  // 400 + 200 gives 600 ms, the first frame past 500.
  Tick(100.0);
  ASSERT_NE(Mounted<CLaserGunEffect>(L"laser_gun_effect"), nullptr) << "at the next half time";
  EXPECT_TRUE(first->IsApplied());
  // From 600 ms on to 1100, past the duration, so the jump back only lengthens the animation.
  Run(500);
  EXPECT_TRUE(first->IsFinished());
}

TEST_F(WeaponTransformScene, AWeaponAlreadyMountedIsAddedAtOnceWithoutAnimationOrSound) {
  const auto mounted = Make<CCannonEffect>(L"mounted_cannon");
  // Found by its name "cannon_effect" although its id differs, which makes the next cannon bonus a
  // merge.
  ASSERT_TRUE(board->AddBoardEffect(mounted));
  const int plays = Plays();
  const auto transform = Transform(L"cannon_effect");
  // Unlike a weapon handed to a running transformation, this one is accepted, so the return value
  // alone does not tell whether an animation runs.
  EXPECT_TRUE(board->AddBoardEffect(transform)) << "accepted, finished at once";
  EXPECT_TRUE(transform->IsFinished());
  EXPECT_EQ(mounted->GetAmmo(), 8) << "3 + 5";
  EXPECT_EQ(Plays(), plays);
  EXPECT_TRUE(transform->GetPendingIds().empty());
  Tick(100.0);
  EXPECT_FALSE(OnBoard(transform.get()));
  EXPECT_FLOAT_EQ(transform->GetTime(), 0.0f) << "its clock never ran";
  // Checked again after an update, since the ammo must not be added a second time.
  EXPECT_EQ(mounted->GetAmmo(), 8);
}

TEST_F(WeaponTransformScene, OnlyOneOfTheFiveWeaponNamesBlocksTheOtherKinds) {
  struct Case {
    const wchar_t* weapon;
    bool blocks;
  };
  // A cannon bonus finds its kind mounted: it merges at once and blocks nothing.
  const Case cases[] = {{L"laser_gun_effect", true}, {L"odd_gun", false}, {L"cannon_effect", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weapon, c.weapon + std::wcslen(c.weapon)));
    for (const CEffectPtrT& effect : board->GetEffects()) board->RemoveEffect(effect.get());
    const auto cannon = Make<CCannonEffect>(L"mounted_cannon");
    ASSERT_TRUE(board->AddBoardEffect(cannon));
    // Stands for a second kind mounted meanwhile (one kind is mounted at a time otherwise).
    boost::intrusive_ptr<WeaponShotProbe> rockets(new WeaponShotProbe(L"rockets_effect"));
    // AddEffect is used instead of AddBoardEffect, because mounting a second kind the usual way
    // would end the cannon, and the case needs both on the board.
    ASSERT_TRUE(board->AddEffect(rockets));
    const auto transform = Transform(c.weapon);
    board->AddBoardEffect(transform);
    // Both kinds are checked, since a block must reach each weapon that is not of the coming kind.
    EXPECT_EQ(cannon->IsBlocked(), c.blocks);
    EXPECT_EQ(rockets->IsBlocked(), c.blocks);
  }
}

TEST_F(WeaponTransformScene, APendingIdMissingFromTheDefinitionsGivesNoWeapon) {
  const auto transform = Transform(L"no_such_weapon");
  ASSERT_TRUE(board->AddBoardEffect(transform));
  Run(600);
  // The unknown id is used up like a good one, so the effect still counts as applied and does not
  // try it again.
  EXPECT_TRUE(transform->IsApplied());
  EXPECT_TRUE(transform->GetPendingIds().empty());
  // The transformation must be the only effect left on the board.
  for (const CEffectPtrT& effect : board->GetEffects()) EXPECT_EQ(effect.get(), transform.get());
}

TEST_F(WeaponTransformScene, TheBonusScriptsPathMadeByTypeRunsOnTheDefaultDuration) {
  // A bonus script makes the effect by its type and names the weapon; nothing is loaded.
  const CEffectPtrT made =
      CEffectsFactory::Instance().CreateByType(L"weapon_transform_effect", L"weapon_transform_effect");
  // The cast gives null if the type name leads to another class, and the next line catches that.
  const CWeaponTransformEffectPtrT transform(dynamic_cast<CWeaponTransformEffect*>(made.get()));
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->GetName(), L"weapon_transform_effect");
  transform->SetWeaponEffectId(L"cannon_effect");
  ASSERT_TRUE(board->AddBoardEffect(transform));
  // Without a loaded strip there is no play time to take, so the default of 8000 ms holds and half
  // time moves to 4000 ms, the figure used below.
  EXPECT_FLOAT_EQ(transform->GetDuration(), CWeaponTransformEffect::kDefaultDuration);
  Run(4000);
  EXPECT_EQ(board->FindEffect(L"cannon_effect"), nullptr) << "at 4000 ms";
  Tick(100.0);
  EXPECT_NE(Mounted<CCannonEffect>(L"cannon_effect"), nullptr) << "at 4100 ms";
}

TEST_F(WeaponTransformScene, TheDurationIsTheCentralStripsPlayTimeOrTheDefault) {
  struct Case {
    const char* central;
    float duration;
  };
  // Only a strip with several frames and a delay above zero has a play time: 10 x 100 = 1000 ms. A
  // still picture, a zero delay, an unknown id and an empty id fall back to 8000.
  const Case cases[] = {
      {"t_central", 1000.0f}, {"t_still", 8000.0f}, {"t_timeless", 8000.0f}, {"missing", 8000.0f}, {"", 8000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.central);
    // Made directly and not mounted, as the duration is settled by Load alone.
    CWeaponTransformEffectPtrT transform(new CWeaponTransformEffect(L"weapon_transform_effect"));
    EXPECT_TRUE(transform->Load(Element(std::string("<effect central_transformation=\"") + c.central + "\"/>")));
    EXPECT_FLOAT_EQ(transform->GetDuration(), c.duration);
  }
}

TEST_F(WeaponTransformScene, TheStripsAreDrawnAtTheBoardsMiddleAndEndsOnTheEffectsClock) {
  LoadEffects(
      "<effect id=\"offset_transform\" type=\"weapon_transform_effect\" name=\"weapon_transform_effect\""
      " side_transformation=\"t_side\" central_transformation=\"t_central\""
      " central_transformation_offset=\"0 -15\" side_transformation_offset=\"nan 3\"/>");
  const auto transform = Transform(L"cannon_effect");
  ASSERT_TRUE(board->AddBoardEffect(transform));
  // Neither strip has moved on when the effect is attached; the frame drawn at 350 ms below
  // follows from the effect's time.
  EXPECT_FLOAT_EQ(transform->GetCentralImage().GetAnimationK(), 0.0f);
  EXPECT_FLOAT_EQ(transform->GetSideImage().GetAnimationK(), 0.0f);
  const Vector<float> p = board->GetPos();
  const Vector<float> size = board->GetSize();
  // With the scene's board 100 wide at x = 500, cx is 500, left is 450 and right is 549. The 1 is
  // taken off because the right edge itself is the first pixel outside.
  const int cx = static_cast<int>(p.X);
  const int top = static_cast<int>(p.Y - size.Y / 2.0f);
  const int left = static_cast<int>(p.X - size.X / 2.0f);
  const int right = static_cast<int>(p.X + size.X / 2.0f) - 1;
  // Only the transformation is drawn, not the board, so a pixel that no strip covers reads 0.
  auto draw = [&] { return Frame([&] { transform->PostDraw1(renderer.get()); }); };

  std::vector<std::uint32_t> pixels = draw();
  // The strips are 10 high and start at the board's top edge, so top + 5 samples their middle row.
  EXPECT_EQ(At(pixels, cx, top + 5), CentralColour(0));
  EXPECT_EQ(At(pixels, cx - kCentralW / 2, top + 5), CentralColour(0));
  // The 20 pixel middle piece is centred on 500 and starts at 490, so 489 is the first empty pixel
  // on its left.
  EXPECT_EQ(At(pixels, cx - kCentralW / 2 - 1, top + 5), 0u);
  EXPECT_EQ(At(pixels, left + 1, top + 5), kSideColour) << "the left end";
  EXPECT_EQ(At(pixels, right - 1, top + 5), kSideColour) << "the right end, mirrored inwards";
  // The left piece covers 450 to 455 and the right one 544 to 549. The samples at 458 and 541 lie
  // just inside them and must be empty.
  EXPECT_EQ(At(pixels, left + kSideW + 2, top + 5), 0u);
  EXPECT_EQ(At(pixels, right - kSideW - 2, top + 5), 0u);

  Tick(100.0);
  // 100 + 250 = 350 ms, and 350 / 100 gives frame 3, which is red 80.
  Tick(250.0);
  pixels = draw();
  EXPECT_EQ(At(pixels, cx, top + 5), CentralColour(3)) << "at 350 ms the fourth frame";

  // The offsets move the pictures; a side offset that is not a number is ignored.
  const auto shifted = Make<CWeaponTransformEffect>(L"offset_transform");
  EXPECT_FLOAT_EQ(shifted->GetCentralOffset().Y, -15.0f);
  EXPECT_FLOAT_EQ(shifted->GetSideOffset().X, 0.0f);
  // The definition says "nan 3", yet Y is 0 as well: one bad component drops the whole offset.
  EXPECT_FLOAT_EQ(shifted->GetSideOffset().Y, 0.0f);

  // 350 + 800 = 1150 ms, past the duration of 1000.
  Run(800);
  ASSERT_TRUE(transform->IsFinished());
  pixels = draw();
  EXPECT_EQ(At(pixels, cx, top + 5), 0u) << "nothing once finished";
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// No central strip is named, the side strip does not exist and neither offset is finite. The
// effect must still keep its time and deliver its weapon, only without pictures.
TEST_F(WeaponTransformScene, ADamagedElementStillRunsItsCourseAndDrawsNothingAmiss) {
  LoadEffects(
      "<effect id=\"damaged\" type=\"weapon_transform_effect\" name=\"weapon_transform_effect\""
      " side_transformation=\"gone\" central_transformation_offset=\"nan nan\""
      " side_transformation_offset=\"inf 1\"/>");
  // The empty id checks that a transformation without a weapon runs to its end too.
  const struct {
    const wchar_t* weapon;
  } cases[] = {{L""}, {L"cannon_effect"}};
  for (const auto& c : cases) {
    for (const CEffectPtrT& effect : board->GetEffects()) board->RemoveEffect(effect.get());
    const auto transform = Make<CWeaponTransformEffect>(L"damaged");
    ASSERT_TRUE(transform);
    transform->SetWeaponEffectId(c.weapon);
    ASSERT_TRUE(board->AddBoardEffect(transform));
    EXPECT_FLOAT_EQ(transform->GetDuration(), CWeaponTransformEffect::kDefaultDuration);
    // The limit is included, so there are 17 steps of 500 ms. They add up to 8500 ms, past the
    // default duration of 8000.
    for (int t = 0; t <= 8000; t += 500) {
      Tick(500.0);
      const std::vector<std::uint32_t> pixels = Frame([&] { transform->PostDraw1(renderer.get()); });
      // The board's centre is sampled in each frame, including those after the end.
      EXPECT_EQ(At(pixels, static_cast<int>(board->GetPos().X), static_cast<int>(board->GetPos().Y)), 0u);
    }
    EXPECT_TRUE(transform->IsFinished());
    // The cannon must be there exactly when its id was given. The wide string makes this a
    // comparison of text, not of pointers.
    EXPECT_EQ(board->FindEffect(L"cannon_effect") != nullptr, std::wstring(c.weapon) == L"cannon_effect");
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// A hundred times the demo's weapons in one transformation: a hundred caught before half time all
// wait in its list, arrive together at half time and add up on the one mounted cannon.
TEST_F(WeaponTransformScene, AHundredWeaponsCaughtBeforeHalfTimeArriveTogether) {
  // The first transformation counts as one of the hundred, so the loop starts at 1 and adds 99.
  constexpr int kCaught = 100;
  const auto first = Transform(L"cannon_effect");
  ASSERT_TRUE(board->AddBoardEffect(first));
  Run(100);
  for (int i = 1; i < kCaught; ++i) {
    const auto next = Transform(L"cannon_effect");
    // The clock stands still during the loop, so all of them are caught at 100 ms.
    EXPECT_FALSE(board->AddBoardEffect(next)) << i;
    EXPECT_TRUE(next->IsFinished()) << i;
  }
  // Equal ids are kept as separate entries; folding them into one would lose ammo.
  EXPECT_EQ(first->GetPendingIds().size(), static_cast<std::size_t>(kCaught));
  Run(500);
  ASSERT_TRUE(first->IsApplied());
  auto* cannon = Mounted<CCannonEffect>(L"cannon_effect");
  ASSERT_NE(cannon, nullptr);
  // The first id mounts a cannon with 5 rounds and the other 99 merge 5 each into it, 500 in all.
  EXPECT_EQ(cannon->GetAmmo(), 5 * kCaught);
  // Goes on from 600 to 1100 ms, past the end, and the cannon must outlive the transformation.
  Run(500);
  EXPECT_TRUE(first->IsFinished());
  EXPECT_EQ(Mounted<CCannonEffect>(L"cannon_effect"), cannon);
}

}  // namespace
}  // namespace q5::test
