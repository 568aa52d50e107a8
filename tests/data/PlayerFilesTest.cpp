// The player's own files (profiles, records, options) through a start and an exit of the real
// classes: a file that reads whole is left as it is; a damaged one (a flipped byte, a cut, NUL
// bytes, UTF-16, an element or value the game does not take) is kept aside byte for byte, the game
// goes on with what it could read, and the new file, written at once, reads whole. Also: a file
// that cannot be copied aside is never saved over, links, every kept copy staying, and random damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/data/GameOptions.h"
#include "game/data/PlayerFile.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "tests/core/TempFolder.h"
#include "tests/data/DamagedText.h"
#include "tests/effects/EffectRig.h"
#include "tests/support/FileModesBind.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

namespace fs = std::filesystem;
using wz::test::ReadAll;
using wz::test::WriteAll;

constexpr const char* kConstants =
    "<Constants><bubble_help><actions><action name=\"first_gem\"/><action name=\"fast_ball\"/></actions>"
    "</bubble_help><records_table size=\"10\"/><default_options>"
    "<option id=\"screen_width\" value=\"1024\"/><option id=\"screen_height\" value=\"768\"/>"
    "<option id=\"graph_quality\" value=\"1\"/><option id=\"sound_volume\" value=\"0.5\"/>"
    "<option id=\"music_volume\" value=\"0.5\"/><option id=\"show_hint\" value=\"true\"/>"
    "<graph_quality level=\"1\" light=\"true\" back_type=\"1\"/>"
    "</default_options></Constants>";

// One kind of player file: how the game makes a full one, starts on it and exits, and how much of
// it a start took.
struct Kind {
  const char* name;
  const char* file;      // under the save folder
  const char* midTag;    // the start of a tag in the middle of the file: damage goes there
  const char* attribute;  // an attribute (with its "=\"") that the game reads as a number, after midTag
  int full;              // the count of a full file
  int beforeMid;         // the count of what comes before midTag
};

const Kind kKinds[] = {
    {"profiles", "saves/saves.xml", "<profile name=\"Bo\"", "points_numer=\"", 2, 1},
    {"records", "saves/records.xml", "<record name=\"Bo\"", "score=\"", 3, 1},
    {"options", "saves/options.xml", "<profile_options guid=\"g2\"", "value=\"", 3, 1},
};

class PlayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.LoadSettings(kConstants));
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    // Construction reads the working folder's files: a folder of the test's own.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    fs::create_directories(folder.Path() / "saves");
  }
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  fs::path FilePath(const Kind& kind) const { return folder.Path() / kind.file; }
  fs::path Kept(const Kind& kind, int n) const {
    return folder.Path() / (std::string(kind.file) + CPlayerFile::kDamagedMark + std::to_string(n));
  }
  int KeptCount(const Kind& kind) const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(FilePath(kind).parent_path()))
      count += entry.path().filename().string().rfind(FilePath(kind).filename().string() + ".damaged-", 0) == 0;
    return count;
  }

  // A full file as the game writes it, made through the real class.
  std::string MakeFull(const Kind& kind) {
    const std::string name = kind.name;
    if (name == "profiles") {
      CProfileManager manager;
      manager.SetFolder(folder.Path().wstring());
      manager.CreateProfile(L"Ann", false);
      CProfile* bo = manager.CreateProfile(L"Bo", true);
      CampaignInfo* campaign = bo->AddCampaign(CampaignInfo(L"demo", -1.0f, L"c3"));
      DifficultyLevelInfo hard(L"Hard");
      hard.TotalLevelsFinished = 4;
      hard.PointNumber = 1500;
      hard.GemsColected = 7;
      campaign->AddDifficultyLevel(hard);
      EXPECT_TRUE(manager.Save());
    } else if (name == "records") {
      CRecordTable table;
      table.SetFolder(folder.Path().wstring());
      EXPECT_EQ(table.AddRecord(CProfile(L"Ann"), L"Normal", 900, 3, L"demo"), 1);
      EXPECT_EQ(table.AddRecord(CProfile(L"Bo"), L"Normal", 500, 2, L"demo"), 2);
      EXPECT_EQ(table.AddRecord(CProfile(L"Cy"), L"Normal", 100, 1, L"demo"), 3);
      EXPECT_TRUE(table.Save());
    } else {
      CGameOptions options;
      options.SetFolder(folder.Path().wstring());
      for (const wchar_t* guid : {L"g1", L"g2", L"g3"}) {
        options.SetProfile(guid);
        options.SetSoundVolume(0.25f);
        options.UpdateLocalSettings();
      }
      options.GetSendingOptions().AddSendedCampaign(1234u);
      EXPECT_TRUE(options.Save());
    }
    return ReadAll(FilePath(kind));
  }

  // A start on the file and an exit, as the game does them; the count of what the start took.
  // Without `exit` the program dies after its start (a crash, SIGKILL): nothing is saved.
  int StartAndExit(const Kind& kind, bool exit = true) {
    const std::string name = kind.name;
    if (name == "profiles") {
      CProfileManager manager;
      manager.SetFolder(folder.Path().wstring());
      manager.Load();
      const int count = static_cast<int>(manager.EnumProfiles());
      if (exit && manager.IsLoaded()) manager.Save();
      return count;
    }
    if (name == "records") {
      CRecordTable table;
      table.SetFolder(folder.Path().wstring());
      int count = 0;
      for (auto it = table.GetRecords(L"Local", L"Normal"); !it.IsEnd(); it.Next()) count += it.Get().Score > 0;
      if (exit) table.Save();
      return count;
    }
    CGameOptions options;
    options.SetFolder(folder.Path().wstring());
    options.Load();
    if (exit) options.Save();
    // The sets are counted in what the exit left: choosing one would add it to the file.
    wz::core::CSettings saved;
    int count = 0;
    if (!fs::is_regular_file(FilePath(kind)) || !saved.LoadXml(FilePath(kind).wstring())) return count;
    for (const auto& set : saved.GetChild(L"Options").GetChild(L"Profiles_Options").GetChildren())
      count += std::wcstod(set->GetChildByAttribute(L"option", L"id", L"sound_volume").GetValue(L"value").c_str(),
                           nullptr) == 0.25;
    return count;
  }

  EffectRig rig;
  wz::test::TempFolder work;
  wz::test::TempFolder folder;

 private:
  std::string m_OldFolder;
};

std::string ToUtf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST_F(PlayerFiles, AFileThatReadsWholeIsLeftAsItIs) {
  for (const Kind& kind : kKinds) {
    const std::string full = MakeFull(kind);
    ASSERT_NE(full.find(kind.midTag), std::string::npos) << kind.name;
    wz::test::LogCapture log;
    for (int run = 0; run < 2; ++run) EXPECT_EQ(StartAndExit(kind), kind.full) << kind.name;
    EXPECT_EQ(ReadAll(FilePath(kind)), full) << kind.name;
    EXPECT_EQ(KeptCount(kind), 0) << kind.name;
    EXPECT_FALSE(log.ContainsText(L"does not read whole")) << kind.name;
  }
}

// A file that read whole is written again once what it holds changed: a profile made after the
// start reaches the disk, beside those the file held.
TEST_F(PlayerFiles, AChangedFileThatReadWholeIsSaved) {
  const Kind& profiles = kKinds[0];
  const std::string full = MakeFull(profiles);
  CProfileManager manager;
  manager.SetFolder(folder.Path().wstring());
  manager.Load();
  ASSERT_TRUE(manager.IsLoaded());
  ASSERT_EQ(manager.EnumProfiles(), 2u);
  manager.CreateProfile(L"Cy", false);
  EXPECT_TRUE(manager.Save());
  const std::string saved = ReadAll(FilePath(profiles));
  EXPECT_NE(saved, full);
  EXPECT_NE(saved.find("name=\"Cy\""), std::string::npos) << saved;
  EXPECT_NE(saved.find(profiles.midTag), std::string::npos) << saved;
  CProfileManager again;
  again.SetFolder(folder.Path().wstring());
  again.Load();
  EXPECT_EQ(again.EnumProfiles(), 3u);
  EXPECT_NE(again.GetProfile(L"Cy"), nullptr);
  EXPECT_EQ(KeptCount(profiles), 0);
}

