// The fourth part of "wz.gui" (the transformation widget and the key-frame time line with its
// bars, spans, key points, pointer classes, bar records and iterators) on the program's "main"
// host of an application running offscreen, with the widgets loaded from a screen file: every
// bound name with its result, the engine's refusals, hostile arguments in every position, parts
// and records used after they left their time line or list, and a long random script.

#include "tests/anim/TimeLineTestSupport.h"
#include "tests/bindings/AppBindingRig.h"
#include "tests/bindings/GuiTableParts.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/anim/TimeLineWidget.h"
#include "framework/anim/TransformationWidget.h"
#include "framework/core/RefCountedObj.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/gui/Window.h"
#include "framework/gui/WidgetFactory.h"
#include "script/sbind/Declare.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace wz::test {
namespace {

using wz::gui::CTimeLineWidget;
using Bar = CTimeLineWidget::CAnimationBarWidget;
using KeyPoint = CTimeLineWidget::CKeyPointWidget;

// A plain pointer, not an owner: SetUp points it at the fixture's host once that host exists, and
// TearDown clears it. Holders needs it because a function bound for scripts gets only script
// arguments and has no way to reach the fixture.
wz::lua::CLua* g_TimeLineHost = nullptr;
// Keeps a reference to the widget that Unloaded hands out as a raw pointer. A second call to
// Unloaded replaces it, so a script must not rely on the earlier widget after that, and TearDown
// releases the last one.
boost::intrusive_ptr<CTimeLineWidget> g_Unloaded;

// The screen file: a window with two time lines (the test element of the time line's own tests)
// and a transformation widget.
std::string ScreenXml() {
  // TimeLineXml gives a whole document whose time line element is named w. Everything before that
  // element is cut, so the text now starts with the three characters that the replacements below
  // swap for a real tag name and an id.
  std::string line = TimeLineXml("length=\"60\"");
  line.erase(0, line.find("<w "));
  // The copy is taken before an id is written, so the two time lines have the same content and
  // differ only in their ids, tl and tl2.
  std::string second = line;
  line.replace(0, 3, "<time_line_widget id=\"tl\" ");
  second.replace(0, 3, "<time_line_widget id=\"tl2\" ");
  // The closing tag has to follow the renamed opening one or the XML would not parse. The search
  // runs from the back to find the outermost closing tag, and 4 is the length of the text it
  // replaces.
  for (std::string* text : {&line, &second}) text->replace(text->rfind("</w>"), 4, "</time_line_widget>");
  // Screen looks up exactly these names: the root "screen" and its children "window" and
  // "templates". Renaming one here without changing Screen would break each test that loads the
  // file.
  return "<?xml version=\"1.0\"?>\n<screen><templates/><window id=\"screen\" width=\"420\" height=\"220\">" + line +
         second + "<transformation_widget id=\"tw\" width=\"100\" height=\"100\"/></window></screen>\n";
}

// Null gives -1, a value no live count has, so a script that passes nil by mistake cannot confuse
// it with a real count.
int RefCount(const wz::misc::CRefCountedObj* object) { return object ? object->GetRefCount() : -1; }
// Read before and after an assignment by the label test: an unchanged number shows that the engine
// kept no temporary holder behind.
unsigned Holders() { return static_cast<unsigned>(g_TimeLineHost->GetImplicitHolderCount()); }
void UpdateWidget(wz::gui::CBaseWidget* widget) {
  if (widget) widget->Update();
}
// A new window loaded from the screen file.
boost::intrusive_ptr<wz::gui::CWindow> Screen() {
  // The file is read again on each call, so two calls give two separate windows with their own
  // widgets. Tests use this both to start from a fresh time line and to replace a screen. A file
  // that cannot be loaded gives null instead of a half-built window.
  wz::core::CSettings file;
  if (!file.LoadXml(L"screen.xml")) return nullptr;
  const wz::core::CSettingsGroup& screen = file.GetChild(L"screen");
  boost::intrusive_ptr<wz::gui::CWindow> window(new wz::gui::CWindow());
  window->Load(screen.GetChild(L"window"), screen.GetChild(L"templates"));
  return window;
}
// A time line as the widget factory makes one, never loaded (scripts cannot make one).
CTimeLineWidget* Unloaded() {
  // The factory returns a base type, hence the cast. The reference is stored before the raw
  // pointer goes out, so the widget stays alive while the script uses it.
  g_Unloaded.reset(dynamic_cast<CTimeLineWidget*>(wz::gui::GetWidgetFactory().CreateObject(L"time_line_widget")));
  return g_Unloaded.get();
}
// Two nulls do not count as the same bar. Otherwise a lookup that wrongly gave nil on both sides
// would pass as a match; SameKey follows the same rule.
bool SameBar(const Bar* a, const Bar* b) { return a && a == b; }
bool SameKey(const KeyPoint* a, const KeyPoint* b) { return a && a == b; }
// The label of the first record of the time line, as the time line holds it.
const wz::gui::CLabelWidget* FirstLabel(const CTimeLineWidget* line) {
  // A record is a pair of bar and label, and this takes the label straight from the C++ list. It
  // does not go through the script's record, so a test can see whether an assignment really
  // reached the time line. An empty list gives null.
  return line->GetAnimationBars().empty() ? nullptr : line->GetAnimationBars().front().second.get();
}

std::string Number(float value) {
  char text[32];
  // Adding 0.0 turns a negative zero into a plain zero, so a coordinate that comes out as -0
  // prints as "0" and not "-0", and the expected texts need no second form.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value) + 0.0);
  return text;
}
std::string XY(const wz::misc::Vector<float>& p) { return Number(p.X) + "," + Number(p.Y); }

// The time line as C++ holds it: current frame, draggable flag, then per bar its user data, label
// text, key points (frame, "i" interpolate, "l" locked) and spans (frames, "a" assigned).
sbind::Text LineState(const CTimeLineWidget* line) {
  // Builds one line that a test can compare whole. Bar 1 'a' with key points 0, 10 and 20 followed
  // by an empty bar 2 'b' reads "f0 d | 1 a: 0i 10 20i / 0-10 10-20 | 2 b: /". Because everything
  // is in the text, an unwanted side effect on another bar or span also fails the comparison.
  std::string s = "f" + std::to_string(line->GetCurrentFrame()) + (line->IsDraggable() ? " d" : " -");
  for (const CTimeLineWidget::BarT& bar : line->GetAnimationBars()) {
    s += " | " + std::to_string(bar.first->GetUserData()) + " " + wz::misc::WideToUtf8(bar.second->GetText()) + ":";
    for (const auto& k : bar.first->GetKeyPoints())
      s += " " + std::to_string(k->GetFrame()) + (k->IsInterpolate() ? "i" : "") + (k->IsLock() ? "l" : "");
    s += " /";
    for (const auto& a : bar.first->GetAnimations())
      s += " " + std::to_string(a->GetLeft()->GetFrame()) + "-" + std::to_string(a->GetRight()->GetFrame()) +
           (a->IsAssigned() ? "a" : "");
  }
  return {s};
}
// The transformation widget as C++ holds it: flags, drag type, location (centre, first corner,
// angle), pivot and the transforming locations under the frame.
sbind::Text TransformState(wz::gui::CTransformationWidget* widget) {
  // The corner is printed as the contour holds it, relative to the centre: a rectangle at 0,0 of
  // 10 by 20 gives p5,10 and c-5,-10. Moving the widget therefore changes p but leaves c alone.
  const wz::misc::Location& l = widget->GetLocation();
  std::string s = "f" + std::to_string(widget->GetTransformFlags()) + " d" + std::to_string(widget->GetDragType()) +
                  " p" + XY(l.Pos) + " c" + XY(l.Contour.Point(0)) + " a" + Number(l.Angle) + " v" +
                  XY(widget->GetPivot()) + " t";
  wz::misc::Location entry;
  // The walk has to begin with the First call, since Next answers false until First has answered
  // true. With no transforming locations the loop body does not run and the text ends in a bare
  // "t".
  for (bool more = widget->GetFirstTransformingLocation(entry); more; more = widget->GetNextTransformingLocation(entry))
    s += " " + XY(entry.Pos);
  return {s};
}

// Each test gets its own folder, application and Lua host, so nothing a script leaves in the
// globals reaches the next test. SetUp builds them in that order and then loads the Lua helpers
// that the rows and cases below are written with.
class GuiTimeLineTable : public AppBindingRig {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnterTestFolder());
    // Each stream is a temporary that ends with its statement, so both files are flushed and
    // closed before the application starts. Screen later opens screen.xml by its bare name, which
    // is why the test folder must be entered first.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    std::ofstream(folder / "screen.xml") << ScreenXml();
    ASSERT_TRUE(StartApplication());
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 320, 240));
    BindingRig::SetUp();
    // Replaces the rig's host with one named "main". The global pointer must be set after this
    // line, or it would point to a host that is no longer the fixture's.
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    g_TimeLineHost = lua.get();
    wz::bindings::RegisterFrameworkBindings(*lua);
    // The namespace T gives scripts a view of the C++ side that does not pass through the bindings
    // under test: reference counts, object identity, and the state texts that the tests compare.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("RefCount", &RefCount))
                      ->AddFunction(sbind::NewFunctionClass("Holders", &Holders))
                      ->AddFunction(sbind::NewFunctionClass("Update", &UpdateWidget))
                      ->AddFunction(sbind::NewFunctionClass("Screen", &Screen))
                      ->AddFunction(sbind::NewFunctionClass("Unloaded", &Unloaded))
                      ->AddFunction(sbind::NewFunctionClass("SameBar", &SameBar))
                      ->AddFunction(sbind::NewFunctionClass("SameKey", &SameKey))
                      ->AddFunction(sbind::NewFunctionClass("FirstLabel", &FirstLabel))
                      ->AddFunction(sbind::NewFunctionClass("LineState", &LineState))
                      ->AddFunction(sbind::NewFunctionClass("TransformState", &TransformState)));
    // This runs after the registrations because it reads wz.gui at once. LINE and SCREENTW load a
    // new screen unless one is passed, so two calls without a screen give unrelated widgets. N
    // rounds to two decimals to keep float noise out of the texts. GC collects twice, because Lua
    // frees an object with a finalizer only in a cycle after the one that ran it. BARS returns the
    // time line and its first bar, the starting point of most cases below.
    ASSERT_TRUE(Run(
        "G = wz.gui TL = G.CTimeLineWidget TW = G.CTransformationWidget "
        "function GC() collectgarbage() collectgarbage() end "
        "function N(x) return math.floor(x * 100 + 0.5) / 100 end "
        "function V(v) return N(v.X) .. ',' .. N(v.Y) end "
        "function LOC(x, y, w, h) return wz.misc.Location(wz.misc.Poly4FromRect(wz.misc.FloatRect(x, y, w, h))) end "
        "function SCREEN() return T.Screen() end "
        "function LINE(s, id) return __cast((s or SCREEN()).GetWidget(id or 'tl', true).get(), TL) end "
        "function SCREENTW(s) return __cast((s or SCREEN()).GetWidget('tw', true).get(), TW) end "
        // A time line with bars 1 ('a') and 2 ('b'); bar 1 has key points at 0, 10 and 20.
        "function BARS() local t = LINE() local a = t.AddAnimationBar('a', 1) t.AddAnimationBar('b', 2) "
        "  a.InsertKeyPoint(0, true, 1) a.InsertKeyPoint(10, false, 2) a.InsertKeyPoint(20, true, 3) return t, a end "
        "function FRAMES(it) local s = '' while not it.IsEnd() do s = s .. it.Get().GetFrame() .. ' ' it.Next() end "
        "  return s end "
        "function SPANS(it) local s = '' while not it.IsEnd() do local a = it.Get() "
        "  s = s .. a.GetLeft().GetFrame() .. '-' .. a.GetRight().GetFrame() .. ' ' it.Next() end return s end "
        "function RECORDS(it) local s = '' while not it.IsEnd() do s = s .. it.Get().second.GetText().c_str() .. ' ' "
        "  it.Next() end return s end "
        "function WALK(w) local l = wz.misc.Location() local s = '' local more = w.GetFirstTransformingLocation(l) "
        "  while more do s = s .. V(l.Pos) .. ' ' more = w.GetNextTransformingLocation(l) end return s end "
        // The same steps on any transformation widget.
        "function STEPS(w) w.SetTransformFlags(TW.FlagCanRotate + TW.FlagMaintainRatio) "
        "  w.AddTransformingLocation(LOC(0, 0, 10, 10)) w.AddTransformingLocation(LOC(20, 0, 10, 10)) "
        "  w.FitLocation(false) local l = w.GetLocation() return w.GetTransformFlags() .. ' ' .. V(l.Pos) .. ' ' .. "
        "  V(l.Contour.Point(0)) .. ' ' .. V(w.GetPivot()) .. ' ' .. WALK(w) end"));
    // Drops whatever the setup reported, so a test that counts reports sees only its own.
    TakeReports();
  }
  // The base teardown runs first, while the global pointer and the unloaded widget are still in
  // place. Both are then cleared before the folder is left, so no static keeps a widget or a host
  // address into the next test.
  void TearDown() override {
    BindingRig::TearDown();
    g_TimeLineHost = nullptr;
    g_Unloaded.reset();
    ASSERT_TRUE(LeaveTestFolder());
  }
};

