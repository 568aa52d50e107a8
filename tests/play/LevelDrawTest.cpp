// The level's drawing: the shadow pass and its switches, layer order, the debug overlay, the
// transformation, the pictures a level image draws and the shadow the directional light casts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "game/data/LevelData.h"
#include "game/play/Level.h"
#include "game/play/LevelImage.h"
#include "game/play/LevelObjectMakers.h"
#include "tests/play/DrawScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// A level object that writes its passes into a journal and fills its rectangle in its colour.
class Marker : public CLevelObject {
 public:
  // With the default empty rectangle a marker only writes to the journal and paints nothing, which
  // is enough for the tests that check order. Tests that read pixels pass a rectangle and a
  // colour.
  Marker(Journal* journal, std::string name, int layer, wz::misc::Rect<float> rect = {},
         wz::graphics::Color colour = {})
      : CLevelObject(nullptr), m_Journal(journal), m_Name(std::move(name)), m_Rect(rect), m_Colour(colour) {
    SetLayer(layer);
  }
  void Draw(wz::graphics::CRenderer* renderer) override {
    m_Journal->push_back(m_Name);
    // A width of 0 skips the fill, so the renderer is not called at all for a journal-only marker.
    if (m_Rect.Width > 0.0f) renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(m_Rect), m_Colour);
  }
  void DrawShadow(wz::graphics::CRenderer*) override { m_Journal->push_back(m_Name + ".shadow"); }

 private:
  // Borrowed, not owned: the journal has to outlive each draw of the marker.
  Journal* m_Journal;
  std::string m_Name;
  wz::misc::Rect<float> m_Rect;
  wz::graphics::Color m_Colour;
};

// A board that journals its two passes and paints nothing. Its entries land in the same journal as
// the markers' entries, so one list shows where the board falls among the other objects in each
// pass.
class MarkerBoard : public CBoard {
 public:
  explicit MarkerBoard(Journal* journal) : CBoard(nullptr), m_Journal(journal) {}
  void Draw(wz::graphics::CRenderer*) override { m_Journal->push_back("board"); }
  void DrawShadow(wz::graphics::CRenderer*) override { m_Journal->push_back("board.shadow"); }

 private:
  Journal* m_Journal;
};

// Parses a level document held in memory. A failed parse fails the test through EXPECT_TRUE but
// still returns the record, so the caller always gets a valid pointer to dereference.
std::unique_ptr<le::CLevelData> Record(const std::string& xml) {
  auto record = std::make_unique<le::CLevelData>();
  EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
  return record;
}

class LevelDraw : public DrawScene {
 protected:
  // Draws the background and the objects within one frame, in that order, so the objects land on
  // top and the pixels can be read after the call.
  void DrawLevel(CLevel& level) {
    Frame([&] {
      level.DrawBackground(renderer.get());
      level.Render(renderer.get());
    });
  }
  void SetUp() override {
    DrawScene::SetUp();
    // Init runs the helpers from the current folder, the resources' one.
    std::filesystem::create_directory("scripts");
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before a test reaches Init.
    std::ofstream("scripts/helpers.lua", std::ios::binary) << ProjectHelpers();
  }
  CPlayer player;
};

