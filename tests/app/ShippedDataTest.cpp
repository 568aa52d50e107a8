// The game data the project ships (data/): each program that shows a level draws every brick of
// every shipped level, every id the data names resolves, and every sound it names is heard.
//
// The programs run headless on a copy of the game folder (SDL's offscreen video driver).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/StandaloneApplication.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "framework/sound/SoundLibrary.h"
#include "game/effects/DestructionEffectData.h"
#include "game/effects/EffectsFactory.h"
#include "game/effects/ImageEffectData.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/app/BoardDemoApplication.h"
#include "tests/app/LevelDemoApplication.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::core::CSettingsGroup;
namespace fs = std::filesystem;

const fs::path kData = fs::path(WZ_SOURCE_DIR) / "data";
constexpr unsigned kWidth = 1024;
constexpr unsigned kHeight = 768;

// The shipped level files, relative to the game folder, in name order.
std::vector<std::string> ShippedLevels() {
  std::vector<std::string> levels;
  for (const fs::directory_entry& entry : fs::directory_iterator(kData / "levels"))
    if (entry.path().extension() == ".xml") levels.push_back("levels/" + entry.path().filename().string());
  std::sort(levels.begin(), levels.end());
  return levels;
}

// A copy of the game folder as the current folder, with the user's data folder of its own.
class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::copy(kData, game.Path(), fs::copy_options::recursive);
    m_OldFolder = fs::current_path();
    fs::current_path(game.Path());
  }
  void TearDown() override { fs::current_path(m_OldFolder); }

  wz::test::TempFolder game;
  wz::test::TempFolder user;
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", user.Path().c_str()};

 private:
  fs::path m_OldFolder;
};

// Every brick has the picture of its hit points: none is solid but never drawn.
void ExpectEveryBrickDrawn(const q5::CLevel& level) {
  EXPECT_GT(level.EnumBricks(), 0);
  for (const q5::CBrickPtrT& brick : level.GetBricks()) {
    const std::string id = wz::misc::WideToAnsi(brick->GetId());
    const q5::CBrickTemplate* shape = brick->GetTemplate();
    ASSERT_NE(shape, nullptr) << "brick \"" << id << "\" has no template";
    const q5::CVisualImage* image = shape->GetImageForHp(brick->GetHp());
    ASSERT_NE(image, nullptr) << "brick \"" << id << "\" has no picture for " << brick->GetHp() << " hit points";
    EXPECT_NE(image->GetImage().GetTexture(), nullptr) << "brick \"" << id << "\"";
  }
}

// Opens an application's 1024x768 screen on its host, as the programs do.
template <class App>
bool OpenScreen(App& app, wz::core::CStandaloneApplication& host) {
  app.SetSystemIntegration(&host);
  if (!app.Init()) return false;
  app.GetRenderer()->SetSourceResolution(kWidth, kHeight);
  app.ChangeScreenMode(false, true, kWidth, kHeight);
  return host.GetWindowHandle() != nullptr;
}

TEST_F(ShippedData, TheProgramsLevelDemoDrawsEveryBrickOfEveryLevel) {
  for (const std::string& file : ShippedLevels()) {
    SCOPED_TRACE(file);
    wz::test::LogCapture log;
    {
      wz::core::CStandaloneApplication host(false, true);
      auto app = std::make_unique<q5::CLevelDemoApplication>();
      ASSERT_TRUE(OpenScreen(*app, host));
      ASSERT_TRUE(app->OpenLevelDemo(file));
      ASSERT_NE(app->GetLevelDemo(), nullptr);
      for (int frame = 0; frame < 5; ++frame) app->Update();
      ExpectEveryBrickDrawn(*app->GetLevelDemo()->GetLevel());
      app->CloseLevelDemo();
    }
    EXPECT_FALSE(log.ContainsText(L"Brick without template!"));
  }
}

