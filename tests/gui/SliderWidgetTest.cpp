// The slider: the value's clamp and notice, the thumb's travel between the insets, a press on the
// track, a drag on the thumb ended outside, the fixed height, loading (garbled templates
// included) and the thumb drawn where the value puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/SliderWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CSliderWidget;
using wz::gui::CSliderWidgetPtrT;
using wz::gui::FloatInsets;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// The numbers in these cases rest on one geometry: a width of 200 less insets of 10 and 10 and a
// thumb of 20 leaves a travel of 160. The thumb's left edge then lies at 10 + 160 x value, and a
// pointer at x asks for (x - 20) / 160, since the thumb centres on it. The owner records the
// actions the slider sends, so the size of that record counts the notices.
class SliderTest : public wz::test::GuiDrawTest {
 protected:
  // The top byte of a colour is alpha. The pixel checks compare without it, so a track filled with
  // 0xFF0000FF is read back as 0x0000FF.
  CImage Solid(int w, int h, std::uint32_t colour) {
    return CImage(Picture(w, h, [colour](int, int) { return colour; }));
  }
  // Owned slider: width 200, insets (10, 10, 0, 0), thumb 20 wide unless given.
  CSliderWidgetPtrT Standard(int thumbWidth = 20) {
    CSliderWidgetPtrT slider(
        new CSliderWidget(Solid(200, 16, 0xFF0000FFu), Solid(thumbWidth, 24, 0xFFFFFFFFu), L"s", 0, 0));
    slider->SetInsets(FloatInsets(10, 10, 0, 0));
    // Done before the slider has an owner and with the notice off, so the record starts empty.
    slider->SetValue(0, false);
    owner->AddWidget(slider);
    return slider;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  // Declared last and so destroyed first: the owner lets go of its widgets while the host and the
  // services still exist.
  OwnerPtr owner{new Owner()};
};

TEST_F(SliderTest, TheValueIsClampedAndNoticeIsOptional) {
  CSliderWidgetPtrT slider = Standard();
  // The second 0.25 shows that a notice is sent even when the value does not change. NaN follows a
  // stored 0.75, so the 0 expected there comes from NaN itself and is not left over.
  const struct {
    float value, stored;
    bool notify;
  } cases[] = {{1.5f, 1.0f, true}, {-0.2f, 0.0f, true}, {0.25f, 0.25f, true}, {0.25f, 0.25f, true},
               {0.75f, 0.75f, false}, {std::nanf(""), 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    owner->actions.clear();
    slider->SetValue(c.value, c.notify);
    EXPECT_EQ(slider->GetValue(), c.stored);
    EXPECT_EQ(owner->actions.size(), c.notify ? 1u : 0u);
    // The thumb is already in place when SetValue returns, with no Update between. For 0.25 it
    // stands at 10 + 40 = 50.
    EXPECT_FLOAT_EQ(slider->GetThumb()->GetOffset().X, 10.0f + 160.0f * c.stored);
  }
}

TEST_F(SliderTest, APressOnTheTrackMovesTheThumbThere) {
  CSliderWidgetPtrT slider = Standard();
  EXPECT_FLOAT_EQ(slider->GetTravel(), 160.0f);
  EXPECT_EQ(slider->GetSize(), Vector<float>(200, 24));
  // The slider is as high as its taller picture, the thumb's 24, and the track of 16 is centred in
  // it: (24 - 16) / 2 = 4.
  EXPECT_EQ(slider->GetTrack()->GetOffset(), Vector<float>(0, 4));
  // The rows run in order on one slider. A press is taken on the track's band, y from 4 to 20, so
  // 2 and 21 miss it and keep the 1.0 left by the third row. At x = 60 the value is (60 - 20) /
  // 160 = 0.25, while 0 and 199 fall beyond the ends of the travel and are clamped.
  const struct {
    int x, y;
    bool taken;
    float value;
  } presses[] = {{100, 12, true, 0.5f}, {0, 12, true, 0.0f}, {199, 12, true, 1.0f}, {100, 2, false, 1.0f},
                 {150, 21, false, 1.0f}, {60, 19, true, 0.25f}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.x * 100 + p.y);
    owner->actions.clear();
    EXPECT_EQ(slider->OnMouseDown(Vector<int>(p.x, p.y), 0, 0, false), p.taken);
    slider->OnMouseUp(Vector<int>(p.x, p.y), 0, 0, false);
    EXPECT_FLOAT_EQ(slider->GetValue(), p.value);
    // Counted after the release, so a press on the track followed by its release sends one notice,
    // not two.
    EXPECT_EQ(owner->actions.size(), p.taken ? 1u : 0u);
  }
  slider->SetValue(0.5f, false);
  EXPECT_FLOAT_EQ(slider->GetThumb()->GetOffset().X, 90.0f);

}

TEST_F(SliderTest, ADragReleasedOutsideEndsThereClamped) {
  CSliderWidgetPtrT slider = Standard();
  slider->SetValue(0.5f, false);
  owner->actions.clear();
  // A press on the thumb holds it without moving it.
  EXPECT_TRUE(slider->OnMouseDown(Vector<int>(95, 12), 0, 0, false));
  // At 0.5 the thumb covers 90 to 110, so the press at 95 lands on it and starts a drag instead of
  // setting a value.
  EXPECT_TRUE(slider->IsDragging());
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
  EXPECT_TRUE(owner->actions.empty());
  // Moves arrive by hit and by broadcast; the thumb centres on the pointer.
  const struct {
    // The press was 5 left of the thumb's centre, but that distance is not kept: 50 gives (50 -
    // 20) / 160, not 35 / 160. 130 gives 110 / 160 = 0.6875, and -40 is clamped to 0.
    int x;
    float value;
  } moves[] = {{50, 30.0f / 160.0f}, {-40, 0.0f}, {130, 0.6875f}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.x);
    EXPECT_TRUE(slider->OnMouseMove(Vector<int>(m.x, 12), 0, true));
    EXPECT_FLOAT_EQ(slider->GetValue(), m.value);
  }
  // Released far outside: only the broadcast delivery arrives.
  EXPECT_TRUE(slider->OnMouseUp(Vector<int>(1000, 500), 0, 0, true));
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
  EXPECT_FALSE(slider->OnMouseUp(Vector<int>(10, 12), 0, 0, true)) << "the drag is over";
  EXPECT_FALSE(slider->OnMouseMove(Vector<int>(10, 12), 0, true));
  EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
  // Three moves and the release that ended the drag. The press on the thumb and the two calls
  // after the drag add nothing.
  EXPECT_EQ(owner->actions.size(), 4u);
}

