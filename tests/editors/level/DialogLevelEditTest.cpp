// The level properties dialog on the game folder's layout, run modally over a parent window: what
// opening shows (numbers, the build effect's line, a background the list lacks), the edits'
// commits on leaving them (clamped colour channels, texts that are no number, a direction too
// short, the id and name rules), and Cancel restoring every value the dialog, the bonus windows
// and the script window changed, with one preview reload; OK keeping them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "editors/level/dialogs/LevelEdit.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "framework/base/TextConv.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace {

using q5::le::CDialogLevelEdit;
using q5::le::CDialogLevelEditPtrT;
using Dialog = CDialogLevelEdit;

// Holds one level with known values and opens a fresh dialog on it for each Show. The dialog
// writes into this level while it is open, so a step can read both the edits and the level, and
// the checks after Show see what OK or Cancel left. Counters, messages and handlers carry over
// from one Show to the next within a test.
class LevelDialogTest : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    for (const wchar_t* file : {L"properties/backgrounds.xml", L"properties/Templates.xml",
                                L"properties/brick_possible_effects.xml",
                                L"properties/random_bonus_possible_effects.xml", L"properties/bonuses.xml"})
      LoadFile(file);
    level.SetId(L"level one");
    level.SetName(L"First");
    level.SetBackground(L"demo");
    q5::le::CLevelContent& content = level.GetContent();
    // Red, green, blue, alpha. The four differ, so an edit wired to the wrong channel shows up as
    // a wrong number.
    content.SetColor(wz::graphics::Color(10, 20, 30, 200));
    content.SetDirection(wz::misc::Vector<float>(0.5f, -1.25f));
    // The fraction matters: opening shows "2", and the level must still hold 2.75 after Cancel,
    // which proves that the shortened text is not written back.
    content.SetShadowDistance(2.75f);
    content.SetShadowAlpha(90);
    content.minBricksForWarp = 4;
    content.script = "start()";
    content.brickBonus = {{L"demo_fast", 10.0f}};
    content.changeEffect = L"demo_ring";
  }

  // Opens the dialog; `step` acts on it in its loop and ends it. Other windows opened over it
  // run `onWindow` by their id, or are recorded and closed as a message.
  int Show(const std::function<void(Dialog&)>& step) {
    // Each call makes a new dialog, so a test may show several in turn on the same level. The
    // callback stands in for the preview reload and only counts.
    dialog = new Dialog(level, [this] { ++reloads; });
    return Run(dialog, L"dialog_level_edit", [this, step] { step(*dialog); },
               [this](wz::gui::CBaseWindow& window) {
                 // Null for a window that is not a CWindow. Such a window is closed as a message
                 // even if a handler has its id.
                 auto* plain = dynamic_cast<wz::gui::CWindow*>(&window);
                 const auto found = onWindow.find(window.GetId());
                 if (plain && found != onWindow.end()) {
                   // The handler has to end the window itself, here by pressing its OK button,
                   // because this path returns without EndModal.
                   found->second(*plain);
                   return;
                 }
                 messages.push_back(window.GetId());
                 window.EndModal(1);
               });
  }
  // Types the text into the edit and leaves it.
  static void Enter(Dialog& d, int edit, const std::wstring& text) {
    // A failed ASSERT leaves only this function; the step that called it goes on.
    ASSERT_NE(d.GetEdit(edit), nullptr) << edit;
    wz::test::TypeInto(d, *d.GetEdit(edit), text);
    // Dropping the focus is what makes the edit commit, so checks on the shown text or the level
    // come after this. Typing alone replaces the text but commits nothing.
    d.SetChildFocused(nullptr);
  }
  static void Press(wz::gui::CWindow& w, const wchar_t* id) { wz::test::PressButton(w, id); }
  static std::wstring Selected(const wz::gui::CComboBoxWidget& combo) {
    // A combo without a selection gives a negative line, which must be caught before the cast to
    // unsigned.
    const int line = combo.GetSelectedLine();
    return line < 0 ? L"(none)" : combo.GetLine(static_cast<unsigned>(line));
  }
  static std::wstring Text(const Dialog& d, int edit) { return d.GetEdit(edit)->GetText(); }
  const wz::graphics::Color& Colour() { return level.GetContent().GetColor(); }

  // Declared before the dialog, so it is destroyed after it.
  q5::le::CLevelData level;
  CDialogLevelEditPtrT dialog;
  // Show does not reset this; a test that compares rounds sets it to zero itself.
  int reloads = 0;
  std::vector<std::wstring> messages;
  // Handlers by window id. They stay for later Show calls until the test assigns another under the
  // same id.
  std::map<std::wstring, std::function<void(wz::gui::CWindow&)>> onWindow;
};

