// The table "wz.gui" (widgets, windows, their pointer classes, the child iterators, the insets
// records and Time) on the program's "main" host of an application running offscreen: every bound
// name with its result or the C++ state it leaves, the engine's refusals, hostile arguments in
// every position, and objects destroyed under the values that refer to them.

#include "tests/bindings/AppBindingRig.h"
#include "tests/bindings/GuiTableParts.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Settings.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Widget.h"
#include "framework/gui/Window.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace wz::test {
namespace {

using wz::gui::CBaseWidget;
using wz::gui::CBaseWindow;
using wz::gui::CBaseWindowPtrT;
using wz::gui::CWidget;
using wz::gui::CWidgetPtrT;
using wz::gui::CWindow;

// The functions bound into the table T are plain functions with no access to the fixture, so
// Holders finds the running host through this pointer. SetUp points it at the host of the current
// test and TearDown clears it; Holders reads it without a check, so it may be called only between
// the two.
wz::lua::CLua* g_GuiTableHost = nullptr;

// A widget that counts its hidden-changed calls.
class GuiTableHiddenProbe : public CWidget {
 public:
  // The zeros are the layer and the broadcast mask: the row that builds W('w', 3, 9) reads 3 back
  // from GetLayer and 9 from GetBroadcastMask.
  explicit GuiTableHiddenProbe(const std::wstring& id) : CWidget(id, 0, 0) {}
  // The count shows when the flag methods report a change. Adding FlagHidden, which is 1, calls
  // this once, and adding it again leaves the count at 1. SetFlags(6) followed by RemFlags(2)
  // leaves flags 4 and a count of 0, because bit 1 was not touched.
  void OnHiddenChanged(bool) override { ++hiddenCalls; }
  // Starts at zero for each probe, so a row can compare the count directly without taking a mark
  // first.
  int hiddenCalls = 0;
};

// A window that ends the modal loop it runs in at its first update.
class GuiTableEndingWindow : public CBaseWindow {
 public:
  // The result is only stored here; it comes out as the return value of the DoModal call that runs
  // this window, which is how a row can tell that its own window ended the loop.
  explicit GuiTableEndingWindow(int result) : CBaseWindow(L"ending"), m_Result(result) {}
  // A row calls DoModal from a script and has no other way to get control back, so the window has
  // to end itself. EndingWindow(7) makes DoModal return 7.
  void DoUpdate() override { EndModal(m_Result); }

