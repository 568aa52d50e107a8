// The standard widget registration and the demo screen of the data folder: the property files,
// the string table and the resource load as the program does them, then the window "gui_demo"
// laid out on a 1024 x 768 screen and drawn on the offscreen device; buttons, picture and texts
// are found where the layout puts them, hovering shows the over frame and dragging moves the
// window. Runs in a program of its own: it registers the real standard widget types and works
// from the data folder.
//
// With WZ_GUI_DEMO_SHOT set to a file path, the first frame is also written there as a PNG.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/StringTable.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ImageBoxWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/RadioButtonGroupWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/TableWidget.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "framework/gui/ToolbarWidget.h"
#include "framework/gui/TreeWidget.h"
#include "framework/gui/LuaWidget.h"
#include "framework/gui/ProgressBarWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::gui::CButtonWidget;
using wz::gui::CWindow;
using wz::gui::CWindowPtrT;
using wz::misc::Vector;

TEST(StandardWidgets, TheStandardControlsAreRegisteredUnderTheirNames) {
  wz::gui::RegisterStandardWidgets();
  const struct {
    const wchar_t* name;
    bool (*is)(wz::gui::CWidget*);
  } types[] = {
      {L"label_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CLabelWidget*>(w) != nullptr; }},
      {L"image_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CImageWidget*>(w) != nullptr; }},
      {L"button_widget", [](wz::gui::CWidget* w) { return dynamic_cast<CButtonWidget*>(w) != nullptr; }},
      {L"checkbox_widget",
       [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CCheckboxWidget*>(w) != nullptr; }},
      {L"scroll_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CScrollWidget*>(w) != nullptr; }},
      {L"list_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CListWidget*>(w) != nullptr; }},
      {L"combobox_widget",
       [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CComboBoxWidget*>(w) != nullptr; }},
      {L"edit_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CEditWidget*>(w) != nullptr; }},
      {L"slider_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CSliderWidget*>(w) != nullptr; }},
      {L"tab_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CTabWidget*>(w) != nullptr; }},
      {L"table_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CTableWidget*>(w) != nullptr; }},
      {L"image_box_widget",
       [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CImageBoxWidget*>(w) != nullptr; }},
      {L"radio_group_widget",
       [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CRadioButtonGroupWidget*>(w) != nullptr; }},
      {L"tree_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CTreeWidget*>(w) != nullptr; }},
      {L"progress_bar_widget",
       [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CProgressBarWidget*>(w) != nullptr; }},
      {L"toolbar_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CToolbarWidget*>(w) != nullptr; }},
      {L"lua_widget", [](wz::gui::CWidget* w) { return dynamic_cast<wz::gui::CLuaWidget*>(w) != nullptr; }},
  };
  for (const auto& t : types) {
    wz::gui::CWidgetPtrT made(wz::gui::GetWidgetFactory().CreateObject(t.name));
    EXPECT_TRUE(t.is(made.get())) << std::wstring(t.name);
    EXPECT_EQ(made->GetId(), L"");
    EXPECT_EQ(made->GetLayer(), 0u);
  }
  // The image widget takes no input; the button asks for moves and releases.
  EXPECT_TRUE(wz::gui::CWidgetPtrT(wz::gui::GetWidgetFactory().CreateObject(L"image_widget"))->GetFlags() &
              wz::gui::CWidget::FlagDisabled);
  EXPECT_EQ(wz::gui::CWidgetPtrT(wz::gui::GetWidgetFactory().CreateObject(L"button_widget"))->GetBroadcastMask(),
            unsigned{CButtonWidget::BroadcastOnMouseMove | CButtonWidget::BroadcastOnMouseUp});
  // A scroll bar made by the factory is vertical, so a template without "vertical" keeps it so.
  wz::gui::CWidgetPtrT bar(wz::gui::GetWidgetFactory().CreateObject(L"scroll_widget"));
  EXPECT_TRUE(static_cast<wz::gui::CScrollWidget*>(bar.get())->IsVertical());
}

// Writes 0xAARRGGBB rows as an RGB PNG.
void WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
    }
  }
  uLongf size = compressBound(raw.size());
  std::vector<unsigned char> packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, raw.data(), raw.size(), 6), Z_OK);
  packed.resize(size);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  auto be = [f](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::fwrite(b, 1, 4, f);
  };
  auto chunk = [&](const char* kind, const std::vector<unsigned char>& body) {
    be(static_cast<std::uint32_t>(body.size()));
    std::fwrite(kind, 1, 4, f);
    if (!body.empty()) std::fwrite(body.data(), 1, body.size(), f);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(kind), 4);
    if (!body.empty()) crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));
    be(static_cast<std::uint32_t>(crc));
  };
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  std::vector<unsigned char> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  std::fclose(f);
}

int Red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

class DemoScreen : public wz::test::RendererTest {
 protected:
  DemoScreen() : RendererTest(1024, 768) {}
  void SetUp() override {
    ASSERT_EQ(chdir(WZ_DATA_DIR), 0);
    RendererTest::SetUp();
    host.renderer = renderer.get();
    wz::gui::RegisterStandardWidgets();
    // As the program starts: the string table, the property files, the "load" group, the fonts.
    wz::misc::CStringTable::Instance().SetFileName(L"properties/strings.xml");
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml",
                                L"properties/gui.xml"})
      ASSERT_TRUE(services.settings.LoadXml(file)) << std::wstring(file);
    resources = std::make_unique<wz::core::CResourceManager>(renderer.get());
    const wz::core::CSettingsGroup* load =
        services.settings.GetChild(L"Resources").GetChildByAttributeRef(L"group", L"id", L"load", true);
    ASSERT_NE(load, nullptr);
    resources->LoadResources(*load);
    resources->LoadResources(services.settings.GetChild(L"Fonts"));
    ASSERT_NE(resources->GetFont(L"demo_font"), nullptr);

    const wz::core::CSettingsGroup* element =
        wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", L"gui_demo", true);
    ASSERT_NE(element, nullptr);
    window = new CWindow();
    window->Load(*element, wz::core::GetGuiTemplates());
    window->UpdateLayout();
    const Vector<float> size = window->GetSize();
    window->SetOffset(static_cast<float>(static_cast<int>((1024 - size.X) / 2)),
                      static_cast<float>(static_cast<int>((768 - size.Y) / 2)));
    window->Show();
    services.At(0);
    window->Update();
  }
  void TearDown() override {
    window.reset();
    resources.reset();
    wz::misc::CStringTable::Instance().SetFileName(L"");
    RendererTest::TearDown();
  }
  // One frame after `ms` of the clock.
  void Show(double ms) {
    services.At(ms);
    window->Update();
    Frame([&] { window->Draw(*renderer); });
  }
  // The widget's rectangle on the screen.
  wz::misc::Rect<int> ScreenRect(const std::wstring& id) const {
    const wz::gui::CWidget* widget = window->GetWidget(id, true);
    EXPECT_NE(widget, nullptr) << std::wstring(id);
    if (!widget) return wz::misc::Rect<int>();
    const Vector<float> at = widget->GetAbsPos(true);
    return wz::misc::Rect<int>(static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(widget->GetSize().X),
                               static_cast<int>(widget->GetSize().Y));
  }
  // Pixels inside the rectangle that are nearly white (text).
  int WhiteIn(const wz::misc::Rect<int>& r) const {
    int n = 0;
    for (int y = r.Y; y < r.Y + r.Height; ++y)
      for (int x = r.X; x < r.X + r.Width; ++x) {
        const std::uint32_t p = At(x, y);
        n += (Red(p) > 230 && Green(p) > 230 && Blue(p) > 230) ? 1 : 0;
      }
    return n;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  std::unique_ptr<wz::core::CResourceManager> resources;
  CWindowPtrT window;
};

TEST_F(DemoScreen, LoadsFromTheDataFolderAndDrawsItsWidgetsWhereTheLayoutPutsThem) {
  Show(0);
  if (const char* shot = std::getenv("WZ_GUI_DEMO_SHOT")) WritePng(shot, pixels, width, height);

  const wz::misc::Rect<int> frame = ScreenRect(L"title");
  const Vector<float> at = window->GetOffset();
  const Vector<float> size = window->GetSize();
  ASSERT_GT(size.X, 200.0f);
  ASSERT_GT(size.Y, 150.0f);
  // Outside the window the screen is black; its frame is light, its body dark blue.
  EXPECT_EQ(At(static_cast<int>(at.X) - 2, static_cast<int>(at.Y) + 20), 0u);
  const std::uint32_t rim = At(static_cast<int>(at.X), static_cast<int>(at.Y) + 20);
  EXPECT_GT(Blue(rim), 200);
  const std::uint32_t body = At(static_cast<int>(at.X) + 8, static_cast<int>(at.Y + size.Y / 2));
  EXPECT_GT(Blue(body), Red(body) + 20);

  // The title shows string 1, in white text inside its rectangle.
  auto* title = dynamic_cast<wz::gui::CLabelWidget*>(window->GetWidget(L"title", true));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), L"Welcome to the demo screen");
  EXPECT_GT(WhiteIn(frame), 100);

  // The picture: an orange ball in the middle of the image widget.
  const wz::misc::Rect<int> picture = ScreenRect(L"picture");
  EXPECT_EQ(picture.Width, 64);
  const std::uint32_t ball = At(picture.X + 40, picture.Y + 40);
  EXPECT_GT(Red(ball), 200);
  EXPECT_LT(Blue(ball), 150);

  // Both buttons show their normal (blue) frame with their white captions.
  for (const wchar_t* id : {L"ok", L"cancel"}) {
    SCOPED_TRACE(std::wstring(id));
    const wz::misc::Rect<int> r = ScreenRect(id);
    EXPECT_GE(r.Width, 120);
    const std::uint32_t face = At(r.X + 6, r.Y + r.Height / 2);
    EXPECT_GT(Blue(face), 150);
    EXPECT_LT(Red(face), 120);
    EXPECT_GT(WhiteIn(wz::misc::Rect<int>(r.X + 8, r.Y + 4, r.Width - 16, r.Height - 8)), 20);
  }
}

