// The chain lightning on a 1024 x 768 level with the board at x 500: its first target, the growth
// and retraction clocks, the corrections of its keys, spent immortal bricks, the choice of the
// next brick, bricks killed by other means, the sound per growth attempt, its end, and the gun's
// definition outliving a reload of the effects settings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "game/kinds/weapons/ChainLightning.h"
#include "tests/kinds/BoltScene.h"

namespace q5::test {
namespace {

using CChain = CChainLightingGunEffect::CChainLightingEffect;

// Drives chain lightnings frame by frame and reads their points, where index 0 is the newest. A
// chain starts with a point on the board and one on a brick or the border; the creation clock adds
// points at the head, and the destroy clock removes them from the tail, killing the brick passed.
// Tests hold their own pointer to the chain, so it can still be read after the level drops it.
class ChainLightningScene : public BoltKindsScene {
 protected:
  // Loading comes before adding, so the keys are known when the chain starts; its first two points
  // can be read as soon as this returns, before any frame.
  boost::intrusive_ptr<CChain> Chain(const std::string& attributes) {
    boost::intrusive_ptr<CChain> chain(new CChain(L"chain_lighting_effect"));
    chain->Load(Element("<effect " + attributes + "/>"));
    EXPECT_TRUE(level->AddEffect(chain));
    return chain;
  }
  // Frames of 101 ms: a growth in each (creation delay 100), a retraction in every second one
  // (destroy delay 200).
  void Frames(int count, double ms = 101.0) {
    for (int i = 0; i < count; ++i) LevelFrame(ms);
  }
  // Bricks on the row y 300 at x 500, 600, ... (the first straight above the board).
  std::vector<CBrickPtrT> Row(int count, int firstFlags = 0) {
    // The spacing of 100 matches the lighting step of 100 used by several tests, which makes the
    // next brick in the row the best choice.
    std::vector<CBrickPtrT> row;
    for (int i = 0; i < count; ++i)
      row.push_back(MakeBrick(Vector<float>(500.0f + 100.0f * i, 300.0f), i == 0 ? firstFlags : 0));
    return row;
  }
  // The checked access throws if the chain is shorter than the test expects.
  static int Kind(const CChain& chain, std::size_t fromNewest) {
    return chain.GetPoints().at(fromNewest).kind;
  }
};

TEST_F(ChainLightningScene, TheFirstTargetIsTheLowestBrickAboveTheBoard) {
  MakeBrick(Vector<float>(520.0f, 200.0f));
  // The strip reaches 50 to either side of the board's x, so 470 is inside and 300 is not. Of the
  // bricks inside, the greatest y wins, and being immortal does not rule a brick out.
  const CBrickPtrT lowest = MakeBrick(Vector<float>(470.0f, 400.0f), CBrick::FlagImmortal);
  MakeBrick(Vector<float>(550.0f, 600.0f));  // on the strip's edge: outside
  MakeBrick(Vector<float>(300.0f, 650.0f));
  const auto chain = Chain("time=\"1000\"");
  ASSERT_EQ(chain->GetPoints().size(), 2u);
  EXPECT_EQ(Kind(*chain, 1), CChain::PointBoard);
  EXPECT_EQ(Kind(*chain, 0), CChain::PointBrick);
  EXPECT_EQ(chain->GetPoints()[0].brick, lowest);
  ASSERT_TRUE(chain->GetPoints()[0].bolt);
  // The bolt is stored with the newer of its two points and runs from the older one, here from the
  // board up to the brick.
  EXPECT_FLOAT_EQ(chain->GetPoints()[0].bolt->GetStart().X, 500.0f);
  EXPECT_FLOAT_EQ(chain->GetPoints()[0].bolt->GetEnd().Y, 400.0f);
}

TEST_F(ChainLightningScene, WithoutABrickAboveItEndsOnTheTopBorder) {
  MakeBrick(Vector<float>(200.0f, 300.0f));
  struct Case {
    const char* delay;
    double frame;
    int steps;
  };
  // A frame of 50 ms does not reach the delay of 100, and the border then ends the growth before
  // its first step. With a delay of 10 the first frame still counts one step, not the five that
  // would fit.
  const Case cases[] = {{"100", 50.0, 0}, {"10", 50.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    const auto chain = Chain(std::string("time=\"1000\" creation_new_point_delay=\"") + c.delay + "\"");
    ASSERT_EQ(chain->GetPoints().size(), 2u);
    EXPECT_EQ(Kind(*chain, 0), CChain::PointBorder);
    EXPECT_FLOAT_EQ(chain->GetPoints()[0].position.X, 500.0f);
    EXPECT_FLOAT_EQ(chain->GetPoints()[0].position.Y, 0.0f);
    LevelFrame(c.frame);
    EXPECT_EQ(chain->GetStepsDone(), c.steps);
    if (c.steps == 0) {
      EXPECT_FLOAT_EQ(chain->GetLifeTime(), 0.0f) << "the border stops the growth";
      // Together the two frames make up the 100 ms of the delay, so a growth still running would
      // step here.
      LevelFrame(c.frame);
      EXPECT_EQ(chain->GetStepsDone(), 0);
    }
    // The chain is removed so that the next case starts without it.
    level->RemoveAllEffects();
  }
}

TEST_F(ChainLightningScene, GrowsAtTheHeadAndKillsTheBricksItsTailPasses) {
  const auto row = Row(6);
  const auto chain = Chain("time=\"2000\" min_lighting_step=\"100\" max_lighting_step=\"100\"");
  // The chain starts with 2 points and gains one per frame, and every second frame also removes
  // one: 3, then 4 - 1 = 3, 4, 5 - 1 = 4, 5. The first removal takes the board's point, so the
  // first brick is passed only in frame 4.
  const std::size_t points[] = {3, 3, 4, 4, 5};
  for (std::size_t frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
    Frames(1);
    EXPECT_EQ(chain->GetPoints().size(), points[frame]);
    EXPECT_EQ(chain->GetStepsDone(), static_cast<int>(frame + 1));
    EXPECT_EQ(chain->GetPoints()[0].brick, row[frame + 1]) << "the next brick 100 on";
    EXPECT_EQ(row[0]->IsDead(), frame >= 3) << "the first brick dies with the second retraction";
    EXPECT_FALSE(row[1]->IsDead());
  }
  // Forty frames of 101 ms go well past the life time of 2000, so the chain has ended and its tail
  // has passed the whole row.
  Frames(40);
  EXPECT_TRUE(chain->IsFinished() || LevelEffects<CChain>().empty());
  for (const CBrickPtrT& brick : row) EXPECT_TRUE(brick->IsDead() || !Listed(brick)) << "every brick passed";
}

TEST_F(ChainLightningScene, KeysAreCorrectedAsTheyAreRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  (void)nan;
  struct Case {
    const char* attributes;
    float creation, destroy, radius;
    int steps;
  };
  // The destroy delay is raised to the creation delay when it is smaller: 50 becomes 100, and the
  // default of 200 becomes 300 under a creation delay of 300. Negative values become 0, while NaN
  // gives the default.
  const Case cases[] = {
      {"", 100.0f, 200.0f, 50.0f, 10},
      {"destroy_last_point_delay=\"50\"", 100.0f, 100.0f, 50.0f, 10},
      {"creation_new_point_delay=\"-5\" destroy_last_point_delay=\"-5\"", 0.0f, 0.0f, 50.0f, 10},
      {"vertical_hit_radius=\"-3\" steps_limit=\"-2\"", 100.0f, 200.0f, 0.0f, 0},
      {"creation_new_point_delay=\"nan\" destroy_last_point_delay=\"nan\" vertical_hit_radius=\"nan\"", 100.0f,
       200.0f, 50.0f, 10},
      {"creation_new_point_delay=\"300\"", 300.0f, 300.0f, 50.0f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // This chain is only loaded and never added to the level, so the values read are those left by
    // the key corrections.
    boost::intrusive_ptr<CChain> chain(new CChain(L"chain"));
    chain->Load(Element(std::string("<effect ") + c.attributes + "/>"));
    EXPECT_FLOAT_EQ(chain->GetCreationDelay(), c.creation);
    EXPECT_FLOAT_EQ(chain->GetDestroyDelay(), c.destroy);
    EXPECT_FLOAT_EQ(chain->GetVerticalHitRadius(), c.radius);
    EXPECT_EQ(chain->GetStepsLimit(), c.steps);
  }
}

TEST_F(ChainLightningScene, WithoutStepsItStaysTwoPointsAndStillRetracts) {
  const auto row = Row(3);
  const auto chain = Chain("time=\"2000\" steps_limit=\"0\"");
  for (int frame = 0; frame < 3; ++frame) {
    Frames(1);
    EXPECT_LE(chain->GetPoints().size(), 2u);
  }
  // The fourth frame brings the second retraction: the first took the board's point, this one
  // passes the first brick. The second brick was never reached because no step was allowed.
  Frames(1);
  EXPECT_TRUE(row[0]->IsDead());
  EXPECT_FALSE(row[1]->IsDead());
  EXPECT_EQ(chain->GetStepsDone(), 0);
}

TEST_F(ChainLightningScene, ASpentImmortalBrickSurvivesAndIsNeverChosenAgain) {
  const auto row = Row(2, CBrick::FlagImmortal);
  const auto chain = Chain("time=\"2000\" steps_limit=\"1\"");
  // The second retraction, in frame 4, passes the immortal brick, which goes onto the spent list
  // instead of dying.
  Frames(4);
  EXPECT_FALSE(row[0]->IsDead());
  ASSERT_EQ(chain->GetSpentBricks().size(), 1u);
  EXPECT_EQ(chain->GetSpentBricks()[0].brick, row[0]);
  // Mortal again, it is still spent for this chain.
  row[0]->ClearFlag(CBrick::FlagImmortal);
  // The search starts at the spent brick's own position, where it would be the closest candidate.
  chain->AddNextPoint(Vector<float>(500.0f, 300.0f));
  for (const auto& point : chain->GetPoints()) EXPECT_NE(point.brick, row[0]);
}

TEST_F(ChainLightningScene, TheNextBrickIsTheOneClosestToTheWantedJumpInsideTheLevel) {
  const CBrickPtrT near = MakeBrick(Vector<float>(500.0f, 180.0f));
  const CBrickPtrT far = MakeBrick(Vector<float>(800.0f, 300.0f));
  const CBrickPtrT outside = MakeBrick(Vector<float>(1030.0f, 300.0f));
  const CBrickPtrT above = MakeBrick(Vector<float>(500.0f, -20.0f));
  MakeBrick(Vector<float>(500.0f, 320.0f), CBrick::FlagImmortal);  // lower, but the first target
  struct Case {
    const char* steps;
    Vector<float> from;
    CBrickPtrT wanted;
  };
  // Equal minimum and maximum steps fix the wanted jump. From 500, 300 the distances are 120 to
  // near and 300 to far, so a jump of 0 picks near and 300 picks far. From 1020, 300 the brick at
  // 1030 is only 10 away but lies beyond the width of 1024, so far wins at 220; from the top
  // border the brick at y -20 is passed over in the same way.
  const Case cases[] = {
      {"min_lighting_step=\"0\" max_lighting_step=\"0\"", Vector<float>(500.0f, 300.0f), near},
      {"min_lighting_step=\"300\" max_lighting_step=\"300\"", Vector<float>(500.0f, 300.0f), far},
      {"min_lighting_step=\"0\" max_lighting_step=\"0\"", Vector<float>(1020.0f, 300.0f), far},
      {"min_lighting_step=\"0\" max_lighting_step=\"0\"", Vector<float>(500.0f, 0.0f), near},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " from " << c.from.X << ", " << c.from.Y);
    const auto chain = Chain(std::string("time=\"1000\" ") + c.steps);
    // The point is added by a direct call with no frame run, so the clocks play no part in the
    // choice.
    chain->AddNextPoint(c.from);
    EXPECT_EQ(chain->GetPoints().front().brick, c.wanted);
    for (const auto& point : chain->GetPoints()) {
      EXPECT_NE(point.brick, outside);
      EXPECT_NE(point.brick, above);
    }
    level->RemoveAllEffects();
  }
}

TEST_F(ChainLightningScene, ABrickKilledMeanwhileLeavesTheChainAndItsBoltDissolves) {
  const auto row = Row(4);
  const auto chain = Chain("time=\"2000\" min_lighting_step=\"100\" max_lighting_step=\"100\"");
  Frames(1);
  ASSERT_EQ(chain->GetPoints().size(), 3u);  // row[1], row[0], board
  const std::size_t before = level->GetParticleSystems().size();
  // The brick dies through its hit points, without the chain having passed it.
  row[0]->SetHp(0);
  ASSERT_TRUE(row[0]->IsDead());
  // Ten ms are too short for another growth or retraction, so the point can only go because its
  // brick is dead.
  LevelFrame(10.0);
  for (const auto& point : chain->GetPoints()) EXPECT_NE(point.brick, row[0]);
  ASSERT_EQ(level->GetParticleSystems().size(), before + 3) << "the bolt to row[1] dissolves";
  int layered = 0;
  for (const auto& system : level->GetParticleSystems()) layered += system->GetLayer() == 230;
  // The three new systems are the dissolving bolt, and they are the only ones on layer 230.
  EXPECT_EQ(layered, 3);
}

TEST_F(ChainLightningScene, TheSoundPlaysAtEveryGrowthAttempt) {
  Row(3);
  const auto chain = Chain("time=\"2000\" sound=\"zap\" min_lighting_step=\"100\" max_lighting_step=\"100\"");
  const unsigned first = ProbeHandle();
  ASSERT_NE(first, 0u);
  Frames(5);  // two growths with bricks, three without a brick left
  const unsigned last = ProbeHandle();
  EXPECT_EQ(chain->GetStepsDone(), 5);
  // Handles rise by one per sound, and each probe takes one itself: if the first probe got 7, five
  // sounds get 8 to 12 and the last probe 13, and 13 - 7 - 1 = 5.
  EXPECT_EQ(last - first - 1, 5u);
}

TEST_F(ChainLightningScene, TheGunsDefinitionOutlivesAReloadOfTheEffects) {
  LoadEffects("<effect id=\"b_chain\" type=\"chain_lighting_gun_effect\" name=\"chain_lighting_gun_effect\""
              " ammo=\"3\" reload_delay=\"100\" steps_limit=\"4\" creation_new_point_delay=\"70\""
              " effect_image_chain_lighting=\"b_chain_gun\" time=\"500\"/>");
  // The gun is made before its element is removed, so it has to keep the definition alive itself;
  // the chain is loaded from it only when the gun fires.
  const auto gun = Make<CChainLightingGunEffect>(L"b_chain");
  ASSERT_TRUE(gun);
  ASSERT_TRUE(board->AddBoardEffect(gun));
  // The settings are reloaded: the old element goes.
  wz::core::CSettingsGroup* effects = rig.GetSettings().GetChildRef(L"Effects");
  ASSERT_NE(effects, nullptr);
  const wz::core::CSettingsGroup* old = effects->GetChildByAttributeRef(L"effect", L"id", L"b_chain");
  ASSERT_NE(old, nullptr);
  effects->RemoveChild(old);
  Row(2);
  Press();
  Tick(401.0);
  Release();
  const auto chains = LevelEffects<CChain>();
  ASSERT_EQ(chains.size(), 1u);
  // 4 and 70 differ from the defaults of 10 and 100, so they can only have come from the removed
  // element.
  EXPECT_EQ(chains[0]->GetStepsLimit(), 4);
  EXPECT_FLOAT_EQ(chains[0]->GetCreationDelay(), 70.0f);
  EXPECT_FLOAT_EQ(chains[0]->GetLifeTime(), 500.0f);
}

TEST_F(ChainLightningScene, DamagedDefinitionsStayFinite) {
  Row(5);
  // The cases mix NaN, infinity, negative times and huge numbers. With both delays 0 and a limit
  // of two billion steps, a frame must still come to an end.
  const char* const cases[] = {
      "time=\"nan\" min_lighting_step=\"nan\" max_lighting_step=\"inf\"",
      "time=\"1e30\" steps_limit=\"2000000000\" creation_new_point_delay=\"0\" destroy_last_point_delay=\"0\"",
      "time=\"-50\" board_lighting_point_offset=\"nan 3\" vertical_hit_radius=\"1e38\"",
      "time=\"300\" min_lighting_step=\"-1e30\" max_lighting_step=\"1e30\" use_border_as_last_point=\"true\"",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const auto chain = Chain(std::string(c));
    Frames(30, 20.0);
    for (const auto& point : chain->GetPoints()) {
      EXPECT_TRUE(std::isfinite(point.position.X) && std::isfinite(point.position.Y));
      // A point may have no bolt, so it is checked before its angle is read.
      if (point.bolt) { EXPECT_TRUE(std::isfinite(point.bolt->GetAngle())); }
    }
    // Nothing is compared here; the drawing only has to get through with whatever points are left.
    chain->PostDraw1(renderer.get());
    level->RemoveAllEffects();
  }
}

}  // namespace
}  // namespace q5::test
