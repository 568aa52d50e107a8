// The shadows of still bricks kept between frames: every frame the same pixels as every shadow
// drawn as it is, after each change that makes what is kept stale (a brick moves, changes its
// picture or colour, dies or appears, the light or the level's transformation changes, the window
// changes size), cold and warm. And still bricks asleep in the engine are still hit by balls.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/Matrix.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/StillShadows.h"
#include "tests/play/DrawScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// A 50 x 26 picture with translucent edges and a gradient, as the shipped ones; a second one for
// the brick at 1 hit point.
std::uint32_t Picture(int x, int y, std::uint32_t tint) {
  const int edges = (x == 0 || x == 49) + (y == 0 || y == 25);
  const std::uint32_t alpha = edges == 0 ? 255u : (edges == 1 ? 150u : 60u);
  return alpha << 24 | (tint + static_cast<std::uint32_t>((x * 3 + y) % 40) * 0x010101u);
}

class StillShadows : public DrawScene {
 protected:
  void SetUp() override {
    DrawScene::SetUp();
    std::filesystem::create_directory("scripts");
    std::ofstream("scripts/helpers.lua", std::ios::binary) << ProjectHelpers();
    resources->AddPicture("tile2", 50, 26, [](int x, int y) { return Picture(x, y, 0x806020u); });
    resources->AddPicture("tile1", 50, 26, [](int x, int y) { return Picture(x, y, 0x208060u); });
    std::ofstream("tiles.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"tile\" shape=\"0\" size=\"50 26\" max_hp=\"2\" physical_state=\"4\">"
           "<image hp=\"1\" image_id=\"tile1\" rect=\"0 0 0 0\" color=\"-1\"/>"
           "<image hp=\"2\" image_id=\"tile2\" rect=\"0 0 0 0\" color=\"-1\"/></brick_template>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"tiles.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"tile"), nullptr);
    CStillShadows::SetKeeping(true);
  }
  void TearDown() override {
    CStillShadows::SetKeeping(true);
    level.reset();
    GetBrickTemplateRegistry().GetSettings().clear();
    DrawScene::TearDown();
  }

  // The level with its light, and 8 x 6 bricks of 24 x 12 (their pictures scaled), a quarter of a
  // pixel off the grid, every other row overlapping the one above by 3 pixels.
  void MakeLevel(const char* light) {
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    const std::string xml = std::string("<?xml version=\"1.0\"?><level>") + light + "<layer/></level>";
    le::CLevelData record;
    ASSERT_TRUE(record.LoadContent(xml.data(), xml.size()));
    CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    // Init takes the game options' switches.
    GetLevelDrawSwitches().showShadows = true;
    GetLevelDrawSwitches().light = true;
    for (int i = 0; i < 48; ++i)
      AddBrick(20.25f + 28.0f * static_cast<float>(i % 8), 20.25f + 12.0f * static_cast<float>(i / 8) +
                                                                 (i / 8 % 2 ? -3.0f : 0.0f));
  }
  CBrick* AddBrick(float x, float y) {
    le::Brick record;
    record.Template = GetBrickTemplateRegistry().FindBrickTemplate(L"tile");
    record.Id = L"tile";
    record.Pos = wz::misc::Vector<float>(x, y);
    record.Size = wz::misc::Vector<float>(24.0f, 12.0f);
    record.Hp = 2;
    record.PhysicalState = CPhysicsBody::PhysicalStatic;
    record.layer = 10;
    CBrickPtrT brick(new CBrick(level.get()));
    EXPECT_TRUE(brick->InitFromTemplate(record));
    level->AddBrick(brick);
    return brick.get();
  }
  CBrick* BrickNumber(int n) {
    auto it = level->GetBricks().begin();
    std::advance(it, n);
    return it->get();
  }

  std::vector<std::uint32_t> Draw(bool keeping) {
    CStillShadows::SetKeeping(keeping);
    Frame([&] {
      renderer->PushState();
      if (clip.Width > 0.0f) renderer->SetClipPoly(wz::misc::Poly4FromRect(clip));
      level->DrawBackground(renderer.get());
      level->Render(renderer.get());
      renderer->PopState();
    }, wz::graphics::Color(40, 90, 200));
    return pixels;
  }
  // The frame with every shadow drawn as it is, then twice with the still ones kept (composed,
  // then taken as kept): the same pixels each time, and kept shadows in the last.
  void ExpectSameAsDrawnEachTime(const std::string& what, std::size_t keptAtLeast) {
    const std::vector<std::uint32_t> plain = Draw(false);
    const std::uint64_t composed = level->GetStillShadows().GetComposeCount();
    const std::vector<std::uint32_t> cold = Draw(true);
    const std::vector<std::uint32_t> warm = Draw(true);
    EXPECT_EQ(Differing(plain, cold), 0u) << what << ": cold";
    EXPECT_EQ(Differing(plain, warm), 0u) << what << ": warm";
    EXPECT_GT(level->GetStillShadows().GetComposeCount(), composed) << what;
    EXPECT_GE(level->GetStillShadows().GetKeptCount(), keptAtLeast) << what;
  }
  static std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
    return n;
  }

  CPlayer player;
  std::unique_ptr<CLevel> level;
  // A clip around the level's drawing, as a widget that clips its drawing sets; none when empty.
  wz::misc::Rect<float> clip;
};

