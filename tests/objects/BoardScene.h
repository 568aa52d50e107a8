#pragma once
// The board on the real physics scene and the offscreen device: the object scene (constants,
// fake sounds, physics report) with the game's timer tree, a 1024 x 768 software renderer, a
// resource manager over textures written into a temporary folder, the board's sounds, and the
// "board" constants, effects and particles the board reads. Textures of the demo-like template
// "test_board": side pieces 25 wide, middle strips of 4 frames of 100 ms for the five sizes
// (40, 70, 100, 130, 160 wide), each piece in a colour of its own.

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/objects/Board.h"
#include "game/objects/LevelServices.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {

// Piece colours (ARGB).
constexpr std::uint32_t kLeftLower = 0xFFFF0000u;
constexpr std::uint32_t kLeftTop = 0xFFFFFF00u;
constexpr std::uint32_t kRightLower = 0xFF0000FFu;
constexpr std::uint32_t kRightTop = 0xFF00FFFFu;
constexpr std::uint32_t kMiddleLower = 0xFF00FF00u;
constexpr std::uint32_t kMiddleTop = 0xFFFF00FFu;

// The flame constants of the example: gains and factors 1, minimum 0.2, maximum 3, resting
// and sleep factors 0.5.
inline std::string FlameSystem(const std::string& more = "") {
  return "<system flame_system=\"flame\" move_corelation_koef=\"1\" flame_koef_acc=\"1\" flame_koef_slow=\"1\""
         " min_flame_value=\"0.2\" max_flame_value=\"3\" stop_mul_koef=\"0.5\" sleep_koef=\"0.5\""
         " flame_offset=\"5 20\" flame_angle=\"0.25\" " + more + "/>";
}

inline std::string BoardConstants(const std::string& bounce = "<bounce min_angle=\"30\"/>",
                                  const std::string& flames = "<board_flame_systems>" + FlameSystem() +
                                                              "</board_flame_systems>",
                                  const std::string& central = "centre") {
  return "<board central_particle_system=\"" + central + "\" central_particle_system_offset=\"0 0 0 0\">"
         "<pos y=\"700\"/>" + bounce + flames + "</board>";
}

// A "board_template" with the five states; `states` replaces them, `more` adds attributes.
inline std::string BoardTemplate(const std::string& more = "", const std::string& states = "") {
  std::string s = "<board_template id=\"test_board\" left_side_image=\"left\" left_side_image_top=\"left_top\""
                  " right_side_image=\"right\" right_side_image_top=\"right_top\" " + more + "><states>";
  if (states.empty()) {
    for (const char* size : {"tiny", "small", "medium", "big", "giant"})
      s += std::string("<state id=\"") + size + "\" image=\"mid_" + size + "\" image_top=\"mid_top_" + size + "\"/>";
  } else {
    s += states;
  }
  return s + "</states></board_template>";
}

// A level's services as the board reads them: its rectangle.
class RectServices : public ILevelServices {
 public:
  explicit RectServices(float width, float height = 768.0f) : m_Rect(0.0f, 0.0f, width, height) {
    RegisterServices(Level());
  }
  ~RectServices() { UnregisterServices(Level()); }
  // An address no real level has; the board only compares and looks it up.
  CLevel* Level() const { return reinterpret_cast<CLevel*>(const_cast<RectServices*>(this)); }
  CPlayer& GetPlayer() const override { std::abort(); }
  CPath* FindPath(const std::string&) override { return nullptr; }
  void AddBonus(const boost::intrusive_ptr<CBonus>&) override {}
  const std::map<std::wstring, float>& GetRandomBonusTable() const override { return m_Empty; }
  wz::lua::CLua* GetLua() const override { return nullptr; }
  wz::lua::CLua* GetScriptRunnerHost() const override { return nullptr; }
  const wz::misc::Rect<float>& GetRect() const override { return m_Rect; }
  void AddLight(const boost::intrusive_ptr<CLevelObject>&) override {}
  void AddParticleSystem(const boost::intrusive_ptr<CCompositeParticleSystem>&) override {}
  bool AddLevelEffect(const boost::intrusive_ptr<CEffect>&) override { return false; }
  void ApplyBallLimits() override {}
  wz::misc::Rect<float> m_Rect;

 private:
  std::map<std::wstring, float> m_Empty;
};

