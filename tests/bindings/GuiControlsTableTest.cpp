// The second half of "wz.gui" (widget effects, the cursor, the thirteen standard controls) and the
// table "wz.sound", on the program's "main" host of an application running offscreen: every bound
// name with its result or the C++ state it leaves, the engine's refusals, hostile arguments in
// every position, objects destroyed under the values that refer to them, and random scripts that
// make, add, remove and collect widgets and effects. Effects and sounds run on a clock the test
// sets by hand; sounds play on the fake sound module.

#include "tests/bindings/AppBindingRig.h"
#include "tests/bindings/GuiTableParts.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/app/WindowHolder.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/Effect.h"
#include "framework/graphics/Font.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/Widget.h"
#include "framework/sound/AudioManager.h"
#include "platform/window/Messages.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"
#include "tests/graphics/TestFonts.h"
#include "tests/graphics/TestImages.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace wz::test {
namespace {

namespace win = wz::window;
using wz::gui::CBaseWidget;
using wz::gui::CWidget;

// Declared ahead of its body so that the pointer below can name it. The functions bound for
// scripts are plain static functions with no fixture argument, so this pointer is their way back
// to the running test.
class GuiControlsTable;
// SetUp sets it before any script can call a T function, and TearDown clears it after the rig's
// own teardown. It holds one fixture at a time and is null between tests, so the T functions that
// go through it must not run outside a test body.
GuiControlsTable* g_ControlsRig = nullptr;

// A slider, a combo box and a list that record what their notifiers and selections received.
class GuiControlsSliderProbe : public wz::gui::CSliderWidget {
 public:
  // Both pictures are empty, so the probe needs no image file and no loaded resources. A test that
  // reads it back looks at its value and its count and not at what it draws.
  GuiControlsSliderProbe() : CSliderWidget(wz::graphics::CImage(L""), wz::graphics::CImage(L""), L"slider", 0, 0) {}
  // Overrides the control's own notifier, so the count rises just when the C++ side really calls
  // the virtual. It stays put when a value is set with the notify flag off: after SetValue(0.5, 1)
  // it is 1, and after SetValue(0.25, 0.9) it is still 1.
  void OnValueChanged() override { ++notified; }
  int notified = 0;
};
class GuiControlsListProbe : public wz::gui::CListWidget {
 public:
  // The font is a raw pointer that the caller must keep alive longer than the list. It has to be a
  // real font object, even one without glyphs, because a list without a font keeps no lines and
  // there would be nothing to select.
  explicit GuiControlsListProbe(const wz::graphics::CFont* font)
      : CListWidget(wz::graphics::CImage(L""), nullptr, font, L"list", 0, 0) {}
  void OnLineSelected() override { ++notified; }
  int notified = 0;
};

// Fixture for all tests here. It starts the offscreen application, builds an audio manager of its
// own on the hand-set clock, makes a fresh Lua host with the framework bindings, and adds the
// namespace T through which scripts reach C++ state that the bindings do not show, such as
// reference counts and the clock. Scripts run on one host per test, so their globals last from one
// Run or Eval to the next within that test.
class GuiControlsTable : public AppBindingRig {
 protected:
  // The order matters. The folder is entered first because the files are written into it. The
  // application and the audio manager exist before the host is made, and g_ControlsRig is set
  // before the prelude script runs, because that script already calls T.Audio.
  void SetUp() override {
    ASSERT_TRUE(EnterTestFolder());
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    WriteFakeSound(folder / "sound.fake");
    std::ofstream(folder / "row.xml") << "<?xml version=\"1.0\"?>\n<r/>\n";  // a row without cells
    ASSERT_TRUE(StartApplication());
    // The size matches the 320 by 240 windows that the scripts build, so one unit in a script is
    // one pixel in the drawing test.
    ASSERT_TRUE(app->ChangeScreenMode(false, true, 320, 240));
    // Effects and sounds on a hand-set clock; sounds on the fake module.
    effectsTimer = time.AttachTimer(L"effects", nullptr);
    // This manager is separate from the one the application owns. Scripts see it as AM, while
    // wz.core.g_Application.GetAudioManager() gives the other, which is why the rows that change
    // AM's global volume leave the application's at 100.
    audio = std::make_unique<wz::sound::CAudioManager>(time.AttachTimer(L"audio", nullptr), WZ_FAKE_SOUND_MODULE);
    ASSERT_TRUE(audio->CreateSoundType(L"beep", L"sfx", folder.Wide("sound.fake"), -1));
    // Five values that differ from one another, so a row that plays with -2 in each position can
    // tell from the result "-0.5 40 3 2 1.5" that each setting came from the sound type and that
    // no two were mixed up.
    audio->SetVolume(L"beep", 40.0f);
    audio->SetBalance(L"beep", -0.5f);
    audio->SetPriority(L"beep", 3);
    audio->SetRepeatCount(L"beep", 2);
    audio->SetSpeed(L"beep", 1.5f);
    // Called by name because this override replaces the inherited one, and called this late so
    // that the application is already running. The next line then puts a newly made host named
    // main in place of whatever the rig held.
    BindingRig::SetUp();
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    g_ControlsRig = this;
    // The bindings go in before T and before the prelude, since the functions in T take and return
    // classes that the bindings declare, and the prelude looks up names in wz.gui at once.
    wz::bindings::RegisterFrameworkBindings(*lua);
    // T holds the test's own helpers, apart from the wz tables so that they do not count as bound
    // names there. Each one is registered by its address, which is why they are static functions
    // and use g_ControlsRig where they need the fixture.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("RefCount", &RefCount))
                      ->AddFunction(sbind::NewFunctionClass("Update", &UpdateWidget))
                      ->AddFunction(sbind::NewFunctionClass("Advance", &Advance))
                      ->AddFunction(sbind::NewFunctionClass("AppUpdate", &AppUpdate))
                      ->AddFunction(sbind::NewFunctionClass("Font", &Font))
                      ->AddFunction(sbind::NewFunctionClass("Timer", &Timer))
                      ->AddFunction(sbind::NewFunctionClass("Audio", &Audio))
                      ->AddFunction(sbind::NewFunctionClass("MouseMove", &MouseMove))
                      ->AddFunction(sbind::NewFunctionClass("Effects", &EffectCount))
                      ->AddFunction(sbind::NewFunctionClass("EffectRefs", &EffectRefs))
                      ->AddFunction(sbind::NewFunctionClass("Slider", &Slider))
                      ->AddFunction(sbind::NewFunctionClass("Notified", &Notified))
                      ->AddFunction(sbind::NewFunctionClass("List", &List))
                      ->AddFunction(sbind::NewFunctionClass("ListNotified", &ListNotified))
                      ->AddFunction(sbind::NewFunctionClass("ConstButton", &ConstButton)));
    // Short globals for the rows. IMG is a function and not a value, so each use gets a new image
    // and a row that scales one cannot change another. V prints X,Y and C prints
    // Red,Green,Blue,Alpha in that order. GC collects twice because Lua frees an object that has a
    // finalizer no sooner than the cycle after the finalizer ran, and what that object held may
    // become garbage only then.
    ASSERT_TRUE(Run("G = wz.gui W = wz.gui.CWidget IMG = function() return wz.graphics.CImage('') end "
                    "function V(v) return v.X .. ',' .. v.Y end "
                    "function C(c) return c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha end "
                    "function GC() collectgarbage() collectgarbage() end "
                    "AM = T.Audio()"));
    // Drops whatever was reported during the setup, so that the tests which count reports see
    // their own alone.
    TakeReports();
  }
  // The rig's teardown comes first, while g_ControlsRig and the audio manager are still there for
  // anything that script objects may do as they go. The manager is released next, before the
  // folder that holds its sound file is left.
  void TearDown() override {
    BindingRig::TearDown();
    g_ControlsRig = nullptr;
    audio.reset();
    ASSERT_TRUE(LeaveTestFolder());
  }

  // Writes a header of 16 bytes and no samples: the tag FAKE, the rate in 4 bytes and the length
  // in 8. The fake sound module takes the sound's duration from these numbers. The function
  // returns void because a fatal gtest assertion may stand only in such a function.
  static void WriteFakeSound(const std::string& path) {
    const std::uint32_t rate = 22050;
    const std::uint64_t length = 22050ull * 4 * 2;  // two seconds
    unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
    // Shifting writes the low byte first whatever the byte order of the machine. The rate 22050 is
    // 0x5622 and becomes 22 56 00 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
    // The same for the 64-bit length: 22050 * 4 * 2 is 176400, or 0x2B110, and becomes 10 B1 02
    // followed by five zero bytes.
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }

  // Takes a raw pointer, so the call itself adds nothing to the count it returns. The script value
  // that holds the object is included: an object held by one script value and one pointer value
  // gives 2. A nil argument gives -1, which no live object can have.
  static int RefCount(const wz::misc::CRefCountedObj* object) { return object ? object->GetRefCount() : -1; }
  // Runs one update by hand. The widgets in most rows belong to no window, so the application does
  // not update them and their effects stand still until a script calls this.
  static void UpdateWidget(CBaseWidget* widget) { widget->Update(); }
  // Moves the clock first, then lets the time manager bring its timers up to date, and updates the
  // audio manager last because it reads its time from one of them. In another order the sounds
  // would lag one step behind. Widgets are not touched: an effect shows the new time only after a
  // T.Update of its widget or a direct UpdateWidget.
  static void Advance(float ms) {
    g_ControlsRig->m_Clock += ms;
    g_ControlsRig->time.Update();
    g_ControlsRig->audio->Update();
  }
  // Lets a main window that was just set take part in the application before the pointer moves
  // over it. The button row calls this between SetMainWindow and MouseMove.
  static void AppUpdate() { g_ControlsRig->app->Update(); }
  static const wz::graphics::CFont* Font() { return &g_ControlsRig->font; }
  static wz::core::CTimer* Timer() { return g_ControlsRig->effectsTimer; }
  static wz::sound::CAudioManager* Audio() { return g_ControlsRig->audio.get(); }
  // Sends the move as a window message through the window holder, the way the platform's messages
  // arrive, so the hover state of a button and the reset of the cursor are tested along their real
  // path and not by calling a widget directly.
  static void MouseMove(int x, int y) {
    g_ControlsRig->app->GetWindowHolder().TranslateInputMessage(nullptr, win::MsgMouseMove, 0,
                                                                win::MakePointParam(x, y));
  }
  // Like RefCount, but for effects. After a widget has dropped a dead effect the count is 1, the
  // script's own value, and with one pointer value beside that it is 2.
  static int EffectRefs(const wz::gui::CEffect* effect) { return effect ? effect->GetRefCount() : -1; }
  // Reads the widget's own list, so a script can tell whether an effect is still attached. The
  // widget must not be null, because it is used without a check.
  static int EffectCount(const CBaseWidget* widget) { return static_cast<int>(widget->GetEffects().size()); }
  // Each call makes a new probe whose count starts at 0 and lets go of the one before. The
  // fixture's counted pointer keeps it alive whatever the script does with its value. The result
  // has the base type, so the script works with the bound slider class and knows nothing of the
  // probe.
  static wz::gui::CSliderWidget* Slider() {
    g_ControlsRig->m_Slider.reset(new GuiControlsSliderProbe());
    return g_ControlsRig->m_Slider.get();
  }
  // Gives -1 when no probe has been made, so a script that forgot to call T.Slider first cannot
  // mistake that for a slider that was not notified.
  static int Notified() { return g_ControlsRig->m_Slider ? g_ControlsRig->m_Slider->notified : -1; }
  // Works as Slider does, but hands the list the fixture's font, which the list needs in order to
  // keep lines.
  static wz::gui::CListWidget* List() {
    g_ControlsRig->m_List.reset(new GuiControlsListProbe(&g_ControlsRig->font));
    return g_ControlsRig->m_List.get();
  }
  static int ListNotified() { return g_ControlsRig->m_List ? g_ControlsRig->m_List->notified : -1; }
  // Returns its argument unchanged. What counts is the const in the result type: the script gets a
  // button from C++ that it may only read, so GetButtonState works on it and GetButtonStateInt is
  // refused.
  static const wz::gui::CButtonWidget* ConstButton(const wz::gui::CButtonWidget* button) { return button; }

 protected:
  // The members are destroyed in reverse order, and that order is needed. The probes go before the
  // font that the list points to, and the audio manager goes before the time manager that its
  // timer is attached to.
  wz::graphics::CFont font;  // no glyphs: lines are kept, their text has no width
  // Declared before the time manager, whose callback reads it, so it is initialised by the time
  // the first reading can happen. Advance is the one place that changes it.
  double m_Clock = 0.0;
  wz::core::CTimeManager time{[this] { return m_Clock; }};
  wz::core::CTimer* effectsTimer = nullptr;
  std::unique_ptr<wz::sound::CAudioManager> audio;
  // Counted and not unique pointers, because script values hold the same objects. Resetting one
  // gives up the fixture's share, and the probe goes when the last script value is collected too.
  boost::intrusive_ptr<GuiControlsSliderProbe> m_Slider;
  boost::intrusive_ptr<GuiControlsListProbe> m_List;

};

// Constructors that make a control of each class (an empty image for every image, no font).
const char* const kImage = "wz.gui.CImageWidget(IMG(), 'i', 0, 0)";
// The strings from here on are Lua expressions and not objects. Each use makes a new control, and
// they work only on a host where SetUp has defined IMG and T. The rows rely on the values inside:
// the label's text is read back as 'text' and the button's id as 'b'.
const char* const kLabel = "wz.gui.CLabelWidget(nil, 'text', 'l', 0, 0)";
const char* const kButton = "wz.gui.CButtonWidget(IMG(), nil, 'b', 0, 0)";
const char* const kCheckbox = "wz.gui.CCheckboxWidget(IMG(), IMG(), nil, 'check', 'c', 0, 0)";
const char* const kCombo = "wz.gui.CComboBoxWidget('co', 0, 0)";
const char* const kEdit = "wz.gui.CEditWidget(IMG(), IMG(), 'abc', nil, wz.gui.FloatInsets(), 'e', 0, 0)";
// The one control here that is given a real font. Without it AddLine would keep nothing, and the
// rows that expect two lines would see none.
const char* const kList = "wz.gui.CListWidget(IMG(), nil, T.Font(), 'li', 0, 0)";
const char* const kScroll = "wz.gui.CScrollWidget(IMG(), IMG(), IMG(), IMG(), true, 's', 0, 0)";
const char* const kSlider = "wz.gui.CSliderWidget(IMG(), IMG(), 'sl', 0, 0)";
const char* const kTable = "wz.gui.CTableWidget('t', 0, 0)";
const char* const kTab = "wz.gui.CTabWidget('ta', 0, 0)";
const char* const kRadio = "wz.gui.CRadioButtonGroupWidget('', '', nil, 'r', 0, 0)";
const char* const kProgress = "wz.gui.CProgressBarWidget('p', 0, 0)";

// One line of the control list. The name is without its wz.gui prefix, because the tests build the
// class path and the name of its pointer class from it: CListWidget becomes wz.gui.CListWidget and
// wz.gui.CListWidgetPtrT. The second field is the expression that makes one.
struct GuiControlClass {
  const char* name;
  const char* make;
};
// The list that the coverage test, the constructor test and the hostile sweep all walk, so a
// control entered here is taken up by all three. It is built on first use and then shared. The
// strings it points to are literals and live as long as the program.
const std::vector<GuiControlClass>& ControlClasses() {
  static const std::vector<GuiControlClass> classes = {
      {"CImageWidget", kImage},       {"CLabelWidget", kLabel},   {"CButtonWidget", kButton},
      {"CCheckboxWidget", kCheckbox}, {"CComboBoxWidget", kCombo}, {"CEditWidget", kEdit},
      {"CListWidget", kList},         {"CScrollWidget", kScroll}, {"CSliderWidget", kSlider},
      {"CTableWidget", kTable},       {"CTabWidget", kTab},       {"CRadioButtonGroupWidget", kRadio},
      {"CProgressBarWidget", kProgress}};
  return classes;
}

