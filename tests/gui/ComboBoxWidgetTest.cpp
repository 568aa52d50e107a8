// The combo box: loading its parts from a template, opening and closing the drop-down by the
// button, the caption and presses elsewhere, the notices a chosen line sends, the caption kept in
// step by the line operations, use before loading, and garbled templates and elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ComboBoxWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CComboBoxWidget;
using wz::gui::CComboBoxWidgetPtrT;
using wz::gui::CWidget;
using wz::misc::Vector;

// Stands in as the parent of the boxes and keeps each action with its sender in order of arrival,
// so a test can tell a notice of the list from the same notice sent by the box.
class Owner : public wz::test::Probe {
 public:
  Owner() : Probe(L"owner") {}
  void OnChildAction(const std::wstring& action, CWidget* sender) override { actions.emplace_back(action, sender); }
  // Without a sender the action is counted from anyone; with one, only from that widget. This
  // matters for "line_selected", which the list and the box both send.
  long Count(const wchar_t* action, const CWidget* sender = nullptr) const {
    return std::count_if(actions.begin(), actions.end(), [&](const std::pair<std::wstring, CWidget*>& a) {
      return a.first == action && (!sender || a.second == sender);
    });
  }
  // The senders are bare pointers that the tests only compare, so an entry keeps no widget alive.
  std::vector<std::pair<std::wstring, CWidget*>> actions;
};
typedef boost::intrusive_ptr<Owner> OwnerPtr;

// A font of line height 20.
std::string TallFontXml() {
  // The only glyph is code 65, the letter A, 10 wide. Other letters in the lines are compared as
  // text and never measured.
  return "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"20\" Baseline=\"2\" SymbolGap=\"0\""
         " LineGap=\"2\"/><Char Code=\"65\" Rect=\"0 0 8 7\" Width=\"10\"/></data>";
}

// A button 20 x 20 (its picture holds four frames), a background 100 x 20, lines of height 20.
const char* const kTemplates =
    "<t><combobox_template id=\"c\" button_template=\"b\" label_template=\"lab\" back_image=\"back\""
    " list_template=\"l\" sound_on_open=\"open\" sound_on_select=\"pick\"><label_insets left=\"2\"/>"
    "</combobox_template>"
    "<button_template id=\"b\" image=\"btn\"/><label_template id=\"lab\" font=\"f\"/>"
    "<list_template id=\"l\" font=\"f\" background=\"back\" color_text_normal=\"#255 10 20 30\"/></t>";

class ComboTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    // The base goes first because the resources used below come from it, and they must be
    // registered before a box is loaded.
    GuiResourceTest::SetUp();
    resources->AddFont("f", TallFontXml(), 24, 8);
    resources->AddTexture("back", 100, 20, 0xFF202020u);
    resources->AddTexture("btn", 80, 20, 0xFF00FF00u);
    // Large enough to leave free ground around the box, so that a press at (300, 300) falls inside
    // the owner but outside the box.
    owner->SetSize(400, 400);
    // A failed ASSERT in SetUp keeps the test body from running, so the counts of sound starts are
    // never judged without their sounds.
    ASSERT_TRUE(host.MakeSound(L"open"));
    ASSERT_TRUE(host.MakeSound(L"pick"));
  }
  void TearDown() override {
    // The owner is a member and would otherwise live until the fixture is destroyed, after the
    // base has torn down; releasing it here lets its widgets go first.
    owner = nullptr;
    GuiResourceTest::TearDown();
  }
  // A box at (10, 10) in the owner with the lines A, B, C and a list 3 lines high.
  CComboBoxWidgetPtrT Combo(const std::string& attributes = "") {
    // The tree ends with this function, so the returned box must live on what Load took from it.
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + "<a combobox_template=\"c\" id=\"combo\" x=\"10\""
                                             " y=\"10\" list_height=\"3\" " + attributes +
                                             "><strings><string text=\"A\"/><string text=\"B\"/>"
                                             "<string text=\"C\"/></strings></a>"));
    CComboBoxWidgetPtrT combo(new CComboBoxWidget(L"", 0, 0));
    // The box joins the owner before Load, because loading selects a line and the owner has to be
    // there to record the notice.
    owner->AddWidget(combo);
    combo->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    return combo;
  }
  // Sends a press and its release at one point, in the box's coordinates and as deliveries by hit.
  // The owner is bypassed.
  void Click(CComboBoxWidget& combo, int x, int y) {
    combo.OnMouseDown(Vector<int>(x, y), 0, 0, false);
    combo.OnMouseUp(Vector<int>(x, y), 0, 0, false);
  }

  // Members are built in this order, so the services and the host exist before the owner widget
  // does.
  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  OwnerPtr owner{new Owner()};
};

