// Saves carry the stored entries of levels not in memory over byte for byte: an entry whose check
// value is damaged survives save after save unchanged, its level is never stored empty, and a save
// whose old file no longer opens as an archive is refused rather than dropping the levels' entries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/Log.h"
#include "framework/core/SimpleArchiveFSReader.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/data/CampaignSupport.h"
#include "tests/support/FileModesBind.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using le::CCampaign;
using le::CLevelData;
using test::ReadBytes;
using test::WriteBytes;

using CampaignCopyForward = test::GameFolderTest;

const std::wstring kPath = L"properties/campaigns/000001.zcp";
const std::string kNarrowPath = "properties/campaigns/000001.zcp";
const char* const kScripts[] = {"first", "second", "third"};

struct Stored {
  std::vector<char> bytes;
  std::uint32_t size = 0;
  bool found = false;
};

Stored ReadStored(const std::wstring& name) {
  Stored stored;
  wz::misc::CSimpleArchiveFSReader reader;
  if (reader.Open(kPath)) stored.found = reader.ReadStored(name, stored.bytes, stored.size);
  return stored;
}

// Saves a campaign of three levels with content and a thumbnail each, entries "1" to "3".
void SaveThreeLevels() {
  CCampaign campaign;
  campaign.SetFilePath(kPath);
  const std::uint32_t colors[] = {0xff2040c0u, 0xffc04020u, 0xff20c040u};
  for (int i = 0; i < 3; ++i) {
    CLevelData& level = campaign.AddLevel();
    level.GetContent().script = kScripts[i];
    const std::vector<std::uint32_t> pixels(
        static_cast<std::size_t>(CLevelData::kThumbnailSide) * CLevelData::kThumbnailSide, colors[i]);
    level.SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
  }
  ASSERT_TRUE(campaign.Save(true));
}

// Damages the adler32 check value (the last four bytes of the zlib stream) of the entry in the
// file; the deflated text before it stays intact and still inflates in full.
void DamageCheckValue(const std::wstring& name) {
  const Stored stored = ReadStored(name);
  ASSERT_TRUE(stored.found);
  ASSERT_GT(stored.bytes.size(), 6u);
  std::string file = ReadBytes(kNarrowPath);
  const std::string stream(stored.bytes.begin(), stored.bytes.end());
  const std::size_t at = file.find(stream);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(file.find(stream, at + 1), std::string::npos) << "the stream is not unique in the file";
  for (std::size_t i = at + stream.size() - 4; i < at + stream.size(); ++i) file[i] = static_cast<char>(file[i] ^ 0xA5);
  WriteBytes(kNarrowPath, file);

  const Stored damaged = ReadStored(name);
  ASSERT_TRUE(damaged.found);
  std::vector<unsigned char> text(damaged.size);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(damaged.bytes.data()));
  z.avail_in = static_cast<uInt>(damaged.bytes.size());
  z.next_out = text.data();
  z.avail_out = static_cast<uInt>(text.size());
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  EXPECT_EQ(result, Z_DATA_ERROR) << "only the check value fails";
  EXPECT_EQ(z.avail_out, 0u) << "the whole text inflates";
}

// One entry of a level (its XML or its thumbnail) has a damaged check value. Three rounds of load,
// read every level, edit another level and save keep the entry's stored bytes and stated size as
// they were, and the other levels keep their content.
TEST_F(CampaignCopyForward, AnEntryThatDoesNotInflateIsKeptAsStoredSaveAfterSave) {
  struct Case {
    const char* what;
    const wchar_t* entry;
    bool levelReads;  // the damaged level's own XML reads
  } cases[] = {
      {"level entry", L"2", false},
      {"thumbnail entry", L"2_thumbnail", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveThreeLevels();
    DamageCheckValue(c.entry);
    const Stored original = ReadStored(c.entry);
    ASSERT_TRUE(original.found);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      wz::test::LogCapture log;
      CCampaign campaign;
      ASSERT_TRUE(campaign.Load(kPath, false));
      ASSERT_EQ(campaign.EnumLevels(), 3u);
      // Looked at before they are read: only the damaged entry says so, and nothing is loaded.
      EXPECT_FALSE(campaign.GetLevel(0)->IsDamaged());
      EXPECT_EQ(campaign.GetLevel(1)->IsDamaged(), !c.levelReads);
      EXPECT_FALSE(campaign.GetLevel(0)->IsLoaded());
      EXPECT_EQ(campaign.GetLevel(0)->GetContent().script, round == 1 ? "first" : "first " + std::to_string(round - 1));
      EXPECT_EQ(campaign.GetLevel(1)->GetContent().script, c.levelReads ? "second" : "");
      EXPECT_EQ(campaign.GetLevel(1)->IsLoaded(), c.levelReads);
      EXPECT_EQ(campaign.GetLevel(2)->GetContent().script, "third");
      EXPECT_EQ(log.Contains(L"lua", wz::core::LogError,
                             L"Level file \"2\" of campaign file \"" + kPath + L"\" is damaged and is not read!"),
                !c.levelReads);
      EXPECT_FALSE(log.ContainsText(L"is missing from campaign file"));

      campaign.GetLevel(0)->GetContent().script = "first " + std::to_string(round);
      campaign.SetModified();
      ASSERT_TRUE(campaign.Save(false));

      const Stored kept = ReadStored(c.entry);
      ASSERT_TRUE(kept.found) << "the entry was dropped";
      EXPECT_EQ(kept.bytes, original.bytes);
      EXPECT_EQ(kept.size, original.size);
    }
  }
}

