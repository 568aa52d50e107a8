// The window loaded from XML: its template, Lua hooks and action script on a named Lua host,
// dragging within the source resolution, show and hide with sounds and effects played once,
// tool tips over everything the window draws, and garbled elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/Effect.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "framework/gui/WindowHelpers.h"
#include "script/Lua.h"
#include "script/sbind/Sbind.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiLuaSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::gui::CBaseWindowPtrT;
using wz::gui::CWidget;
using wz::gui::CWindow;
using wz::gui::CWindowPtrT;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// The error boxes the fixture's host showed.
std::vector<std::string>& g_Boxes = wz::test::CapturedLuaBoxes();

// A window effect that counts its windows.
int g_EffectsMade = 0;
// Registered under a name that window templates can give, so a test can tell from the counter how
// often a window really built its effect.
class CountingEffect : public wz::gui::CEffect {
 public:
  CountingEffect() { ++g_EffectsMade; }
};

// Records the hooks in `calls`: the table "ui.win" answers with the global `answer`.
const char kHooks[] = R"(
calls = {}
answer = false
local function note(text) calls[#calls + 1] = text end
local function pos(p) return p.X .. ',' .. p.Y end
ui = { win = {
  OnChar = function(w, c, f, d, b) note('char:' .. __get_type(w) .. ':' .. c .. ':' .. f .. ':' .. d .. ':' .. tostring(b)) return answer end,
  OnKeyDown = function(w, k, f, d, b) note('keydown:' .. k .. ':' .. tostring(b)) return answer end,
  OnKeyUp = function(w, k, f, d, b) note('keyup:' .. k) return answer end,
  OnMouseMove = function(w, p, f, b) note('move:' .. pos(p) .. ':' .. tostring(b)) return answer end,
  OnMouseDown = function(w, p, btn, f, b) note('down:' .. pos(p) .. ':' .. btn .. ':' .. tostring(b)) return answer end,
  OnMouseUp = function(w, p, btn, f, b) note('up:' .. pos(p)) return answer end,
  OnDoubleClick = function(w, p, f, b) note('double:' .. pos(p)) return w.SuperOnDoubleClick(p, f, b) end,
  OnChildAction = function(w, action, sender) note('action:' .. action.c_str() .. ':' .. sender.GetId().c_str()) end,
  DoDraw = function(w, r) note('draw:' .. __get_type(r)) end,
  DoUpdate = function(w) note('update:' .. __get_type(w)) end,
} }
function on_action(w, action, sender) note('script:' .. __get_type(w) .. ':' .. action.c_str() .. ':' .. sender.GetId().c_str()) end
)";

// Gives every test a Lua host named "window_test" with the hooks of kHooks loaded; a window whose
// lua attribute has that name finds it. The hooks add one line per call to the Lua table `calls`,
// and Calls() hands back the lines noted since it was last asked, so the tests can compare both
// the arguments and the order.
class CWindowTest : public wz::test::LuaHookTest {
 protected:
  void SetUp() override {
    LuaHookTest::SetUp();
    OpenLua(L"window_test", [](sbind::Namespace&) {}, kHooks);
    host.renderer = renderer.get();
    // SetUp runs for each test, but the factory is shared by the whole process; the static makes
    // the registration happen once.
    static const bool registered = wz::gui::GetWindowEffectFactory().Register(
        L"test_counting_effect", [] { return static_cast<wz::gui::CEffect*>(new CountingEffect()); });
    (void)registered;
  }
  // A window loaded from `xml`: templates in "t", the window in "window".
  CWindowPtrT LoadWindow(const std::string& xml) {
    // The tree is gone when LoadWindow returns, so a window must not keep references into it.
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, "<root>" + xml + "</root>"));
    const wz::core::CSettingsGroup& root = tree.GetChild(L"root");
    CWindowPtrT window(new CWindow());
    // Some tests give no "t" element, so a lookup of a missing name still has to yield a group
    // that Load can read.
    window->Load(root.GetChild(L"window"), root.GetChild(L"t"));
    return window;
  }
  // A window whose background is a picture of one colour, so a single pixel tells which window was
  // drawn there.
  CWindowPtrT Solid(int w, int h, std::uint32_t argb, const std::wstring& id = L"") {
    return CWindowPtrT(new CWindow(CImage(Picture(w, h, [argb](int, int) { return argb; })), id));
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
};