// A row is a script, the value it must give and, for a refusal, a piece of the expected report.
// When a script is refused the value comes from the function it stored in O, which shows the state
// left behind, and a refused row without O expects nil. The color rows read oddly until one knows
// that the four-argument Color takes alpha first: Color(1, 2, 3, 4) has alpha 1 and red 2, so C
// prints 2,3,4,1. A move to 100 over 1000 stands at 25 after 250.
std::vector<BindingGroup> EffectAndCursorRows() {
  return {
      {"wz.gui.CEffect",
       {
           {"local e = wz.gui.CEffect() return e.IsDead()", "false"},
           {"local e = wz.gui.CEffect() e.SetDead(true) return e.IsDead()", "true"},
           // Added, then dead: the widget drops it at its next update.
           {"local w = W('w', 0, 0) local e = wz.gui.CEffect() w.AddEffect(e) local before = T.Effects(w) "
            "T.Update(w) local kept = T.Effects(w) e.SetDead(true) T.Update(w) "
            "return before .. kept .. T.Effects(w) .. ' ' .. T.EffectRefs(e)",
            "110 1"},
           // The base's own InitWidget and UpdateWidget change nothing.
           {"local w = W('w', 0, 0) w.SetOffset(2, 3) local e = wz.gui.CEffect() e.InitWidget(w) e.UpdateWidget(w) "
            "return V(w.GetOffset()) .. ' ' .. tostring(e.IsDead())",
            "2,3 false"},
           {"local e = wz.gui.CEffect() O = function() return e.IsDead() end __const(e).SetDead(true)", "false",
            "const"},
           {"local e = wz.gui.CEffect() O = function() return e.IsDead() end e.InitWidget(nil)", "false",
            "Can't match"},
           {"return wz.gui.CEffect(1)", "nil", "Can't match constructor"},
       }},
      {"wz.gui.CEffectPtrT",
       {
           {"local e = wz.gui.CEffect() local p = wz.gui.CEffectPtrT(e) local q = wz.gui.CEffectPtrT(nil) q.swap(p) "
            "q.SetDead(true) return tostring(p.get()) .. ' ' .. tostring(e.IsDead()) .. ' ' .. T.EffectRefs(e)",
            "nil true 2"},
           {"local p = wz.gui.CEffectPtrT(nil) return p.IsDead()", "nil", "null object"},
       }},
      {"wz.gui.CPositionChangeEffect",
       {
           // Zero duration and delay: one update after AddEffect puts the widget on the target and
           // ends the effect.
           {"local w = W('w', 0, 0) w.SetOffset(1, 1) local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(30, 40), "
            "0, 0, nil) w.AddEffect(e) local before = V(w.GetOffset()) T.Update(w) "
            "return before .. ' ' .. V(w.GetOffset()) .. ' ' .. tostring(e.IsDead())",
            "1,1 30,40 true"},
           {"local w = W('w', 0, 0) local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(100, 0), 1000, 0, T.Timer()) "
            "w.AddEffect(e) T.Advance(250) T.Update(w) return V(w.GetOffset()) .. ' ' .. tostring(e.IsDead())",
            "25,0 false"},
           // A second InitWidget starts the move anew from its own time.
           {"local a = W('a', 0, 0) local b = W('b', 0, 0) "
            "local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(100, 0), 100, 0, T.Timer()) "
            "T.Advance(500) e.InitWidget(a) T.Advance(500) e.InitWidget(b) T.Advance(50) e.UpdateWidget(b) "
            "return V(b.GetOffset()) .. ' ' .. tostring(e.IsDead())",
            "50,0 false"},
           // Through the base's name the kind's own update runs.
           {"local w = W('w', 0, 0) local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(5, 6), 0, 0, nil) "
            "e.InitWidget(w) wz.gui.CEffect.UpdateWidget(e, w) return V(w.GetOffset())",
            "nil", "attempt to call"},
           {"local w = W('w', 0, 0) local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(5, 6), 0, 0, nil) "
            "local base = wz.gui.CEffectPtrT(e) base.InitWidget(w) base.UpdateWidget(w) "
            "return V(w.GetOffset()) .. ' ' .. tostring(base.IsDead())",
            "5,6 true"},
           {"return wz.gui.CPositionChangeEffect(wz.misc.FloatVector(1, 1), 0, 0, 'timer')", "nil",
            "Can't match constructor"},
       }},
      {"wz.gui.CPositionChangeEffectPtrT",
       {
           {"local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(1, 2), 0, 0, nil) "
            "local p = wz.gui.CPositionChangeEffectPtrT(e) local q = wz.gui.CPositionChangeEffectPtrT(nil) q.swap(p) "
            "local w = W('w', 0, 0) q.InitWidget(w) q.UpdateWidget(w) return tostring(p.get()) .. ' ' .. V(w.GetOffset())",
            "nil 1,2"},
       }},
      {"wz.gui.CColorChangeEffect",
       {
           // White to black over 1000 with delay 0: 127 per channel (127.5 cut) at 500.
           {"local w = W('w', 0, 0) w.SetColor(wz.graphics.Color(255, 255, 255, 255)) "
            "local e = wz.gui.CColorChangeEffect(wz.graphics.Color(0, 0, 0, 0), 1000, 0, T.Timer()) w.AddEffect(e) "
            "T.Advance(500) T.Update(w) local half = C(w.GetColor()) T.Advance(500) T.Update(w) "
            "return half .. ' ' .. C(w.GetColor()) .. ' ' .. tostring(e.IsDead())",
            "127,127,127,127 0,0,0,0 true"},
           {"local a = W('a', 0, 0) local b = W('b', 0, 0) b.SetColor(wz.graphics.Color(200, 200, 200, 200)) "
            "local e = wz.gui.CColorChangeEffect(wz.graphics.Color(0, 0, 0, 0), 100, 0, T.Timer()) "
            "T.Advance(500) e.InitWidget(a) T.Advance(500) e.InitWidget(b) T.Advance(50) e.UpdateWidget(b) "
            "return C(b.GetColor())",
            "100,100,100,100"},
           // Before the delay has passed nothing changes.
           {"local w = W('w', 0, 0) w.SetColor(wz.graphics.Color(10, 10, 10, 10)) "
            "local e = wz.gui.CColorChangeEffect(wz.graphics.Color(0, 0, 0, 0), 100, 300, T.Timer()) w.AddEffect(e) "
            "T.Advance(200) T.Update(w) return C(w.GetColor())",
            "10,10,10,10"},
           {"local w = W('w', 0, 0) local e = wz.gui.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 0, 0, nil) "
            "e.InitWidget(w) e.UpdateWidget(w) return C(w.GetColor())",
            "2,3,4,1"},
       }},
      {"wz.gui.CColorChangeEffectPtrT",
       {
           {"local e = wz.gui.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), 0, 0, nil) "
            "local p = wz.gui.CColorChangeEffectPtrT(e) local q = wz.gui.CColorChangeEffectPtrT(nil) p.swap(q) "
            "return tostring(p.get()) .. ' ' .. T.EffectRefs(q.get())",
            "nil 2"},
       }},
      {"wz.gui.CCursor",
       {
           {"return wz.gui.CCursor()", "nil", "attempt to call"},
           // The kind lasts until the next mouse move, which resets it when no handler sets it.
           {"local c = wz.gui.g_Cursor.Instance() c.SetCursor(2) local set = c.GetCursor() T.MouseMove(10, 10) "
            "return set .. ' ' .. c.GetCursor()",
            "2 0"},
           {"local c = wz.gui.g_Cursor.Instance() c.EnableCustomCursors(true) local on = c.IsCustomCursorsEnabled() "
            "c.EnableCustomCursors(false) return tostring(on) .. ' ' .. tostring(c.IsCustomCursorsEnabled())",
            "true false"},
           {"local c = wz.gui.g_Cursor.Instance() c.SetCursor(1) "
            "O = function() return wz.gui.g_Cursor.Instance().GetCursor() end __const(c).SetCursor(2)",
            "1", "const"},
           {"local c = __const(wz.gui.g_Cursor.Instance()) O = function() return 0 end c.GetCursor()", "0", "const"},
           {"return tostring(__const(wz.gui.g_Cursor.Instance()).IsCustomCursorsEnabled())", "false"},
       }},
      {"wz.gui.g_Cursor",
       {
           {"return __get_typeex(wz.gui.g_Cursor.Instance())", "wz.gui.CCursor"},
       }},
  };
}

