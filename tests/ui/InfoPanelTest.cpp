// The information panel: fade timing on the application clock, message texts, the label lookup
// and its log line, and the panel's hold on its window.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/core/StringTable.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/Window.h"
#include "game/ui/InfoPanel.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiRig.h"

namespace {

using wz::graphics::Color;

// The three times make one message last 1500 ms: the alpha rises for 200, holds for 1000 and falls
// for 300. The colour is written alpha first: "#255 1 2 3" in a later test comes out as red 1,
// green 2, blue 3.
const char* kPanelConstants =
    "<Constants><info_panel text_color=\"#255 255 255 255\" text_show_alpha_time=\"200\" text_show_time=\"1000\""
    " text_hide_alpha_time=\"300\"/></Constants>";

// A window with the panel's label one level down, registered with the panel for the test.
struct PanelFixture : ::testing::Test {
  // The label sits in a box and not directly in the window, so the tests that read its text also
  // rely on the panel searching below the first level.
  void SetUp() override {
    ASSERT_TRUE(rig.Load(kPanelConstants));
    window = new wz::gui::CWindow();
    wz::gui::CWidgetPtrT box(new wz::gui::CWidget(L"box", 0, 0));
    label = new wz::gui::CLabelWidget(nullptr, L"", L"information_value", 0, 0);
    box->AddWidget(label);
    window->AddWidget(box);
    q5::CInfoPanel::SetWindow(window.get());
  }
  // The registration is static and holds a reference, so without this call the window would
  // outlive the fixture and still be registered when the next test starts.
  void TearDown() override { q5::CInfoPanel::SetWindow(nullptr); }
  // The clock is set before the update, because the fades work out their progress from it while
  // the window updates.
  void At(double ms) {
    rig.At(ms);
    window->Update();
  }

