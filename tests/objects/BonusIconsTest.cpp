// The bonus-icon column and its icons: loading from the bonus records and icon templates, the
// value text, the slide, fade and collapse on the offscreen device, and the icon half of the
// board-effect base on a board that belongs to a level with a column.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/objects/BoardEffect.h"
#include "game/ui/BonusIconsPanel.h"
#include "game/ui/IconObject.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// Pictures are written in 0xAARRGGBB, but frames read back through At are compared without the
// alpha byte, so kBlue appears there as 0x0000FF.
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Glyphs for ':', 'x' and the digits, 4 x 8 each over a white picture.
std::string GlyphFontXml() {
  // Each character uses the same rectangle of an all-white picture, so a glyph draws as a solid
  // block in the text colour. Pixel tests can therefore tell that text was drawn and where, but
  // not which characters; those are checked through GetText.
  std::string xml =
      "<?xml version=\"1.0\"?>\n<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"0\""
      " SymbolGap=\"0\" LineGap=\"0\"/>";
  for (int c : {58, 120, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57})
    xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 4 7\" Width=\"5\"/>";
  return xml + "</data>";
}

// Each record exercises one way an icon can be put together: with or without a picture, and with a
// template that is complete, lacks a font or does not exist. "lost_template" names "nowhere",
// which kIconTemplates leaves out on purpose, so keep that id unused.
const char* const kBonuses =
    "<Bonuses>"
    "<bonus id=\"blue\" image=\"icon_bonus\" icon_template=\"blue_back\"/>"
    "<bonus id=\"green\" image=\"\" icon_template=\"green_back\"/>"
    "<bonus id=\"white\" icon_template=\"white_back\"/>"
    "<bonus id=\"no_font\" icon_template=\"empty_font\"/>"
    "<bonus id=\"plain\" icon_template=\"plain\"/>"
    "<bonus id=\"lost_template\" image=\"icon_bonus\" icon_template=\"nowhere\"/>"
    // Damaged records: no id, a template of bad values, an unknown font and picture.
    "<bonus image=\"icon_bonus\" icon_template=\"blue_back\"/>"
    "<bonus id=\"broken\" image=\"no_such_picture\" icon_template=\"broken\"/>"
    "</Bonuses>";

// "blue_back" is the only template with every attribute set, and its numbers recur in the
// expectations: text at (40, 12), picture at (4, 6). Changing them moves the pixel positions
// checked in the drawing test.
const char* const kIconTemplates =
    "<GUITemplates>"
    "<bonus_icon_template id=\"blue_back\" back_image=\"icon_back_blue\" text_font=\"template_font\""
    " text_offset_x=\"40\" text_offset_y=\"12\" bonus_image_offset_x=\"4\" bonus_image_offset_y=\"6\""
    " text_color=\"#255 250 10 20\"/>"
    "<bonus_icon_template id=\"green_back\" back_image=\"icon_back_green\" text_font=\"template_font\"/>"
    "<bonus_icon_template id=\"white_back\" back_image=\"icon_back_white\" text_font=\"template_font\"/>"
    "<bonus_icon_template id=\"empty_font\" back_image=\"icon_back_blue\" text_font=\"\"/>"
    "<bonus_icon_template id=\"plain\" back_image=\"icon_back_blue\" text_offset_y=\"3\"/>"
    "<bonus_icon_template id=\"broken\" back_image=\"icon_back_animated\" text_font=\"no_such_font\""
    " text_offset_x=\"nan\" text_offset_y=\"1e999\" bonus_image_offset_x=\"-inf\" bonus_image_offset_y=\"x\""
    " text_color=\"#zz\"/>"
    "</GUITemplates>";

// A level's services with a column of icons.
class PanelServices : public RectServices {
 public:
  PanelServices() : RectServices(1024.0f) {}
  // The panel stays owned by the services, so the pointer is valid only while they live. Tests
  // declare the services before the board, so the board's pointer is released first.
  CBonusIconsPanel* GetBonusIconsPanel() override { return &panel; }
  // Built together with the services, so it takes the icon constants in force at that moment. A
  // test that wants other delays has to call SetIconConstants before it creates the services.
  CBonusIconsPanel panel;
};