TEST_F(CWindowTest, WithActiveHooksInputGoesToLuaOnly) {
  CWindowPtrT window = LoadWindow("<window lua=\"window_test\" lua_overload_table=\"ui.win\"/>");
  ASSERT_EQ(window->GetLuaHost(), lua.get());
  window->SetSize(200, 100);
  std::vector<std::wstring> journal;
  ProbePtr child(new Probe(L"child", 0, ~0u, &journal));
  child->SetSize(200, 100);
  window->AddWidget(child);

  // The global `answer` is still false, and that is what each of these calls passes back.
  EXPECT_FALSE(window->OnChar(L'q', 1, 7, false));
  EXPECT_FALSE(window->OnKeyDown(65, 2, 3, true));
  EXPECT_FALSE(window->OnKeyUp(66, 0, 0, false));
  EXPECT_FALSE(window->OnMouseMove(Vector<int>(3, 4), 0, false));
  EXPECT_FALSE(window->OnMouseUp(Vector<int>(5, 6), 1, 0, false));
  // The first line reads as type, character, then the two numbers and the broadcast flag in the
  // order OnChar got them.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"char:wz.gui.CWindow:q:1:7:false", "keydown:65:true", "keyup:66",
                                               "move:3,4:false", "up:5,6"}));
  EXPECT_TRUE(journal.empty()) << "the children see nothing";

  // ".OnMouseDown" false goes on to the drag check; true is the answer.
  EXPECT_TRUE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, false));
  EXPECT_TRUE(window->IsDragging());
  // The release must end the drag although a hook handles it too, or the IsDragging check after
  // the broadcast press would still see the old one.
  window->OnMouseUp(Vector<int>(10, 10), 0, 0, false);
  EXPECT_FALSE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, true)) << "no drag from a broadcast";
  EXPECT_FALSE(window->IsDragging());
  // With the hook now answering true, the press counts as handled and the drag check is never
  // reached.
  lua->Run(std::string("answer = true"));
  EXPECT_TRUE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, false));
  EXPECT_FALSE(window->IsDragging());
  // Throws away the lines of the three presses, so that the next comparison starts empty.
  Calls();

  // A hook may run the default through the Super operation: here the child handles the click.
  EXPECT_FALSE(window->OnDoubleClick(Vector<int>(1, 2), 0, false));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"double:1,2"}));

  // Child actions, drawing and updating.
  window->OnChildAction(L"pressed", child.get());
  window->Update();
  Frame([&] { window->Draw(*renderer); });
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"action:pressed:child", "update:wz.gui.CWindow", "draw:wz.graphics.CRenderer"}));
  EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(CWindowTest, TheActionScriptGetsWindowActionAndSender) {
  CWindowPtrT window = LoadWindow("<window lua=\"window_test\" on_action_script=\"on_action\"/>");
  ProbePtr child(new Probe(L"ok_button"));
  window->AddWidget(child);
  // The action is raised on the child itself and climbs to its parent window, whose script gets
  // the window first and the child as sender.
  child->OnChildAction(L"pressed", child.get());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"script:wz.gui.CWindow:pressed:ok_button"}));

  // Without hooks the base window routes input to the children.
  std::vector<std::wstring> journal;
  ProbePtr probe(new Probe(L"p", 0, 0, &journal));
  probe->SetSize(50, 50);
  window->SetSize(100, 100);
  window->AddWidget(probe);
  // Without an overload table the press goes to the child under the point, which takes it; the
  // drag check comes only after the children.
  EXPECT_TRUE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"p.down"}));
  EXPECT_FALSE(window->IsDragging()) << "a handled press starts no drag";

  // An unknown host name: no hooks and no action script.
  CWindowPtrT lost =
      LoadWindow("<window lua=\"no_such_host\" on_action_script=\"on_action\" lua_overload_table=\"ui.win\"/>");
  // With no host there is nothing to look the names up in, so both calls below must pass without
  // reaching Lua, although the same names exist in "window_test".
  EXPECT_EQ(lost->GetLuaHost(), nullptr);
  lost->OnChildAction(L"pressed", child.get());
  lost->OnKeyDown(1, 0, 0, false);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CWindowTest, AMissingHookIsReportedOnceAndCallsNothing) {
  // kHooks defines no OnMouseWheel; setting it to nil keeps this test valid should one be added
  // there.
  lua->Run(std::string("ui.win.OnMouseWheel = nil"));
  CWindowPtrT window = LoadWindow("<window lua=\"window_test\" lua_overload_table=\"ui.win\"/>");
  for (int turn = 0; turn < 2; ++turn) EXPECT_FALSE(window->OnMouseWheel(Vector<int>(1, 1), 120, 0, false));
  // Two wheel turns, but a list of one message: the second miss is silent.
  EXPECT_EQ(g_Boxes,
            (std::vector<std::string>(1, "CallLuaFunction: error - can't find function ui.win.OnMouseWheel.")));
  EXPECT_TRUE(Calls().empty());
  // A hook that fails or answers something else counts as false.
  lua->Run(std::string("ui.win.OnKeyDown = function() error('broken') end ui.win.OnKeyUp = function() return {} end"));
  g_Boxes.clear();
  EXPECT_FALSE(window->OnKeyDown(1, 0, 0, false));
  EXPECT_FALSE(window->OnKeyUp(1, 0, 0, false));
  ASSERT_EQ(g_Boxes.size(), 2u);
  EXPECT_NE(g_Boxes[0].find("broken"), std::string::npos);
  EXPECT_EQ(g_Boxes[1], "CallLuaFunction: return value can't be converted to desired type.");
  // Neither the failed call nor the unwanted table may leave anything on the Lua stack, which
  // would otherwise grow with each event.
  EXPECT_EQ(lua_gettop(lua->GetLuaState()), 0);
}

