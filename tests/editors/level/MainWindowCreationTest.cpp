// The level editor's main window: its keys and the placing mode, what its creation commands make
// (ids from the level's counters, the layer that takes new objects, groups and saved selections),
// campaigns and levels made, moved and removed, the whole event dispatch row by row, and the play
// test in the game window over the hidden editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/NewCampaign.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/window/SpecialObjectWidget.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "game/data/MusicPlayer.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "game/objects/PhysicsReport.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/screens/GameWindow.h"
#include "game/ui/InfoPanel.h"
#include "bindings/framework/FrameworkBindings.h"
#include "script/Lua.h"
#include "script/sbind/Sbind.h"
#include "tests/anim/TimeLineTestSupport.h"
#include "tests/editors/level/MainWindowRig.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"

namespace {

using q5::le::Brick;
using q5::le::CControl;
using q5::le::CLayer;
using q5::le::Layer;
using wz::gui::CButtonWidget;
using Vec = wz::misc::Vector<float>;

// These codes go into OnKeyDown as its first argument and match the Windows virtual-key codes. The
// digit keys have no names here; the tests pass them as 49 to 55, for "1" to "7".
constexpr int kEscape = 27;
constexpr int kDelete = 46;
constexpr int kF6 = 117;

// Only id, layer number and position differ between the test bricks; size and physical state are
// fixed, so a test that compares positions need not care about the rest. The layer number is a
// field of the brick itself and does not say which layer holds it: b1 gets 1 and b2 gets 2, yet
// ShowLevel puts both into layer "A".
Brick MakeBrick(const wchar_t* id, int layer, Vec pos) {
  Brick brick;
  brick.Id = id;
  brick.layer = layer;
  brick.Pos = pos;
  brick.Size = Vec(40, 20);
  brick.PhysicalState = 4;
  return brick;
}

// Shared fixture for the suites below, which are aliases of it or of the class derived from it.
// Since TEST_F takes the suite's name from the alias, the results are reported under separate
// names while the helpers are written once. The helpers read the window's own view (layers, tree,
// tools); a test that wants the stored record goes through `campaign` instead.
class Creation : public wz::test::MainWindowRig {
 protected:
  // Campaign "mine" of three levels; the first shown: layer "A" with bricks b1 (100, 100) and
  // b2 (200, 50), layer "B" with brick b3; with `other`, a second campaign "other" of one level.
  void ShowLevel(bool editable = true, bool other = false) {
    // The record is filled before the window exists and the level is picked last, because picking
    // is what turns the stored layers into controls and tree nodes. Layers written into the record
    // afterwards would not be in the view the tests look at.
    campaign = AddCampaign(L"mine", 3, editable);
    if (other) AddCampaign(L"other", 1);
    q5::le::CLevelContent& content = campaign->GetLevel(0)->GetContent();
    Layer a;
    a.id = L"A";
    a.bricks = {MakeBrick(L"b1", 1, Vec(100, 100)), MakeBrick(L"b2", 2, Vec(200, 50))};
    Layer b;
    b.id = L"B";
    b.bricks = {MakeBrick(L"b3", 1, Vec(300, 300))};
    // The two layers are copied into the record, so later changes to the locals a and b would have
    // no effect. "A" comes first, which makes it the layer that takes new objects when no layer is
    // selected.
    content.layers = {a, b};
    MakeWindow();
    PickCampaign(0);
    PickLevel(0);
    // A failed ASSERT leaves only this helper and not the test that called it, so the test would
    // run on with no level shown. Look at this message first when a test fails in many places.
    ASSERT_NE(window->GetLevel(), nullptr);
  }

  // Null when no control has the id, which the tests use to prove a deletion. The pointer belongs
  // to the window's layers, so look the control up again after a step that removes it or shows
  // another level.
  CControl* Control(const wchar_t* id) { return window->GetLayers().FindControlById(id); }
  // Searches the view in layer order and returns the first match, or null. The layer stays owned
  // by the window; the raw pointer is for use at once.
  CLayer* LayerNamed(const std::wstring& id) {
    for (const q5::le::CLayerPtrT& layer : window->GetLayers())
      if (layer->GetId() == id) return layer.get();
    return nullptr;
  }
  // A tree node carries the address of the object it stands for, and that address is the search
  // key. The const_cast only fits the look-up's parameter type. The result is null when the object
  // has no node, for example after its removal.
  CNode* NodeOf(const void* data) { return window->GetObjectTree()->FindNodeByUserData(const_cast<void*>(data)); }
  // The tree's selection as a click leaves it (without the window hearing of it).
  void Select(const std::vector<const void*>& objects) {
    // Clearing first makes the selection exactly the given objects. The flags are raised directly
    // on the nodes, so a test that needs the window to react must send "selection_changed" itself.
    // Each object must have a node in the tree, as the result of NodeOf is used without a check.
    window->GetObjectTree()->ClearSelection();
    for (const void* object : objects) NodeOf(object)->RaiseFlag(CNode::FlagSelected);
  }
  // The tool keeps a selection of its own beside the tree's flags, so Select() does not fill it;
  // tests add to it with AddToSelection. The cast gives null if the entry is of another type.
  Window::CToolSelectControl* SelectTool() {
    return dynamic_cast<Window::CToolSelectControl*>(window->GetTools().at(Window::ToolSelectControl).get());
  }
  // "pressed" from the layout's button of that id, or from a free button of that id.
  void Press(const wchar_t* id) {
    // The layout's own button is preferred, so the command arrives from the sender the user would
    // press. With no such button, a free one carrying the same id is sent, which is enough when
    // the id decides the command. The smart pointer keeps it alive until the call has returned.
    wz::gui::CWidget* button = window->GetWidget(id, true);
    const wz::gui::CButtonWidgetPtrT free(new CButtonWidget(wz::graphics::CImage(), nullptr, id, 0, 0));
    window->OnChildAction(L"pressed", button ? button : free.get());
  }
  // The tree rows under the layer of that id.
  std::wstring LayerRows(const std::wstring& id) {
    // Rows writes children in brackets, so nesting shows: a group of two reads "group 1 [b2 b1]".
    // The text for a missing layer turns a null pointer into a readable mismatch instead of a
    // crash.
    CLayer* layer = LayerNamed(id);
    return layer ? Rows(layer->GetTreeNode()) : L"<no layer>";
  }
  // The ids of the layer's controls, front first.
  std::wstring LayerControls(const std::wstring& id) {
    // This list is flat, unlike the one LayerRows gives: a group's members are entries of the
    // layer too. Where the tree reads "b1 light 1 group 1 [b2]", this reads "b1 light 1 group 1
    // b2". A missing layer gives an empty text, the same as a layer without controls.
    std::wstring text;
    if (CLayer* layer = LayerNamed(id))
      for (const q5::le::CControlPtrT& control : *layer) text += (text.empty() ? L"" : L" ") + control->GetId();
    return text;
  }
  // Picks the first cell of the palette that holds a widget; its hint.
  std::wstring PickFirstCell(q5::CFixedTableWidget* table) {
    // The search goes row by row and passes over null cells and cells without a widget. The last
    // argument of SetSelectedCell makes the table report the choice, so the window reacts as to a
    // click and drops the choice made in another palette. If nothing is found the test is marked
    // failed but continues with an empty hint.
    for (int row = 0; row < table->GetSizeInCells().Y; ++row)
      for (int column = 0; column < table->GetSizeInCells().X; ++column) {
        const wz::gui::CWidget* cell = table->GetCell(row, column);
        if (!cell || cell->GetWidgets().empty()) continue;
        table->SetSelectedCell(row, column, true);
        return table->GetHintOfCell(row, column);
      }
    ADD_FAILURE() << "an empty palette";
    return {};
  }
  // A left press at the window point.
  bool Click(int x, int y, int button = wz::gui::CBaseWidget::LeftButton) {
    // Returns what OnMouseDown returns, that is, whether the press was consumed. The final false
    // marks the press as sent to the window itself and not broadcast; one test passes true by hand
    // to see the difference.
    return window->OnMouseDown(wz::misc::Vector<int>(x, y), button, 0, false);
  }
  // The window point over the level position (no scroll).
  wz::misc::Vector<int> Over(int x, int y) {
    // Adds the view's corner inside the window, cut to whole pixels. The scroll is left out on
    // purpose: with the contents moved by (-30, -10), the point for (50, 60) lies over level
    // position (80, 70), which the placing test relies on.
    const Vec corner = window->GetView()->GetOffset();
    return wz::misc::Vector<int>(x + static_cast<int>(corner.X), y + static_cast<int>(corner.Y));
  }
  // Counts controls in the view, not in the stored record, with group members counted like the
  // others. Comparing the count before and after a press shows whether anything was placed.
  int CountControls() {
    int n = 0;
    for (const q5::le::CLayerPtrT& layer : window->GetLayers()) n += static_cast<int>(layer->GetControls().size());
    return n;
  }

