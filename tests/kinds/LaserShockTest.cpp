// The laser shock on a running level: a ring of laser bullets per ball in play, spaced from a
// random start angle, the cap on live laser bullets, counts of one, zero and below, no ball, and
// damaged definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Random.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "game/kinds/level/LaserShockEffect.h"
#include "tests/kinds/BulletScene.h"

namespace q5::test {
namespace {

// Attaches laser shocks to a level with balls and checks the bullets they leave among its trigger
// objects. A shock does its work inside AddEffect, so the balls must be placed first and the
// results can be read straight afterwards. The start angle is random, so the tests seed the shared
// sequence through NextStartAngle and work out the same angle themselves. The count of live
// bullets is shared by the whole program, not kept per level, and that is what the cap is measured
// against.
class LaserShockScene : public BulletKindsScene {
 protected:
  void SetUp() override {
    BulletKindsScene::SetUp();
    // Added to the scene's "Effects", the one the factory reads.
    static const char kShocks[] =
        "<effect id=\"shock\" type=\"laser_shock_effect\" bullets_speed=\"100\" bullets_count=\"8\""
        " bullet_size=\"4 12\"/>"
        "<effect id=\"shock_one\" type=\"laser_shock_effect\" bullets_count=\"1\"/>"
        "<effect id=\"shock_zero\" type=\"laser_shock_effect\" bullets_count=\"0\"/>"
        "<effect id=\"shock_minus\" type=\"laser_shock_effect\" bullets_count=\"-3\"/>"
        "<effect id=\"shock_plain\" type=\"laser_shock_effect\"/>"
        "<effect id=\"shock_nan\" type=\"laser_shock_effect\" bullets_speed=\"nan\" bullets_count=\"2\""
        " bullet_size=\"nan inf\"/>"
        "<effect id=\"shock_huge\" type=\"laser_shock_effect\" bullets_speed=\"3e38\" bullets_count=\"2147483647\""
        " bullet_size=\"1e30 1e30\"/>"
        "<effect id=\"shock_text\" type=\"laser_shock_effect\" bullets_speed=\"fast\" bullets_count=\"many\""
        " bullet_size=\"big\"/>";
    wz::core::CSettingsGroup* effects = rig.GetSettings().GetChildRef(L"Effects");
    // The definitions are added to an existing group, so a missing one has to stop the test here
    // before it is dereferenced.
    ASSERT_NE(effects, nullptr);
    ASSERT_TRUE(wz::core::ParseXmlBuffer(*effects, kShocks, std::strlen(kShocks), wz::core::XmlDeclaration::Optional));
  }
  CBallPtrT AddBall(const Vector<float>& position) {
    CBallPtrT ball(new CBall(nullptr));
    level->AddBall(ball);
    ball->SetPos(position.X, position.Y);
    return ball;
  }
  CEffectPtrT Make(const std::wstring& id) { return CEffectsFactory::Instance().CreateAndLoadEffect(id); }
  // The laser bullets among the level's trigger objects, in the order they were added.
  std::vector<CLaserBullet*> Lasers() const {
    // The pointers are borrowed from the level. They have to be fetched again after an update or
    // once the level is replaced.
    std::vector<CLaserBullet*> found;
    for (const auto& object : level->GetTriggerObjects())
      if (auto* laser = dynamic_cast<CLaserBullet*>(object.get())) found.push_back(laser);
    return found;
  }
  // The start angle the shock draws next: the next value of the shared sequence.
  static float NextStartAngle(std::uint32_t seed) {
    // Draws the value once and then seeds again, so that the shock gets the same one. Nothing else
    // may draw between this call and AddEffect, or the expected angle is wrong. A draw of 16383,
    // for example, gives about 3.14, half of the 6.28 used as a full turn.
    wz::misc::SRand(seed);
    const float a = static_cast<float>(wz::misc::Rand()) / 32767.0f * 6.28f;
    wz::misc::SRand(seed);
    return a;
  }
};

TEST_F(LaserShockScene, OneBallFiresARingFromARandomAngle) {
  const CBallPtrT ball = AddBall(Vector<float>(400.0f, 300.0f));
  // Compared as a difference, because bullets alive elsewhere are in the count too.
  const int before = CLaserBullet::GetCount();
  const float start = NextStartAngle(1234);
  const CEffectPtrT shock = Make(L"shock");
  ASSERT_TRUE(shock);
  // True means accepted, even though the effect is already finished when the call returns.
  EXPECT_TRUE(level->AddEffect(shock));
  EXPECT_TRUE(shock->IsFinished()) << "all its work is done as it is attached";
  const std::vector<CLaserBullet*> lasers = Lasers();
  ASSERT_EQ(lasers.size(), 8u);
  EXPECT_EQ(CLaserBullet::GetCount(), before + 8);
  for (size_t i = 0; i < lasers.size(); ++i) {
    // The step is 6.28 / 8 = 0.785, so the eighth bullet is at start + 5.495 and the ring closes
    // without doubling the first.
    const float a = start + static_cast<float>(i) * (6.28f / 8.0f);
    EXPECT_TRUE(Near(lasers[i]->GetPos(), ball->GetPos())) << i;
    const Vector<float> v = lasers[i]->GetVelocity();
    EXPECT_NEAR(v.X, std::cos(a) * 100.0f, 0.01f) << i;
    // The sine is negated because y grows downwards on the screen; rising angles therefore turn
    // counterclockwise there.
    EXPECT_NEAR(v.Y, -std::sin(a) * 100.0f, 0.01f) << i;
    EXPECT_NEAR(lasers[i]->GetBody().GetSize().X, 4.0f, 1e-3f);
    EXPECT_NEAR(lasers[i]->GetBody().GetSize().Y, 12.0f, 1e-3f);
  }
  // Consecutive bullets are 0.785 apart.
  const Vector<float> v0 = lasers[0]->GetVelocity(), v1 = lasers[1]->GetVelocity();
  // Both speeds are 100, so dividing the dot product by 100 * 100 leaves the cosine of the angle
  // between them.
  EXPECT_NEAR(std::acos((v0.X * v1.X + v0.Y * v1.Y) / 10000.0f), 0.785f, 1e-3f);
}

TEST_F(LaserShockScene, EveryBallInPlayFiresItsOwnRing) {
  AddBall(Vector<float>(200.0f, 300.0f));
  AddBall(Vector<float>(600.0f, 300.0f));
  const CBallPtrT waiting = AddBall(Vector<float>(500.0f, 500.0f));
  level->HideBall(waiting);  // not in play: fires nothing
  EXPECT_TRUE(level->AddEffect(Make(L"shock")));
  const std::vector<CLaserBullet*> lasers = Lasers();
  // Two rings of 8; the hidden third ball would make it 24. The bullets come ball by ball in the
  // order the balls were added, which the check by index below relies on.
  ASSERT_EQ(lasers.size(), 16u);
  for (size_t i = 0; i < lasers.size(); ++i)
    EXPECT_NEAR(lasers[i]->GetPos().X, i < 8 ? 200.0f : 600.0f, 0.01f) << i;
}

TEST_F(LaserShockScene, StopsAtTwoHundredFortyLiveLaserBullets) {
  const CBallPtrT ball = AddBall(Vector<float>(400.0f, 300.0f));
  // Fills the count to 239 with bullets that belong to no level, so Lasers does not list them. The
  // vector has to live to the end of the test, since it keeps them counted.
  std::vector<boost::intrusive_ptr<CLaserBullet>> alive;
  while (CLaserBullet::GetCount() < 239) alive.emplace_back(new CLaserBullet(Vector<float>(2.0f, 2.0f)));
  const float start = NextStartAngle(77);
  const CEffectPtrT shock = Make(L"shock");
  EXPECT_TRUE(level->AddEffect(shock));
  EXPECT_TRUE(shock->IsFinished());
  const std::vector<CLaserBullet*> lasers = Lasers();
  ASSERT_EQ(lasers.size(), 1u) << "one more makes 240";
  EXPECT_EQ(CLaserBullet::GetCount(), 240);
  // The ring is cut off from its end: the one bullet made is the first, at the start angle.
  EXPECT_NEAR(lasers[0]->GetVelocity().X, std::cos(start) * 100.0f, 0.01f);
  // At the cap nothing more is made.
  EXPECT_TRUE(level->AddEffect(Make(L"shock")));
  // Still the bullet of the first shock; the second was accepted but added none.
  EXPECT_EQ(Lasers().size(), 1u);
}

TEST_F(LaserShockScene, CountsOfOneZeroAndBelowAndNoBall) {
  const struct {
    const wchar_t* id;
    bool ball;
    size_t bullets;
  } cases[] = {
      {L"shock_one", true, 1}, {L"shock_zero", true, 0}, {L"shock_minus", true, 0},
      {L"shock_plain", true, 8}, {L"shock", false, 0},
  };
  for (const auto& c : cases) {
    // A new level per case leaves the bullets and balls of the case before behind, so the counts
    // start from nothing.
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    if (c.ball) AddBall(Vector<float>(400.0f, 300.0f));
    // Seeded anew for each case, as the earlier shocks have drawn from the sequence.
    const float start = NextStartAngle(99);
    const CEffectPtrT shock = Make(c.id);
    ASSERT_TRUE(shock);
    EXPECT_TRUE(level->AddEffect(shock));
    EXPECT_TRUE(shock->IsFinished()) << wz::misc::WideToAnsi(c.id);
    const std::vector<CLaserBullet*> lasers = Lasers();
    ASSERT_EQ(lasers.size(), c.bullets) << wz::misc::WideToAnsi(c.id);
    // A ring of one goes straight along the start angle. The definition gives no speed, so the 100
    // is the default.
    if (c.bullets == 1) {
      EXPECT_NEAR(lasers[0]->GetVelocity().X, std::cos(start) * 100.0f, 0.01f);
      EXPECT_NEAR(lasers[0]->GetVelocity().Y, -std::sin(start) * 100.0f, 0.01f);
    }
  }
}

TEST_F(LaserShockScene, DefaultsAndDamagedDefinitionsStayFinite) {
  // Built directly and not through the factory, so these are the values set before any definition
  // is read.
  CLaserShockEffect plain(L"");
  EXPECT_FLOAT_EQ(plain.GetBulletSpeed(), 100.0f);
  EXPECT_EQ(plain.GetBulletCount(), 8);
  EXPECT_EQ(plain.GetBulletSize(), Vector<float>(0.0f, 0.0f));
  // Not a number and infinity, values near the limits of float and int, and words in place of
  // numbers. The huge count would never finish or fit without the cap, which is why the live count
  // is checked as well.
  for (const wchar_t* id : {L"shock_nan", L"shock_huge", L"shock_text"}) {
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    AddBall(Vector<float>(400.0f, 300.0f));
    const CEffectPtrT shock = Make(id);
    ASSERT_TRUE(shock);
    EXPECT_TRUE(level->AddEffect(shock));
    EXPECT_TRUE(shock->IsFinished());
    EXPECT_LE(CLaserBullet::GetCount(), CLaserShockEffect::kMaxLaserBullets);
    // Several frames are run because a bad speed or size may reach the position only after the
    // bullets have moved.
    for (int frame = 0; frame < 5; ++frame) {
      Frames(1);
      rig.Advance(20.0);
      level->UpdateAll();
      // The list is taken again in each frame, since an update may remove bullets and leave older
      // pointers dangling.
      for (CLaserBullet* laser : Lasers()) {
        EXPECT_TRUE(Finite(laser->GetPos())) << wz::misc::WideToAnsi(id);
        EXPECT_TRUE(Finite(laser->GetVelocity())) << wz::misc::WideToAnsi(id);
      }
    }
  }
}

}  // namespace
}  // namespace q5::test
