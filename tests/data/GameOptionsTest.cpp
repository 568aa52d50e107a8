// The game options: defaults, graphics quality, screen modes, profiles, the small records, the
// file as written byte for byte and read back, applying through a recording target, and damaged
// files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Format.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/GameOptions.h"
#include "tests/core/TempFolder.h"
#include "tests/data/DamagedText.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

using wz::test::ReadAll;
using wz::test::WriteAll;

// The full-screen mode (1280x1024, 32 bits) and the windowed one (1024x768, not 32 bits) differ in
// each value, so a test can tell which set a number came from. The three quality levels likewise
// have different emission factors: 0.25, 1.5 and 1.
constexpr const char* kConstants =
    "<Constants><default_options>"
    "<option id=\"custom_cursor\" value=\"true\"/>"
    "<option id=\"full_screen\" value=\"false\"/>"
    "<option id=\"screen_width\" value=\"1280\"/>"
    "<option id=\"screen_height\" value=\"1024\"/>"
    "<option id=\"bpp32\" value=\"true\"/>"
    "<option id=\"screen_width_windowed\" value=\"1024\"/>"
    "<option id=\"screen_height_windowed\" value=\"768\"/>"
    "<option id=\"bpp32_windowed\" value=\"false\"/>"
    "<option id=\"graph_quality\" value=\"2\"/>"
    "<option id=\"sound_volume\" value=\"0.8\"/>"
    "<option id=\"music_volume\" value=\"0.6\"/>"
    "<option id=\"transparensy_hud\" value=\"200\"/>"
    "<option id=\"show_hint\" value=\"true\"/>"
    "<option id=\"use_ie_settings\" value=\"false\"/>"
    "<option id=\"dif_dialog_showed\" value=\"false\"/>"
    "<graph_quality level=\"0\" light=\"false\" show_shadows=\"false\" back_type=\"0\" particle_emission_k=\"0.25\" "
    "disable_mip_maps=\"true\"/>"
    "<graph_quality level=\"1\" light=\"false\" show_shadows=\"true\" back_type=\"1\" particle_emission_k=\"1.5\" "
    "disable_mip_maps=\"true\"/>"
    "<graph_quality level=\"2\" light=\"true\" show_shadows=\"true\" back_type=\"2\" particle_emission_k=\"1\" "
    "disable_mip_maps=\"false\"/>"
    "</default_options></Constants>";

// Records every call in order; the display takes a mode unless told to refuse it.
class RecordingTarget : public IOptionsTarget {
 public:
  // Three decimals give the calls a fixed text, so tests can compare whole lists of strings
  // instead of floats.
  void SetSoundGroupVolume(const std::wstring& group, float volume) override {
    calls.push_back(wz::misc::FormatA("volume %ls %.3f", group.c_str(), static_cast<double>(volume)));
  }
  void SetCustomCursorsOn(bool on) override { calls.push_back(on ? "cursor on" : "cursor off"); }
  // A refused mode is still recorded but leaves `display` as it was. GetDisplayMode then reports
  // what is really on screen, which is what the options take over after a refusal.
  bool ChangeDisplayMode(bool fullScreen, bool bits32, int width, int height) override {
    calls.push_back(wz::misc::FormatA("mode %d %d %d %d", fullScreen, bits32, width, height));
    if (!accept) return false;
    display = DisplayModeState{fullScreen, bits32, width, height};
    return true;
  }
  bool GetDisplayMode(DisplayModeState& mode) const override {
    mode = display;
    return true;
  }
  void SetParticleEmissionFactor(float factor) override {
    calls.push_back(wz::misc::FormatA("particles %.3f", static_cast<double>(factor)));
  }
  void SetMipMapsOff(bool off) override { calls.push_back(off ? "mipmaps off" : "mipmaps on"); }

  std::vector<std::string> calls;
  // Set to false to make the next mode changes fail; a test then sets `display` to whatever should
  // still be showing.
  bool accept = true;
  DisplayModeState display{false, true, 1024, 768};
};