  // Not owned: the campaign collection holds the record. After a test removes the campaign or
  // clears the collection, the pointer is stale and must not be followed until ShowLevel sets it
  // again.
  q5::le::CCampaign* campaign = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Keys and placement

using MainWindowKeys = Creation;

// Runs through the keys in one window, so each row also checks that the tool before it was let go:
// its button back to normal and the tool hidden. OnKeyDown answers false throughout, so the key
// remains free for others.
TEST_F(MainWindowKeys, TheDigitKeysChooseTheirToolsAndAreNotConsumed) {
  ShowLevel();
  // The pairs show that digits and tool numbers do not run in step: "1" is tool 4 and "2" is tool
  // 0. The last row repeats the first so that tool 4 is also reached from another tool, and so
  // that the check after the loop has a known tool to find unchanged.
  const struct {
    int key, tool;
  } cases[] = {{49, 4}, {50, 0}, {51, 2}, {52, 1}, {53, 3}, {54, 5}, {49, 4}};
  int previous = window->GetCurrentTool();
  for (const auto& c : cases) {
    EXPECT_FALSE(window->OnKeyDown(c.key, 0, 0, false)) << c.key;
    EXPECT_EQ(window->GetCurrentTool(), c.tool) << c.key;
    // The chosen tool's button is shown as disabled, so this state means "chosen" here and not
    // "unavailable".
    EXPECT_EQ(window->GetToolButton(c.tool)->GetButtonState(), CButtonWidget::StateDisabled) << c.key;
    // When a key chooses the tool that is current already, old and new button are the same one,
    // and it cannot be both normal and disabled. Such a row skips the check of the old button.
    if (previous != c.tool) {
      EXPECT_EQ(window->GetToolButton(previous)->GetButtonState(), CButtonWidget::StateNormal) << c.key;
    }
    for (const auto& tool : window->GetTools()) {
      // An entry of the tool map may hold no object, so those are passed over. For the rest the
      // hidden flag must be clear on the chosen tool and set on the others.
      if (!tool.second) continue;
      EXPECT_EQ(tool.second->GetFlags() & wz::gui::CBaseWidget::FlagHidden ? 1 : 0, tool.first == c.tool ? 0 : 1)
          << "key " << c.key << " tool " << tool.first;
    }
    previous = c.tool;
  }
  EXPECT_FALSE(window->OnKeyDown(55, 0, 0, false)) << "7 chooses nothing";
  EXPECT_EQ(window->GetCurrentTool(), 4);
}

// Here the tool left and the tool chosen are the same. Hiding the old tool or freeing its button
// after the new one was set up would leave tool 0 invisible or its button normal, so both are
// checked beside the emptied selection.
TEST_F(MainWindowKeys, TwoWithToolZeroActiveDropsItsSelectionAndKeepsItsButtonChosen) {
  ShowLevel();
  SelectTool()->AddToSelection(Control(L"b1"));
  ASSERT_EQ(SelectTool()->GetSelection().size(), 1u);
  EXPECT_FALSE(window->OnKeyDown(50, 0, 0, false));
  EXPECT_TRUE(SelectTool()->GetSelection().empty());
  EXPECT_EQ(window->GetCurrentTool(), 0);
  EXPECT_EQ(window->GetToolButton(0)->GetButtonState(), CButtonWidget::StateDisabled);
  EXPECT_EQ(SelectTool()->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
}

TEST_F(MainWindowKeys, EscapeCallsTheScriptAndF6AndDeleteFallThrough) {
  // The Lua host must be there before the key is pressed, since the window answers Escape by
  // calling on_quit in the script's table q5_le_window.
  wz::lua::CLua lua(L"main", false);
  // The window reaches the script as the class the game's tables declare.
  wz::bindings::RegisterFrameworkBindings(lua);
  lua.Register(sbind::CreateNamespace("le")->AddClass(
      sbind::Class<Window>("CLevelEditorMainWindow").Derives<wz::gui::CWindow>()));
  // Each call appends the window's id and a semicolon, so the text proves three things at once:
  // the handler ran, it ran once, and it was given the window. A second call would read
  // "q5_le_window;q5_le_window;".
  ASSERT_TRUE(lua.Run("quits = '' q5_le_window = { on_quit = function(w) quits = quits .. w.GetId().c_str() .. ';' end }"));
  MakeWindow();
  EXPECT_FALSE(window->OnKeyDown(kEscape, 0, 0, false)) << "Escape is not consumed";
  EXPECT_EQ(wz::test::LuaValue(lua, "quits"), "q5_le_window;") << "called with the window";
  // No level: F6 does nothing and falls through.
  EXPECT_FALSE(window->OnKeyDown(kF6, 0, 0, false));
  EXPECT_TRUE(messages.empty());
  // The first window had no level. It is released so that ShowLevel can set up a campaign and a
  // window from the start.
  window.reset();

  ShowLevel();
  // Delete works on the tree's selection, so raising the node's flag is enough; tool 0's own
  // selection is not touched here.
  Select({Control(L"b2")});
  EXPECT_FALSE(window->OnKeyDown(kDelete, 0, 0, false));
  EXPECT_EQ(Control(L"b2"), nullptr) << "Delete deleted the selected brick";
  EXPECT_EQ(LayerRows(L"A"), L"b1");
  // lua is local to this test and is destroyed when the body ends, before the fixture's TearDown.
  // The window is a fixture member and would outlive it, so it is released here while the script
  // can still be reached.
  window.reset();
}

// In placing mode a press is consumed even if it places nothing, so it cannot fall through to
// something below. Each step therefore checks the return value and the unchanged number of
// controls. The exceptions are another current tool, where only the number matters, and a
// broadcast, which must answer false.
TEST_F(MainWindowKeys, PressesInPlacingModeThatPlaceNothingAreConsumed) {
  ShowLevel();
  window->SelectTool(Window::ToolCreateObject);
  const int before = CountControls();
  const wz::misc::Vector<int> inside = Over(50, 60);
  // Nothing chosen.
  EXPECT_TRUE(Click(inside.X, inside.Y));
  EXPECT_EQ(CountControls(), before);
  PickFirstCell(window->GetBrickTemplatesList());
  EXPECT_TRUE(Click(inside.X, inside.Y, wz::gui::CBaseWidget::RightButton)) << "a right press";
  EXPECT_EQ(CountControls(), before);
  const Vec corner = window->GetView()->GetOffset();
  // A brick is chosen at this point, so the position alone keeps it from being placed: 2000 pixels
  // right of the view's left edge is beyond the view.
  EXPECT_TRUE(Click(static_cast<int>(corner.X) + 2000, inside.Y)) << "outside the view";
  EXPECT_EQ(CountControls(), before);
  window->SelectTool(Window::ToolSelectControl);
  // The return value is left unchecked, because with another tool current it is not the placing
  // mode that answers the press.
  window->OnMouseDown(inside, wz::gui::CBaseWidget::LeftButton, 0, false);
  EXPECT_EQ(CountControls(), before) << "another tool";
  window->SelectTool(Window::ToolCreateObject);
  EXPECT_FALSE(window->OnMouseDown(inside, wz::gui::CBaseWidget::LeftButton, 0, true)) << "a broadcast";
  EXPECT_EQ(CountControls(), before);
  // A chosen cell holding no brick preview stops the search: no light either.
  window->GetBrickTemplatesList()->SetSelectedCell(-1, -1, true);
  // A disabled light button means that the light is the chosen item. With a stray image cell
  // selected as well, a search that went on past that cell would reach the light and make one, and
  // the count would rise.
  window->GetCreateLightButton()->DisableButton(true);
  q5::CFixedTableWidget* images = window->GetImageTable();
  // Position (-1, -1) leaves the choice of the cell to the table, which returns where the widget
  // went: the column in X and the row in Y. SetSelectedCell takes the row first, hence Y before X
  // in the next call.
  const wz::misc::Vector<int> cell = images->SetCell(new wz::gui::CLabelWidget(nullptr, L"odd", L"odd", 0, 0), -1, -1);
  // The last argument is false so that the window does not hear of the choice. A reported choice
  // makes it adjust the other palettes' state, and the light must stay chosen for this check.
  images->SetSelectedCell(cell.Y, cell.X, false);
  EXPECT_TRUE(Click(inside.X, inside.Y));
  EXPECT_EQ(CountControls(), before);
  images->SetSelectedCell(-1, -1, false);

  // Without a level.
  PickLevel(-1);
  ASSERT_EQ(window->GetLevel(), nullptr);
  PickFirstCell(window->GetBrickTemplatesList());
  EXPECT_TRUE(Click(inside.X, inside.Y));
  EXPECT_EQ(CountControls(), 0);
}

// Makes one object of each palette kind at the same window point and checks its id, its position
// and its place at the front, both in the tree and in the layer's list of controls.
TEST_F(MainWindowKeys, PlacingPutsEachPaletteItemUnderThePointerInTheCurrentLayer) {
  ShowLevel();
  window->SelectTool(Window::ToolCreateObject);
  q5::le::CLevelData& level = *window->GetLevel();
  // Counter 0 numbers bricks, 2 numbers images and special objects, 4 numbers lights. The three
  // start at different values so that an id taken from the wrong counter would show.
  level.GetContent().objectNumbers[0] = 7;
  level.GetContent().objectNumbers[2] = 3;
  level.GetContent().objectNumbers[4] = 5;
  // The view scrolled by (-30.6, -10.2): the truncated offset (-30, -10) moves the contents.
  auto* barH = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"objects_scroll_h", false));
  auto* barV = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"objects_scroll_v", false));
  ASSERT_TRUE(barH && barV);
  // Bar values are positive while the offset they give is negative: 30.6 moves the contents by
  // -30.6. The fractions are there to tell cutting from rounding.
  barH->SetValue(30.6f);
  barV->SetValue(10.2f);
  window->GetView()->SetScroll(barH, barV);
  const Vec scroll = window->GetView()->GetViewOffset();
  ASSERT_NEAR(scroll.X, -30.6f, 1e-3f);

  const wz::misc::Vector<int> at = Over(50, 60);
  std::wstring special;
  // The level position is the point in the view minus the cut offset: 50 - (-30) = 80 and 60 -
  // (-10) = 70. Rounding the offset to -31 would give 81 for X.
  const Vec expected(80.0f, 70.0f);
  // The choice is a function and not a value because it must happen just before its own press:
  // each item chosen replaces the one before it. Running all four choices up front would leave
  // only the light.
  struct Step {
    const char* what;
    std::function<std::wstring()> choose;  // the expected id
  } steps[] = {
      {"brick", [&] {
         PickFirstCell(window->GetBrickTemplatesList());
         return std::wstring(L"brick 7");
       }},
      {"image", [&] {
         PickFirstCell(window->GetImageTable());
         return std::wstring(L"image 3");
       }},
      {"special object", [&] {
         // The image made one step earlier took number 3, so the special object gets 4 from the
         // same counter. The text before the number is the cell's hint, kept in `special` for the
         // check of the whole layer after the loop.
         special = PickFirstCell(window->GetSpecialObjectTable()) + L" 4";
         return special;
       }},
      {"light", [&] {
         Press(L"create_light");
         return std::wstring(L"light 5");
       }},
  };
  for (Step& step : steps) {
    const std::wstring id = step.choose();
    EXPECT_TRUE(Click(at.X, at.Y)) << step.what;
    CControl* made = Control(id.c_str());
    ASSERT_NE(made, nullptr) << step.what << ": " << wz::misc::WideToAnsi(LayerRows(L"A"));
    EXPECT_EQ(made->GetPosition(), expected) << step.what;
    // The first child of the first layer, the front of its controls.
    EXPECT_EQ(LayerNamed(L"A")->GetTreeNode()->GetFirstChild()->GetText(), id) << step.what;
    EXPECT_EQ(LayerNamed(L"A")->GetControls().front().get(), made) << step.what;
  }
  // Each new object goes in front of the ones before it, so the layer reads in reverse order of
  // creation, with the level's own bricks last.
  EXPECT_EQ(LayerRows(L"A"), L"light 5 " + special + L" image 3 brick 7 b1 b2");
  // The image takes its picture's size.
  auto* image = Control(L"image 3");
  EXPECT_GT(image->GetSize().X, 0.0f);
  EXPECT_GT(image->GetSize().Y, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Creation

using MainWindowCreation = Creation;

TEST_F(MainWindowCreation, NewObjectsGoToTheFirstSelectedLayerElseTheFirstLayer) {
  ShowLevel();
  // The first setting's first template stands for any brick. The check comes before begin() is
  // followed, which would be undefined on an empty map.
  ASSERT_FALSE(q5::GetBrickTemplateRegistry().GetSettings().front().templates.empty());
  const q5::CBrickTemplatePtrT brickTemplate = q5::GetBrickTemplateRegistry().GetSettings().front().templates.begin()->second;
  window->GetLevel()->GetContent().objectNumbers[0] = 7;
  // A control of the second layer selected: the first layer takes the brick.
  Select({Control(L"b3")});
  CControl* first = window->CreateBrick(brickTemplate, Vec(10, 20));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetId(), L"brick 7");
  EXPECT_EQ(LayerRows(L"A"), L"brick 7 b1 b2");
  EXPECT_EQ(LayerControls(L"A"), L"brick 7 b1 b2");
  // Two layer nodes selected: the first of them in the tree's order.
  Select({LayerNamed(L"B"), Control(L"b1")});
  ASSERT_NE(window->CreateLight(Vec(1, 2)), nullptr);
  EXPECT_EQ(LayerRows(L"B"), L"light 1 b3");
  EXPECT_EQ(LayerControls(L"B"), L"light 1 b3");
  EXPECT_EQ(LayerRows(L"A"), L"brick 7 b1 b2");
}

