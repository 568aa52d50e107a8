// The background time line: the time text, adding key points and the segments they split, key
// point drags bounded by the neighbours, the wheel's zoom steps and the scroll bar, segment
// selection at a key point's time, the geometry of thumb, key points and ticks read back from
// pixels, the press regions (close button, upper half, strip drag), a line without length, the
// labels a too wide step line leaves out, a drag outliving Clear, and damaged layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/gui/WidgetFactory.h"
#include "tests/editors/background/TimeLineRig.h"

namespace {

using q5::bge::CTimeLineWidget;
using wz::gui::CBaseWidget;
using wz::misc::Vector;

// Drives a time line through its setters and mouse handlers and checks it in three ways: by its
// getters, by the actions its owner records, and by pixels read back from a drawn frame. Where a
// layout is needed, a test calls LoadStandard or Load first, which puts a new line into timeLine
// and empties the recorded actions. Expected columns come from X(), which reads the line's current
// offset, scale and step line, so it must be asked after those are set. Exact action lists are
// compared only after clearing what earlier steps recorded.
class BackgroundTimeLineTest : public wz::test::TimeLineRig {
 protected:
  // Segments as "start-end" texts with "s" for selected and "a" for animated.
  std::vector<std::string> Segments() const {
    std::vector<std::string> out;
    for (const CTimeLineWidget::AnimationSegment& s : timeLine->GetSegments()) {
      char text[64];
      // %g drops trailing zeros and keeps six significant digits, so 5.0f reads "5" while 9.9995f
      // still reads "9.9995"; the expected texts rely on both.
      std::snprintf(text, sizeof text, "%g-%g%s%s", s.start->time, s.end->time, s.selected ? "s" : "",
                    s.animated ? "a" : "");
      out.push_back(text);
    }
    return out;
  }
  // White pixels in rows [y0, y1) across the scale.
  int White(int y0, int y1) const {
    int n = 0;
    // Columns 10 to 609 are the scale of a 620 wide line, so white elsewhere does not count. The
    // rig's pictures hold no white, which leaves ticks and label text.
    for (int y = y0; y < y1; ++y)
      for (int x = 10; x < 610; ++x) n += At(x, y) == 0xFFFFFFu ? 1 : 0;
    return n;
  }
  // The margin is static, a value of the class and not of timeLine, so it can be asked without an
  // instance.
  float G() const { return CTimeLineWidget::CScaleWidget::GetLabelMargin(); }
  // The screen column of X(t) when the time line is at the origin.
  float X(float t) const { return 10.0f + G() + (t - timeLine->GetTimeOffset()) * timeLine->GetStepLine() / timeLine->GetScale(); }
  // The index counts key points in time order and must be below their number, as advance does not
  // stop at the end. The offset is already in the time line's coordinates, so the scale's 10 is
  // not added as it is for the thumb.
  float KeyPointCentre(int index) const {
    auto it = timeLine->GetKeyPoints().begin();
    std::advance(it, index);
    return it->widget->GetOffset().X + it->widget->GetSize().X / 2.0f;
  }
};

// Hundredths are cut off, not rounded: 59.999 gives 99 and does not carry into the next minute.
// Minutes do not roll over into hours, so 3725.5 s is 62 x 60 + 5.5 and reads 62:05:50, and from
// 6000 s on the field grows to three digits. Negative times and NaN read as zero.
TEST_F(BackgroundTimeLineTest, FormatTimeWritesMinutesSecondsAndHundredths) {
  struct Case {
    float t;
    const wchar_t* text;
  } const cases[] = {{0.0f, L"00:00:00"},   {59.999f, L"00:59:99"},  {83.456f, L"01:23:45"},
                     {600.0f, L"10:00:00"}, {3725.5f, L"62:05:50"},  {6000.0f, L"100:00:00"},
                     {-3.0f, L"00:00:00"},  {NAN, L"00:00:00"},      {9.05f, L"00:09:05"}};
  for (const Case& c : cases) EXPECT_EQ(CTimeLineWidget::FormatTime(c.t), c.text) << c.t;
}

TEST_F(BackgroundTimeLineTest, TheLabelMarginIsHalfTheWidestLabel) {
  LoadStandard();
  // Eight characters of 8 pixels make a 64 wide label, and half of that is 32. The margin leaves
  // room for the left half of a label centred on time zero.
  EXPECT_FLOAT_EQ(G(), 32.0f);
  EXPECT_EQ(timeLine->GetScaleWidget()->GetOffset(), Vector<float>(10.0f, 0.0f));
  EXPECT_FLOAT_EQ(timeLine->GetScaleWidget()->GetSize().X, 600.0f);
}

// accepted[i] is the answer expected for times[i], so both lists need the same length. The
// segments are compared once, after the last time was added.
struct AddCase {
  const char* name;
  std::vector<float> times;
  std::vector<bool> accepted;
  std::vector<std::string> segments;
};

// The cases pin a one-sided tolerance: 10.0005 is refused as too close after 10, yet 9.9995 is
// accepted before it and makes a segment of its own. A single key point makes no segment, which is
// why adding 3 twice leaves the list empty.
TEST_F(BackgroundTimeLineTest, AddKeyPointInsertsInOrderAndSplitsSegments) {
  const AddCase cases[] = {
      {"0 5 10", {0, 5, 10}, {true, true, true}, {"0-5", "5-10"}},
      {"0 5 10 then 7", {0, 5, 10, 7}, {true, true, true, true}, {"0-5", "5-7", "7-10"}},
      {"10.0005 after 10", {0, 10, 10.0005f}, {true, true, false}, {"0-10"}},
      {"9.9995 before 10", {0, 10, 9.9995f}, {true, true, true}, {"0-9.9995", "9.9995-10"}},
      {"5 then 2", {5, 2}, {true, true}, {"2-5"}},
      {"before every segment", {5, 8, 1}, {true, true, true}, {"1-5", "5-8"}},
      {"the same time twice", {3, 3}, {true, false}, {}},
      {"NaN", {NAN}, {false}, {}},
  };
  for (const AddCase& c : cases) {
    LoadStandard();
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      // Cleared before each add, so that the lists below show what this one call reported: one
      // selection when accepted, nothing when refused.
      owner->actions.clear();
      EXPECT_EQ(timeLine->AddKeyPoint(c.times[i]), c.accepted[i]) << c.name << " #" << i;
      if (c.accepted[i]) {
        EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"key_point_selected"}) << c.name;
        EXPECT_FLOAT_EQ(timeLine->GetSelectedKeyPointTime(), c.times[i]) << c.name;
      } else {
        EXPECT_TRUE(owner->actions.empty()) << c.name;
      }
    }
    EXPECT_EQ(Segments(), c.segments) << c.name;
    // Accepted times start at 0, so -1 lets the first one pass; after it each time must be
    // strictly greater than the one before.
    float last = -1.0f;
    for (const auto& k : timeLine->GetKeyPoints()) {
      EXPECT_GT(k.time, last) << c.name;
      last = k.time;
    }
  }
}

