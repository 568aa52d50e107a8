// Record tables: capacities, ranking of new results, unknown names, reading files in their own
// order, the file as written byte for byte, the save folder, failed saves and damaged files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/core/StringTable.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "tests/core/TempFolder.h"
#include "tests/data/DamagedText.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

using wz::test::ReadAll;
using wz::test::WriteAll;

// Runs CRecordTable against real files. SetUp moves the process into an empty temporary folder,
// because constructing a table reads "saves/records.xml" there. Make then points the table at a
// second temporary folder, which the table reads again and Save writes to. Tests put a file in
// place with WriteRecords before building the table, then compare whole lists through Rows and
// Scores, along with places, lowest scores and saved bytes. The working folder belongs to the
// whole process, so TearDown must put it back.
class RecordTableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    // getcwd returns null when the path does not fit the buffer. The assertion then ends SetUp
    // before the working folder is changed.
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // Construction reads "saves/records.xml" of the working folder: a folder of the test's own.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
  }
  // gtest calls this before the fixture's members are destroyed, so the process has left the
  // temporary folder by the time that object goes.
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  void Constants(const std::string& xml) { ASSERT_TRUE(rig.LoadSettings("<Constants>" + xml + "</Constants>")); }
  // A fresh table on the test's save folder.
  std::unique_ptr<CRecordTable> Make() {
    // Save does not create "saves" itself: without this folder it returns false, as
    // AFailedSaveKeepsTheOldFileAndTheTables relies on. An existing folder is fine here.
    std::filesystem::create_directories(folder.Path() / "saves");
    auto table = std::make_unique<CRecordTable>();
    table->SetFolder(folder.Path().wstring());
    return table;
  }
  std::filesystem::path FilePath() const { return folder.Path() / "saves" / "records.xml"; }
  void WriteRecords(const std::string& text) {
    std::filesystem::create_directories(folder.Path() / "saves");
    WriteAll(FilePath(), text);
  }

  EffectRig rig;
  // Two separate folders let a test tell which of the two files a table has taken its records
  // from.
  wz::test::TempFolder work;
  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

// Holds copies of a record's values, so rows already collected stay as they were when the table
// changes later.
struct Row {
  std::wstring name;
  int score;
  int gems;
  std::wstring camp;
};

// Walks the table's own iterator and keeps its order, sorting nothing. For an unknown table or
// difficulty the iterator is at its end from the start and the result is empty.
std::vector<Row> Rows(CRecordTable& table, const std::wstring& name, const std::wstring& difficulty) {
  std::vector<Row> rows;
  for (auto it = table.GetRecords(name, difficulty); !it.IsEnd(); it.Next())
    rows.push_back({it.Get().Name, it.Get().Score, it.Get().Gems, it.Get().CampName});
  return rows;
}

// Comparing this vector with an expected one checks length, order and values in one step.
std::vector<int> Scores(CRecordTable& table, const std::wstring& name, const std::wstring& difficulty) {
  std::vector<int> scores;
  for (const Row& row : Rows(table, name, difficulty)) scores.push_back(row.score);
  return scores;
}

// A file with one "Local" list at "Normal" holding the records given as "name score" pairs.
std::string LocalFile(const std::vector<std::pair<std::string, std::string>>& records, const std::string& last = "-1") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records><RecordTables><RecordTable id=\"Local\">"
      "<DifficultyLevels><difficulty_level id=\"Normal\" last_record_num=\"" +
      last + "\"><records_list>";
  // Values go in as given, without escaping, so names must be plain XML text. Scores are strings
  // so that a test can pass one that is no number, such as "lots".
  for (const auto& [name, score] : records)
    text += "<record name=\"" + name + "\" score=\"" + score + "\" gems=\"1\" camp_name=\"c\"/>";
  return text + "</records_list></difficulty_level></DifficultyLevels></RecordTable></RecordTables></Records>\n";
}

