// Building the running level from a level document: what Init loads, what a second Init leaves
// of the first level, the dummy brick and the check of the bonus tables.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/play/Level.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Makes lights and images as plain level objects and counts groups.
class PlainMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light& r) override { return Plain(r.layer); }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return new CSpecialObject(); }
  CLevelObjectPtrT MakeImage(const le::Image& r) override { return Plain(r.layer); }
  void OnGroup(const le::ObjectGroup&) override { ++groups; }
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
  // Adds up over all Init calls made with the same makers object; a test that expects 1 must have
  // run Init once.
  int groups = 0;

 private:
  // The layer is set before the object is handed over, because the level sorts its draw list by
  // layer as objects come in.
  static CLevelObjectPtrT Plain(int layer) {
    CLevelObjectPtrT object(new CLevelObject(nullptr));
    object->SetLayer(layer);
    return object;
  }
};

// The layers appear in the order 10, 3, 1, so a draw list that merely kept document order would
// fail the sorting check. It holds five drawn objects: two bricks, a light, an image and a special
// object. The values 6, 9, 10 and 20 differ from one another, so a mix-up between fields shows.
const char kLevel[] =
    "<?xml version=\"1.0\"?>\n"
    "<level only_board_shadow=\"true\" mwb=\"6\">"
    "<dir_light id=\"sun\" dir_x=\"0\" dir_y=\"1\" shadow_dist=\"9\"/>"
    "<brick_bonus id=\"bonus_a\" chance=\"10\"/>"
    "<random_bonus id=\"bonus_b\" chance=\"20\"/>"
    "<layer><brick size=\"40 20\" layer=\"10\"/><point_light layer=\"10\"/>"
    "<object_group layer=\"3\"><image layer=\"3\"/></object_group></layer>"
    "<layer><brick size=\"40 20\" layer=\"1\"/><special_object layer=\"1\"/></layer>"
    "<path name=\"Path 1\"><point x=\"0\" y=\"0\"/><point x=\"5\" y=\"5\"/></path>"
    "</level>";

// The level's name is not part of the XML used here, so it is set on the record after loading.
std::unique_ptr<le::CLevelData> Record(const std::string& xml, const wchar_t* name = L"Forest") {
  auto record = std::make_unique<le::CLevelData>();
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  record->SetName(name);
  return record;
}

// Message boxes are recorded instead of shown, so a warning cannot stop the run waiting for a
// click and a test can count them. SetUp also takes whatever was recorded earlier, so each test
// starts from none.
class LevelInit : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
  }
  ScriptFolder scripts;
  CPlayer player;
  PlainMakers makers;
};

