// The check box: toggling by press with its actions and sounds, Check with and without notice,
// the unspecified state, the mark's fade on a manual clock, the layout beside the label, loading
// (garbled templates included) and the mark drawn on the offscreen device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CCheckboxWidget;
using wz::gui::CCheckboxWidgetPtrT;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// A missing picture counts as hidden, so the check holds both for a part that was not made and for
// one that carries FlagHidden. Where a test expects false, it therefore also proves that the
// picture exists.
bool Hidden(const wz::gui::CImageWidgetPtrT& image) {
  return !image || (image->GetFlags() & wz::gui::CWidget::FlagHidden) != 0;
}

class CheckboxTest : public wz::test::GuiDrawTest {
 protected:
  // Fills every pixel with one colour, given with alpha in the top byte: 0xFF0000FF is opaque and
  // reads back from the frame as 0x0000FF.
  CImage Solid(int w, int h, std::uint32_t colour) {
    return CImage(Picture(w, h, [colour](int, int) { return colour; }));
  }
  // Builds the box with empty pictures, no font and no texts, so what a test sees afterwards comes
  // from the XML alone. The template is looked up under "t" and the element under its own name,
  // side by side in the same tree. The parse is checked with EXPECT because a fatal ASSERT cannot
  // be used in a function that returns a value.
  CCheckboxWidgetPtrT Loaded(const std::string& xml, const wchar_t* element = L"c") {
    EXPECT_TRUE(wz::test::ParseXml(tree, xml));
    CCheckboxWidgetPtrT box(new CCheckboxWidget(CImage(), CImage(), nullptr, L"", L"", 0, 0));
    box->Load(tree.GetChild(element), tree.GetChild(L"t"));
    return box;
  }

  // The fixture's members are built before the test body and destroyed after it, so a box held in
  // a local variable is released while the clock, the host and the tree still exist.
  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  wz::core::CSettings tree;
};

TEST_F(CheckboxTest, EachPressTogglesWithOneActionAndItsSounds) {
  // The unchecked sound is unknown to the audio manager, so a check plays two and an uncheck one.
  ASSERT_TRUE(host.MakeSound(L"tick"));
  ASSERT_TRUE(host.MakeSound(L"on"));
  OwnerPtr owner(new Owner());
  owner->SetSize(200, 100);
  CCheckboxWidgetPtrT box = Loaded(
      "<t><checkbox_template id=\"s\" sound_on_check=\"tick\" sound_on_check_true=\"on\""
      " sound_on_check_false=\"off\"/></t><c checkbox_template=\"s\"/>");
  // The size decides what counts as hovering below: (3, 3) lies inside 40 x 20, while x = 300 lies
  // outside.
  box->SetSize(40, 20);
  owner->AddWidget(box);
  // Each row gives the state after the press and the sounds it starts. "tick" plays on both kinds
  // of press; "on" joins it only when the box becomes checked, which makes 2, 1, 2.
  const struct {
    bool checked;
    int sounds;
  } presses[] = {{true, 2}, {false, 1}, {true, 2}};
  for (const auto& p : presses) {
    owner->actions.clear();
    // Starts is a running total over the whole test, so a press is judged by the difference.
    const int starts = host.Starts();
    // Both deliveries, as the window host hands them; only the one by hit toggles.
    EXPECT_TRUE(box->OnMouseDown(Vector<int>(5, 5), 1, 0, false));
    // The last argument marks the broadcast delivery. If it toggled as well, it would undo the
    // delivery by hit, and the box would seem never to change.
    EXPECT_FALSE(box->OnMouseDown(Vector<int>(5, 5), 1, 0, true));
    EXPECT_EQ(box->IsChecked(), p.checked);
    EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"check_changed"}));
    EXPECT_EQ(host.Starts() - starts, p.sounds);
  }

  // Check with the current state still notifies; without notice nothing is sent.
  owner->actions.clear();
  // The third press left the box checked, so this call changes no state and yet sends the action.
  box->Check(true, true);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"check_changed"}));
  box->Check(true, false);
  box->Check(false, false);
  // The list is not cleared after the notifying call, so a size of 1 means that the two silent
  // calls added nothing.
  EXPECT_EQ(owner->actions.size(), 1u);
  EXPECT_FALSE(box->IsChecked());

  // Hovering: "overed" once on entering, "lost_over" on leaving.
  owner->actions.clear();
  // The delivery by hit enters the box. The broadcast at the same point must not announce it
  // again, the one at x = 300 leaves, and the one at x = 301 finds the box already left.
  box->OnMouseMove(Vector<int>(3, 3), 0, false);
  box->OnMouseMove(Vector<int>(3, 3), 0, true);
  box->OnMouseMove(Vector<int>(300, 3), 0, true);
  box->OnMouseMove(Vector<int>(301, 3), 0, true);
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"overed", L"lost_over"}));
}

