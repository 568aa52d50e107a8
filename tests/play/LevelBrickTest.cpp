// The brick inside a running level: its hooks in the level's Lua state, its destruction (score,
// destroy hook, bonus), its hit feedback, its key states on the level's paths, its flags, and the
// level's script calls that hand objects over.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/base/TextConv.h"
#include "game/data/ControlState.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/play/Level.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Exercises a brick through its life in a level: loading with numbered hooks, collisions,
// animation along a path, death, feedback, score and bonus. Unlike a shared fixture level, each
// test builds its own, and calls Init on it when it needs a fresh Lua state, paths or a bonus
// table. Collisions only queue hooks; UpdateAll runs them, sweeps dead bricks and finishes those
// whose feedback has ended, so checks are placed before and after such passes. Hook numbers, the
// brick registry, application settings, brick templates and the random generator are shared
// between levels, so the tests reset, seed or clean up what they touch.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

// The body goes inside the level element, so a test can add just the paths or bonus chances it
// needs; empty gives a bare level.
std::unique_ptr<le::CLevelData> Record(const std::string& body = "") {
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml = "<?xml version=\"1.0\"?><level>" + body + "</level>";
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  return record;
}

// Scripts as the record keeps them: on brick collision, on ball collision, on destroy.
le::Brick ScriptedBrick(const std::string& brickHit, const std::string& ballHit, const std::string& destroy) {
  le::Brick r;
  r.Size = Vector<float>(40.0f, 20.0f);
  r.PhysicalState = CPhysicsBody::PhysicalStatic;
  r.scripts[CBrick::HookBrickCollision] = brickHit;
  r.scripts[CBrick::HookBallCollision] = ballHit;
  r.scripts[CBrick::HookDestroy] = destroy;
  return r;
}

// A feedback that runs until told to stop, counting its calls.
class SwitchFeedback : public CBrickFeedbackStrategy {
 public:
  void OnHit() override { ++hits; }
  void Update() override { ++updates; }
  bool IsActive() const override { return running; }
  // The test flips this from outside to choose the pass in which a dead brick may be finished.
  bool running = true;
  int hits = 0;
  int updates = 0;
};

class LevelBrick : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
  }
  // A false expression raises a Lua error and so makes Run return false. The level is a parameter
  // because the fixture has none of its own.
  static bool Holds(CLevel& level, const std::string& expression) {
    return level.GetLua()->Run("if not (" + expression + ") then error([[does not hold: " + expression + "]]) end");
  }
  // The level's bricks in making order (the list holds them newest first).
  static std::vector<CBrick*> Bricks(const CLevel& level) {
    std::vector<CBrick*> bricks;
    for (const CBrickPtrT& brick : level.GetBricks()) bricks.insert(bricks.begin(), brick.get());
    return bricks;
  }
  CPlayer player;
  NoMakers makers;
};

TEST_F(LevelBrick, HooksAreNumberedPerBrickWithScriptsAndRestartWithEachLevel) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(), makers);
  le::Layer layer;
  // The four bricks cover a destroy hook only, a ball hook only, no hooks and all three. A number
  // is spent only on a brick that has a script, so the third takes none and the fourth gets 2, not
  // 3.
  layer.bricks.push_back(ScriptedBrick("", "", "a = 1"));
  layer.bricks.push_back(ScriptedBrick("", "b = 1", ""));
  layer.bricks.push_back(ScriptedBrick("", "", ""));
  layer.bricks.push_back(ScriptedBrick("c = 1", "d = 1", "e = 1"));
  level.LoadObjects(layer, makers);

  struct Expected {
    const char* brickHit;
    const char* ballHit;
    const char* destroy;
  };
  const Expected expected[] = {
      {"", "", "brick_script0_destroy"},
      {"", "brick_script1_ballcoll", ""},
      {"", "", ""},
      {"brick_script2_brickcoll", "brick_script2_ballcoll", "brick_script2_destroy"},
  };
  const std::vector<CBrick*> bricks = Bricks(level);
  // The loop below indexes the expected table by brick, so a wrong count must stop the test here.
  ASSERT_EQ(bricks.size(), 4u);
  for (std::size_t i = 0; i < bricks.size(); ++i) {
    SCOPED_TRACE("brick " + std::to_string(i));
    EXPECT_EQ(bricks[i]->GetHookName(CBrick::HookBrickCollision), expected[i].brickHit);
    EXPECT_EQ(bricks[i]->GetHookName(CBrick::HookBallCollision), expected[i].ballHit);
    EXPECT_EQ(bricks[i]->GetHookName(CBrick::HookDestroy), expected[i].destroy);
  }
  EXPECT_TRUE(Holds(level, "type(brick_script0_destroy) == 'function' and type(brick_script1_ballcoll) == 'function'"));
  // A brick gets functions only for the scripts it has: number 1 has a ball hook, so its destroy
  // function does not exist.
  EXPECT_TRUE(Holds(level, "brick_script1_destroy == nil and type(brick_script2_brickcoll) == 'function'"));
  // The counter holds the next free number: 0, 1 and 2 are taken.
  EXPECT_EQ(CBrick::GetHookCounter(), 3);

  // A second Init on the same level restarts the numbering and leaves none of the old functions in
  // Lua. Without that, a new brick with number 0 could meet a function of the last level.
  level.Init(*Record(), makers);
  EXPECT_EQ(CBrick::GetHookCounter(), 0);
  EXPECT_TRUE(Holds(level, "brick_script0_destroy == nil"));
}