// The full class names as __get_typeex prints them. Rows append " const" to them, and the coverage
// test passes them on as the classes behind the pointer types.
const std::string kBar = "wz.gui.CTimeLineWidget.CAnimationBarWidget";
const std::string kKey = "wz.gui.CTimeLineWidget.CKeyPointWidget";

// A row is a Lua chunk, the text it must return and, for a refused call, a part of the expected
// message. Rows build their own widget and so can be reordered or removed without affecting one
// another.
std::vector<BindingGroup> TransformationRows() {
  // The first row joins nine constants into one text: the flags 1, 2, 4 and 8, then the drag types
  // 0 to 4. In the moving row the centre goes from 5,10 to 7,13, so Move takes an offset and not a
  // target position; the drag type is 4 during the move and 0 after EndMoving. In the FitLocation
  // row two locations cover x from 0 to 14, which puts the fitted centre at 7,1.
  return {
      {"wz.gui.CTransformationWidget",
       {
           {"return TW.FlagCanResize .. TW.FlagCanRotate .. TW.FlagCanDistort .. TW.FlagMaintainRatio .. TW.NoDrag .. "
            "TW.DragResizePoint .. TW.DragRotatePoint .. TW.DragPivotPoint .. TW.DragAll",
            "124801234"},
           {"local w = wz.gui.CTransformationWidget() return __get_typeex(w) .. ' [' .. w.GetId().c_str() .. '] ' .. "
            "w.GetBroadcastMask() .. ' ' .. "
            "w.GetLayer()",
            "wz.gui.CTransformationWidget owned [] 72 0"},
           {"return wz.gui.CTransformationWidget('t').GetId().c_str()", "t"},
           {"return TW(1, 2)", "nil", "Can't match constructor"},
           {"local w = TW() w.SetLocation(LOC(0, 0, 10, 20)) return V(w.GetLocation().Pos) .. ' ' .. "
            "V(w.GetLocation().Contour.Point(2))",
            "5,10 5,10"},
           {"local w = TW() w.SetPivot(wz.misc.FloatVector(3, 4)) return V(w.GetPivot())", "3,4"},
           {"local w = TW() w.SetLocation(LOC(0, 0, 10, 20)) w.SetPivot(wz.misc.FloatVector(0, 0)) w.PivotToCenter() "
            "return V(w.GetPivot())",
            "5,10"},
           {"local w = TW() w.SetTransformFlags(TW.FlagCanResize + TW.FlagCanDistort) return w.GetTransformFlags()",
            "5"},
           {"local w = TW() w.SetLocation(LOC(0, 0, 10, 20)) w.BeginMoving(wz.misc.FloatVector(1, 1)) local d = "
            "w.GetDragType() w.Move(wz.misc.FloatVector(2, 3)) local p = V(w.GetLocation().Pos) w.EndMoving() "
            "return d .. ' ' .. p .. ' ' .. w.GetDragType()",
            "4 7,13 0"},
           // Without locations the first is false and the passed location is left as it was.
           {"local w = TW() local l = LOC(1, 2, 2, 2) return tostring(w.GetFirstTransformingLocation(l)) .. ' ' .. "
            "V(l.Pos)",
            "false 2,3"},
           // Next before a first that answered true is false.
           {"local w = TW() w.AddTransformingLocation(LOC(0, 0, 2, 2)) local l = LOC(1, 2, 2, 2) return "
            "tostring(w.GetNextTransformingLocation(l)) .. ' ' .. V(l.Pos)",
            "false 2,3"},
           {"local w = TW() w.SetLocation(LOC(0, 0, 20, 2)) w.AddTransformingLocation(LOC(0, 0, 2, 2)) "
            "w.AddTransformingLocation(LOC(10, 0, 4, 2)) w.AdaptTransformingLocations() return WALK(w)",
            "1,1 12,1 "},
           {"local w = TW() w.AddTransformingLocation(LOC(0, 0, 2, 2)) w.ResetTransformingLocations() return WALK(w)",
            ""},
           {"local w = TW() w.AddTransformingLocation(LOC(0, 0, 2, 2)) w.AddTransformingLocation(LOC(10, 0, 4, 2)) "
            "w.FitLocation(true) return V(w.GetLocation().Pos) .. ' ' .. WALK(w)",
            "7,1 1,1 12,1 "},
           {"return TW().GetFirstTransformingLocation(__const(LOC(0, 0, 1, 1)))", "nil", "Can't match method"},
           {"return __const(TW()).SetTransformFlags(1)", "nil", "Can't match method"},
       }},
  };
}

