// The campaign registry: new file paths and the index "misc.xml", which files are listed (and in
// which order), adding and finding campaigns, a user folder, removing campaigns (only campaign
// archives of a campaign folder go to the trash) and copies that outlive their original.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Log.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/data/CampaignSupport.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using le::CCampaign;
using le::CCampaigns;
using test::ArchiveBytes;
using test::ReadBytes;
using test::WriteBytes;

using CampaignRegistry = test::GameFolderTest;

// A campaign archive with the given id and one level per script.
std::string CampaignBytes(const std::string& id, const std::vector<std::string>& scripts,
                          const std::string& guid = std::string()) {
  std::string header = "<?xml version=\"1.0\"?>\n<campaign id=\"" + id + "\" guid=\"" + (guid.empty() ? id : guid) + "\">";
  test::ArchiveEntries entries;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::wstring file = std::to_wstring(i + 1);
    header += "<level id=\"" + scripts[i] + "\" file=\"" + wz::misc::WideToAnsi(file) + "\"/>";
    entries.emplace_back(file, test::LevelDocument(scripts[i]));
  }
  entries.emplace_back(L"header", header + "</campaign>\n");
  return ArchiveBytes(entries);
}

std::vector<std::wstring> ListedIds(CCampaigns& campaigns) {
  std::vector<std::wstring> ids;
  for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i) ids.push_back(campaigns.GetCampaign(i)->GetId());
  return ids;
}

TEST_F(CampaignRegistry, NewFilePathsAndTheIndexFile) {
  CCampaigns campaigns;
  campaigns.Load();
  EXPECT_EQ(campaigns.MakeFilePath(), L"properties/campaigns/000001.zcp");
  EXPECT_EQ(campaigns.GetFileNumberCounter(), 2);

  CCampaigns second;
  WriteBytes("properties/campaigns/000001.zcp", "taken");
  second.Load();
  EXPECT_EQ(second.MakeFilePath(), L"properties/campaigns/000002.zcp");
  EXPECT_EQ(second.GetFileNumberCounter(), 3);
  ASSERT_TRUE(second.SaveInfo());
  EXPECT_EQ(ReadBytes("properties/campaigns/misc.xml"),
            "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"1\" uidfilename=\"3\">\r\n</CampaignsInfo>\r\n");

  // The counters come back from the index; numbers that do not read leave them.
  CCampaigns third;
  third.Load();
  EXPECT_EQ(third.GetFileNumberCounter(), 3);
  EXPECT_EQ(third.NextCampaignId(), 1);
  EXPECT_EQ(third.GetCampaignIdCounter(), 2);
  WriteBytes("properties/campaigns/misc.xml",
             "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"7\" uidfilename=\"lots\"/>\n");
  wz::test::LogCapture log;
  CCampaigns fourth;
  fourth.Load();
  EXPECT_EQ(fourth.GetCampaignIdCounter(), 7);
  EXPECT_EQ(fourth.GetFileNumberCounter(), 1);
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogWarning,
                           L"misc.xml: \"uidfilename\" is not a positive number (\"lots\") and is ignored"));
}

