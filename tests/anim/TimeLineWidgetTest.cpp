// The key-frame time line: frame and time arithmetic, loading and its damaged elements, the bar
// list and scrolling, key-point insertion and removal with the animations between, drags (limits,
// locks, followers, neighbours removed mid-drag), selection across bars, the scale's label step,
// labels and scrubbing, and the drawn ticks, key points and thumb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/anim/TimeLineWidget.h"
#include "framework/graphics/Font.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/anim/TimeLineTestSupport.h"

namespace {

using wz::gui::CBaseWidget;
using TL = wz::gui::CTimeLineWidget;
using IV = wz::misc::Vector<int>;

constexpr int kControl = CBaseWidget::ControlPressed;

class TimeLineTest : public wz::test::TimeLineDrawTest {
 protected:
  // A loaded time line in the owner (10 frames per second unless the element says otherwise).
  boost::intrusive_ptr<TL> Make(const std::string& attributes = "length=\"10\"", bool panels = true) {
    boost::intrusive_ptr<TL> t(new TL(L"tl", 0, 10, 5.0f));
    owner->AddWidget(t);
    EXPECT_TRUE(wz::test::LoadTimeLine(*t, attributes, panels));
    return t;
  }
  static IV KeyAt(int frame, int bar = 0) { return IV(80 + 5 * frame, 26 + 12 * bar); }
  void Press(TL& t, const IV& p, int keys = 0) {
    owner->Update();
    t.OnMouseDown(p, 0, keys, false);
  }
  static void Move(TL& t, const IV& p) { t.OnMouseMove(p, 0, true); }
  static void Release(TL& t, const IV& p) { t.OnMouseUp(p, 0, 0, true); }
  static std::vector<int> Frames(const TL::CAnimationBarWidget& bar) {
    std::vector<int> out;
    for (const auto& p : bar.GetKeyPoints()) out.push_back(p->GetFrame());
    return out;
  }
  static std::vector<std::pair<int, int>> Spans(const TL::CAnimationBarWidget& bar) {
    std::vector<std::pair<int, int>> out;
    for (const auto& a : bar.GetAnimations()) out.emplace_back(a->GetLeft()->GetFrame(), a->GetRight()->GetFrame());
    return out;
  }

};

TEST_F(TimeLineTest, TheFactoryMakesItWithItsDefaults) {
  boost::intrusive_ptr<wz::gui::CWidget> made(wz::gui::GetWidgetFactory().CreateObject(L"time_line_widget"));
  auto* t = dynamic_cast<TL*>(made.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetId(), L"");
  EXPECT_EQ(t->GetTotalFrames(), 0);
  EXPECT_EQ(t->GetFramesPerSecond(), 10);
  EXPECT_EQ(t->GetStepLine(), 5.0f);
  EXPECT_EQ(t->GetScaleOffset(), 20.0f);
  EXPECT_TRUE(t->IsDraggable());
}

TEST_F(TimeLineTest, FrameAndTimeArithmetic) {
  struct Case {
    int fps;
    const char* what;
    int in;
    float x;
    int want;
  } cases[] = {
      {30, "FrameToTime", 3, 0, 99},   {30, "TimeToFrame", 1000, 0, 30}, {7, "TimeToFrame", 500, 0, 3},
      {20, "FrameToTime", 7, 0, 350},  {10, "ByPos", 0, 17.5f, 0},       {10, "ByPos", 0, 12.5f, -1},
      {10, "ByPos", 0, 20.0f, 0},      {10, "ByPos", 0, 44.9f, 4},       {10, "ByPos", 0, 45.0f, 5},
  };
  for (const Case& c : cases) {
    TL t(L"", 100, c.fps, 5.0f);
    const std::string w = c.what;
    const int got = w == "FrameToTime" ? t.FrameToTime(c.in) : w == "TimeToFrame" ? t.TimeToFrame(c.in)
                                                                                 : t.GetFrameByPos(c.x);
    EXPECT_EQ(got, c.want) << w << " " << c.in << " " << c.x << " at " << c.fps;
  }
  TL t(L"", 100, 10, 5.0f);
  EXPECT_EQ(t.GetPosByFrame(3), 35.0f);
  // A step line no position can be divided by is refused at construction.
  for (float bad : {0.0f, -2.0f, std::nanf(""), 1e30f}) {
    TL refused(L"", 100, 10, bad);
    EXPECT_EQ(refused.GetStepLine(), 5.0f) << bad;
    EXPECT_EQ(refused.GetFrameByPos(45.0f), 5) << bad;
  }
}

TEST_F(TimeLineTest, SetCurrentFrameStoresAnyFrameAndNotifiesEveryTime) {
  auto t = Make();
  owner->Reset();
  t->SetCurrentFrame(-5, true);
  EXPECT_EQ(t->GetCurrentFrame(), -5);
  t->SetCurrentFrame(-5, true);
  t->SetCurrentFrame(7, false);
  EXPECT_EQ(t->GetCurrentFrame(), 7);
  ASSERT_EQ(owner->actions, (std::vector<std::wstring>{L"value_changed", L"value_changed"}));
  EXPECT_EQ(owner->senders[0], t.get());
}

TEST_F(TimeLineTest, LoadReadsFramesAndRate) {
  struct Case {
    const char* attributes;
    int fps;
    int total;
  } cases[] = {
      {"frames_per_second=\"0\" length=\"3\"", 20, 60},
      {"length=\"3\"", 10, 30},
      {"frames_per_second=\"25\"", 25, 0},
      {"", 10, 0},
  };
  for (const Case& c : cases) {
    auto t = Make(c.attributes);
    EXPECT_EQ(t->GetFramesPerSecond(), c.fps) << c.attributes;
    EXPECT_EQ(t->GetTotalFrames(), c.total) << c.attributes;
  }
  auto empty = Make("");
  ASSERT_NE(empty->GetHorizontalScroll(), nullptr);
  EXPECT_FLOAT_EQ(empty->GetHorizontalScroll()->GetMaxValue(), 4.0f);
}

TEST_F(TimeLineTest, DamagedElementsLoadBounded) {
  const char* cases[] = {
      "length=\"-5\"",          "length=\"nan\"",  "length=\"1e12\"",           "length=\"2147483647\"",
      "step_line=\"0\"",        "step_line=\"-3\"", "step_line=\"nan\"",        "step_line=\"1e30\"",
      "frames_per_second=\"-5\"", "frames_per_second=\"2147483647\" length=\"2147483647\"",
      "scale_offset=\"inf\"",   "length=\"600\" step_line=\"0.01\" frames_per_second=\"1000\"",
  };
  for (const char* c : cases) {
    auto t = Make(c);
    EXPECT_GE(t->GetTotalFrames(), 0) << c;
    EXPECT_LE(t->GetTotalFrames(), 36000 * 1000) << c;
    EXPECT_GT(t->GetFramesPerSecond(), 0) << c;
    EXPECT_GT(t->GetStepLine(), 0.0f) << c;
    EXPECT_TRUE(std::isfinite(t->GetScaleOffset())) << c;
    ASSERT_NE(t->AddAnimationBar(L"a", 1), nullptr) << c;
    t->GetAnimationBars()[0].first->InsertKeyPoint(3, false, 0);
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    owner->RemoveWidget(t.get());
    owner->Update();
  }
}

TEST_F(TimeLineTest, MissingPanelsAreLoggedAndTheWidgetStaysUsable) {
  auto t = Make("length=\"2\"", false);
  EXPECT_EQ(t->AddAnimationBar(L"a", 1), nullptr);
  EXPECT_EQ(t->GetScaleBar(), nullptr);
  EXPECT_EQ(t->GetTotalFrames(), 20);
  t->SetCurrentFrame(4, true);
  t->UpdateBarSizes();
  t->ScrollScale();
  t->ScrollBars();
  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(t->GetCurrentFrame(), 4);
}

TEST_F(TimeLineTest, ASecondLoadIsRefused) {
  auto t = Make("length=\"2\"");
  const std::size_t children = t->GetWidgets().size();
  EXPECT_TRUE(wz::test::LoadTimeLine(*t, "length=\"50\""));
  EXPECT_EQ(t->GetTotalFrames(), 20);
  EXPECT_EQ(t->GetWidgets().size(), children);
}

TEST_F(TimeLineTest, BarsBeforeLoadAndTheBarList) {
  TL bare(L"", 10, 10, 5.0f);
  EXPECT_EQ(bare.AddAnimationBar(L"x", 1), nullptr);
  auto t = Make();
  auto* a = t->AddAnimationBar(L"a", 7);
  auto* b = t->AddAnimationBar(L"b", 8);
  auto* c = t->AddAnimationBar(L"c", 7);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(t->EnumAnimationBars(), 3u);
  EXPECT_EQ(t->GetAnimationBarByUserData(7), a);
  EXPECT_EQ(t->GetAnimationBarByUserData(9), nullptr);
  EXPECT_EQ(a->GetSize().Y, 12.0f);
  EXPECT_EQ(a->GetSize().X, 520.0f);
  EXPECT_EQ(b->GetOffset().Y, 12.0f);
  EXPECT_EQ(c->GetOffset().Y, 24.0f);
  EXPECT_EQ(t->GetAnimationBars()[2].second->GetOffset().Y, 24.0f);
  EXPECT_EQ(t->GetAnimationBars()[2].second->GetText(), L"c");

  TL other(L"", 10, 10, 5.0f);
  EXPECT_FALSE(t->RemoveAnimationBar(nullptr));
  EXPECT_TRUE(t->RemoveAnimationBar(b));
  EXPECT_EQ(c->GetOffset().Y, 12.0f);
  t->Clear();
  EXPECT_EQ(t->EnumAnimationBars(), 0u);
}

TEST_F(TimeLineTest, AddingABarResetsTheVerticalScroll) {
  auto t = Make();
  for (int i = 0; i < 30; ++i) t->AddAnimationBar(L"r", i);
  t->GetVerticalScroll()->SetValue(100.0f);
  ASSERT_GT(t->GetVerticalScroll()->GetValue(), 0.0f);
  EXPECT_LT(t->GetBarsContainer()->GetOffset().Y, 0.0f);
  t->AddAnimationBar(L"r", 99);
  EXPECT_EQ(t->GetVerticalScroll()->GetValue(), 0.0f);
  EXPECT_EQ(t->GetBarsContainer()->GetOffset().Y, 0.0f);
}

TEST_F(TimeLineTest, ScrollingMovesScaleAndBarsByStepLinePixels) {
  auto t = Make();
  t->AddAnimationBar(L"a", 1);
  for (float v : {0.0f, 10.0f, 27.0f}) {
    t->GetHorizontalScroll()->SetValue(v);
    EXPECT_FLOAT_EQ(t->GetScaleBar()->GetOffset().X, -v * 5.0f) << v;
    EXPECT_FLOAT_EQ(t->GetBarsContainer()->GetOffset().X, -v * 5.0f) << v;
    EXPECT_FLOAT_EQ(t->GetLabelsContainer()->GetOffset().X, 0.0f) << v;
  }
  // Neither the wheel nor the arrows move the bars.
  for (wz::gui::CScrollWidget* s : {t->GetHorizontalScroll(), t->GetVerticalScroll()}) {
    const float before = s->GetValue();
    s->OnMouseWheel(IV(1, 1), -3, 0, false);
    s->OnMouseUp(IV(0, 0), 0, 0, false);
    EXPECT_EQ(s->GetValue(), before);
  }
  // The drawn range follows: 27 frames (135 pixels) scrolled, frame 23 sits at the panel's left
  // edge and the 324-pixel panel (plus the 20 pixels left of frame 0) shows up to frame 91.
  auto* drawer = t->GetScaleBar()->GetDrawer();
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->GetFirstFrame(), 23);
  EXPECT_EQ(drawer->GetLastFrame(), 91);
}