// The key points 0, 10 and 20 made by BARS give the spans 0-10 and 10-20, one between each pair of
// neighbours, and removing 10 joins them to 0-20. GetNearestKeyPointByFrame looks backwards only:
// 15 gives 10, and -1 gives nil although frame 0 is next to it. When two bars share the user data
// 7, the lookup gives the first one. A locked key point at 12 stays there after SetFrame(15,
// true).
std::vector<BindingGroup> TimeLineRows() {
  // Put before a row's code, this gives the row its own time line without bars. The numbers in
  // such rows follow from 10 frames a second: 3 frames are 300 ms, 1250 ms falls in frame 12, and
  // a length of 60 seconds makes 600 frames.
  const std::string t = "local t = LINE() ";
  return {
      {"wz.gui.CTimeLineWidget",
       {
           {"return G.CTimeLineWidget()", "nil", "attempt to call"},
           {"return tostring(TL[''])", "nil"},
           {"local t = LINE() return __get_type(t) .. ' ' .. t.GetId().c_str()", "wz.gui.CTimeLineWidget tl"},
           {t + "t.SetCurrentFrame(7, false) return t.GetCurrentFrame()", "7"},
           {t + "return t.GetFramesPerSecond() .. ' ' .. t.GetTotalFrames()", "10 600"},
           {t + "local d = t.IsDraggable() t.SetDraggable(false) return tostring(d) .. tostring(t.IsDraggable())",
            "truefalse"},
           {t + "return t.FrameToTime(3) .. ' ' .. t.TimeToFrame(1250)", "300 12"},
           {t + "return t.GetFrameByPos(45) .. ' ' .. t.GetPosByFrame(4)", "5 40"},
           {"return T.Unloaded().AddAnimationBar('a', 1)", "nil"},
           {t + "local b = t.AddAnimationBar('a', 5) return __get_typeex(b) .. ' ' .. b.GetUserData() .. ' ' .. "
                "t.EnumAnimationBars()",
            kBar + " 5 1"},
           {t + "local a = t.AddAnimationBar('a', 7) t.AddAnimationBar('b', 7) return tostring(T.SameBar("
                "t.GetAnimationBarByUserData(7), a)) .. tostring(t.GetAnimationBarByUserData(8)) .. "
                "__get_typeex(__const(t).GetAnimationBarByUserData(7))",
            "truenil" + kBar + " const"},
           {"local t, a = BARS() return tostring(t.GetSelectedKeyPoint()) .. tostring(t.GetSelectedAnimation())",
            "nilnil"},
           {"local t, a = BARS() local b = t.GetAnimationBarByUserData(2) return tostring(t.RemoveAnimationBar(b)) .. "
            "tostring(t.RemoveAnimationBar(a)) .. t.EnumAnimationBars()",
            "truetrue0"},
           {"local t = BARS() t.Clear() return t.EnumAnimationBars() .. tostring(t.GetAnimationBars().IsEnd())",
            "0true"},
           {"local t = BARS() local it = t.GetAnimationBars() return __get_typeex(it) .. ' ' .. RECORDS(it)",
            "wz.gui.CTimeLineWidget.AnimationBarIteratorT owned a b "},
           {"local t = BARS() local it = __const(t).GetAnimationBars() return __get_type(it) .. ' ' .. RECORDS(it)",
            "wz.gui.CTimeLineWidget.ConstAnimationBarIteratorT a b "},
           {t + "return t.AddAnimationBar('a')", "nil", "Can't match method"},
           {t + "return __const(t).AddAnimationBar('a', 1)", "nil", "Can't match method"},
       }},
      {"wz.gui.CTimeLineWidget.CAnimationBarWidget",
       {
           {"return TL.CAnimationBarWidget()", "nil", "attempt to call"},
           {"local t, a = BARS() return a.EnumKeyPoints() .. ' ' .. FRAMES(a.GetKeyPoints()) .. "
            "SPANS(a.GetAnimations())",
            "3 0 10 20 0-10 10-20 "},
           // A second key point on one frame is the first one, with its first interpolate flag.
           {"local b = LINE().AddAnimationBar('a', 1) local k = b.InsertKeyPoint(10, true, 3) local k2 = "
            "b.InsertKeyPoint(10, false, 4) return tostring(T.SameKey(k, k2)) .. tostring(k2.IsInterpolate()) .. "
            "b.EnumKeyPoints()",
            "truetrue1"},
           {"local t, a = BARS() return tostring(a.RemoveKeyPoint(a.GetKeyPointByFrame(10))) .. "
            "tostring(a.RemoveKeyPoint(nil)) .. ' ' .. FRAMES(a.GetKeyPoints()) .. SPANS(a.GetAnimations())",
            "truefalse 0 20 0-20 "},
           {"local t, a = BARS() return __get_type(a.GetKeyPoints()) .. ' ' .. __get_type(__const(a).GetKeyPoints()) "
            ".. ' ' .. FRAMES(__const(a).GetKeyPoints())",
            "wz.gui.CTimeLineWidget.KeyPointIteratorT wz.gui.CTimeLineWidget.ConstKeyPointIteratorT 0 10 20 "},
           {"local t, a = BARS() return a.GetKeyPointByFrame(10).GetFrame() .. tostring(a.GetKeyPointByFrame(11)) .. "
            "__get_typeex(__const(a).GetKeyPointByFrame(20))",
            "10nil" + kKey + " const"},
           {"local t, a = BARS() return a.GetNearestKeyPointByFrame(15).GetFrame() .. "
            "tostring(a.GetNearestKeyPointByFrame(-1)) .. __get_typeex(__const(a).GetNearestKeyPointByFrame(99))",
            "10nil" + kKey + " const"},
           {"local t, a = BARS() return tostring(a.IsKeyPointSelected()) .. tostring(a.GetSelectedKeyPoint()) .. "
            "tostring(a.GetSelectedAnimation())",
            "falsenilnil"},
           {"local t, a = BARS() return __get_type(a.GetAnimations()) .. ' ' .. __get_type(__const(a).GetAnimations()) "
            ".. ' ' .. SPANS(__const(a).GetAnimations())",
            "wz.gui.CTimeLineWidget.AnimationIteratorT wz.gui.CTimeLineWidget.ConstAnimationIteratorT 0-10 10-20 "},
           {"local t, a = BARS() a.Clear() return a.EnumKeyPoints() .. tostring(a.GetAnimations().IsEnd())", "0true"},
           {"local t, a = BARS() return a.GetUserData() .. t.GetAnimationBarByUserData(2).GetUserData()", "12"},
           {"local t, a = BARS() return __const(a).GetUserData()", "nil", "Can't match method"},
       }},
      {"wz.gui.CTimeLineWidget.CAnimationWidget",
       {
           {"return TL.CAnimationWidget()", "nil", "attempt to call"},
           {"local t, a = BARS() local s = a.GetAnimations().Get().get() s.SetAssigned(false) local l = s.GetLeft() "
            "return l.GetFrame() .. tostring(l.IsInterpolate()) .. s.GetRight().GetFrame() .. __get_typeex(l)",
            "0false10" + kKey + " const"},
           {"local t, a = BARS() local s = a.GetAnimations().Get().get() return s.GetLeft().SetLock(true)", "nil",
            "Can't match method"},
       }},
      {"wz.gui.CTimeLineWidget.CKeyPointWidget",
       {
           {"return TL.CKeyPointWidget()", "nil", "attempt to call"},
           {"local t, a = BARS() local k = a.GetKeyPointByFrame(10) k.SetInterpolate(true) local i = k.IsInterpolate() "
            "k.SetFrame(12, false) local f = k.GetFrame() k.SetLock(true) k.SetFrame(15, true) return tostring(i) .. f "
            ".. k.GetFrame() .. tostring(k.IsLock()) .. tostring(k.IsSelected())",
            "true1212truefalse"},
           {"local t, a = BARS() return __const(a.GetKeyPointByFrame(10)).SetFrame(1, false)", "nil",
            "Can't match method"},
       }},
      {"wz.gui.CTimeLineWidget.CAnimationBarWidgetPtrT",
       {
           {"local t, a = BARS() local p = wz.gui.CTimeLineWidget.CAnimationBarWidgetPtrT(a) local q = "
            "TL.CAnimationBarWidgetPtrT(nil) "
            "p.swap(q) return tostring(p.get()) .. q.get().GetUserData() .. q.GetUserData()",
            "nil11"},
       }},
      {"wz.gui.CTimeLineWidget.CKeyPointWidgetPtrT",
       {
           {"local t, a = BARS() local p = wz.gui.CTimeLineWidget.CKeyPointWidgetPtrT(a.GetKeyPointByFrame(10)) local "
            "q = "
            "TL.CKeyPointWidgetPtrT(a.GetKeyPointByFrame(20)) p.swap(q) return p.GetFrame() .. q.get().GetFrame() .. "
            "FRAMES(a.GetKeyPoints())",
            "20100 10 20 "},
       }},
      {"wz.gui.CTimeLineWidget.CAnimationWidgetPtrT",
       {
           {"local t, a = BARS() local p = wz.gui.CTimeLineWidget.CAnimationWidgetPtrT(a.GetAnimations().Get().get()) "
            "local q = "
            "TL.CAnimationWidgetPtrT(nil) q.swap(p) return tostring(p.get()) .. q.GetLeft().GetFrame()",
            "nil0"},
       }},
      // The iterators: Get gives copies of key-point and span pointers (a swap on one leaves the
      // list alone) and the bar list's own records; the const forms give const values.
      {"wz.gui.CTimeLineWidget.KeyPointIteratorT",
       {
           {"local t, a = BARS() local it = a.GetKeyPoints() local p = it.Get() p.swap(TL.CKeyPointWidgetPtrT(nil)) "
            "it.Next() return __get_typeex(it.Get()) .. ' ' .. tostring(it.IsEnd()) .. ' ' .. FRAMES(a.GetKeyPoints())",
            "wz.gui.CTimeLineWidget.CKeyPointWidgetPtrT owned false 0 10 20 "},
           {"local t, a = BARS() local it = a.GetKeyPoints() it.Next() it.Next() it.Next() return tostring(it.IsEnd())",
            "true"},
       }},
      {"wz.gui.CTimeLineWidget.ConstKeyPointIteratorT",
       {
           {"local t, a = BARS() local it = __const(a).GetKeyPoints() it.Next() return __get_typeex(it.Get()) .. ' ' "
            ".. it.Get().GetFrame() .. tostring(it.IsEnd())",
            "wz.gui.CTimeLineWidget.CKeyPointWidgetPtrT const owned 10false"},
       }},
      {"wz.gui.CTimeLineWidget.AnimationIteratorT",
       {
           {"local t, a = BARS() local it = a.GetAnimations() it.Next() return __get_type(it.Get()) .. ' ' .. "
            "it.Get().GetLeft().GetFrame() .. tostring(it.IsEnd())",
            "wz.gui.CTimeLineWidget.CAnimationWidgetPtrT 10false"},
       }},
      {"wz.gui.CTimeLineWidget.ConstAnimationIteratorT",
       {
           {"local t, a = BARS() local it = __const(a).GetAnimations() it.Next() it.Next() return tostring(it.IsEnd()) "
            ".. __get_typeex(__const(a).GetAnimations().Get())",
            "truewz.gui.CTimeLineWidget.CAnimationWidgetPtrT const owned"},
       }},
      {"wz.gui.CTimeLineWidget.AnimationBarIteratorT",
       {
           {"return wz.gui.CTimeLineWidget.AnimationBarIteratorT()", "nil", "attempt to call"},
           {"local t = BARS() local it = t.GetAnimationBars() local r = it.Get() it.Next() return __get_type(r.first) "
            ".. ' ' .. __get_type(r.second) .. ' ' .. it.Get().first.GetUserData() .. tostring(it.IsEnd())",
            "wz.gui.CTimeLineWidget.CAnimationBarWidgetPtrT wz.gui.CLabelWidgetPtrT 2false"},
       }},
      {"wz.gui.CTimeLineWidget.ConstAnimationBarIteratorT",
       {
           {"local t = BARS() local it = __const(t).GetAnimationBars() local r = it.Get() it.Next() it.Next() "
            "return __get_typeex(r.first) .. ' ' .. tostring(it.IsEnd())",
            "wz.gui.CTimeLineWidget.CAnimationBarWidgetPtrT const owned true"},
           {"local t = BARS() local r = __const(t).GetAnimationBars().Get() O = function() return RECORDS("
            "t.GetAnimationBars()) end r.second = G.CLabelWidget()",
            "a b ", "of a const object"},
       }},
  };
}

