// The brick-template editor on the shipped templates and resources, as a content maker meets it,
// driven through its windows' handlers: the sound boxes offer the game's brick sounds and show a
// template's own; the image window offers every shipped template its own picture among those of
// its shape; the test light shows the value in use after a refused or clamped entry; and the
// drop-down lists of the image, light and effects windows open over the widgets laid out below
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "editors/brick/EffectsChangeWindow.h"
#include "editors/brick/ImageChangeWindow.h"
#include "editors/brick/LightWindow.h"
#include "tests/editors/brick/MainWindowRig.h"

namespace q5::be {
namespace {

using Ids = std::vector<std::wstring>;
using wz::gui::CComboBoxWidget;

class ShippedTemplateEditing : public MainWindowRig {
 protected:
  void SetUp() override {
    MainWindowRig::SetUp();
    LoadShippedTemplates();
    // The windows open without their scaling effect, which runs on a clock the rig does not move:
    // drawn at once, they stand where they stay.
    std::ifstream in("properties/guitemplates.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string effect = " show_effect=\"show_window_effect\"";
    for (std::size_t at = text.find(effect); at != std::string::npos; at = text.find(effect)) text.erase(at, effect.size());
    services.settings.RemoveChild(services.settings.GetChildRef(L"GUITemplates"));
    ASSERT_TRUE(services.settings.LoadXmlString(text));
  }

  static Ids Lines(const CComboBoxWidget& combo) {
    Ids lines;
    for (unsigned i = 0; i < combo.EnumLines(); ++i) lines.push_back(combo.GetLine(i));
    return lines;
  }
  static std::wstring Selected(const CComboBoxWidget& combo) {
    const int line = combo.GetSelectedLine();
    return line < 0 ? std::wstring() : combo.GetLine(static_cast<unsigned>(line));
  }
  // Picks the template's cell in the list, as a click does.
  static void SelectTemplate(CMainWindow& w, const std::wstring& id) {
    const CMainWindow::TemplatesT& listed = w.GetFilteredList();
    const auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& t) { return t->GetId() == id; });
    ASSERT_NE(at, listed.end()) << wz::misc::WideToAnsi(id);
    const int index = static_cast<int>(at - listed.begin());
    const int columns = w.GetList()->GetSizeInCells().X;
    w.GetList()->SetSelectedCell(index / columns, index % columns, true);
    ASSERT_EQ(w.GetCurrentTemplate(), *at);
  }
  template <class T>
  static T& In(wz::gui::CBaseWindow& window, const wchar_t* id) {
    T* widget = dynamic_cast<T*>(window.GetWidget(id, true));
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return *widget;
  }
  // Where the widget is drawn when its window is drawn at its offset.
  static wz::misc::Rect<float> DrawnRect(const wz::gui::CBaseWindow& window, const wz::gui::CWidget& widget) {
    const wz::misc::Vector<float> at = window.GetOffset() + widget.GetAbsPos(false);
    return wz::misc::Rect<float>(at.X, at.Y, widget.GetSize().X, widget.GetSize().Y);
  }
  std::uint32_t Drawn(wz::gui::CBaseWindow& window, int x, int y) {
    Frame([&] { window.Draw(*renderer); });
    return At(x, y);
  }
  // The combo box's list, opened, is what shows where it lies over `below`: the picture there
  // stays when `below` is hidden, and it is not the picture with the list closed.
  void ExpectListOnTop(wz::gui::CBaseWindow& window, const wchar_t* comboId, const wchar_t* belowId) {
    SCOPED_TRACE(wz::misc::WideToAnsi(comboId));
    auto& combo = In<CComboBoxWidget>(window, comboId);
    auto& below = In<wz::gui::CWidget>(window, belowId);
    combo.ShowList(true);
    const wz::misc::Rect<float> list = DrawnRect(window, *combo.GetList());
    const wz::misc::Rect<float> under = DrawnRect(window, below);
    const float left = std::max(list.X, under.X), right = std::min(list.X + list.Width, under.X + under.Width);
    const float top = std::max(list.Y, under.Y), bottom = std::min(list.Y + list.Height, under.Y + under.Height);
    ASSERT_LT(left + 4.0f, right) << "the list does not reach over " << wz::misc::WideToAnsi(belowId);
    ASSERT_LT(top + 4.0f, bottom) << "the list does not reach over " << wz::misc::WideToAnsi(belowId);
    const int x = static_cast<int>((left + right) / 2.0f), y = static_cast<int>((top + bottom) / 2.0f);
    const std::uint32_t open = Drawn(window, x, y);
    below.AddFlags(wz::gui::CBaseWidget::FlagHidden);
    const std::uint32_t alone = Drawn(window, x, y);
    below.RemFlags(wz::gui::CBaseWidget::FlagHidden);
    combo.ShowList(false);
    const std::uint32_t closed = Drawn(window, x, y);
    EXPECT_EQ(open, alone) << wz::misc::WideToAnsi(belowId) << " is drawn over the open list";
    EXPECT_NE(open, closed) << "the open list draws nothing there";
  }
};

TEST_F(ShippedTemplateEditing, AUsersStepsThroughTheEditorsWindows) {
  const wchar_t* const kSound = L"brick_template_stroke_sound_combobox";
  const wchar_t* const kHardSideSound = L"brick_template_stroke_by_hard_side_sound_edit";
  const struct Step {
    const char* what;
    std::function<void(CMainWindow&)> run;
  } steps[] = {
      {"the sound boxes offer the game's brick sounds and show a template's own",
       [&](CMainWindow& w) {
         const Ids sounds = {L"demo_ball_side", L"demo_brick_hit_1", L"demo_brick_hit_2", L"demo_brick_hit_3"};
         for (const wchar_t* id : {kSound, kHardSideSound}) {
           const Ids lines = Lines(Combo(w, id));
           ASSERT_FALSE(lines.empty());
           EXPECT_EQ(Ids(lines.begin() + 1, lines.end()), sounds) << wz::misc::WideToAnsi(id);
         }
         SelectTemplate(w, L"demo_hard_side");
         EXPECT_EQ(Selected(Combo(w, kHardSideSound)), L"demo_ball_side");
         EXPECT_EQ(w.GetCurrentCopy()->GetInvulnerableSound(), L"demo_ball_side");
         Combo(w, kSound).SelectLine(static_cast<int>(Combo(w, kSound).FindLine(L"demo_brick_hit_2")), true);
         EXPECT_EQ(w.GetCurrentCopy()->GetSound(), L"demo_brick_hit_2");
       }},
      {"the image window offers each shipped template its own picture among those of its shape",
       [&](CMainWindow& w) {
         for (const q5::CBrickTemplatePtrT& shipped : CMainWindow::TemplatesT(w.GetFilteredList())) {
           SCOPED_TRACE(wz::misc::WideToAnsi(shipped->GetId()));
           SelectTemplate(w, shipped->GetId());
           const std::wstring own = w.GetCurrentCopy()->GetCurrentImage()->GetImageId();
           std::wstring chosen;
           Ids listed;
           inner = [&](wz::gui::CBaseWindow& over) {
             auto& list = In<CImageListWidget>(over, L"image_list");
             for (int i = 0; i < list.GetImageCount(); ++i) listed.push_back(*list.GetItem(i));
             chosen = dynamic_cast<CImageChangeWindow&>(over).GetImage().GetImageId();
             over.EndModal(0);
           };
           Press(w, L"brick_template_edit_image_button");
           EXPECT_EQ(chosen, own);
           EXPECT_NE(std::find(listed.begin(), listed.end(), own), listed.end());
           EXPECT_GE(listed.size(), 2u) << "the shape's blank picture beside the template's own";
         }
       }},
      {"a value the test light refuses or limits shows the value in use",
       [&](CMainWindow& w) {
         inner = [&](wz::gui::CBaseWindow& over) {
           auto& light = dynamic_cast<CLightWindow&>(over);
           In<CComboBoxWidget>(over, L"light_type_combobox").SelectLine(CMainWindow::LightOrbit, true);
           const struct {
             const wchar_t* edit;
             const wchar_t* typed;
             bool enter;  // Enter, or the field left
             const wchar_t* shown;
           } rows[] = {
               {L"light_big_radius_edit", L"-9e99", true, L"80.00"},
               {L"light_big_radius_edit", L"1e99", true, L"80.00"},
               {L"light_big_radius_edit", L"80.0001", true, L"80.00"},
               {L"light_big_radius_edit", L"5", true, L"20.00"},  // not below the small radius
               {L"light_small_radius_edit", L"-9e99", false, L"20.00"},
               {L"light_small_radius_edit", L"500", false, L"20.00"},  // not above the big radius
               {L"light_color_red_edit", L"99999999999", true, L"255"},
               {L"light_color_red_edit", L"300", true, L"255"},
               {L"light_color_green_edit", L"-9e99", true, L"0"},
               {L"light_color_blue_edit", L"abc", false, L"0"},
           };
           for (const auto& row : rows) {
             SCOPED_TRACE(wz::misc::WideToAnsi(std::wstring(row.edit) + L" " + row.typed));
             auto& edit = In<wz::gui::CEditWidget>(over, row.edit);
             wz::test::TypeInto(light, edit, row.typed);
             if (row.enter)
               light.OnKeyDown(CMainWindow::kKeyEnter, 0, 0, false);
             else
               light.SetChildFocused(nullptr);
             EXPECT_EQ(edit.GetText(), row.shown);
           }
           over.EndModal(1);
         };
         Press(w, L"change_light_button");
         ASSERT_TRUE(w.GetLight());
         EXPECT_FLOAT_EQ(w.GetLight()->GetOuterRadius(), 20.0f);
         EXPECT_EQ(w.GetLight()->GetColor().r, 255);
       }},
      {"the windows' drop-down lists open over the widgets below them",
       [&](CMainWindow& w) {
         SelectTemplate(w, L"demo_rect3");
         const struct {
           const wchar_t* button;
           const wchar_t* combo;
           const wchar_t* below;
         } windows[] = {
             {L"brick_template_edit_image_button", L"image_settings_list", L"image_list"},
             {L"change_light_button", L"light_type_combobox", L"light_big_radius_edit"},
             {L"brick_template_change_effects_button", L"destruction_effect_combobox", L"ok"},
         };
         for (const auto& row : windows) {
           inner = [&](wz::gui::CBaseWindow& over) {
             // The light's fields show with a light only.
             if (auto* type = dynamic_cast<CComboBoxWidget*>(over.GetWidget(L"light_type_combobox", true)))
               type->SelectLine(CMainWindow::LightOrbit, true);
             ExpectListOnTop(over, row.combo, row.below);
             over.EndModal(0);
           };
           Press(w, row.button);
         }
       }},
  };
  Open([&](CMainWindow& w) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.run(w);
    }
  });
}

}  // namespace
}  // namespace q5::be
