// The level editor's palettes and path dialog end to end, headless, on the game folder's data
// (layout templates, pictures and fonts, the brick templates of "properties/settings.xml", the
// dialogs and messages): a window holds the brick and image palettes with their filter combo
// boxes in a draggable panel, and a path-editor control with one path. Picking the triangle line
// of "filter_shape" lists triangles only in both palettes (the triangle picture is drawn); the
// panel is dragged; the path dialog gets "my-path" and Enter (the message opens, the dialog stays),
// then "my path", a click on the lock box and Enter; the paths written hold the new name and lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/level/dialogs/PathEdit.h"
#include "editors/level/window/PaletteTables.h"
#include "editors/level/window/PanelWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/support/CaptureWritten.h"
#include "tests/support/WorkingFolder.h"

namespace {

using IV = wz::misc::Vector<int>;
using FV = wz::misc::Vector<float>;
using Ids = std::vector<std::wstring>;
using wz::gui::CBaseWidget;
using wz::gui::CComboBoxWidget;

const char kStrings[] = "</strings></combobox_widget>";

std::string Combo(const char* id, int x, std::initializer_list<const char*> lines) {
  std::string xml = std::string("<combobox_widget id=\"") + id +
                    "\" combobox_template=\"demo_combo\" abs_pos=\"true\" y=\"8\" width=\"96\" x=\"" +
                    std::to_string(x) + "\"><strings>";
  for (const char* line : lines) xml += std::string("<string text=\"") + line + "\"/>";
  return xml + kStrings;
}

// The palettes' window; it refills them whenever a filter changes, as the editor's window does.
class PaletteWindow : public wz::gui::CWindow {
 public:
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    if (action == L"line_selected" && sender && sender->GetId().rfind(L"filter_", 0) == 0) Refill();
  }
  void Refill() {
    q5::le::FillBrickTemplateTable(*Table(L"brick_table"), *Filter(L"filter_setting"), *Filter(L"filter_shape"),
                                   *Filter(L"filter_hp"), *Filter(L"filter_flags"));
    q5::le::FillImageTable(*Table(L"image_table"), *Filter(L"filter_setting"), *Filter(L"filter_shape"));
  }
  CComboBoxWidget* Filter(const wchar_t* id) const { return dynamic_cast<CComboBoxWidget*>(GetWidget(id, true)); }
  q5::CFixedTableWidget* Table(const wchar_t* id) const {
    return dynamic_cast<q5::CFixedTableWidget*>(GetWidget(id, true));
  }
  q5::le::CPanelWidget* Panel() const { return dynamic_cast<q5::le::CPanelWidget*>(GetWidget(L"panel")); }
};

