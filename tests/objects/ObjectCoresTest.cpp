// The level-facing cores of the ball, brick, board and bonus, and the trigger-object base: kind
// keys, bodies, the ball's stored velocity, the brick's touch reactions and the board's bounce
// rule.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/Settings.h"
#include "game/data/LevelRecords.h"
#include "platform/physics/Physics.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

using ObjectCores = ObjectScene;

TEST_F(ObjectCores, BrickLoadsAnUntemplatedRecordAndRefusesANamedTemplate) {
  le::Brick record;
  record.Pos = Vector<float>(100.0f, 60.0f);
  record.Size = Vector<float>(40.0f, 20.0f);
  record.Mass = 3.0f;
  record.Flags = CBrick::FlagNotNeedToWin | CBrick::FlagIgnoreBalls;
  record.Score = 25;
  record.PhysicalState = CPhysicsBody::PhysicalStatic;
  record.layer = -7;
  record.group = L"pair";
  record.bonuses[L"random_bonus"] = 40.0f;

  boost::intrusive_ptr<CBrick> brick(new CBrick(nullptr));
  ASSERT_TRUE(brick->Load(record));
  EXPECT_EQ(brick->GetBody().GetSize(), Vector<float>(40.0f, 20.0f));
  EXPECT_FLOAT_EQ(brick->GetBody().GetMass(), 3.0f);
  EXPECT_NEAR(brick->GetPos().X, 100.0f, 1e-3f);
  EXPECT_NEAR(brick->GetPos().Y, 60.0f, 1e-3f);
  EXPECT_EQ(brick->GetFlags(), 33);
  EXPECT_EQ(brick->GetScore(), 25);
  EXPECT_EQ(brick->GetBody().GetPhysicalState(), CPhysicsBody::PhysicalStatic);
  EXPECT_TRUE(brick->GetBody().HasFlag(CPhysicsBody::FlagStatic));
  EXPECT_EQ(brick->GetLayer(), -7);
  EXPECT_EQ(brick->GetUnionName(), "pair");
  EXPECT_EQ(brick->GetBonuses(), record.bonuses);

  // A dynamic record leaves the body movable.
  record.PhysicalState = CPhysicsBody::PhysicalDynamic;
  boost::intrusive_ptr<CBrick> moving(new CBrick(nullptr));
  ASSERT_TRUE(moving->Load(record));
  EXPECT_FALSE(moving->GetBody().HasFlag(CPhysicsBody::FlagStatic));

  record.TemplateName = L"stone";
  boost::intrusive_ptr<CBrick> templated(new CBrick(nullptr));
  EXPECT_FALSE(templated->Load(record));
  EXPECT_EQ(templated->GetBody().GetSize(), Vector<float>(50.0f, 26.0f));
  EXPECT_EQ(templated->GetFlags(), 0);
}

TEST_F(ObjectCores, ADeadBrickMayBeRemovedByDefault) {
  boost::intrusive_ptr<CBrick> brick(new CBrick(nullptr));
  EXPECT_FALSE(brick->IsReadyToRemove());
  brick->SetDead(true);
  EXPECT_TRUE(brick->IsReadyToRemove());
}

