// Image and button widgets: the fit modes, the frames cut from one picture, the button's states,
// actions and sounds through mouse events routed by an owner, the cross-fade on a manual clock,
// loading from templates (garbled ones included) and the frames drawn on the offscreen device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Timer.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/ImageWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::gui::CButtonWidget;
using wz::gui::CButtonWidgetPtrT;
using wz::gui::CImageWidget;
using wz::gui::CImageWidgetPtrT;
using wz::gui::CLabelWidget;
using wz::gui::CLabelWidgetPtrT;
using wz::misc::Rect;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// Frames of a 4-frame picture in four colours: red, green, blue, grey (normal, over, pressed,
// disabled).
std::uint32_t FrameColour(int x, int frameWidth) {
  static const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
  // A picture less than four pixels wide has a frame width of 0, and the test avoids dividing by
  // it. Columns left over after the fourth frame, such as 400 and 401 of a 402-pixel picture, give
  // index 4 and are painted like the last frame.
  const int frame = frameWidth > 0 ? x / frameWidth : 3;
  return colours[frame < 4 ? frame : 3];
}

// Drawing fixture with a clock the tests set by hand and a host that counts started sounds. The
// helpers send events through an owner, so hit testing and broadcasting take part as well.
class ImageButtonTest : public wz::test::GuiDrawTest {
 protected:
  CImage PictureImage(int w, int h) {
    return CImage(Picture(w, h, [w](int x, int) { return FrameColour(x, w / 4); }));
  }
  // Both deliveries of a mouse event through the owner, as the window host hands them.
  void Down(Owner& owner, int x, int y) {
    // The direct delivery comes first and the broadcast second. A button must cope with getting
    // the same event twice.
    owner.OnMouseDown(Vector<int>(x, y), 0, 0, false);
    owner.OnMouseDown(Vector<int>(x, y), 0, 0, true);
  }
  // The broadcast is what lets a pressed button learn of a release outside its rectangle.
  void Up(Owner& owner, int x, int y) {
    owner.OnMouseUp(Vector<int>(x, y), 0, 0, false);
    owner.OnMouseUp(Vector<int>(x, y), 0, 0, true);
  }
  // The broadcast tells a hovered button that the pointer has moved off it.
  void Move(Owner& owner, int x, int y) {
    owner.OnMouseMove(Vector<int>(x, y), 0, false);
    owner.OnMouseMove(Vector<int>(x, y), 0, true);
  }
  // The visible state images.
  static std::vector<int> Shown(const CButtonWidget& button) {
    // The indexes follow the state order normal, over, pressed, disabled. Missing images are
    // skipped, so a button without frames gives an empty list. Hidden is judged by the flag alone:
    // a frame faded to alpha 0 still counts as shown.
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i)
      if (button.GetStateImage(i) && !(button.GetStateImage(i)->GetFlags() & CButtonWidget::FlagHidden))
        shown.push_back(i);
    return shown;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
};