TEST_F(GuiTimeLineTable, EveryBoundNameGivesItsResult) {
  // The groups are gathered in one list, because the coverage check at the end must see the rows
  // and the reached names together. A group added after that check would not count.
  std::vector<BindingGroup> all = TransformationRows();
  for (BindingGroup& group : TimeLineRows()) all.push_back(group);
  const std::string w = "wz.gui.CWidget";
  // These names belong to another class but are reached through this one: the base widget's
  // members on the two widgets, and the members of the class pointed at on the pointer types. The
  // last argument is the Lua expression that makes the object to try them on.
  all.push_back(ReachedNames("wz.gui.CTransformationWidget", w, "TW()"));
  all.push_back(ReachedNames("wz.gui.CTimeLineWidget", w, "LINE()"));
  // BARS returns two values, the time line and its bar; select(2, ...) keeps only the bar, which
  // is what the pointer's constructor takes.
  all.push_back(ReachedNames("wz.gui.CTimeLineWidget.CAnimationBarWidgetPtrT", kBar,
                             "TL.CAnimationBarWidgetPtrT(select(2, BARS()))"));
  all.push_back(ReachedNames("wz.gui.CTimeLineWidget.CKeyPointWidgetPtrT", kKey,
                             "TL.CKeyPointWidgetPtrT(select(2, BARS()).GetKeyPointByFrame(10))"));
  all.push_back(ReachedNames("wz.gui.CTimeLineWidget.CAnimationWidgetPtrT", "wz.gui.CTimeLineWidget.CAnimationWidget",
                             "TL.CAnimationWidgetPtrT(select(2, BARS()).GetAnimations().Get().get())"));
  ExpectRows(all);
  for (const char* path : kGuiPartFourPaths) ExpectEveryNameCovered(path, all);
}