TEST_F(CheckboxTest, TheUnspecifiedStateShowsGrayPicturesAndThePressChecks) {
  // Starting from a checked box shows that the unspecified state replaces the checked one and is
  // not merely the state after loading.
  CCheckboxWidgetPtrT box = Loaded("<t><checkbox_template id=\"s\"/></t><c checkbox_template=\"s\" checked=\"true\"/>");
  ASSERT_TRUE(box->IsChecked());
  EXPECT_TRUE(Hidden(box->GetGrayBox()));
  EXPECT_TRUE(Hidden(box->GetGrayCheckMark()));
  OwnerPtr owner(new Owner());
  owner->AddWidget(box);
  box->SetUnspecifiedState();
  // The change to the unspecified state is silent; the owner was added before it and would have
  // recorded an action.
  EXPECT_TRUE(owner->actions.empty());
  // IsChecked is false in the unspecified state as well as in the unchecked one, so only
  // GetCheckState tells the two apart.
  EXPECT_FALSE(box->IsChecked());
  EXPECT_EQ(box->GetCheckState(), CCheckboxWidget::StateUnspecified);
  EXPECT_TRUE(Hidden(box->GetBox()));
  EXPECT_TRUE(Hidden(box->GetCheckMark()));
  EXPECT_FALSE(Hidden(box->GetGrayBox()));
  EXPECT_FALSE(Hidden(box->GetGrayCheckMark()));
  // A press leaves the unspecified state for checked, not for unchecked, and swaps the gray
  // pictures back for the normal ones.
  box->OnMouseDown(Vector<int>(0, 0), 0, 0, false);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_FALSE(Hidden(box->GetBox()));
  EXPECT_FALSE(Hidden(box->GetCheckMark()));
  EXPECT_TRUE(Hidden(box->GetGrayBox()));
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"check_changed"}));
}

TEST_F(CheckboxTest, TheMarkFadesOverTheCheckTime) {
  services.At(0);
  CCheckboxWidgetPtrT box = Loaded("<t><checkbox_template id=\"s\" check_time=\"150\"/></t><c checkbox_template=\"s\"/>");
  ASSERT_NE(box->GetCheckTimer(), nullptr);
  EXPECT_FLOAT_EQ(box->GetCheckTime(), 150.0f);
  box->Check(true, false);
  // The alpha grows linearly and the fraction is cut: 75 of 150 gives 255 * 0.5 = 127.5, so 127.
  // After the end it stays at 255.
  const struct {
    double at;
    int alpha;
  } in[] = {{0, 0}, {75, 127}, {150, 255}, {400, 255}};
  for (const auto& s : in) {
    SCOPED_TRACE(s.at);
    services.At(s.at);
    box->Update();
    EXPECT_EQ(box->GetCheckMark()->GetColor().a, s.alpha);
  }
  // The clock still stands at 400 from the last row above, so the fade out runs from 400 to 550
  // and is half done at 475.
  box->Check(false, false);
  const struct {
    double at;
    int alpha;
  } out[] = {{475, 127}, {550, 0}, {900, 0}};
  for (const auto& s : out) {
    SCOPED_TRACE(s.at);
    services.At(s.at);
    box->Update();
    EXPECT_EQ(box->GetCheckMark()->GetColor().a, s.alpha);
  }
  // From the unspecified state the mark shows at once.
  box->SetUnspecifiedState();
  box->Update();
  // The clock does not move between this check and the update, so a mark that faded in would still
  // have alpha 0 here.
  box->Check(true, false);
  box->Update();
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 255);
}

