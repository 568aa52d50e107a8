#pragma once
// Effect data of a light around the owner: its colour and its big and small radii. It has no
// renderer of its own (its data make the base renderer, which draws nothing).
//
// Threads: the main thread, and the loader thread during template loading.

#include "framework/base/Color.h"
#include "game/effects/BaseEffectData.h"

namespace q5 {

class CLightEffectData : public CBaseEffectData {
 public:
  CLightEffectData(const std::wstring& id, const std::wstring& type);
  CLightEffectData(const CLightEffectData& other) = default;

  CBaseEffectDataPtrT Clone() const override;
  // "big_radius", "small_radius", "color", the small radius kept within [0, big radius], then the
  // base.
  void Load(const wz::core::CSettingsGroup& element) override;
  // <effect id type="light_effect" big_radius small_radius color />
  void Save(wz::misc::CXmlElement* element) const override;
  bool HasEditWindow() const override { return true; }
  // A new, not shown, window loaded from "light_effect_change_window" that edits this object.
  wz::gui::CWindowPtrT CreateEditWindow() override;
  bool IsEqual(CBaseEffectDataPtrT other) const override;
  void SetDefaults() override;

  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  float GetBigRadius() const { return m_BigRadius; }
  void SetBigRadius(float radius) { m_BigRadius = radius; }
  float GetSmallRadius() const { return m_SmallRadius; }
  void SetSmallRadius(float radius) { m_SmallRadius = radius; }

 protected:
  std::pair<const char* const*, std::size_t> SavedAttributes() const override;

 private:
  wz::graphics::Color m_Color{255, 255, 255, 255};
  float m_BigRadius = 100.0f;
  float m_SmallRadius = 0.0f;
};

}  // namespace q5