// Two separate folders are in play: `work` becomes the working folder, which the constructor of
// CGameOptions reads, and `folder` is the one given to SetFolder, where Load and Save work.
// Keeping them apart shows which of the two a value came from.
class GameOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings come first because CGameOptions takes its defaults from them while it is being
    // constructed.
    ASSERT_TRUE(rig.LoadSettings(kConstants));
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // Construction reads "saves/options.xml" of the working folder: a folder of the test's own.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left `work` by the time
  // that TempFolder goes away.
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  // Fresh options on the test's save folder (with its "saves" folder, as start-up makes it).
  std::unique_ptr<CGameOptions> Make(bool savesFolder = true) {
    // SetFolder makes the folder itself but not "saves" inside it. Passing false therefore gives a
    // Load with no file to find and a Save that cannot open one.
    if (savesFolder) std::filesystem::create_directories(folder.Path() / "saves");
    auto options = std::make_unique<CGameOptions>();
    options->SetFolder(folder.Path().wstring());
    return options;
  }
  std::filesystem::path FilePath() const { return folder.Path() / "saves" / "options.xml"; }
  // `body` goes between the <Options> tags unchanged, so the caller has to pass well-formed
  // elements with special characters already escaped.
  void WriteOptions(const std::string& body) {
    std::filesystem::create_directories(folder.Path() / "saves");
    WriteAll(FilePath(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Options>" + body + "</Options>\n");
  }

  EffectRig rig;
  wz::test::TempFolder work;
  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

// Light, background type, shadows, emission and mip maps are not in the file. They agree after a
// load because the saved `graph_quality` picks the same level from the constants again, so this
// comparison also checks that step.
void ExpectSameCommon(const CommonOptions& a, const CommonOptions& b, const char* what) {
  EXPECT_EQ(a.screenWidth, b.screenWidth) << what;
  EXPECT_EQ(a.screenHeight, b.screenHeight) << what;
  EXPECT_EQ(a.bpp32, b.bpp32) << what;
  EXPECT_EQ(a.fullScreen, b.fullScreen) << what;
  EXPECT_EQ(a.customCursor, b.customCursor) << what;
  EXPECT_EQ(a.graphQuality, b.graphQuality) << what;
  EXPECT_EQ(a.light, b.light) << what;
  EXPECT_EQ(a.backType, b.backType) << what;
  EXPECT_EQ(a.showShadows, b.showShadows) << what;
  EXPECT_EQ(a.particleEmissionK, b.particleEmissionK) << what;
  EXPECT_EQ(a.disableMipMaps, b.disableMipMaps) << what;
  EXPECT_EQ(a.screenWidthWindowed, b.screenWidthWindowed) << what;
  EXPECT_EQ(a.screenHeightWindowed, b.screenHeightWindowed) << what;
  EXPECT_EQ(a.bpp32Windowed, b.bpp32Windowed) << what;
  EXPECT_EQ(a.helperThreads, b.helperThreads) << what;
}

// Exact float comparison works here because the tests use volumes that three decimals can hold:
// 0.8 is written as "0.800" and reads back as the same float.
void ExpectSameProfile(const ProfileOptions& a, const ProfileOptions& b, const std::string& what) {
  EXPECT_EQ(a.transparencyHud, b.transparencyHud) << what;
  EXPECT_EQ(a.soundVolume, b.soundVolume) << what;
  EXPECT_EQ(a.musicVolume, b.musicVolume) << what;
  EXPECT_EQ(a.showHint, b.showHint) << what;
  EXPECT_EQ(a.useIeSettings, b.useIeSettings) << what;
  EXPECT_EQ(a.guid, b.guid) << what;
  EXPECT_EQ(a.difDialogShowed, b.difDialogShowed) << what;
}

// Compares the six numbers that the file's text for a time holds, as in "2024 1 2 3 4 5".
bool SameTime(const wz::core::SystemTime& a, const wz::core::SystemTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

TEST_F(GameOptions, ConstructionTakesTheDefaultsOfTheConstants) {
  auto options = Make();
  const CommonOptions& common = options->GetCommonOptions();
  EXPECT_TRUE(common.customCursor);
  EXPECT_FALSE(common.fullScreen);
  EXPECT_EQ(common.screenWidth, 1280);
  EXPECT_EQ(common.screenHeight, 1024);
  EXPECT_TRUE(common.bpp32);
  EXPECT_EQ(options->GetGraphQuality(), 2);
  EXPECT_TRUE(options->GetLight());
  EXPECT_TRUE(options->GetShowShadows());
  EXPECT_EQ(options->GetBackType(), 2);
  const ProfileOptions& profile = options->GetCurrentProfileOptions();
  EXPECT_FLOAT_EQ(profile.soundVolume, 0.8f);
  EXPECT_FLOAT_EQ(profile.musicVolume, 0.6f);
  EXPECT_FLOAT_EQ(profile.transparencyHud, 200.0f);
  EXPECT_TRUE(profile.showHint);
  EXPECT_FALSE(profile.useIeSettings);
  EXPECT_TRUE(profile.guid.empty());
  // Without "default_options": the constructed values; the graphics switches never set.
  rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Constants"));
  // Defaults are read during construction, so a new object is needed to see the effect of the
  // removed group; `options` above has already taken its values.
  CGameOptions bare;
  EXPECT_EQ(bare.GetCommonOptions().screenWidthWindowed, 1024);
  EXPECT_EQ(bare.GetCommonOptions().screenHeightWindowed, 768);
  EXPECT_FALSE(bare.GetLight());
  EXPECT_FALSE(bare.GetShowShadows());
  EXPECT_EQ(bare.GetBackType(), 0);
  EXPECT_EQ(bare.GetParticleEmissionK(), 1.0f);
  EXPECT_FALSE(bare.GetDisableMipMaps());
  // The constants say false for this option, so true proves that the value comes from the
  // constructor.
  EXPECT_TRUE(bare.GetUseIESettings());
}

TEST_F(GameOptions, WindowedModeOfAFileWithoutWindowedKeys) {
  // An old file has one size for both modes. If it was saved in a window, 800x600 and its colour
  // depth become the windowed mode; if it was saved in full screen, they say nothing about the
  // window, which keeps 1024x768 from the constants. A file with windowed keys uses those, and its
  // missing `bpp32_windowed` takes the constant false rather than a copy of `bpp32`.
  const struct {
    const char* name;
    const char* common;
    int width, height;
    bool bpp;
  } cases[] = {
      {"window, old file", "<option id=\"full_screen\" value=\"false\"/><option id=\"screen_width\" value=\"800\"/>"
                           "<option id=\"screen_height\" value=\"600\"/><option id=\"bpp32\" value=\"true\"/>",
       800, 600, true},
      {"full screen, old file", "<option id=\"full_screen\" value=\"true\"/><option id=\"screen_width\" value=\"800\"/>"
                                "<option id=\"screen_height\" value=\"600\"/><option id=\"bpp32\" value=\"true\"/>",
       1024, 768, false},
      {"window, new file", "<option id=\"full_screen\" value=\"false\"/><option id=\"screen_width\" value=\"800\"/>"
                           "<option id=\"screen_width_windowed\" value=\"640\"/>"
                           "<option id=\"screen_height_windowed\" value=\"480\"/>",
       640, 480, false},
  };
  for (const auto& c : cases) {
    WriteOptions(std::string("<Common_Options>") + c.common + "</Common_Options>");
    auto options = Make();
    options->Load();
    const CommonOptions& common = options->GetCommonOptions();
    EXPECT_EQ(common.screenWidthWindowed, c.width) << c.name;
    EXPECT_EQ(common.screenHeightWindowed, c.height) << c.name;
    EXPECT_EQ(common.bpp32Windowed, c.bpp) << c.name;
    EXPECT_EQ(common.screenWidth, 800) << c.name;
    // Load refreshes the saved copy too, so a restore straight after it returns to the file's
    // values and not to the constants.
    ExpectSameCommon(options->GetSavedCommonOptions(), common, c.name);
  }
}

TEST_F(GameOptions, GraphicsQualityTakesItsLevelOrChangesNothing) {
  auto options = Make();
  RecordingTarget target;
  options->SetTarget(&target);
  // Setting a target hands it the current quality at once, here level 2, so the target need not
  // wait for the next change.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"particles 1.000", "mipmaps on"}));
  target.calls.clear();

  // The constants have no level 7. The number itself is refused along with its switches, and the
  // target hears nothing, so the options cannot end up with a level that does not match their
  // switches.
  options->SetGraphQuality(7);
  EXPECT_EQ(options->GetGraphQuality(), 2);
  EXPECT_TRUE(options->GetLight());
  EXPECT_TRUE(options->GetShowShadows());
  EXPECT_EQ(options->GetBackType(), 2);
  EXPECT_EQ(options->GetParticleEmissionK(), 1.0f);
  EXPECT_FALSE(options->GetDisableMipMaps());
  EXPECT_TRUE(target.calls.empty());

  options->SetGraphQuality(1);
  EXPECT_EQ(options->GetGraphQuality(), 1);
  EXPECT_FALSE(options->GetLight());
  EXPECT_TRUE(options->GetShowShadows());
  EXPECT_EQ(options->GetBackType(), 1);
  EXPECT_EQ(options->GetParticleEmissionK(), 1.5f);
  EXPECT_TRUE(options->GetDisableMipMaps());
  // The options keep the level's factor of 1.5, but the target gets 1.000: the factor is capped at
  // 1 on its way out. Level 0 below passes its 0.25 through unchanged.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"particles 1.000", "mipmaps off"}));

  target.calls.clear();
  options->SetGraphQuality(0);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"particles 0.250", "mipmaps off"}));
}

