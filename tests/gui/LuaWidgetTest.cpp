// The Lua widget (every hook with its arguments, true handling and false falling back to the
// widget, instance tables, drawing suppressed in pixels, missing, failing and non-boolean hooks
// reported and falling back with the Lua stack as it was, loading with ".Load", garbled elements)
// and the tree's Lua event handler.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/LuaWidget.h"
#include "framework/gui/TreeWidget.h"
#include "script/Lua.h"
#include "script/sbind/Sbind.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiLuaSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::gui::CLuaWidget;
using wz::gui::CLuaWidgetPtrT;
using wz::gui::CTreeWidget;
using wz::gui::CWidget;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// The error boxes the fixture's host showed.
std::vector<std::string>& g_Boxes = wz::test::CapturedLuaBoxes();

// Most hooks append a line to the global "calls" and return the global "answer", so a test reads
// which hook ran with what arguments and chooses whether it counts as handled. Both globals are
// looked up at call time, so changing "answer" affects widgets that already exist.
const char kScript[] = R"(
calls = {}
answer = false
local function note(text) calls[#calls + 1] = text end
local function pos(p) return p.X .. ',' .. p.Y end
ui = { w = {
  OnChar = function(w, c, f, d, b) note('char:' .. c .. ':' .. f .. ':' .. d .. ':' .. tostring(b)) return answer end,
  OnKeyDown = function(w, k, f, d, b) note('keydown:' .. __get_type(w) .. ':' .. k .. ':' .. tostring(b)) return answer end,
  OnKeyUp = function(w, k, f, d, b) note('keyup:' .. k) return answer end,
  OnMouseMove = function(w, p, f, b) note('move:' .. pos(p) .. ':' .. tostring(b)) return answer end,
  OnMouseDown = function(w, p, btn, f, b) note('down:' .. pos(p) .. ':' .. btn .. ':' .. f) return answer end,
  OnMouseUp = function(w, p, btn, f, b) note('up:' .. pos(p) .. ':' .. btn) return answer end,
  OnDoubleClick = function(w, p, f, b) note('double:' .. pos(p)) return answer end,
  OnMouseWheel = function(w, p, d, f, b) note('wheel:' .. pos(p) .. ':' .. d) return answer end,
  OnChildAction = function(w, action, sender) note('action:' .. action.c_str() .. ':' .. sender.GetId().c_str()) return answer end,
  DoDraw = function(w, r) note('draw:' .. __get_type(r)) return answer end,
  DoUpdate = function(w) note('update') return answer end,
  Load = function(w, e, t) note('load:' .. __get_type(e) .. ':' .. __get_type(t)) end,
  __CreateInstance = function() return '' end,
} }
classy = { __CreateInstance = function()
  n = (n or 6) + 1
  local name = 'inst_' .. n
  _G[name] = { OnKeyDown = function(w, k) note(name .. ':' .. k) return true end }
  return name
end }
partial = {
  OnKeyUp = function(w) error('broken hook') end,
  OnChar = function(w) end,
}
numbers = { __CreateInstance = function() return 42 end }
function tree_events(tree, event, node, other)
  note('tree:' .. event .. ':' .. node.GetText().c_str() .. ':' .. (other and other.GetText().c_str() or 'nil'))
  return event ~= 6
end
)";

