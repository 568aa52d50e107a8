// A brick's particles in the running level: a brick released with live particles hands them to
// the level, and a level reset that releases such a brick keeps nothing of them.

#include <gtest/gtest.h>

#include "game/objects/BrickOccurrenceEffects.h"
#include "game/play/Level.h"
#include "tests/objects/DecorScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

class LevelBrickParticles : public DecorScene {
 protected:
  // A brick of the plain template in the level, carrying running particles.
  void AddSparklingBrick(CLevel& playing) {
    le::Brick r;
    r.Template = GetBrickTemplateRegistry().FindBrickTemplate(L"plain");
    r.Pos = Vector<float>(100.0f, 80.0f);
    r.Size = Vector<float>(50.0f, 26.0f);
    r.Hp = 1;
    r.PhysicalState = CPhysicsBody::PhysicalStatic;
    CBrickPtrT brick(new CBrick(&playing));
    ASSERT_TRUE(brick->InitFromTemplate(r));
    ASSERT_TRUE(brick->AddEffect(new CBrickParticleSystem(L"sparkle", L"sparkle")));
    playing.AddBrick(brick);
  }
  CPlayer player;
};

TEST_F(LevelBrickParticles, AResetKeepsNoParticlesOfTheBricksItReleases) {
  CLevel playing(player, false);
  playing.SetRect(0.0f, 0.0f, 400.0f, 300.0f);
  AddSparklingBrick(playing);
  for (int i = 0; i < 5; ++i) {
    scene.rig.Advance(20.0);
    playing.Update();
  }
  ASSERT_TRUE(playing.GetParticleSystems().empty());
  // The sweep: a dead brick's particles stay in the level.
  playing.GetBricks().front()->SetDead(true);
  playing.Update();
  ASSERT_EQ(playing.GetParticleSystems().size(), 1u);
  // A reset: nothing handed over by the bricks it releases survives, in either list.
  AddSparklingBrick(playing);
  for (int i = 0; i < 5; ++i) {
    scene.rig.Advance(20.0);
    playing.Update();
  }
  playing.Reset();
  EXPECT_TRUE(playing.GetParticleSystems().empty());
  EXPECT_TRUE(playing.GetDrawList().empty());
  scene.Frame([&] { playing.Render(scene.renderer.get()); });
}

}  // namespace
}  // namespace q5::test