TEST_F(SliderTest, TheHeightIsAlwaysThePreferredOne) {
  CSliderWidgetPtrT slider = Standard();
  // The height of 5 is ignored in favour of the preferred 24, but the width is taken, and the
  // travel grows with it to 300 - 20 - 20 = 260.
  slider->SetSize(300, 5);
  EXPECT_EQ(slider->GetSize(), Vector<float>(300, 24));
  EXPECT_EQ(slider->GetTrack()->GetSize(), Vector<float>(300, 16)) << "the track follows the width";
  EXPECT_FLOAT_EQ(slider->GetTravel(), 260.0f);
}

TEST_F(SliderTest, ANoTravelThumbKeepsZero) {
  // A thumb of 180 fills the whole space between the insets, 200 - 20 - 180 = 0, so a pointer
  // position cannot be divided by the travel.
  CSliderWidgetPtrT slider = Standard(180);
  EXPECT_FLOAT_EQ(slider->GetTravel(), 0.0f);
  // The thumb covers 10 to 190: 0 and 199 press the track on either side of it and 100 presses the
  // thumb, so both ways of handling a press meet the zero travel.
  for (int x : {0, 100, 199}) {
    slider->OnMouseDown(Vector<int>(x, 12), 0, 0, false);
    slider->OnMouseMove(Vector<int>(x + 50, 12), 0, true);
    slider->OnMouseUp(Vector<int>(x + 50, 12), 0, 0, true);
    EXPECT_EQ(slider->GetValue(), 0.0f);
  }
}

TEST_F(SliderTest, TheThumbIsDrawnWhereTheValuePutsIt) {
  CSliderWidgetPtrT slider = Standard();
  slider->SetOffset(20, 30);
  owner->SetSize(256, 128);
  for (float value : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(value);
    slider->SetValue(value, false);
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    // The slider's own offset of 20 plus the left inset of 10. The slider starts at y = 30, so row
    // 31 crosses only the thumb (30 to 54), while row 40 crosses the track (34 to 50) as well.
    const int thumb = 20 + 10 + static_cast<int>(160 * value);
    EXPECT_EQ(At(thumb + 10, 31), 0xFFFFFFu) << "the thumb, taller than the track";
    EXPECT_EQ(At(thumb - 1, 31), 0u);
    EXPECT_EQ(At(thumb - 1, 40), 0x0000FFu) << "the track beside it";
    EXPECT_EQ(At(thumb + 20, 31), 0u);
  }
}