TEST_F(MainWindowCreation, ImagesAndThenSpecialObjectsShareTheImageCounter) {
  ShowLevel();
  // From 3 the counter runs through the images 3 and 4 and the black hole 5, which leaves 6. A
  // special object takes its template's name and the next image number.
  window->GetLevel()->GetContent().objectNumbers[2] = 3;
  ASSERT_NE(window->CreateImage(L"brick_demo_rect_blue_nm_1", Vec(5, 5)), nullptr);
  ASSERT_NE(window->CreateImage(L"brick_demo_rect_blue_nm_1", Vec(5, 5)), nullptr);
  q5::le::CSpecialObject record;
  record.SetTemplate(L"black_hole");
  CControl* special = window->CreateSpecialObject(record, Vec(7, 8));
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(LayerRows(L"A"), L"black_hole 5 image 4 image 3 b1 b2");
  EXPECT_EQ(window->GetLevel()->GetContent().objectNumbers[2], 6);
  EXPECT_EQ(window->GetLevel()->GetContent().objectNumbers[0], 1) << "no brick number taken";
}

// Goes through the two ways in which there is no place for a new object: no campaign shown, and a
// level whose layers are gone. The commands must return quietly and leave the view and the
// counters as they were.
TEST_F(MainWindowCreation, NothingIsMadeWithoutALevelOrALayer) {
  AddCampaign(L"bare", 1);
  // The layers are cleared in the record before the window is made, so the level arrives in the
  // view with none.
  q5::le::CCampaigns::Instance().GetCampaign(0)->GetLevel(0)->GetContent().layers.clear();
  MakeWindow();
  EXPECT_EQ(window->CreateLight(Vec()), nullptr) << "no campaign";
  window->NewLevel();
  window->AddLayer();
  window->AddObjectGroup();
  window->SaveSelection();
  EXPECT_EQ(window->GetObjectTree()->GetFirstNode(), nullptr);
  PickCampaign(0);
  PickLevel(0);
  EXPECT_EQ(window->CreateLight(Vec()), nullptr) << "no layer";
  window->AddObjectGroup();
  EXPECT_TRUE(window->GetLayers().GetLayers().empty());
  // Still 1, the value a new level starts with: the number is taken only when there is a layer for
  // the light. A number used up by a refused command would leave a gap in the ids.
  EXPECT_EQ(window->GetLevel()->GetContent().objectNumbers[4], 1) << "no number taken";
}

TEST_F(MainWindowCreation, AddLayerPutsANewLayerFirst) {
  ShowLevel();
  // Counter 5 numbers the layers; the new one takes 4 and so becomes "layer 4".
  window->GetLevel()->GetContent().objectNumbers[5] = 4;
  window->AddLayer();
  EXPECT_EQ(Rows(Root(q5::le::NodeLayersRoot)), L"layer 4 A [b1 b2] B [b3]");
  ASSERT_EQ(window->GetLayers().GetLayers().size(), 3u);
  EXPECT_EQ(window->GetLayers().GetLayers().front()->GetId(), L"layer 4");
  // The layer has no children yet, but its node already carries the group flag, so the tree treats
  // it as a holder of other nodes and not as a single object.
  EXPECT_TRUE(window->GetLayers().GetLayers().front()->GetTreeNode()->ReadFlag(CNode::FlagGroup));
  // The new layer takes new objects now.
  ASSERT_NE(window->CreateLight(Vec()), nullptr);
  EXPECT_EQ(LayerRows(L"layer 4"), L"light 1");
}

TEST_F(MainWindowCreation, EmptyGroupsStandAtHalfTheView) {
  ShowLevel();
  // Half of the view's size, divided as float so that an odd size keeps its half. This is the
  // place of a group that has no members whose positions could be averaged.
  const Vec half(window->GetView()->GetSize().X / 2.0f, window->GetView()->GetSize().Y / 2.0f);
  // A selected layer decides where the group goes but does not become a member, so the second
  // group is empty like the first. The rows share one window, so the numbering goes on from "group
  // 1" to "group 2".
  const struct {
    const char* name;
    const wchar_t* selectedLayer;  // null: nothing selected
    const wchar_t* layer;
    const wchar_t* group;
  } cases[] = {{"nothing selected", nullptr, L"A", L"group 1"}, {"layer B selected", L"B", L"B", L"group 2"}};
  for (const auto& c : cases) {
    window->GetObjectTree()->ClearSelection();
    if (c.selectedLayer) Select({LayerNamed(c.selectedLayer)});
    window->AddObjectGroup();
    CControl* group = Control(c.group);
    ASSERT_NE(group, nullptr) << c.name;
    EXPECT_EQ(group->GetPosition(), half) << c.name;
    EXPECT_EQ(LayerNamed(c.layer)->GetTreeNode()->GetFirstChild()->GetText(), c.group) << c.name;
    EXPECT_EQ(LayerNamed(c.layer)->GetControls().front().get(), group) << c.name;
    EXPECT_EQ(NodeOf(group)->GetFirstChild(), nullptr) << c.name;
  }
}

// Groups two bricks, then refers to the group from the tree's selection, tool 0's selection and a
// saved selection before ungrouping. Ungroup has to take it out of all of them, or one would keep
// a control that is no longer in the level.
TEST_F(MainWindowCreation, GroupingTwoBricksAndUngroupingPutsThemBack) {
  ShowLevel();
  Select({Control(L"b1"), Control(L"b2")});
  window->AddObjectGroup();
  auto* group = dynamic_cast<q5::le::CGroupControl*>(Control(L"group 1"));
  ASSERT_NE(group, nullptr);
  // Per axis: (100 + 200) / 2 = 150 and (100 + 50) / 2 = 75.
  EXPECT_EQ(group->GetPosition(), Vec(150, 75)) << "the mean of (100, 100) and (200, 50)";
  // The members come out in reverse of their order in the layer: b1 b2 becomes b2 b1.
  EXPECT_EQ(LayerRows(L"A"), L"group 1 [b2 b1]");
  EXPECT_TRUE(NodeOf(group)->ReadFlag(CNode::FlagExpanded));
  ASSERT_EQ(group->GetMembers().size(), 2u);
  EXPECT_EQ(Control(L"b1")->GetGroup(), group);
  EXPECT_EQ(Control(L"b1")->GetPosition(), Vec(100, 100)) << "members keep their places";

  // A saved selection holding the group; the group selected in the tree and in tool 0.
  Select({group});
  window->SaveSelection();
  ASSERT_EQ(window->GetSelections().size(), 1u);
  ASSERT_EQ(window->GetSelections().front()->GetControls().size(), 1u);
  SelectTool()->AddToSelection(group);
  window->Ungroup();
  EXPECT_EQ(Control(L"group 1"), nullptr);
  // The members return in the order they had in the group, so grouping and ungrouping does not
  // restore the first order b1 b2. Tree and control list must agree on it, hence the two checks.
  EXPECT_EQ(LayerRows(L"A"), L"b2 b1");
  EXPECT_EQ(LayerControls(L"A"), L"b2 b1");
  EXPECT_EQ(Control(L"b1")->GetGroup(), nullptr);
  EXPECT_EQ(Control(L"b2")->GetPosition(), Vec(200, 50));
  EXPECT_TRUE(SelectTool()->GetSelection().empty());
  // The saved selection no longer holds the group (it is gone).
  EXPECT_TRUE(window->GetSelections().front()->GetControls().empty());
}

TEST_F(MainWindowCreation, UngroupingKeepsTheGroupsPlaceAmongItsSiblings) {
  ShowLevel();
  Select({Control(L"b2")});
  // Grouping b2 alone puts "group 1" at the front, ahead of b1. The move below then places it
  // after b1.
  window->AddObjectGroup();
  ASSERT_NE(Control(L"group 1"), nullptr);
  // The group between two bricks of the layer.
  window->GetObjectTree()->MoveNode(NodeOf(Control(L"group 1")), LayerNamed(L"A")->GetTreeNode(),
                                    NodeOf(Control(L"b1")));
  ASSERT_NE(window->CreateLight(Vec()), nullptr);
  ASSERT_EQ(LayerRows(L"A"), L"light 1 b1 group 1 [b2]");
  // With "group 1" at the end, b1 and the light become "group 2" in front of it, again in reverse
  // order. That gives Ungroup a sibling to respect: members appended at the end of the layer would
  // come out behind "group 1".
  Select({Control(L"b1"), Control(L"light 1")});
  window->AddObjectGroup();
  ASSERT_EQ(LayerRows(L"A"), L"group 2 [b1 light 1] group 1 [b2]");
  Select({Control(L"group 2")});
  window->Ungroup();
  EXPECT_EQ(LayerRows(L"A"), L"b1 light 1 group 1 [b2]");
  // b2 stays a member of "group 1" and is still listed here after its group, as the layer's list
  // is flat. The members set free must come before both.
  EXPECT_EQ(LayerControls(L"A"), L"b1 light 1 group 1 b2");
}