// The constants are copied into std::string so that + can join them with the script pieces, which
// two plain literals do not allow. Some results need a word: FindLine gives 4294967295 for a
// missing line because -1 comes back as an unsigned 32-bit number; the expression 0 / 0 is NaN,
// which the scroll bar and the slider turn into 0; and a table row without cells gives "0,1", no
// columns and one row. GetButtonState is 3 for a disabled button.
std::vector<BindingGroup> ControlRows() {
  const std::string image = kImage, label = kLabel, button = kButton, checkbox = kCheckbox, combo = kCombo,
                    edit = kEdit, list = kList, scroll = kScroll, slider = kSlider, table = kTable, tab = kTab,
                    radio = kRadio, progress = kProgress;
  return {
      {"wz.gui.CImageWidget",
       {
           // A name takes the by-name constructor (a fresh image, scale 1); an image the other.
           {"local i = IMG() i.SetScale(3) local a = wz.gui.CImageWidget('id', 'w', 0, 0) "
            "local b = wz.gui.CImageWidget(i, 'v', 0, 0) return a.GetImage().GetScale() .. ' ' .. "
            "b.GetImage().GetScale() .. ' ' .. a.GetId().c_str() .. b.GetId().c_str()",
            "1 3 wv"},
           {"local w = " + image + " local i = IMG() i.SetScale(2) w.SetImage(i) local s = w.GetImage().GetScale() "
            "w.SetImage('other') return s .. ' ' .. w.GetImage().GetScale()",
            "2 2"},
           {"local w = " + image + " return __get_typeex(w.GetImage()) .. ' / ' .. __get_typeex(__const(w).GetImage())",
            "wz.graphics.CImage / wz.graphics.CImage const"},
           {"local w = " + image + " O = function() return w.GetImage().GetScale() end __const(w).SetImage(IMG())", "1",
            "const"},
           {"return wz.gui.CImageWidget()", "nil", "Can't match constructor"},
       }},
      {"wz.gui.CLabelWidget",
       {
           {"local l = wz.gui.CLabelWidget() return '[' .. l.GetId().c_str() .. '] ' .. __get_typeex(l)",
            "[] wz.gui.CLabelWidget owned"},
           // GetText is a const view of the label's text that follows a later SetText.
           {"local l = " + label + " local t = l.GetText() l.SetText('new') return __get_typeex(t) .. ' ' .. t.c_str()",
            "std.wstring const new"},
           {"local l = " + label + " l.ResizeToFitText(true) l.SetFontScale(2) return V(l.GetSize())", "0,0"},
           // Numbers for the justifications; a boolean too (true is 1).
           {"local l = " + label + " l.SetJustifications(wz.gui.JustifyLeft, wz.gui.JustifyBottom) "
            "l.SetJustifications(true, false) return l.GetText().c_str()",
            "text"},
           {"local l = " + label + " O = function() return l.GetText().c_str() end l.SetJustifications('x', 0)", "text",
            "Can't match"},
       }},
      {"wz.gui.CButtonWidget",
       {
           {"local c = wz.gui.CButtonWidget return c.StateNormal .. c.StateOver .. c.StatePressed .. c.StateDisabled",
            "0123"},
           {"local b = " + button + " return b.GetButtonState() .. b.GetButtonStateInt() .. ' ' .. b.GetId().c_str()",
            "00 b"},
           // The pointer over the button: both read 1; through a const button only GetButtonState.
           {"local b = " + button + " b.SetSize(40, 20) local win = wz.gui.CWindow() win.SetSize(320, 240) "
            "win.AddWidget(b) wz.core.g_Application.SetMainWindow(win) T.AppUpdate() T.MouseMove(5, 5) "
            "return b.GetButtonState() .. b.GetButtonStateInt() .. T.ConstButton(b).GetButtonState()",
            "111"},
           {"local b = " + button + " O = function() return b.GetButtonState() end T.ConstButton(b).GetButtonStateInt()",
            "0", "const"},
           {"local b = " + button + " b.DisableButton(true) local off = b.GetButtonState() b.DisableButton(false) "
            "return off .. b.GetButtonState()",
            "30"},
           {"local b = " + button + " b.SetText('go') b.SetLabelColor(wz.gui.CButtonWidget.StateOver, "
            "wz.graphics.Color(1, 2, 3)) b.OnButtonPressed() return b.GetButtonStateInt()",
            "0"},
           {"local l = wz.gui.CLabelWidget() local b = wz.gui.CButtonWidget(IMG(), l, 'b', 0, 0) b.SetText('go') "
            "return l.GetText().c_str() .. ' ' .. T.RefCount(l)",
            "go 3"},
       }},
      {"wz.gui.CCheckboxWidget",
       {
           {"local c = " + checkbox + " c.Check(true, false) local on = c.IsChecked() c.SetUnspecifiedState() "
            "return tostring(on) .. ' ' .. tostring(c.IsChecked())",
            "true false"},
           {"local c = " + checkbox + " c.OnCheckChanged() c.Check(1, 0) return c.IsChecked()", "true"},
       }},
      {"wz.gui.CComboBoxWidget",
       {
           // A combo box made by its constructor has no font until it is loaded: its list keeps no
           // lines, and selecting reaches the list only for an existing line or -1.
           {"local c = " + combo + " c.AddLine('a') c.SetLine(0, 'B') c.RemoveLine(0) "
            "return c.EnumLines() .. ' [' .. c.GetLine(0).c_str() .. '] ' .. c.FindLine('a')",
            "0 [] 4294967295"},
           {"local c = " + combo + " c.SelectLine(-5, false) c.SelectLine(-1, true) return c.GetSelectedLine()", "-1"},
           {"local c = " + combo + " c.ShowList(true) local shown = c.GetSize().Y c.ShowList(false) c.ClearLines() "
            "return tostring(shown >= c.GetSize().Y) .. ' ' .. c.EnumLines()",
            "true 0"},
       }},
      {"wz.gui.CEditWidget",
       {
           {"local e = " + edit + " local t = e.GetText() e.SetText('xyz') return __get_typeex(t) .. ' ' .. t.c_str()",
            "std.wstring const xyz"},
           {"local e = " + edit + " e.SetMaxChars(2) e.SetText('abcdef') e.SelectText(0, 1) "
            "e.SetTextJustification(wz.gui.JustifyRight) e.SetEditColors(0, wz.graphics.Color(1, 2, 3)) "
            "e.OnTextChanged() return e.GetText().c_str()",
            "ab"},
       }},
      {"wz.gui.CListWidget",
       {
           {"local c = wz.gui.CListWidget return c.ListColorTextNormal .. c.ListColorTextSelected .. "
            "c.ListColorTextOver .. c.ListColorSelection",
            "0123"},
           {"local l = " + list + " l.AddLine('a') l.AddLine('b') l.SetLine(0, 'A') "
            "return l.EnumLines() .. ' ' .. l.GetLine(0).c_str() .. ' ' .. l.FindLine('b') .. ' ' .. "
            "tostring(l.CalcHeightToFitLines(2) >= 0) .. ' ' .. l.GetScrollWidth()",
            "2 A 1 true 0"},
           {"local l = T.List() l.AddLine('a') l.SelectLine(0, true) local s = l.GetSelectedLine() l.SelectLine(-1, true) "
            "return s .. ' ' .. l.GetSelectedLine() .. ' ' .. T.ListNotified()",
            "0 -1 2"},
           {"local l = " + list + " l.SetListHeight(3) l.SetLineJustifications(-1, 1) "
            "l.SetListColors(wz.gui.CListWidget.ListColorSelection, wz.graphics.Color(1, 2, 3)) l.AddLine('x') "
            "l.RemoveLine(0) l.AddLine('y') l.ClearLines() l.OnLineSelected() return l.EnumLines()",
            "0"},
       }},
      {"wz.gui.CScrollWidget",
       {
           {"local s = " + scroll + " s.SetMaxValue(100) s.SetPageSize(10) s.SetValue(40) "
            "return s.GetValue() .. ' ' .. s.GetMaxValue() .. ' ' .. s.GetPageSize()",
            "40 100 10"},
           {"local s = " + scroll + " s.SetMaxValue(100) s.SetValue(0 / 0) s.OnValueChanged() return s.GetValue()",
            "0"},
       }},
      {"wz.gui.CSliderWidget",
       {
           // The notify flag is a bool: 1 is true, 0.9 false.
           {"local s = T.Slider() s.SetValue(0.5, 1) local a = s.GetValue() .. ' ' .. T.Notified() "
            "s.SetValue(0.25, 0.9) return a .. ' / ' .. s.GetValue() .. ' ' .. T.Notified()",
            "0.5 1 / 0.25 1"},
           {"local s = " + slider + " s.SetValue(0 / 0, false) s.OnValueChanged() return s.GetValue()", "0"},
       }},
      {"wz.gui.CTableWidget",
       {
           {"local t = " + table + " t.FitCells() t.SelectRow(-1) t.ClearTable() "
            "return V(t.GetCellsCount()) .. ' ' .. t.GetSelectedRow() .. ' ' .. tostring(t.GetCell(0, 0))",
            "0,0 -1 nil"},
           {"local s = wz.core.CSettings() assert(s.LoadXml('row.xml')) "
            "local t = " + table + " t.LoadRow(s.GetChild('r', false), s) local a, b = t.GetCell(0, 0), t.GetCell(1, 0) "
            "return V(t.GetCellsCount()) .. ' ' .. (a and a.GetId().c_str() or 'none') .. ' ' .. "
            "(b and b.GetId().c_str() or 'none')",
            "0,1 none none"},
       }},
      {"wz.gui.CTabWidget",
       {
           {"local t = " + tab + " t.SelectPanel(0) return t.EnumPanels() .. ' ' .. t.GetSelectedPanel() .. ' ' .. "
            "tostring(t.GetPanelContent(0)) .. ' ' .. tostring(t.GetPanelContent('none'))",
            "0 -1 nil nil"},
       }},
      {"wz.gui.CRadioButtonGroupWidget",
       {
           {"local r = " + radio + " r.Check(5) r.OnChangeChecked() return r.GetChecked()", "-1"},
       }},
      {"wz.gui.CProgressBarWidget",
       {
           {"local p = wz.gui.CProgressBarWidget() return '[' .. p.GetId().c_str() .. '] ' .. p.GetLayer() .. "
            "p.GetBroadcastMask()",
            "[] 00"},
           {"local p = " + progress + " p.SetImages(IMG(), IMG()) p.SetValue(0.5) p.SetValue(0 / 0) "
            "return p.GetId().c_str()",
            "p"},
       }},
  };
}