TEST_F(LevelBrick, CollisionHooksWaitForTheNextThreadPassAndGetTheObjects) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(), makers);
  le::Layer layer;
  // Inside a hook, "self" is the brick that owns it, "brick" is the other brick and "ball" is the
  // ball. The scores 7 and 9 tell the two bricks apart in the results.
  layer.bricks.push_back(
      ScriptedBrick("other_score = brick.GetScore()", "ball_dead = ball.IsDead(); own_score = self.GetScore()", ""));
  layer.bricks.back().Score = 7;
  layer.bricks.push_back(ScriptedBrick("", "", ""));
  layer.bricks.back().Score = 9;
  level.LoadObjects(layer, makers);
  const std::vector<CBrick*> bricks = Bricks(level);
  CBallPtrT ball(new CBall(nullptr));

  bricks[0]->RunBallCollisionScript(ball.get());
  bricks[0]->OnBrickContact(bricks[1]);
  bricks[1]->OnBrickContact(bricks[0]);  // no hook: nothing starts
  // Both hooks have been started but have not run yet, so their globals are still nil.
  EXPECT_TRUE(Holds(level, "own_score == nil and other_score == nil"));
  level.UpdateAll();
  EXPECT_TRUE(Holds(level, "own_score == 7 and ball_dead == false and other_score == 9"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

TEST_F(LevelBrick, AHookThatOutlivesItsBrickStillReachesIt) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(), makers);
  le::Layer layer;
  // Wait(0) suspends the hook until a later pass, so its second line runs after the brick has been
  // swept.
  layer.bricks.push_back(ScriptedBrick("Wait(0)\nlate_score = self.GetScore()", "", ""));
  layer.bricks.back().Score = 11;
  layer.bricks.push_back(ScriptedBrick("", "", ""));
  level.LoadObjects(layer, makers);
  {
    // The raw pointers are confined to this block because the next pass takes both bricks out of
    // the level.
    const std::vector<CBrick*> bricks = Bricks(level);
    bricks[0]->OnBrickContact(bricks[1]);
    bricks[0]->SetDead(true);
    bricks[1]->SetDead(true);
  }
  level.UpdateAll();  // the hook passes its first wait; the bricks leave the level
  EXPECT_EQ(level.EnumBricks(), 0);
  level.UpdateAll();  // the hook resumes after its brick left
  // Reading the score through "self" two passes later shows that the brick can still be reached
  // after the level let it go.
  EXPECT_TRUE(Holds(level, "late_score == 11"));
}

