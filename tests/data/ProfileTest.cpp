// Player profiles: choosing and deleting the current one, reading elements, the progress record,
// the file as written byte for byte and read back, the bubble-help rule, lasting pointers, failed
// saves and damaged files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/Campaign.h"
#include "game/data/GameOptions.h"
#include "game/data/Player.h"
#include "game/data/Profile.h"
#include "tests/core/TempFolder.h"
#include "tests/data/DamagedText.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::test::ReadAll;
using wz::test::WriteAll;

// Drives the profile manager through real files: a test builds a manager on a temporary folder,
// changes profiles in memory, saves, then compares the text of saves/saves.xml or loads it into a
// second manager. The fixture keeps two folders, one that becomes the working folder of the
// process and one that holds the profile file. CGameOptions is a single shared instance, so tests
// find their own entries in it by profile guid. The working folder must be switched before a
// manager touches the options, and switched back before the next test.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third name is escaped for XML, so in memory it is a&b; the bubble-help test asks for it
    // in that form.
    ASSERT_TRUE(rig.LoadSettings(
        "<Constants><bubble_help><actions><action name=\"first_gem\"/><action name=\"fast_ball\"/>"
        "<action name=\"a&amp;b\"/></actions></bubble_help></Constants>"));
    char buffer[4096];
    // getcwd returns null when the path does not fit the buffer; the assertion then ends SetUp
    // before the working folder has been changed.
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // The options read "saves/options.xml" of the working folder: a folder of the test's own.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
  }
  // The working folder belongs to the whole process, so it has to be put back for later tests.
  // TearDown runs before the fixture's members are destroyed, so the process has left "work" by
  // the time that object goes.
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  // A fresh manager on the test's save folder (with its "saves" folder, as start-up makes it).
  std::unique_ptr<CProfileManager> Make(bool savesFolder = true) {
    // Save does not make the "saves" folder itself. Passing false leaves it out, which is how a
    // test gets a Save that cannot open its file.
    if (savesFolder) std::filesystem::create_directories(folder.Path() / "saves");
    // Each call gives an independent manager with no profiles until Load or CreateProfile. Two
    // managers made in one test have only the file on disk and the shared options in common.
    auto manager = std::make_unique<CProfileManager>();
    manager->SetFolder(folder.Path().wstring());
    return manager;
  }
  std::filesystem::path FilePath() const { return folder.Path() / "saves" / "saves.xml"; }
  // Puts a hand-written file where the next manager's Load will look, and creates "saves" if a
  // test has left it out.
  void WriteProfiles(const std::string& text) {
    std::filesystem::create_directories(folder.Path() / "saves");
    WriteAll(FilePath(), text);
  }
  // A profile element read from text.
  static void LoadProfile(CProfile& profile, const std::string& xml) {
    wz::core::CSettings element;
    // A fatal assertion leaves only this helper, not the test that called it. It also guards the
    // next line, where front() needs at least one child.
    ASSERT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    profile.Load(*element.GetChildren().front());
  }

  EffectRig rig;
  // Separate from "folder", so that the options under the working folder and the profile file
  // under the manager's folder do not mix.
  wz::test::TempFolder work;
  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

// Lists names in index order with duplicates kept, so a comparison also shows which of two equal
// names was removed.
std::vector<std::wstring> Names(const CProfileManager& manager) {
  std::vector<std::wstring> names;
  for (unsigned int i = 0; i < manager.EnumProfiles(); ++i) names.push_back(manager.GetProfile(i)->GetName());
  return names;
}

