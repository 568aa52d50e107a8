// The rocket launcher on a board: the rocket a shot makes, the waiting rocket fading in with the
// reload, the launcher staying at the rest height while the board dips, and the explosion a strike
// sets off (also after the effects file was read again).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/weapons/Rocket.h"
#include "game/kinds/weapons/RocketWeapon.h"
#include "tests/kinds/WeaponScene.h"

namespace q5::test {
namespace {

// Mounts rocket launchers on the board, fires one shot through the fixture's input and clock, and
// follows the rocket from launch to strike. The three elements differ in what they leave out or
// get wrong: a full one, one with a tiny reload delay and one whose explosion does not exist. A
// launcher resolves its explosion while loading, the shot puts a rocket among the level's
// triggers, and a brick contact turns it into a level effect. The tests call that contact directly
// and do not wait for the flight.
const char* const kLaunchers =
    "<effect id=\"w_rockets\" type=\"rockets_effect\" name=\"rockets_effect\" ammo=\"5\" reload_delay=\"200\""
    " sound=\"shot\" effect_gun_image=\"w_launcher\" effect_gun_image_offset=\"0 -10\" rocket_start_speed=\"100\""
    " rocket_size=\"4 8\" acceleration=\"500\" explosion_effect=\"w_blast\" effect_bullet_image=\"w_rocket\""
    " effect_bullet_image_offset=\"1 -12\"/>"
    "<effect id=\"w_rockets_quick\" type=\"rockets_effect\" name=\"rockets_effect\" ammo=\"5\" reload_delay=\"0.05\""
    " rocket_start_speed=\"100\"/>"
    "<effect id=\"w_rockets_lost\" type=\"rockets_effect\" name=\"rockets_effect\" ammo=\"5\""
    " rocket_start_speed=\"100\" explosion_effect=\"no_such_effect\"/>";

class RocketWeapon : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    LoadEffects(kLaunchers);
  }
  // The button is released before returning, so that later ticks run the reload without asking for
  // another shot. On return one rocket is out and the reload has only just begun, which the fading
  // test relies on.
  boost::intrusive_ptr<CRocketsEffect> MountAndShoot(const std::wstring& id) {
    const auto launcher = Make<CRocketsEffect>(id);
    EXPECT_TRUE(board->AddBoardEffect(launcher));
    Press();
    Tick(401.0);
    Release();
    return launcher;
  }
};

TEST_F(RocketWeapon, AShotMakesOneRocketAtTheBoardGoingAlmostStraightUp) {
  const auto launcher = MountAndShoot(L"w_rockets");
  const auto rockets = Triggers<CRocket>();
  ASSERT_EQ(rockets.size(), 1u);
  const CRocket& rocket = *rockets[0];
  EXPECT_NEAR(rocket.GetPos().X, board->GetPos().X, 0.01f);
  EXPECT_NEAR(rocket.GetPos().Y, board->GetPos().Y, 0.01f);
  // The angle is slightly less than a right angle, so X is about 100 * 0.0000463 = 0.0046 and not
  // zero, while Y stays at -100, which is upwards.
  EXPECT_NEAR(rocket.GetVelocity().X, 100.0f * std::cos(1.57075f), 0.001f);
  EXPECT_GT(rocket.GetVelocity().X, 0.0f);
  EXPECT_NEAR(rocket.GetVelocity().Y, -100.0f, 0.01f);
  EXPECT_EQ(rocket.GetAcceleration(), 500.0f);
  EXPECT_NE(launcher->GetShotSoundChannel(), 0);
  EXPECT_EQ(rocket.GetSoundHandle(), launcher->GetShotSoundChannel()) << "this shot's channel";
  EXPECT_EQ(launcher->GetAmmo(), 4);
}

TEST_F(RocketWeapon, TheWaitingRocketFadesInOverTheReload) {
  const auto launcher = MountAndShoot(L"w_rockets");
  EXPECT_EQ(launcher->WaitingRocketAlpha(), 0);
  Tick(100.0);
  // Half of the 200 ms reload gives 255 * 100 / 200 = 127.5, cut to 127.
  EXPECT_EQ(launcher->WaitingRocketAlpha(), 127);
  Tick(100.0);
  EXPECT_EQ(launcher->WaitingRocketAlpha(), 255);
  Tick(1.0);
  // Time past the end of the reload must not carry the value beyond 255.
  EXPECT_EQ(launcher->WaitingRocketAlpha(), 255);
  launcher->SetFinished(true);
  // The finished launcher gets an update without any time passing before the next one of the same
  // name is mounted.
  Tick(0.0);
  const auto quick = MountAndShoot(L"w_rockets_quick");
  // Not yet reloaded, and still drawn in full, so the 255 comes from the tiny delay itself and not
  // from a completed reload.
  EXPECT_FALSE(quick->IsReloaded());
  EXPECT_EQ(quick->WaitingRocketAlpha(), 255) << "a delay under 0.1 ms is always full";
}