TEST_F(LevelBrick, ADestroyedBrickPaysRunsItsHookAndDropsABonus) {
  ScriptFolder scripts;
  // Thrown at 100 to 200 units a second, 60 +- 20 degrees from the x axis (mirrored for the
  // second half of the side draws).
  const std::string bonusConstants =
      "<?xml version=\"1.0\"?><bonus min_fall_speed=\"3\" max_fall_speed=\"3\">"
      "<speeds min_start_speed=\"100\" max_start_speed=\"200\"/><direction direction=\"60\" spread=\"40\"/>"
      "</bonus>";
  // This group is shared by the whole process, so the bonus constants are removed again at the end
  // of the test.
  wz::core::CSettingsGroup& constants = *wz::core::GetAppSettings().GetChildRef(L"Constants");
  ASSERT_TRUE(wz::core::ParseXmlBuffer(constants, bonusConstants.data(), bonusConstants.size()));
  // A bonus without an entry in "Bonuses" is dead at once.
  const std::string entries = "<?xml version=\"1.0\"?><Bonuses><bonus id=\"extra_life\"/></Bonuses>";
  ASSERT_TRUE(wz::core::GetAppSettings().LoadXmlString(entries));
  CLevel level(player, false);
  level.Init(*Record(), makers);
  le::Layer layer;
  layer.bricks.push_back(ScriptedBrick("", "", "destroyed = self.GetScore()"));
  layer.bricks.back().Score = 25;
  layer.bricks.back().Pos = Vector<float>(120.0f, 80.0f);
  // With one entry at a chance of 100, the draw cannot miss; only the random numbers of the throw
  // vary.
  layer.bricks.back().bonuses[L"extra_life"] = 100.0f;
  layer.bricks.push_back(ScriptedBrick("", "", ""));
  layer.bricks.back().Score = 5;
  level.LoadObjects(layer, makers);
  player.SetScore(100);
  for (CBrick* brick : Bricks(level)) brick->SetDead(true);
  const std::uint32_t seed = 7;
  // Seeding directly before the pass lets the test replay the same sequence below and work out the
  // expected throw.
  wz::misc::SRand(seed);
  level.UpdateAll();

  // The player had 100, and the two bricks pay 25 and 5.
  EXPECT_EQ(player.GetScore(), 130);
  // The destroy hook has already run within the same pass that removed the brick, unlike a hook
  // that waits.
  EXPECT_TRUE(Holds(level, "destroyed == 25"));
  ASSERT_EQ(level.GetBonuses().size(), 1u);  // the brick without a chance list drops nothing
  const CBonusPtrT& bonus = level.GetBonuses().front();
  EXPECT_EQ(bonus->GetId(), L"extra_life");
  EXPECT_NEAR(bonus->GetPos().X, 120.0f, 1e-3f);
  EXPECT_NEAR(bonus->GetPos().Y, 80.0f, 1e-3f);
  EXPECT_EQ(bonus->GetLevel(), &level);
  // Thrown: after the brick's two draws (the bonus, the fall speed) come the throw's three
  // (speed, side, angle).
  wz::misc::SRand(seed);
  // The two skipped numbers must match the draws made before the throw. The fall speed uses one
  // even though its minimum and maximum are both 3, so leaving it out would shift the three values
  // below.
  wz::misc::Rand();
  wz::misc::Rand();
  float r[3];
  for (float& value : r) value = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  // This is 3.1415 / 180, not an exact conversion, so that the expected velocity matches the
  // game's to 0.001.
  const float degree = 0.017452778f;
  // A draw of 0 gives 100 and a draw of 1 gives 200.
  const float speed = 100.0f + r[0] * 100.0f;
  // Mirroring 60 degrees about the vertical gives 180 - 60 = 120.
  const float base = r[1] < 0.5f ? 60.0f * degree : 120.0f * degree;
  // The spread of 40 is centred on the base: a draw of 0 adds 20 degrees, 0.25 adds 10, 0.5 adds
  // nothing and 1 takes 20 away.
  const float angle = base + 20.0f * degree - r[2] * 40.0f * degree;
  EXPECT_NEAR(bonus->GetBody().GetVelocity().X, std::cos(angle) * speed, 1e-3f);
  EXPECT_NEAR(bonus->GetBody().GetVelocity().Y, std::sin(angle) * speed, 1e-3f);
  // Both entries live in the shared settings; left there, they would give later tests a bonus
  // table and throw speeds they did not ask for.
  constants.RemoveChild(constants.GetChildRef(L"bonus"));
  wz::core::GetAppSettings().RemoveChild(wz::core::GetAppSettings().GetChildRef(L"Bonuses"));
}