// What each changing call leaves in the C++ time line, read there.
TEST_F(GuiTimeLineTable, ChangingCallsLeaveTheirStateInTheTimeLine) {
  // Bar 2 has no key points, so nothing stands between its colon and its slash. Nearly all cases
  // end in this text, which shows that a change to bar 1 did not touch its neighbour.
  const std::string bars = " | 2 b: /";
  const std::string first = " | 1 a:";
  // A few results are easy to misread. Inserting at frame 10 again keeps the old key point, so it
  // does not gain the "i" asked for. Removing the key point at 0 also removes the span 0-10.
  // SetAssigned(true) on the span 10-20 marks the span and sets the interpolate flag of its left
  // key point, so "10" becomes "10i".
  const struct {
    const char* code;
    std::string state;
  } cases[] = {
      {"", "f0 d" + first + " 0i 10 20i / 0-10 10-20" + bars},
      {"t.SetCurrentFrame(9, false)", "f9 d" + first + " 0i 10 20i / 0-10 10-20" + bars},
      {"t.SetDraggable(false)", "f0 -" + first + " 0i 10 20i / 0-10 10-20" + bars},
      {"t.AddAnimationBar('c', 3)", "f0 d" + first + " 0i 10 20i / 0-10 10-20" + bars + " | 3 c: /"},
      {"t.RemoveAnimationBar(a)", "f0 d" + bars},
      {"t.Clear()", "f0 d"},
      {"a.InsertKeyPoint(5, false, 0)", "f0 d" + first + " 0i 5 10 20i / 0-5 5-10 10-20" + bars},
      {"a.InsertKeyPoint(10, true, 0)", "f0 d" + first + " 0i 10 20i / 0-10 10-20" + bars},
      {"a.RemoveKeyPoint(a.GetKeyPointByFrame(10))", "f0 d" + first + " 0i 20i / 0-20" + bars},
      {"a.RemoveKeyPoint(a.GetKeyPointByFrame(0))", "f0 d" + first + " 10 20i / 10-20" + bars},
      {"a.Clear()", "f0 d" + first + " /" + bars},
      {"a.GetKeyPointByFrame(10).SetFrame(12, false)", "f0 d" + first + " 0i 12 20i / 0-12 12-20" + bars},
      {"local k = a.GetKeyPointByFrame(10) k.SetLock(true) k.SetFrame(12, true)",
       "f0 d" + first + " 0i 10l 20i / 0-10 10-20" + bars},
      {"a.GetKeyPointByFrame(10).SetInterpolate(true)", "f0 d" + first + " 0i 10i 20i / 0-10 10-20" + bars},
      {"local it = a.GetAnimations() it.Next() it.Get().SetAssigned(true)",
       "f0 d" + first + " 0i 10i 20i / 0-10 10-20a" + bars},
      {"local l = G.CLabelWidget() l.SetText('z') t.GetAnimationBars().Get().second = l",
       "f0 d | 1 z: 0i 10 20i / 0-10 10-20" + bars},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case starts from a new BARS() on a new screen, so the order of the cases does not
    // matter. The state is read in C++ and not through the bound getters; a getter and a setter
    // that are wrong in the same way cannot hide each other.
    EXPECT_EQ(Eval(std::string("local t, a = BARS() ") + c.code + " return T.LineState(t)"), c.state);
    // The calls are all valid, so a report here means the engine complained although the state
    // came out right.
    EXPECT_TRUE(TakeReports().empty());
  }
}