TEST_F(CWindowTest, ShowPlaysItsSoundEachTimeAndItsEffectOnce) {
  ASSERT_TRUE(host.MakeSound(L"open"));
  ASSERT_TRUE(host.MakeSound(L"close"));
  // The counter is a global and may hold the count of an earlier test.
  g_EffectsMade = 0;
  CWindowPtrT window = LoadWindow(
      "<t><window_template id=\"w\" open_sound=\"open\" close_sound=\"close\" show_effect=\"test_counting_effect\""
      " hide_effect=\"no_such_effect\"/></t><window window_template=\"w\"/>");
  CWindowPtrT root(new CWindow());
  // Adding the window shows it: the open sound makes the first start and the effect is built. The
  // root has no sounds of its own, so each start counted below belongs to the child.
  root->AddChildWindow(window);
  EXPECT_EQ(host.Starts(), 1);
  EXPECT_EQ(window->GetEffects().size(), 1u);
  root->RemoveChildWindow();
  EXPECT_EQ(root->GetChildWindow(), nullptr) << "a window always agrees to go";
  EXPECT_EQ(host.Starts(), 2);
  EXPECT_EQ(window->GetEffects().size(), 1u) << "an unknown hide effect adds nothing";
  // Showing again is start 3 and Hide is start 4, while the effect built at the first show is kept
  // and not made again.
  root->AddChildWindow(window);
  window->Hide();
  EXPECT_EQ(host.Starts(), 4);
  EXPECT_EQ(g_EffectsMade, 1);
  EXPECT_EQ(window->GetEffects().size(), 1u);
}

TEST_F(CWindowTest, DraggingStopsAtTheEdgesOfTheSourceResolution) {
  renderer->SetSourceResolution(1024, 768);
  CWindowPtrT window(new CWindow());
  window->SetSize(200, 100);
  // With 200 x 100 in a source of 1024 x 768, the offset can run from (0, 0) to (824, 668).
  window->SetOffset(400, 300);
  const struct {
    Vector<int> to;
    Vector<float> at;
  } moves[] = {
      {Vector<int>(-5000, 10), Vector<float>(0, 300)},  {Vector<int>(5000, 10), Vector<float>(824, 300)},
      {Vector<int>(10, -5000), Vector<float>(824, 0)},  {Vector<int>(10, 5000), Vector<float>(824, 668)},
      {Vector<int>(-90, -20), Vector<float>(724, 638)},
  };
  ASSERT_TRUE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, false));
  for (const auto& m : moves) {
    // Positions are in the window's coordinates; the drag started at (10, 10).
    EXPECT_TRUE(window->OnMouseMove(m.to, 0, false));
    EXPECT_EQ(window->GetOffset(), m.at) << m.to.X << "," << m.to.Y;
  }
  window->OnMouseUp(Vector<int>(0, 0), 0, 0, false);
  EXPECT_FALSE(window->IsDragging());
  // After the release a move changes nothing, however far it goes.
  window->OnMouseMove(Vector<int>(500, 500), 0, false);
  EXPECT_EQ(window->GetOffset(), Vector<float>(724, 638));

  // Outside the window, or not moveable: no drag.
  EXPECT_FALSE(window->OnMouseDown(Vector<int>(200, 10), 0, 0, false));
  window->SetCanDrag(false);
  EXPECT_FALSE(window->OnMouseDown(Vector<int>(10, 10), 0, 0, false));
}