TEST_F(PlayerFiles, ADamagedFileIsKeptAsideAndTheGameGoesOnWithWhatItRead) {
  struct Damage {
    const char* name;
    std::function<std::string(const std::string&, const Kind&)> make;
    int taken;  // -1: what came before the damaged tag; -2: at least that; -3: all but the damaged element
                // (what came after it too); else the count
  } const damages[] = {
      {"one byte o to / in a tag",
       [](std::string text, const Kind& kind) {
         text[text.find('o', text.find(kind.midTag) + 1)] = '/';
         return text;
       },
       -1},
      {"cut inside a tag", [](const std::string& text, const Kind& kind) { return text.substr(0, text.find(kind.midTag) + 6); },
       0},
      {"cut between two tags", [](const std::string& text, const Kind& kind) { return text.substr(0, text.find(kind.midTag)); },
       -1},
      {"NUL bytes", [](const std::string& text, const Kind&) { return std::string(text.size(), '\0'); }, 0},
      {"saved again as UTF-16", [](const std::string& text, const Kind&) { return ToUtf16(text); }, 0},
      {"an element the game does not take",
       [](std::string text, const Kind& kind) {
         text[text.find('o', text.find(kind.midTag) + 1)] = 'x';
         return text;
       },
       -3},
      {"a number that is not one",
       [](std::string text, const Kind& kind) {
         const std::size_t at = text.find(kind.attribute, text.find(kind.midTag)) + std::string(kind.attribute).size();
         text.insert(at, "x");
         return text;
       },
       -2},
      {"an attribute the game does not take",
       [](std::string text, const Kind& kind) {
         text[text.find(kind.attribute, text.find(kind.midTag)) + 1] = 'Q';
         return text;
       },
       -2},
      {"an empty file", [](const std::string&, const Kind&) { return std::string(); }, 0},
      // Not read at all, rather than read in another encoding and written back garbled.
      {"declared in an encoding that is not read",
       [](const std::string& text, const Kind&) {
         return "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + text.substr(text.find("?>") + 2);
       },
       0},
  };
  for (const Kind& kind : kKinds) {
    for (const Damage& damage : damages) {
      const std::string what = std::string(kind.name) + ": " + damage.name;
      fs::remove_all(folder.Path() / "saves");
      fs::create_directories(folder.Path() / "saves");
      const std::string damaged = damage.make(MakeFull(kind), kind);
      WriteAll(FilePath(kind), damaged);

      wz::test::LogCapture log;
      const int taken = StartAndExit(kind);
      if (damage.taken == -1) {
        EXPECT_EQ(taken, kind.beforeMid) << what;
      } else if (damage.taken == -3) {
        EXPECT_EQ(taken, kind.full - 1) << what;
      } else if (damage.taken == -2) {
        EXPECT_GE(taken, kind.beforeMid) << what;  // the damaged value alone is lost
      } else {
        EXPECT_EQ(taken, damage.taken) << what;
      }
      ASSERT_TRUE(fs::exists(Kept(kind, 1))) << what;
      EXPECT_EQ(ReadAll(Kept(kind, 1)), damaged) << what;
      EXPECT_TRUE(log.ContainsText(L"does not read whole")) << what;
      EXPECT_TRUE(log.ContainsText(L"damaged-1")) << what;

      // The new file reads whole: the next start keeps nothing aside and leaves it as it is.
      ASSERT_TRUE(fs::exists(FilePath(kind))) << what;
      const std::string fresh = ReadAll(FilePath(kind));
      EXPECT_EQ(StartAndExit(kind), taken) << what;
      EXPECT_EQ(KeptCount(kind), 1) << what;
      EXPECT_EQ(ReadAll(FilePath(kind)), fresh) << what;
    }
  }
}