TEST_F(ComboTest, LoadsItsPartsBelowEachOtherAndShowsTheFirstLine) {
  CComboBoxWidgetPtrT combo = Combo();
  EXPECT_EQ(combo->GetId(), L"combo");
  EXPECT_EQ(combo->GetBroadcastMask() & CWidget::BroadcastOnMouseDown, unsigned{CWidget::BroadcastOnMouseDown});
  // The children are exactly the background, the caption, the button and the list; the loop below
  // finds each of them, whatever their order.
  ASSERT_EQ(combo->GetWidgets().size(), 4u);
  std::vector<CWidget*> children;
  for (const auto& child : combo->GetWidgets()) children.push_back(child.get());
  for (CWidget* part : {static_cast<CWidget*>(combo->GetBackground().get()),
                        static_cast<CWidget*>(combo->GetCaption().get()),
                        static_cast<CWidget*>(combo->GetButton().get()), static_cast<CWidget*>(combo->GetList().get())})
    EXPECT_NE(std::find(children.begin(), children.end(), part), children.end());

  // The background's width plus the button; the button's height while the list is hidden.
  EXPECT_EQ(combo->GetSize(), Vector<float>(120, 20));
  EXPECT_EQ(combo->GetCaption()->GetSize(), Vector<float>(100, 20));
  // Only "left" is given in the template, and the other insets stay 0.
  EXPECT_EQ(combo->GetCaption()->GetInsets(), wz::gui::FloatInsets(2, 0, 0, 0));
  // The colour comes from the list template, as the label template names none. The "#" form puts
  // alpha first: "#255 10 20 30" is red 10, green 20, blue 30, alpha 255.
  EXPECT_EQ(combo->GetCaption()->GetColor(), wz::graphics::Color(10, 20, 30, 255));
  EXPECT_EQ(combo->GetBackground()->GetSize(), Vector<float>(100, 20));
  EXPECT_EQ(combo->GetButton()->GetOffset(), Vector<float>(100, 0));
  // Three lines of 20 give 60, and the width is the background's without the button.
  EXPECT_EQ(combo->GetList()->GetSize(), Vector<float>(100, 60));
  // A hidden list has both of the lowest flag bits set and a shown one has neither, so the tests
  // compare the masked value with 3 or with 0.
  EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 3u);
  EXPECT_EQ(combo->GetList()->GetBroadcastMask() & CWidget::BroadcastOnMouseWheel,
            unsigned{CWidget::BroadcastOnMouseWheel});
  EXPECT_EQ(combo->GetOpenSound(), L"open");
  EXPECT_EQ(combo->GetSelectSound(), L"pick");

  // Without "selected" line 0 is chosen and announced; "selected" picks another line.
  const struct {
    const char* attributes;
    int selected;
    const wchar_t* caption;
    long notices;
  } cases[] = {{"", 0, L"A", 1}, {"selected=\"2\"", 2, L"C", 1}, {"selected=\"9\"", -1, L"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    owner->actions.clear();
    CComboBoxWidgetPtrT loaded = Combo(c.attributes);
    EXPECT_EQ(loaded->GetSelectedLine(), c.selected);
    EXPECT_EQ(loaded->GetCaption()->GetText(), c.caption);
    // Only the box's own notices are counted, since the list sends one under the same name.
    EXPECT_EQ(owner->Count(L"line_selected", loaded.get()), c.notices);
    EXPECT_EQ(owner->Count(L"list_showed"), 0);
    EXPECT_EQ(loaded->GetList()->GetFlags() & 3u, 3u);
  }

  // Showing puts the list under the caption row and grows the box by it.
  combo->ShowList(true);
  EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 0u);
  EXPECT_EQ(combo->GetList()->GetOffset(), Vector<float>(0, 20));
  // The caption row of 20 plus the list of 60 makes 80; the width does not change.
  EXPECT_EQ(combo->GetSize(), Vector<float>(120, 80));
  // Only the width is taken from SetSize. The height always follows from the caption row and from
  // whether the list is shown, here 80 and then 20.
  combo->SetSize(150, 7);
  EXPECT_EQ(combo->GetSize(), Vector<float>(150, 80)) << "the requested height is ignored";
  combo->ShowList(false);
  EXPECT_EQ(combo->GetSize(), Vector<float>(150, 20));

  // Loading again replaces the parts.
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + "<a combobox_template=\"c\"/>"));
  combo->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  // The children are counted after an update of the owner; parts of the first load still among
  // them would make more than four.
  owner->Update();
  EXPECT_EQ(combo->GetWidgets().size(), 4u);
}