TEST_F(RocketWeapon, LauncherAndRocketStayAtRestHeightWhileTheBoardDips) {
  const auto launcher = MountAndShoot(L"w_rockets");
  // Both corners are taken before the dip, to compare with later. Their heights are the board's
  // top edge plus the image offsets of -10 and -12, and the rocket's X also has its offset of 1.
  const Vector<float> launcherAtRest = launcher->LauncherCorner();
  const Vector<float> rocketAtRest = launcher->RocketCorner();
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  EXPECT_NEAR(launcherAtRest.X, p.X - 6.0f, 0.01f);
  EXPECT_NEAR(launcherAtRest.Y, p.Y - s.Y / 2.0f - 10.0f, 0.01f);
  EXPECT_NEAR(rocketAtRest.X, p.X - 3.0f + 1.0f, 0.01f);
  EXPECT_NEAR(rocketAtRest.Y, p.Y - s.Y / 2.0f - 12.0f, 0.01f);
  // No ball is needed to start the dip, so null is passed.
  board->OnBallCollision(nullptr);
  Tick(100.0);
  // Makes sure that the board really went down; unchanged corners would mean nothing on a board at
  // rest.
  ASSERT_GT(board->GetDip(), 1.0f);
  EXPECT_NEAR(board->GetPos().Y, board->GetRestHeight() + board->GetDip(), 0.01f);
  EXPECT_NEAR(launcher->LauncherCorner().Y, launcherAtRest.Y, 0.01f);
  EXPECT_NEAR(launcher->RocketCorner().Y, rocketAtRest.Y, 0.01f);
  // The pictures are drawn there: the launcher's yellow just above the rest line.
  const auto pixels = Frame([&] { launcher->PostDraw1(renderer.get()); });
  // Sampled one pixel inside the corner, so rounding the position to whole pixels cannot land
  // outside the picture.
  EXPECT_EQ(At(pixels, static_cast<int>(launcherAtRest.X) + 1, static_cast<int>(launcherAtRest.Y) + 1), 0xFFFF00u);
}

TEST_F(RocketWeapon, AStrikeSetsOffTheExplosionOfItsElement) {
  struct Case {
    const wchar_t* id;
    bool explodes;
  };
  const Case cases[] = {{L"w_rockets", true}, {L"w_rockets_lost", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id, c.id + std::wcslen(c.id)));
    // Both counts are taken anew in each round, because the rounds share one level and the first
    // leaves its explosion and perhaps its rocket behind.
    const std::size_t explosions = LevelEffects<CExplosionEffect>().size();
    const std::size_t rocketsBefore = Triggers<CRocket>().size();
    const auto launcher = MountAndShoot(c.id);
    // An unknown explosion id leaves the launcher without one. It still shoots, and its rocket
    // still dies on the strike, but no effect joins the level.
    EXPECT_EQ(launcher->GetExplosion() != nullptr, c.explodes);
    auto rockets = Triggers<CRocket>();
    ASSERT_EQ(rockets.size(), rocketsBefore + 1);
    const CBrickPtrT brick = MakeBrick(Vector<float>(500.0f, 200.0f));
    rockets.back()->OnBrickEnter(brick.get());
    EXPECT_TRUE(rockets.back()->IsDead());
    const auto after = LevelEffects<CExplosionEffect>();
    ASSERT_EQ(after.size(), explosions + (c.explodes ? 1u : 0u));
    if (c.explodes) {
      EXPECT_FLOAT_EQ(after.back()->GetExplosionRadius(), 40.0f);
    }
    launcher->SetFinished(true);
    Tick(0.0);
  }
}

TEST_F(RocketWeapon, TheExplosionElementOutlivesAReloadOfTheEffects) {
  // Made before the settings change, since loading is when the explosion element is picked up.
  const auto launcher = Make<CRocketsEffect>(L"w_rockets");
  // The effects file is read again: the old "Effects" group is dropped and a new one comes.
  wz::core::CSettingsGroup* old = rig.GetSettings().GetChildRef(L"Effects");
  ASSERT_NE(old, nullptr);
  rig.GetSettings().RemoveChild(old);
  // The new element has the same id but a radius of 99. A launcher that looked the id up again at
  // the strike would give 99, so the 40 expected below shows that it kept the old element alive.
  ASSERT_TRUE(Load("<Effects><effect id=\"w_blast\" explosion_radius=\"99\"/></Effects>"));
  ASSERT_TRUE(board->AddBoardEffect(launcher));
  Press();
  Tick(401.0);
  const auto rockets = Triggers<CRocket>();
  ASSERT_EQ(rockets.size(), 1u);
  const CBrickPtrT brick = MakeBrick(Vector<float>(500.0f, 200.0f));
  rockets[0]->OnBrickEnter(brick.get());
  const auto explosions = LevelEffects<CExplosionEffect>();
  ASSERT_EQ(explosions.size(), 1u);
  EXPECT_FLOAT_EQ(explosions[0]->GetExplosionRadius(), 40.0f) << "the element read at load";
}

}  // namespace
}  // namespace q5::test