TEST_F(CampaignRegistry, OnlyCampaignArchivesAreListedSortedByNameAndOnce) {
  WriteBytes("properties/campaigns/b.zcp", CampaignBytes("b", {"b1"}));
  WriteBytes("properties/campaigns/a.zcp", CampaignBytes("a", {"a1", "a2"}));
  WriteBytes("properties/campaigns/c.zcp", "no archive at all");
  WriteBytes("properties/campaigns/d.zcp", ArchiveBytes({{L"1", test::LevelDocument("x")}}));
  WriteBytes("properties/campaigns/e.xml", CampaignBytes("e", {}));
  std::filesystem::create_directories("properties/campaigns/f.zcp");
  wz::test::LogCapture log;
  CCampaigns campaigns;
  campaigns.Load();
  EXPECT_TRUE(campaigns.IsLoaded());
  EXPECT_EQ(ListedIds(campaigns), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError, L"Header is not present in campaign file!"));
  ASSERT_EQ(campaigns.GetCampaign(0)->EnumLevels(), 2u);
  EXPECT_EQ(campaigns.GetCampaign(0)->GetFilePath(), L"properties/campaigns/a.zcp");
  EXPECT_FALSE(campaigns.GetCampaign(0)->GetLevel(1)->IsLoaded());
  EXPECT_EQ(campaigns.GetCampaign(0)->GetLevel(1)->GetContent().script, "a2");
  EXPECT_EQ(campaigns.GetCampaign(2), nullptr);
  EXPECT_EQ(campaigns.GetCampaignByGUID(L"b"), campaigns.GetCampaign(1));
  EXPECT_EQ(campaigns.GetCampaignByGUID(L"none"), nullptr);

  // A second load changes nothing.
  WriteBytes("properties/campaigns/0.zcp", CampaignBytes("0", {"z"}));
  CCampaign* first = campaigns.GetCampaign(0);
  campaigns.Load();
  EXPECT_EQ(ListedIds(campaigns), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(campaigns.GetCampaign(0), first);
  // Cleared, the registry is new again.
  campaigns.Clear();
  EXPECT_EQ(campaigns.EnumCampaigns(), 0u);
  campaigns.Load();
  EXPECT_EQ(ListedIds(campaigns), (std::vector<std::wstring>{L"0", L"a", L"b"}));
}

// A damaged index is copied aside, and the counters read of it are written in its place at once:
// a program killed before its exit leaves a whole index, which the next start takes as it is.
TEST_F(CampaignRegistry, ADamagedIndexIsReplacedByWhatWasReadBeforeTheExit) {
  const std::string damaged = "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"7\" uidfilename=\"9\"><x/></CampaignsInfo>\n";
  WriteBytes("properties/campaigns/misc.xml", damaged);
  wz::core::ClearDamagedFiles();
  {
    CCampaigns campaigns;
    campaigns.Load();  // and no exit
    ASSERT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
  }
  EXPECT_EQ(ReadBytes("properties/campaigns/misc.xml.damaged-1"), damaged);
  const std::string written = ReadBytes("properties/campaigns/misc.xml");
  EXPECT_NE(written, damaged);
  CCampaigns again;
  again.Load();
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty()) << written;
  EXPECT_EQ(again.GetCampaignIdCounter(), 7);
  EXPECT_EQ(again.GetFileNumberCounter(), 9);
  EXPECT_EQ(ReadBytes("properties/campaigns/misc.xml"), written);
  EXPECT_FALSE(std::filesystem::exists("properties/campaigns/misc.xml.damaged-2"));
}

// An archive cut short (a copy or a download that stopped) is left out of the list and told as an
// archive whose header does not parse is: the same report, which the level editor shows in its box,
// and the file is left as it is.
TEST_F(CampaignRegistry, AnArchiveCutShortIsToldAsOneWhoseHeaderDoesNotParse) {
  const std::string whole = CampaignBytes("b", {"b1", "b2"});
  test::ArchiveEntries unparsed{{L"1", test::LevelDocument("b1")}, {L"header", "<?xml version=\"1.0\"?>\n<campaign"}};
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* reason;  // the start of the reason told
  } cases[] = {
      {"a header that does not parse", ArchiveBytes(unparsed), L"has a header that "},
      {"the last byte missing", whole.substr(0, whole.size() - 1), L"has a header that cannot be read"},
      {"the last 67 bytes missing", whole.substr(0, whole.size() - 67), L"has a header that cannot be read"},
      {"cut in the first entry", whole.substr(0, whole.size() / 2), L"has a header that cannot be read"},
      {"cut in the list of entries", whole.substr(0, 20), L"is not a campaign archive"},
      {"cut in the archive's own header", whole.substr(0, 8), L"is not a campaign archive"},
      {"no header entry", ArchiveBytes({{L"1", test::LevelDocument("b1")}}), L"has no header"},
  };
  WriteBytes("properties/campaigns/a.zcp", CampaignBytes("a", {"a1"}));
  for (const Case& c : cases) {
    WriteBytes("properties/campaigns/b.zcp", c.bytes);
    wz::core::ClearDamagedFiles();
    CCampaigns campaigns;
    campaigns.Load();
    EXPECT_EQ(ListedIds(campaigns), std::vector<std::wstring>{L"a"}) << c.what;
    const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(told[0].path, L"properties/campaigns/b.zcp") << c.what;
    EXPECT_EQ(told[0].what, CCampaign::kDamagedFileWhat) << c.what;
    EXPECT_EQ(told[0].how, wz::core::KeepBy::Leaving) << c.what;
    EXPECT_EQ(told[0].reason.rfind(c.reason, 0), 0u) << c.what << ": " << wz::misc::WideToUtf8(told[0].reason);
    EXPECT_EQ(ReadBytes("properties/campaigns/b.zcp"), c.bytes) << c.what;
  }
  // Whole again: listed, and nothing told.
  WriteBytes("properties/campaigns/b.zcp", whole);
  CCampaigns campaigns;
  campaigns.Load();
  EXPECT_EQ(ListedIds(campaigns), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
}