TEST_F(MainWindowCreation, SavedSelectionsAreNamedWithTwoBlanksAndOnlyObjectsCount) {
  ShowLevel();
  // Counter 6 numbers the saved selections.
  window->GetLevel()->GetContent().objectNumbers[6] = 3;
  // First a selection of nodes that are no objects: a layer and the root above the layers. Nothing
  // is saved and no number is used. In the second round the layer is selected again beside two
  // bricks, and only the bricks are counted.
  Select({LayerNamed(L"A")});
  Root(q5::le::NodeLayersRoot)->RaiseFlag(CNode::FlagSelected);
  window->SaveSelection();
  EXPECT_TRUE(window->GetSelections().empty());
  EXPECT_EQ(window->GetLevel()->GetContent().objectNumbers[6], 3) << "no number taken";
  Select({LayerNamed(L"A"), Control(L"b1"), Control(L"b3")});
  window->SaveSelection();
  ASSERT_EQ(window->GetSelections().size(), 1u);
  EXPECT_EQ(window->GetSelections().front()->GetName(), L"selection  3");
  EXPECT_EQ(window->GetSelections().front()->GetControls().size(), 2u);
  EXPECT_EQ(Rows(Root(q5::le::NodeSelectionsRoot)), L"selection  3");
  EXPECT_EQ(window->GetLevel()->GetContent().objectNumbers[6], 4);
}

TEST_F(MainWindowCreation, ANewCampaignConfirmedIsCurrentWithOneLevelOfOneLayer) {
  MakeWindow();
  // Read before the command, since making a campaign takes the number and moves the counter on.
  const int number = q5::le::CCampaigns::Instance().GetCampaignIdCounter();
  window->NewCampaign();
  // No handler was set in this test, so the rig's own one notes the dialog's id and confirms it.
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_new_campaign"});
  ASSERT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 1u);
  q5::le::CCampaign* made = q5::le::CCampaigns::Instance().GetCampaign(0);
  EXPECT_EQ(made->GetId(), L"campaign " + std::to_wstring(number));
  EXPECT_EQ(made->GetMinVersion(), Window::ReadGameVersion());
  EXPECT_EQ(window->GetCampaign(), made);
  EXPECT_EQ(window->GetCampaignList()->GetSelectedLine(), 0);
  ASSERT_EQ(made->EnumLevels(), 1u);
  EXPECT_EQ(window->GetLevel(), made->GetLevel(0));
  EXPECT_EQ(made->GetLevel(0)->GetId(), L"level 1");
  EXPECT_EQ(window->GetLevelList()->GetLine(0), L"level 1");
  EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 0);
  ASSERT_EQ(window->GetLayers().GetLayers().size(), 1u);
  EXPECT_EQ(window->GetLayers().GetLayers().front()->GetId(), L"layer 1");

  // Cancelled: the counter's number is used up.
  host.onLoop = [this] { wz::test::Innermost(window.get())->EndModal(0); };
  window->NewCampaign();
  EXPECT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 1u);
  // One number went to the confirmed campaign and one to the cancelled one, hence plus 2. Numbers
  // are not given back, so a later campaign cannot get an id that was shown before.
  EXPECT_EQ(q5::le::CCampaigns::Instance().GetCampaignIdCounter(), number + 2);
  EXPECT_EQ(window->GetCampaign(), made);
}

// ---------------------------------------------------------------------------------------------
// Campaigns and levels: moving, removing

using MainWindowLevels = Creation;

TEST_F(MainWindowLevels, UpOnTheFirstAndDownOnTheLastChangeNothing) {
  ShowLevel();
  // The rows build on each other. Up on level 0 changes nothing; down swaps it with level 1; down
  // on the last line changes nothing; up on the last line swaps level 2 with level 0, which gives
  // "level 1,level 2,level 0". Reordering the rows would change the expected texts.
  const struct {
    const char* name;
    int shown;
    const wchar_t* button;
    const wchar_t* order;
    int selected;
  } cases[] = {
      {"up on the first", 0, L"level_up", L"level 0,level 1,level 2", 0},
      {"down on the first", 0, L"level_down", L"level 1,level 0,level 2", 1},
      {"down on the last", 2, L"level_down", L"level 1,level 0,level 2", 2},
      {"up on the last", 2, L"level_up", L"level 1,level 2,level 0", 1},
  };
  for (const auto& c : cases) {
    PickLevel(c.shown);
    // Kept to check that moving a level changes its place only: the window must go on showing the
    // same record, with the selected line following it.
    q5::le::CLevelData* level = window->GetLevel();
    Press(c.button);
    std::wstring order;
    for (unsigned i = 0; i < campaign->EnumLevels(); ++i)
      order += (i ? L"," : L"") + campaign->GetLevel(static_cast<int>(i))->GetId();
    EXPECT_EQ(order, c.order) << c.name;
    std::wstring lines;
    for (unsigned i = 0; i < window->GetLevelList()->EnumLines(); ++i)
      lines += (i ? L"," : L"") + window->GetLevelList()->GetLine(i);
    EXPECT_EQ(lines, c.order) << c.name;
    EXPECT_EQ(window->GetLevel(), level) << c.name;
    EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), c.selected) << c.name;
  }
}

TEST_F(MainWindowLevels, RemovingALevelAsksAndClearsIt) {
  ShowLevel();
  PickLevel(1);
  // The first answer is 0, a refusal, and the level must survive it. Only then is the handler
  // exchanged for one that answers 1.
  host.onLoop = [this] {
    messages.push_back(wz::test::Innermost(window.get())->GetId());
    wz::test::Innermost(window.get())->EndModal(0);
  };
  Press(L"remove_level");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_delete_level_confirmation"});
  EXPECT_EQ(campaign->EnumLevels(), 3u) << "refused";
  ASSERT_NE(window->GetLevel(), nullptr);
  host.onLoop = [this] { wz::test::Innermost(window.get())->EndModal(1); };
  Press(L"remove_level");
  EXPECT_EQ(campaign->EnumLevels(), 2u);
  // After a removal no neighbour is shown in its place. The window has no level, and the tree and
  // the layers are empty until another line is picked.
  EXPECT_EQ(window->GetLevel(), nullptr);
  EXPECT_EQ(window->GetLevelList()->EnumLines(), 2u);
  EXPECT_EQ(window->GetLevelList()->GetLine(1), L"level 2");
  EXPECT_EQ(window->GetObjectTree()->GetFirstNode(), nullptr);
  EXPECT_TRUE(window->GetLayers().GetLayers().empty());
}

TEST_F(MainWindowLevels, ACampaignThatCannotBeDeletedStays) {
  ShowLevel();
  campaign->AddFlags(q5::le::CCampaign::FlagCanNotBeDelete);
  // The flag is looked at before the question is asked, so the one dialog seen is the notice and
  // not the delete confirmation.
  Press(L"remove_campaign");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_can_not_delete_campaign"});
  EXPECT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 1u);
  EXPECT_EQ(window->GetCampaign(), campaign);
  EXPECT_NE(window->GetLevel(), nullptr);
}