// The probe is given the address of "journal", which is therefore declared before "child" and
// "owner": members are destroyed in reverse order, so the journal outlives the references those
// two hold.
class LuaWidgetTest : public wz::test::LuaHookTest {
 protected:
  void SetUp() override {
    LuaHookTest::SetUp();
    // The name given here is the one the tests pass to SetLua and put in the "lua" attribute. The
    // script has run by the time a test body starts, so its tables exist before a widget asks for
    // them.
    OpenLua(L"lua_widget_test", [](sbind::Namespace&) {}, kScript);
    host.renderer = renderer.get();
  }
  // The value stays set until the next call, across events and widgets; a test that never calls
  // this runs with the script's initial false.
  void Answer(bool yes) { lua->Run(std::string(yes ? "answer = true" : "answer = false")); }
  // A Lua widget 100 x 100 with a child probe covering it, owned by the recorder.
  CLuaWidgetPtrT Widget(const std::string& table) {
    CLuaWidgetPtrT widget(new CLuaWidget(L"lw"));
    // The host has to be set before the table: SetOverloadTable calls the table's __CreateInstance
    // through the host, and without one it merely stores the name.
    widget->SetLua(L"lua_widget_test");
    widget->SetOverloadTable(table);
    widget->SetSize(100, 100);
    // A second call in the same test replaces "child", while the earlier probe stays with the
    // widget it was added to.
    child = new Probe(L"child", 0, 0, &journal);
    child->SetSize(100, 100);
    widget->AddWidget(child);
    // An action the widget passes on arrives at this recorder, which is how the tests tell a kept
    // action from a forwarded one.
    owner->AddWidget(widget);
    return widget;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::vector<std::wstring> journal;
  ProbePtr child;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
};

TEST_F(LuaWidgetTest, EveryHookGetsTheWidgetAndItsArguments) {
  CLuaWidgetPtrT widget = Widget("ui.w");
  for (bool answer : {false, true}) {
    Answer(answer);
    // For the keyboard hooks the result equals the Lua answer in both passes, because the plain
    // widget's own handling also gives false. The mouse results are left unchecked: with false,
    // the covering child may take the event and turn the result into true.
    EXPECT_EQ(widget->OnChar(L'q', 1, 7, false), answer);
    EXPECT_EQ(widget->OnKeyDown(65, 2, 3, true), answer);
    EXPECT_EQ(widget->OnKeyUp(66, 0, 0, false), answer);
    widget->OnMouseMove(Vector<int>(3, 4), 0, true);
    widget->OnMouseDown(Vector<int>(5, 6), 1, 2, false);
    widget->OnMouseUp(Vector<int>(7, 8), 2, 0, false);
    widget->OnDoubleClick(Vector<int>(9, 10), 0, false);
    widget->OnMouseWheel(Vector<int>(11, 12), -120, 0, false);
    // The same list is expected in both passes, so Calls() has to hand over the recorded lines and
    // empty them. The 113 in the first entry is the character code of 'q'.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"char:113:1:7:false", "keydown:wz.gui.CLuaWidget:65:true", "keyup:66",
                                                 "move:3,4:true", "down:5,6:1:2", "up:7,8:2", "double:9,10",
                                                 "wheel:11,12:-120"}));
  }
  // "answer" is still true from the loop's last pass, so both update and draw count as handled in
  // Lua here.
  widget->Update();
  Frame([&] { widget->Draw(*renderer); });
  EXPECT_EQ(Calls(), (std::vector<std::string>{"update", "draw:wz.graphics.CRenderer"}));
  EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(LuaWidgetTest, WithoutATableItIsAPlainWidget) {
  CLuaWidgetPtrT widget = Widget("");
  // The child covers the whole widget, so a click at 5,5 lands on it and the true result comes
  // from the child.
  EXPECT_TRUE(widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"child.down"}));
  widget->OnChildAction(L"pressed", child.get());
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"pressed"}));
  widget->Update();
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(g_Boxes.empty()) << "no function is looked for";
}

TEST_F(LuaWidgetTest, UnhandledEventsFallBackToTheWidget) {
  CLuaWidgetPtrT widget = Widget("ui.w");
  // ".OnMouseDown" false: the children get the click.
  EXPECT_TRUE(widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"child.down"}));
  Answer(true);
  journal.clear();
  // The result is true as before, but now it comes from Lua. Only the empty journal shows that the
  // child was not asked.
  EXPECT_TRUE(widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_TRUE(journal.empty());

  // ".OnChildAction" true keeps the action from the owner; false passes it on.
  widget->OnChildAction(L"pressed", child.get());
  EXPECT_TRUE(owner->actions.empty());
  Answer(false);
  widget->OnChildAction(L"pressed", child.get());
  EXPECT_EQ(owner->actions, (std::vector<std::wstring>{L"pressed"}));
  // The hook is recorded for both answers: Lua is asked first, and its result decides whether the
  // widget's own handling follows.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"down:5,5:0:0", "down:5,5:0:0", "action:pressed:child",
                                               "action:pressed:child"}));
}