TEST_F(CWindowTest, ToolTipsStayInsideAndDrawOverTheChildWindow) {
  CWindowPtrT root = Solid(256, 128, 0xFF202020u, L"root");
  CWindowPtrT child = Solid(256, 128, 0xFF00FF00u, L"child");
  // The tool-tip label of a loaded window, with the test font put in by hand.
  CWindowPtrT withTip = LoadWindow(
      "<t><window_template id=\"w\" label_template=\"tip\" tool_tip_color=\"#255 255 0 0\""
      " tool_tip_bkcolor=\"#255 0 0 255\"/><label_template id=\"tip\"/></t><window window_template=\"w\"/>");
  ASSERT_TRUE(withTip->GetToolTipLabel());
  wz::gui::CLabelWidgetPtrT tip = withTip->GetToolTipLabel();
  // The label exists from loading on, but stays hidden until ShowToolTip.
  EXPECT_TRUE(tip->GetFlags() & CWindow::FlagHidden);
  EXPECT_TRUE(tip->IsBorder());
  EXPECT_EQ(tip->GetJustification(), 0x40 | 0x100);
  tip->SetFont(&font);
  withTip->SetSize(300, 128);
  withTip->ShowToolTip(Vector<int>(5, 10), L"AAAAAAAAAA");  // 100 wide
  EXPECT_EQ(tip->GetSize().X, 100.0f);
  // The tip is centred on the point: 5 - 50 would be -45, so it is pushed to the left edge.
  EXPECT_EQ(tip->GetOffset(), Vector<float>(0, 10)) << "not -45";
  withTip->ShowToolTip(Vector<int>(295, 125), L"AAAAAAAAAA");
  // Here 295 - 50 = 245 would run past the right edge, and 300 - 100 = 200 is the furthest it may
  // start. The bottom edge moves it up from 125 to 120 in the same way.
  EXPECT_EQ(tip->GetOffset(), Vector<float>(200, 120));
  withTip->ShowToolTip(Vector<int>(100, 40), L"AB");
  // "AB" is 20 wide and fits, so it is only centred: 100 - 10 = 90.
  EXPECT_EQ(tip->GetOffset(), Vector<float>(90, 40));

  // Drawn over the child window; a hidden root still draws its child window.
  withTip->AddChildWindow(child);
  withTip->Update();
  Frame([&] { withTip->Draw(*renderer); });
  // The tip starts at (90, 40), so (92, 44) falls in its first letter, while (150, 60) is well
  // past its 20 pixels and shows the child window.
  EXPECT_EQ(At(92, 44), 0xFF0000u) << "the glyph in the tip colour";
  EXPECT_EQ(At(150, 60), 0x00FF00u) << "the child window";
  withTip->HideToolTip();
  Frame([&] { withTip->Draw(*renderer); });
  // The same pixel turns green once the tip is hidden, so the red came from the tip alone.
  EXPECT_EQ(At(92, 44), 0x00FF00u);

  root->AddChildWindow(child);
  root->AddFlags(CWindow::FlagHidden);
  Frame([&] { root->Draw(*renderer); });
  EXPECT_EQ(At(10, 10), 0x00FF00u);
  root->RemoveChildWindow();
  Frame([&] { root->Draw(*renderer); });
  // With the child window gone, the hidden root adds nothing of its own and the pixel stays black.
  EXPECT_EQ(At(10, 10), 0u);
}

