// Play-test statistics: starting records and dropping unfinished ones, reading and deleting the
// file of an earlier run, the script call that saves them, and counting the lines of "stat.txt"
// in its three encodings; damaged files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/data/Campaign.h"
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "game/data/Profile.h"
#include "game/data/Statistics.h"
#include "script/Lua.h"
#include "tests/core/TempFolder.h"
#include "tests/data/DamagedText.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::test::ReadAll;
using wz::test::WriteAll;

// Exercises CStatistics in a temporary working folder that holds its two files:
// "properties/statistics.xml", which Load reads and then deletes, and "stat.txt", whose lines are
// counted. Records come either from AddRecord, which copies the state of a player, or from Load,
// which appends; the last one held is the current record. Save only calls a Lua function of the
// "main" host. The working folder, the profiles and the difficulty are shared by the process, so
// tests set them before use.
class StatisticsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // The files lie in the working folder: a folder of the test's own, whose deletes go to a
    // trash of its own.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    // The tests write "statistics.xml" into this folder before calling Load.
    std::filesystem::create_directories(work.Path() / "properties");
  }
  // Runs before the fixture's members are destroyed, so the process is out of the temporary folder
  // by then.
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  std::filesystem::path StatisticsFile() const { return work.Path() / "properties" / "statistics.xml"; }

  EffectRig rig;
  wz::test::TempFolder work;
  wz::test::TempFolder trash;
  // Must be declared after the trash folder, whose path it takes: members are built in order of
  // declaration and destroyed in reverse. XDG_DATA_HOME is the base folder under which a Linux
  // desktop keeps its trash.
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", trash.Path().c_str()};

 private:
  std::string m_OldFolder;
};

TEST_F(StatisticsFiles, AnUnfinishedRecordIsDroppedWhenTheNextStarts) {
  CProfileManager& profiles = CProfileManager::Instance();
  // The manager is shared by the process, so profiles left from elsewhere are removed first, and
  // those of this test at its end.
  profiles.Clear();
  profiles.CreateProfile(L"Dee", true);
  CDifficulty::Instance().SetDifficultyLevel(2);
  le::CCampaign campaign;
  campaign.SetId(L"demo");
  CPlayer player;
  player.SetCampaign(&campaign);
  player.SetLevelIndex(3);
  player.SetLives(4);
  player.SetScore(500);
  player.SetGems(6, false);

  CStatistics statistics;
  EXPECT_EQ(statistics.GetCurrentRecord(), nullptr);
  EXPECT_TRUE(statistics.GetRecords().IsEnd());
  statistics.AddRecord(&player);
  ASSERT_NE(statistics.GetCurrentRecord(), nullptr);
  // Good only until the next AddRecord, which drops this record because its StopReason is still
  // Unknown.
  const CStatistics::Record& first = *statistics.GetCurrentRecord();
  EXPECT_EQ(first.PlayerName, L"Dee");
  EXPECT_EQ(first.PlayerGUID, profiles.GetCurrentProfile()->GetGUID());
  EXPECT_EQ(first.Difficulty, 2);
  EXPECT_EQ(first.CampaignName, L"demo");
  EXPECT_EQ(first.LevelNumber, 3u);
  EXPECT_EQ(first.LivesStart, 4u);
  EXPECT_EQ(first.ScoresStart, 500u);
  EXPECT_EQ(first.GemsStart, 6u);
  EXPECT_EQ(first.StopReason, CStatistics::Unknown);
  // One sum covers the four values that are known only when a level ends; all start at 0.
  EXPECT_EQ(first.LivesEnd + first.ScoresEnd + first.GemsEnd + first.Rating, 0u);

  player.SetLevelIndex(4);
  statistics.AddRecord(&player);
  // Still one record: the one for level 3 never got a stop reason and made way for level 4.
  ASSERT_EQ(statistics.GetRecordList().size(), 1u);
  EXPECT_EQ(statistics.GetCurrentRecord()->LevelNumber, 4u);

  // Setting a reason through the current record marks it as finished, so the next AddRecord keeps
  // it and the list holds levels 4 and 5.
  statistics.GetCurrentRecord()->StopReason = CStatistics::LevelComplete;
  player.SetLevelIndex(5);
  statistics.AddRecord(&player);
  std::vector<unsigned int> levels;
  for (auto it = statistics.GetRecords(); !it.IsEnd(); it.Next()) levels.push_back(it.Get().LevelNumber);
  EXPECT_EQ(levels, (std::vector<unsigned int>{4u, 5u}));
  statistics.AddRecord(nullptr);
  // A null player leaves the count at two, even though the last record is unfinished.
  EXPECT_EQ(statistics.GetRecordList().size(), 2u);
  statistics.Clear();
  EXPECT_EQ(statistics.GetCurrentRecord(), nullptr);
  profiles.Clear();
}