// A campaign header of exactly `size` bytes: the element's content padded with spaces.
std::string HeaderOfSize(const std::string& id, std::size_t size) {
  const std::string open = "<?xml version=\"1.0\"?>\n<campaign id=\"" + id + "\" guid=\"" + id + "\">";
  const std::string close = "</campaign>";
  return open + std::string(size - open.size() - close.size(), ' ') + close;
}

// The archive bytes with the size its directory states for the first entry set to `size`.
std::string StatingFirstEntrySize(std::string bytes, std::size_t nameLength, std::uint32_t size) {
  const std::size_t at = wz::misc::CSimpleArchiveFSReader::kHeaderSize + 2 * (nameLength + 1) + 4;
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes;
}

// A shared campaign file is not trusted: an entry stating more than its cap keeps the campaign
// off the list before anything is inflated, so a small file cannot cost seconds and gigabytes at
// start. The entries are spaces, deflated about a thousand to one like a real bomb.
TEST_F(CampaignRegistry, ACampaignWithAnEntryPastItsCapIsNotListedAndCostsNothing) {
  constexpr std::uint32_t kMiB = 1u << 20;
  const std::string level = test::LevelDocument("b1");
  const std::string header = "<?xml version=\"1.0\"?>\n<campaign id=\"b\" guid=\"b\"><level id=\"b1\" file=\"1\"/></campaign>";
  const std::string bomb = test::ArchiveBytes({{L"header", HeaderOfSize("b", 64 * kMiB)}});
  const std::wstring notRead = L"Campaign file \"properties/campaigns/b.zcp\" is not read: ";
  struct Case {
    const char* what;
    std::string bytes;
    bool listed;
    std::wstring logged;         // on the script channel
    std::wstring archiveLogged;  // on the core channel, when not empty
  } cases[] = {
      {"a header inflating to 64 MiB", bomb, false,
       notRead + L"entry \"header\" states 67108864 bytes, more than the 1048576 allowed!", L""},
      {"a header one byte past its cap", test::ArchiveBytes({{L"header", HeaderOfSize("b", CCampaign::kMaxHeaderSize + 1)}}),
       false, notRead + L"entry \"header\" states 1048577 bytes, more than the 1048576 allowed!", L""},
      {"a level past its cap",
       test::ArchiveBytes({{L"1", level + std::string(CCampaign::kMaxLevelSize + 1 - level.size(), ' ')},
                           {L"header", header}}),
       false, notRead + L"entry \"1\" states 16777217 bytes, more than the 16777216 allowed!", L""},
      {"a thumbnail past its cap",
       test::ArchiveBytes({{L"1", level},
                           {L"1_thumbnail", std::string(CCampaign::kMaxThumbnailSize + 1, '\x7F')},
                           {L"header", header}}),
       false, notRead + L"entry \"1_thumbnail\" states 4194305 bytes, more than the 4194304 allowed!", L""},
      {"a level stating 4 GiB", StatingFirstEntrySize(test::ArchiveBytes({{L"1", level}, {L"header", header}}), 1, 0xFFFFFFFFu),
       false, notRead + L"entry \"1\" states 4294967295 bytes, more than the 16777216 allowed!", L""},
      {"a header stating less than it inflates to", StatingFirstEntrySize(bomb, 6, 1000), false,
       L"Header is not present in campaign file!",
       L"Simple archive \"properties/campaigns/b.zcp\": entry \"header\" refused: damaged compressed data"},
      {"a header at its cap", test::ArchiveBytes({{L"header", HeaderOfSize("b", CCampaign::kMaxHeaderSize)}}), true, L"", L""},
      {"a level and a thumbnail at their caps",
       test::ArchiveBytes({{L"1", level + std::string(CCampaign::kMaxLevelSize - level.size(), ' ')},
                           {L"1_thumbnail", std::string(CCampaign::kMaxThumbnailSize, '\x7F')},
                           {L"header", header}}),
       true, L"", L""},
  };
  WriteBytes("properties/campaigns/a.zcp", CampaignBytes("a", {"a1"}));
  // What a refusal may cost, counted in bytes: the load of the two campaigns with a small, sound
  // "b" as the measure. A refused one inflates at most ten times what that load inflates
  // (inflating the smallest bomb here would inflate 16 MiB), and reads at most what it reads and
  // the refused "b" once (and its first 4 KiB, read at the opening to find the directory, again).
  WriteBytes("properties/campaigns/b.zcp", CampaignBytes("b", {"b1"}));
  using Work = wz::misc::CSimpleArchiveFSReader::Work;
  const auto loadWork = [](CCampaigns& campaigns) {
    const Work before = wz::misc::CSimpleArchiveFSReader::GetWork();
    campaigns.Load();
    const Work after = wz::misc::CSimpleArchiveFSReader::GetWork();
    return Work{after.bytesRead - before.bytesRead, after.bytesInflated - before.bytesInflated};
  };
  CCampaigns sound;
  const Work soundWork = loadWork(sound);
  ASSERT_GT(soundWork.bytesInflated, 0u);
  wz::test::LogCapture log;
  for (const Case& c : cases) {
    WriteBytes("properties/campaigns/b.zcp", c.bytes);
    log.Clear();
    CCampaigns campaigns;
    const Work work = loadWork(campaigns);
    EXPECT_EQ(ListedIds(campaigns), c.listed ? (std::vector<std::wstring>{L"a", L"b"}) : std::vector<std::wstring>{L"a"})
        << c.what;
    if (c.listed) continue;
    EXPECT_LE(work.bytesInflated, 10 * soundWork.bytesInflated)
        << c.what << ": " << work.bytesInflated << " bytes inflated, the sound load " << soundWork.bytesInflated;
    EXPECT_LE(work.bytesRead, soundWork.bytesRead + c.bytes.size() + 4096)
        << c.what << ": " << work.bytesRead << " bytes read, the sound load " << soundWork.bytesRead;
    EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError, c.logged)) << c.what;
    if (!c.archiveLogged.empty()) {
      EXPECT_TRUE(log.Contains(L"core", wz::core::LogWarning, c.archiveLogged)) << c.what;
    }
  }
}

