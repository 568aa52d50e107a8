// The game options in the real application, offscreen: start-up reads "saves/options.xml" of the
// save folder that "game.xml" chooses and applies it to the window, the particles, the renderer
// and the sound groups; later applies switch the window; the application stops being the options'
// target when it goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Q5App.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/sound/AudioManager.h"
#include "game/data/GameOptions.h"
#include "tests/support/GameAppFolder.h"

namespace {

// An application whose display cannot show 800 x 600.
class NoSvgaApp : public q5::CQ5App {
 public:
  NoSvgaApp() : CQ5App(wz::core::CTimeManager::ClockSource(), std::make_unique<wz::test::NoWaitTick>()) {}
  // Refuses exactly 800 x 600, whatever the two flags say, so 1024 x 768 and 640 x 480 still pass.
  // This is the size kOptions asks for, which makes the stored mode fail at start-up.
  bool CanChangeScreenMode(bool, bool, unsigned width, unsigned height) override {
    return !(width == 800 && height == 600);
  }
};

// The folders come first because an ofstream does not create them. Binary mode keeps the line ends
// as given, and the temporary stream closes at the end of its statement, so the file is complete
// before an application reads it.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Levels 0 and 2 differ in every setting, and the default is 2 while kOptions stores 0. An
// emission factor of 0.5 with mip maps disabled therefore shows that the stored level was applied,
// not the default.
constexpr const char* kConstants =
    "<?xml version=\"1.0\"?>\n<Constants><default_options>"
    "<option id=\"graph_quality\" value=\"2\"/>"
    "<graph_quality level=\"0\" light=\"false\" show_shadows=\"false\" back_type=\"0\" particle_emission_k=\"0.5\" "
    "disable_mip_maps=\"true\"/>"
    "<graph_quality level=\"2\" light=\"true\" show_shadows=\"true\" back_type=\"2\" particle_emission_k=\"1\" "
    "disable_mip_maps=\"false\"/>"
    "</default_options></Constants>\n";

constexpr const char* kOptions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options><Common_Options>"
    "<option id=\"full_screen\" value=\"false\"/>"
    "<option id=\"screen_width_windowed\" value=\"800\"/>"
    "<option id=\"screen_height_windowed\" value=\"600\"/>"
    "<option id=\"bpp32_windowed\" value=\"true\"/>"
    "<option id=\"custom_cursor\" value=\"false\"/>"
    "<option id=\"graph_quality\" value=\"0\"/>"
    "</Common_Options></Options>\n";

// Members are destroyed in reverse order, so the application goes before the host it points to,
// and the folder goes last. Keep `app` declared after the other two.
class GameOptionsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(work.Path() / "properties" / "constants.xml", kConstants);
  }
  // The emission factor is static and outlives the application: without the reset, the 0.5 of
  // level 0 would carry over into later tests of the same process.
  void TearDown() override {
    app.reset();
    wz::graphics::CParticleSystem::SetParticleEmissionK(1.0f);
  }

  // Init() reads the files, so a test writes game.xml and options.xml before calling this. With
  // `noSvga` the host is attached here by hand, since MakeGameApp is not used.
  void Start(bool noSvga = false) {
    if (noSvga) {
      app = std::make_unique<NoSvgaApp>();
      app->SetSystemIntegration(&host);
    } else {
      app = wz::test::MakeGameApp(host);
    }
    ASSERT_TRUE(app->Init());
  }

  wz::test::GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
};