TEST_F(ShippedData, TheBoardDemoDrawsEveryBrickOfEveryLevel) {
  for (const std::string& file : ShippedLevels()) {
    SCOPED_TRACE(file);
    wz::test::LogCapture log;
    {
      wz::core::CStandaloneApplication host(false, true);
      auto app = std::make_unique<q5::test::CBoardDemoApplication>();
      ASSERT_TRUE(OpenScreen(*app, host));
      ASSERT_TRUE(app->Open(file));
      for (int frame = 0; frame < 5; ++frame) app->Update();
      ExpectEveryBrickDrawn(*app->GetLevel());
      app->Close();
    }
    EXPECT_FALSE(log.ContainsText(L"Brick without template!"));
  }
}

// ---- Ids named by the data.

enum class Kind { Image, Effect, Particle, Sound, Template };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Image: return "picture";
    case Kind::Effect: return "effect definition";
    case Kind::Particle: return "particle system";
    case Kind::Sound: return "sound";
    case Kind::Template: return "brick template";
  }
  return "?";
}

// Attributes that name something, by what they name.
const struct {
  const wchar_t* attribute;
  Kind kind;
} kNamingAttributes[] = {
    {L"image", Kind::Image},
    {L"image_id", Kind::Image},
    {L"image_top", Kind::Image},
    {L"tex_id", Kind::Image},
    {L"texture", Kind::Image},
    {L"left_side_image", Kind::Image},
    {L"left_side_image_top", Kind::Image},
    {L"right_side_image", Kind::Image},
    {L"right_side_image_top", Kind::Image},
    {L"trail_effect", Kind::Effect},
    {L"spark_effect", Kind::Effect},
    {L"destruction_effect", Kind::Effect},
    {L"gem_effect", Kind::Effect},
    {L"particle_effect", Kind::Effect},
    {L"flame_system", Kind::Effect},
    {L"central_particle_system", Kind::Effect},
    {L"template", Kind::Template},
    {L"lose", Kind::Sound},
    {L"collision_ball_brick_1", Kind::Sound},
    {L"collision_ball_brick_2", Kind::Sound},
    {L"collision_ball_brick_3", Kind::Sound},
    {L"collision_ball_side", Kind::Sound},
    {L"collision_ball_board", Kind::Sound},
    {L"life_for_gems", Kind::Sound},
    {L"collision_brick_side", Kind::Sound},
    {L"collision_brick_brick", Kind::Sound},
};

bool HasChildWithId(const CSettingsGroup& group, const wchar_t* element, const std::wstring& id) {
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren())
    if ((!element || child->GetId() == element) && child->GetValue(L"id") == id) return true;
  return false;
}

// Any element of the tree with that name and id.
bool TreeHas(const CSettingsGroup& group, const wchar_t* element, const std::wstring& id) {
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren())
    if ((child->GetId() == element && child->GetValue(L"id") == id) || TreeHas(*child, element, id)) return true;
  return false;
}

bool Resolves(Kind kind, const std::wstring& id) {
  const CSettingsGroup& root = wz::core::GetAppSettings();
  switch (kind) {
    case Kind::Image: return wz::core::GetResourceManager()->GetTexture(id) != nullptr;
    case Kind::Effect: return HasChildWithId(root.GetChild(L"Effects"), nullptr, id);
    case Kind::Particle: return HasChildWithId(root.GetChild(L"Particles"), L"particle", id);
    case Kind::Sound: return TreeHas(root, L"sound", id);
    case Kind::Template: return q5::GetBrickTemplateRegistry().FindBrickTemplate(id) != nullptr;
  }
  return false;
}

// Every naming attribute of the element and its children; in an effect definition, the particle
// systems its "particle" children name.
void CheckNames(const CSettingsGroup& element, const std::string& file, bool inEffects, int& checked) {
  for (const auto& naming : kNamingAttributes) {
    const std::wstring& id = element.GetValue(naming.attribute);
    if (id.empty()) continue;
    ++checked;
    EXPECT_TRUE(Resolves(naming.kind, id)) << file << ": <" << wz::misc::WideToAnsi(element.GetId()) << " "
                                           << wz::misc::WideToAnsi(naming.attribute) << "=\""
                                           << wz::misc::WideToAnsi(id) << "\"> names no " << KindName(naming.kind);
  }
  if (inEffects && element.GetId() == L"particle") {
    ++checked;
    EXPECT_TRUE(Resolves(Kind::Particle, element.GetValue(L"id")))
        << file << ": effect particle \"" << wz::misc::WideToAnsi(element.GetValue(L"id")) << "\" names no "
        << KindName(Kind::Particle);
  }
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) CheckNames(*child, file, inEffects, checked);
}