TEST_F(DemoScreen, HoveringShowsTheOverFrameAndDraggingMovesTheWindow) {
  const wz::misc::Rect<int> ok = ScreenRect(L"ok");
  Show(0);
  const std::uint32_t normal = At(ok.X + 6, ok.Y + ok.Height / 2);

  // The pointer over the button, in window coordinates, both deliveries; the fade takes 150 ms.
  const Vector<int> over(ok.X + 10 - static_cast<int>(window->GetOffset().X),
                         ok.Y + 10 - static_cast<int>(window->GetOffset().Y));
  window->OnMouseMove(over, 0, false);
  window->OnMouseMove(over, 0, true);
  Show(1000);
  const std::uint32_t lit = At(ok.X + 6, ok.Y + ok.Height / 2);
  EXPECT_GT(Blue(lit), Blue(normal));
  EXPECT_GT(Green(lit), Green(normal) + 20);
  EXPECT_EQ(static_cast<CButtonWidget*>(window->GetWidget(L"ok", true))->GetButtonState(), CButtonWidget::StateOver);

  // Away again: back to the normal frame.
  window->OnMouseMove(Vector<int>(2, 2), 0, false);
  window->OnMouseMove(Vector<int>(2, 2), 0, true);
  Show(2000);
  EXPECT_EQ(At(ok.X + 6, ok.Y + ok.Height / 2), normal);

  // Dragging the background by (-100, 50) moves the whole window and what it draws.
  const Vector<float> before = window->GetOffset();
  ASSERT_TRUE(window->OnMouseDown(Vector<int>(4, 4), 0, 0, false));
  window->OnMouseMove(Vector<int>(-96, 54), 0, false);
  window->OnMouseUp(Vector<int>(-96, 54), 0, 0, false);
  EXPECT_EQ(window->GetOffset(), before + Vector<float>(-100, 50));
  Show(3000);
  EXPECT_EQ(At(ok.X - 100 + 6, ok.Y + 50 + ok.Height / 2), normal);
}

