// The demo board of the game folder: its template, pictures, constants, effects and particles as
// the data/ files give them, loaded and drawn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framework/core/AppHelpers.h"
#include "tests/objects/BoardScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Runs the board on the game folder's own data instead of the test data. Set-up moves into that
// folder, loads templates, effects and particles into the rig's settings, then replaces the board
// constants and loads the pictures, all before a board is built. The test then checks the loaded
// values, steps the board through a move and a growth, and reads pixels of the result.
class BoardDemoData : public BoardScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    BoardScene::SetUp();
    // The paths below are relative, so this has to come before the first load; the working
    // directory belongs to the whole process.
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    for (const wchar_t* file : {L"properties/Templates.xml", L"properties/effects.xml", L"properties/particle.xml"})
      ASSERT_TRUE(rig.GetSettings().LoadXml(file)) << file;
    wz::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(L"properties/constants.xml"));
    SetBoardConstantsFrom(constants.GetChild(L"Constants").GetChild(L"board"));
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXml(L"properties/board_resources.xml"));
    Resources().LoadResources(resources);
  }
  // Removes the present "board" group before adding the new one, so that two do not stand side by
  // side. The group is copied because the settings it comes from are local to SetUp.
  void SetBoardConstantsFrom(const wz::core::CSettingsGroup& board) {
    Constants().RemoveChild(Constants().GetChildRef(L"board"));
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    board.CopyTo(*copy);
    Constants().AddChild(copy);
  }
};

TEST_F(BoardDemoData, TheDemoBoardLoadsItsFiveSizesAndFlames) {
  const wz::core::CSettingsGroup* element =
      wz::core::GetTemplates().GetChildByAttributeRef(L"board_template", L"id", L"demo_board");
  ASSERT_NE(element, nullptr);
  RectServices level(800.0f, 600.0f);
  boost::intrusive_ptr<CBoard> board(new CBoard(nullptr));
  EXPECT_TRUE(board->LoadTemplate(element));
  board->SetLevel(level.Level());
  EXPECT_FLOAT_EQ(board->GetLeftSideWidth(), 25.0f);
  EXPECT_FLOAT_EQ(board->GetRightSideWidth(), 25.0f);
  EXPECT_EQ(board->GetCurrentState(), 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(board->GetState(i).width, kSizes[i]) << i;
    // The fifth size has no next one to grow into, so its delay and frame count are 0.
    EXPECT_FLOAT_EQ(board->GetState(i).delay, i < 4 ? 300.0f : 0.0f) << i;
    EXPECT_EQ(board->GetState(i).frameCount, i < 4 ? 4u : 0u) << i;
  }
  EXPECT_EQ(board->GetOffsetPoints().size(), 3u);
  EXPECT_FLOAT_EQ(board->GetPos().Y, 560.0f);
  ASSERT_EQ(board->GetFlames().size(), 2u);
  EXPECT_GT(board->GetFlames()[0].left->GetSystemCount(), 0);
  EXPECT_GT(board->GetFlames()[1].right->GetSystemCount(), 0);
  EXPECT_GT(board->GetCentralSystem().GetSystemCount(), 0);

  // Moving right: the left flame (against the motion) grows, the right one shrinks; the pieces
  // and the particles show around the board.
  board->OnMouseMove(Vector<int>(400, 0));
  // The first pass repeats x = 400, so the motion starts with the second and ends at 490.
  for (int i = 0; i < 10; ++i) {
    board->OnMouseMove(Vector<int>(400 + 10 * i, 0));
    Step(*board, 20.0);
  }
  EXPECT_GT(board->GetFlames()[0].left->GetEmissionFactor(), board->GetFlames()[0].right->GetEmissionFactor());
  EXPECT_GT(board->GetFlames()[0].left->GetParticleCount(), 0);
  EXPECT_GT(board->GetCentralSystem().GetParticleCount(), 0);
  board->SetSizeState(4, false);
  // Two transitions of 300 ms lead from size 2 to size 4; 40 steps of 20 ms give 800 ms, leaving
  // 200 to spare.
  for (int i = 0; i < 40; ++i) Step(*board, 20.0);
  EXPECT_EQ(board->GetCurrentState(), 4);
  EXPECT_FLOAT_EQ(board->GetCurrentWidth(), 160.0f);
  const std::vector<std::uint32_t> pixels = Frame([&] { board->Render(renderer.get()); });
  const int x = static_cast<int>(board->GetPos().X);
  // Lower band 553..579, top band 540..552; 210 wide.
  for (int dx : {-100, -80, 0, 80, 100}) {
    // Half of 210 is 105, so 100 falls on the side pieces and 80 on the seams with the 160 wide
    // middle.
    EXPECT_NE(At(pixels, x + dx, 560), 0u) << dx;
    EXPECT_NE(At(pixels, x + dx, 545), 0u) << dx;
  }
  EXPECT_EQ(At(pixels, x, 536), 0u);
}

}  // namespace
}  // namespace q5::test