// Fixture that puts small single-colour pictures, two fonts and the records above in place, then
// lets tests build icons from attribute strings and read back what a panel draws. Time moves only
// through rig.Advance, which makes slide, fade and collapse exact enough to check by the pixel.
class BonusIconsTest : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    // Writes one picture holding all frames side by side and registers it under its file name.
    // With w 48 and 2 frames the file is 96 wide and is split by cols="2"; a single frame gets no
    // animation attributes, so it stays a still picture.
    auto texture = [&](const std::string& id, int w, int h, std::uint32_t argb, int frames = 1) {
      wz::test::WritePng(id + ".png", w * frames, h,
                         std::vector<std::uint32_t>(static_cast<std::size_t>(w) * frames * h, argb));
      std::string xml = "<resources><image id=\"" + id + "\" file=\"" + id + ".png\"";
      if (frames > 1) xml += " cols=\"" + std::to_string(frames) + "\" frame_delay=\"100\"";
      LoadResources(xml + "/></resources>");
    };
    texture("icon_bonus", 20, 20, 0xFFFF0000u);
    texture("icon_back_blue", 64, 32, kBlue);
    texture("icon_back_green", 64, 32, kGreen);
    texture("icon_back_white", 64, 32, kWhite);
    texture("icon_back_animated", 48, 24, kBlue, 2);
    texture("glyphs", 8, 8, kWhite);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the font list below has it read.
    std::ofstream("glyphs.xml") << GlyphFontXml();
    // Both fonts share one file and one picture and differ only as objects. Tests tell them apart
    // by pointer, which shows whether an icon took the template's font or the default one.
    LoadResources("<resources><font id=\"default_font\" file=\"glyphs.xml\" image=\"glyphs\"/>"
                  "<font id=\"template_font\" file=\"glyphs.xml\" image=\"glyphs\"/></resources>");
    ASSERT_TRUE(Load(kBonuses));
    ASSERT_TRUE(Load(kIconTemplates));
    // Defaults for tests that set none of their own: fade 200 ms, slide 400 ms, collapse 100
    // pixels per second.
    SetIconConstants(200, 400, 100);
  }
  // ASSERT_TRUE works here because the function returns void. A failure leaves only this helper,
  // and the caller carries on with its next statement.
  void LoadResources(const std::string& xml) {
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    Resources().LoadResources(list);
  }
  // Replaces Constants > "icons"; panels made afterwards read it.
  void SetIconConstants(float hide, float show, float speed) {
    // The old group goes first so that a second call replaces the values instead of leaving two
    // "icons" children side by side.
    if (const wz::core::CSettingsGroup* old = Constants().GetChildRef(L"icons")) Constants().RemoveChild(old);
    const std::string xml = "<icons><delays hide_delay=\"" + std::to_string(hide) + "\" show_delay=\"" +
                            std::to_string(show) + "\"/><speeds move_down_speed=\"" + std::to_string(speed) +
                            "\"/><fonts icon_value_font=\"default_font\"/></icons>";
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    Element(xml).CopyTo(*copy);
    Constants().AddChild(copy);
  }
  // Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
  // value. The icon comes back even if loading failed, with the failure already recorded.
  CIconObjectPtrT Icon(const std::string& attributes) {
    CIconObjectPtrT icon(new CIconObject());
    EXPECT_TRUE(icon->Load(Element("<effect " + attributes + "/>")));
    return icon;
  }
  // Renders the panel alone into a frame, so a pixel the panel leaves untouched reads as 0. The
  // alpha is the HUD's and applies on top of each icon's own fade.
  std::vector<std::uint32_t> DrawPanel(const CBonusIconsPanel& panel, float x, float y, float alpha = 255.0f) {
    return Frame([&] { panel.Draw(renderer.get(), x, y, alpha); });
  }
  // These three take a 0xRRGGBB pixel apart; for 0x00FF00, Green gives 255 and the other two give
  // 0.
  static int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }
  static int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
  static int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
  // Pausing this timer must stop everything the panel animates, which the pause test relies on.
  wz::core::CTimer* Game() { return rig.GetTimeManager().GetTimer(L"game"); }
};