// The argument -2 means keep the type's value, while other values out of range are pulled to the
// nearest limit: balance 3 becomes 1, volume 150 becomes 100, priority -5 becomes 0, repeat count
// -5 becomes -1 and speed 20 becomes 10. A fade from 50 to 100 over 1000 reads 75 after 500. AM is
// one manager for the whole test, so a row that changes the type beep, as the one that sets 70
// does, must stand after the rows that read its first values.
std::vector<BindingGroup> SoundRows() {
  return {
      {"wz.sound.CAudioManager",
       {
           {"return wz.sound.CAudioManager()", "nil", "attempt to call"},
           {"return __get_typeex(wz.core.g_Application.GetAudioManager())", "wz.sound.CAudioManager"},
           {"return AM.Play('none', -2, -2, -2, -2, -2)", "0"},
           {"local a = AM.Play('beep', -2, -2, -2, -2, -2) local b = AM.Play('beep', -2, -2, -2, -2, -2) "
            "return tostring(a > 0 and b > a)",
            "true"},
           // -2 keeps the type's own values.
           {"local s = AM.Play('beep', -2, -2, -2, -2, -2) return AM.GetBalance(s) .. ' ' .. AM.GetVolume(s) .. ' ' .. "
            "AM.GetPriority(s) .. ' ' .. AM.GetRepeatCount(s) .. ' ' .. AM.GetSpeed(s)",
            "-0.5 40 3 2 1.5"},
           {"local s = AM.Play('beep', 3, 150, -5, -5, 20) return AM.GetBalance(s) .. ' ' .. AM.GetVolume(s) .. ' ' .. "
            "AM.GetPriority(s) .. ' ' .. AM.GetRepeatCount(s) .. ' ' .. AM.GetSpeed(s)",
            "1 100 0 -1 10"},
           {"return AM.GetVolume(999) .. AM.GetPriority(999) .. AM.GetRepeatCount(999) .. AM.GetBalance(999) .. "
            "AM.GetSpeed(999)",
            "00000"},
           {"local s = AM.Play('beep', 0, 50, 0, 0, 1) local ok = AM.SetVolume(s, 80, 0, 0) "
            "return tostring(ok) .. ' ' .. AM.GetVolume(s)",
            "true 80"},
           {"local s = AM.Play('beep', 0, 50, 0, 0, 1) AM.SetVolume(s, 100, 1000, 0) local at0 = AM.GetVolume(s) "
            "T.Advance(500) local mid = AM.GetVolume(s) T.Advance(600) return at0 .. ' ' .. mid .. ' ' .. AM.GetVolume(s)",
            "50 75 100"},
           // A string takes the sound-type overload: later plays start from it.
           {"local ok = AM.SetVolume('beep', 70, 0, 0) local s = AM.Play('beep', -2, -2, -2, -2, -2) "
            "return tostring(ok) .. ' ' .. AM.GetVolume(s) .. ' ' .. tostring(AM.SetVolume('none', 1, 0, 0))",
            "true 70 false"},
           {"return tostring(AM.SetVolume(12345, 10, 0, 0))", "false"},
           {"AM.SetGlobalVolume(-5) local low = AM.GetGlobalVolume() AM.SetGlobalVolume(60) "
            "return low .. ' ' .. AM.GetGlobalVolume()",
            "0 60"},
           {"AM.SetGroupVolume('sfx', 30) return AM.GetGroupVolume('sfx') .. ' ' .. AM.GetGroupVolume('unknown')",
            "30 100"},
           // A stopped sound ends at the manager's next update; its id is then unknown.
           {"local s = AM.Play('beep', -2, -2, -2, -2, -2) local first = AM.Stop(s, 0) T.Advance(1) "
            "return tostring(first) .. ' ' .. tostring(AM.Stop(s, 0)) .. ' ' .. AM.GetVolume(s)",
            "true false 0"},
           {"local s = AM.Play('beep', -2, -2, -2, -2, -2) AM.StopAll(0) T.Advance(1) return tostring(AM.Stop(s, 0))",
            "false"},
           {"local s = AM.Play('beep', -2, -2, -2, -2, -2) AM.PauseAll(true) AM.PauseAll(false) "
            "return tostring(AM.Stop(s, 0))",
            "true"},
           // The application's manager seen as const: readers work, the rest is refused.
           {"local m = __const(wz.core.g_Application).GetAudioManager() return m.GetGlobalVolume() .. ' ' .. "
            "m.GetGroupVolume('x')",
            "100 100"},
           {"local m = __const(wz.core.g_Application).GetAudioManager() O = function() return m.GetGlobalVolume() end "
            "m.SetGlobalVolume(5)",
            "100", "const"},
           {"local m = __const(wz.core.g_Application).GetAudioManager() O = function() return 1 end "
            "m.Play('x', 0, 0, 0, 0, 0)",
            "1", "const"},
       }},
  };
}

// Gathers written and generated rows in one list, runs them, then hands the same list to the
// coverage check. A name is therefore covered by either kind of row, and the generated ones must
// be in the list before that check.
TEST_F(GuiControlsTable, EveryBoundNameGivesItsResult) {
  std::vector<BindingGroup> all = EffectAndCursorRows();
  for (BindingGroup& group : ControlRows()) all.push_back(group);
  for (BindingGroup& group : SoundRows()) all.push_back(group);
  // Adds rows for what a control reaches from elsewhere: the names of CWidget through the control,
  // and the control's own names through its pointer class, here made from a new control.
  for (const GuiControlClass& control : ControlClasses()) {
    const std::string path = std::string("wz.gui.") + control.name;
    all.push_back(ReachedNames(path, "wz.gui.CWidget", control.make));
    all.push_back(ReachedNames(path + "PtrT", path, std::string("wz.gui.") + control.name + "PtrT(" +
                                                                 control.make + ")"));
    // After the swap p holds null and q holds the control, so p.get() prints nil. The count is 2:
    // the script value o and the pointer q. A swap that copied instead of exchanging would show up
    // as 3.
    const std::string ptr = path + "PtrT";
    all.push_back({ptr,
                   {{"local o = " + std::string(control.make) + " local p = " + ptr + "(o) local q = " + ptr +
                         "(nil) q.swap(p) return tostring(p.get()) .. ' ' .. T.RefCount(q.get())",
                     "nil 2"}}});
  }
  // The same for the effects, written out because they are not in the control list: each kind
  // reaches the names of CEffect, and each pointer class those of the effect it points to.
  // Duration and delay are 0 and the timer is nil, so no clock is needed.
  all.push_back(ReachedNames("wz.gui.CPositionChangeEffect", "wz.gui.CEffect",
                               "wz.gui.CPositionChangeEffect(wz.misc.FloatVector(0, 0), 0, 0, nil)"));
  all.push_back(ReachedNames("wz.gui.CColorChangeEffect", "wz.gui.CEffect",
                               "wz.gui.CColorChangeEffect(wz.graphics.Color(0, 0, 0), 0, 0, nil)"));
  all.push_back(ReachedNames("wz.gui.CEffectPtrT", "wz.gui.CEffect", "wz.gui.CEffectPtrT(wz.gui.CEffect())"));
  all.push_back(ReachedNames("wz.gui.CPositionChangeEffectPtrT", "wz.gui.CPositionChangeEffect",
                               "wz.gui.CPositionChangeEffectPtrT(wz.gui.CPositionChangeEffect(wz.misc.FloatVector(0, "
                               "0), 0, 0, nil))"));
  all.push_back(ReachedNames("wz.gui.CColorChangeEffectPtrT", "wz.gui.CColorChangeEffect",
                               "wz.gui.CColorChangeEffectPtrT(wz.gui.CColorChangeEffect(wz.graphics.Color(0, 0, 0), "
                               "0, 0, nil))"));
  ExpectRows(all);
  // The paths come from the shared header and name the part of wz.gui that this test answers for.
  // Bind a new name under one of them and it needs a row above as well.
  for (const char* path : kGuiPartTwoPaths) ExpectEveryNameCovered(path, all);
  ExpectEveryNameCovered("wz.sound", all);
}

