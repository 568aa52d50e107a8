// The brick-template editor window's fields, image steps, keys, light preview and sound buttons,
// modal on the test host with the game folder's layout: leading numbers, degrees, bounds and the
// 0.001 rule; the id refused when taken; shape sizes and the widgets hidden by shape, flag and
// physical state; values the combo boxes do not list kept; the steps walked, limited and moved;
// Escape, Enter; the orbiting and the dragged light with its bulb; the play buttons on the
// recording sound module.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/editors/brick/MainWindowRig.h"
#include "editors/brick/ImageChangeWindow.h"
#include "framework/core/Settings.h"

namespace q5::be {
namespace {

using FieldsTest = MainWindowRig;

TEST_F(FieldsTest, TypedNumbersAreReadFromTheirLeadingNumberWithinTheTemplatesBounds) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  AddTemplate(a, L"one", 0, 5);
  AddTemplate(a, L"two");
  Open([&](CMainWindow& w) {
    // The fields edit this working copy, not the registered template, so the checks read the copy.
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    ASSERT_TRUE(copy);
    // Type() here also applies the text, as the next check shows. The number at the front counts,
    // the rest is dropped, and the field is rewritten to "12".
    Type(w, L"brick_template_mass_edit", L"12abc");
    EXPECT_FLOAT_EQ(copy->GetMass(), 12.0f);
    EXPECT_EQ(Edit(w, L"brick_template_mass_edit").GetText(), L"12");
    Type(w, L"brick_template_mass_edit", L"abc");
    EXPECT_FLOAT_EQ(copy->GetMass(), 0.0f);
    // Mass has a lower bound of 0, so -3 becomes 0, the same result as text without a number.
    Type(w, L"brick_template_mass_edit", L"-3");
    EXPECT_FLOAT_EQ(copy->GetMass(), 0.0f);

    Type(w, L"brick_template_angle_edit", L"90");
    EXPECT_FLOAT_EQ(copy->GetAngle(), 90.0f * (3.1415f / 180.0f));
    // The conversion uses 3.1415, which gives 1.57075 where a full pi would give about 1.570796.
    // The tolerance is tight enough to tell them apart, so a more exact pi would fail here.
    EXPECT_NEAR(copy->GetAngle(), 1.5707500f, 1e-6f);
    EXPECT_EQ(Edit(w, L"brick_template_angle_edit").GetText(), L"90");

    // Less than 0.001 away keeps the stored value.
    Type(w, L"brick_template_width_edit", L"50.0005");
    EXPECT_FLOAT_EQ(copy->GetShapeSize().X, 50.0f);
    // 50.0005 was 0.0005 away from the stored 50 and was ignored; 50.002 is 0.002 away and gets
    // stored.
    Type(w, L"brick_template_width_edit", L"50.002");
    EXPECT_FLOAT_EQ(copy->GetShapeSize().X, 50.002f);

    // The maximum at least 1; the current step follows it down.
    EXPECT_EQ(copy->GetCurrentStep(), 1);
    // The step is put at the old maximum of 5, so that lowering the maximum has something to pull
    // down. Typed 0 is raised to 1, and the step must end at 1 as well.
    copy->SetCurrentStep(5);
    Type(w, L"brick_template_max_hp_edit", L"0");
    EXPECT_EQ(copy->GetMaxHp(), 1);
    EXPECT_EQ(copy->GetCurrentStep(), 1);
    EXPECT_EQ(Edit(w, L"brick_template_max_hp_edit").GetText(), L"1");
    // Unlike mass, the score may be negative.
    Type(w, L"brick_template_destroy_score_edit", L"-25x");
    EXPECT_EQ(copy->GetScore(), -25);

    // An id another template or another copy holds is refused.
    Type(w, L"brick_template_id_edit", L"two");
    EXPECT_EQ(copy->GetId(), L"one");
    EXPECT_EQ(Edit(w, L"brick_template_id_edit").GetText(), L"one");
    // "mine" is free, so it is taken by the copy; the registered template keeps its old id, which
    // matters for the next check.
    Type(w, L"brick_template_id_edit", L"mine");
    EXPECT_EQ(copy->GetId(), L"mine");
    // The registered template still holds "one".
    Type(w, L"brick_template_id_edit", L"one");
    EXPECT_EQ(copy->GetId(), L"mine");
    // The second template is selected to try an id that exists just in the first one's unsaved
    // copy. The current copy is fetched again afterwards because the variable still refers to the
    // first.
    w.GetList()->SetSelectedCell(0, 1, true);
    Type(w, L"brick_template_id_edit", L"mine");
    EXPECT_EQ(w.GetCurrentCopy()->GetId(), L"two");
  });
}

TEST_F(FieldsTest, ShapeFlagsAndPhysicalStateShowOnlyTheWidgetsThatApply) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT one = AddTemplate(a, L"one");
  // 80 by 20 differs from the size a rectangle gets when its shape is chosen, so a later reset
  // cannot be mistaken for the stored size.
  one->SetShapeSize(wz::misc::Vector<float>(80.0f, 20.0f));
  one->SetHpFromHardSide(7);
  Open([&](CMainWindow& w) {
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    w.Update();
    // Records where the two widgets stand among the window's children. The combo box has to come
    // earlier for its open list to cover the edit.
    int combo = -1, edit = -1, i = 0;
    for (const auto& child : w.GetWidgets()) {
      if (child->GetId() == L"brick_template_shape_combobox") combo = i;
      if (child->GetId() == L"brick_template_width_edit") edit = i;
      ++i;
    }
    EXPECT_LT(combo, edit) << "an open list lies over the edits below";
    EXPECT_TRUE(Shown(w, L"brick_template_height_edit"));
    EXPECT_EQ(Edit(w, L"brick_template_height_edit").GetText(), L"20");
    auto& shape = Combo(w, L"brick_template_shape_combobox");
    // Choosing a shape replaces the size with that shape's own default, so the 80 by 20 is lost.
    shape.SelectLine(1, true);
    EXPECT_EQ(copy->GetShape(), q5::CBrickTemplate::ShapeTriangle);
    EXPECT_FLOAT_EQ(copy->GetShapeSize().X, 50.0f);
    // The height of an equilateral triangle with side 50: 50 * 0.8660254 = 43.30127. It follows
    // from the width, which is why the height field is hidden.
    EXPECT_NEAR(copy->GetShapeSize().Y, 43.30127f, 1e-4f);
    EXPECT_TRUE(Hidden(w, L"brick_template_height_edit"));
    EXPECT_TRUE(Hidden(w, L"brick_template_height_label"));
    shape.SelectLine(2, true);
    EXPECT_EQ(copy->GetShapeSize(), wz::misc::Vector<float>(50.0f, 50.0f));
    // Going back to the first shape gives its default of 50 by 26, not the size the template was
    // opened with.
    shape.SelectLine(0, true);
    EXPECT_EQ(copy->GetShapeSize(), wz::misc::Vector<float>(50.0f, 26.0f));
    EXPECT_TRUE(Shown(w, L"brick_template_height_edit"));

    const wchar_t* restrain[] = {L"brick_template_restrain_direction_label", L"brick_template_restrain_direction_x_label",
                                 L"brick_template_restrain_direction_y_label", L"brick_template_restrain_direction_x_edit",
                                 L"brick_template_restrain_direction_y_edit"};
    auto& state = Combo(w, L"brick_template_physical_state_combobox");
    // Line and state share their numbers from 0 to 4, and the five restrain widgets belong to
    // state 3 alone.
    for (int line = 0; line < 5; ++line) {
      state.SelectLine(line, true);
      EXPECT_EQ(static_cast<int>(copy->GetPhysicalState()), line);
      for (const wchar_t* id : restrain) EXPECT_EQ(Shown(w, id), line == 3) << line << wz::misc::WideToAnsi(id);
    }

    // The hard side's field shows with its flag; unticking keeps the value.
    EXPECT_TRUE(Hidden(w, L"brick_template_hp_from_hard_side_edit"));
    W<wz::gui::CCheckboxWidget>(w, L"brick_template_have_hard_side_check").Check(true, true);
    EXPECT_EQ(copy->GetFlags(), CMainWindow::kFlagHaveHardSide);
    EXPECT_TRUE(Shown(w, L"brick_template_hp_from_hard_side_edit"));
    EXPECT_TRUE(Shown(w, L"brick_template_hp_from_hard_side_label"));
    EXPECT_EQ(Edit(w, L"brick_template_hp_from_hard_side_edit").GetText(), L"7");
    // Hiding the field must not clear its value, or ticking the box again would show something
    // other than 7.
    W<wz::gui::CCheckboxWidget>(w, L"brick_template_have_hard_side_check").Check(false, true);
    EXPECT_TRUE(Hidden(w, L"brick_template_hp_from_hard_side_edit"));
    EXPECT_EQ(copy->GetHpFromHardSide(), 7);
    // Each box its bit; the bit without a box stays.
    copy->SetFlags(32);
    const std::pair<const wchar_t*, unsigned> boxes[] = {
        {L"brick_template_not_need_to_win_check", 1}, {L"brick_template_immortal_check", 4},
        {L"brick_template_not_physical_object_check", 8}, {L"brick_template_ignore_other_brick_check", 16}};
    // Each box is unticked before the next is tried, so the flags show one bit at a time beside
    // the 32: 33, 36, 40 and 48. A handler that rebuilt the flags from the boxes would lose the
    // 32.
    for (const auto& [id, bit] : boxes) {
      W<wz::gui::CCheckboxWidget>(w, id).Check(true, true);
      EXPECT_EQ(copy->GetFlags(), 32u | bit) << wz::misc::WideToAnsi(id);
      W<wz::gui::CCheckboxWidget>(w, id).Check(false, true);
    }
    EXPECT_EQ(copy->GetFlags(), 32u);

    // A value being typed survives a change made meanwhile in another widget, and is applied on leaving.
    wz::test::TypeInto(w, Edit(w, L"brick_template_mass_edit"), L"6");
    // Changing the shape refreshes the fields, but the edit with the focus is left alone;
    // otherwise the pending "6" would be overwritten by the stored mass.
    shape.SelectLine(2, true);
    EXPECT_EQ(Edit(w, L"brick_template_mass_edit").GetText(), L"6");
    w.SetChildFocused(nullptr);
    EXPECT_FLOAT_EQ(copy->GetMass(), 6.0f);

    W<wz::gui::CSliderWidget>(w, L"brick_template_light_slider").SetValue(0.25f, true);
    EXPECT_FLOAT_EQ(copy->GetLightCoefficient(), 0.25f);
    // The 0.001 rule holds for the slider too: 0.2505 is 0.0005 away from 0.25 and is not stored.
    W<wz::gui::CSliderWidget>(w, L"brick_template_light_slider").SetValue(0.2505f, true);
    EXPECT_FLOAT_EQ(copy->GetLightCoefficient(), 0.25f);
  });
}