// Deletion goes by name and removes only the first match, while the current profile is dropped
// whenever its name equals the deleted one, even if it is another object.
TEST_F(ProfileFiles, DeletingAProfileOfTheCurrentNameLeavesNoneCurrent) {
  const struct {
    const char* what;
    int current;  // index made current, -1 for none
    const wchar_t* deleted;
    std::vector<std::wstring> left;
    const wchar_t* currentAfter;  // null: none
  } cases[] = {
      {"the current one", 1, L"b", {L"a", L"a"}, nullptr},
      // The first "a" goes; the current one is the second "a", of the same name.
      {"another of the current name", 2, L"a", {L"b", L"a"}, nullptr},
      {"without a current one", -1, L"b", {L"a", L"a"}, nullptr},
      {"another name", 0, L"b", {L"a", L"a"}, L"a"},
      {"an unknown name", 1, L"z", {L"a", L"b", L"a"}, L"b"},
  };
  for (const auto& c : cases) {
    auto manager = Make();
    // Every case starts from a, b, a. Creating without select leaves no profile current, so the
    // choice comes only from the next line.
    for (const wchar_t* name : {L"a", L"b", L"a"}) manager->CreateProfile(name, false);
    // The -1 must not reach the cast: as an unsigned index it would become a huge number instead
    // of meaning "none".
    if (c.current >= 0) manager->SetCurrentProfile(static_cast<unsigned int>(c.current));
    manager->DeleteProfile(c.deleted);
    EXPECT_EQ(Names(*manager), c.left) << c.what;
    if (c.currentAfter) {
      ASSERT_NE(manager->GetCurrentProfile(), nullptr) << c.what;
      EXPECT_EQ(manager->GetCurrentProfile()->GetName(), c.currentAfter) << c.what;
    } else {
      EXPECT_EQ(manager->GetCurrentProfile(), nullptr) << c.what;
    }
  }
}

TEST_F(ProfileFiles, DeletingAProfileTakesItsOptionsAlong) {
  auto manager = Make();
  CGameOptions& options = CGameOptions::Instance();
  // The guids are copied out because the profile "b" no longer exists after the deletion, yet its
  // guid is still needed for the lookup.
  const std::wstring kept = manager->CreateProfile(L"a", true)->GetGUID();
  const std::wstring gone = manager->CreateProfile(L"b", true)->GetGUID();
  // Shows that the entry existed first; without this, the zero count after the deletion would
  // prove nothing.
  ASSERT_EQ(options.GetProfileOptions().count(gone), 1u);
  manager->DeleteProfile(L"b");
  EXPECT_EQ(options.GetProfileOptions().count(gone), 0u) << "the deleted profile's options";
  EXPECT_EQ(options.GetProfileOptions().count(kept), 1u) << "the other profile's options";
  // A name that names no profile takes nothing.
  manager->DeleteProfile(L"nobody");
  EXPECT_EQ(options.GetProfileOptions().count(kept), 1u);
}

TEST_F(ProfileFiles, CreatingWithSelectMakesTheNewProfileCurrentAndSwitchesTheOptions) {
  auto manager = Make();
  manager->CreateProfile(L"a", true);
  manager->CreateProfile(L"b", false);
  CProfile* third = manager->CreateProfile(L"c", true);
  EXPECT_EQ(manager->GetCurrentProfile(), third);
  EXPECT_EQ(manager->GetProfile(2u), third);
  EXPECT_FALSE(third->GetGUID().empty());
  EXPECT_NE(third->GetGUID(), manager->GetProfile(0u)->GetGUID());
  // Selecting a profile also moves the options to it, matched by guid and not by name, since names
  // may repeat.
  EXPECT_EQ(CGameOptions::Instance().GetCurrentProfileOptions().guid, third->GetGUID());
  EXPECT_TRUE(third->IsShow());
  // Selecting by name or index switches too; names and indexes that do not exist change nothing.
  manager->SetCurrentProfile(L"a");
  EXPECT_EQ(CGameOptions::Instance().GetCurrentProfileOptions().guid, manager->GetProfile(0u)->GetGUID());
  manager->SetCurrentProfile(L"nobody");
  // Three profiles give the indexes 0 to 2, so 7 is out of range and "a" stays current.
  manager->SetCurrentProfile(7u);
  EXPECT_EQ(manager->GetCurrentProfile(), manager->GetProfile(0u));
  EXPECT_EQ(manager->GetProfile(L"b"), manager->GetProfile(1u));
  EXPECT_EQ(manager->GetProfile(3u), nullptr);
  EXPECT_EQ(manager->GetProfile(L"d"), nullptr);
}

