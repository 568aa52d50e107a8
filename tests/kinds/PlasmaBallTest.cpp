// The plasma ball: where the first bullet of a tree flies, what starts no tree, its duration and
// its clone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/Timer.h"
#include "game/kinds/ball/PlasmaBallEffect.h"
#include "game/kinds/weapons/PlasmaBullet.h"
#include "tests/kinds/BulletScene.h"

namespace q5::test {
namespace {

// A brick that notes its destruction.
class PlasmaWatchedBrick : public CBrick {
 public:
  // The destructor writes through this pointer, which lets a test see when the last reference to
  // the brick goes.
  PlasmaWatchedBrick(CLevel* level, bool* gone) : CBrick(level), m_Gone(gone) {}
  ~PlasmaWatchedBrick() override { *m_Gone = true; }

 private:
  bool* m_Gone;
};

// A ball carrying a loaded plasma effect on a level. The tests skip the physics and report a
// collision to the effect themselves; the effect only remembers the struck brick then, and its
// next Update() fires the bullet. A test therefore needs both calls, in this order, before it
// looks for bullets.
class PlasmaBall : public BulletKindsScene {
 protected:
  void SetUp() override {
    BulletKindsScene::SetUp();
    ball.reset(new CBall(level.get()));
    ball->GetBody().SetSphere(20.0f);
    ball->SetPos(100.0f, 600.0f);
    level->AddBall(ball);
    effect.reset(new CPlasmaBallEffect(L"plasma_ball_effect"));
    ASSERT_TRUE(effect->Load(Element(L"plasma")));
    ASSERT_TRUE(ball->AddBallEffect(effect));
  }
  // The effect and the ball are let go before the base scene takes down the level they work on.
  void TearDown() override {
    effect.reset();
    ball.reset();
    BulletKindsScene::TearDown();
  }
  // The plasma bullets in the level.
  std::vector<CPlasmaBullet*> Bullets() const {
    // Raw pointers, good as long as the level keeps the bullets.
    std::vector<CPlasmaBullet*> found;
    for (const CTriggerObjectPtrT& object : level->GetTriggerObjects())
      if (auto* plasma = dynamic_cast<CPlasmaBullet*>(object.get())) found.push_back(plasma);
    return found;
  }

