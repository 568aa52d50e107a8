#pragma once
// One icon of the bonus-icon column: a bonus picture on a framed back image with a short value
// text (":" and the seconds left, or "x" and a count). The board effect that loads it and the
// column that shows it share it through counted references; the column keeps its place in the
// row and the time of its last show or hide here.
//
// Main thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::graphics {
class CFont;
class CRenderer;
}  // namespace wz::graphics

namespace q5 {

class CIconObject : public wz::misc::CRefCountedObj {
 public:
  // What the value text shows.
  enum ParamKind : int { ParamNone = 0, ParamTime = 1, ParamCount = 2 };
  // Bit 0: fading out; bit 1: to be erased by the column's next sweep.
  enum Flag : int { FlagHiding = 1, FlagRemoved = 2 };

  CIconObject() = default;
  ~CIconObject() override = default;
  CIconObject(const CIconObject&) = delete;
  CIconObject& operator=(const CIconObject&) = delete;

  // From the effect's element: the bonus record its "bonus_id" names (in "Bonuses"), that
  // record's icon template (in "GUITemplates"), and "icon_pararm_type". Missing records leave the
  // defaults. Always true.
  bool Load(const wz::core::CSettingsGroup& element);
  void SetValue(float value) { m_Value = value; }
  float GetValue() const { return m_Value; }
  // In the slot's frame (its top-left at the origin), with the renderer's state prepared by the
  // column; the outline without its left edge when the debug-render setting is on.
  void Draw(wz::graphics::CRenderer* renderer) const;
  void Draw(wz::graphics::CRenderer* renderer, bool debugOutline) const;
  // The value text for the kind: ":" and the truncated value + 1, "x" and the truncated value, or
  // nothing.
  std::wstring GetText() const;

  float GetTime() const { return m_Time; }
  void SetTime(float time) { m_Time = time; }
  int GetFlags() const { return m_Flags; }
  void SetFlags(int flags) { m_Flags = flags; }
  float GetRowHeight() const { return m_RowHeight; }
  void SetRowHeight(float height) { m_RowHeight = height; }
  const wz::misc::Vector<float>& GetSize() const { return m_Size; }

  int GetParamKind() const { return m_ParamKind; }
  const wz::graphics::CFont* GetFont() const { return m_Font; }
  const wz::graphics::CImage& GetBonusImage() const { return m_BonusImage; }
  const wz::graphics::CImage& GetBackImage() const { return m_BackImage; }
  const wz::misc::Vector<float>& GetBonusImageOffset() const { return m_BonusImageOffset; }
  const wz::misc::Vector<float>& GetTextOffset() const { return m_TextOffset; }
  const wz::graphics::Color& GetTextColor() const { return m_TextColor; }

 private:
  float m_Value = 0.0f;
  int m_ParamKind = ParamNone;
  int m_Flags = 0;
  float m_Time = 0.0f;
  wz::graphics::CImage m_BonusImage;
  wz::graphics::CImage m_BackImage;
  float m_RowHeight = 30.0f;
  const wz::graphics::CFont* m_Font = nullptr;
  wz::misc::Vector<float> m_Size = wz::misc::Vector<float>(70.0f, 30.0f);
  wz::misc::Vector<float> m_BonusImageOffset = wz::misc::Vector<float>(0.0f, 0.0f);
  wz::misc::Vector<float> m_TextOffset = wz::misc::Vector<float>(0.0f, 0.0f);
  wz::graphics::Color m_TextColor = wz::graphics::Color(255, 255, 255, 255);
};

using CIconObjectPtrT = boost::intrusive_ptr<CIconObject>;

}  // namespace q5
