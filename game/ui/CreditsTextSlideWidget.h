#pragma once
// Scrolling credits. The marked-up text becomes, once, a column of centred labels and pictures
// that scrolls upwards at Constants > "credits" > "speed" pixels per second. Lines that are fully
// above the widget are dropped, and when none is left the text is laid out again: the credits
// repeat for as long as the widget exists.
//
// Markup, read left to right:
//   [id]        an image of that texture id, natural size
//   <A R G B>   the colour of the following text lines (alpha first; a missing number is 255)
//   {scale}     the font scale of the following text lines
//   {{shift}    vertical space (may be negative) before the next part
//   text        one label up to a newline (consumed) or a markup character
// A part closed by the wrong character is still applied, logged on "core", and that character is
// read next; a part cut off by the end of the text does nothing. A closing character where a part
// begins is skipped. The scale and colour carry over from one pass to the next.
//
// The widget does not clip its lines; its owner decides what part of the column is visible.
//
// Threads: main thread only.

#include <string>

#include "framework/base/Color.h"
#include "framework/core/Vector.h"
#include "framework/gui/Widget.h"

namespace q5 {

class CTextSlideWidget : public wz::gui::CWidget {
 public:
  CTextSlideWidget();

  // Lays the text out below the lines still shown (labels in the font of that id) and starts
  // every child rising by the column's height.
  void Detect(const std::wstring& text, const std::wstring& fontId);
  // Drops the lines that have left the top; lays the text out again when none is left.
  void DoUpdate() override;

  // The height of the column laid out last.
  float GetColumnHeight() const { return m_Slide.Y; }

 private:
  // Collects the characters from the position up to the next markup character into the token;
  // false when the text ends first.
  bool CollectToDelimiter();
  // Consumes `closing` at the position, or logs `message` and leaves the character there.
  void ExpectClosing(wchar_t closing, const wchar_t* message);
  void ParseImage();
  void ParseColor();
  void ParseScale();
  void ParseShift();
  void ParseTextLine();
  void AddLine(const wz::gui::CWidgetPtrT& line, float width, float height);

  std::size_t m_Position = 0;
  std::wstring m_Text;
  std::wstring m_Token;
  float m_Scale = 1.0f;
  wz::graphics::Color m_Color = wz::graphics::Color(255, 255, 255, 255);
  wz::misc::Vector<float> m_Slide;
  std::wstring m_FontId;
};

typedef boost::intrusive_ptr<CTextSlideWidget> CTextSlideWidgetPtrT;

}  // namespace q5