TEST_F(StatisticsFiles, LoadAppendsTheFilesRecordsAndDeletesTheFile) {
  // The "note" and "other" elements are to be skipped. The first record sets every attribute, with
  // the largest 32-bit unsigned value as its end score; the second has only a name.
  WriteAll(StatisticsFile(),
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statistics><note a=\"1\"/>"
           "<record player_name=\"Eve\" player_guid=\"g\" difficulty=\"3\" campaign_name=\"c\" level_number=\"7\""
           " level_time=\"-12\" lives_start=\"3\" lives_end=\"1\" scores_start=\"10\" scores_end=\"4294967295\""
           " gems_start=\"2\" gems_end=\"9\" stop_reason=\"5\" rating=\"4\" opinion=\"fine &amp; hard\"/>"
           "<other/><record player_name=\"Fay\"/></Statistics>\n");
  CStatistics statistics;
  statistics.Load();
  // A file that was read is deleted, so its records cannot be added twice.
  EXPECT_FALSE(std::filesystem::exists(StatisticsFile()));
  ASSERT_EQ(statistics.GetRecordList().size(), 2u);
  const CStatistics::Record& eve = statistics.GetRecordList().front();
  EXPECT_EQ(eve.PlayerName, L"Eve");
  EXPECT_EQ(eve.PlayerGUID, L"g");
  EXPECT_EQ(eve.Difficulty, 3);
  EXPECT_EQ(eve.CampaignName, L"c");
  EXPECT_EQ(eve.LevelNumber, 7u);
  EXPECT_EQ(eve.LevelTime, -12);
  EXPECT_EQ(eve.LivesStart, 3u);
  EXPECT_EQ(eve.LivesEnd, 1u);
  EXPECT_EQ(eve.ScoresStart, 10u);
  EXPECT_EQ(eve.ScoresEnd, 4294967295u);
  EXPECT_EQ(eve.GemsStart, 2u);
  EXPECT_EQ(eve.GemsEnd, 9u);
  EXPECT_EQ(eve.StopReason, CStatistics::LostAllLives);
  EXPECT_EQ(eve.Rating, 4u);
  EXPECT_EQ(eve.Opinion, L"fine & hard");
  EXPECT_EQ(statistics.GetCurrentRecord()->PlayerName, L"Fay");
  // Attributes missing from the file leave their numbers at 0.
  EXPECT_EQ(statistics.GetCurrentRecord()->LevelNumber, 0u);

  // The file is gone: a second load adds nothing.
  statistics.Load();
  EXPECT_EQ(statistics.GetRecordList().size(), 2u);
  // A new file's records go after those held.
  WriteAll(StatisticsFile(), "<?xml version=\"1.0\"?>\n<Statistics><record player_name=\"Gus\"/></Statistics>\n");
  statistics.Load();
  ASSERT_EQ(statistics.GetRecordList().size(), 3u);
  EXPECT_EQ(statistics.GetRecordList().front().PlayerName, L"Eve");
  EXPECT_EQ(statistics.GetCurrentRecord()->PlayerName, L"Gus");
}

TEST_F(StatisticsFiles, AFileThatCannotBeReadStays) {
  // Breaks off inside a tag, so the text is not well-formed XML. No part of it may be taken over,
  // and the file must keep its bytes.
  const std::string broken = "<?xml version=\"1.0\"?>\n<Statistics><record player_name=\"Hal\"";
  WriteAll(StatisticsFile(), broken);
  CStatistics statistics;
  statistics.Load();
  EXPECT_TRUE(statistics.GetRecordList().empty());
  ASSERT_TRUE(std::filesystem::exists(StatisticsFile()));
  EXPECT_EQ(ReadAll(StatisticsFile()), broken);
}

