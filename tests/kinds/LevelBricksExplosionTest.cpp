// The one-shot level effects: the level bricks explosion (which bricks its hit-point limit
// destroys, which it spares, that only the level takes it) and extra points (the player's score
// and the HUD refresh that comes with it).

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/base/TextConv.h"
#include "game/data/BrickTemplate.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/ExtraPointsEffect.h"
#include "game/kinds/level/LevelBricksExplosionEffect.h"
#include "game/level/PhysicsBody.h"
#include "tests/kinds/ExplosionScene.h"

namespace q5::test {
namespace {

// Counts the HUD refreshes the player asks of its window.
class HudCounter : public IPlayerOwner {
 public:
  void UpdateHud() override { ++refreshes; }
  void StartGemToLifeEffect(int /*lives*/) override {}
  void ShowInfoText(const std::wstring& /*text*/) override {}
  // The counter only grows, so a test that compares exact numbers sets it back to zero before each
  // case.
  int refreshes = 0;
};

// Gives the tests one level with a player whose HUD calls are counted. Effects are made by id with
// Make, attached to a level or brick, and then either updated directly or through the level.
class LevelOneShotScene : public ExplosionScene {
 protected:
  void SetUp() override {
    ExplosionScene::SetUp();
    // The explosion entries differ only in the limit: 5, 0, none at all and a word that is no
    // number. The extra points entries do the same with a gain, a loss, zero, nothing, the largest
    // int and a number far beyond int.
    LoadEffects(
        "<effect id=\"explode5\" type=\"level_bricks_explosion_effect\" max_hp_limit=\"5\"/>"
        "<effect id=\"explode0\" type=\"level_bricks_explosion_effect\" max_hp_limit=\"0\"/>"
        "<effect id=\"explode_plain\" type=\"level_bricks_explosion_effect\"/>"
        "<effect id=\"explode_text\" type=\"level_bricks_explosion_effect\" max_hp_limit=\"lots\"/>"
        "<effect id=\"points500\" type=\"extra_effect\" extra_points=\"500\"/>"
        "<effect id=\"points-200\" type=\"extra_effect\" extra_points=\"-200\"/>"
        "<effect id=\"points0\" type=\"extra_effect\" extra_points=\"0\"/>"
        "<effect id=\"points_plain\" type=\"extra_effect\"/>"
        "<effect id=\"points_max\" type=\"extra_effect\" extra_points=\"2147483647\"/>"
        "<effect id=\"points_text\" type=\"extra_effect\" extra_points=\"1e99\"/>");
    // The level is made for hudPlayer, so points its effects give end up in the score that reports
    // to the counting HUD.
    level = std::make_unique<CLevel>(hudPlayer, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
  }
  CEffectPtrT Make(const std::wstring& id) { return CEffectsFactory::Instance().CreateAndLoadEffect(id); }
  // A 40 x 20 brick of a template of that maximum, at that many hit points, with flags and state.
  CBrickPtrT TemplateBrick(int maxHp, int hp, int flags = 0, int state = CPhysicsBody::PhysicalDynamic) {
    CBrickTemplatePtrT t(new CBrickTemplate());
    t->SetId(L"t" + std::to_wstring(maxHp));
    t->SetShape(CBrickTemplate::ShapeRectangle);
    t->SetShapeSize(Vector<float>(40.0f, 20.0f));
    t->SetMaxHp(maxHp);
    le::Brick record;
    record.Template = t;
    // The place follows from the number of bricks already in the level: the first is at x 100, the
    // second at 150. At 40 wide they keep a gap of 10 and never overlap.
    record.Pos = Vector<float>(100.0f + 50.0f * static_cast<float>(level->GetBricks().size()), 100.0f);
    record.Size = Vector<float>(40.0f, 20.0f);
    // The hit points are set apart from the template's maximum, so a brick can start damaged, such
    // as 1 of 5.
    record.Hp = hp;
    record.Flags = flags;
    record.PhysicalState = state;
    record.restrainDirection = Vector<float>(0.0f, 1.0f);
    CBrickPtrT brick(new CBrick(level.get()));
    // EXPECT is used because ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(brick->Load(record));
    level->AddBrick(brick);
    return brick;
  }

  // hud has to stay declared before hudPlayer, which is built with its address and is destroyed
  // first.
  HudCounter hud;
  CPlayer hudPlayer{&hud};
};

// The limit of 5 is held against the template's maximum and includes 5 itself. A brick with 1 of 5
// hit points goes, while one with 4 of 4 stays. Immortal and restrained bricks are spared even at
// 9, but a static one is not.
TEST_F(LevelOneShotScene, BricksReachingTheLimitAreDestroyedWhateverTheirHitPoints) {
  const CBrickPtrT four = TemplateBrick(4, 4);
  const CBrickPtrT five = TemplateBrick(5, 1);
  const CBrickPtrT nine = TemplateBrick(9, 9);
  const CBrickPtrT immortal = TemplateBrick(9, 9, CBrick::FlagImmortal);
  const CBrickPtrT restrained = TemplateBrick(9, 9, 0, CPhysicsBody::PhysicalRestrained);
  const CBrickPtrT still = TemplateBrick(9, 9, 0, CPhysicsBody::PhysicalStatic);
  ASSERT_EQ(restrained->GetPhysicalState(), 3);
  const CEffectPtrT effect = Make(L"explode5");
  ASSERT_TRUE(effect);
  ASSERT_TRUE(level->AddEffect(effect));
  // Attaching destroys nothing yet; the work is done in the Update below.
  EXPECT_FALSE(effect->IsFinished()) << "it acts at its first update";
  EXPECT_FALSE(five->IsDead());
  effect->Update();
  EXPECT_TRUE(effect->IsFinished());
  const struct {
    const char* what;
    const CBrickPtrT& brick;
    bool dead;
  } expected[] = {
      {"maximum 4", four, false},          {"maximum 5 at 1 hit point", five, true}, {"maximum 9", nine, true},
      {"immortal", immortal, false},       {"restrained", restrained, false},       {"static", still, true},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(e.brick->IsDead(), e.dead) << e.what;
    // Checked both ways: a destroyed brick has exactly 0 hit points, and a spared one must not
    // have been brought down to 0.
    EXPECT_EQ(e.brick->GetHp() == 0, e.dead) << e.what;
  }
  // Finished, it does nothing more: a brick added later stays.
  const CBrickPtrT later = TemplateBrick(9, 9);
  effect->Update();
  EXPECT_FALSE(later->IsDead());
}

// A limit of zero, a missing one and an unreadable one all mean no lower bound, so even a brick
// with a maximum of 1 goes.
TEST_F(LevelOneShotScene, WithoutALimitEveryBrickButTheSparedOnesGoes) {
  for (const wchar_t* id : {L"explode0", L"explode_plain", L"explode_text"}) {
    // Each id needs a level of its own, since the bricks of the round before are already
    // destroyed.
    level = std::make_unique<CLevel>(hudPlayer, false);
    const CBrickPtrT one = TemplateBrick(1, 1);
    const CBrickPtrT three = TemplateBrick(3, 2);
    const CBrickPtrT immortal = TemplateBrick(3, 3, CBrick::FlagImmortal);
    const CBrickPtrT restrained = TemplateBrick(3, 3, 0, CPhysicsBody::PhysicalRestrained);
    const CEffectPtrT effect = Make(id);
    ASSERT_TRUE(level->AddEffect(effect));
    // Here the effect is run by the level instead of directly, and one pass is enough to finish
    // it.
    level->UpdateAll();
    const std::string name = wz::misc::WideToAnsi(id);
    EXPECT_TRUE(effect->IsFinished()) << name;
    EXPECT_TRUE(one->IsDead()) << name;
    EXPECT_TRUE(three->IsDead()) << name;
    EXPECT_FALSE(immortal->IsDead()) << name;
    EXPECT_FALSE(restrained->IsDead()) << name;
  }
}

TEST_F(LevelOneShotScene, BricksExplosionOnlyOnTheLevel) {
  const CBrickPtrT brick = TemplateBrick(3, 3);
  const CBrickPtrT other = TemplateBrick(3, 3);
  // The brick refuses the effect at attach. The same id is accepted by the level below, so the
  // refusal comes from the target and not from the entry.
  EXPECT_FALSE(brick->AddEffect(Make(L"explode0")));
  EXPECT_FALSE(other->IsDead());
  EXPECT_TRUE(level->AddEffect(Make(L"explode0")));
}

// A loss may take the score below zero: 100 - 200 gives -100. A gain stops at the top of int: 10 +
// 2147483647 would overflow, so INT_MAX is expected. When no points are given, the HUD must not be
// refreshed at all.
TEST_F(LevelOneShotScene, ExtraPointsGoToTheScoreAndRefreshTheHud) {
  const struct {
    const wchar_t* id;
    int start, score, refreshes;
  } cases[] = {
      {L"points500", 1000, 1500, 1},      {L"points-200", 1000, 800, 1},
      {L"points-200", 100, -100, 1},      {L"points0", 1000, 1000, 0},
      {L"points_plain", 1000, 1000, 0},   {L"points_text", 1000, 1000, 0},
      {L"points_max", 10, INT_MAX, 1},
  };
  for (const auto& c : cases) {
    const std::string name = wz::misc::WideToAnsi(c.id);
    hudPlayer.SetScore(c.start);
    // Cleared after SetScore, so that only refreshes caused by the effect are counted.
    hud.refreshes = 0;
    const CEffectPtrT effect = Make(c.id);
    ASSERT_TRUE(effect) << name;
    EXPECT_TRUE(level->AddEffect(effect)) << name;
    // No update has run: unlike the explosion, this effect does its work and finishes while it is
    // being attached.
    EXPECT_TRUE(effect->IsFinished()) << name;
    EXPECT_EQ(hudPlayer.GetScore(), c.score) << name;
    EXPECT_EQ(hud.refreshes, c.refreshes) << name;
  }
}

}  // namespace
}  // namespace q5::test