TEST_F(LevelBrick, TheChanceTableIsWalkedInIdOrder) {
  // The map sorts by id, so a_fast comes first although it is written second.
  const std::map<std::wstring, float> table = {{L"b_slow", 20.0f}, {L"a_fast", 10.0f}};
  const struct {
    float draw;
    const wchar_t* id;
  } cases[] = {{0.0f, L"a_fast"}, {10.0f, L"a_fast"}, {10.01f, L"b_slow"}, {25.0f, L"b_slow"}, {95.0f, L"b_slow"}};
  for (const auto& c : cases) EXPECT_EQ(CBonus::DrawFromTable(table, c.draw), c.id) << "draw " << c.draw;
  // An empty table has no last id to fall back on and gives an empty one.
  EXPECT_EQ(CBonus::DrawFromTable({}, 5.0f), L"");
}

TEST_F(LevelBrick, ARandomBonusDrawsItsIdFromTheLevelsTable) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record("<random_bonus id=\"slow_ball\" chance=\"100\"/>"), makers);
  // The id "random_bonus" asks for a draw; being added to a level replaces it with one from that
  // level's table. Other ids stay as they are, which the plain bonus shows.
  CBonusPtrT random(new CBonus(nullptr, L"random_bonus", Vector<float>(10.0f, 10.0f), 0.0f));
  CBonusPtrT plain(new CBonus(nullptr, L"fast_ball", Vector<float>(10.0f, 10.0f), 0.0f));
  level.AddBonus(random);
  level.AddBonus(plain);
  EXPECT_EQ(random->GetId(), L"slow_ball");
  EXPECT_EQ(plain->GetId(), L"fast_ball");

  // A bonus that is not in a level keeps its id.
  CBonusPtrT alone(new CBonus(nullptr, L"random_bonus", Vector<float>(), 0.0f));
  // Calling the notification directly, with no level set, leaves no table to draw from.
  alone->OnAddedToLevel();
  EXPECT_EQ(alone->GetId(), L"random_bonus");
}

TEST_F(LevelBrick, RunningFeedbackKeepsADeadBrickUntilItEnds) {
  CLevel level(player, false);
  CBrickPtrT brick(new CBrick(nullptr));
  brick->SetScore(3);
  // The feedback is shared with the brick, so the test can still switch it and read its counters
  // after the level takes the brick.
  auto feedback = std::make_shared<SwitchFeedback>();
  brick->SetFeedbackStrategy(feedback);
  level.AddBrick(brick);

  EXPECT_TRUE(brick->TriggerFeedback());
  EXPECT_EQ(feedback->hits, 1);
  brick->SetDead(true);
  EXPECT_FALSE(brick->IsReadyToRemove());
  level.UpdateAll();
  // The first pass moves the dead brick from the normal list to the dying one. It is gone for
  // EnumBricks, but not finished, so no points have been paid.
  EXPECT_EQ(level.EnumBricks(), 0);
  ASSERT_EQ(level.GetDyingBricks().size(), 1u);
  EXPECT_EQ(player.GetScore(), 0);
  level.UpdateAll();
  EXPECT_EQ(feedback->updates, 2);  // updated in both lists
  feedback->running = false;
  level.UpdateAll();
  EXPECT_TRUE(level.GetDyingBricks().empty());
  EXPECT_EQ(player.GetScore(), 3);
  level.UpdateAll();
  EXPECT_EQ(player.GetScore(), 3);  // destroyed once

  CBrickPtrT plain(new CBrick(nullptr));
  // Without a strategy there is nothing to trigger, and the call says so with false.
  EXPECT_FALSE(plain->TriggerFeedback());
}

