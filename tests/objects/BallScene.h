#pragma once
// Balls on the real physics engine and the offscreen device: the particle scene (game rig with
// sounds on the fake module, a 400 x 200 renderer, textures in a temporary folder) with the
// game's timer tree, the ball's constants, a ball template ("test_ball": a four-frame strip, a
// trail of one world and one static system, and sparks), a physics scene reporting to the game's
// report, and a stand-in level that records what balls hand it.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/Ball.h"
#include "game/objects/BallEffect.h"
#include "game/objects/Gem.h"
#include "game/objects/Brick.h"
#include "game/objects/LevelServices.h"
#include "game/objects/PhysicsReport.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {

using Journal = std::vector<std::string>;

// What a level does with what balls hand it, recorded. It registers as the services of a level
// whose address is its own.
class StandInLevel : public CEffectOwner, public ILevelServices {
 public:
  StandInLevel() { RegisterServices(Address()); }
  ~StandInLevel() override { UnregisterServices(Address()); }

  // The object is no CLevel: the cast pointer serves as a key for finding these services and must
  // not be used to reach CLevel members.
  CLevel* Address() { return reinterpret_cast<CLevel*>(this); }

  CPlayer& GetPlayer() const override { return m_Player; }
  CPath* FindPath(const std::string&) override { return nullptr; }
  void AddBonus(const boost::intrusive_ptr<CBonus>&) override {}
  void AddGem(const CGemPtrT& gem) override { gems.push_back(gem); }
  const std::map<std::wstring, float>& GetRandomBonusTable() const override { return m_Table; }
  wz::lua::CLua* GetLua() const override { return nullptr; }
  wz::lua::CLua* GetScriptRunnerHost() const override { return nullptr; }
  const wz::misc::Rect<float>& GetRect() const override { return rect; }
  void AddLight(const CLevelObjectPtrT& light) override { lights.push_back(light); }
  void AddParticleSystem(const CCompositeParticleSystemPtrT& system) override { systems.push_back(system); }
  bool AddLevelEffect(const CEffectPtrT& effect) override { return AddEffect(effect); }
  void ApplyBallLimits() override { ++limits; }

  wz::misc::Rect<float> rect{0.0f, 0.0f, 1024.0f, 768.0f};
  std::vector<CLevelObjectPtrT> lights;
  std::vector<CCompositeParticleSystemPtrT> systems;
  std::vector<CGemPtrT> gems;
  int limits = 0;

 private:
  mutable CPlayer m_Player;
  std::map<std::wstring, float> m_Table;
};

// A ball effect that writes its collisions and clones into a journal.
class RecBallEffect : public CBallEffect {
 public:
  RecBallEffect(Journal* journal, const std::wstring& name) : CBallEffect(name), m_Journal(journal) {}
  // Writes the contact point rounded to whole units, so (199.8, 73.2) reads "(200,73)" after the
  // effect's name and ".hit". The brick is ignored.
  void OnBallCollision(CBrick* /*brick*/, const wz::misc::Vector<float>& point) override {
    char text[96];
    std::snprintf(text, sizeof text, "%ls.hit (%.0f,%.0f)", GetName().c_str(), static_cast<double>(point.X),
                  static_cast<double>(point.Y));
    m_Journal->push_back(text);
  }
  // The copy writes into the same journal, so entries from a ball and its clone stand in one
  // order. "clone" is noted before the copy exists, "attach" when a ball takes it.
  CBallEffectPtrT Clone() const override {
    m_Journal->push_back(std::string("clone ") + std::string(GetName().begin(), GetName().end()));
    boost::intrusive_ptr<RecBallEffect> copy(new RecBallEffect(m_Journal, GetName()));
    copy->CopySettingsFrom(*this);
    return copy;
  }
  bool OnAttach() override {
    m_Journal->push_back(std::string("attach ") + std::string(GetName().begin(), GetName().end()));
    return CBallEffect::OnAttach();
  }

 private:
  // Not owned: the journal has to outlive the effects that write into it, clones included.
  Journal* m_Journal;
};

// A failed ASSERT leaves this function alone, not its caller: the test is marked as failed and
// SetUp goes on.
inline void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
  const std::string text = "<?xml version=\"1.0\"?>" + xml;
  ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
}

class BallScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    // Textures and sounds from one published resource manager, so that positional sounds play.
    scene.manager.reset();
    scene.manager = std::make_unique<wz::core::CResourceManager>(scene.renderer.get(), scene.rig.audio.get());
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    // Parents stand before their children, since a row looks its parent up by name among the
    // timers already attached.
    static const wchar_t* const kTree[][2] = {
        {L"game", nullptr},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
    };
    for (const auto& row : kTree)
      ASSERT_NE(scene.Time().AttachTimer(row[0], row[1] ? scene.Time().GetTimer(row[1]) : nullptr), nullptr);
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    wz::core::CSettingsGroup* constants = root.GetChildRef(L"Constants");
    ASSERT_NE(constants, nullptr);
    AddXml(*constants->GetChildRef(L"ball"),
           "<sizes tiny=\"20\" small=\"35\" medium=\"50\" big=\"70\" giant=\"100\"/>"
           "<mass tiny=\"1\" small=\"1\" medium=\"2\" big=\"3\" giant=\"4\"/>"
           "<sounds lose=\"lose\"/>");
    wz::core::CSettingsGroup* sounds = constants->GetChildRef(L"collisions")->GetChildRef(L"sounds");
    // With a 20 ms update an acceleration of 100 adds 2 to the speed, so a template's 300 goes to
    // 302, 304 and on until 350 holds it.
    AddXml(*constants, "<difficulty_levels><ball_acceleration normal=\"100\"/><ball_max_speed normal=\"350\"/>"
                       "<ball_min_speed normal=\"100\"/></difficulty_levels>");
    SetAttribute(*sounds, L"collision_ball_brick_1", L"brick_1");
    SetAttribute(*sounds, L"collision_ball_brick_2", L"brick_2");
    SetAttribute(*sounds, L"collision_ball_brick_3", L"brick_3");
    for (const char* name : {"lose", "brick_1", "brick_2", "brick_3"}) MakeSound(name);
    // A 4-frame strip of 8 x 8 frames: red, green, blue, yellow (never the particles' white).
    std::vector<std::uint32_t> strip(32 * 8);
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) strip[static_cast<std::size_t>(y * 32 + x)] = colours[x / 8];
    wz::test::WritePng(scene.folder / "strip.png", 32, 8, strip);
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources>"
                                        "<image id=\"ball_strip\" file=\"strip.png\" cols=\"4\" frame_delay=\"100\"/></resources>"));
    scene.manager->LoadResources(resources);
    scene.AddTexture("dot", 2, 2, 0xFFFFFFFFu);
    const std::string white =
        " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"";
    ASSERT_TRUE(scene.SetDefinitions(
        "<particle id=\"trail\" tex_id=\"dot\" emission=\"200\" life_time_min=\"400\" life_time_max=\"400\""
        " max_life_particles=\"200\" flags=\"2048\" size=\"4 4 4 0 0\"" + white + "/>"
        "<particle id=\"glow\" tex_id=\"dot\" emission=\"50\" life_time_min=\"400\" life_time_max=\"400\""
        " max_life_particles=\"50\" flags=\"2048\" size=\"4 4 4 0 0\"" + white + "/>"
        "<particle id=\"spark\" tex_id=\"dot\" emission=\"1\" flags=\"4096\" start_speed_min=\"100\""
        " start_speed_max=\"100\" life_time_min=\"300\" life_time_max=\"300\" max_life_particles=\"4\""
        " size=\"1 1 1 0 0\"" + white + "/>"));
    // The trail has two systems, in this order: "trail" is number 0 and the static "glow" number
    // 1, which the test of a removed ball relies on.
    ASSERT_TRUE(scene.rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Effects>"
        "<composite_particle id=\"test_trail\"><particle id=\"trail\"/>"
        "<particle id=\"glow\" static_draw=\"true\"/></composite_particle>"
        "<effect id=\"test_sparks\" type=\"particle_effect\"><particle id=\"spark\"/></effect>"
        "</Effects>"));
    // "test_ball" starts at (200, 150) and rises, as y grows downwards. "bare_ball" moves right
    // and names no light, trail or sparks, for tests that look at the motion alone.
    ASSERT_TRUE(scene.rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Templates>"
        "<ball_template id=\"test_ball\" image=\"ball_strip\" vel=\"0 -300\" pos=\"200 150\""
        " light_inner_circle=\"10\" light_outer_circle=\"40\" light_color=\"#255 200 100 50\""
        " trail_effect=\"test_trail\" spark_effect=\"test_sparks\"/>"
        "<ball_template id=\"bare_ball\" image=\"ball_strip\" vel=\"300 0\" pos=\"200 100\"/>"
        "</Templates>"));
  }
  // A test's local balls and bricks are gone by now. The level's effects go next, while the
  // physics scene still exists.
  void TearDown() override {
    level.RemoveAllEffects();
    CPhysicsManager::Instance().ReleaseScene();
  }

  static void SetAttribute(wz::core::CSettingsGroup& group, const wchar_t* name, const wchar_t* value) {
    group.AddAttribute(name, value);
  }
  // A sound type of the name playing a fake file of the same name, told apart by its rate.
  void MakeSound(const std::string& name) {
    const std::string path = scene.folder / (name + ".fake");
    // A sound gets a rate of its own, 8000 for the first and 1000 more for the next, so that the
    // rate can serve as its key.
    const std::uint32_t rate = 8000 + 1000 * static_cast<std::uint32_t>(m_SoundNames.size());
    m_SoundNames[rate] = name;
    const std::uint64_t length = 22050ull * 4;
    // Sixteen bytes: the four letters, the rate in 4 bytes and the length in 8, lowest byte first.
    // A rate of 8000 (0x1F40) is written 40 1F 00 00.
    unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    const std::wstring wide(name.begin(), name.end());
    ASSERT_TRUE(scene.rig.audio->CreateSoundType(wide, L"sfx", scene.folder.Wide(name + ".fake"), -1));
    ASSERT_TRUE(scene.rig.audio->SetRepeatCount(wide, 100));
  }
  // The names of the sounds started so far, in the order of their channels.
  std::vector<std::string> Sounds() const {
    // Channels that were not started are skipped, and one started twice still gives one name.
    // Where the sample is found its rate wins over the channel's; a rate that MakeSound did not
    // hand out gives "?".
    std::vector<std::string> names;
    for (const auto& entry : scene.rig.fake->channels) {
      if (entry.second.starts == 0) continue;
      std::uint32_t rate = entry.second.rate;
      const auto sample = scene.rig.fake->samples.find(entry.second.sample);
      if (sample != scene.rig.fake->samples.end()) rate = sample->second.rate;
      const auto name = m_SoundNames.find(rate);
      names.push_back(name == m_SoundNames.end() ? "?" : name->second);
    }
    return names;
  }

  const wz::core::CSettingsGroup& Template(const wchar_t* id) {
    return wz::core::GetTemplates().GetChildByAttribute(L"ball_template", L"id", id);
  }
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a failed
  // load the ball is returned all the same.
  CBallPtrT MakeBall(const wchar_t* id = L"test_ball", bool inLevel = true) {
    CBallPtrT ball(new CBall(inLevel ? level.Address() : nullptr));
    EXPECT_TRUE(ball->LoadTemplate(Template(id)));
    return ball;
  }
  // A brick of hit points at the position, static.
  CBrickPtrT MakeBrick(float x, float y, int hp) {
    CBrickPtrT brick(new CBrick(nullptr));
    brick->GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
    brick->GetBody().SetPosition(x, y, false);
    brick->SetHp(hp);
    return brick;
  }
  // One 20 ms frame: the clocks, the physics step and the objects' updates.
  void Frame(const std::vector<CBallPtrT>& balls, const std::vector<CBrickPtrT>& bricks = {}) {
    // The order matters: the clocks move first, FetchResults closes the physics step, and then the
    // objects update, bricks before balls. A velocity set while a step is open is merely stored,
    // so the updates belong after the fetch.
    scene.rig.Advance(20.0);
    CPhysicsManager::Instance().Simulate(20.0f);
    CPhysicsManager::Instance().FetchResults();
    for (const CBrickPtrT& brick : bricks) brick->UpdateAll();
    for (const CBallPtrT& ball : balls) ball->UpdateAll();
  }

  // Declared first and so destroyed last: the level and what it holds go while the rig and the
  // renderer still exist.
  ParticleScene scene;
  StandInLevel level;
  Journal journal;

 private:
  // Keyed by sample rate. The next rate follows from the map's size, so entries must not be
  // removed.
  std::map<std::uint32_t, std::string> m_SoundNames;
};

}  // namespace q5::test