// A press and release at a screen point, both deliveries, in the window's coordinates.
class DemoControls : public DemoScreen {
 protected:
  Vector<int> Local(int x, int y) const {
    return Vector<int>(x - static_cast<int>(window->GetOffset().X), y - static_cast<int>(window->GetOffset().Y));
  }
  void Press(int x, int y) {
    window->OnMouseDown(Local(x, y), 0, 0, false);
    window->OnMouseDown(Local(x, y), 0, 0, true);
  }
  void Release(int x, int y) {
    window->OnMouseUp(Local(x, y), 0, 0, false);
    window->OnMouseUp(Local(x, y), 0, 0, true);
  }
  void MoveTo(int x, int y) {
    window->OnMouseMove(Local(x, y), 0, false);
    window->OnMouseMove(Local(x, y), 0, true);
  }
  static wz::misc::Rect<int> RectOf(const wz::gui::CWidget& widget) {
    const Vector<float> at = widget.GetAbsPos(true);
    return wz::misc::Rect<int>(static_cast<int>(at.X), static_cast<int>(at.Y), static_cast<int>(widget.GetSize().X),
                               static_cast<int>(widget.GetSize().Y));
  }
};

TEST_F(DemoControls, TheCheckBoxTheTabsAndTheSliderRespond) {
  auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true));
  auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(window->GetWidget(L"check", true));
  auto* level = dynamic_cast<wz::gui::CRadioButtonGroupWidget*>(window->GetWidget(L"level", true));
  auto* slider = dynamic_cast<wz::gui::CSliderWidget*>(window->GetWidget(L"slider", true));
  auto* scroll = dynamic_cast<wz::gui::CScrollWidget*>(window->GetWidget(L"scroll", true));
  ASSERT_TRUE(tabs && check && level && slider && scroll);
  EXPECT_EQ(tabs->EnumPanels(), 5u);
  EXPECT_EQ(tabs->GetSelectedPanel(), 0);
  EXPECT_EQ(level->GetButtons().size(), 3u);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
  EXPECT_EQ(scroll->GetValue(), 10.0f);
  Show(0);

  // The check box: a click shows the green mark in the box once the fade is over.
  const wz::misc::Rect<int> box = RectOf(*check->GetBox());
  const int bx = box.X + box.Width / 2, by = box.Y + box.Height / 2;
  EXPECT_LT(Green(At(bx, by)), 100);
  Press(bx, by);
  Release(bx, by);
  EXPECT_TRUE(check->IsChecked());
  Show(500);
  EXPECT_GT(Green(At(bx, by)), 200);
  EXPECT_LT(Red(At(bx, by)), 150);

  // The second tab: its panel with the slider shows, the first one's check box goes.
  const wz::misc::Rect<int> second = RectOf(*tabs->GetTabButton(1));
  const wz::misc::Rect<int> thumb = RectOf(*slider->GetThumb());
  const int tx = thumb.X + thumb.Width / 2, ty = thumb.Y + thumb.Height / 2;
  // The first page's widgets may lie there: no thumb's colour is what counts.
  EXPECT_FALSE(Red(At(tx, ty)) > 200 && Blue(At(tx, ty)) < 120) << "no thumb before";
  Press(second.X + second.Width / 2, second.Y + second.Height / 2);
  Release(second.X + second.Width / 2, second.Y + second.Height / 2);
  EXPECT_EQ(tabs->GetSelectedPanel(), 1);
  Show(1000);
  EXPECT_GT(Red(At(tx, ty)), 200) << "the slider's thumb";
  EXPECT_LT(Blue(At(tx, ty)), 120);
  EXPECT_LT(Green(At(bx, by)), 100) << "the check box's panel is hidden";

  // Dragging the thumb 60 pixels to the right moves it there.
  Press(tx, ty);
  MoveTo(tx + 60, ty + 30);
  Release(tx + 60, ty + 30);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_GT(slider->GetValue(), 0.25f);
  Show(1500);
  EXPECT_GT(Red(At(tx + 60, ty)), 200);
  EXPECT_LT(Blue(At(tx + 60, ty)), 120);
  EXPECT_LT(Red(At(tx - 2, ty)), 200) << "the thumb left its old place";
}

