// The plasma tree on a running level: what a hit does to the brick, how the claims steer the
// children to the nearest free bricks, and what stops the splitting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "game/kinds/weapons/PlasmaBullet.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "tests/kinds/BulletScene.h"

namespace q5::test {
namespace {

class PlasmaTree : public BulletKindsScene {
 protected:
  // A paused tree timer at `time`, counting down once resumed.
  CPlasmaBullet::TreeTimerPtrT TreeTimer(float time = 1000.0f) {
    wz::core::CTimer* timer = rig.GetTimeManager().AttachTimer(L"", nullptr);
    timer->SetTime(time);
    timer->SetK(-1.0f);
    timer->Pause(true);
    return std::make_shared<wz::core::CTimerWrapper>(timer);
  }
  // A first bullet of a tree from `source`, flying at 100 along (1, 0).
  boost::intrusive_ptr<CPlasmaBullet> Root(CBrick* source, int depth, const CPlasmaBullet::TreeTimerPtrT& timer,
                                           int children = 2) {
    return Launch(new CPlasmaBullet(depth, source, Vector<float>(4.0f, 4.0f),
                                    std::make_shared<CPlasmaBullet::ClaimList>(), timer, children, CBrickPtrT(),
                                    L"set", L"brick_boom"),
                  source ? source->GetPos() : Vector<float>(100.0f, 100.0f), Vector<float>(100.0f, 0.0f));
  }
  // The plasma bullets of the level other than `except`.
  std::vector<CPlasmaBullet*> Children(const CPlasmaBullet* except) const {
    std::vector<CPlasmaBullet*> found;
    for (const CTriggerObjectPtrT& object : level->GetTriggerObjects())
      if (auto* plasma = dynamic_cast<CPlasmaBullet*>(object.get()))
        if (plasma != except) found.push_back(plasma);
    return found;
  }
  static int Claim(const CPlasmaBullet::ClaimList& claims, const CBrick* brick) { return claims.GetClaim(brick); }
  // Small bricks, so neighbours 5 apart do not overlap.
  CBrickPtrT Small(float x, float y, int flags = 0) { return MakeBrick(Vector<float>(x, y), Vector<float>(2, 2), flags); }
};

TEST_F(PlasmaTree, ChildrenGoToTheNearestUnclaimedBricksInLevelOrderAtTheTreeSpeed) {
  CBrickPtrT source = Small(100, 300);
  CBrickPtrT hit = Small(500, 300);
  CBrickPtrT tenRight = Small(510, 300);
  CBrickPtrT tenDown = Small(500, 310);
  CBrickPtrT five = Small(495, 300);
  CBrickPtrT claimed = Small(500, 298);
  boost::intrusive_ptr<CPlasmaBullet> root = Root(source.get(), 3, TreeTimer());
  root->GetClaims()->Add(claimed.get());
  root->OnBrickEnter(source.get());
  EXPECT_FALSE(root->HasHit()) << "its own source brick is never hit";
  root->OnBrickEnter(hit.get());
  root->UpdateAll();
  EXPECT_TRUE(root->IsDead());
  const std::vector<CPlasmaBullet*> children = Children(root.get());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->GetTargetBrick().get(), five.get());
  EXPECT_EQ(children[1]->GetTargetBrick().get(), tenRight.get());
  for (CPlasmaBullet* child : children) {
    EXPECT_EQ(child->GetDepth(), 2);
    EXPECT_EQ(child->GetSourceBrick(), hit.get());
    EXPECT_TRUE(Near(child->GetPos(), hit->GetPos()));
    EXPECT_EQ(child->GetClaims(), root->GetClaims());
    EXPECT_EQ(child->GetTreeTimer(), root->GetTreeTimer());
  }
  EXPECT_TRUE(Near(children[0]->GetVelocity(), Vector<float>(-100.0f, 0.0f))) << Text(children[0]->GetVelocity());
  EXPECT_TRUE(Near(children[1]->GetVelocity(), Vector<float>(100.0f, 0.0f))) << Text(children[1]->GetVelocity());
  const CPlasmaBullet::ClaimList& claims = *root->GetClaims();
  EXPECT_EQ(Claim(claims, hit.get()), 1);
  EXPECT_EQ(Claim(claims, five.get()), 1);
  EXPECT_EQ(Claim(claims, tenRight.get()), 1);
  EXPECT_EQ(Claim(claims, tenDown.get()), 0);
  EXPECT_FALSE(root->GetTreeTimer()->Get()->IsPaused()) << "the hit resumes the tree timer";
  EXPECT_EQ(hit->GetHp(), 2);
  // A child reaching its target hands the claim on: target -1, the brick it hit +1.
  CPlasmaBullet* toFive = children[0];
  toFive->OnBrickEnter(five.get());
  toFive->UpdateAll();
  EXPECT_EQ(Claim(claims, five.get()), 1);
}

TEST_F(PlasmaTree, MakeNoChildrenAtDepthZeroOrWhenTheTreeTimeIsUp) {
  struct Case {
    const char* what;
    int depth;
    float time;
    std::size_t children;
  };
  const Case cases[] = {
      {"depth 0", 0, 1000.0f, 0u},
      {"tree time 0.001", 3, 0.001f, 0u},
      {"tree time above 0.001", 3, 0.002f, 2u},
      {"negative depth splits while time is left", -1, 1000.0f, 2u},
  };
  for (const Case& c : cases) {
    level->Reset();
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    CBrickPtrT hit = Small(500, 300);
    Small(520, 300);
    Small(540, 300);
    boost::intrusive_ptr<CPlasmaBullet> root = Root(nullptr, c.depth, TreeTimer(c.time));
    root->OnBrickEnter(hit.get());
    root->UpdateAll();
    EXPECT_EQ(Children(root.get()).size(), c.children) << c.what;
  }
}

TEST_F(PlasmaTree, AnImmortalHitDoesNoDamageYetResumesTheTimerClaimsAndSplits) {
  CBrickPtrT hit = Small(500, 300, CBrick::FlagImmortal);
  Small(520, 300);
  boost::intrusive_ptr<CPlasmaBullet> root = Root(nullptr, 2, TreeTimer());
  root->OnBrickEnter(hit.get());
  root->UpdateAll();
  EXPECT_EQ(hit->GetHp(), 3);
  EXPECT_TRUE(hit->GetEffects().empty());
  EXPECT_FALSE(root->GetTreeTimer()->Get()->IsPaused());
  EXPECT_EQ(Claim(*root->GetClaims(), hit.get()), 1);
  EXPECT_EQ(Children(root.get()).size(), 1u);
}

TEST_F(PlasmaTree, ADestroyingHitGivesTheExplosionElseTheHitSystem) {
  CBrickPtrT last = Small(500, 300);
  last->SetHp(1);
  CBrickPtrT tough = Small(600, 300);
  for (CBrick* brick : {last.get(), tough.get()}) {
    boost::intrusive_ptr<CPlasmaBullet> bullet = Root(nullptr, 0, TreeTimer());
    bullet->OnBrickEnter(brick);
    bullet->UpdateAll();
  }
  EXPECT_EQ(last->GetHp(), 0);
  ASSERT_NE(last->GetDestructionEffect(), nullptr);
  EXPECT_EQ(tough->GetHp(), 2);
  EXPECT_EQ(tough->GetDestructionEffect(), nullptr);
  int systems = 0;
  for (const CEffectPtrT& effect : tough->GetEffects()) systems += dynamic_cast<CBrickParticleSystem*>(effect.get()) ? 1 : 0;
  EXPECT_EQ(systems, 1);
}

TEST_F(PlasmaTree, IgnoresDeadBricksBricksThatIgnoreBallsAndASecondTouch) {
  CBrickPtrT dead = Small(300, 300);
  dead->SetDead(true);
  CBrickPtrT ghost = Small(400, 300, CBrick::FlagIgnoreBalls);
  CBrickPtrT first = Small(500, 300);
  CBrickPtrT second = Small(600, 300);
  boost::intrusive_ptr<CPlasmaBullet> bullet = Root(nullptr, 0, TreeTimer());
  bullet->OnBrickEnter(dead.get());
  bullet->OnBrickEnter(ghost.get());
  EXPECT_FALSE(bullet->HasHit());
  bullet->OnBrickEnter(first.get());
  bullet->OnBrickEnter(second.get());
  bullet->UpdateAll();
  EXPECT_EQ(first->GetHp(), 2);
  EXPECT_EQ(second->GetHp(), 3);
}

TEST_F(PlasmaTree, DepthNGivesAtMostNPlusOneGenerations) {
  // A row of bricks 20 apart: each bullet is made to hit its target.
  for (int i = 0; i < 12; ++i) Small(100.0f + 20.0f * static_cast<float>(i), 300);
  const int depth = 2;
  boost::intrusive_ptr<CPlasmaBullet> root = Root(nullptr, depth, TreeTimer());
  root->OnBrickEnter(level->GetBricks().front().get());
  std::vector<boost::intrusive_ptr<CPlasmaBullet>> generation{root};
  int generations = 0;
  while (!generation.empty()) {
    ++generations;
    for (const auto& bullet : generation) {
      if (!bullet->HasHit() && bullet->GetTargetBrick()) bullet->OnBrickEnter(bullet->GetTargetBrick().get());
      bullet->UpdateAll();
    }
    std::vector<boost::intrusive_ptr<CPlasmaBullet>> next;
    for (const CTriggerObjectPtrT& object : level->GetTriggerObjects())
      if (auto* plasma = dynamic_cast<CPlasmaBullet*>(object.get()))
        if (!plasma->IsDead()) next.emplace_back(plasma);
    level->SweepDeadObjects();
    generation = next;
    ASSERT_LE(generations, 10);
  }
  EXPECT_EQ(generations, depth + 1);
}

TEST_F(PlasmaTree, ClaimsAnswerAsTheListOfEntriesTheyStandFor) {
  // The plain model: one entry per claim in order; a hit raises the hit brick's first entry (or
  // appends one after the pass) and lowers every entry of the live target; claimed while any
  // entry is above 0. Random operations on six bricks, compared after each one.
  std::vector<CBrickPtrT> bricks;
  for (int i = 0; i < 6; ++i) bricks.push_back(Small(100.0f + 10.0f * static_cast<float>(i), 100.0f));
  std::vector<std::pair<const CBrick*, int>> model;
  CPlasmaBullet::ClaimList claims;
  std::uint32_t seed = 12345u;
  const auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int step = 0; step < 20000; ++step) {
    const CBrick* a = bricks[static_cast<std::size_t>(next(6))].get();
    const CBrick* b = next(4) == 0 ? nullptr : bricks[static_cast<std::size_t>(next(6))].get();
    const int op = next(10);
    if (op < 4) {
      claims.Add(a);
      model.emplace_back(a, 1);
    } else if (op < 9) {
      claims.OnHit(a, b);
      bool found = false;
      for (auto& entry : model) {
        if (!found && entry.first == a) {
          ++entry.second;
          found = true;
        }
        if (b && entry.first == b) --entry.second;
      }
      if (!found) model.emplace_back(a, 1);
    } else {
      // A split's pass over a level that has lost one brick.
      for (const CBrickPtrT& brick : bricks)
        if (brick.get() != a) claims.Visit(brick.get());
      claims.DropUnvisited();
      model.erase(std::remove_if(model.begin(), model.end(), [a](const auto& entry) { return entry.first == a; }),
                  model.end());
    }
    for (const CBrickPtrT& brick : bricks) {
      int largest = 0;
      bool any = false;
      for (const auto& entry : model)
        if (entry.first == brick.get()) {
          largest = any ? std::max(largest, entry.second) : entry.second;
          any = true;
        }
      ASSERT_EQ(claims.IsClaimed(brick.get()), any && largest > 0) << "step " << step;
      ASSERT_EQ(claims.GetClaim(brick.get()), largest) << "step " << step;
    }
  }
}