TEST_F(LuaWidgetTest, DrawingHandledInLuaSuppressesChildrenAndEffects) {
  CLuaWidgetPtrT widget = Widget("ui.w");
  child->fill = true;
  // The widget and its child now span 10 to 109 on both axes, so the pixel at 50,50 lies inside
  // the child's fill.
  widget->SetOffset(10, 10);
  Frame([&] { widget->Draw(*renderer); });
  EXPECT_EQ(At(50, 50), 0xFFFFFFu);
  Answer(true);
  Frame([&] { widget->Draw(*renderer); });
  // The child would still fill this pixel if it were drawn; black means the true answer stopped
  // the drawing below the widget.
  EXPECT_EQ(At(50, 50), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"draw:wz.graphics.CRenderer", "draw:wz.graphics.CRenderer"}));
}

TEST_F(LuaWidgetTest, AnInstanceTableTakesOverTheCalls) {
  CLuaWidgetPtrT widget = Widget("classy");
  // The script's counter starts from 6 when unset, so the first instance gets 7. The widget stores
  // the returned name in place of "classy", and later hooks are looked up in that new global
  // table.
  EXPECT_EQ(widget->GetOverloadTable(), "inst_7");
  EXPECT_TRUE(widget->OnKeyDown(65, 0, 0, false));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"inst_7:65"}));
  // The counter is a global of the Lua state and not of the widget, so naming the class again
  // gives 7 + 1 = 8.
  widget->SetOverloadTable("classy");
  EXPECT_EQ(widget->GetOverloadTable(), "inst_8") << "a new instance each time";
  // Without a host the name is only stored; a result that is not text keeps the class's name.
  CLuaWidgetPtrT plain(new CLuaWidget(L"p"));
  plain->SetOverloadTable("classy");
  EXPECT_EQ(plain->GetOverloadTable(), "classy");
  EXPECT_TRUE(g_Boxes.empty());
  CLuaWidgetPtrT numbers = Widget("numbers");
  // The function returns the number 42. Lua itself would turn that into text, but the call here
  // insists on a string, so the conversion is reported and the class's name is kept.
  EXPECT_EQ(numbers->GetOverloadTable(), "numbers");
  EXPECT_EQ(g_Boxes, (std::vector<std::string>{"CallLuaFunction: return value can't be converted to desired type."}));
  g_Boxes.clear();
  // A table without the function: reported, the name stays.
  CLuaWidgetPtrT bare = Widget("partial");
  EXPECT_EQ(bare->GetOverloadTable(), "partial");
  EXPECT_EQ(g_Boxes, (std::vector<std::string>{"CallLuaFunction: error - can't find function partial.__CreateInstance."}));
}