TEST_F(ProfileFiles, AnElementWithoutGuidKeepsTheGeneratedOne) {
  auto manager = Make();
  CProfile* profile = manager->CreateProfile(L"a", false);
  const std::wstring generated = profile->GetGUID();
  LoadProfile(*profile, "<profile name=\"a\"><bubble_help show=\"1\"/></profile>");
  EXPECT_EQ(profile->GetGUID(), generated);
  EXPECT_FALSE(profile->IsShow()) << "only \"true\" is true";
  ASSERT_TRUE(manager->Save());
  const std::string text = ReadAll(FilePath());
  // With no current profile both attributes are still written, only empty. The doubled space and
  // the space before the bracket belong to the format.
  EXPECT_NE(text.find("<Profiles current_profile_name=\"\"  current_profile_guid=\"\" >\r\n"), std::string::npos)
      << text;
  // The generated guid has to reach the file, otherwise the profile would come back from the next
  // load without it.
  EXPECT_NE(text.find("guid=\"" + wz::misc::WideToAnsi(generated) + "\""), std::string::npos) << text;
  // A given guid replaces it; the no-argument profile has none and shows bubble help.
  LoadProfile(*profile, "<profile guid=\"given\"/>");
  EXPECT_EQ(profile->GetGUID(), L"given");
  const CProfile bare;
  EXPECT_TRUE(bare.GetGUID().empty());
  EXPECT_TRUE(bare.IsShow());
}

TEST_F(ProfileFiles, ReadingAnElementFillsEveryField) {
  CProfile profile(L"a");
  // Set before the load, to tell a field that loading leaves alone from one that it clears.
  profile.SetLastPlayedCampaignGUID(L"kept");
  LoadProfile(profile,
              "<profile><campaigns><campaign name=\"c\" rating=\"2.5\" guid=\"g\"><difficulty_levels>"
              "<difficulty_level id=\"Hard\" levels_fineshed=\"7\" current_game_last_level=\"6\" gems_colected=\"4\" "
              "lifes_count=\"2\" points_numer=\"900\" lastgd=\"2011 1 2 3 4 5\"/>"
              "<difficulty_level id=\"Easy\"/></difficulty_levels></campaign><campaign/></campaigns></profile>");
  // Without "last_game_info" the campaign id and difficulty go; the guid stays.
  EXPECT_EQ(profile.GetLastPlayedCampaignGUID(), L"kept");
  ASSERT_EQ(profile.EnumCampaigns(), 2u);
  const CampaignInfo& campaign = *std::as_const(profile).GetCampaign(0u);
  EXPECT_EQ(campaign.Id, L"c");
  EXPECT_FLOAT_EQ(campaign.Rating, 2.5f);
  EXPECT_EQ(campaign.GUIDStr, L"g");
  // A campaign without a rating reads as 0, unlike the -1 that RecordProgress gives to a campaign
  // it adds.
  EXPECT_FLOAT_EQ(profile.GetCampaign(1u)->Rating, 0.0f);
  ASSERT_EQ(campaign.EnumDifficultyLevels(), 2u);
  const DifficultyLevelInfo& hard = *campaign.GetDifficultyLevel(0u);
  EXPECT_EQ(hard.Id, L"Hard");
  EXPECT_EQ(hard.TotalLevelsFinished, 7);
  EXPECT_EQ(hard.CurrentLevel, 6);
  EXPECT_EQ(hard.GemsColected, 4);
  EXPECT_EQ(hard.LifesCount, 2);
  EXPECT_EQ(hard.PointNumber, 900);
  EXPECT_EQ(wz::core::TimeToString(hard.LastGD), L"2011 1 2 3 4 5");
  // No "lastgd": every time field 0.
  const DifficultyLevelInfo& easy = *campaign.GetDifficultyLevel(1u);
  EXPECT_EQ(wz::core::TimeToString(easy.LastGD), L"0 0 0 0 0 0");
  // The text form carries six numbers only, so the weekday and the milliseconds have to be checked
  // on their own.
  EXPECT_EQ(easy.LastGD.dayOfWeek, 0);
  EXPECT_EQ(easy.LastGD.milliseconds, 0);
  // Lookup by name, by guid and by index must lead to the same object, not to equal copies.
  EXPECT_EQ(profile.GetCampaign(L"c"), std::as_const(profile).GetCampaign(0u));
  EXPECT_EQ(profile.GetCampaignByGUID(L"g"), std::as_const(profile).GetCampaign(0u));
  EXPECT_EQ(profile.GetCampaign(L"x"), nullptr);
  // Two campaigns have the indexes 0 and 1, so 2 is the first index past the end and gives null.
  EXPECT_EQ(profile.GetCampaign(2u), nullptr);
}