TEST_F(RecordTableFiles, WithoutAFileEveryListHoldsItsCapacityOfPlaceholders) {
  struct Case {
    const char* constants;
    int local;
  };
  // The size of "Local" is held between 10 and 100: 5 becomes 10, 37 stays, 500 becomes 100. A
  // missing element, a missing size and one that does not read all give 10. "Global" and "Daily"
  // hold 100 in every case.
  const Case cases[] = {
      {"", 10}, {"<records_table/>", 10}, {"<records_table size=\"5\"/>", 10}, {"<records_table size=\"37\"/>", 37},
      {"<records_table size=\"500\"/>", 100}, {"<records_table size=\"abc\"/>", 10},
  };
  for (const Case& c : cases) {
    // The constants must be loaded before Make, since the capacity expected of the new table
    // depends on them.
    EffectRig own;
    ASSERT_TRUE(own.LoadSettings(std::string("<Constants>") + c.constants + "</Constants>"));
    auto table = Make();
    const std::vector<std::pair<const wchar_t*, int>> tables = {{L"Global", 100}, {L"Daily", 100}, {L"Local", c.local}};
    for (const auto& [name, capacity] : tables) {
      EXPECT_EQ(table->GetCapacity(name), capacity) << c.constants;
      for (const wchar_t* difficulty : {L"Easy", L"Normal", L"Hard", L"Expert"}) {
        const std::vector<Row> rows = Rows(*table, name, difficulty);
        ASSERT_EQ(static_cast<int>(rows.size()), capacity) << c.constants;
        for (const Row& row : rows) {
          // The expected name is asked for rather than written out, because it comes from the
          // string table.
          EXPECT_EQ(row.name, CRecordTable::MakePlaceholder().Name);
          EXPECT_EQ(row.score, 0);
          EXPECT_EQ(row.gems, 0);
          EXPECT_EQ(row.camp, L"");
        }
        // -1 means that no result has entered this list yet. The lowest score is 0, not -1,
        // because the list is full of placeholders scoring 0; -1 is the answer for an unknown
        // list.
        EXPECT_EQ(table->GetLastRecordPos(name, difficulty), -1);
        EXPECT_EQ(table->GetMinScore(name, difficulty), 0);
      }
    }
  }
}

TEST_F(RecordTableFiles, ThePlaceholderIsTheStringTablesText98) {
  wz::misc::CStringTable& strings = wz::misc::CStringTable::Instance();
  WriteAll(work.Path() / "strings.xml",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings><string id=\"98\">Nobody</string></strings>\n");
  // The relative name resolves in the temporary folder that SetUp made the working folder.
  ASSERT_TRUE(strings.Load(L"strings.xml"));
  auto table = Make();
  // There is no records file, so even the last of the 100 rows is a placeholder and carries the
  // loaded text.
  EXPECT_EQ(Rows(*table, L"Daily", L"Hard").back().name, L"Nobody");
  // The string table is shared by the whole process. Loading one without texts takes "Nobody" away
  // again; TheSavedFileIsExactlyTheStoredLayout expects placeholders with empty names.
  WriteAll(work.Path() / "strings.xml", "<?xml version=\"1.0\"?>\n<strings/>\n");
  ASSERT_TRUE(strings.Load(L"strings.xml"));
}

TEST_F(RecordTableFiles, ResultsEnterByScore) {
  auto table = Make();
  const CProfile player(L"Ann");
  // AddRecord returns the place counted from 1, or -1 when the result does not enter. The second
  // 500 goes below the first, and 0 is refused because it does not beat the placeholders' 0.
  EXPECT_EQ(table->AddRecord(player, L"Easy", 500, 3, L"camp"), 1);
  EXPECT_EQ(table->AddRecord(player, L"Easy", 500, 4, L"camp"), 2);
  EXPECT_EQ(table->AddRecord(player, L"Easy", 0, 5, L"camp"), -1);
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Easy"), 2);
  const std::vector<Row> rows = Rows(*table, L"Local", L"Easy");
  // The two results pushed out two placeholders, so the list still has ten rows and row index 2 is
  // a placeholder.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].name, L"Ann");
  EXPECT_EQ(rows[0].gems, 3);
  EXPECT_EQ(rows[1].gems, 4);
  EXPECT_EQ(rows[1].camp, L"camp");
  EXPECT_EQ(rows[2].score, 0);
  // Only "Local" at that difficulty changed.
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Hard"), -1);
  EXPECT_EQ(Scores(*table, L"Global", L"Easy").front(), 0);
  // Stays 0 as long as a placeholder is left at the bottom, so any score above 0 still enters.
  EXPECT_EQ(table->GetMinScore(L"Local", L"Easy"), 0);
}