TEST_F(ComboTest, AChosenLineIsAnnouncedByTheListThenByTheBox) {
  CComboBoxWidgetPtrT combo = Combo();
  const struct {
    // The line is (y - 20) / 20 rounded down: 50 gives 1, 75 gives 2 and 25 gives 0.
    int y;  // in the box; the list's lines start at 20
    int selected;
    const wchar_t* caption;
  } cases[] = {{50, 1, L"B"}, {75, 2, L"C"}, {25, 0, L"A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    // Choosing a line closes the list, so each round has to open it again. The records are cleared
    // afterwards because opening sends a notice of its own.
    combo->ShowList(true);
    owner->actions.clear();
    const int starts = host.Starts();
    EXPECT_TRUE(combo->OnMouseDown(Vector<int>(30, c.y), 0, 0, false));
    // The entries are read by index below, so a wrong count must stop the test here.
    ASSERT_EQ(owner->actions.size(), 2u);
    EXPECT_EQ(owner->actions[0], std::make_pair(std::wstring(L"line_selected"), static_cast<CWidget*>(combo->GetList().get())));
    EXPECT_EQ(owner->actions[1], std::make_pair(std::wstring(L"line_selected"), static_cast<CWidget*>(combo.get())));
    EXPECT_EQ(combo->GetSelectedLine(), c.selected);
    EXPECT_EQ(combo->GetCaption()->GetText(), c.caption);
    EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 3u);
    EXPECT_EQ(combo->GetSize().Y, 20.0f);
    EXPECT_EQ(host.Starts() - starts, 1) << "the select sound";
  }
}

