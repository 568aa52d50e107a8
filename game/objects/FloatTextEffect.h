#pragma once
// A short text over the level (a caught bonus's name, a gem's points): it fades in, rises at a
// constant speed and fades out, on the timer group "visual_effects_timer". Loaded from the
// "effect" element "float_text_effect" of "Effects": "time", "font" (required), "speed" (-10:
// rising 10 units a second), "show_time" (fade-in, 0: opaque at once), "hide_time" (fade-out;
// absent: none, opaque to the end), "offset" ("x y") and "end_alpha" (alpha at the very end of
// the fade-out, 0 when absent). Only the level itself takes it as an effect.
//
// Main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/LocalString.h"
#include "framework/core/Vector.h"
#include "game/effects/TimerEffect.h"

namespace wz::graphics {
class CFont;
}

namespace q5 {

class ILevelServices;

class CFloatTextEffect : public CTimerEffect {
 public:
  CFloatTextEffect();

  // The timer effect's keys, then the font and the motion; false when no font of that id exists.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // True only for the level itself (the plain effect owner's kind) and a loaded font.
  bool OnAttach() override;
  // Countdown, rise and alpha.
  void Update() override;
  void PostDraw1(wz::graphics::CRenderer* renderer) override;

  // The text centred on the position's x (plus the offset), kept within [0, levelWidth - its
  // width]; the colour starts transparent.
  void SetText(const std::wstring& text, const wz::misc::Vector<float>& position, const wz::graphics::Color& colour,
               float levelWidth);

  const std::wstring& GetText() const { return m_Text.GetResolved(); }
  const wz::misc::Vector<float>& GetPosition() const { return m_Position; }
  const wz::graphics::Color& GetColor() const { return m_Color; }
  const wz::graphics::CFont* GetFont() const { return m_Font; }

 private:
  float m_Speed = -10.0f;
  float m_ShowTime = 0.0f;
  float m_HideTime = 0.0f;
  wz::misc::Vector<float> m_Offset;
  int m_EndAlpha = 0;
  float m_TotalTime = 0.0f;
  wz::misc::CLocalString m_Text;
  wz::misc::Vector<float> m_Position;
  wz::graphics::Color m_Color{255, 255, 255, 255};
  const wz::graphics::CFont* m_Font = nullptr;
};

// A floating text loaded from "float_text_effect", added to the level and given the text at the
// position in the colour; nothing when it does not load or the level refuses it.
void ShowFloatText(ILevelServices& level, const std::wstring& text, const wz::misc::Vector<float>& position,
                   const wz::graphics::Color& colour);

}  // namespace q5
