// The weapon base on a board: one kind mounted at a time, the merge of a second weapon of the
// same name, the trigger with the creation wait and the reload, the shot cost, and a definition
// without a key its kind cannot do without.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/kinds/weapons/CannonWeapon.h"
#include "game/kinds/weapons/LaserGun.h"
#include "tests/kinds/WeaponScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// The two plain cannons share a name but differ in ammo, which is what the merge needs.
// "w_odd_laser" is a laser under a name of its own, and the last three lack a usable speed.
const char* const kKinds =
    "<effect id=\"w_cannon\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"3\" bullets_speed=\"300\"/>"
    "<effect id=\"w_cannon_five\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"5\" bullets_speed=\"300\"/>"
    "<effect id=\"w_laser\" type=\"laser_gun_effect\" name=\"laser_gun_effect\" ammo=\"2\"/>"
    "<effect id=\"w_odd_laser\" type=\"laser_gun_effect\" name=\"my_gun\" ammo=\"2\"/>"
    "<effect id=\"w_cannon_nospeed\" type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"3\"/>"
    "<effect id=\"w_cannon_nanspeed\" type=\"cannon_effect\" name=\"cannon_effect\" bullets_speed=\"nan\"/>"
    "<effect id=\"w_rockets_nospeed\" type=\"rockets_effect\" name=\"rockets_effect\" ammo=\"3\"/>";

class WeaponBase : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    LoadEffects(kKinds);
  }
};

// Mounting a weapon of another kind marks the old one finished at once, but the board drops it
// only at its next update. A weapon of the same name is not mounted at all and gives its ammo to
// the one already there.
TEST_F(WeaponBase, AnotherKindFinishesTheMountedOneAndTheSameNameMerges) {
  const auto cannon = Make<CCannonEffect>(L"w_cannon");
  ASSERT_TRUE(board->AddBoardEffect(cannon));
  EXPECT_EQ(cannon->GetOrder(), 300);
  const auto laser = Make<CLaserGunEffect>(L"w_laser");
  ASSERT_TRUE(board->AddBoardEffect(laser));
  EXPECT_TRUE(cannon->IsFinished());
  EXPECT_FALSE(laser->IsFinished());
  // No time passes; the tick only runs the update that removes finished effects.
  Tick(0.0);
  EXPECT_FALSE(OnBoard(cannon.get())) << "gone at the board's next update";
  EXPECT_TRUE(OnBoard(laser.get()));

  // A second cannon (5) onto one with 3 left: one cannon with 8; the laser goes.
  const auto first = Make<CCannonEffect>(L"w_cannon");
  ASSERT_TRUE(board->AddBoardEffect(first));
  // Blocked on purpose, so that the merge can be seen to clear the block.
  first->SetBlocked(true);
  const auto second = Make<CCannonEffect>(L"w_cannon_five");
  // False means that the new weapon was not mounted. Here it was merged, and the offered object is
  // left finished.
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_EQ(first->GetAmmo(), 8);
  EXPECT_FALSE(first->IsBlocked());
  EXPECT_TRUE(second->IsFinished());
  EXPECT_TRUE(laser->IsFinished());
  Tick(0.0);
  for (const CBoardEffectPtrT& listed : board->GetBoardEffects()) EXPECT_NE(listed.get(), second.get());
  EXPECT_FALSE(OnBoard(second.get()));
  EXPECT_TRUE(OnBoard(first.get()));
}

// The first tick passes the creation wait and fires the only round; the second finds no ammo and
// finishes the weapon. It is still on the board at that point, so the next of its name must be
// added before another tick removes it.
TEST_F(WeaponBase, AWeaponThatRanOutThisFrameIsRevivedByTheNextOfItsName) {
  const auto first = Probe(L"cannon_effect", "ammo=\"1\" reload_delay=\"100\"");
  ASSERT_TRUE(board->AddBoardEffect(first));
  Press();
  Tick(401.0);
  ASSERT_EQ(first->shots, 1);
  Tick(1.0);
  ASSERT_TRUE(first->IsFinished());
  const auto second = Probe(L"cannon_effect", "ammo=\"5\"");
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_FALSE(first->IsFinished());
  EXPECT_EQ(first->GetAmmo(), 5);
  // The trigger is still held and 200 is above the reload delay of 100, so the revived weapon
  // fires without a second creation wait.
  Tick(200.0);
  EXPECT_TRUE(OnBoard(first.get()));
  EXPECT_EQ(first->shots, 2) << "created already: it fires at once";
}