TEST_F(GameOptions, ScreenModeKeepsFullScreenAndWindowApart) {
  auto options = Make();
  // The size is stored as given, without a check against real display modes. Since the mode is a
  // window, it lands in the windowed fields and leaves 1280x1024 for full screen.
  EXPECT_TRUE(options->SetScreenMode(ScreenModeInfo(false, true, 12345, 7)));
  // A reference to the live options, not a snapshot: the last check of this test reads through it
  // after the second SetScreenMode.
  const CommonOptions& common = options->GetCommonOptions();
  EXPECT_FALSE(common.fullScreen);
  EXPECT_EQ(common.screenWidthWindowed, 12345);
  EXPECT_EQ(common.screenHeightWindowed, 7);
  EXPECT_TRUE(common.bpp32Windowed);
  EXPECT_EQ(common.screenWidth, 1280);
  EXPECT_EQ(common.screenHeight, 1024);
  EXPECT_TRUE(common.bpp32);
  ScreenModeInfo mode = options->GetScreenMode();
  EXPECT_FALSE(mode.FullScreen);
  EXPECT_EQ(mode.Width, 12345);
  EXPECT_EQ(mode.Height, 7);
  EXPECT_TRUE(mode.Bpp);

  // Now the full-screen fields change, and GetScreenMode follows the `fullScreen` flag to the
  // other set. The window keeps its 12345, ready for a switch back.
  EXPECT_TRUE(options->SetScreenMode(ScreenModeInfo(true, false, 800, 600)));
  mode = options->GetScreenMode();
  EXPECT_TRUE(mode.FullScreen);
  EXPECT_EQ(mode.Width, 800);
  EXPECT_EQ(mode.Height, 600);
  EXPECT_FALSE(mode.Bpp);
  EXPECT_EQ(common.screenWidthWindowed, 12345);
}