TEST_F(FieldsTest, SoundsFeedbackAndSettingTheComboBoxesLackAreShownAsLineZeroAndKept) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT odd = AddTemplate(a, L"a_odd");
  // None of these names has a line in its combo box. The window must show something for them
  // without writing that choice back into the copy.
  odd->SetSound(L"no_such_sound");
  odd->SetInvulnerableSound(L"other_missing");
  odd->SetFeedBack(L"no_such_feedback");
  odd->SetSetting(L"nowhere");
  const q5::CBrickTemplatePtrT listed = AddTemplate(a, L"b_listed");
  listed->SetFeedBack(L"demo_shake");
  Open([&](CMainWindow& w) {
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    EXPECT_EQ(Combo(w, L"brick_template_stroke_sound_combobox").GetSelectedLine(), 0);
    EXPECT_EQ(Combo(w, L"brick_template_feed_back").GetSelectedLine(), 0);
    EXPECT_EQ(copy->GetSound(), L"no_such_sound");
    EXPECT_EQ(copy->GetInvulnerableSound(), L"other_missing");
    EXPECT_EQ(copy->GetFeedBack(), L"no_such_feedback");
    EXPECT_EQ(copy->GetSetting(), L"nowhere");
    // The caption shows the setting "a" while the copy still says "nowhere", so the display cannot
    // be taken for the stored value.
    EXPECT_EQ(Combo(w, L"brick_template_setting_combobox").GetCaption()->GetText(), L"a");
    // An edit's refresh keeps them too.
    Type(w, L"brick_template_destroy_score_edit", L"3");
    EXPECT_EQ(copy->GetSound(), L"no_such_sound");
    EXPECT_EQ(copy->GetSetting(), L"nowhere");
    // The user's own choice of line 0 clears the value.
    auto& feedback = Combo(w, L"brick_template_feed_back");
    feedback.SelectLine(static_cast<int>(feedback.FindLine(L"demo_grow")), true);
    EXPECT_EQ(copy->GetFeedBack(), L"demo_grow");
    feedback.SelectLine(0, true);
    EXPECT_EQ(copy->GetFeedBack(), L"");

    w.GetList()->SetSelectedCell(0, 1, true);
    // Makes sure the second cell really is the listed template before the combo boxes are compared
    // with it.
    ASSERT_EQ(w.GetCurrentTemplate(), listed);
    EXPECT_EQ(feedback.GetLine(static_cast<unsigned>(feedback.GetSelectedLine())), L"demo_shake");
    EXPECT_EQ(Combo(w, L"brick_template_setting_combobox").GetLine(0), L"a");
    // One setting gives one line; the unknown "nowhere" of the other template was not added to the
    // list.
    EXPECT_EQ(Combo(w, L"brick_template_setting_combobox").EnumLines(), 1u);
    EXPECT_EQ(Combo(w, L"brick_template_setting_combobox").GetSelectedLine(), 0);
    EXPECT_EQ(Combo(w, L"brick_template_setting_combobox").GetCaption()->GetText(), L"a");
  });
}