TEST_F(TimeLineTest, InsertingAndRemovingKeepsOneAnimationPerNeighbours) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  bar->InsertKeyPoint(10, false, 0);
  bar->InsertKeyPoint(30, false, 0);
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{10, 30}}));
  bar->InsertKeyPoint(20, true, 5);
  EXPECT_EQ(Frames(*bar), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{10, 20}, {20, 30}}));
  auto* twenty = bar->GetKeyPointByFrame(20);
  EXPECT_EQ(bar->InsertKeyPoint(20, false, 9), twenty);
  EXPECT_TRUE(twenty->IsInterpolate());
  EXPECT_EQ(twenty->GetUserData(), 5);
  bar->InsertKeyPoint(5, false, 0);
  bar->InsertKeyPoint(40, false, 0);
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{5, 10}, {10, 20}, {20, 30}, {30, 40}}));
  EXPECT_EQ(bar->GetNearestKeyPointByFrame(15)->GetFrame(), 10);
  EXPECT_EQ(bar->GetNearestKeyPointByFrame(4), nullptr);
  EXPECT_EQ(bar->GetKeyPointByFrame(15), nullptr);

  EXPECT_TRUE(bar->RemoveKeyPoint(twenty));
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{5, 10}, {10, 30}, {30, 40}}));
  EXPECT_TRUE(bar->RemoveKeyPoint(bar->GetKeyPointByFrame(5)));
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{10, 30}, {30, 40}}));
  EXPECT_TRUE(bar->RemoveKeyPoint(bar->GetKeyPointByFrame(40)));
  EXPECT_EQ(Spans(*bar), (std::vector<std::pair<int, int>>{{10, 30}}));
  EXPECT_FALSE(bar->RemoveKeyPoint(twenty));
  // Key points lie above the animations.
  owner->Update();
  EXPECT_GE(bar->GetKeyPoints()[0]->GetLayer(), 200u);
  EXPECT_GE(bar->GetAnimations()[0]->GetLayer(), 100u);
}