// Only the label and the progress bar are made without arguments.
TEST_F(GuiControlsTable, OnlyLabelAndProgressBarHaveArgumentlessConstructors) {
  for (const GuiControlClass& control : ControlClasses()) {
    const std::string name = control.name;
    // True for the two classes that may be made without arguments. For them the result is an owned
    // value with no report, and for the rest it is nil with exactly one report.
    const bool none = name == "CLabelWidget" || name == "CProgressBarWidget";
    SCOPED_TRACE(name);
    EXPECT_EQ(Eval("return __get_typeex(wz.gui." + name + "())"), none ? "wz.gui." + name + " owned" : "nil");
    // Taken right after the first Eval, so that the count belongs to the call without arguments
    // and not to the full constructor tried below it.
    const std::vector<std::string> reports = TakeReports();
    EXPECT_EQ(reports.size(), none ? 0u : 1u);
    EXPECT_EQ(Eval("return __get_typeex(" + std::string(control.make) + ")"), "wz.gui." + name + " owned");
  }
}

// Every method of the effects, the cursor, each control and the manager with wrong types, nil,
// NaN, huge numbers, a const object, another class, and objects whose C++ side is gone or empty,
// in each position: each call is refused or harmless and the host goes on.
TEST_F(GuiControlsTable, HostileArgumentsNeverBreakTheHost) {
  // Prepares three worn-out things: a widget that was added to a parent, removed and swept by the
  // parent's update, an effect already marked dead, and the id of a sound that has ended. They are
  // globals because each swept call is a script of its own and could not see locals of this one.
  ASSERT_TRUE(Run("SWEPT = W('swept', 0, 0) local p = W('p', 0, 0) p.AddWidget(SWEPT) p.RemoveWidget(SWEPT) T.Update(p) "
                  "DEAD = wz.gui.CEffect() DEAD.SetDead(true) "
                  "ENDED = AM.Play('beep', -2, -2, -2, -2, -2) AM.Stop(ENDED, 0) T.Advance(1)"));
  // These are expressions and not values, pasted into the text of each call. Those that make
  // something make it anew for each use, while SWEPT, DEAD and ENDED name the same thing
  // throughout. Note that 0 / 0 is NaN in Lua and not an error.
  const std::vector<std::string> hostile = {"nil",   "'x'",   "0 / 0",   "1e300", "-1e300", "__const(W('c', 0, 0))",
                                            "IMG()", "SWEPT", "DEAD",    "ENDED", "wz.gui.CWidgetPtrT(nil)"};
  for (const GuiControlClass& control : ControlClasses()) {
    SCOPED_TRACE(control.name);
    // The result has to be above zero so that a sweep that found nothing to call, for example
    // after a class was renamed, fails instead of passing quietly.
    EXPECT_GT(SweepHostileArguments(std::string("wz.gui.") + control.name, control.make, hostile), 0);
  }
  EXPECT_GT(SweepHostileArguments("wz.gui.CEffect", "wz.gui.CEffect()", hostile), 0);
  EXPECT_GT(SweepHostileArguments("wz.gui.CPositionChangeEffect",
                                  "wz.gui.CPositionChangeEffect(wz.misc.FloatVector(1, 1), 10, 0, T.Timer())", hostile),
            0);
  EXPECT_GT(SweepHostileArguments("wz.gui.CColorChangeEffect",
                                  "wz.gui.CColorChangeEffect(wz.graphics.Color(1, 1, 1), 10, 0, T.Timer())", hostile),
            0);
  // Sweeps the shared manager itself, not a fresh one, so the settings of AM are unknown from here
  // to the end of this test. Nothing below reads them.
  EXPECT_GT(SweepHostileArguments("wz.sound.CAudioManager", "AM", hostile), 0);
  // A control value through a pointer value holding null is refused.
  for (const GuiControlClass& control : ControlClasses()) {
    const std::string ptr = std::string("wz.gui.") + control.name + "PtrT(nil)";
    // Each method is called with no arguments, even those that need some. The one report must
    // still speak of the null object, which shows that the pointer is checked before the arguments
    // are matched.
    for (const std::string& method : MethodNames(std::string("wz.gui.") + control.name)) {
      SCOPED_TRACE(ptr + "." + method);
      Run("local p = " + ptr + " p." + method + "()");
      const std::vector<std::string> reports = TakeReports();
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find("null object"), std::string::npos) << reports[0];
    }
  }
  // Puts each hostile value where a constructor expects an image, a font, a label, insets, a
  // position or a time. Some pairs are valid, such as nil for a font or 'x' for an image name, so
  // the outcome is not checked, only that the host still answers afterwards.
  for (const std::string& value : hostile) {
    for (const char* ctor :
         {"wz.gui.CImageWidget(%, 'w', 0, 0)", "wz.gui.CLabelWidget(%, 't', 'l', 0, 0)",
          "wz.gui.CButtonWidget(IMG(), %, 'b', 0, 0)", "wz.gui.CListWidget(IMG(), %, nil, 'l', 0, 0)",
          "wz.gui.CEditWidget(IMG(), IMG(), 'a', nil, %, 'e', 0, 0)", "wz.gui.CProgressBarWidget('p', %, 0)",
          "wz.gui.CPositionChangeEffect(%, 0, 0, nil)", "wz.gui.CColorChangeEffect(wz.graphics.Color(1, 1, 1), %, 0, %)",
          "wz.gui.CEffectPtrT(%)", "wz.gui.CButtonWidgetPtrT(%)"}) {
      std::string code = ctor;
      // Replaces each % in turn, since one template has two. With 1e300 the color effect becomes
      // CColorChangeEffect(wz.graphics.Color(1, 1, 1), 1e300, 0, 1e300). The search starts from
      // the front each time, so a hostile value that contained a % itself would keep the loop
      // going forever.
      for (std::size_t at; (at = code.find('%')) != std::string::npos;) code.replace(at, 1, value);
      SCOPED_TRACE(code);
      Run("local o = " + code);
      // Throws the reports away, so those of one constructor do not pile up into the next round.
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // Lets go of the swept widget and the dead effect and collects while the test is still running,
  // so trouble in their destruction shows here and not in the teardown. ENDED is a plain number
  // and needs no release.
  Run("SWEPT = nil DEAD = nil GC()");
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// Random statements that make widgets and effects, add them, remove them, update and collect:
// every object is held by its counts, so none is deleted twice or used after its deletion
// (ASan).
TEST_F(GuiControlsTable, RandomOwnershipStatementsKeepCounts) {
  // Globals again, because each random statement is a script of its own. PICK returns nil for an
  // empty table, where math.random(0) would raise an error, and each statement that uses it tests
  // for nil first. ROOT is never put into WS, so no statement adds it below another widget.
  ASSERT_TRUE(Run("WS = {} ES = {} ROOT = W('root', 0, 0) "
                  "function PICK(t) if #t == 0 then return nil end return t[math.random(#t)] end"));
  // Each statement is complete in itself and does nothing when it finds nothing to work on, so
  // they can run in any order. The test w ~= c keeps a widget from being added to itself, but a
  // longer loop is still possible: with b already below a, picking b as parent and a as child is
  // refused by the engine. One effect may also end up on several widgets at once.
  const std::vector<std::string> statements = {
      "WS[#WS + 1] = " + std::string(kLabel),
      "WS[#WS + 1] = " + std::string(kButton),
      "WS[#WS + 1] = " + std::string(kList),
      "WS[#WS + 1] = W('w', 0, 0)",
      "ES[#ES + 1] = wz.gui.CEffect()",
      "ES[#ES + 1] = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(3, 4), 0, 0, nil)",
      "ES[#ES + 1] = wz.gui.CColorChangeEffect(wz.graphics.Color(1, 2, 3), 20, 0, T.Timer())",
      "local w = PICK(WS) if w then ROOT.AddWidget(w) end",
      "local w, c = PICK(WS), PICK(WS) if w and c and w ~= c then w.AddWidget(c) end",
      "local w = PICK(WS) if w then ROOT.RemoveWidget(w) end",
      "local w, e = PICK(WS), PICK(ES) if w and e then w.AddEffect(e) end",
      "local e = PICK(ES) if e then ROOT.AddEffect(e) end",
      "local e = PICK(ES) if e then e.SetDead(true) end",
      "local w = PICK(WS) if w then w.RemoveAllEffects() w.RemoveAllWidgets() end",
      "if #WS > 0 then table.remove(WS, math.random(#WS)) end",
      "if #ES > 0 then table.remove(ES, math.random(#ES)) end",
      "T.Update(ROOT)",
      "T.Advance(7)",
      "collectgarbage()",
      "local w = PICK(WS) if w then local p = wz.gui.CWidgetPtrT(w) w = nil collectgarbage() p.SetOffset(1, 1) end",
      "local e = PICK(ES) local w = PICK(WS) if e and w then e.InitWidget(w) e.UpdateWidget(w) end",
  };
  // A fixed seed here and one for Lua below, so a failing sequence can be run again. This
  // generator picks the statements and Lua's picks the widgets and effects inside them. The
  // sequence of mt19937 is set by the C++ standard and so is the same on each platform.
  std::mt19937 random(49);
  ASSERT_TRUE(Run("math.randomseed(49)"));
  // With 21 statements, 2000 rounds run each about 95 times, enough to mix deep trees, shared
  // effects and collections.
  for (int i = 0; i < 2000; ++i) {
    const std::string& statement = statements[random() % statements.size()];
    SCOPED_TRACE(statement);
    // The only refusal: a widget added below itself.
    if (!Run(statement)) {
      for (const std::string& report : TakeReports()) EXPECT_NE(report.find("below itself"), std::string::npos) << report;
    }
  }
  // Inside the loop reports are read only after a statement that failed. This catches what was
  // left by statements that succeeded and still reported something.
  for (const std::string& report : TakeReports()) EXPECT_NE(report.find("below itself"), std::string::npos) << report;
  // Drops the last references and collects, so what remains of the trees and effects is destroyed
  // now, in whatever order the collector picks.
  ASSERT_TRUE(Run("WS = nil ES = nil ROOT = nil GC()"));
  EXPECT_EQ(Eval("return 1 + 1"), "2");
}

// A widget added below itself (or below one of its children) is refused: the tree stays a tree.
TEST_F(GuiControlsTable, AWidgetIsNeverAddedBelowItself) {
  // The second AddWidget would close a loop from a to b and back. After the refusal O updates a,
  // which would never return if the loop had been made, and then finds that b still has no
  // children.
  EXPECT_EQ(Eval("local a = W('a', 0, 0) local b = W('b', 0, 0) a.AddWidget(b) O = function() "
                 "T.Update(a) local it = b.GetWidgets() return tostring(it.IsEnd()) end b.AddWidget(a)"),
            "true");
  std::vector<std::string> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("below itself"), std::string::npos) << reports[0];
  // The shortest loop, a widget added to itself. It too leaves the widget without children and
  // gives exactly one report.
  EXPECT_EQ(Eval("local a = W('a', 0, 0) O = function() T.Update(a) return tostring(a.GetWidgets().IsEnd()) end "
                 "a.AddWidget(a)"),
            "true");
  reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
}

// The pixels of the last frame DrawWindow drew, as 0xRRGGBB.
std::vector<std::uint32_t> g_ControlPixels;
// The width of the grabbed picture, needed to find a row in the flat pixel array. The renderer
// fills it in together with the pixels, so both are meaningful only after a DrawWindow that
// returned true.
int g_ControlPixelsWidth = 0;
// Draws one window as a frame of its own and copies the result back. Any step that fails ends it
// with false, which the script turns into an error through assert. The caller must have updated
// the window before, because nothing here does that.
bool DrawWindow(CBaseWidget* window) {
  wz::graphics::CRenderer* renderer = wz::core::GetApplication()->GetRenderer();
  if (!renderer->BeginScene()) return false;
  window->Draw(*renderer);
  if (!renderer->EndScene()) return false;
  int height = 0;
  return renderer->GrabBackBuffer(g_ControlPixels, g_ControlPixelsWidth, height, wz::misc::Rect<int>());
}
// Rows lie one after another, so in a picture 320 wide the pixel (55, 15) has the index 15 * 320 +
// 55 = 4855. The mask removes the top byte, the alpha, so that only the color is compared. A
// position past the end of the array throws through at, while an x beyond the width would land in
// the next row.
unsigned ControlPixel(int x, int y) {
  return g_ControlPixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(g_ControlPixelsWidth) + x) &
         0xFFFFFFu;
}
// Looks the font up at each call and keeps no pointer, so it can be bound at any time. It gives a
// useful result only once the resources with the id f are loaded.
const wz::graphics::CFont* ResourceFont() { return wz::core::GetApplication()->GetResourceManager()->GetFont(L"f"); }