TEST_F(FieldsTest, StepButtonsWalkLimitAndMoveTheImages) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  const q5::CBrickTemplatePtrT t = AddTemplate(a, L"steps", 0, 5);
  // Together with the image the template already has at step 1, this gives steps 1, 3 and 5 with
  // gaps at 2 and 4.
  t->AddImage(3, q5::CVisualImage(L"bricks_tri_blank"));
  t->AddImage(5, q5::CVisualImage(L"bricks_circ_blank"));
  Open([&](CMainWindow& w) {
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    auto& list = W<wz::gui::CListWidget>(w, L"brick_template_id_images_list");
    EXPECT_EQ(list.EnumLines(), 3u);
    EXPECT_EQ(list.GetSelectedLine(), 2);
    EXPECT_EQ(copy->GetCurrentStep(), 5);
    EXPECT_EQ(W<wz::gui::CLabelWidget>(w, L"brick_template_id_image").GetText(), L"bricks_circ_blank");
    EXPECT_TRUE(Hidden(w, L"brick_template_next_image_button"));
    EXPECT_TRUE(Shown(w, L"brick_template_add_image_button")) << "three steps of 5 hit points";
    // Walking goes from one step with an image to the next, from 5 to 3 to 1, and passes over the
    // empty numbers between.
    Press(w, L"brick_template_prev_image_button");
    EXPECT_EQ(copy->GetCurrentStep(), 3);
    EXPECT_EQ(list.GetSelectedLine(), 1);
    Press(w, L"brick_template_prev_image_button");
    EXPECT_EQ(copy->GetCurrentStep(), 1);
    EXPECT_TRUE(Hidden(w, L"brick_template_prev_image_button"));
    EXPECT_TRUE(Hidden(w, L"brick_template_swap_image_with_prev"));
    EXPECT_TRUE(Shown(w, L"brick_template_next_image_button"));
    EXPECT_TRUE(Shown(w, L"brick_template_swap_image_with_next"));
    // The list picks a step.
    list.SelectLine(1, true);
    EXPECT_EQ(copy->GetCurrentStep(), 3);

    // Moving step 3's image up: the images change places and the step goes along.
    Press(w, L"brick_template_swap_image_with_next");
    EXPECT_EQ(copy->GetCurrentStep(), 5);
    // The step numbers 3 and 5 stay as they are and their images are exchanged. The current step
    // follows the moved image to 5.
    EXPECT_EQ(copy->GetImages().at(5).GetImageId(), L"bricks_tri_blank");
    EXPECT_EQ(copy->GetImages().at(3).GetImageId(), L"bricks_circ_blank");
    // After an image change the id becomes the top image's (free).
    EXPECT_EQ(copy->GetId(), L"bricks_tri_blank");
    // The same pair is exchanged back from step 5. The top image changes again, and with it the
    // template's id.
    Press(w, L"brick_template_swap_image_with_prev");
    EXPECT_EQ(copy->GetCurrentStep(), 3);
    EXPECT_EQ(copy->GetImages().at(5).GetImageId(), L"bricks_circ_blank");
    EXPECT_EQ(copy->GetId(), L"bricks_circ_blank");

    // The maximum lowered to 3: two lines, step 3, no next step; step 5 stays in the template.
    list.SelectLine(2, true);
    // Step 5 was current and now lies above the maximum, so the selection falls back to 3, the
    // highest step with an image that still fits. The list shows steps 1 and 3.
    Type(w, L"brick_template_max_hp_edit", L"3");
    EXPECT_EQ(copy->GetCurrentStep(), 3);
    EXPECT_EQ(list.EnumLines(), 2u);
    EXPECT_EQ(copy->GetImages().count(5), 1u);
    EXPECT_TRUE(Hidden(w, L"brick_template_next_image_button"));
    EXPECT_TRUE(Hidden(w, L"brick_template_swap_image_with_next"));
    EXPECT_TRUE(Shown(w, L"brick_template_delete_image_button"));
    // Deleting two: one step left hides delete, previous and next.
    Press(w, L"brick_template_delete_image_button");
    // This second removal goes straight to the copy, so the window has to be told through
    // OnImagesChanged() before its buttons match again.
    copy->RemoveCurrentImage();
    w.OnImagesChanged();
    ASSERT_EQ(copy->GetImages().size(), 1u);
    for (const wchar_t* id : {L"brick_template_delete_image_button", L"brick_template_prev_image_button",
                              L"brick_template_next_image_button"})
      EXPECT_TRUE(Hidden(w, id)) << wz::misc::WideToAnsi(id);
    // Maximum 1 with its one step: no step can be added.
    Type(w, L"brick_template_max_hp_edit", L"1");
    // One step already fills a maximum of 1. Raising the maximum to 2 makes room for another and
    // brings the button back.
    EXPECT_TRUE(Hidden(w, L"brick_template_add_image_button"));
    Type(w, L"brick_template_max_hp_edit", L"2");
    EXPECT_TRUE(Shown(w, L"brick_template_add_image_button"));
  });
}