TEST_F(LevelDialogTest, OpeningShowsTheLevelWithoutChangingIt) {
  Show([&](Dialog& d) {
    EXPECT_EQ(Text(d, Dialog::EditId), L"level one");
    EXPECT_EQ(Text(d, Dialog::EditName), L"First");
    EXPECT_EQ(Text(d, Dialog::EditAlpha), L"200");
    EXPECT_EQ(Text(d, Dialog::EditRed), L"10");
    EXPECT_EQ(Text(d, Dialog::EditBlue), L"30");
    EXPECT_EQ(Text(d, Dialog::EditShadowAlpha), L"90");
    EXPECT_EQ(Text(d, Dialog::EditShadowDistance), L"2");  // truncated on opening
    EXPECT_EQ(Text(d, Dialog::EditDirX), L"0.500");
    EXPECT_EQ(Text(d, Dialog::EditDirY), L"-1.250");
    EXPECT_EQ(Text(d, Dialog::EditMinWarpBricks), L"4");
    EXPECT_EQ(d.GetBackgroundCombo()->EnumLines(), 2u);
    EXPECT_EQ(Selected(*d.GetBackgroundCombo()), L"demo");
    EXPECT_EQ(Selected(*d.GetEffectCombo()), L"demo_ring");
    // Sliders run from 0 to 1, so a channel value is divided by 255.
    EXPECT_FLOAT_EQ(d.GetSlider(Dialog::SliderRed)->GetValue(), 10.0f / 255.0f);
    Press(d, L"cancel");
  });
  EXPECT_EQ(Colour().GetPacked(), wz::graphics::Color(10, 20, 30, 200).GetPacked());
  EXPECT_FLOAT_EQ(level.GetContent().GetShadowDistance(), 2.75f);
  EXPECT_EQ(level.GetContent().changeEffect, L"demo_ring");
  // Filling the combos on opening must not count as choosing a background, and Cancel with nothing
  // changed reloads nothing either.
  EXPECT_EQ(reloads, 0);
}

// Each case commits one edit and closes with OK. A colour channel keeps its value when the text is
// no number, while the warp brick count falls to 0.
TEST_F(LevelDialogTest, NumbersAreClampedThroughTheSlidersAndTextsThatAreNoNumberKeepOrZeroTheValue) {
  struct Case {
    int edit;
    const wchar_t* typed;
    wz::graphics::Color colour;  // expected afterwards
    const wchar_t* shown;
  };
  // Red 300 is clamped to 255 and -5 to 0. "12x" is refused as a whole rather than read as 12, so
  // alpha stays 200, and the blanks around 77 are ignored.
  const Case cases[] = {
      {Dialog::EditRed, L"300", {255, 20, 30, 200}, L"255"},
      {Dialog::EditRed, L"-5", {0, 20, 30, 200}, L"0"},
      {Dialog::EditGreen, L"abc", {10, 20, 30, 200}, L"20"},
      {Dialog::EditAlpha, L"12x", {10, 20, 30, 200}, L"200"},
      {Dialog::EditBlue, L" 77 ", {10, 20, 77, 200}, L"77"},
  };
  for (const Case& c : cases) {
    // OK keeps the colour of the case before, so each case has to start again from the same one.
    level.GetContent().SetColor(wz::graphics::Color(10, 20, 30, 200));
    Show([&](Dialog& d) {
      Enter(d, c.edit, c.typed);
      EXPECT_EQ(Text(d, c.edit), c.shown) << wz::misc::WideToAnsi(c.typed);
      Press(d, L"ok");
    });
    EXPECT_EQ(Colour().GetPacked(), c.colour.GetPacked()) << wz::misc::WideToAnsi(c.typed);
  }
  Show([&](Dialog& d) {
    Enter(d, Dialog::EditMinWarpBricks, L"many");
    EXPECT_EQ(Text(d, Dialog::EditMinWarpBricks), L"0");
    Enter(d, Dialog::EditShadowAlpha, L"999");
    EXPECT_EQ(Text(d, Dialog::EditShadowAlpha), L"255");
    // Text that is no number goes back to the last committed value, the clamped 255, not to the 90
    // the dialog opened with.
    Enter(d, Dialog::EditShadowAlpha, L"half");
    EXPECT_EQ(Text(d, Dialog::EditShadowAlpha), L"255");
    // 0.5 * 255 is 127.5, cut to 127. The move reaches both the edit and the level's colour.
    d.GetSlider(Dialog::SliderGreen)->SetValue(0.5f, true);
    EXPECT_EQ(Text(d, Dialog::EditGreen), L"127");
    Press(d, L"ok");
  });
  EXPECT_EQ(level.GetContent().minBricksForWarp, 0);
  EXPECT_EQ(level.GetContent().GetShadowAlpha(), 255);
  EXPECT_EQ(Colour().g, 127);
}