// A seeded random sequence of insertions and removals against a plain sorted set.
TEST_F(TimeLineTest, RandomEditsKeepTheSpansOfNeighbours) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  std::vector<int> model;
  unsigned seed = 12345;
  for (int step = 0; step < 2000; ++step) {
    seed = seed * 1103515245u + 12345u;
    const int frame = static_cast<int>((seed >> 16) % 40);
    if ((seed >> 8) % 3 == 0) {
      auto* p = bar->GetKeyPointByFrame(frame);
      const bool had = std::find(model.begin(), model.end(), frame) != model.end();
      ASSERT_EQ(p != nullptr, had) << step;
      if (p) {
        bar->RemoveKeyPoint(p);
        model.erase(std::find(model.begin(), model.end(), frame));
      }
    } else {
      bar->InsertKeyPoint(frame, false, 0);
      if (std::find(model.begin(), model.end(), frame) == model.end()) model.push_back(frame);
      std::sort(model.begin(), model.end());
    }
    ASSERT_EQ(Frames(*bar), model) << step;
    std::vector<std::pair<int, int>> spans;
    for (std::size_t i = 1; i < model.size(); ++i) spans.emplace_back(model[i - 1], model[i]);
    ASSERT_EQ(Spans(*bar), spans) << step;
  }
}