TEST_F(ProfileFiles, AValueThatIsNoNumberReadsAsAbsentAndTheRestIsRead) {
  // The capture has to exist before the load, because the messages are logged while the element is
  // read.
  wz::test::LogCapture log;
  CProfile profile(L"a");
  LoadProfile(profile,
              "<profile><campaigns><campaign name=\"c\" rating=\"lots\"><difficulty_levels>"
              "<difficulty_level id=\"Normal\" levels_fineshed=\"five\" current_game_last_level=\"3\" "
              "lifes_count=\"99999999999\"/>"
              "</difficulty_levels></campaign></campaigns></profile>");
  ASSERT_EQ(profile.EnumCampaigns(), 1u);
  EXPECT_FLOAT_EQ(std::as_const(profile).GetCampaign(0u)->Rating, 0.0f);
  const DifficultyLevelInfo& level = *std::as_const(profile).GetCampaign(0u)->GetDifficultyLevel(0u);
  EXPECT_EQ(level.TotalLevelsFinished, 0);
  // 99999999999 is above 2147483647, the largest 32-bit integer. It reads as 0 like an absent
  // value and is neither wrapped nor cut to the limit.
  EXPECT_EQ(level.LifesCount, 0);
  // This attribute stands between two unreadable ones, so its 3 shows that reading goes on after a
  // bad value.
  EXPECT_EQ(level.CurrentLevel, 3);
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Profiles: \"levels_fineshed\" of \"difficulty_level\" is not a number: \"five\""));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Profiles: \"rating\" of \"campaign\" is not a number: \"lots\""));
}

// Bundles the player and the campaign that RecordProgress takes. The player has no owner, so its
// setters have nobody to notify.
class ProgressPlayer {
 public:
  ProgressPlayer() {
    campaign.SetId(L"demo");
    campaign.SetGUIDStr(L"c1");
  }
  // Gems are set without awarding lives. With an award, a rise from 0 to 17 at a rate of 10 would
  // add a life to the number just given.
  void Set(int level, int lives, int score, int gems) {
    player.SetLevelIndex(level);
    player.SetLives(lives);
    player.SetScore(score);
    player.SetGems(gems, false);
  }
  CPlayer player;
  le::CCampaign campaign;
};