 private:
  int m_Result;
};

// The count includes the reference of the script value that is passed in. A child that is both in
// the tree and in a local variable gives 2; once it is held by a CWidgetPtrT alone, it gives 1. A
// null object gives -1, which no real count can be mistaken for.
int RefCount(const wz::misc::CRefCountedObj* object) { return object ? object->GetRefCount() : -1; }
// Rows take the number before and after a call and compare the difference, so they don't depend on
// how many holders the host had at the start. The cast gives the script a plain unsigned number.
unsigned Holders() { return static_cast<unsigned>(g_GuiTableHost->GetImplicitHolderCount()); }
// Some changes show up only after an update, so rows call this before they look. After
// RemoveWidget(a) the children still read "b a", and "b" once the parent has been updated. A new
// layer reorders the children and an added effect moves its widget at the same point.
void UpdateWidget(CBaseWidget* widget) { widget->Update(); }
// Needs the application that SetUp started. The rows that set a main window run one update before
// they open a modal window on it or ask the application for its main and top window.
void AppUpdate() { wz::core::GetApplication()->Update(); }
// The script receives an ordinary widget pointer and can't see the derived class; HiddenCalls gets
// back to the counter with a cast. The returned pointer takes over the new object, so nothing else
// has to delete it.
CWidgetPtrT Probe(const std::wstring& id) { return CWidgetPtrT(new GuiTableHiddenProbe(id)); }
// The cast gives null both for a null widget and for a widget that isn't a probe, and both return
// -1. A probe that was not called returns 0, so a wrong object can't pass for one whose state did
// not change.
int HiddenCalls(const CWidget* widget) {
  const auto* probe = dynamic_cast<const GuiTableHiddenProbe*>(widget);
  return probe ? probe->hiddenCalls : -1;
}
// The new window is owned by the returned pointer, which keeps it alive while the script hands it
// on to DoModal.
CBaseWindowPtrT EndingWindow(int result) { return CBaseWindowPtrT(new GuiTableEndingWindow(result)); }
// A window loaded with the "main" host and, when `table` is not empty, that overload table.
boost::intrusive_ptr<CWindow> HookedWindow(const std::string& table) {
  // The pointer holds the window from its first moment, so the early return below releases it
  // again.
  boost::intrusive_ptr<CWindow> window(new CWindow());
  wz::core::CSettings element;
  // For the table SUPER the finished text is a window element with the id "hooked", lua set to
  // "main" and lua_overload_table set to "SUPER". The name "main" has to match the one SetUp gives
  // its host, since that is how the element refers to it.
  std::string xml = "<?xml version=\"1.0\"?>\n<window id=\"hooked\" lua=\"main\"";
  // With an empty name the attribute is left out entirely. The window then has the host but no
  // hooks, and the hook rows use it as the plain window to compare with.
  if (!table.empty()) xml += " lua_overload_table=\"" + table + "\"";
  xml += "/>";
  // Text that doesn't parse gives the script a null pointer in place of a window.
  if (!element.LoadXmlString(xml)) return nullptr;
  // Load gets the window element itself and also the settings object that holds it.
  window->Load(element.GetChild(L"window"), element);
  // Set after Load, so the size is 100 by 100 whatever the loaded element leaves behind. The rows
  // rely on it: a press at 5,5 lands inside the window and one at 500,5 outside.
  window->SetSize(100, 100);
  return window;
}
// Button 0 is LeftButton in the bound constants. The zero after it is the flags and the false is
// the broadcast argument, the same order in which a hook receives them.
bool MouseDown(CWindow* window, int x, int y) { return window->OnMouseDown(wz::misc::Vector<int>(x, y), 0, 0, false); }
bool IsDragging(const CWindow* window) { return window->IsDragging(); }
// Calls the C++ handler directly, with no flags, no data and no broadcast, so the result is the
// handler's own answer to whether it took the key.
bool KeyDown(CWindow* window, int key) { return window->OnKeyDown(key, 0, 0, false); }
// Gives the script a const widget through a C++ return type, while other rows get one from
// __const. On the result GetAnchors and IsFocused still work, but SetLayer(3) is refused and the
// layer stays 0.
const CWidget* ConstWidget(const CWidget* widget) { return widget; }
// Runs the window's key-down handling while the call holds `held` (a temporary when the script
// passed a plain widget).
bool KeyDownHolding(CWindow* window, const CWidgetPtrT& held) { return held && window->OnKeyDown(13, 0, 0, false); }
// Two null pointers do not count as the same object; otherwise a row that compares the
// application's main window with its own would also pass when both were missing.
bool Same(const CBaseWidget* a, const CBaseWidget* b) { return a && a == b; }
// Reads the count in C++, because a script that fetched the child would hold a reference of its
// own and raise the number. After the script's variable is dropped and collected the answer is 1,
// the tree's reference alone. A widget without children gives -1.
int FirstChildCount(const CBaseWidget* widget) {
  return widget->GetWidgets().empty() ? -1 : widget->GetWidgets().front()->GetRefCount();
}

// Each test gets its own application, host and set of script helpers, so globals that one test
// leaves in Lua, such as SWEPT or CALLS, can't reach the next.
class GuiTable : public AppBindingRig {
 protected:
  // The order matters: the folder and its files come first, then the application, then the host
  // with its tables, and the script helpers last because they use those tables. A failed assertion
  // here skips the test body, but TearDown still runs.
  void SetUp() override {
    // Entered before anything else because the files below are written into this folder and a row
    // opens loaded.xml by its bare name.
    ASSERT_TRUE(EnterTestFolder());
    // Read by the row that loads a widget from settings. The widget starts as 'w' at 0,0 and must
    // come out with the id "loaded" and the offset 4,5, so both values differ from what it had
    // before.
    std::ofstream(folder / "loaded.xml") << "<?xml version=\"1.0\"?>\n<w id=\"loaded\" x=\"4\" y=\"5\"/>\n";
    // Has to be in the folder before StartApplication is called.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 320, 240));
    // The rig's own setup runs before the host is replaced, so the assignment that follows is the
    // one that stays for the test.
    BindingRig::SetUp();
    // The program's host: named "main", the tables registered after the application exists.
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    // Must follow the creation of the host, and must be repeated for every test because each one
    // makes a new host.
    g_GuiTableHost = lua.get();
    // The framework tables go in before the helper script runs, since that script takes
    // wz.gui.CWidget from them and builds widgets with it.
    wz::bindings::RegisterFrameworkBindings(*lua);
    // Everything the rows need from C++ is reached as T.Name. These functions show state that the
    // bound classes don't offer to scripts, such as reference counts, or drive handlers as the
    // application would.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("RefCount", &RefCount))
                      ->AddFunction(sbind::NewFunctionClass("Holders", &Holders))
                      ->AddFunction(sbind::NewFunctionClass("Update", &UpdateWidget))
                      ->AddFunction(sbind::NewFunctionClass("AppUpdate", &AppUpdate))
                      ->AddFunction(sbind::NewFunctionClass("Probe", &Probe))
                      ->AddFunction(sbind::NewFunctionClass("HiddenCalls", &HiddenCalls))
                      ->AddFunction(sbind::NewFunctionClass("EndingWindow", &EndingWindow))
                      ->AddFunction(sbind::NewFunctionClass("HookedWindow", &HookedWindow))
                      ->AddFunction(sbind::NewFunctionClass("MouseDown", &MouseDown))
                      ->AddFunction(sbind::NewFunctionClass("IsDragging", &IsDragging))
                      ->AddFunction(sbind::NewFunctionClass("KeyDown", &KeyDown))
                      ->AddFunction(sbind::NewFunctionClass("ConstWidget", &ConstWidget))
                      ->AddFunction(sbind::NewFunctionClass("FirstChildCount", &FirstChildCount))
                      ->AddFunction(sbind::NewFunctionClass("Same", &Same))
                      ->AddFunction(sbind::NewFunctionClass("KeyDownHolding", &KeyDownHolding)));
    // INS prints left, right, top, bottom, but the constructor takes left, top, right, bottom, so
    // FloatInsets(1, 2, 3, 4) reads "1,3,2,4". IDS uses up the iterator it is given. TREE returns
    // p with the children a and b, and g below a; IDS lists them as "b a", the last added first.
    // GC collects twice because Lua runs an object's finalizer in one cycle and frees its memory
    // in a later one.
    ASSERT_TRUE(Run(
        "G = wz.gui W = wz.gui.CWidget "
        "function V(v) return v.X .. ',' .. v.Y end "
        "function INS(i) return i.Left .. ',' .. i.Right .. ',' .. i.Top .. ',' .. i.Bottom end "
        "function IDS(it) local t = {} while not it.IsEnd() do t[#t + 1] = it.Get().GetId().c_str() it.Next() end "
        "return table.concat(t, ' ') end "
        "function TREE() local p = W('p', 0, 0) local a = W('a', 0, 0) local b = W('b', 0, 0) "
        "local g = W('g', 0, 0) p.AddWidget(a) p.AddWidget(b) a.AddWidget(g) return p end "
        "function GC() collectgarbage() collectgarbage() end"));
    // Drops whatever setup reported, so the reports a test reads come from its own code.
    TakeReports();
  }
  void TearDown() override {
    // The host pointer is still set while the rig shuts down and is cleared only afterwards.
    BindingRig::TearDown();
    g_GuiTableHost = nullptr;
    // Comes last, so the folder is still there while the rig is taken down.
    ASSERT_TRUE(LeaveTestFolder());
  }

 protected:

};