TEST_F(ShippedData, EveryIdTheDataNamesResolves) {
  wz::core::CStandaloneApplication host(false, true);
  // The board demo loads every property file and resource of the game folder, and the templates.
  auto app = std::make_unique<q5::test::CBoardDemoApplication>();
  ASSERT_TRUE(OpenScreen(*app, host));
  ASSERT_TRUE(app->Open());

  std::vector<std::string> files = {"properties/settings.xml", "properties/Templates.xml",
                                    "properties/constants.xml", "properties/effects.xml", "properties/bonuses.xml"};
  for (const std::string& level : ShippedLevels()) files.push_back(level);
  int checked = 0;
  for (const std::string& file : files) {
    wz::core::CSettings settings;
    ASSERT_TRUE(settings.LoadXml(wz::misc::AnsiToWide(file))) << file;
    CheckNames(settings, file, file == "properties/effects.xml", checked);
  }
  EXPECT_GT(checked, 50);

  // The explosion of the explosive brick is a game effect with its sparks; the gem brick's gem is
  // a picture over it.
  const q5::CBrickTemplatePtrT explosive = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_explosive");
  ASSERT_NE(explosive, nullptr);
  EXPECT_NE(q5::CEffectsFactory::Instance().CreateAndLoadEffect(explosive->GetDestroyEffect()->GetId()), nullptr);
  const auto* destruction = dynamic_cast<const q5::CDestructionEffectData*>(explosive->GetDestroyEffect().get());
  ASSERT_NE(destruction, nullptr);
  EXPECT_NE(destruction->GetParticleData(), nullptr);
  const q5::CBrickTemplatePtrT gem = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_gem");
  ASSERT_NE(gem, nullptr);
  ASSERT_EQ(gem->GetEffects().size(), 1u);
  const auto* picture = dynamic_cast<const q5::CImageEffectData*>(gem->GetEffects()[0].get());
  ASSERT_NE(picture, nullptr) << "the gem effect is no picture";
  EXPECT_NE(picture->GetTexture().GetImage().GetTexture(), nullptr);

  // A save of the registry keeps both.
  ASSERT_TRUE(q5::GetBrickTemplateRegistry().SaveSettingsFile(L"properties/saved.xml", L"Q5Settings", false));
  std::ifstream in("properties/saved.xml", std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_NE(saved.str().find("destruction_effect=\"brick_explosion\""), std::string::npos);
  EXPECT_NE(saved.str().find("<predefined_effect id=\"brick_gem_predraw_effect\""), std::string::npos) << saved.str();
  app->Close();
}

// Every bonus has a name: the panel and the floating text of a catch show it, and the hint of a
// bonus seen first takes it as its title.
TEST_F(ShippedData, EveryBonusHasAName) {
  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXml(L"properties/bonuses.xml"));
  const CSettingsGroup* bonuses = settings.GetChildRef(L"Bonuses");
  ASSERT_NE(bonuses, nullptr);
  int named = 0;
  for (const wz::core::SettingsGroupPtrT& bonus : bonuses->GetChildren()) {
    if (bonus->GetId() != L"bonus") continue;
    EXPECT_FALSE(bonus->GetValue(L"bonus_name").empty())
        << "the bonus \"" << wz::misc::WideToAnsi(bonus->GetValue(L"id")) << "\" has no name";
    ++named;
  }
  EXPECT_GT(named, 10);
}

// ---- Sounds: each shipped sound type played through the real sound module, found by its name as
// q5 finds it, mixed on the module's offline device.