// The old file no longer opens as an archive when the save comes: the levels not in memory (or
// their thumbnails) would lose their entries, so the save is refused and the file left as it is.
// Levels wholly in memory, or a file that is gone, need nothing from it and are written.
TEST_F(CampaignCopyForward, ASaveWhoseOldFileNoLongerOpensIsRefused) {
  const std::string garbage = "garbage in place of the campaign archive";
  struct Case {
    const char* what;
    bool removed;  // the file is deleted, else replaced by the bytes
    std::string bytes;
    bool loadContents;  // every level's content read at load
    bool allInMemory;   // every level's content and a new thumbnail in memory
    bool written;
  } cases[] = {
      {"garbage, levels not read", false, garbage, false, false, false},
      {"empty file, levels not read", false, "", false, false, false},
      {"only the archive's magic", false, std::string("\x0D\x94\x89\x07", 4), false, false, false},
      {"garbage, levels read but thumbnails only stored", false, garbage, true, false, false},
      {"garbage, every level and thumbnail in memory", false, garbage, true, true, true},
      {"file removed, levels not read", true, "", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveThreeLevels();
    CCampaign campaign;
    ASSERT_TRUE(campaign.Load(kPath, c.loadContents));
    if (c.allInMemory) {
      for (unsigned i = 0; i < campaign.EnumLevels(); ++i) {
        const std::vector<std::uint32_t> pixels(
            static_cast<std::size_t>(CLevelData::kThumbnailSide) * CLevelData::kThumbnailSide, 0xff808080u);
        campaign.GetLevel(static_cast<int>(i))
            ->SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
      }
    }
    if (c.removed)
      std::filesystem::remove(kNarrowPath);
    else
      WriteBytes(kNarrowPath, c.bytes);
    campaign.SetModified();

    wz::test::LogCapture log;
    EXPECT_EQ(campaign.Save(false), c.written);
    EXPECT_EQ(campaign.IsModified(), !c.written);
    EXPECT_EQ(log.Contains(L"lua", wz::core::LogError,
                           L"Campaign file \"" + kPath +
                               L"\" cannot be reopened to keep its levels; it is not written!"),
              !c.written);
    if (!c.written) {
      EXPECT_EQ(ReadBytes(kNarrowPath), c.bytes);
      continue;
    }
    CCampaign loaded;
    ASSERT_TRUE(loaded.Load(kPath, false));
    ASSERT_EQ(loaded.EnumLevels(), 3u);
    if (c.loadContents) {
      for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(loaded.GetLevel(static_cast<int>(i))->GetContent().script, kScripts[i]);
    }
  }
}

// The same when the old file cannot be read at all (a file of mode 000; for root too, whose
// power to read it anyway is set aside meanwhile).
TEST_F(CampaignCopyForward, ASaveWhoseOldFileCannotBeReadIsRefused) {
  SaveThreeLevels();
  CCampaign campaign;
  ASSERT_TRUE(campaign.Load(kPath, false));
  const std::string old = ReadBytes(kNarrowPath);
  ASSERT_EQ(chmod(kNarrowPath.c_str(), 0), 0);
  campaign.SetModified();
  wz::test::LogCapture log;
  bool saved = true;
  {
    wz::test::FileModesBind modes;
    ASSERT_TRUE(modes.Binds()) << "the file modes cannot be made to bind this thread";
    saved = campaign.Save(false);
  }
  ASSERT_EQ(chmod(kNarrowPath.c_str(), 0644), 0);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(campaign.IsModified());
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError,
                           L"Campaign file \"" + kPath + L"\" cannot be reopened to keep its levels; it is not written!"));
  EXPECT_EQ(ReadBytes(kNarrowPath), old);
}

}  // namespace
}  // namespace q5