// A script builds a window holding every control, each with pictures of its own colour, and the
// window draws them on the offscreen device where the script placed them.
TEST_F(GuiControlsTable, AWindowOfEveryControlDraws) {
  // Colors are written as alpha, red, green, blue, fully opaque. Each name serves three times: as
  // the file name, as the resource id, and as the image name used in the script.
  const std::vector<std::pair<const char*, std::uint32_t>> colours = {
      {"red", 0xFFFF0000u},    {"green", 0xFF00FF00u}, {"blue", 0xFF0000FFu}, {"yellow", 0xFFFFFF00u},
      {"magenta", 0xFFFF00FFu}, {"cyan", 0xFF00FFFFu},  {"gray", 0xFF808080u}, {"white", 0xFFFFFFFFu}};
  std::string images;
  for (const auto& colour : colours) {
    // A picture of 8 by 8 needs 64 equal pixels. The size returns in the sample points below: some
    // parts of controls are drawn at the size of their picture and not stretched, so those must be
    // sampled within 8 pixels of the edge.
    WritePng(folder / (std::string(colour.first) + ".png"), 8, 8, std::vector<std::uint32_t>(64, colour.second));
    images += std::string("<image id=\"") + colour.first + "\" file=\"" + colour.first + ".png\"/>";
  }
  // A glyph picture that is white all over, so whatever cell the layout cuts out for a letter is a
  // solid block and easy to count.
  WritePng(folder / "glyphs.png", 300, 12, std::vector<std::uint32_t>(300 * 12, 0xFFFFFFFFu));
  std::ofstream(folder / "font.xml") << XmlDecl(LayoutFontXml());
  // Equal to the size of the screen mode, so positions are not scaled and the sample points can be
  // read straight from the numbers in the script.
  app->GetRenderer()->SetSourceResolution(320, 240);
  wz::core::CSettings resources;
  ASSERT_TRUE(resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources>" + images +
                                      "<image id=\"glyphs\" file=\"glyphs.png\"/>"
                                      "<font id=\"f\" file=\"font.xml\" image=\"glyphs\"/></resources>"));
  // Must come before the script, which asks for the font and names the images. The check after it
  // gives a clear failure if the font did not load, where the script would otherwise go on with a
  // nil font.
  app->GetResourceManager()->LoadResources(resources);
  ASSERT_NE(ResourceFont(), nullptr);
  lua->Register(sbind::CreateNamespace("D")
                    ->AddFunction(sbind::NewFunctionClass("Draw", &DrawWindow))
                    ->AddFunction(sbind::NewFunctionClass("Pixel", &ControlPixel))
                    ->AddFunction(sbind::NewFunctionClass("Font", &ResourceFont)));
  // place sets offset and size and returns the control, so the label can be adjusted afterwards.
  // The progress bar gets the value 1, so its fill reaches across its whole width and the sample
  // at x 30 finds it. WIN and PX are globals because the checks below are scripts of their own.
  // The update comes before the draw so that the new children are in place.
  ASSERT_TRUE(Run(
      "local I = wz.graphics.CImage local F = D.Font() "
      "WIN = wz.gui.CWindow() WIN.SetSize(320, 240) "
      "local function place(w, x, y, width, height) w.SetOffset(x, y) w.SetSize(width, height) WIN.AddWidget(w) "
      "return w end "
      "place(wz.gui.CImageWidget('red', 'image', 0, 0), 0, 0, 30, 30) "
      "place(wz.gui.CButtonWidget(I('green'), nil, 'button', 0, 0), 40, 0, 30, 30) "
      "place(wz.gui.CCheckboxWidget(I('blue'), I('blue'), F, '', 'check', 0, 0), 80, 0, 30, 30) "
      "place(wz.gui.CEditWidget(I('yellow'), I('yellow'), '', F, wz.gui.FloatInsets(), 'edit', 0, 0), 120, 0, 30, 30) "
      "place(wz.gui.CListWidget(I('magenta'), nil, F, 'list', 0, 0), 160, 0, 30, 30) "
      "place(wz.gui.CScrollWidget(I('cyan'), I('cyan'), I('cyan'), I('cyan'), true, 'scroll', 0, 0), 200, 0, 30, 60) "
      "place(wz.gui.CSliderWidget(I('gray'), I('gray'), 'slider', 0, 0), 240, 0, 60, 30) "
      "local p = wz.gui.CProgressBarWidget('progress', 0, 0) p.SetImages(I('white'), I('white')) p.SetValue(1) "
      "place(p, 0, 100, 60, 30) "
      "local l = place(wz.gui.CLabelWidget(F, 'AAAAAAAAAA', 'label', 0, 0), 80, 100, 100, 30) "
      "l.SetJustifications(wz.gui.JustifyLeft, wz.gui.JustifyTop) "
      "place(wz.gui.CComboBoxWidget('combo', 0, 0), 0, 160, 30, 30) "
      "place(wz.gui.CTableWidget('table', 0, 0), 40, 160, 30, 30) "
      "place(wz.gui.CTabWidget('tab', 0, 0), 80, 160, 30, 30) "
      "place(wz.gui.CRadioButtonGroupWidget('', '', F, 'radio', 0, 0), 120, 160, 30, 30) "
      "T.Update(WIN) assert(D.Draw(WIN)) "
      "function PX(x, y) return string.format('%06X', D.Pixel(x, y)) end"));
  // A picture or font that was not found would be reported here, before the pixel checks fail with
  // less to go on.
  EXPECT_TRUE(TakeReports().empty());
  // Each control's own colour inside its place (the check box's box, the slider's track and the
  // scroll bar's track at their pictures' own 8 pixels); the background between them stays black.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PX(15, 15)", "FF0000"},  {"PX(55, 15)", "00FF00"},  {"PX(83, 3)", "0000FF"}, {"PX(135, 15)", "FFFF00"},
      {"PX(175, 15)", "FF00FF"}, {"PX(204, 30)", "00FFFF"}, {"PX(270, 3)", "808080"}, {"PX(30, 115)", "FFFFFF"},
      {"PX(35, 15)", "000000"},  {"PX(310, 200)", "000000"}};
  // PX returns six uppercase hex digits without a prefix, so (55, 15), inside the button placed at
  // 40 and 30 wide, must read 00FF00.
  for (const auto& check : expected) EXPECT_EQ(Eval("return " + check.first), check.second) << check.first;
  // The label's white glyphs start at its left edge.
  EXPECT_EQ(Eval("local n = 0 for x = 80, 180 do for y = 100, 130 do if D.Pixel(x, y) == 0xFFFFFF then n = n + 1 end "
                 "end end return tostring(n > 20)"),
            "true");
  // The four controls without pictures are in the tree.
  EXPECT_EQ(Eval("local t = {} for _, id in ipairs({'combo', 'table', 'tab', 'radio'}) do "
                 "t[#t + 1] = WIN.GetWidget(id).GetId().c_str() end return table.concat(t, ' ')"),
            "combo table tab radio");
}

