// Lengths read from layouts and templates (sizes, insets, spacings) are bounded where they are
// read: a value beyond the bound is logged and read as the bound. Widgets loaded with such
// values (a button 2^31 wide, a table cell with insets of 2^31, tabs spaced by -2^31) stay within
// it and draw a frame at once.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/WidgetReaders.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::gui::FloatInsets;
using wz::gui::kMaxLayoutLength;
using wz::misc::Vector;

// The cases below pin this bound at 100000: that text reads as kMax with nothing logged, and the
// negative side uses -kMax.
constexpr float kMax = kMaxLayoutLength;

TEST(LayoutLength, ValuesBeyondTheBoundAreReadAsTheBoundAndLogged) {
  struct Case {
    const char* text;
    float expected;
    bool logged;
  };
  // The bound itself is allowed: 100000 passes unlogged, while 100000.5, which a float holds
  // exactly, is cut and logged. 1e38 still fits a float and is cut to the bound, but 1e39 does not
  // fit and reads as 0, as nan does. An empty text is 0 without a message.
  const Case cases[] = {
      {"12.5", 12.5f, false},
      {"-7", -7.0f, false},
      {"100000", kMax, false},
      {"-100000", -kMax, false},
      {"100000.5", kMax, true},
      {"2147483648", kMax, true},
      {"-2147483649", -kMax, true},
      {"1e38", kMax, true},
      {"-3.4e38", -kMax, true},
      {"", 0.0f, false},
      {"nan", 0.0f, true},
      {"1e39", 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wz::core::CSettings tree;
    ASSERT_TRUE(wz::test::ParseXml(tree, std::string("<w id=\"x\" len=\"") + c.text + "\"/>"));
    // Built after the parse, so its lifetime covers only the read being checked.
    wz::test::LogCapture log;
    // Exact comparison is intended, and a NaN let through would fail it, since NaN equals nothing.
    EXPECT_EQ(wz::gui::ReadLengthAttribute(tree.GetChild(L"w"), L"len"), c.expected);
    EXPECT_EQ(log.ContainsText(L"attribute \"len\""), c.logged);
  }
  // Absent: 0, nothing logged.
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<w/>"));
  wz::test::LogCapture log;
  EXPECT_EQ(wz::gui::ReadLengthAttribute(tree.GetChild(L"w"), L"len"), 0.0f);
  // Searches for the bare attribute name, so a message in any wording that mentions it fails the
  // test.
  EXPECT_FALSE(log.ContainsText(L"len"));
}

// Loaded puts this text in front of the widget's element, which makes t and a siblings in one
// tree.
const char* const kTemplates =
    "<t><button_template id=\"b\" image=\"frame\"/>"
    "<table_template id=\"plain\" lines_image=\"frame\" default_back_image=\"frame\"/>"
    "<tab_template id=\"far\" button_template=\"b\" tab_space=\"-2147483649\" back_image=\"frame\">"
    "<tab_insets left=\"2147483648\" top=\"-2147483649\"/></tab_template></t>";

class LayoutLengthDraw : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    resources->AddTexture("frame", 32, 8, 0xFF4080C0u);
    owner->SetSize(256, 128);
  }
  // The widgets are released first, while the trees they were loaded from and the base fixture's
  // resources still exist. Leaving this to the members' destructors would be too late, as those
  // run after TearDown.
  void TearDown() override {
    owner.reset();
    trees.clear();
    GuiResourceTest::TearDown();
  }
  // Takes a bare new widget and holds it before anything else can release it. The element must be
  // named a, because that is the child looked up for the load.
  template <typename W>
  boost::intrusive_ptr<W> Loaded(W* widget, const std::string& element) {
    // A std::list never moves its elements, so trees of earlier calls stay where they are when
    // another is added.
    wz::core::CSettings& tree = trees.emplace_back();
    EXPECT_TRUE(wz::test::ParseXml(tree, kTemplates + element));
    boost::intrusive_ptr<W> held(widget);
    owner->AddWidget(held);
    held->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    return held;
  }
  // One frame of the owner: its triangles.
  unsigned DrawnTriangles() {
    owner->Update();
    Frame([&] { owner->Draw(*renderer); });
    return wz::graphics::CVertexBatch::GetTrianglesDrawn();
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::list<wz::core::CSettings> trees;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
};

