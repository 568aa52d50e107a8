// The campaign: a new campaign's archive (entries, their order, the header's attributes), when a
// save writes, copy-forward of untouched levels, the header read (numbers that do not read, the
// minimum version), the level list operations, copies whose levels read lazily after the original
// is gone, and saves that cannot write (refused paths, a write that fails).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Log.h"
#include "framework/graphics/AnimatedTexture.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/data/CampaignSupport.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"

namespace q5 {
namespace {

using le::CCampaign;
using le::CLevelData;
using test::ArchiveBytes;
using test::ReadArchive;
using test::ReadBytes;
using test::WriteBytes;

using Campaign = test::GameFolderTest;

// The same relative path in both string types: wide for the campaign's own calls, narrow for the
// byte and archive helpers. The two must name the same file, or a test would check one file after
// saving another. Being relative, they resolve inside the fixture's temporary game folder, which
// is the working folder while a test runs.
const std::wstring kPath = L"properties/campaigns/000001.zcp";
const std::string kNarrowPath = "properties/campaigns/000001.zcp";

// One colour for a whole square thumbnail, kThumbnailSide pixels each way. The cast comes before
// the multiplication so that the pixel count is computed as a size_t.
std::vector<std::uint32_t> Pixels(std::uint32_t color) {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(CLevelData::kThumbnailSide) * CLevelData::kThumbnailSide,
                                    color);
}

// A level made in the editor: its content in memory, told apart by its script.
CLevelData& AddNewLevel(CCampaign& campaign, const std::string& script) {
  // Callers keep this reference while they add further levels, so the tests depend on the campaign
  // not moving its levels in memory when the list grows.
  CLevelData& level = campaign.AddLevel();
  level.SetId(wz::misc::AnsiToWide(script));
  level.GetContent().script = script;
  return level;
}

// The value of one attribute in the stored header text.
std::string HeaderAttribute(const std::string& header, const std::string& name) {
  // The leading space and the trailing equals sign and quote make the match exact: looking for
  // "id" does not stop inside "guid" or "ulevelid". The first match wins, which is the campaign
  // element's attribute when it has one, since its levels follow it.
  const std::size_t at = header.find(" " + name + "=\"");
  // A marker instead of an empty string, so that a missing attribute differs from one stored with
  // an empty value.
  if (at == std::string::npos) return "<absent>";
  // The 3 covers the space, the equals sign and the opening quote. For "id" found at 10 the value
  // starts at 10 + 2 + 3 = 15 and runs up to the next quote. Escaped characters in it are returned
  // as stored.
  const std::size_t start = at + name.size() + 3;
  return header.substr(start, header.find('"', start) - start);
}

TEST_F(Campaign, ANewCampaignSavedWithForceHoldsItsHeaderLevelAndThumbnail) {
  CCampaign campaign;
  campaign.SetFilePath(kPath);
  campaign.SetId(L"demo");
  CLevelData& level = AddNewLevel(campaign, "one");
  // Force is needed because adding a level does not mark the campaign as modified, and an
  // unmodified one would be skipped.
  ASSERT_TRUE(campaign.Save(true));
  auto entries = ReadArchive(kNarrowPath);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.count(L"header"), 1u);
  EXPECT_EQ(entries.count(L"1"), 1u);
  // The save gives the level its entry name on this same object, so later saves and reads know
  // where its content is stored.
  EXPECT_EQ(level.GetFile(), L"1");

  const auto pixels = Pixels(0xff336699);
  level.SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
  ASSERT_TRUE(campaign.Save(true));
  entries = ReadArchive(kNarrowPath);
  EXPECT_EQ(entries.count(L"1_thumbnail"), 1u);
  EXPECT_EQ(entries.size(), 3u);

  // Behind the magic bytes the directory lists the entries in ascending name order.
  const std::string bytes = ReadBytes(kNarrowPath);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x0D\x94\x89\x07", 4));
  EXPECT_EQ(test::DirectoryOrder(kNarrowPath), (std::vector<std::wstring>{L"1", L"1_thumbnail", L"header"}));

