// The tables "wz.core" and "wz.lua" on the host "main" of an application set up offscreen, as the
// program sets them up: every bound name with its result, the refusals of the engine and of the
// ownership guards, hostile arguments in every position, and what the log receives.

#include "tests/bindings/AppBindingRig.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Surface.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace wz::test {
namespace {

// Holds a running application, a host named "main" and the Lua globals the rows read: TM is the
// time manager, S the settings loaded from fixture.xml, RES the resource manager, DEAD a timer
// already destroyed and GONE a host already deleted. GoogleTest makes a new fixture for each test,
// but the rows inside one test share these objects, so a row that changes them has to undo it or
// the rows after it see the change.
class CoreTable : public AppBindingRig {
 protected:
  // The order is fixed: the files exist before the application starts, and the application exists
  // before the script that asks it for its managers. When an ASSERT fails here, GoogleTest skips
  // the test's body but still calls TearDown.
  void SetUp() override {
    ASSERT_TRUE(EnterTestFolder());
    // The stream is a temporary that closes at the end of the statement, so the settings are on
    // disk when the application starts. A row reads the company "Acme" back through the
    // application's settings.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n"
                                       << "<settings company=\"Acme\" product=\"Game\" version=\"105\" log=\"false\"/>\n";
    // The rows count this content: root has three children, two of them "item"; the first item has
    // the attributes name and v in that order, so attribute 1 is "v"; the second has no v. A
    // change here changes the expected values of several rows.
    std::ofstream(folder / "fixture.xml")
        << "<?xml version=\"1.0\"?>\n<root><item name=\"one\" v=\"1\"/><item name=\"two\"/><other/></root>\n";
    // Each run of the script adds one to a global of the host that loads it, so a row can count
    // the loads: two LoadScript calls give 2, while one load followed by CheckFileChanges on the
    // untouched file stays at 1.
    std::ofstream(folder / "a.lua") << "loaded = (loaded or 0) + 1\n";
    ASSERT_TRUE(StartApplication());
    // Installs the recording error box and keeps the former one for TearDown. The unnamed host it
    // makes is replaced just below.
    BindingRig::SetUp();
    // The program's host: named "main", the tables registered after the application exists.
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    // The base class registered the tables on the host that the assignment above replaced, so the
    // new host needs its own registration.
    wz::bindings::RegisterFrameworkBindings(*lua);
    // DEAD and GONE are references a script still holds to objects that no longer exist, which the
    // refusal rows need. The host "gone" is looked up while it lives; its local is then set to
    // nil, because a local still counts as a reference while the chunk runs. The assert on LoadXml
    // matters because a failed load only returns false and would surface later as wrong values in
    // the rows.
    ASSERT_TRUE(Run("TM = wz.core.g_Application.GetTimeManager() S = wz.core.CSettings() "
                    "assert(S.LoadXml('fixture.xml')) RES = wz.core.g_Application.GetResourceManager() "
                    "DEAD = TM.AttachTimer('', nil) DEAD.Destroy() "
                    "local gone = wz.lua.CLua('gone', false) GONE = wz.lua.CLua.GetLua('gone') gone = nil "
                    "collectgarbage() collectgarbage()"));
    // Tests that end by expecting no reports should answer for their own scripts only, not for the
    // set-up.
    TakeReports();
  }
  void TearDown() override {
    // The host is closed before the application, because collecting script objects still works on
    // the application's parts: a timer wrapper, for example, removes its timer from the time
    // manager.
    BindingRig::TearDown();
    // Ends the application and leaves the folder while the fixture's TempFolder members still
    // exist.
    ASSERT_TRUE(LeaveTestFolder());
  }


};

// The rows for both tables, grouped by the path under which a name is bound. A row with an error
// text expects exactly one report. Where its value is "nil", the chunk gave no value or was
// stopped. Other refusals only report and let the chunk go on: adding group 'a' to itself reports
// "cannot be added below itself" and the row still returns the length 1. Rows that merely compare
// a member with nil are there so that the name is covered. Timers with a name are removed again by
// their row, since a second timer with the same name is refused.
std::vector<BindingGroup> CoreRows() {
  return {
      {"wz.core.CLogClient",
       {
           {"return wz.core.CLogClient.Trace", "0"},
           {"return wz.core.CLogClient.Info", "10"},
           {"return wz.core.CLogClient.Warning", "20"},
           {"return wz.core.CLogClient.Error", "30"},
           {"return wz.core.CLogClient.Critical", "40"},
           {"return wz.core.CLogClient.Fatal", "50"},
           {"return wz.core.CLogClient()", "nil", "attempt to call"},
       }},
      {"wz.core.CSubSystemLogClient",
       {
           {"return wz.core.CSubSystemLogClient.Error", "nil"},
           {"return wz.core.GetLog().LogString(wz.core.CLogClient.Warning, 'text')", "true"},
           {"return wz.core.GetLog().LogString(10, std.wstring('wide'))", "true"},
           {"return wz.core.GetLog().LogString(10, std.string('narrow'))", "true"},
           {"return wz.core.GetLog().LogString(10, nil)", "true"},
           {"return wz.core.GetLog().LogString('10', 'x')", "nil", "LogString"},
           {"return wz.core.GetLog():LogString(10, 'x')", "nil", "LogString"},
       }},
      {"wz.core",
       {
           {"return wz.core.GetLog() ~= nil", "true"},
           {"return wz.core.g_Application ~= nil", "true"},
       }},
      {"wz.core.CApplication",
       {
           {"return wz.core.g_Application.GetLog().LogString(10, 'on core')", "true"},
           {"local root = wz.core.g_Application.GetSettings() root.AddChild(wz.core.CSettingsGroup('x'), '') "
            "local found = root.GetChildRef('x', false) ~= nil root.RemoveChild(root.GetChild('x', false)) "
            "return found and root.GetChildRef('x', false) == nil",
            "true"},
           {"return wz.core.g_Application.GetSettings().GetChildRef('settings', false).GetValue('company') == "
            "std.wstring('Acme')",
            "true"},
           {"return wz.core.g_Application.GetTimeManager().GetTime() >= 0", "true"},
           {"return wz.core.g_Application.GetResourceManager() ~= nil", "true"},
           {"return wz.core.g_Application.GetAppDataFolder().length() > 0", "true"},
           {"return wz.core.g_Application.Load()", "nil"},
           {"return wz.core.g_Application.Shutdown()", "nil"},
           {"return wz.core.g_Application.ChangeScreenMode('no', true, 800, 600)", "nil", "ChangeScreenMode"},
           {"return wz.core.g_Application:GetLog()", "nil", "GetLog"},
           {"return wz.core.CApplication()", "nil", "attempt to call"},
           // Their classes come with the tables that register them.
           {"return wz.core.g_Application.GetRenderer ~= nil", "true"},
           {"return wz.core.g_Application.GetAudioManager ~= nil", "true"},
           {"return wz.core.g_Application.GetMainWindow ~= nil", "true"},
           {"return wz.core.g_Application.GetTopWindow ~= nil", "true"},
           {"return wz.core.g_Application.SetMainWindow ~= nil", "true"},
       }},
      {"wz.core.CResourceManager",
       {
           {"return RES.RemoveTexture(nil)", "nil"},
           {"return RES.RemoveTexture('none')", "nil"},
           {"return RES.GetTexture('none')", "nil"},
           {"return RES.GetFont('none')", "nil"},
           {"return RES.RemoveFont('none')", "nil"},
           {"return RES.RemoveFont(nil)", "nil"},
           {"return RES.GetSurface('none.png')", "nil"},
           {"return RES.RemoveSurface('none.png')", "nil"},
           {"return RES.RemoveSurface(nil)", "nil"},
           {"return RES.LoadResources(wz.core.CSettingsGroup('Resources'))", "nil"},
           {"return RES.InvalidateSurfaces()", "nil"},
           {"return RES.RestoreLostSurfaces()", "nil"},
           {"return RES.CollectUnusedResources()", "nil"},
           {"return RES.RemoveTexture(5)", "nil", "RemoveTexture"},
           // Their results are shown with the graphics table.
           {"return RES.LoadSurface ~= nil and RES.GetSurfacePath ~= nil", "true"},
           {"return RES.CreateSurfaceCopy ~= nil and RES.CreateTextureCopy ~= nil", "true"},
       }},
      {"wz.core.CSettingsGroup",
       {
           {"return wz.core.CSettingsGroup(std.wstring('item')).GetId() == std.wstring('item')", "true"},
           {"return wz.core.CSettingsGroup('item').GetId().length()", "4"},
           {"local g = wz.core.CSettingsGroup('a') g.AddChild(wz.core.CSettingsGroup('b'), 'k') "
            "g.AddChild(wz.core.CSettingsGroup('b'), '') return g.EnumChildren('b')",
            "2"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(nil, '') return g.EnumChildren('')", "0"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "g.RemoveChild(g.GetChild('b', false)) return g.EnumChildren('')",
            "0"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "g.RemoveChild(std.wstring('b')) return g.EnumChildren('')",
            "1"},
           {"return S.GetFirstChild().GetId() == std.wstring('root')", "true"},
           {"return S.GetFirstChild().GetFirstChildRef().GetId() == std.wstring('item')", "true"},
           {"return wz.core.CSettingsGroup('g').GetFirstChildRef()", "nil"},
           {"return S.GetChild('item', true).GetValue('name') == std.wstring('one')", "true"},
           {"return S.GetChild('missing', true).GetId().length()", "0"},
           {"return S.GetChildRef('missing', true)", "nil"},
           {"return S.GetChildRef('other', true).GetId() == std.wstring('other')", "true"},
           {"return S.GetChildByAttribute('item', 'name', 'two', true).IsValue('v')", "false"},
           {"return S.GetChildByAttributeRef('item', 'name', 'three', true)", "nil"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), 'key') "
            "return g.GetNamedChild('key', false).GetId() == std.wstring('b') and g.GetNamedChildRef('none', true) == nil",
            "true"},
           {"return S.GetChild('item', true).GetNextSibling().GetValue('name') == std.wstring('two')", "true"},
           {"return S.GetChild('other', true).GetNextSiblingRef()", "nil"},
           {"return S.GetChild('item', true).IsValue('v')", "true"},
           {"return S.GetChild('item', true).GetValue('missing') == std.wstring('')", "true"},
           {"return S.GetChild('item', true).EnumAttributes()", "2"},
           {"return S.GetChild('item', true).GetAttribute(1) == std.wstring('v')", "true"},
           {"return S.GetChild('item', true).GetAttribute(7).length()", "0"},
           {"local t = wz.core.CSettingsGroup('t') S.GetChild('root', false).CopyTo(t) return t.EnumChildren('item')",
            "2"},
           // A group found in a tree is const.
           {"S.GetChild('root', false).AddChild(wz.core.CSettingsGroup('x'), '') return S.GetChild('root', "
            "false).EnumChildren('')",
            "3", "wz.core.CSettingsGroup.AddChild const"},
           {"wz.core.CSettingsGroup('g').CopyTo(S.GetChild('root', false)) return S.GetChild('root', "
            "false).EnumChildren('')",
            "3", "CopyTo"},
           {"return S:GetChild('root', false)", "nil", "GetChild"},
           // Ownership: a group cannot go below itself; the refused group stays with its Lua object.
           {"local a = wz.core.CSettingsGroup('a') a.AddChild(a, '') return a.GetId().length()", "1",
            "cannot be added below itself"},
           {"local a = wz.core.CSettingsGroup('a') local p = wz.core.SettingsGroupPtrT(a) p.get().AddChild(p, '')",
            "nil", "cannot be added below itself"},
           {"local a = wz.core.CSettingsGroup('a') local p = wz.core.SettingsGroupPtrT(wz.core.CSettingsGroup('c')) "
            "a.AddChild(p, '') wz.core.CSettingsGroup('b').AddChild(p, '')",
            "nil", "in a tree already"},
           {"local a = wz.core.CSettingsGroup('a') local c = wz.core.CSettingsGroup('c') a.AddChild(c, '') "
            "O = function() return a.EnumChildren('') end wz.core.CSettingsGroup('b').AddChild(c, '')",
            "1", "already owned"},
           {"wz.core.CSettingsGroup('b').AddChild(wz.core.g_Application.GetSettings(), '')", "nil", "already owned"},
           // A group destroyed while a script holds it is refused, however the script reached it.
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "local c = g.GetFirstChildRef() g.RemoveChild(c) return c.GetId()",
            "nil", "wz.core.CSettingsGroup.GetId: the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "local c = g.GetFirstChildRef() g.RemoveChild(c) local ok, e = pcall(function() return c.GetId() end) "
            "return tostring(ok) .. ' ' .. "
            "tostring(e:find('CSettingsGroup.GetId: the object was destroyed', 1, true) ~= nil)",
            "false true"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "local c = g.GetChildRef('b', false) g.RemoveChild(c) return c.EnumChildren('')",
            "nil", "the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), '') "
            "local c = g.GetChild('b', false) g.RemoveChild(c) return c.EnumAttributes()",
            "nil", "the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('b'), 'k') "
            "local c = g.GetNamedChildRef('k', false) g.RemoveChild(c) return c.IsValue('v')",
            "nil", "the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('a'), '') "
            "g.AddChild(wz.core.CSettingsGroup('b'), '') local c = g.GetFirstChildRef().GetNextSiblingRef() "
            "g.RemoveChild(c) return c.GetValue('v')",
            "nil", "the object was destroyed"},
           {"local r = wz.core.CSettings() r.LoadXml('fixture.xml') "
            "local c = r.GetChildByAttributeRef('item', 'name', 'one', true) r.RemoveChild(r.GetFirstChildRef()) "
            "return c.GetAttribute(0)",
            "nil", "the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') local c = wz.core.CSettingsGroup('c') g.AddChild(c, '') "
            "g.RemoveChild(c) return c.GetId()",
            "nil", "the object was destroyed"},
           {"local g = wz.core.CSettingsGroup('g') local p = wz.core.SettingsGroupPtrT(g) p = nil collectgarbage() "
            "return g.GetId()",
            "nil", "the object was destroyed"},
           // A group that still exists is not: a sibling removed, a removed group another pointer holds.
           {"local g = wz.core.CSettingsGroup('g') g.AddChild(wz.core.CSettingsGroup('a'), '') "
            "g.AddChild(wz.core.CSettingsGroup('b'), '') local a = g.GetFirstChildRef() "
            "g.RemoveChild(g.GetChild('b', false)) return a.GetId() == std.wstring('a')",
            "true"},
           {"local g = wz.core.CSettingsGroup('g') local c = wz.core.CSettingsGroup('c') "
            "local p = wz.core.SettingsGroupPtrT(c) g.AddChild(p, '') g.RemoveChild(c) "
            "return c.GetId() == std.wstring('c')",
            "true"},
       }},
      {"wz.core.SettingsGroupPtrT",
       {
           {"return wz.core.SettingsGroupPtrT(nil).get()", "nil"},
           {"local g = wz.core.CSettingsGroup('g') local p = wz.core.SettingsGroupPtrT(g) "
            "return p.get().GetId() == std.wstring('g') and p.get() ~= g and g.GetId().length() == 1",
            "true"},
           {"return wz.core.SettingsGroupPtrT(wz.core.g_Application.GetSettings())", "nil", "already owned"},
           {"local g = wz.core.CSettingsGroup('g') local p = wz.core.SettingsGroupPtrT(g) "
            "return wz.core.SettingsGroupPtrT(g)",
            "nil", "already owned"},
           {"local p = wz.core.SettingsGroupPtrT(wz.core.CSettingsGroup('g')) return wz.core.SettingsGroupPtrT(p.get())",
            "nil", "already owned"},
           {"return wz.core.SettingsGroupPtrT(S.GetChild('root', false))", "nil", "SettingsGroupPtrT"},
           {"return wz.core.SettingsGroupPtrT(std.wstring('g'))", "nil", "SettingsGroupPtrT"},
       }},
      {"wz.core.CSettings",
       {
           {"return wz.core.CSettings().LoadXml('fixture.xml')", "true"},
           {"return wz.core.CSettings().LoadXml('missing.xml')", "false"},
           {"local r = wz.core.CSettings() r.LoadXml(std.wstring('fixture.xml')) return r.EnumChildren('root')", "1"},
           {"return wz.core.CSettings().GetId().length()", "0"},
           {"local r = wz.core.CSettings() r.AddChild(wz.core.CSettingsGroup('x'), 'k') "
            "local t = wz.core.CSettingsGroup('t') r.CopyTo(t) r.RemoveChild(r.GetNamedChild('k', false)) "
            "return t.EnumChildren('x') + r.EnumChildren('') + r.EnumAttributes()",
            "1"},
           {"return wz.core.CSettings().LoadXml(5)", "nil", "LoadXml"},
           {"local r = wz.core.CSettings() local p = wz.core.SettingsGroupPtrT(r) p = nil collectgarbage() "
            "return r.EnumChildren('')",
            "nil", "wz.core.CSettings.EnumChildren: the object was destroyed"},
           // The group's methods on a root.
           {"return S.GetFirstChild().GetId().length() + S.GetChildRef('root', false).EnumAttributes()", "4"},
           {"return S.GetFirstChildRef().GetNextSibling().GetId().length() + (S.GetNextSiblingRef() and 1 or 0)", "0"},
           {"return S.GetNextSibling().GetId().length() + S.GetChild('other', true).GetId().length()", "5"},
           {"return S.GetChildByAttribute('item', 'name', 'one', true).GetValue('v') == std.wstring('1') and "
            "S.GetChildByAttributeRef('item', 'name', 'two', true) ~= nil",
            "true"},
           {"return S.GetNamedChildRef('k', true) == nil and not S.IsValue('v') and S.GetValue('v').length() == 0 "
            "and S.GetAttribute(0).length() == 0",
            "true"},
       }},
      {"wz.core.CTimer",
       {
           {"local t = TM.AttachTimer('', nil) local n = t.GetId().length() t.Destroy() return n", "0"},
           {"local t = TM.AttachTimer('', nil) local c = t.AttachTimer('child1') "
            "local found = t.GetChildTimer('child1').GetId() == std.wstring('child1') t.Destroy() return found",
            "true"},
           {"local t = TM.AttachTimer('', nil) local c = t.GetChildTimer('') t.Destroy() return c", "nil"},
           {"local t = TM.AttachTimer('', nil) t.SetK(0.5) local k = t.GetK() t.Destroy() return k", "0.5"},
           {"local t = TM.AttachTimer('', nil) t.SetTime(250) local v = t.GetTime() t.Destroy() return v", "250"},
           {"local t = TM.AttachTimer('', nil) local d = t.GetFrameDelta() t.Destroy() return d", "0"},
           {"local t = TM.AttachTimer('', nil) t.Pause(true) t.Pause(true) t.Pause(false) local a = t.IsPaused() "
            "t.Pause(false) local b = t.IsPaused() t.Pause(false) local c = t.IsPaused() t.Destroy() "
            "return tostring(a) .. tostring(b) .. tostring(c)",
            "truefalsefalse"},
           {"return wz.core.CTimer()", "nil", "attempt to call"},
           {"return DEAD.GetTime()", "nil", "destroyed"},
           {"return DEAD.Destroy()", "nil", "destroyed"},
           {"local t = TM.AttachTimer('', nil) local w = wz.core.CTimerWrapper(t) t.Destroy()", "nil",
            "CTimerWrapper holds"},
       }},
      {"wz.core.CTimerWrapper",
       {
           {"local t = TM.AttachTimer('', nil) t.SetTime(7) return wz.core.CTimerWrapper(t).Get().GetTime()", "7"},
           {"return wz.core.CTimerWrapper(nil).Get()", "nil"},
           {"local t = TM.AttachTimer('', nil) t.SetTime(5) local w = wz.core.CTimerWrapper(t) "
            "local c = wz.core.CTimerWrapper(w) return c.Get().GetTime() + c.Get().GetId().length()",
            "5"},
           {"return wz.core.CTimerWrapper(wz.core.CTimerWrapper(nil)).Get()", "nil"},
           {"local t = TM.AttachTimer('named1', nil) local w = wz.core.CTimerWrapper(t) O = w.Get() t.Destroy()",
            "nil", "named timer"},
           {"local t = TM.AttachTimer('', nil) local w = wz.core.CTimerWrapper(t) "
            "return wz.core.CTimerWrapper(t).Get()",
            "nil", "another CTimerWrapper"},
           {"local t = TM.AttachTimer('', nil) local w = wz.core.CTimerWrapper(t) "
            "return wz.core.CTimerWrapper(t.AttachTimer('')).Get()",
            "nil", "another CTimerWrapper"},
           {"return wz.core.CTimerWrapper(DEAD).Get()", "nil", "destroyed"},
           // The timer of a collected wrapper is gone with it.
           {"local t = TM.AttachTimer('', nil) local w = wz.core.CTimerWrapper(t) w = nil collectgarbage() "
            "collectgarbage() return t.GetTime()",
            "nil", "destroyed"},
           {"return wz.core.CTimerWrapper('t')", "nil", "CTimerWrapper"},
       }},
      {"wz.core.CTimeManager",
       {
           {"TM.Pause(true) TM.Pause(false) return TM.GetTime() >= 0", "true"},
           {"local t = TM.AttachTimer('mt', nil) local found = TM.GetTimer('mt').GetId() == std.wstring('mt') "
            "TM.RemoveTimer(t) return found and TM.GetTimer('mt') == nil",
            "true"},
           {"return TM.GetTimer('')", "nil"},
           {"local t = TM.AttachTimer('dup', nil) local again = TM.AttachTimer('dup', nil) TM.RemoveTimer(t) "
            "return again",
            "nil"},
           {"return TM.RemoveTimer(nil)", "nil"},
           {"return TM.RemoveTimer(DEAD)", "nil"},
           {"local t = TM.AttachTimer('', nil) local w = wz.core.CTimerWrapper(t.AttachTimer('')) TM.RemoveTimer(t)",
            "nil", "CTimerWrapper holds"},
           {"return TM.AttachTimer('', DEAD)", "nil"},
       }},
      {"wz.lua",
       {
           {"return wz.lua.GetLog().LogString(20, 'from wz.lua')", "true"},
           {"return wz.lua.GetLog().LogString(10, std.wstring('wide')) and wz.lua.GetLog():LogString(10, 'x')", "nil",
            "LogString"},
       }},
      {"wz.lua.CLua",
       {
           {"return wz.lua.CLua.GetLua('main').GetId() == std.wstring('main')", "true"},
           {"return wz.lua.CLua.GetLua('')", "nil"},
           {"return wz.lua.CLua.GetLua('nobody')", "nil"},
           {"local h = wz.lua.CLua('tools', false) return h.GetId() == std.wstring('tools') and "
            "wz.lua.CLua.GetLua('tools').GetId() == std.wstring('tools')",
            "true"},
           {"local h = wz.lua.CLua('tools', false) return h.Run(std.string('x = 1'))", "true"},
           {"local h = wz.lua.CLua('tools', false) return h.Run(std.wstring('x = 1'))", "true"},
           {"local h = wz.lua.CLua('tools', false) return h.Run(std.string('x ='))", "false", "unexpected symbol"},
           {"local h = wz.lua.CLua('tools', false) O = function() return h.Run(std.string('return 1')) end "
            "return h.Run('x = 1')",
            "true", "ambiguity"},
           {"local h = wz.lua.CLua('tools', false) h.LoadScript('a.lua') h.LoadScript(std.wstring('a.lua')) "
            "return h.Run(std.string('assert(loaded == 2)'))",
            "true"},
           {"local h = wz.lua.CLua('tools', false) h.LoadScript(nil)", "nil", "no path"},
           {"local h = wz.lua.CLua('tools', false) return h.LoadScript('missing.lua')", "nil", "missing.lua"},
           {"local h = wz.lua.CLua('tools', true) h.LoadScript('a.lua') h.CheckFileChanges() "
            "return h.Run(std.string('assert(loaded == 1)'))",
            "true"},
           {"local h = wz.lua.CLua('tools', false) return h.Run(std.string('wz.core.GetLog()'))", "false",
            "attempt to index global 'wz'"},
           {"return GONE.GetId()", "nil", "deleted"},
           {"return GONE.Run(std.string('x = 1'))", "nil", "deleted"},
           {"local h = wz.lua.CLua('tools', false) return h:GetId()", "nil", "GetId"},
           {"error('100% %s %n')", "nil", "100% %s %n"},
       }},
  };
}