// Time 6 lies in segment 5-10, which gets both flags. Adding 7 cuts it into 5-7 and 7-10, and both
// must keep them. The new point becomes the selected one, at index 2 of 0, 5, 7, 10.
TEST_F(BackgroundTimeLineTest, ASplitSegmentHandsItsFlagsToBothHalves) {
  LoadStandard();
  for (float t : {0.0f, 5.0f, 10.0f}) timeLine->AddKeyPoint(t);
  timeLine->MarkAnimationAt(6.0f);
  timeLine->SelectAnimationAt(6.0f);
  timeLine->AddKeyPoint(7.0f);
  EXPECT_EQ(Segments(), (std::vector<std::string>{"0-5", "5-7sa", "7-10sa"}));
  EXPECT_EQ(timeLine->GetSelectedKeyPointIndex(), 2);
  EXPECT_FLOAT_EQ(timeLine->GetSelectedAnimationTime(), 7.0f);  // the old record now starts at 7
}

TEST_F(BackgroundTimeLineTest, SelectAndMarkAtAKeyPointsTime) {
  LoadStandard();
  for (float t : {0.0f, 5.0f, 10.0f}) timeLine->AddKeyPoint(t);
  owner->actions.clear();
  // Selecting needs a time strictly inside a segment: 5 is the end of one and the start of the
  // next, so nothing is selected and the time reads -1. Marking at the same 5 takes the segment
  // that starts there, and reports no action.
  timeLine->SelectAnimationAt(5.0f);
  EXPECT_TRUE(owner->actions.empty());
  EXPECT_FLOAT_EQ(timeLine->GetSelectedAnimationTime(), -1.0f);
  timeLine->MarkAnimationAt(5.0f);
  EXPECT_EQ(Segments(), (std::vector<std::string>{"0-5", "5-10a"}));
  EXPECT_TRUE(owner->actions.empty());
  timeLine->SelectAnimationAt(2.5f);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"animation_selected"});
  // The selected animation is named by the start of its segment, so picking 2.5 in 0-5 reads back
  // as 0.
  EXPECT_FLOAT_EQ(timeLine->GetSelectedAnimationTime(), 0.0f);

  owner->actions.clear();
  // A time 0.0005 off still finds the key point at 5, and the value then takes the key point's own
  // time, not the one asked for.
  timeLine->SelectKeyPointAt(5.0005f);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"key_point_selected", L"value_changed"}));
  EXPECT_EQ(timeLine->GetSelectedKeyPointIndex(), 1);
  EXPECT_FLOAT_EQ(timeLine->GetValue(), 5.0f);
  timeLine->SetSelectedKeyPointTime(6.0f);
  EXPECT_FLOAT_EQ(timeLine->GetSelectedKeyPointTime(), 6.0f);
  // Without a selection the index and the time both read -1, and setting the time must not create
  // a key point.
  timeLine->Clear();
  EXPECT_EQ(timeLine->GetSelectedKeyPointIndex(), -1);
  EXPECT_FLOAT_EQ(timeLine->GetSelectedKeyPointTime(), -1.0f);
  timeLine->SetSelectedKeyPointTime(3.0f);  // no selection: nothing
  EXPECT_TRUE(timeLine->GetKeyPoints().empty());
}

