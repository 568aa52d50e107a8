// The level's bonus-icon column: drawn after the objects at the bonus list offset from the
// playfield's lower-left corner in the level's transformation, in the HUD's alpha; emptied by the
// reset; updated as the last step of the level's update, after the board has dropped a finished
// effect and hidden its icon.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/objects/BoardEffect.h"
#include "game/play/Level.h"
#include "tests/play/DrawScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// Adds the parsed elements to what the group already holds. The ASSERT leaves only this helper
// when parsing fails; the calling test is marked failed but runs on.
void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

// Shows its icon as it reaches the board.
class IconEffect : public CBoardEffect {
 public:
  IconEffect() : CBoardEffect(L"icon_effect") {}
  bool OnAttach() override {
    ShowIcon();
    return true;
  }
};

// Sets up the chain an icon needs: the effect names bonus b, the bonus names template t, and the
// template names the 30 x 20 picture "plate", which gives the slot its size.
class LevelIcons : public DrawScene {
 protected:
  void SetUp() override {
    DrawScene::SetUp();
    resources->AddTexture("plate", 30, 20, 0xFF00FF00u);
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    AddXml(root, "<Bonuses><bonus id=\"b\" icon_template=\"t\"/></Bonuses>");
    AddXml(root, "<GUITemplates><bonus_icon_template id=\"t\" back_image=\"plate\"/></GUITemplates>");
    SetIcons("5 -10");
  }
  // Replaces the icon constants, so a test can call it again with another offset before it makes
  // its level. Showing takes no time and hiding takes 100, the delay the fading test steps over.
  void SetIcons(const std::string& offset) {
    wz::core::CSettingsGroup& constants = *wz::core::GetAppSettings().GetChildRef(L"Constants");
    // Adding alone would leave two icons elements side by side, with the old offset still there to
    // be found.
    if (const wz::core::CSettingsGroup* old = constants.GetChildRef(L"icons")) constants.RemoveChild(old);
    AddXml(constants, "<icons><delays hide_delay=\"100\" show_delay=\"0\"/><speeds move_down_speed=\"0\"/>"
                      "<offsets bonus_list_offset=\"" + offset + "\"/></icons>");
  }
  // The loaded effect on the level's board (a new board when it has none).
  boost::intrusive_ptr<IconEffect> BoardWithIcon(CLevel& level) {
    // An existing board is kept, so a second call puts another effect, and with it a second icon,
    // on the same board.
    if (!level.GetBoard()) level.SetBoard(CBoardPtrT(new CBoard(nullptr)));
    CBoard* board = level.GetBoard();
    boost::intrusive_ptr<IconEffect> effect(new IconEffect());
    wz::core::CSettings element;
    EXPECT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n<effect bonus_id=\"b\"/>"));
    // Load comes before the effect is added, because OnAttach shows the icon and by then the bonus
    // id must be known.
    effect->Load(element.GetFirstChild());
    EXPECT_TRUE(board->AddBoardEffect(effect));
    return effect;
  }
  void DrawLevel(CLevel& level) {
    Frame([&] {
      level.DrawBackground(renderer.get());
      level.Render(renderer.get());
    });
  }
  CPlayer player;
};

TEST_F(LevelIcons, TheColumnIsDrawnAtTheOffsetFromTheLowerLeftCornerInTheLevelsTransform) {
  GetLevelDrawSwitches().backgroundType = 0;
  GetLevelDrawSwitches().transparencyHud = 255.0f;
  CLevel level(player, false);
  EXPECT_EQ(level.GetBonusListOffset().X, 5.0f);
  EXPECT_EQ(level.GetBonusListOffset().Y, -10.0f);
  level.SetRect(0.0f, 0.0f, 200.0f, 150.0f);
  level.SetTransform(wz::misc::MatrixTranslation(10.0f, 4.0f));
  BoardWithIcon(level);
  ASSERT_EQ(level.GetBonusIconsPanel()->GetIcons().size(), 1u);
  rig.Advance(20);
  DrawLevel(level);
  // x = 10 + 5, the slot's bottom at 4 + 150 - 10 = 144; a slot of 30 x 20.
  const struct {
    // The points come in pairs, one just inside and one just outside each edge: x 15 and 14 on the
    // left, 44 and 45 on the right, y 143 and 144 at the bottom, 124 and 123 at the top.
    int x, y;
    bool lit;
  } points[] = {{15, 130, true},  {14, 130, false}, {44, 130, true},  {45, 130, false},
                {20, 143, true},  {20, 144, false}, {20, 124, true},  {20, 123, false}};
  for (const auto& p : points)
    EXPECT_EQ(At(p.x, p.y) == 0x00FE00u, p.lit) << p.x << ", " << p.y << ": " << std::hex << At(p.x, p.y);
  EXPECT_EQ(renderer->GetMatrix(), wz::misc::MatrixIdentity()) << "the level gave its state back";

  GetLevelDrawSwitches().transparencyHud = 0.0f;
  DrawLevel(level);
  EXPECT_EQ(At(20, 130), 0u) << "at HUD alpha 0 every icon is invisible";
}

TEST_F(LevelIcons, TheUpdateDropsAFinishedEffectsIconAndTheResetEmptiesTheColumn) {
  CLevel level(player, false);
  // This pointer keeps the effect alive after the board lets go of it, so its icon can still be
  // asked for its flags below.
  boost::intrusive_ptr<IconEffect> effect = BoardWithIcon(level);
  const CBonusIconsPanel& panel = *level.GetBonusIconsPanel();
  ASSERT_EQ(panel.GetIcons().size(), 1u);
  rig.Advance(20);
  level.Update();
  ASSERT_EQ(panel.GetIcons().size(), 1u);
  // This only marks the effect. The board drops it during the next level update, which also starts
  // the icon's fading.
  effect->SetFinished(true);
  rig.Advance(20);
  level.Update();
  EXPECT_EQ(effect->GetIcon()->GetFlags(), CIconObject::FlagHiding) << "the board dropped the effect";
  ASSERT_EQ(panel.GetIcons().size(), 1u) << "fading";
  // One more than the hide delay of 100, so the fading is over when the column is updated.
  rig.Advance(101);
  level.Update();
  EXPECT_TRUE(panel.GetIcons().empty()) << "the column's update runs in the level's";

  BoardWithIcon(level);
  BoardWithIcon(level);
  ASSERT_EQ(panel.GetIcons().size(), 2u);
  level.Reset();
  EXPECT_TRUE(panel.GetIcons().empty());
}

// Number parsers commonly accept "nan" as a value, and a position computed from it would be
// unusable. Just the bad component becomes 0: X reads 0 while Y keeps its 7.
TEST_F(LevelIcons, AnOffsetThatIsNotANumberIsLoggedAndReadsAsZero) {
  SetIcons("nan 7");
  // Created before the level, so that messages logged while the level is being constructed are
  // captured too.
  wz::test::LogCapture log;
  CLevel level(player, false);
  EXPECT_EQ(level.GetBonusListOffset().X, 0.0f);
  EXPECT_EQ(level.GetBonusListOffset().Y, 7.0f);
  EXPECT_TRUE(log.ContainsText(L"bonus_list_offset=\"nan 7\" is not a number"));
}

}  // namespace
}  // namespace q5::test
