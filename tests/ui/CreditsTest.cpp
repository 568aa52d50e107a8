// The credits slide: the markup's parts and their placing, the closing characters, the slide's
// duration, the lines dropped at the top and the repeat, and random markup.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "game/ui/CreditsTextSlideWidget.h"
#include "game/ui/PositionChangeEffect.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiRig.h"

namespace {

using wz::graphics::Color;
using wz::gui::CImageWidget;
using wz::gui::CLabelWidget;
using wz::gui::CWidget;

const wchar_t* const kImageMessage = L"Не правильное завершение определения image'а необходими завершать символом ']'";

// Printable ASCII as 8 x 7 cells advancing 10; lines 12 apart.
std::string CreditsFontXml() {
  std::string xml =
      "<data><Font Padding=\"0 0 0 0\" Space=\"10\" PixHeight=\"10\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  for (int c = 33; c < 127; ++c) xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  return xml + "</data>";
}

// A 400-pixel-wide credits widget with the font "f" and a 40 x 30 "logo"; the "speed" constant 50.
class Credits : public wz::test::GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    resources->AddFont("f", CreditsFontXml(), 8, 8);
    resources->AddTexture("logo", 40, 30, 0xFF00FF00u);
    ASSERT_TRUE(rig.Load("<Constants><credits speed=\"50\"/></Constants>"));
    credits->SetSize(400, 300);
  }
  void TearDown() override {
    credits = nullptr;
    resources.reset();
    GuiDrawTest::TearDown();
  }
  const wz::gui::CWidget* Child(std::size_t i) const { return credits->GetWidgets().at(i).get(); }
  const CLabelWidget* Label(std::size_t i) const { return dynamic_cast<const CLabelWidget*>(Child(i)); }
  // The size a label of the font gives that text at scale 1.
  wz::misc::Vector<float> Preferred(const std::wstring& text) const {
    CLabelWidget label(resources->manager->GetFont(L"f"), text, L"", 0, 0);
    label.SetInsets(wz::gui::FloatInsets(0, 0, 0, 0));
    return label.GetPreferredSize();
  }
  // Every child's effect is a position change; the time until the slide has risen by `rise`.
  float SlideDuration(float rise) {
    const wz::gui::CWidgetPtrT child = credits->GetWidgets().front();
    const float startY = child->GetOffset().Y;
    const double start = rig.Now();
    credits->Update();  // the effects take their start time
    for (double t = 0; t <= 60000; t += 10) {
      rig.At(start + t);
      credits->Update();
      if (child->GetOffset().Y <= startY - rise + 0.001f) return static_cast<float>(t);
    }
    return -1.0f;
  }

  q5::test::UiRig rig;
  std::unique_ptr<wz::test::GuiResources> resources;
  q5::CTextSlideWidgetPtrT credits{new q5::CTextSlideWidget()};
};

TEST_F(Credits, DrawsOutsideItsRectangle) { EXPECT_EQ(credits->GetFlags() & CWidget::FlagClipDraw, 0u); }

TEST_F(Credits, ColourShiftAndCentredImage) {
  credits->Detect(L"<255 255 0 0>Producer\n{{20}[logo]", L"f");
  ASSERT_EQ(credits->GetWidgets().size(), 2u);
  // The children are kept front first; both have layer 0, so the later one is first.
  const CLabelWidget* producer = nullptr;
  const CImageWidget* logo = nullptr;
  for (const auto& child : credits->GetWidgets()) {
    if (!producer) producer = dynamic_cast<const CLabelWidget*>(child.get());
    if (!logo) logo = dynamic_cast<const CImageWidget*>(child.get());
  }
  ASSERT_TRUE(producer && logo);
  EXPECT_EQ(producer->GetText(), L"Producer");
  EXPECT_EQ(producer->GetColor(), Color(255, 0, 0, 255));
  const wz::misc::Vector<float> size = Preferred(L"Producer");
  EXPECT_EQ(producer->GetOffset(), wz::misc::Vector<float>((400 - size.X) / 2, 0));
  EXPECT_EQ(logo->GetOffset(), wz::misc::Vector<float>(180, size.Y + 20));
  EXPECT_EQ(logo->GetSize(), wz::misc::Vector<float>(40, 30));
  EXPECT_EQ(credits->GetColumnHeight(), size.Y + 20 + 30);
}

TEST_F(Credits, ScaleAppliesToTheFollowingLines) {
  credits->Detect(L"{1.5}Title\n{1}Name", L"f");
  ASSERT_EQ(credits->GetWidgets().size(), 2u);
  const CLabelWidget* title = Label(1);
  const CLabelWidget* name = Label(0);
  ASSERT_TRUE(title && name);
  ASSERT_EQ(title->GetText(), L"Title");
  ASSERT_EQ(name->GetText(), L"Name");
  EXPECT_EQ(title->GetFontScale(), 1.5f);
  EXPECT_EQ(name->GetFontScale(), 1.0f);
  const wz::misc::Vector<float> t = Preferred(L"Title");
  EXPECT_EQ(title->GetOffset(), wz::misc::Vector<float>((400 - t.X * 1.5f) / 2, 0));
  EXPECT_EQ(name->GetOffset().Y, t.Y * 1.5f);
}