TEST_F(SliderTest, LoadsItsLookAndPlaysItsSoundOnPressesAndTheDragsEnd) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddTexture("track", 200, 16, 0xFF0000FFu);
  resources.AddTexture("thumb", 20, 24, 0xFFFFFFFFu);
  ASSERT_TRUE(host.MakeSound(L"slide"));
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree,
                                 "<t><slider_template id=\"s\" sound=\"slide\" slider_image=\"track\" thumb_image=\"thumb\">"
                                 "<insets left=\"10\" right=\"10\"/></slider_template></t>"
                                 "<s slider_template=\"s\" value=\"0.5\" x=\"3\"/>"));
  // Built without pictures or insets, so the sizes and offsets checked after Load come from the
  // template and the element.
  CSliderWidgetPtrT slider(new CSliderWidget(CImage(), CImage(), L"", 0, 0));
  owner->AddWidget(slider);
  slider->Load(tree.GetChild(L"s"), tree.GetChild(L"t"));
  EXPECT_EQ(slider->GetSize(), Vector<float>(200, 24));
  EXPECT_EQ(slider->GetOffset(), Vector<float>(3, 0));
  EXPECT_EQ(slider->GetThumb()->GetOffset(), Vector<float>(90, 0));
  EXPECT_EQ(slider->GetTrack()->GetOffset(), Vector<float>(0, 4));
  // The steps depend on each other. The first press sets (30 - 20) / 160 = 0.0625 and so moves the
  // thumb to 20, which makes the same point a press on the thumb the second time.
  const struct {
    const char* what;
    std::function<void()> act;
    int sounds;
  } steps[] = {
      {"press on the track", [&] { slider->OnMouseDown(Vector<int>(30, 12), 0, 0, false); }, 1},
      {"release after it", [&] { slider->OnMouseUp(Vector<int>(30, 12), 0, 0, false); }, 0},
      {"press on the thumb (now 20 to 40)", [&] { slider->OnMouseDown(Vector<int>(30, 12), 0, 0, false); }, 1},
      {"move", [&] { slider->OnMouseMove(Vector<int>(60, 12), 0, true); }, 0},
      {"release ending the drag", [&] { slider->OnMouseUp(Vector<int>(60, 12), 0, 0, true); }, 1},
      {"press outside the band", [&] { slider->OnMouseDown(Vector<int>(150, 1), 0, 0, false); }, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Starts is a running total, so each step is judged by the difference it makes.
    const int starts = host.Starts();
    s.act();
    EXPECT_EQ(host.Starts() - starts, s.sounds);
  }
}

TEST_F(SliderTest, GarbledTemplatesLoad) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><slider_template id=\"bad\" slider_image=\"no such\" thumb_image=\"\"><insets left=\"x\" right=\"1e999\""
      " top=\"-5\"/></slider_template><slider_template id=\"ok\"><insets left=\"3\" right=\"4\"/></slider_template></t>"
      "<a slider_template=\"bad\" value=\"abc\"/><b slider_template=\"ok\" value=\"7\"/>"
      "<c slider_template=\"none\" value=\"-1e999\" x=\"q\"/>"));
  // Insets that are no number or overflow read as 0, while a negative one is kept. The value 7 is
  // clamped to 1, and a template that is not found leaves the insets at 0.
  const struct {
    const wchar_t* name;
    float value;
    FloatInsets insets;
  } cases[] = {{L"a", 0.0f, FloatInsets(0, 0, -5, 0)}, {L"b", 1.0f, FloatInsets(3, 4, 0, 0)},
               {L"c", 0.0f, FloatInsets(0, 0, 0, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.name));
    owner->actions.clear();
    CSliderWidgetPtrT slider(new CSliderWidget(CImage(), CImage(), L"", 0, 0));
    owner->AddWidget(slider);
    slider->Load(tree.GetChild(c.name), tree.GetChild(L"t"));
    EXPECT_EQ(slider->GetValue(), c.value);
    EXPECT_EQ(slider->GetInsets(), c.insets);
    EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"value_changed"})) << "loading reports the value";
    EXPECT_EQ(slider->GetSize().Y, 0.0f);
    // With no pictures the slider has no height. These calls have no expected result of their own;
    // they must merely leave a slider that still stores a value.
    slider->OnMouseDown(Vector<int>(0, 0), 0, 0, false);
    slider->OnMouseMove(Vector<int>(5, 0), 0, true);
    slider->OnMouseUp(Vector<int>(5, 0), 0, 0, true);
    slider->SetValue(0.5f, true);
    EXPECT_EQ(slider->GetValue(), 0.5f);
    slider->Update();
  }
}

}  // namespace
