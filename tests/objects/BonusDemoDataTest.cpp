// The demo bonuses and gem of the game folder: entries, icon template, pictures, constants,
// trails, catch bursts and the floating text as the data/ files give them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "game/effects/EffectOwner.h"
#include "game/data/Profile.h"
#include "game/objects/Bonus.h"
#include "game/objects/FloatTextEffect.h"
#include "game/objects/Gem.h"
#include "tests/objects/BoardScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

class BonusDemoData : public BoardScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    BoardScene::SetUp();
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    for (const wchar_t* file : {L"properties/bonuses.xml", L"properties/guitemplates.xml", L"properties/effects.xml",
                                L"properties/particle.xml"})
      ASSERT_TRUE(rig.GetSettings().LoadXml(file)) << file;
    wz::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(L"properties/constants.xml"));
    for (const wchar_t* name : {L"bonus", L"gems", L"bubble_help"}) {
      if (const wz::core::CSettingsGroup* old = Constants().GetChildRef(name)) Constants().RemoveChild(old);
      wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
      constants.GetChild(L"Constants").GetChild(name).CopyTo(*copy);
      Constants().AddChild(copy);
    }
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/ball_resources.xml",
                                L"properties/board_resources.xml"}) {
      wz::core::CSettings resources;
      ASSERT_TRUE(resources.LoadXml(file)) << file;
      Resources().LoadResources(resources);
    }
    CProfileManager::Instance().Clear();
    CProfileManager::Instance().LoadBubbleHelpActions();
  }
  void TearDown() override {
    CProfileManager::Instance().Clear();
    BoardScene::TearDown();
  }

  // A demo capsule of the id, thrown and then falling for one frame: when its hint may be shown.
  void FallOnce(RectServices& level, const std::wstring& id) {
    CBonusPtrT bonus(new CBonus(level.Level(), id, Vector<float>(400.0f, 100.0f), 0.0f, true));
    bonus->SetVelocity(0.0f, 100.0f);
    rig.Advance(20.0);
    bonus->Update();
  }
};

TEST_F(BonusDemoData, TheDemoBonusesHaveTheirCapsuleTrailAndLight) {
  RectServices level(800.0f, 600.0f);
  for (const wchar_t* id : {L"demo_fast", L"demo_slow", L"demo_wide", L"extra_points"}) {
    CBonusPtrT bonus(new CBonus(level.Level(), id, Vector<float>(400.0f, 100.0f), 0.0f, true));
    ASSERT_FALSE(bonus->IsDead()) << "an entry for each";
    EXPECT_EQ(bonus->GetScript(), L"demo_apply_bonus");
    EXPECT_EQ(bonus->GetImageSize(), Vector<float>(45.0f, 45.0f)) << "back and glare pictures";
    EXPECT_FLOAT_EQ(bonus->GetLight().GetBallLightOuterRadius(), 70.0f);
    const Vector<float> v = bonus->GetVelocity();
    EXPECT_LT(v.Y, 0.0f) << "thrown upwards";
    EXPECT_GE(std::hypot(v.X, v.Y), 149.9f);
    for (int frame = 0; frame < 10; ++frame) {
      rig.Advance(20.0);
      bonus->Update();
    }
    EXPECT_GT(bonus->GetTrail().GetParticleCount(), 0) << "the trail emits";
  }
}

// The first falling capsule of each bonus of the table offers its hint, once per profile: the
// profile records it, and a second capsule of the same bonus finds it taken.
TEST_F(BonusDemoData, TheFirstCapsuleOfEachDemoBonusShowsItsHintOncePerProfile) {
  RectServices level(800.0f, 600.0f);
  CProfile* first = CProfileManager::Instance().CreateProfile(L"first", true);
  int bonuses = 0;
  for (const wz::core::SettingsGroupPtrT& entry : rig.GetSettings().GetChild(L"Bonuses").GetChildren()) {
    if (entry->GetId() != L"bonus") continue;
    const std::wstring& id = entry->GetValue(L"id");
    // The random capsule turns into a bonus of the level's table when it is caught; it has no hint
    // of its own.
    if (id == L"random_bonus") continue;
    ++bonuses;
    const std::string name = wz::misc::WideToAnsi(id);
    ASSERT_TRUE(CProfileManager::Instance().CanShowBubbleHelp(id)) << "no hint for the bonus \"" << name << "\"";
    FallOnce(level, id);
    EXPECT_TRUE(first->HasAction(id)) << name;
    EXPECT_FALSE(CProfileManager::Instance().CanShowBubbleHelp(id)) << name << ": once per profile";
  }
  EXPECT_GE(bonuses, 10);
  // Another profile sees each hint again.
  CProfile* second = CProfileManager::Instance().CreateProfile(L"second", true);
  FallOnce(level, L"demo_fast");
  EXPECT_TRUE(second->HasAction(L"demo_fast"));
}

TEST_F(BonusDemoData, TheDemoGemAndTheFloatingTextLoad) {
  CGemPtrT gem(new CGem(L"img_demo_gem", 0.0f));
  gem->Restart(nullptr);
  EXPECT_FLOAT_EQ(gem->GetSize(), 20.0f);
  boost::intrusive_ptr<CFloatTextEffect> text(new CFloatTextEffect());
  const wz::core::CSettingsGroup* element =
      wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", L"float_text_effect");
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(text->Load(*element)) << "the demo font";
  boost::intrusive_ptr<CEffectOwner> owner(new CEffectOwner());
  EXPECT_TRUE(owner->AddEffect(text));
}

}  // namespace
}  // namespace q5::test