TEST_F(DemoControls, TheListsPageScrollsItsListOpensTheComboOverTheTableAndScrollsTheTable) {
  auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true));
  auto* list = dynamic_cast<wz::gui::CListWidget*>(window->GetWidget(L"list", true));
  auto* combo = dynamic_cast<wz::gui::CComboBoxWidget*>(window->GetWidget(L"combo", true));
  auto* table = dynamic_cast<wz::gui::CTableWidget*>(window->GetWidget(L"table", true));
  ASSERT_TRUE(tabs && list && combo && table);
  ASSERT_EQ(tabs->EnumPanels(), 5u);
  EXPECT_EQ(list->EnumLines(), 20u);
  EXPECT_EQ(combo->EnumLines(), 5u);
  EXPECT_EQ(combo->GetCaption()->GetText(), L"Red");
  EXPECT_EQ(table->GetCellsCount(), Vector<int>(3, 13));
  ASSERT_TRUE(list->GetScroll() && table->GetScroll());
  EXPECT_EQ(list->GetScroll()->GetFlags() & 3u, 0u) << "20 lines do not fit 6";
  EXPECT_EQ(table->GetScroll()->GetFlags() & 3u, 0u) << "12 rows do not fit 3 under the title";

  // The third tab shows the page.
  const wz::misc::Rect<int> third = RectOf(*tabs->GetTabButton(2));
  Press(third.X + third.Width / 2, third.Y + third.Height / 2);
  Release(third.X + third.Width / 2, third.Y + third.Height / 2);
  ASSERT_EQ(tabs->GetSelectedPanel(), 2);
  Show(500);
  if (const char* shot = std::getenv("WZ_GUI_DEMO_LISTS_SHOT")) WritePng(shot, pixels, width, height);
  const wz::misc::Rect<int> listRect = RectOf(*list);
  EXPECT_GT(WhiteIn(listRect), 100) << "the lines' text";

  // Wheel turns over the list scroll it by lines.
  const Vector<int> overList = Local(listRect.X + 20, listRect.Y + 30);
  window->OnMouseWheel(overList, -3, 0, false);
  EXPECT_EQ(list->GetScroll()->GetValue(), 3.0f);
  EXPECT_EQ(list->GetLines()[3]->GetOffset().Y, 0.0f);

  // A click on the caption opens the drop-down over the table; a click on a line chooses it.
  const wz::misc::Rect<int> tableRect = RectOf(*table);
  const wz::misc::Rect<int> caption = RectOf(*combo->GetCaption());
  Press(caption.X + 10, caption.Y + caption.Height / 2);
  Release(caption.X + 10, caption.Y + caption.Height / 2);
  ASSERT_EQ(combo->GetList()->GetFlags() & 3u, 0u);
  const wz::misc::Rect<int> drop = RectOf(*combo->GetList());
  EXPECT_LT(drop.Y, tableRect.Y + tableRect.Height / 2) << "the drop-down lies over the table";
  EXPECT_GT(drop.Y + drop.Height, tableRect.Y + 20);
  Show(1000);
  // The table's cells under the drop-down are covered by the list's background.
  const std::uint32_t covered = At(tableRect.X + 30, tableRect.Y + 40);
  EXPECT_NE(covered, At(tableRect.X + 30, tableRect.Y + 40 + 200)) << "not the table's picture";
  const int line2 = drop.Y + 4 + 20 * 2 + 10;
  Press(drop.X + 30, line2);
  Release(drop.X + 30, line2);
  EXPECT_EQ(combo->GetSelectedLine(), 2);
  EXPECT_EQ(combo->GetCaption()->GetText(), L"Blue");
  EXPECT_EQ(combo->GetList()->GetFlags() & 3u, 3u) << "closed";

  // Wheel turns over the table scroll its rows under the title.
  const float title = table->GetRowHeights()[0];
  const float row1 = table->GetCell(1, 0)->GetOffset().Y;
  EXPECT_EQ(row1, title);
  window->OnMouseWheel(Local(tableRect.X + 30, tableRect.Y + static_cast<int>(title) + 10), -1, 0, false);
  EXPECT_GT(table->GetScroll()->GetValue(), 0.0f);
  EXPECT_EQ(table->GetCell(0, 0)->GetOffset().Y, 0.0f) << "the title stays";
  EXPECT_LT(table->GetCell(1, 0)->GetOffset().Y, row1);
  Show(1500);
}

}  // namespace

