// Damaged campaign files through the registry's load and the lazy level reads: every truncation
// and seeded random damage of an archive (its directory, its sizes, its header's XML) and of the
// index "misc.xml". Nothing may crash, hang or read past a buffer (the sanitizers watch); what
// loads stays usable.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "framework/core/SimpleArchiveFSReader.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/data/CampaignSupport.h"

namespace q5 {
namespace {

using le::CCampaign;
using le::CCampaigns;

using CampaignFuzz = test::GameFolderTest;

const char* const kArchivePath = "properties/campaigns/000001.zcp";
const char* const kInfoPath = "properties/campaigns/misc.xml";

// With what a hand adds: a document type with an entity, a comment, an instruction, CDATA.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE campaign [<!ENTITY who \"fuzz\">]>\n<!-- by hand -->\n"
    "<campaign ulevelid=\"3\" id=\"&who;\" average_rating=\"2.5\" "
    "flags=\"3\" guid=\"abc\" bonus_brick_template=\"b\" last_update=\"2024 1 2 3 4 5\" min_version=\"1 2\" "
    "freelevelfile=\"3\" >\n<?note first?>\n<level id=\"a\" name=\"A\" background=\"x\" file=\"1\" />\n"
    "<![CDATA[ <between/> ]]>\n<level id=\"b\" name=\"B\" background=\"y\" file=\"2\" />\n</campaign>\n";

std::string ArchiveWithHeader(const std::string& header) {
  return test::ArchiveBytes({{L"1", test::LevelDocument("one")},
                             {L"1_thumbnail", std::string("\xFF\xD8\xFF not a picture", 18)},
                             {L"2", test::LevelDocument("two")},
                             {L"header", header}});
}

// Loads the registry over the files as they are and uses what it lists; the number listed.
unsigned LoadAndUse() {
  CCampaigns campaigns;
  campaigns.Load();
  for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i) {
    CCampaign* campaign = campaigns.GetCampaign(i);
    for (unsigned l = 0; l < campaign->EnumLevels(); ++l) (void)campaign->GetLevel(static_cast<int>(l))->GetContent();
    campaign->LoadLevelsThumbnails();
    (void)campaign->GetLevelThumbnail(0);
  }
  // The counters stay usable whatever the index said.
  (void)campaigns.MakeFilePath();
  campaigns.NextCampaignId();
  return campaigns.EnumCampaigns();
}

TEST_F(CampaignFuzz, EveryTruncationOfAnArchive) {
  const std::string whole = ArchiveWithHeader(kHeader);
  test::WriteBytes(kArchivePath, whole);
  ASSERT_EQ(LoadAndUse(), 1u);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    test::WriteBytes(kArchivePath, whole.substr(0, size));
    LoadAndUse();
  }
}

TEST_F(CampaignFuzz, RandomDamageOfAnArchive) {
  const std::string whole = ArchiveWithHeader(kHeader);
  const std::size_t directoryEnd =
      wz::misc::CSimpleArchiveFSReader::kHeaderSize + static_cast<unsigned char>(whole[4]) +
      256u * static_cast<unsigned char>(whole[5]);
  ASSERT_LT(directoryEnd, whole.size());
  // No damaged archive costs much more than the whole one, in bytes of the archive read and
  // inflated: no damaged load takes more than twice the bytes of a load of the whole archive, which
  // does the most work; one read that ran away on a damaged size would take far more.
  const auto loadWork = [] {
    const wz::misc::CSimpleArchiveFSReader::Work before = wz::misc::CSimpleArchiveFSReader::GetWork();
    LoadAndUse();
    const wz::misc::CSimpleArchiveFSReader::Work after = wz::misc::CSimpleArchiveFSReader::GetWork();
    return (after.bytesRead - before.bytesRead) + (after.bytesInflated - before.bytesInflated);
  };
  test::WriteBytes(kArchivePath, whole);
  const std::uint64_t wholeWork = loadWork();
  ASSERT_GT(wholeWork, 0u);
  std::mt19937 random(53);
  std::uint64_t mostWork = 0;
  int mostRound = -1;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    switch (round % 3) {
      case 0: {  // the directory: names, offsets and sizes
        bytes = whole;
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int h = 0; h < hits; ++h) bytes[random() % directoryEnd] = static_cast<char>(random());
        break;
      }
      case 1: {  // one size field set to a value near a limit
        bytes = whole;
        static const std::uint32_t kValues[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
        const std::size_t fields = (directoryEnd - 4) / 4;
        const std::size_t at = 4 + 4 * (random() % fields);
        const std::uint32_t value = kValues[random() % 6];
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        break;
      }
      default: {  // the header's XML, stored intact in a sound archive
        std::string header = kHeader;
        const int hits = 1 + static_cast<int>(random() % 6);
        for (int h = 0; h < hits; ++h) {
          const std::size_t at = random() % header.size();
          switch (random() % 3) {
            case 0: header[at] = static_cast<char>(random()); break;
            case 1: header.erase(at, 1 + random() % 8); break;
            default: header.insert(at, std::string(1 + random() % 4, "<>\"=/ &x9-"[random() % 10])); break;
          }
        }
        bytes = ArchiveWithHeader(header);
      }
    }
    test::WriteBytes(kArchivePath, bytes);
    const std::uint64_t work = loadWork();
    if (work > mostWork) {
      mostWork = work;
      mostRound = round;
    }
  }
  EXPECT_LE(mostWork, 2 * wholeWork) << "round " << mostRound << " read and inflated " << mostWork
                                     << " bytes, a load of the whole archive " << wholeWork;
}

TEST_F(CampaignFuzz, TruncationsAndRandomDamageOfTheIndex) {
  const std::string whole =
      "<?xml version=\"1.0\"?>\r\n<CampaignsInfo ucampaignid=\"12\" uidfilename=\"34\">\r\n</CampaignsInfo>\r\n";
  test::WriteBytes(kInfoPath, whole);
  {
    CCampaigns campaigns;
    campaigns.Load();
    ASSERT_EQ(campaigns.GetCampaignIdCounter(), 12);
    ASSERT_EQ(campaigns.GetFileNumberCounter(), 34);
  }
  for (std::size_t size = 0; size < whole.size(); ++size) {
    test::WriteBytes(kInfoPath, whole.substr(0, size));
    LoadAndUse();
  }
  std::mt19937 random(530);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = whole;
    const int hits = 1 + static_cast<int>(random() % 5);
    for (int h = 0; h < hits; ++h) {
      const std::size_t at = random() % bytes.size();
      if (random() % 2)
        bytes[at] = static_cast<char>(random());
      else
        bytes.insert(at, std::string(1 + random() % 3, "9-0x\"<>"[random() % 7]));
    }
    test::WriteBytes(kInfoPath, bytes);
    LoadAndUse();
  }
  // The largest counter: the next file name is taken, and no number is handed out twice.
  test::WriteBytes(kInfoPath, "<?xml version=\"1.0\"?>\n<CampaignsInfo ucampaignid=\"2147483647\" "
                              "uidfilename=\"2147483646\"/>\n");
  CCampaigns campaigns;
  campaigns.Load();
  EXPECT_EQ(campaigns.MakeFilePath(), L"properties/campaigns/2147483646.zcp");
  EXPECT_EQ(campaigns.MakeFilePath(), L"");
  EXPECT_EQ(campaigns.NextCampaignId(), 2147483647);
}

}  // namespace
}  // namespace q5