TEST_F(ComboTest, TheButtonAndTheCaptionToggleTheListAndOtherPressesCloseIt) {
  CComboBoxWidgetPtrT combo = Combo();
  const struct {
    const char* what;
    bool shownBefore;
    int x, y;
    bool broadcast;
    bool shownAfter;
    // "list_showed" is sent on opening only. Opening by the caption also plays a sound, opening by
    // the button does not, and closing is silent.
    long showed;
    int sounds;
  } cases[] = {
      {"button while hidden", false, 110, 10, false, true, 1, 0},
      {"button while shown", true, 110, 10, false, false, 0, 0},
      {"caption while hidden", false, 30, 10, false, true, 1, 1},
      {"caption while shown", true, 30, 10, false, false, 0, 0},
      {"elsewhere in the owner", true, 300, 300, true, false, 0, 0},
      {"left of the box", true, -5, 10, true, false, 0, 0},
      {"elsewhere while hidden", false, 300, 300, true, false, 0, 0},
      {"the caption as a broadcast", true, 30, 10, true, true, 0, 0},
      // The children see every press first: a press on a line chooses it and closes the list.
      {"the list as a broadcast", true, 30, 50, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    combo->ShowList(c.shownBefore);
    owner->actions.clear();
    const int starts = host.Starts();
    if (c.broadcast) {
      // The owner passes every press to the box, in the box's coordinates.
      owner->OnMouseDown(Vector<int>(c.x + 10, c.y + 10), 0, 0, true);
    } else {
      // By hit, a press at x = 110 meets the button, which spans 100 to 120, and one at x = 30
      // meets the caption.
      Click(*combo, c.x, c.y);
    }
    EXPECT_EQ((combo->GetList()->GetFlags() & 3u) == 0, c.shownAfter);
    EXPECT_EQ(owner->Count(L"list_showed", combo.get()), c.showed);
    EXPECT_EQ(host.Starts() - starts, c.sounds);
  }
}

TEST_F(ComboTest, LineOperationsKeepTheCaptionAsTheBoxDescribes) {
  CComboBoxWidgetPtrT combo = Combo();
  // Puts B into the caption, so the next check can show that changing the selected line's text
  // does not reach it.
  combo->SelectLine(1, false);
  combo->SetLine(1, L"Z");
  EXPECT_EQ(combo->GetCaption()->GetText(), L"B") << "SetLine leaves the caption";
  EXPECT_EQ(combo->FindLine(L"Z"), 1u);
  EXPECT_EQ(combo->GetLine(1), L"Z");

  // Without notice the caption shows the selection, also when the index was ignored.
  const struct {
    int select;
    bool notify;
    int selected;
    const wchar_t* caption;
    // Two notices mean one from the list and one from the box. An ignored index sends none, even
    // when notice was asked for.
    long notices;
  } cases[] = {
      {7, false, 1, L"Z", 0},  {2, false, 2, L"C", 0}, {-1, false, -1, L"", 0},
      {0, true, 0, L"A", 2},   {7, true, 0, L"A", 0},  {-5, false, 0, L"A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    combo->ShowList(true);
    owner->actions.clear();
    combo->SelectLine(c.select, c.notify);
    EXPECT_EQ(combo->GetSelectedLine(), c.selected);
    EXPECT_EQ(combo->GetCaption()->GetText(), c.caption);
    EXPECT_EQ(owner->Count(L"line_selected"), c.notices);
    EXPECT_EQ(owner->Count(L"list_showed"), 0);
    // The list closes on every silent call and on every selection that was announced. For the one
    // row left, an ignored index with notice, its state is not checked.
    if (!c.notify || c.notices) {
      EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 3u);
    }
  }

  // Removing a line above the selection moves it with a notice that rewrites the caption.
  combo->SelectLine(2, false);
  owner->actions.clear();
  combo->RemoveLine(0);
  EXPECT_EQ(combo->GetSelectedLine(), 1);
  EXPECT_EQ(combo->GetCaption()->GetText(), L"C");
  EXPECT_EQ(owner->Count(L"line_selected", combo.get()), 1);

  // Clearing empties the caption and announces it; the index stays.
  owner->actions.clear();
  combo->ClearLines();
  EXPECT_EQ(combo->EnumLines(), 0u);
  EXPECT_EQ(combo->GetCaption()->GetText(), L"");
  // After clearing, the index can point past the last line, so it must be checked against
  // EnumLines before it is used to reach a line.
  EXPECT_EQ(combo->GetSelectedLine(), 1);
  EXPECT_EQ(owner->Count(L"line_selected", combo.get()), 1);
  combo->AddLine(L"N");
  EXPECT_EQ(combo->EnumLines(), 1u);
}

TEST_F(ComboTest, TheWheelScrollsTheShownList) {
  resources->AddTexture("track", 16, 100, 0xFF0000FFu);
  resources->AddTexture("arrow", 16, 16, 0xFF00FF00u);
  wz::core::CSettings tree;
  std::string lines;
  // Ten lines in a list three lines high do not fit, so the bar is needed and there is something
  // to scroll.
  for (int i = 0; i < 10; ++i) lines += "<string text=\"A\"/>";
  ASSERT_TRUE(wz::test::ParseXml(
      tree, "<t><combobox_template id=\"c\" button_template=\"b\" label_template=\"lab\" back_image=\"back\""
            " list_template=\"l\"/><button_template id=\"b\" image=\"btn\"/><label_template id=\"lab\" font=\"f\"/>"
            "<list_template id=\"l\" font=\"f\" background=\"back\" scroll_template=\"s\"/>"
            "<scroll_template id=\"s\" back_image=\"track\" thumb_image=\"arrow\" top_image=\"arrow\""
            " bottom_image=\"arrow\"/></t><a combobox_template=\"c\" list_height=\"3\"><strings>" +
                lines + "</strings></a>"));
  CComboBoxWidgetPtrT combo(new CComboBoxWidget(L"", 0, 0));
  owner->AddWidget(combo);
  combo->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
  // This refers to the pointer held by the box and makes no copy, so it is good only while the box
  // lives.
  const wz::gui::CListWidgetPtrT& list = combo->GetList();
  ASSERT_TRUE(list->GetScroll());
  // The list reaches under the button column by its bar's width.
  EXPECT_EQ(list->GetSize().X, 120.0f - 20.0f + list->GetScrollWidth());
  combo->ShowList(true);
  ASSERT_EQ(list->GetScroll()->GetFlags() & 3u, 0u);
  // One step of -1 moves the list down by one line: the bar goes to 1 and the first line moves up
  // by its height, to -20.
  combo->OnMouseWheel(Vector<int>(30, 40), -1, 0, false);
  EXPECT_EQ(list->GetScroll()->GetValue(), 1.0f);
  EXPECT_EQ(list->GetLines()[0]->GetOffset().Y, -20.0f);
  // Hidden, the list takes no turn.
  combo->ShowList(false);
  // The same step at the same point would bring the bar to 2 if the hidden list still took it.
  combo->OnMouseWheel(Vector<int>(30, 40), -1, 0, false);
  EXPECT_EQ(list->GetScroll()->GetValue(), 1.0f);
}

TEST_F(ComboTest, LineOperationsAndShowListWorkBeforeLoad) {
  CComboBoxWidgetPtrT combo(new CComboBoxWidget(L"early", 0, 0));
  owner->AddWidget(combo);
  EXPECT_FALSE(combo->GetCaption());
  EXPECT_FALSE(combo->GetButton());
  EXPECT_FALSE(combo->GetBackground());
  // The list exists from construction on and the other three parts only after Load, so the line
  // operations have something to work on before the box is loaded.
  ASSERT_TRUE(combo->GetList());
  combo->AddLine(L"A");  // the list has no font yet: nothing is added
  EXPECT_EQ(combo->EnumLines(), 0u);
  EXPECT_EQ(combo->GetLine(0), L"");
  // A line that is not found is reported as -1 turned into unsigned, the largest value, and never
  // as 0, which would be a real index.
  EXPECT_EQ(combo->FindLine(L"A"), static_cast<unsigned>(-1));
  // With no lines, index 0 is out of range for every one of these calls, and the selection must
  // still be -1 after them.
  combo->SetLine(0, L"B");
  combo->RemoveLine(0);
  combo->SelectLine(0, true);
  combo->SelectLine(0, false);
  EXPECT_EQ(combo->GetSelectedLine(), -1);
  owner->actions.clear();
  combo->ClearLines();
  // Clearing is announced even when there was nothing to clear.
  EXPECT_EQ(owner->Count(L"line_selected", combo.get()), 1);
  combo->ShowList(true);
  EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 0u);
  EXPECT_EQ(owner->Count(L"list_showed", combo.get()), 1);
  combo->ShowList(false);
  EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 3u);
  combo->SetSize(50, 50);
  // The height comes from the button, and there is none yet, so it is 0 whatever was asked for.
  EXPECT_EQ(combo->GetSize(), Vector<float>(50, 0));
  EXPECT_EQ(combo->GetPreferredSize(), Vector<float>(0, 0));
  // A press, an update and a drawing must all get by without a caption, button or background.
  combo->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
  owner->Update();
  Frame([&] { owner->Draw(*renderer); });
}

