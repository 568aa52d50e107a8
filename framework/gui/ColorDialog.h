#pragma once
// The colour chooser: a modal window built in code, without pictures or fonts, on the window
// host's nested loop. It holds red, green and blue sliders (0 to 255), a swatch of the colour
// they make, the 16 custom colours kept for the life of the process (black at first; a press on
// one takes it into the sliders, "add" stores the sliders' colour in the next one, round the
// 16), OK and Cancel.
//
// Threads: main thread only.

#include <array>
#include <string>

#include "framework/base/Color.h"
#include "framework/gui/BaseWindow.h"

namespace wz::gui {

class CColorDialog;
typedef boost::intrusive_ptr<CColorDialog> CColorDialogPtrT;

class CColorChannelWidget;

class CColorDialog : public CBaseWindow {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  static constexpr unsigned kCustomColors = 16;

  // The sliders start at the colour's red, green and blue.
  explicit CColorDialog(const wz::graphics::Color& initial);
  ~CColorDialog() override;

  // The sliders' red, green and blue with the alpha of the starting colour.
  wz::graphics::Color GetColor() const;
  // Channel 0 red, 1 green, 2 blue; the value is clamped to 0..255.
  void SetChannel(unsigned channel, int value);
  int GetChannel(unsigned channel) const;

  // Where the parts are, in the dialog's own coordinates (tests and drawing use them).
  static wz::misc::Rect<float> ChannelRect(unsigned channel);
  static wz::misc::Rect<float> SwatchRect();
  static wz::misc::Rect<float> CustomRect(unsigned index);
  static wz::misc::Rect<float> AddRect();
  static wz::misc::Rect<float> OkRect();
  static wz::misc::Rect<float> CancelRect();
  static wz::misc::Vector<float> DialogSize();

  // The process's custom colours.
  static const std::array<wz::graphics::Color, kCustomColors>& GetCustomColors();

  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;

 private:
  int m_Alpha;
  std::array<boost::intrusive_ptr<CColorChannelWidget>, 3> m_Channels;
};

// Modal colour chooser over the innermost open window, initialised to `color`. OK returns the
// picked RGB with `color`'s alpha kept; Cancel, or having no window to open over (logged on
// "gui"), returns `color` unchanged.
wz::graphics::Color ShowColorDialog(const wz::graphics::Color& color);

}  // namespace wz::gui