// The removed campaign leaves nothing behind in the window: no pointer, no control, node, path,
// time-line bar or level line, and nothing is stored into it on the way (a read-only campaign
// would show its refusal).
TEST_F(MainWindowLevels, RemovingTheCampaignLetsGoOfEverythingItShowed) {
  ShowLevel(false, true);
  // The added path gives the path editor something to let go of. It is also an edit not yet
  // stored, which would bring up the refusal window if removal tried to save this read-only
  // campaign first.
  window->GetPathEditorControl()->AddPath(q5::CPath());
  ASSERT_FALSE(window->GetPathEditorControl()->GetPaths().empty());
  Press(L"remove_campaign");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_delete_campaign_confirmation"});
  EXPECT_EQ(window->GetCampaign(), nullptr);
  EXPECT_EQ(window->GetLevel(), nullptr);
  EXPECT_EQ(window->GetObjectTree()->GetFirstNode(), nullptr);
  EXPECT_TRUE(window->GetLayers().GetLayers().empty());
  EXPECT_TRUE(window->GetSelections().empty());
  EXPECT_TRUE(window->GetPathEditorControl()->GetPaths().empty());
  EXPECT_EQ(window->GetLevelList()->EnumLines(), 0u);
  ASSERT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 1u);
  EXPECT_EQ(q5::le::CCampaigns::Instance().GetCampaign(0)->GetId(), L"other");
  ASSERT_EQ(window->GetCampaignList()->EnumLines(), 1u);
  EXPECT_EQ(window->GetCampaignList()->GetLine(0), L"other");
  // The window goes on: a frame, storing and the other campaign work.
  window->DoUpdate();
  // With no campaign shown there is nothing to save, and the call answers false instead of
  // following the old pointer.
  EXPECT_FALSE(window->SaveCampaign(true));
  PickCampaign(0);
  PickLevel(0);
  EXPECT_NE(window->GetLevel(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Play test

// The game beside the editor: the constants, the game's timers, a physics scene and the Lua host
// "main"; the menu's track "music/menu/theme.ogg" a file the fake sound module plays.
class MainWindowPlayTest : public Creation {
 protected:
  void SetUp() override {
    Creation::SetUp();
    ASSERT_TRUE(services.settings.LoadXml(L"properties/constants.xml"));
    wz::core::CTimeManager& time = services.timeManager;
    // Each row is a timer and its parent. A parent has to stand above its children, because it is
    // looked up by name at the moment the child is attached.
    static const wchar_t* const kTree[][2] = {
        {L"game", nullptr},
        {L"physics", L"game"},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"animation_timer", L"level_object_animation_timer"},
        {L"script_timer", L"level_object_animation_timer"},
        {L"visual_effects_timer", L"game"},
        {L"background_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"occurrence_timer", L"game"},
    };
    // Timers that exist already are left alone, so the table may overlap with what the rig has set
    // up.
    for (const auto& row : kTree)
      if (!time.GetTimer(row[0])) time.AttachTimer(row[0], row[1] ? time.GetTimer(row[1]) : nullptr);
    CPhysicsManager::Instance().CreateScene(&q5::physics::CPhysicsReport::Instance());
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    // The resources again, with the host's audio manager for the music.
    manager.reset();
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), host.audio.get());
    manager->LoadResources(*services.settings.GetChildRef(L"Resources"));
    manager->LoadResources(*services.settings.GetChildRef(L"Fonts"));
    std::filesystem::create_directories("music/menu");
    const unsigned char fake[16] = {'F', 'A', 'K', 'E', 0x22, 0x56, 0, 0, 0x10, 0xB1, 0x02, 0, 0, 0, 0, 0};
    std::FILE* f = std::fopen("music/menu/theme.ogg", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(fake, 1, sizeof fake, f);
    std::fclose(f);
    // In the game's loop: what the editor and the game window show, then the game window closes.
    host.onLoop = [this] {
      // One handler serves all modal windows and tells them apart by the type of the innermost
      // one. Dialogs are noted and confirmed with 1. For the game window a copy of its state is
      // taken, because the window is gone by the time the test can look.
      wz::gui::CBaseWindow* innermost = wz::test::Innermost(window.get());
      auto* game = dynamic_cast<q5::CGameWindow*>(innermost);
      if (!game) {
        messages.push_back(innermost->GetId());
        innermost->EndModal(1);
        return;
      }
      Seen seen;
      seen.guid = game->GetCampaignGUID();
      seen.level = game->GetLevelIndex();
      seen.score = game->GetPlayer().GetScore();
      seen.gems = game->GetPlayer().GetGems();
      seen.lives = game->GetPlayer().GetLives();
      seen.editorMode = game->IsEditorMode();
      seen.rightClickPause = game->IsRightClickPauseAllowed();
      seen.editorHidden = (window->GetFlags() & wz::gui::CBaseWidget::FlagHidden) != 0;
      games.push_back(seen);
      // The game plays music of its own.
      q5::CMusicPlayer::Instance().StopWithoutSlide();
      game->EndModal(0);
    };
  }
  void TearDown() override {
    // The window goes first, while the script, the physics scene and the music it may use still
    // exist. The Lua host goes last, after the base class has taken down the rest.
    window.reset();
    q5::CInfoPanel::SetWindow(nullptr);
    q5::CMusicPlayer::Instance().StopWithoutSlide();
    CPhysicsManager::Instance().ReleaseScene();
    Creation::TearDown();
    lua.reset();
  }

  // State of the game window at the moment it ran. The defaults are the opposite of what a right
  // run gives (-1 for numbers, pause allowed, editor visible), so a record that was not filled in
  // cannot pass.
  struct Seen {
    std::wstring guid;
    int level = -1, score = -1, gems = -1, lives = -1;
    bool editorMode = false, rightClickPause = true, editorHidden = false;
  };
  // One entry for each game run, in order, so the size also tells how often a game was started.
  std::vector<Seen> games;
  std::unique_ptr<wz::lua::CLua> lua;
};

TEST_F(MainWindowPlayTest, TheThirdLevelRunsInTheGameWindowOverTheHiddenEditor) {
  ShowLevel();
  PickLevel(2);
  // An edit not saved yet goes into the level the game plays.
  window->AddLayer();
  ASSERT_TRUE(window->OnKeyDown(kF6, 0, 0, false)) << "F6 with a level is consumed";
  ASSERT_EQ(games.size(), 1u);
  const Seen& seen = games.front();
  EXPECT_EQ(seen.guid, campaign->GetGUIDStr());
  EXPECT_EQ(seen.level, 2);
  EXPECT_EQ(seen.score, 0);
  EXPECT_EQ(seen.gems, 0);
  EXPECT_EQ(seen.lives, 3);
  EXPECT_TRUE(seen.editorMode);
  EXPECT_FALSE(seen.rightClickPause);
  EXPECT_TRUE(seen.editorHidden);
  EXPECT_EQ(window->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u) << "shown again";
  EXPECT_EQ(window->GetChildWindow(), nullptr);
  EXPECT_EQ(campaign->GetLevel(2)->GetContent().layers.size(), 2u) << "the level was stored first";
  EXPECT_TRUE(campaign->IsModified());
  // The level has no background music: the menu's file plays again.
  ASSERT_FALSE(q5::CMusicPlayer::Instance().GetHistory().empty());
  EXPECT_EQ(q5::CMusicPlayer::Instance().GetHistory().back(), L"music/menu/theme.ogg");
  // The history tells which track was asked for; the handle tells that one is loaded now. Both are
  // needed, as the handler stopped the music while the game ran.
  EXPECT_NE(q5::CMusicPlayer::Instance().GetHandle(), 0u);
  // The editor's state is untouched.
  EXPECT_EQ(window->GetLevel(), campaign->GetLevel(2));
  EXPECT_EQ(window->GetLayers().GetLayers().size(), 2u);

  // The button does the same.
  Press(L"play");
  EXPECT_EQ(games.size(), 2u);
}

TEST_F(MainWindowPlayTest, AReadOnlyCampaignSaysSoAndPlaysItsStoredLevel) {
  ShowLevel(false);
  // The view now has three layers and the record two. The campaign cannot take the edit, so the
  // notice comes up, the game still runs, and the record keeps its two layers.
  window->AddLayer();
  Press(L"play");
  EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_cannot_save_campaign"});
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games.front().level, 0);
  EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers.size(), 2u) << "the stored level, unchanged";
}