// A tree of depth -1 (three children a hit) over the level's bricks, driven generation by
// generation without the physics: every bullet in flight touches its target, except every
// third, which touches the first other live brick instead (so claims go back as well as
// forth), and a bullet whose target died touches that first live brick too. Each generation
// takes 20 ms of the tree timer and ends with the level's sweep. Returns the events in order:
// "h<i>" a brick touched, "t<i>" a child's target, "g" a generation's end (i: the brick's place
// in `bricks`).
std::string RunSplittingTree(CLevel& level, GameRig& rig, const std::vector<CBrickPtrT>& bricks,
                             const CPlasmaBullet::TreeTimerPtrT& timer, int generationsAtMost, int* generations) {
  const auto index = [&bricks](const CBrick* brick) {
    for (std::size_t i = 0; i < bricks.size(); ++i)
      if (bricks[i].get() == brick) return static_cast<int>(i);
    return -1;
  };
  const auto firstLive = [&level](const CBrick* except) -> CBrick* {
    for (const CBrickPtrT& brick : level.GetBricks())
      if (!brick->IsDead() && brick.get() != except) return brick.get();
    return nullptr;
  };
  std::string events;
  int touches = 0;
  *generations = 0;
  for (;;) {
    std::vector<boost::intrusive_ptr<CPlasmaBullet>> flying;
    for (const CTriggerObjectPtrT& object : level.GetTriggerObjects())
      if (auto* plasma = dynamic_cast<CPlasmaBullet*>(object.get()))
        if (!plasma->IsDead() && !plasma->HasHit()) flying.emplace_back(plasma);
    if (flying.empty() || *generations >= generationsAtMost) break;
    ++*generations;
    std::vector<const CPlasmaBullet*> before;
    for (const auto& bullet : flying) before.push_back(bullet.get());
    for (const auto& bullet : flying) {
      const CBrickPtrT& target = bullet->GetTargetBrick();
      CBrick* touched = target && !target->IsDead() && touches++ % 3 != 2
                            ? target.get()
                            : firstLive(target ? target.get() : bullet->GetSourceBrick());
      if (touched == bullet->GetSourceBrick()) touched = firstLive(touched);
      if (!touched) continue;
      events += "h" + std::to_string(index(touched)) + " ";
      bullet->OnBrickEnter(touched);
      bullet->UpdateAll();
    }
    for (const CTriggerObjectPtrT& object : level.GetTriggerObjects())
      if (auto* plasma = dynamic_cast<CPlasmaBullet*>(object.get()))
        if (!plasma->IsDead() && std::find(before.begin(), before.end(), plasma) == before.end())
          events += "t" + std::to_string(index(plasma->GetTargetBrick().get())) + " ";
    events += "g ";
    // Bullets that had nothing left to touch stay in flight: the tree is over.
    if (!timer->Get() || timer->Get()->GetTime() <= 0.001f) break;
    rig.Advance(20.0);
    level.SweepDeadObjects();
  }
  return events;
}