TEST_F(StatisticsFiles, NumbersThatDoNotReadCountAsAbsent) {
  wz::test::LogCapture log;
  // Each bad number fails in its own way: a word, a minus sign for an unsigned field, 4294967296
  // as one more than 32 bits hold, trailing letters, a leading space and a fraction. All of them
  // read as 0.
  WriteAll(StatisticsFile(),
           "<?xml version=\"1.0\"?>\n<Statistics><record player_name=\"Ivy\" difficulty=\"hard\" level_number=\"-1\""
           " lives_start=\"4294967296\" scores_end=\"12x\" rating=\" 3\" gems_end=\"8\" stop_reason=\"1.5\"/>"
           "<record player_name=\"Jo\" level_time=\"77\"/></Statistics>\n");
  CStatistics statistics;
  statistics.Load();
  ASSERT_EQ(statistics.GetRecordList().size(), 2u);
  const CStatistics::Record& ivy = statistics.GetRecordList().front();
  EXPECT_EQ(ivy.Difficulty, 0);
  EXPECT_EQ(ivy.LevelNumber, 0u);
  EXPECT_EQ(ivy.LivesStart, 0u);
  EXPECT_EQ(ivy.ScoresEnd, 0u);
  EXPECT_EQ(ivy.Rating, 0u);
  EXPECT_EQ(ivy.StopReason, 0);
  // A good value in the same record is still read, so one bad attribute does not spoil the others.
  EXPECT_EQ(ivy.GemsEnd, 8u);
  EXPECT_EQ(statistics.GetCurrentRecord()->LevelTime, 77);
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Statistics: \"difficulty\" of \"record\" is not a number: \"hard\""));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Statistics: \"lives_start\" of \"record\" is not a number: \"4294967296\""));
  // Bad numbers do not make the file unreadable: it is deleted as after any other load.
  EXPECT_FALSE(std::filesystem::exists(StatisticsFile()));
}

TEST_F(StatisticsFiles, SaveCallsTheScriptsFunctionOnTheMainHost) {
  wz::test::LogCapture log;
  CStatistics statistics;
  {
    // The host exists only inside this block. The first Save finds no function in it and logs
    // that; the second one runs the function defined in between.
    wz::lua::CLua host(L"main", false);
    statistics.Save();
    EXPECT_TRUE(log.Contains(L"lua", 30, L"CallLuaFunction: error - can't find function game_window.save_statistics."));
    ASSERT_TRUE(host.Run(std::string("calls = 0\ngame_window = { save_statistics = function(...) calls = calls + 1;"
                                     " count = select('#', ...) end }\n")));
    statistics.Save();
    // A failing Lua assert makes Run return false. The script must have been called once, without
    // arguments.
    ASSERT_TRUE(host.Run(std::string("assert(calls == 1 and count == 0)")));
  }
  // Without a "main" host nothing runs and nothing breaks.
  statistics.Save();
}