TEST_F(MainWindowPlayTest, NoLevelOrALevelLeftOutOfItsCampaignRunsNoGame) {
  MakeWindow();
  // With no campaign and no level the command returns quietly, and F6 answers false, where it
  // answers true with a level shown.
  window->StartPlayTest();
  EXPECT_FALSE(window->OnKeyDown(kF6, 0, 0, false));
  EXPECT_TRUE(games.empty());
  window.reset();

  // Two campaigns with one GUID (an archive copied by hand): the look-up finds the first, which
  // does not hold the shown level.
  AddCampaign(L"other", 1);
  campaign = AddCampaign(L"mine", 2);
  // "other" comes first in the collection, so a look-up by this GUID gives it and not "mine". The
  // shown level belongs to "mine" and has no index in "other"; the run must be dropped with a log
  // line rather than start with an index past the end.
  campaign->SetGUIDStr(q5::le::CCampaigns::Instance().GetCampaign(0)->GetGUIDStr());
  MakeWindow();
  PickCampaign(1);
  PickLevel(0);
  ASSERT_EQ(window->GetLevel(), campaign->GetLevel(0));
  wz::test::LogCapture log;
  window->StartPlayTest();
  EXPECT_TRUE(games.empty()) << "not at the level count";
  EXPECT_TRUE(log.ContainsText(L"StartPlayTest: the level \"level 0\" is not in the campaign"));
  // The check comes before the editor is hidden, or is undone in time: a refused run must not
  // leave the user without a window.
  EXPECT_EQ(window->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
  window.reset();
}

// ---------------------------------------------------------------------------------------------
// The whole dispatch

using MainWindowDispatch = MainWindowPlayTest;

// Each row of the dispatch table, in the table's order, from its sender (the layout's widget where
// the layout has one) on one window: what the row does is seen on the window, the campaign, the
// dialogs opened or the game run.
TEST_F(MainWindowDispatch, EveryRowReachesItsCommand) {
  // The shipped time-line element has no panels, so it could hold no bars: a complete one's are
  // added to it.
  wz::core::CSettingsGroup* element =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"le_timeline", L"id", L"main", true);
  ASSERT_NE(element, nullptr);
  wz::core::CSettings panels;
  if (!element->GetChildRef(L"label_widget")) {
    ASSERT_TRUE(wz::test::ParseXml(panels, wz::test::TimeLineXml("")));
    for (const auto& child : panels.GetChild(L"w").GetChildren()) element->AddChild(child);
  }
  // Comes after the settings are completed, as the window builds its time line from them.
  ShowLevel(true, true);
  auto widget = [this](const wchar_t* id) {
    wz::gui::CWidget* found = window->GetWidget(id, true);
    EXPECT_NE(found, nullptr) << wz::misc::WideToAnsi(id);
    return found;
  };
  auto check = [&](const wchar_t* id) { return dynamic_cast<wz::gui::CCheckboxWidget*>(widget(id)); };
  auto act = [this](const wchar_t* action, wz::gui::CWidget* sender) { window->OnChildAction(action, sender); };
  // Hands over the dialog ids seen since the last call and empties the list. Each row thus sees
  // only its own dialogs, and the check after each row finds those that were not expected.
  auto opened = [this]() {
    std::vector<std::wstring> seen;
    seen.swap(messages);
    return seen;
  };
  using Ids = std::vector<std::wstring>;
  q5::CPath track;
  track.SetName(L"track");
  track.AddPoint(q5::CPath::Vec(0, 0));
  track.AddPoint(q5::CPath::Vec(300, 0));
  // The path goes straight into the path editor's control, without the window being told. The
  // "add_path" row sends the action that makes the window give it a tree node.
  const q5::CPathEditorPtrT path = window->GetPathEditorControl()->AddPath(track);

  // The rows share one window and run in order, and many need what earlier ones left behind: the
  // time-line rows build on each other, and the group row uses the layer added before it. Rows
  // cannot be moved or run alone without checking this. Controls are looked up by id in each row.
  const struct Row {
    const char* row;
    std::function<void()> run;
  } rows[] = {
      {"check_changed show_timeline",
       [&] {
         // The false keeps the checkbox from reporting the change itself, so the reaction comes
         // from the action sent on the next line.
         check(L"show_timeline")->Check(true, false);
         act(L"check_changed", check(L"show_timeline"));
         EXPECT_EQ(window->GetTimeLine()->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
       }},
      {"check_changed brick_icons",
       [&] {
         const bool before = q5::le::CBrickControl::IsShowIcons();
         check(L"brick_icons")->Check(!before, false);
         act(L"check_changed", check(L"brick_icons"));
         EXPECT_EQ(q5::le::CBrickControl::IsShowIcons(), !before);
         // The icon setting is static and would reach later tests. It is put back through the
         // checkbox, this time with the report on, so the window applies it.
         check(L"brick_icons")->Check(before, true);
       }},
      {"selection_changed object_tree",
       [&] {
         // Another tool is made current first, so the switch to tool 0 is the window's own doing.
         // A control chosen in the tree must end up in that tool's selection.
         window->SelectTool(Window::ToolEditPath);
         Select({Control(L"b1")});
         act(L"selection_changed", window->GetObjectTree());
         EXPECT_EQ(window->GetCurrentTool(), Window::ToolSelectControl);
         EXPECT_TRUE(NodeOf(Control(L"b1"))->ReadFlag(CNode::FlagSelected));
         ASSERT_EQ(SelectTool()->GetSelection().size(), 1u);
       }},
      {"selection_changed select_control",
       [&] {
         // The other direction: the tool's selection is carried over to the tree. b1 and b2 are
         // both in layer A, so the time line has one bar and not two.
         SelectTool()->AddToSelection(Control(L"b2"));
         act(L"selection_changed", SelectTool());
         EXPECT_TRUE(NodeOf(Control(L"b2"))->ReadFlag(CNode::FlagSelected));
         EXPECT_EQ(window->GetTimeLine()->EnumAnimationBars(), 1u) << "the time line refilled: a bar for layer A";
       }},
      {"add_path",
       [&] {
         window->GetPathEditorControl()->SelectPath(path);
         act(L"add_path", window->GetTools().at(Window::ToolCreatePath).get());
         ASSERT_NE(NodeOf(path.get()), nullptr);
         EXPECT_EQ(NodeOf(path.get())->GetParent(), Root(q5::le::NodePathsRoot));
       }},
      {"selection_changed select_path",
       [&] {
         // The path selected in the path editor takes over the tree's selection, and the brick
         // chosen before loses its flag.
         act(L"selection_changed", window->GetTools().at(Window::ToolSelectPath).get());
         EXPECT_TRUE(NodeOf(path.get())->ReadFlag(CNode::FlagSelected));
         EXPECT_FALSE(NodeOf(Control(L"b2"))->ReadFlag(CNode::FlagSelected));
       }},
      {"path_double_click select_path",
       [&] {
         act(L"path_double_click", window->GetTools().at(Window::ToolSelectPath).get());
         EXPECT_EQ(opened(), Ids{L"dialog_path_edit"});
       }},
      {"control_double_click select_control",
       [&] {
         Select({Control(L"b1")});
         act(L"control_double_click", SelectTool());
         EXPECT_EQ(opened(), Ids{L"dialog_brick_edit"});
       }},
      {"line_selected campaign_list",
       [&] {
         PickCampaign(1);
         EXPECT_EQ(window->GetCampaign()->GetId(), L"other");
         PickCampaign(0);
         EXPECT_EQ(window->GetCampaign(), campaign);
       }},
      {"line_selected level_list",
       [&] {
         PickLevel(1);
         EXPECT_EQ(window->GetLevel(), campaign->GetLevel(1));
         PickLevel(0);
         EXPECT_EQ(window->GetLevel(), campaign->GetLevel(0));
       }},
      {"line_selected brick and image filters",
       [&] {
         for (const wchar_t* id : {L"filter_setting", L"filter_shape", L"filter_hp", L"filter_flag",
                                   L"image_setting_filter", L"image_shape_filter"}) {
           // The id tells which palette a filter belongs to. A filter that refilled the wrong one
           // would leave the odd label in the palette looked at here.
           const bool bricks = std::wstring(id).find(L"image") == std::wstring::npos;
           q5::CFixedTableWidget* table = bricks ? window->GetBrickTemplatesList() : window->GetImageTable();
           // A stray cell that only a refill of the palette drops.
           auto stray = [table] {
             for (int row = 0; row < table->GetSizeInCells().Y; ++row)
               for (int column = 0; column < table->GetSizeInCells().X; ++column) {
                 const wz::gui::CWidget* cell = table->GetCell(row, column);
                 if (cell && !cell->GetWidgets().empty() && cell->GetWidgets().front()->GetId() == L"stray")
                   return true;
               }
             return false;
           };
           table->SetCell(new wz::gui::CLabelWidget(nullptr, L"stray", L"stray", 0, 0), -1, -1);
           ASSERT_TRUE(stray());
           act(L"line_selected", widget(id));
           EXPECT_FALSE(stray()) << wz::misc::WideToAnsi(id);
         }
       }},
      {"line_selected combobox_animbehavior",
       [&] {
         Select({Control(L"b1")});
         act(L"selection_changed", window->GetObjectTree());
         window->GetAnimBehaviorCombo()->SelectLine(2, false);
         act(L"line_selected", window->GetAnimBehaviorCombo());
         EXPECT_EQ(LayerNamed(L"A")->GetAnimationBehavior(), 2);
       }},
      {"pressed insert_keyframe",
       [&] {
         // The layer had no key frames. Inserting one at frame 5 also makes one at frame 0, so
         // that there is a state to start from, and the count is 2.
         window->GetTimeLine()->SetCurrentFrame(5, false);
         Press(L"insert_keyframe");
         EXPECT_EQ(LayerNamed(L"A")->GetFrames().size(), 2u) << "frames 0 and 5";
       }},
      {"pressed create_motion_tween",
       [&] {
         const auto& bar = window->GetTimeLine()->GetAnimationBars().front().first;
         ASSERT_FALSE(bar->GetAnimations().empty());
         // The stretch between the two key points is selected, and the tween is marked on the key
         // frame that begins it, the one at 0.
         bar->GetAnimations().front()->SetSelected(true, true);
         Press(L"create_motion_tween");
         EXPECT_TRUE(LayerNamed(L"A")->GetFrames().front().tween) << "the key frame at 0 tweens";
       }},
      {"value_changed time line",
       [&] {
         // A move not recorded: the time applied again puts the brick back at its key state.
         Control(L"b1")->SetPosition(7, 7);
         act(L"value_changed", window->GetTimeLine());
         EXPECT_EQ(Control(L"b1")->GetPosition(), Vec(100, 100));
       }},
      {"pressed delete_keyframe",
       [&] {
         const auto& bar = window->GetTimeLine()->GetAnimationBars().front().first;
         ASSERT_EQ(bar->EnumKeyPoints(), 2u);
         // Deletes the key at 5. That would leave the one at 0 alone, and a single key frame
         // describes no change, so the layer's list ends up empty.
         bar->GetKeyPoints().back()->SetSelected(true, true);
         Press(L"delete_keyframe");
         EXPECT_TRUE(LayerNamed(L"A")->GetFrames().empty()) << "no layer keeps a single key frame";
       }},
      {"timeline_close",
       [&] {
         act(L"timeline_close", window->GetTimeLine());
         EXPECT_FALSE(check(L"show_timeline")->IsChecked());
         EXPECT_NE(window->GetTimeLine()->GetFlags() & wz::gui::CBaseWidget::FlagHidden, 0u);
       }},
      {"value_changed scroll bars",
       [&] {
         auto* bar = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"objects_scroll_h", false));
         bar->SetValue(40.0f);
         act(L"value_changed", bar);
         EXPECT_EQ(window->GetViewOffset().X, -40.0f);
         // The scroll is put back to 0 so that later rows work on an unscrolled view.
         bar->SetValue(0.0f);
         act(L"value_changed", bar);
       }},
      {"pressed save",
       [&] {
         Press(L"save");
         EXPECT_TRUE(std::filesystem::exists(wz::misc::WideToAnsi(campaign->GetFilePath())));
         EXPECT_TRUE(opened().empty());
       }},
      {"pressed play",
       [&] {
         Press(L"play");
         ASSERT_EQ(games.size(), 1u);
         EXPECT_EQ(games.front().level, 0);
       }},
      {"pressed save_selection",
       [&] {
         Select({Control(L"b1")});
         Press(L"save_selection");
         EXPECT_EQ(window->GetSelections().size(), 1u);
       }},
      {"pressed level_down, level_up",
       [&] {
         Press(L"level_down");
         EXPECT_EQ(campaign->IndexOfLevel(window->GetLevel()), 1);
         Press(L"level_up");
         EXPECT_EQ(campaign->IndexOfLevel(window->GetLevel()), 0);
       }},
      {"pressed create_light",
       [&] {
         // Light and palettes exclude each other: with the light chosen, the image table loses its
         // selected cell. The next row goes the other way and finds the light button normal again.
         PickFirstCell(window->GetImageTable());
         act(L"pressed", window->GetCreateLightButton());
         EXPECT_EQ(window->GetCreateLightButton()->GetButtonState(), CButtonWidget::StateDisabled);
         EXPECT_EQ(window->GetImageTable()->GetSelectedCell(), wz::misc::Vector<int>(-1, -1));
       }},
      {"cell_selected brick palette",
       [&] {
         PickFirstCell(window->GetBrickTemplatesList());
         EXPECT_EQ(window->GetCreateLightButton()->GetButtonState(), CButtonWidget::StateNormal);
         // Digs out the preview widget of the selected cell to learn the template's id.
         // GetSelectedCell holds the row in Y and the column in X, while GetCell takes the row
         // first.
         auto* cell = dynamic_cast<q5::CBrickTemplateRendererWidget*>(
             window->GetBrickTemplatesList()
                 ->GetCell(window->GetBrickTemplatesList()->GetSelectedCell().Y,
                           window->GetBrickTemplatesList()->GetSelectedCell().X)
                 ->GetWidgets()
                 .front()
                 .get());
         ASSERT_NE(cell, nullptr);
         auto* preview = dynamic_cast<wz::gui::CLabelWidget*>(widget(L"brick_id_prevew"));
         EXPECT_EQ(preview->GetText(), cell->GetRenderer()->GetTemplate()->GetId());
         const std::wstring hint = PickFirstCell(window->GetImageTable());
         EXPECT_EQ(preview->GetText(), hint);
         EXPECT_EQ(window->GetBrickTemplatesList()->GetSelectedCell(), wz::misc::Vector<int>(-1, -1));
         const std::wstring special = PickFirstCell(window->GetSpecialObjectTable());
         EXPECT_EQ(preview->GetText(), special);
         EXPECT_EQ(window->GetImageTable()->GetSelectedCell(), wz::misc::Vector<int>(-1, -1));
         // Leaves no palette item chosen for the rows that follow.
         window->GetSpecialObjectTable()->SetSelectedCell(-1, -1, true);
       }},
      {"pressed edit_level",
       [&] {
         Press(L"edit_level");
         EXPECT_EQ(opened(), Ids{L"dialog_level_edit"});
       }},
      {"pressed campaign_parametrs",
       [&] {
         Press(L"campaign_parametrs");
         EXPECT_EQ(opened(), Ids{L"dialog_campaign_edit"});
       }},
      {"pressed copy_level",
       [&] {
         // The window's OK ends it with 1: the level list's last line is shown.
         Press(L"copy_level");
         EXPECT_EQ(opened(), Ids{L"dialog_level_copy"}) << "an editable campaign exists: no new one first";
         // Ending the dialog with 1 does not press its OK button, so no copy is made and the last
         // line is still level 2. The "add_level" row relies on this when it counts 3 + 1 = 4
         // levels.
         EXPECT_EQ(window->GetLevel(), campaign->GetLevel(static_cast<int>(campaign->EnumLevels()) - 1));
         PickLevel(0);
       }},
      {"pressed add_layer",
       [&] {
         Press(L"add_layer");
         EXPECT_EQ(window->GetLayers().GetLayers().size(), 3u);
       }},
      {"pressed add_object_group, ungroup",
       [&] {
         // With nothing selected the group is empty and goes to the first layer, which is the one
         // the row above has just added. Ungrouping an empty group simply removes it, so that
         // layer ends up empty.
         window->GetObjectTree()->ClearSelection();
         Press(L"add_object_group");
         CControl* group = window->GetLayers().GetLayers().front()->GetControls().front().get();
         EXPECT_TRUE(group->GetId().rfind(L"group ", 0) == 0);
         Select({group});
         Press(L"ungroup");
         EXPECT_TRUE(window->GetLayers().GetLayers().front()->GetControls().empty());
       }},
      {"delete_path",
       [&] {
         window->GetPathEditorControl()->SelectPath(path);
         act(L"delete_path", window->GetTools().at(Window::ToolEditPath).get());
         EXPECT_EQ(NodeOf(path.get()), nullptr);
       }},
      {"tool buttons",
       [&] {
         // The order ends with tool 0, so the following rows start from the selection tool.
         for (int tool : {4, 5, 3, 2, 1, 0}) {
           act(L"pressed", window->GetToolButton(tool));
           EXPECT_EQ(window->GetCurrentTool(), tool);
         }
       }},
      {"pressed add_level, remove_level",
       [&] {
         Press(L"add_level");
         EXPECT_EQ(campaign->EnumLevels(), 4u);
         EXPECT_EQ(window->GetLevel(), campaign->GetLevel(3));
         Press(L"remove_level");
         EXPECT_EQ(opened(), Ids{L"dialog_delete_level_confirmation"});
         EXPECT_EQ(campaign->EnumLevels(), 3u);
         EXPECT_EQ(window->GetLevel(), nullptr);
       }},
      {"pressed add_campaign",
       [&] {
         Press(L"add_campaign");
         EXPECT_EQ(opened(), Ids{L"dialog_new_campaign"});
         EXPECT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 3u);
         EXPECT_NE(window->GetLevel(), nullptr);
       }},
      {"pressed remove_campaign",
       [&] {
         Press(L"remove_campaign");
         EXPECT_EQ(opened(), Ids{L"dialog_delete_campaign_confirmation"});
         EXPECT_EQ(q5::le::CCampaigns::Instance().EnumCampaigns(), 2u);
         EXPECT_EQ(window->GetCampaign(), nullptr);
       }},
  };
  // The trace names the row in a failure message. An ASSERT inside a row leaves only that row's
  // function, so the rows after it still run on whatever state it left.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    row.run();
    EXPECT_TRUE(opened().empty()) << "no other window";
  }
}