  const std::string& header = entries[L"header"];
  EXPECT_EQ(header.rfind("<?xml", 0), 0u) << header;
  // One level took entry "1", so the next free entry is 2. The counter "ulevelid" is a separate
  // one: it is still 1 because only NextLevelNumber advances it, and neither adding nor saving a
  // level calls for that.
  EXPECT_EQ(HeaderAttribute(header, "freelevelfile"), "2");
  EXPECT_EQ(HeaderAttribute(header, "flags"), "3");
  EXPECT_EQ(HeaderAttribute(header, "average_rating"), "-1");
  EXPECT_EQ(HeaderAttribute(header, "ulevelid"), "1");
  EXPECT_EQ(HeaderAttribute(header, "id"), "demo");
  EXPECT_EQ(HeaderAttribute(header, "bonus_brick_template"), "demo_circle");
  EXPECT_EQ(HeaderAttribute(header, "guid"), wz::misc::WideToAnsi(campaign.GetGUIDStr()));
  const char* order[] = {"ulevelid",  "id",          "average_rating", "flags",        "guid",
                         "bonus_brick_template", "last_update", "min_version", "freelevelfile"};
  // Starting at 0 works for the first name too, because the header begins with the XML declaration
  // and no attribute can be found at offset 0. Each name must then be found strictly behind the
  // one before it.
  std::size_t last = 0;
  for (const char* name : order) {
    const std::size_t at = header.find(std::string(" ") + name + "=\"");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name << " out of order in " << header;
    last = at;
  }
  EXPECT_NE(header.find("<level id=\"one\" name=\"\" background=\"\" file=\"1\""), std::string::npos) << header;

  // Read back: the header's values and the level, lazily.
  CCampaign loaded;
  ASSERT_TRUE(loaded.Load(kPath, false));
  EXPECT_EQ(loaded.GetId(), L"demo");
  EXPECT_EQ(loaded.GetGUIDStr(), campaign.GetGUIDStr());
  EXPECT_EQ(loaded.GetFlags(), 3);
  EXPECT_EQ(loaded.GetAverageRating(), -1.0f);
  ASSERT_EQ(loaded.EnumLevels(), 1u);
  // This check has to come before GetContent, which reads the level from the archive on first use
  // and so would make it loaded.
  EXPECT_FALSE(loaded.GetLevel(0)->IsLoaded());
  EXPECT_EQ(loaded.GetLevel(0)->GetContent().script, "one");
  EXPECT_EQ(loaded.GetLevel(0)->GetCampaign(), &loaded);
}

// A save writes when it is forced, or when the campaign is both editable and modified. The
// modified mark alone is not enough: a campaign without the editable flag is written only by
// force.
TEST_F(Campaign, OnlyAForcedSaveOrAnEditableModifiedCampaignWrites) {
  struct Case {
    const char* what;
    bool editable;
    bool modified;
    bool force;
    bool writes;
  } cases[] = {
      {"not editable, modified", false, true, false, false},
      {"not editable, forced", false, false, true, true},
      {"editable, unmodified", true, false, false, false},
      {"editable, modified", true, true, false, true},
      {"editable, unmodified, forced", true, false, true, true},
  };
  for (const Case& c : cases) {
    // Text that is no archive, so a save that writes is recognised by a readable header entry and
    // a skipped one by these exact bytes.
    const std::string old = "old bytes";
    WriteBytes(kNarrowPath, old);
    CCampaign campaign;
    campaign.SetFilePath(kPath);
    // A new campaign is editable from the start, so the flag has to be removed for the other
    // cases.
    if (!c.editable) campaign.RemFlags(CCampaign::FlagEditable);
    if (c.modified) campaign.SetModified();
    AddNewLevel(campaign, "x");
    // A skipped save also returns true: having nothing to write is not a failure, so callers
    // cannot tell from the result whether the file changed.
    EXPECT_TRUE(campaign.Save(c.force)) << c.what;
    if (c.writes) {
      EXPECT_EQ(ReadArchive(kNarrowPath).count(L"header"), 1u) << c.what;
      EXPECT_FALSE(campaign.IsModified()) << c.what;
    } else {
      EXPECT_EQ(ReadBytes(kNarrowPath), old) << c.what << ": the file was touched";
      // Skipping leaves the mark as it was, so a modified campaign that may not be written still
      // counts as modified. The unmodified case also shows that AddNewLevel does not set the mark.
      EXPECT_EQ(campaign.IsModified(), c.modified) << c.what;
    }
  }
}

