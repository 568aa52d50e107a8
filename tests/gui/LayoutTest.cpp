// Layout boxes and loading from XML through the widget factory: flex shares, pack, align,
// minimum and preferred sizes, absolute placement, unknown element names, duplicate
// registrations, and garbled layouts that must load without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/core/Settings.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CWidget;
using wz::gui::GetWidgetFactory;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// Leaves the preferred size at (0, 0), which is how the duplicate registration test tells this
// creator from MakeBigItem with its (150, 30).
CWidget* MakeItem() { return new Probe(std::wstring()); }
CWidget* MakeBigItem() {
  Probe* p = new Probe(std::wstring());
  p->preferred = Vector<float>(150, 30);
  return p;
}

// The test's widget types, registered once for the process.
void RegisterTestTypes() {
  // SetUp calls this before each test, but the factory outlives them and refuses a name it already
  // has, so the static initialiser runs the registrations a single time.
  static const bool done = [] {
    GetWidgetFactory().Register(L"item", MakeItem);
    GetWidgetFactory().Register(L"big_item", MakeBigItem);
    GetWidgetFactory().Register(L"label_widget", MakeItem);
    return true;
  }();
  (void)done;
}

// Loads `xml` (one root element) into a new root widget.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestTypes(); }
  // The root element is handed to a Probe made here and does not go through the factory, so a root
  // name such as w needs no registration; its child elements do. The tree lives in the fixture and
  // is replaced by the next call.
  ProbePtr Load(const std::string& xml) {
    settings = std::make_unique<wz::core::CSettings>();
    EXPECT_TRUE(settings->LoadXmlString("<?xml version=\"1.0\"?>\n" + xml)) << xml;
    ProbePtr root = new Probe(L"root");
    const auto& children = settings->GetChildren();
    // The parse check above does not stop the function, so the guard keeps front() from being
    // called on an empty list. The empty group means that no templates are available.
    if (!children.empty()) root->Load(*children.front(), wz::core::CSettingsGroup::GetEmptyGroup());
    return root;
  }
  // Searches nested widgets too. A missing id is reported with EXPECT_NE because gtest's ASSERT
  // macros need a function returning void. The id is narrowed character by character for the
  // message, which suits the plain ASCII ids used here.
  static CWidget* Get(const ProbePtr& root, const wchar_t* id) {
    CWidget* w = root->GetWidget(id, true);
    EXPECT_NE(w, nullptr) << std::string(id, id + wcslen(id));
    return w;
  }
  std::unique_ptr<wz::core::CSettings> settings;
};

// The tolerance lets thirds be written with two decimals, such as 83.33 for 250 / 3.
void ExpectNear(const Vector<float>& got, float x, float y, const char* what) {
  EXPECT_NEAR(got.X, x, 0.01f) << what;
  EXPECT_NEAR(got.Y, y, 0.01f) << what;
}

TEST_F(Layout, FlexItemsShareTheFreeWidth) {
  // The fixed item leaves 300 - 50 = 250, split into 1 + 2 shares of 83.33. So one is 83.33 wide
  // at 50, and two is 166.67 wide at 50 + 83.33 = 133.33.
  ProbePtr root = Load(R"(<hbox id="row" width="300" height="20">
      <item id="fixed" width="50"/><item id="one" flex="1"/><item id="two" flex="2"/></hbox>)");
  root->UpdateLayout();
  ExpectNear(root->GetSize(), 300, 20, "root");
  ExpectNear(Get(root, L"fixed")->GetSize(), 50, 20, "fixed size");
  ExpectNear(Get(root, L"one")->GetSize(), 83.33f, 20, "one size");
  ExpectNear(Get(root, L"two")->GetSize(), 166.67f, 20, "two size");
  ExpectNear(Get(root, L"one")->GetOffset(), 50, 0, "one offset");
  ExpectNear(Get(root, L"two")->GetOffset(), 133.33f, 0, "two offset");
}