struct DragCase {
  const char* name;
  int index;     // key point of 0, 2, 5 pressed
  float toTime;  // where the pointer goes
  float stops;   // where it stops
};

TEST_F(BackgroundTimeLineTest, ADraggedKeyPointStopsAtItsNeighboursAndTheEnds) {
  const DragCase cases[] = {
      {"middle right past 5", 1, 9.0f, 5.0f},  {"middle left past 0", 1, -3.0f, 0.0f},
      {"middle inside", 1, 3.4f, 3.4f},        {"first below 0", 0, -5.0f, 0.0f},
      {"last past the length", 2, 200.0f, 10.0f},
  };
  for (const DragCase& c : cases) {
    Load("timeline_template=\"tl\" width=\"620\" length=\"10\" scale=\"0.1\" step_line=\"5\"");
    for (float t : {0.0f, 2.0f, 5.0f}) timeLine->AddKeyPoint(t);
    owner->actions.clear();
    const int y = 16;  // the key points stand on the scale's lower edge
    Press(static_cast<int>(std::lround(KeyPointCentre(c.index))), y);
    EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"key_point_selected", L"value_changed"})) << c.name;
    EXPECT_EQ(timeLine->GetSelectedKeyPointIndex(), c.index) << c.name;
    owner->actions.clear();
    Move(static_cast<int>(std::lround(X(c.toTime))), y);
    // The second move goes to the same column as the first, and the expected list shows that it is
    // reported again although the time stays the same.
    Move(static_cast<int>(std::lround(X(c.toTime))), y);
    EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"key_point_changed", L"value_changed", L"key_point_changed",
                                                         L"value_changed"}))
        << c.name;
    EXPECT_NEAR(timeLine->GetSelectedKeyPointTime(), c.stops, 0.02f) << c.name;
    EXPECT_NEAR(timeLine->GetValue(), c.stops, 0.02f) << c.name;
    // The release is far from the key point at column 0, and must still be taken and end the drag.
    EXPECT_TRUE(Release(0, y)) << c.name;
    EXPECT_FALSE(timeLine->IsKeyPointDragged()) << c.name;
  }
}