class BoardScene : public ObjectScene, public wz::graphics::IRenderHost {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  static constexpr float kSizes[5] = {40.0f, 70.0f, 100.0f, 130.0f, 160.0f};

 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    static const wchar_t* const kTree[][2] = {
        {L"main", nullptr},
        {L"game", L"main"},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
    };
    wz::core::CTimeManager& time = rig.GetTimeManager();
    for (const auto& row : kTree) time.AttachTimer(row[0], row[1] ? time.GetTimer(row[1]) : nullptr);
    rig.Advance(0.0);

    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ASSERT_EQ(chdir(m_Folder.Path().c_str()), 0);
    m_Target = wz::video::CTarget::CreateOffscreen(kWidth, kHeight, 32);
    renderer = std::make_unique<wz::graphics::CRenderer>(this);
    ASSERT_TRUE(renderer->InitWindow(false, true, kWidth, kHeight));
    renderer->SetSourceResolution(kWidth, kHeight);
    m_Resources = std::make_unique<wz::core::CResourceManager>(renderer.get(), rig.audio.get());
    ASSERT_TRUE(rig.MakeSound(L"board_side"));
    ASSERT_TRUE(rig.MakeSound(L"ball_board"));
    wz::core::CSettingsGroup* sounds = Constants().GetChildRef(L"collisions")->GetChildRef(L"sounds");
    sounds->AddAttribute(L"collision_board_side", L"board_side");
    sounds->AddAttribute(L"collision_ball_board", L"ball_board");
    if (UsesTestData()) LoadTestData();
  }
  // The textures, particles, effects and constants of the tests; a fixture of the game's own data
  // loads that instead.
  virtual bool UsesTestData() const { return true; }
  void LoadTestData() {
    std::string resources = "<resources>";
    auto add = [&](const std::string& id, int w, int h, std::uint32_t argb, int frames) {
      wz::test::WritePng(m_Folder / (id + ".png"), w * frames, h,
                         std::vector<std::uint32_t>(static_cast<std::size_t>(w) * frames * h, argb));
      resources += "<image id=\"" + id + "\" file=\"" + id + ".png\"";
      if (frames > 1) resources += " cols=\"" + std::to_string(frames) + "\" frame_delay=\"100\"";
      resources += "/>";
    };
    add("left", 25, 27, kLeftLower, 1);
    add("left_top", 25, 13, kLeftTop, 1);
    add("right", 25, 27, kRightLower, 1);
    add("right_top", 25, 13, kRightTop, 1);
    add("dot", 4, 4, 0xFFFFFFFFu, 1);
    const char* const names[] = {"tiny", "small", "medium", "big", "giant"};
    for (int i = 0; i < 5; ++i) {
      add(std::string("mid_") + names[i], static_cast<int>(kSizes[i]), 27, kMiddleLower, 4);
      add(std::string("mid_top_") + names[i], static_cast<int>(kSizes[i]), 13, kMiddleTop, 4);
    }
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n" + resources + "</resources>"));
    m_Resources->LoadResources(list);

    ASSERT_TRUE(Load("<Particles>"
                     "<particle id=\"flame_p\" tex_id=\"dot\" emission=\"100\" life_time_min=\"300\""
                     " life_time_max=\"300\" system_life_time=\"100000\" max_life_particles=\"200\" size=\"1 1 1 0 0\"/>"
                     "<particle id=\"centre_p\" tex_id=\"dot\" emission=\"50\" life_time_min=\"300\""
                     " life_time_max=\"300\" system_life_time=\"100000\" max_life_particles=\"200\" size=\"1 1 1 0 0\"/>"
                     "</Particles>"));
    ASSERT_TRUE(Load("<Effects><effect id=\"flame\"><particle id=\"flame_p\"/></effect>"
                     "<effect id=\"centre\"><particle id=\"centre_p\"/></effect></Effects>"));
    SetBoardConstants(BoardConstants());
  }
  void TearDown() override {
    m_Resources.reset();
    renderer.reset();
    m_Target.reset();
    if (!m_OldFolder.empty() && chdir(m_OldFolder.c_str()) != 0) m_OldFolder.clear();
    ObjectScene::TearDown();
  }

 public:
  wz::video::CTarget* GetVideoTarget() override { return m_Target.get(); }
  bool RestoreSurface(wz::graphics::CSurface& surface) override {
    return m_Resources && m_Resources->RestoreSurface(surface);
  }

 protected:
  bool Load(const std::string& xml) { return rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n" + xml); }
  wz::core::CResourceManager& Resources() { return *m_Resources; }
  wz::core::CSettingsGroup& Constants() { return *rig.GetSettings().GetChildRef(L"Constants"); }
  // Replaces the "board" element of the constants.
  void SetBoardConstants(const std::string& xml) {
    if (const wz::core::CSettingsGroup* old = Constants().GetChildRef(L"board")) Constants().RemoveChild(old);
    m_Documents.push_back(std::make_unique<wz::core::CSettings>());
    ASSERT_TRUE(m_Documents.back()->LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    m_Documents.back()->GetFirstChild().CopyTo(*copy);
    Constants().AddChild(copy);
  }
  // The first element of the document (kept for the test).
  const wz::core::CSettingsGroup& Element(const std::string& xml) {
    m_Documents.push_back(std::make_unique<wz::core::CSettings>());
    EXPECT_TRUE(m_Documents.back()->LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    return m_Documents.back()->GetFirstChild();
  }
  // A board loaded from the template, on the level's services when given.
  boost::intrusive_ptr<CBoard> MakeBoard(const std::string& templateXml = BoardTemplate(),
                                         const RectServices* services = nullptr) {
    boost::intrusive_ptr<CBoard> board(new CBoard(nullptr));
    board->LoadTemplate(&Element(templateXml));
    if (services) board->SetLevel(services->Level());
    return board;
  }
  // One frame: the clock moves on by `ms` and the board updates.
  void Step(CBoard& board, double ms) {
    rig.Advance(ms);
    board.UpdateAll();
  }
  // One frame drawn by `draw`; the RGB of every pixel.
  std::vector<std::uint32_t> Frame(const std::function<void()>& draw) { return wz::test::DrawnFrame(*renderer, draw); }
  static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels.at(static_cast<std::size_t>(y) * kWidth + x);
  }
  std::unique_ptr<wz::graphics::CRenderer> renderer;

 private:
  wz::test::TempFolder m_Folder;
  std::string m_OldFolder;
  std::unique_ptr<wz::video::CTarget> m_Target;
  std::unique_ptr<wz::core::CResourceManager> m_Resources;
  std::vector<std::unique_ptr<wz::core::CSettings>> m_Documents;
};

}  // namespace q5::test