TEST_F(Layout, PackAndAlignPlaceItemsInTheFreeSpace) {
  // Pack works along the box: items of 60 and 40 leave 200 of 300, so center starts at 100 and end
  // at 200. Align works across it: insets of 5 leave 40 of 50, so a height of 10 is centred at 5 +
  // 15 = 20, and end without insets gives 40 - 10 = 30. In the vertical box pack moves y instead:
  // (300 - 100) / 2 = 100.
  struct Case {
    const char* xml;
    Vector<float> offset;  // of the item "a"
  } const cases[] = {
      {R"(<w width="300" height="40" pack="center"><item id="a" width="60"/><item width="40"/></w>)", {100, 0}},
      {R"(<w width="300" height="40" pack="end"><item id="a" width="60"/><item width="40"/></w>)", {200, 0}},
      {R"(<w width="300" height="50" align="center"><insets top="5" bottom="5"/><item id="a" width="60" height="10"/></w>)",
       {0, 20}},
      {R"(<w width="300" height="40" align="end"><item id="a" width="60" height="10"/></w>)", {0, 30}},
      {R"(<w width="100" height="300" orient="vertical" pack="center"><item id="a" height="100"/></w>)", {0, 100}},
      {R"(<w width="100" height="40"><insets left="7" top="3"/><item id="a" width="10"/></w>)", {7, 3}},
  };
  for (const auto& c : cases) {
    ProbePtr root = Load(c.xml);
    root->UpdateLayout();
    ExpectNear(Get(root, L"a")->GetOffset(), c.offset.X, c.offset.Y, c.xml);
  }
  // Stretch (the default) gives fixed items the free cross size.
  ProbePtr root = Load(R"(<w width="300" height="50"><insets top="5" bottom="5"/><item id="a" width="60" height="10"/></w>)");
  root->UpdateLayout();
  // The height becomes 50 - 5 - 5 = 40 although the item asks for 10; the width, along the box,
  // stays 60.
  ExpectNear(Get(root, L"a")->GetSize(), 60, 40, "stretched");
}

TEST_F(Layout, MinimumAndPreferredSizes) {
  // A width attribute acts as a minimum: big asks for 120 but grows to its preferred 150. The root
  // has no size of its own, so it takes its size from the items.
  ProbePtr root = Load(R"(<w><item id="small" width="120"/><big_item id="big" width="120"/></w>)");
  root->UpdateLayout();
  EXPECT_GE(Get(root, L"small")->GetSize().X, 120.0f);
  ExpectNear(Get(root, L"big")->GetSize(), 150, 30, "grown to the preferred size");
  // The owner fits its items: 120 + 150 wide.
  EXPECT_NEAR(root->GetSize().X, 270.0f, 0.01f);
}

TEST_F(Layout, AbsoluteItemsKeepTheirPlaceAndSpacersTakeFreeSpace) {
  // The spacer takes 300 - 50 - 50 = 200, which puts right at 250. The absolute item takes no part
  // in this: if its width of 5 counted, right would land at 245.
  ProbePtr root = Load(R"(<hbox width="300" height="20">
      <item id="left" width="50"/><spacer flex="1"/><item id="right" width="50"/>
      <item id="free" abs_pos="true" x="7" y="9" width="5" height="5"/></hbox>)");
  root->UpdateLayout();
  ExpectNear(Get(root, L"right")->GetOffset(), 250, 0, "pushed to the end by the spacer");
  ExpectNear(Get(root, L"free")->GetOffset(), 7, 9, "absolute");
  ExpectNear(Get(root, L"free")->GetSize(), 5, 5, "absolute size");
}

TEST_F(Layout, DeadChildrensBoxesLeaveTheLayout) {
  ProbePtr root = Load(R"(<hbox width="300" height="20"><item id="a" width="50"/><item id="b" width="50"/></hbox>)");
  root->RemoveWidget(Get(root, L"a"));
  // Update runs between the removal and the layout so that the dead child is gone when boxes are
  // placed. If the box of a still counted, b would lie at 50.
  root->Update();
  root->UpdateLayout();
  ExpectNear(Get(root, L"b")->GetOffset(), 0, 0, "b moves to the front");
}

TEST_F(Layout, FactoryNamesAreExactAndRegisteredOnce) {
  ProbePtr root = Load(R"(<w><label_widget id="a"/><Label_Widget id="b"/><LABEL_WIDGET id="c"/><nothing id="d"/></w>)");
  EXPECT_NE(root->GetWidget(L"a"), nullptr);
  // One child out of four elements: the two spellings with other capitals and the unknown name are
  // skipped, and the load carries on.
  EXPECT_EQ(root->GetWidgets().size(), 1u);
  EXPECT_FALSE(GetWidgetFactory().Register(L"label_widget", MakeBigItem));
  wz::gui::CWidgetPtrT made = GetWidgetFactory().CreateObject(L"label_widget");
  // The cast holds because both creators make a Probe. Had the second registration replaced the
  // first, the preferred size would be (150, 30).
  EXPECT_EQ(static_cast<Probe*>(made.get())->preferred, Vector<float>(0, 0));  // the first creator stayed
  // Written out instead of using EXPECT_THROW because the message text is checked as well as the
  // type.
  try {
    GetWidgetFactory().CreateObject(L"no_such_widget");
    FAIL() << "no error for an unknown type";
  } catch (const wz::gui::CWidgetFactory::Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown Type");
  }
  EXPECT_THROW(wz::gui::GetWindowEffectFactory().CreateObject(L"show_window_effect"),
               wz::gui::CWindowEffectFactory::Exception);
}