// Runs the rows in order on one fixture. The row that calls Shutdown does not disturb the ones
// after it, because the call only leaves a request that the application reports.
TEST_F(CoreTable, EveryRowGivesItsValueAndReport) { ExpectRows(CoreRows()); }

// Compares names with the text of the rows and runs none of them. A newly bound method therefore
// fails here until a row in the group of its own path names it; a row elsewhere does not count.
TEST_F(CoreTable, EveryBoundNameHasARow) {
  // A class also lists the names it takes from its bases, under its own path. That is why the
  // CSettings group repeats methods such as GetChild and CopyTo that the CSettingsGroup rows
  // already show.
  ExpectEveryNameCovered("wz.core", CoreRows());
  // Walked as a root of its own rather than through "wz", which would also demand rows here for
  // the other tables below it.
  ExpectEveryNameCovered("wz.lua", CoreRows());
}

// Two sweeps: first the methods of each listed class, then the constructors, which the method list
// does not contain. What a call returns or reports is not judged; the test asks that the host can
// still run a plain line after it.
TEST_F(CoreTable, HostileArgumentsNeverBreakTheHost) {
  // These are Lua expressions pasted into the source of each call, so a text needs its own quotes.
  // They cover plain values, a const group that belongs to S, a new group that could be adopted,
  // an iterator into a temporary string, references to a destroyed timer and a deleted host, and a
  // live object of an unrelated class.
  const std::vector<std::string> hostile = {
      "'text'", "nil", "S.GetChild('root', false)", "wz.core.CSettingsGroup('other')", "std.string('x')",
      "std.wstring('x').begin()", "DEAD", "GONE", "TM"};
  // The make expression is evaluated again for each call. Most give a new object each time, but
  // RES, TM and the log client are the fixture's own, so whatever the sweep does to them adds up
  // from call to call.
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"wz.core.CSubSystemLogClient", "wz.core.GetLog()"},
      {"wz.core.CResourceManager", "RES"},
      {"wz.core.CSettingsGroup", "wz.core.CSettingsGroup('g')"},
      {"wz.core.SettingsGroupPtrT", "wz.core.SettingsGroupPtrT(wz.core.CSettingsGroup('g'))"},
      {"wz.core.CSettings", "wz.core.CSettings()"},
      {"wz.core.CTimer", "TM.AttachTimer('', nil)"},
      {"wz.core.CTimerWrapper", "wz.core.CTimerWrapper(TM.AttachTimer('', nil))"},
      {"wz.core.CTimeManager", "TM"},
      {"wz.lua.CLua", "wz.lua.CLua('sweep', false)"},
  };
  for (const auto& c : classes) {
    // Names the class in failures from the two checks below; the sweep adds the exact chunk by
    // itself.
    SCOPED_TRACE(c.path);
    // A class without methods would make the sweep pass without a single call. With nine hostile
    // values, each method accounts for 90 calls.
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0);
    // The swept objects are collected before the next class begins, so trouble in a finalizer
    // shows up under the class that caused it. The second collection takes what the finalizers of
    // the first one released.
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  // One argument per constructor, so nine values and five classes make 45 calls.
  for (const std::string& value : hostile) {
    // Only classes that a script can construct are listed; CTimer, for one, has no constructor and
    // comes from AttachTimer.
    for (const char* constructor : {"wz.core.CSettingsGroup", "wz.core.SettingsGroupPtrT", "wz.core.CSettings",
                                    "wz.core.CTimerWrapper", "wz.lua.CLua"}) {
      // Some of these succeed, such as a CTimerWrapper made from nil, and others are refused, so
      // the result of Run says nothing and is ignored.
      lua->Run(std::string("local o = ") + constructor + "(" + value + ")");
      // Empties the shared list, so the reports of this call do not pile up for a later check.
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
}

// What the log receives: the script channel from both tables, the application's channel, the
// timer warning and an empty text for a null one.
TEST_F(CoreTable, LogChannels) {
  // The checks below read what the capture recorded, so without an active capture their failures
  // would mislead.
  ASSERT_TRUE(log.IsActive());
  // One chunk writes all the entries, so a Lua error anywhere in it fails the test at once. The
  // second AttachTimer with the id 'a' is refused and yields nil, and only the first timer has to
  // be destroyed.
  ASSERT_TRUE(Run("wz.core.GetLog().LogString(wz.core.CLogClient.Warning, 'text') "
                  "wz.lua.GetLog().LogString(30, 'from lua') wz.core.GetLog().LogString(10, nil) "
                  "wz.core.g_Application.GetLog().LogString(10, 'from app') "
                  "local t = TM.AttachTimer('a', nil) TM.AttachTimer('a', nil) t.Destroy()"));
  // The script passed the constant CLogClient.Warning, and the entry arrives with level 20, so the
  // bound constant and the log's own number agree.
  EXPECT_TRUE(log.Contains(L"lua", 20, L"text"));
  EXPECT_TRUE(log.Contains(L"lua", 30, L"from lua"));
  // A nil text is logged as an empty entry instead of being refused or dropped.
  EXPECT_TRUE(log.Contains(L"lua", 10, L""));
  // The log client decides the channel: the one from the application writes to "core", while
  // wz.core.GetLog() writes to "lua" although it sits in the core table.
  EXPECT_TRUE(log.Contains(L"core", 10, L"from app"));
  // Comes from the engine and not from the script, as the answer to the second timer with the id
  // 'a'.
  EXPECT_TRUE(log.Contains(L"core", 20, L"Timer with id=\"a\" already exist!"));
  // A duplicate timer is a matter for the log only; no error box appears and the script runs on.
  EXPECT_TRUE(TakeReports().empty());
}

// Collecting the objects a script made deletes each thing once: adopted groups stay with their
// trees, a wrapper removes its timer with the timers below it, a copy holds a clone.
TEST_F(CoreTable, CollectionDeletesEachObjectOnce) {
  // The counts below are relative to this one, because the application may have timers of its own.
  const std::size_t timers = app->GetTimeManager().GetTimerCount();
  // Each of the three passes adds one group directly and one through a pointer object. The
  // collection then runs while root is still alive, so the script's own handles go but the tree
  // must keep all six groups. KEEP is a plain reference to the last 'p' group, whose pointer
  // object is collected; reading its id shows that the tree still owns the group.
  ASSERT_TRUE(Run("local root = wz.core.CSettings() for i = 1, 3 do local g = wz.core.CSettingsGroup('g') "
                  "root.AddChild(g, '') local p = wz.core.SettingsGroupPtrT(wz.core.CSettingsGroup('p')) "
                  "root.AddChild(p, '') KEEP = p.get() end collectgarbage() collectgarbage() "
                  "assert(root.EnumChildren('g') == 3 and root.EnumChildren('p') == 3) "
                  "assert(KEEP.GetId() == std.wstring('p')) KEEP = nil"));
  // Now root itself is out of reach and the whole tree goes. A group that both the tree and a
  // script object believed to own would be deleted twice here.
  ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  // The wrapper takes over an unnamed timer with two timers below it. W is a global, so it
  // outlives this chunk while the local t does not.
  ASSERT_TRUE(Run("local t = TM.AttachTimer('', nil) t.AttachTimer('') t.AttachTimer('') W = wz.core.CTimerWrapper(t)"));
  // One timer and its two children.
  EXPECT_EQ(app->GetTimeManager().GetTimerCount(), timers + 3);
  // Copying a wrapper clones the timer with its state: time 40, factor 2 and both levels of pause.
  // Pauses are counted, so the first Pause(false) on the clone leaves it paused and the second one
  // releases it. The global t is cleared at the end, so the script keeps no direct reference to
  // the first timer.
  ASSERT_TRUE(Run("t = W.Get() t.Pause(true) t.Pause(true) t.SetTime(40) t.SetK(2) "
                  "C = wz.core.CTimerWrapper(W) local c = C.Get() "
                  "assert(c.GetId().length() == 0 and c.GetTime() == 40 and c.GetK() == 2) "
                  "c.Pause(false) assert(c.IsPaused()) c.Pause(false) assert(not c.IsPaused()) t = nil"));
  // The clone includes the two timers below, so three more are added and the total is six above
  // the start.
  EXPECT_EQ(app->GetTimeManager().GetTimerCount(), timers + 6);
  ASSERT_TRUE(Run("W = nil collectgarbage() collectgarbage()"));
  // Collecting W removes its timer and both children, but not the three timers of the clone, which
  // shows that the copy shares nothing with its source.
  EXPECT_EQ(app->GetTimeManager().GetTimerCount(), timers + 3);
  ASSERT_TRUE(Run("C = nil collectgarbage() collectgarbage()"));
  // Back at the starting count, so neither wrapper left a child timer behind.
  EXPECT_EQ(app->GetTimeManager().GetTimerCount(), timers);
  EXPECT_TRUE(TakeReports().empty());
}

// A host a script made goes with its object; the name it shared stays with the program's host.
TEST_F(CoreTable, ScriptHostsComeAndGo) {
  // The script's host takes the name of the fixture's host and is then collected. Its local is set
  // to nil first, because otherwise the running chunk would still hold it.
  ASSERT_TRUE(Run("local h = wz.lua.CLua('main', false) h = nil collectgarbage() collectgarbage()"));
  // Compares the address and not just for null, since the lookup must return the fixture's host
  // and not a remnant of the collected one.
  EXPECT_EQ(wz::lua::CLua::GetLua(L"main"), lua.get());
  // H is a global so that the host lives on after this chunk; with a local, the garbage collector
  // could take it before the next check.
  ASSERT_TRUE(Run("H = wz.lua.CLua('tools', false)"));
  EXPECT_NE(wz::lua::CLua::GetLua(L"tools"), nullptr);
  ASSERT_TRUE(Run("H = nil collectgarbage() collectgarbage()"));
  // The name disappears together with the host, so a later lookup yields null and not a pointer to
  // a deleted object.
  EXPECT_EQ(wz::lua::CLua::GetLua(L"tools"), nullptr);
  EXPECT_TRUE(TakeReports().empty());
}

// Works on its own fixture, so the Shutdown row in CoreRows, which runs in another test, cannot
// have set the request already.
TEST_F(CoreTable, ShutdownIsRequestedFromAScript) {
  // Without this check, a request that was set from the start would let the test pass.
  EXPECT_FALSE(app->IsShutdownRequested());
  ASSERT_TRUE(Run("wz.core.g_Application.Shutdown()"));
  // The application still exists and answers after the script's call; ending it remains the task
  // of TearDown.
  EXPECT_TRUE(app->IsShutdownRequested());
}

// The framework's hosts carry wz.core and wz.lua; a host whose scripts must not reach other
// hosts skips wz.lua.
TEST_F(CoreTable, TablesPerHost) {
  // Stands beside the fixture's host. The error box is set for the class as a whole and not for
  // one host, so reports from this one land in the same list.
  wz::lua::CLua level(std::wstring(), false);
  // With false, wz.lua is left out, while wz.core and std are registered as usual.
  wz::bindings::RegisterFrameworkBindings(level, false);
  // All three conditions sit in one assert, so a missing table, or one too many, makes Run return
  // false.
  EXPECT_TRUE(level.Run(std::string("assert(wz.core.g_Application and wz.lua == nil and std.string)")));
  wz::lua::CLua full(std::wstring(), false);
  // Without the second argument wz.lua is registered too.
  wz::bindings::RegisterFrameworkBindings(full);
  // Finding 'main' from here reaches the fixture's host by its name. This is the access that the
  // host above does not have.
  EXPECT_TRUE(full.Run(std::string("assert(wz.core.CTimer and wz.lua.CLua.GetLua('main'))")));
  // Covers both hosts, since their reports share one list.
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace wz::test