class PalettesEndToEnd : public wz::test::GuiDrawTest {
 protected:
  PalettesEndToEnd() : GuiDrawTest(640, 480) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(m_GameFolder.Enter(WZ_DATA_DIR));
    wz::gui::RegisterStandardWidgets();
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/gui.xml",
                                L"properties/guitemplates.xml", L"properties/particle.xml", L"properties/effects.xml"})
      ASSERT_TRUE(services.settings.LoadXml(file));
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    manager->LoadResources(*services.settings.GetChildRef(L"Resources"));
    manager->LoadResources(*services.settings.GetChildRef(L"Fonts"));
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  }
  void TearDown() override {
    host.onLoop = nullptr;
    window.reset();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    manager.reset();
    m_GameFolder.Leave();
    GuiDrawTest::TearDown();
  }
  void MakeWindow() {
    const std::string table = "\" fixed_table_template=\"none\" cell_size_x=\"60\" cell_size_y=\"48\" "
                              "size_in_imagebox_x=\"6\" visible_height=\"3\" abs_pos=\"true\" x=\"8\" y=\"";
    const std::string xml =
        "<window id=\"palettes\" width=\"640\" height=\"480\">"
        "<le_panel_widget id=\"panel\" back_image=\"gui_demo_window\" abs_pos=\"true\" x=\"10\" y=\"10\" "
        "width=\"420\" height=\"380\">" +
        Combo("filter_setting", 8, {"All", "Demo", "hi-tech"}) +
        Combo("filter_shape", 108, {"All", "Rectangle", "Triangle", "Circle"}) +
        Combo("filter_hp", 208, {"All", "1", "2", "3 and more", "Immortal"}) +
        Combo("filter_flags", 308, {"All", "Not needed", "Hard side", "Immortal", "Balls pass", "Bricks pass"}) +
        "<fixed_table_widget id=\"brick_table" + table + "40\"/>" + "<fixed_table_widget id=\"image_table" +
        table + "200\"/></le_panel_widget></window>";
    ASSERT_TRUE(wz::test::ParseXml(layout, xml));
    window = new PaletteWindow();
    window->Load(*layout.GetChildRef(L"window"), wz::core::GetGuiTemplates());
    window->UpdateLayout();
    for (const wchar_t* filter : {L"filter_setting", L"filter_shape", L"filter_hp", L"filter_flags"}) {
      ASSERT_NE(window->Filter(filter), nullptr);
      window->Filter(filter)->SelectLine(0, false);
    }
    ASSERT_NE(window->Panel(), nullptr);
    window->Refill();
  }
  static Ids Listed(const q5::CFixedTableWidget& table) {
    Ids ids;
    for (int row = 0; row < table.GetSizeInCells().Y; ++row)
      for (int column = 0; column < table.GetSizeInCells().X; ++column)
        if (!table.GetHintOfCell(row, column).empty()) ids.push_back(table.GetHintOfCell(row, column));
    return ids;
  }
  // Offers a mouse event as the window host does: hit-tested, then as a broadcast.
  template <typename Call>
  void Offer(Call call) {
    call(false);
    call(true);
  }
  int CountPixels(std::uint32_t rgb, int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += At(x, y) == rgb ? 1 : 0;
    return count;
  }

  wz::test::TestServices services;
  wz::test::DialogHost host;
  std::unique_ptr<wz::core::CResourceManager> manager;
  wz::core::CSettings layout;
  boost::intrusive_ptr<PaletteWindow> window;

 private:
  wz::test::WorkingFolder m_GameFolder;
};