TEST_F(LevelDialogTest, ShadowDistanceAndDirectionShowTheirDecimalsAfterAnEdit) {
  Show([&](Dialog& d) {
    Enter(d, Dialog::EditShadowDistance, L"2.75");
    EXPECT_EQ(Text(d, Dialog::EditShadowDistance), L"2.750");
    // Leaving X commits (0, -1.25), which is still long enough. Only the next edit would make (0,
    // 0), so it alone is refused and Y returns to -1.25.
    Enter(d, Dialog::EditDirX, L"0");
    Enter(d, Dialog::EditDirY, L"0");
    // Too short: the direction before, (0, -1.25), shown with two decimals.
    EXPECT_EQ(Text(d, Dialog::EditDirX), L"0.00");
    EXPECT_EQ(Text(d, Dialog::EditDirY), L"-1.25");
    Enter(d, Dialog::EditDirX, L"3");
    EXPECT_EQ(Text(d, Dialog::EditDirX), L"3.00");
    Press(d, L"ok");
  });
  // The direction is stored as typed, not scaled to unit length: (3, -1.25) has length 3.25.
  EXPECT_FLOAT_EQ(level.GetContent().GetDirection().X, 3.0f);
  EXPECT_FLOAT_EQ(level.GetContent().GetDirection().Y, -1.25f);
  EXPECT_FLOAT_EQ(level.GetContent().GetShadowDistance(), 2.75f);
}

// A refused text opens a message and the edit returns to the last accepted value. "$" passes in
// the name but not in the id.
TEST_F(LevelDialogTest, TheNameMayHoldStringReferencesButTheIdFollowsTheIdRule) {
  Show([&](Dialog& d) {
    Enter(d, Dialog::EditName, L"$12");
    EXPECT_TRUE(messages.empty());
    Enter(d, Dialog::EditId, L"level$2");
    EXPECT_EQ(Text(d, Dialog::EditId), L"level one");
    Enter(d, Dialog::EditId, L"");
    EXPECT_EQ(Text(d, Dialog::EditId), L"level one");
    // The name goes back to "$12", accepted earlier in this same dialog, not to the "First" it
    // opened with.
    Enter(d, Dialog::EditName, L"a-b");
    EXPECT_EQ(Text(d, Dialog::EditName), L"$12");
    Press(d, L"ok");
  });
  // Three refusals in the order they were typed. The empty id has a message of its own, and the
  // accepted "$12" opened none.
  EXPECT_EQ(messages, (std::vector<std::wstring>{L"dialog_incorrect_characters", L"dialog_object_id_empty",
                                                 L"dialog_incorrect_characters"}));
  EXPECT_EQ(level.GetName(), L"$12");
  EXPECT_EQ(level.GetId(), L"level one");
}

