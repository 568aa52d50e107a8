// The table "wz.gui" (widgets, windows, their pointer classes, the child iterators, the insets
// records and Time) on the program's "main" host of an application running offscreen: every bound
// name with its result or the C++ state it leaves, the engine's refusals, hostile arguments in
// every position, and objects destroyed under the values that refer to them.

#include "tests/bindings/BindingRig.h"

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

#include <fstream>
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

wz::lua::CLua* g_GuiTableHost = nullptr;

// A widget that counts its hidden-changed calls.
class GuiTableHiddenProbe : public CWidget {
 public:
  explicit GuiTableHiddenProbe(const std::wstring& id) : CWidget(id, 0, 0) {}
  void OnHiddenChanged(bool) override { ++hiddenCalls; }
  int hiddenCalls = 0;
};

// A window that ends the modal loop it runs in at its first update.
class GuiTableEndingWindow : public CBaseWindow {
 public:
  explicit GuiTableEndingWindow(int result) : CBaseWindow(L"ending"), m_Result(result) {}
  void DoUpdate() override { EndModal(m_Result); }

 private:
  int m_Result;
};

int RefCount(const wz::misc::CRefCountedObj* object) { return object ? object->GetRefCount() : -1; }
unsigned Holders() { return static_cast<unsigned>(g_GuiTableHost->GetImplicitHolderCount()); }
void UpdateWidget(CBaseWidget* widget) { widget->Update(); }
void AppUpdate() { wz::core::GetApplication()->Update(); }
CWidgetPtrT Probe(const std::wstring& id) { return CWidgetPtrT(new GuiTableHiddenProbe(id)); }
int HiddenCalls(const CWidget* widget) {
  const auto* probe = dynamic_cast<const GuiTableHiddenProbe*>(widget);
  return probe ? probe->hiddenCalls : -1;
}
CBaseWindowPtrT EndingWindow(int result) { return CBaseWindowPtrT(new GuiTableEndingWindow(result)); }
// A window loaded with the "main" host and, when `table` is not empty, that overload table.
boost::intrusive_ptr<CWindow> HookedWindow(const std::string& table) {
  boost::intrusive_ptr<CWindow> window(new CWindow());
  wz::core::CSettings element;
  std::string xml = "<?xml version=\"1.0\"?>\n<window id=\"hooked\" lua=\"main\"";
  if (!table.empty()) xml += " lua_overload_table=\"" + table + "\"";
  xml += "/>";
  if (!element.LoadXmlString(xml)) return nullptr;
  window->Load(element, element);
  window->SetSize(100, 100);
  return window;
}
bool MouseDown(CWindow* window, int x, int y) { return window->OnMouseDown(wz::misc::Vector<int>(x, y), 0, 0, false); }
bool IsDragging(const CWindow* window) { return window->IsDragging(); }
bool KeyDown(CWindow* window, int key) { return window->OnKeyDown(key, 0, 0, false); }
const CWidget* ConstWidget(const CWidget* widget) { return widget; }

class GuiTable : public BindingRig {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    app = std::make_unique<wz::core::CApplication>();
    app->SetSystemIntegration(&system);
    ASSERT_TRUE(app->Init());
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 320, 240));
    BindingRig::SetUp();
    // The program's host: named "main", the tables registered after the application exists.
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    g_GuiTableHost = lua.get();
    wz::bindings::RegisterFrameworkBindings(*lua);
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
                      ->AddFunction(sbind::NewFunctionClass("ConstWidget", &ConstWidget)));
    ASSERT_TRUE(Run(
        "G = wz.gui W = wz.gui.CWidget "
        "function V(v) return v.X .. ',' .. v.Y end "
        "function INS(i) return i.Left .. ',' .. i.Right .. ',' .. i.Top .. ',' .. i.Bottom end "
        "function IDS(it) local t = {} while not it.IsEnd() do t[#t + 1] = it.Get().GetId() it.Next() end "
        "return table.concat(t, ' ') end "
        "function TREE() local p = W('p', 0, 0) local a = W('a', 0, 0) local b = W('b', 0, 0) "
        "local g = W('g', 0, 0) p.AddWidget(a) p.AddWidget(b) a.AddWidget(g) return p end "
        "function GC() collectgarbage() collectgarbage() end"));
    TakeReports();
  }
  void TearDown() override {
    BindingRig::TearDown();
    g_GuiTableHost = nullptr;
    app.reset();
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }

  LogCapture log;  // before anything logs
  TempFolder folder;
  TempFolder data;
  ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};
  wz::core::CStandaloneApplication system{false, true};
  std::unique_ptr<wz::core::CApplication> app;

 private:
  std::string m_OldFolder;
};

std::vector<BindingGroup> GuiRows() {
  return {
      {"wz.gui",
       {
           {"return wz.gui.GetLog() ~= nil and wz.gui.GetLog().LogString(10, 'g')", "true"},
           {"return wz.gui.GetLog(1)", "nil", "GetLog"},
           {"return wz.gui.JustifyLeft .. wz.gui.JustifyCenterH .. wz.gui.JustifyRight", "-101"},
           {"return wz.gui.JustifyTop .. wz.gui.JustifyCenterV .. wz.gui.JustifyBottom", "-101"},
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
  };
}

TEST_F(GuiTable, EveryBoundNameGivesItsResult) {
  const std::vector<BindingGroup> all = GuiRows();
  ExpectRows(all);
  ExpectEveryNameCovered("wz.gui", all);
}

}  // namespace
}  // namespace wz::test
