// The scroll bar: the value, max and page rules, the thumb's length and place, a press on the
// track, a drag on the thumb, the arrows on release, the wheel, resizing along the axis only, the
// layout of both axes, loading from templates with its sounds (garbled templates included) and a
// bar without pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ScrollWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CScrollWidget;
using wz::gui::CScrollWidgetPtrT;
using wz::misc::Vector;

// Counts the reports of a new value, so a test can tell one report from a repeated one as well as
// from none.
class Owner : public wz::test::ActionRecorder {
 public:
  long Changes() const { return Count(L"value_changed"); }
};
typedef boost::intrusive_ptr<Owner> OwnerPtr;

class ScrollTest : public wz::test::GuiDrawTest {
 protected:
  // A one-colour picture, which lets a pixel test tell the parts of the bar apart by colour alone.
  CImage Solid(int w, int h, std::uint32_t colour) {
    return CImage(Picture(w, h, [colour](int, int) { return colour; }));
  }
  // Track 16 x 100, thumb and arrows 16 x 16 frames: a vertical bar 16 x 132 with its track from
  // y 16 to 116.
  CScrollWidgetPtrT Bar(bool vertical = true) {
    // The track's length sets the bar's: 16 + 100 + 16 = 132 along the axis. The 64-wide thumb and
    // arrow pictures hold four frames of 16, so each part is only 16 wide on screen.
    const CImage track = vertical ? Solid(16, 100, 0xFF0000FFu) : Solid(100, 16, 0xFF0000FFu);
    CScrollWidgetPtrT bar(new CScrollWidget(track, Solid(64, 16, 0xFFFFFFFFu), Solid(64, 16, 0xFF00FF00u),
                                            Solid(64, 16, 0xFFFF0000u), vertical, L"bar", 0, 0));
    owner->AddWidget(bar);
    return bar;
  }
  // Each event goes out twice, first by hit testing and then as a broadcast, and the bar must act
  // on the pair only once. Tests that need a pointer outside the bar send the broadcast alone.
  void Down(int x, int y) {
    owner->OnMouseDown(Vector<int>(x, y), 0, 0, false);
    owner->OnMouseDown(Vector<int>(x, y), 0, 0, true);
  }
  void Up(int x, int y) {
    owner->OnMouseUp(Vector<int>(x, y), 0, 0, false);
    owner->OnMouseUp(Vector<int>(x, y), 0, 0, true);
  }
  void Move(int x, int y) {
    owner->OnMouseMove(Vector<int>(x, y), 0, false);
    owner->OnMouseMove(Vector<int>(x, y), 0, true);
  }
  // Measures along y, so it is meaningful for vertical bars only.
  float ThumbLength(const CScrollWidget& bar) const { return bar.GetThumb()->GetSize().Y; }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  OwnerPtr owner{new Owner()};
};

