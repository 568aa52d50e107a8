// The renderer stores' hash index against std::multimap, under inserts, lookups and removals that
// crowd a few codes (long probe runs that wrap round the table and close up on removal).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "framework/graphics/HashSlots.h"

namespace {

using wz::graphics::CHashSlots;

// Every value the reference holds under `hash` is found, and nothing else.
void ExpectSame(CHashSlots<int>& index, const std::multimap<std::size_t, int>& reference, std::size_t hash,
                int probeValues) {
  for (int v = 0; v < probeValues; ++v) {
    bool expected = false;
    for (auto [it, end] = reference.equal_range(hash); it != end; ++it) expected = expected || it->second == v;
    const int* found = index.Find(hash, [v](int value) { return value == v; });
    ASSERT_EQ(found != nullptr, expected) << "hash " << hash << " value " << v;
    if (found) {
      EXPECT_EQ(*found, v);
    }
  }
}

TEST(HashSlots, AgreesWithAMultimapUnderRandomChanges) {
  struct Case {
    std::size_t codes;  // distinct hash codes in play
    int values;         // distinct values per code
    int steps;
  };
  // Few codes: long runs of one code. Many: growth, and runs of different codes meeting.
  for (const Case& c : {Case{3, 40, 4000}, Case{200, 4, 6000}, Case{5000, 2, 8000}}) {
    CHashSlots<int> index;
    std::multimap<std::size_t, int> reference;
    std::mt19937 random(static_cast<unsigned>(c.codes));
    std::vector<std::size_t> codes;
    for (std::size_t i = 0; i < c.codes; ++i) codes.push_back(static_cast<std::size_t>(random()) * 2654435761u);
    for (int step = 0; step < c.steps; ++step) {
      const std::size_t hash = codes[random() % codes.size()];
      const int value = static_cast<int>(random() % static_cast<unsigned>(c.values));
      bool held = false;
      for (auto [it, end] = reference.equal_range(hash); it != end; ++it) held = held || it->second == value;
      if (random() % 3 == 0 || held) {
        index.Erase(hash, value);
        for (auto [it, end] = reference.equal_range(hash); it != end; ++it)
          if (it->second == value) {
            reference.erase(it);
            break;
          }
      } else {
        index.Insert(hash, value);
        reference.emplace(hash, value);
      }
      ASSERT_EQ(index.Size(), reference.size());
      if (step % 97 == 0)
        for (std::size_t h : codes) ExpectSame(index, reference, h, c.values);
    }
    for (std::size_t h : codes) ExpectSame(index, reference, h, c.values);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(codes[0], [](int) { return true; }), nullptr);
  }
}

TEST(HashSlots, ErasingWhatIsNotThereChangesNothing) {
  CHashSlots<int> index;
  index.Erase(7, 1);  // empty
  index.Insert(7, 1);
  index.Insert(7, 2);
  index.Erase(7, 3);
  index.Erase(8, 1);
  EXPECT_EQ(index.Size(), 2u);
  EXPECT_NE(index.Find(7, [](int v) { return v == 1; }), nullptr);
  EXPECT_NE(index.Find(7, [](int v) { return v == 2; }), nullptr);
}

}  // namespace