TEST_F(TimeLineTest, DragLimits) {
  struct Case {
    std::vector<int> frames;
    int dragged;
    int toFrame;
    int want;
  } cases[] = {
      {{50}, 50, -40, 0},  {{50}, 50, 300, 99}, {{4, 5, 6}, 5, 0, 5},  {{4, 5, 6}, 5, 90, 5},
      {{10, 20}, 20, 0, 11}, {{10, 20}, 10, 60, 19}, {{10, 20}, 10, 15, 15},
  };
  for (const Case& c : cases) {
    owner.reset(new wz::test::TimeLineOwner());
    auto t = Make();
    auto* bar = t->AddAnimationBar(L"a", 1);
    for (int f : c.frames) bar->InsertKeyPoint(f, false, 0);
    auto* p = bar->GetKeyPointByFrame(c.dragged);
    Press(*t, KeyAt(c.dragged));
    ASSERT_EQ(bar->GetSelectedKeyPoint(), p) << c.dragged;
    Move(*t, KeyAt(c.toFrame));
    EXPECT_EQ(p->GetFrame(), c.want) << c.dragged << " to " << c.toFrame;
    Release(*t, KeyAt(c.toFrame));
  }
}

TEST_F(TimeLineTest, ALockedKeyPointNeitherMovesNorReports) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  auto* p = bar->InsertKeyPoint(10, false, 0);
  p->SetLock(true);
  Press(*t, KeyAt(10));
  owner->Reset();
  Move(*t, KeyAt(14));
  EXPECT_EQ(p->GetFrame(), 10);
  EXPECT_EQ(owner->Count(L"key_point_changed"), 0);
}

TEST_F(TimeLineTest, PressDragAndReleaseReportInOrder) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  bar->InsertKeyPoint(10, false, 0);
  auto* p = bar->InsertKeyPoint(12, false, 0);
  owner->Reset();
  Press(*t, KeyAt(12));
  EXPECT_TRUE(p->IsSelected());
  EXPECT_EQ(t->GetCurrentFrame(), 12);
  Move(*t, KeyAt(15));
  Move(*t, KeyAt(15));
  Release(*t, KeyAt(15));
  EXPECT_EQ(p->GetFrame(), 15);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"value_changed", L"key_point_selected", L"key_point_changed",
                                                       L"key_point_changing_ended"}));
  for (auto* s : owner->senders) EXPECT_EQ(s, t.get());
  // A release without a move still ends the change.
  owner->Reset();
  Press(*t, KeyAt(15));
  Release(*t, KeyAt(15));
  EXPECT_EQ(owner->actions.back(), L"key_point_changing_ended");
  // A press on an animation selects it and leaves the key point's frame alone.
  owner->Reset();
  Press(*t, KeyAt(11) + IV(2, 0));
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"animation_selected"}));
  EXPECT_EQ(t->GetSelectedAnimation(), bar->GetAnimations()[0].get());
}

