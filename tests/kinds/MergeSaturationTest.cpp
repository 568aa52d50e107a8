// Effects of one name that merge add their counts, ammo, charges and times; descriptions whose
// numbers sit at the edge of their type must give the largest number, not a wrapped count (signed
// overflow) or an endless time (a float sum past the largest float). Every merging kind, made by
// the factory from its element and attached twice to a board, a ball or the level, as the game
// does.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "game/effects/TimerEffect.h"
#include "game/kinds/board/AimBallEffect.h"
#include "game/kinds/board/BallCatcherEffect.h"
#include "game/kinds/ball/BallDropEffects.h"
#include "game/kinds/level/BallSplitEffect.h"
#include "game/kinds/board/BallsMagnetEffect.h"
#include "game/kinds/ball/BallsModifyLevelEffect.h"
#include "game/kinds/level/DetonationEffects.h"
#include "game/kinds/board/DroidEffect.h"
#include "game/kinds/board/ForceFieldEffect.h"
#include "game/kinds/level/MineEffect.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/BallEffect.h"
#include "game/objects/BoardEffect.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

// Nearly the largest float: two of them add up past it.
const char* const kHuge = "3.4e38";

// Fixture that makes the described times reach the effects unscaled and supplies the ball effect
// that the balls-modify case refers to by name.
class MergeSaturation : public KindsScene {
 protected:
  void SetUp() override {
    KindsScene::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to
    // check for it before using the settings.
    if (HasFatalFailure()) return;
    // Times as described: the difficulty factors are 1.
    wz::core::CSettingsGroup* levels = Constants().GetChildRef(L"difficulty_levels");
    ASSERT_NE(levels, nullptr);
    // Old entries are removed one at a time until none is found, so the ones added below are the
    // only ones. The factor matters: at 0.4, two times of 3.4e38 would add up to 2.72e38, which
    // still fits in a float, and the limit would not be reached.
    for (const wchar_t* factor : {L"green_bonuses_koef", L"red_bonuses_koef"}) {
      while (wz::core::CSettingsGroup* old = levels->GetChildRef(factor)) levels->RemoveChild(old);
    }
    AddXml(*levels, "<green_bonuses_koef normal=\"1\"/><red_bonuses_koef normal=\"1\"/>");
    // What the balls-modify level effect hands to each ball.
    AddXml(*rig.GetSettings().GetChildRef(L"Effects"),
           std::string("<effect id=\"rail_impl\" type=\"rail_ball_effect\" name=\"rail\" time=\"") +
               kHuge + "\"/>");
  }
};

// Chooses which object the effect is attached to, and so which Add call the test makes.
enum class Owner { Board, Ball, Level };

// The number the merge left, read on the first effect (or, for the split, on the ball).
using MergedReader = double (*)(const CEffect& first, const CBall& ball);

// Casts to a reference, so an effect of another kind throws std::bad_cast instead of giving a null
// pointer to read through.
template <class Kind>
const Kind& As(const CEffect& effect) {
  return dynamic_cast<const Kind&>(effect);
}

// The level's split effect puts its count on the balls, so the number is read from the ball's own
// effects. Finished splits are skipped, and with none running the result is 0, which cannot pass
// for the expected INT_MAX.
double SplitCount(const CEffect& /*first*/, const CBall& ball) {
  for (const CEffectPtrT& effect : ball.GetEffects()) {
    const auto* split = dynamic_cast<const CBallSplitEffect*>(effect.get());
    if (split && !split->IsFinished()) return split->GetCount();
  }
  return 0.0;
}

