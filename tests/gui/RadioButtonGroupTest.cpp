// The radio-button group: boxes from the "buttons" children in columns, at most one checked, the
// choice by press and by index with its action, the boxes' actions held back, and garbled
// elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CRadioButtonGroupWidget;
using wz::gui::CRadioButtonGroupWidgetPtrT;
using wz::misc::Vector;

using Owner = wz::test::ActionRecorder;
using OwnerPtr = boost::intrusive_ptr<Owner>;

// A group element with `count` boxes.
std::string GroupXml(int count, const std::string& attributes) {
  // Two sibling elements without a common root: "t" holds the templates and "g" the group, which
  // Group() then fetches by name. The attributes are pasted into the tag as they stand, so a
  // caller passes complete name="value" text, or an empty string for none.
  std::string xml = "<t><checkbox_template id=\"c\" box_image=\"box\" check_image=\"mark\"/></t><g checkbox_template=\"c\" " +
                    attributes + "><buttons>";
  for (int i = 0; i < count; ++i) xml += "<b" + std::to_string(i) + " caption=\"\"/>";
  return xml + "</buttons></g>";
}

// Fixture for groups that sit in a recording owner, so a test can send pointer events from the
// owner down and read which actions came back up. The box picture is 20 x 20 and the mark 10 x 10;
// the expected offsets and pixels below follow from these sizes.
class RadioTest : public wz::test::GuiResourceTest {
 protected:
  void SetUp() override {
    GuiResourceTest::SetUp();
    resources->AddTexture("box", 20, 20, 0xFF0000FFu);
    resources->AddTexture("mark", 10, 10, 0xFFFFFFFFu);
    owner->handles = false;
  }
  CRadioButtonGroupWidgetPtrT Group(int count, const std::string& attributes) {
    // Each tree is held by pointer, so the reference below and the trees of earlier groups stay
    // valid when the vector grows.
    trees.push_back(std::make_unique<wz::core::CSettings>());
    wz::core::CSettings& tree = *trees.back();
    EXPECT_TRUE(wz::test::ParseXml(tree, GroupXml(count, attributes)));
    CRadioButtonGroupWidgetPtrT group(new CRadioButtonGroupWidget(L"", L"", nullptr, L"", 0, 0));
    // The group gets its parent before it is loaded, so an action sent during Load would already
    // reach the recorder.
    owner->AddWidget(group);
    group->Load(tree.GetChild(L"g"), tree.GetChild(L"t"));
    return group;
  }
  static std::vector<Vector<float>> Offsets(const CRadioButtonGroupWidget& group) {
    std::vector<Vector<float>> offsets;
    for (const auto& box : group.GetButtons()) offsets.push_back(box->GetOffset());
    return offsets;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::vector<std::unique_ptr<wz::core::CSettings>> trees;
  // Declared after the trees and the host, so it is destroyed before them and its reference to the
  // groups goes first.
  OwnerPtr owner{new Owner()};
};

TEST_F(RadioTest, BoxesFillColumnsTopToBottom) {
  using V = Vector<float>;
  // The rows are the count divided by the columns, rounded up: 7 boxes in 3 columns give 3 rows,
  // so the columns hold 3, 3 and 1. Columns start 30 apart, a 20-wide box and a gap of 10, and the
  // last one has no gap after it: 60 + 20 = 80 wide. Zero or no columns count as one, columns
  // without a box add no width, and an empty group has no size.
  const struct {
    int count;
    const char* columns;
    std::vector<V> offsets;
    V size;
  } cases[] = {
      {7, "columns_count=\"3\"",
       {V(0, 0), V(0, 20), V(0, 40), V(30, 0), V(30, 20), V(30, 40), V(60, 0)},
       V(80, 60)},
      {3, "columns_count=\"0\"", {V(0, 0), V(0, 20), V(0, 40)}, V(20, 60)},
      {3, "", {V(0, 0), V(0, 20), V(0, 40)}, V(20, 60)},
      {2, "columns_count=\"5\"", {V(0, 0), V(30, 0)}, V(50, 20)},
      {0, "columns_count=\"2\"", {}, V(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + c.columns);
    CRadioButtonGroupWidgetPtrT group = Group(c.count, c.columns);
    EXPECT_EQ(Offsets(*group), c.offsets);
    EXPECT_EQ(group->GetSize(), c.size);
    EXPECT_EQ(group->GetPreferredSize(), c.size);
    EXPECT_EQ(group->GetChecked(), -1) << "nothing is checked after loading";
  }

  // Boxes of different widths: the second column starts 10 right of the widest of the first.
  CRadioButtonGroupWidgetPtrT group = Group(5, "columns_count=\"2\"");
  // Five boxes in two columns make 3 rows, so the first column holds 40, 60 and 50. The second
  // starts at 60 + 10 = 70 and its widest box is 30, which makes the group 100 wide.
  const float widths[] = {40, 60, 50, 30, 20};
  for (std::size_t i = 0; i < 5; ++i) group->GetButtons()[i]->SetSize(widths[i], 20);
  group->LayoutButtons();
  EXPECT_EQ(Offsets(*group), (std::vector<V>{V(0, 0), V(0, 20), V(0, 40), V(70, 0), V(70, 20)}));
  EXPECT_EQ(group->GetSize(), V(100, 60));
}

TEST_F(RadioTest, OneBoxIsChosenByPressOrByIndex) {
  CRadioButtonGroupWidgetPtrT group = Group(4, "columns_count=\"1\"");
  // The four boxes are stacked 20 apart, so y 25 is box 1, y 5 box 0 and y 70 box 3, while y 200
  // lies below the 80-high group. A press on the box already checked leaves it checked, sends
  // nothing and is reported as not handled, just like a press outside.
  const struct {
    int y;
    int checked;
    bool sent;
  } presses[] = {{25, 1, true}, {25, 1, false}, {5, 0, true}, {70, 3, true}, {200, 3, false}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.y);
    owner->actions.clear();
    EXPECT_EQ(owner->OnMouseDown(Vector<int>(5, p.y), 0, 0, false), p.sent);
    EXPECT_EQ(group->GetChecked(), p.checked);
    EXPECT_EQ(owner->actions, p.sent ? std::vector<std::wstring>{L"change_checked"} : std::vector<std::wstring>{});
    // GetChecked() alone would not show a second box left checked, so the boxes themselves are
    // counted.
    int checked = 0;
    for (const auto& box : group->GetButtons()) checked += box->IsChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
  }

  // Valid indexes are 0 to 3 here. Both -1 and 4 clear the choice without an action, and choosing
  // 2 again after such a clearing counts as a change and is sent again.
  const struct {
    int index;
    int checked;
    bool sent;
  } indexes[] = {{1, 1, true}, {-1, -1, false}, {2, 2, true}, {4, -1, false}, {2, 2, true}};
  for (const auto& c : indexes) {
    SCOPED_TRACE(c.index);
    owner->actions.clear();
    group->Check(c.index);
    EXPECT_EQ(group->GetChecked(), c.checked);
    EXPECT_EQ(owner->actions, c.sent ? std::vector<std::wstring>{L"change_checked"} : std::vector<std::wstring>{});
  }

  // The boxes' hover actions stop at the group.
  owner->actions.clear();
  // The first move enters the first box, the second leaves it as a broadcast far to the right, so
  // both hover changes are covered.
  owner->OnMouseMove(Vector<int>(5, 5), 0, false);
  owner->OnMouseMove(Vector<int>(500, 5), 0, true);
  EXPECT_TRUE(owner->actions.empty());
}

TEST_F(RadioTest, TheChosenMarkShowsAfterTheShortFade) {
  CRadioButtonGroupWidgetPtrT group = Group(2, "");
  // The clock is set before the check so that the fade starts from a known time; at 10 a single
  // update has to bring the mark to full alpha.
  services.At(0);
  group->Check(1);
  const auto& mark = group->GetButtons()[1]->GetCheckMark();
  services.At(10);
  owner->Update();
  EXPECT_EQ(mark->GetColor().a, 255);
  EXPECT_EQ(group->GetButtons()[0]->GetCheckMark()->GetColor().a, 0);
  // The boxes lie at y 0 and y 20, so (10, 30) and (10, 10) are their centres, where a visible
  // mark would cover the blue box.
  Frame([&] { owner->Draw(*renderer); });
  EXPECT_EQ(At(10, 30), 0xFFFFFFu) << "the mark of the second box";
  EXPECT_EQ(At(10, 10), 0x0000FFu) << "the first box, unmarked";
}

TEST_F(RadioTest, GarbledElementsLoad) {
  // The count 4294967295 is the largest 32-bit unsigned value: rounding up with count + columns -
  // 1 would wrap around there. Whatever the text turns into, the group has to end with at least
  // one column.
  const char* attributes[] = {"columns_count=\"-1\"", "columns_count=\"4294967295\"", "columns_count=\"x\"",
                              "columns_count=\"99999999999999999999\"", "checkbox_template=\"none\""};
  for (const char* a : attributes) {
    SCOPED_TRACE(a);
    wz::core::CSettings settings;
    ASSERT_TRUE(wz::test::ParseXml(settings, std::string("<g ") + a +
                                                 "><buttons><x caption=\"A\"/><y/><z caption=\"$99999\"/>"
                                                 "</buttons><buttons><w/></buttons></g><t/>"));
    CRadioButtonGroupWidgetPtrT group(new CRadioButtonGroupWidget(L"", L"", nullptr, L"", 0, 0));
    owner->AddWidget(group);
    group->Load(settings.GetChild(L"g"), settings.GetChild(L"t"));
    // The second load must replace the boxes of the first rather than add to them, otherwise there
    // would be six.
    group->Load(settings.GetChild(L"g"), settings.GetChild(L"t"));
    EXPECT_EQ(group->GetButtons().size(), 3u) << "only the first \"buttons\", and the earlier boxes are gone";
    EXPECT_GE(group->GetColumnsCount(), 1u);
    group->Check(2);
    owner->OnMouseDown(Vector<int>(0, 0), 0, 0, false);
    owner->Update();
    // The child list is compared after the owner's update, whereas the button list above is
    // already right straight after loading.
    EXPECT_EQ(group->GetWidgets().size(), 3u);
  }
}

}  // namespace