// The journal keeps the order of the calls, so one expected list covers both passes: the shadow
// entries must all come before the first plain entry. With the board-only flag the markers'
// shadows drop out, and without a board no shadow entry is left.
TEST_F(LevelDraw, TheShadowPassFollowsTheSwitchesAndTheBoardOnlyFlag) {
  const struct {
    const char* name;
    bool shadows;
    bool boardOnly;
    bool board;
    Journal expected;
  } cases[] = {
      {"shadows off", false, false, true, {"a", "board", "b"}},
      {"every object's shadow, then every object", true, false, true,
       {"a.shadow", "board.shadow", "b.shadow", "a", "board", "b"}},
      {"board shadow only", true, true, true, {"board.shadow", "a", "board", "b"}},
      {"board shadow only without a board", true, true, false, {"a", "b"}},
  };
  for (const auto& c : cases) {
    CLevel level(player, false);
    CLevelObjectMakers makers(level);
    level.Init(*Record(std::string("<?xml version=\"1.0\"?><level only_board_shadow=\"") +
                       (c.boardOnly ? "true" : "false") + "\"/>"),
               makers);
    // The journal is shared by the cases, so entries of the previous case would otherwise stand in
    // front of this one's.
    journal.clear();
    CBrickPtrT a(new CBrick(nullptr));
    // The layers are 1 and 3, and the board added last gets 2. The expected order a, board, b can
    // thus come only from the layers: by insertion it would be a, b, board.
    CLevelObjectPtrT first(new Marker(&journal, "a", 1));
    CLevelObjectPtrT second(new Marker(&journal, "b", 3));
    level.AddLight(first);
    level.AddLight(second);
    if (c.board) {
      CBoardPtrT board(new MarkerBoard(&journal));
      board->SetLayer(2);
      level.SetBoard(board);
    }
    // The switches live outside the level and keep their value from one case to the next, so each
    // case sets its own.
    GetLevelDrawSwitches().showShadows = c.shadows;
    DrawLevel(level);
    EXPECT_EQ(journal, c.expected) << c.name;
  }
}

// An insertion goes in front of the first entry with an equal or greater layer. With both markers
// on layer 5 the list becomes newer, older; drawing runs from front to back, so green is painted
// first and red covers it.
TEST_F(LevelDraw, OfTwoObjectsOfOneLayerTheLaterInsertedIsDrawnFirstUnderTheOther) {
  CLevel level(player, false);
  GetLevelDrawSwitches().showShadows = false;
  CLevelObjectPtrT older(new Marker(&journal, "older", 5, wz::misc::Rect<float>(10, 10, 20, 20), {255, 0, 0}));
  CLevelObjectPtrT newer(new Marker(&journal, "newer", 5, wz::misc::Rect<float>(10, 10, 20, 20), {0, 255, 0}));
  level.AddLight(older);
  level.AddLight(newer);
  DrawLevel(level);
  EXPECT_EQ(journal, (Journal{"newer", "older"}));
  EXPECT_EQ(At(20, 20), 0xFF0000u);  // the older one lies on top
}

TEST_F(LevelDraw, TheOverlayPrintsTheParticleLinesAndTheBallSpeedOnlyWithABall) {
  std::string constants = GameConstantsXml();
  constants.insert(constants.rfind("</Constants>"), "<icons><fonts icon_value_font=\"overlay\"/></icons>");
  // The old element goes before the extended text is loaded, so the lookup of Constants cannot
  // find the one without the overlay font.
  rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Constants"));
  ASSERT_TRUE(rig.GetSettings().LoadXmlString(constants));
  resources->AddFont("overlay", BlockFontXml(L"LPICmaxbdspe=0123456789"), 8, 8);
  for (bool withBall : {false, true}) {
    CLevel level(player, false);
    level.SetDebugFlags(1);
    if (withBall) {
      CBallPtrT ball(new CBall(nullptr));
      ball->SetSpeed(7.9f);
      level.AddBall(ball);
    }
    DrawLevel(level);
    // " LP = 0" starts with a space: its first cell begins at 46; "ball speed = 7" at 40 itself.
    for (int y : {40, 60, 80, 100}) {
      EXPECT_FALSE(AnyLit(y + 3, 0, 46)) << y;
      EXPECT_TRUE(AnyLit(y + 3, 46, 54)) << y;
    }
    // The lines are 20 apart and a glyph is 8 high, so row 33, for example, lies in the gap
    // between the line at 20 and the line at 40.
    for (int y : {30, 50, 70, 90, 110}) EXPECT_FALSE(AnyLit(y + 3, 0, kWidth)) << y;
    // The speed line stands at y = 20, above the particle lines, and row 23 crosses its glyphs. It
    // must be lit exactly in the pass that added a ball.
    EXPECT_EQ(AnyLit(23, 40, 48), withBall);
    EXPECT_FALSE(AnyLit(23, 0, 40));
  }
  // Without the flag, nothing.
  CLevel level(player, false);
  DrawLevel(level);
  EXPECT_FALSE(AnyLit(43, 0, kWidth));
}

