#pragma once
// The modal window that edits one light effect data in place: the colour's four channels, each
// through an edit (kept within 0..255) and a slider, and the big and small radii (the small one
// kept within [0, big], the big one at least the small). Each accepted input changes the data at
// once; Cancel puts back the values the data had when the window was made, OK keeps them. Made
// and loaded by the data's CreateEditWindow (window "light_effect_change_window"); the caller
// runs it with DoModal. A widget its layout lacks is logged once when loaded and ignored.
//
// Main thread only.

#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"
#include "game/effects/ChangeWindowSupport.h"
#include "game/effects/LightEffectData.h"

namespace q5 {

class CLightEffectChangeWindow : public CEffectDataChangeWindow<CLightEffectData> {
 public:
  explicit CLightEffectChangeWindow(const boost::intrusive_ptr<CLightEffectData>& data);
  ~CLightEffectChangeWindow() override;

  // The window's layout, then its widgets among its direct children, then Refresh.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void Refresh() override;

 private:
  // The colour channels in the order alpha, red, green, blue.
  static constexpr int kChannels = 4;
  static int& Channel(wz::graphics::Color& color, int index);

  // Accepts the sliders' "value_changed" and the edits' "lost_focus"; nothing else.
  void OnEditAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter accepts a focused colour edit (not the radii).
  void AcceptFocusedEdits() override;
  void Restore(const CLightEffectData& backup) override;

  void AcceptChannelEdit(int index);
  void AcceptSlider(int index);
  void AcceptBigRadius();
  void AcceptSmallRadius();

  wz::gui::CEditWidgetPtrT m_BigRadius;
  wz::gui::CEditWidgetPtrT m_SmallRadius;
  wz::gui::CEditWidgetPtrT m_Edits[kChannels];
  wz::gui::CSliderWidgetPtrT m_Sliders[kChannels];
};

}  // namespace q5