TEST_F(Layout, LoadReadsPlacementColourAndLayer) {
  ProbePtr root = Load(R"(<w><item id="a" x="12.5" y="-3" color="#128 255 0 0" layer="7"/></w>)");
  CWidget* a = Get(root, L"a");
  ExpectNear(a->GetOffset(), 12.5f, -3, "offset");
  // The four numbers are alpha, red, green and blue: 128 is 0x80 and 255 is 0xFF, which packs to
  // 0x80FF0000.
  EXPECT_EQ(a->GetColor().GetPacked(), 0x80FF0000u);
  EXPECT_EQ(a->GetLayer(), 7u);
}

TEST_F(Layout, ABadNumberIsLoggedAndReadAsZero) {
  // The capture has to exist before Load, since the warnings are written while the attributes are
  // read.
  wz::test::LogCapture log;
  // The x of a is the digit 1 followed by the letter O. The whole value is refused, not read as 1,
  // and the item's y and its sibling still load.
  ProbePtr root = Load(R"(<w><item id="a" x="1O" y="4" width="nan"/><item id="b" x="5"/></w>)");
  ExpectNear(Get(root, L"a")->GetOffset(), 0, 4, "bad x");
  ExpectNear(Get(root, L"b")->GetOffset(), 5, 0, "the rest loads");
  ASSERT_TRUE(log.IsActive());
  EXPECT_TRUE(log.Contains(L"gui", wz::core::LogWarning,
                           L"Widget element \"item\": attribute \"x\" is not a number (\"1O\"), read as 0"));
  EXPECT_TRUE(log.ContainsText(L"attribute \"width\" is not a number (\"nan\")"));
}

// 2,000 garbled layouts: bad numbers, NaN, huge sizes, unknown names, deep nesting. They load,
// lay out and update without a crash or a sanitizer report.
TEST_F(Layout, GarbledLayoutsLoadWithoutHarm) {
  // A fixed seed makes a given build produce the same layouts on every run, so a failing round can
  // be repeated.
  std::mt19937 random(1234);
  const char* names[] = {"item", "big_item", "hbox", "vbox", "spacer", "insets", "unknown", "label_widget"};
  const char* attributes[] = {"x", "y", "width", "height", "flex", "layer", "orient", "align", "pack", "abs_pos",
                              "color", "left", "top", "id"};
  // Includes values at the edges of number types: 2147483648 is one past the largest 32-bit int,
  // 1e30 fits a float but no integer type, and 1e-40 is below the smallest normal float.
  const char* values[] = {"0", "-1", "1e30", "-1e30", "nan", "inf", "3.5", "abc", "", "99999999999", "2147483648",
                          "vertical", "horizontal", "center", "end", "true", "#1 2 3", "0x10", "-0", "1e-40"};
  // The array must be taken by reference: passed by value it would decay to a pointer, and the
  // sizeof division would no longer give its length.
  auto pick = [&](auto& array) { return array[random() % (sizeof(array) / sizeof(array[0]))]; };
  for (int round = 0; round < 2000; ++round) {
    std::string xml;
    int depth = 0;
    const int elements = 1 + static_cast<int>(random() % 40);
    std::vector<std::string> open;
    xml += "<root>";
    for (int i = 0; i < elements; ++i) {
      const std::string name = pick(names);
      xml += "<" + name;
      for (int a = static_cast<int>(random() % 4); a > 0; --a)
        xml += std::string(" ") + pick(attributes) + "=\"" + pick(values) + "\"";
      if (depth < 60 && random() % 2) {
        xml += ">";
        open.push_back(name);
        ++depth;
      } else {
        xml += "/>";
      }
      // Always closes the innermost open element, so the tags stay properly nested. Elements open
      // more often (one in two) than they close (one in three), so layouts tend to grow deep.
      if (!open.empty() && random() % 3 == 0) {
        xml += "</" + open.back() + ">";
        open.pop_back();
        --depth;
      }
    }
    // Closes what is still open, because Load expects the text to parse: the names and values are
    // garbled, not the markup.
    while (!open.empty()) {
      xml += "</" + open.back() + ">";
      open.pop_back();
    }
    xml += "</root>";
    ProbePtr root = Load(xml);
    root->UpdateLayout();
    // No results are compared from here on; a round passes by getting through. Sizes run from 0 to
    // 499, so empty roots occur, and the click below may fall outside the root.
    root->SetSize(static_cast<float>(random() % 500), static_cast<float>(random() % 500));
    root->Update();
    root->OnMouseDown(Vector<int>(static_cast<int>(random() % 500), static_cast<int>(random() % 500)), 0, 0, false);
  }
}

}  // namespace