TEST_F(RecordTableFiles, AFullListTakesOnlyAHigherScoreAndKeepsItsLength) {
  // The file must be there before Make, which reads it. The "4" becomes the last record place,
  // although no result was added in this run.
  WriteRecords(LocalFile({{"a", "900"}, {"b", "800"}, {"c", "700"}, {"d", "600"}, {"e", "500"}, {"f", "400"},
                          {"g", "400"}, {"h", "350"}, {"i", "301"}, {"j", "300"}},
                         "4"));
  auto table = Make();
  EXPECT_EQ(table->GetMinScore(L"Local", L"Normal"), 300);
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Normal"), 4);
  const CProfile player(L"Ben");
  // The lowest score is 300, and an equal score is not enough to enter a full list.
  EXPECT_EQ(table->AddRecord(player, L"Normal", 300, 0, L""), -1);
  // A failed add keeps the place of the last successful one.
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Normal"), 4);
  // Below the records scoring more, and below an equal one.
  EXPECT_EQ(table->AddRecord(player, L"Normal", 301, 0, L""), 10);
  // 301 beats only the last record, 300, which drops out. It lands below the older 301 in tenth
  // place, and the lowest score rises to 301.
  EXPECT_EQ(Scores(*table, L"Local", L"Normal"),
            (std::vector<int>{900, 800, 700, 600, 500, 400, 400, 350, 301, 301}));
  // Five records score 500 or more, so 450 takes place 6. The rest move down by one and the 301 at
  // the end drops out.
  EXPECT_EQ(table->AddRecord(player, L"Normal", 450, 0, L""), 6);
  EXPECT_EQ(Scores(*table, L"Local", L"Normal"),
            (std::vector<int>{900, 800, 700, 600, 500, 450, 400, 400, 350, 301}));
  EXPECT_EQ(table->AddRecord(player, L"Normal", 1, 0, L""), -1);
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Normal"), 6);
}

TEST_F(RecordTableFiles, UnknownTablesAndDifficultiesAnswerNothing) {
  auto table = Make();
  const CProfile player(L"Cy");
  // Names match by exact case: "local" and "easy" are as unknown as "Medium" or an empty name.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {{L"local", L"Easy"}, {L"Local", L"Medium"},
                                                             {L"Local", L"easy"}, {L"", L""}};
  for (const auto& [name, difficulty] : names) {
    EXPECT_EQ(table->GetLastRecordPos(name, difficulty), -1);
    EXPECT_EQ(table->GetMinScore(name, difficulty), -1);
    EXPECT_TRUE(table->GetRecords(name, difficulty).IsEnd());
    table->ClearTable(name, difficulty);
  }
  // AddRecord is given only a difficulty and writes to "Local", so an unknown difficulty is the
  // one name it can refuse.
  EXPECT_EQ(table->AddRecord(player, L"Medium", 500, 0, L""), -1);
  EXPECT_EQ(table->AddRecord(player, L"easy", 500, 0, L""), -1);
  // ClearTable of unknown names changed nothing; of a known one, only that list.
  EXPECT_EQ(table->AddRecord(player, L"Easy", 500, 0, L""), 1);
  // Gives a second list some content, so that clearing "Easy" can be seen to leave "Hard" alone.
  ASSERT_EQ(table->AddRecord(player, L"Hard", 700, 0, L""), 1);
  table->ClearTable(L"local", L"Easy");
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Easy"), 1);
  // Clearing fills the list with placeholders up to its capacity and sets the last place back to
  // -1.
  table->ClearTable(L"Local", L"Easy");
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Easy"), -1);
  EXPECT_EQ(Scores(*table, L"Local", L"Easy"), std::vector<int>(10, 0));
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Hard"), 1);
  EXPECT_EQ(Scores(*table, L"Local", L"Hard").front(), 700);
}