// Each group is named after a bound path, and each row holds Lua code, the expected text and, for
// a refused call, a part of the expected report. A refused statement ends the code before it can
// return a value, so such rows first set O to a function that reads the state, and the expected
// text is what O gives. Assigning 'x' to Left must leave "1,3,2,4". Rows without O expect "nil".
std::vector<BindingGroup> GuiRows() {
  // Many results are numbers joined without a gap: "-101" is -1, 0, 1 and "124816" is 1, 2, 4, 8,
  // 16. Conversions cut off fractions, so -2.9 becomes -2, and true becomes 1, while strings are
  // refused even when they look like numbers. The fields of Time wrap at 16 bits: -1 reads 65535,
  // and 70000 reads 70000 - 65536 = 4464. A layer of -1 reads back as 4294967295 because layers
  // are unsigned. GetChildrenBroadcastMask joins the widget's own mask with its child's: 1 and 32
  // give 33.
  return {
      {"wz.gui",
       {
           {"return wz.gui.GetLog() ~= nil and wz.gui.GetLog().LogString(10, 'g')", "true"},
           {"return wz.gui.GetLog(1)", "nil", "GetLog"},
           {"return wz.gui.JustifyLeft .. wz.gui.JustifyCenterH .. wz.gui.JustifyRight", "-101"},
           {"return wz.gui.JustifyTop .. wz.gui.JustifyCenterV .. wz.gui.JustifyBottom", "-101"},
           // The made client belongs to its value until something holds it.
           {"return __get_typeex(wz.gui.CreateHTTPClient('c', false))", "wz.gui.CBaseHTTPClient owned"},
       }},
      {"wz.gui.FloatInsets",
       {
           {"return INS(wz.gui.FloatInsets(1, 2, 3, 4))", "1,3,2,4"},
           {"return INS(wz.gui.FloatInsets())", "0,0,0,0"},
           {"return INS(wz.gui.FloatInsets(1.5, true, false, -2))", "1.5,0,1,-2"},
           {"return wz.gui.FloatInsets(1, 2, 3)", "nil", "Can't match constructor"},
           {"return wz.gui.FloatInsets('1', 2, 3, 4)", "nil", "Can't match constructor"},
           {"local i = wz.gui.FloatInsets() i.Left = 5 i.Right = 6 i.Top = 7 i.Bottom = 8 return INS(i)", "5,6,7,8"},
           {"local i = wz.gui.FloatInsets(1, 2, 3, 4) O = function() return INS(i) end i.Left = 'x'", "1,3,2,4",
            "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n"},
           {"local i = wz.gui.FloatInsets(1, 2, 3, 4) O = function() return INS(i) end i.Left = '9'", "1,3,2,4",
            "can't convert a variable to assign"},
           {"local i = wz.gui.FloatInsets() i.Left = true return INS(i)", "1,0,0,0"},
           {"local i = wz.gui.FloatInsets() O = function() return INS(i) end i.Top = nil", "0,0,0,0",
            "can't convert a variable to assign"},
       }},
      {"wz.gui.IntInsets",
       {
           {"return INS(wz.gui.IntInsets())", "0,0,0,0"},
           {"return INS(wz.gui.IntInsets(1.9, -2.9, 3, 4))", "1,3,-2,4"},
           {"local i = wz.gui.IntInsets() i.Left = 7.8 i.Right = -1 i.Top = true i.Bottom = 2 return INS(i)",
            "7,-1,1,2"},
           {"local i = wz.gui.IntInsets() O = function() return INS(i) end i.Bottom = {}", "0,0,0,0",
            "can't convert a variable to assign"},
       }},
      {"wz.gui.Time",
       {
           {"local t = wz.gui.Time() return t.wYear .. t.wMonth .. t.wDayOfWeek .. t.wDay .. t.wHour .. t.wMinute .. "
            "t.wSecond .. t.wMilliseconds",
            "00000000"},
           {"local t = wz.gui.Time() t.wYear = 2010.7 return t.wYear", "2010"},
           {"local t = wz.gui.Time() t.wYear = -1 return t.wYear", "65535"},
           {"local t = wz.gui.Time() t.wYear = 70000 return t.wYear", "4464"},
           {"local t = wz.gui.Time() t.wYear = true return t.wYear", "1"},
           {"local t = wz.gui.Time() t.wYear = 5 O = function() return t.wYear end t.wYear = 'x'", "5",
            "can't convert"},
           {"local t = wz.gui.Time() t.wMonth = 12 t.wDayOfWeek = 6 t.wDay = 31 t.wHour = 23 t.wMinute = 59 "
            "t.wSecond = 58 t.wMilliseconds = 999 return t.wMonth .. ' ' .. t.wDayOfWeek .. ' ' .. t.wDay .. ' ' .. "
            "t.wHour .. ' ' .. t.wMinute .. ' ' .. t.wSecond .. ' ' .. t.wMilliseconds",
            "12 6 31 23 59 58 999"},
           {"return wz.gui.Time(1)", "nil", "Can't match constructor"},
       }},
      {"wz.gui.CBaseWidget",
       {
           {"return wz.gui.CBaseWidget.WidgetIteratorT ~= nil and wz.gui.CBaseWidget.ConstWidgetIteratorT ~= nil",
            "true"},
           {"return wz.gui.CBaseWidget()", "nil", "attempt to call"},
           {"local c = wz.gui.CBaseWidget return c.FlagHidden .. c.FlagDisabled .. c.FlagClipDraw .. c.FlagDead .. "
            "c.FlagDrawFloatRect",
            "124816"},
           {"local c = wz.gui.CBaseWidget return c.LeftButton .. c.RightButton .. c.MiddleButton .. c.ShiftPressed .. "
            "c.ControlPressed .. c.AltPressed",
            "012124"},
           {"local w = W('w', 0, 0) w.UpdateLayout() w.UpdateLayoutOffsets() return V(w.GetSize())", "0,0"},
           {"local w = W('w', 0, 0) w.SetOffset(3, 4) return V(w.GetOffset())", "3,4"},
           // A const reference result is a view of the field: it shows later changes.
           {"local w = W('w', 0, 0) local s = w.GetSize() w.SetSize(10, 20) return V(s)", "10,20"},
           {"local w = W('w', 0, 0) local p = w.GetPreferredSize() p.X = 5 return V(w.GetPreferredSize())", "0,0"},
           {"local w = W('w', 0, 0) O = function() return V(w.GetSize()) end w:SetSize(1, 2)", "0,0",
            "Can't match"},
           {"local w = W('w', 0, 0) O = function() return V(w.GetSize()) end __const(w).SetSize(1, 2)", "0,0",
            "wz.gui.CBaseWidget.SetSize const"},
           {"local w = W('w', 0, 0) w.SetInsets(wz.gui.FloatInsets(1, 2, 3, 4)) return INS(w.GetInsets())", "1,3,2,4"},
           {"local w = W('w', 0, 0) O = function() return INS(w.GetInsets()) end w.SetInsets(wz.gui.IntInsets())",
            "0,0,0,0", "Can't match"},
           {"local w = W('w', 0, 0) local r = w.GetRotation() w.SetRotation(wz.misc.FloatMatrix(2, 0, 0, 0, 3, 0, 7, 8, 1)) "
            "return r.Elem(0, 0) .. ' ' .. r.Elem(2, 1)",
            "2 8"},
           {"local w = W('w', 0, 0) w.SetSize(4, 2) w.SetOffset(1, 1) local p = w.GetPoly() "
            "return V(p.Point(0)) .. ' ' .. V(p.Point(2))",
            "1,1 5,3"},
           {"local w = W('w', 0, 0) w.SetColor(wz.graphics.Color(1, 2, 3)) local c = w.GetColor() "
            "return c.Red .. c.Green .. c.Blue",
            "123"},
           {"local w = W('w', 0, 0) O = function() return w.GetColor().Red end w.GetColor().Red = 7", "255",
            "const"},
           {"local p = TREE() p.SetChildFocused(p.GetWidget('a').get()) p.SetChildFocused(nil) return 1", "1"},
           // The child's count is the tree's reference and the script's value.
           {"local p = W('p', 0, 0) local c = W('c', 0, 0) local mark = T.Holders() p.AddWidget(c) "
            "return (T.Holders() - mark) .. ' ' .. T.RefCount(c) .. ' ' .. IDS(p.GetWidgets())",
            "0 2 c"},
           {"local p = W('p', 0, 0) local c = W('c', 0, 0) p.AddWidget(c) c = nil GC() return T.FirstChildCount(p)", "1"},
           {"local p = W('p', 0, 0) O = function() return IDS(p.GetWidgets()) end p.AddWidget(wz.gui.CBaseWindow('x'))",
            "", "Can't match"},
           {"local p = TREE() local a = p.GetWidget('a').get() "
            "return tostring(p.RemoveWidget(a)) .. ' ' .. IDS(p.GetWidgets()) .. ' / ' .. "
            "(T.Update(p) or '') .. IDS(p.GetWidgets())",
            "true b a / b"},
           {"local p = TREE() local b = p.GetWidget('b') return tostring(p.RemoveWidget(b)) .. ' ' .. "
            "tostring(p.RemoveWidget(W('z', 0, 0))) .. ' ' .. tostring(p.RemoveWidget(nil))",
            "true false false"},
           {"local p = TREE() p.RemoveAllWidgets() return '[' .. IDS(p.GetWidgets()) .. ']'", "[]"},
           {"local p = TREE() return tostring(p.GetWidget('g').get()) .. ' ' .. p.GetWidget('g', true).GetId().c_str() .. ' ' "
            ".. tostring(p.GetWidget('g', false).get())",
            "nil g nil"},
           {"local p = TREE() local n = p.GetWidget('none') return __get_typeex(n) .. ' ' .. tostring(n.get())",
            "wz.gui.CWidgetPtrT owned nil"},
           {"local p = __const(TREE()) return __get_typeex(p.GetWidget('a')) .. ' / ' .. "
            "__get_typeex(p.GetWidget('g', true))",
            "wz.gui.CWidgetPtrT owned / wz.gui.CWidgetPtrT const owned"},
           {"local p = TREE() return __get_typeex(p.GetWidgets()) .. ' / ' .. __get_typeex(__const(p).GetWidgets())",
            "wz.gui.CBaseWidget.WidgetIteratorT owned / wz.gui.CBaseWidget.ConstWidgetIteratorT owned"},
           // AddEffect starts the effect at once; RemoveAllEffects drops it before it acts.
           {"local w = W('w', 0, 0) w.AddEffect(wz.gui.CPositionChangeEffect(wz.misc.FloatVector(7, 8), 0, 0, nil)) "
            "T.Update(w) return V(w.GetOffset())",
            "7,8"},
           {"local w = W('w', 0, 0) w.AddEffect(wz.gui.CPositionChangeEffect(wz.misc.FloatVector(7, 8), 0, 0, nil)) "
            "w.RemoveAllEffects() T.Update(w) return V(w.GetOffset())",
            "0,0"},
           {"local w = W('w', 0, 0) return __get_typeex(w.GetId()) .. ' ' .. w.GetId().c_str()", "std.wstring const w"},
           {"local w = T.Probe('h') w.AddFlags(wz.gui.CBaseWidget.FlagHidden) local once = w.GetFlags() .. ' ' .. "
            "T.HiddenCalls(w) w.AddFlags(wz.gui.CBaseWidget.FlagHidden) return once .. ' ' .. T.HiddenCalls(w)",
            "1 1 1"},
           {"local w = T.Probe('h') w.SetFlags(6) w.RemFlags(2) return w.GetFlags() .. ' ' .. T.HiddenCalls(w)",
            "4 0"},
           {"local w = W('w', 0, 0) w.SetOffset(10, 20) return V(w.AdaptPos(wz.misc.IntVector(15, 30)))", "5,10"},
           {"local p = TREE() p.OnChildAction('x', p.GetWidget('a').get()) return IDS(p.GetWidgets())", "b a"},
           {"local s = wz.core.CSettings() assert(s.LoadXml('loaded.xml')) "
            "local w = W('w', 0, 0) w.Load(s.GetChild('w', false), s) return w.GetId().c_str() .. ' ' .. V(w.GetOffset())",
            "loaded 4,5"},
       }},
      {"wz.gui.CBaseWidget.WidgetIteratorT",
       {
           {"local p = W('p', 0, 0) for _, id in ipairs({'x', 'y', 'z'}) do p.AddWidget(W(id, 0, 0)) end "
            "local it = p.GetWidgets() local t = {} for i = 1, 3 do t[i] = it.Get().GetId().c_str() it.Next() end "
            "return table.concat(t, ' ') .. ' ' .. tostring(it.IsEnd())",
            "z y x true"},
           {"local p = TREE() local it = p.GetWidgets() local c = it.Get() c.SetSize(3, 4) "
            "return __get_typeex(c) .. ' ' .. V(p.GetWidget('b').GetSize())",
            "wz.gui.CWidgetPtrT owned 3,4"},
           {"local it = W('p', 0, 0).GetWidgets() return it.Get()", "nil", "at the end"},
           {"local it = W('p', 0, 0).GetWidgets() it.Next() return 1", "nil", "at the end"},
           // The iterator keeps the widget whose children it walks.
           {"local it = TREE().GetWidgets() GC() return IDS(it)", "b a"},
       }},
      {"wz.gui.CBaseWidget.ConstWidgetIteratorT",
       {
           {"local it = __const(TREE()).GetWidgets() local t = {} while not it.IsEnd() do t[#t + 1] = "
            "__get_typeex(it.Get()) it.Next() end return table.concat(t, ' / ')",
            "wz.gui.CWidgetPtrT const owned / wz.gui.CWidgetPtrT const owned"},
           {"local it = __const(TREE()).GetWidgets() O = function() return it.Get().GetId().c_str() end "
            "it.Get().swap(wz.gui.CWidgetPtrT(nil))",
            "b", "wz.gui.CWidgetPtrT.swap const"},
           {"local it = __const(W('p', 0, 0)).GetWidgets() it.Next()", "nil", "at the end"},
       }},
      {"wz.gui.CBaseWidgetPtrT",
       {
           {"local w = W('w', 0, 0) local p = wz.gui.CBaseWidgetPtrT(w) return p.get().GetId().c_str() .. ' ' .. "
            "T.RefCount(w)",
            "w 2"},
           {"local p = wz.gui.CBaseWidgetPtrT(nil) return tostring(p.get())", "nil"},
           {"local a = wz.gui.CBaseWidgetPtrT(W('a', 0, 0)) local b = wz.gui.CBaseWidgetPtrT(W('b', 0, 0)) a.swap(b) "
            "return a.GetId().c_str() .. b.GetId().c_str()",
            "ba"},
           {"local p = wz.gui.CBaseWidgetPtrT(nil) return p.GetId()", "nil", "null object"},
       }},
      {"wz.gui.CWidget",
       {
           {"local w = W('w', 0, 0) return w.GetAnchors() .. ' ' .. tostring(w.IsFocused())", "5 false"},
           {"return wz.gui.CWidget('c', 0, 0).GetId().c_str()", "c"},
           {"return W('a', 1)", "nil",
            "Can't match constructor to create wz.gui.CWidget, candidates are:\nCWidget(const std.wstring&, "
            "unsigned, int)\nParameters are:\n* string\n* number\nCaused by: no one can be used."},
           {"local c = wz.gui.CWidget return c.BroadcastOnChar .. c.BroadcastOnKeyDown .. c.BroadcastOnKeyUp .. "
            "c.BroadcastOnMouseMove .. c.BroadcastOnMouseDrag .. c.BroadcastOnMouseDown .. c.BroadcastOnMouseUp .. "
            "c.BroadcastOnDoubleClick .. c.BroadcastOnMouseWheel",
            "1248163264128256"},
           {"local c = wz.gui.CWidget return c.AnchorLeft .. c.AnchorRight .. c.AnchorTop .. c.AnchorBottom .. ' ' .. "
            "c.LayerTop .. ' ' .. c.LayerAlwaysOnTop",
            "1248 0 -1"},
           {"local w = W('w', 3, 9) w.SetAnchors(10) return w.GetAnchors() .. ' ' .. w.GetLayer() .. ' ' .. "
            "w.GetBroadcastMask()",
            "10 3 9"},
           {"local w = W('w', 0, 1) w.AddWidget(W('c', 0, 32)) return w.GetChildrenBroadcastMask()", "33"},
           {"local w = W('w', 0, -1) return w.GetBroadcastMask()", "-1"},
           {"local w = W('w', 0, 0) w.SetLayer(wz.gui.CWidget.LayerAlwaysOnTop) return w.GetLayer()", "4294967295"},
           {"local p = W('p', 0, 0) local a = W('a', 1, 0) local b = W('b', 2, 0) p.AddWidget(a) p.AddWidget(b) "
            "a.SetLayer(5) T.Update(p) return IDS(p.GetWidgets())",
            "a b"},
           {"local w = T.ConstWidget(W('w', 0, 0)) return w.GetAnchors() .. tostring(w.IsFocused())", "5false"},
           {"local w = T.ConstWidget(W('w', 0, 0)) O = function() return w.GetLayer() end w.SetLayer(3)", "0",
            "const"},
       }},
      {"wz.gui.CWidgetPtrT",
       {
           {"local w = W('w', 0, 0) local p = wz.gui.CWidgetPtrT(w) w = nil GC() return p.get().GetId().c_str() .. ' ' .. "
            "T.RefCount(p.get())",
            "w 1"},
           {"local p = wz.gui.CWidgetPtrT(nil) local q = wz.gui.CWidgetPtrT(W('q', 0, 0)) p.swap(q) "
            "return p.GetId().c_str() .. ' ' .. tostring(q.get())",
            "q nil"},
           {"return wz.gui.CWidgetPtrT(wz.gui.CBaseWindow('x'))", "nil", "Can't match constructor"},
           {"return wz.gui.CWidgetPtrT('x')", "nil", "Can't match constructor"},
       }},
      {"wz.gui.CBaseWindow",
       {
           {"local w = wz.gui.CBaseWindow('m') wz.core.g_Application.SetMainWindow(w) T.AppUpdate() "
            "return w.DoModal(T.EndingWindow(7)) .. ' ' .. tostring(w.GetChildWindow().get())",
            "7 nil"},
           {"local w = wz.gui.CBaseWindow('m') return w.DoModal(nil)", "0"},
           {"local w = wz.gui.CBaseWindow('m') local a = wz.gui.CBaseWindow('a') local b = wz.gui.CBaseWindow('b') "
            "w.AddChildWindow(a) local first = w.GetChildWindow().GetId().c_str() w.AddChildWindow(b) "
            "return first .. ' ' .. w.GetChildWindow().GetId().c_str() .. ' ' .. b.GetParentWindow().GetId().c_str()",
            "a b m"},
           {"local w = wz.gui.CBaseWindow('m') w.AddChildWindow(wz.gui.CBaseWindow('a')) w.AddChildWindow(nil) "
            "return w.GetChildWindow().GetId().c_str()",
            "a"},
           {"local w = wz.gui.CBaseWindow('m') w.AddChildWindow(wz.gui.CBaseWindow('a')) w.RemoveChildWindow() "
            "w.RemoveChildWindow() return tostring(w.GetChildWindow().get())",
            "nil"},
           {"local w = wz.gui.CBaseWindow('m') local c = w.GetChildWindow() return __get_typeex(c) .. ' ' .. "
            "tostring(c.get()) .. ' ' .. __get_typeex(__const(w).GetChildWindow())",
            "wz.gui.CBaseWindowPtrT owned nil wz.gui.CBaseWindowPtrT const owned"},
           {"local w = wz.gui.CBaseWindow('m') w.SetOffset(5, 6) local c = wz.gui.CBaseWindow('c') c.SetOffset(1, 2) "
            "w.AddChildWindow(c) return V(c.GetAbsPos(true)) .. ' ' .. V(c.GetAbsPos(false))",
            "6,8 0,0"},
           {"return tostring(wz.gui.CBaseWindow('m').GetParentWindow())", "nil"},
           {"local w = wz.gui.CBaseWindow('m') w.EndModal(3) return w.GetId().c_str()", "m"},
       }},
      {"wz.gui.CBaseWindowPtrT",
       {
           // No window is made for the call: the pointer would keep a temporary.
           {"return wz.gui.CBaseWindowPtrT(std.wstring('x'))", "nil", "Can't match constructor"},
           {"local a = wz.gui.CBaseWindowPtrT(wz.gui.CBaseWindow('a')) local b = wz.gui.CBaseWindowPtrT(nil) a.swap(b) "
            "return tostring(a.get()) .. ' ' .. b.get().GetId().c_str()",
            "nil a"},
           {"local p = wz.gui.CBaseWindowPtrT(wz.gui.CWindow(wz.graphics.CImage(''), 'k')) GC() "
            "return p.GetId().c_str() .. ' ' .. T.RefCount(p.get())",
            "k 1"},
       }},
      {"wz.gui.CWindow",
       {
           {"local w = wz.gui.CWindow() return '[' .. w.GetId().c_str() .. '] ' .. tostring(w.IsCanDrag())", "[] true"},
           {"local w = wz.gui.CWindow() w.SetCanDrag(false) return w.IsCanDrag()", "false"},
           {"local w = wz.gui.CWindow(wz.graphics.CImage(''), 'bg') return w.GetId().c_str()", "bg"},
           {"local w = wz.gui.CWindow() return tostring(w.SuperOnChar('a', 0, 0, false)) .. "
            "tostring(w.SuperOnKeyDown(13, 0, 0, false)) .. tostring(w.SuperOnKeyUp(13, 0, 0, false))",
            "falsefalsefalse"},
           {"local w = wz.gui.CWindow() w.SetSize(50, 50) local p = wz.misc.IntVector(5, 5) "
            "return tostring(w.SuperOnMouseMove(p, 0, false)) .. tostring(w.SuperOnMouseDown(p, 0, 0, false)) .. "
            "tostring(w.SuperOnMouseUp(p, 0, 0, false)) .. tostring(w.SuperOnDoubleClick(p, 0, false)) .. "
            "tostring(w.SuperOnMouseWheel(p, 1, 0, false)) .. tostring(T.IsDragging(w))",
            "falsefalsefalsefalsefalsefalse"},
           {"local w = wz.gui.CWindow() local c = W('c', 0, 0) w.AddWidget(c) w.SuperOnChildAction('x', c) "
            "return IDS(w.GetWidgets())",
            "c"},
           {"local w = wz.gui.CWindow() O = function() return w.IsCanDrag() end __const(w).SetCanDrag(false)", "true",
            "const"},
           {"local w = wz.gui.CWindow() wz.core.g_Application.SetMainWindow(w) T.AppUpdate() "
            "return T.Same(wz.core.g_Application.GetMainWindow().get(), w) and "
            "T.Same(wz.core.g_Application.GetTopWindow().get(), w)",
            "true"},
       }},
      {"wz.gui.CWindowPtrT",
       {
           {"local p = wz.gui.CWindowPtrT(wz.gui.CWindow()) return p.IsCanDrag()", "true"},
           {"local a = wz.gui.CWindowPtrT(wz.gui.CWindow()) local b = wz.gui.CWindowPtrT(nil) b.swap(a) "
            "return tostring(a.get()) .. ' ' .. tostring(b.get().IsCanDrag())",
            "nil true"},
           {"return wz.gui.CWindowPtrT(wz.gui.CBaseWindow('b'))", "nil", "Can't match constructor"},
       }},
  };
}

