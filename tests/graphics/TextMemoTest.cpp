// The renderer's store of laid-out texts keeps a text the second time it is laid out, so that the
// one-off layouts of a window zooming or fading in neither take memory nor push out texts that
// come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/TextMemo.h"

namespace {

using wz::graphics::CTextMemo;

CTextMemo::Key TextAt(int x, const std::wstring& text = L"Start") {
  CTextMemo::Key key;
  key.text = text;
  key.rect = wz::misc::Rect<int>(x, 200, 240, 32);
  key.flags = 1;
  return key;
}

std::vector<CTextMemo::Run> Layout(std::size_t glyphs) {
  std::vector<CTextMemo::Run> runs(1);
  runs[0].vertices.resize(6 * glyphs);
  return runs;
}

TEST(TextMemo, ATextIsKeptTheSecondTimeItIsLaidOut) {
  CTextMemo memo;
  const CTextMemo::Key key = TextAt(392);
  memo.Keep(key, Layout(5));
  EXPECT_EQ(nullptr, memo.Find(key));
  EXPECT_EQ(0u, memo.GetEntryCount());
  memo.Keep(key, Layout(5));
  const std::vector<CTextMemo::Run>* runs = memo.Find(key);
  ASSERT_NE(nullptr, runs);
  EXPECT_EQ(30u, (*runs)[0].vertices.size());
  EXPECT_EQ(1u, memo.GetEntryCount());
  // Another text is a first sighting of its own.
  memo.Keep(TextAt(392, L"Exit"), Layout(4));
  EXPECT_EQ(nullptr, memo.Find(TextAt(392, L"Exit")));
}

TEST(TextMemo, TextsLaidOutOnceLeaveTheKeptOnesInPlace) {
  CTextMemo memo;
  const CTextMemo::Key still = TextAt(392, L"Options");
  memo.Keep(still, Layout(7));
  memo.Keep(still, Layout(7));
  // A text sliding in: a new place every frame, more frames than the store keeps texts.
  for (int frame = 0; frame < 3 * static_cast<int>(CTextMemo::kMaxEntries); ++frame) {
    memo.Keep(TextAt(frame - 5000), Layout(5));
    ASSERT_NE(nullptr, memo.Find(still)) << "frame " << frame;
  }
  EXPECT_EQ(1u, memo.GetEntryCount());
}

TEST(TextMemo, ClearForgetsTheTextsLaidOutOnce) {
  CTextMemo memo;
  const CTextMemo::Key key = TextAt(10);
  memo.Keep(key, Layout(5));
  memo.Clear();
  memo.Keep(key, Layout(5));
  EXPECT_EQ(nullptr, memo.Find(key));
  memo.Keep(key, Layout(5));
  EXPECT_NE(nullptr, memo.Find(key));
}

}  // namespace