TEST_F(ImageButtonTest, FitModesPlaceTheImage) {
  const CImage image = PictureImage(200, 100);
  const struct {
    int mode;
    float w, h;
    // Keeping the ratio, 200 x 100 in 100 x 100 is scaled by 0.5 to 100 x 50 and moved down by
    // (100 - 50) / 2 = 25. The shrinking mode never enlarges: in 300 x 300 the image keeps its
    // size at (50, 100). The unknown modes 7 and -1 stretch.
    Rect<float> placed;
  } cases[] = {
      {CImageWidget::FitScaleKeepRatio, 100, 100, Rect<float>(0, 25, 100, 50)},
      {CImageWidget::FitShrinkKeepRatio, 300, 300, Rect<float>(50, 100, 200, 100)},
      {CImageWidget::FitShrinkKeepRatio, 100, 300, Rect<float>(0, 125, 100, 50)},
      {CImageWidget::FitCenter, 300, 300, Rect<float>(50, 100, 200, 100)},
      {CImageWidget::FitStretch, 30, 40, Rect<float>(0, 0, 30, 40)},
      {7, 30, 40, Rect<float>(0, 0, 30, 40)},
      {-1, 30, 40, Rect<float>(0, 0, 30, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CImageWidgetPtrT widget(new CImageWidget(image, L"", 0, 0));
    EXPECT_EQ(widget->GetSize(), Vector<float>(200, 100));
    EXPECT_TRUE(widget->GetFlags() & CImageWidget::FlagDisabled);
    widget->SetFitMode(c.mode);
    // Resizing after the mode is set places the image anew under that mode.
    widget->SetSize(c.w, c.h);
    EXPECT_EQ(widget->GetImage().GetRect(), c.placed);
  }
  // Each fit starts from the last placement: a kept-ratio image grows back with the widget, and
  // after a stretch the centred size is the stretched one.
  CImageWidgetPtrT widget(new CImageWidget(image, L"", 0, 0));
  widget->SetFitMode(CImageWidget::FitScaleKeepRatio);
  widget->SetSize(100, 100);
  // From 100 x 50 the smaller factor is 400 / 100 = 4, giving 400 x 200 with (400 - 200) / 2 = 100
  // above it.
  widget->SetSize(400, 400);
  EXPECT_EQ(widget->GetImage().GetRect(), Rect<float>(0, 100, 400, 200));
  widget->SetFitMode(CImageWidget::FitStretch);
  widget->SetSize(60, 60);
  // Centring works from the placed size of 60 x 60, not from the picture's 200 x 100, and the
  // preferred size follows it.
  widget->SetFitMode(CImageWidget::FitCenter);
  EXPECT_EQ(widget->GetImage().GetRect(), Rect<float>(0, 0, 60, 60));
  EXPECT_EQ(widget->GetPreferredSize(), Vector<float>(60, 60));
}

TEST_F(ImageButtonTest, ThePictureIsCutIntoFourFrames) {
  const struct {
    int width;
    int frame;
    // The source frame width is a whole number while the preferred width keeps the fraction: 402 /
    // 4 cuts frames of 100 but prefers 100.5. A picture 3 wide cuts frames of width 0 and prefers
    // 0.75.
    float preferred;
  } cases[] = {{400, 100, 100.0f}, {402, 100, 100.5f}, {3, 0, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    CButtonWidgetPtrT button(new CButtonWidget(PictureImage(c.width, 50), nullptr, L"b", 0, 0));
    for (int i = 0; i < 4; ++i) {
      // Must stop the test on failure, as the next lines dereference the image.
      ASSERT_TRUE(button->GetStateImage(i));
      EXPECT_EQ(button->GetStateImage(i)->GetImage().GetSourceRect(), Rect<int>(i * c.frame, 0, c.frame, 50));
      EXPECT_EQ(button->GetStateImage(i)->GetImage().GetFlags(), CImage::FlagBoxImage | CImage::FlagIntDest);
    }
    EXPECT_EQ(button->GetPreferredSize(), Vector<float>(c.preferred, 50));
    EXPECT_EQ(button->GetSize(), Vector<float>(c.preferred, 50));
    EXPECT_EQ(button->GetStateImage(2)->GetSize(), Vector<float>(c.preferred, 50));
    // Normal and over are both unhidden at rest, because the cross-fade draws them together; their
    // alpha decides which is seen.
    EXPECT_EQ(Shown(*button), (std::vector<int>{0, 1}));
    // The button asks for broadcast moves and releases, which it needs to notice events outside
    // its rectangle.
    EXPECT_EQ(button->GetBroadcastMask() & (CButtonWidget::BroadcastOnMouseMove | CButtonWidget::BroadcastOnMouseUp),
              CButtonWidget::BroadcastOnMouseMove | CButtonWidget::BroadcastOnMouseUp);
  }
  // The button starts from its label's size: an anchored label follows only the widening.
  const struct {
    Vector<float> label;
    int picture;
    Vector<float> button;
  } labelled[] = {
      {Vector<float>(98, 32), 384, Vector<float>(98, 32)},
      {Vector<float>(50, 20), 400, Vector<float>(100, 50)},
  };
  for (const auto& c : labelled) {
    CLabelWidgetPtrT caption(new CLabelWidget());
    caption->SetSize(c.label.X, c.label.Y);
    // The anchors must be set before the button is built, since the constructor does the widening
    // that the caption has to follow.
    caption->SetAnchors(15);
    CButtonWidgetPtrT button(new CButtonWidget(PictureImage(c.picture, c.button.Y), caption, L"b", 0, 0));
    EXPECT_EQ(button->GetSize(), c.button);
    EXPECT_EQ(caption->GetSize(), c.button);
    EXPECT_EQ(caption->GetOffset(), Vector<float>(0, 0));
    EXPECT_EQ(button->GetStateImage(0)->GetSize(), c.button);
  }

  // A picture without texture makes no frames; the button is a bare hit area.
  CButtonWidgetPtrT bare(new CButtonWidget(CImage(), nullptr, L"b", 0, 0));
  EXPECT_FALSE(bare->GetStateImage(0));
  EXPECT_EQ(bare->GetPreferredSize(), Vector<float>(0, 0));
  // Updating has to cope with the missing state images.
  bare->Update();
}

// One button runs through all the blocks, so each starts from the state the previous one left. The
// recorded actions are cleared in between, but the sound count keeps growing.
TEST_F(ImageButtonTest, PressAndReleaseSendOnePressedOnlyWhenReleasedInside) {
  ASSERT_TRUE(host.MakeSound(L"click"));
  ASSERT_TRUE(host.MakeSound(L"hover"));
  ASSERT_TRUE(host.MakeSound(L"denied"));
  OwnerPtr owner(new Owner());
  owner->SetSize(400, 200);
  CButtonWidgetPtrT button(new CButtonWidget(PictureImage(400, 50), nullptr, L"b", 0, 0));
  // With its size of 100 x 50 the button covers x 10 to 110 and y 10 to 60. The point (20, 20) is
  // inside, and (300, 150) is outside but still within the owner.
  button->SetOffset(10, 10);
  owner->AddWidget(button);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<t><button_template id=\"s\" sound_on_press=\"click\" sound_on_over=\"hover\""
                                       " sound_on_disabled_press=\"denied\"/></t><b button_template=\"s\"/>"));
  button->Load(tree.GetChild(L"b"), tree.GetChild(L"t"));
  // Set after Load, so the hit area is known whatever the element brought.
  button->SetSize(100, 50);

  // Pressed and released inside: one "pressed" (the release sends no "overed"), over afterwards.
  Down(*owner, 20, 20);
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StatePressed);
  // The over frame stays unhidden beneath the pressed one.
  EXPECT_EQ(Shown(*button), (std::vector<int>{1, 2}));
  Up(*owner, 20, 20);
  // The release arrives twice but must count once: the first delivery ends the press, so the
  // second finds nothing to complete.
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"pressed"}));
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateOver);
  EXPECT_EQ(host.Starts(), 1);

  // Pressed inside, released outside: nothing, and the state is normal.
  owner->actions.clear();
  Down(*owner, 20, 20);
  Move(*owner, 300, 150);
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StatePressed) << "moving out keeps the press";
  Up(*owner, 300, 150);
  EXPECT_TRUE(owner->actions.empty());
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);

  // Hovering: "overed" with its sound and the hand cursor, "lost_over" on leaving.
  wz::gui::CCursor::Instance().SetCursor(wz::gui::CCursor::StatePointer);
  Move(*owner, 30, 30);
  // A second move inside must not send "overed" again.
  Move(*owner, 31, 30);
  EXPECT_EQ(wz::gui::CCursor::Instance().GetCursor(), wz::gui::CCursor::StateHand);
  Move(*owner, 300, 150);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"overed", L"lost_over"}));
  // One click and one hover in total, so the press that was released outside made no sound.
  EXPECT_EQ(host.Starts(), 2);

  // A double click is a press; the following release completes it.
  owner->actions.clear();
  // Stands in for the second mouse down of a double click, so no Down comes before the release.
  owner->OnDoubleClick(Vector<int>(20, 20), 0, false);
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StatePressed);
  Up(*owner, 20, 20);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"pressed"}));

  // Disabled: only the disabled frame, no actions, the disabled sound on a release inside.
  owner->actions.clear();
  // Remembered because earlier blocks have already started sounds; only the difference matters
  // here.
  const int starts = host.Starts();
  button->DisableButton(true);
  // Disabling twice must leave the same state as disabling once.
  button->DisableButton(true);
  EXPECT_EQ(Shown(*button), (std::vector<int>{3}));
  Move(*owner, 20, 20);
  Down(*owner, 20, 20);
  Up(*owner, 20, 20);
  Up(*owner, 300, 150);
  EXPECT_TRUE(owner->actions.empty());
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateDisabled);
  EXPECT_EQ(host.Starts(), starts + 1) << "one sound for the release inside, though it arrives twice";
  // An update must not bring the other frames back while the button is disabled.
  button->Update();
  EXPECT_EQ(Shown(*button), (std::vector<int>{3}));

  // Enabling returns to normal; enabling an enabled (hovered) button changes nothing.
  button->DisableButton(false);
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);
  EXPECT_EQ(Shown(*button), (std::vector<int>{0, 1}));
  // Puts the button into the over state, so that a wrong reset to normal by the next call would
  // show.
  Move(*owner, 20, 20);
  button->DisableButton(false);
  EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateOver);

  // Without an owner the state still changes and nothing is sent.
  CButtonWidgetPtrT lone(new CButtonWidget(PictureImage(400, 50), nullptr, L"lone", 0, 0));
  EXPECT_TRUE(lone->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_TRUE(lone->OnMouseUp(Vector<int>(5, 5), 0, 0, false));
  // A release inside ends in over even though no move was ever delivered.
  EXPECT_EQ(lone->GetButtonState(), CButtonWidget::StateOver);
}