// The name decides and not the class: "my_gun" is a laser by type, yet mounting a cannon leaves it
// alone.
TEST_F(WeaponBase, ANameOutsideTheFiveIsNeverFinished) {
  const auto odd = Make<CLaserGunEffect>(L"w_odd_laser");
  ASSERT_TRUE(board->AddBoardEffect(odd));
  const auto cannon = Make<CCannonEffect>(L"w_cannon");
  ASSERT_TRUE(board->AddBoardEffect(cannon));
  EXPECT_FALSE(odd->IsFinished());
  // The odd one finishes every listed name when it is mounted after them.
  const auto odd2 = Make<CLaserGunEffect>(L"w_odd_laser");
  EXPECT_FALSE(board->AddBoardEffect(odd2)) << "merged into the first of its name";
  // Both have 2 rounds, so the merge gives 4. The cannon is finished even though the second odd
  // laser itself was not mounted.
  EXPECT_EQ(odd->GetAmmo(), 4);
  EXPECT_TRUE(cannon->IsFinished());
}

// Both waits use a strict comparison, so each is tested at its exact limit and again 1 ms later:
// 400 and 401 for the creation, 100 and 101 for the reload.
TEST_F(WeaponBase, TheTriggerWaitsForTheCreationTimeAndTheReloadDelay) {
  const auto probe = Probe(L"cannon_effect", "ammo=\"9\" reload_delay=\"100\"");
  ASSERT_TRUE(board->AddBoardEffect(probe));
  Press();
  Tick(200.0);
  Tick(200.0);
  EXPECT_EQ(probe->shots, 0) << "the creation timer is at 400, not above it";
  EXPECT_FALSE(probe->IsCreated());
  // Creation and the first shot happen in the same update, since the trigger is already held.
  Tick(1.0);
  EXPECT_TRUE(probe->IsCreated());
  EXPECT_EQ(probe->shots, 1);
  EXPECT_EQ(probe->GetAmmo(), 8);
  EXPECT_EQ(probe->GetReloadTime(), 0.0f);
  Tick(100.0);
  EXPECT_EQ(probe->shots, 1) << "100 is not above the delay";
  Tick(1.0);
  EXPECT_EQ(probe->shots, 2);
  Release();
  // The reload timer runs on while the trigger is released, so the next press fires even in a tick
  // of 0 ms.
  Tick(300.0);
  EXPECT_EQ(probe->shots, 2) << "released: no shot";
  Press();
  Tick(0.0);
  EXPECT_EQ(probe->shots, 3) << "the delay has long passed";
  probe->SetBlocked(true);
  Tick(500.0);
  EXPECT_EQ(probe->shots, 3) << "blocked";
  // Another of its name clears the block and brings its ammo.
  EXPECT_FALSE(board->AddBoardEffect(Probe(L"cannon_effect", "ammo=\"2\"")));
  Tick(0.0);
  EXPECT_EQ(probe->shots, 4);
  // The first shot left 8. Three more shots and the 2 rounds brought by the merge make 7.
  EXPECT_EQ(probe->GetAmmo(), 8 - 3 + 2);
}

TEST_F(WeaponBase, ADelayOfZeroFiresAtMostOncePerFrame) {
  const auto probe = Probe(L"cannon_effect", "ammo=\"50\" reload_delay=\"0\"");
  ASSERT_TRUE(board->AddBoardEffect(probe));
  Press();
  Tick(401.0);
  ASSERT_EQ(probe->shots, 1);
  Tick(0.0);
  EXPECT_EQ(probe->shots, 1) << "the reload timer reads exactly 0 after a shot";
  // With a delay of 0, any frame longer than 0 ms allows a shot: five frames of 1 ms add five
  // shots to the first.
  for (int i = 0; i < 5; ++i) Tick(1.0);
  EXPECT_EQ(probe->shots, 6);
}