TEST_F(CampaignRegistry, AddingCampaigns) {
  CCampaigns campaigns;
  campaigns.Load();
  CCampaign a;
  a.SetId(L"a");
  campaigns.AddCampaign(a, false);
  CCampaign* listed = campaigns.GetCampaign(0);
  ASSERT_NE(listed, nullptr);
  EXPECT_NE(listed, &a);
  EXPECT_EQ(listed->GetFilePath(), L"properties/campaigns/000001.zcp");
  EXPECT_FALSE(std::filesystem::exists("properties/campaigns/000001.zcp"));
  // The listed object itself is not added again; the caller's object again is a second copy.
  campaigns.AddCampaign(*listed, false);
  EXPECT_EQ(campaigns.EnumCampaigns(), 1u);
  campaigns.AddCampaign(a, true);
  ASSERT_EQ(campaigns.EnumCampaigns(), 2u);
  EXPECT_EQ(campaigns.GetCampaign(0), listed) << "a handed-out pointer moved";
  EXPECT_EQ(campaigns.GetCampaign(1)->GetFilePath(), L"properties/campaigns/000002.zcp");
  EXPECT_TRUE(std::filesystem::exists("properties/campaigns/000002.zcp"));
  // Two campaigns with one GUID: both listed, the first found.
  EXPECT_EQ(campaigns.GetCampaign(1)->GetGUIDStr(), a.GetGUIDStr());
  EXPECT_EQ(campaigns.GetCampaignByGUID(a.GetGUIDStr()), listed);
  EXPECT_EQ(campaigns.IndexOf(campaigns.GetCampaign(1)), 1);
  EXPECT_EQ(campaigns.IndexOf(&a), -1);
  ASSERT_TRUE(campaigns.SaveInfo());
  EXPECT_NE(ReadBytes("properties/campaigns/misc.xml").find("uidfilename=\"3\""), std::string::npos);
}