// ---------------------------------------------------------------------------------------------
// Records the window does not own

using MainWindowDroppedRecords = MainWindowPlayTest;

// Level records and campaigns belong to the campaign storage, which may drop them while the
// window shows one: a script removing the campaign, the program's end clearing the collection.
// On each path the window lets go of what it showed, stores nothing into the freed record, and
// goes on; under the sanitizers a read of the freed record fails the test.
TEST_F(MainWindowDroppedRecords, EachPathThatDropsTheShownLevelLeavesTheWindowWithoutIt) {
  // One way of losing the shown level, with what is expected of the window after it.
  struct Case {
    const char* name;
    // Done while "mine" (level 0 shown) is the current campaign and "other" the second.
    std::function<void()> step;
    // The window still shows the level after the step (it is dropped later, at the frame).
    bool shownUntilTheFrame;
    // The shown level's campaign is still in the collection after the step.
    bool campaignStays = false;
  };
  // Frees the record `campaign` points to. After this call the pointer may not be followed, which
  // is why the checks below use it only in the case where the campaign stays.
  auto removeShown = [this] { q5::le::CCampaigns::Instance().RemoveCampaign(campaign->GetGUIDStr()); };
  const Case cases[] = {
      {"a script removes the campaign, then another campaign is picked",
       [&] {
         removeShown();
         PickCampaign(1);
       },
       false},
      {"a script removes the campaign, then a frame passes", [&] { removeShown(); }, true},
      {"a script removes the shown level from its campaign, then a frame passes",
       [&] { ASSERT_TRUE(campaign->RemoveLevel(campaign->GetLevel(0))); }, true, true},
      {"the program's end clears the collection", [] { q5::le::CCampaigns::Instance().Clear(); }, true},
      {"a script removes the campaign during the play test",
       [&] {
         // Replaces the handler for this case alone; the loop sets the usual one again for the
         // next case. The record disappears while StartPlayTest waits for the game window, so the
         // editor must not use the level it began with once the game returns.
         host.onLoop = [&] {
           if (auto* game = dynamic_cast<q5::CGameWindow*>(wz::test::Innermost(window.get()))) {
             removeShown();
             game->EndModal(0);
           }
         };
         Press(L"play");
       },
       true},
      {"a script removes the copy's source while the copy window is open",
       [&] {
         host.onLoop = [&] {
           wz::gui::CBaseWindow* top = wz::test::Innermost(window.get());
           messages.push_back(top->GetId());
           if (top->GetId() == L"dialog_level_copy") {
             removeShown();
             // Presses the dialog's real OK button instead of ending it, so the copying code runs
             // with its source gone. A window that opens after it is closed with 1 and noted,
             // which the check on the number of messages would show.
             top->OnChildAction(L"pressed", top->GetWidget(L"ok", true));
           } else {
             top->EndModal(1);
           }
         };
         Press(L"copy_level");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowLevel(true, true);
    // Set anew in each round, because some cases put in a handler of their own.
    host.onLoop = [this] {
      messages.push_back(wz::test::Innermost(window.get())->GetId());
      wz::test::Innermost(window.get())->EndModal(1);
    };
    messages.clear();
    c.step();
    // GetLevel must answer null right after the step, even where the view still holds the old
    // controls. The frame in DoUpdate then clears the tree and the layers.
    EXPECT_EQ(window->GetLevel(), nullptr);
    window->DoUpdate();
    EXPECT_EQ(window->GetLevel(), nullptr);
    EXPECT_EQ(window->GetObjectTree()->GetFirstNode(), nullptr) << "the view let go";
    EXPECT_TRUE(window->GetLayers().GetLayers().empty());
    // The lists show the collection as it is now.
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    EXPECT_EQ(window->GetCampaignList()->EnumLines(), campaigns.EnumCampaigns());
    // A campaign may still be shown here, either the same one or another; its level list must then
    // match its levels line by line. With none shown the list is empty.
    if (const q5::le::CCampaign* shown = window->GetCampaign()) {
      ASSERT_EQ(window->GetLevelList()->EnumLines(), shown->EnumLevels());
      for (unsigned i = 0; i < shown->EnumLevels(); ++i)
        EXPECT_EQ(window->GetLevelList()->GetLine(i), shown->GetLevel(i)->GetId()) << "line " << i;
    } else {
      EXPECT_EQ(window->GetLevelList()->EnumLines(), 0u);
    }
    if (c.campaignStays) {
      EXPECT_EQ(window->GetCampaign(), campaign) << "the campaign stays shown";
    }
    EXPECT_FALSE(window->SaveCampaign(true));
    // In the cases where the view is let go at the frame, the one window allowed is the copy
    // dialog. A second message would mean that the editor tried to store, or asked about, a level
    // that is gone.
    EXPECT_FALSE(c.shownUntilTheFrame && messages.size() > 1) << "no message but the copy window";
    for (unsigned i = 0; !c.campaignStays && i < campaigns.EnumCampaigns(); ++i)
      EXPECT_EQ(campaigns.GetCampaign(i)->GetId(), L"other") << "nothing else is left";
    // Closing the editor writes what there is and reads nothing freed.
    window.reset();
    games.clear();
    campaigns.Clear();
  }
}

// A window left behind (a screen released after the next editor opened) does not write its older
// view over the level the newer window showed and stored; the newer one's edit reaches the file.
TEST_F(MainWindowDroppedRecords, AnEditorLeftBehindDoesNotStoreOverTheNewerOne) {
  ShowLevel();
  // A second owner keeps the first window alive when `window` is given the new one. From here on
  // the fixture's helpers act on the newer window.
  q5::le::CLevelEditorMainWindowPtrT older = window;
  window = new Window();
  window->SetSize(1024, 768);
  PickCampaign(0);
  PickLevel(0);
  ASSERT_EQ(window->GetLevel(), older->GetLevel());
  Control(L"b1")->SetPosition(150, 160);
  // Showing another level stores the edited one into its record. The file is not looked at yet;
  // what matters first is that the older window, which still has b1 at (100, 100), does not put
  // that back.
  PickLevel(1);
  EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160));
  older.reset();
  EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160))
      << "the older window stored nothing";
  // The older window wrote the campaigns as it went; the newer edit is in the archive.
  q5::le::CCampaign read;
  ASSERT_TRUE(read.Load(campaign->GetFilePath(), true));
  EXPECT_EQ(read.GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160));
  // The newer window still stores its level.
  PickLevel(0);
  Control(L"b1")->SetPosition(10, 20);
  EXPECT_TRUE(window->SaveCampaign(false));
  EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(10, 20));
}

