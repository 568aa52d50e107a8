#pragma once
// The ball effect kinds on the real physics engine: the balls' scene (timers, ball constants, the
// "test_ball" and "bare_ball" templates, a stand-in level that counts the ball limits and keeps
// the trails handed to it) with the difficulty "hard" (no acceleration, speed limits 200 and 350,
// "green_bonuses_koef" 1 and "red_bonuses_koef" 2; for "normal" the green factor is absent and the
// red one 0.5; "expert" has wide speed limits), a fire trail and picture, and the trail of the
// direction changer. A real running level, with its player and campaign, is built on demand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "game/data/Campaign.h"
#include "game/data/Difficulty.h"
#include "game/data/LevelData.h"
#include "game/effects/EffectsFactory.h"
#include "game/play/Level.h"
#include "tests/objects/BallScene.h"

namespace q5::test {

class NoMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

class BallKinds : public BallScene {
 protected:
  void SetUp() override {
    BallScene::SetUp();
    if (HasFatalFailure()) return;
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    wz::core::CSettingsGroup* levels = root.GetChildRef(L"Constants")->GetChildRef(L"difficulty_levels");
    ASSERT_NE(levels, nullptr);
    levels->GetChildRef(L"ball_min_speed")->AddAttribute(L"hard", L"200");
    levels->GetChildRef(L"ball_max_speed")->AddAttribute(L"hard", L"350");
    levels->GetChildRef(L"ball_min_speed")->AddAttribute(L"expert", L"0");
    levels->GetChildRef(L"ball_max_speed")->AddAttribute(L"expert", L"10000");
    AddXml(*levels, "<green_bonuses_koef hard=\"1\" expert=\"1\"/><red_bonuses_koef normal=\"0.5\" hard=\"2\" expert=\"1\"/>");
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyHard);
    AddXml(*root.GetChildRef(L"Particles"),
        "<particle id=\"flame\" tex_id=\"dot\" emission=\"100\" life_time_min=\"300\" life_time_max=\"300\""
        " max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"/>"
        "<particle id=\"streak\" tex_id=\"dot\" emission=\"100\" life_time_min=\"300\" life_time_max=\"300\""
        " max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"/>");
    AddXml(*root.GetChildRef(L"Effects"),
           "<composite_particle id=\"fire_trail\"><particle id=\"flame\"/></composite_particle>"
           "<effect id=\"DirectionChangerBallTrail\"><particle id=\"streak\"/></effect>");
    scene.AddTexture("fire_tex", 8, 8, 0xFFFF8000u);
  }
  void TearDown() override {
    if (m_Level) m_Level->Reset();
    m_Level.reset();
    BallScene::TearDown();
  }

  // The running level: 1024 x 768, built from a record whose "brick_bonus" table is given, with
  // the player's campaign naming the bonus brick template.
  CLevel& RealLevel(const std::string& brickBonus = std::string(),
                    const std::wstring& bonusBrickTemplate = L"bonus_slab") {
    // The level's host loads the helpers: none needed here.
    std::filesystem::create_directories("scripts");
    std::ofstream("scripts/helpers.lua") << "-- no helpers\n";
    m_Campaign.SetBonusBrickTemplate(bonusBrickTemplate);
    m_Player.SetCampaign(&m_Campaign);
    m_Level = std::make_unique<CLevel>(m_Player, false);
    m_Level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    const std::string xml = "<?xml version=\"1.0\"?>\n<level>" + brickBonus + "</level>";
    le::CLevelData record;
    EXPECT_TRUE(record.LoadContent(xml.data(), xml.size()));
    NoMakers makers;
    m_Level->Init(record, makers);
    return *m_Level;
  }
  CBallPtrT BallIn(CLevel& level, const wchar_t* id = L"test_ball") {
    CBallPtrT ball(new CBall(&level));
    EXPECT_TRUE(ball->LoadTemplate(Template(id)));
    level.AddBall(ball);
    return ball;
  }

 public:
  // An effect of the registered type loaded from the attributes (XML text), not yet attached.
  static CEffectPtrT Loaded(const wchar_t* type, const std::string& attributes) {
    wz::core::CSettings description;
    EXPECT_TRUE(description.LoadXmlString("<?xml version=\"1.0\"?>\n<effect " + attributes + "/>"));
    CEffectPtrT effect = CEffectsFactory::Instance().CreateByType(type, std::wstring());
    EXPECT_NE(effect, nullptr) << std::string(type, type + std::wcslen(type));
    if (effect) effect->Load(description.GetChild(L"effect"));
    return effect;
  }
  template <class Kind>
  static boost::intrusive_ptr<Kind> As(const CEffectPtrT& effect) {
    return boost::intrusive_ptr<Kind>(dynamic_cast<Kind*>(effect.get()));
  }

 protected:
  // One 20 ms frame of the clocks and the ball's update, without a physics step: the ball stays
  // where it is put.
  void Step(const CBallPtrT& ball, double ms = 20.0) {
    scene.rig.Advance(ms);
    ball->UpdateAll();
  }
  // Whether the ball's effect list holds this effect.
  static bool Listed(const CBall& ball, const CEffect* effect) {
    for (const CEffectPtrT& listed : ball.GetEffects())
      if (listed.get() == effect) return true;
    return false;
  }
  void SetDebugRender(bool on) {
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    while (wz::core::CSettingsGroup* old = root.GetChildRef(L"settings")) root.RemoveChild(old);
    AddXml(root, std::string("<settings debug_render=\"") + (on ? "true" : "false") + "\"/>");
  }

  CPlayer m_Player;
  le::CCampaign m_Campaign;
  std::unique_ptr<CLevel> m_Level;
};

}  // namespace q5::test