TEST_F(LevelBrick, KeyStatesFollowTheLevelsPathAndBlend) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record("<path id=\"3\" name=\"Path 3\"><point x=\"0\" y=\"0\"/><point x=\"100\" y=\"0\"/></path>"),
             makers);
  ASSERT_EQ(level.GetPaths().size(), 1u);
  le::Brick record;
  record.Size = Vector<float>(40.0f, 20.0f);
  // Despite the name of the field, the path is looked up by its name, "Path 3", and not by its id,
  // "3".
  record.animation.pathId = L"Path 3";
  record.animation.behavior = CAnimatedObject::AnimLoop;
  // The two states differ in simple steps: x 10 and 110, width 40 and 60, angle 0 and 0.5, green 0
  // and 100. Blue is the same in both.
  for (int i = 0; i < 2; ++i) {
    le::ControlStatePtrT state(new le::CControlState());
    state->SetTime(static_cast<float>(i));
    state->SetPosition(Vector<float>(10.0f + 100.0f * i, 20.0f));
    state->SetSize(Vector<float>(40.0f + 20.0f * i, 20.0f));
    state->SetAngle(0.5f * i);
    state->SetColor(wz::graphics::Color(0, 100 * i, 255, 255));
    record.animation.states.push_back(state);
  }
  // The brick needs its level from the start, since Load looks the path up there.
  CBrickPtrT brick(new CBrick(&level));
  ASSERT_TRUE(brick->Load(record));
  EXPECT_EQ(brick->GetPath(), level.FindPath("Path 3"));
  EXPECT_EQ(brick->GetKeyStateCount(), 2);
  EXPECT_EQ(brick->GetAnimationBehavior(), CAnimatedObject::AnimLoop);

  auto* a = record.animation.states[0].get();
  auto* b = record.animation.states[1].get();
  // Halfway between the states gives x = (10 + 110) / 2 = 60, width 50 and green 50, while y and
  // blue, equal in both states, must not change.
  ASSERT_TRUE(brick->ApplyStates(a, b, 0.5f));
  EXPECT_NEAR(brick->GetPos().X, 60.0f, 1e-3f);
  EXPECT_NEAR(brick->GetPos().Y, 20.0f, 1e-3f);
  EXPECT_EQ(brick->GetBody().GetSize(), Vector<float>(50.0f, 20.0f));
  EXPECT_EQ(brick->GetColor().g, 50);
  EXPECT_EQ(brick->GetColor().b, 255);

  // Snapped to its path, the brick stands on the path's point of the blended location.
  brick->SetSnap(true);
  // Only the second state is moved along the path, so a blend of 0.25 lies between the first
  // state's location and this one.
  b->SetPathLocation(CPathLocation(0, 1.0f));
  ASSERT_TRUE(brick->ApplyStates(a, b, 0.25f));
  const CPath& path = level.GetPaths().front();
  const Vector<float> expected = path.GetPoint(path.InterpolateLocation(a->GetPathLocation(), b->GetPathLocation(), 0.25f));
  // This guards the next check: with the brick still at the start of the path, both sides would be
  // 0 and prove nothing.
  EXPECT_GT(expected.X, 1.0f);
  EXPECT_NEAR(brick->GetPos().X, expected.X, 1e-3f);
  // The states say y = 20, but the path runs along y = 0: once snapped, the path decides the
  // position.
  EXPECT_NEAR(brick->GetPos().Y, 0.0f, 1e-3f);

  // A path the level does not hold leaves the brick without one.
  record.animation.pathId = L"Path 9";
  CBrickPtrT lost(new CBrick(&level));
  // An unknown path is not a loading error.
  ASSERT_TRUE(lost->Load(record));
  EXPECT_EQ(lost->GetPath(), nullptr);
}

// Kinds that write their update and their key-state application into one journal.
class JournalBrick : public CBrick {
 public:
  explicit JournalBrick(Journal* journal) : CBrick(nullptr), m_Journal(journal) {}
  void Update() override { m_Journal->push_back("brick.update"); }
  // Nothing is applied; returning true reports success, so only the order of the calls is visible
  // in the journal.
  bool ApplyStates(CAnimatedObjectState*, CAnimatedObjectState*, float) override {
    m_Journal->push_back("brick.states");
    return true;
  }

 private:
  Journal* m_Journal;
};

class JournalSpecial : public CSpecialObject {
 public:
  explicit JournalSpecial(Journal* journal) : m_Journal(journal) {}
  void Update() override { m_Journal->push_back("special.update"); }
  bool ApplyStates(CAnimatedObjectState*, CAnimatedObjectState*, float) override {
    m_Journal->push_back("special.states");
    return true;
  }

 private:
  Journal* m_Journal;
};