TEST_F(Campaign, RemovingALevelDropsItsEntriesAndUntouchedLevelsKeepTheirStoredBytes) {
  {
    CCampaign campaign;
    campaign.SetFilePath(kPath);
    for (const char* script : {"first", "second", "third"}) {
      CLevelData& level = AddNewLevel(campaign, script);
      // The script's first letter becomes the lowest byte of the colour, for example 0xff000066
      // for "first" and 0xff000073 for "second". The three thumbnails therefore differ, and one
      // stored under another level's name would be noticed.
      const auto pixels = Pixels(0xff000000u | static_cast<std::uint32_t>(script[0]));
      level.SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
    }
    ASSERT_TRUE(campaign.Save(true));
  }
  const auto before = ReadArchive(kNarrowPath);
  // Three levels, three thumbnails and the header.
  ASSERT_EQ(before.size(), 7u);

  CCampaign campaign;
  // A freshly loaded campaign has read none of its levels, so the save below has to carry the
  // remaining entries over from the old archive instead of writing them from memory.
  ASSERT_TRUE(campaign.Load(kPath, false));
  ASSERT_EQ(campaign.EnumLevels(), 3u);
  EXPECT_TRUE(campaign.RemoveLevel(campaign.GetLevel(1)));
  EXPECT_FALSE(campaign.RemoveLevel(nullptr));
  ASSERT_TRUE(campaign.Save(true));

  const auto after = ReadArchive(kNarrowPath);
  EXPECT_EQ(after.count(L"2"), 0u);
  EXPECT_EQ(after.count(L"2_thumbnail"), 0u);
  for (const wchar_t* name : {L"1", L"1_thumbnail", L"3", L"3_thumbnail"}) {
    ASSERT_EQ(after.count(name), 1u) << wz::misc::WideToAnsi(name);
    EXPECT_EQ(after.at(name), before.at(name)) << wz::misc::WideToAnsi(name) << " changed";
  }
  EXPECT_EQ(campaign.GetLevel(0)->GetFile(), L"1");
  // The list closes up but entry names stay: the level at index 1 is now the one stored as "3". An
  // index must not be used to work out an entry name.
  EXPECT_EQ(campaign.GetLevel(1)->GetFile(), L"3");
  // The next new level takes a name no level had.
  AddNewLevel(campaign, "fourth");
  // The entry counter came from the stored header and was already past 3, so the new level becomes
  // "4" and the freed name "2" is not used again.
  ASSERT_TRUE(campaign.Save(true));
  EXPECT_EQ(campaign.GetLevel(2)->GetFile(), L"4");
  EXPECT_EQ(ReadArchive(kNarrowPath).count(L"4"), 1u);
}

// The minimum version comes from the header attribute if it holds one. When the attribute is
// absent or empty, the version element of the program's settings is taken, and without that
// element both parts are -1.
TEST_F(Campaign, TheHeaderRead) {
  struct Case {
    const char* what;
    std::string attributes;
    bool versionElement;
    wz::misc::Vector<int> minVersion;
  } cases[] = {
      {"stored", "min_version=\"3 4\"", true, {3, 4}},
      {"absent, the program's version", "", true, {7, 9}},
      {"empty, the program's version", "min_version=\"\"", true, {7, 9}},
      {"absent, no version element", "", false, {-1, -1}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that the version element loaded for an earlier case does not
    // reach the last one, which must find none.
    test::ManualTime app;
    if (c.versionElement)
      app.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<versions><version x=\"7\" y=\"9\"/></versions>\n");
    WriteBytes(kNarrowPath,
               ArchiveBytes({{L"header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<campaign " + c.attributes +
                                             " id=\"c\" last_update=\"2024 5 6 7 8 9\"/>\n"}}));
    CCampaign campaign;
    ASSERT_TRUE(campaign.Load(kPath, false)) << c.what;
    EXPECT_EQ(campaign.GetMinVersion().X, c.minVersion.X) << c.what;
    EXPECT_EQ(campaign.GetMinVersion().Y, c.minVersion.Y) << c.what;
    // The stored text lists six numbers from the year down to the second. Checking the first and
    // the last shows that the whole list was read in order.
    EXPECT_EQ(campaign.GetLastUpdate().year, 2024) << c.what;
    EXPECT_EQ(campaign.GetLastUpdate().second, 9) << c.what;
  }
}