TEST_F(ProfileFiles, TheProgressRecordKeepsTheHighestLevelAndClearsTheLastPlayedOnRequest) {
  auto manager = Make();
  ProgressPlayer game;
  game.Set(5, 2, 100, 1);
  // Recording needs both a current profile and a campaign. If either is missing it returns false,
  // adds no campaign and writes no file.
  EXPECT_FALSE(manager->RecordProgress(game.player, &game.campaign, L"Normal", false)) << "no current profile";
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  CProfile* profile = manager->CreateProfile(L"a", true);
  EXPECT_FALSE(manager->RecordProgress(game.player, nullptr, L"Normal", false)) << "no campaign";
  EXPECT_EQ(profile->EnumCampaigns(), 0u);

  ASSERT_TRUE(manager->RecordProgress(game.player, &game.campaign, L"Normal", false));
  // The level drops from 5 to 3. The current level follows to 3, the finished count keeps the
  // higher 5, and lives, score and gems are simply overwritten with 4, 250 and 7.
  game.Set(3, 4, 250, 7);
  ASSERT_TRUE(manager->RecordProgress(game.player, &game.campaign, L"Normal", false));
  // The second call updated the existing campaign and difficulty records instead of adding new
  // ones.
  ASSERT_EQ(profile->EnumCampaigns(), 1u);
  const CampaignInfo& info = *std::as_const(*profile).GetCampaign(0u);
  EXPECT_FLOAT_EQ(info.Rating, -1.0f);
  EXPECT_EQ(info.Id, L"demo");
  EXPECT_EQ(info.GUIDStr, L"c1");
  ASSERT_EQ(info.EnumDifficultyLevels(), 1u);
  const DifficultyLevelInfo& level = *info.GetDifficultyLevel(0u);
  EXPECT_EQ(level.CurrentLevel, 3);
  EXPECT_EQ(level.TotalLevelsFinished, 5);
  EXPECT_EQ(level.LifesCount, 4);
  EXPECT_EQ(level.PointNumber, 250);
  EXPECT_EQ(level.GemsColected, 7);
  // The test passes in no time, so the exact value is unknown and only a plausible year can be
  // checked.
  EXPECT_GT(level.LastGD.year, 2000);
  EXPECT_EQ(profile->GetLastPlayedCampaignId(), L"demo");
  EXPECT_EQ(profile->GetLastPlayedCampaignGUID(), L"c1");
  EXPECT_EQ(profile->GetLastPlayedDifficultyLevelId(), L"Normal");
  // Nothing here calls Save: RecordProgress writes the file itself.
  const std::string text = ReadAll(FilePath());
  EXPECT_NE(text.find("current_game_last_level=\"3\""), std::string::npos) << text;
  EXPECT_NE(text.find("levels_fineshed=\"5\""), std::string::npos) << text;

  // Another difficulty gets its own record; the clearing flag empties the last-played values.
  ASSERT_TRUE(manager->RecordProgress(game.player, &game.campaign, L"Hard", true));
  // The flag clears only the last-played values; the progress for "Hard" is still recorded beside
  // "Normal".
  EXPECT_EQ(std::as_const(*profile).GetCampaign(0u)->EnumDifficultyLevels(), 2u);
  EXPECT_EQ(profile->GetLastPlayedCampaignId(), L"");
  EXPECT_EQ(profile->GetLastPlayedCampaignGUID(), L"");
  EXPECT_EQ(profile->GetLastPlayedDifficultyLevelId(), L"");
  // The element is written even when its values are empty. The attribute spellings are part of the
  // file format, so the text must match them exactly.
  EXPECT_NE(ReadAll(FilePath()).find("<last_game_info camapign_id=\"\"  dif_level_id=\"\"  camapign_GUID=\"\" />"),
            std::string::npos);
  const CampaignInfo made(L"x", -1.0f, L"g");
  EXPECT_FLOAT_EQ(made.Rating, -1.0f);
  EXPECT_EQ(made.EnumDifficultyLevels(), 0u);
}

TEST_F(ProfileFiles, TheFileIsWrittenLineByLine) {
  auto manager = Make();
  CProfile* profile = manager->CreateProfile(L"Ann & Bo", true);
  // Replaces the random guid with a fixed one, without which the expected text could not be
  // written down. The element has no name, and the profile keeps the one it had.
  LoadProfile(*profile, "<profile guid=\"p1\"/>");
  // Creation selected the profile under its generated guid; selecting it again makes the options
  // follow "p1".
  manager->SetCurrentProfile(L"Ann & Bo");
  profile->SetLastPlayedCampaignId(L"demo");
  profile->SetLastPlayedDifficultyLevelId(L"Normal");
  profile->SetLastPlayedCampaignGUID(L"c1");
  // The record is built by hand because RecordProgress would stamp the present time into "lastgd"
  // and change the text on every run.
  CampaignInfo* campaign = profile->AddCampaign(CampaignInfo(L"demo", -1.0f, L"c1"));
  DifficultyLevelInfo level(L"Normal");
  level.TotalLevelsFinished = 5;
  level.CurrentLevel = 3;
  level.LifesCount = 3;
  level.LastGD = wz::core::StringToTime(L"2010 10 14 12 30 5");
  campaign->AddDifficultyLevel(level);
  // Added in this order, the actions appear the other way round in the file, "a&b" before
  // "first_gem", so the output does not follow the order of adding.
  profile->AddAction(L"first_gem");
  profile->AddAction(L"a&b");
  ASSERT_TRUE(manager->Save());
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
      "<Profiles current_profile_name=\"Ann &amp; Bo\"  current_profile_guid=\"p1\" >\r\n"
      "<profile name=\"Ann &amp; Bo\"  guid=\"p1\" >\r\n"
      "<last_game_info camapign_id=\"demo\"  dif_level_id=\"Normal\"  camapign_GUID=\"c1\" />\r\n"
      "<campaigns>\r\n"
      "<campaign name=\"demo\"  rating=\"-1\"  guid=\"c1\" >\r\n"
      "<difficulty_levels>\r\n"
      "<difficulty_level id=\"Normal\"  levels_fineshed=\"5\"  current_game_last_level=\"3\"  gems_colected=\"0\"  "
      "lifes_count=\"3\"  points_numer=\"0\"  lastgd=\"2010 10 14 12 30 5\" />\r\n"
      "</difficulty_levels>\r\n"
      "</campaign>\r\n"
      "</campaigns>\r\n"
      "<bubble_help  show=\"true\"  >\r\n"
      "<actions>\r\n"
      "<action name=\"a&amp;b\" />\r\n"
      "<action name=\"first_gem\" />\r\n"
      "</actions>\r\n"
      "</bubble_help>\r\n"
      "</profile>\r\n"
      "</Profiles>\r\n";
  EXPECT_EQ(ReadAll(FilePath()), expected);
}