TEST_F(LayoutLengthDraw, AButtonOfAHugeSizeIsBoundedAndDrawsAFrame) {
  auto button = Loaded(new wz::gui::CButtonWidget(wz::graphics::CImage(), nullptr, L"", 0, 0),
                       "<a button_template=\"b\" width=\"2147483648\" height=\"1e38\"><insets left=\"2147483648\""
                       " right=\"-2147483649\" top=\"3e38\" bottom=\"-1e38\"/></a>");
  // Every side is cut by its own sign: left 2^31 and top 3e38 become kMax, right and bottom become
  // -kMax.
  EXPECT_EQ(button->GetSize(), Vector<float>(kMax, kMax));
  EXPECT_EQ(button->GetInsets(), FloatInsets(kMax, -kMax, kMax, -kMax));
  // The limit caps the work and is no exact count. Covering 100000 by 100000 with 32 by 8 pieces
  // would take 3125 * 12500 of them, far beyond it.
  EXPECT_LT(DrawnTriangles(), 5000u);
}

TEST_F(LayoutLengthDraw, ATableCellWithHugeInsetsIsBoundedAndDrawsAFrame) {
  auto table = Loaded(new wz::gui::CTableWidget(L"table", 0, 0),
                      "<a table_template=\"plain\"><rows><row><cell width=\"20\" height=\"10\"><insets"
                      " left=\"2147483648\" right=\"2147483648\" top=\"2147483648\" bottom=\"2147483648\"/></cell>"
                      "<cell width=\"20\" height=\"10\"/></row></rows></a>");
  const wz::gui::CWidget* cell = table->GetCell(0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetInsets(), FloatInsets(kMax, kMax, kMax, kMax));
  // The left and right insets of the first cell give 2 * kMax, and the extra 100 leaves room for
  // the two cells' 20 each and the table's own parts.
  EXPECT_LE(table->GetSize().X, 2 * kMax + 100);
  EXPECT_LE(table->GetSize().Y, 2 * kMax + 100);
  EXPECT_LT(DrawnTriangles(), 5000u);
}

TEST_F(LayoutLengthDraw, TabsSpacedByAHugeOverlapAreBoundedAndDrawAFrame) {
  auto tabs = Loaded(new wz::gui::CTabWidget(L"", 0, 0), "<a tab_template=\"far\"><tabs><tab/><tab/><tab/></tabs></a>");
  ASSERT_EQ(tabs->GetWidgets().size() > 3, true);
  // The tab buttons: each starts the bound past the end of the one before.
  std::vector<const wz::gui::CWidget*> buttons;
  for (const auto& child : tabs->GetWidgets())
    if (dynamic_cast<const wz::gui::CButtonWidget*>(child.get())) buttons.push_back(child.get());
  ASSERT_EQ(buttons.size(), 3u);
  // Sorting by offset avoids relying on the order in which the tab widget keeps its children.
  std::sort(buttons.begin(), buttons.end(),
            [](const wz::gui::CWidget* a, const wz::gui::CWidget* b) { return a->GetOffset().X < b->GetOffset().X; });
  // tab_space counts as an overlap: -2147483649 is read as -kMax, and taking that away from the
  // previous button's end moves the next one kMax to the right.
  for (std::size_t i = 1; i < buttons.size(); ++i)
    EXPECT_EQ(buttons[i]->GetOffset().X, buttons[i - 1]->GetOffset().X + buttons[i - 1]->GetSize().X + kMax);
  // Two gaps between three buttons make 2 * kMax; the rest allows for the left inset, itself cut
  // to kMax, and the buttons' widths.
  EXPECT_LE(tabs->GetSize().X, 5 * kMax);
  EXPECT_LT(DrawnTriangles(), 5000u);
}

}  // namespace