TEST_F(LevelBrick, BricksAnimateBeforeTheirUpdateAndSpecialObjectsAfter) {
  CLevel level(player, false);
  CBrickPtrT brick(new JournalBrick(&journal));
  // A key state is added so that the animation has something to apply.
  brick->GetAnimation().AddKeyState(AnimatedObjectStatePtrT(new le::CControlState()));
  level.AddBrick(brick);
  // The level makes special objects through its makers; one made by hand shows the same.
  le::Layer layer;
  layer.specialObjects.emplace_back();
  // Overriding this one maker is enough; the stubs it inherits return null for the other kinds.
  struct OneSpecial : NoMakers {
    explicit OneSpecial(Journal* journal) : journal(journal) {}
    CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override {
      CSpecialObjectPtrT special(new JournalSpecial(journal));
      special->GetAnimation().AddKeyState(AnimatedObjectStatePtrT(new le::CControlState()));
      return special;
    }
    Journal* journal;
  } specials(&journal);
  level.LoadObjects(layer, specials);
  EXPECT_EQ(level.GetSpecialObjects().front()->GetLayer(), 150);

  level.Update();
  // The orders are mirrored: a brick updates with its key state already applied, while a special
  // object's key state is applied over the result of its update.
  EXPECT_EQ(journal, (Journal{"brick.states", "brick.update", "special.update", "special.states"}));
}

TEST_F(LevelBrick, TheFlagsSwitchTheBodysPhysicsGroups) {
  CBrickPtrT brick(new CBrick(nullptr));
  // Raising this flag alone moves the body from group 3 to group 7.
  brick->SetFlag(CBrick::FlagIgnoreOtherBricks);
  EXPECT_EQ(brick->GetBody().GetGroup(), 7);
  // The mask is 16 + 32, and 16 is already set, so the whole call is ignored and 32 is not added
  // either.
  brick->SetFlag(CBrick::FlagIgnoreOtherBricks | CBrick::FlagIgnoreBalls);  // one bit already set: nothing
  EXPECT_FALSE(brick->HasFlag(CBrick::FlagIgnoreBalls));
  brick->ClearFlag(CBrick::FlagIgnoreOtherBricks);
  EXPECT_EQ(brick->GetBody().GetGroup(), 3);

  CBrickPtrT both(new CBrick(nullptr));
  // On a fresh brick both bits are stored, giving 48, but the group rule looks for a single bit
  // and leaves the body in group 3. Callers that want the groups switched have to raise the flags
  // one by one, as Load does below.
  both->SetFlag(CBrick::FlagIgnoreOtherBricks | CBrick::FlagIgnoreBalls);  // not one bit alone: no rule
  EXPECT_EQ(both->GetFlags(), 48);
  EXPECT_EQ(both->GetBody().GetGroup(), 3);

  // A record's flags are raised one bit at a time, so each takes effect.
  le::Brick record;
  record.Size = Vector<float>(40.0f, 20.0f);
  record.Flags = CBrick::FlagIgnoreOtherBricks | CBrick::FlagIgnoreBalls;
  CBrickPtrT loaded(new CBrick(nullptr));
  ASSERT_TRUE(loaded->Load(record));
  EXPECT_EQ(loaded->GetBody().GetGroup(), 7);
}

TEST_F(LevelBrick, TheBrickRegistryKnowsTheBricksInExistence) {
  ScriptFolder scripts;
  CLevel level(player, false);
  // This pointer outlives its brick on purpose. It may only be passed to the registry, which is
  // asked about an address and must not read through it.
  CBrick* gone = nullptr;
  {
    CBrickPtrT brick(new CBrick(nullptr));
    EXPECT_TRUE(CBrick::IsBrickExists(brick.get()));
    gone = brick.get();
  }
  EXPECT_FALSE(CBrick::IsBrickExists(gone));
  EXPECT_FALSE(CBrick::IsBrickExists(nullptr));
  CBrickPtrT kept(new CBrick(nullptr));
  level.Init(*Record(), makers);
  // The brick still exists here, held by the local pointer, yet the registry no longer knows it. A
  // brick that should be found by IsBrickExists must be made after Init.
  EXPECT_FALSE(CBrick::IsBrickExists(kept.get()));  // the level's start forgets every brick
}