TEST_F(Campaign, ANumberThatDoesNotReadIsTakenAsAbsentAndTheRestIsRead) {
  wz::test::LogCapture log;
  WriteBytes(kNarrowPath,
             ArchiveBytes({{L"header", "<?xml version=\"1.0\"?>\n<campaign ulevelid=\"x9\" id=\"c\" "
                                       "average_rating=\"fast\" flags=\"three\" guid=\"g\" freelevelfile=\"5\">"
                                       "<level id=\"a\" file=\"1\"/><level id=\"b\" file=\"4\"/></campaign>\n"},
                           {L"1", test::LevelDocument("a")}}));
  CCampaign campaign;
  ASSERT_TRUE(campaign.Load(kPath, false));
  // The three unreadable numbers leave the values a new campaign starts with: flags 3, rating -1
  // and level number 1. The attributes between and behind them are still read.
  EXPECT_EQ(campaign.GetFlags(), 3);
  EXPECT_EQ(campaign.GetAverageRating(), -1.0f);
  EXPECT_EQ(campaign.NextLevelNumber(), 1);
  EXPECT_EQ(campaign.GetId(), L"c");
  EXPECT_EQ(campaign.GetGUIDStr(), L"g");
  // The level "b" names entry 4, which this archive does not hold. It is listed all the same,
  // because a load without contents builds the list from the header alone.
  ASSERT_EQ(campaign.EnumLevels(), 2u);
  EXPECT_EQ(campaign.GetLevel(1)->GetId(), L"b");
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogWarning,
                           L"Campaign header: \"flags\" is not a number (\"three\") and is ignored"));
  EXPECT_TRUE(log.ContainsText(L"\"average_rating\" is not a number"));
  // The entry counter was read: a new level takes entry 5.
  AddNewLevel(campaign, "c");
  ASSERT_TRUE(campaign.Save(true));
  EXPECT_EQ(campaign.GetLevel(2)->GetFile(), L"5");
}

TEST_F(Campaign, ANewLevelNeverTakesTheEntryOfAnotherLevel) {
  // The stored entry counter lags behind the levels' entries, as in a damaged or hand-made file.
  WriteBytes(kNarrowPath, ArchiveBytes({{L"header", "<?xml version=\"1.0\"?>\n<campaign freelevelfile=\"1\">"
                                                    "<level file=\"1\"/><level file=\"2\"/></campaign>\n"},
                                        {L"1", test::LevelDocument("a")},
                                        {L"2", test::LevelDocument("b")}}));
  const auto before = ReadArchive(kNarrowPath);
  CCampaign campaign;
  ASSERT_TRUE(campaign.Load(kPath, false));
  AddNewLevel(campaign, "c");
  ASSERT_TRUE(campaign.Save(true));
  // The counter says 1, but entries 1 and 2 belong to listed levels, so the save moves on to 3 and
  // stores 4 as the next free one. Taking the counter at its word would have overwritten the first
  // level.
  EXPECT_EQ(campaign.GetLevel(2)->GetFile(), L"3");
  const auto after = ReadArchive(kNarrowPath);
  EXPECT_EQ(after.at(L"1"), before.at(L"1"));
  EXPECT_EQ(after.at(L"2"), before.at(L"2"));
  ASSERT_EQ(after.count(L"3"), 1u);
  EXPECT_NE(after.at(L"3").find("script=\"c\""), std::string::npos);
  EXPECT_EQ(HeaderAttribute(after.at(L"header"), "freelevelfile"), "4");
}

TEST_F(Campaign, LoadRefusesWhatIsNoCampaignAndAppendsOnASecondLoad) {
  {
    wz::test::LogCapture log;
    CCampaign campaign;
    EXPECT_FALSE(campaign.Load(L"properties/campaigns/missing.zcp", false));
    WriteBytes("properties/campaigns/text.zcp", "not an archive");
    EXPECT_FALSE(campaign.Load(L"properties/campaigns/text.zcp", false));
    // The message about a missing header is kept for files that open as an archive. A missing file
    // or plain text fails before that point.
    EXPECT_FALSE(log.ContainsText(L"Header is not present"));
    WriteBytes(kNarrowPath, ArchiveBytes({{L"1", test::LevelDocument("a")}}));
    EXPECT_FALSE(campaign.Load(kPath, false));
    EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError, L"Header is not present in campaign file!"));
    // A refused load leaves the path empty, and a save without a path is refused too, so this
    // object cannot overwrite the file it failed to read.
    EXPECT_TRUE(campaign.GetFilePath().empty());
  }
  WriteBytes(kNarrowPath, ArchiveBytes({{L"header", "<?xml version=\"1.0\"?>\n<campaign><level file=\"1\"/>"
                                                    "<level file=\"2\"/></campaign>\n"},
                                        {L"1", test::LevelDocument("a")},
                                        {L"2", test::LevelDocument("b")}}));
  CCampaign campaign;
  ASSERT_TRUE(campaign.Load(kPath, true));
  EXPECT_TRUE(campaign.GetLevel(0)->IsLoaded());
  // Loading does not clear the list first: two levels plus two more make four, and index 3 is the
  // second copy of entry "2". Whoever wants to reload has to start with a new campaign.
  ASSERT_TRUE(campaign.Load(kPath, false));
  EXPECT_EQ(campaign.EnumLevels(), 4u);
  EXPECT_EQ(campaign.GetLevel(3)->GetContent().script, "b");
}

