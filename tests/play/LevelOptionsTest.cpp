// The level draws by the game options: their light, shadow, background and HUD switches reach the
// drawing at the level's start and after every apply of the options.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/data/GameOptions.h"
#include "game/data/LevelData.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "tests/play/DrawScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// A level object that writes its two passes into a journal.
class PassMarker : public CLevelObject {
 public:
  explicit PassMarker(Journal* journal) : CLevelObject(nullptr), m_Journal(journal) {}
  void Draw(wz::graphics::CRenderer*) override { m_Journal->push_back("object"); }
  void DrawShadow(wz::graphics::CRenderer*) override { m_Journal->push_back("shadow"); }

 private:
  Journal* m_Journal;
};

class LevelOptions : public DrawScene {
 protected:
  void SetUp() override {
    DrawScene::SetUp();
    std::filesystem::create_directory("scripts");
    std::ofstream("scripts/helpers.lua", std::ios::binary) << ProjectHelpers();
    std::string constants = GameConstantsXml();
    constants.insert(constants.rfind("</Constants>"),
                     "<default_options>"
                     "<graph_quality level=\"0\" light=\"false\" show_shadows=\"false\" back_type=\"1\"/>"
                     "<graph_quality level=\"2\" light=\"true\" show_shadows=\"true\" back_type=\"2\"/>"
                     "</default_options>");
    rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Constants"));
    ASSERT_TRUE(rig.GetSettings().LoadXmlString(constants));
  }

  Journal DrawOnce(CLevel& level) {
    journal.clear();
    Frame([&] {
      level.DrawBackground(renderer.get());
      level.Render(renderer.get());
    });
    return journal;
  }

  CPlayer player;
  Journal journal;
};

TEST_F(LevelOptions, ALevelDrawnAfterShadowsWereSwitchedOffDrawsNone) {
  CGameOptions& options = CGameOptions::Instance();
  options.SetGraphQuality(2);
  options.SetTransparencyHUD(128.0f);
  const std::string xml = "<?xml version=\"1.0\"?><level/>";
  le::CLevelData record;
  ASSERT_TRUE(record.LoadContent(xml.data(), xml.size()));
  CLevel level(player, false);
  CLevelObjectMakers makers(level);
  level.Init(record, makers);
  level.AddLight(CLevelObjectPtrT(new PassMarker(&journal)));
  EXPECT_EQ(DrawOnce(level), (Journal{"shadow", "object"}));
  EXPECT_TRUE(GetLevelDrawSwitches().light);
  EXPECT_EQ(GetLevelDrawSwitches().backgroundType, 2);
  EXPECT_EQ(GetLevelDrawSwitches().transparencyHud, 128.0f);

  // Switched off: nothing changes until the options are applied.
  options.SetGraphQuality(0);
  EXPECT_EQ(DrawOnce(level), (Journal{"shadow", "object"}));
  options.ApplyOptionsChanges();
  EXPECT_EQ(DrawOnce(level), (Journal{"object"}));
  EXPECT_FALSE(GetLevelDrawSwitches().light);
  EXPECT_EQ(GetLevelDrawSwitches().backgroundType, 1);

  // A level started later takes the switches at its start.
  GetLevelDrawSwitches() = LevelDrawSwitches();
  CLevel next(player, false);
  CLevelObjectMakers nextMakers(next);
  next.Init(record, nextMakers);
  next.AddLight(CLevelObjectPtrT(new PassMarker(&journal)));
  EXPECT_EQ(DrawOnce(next), (Journal{"object"}));
  options.SetGraphQuality(2);
}

}  // namespace
}  // namespace q5::test
