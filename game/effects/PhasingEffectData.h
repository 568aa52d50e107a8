#pragma once
// Effect data that make the owner phase in and out: each period the owner's alpha holds, then
// moves over the alpha change time to the other end (255 or the phasing alpha), times in
// milliseconds of the renderer's timer. The time offset is kept, saved and compared but not used
// by the renderer. Scripts fill one through the writers, which store values unchanged.
//
// Threads: the main thread, and the loader thread during template loading.

#include "game/effects/BaseEffectData.h"

namespace q5 {

class CPhasingEffectData : public CBaseEffectData {
 public:
  CPhasingEffectData(const std::wstring& id, const std::wstring& type);
  CPhasingEffectData(const CPhasingEffectData& other) = default;

  CBaseEffectDataPtrT Clone() const override;
  // The four attributes, the change time kept within [0, period], then the base.
  void Load(const wz::core::CSettingsGroup& element) override;
  // <effect id type="phasing_effect" phasing_period phasing_alpha phasing_alpha_change_time
  // phasing_time_offset />
  void Save(wz::misc::CXmlElement* element) const override;
  bool HasEditWindow() const override { return true; }
  // A new, not shown, window loaded from "phasing_change_window" that edits this object.
  wz::gui::CWindowPtrT CreateEditWindow() override;
  CBaseEffectRendererPtrT CreateRenderer() override;
  bool IsEqual(CBaseEffectDataPtrT other) const override;
  void SetDefaults() override;

  float GetPeriod() const { return m_Period; }
  void SetPeriod(float period) { m_Period = period; }
  float GetAlphaChangeTime() const { return m_AlphaChangeTime; }
  void SetAlphaChangeTime(float time) { m_AlphaChangeTime = time; }
  float GetTimeOffset() const { return m_TimeOffset; }
  void SetTimeOffset(float offset) { m_TimeOffset = offset; }
  int GetAlpha() const { return m_Alpha; }
  void SetAlpha(int alpha) { m_Alpha = alpha; }

 protected:
  std::pair<const char* const*, std::size_t> SavedAttributes() const override;

 private:
  float m_Period = 0.0f;
  float m_AlphaChangeTime = 100.0f;
  float m_TimeOffset = 0.0f;
  int m_Alpha = 127;
};

}  // namespace q5