TEST_F(RecordTableFiles, AFileLoadsInItsOwnOrderCutAndFilledToTheCapacity) {
  // Mixes entries to be skipped with entries to be kept: an unknown table, an unknown difficulty
  // and an element that is not a record lie between good ones. The two "Global" records are in
  // rising order, which a sorting reader would turn round.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Records><RecordTables>"
      "<RecordTable id=\"Nope\"><difficulty_level id=\"Easy\"><records_list><record score=\"5\"/></records_list>"
      "</difficulty_level></RecordTable>"
      "<RecordTable id=\"Global\"><DifficultyLevels>"
      "<difficulty_level id=\"Medium\"><records_list><record score=\"9\"/></records_list></difficulty_level>"
      "<difficulty_level id=\"Easy\" last_record_num=\"2\"><records_list>"
      "<record name=\"low\" score=\"10\" gems=\"1\" camp_name=\"x\"/><other score=\"77\"/>"
      "<record name=\"high\" score=\"90\" gems=\"2\" camp_name=\"y\"/></records_list></difficulty_level>"
      "</DifficultyLevels></RecordTable>"
      "<RecordTable id=\"Local\"><DifficultyLevels><difficulty_level id=\"Hard\"><records_list>";
  // Fifteen records scoring 100 to 114 for a list that holds ten. The first ten in file order
  // stay, 100 to 109, not the ten best.
  for (int i = 0; i < 15; ++i) text += "<record name=\"n" + std::to_string(i) + "\" score=\"" + std::to_string(100 + i) + "\"/>";
  text += "</records_list></difficulty_level></DifficultyLevels></RecordTable></RecordTables></Records>\n";
  WriteRecords(text);
  auto table = Make();
  std::vector<Row> global = Rows(*table, L"Global", L"Easy");
  ASSERT_EQ(global.size(), 100u);
  EXPECT_EQ(global[0].name, L"low");
  EXPECT_EQ(global[0].score, 10);
  EXPECT_EQ(global[0].camp, L"x");
  EXPECT_EQ(global[1].name, L"high");
  EXPECT_EQ(global[1].score, 90);
  // The skipped element with score 77 leaves no gap and no row: placeholders start straight after
  // the two records.
  EXPECT_EQ(global[2].score, 0);
  EXPECT_EQ(table->GetLastRecordPos(L"Global", L"Easy"), 2);
  // A list the file does not mention is still filled with placeholders to its full capacity.
  EXPECT_EQ(Scores(*table, L"Global", L"Normal"), std::vector<int>(100, 0));
  std::vector<int> hard = Scores(*table, L"Local", L"Hard");
  std::vector<int> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(100 + i);
  EXPECT_EQ(hard, expected);
  // These records have no "gems" attribute, which reads as 0.
  EXPECT_EQ(Rows(*table, L"Local", L"Hard").front().gems, 0);
  EXPECT_EQ(Scores(*table, L"Daily", L"Expert"), std::vector<int>(100, 0));
}

TEST_F(RecordTableFiles, NumbersThatDoNotReadCountAsAbsentAndTheRestLoads) {
  // Must exist before the table is made, since the messages checked below are logged while the
  // file is read.
  wz::test::LogCapture log;
  WriteRecords(LocalFile({{"a", "lots"}, {"b", "70"}, {"c", "1e99"}, {"d", "60"}}, "two"));
  auto table = Make();
  // A record whose score does not read is kept in its place with 0, so the order stays 0, 70, 0,
  // 60 and six placeholders follow. "1e99" counts as no number, too.
  EXPECT_EQ(Scores(*table, L"Local", L"Normal"), (std::vector<int>{0, 70, 0, 60, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Rows(*table, L"Local", L"Normal")[2].name, L"c");
  // "two" does not read, so the place is -1, as if the attribute were missing.
  EXPECT_EQ(table->GetLastRecordPos(L"Local", L"Normal"), -1);
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Records: \"score\" of \"record\" is not a number: \"lots\""));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"Records: \"last_record_num\" of \"difficulty_level\" is not a number: \"two\""));
}

