#pragma once
// The window show and hide effects of the game's screens and their helpers. A window opens by
// scaling about its centre from "begin_scale" to "end_scale" and fading from "begin_color" to its
// own colour over "time" after "shift_time", while the screen behind it darkens; at the end a
// lasting shadow stays under it until it closes. It closes the opposite way: a proxy widget in
// the parent window draws the closed window (already off the window stack) while it shrinks,
// tints and lightens the screen, then removes itself and releases the window.
//
// Parameters: the "gui_effect" elements "show_window_effect", "hide_window_effect" and
// "shadow_window_effect" of the settings group "Effects", read when an effect is made. Times run
// on the application clock. "show_window_effect" and "hide_window_effect" are registered with the
// toolkit's window-effect factory, which windows use for their "show_effect" and "hide_effect".
//
// All owned by the widget they are added to; the proxy by its parent window. Main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Vector.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Effect.h"
#include "framework/gui/Widget.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

// The "gui_effect" element of "Effects" with that id (searched recursively), or null.
const wz::core::CSettingsGroup* FindGuiEffect(const std::wstring& id);

// The scaling about the widget's centre; the widget takes no input while it runs.
class CWindowShowHideBaseEffect : public wz::gui::CEffect {
 public:
  // Defaults (scale 1, time 0), then the keys present in the "gui_effect" element `id`.
  explicit CWindowShowHideBaseEffect(const std::wstring& id);

  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;

  const wz::misc::Vector<float>& GetBeginScale() const { return m_BeginScale; }
  const wz::misc::Vector<float>& GetEndScale() const { return m_EndScale; }
  float GetStart() const { return m_Start; }
  float GetTime() const { return m_Time; }

 private:
  void Place(wz::gui::CBaseWidget& widget, const wz::misc::Vector<float>& scale) const;

  wz::misc::Vector<float> m_BeginScale{1.0f, 1.0f};
  wz::misc::Vector<float> m_EndScale{1.0f, 1.0f};
  wz::misc::Matrix<float> m_StartMatrix;
  float m_Start = 0.0f;  // "shift_time" until InitWidget adds the time it was added at
  float m_Time = 0.0f;
  wz::misc::Vector<float> m_StartSize;
  wz::misc::Vector<float> m_StartOffset;
};

// Scaling, plus the darkening screen and the fade from "begin_color" to the window's colour.
class CWindowShowEffect : public CWindowShowHideBaseEffect {
 public:
  CWindowShowEffect() : CWindowShowHideBaseEffect(L"show_window_effect") {}
  void InitWidget(wz::gui::CBaseWidget& widget) override;
};

// Ends the lasting shadow and hands the closing window to a proxy in its parent window.
class CWindowHideEffect : public CWindowShowHideBaseEffect {
 public:
  CWindowHideEffect() : CWindowShowHideBaseEffect(L"hide_window_effect") {}
  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;
};

// The screen behind the widget filled with a colour that changes linearly from one colour to
// another over the duration after the delay; with the chain flag a lasting shadow follows.
class CWindowChangeShadowEffect : public wz::gui::CEffect {
 public:
  CWindowChangeShadowEffect(const wz::graphics::Color& from, const wz::graphics::Color& to, float duration,
                            float delay, int chain);

  void InitWidget(wz::gui::CBaseWidget& widget) override;
  void UpdateWidget(wz::gui::CBaseWidget& widget) override;
  void PreDrawWidget(wz::gui::CBaseWidget& widget, wz::graphics::CRenderer& renderer) override;

 private:
  wz::graphics::Color m_From;
  wz::graphics::Color m_To;
  float m_Start;  // the delay until InitWidget adds the time it was added at
  float m_Duration;
  int m_Chain;
};

// The screen behind the widget filled with "shadow_color" of "shadow_window_effect" until the
// effect is dead.
class CWindowShadowEffect : public wz::gui::CEffect {
 public:
  CWindowShadowEffect();
  void PreDrawWidget(wz::gui::CBaseWidget& widget, wz::graphics::CRenderer& renderer) override;
  bool DrawsOnlyUnderWidget() const override { return true; }
  const wz::graphics::Color& GetColor() const { return m_Color; }

 private:
  wz::graphics::Color m_Color;
};

// Fills the renderer's source rectangle in screen coordinates, whatever the current transform;
// nothing while the transform cannot be undone (a widget scaled to nothing).
void FillScreen(wz::graphics::CRenderer& renderer, const wz::graphics::Color& color);

// Draws a window that is no longer on its parent's window stack, in the proxy's place,
// transform and colour. The window gets no update and no input from it.
class CDrawWindowWidget : public wz::gui::CWidget {
 public:
  // Takes the window's place (offset and size; the window's own offset becomes (0, 0)) and
  // joins the window's parent window when it has one.
  explicit CDrawWindowWidget(const wz::gui::CBaseWindowPtrT& window);
  ~CDrawWindowWidget() override;

  void DoDraw(wz::graphics::CRenderer& renderer) override;
  const wz::gui::CBaseWindowPtrT& GetWindow() const { return m_Window; }

 private:
  wz::gui::CBaseWindowPtrT m_Window;
};

}  // namespace q5