TEST_F(ObjectCores, EachKindAnswersItsKeyAndTriggerKindsShareOne) {
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  boost::intrusive_ptr<CBrick> brick(new CBrick(nullptr));
  boost::intrusive_ptr<CBoard> board(new CBoard(nullptr));
  boost::intrusive_ptr<CBonus> bonus(new CBonus(nullptr));
  boost::intrusive_ptr<CLevelObject> plain(new CLevelObject(nullptr));
  boost::intrusive_ptr<CTriggerObject> gemLike(new RecTrigger(&journal));
  struct BulletLike : CTriggerObject {
    Vector<float> GetPos() const override { return Vector<float>(7.0f, 8.0f); }
  };
  boost::intrusive_ptr<CTriggerObject> bulletLike(new BulletLike());
  const struct {
    const CLevelObject* object;
    const char* key;
  } cases[] = {
      {ball.get(), GetBallTypeKey()},   {brick.get(), GetBrickTypeKey()},           {board.get(), GetBoardTypeKey()},
      {bonus.get(), GetBonusTypeKey()}, {plain.get(), GetLevelObjectTypeKey()},     {gemLike.get(), GetTriggerObjectTypeKey()},
      {bulletLike.get(), GetTriggerObjectTypeKey()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.object->GetTypeKey(), c.key) << c.key;
  // Each object's body points back to it.
  EXPECT_EQ(ball->GetBody().GetOwner(), ball.get());
  EXPECT_EQ(brick->GetBody().GetOwner(), brick.get());
  EXPECT_EQ(board->GetBody().GetOwner(), board.get());
  EXPECT_EQ(bonus->GetBody().GetOwner(), bonus.get());
  EXPECT_EQ(gemLike->GetBody().GetOwner(), gemLike.get());
}

TEST_F(ObjectCores, ATriggerObjectIsATriggerInLayer250AtTheOrigin) {
  boost::intrusive_ptr<RecTrigger> trigger(new RecTrigger(&journal));
  EXPECT_EQ(trigger->GetLayer(), 250);
  EXPECT_EQ(trigger->GetPos().X, 0.0f);
  EXPECT_EQ(trigger->GetPos().Y, 0.0f);
  EXPECT_EQ(trigger->GetLevel(), nullptr);
  EXPECT_TRUE(trigger->GetBody().HasFlag(CPhysicsBody::FlagTrigger));
  EXPECT_FALSE(trigger->GetBody().IsInert());
  // A shape set later is a trigger too.
  trigger->GetBody().SetSphere(30.0f);
  EXPECT_TRUE(trigger->GetBody().HasFlag(CPhysicsBody::FlagTrigger));
  const std::size_t actors = Manager().GetWorld()->GetActorCount();
  trigger.reset();
  EXPECT_EQ(Manager().GetWorld()->GetActorCount(), actors - 1);  // the body went with it
}

TEST_F(ObjectCores, BallKeepsItsSpeedAndStoresItsDirectionDuringTheStep) {
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  EXPECT_EQ(ball->GetLayer(), 200);
  EXPECT_FLOAT_EQ(ball->GetDiameter(), 50.0f);
  EXPECT_EQ(ball->GetBody().GetGroup(), 4);
  EXPECT_TRUE(ball->GetBody().HasFlag(CPhysicsBody::FlagUndamped));
  ball->SetPos(300.0f, 400.0f);
  EXPECT_NEAR(ball->GetPos().X, 300.0f, 1e-3);
  EXPECT_NEAR(ball->GetPos().Y, 400.0f, 1e-3);

  EXPECT_NEAR(ball->GetSpeed(), std::sqrt(10.0f), 1e-5);
  ball->SetDirection(2.0f, 0.0f);
  EXPECT_NEAR(ball->GetVel().X, std::sqrt(10.0f), 1e-5);
  ball->SetSpeed(200.0f);
  EXPECT_FLOAT_EQ(ball->GetSpeed(), 200.0f);
  EXPECT_FLOAT_EQ(ball->GetVel().X, 200.0f);
  EXPECT_NEAR(ball->GetBody().GetVelocity().X, 200.0f, 1e-2);

  ball->SetDirection(0.0f, -3.0f);
  EXPECT_NEAR(ball->GetVel().X, 0.0f, 1e-4);
  EXPECT_NEAR(ball->GetVel().Y, -200.0f, 1e-3);
  EXPECT_NEAR(ball->GetBody().GetVelocity().Y, -200.0f, 1e-2);
  // Below length 0.1 (x² + y² < 0.01) nothing changes.
  ball->SetDirection(0.09f, 0.0f);
  EXPECT_NEAR(ball->GetVel().Y, -200.0f, 1e-3);
  ball->SetDirection(0.1f, 0.0f);
  EXPECT_NEAR(ball->GetVel().X, 200.0f, 1e-3);

  // While the step is open the direction is only stored.
  Manager().Simulate(0.0f);
  ball->SetDirection(-1.0f, 0.0f);
  ball->SetSpeed(100.0f);
  EXPECT_NEAR(ball->GetVel().X, -100.0f, 1e-3);
  EXPECT_NEAR(ball->GetBody().GetVelocity().X, 200.0f, 1e-2);
  Manager().FetchResults();
  EXPECT_NEAR(ball->GetBody().GetVelocity().X, 200.0f, 1e-2);

  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped | CBall::BallFlagPassBricks));
  ball->RaiseFlag(CBall::BallFlagPassBricks);
  EXPECT_TRUE(ball->HasFlag(CBall::BallFlagStopped | CBall::BallFlagPassBricks));
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagStopped));
  ball->ClearFlag(CBall::BallFlagPassBricks);
  EXPECT_FALSE(ball->HasFlag(CBall::BallFlagPassBricks));
}