TEST_F(CampaignRegistry, WithAUserFolderNewFilesGoThereAndTheIndexStays) {
  const std::string folder = (user.Path() / "q5" / "en" / "properties" / "campaigns").string();
  WriteBytes("properties/campaigns/000001.zcp", CampaignBytes("program", {"p"}));
  CCampaigns campaigns;
  campaigns.SetFolder(wz::misc::AnsiToWide(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  WriteBytes(folder + "/000005.zcp", CampaignBytes("user", {"u"}));
  campaigns.Load();
  EXPECT_EQ(ListedIds(campaigns), (std::vector<std::wstring>{L"program", L"user"}));
  CCampaign fresh;
  campaigns.AddCampaign(fresh, true);
  EXPECT_EQ(campaigns.GetCampaign(2)->GetFilePath(), wz::misc::AnsiToWide(folder + "/000001.zcp"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/000001.zcp"));
  ASSERT_TRUE(campaigns.SaveInfo());
  EXPECT_TRUE(std::filesystem::exists("properties/campaigns/misc.xml"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/misc.xml"));
}

TEST_F(CampaignRegistry, RemovingTrashesOnlyCampaignArchivesOfACampaignFolder) {
  const std::string userFolder = (user.Path() / "campaigns").string();
  struct Case {
    const char* what;
    std::string file;  // written, then named as the campaign's path
    bool trashed;
    bool written = true;  // false: a campaign never saved, whose file does not exist
  } cases[] = {
      {"program folder archive", "properties/campaigns/000001.zcp", true},
      {"user folder archive", userFolder + "/000002.zcp", true},
      {"the program folder reached through \"..\"", "properties/../properties/campaigns/000003.zcp", true},
      {"not a campaign file", "properties/campaigns/notes.txt", false},
      {"outside the campaign folders", "properties/keep.zcp", false},
      {"the game's own file", "game.xml", false},
      {"never saved, in the program folder", "properties/campaigns/000004.zcp", false, false},
      {"never saved, outside the campaign folders", "properties/new.zcp", false, false},
  };
  for (const Case& c : cases) {
    if (c.written) WriteBytes(c.file, "bytes");
    CCampaigns campaigns;
    campaigns.SetFolder(wz::misc::AnsiToWide(userFolder));
    CCampaign campaign;
    campaign.SetFilePath(wz::misc::AnsiToWide(c.file));
    campaigns.AddCampaign(campaign, false);
    campaigns.AddCampaign(CCampaign(), false);
    wz::test::LogCapture log;
    campaigns.RemoveCampaign(campaign);
    EXPECT_EQ(campaigns.EnumCampaigns(), 1u) << c.what;
    EXPECT_EQ(campaigns.GetCampaignByGUID(campaign.GetGUIDStr()), nullptr) << c.what;
    EXPECT_EQ(std::filesystem::exists(c.file), c.written && !c.trashed) << c.what;
    EXPECT_EQ(log.ContainsText(L"stays on disk"), c.written && !c.trashed) << c.what;
    if (c.trashed) {
      const std::string name = std::filesystem::path(c.file).filename().string();
      EXPECT_TRUE(std::filesystem::exists(user.Path() / "Trash" / "files" / name)) << c.what;
    }
  }
  // By GUID: the first of two.
  CCampaigns campaigns;
  CCampaign a;
  campaigns.AddCampaign(a, false);
  campaigns.AddCampaign(a, false);
  campaigns.GetCampaign(1)->SetId(L"second");
  campaigns.RemoveCampaign(a.GetGUIDStr());
  ASSERT_EQ(campaigns.EnumCampaigns(), 1u);
  EXPECT_EQ(campaigns.GetCampaign(0)->GetId(), L"second");
  campaigns.RemoveCampaign(L"unknown");
  EXPECT_EQ(campaigns.EnumCampaigns(), 1u);
}

TEST_F(CampaignRegistry, ACampaignCopiedInLoadsItsLevelsAfterTheOriginalIsGone) {
  WriteBytes("properties/campaigns/elsewhere.zcp", CampaignBytes("copied", {"one", "two"}));
  CCampaigns campaigns;
  {
    auto original = std::make_unique<CCampaign>();
    ASSERT_TRUE(original->Load(L"properties/campaigns/elsewhere.zcp", false));
    campaigns.AddCampaign(*original, false);
  }
  CCampaign* copy = campaigns.GetCampaign(0);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->EnumLevels(), 2u);
  EXPECT_EQ(copy->GetLevel(0)->GetCampaign(), copy);
  EXPECT_EQ(copy->GetLevel(1)->GetContent().script, "two");
  campaigns.ClearCache();
  EXPECT_FALSE(copy->GetLevel(1)->IsLoaded());
  EXPECT_EQ(copy->GetLevel(0)->GetContent().script, "one");
}

TEST_F(CampaignRegistry, SaveWritesTheIndexAndOnlyModifiedEditableCampaigns) {
  WriteBytes("properties/campaigns/000001.zcp", CampaignBytes("one", {"a"}));
  WriteBytes("properties/campaigns/000002.zcp", CampaignBytes("two", {"b"}));
  CCampaigns campaigns;
  campaigns.Load();
  ASSERT_EQ(campaigns.EnumCampaigns(), 2u);
  const std::string untouched = ReadBytes("properties/campaigns/000001.zcp");
  campaigns.GetCampaign(1)->SetId(L"renamed");
  campaigns.GetCampaign(1)->SetModified();
  campaigns.Save();
  EXPECT_TRUE(std::filesystem::exists("properties/campaigns/misc.xml"));
  EXPECT_EQ(ReadBytes("properties/campaigns/000001.zcp"), untouched);
  CCampaign reread;
  ASSERT_TRUE(reread.Load(L"properties/campaigns/000002.zcp", false));
  EXPECT_EQ(reread.GetId(), L"renamed");
  EXPECT_EQ(reread.GetLevel(0)->GetContent().script, "b");
}

TEST_F(CampaignRegistry, AnIndexThatCannotBeWrittenIsLoggedAndOneInALinkedFolderIsWrittenThrough) {
  std::filesystem::remove_all("properties/campaigns");
  wz::test::LogCapture log;
  CCampaigns campaigns;
  EXPECT_FALSE(campaigns.SaveInfo());
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError, L"Cannot open file properties/campaigns/misc.xml"));
  EXPECT_FALSE(std::filesystem::exists("properties/campaigns/misc.xml"));

  // A campaigns folder the user linked to another place is written through, and stays a link.
  wz::test::TempFolder elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.Path(), "properties/campaigns");
  EXPECT_TRUE(campaigns.SaveInfo());
  EXPECT_FALSE(log.ContainsText(L"lies outside the game and user data folders"));
  EXPECT_TRUE(std::filesystem::is_symlink("properties/campaigns"));
  EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere.Path() / "misc.xml"));
}

}  // namespace
}  // namespace q5