// A disabled box is not updated, so its mark does not fade: it shows its state at once.
TEST_F(CheckboxTest, ADisabledBoxShowsItsStateWithoutAFade) {
  services.At(0);
  CCheckboxWidgetPtrT box = Loaded("<t><checkbox_template id=\"s\" check_time=\"150\"/></t><c checkbox_template=\"s\"/>");
  box->Check(true, false);
  // Only 20 of the 150 have passed, so the mark is caught in the middle of its fade.
  services.At(20);
  box->Update();
  const int fading = box->GetCheckMark()->GetColor().a;
  EXPECT_LT(fading, 255);
  // Setting the flag ends the running fade by itself: the alpha is read without an update in
  // between.
  box->AddFlags(wz::gui::CWidget::FlagDisabled);
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 255);
  box->Check(false, false);
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 0);
  // By now a fade begun at 20 would be long over; the update must leave the alpha where the
  // disabled box put it.
  services.At(400);
  box->Update();
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 0);
  box->Check(true, false);
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 255);
  // Enabled again, the fades run as before.
  box->RemFlags(wz::gui::CWidget::FlagDisabled);
  // The clock stands at 400, so 475 is again the middle of a fade out of 150.
  box->Check(false, false);
  services.At(475);
  box->Update();
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 127);
}

TEST_F(CheckboxTest, AConstructedBoxShowsItsMarkWhenChecked) {
  // This box never sees Load, so it has no check time from a template, and a single update is
  // enough to show the mark in full.
  CCheckboxWidgetPtrT box(new CCheckboxWidget(Solid(16, 16, 0xFF0000FFu), Solid(8, 8, 0xFFFFFFFFu), &font, L"", L"", 0, 0));
  EXPECT_TRUE(Hidden(box->GetCheckMark()));
  box->Check(true, false);
  box->Update();
  EXPECT_FALSE(Hidden(box->GetCheckMark()));
  EXPECT_EQ(box->GetCheckMark()->GetColor().a, 255);
  Frame([&] { box->Draw(*renderer); });
  // The 8 x 8 mark is centred in the 16 x 16 box and covers the pixels 4 to 11 both ways: (8, 8)
  // falls on the mark, (1, 1) on the box alone.
  EXPECT_EQ(At(8, 8), 0xFFFFFFu) << "the mark over the box";
  EXPECT_EQ(At(1, 1), 0x0000FFu) << "the box around it";
  box->Check(false, false);
  Frame([&] { box->Draw(*renderer); });
  EXPECT_EQ(At(8, 8), 0x0000FFu);
}