TEST_F(ProfileFiles, SavedProfilesComeBackInAFreshManager) {
  auto manager = Make();
  manager->CreateProfile(L"a", false);
  CProfile* b = manager->CreateProfile(L"b", true);
  b->SetShow(false);
  b->AddAction(L"fast_ball");
  ProgressPlayer game;
  game.Set(2, 3, 40, 6);
  ASSERT_TRUE(manager->RecordProgress(game.player, &game.campaign, L"Expert", false));
  ASSERT_TRUE(manager->Save());
  const std::string first = ReadAll(FilePath());

  // The first manager stays alive so that its guids can be compared with the loaded ones.
  auto loaded = Make();
  loaded->Load();
  ASSERT_EQ(Names(*loaded), (std::vector<std::wstring>{L"a", L"b"}));
  ASSERT_NE(loaded->GetCurrentProfile(), nullptr);
  const CProfile& back = *loaded->GetCurrentProfile();
  EXPECT_EQ(back.GetName(), L"b");
  EXPECT_EQ(back.GetGUID(), b->GetGUID());
  EXPECT_EQ(loaded->GetProfile(0u)->GetGUID(), manager->GetProfile(0u)->GetGUID());
  EXPECT_FALSE(back.IsShow());
  EXPECT_TRUE(back.HasAction(L"fast_ball"));
  EXPECT_FALSE(back.HasAction(L"first_gem"));
  EXPECT_EQ(back.GetLastPlayedDifficultyLevelId(), L"Expert");
  ASSERT_EQ(back.EnumCampaigns(), 1u);
  const DifficultyLevelInfo& level = *back.GetCampaign(0u)->GetDifficultyLevel(0u);
  EXPECT_EQ(level.CurrentLevel, 2);
  EXPECT_EQ(level.LifesCount, 3);
  EXPECT_EQ(level.PointNumber, 40);
  EXPECT_EQ(level.GemsColected, 6);
  // The test never calls LoadBubbleHelpActions, so the list of known hints must be there after an
  // ordinary Load.
  EXPECT_TRUE(loaded->IsBubbleHelpAction(L"first_gem"));
  // Written again, the file is the same.
  ASSERT_TRUE(loaded->Save());
  // Comparing whole files also catches fields that the checks above do not name, if loading or
  // saving changed them.
  EXPECT_EQ(ReadAll(FilePath()), first);

  // A current name that names no profile leaves none current.
  WriteProfiles(
      "<?xml version=\"1.0\"?>\n<Profiles current_profile_name=\"zed\"><profile name=\"a\" guid=\"1\"/></Profiles>\n");
  auto unknown = Make();
  unknown->Load();
  EXPECT_EQ(unknown->EnumProfiles(), 1u);
  EXPECT_EQ(unknown->GetCurrentProfile(), nullptr);
  // And a missing file none at all.
  std::filesystem::remove(FilePath());
  auto none = Make();
  // A missing file is the normal state of a first start: Load leaves an empty manager.
  none->Load();
  EXPECT_EQ(none->EnumProfiles(), 0u);
  EXPECT_EQ(none->GetCurrentProfile(), nullptr);
}