TEST_F(PlasmaTree, ANegativeDepthTreeHitsAndTargetsTheSameBricksInTheSameOrder) {
  std::vector<CBrickPtrT> bricks;
  for (int i = 0; i < 12; ++i)
    bricks.push_back(Small(300.0f + 20.0f * static_cast<float>(i % 4), 200.0f + 15.0f * static_cast<float>(i / 4),
                           i == 5 ? CBrick::FlagImmortal : 0));
  const CPlasmaBullet::TreeTimerPtrT timer = TreeTimer(200.0f);
  boost::intrusive_ptr<CPlasmaBullet> root = Root(nullptr, -1, timer, 3);
  int generations = 0;
  const std::string events = RunSplittingTree(*level, rig, bricks, timer, 100, &generations);
  EXPECT_EQ(events,
            "h0 t4 t1 t5 g h4 h1 h1 t8 t9 t6 t2 t10 t3 t5 t7 t11 g h8 h9 h0 h2 h10 h0 h5 h7 h2 t6 t3 t5 t11 g h6 h3 h1 "
            "h11 t6 t5 t3 g h6 h2 h3 t11 t6 t5 g h11 h3 h5 t3 t6 t11 g h4 h6 h4 t5 t11 g h5 h11 t5 g h7 t5 g h5 g ");
  EXPECT_EQ(generations, 10);
}