const char kLight[] = "<dir_light color=\"-1\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"6\" shadow_alpha=\"120\"/>";

TEST_F(StillShadows, KeptShadowsGiveTheSamePixelsAfterEveryChange) {
  MakeLevel(kLight);
  // Two frames make the bricks still.
  Draw(true);
  ExpectSameAsDrawnEachTime("still", 48);
  // Not drawn from what was kept, they would show stale shadows: each change alone.
  const struct {
    const char* name;
    std::function<void()> change;
    std::size_t kept;  // at least, once still again
  } cases[] = {
      {"a brick moves", [&] { BrickNumber(20)->SetPos(130.0f, 47.0f); }, 48},
      {"a brick turns", [&] { BrickNumber(5)->SetRotationAngle(0.4f); }, 48},
      {"a brick changes its picture", [&] { BrickNumber(30)->SetHp(1); }, 48},
      {"a brick changes its colour", [&] { BrickNumber(31)->SetColor(wz::graphics::Color(255, 255, 255, 90)); }, 48},
      {"a brick grows", [&] { BrickNumber(12)->SetSize(wz::misc::Vector<float>(40.0f, 20.0f)); }, 48},
      {"a brick dies",
       [&] {
         BrickNumber(7)->SetDead(true);
         level->SweepDeadObjects();
       },
       47},
      {"a brick appears", [&] { AddBrick(100.5f, 160.5f); }, 48},
      {"the light turns",
       [&] { const_cast<CDirectionalLight&>(level->GetDirectionalLight()).SetDirection(wz::misc::Vector<float>(-0.8f, 0.6f)); },
       48},
      {"the level moves", [&] { level->SetTransform(wz::misc::MatrixTranslation(7.5f, 3.25f)); }, 48},
  };
  for (const auto& c : cases) {
    c.change();
    ExpectSameAsDrawnEachTime(c.name, c.kept);
  }
}

TEST_F(StillShadows, AMovingBrickIsDrawnAsItIsAndTheOthersStayKept) {
  MakeLevel(kLight);
  Draw(true);
  Draw(true);
  CBrick* mover = BrickNumber(24);
  for (int frame = 0; frame < 6; ++frame) {
    mover->SetPos(40.0f + 9.5f * static_cast<float>(frame), 60.0f + 4.25f * static_cast<float>(frame));
    const std::vector<std::uint32_t> plain = Draw(false);
    mover->SetPos(40.0f + 9.5f * static_cast<float>(frame), 60.0f + 4.25f * static_cast<float>(frame));
    const std::vector<std::uint32_t> kept = Draw(true);
    EXPECT_EQ(Differing(plain, kept), 0u) << "frame " << frame;
  }
  // The mover splits the others into two runs, each kept.
  EXPECT_GE(level->GetStillShadows().GetKeptCount(), 47u - CStillShadows::kMinRun);
}

TEST_F(StillShadows, OverlappingShadowsOfAnIntegralOffsetAndAnOpaqueShadowKeepTheirOrder) {
  // Shadows 3, 4 away (copies of whole pixels) and fully black where the picture is opaque.
  MakeLevel("<dir_light color=\"-1\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"5\" shadow_alpha=\"255\"/>");
  Draw(true);
  ExpectSameAsDrawnEachTime("opaque, whole pixels", 48);
}

