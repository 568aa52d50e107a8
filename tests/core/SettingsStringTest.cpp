#include "framework/core/SettingsString.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

#include <memory>
#include <vector>

using wz::core::CSettingsConstString;
using Pooled = wz::core::CSettingsRefCountedConstString;

TEST(SettingsString, InternedTextsAreSharedAndCompareByText) {
  CSettingsConstString a(L"window"), b(std::wstring(L"win") + L"dow"), c(L"other");
  EXPECT_EQ(&a.Get(), &b.Get());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != c);
  EXPECT_TRUE(a == std::wstring_view(L"window"));
  EXPECT_EQ(CSettingsConstString().Get(), L"");
}

TEST(SettingsString, PooledValuesShareEntriesAndCountHolders) {
  const auto pooled0 = Pooled::GetPooledChars();
  const auto used0 = Pooled::GetUsedChars();
  {
    Pooled a(L"shared value");
    Pooled b(std::wstring(L"shared value"));
    EXPECT_EQ(&a.Get(), &b.Get());
    EXPECT_EQ(Pooled::GetPooledChars(), pooled0 + 13);  // 12 characters + 1, stored once
    EXPECT_EQ(Pooled::GetUsedChars(), used0 + 13);
    Pooled c = a;
    c = L"other";
    EXPECT_EQ(a.Get(), L"shared value");
    EXPECT_EQ(c.Get(), L"other");
    c = c;  // self-assignment keeps the entry
    EXPECT_EQ(c.Get(), L"other");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(c < a);  // "other" < "shared value"
    EXPECT_TRUE(a == std::wstring(L"shared value"));
  }
  // Released entries stay pooled (no collection below the thresholds) but are no longer used.
  EXPECT_EQ(Pooled::GetUsedChars(), used0);
  EXPECT_EQ(Pooled::GetPooledChars(), pooled0 + 13 + 6);
  EXPECT_EQ(Pooled().Get(), L"");
}

namespace {

// Texts of exactly `length` characters that are distinct per tag.
std::wstring TextOf(std::size_t length, int tag) {
  std::wstring t = std::to_wstring(tag) + L"#";
  t.resize(length, L'x');
  return t;
}

}  // namespace

// With 5000 pooled characters a release collects only once more than 10 percent (integer
// arithmetic) belongs to texts without holders.
TEST(SettingsString, CollectionRunsOnlyPastTheThreshold) {
  wz::test::LogCapture log;
  // Start from a pool where every entry is held.
  { Pooled flush(TextOf(5000, 0)); }
  ASSERT_EQ(Pooled::GetPooledChars(), Pooled::GetUsedChars()) << "a collection should have emptied the pool";
  const auto base = Pooled::GetPooledChars();
  ASSERT_LT(base, 100u);

  // Texts that we release: 400 characters in four texts of 99 + 1, 149 in one, 1 in one (length 0
  // is the empty text, which is always held, so use a 1-character text counted as 2).
  std::vector<std::unique_ptr<Pooled>> held;
  auto take = [&](std::size_t length, int tag) {
    held.push_back(std::make_unique<Pooled>(TextOf(length, tag)));
    return held.size() - 1;
  };
  std::size_t r400[4];
  for (int i = 0; i < 4; ++i) r400[i] = take(99, 100 + i);  // 4 x 100 pooled characters
  std::size_t r149 = take(148, 200);                          // 149
  std::size_t r2 = take(1, 300);                              // 2 characters: 549 -> 551
  // Filler held for the whole test so that exactly 5000 characters are pooled.
  const std::uint32_t sofar = Pooled::GetPooledChars();
  ASSERT_LT(sofar, 5000u);
  take(5000 - sofar - 1, 400);
  ASSERT_EQ(Pooled::GetPooledChars(), 5000u);

  for (auto i : r400) held[i].reset();
  EXPECT_EQ(Pooled::GetPooledChars(), 5000u) << "8 percent unheld must not collect";
  held[r149].reset();
  EXPECT_EQ(Pooled::GetPooledChars() - Pooled::GetUsedChars(), 549u);
  EXPECT_EQ(Pooled::GetPooledChars(), 5000u) << "549 of 5000 is 10 percent, not above";
  EXPECT_FALSE(log.ContainsText(L"CSettingsRefCountedConstString strings gc start. bytes: 5000"));
  held[r2].reset();  // 551 of 5000: 11 percent -> collect exactly the unheld texts
  EXPECT_TRUE(log.Contains(L"core", 0, L"CSettingsRefCountedConstString strings gc start. bytes: 5000"));
  EXPECT_TRUE(log.Contains(L"core", 0, L"CSettingsRefCountedConstString strings gc end. bytes: 4449"));
  EXPECT_EQ(Pooled::GetPooledChars(), 5000u - 551u);
  EXPECT_EQ(Pooled::GetPooledChars(), Pooled::GetUsedChars());
}

// Handles taken and dropped at random over texts of many lengths, with collections running
// throughout: a text that is held somewhere is always found again as the same entry (removing
// collected entries keeps every other entry reachable), each handle keeps reading its text, the
// used-characters counter matches the held texts, and no release leaves the pools past the
// collection threshold.
TEST(SettingsString, RandomHoldersKeepThePoolsConsistent) {
  { Pooled flush(TextOf(5000, 1)); }
  ASSERT_EQ(Pooled::GetPooledChars(), Pooled::GetUsedChars());
  const std::uint32_t used0 = Pooled::GetUsedChars();

  std::vector<std::wstring> vocabulary;
  for (int i = 0; i < 600; ++i) {
    const std::size_t length = i % 3 == 0 ? 8 + i % 7 : 16 + (i * 37) % 90;  // crowd a few pools
    vocabulary.push_back(L"rnd" + TextOf(length - 3, i));
  }
  std::vector<std::pair<std::unique_ptr<Pooled>, std::size_t>> held;  // handle, vocabulary index
  std::vector<int> holders(vocabulary.size(), 0);
  std::uint32_t expectedUsed = used0;

  std::uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int step = 0; step < 20000; ++step) {
    if (held.empty() || next() % 100 < 55) {
      const std::size_t v = next() % vocabulary.size();
      const std::wstring* existing = nullptr;
      for (const auto& h : held)
        if (h.second == v) existing = &h.first->Get();
      held.emplace_back(std::make_unique<Pooled>(vocabulary[v]), v);
      if (existing) {
        ASSERT_EQ(&held.back().first->Get(), existing) << "step " << step;
      }
      if (holders[v]++ == 0) expectedUsed += static_cast<std::uint32_t>(vocabulary[v].size() + 1);
    } else {
      const std::size_t i = next() % held.size();
      const std::size_t v = held[i].second;
      held[i] = std::move(held.back());
      held.pop_back();
      if (--holders[v] == 0) expectedUsed -= static_cast<std::uint32_t>(vocabulary[v].size() + 1);
      const std::uint32_t pooled = Pooled::GetPooledChars();
      const std::uint32_t used = Pooled::GetUsedChars();
      ASSERT_FALSE(pooled > 4096 && (static_cast<std::uint64_t>(pooled - used) * 100u) / pooled > 10) << "step " << step;
    }
    ASSERT_EQ(Pooled::GetUsedChars(), expectedUsed) << "step " << step;
    if (step % 1000 == 0) {
      for (const auto& h : held) ASSERT_EQ(h.first->Get(), vocabulary[h.second]) << "step " << step;
    }
  }
}
