// The level editor's time line: frame 0 at 10 pixels whatever the element says, the editor's
// action protocol (a key-point press: "value_changed" then "selected"; one "key_point_changed"
// per moved key point, the dragged one first; a silent release), a bar keeping its selected key
// point, dragging the widget from its background; and both time lines end to end from their
// elements with the drawn key points and thumb read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editors/level/window/LevelTimeLineWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/anim/TimeLineTestSupport.h"

namespace {

using wz::gui::CBaseWidget;
using IV = wz::misc::Vector<int>;
using LeTL = q5::le::CTimeLineWidget;

class LevelTimeLineTest : public wz::test::TimeLineDrawTest {
 protected:
  boost::intrusive_ptr<LeTL> Make(const std::string& attributes = "length=\"10\"") {
    boost::intrusive_ptr<LeTL> t(new LeTL(L"", 0, 10, 5.0f));
    owner->AddWidget(t);
    EXPECT_TRUE(wz::test::LoadTimeLine(*t, attributes));
    return t;
  }
  // Frame f of bar b on the time line (scale offset 10).
  static IV KeyAt(int frame, int bar = 0) { return IV(70 + 5 * frame, 26 + 12 * bar); }
  void Press(wz::gui::CTimeLineWidget& t, const IV& p, int keys = 0) {
    owner->Update();
    t.OnMouseDown(p, 0, keys, false);
  }
  std::vector<int> Frames(const LeTL::CAnimationBarWidget& bar) {
    std::vector<int> out;
    for (const auto& p : bar.GetKeyPoints()) out.push_back(p->GetFrame());
    return out;
  }

};

TEST_F(LevelTimeLineTest, FrameZeroSitsTenPixelsInWhateverTheElementSays) {
  for (const char* attributes : {"length=\"10\"", "length=\"10\" scale_offset=\"40\"", "length=\"10\" scale_offset=\"0\""}) {
    auto t = Make(attributes);
    EXPECT_EQ(t->GetPosByFrame(0), 10.0f) << attributes;
    EXPECT_EQ(t->GetFrameByPos(24.0f), 2) << attributes;
    ASSERT_NE(t->GetScaleBar(), nullptr);
    EXPECT_EQ(t->GetScaleBar()->GetDrawer()->GetOffset().X, 10.0f) << attributes;
    // 100 frames + 10 / 5.
    EXPECT_FLOAT_EQ(t->GetHorizontalScroll()->GetMaxValue(), 102.0f) << attributes;
  }
}

TEST_F(LevelTimeLineTest, AKeyPointPressSetsTheFrameThenReportsSelected) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"layer", 3);
  bar->InsertKeyPoint(4, false, 0);
  auto* p = bar->InsertKeyPoint(12, false, 0);
  owner->Reset();
  Press(*t, KeyAt(12));
  ASSERT_EQ(owner->actions, (std::vector<std::wstring>{L"value_changed", L"selected"}));
  EXPECT_EQ(owner->senders[0], t.get());
  EXPECT_EQ(owner->senders[1], p);
  EXPECT_EQ(t->GetCurrentFrame(), 12);
  EXPECT_TRUE(p->IsSelected());
  // The release is silent.
  owner->Reset();
  t->OnMouseUp(KeyAt(12), 0, 0, true);
  EXPECT_TRUE(owner->actions.empty());
  // An animation press gives only "selected" with the animation, and deselects the key point's look.
  Press(*t, KeyAt(8));
  ASSERT_EQ(owner->actions, (std::vector<std::wstring>{L"selected"}));
  EXPECT_EQ(owner->senders[0], bar->GetAnimations()[0].get());
  EXPECT_FALSE(p->IsSelected());
  EXPECT_TRUE(bar->IsKeyPointSelected());
}

TEST_F(LevelTimeLineTest, AControlDragReportsEveryMovedKeyPointDraggedFirst) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"layer", 3);
  for (int f : {5, 10, 14, 20, 31}) bar->InsertKeyPoint(f, false, 0);
  auto* dragged = bar->GetKeyPointByFrame(10);
  Press(*t, KeyAt(10), CBaseWidget::ControlPressed);
  for (int to : {12, 13, 13, 11}) {
    owner->Reset();
    const int before = dragged->GetFrame();
    t->OnMouseMove(KeyAt(to), 0, true);
    if (to == before) {
      EXPECT_TRUE(owner->actions.empty()) << to;
      continue;
    }
    ASSERT_EQ(owner->actions.size(), 4u) << to;
    for (const auto& a : owner->actions) EXPECT_EQ(a, L"key_point_changed");
    EXPECT_EQ(owner->senders[0], dragged) << to;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(owner->senders[i], bar->GetKeyPoints()[i + 1].get()) << to;
    EXPECT_EQ(Frames(*bar), (std::vector<int>{5, to, to + 4, to + 10, to + 21})) << to;
  }
  // The dragged key point stays the bar's selected one and keeps its look.
  EXPECT_TRUE(dragged->IsSelected());
  t->OnMouseUp(KeyAt(11), 0, 0, true);
}

TEST_F(LevelTimeLineTest, ABarKeepsItsSelectedKeyPointWhenAnotherBarIsPressed) {
  auto t = Make();
  auto* a = t->AddAnimationBar(L"a", 1);
  auto* b = t->AddAnimationBar(L"b", 2);
  auto* pa = a->InsertKeyPoint(10, false, 0);
  auto* pb = b->InsertKeyPoint(30, false, 0);
  Press(*t, KeyAt(10, 0));
  t->OnMouseUp(KeyAt(10, 0), 0, 0, true);
  Press(*t, KeyAt(30, 1));
  t->OnMouseUp(KeyAt(30, 1), 0, 0, true);
  EXPECT_EQ(a->GetSelectedKeyPoint(), pa);
  EXPECT_FALSE(pa->IsSelected());
  EXPECT_TRUE(pb->IsSelected());
  a->RemoveKeyPoint(pa);
  EXPECT_FALSE(a->IsKeyPointSelected());
}