TEST_F(GameOptions, ViewedAndSentCampaigns) {
  auto options = Make();
  CampaignDownloadOptions& download = options->GetDownloadOptions();
  // Null means that the campaign was not known and has just been added; for a known one the call
  // returns the existing entry instead, as "abc" shows below.
  EXPECT_EQ(download.AddViewedCampaign(L"abc"), nullptr);
  ASSERT_EQ(download.Campaigns.size(), 1u);
  CampaignDownloadOptions::ViewedCampaign& first = download.Campaigns.front();
  // A mark on the entry: finding 1999 again shows that the repeated call neither replaced the
  // entry nor reset its time.
  first.ViewTime.year = 1999;
  EXPECT_EQ(download.AddViewedCampaign(L"abd"), nullptr);
  CampaignDownloadOptions::ViewedCampaign* again = download.AddViewedCampaign(L"abc");
  // `first` is still used after "abd" was appended, so the list must not move its elements when it
  // grows. A container that reallocates, such as a vector, could leave the reference dangling.
  ASSERT_EQ(again, &first);
  EXPECT_EQ(again->ViewTime.year, 1999);
  EXPECT_EQ(download.Campaigns.size(), 2u);

  CampaignSendingOptions& sending = options->GetSendingOptions();
  EXPECT_FALSE(sending.IsSendedCampaign(4294967295u));
  // Duplicates are not filtered: adding the same CRC twice gives two entries, two lines in the
  // file and two entries again after a load.
  sending.AddSendedCampaign(4294967295u);
  sending.AddSendedCampaign(4294967295u);
  EXPECT_TRUE(sending.IsSendedCampaign(4294967295u));
  ASSERT_TRUE(options->Save());
  const std::string text = ReadAll(FilePath());
  std::size_t lines = 0;
  // CRCs are written as signed 32-bit numbers, so 4294967295 appears as -1. Searching on from `at
  // + 1` moves past the line just found; searching from `at` would find it forever.
  for (std::size_t at = text.find("<sended_campaign  crc=\"-1\" />\r\n"); at != std::string::npos;
       at = text.find("<sended_campaign  crc=\"-1\" />\r\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
  auto loaded = Make();
  loaded->Load();
  EXPECT_EQ(loaded->GetSendingOptions().Crcs, (std::vector<std::uint32_t>{4294967295u, 4294967295u}));
}

TEST_F(GameOptions, UpdateRecordReadsAndWritesItsOwnForms) {
  // A result text that is not recognised, or is absent, reads as 2 and is saved as "remind_later",
  // so "later!" does not survive a save. An absent version reads as 0 0, which differs from the
  // constructed -1 -1 checked at the end.
  const struct {
    const char* attributes;
    int result;
    const char* written;
    int major, minor;
    int year;
  } cases[] = {
      {"last_attempt_result=\"later!\"", 2, "last_attempt_result=\"remind_later\"", 0, 0, 0},
      {"last_attempt_result=\"allowed\" last_version_number=\"3 14\"", 0, "last_attempt_result=\"allowed\"", 3, 14,
       0},
      {"last_attempt_result=\"denied\" last_attempt_time=\"2024 5 6 7 8 9\"", 1, "last_attempt_result=\"denied\"", 0,
       0, 2024},
      {"", 2, "last_attempt_result=\"remind_later\"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    WriteOptions(std::string("<update_options ") + c.attributes + "/>");
    auto options = Make();
    options->GetUpdateOptions().LastAttemptTime.year = 1;  // a missing time reads as zero
    options->Load();
    const GameUpdateOptions& update = options->GetUpdateOptions();
    EXPECT_EQ(update.LastAttemptResult, c.result) << c.attributes;
    EXPECT_EQ(update.VersionInfo.Version.X, c.major) << c.attributes;
    EXPECT_EQ(update.VersionInfo.Version.Y, c.minor) << c.attributes;
    EXPECT_EQ(update.LastAttemptTime.year, c.year) << c.attributes;
    ASSERT_TRUE(options->Save());
    EXPECT_NE(ReadAll(FilePath()).find(c.written), std::string::npos) << c.attributes;
  }
  // Constructed: version -1 -1.
  rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Constants"));
  std::filesystem::remove(FilePath());
  // Load is not called on this one, so the version still has its constructed value; loading a file
  // without the attribute would make it 0 0.
  auto fresh = Make();
  EXPECT_EQ(fresh->GetUpdateOptions().VersionInfo.Version.X, -1);
  EXPECT_EQ(fresh->GetUpdateOptions().VersionInfo.Version.Y, -1);
}

TEST_F(GameOptions, ProfileSetsReachTheFileOnlyThroughTheMap) {
  auto options = Make();
  // An unknown GUID: a defaults set with that GUID, current and in the next file.
  options->SetProfile(L"p1");
  EXPECT_EQ(options->GetCurrentProfileOptions().guid, L"p1");
  EXPECT_FLOAT_EQ(options->GetSoundVolume(), 0.8f);
  ASSERT_EQ(options->GetProfileOptions().count(L"p1"), 1u);
  // Changes the current set only. Save writes the sets in the map, and the entry for "p1" still
  // holds 0.8 there until UpdateLocalSettings copies the current set into it.
  options->SetSoundVolume(0.25f);
  ASSERT_TRUE(options->Save());
  EXPECT_NE(ReadAll(FilePath()).find("<profile_options guid=\"p1\" >"), std::string::npos);
  {
    auto reloaded = Make();
    reloaded->Load();
    reloaded->SetProfile(L"p1");
    EXPECT_FLOAT_EQ(reloaded->GetSoundVolume(), 0.8f);  // saved without UpdateLocalSettings: lost
  }
  // With the current set now copied into the map, the same Save call writes 0.25.
  options->UpdateLocalSettings();
  ASSERT_TRUE(options->Save());
  {
    auto reloaded = Make();
    reloaded->Load();
    reloaded->SetProfile(L"p1");
    EXPECT_FLOAT_EQ(reloaded->GetSoundVolume(), 0.25f);
  }
  // An empty current GUID updates nothing.
  CGameOptions& same = *options;
  same.SetProfile(L"");
  same.SetSoundVolume(0.5f);
  const auto before = same.GetProfileOptions().at(L"").soundVolume;
  same.UpdateLocalSettings();
  EXPECT_EQ(same.GetProfileOptions().at(L"").soundVolume, before);
  // The profile switch takes the saved copy.
  ExpectSameProfile(same.GetSavedProfileOptions(), same.GetProfileOptions().at(L""), "saved copy");
}

TEST_F(GameOptions, TheDifficultyDialogFlagIsSavedAloneAndSurvivesARestart) {
  auto options = Make();
  options->SetProfile(L"p1");
  ASSERT_FALSE(options->GetDifDialogShowed());
  options->SetSoundVolume(0.25f);  // a script's change not kept (no UpdateLocalSettings)
  // Unlike the volume setter, this one also reaches the map entry of the current profile. The flag
  // is therefore saved without UpdateLocalSettings, which would have stored the unwanted volume of
  // 0.25 as well.
  options->SetDifDialogShowed(true);
  ASSERT_TRUE(options->Save());
  // A restore (the options screen's Cancel) keeps the flag.
  options->RestoreOptions();
  EXPECT_TRUE(options->GetDifDialogShowed());
  auto reloaded = Make();
  reloaded->Load();
  reloaded->SetProfile(L"p1");
  EXPECT_TRUE(reloaded->GetDifDialogShowed());
  // The volume in the file is still the default, so saving the flag did not carry the rest of the
  // current set along.
  EXPECT_FLOAT_EQ(reloaded->GetSoundVolume(), 0.8f);
  // Another profile's set keeps its own flag.
  reloaded->SetProfile(L"p2");
  EXPECT_FALSE(reloaded->GetDifDialogShowed());
}

TEST_F(GameOptions, TwoElementsOfOneProfileMergeTheLaterWinning) {
  // The two elements for "g" are split by one for "h", so merging cannot depend on their being
  // neighbours. Sound 0.1 comes from the first, music goes from 0.2 to 0.3 and the hint becomes
  // false through the second. An option missing from the second leaves the first one's value
  // instead of going back to the default.
  WriteOptions(
      "<Profiles_Options>"
      "<profile_options guid=\"g\"><option id=\"sound_volume\" value=\"0.1\"/>"
      "<option id=\"music_volume\" value=\"0.2\"/></profile_options>"
      "<profile_options guid=\"h\"><option id=\"sound_volume\" value=\"0.9\"/></profile_options>"
      "<profile_options guid=\"g\"><option id=\"music_volume\" value=\"0.3\"/>"
      "<option id=\"show_hint\" value=\"false\"/></profile_options>"
      "</Profiles_Options>");
  auto options = Make();
  options->Load();
  ASSERT_EQ(options->GetProfileOptions().size(), 2u);
  const ProfileOptions& g = options->GetProfileOptions().at(L"g");
  EXPECT_FLOAT_EQ(g.soundVolume, 0.1f);
  EXPECT_FLOAT_EQ(g.musicVolume, 0.3f);
  EXPECT_FALSE(g.showHint);
  EXPECT_FLOAT_EQ(g.transparencyHud, 200.0f);  // defaults where neither element says
  EXPECT_FLOAT_EQ(options->GetProfileOptions().at(L"h").soundVolume, 0.9f);
}

TEST_F(GameOptions, ApplyHandsVolumesCursorAndModeThenHoldsWhatTheDisplayHas) {
  auto options = Make();
  RecordingTarget target;
  options->SetTarget(&target);
  int applied = 0;
  // Counts the notifications, which shows below that a full apply reports itself even when the
  // mode is refused, while a change of volumes alone does not.
  options->SetApplyListener([&] { ++applied; });
  options->SetProfile(L"p");
  options->SetMusicVolume(0.5f);
  options->SetSoundVolume(0.75f);
  options->SetScreenMode(ScreenModeInfo(false, false, 800, 600));
  // Drops what the setup recorded, such as the quality handed over by SetTarget, so that the list
  // holds just the calls of the apply.
  target.calls.clear();
  EXPECT_TRUE(options->ApplyOptionsChanges());
  // The whole list is compared, so the order counts too: music before sound, then the cursor, and
  // the display mode last.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"volume music 0.500", "volume sound 0.750", "cursor on",
                                                    "mode 0 0 800 600"}));
  EXPECT_EQ(applied, 1);

  // Full screen refused: the display stays a window, and the options say so.
  options->SetScreenMode(ScreenModeInfo(true, true, 1600, 1200));
  target.accept = false;
  // What the display goes on showing after the refusal. Its 32 bits differ from the depth set for
  // the window earlier, so the check of `Bpp` below can tell that the display's state was taken
  // over.
  target.display = DisplayModeState{false, true, 800, 600};
  target.calls.clear();
  EXPECT_FALSE(options->ApplyOptionsChanges());
  EXPECT_EQ(target.calls.back(), "mode 1 1 1600 1200");
  // After a refusal the options describe the display as it is: a window of 800x600 with 32 bits.
  // Without this they would claim a full-screen mode that is not there.
  const ScreenModeInfo mode = options->GetScreenMode();
  EXPECT_FALSE(mode.FullScreen);
  EXPECT_EQ(mode.Width, 800);
  EXPECT_EQ(mode.Height, 600);
  EXPECT_TRUE(mode.Bpp);
  // The refused size stays in the full-screen fields; just the flag and the windowed fields follow
  // the display.
  EXPECT_EQ(options->GetCommonOptions().screenWidth, 1600);
  EXPECT_EQ(applied, 2);

  target.calls.clear();
  options->ApplyMusicChanges();
  EXPECT_EQ(target.calls, (std::vector<std::string>{"volume music 0.500", "volume sound 0.750"}));
  EXPECT_EQ(applied, 2);
}