TEST_F(LevelDialogTest, TheBuildEffectLineFollowsRandomThenTheTemplateAndABackgroundNotListedStays) {
  struct Case {
    const wchar_t* effect;
    bool random;
    int line;
  };
  const Case cases[] = {{L"demo_ring", true, 1}, {L"", false, 0}, {L"demo_sweep", false, 2},
                        {L"no_such_template", false, -1}};
  for (const Case& c : cases) {
    level.GetContent().changeEffect = c.effect;
    level.GetContent().changeEffectRandom = c.random;
    Show([&](Dialog& d) {
      EXPECT_EQ(d.GetEffectCombo()->GetSelectedLine(), c.line) << wz::misc::WideToAnsi(c.effect);
      Press(d, L"ok");
    });
  }
  // With no line selected, OK must leave the stored background alone instead of clearing it.
  level.SetBackground(L"gone");
  Show([&](Dialog& d) {
    EXPECT_EQ(d.GetBackgroundCombo()->GetSelectedLine(), -1);
    // Lines: none, random, then the templates in file order.
    d.GetEffectCombo()->SelectLine(3, true);
    Press(d, L"ok");
  });
  EXPECT_EQ(level.GetBackground(), L"gone");
  EXPECT_EQ(level.GetContent().changeEffect, L"demo_ring");
  EXPECT_FALSE(level.GetContent().changeEffectRandom);
  // Choosing a build effect does not reload the preview.
  EXPECT_EQ(reloads, 0);
}

TEST_F(LevelDialogTest, CancelRestoresEverythingAndReloadsThePreviewOnceOkKeepsIt) {
  // The bonus windows get a row added, the script window a new text; each by its own OK.
  onWindow[L"brick_template_editor_bonus_change_window"] = [](wz::gui::CWindow& w) {
    Press(w, L"add_button");
    Press(w, L"ok_button");
  };
  onWindow[q5::le::kLevelScriptWindowId] = [](wz::gui::CWindow& w) {
    auto* edit = dynamic_cast<wz::gui::CEditWidget*>(w.GetWidget(q5::le::CScriptWindow::EditId(0), true));
    ASSERT_NE(edit, nullptr);
    wz::test::TypeInto(w, *edit, L"other()");
    Press(w, L"ok");
  };
  // Taken once, before both rounds. Cancel runs first and must restore the level, so the OK round
  // starts from the same values.
  const q5::le::LevelPropertiesSnapshot before(level);
  int reloadsBeforeClosing = 0;
  for (const bool ok : {false, true}) {
    reloads = 0;
    Show([&](Dialog& d) {
      d.GetBackgroundCombo()->SelectLine(static_cast<int>(d.GetBackgroundCombo()->FindLine(L"demo_calm")), true);
      Enter(d, Dialog::EditRed, L"99");
      d.GetBoardShadowCheck()->Check(true, true);
      Press(d, L"brick_bonus");
      Press(d, L"random_bonus");
      Press(d, L"scripts");
      // The changes are in the level before the dialog closes, so Cancel has to put them back
      // rather than merely drop them.
      EXPECT_EQ(level.GetBackground(), L"demo_calm");
      EXPECT_EQ(level.GetContent().script, "other()");
      EXPECT_EQ(level.GetContent().brickBonus.size(), 2u);
      EXPECT_EQ(level.GetContent().randomBonus.size(), 1u);
      // Read just before the closing button, to tell the reload caused by the background choice
      // from the one Cancel adds.
      reloadsBeforeClosing = reloads;
      Press(d, ok ? L"ok" : L"cancel");
    });
    // The choice reloaded the preview once; Cancel once more, OK not.
    EXPECT_EQ(reloadsBeforeClosing, 1);
    const q5::le::CLevelContent& content = level.GetContent();
    if (!ok) {
      EXPECT_EQ(reloads, 2);
      EXPECT_EQ(level.GetBackground(), before.background);
      EXPECT_EQ(content.GetColor().GetPacked(), before.light.GetColor().GetPacked());
      EXPECT_FALSE(content.onlyBoardShadow);
      EXPECT_EQ(content.brickBonus, before.brickBonus);
      EXPECT_TRUE(content.randomBonus.empty());
      EXPECT_EQ(content.script, "start()");
    } else {
      EXPECT_EQ(reloads, 1);
      EXPECT_EQ(level.GetBackground(), L"demo_calm");
      EXPECT_EQ(content.GetColor().r, 99);
      EXPECT_TRUE(content.onlyBoardShadow);
      EXPECT_EQ(content.brickBonus.size(), 2u);
      EXPECT_EQ(content.randomBonus.size(), 1u);
      EXPECT_EQ(content.script, "other()");
    }
  }
}