TEST_F(ProfileFiles, BubbleHelpIsOfferedForListedUnseenHintsOfAShowingCurrentProfile) {
  auto manager = Make();
  manager->LoadBubbleHelpActions();
  EXPECT_FALSE(manager->CanShowBubbleHelp(L"first_gem")) << "no current profile";
  CProfile* profile = manager->CreateProfile(L"a", true);
  profile->AddAction(L"fast_ball");
  // A hint needs a profile that shows help, a listing in the settings and no earlier display.
  // "fast_ball" fails because it was already seen, "unlisted" because the settings lack it, and
  // "a&b" passes once unescaped.
  const struct {
    const wchar_t* name;
    bool show;
    bool shown;
  } cases[] = {
      {L"first_gem", true, true}, {L"first_gem", false, false}, {L"fast_ball", true, false},
      {L"unlisted", true, false}, {L"a&b", true, true},
  };
  for (const auto& c : cases) {
    profile->SetShow(c.show);
    EXPECT_EQ(manager->CanShowBubbleHelp(c.name), c.shown) << wz::misc::WideToAnsi(c.name) << " " << c.show;
  }
  profile->SetShow(true);
  // Taking a hint checks and marks it as seen in one step, so the second call fails.
  // CanShowBubbleHelp above asked for the same hint and did not use it up.
  EXPECT_TRUE(manager->TakeBubbleHelp(L"first_gem"));
  EXPECT_TRUE(profile->HasAction(L"first_gem"));
  EXPECT_FALSE(manager->TakeBubbleHelp(L"first_gem"));
}

TEST_F(ProfileFiles, PointersHandedOutOutliveLaterAdditions) {
  auto manager = Make();
  CProfile* first = manager->CreateProfile(L"first", true);
  CampaignInfo* campaign = first->AddCampaign(CampaignInfo(L"c0", 1.0f, L"g0"));
  DifficultyLevelInfo* level = campaign->AddDifficultyLevel(DifficultyLevelInfo(L"Easy"));
  // Fifty additions on each of the three levels, profiles, campaigns and difficulties, would make
  // a plain vector move its elements several times.
  for (int i = 0; i < 50; ++i) {
    const std::wstring n = std::to_wstring(i);
    manager->CreateProfile(L"p" + n, false);
    // Round 0 passes the name "c0" a second time; the lookup by that name further down must still
    // reach the first campaign.
    first->AddCampaign(CampaignInfo(L"c" + n, 0.0f, L"g" + n));
    campaign->AddDifficultyLevel(DifficultyLevelInfo(L"d" + n));
  }
  // Read through the kept pointers (a moved element would be freed memory under ASan).
  EXPECT_EQ(manager->GetCurrentProfile()->GetName(), L"first");
  EXPECT_EQ(campaign->Id, L"c0");
  EXPECT_EQ(level->Id, L"Easy");
  // Written through the old pointer and read through fresh lookups, the 9 shows that the pointer
  // refers to the stored record and not to a stale copy.
  level->LifesCount = 9;
  EXPECT_EQ(first->GetCampaign(L"c0")->GetDifficultyLevel(L"Easy")->LifesCount, 9);
  // Deleting another profile leaves the current one where it was.
  manager->DeleteProfile(L"p3");
  EXPECT_EQ(manager->GetCurrentProfile(), first);
  EXPECT_EQ(first->GetName(), L"first");
}

TEST_F(ProfileFiles, SetFolderCreatesTheFolderAndPlacesTheFile) {
  CProfileManager manager;
  const std::filesystem::path base = folder.Path() / "a" / "b";
  // Neither "a" nor "b" exists yet, so missing parents are created too. The "saves" folder below
  // them is still left to the caller.
  manager.SetFolder(base.wstring());
  EXPECT_TRUE(std::filesystem::is_directory(base));
  std::filesystem::create_directories(base / "saves");
  // Saving works with no profiles at all and still produces a file.
  ASSERT_TRUE(manager.Save());
  EXPECT_TRUE(std::filesystem::is_regular_file(base / "saves" / "saves.xml"));
}