TEST_F(GameOptions, RestoreReturnsToTheSavedCopies) {
  auto options = Make();
  RecordingTarget target;
  options->SetTarget(&target);
  options->SetProfile(L"p");
  // A successful Save takes the saved copies. They are the state that both restore calls below go
  // back to.
  ASSERT_TRUE(options->Save());
  options->SetMusicVolume(0.1f);
  options->SetCustomCursors(false);
  options->SetGraphQuality(0);
  options->SetScreenMode(ScreenModeInfo(true, false, 640, 480));
  // Brings back the screen mode alone: the custom cursor switched off above stays off until
  // RestoreOptions.
  options->RestoreResolution();
  EXPECT_EQ(options->GetCommonOptions().screenWidth, 1280);
  EXPECT_FALSE(options->GetCommonOptions().fullScreen);
  EXPECT_FALSE(options->GetCustomCursors());
  target.calls.clear();
  // Brings back the profile set and the common options, and hands the restored quality to the
  // target again. The first call is therefore level 2's factor of 1.000; without it the target
  // would keep the 0.250 of level 0.
  options->RestoreOptions();
  EXPECT_FLOAT_EQ(options->GetMusicVolume(), 0.6f);
  EXPECT_TRUE(options->GetCustomCursors());
  EXPECT_EQ(options->GetGraphQuality(), 2);
  EXPECT_TRUE(options->GetShowShadows());
  EXPECT_EQ(target.calls.front(), "particles 1.000");
}

// The file of a fixed option set, as typed from the line list.
const char* const kExpectedFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<Options>\r\n"
    "<Common_Options>\r\n"
    "<option id=\"screen_width\"  value=\"1280\" />\r\n"
    "<option id=\"screen_height\"  value=\"1024\" />\r\n"
    "<option id=\"bpp32\"  value=\"true\" />\r\n"
    "<option id=\"screen_width_windowed\"  value=\"800\" />\r\n"
    "<option id=\"screen_height_windowed\"  value=\"600\" />\r\n"
    "<option id=\"bpp32_windowed\"  value=\"false\" />\r\n"
    "<option id=\"full_screen\"  value=\"false\" />\r\n"
    "<option id=\"custom_cursor\"  value=\"true\" />\r\n"
    "<option id=\"graph_quality\"  value=\"1\" />\r\n"
    "</Common_Options>\r\n"
    "<Profiles_Options>\r\n"
    "<profile_options guid=\"a&amp;1\" >\r\n"
    "<option id=\"sound_volume\"  value=\"0.500\" />\r\n"
    "<option id=\"music_volume\"  value=\"1\" />\r\n"
    "<option id=\"transparensy_hud\"  value=\"200\" />\r\n"
    "<option id=\"show_hint\"  value=\"true\" />\r\n"
    "<option id=\"use_ie_settings\"  value=\"false\" />\r\n"
    "<option id=\"dif_dialog_showed\"  value=\"true\" />\r\n"
    "</profile_options>\r\n"
    "<profile_options guid=\"b2\" >\r\n"
    "<option id=\"sound_volume\"  value=\"0.800\" />\r\n"
    "<option id=\"music_volume\"  value=\"0.600\" />\r\n"
    "<option id=\"transparensy_hud\"  value=\"200\" />\r\n"
    "<option id=\"show_hint\"  value=\"true\" />\r\n"
    "<option id=\"use_ie_settings\"  value=\"false\" />\r\n"
    "<option id=\"dif_dialog_showed\"  value=\"false\" />\r\n"
    "</profile_options>\r\n"
    "</Profiles_Options>\r\n"
    "<update_options  available_new_version=\"true\"  last_attempt_result=\"allowed\"  "
    "last_version_critical_changes=\"false\"  last_version_number=\"2 7\"  last_attempt_time=\"2024 1 2 3 4 5\" />\r\n"
    "<sending_options>\r\n"
    "<sended_campaign  crc=\"-1\" />\r\n"
    "<sended_campaign  crc=\"305419896\" />\r\n"
    "</sending_options>\r\n"
    "<download_options>\r\n"
    "<viewed_campaign  guid=\"c0ffee\"  view_time=\"2023 12 31 23 59 58\" />\r\n"
    "</download_options>\r\n"
    "</Options>\r\n";

// Two profiles (one current, changed and kept), two CRCs, one viewed campaign.
void FillFixedSet(CGameOptions& options) {
  options.SetScreenMode(ScreenModeInfo(false, false, 800, 600));
  options.SetGraphQuality(1);
  // "b2" gets a set of plain defaults and then stops being current. The file still lists "a&1"
  // first, because the sets are written in the order of their GUIDs and not in the order of use.
  // The "&" in the other GUID makes the writer escape it as "&amp;".
  options.SetProfile(L"b2");
  options.SetProfile(L"a&1");
  options.SetSoundVolume(0.5f);
  options.SetMusicVolume(1.0f);
  options.SetDifDialogShowed(true);
  // Copies the two volumes into the map entry. Without this step the file would show the default
  // 0.800 and 0.600 for "a&1".
  options.UpdateLocalSettings();
  GameUpdateOptions& update = options.GetUpdateOptions();
  update.AvailableNewVersion = true;
  update.LastAttemptResult = GameUpdateOptions::Allowed;
  update.VersionInfo.Version = wz::misc::Vector<int>(2, 7);
  update.LastAttemptTime = wz::core::StringToTime(L"2024 1 2 3 4 5");
  // The two CRCs cover both signs of the written form: 4294967295 becomes -1, and 0x12345678 stays
  // positive as 305419896.
  options.GetSendingOptions().AddSendedCampaign(4294967295u);
  options.GetSendingOptions().AddSendedCampaign(0x12345678u);
  options.GetDownloadOptions().AddViewedCampaign(L"c0ffee");
  // The campaign just added is the last in the list, so `back()` reaches it; AddViewedCampaign
  // itself returned null for it.
  options.GetDownloadOptions().Campaigns.back().ViewTime = wz::core::StringToTime(L"2023 12 31 23 59 58");
}