TEST_F(ImageButtonTest, TheCrossFadeFollowsTheTimerAndBlendsTheLabelColour) {
  CLabelWidgetPtrT label(new CLabelWidget());
  CButtonWidgetPtrT button(new CButtonWidget(PictureImage(400, 50), label, L"b", 0, 0));
  // The channels are chosen so that the halfway colour is easy to check: (10 + 210) / 2 = 110, (20
  // + 120) / 2 = 70, 30 unchanged, and alpha (255 + 155) / 2 = 205.
  const Color normal(10, 20, 30, 255), over(210, 120, 30, 155);
  button->SetLabelColor(CButtonWidget::StateNormal, normal);
  button->SetLabelColor(CButtonWidget::StateOver, over);
  button->SetImageFadeTime(200);
  // Without this timer the fade would switch at once and the steps below would mean nothing.
  ASSERT_NE(button->GetFadeTimer(), nullptr);

  // Hovered for long enough: the over frame shows.
  services.At(0);
  button->OnMouseMove(Vector<int>(5, 5), 0, false);
  // 1000 ms is well past the fade time of 200 ms, so the hover fade has ended and the way back
  // starts from a settled state.
  services.At(1000);
  button->Update();
  EXPECT_EQ(button->GetStateImage(0)->GetColor().a, 0);
  EXPECT_EQ(button->GetStateImage(1)->GetColor().a, 255);
  EXPECT_EQ(label->GetColor().GetPacked(), over.GetPacked());

  // Leaving fades the normal frame in over 200 ms while the over frame stays opaque beneath it.
  button->OnMouseMove(Vector<int>(500, 5), 0, true);
  // The fade starts at 1000 on the clock. At 1100 half the time has passed, and 0.5 * 255 = 127.5
  // is cut to 127. At 1200 the normal frame is opaque and only then does the over frame drop to 0;
  // later times change nothing.
  const struct {
    double at;
    int alpha, overAlpha;
    Color label;
  } steps[] = {
      {1000, 0, 255, over},
      {1100, 127, 255, Color(110, 70, 30, 205)},
      {1200, 255, 0, normal},
      {1500, 255, 0, normal},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    // The clock must be moved before Update, which works out the alphas and the label colour from
    // the elapsed time.
    services.At(s.at);
    button->Update();
    EXPECT_EQ(button->GetStateImage(0)->GetColor().a, s.alpha);
    EXPECT_EQ(button->GetStateImage(1)->GetColor().a, s.overAlpha);
    EXPECT_EQ(label->GetColor().GetPacked(), s.label.GetPacked());
  }

  // With no fade time the frames switch on the first move.
  button->SetImageFadeTime(0);
  button->OnMouseMove(Vector<int>(5, 5), 0, false);
  // The clock still stands at 1500, so the switch cannot depend on time passing.
  button->Update();
  EXPECT_EQ(button->GetStateImage(0)->GetColor().a, 0);
  EXPECT_EQ(label->GetColor().GetPacked(), over.GetPacked());
  button->OnMouseMove(Vector<int>(500, 5), 0, true);
  button->Update();
  EXPECT_EQ(button->GetStateImage(0)->GetColor().a, 255);
  EXPECT_EQ(label->GetColor().GetPacked(), normal.GetPacked());
}