// The square covers 10 to 20 on both axes. Moved by (30, 5) it covers x 40 to 50 and y 15 to 25,
// so (15, 15) stays black and (45, 20) is blue.
TEST_F(LevelDraw, WithoutABackgroundTheTransformationStillMovesTheObjects) {
  GetLevelDrawSwitches().backgroundType = 0;
  CLevel level(player, false);
  CLevelObjectPtrT square(new Marker(&journal, "square", 0, wz::misc::Rect<float>(10, 10, 10, 10), {0, 0, 255}));
  level.AddLight(square);
  level.SetTransform(wz::misc::MatrixTranslation(30.0f, 5.0f));
  DrawLevel(level);
  EXPECT_EQ(At(15, 15), 0u);
  EXPECT_EQ(At(45, 20), 0x0000FFu);
  // Draw gave the state back: the renderer's transform is the identity again.
  EXPECT_EQ(renderer->GetMatrix(), wz::misc::MatrixIdentity());
}

// Position 100, 50 is the centre: a size of 40 x 20 gives x 80 to 119 and y 40 to 59. The checks
// take opposite corners inside and the nearest pixel outside each edge, so a shift by one pixel
// fails.
TEST_F(LevelDraw, ALevelImageCoversItsRectangleAroundItsPositionAndCastsItsShadow) {
  resources->AddTexture("tile", 4, 4, 0xFFFF0000u);
  CLevel level(player, false);
  CLevelObjectMakers makers(level);
  level.Init(*Record("<?xml version=\"1.0\"?><level>"
                     "<dir_light color=\"-1\" dir_x=\"0\" dir_y=\"1\" shadow_dist=\"10\" shadow_alpha=\"255\"/>"
                     "<layer><image image_id=\"tile\" pos=\"100 50\" size=\"40 20\" color=\"-1\"/></layer></level>"),
             makers);
  ASSERT_EQ(level.GetImages().size(), 1u);

  GetLevelDrawSwitches().showShadows = false;
  // The frame starts blue rather than black, since a black shadow could not be told from a black
  // background.
  Frame([&] {
    level.DrawBackground(renderer.get());
    level.Render(renderer.get());
  }, wz::graphics::Color(0, 0, 255));
  EXPECT_EQ(At(80, 40), 0xFF0000u);
  EXPECT_EQ(At(119, 59), 0xFF0000u);
  EXPECT_EQ(At(79, 50), 0x0000FFu);
  EXPECT_EQ(At(120, 50), 0x0000FFu);
  EXPECT_EQ(At(100, 39), 0x0000FFu);
  EXPECT_EQ(At(100, 60), 0x0000FFu);

  // The shadow: the picture in black, 10 down along the direction, under the picture.
  GetLevelDrawSwitches().showShadows = true;
  Frame([&] {
    level.DrawBackground(renderer.get());
    level.Render(renderer.get());
  }, wz::graphics::Color(0, 0, 255));
  // The shadow covers y 50 to 69. Row 55 belongs to both and must show the picture; rows 65 and 69
  // belong to the shadow alone, and 70 is the first row past it.
  EXPECT_EQ(At(100, 55), 0xFF0000u);
  EXPECT_EQ(At(100, 65), 0x000000u);
  EXPECT_EQ(At(100, 69), 0x000000u);
  EXPECT_EQ(At(100, 70), 0x0000FFu);
}

}  // namespace
}  // namespace q5::test
