// The level and its board: the board template the campaign names, and the mouse reaching the
// board through the level and the level widget.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "game/objects/BoardEffect.h"
#include "game/play/Level.h"
#include "game/play/LevelWidget.h"
#include "script/Lua.h"
#include "script/sbind/Declare.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Puts the XML declaration in front of the fragment and parses it into the target group. A failed
// assertion leaves only this helper, so the calling set-up carries on after it.
void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

class StagedLevel : public CLevel {
 public:
  using CLevel::CLevel;
  // Writes the inherited stage directly, so a test can visit a stage without playing up to it.
  void SetStage(int stage) { m_Stage = stage; }
};

// Records the mouse events it receives as text. Only x is written, so the tests say nothing about
// y. The journal is borrowed and must outlive the effect.
class MouseEffect : public CBoardEffect {
 public:
  explicit MouseEffect(Journal* journal) : m_Journal(journal) {}
  void OnMouseMove(const Vector<int>& p) override { m_Journal->push_back("move " + std::to_string(p.X)); }
  void OnMouseUp(const Vector<int>& p) override { m_Journal->push_back("up " + std::to_string(p.X)); }

 private:
  Journal* m_Journal;
};

class LevelBoard : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    // The "wide" template names "big" as its size and defines that state with width 300. "empty"
    // has no states at all, yet still counts as a known template.
    AddXml(wz::core::GetAppSettings(),
           "<Templates><board_template id=\"wide\" size=\"big\"><states>"
           "<state id=\"big\" image=\"none\" width=\"300\"/></states></board_template>"
           "<board_template id=\"empty\"/></Templates>");
  }
  CPlayer player;
};

TEST_F(LevelBoard, TheCampaignsBoardTemplateIsLoadedAndAMissingOneLogged) {
  struct Case {
    const wchar_t* id;
    bool logged;
    float width;
  } const cases[] = {{L"wide", false, 300.0f}, {L"empty", false, 0.0f}, {L"golden", true, 0.0f}};
  // The log capture and the level are new for each case, so a message from one template cannot
  // count for the next.
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    // The id must be in the campaign before CreateBallOnBoard, which picks the template by it.
    player.GetCampaign().SetBoardTemplateId(c.id);
    StagedLevel level(player, false);
    level.CreateBallOnBoard();
    ASSERT_NE(level.GetBoard(), nullptr);
    // A board whose template is missing still exists but has no level; that tells it apart from
    // "empty", which loads with the same width of 0.
    EXPECT_EQ(level.GetBoard()->GetLevel(), c.logged ? nullptr : &level);
    // The condition groups as (logged or width 0) ? 2 : 3, so just "wide" expects 3.
    EXPECT_EQ(level.GetBoard()->GetCurrentState(), c.logged || c.width == 0.0f ? 2 : 3);
    EXPECT_FLOAT_EQ(level.GetBoard()->GetCurrentWidth(), c.width);
    // The ball waits on the board through a board effect, listed for the board's events.
    ASSERT_EQ(level.GetBoard()->GetBoardEffects().size(), 1u);
    EXPECT_EQ(level.GetBoard()->GetBoardEffects().front()->GetName(), L"start_level_board_effect");
    // Comparing with the flag checks both directions: the message must appear for "golden" and
    // must be absent for the other two.
    EXPECT_EQ(log.Contains(L"lua", 30, L"Cannot load board template \"" + std::wstring(c.id) + L"\"!"), c.logged);
  }
}