  q5::test::UiRig rig;
  wz::gui::CWindowPtrT window;
  wz::gui::CLabelWidgetPtrT label;
};

TEST_F(PanelFixture, FadesInStaysAndFadesOut) {
  rig.At(1000);
  q5::CInfoPanel::Show(L"Bonus");
  EXPECT_EQ(label->GetText(), L"Bonus");
  // No update has run yet: the call itself sets the alpha to 0, so a frame drawn before the next
  // update cannot flash the text.
  EXPECT_EQ(label->GetColor().a, 0) << "transparent at once";
  // Counted from 1000, the alpha is full from 1200 to 2200 and gone at 2500. Fractions are cut,
  // not rounded: 100 of 200 ms gives 127.5, read as 127. At 2499 one 300th of 255 is left, less
  // than 1, so it reads 0.
  const struct {
    double at;
    int alpha;
  } steps[] = {{1000, 0}, {1100, 127}, {1200, 255}, {1700, 255}, {2200, 255}, {2350, 127}, {2499, 0}, {2500, 0},
               {5000, 0}};
  for (const auto& step : steps) {
    At(step.at);
    EXPECT_EQ(label->GetColor().a, step.alpha) << "at +" << step.at - 1000;
    EXPECT_EQ(label->GetColor().r, 255) << "the colour stays, only the alpha fades";
  }
  EXPECT_TRUE(label->GetEffects().empty()) << "both fades are over";
}

TEST_F(PanelFixture, ASecondMessageReplacesTheTextAndStartsAgain) {
  rig.At(0);
  q5::CInfoPanel::Show(L"first");
  At(600);
  ASSERT_EQ(label->GetColor().a, 255);
  // The constructor takes red, green, blue, alpha, so this message peaks at 200 instead of 255. At
  // 700, half way through its rise, the alpha is 100.
  q5::CInfoPanel::ShowWithColor(L"second", Color(10, 20, 30, 200));
  EXPECT_EQ(label->GetText(), L"second");
  EXPECT_EQ(label->GetColor().a, 0);
  // A message adds two effects, one for each fade. Four here would mean that the old pair still
  // changes the alpha of the same label.
  EXPECT_EQ(label->GetEffects().size(), 2u) << "the first message's fades are gone";
  At(700);
  EXPECT_EQ(label->GetColor().a, 100);
  EXPECT_EQ(label->GetColor().r, 10);
  At(1800);  // the first message would be fading out by now; the second is still shown
  // Shown at 600, the second message holds until 600 + 200 + 1000 = 1800, so this is the last
  // moment at full alpha. Times still counted from the first message would have ended at 1500.
  EXPECT_EQ(label->GetColor().a, 200);
}

TEST_F(PanelFixture, ReplacesTheFirstPlaceholderAndResolvesStrings) {
  wz::test::TempFolder folder;
  {
    std::FILE* f = std::fopen((folder / "strings.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<?xml version=\"1.0\"?><strings><string id=\"238\">Level won: %i points</string>"
               "<string id=\"239\">Warp!</string></strings>",
               f);
    // Closing the file writes out the buffered text, so it has to come before the table is loaded.
    std::fclose(f);
  }
  ASSERT_TRUE(wz::misc::CStringTable::Instance().Load(folder.Wide("strings.xml")));
  // "$238" holds no placeholder itself, yet 500 lands in the text it names, so the string is
  // resolved before the first "%i" is replaced. An empty value removes the placeholder but keeps
  // the space in front of it.
  const struct {
    const wchar_t* text;
    const wchar_t* value;
    const wchar_t* shown;
  } cases[] = {
      {L"no placeholder", L"5", L"no placeholder"},
      {L"%i and %i", L"7", L"7 and %i"},
      {L"$238", L"500", L"Level won: 500 points"},
      {L"$239 %i", L"", L"Warp! "},
  };
  for (const auto& c : cases) {
    q5::CInfoPanel::ShowText(c.text, c.value);
    EXPECT_EQ(label->GetText(), c.shown) << std::string(c.text, c.text + wcslen(c.text));
  }
  wz::misc::CStringTable::Instance().Load(folder.Wide("missing.xml"));
}

TEST_F(PanelFixture, ColourComesFromTheConstants) {
  rig.At(0);
  q5::CInfoPanel::Show(L"y");
  EXPECT_EQ(label->GetColor().GetPacked(), 0x00FFFFFFu);
  At(600);
  // 600 lies in the hold, between 200 and 1200, so the packed value is the configured colour with
  // its full alpha in the top byte.
  EXPECT_EQ(label->GetColor().GetPacked(), 0xFFFFFFFFu);
}

TEST_F(PanelFixture, AFrameThatSpansTheWholeMessageLeavesItHidden) {
  // A long frame (a level loading, a stalled program) or a panel without times: both fades end
  // in the same update, and the message must not stay on the screen.
  rig.At(0);
  q5::CInfoPanel::Show(L"x");
  // One update jumps from 0 past the end at 1500. The falling fade must have the last word on the
  // alpha; if the rising one wrote after it, the text would stay at 255.
  At(5000);
  EXPECT_EQ(label->GetColor().GetPacked(), 0x00FFFFFFu);
  At(6000);
  EXPECT_EQ(label->GetColor().GetPacked(), 0x00FFFFFFu);

  q5::test::UiRig bare;  // a settings root whose panel has no times
  ASSERT_TRUE(bare.Load("<Constants><info_panel text_color=\"#255 1 2 3\"/></Constants>"));
  // The window is still the one registered in SetUp, yet the new colour appears, so the constants
  // are read for each message and not when the window is set.
  q5::CInfoPanel::Show(L"no times");
  // The clock has not moved since the message was shown: fades without a length are over in the
  // first update.
  window->Update();
  EXPECT_EQ(label->GetColor().GetPacked(), 0x00010203u);
}

TEST(InfoPanel, DropsMessagesWithoutAWindowSilently) {
  q5::test::UiRig rig;
  wz::test::LogCapture log;
  // The registration is static, so the test clears it itself and does not depend on what ran
  // before.
  q5::CInfoPanel::SetWindow(nullptr);
  q5::CInfoPanel::ShowText(L"text %i", L"1");
  q5::CInfoPanel::Show(L"text");
  EXPECT_TRUE(log.Records().empty());
}

TEST(InfoPanel, LogsAMissingLabelForEveryMessage) {
  q5::test::UiRig rig;
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  wz::gui::CWindowPtrT window(new wz::gui::CWindow());
  // The window does have a label, but under another id, so the lookup by id is what fails.
  window->AddWidget(wz::gui::CWidgetPtrT(new wz::gui::CLabelWidget(nullptr, L"", L"other", 0, 0)));
  q5::CInfoPanel::SetWindow(window.get());
  q5::CInfoPanel::Show(L"one");
  q5::CInfoPanel::ShowText(L"two", L"");
  int lines = 0;
  // Only records that match in channel, level and text are counted. Two messages must give two
  // lines, which shows that the label is looked up again each time.
  for (const auto& r : log.Records())
    if (r.channel == L"lua" && r.level == 30 && r.text == L"Cannot found widget with id=\"information_value\"") ++lines;
  EXPECT_EQ(lines, 2);
  log.Clear();
  q5::CInfoPanel::SetWindow(nullptr);
  q5::CInfoPanel::Show(L"three");
  EXPECT_TRUE(log.Records().empty()) << "after the window is gone, messages are dropped silently";
}

TEST(InfoPanel, FindWidgetOrLogLooksForLabelsOnly) {
  q5::test::UiRig rig;
  wz::test::LogCapture log;
  wz::gui::CWindowPtrT window(new wz::gui::CWindow());
  wz::gui::CWidgetPtrT box(new wz::gui::CWidget(L"box", 0, 0));
  wz::gui::CLabelWidgetPtrT deep(new wz::gui::CLabelWidget(nullptr, L"", L"deep", 0, 0));
  box->AddWidget(deep);
  window->AddWidget(box);
  wz::gui::CLabelWidgetPtrT found;
  q5::FindWidgetOrLog(found, window.get(), L"deep", true);
  EXPECT_EQ(found, deep);
  // The pointer still holds the label from the search above, so the null result also proves that a
  // failed search clears it.
  q5::FindWidgetOrLog(found, window.get(), L"deep", false);
  EXPECT_EQ(found, nullptr) << "not a direct child";
  // The box is a direct child with the right id, so only its type rules it out. It is logged like
  // a widget that does not exist.
  q5::FindWidgetOrLog(found, window.get(), L"box", false);
  EXPECT_EQ(found, nullptr) << "not a label";
  EXPECT_TRUE(log.Contains(L"lua", 30, L"Cannot found widget with id=\"box\""));
}

// Knows when it is destroyed.
class CountedWindow : public wz::gui::CWindow {
 public:
  // The flag belongs to the caller and must outlive the window, since the destructor writes
  // through this pointer.
  explicit CountedWindow(bool* destroyed) : m_Destroyed(destroyed) {}
  ~CountedWindow() override { *m_Destroyed = true; }

 private:
  bool* m_Destroyed;
};

TEST(InfoPanel, HoldsItsWindowUntilReleased) {
  q5::test::UiRig rig;
  ASSERT_TRUE(rig.Load(kPanelConstants));
  bool destroyed = false;
  {
    // This pointer ends with the block. From then on the panel's own reference is what keeps the
    // window alive.
    wz::gui::CWindowPtrT window(new CountedWindow(&destroyed));
    window->AddWidget(wz::gui::CWidgetPtrT(new wz::gui::CLabelWidget(nullptr, L"", L"information_value", 0, 0)));
    q5::CInfoPanel::SetWindow(window.get());
  }
  // Its owner has let the window go; the panel still shows messages on it (a plain pointer would
  // now point at freed memory).
  EXPECT_FALSE(destroyed);
  q5::CInfoPanel::ShowText(L"still %i", L"here");
  ASSERT_NE(q5::CInfoPanel::GetWindow(), nullptr);
  // A plain pointer into the window's tree, valid only until the registration is released below.
  const auto* label =
      dynamic_cast<wz::gui::CLabelWidget*>(q5::CInfoPanel::GetWindow()->GetWidget(L"information_value"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), L"still here");
  q5::CInfoPanel::SetWindow(nullptr);
  EXPECT_TRUE(destroyed) << "releasing the registration releases the window";
  q5::CInfoPanel::Show(L"dropped");
}

TEST(InfoPanel, DamagedConstantsNeitherCrashNorLeaveTheColourRange) {
  const char* const values[] = {"nan", "inf", "-inf", "-1000", "1e38", "3.4e38", "1e39", "abc", "0", ""};
  for (const char* value : values) {
    q5::test::UiRig rig;
    const std::string v = value;
    // The same value goes into the colour and all three times, so one round covers a damaged
    // colour and damaged durations together.
    ASSERT_TRUE(rig.Load("<Constants><info_panel text_color=\"" + v + "\" text_show_alpha_time=\"" + v +
                         "\" text_show_time=\"" + v + "\" text_hide_alpha_time=\"" + v + "\"/></Constants>"));
    wz::gui::CWindowPtrT window(new wz::gui::CWindow());
    wz::gui::CLabelWidgetPtrT label(new wz::gui::CLabelWidget(nullptr, L"", L"information_value", 0, 0));
    window->AddWidget(label);
    q5::CInfoPanel::SetWindow(window.get());
    q5::CInfoPanel::ShowText(L"%i", L"1");
    // The clock leaps from 1 ms to 1e30 ms, and the channels are checked after each update, not
    // just at the end.
    for (double t : {0.0, 1.0, 1e3, 1e6, 1e9, 1e30}) {
      rig.At(t);
      window->Update();
      const Color c = label->GetColor();
      for (int channel : {c.a, c.r, c.g, c.b}) ASSERT_TRUE(channel >= 0 && channel <= 255) << value << " at " << t;
    }
    q5::CInfoPanel::SetWindow(nullptr);
  }
}

}  // namespace