// A negative delta zooms out. The step depends on the direction at 1: going up from 1.0 leads to
// 2.0, going down leads to 0.9. At the limits 0.1 and 60 the scale stays put, but the wheel is
// still reported as handled.
TEST_F(BackgroundTimeLineTest, TheWheelZoomsInTenthsBelowOneAndWholeStepsAbove) {
  struct Case {
    float from;
    int delta;
    std::vector<float> steps;
  } const cases[] = {
      {0.9f, -1, {1.0f, 2.0f, 3.0f}}, {2.0f, 1, {1.0f, 0.9f, 0.8f}},
      {0.2f, 1, {0.1f, 0.1f}},        {59.0f, -1, {60.0f, 60.0f}},
  };
  for (const Case& c : cases) {
    LoadStandard("", "plain");
    timeLine->SetScale(c.from);
    for (float want : c.steps) {
      EXPECT_TRUE(timeLine->OnMouseWheel(IV(5, 5), c.delta, 0, false));
      EXPECT_FLOAT_EQ(timeLine->GetScale(), want) << c.from;
    }
  }
}

class WheelCounter : public wz::gui::CWidget {
 public:
  // It asks for wheel broadcasts and is made large, so that a count of zero means the time line
  // kept the turn to itself and not that the pointer missed the child.
  WheelCounter() : CWidget(L"counter", 9, BroadcastOnMouseWheel) { SetSize(1000, 1000); }
  bool OnMouseWheel(const wz::misc::Vector<int>&, int, int, bool) override {
    ++wheels;
    return true;
  }
  int wheels = 0;
};

TEST_F(BackgroundTimeLineTest, TheWheelNeverReachesChildrenAndReturnsTheViewToTimeZero) {
  // At scale 1 the page holds 120 s; a length of 1000 leaves room to scroll, so the offset of 30
  // is accepted and there is something to return from.
  LoadStandard("length=\"1000\"");
  boost::intrusive_ptr<WheelCounter> counter(new WheelCounter());
  timeLine->AddWidget(counter);
  timeLine->SetTimeOffset(30.0f);
  EXPECT_FLOAT_EQ(timeLine->GetTimeOffset(), 30.0f);
  // One step out and one step back, with both values of the last argument. The offset and the
  // scroll bar's value must come back to zero together.
  EXPECT_TRUE(timeLine->OnMouseWheel(IV(50, 5), -1, 0, false));
  EXPECT_TRUE(timeLine->OnMouseWheel(IV(50, 5), 1, 0, true));
  EXPECT_EQ(counter->wheels, 0);
  EXPECT_FLOAT_EQ(timeLine->GetTimeOffset(), 0.0f);
  EXPECT_FLOAT_EQ(timeLine->GetScrollBar()->GetValue(), 0.0f);
}

TEST_F(BackgroundTimeLineTest, TheScrollBarHidesWhenThePageHoldsTheWholeLength) {
  // Page: 600 / 5 x scale seconds.
  struct Case {
    float length, scale;
    bool hidden;
  } const cases[] = {{120, 1, true}, {121, 1, false}, {100, 0.5f, false}, {60, 0.5f, true}, {1000, 8, false}, {1000, 9, true}};
  // A length equal to the page counts as fitting: 120 s hides the bar and 121 s shows it. At scale
  // 8 the page is 960 s, short of 1000, and at scale 9 it is 1080 s.
  for (const Case& c : cases) {
    LoadStandard();
    timeLine->SetLength(c.length);
    timeLine->SetScale(c.scale);
    // Hidden means both low flag bits are set and shown means neither is, so a bar with just one
    // of them fails here.
    const unsigned flags = timeLine->GetScrollBar()->GetFlags() & 3u;
    EXPECT_EQ(flags, c.hidden ? 3u : 0u) << c.length << " " << c.scale;
    EXPECT_FLOAT_EQ(timeLine->GetScrollBar()->GetMaxValue(), c.length);
  }
}