TEST_F(FieldsTest, TheImageDialogsAddAndReplaceSteps) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  AddTemplate(a, L"t", 0, 4);
  AddTemplate(a, L"z_other");
  int result = 1;
  // Runs inside a dialog opened over the editor and plays the user: it picks the "Demo" setting,
  // the first image and OK. The cast also checks that the expected window was opened.
  inner = [&](wz::gui::CBaseWindow& over) {
    auto* images = dynamic_cast<CImageChangeWindow*>(&over);
    ASSERT_NE(images, nullptr);
    auto& list = *dynamic_cast<CImageListWidget*>(over.GetWidget(L"image_list", true));
    auto& settings = *dynamic_cast<wz::gui::CComboBoxWidget*>(over.GetWidget(L"image_settings_list", true));
    settings.SelectLine(static_cast<int>(settings.FindLine(L"Demo")), true);
    if (list.GetImageCount() > 0) list.SelectImage(0, true);
    wz::test::PressButton(*images, L"ok_button");
    if (result == 0) over.EndModal(0);
  };
  Open([&](CMainWindow& w) {
    const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
    // The press returns after the dialog has been closed by the handler above, so its outcome can
    // be checked at once.
    Press(w, L"brick_template_add_image_button");
    ASSERT_EQ(opened, std::vector<std::wstring>{L"brick_template_editor_image_change_window"});
    ASSERT_EQ(copy->GetImages().size(), 2u);
    // Step 1 was the sole step, so the new image goes to step 2. It is now the top image and gives
    // the template its id.
    EXPECT_EQ(copy->GetImages().at(2).GetImageId(), L"brick_demo_rect_blue_nm_1");
    EXPECT_EQ(copy->GetId(), L"brick_demo_rect_blue_nm_1");
    EXPECT_EQ(W<wz::gui::CListWidget>(w, L"brick_template_id_images_list").EnumLines(), 2u);
    // The list cell shows the new image.
    auto* cell = dynamic_cast<q5::CBrickTemplateRendererWidget*>(w.GetList()->GetCell(0, 0)->GetWidgets().front().get());
    ASSERT_NE(cell, nullptr);
    // The cell draws the working copy itself, which is how unsaved changes become visible in the
    // list.
    EXPECT_EQ(cell->GetRenderer()->GetTemplate(), copy);
    // Edit replaces the current step's image.
    copy->SetCurrentStep(1);
    // The step was set on the copy behind the window's back; the refresh brings the window in line
    // before its edit button is used.
    w.RefreshFields();
    Press(w, L"brick_template_edit_image_button");
    EXPECT_EQ(copy->GetImages().at(1).GetImageId(), L"brick_demo_rect_blue_nm_1");
  });
}

