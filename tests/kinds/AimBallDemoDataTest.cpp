// The demo definitions of the aim, the balls magnet and the ball catcher as the game folder gives
// them: each made by the factory from its id, with its pictures, sound, particles and icon found,
// and named as the magnet and the catcher find each other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/AimBallEffect.h"
#include "game/kinds/board/BallCatcherEffect.h"
#include "game/kinds/board/BallsMagnetEffect.h"
#include "tests/objects/BoardScene.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

// Runs the effects against the game folder's own data instead of the scene's test data, which
// UsesTestData turns off. SetUp fills the settings first and the resources after them, so that
// Make can then build an effect from nothing but its id.
class AimBallDemoData : public BoardScene {
 protected:
  bool UsesTestData() const override { return false; }
  void SetUp() override {
    BoardScene::SetUp();
    // The file names below are relative, so the working directory has to be the data folder before
    // the first of them is loaded. A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    for (const wchar_t* file : {L"properties/bonuses.xml", L"properties/guitemplates.xml", L"properties/effects.xml",
                                L"properties/particle.xml"})
      ASSERT_TRUE(rig.GetSettings().LoadXml(file)) << file;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/ball_resources.xml",
                                L"properties/board_resources.xml"}) {
      ASSERT_TRUE(m_Resources.LoadXml(file)) << file;
      Resources().LoadResources(m_Resources);
    }
  }
  template <class Kind>
  boost::intrusive_ptr<Kind> Make(const wchar_t* id) {
    // The effect pointer keeps the object alive until the returned pointer has taken its own
    // reference; the count lives in the object, so building a second pointer from the raw one is
    // sound. An effect of another kind gives a null result and a failed expectation, which is why
    // callers assert on the result before using it.
    const CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    auto* kind = dynamic_cast<Kind*>(effect.get());
    EXPECT_NE(kind, nullptr) << "no " << wz::misc::WideToAnsi(id);
    return boost::intrusive_ptr<Kind>(kind);
  }
  // Whether a "sound" element of the resource files has the id.
  bool HasSound(const std::wstring& id) const {
    return wz::core::GetAppSettings().GetChildByAttributeRef(L"sound", L"id", id, true) ||
           m_Resources.GetChildByAttributeRef(L"sound", L"id", id, true);
  }
  // An ASSERT here leaves only this helper, not the calling test, so a missing icon is reported
  // and the remaining definitions are still checked.
  static void CheckIcon(const CBoardEffect& effect) {
    ASSERT_NE(effect.GetIcon(), nullptr);
    EXPECT_NE(effect.GetIcon()->GetBonusImage().GetTexture(), nullptr) << wz::misc::WideToAnsi(effect.GetName());
    EXPECT_NE(effect.GetIcon()->GetParamKind(), CIconObject::ParamNone) << wz::misc::WideToAnsi(effect.GetName());
  }

  wz::core::CSettings m_Resources;
};

TEST_F(AimBallDemoData, TheThreeDefinitionsLoadWithEverythingTheyName) {
  const auto aim = Make<CAimBallEffect>(L"aim_ball");
  ASSERT_NE(aim, nullptr);
  EXPECT_EQ(aim->GetName(), L"aim_ball_effect");
  EXPECT_NE(aim->GetAimImage().GetTexture(), nullptr);
  EXPECT_GT(aim->GetPathRadius(), 0.0f);
  CheckIcon(*aim);

  const auto magnet = Make<CBallsMagnetEffect>(L"balls_magnet");
  ASSERT_NE(magnet, nullptr);
  EXPECT_EQ(magnet->GetName(), L"balls_magnet_effect");
  EXPECT_GT(magnet->GetMagnetImage().GetFrameCount(), 1u) << "a first frame at rest and more while pulling";
  // No frame has run since the factory made the magnet, so particles can be there only if loading
  // already advanced the stream.
  EXPECT_GT(magnet->GetParticles().GetParticleCount(), 0) << "the pull stream, pre-warmed";
  // This is the value in the game data, so changing the charge there means changing it here too.
  EXPECT_FLOAT_EQ(magnet->GetCharge(), 20.0f);
  CheckIcon(*magnet);

  const auto catcher = Make<CBallCatcherEffect>(L"ball_catcher");
  ASSERT_NE(catcher, nullptr);
  EXPECT_EQ(catcher->GetName(), L"ball_catcher_effect");
  EXPECT_NE(catcher->GetCatcherImage().GetTexture(), nullptr);
  EXPECT_GE(catcher->GetSlotCount(), 1);
  CheckIcon(*catcher);

  for (const wchar_t* id : {L"balls_magnet", L"ball_catcher"}) {
    // The sound id is read from the definition in the effects settings, not from the loaded
    // effect, and is then looked up among the loaded sound elements.
    const std::wstring sound =
        wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", id).GetValue(L"sound");
    EXPECT_TRUE(HasSound(sound)) << wz::misc::WideToAnsi(id) << " names the sound " << wz::misc::WideToAnsi(sound);
  }
}

}  // namespace
}  // namespace q5::test
