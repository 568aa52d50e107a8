// The bullets on a running level with the real physics scene: leaving the playfield, turning
// along the flight, and what the laser, the rocket and the cannon do to the bricks they touch.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/core/Timer.h"
#include "game/kinds/weapons/CannonBullet.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "game/kinds/weapons/Rocket.h"
#include "tests/kinds/BulletScene.h"

namespace q5::test {
namespace {

// These tests fire bullets at bricks and read back hit points, dead flags, pushes, sounds and
// effects. A fixture places a bullet, then runs physics, a level update or both, so a test can
// tell what happens in the contact from what waits for the update. The laser and the rocket act in
// the contact itself, while the cannon only notes the brick and strikes at its own next update.
// Bricks come from the scene with 3 hit points, so an expected 3 means untouched. Particle systems
// pass to the level when it sweeps a dead bullet.
constexpr float kPi = 3.14159265f;

// The body's turn, read back from its orientation matrix.
float Angle(const CPhysicsBody& body) {
  // The first two matrix elements serve as cosine and sine, so the result lies between -pi and pi
  // and a half turn may come back with either sign.
  const wz::misc::Matrix<float> m = body.GetOrientation();
  return std::atan2(m.m[1], m.m[0]);
}

class Bullets : public BulletKindsScene {
 protected:
  // A bare bullet with a 4 x 4 box.
  CBulletPtrT Bare(const Vector<float>& at, const Vector<float>& velocity = Vector<float>()) {
    // The raw pointer is owned from Launch on, which wraps it before doing anything else.
    auto* bullet = new CBullet();
    bullet->GetBody().SetShape(1, Vector<float>(4.0f, 4.0f));
    return Launch(bullet, at, velocity);
  }
  // The physics step with its fetch, then one level update.
  void Step(float ms = 20.0f) {
    // Physics goes first so that contacts are already reported when the level updates; the clock
    // then moves by the same ms.
    Frames(1, ms);
    rig.Advance(ms);
    level->UpdateAll();
  }
};

// The margin is 20 beyond the size and the line itself still counts as inside: with width 1024 a
// bullet at 1044 lives and one at 1044.01 is dead.
TEST_F(Bullets, LeaveTwentyUnitsOutsideTheRectangleSizeWhateverItsOrigin) {
  struct Case {
    const char* what;
    Vector<float> position;
    bool dead;
  };
  const Case cases[] = {
      {"right margin line", {1044.0f, 300.0f}, false}, {"past the right margin", {1044.01f, 300.0f}, true},
      {"left margin line", {-20.0f, 300.0f}, false},   {"past the left margin", {-20.05f, 300.0f}, true},
      {"bottom margin line", {500.0f, 788.0f}, false}, {"past the bottom margin", {500.0f, 788.05f}, true},
      {"top margin line", {500.0f, -20.0f}, false},    {"past the top margin", {500.0f, -20.05f}, true},
  };
  // With the origin at 100, 50 a margin that followed it would lie at 1144 on the right and 80 on
  // the left, so 1044.01 would live and -20 would die.
  for (const bool shifted : {false, true}) {
    // The origin does not move the margins: only the size counts.
    level->SetRect(shifted ? 100.0f : 0.0f, shifted ? 50.0f : 0.0f, 1024.0f, 768.0f);
    for (const Case& c : cases) {
      CBulletPtrT bullet = Bare(c.position);
      // The bullet is updated directly, so the dead flag is read before any level sweep.
      bullet->UpdateAll();
      EXPECT_EQ(bullet->IsDead(), c.dead) << c.what << (shifted ? " (shifted rectangle)" : "");
    }
  }
}

TEST_F(Bullets, TurnAlongTheirVelocity) {
  struct Case {
    Vector<float> velocity;
    float angle;
  };
  // The expected angle is that of the reversed velocity, atan2(-y, -x): flying up, (0, -5), gives
  // pi/2 and flying left gives 0. A zero velocity has no direction and takes the upward angle.
  const Case cases[] = {{{0, 0}, kPi / 2}, {{-5, 0}, 0.0f}, {{0, 5}, -kPi / 2}, {{5, 0}, kPi}, {{0, -5}, kPi / 2}};
  for (const Case& c : cases) {
    CBulletPtrT bullet = Bare(Vector<float>(300, 300), c.velocity);
    const float angle = Angle(bullet->GetBody());
    // pi and -pi are the same turn.
    EXPECT_NEAR(std::cos(angle), std::cos(c.angle), 1e-4f) << Text(c.velocity);
    // The cosine is 0 for both up and down, so the sine is needed to tell them apart.
    EXPECT_NEAR(std::sin(angle), std::sin(c.angle), 1e-4f) << Text(c.velocity);
    EXPECT_TRUE(Near(bullet->GetVelocity(), c.velocity)) << Text(c.velocity);
  }
}

TEST_F(Bullets, KeepTheirVelocityAndIgnoreBallsAndBricks) {
  CBallPtrT ball(new CBall(level.get()));
  ball->GetBody().SetSphere(20.0f);
  ball->SetPos(300.0f, 300.0f);
  level->AddBall(ball);
  CBrickPtrT brick = MakeBrick(Vector<float>(300.0f, 330.0f), Vector<float>(20.0f, 20.0f));
  // The bullet starts at the ball's centre and heads for the brick below, so it overlaps the ball
  // from the first step.
  CBulletPtrT bullet = Bare(Vector<float>(300.0f, 300.0f), Vector<float>(0.0f, 50.0f));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(bullet->IsDead());
  EXPECT_TRUE(Near(bullet->GetVelocity(), Vector<float>(0.0f, 50.0f))) << Text(bullet->GetVelocity());
  EXPECT_EQ(brick->GetHp(), 3);
}

TEST_F(Bullets, LaserDestroysTheFirstLiveBrickUnlessImmortalAndVanishes) {
  struct Case {
    const char* what;
    int flags;
    bool deadBefore;
    int hp;
    bool bulletDead;
  };
  // Unlike the rocket and the cannon, the laser is also stopped by a brick that ignores balls. An
  // immortal brick uses up the bullet but keeps its 3 hit points.
  const Case cases[] = {
      {"plain brick", 0, false, 0, true},
      {"immortal brick keeps its hit points", CBrick::FlagImmortal, false, 3, true},
      {"a brick ignoring balls still stops it", CBrick::FlagIgnoreBalls, false, 0, true},
      {"a dead brick is ignored", 0, true, 3, false},
  };
  float x = 100.0f;
  for (const Case& c : cases) {
    CBrickPtrT brick = MakeBrick(Vector<float>(x, 300.0f), Vector<float>(20.0f, 20.0f), c.flags);
    // Setting the dead flag leaves the hit points at 3, so a hit on the dead brick would show.
    brick->SetDead(c.deadBefore);
    boost::intrusive_ptr<CLaserBullet> bullet =
        Launch(new CLaserBullet(Vector<float>(4.0f, 4.0f)), Vector<float>(x, 300.0f), Vector<float>(0.0f, -10.0f));
    // No level update runs here, so both deaths must come from the contact.
    Frames(1);
    EXPECT_EQ(brick->GetHp(), c.hp) << c.what;
    EXPECT_EQ(bullet->IsDead(), c.bulletDead) << c.what;
    // The next case moves 100 aside, clear of the bricks left by earlier ones.
    x += 100.0f;
  }
}

TEST_F(Bullets, LaserCountFollowsConstructionAndDestruction) {
  // The counter is shared by all lasers, so the test compares with its value at the start.
  const int before = CLaserBullet::GetCount();
  {
    boost::intrusive_ptr<CLaserBullet> a(new CLaserBullet(Vector<float>(4.0f, 4.0f)));
    boost::intrusive_ptr<CLaserBullet> b(new CLaserBullet(Vector<float>(4.0f, 4.0f)));
    EXPECT_EQ(CLaserBullet::GetCount(), before + 2);
    // The bullet was never added to the level, so this drops its last reference and destroys it at
    // once.
    a.reset();
    EXPECT_EQ(CLaserBullet::GetCount(), before + 1);
  }
  EXPECT_EQ(CLaserBullet::GetCount(), before);
}

TEST_F(Bullets, RocketSpeedsUpAlongItsFlight) {
  boost::intrusive_ptr<CRocket> rocket =
      Launch(new CRocket(Vector<float>(4.0f, 8.0f), nullptr, 0), Vector<float>(500, 400), Vector<float>(0, -100));
  rocket->SetAcceleration(1000.0f);
  rig.Advance(20.0);
  rocket->UpdateAll();
  // 1000 for 20 ms adds 20 along the flight, so 100 upwards becomes 120.
  EXPECT_TRUE(Near(rocket->GetVelocity(), Vector<float>(0.0f, -120.0f))) << Text(rocket->GetVelocity());
}

TEST_F(Bullets, RocketAtRestIsSentUpwardsInsteadOfDividingByZero) {
  boost::intrusive_ptr<CRocket> rocket =
      Launch(new CRocket(Vector<float>(4.0f, 8.0f), nullptr, 0), Vector<float>(500, 400), Vector<float>(0, 0));
  rocket->SetAcceleration(1000.0f);
  rig.Advance(20.0);
  rocket->UpdateAll();
  EXPECT_TRUE(Finite(rocket->GetVelocity()));
  // With no direction to speed up along, the whole gain of 20 goes upwards, and the body turns as
  // for upward flight.
  EXPECT_TRUE(Near(rocket->GetVelocity(), Vector<float>(0.0f, -20.0f))) << Text(rocket->GetVelocity());
  EXPECT_NEAR(Angle(rocket->GetBody()), kPi / 2, 1e-4f);
}

TEST_F(Bullets, RocketHitsTheFirstBrickThatDoesNotIgnoreBalls) {
  struct Case {
    const char* what;
    bool explosion;
    int flags;
    int hp;
  };
  // Without an explosion definition the rocket still dies on the brick but takes no hit points
  // from it.
  const Case cases[] = {
      {"with an explosion: destroyed", true, 0, 0},
      {"with an explosion: immortal kept", true, CBrick::FlagImmortal, 3},
      {"without an explosion: untouched", false, 0, 3},
  };
  for (const Case& c : cases) {
    // Each case starts from a reset level, because the search below accepts whatever explosion the
    // level holds; the rectangle is then set again.
    level->Reset();
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    CBrickPtrT passed = MakeBrick(Vector<float>(500.0f, 300.0f), Vector<float>(20.0f, 20.0f), CBrick::FlagIgnoreBalls);
    CBrickPtrT brick = MakeBrick(Vector<float>(700.0f, 300.0f), Vector<float>(20.0f, 20.0f), c.flags);
    const unsigned handle = rig.audio->Play(L"work");
    ASSERT_TRUE(rig.audio->IsPlaying(handle));
    boost::intrusive_ptr<CRocket> rocket =
        Launch(new CRocket(Vector<float>(4.0f, 8.0f), c.explosion ? Element(L"blast").GetSharedFromParent() : nullptr,
                           static_cast<int>(handle)),
               Vector<float>(500.0f, 300.0f), Vector<float>(0.0f, -10.0f));
    Frames(1);
    EXPECT_FALSE(rocket->IsDead()) << c.what << ": a brick ignoring balls is passed";
    EXPECT_EQ(passed->GetHp(), 3) << c.what;
    // The rocket is moved onto the second brick instead of flying there, so one physics step is
    // enough for the contact.
    rocket->SetPos(700.0f, 300.0f);
    Frames(1);
    EXPECT_TRUE(rocket->IsDead()) << c.what;
    EXPECT_EQ(brick->GetHp(), c.hp) << c.what;
    rig.audio->Update();
    EXPECT_FALSE(rig.audio->IsPlaying(handle)) << c.what << ": its sound stops";
    CExplosionEffect* explosion = nullptr;
    for (const CEffectPtrT& effect : level->GetEffects())
      if (auto* found = dynamic_cast<CExplosionEffect*>(effect.get())) explosion = found;
    EXPECT_EQ(explosion != nullptr, c.explosion) << c.what;
    if (!explosion) continue;
    EXPECT_TRUE(Near(explosion->GetPos(), rocket->GetPos())) << Text(explosion->GetPos());
    // The explosion was already made in the contact, and so was the brick's loss of hit points
    // checked above; the blast itself comes with this update.
    level->UpdateAll();
    EXPECT_TRUE(explosion->IsFinished()) << c.what << ": it blasts";
  }
}

TEST_F(Bullets, CannonHitsOnlyTheLastBrickAtItsNextUpdate) {
  // Both bricks lie in the same place, so one physics step touches both and the bullet must settle
  // on one.
  CBrickPtrT first = MakeBrick(Vector<float>(500.0f, 300.0f), Vector<float>(20.0f, 20.0f));
  CBrickPtrT second = MakeBrick(Vector<float>(500.0f, 300.0f), Vector<float>(20.0f, 20.0f));
  boost::intrusive_ptr<CCannonBullet> bullet =
      Launch(new CCannonBullet(Vector<float>(4.0f, 4.0f)), Vector<float>(500.0f, 300.0f), Vector<float>(0.0f, -10.0f));
  Frames(1);
  ASSERT_TRUE(bullet->GetHitBrick());
  CBrick* hit = bullet->GetHitBrick().get();
  CBrick* other = hit == first.get() ? second.get() : first.get();
  const Vector<float> touch = bullet->GetHitPosition();
  EXPECT_FALSE(bullet->IsDead()) << "the hit waits for the update";
  // The report order is the physics layer's; the later touch replaces the earlier.
  bullet->OnBrickEnter(other);
  // After the swap hit names the recorded brick again, whichever the physics reported last.
  std::swap(hit, other);
  EXPECT_EQ(bullet->GetHitBrick().get(), hit);
  // Both bricks at rest before the push.
  first->GetBody().SetVelocity(0.0f, 0.0f);
  second->GetBody().SetVelocity(0.0f, 0.0f);
  const int plays = Plays();
  bullet->UpdateAll();
  EXPECT_TRUE(bullet->IsDead());
  EXPECT_EQ(hit->GetHp(), 2);
  EXPECT_EQ(other->GetHp(), 3);
  // The push is the hit_impulse of 40 along the flight: (0, -10) has the direction (0, -1), which
  // gives (0, -40).
  EXPECT_NEAR(Push(*hit).Y, -40.0f, 0.5f);
  EXPECT_NEAR(Push(*hit).X, 0.0f, 0.5f);
  EXPECT_TRUE(Near(Push(*other), Vector<float>()));
  EXPECT_EQ(Plays(), plays + 1) << "bullet_hit";
  // The bullet alone was updated, not the level, so its own trail is not handed over yet and the
  // hit sparks are the newest system.
  ASSERT_EQ(SystemsAt(255), 1);
  const CCompositeParticleSystemPtrT& sparks = level->GetParticleSystems().back();
  EXPECT_TRUE(Near(sparks->GetPosition(), touch));
  EXPECT_TRUE(sparks->IsEmissionPaused());
  // A second update of the dead bullet hits nothing again.
  bullet->UpdateAll();
  EXPECT_EQ(hit->GetHp(), 2);
}

TEST_F(Bullets, CannonIgnoresDeadBricksAndBricksThatIgnoreBalls) {
  CBrickPtrT dead = MakeBrick(Vector<float>(300.0f, 300.0f));
  dead->SetDead(true);
  CBrickPtrT ghost = MakeBrick(Vector<float>(500.0f, 300.0f), Vector<float>(10.0f, 10.0f), CBrick::FlagIgnoreBalls);
  // This bullet never enters the level; the bricks are handed to it directly, which tests the
  // filter without physics.
  boost::intrusive_ptr<CCannonBullet> bullet(new CCannonBullet(Vector<float>(4.0f, 4.0f)));
  bullet->OnBrickEnter(dead.get());
  bullet->OnBrickEnter(ghost.get());
  EXPECT_FALSE(bullet->GetHitBrick());
}

TEST_F(Bullets, EveryKindHandsAPausedCopyOfItsParticlesToTheLevelWhenSwept) {
  struct Case {
    const char* what;
    CBullet* bullet;
  };
  // The bullets are created together, but each gets an owner only when its turn comes in Launch.
  const Case cases[] = {
      {"laser", new CLaserBullet(Vector<float>(4.0f, 4.0f))},
      {"rocket", new CRocket(Vector<float>(4.0f, 4.0f), nullptr, 0)},
      {"cannon", new CCannonBullet(Vector<float>(4.0f, 4.0f))},
  };
  for (const Case& c : cases) {
    CBulletPtrT bullet = Launch(c.bullet, Vector<float>(400.0f, 400.0f), Vector<float>(0.0f, -10.0f));
    // An unusual layer shows that the copy takes over the bullet's own layer.
    bullet->SetLayer(260);
    const std::size_t before = level->GetParticleSystems().size();
    // The hand-off happens in the level's sweep of dead objects, so marking the bullet dead must
    // come before the update.
    bullet->SetDead(true);
    level->UpdateAll();
    ASSERT_EQ(level->GetParticleSystems().size(), before + 1) << c.what;
    const CCompositeParticleSystemPtrT& copy = level->GetParticleSystems().back();
    EXPECT_EQ(copy->GetLayer(), 260) << c.what;
    EXPECT_TRUE(copy->IsEmissionPaused()) << c.what;
    ASSERT_EQ(copy->GetSystemCount(), 2) << c.what;
    EXPECT_TRUE(copy->IsSystemVisible(0)) << c.what << ": world systems stay";
    EXPECT_FALSE(copy->IsSystemVisible(1)) << c.what << ": static systems are hidden";
    // The bullet has left the level, though the test still holds it, and the copy stays behind.
    EXPECT_TRUE(level->GetTriggerObjects().empty()) << c.what;
  }
}

}  // namespace
}  // namespace q5::test