// Without a time manager the button has no fade clock: the fade switches at once.
TEST(ButtonWithoutClock, SwitchesFramesAtOnce) {
  // An animated texture with one empty frame and a set size is enough for the button to cut its
  // frames without a drawing device. Declared before the button, it is destroyed after it.
  wz::graphics::CAnimatedTexture picture;
  picture.AddFrame(wz::graphics::CTexture(), 0.0f);
  picture.SetSize(400, 50);
  CButtonWidgetPtrT button(new CButtonWidget(CImage(&picture), nullptr, L"b", 0, 0));
  // This test runs without the fixture and its services, so there is no time manager to give a
  // timer.
  ASSERT_EQ(button->GetFadeTimer(), nullptr);
  button->SetImageFadeTime(200);
  button->Update();
  EXPECT_EQ(button->GetStateImage(CButtonWidget::StateNormal)->GetColor().a, 255);
  // The fade time of 200 is set, yet the next update must show the over frame at full alpha.
  button->OnMouseMove(Vector<int>(5, 5), 0, false);
  button->Update();
  EXPECT_EQ(button->GetStateImage(CButtonWidget::StateNormal)->GetColor().a, 0);
  EXPECT_EQ(button->GetStateImage(CButtonWidget::StateOver)->GetColor().a, 255);
}