// A widget one host made, handed to another host's effect: the effect only reads and sets the
// widget it is given and keeps nothing of it, so the widget outlives its host's end unharmed.
wz::gui::CWidgetPtrT g_HandedWidget;
// Copies the counted pointer into a global, which belongs to no host. This is the reference that
// keeps the widget alive after its own host has ended.
void HandWidget(const wz::gui::CWidgetPtrT& widget) { g_HandedWidget = widget; }
// Returns a copy, so the host that takes the widget holds a reference of its own until it collects
// the value.
wz::gui::CWidgetPtrT HandedWidget() { return g_HandedWidget; }

TEST_F(GuiControlsTable, EffectsTakeAWidgetOfAnotherHost) {
  // Held by a pointer so that this host can be ended in the middle of the test, while the
  // fixture's host goes on.
  auto level = std::make_unique<wz::lua::CLua>(L"controls_other", false);
  wz::bindings::RegisterFrameworkBindings(*level);
  // Takes the base class of the hosts and registers the same two functions on each, so one side
  // can give and the other take through the shared global.
  auto hand = [](sbind::CHost& host) {
    host.Register(sbind::CreateNamespace("H")
                      ->AddFunction(sbind::NewFunctionClass("Give", &HandWidget))
                      ->AddFunction(sbind::NewFunctionClass("Take", &HandedWidget)));
  };
  hand(*level);
  hand(*lua);
  ASSERT_TRUE(level->Run(std::string("H.Give(wz.gui.CWidget('theirs', 0, 0))")));
  // With duration 0 one InitWidget and one UpdateWidget put the widget on the target at once. The
  // color reads back as 2,3,4,1 because the first of the four arguments is alpha.
  EXPECT_EQ(Eval("local w = H.Take() local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(9, 8), 0, 0, nil) "
                 "e.InitWidget(w) e.UpdateWidget(w) local c = wz.gui.CColorChangeEffect(wz.graphics.Color(1, 2, 3, 4), "
                 "0, 0, nil) c.InitWidget(w) c.UpdateWidget(w) return V(w.GetOffset()) .. ' ' .. C(w.GetColor())"),
            "9,8 2,3,4,1");
  // Ends the host that made the widget. The collection on the remaining host then destroys the two
  // effects that worked on it, so the widget has to outlast both its maker and its effects.
  level.reset();
  ASSERT_TRUE(Run("GC()"));
  // Uses the widget once more after that. The id shows that it is the same object and the offset
  // that it can still be changed.
  EXPECT_EQ(Eval("local w = H.Take() local e = wz.gui.CPositionChangeEffect(wz.misc.FloatVector(1, 1), 0, 0, nil) "
                 "e.InitWidget(w) e.UpdateWidget(w) return w.GetId().c_str() .. ' ' .. V(w.GetOffset())"),
            "theirs 1,1");
  EXPECT_TRUE(TakeReports().empty());
  // Releases the widget while the application is still running. The global would otherwise hold it
  // until the program ends, past the fixture that it was made in.
  g_HandedWidget.reset();
}

// A level host has its own wz.gui and wz.sound; the cursor is one object for every host.
TEST_F(GuiControlsTable, EveryHostSeesTheSameCursor) {
  // A local object, so it is destroyed when the test body ends and before TearDown takes down the
  // fixture's own host.
  wz::lua::CLua level(L"controls_level", false);
  wz::bindings::RegisterFrameworkBindings(level);
  // Changes two things of different kinds from the first host: the state of the shared C++ cursor,
  // and an entry in this host's own Lua table for the button class.
  ASSERT_TRUE(Run("wz.gui.g_Cursor.Instance().SetCursor(1) wz.gui.CButtonWidget.StateOver = 9"));
  // The level host sees the cursor at 1, so it has the same object, but StateOver is still 1 and
  // not 9, so its class table is its own. It then sets the cursor to 2 for the check in the other
  // direction.
  ASSERT_TRUE(level.Run(std::string(
      "assert(wz.gui.g_Cursor.Instance().GetCursor() == 1) assert(wz.gui.CButtonWidget.StateOver == 1) "
      "assert(wz.sound.CAudioManager ~= nil) wz.gui.g_Cursor.Instance().SetCursor(2)")));
  EXPECT_EQ(Eval("return wz.gui.g_Cursor.Instance().GetCursor()"), "2");
  // The same identity on the C++ side: two calls give one address and not a new cursor each time.
  EXPECT_EQ(&wz::gui::CCursor::Instance(), &wz::gui::CCursor::Instance());
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace wz::test