TEST_F(LevelTimeLineTest, APressOnTheBackgroundIsAlwaysTaken) {
  auto t = Make();
  Press(*t, IV(30, 150));
  t->OnMouseMove(IV(37, 150), 0, true);
  EXPECT_EQ(t->GetOffset().X, 7.0f);
  t->OnMouseUp(IV(37, 150), 0, 0, true);
  // Without an owner nothing drags, and the press is still taken.
  boost::intrusive_ptr<LeTL> alone(new LeTL(L"", 0, 10, 5.0f));
  EXPECT_TRUE(wz::test::LoadTimeLine(*alone, "length=\"1\" draggable=\"false\""));
  EXPECT_TRUE(alone->OnMouseDown(IV(30, 150), 0, 0, false));
  alone->OnMouseMove(IV(50, 150), 0, true);
  EXPECT_EQ(alone->GetOffset().X, 0.0f);
}

// Both time lines from their elements: a key point dragged three frames right, a Control-drag
// with followers, a drag on the scale, the close button; the drawn key points and thumb, and the
// owner's log in order.
TEST_F(LevelTimeLineTest, BothTimeLinesEndToEnd) {
  struct Variant {
    bool editor;
    float offset;
    std::vector<std::wstring> log;
  } variants[] = {
      {false, 20.0f,
       {L"value_changed", L"key_point_selected", L"key_point_changed", L"key_point_changing_ended",    // drag
        L"value_changed", L"key_point_selected", L"key_point_changed", L"key_point_changed",           // Control-drag
        L"key_point_changing_ended", L"value_changed", L"value_changed", L"timeline_close"}},
      {true, 10.0f,
       {L"value_changed", L"selected", L"key_point_changed",                                           // drag
        L"value_changed", L"selected", L"key_point_changed", L"key_point_changed",                     // Control-drag
        L"value_changed", L"value_changed", L"timeline_close"}},
  };
  for (const Variant& v : variants) {
    owner.reset(new wz::test::TimeLineOwner());
    boost::intrusive_ptr<wz::gui::CTimeLineWidget> t;
    if (v.editor) {
      t = new LeTL(L"", 0, 10, 5.0f);
    } else {
      t = dynamic_cast<wz::gui::CTimeLineWidget*>(wz::gui::GetWidgetFactory().CreateObject(L"time_line_widget"));
    }
    ASSERT_TRUE(t);
    owner->AddWidget(t);
    ASSERT_TRUE(wz::test::LoadTimeLine(*t, "length=\"4\""));
    auto key = [&](int frame, int bar) {
      return IV(60 + static_cast<int>(v.offset) + 5 * frame, 26 + 12 * bar);
    };
    auto* a = t->AddAnimationBar(L"a", 1);
    auto* b = t->AddAnimationBar(L"b", 2);
    auto* moved = a->InsertKeyPoint(6, false, 0);
    auto* lead = b->InsertKeyPoint(10, false, 0);
    auto* follower = b->InsertKeyPoint(16, false, 0);

    Press(*t, key(6, 0));
    t->OnMouseMove(key(9, 0), 0, true);
    t->OnMouseUp(key(9, 0), 0, 0, true);
    EXPECT_EQ(moved->GetFrame(), 9) << v.editor;

    Press(*t, key(10, 1), CBaseWidget::ControlPressed);
    t->OnMouseMove(key(12, 1), 0, true);
    t->OnMouseUp(key(12, 1), 0, 0, true);
    EXPECT_EQ(lead->GetFrame(), 12) << v.editor;
    EXPECT_EQ(follower->GetFrame(), 18) << v.editor;

    Press(*t, IV(60 + static_cast<int>(v.offset) + 5 * 20, 10));
    t->OnMouseMove(IV(60 + static_cast<int>(v.offset) + 5 * 25, 10), 0, true);
    t->OnMouseUp(IV(0, 0), 0, 0, true);
    EXPECT_EQ(t->GetCurrentFrame(), 25) << v.editor;

    owner->Update();
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    for (auto [frame, bar] : {std::pair<int, int>{9, 0}, {12, 1}, {18, 1}}) {
      const IV at = key(frame, bar);
      int lo = 1000, hi = -1;
      for (int x = at.X - 8; x <= at.X + 8; ++x)
        if ((At(x, at.Y) & 0xFFFFFFu) == 0xFF0000u) lo = std::min(lo, x), hi = std::max(hi, x);
      EXPECT_NEAR((lo + hi) / 2.0, at.X, 1.0) << v.editor << " frame " << frame;
    }
    int lo = 1000, hi = -1;
    for (int x = 60; x < 380; ++x)
      if ((At(x, 1) & 0xFFFFFFu) == 0x0000FFu) lo = std::min(lo, x), hi = std::max(hi, x);
    EXPECT_NEAR((lo + hi) / 2.0, 60 + v.offset + 5 * 25, 1.0) << v.editor;

    t->OnChildAction(L"pressed", t->GetWidget(L"button_close"));
    EXPECT_EQ(owner->actions, v.log) << v.editor;
  }
}

}  // namespace