TEST_F(LevelInit, BuildsTheLevelFromTheRecord) {
  CLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  level.Init(*Record(kLevel), makers);

  EXPECT_EQ(level.GetName(), L"Forest");
  EXPECT_TRUE(level.IsBoardShadowOnly());
  EXPECT_EQ(level.GetDirectionalLight().GetId(), L"sun");
  EXPECT_FLOAT_EQ(level.GetDirectionalLight().GetShadowDistance(), 9.0f);
  EXPECT_EQ(level.GetMinBricksForWarp(), 6);
  EXPECT_FLOAT_EQ(level.GetBrickBonusTable().at(L"bonus_a"), 10.0f);
  EXPECT_FLOAT_EQ(level.GetRandomBonusTable().at(L"bonus_b"), 20.0f);
  ASSERT_NE(level.FindPath("Path 1"), nullptr);
  EXPECT_EQ(makers.groups, 1);
  // Newest first: the second layer record's brick was made last.
  ASSERT_EQ(level.EnumBricks(), 2);
  EXPECT_EQ(level.GetBricks().front()->GetLayer(), 1);
  EXPECT_EQ(level.GetLights().size(), 1u);
  EXPECT_EQ(level.GetImages().size(), 1u);
  EXPECT_EQ(level.GetSpecialObjects().size(), 1u);
  EXPECT_EQ(level.GetDrawList().size(), 5u);
  // The lowest possible value lets the first object pass whatever its layer. The comparison allows
  // equal layers, which this level has twice: a brick and the light on 10, a brick and the special
  // object on 1.
  std::int32_t previous = INT32_MIN;
  for (const CRenderable* object : level.GetDrawList()) {
    EXPECT_GE(object->GetLayer(), previous);
    previous = object->GetLayer();
  }

  // Init itself leaves the level at its first stage with both creation effects running; the stages
  // then advance through updates alone. Two updates reach pre-creation and a third reaches
  // gameplay, once the effects are gone.
  EXPECT_EQ(level.GetCurrentStage(), LevelStageStartNewLevel);
  EXPECT_NE(level.FindEffect(L"brick_creatiion_effect"), nullptr);
  EXPECT_NE(level.FindEffect(L"board_creatiion_effect"), nullptr);
  level.UpdateAll();  // the title; the creation stand-ins finish
  level.UpdateAll();  // ... and are dropped after the stage step
  EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
  EXPECT_EQ(level.FindEffect(L"brick_creatiion_effect"), nullptr);
  level.UpdateAll();
  EXPECT_EQ(level.GetCurrentStage(), LevelStageGameplay);
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

TEST_F(LevelInit, TheDemoLevelPlays) {
  std::ifstream in(WZ_DEMO_LEVEL, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The demo brick templates the level's bricks name.
  std::string settings = WZ_DEMO_LEVEL;
  // Swaps the tail of the path to reach the settings file in the neighbouring folder. The path
  // must contain "levels/demo.xml" with a forward slash: if rfind finds nothing, replace throws
  // std::out_of_range.
  settings.replace(settings.rfind("levels/demo.xml"), std::string("levels/demo.xml").size(), "properties/settings.xml");
  // The registry is shared by the whole test program. It is emptied before loading, so that just
  // the demo templates are in it, and again after Init, so that later tests do not find them.
  GetBrickTemplateRegistry().GetSettings().clear();
  GetBrickTemplateRegistry().LoadSettingsFile(wz::misc::AnsiToWide(settings), L"Q5Settings", false);
  ASSERT_NE(GetBrickTemplateRegistry().FindBrickTemplate(L"demo_immortal"), nullptr);
  CLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
  level.Init(*Record(text.str(), L"Demo"), makers);
  GetBrickTemplateRegistry().GetSettings().clear();
  // The row, twelve bricks along the top, the hard-side, shaking and growing bricks, three with
  // bonus chances, the floor and the group's brick.
  EXPECT_EQ(level.EnumBricks(), 23);
  ASSERT_NE(level.GetBrickUnion("row"), nullptr);
  EXPECT_EQ(level.GetBrickUnion("row")->size(), 2u);
  EXPECT_NE(level.FindPath("Path 1"), nullptr);
  EXPECT_NE(level.FindPath("1"), nullptr);
  EXPECT_EQ(level.GetLights().size(), 1u);
  EXPECT_EQ(level.GetImages().size(), 3u);
  EXPECT_EQ(makers.groups, 1);
  EXPECT_EQ(level.GetDrawList().front(), level.GetImages().front().get());  // layer -5 first
  EXPECT_EQ(level.GetDrawList().front()->GetLayer(), -5);
  // The level script waits one update, then reads the level.
  ASSERT_TRUE(level.GetLua()->Run("assert(demo_stage == nil)"));
  level.UpdateAll();
  // The check runs inside the script: a failed Lua assert raises an error and Run then returns
  // false. The script's count of 23 has to agree with EnumBricks above.
  EXPECT_TRUE(level.GetLua()->Run("assert(demo_stage == 1 and demo_bricks == 23)"));
  // One brick follows the path by its key states; one pays and runs its destroy hook.
  CBrick* onPath = nullptr;
  CBrick* scripted = nullptr;
  // The level's list owns the bricks and these raw pointers only borrow them. Neither is used
  // after the UpdateAll that handles the dead brick, since that update may release it.
  for (const CBrickPtrT& brick : level.GetBricks()) {
    if (brick->GetId() == L"brick 3") onPath = brick.get();
    if (brick->GetId() == L"brick 2") scripted = brick.get();
  }
  ASSERT_NE(onPath, nullptr);
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(onPath->GetPath(), level.FindPath("Path 1"));
  EXPECT_TRUE(onPath->IsSnap());
  EXPECT_EQ(onPath->GetKeyStateCount(), 2);
  EXPECT_EQ(scripted->GetHookName(CBrick::HookDestroy), "brick_script0_destroy");
  EXPECT_EQ(scripted->GetScore(), 20);
  EXPECT_EQ(scripted->GetHp(), 2);
  EXPECT_FLOAT_EQ(scripted->GetLightCoefficient(), 0.5f);
  // As 32 bits, -16777216 is 0xFF000000: the top byte gives alpha 255 and the three colour bytes
  // are 0.
  EXPECT_EQ(onPath->GetColor().a, 255);  // "-16777216": opaque black
  EXPECT_EQ(onPath->GetColor().r, 0);
  scripted->SetDead(true);
  // Taken after SetDead and before the update, so the 20 points must come from the update that
  // handles the dead brick, not from marking it.
  const int score = player.GetScore();
  level.UpdateAll();
  EXPECT_EQ(player.GetScore(), score + 20);
  EXPECT_TRUE(level.GetLua()->Run("assert(demo_destroyed == 20)"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

// The first level is given state of several kinds before the second Init: objects, paths, bonus
// tables, an added effect, a board and a completion request. The second document is empty, so
// whatever is still found afterwards must be left over from the first.
TEST_F(LevelInit, ASecondInitKeepsNothingOfTheFirstLevel) {
  CLevel level(player, false);
  level.Init(*Record(kLevel), makers);
  level.AddEffect(CEffectPtrT(new CEffect(L"nuke_effect")));
  level.SetBoard(CBoardPtrT(new CBoard(nullptr)));
  level.SetComplete();
  level.UpdateAll();
  level.UpdateAll();

  level.Init(*Record("<?xml version=\"1.0\"?><level/>", L"Empty"), makers);
  EXPECT_EQ(level.EnumBricks(), 0);
  EXPECT_TRUE(level.GetLights().empty());
  // The draw list holds plain pointers and does not keep its objects alive, so an entry left from
  // the first level would point to a released object.
  EXPECT_TRUE(level.GetDrawList().empty());
  EXPECT_TRUE(level.GetPaths().empty());
  EXPECT_EQ(level.GetBoard(), nullptr);
  EXPECT_EQ(level.FindEffect(L"nuke_effect"), nullptr);
  EXPECT_EQ(level.GetEffects().size(), 2u);  // the new creation effects only
  EXPECT_FALSE(level.IsCompleteRequested());
  EXPECT_FALSE(level.IsBoardShadowOnly());
  EXPECT_TRUE(level.GetRandomBonusTable().empty());
  // The value without an mwb attribute. The first level set 6, so reading 3 shows that the setting
  // returns to its default instead of carrying over.
  EXPECT_EQ(level.GetMinBricksForWarp(), 3);
  EXPECT_EQ(level.GetCurrentStage(), LevelStageStartNewLevel);
  EXPECT_EQ(level.GetBrickUnion("anything"), nullptr);
}

// The dummy is reached through a static function, without a level object, and exists from Init
// until Reset. Code that fetches it has to expect null outside that span.
TEST_F(LevelInit, TheDummyBrickIsStaticAsideAndInNoList) {
  CLevel level(player, false);
  level.Init(*Record(kLevel), makers);
  CBrick* dummy = CLevel::GetDummyBrick();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->GetLevel(), &level);
  EXPECT_TRUE(dummy->GetBody().IsStatic());
  EXPECT_EQ(dummy->GetBody().GetPhysicalState(), CPhysicsBody::PhysicalStatic);
  // Compared as a whole, so an additional flag on the dummy fails the test as well as a missing
  // one.
  EXPECT_EQ(dummy->GetFlags(), CBrick::FlagIgnoreBalls | CBrick::FlagIgnoreOtherBricks);
  EXPECT_NEAR(dummy->GetPos().X, -1000.0f, 1e-3f);
  EXPECT_NEAR(dummy->GetPos().Y, -1000.0f, 1e-3f);
  // Being in neither list, the dummy is not counted among the bricks and is not drawn.
  for (const auto& brick : level.GetBricks()) EXPECT_NE(brick.get(), dummy);
  for (const CRenderable* object : level.GetDrawList()) EXPECT_NE(object, dummy);
  level.Reset();
  EXPECT_EQ(CLevel::GetDummyBrick(), nullptr);
}

// A random_bonus needs the random table and a bonus_brick_ball needs the brick table. The need
// also passes through a table's entries: when the brick table can draw random_bonus, an empty
// random table still gives the warning, and the same holds the other way round.
TEST_F(LevelInit, BonusesThatNeedATableWarnOncePerInitWhenItIsEmpty) {
  const struct {
    const char* what;
    const char* brickBonus;
    const char* tables;
    size_t boxes;
  } cases[] = {
      {"random bonus, empty table", "random_bonus", "", 1},
      {"random bonus with its table", "random_bonus", "<random_bonus id=\"x\" chance=\"1\"/>", 0},
      {"brick-ball bonus, empty table", "bonus_brick_ball", "", 1},
      {"brick-ball bonus whose table draws the random bonus", "bonus_brick_ball",
       "<brick_bonus id=\"random_bonus\" chance=\"1\"/>", 1},
      {"random bonus whose table draws the brick-ball bonus", "random_bonus",
       "<random_bonus id=\"bonus_brick_ball\" chance=\"1\"/>", 1},
      {"an ordinary bonus", "bonus_life", "", 0},
  };
  for (const auto& c : cases) {
    // Two bricks carry the same bonus, so a warning given per brick would record two boxes where
    // one is expected.
    const std::string xml = std::string("<?xml version=\"1.0\"?><level>") + c.tables +
                            "<layer><brick><bonus id=\"" + c.brickBonus + "\" chance=\"50\"/></brick>"
                            "<brick><bonus id=\"" + c.brickBonus + "\" chance=\"50\"/></brick></layer></level>";
    CLevel level(player, false);
    level.Init(*Record(xml), makers);
    // Taking the boxes also empties the record, so each case counts just those of its own Init.
    const auto boxes = wz::window::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), c.boxes) << c.what;
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].title, L"Error!");
      EXPECT_EQ(boxes[0].text, L"\"Random bonus\" or \"Bonus bricks bonus\" used, but not initialized!");
    }
  }
}

}  // namespace
}  // namespace q5::test