// Functions in the table named by lua_overload_table replace the window's handlers and receive the
// window first, then the handler's arguments. The test runs the same input through a window
// without hooks and one whose hooks only forward to the Super methods, and both must answer alike.
TEST_F(GuiTable, LuaHooksReachTheWindowsOwnHandling) {
  // The tables must exist as globals before the rows load windows that name them. NESTED.OnKeyDown
  // makes a call of its own while the outer call is still running: AddWidget turns the plain
  // widget into a temporary pointer. It records the holder count before and after that call,
  // relative to MARK, which the row sets before it starts the outer call.
  ASSERT_TRUE(Run("SUPER = {} function SUPER.OnMouseDown(w, pos, button, flags, broadcast) "
                  "CALLS = (CALLS or 0) + 1 return w.SuperOnMouseDown(pos, button, flags, broadcast) end "
                  "function SUPER.OnKeyDown(w, key, flags, data, broadcast) "
                  "return w.SuperOnKeyDown(key, flags, data, broadcast) end "
                  "NESTED = {} function NESTED.OnKeyDown(w, key, flags, data, broadcast) local before = T.Holders() "
                  "W('p', 0, 0).AddWidget(W('q', 0, 0)) INNER = (before - MARK) .. ' ' .. (T.Holders() - MARK) "
                  "return true end"));
  // CALLS must be 1, or equal answers could simply mean that the hook did not run. In the last row
  // the outer call holds one temporary, made from W('t', 0, 0). The hook therefore sees 1 on entry
  // and again 1 after its nested call, and the difference is 0 once KeyDownHolding has returned,
  // which gives "true 1 1 0".
  ExpectRows({
      {"hooks",
       {
           // A hook that returns the Super handling behaves like no hook: the press starts a drag.
           {"local plain = T.HookedWindow('') local hooked = T.HookedWindow('SUPER') CALLS = 0 "
            "return tostring(T.MouseDown(plain, 5, 5)) .. tostring(T.IsDragging(plain)) .. ' ' .. "
            "tostring(T.MouseDown(hooked, 5, 5)) .. tostring(T.IsDragging(hooked)) .. ' ' .. CALLS",
            "truetrue truetrue 1"},
           {"local plain = T.HookedWindow('') local hooked = T.HookedWindow('SUPER') "
            "return tostring(T.MouseDown(plain, 500, 5)) .. ' ' .. tostring(T.MouseDown(hooked, 500, 5))",
            "false false"},
           {"local plain = T.HookedWindow('') local hooked = T.HookedWindow('SUPER') "
            "return tostring(T.KeyDown(plain, 13)) .. ' ' .. tostring(T.KeyDown(hooked, 13))",
            "false false"},
           // The nested call's temporary is gone when it returns; the outer call's when the outer
           // call returns.
           {"local w = T.HookedWindow('NESTED') MARK = T.Holders() local handled = T.KeyDownHolding(w, W('t', 0, 0)) "
            "return tostring(handled) .. ' ' .. INNER .. ' ' .. (T.Holders() - MARK)",
            "true 1 1 0"},
       }},
  });
}