TEST_F(ImageButtonTest, TheShownFrameIsDrawn) {
  OwnerPtr owner(new Owner());
  owner->SetSize(256, 128);
  CButtonWidgetPtrT button(new CButtonWidget(PictureImage(400, 50), nullptr, L"b", 0, 0));
  button->SetOffset(20, 30);
  owner->AddWidget(button);
  // The steps build on each other and must run in this order: "released" needs the press before
  // it, and "left" needs the hover that remains. The point (250, 120) is off the button but inside
  // the owner.
  const struct {
    const char* step;
    std::function<void()> act;
    std::uint32_t colour;
  } steps[] = {
      {"normal", [] {}, 0xFF0000u},
      {"over", [&] { Move(*owner, 50, 50); }, 0x00FF00u},
      {"pressed", [&] { Down(*owner, 50, 50); }, 0x0000FFu},
      {"released", [&] { Up(*owner, 50, 50); }, 0x00FF00u},
      {"left", [&] { Move(*owner, 250, 120); }, 0xFF0000u},
      {"disabled", [&] { button->DisableButton(true); }, 0x808080u},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    // The update brings the frames in line with the new state before they are drawn.
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    EXPECT_EQ(At(70, 55), s.colour);
    // At x 20 the 100-pixel frame covers columns 20 to 119, so 121 and 19 must stay background.
    // This catches a button that draws the whole 400-pixel picture.
    EXPECT_EQ(At(121, 55), 0u);
    EXPECT_EQ(At(19, 55), 0u);
  }
}