TEST_F(BackgroundTimeLineTest, ThumbAndKeyPointsStandAtXOfTheirTimes) {
  struct Case {
    float offset, scale;
    int step;
  } const cases[] = {{0, 1, 5}, {2.5f, 1, 5}, {10, 0.5f, 8}, {40, 3, 12}};
  for (const Case& c : cases) {
    LoadStandard("length=\"600\" step_line=\"" + std::to_string(c.step) + "\"", "plain");
    timeLine->SetScale(c.scale);
    timeLine->SetTimeOffset(c.offset);
    for (float t : {c.offset + 1.0f, c.offset + 7.0f, c.offset + 20.0f}) timeLine->AddKeyPoint(t);
    timeLine->SetValue(c.offset + 3.0f);
    const auto& thumb = timeLine->GetThumb();
    // The thumb's offset is relative to the scale, which itself starts at 10, so that 10 is added
    // before comparing with X().
    EXPECT_NEAR(10.0f + thumb->GetOffset().X + thumb->GetSize().X / 2.0f, X(c.offset + 3.0f), 0.001f);
    int i = 0;
    for (float t : {c.offset + 1.0f, c.offset + 7.0f, c.offset + 20.0f}) EXPECT_NEAR(KeyPointCentre(i++), X(t), 0.001f);
    // Read back: thumb red, key point frame 0 yellow (the last added is selected: magenta).
    Draw();
    // Row 2 shows the thumb above the key points, and row 17 cuts through the key points on the
    // lower edge. With 3 pixels to each side of its centre, a key point still covers the column
    // after X() is cut to a whole number.
    const int thumbX = static_cast<int>(std::lround(X(c.offset + 3.0f)));
    EXPECT_EQ(At(thumbX, 2), 0xFF0000u) << c.offset;
    EXPECT_EQ(At(static_cast<int>(X(c.offset + 1.0f)), 17), 0xFFFF00u) << c.offset;
    EXPECT_EQ(At(static_cast<int>(X(c.offset + 20.0f)), 17), 0xFF00FFu) << c.offset;
  }
}

TEST_F(BackgroundTimeLineTest, TicksUseTheirOwnSpacing) {
  // W 600, p 5, s 1: ticks at 600 / 121 = 4.96 pixels per second, so at 60 s the tick stands
  // 2.5 pixels left of X(60).
  LoadStandard("length=\"120\"", "plain");
  Draw();
  // Ticks must not be looked up through X(): it gives 42 + 300 = 342 for 60 s, while the tick
  // stands at about 339.5. Column 342 therefore has to show the bare scale.
  const float perSecond = 600.0f / 121.0f;
  const float tick = 10.0f + G() + 60.0f * perSecond;
  EXPECT_GT(LitInRow(1, static_cast<int>(tick) - 1, static_cast<int>(tick) + 2), 0);
  EXPECT_EQ(At(static_cast<int>(std::lround(X(60.0f))), 1), 0x000040u);
  // Offset 2.5, scale 1: a tick at every whole second, none half way.
  LoadStandard("length=\"120\" time_offset=\"2.5\"", "plain");
  Draw();
  for (float t : {3.0f, 4.0f, 10.0f, 50.0f}) {
    const float x = 10.0f + G() + (t - 2.5f) * perSecond;
    EXPECT_GT(LitInRow(1, static_cast<int>(x) - 1, static_cast<int>(x) + 2), 0) << t;
    EXPECT_EQ(At(static_cast<int>(std::lround(x + perSecond / 2.0f)), 1), 0x000040u) << t;
  }
}

// Rows 6 to 13 hold label text and rows 0 and 1 the ticks. Where labels are left out the first
// band must have no white at all, so the ticks have to end above it. The wide step line itself is
// kept as given.
TEST_F(BackgroundTimeLineTest, AStepLineTooWideForLabelsStillDrawsTicks) {
  struct Case {
    int step;
    bool labels;
  } const cases[] = {{5, true}, {100, true}, {150, false}, {560, false}};
  for (const Case& c : cases) {
    LoadStandard("step_line=\"" + std::to_string(c.step) + "\"", "plain");
    EXPECT_EQ(timeLine->GetStepLine(), c.step);
    Draw();
    EXPECT_EQ(White(6, 14) > 0, c.labels) << c.step;  // label text
    EXPECT_GT(White(0, 2), 0) << c.step;               // ticks
  }
}