// Each case attaches two effects made from the same element and reads the number on the first,
// which must have stopped at the limit of its type.
TEST_F(MergeSaturation, MergedNumbersStayWithinTheirType) {
  struct Case {
    const char* name;
    Owner owner;
    std::string element;
    MergedReader merged;
    // A double holds every 32-bit int and every float exactly, so one type serves both and the
    // comparison can be exact.
    double expected;
  };
  const std::string huge = kHuge;
  // Twice 2147483647 must stay INT_MAX, and twice -2147483648 must stay INT_MIN. For the times,
  // 3.4e38 + 3.4e38 would be 6.8e38, past the largest float of about 3.403e38, so FLT_MAX is
  // expected. The balls-modify element has no time of its own: it names the rail effect added in
  // SetUp, which has the huge one. The last case makes the wait after the bomb huge as well, so
  // that the total has to stop at the limit too.
  const Case cases[] = {
      {"bonus drop count", Owner::Ball,
       "<effect type=\"bonus_drop_ball_effect\" name=\"drop\" num_bonus_in_ball=\"2147483647\" time_interval=\"100\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBonusDropBallEffect>(e).GetCount(); }, INT_MAX},
      {"bonus drop count below", Owner::Ball,
       "<effect type=\"bonus_drop_ball_effect\" name=\"drop\" num_bonus_in_ball=\"-2147483648\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBonusDropBallEffect>(e).GetCount(); }, INT_MIN},
      {"bonus brick count", Owner::Ball,
       "<effect type=\"bonus_brick_ball_effect\" name=\"bricks\" num_bonus_in_ball=\"2147483647\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBonusBrickBallEffect>(e).GetCount(); }, INT_MAX},
      {"mine ammo", Owner::Board, "<effect type=\"mine_effect\" name=\"mines\" ammo=\"2147483647\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CMineSetterEffect>(e).GetAmmo(); }, INT_MAX},
      {"mine ammo below", Owner::Board, "<effect type=\"mine_effect\" name=\"mines\" ammo=\"-2147483648\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CMineSetterEffect>(e).GetAmmo(); }, INT_MIN},
      {"weapon ammo", Owner::Board,
       "<effect type=\"cannon_effect\" name=\"cannon_effect\" ammo=\"2147483647\" bullets_speed=\"300\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CWeaponEffect>(e).GetAmmo(); }, INT_MAX},
      {"catcher slots", Owner::Board,
       "<effect type=\"ball_catcher_effect\" name=\"catcher\" ball_slots_count=\"2147483647\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBallCatcherEffect>(e).GetSlotCount(); }, INT_MAX},
      {"split count on one ball", Owner::Level,
       "<effect type=\"ball_split_effect\" new_balls_num=\"2147483647\" apply_to_all_bals=\"false\"/>", SplitCount,
       INT_MAX},
      {"split count on every ball", Owner::Level,
       "<effect type=\"ball_split_effect\" new_balls_num=\"2147483647\" apply_to_all_bals=\"true\"/>", SplitCount,
       INT_MAX},
      {"magnet charge", Owner::Board, "<effect type=\"balls_magnet_effect\" name=\"magnet\" charge=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBallsMagnetEffect>(e).GetCharge(); }, FLT_MAX},
      {"aim time", Owner::Board, "<effect type=\"aim_ball_effect\" name=\"aim\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CAimBallEffect>(e).GetRemainingTime(); }, FLT_MAX},
      {"droid lifetime", Owner::Board, "<effect type=\"droid_effect\" name=\"droid\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CDroidEffect>(e).GetLifetime(); }, FLT_MAX},
      {"force field time", Owner::Board, "<effect type=\"force_field_effect\" name=\"field\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CForceFieldlEffect>(e).GetRemainingTime(); },
       FLT_MAX},
      {"ball state time (rail ball)", Owner::Ball,
       "<effect type=\"rail_ball_effect\" name=\"rail\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBallEffect>(e).GetRemainingTime(); }, FLT_MAX},
      {"gravitation time", Owner::Level,
       "<effect type=\"gravitation_ball_effect\" name=\"pull\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CTimerEffect>(e).GetRemainingTime(); }, FLT_MAX},
      {"balls-modify time", Owner::Level,
       "<effect type=\"ball_modify_effect\" name=\"level_rail\" ball_effect_name=\"rail\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CBallsModifyLevelEffect>(e).GetRemainingTime(); },
       FLT_MAX},
      {"detonation bomb time", Owner::Level,
       "<effect type=\"detonate_ball_effect\" name=\"bomb\" time=\"" + huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CLevelDetonateEffect>(e).GetBombTime(); }, FLT_MAX},
      {"detonation time with the wait after it", Owner::Level,
       "<effect type=\"detonate_ball_effect\" name=\"bomb\" time=\"" + huge + "\" time_after_end_ball_effect=\"" +
           huge + "\"/>",
       [](const CEffect& e, const CBall&) -> double { return As<CLevelDetonateEffect>(e).GetMainTime(); }, FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rebuilt scene per case, so no effect of an earlier case is left to merge with.
    Rebuild(BoardTemplate());
    // Added in every case: the ball effects attach to it, the level effects need a ball to act on,
    // and SplitCount reads from it.
    const CBallPtrT ball = AddBall(300.0f, 300.0f, 0.0f, -1.0f, 10.0f);
    CEffectPtrT first;
    for (int copy = 0; copy < 2; ++copy) {
      // Each copy is a separate object with the same name and numbers, so the second finds the
      // first already attached and merges.
      const CEffectPtrT effect = Make<CEffect>(c.element);
      ASSERT_NE(effect, nullptr);
      bool added = false;
      switch (c.owner) {
        case Owner::Board:
          // The owner in the table must match the class the element makes, as the cast gives null
          // otherwise.
          added = board->AddBoardEffect(CBoardEffectPtrT(dynamic_cast<CBoardEffect*>(effect.get())));
          break;
        case Owner::Ball:
          added = ball->AddBallEffect(CBallEffectPtrT(dynamic_cast<CBallEffect*>(effect.get())));
          break;
        case Owner::Level:
          added = level->AddEffect(effect);
          break;
      }
      // The first is taken; the second goes into it.
      if (copy == 0) {
        // Only the first attach is asserted. What the second call returns is left unchecked, since
        // the merged number is what counts.
        ASSERT_TRUE(added);
        // Keeps the first effect alive and at hand, as it is the one that holds the merged number.
        first = effect;
      }
    }
    // Read before any frame is played, so no running time has been taken off the remaining times.
    const double merged = c.merged(*first, *ball);
    // Reported apart from the exact check, so an infinite sum shows up as such and not just as a
    // wrong number.
    EXPECT_TRUE(std::isfinite(merged));
    EXPECT_EQ(merged, c.expected);
  }
}

}  // namespace
}  // namespace q5::test