TEST_F(StatisticsFiles, StatLinesAreCountedInEveryEncoding) {
  wz::test::LogCapture log;
  CStatistics statistics;
  // Without the file the count is 0 and the failed opening is logged.
  EXPECT_EQ(statistics.GetCountNoSendedRecords(), 0);
  EXPECT_TRUE(log.Contains(L"core", 10, L"can't open file 'stat.txt'"));

  // Makes UTF-16 little-endian text: the byte order mark, then each character followed by a zero
  // byte. This is right for ASCII input only.
  const auto wide = [](const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char c : text) bytes += std::string(1, c) + '\0';
    return bytes;
  };
  const std::string longLine(3000, 'x');
  struct Case {
    std::string text;
    int count;
  };
  // The count is the number of lines less two, and not below 0: "a", "b", "c" give 1 and four
  // empty lines give 2. A last line without a line end counts, and a line of 3000 characters is
  // still one.
  const Case cases[] = {
      {"", 0},
      {"a\n", 0},
      {"a\nb\n", 0},
      {"a\nb", 0},
      {"a\nb\nc\n", 1},
      {"a\r\nb\r\nc", 1},
      {"\n\n\n\n", 2},
      {"a\n" + longLine + "\nc\nd", 2},
      {longLine + "\n" + longLine + "\n" + longLine + "\n", 1},
  };
  for (const Case& c : cases) {
    // The same text as plain bytes, with a UTF-8 mark and as UTF-16 must give the same count.
    for (const std::string& bytes : {c.text, "\xEF\xBB\xBF" + c.text, wide(c.text)}) {
      WriteAll(work.Path() / "stat.txt", bytes);
      EXPECT_EQ(statistics.GetCountNoSendedRecords(), c.count) << c.text.substr(0, 20) << " in " << bytes.size();
    }
  }
  // An odd last byte of UTF-16 text is part of a last line.
  WriteAll(work.Path() / "stat.txt", wide("a\nb\nc\n") + "d");
  // Three whole lines and the odd byte make four, less two.
  EXPECT_EQ(statistics.GetCountNoSendedRecords(), 2);
  // CountTextLines gives the plain number of lines, without taking off two. Part of a byte order
  // mark counts as text and so as a line; a whole mark with nothing after it is no line.
  EXPECT_EQ(CountTextLines("\xFF"), 1);
  EXPECT_EQ(CountTextLines("\xEF\xBB"), 1);
  EXPECT_EQ(CountTextLines("\xFF\xFE"), 0);
  // A line feed byte inside a UTF-16 unit is no line end.
  EXPECT_EQ(CountTextLines(std::string("\xFF\xFE\x0A\x01\x0A\x00", 6)), 1);
}

TEST_F(StatisticsFiles, DamagedFilesNeverCrashHangOrOverRead) {
  std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statistics>\n";
  for (int i = 0; i < 3; ++i)
    good += "<record player_name=\"P\xc3\xa9" + std::to_string(i) +
            "\" difficulty=\"1\" level_number=\"2\" level_time=\"3\" lives_start=\"4\" scores_end=\"5\""
            " stop_reason=\"1\" rating=\"2\" opinion=\"o&amp;k\"/>\n";
  good += "</Statistics>\n";
  // The lengths are given because the text has zero bytes, at which a plain literal would end.
  const std::string stat = "\xFF\xFE" + std::string("l\0i\0n\0e\0\n\0", 10) + std::string("t\0w\0o\0\r\0\n\0", 10);
  // Uses a new object each time, so the limit applies to the records of one file alone.
  const auto check = [&](const std::string& what, std::size_t limit) {
    CStatistics statistics;
    statistics.Load();
    EXPECT_LE(statistics.GetRecordList().size(), limit) << what;
    EXPECT_GE(statistics.GetCountNoSendedRecords(), 0) << what;
  };
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // Written anew in every round, since a load that succeeds deletes the file.
    WriteAll(StatisticsFile(), good.substr(0, n));
    // The text has 22 bytes, so the remainder runs through all lengths from 0 to 22 again and
    // again while the other file grows.
    WriteAll(work.Path() / "stat.txt", stat.substr(0, n % (stat.size() + 1)));
    check("truncated at " + std::to_string(n), 3);
    if (::testing::Test::HasFailure()) return;
  }
  // A fixed seed makes the sequence of random numbers the same on each run.
  std::mt19937 random(5656);
  const char kBytes[] = "<>/=\"& -0123456789.xe\r\n\x00\xff\xfe\xef\xbb\xbf\xc3";
  const auto damage = [&](const std::string& text) {
    // The size without the literal's closing zero keeps the zero byte that stands among the
    // others.
    return DamageText(text, random, std::string(kBytes, sizeof(kBytes) - 1));
  };
  for (int round = 0; round < 2000; ++round) {
    WriteAll(StatisticsFile(), damage(good));
    WriteAll(work.Path() / "stat.txt", damage(stat));
    check("damage round " + std::to_string(round), 10);
    // An assertion inside the lambda does not end this loop, so it stops here at the first
    // failure.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace q5::test