TEST_F(ObjectCores, BallAndBonusStoreAPositionPair) {
  boost::intrusive_ptr<CBall> ball(new CBall(nullptr));
  boost::intrusive_ptr<CBonus> bonus(new CBonus(nullptr));
  for (CLevelObject* object : {static_cast<CLevelObject*>(ball.get()), static_cast<CLevelObject*>(bonus.get())}) {
    object->SetPosPair(Vector<float>(120.0f, 80.0f));
    EXPECT_NEAR(object->GetPos().X, 120.0f, 1e-3);
    EXPECT_NEAR(object->GetPos().Y, 80.0f, 1e-3);
  }
  EXPECT_EQ(bonus->GetBody().GetGroup(), 6);
}

TEST_F(ObjectCores, BrickDiesOnATouchOnlyWhenRestrained) {
  boost::intrusive_ptr<RecBrick> brick(new RecBrick(&journal, "a"));
  boost::intrusive_ptr<RecBrick> other(new RecBrick(&journal, "b"));
  float w = 0.0f;
  float h = 0.0f;
  brick->GetSize(w, h);
  EXPECT_EQ(w, 50.0f);
  EXPECT_EQ(h, 26.0f);
  EXPECT_EQ(brick->GetBody().GetGroup(), 3);
  brick->SetPos(200.0f, 100.0f);
  EXPECT_NEAR(brick->GetPos().X, 200.0f, 1e-3);

  for (int state = 0; state <= 4; ++state) {
    brick->GetBody().SetPhysicalState(state);
    brick->SetDead(false);
    brick->OnSideContact();
    EXPECT_EQ(brick->IsDead(), state == CPhysicsBody::PhysicalRestrained) << "state " << state;
    brick->SetDead(false);
    journal.clear();
    brick->OnBrickContact(other.get());
    EXPECT_EQ(brick->IsDead(), state == CPhysicsBody::PhysicalRestrained) << "state " << state;
    EXPECT_EQ(journal, Journal({"a.brickscript b"})) << "state " << state;
  }
  // A dead brick hears nothing more.
  brick->SetDead(true);
  journal.clear();
  brick->OnBrickContact(other.get());
  EXPECT_TRUE(journal.empty());
}

TEST_F(ObjectCores, BoardBouncesByWhereTheBallMeetsIt) {
  boost::intrusive_ptr<CBoard> board(new CBoard(nullptr));
  EXPECT_TRUE(board->GetBody().HasFlag(CPhysicsBody::FlagTrigger));
  EXPECT_EQ(board->GetBody().GetGroup(), 5);
  board->GetBody().SetBox(100.0f, 20.0f);
  board->SetPos(400.0f, 700.0f);
  EXPECT_EQ(board->GetPos().X, 400.0f);
  const float toRadians = 3.1415f / 180.0f;
  struct Case {
    float ballX;
    float degrees;
  } const cases[] = {
      {400.0f, 90.0f}, {450.0f, 20.0f}, {600.0f, 20.0f}, {350.0f, 160.0f}, {100.0f, 160.0f}, {425.0f, 55.0f},
  };
  for (const Case& c : cases) {
    const Vector<float> d = board->GetBounceDirection(Vector<float>(c.ballX, 690.0f), board->GetPos());
    EXPECT_NEAR(d.X, std::cos(c.degrees * toRadians), 1e-4) << c.ballX;
    EXPECT_NEAR(d.Y, -std::sin(c.degrees * toRadians), 1e-4) << c.ballX;
  }
  // Without "min_angle" the ends leave horizontally.
  rig.GetSettings().GetChildRef(L"Constants")->GetChildRef(L"board")->SetId(L"gone");
  const Vector<float> right = board->GetBounceDirection(Vector<float>(450.0f, 690.0f), board->GetPos());
  EXPECT_NEAR(right.X, 1.0f, 1e-4);
  EXPECT_NEAR(right.Y, 0.0f, 1e-4);
}

}  // namespace
}  // namespace q5::test
