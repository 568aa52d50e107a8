// Every field of the brick-template editor reaches the settings file and comes back: on the
// shipped templates (and a second setting to move one into), one template gets a new value in
// every field through the editor's widgets and windows (an image step, every decoration the
// effects window offers, a destruction effect, each flag), is saved in the editor and written by
// the registry; the file read back holds the template with every value, and the file written
// again is the same.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editors/brick/EffectsChangeWindow.h"
#include "editors/brick/ImageChangeWindow.h"
#include "editors/brick/ImageListWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/SliderWidget.h"
#include "tests/core/TempFolder.h"
#include "tests/data/CampaignSupport.h"
#include "tests/editors/brick/MainWindowRig.h"
#include "tests/support/WorkingFolder.h"

namespace q5::be {
namespace {

using FieldsRoundTrip = MainWindowRig;

// The last line of the combo box (the shipped data's last sound or feedback template).
std::wstring LastLine(const wz::gui::CComboBoxWidget& combo) {
  return combo.EnumLines() > 1 ? combo.GetLine(combo.EnumLines() - 1) : std::wstring();
}

std::set<std::wstring> EffectIds(const q5::CBrickTemplate& t) {
  std::set<std::wstring> ids;
  for (const q5::CBaseEffectDataPtrT& effect : t.GetEffects())
    if (effect) ids.insert(effect->GetId());
  return ids;
}

TEST_F(FieldsRoundTrip, EveryFieldTheEditorChangesIsWrittenAndReadBack) {
  LoadShippedTemplates();
  AddSetting(L"Second");
  const std::wstring edited = L"demo_circle";
  ASSERT_TRUE(q5::GetBrickTemplateRegistry().FindBrickTemplate(edited));
  // What each field is given, and how it is found in the template read back.
  struct Row {
    const char* field;
    std::function<void(CMainWindow&)> change;
    std::function<bool(const q5::CBrickTemplate&)> holds;
  };
  std::wstring sound, hardSound, feedback;
  std::set<std::wstring> decorations;
  const float angle = 45.0f * (3.1415f / 180.0f);
  // The windows the editor opens over itself: the image window adds a step of the first picture
  // of "Demo", half red, at 4 hit points; the effects window assigns every decoration it offers
  // and picks "brick_puff".
  inner = [&](wz::gui::CBaseWindow& over) {
    if (auto* images = dynamic_cast<CImageChangeWindow*>(&over)) {
      auto& settings = *dynamic_cast<wz::gui::CComboBoxWidget*>(over.GetWidget(L"image_settings_list", true));
      settings.SelectLine(static_cast<int>(settings.FindLine(L"Demo")), true);
      auto& list = *dynamic_cast<CImageListWidget*>(over.GetWidget(L"image_list", true));
      ASSERT_GT(list.GetImageCount(), 0);
      list.SelectImage(0, true);
      dynamic_cast<wz::gui::CSliderWidget*>(over.GetWidget(L"red_slider", true))->SetValue(0.5f, true);
      wz::test::TypeInto(*images, *dynamic_cast<wz::gui::CEditWidget*>(over.GetWidget(L"hp_edit", true)), L"4");
      wz::test::PressButton(*images, L"ok_button");
      return;
    }
    auto* effects = dynamic_cast<CEffectsChangeWindow*>(&over);
    ASSERT_NE(effects, nullptr) << wz::misc::WideToAnsi(over.GetId());
    while (effects->GetFreeEffectList()->EnumLines() > 0) {
      const std::size_t before = effects->GetAssignedEffects().size();
      effects->GetFreeEffectList()->SelectLine(0, true);
      decorations.insert(effects->GetFreeEffectList()->GetLine(0));
      wz::test::PressButton(*effects, L"add_effect_to_brick_button");
      ASSERT_EQ(effects->GetAssignedEffects().size(), before + 1);
    }
    auto& destruction = *effects->GetDestructionCombo();
    destruction.SelectLine(static_cast<int>(destruction.FindLine(L"brick_puff")), true);
    wz::test::PressButton(*effects, L"ok");
  };
  const Row rows[] = {
      // The shape first: it sets the size, which the rows after it change.
      {"shape", [](CMainWindow& w) { Combo(w, L"brick_template_shape_combobox").SelectLine(0, true); },
       [](const q5::CBrickTemplate& t) { return t.GetShape() == q5::CBrickTemplate::ShapeRectangle; }},
      {"width", [](CMainWindow& w) { Type(w, L"brick_template_width_edit", L"61"); },
       [](const q5::CBrickTemplate& t) { return t.GetShapeSize().X == 61.0f; }},
      {"height", [](CMainWindow& w) { Type(w, L"brick_template_height_edit", L"23"); },
       [](const q5::CBrickTemplate& t) { return t.GetShapeSize().Y == 23.0f; }},
      {"maximum hit points", [](CMainWindow& w) { Type(w, L"brick_template_max_hp_edit", L"4"); },
       [](const q5::CBrickTemplate& t) { return t.GetMaxHp() == 4; }},
      {"an image step",
       [](CMainWindow& w) { Press(w, L"brick_template_add_image_button"); },
       [](const q5::CBrickTemplate& t) {
         return t.GetImages().count(4) == 1 && t.GetImages().at(4).GetImage().GetColor().r == 127;
       }},
      {"mass", [](CMainWindow& w) { Type(w, L"brick_template_mass_edit", L"2.5"); },
       [](const q5::CBrickTemplate& t) { return t.GetMass() == 2.5f; }},
      {"angle", [](CMainWindow& w) { Type(w, L"brick_template_angle_edit", L"45"); },
       [angle](const q5::CBrickTemplate& t) { return std::fabs(t.GetAngle() - angle) < 0.001f; }},
      {"score", [](CMainWindow& w) { Type(w, L"brick_template_destroy_score_edit", L"77"); },
       [](const q5::CBrickTemplate& t) { return t.GetScore() == 77; }},
      {"light coefficient",
       [](CMainWindow& w) { W<wz::gui::CSliderWidget>(w, L"brick_template_light_slider").SetValue(0.25f, true); },
       [](const q5::CBrickTemplate& t) { return t.GetLightCoefficient() == 0.25f; }},
      {"physical state",
       [](CMainWindow& w) { Combo(w, L"brick_template_physical_state_combobox").SelectLine(3, true); },
       [](const q5::CBrickTemplate& t) { return t.GetPhysicalState() == 3; }},
      {"restrain direction",
       [](CMainWindow& w) {
         Type(w, L"brick_template_restrain_direction_x_edit", L"0.5");
         Type(w, L"brick_template_restrain_direction_y_edit", L"-1");
       },
       [](const q5::CBrickTemplate& t) { return t.GetRestrainDirection() == wz::misc::Vector<float>(0.5f, -1.0f); }},
      {"flags",
       [](CMainWindow& w) {
         for (const wchar_t* id :
              {L"brick_template_not_need_to_win_check", L"brick_template_have_hard_side_check",
               L"brick_template_immortal_check", L"brick_template_not_physical_object_check",
               L"brick_template_ignore_other_brick_check"})
           W<wz::gui::CCheckboxWidget>(w, id).Check(true, true);
       },
       [](const q5::CBrickTemplate& t) { return t.GetFlags() == 31u; }},
      {"hit points from the hard side", [](CMainWindow& w) { Type(w, L"brick_template_hp_from_hard_side_edit", L"9"); },
       [](const q5::CBrickTemplate& t) { return t.GetHpFromHardSide() == 9; }},
      {"collision sound",
       [&sound](CMainWindow& w) {
         auto& combo = Combo(w, L"brick_template_stroke_sound_combobox");
         sound = LastLine(combo);
         combo.SelectLine(static_cast<int>(combo.EnumLines()) - 1, true);
       },
       [&sound](const q5::CBrickTemplate& t) { return !sound.empty() && t.GetSound() == sound; }},
      {"hard-side sound",
       [&hardSound](CMainWindow& w) {
         auto& combo = Combo(w, L"brick_template_stroke_by_hard_side_sound_edit");
         hardSound = LastLine(combo);
         combo.SelectLine(static_cast<int>(combo.EnumLines()) - 1, true);
       },
       [&hardSound](const q5::CBrickTemplate& t) { return !hardSound.empty() && t.GetInvulnerableSound() == hardSound; }},
      {"feedback template",
       [&feedback](CMainWindow& w) {
         auto& combo = Combo(w, L"brick_template_feed_back");
         feedback = LastLine(combo);
         combo.SelectLine(static_cast<int>(combo.EnumLines()) - 1, true);
       },
       [&feedback](const q5::CBrickTemplate& t) { return !feedback.empty() && t.GetFeedBack() == feedback; }},
      {"decorations and destruction effect", [](CMainWindow& w) { Press(w, L"brick_template_change_effects_button"); },
       [&decorations](const q5::CBrickTemplate& t) {
         return !decorations.empty() && EffectIds(t) == decorations && t.GetDestroyEffect() &&
                t.GetDestroyEffect()->GetId() == L"brick_puff";
       }},
      {"setting",
       [](CMainWindow& w) {
         auto& combo = Combo(w, L"brick_template_setting_combobox");
         combo.SelectLine(static_cast<int>(combo.FindLine(L"Second")), true);
       },
       [](const q5::CBrickTemplate& t) { return t.GetSetting() == L"Second"; }},
      // The id last: a new image step names the template after its picture.
      {"id", [](CMainWindow& w) { Type(w, L"brick_template_id_edit", L"round_trip"); },
       [](const q5::CBrickTemplate& t) { return t.GetId() == L"round_trip"; }},
  };
  // None of the values is the template's own already.
  for (const Row& row : rows)
    EXPECT_FALSE(row.holds(*q5::GetBrickTemplateRegistry().FindBrickTemplate(edited))) << row.field;

  Open([&](CMainWindow& w) {
    const CMainWindow::TemplatesT& listed = w.GetFilteredList();
    const auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& t) { return t->GetId() == edited; });
    ASSERT_NE(at, listed.end());
    const int index = static_cast<int>(at - listed.begin());
    const int columns = w.GetList()->GetSizeInCells().X;
    w.GetList()->SetSelectedCell(index / columns, index % columns, true);
    for (const Row& row : rows) row.change(w);
    for (const Row& row : rows) EXPECT_TRUE(row.holds(*w.GetCurrentCopy())) << "in the editor: " << row.field;
    Press(w, L"brick_template_save_button");
    w.EndModal(0);
  });

  // Written, read back, and written again.
  wz::test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "properties");
  wz::test::WorkingFolder inFolder;
  ASSERT_TRUE(inFolder.Enter(folder.Path().c_str()));
  q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
  ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
  const std::string written = q5::test::ReadBytes("properties/settings.xml");
  registry.GetSettings().clear();
  registry.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  const q5::CBrickTemplatePtrT read = registry.FindBrickTemplate(L"round_trip");
  ASSERT_TRUE(read) << written;
  for (const Row& row : rows) EXPECT_TRUE(row.holds(*read)) << "read back: " << row.field;
  EXPECT_FALSE(registry.FindBrickTemplate(edited));
  ASSERT_TRUE(registry.SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
  EXPECT_EQ(q5::test::ReadBytes("properties/settings.xml"), written);
  inFolder.Leave();
}

}  // namespace
}  // namespace q5::be