namespace {

// The tree page: the tree's look from its template (font, expanders of two frames, both bars), the
// toolbar holding the progress bar, and the label's tool-tip helper.
TEST_F(DemoControls, TheTreePageLoadsItsLookAndParts) {
  auto* tree = dynamic_cast<wz::gui::CTreeWidget*>(window->GetWidget(L"tree", true));
  auto* toolbar = dynamic_cast<wz::gui::CToolbarWidget*>(window->GetWidget(L"toolbar", true));
  auto* progress = dynamic_cast<wz::gui::CProgressBarWidget*>(window->GetWidget(L"progress", true));
  wz::gui::CWidget* label = window->GetWidget(L"tip_label", true);
  ASSERT_TRUE(tree && toolbar && progress && label);
  EXPECT_NE(tree->GetFont(), nullptr);
  EXPECT_EQ(tree->GetExpanderImage(0).GetWidth(), 12);
  EXPECT_EQ(tree->GetExpanderImage(1).GetWidth(), 12);
  EXPECT_TRUE(tree->GetVerticalScroll()->IsVertical());
  EXPECT_FALSE(tree->GetHorizontalScroll()->IsVertical());
  EXPECT_EQ(tree->GetSize(), Vector<float>(250, 150));
  EXPECT_EQ(progress->GetSize(), Vector<float>(160, 20)) << "the progress picture's size";
  EXPECT_EQ(progress->GetOffset(), Vector<float>(15, 12));
  EXPECT_GE(toolbar->GetSize().X, 175.0f) << "the bar fits on the toolbar";
  EXPECT_GE(toolbar->GetSize().Y, 32.0f);
  auto* helper = dynamic_cast<wz::gui::CToolTipHelperWidget*>(label->GetWidget(L"ToolTipHelperWidget"));
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->GetText(), L" Tips show after half a second ");
  EXPECT_EQ(helper->GetSize(), label->GetSize());
}

