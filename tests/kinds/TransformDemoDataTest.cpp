// The game folder's demo transformation, board size steps, bonus magnet and life loss: the
// shipped effect definitions, made through the effects factory with the shipped pictures, work
// on a board (the strips give the transformation its length, the steps move the board, the
// magnet lists shipped bonuses, the life loss fades the board).

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/Settings.h"
#include "game/kinds/board/BoardChangeSizeEffect.h"
#include "game/kinds/board/BonusMagnetEffect.h"
#include "game/kinds/board/LifeLossEffect.h"
#include "game/kinds/board/WeaponTransformEffect.h"
#include "tests/kinds/WeaponScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

const char* const kBegin = "<!-- The demo weapon transformation, board size change, bonus magnet and life loss:";
const char* const kEnd = "<!-- End of the demo weapon transformation, board size change, bonus magnet and life loss. -->";

std::string ReadShipped(const std::string& file) {
  std::ifstream in(std::string(WZ_DATA_DIR) + "/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between the generator's markers of a shipped file, the markers' lines left out.
std::string ShippedBlock(const std::string& file) {
  const std::string text = ReadShipped(file);
  const std::size_t begin = text.find(kBegin);
  const std::size_t end = text.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return std::string();
  const std::size_t first = text.find('\n', begin);
  return text.substr(first + 1, end - first - 1);
}

class TransformDemoData : public WeaponKindsScene {
 protected:
  void SetUp() override {
    WeaponKindsScene::SetUp();
    wz::core::CTimeManager& time = rig.GetTimeManager();
    time.AttachTimer(L"animation_timer", time.GetTimer(L"gameplay_timer"));
    // The shipped group's pictures, read in the game folder.
    const std::string group = ShippedBlock("properties/board_resources.xml");
    ASSERT_FALSE(group.empty());
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources>" + group + "</resources>"));
    Resources().LoadResources(list);
    const std::string effects = ShippedBlock("properties/effects.xml");
    ASSERT_FALSE(effects.empty());
    LoadEffects(effects);
  }
};

TEST_F(TransformDemoData, TheShippedEffectsWorkOnTheBoard) {
  const auto transform = Make<CWeaponTransformEffect>(L"weapon_transform_effect");
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->GetName(), L"weapon_transform_effect");
  ASSERT_NE(transform->GetCentralImage().GetTexture(), nullptr);
  ASSERT_NE(transform->GetSideImage().GetTexture(), nullptr);
  EXPECT_EQ(transform->GetCentralImage().GetFrameCount(), 16u);
  EXPECT_EQ(transform->GetSideImage().GetFrameCount(), 16u);
  EXPECT_FLOAT_EQ(transform->GetDuration(), 1600.0f);
  EXPECT_FLOAT_EQ(transform->GetCentralWidth(), 64.0f);

  ASSERT_EQ(board->GetTargetState(), 2);
  const auto grow = Make<CBoardChangeSizeEffect>(L"board_grow");
  ASSERT_TRUE(grow);
  EXPECT_TRUE(board->AddEffect(grow));
  EXPECT_EQ(board->GetTargetState(), 3);
  const auto shrink = Make<CBoardChangeSizeEffect>(L"board_shrink");
  ASSERT_TRUE(shrink);
  EXPECT_TRUE(board->AddEffect(shrink));
  EXPECT_EQ(board->GetTargetState(), 2);

  const auto magnet = Make<CBonusMagnetEffect>(L"bonus_magnet");
  ASSERT_TRUE(magnet);
  EXPECT_GT(magnet->GetDistanceGain(), 0.0f);
  const std::string bonuses = ReadShipped("properties/bonuses.xml");
  ASSERT_EQ(magnet->GetEffectiveBonuses().size(), 4u);
  for (const auto& record : magnet->GetEffectiveBonuses()) {
    const std::string id(record.bonusId.begin(), record.bonusId.end());
    EXPECT_NE(bonuses.find("<bonus id=\"" + id + "\""), std::string::npos) << id << " is a shipped bonus";
  }
  ASSERT_EQ(magnet->GetGroups().size(), 1u);
  EXPECT_EQ(magnet->GetGroups()[0].members.size(), 2u);
  EXPECT_TRUE(board->AddBoardEffect(magnet));

  const auto loss = Make<CLifeLossEffect>(L"life_loss");
  ASSERT_TRUE(loss);
  ASSERT_TRUE(board->AddBoardEffect(loss));
  EXPECT_FLOAT_EQ(board->GetAlpha(), 100.0f);
  EXPECT_TRUE(magnet->IsFinished()) << "the life loss ends the board's other effects";
}

}  // namespace
}  // namespace q5::test
