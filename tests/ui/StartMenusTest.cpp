// The main menu (the lit logo, "website.url", the cheat code), the key window (Escape and Enter
// as child actions) and the resolution dialog (its time-out calling Lua), loaded from XML with
// Lua hooks where the case needs them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/gui/WidgetFactory.h"
#include "game/ui/KeyDownWindow.h"
#include "game/ui/MainMenu.h"
#include "game/ui/ResolutionApplyDialog.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/StartScreenRig.h"

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CWindow;
using wz::misc::Vector;

// The hooks: characters "#" and keys in `handled` are taken by Lua; the rest is left.
const char kHooks[] = R"(
calls = {}
handled = {}
local function note(text) calls[#calls + 1] = text end
win = {
  OnChar = function(w, c, f, d, b) return c == '#' end,
  OnKeyDown = function(w, k, f, d, b) note('keydown:' .. k) return handled[k] == true end,
  OnChildAction = function(w, action, sender) note('action:' .. action.c_str() .. ':[' .. sender.GetId().c_str() .. ']') end,
}
function on_timeout(d) note('timeout:' .. __get_type(d)) end
)";

// The cases build their windows from XML text through LoadFrom and drive them by calling the input
// methods directly. The base puts a recorder in place of the web opener, so a logo click only adds
// an address to `opened`.
class StartMenusTest : public q5::test::StartScreenTest {
 protected:
  // The base goes first because it creates `resources`, which AddTexture below dereferences.
  void SetUp() override {
    StartScreenTest::SetUp();
    wz::gui::RegisterStandardWidgets();
    // The hooks receive a CWindow and on_timeout a CResolutionApplyDialog. The registered name of
    // the latter comes back from __get_type as "T.CResolutionApplyDialog", which the time-out case
    // compares.
    OpenLua(L"menus_test", [](sbind::Namespace& t) {
      t.AddClass(sbind::Class<CWindow>("CWindow"));
      t.AddClass(sbind::Class<q5::CResolutionApplyDialog>("CResolutionApplyDialog"));
    }, kHooks);
    // Only these two ids are added, so a menu asking for "missing" finds no picture. The size
    // matters as well: at (100, 50) a 64 x 32 logo reaches to (164, 82), which the mouse cases
    // rely on.
    resources->AddTexture("logo_on", 64, 32, 0xFFFFFF00u);
    resources->AddTexture("logo_off", 64, 32, 0xFF808080u);
    // The flag is a global that outlives a case, so it is cleared before and after each one.
    q5::g_CheatKeysEnabled = false;
  }
  void TearDown() override {
    // The path is relative, so the file has to go while the temporary folder is still the working
    // folder, that is before the base's TearDown. For cases that wrote no file the call fails and
    // the result is ignored.
    std::remove("website.url");
    q5::g_CheatKeysEnabled = false;
    StartScreenTest::TearDown();
  }
  // Loads the window from the XML of its element.
  template <class W>
  void LoadFrom(W& window, const std::string& xml) {
    // ASSERT_TRUE leaves only this helper: after a parse error the caller goes on with a window
    // that was not loaded, though the test is marked as failed.
    wz::core::CSettings tree;
    ASSERT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    // The root element of the XML is the first child of `tree`. The empty group stands where
    // templates would be looked up, so the XML must not name one.
    window.Load(tree.GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
  }
  // Both logos get the same place, so swapping them does not move the picture. `attributes` goes
  // into the window element and is how a case attaches the Lua hooks.
  boost::intrusive_ptr<q5::CMainMenu> Menu(const std::string& active, const std::string& inactive,
                                           const std::string& attributes = "") {
    boost::intrusive_ptr<q5::CMainMenu> menu(new q5::CMainMenu());
    LoadFrom(*menu, "<window id=\"main_menu\" moveable=\"false\" width=\"400\" height=\"300\" " + attributes +
                        "><image_widget id=\"logo_na\" image=\"" + inactive +
                        "\" x=\"100\" y=\"50\" abs_pos=\"true\"/><image_widget id=\"logo_a\" image=\"" + active +
                        "\" x=\"100\" y=\"50\" abs_pos=\"true\"/></window>");
    return menu;
  }
  // A logo that does not exist counts as hidden, so a false result proves both that it exists and
  // that it is shown.
  static bool Hidden(const q5::CMainMenu& menu, const wchar_t* id) {
    const wz::gui::CWidget* logo = menu.GetWidget(id);
    return !logo || (logo->GetFlags() & CBaseWidget::FlagHidden);
  }
};

// Each complete code flips the flag instead of setting it: typed once it ends true, twice false,
// three times true. In "qqavit" the second q misses and resets the count, and the letters after it
// no longer begin with q.
TEST_F(StartMenusTest, TheCodeTogglesTheCheatKeys) {
  const struct {
    const wchar_t* typed;
    bool enabled;
  } cases[] = {
      {L"qavit", true},       {L"QAVIT", true},       {L"qAvIt", true},   {L"qavitqavit", false},
      {L"qqavit", false},  // the miss is not tried again as the first letter
      {L"qavi", false},       {L"xqavit", true},      {L"qa#vit", false},  // a character Lua takes resets the count
      {L"qaxvit", false},     {L"qavitqavitqavit", true},
  };
  for (const auto& c : cases) {
    q5::g_CheatKeysEnabled = false;
    // A new menu for each row, since the count of matched letters is kept in the menu and would
    // carry over.
    auto menu = Menu("logo_on", "logo_off", "lua=\"menus_test\" lua_overload_table=\"win\"");
    for (const wchar_t* ch = c.typed; *ch; ++ch) menu->OnChar(*ch, 0, 0, false);
    EXPECT_EQ(q5::g_CheatKeysEnabled, c.enabled) << c.typed;
  }
  // On one menu the count goes to 1 with q, back to 0 with z, and is still 0 after the character
  // Lua takes.
  auto menu = Menu("logo_on", "logo_off", "lua=\"menus_test\" lua_overload_table=\"win\"");
  EXPECT_TRUE(menu->OnChar(L'q', 0, 0, false)) << "a letter of the code is taken";
  EXPECT_FALSE(menu->OnChar(L'z', 0, 0, false)) << "a miss is left";
  EXPECT_TRUE(menu->OnChar(L'#', 0, 0, false)) << "taken by Lua";
  EXPECT_EQ(menu->GetCodePosition(), 0);
}

TEST_F(StartMenusTest, TheInactiveLogoLightsTheActiveOneUnderTheMouse) {
  auto menu = Menu("logo_on", "logo_off");
  ASSERT_TRUE(menu->IsLogoUsable());
  EXPECT_TRUE(Hidden(*menu, L"logo_a"));
  EXPECT_FALSE(Hidden(*menu, L"logo_na"));
  // The rows share one menu, so each starts from the state the previous one left. From (101, 51)
  // to (163, 81) the mouse stays inside while logo_na is already hidden: the hit test has to work
  // with the active logo showing. 165 and 83 lie just past the right and lower edges.
  const struct {
    Vector<int> pos;
    bool over;
  } moves[] = {{{120, 60}, true}, {{99, 60}, false}, {{101, 51}, true}, {{163, 81}, true},
               {{165, 60}, false}, {{130, 83}, false}, {{10, 10}, false}};
  for (const auto& m : moves) {
    EXPECT_EQ(menu->OnMouseMove(m.pos, 0, false), m.over) << m.pos.X << "," << m.pos.Y;
    EXPECT_EQ(Hidden(*menu, L"logo_a"), !m.over) << m.pos.X << "," << m.pos.Y;
    EXPECT_EQ(Hidden(*menu, L"logo_na"), m.over) << m.pos.X << "," << m.pos.Y;
  }
}

TEST_F(StartMenusTest, WithALogoImageMissingBothAreHiddenAndTheMouseIgnored) {
  // One missing picture is enough to switch off both logos, whichever of the two it is.
  for (const auto& pair : {std::make_pair("missing", "logo_off"), std::make_pair("logo_on", "missing")}) {
    auto menu = Menu(pair.first, pair.second);
    EXPECT_FALSE(menu->IsLogoUsable());
    EXPECT_TRUE(Hidden(*menu, L"logo_a"));
    EXPECT_TRUE(Hidden(*menu, L"logo_na"));
    // The point lies where the logo would be, so the refusal comes from the missing picture and
    // not from the position.
    EXPECT_FALSE(menu->OnMouseMove({120, 60}, 0, false));
    EXPECT_FALSE(menu->OnMouseDown({120, 60}, 0, 0, false));
    EXPECT_TRUE(Hidden(*menu, L"logo_a"));
    EXPECT_TRUE(Hidden(*menu, L"logo_na"));
  }
  // Without the logos at all: nothing to look at, nothing crashes.
  boost::intrusive_ptr<q5::CMainMenu> bare(new q5::CMainMenu());
  LoadFrom(*bare, "<window id=\"main_menu\" moveable=\"false\" width=\"400\" height=\"300\"/>");
  EXPECT_FALSE(bare->IsLogoUsable());
  EXPECT_FALSE(bare->OnMouseMove({120, 60}, 0, false));
  EXPECT_FALSE(bare->OnMouseDown({120, 60}, 0, 0, false));
}

TEST_F(StartMenusTest, ALogoClickOpensTheWebsiteShortcutOnlyWhenItHoldsAWebAddress) {
  wz::test::LogCapture log;
  auto menu = Menu("logo_on", "logo_off");
  // No mouse move came before: the click itself lights the logo.
  EXPECT_TRUE(menu->OnMouseDown({120, 60}, 0, 0, false)) << "without the file only the swap";
  EXPECT_FALSE(Hidden(*menu, L"logo_a"));
  EXPECT_TRUE(opened.empty());

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next click. The menu already exists, which means the file has to be read at the click.
  std::ofstream("website.url") << "[InternetShortcut]\r\nURL=https://example.org/site\r\n";
  EXPECT_FALSE(menu->OnMouseDown({120, 60}, 0, 0, true)) << "the pass flag";
  EXPECT_TRUE(opened.empty()) << "the pass flag never opens it";
  EXPECT_FALSE(menu->OnMouseDown({20, 20}, 1, 0, false)) << "outside";
  EXPECT_TRUE(Hidden(*menu, L"logo_a"));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(menu->OnMouseDown({120, 60}, 2, 0, false)) << "any button";
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/site"});

  opened.clear();
  // The click still returns true for these texts because it hit the logo; only the opening is
  // refused. In "\x01x" the escape ends at the x, which is no hex digit; a letter from a to f
  // there would become part of the character.
  const char* damaged[] = {"[InternetShortcut]\r\nURL=file:///etc/passwd\r\n", "URL=sh -c reboot\n",
                           "no address at all", "URL=https://a.org/\x01x", ""};
  for (const char* text : damaged) {
    std::ofstream("website.url", std::ios::binary | std::ios::trunc) << text;
    EXPECT_TRUE(menu->OnMouseDown({120, 60}, 0, 0, false));
  }
  // 70000 bytes exceed the limit of 65536 and get a message of their own.
  std::ofstream("website.url", std::ios::binary | std::ios::trunc) << std::string(70000, 'U');
  EXPECT_TRUE(menu->OnMouseDown({120, 60}, 0, 0, false));
  // The list was emptied before the damaged texts, so this covers all six clicks since then.
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(log.ContainsText(L"website.url: no http or https address, not opened"));
  EXPECT_TRUE(log.ContainsText(L"website.url: larger than 64 KB, not opened"));
}

TEST_F(StartMenusTest, EscapeAndEnterBecomeChildActionsWhenTheWindowLeavesThem) {
  boost::intrusive_ptr<q5::COnKeyDownWindow> window(new q5::COnKeyDownWindow());
  LoadFrom(*window, "<window id=\"keys\" lua=\"menus_test\" lua_overload_table=\"win\"/>");
  // The result is true whether Lua takes the key or it becomes an action; only `calls` tells the
  // two apart. Keys 65 and 32 reach Lua and are then left.
  const struct {
    int key;
    bool handledByLua;
    bool result;
    std::vector<std::string> calls;
  } cases[] = {
      {27, false, true, {"keydown:27", "action:key_down_escape:[]"}},
      {13, false, true, {"keydown:13", "action:key_down_enter:[]"}},
      {27, true, true, {"keydown:27"}},
      {13, true, true, {"keydown:13"}},
      {65, false, false, {"keydown:65"}},
      {32, false, false, {"keydown:32"}},
  };
  for (const auto& c : cases) {
    // The window and the Lua state are shared by the rows, so `handled` is rebuilt for each. Row
    // three runs "handled = {} handled[27] = true".
    ASSERT_TRUE(lua->Run(std::string("handled = {}") + (c.handledByLua ? " handled[" + std::to_string(c.key) + "] = true" : "")));
    EXPECT_EQ(window->OnKeyDown(c.key, 0, 0, false), c.result) << c.key;
    // The lists hold one row's calls only, so this relies on Calls() emptying the record when it
    // is read.
    EXPECT_EQ(Calls(), c.calls) << c.key;
  }
  // Its empty id is what the hook writes as "[]" in the lists above.
  wz::gui::CWidget* sender = q5::COnKeyDownWindow::GetPlaceholderSender();
  EXPECT_EQ(sender, q5::COnKeyDownWindow::GetPlaceholderSender()) << "one sender for every window";
  EXPECT_TRUE(sender->GetId().empty());
  EXPECT_EQ(sender->GetLayer(), 0u);
  EXPECT_EQ(sender->GetBroadcastMask(), 0u);
  // Without hooks the plain window leaves the key and the action reaches nothing.
  boost::intrusive_ptr<q5::COnKeyDownWindow> plain(new q5::COnKeyDownWindow());
  EXPECT_TRUE(plain->OnKeyDown(27, 0, 0, false));
  EXPECT_FALSE(plain->OnKeyDown(40, 0, 0, false));
}

class DialogTest : public StartMenusTest {
 protected:
  // `timeOut` is in milliseconds. The window names the Lua host but no overload table, since the
  // function is found by its own name.
  boost::intrusive_ptr<q5::CResolutionApplyDialog> Dialog(const std::wstring& function, float timeOut) {
    boost::intrusive_ptr<q5::CResolutionApplyDialog> dialog(new q5::CResolutionApplyDialog(function, timeOut));
    LoadFrom(*dialog, "<window id=\"resolution\" lua=\"menus_test\"/>");
    return dialog;
  }
  // Runs 20 ms frames; the frame numbers (from 1) at which Lua was called.
  std::vector<int> Frames(q5::CResolutionApplyDialog& dialog, int count) {
    std::vector<int> at;
    for (int frame = 1; frame <= count; ++frame) {
      rig.At(rig.Now() + 20);
      dialog.Update();
      // Calls() is read in every frame, so a call is counted for the frame that made it and not
      // again later.
      if (!Calls().empty()) at.push_back(frame);
    }
    return at;
  }
};

TEST_F(DialogTest, TheFunctionGetsTheDialogAtEachTimeOut) {
  auto dialog = Dialog(L"on_timeout", 3000);
  // This is frame 1, run before the pause; the loop therefore starts at 2.
  rig.At(rig.Now() + 20);
  dialog->Update();
  const std::vector<std::string> first = Calls();
  EXPECT_TRUE(first.empty());
  rig.Timer(L"game")->Pause(true);
  std::vector<int> at;
  for (int frame = 2; frame <= 302; ++frame) {
    rig.At(rig.Now() + 20);
    dialog->Update();
    const std::vector<std::string> calls = Calls();
    if (!calls.empty()) {
      at.push_back(frame);
      EXPECT_EQ(calls, std::vector<std::string>{"timeout:T.CResolutionApplyDialog"}) << frame;
    }
  }
  // Frame 150 stands at exactly 3000 ms and makes no call, so more than the time-out has to pass.
  // Counting restarts at the call: 3020 + 3000 = 6020 is frame 301, and the call comes in frame
  // 302.
  EXPECT_EQ(at, (std::vector<int>{151, 302})) << "3020 ms, then 151 frames later; the paused game does not hold it";
  EXPECT_TRUE(wz::test::CapturedLuaBoxes().empty());
}

TEST_F(DialogTest, AnEmptyNameCallsNothingAndAMissingFunctionIsReportedOnce) {
  auto quiet = Dialog(L"", 3000);
  // 400 frames are 8000 ms, long enough for two time-outs.
  EXPECT_TRUE(Frames(*quiet, 400).empty());
  EXPECT_TRUE(wz::test::CapturedLuaBoxes().empty());

  auto missing = Dialog(L"nowhere.to_be_found", 3000);
  Frames(*missing, 302);  // two time-outs
  const std::vector<std::string> boxes = wz::test::CapturedLuaBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  for (const std::string& box : boxes)
    EXPECT_NE(box.find("CallLuaFunction: error - can't find function nowhere.to_be_found."), std::string::npos) << box;
}

}  // namespace