// An entry read after the listing is capped too, since the file may have changed in between;
// the cap follows from the entry's name, and nothing past it is inflated.
TEST_F(Campaign, AnEntryReadLaterIsRefusedPastItsCap) {
  // Only the exact name "header" gets the header's cap of 1048576 bytes, and a name ending in
  // "_thumbnail" gets 4194304, even with nothing before the suffix. Every other name counts as a
  // level with 16777216. So "header_thumbnail" may hold one byte more than a header.
  struct Case {
    const wchar_t* name;
    std::uint32_t size;
    bool read;
  } cases[] = {
      {L"header", CCampaign::kMaxHeaderSize, true},
      {L"header", CCampaign::kMaxHeaderSize + 1, false},
      {L"7", CCampaign::kMaxLevelSize, true},
      {L"7", CCampaign::kMaxLevelSize + 1, false},
      {L"7_thumbnail", CCampaign::kMaxThumbnailSize, true},
      {L"7_thumbnail", CCampaign::kMaxThumbnailSize + 1, false},
      {L"_thumbnail", CCampaign::kMaxThumbnailSize + 1, false},
      {L"thumbnail", CCampaign::kMaxThumbnailSize + 1, true},  // no suffix: a level's cap
      {L"header_thumbnail", CCampaign::kMaxHeaderSize + 1, true},
  };
  wz::test::LogCapture log;
  for (const Case& c : cases) {
    const std::wstring what = std::wstring(c.name) + L" of " + std::to_wstring(c.size) + L" bytes";
    WriteBytes(kNarrowPath, ArchiveBytes({{c.name, std::string(c.size, ' ')}}));
    CCampaign campaign;
    campaign.SetFilePath(kPath);
    log.Clear();
    std::vector<char> bytes;
    // Reset for each case, since it has to tell an entry that is there but refused. The result of
    // ReadEntry is false as well then, and the buffer stays empty instead of holding a part of the
    // entry.
    bool unreadable = false;
    EXPECT_EQ(campaign.ReadEntry(c.name, bytes, &unreadable), c.read) << what;
    EXPECT_EQ(bytes.size(), c.read ? c.size : 0u) << what;
    EXPECT_EQ(unreadable, !c.read) << what;
    EXPECT_EQ(log.ContainsText(L"Simple archive \"" + kPath + L"\": entry \"" + c.name + L"\" refused: entry states " +
                               std::to_wstring(c.size) + L" bytes"),
              !c.read)
        << what;
  }

  // A listed level whose entry grew past its cap is damaged, not inflated.
  const std::string header = "<?xml version=\"1.0\"?>\n<campaign><level file=\"1\"/></campaign>\n";
  WriteBytes(kNarrowPath, ArchiveBytes({{L"header", header}, {L"1", test::LevelDocument("a")}}));
  CCampaign campaign;
  ASSERT_TRUE(campaign.Load(kPath, false));
  // The file is replaced after the load has listed the level but before its content is read, so
  // the check made at loading cannot catch the new size. Reading the content before this line
  // would make the test pass over the case.
  WriteBytes(kNarrowPath, ArchiveBytes({{L"header", header}, {L"1", std::string(CCampaign::kMaxLevelSize + 1, ' ')}}));
  log.Clear();
  EXPECT_EQ(campaign.GetLevel(0)->GetContent().script, "");
  // The refused level hands out empty content but does not count as loaded, so the empty content
  // is not mistaken for what the archive stores.
  EXPECT_FALSE(campaign.GetLevel(0)->IsLoaded());
  EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError,
                           L"Level file \"1\" of campaign file \"" + kPath + L"\" is damaged and is not read!"));
}