TEST_F(TimeLineTest, AControlDragMovesTheFollowers) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  for (int f : {10, 20, 25, 40}) bar->InsertKeyPoint(f, false, 0);
  std::vector<int> reported;
  Press(*t, KeyAt(20), kControl);
  owner->Reset();
  Move(*t, KeyAt(23));
  EXPECT_EQ(Frames(*bar), (std::vector<int>{10, 23, 28, 43}));
  EXPECT_EQ(owner->Count(L"key_point_changed"), 3);
  EXPECT_EQ(t->GetSelectedKeyPoint(), bar->GetKeyPointByFrame(23));
  Move(*t, KeyAt(16));
  EXPECT_EQ(Frames(*bar), (std::vector<int>{10, 16, 21, 36}));
  // Without Control only the pressed one moves.
  Release(*t, KeyAt(16));
  Press(*t, KeyAt(16));
  Move(*t, KeyAt(18));
  EXPECT_EQ(Frames(*bar), (std::vector<int>{10, 18, 21, 36}));
}

TEST_F(TimeLineTest, RemovingANeighbourMidDragDropsItsLimit) {
  auto t = Make();
  auto* bar = t->AddAnimationBar(L"a", 1);
  for (int f : {10, 20, 30}) bar->InsertKeyPoint(f, false, 0);
  auto* p = bar->GetKeyPointByFrame(20);
  Press(*t, KeyAt(20));
  bar->RemoveKeyPoint(bar->GetKeyPointByFrame(30));
  bar->RemoveKeyPoint(bar->GetKeyPointByFrame(10));
  Move(*t, KeyAt(95));
  EXPECT_EQ(p->GetFrame(), 95);
  Move(*t, KeyAt(0));
  EXPECT_EQ(p->GetFrame(), 0);
}

TEST_F(TimeLineTest, SelectingInOneBarDeselectsTheOthers) {
  auto t = Make();
  auto* a = t->AddAnimationBar(L"a", 1);
  auto* b = t->AddAnimationBar(L"b", 2);
  auto* pa = a->InsertKeyPoint(10, false, 0);
  auto* pb = b->InsertKeyPoint(30, false, 0);
  Press(*t, KeyAt(10, 0));
  Release(*t, KeyAt(10, 0));
  EXPECT_EQ(t->GetSelectedKeyPoint(), pa);
  Press(*t, KeyAt(30, 1));
  Release(*t, KeyAt(30, 1));
  EXPECT_FALSE(pa->IsSelected());
  EXPECT_EQ(a->GetSelectedKeyPoint(), nullptr);
  EXPECT_EQ(t->GetSelectedKeyPoint(), pb);
  EXPECT_EQ(t->GetCurrentFrame(), 30);
}

TEST_F(TimeLineTest, TheLabelStepAndTheLabels) {
  const wz::graphics::CFont* font = resources->manager->GetFont(L"tl_font");
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetStringWidth(L"00:00"), 30u);
  struct Case {
    const char* attributes;
    int step;
  } cases[] = {
      {"frames_per_second=\"20\" step_line=\"5\"", 20},
      {"frames_per_second=\"20\" step_line=\"1\"", 40},
      {"frames_per_second=\"20\" step_line=\"5\" font=\"none\"", 20},
      {"frames_per_second=\"20\" step_line=\"0.01\"", 620},
  };
  for (const Case& c : cases) {
    // A later attribute of the same name is ignored, so the font case names it first.
    auto t = Make(c.attributes);
    ASSERT_NE(t->GetScaleBar(), nullptr);
    EXPECT_EQ(t->GetScaleBar()->GetDrawer()->GetLabelStep(), c.step) << c.attributes;
  }
  struct Label {
    float seconds;
    const wchar_t* text;
  } labels[] = {{0, L"00:00"}, {75, L"01:15"}, {3725, L"62:05"}, {9.99f, L"00:09"}, {600, L"10:00"}};
  for (const Label& l : labels) EXPECT_EQ(TL::FormatScaleLabel(l.seconds), l.text) << l.seconds;
}