// A level's host has its own, complete table.
TEST_F(GuiTable, EveryHostHasItsOwnTable) {
  // A second host beside "main", under its own name, alive only for this test.
  wz::lua::CLua level(L"gui_table_level", false);
  // Registered before the writes below. If the two hosts shared a table, the changed values would
  // show up in this one; registering afterwards could put the original values back and hide that.
  wz::bindings::RegisterFrameworkBindings(level);
  // Overwrites a constant of the namespace and one of a class, because the two live in different
  // tables and either could be shared by mistake.
  ASSERT_TRUE(Run("wz.gui.JustifyLeft = 9 wz.gui.CWidget.AnchorLeft = 9"));
  // A failed assert is a Lua error and makes Run return false. Besides the untouched constants,
  // this checks that a class can be built and called in the second host and that nested classes
  // are present, so its table works as well as exists.
  ASSERT_TRUE(level.Run(std::string(
      "assert(wz.gui.JustifyLeft == -1 and wz.gui.CWidget.AnchorLeft == 1 and wz.gui.CWidget.LayerAlwaysOnTop == -1) "
      "local w = wz.gui.CWidget('w', 0, 0) w.SetLayer(-1) assert(w.GetLayer() == 4294967295) "
      "assert(wz.gui.CBaseWidget.WidgetIteratorT ~= nil)")));
  // The write must still be visible in the first host; without this check the test would also pass
  // if the assignment had had no effect.
  EXPECT_EQ(Eval("return wz.gui.JustifyLeft"), "9");
  EXPECT_TRUE(TakeReports().empty());
}