// The "Text" tab: a click into each edit focuses it (its caret shows), typed text is drawn in it,
// and lines typed past the multi-line edit's height scroll it with the caret's line in view.
TEST_F(DemoControls, TheTextTabsEditsTakeTypingAndScroll) {
  auto* tabs = dynamic_cast<wz::gui::CTabWidget*>(window->GetWidget(L"tabs", true));
  auto* line = dynamic_cast<wz::gui::CEditWidget*>(window->GetWidget(L"edit_line", true));
  auto* lines = dynamic_cast<wz::gui::CEditWidget*>(window->GetWidget(L"edit_lines", true));
  ASSERT_TRUE(tabs && line && lines);
  int text = -1;
  for (unsigned i = 0; i < tabs->EnumPanels(); ++i)
    if (tabs->GetPanelContent(static_cast<int>(i)) == tabs->GetPanelContent(L"page_text")) text = static_cast<int>(i);
  ASSERT_GE(text, 0);
  EXPECT_EQ(text, 3) << "after the Lists tab";
  const wz::misc::Rect<int> tab = RectOf(*tabs->GetTabButton(text));
  Press(tab.X + tab.Width / 2, tab.Y + tab.Height / 2);
  Release(tab.X + tab.Width / 2, tab.Y + tab.Height / 2);
  EXPECT_EQ(tabs->GetSelectedPanel(), text);
  ASSERT_NE(lines->GetVertScroll(), nullptr);
  EXPECT_EQ(line->GetVertScroll(), nullptr);
  EXPECT_FALSE(line->IsMultiLine());
  EXPECT_TRUE(lines->IsMultiLine());

  const wz::misc::Rect<int> one = RectOf(*line);
  Press(one.X + 20, one.Y + one.Height / 2);
  Release(one.X + 20, one.Y + one.Height / 2);
  EXPECT_EQ(window->GetFocusedWidget(), line);
  for (wchar_t c : std::wstring(L"Hello, world")) window->OnChar(c, 0, 0, false);
  EXPECT_EQ(line->GetText(), L"Hello, world");
  Show(100);
  EXPECT_GT(WhiteIn(one), 60) << "the typed text is drawn";

  const wz::misc::Rect<int> many = RectOf(*lines);
  Press(many.X + 20, many.Y + 20);
  Release(many.X + 20, many.Y + 20);
  EXPECT_EQ(window->GetFocusedWidget(), lines);
  EXPECT_FALSE(line->IsFocused());
  for (int i = 1; i <= 6; ++i) {
    if (i > 1) window->OnKeyDown(0x0D, 0, 0, false);
    for (wchar_t c : L"Line " + std::to_wstring(i)) window->OnChar(c, 0, 0, false);
  }
  EXPECT_EQ(lines->GetText(), L"Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6");
  EXPECT_GT(lines->GetVertScroll()->GetValue(), 0.0f) << "typing past the height scrolls";
  const float caretY = lines->GetCaretImage()->GetOffset().Y;
  EXPECT_GE(caretY, 0.0f);
  EXPECT_LE(caretY + lines->GetCaretImage()->GetSize().Y, lines->GetSize().Y);
  Show(200);
}

}  // namespace