TEST_F(ScrollTest, ValueMaxAndPageRules) {
  CScrollWidgetPtrT bar = Bar();
  bar->SetMaxValue(100);
  bar->SetPageSize(10);
  // The value is held between 0 and max - page, here 90, so 95 becomes 90; NaN becomes 0. Setting
  // 30 a second time still sends the action. With a 10-long thumb the track has 90 free pixels for
  // 90 units, which is why the thumb's offset is simply 16 plus the value.
  const struct {
    float value, stored;
  } values[] = {{95, 90}, {-5, 0}, {30, 30}, {30, 30}, {std::nanf(""), 0}};
  for (const auto& v : values) {
    SCOPED_TRACE(v.value);
    owner->actions.clear();
    bar->SetValue(v.value);
    EXPECT_EQ(bar->GetValue(), v.stored);
    EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"value_changed"}));
    EXPECT_EQ(bar->GetThumb()->GetOffset().Y, 16 + v.stored);
  }

  // Max and page changes send nothing.
  owner->actions.clear();
  // A new maximum scales the value by new / old: 45 x 200 / 100 = 90, and 45 x 50 / 100 = 22.5.
  // The maximum is at least 1 and the page at most the maximum. The thumb is track x page / max,
  // rounded up: 100 x 7 / 30 = 23.3 gives 24.
  const struct {
    float max, page, value;
    float newMax;
    float max2, page2, value2, thumb;
  } ranges[] = {
      {100, 10, 0, 0.5f, 1, 1, 0, 100},
      {100, 10, 45, 200, 200, 10, 90, 5},
      {100, 10, 45, 50, 50, 10, 22.5f, 20},
      {100, 150, 0, 100, 100, 100, 0, 100},
      {30, 7, 0, 30, 30, 7, 0, 24},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.newMax);
    // The order matters, because each row starts from the state the last one left: a new maximum
    // rescales the value and can cut the page, and SetValue clamps by both. The recorder is
    // cleared afterwards since SetValue itself sends an action.
    bar->SetMaxValue(r.max);
    bar->SetPageSize(r.page);
    bar->SetValue(r.value);
    owner->actions.clear();
    bar->SetMaxValue(r.newMax);
    EXPECT_EQ(bar->GetMaxValue(), r.max2);
    EXPECT_EQ(bar->GetPageSize(), r.page2);
    EXPECT_FLOAT_EQ(bar->GetValue(), r.value2);
    EXPECT_EQ(ThumbLength(*bar), r.thumb);
    EXPECT_TRUE(owner->actions.empty());
  }
  // A page set below 1 is 1; the value is not clamped by a new page.
  bar->SetMaxValue(100);
  bar->SetPageSize(0);
  EXPECT_EQ(bar->GetPageSize(), 1.0f);
  // With a page of 1 the limit is 99, so 95 is stored as it is. The page of 50 then lowers the
  // limit to 50, yet the value stays at 95 until something sets it again.
  bar->SetValue(95);
  owner->actions.clear();
  bar->SetPageSize(50);
  EXPECT_EQ(bar->GetValue(), 95.0f);
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(ScrollTest, TrackThumbArrowsAndWheelMoveTheValue) {
  CScrollWidgetPtrT bar = Bar();
  owner->SetSize(200, 600);
  bar->SetMaxValue(100);
  bar->SetPageSize(10);
  ASSERT_EQ(bar->GetSize(), Vector<float>(16, 132));
  ASSERT_EQ(bar->GetTrack()->GetOffset(), Vector<float>(0, 16));
  ASSERT_EQ(ThumbLength(*bar), 10.0f);

  // The track: a page towards the pointer.
  const struct {
    // The thumb starts at y 16 to 26, so the press at 80 is below it and adds a page of 10. After
    // two of them it lies at 36 to 46, which puts y 20 above it and takes a page off, and 115 is
    // below again. Press and release together report one change.
    int y;
    float value;
  } clicks[] = {{80, 10}, {80, 20}, {20, 10}, {115, 20}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.y);
    owner->actions.clear();
    Down(8, c.y);
    Up(8, c.y);
    EXPECT_EQ(bar->GetValue(), c.value);
    EXPECT_EQ(owner->Changes(), 1);
  }

  // The thumb (now 36 to 46): a drag from where it was grabbed; the press alone moves nothing.
  owner->actions.clear();
  // The grab is 4 pixels below the thumb's top at 36, and the drag keeps that distance.
  Down(8, 40);
  EXPECT_EQ(bar->GetThumb()->GetButtonState(), wz::gui::CButtonWidget::StatePressed);
  EXPECT_EQ(bar->GetValue(), 20.0f);
  EXPECT_EQ(owner->Changes(), 0);
  Move(8, 60);
  EXPECT_FLOAT_EQ(bar->GetValue(), 40.0f);  // ((60 - 4) - 16) x 90 / 90
  EXPECT_EQ(bar->GetThumb()->GetOffset().Y, 56.0f);
  // Only the broadcast is sent, as the pointer is outside the bar; a drag that relied on hit
  // testing would stop here.
  owner->OnMouseMove(Vector<int>(300, 500), 0, true);
  EXPECT_FLOAT_EQ(bar->GetValue(), 90.0f) << "the drag goes on outside, clamped";
  owner->OnMouseUp(Vector<int>(300, 500), 0, 0, true);
  EXPECT_NE(bar->GetThumb()->GetButtonState(), wz::gui::CButtonWidget::StatePressed);
  owner->OnMouseMove(Vector<int>(8, 20), 0, true);
  EXPECT_FLOAT_EQ(bar->GetValue(), 90.0f) << "released: no more drag";

  // The arrows step on release only.
  bar->SetValue(50);
  // The up arrow covers y 0 to 16 and the down arrow 116 to 132. The values run on from row to
  // row: 50 - 1 = 49, 49 + 1 = 50, 50 - 5 = 45, and 45 + 60 = 105 is clamped to 90.
  const struct {
    int y;
    float step;
    float value;
  } arrows[] = {{5, 1, 49}, {125, 1, 50}, {5, 5, 45}, {125, 60, 90}};
  for (const auto& a : arrows) {
    SCOPED_TRACE(a.y);
    bar->SetStep(a.step);
    owner->actions.clear();
    Down(8, a.y);
    EXPECT_EQ(owner->Changes(), 0);
    Up(8, a.y);
    EXPECT_EQ(bar->GetValue(), a.value);
    EXPECT_EQ(owner->Changes(), 1);
  }
  // An arrow pressed and released elsewhere does not step.
  Down(8, 5);
  Up(100, 300);
  EXPECT_EQ(bar->GetValue(), 90.0f);

  // The wheel: -delta x factor.
  bar->SetValue(50);
  bar->SetWheelFactor(3);
  // The values run on again: 50 - 2 x 3 = 44, then 44 + 3 = 47, and 47 - 300 stops at 0.
  const struct {
    int delta;
    float value;
  } wheels[] = {{2, 44}, {-1, 47}, {100, 0}};
  for (const auto& w : wheels) {
    SCOPED_TRACE(w.delta);
    EXPECT_TRUE(owner->OnMouseWheel(Vector<int>(8, 80), w.delta, 0, false));
    EXPECT_EQ(bar->GetValue(), w.value);
  }
}

