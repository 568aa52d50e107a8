// The brick-template editor's windows end to end, headless, on the game folder's data: over an
// editor copy of the shipped "Demo" template "demo_rect2" (max_hp raised to 3), the image window
// adds step 3 (the setting "Demo", its blue rectangle, red slider at the middle, hit points typed
// beyond the maximum), the light window gives the preview a red light (mode 2, green and blue 0),
// and the destruction window picks "brick_puff" and replays it. The
// copy, registered in "Demo" and written by the registry's writer, reads back with the new step
// and destruction effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editors/brick/EffectsChangeWindow.h"
#include "editors/brick/ImageChangeWindow.h"
#include "editors/brick/LightWindow.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "tests/core/TempFolder.h"
#include "tests/editors/level/EditorWindowRig.h"
#include "tests/support/WorkingFolder.h"

namespace q5::be {
namespace {

class BrickEditorEndToEnd : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    LoadFile(L"properties/brick_possible_effects.xml");
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  }
  void TearDown() override {
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    EditorWindowRig::TearDown();
  }
  template <class T>
  static T& Widget(wz::gui::CBaseWidget& window, const wchar_t* id) {
    T* widget = dynamic_cast<T*>(window.GetWidget(id, true));
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return *widget;
  }
  // The preview drawn alone at its place; the pixel at the brick's centre.
  std::uint32_t PreviewCentre(const q5::CBrickTemplateRendererWidgetPtrT& preview) {
    Frame([&] { preview->Draw(*renderer); });
    return At(static_cast<int>(preview->GetOffset().X + preview->GetSize().X / 2.0f),
              static_cast<int>(preview->GetOffset().Y + preview->GetSize().Y / 2.0f));
  }
};

