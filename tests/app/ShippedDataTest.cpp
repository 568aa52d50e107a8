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
#include <map>
#include <memory>
#include <set>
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
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "tests/app/BoardDemoApplication.h"
#include "tests/app/LevelDemoApplication.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::core::CSettingsGroup;
namespace fs = std::filesystem;

const fs::path kData = fs::path(WZ_GAME_DATA);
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

// ---- Gems: at every difficulty a number of gems buys a life, the information panel says so, and
// the hint of the first gem names the number.

TEST_F(ShippedData, GemsBuyALifeAtEveryDifficulty) {
  wz::core::CStandaloneApplication host(false, true);
  auto app = std::make_unique<q5::test::CBoardDemoApplication>();
  ASSERT_TRUE(OpenScreen(*app, host));
  ASSERT_TRUE(app->Open());
  q5::CDifficulty& difficulty = q5::CDifficulty::Instance();
  const int before = difficulty.GetDifficultyLevel();
  int previous = 0;
  for (int level = q5::CDifficulty::DifficultyEasy; level <= q5::CDifficulty::DifficultyExpert; ++level) {
    SCOPED_TRACE(level);
    difficulty.SetDifficultyLevel(level);
    const int perLife = difficulty.GetValue(L"gems_for_getting_life");
    ASSERT_GT(perLife, 0);
    EXPECT_GE(perLife, previous) << "a harder difficulty asks for fewer gems";
    previous = perLife;
    q5::CPlayer player;
    EXPECT_EQ(player.SetGems(perLife - 1, true), 0);
    EXPECT_EQ(player.SetGems(perLife, true), 1);
    const std::wstring message = q5::GetGemLifeMessage();
    EXPECT_NE(message.find(std::to_wstring(perLife)), std::wstring::npos) << wz::misc::WideToAnsi(message);
  }
  difficulty.SetDifficultyLevel(before);
  wz::core::CSettings gui;
  ASSERT_TRUE(gui.LoadXml(L"properties/gui.xml"));
  const CSettingsGroup* hint = gui.GetChild(L"GUI").GetChildByAttributeRef(L"window", L"id", L"q5_gem_info_window", true);
  ASSERT_NE(hint, nullptr);
  const CSettingsGroup* label = hint->GetChildByAttributeRef(L"label_widget", L"id", L"bonus_info_label", true);
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->GetValue(L"text").find(L"%i"), std::wstring::npos);
  app->Close();
}

// ---- Windows: every window the program's sources and scripts ask for by a fixed id is in the
// shipped layouts. The ids are read from the sources in the forms they are asked for: a lookup of
// an element "window" by its "id", a literal argument of a function that loads or shows a window
// by id, and an id constant of a window.

// The functions that take a window's id and load the window from "GUI".
const char* const kWindowLoaders[] = {
    "LoadCenteredWindow", "ModalWindow", "LoadChangeWindow", "MakeChangeWindow", "LoadObjectsDialog",
    "ShowObjectsDialog",  "RunObjectsDialog", "ValidateId", "EditScripts", "ShowModalDialog",
    "RunDialog",          "ShowDialog",  "show_screen", "show_over_game",
};

bool IsIdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsIdText(const std::string& text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsIdChar); }

void SkipSpaces(const std::string& text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// The string literal that starts at `at` (its quote, after an optional wide-string "L"); `at` is
// left after it. Empty, with `at` unmoved, when no literal starts there.
std::string ReadLiteral(const std::string& text, std::size_t& at, bool lua) {
  std::size_t i = at;
  if (!lua && i < text.size() && text[i] == 'L') ++i;
  if (i >= text.size() || !(text[i] == '"' || (lua && text[i] == '\''))) return std::string();
  const char quote = text[i++];
  std::string literal;
  while (i < text.size() && text[i] != quote) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    literal += text[i++];
  }
  at = i + 1;
  return literal;
}

// Whether the position is in a line comment.
bool InComment(const std::string& text, std::size_t at, bool lua) {
  const std::size_t line = text.rfind('\n', at);
  const std::string before = text.substr(line == std::string::npos ? 0 : line + 1, at - (line == std::string::npos ? 0 : line + 1));
  return before.find(lua ? "--" : "//") != std::string::npos;
}

