// The shipped particle systems (data/properties/particle.xml): each one shows particles, and the
// ones an object keeps running for as long as it lives (trails, flames, glows) go on emitting and,
// once released into the level, die out with their last particle.
//
// Runs headless on a copy of the game folder (SDL's offscreen video driver).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "tests/app/BoardDemoApplication.h"
#include "tests/core/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::core::CSettingsGroup;
using wz::graphics::CParticleSystem;
namespace fs = std::filesystem;

const fs::path kParticlesData = fs::path(WZ_GAME_DATA);
constexpr float kFrameMs = 20.0f;
// The game loads it itself; the board demo does not.
const wchar_t* const kSpecialObjectsFile = L"properties/special_objects.xml";

// The board demo on a copy of the game folder: it loads every property file and resource.
class ShippedParticles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::copy(kParticlesData, game.Path(), fs::copy_options::recursive);
    m_OldFolder = fs::current_path();
    fs::current_path(game.Path());
    app = std::make_unique<q5::test::CBoardDemoApplication>();
    app->SetSystemIntegration(&host);
    ASSERT_TRUE(app->Init());
    app->GetRenderer()->SetSourceResolution(1024, 768);
    app->ChangeScreenMode(false, true, 1024, 768);
    ASSERT_TRUE(app->Open());
  }
  void TearDown() override {
    if (app) app->Close();
    app.reset();
    fs::current_path(m_OldFolder);
  }

  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::test::CBoardDemoApplication> app;

 private:
  fs::path m_OldFolder;
};

std::string Narrow(const std::wstring& text) { return wz::misc::WideToAnsi(text); }

// Steps a system frame by frame for `ms`; the largest number of live particles seen.
int RunFor(CParticleSystem& system, float ms) {
  int most = 0;
  for (float t = 0.0f; t < ms; t += kFrameMs) {
    system.Step(kFrameMs);
    most = std::max(most, system.IsStopped());
  }
  return most;
}

TEST_F(ShippedParticles, EverySystemShowsParticles) {
  int systems = 0;
  for (const wz::core::SettingsGroupPtrT& definition : wz::core::GetParticlesSettings().GetChildren()) {
    if (definition->GetId() != L"particle") continue;
    ++systems;
    const std::string id = Narrow(definition->GetValue(L"id"));
    CParticleSystem system(nullptr);
    ASSERT_TRUE(system.Load(*definition)) << id;
    EXPECT_NE(system.GetTexture(), nullptr) << "particle system \"" << id << "\" has no picture";
    EXPECT_GT(system.GetCapacity(), 0) << "particle system \"" << id << "\" has no room for a particle";
    EXPECT_GT(RunFor(system, 3000.0f), 0) << "particle system \"" << id << "\" never emits";
  }
  EXPECT_GT(systems, 20);
}

// Attributes whose effect runs for as long as its owner lives; `parent` limits one to the elements
// under a group of that name (a weapon's "dinamic_particle_system" is its muzzle flash, fired once
// per shot; a bullet's is its trail).
const struct {
  const wchar_t* parent;
  const wchar_t* attribute;
} kContinuousAttributes[] = {
    {nullptr, L"trail_effect"},             // ball templates, state balls, detonation
    {nullptr, L"trail_system"},             // laser bullet
    {L"bullets", L"dinamic_particle_system"},  // rocket flame, cannon and plasma trails
    {nullptr, L"trail_particle_system"},    // bonus capsules
    {nullptr, L"pre_draw_effect"},          // the ball's appearance
    {nullptr, L"post_draw_effect"},
    {nullptr, L"flame_system"},             // board
    {nullptr, L"central_particle_system"},
    {nullptr, L"flame_effect"},             // flame thrower
    {nullptr, L"pre_gun_particle_system"},
    {nullptr, L"mine_particle_system"},
    {nullptr, L"brick_mine_particle_system"},
    {nullptr, L"field_particle_system"},
    {nullptr, L"ball_particle_system"},
    {nullptr, L"effect_system"},
    {L"Effects", L"particle_system"},       // barrier line
    {L"SpecialObjects", L"particle_system"},
    {L"SpecialObjects", L"particle_id"},     // the level editor's picture of the object
    {nullptr, L"base_particle_system"},
    {nullptr, L"ready_state_system"},
    {nullptr, L"sleep_state_system"},
    {nullptr, L"create_state_system"},
    {nullptr, L"active_mode_system_id"},
    {nullptr, L"sleep_mode_system_id"},
};

// Effect ids the game looks up by itself for particles that follow an object: the gem's trail,
// the bolt's ends and path, and the trail of a ball the direction changer speeds up.
const wchar_t* const kContinuousEffectIds[] = {L"GemTrail", L"lighting_start_effect", L"lighting_end_effect",
                                               L"lighting_path_effect", L"DirectionChangerBallTrail"};

bool UnderGroup(const CSettingsGroup& element, const wchar_t* name) {
  for (const CSettingsGroup* group = element.GetParent(); group; group = group->GetParent())
    if (group->GetId() == name) return true;
  return false;
}