TEST_F(LuaWidgetTest, MissingFailingAndNonBooleanHooksAreReportedAndFallBack) {
  CLuaWidgetPtrT widget = Widget("partial");
  // Making the widget has already reported the absent __CreateInstance; that box is dropped so the
  // cases below count their own.
  g_Boxes.clear();
  lua_State* L = lua->GetLuaState();
  // This value must still be on top after every call. Comparing the height alone would miss a call
  // that popped one value too many and left another in its place.
  lua_pushinteger(L, 1234);  // something below the call's arguments
  const int top = lua_gettop(L);
  const struct {
    const char* what;
    std::function<bool()> call;
    // Matched as a part of the box's text, because Lua's error() puts the script position in front
    // of "broken hook".
    const char* report;
  } cases[] = {
      {"missing", [&] { return widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false); },
       "CallLuaFunction: error - can't find function partial.OnMouseDown."},
      {"failing", [&] { return widget->OnKeyUp(1, 0, 0, false); }, "broken hook"},
      {"no result", [&] { return widget->OnChar(L'x', 0, 0, false); },
       "CallLuaFunction: return value can't be converted to desired type."},
  };
  for (const auto& c : cases) {
    journal.clear();
    g_Boxes.clear();
    const bool handled = c.call();
    ASSERT_EQ(g_Boxes.size(), 1u) << c.what;
    EXPECT_NE(g_Boxes[0].find(c.report), std::string::npos) << c.what << ": " << g_Boxes[0];
    EXPECT_EQ(lua_gettop(L), top) << c.what;
    EXPECT_EQ(lua_tointeger(L, -1), 1234) << c.what;
    // Falling back gives different results by event: the missing hook is a click, which the child
    // takes, while the other two are keyboard events that the plain widget leaves unhandled.
    if (std::string(c.what) == "missing") {
      EXPECT_TRUE(handled) << "the child took the click";
      EXPECT_EQ(journal, (std::vector<std::wstring>{L"child.down"}));
    } else {
      EXPECT_FALSE(handled) << c.what;
    }
  }
  // A missing hook is reported once: the later events that would have called it report nothing.
  g_Boxes.clear();
  widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
  widget->OnMouseDown(Vector<int>(5, 5), 0, 0, false);
  EXPECT_EQ(g_Boxes.size(), 0u);
  // Takes the marker off again, so the shared state is left as the test found it.
  lua_pop(L, 1);
}