TEST_F(ScrollTest, ResizingKeepsTheCrossSizeAndLaysBothAxesOut) {
  CScrollWidgetPtrT bar = Bar();
  bar->SetMaxValue(100);
  bar->SetPageSize(50);
  // The 40 is ignored because the width is fixed by the pictures. Of the 200, both arrows take 32,
  // which leaves a track of 168; the down arrow begins at 16 + 168 = 184, and a page of half the
  // maximum gives a thumb of 84.
  bar->SetSize(40, 200);
  EXPECT_EQ(bar->GetSize(), Vector<float>(16, 200));
  EXPECT_EQ(bar->GetTrack()->GetSize(), Vector<float>(16, 168));
  EXPECT_EQ(bar->GetDownArrow()->GetOffset(), Vector<float>(0, 184));
  EXPECT_EQ(bar->GetUpArrow()->GetOffset(), Vector<float>(0, 0));
  EXPECT_EQ(ThumbLength(*bar), 84.0f);

  CScrollWidgetPtrT across = Bar(false);
  EXPECT_EQ(across->GetSize(), Vector<float>(132, 16));
  EXPECT_EQ(across->GetTrack()->GetOffset(), Vector<float>(16, 0));
  EXPECT_EQ(across->GetDownArrow()->GetOffset(), Vector<float>(116, 0));
  // The page now equals the maximum, so the thumb fills the whole track: 100 at first, and 232 -
  // 32 = 200 after the resize.
  across->SetPageSize(1);
  EXPECT_EQ(across->GetThumb()->GetSize(), Vector<float>(100, 16));
  across->SetSize(232, 99);
  EXPECT_EQ(across->GetSize(), Vector<float>(232, 16));
  EXPECT_EQ(across->GetDownArrow()->GetOffset(), Vector<float>(216, 0));
  EXPECT_EQ(across->GetThumb()->GetSize(), Vector<float>(200, 16));
}

TEST_F(ScrollTest, LoadsFromTheTemplateAndPlaysItsSounds) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddTexture("track", 16, 100, 0xFF0000FFu);
  resources.AddTexture("arrow", 64, 16, 0xFF00FF00u);
  resources.AddTexture("thumb", 64, 16, 0xFFFFFFFFu);
  // The sounds have to exist under the template's names before the bar is loaded, or the counts of
  // started sounds below could not be met.
  for (const wchar_t* sound : {L"drag", L"step", L"page"}) ASSERT_TRUE(host.MakeSound(sound));
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><scroll_template id=\"v\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
      " bottom_image=\"arrow\" sound_on_drag_and_drop=\"drag\" sound_on_button_press=\"step\""
      " sound_on_set_value=\"page\"/><scroll_template id=\"h\" vertical=\"false\"/></t>"
      "<a scroll_template=\"v\" max_value=\"100\" page_size=\"10\" value=\"95\" button_value=\"4\""
      " mouse_wheel_k=\"3\" id=\"bar\"/><b scroll_template=\"h\"/><c/>"));
  CScrollWidgetPtrT bar(new CScrollWidget(CImage(), CImage(), CImage(), CImage(), true, L"", 0, 0));
  owner->AddWidget(bar);
  // The value 95 arrives as 90, so the maximum and the page must take effect before the value
  // does. Clamped against the initial range of a bar, it would end up far lower.
  bar->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  EXPECT_EQ(owner->Changes(), 1) << "the loaded value is reported";
  EXPECT_EQ(bar->GetId(), L"bar");
  EXPECT_EQ(bar->GetSize(), Vector<float>(16, 132));
  EXPECT_EQ(bar->GetValue(), 90.0f);
  EXPECT_EQ(bar->GetStep(), 4.0f);
  EXPECT_EQ(bar->GetWheelFactor(), 3.0f);
  EXPECT_EQ(bar->GetWidgets().size(), 4u);

  // The loaded value 90 puts the thumb at 106 to 116. The press at 50 takes off a page of 10, then
  // the arrow its step of 4, and 76 places the thumb at 92 to 102, where y 95 hits it. A grab
  // sounds at the press and again at the release, and the value stays.
  const struct {
    const char* what;
    int y;
    int sounds;
    float value;
  } steps[] = {
      {"page up", 50, 1, 80},  // thumb at 96: the pointer above it
      {"arrow", 5, 1, 76},
      {"thumb", 95, 2, 76},  // pressed and released on the thumb
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The host's count keeps growing, so each step compares against the number before it.
    const int starts = host.Starts();
    Down(8, s.y);
    Up(8, s.y);
    EXPECT_EQ(host.Starts() - starts, s.sounds);
    EXPECT_EQ(bar->GetValue(), s.value);
  }
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(8, 10), 0x00FF00u) << "the up arrow";
  EXPECT_EQ(At(8, 50), 0x0000FFu) << "the track";
  // The thumb's top is the track's start plus the value, 92, and 5 more is inside its length of
  // 10. The next check, at x 20, is right of the 16-wide bar, where nothing is drawn.
  EXPECT_EQ(At(8, 16 + 76 + 5), 0xFFFFFFu) << "the thumb";
  EXPECT_EQ(At(20, 50), 0u);

  // Without a "vertical" key the axis stays; without range keys: max 1, page 1, value 0.
  const struct {
    const wchar_t* name;
    bool vertical;
  } others[] = {{L"b", false}, {L"c", true}};
  for (const auto& o : others) {
    // Both bars are built vertical, so "b" shows that its template turns the axis and "c", which
    // names no template, that the constructor's choice is kept.
    CScrollWidgetPtrT other(new CScrollWidget(CImage(), CImage(), CImage(), CImage(), true, L"", 0, 0));
    other->Load(tree.GetChild(o.name), tree.GetChild(L"t"));
    EXPECT_EQ(other->IsVertical(), o.vertical);
    EXPECT_EQ(other->GetMaxValue(), 1.0f);
    EXPECT_EQ(other->GetPageSize(), 1.0f);
    EXPECT_EQ(other->GetValue(), 0.0f);
    EXPECT_EQ(other->GetStep(), 1.0f);
    EXPECT_EQ(other->GetWheelFactor(), 1.0f);
  }
}