TEST_F(FieldsTest, KeysEscapeClosesAndEnterAppliesAllButWidthAndHeight) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  AddTemplate(a, L"one");
  EXPECT_EQ(Open([&](CMainWindow& w) {
              const CEditorBrickTemplatePtrT copy = w.GetCurrentCopy();
              // Enter keeps width and height focused and unapplied; leaving them applies them.
              const struct {
                const wchar_t* id;
                // The whole size expected once the edit has lost the focus. The second row keeps
                // the 70 from the first, because both work on the same copy.
                wz::misc::Vector<float> left;
              } sizes[] = {{L"brick_template_width_edit", {70.0f, 26.0f}}, {L"brick_template_height_edit", {70.0f, 30.0f}}};
              for (const auto& row : sizes) {
                const wz::misc::Vector<float> before = copy->GetShapeSize();
                // The text to type is derived from the expected size: "70" for the width row, "30"
                // for the height row.
                wz::test::TypeInto(w, Edit(w, row.id), row.left == wz::misc::Vector<float>(70.0f, 26.0f) ? L"70" : L"30");
                EXPECT_TRUE(w.OnKeyDown(CMainWindow::kKeyEnter, 0, 0, false));
                // Enter is reported as handled, yet the size must be the one from before; the
                // value waits for the focus to leave.
                EXPECT_EQ(copy->GetShapeSize(), before) << wz::misc::WideToAnsi(row.id);
                EXPECT_TRUE(Edit(w, row.id).IsFocused());
                w.SetChildFocused(nullptr);
                EXPECT_EQ(copy->GetShapeSize(), row.left) << wz::misc::WideToAnsi(row.id);
              }
              // The two restrain direction edits are shown in state 3 alone, so it is chosen
              // before they are typed into.
              Combo(w, L"brick_template_physical_state_combobox").SelectLine(3, true);
              const struct {
                const wchar_t* id;
                // Reads the copy when called, after Enter has been sent, so each row can test its
                // own property.
                std::function<bool()> applied;
              } enter[] = {{L"brick_template_mass_edit", [&] { return copy->GetMass() == 4.0f; }},
                           {L"brick_template_angle_edit", [&] { return copy->GetAngle() != 0.0f; }},
                           {L"brick_template_max_hp_edit", [&] { return copy->GetMaxHp() == 4; }},
                           {L"brick_template_destroy_score_edit", [&] { return copy->GetScore() == 4; }},
                           {L"brick_template_restrain_direction_x_edit",
                            [&] { return copy->GetRestrainDirection().X == 4.0f; }},
                           {L"brick_template_restrain_direction_y_edit",
                            [&] { return copy->GetRestrainDirection().Y == 4.0f; }},
                           {L"brick_template_id_edit", [&] { return copy->GetId() == L"4"; }}};
              // "4" is valid in each of these fields, and as an id it is still free, so one text
              // serves the whole table.
              for (const auto& row : enter) {
                wz::test::TypeInto(w, Edit(w, row.id), L"4");
                w.OnKeyDown(CMainWindow::kKeyEnter, 0, 0, false);
                EXPECT_TRUE(row.applied()) << wz::misc::WideToAnsi(row.id);
              }
              // Escape with an edit focused: closed with 0, the edit applied nothing more.
              wz::test::TypeInto(w, Edit(w, L"brick_template_mass_edit"), L"9");
              EXPECT_TRUE(w.OnKeyDown(CMainWindow::kKeyEscape, 0, 0, false));
              EXPECT_TRUE(host.IsLeft());
            }),
            0);
  // The exit button too; an action of a widget outside the table is ignored.
  EXPECT_EQ(Open([&](CMainWindow& w) {
              // An action the window does not know comes back as not handled and leaves it open.
              EXPECT_FALSE(w.OnChildActionHandled(L"pressed", &W<wz::gui::CLabelWidget>(w, L"brick_template_id_image")));
              EXPECT_FALSE(host.IsLeft());
              Press(w, L"exit_button");
              EXPECT_TRUE(host.IsLeft());
            }),
            0);
  // Nothing reached the registry.
  EXPECT_FLOAT_EQ(q5::GetBrickTemplateRegistry().FindBrickTemplate(L"one")->GetMass(), 1.0f);
}