TEST_F(LuaWidgetTest, LoadingSetsHostAndTableAndCallsLoad) {
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(tree, "<root><lua_widget id=\"from_xml\" lua=\"lua_widget_test\""
                                       " lua_overload_table=\"ui.w\"/><lua_widget lua=\"nobody\""
                                       " lua_overload_table=\"ui.w\"/><t/></root>"));
  const wz::core::CSettingsGroup& root = tree.GetChild(L"root");
  CLuaWidgetPtrT widget(new CLuaWidget(L""));
  // The first argument is the widget's own element, the second the group that reaches the Lua Load
  // hook as its last argument.
  widget->Load(*root.GetChildren()[0], root.GetChild(L"t"));
  EXPECT_EQ(widget->GetId(), L"from_xml");
  EXPECT_EQ(widget->GetLua(), lua.get());
  EXPECT_EQ(widget->GetOverloadTable(), "ui.w");
  // The hook can run only once the host and the table are known, so this entry also shows that
  // Load sets both before calling it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"load:wz.core.CSettingsGroup:wz.core.CSettingsGroup"}));
  // Loading again with an unknown host drops the host.
  widget->Load(*root.GetChildren()[1], root.GetChild(L"t"));
  // No host is called "nobody", so the old pointer is cleared and not kept. The table is still
  // named, yet the key event below reaches no Lua function.
  EXPECT_EQ(widget->GetLua(), nullptr);
  widget->OnKeyDown(1, 0, 0, false);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(LuaWidgetTest, GarbledElementsLoadWithoutHarm) {
  // The names include empty path parts, a function where a table is expected, an index into an
  // empty list and printf-like text, which has to be treated as plain characters.
  const char* elements[] = {
      "<w lua=\"lua_widget_test\" lua_overload_table=\"....\"/>",
      "<w lua=\"lua_widget_test\" lua_overload_table=\"print\"/>",
      "<w lua=\"lua_widget_test\" lua_overload_table=\"calls.1.2\" width=\"nan\"/>",
      "<w lua=\"lua_widget_test\" lua_overload_table=\"ui..w\"/>",
      "<w lua=\"lua_widget_test\" lua_overload_table=\"%s%s%n\"/>",
      "<w lua=\"\" lua_overload_table=\"ui.w\"/>",
      "<w lua=\"lua_widget_test\" lua_overload_table=\"\xC3\x28\"/>",
  };
  // Nothing is compared per element: the loop passes if loading and each kind of event return
  // normally whatever the name was.
  for (const char* xml : elements) {
    wz::core::CSettings tree;
    ASSERT_TRUE(wz::test::ParseXml(tree, xml));
    CLuaWidgetPtrT widget(new CLuaWidget(L""));
    widget->Load(tree.GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
    // Gives the widget a known size, so the click at 1,1 falls inside it whatever width the
    // element asked for.
    widget->SetSize(20, 20);
    widget->OnKeyDown(1, 0, 0, false);
    widget->OnMouseDown(Vector<int>(1, 1), 0, 0, false);
    widget->OnChildAction(L"x", widget.get());
    widget->Update();
    Frame([&] { widget->Draw(*renderer); });
  }
  const std::string huge(5000, 'a');
  CLuaWidgetPtrT widget(new CLuaWidget(L""));
  widget->SetLua(L"lua_widget_test");
  widget->SetOverloadTable(huge);
  widget->OnKeyDown(1, 0, 0, false);
  // A lower bound only, since the number of reports per element is not what this test pins down.
  EXPECT_GT(g_Boxes.size(), 7u);
}

TEST_F(LuaWidgetTest, TheTreeAsksALuaFunction) {
  CTreeWidget tree;
  // The tree lives on the stack. Without this extra reference, a temporary counted pointer to it
  // could bring the count to zero and delete an object that was never allocated with new.
  tree.AddRef();  // held by the test, not by a counted pointer
  tree.SetEventHandler(CTreeWidget::LuaEventHandler(*lua, "tree_events"));
  CTreeWidget::CNode* node = tree.AddNode(wz::graphics::CImage(), L"first", nullptr, 0, nullptr);
  EXPECT_NE(node, nullptr);
  // The handler returns false only for event 6, so it agrees to this move (event 3) and the
  // refusal comes from the tree itself.
  EXPECT_FALSE(tree.MoveNode(node, node, nullptr)) << "asked first, then refused (no group)";
  // The fourth part is the other node: nil when the node is added, and "first" for the move
  // because the node is given as its own target.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"tree:0:first:nil", "tree:3:first:first"}));
  EXPECT_TRUE(g_Boxes.empty());
}

// A widget whose host is destroyed (a level's, at the next level) falls back to the plain widget
// and calls nothing.
TEST_F(LuaWidgetTest, AWidgetOfADestroyedHostIsPlain) {
  auto level = std::make_unique<wz::lua::CLua>(L"lua_widget_level", false);
  // This state is separate from the fixture's and needs its own bindings before a widget can be
  // passed to its hooks.
  wz::bindings::RegisterFrameworkBindings(*level);
  ASSERT_TRUE(level->Run(std::string("lw = { __CreateInstance = function() return '' end, "
                                     "OnKeyDown = function() return true end }")));
  CLuaWidgetPtrT widget(new CLuaWidget(L"lw", 2, 0));
  widget->SetLua(L"lua_widget_level");
  widget->SetOverloadTable("lw");
  EXPECT_EQ(widget->GetLua(), level.get());
  EXPECT_EQ(widget->GetLayer(), 2u);
  EXPECT_TRUE(widget->OnKeyDown(65, 0, 0, false));
  // The widget outlives its host here. Afterwards GetLua must give null and not the old address,
  // and the key press that Lua handled a moment ago goes unhandled.
  level.reset();
  EXPECT_EQ(widget->GetLua(), nullptr);
  EXPECT_FALSE(widget->OnKeyDown(65, 0, 0, false));
  // With the host gone there is nothing to call __CreateInstance on, so the name is stored as
  // given and no box appears.
  widget->SetOverloadTable("lw");
  EXPECT_EQ(widget->GetOverloadTable(), "lw");
  EXPECT_TRUE(g_Boxes.empty());
}

}  // namespace