TEST_F(BonusIconsTest, LoadsFromTheBonusRecordAndItsTemplate) {
  const wz::graphics::CFont* defaultFont = Resources().GetFont(L"default_font");
  const wz::graphics::CFont* templateFont = Resources().GetFont(L"template_font");
  ASSERT_NE(defaultFont, nullptr);
  ASSERT_NE(templateFont, nullptr);
  // A loaded back picture decides size and row height, here 64 x 32; without one the icon keeps 70
  // x 30. The kinds are 0 for none, 1 for time and 2 for count, and the match is case-sensitive,
  // so "Time" gives 0. With "lost_template" the bonus picture still loads, because it comes from
  // the bonus record and not from the template.
  const struct {
    const char* element;
    int kind;
    bool bonusPicture, backPicture;
    Vector<float> size;
    float row;
    const wz::graphics::CFont* font;
    Vector<float> textOffset, imageOffset;
    wz::graphics::Color color;
  } cases[] = {
      {"bonus_id=\"blue\" icon_pararm_type=\"time\"", 1, true, true, {64, 32}, 32, templateFont, {40, 12}, {4, 6},
       {250, 10, 20, 255}},
      {"bonus_id=\"blue\" icon_pararm_type=\"count\"", 2, true, true, {64, 32}, 32, templateFont, {40, 12}, {4, 6},
       {250, 10, 20, 255}},
      {"bonus_id=\"blue\" icon_pararm_type=\"Time\"", 0, true, true, {64, 32}, 32, templateFont, {40, 12}, {4, 6},
       {250, 10, 20, 255}},
      {"bonus_id=\"unknown\" icon_pararm_type=\"time\"", 1, false, false, {70, 30}, 30, defaultFont, {0, 0}, {0, 0},
       {255, 255, 255, 255}},
      {"icon_pararm_type=\"count\"", 2, false, false, {70, 30}, 30, defaultFont, {0, 0}, {0, 0}, {255, 255, 255, 255}},
      {"bonus_id=\"no_font\"", 0, false, true, {64, 32}, 32, nullptr, {0, 0}, {0, 0}, {255, 255, 255, 255}},
      // No "text_font" at all: the template still replaces the default, with no font.
      {"bonus_id=\"plain\"", 0, false, true, {64, 32}, 32, nullptr, {0, 3}, {0, 0}, {255, 255, 255, 255}},
      {"bonus_id=\"lost_template\"", 0, true, false, {70, 30}, 30, defaultFont, {0, 0}, {0, 0}, {255, 255, 255, 255}},
  };
  // The checks do not stop at the first mismatch, so each one prints the element string to show
  // which case it belongs to.
  for (const auto& c : cases) {
    CIconObjectPtrT icon = Icon(c.element);
    EXPECT_EQ(icon->GetParamKind(), c.kind) << c.element;
    EXPECT_EQ(icon->GetBonusImage().GetTexture() != nullptr, c.bonusPicture) << c.element;
    EXPECT_EQ(icon->GetBackImage().GetTexture() != nullptr, c.backPicture) << c.element;
    EXPECT_EQ(icon->GetSize().X, c.size.X) << c.element;
    EXPECT_EQ(icon->GetSize().Y, c.size.Y) << c.element;
    EXPECT_EQ(icon->GetRowHeight(), c.row) << c.element;
    EXPECT_EQ(icon->GetFont(), c.font) << c.element;
    EXPECT_EQ(icon->GetTextOffset().X, c.textOffset.X) << c.element;
    EXPECT_EQ(icon->GetTextOffset().Y, c.textOffset.Y) << c.element;
    EXPECT_EQ(icon->GetBonusImageOffset().X, c.imageOffset.X) << c.element;
    EXPECT_EQ(icon->GetBonusImageOffset().Y, c.imageOffset.Y) << c.element;
    EXPECT_EQ(icon->GetTextColor(), c.color) << c.element;
    EXPECT_EQ(icon->GetValue(), 0.0f) << c.element;
    EXPECT_EQ(icon->GetFlags(), 0) << c.element;
  }
}

TEST_F(BonusIconsTest, TheAnimatedBackRunsOnTheBonusTimer) {
  CIconObjectPtrT icon = Icon("bonus_id=\"broken\"");
  ASSERT_NE(icon->GetBackImage().GetTimer(), nullptr);
  EXPECT_EQ(icon->GetBackImage().GetTimer()->GetParent(), rig.GetTimeManager().GetTimer(L"bonus_main_timer"));
  // The size is that of one frame, 48, and not the 96 of the whole picture file.
  EXPECT_EQ(icon->GetSize().X, 48.0f);
  EXPECT_EQ(icon->GetRowHeight(), 24.0f);
}