// Blanks around the number and one sign are accepted. Blanks inside, a fraction, a hex prefix, a
// digit outside ASCII and values beyond a 32-bit int are refused.
TEST(LevelDialogNumbers, OnlyAWholeDecimalIntegerInRangeIsRead) {
  const struct {
    const wchar_t* text;
    bool read;
    int value;
  } cases[] = {{L"0", true, 0},          {L" -5 ", true, -5},         {L"+12", true, 12},
               {L"2147483647", true, 2147483647}, {L"-2147483648", true, -2147483647 - 1},
               {L"2147483648", false, 0}, {L"99999999999999999999", false, 0}, {L"", false, 0},
               {L"  ", false, 0},         {L"-", false, 0},            {L"1 2", false, 0},
               {L"1.5", false, 0},        {L"0x10", false, 0},         {L"\u0663", false, 0}};
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(q5::le::ParseDecimalInt(c.text, value), c.read) << wz::misc::WideToAnsi(c.text);
    // The value is compared only after a successful read; nothing is asserted about it after a
    // refusal.
    if (c.read) {
      EXPECT_EQ(value, c.value) << wz::misc::WideToAnsi(c.text);
    }
  }
}

TEST_F(LevelDialogTest, TheScriptWindowHasNoLengthLimitKeepsUnchangedBytesAndAFailureKeepsTheScript) {
  // 200,000 characters with CR LF line ends and a byte that is not UTF-8.
  std::string script;
  while (script.size() < 200000) script += "call(1)\r\n-- \xe9\r\n";
  // The loop adds 15 bytes at a time and stops at 200010. The lone 0xE9 byte would not survive a
  // conversion to wide text and back as UTF-8, so an unchanged text must leave the original bytes
  // in place.
  level.GetContent().script = script;
  int windows = 0;
  onWindow[q5::le::kLevelScriptWindowId] = [&windows](wz::gui::CWindow& w) {
    ++windows;
    Press(w, L"ok");
  };
  Show([](Dialog& d) {
    Press(d, L"scripts");
    Press(d, L"ok");
  });
  // Without this count the test would also pass if the script window had never opened.
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(level.GetContent().script, script);

  // An edited long text comes back whole.
  onWindow[q5::le::kLevelScriptWindowId] = [](wz::gui::CWindow& w) {
    auto* edit = dynamic_cast<wz::gui::CEditWidget*>(w.GetWidget(q5::le::CScriptWindow::EditId(0), true));
    ASSERT_NE(edit, nullptr);
    // Set directly instead of typed character by character. 70000 is more than a 16-bit length can
    // hold.
    edit->SetText(std::wstring(70000, L'x'));
    Press(w, L"ok");
  };
  Show([](Dialog& d) {
    Press(d, L"scripts");
    Press(d, L"ok");
  });
  EXPECT_EQ(level.GetContent().script, std::string(70000, 'x'));

  // A window that cannot be shown keeps the script.
  wz::core::CSettingsGroup* gui = services.settings.GetChildRef(L"GUI");
  const wz::core::CSettingsGroup* element = gui->GetChildByAttributeRef(L"window", L"id", q5::le::kLevelScriptWindowId, true);
  ASSERT_NE(element, nullptr);
  // Without its element in the GUI settings the script window has no layout to load, while the
  // level dialog itself still opens.
  element->GetParent()->RemoveChild(element);
  Show([](Dialog& d) {
    Press(d, L"scripts");
    Press(d, L"ok");
  });
  EXPECT_EQ(level.GetContent().script, std::string(70000, 'x'));
}

}  // namespace