TEST_F(LevelBoard, TheMouseReachesTheBoardInPlayAndReleasesOfTheLeftButton) {
  StagedLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 1000.0f, 600.0f);
  CBoardPtrT board(new CBoard(nullptr));
  board->LoadTemplate(wz::core::GetTemplates().GetChildByAttributeRef(L"board_template", L"id", L"wide"));
  level.SetBoard(board);
  ASSERT_TRUE(board->AddBoardEffect(CBoardEffectPtrT(new MouseEffect(&journal))));
  struct Case {
    int stage;
    bool moves;
  } const cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {7, true}};
  // Moves reach the board from stage 2 on, while releases of button 0 arrive in every listed
  // stage. The release of button 1 at x 4 must leave no entry.
  for (const Case& c : cases) {
    level.SetStage(c.stage);
    journal.clear();
    // Puts the board back at 500, so a stage that ignores the mouse is seen by the unchanged
    // value. Otherwise the 150 of an earlier case could hide a failure.
    board->SetPos(500.0f, 700.0f);
    level.OnMouseMove(Vector<int>(0, 10));
    // The board is 300 wide and its position is its middle, so a mouse at x 0 can bring it no
    // further left than 150.
    EXPECT_FLOAT_EQ(board->GetPos().X, c.moves ? 150.0f : 500.0f) << c.stage;
    level.OnMouseUp(Vector<int>(4, 10), 1);
    level.OnMouseUp(Vector<int>(5, 10), 0);
    EXPECT_EQ(journal, c.moves ? Journal({"move 0", "up 5"}) : Journal({"up 5"})) << c.stage;
  }

  // The level widget hands its moves and releases to the level, in the level's coordinates.
  CLevelWidget widget;
  widget.SetLevel(&level);
  widget.SetOffset(12.0f, 84.0f);
  widget.SetSize(1000.0f, 600.0f);
  level.SetStage(2);
  journal.clear();
  // The widget's offset of 12 must not be taken off x again. The board's place alone would not
  // show it, as 1000 and 988 both stop at 1000 - 150 = 850; the journal entry "move 1000" does.
  widget.OnMouseMove(Vector<int>(1000, 30), 0, true);
  widget.OnMouseUp(Vector<int>(7, 30), 0, 0, true);
  EXPECT_FLOAT_EQ(board->GetPos().X, 850.0f);
  EXPECT_EQ(journal, Journal({"move 1000", "up 7"}));
  widget.SetLevel(nullptr);
}

// Supplies the makers Init asks for while creating nothing. The level record used with it is
// empty, so no object is needed from it.
class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

TEST_F(LevelBoard, ScriptsSetTheBoardsAlphaIgnoreFlagAndBoardEffects) {
  ScriptFolder folder;
  StagedLevel level(player, false);
  level.SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  le::CLevelData record;
  const std::string xml = "<?xml version=\"1.0\"?><level/>";
  ASSERT_TRUE(record.LoadContent(xml.data(), xml.size()));
  NoMakers makers;
  level.Init(record, makers);
  CBoardPtrT board(new CBoard(nullptr));
  board->LoadTemplate(nullptr);
  level.SetBoard(board);
  const CBoardEffectPtrT effect(new MouseEffect(&journal));
  auto* globals = sbind::CreateNamespace("");
  // The script receives the raw pointer, while the local counted pointer keeps the effect alive
  // for the whole test.
  globals->AddConstant(sbind::NewConstant("g_Effect", effect.get()));
  level.GetLua()->Register(globals);
  auto run = [&](const std::string& code) { return level.GetLua()->Run(code); };
  ASSERT_TRUE(run("g_Level.GetBoard().SetAlpha(128.5)"));
  EXPECT_FLOAT_EQ(board->GetAlpha(), 128.5f);
  ASSERT_TRUE(run("added = g_Level.GetBoard().AddBoardEffect(g_Effect)"));
  // Adding the same effect twice must answer false and leave a single list entry. The answers are
  // kept in Lua globals, which last from one run to the next and are checked in the third.
  ASSERT_TRUE(run("again = g_Level.GetBoard().AddBoardEffect(g_Effect)"));
  ASSERT_TRUE(run("assert(added == true and again == false)"));
  EXPECT_EQ(board->GetBoardEffects(), std::list<CBoardEffectPtrT>{effect});
  // A ball dropped onto the board passes it while it ignores physics objects, and bounces after.
  auto drop = [&](const char* ignore) {
    // A non-fatal check is needed here because the lambda returns a value, which the ASSERT macros
    // do not allow.
    EXPECT_TRUE(run(std::string("g_Level.GetBoard().SetIgnorePhysObjects(") + ignore + ")"));
    boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
    ball->GetBody().SetSphere(20.0f);
    ball->SetPos(512.0f, 600.0f);
    ball->SetSpeed(300.0f);
    ball->SetDirection(0.0f, 1.0f);
    for (int i = 0; i < 20; ++i) {
      Frames(1);
      // Hands the ball's current velocity to its physics body after each frame, so a bounce
      // carries on into the next one.
      ball->GetBody().SetVelocity(ball->GetVel().X, ball->GetVel().Y);
    }
    return ball->GetVel().Y;
  };
  // Positive y points down: a ball that passed the board is still falling, and one that bounced
  // has a negative y speed.
  EXPECT_GT(drop("true"), 0.0f);
  EXPECT_LT(drop("false"), 0.0f);
}

}  // namespace
}  // namespace q5::test
