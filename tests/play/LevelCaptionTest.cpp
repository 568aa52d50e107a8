// The caption a level opens with: the string table's text 168 numbered with the player's level
// index + 1 (the first level of a campaign, index 0, is "Level 1"), then the level's name.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/core/StringTable.h"
#include "game/play/Level.h"
#include "tests/core/TempFolder.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

class LevelCaption : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    Strings("<string id=\"168\">Level %i</string><string id=\"7\">Forest</string>");
  }
  void TearDown() override {
    Strings("");
    ObjectScene::TearDown();
  }
  void Strings(const std::string& entries) {
    const std::string path = folder / "strings.xml";
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings>" << entries
                                          << "</strings>\n";
    ASSERT_TRUE(wz::misc::CStringTable::Instance().Load(folder.Wide("strings.xml")));
  }

  wz::test::TempFolder folder;
  CPlayer player;
};

TEST_F(LevelCaption, NumbersTheLevelFromOneAndNamesIt) {
  const struct {
    int index;
    const wchar_t* name;
    const wchar_t* caption;
  } cases[] = {
      {0, L"Demo", L"Level 1\nDemo"},
      {1, L"Demo", L"Level 2\nDemo"},
      {9, L"$7", L"Level 10\nForest"},  // a name that is a string-table reference is looked up
  };
  for (const auto& c : cases) {
    player.SetLevelIndex(c.index);
    CLevel level(player, false);
    level.SetName(c.name);
    rig.Advance(20.0);
    level.UpdateAll();
    EXPECT_EQ(level.GetCurrentStage(), LevelStagePreCreation);
    EXPECT_EQ(level.GetTitle(), c.caption) << c.index;
  }
}

}  // namespace
}  // namespace q5::test