TEST_F(Campaign, LevelListOperations) {
  CCampaign campaign;
  CLevelData* a = &AddNewLevel(campaign, "a");
  CLevelData* b = &AddNewLevel(campaign, "b");
  CLevelData* c = &AddNewLevel(campaign, "c");
  EXPECT_EQ(campaign.GetLevel(-1), nullptr);
  EXPECT_EQ(campaign.GetLevel(3), nullptr);
  auto order = [&] {
    std::string ids;
    for (unsigned i = 0; i < campaign.EnumLevels(); ++i) ids += wz::misc::WideToAnsi(campaign.GetLevel(i)->GetId());
    return ids;
  };
  // A move shifts a level by one place towards the front or the back, and does nothing at that end
  // of the list. The cases build on each other: from "bac", moving b back gives "abc", not "acb",
  // and the last move turns "bac" into "bca".
  struct Case {
    CLevelData* level;
    bool front;
    const char* expected;
  } moves[] = {
      {a, true, "abc"},  // the first level to the front
      {c, false, "abc"},  // the last level to the back
      {b, true, "bac"}, {b, false, "abc"}, {a, false, "bac"}, {c, true, "bca"},
  };
  for (const Case& m : moves) {
    campaign.MoveLevel(m.level, m.front);
    EXPECT_EQ(order(), m.expected);
  }
  // Moves never move the levels themselves in memory.
  EXPECT_EQ(campaign.IndexOfLevel(a), 2);
  EXPECT_EQ(campaign.IndexOfLevel(b), 0);
  EXPECT_EQ(campaign.IndexOfLevel(nullptr), -1);
  EXPECT_EQ(a->GetContent().script, "a");

  a->SetName(L"Alpha");
  a->SetBackground(L"back_7");
  a->SetFile(L"17");
  // The copy is appended at the end and belongs to this campaign. It takes over every value, the
  // entry name "17" included, so both levels name the same entry.
  CLevelData* copy = campaign.AddLevel(*a);
  EXPECT_EQ(copy->GetCampaign(), &campaign);
  EXPECT_EQ(copy->GetId(), L"a");
  EXPECT_EQ(copy->GetName(), L"Alpha");
  EXPECT_EQ(copy->GetBackground(), L"back_7");
  EXPECT_EQ(copy->GetFile(), L"17");
  EXPECT_EQ(copy->GetContent().script, "a");
  EXPECT_EQ(campaign.IndexOfLevel(copy), 3);
  // The level number counter has not moved although four levels were added; each call returns the
  // current number and then advances it.
  EXPECT_EQ(campaign.NextLevelNumber(), 1);
  EXPECT_EQ(campaign.NextLevelNumber(), 2);
}

TEST_F(Campaign, ACopyReadsItsLevelsLazilyAfterTheOriginalIsGone) {
  {
    CCampaign stored;
    stored.SetFilePath(kPath);
    AddNewLevel(stored, "lazy one");
    AddNewLevel(stored, "lazy two");
    ASSERT_TRUE(stored.Save(true));
  }
  auto original = std::make_unique<CCampaign>();
  ASSERT_TRUE(original->Load(kPath, false));
  // This third level exists only in memory and has no entry in the archive, so a copy has to
  // duplicate its content and pixels. The first two are still unread and need only their entry
  // names and the campaign's path.
  AddNewLevel(*original, "in memory");
  const auto pixels = Pixels(0xff102030);
  original->GetLevel(2)->SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
  CCampaign copy(*original);
  CCampaign assigned;
  assigned = *original;
  // The original goes before anything is read from the copies. A copied level that still pointed
  // to its old campaign would now use freed memory, which is why both copying and assigning must
  // set the owner anew.
  original.reset();
  for (CCampaign* campaign : {&copy, &assigned}) {
    ASSERT_EQ(campaign->EnumLevels(), 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(campaign->GetLevel(i)->GetCampaign(), campaign);
    EXPECT_FALSE(campaign->GetLevel(0)->IsLoaded());
    EXPECT_EQ(campaign->GetLevel(0)->GetContent().script, "lazy one");
    EXPECT_EQ(campaign->GetLevel(1)->GetContent().script, "lazy two");
    EXPECT_EQ(campaign->GetLevel(2)->GetContent().script, "in memory");
    ASSERT_NE(campaign->GetLevel(2)->GetThumbnailPixels(), nullptr);
    EXPECT_EQ(campaign->GetLevel(2)->GetThumbnailPixels()[0], 0xff102030u);
  }
}

TEST_F(Campaign, ThumbnailsBeforeTheyAreReadAndAfterTheCacheIsCleared) {
  CCampaign campaign;
  // Neither index has a level here, as the campaign is empty. The result is still not null but a
  // placeholder with a single frame, so callers need no check.
  for (unsigned index : {0u, 5u}) {
    wz::graphics::CAnimatedTexture* empty = campaign.GetLevelThumbnail(index);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetFrames().size(), 1u);
    empty->AddFrame(wz::graphics::CTexture(), 0.0f);  // reset by the next call
  }
  EXPECT_EQ(campaign.GetLevelThumbnail(0)->GetFrames().size(), 1u);

  campaign.SetFilePath(kPath);
  AddNewLevel(campaign, "a");
  ASSERT_TRUE(campaign.Save(true));
  campaign.LoadLevelsThumbnails();  // no resource manager: an empty texture per level
  // No frames means the level's own, empty texture, while one frame means the placeholder. The
  // frame count thus tells whether thumbnails have been loaded, and clearing the cache brings the
  // placeholder back.
  EXPECT_EQ(campaign.GetLevelThumbnail(0)->GetFrames().size(), 0u);
  campaign.ClearCache();
  EXPECT_FALSE(campaign.GetLevel(0)->IsLoaded());
  EXPECT_EQ(campaign.GetLevelThumbnail(0)->GetFrames().size(), 1u);
  EXPECT_EQ(campaign.GetLevel(0)->GetContent().script, "a");
}

