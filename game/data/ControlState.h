#pragma once
// The key state of the level's objects and groups as the level records carry it: free position
// and angle, then a size and a colour. Groups and level images read these four fields when they
// apply their states; level records copy and store them.
//
// Main thread only.

#include "framework/base/Color.h"
#include "framework/core/Vector.h"
#include "game/data/BaseAnimState.h"

namespace q5::le {

class CControlState : public CBaseAnimState {
 public:
  CControlState() = default;
  CControlState(const CControlState&) = default;
  CControlState& operator=(const CControlState&) = default;

  // "t", "ba", "pp", "pc", "ps", "a", then "sz" (size) and "cl" (colour, the packed value or the
  // "#" form), or the older "width", "height", "red", "green", "blue", "alpha" when "width" is
  // present. All fields are assigned; without "cl" the colour is 0 in every channel.
  void Load(const wz::core::CSettingsGroup* element) override;
  // The same attributes in that order.
  void Save(wz::misc::CXmlElement& element) const override;
  // Size and colour too when the other state has them.
  void CopyFrom(const q5::CAnimatedObjectState& other) override;
  const CControlState* AsControlState() const override { return this; }

  const wz::misc::Vector<float>& GetSize() const { return m_Size; }
  void SetSize(const wz::misc::Vector<float>& size) {
    m_Size = size;
    Changed();
  }
  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& color) {
    m_Color = color;
    Changed();
  }

 private:
  wz::misc::Vector<float> m_Size;
  wz::graphics::Color m_Color;
};

}  // namespace q5::le
