#pragma once
// Modal dialog of the brick-template editor for the test light over the template preview: its
// mode (line i of "light_type_combobox" = mode i: 0 none, 1 orbiting, 2 dragged), colour (four
// channel edits with sliders) and small/big radius. Changes apply live to the editor's light,
// light list, mode and preview; OK keeps them, Cancel or Escape restores the light (copied at
// construction), the mode and the preview's lights.
//
// Switching away from mode 0 with no light creates one, copied from the backup if there is one,
// otherwise opaque white with the typed radii, placed at a quarter of the preview's width and
// height. Mode 0 releases the light and hides and disables every "light_" widget but the type
// choice. The big radius never falls below the small one. Typed numbers are read from their
// leading number (0 without one); channels are kept within 0 … 255. Enter commits the focused
// big-radius or colour field; in the small-radius field it does nothing, that field is taken only
// when it loses the focus.
//
// The editor owns everything passed in and keeps it alive for the window's life. Main thread only.

#include <string>
#include <vector>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/play/PointLight.h"

namespace q5::be {

class CLightWindow;
using CLightWindowPtrT = boost::intrusive_ptr<CLightWindow>;

class CLightWindow : public wz::gui::CWindow {
 public:
  static constexpr const wchar_t* kWindowId = L"brick_template_editor_light_window";

  // The editor's light (null without one), its light list, its light mode, its preview and the
  // bulb that marks the light over the preview.
  CLightWindow(q5::CPointLightPtrT& light, q5::EffectLightListT& lights, int& lightMode,
               const q5::CBrickTemplateRendererWidgetPtrT& preview, const wz::gui::CImageWidgetPtrT& bulb);
  ~CLightWindow() override;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter commits the focused field and goes on (kept back from the small-radius field);
  // Escape cancels.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // Binds the widgets, selects the mode's line and shows the light's values.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  void Ok();
  void Cancel();

 private:
  // The four channels in the order of the fields and sliders: alpha, red, green, blue.
  static constexpr int kChannels = 4;

  void ChangeMode();
  void UpdateControls();
  void CommitSmallRadius();
  void CommitBigRadius();
  void CommitChannel(int channel);
  void SetChannelFromSlider(int channel);
  void SetChannelValue(int channel, int value);

  q5::CPointLightPtrT& m_Light;
  q5::EffectLightListT& m_Lights;
  int& m_Mode;
  q5::CBrickTemplateRendererWidgetPtrT m_Preview;
  wz::gui::CImageWidgetPtrT m_Bulb;
  q5::CPointLightPtrT m_Backup;
  int m_BackupMode;
  std::vector<wz::gui::CWidgetPtrT> m_LightWidgets;
  wz::gui::CComboBoxWidgetPtrT m_Type;
  wz::gui::CEditWidgetPtrT m_SmallRadius;
  wz::gui::CEditWidgetPtrT m_BigRadius;
  wz::gui::CEditWidgetPtrT m_ChannelEdits[kChannels];
  wz::gui::CSliderWidgetPtrT m_ChannelSliders[kChannels];
};

}  // namespace q5::be
