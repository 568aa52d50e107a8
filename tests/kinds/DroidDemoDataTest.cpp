// The game folder's droid and force field ("droid" and "force_field" of "properties/effects.xml")
// on the demo board: their pictures, particles, sound and bonus records as the data/ files give
// them, loaded, run and drawn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "framework/core/AppHelpers.h"
#include "game/kinds/board/DroidEffect.h"
#include "game/kinds/board/ForceFieldEffect.h"
#include "tests/kinds/DroidScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

class DroidDemoData : public DroidKindsScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    DroidKindsScene::SetUp();
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    for (const wchar_t* file : {L"properties/Templates.xml", L"properties/effects.xml", L"properties/particle.xml",
                                L"properties/bonuses.xml", L"properties/guitemplates.xml"})
      ASSERT_TRUE(rig.GetSettings().LoadXml(file)) << file;
    wz::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(L"properties/constants.xml"));
    Constants().RemoveChild(Constants().GetChildRef(L"board"));
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    constants.GetChild(L"Constants").GetChild(L"board").CopyTo(*copy);
    Constants().AddChild(copy);
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXml(L"properties/board_resources.xml"));
    Resources().LoadResources(resources);
    wz::core::CSettings ballResources;
    ASSERT_TRUE(ballResources.LoadXml(L"properties/ball_resources.xml"));
    Resources().LoadResources(ballResources);

    // The demo board at rest in an 800 x 600 level: 150 wide, its top at 540.
    level->SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    level->RemoveBoard();
    board = new CBoard(nullptr);
    ASSERT_TRUE(board->LoadTemplate(wz::core::GetTemplates().GetChildByAttributeRef(L"board_template", L"id",
                                                                                    L"demo_board")));
    level->SetBoard(board);
    board->SetPos(400.0f, 560.0f);
  }
  template <class Kind>
  boost::intrusive_ptr<Kind> Shipped(const wchar_t* id) {
    CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    auto* kind = dynamic_cast<Kind*>(effect.get());
    EXPECT_NE(kind, nullptr);
    return boost::intrusive_ptr<Kind>(kind);
  }
};

TEST_F(DroidDemoData, TheDroidFollowsAndReturnsABallWithItsIcon) {
  const boost::intrusive_ptr<CDroidEffect> droid = Shipped<CDroidEffect>(L"droid");
  ASSERT_NE(droid, nullptr);
  ASSERT_NE(droid->GetIcon(), nullptr);
  ASSERT_TRUE(board->AddBoardEffect(droid));
  EXPECT_FLOAT_EQ(droid->GetLifetime(), 10000.0f);  // 20000 x the scene's 0.5
  EXPECT_FALSE(level->GetBonusIconsPanel()->GetIcons().empty());
  const CBallPtrT ball = AddBall(700.0f, 300.0f, 0.0f, 1.0f);
  for (int i = 0; i < 60; ++i) LevelFrame();
  // Under the ball within its work surface; at 600 a second it covered the way.
  EXPECT_LT(std::fabs(droid->GetDroid()->GetPos().X - 700.0f), 150.0f * 0.5f / 2.0f + 1.0f);
  EXPECT_EQ(droid->GetTrackedBall(), ball);
}

TEST_F(DroidDemoData, TheForceFieldStandsItsWallsOnTheBoardsEnds) {
  const boost::intrusive_ptr<CForceFieldlEffect> field = Shipped<CForceFieldlEffect>(L"force_field");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->GetIcon(), nullptr);
  ASSERT_TRUE(board->AddBoardEffect(field));
  EXPECT_FLOAT_EQ(field->GetBorderWidth(), 50.0f);
  // Turned a quarter, the emitters' 540 run up the walls and their 10 across.
  EXPECT_EQ(field->GetEmitterSize(), Vector<float>(540.0f, 10.0f));
  ASSERT_EQ(field->GetLeftParticles().GetSystemCount(), 1);
  ASSERT_NE(field->GetLeftParticles().GetSystem(0).GetTexture(), nullptr);

  // A ball moving into the left wall (325) comes back with the field's sound (its type here on the
  // fake sound module).
  ASSERT_TRUE(rig.MakeSound(L"force_field_hit"));
  const CBallPtrT ball = AddBall(340.0f, 300.0f, -1.0f, -0.3f);
  const int plays = Plays();
  for (int i = 0; i < 50; ++i) LevelFrame();
  EXPECT_EQ(Plays(), plays + 1);
  EXPECT_GT(ball->GetDirection().X, 0.0f);

  // The left wall's particles stand in a column on the board's left end, from the top down to it.
  const wz::graphics::CParticleSystem& left = field->GetLeftParticles().GetSystem(0);
  ASSERT_GT(left.IsStopped(), 20);
  float top = 1e9f, bottom = -1e9f;
  for (int i = 0; i < left.IsStopped(); ++i) {
    const Vector<float>& p = left.GetParticles()[i].Position;
    EXPECT_GT(p.X, 325.0f - 15.0f) << i;
    EXPECT_LT(p.X, 325.0f + 25.0f) << i;
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  EXPECT_LT(top, 150.0f);
  EXPECT_GT(bottom, 400.0f);

  // The wall pictures: light columns just inside both ends, nothing between them.
  const std::vector<std::uint32_t> pixels = Frame([&] { field->PreDraw1(renderer.get()); });
  for (int x : {326, 474}) {
    const std::uint32_t p = At(pixels, x, 300);
    EXPECT_GT((p & 0xFF), 150u) << x << ": " << std::hex << p;
  }
  EXPECT_EQ(At(pixels, 400, 300) & 0xFFu, 0u);
}

}  // namespace
}  // namespace q5::test