TEST_F(CheckboxTest, TheLabelSitsBesideTheBox) {
  // With a label 80 wide, an indent of 4 and a box of 16, the right-hand label starts at 16 + 4 =
  // 20. On the left the label takes 0 to 80, the box starts at 84, and the mark lies (16 - 8) / 2
  // = 4 further in, at 88.
  const struct {
    int location;
    Vector<float> box, check, label;
  } cases[] = {
      {CCheckboxWidget::TextLocationRight, Vector<float>(0, 0), Vector<float>(4, 4), Vector<float>(20, 0)},
      {CCheckboxWidget::TextLocationLeft, Vector<float>(84, 0), Vector<float>(88, 4), Vector<float>(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    CCheckboxWidgetPtrT box(
        new CCheckboxWidget(Solid(16, 16, 0xFF0000FFu), Solid(8, 8, 0xFFFFFFFFu), &font, L"", L"", 0, 0));
    box->SetText(L"AAAAAAAA");
    // The offsets in the table rest on this width, so the test stops here if the font measures the
    // text differently.
    ASSERT_FLOAT_EQ(box->GetLabel()->GetSize().X, 80.0f);
    box->SetIndent(4);
    box->SetTextLocation(c.location);
    EXPECT_EQ(box->GetBox()->GetOffset(), c.box);
    EXPECT_EQ(box->GetCheckMark()->GetOffset(), c.check);
    EXPECT_EQ(box->GetLabel()->GetOffset(), c.label);
    EXPECT_EQ(box->GetLabel()->GetSize(), Vector<float>(80, 16));
    // The full width is 80 + 4 + 16 = 100; the preferred width leaves out the 4 and gives 96.
    EXPECT_EQ(box->GetSize(), Vector<float>(100, 16));
    EXPECT_EQ(box->GetPreferredSize(), Vector<float>(96, 16)) << "the indent is not counted";
    // A value that is neither of the two locations is ignored and the former one stays.
    box->SetTextLocation(2);
    EXPECT_EQ(box->GetTextLocation(), c.location);
  }

  // "text_loc" is taken only in lower case.
  const struct {
    // Every word but the exact "left" ends at 1, the empty one included.
    const char* value;
    int location;
  } words[] = {{"left", 0}, {"Left", 1}, {"right", 1}, {"", 1}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.value);
    wz::core::CSettings settings;
    ASSERT_TRUE(wz::test::ParseXml(settings, std::string("<t><checkbox_template id=\"s\" text_loc=\"") + w.value +
                                                 "\"/></t><c checkbox_template=\"s\"/>"));
    CCheckboxWidgetPtrT box(new CCheckboxWidget(CImage(), CImage(), nullptr, L"", L"", 0, 0));
    box->Load(settings.GetChild(L"c"), settings.GetChild(L"t"));
    EXPECT_EQ(box->GetTextLocation(), w.location);
  }
}

TEST_F(CheckboxTest, GarbledTemplatesLoadAndStillToggle) {
  // "bad" holds numbers that are not finite and names that match nothing, "neg" holds negative
  // ones, and the third element asks for a template that does not exist.
  const char* xml =
      "<t><checkbox_template id=\"bad\" check_time=\"nan\" indent=\"1e999\" box_image=\"no such\" font=\"none\""
      " text_loc=\"7\"/><checkbox_template id=\"neg\" check_time=\"-50\" indent=\"-3\"/></t>"
      "<a checkbox_template=\"bad\" checked=\"perhaps\" x=\"zz\" layer=\"-1\" text=\"$999999\"/>"
      "<b checkbox_template=\"neg\" checked=\"true\"/><c checkbox_template=\"missing\"/>";
  ASSERT_TRUE(wz::test::ParseXml(tree, xml));
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    SCOPED_TRACE(std::wstring(name));
    CCheckboxWidgetPtrT box(new CCheckboxWidget(CImage(), CImage(), nullptr, L"", L"", 0, 0));
    box->Load(tree.GetChild(name), tree.GetChild(L"t"));
    // The second load runs on a box that already has its parts; the count of five children at the
    // end shows that they are replaced and not added to.
    box->Load(tree.GetChild(name), tree.GetChild(L"t"));
    EXPECT_EQ(box->GetPreferredSize(), Vector<float>(0, 0));
    // The state after a garbled "checked" is left open, so the press is compared with whatever was
    // loaded. The box has no owner here, so the press must also work with nobody to notify.
    const bool before = box->IsChecked();
    box->OnMouseDown(Vector<int>(0, 0), 0, 0, false);
    EXPECT_NE(box->IsChecked(), before);
    services.At(100);
    box->Update();
    // A check time of "nan" or -50 must not carry the alpha out of the range of a colour channel.
    EXPECT_GE(box->GetCheckMark()->GetColor().a, 0);
    EXPECT_LE(box->GetCheckMark()->GetColor().a, 255);
    EXPECT_EQ(box->GetWidgets().size(), 5u) << "the earlier parts are gone";
  }
}

}  // namespace
