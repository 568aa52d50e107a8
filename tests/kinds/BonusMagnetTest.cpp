// The bonus magnet on a board of a running level with real physics: the sideways pull, the
// bonuses it lists, the exclusion groups against the effects running on the level, the board and
// the balls, a second magnet of the same name, its icon, and damaged elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/kinds/board/BonusMagnetEffect.h"
#include "game/objects/Bonus.h"
#include "tests/kinds/AimBallScene.h"

namespace q5::test {
namespace {

// Checks the magnet's pull first as bare arithmetic, then through physics on a running level. The
// scene puts the board at the point used in the arithmetic table and gives bonuses the same start
// and drift, so one board frame of 20 ms should reproduce the table's impulse of 9. The group
// tests start and stop plain effects named after a bonus id plus "_effect", which is how the
// magnet tells that a kind is running. The remaining tests cover loading, a refused duplicate,
// damaged values and a large load.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(BonusPull, TheImpulseFollowsTheSideTheDistanceAndTheDrift) {
  struct Case {
    const char* what;
    Vector<float> bonus, board, velocity;
    float distanceGain, counterGain, seconds;
    bool pulled;
    float x;
  };
  // The drift counts only when it leads away from the board. In the first row the offset (300,
  // 400) gives distance 500, so (5 + 10) x 30 x 0.02 = 9. Moving towards the board drops the
  // second term: 5 x 30 x 0.02 = 3. An equal x has no side to pull to, and input that is not
  // finite is refused.
  const Case cases[] = {
      // dist 500, (1 x 500 x 0.01 - (-20 x 0.5)) x 30 x 0.02
      {"drifting away to the left", {100, 100}, {400, 500}, {-20, 0}, 0.01f, 0.5f, 0.02f, true, 9.0f},
      {"moving towards the board", {100, 100}, {400, 500}, {20, 0}, 0.01f, 0.5f, 0.02f, true, 3.0f},
      // dist 300, (-1 x 300 x 0.01 - 20 x 0.5) x 30 x 0.02
      {"right of the board, drifting away", {700, 500}, {400, 500}, {20, 0}, 0.01f, 0.5f, 0.02f, true, -7.8f},
      {"right of the board, at rest", {700, 500}, {400, 500}, {0, 0}, 0.01f, 0.5f, 0.02f, true, -1.8f},
      {"straight above", {400, 100}, {400, 500}, {-20, 0}, 0.01f, 0.5f, 0.02f, false, 0.0f},
      {"at the board's point", {400, 500}, {400, 500}, {-20, 0}, 0.01f, 0.5f, 0.02f, false, 0.0f},
      {"a gain that is not a number", {100, 100}, {400, 500}, {-20, 0}, kNaN, 0.5f, 0.02f, false, 0.0f},
      {"an endless velocity", {100, 100}, {400, 500}, {-kInf, 0}, 0.01f, 0.5f, 0.02f, false, 0.0f},
      {"a position that is not a number", {kNaN, 100}, {400, 500}, {0, 0}, 0.01f, 0.5f, 0.02f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts away from zero, so the refused rows also prove that the function clears the impulse
    // itself.
    Vector<float> impulse(1.0f, 1.0f);
    EXPECT_EQ(ComputeBonusPull(c.bonus, c.board, c.velocity, c.distanceGain, c.counterGain, c.seconds, impulse),
              c.pulled);
    EXPECT_NEAR(impulse.X, c.x, 1e-4);
    EXPECT_EQ(impulse.Y, 0.0f);
  }
}

// A and B share an exclusion group, D is listed without a group, and C is not listed at all. The
// two gains are those of the pull table, so its expected impulses apply here too.
const char* const kMagnet =
    "<effect type=\"bonus_magnet_effect\" name=\"magnet\" distance_to_speed_incres_koef=\"0.01\""
    " speed_to_speed_decres_koef=\"0.5\" bonus_id=\"magnet_icon\">"
    "<effective_bonuses><bonus bonus_id=\"A\"/><bonus bonus_id=\"B\"/><bonus bonus_id=\"D\"/></effective_bonuses>"
    "<exclusion_group><bonus bonus_id=\"A\"/><bonus bonus_id=\"B\"/></exclusion_group>"
    "</effect>";

class BonusMagnetScene : public KindsScene {
 protected:
  void SetUp() override {
    KindsScene::SetUp();
    const std::string entries = "<bonus id=\"A\"/><bonus id=\"B\"/><bonus id=\"C\"/><bonus id=\"D\"/>";
    // The entries join an existing Bonuses section, or a new one is loaded when the settings have
    // none.
    if (wz::core::CSettingsGroup* bonuses = rig.GetSettings().GetChildRef(L"Bonuses"))
      AddXml(*bonuses, entries);
    else
      ASSERT_TRUE(Load("<Bonuses>" + entries + "</Bonuses>"));
    // The board's point in the pull table: a bonus at (100, 100) is 500 away and to its left.
    board->SetPos(400.0f, 500.0f);
  }
  void TearDown() override {
    // Effects go while the level still exists, before the base class tears the scene down. The
    // check covers a SetUp that stopped before there was a level.
    if (level) level->RemoveAllEffects();
    KindsScene::TearDown();
  }
  // The default velocity of -20 is the drift away from the board in the first row of the pull
  // table.
  CBonusPtrT AddBonus(const wchar_t* id, float x, float y, float vx = -20.0f) {
    CBonusPtrT bonus(new CBonus(level.get(), id, Vector<float>(x, y), 0.0f));
    level->AddBonus(bonus);
    bonus->SetVelocity(vx, 0.0f);
    return bonus;
  }
  boost::intrusive_ptr<CBonusMagnetEffect> Magnet(const char* xml = kMagnet) {
    return Make<CBonusMagnetEffect>(xml);
  }
  // The sideways impulse the last frame gave the bonus (velocity change times mass).
  static float PulledBy(const CBonus& bonus, float vxBefore) {
    // Multiplying by the mass turns the velocity change back into an impulse, so one expected
    // value holds whatever the bonus weighs. vxBefore must be the velocity right before the single
    // frame being measured.
    return (bonus.GetVelocity().X - vxBefore) * bonus.GetBody().GetMass();
  }
};

TEST_F(BonusMagnetScene, AListedBonusIsPulledSidewaysAtItsOwnPositionWithoutSpin) {
  const auto magnet = Magnet();
  ASSERT_TRUE(board->AddBoardEffect(magnet));
  // D belongs to no exclusion group, so only its position and drift decide the pull.
  const CBonusPtrT pulled = AddBonus(L"D", 100.0f, 100.0f);
  const CBonusPtrT above = AddBonus(L"D", 400.0f, 100.0f);
  const CBonusPtrT unlisted = AddBonus(L"C", 100.0f, 100.0f);
  // 20 ms is the 0.02 s of the pull table, hence the 9 expected below.
  BoardFrame(20.0);
  EXPECT_NEAR(PulledBy(*pulled, -20.0f), 9.0f, 0.05f);
  EXPECT_NEAR(pulled->GetVelocity().Y, 0.0f, 1e-4);
  EXPECT_NEAR(pulled->GetBody().GetAngularVelocity(), 0.0f, 1e-5) << "no spin from the pull";
  EXPECT_FLOAT_EQ(above->GetVelocity().X, -20.0f) << "same x: no pull";
  EXPECT_FLOAT_EQ(unlisted->GetVelocity().X, -20.0f) << "an unlisted bonus is never pulled";
  EXPECT_FALSE(magnet->Pulls(*unlisted));
  ASSERT_TRUE(magnet->GetIcon());
  EXPECT_NEAR(magnet->GetIcon()->GetValue(), 0.02f, 1e-6) << "the frame in seconds";
  const auto& icons = level->GetBonusIconsPanel()->GetIcons();
  EXPECT_EQ(std::count(icons.begin(), icons.end(), magnet->GetIcon()), 1) << "shown on attach";
  for (int i = 0; i < 5; ++i) BoardFrame(20.0);
  EXPECT_FLOAT_EQ(unlisted->GetVelocity().X, -20.0f);
  EXPECT_FALSE(magnet->IsFinished()) << "no time of its own";
}

TEST_F(BonusMagnetScene, AKindOfAGroupWaitsWhileAnotherKindOfItsGroupRuns) {
  const auto magnet = Magnet();
  ASSERT_TRUE(board->AddBoardEffect(magnet));
  const CBonusPtrT a = AddBonus(L"A", 100.0f, 100.0f);
  const CBonusPtrT b = AddBonus(L"B", 100.0f, 100.0f);
  const CBallPtrT ball = AddBall(300.0f, 300.0f, 0.0f, -1.0f, 0.0f);
  struct Case {
    const char* where;
    CEffectOwner* owner;
  };
  // The same rule is tried with the running effect on each of three owners, as an effect on any of
  // them must make the group busy.
  const Case cases[] = {{"level", level.get()}, {"board", board.get()}, {"ball", ball.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The name is what links this plain effect to bonus B; it needs no behaviour of its own.
    CEffectPtrT running(new CEffect(L"B_effect"));
    ASSERT_TRUE(c.owner->AddEffect(running));
    // Earlier frames have changed both velocities, and PulledBy measures from -20, so they are set
    // again before the measured frame.
    a->SetVelocity(-20.0f, 0.0f);
    b->SetVelocity(-20.0f, 0.0f);
    BoardFrame(20.0);
    EXPECT_FALSE(magnet->Pulls(*a));
    EXPECT_FLOAT_EQ(a->GetVelocity().X, -20.0f) << "A waits";
    // The group's busy state holds back its other kinds only: B's own effect is the one running,
    // so B is still pulled.
    EXPECT_TRUE(magnet->Pulls(*b));
    EXPECT_NEAR(PulledBy(*b, -20.0f), 9.0f, 0.05f) << "B's own effect runs";

    // A's own effect running too: A is pulled although its group is busy.
    CEffectPtrT own(new CEffect(L"A_effect"));
    ASSERT_TRUE(c.owner->AddEffect(own));
    BoardFrame(20.0);
    EXPECT_TRUE(magnet->Pulls(*a));
    // A's effect goes first and B's after it, which leaves this owner without either before the
    // next one is tried.
    ASSERT_TRUE(c.owner->RemoveEffect(own.get()));

    // Once B's effect is gone, A is pulled again.
    ASSERT_TRUE(c.owner->RemoveEffect(running.get()));
    a->SetVelocity(-20.0f, 0.0f);
    BoardFrame(20.0);
    EXPECT_TRUE(magnet->Pulls(*a));
    EXPECT_NEAR(PulledBy(*a, -20.0f), 9.0f, 0.05f);
  }
}

TEST_F(BonusMagnetScene, TheGroupsStartAtTheFirstExclusionGroupAndTakeOnlyUngroupedRecords) {
  // Groups are counted from the first exclusion_group on. not_a_group comes before it and is
  // skipped, while second comes after it and counts despite its tag. The tags of the records
  // inside do not matter.
  const auto magnet = Magnet(
      "<effect type=\"bonus_magnet_effect\" name=\"m\">"
      "<effective_bonuses><x bonus_id=\"A\"/><y bonus_id=\"B\"/><x bonus_id=\"C\"/><x bonus_id=\"A\"/></effective_bonuses>"
      "<not_a_group><x bonus_id=\"C\"/></not_a_group>"
      "<exclusion_group><x bonus_id=\"A\"/><x bonus_id=\"B\"/></exclusion_group>"
      "<second><x bonus_id=\"A\"/><x bonus_id=\"C\"/><x bonus_id=\"Z\"/></second>"
      "<exclusion_group/>"
      "</effect>");
  ASSERT_TRUE(magnet);
  EXPECT_EQ(magnet->GetName(), L"m");
  const auto& records = magnet->GetEffectiveBonuses();
  ASSERT_EQ(records.size(), 4u);
  const wchar_t* const ids[] = {L"A", L"B", L"C", L"A"};
  // A and B go to group 0. The second group finds A already taken, matches nothing for Z and gets
  // only C, so C is in group 1.
  const int groups[] = {0, 0, 1, 0};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].bonusId, ids[i]);
    EXPECT_EQ(records[i].effectName, std::wstring(ids[i]) + L"_effect");
    EXPECT_EQ(records[i].group, groups[i]) << i;
  }
  ASSERT_EQ(magnet->GetGroups().size(), 3u);
  // Members follow the order of the group's own entries, not of the records: A brings records 0
  // and 3, then B brings record 1.
  EXPECT_EQ(magnet->GetGroups()[0].members, (std::vector<std::size_t>{0, 3, 1}));
  EXPECT_EQ(magnet->GetGroups()[1].members, std::vector<std::size_t>{2});
  // An empty group element still takes a place in the list.
  EXPECT_TRUE(magnet->GetGroups()[2].members.empty());