void CollectContinuous(const CSettingsGroup& element, std::set<std::wstring>& ids) {
  for (const auto& entry : kContinuousAttributes) {
    const std::wstring& id = element.GetValue(entry.attribute);
    if (!id.empty() && (!entry.parent || UnderGroup(element, entry.parent))) ids.insert(id);
  }
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) CollectContinuous(*child, ids);
}

const CSettingsGroup* FindEffectElement(const std::wstring& id) {
  for (const wz::core::SettingsGroupPtrT& child : wz::core::GetEffectsSettings().GetChildren())
    if ((child->GetId() == L"effect" || child->GetId() == L"composite_particle") && child->GetValue(L"id") == id)
      return child.get();
  return nullptr;
}

// No data names these ids, so nothing else notices when one is missing: its particles are simply
// never shown.
TEST_F(ShippedParticles, EveryEffectTheGameLooksUpByItselfIsShipped) {
  for (const wchar_t* effectId : kContinuousEffectIds) {
    const CSettingsGroup* effect = FindEffectElement(effectId);
    ASSERT_NE(effect, nullptr) << "no effect \"" << Narrow(effectId) << "\" in the shipped effects";
    int systems = 0;
    for (const wz::core::SettingsGroupPtrT& member : effect->GetChildren())
      if (member->GetId() == L"particle" &&
          wz::core::GetParticlesSettings().GetChildByAttributeRef(L"particle", L"id", member->GetValue(L"id")))
        ++systems;
    EXPECT_GT(systems, 0) << "the effect \"" << Narrow(effectId) << "\" shows no shipped particle system";
  }
}

// The level editor shows each special object with the effect its template names as "particle_id";
// the game reads its own attributes, so nothing else notices one missing.
TEST_F(ShippedParticles, EverySpecialObjectTemplateNamesItsEditorGlow) {
  wz::core::CSettings specials;
  ASSERT_TRUE(specials.LoadXml(kSpecialObjectsFile));
  const CSettingsGroup* templates = specials.GetChildRef(L"SpecialObjects", true);
  ASSERT_NE(templates, nullptr);
  int checked = 0;
  for (const wz::core::SettingsGroupPtrT& element : templates->GetChildren()) {
    if (element->GetId() != L"special_object") continue;
    ++checked;
    const std::wstring& id = element->GetValue(L"particle_id");
    EXPECT_NE(FindEffectElement(id), nullptr)
        << Narrow(element->GetValue(L"id")) << ": particle_id \"" << Narrow(id) << "\" is no shipped effect";
  }
  EXPECT_GE(checked, 6);
}

TEST_F(ShippedParticles, TrailsFlamesAndGlowsRunWhileTheirOwnerLivesAndDieOutWhenReleased) {
  std::set<std::wstring> effects(std::begin(kContinuousEffectIds), std::end(kContinuousEffectIds));
  CollectContinuous(wz::core::GetAppSettings(), effects);
  wz::core::CSettings specials;
  ASSERT_TRUE(specials.LoadXml(kSpecialObjectsFile));
  CollectContinuous(specials, effects);
  int checked = 0;
  for (const std::wstring& effectId : effects) {
    const CSettingsGroup* effect = FindEffectElement(effectId);
    if (!effect) continue;  // a name the data does not define: EveryIdTheDataNamesResolves
    for (const wz::core::SettingsGroupPtrT& member : effect->GetChildren()) {
      if (member->GetId() != L"particle") continue;
      const std::string id = Narrow(effectId) + " > " + Narrow(member->GetValue(L"id"));
      const CSettingsGroup& definition =
          wz::core::GetParticlesSettings().GetChildByAttribute(L"particle", L"id", member->GetValue(L"id"));
      CParticleSystem system(nullptr);
      ASSERT_TRUE(system.Load(definition)) << id;
      ++checked;
      EXPECT_FALSE(system.GetFlags() & CParticleSystem::FlagBurst) << id << " is a single burst";
      // A minute of play: still emitting at its end.
      RunFor(system, 60000.0f);
      const int before = system.IsStopped();
      EXPECT_GT(RunFor(system, 1000.0f), 0) << id << " has stopped emitting while its owner lives";
      EXPECT_GT(before, 0) << id << " has stopped emitting while its owner lives";
      // Released into the level: emission paused and the endless flag cleared, as the level does;
      // the level keeps it until it is complete.
      system.SetFlags((system.GetFlags() | CParticleSystem::FlagStopped) & ~CParticleSystem::FlagEndless);
      const float longest = system.GetParameters().LifeMax;
      float waited = 0.0f;
      while (!system.IsComplete() && waited <= longest + 2 * kFrameMs) {
        system.Step(kFrameMs);
        waited += kFrameMs;
      }
      EXPECT_TRUE(system.IsComplete()) << id << " stays in the level " << waited
                                       << " ms after release, though its particles live at most " << longest
                                       << " ms";
    }
  }
  EXPECT_GT(checked, 15);
}

}  // namespace
