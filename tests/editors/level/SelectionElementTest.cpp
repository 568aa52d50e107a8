// The level's selection element: ids from children of any name, written back as "o" elements in
// order, through the level document; damaged documents with selections read without harm.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/data/LevelData.h"

namespace {

using q5::le::CLevelData;

// The first selection mixes child names, leaves out one id and repeats another, so lost, merged or
// reordered entries all show.
const char kLevel[] =
    "<?xml version=\"1.0\"?>\n<level>"
    "<selection id=\"first\"><o id=\"a\"/><object id=\"b c\"/><o/><x id=\"a\"/></selection>"
    "<selection id=\"empty\"/>"
    "<selection><o id=\"nameless\"/></selection>"
    "</level>";

TEST(SelectionElement, ChildrenOfAnyNameGiveIdsWrittenBackAsOElementsInOrder) {
  CLevelData level;
  // The size leaves out the terminating zero of the array, which is not part of the document.
  ASSERT_TRUE(level.LoadContent(kLevel, sizeof kLevel - 1));
  const auto& selections = level.GetContent().selections;
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[0].id, L"first");
  // The list is no set: a child without an id keeps its place as an empty string, and the repeated
  // "a" stays twice.
  EXPECT_EQ(selections[0].objectIds, (std::vector<std::wstring>{L"a", L"b c", L"", L"a"}));
  EXPECT_EQ(selections[1].id, L"empty");
  EXPECT_TRUE(selections[1].objectIds.empty());
  EXPECT_EQ(selections[2].id, L"");
  EXPECT_EQ(selections[2].objectIds, std::vector<std::wstring>{L"nameless"});

  const std::string written = level.GetContent().SaveDocument();
  const std::size_t first = written.find("<selection id=\"first\"");
  ASSERT_NE(first, std::string::npos) << written;
  std::size_t at = first;
  for (const char* id : {"a", "b c", "", "a"}) {
    at = written.find(std::string("<o id=\"") + id + "\" />", at);
    ASSERT_NE(at, std::string::npos) << id << "\n" << written;
    // Steps past the hit, so the next search cannot find the same element again and the second "a"
    // needs an element of its own.
    ++at;
  }
  EXPECT_LT(at, written.find("<selection id=\"empty\"")) << "in order, inside their selection";
  EXPECT_EQ(written.find("<object"), std::string::npos);

  CLevelData again;
  ASSERT_TRUE(again.LoadContent(written.data(), written.size()));
  ASSERT_EQ(again.GetContent().selections.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again.GetContent().selections[i].id, selections[i].id) << i;
    EXPECT_EQ(again.GetContent().selections[i].objectIds, selections[i].objectIds) << i;
  }
}

TEST(SelectionElement, DamagedDocumentsReadWithoutHarm) {
  // The fixed seed gives the same damage on each run, so the round number in a failure message is
  // enough to repeat it.
  std::mt19937 random(1170);
  const std::string good(kLevel);
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = good;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0: damaged[at] = static_cast<char>(random() % 256); break;
        case 1: damaged.erase(at, 1 + random() % 8); break;
        default: damaged.resize(at); break;
      }
      // An erase or cut at position 0 can leave nothing, and the next change would then take a
      // remainder by zero.
      if (damaged.empty()) damaged = "<";
    }
    CLevelData level;
    // The result is ignored because a damaged document may well be refused. Whatever content is
    // left must still be written as a document that loads with the same number of selections.
    level.LoadContent(damaged.data(), damaged.size());
    const std::string written = level.GetContent().SaveDocument();
    CLevelData again;
    EXPECT_TRUE(again.LoadContent(written.data(), written.size())) << "round " << round;
    EXPECT_EQ(again.GetContent().selections.size(), level.GetContent().selections.size()) << "round " << round;
  }
}

}  // namespace