TEST_F(PlasmaTree, ANegativeDepthTreeOverFifteenHundredBricksEnds) {
  std::vector<CBrickPtrT> bricks;
  for (int i = 0; i < 1500; ++i)
    bricks.push_back(Small(20.0f + 20.0f * static_cast<float>(i % 50), 20.0f + 20.0f * static_cast<float>(i / 50)));
  const CPlasmaBullet::TreeTimerPtrT timer = TreeTimer(3000.0f);
  boost::intrusive_ptr<CPlasmaBullet> root = Root(nullptr, -1, timer, 3);
  int generations = 0;
  const std::string events = RunSplittingTree(*level, rig, bricks, timer, 200, &generations);
  EXPECT_GT(generations, 10);
  EXPECT_LT(level->GetBricks().size(), 1500u) << "the tree destroyed bricks";
  // One record a brick, and none for the bricks swept before the last split.
  EXPECT_LE(root->GetClaims()->GetSize(), 1500u);
}

TEST_F(PlasmaTree, ABulletThatTouchesNothingStillLeavesThePlayfield) {
  boost::intrusive_ptr<CPlasmaBullet> bullet = Root(nullptr, 2, TreeTimer());
  bullet->SetPos(1044.0f, 300.0f);
  bullet->UpdateAll();
  EXPECT_FALSE(bullet->IsDead());
  bullet->SetPos(1100.0f, 300.0f);
  bullet->UpdateAll();
  EXPECT_TRUE(bullet->IsDead());
}

TEST_F(PlasmaTree, HandsAPausedCopyOfItsParticlesToTheLevelWhenSwept) {
  boost::intrusive_ptr<CPlasmaBullet> bullet = Root(nullptr, 2, TreeTimer());
  bullet->SetDead(true);
  level->UpdateAll();
  ASSERT_EQ(SystemsAt(250), 1);
  const CCompositeParticleSystemPtrT& copy = level->GetParticleSystems().back();
  EXPECT_TRUE(copy->IsEmissionPaused());
  ASSERT_EQ(copy->GetSystemCount(), 2);
  EXPECT_FALSE(copy->IsSystemVisible(1));
}

}  // namespace
}  // namespace q5::test