TEST_F(FieldsTest, TheOrbitingLightCirclesThePreviewAndTheDraggedOneStaysInIt) {
  q5::CBrickTemplateSetting& a = AddSetting(L"a");
  AddTemplate(a, L"one");
  Open([&](CMainWindow& w) {
    const q5::CBrickTemplateRendererWidgetPtrT& preview = w.GetPreview();
    const wz::gui::CImageWidgetPtrT& bulb = w.GetBulb();
    ASSERT_TRUE(preview && bulb);
    // (The window's show effect keeps it disabled: its frame is run directly.)
    w.DoUpdate();
    // Without a light the frame must hide the bulb and also disable it, so both bits are compared.
    EXPECT_EQ(bulb->GetFlags() & CMainWindow::kHiddenAndDisabled, CMainWindow::kHiddenAndDisabled);
    // No light: a press where the bulb was goes to the window.
    EXPECT_FALSE(w.IsDragging());

    // GetLight() gives access to the window's own pointer, so this assignment installs the light.
    w.GetLight() = new q5::CPointLight();
    w.SetLightMode(CMainWindow::LightOrbit);
    const float cx = preview->GetSize().X / 2.0f;
    const float cy = preview->GetSize().Y / 2.0f;
    // The angle is the time in seconds taken as radians, on a circle of radius 75 about the
    // preview's centre. At 1570.8 ms that is a quarter turn: the light is at the centre's X and 75
    // below the centre's Y.
    for (double ms : {0.0, 500.0, 1570.8, 3000.0}) {
      services.At(ms);
      w.DoUpdate();
      const wz::misc::Vector<float> at = w.GetLight()->GetPos();
      EXPECT_NEAR(at.X, std::cos(ms / 1000.0) * 75.0 + cx, 0.05) << ms;
      EXPECT_NEAR(at.Y, std::sin(ms / 1000.0) * 75.0 + cy, 0.05) << ms;
      const wz::misc::Rect<float>& image = bulb->GetImage().GetRect();
      EXPECT_NEAR(bulb->GetOffset().X, preview->GetOffset().X + at.X - image.Width / 2.0f, 0.01);
      EXPECT_EQ(bulb->GetFlags() & CMainWindow::kHiddenAndDisabled, 0u);
    }
    // Mode 1: a press on the bulb starts no drag.
    const wz::misc::Vector<int> onBulb(static_cast<int>(bulb->GetOffset().X + 2), static_cast<int>(bulb->GetOffset().Y + 2));
    w.OnMouseDown(onBulb, 0, 0, false);
    EXPECT_FALSE(w.IsDragging());

    w.SetLightMode(CMainWindow::LightDragged);
    // Puts the light at a known place, which moves the bulb; the grip point is worked out from the
    // bulb's new offset.
    w.SetLightPosition(20.0f, 20.0f);
    const wz::misc::Vector<int> grip(static_cast<int>(bulb->GetOffset().X + 2), static_cast<int>(bulb->GetOffset().Y + 2));
    EXPECT_TRUE(w.OnMouseDown(grip, 0, 0, false));
    EXPECT_TRUE(w.IsDragging());
    const wz::misc::Vector<float> origin = preview->GetOffset();
    // The mouse is in window coordinates and the light in preview coordinates, so the preview's
    // offset is taken off: 30 and 40 remain. The light goes to the mouse itself, without regard to
    // where the bulb was gripped.
    w.OnMouseMove(wz::misc::Vector<int>(static_cast<int>(origin.X) + 30, static_cast<int>(origin.Y) + 40), 0, false);
    EXPECT_EQ(w.GetLight()->GetPos(), wz::misc::Vector<float>(30.0f, 40.0f));
    // Each axis is limited separately: -500 becomes 0 and 5000 becomes the preview's height.
    w.OnMouseMove(wz::misc::Vector<int>(-500, 5000), 0, false);
    EXPECT_EQ(w.GetLight()->GetPos(), wz::misc::Vector<float>(0.0f, preview->GetSize().Y));
    // Releasing ends the drag without moving the light to the release point. The move that follows
    // must leave it at the preview's edge.
    w.OnMouseUp(wz::misc::Vector<int>(0, 0), 0, 0, false);
    EXPECT_FALSE(w.IsDragging());
    w.OnMouseMove(wz::misc::Vector<int>(static_cast<int>(origin.X) + 30, static_cast<int>(origin.Y) + 40), 0, false);
    EXPECT_EQ(w.GetLight()->GetPos(), wz::misc::Vector<float>(0.0f, preview->GetSize().Y));
    // The light outlives the selection.
    EXPECT_TRUE(w.NewTemplate());
    EXPECT_TRUE(w.GetLight());
  });
}