TEST_F(GameOptionsApp, StartUpAppliesTheOptionsOfTheChosenSaveFolder) {
  const struct {
    const char* name;
    const char* settings;
    // Whether the saves are expected under the application-data folder instead of the working
    // folder.
    bool appData;
  } cases[] = {
      {"working folder", "", false},
      {"application-data folder",
       " company=\"tests\" use_app_data_folder=\"false\" save_to_app_data_folder=\"true\" lang=\"xx\"", true},
      // "use_app_data_folder" absent reads as true: the saves stay in the working folder.
      {"application-data folder not in use", " company=\"tests\" save_to_app_data_folder=\"true\" lang=\"xx\"", false},
  };
  for (const auto& c : cases) {
    // The settings are spliced in as further attributes of the element, which is why each
    // non-empty one begins with a space.
    Write(work.Path() / "game.xml",
          std::string("<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\"") + c.settings + "/>\n");
    // Clears what an earlier case left in the working folder; otherwise the second case could find
    // the first one's options there.
    std::filesystem::remove_all(work.Path() / "saves");
    // The path is built from company, product and language: "tests", "q5" and "xx" give
    // tests/q5/xx/saves under the data home.
    const std::filesystem::path saves =
        c.appData ? work.DataHome() / "tests" / "q5" / "xx" / "saves" : work.Path() / "saves";
    Write(saves / "options.xml", kOptions);
    Start();
    q5::CGameOptions& options = q5::CGameOptions::Instance();
    EXPECT_EQ(options.GetTarget(), app.get()) << c.name;
    std::wstring file = options.GetFilePath();
    // On POSIX a backslash is an ordinary character in a file name, so the separators are changed
    // before the path is used. equivalent() then compares the files themselves, not the spelling
    // of their paths.
    for (wchar_t& ch : file)
      if (ch == L'\\') ch = L'/';
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(file), saves / "options.xml")) << c.name;
    EXPECT_EQ(app->GetScreenWidth(), 800u) << c.name;
    EXPECT_EQ(app->GetScreenHeight(), 600u) << c.name;
    EXPECT_FALSE(app->IsFullScreen()) << c.name;
    ASSERT_NE(app->GetRenderer(), nullptr);
    EXPECT_EQ(app->GetRenderer()->GetWidth(), 800u) << c.name;
    EXPECT_EQ(options.GetGraphQuality(), 0) << c.name;
    EXPECT_FLOAT_EQ(wz::graphics::CParticleSystem::GetParticleEmissionK(), 0.5f) << c.name;
    EXPECT_TRUE(wz::graphics::CRenderer::AreMipMapsDisabled()) << c.name;
    const q5::ScreenModeInfo mode = options.GetScreenMode();
    EXPECT_EQ(mode.Width, 800) << c.name;
    EXPECT_EQ(mode.Height, 600) << c.name;
    ASSERT_NE(app->GetAudioManager(), nullptr);
    // kOptions stores no volumes, so the groups are compared with whatever the options report.
    EXPECT_FLOAT_EQ(app->GetAudioManager()->GetGroupVolume(L"music"), options.GetMusicVolume()) << c.name;
    EXPECT_FLOAT_EQ(app->GetAudioManager()->GetGroupVolume(L"sound"), options.GetSoundVolume()) << c.name;

    // A later apply switches the window; the saved file follows the options.
    options.SetScreenMode(q5::ScreenModeInfo(false, true, 640, 480));
    options.SetMusicVolume(0.25f);
    EXPECT_TRUE(options.ApplyOptionsChanges()) << c.name;
    EXPECT_EQ(app->GetScreenWidth(), 640u) << c.name;
    EXPECT_EQ(app->GetRenderer()->GetHeight(), 480u) << c.name;
    EXPECT_FLOAT_EQ(app->GetAudioManager()->GetGroupVolume(L"music"), 0.25f) << c.name;
    options.SetGraphQuality(2);
    // No second ApplyOptionsChanges() comes between: setting the quality must itself switch the
    // renderer to level 2.
    EXPECT_FALSE(wz::graphics::CRenderer::AreMipMapsDisabled()) << c.name;
    EXPECT_TRUE(options.Save()) << c.name;
    std::ifstream in(saves / "options.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The match is exact, with two spaces before `value` and a CRLF end, so the file is read in
    // binary mode.
    EXPECT_NE(text.find("<option id=\"screen_width_windowed\"  value=\"640\" />\r\n"), std::string::npos) << c.name;

    // The options are a singleton and outlive the application, so they must drop their pointer to
    // it here; the next case then registers a new one.
    app.reset();
    EXPECT_EQ(options.GetTarget(), nullptr) << c.name;
  }
}

TEST_F(GameOptionsApp, AStoredModeTheDisplayRefusesOpensTheGameScreenAndTheOptionsSaySo) {
  Write(work.Path() / "game.xml", "<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\"/>\n");
  Write(work.Path() / "saves" / "options.xml", kOptions);
  Start(true);
  ASSERT_NE(host.GetWindowHandle(), nullptr);
  EXPECT_EQ(app->GetScreenWidth(), 1024u);
  EXPECT_EQ(app->GetScreenHeight(), 768u);
  q5::CGameOptions& options = q5::CGameOptions::Instance();
  // Only the size falls back, to 1024 x 768; the window stays windowed, as stored.
  q5::ScreenModeInfo mode = options.GetScreenMode();
  EXPECT_FALSE(mode.FullScreen);
  EXPECT_EQ(mode.Width, 1024);
  EXPECT_EQ(mode.Height, 768);

  // Later too: the refused mode gives false, and the options keep the window in force.
  options.SetScreenMode(q5::ScreenModeInfo(false, true, 800, 600));
  EXPECT_FALSE(options.ApplyOptionsChanges());
  // `mode` is a copy from before the refused apply, so it is read again to see that 800 x 600 was
  // not kept.
  mode = options.GetScreenMode();
  EXPECT_EQ(mode.Width, 1024);
  EXPECT_EQ(mode.Height, 768);
  EXPECT_EQ(app->GetScreenWidth(), 1024u);
}

}  // namespace