TEST_F(ShippedData, EverySoundIsHeard) {
  wz::core::CTimeManager time([] { return 0.0; });
  wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), wz::audio::kSoundModuleName,
                                 wz::audio::SoundDeviceNone);
  ASSERT_TRUE(audio.IsLibraryLoaded()) << "no " << wz::audio::kSoundModuleName << " beside the program";
  wz::sound::CSoundLibrary mix(wz::audio::kSoundModuleName);  // the same module: its offline mix
  wz::core::CResourceManager resources(nullptr, &audio);
  int sounds = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("properties")) {
    if (entry.is_directory()) continue;  // "campaigns" holds the campaign archives
    wz::core::CSettings file;
    ASSERT_TRUE(file.LoadXml(entry.path().wstring()));
    std::function<void(const CSettingsGroup&, const CSettingsGroup*)> play = [&](const CSettingsGroup& element,
                                                                               const CSettingsGroup* parent) {
      for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) play(*child, &element);
      if (element.GetId() != L"sound") return;
      // Constants > "sound" is the group naming the sounds of game events, not a sound.
      if (parent && parent->GetId() == L"Constants") return;
      const std::string id = wz::misc::WideToAnsi(element.GetValue(L"id"));
      ++sounds;
      ASSERT_TRUE(resources.LoadSound(element)) << id;
      // As the game plays it: the type's own volume, balance and speed.
      const unsigned handle = audio.Play(element.GetValue(L"id"));
      ASSERT_NE(handle, 0u) << id;
      float loudest = 0.0f;
      std::vector<float> block(2 * 1024);
      for (int blocks = 0; blocks < 100 && audio.IsPlaying(handle); ++blocks) {
        ASSERT_EQ(mix.Render(block.data(), 1024), 1024u);
        for (float sample : block) loudest = std::max(loudest, std::fabs(sample));
        audio.Update();
      }
      EXPECT_GT(loudest, 0.01f) << "the sound \"" << id << "\" is silent";
    };
    play(file, nullptr);
  }
  EXPECT_GE(sounds, 5);
}

// ---- The demo campaign: its levels are the shipped level files as they stand (every one of them,
// the demo level first), and the index's counters point past it.

TEST_F(ShippedData, TheDemoCampaignHoldsTheDemoLevels) {
  q5::le::CCampaign campaign;
  ASSERT_TRUE(campaign.Load((kData / "properties/campaigns/000001.zcp").wstring(), false));
  EXPECT_EQ(campaign.GetId(), L"Demo campaign");
  EXPECT_FALSE(campaign.GetFlags() & q5::le::CCampaign::FlagEditable);
  const struct {
    const char* file;
    const wchar_t* entry;
  } levels[] = {{"levels/demo.xml", L"1"}, {"levels/bonus_demo.xml", L"2"}, {"levels/decor_demo.xml", L"3"}};
  ASSERT_EQ(campaign.EnumLevels(), std::size(levels));
  EXPECT_EQ(ShippedLevels().size(), std::size(levels)) << "a shipped level is missing from the demo campaign";
  for (unsigned i = 0; i < std::size(levels); ++i) {
    EXPECT_EQ(campaign.GetLevel(static_cast<int>(i))->GetFile(), levels[i].entry) << levels[i].file;
    std::vector<char> entry;
    ASSERT_TRUE(campaign.ReadEntry(levels[i].entry, entry)) << levels[i].file;
    std::ifstream in(kData / levels[i].file, std::ios::binary);
    std::stringstream level;
    level << in.rdbuf();
    EXPECT_EQ(std::string(entry.begin(), entry.end()), level.str())
        << "the demo campaign is older than " << levels[i].file << ": run scripts/demo-data/campaign";
    EXPECT_FALSE(campaign.GetLevel(static_cast<int>(i))->GetContent().layers.empty()) << levels[i].file;
  }

  // The game folder is a copy of data/: the demo campaign and the demo game.
  q5::le::CCampaigns campaigns;
  campaigns.Load();
  ASSERT_EQ(campaigns.EnumCampaigns(), 2u);
  EXPECT_EQ(campaigns.MakeFilePath(), L"properties/campaigns/000003.zcp");
  // The index written back is the shipped one.
  std::ifstream shipped(kData / "properties/campaigns/misc.xml", std::ios::binary);
  std::stringstream before;
  before << shipped.rdbuf();
  q5::le::CCampaigns unchanged;
  unchanged.Load();
  ASSERT_TRUE(unchanged.SaveInfo());
  std::ifstream written("properties/campaigns/misc.xml", std::ios::binary);
  std::stringstream after;
  after << written.rdbuf();
  EXPECT_EQ(after.str(), before.str());
}

}  // namespace