TEST_F(FieldsTest, TheLightAndEffectsButtonsOpenTheirWindowsOverTheEditor) {
  AddTemplate(AddSetting(L"a"), L"one");
  inner = [](wz::gui::CBaseWindow& over) {
    if (over.GetId() == L"brick_template_editor_light_window") {
      dynamic_cast<wz::gui::CComboBoxWidget*>(over.GetWidget(L"light_type_combobox", true))->SelectLine(2, true);
      wz::test::PressButton(dynamic_cast<wz::gui::CWindow&>(over), L"ok_button");
    } else {
      over.EndModal(0);
    }
  };
  Open([&](CMainWindow& w) {
    Press(w, L"change_light_button");
    EXPECT_EQ(w.GetLightMode(), CMainWindow::LightDragged);
    ASSERT_TRUE(w.GetLight());
    // The preview must have received the light made in the dialog, not merely the editor's
    // pointer.
    EXPECT_EQ(w.GetPreview()->GetLights(), q5::EffectLightListT{w.GetLight().get()});
    // The bulb is shown by the frame update, so one is run before its flags are checked.
    w.DoUpdate();
    EXPECT_EQ(w.GetBulb()->GetFlags() & CMainWindow::kHiddenAndDisabled, 0u);
    Press(w, L"brick_template_change_effects_button");
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"brick_template_editor_light_window",
                                                 L"brick_template_editor_effects_change_window"}));
    // Without a template the effects window does not open; the light window always does.
    Combo(w, L"shape_combobox").SelectLine(3, true);
    // The chosen shape filter leaves no template selected, which is the condition the next press
    // needs.
    ASSERT_FALSE(w.GetCurrentCopy());
    Press(w, L"brick_template_change_effects_button");
    EXPECT_EQ(opened.size(), 2u);
  });
}

TEST_F(FieldsTest, APlayButtonStopsTheSoundItPlayedLastAndLineZeroOnlyStops) {
  // The resources' "sounds" group, with a nested group, and sound types of those names.
  wz::core::CSettings extra;
  ASSERT_TRUE(extra.LoadXmlString("<?xml version=\"1.0\"?>\n<x><group id=\"sounds\"><sound id=\"hit_a\"/>"
                                  "<group id=\"more\"><sound id=\"hit_b\"/></group><image id=\"not_a_sound\"/>"
                                  "<sound id=\"hit_c\"/></group></x>"));
  UseSoundGroup(extra.GetChild(L"x").GetChildren().front());
  ASSERT_TRUE(host.MakeSound(L"hit_a"));
  ASSERT_TRUE(host.MakeSound(L"hit_b"));
  AddTemplate(AddSetting(L"a"), L"one");
  Open([&](CMainWindow& w) {
    auto& sound = Combo(w, L"brick_template_stroke_sound_combobox");
    ASSERT_EQ(sound.EnumLines(), 4u);
    EXPECT_EQ(sound.GetLine(1), L"hit_a");
    EXPECT_EQ(sound.GetLine(2), L"hit_b");
    EXPECT_EQ(sound.GetLine(3), L"hit_c");
    EXPECT_EQ(Combo(w, L"brick_template_stroke_by_hard_side_sound_edit").EnumLines(), 4u);
    sound.SelectLine(1, true);
    Press(w, L"play_sound_button");
    const unsigned first = w.GetSoundHandle();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(host.Starts(), 1);
    EXPECT_EQ(host.Stops(), 0);
    // Pressing again first stops the running sound and then starts a new one, which gets a handle
    // of its own.
    Press(w, L"play_sound_button");
    int stops = host.Stops();
    // Stops are checked by whether the count grows, not by an exact number, so one press may cause
    // more than one stop call.
    EXPECT_GT(stops, 0);
    const unsigned second = w.GetSoundHandle();
    EXPECT_NE(second, first);
    EXPECT_EQ(host.Starts(), 2);
    // The hard-side button plays its own combo box's sound.
    Combo(w, L"brick_template_stroke_by_hard_side_sound_edit").SelectLine(2, true);
    // Both buttons share one handle, so this press also stops what the other button started.
    Press(w, L"play_hard_side_sound_button");
    EXPECT_GT(host.Stops(), stops);
    stops = host.Stops();
    EXPECT_EQ(host.Starts(), 3);
    const unsigned third = w.GetSoundHandle();
    // Line 0 only stops.
    sound.SelectLine(0, true);
    Press(w, L"play_sound_button");
    EXPECT_GT(host.Stops(), stops);
    EXPECT_NE(third, 0u);
    stops = host.Stops();
    Press(w, L"play_sound_button");
    EXPECT_EQ(host.Stops(), stops) << "nothing was playing";
    EXPECT_EQ(w.GetSoundHandle(), 0u);
    EXPECT_EQ(host.Starts(), 3);
    // The choice went into the copy: the sound rule.
    EXPECT_EQ(w.GetCurrentCopy()->GetSound(), L"");
    EXPECT_EQ(w.GetCurrentCopy()->GetInvulnerableSound(), L"hit_b");
  });
}