  CBallPtrT ball;
  boost::intrusive_ptr<CPlasmaBallEffect> effect;
};

TEST_F(PlasmaBall, FiresFromTheStruckBrickTowardTheNearestOtherAtTheBulletSpeed) {
  CBrickPtrT struck = MakeBrick(Vector<float>(500, 300));
  // Made before the nearer brick, so that taking the first one found would give the wrong target.
  MakeBrick(Vector<float>(500, 360));  // 60 away, first in level order
  CBrickPtrT near = MakeBrick(Vector<float>(540, 300));  // 40 away
  const int plays = Plays();
  effect->OnBallCollision(struck.get(), Vector<float>(1, 2));
  EXPECT_TRUE(effect->IsStrikePending());
  effect->Update();
  EXPECT_FALSE(effect->IsStrikePending());
  const std::vector<CPlasmaBullet*> bullets = Bullets();
  ASSERT_EQ(bullets.size(), 1u);
  CPlasmaBullet& bullet = *bullets.front();
  EXPECT_TRUE(Near(bullet.GetPos(), struck->GetPos()));
  // The direction to (540, 300) is (1, 0), times the speed of 250. The collision vector (1, 2)
  // passed above plays no part.
  EXPECT_TRUE(Near(bullet.GetVelocity(), Vector<float>(250.0f, 0.0f))) << Text(bullet.GetVelocity());
  EXPECT_EQ(bullet.GetSourceBrick(), struck.get());
  EXPECT_EQ(bullet.GetDepth(), 4);
  EXPECT_FALSE(bullet.GetTargetBrick());
  EXPECT_TRUE(Near(bullet.GetBody().GetSize(), Vector<float>(6.0f, 7.0f)));
  EXPECT_TRUE(bullet.GetClaims()->GetSize() == 0u);
  const wz::core::CTimer* tree = bullet.GetTreeTimer()->Get();
  ASSERT_NE(tree, nullptr);
  // The tree's 800 ms do not run yet: the timer is set to count down but stays paused while the
  // first bullet flies.
  EXPECT_TRUE(tree->IsPaused());
  EXPECT_FLOAT_EQ(tree->GetK(), -1.0f);
  EXPECT_FLOAT_EQ(tree->GetTime(), 800.0f);
  EXPECT_EQ(Plays(), plays + 1) << "the tree's sound";
}

TEST_F(PlasmaBall, ANearestBrickOnTheStruckOneSendsTheBulletUp) {
  CBrickPtrT struck = MakeBrick(Vector<float>(500, 300), Vector<float>(10, 10), CBrick::FlagIgnoreOtherBricks);
  MakeBrick(Vector<float>(500, 300), Vector<float>(10, 10), CBrick::FlagIgnoreOtherBricks);
  effect->OnBallCollision(struck.get(), Vector<float>());
  effect->Update();
  ASSERT_EQ(Bullets().size(), 1u);
  // Both bricks share one position, so there is no direction to normalise. The bullet takes (0,
  // -1) instead, which is up because y grows downwards.
  EXPECT_TRUE(Near(Bullets().front()->GetVelocity(), Vector<float>(0.0f, -250.0f)))
      << Text(Bullets().front()->GetVelocity());
}

TEST_F(PlasmaBall, ALoneBrickOrABrickOutsideTheLevelStartsNoTree) {
  CBrickPtrT alone = MakeBrick(Vector<float>(500, 300));
  effect->OnBallCollision(alone.get(), Vector<float>());
  effect->Update();
  EXPECT_TRUE(Bullets().empty());
  // The strike is used up although no bullet came of it, so it cannot fire later when a second
  // brick appears.
  EXPECT_FALSE(effect->IsStrikePending());
  CBrickPtrT outside = MakeBrick(Vector<float>(600, 300), Vector<float>(10, 10), 0, false);
  effect->OnBallCollision(outside.get(), Vector<float>());
  // A brick that is not in the level is turned away at the collision already, with no Update()
  // needed.
  EXPECT_FALSE(effect->IsStrikePending());
}

TEST_F(PlasmaBall, AStruckBrickThatLeftTheLevelKeepsTheStrikePendingAndIsNotFreed) {
  bool gone = false;
  le::Brick record;
  record.Pos = Vector<float>(500, 300);
  record.Size = Vector<float>(10, 10);
  record.Hp = 3;
  // Built by hand from a record because the watched class is needed here.
  CBrickPtrT struck(new PlasmaWatchedBrick(level.get(), &gone));
  ASSERT_TRUE(struck->Load(record));
  level->AddBrick(struck);
  // A possible target, so the missing bullet below is not explained by a lone brick.
  MakeBrick(Vector<float>(560, 300));
  effect->OnBallCollision(struck.get(), Vector<float>());
  struck->SetDead(true);
  level->SweepDeadObjects();
  // The level has swept the brick and the test lets go of it, which leaves the effect's reference.
  struck.reset();
  // Held while the strike waits: no later brick can take its address.
  EXPECT_FALSE(gone);
  effect->Update();
  EXPECT_TRUE(effect->IsStrikePending());
  EXPECT_TRUE(Bullets().empty());
}

TEST_F(PlasmaBall, LastsLongerByTheGreenBonusFactor) {
  EXPECT_FLOAT_EQ(GetDifficultyConstant(L"green_bonuses_koef"), 1.5f);
  // With the factor of 1.5, 15000 ms stands for a duration of 10000 ms before the bonus.
  EXPECT_NEAR(effect->GetRemainingTime(), 15000.0f, 0.5f);
}

TEST_F(PlasmaBall, AClonesTreesUseTheSameSettingsAndStartSilently) {
  CBrickPtrT struck = MakeBrick(Vector<float>(500, 300));
  // The original has a strike waiting when it is cloned; the clone must take over the settings but
  // not the strike.
  effect->OnBallCollision(struck.get(), Vector<float>());
  // Keeps the clone alive, as the cast below gives only a raw pointer.
  const CBallEffectPtrT held = effect->Clone();
  auto* clone = dynamic_cast<CPlasmaBallEffect*>(held.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_FLOAT_EQ(clone->GetBulletSpeed(), 250.0f);
  EXPECT_EQ(clone->GetChildCount(), 3);
  EXPECT_TRUE(Near(clone->GetBulletSize(), Vector<float>(6.0f, 7.0f)));
  EXPECT_EQ(clone->GetTreeDepth(), 4);
  EXPECT_FLOAT_EQ(clone->GetTreeLifeTime(), 800.0f);
  EXPECT_EQ(clone->GetExplosionEffectId(), L"brick_boom");
  EXPECT_TRUE(clone->GetSound().empty());
  EXPECT_FALSE(clone->IsStrikePending());
  EXPECT_EQ(clone->GetName(), L"plasma_ball_effect");
}

}  // namespace
}  // namespace q5::test