TEST_F(TimeLineTest, ScrubbingOnTheScale) {
  auto t = Make("length=\"10\"");
  auto* scale = t->GetScaleBar();
  struct Case {
    int x;
    int want;
  } cases[] = {{65, 0}, {80, 0}, {80 + 5 * 42 + 2, 42}, {383, 60}};
  for (const Case& c : cases) {
    owner->Reset();
    Press(*t, IV(c.x, 10));
    EXPECT_EQ(t->GetCurrentFrame(), c.want) << c.x;
    EXPECT_EQ(owner->Count(L"value_changed"), 1) << c.x;
    Release(*t, IV(c.x, 10));
  }
  // A press on the thumb sets the frame under the pointer and drags it.
  t->SetCurrentFrame(30, false);
  owner->Update();
  const float thumbX = scale->GetThumb()->GetOffset().X;
  EXPECT_FLOAT_EQ(thumbX + 2.5f, t->GetPosByFrame(30));
  Press(*t, IV(60 + 20 + 5 * 30 + 1, 5));
  EXPECT_TRUE(scale->IsDragging());
  EXPECT_EQ(t->GetCurrentFrame(), 30);
  Move(*t, IV(60 + 20 + 5 * 33, 50));
  EXPECT_EQ(t->GetCurrentFrame(), 33);
  Release(*t, IV(0, 0));
  EXPECT_FALSE(scale->IsDragging());
  // Dragged right of the end of a 2-second time line: frame 19; left of frame 0: 0.
  owner->RemoveWidget(t.get());
  auto shortLine = Make("length=\"2\"");
  Press(*shortLine, IV(85, 10));
  Move(*shortLine, IV(383, 10));
  EXPECT_EQ(shortLine->GetCurrentFrame(), 19);
  Move(*shortLine, IV(-50, 10));
  EXPECT_EQ(shortLine->GetCurrentFrame(), 0);
  Release(*shortLine, IV(-50, 10));
}

TEST_F(TimeLineTest, DraggingTheWholeWidget) {
  auto t = Make();
  Press(*t, IV(30, 150));
  Move(*t, IV(40, 155));
  EXPECT_EQ(t->GetOffset().X, 10.0f);
  EXPECT_EQ(t->GetOffset().Y, 5.0f);
  Release(*t, IV(40, 160));
  EXPECT_EQ(t->GetOffset().Y, 15.0f);
  t->SetDraggable(false);
  owner->Update();
  EXPECT_FALSE(t->OnMouseDown(IV(30, 150), 0, 0, false));
  // Moves and releases count only as broadcasts.
  EXPECT_FALSE(t->OnMouseMove(IV(1, 1), 0, false));
  EXPECT_FALSE(t->OnMouseUp(IV(1, 1), 0, 0, false));
}

TEST_F(TimeLineTest, CloseButtonReportsTimelineClose) {
  auto t = Make();
  owner->Reset();
  t->OnChildAction(L"pressed", t->GetWidget(L"button_close"));
  t->OnChildAction(L"pressed", nullptr);
  t->OnChildAction(L"unknown", t.get());
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"timeline_close"}));
}