TEST_F(GameOptions, TheFileIsWrittenExactlyAsTheLineList) {
  // The second pass runs under a locale whose decimal sign is a comma. The bytes must stay the
  // same, since "0,500" in place of "0.500" would make the file depend on the player's locale.
  for (bool comma : {false, true}) {
    std::unique_ptr<wz::test::DecimalCommaLocale> locale;
    if (comma) {
      locale = std::make_unique<wz::test::DecimalCommaLocale>();
      // Reached in the second pass, after the C locale has been checked; on a machine without such
      // a locale the test is reported as skipped.
      if (!locale->IsActive()) GTEST_SKIP() << "no decimal-comma locale";
    }
    auto options = Make();
    FillFixedSet(*options);
    ASSERT_TRUE(options->Save());
    EXPECT_EQ(ReadAll(FilePath()), kExpectedFile) << (comma ? "comma locale" : "C locale");
  }
}

TEST_F(GameOptions, SaveThenLoadGivesEveryFieldBack) {
  auto options = Make();
  FillFixedSet(*options);
  // Moves the cursor, the mode and the full-screen size away from the constants, so that equal
  // values after the load must have come from the file.
  options->SetCustomCursors(false);
  options->SetScreenMode(ScreenModeInfo(true, false, 1152, 864));
  ASSERT_TRUE(options->Save());
  // Ensures that the constructor of `loaded` finds nothing in the working folder, so the
  // comparison depends on Load alone. Removing a file that does not exist is no error.
  std::filesystem::remove(work.Path() / "saves" / "options.xml");
  CGameOptions loaded;
  loaded.SetFolder(folder.Path().wstring());
  loaded.Load();
  ExpectSameCommon(loaded.GetCommonOptions(), options->GetCommonOptions(), "common");
  // The saved copy is compared with the same source: after a load, the current and the saved
  // options must agree.
  ExpectSameCommon(loaded.GetSavedCommonOptions(), options->GetCommonOptions(), "saved common");
  ASSERT_EQ(loaded.GetProfileOptions().size(), options->GetProfileOptions().size());
  for (const auto& [guid, profile] : options->GetProfileOptions())
    ExpectSameProfile(loaded.GetProfileOptions().at(guid), profile, wz::misc::WideToAnsi(guid));
  // Load fills the map; choosing the profile is what makes its set the current one, so this must
  // come before the comparison.
  loaded.SetProfile(L"a&1");
  ExpectSameProfile(loaded.GetCurrentProfileOptions(), options->GetCurrentProfileOptions(), "current");
  const GameUpdateOptions& a = loaded.GetUpdateOptions();
  const GameUpdateOptions& b = options->GetUpdateOptions();
  EXPECT_EQ(a.AvailableNewVersion, b.AvailableNewVersion);
  EXPECT_EQ(a.LastAttemptResult, b.LastAttemptResult);
  EXPECT_EQ(a.VersionInfo.Version.X, b.VersionInfo.Version.X);
  EXPECT_EQ(a.VersionInfo.Version.Y, b.VersionInfo.Version.Y);
  EXPECT_EQ(a.VersionInfo.CriticalChanges, b.VersionInfo.CriticalChanges);
  EXPECT_TRUE(SameTime(a.LastAttemptTime, b.LastAttemptTime));
  EXPECT_EQ(loaded.GetSendingOptions().Crcs, options->GetSendingOptions().Crcs);
  ASSERT_EQ(loaded.GetDownloadOptions().Campaigns.size(), 1u);
  EXPECT_EQ(loaded.GetDownloadOptions().Campaigns.front().GUIDStr, L"c0ffee");
  EXPECT_TRUE(SameTime(loaded.GetDownloadOptions().Campaigns.front().ViewTime,
                       options->GetDownloadOptions().Campaigns.front().ViewTime));
}

TEST_F(GameOptions, LoadAfterSetFolderReadsTheFolderNotTheWorkingFolder) {
  std::filesystem::create_directories(work.Path() / "saves");
  // Both folders get a file with a different width and CRC, so the two reads can be told apart.
  WriteAll(work.Path() / "saves" / "options.xml",
           "<?xml version=\"1.0\"?>\n<Options><Common_Options><option id=\"screen_width\" value=\"640\"/>"
           "</Common_Options><sending_options><sended_campaign crc=\"1\"/></sending_options></Options>");
  WriteOptions(
      "<Common_Options><option id=\"screen_width\" value=\"1600\"/></Common_Options>"
      "<sending_options><sended_campaign crc=\"2\"/></sending_options>");
  CGameOptions options;
  EXPECT_EQ(options.GetCommonOptions().screenWidth, 640);  // construction read the working folder
  options.SetFolder(folder.Path().wstring());
  options.Load();
  EXPECT_EQ(options.GetCommonOptions().screenWidth, 1600);
  // Construction had already read CRC 1 from the working folder. The list holds just 2 afterwards,
  // so Load replaces the list rather than adding to it.
  EXPECT_EQ(options.GetSendingOptions().Crcs, (std::vector<std::uint32_t>{2u}));
}

// The first run has no options file: the defaults stand and nothing is reported; a file that is
// there but does not parse is still reported.
TEST_F(GameOptions, AMissingFileIsTheFirstRunAndADamagedOneIsReported) {
  {
    wz::test::LogCapture log;
    auto options = Make(false);
    options->Load();
    EXPECT_FLOAT_EQ(options->GetCurrentProfileOptions().musicVolume, 0.6f);
    // The records for bad values and failed saves in the tests below have levels 20 and 30, so a
    // limit of 10 allows quiet notes but no report.
    for (const wz::test::CapturedRecord& r : log.Records())
      EXPECT_LE(r.level, 10) << wz::misc::WideToAnsi(r.text);
  }
  // A new capture, made after the first has gone out of scope, so the records of the missing file
  // cannot satisfy the check for the damaged one.
  wz::test::LogCapture log;
  auto options = Make(false);
  std::filesystem::create_directories(folder.Path() / "saves");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before Load opens the file.
  std::ofstream(folder.Path() / "saves" / "options.xml") << "<Options";
  options->Load();
  EXPECT_TRUE(log.ContainsText(L"options.xml"));
}

TEST_F(GameOptions, SetFolderCreatesTheFolder) {
  CGameOptions options;
  // Neither "a" nor "b" exists yet, so the missing parent has to be created as well.
  options.SetFolder((folder.Path() / "a" / "b").wstring());
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "a" / "b"));
}