TEST_F(RecordTableFiles, TheSavedFileIsExactlyTheStoredLayout) {
  auto table = Make();
  // The name needs both UTF-8 encoding and XML escaping, and the camp name below has quotes that
  // would end its attribute early if written as they are.
  const CProfile player(L"Zo\u00eb & <Co>");
  ASSERT_EQ(table->AddRecord(player, L"Hard", 1234, 56, L"Camp \"one\""), 1);
  ASSERT_TRUE(table->Save());
  const std::string placeholder = "<record name=\"\"  score=\"0\"  gems=\"0\"  camp_name=\"\" />\r\n";
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Records>\r\n<RecordTables>\r\n";
  // Tables and difficulties are written in alphabetical order, so "Expert" comes before "Hard" and
  // "Normal".
  for (const char* name : {"Daily", "Global", "Local"}) {
    const int capacity = std::string(name) == "Local" ? 10 : 100;
    expected += std::string("<RecordTable\r\n id=\"") + name + "\" >\r\n<DifficultyLevels>\r\n";
    for (const char* difficulty : {"Easy", "Expert", "Hard", "Normal"}) {
      const bool added = std::string(name) == "Local" && std::string(difficulty) == "Hard";
      expected += std::string("<difficulty_level id=\"") + difficulty + "\"  last_record_num=\"" +
                  (added ? "1" : "-1") + "\" >\r\n<records_list>\r\n";
      int count = capacity;
      if (added) {
        expected += "<record name=\"Zo\xc3\xab &amp; &lt;Co&gt;\"  score=\"1234\"  gems=\"56\"  "
                    "camp_name=\"Camp &quot;one&quot;\" />\r\n";
        // The added record took the place of one placeholder: one record and nine placeholders
        // make the ten rows.
        --count;
      }
      for (int i = 0; i < count; ++i) expected += placeholder;
      expected += "</records_list>\r\n</difficulty_level>\r\n";
    }
    expected += "</DifficultyLevels>\r\n</RecordTable>\r\n";
  }
  expected += "</RecordTables>\r\n</Records>\r\n";
  EXPECT_EQ(ReadAll(FilePath()), expected);

  // And it reads back the same.
  auto again = Make();
  const std::vector<Row> rows = Rows(*again, L"Local", L"Hard");
  EXPECT_EQ(rows.front().name, player.GetName());
  EXPECT_EQ(rows.front().camp, L"Camp \"one\"");
  EXPECT_EQ(again->GetLastRecordPos(L"Local", L"Hard"), 1);
  // Reading and writing again gives the same bytes, so nothing is lost or moved between the two.
  EXPECT_EQ(again->WriteText(), expected);
}

TEST_F(RecordTableFiles, SettingTheFolderReadsThatFoldersRecords) {
  // The working folder holds other records than the save folder: the ones Save writes to win.
  std::filesystem::create_directories(work.Path() / "saves");
  WriteAll(work.Path() / "saves" / "records.xml", LocalFile({{"working", "5"}}));
  WriteRecords(LocalFile({{"saved", "7"}}));
  // Built without Make, which would set the save folder at once and hide what construction alone
  // has read.
  auto table = std::make_unique<CRecordTable>();
  EXPECT_EQ(Rows(*table, L"Local", L"Normal").front().name, L"working");
  table->SetFolder(folder.Path().wstring());
  EXPECT_EQ(Rows(*table, L"Local", L"Normal").front().name, L"saved");
  // Still ten rows: the second read replaced the first one's records and did not add to them.
  EXPECT_EQ(Scores(*table, L"Local", L"Normal").size(), 10u);

  // A record saved at exit is there at the next start.
  ASSERT_EQ(table->AddRecord(CProfile(L"new"), L"Normal", 50, 1, L""), 1);
  ASSERT_TRUE(table->Save());
  // A new object stands for the next start of the program. "new" with 50 ranks above "saved" with
  // 7.
  auto next = std::make_unique<CRecordTable>();
  next->SetFolder(folder.Path().wstring());
  EXPECT_EQ(Rows(*next, L"Local", L"Normal").front().name, L"new");
  EXPECT_EQ(Rows(*next, L"Local", L"Normal")[1].name, L"saved");
}