// The id literals passed straight (not inside a nested call or lambda) to every call of the loader.
void LoaderArguments(const std::string& text, const std::string& loader, bool lua, std::set<std::string>& ids) {
  for (std::size_t at = text.find(loader); at != std::string::npos; at = text.find(loader, at + 1)) {
    if ((at > 0 && IsIdChar(text[at - 1])) || InComment(text, at, lua)) continue;
    std::size_t i = at + loader.size();
    if (i < text.size() && IsIdChar(text[i])) continue;
    if (i < text.size() && text[i] == '<') i = text.find('>', i) + 1;  // template arguments
    SkipSpaces(text, i);
    if (i >= text.size() || text[i] != '(') continue;
    int depth = 0;
    do {
      const char c = text[i];
      if (c == '"' || c == '\'' || (!lua && c == 'L' && i + 1 < text.size() && text[i + 1] == '"' && !IsIdChar(text[i - 1]))) {
        if (c == '\'' && !lua) {  // a character literal
          i = text.find('\'', i + 1) + 1;
          continue;
        }
        const std::string literal = ReadLiteral(text, i, lua);
        if (depth == 1 && IsIdText(literal)) ids.insert(literal);
        continue;
      }
      if (c == '(' || c == '{' || c == '[') ++depth;
      if (c == ')' || c == '}' || c == ']') --depth;
      ++i;
    } while (depth > 0 && i < text.size());
  }
}

// The ids of lookups of an element "window" by its "id": ("window", "id", "<id>").
void WindowLookups(const std::string& text, bool lua, std::set<std::string>& ids) {
  const std::string quote = lua ? "'\"" : "\"";
  for (std::size_t at = text.find("window"); at != std::string::npos; at = text.find("window", at + 1)) {
    if (at == 0 || quote.find(text[at - 1]) == std::string::npos || at + 6 >= text.size() || text[at + 6] != text[at - 1])
      continue;
    std::size_t i = at + 7;
    SkipSpaces(text, i);
    if (i >= text.size() || text[i++] != ',') continue;
    SkipSpaces(text, i);
    if (ReadLiteral(text, i, lua) != "id") continue;
    SkipSpaces(text, i);
    if (i >= text.size() || text[i++] != ',') continue;
    SkipSpaces(text, i);
    const std::string id = ReadLiteral(text, i, lua);
    if (IsIdText(id)) ids.insert(id);
  }
}

// The ids of window id constants: "k...WindowId = L"<id>"" and "windowId = L"<id>"".
void WindowIdConstants(const std::string& text, std::set<std::string>& ids) {
  for (std::size_t at = text.find("indowId"); at != std::string::npos; at = text.find("indowId", at + 1)) {
    if (at == 0) continue;
    std::size_t name = at - 1;
    while (name > 0 && IsIdChar(text[name - 1])) --name;
    const std::string identifier = text.substr(name, at + 7 - name);
    if (identifier != "windowId" && !(identifier[0] == 'k' && text[at - 1] == 'W')) continue;
    std::size_t i = at + 7;
    SkipSpaces(text, i);
    if (i >= text.size() || text[i++] != '=') continue;
    SkipSpaces(text, i);
    const std::string id = ReadLiteral(text, i, false);
    if (IsIdText(id)) ids.insert(id);
  }
}

std::set<std::string> WindowIdsAskedFor(int& files) {
  std::set<std::string> ids;
  const fs::path source(WZ_SOURCE_DIR);
  const auto scan = [&](const fs::path& folder, bool lua) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (lua ? extension != ".lua" : (extension != ".cpp" && extension != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      const std::string text = content.str();
      ++files;
      WindowLookups(text, lua, ids);
      if (!lua) WindowIdConstants(text, ids);
      for (const char* loader : kWindowLoaders) LoaderArguments(text, loader, lua, ids);
    }
  };
  for (const char* folder : {"app", "game", "editors", "bindings", "framework"}) scan(source / folder, false);
  scan(kData / "scripts", true);
  return ids;
}

void CollectWindowIds(const CSettingsGroup& group, std::set<std::string>& ids) {
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) {
    if (child->GetId() == L"window") ids.insert(wz::misc::WideToAnsi(child->GetValue(L"id")));
    CollectWindowIds(*child, ids);
  }
}

TEST_F(ShippedData, EveryWindowTheProgramAsksForIsInTheLayouts) {
  // Every property file, as the program loads them into one tree.
  wz::core::CSettings settings;
  for (const fs::directory_entry& entry : fs::directory_iterator("properties"))
    if (entry.path().extension() == ".xml") {
      ASSERT_TRUE(settings.LoadXml(entry.path().wstring())) << entry.path();
    }
  std::set<std::string> shipped;
  CollectWindowIds(settings.GetChild(L"GUI"), shipped);
  int files = 0;
  const std::set<std::string> asked = WindowIdsAskedFor(files);
  EXPECT_GT(files, 500);
  EXPECT_GT(asked.size(), 40u);
  for (const std::string& id : asked) EXPECT_EQ(shipped.count(id), 1u) << "no window \"" << id << "\" in the layouts";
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
  } levels[] = {{"levels/demo.xml", L"1"},
                {"levels/bonus_demo.xml", L"2"},
                {"levels/decor_demo.xml", L"3"},
                {"levels/light_demo.xml", L"4"}};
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