TEST_F(GameOptions, AFailedSaveKeepsTheOldFileAndTheSavedCopies) {
  wz::test::LogCapture log;
  // No "saves" folder: nothing can be opened.
  auto options = Make(false);
  // Switching the profile also takes its saved copy, with the default music volume of 0.6. That is
  // the value the failed saves below must leave in place.
  options->SetProfile(L"p");
  options->SetMusicVolume(0.2f);
  EXPECT_FALSE(options->Save());
  const std::wstring path = options->GetFilePath();
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot open file " + path));
  EXPECT_FLOAT_EQ(options->GetSavedProfileOptions().musicVolume, 0.6f);

  // A write that fails half way (the file size limit): the old file stays whole.
  std::filesystem::create_directories(folder.Path() / "saves");
  const std::string old = "<?xml version=\"1.0\"?>\n<Options/>\n";
  WriteAll(FilePath(), old);
  options->SetScreenMode(ScreenModeInfo(true, true, 2000, 1000));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error instead, and Save gets the chance to handle it.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The file needs far more than 100 bytes, so the write starts and then fails. Lowering the soft
  // limit alone lets the process raise it again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the handler are back. A failed assertion in
  // between could leave the small limit in force for the rest of the run.
  const bool written = options->Save();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  // The old text survives in full, so Save must not write over the file before the new contents
  // are complete.
  EXPECT_EQ(ReadAll(FilePath()), old);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot write file " + path));
  EXPECT_FLOAT_EQ(options->GetSavedProfileOptions().musicVolume, 0.6f);
  // Both saved copies stay behind after a failure. If they moved on, a restore would go back to
  // values that are not in the file.
  EXPECT_EQ(options->GetSavedCommonOptions().screenWidth, 1280);

  // And one that can: the saved copies follow.
  EXPECT_TRUE(options->Save());
  // The copy follows the current set, even though UpdateLocalSettings was not called and the map
  // entry still has the old volume.
  EXPECT_FLOAT_EQ(options->GetSavedProfileOptions().musicVolume, 0.2f);
  EXPECT_EQ(options->GetSavedCommonOptions().screenWidth, 2000);
}

TEST_F(GameOptions, AValueThatIsNoNumberReadsAsAbsentAndTheRestIsRead) {
  wz::test::LogCapture log;
  // One bad value costs only itself. "wide" and -5 leave the sizes at 1280 and 1024, although -5
  // is a number, and "nan" leaves the volume at 0.8. Among the CRCs "x", the missing one and
  // 4294967296, one more than 32 bits can hold, are dropped, while 7 between them is kept.
  WriteOptions(
      "<Common_Options><option id=\"screen_width\" value=\"wide\"/><option id=\"screen_height\" value=\"-5\"/>"
      "<option id=\"graph_quality\" value=\"1\"/></Common_Options>"
      "<Profiles_Options><profile_options guid=\"g\"><option id=\"sound_volume\" value=\"nan\"/>"
      "<option id=\"music_volume\" value=\"0.3\"/></profile_options></Profiles_Options>"
      "<sending_options><sended_campaign crc=\"x\"/><sended_campaign/><sended_campaign crc=\"7\"/>"
      "<sended_campaign crc=\"4294967296\"/></sending_options>");
  auto options = Make();
  options->Load();
  EXPECT_EQ(options->GetCommonOptions().screenWidth, 1280);
  EXPECT_EQ(options->GetCommonOptions().screenHeight, 1024);
  EXPECT_EQ(options->GetGraphQuality(), 1);
  EXPECT_FLOAT_EQ(options->GetProfileOptions().at(L"g").soundVolume, 0.8f);
  EXPECT_FLOAT_EQ(options->GetProfileOptions().at(L"g").musicVolume, 0.3f);
  EXPECT_EQ(options->GetSendingOptions().Crcs, (std::vector<std::uint32_t>{7u}));
  // The warning names the option, its element and the text found, enough to locate the value in a
  // file edited by hand.
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Options: \"screen_width\" of \"Common_Options\" is not a usable number: \"wide\""));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Options: \"crc\" of \"sended_campaign\" is not a usable number: \"x\""));
}

// A stored CRC is any 32-bit value, written signed or not: ten digits are a CRC, eleven are not.
TEST_F(GameOptions, ACrcOfTenDigitsReadsAsItsThirtyTwoBits) {
  // Signed and unsigned spellings of the same bits are both accepted: -1 is 4294967295, and
  // -2147483648 is 2147483648. Leading zeros count as digits, so "0000000007" passes with ten,
  // while "04294967295" fails with eleven even though its value would fit.
  const struct {
    const char* text;
    bool read;
    std::uint32_t crc;
  } cases[] = {
      {"4294967295", true, 4294967295u}, {"3000000000", true, 3000000000u}, {"0000000007", true, 7u},
      {"-2147483648", true, 2147483648u}, {"-1", true, 4294967295u},      {"4294967296", false, 0u},
      {"04294967295", false, 0u},
  };
  for (const auto& c : cases) {
    WriteOptions(std::string("<sending_options><sended_campaign crc=\"") + c.text + "\"/></sending_options>");
    auto options = Make();
    options->Load();
    // A refused CRC leaves the list empty rather than adding a 0.
    const std::vector<std::uint32_t> expected = c.read ? std::vector<std::uint32_t>{c.crc} : std::vector<std::uint32_t>{};
    EXPECT_EQ(options->GetSendingOptions().Crcs, expected) << c.text;
  }
}

// Every value of the options stays in its range whatever the file held.
void ExpectSane(const CGameOptions& options, const std::string& what) {
  const CommonOptions& c = options.GetCommonOptions();
  // The windowed sizes are held to the same range as the full-screen ones, 0 to 16384.
  for (int size : {c.screenWidth, c.screenHeight, c.screenWidthWindowed, c.screenHeightWindowed}) {
    EXPECT_GE(size, 0) << what;
    EXPECT_LE(size, 16384) << what;
  }
  for (const auto& [guid, p] : options.GetProfileOptions()) {
    EXPECT_TRUE(std::isfinite(p.soundVolume) && std::isfinite(p.musicVolume) && std::isfinite(p.transparencyHud))
        << what;
  }
  EXPECT_TRUE(std::isfinite(c.particleEmissionK)) << what;
  // The three known results are 0 to 2; unknown text in the file has to map to one of them.
  const int result = options.GetUpdateOptions().LastAttemptResult;
  EXPECT_TRUE(result >= 0 && result <= 2) << what;
}

