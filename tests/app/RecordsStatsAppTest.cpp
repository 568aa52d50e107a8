// The record tables, the play-test statistics and the music in the real application, offscreen:
// start-up reads the records of the save folder that "game.xml" chooses and, in a play test, the
// statistics an earlier run left; the game's shutdown marks a level still in progress as ended by
// closing, has the scripts save the statistics and clears them; the application steps the music.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/sound/AudioManager.h"
#include "game/data/MusicPlayer.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "script/Lua.h"
#include "tests/support/GameAppFolder.h"
#include "tests/support/TestPaths.h"

namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Records(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records><RecordTables><RecordTable id=\"Local\">"
         "<DifficultyLevels><difficulty_level id=\"Easy\" last_record_num=\"1\"><records_list>"
         "<record name=\"" + name + "\" score=\"900\" gems=\"3\" camp_name=\"c\"/>"
         "</records_list></difficulty_level></DifficultyLevels></RecordTable></RecordTables></Records>\n";
}

std::wstring FirstLocalEasy() {
  auto it = q5::CRecordTable::Instance().GetRecords(L"Local", L"Easy");
  return it.IsEnd() ? std::wstring() : it.Get().Name;
}

// What the scripts' save function saw of the statistics, call by call.
std::vector<std::vector<int>> g_SavedReasons;

int SaveStatisticsProbe(lua_State*) {
  std::vector<int> reasons;
  for (const q5::CStatistics::Record& record : q5::CStatistics::Instance().GetRecordList())
    reasons.push_back(record.StopReason);
  g_SavedReasons.push_back(reasons);
  return 0;
}

class RecordsStatsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    q5::CStatistics::Instance().Clear();
    g_SavedReasons.clear();
  }
  void TearDown() override {
    app.reset();
    q5::CStatistics::Instance().Clear();
  }

  void Start(const std::string& settings) {
    work.WriteSettings(settings);
    app = wz::test::MakeGameApp(host);
    ASSERT_TRUE(app->Init());
  }
  // The scripts' "game_window.save_statistics", reporting to g_SavedReasons.
  void ProbeSave() {
    lua_State* L = app->GetMainLua()->GetLuaState();
    lua_newtable(L);
    lua_pushcfunction(L, &SaveStatisticsProbe);
    lua_setfield(L, -2, "save_statistics");
    lua_setglobal(L, "game_window");
  }

  wz::test::GameAppFolder work;
  wz::core::CStandaloneApplication host{false, true};
  std::unique_ptr<q5::CQ5App> app;
};

TEST_F(RecordsStatsApp, StartUpReadsTheRecordsOfTheChosenSaveFolderAndTheyLastARestart) {
  // The working folder's file differs from the application-data folder's: the chosen one wins.
  Write(work.Path() / "saves" / "records.xml", Records("working"));
  const std::filesystem::path appData = work.DataHome() / "tests" / "q5" / "xx" / "saves" / "records.xml";
  Write(appData, Records("chosen"));
  const std::string appDataSettings =
      " company=\"tests\" use_app_data_folder=\"false\" save_to_app_data_folder=\"true\" lang=\"xx\"";
  Start(appDataSettings);
  EXPECT_EQ(FirstLocalEasy(), L"chosen");
  app.reset();

  // A working-folder start reads the working folder's file, the next start the chosen one again.
  Start("");
  EXPECT_EQ(FirstLocalEasy(), L"working");
  app.reset();
  Start(appDataSettings);
  EXPECT_EQ(FirstLocalEasy(), L"chosen");
  q5::CRecordTable::Instance().ClearTable(L"Local", L"Easy");
  ASSERT_TRUE(q5::CRecordTable::Instance().Save());
  app.reset();
  Start(appDataSettings);
  EXPECT_EQ(FirstLocalEasy(), q5::CRecordTable::MakePlaceholder().Name);
}

TEST_F(RecordsStatsApp, APlayTestReadsTheStatisticsAndTheShutdownHasTheScriptsSaveThem) {
  const std::filesystem::path left = work.Path() / "properties" / "statistics.xml";
  Write(left, "<?xml version=\"1.0\"?>\n<Statistics><record player_name=\"a\" stop_reason=\"1\"/>"
              "<record player_name=\"b\"/></Statistics>\n");
  Start(" play_test=\"true\"");
  ASSERT_TRUE(app->IsPlayTest());
  EXPECT_FALSE(std::filesystem::exists(left));
  ASSERT_EQ(q5::CStatistics::Instance().GetRecordList().size(), 2u);
  ProbeSave();
  app->PerformShutdown();
  ASSERT_EQ(g_SavedReasons.size(), 1u);
  EXPECT_EQ(g_SavedReasons[0], (std::vector<int>{q5::CStatistics::LevelComplete, q5::CStatistics::AbortByCloseButton}));
  EXPECT_TRUE(q5::CStatistics::Instance().GetRecordList().empty());
}

TEST_F(RecordsStatsApp, WithoutThePlayTestFlagTheStatisticsStayAlone) {
  const std::filesystem::path left = work.Path() / "properties" / "statistics.xml";
  Write(left, "<?xml version=\"1.0\"?>\n<Statistics><record player_name=\"a\"/></Statistics>\n");
  Start("");
  EXPECT_TRUE(std::filesystem::exists(left));
  EXPECT_TRUE(q5::CStatistics::Instance().GetRecordList().empty());
  ProbeSave();
  app->PerformShutdown();
  EXPECT_TRUE(g_SavedReasons.empty());
}

TEST_F(RecordsStatsApp, TheApplicationStepsTheMusic) {
  // One group of one track; the music element names it.
  Write(work.Path() / "properties" / "constants.xml",
        "<?xml version=\"1.0\"?>\n<Constants><music group_name=\"music\"><start end_volume=\"50\"/>"
        "<setting id=\"g\"><folder folder_name=\"g\"/></setting></music></Constants>\n");
  std::filesystem::create_directories(work.Path() / "music" / "g");
  std::filesystem::copy_file(std::filesystem::path(WZ_GAME_DATA) / "music" / "demo" / "calm.ogg",
                             work.Path() / "music" / "g" / "t.ogg");
  Start("");
  q5::CMusicPlayer& music = q5::CMusicPlayer::Instance();
  music.Play(L"g");
  const unsigned handle = music.GetHandle();
  ASSERT_NE(handle, 0u);
  ASSERT_NE(app->GetAudioManager(), nullptr);
  EXPECT_TRUE(app->GetAudioManager()->IsPlaying(handle));
  // Stopped from outside: the application's frame starts the group again.
  app->GetAudioManager()->Stop(handle, 0.0f);
  app->Update();
  app->Update();
  EXPECT_NE(music.GetHandle(), handle);
  EXPECT_TRUE(app->GetAudioManager()->IsPlaying(music.GetHandle()));
  EXPECT_EQ(music.GetHistory().back(), L"music\\g\\t.ogg");
  // The application's end stops the music: the next application's sounds are not the player's.
  app.reset();
  EXPECT_EQ(music.GetHandle(), 0u);
  Start("");
  app->Update();
  EXPECT_NE(music.GetHandle(), 0u);
  EXPECT_TRUE(app->GetAudioManager()->IsPlaying(music.GetHandle()));
  app->PerformShutdown();
  EXPECT_EQ(music.GetHandle(), 0u);
}

}  // namespace