TEST_F(StillShadows, ShadowsUnderAClipAreKeptAsTheyAreDrawn) {
  MakeLevel(kLight);
  clip = wz::misc::Rect<float>(30.0f, 25.0f, 150.0f, 60.0f);
  Draw(true);
  ExpectSameAsDrawnEachTime("clipped", 48);
}

TEST_F(StillShadows, AnotherWindowSizeDrawsEveryShadowAsItIs) {
  MakeLevel(kLight);
  Draw(true);
  ExpectSameAsDrawnEachTime("one to one", 48);
  // The virtual screen no longer maps one to one onto the window.
  renderer->SetSourceResolution(kWidth / 2, kHeight / 2);
  const std::vector<std::uint32_t> plain = Draw(false);
  const std::vector<std::uint32_t> kept = Draw(true);
  EXPECT_EQ(Differing(plain, kept), 0u);
  EXPECT_EQ(level->GetStillShadows().GetKeptCount(), 0u);
  renderer->SetSourceResolution(kWidth, kHeight);
  ExpectSameAsDrawnEachTime("one to one again", 48);
}

TEST_F(StillShadows, AChangedBrickComposesOnlyItsOwnRunAgain) {
  MakeLevel(kLight);
  // 1,200 more bricks of 5 x 3 in rows of 40 below the others: several runs.
  for (int i = 0; i < 1200; ++i)
    AddBrick(8.25f + 6.0f * static_cast<float>(i % 40), 95.25f + 3.0f * static_cast<float>(i / 40))
        ->SetSize(wz::misc::Vector<float>(5.0f, 2.0f));
  Draw(true);
  ExpectSameAsDrawnEachTime("many runs", 1200);
  const std::uint64_t runs = level->GetStillShadows().GetComposeCount();
  EXPECT_GT(runs, 2u) << "cut into runs";
  // A hit brick: its run is drawn shadow by shadow in the frame it changes (the pieces around it
  // composed), then composed again once still; the other runs stay kept.
  BrickNumber(600)->SetHp(1);
  const std::uint64_t before = level->GetStillShadows().GetComposeCount();
  const std::vector<std::uint32_t> changed = Draw(true);
  const std::vector<std::uint32_t> kept = Draw(true);
  const std::uint64_t composed = level->GetStillShadows().GetComposeCount() - before;
  EXPECT_GE(composed, 1u);
  EXPECT_LE(composed, 3u);
  EXPECT_GE(level->GetStillShadows().GetKeptCount(), 1200u);
  const std::vector<std::uint32_t> plain = Draw(false);
  EXPECT_EQ(Differing(plain, changed), 0u);
  EXPECT_EQ(Differing(plain, kept), 0u);
}

TEST_F(StillShadows, StillBricksSleepInTheEngineAndBallsStillHitThem) {
  MakeLevel(kLight);
  CPhysicsManager::Instance().Simulate(20.0f);
  CPhysicsManager::Instance().FetchResults();
  CBrick* target = BrickNumber(0);
  for (const CBrickPtrT& brick : level->GetBricks())
    if (brick->GetPos().Y > target->GetPos().Y) target = brick.get();  // the bottom row
  EXPECT_TRUE(target->GetBody().IsAsleep());
  const wz::misc::Vector<float> at = target->GetPos();
  CBallPtrT ball(new CBall(nullptr));
  ball->GetBody().SetSphere(10.0f);
  ball->SetPos(at.X, at.Y + 60.0f);
  level->AddBall(ball);
  ball->GetBody().SetVelocity(0.0f, -300.0f);
  const int hp = target->GetHp();
  for (int frame = 0; frame < 30 && target->GetHp() == hp; ++frame) {
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
  }
  EXPECT_EQ(target->GetHp(), hp - 1) << "the sleeping brick was hit";
  EXPECT_GT(ball->GetBody().GetVelocity().Y, 0.0f) << "and the ball bounced";
  CPhysicsManager::Instance().Simulate(20.0f);
  CPhysicsManager::Instance().FetchResults();
  EXPECT_TRUE(target->GetBody().IsAsleep()) << "asleep again";
}

}  // namespace
}  // namespace q5::test