// Negative ammo counts as none. The weapon still waits out its creation time, so it is not
// finished at 400 but is at 401.
TEST_F(WeaponBase, NoAmmoFinishesOnceCreatedWithoutAShot) {
  for (const char* ammo : {"0", "-3"}) {
    SCOPED_TRACE(ammo);
    const auto probe = Probe(L"cannon_effect", std::string("ammo=\"") + ammo + "\"");
    ASSERT_TRUE(board->AddBoardEffect(probe));
    Press();
    Tick(400.0);
    EXPECT_FALSE(probe->IsFinished());
    Tick(1.0);
    EXPECT_TRUE(probe->IsFinished());
    EXPECT_EQ(probe->shots, 0);
    // Removes the finished probe, so the second round of the loop starts on an empty board and
    // does not merge.
    Tick(0.0);
    EXPECT_FALSE(OnBoard(probe.get()));
  }
}

// A unit of ammo goes when the shot costs have used up its store. At cost 0.5 the first unit lasts
// 1.0 / 0.5 = 2 shots and the next 1.1 / 0.5 = 2.2, rounded up to 3. At 0.03 it is 33.3 and 36.7,
// so 34 and 37.
TEST_F(WeaponBase, TheShotCostSpreadsOneUnitOverSeveralShots) {
  struct Case {
    float cost;
    int first;
    int second;
  };
  // The first unit starts at 1.0, every later one at 1.1.
  const Case cases[] = {{1.1f, 1, 1}, {0.5f, 2, 3}, {0.03f, 34, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost);
    // With no creation wait and no reload delay each 1 ms tick fires once, so the number of shots
    // equals the number of ticks.
    const auto probe = Probe(L"flame_thrower_effect", "ammo=\"2\" reload_delay=\"0\" creation_time=\"0\"");
    probe->SetShotCost(c.cost);
    ASSERT_TRUE(board->AddBoardEffect(probe));
    Press();
    // Ends the loops if the ammo never drops, so the test fails on its counts instead of hanging.
    // Both loops share it, which makes 400 a limit on their sum.
    int guard = 0;
    while (probe->GetAmmo() == 2 && ++guard < 200) Tick(1.0);
    EXPECT_EQ(probe->shots, c.first);
    const int before = probe->shots;
    while (probe->GetAmmo() == 1 && ++guard < 400) Tick(1.0);
    EXPECT_EQ(probe->shots - before, c.second);
    EXPECT_EQ(probe->GetAmmo(), 0);
    // Every case uses the same weapon name, so the probe must be finished and ticked off the
    // board, or the next one would merge into it.
    probe->SetFinished(true);
    Release();
    Tick(0.0);
  }
}

// A speed that is missing and one that reads as "nan" are treated alike. The effect object is
// still made; it is the mounting that is refused.
TEST_F(WeaponBase, ASpeedlessCannonOrLauncherIsNotMountedAndSaysWhy) {
  struct Case {
    const wchar_t* id;
    const wchar_t* key;
  };
  const Case cases[] = {{L"w_cannon_nospeed", L"bullets_speed"},
                        {L"w_cannon_nanspeed", L"bullets_speed"},
                        {L"w_rockets_nospeed", L"rocket_start_speed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    // Opened before the weapon is made, so the message is caught whether it comes at loading or at
    // mounting.
    wz::test::LogCapture log;
    const CEffectPtrT weapon = CEffectsFactory::Instance().CreateAndLoadEffect(c.id);
    ASSERT_NE(weapon, nullptr);
    EXPECT_FALSE(board->AddBoardEffect(boost::static_pointer_cast<CBoardEffect>(weapon)));
    EXPECT_TRUE(board->GetBoardEffects().empty());
    bool found = false;
    // Looks for the key's name in a level 20 record, so the message has to tell which key is at
    // fault while its wording stays free.
    for (const auto& r : log.Records()) found = found || (r.level == 20 && r.text.find(c.key) != std::wstring::npos);
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace q5::test
