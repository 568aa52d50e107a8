// The brick's hit points: hits, immortal bricks, kills, and the feedback a lost hit point starts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/data/LevelRecords.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

// Stands in for a visible feedback: it counts the calls and reports itself as inactive.
class CountingFeedback : public CBrickFeedbackStrategy {
 public:
  void OnHit() override { ++hits; }
  bool IsActive() const override { return false; }
  int hits = 0;
};

class BrickHit : public ObjectScene {};

TEST_F(BrickHit, HitPointsFollowTheRulesOfHitsAndSettings) {
  // Start hit points, flags, then one action: a hit or SetHp(value).
  const struct Case {
    const char* name;
    int start;
    int flags;
    bool hit;
    int value;
    int hp;
    bool dead;
    // One call for each lowering, however many points it takes: going from 2 to 0 by SetHp(-5)
    // counts once.
    int feedbackHits;
  } cases[] = {
      {"a hit takes one point", 2, 0, true, 0, 1, false, 1},
      {"the last point kills", 1, 0, true, 0, 0, true, 1},
      {"a brick made with 0 is never killed by hits", 0, 0, true, 0, 0, false, 0},
      {"an immortal brick ignores hits", 2, CBrick::FlagImmortal, true, 0, 2, false, 0},
      {"an immortal brick is not set to 0", 2, CBrick::FlagImmortal, false, 0, 2, false, 0},
      {"an immortal brick takes other values", 2, CBrick::FlagImmortal, false, 3, 3, false, 0},
      {"a negative value is 0 and kills", 2, 0, false, -5, 0, true, 1},
      {"raising shows no hit", 1, 0, false, 4, 4, false, 0},
      {"the same value changes nothing", 2, 0, false, 2, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    le::Brick record;
    record.Size = Vector<float>(40.0f, 20.0f);
    record.Hp = c.start;
    record.Flags = c.flags;
    CBrickPtrT brick(new CBrick(nullptr));
    ASSERT_TRUE(brick->Load(record));
    EXPECT_EQ(brick->GetHp(), c.start);
    auto feedback = std::make_shared<CountingFeedback>();
    // Set after Load, so the start value is not counted as a change.
    brick->SetFeedbackStrategy(feedback);
    if (c.hit) {
      brick->Hit(Vector<float>());
    } else {
      brick->SetHp(c.value);
    }
    EXPECT_EQ(brick->GetHp(), c.hp);
    EXPECT_EQ(brick->IsDead(), c.dead);
    EXPECT_EQ(feedback->hits, c.feedbackHits);
  }
}

TEST_F(BrickHit, AKilledBrickLetsBallsPassFromItsNextUpdate) {
  CBrickPtrT brick(new CBrick(nullptr));
  // Raised from the record-less start, because a brick with 0 points is not killed by hits.
  brick->SetHp(1);
  brick->Hit(Vector<float>());
  EXPECT_TRUE(brick->IsDead());
  // Death alone leaves the body in its group; UpdateAll moves it to group 8. Until that update
  // balls still meet the dead brick, so code that kills a brick must not expect the way to be free
  // at once.
  EXPECT_EQ(brick->GetBody().GetGroup(), 3);
  brick->UpdateAll();
  EXPECT_EQ(brick->GetBody().GetGroup(), 8);
  // Must not take the points below 0 or revive anything.
  brick->Hit(Vector<float>());  // dead: nothing
  EXPECT_EQ(brick->GetHp(), 0);
}

}  // namespace
}  // namespace q5::test