// The widget a script makes and the one the screen file makes behave alike.
TEST_F(GuiTimeLineTable, TheTransformationWidgetFromLuaAndFromTheScreenAgree) {
  // STEPS sets the flags 2 + 8 = 10 and adds two 10 by 10 squares with their left edges at 0 and
  // 20. Together they cover x from 0 to 30 and y from 0 to 10, so the fitted centre and pivot are
  // 15,5 and the first corner is -15,-5 from the centre. The walk then gives the two square
  // centres, 5,5 and 25,5.
  const std::string fromLua = Eval("return STEPS(TW())");
  EXPECT_EQ(fromLua, Eval("return STEPS(SCREENTW())"));
  EXPECT_EQ(fromLua, "10 15,5 -15,-5 15,5 5,5 25,5 ");
  EXPECT_NE(Eval("return V(SCREENTW().GetLocation().Pos)"), "");
  EXPECT_EQ(Eval("return __get_type(SCREENTW())"), "wz.gui.CTransformationWidget");
  // Each call, read in C++, on both.
  const struct {
    // The starting flags 7 are resize, rotate and distort (1 + 2 + 4). Move shifts the location,
    // the pivot and the transforming locations together: after Move(1, 0) the centre 5,10 is at
    // 6,10, the pivot 0,0 at 1,0 and the location 4,5 at 5,5. That case has no BeginMoving, so the
    // drag type stays 0 and the move still takes effect.
    const char* code;
    const char* state;
  } cases[] = {
      {"", "f7 d0 p0,0 c0,0 a0 v0,0 t"},
      {"w.SetLocation(LOC(0, 0, 10, 20))", "f7 d0 p5,10 c-5,-10 a0 v0,0 t"},
      {"w.SetLocation(LOC(0, 0, 10, 20)) w.SetPivot(wz.misc.FloatVector(3, 4))", "f7 d0 p5,10 c-5,-10 a0 v3,4 t"},
      {"w.SetLocation(LOC(0, 0, 10, 20)) w.PivotToCenter()", "f7 d0 p5,10 c-5,-10 a0 v5,10 t"},
      {"w.SetTransformFlags(TW.FlagCanResize + TW.FlagMaintainRatio)", "f9 d0 p0,0 c0,0 a0 v0,0 t"},
      {"w.SetLocation(LOC(0, 0, 10, 20)) w.BeginMoving(wz.misc.FloatVector(1, 1)) w.Move(wz.misc.FloatVector(2, 3))",
       "f7 d4 p7,13 c-5,-10 a0 v2,3 t"},
      {"w.SetLocation(LOC(0, 0, 10, 20)) w.BeginMoving(wz.misc.FloatVector(1, 1)) w.EndMoving()",
       "f7 d0 p5,10 c-5,-10 a0 v0,0 t"},
      {"w.AddTransformingLocation(LOC(2, 2, 4, 6)) w.FitLocation(false)", "f7 d0 p4,5 c-2,-3 a0 v4,5 t 4,5"},
      {"w.AddTransformingLocation(LOC(2, 2, 4, 6)) w.FitLocation(true)", "f7 d0 p4,5 c-2,-3 a0 v4,5 t 4,5"},
      {"w.AddTransformingLocation(LOC(2, 2, 4, 6)) w.AddTransformingLocation(LOC(10, 2, 4, 6)) w.FitLocation(false)",
       "f7 d0 p8,5 c-6,-3 a0 v8,5 t 4,5 12,5"},
      {"w.SetLocation(LOC(0, 0, 10, 20)) w.AddTransformingLocation(LOC(2, 2, 4, 6)) w.AdaptTransformingLocations() "
       "w.Move(wz.misc.FloatVector(1, 0))",
       "f7 d0 p6,10 c-5,-10 a0 v1,0 t 5,5"},
      {"w.AddTransformingLocation(LOC(2, 2, 4, 6)) w.FitLocation(false) w.ResetTransformingLocations()",
       "f7 d0 p4,5 c-2,-3 a0 v4,5 t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The %s stands for the expression that makes the widget, so the same steps run on both
    // origins. The position is found in the template while the replacement works on a copy, which
    // keeps the template intact for the second call.
    const std::string code = std::string("local w = %s ") + c.code + " return T.TransformState(w)";
    const std::string fromLua = Eval(std::string(code).replace(code.find("%s"), 2, "TW()"));
    EXPECT_EQ(fromLua, Eval(std::string(code).replace(code.find("%s"), 2, "SCREENTW()")));
    // Agreement alone would also hold if both widgets were wrong in the same way, so the result is
    // checked against a fixed text as well.
    EXPECT_EQ(fromLua, c.state);
  }
  EXPECT_TRUE(TakeReports().empty());
}

// A label a script made and assigns to a record's `second` passes to the record: the record holds
// it, Lua lets go of its own reference, the old label loses the record's and no temporary is left.
TEST_F(GuiTimeLineTable, ALabelAssignedToARecordPassesToTheRecord) {
  // The values are globals because the checks below run in chunks of their own, where a local of
  // this chunk would be gone. Counts and holders are taken just before the assignment, which comes
  // last, so the differences measured later belong to it alone.
  ASSERT_TRUE(
      Run("TLN = LINE() TLN.AddAnimationBar('a', 1) R = TLN.GetAnimationBars().Get() "
          "OLD = T.FirstLabel(TLN) OLD_COUNT = T.RefCount(OLD) L = G.CLabelWidget() L.SetText('new') "
          "L_COUNT = T.RefCount(L) HOLDERS = T.Holders() R.second = L"));
  // Only the difference is checked. The old label's own count can include references besides the
  // record's, but exactly one of them has to go.
  EXPECT_EQ(Eval("return OLD_COUNT - T.RefCount(OLD)"), "1") << "the old label lost the record's reference";
  // The count is 1 on both sides, with a different owner: first Lua, then the record. A 2 would
  // mean that Lua kept its reference, and the label would then outlive the record's use of it.
  EXPECT_EQ(Eval("return L_COUNT .. ' ' .. T.RefCount(L)"), "1 1") << "the record's reference for Lua's";
  // A value that Lua owns prints with "owned" after its class name, as the constructor row of the
  // transformation widget shows. The word is absent here because the ownership has moved, though
  // the script can still use L.
  EXPECT_EQ(Eval("return __get_typeex(L)"), "wz.gui.CLabelWidget");
  EXPECT_EQ(Eval("return T.Holders() - HOLDERS"), "0");
  EXPECT_EQ(Eval("return tostring(T.FirstLabel(TLN) == nil) .. T.FirstLabel(TLN).GetText().c_str()"), "falsenew");
  // Collecting the script's value leaves the label to the record.
  ASSERT_TRUE(Run("L = nil OLD = nil GC()"));
  // The text proves that the label survived the collection, and the count of 1 that the record is
  // now its only holder.
  EXPECT_EQ(Eval("return T.FirstLabel(TLN).GetText().c_str() .. T.RefCount(T.FirstLabel(TLN))"), "new1");
  // A pointer value or a label the record holds already change no ownership; nil and other
  // classes are refused and the record keeps its label.
  ASSERT_TRUE(Run("P = G.CLabelWidgetPtrT(G.CLabelWidget()) GC() P.SetText('p') R.second = P"));
  // Here the count is 2, one for P and one for the record, and P still prints as owned: a pointer
  // value shares the label, unlike the plain label above, which was handed over. The collection
  // before the assignment removes the script's temporary, which could otherwise add to the count.
  EXPECT_EQ(Eval("return T.RefCount(P.get()) .. __get_typeex(P) .. T.FirstLabel(TLN).GetText().c_str()"),
            "2wz.gui.CLabelWidgetPtrT ownedp");
  // The two refusals differ in how they reach the script. Assigning nil raises an error that ends
  // the chunk, so Run gives false. Assigning another class is only reported, and the same chunk
  // goes on to return the label's text. Each leaves one report, hence the two expected below, in
  // this order.
  EXPECT_FALSE(Run("R.second = nil"));
  EXPECT_EQ(Eval("R.second = G.CWidget('w', 0, 0) return T.FirstLabel(TLN).GetText().c_str()"), "p");
  const std::vector<std::string> reports = TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("never hold nil"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("can't convert a variable to assign"), std::string::npos) << reports[1];
  // The bar of a record is fixed.
  EXPECT_FALSE(Run("R.first = TLN.GetAnimationBarByUserData(1)"));
  EXPECT_NE(TakeReports().at(0).find("the bar of a record is fixed"), std::string::npos);
  // The globals hold a record, a pointer and the time line. Dropping them here lets the collector
  // free them while the host is still running, and not during teardown.
  ASSERT_TRUE(Run("R = nil P = nil TLN = nil GC()"));
}

// Iterators at their end or after their list changed, and parts that left their time line, are
// refused with a Lua error (catchable by pcall) and the host goes on.
TEST_F(GuiTimeLineTable, StaleIteratorsAndPartsAreRefused) {
  struct Case {
    const char* code;
    // Only a part of the message, searched for in the error text, so that position information
    // added by Lua does not matter.
    const char* error;
  };
  // Next is refused at the end just as Get is, so a loop must test IsEnd before either. IsEnd
  // itself does not raise, even when the bar is gone, which the case with both calls shows.
  // Changes reach further than the object named: removing a bar ends its key points, and removing
  // a key point ends the span beside it. A pointer value keeps the C++ object alive, which is why
  // it gets a message about leaving and not about destruction.
  const Case cases[] = {
      {"local t = LINE() t.GetAnimationBars().Get()", "the iterator is at the end"},
      {"local t = LINE() t.GetAnimationBars().Next()", "the iterator is at the end"},
      {"local t, a = BARS() local it = a.GetKeyPoints() it.Next() it.Next() it.Next() it.Get()", "at the end"},
      {"local t, a = BARS() local it = __const(a).GetAnimations() it.Next() it.Next() it.Next()", "at the end"},
      {"local t, a = BARS() local it = t.GetAnimationBars() t.RemoveAnimationBar(a) it.Get()", "the list changed"},
      {"local t, a = BARS() local it = a.GetKeyPoints() a.InsertKeyPoint(-5, true, 0) it.Next()", "the list changed"},
      {"local t, a = BARS() local it = a.GetAnimations() a.Clear() it.Get()", "the list changed"},
      {"local t = LINE() local it = t.GetAnimationBars() t.AddAnimationBar('a', 1) it.Get()", "the list changed"},
      {"local t, a = BARS() local it = a.GetKeyPoints() t.RemoveAnimationBar(a) it.IsEnd() it.Get()",
       "the bar has left its time line"},
      // A record ends with any change of the bar list (the list may have moved).
      {"local t = BARS() local r = t.GetAnimationBars().Get() t.AddAnimationBar('c', 3) return r.first",
       "the object was destroyed"},
      {"local t = BARS() local r = t.GetAnimationBars().Get() local b = r.first.get() t.Clear() b.GetUserData()",
       "the object was destroyed"},
      // Parts that left: plain values end, pointer values are refused by every member.
      {"local t, a = BARS() t.RemoveAnimationBar(a) a.GetUserData()", "the object was destroyed"},
      {"local t, a = BARS() local p = TL.CAnimationBarWidgetPtrT(a) t.Clear() p.InsertKeyPoint(1, true, 0)",
       "the bar has left its time line"},
      {"local t, a = BARS() local k = a.GetKeyPointByFrame(10) a.RemoveKeyPoint(k) k.GetFrame()",
       "the object was destroyed"},
      {"local t, a = BARS() local p = TL.CKeyPointWidgetPtrT(a.GetKeyPointByFrame(10)) a.RemoveKeyPoint(p.get()) "
       "p.SetFrame(3, true)",
       "the key point has left its time line"},
      {"local t, a = BARS() local p = TL.CKeyPointWidgetPtrT(a.GetKeyPointByFrame(10)) t.RemoveAnimationBar(a) "
       "p.IsLock()",
       "the key point has left its time line"},
      {"local t, a = BARS() local s = TL.CAnimationWidgetPtrT(a.GetAnimations().Get().get()) "
       "a.RemoveKeyPoint(a.GetKeyPointByFrame(0)) s.SetAssigned(true)",
       "the animation has left its time line"},
      {"local t, a = BARS() local s = a.GetAnimations().Get() a.Clear() s.GetLeft()", "the animation has left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // When the function raises, e is the message. When it wrongly succeeds, e is nil and the text
    // is "nil", which contains none of the expected parts, so a missing refusal fails the test
    // too.
    const std::string code = std::string("local ok, e = pcall(function() ") + c.code + " end) return tostring(e)";
    const std::string error = Eval(code);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // An error caught by pcall belongs to the script, so it must not also show up as a report of
    // the host.
    EXPECT_TRUE(TakeReports().empty());
    // The collection gets rid of the parts that have just gone stale, the moment at which a wrong
    // release would show. The sum then proves that the host still runs code.
    EXPECT_EQ(Eval("GC() return 1 + 1"), "2");
  }
  // A part that left is no argument either: the engine finds no overload for it.
  EXPECT_EQ(Eval("local t, a = BARS() local p = TL.CAnimationBarWidgetPtrT(a) t.RemoveAnimationBar(a) "
                 "return TL.CAnimationBarWidgetPtrT(p.get())"),
            "nil");
  // Unlike the member calls above, a stale argument does not raise: the call gives nil and leaves
  // a single report.
  const std::vector<std::string> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Can't match constructor"), std::string::npos) << reports[0];
}

// A time line destroyed with its screen (a new screen loaded in its place) ends every part a
// script still holds, pointer values included; a second Load of a live time line is refused and
// changes nothing.
TEST_F(GuiTimeLineTable, PartsOfADestroyedTimeLineAreRefused) {
  // The screen, time line and bar are locals and end with this chunk. Only the two pointers to the
  // bar and key point, the span's pointer and the two iterators stay in globals, so what happens
  // next depends on which of those keep the time line alive.
  ASSERT_TRUE(
      Run("local s = SCREEN() local t = LINE(s) local a = t.AddAnimationBar('a', 1) "
          "BP = TL.CAnimationBarWidgetPtrT(a) KP = TL.CKeyPointWidgetPtrT(a.InsertKeyPoint(4, true, 0)) "
          "a.InsertKeyPoint(8, true, 0) SP = TL.CAnimationWidgetPtrT(a.GetAnimations().Get().get()) "
          "IT = a.GetKeyPoints() BARS_IT = t.GetAnimationBars()"));
  // The digits are the bar's user data 1, the key point's frame 4 and the span's right end 8. The
  // parts still answer because BARS_IT has kept the time line; without this check, the refusals
  // below could come from parts that had never worked.
  EXPECT_EQ(Eval("return BP.GetUserData() .. KP.GetFrame() .. SP.GetRight().GetFrame()"), "148");
  // The bar iterator keeps its time line; the parts do not.
  ASSERT_TRUE(Run("BARS_IT = nil GC() SCREEN()"));
  for (const char* use :
       {"BP.GetUserData()", "BP.EnumKeyPoints()", "KP.GetFrame()", "SP.GetLeft()", "IT.Get()", "IT.Next()"}) {
    SCOPED_TRACE(use);
    EXPECT_EQ(Eval(std::string("local ok = pcall(function() return ") + use + " end) return tostring(ok)"), "false");
  }
  // IsEnd does not raise on a lost list and answers false. A script looping on it therefore goes
  // on to Get or Next, where it meets the error and cannot read freed memory.
  EXPECT_EQ(Eval("return tostring(IT.IsEnd())"), "false");
  ASSERT_TRUE(Run("BP = nil KP = nil SP = nil IT = nil GC()"));
  // A second Load is refused by the time line: its bars and values stay.
  ASSERT_TRUE(
      Run("S = SCREEN() TL1 = LINE(S) B = TL1.AddAnimationBar('a', 3) "
          "local c = wz.core.CSettings() TL1.Load(c, c)"));
  // One bar with the user data 3, the same as before the second Load. B was fetched before that
  // call, so it also shows that the bar object itself was not replaced.
  EXPECT_EQ(Eval("return TL1.EnumAnimationBars() .. B.GetUserData()"), "13");
  ASSERT_TRUE(Run("S = nil TL1 = nil B = nil GC()"));
  // The refused Load may have left a report. Its text is not part of this test, so it is dropped.
  TakeReports();
}

// Every method with wrong types, nil, const objects, other classes and parts that left their
// time line in each position: each call is refused or harmless and the host goes on.
TEST_F(GuiTimeLineTable, HostileArgumentsNeverBreakTheHost) {
  // LEFT_BAR and LEFT_KEY are pointer values because a plain value would end when its part leaves.
  // ENDED is moved past both bars, which leaves an iterator that is valid but has nothing to give.
  // All are globals so that the sweeps can name them in their own chunks.
  ASSERT_TRUE(
      Run("local t, a = BARS() LEFT_BAR = TL.CAnimationBarWidgetPtrT(a) "
          "LEFT_KEY = TL.CKeyPointWidgetPtrT(a.GetKeyPointByFrame(10)) t.Clear() "
          "LIVE_T, LIVE_A = BARS() ENDED = LIVE_T.GetAnimationBars() ENDED.Next() ENDED.Next()"));
  // These are pieces of Lua source, evaluated where they are used. They cover numbers that do not
  // fit the parameters (NaN, and 1e300, which is beyond float and int), wrong basic types, parts
  // that have left, a const object of the right class, a live object of the wrong class, and a
  // proper Location where another type is due.
  const std::vector<std::string> hostile = {"nil",
                                            "'x'",
                                            "0 / 0",
                                            "1e300",
                                            "-1e300",
                                            "true",
                                            "{}",
                                            "LEFT_BAR",
                                            "LEFT_KEY",
                                            "ENDED",
                                            "__const(LIVE_A)",
                                            "LIVE_A.GetKeyPointByFrame(0)",
                                            "G.CWidget('w', 0, 0)",
                                            "LOC(0, 0, 1, 1)"};
  // The first argument names the class whose methods are tried and the second is the object they
  // are called on. The bar's methods are swept twice, on a live bar and through the pointer to one
  // that has left, because the two are refused at different points.
  int calls = SweepHostileArguments("wz.gui.CTransformationWidget", "TW()", hostile);
  calls += SweepHostileArguments("wz.gui.CTimeLineWidget", "LIVE_T", hostile);
  calls += SweepHostileArguments(kBar, "LIVE_A", hostile);
  calls += SweepHostileArguments(kBar, "LEFT_BAR", hostile);
  calls += SweepHostileArguments(kKey, "LIVE_A.GetKeyPointByFrame(10)", hostile);
  calls +=
      SweepHostileArguments("wz.gui.CTimeLineWidget.CAnimationWidget", "LIVE_A.GetAnimations().Get().get()", hostile);
  calls += SweepHostileArguments("wz.gui.CTimeLineWidget.AnimationBarIteratorT", "ENDED", hostile);
  calls += SweepHostileArguments("wz.gui.CTimeLineWidget.KeyPointIteratorT", "LIVE_A.GetKeyPoints()", hostile);
  // Guards the sweep itself: if it found few methods or skipped positions, the test would pass
  // without having tried anything.
  EXPECT_GT(calls, 3000);
  Run("LEFT_BAR = nil LEFT_KEY = nil LIVE_T = nil LIVE_A = nil ENDED = nil GC()");
  // The calls themselves have no expected results here; the test holds if the host survives them
  // and still computes.
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// 2,000 random statements over two time lines of one screen (one replaced by a new screen now and
// then), their bars, key points, spans, records, iterators and pointer values, and two
// transformation widgets: nothing crashes, nothing is read after it is freed, nothing leaks (the
// sanitizers watch) and the host runs on.
TEST_F(GuiTimeLineTable, RandomStatementsBreakNothing) {
  // Six tables serve as small pools with the slots 1 to 4, and they start empty, so early
  // statements often meet nil. T1 and W1 stay for the whole run. T2 and W2 are replaced when a new
  // screen is loaded, while the pools may still hold parts of the old one.
  ASSERT_TRUE(
      Run("S = SCREEN() T1 = LINE(S) T2 = LINE(S, 'tl2') W1 = TW() W2 = SCREENTW(S) "
          "B, K, A, I, R, P = {}, {}, {}, {}, {}, {} LL = wz.misc.Location() "
          "function TLN(n) return n == 1 and T1 or T2 end function WN(n) return n == 1 and W1 or W2 end"));
  // In these templates # is a slot from 1 to 4, @ picks one of the two time lines or widgets, $ is
  // a number and % a boolean. The four characters must not appear in a form for any other purpose,
  // since each occurrence is replaced. Pools are mixed on purpose: A can receive whatever pointer
  // R holds, so a call also meets objects of an unexpected class.
  const std::vector<std::string> forms = {
      "B[#] = TLN(@).AddAnimationBar('b', $)",
      "B[#] = TLN(@).GetAnimationBarByUserData($)",
      "B[#] = __const(TLN(@)).GetAnimationBarByUserData($)",
      "TLN(@).RemoveAnimationBar(B[#])",
      "TLN(@).Clear()",
      "TLN(@).SetCurrentFrame($, %)",
      "return TLN(@).GetFrameByPos($) + TLN(@).EnumAnimationBars()",
      "K[#] = B[#].InsertKeyPoint($, %, $)",
      "K[#] = B[#].GetKeyPointByFrame($)",
      "K[#] = B[#].GetNearestKeyPointByFrame($)",
      "K[#] = TLN(@).GetSelectedKeyPoint()",
      "return B[#].RemoveKeyPoint(K[#])",
      "B[#].Clear()",
      "return B[#].EnumKeyPoints() + B[#].GetUserData()",
      "I[#] = TLN(@).GetAnimationBars()",
      "I[#] = __const(TLN(@)).GetAnimationBars()",
      "I[#] = B[#].GetKeyPoints()",
      "I[#] = __const(B[#]).GetKeyPoints()",
      "I[#] = B[#].GetAnimations()",
      "I[#] = __const(B[#]).GetAnimations()",
      "I[#].Next()",
      "return I[#].IsEnd()",
      "R[#] = I[#].Get()",
      "B[#] = R[#].first.get()",
      "R[#].second = G.CLabelWidget()",
      "R[#].second = R[#].second",
      "R[#].first.swap(P[#])",
      "A[#] = R[#].get()",
      "A[#] = B[#].GetSelectedAnimation()",
      "A[#].SetAssigned(%)",
      "K[#] = A[#].GetLeft()",
      "return K[#].GetFrame() + A[#].GetRight().GetFrame()",
      "K[#].SetFrame($, %)",
      "K[#].SetLock(%)",
      "K[#].SetInterpolate(%)",
      "P[#] = TL.CAnimationBarWidgetPtrT(B[#])",
      "P[#] = TL.CKeyPointWidgetPtrT(K[#])",
      "P[#] = TL.CAnimationWidgetPtrT(A[#])",
      "P[#].swap(P[#])",
      "B[#] = P[#].get()",
      "T.Update(TLN(@))",
      "WN(@).AddTransformingLocation(LOC($, $, $, $))",
      "WN(@).FitLocation(%)",
      "WN(@).AdaptTransformingLocations()",
      "return WN(@).GetFirstTransformingLocation(LL)",
      "return WN(@).GetNextTransformingLocation(LL)",
      "WN(@).ResetTransformingLocations()",
      "WN(@).SetTransformFlags($)",
      "WN(@).BeginMoving(wz.misc.FloatVector($, $)) WN(@).Move(wz.misc.FloatVector($, $))",
      "WN(@).SetPivot(wz.misc.FloatVector($, $)) WN(@).PivotToCenter()",
      "WN(@).SetLocation(LOC($, $, $, $)) WN(@).EndMoving()",
      "T.Update(WN(@))",
      "B[#], K[#], I[#], R[#], P[#], A[#] = nil",
      "collectgarbage()",
      "S = SCREEN() T2 = LINE(S, 'tl2') W2 = SCREENTW(S) collectgarbage()",
  };
  // A fixed seed makes a failing step repeatable. The generator's output is set by the C++
  // standard but that of the library's distributions is not, so pick uses a plain remainder and
  // the script is the same on different standard libraries.
  std::mt19937 random(1140u);
  // Gives a number from 0 to n - 1, so n must be above zero. The slight bias of the remainder does
  // not matter for such small ranges.
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  int refused = 0;
  for (int step = 0; step < 2000; ++step) {
    std::string code = forms[static_cast<std::size_t>(pick(static_cast<int>(forms.size())))];
    // Replaces the first mark until none is left. It ends because the inserted values contain no
    // marks. Each mark draws anew, so "K[#] = B[#].GetKeyPointByFrame($)" can become "K[3] =
    // B[1].GetKeyPointByFrame(12)", with different slots in one statement.
    for (std::size_t at; (at = code.find_first_of("#@$%")) != std::string::npos;) {
      std::string value;
      switch (code[at]) {
        case '#':
          value = std::to_string(1 + pick(4));
          break;
        case '@':
          value = std::to_string(1 + pick(2));
          break;
        case '$':
          // Mostly -5 to 34, a range small enough for statements to hit the same frames and user
          // data again, and with some negative values. About one draw in ten is 1e9, to try values
          // far outside the time line.
          value = pick(10) == 0 ? "1e9" : std::to_string(pick(40) - 5);
          break;
        default:
          value = pick(2) ? "true" : "false";
          break;
      }
      code.replace(at, 1, value);
    }
    SCOPED_TRACE(std::to_string(step) + ": " + code);
    // A statement that raises is expected and only counted. Its reports are dropped at once, so
    // they do not pile up over the run.
    if (!Run(code)) ++refused;
    TakeReports();
    // Runs at step 0 and then every hundred steps. It is an ASSERT so that a broken host stops the
    // loop near the step that broke it, whose text the trace shows.
    if (step % 100 == 0) {
      ASSERT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // Both kinds happen: calls that run, and refusals of parts and iterators that went stale.
  EXPECT_GT(refused, 200);
  // The two bounds keep the script useful: with too few refusals it would hardly touch stale
  // objects, and with too many it would do little real work. Adding or changing forms shifts the
  // count, so the bounds may need another look then.
  EXPECT_LT(refused, 1600);
  // Each time line's records still hold a bar and a label.
  EXPECT_EQ(Eval("return type(RECORDS(T1.GetAnimationBars())) .. type(RECORDS(T2.GetAnimationBars()))"),
            "stringstring");
  // Lists every global the script filled, so that after the collection no reference from Lua keeps
  // a screen or a part alive and a leak can be told from an object still in use.
  ASSERT_TRUE(Run("S, T1, T2, W1, W2, B, K, A, I, R, P, LL = nil GC()"));
  EXPECT_EQ(Eval("return 1 + 1"), "2");
  TakeReports();
}

}  // namespace
}  // namespace wz::test