// What a start could read of a damaged file is in its place before the start goes on: a program
// killed then (no exit, no save) leaves the next start the player's data, and the copy kept aside.
TEST_F(PlayerFiles, ADamagedFileIsReplacedByWhatWasReadBeforeTheStartGoesOn) {
  struct Damage {
    const char* name;
    std::function<std::string(const std::string&, const Kind&)> make;
    bool all;  // every entry but the damaged one is read; else those before it
  } const damages[] = {
      {"cut between two tags", [](const std::string& text, const Kind& kind) { return text.substr(0, text.find(kind.midTag)); },
       false},
      {"an element the game does not take",
       [](std::string text, const Kind& kind) {
         text[text.find('o', text.find(kind.midTag) + 1)] = 'x';
         return text;
       },
       true},
  };
  for (const Kind& kind : kKinds) {
    for (const Damage& damage : damages) {
      const std::string what = std::string(kind.name) + ": " + damage.name;
      fs::remove_all(folder.Path() / "saves");
      fs::create_directories(folder.Path() / "saves");
      const std::string damaged = damage.make(MakeFull(kind), kind);
      WriteAll(FilePath(kind), damaged);
      const int expected = damage.all ? kind.full - 1 : kind.beforeMid;
      StartAndExit(kind, false);
      ASSERT_TRUE(fs::exists(FilePath(kind))) << what;
      EXPECT_EQ(ReadAll(Kept(kind, 1)), damaged) << what;
      // The next start finds a whole file with what the first one read, and keeps nothing more.
      wz::test::LogCapture log;
      EXPECT_EQ(StartAndExit(kind, false), expected) << what;
      EXPECT_FALSE(log.ContainsText(L"does not read whole")) << what;
      EXPECT_EQ(KeptCount(kind), 1) << what;
      EXPECT_EQ(ReadAll(Kept(kind, 1)), damaged) << what;
    }
  }
}

TEST_F(PlayerFiles, AFileThatCannotBeReadOrMovedIsNeverSavedOver) {
  for (const Kind& kind : kKinds) {
    // A folder where the file should be: nothing to read, nothing to move, nothing written.
    fs::remove_all(folder.Path() / "saves");
    fs::create_directories(FilePath(kind) / "inside");
    wz::test::LogCapture log;
    StartAndExit(kind);
    EXPECT_TRUE(fs::is_directory(FilePath(kind) / "inside")) << kind.name;
    EXPECT_TRUE(log.ContainsText(L"cannot be read; it will not be saved over")) << kind.name;
    EXPECT_TRUE(log.ContainsText(L"is not saved over")) << kind.name;
  }
}

// A read-only folder stops root too: its power to write there anyway is set aside meanwhile.
TEST_F(PlayerFiles, ADamagedFileInAReadOnlyFolderIsNeverSavedOver) {
  for (const Kind& kind : kKinds) {
    fs::remove_all(folder.Path() / "saves");
    fs::create_directories(folder.Path() / "saves");
    const std::string damaged = MakeFull(kind).substr(0, 60);
    WriteAll(FilePath(kind), damaged);
    fs::permissions(folder.Path() / "saves", fs::perms::owner_read | fs::perms::owner_exec);
    wz::test::LogCapture log;
    {
      wz::test::FileModesBind modes;
      ASSERT_TRUE(modes.Binds()) << "the file modes cannot be made to bind this thread";
      StartAndExit(kind);
    }
    fs::permissions(folder.Path() / "saves", fs::perms::owner_all);
    EXPECT_EQ(ReadAll(FilePath(kind)), damaged) << kind.name;
    EXPECT_TRUE(log.ContainsText(L"cannot be copied aside; it will not be saved over")) << kind.name;
    // Refused by the file's owner, not only by the folder.
    EXPECT_TRUE(log.ContainsText(L"did not read whole and is not saved over")) << kind.name;
  }
}