TEST_F(PalettesEndToEnd, FilterThePalettesDragThePanelAndRenameAPath) {
  MakeWindow();
  PaletteWindow& w = *window;
  q5::CFixedTableWidget& bricks = *w.Table(L"brick_table");
  q5::CFixedTableWidget& images = *w.Table(L"image_table");

  // Every filter at line 0: the "Demo" setting of the brick demo data, in id order, and every
  // palette picture but the normal maps.
  auto demo = q5::GetBrickTemplateRegistry().FindSetting(L"Demo");
  ASSERT_NE(demo, q5::GetBrickTemplateRegistry().GetSettings().end());
  Ids demoIds;
  for (const auto& entry : demo->templates) demoIds.push_back(entry.first);
  ASSERT_GE(demoIds.size(), 10u);
  EXPECT_EQ(Listed(bricks), demoIds);
  EXPECT_EQ(Listed(images), (Ids{L"brick_demo_rect_blue_nm_1", L"brick_demo_tri_green_nm_1",
                                 L"brick_demo_circ_orange_nm_1", L"brick_hitech_rect_steel_nm_1",
                                 L"brick_hitech_tri_steel_nm_1", L"brick_hitech_circ_core_nm_1"}));

  // The user picks the triangle line of the shape filter.
  w.Filter(L"filter_shape")->GetList()->SelectLine(2, true);
  EXPECT_EQ(w.Filter(L"filter_shape")->GetSelectedLine(), 2);
  EXPECT_EQ(Listed(bricks), (Ids{L"demo_lit_triangle", L"demo_triangle"}));
  EXPECT_EQ(Listed(images), (Ids{L"brick_demo_tri_green_nm_1", L"brick_hitech_tri_steel_nm_1"}));
  w.Update();
  Frame([&] { w.Draw(*renderer); });
  // The green triangle (40, 200, 80) in the image palette's first cell: panel (10, 10), table
  // (8, 200), a 60 x 48 cell.
  EXPECT_GT(CountPixels(0x28C850u, 18, 210, 78, 258), 200);
  EXPECT_EQ(CountPixels(0x28C850u, 0, 0, 640, 200), 0) << "only in the image palette";

  // The panel is dragged by a spot of its background (right of and below the palettes); its
  // palettes go with it.
  q5::le::CPanelWidget& panel = *w.Panel();
  const IV grab(10 + 400, 10 + 360);
  const IV drop = grab + IV(150, 60);
  Offer([&](bool b) { w.OnMouseDown(grab, CBaseWidget::LeftButton, 0, b); });
  EXPECT_TRUE(panel.IsDragging());
  Offer([&](bool b) { w.OnMouseMove(grab + IV(70, 30), 0, b); });
  Offer([&](bool b) { w.OnMouseMove(drop, 0, b); });
  Offer([&](bool b) { w.OnMouseUp(drop, CBaseWidget::LeftButton, 0, b); });
  EXPECT_FALSE(panel.IsDragging());
  EXPECT_EQ(panel.GetOffset(), FV(160, 70));
  Frame([&] { w.Draw(*renderer); });
  EXPECT_EQ(CountPixels(0x28C850u, 18, 210, 78, 258), 0);
  EXPECT_GT(CountPixels(0x28C850u, 168, 270, 228, 318), 200);

  // One path in the path-editor control of the window's canvas.
  boost::intrusive_ptr<wz::test::ActionRecorder> canvas(new wz::test::ActionRecorder());
  window->AddWidget(canvas);
  q5::CPathEditorControlPtrT control(new q5::CPathEditorControl(canvas.get()));
  control->AddPointAt({100.0f, 400.0f});
  control->AddPointAt({300.0f, 420.0f});
  control->AddPointAt({500.0f, 400.0f});
  control->FinishPath(false);
  q5::CPathEditorPtrT path = control->GetSelectedPath();
  ASSERT_NE(path, nullptr);
  control->RenameSelectedPath(L"path 1");

  // The path properties flow: the dialog edits copies, which are applied after OK.
  std::wstring name = path->GetPath().GetName();
  bool locked = path->GetPath().IsLock(), even = false, batch = false;
  q5::le::CDialogPathEditPtrT dialog(new q5::le::CDialogPathEdit(name, locked, even, batch, control));
  std::vector<std::wstring> messages;
  bool stayedOpen = false;
  std::wstring kept;
  host.onLoop = [&] {
    wz::gui::CBaseWindow* top = wz::test::Innermost(window.get());
    if (top != dialog.get()) {
      // A message over the dialog: noted, and closed as its OK's action does.
      messages.push_back(top->GetId());
      top->EndModal(1);
      return;
    }
    auto* edit = dynamic_cast<wz::gui::CEditWidget*>(dialog->GetWidget(L"edit_path_name"));
    auto* lock = dynamic_cast<wz::gui::CCheckboxWidget*>(dialog->GetWidget(L"check_lock_path"));
    ASSERT_TRUE(edit && lock);
    EXPECT_EQ(edit->GetText(), L"path 1");
    wz::test::TypeInto(*dialog, *edit, L"my-path");
    dialog->OnKeyDown(q5::le::CDialog::kKeyEnter, 0, 0, false);  // the edit commits itself
    dialog->OnKeyDown(q5::le::CDialog::kKeyEnter, 0, 0, false);  // OK: the name is refused
    stayedOpen = !host.IsLeft();
    kept = edit->GetText();
    wz::test::TypeInto(*dialog, *edit, L"my path");
    dialog->OnKeyDown(q5::le::CDialog::kKeyEnter, 0, 0, false);
    // A click on the lock box, as the window routes it.
    const IV box = IV(lock->GetOffset()) + IV(lock->GetSize()) / 2;
    EXPECT_FALSE(lock->IsChecked());
    Offer([&](bool b) { dialog->OnMouseDown(box, CBaseWidget::LeftButton, 0, b); });
    Offer([&](bool b) { dialog->OnMouseUp(box, CBaseWidget::LeftButton, 0, b); });
    EXPECT_TRUE(lock->IsChecked());
    dialog->OnKeyDown(q5::le::CDialog::kKeyEnter, 0, 0, false);
  };
  ASSERT_EQ(wz::gui::LoadCenteredWindow(dialog, L"dialog_path_edit", window.get()), 1);
  EXPECT_EQ(messages, (Ids{L"dialog_incorrect_characters"}));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(kept, L"my-path");
  EXPECT_EQ(window->GetChildWindow(), nullptr);
  control->SelectPath(path);
  control->RenameSelectedPath(name);
  control->SetSelectedLock(locked);

  const std::string written = wz::test::CaptureWritten([&](std::FILE* f) { control->WritePaths(f, 0); });
  EXPECT_NE(written.find("name=\"my path\""), std::string::npos) << written;
  EXPECT_NE(written.find("lock=\"true\""), std::string::npos) << written;
  EXPECT_EQ(written.find("path 1"), std::string::npos) << written;
}

}  // namespace
