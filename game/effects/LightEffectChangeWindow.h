#pragma once
// The modal window that edits one light effect data in place: the colour's four channels, each
// through an edit (kept within 0..255) and a slider, and the big and small radii (the small one
// kept within [0, big], the big one at least the small). Each accepted input changes the data at
// once; Cancel puts back the values the data had when the window was made, OK keeps them. Made
// and loaded by the data's CreateEditWindow (window "light_effect_change_window"); the caller
// runs it with DoModal. A widget its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/LightEffectData.h"

namespace q5 {

class CLightEffectChangeWindow : public wz::gui::CWindow {
 public:
  explicit CLightEffectChangeWindow(const boost::intrusive_ptr<CLightEffectData>& data);
  ~CLightEffectChangeWindow() override;

  // Accepts the sliders' "value_changed" and the edits' "lost_focus"; OK and Cancel. Nothing
  // else is handled or passed on.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter accepts a focused colour edit first (not the radii); then the window's own keys.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  void Refresh();
  // Accepts a focused edit, then ends the modal run with 1.
  void OnOk();
  // Restores the data, then ends the modal run with 0.
  void OnCancel();

  const boost::intrusive_ptr<CLightEffectData>& GetData() const { return m_Data; }

 private:
  // The colour channels in the order alpha, red, green, blue.
  static constexpr int kChannels = 4;
  static int& Channel(wz::graphics::Color& color, int index);

  void AcceptChannelEdit(int index);
  void AcceptSlider(int index);
  void AcceptBigRadius();
  void AcceptSmallRadius();

  boost::intrusive_ptr<CLightEffectData> m_Data;
  boost::intrusive_ptr<CLightEffectData> m_Backup;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
  wz::gui::CEditWidgetPtrT m_BigRadius;
  wz::gui::CEditWidgetPtrT m_SmallRadius;
  wz::gui::CEditWidgetPtrT m_Edits[kChannels];
  wz::gui::CSliderWidgetPtrT m_Sliders[kChannels];
};

}  // namespace q5