TEST_F(ScrollTest, ABarWithoutPicturesKeepsValuesAndDoesNotDrag) {
  CScrollWidgetPtrT bar(new CScrollWidget(CImage(), CImage(), CImage(), CImage(), true, L"", 0, 0));
  owner->AddWidget(bar);
  bar->SetMaxValue(100);
  bar->SetPageSize(10);
  bar->SetValue(42);
  EXPECT_EQ(bar->GetValue(), 42.0f);
  // Without pictures the track and the thumb have no length, so there is no distance to turn into
  // a value. The press, move and release must leave 42 alone.
  Down(0, 0);
  Move(0, 50);
  Up(0, 50);
  bar->SetSize(0, 80);
  // The bar has gained a length by now, so a drag left over from the press above would show here
  // as a changed value.
  Move(0, 20);
  EXPECT_EQ(bar->GetValue(), 42.0f);
}

TEST_F(ScrollTest, GarbledTemplatesLoad) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><scroll_template id=\"bad\" back_image=\"no such\" thumb_image=\"\" vertical=\"sideways\"/></t>"
      "<a scroll_template=\"bad\" max_value=\"-1e999\" page_size=\"abc\" value=\"1e38\" mouse_wheel_k=\"x\""
      " button_value=\"nan\"/><b scroll_template=\"bad\" max_value=\"1e38\" page_size=\"1e38\" value=\"-7\"/>"
      "<c scroll_template=\"none\" max_value=\"0.0001\" page_size=\"-3\"/>"));
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    SCOPED_TRACE(std::wstring(name));
    CScrollWidgetPtrT bar(new CScrollWidget(CImage(), CImage(), CImage(), CImage(), true, L"", 0, 0));
    owner->AddWidget(bar);
    bar->Load(tree.GetChild(name), tree.GetChild(L"t"));
    // The second load starts from the values the first one left, so the rules must hold from that
    // state too, not just from a new bar.
    bar->Load(tree.GetChild(name), tree.GetChild(L"t"));
    EXPECT_GE(bar->GetMaxValue(), 1.0f);
    EXPECT_GE(bar->GetPageSize(), 1.0f);
    // The page never exceeds the maximum, which keeps max - page, the upper limit of the value,
    // from going negative.
    EXPECT_LE(bar->GetPageSize(), bar->GetMaxValue());
    EXPECT_GE(bar->GetValue(), 0.0f);
    EXPECT_TRUE(std::isfinite(bar->GetValue()));
    // A whole round of input runs on the bar, which has no usable pictures here, so a division by
    // an empty track or range would come to light. The bars of earlier rounds stay in the owner
    // and take part.
    Down(0, 0);
    Move(0, 30);
    Up(0, 30);
    owner->OnMouseWheel(Vector<int>(0, 0), 1, 0, false);
    owner->Update();
  }
}

}  // namespace