// ---------------------------------------------------------------------------------------------
// A campaign that cannot be changed

// Each action that would change the campaign's levels or properties is refused with the
// campaign's refusal window before it changes anything; the view's own edits stay the view's.
TEST_F(MainWindowLevels, EveryChangeOfACampaignThatCannotBeChangedIsRefusedFirst) {
  ShowLevel();
  // The path is in the record before the level is shown, so the view has it too. Its id is kept to
  // remove it from the view later and find the record unchanged.
  campaign->GetLevel(1)->GetContent().paths.emplace_back().SetName(L"stored path");
  const int pathId = campaign->GetLevel(1)->GetContent().paths.back().GetId();
  PickLevel(1);
  // The campaign becomes one that cannot be changed, as shipped campaigns are (written first, so
  // that nothing is pending).
  campaign->RemFlags(q5::le::CCampaign::FlagEditable);
  ASSERT_TRUE(campaign->Save(true));
  // The level's whole document as text, so that the comparison at the end catches a change in any
  // field that gets stored, counters included.
  const std::string before = campaign->GetLevel(1)->GetContent().SaveDocument();
  const std::wstring name = campaign->GetLevel(1)->GetName();
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // Level 1 of three is shown, so both moves and the removal would be possible; only the refusal
  // can keep the order as it is.
  const Case cases[] = {
      {"remove_level", [&] { Press(L"remove_level"); }},
      {"level_up", [&] { Press(L"level_up"); }},
      {"level_down", [&] { Press(L"level_down"); }},
      {"edit_level", [&] { Press(L"edit_level"); }},
      {"campaign_parametrs", [&] { Press(L"campaign_parametrs"); }},
      {"add_level", [&] { Press(L"add_level"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    c.act();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"dialog_cannot_save_campaign"}) << "refused, and nothing opened";
    ASSERT_EQ(campaign->EnumLevels(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(campaign->GetLevel(i)->GetId(), L"level " + std::to_wstring(i));
    EXPECT_EQ(window->GetLevel(), campaign->GetLevel(1));
    EXPECT_EQ(window->GetLevelList()->EnumLines(), 3u);
    EXPECT_EQ(window->GetLevelList()->GetSelectedLine(), 1);
  }
  // The view's edits take numbers of their own and a path dropped from the view stays in the record.
  messages.clear();
  // The view counts from the record's numbers but keeps its own count. The names run "layer 1",
  // "layer 2" while the stored document stays the same, and no refusal appears because nothing
  // tries to store.
  window->AddLayer();
  EXPECT_NE(LayerNamed(L"layer 1"), nullptr) << "the view counts from the record's numbers";
  window->AddLayer();
  EXPECT_NE(LayerNamed(L"layer 2"), nullptr) << "and counts on";
  window->RemovePath(pathId);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(campaign->GetLevel(1)->GetName(), name);
  EXPECT_EQ(campaign->GetLevel(1)->GetContent().SaveDocument(), before);
  EXPECT_FALSE(campaign->IsModified());
}

// ---------------------------------------------------------------------------------------------
// Saves that cannot be written

using MainWindowSaving = Creation;

// The user's steps on a full disk, with one of the two files in the way of its write (a folder
// where the file goes), and with room: a save that fails, whichever file failed, says so and
// keeps everything not written; leaving after it asks, and staying keeps the editor; a save that
// can write says nothing.
TEST_F(MainWindowSaving, ASaveThatFailsSaysSoAndLeavingAsksBeforeDropping) {
  wz::lua::CLua lua(L"main", false);
  wz::bindings::RegisterFrameworkBindings(lua);
  lua.Register(sbind::CreateNamespace("le")->AddClass(
      sbind::Class<Window>("CLevelEditorMainWindow").Derives<wz::gui::CWindow>()));
  // This time the handler counts its calls, so leaving is seen as exactly "1" and staying as "0".
  ASSERT_TRUE(lua.Run("quits = 0 q5_le_window = { on_quit = function(w) quits = quits + 1 end }"));
  using Ids = std::vector<std::wstring>;
  const Ids kFailed{Window::kCannotWriteWindowId};
  const Ids kFailedAndAsked{Window::kCannotWriteWindowId, Window::kLeaveWithoutSavingWindowId};
  // What stands in the way of writing: nothing, no room for either file, or a folder in the place
  // of one of the two files.
  enum Fault { kRoom, kFullDisk, kCampaignInTheWay, kTemplatesInTheWay };
  struct Case {
    const char* name;
    Fault fault;
    // The answer to "dialog_leave_without_saving": 1 leaves, 0 stays.
    int leave;
    // The expected dialogs are listed in order: a failed save gives the notice alone, and a failed
    // save on leaving gives the notice and then the question. `left` tells whether the script's
    // on_quit may run.
    std::function<void()> act;
    Ids messages;
    bool left;
  };
  // Escape saves first. The key is consumed when the user decides to stay and falls through when
  // the editor is left.
  auto escape = [this] { return window->OnKeyDown(kEscape, 0, 0, false); };
  const Case cases[] = {
      {"save on a full disk", kFullDisk, 1, [&] { Press(L"save"); }, kFailed, false},
      {"leaving on a full disk, staying", kFullDisk, 0, [&] { EXPECT_TRUE(escape()) << "consumed"; }, kFailedAndAsked,
       false},
      {"leaving on a full disk, leaving", kFullDisk, 1, [&] { EXPECT_FALSE(escape()); }, kFailedAndAsked, true},
      {"save, the campaign's file in the way", kCampaignInTheWay, 1, [&] { Press(L"save"); }, kFailed, false},
      {"leaving, the campaign's file in the way, staying", kCampaignInTheWay, 0,
       [&] { EXPECT_TRUE(escape()) << "consumed"; }, kFailedAndAsked, false},
      {"save, the templates' file in the way", kTemplatesInTheWay, 1, [&] { Press(L"save"); }, kFailed, false},
      {"leaving, the templates' file in the way, leaving", kTemplatesInTheWay, 1, [&] { EXPECT_FALSE(escape()); },
       kFailedAndAsked, true},
      {"save with room", kRoom, 1, [&] { Press(L"save"); }, {}, false},
      {"leaving with room", kRoom, 1, [&] { EXPECT_FALSE(escape()); }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowLevel();
    // Writes the campaign before the edit, so there is a good archive on disk whose bytes a failed
    // save must not harm.
    ASSERT_TRUE(campaign->Save(true));
    const std::string archivePath = wz::misc::WideToAnsi(campaign->GetFilePath());
    const std::string settingsPath = "properties/settings.xml";
    const std::string archive = wz::test::Slurp(archivePath);
    const std::string settings = wz::test::Slurp(settingsPath);
    // The two files are written independently: a folder in the place of one does not stop the
    // other. Only the full disk stops both.
    const bool campaignWritten = c.fault == kRoom || c.fault == kTemplatesInTheWay;
    const bool templatesWritten = c.fault == kRoom || c.fault == kCampaignInTheWay;
    std::string inTheWay;
    if (c.fault == kCampaignInTheWay) inTheWay = archivePath;
    if (c.fault == kTemplatesInTheWay) inTheWay = settingsPath;
    if (!inTheWay.empty()) {
      ASSERT_TRUE(std::filesystem::remove(inTheWay));
      // The folder gets a folder of its own inside, so it is not empty and a save cannot simply
      // delete it to make way for the file.
      ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(inTheWay) / "in the way"));
    }
    Control(L"b1")->SetPosition(150, 160);
    host.onLoop = [&] {
      wz::gui::CBaseWindow* top = wz::test::Innermost(window.get());
      messages.push_back(top->GetId());
      // Only the question about leaving gets the case's answer; other windows are closed with 1.
      top->EndModal(top->GetId() == Window::kLeaveWithoutSavingWindowId ? c.leave : 1);
    };
    messages.clear();
    ASSERT_TRUE(lua.Run("quits = 0"));
    {
      std::unique_ptr<wz::test::FileSizeLimit> full;
      if (c.fault == kFullDisk) full = std::make_unique<wz::test::FileSizeLimit>(16);
      c.act();
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(wz::test::LuaValue(lua, "quits"), c.left ? "1" : "0");
    EXPECT_NE(window->GetLevel(), nullptr) << "the editor keeps showing the level";
    // The campaign counts as modified exactly as long as its archive lacks the edit. Trouble with
    // the templates' file alone does not keep it modified.
    EXPECT_EQ(campaign->IsModified(), !campaignWritten);
    if (!inTheWay.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(inTheWay)) << "the folder in the way stays";
      // Clears the way and puts the old bytes back, so the window finds an ordinary file when it
      // writes on closing.
      std::filesystem::remove_all(inTheWay);
      std::ofstream(inTheWay, std::ios::binary) << (inTheWay == archivePath ? archive : settings);
    }
    if (!campaignWritten) {
      // On the full disk this shows that a failed write leaves the old archive whole instead of
      // cutting it short.
      EXPECT_EQ(wz::test::Slurp(archivePath), archive);
    }
    if (!templatesWritten) {
      EXPECT_EQ(wz::test::Slurp(settingsPath), settings);
    }
    if (campaignWritten) {
      q5::le::CCampaign read;
      ASSERT_TRUE(read.Load(campaign->GetFilePath(), true));
      EXPECT_EQ(read.GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160)) << "the campaign written";
    }
    // What was kept reaches the file once there is room.
    EXPECT_EQ(campaign->GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160));
    messages.clear();
    // Closing the window with room again writes what was held back, so the edit must be in the
    // file for each case, whether its own save failed or not.
    window.reset();
    q5::le::CCampaign read;
    ASSERT_TRUE(read.Load(campaign->GetFilePath(), true));
    EXPECT_EQ(read.GetLevel(0)->GetContent().layers[0].bricks[0].Pos, Vec(150, 160));
    // Drops the campaigns so the next case begins with an empty collection; `campaign` is stale
    // until ShowLevel sets it.
    q5::le::CCampaigns::Instance().Clear();
  }
}

}  // namespace
