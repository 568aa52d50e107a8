#pragma once
// The droid's and the force field's scene: the board scene (real physics, game timers, offscreen
// device, the test board's pictures: 150 x 40 at its "medium" size, resting at y 700) with a
// running level of 1024 x 768 holding the board, the difficulty "normal" with "green_bonuses_koef"
// 0.5 and balls of a steady 300 units per second. A frame moves the clock and updates what the
// level updates for these kinds: its trigger objects, then the board with its effects, then the
// sweep of dead objects.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/base/TextConv.h"
#include "framework/core/Random.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectsFactory.h"
#include "game/play/Level.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {

class DroidKindsScene : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    ASSERT_TRUE(wz::core::ParseXmlBuffer(Constants(), kDifficulty, std::char_traits<char>::length(kDifficulty)));
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);
    wz::misc::SRand(77);
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    board = MakeBoard();
    level->SetBoard(board);
    board->SetPos(512.0f, 700.0f);
  }
  void TearDown() override {
    board.reset();
    level.reset();
    BoardScene::TearDown();
  }

  // A ball of that diameter in play at (x, y) moving along (vx, vy) at 300 units per second.
  CBallPtrT AddBall(float x, float y, float vx, float vy, float diameter = 20.0f) {
    CBallPtrT ball(new CBall(level.get()));
    ball->GetBody().SetSphere(diameter);
    ball->SetPos(x, y);
    ball->SetSpeed(300.0f);
    ball->SetDirection(vx, vy);
    level->AddBall(ball);
    return ball;
  }
  // An effect of the kind made through the factory and loaded from the element.
  template <class Kind>
  boost::intrusive_ptr<Kind> Make(const char* type, const std::string& element) {
    CEffectPtrT effect = CEffectsFactory::Instance().CreateByType(wz::misc::AnsiToWide(type), std::wstring());
    auto* kind = dynamic_cast<Kind*>(effect.get());
    EXPECT_NE(kind, nullptr) << type;
    if (kind) kind->Load(Element(element));
    return boost::intrusive_ptr<Kind>(kind);
  }
  // One frame of `ms`: the clock, the level's trigger objects, the board and its effects, the sweep.
  void LevelFrame(double ms = 20.0) {
    rig.Advance(ms);
    const std::list<CTriggerObjectPtrT> objects = level->GetTriggerObjects();
    for (const CTriggerObjectPtrT& object : objects) object->UpdateAll();
    board->UpdateAll();
    level->SweepDeadObjects();
  }
  // One physics step of `ms` with its fetch (trigger reports), without moving the game clock.
  void PhysicsStep(float ms = 20.0f) {
    Manager().Simulate(ms);
    Manager().FetchResults();
  }
  static bool Finite(const wz::misc::Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

  static constexpr const char* kDifficulty =
      "<?xml version=\"1.0\"?><difficulty_levels><green_bonuses_koef normal=\"0.5\"/>"
      "<ball_max_speed normal=\"300\"/><ball_min_speed normal=\"300\"/><ball_acceleration normal=\"0\"/>"
      "</difficulty_levels>";

  CPlayer player;
  std::unique_ptr<CLevel> level;
  CBoardPtrT board;
};

}  // namespace q5::test