  const auto bare = Magnet("<effect type=\"bonus_magnet_effect\" name=\"bare\"/>");
  EXPECT_TRUE(bare->GetEffectiveBonuses().empty());
  EXPECT_TRUE(bare->GetGroups().empty());
}

TEST_F(BonusMagnetScene, ASecondMagnetOfTheSameNameIsRefusedAndTheFirstKeepsPulling) {
  const auto first = Magnet();
  ASSERT_TRUE(board->AddBoardEffect(first));
  const auto second = Magnet();
  EXPECT_FALSE(board->AddBoardEffect(second));
  // The refused magnet is marked finished, while the one already attached is left running.
  EXPECT_TRUE(second->IsFinished());
  EXPECT_FALSE(first->IsFinished());
  const CBonusPtrT d = AddBonus(L"D", 100.0f, 100.0f);
  BoardFrame(20.0);
  EXPECT_NEAR(PulledBy(*d, -20.0f), 9.0f, 0.05f) << "pulled once, by the first";
}

TEST_F(BonusMagnetScene, DamagedElementsNeverPullWithANonFiniteImpulse) {
  // The elements carry gains that are not finite, finite gains large enough to overflow, records
  // without an id, repeated group entries and empty lists. Each must still load and attach.
  const char* const elements[] = {
      "<effect type=\"bonus_magnet_effect\" name=\"m1\" distance_to_speed_incres_koef=\"nan\""
      " speed_to_speed_decres_koef=\"inf\"><effective_bonuses><b bonus_id=\"D\"/></effective_bonuses></effect>",
      "<effect type=\"bonus_magnet_effect\" name=\"m2\" distance_to_speed_incres_koef=\"1e38\""
      " speed_to_speed_decres_koef=\"1e38\"><effective_bonuses><b bonus_id=\"D\"/><b/></effective_bonuses>"
      "<exclusion_group><b/><b bonus_id=\"D\"/><b bonus_id=\"D\"/></exclusion_group><exclusion_group/></effect>",
      "<effect type=\"bonus_magnet_effect\" name=\"m3\"><effective_bonuses/><exclusion_group/></effect>",
  };
  for (const char* xml : elements) {
    SCOPED_TRACE(xml);
    for (const CEffectPtrT& effect : board->GetEffects()) board->RemoveEffect(effect.get());
    const auto magnet = Magnet(xml);
    ASSERT_TRUE(magnet);
    ASSERT_TRUE(board->AddBoardEffect(magnet));
    // With a gain of 1e38 this drift gives a product of 1e68, far beyond the float limit of about
    // 3.4e38, so finite inputs alone do not keep the impulse finite.
    const CBonusPtrT d = AddBonus(L"D", 100.0f, 100.0f, -1e30f);
    BoardFrame(20.0);
    EXPECT_TRUE(std::isfinite(d->GetVelocity().X));
    EXPECT_TRUE(std::isfinite(d->GetBody().GetAngularVelocity()));
    // A velocity can be finite and still ruin the position, so the level plays a frame before the
    // position is checked.
    PlayFrame();
    EXPECT_TRUE(std::isfinite(d->GetPos().X));
  }
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// A hundred times the demo's records: 100 listed kinds in 50 exclusion groups of two, 100 falling
// bonuses of them and 100 effects running; every bonus whose group is free or whose own effect
// runs is pulled, the others wait, and a few hundred frames stay finite.
TEST_F(BonusMagnetScene, AHundredRecordsInFiftyGroupsPullAHundredBonuses) {
  constexpr int kKinds = 100;
  std::string entries, listed, groups;
  for (int i = 0; i < kKinds; ++i) {
    const std::string id = "K" + std::to_string(i);
    entries += "<bonus id=\"" + id + "\"/>";
    listed += "<b bonus_id=\"" + id + "\"/>";
    // Each even kind opens a group with the odd kind after it: K0 with K1, up to K98 with K99. The
    // number of kinds must stay even, or the last group would name a kind that does not exist.
    if (i % 2 == 0)
      groups += "<exclusion_group><b bonus_id=\"" + id + "\"/><b bonus_id=\"K" + std::to_string(i + 1) +
                "\"/></exclusion_group>";
  }
  // SetUp has already made sure of a Bonuses section, so the new kinds are added to it.
  AddXml(*rig.GetSettings().GetChildRef(L"Bonuses"), entries);
  const auto magnet = Magnet(("<effect type=\"bonus_magnet_effect\" name=\"m\"><effective_bonuses>" + listed +
                              "</effective_bonuses>" + groups + "</effect>")
                                 .c_str());
  ASSERT_TRUE(magnet);
  ASSERT_EQ(magnet->GetEffectiveBonuses().size(), static_cast<std::size_t>(kKinds));
  ASSERT_EQ(magnet->GetGroups().size(), static_cast<std::size_t>(kKinds / 2));
  ASSERT_TRUE(board->AddBoardEffect(magnet));
  std::vector<CBonusPtrT> bonuses;
  // The bonuses start at x from 100 to 199, all left of the board at 400, so none is excluded for
  // lying straight above it.
  for (int i = 0; i < kKinds; ++i)
    bonuses.push_back(AddBonus((L"K" + std::to_wstring(i)).c_str(), 100.0f + static_cast<float>(i), 100.0f));
  // The first kind of every group runs its effect: the second kind of that group waits.
  std::vector<CEffectPtrT> running;
  for (int i = 0; i < kKinds; i += 2) {
    running.emplace_back(new CEffect(L"K" + std::to_wstring(i) + L"_effect"));
    ASSERT_TRUE(level->AddEffect(running.back()));
  }
  BoardFrame(20.0);
  // K0 is pulled because its own effect runs; K1 waits because K0 keeps their group busy. The same
  // holds for each later pair.
  for (int i = 0; i < kKinds; ++i) EXPECT_EQ(magnet->Pulls(*bonuses[static_cast<std::size_t>(i)]), i % 2 == 0) << i;
  // 300 frames of 20 ms make 6 seconds of pulling, with a played frame after every tenth, starting
  // with the first.
  for (int frame = 0; frame < 300; ++frame) {
    BoardFrame(20.0);
    if (frame % 10 == 0) PlayFrame();
  }
  for (const CBonusPtrT& bonus : bonuses) {
    EXPECT_TRUE(std::isfinite(bonus->GetVelocity().X));
    EXPECT_TRUE(std::isfinite(bonus->GetPos().X));
  }
}

}  // namespace
}  // namespace q5::test