TEST_F(ProfileFiles, AFailedSaveKeepsTheOldFileAndTheProfiles) {
  wz::test::LogCapture log;
  // No "saves" folder: nothing can be opened.
  auto manager = Make(false);
  manager->CreateProfile(L"a", true);
  EXPECT_FALSE(manager->Save());
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot open file " + manager->GetFilePath()));
  EXPECT_EQ(manager->EnumProfiles(), 1u);

  // A write that fails half way (the file size limit): the old file stays whole.
  const std::string old = "<?xml version=\"1.0\"?>\n<Profiles/>\n";
  // Also creates the "saves" folder that was left out above, so the manager can now get as far as
  // writing.
  WriteProfiles(old);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write returns an error that Save can report.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 100 bytes is less than the text of even one profile. Only the soft limit is lowered, so an
  // ordinary process may raise it again.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit is restored, because the limit holds for every
  // file the process writes, including a test report.
  const bool written = manager->Save();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadAll(FilePath()), old);
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot write file " + manager->GetFilePath()));
  // The same manager succeeds once the limit is back, so the failed attempt left nothing behind
  // that blocks a later save.
  EXPECT_TRUE(manager->Save());
  EXPECT_NE(ReadAll(FilePath()).find("name=\"a\""), std::string::npos);
}

TEST_F(ProfileFiles, DamagedFilesNeverCrashHangOrOverRead) {
  auto source = Make();
  for (const wchar_t* name : {L"a", L"b"}) {
    CProfile* profile = source->CreateProfile(name, true);
    profile->AddAction(L"first_gem");
    profile->AddAction(L"fast_ball");
    ProgressPlayer game;
    game.Set(4, 3, 1234, 17);
    ASSERT_TRUE(source->RecordProgress(game.player, &game.campaign, L"Hard", false));
    game.campaign.SetId(L"other");
    ASSERT_TRUE(source->RecordProgress(game.player, &game.campaign, L"Easy", false));
  }
  const std::string good = ReadAll(FilePath());
  // Every profile that a load yields can be written and read back.
  const auto check = [&](const std::string& what) {
    // A fresh manager for every input, so that nothing from one damaged file can hide or cause a
    // failure in the next.
    auto manager = Make();
    manager->Load();
    // The undamaged file holds two profiles; the bound allows damage to yield one more but no
    // flood of them.
    EXPECT_LE(manager->EnumProfiles(), 3u) << what;
    for (unsigned int i = 0; i < manager->EnumProfiles(); ++i) {
      const CProfile& profile = *manager->GetProfile(i);
      for (unsigned int c = 0; c < profile.EnumCampaigns(); ++c)
        EXPECT_NE(profile.GetCampaign(c), nullptr) << what;
    }
    // Produces the text without saving it, and the text is never empty, even when nothing could be
    // loaded.
    EXPECT_FALSE(manager->WriteText().empty()) << what;
  };
  // Runs from the empty file up to and including the complete one, cutting at every byte.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    WriteAll(FilePath(), good.substr(0, n));
    check("truncated at " + std::to_string(n));
    // Stops at the first bad input; otherwise one fault could repeat its message for thousands of
    // inputs.
    if (::testing::Test::HasFailure()) return;
  }
  // The whole file keeps both profiles.
  WriteAll(FilePath(), good);
  // The checks above set only an upper bound, so a loader that always returned nothing would pass
  // them. This one demands both profiles.
  auto whole = Make();
  whole->Load();
  EXPECT_EQ(whole->EnumProfiles(), 2u);
  // The fixed seed gives the same sequence on every run, so the round number in a failure message
  // is enough to reproduce it.
  std::mt19937 random(55);
  // Mixes markup characters and digits with bytes that are awkward in text: a zero byte, 0xff,
  // which is never valid in UTF-8, and 0xc3, which begins a two-byte character.
  const char kBytes[] = "<>/=\"& -0123456789.xe\r\n\x00\xff\xc3";
  for (int round = 0; round < 2000; ++round) {
    // The length is passed explicitly because the array contains a zero byte, where a plain C
    // string would end. Subtracting 1 drops only the terminator.
    WriteAll(FilePath(), DamageText(good, random, std::string(kBytes, sizeof(kBytes) - 1)));
    check("damage round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace q5::test