TEST_F(LevelBrick, ScriptsReachThePlayerTheBoardAndHandObjectsToTheLevel) {
  ScriptFolder scripts;
  CLevel level(player, false);
  level.Init(*Record(), makers);
  player.SetLives(3);
  EXPECT_TRUE(Holds(level, "g_Level.GetPlayer().GetLives() == 3"));
  // The script works on the player the level was built with, not on a copy, so the change shows in
  // the C++ object.
  ASSERT_TRUE(level.GetLua()->Run("g_Level.GetPlayer().SetLives(5)"));
  EXPECT_EQ(player.GetLives(), 5);
  EXPECT_TRUE(Holds(level, "g_Level.GetBoard() == nil"));
  // The board is made without a level; the GetLevel check below shows that handing it over sets
  // one.
  level.SetBoard(CBoardPtrT(new CBoard(nullptr)));
  EXPECT_TRUE(Holds(level, "g_Level.GetBoard().IsDead() == false and g_Level.GetBoard().GetLevel() ~= nil"));

  ASSERT_TRUE(level.GetLua()->Run("function take(brick, ball) g_Level.AddBrick(brick); g_Level.AddBall(ball) end"));
  CBrickPtrT brick(new CBrick(nullptr));
  CBallPtrT ball(new CBall(nullptr));
  // Owning pointers are passed here, not raw ones, so the level can keep the objects after the
  // script returns. The comparisons below show that it holds the same brick and ball.
  sbind::CallLuaFunction(*level.GetLua(), "take", brick, ball);
  ASSERT_EQ(level.EnumBricks(), 1);
  EXPECT_EQ(level.GetBricks().front(), brick);
  EXPECT_EQ(level.GetBalls().front(), ball);
  EXPECT_EQ(brick->GetLevel(), &level);
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

// Randomly damaged copies of the demo level are built and played for a few frames: bricks,
// their hooks, key states and paths from damaged records never crash or over-read.
TEST_F(LevelBrick, DamagedDemoLevelsBuildAndPlay) {
  ScriptFolder scripts;
  std::ifstream in(WZ_DEMO_LEVEL, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  // An empty source would make the modulo by its size below undefined, so a demo level that cannot
  // be read stops the test here.
  ASSERT_FALSE(source.empty());
  // The demo brick templates the level's bricks name.
  std::string settings = WZ_DEMO_LEVEL;
  // The settings file is found next to the levels folder by replacing the tail of the level's
  // path.
  settings.replace(settings.rfind("levels/demo.xml"), std::string("levels/demo.xml").size(), "properties/settings.xml");
  GetBrickTemplateRegistry().GetSettings().clear();
  GetBrickTemplateRegistry().LoadSettingsFile(wz::misc::AnsiToWide(settings), L"Q5Settings", false);
  ASSERT_NE(GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect1"), nullptr);
  // The fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(2024);
  // The literal is split after \xff because a hex escape takes in any hex digits that follow, and
  // the 9 would become part of it. It also holds a zero byte, so its length comes from sizeof,
  // less the terminator, and not from strlen.
  const char kNoise[] = "<>/=\" -\x00\xff" "9.e#";
  // One level serves all the rounds, so each Init also has to clear away what the previous damaged
  // record left.
  CLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  int withBricks = 0;
  int withHooks = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = source;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = kNoise[random() % (sizeof(kNoise) - 1)]; break;
        // A count reaching past the end is harmless: erase stops at the end of the string.
        case 1: bytes.erase(at, 1 + random() % 16); break;
        default: bytes.insert(at, 1, kNoise[random() % (sizeof(kNoise) - 1)]); break;
      }
      // Erasing may leave nothing, and the next edit takes a position modulo the size, so one
      // character is put back.
      if (bytes.empty()) bytes = "<";
    }
    le::CLevelData record;
    // The result is not checked: many damaged texts will not parse, and the level must cope with
    // whatever the record holds then.
    record.LoadContent(bytes.data(), bytes.size());
    level.Init(record, makers);
    for (int frame = 0; frame < 3; ++frame) {
      rig.Advance(20.0);
      level.UpdateAll();
    }
    if (level.EnumBricks() > 0) ++withBricks;
    if (CBrick::GetHookCounter() > 0) ++withHooks;
    // Killing the bricks sends the damaged ones through destruction too, with their destroy hooks
    // and bonuses. One pass must empty the list even if some bricks wait for their feedback, since
    // those move to the dying list.
    for (const CBrickPtrT& brick : level.GetBricks()) brick->SetDead(true);
    level.UpdateAll();
    EXPECT_EQ(level.EnumBricks(), 0);
  }
  // Most damages leave bricks and the hook standing, so the rounds exercise them.
  EXPECT_GT(withBricks, 500);
  EXPECT_GT(withHooks, 300);
  level.Reset();
  GetBrickTemplateRegistry().GetSettings().clear();
  // Damaged scripts may have left reports behind; they are expected and are dropped unread.
  wz::window::TakeRecordedMessageBoxes();
}

}  // namespace
}  // namespace q5::test