TEST_F(Credits, ClosingCharacters) {
  const struct {
    const wchar_t* text;
    std::size_t children;
    bool logged;
  } cases[] = {
      {L"[logo>", 1, true},        // the image, then ">" is read next and skipped
      {L"[logo", 0, false},        // cut off: nothing
      {L"[logo]", 1, false},
      {L"a]b", 2, false},          // a stray closing character is skipped
      {L">}]", 0, false},
      {L"{2>x", 1, false},         // scale logged with its own text
      {L"<1 2 3", 0, false},
      {L"\n\nx", 3, false},        // two empty lines, then "x"
  };
  for (const auto& c : cases) {
    wz::test::LogCapture log;
    q5::CTextSlideWidgetPtrT widget(new q5::CTextSlideWidget());
    widget->Detect(c.text, L"f");
    EXPECT_EQ(widget->GetWidgets().size(), c.children) << std::string(c.text, c.text + std::wcslen(c.text));
    EXPECT_EQ(log.Contains(L"core", 30, kImageMessage), c.logged);
  }
  wz::test::LogCapture log;
  credits->Detect(L"{2>x<1 2 3 4}y{{5]z", L"f");
  EXPECT_TRUE(log.Contains(L"core", 30, L"Не правильное завершение определения scale'а необходими завершать символом '}'"));
  EXPECT_TRUE(log.Contains(L"core", 30, L"Не правильное завершение определения color'а необходими завершать символом '>'"));
  EXPECT_TRUE(log.Contains(L"core", 30, L"Не правильное завершение определения shift'а необходими завершать символом '}'"));
  ASSERT_EQ(credits->GetWidgets().size(), 3u);
  EXPECT_EQ(Label(1)->GetColor(), Color(2, 3, 4, 1)) << "alpha first";
}

TEST_F(Credits, TheSlideTakesTheColumnHeightOverTheSpeed) {
  credits->Detect(L"{{970}[logo]", L"f");
  ASSERT_EQ(credits->GetColumnHeight(), 1000.0f);
  EXPECT_NEAR(SlideDuration(1000), 20000.0f, 10.0f);
}

// The same with the "speed" constant 0 (loaded first, so it is the one read).
class StillCredits : public Credits {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Load("<Constants><credits speed=\"0\"/></Constants>"));
    Credits::SetUp();
  }
};

TEST_F(StillCredits, WithoutASpeedTheSlideTakesTenSeconds) {
  credits->Detect(L"{{970}[logo]", L"f");
  ASSERT_EQ(credits->GetColumnHeight(), 1000.0f);
  EXPECT_NEAR(SlideDuration(1000), 10000.0f, 10.0f);
}

TEST_F(Credits, LinesAtTheTopAreDroppedAndTheTextRepeats) {
  credits->Detect(L"<255 0 0 255>{2}A\n{{100}B", L"f");
  ASSERT_EQ(credits->GetWidgets().size(), 2u);
  const float height = credits->GetColumnHeight();
  const float a = Preferred(L"A").Y * 2;
  rig.At(0);
  credits->Update();
  // The first line's bottom reaches the top when the column has risen by its height.
  const double firstGone = a / 50.0 * 1000.0;
  rig.At(firstGone + 20);
  credits->Update();
  credits->Update();
  ASSERT_EQ(credits->GetWidgets().size(), 1u);
  EXPECT_EQ(Label(0)->GetText(), L"B");
  rig.At(height / 50.0 * 1000.0 + 20);
  credits->Update();  // the last one dies
  credits->Update();  // none left: laid out again
  ASSERT_EQ(credits->GetWidgets().size(), 2u);
  EXPECT_EQ(Label(1)->GetText(), L"A");
  EXPECT_EQ(Label(1)->GetOffset().Y, 0.0f) << "from the top again";
  EXPECT_EQ(Label(0)->GetFontScale(), 2.0f) << "the last scale";
  EXPECT_EQ(Label(0)->GetColor(), Color(0, 0, 255, 255)) << "the last colour";
}

TEST_F(Credits, AnEmptyTextStaysIdle) {
  credits->Detect(L"", L"f");
  for (int i = 0; i < 3; ++i) credits->Update();
  EXPECT_TRUE(credits->GetWidgets().empty());
}

TEST_F(Credits, RandomMarkupEndsDetect) {
  const wchar_t alphabet[] = L"[]<>{}{{0123456789.- \nab";
  std::mt19937 random(5);
  for (int i = 0; i < 10000; ++i) {
    std::wstring text(random() % 40, L' ');
    for (wchar_t& c : text) c = alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    credits->RemoveAllWidgets();
    credits->Detect(text, L"f");
    credits->Update();
  }
  SUCCEED();
}

}  // namespace
