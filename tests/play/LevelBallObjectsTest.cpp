// A ball in the running level: its light is one of the level's point lights, its sparks are the
// level's effects, its trail stays in the level when the sweep removes it, and reaching the
// maximum speed pays the level's reward once.

#include <gtest/gtest.h>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "game/play/BallPointLight.h"
#include "game/play/Level.h"
#include "tests/objects/BallScene.h"

namespace q5::test {
namespace {

class LevelBallObjects : public BallScene {
 protected:
  void SetUp() override {
    BallScene::SetUp();
    AddXml(*wz::core::GetAppSettings().GetChildRef(L"Constants")->GetChildRef(L"ball"),
           "<max_speed score=\"7\"/>");
  }
  CPlayer player;
};

TEST_F(LevelBallObjects, TheLevelKeepsTheBallsLightSparksAndTrail) {
  CLevel playing(player, false);
  playing.SetRect(0.0f, 0.0f, 400.0f, 300.0f);
  CBallPtrT ball(new CBall(&playing));
  ASSERT_TRUE(ball->LoadTemplate(Template(L"test_ball")));
  playing.AddBall(ball);
  ASSERT_EQ(playing.GetLights().size(), 1u);
  auto* light = dynamic_cast<CBallPointLight*>(playing.GetLights().front().get());
  ASSERT_NE(light, nullptr);
  EXPECT_FLOAT_EQ(light->GetOuterRadius(), 90.0f);
  EXPECT_EQ(light->GetColor().r, 200);

  ball->SpawnSparks(wz::misc::Vector<float>(50.0f, 60.0f), wz::misc::Vector<float>(1.0f, 0.0f));
  EXPECT_EQ(playing.GetEffects().size(), 1u);

  // 349 px/s and 100 px/s² reach the maximum of 350 in the next frame: the reward, once.
  ball->SetSpeed(349.0f);
  for (int i = 0; i < 3; ++i) {
    scene.rig.Advance(20.0);
    playing.Update();
  }
  EXPECT_EQ(player.GetScore(), 7);
  EXPECT_FLOAT_EQ(light->GetPos().X, ball->GetPos().X);

  ball->SetDead(true);
  playing.Update();
  EXPECT_TRUE(playing.GetBalls().empty());
  ASSERT_EQ(playing.GetParticleSystems().size(), 1u);
  EXPECT_EQ(playing.GetParticleSystems().front()->GetLayer(), 200);
  EXPECT_TRUE(playing.GetParticleSystems().front()->IsEmissionPaused());
  ball.reset();
  EXPECT_TRUE(playing.GetLights().front()->IsDead());
}

}  // namespace
}  // namespace q5::test