TEST_F(CWindowTest, LoadsTheTemplateAndSurvivesGarbledElements) {
  CWindowPtrT window = LoadWindow(
      "<t><window_template id=\"w\" background=\"no_such_picture\"><insets left=\"1\" right=\"2\" top=\"3\"/>"
      "</window_template></t><window window_template=\"w\" moveable=\"false\" id=\"main\" x=\"7\" y=\"8\"/>");
  EXPECT_EQ(window->GetId(), L"main");
  EXPECT_EQ(window->GetOffset(), Vector<float>(7, 8));
  EXPECT_FALSE(window->IsCanDrag());
  EXPECT_EQ(window->GetInsets().Left, 1.0f);
  EXPECT_EQ(window->GetInsets().Right, 2.0f);
  EXPECT_EQ(window->GetInsets().Top, 3.0f);
  // The template leaves out the bottom inset, which then counts as 0.
  EXPECT_EQ(window->GetInsets().Bottom, 0.0f);
  // A background is made even though its picture can't be found; with no picture to measure, the
  // preferred size is (0, 0).
  ASSERT_TRUE(window->GetBackground());
  EXPECT_EQ(window->GetBackground()->GetParent(), window.get());
  EXPECT_EQ(window->GetBackground()->GetAnchors(), 15u);
  EXPECT_EQ(window->GetPreferredSize(), Vector<float>(0, 0));
  EXPECT_FALSE(window->GetToolTipLabel());

  // A window made from a picture takes its size; its background follows the window.
  CWindowPtrT pictured = Solid(60, 40, 0xFFFFFFFFu, L"p");
  EXPECT_EQ(pictured->GetSize(), Vector<float>(60, 40));
  EXPECT_EQ(pictured->GetPreferredSize(), Vector<float>(60, 40));
  pictured->SetSize(90, 50);
  // The background follows the new size, whereas the picture it was made from was 60 x 40.
  EXPECT_EQ(pictured->GetBackground()->GetSize(), Vector<float>(90, 50));

  // Among these are numbers that are no numbers or too large, empty names, templates that don't
  // exist, and a lone 0xC3 byte, which begins a UTF-8 sequence that the closing quote cuts short.
  // LoadWindow still expects the XML itself to parse.
  const char* garbled[] = {
      "<t><window_template id=\"w\" background=\"\" label_template=\"x\" tool_tip_color=\"#a b\""
      " tool_tip_bkcolor=\"99999999999999\"><insets left=\"nan\" right=\"1e999\" top=\"x\" bottom=\"-\"/>"
      "</window_template></t><window window_template=\"w\" moveable=\"2\" x=\"q\" lua=\"\" lua_overload_table=\"\"/>",
      "<window window_template=\"missing\" lua=\"window_test\" lua_overload_table=\"...\"><nothing/>"
      "<label_widget/><button_widget/><image_widget image=\"none\"/></window>",
      "<window lua=\"window_test\" on_action_script=\"\xC3\"/>",
  };
  // No result is compared: it is enough that each window loads, updates, takes a wheel turn and an
  // action with a null sender, and draws.
  for (const char* xml : garbled) {
    SCOPED_TRACE(xml);
    CWindowPtrT w = LoadWindow(xml);
    w->Update();
    w->OnMouseWheel(Vector<int>(0, 0), 1, 0, false);
    w->OnChildAction(L"x", nullptr);
    Frame([&] { w->Draw(*renderer); });
  }
}

TEST_F(CWindowTest, ModalWindowMakesAWindow) {
  ASSERT_TRUE(services.settings.LoadXmlString(wz::test::XmlDecl(
      "<GUI><window id=\"dlg\" moveable=\"false\" lua=\"window_test\" lua_overload_table=\"ui.win\"/></GUI>")));
  CWindowPtrT parent(new CWindow());
  parent->SetSize(300, 200);
  // Both start at the value that fails, so the checks at the end hold only if the loop really saw
  // the window.
  bool shown = false, moveable = true;
  // ModalWindow doesn't return until the dialog ends, so the dialog can only be looked at from
  // inside its loop. This callback finds it as the parent's child window, notes what the test
  // needs and closes it.
  host.onLoop = [&] {
    CWindow* window = dynamic_cast<CWindow*>(parent->GetChildWindow());
    if (!window) return;
    shown = true;
    moveable = window->IsCanDrag();
    // The value given here comes back as the result of ModalWindow.
    window->EndModal(5);
  };
  EXPECT_EQ(wz::gui::ModalWindow(L"dlg", parent.get()), 5);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(moveable) << "loaded from the element";
  // The parent must be free of the dialog again once the modal call has returned.
  EXPECT_EQ(parent->GetChildWindow(), nullptr);
}

}  // namespace