TEST_F(TimeLineTest, TicksKeyPointsAndThumbAreDrawnAtTheirFrames) {
  auto t = Make("length=\"2\"");
  auto* bar = t->AddAnimationBar(L"a", 1);
  bar->InsertKeyPoint(3, false, 0);
  bar->InsertKeyPoint(12, false, 0);
  t->SetCurrentFrame(7, false);
  owner->Update();
  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  // Key point frames are red around their centre.
  for (int f : {3, 12}) EXPECT_EQ(At(80 + 5 * f, 26) & 0xFFFFFFu, 0xFF0000u) << f;
  EXPECT_EQ(At(80 + 5 * 3 - 4, 26) & 0xFFFFFFu, 0x202020u);
  EXPECT_EQ(At(80 + 5 * 12 + 4, 26) & 0xFFFFFFu, 0x202020u);
  // The animation between them is green from one centre to the other.
  EXPECT_EQ(At(80 + 5 * 7, 24) & 0xFFFFFFu, 0x00FF00u);
  // The thumb's blue column is centred on frame 7.
  int lo = 1000, hi = -1;
  for (int x = 80; x < 300; ++x)
    if ((At(x, 1) & 0xFFFFFFu) == 0x0000FFu) lo = std::min(lo, x), hi = std::max(hi, x);
  EXPECT_NEAR((lo + hi) / 2.0, 80 + 5 * 7, 1.0);
  // Ticks: white at frames 0..19 in the top row, none at frame 20 (the end).
  EXPECT_EQ(At(80 + 5 * 5, 3) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(At(80 + 5 * 19, 3) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_NE(At(80 + 5 * 20, 3) & 0xFFFFFFu, 0xFFFFFFu);
  // A long tick at the label frame 10 reaches below a short one.
  EXPECT_EQ(At(80 + 5 * 10, 8) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_NE(At(80 + 5 * 9, 8) & 0xFFFFFFu, 0xFFFFFFu);

  // Scrolled by 10 frames (frame f at x = 30 + 5 f) a key point at frame 6 straddles the panel's
  // left edge: its visible half is still drawn, and nothing of it left of the panel.
  owner->RemoveWidget(t.get());
  auto longer = Make("length=\"10\"");
  auto* row = longer->AddAnimationBar(L"a", 1);
  row->InsertKeyPoint(6, false, 0);
  row->InsertKeyPoint(12, false, 0);
  longer->GetHorizontalScroll()->SetValue(10.0f);
  owner->Update();
  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(61, 26) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_NE(At(58, 26) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(At(30 + 5 * 12, 26) & 0xFFFFFFu, 0xFF0000u);
}

// Every look a key point or an animation can take, each state picture in its own colour: key
// points normal (its picture tinted), pressed and so selected, selected by call, see-through,
// disabled; animations normal, assigned, pressed. The bar draws its parts itself, so this pins
// the pixels the parts' own widget drawing gives.
TEST_F(TimeLineTest, KeyPointsAndAnimationsDrawTheirStatePictures) {
  const std::uint32_t key[4] = {0xFFFF0000u, 0xFFFF8000u, 0xFF0000FFu, 0xFF808080u};
  const std::uint32_t span[4] = {0xFF00FF00u, 0xFF008000u, 0xFF00FFFFu, 0xFF404040u};
  const std::uint32_t set[4] = {0xFFFF00FFu, 0xFF800080u, 0xFFFFFF00u, 0xFF202080u};
  resources->AddPicture("tl_key4", 24, 12, [&](int x, int) { return key[x / 6]; });
  resources->AddPicture("tl_anim4", 8, 8, [&](int x, int) { return span[x / 2]; });
  resources->AddPicture("tl_anim_set4", 8, 8, [&](int x, int) { return set[x / 2]; });
  std::string xml = wz::test::TimeLineXml("length=\"10\"");
  for (const std::string id : {"tl_key", "tl_anim", "tl_anim_set"}) {
    const std::string quoted = "\"" + id + "\"";
    xml.replace(xml.find(quoted), quoted.size(), "\"" + id + "4\"");
  }
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, xml));
  boost::intrusive_ptr<TL> t(new TL(L"tl", 0, 10, 5.0f));
  owner->AddWidget(t);
  t->Load(tree.GetChild(L"w"), tree.GetChild(L"t"));
  auto* bar = t->AddAnimationBar(L"a", 1);
  ASSERT_NE(bar, nullptr);
  std::vector<TL::CKeyPointWidget*> points;
  for (int f : {2, 6, 10, 14, 18, 22}) points.push_back(bar->InsertKeyPoint(f, false, 0));
  points[0]->GetStateImage(0)->SetColor(wz::graphics::Color(128, 255, 255, 255));
  Press(*t, KeyAt(6));
  Release(*t, KeyAt(6));
  Press(*t, KeyAt(12));  // the animation from 10 to 14
  Release(*t, KeyAt(12));
  points[2]->SetSelected(true, false);
  points[3]->SetColor(wz::graphics::Color(255, 255, 255, 128));
  points[4]->DisableButton(true);
  bar->GetAnimations()[1]->SetAssigned(true);
  owner->Update();
  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
  const auto rgb = [&](int frame, int y) { return At(80 + 5 * frame, y) & 0xFFFFFFu; };
  EXPECT_EQ(rgb(2, 30), 0x800000u);  // normal, its picture tinted
  EXPECT_EQ(rgb(6, 30), 0x0000FFu);  // pressed: selected, the pressed picture
  EXPECT_EQ(rgb(10, 30), 0xFF0000u);  // selected by call: the front fades out to the normal picture
  EXPECT_EQ(rgb(14, 30), 0x8F0F0Fu);  // half see-through over the bar
  EXPECT_EQ(rgb(18, 30), 0x808080u);  // disabled
  EXPECT_EQ(rgb(22, 30), 0xFF0000u);
  EXPECT_EQ(rgb(4, 24), 0x00FF00u);  // normal animation
  EXPECT_EQ(rgb(8, 24), 0xFF00FFu);  // assigned
  EXPECT_EQ(rgb(12, 24), 0x00FFFFu);  // pressed: selected
  EXPECT_EQ(rgb(16, 24), 0x00FF00u);
  // Right after a change of state, before an update fades it, both pictures of the pair show:
  // the normal one above the pressed one.
  points[5]->SetSelected(true, false);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(rgb(22, 30), 0xFF0000u);
  points[5]->GetStateImage(0)->AddFlags(CBaseWidget::FlagHidden);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(rgb(22, 30), 0x0000FFu);
  // A child of another kind on top of the state pictures, and one state picture with a child of
  // its own: each is drawn as a widget is, in its place among the others.
  points[5]->AddWidget(new wz::gui::CImageWidget(L"tl_anim_set4", L"extra", 0, 0));
  points[1]->GetStateImage(2)->AddWidget(new wz::gui::CImageWidget(L"tl_anim4", L"extra", 0, 0));
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(rgb(22, 24), 0x800080u);
  EXPECT_EQ(rgb(22, 30), 0x0000FFu);
  EXPECT_EQ(rgb(6, 24), 0x008000u);
  EXPECT_EQ(rgb(6, 30), 0x0000FFu);
}

// The bar draws its parts itself, straight at their places where every move is by whole pixels.
// Against the parts' own widget drawing (the bar given one more child, so it draws its children as
// any widget does): whole and fractional step lines, a part drawn at its float offset, a time line
// moved by a fraction of a pixel, a turned bar.
TEST_F(TimeLineTest, TheBarsOwnDrawingGivesThePartsOwnPixels) {
  struct Case {
    const char* name;
    float step;
    bool floatRect;
    float shift;
    bool turned;
  };
  const Case cases[] = {
      {"whole steps", 5.0f, false, 0.0f, false},   {"half steps", 2.5f, false, 0.0f, false},
      {"uneven steps", 1.3f, false, 0.0f, false},  {"float offsets", 2.5f, true, 0.0f, false},
      {"moved by a fraction", 5.0f, false, 0.25f, false}, {"turned", 5.0f, false, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::intrusive_ptr<TL> t(new TL(L"tl", 0, 10, c.step));
    owner->AddWidget(t);
    ASSERT_TRUE(wz::test::LoadTimeLine(*t, "length=\"10\"", true));
    auto* bar = t->AddAnimationBar(L"a", 1);
    ASSERT_NE(bar, nullptr);
    std::vector<TL::CKeyPointWidget*> points;
    for (int f : {1, 4, 9, 13, 20, 31, 40}) points.push_back(bar->InsertKeyPoint(f, false, 0));
    points[1]->SetSelected(true, false);
    bar->GetAnimations()[2]->SetAssigned(true);
    if (c.floatRect) points[3]->AddFlags(CBaseWidget::FlagDrawFloatRect);
    if (c.shift != 0.0f) {
      t->AddFlags(CBaseWidget::FlagDrawFloatRect);
      t->SetOffset(t->GetOffset().X + c.shift, t->GetOffset().Y + c.shift);
    }
    if (c.turned) bar->SetRotation(wz::misc::MatrixRotation(0.05f));
    owner->Update();
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    const std::vector<std::uint32_t> own = pixels;
    bar->AddWidget(new wz::gui::CWidget(L"extra", 0, 0));
    Frame([&] { owner->Draw(*renderer); });
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differ += ((pixels[i] ^ own[i]) & 0xFFFFFFu) != 0;
    EXPECT_EQ(differ, 0u);
    // Something of the parts was drawn at all.
    EXPECT_NE(own, std::vector<std::uint32_t>(own.size(), own[0]));
    owner->RemoveWidget(t.get());
  }
}

// Switching an animation between its normal and assigned pictures replaces its state pictures:
// the ones it had leave it, so a see-through picture shows the bar beneath it, not the pictures
// of the states before.
TEST_F(TimeLineTest, SwitchingTheAssignedPictureLeavesNoPicturesBehind) {
  resources->AddTexture("tl_anim_half", 8, 8, 0x8000FF00u);
  std::string xml = wz::test::TimeLineXml("length=\"10\"");
  const std::string quoted = "\"tl_anim\"";
  xml.replace(xml.find(quoted), quoted.size(), "\"tl_anim_half\"");
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, xml));
  boost::intrusive_ptr<TL> t(new TL(L"tl", 0, 10, 5.0f));
  owner->AddWidget(t);
  t->Load(tree.GetChild(L"w"), tree.GetChild(L"t"));
  auto* bar = t->AddAnimationBar(L"a", 1);
  ASSERT_NE(bar, nullptr);
  for (int f : {2, 6, 10}) bar->InsertKeyPoint(f, false, 0);
  TL::CAnimationWidget* switched = bar->GetAnimations()[1].get();
  for (bool assigned : {true, false, true, false}) {
    switched->SetAssigned(assigned);
    owner->Update();
  }
  EXPECT_EQ(switched->GetWidgets().size(), 4u);
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(80 + 5 * 8, 24), At(80 + 5 * 4, 24));
  EXPECT_NE(At(80 + 5 * 4, 24) & 0xFFFFFFu, 0x00FF00u);  // the bar shows through
}

}  // namespace