TEST_F(FieldsTest, SoundGroupsNestedWithoutEndAndDamagedEntriesAreReadSafely) {
  // 60 nested groups (the reader takes 64 levels; the walk stops deeper), a sound at every level,
  // entries without ids, stray elements.
  std::string xml = "<?xml version=\"1.0\"?>\n<x><group id=\"sounds\">";
  // Each level adds a sound with an id, one without, a stray element and a further group, so
  // reading everything would give 120 sounds.
  for (int i = 0; i < 60; ++i) xml += "<sound id=\"s" + std::to_string(i) + "\"/><sound/><junk/><group>";
  for (int i = 0; i < 60; ++i) xml += "</group>";
  xml += "</group></x>";
  wz::core::CSettings extra;
  ASSERT_TRUE(extra.LoadXmlString(xml));
  UseSoundGroup(extra.GetChild(L"x").GetChildren().front());
  AddTemplate(AddSetting(L"a"), L"one");
  Open([&](CMainWindow& w) {
    auto& sound = Combo(w, L"brick_template_stroke_sound_combobox");
    // The layout's line, then the sounds of the groups walked: fewer than the 120 entries.
    ASSERT_GT(sound.EnumLines(), 2u);
    // With the layout's line a full walk would reach 121, so staying below 120 shows that it
    // stopped before the deepest groups.
    EXPECT_LT(sound.EnumLines(), 60u * 2u);
    EXPECT_EQ(sound.GetLine(1), L"s0");
    // The sound without an id still takes a line of its own, with empty text, so later lines keep
    // their order.
    EXPECT_EQ(sound.GetLine(2), L"");
    EXPECT_EQ(sound.GetLine(3), L"s1");
    // A line without an id plays nothing.
    sound.SelectLine(2, true);
    Press(w, L"play_sound_button");
    EXPECT_EQ(w.GetSoundHandle(), 0u);
  });
}

TEST_F(FieldsTest, ALayoutWithoutItsWidgetsOrSettingsGroupsOpensAndDoesNothing) {
  wz::core::CSettings extra;
  ASSERT_TRUE(extra.LoadXmlString("<?xml version=\"1.0\"?>\n<x><window id=\"bare_editor\"/></x>"));
  // The window element has no children and is added to the GUI settings, where the run below finds
  // it by its id.
  services.settings.GetChildRef(L"GUI")->AddChild(extra.GetChild(L"x").GetChildren().front());
  AddTemplate(AddSetting(L"a"), L"one");
  window = new CMainWindow();
  CMainWindow* w = window.get();
  // Run() is called directly because it takes the window id, which lets this editor load the bare
  // layout.
  Run(window, L"bare_editor", [&] {
    // A template is registered, but without a list widget none gets selected.
    EXPECT_FALSE(w->GetCurrentTemplate());
    EXPECT_TRUE(w->NewTemplate());
    // Saving reports failure here although NewTemplate() has just succeeded.
    EXPECT_FALSE(w->SaveTemplate());
    w->RefreshFields();
    w->PlaySelectedSound(nullptr);
    // Each action name must come back as not handled when no widget from the layout stands behind
    // it.
    for (const char* action : {"pressed", "lost_focus", "line_selected", "check_changed", "cell_selected"})
      EXPECT_FALSE(w->OnChildActionHandled(wz::misc::AnsiToWide(action), w->GetBulb().get()));
    w->Update();
    EXPECT_TRUE(w->OnKeyDown(CMainWindow::kKeyEscape, 0, 0, false));
  });
}

}  // namespace
}  // namespace q5::be