TEST_F(PlayerFiles, ALinkKeepsNamingTheFileAndEveryKeptCopyStays) {
  const Kind& kind = kKinds[0];
  const std::string full = MakeFull(kind);
  fs::create_directories(folder.Path() / "real");
  const fs::path target = folder.Path() / "real" / "profiles.xml";
  fs::rename(FilePath(kind), target);
  fs::create_symlink(target, FilePath(kind));
  const std::string damaged = full.substr(0, full.find(kind.midTag));
  WriteAll(target, damaged);
  EXPECT_EQ(StartAndExit(kind), kind.beforeMid);
  // The target was kept aside beside itself, and the link names the new file.
  EXPECT_EQ(ReadAll(folder.Path() / "real" / "profiles.xml.damaged-1"), damaged);
  EXPECT_TRUE(fs::is_symlink(FilePath(kind)));
  EXPECT_EQ(StartAndExit(kind), kind.beforeMid);
  EXPECT_FALSE(fs::exists(folder.Path() / "real" / "profiles.xml.damaged-2"));

  // Damaged again and again: every copy stays, each the file it was, none replaced.
  fs::remove(FilePath(kind));
  std::vector<std::string> inputs;
  for (int i = 0; i < 5; ++i) {
    inputs.push_back(full.substr(0, 40 + i));
    WriteAll(FilePath(kind), inputs.back());
    StartAndExit(kind);
  }
  EXPECT_EQ(KeptCount(kind), static_cast<int>(inputs.size()));
  for (int i = 0; i < static_cast<int>(inputs.size()); ++i) {
    ASSERT_TRUE(fs::exists(Kept(kind, i + 1))) << i;
    EXPECT_EQ(ReadAll(Kept(kind, i + 1)), inputs[i]) << i;
  }
}

// Random damage to each file: after a start and an exit, either the file is what it was, or a
// copy equal to it was kept aside and the new file reads whole.
TEST_F(PlayerFiles, RandomDamageIsEitherHarmlessOrKeptAside) {
  std::mt19937 random(std::getenv("FUZZ_SEED") ? std::atoi(std::getenv("FUZZ_SEED")) : 20261215);
  const std::string bytes = std::string("<>/=\"' \r\nxo0-_?!&;", 19) + std::string(1, '\0') + "\xC3\xFF";
  for (const Kind& kind : kKinds) {
    fs::remove_all(folder.Path() / "saves");
    fs::create_directories(folder.Path() / "saves");
    const std::string full = MakeFull(kind);
    const int rounds = std::getenv("FUZZ_ROUNDS") ? std::atoi(std::getenv("FUZZ_ROUNDS")) : 120;
    for (int round = 0; round < rounds; ++round) {
      const std::string damaged = DamageText(full, random, bytes);
      fs::remove_all(folder.Path() / "saves");
      fs::create_directories(folder.Path() / "saves");
      WriteAll(FilePath(kind), damaged);
      StartAndExit(kind);
      const std::string what = std::string(kind.name) + " round " + std::to_string(round);
      if (!fs::exists(Kept(kind, 1))) {
        EXPECT_EQ(ReadAll(FilePath(kind)), damaged) << what;
        continue;
      }
      EXPECT_EQ(ReadAll(Kept(kind, 1)), damaged) << what;
      const std::string fresh = ReadAll(FilePath(kind));
      StartAndExit(kind);
      EXPECT_FALSE(fs::exists(Kept(kind, 2))) << what;
      EXPECT_EQ(ReadAll(FilePath(kind)), fresh) << what;
    }
  }
}

TEST(SettingsCover, NamesTheFirstElementWithoutACounterpart) {
  const struct {
    const char* written;
    const char* read;
    const wchar_t* where;  // empty: covered
  } cases[] = {
      {"<a x=\"1\"><b y=\"2\"/><c/></a>", "<a x=\"1\"><c/><b y=\"2\"/></a>", L""},  // any order
      {"<a x=\"1\" z=\"3\"><b/><b/></a>", "<a x=\"1\"><b/></a>", L""},              // more written
      {"<a><b/></a>", "<a><b/><b/></a>", L"a > b"},                                 // one b twice
      {"<a><b y=\"2\"/></a>", "<a><b y=\"02\"/></a>", L"a > b y=\"02\""},           // values as text
      {"<a><b><c/></b></a>", "<a><b><d/></b></a>", L"a > b > d"},
      {"<a/>", "<a/><e/>", L"e"},
  };
  for (const auto& c : cases) {
    wz::core::CSettings written;
    wz::core::CSettings read;
    ASSERT_TRUE(written.LoadXmlString(std::string("<?xml version=\"1.0\"?>") + c.written));
    ASSERT_TRUE(read.LoadXmlString(std::string("<?xml version=\"1.0\"?>") + c.read));
    std::wstring where;
    EXPECT_EQ(SettingsCover(written, read, where), std::wstring(c.where).empty()) << c.read;
    EXPECT_EQ(where, c.where) << c.read;
  }
}

}  // namespace
}  // namespace q5::test