TEST_F(BrickEditorEndToEnd, AnEditedCopyKeepsItsNewStepLightAndDestructionEffect) {
  const q5::CBrickTemplatePtrT shipped = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect2");
  ASSERT_TRUE(shipped);
  CEditorBrickTemplatePtrT copy(new CEditorBrickTemplate(*shipped));
  copy->SetMaxHp(3);
  copy->SetId(L"demo_rect2_edited");

  // The image window adds step 3.
  CImageChangeWindowPtrT images(new CImageChangeWindow(copy));
  EXPECT_EQ(images->GetHp(), 3);
  EXPECT_EQ(Run(images, CImageChangeWindow::kWindowId, [&] {
              auto& settings = Widget<wz::gui::CComboBoxWidget>(*images, L"image_settings_list");
              const unsigned demo = settings.FindLine(L"Demo");
              ASSERT_LT(demo, settings.EnumLines());
              settings.SelectLine(static_cast<int>(demo), true);
              auto& list = Widget<CImageListWidget>(*images, L"image_list");
              ASSERT_EQ(list.GetImageCount(), 1);
              EXPECT_EQ(*list.GetItem(0), L"brick_demo_rect_blue_nm_1");
              list.SelectImage(0, true);
              Widget<wz::gui::CSliderWidget>(*images, L"red_slider").SetValue(0.5f, true);
              wz::test::TypeInto(*images, Widget<wz::gui::CEditWidget>(*images, L"hp_edit"), L"7");
              wz::test::PressButton(*images, L"ok_button");
            }),
            1);
  EXPECT_EQ(images->GetHp(), 3);
  copy->AddStepImage(images->GetImage(), images->GetHp());
  copy->SetCurrentStep(3);
  ASSERT_NE(copy->GetCurrentImage(), nullptr);
  EXPECT_EQ(copy->GetCurrentImage()->GetImageId(), L"brick_demo_rect_blue_nm_1");
  EXPECT_EQ(copy->GetCurrentImage()->GetImage().GetColor().r, 127);

  // The light window: a dragged light, red, over the preview of the copy's white-blank step.
  copy->SetCurrentStep(2);
  copy->ReplaceCurrentImage(q5::CVisualImage(L"bricks_rect_blank"), 2);
  q5::CBrickTemplateRendererWidgetPtrT preview(new q5::CBrickTemplateRendererWidget(
      q5::CreateBrickTemplateRenderer(copy, true), wz::misc::Vector<float>(200.0f, 120.0f)));
  preview->SetOffset(20.0f, 20.0f);
  const std::uint32_t unlit = PreviewCentre(preview);
  q5::CPointLightPtrT light;
  q5::EffectLightListT lights;
  int mode = 0;
  wz::gui::CImageWidgetPtrT bulb(new wz::gui::CImageWidget(L"gui_controls_bulb01", std::wstring(), 0, 0));
  CLightWindowPtrT lightWindow(new CLightWindow(light, lights, mode, preview, bulb));
  EXPECT_EQ(Run(lightWindow, CLightWindow::kWindowId, [&] {
              Widget<wz::gui::CComboBoxWidget>(*lightWindow, L"light_type_combobox").SelectLine(2, true);
              ASSERT_TRUE(light);
              // The editor drags the light onto the brick.
              light->SetPosPair(wz::misc::Vector<float>(100.0f, 60.0f));
              for (const wchar_t* channel : {L"light_color_green_edit", L"light_color_blue_edit"}) {
                wz::test::TypeInto(*lightWindow, Widget<wz::gui::CEditWidget>(*lightWindow, channel), L"0");
                lightWindow->OnKeyDown(13, 0, 0, false);
              }
              wz::test::PressButton(*lightWindow, L"ok_button");
            }),
            1);
  EXPECT_EQ(mode, 2);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->GetColor().GetPacked(), 0xFFFF0000u);
  // The preview lights the brick with the editor's red light, where the editor dragged it. (The
  // video layer has no normal-mapped lighting pass, so the light adds nothing to the pixels.)
  ASSERT_EQ(preview->GetLights().size(), 1u);
  EXPECT_EQ(preview->GetLights().front(), light.get());
  EXPECT_EQ(preview->GetLights().front()->GetColor().GetPacked(), 0xFFFF0000u);
  EXPECT_EQ(light->GetPos(), wz::misc::Vector<float>(100.0f, 60.0f));
  EXPECT_EQ(PreviewCentre(preview), unlit);
  lights.clear();
  preview->SetLights(lights);

  // The destruction window picks the puff and replays it.
  CEffectsChangeWindowPtrT effects(new CEffectsChangeWindow(copy));
  EXPECT_EQ(Run(effects, CEffectsChangeWindow::kWindowId, [&] {
              auto& combo = *effects->GetDestructionCombo();
              combo.SelectLine(static_cast<int>(combo.FindLine(L"brick_puff")), true);
              const q5::CBrickTemplateRendererPtrT first = effects->GetDestructionPreview()->GetRenderer();
              ASSERT_TRUE(first);
              double now = 0.0;
              for (int i = 0; i < 400 && effects->GetDestructionPreview()->GetRenderer() == first; ++i) {
                now += 16.0;
                services.At(now);
                effects->Update();
              }
              EXPECT_NE(effects->GetDestructionPreview()->GetRenderer(), first) << "no replay";
              wz::test::PressButton(*effects, L"ok");
            }),
            1);
  ASSERT_TRUE(copy->GetDestroyEffect());
  EXPECT_EQ(copy->GetDestroyEffect()->GetId(), L"brick_puff");

  // Registered in "Demo" and written; read back.
  auto demo = q5::GetBrickTemplateRegistry().FindSetting(L"Demo");
  ASSERT_NE(demo, q5::GetBrickTemplateRegistry().GetSettings().end());
  ASSERT_TRUE(demo->templates.insert({copy->GetId(), copy}).second);
  wz::test::TempFolder saved;
  std::filesystem::create_directory(saved.Path() / "properties");
  wz::test::WorkingFolder inSaved;
  ASSERT_TRUE(inSaved.Enter(saved.Path().c_str()));
  ASSERT_TRUE(q5::GetBrickTemplateRegistry().SaveSettingsFile(L"properties/settings.xml", L"Q5Settings", false));
  q5::GetBrickTemplateRegistry().GetSettings().clear();
  q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  inSaved.Leave();
  const q5::CBrickTemplatePtrT read = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect2_edited");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetMaxHp(), 3);
  ASSERT_EQ(read->GetImages().size(), 3u);
  EXPECT_EQ(read->GetImages().at(3).GetImageId(), L"brick_demo_rect_blue_nm_1");
  EXPECT_EQ(read->GetImages().at(3).GetImage().GetColor().r, 127);
  EXPECT_EQ(read->GetImages().at(2).GetImageId(), L"bricks_rect_blank");
  ASSERT_TRUE(read->GetDestroyEffect());
  EXPECT_EQ(read->GetDestroyEffect()->GetId(), L"brick_puff");
  EXPECT_TRUE(q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect2"));
}

}  // namespace
}  // namespace q5::be