TEST_F(GameOptions, DamagedFilesNeverCrashHangOrOverRead) {
  auto source = Make();
  FillFixedSet(*source);
  ASSERT_TRUE(source->Save());
  const std::string good = ReadAll(FilePath());
  // One object loads each damaged file in turn, so Load also has to cope with whatever the
  // previous file left in it.
  auto options = Make();
  // Runs from the empty file up to and including the whole one, so the cut falls once at each
  // byte, inside tags, quotes and numbers alike.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    WriteAll(FilePath(), good.substr(0, n));
    options->Load();
    ExpectSane(*options, "truncated at " + std::to_string(n));
    // Stops at the first failure; otherwise one fault could repeat its message for thousands of
    // files.
    if (::testing::Test::HasFailure()) return;
  }
  // The fixed seed gives the same sequence of edits on each run, so a failing round can be
  // repeated by its number.
  std::mt19937 random(54);
  const char kBytes[] = "<>/=\"& -0123456789.xe\r\n\x00\xff\xc3";
  for (int round = 0; round < 2000; ++round) {
    // The byte set contains a zero byte, so its length comes from the array; building the string
    // from the pointer alone would stop there and lose the last two bytes. The 1 taken off is the
    // literal's own terminator.
    WriteAll(FilePath(), DamageText(good, random, std::string(kBytes, sizeof(kBytes) - 1)));
    options->Load();
    ExpectSane(*options, "damage round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(GameOptionsData, TheShippedDefaultsHoldEveryOptionAndThreeQualityLevels) {
  EffectRig rig;
  std::ifstream in(std::string(WZ_DATA_DIR) + "/properties/constants.xml", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as the
  // declaration of a function.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(rig.GetSettings().LoadXmlString(text));
  const wz::core::CSettingsGroup& defaults = rig.GetSettings().GetChild(L"Constants").GetChild(L"default_options");
  // Presence is all that is checked here. An option missing from the shipped constants would leave
  // its constructed value in use without any error.
  for (const wchar_t* id : {L"custom_cursor", L"full_screen", L"screen_width", L"screen_height", L"bpp32",
                            L"screen_width_windowed", L"screen_height_windowed", L"bpp32_windowed", L"graph_quality",
                            L"sound_volume", L"music_volume", L"transparensy_hud", L"show_hint", L"use_ie_settings",
                            L"dif_dialog_showed"})
    EXPECT_TRUE(defaults.GetChildByAttribute(L"option", L"id", id).IsValue(L"value")) << wz::misc::WideToAnsi(id);
  for (const wchar_t* level : {L"0", L"1", L"2"}) {
    const wz::core::CSettingsGroup& quality = defaults.GetChildByAttribute(L"graph_quality", L"level", level);
    for (const wchar_t* name :
         {L"light", L"show_shadows", L"back_type", L"particle_emission_k", L"disable_mip_maps"})
      EXPECT_TRUE(quality.IsValue(name)) << wz::misc::WideToAnsi(level) << " " << wz::misc::WideToAnsi(name);
  }
  // The demo's look: the highest quality, lit, with shadows and the animated background.
  CGameOptions options;
  // This test does not use the fixture, so the constructor looks for "saves/options.xml" in the
  // process's own working folder. The checks assume that no such file is there to change the
  // shipped defaults.
  EXPECT_EQ(options.GetGraphQuality(), CGameOptions::GraphQualityTypeHigh);
  EXPECT_TRUE(options.GetLight());
  EXPECT_TRUE(options.GetShowShadows());
  EXPECT_EQ(options.GetBackType(), CGameOptions::BackTypeAnimated);
  EXPECT_FALSE(options.GetCustomCursors());
}

// "helper_threads" limits the drawing's helper threads: read when it is a count, kept by a save
// only when it was set, so that a file without it stays without it.
TEST_F(GameOptions, HelperThreadsAreReadAndKeptOnlyWhenSet) {
  // -1 stands for "not set", which differs from 0, a valid wish for no helpers. A negative count,
  // a word and 65 all read as not set.
  const struct {
    const char* option;
    int helpers;
  } cases[] = {
      {"", -1},
      {"<option id=\"helper_threads\" value=\"0\"/>", 0},
      {"<option id=\"helper_threads\" value=\"3\"/>", 3},
      {"<option id=\"helper_threads\" value=\"-2\"/>", -1},
      {"<option id=\"helper_threads\" value=\"many\"/>", -1},
      {"<option id=\"helper_threads\" value=\"65\"/>", -1},
  };
  for (const auto& c : cases) {
    WriteOptions(std::string("<Common_Options>") + c.option + "</Common_Options>");
    auto options = Make();
    options->Load();
    EXPECT_EQ(options->GetHelperThreads(), c.helpers) << c.option;
    // Changes an unrelated option, so the save has something new to write while the helper count
    // must stay as it was read.
    options->SetCustomCursors(!options->GetCustomCursors());
    ASSERT_TRUE(options->Save());
    const bool written = ReadAll(FilePath()).find("helper_threads") != std::string::npos;
    // Zero is written too, since it was set; the test is for `helpers >= 0`, not for a count above
    // zero.
    EXPECT_EQ(written, c.helpers >= 0) << c.option;
    CGameOptions reloaded;
    reloaded.SetFolder(folder.Path().wstring());
    reloaded.Load();
    EXPECT_EQ(reloaded.GetHelperThreads(), c.helpers) << c.option;
  }
}

// The environment variable comes before the option; what is not a count of helpers is ignored.
TEST(GameOptionsThreads, TheVariableThenTheOptionLimitTheDrawingThreads) {
  // The result counts the drawing thread itself, so it is the helpers plus one, and 0 means no
  // limit. "2" beats option 0 and gives 3; "65" is over the highest count of 64, so option 2
  // decides and gives 3. A leading space or trailing letter disqualifies the text, and the
  // twenty-digit number must be refused without wrapping round to a usable count.
  const struct {
    const char* variable;
    int option;
    int threads;
  } cases[] = {
      {nullptr, -1, 0}, {nullptr, 0, 1},  {nullptr, 3, 4},  {"0", -1, 1},     {"0", 5, 1},
      {"2", 0, 3},      {"64", -1, 65},   {"65", 2, 3},     {"", 2, 3},       {"-1", 2, 3},
      {" 1", -1, 0},    {"1x", -1, 0},    {"off", 0, 1},    {"99999999999999999999", -1, 0},
  };
  // An unset variable is a null pointer, which must not be streamed as text, hence the "(unset)"
  // in the message.
  for (const auto& c : cases)
    EXPECT_EQ(DrawingThreads(c.variable, c.option), c.threads)
        << (c.variable ? c.variable : "(unset)") << ", option " << c.option;
}

}  // namespace
}  // namespace q5::test