TEST_F(ImageButtonTest, LoadsItsLookFromTheTemplateAndSurvivesGarbledOnes) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><button_template id=\"b\" image_fade_time=\"150\" color_normal=\"#255 1 2 3\" color_over=\"-1\""
      " color_pressed=\"#zz\" label_template=\"l\"/><label_template id=\"l\" label_underline=\"true\"/>"
      "<button_template id=\"bad\" image_fade_time=\"abc\" image=\"no such picture\" label_template=\"missing\""
      " color_disabled=\"#1 2\"/></t>"
      "<ok button_template=\"b\" text=\"Go\" id=\"go\" x=\"4\" y=\"5\"/>"
      "<off button_template=\"b\" disabled=\"true\"/>"
      "<bad button_template=\"bad\" disabled=\"maybe\" x=\"1e999\" layer=\"q\"/>"
      "<none button_template=\"nothing\"/>"));
  // A reference into the tree, which therefore has to outlive every Load below.
  const wz::core::CSettingsGroup& templates = tree.GetChild(L"t");

  // Built without picture, label or id, so what is checked below comes from the element, its
  // template or the defaults.
  CButtonWidgetPtrT ok(new CButtonWidget(CImage(), nullptr, L"", 0, 0));
  ok->Load(tree.GetChild(L"ok"), templates);
  EXPECT_EQ(ok->GetId(), L"go");
  EXPECT_EQ(ok->GetOffset(), Vector<float>(4, 5));
  EXPECT_FLOAT_EQ(ok->GetImageFadeTime(), 150.0f);
  // The four numbers after "#" are read as alpha, red, green, blue: 255 1 2 3 becomes 0xFF010203.
  // The plain number -1 has all bits set and gives opaque white.
  EXPECT_EQ(ok->GetLabelColor(CButtonWidget::StateNormal).GetPacked(), 0xFF010203u);
  EXPECT_EQ(ok->GetLabelColor(CButtonWidget::StateOver).GetPacked(), 0xFFFFFFFFu);
  // The template names no disabled colour, so this is the default, opaque white.
  EXPECT_EQ(ok->GetLabelColor(CButtonWidget::StateDisabled).GetPacked(), 0xFFFFFFFFu);
  // The constructor was given no label, so Load has to create one from the text and the label
  // template.
  ASSERT_TRUE(ok->GetLabel());
  EXPECT_EQ(ok->GetLabel()->GetText(), L"Go");
  EXPECT_TRUE(ok->GetLabel()->IsUnderline());
  EXPECT_EQ(ok->GetLabel()->GetAnchors(), 15u);
  EXPECT_EQ(ok->GetLabel()->GetColor().GetPacked(), 0xFF010203u) << "the normal label colour shows";
  EXPECT_EQ(ok->GetButtonState(), CButtonWidget::StateNormal);

  // At rest after loading, the normal state shows at once, though the fade time is not over.
  CButtonWidgetPtrT faded(new CButtonWidget(PictureImage(400, 50), nullptr, L"", 0, 0));
  faded->Load(tree.GetChild(L"ok"), templates);
  // The clock is not moved after loading, so a fade of 150 ms that started here would still show
  // alpha 0.
  faded->Update();
  EXPECT_EQ(faded->GetStateImage(CButtonWidget::StateNormal)->GetColor().a, 255);
  EXPECT_EQ(faded->GetStateImage(CButtonWidget::StateOver)->GetColor().a, 0);
  EXPECT_EQ(faded->GetLabel()->GetColor().GetPacked(), 0xFF010203u);

  CButtonWidgetPtrT off(new CButtonWidget(CImage(), nullptr, L"", 0, 0));
  off->Load(tree.GetChild(L"off"), templates);
  EXPECT_EQ(off->GetButtonState(), CButtonWidget::StateDisabled);

  // "bad" names a picture and a label template that do not exist, and "none" a button template
  // that does not. Both must end as a button without frames in the normal state; "maybe" does not
  // count as disabled.
  for (const wchar_t* name : {L"bad", L"none"}) {
    SCOPED_TRACE(std::wstring(name));
    CButtonWidgetPtrT button(new CButtonWidget(CImage(), nullptr, L"", 0, 0));
    button->Load(tree.GetChild(name), templates);
    EXPECT_FALSE(button->GetStateImage(0));
    EXPECT_EQ(button->GetButtonState(), CButtonWidget::StateNormal);
    // A press, a release and an update must work without state images too.
    button->OnMouseDown(Vector<int>(0, 0), 0, 0, false);
    button->OnMouseUp(Vector<int>(0, 0), 0, 0, false);
    button->Update();
  }
}

}  // namespace
