#pragma once
// Effect data that make the owner float on a small circle: one turn per period (milliseconds of
// the renderer's timer), radius amplitude, clockwise or not.
//
// Threads: the main thread, and the loader thread during template loading.

#include "game/effects/BaseEffectData.h"

namespace q5 {

class CFloatEffectData : public CBaseEffectData {
 public:
  CFloatEffectData(const std::wstring& id, const std::wstring& type);
  CFloatEffectData(const CFloatEffectData& other) = default;

  CBaseEffectDataPtrT Clone() const override;
  // "period", "amplitude", "clockwise"; the type stays as constructed.
  void Load(const wz::core::CSettingsGroup& element) override;
  // <effect id type="float_effect" period amplitude clockwise />
  void Save(wz::misc::CXmlElement* element) const override;
  bool HasEditWindow() const override { return true; }
  // A new, not shown, window loaded from "float_change_window" that edits this object.
  wz::gui::CWindowPtrT CreateEditWindow() override;
  CBaseEffectRendererPtrT CreateRenderer() override;
  bool IsEqual(CBaseEffectDataPtrT other) const override;
  void SetDefaults() override;

  int GetPeriod() const { return m_Period; }
  void SetPeriod(int period) { m_Period = period; }
  float GetAmplitude() const { return m_Amplitude; }
  void SetAmplitude(float amplitude) { m_Amplitude = amplitude; }
  bool GetClockwise() const { return m_Clockwise; }
  void SetClockwise(bool clockwise) { m_Clockwise = clockwise; }

 protected:
  std::pair<const char* const*, std::size_t> SavedAttributes() const override;

 private:
  int m_Period = 0;
  float m_Amplitude = 0.0f;
  bool m_Clockwise = false;
};

}  // namespace q5