// Every method with wrong types, nil, a const object, another class and objects whose C++ side
// is gone or empty in each position: each call is refused or harmless and the host goes on.
TEST_F(GuiTable, HostileArgumentsNeverBreakTheHost) {
  // The update is what takes SWEPT out of its parent's list; after RemoveWidget alone it would
  // still be there. CLOSED has likewise been added to a window and removed again. Both are
  // globals, so the script keeps their objects alive and the calls below, which run as separate
  // pieces of code, can reach them.
  ASSERT_TRUE(Run("SWEPT = W('swept', 0, 0) local p = W('p', 0, 0) p.AddWidget(SWEPT) p.RemoveWidget(SWEPT) T.Update(p) "
                  "CLOSED = wz.gui.CBaseWindow('closed') local m = wz.gui.CBaseWindow('m') m.AddChildWindow(CLOSED) "
                  "m.RemoveChildWindow()"));
  // Wrong type, nil, a const object, an object whose widget was swept: in every position of every
  // widget method; a null pointer value in every position of every window method (a real window
  // given to DoModal would run a modal loop nobody ends).
  const std::vector<std::string> hostile = {"nil", "'x'", "__const(W('c', 0, 0))", "SWEPT"};
  // No entry here is a real window. SWEPT is a widget, which covers the case of an object of
  // another class.
  const std::vector<std::string> windows = {"nil", "wz.gui.CBaseWindowPtrT(nil)", "SWEPT"};
  // The second text is evaluated to get the object whose methods are called. Each sweep must
  // return more than zero, so a path that leads to no calls fails the test and can't pass
  // unnoticed.
  EXPECT_GT(SweepHostileArguments("wz.gui.CWidget", "W('w', 0, 0)", hostile), 0);
  EXPECT_GT(SweepHostileArguments("wz.gui.CWindow", "wz.gui.CWindow()", windows), 0);
  EXPECT_GT(SweepHostileArguments("wz.gui.CBaseWidget.WidgetIteratorT", "TREE().GetWidgets()", hostile), 0);
  EXPECT_GT(SweepHostileArguments("wz.gui.CBaseWidget.ConstWidgetIteratorT", "__const(TREE()).GetWidgets()", hostile),
            0);
  // Here the object itself is empty: the methods are called on a pointer that holds no widget.
  EXPECT_GT(SweepHostileArguments("wz.gui.CWidgetPtrT", "wz.gui.CWidgetPtrT(nil)", {"nil"}), 0);
  // Records and properties.
  for (const std::string& value : hostile) {
    // Each text has one % that marks where the hostile value goes. The four values and four
    // assignments make 16 cases, among them a plain number field of both insets records and two
    // fields of Time.
    for (const char* write : {"wz.gui.FloatInsets().Left = %", "wz.gui.IntInsets().Bottom = %", "wz.gui.Time().wYear = %",
                              "wz.gui.Time().wMilliseconds = %"}) {
      std::string code = write;
      // Replaces the first % only. A text without one would make replace throw, because find then
      // returns npos, so a new entry has to contain the mark.
      code.replace(code.find('%'), 1, value);
      SCOPED_TRACE(code);
      // The result is ignored on purpose: whether the assignment is refused is checked by the
      // rows, and here only the host's condition afterwards counts.
      Run(code);
      // Reports are expected for refused values. Taking them after each case keeps them from
      // piling up into the next one.
      TakeReports();
      // A small sum shows that the host still runs code and returns results after the case.
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  for (const std::string& value : hostile) {
    // The same values go into constructors, one position at a time. Some of these calls are valid,
    // such as CWidget('x', 0, 0) or CWidgetPtrT(nil), so an object may well be made; the check is
    // the same for both outcomes.
    for (const char* ctor : {"wz.gui.CWidget(%, 0, 0)", "wz.gui.CWidget('w', %, 0)", "wz.gui.CBaseWindow(%)",
                             "wz.gui.CWindow(%, 'w')", "wz.gui.FloatInsets(%, 0, 0, 0)", "wz.gui.IntInsets(0, 0, 0, %)",
                             "wz.gui.CWidgetPtrT(%)", "wz.gui.CWindowPtrT(%)"}) {
      std::string code = ctor;
      code.replace(code.find('%'), 1, value);
      SCOPED_TRACE(code);
      // The local keeps a constructed object until the end of this piece of code. After that
      // nothing in the script refers to it, and it is left to the collector.
      Run("local o = " + code);
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // A closed window still answers.
  EXPECT_EQ(Eval("return CLOSED.GetId().c_str() .. tostring(CLOSED.GetParentWindow())"), "closednil");
  // Drops the last script references to the removed widget and the closed window and collects at
  // once, so that their destruction happens inside the test and the check after it would notice a
  // host that did not survive.
  Run("SWEPT = nil CLOSED = nil GC()");
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// Combines the handwritten rows with generated ones for inherited names and then checks the whole
// against the names that are really bound, so a newly bound name without a row or an entry in the
// part lists shows up here.
TEST_F(GuiTable, EveryBoundNameGivesItsResult) {
  // The same list is run by ExpectRows and then used for the coverage check, so the generated
  // groups must be added before either of them.
  std::vector<BindingGroup> all = GuiRows();
  // These are pieces of Lua, not objects; they are pasted into larger expressions below.
  // CBaseWidget can't be constructed from a script, so its pointer class is given a CWidget.
  const std::string widget = "W('w', 0, 0)";
  const std::string baseWindow = "wz.gui.CBaseWindow('w')";
  const std::string window = "wz.gui.CWindow()";
  // The first path is the class under test, the second the class whose names it must also offer,
  // and the third the code that makes an object. Each class names its direct base: CWindow refers
  // to CBaseWindow, which in turn has its own group against CBaseWidget.
  all.push_back(ReachedNames("wz.gui.CWidget", "wz.gui.CBaseWidget", widget));
  all.push_back(ReachedNames("wz.gui.CBaseWindow", "wz.gui.CBaseWidget", baseWindow));
  all.push_back(ReachedNames("wz.gui.CWindow", "wz.gui.CBaseWindow", window));
  // A pointer class passes calls on to the object it holds, so it must offer the names of that
  // object's class. The expression built here is wz.gui.CBaseWidgetPtrT(W('w', 0, 0)).
  all.push_back(ReachedNames("wz.gui.CBaseWidgetPtrT", "wz.gui.CBaseWidget", "wz.gui.CBaseWidgetPtrT(" + widget + ")"));
  all.push_back(ReachedNames("wz.gui.CWidgetPtrT", "wz.gui.CWidget", "wz.gui.CWidgetPtrT(" + widget + ")"));
  all.push_back(ReachedNames("wz.gui.CBaseWindowPtrT", "wz.gui.CBaseWindow",
                             "wz.gui.CBaseWindowPtrT(" + baseWindow + ")"));
  all.push_back(ReachedNames("wz.gui.CWindowPtrT", "wz.gui.CWindow", "wz.gui.CWindowPtrT(" + window + ")"));
  ExpectRows(all);
  // The effects, the cursor, the controls, the clients, the tree and the Lua widget have their own
  // tests.
  std::set<std::string> elsewhere(std::begin(kGuiPartTwoPaths), std::end(kGuiPartTwoPaths));
  // The three part lists are merged into one set, so a path that appeared in two of them would do
  // no harm.
  elsewhere.insert(std::begin(kGuiPartThreePaths), std::end(kGuiPartThreePaths));
  elsewhere.insert(std::begin(kGuiPartFourPaths), std::end(kGuiPartFourPaths));
  // A class bound later under wz.gui needs either rows in this test or a path in one of the part
  // lists. Listing a path only excuses it here, so the test that the list belongs to has to cover
  // it.
  ExpectEveryNameCovered("wz.gui", all, elsewhere);
}

}  // namespace
}  // namespace wz::test