TEST_F(RecordTableFiles, AFailedSaveKeepsTheOldFileAndTheTables) {
  wz::test::LogCapture log;
  // Make would create the "saves" folder, and its absence is what makes this save fail.
  auto table = std::make_unique<CRecordTable>();
  table->SetFolder(folder.Path().wstring());  // no "saves" folder in it
  ASSERT_EQ(table->AddRecord(CProfile(L"a"), L"Easy", 10, 0, L""), 1);
  EXPECT_FALSE(table->Save());
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot open file " + table->GetFilePath()));
  EXPECT_EQ(Scores(*table, L"Local", L"Easy").front(), 10);
  // A folder in the file's place: the rename fails and the folder stays.
  std::filesystem::create_directories(FilePath() / "keep");
  // The call above also created "saves", so this failure has another cause than the first: a file
  // cannot be renamed over a folder.
  EXPECT_FALSE(table->Save());
  EXPECT_TRUE(std::filesystem::is_directory(FilePath() / "keep"));
}

TEST_F(RecordTableFiles, DamagedFilesNeverCrashHangOrOverRead) {
  // The accented name and the "&" put multi-byte characters and an entity into the file, so that
  // some cuts fall inside them.
  auto source = Make();
  ASSERT_EQ(source->AddRecord(CProfile(L"\u00e9l\u00e8ve"), L"Easy", 99, 3, L"c&d"), 1);
  ASSERT_EQ(source->AddRecord(CProfile(L"b"), L"Expert", 7, 1, L""), 1);
  ASSERT_TRUE(source->Save());
  // Keep the file small enough for every truncation: only the "Local" table.
  std::string good = ReadAll(FilePath());
  const std::size_t from = good.find("<RecordTable\r\n id=\"Daily\"");
  const std::size_t to = good.find("<RecordTable\r\n id=\"Local\"");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Tables are written in alphabetical order, so this range covers "Daily" and "Global" with their
  // 100 rows per difficulty and leaves "Local" whole.
  good.erase(from, to - from);
  int checks = 0;
  // Whatever the file holds, every list must come out at full capacity. ASSERT leaves only this
  // lambda, so the loops below look at HasFailure themselves and stop at the first bad input.
  const auto check = [&](const std::string& what) {
    auto table = Make();
    for (const wchar_t* difficulty : {L"Easy", L"Normal", L"Hard", L"Expert"})
      ASSERT_EQ(Rows(*table, L"Local", difficulty).size(), 10u) << what;
    ASSERT_EQ(Rows(*table, L"Global", L"Easy").size(), 100u) << what;
    // Writing is the same for every table read: a sample of them is written.
    if (++checks % 64 == 0) { EXPECT_FALSE(table->WriteText().empty()) << what; }
  };
  // Runs from the empty file up to and including the whole one.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    WriteAll(FilePath(), good.substr(0, n));
    check("truncated at " + std::to_string(n));
    if (::testing::Test::HasFailure()) return;
  }
  WriteAll(FilePath(), good);
  // Shows that the shortened file is valid, so the rounds below start from text that loads.
  EXPECT_EQ(Rows(*Make(), L"Local", L"Easy").front().score, 99);
  // The fixed seed gives the same random numbers on each run, so a reported round can be repeated.
  std::mt19937 random(56);
  const char kBytes[] = "<>/=\"& -0123456789.xe\r\n\x00\xff\xfe\xef\xbb\xbf\xc3";
  for (int round = 0; round < 2000; ++round) {
    // The length is passed because the bytes include a zero, at which a string built from the
    // pointer alone would end. The minus one leaves out the closing zero of the literal.
    WriteAll(FilePath(), DamageText(good, random, std::string(kBytes, sizeof(kBytes) - 1)));
    check("damage round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace q5::test