TEST_F(BonusIconsTest, DamagedRecordsLoadAndDraw) {
  CIconObjectPtrT broken = Icon("bonus_id=\"broken\" icon_pararm_type=\"time\"");
  EXPECT_EQ(broken->GetFont(), nullptr) << "an unknown font draws no text";
  EXPECT_EQ(broken->GetBonusImage().GetTexture(), nullptr);
  for (float v : {broken->GetTextOffset().X, broken->GetTextOffset().Y, broken->GetBonusImageOffset().X,
                  broken->GetBonusImageOffset().Y})
    EXPECT_EQ(v, 0.0f) << "a value that is not a finite number leaves the offset";
  CIconObjectPtrT noId = Icon("bonus_id=\"\" icon_pararm_type=\"count\"");
  EXPECT_EQ(noId->GetBackImage().GetTexture(), nullptr) << "a record without an id is no record of the empty id";
  CBonusIconsPanel panel;
  panel.ShowIcon(broken);
  panel.ShowIcon(noId);
  // None of these values fits an int, and converting such a float to int is undefined in C++. The
  // test fixes no particular text, only that there is some and that drawing gets through with the
  // value as an icon value and as the alpha.
  for (float value : {1e38f, -1e38f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    broken->SetValue(value);
    noId->SetValue(value);
    EXPECT_FALSE(broken->GetText().empty());
    DrawPanel(panel, 10, 700);
    DrawPanel(panel, 10, 700, value);  // a HUD alpha out of range, or not a number
  }
}

TEST_F(BonusIconsTest, ValueText) {
  // Time is shown rounded up and never below 1: 4.3 gives 5, while 0 and -0.5 both give 1. A count
  // is cut down instead, so 3.9 gives 3, and it may reach 0. Kind 0 has no text whatever its
  // value.
  const struct {
    int kind;
    float value;
    const wchar_t* text;
  } cases[] = {
      {1, 4.3f, L":5"}, {1, 0.0f, L":1"}, {1, 9.99f, L":10"}, {1, -0.5f, L":1"}, {2, 3.0f, L"x3"},
      {2, 3.9f, L"x3"}, {2, 0.0f, L"x0"}, {0, 4.3f, L""},
  };
  // Indexed by the kind number. "none" is not a recognised word, and any such word leaves the kind
  // at 0.
  const char* const kinds[] = {"none", "time", "count"};
  for (const auto& c : cases) {
    CIconObjectPtrT icon = Icon(std::string("bonus_id=\"blue\" icon_pararm_type=\"") + kinds[c.kind] + "\"");
    icon->SetValue(c.value);
    EXPECT_EQ(icon->GetText(), c.text) << kinds[c.kind] << " " << c.value;
  }
}

TEST_F(BonusIconsTest, DrawsTheTextAndTheOutlineWithoutItsLeftEdge) {
  // Text at (40, 12) in red-ish; outline in white; the back blue.
  CIconObjectPtrT time = Icon("bonus_id=\"blue\" icon_pararm_type=\"time\"");
  CIconObjectPtrT none = Icon("bonus_id=\"blue\"");
  time->SetValue(4.3f);
  // An icon draws itself at the origin, so the translation is what places its corner at (100,
  // 100). Push and pop keep that matrix from leaking into later draws.
  auto draw = [&](const CIconObject& icon, bool outline) {
    return Frame([&] {
      renderer->PushState();
      renderer->ApplyMatrix(wz::misc::MatrixTranslation(100, 100));
      icon.Draw(renderer.get(), outline);
      renderer->PopState();
    });
  };
  std::vector<std::uint32_t> withText = draw(*time, false);
  std::vector<std::uint32_t> withoutText = draw(*none, false);
  int textPixels = 0;
  // The text starts at (100 + 40, 100 + 12) = (140, 112). Two glyphs that advance 5 each and are 8
  // high fill at most x 140 to 149 and y 112 to 119. The text colour has red 250 and the back has
  // red 0, so a red value above 200 can only be text; the red bonus picture ends at x 123, outside
  // this window.
  for (int y = 112; y < 120; ++y)
    for (int x = 140; x < 150; ++x)
      if (Red(At(withText, x, y)) > 200) ++textPixels;
  EXPECT_GT(textPixels, 20) << "\":5\" is drawn at the text offset in the text colour";
  for (int y = 112; y < 120; ++y)
    for (int x = 140; x < 150; ++x) ASSERT_EQ(At(withoutText, x, y), 0x0000FFu) << "kind 0 draws no text";
  EXPECT_EQ(At(withText, 110, 110), 0xFF0000u) << "the bonus picture at its offset";

  std::vector<std::uint32_t> outlined = draw(*none, true);
  auto white = [&](int x, int y) { return At(outlined, x, y) == 0xFFFFFFu; };
  // The icon covers x 100 to 163 and y 100 to 131. Its right and bottom outlines lie on the border
  // between two pixels, so either neighbour is accepted.
  EXPECT_TRUE(white(130, 100)) << "top edge";
  EXPECT_TRUE(white(164, 116) || white(163, 116)) << "right edge";
  EXPECT_TRUE(white(130, 132) || white(130, 131)) << "bottom edge";
  // The rows next to the corners are left out, since the ends of the top and bottom edges may
  // colour them.
  for (int y = 102; y < 130; ++y) EXPECT_FALSE(white(100, y) || white(99, y)) << "no left edge at y " << y;
}

TEST_F(BonusIconsTest, SlidesInFromTheLeftInsideItsWindow) {
  CBonusIconsPanel panel;  // show delay 400
  CIconObjectPtrT icon = Icon("bonus_id=\"blue\"");
  // Moves the clock on before the icon is shown, so the slide has to count from ShowIcon and not
  // from the creation of the panel.
  rig.Advance(10);
  panel.ShowIcon(icon);
  rig.Advance(100);
  // 100 ms of 400: (1 - 0.25) x 64 = 48 to the left; the window stays [100, 164].
  std::vector<std::uint32_t> frame = DrawPanel(panel, 100, 300);
  // Moved 48 to the left, the 64 wide icon spans x 52 to 115, and the window cuts off what lies
  // before 100. That leaves 100 to 115 visible, the two ends probed here.
  EXPECT_EQ(Blue(At(frame, 100, 280)), 254) << "the panel's colour is 254";
  EXPECT_EQ(Blue(At(frame, 115, 280)), 254);
  EXPECT_EQ(At(frame, 116, 280), 0u) << "the icon ends 48 left of its place";
  EXPECT_EQ(At(frame, 99, 280), 0u) << "clipped at the window's left edge";
  EXPECT_EQ(At(frame, 60, 280), 0u);
  EXPECT_EQ(Blue(At(frame, 110, 268)), 254) << "the slot's top is y - height";
  EXPECT_EQ(At(frame, 110, 267), 0u);
  EXPECT_EQ(At(frame, 110, 300), 0u);
  // The slide has now run 100 + 300 = 400 ms, the whole show delay, so the offset is 0 and the
  // icon fills x 100 to 163.
  rig.Advance(300);
  frame = DrawPanel(panel, 100, 300);
  EXPECT_EQ(Blue(At(frame, 163, 280)), 254) << "in place once the show delay is over";
  EXPECT_EQ(At(frame, 164, 280), 0u);
}

TEST_F(BonusIconsTest, FadesOutWhenHiddenAndSetsThePanelColour) {
  // A show delay of 0 removes the slide, so the icon is in place at once and only the fade changes
  // the pixels.
  SetIconConstants(200, 0, 100);
  CBonusIconsPanel panel;
  CIconObjectPtrT icon = Icon("bonus_id=\"white\"");
  panel.ShowIcon(icon);
  rig.Advance(20);
  std::vector<std::uint32_t> frame = DrawPanel(panel, 100, 300);
  EXPECT_EQ(At(frame, 120, 280), 0xFEFEFEu) << "(254, 254, 254) over white";
  frame = DrawPanel(panel, 100, 300, 128.0f);
  // The background is black, so 254 x 128 / 255 gives about 127.5.
  EXPECT_NEAR(Green(At(frame, 120, 280)), 127, 1) << "the HUD alpha";
  panel.HideIcon(icon);
  rig.Advance(50);
  frame = DrawPanel(panel, 100, 300);
  // (1 - 50 / 200) x 255 = 191.25, cut to 191, in white (255).
  EXPECT_NEAR(Green(At(frame, 120, 280)), 191, 1);
  rig.Advance(150);
  frame = DrawPanel(panel, 100, 300);
  EXPECT_EQ(At(frame, 120, 280), 0u) << "invisible once the hide delay is over";
  // Drawing takes the panel as const and never removes anything; expired icons leave the list only
  // in Update.
  EXPECT_EQ(panel.GetIcons().size(), 1u) << "still in the column until an update";
}

TEST_F(BonusIconsTest, StacksUpwardsAndListsAnIconShownTwiceTwice) {
  SetIconConstants(200, 0, 100);
  CBonusIconsPanel panel;
  CIconObjectPtrT blue = Icon("bonus_id=\"blue\"");
  CIconObjectPtrT green = Icon("bonus_id=\"green\"");
  panel.ShowIcon(blue);
  panel.ShowIcon(green);
  panel.ShowIcon(blue);
  // The list does not look for duplicates: showing "blue" again adds a third entry that points to
  // the same icon.
  ASSERT_EQ(panel.GetIcons().size(), 3u);
  rig.Advance(20);
  std::vector<std::uint32_t> frame = DrawPanel(panel, 0, 700);
  // Rows are 32 high and are counted up from y 700: 668 to 699, then 636 to 667, then 604 to 635.
  // Column 60 lies right of the bonus picture, which ends at x 23, so the plain back colour is
  // read.
  EXPECT_EQ(Blue(At(frame, 60, 699)), 254) << "the first directly above (x, y)";
  EXPECT_EQ(Blue(At(frame, 60, 668)), 254);
  EXPECT_EQ(Green(At(frame, 60, 667)), 254) << "the next above it";
  EXPECT_EQ(Green(At(frame, 60, 636)), 254);
  EXPECT_EQ(Blue(At(frame, 60, 635)), 254) << "the icon shown twice, drawn again";
  EXPECT_EQ(Blue(At(frame, 60, 604)), 254);
  EXPECT_EQ(At(frame, 60, 603), 0u);
  EXPECT_EQ(At(frame, 60, 700), 0u);
}

TEST_F(BonusIconsTest, ExpiredIconsCollapseOneAtATimeLowestFirst) {
  SetIconConstants(200, 0, 100);  // 100 px/s
  CBonusIconsPanel panel;
  std::vector<CIconObjectPtrT> icons;
  for (int i = 0; i < 4; ++i) {
    icons.push_back(Icon("bonus_id=\"unknown\""));  // row height 30
    panel.ShowIcon(icons.back());
  }
  // Three icons expire at the same moment, which is what makes the one-at-a-time rule visible; the
  // fourth stays shown.
  for (int i = 0; i < 3; ++i) panel.HideIcon(icons[i]);
  rig.Advance(150);
  panel.Update();
  ASSERT_EQ(panel.GetIcons().size(), 4u) << "not expired before the hide delay";
  // Each row is (icon index, height) from the bottom, after each frame.
  const struct {
    // Time since the previous frame. At 100 pixels per second, 100 ms takes 10 off the collapsing
    // row, so 30 becomes 20, 10 and then 0. Another 50 ms makes it -5, and the row is erased.
    double ms;
    // Time left over when a row is erased is not passed on: the next row still has its full 30 in
    // that frame, and loses 25 in the 250 ms frame after it.
    std::vector<std::pair<int, float>> rows;
  } frames[] = {
      {100, {{0, 20}, {1, 30}, {2, 30}, {3, 30}}},  // expired after 250 ms: only the lowest collapses
      {100, {{0, 10}, {1, 30}, {2, 30}, {3, 30}}},
      {100, {{0, 0}, {1, 30}, {2, 30}, {3, 30}}},   // 0 is not below 0
      {50, {{1, 30}, {2, 30}, {3, 30}}},            // erased below 0; the next waits for the next frame
      {250, {{1, 5}, {2, 30}, {3, 30}}},
      {100, {{2, 30}, {3, 30}}},
      {300, {{2, 0}, {3, 30}}},
      {1, {{3, 30}}},
      {1000, {{3, 30}}},  // a shown icon never collapses
  };
  int n = 0;
  for (const auto& f : frames) {
    rig.Advance(f.ms);
    panel.Update();
    ++n;
    ASSERT_EQ(panel.GetIcons().size(), f.rows.size()) << "frame " << n;
    auto it = panel.GetIcons().begin();
    for (const auto& row : f.rows) {
      EXPECT_EQ(it->get(), icons[row.first].get()) << "frame " << n;
      EXPECT_FLOAT_EQ((*it)->GetRowHeight(), row.second) << "frame " << n << " icon " << row.first;
      ++it;
    }
  }
}

TEST_F(BonusIconsTest, ExpiredIconsAtTheTopGoAtOnce) {
  // With no collapse, a row never drops below 0, so only the rule for the top of the column can
  // remove an icon here.
  SetIconConstants(200, 0, 0);  // no collapse at all
  CBonusIconsPanel panel;
  std::vector<CIconObjectPtrT> icons;
  for (int i = 0; i < 4; ++i) {
    icons.push_back(Icon("bonus_id=\"unknown\""));
    panel.ShowIcon(icons.back());
  }
  panel.HideIcon(icons[0]);
  panel.HideIcon(icons[2]);
  panel.HideIcon(icons[3]);
  // Just past the 200 ms hide delay. Removal works down from the top: icons 3 and 2 go, shown icon
  // 1 stops it, and expired icon 0 stays beneath.
  rig.Advance(201);
  panel.Update();
  ASSERT_EQ(panel.GetIcons().size(), 2u) << "the two at the top leave, the one under a shown icon stays";
  EXPECT_EQ(panel.GetIcons().front(), icons[0]);
  EXPECT_EQ(panel.GetIcons().back(), icons[1]);
  EXPECT_EQ(icons[0]->GetRowHeight(), 30.0f) << "speed 0: it never collapses";
  // The test's own list still holds the icon, so its flags can be read after the panel has dropped
  // it. Leaving the column adds FlagRemoved to FlagHiding.
  EXPECT_EQ(icons[2]->GetFlags(), CIconObject::FlagHiding | CIconObject::FlagRemoved);
}

TEST_F(BonusIconsTest, HidingRestartsTheFadeAndAnIconNeverShownOnlyChangesItself) {
  SetIconConstants(200, 0, 100);
  CBonusIconsPanel panel;
  CIconObjectPtrT icon = Icon("bonus_id=\"white\"");
  panel.ShowIcon(icon);
  panel.HideIcon(icon);
  rig.Advance(150);
  panel.HideIcon(icon);
  // Hiding stamps the icon with the panel's current time, and the fade is measured from that
  // stamp. A second call therefore moves the expiry later.
  EXPECT_EQ(icon->GetTime(), panel.GetTimer()->GetTime());
  rig.Advance(100);  // 250 after the first hide, 100 after the second
  panel.Update();
  ASSERT_EQ(panel.GetIcons().size(), 1u) << "the fade started again";
  std::vector<std::uint32_t> frame = DrawPanel(panel, 100, 300);
  // 100 of 200 ms gives (1 - 0.5) x 255 = 127.5; the white back lets the green channel show the
  // fade directly.
  EXPECT_NEAR(Green(At(frame, 120, 280)), 127, 1) << "half way through its restarted fade";

  CIconObjectPtrT never = Icon("bonus_id=\"white\"");
  never->SetValue(3.0f);
  rig.Advance(10);
  CBonusIconsPanel empty;
  // The icon is flagged and stamped although the panel does not list it, and hiding does not add
  // it to the column.
  empty.HideIcon(never);
  EXPECT_EQ(never->GetFlags(), CIconObject::FlagHiding);
  EXPECT_EQ(never->GetTime(), empty.GetTimer()->GetTime());
  EXPECT_TRUE(empty.GetIcons().empty());
  EXPECT_EQ(never->GetRowHeight(), 32.0f);
  frame = DrawPanel(empty, 100, 300);
  for (std::uint32_t p : frame) ASSERT_EQ(p, 0u) << "nothing is drawn";
}

TEST_F(BonusIconsTest, APausedGameFreezesSlideFadeAndCollapse) {
  // The slow collapse of 20 pixels per second and the longer slide keep all three movements
  // unfinished when the game is paused.
  SetIconConstants(200, 400, 20);
  CBonusIconsPanel panel;
  CIconObjectPtrT sliding = Icon("bonus_id=\"blue\"");
  CIconObjectPtrT fading = Icon("bonus_id=\"white\"");
  CIconObjectPtrT collapsing = Icon("bonus_id=\"unknown\"");
  panel.ShowIcon(collapsing);
  panel.ShowIcon(fading);
  panel.HideIcon(collapsing);
  rig.Advance(300);
  panel.Update();
  // 300 ms is past the hide delay of 200, and the whole frame counts towards the collapse: 30 - 20
  // x 0.3 = 24.
  EXPECT_FLOAT_EQ(collapsing->GetRowHeight(), 24.0f);
  panel.HideIcon(fading);
  panel.ShowIcon(sliding);
  rig.Advance(50);
  panel.Update();
  const float height = collapsing->GetRowHeight();
  ASSERT_LT(height, 30.0f);
  // Taken with all three in motion: the slide at 50 of 400 ms, the fade at 50 of 200 ms and the
  // collapse at about 23 pixels.
  const std::vector<std::uint32_t> before = DrawPanel(panel, 100, 700);
  Game()->Pause(true);
  // Five frames of 40 ms make 200 ms, enough to finish the fade and take 4 more pixels off the row
  // if the panel's time were still running.
  for (int i = 0; i < 5; ++i) {
    rig.Advance(40);
    panel.Update();
  }
  EXPECT_EQ(collapsing->GetRowHeight(), height);
  EXPECT_TRUE(DrawPanel(panel, 100, 700) == before) << "the same picture while paused";
  Game()->Pause(false);
  rig.Advance(40);
  panel.Update();
  EXPECT_LT(collapsing->GetRowHeight(), height);
  EXPECT_FALSE(DrawPanel(panel, 100, 700) == before);
}

// A board effect whose icon shows a countdown.
class CountdownEffect : public CBoardEffect {
 public:
  // Shows its icon when attached and sets the same value in each update. It never hides the icon
  // itself, so a hide seen after detaching comes from the base class.
  CountdownEffect() : CBoardEffect(L"countdown") {}
  bool OnAttach() override {
    ShowIcon();
    return true;
  }
  void Update() override { SetIconValue(2.5f); }
};

TEST_F(BonusIconsTest, BoardEffectWithoutLoadHasNoIcon) {
  PanelServices services;
  boost::intrusive_ptr<CBoard> board = MakeBoard(BoardTemplate(), &services);
  boost::intrusive_ptr<CountdownEffect> effect(new CountdownEffect());
  // The icon is made by Load, so an effect that skipped it has none, and showing, setting and
  // hiding must all cope with that.
  EXPECT_EQ(effect->GetIcon(), nullptr);
  ASSERT_TRUE(board->AddBoardEffect(effect));
  effect->SetIconValue(3.0f);
  effect->HideIcon();
  Step(*board, 20);
  // Marking the effect finished does not detach it at once; the following step does, and that runs
  // the base class's hide without an icon.
  effect->SetFinished(true);
  Step(*board, 20);
  EXPECT_TRUE(services.panel.GetIcons().empty());
}

TEST_F(BonusIconsTest, BoardEffectShowsItsIconOnTheLevelsColumnAndHidesItOnDetach) {
  PanelServices services;
  boost::intrusive_ptr<CBoard> board = MakeBoard(BoardTemplate(), &services);
  boost::intrusive_ptr<CountdownEffect> effect(new CountdownEffect());
  ASSERT_TRUE(effect->Load(Element("<effect id=\"e\" bonus_id=\"blue\" icon_pararm_type=\"time\"/>")));
  ASSERT_NE(effect->GetIcon(), nullptr);
  EXPECT_EQ(effect->GetIcon()->GetParamKind(), CIconObject::ParamTime);
  ASSERT_TRUE(board->AddBoardEffect(effect));
  ASSERT_EQ(services.panel.GetIcons().size(), 1u);
  // The column holds the effect's own icon and not a copy, so later values set through the effect
  // reach what the panel draws.
  EXPECT_EQ(services.panel.GetIcons().front(), effect->GetIcon());
  Step(*board, 20);
  // The step ran Update, which set 2.5, and a time value is rounded up for display.
  EXPECT_EQ(effect->GetIcon()->GetText(), L":3");
  EXPECT_EQ(effect->GetIcon()->GetFlags(), 0);
  effect->SetFinished(true);
  Step(*board, 20);
  EXPECT_EQ(effect->GetOwner(), nullptr);
  EXPECT_EQ(effect->GetIcon()->GetFlags(), CIconObject::FlagHiding) << "detaching hides the icon";

  // Loaded, but on a board of no level: silent.
  boost::intrusive_ptr<CBoard> loose = MakeBoard();
  // A board made without services has no column to reach. The icon exists, but HideIcon leaves its
  // flags at 0, unlike a direct call to the panel's HideIcon, which flags even an icon it does not
  // list.
  boost::intrusive_ptr<CountdownEffect> other(new CountdownEffect());
  ASSERT_TRUE(other->Load(Element("<effect bonus_id=\"blue\" icon_pararm_type=\"count\"/>")));
  ASSERT_TRUE(loose->AddBoardEffect(other));
  other->HideIcon();
  EXPECT_EQ(other->GetIcon()->GetFlags(), 0);
  // The single entry is the first effect's icon, still fading; the second effect added nothing to
  // this column.
  EXPECT_EQ(services.panel.GetIcons().size(), 1u);
}

}  // namespace
}  // namespace q5::test