TEST_F(BackgroundTimeLineTest, ThePressRegions) {
  LoadStandard("", "plain");
  for (float t : {0.0f, 2.0f, 5.0f}) timeLine->AddKeyPoint(t);
  timeLine->DoUpdate();
  owner->actions.clear();
  // Upper half: value and thumb drag.
  Press(static_cast<int>(X(3.0f)), 3);
  // At 5 pixels per second one column is 0.2 s, hence the tolerance, as the pressed column is cut
  // to a whole number.
  EXPECT_NEAR(timeLine->GetValue(), 3.0f, 0.2f);
  EXPECT_TRUE(timeLine->IsThumbDragged());
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"value_changed"});
  Move(static_cast<int>(X(8.0f)), 3);
  EXPECT_NEAR(timeLine->GetValue(), 8.0f, 0.2f);
  // The release applies its own position before the drag ends: the value goes on from 8 to 9
  // without another move.
  Release(static_cast<int>(X(9.0f)), 3);
  EXPECT_NEAR(timeLine->GetValue(), 9.0f, 0.2f);
  EXPECT_FALSE(timeLine->IsThumbDragged());
  // A segment: between key points on the lower edge.
  owner->actions.clear();
  // Column 59 lies between the key points at 52 and 67, clear of their 3 pixel halves, and the
  // thumb was left at 87. The press can thus only mean segment 2-5.
  Press(static_cast<int>(X(3.5f)), 18);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"animation_selected"});
  EXPECT_FLOAT_EQ(timeLine->GetSelectedAnimationTime(), 2.0f);
  // Lower half away from everything: the strip drag moves the whole time line.
  owner->actions.clear();
  // Column 342 is far beyond the last key point at 67, and row 12 is in the lower half, so neither
  // a segment nor the value is hit.
  Press(static_cast<int>(X(60.0f)), 12);
  EXPECT_TRUE(timeLine->IsStripDragged());
  Move(static_cast<int>(X(60.0f)) + 7, 15);
  EXPECT_EQ(timeLine->GetOffset(), Vector<float>(7.0f, 3.0f));
  // Positions are the time line's own: the grab point again leaves it where it is.
  EXPECT_FALSE(Release(static_cast<int>(X(60.0f)) + 2, 12));
  EXPECT_EQ(timeLine->GetOffset(), Vector<float>(9.0f, 3.0f));
  EXPECT_FALSE(timeLine->IsStripDragged());
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(BackgroundTimeLineTest, TheCloseButtonHides) {
  LoadStandard("", "plain");
  const auto& close = timeLine->GetCloseButton();
  const IV inside(static_cast<int>(close->GetOffset().X) + 3, 3);
  // The button takes the press and reports "pressed" on release.
  Press(inside.X, inside.Y);
  timeLine->OnMouseUp(inside, CBaseWidget::LeftButton, 0, true);
  EXPECT_EQ(timeLine->GetFlags() & 3u, 3u);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"timeline_hide"});
  // A press on its rectangle that the button does not take hides silently.
  LoadStandard("", "plain");
  // Disabled, the button refuses the press, and the time line's own test of the rectangle hides it
  // at once, without waiting for a release. The owner hears nothing this way.
  timeLine->GetCloseButton()->AddFlags(CBaseWidget::FlagDisabled);
  Press(inside.X, inside.Y);
  EXPECT_EQ(timeLine->GetFlags() & 3u, 3u);
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(BackgroundTimeLineTest, WithoutALengthEveryOtherValueIsRefused) {
  // Load is used directly because LoadStandard would fill in a length, a scale and a step line.
  Load("timeline_template=\"plain\" width=\"620\" value=\"5\" time_offset=\"3\"");
  EXPECT_FLOAT_EQ(timeLine->GetLength(), 0.0f);
  EXPECT_FLOAT_EQ(timeLine->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(timeLine->GetTimeOffset(), 0.0f);
  EXPECT_FLOAT_EQ(timeLine->GetScale(), 0.1f);
  timeLine->SetValue(5.0f);
  EXPECT_FLOAT_EQ(timeLine->GetValue(), 0.0f);
  // The owner is told value_changed even though the value was refused and stays 0.
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"value_changed"});
  const auto& thumb = timeLine->GetThumb();
  EXPECT_NEAR(10.0f + thumb->GetOffset().X + thumb->GetSize().X / 2.0f, X(0.0f), 0.001f);
  timeLine->SetTimeOffset(1.0f);
  EXPECT_FLOAT_EQ(timeLine->GetTimeOffset(), 0.0f);
}

TEST_F(BackgroundTimeLineTest, ADragEndsWhenClearRemovedItsKeyPoint) {
  LoadStandard("", "plain");
  for (float t : {0.0f, 2.0f, 5.0f}) timeLine->AddKeyPoint(t);
  Press(static_cast<int>(std::lround(KeyPointCentre(1))), 16);
  EXPECT_TRUE(timeLine->IsKeyPointDragged());
  timeLine->Clear();
  timeLine->AddKeyPoint(1.0f);  // a new record may take the old one's memory
  owner->actions.clear();
  // The handler is called directly, as Move drops the result. The move has to notice that its key
  // point is gone, end the drag and return false; a drag that trusted the old address could pull
  // the new point from 1 to 4 s.
  EXPECT_FALSE(timeLine->OnMouseMove(IV(static_cast<int>(X(4.0f)), 16), 0, true));
  EXPECT_FALSE(timeLine->IsKeyPointDragged());
  EXPECT_TRUE(owner->actions.empty());
  EXPECT_FLOAT_EQ(timeLine->GetKeyPoints().front().time, 1.0f);
}