// The cache is dropped only where the archive holds everything: a modified campaign (a level
// stored by the editor, a save that failed) keeps its levels and their changes in memory.
TEST_F(Campaign, ClearingTheCacheKeepsTheLevelsOfAModifiedCampaign) {
  CCampaign campaign;
  campaign.SetFilePath(kPath);
  AddNewLevel(campaign, "stored");
  ASSERT_TRUE(campaign.Save(true));
  // Editing through GetContent does not set the modified mark. Without the SetModified call below,
  // clearing the cache would drop this change and the level would read "stored" again.
  campaign.GetLevel(0)->GetContent().script = "changed";
  campaign.SetModified();
  campaign.ClearCache();
  EXPECT_TRUE(campaign.GetLevel(0)->IsLoaded());
  EXPECT_EQ(campaign.GetLevel(0)->GetContent().script, "changed");
  // The successful save clears the mark, and only then may the cache be dropped, since the archive
  // now holds the change.
  ASSERT_TRUE(campaign.Save(false));
  campaign.ClearCache();
  EXPECT_FALSE(campaign.GetLevel(0)->IsLoaded());
  EXPECT_EQ(campaign.GetLevel(0)->GetContent().script, "changed") << "read back from the archive";
}

using wz::test::FileSizeLimit;

TEST_F(Campaign, ASaveThatCannotWriteKeepsTheOldFileAndTheModifiedMark) {
  CCampaign campaign;
  campaign.SetFilePath(kPath);
  AddNewLevel(campaign, "kept");
  ASSERT_TRUE(campaign.Save(true));
  const std::string old = ReadBytes(kNarrowPath);
  CLevelData& level = *campaign.GetLevel(0);
  // The longer script and the added thumbnail make the new archive larger than the old one, so a
  // limit of exactly the old size stops the write partway.
  level.GetContent().script = std::string(20000, 'x');
  const auto pixels = Pixels(0xff445566);
  level.SetThumbnail(pixels.data(), CLevelData::kThumbnailSide, CLevelData::kThumbnailSide);
  campaign.SetModified();
  {
    wz::test::LogCapture log;
    bool saved = true;
    {
      // The limit lasts only for this one save. The result is kept outside the block so that the
      // checks and the later save run without it.
      FileSizeLimit limit(old.size());
      saved = campaign.Save(false);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(campaign.IsModified());
    EXPECT_EQ(ReadBytes(kNarrowPath), old);
    // The failed save must leave the level's pixels in memory: the archive has no copy of them,
    // and the retry below writes them from here.
    ASSERT_NE(level.GetThumbnailPixels(), nullptr) << "the new thumbnail was lost";
    EXPECT_EQ(level.GetThumbnailPixels()[0], 0xff445566u);
    EXPECT_TRUE(log.Contains(L"lua", wz::core::LogError,
                             L"Campaign file \"" + kPath + L"\" could not be written; it keeps its old content!"));
  }
  // Once the disk has room, the same save writes both.
  ASSERT_TRUE(campaign.Save(false));
  EXPECT_FALSE(campaign.IsModified());
  const auto entries = ReadArchive(kNarrowPath);
  EXPECT_EQ(entries.count(L"1_thumbnail"), 1u);
  EXPECT_NE(entries.at(L"1").find(std::string(20000, 'x')), std::string::npos);
}

// Writes go only where the path is named inside the game or user data folder (through a link the
// user made there too), never where it is named outside or climbs out.
TEST_F(Campaign, WritesOutsideTheGameAndUserDataFoldersAreRefused) {
  wz::test::TempFolder elsewhere;
  std::filesystem::create_directories(user.Path() / "q5");
  std::filesystem::create_directories(elsewhere.Path() / "sub");
  std::filesystem::create_symlink(elsewhere.Path(), "properties/campaigns/link");
  // The link leads one folder deeper, to "sub". For the system, "sublink/../c.zcp" is a file in
  // the other folder, although by its text alone it seems to stay in the campaigns folder. Judging
  // the path by its text after removing ".." would let it pass.
  std::filesystem::create_symlink(elsewhere.Path() / "sub", "properties/campaigns/sublink");
  struct Case {
    const char* what;
    std::string path;
    bool written;
  } cases[] = {
      {"game folder", "properties/campaigns/000009.zcp", true},
      {"absolute in the game folder", (game.Path() / "x.zcp").string(), true},
      {"user data folder", (user.Path() / "q5" / "000001.zcp").string(), true},
      {"another folder", (elsewhere.Path() / "000001.zcp").string(), false},
      {"climbing out", "properties/../../" + elsewhere.Path().filename().string() + "/a.zcp", false},
      {"climbing out of a link's target", "properties/campaigns/sublink/../c.zcp", false},
      {"through a link", "properties/campaigns/link/b.zcp", true},
      {"no path", "", false},
  };
  for (const Case& c : cases) {
    wz::test::LogCapture log;
    CCampaign campaign;
    campaign.SetFilePath(wz::misc::AnsiToWide(c.path));
    AddNewLevel(campaign, "a");
    EXPECT_EQ(campaign.Save(true), c.written) << c.what;
    // The check follows links and "..", so it looks where a write would really have landed,
    // outside the game folder as well.
    EXPECT_EQ(!c.path.empty() && std::filesystem::exists(c.path), c.written) << c.what;
    EXPECT_EQ(log.ContainsText(L"lies outside the game and user data folders"), !c.written) << c.what;
  }
  // Only the file written through the link reached the other folder.
  std::vector<std::string> there;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(elsewhere.Path()))
    there.push_back(std::filesystem::relative(entry.path(), elsewhere.Path()).string());
  // A directory is iterated in no fixed order, so the names are sorted before they are compared.
  // The entry "sub" is the folder made above, and nothing may have been written into it.
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"b.zcp", "sub"}));
}

