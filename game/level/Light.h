#pragma once
// The data of the level's lights: colour and id shared by every light, and the directional light
// that shades and shadows the level from one side. Drawing with lights builds on these fields.
//
// Main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Vector.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
}

namespace q5 {

class CLight {
 public:
  CLight() : m_Color(0, 0, 0, 0) {}
  virtual ~CLight() = default;
  CLight(const CLight&) = default;
  CLight& operator=(const CLight&) = default;

  // "color" (packed or "#" form) when present, and "id".
  virtual bool Load(const wz::core::CSettingsGroup& element);

  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }

 private:
  // The alpha is the light's strength; 0 switches it off.
  wz::graphics::Color m_Color;
  std::wstring m_Id;
};

class CDirectionalLight : public CLight {
 public:
  CDirectionalLight() = default;

  // The base's attributes, then "dir_x" and "dir_y" (0 when absent) through SetDirection, then
  // "shadow_dist" and "shadow_alpha" when present.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // A "dir_light" child of `parent`: "id", "color", "dir_x", "dir_y", "shadow_dist",
  // "shadow_alpha".
  void Save(wz::misc::CXmlElement& parent) const;

  // Ignored for a vector shorter than 0.001; stored as given otherwise (not normalised).
  void SetDirection(const wz::misc::Vector<float>& direction);
  const wz::misc::Vector<float>& GetDirection() const { return m_Direction; }
  float GetShadowDistance() const { return m_ShadowDistance; }
  void SetShadowDistance(float distance) { m_ShadowDistance = distance; }
  int GetShadowAlpha() const { return m_ShadowAlpha; }
  void SetShadowAlpha(int alpha) { m_ShadowAlpha = alpha; }

 private:
  wz::misc::Vector<float> m_Direction{1.0f, 0.0f};
  float m_ShadowDistance = 5.0f;
  int m_ShadowAlpha = 255;
};

}  // namespace q5