TEST_F(BackgroundTimeLineTest, ResetEndsDragsAndSelectionsButKeepsTheLists) {
  LoadStandard("length=\"1000\"");
  for (float t : {0.0f, 2.0f}) timeLine->AddKeyPoint(t);
  timeLine->SetScale(5.0f);
  timeLine->SetValue(2.0f);
  Press(static_cast<int>(std::lround(KeyPointCentre(1))), 16);
  // Clearing after the press drops the actions of the setup, so the single value_changed at the
  // end is what Reset itself reports. The two key points must outlive it.
  owner->actions.clear();
  timeLine->Reset();
  EXPECT_FALSE(timeLine->IsKeyPointDragged());
  EXPECT_EQ(timeLine->GetSelectedKeyPointIndex(), -1);
  EXPECT_FLOAT_EQ(timeLine->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(timeLine->GetScale(), 1.0f);
  EXPECT_EQ(timeLine->GetKeyPoints().size(), 2u);
  EXPECT_EQ(owner->actions, std::vector<std::wstring>{L"value_changed"});
}

TEST_F(BackgroundTimeLineTest, DamagedLayoutsLoadAndDrawFinite) {
  const char* cases[] = {
      "timeline_template=\"tl\" length=\"nan\" scale=\"nan\" step_line=\"-4\" value=\"nan\"",
      "timeline_template=\"tl\" length=\"-50\" scale=\"-3\" step_line=\"0\"",
      "timeline_template=\"tl\" length=\"1e38\" scale=\"1e38\" step_line=\"2147483647\" time_offset=\"1e37\" value=\"1e37\"",
      "timeline_template=\"tl\" length=\"inf\" scale=\"0\" width=\"1e30\" time_offset=\"inf\"",
      "timeline_template=\"tl\" length=\"3e6\" scale=\"0.1\" step_line=\"1\" time_offset=\"2999990\"",
      "timeline_template=\"missing\" length=\"100\"",
      "length=\"100\"",
  };
  for (const char* attributes : cases) {
    Load(attributes);
    // Whether the huge times are accepted is left open; what counts is that no widget gets an
    // infinite or NaN position from them.
    for (float t : {0.0f, 1.0f, 1e30f, -1e30f}) timeLine->AddKeyPoint(t);
    timeLine->SetValue(timeLine->GetLength() / 2.0f);
    for (int delta : {-1, 1, -1}) timeLine->OnMouseWheel(IV(0, 0), delta, 0, false);
    Press(20, 3);
    Move(300, 3);
    Release(300, 3);
    timeLine->DoUpdate();
    Draw();
    // The thumb is read for the layouts without a usable template too, so it has to exist even
    // when no look was loaded.
    EXPECT_TRUE(std::isfinite(timeLine->GetThumb()->GetOffset().X)) << attributes;
    EXPECT_TRUE(std::isfinite(timeLine->GetValue())) << attributes;
    for (const auto& k : timeLine->GetKeyPoints()) EXPECT_TRUE(std::isfinite(k.widget->GetOffset().X)) << attributes;
    for (const auto& s : timeLine->GetSegments()) EXPECT_TRUE(std::isfinite(s.widget->GetSize().X)) << attributes;
  }
}

// The widget is built but not loaded here. The mask must contain both bits of 72, which are 64 and
// 8, and further bits are allowed. Before a Load there is no scroll bar, so code asking for it has
// to expect null.
TEST_F(BackgroundTimeLineTest, TheFactoryBuildsItUnderItsName) {
  wz::gui::CWidgetPtrT widget(wz::gui::GetWidgetFactory().CreateObject(L"timeline_widget"));
  auto* line = dynamic_cast<CTimeLineWidget*>(widget.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetBroadcastMask() & 72u, 72u);
  EXPECT_EQ(line->GetScrollBar(), nullptr);
}

}  // namespace