// A campaign archive, or the campaigns folder, that is a link the user made to another place: the
// campaign is saved through it, and the link stays a link to the same place.
TEST_F(Campaign, ACampaignIsSavedThroughALinkTheUserMade) {
  wz::test::TempFolder elsewhere;
  struct Case {
    const char* what;
    std::filesystem::path link;    // made here, to `target`
    std::filesystem::path target;  // what the link names
    std::filesystem::path path;    // the campaign's path, through the link
    std::filesystem::path real;    // the archive at the end of the link
  } cases[] = {
      {"a linked archive", "properties/campaigns/000005.zcp", elsewhere.Path() / "mine.zcp",
       "properties/campaigns/000005.zcp", elsewhere.Path() / "mine.zcp"},
      {"a linked campaigns folder", "properties/campaigns", elsewhere.Path() / "campaigns",
       "properties/campaigns/000006.zcp", elsewhere.Path() / "campaigns" / "000006.zcp"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left. If the campaigns folder is itself a link by then, only
    // the link is removed and not the folder it leads to.
    std::filesystem::remove_all("properties/campaigns");
    std::filesystem::create_directories("properties/campaigns");
    std::filesystem::create_directories(c.real.parent_path());
    WriteBytes(c.real.string(), ArchiveBytes({{L"header", "<?xml version=\"1.0\"?>\n<campaign freelevelfile=\"2\">"
                                                          "<level file=\"1\"/></campaign>\n"},
                                              {L"1", test::LevelDocument("a")}}));
    // The place of the link has to be empty before it is made. In the second case this removes the
    // real campaigns folder created a few lines above.
    std::filesystem::remove_all(c.link);
    if (c.link == "properties/campaigns")
      std::filesystem::create_directory_symlink(c.target, c.link);
    else
      std::filesystem::create_symlink(c.target, c.link);
    wz::test::LogCapture log;
    CCampaign campaign;
    ASSERT_TRUE(campaign.Load(c.path.wstring(), false)) << c.what;
    AddNewLevel(campaign, "b");
    EXPECT_TRUE(campaign.Save(true)) << c.what;
    EXPECT_FALSE(log.ContainsText(L"lies outside the game and user data folders")) << c.what;
    // A save that put a new file in the place of its path would turn the link into a regular file
    // and leave the real archive old. These checks and the entries read from the real archive rule
    // that out: "1" was carried over and "2" is new.
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.what;
    EXPECT_EQ(std::filesystem::read_symlink(c.link), c.target) << c.what;
    const auto entries = ReadArchive(c.real.string());
    EXPECT_EQ(entries.count(L"1"), 1u) << c.what;
    EXPECT_EQ(entries.count(L"2"), 1u) << c.what;
    CCampaign again;
    ASSERT_TRUE(again.Load(c.path.wstring(), false)) << c.what;
    EXPECT_EQ(again.EnumLevels(), 2u) << c.what;
  }
}

}  // namespace
}  // namespace q5