TEST_F(ComboTest, GarbledTemplatesAndElementsLoad) {
  wz::core::CSettings tree;
  // The elements try different failures: "a" asks for a list height that, times 20 a line, no
  // longer fits 32 bits, and "b" for one that gives 2000000000 and just fits. "c" names a list
  // template that does not exist, and "d" an unknown box template.
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><combobox_template id=\"bad\" button_template=\"none\" label_template=\"x\" back_image=\"no such\""
      " list_template=\"l\" list_height=\"-99999999999\" selected=\"1e9\"><label_insets left=\"nan\" top=\"1e999\""
      " right=\"-1e38\" bottom=\"x\"/></combobox_template>"
      "<combobox_template id=\"nolist\" button_template=\"b\" list_template=\"missing\"/>"
      "<button_template id=\"b\" image=\"missing\"/>"
      "<list_template id=\"l\" font=\"f\" scroll_template=\"s\" color_text_normal=\"#zz\"/>"
      "<scroll_template id=\"s\" back_image=\"no such\"/></t>"
      "<a combobox_template=\"bad\" list_height=\"2147483647\" selected=\"-5\"><strings><string text=\"A\"/>"
      "<string text=\"$99999999999\"/></strings></a>"
      "<b combobox_template=\"bad\" list_height=\"100000000\" selected=\"abc\"><strings text=\"x\"/></b>"
      "<c combobox_template=\"nolist\" list_height=\"abc\" selected=\"99999999999\"><strings><string/></strings></c>"
      "<d combobox_template=\"unknown\"/>"));
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
    SCOPED_TRACE(std::wstring(name));
    CComboBoxWidgetPtrT combo(new CComboBoxWidget(L"", 0, 0));
    owner->AddWidget(combo);
    combo->Load(tree.GetChild(name), tree.GetChild(L"t"));
    // All four parts are made even when the templates or pictures they name are not found.
    EXPECT_EQ(combo->GetWidgets().size(), 4u);
    EXPECT_GE(combo->GetSelectedLine(), -1);
    // The selection is either -1 or a line that exists; with no lines only -1 passes. The cast
    // keeps the comparison signed, as -1 against an unsigned count would turn into a huge number.
    EXPECT_LT(combo->GetSelectedLine(), static_cast<int>(combo->EnumLines()));
    combo->ShowList(true);
    combo->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
    combo->OnMouseWheel(Vector<int>(5, 30), -3, 0, false);
    // The press may have closed the list, so it is opened again to have its garbled sizes go
    // through the update and the drawing.
    combo->ShowList(true);
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    // Some of these boxes may hold no line at all, so removing the first one must also work on an
    // empty list.
    combo->RemoveLine(0);
    combo->ClearLines();
  }
}

}  // namespace
