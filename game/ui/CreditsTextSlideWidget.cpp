/*
 * Builds a column of centred labels and images from marked-up text and gives the children position
 * effects that lift them by the column's height. Detect looks at the character at m_Position and
 * hands over to a Parse method; that method moves m_Position forward, which is what ends the loop.
 * Arguments travel through m_Token, cleared before each part. m_Slide.Y is the shared cursor:
 * while parsing it is the y of the next line, afterwards the height that sets scroll distance and
 * duration. DoUpdate marks risen lines dead and calls Detect again once no child is left.
 */
#include "game/ui/CreditsTextSlideWidget.h"

#include <cmath>
#include <cwchar>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "game/ui/PositionChangeEffect.h"

namespace q5 {

namespace {

// Newline is not in this set, so a markup argument may run over several lines; ParseTextLine tests
// for newline itself.
const wchar_t kDelimiters[] = L"[]<>{}";

// wcschr also finds the terminating null. Without the first test an embedded null would count as a
// delimiter, ParseTextLine would stop before it without advancing, and Detect would loop forever.
bool IsDelimiter(wchar_t c) { return c != L'\0' && std::wcschr(kDelimiters, c) != nullptr; }

// The token as a decimal number; 0 when empty, unreadable or not finite.
float ReadNumber(const std::wstring& token) {
  const wchar_t* begin = token.c_str();
  wchar_t* end = nullptr;
  const double value = std::wcstod(begin, &end);
  // wcstod accepts "inf" and "nan", hence the finite test. Text after a number is ignored: "1.5x"
  // reads as 1.5.
  if (end == begin || !std::isfinite(value) || std::fabs(value) > 1e9) return 0.0f;
  return static_cast<float>(value);
}

float SlideSpeed() {
  static const wz::core::BadNumberReport report{wz::core::GetCoreLog(),
                                                L"credits \"%s\": \"%s\" is not a number (\"%s\"), read as 0"};
  return wz::core::ReadFiniteFloat(wz::core::GetConstants().GetChild(L"credits"), L"speed", report);
}

}  // namespace

CTextSlideWidget::CTextSlideWidget() : wz::gui::CWidget(std::wstring(), 0, 0) { RemFlags(FlagClipDraw); }

// Appends to m_Token and, on true, leaves m_Position on the delimiter, where ExpectClosing reads
// it.
bool CTextSlideWidget::CollectToDelimiter() {
  while (m_Position < m_Text.size() && !IsDelimiter(m_Text[m_Position])) m_Token += m_Text[m_Position++];
  return m_Position < m_Text.size();
}

// Indexes m_Text unchecked, so callers must first have had true from CollectToDelimiter.
void CTextSlideWidget::ExpectClosing(wchar_t closing, const wchar_t* message) {
  if (m_Text[m_Position] == closing) {
    ++m_Position;
  } else {
    wz::core::LogPrintW(wz::core::GetCoreLog(), 30, L"%s", message);
  }
}

void CTextSlideWidget::Detect(const std::wstring& text, const std::wstring& fontId) {
  m_Slide = wz::misc::Vector<float>(0.0f, 0.0f);
  m_Position = 0;
  // DoUpdate passes m_Text and m_FontId themselves, so both assignments must stay valid as
  // self-assignments.
  m_Text = text;
  m_FontId = fontId;
  while (m_Position < m_Text.size()) {
    m_Token.clear();
    const wchar_t c = m_Text[m_Position];
    if (c == L'[') {
      ParseImage();
    } else if (c == L'<') {
      ParseColor();
    } else if (c == L'{') {
      // The bounds test sends a lone "{" at the end of the text to ParseScale, which finds no
      // delimiter and returns.
      if (m_Position + 1 < m_Text.size() && m_Text[m_Position + 1] == L'{') {
        ParseShift();
      } else {
        ParseScale();
      }
    } else if (c == L']' || c == L'>' || c == L'}') {
      // A closing character no part opened (left by a wrong closing): nothing would read it.
      ++m_Position;
    } else {
      ParseTextLine();
    }
  }

  const float speed = SlideSpeed();
  // Milliseconds: a column 600 high at speed 50 takes 600 / 50 * 1000 = 12000. The fixed duration
  // avoids dividing by a zero speed.
  const float duration = speed == 0.0f ? 10000.0f : m_Slide.Y / speed * 1000.0f;
  for (const wz::gui::CWidgetPtrT& child : GetWidgets()) {
    // The distance and duration are the same for the whole column, so the lines keep their spacing
    // while rising.
    const wz::misc::Vector<float> target(child->GetOffset().X, child->GetOffset().Y - m_Slide.Y);
    child->AddEffect(wz::gui::CEffectPtrT(new CPositionChangeEffect(target, duration, 0.0f)));
  }
}

void CTextSlideWidget::ParseImage() {
  ++m_Position;
  if (!CollectToDelimiter()) return;
  const wz::gui::CImageWidgetPtrT image(new wz::gui::CImageWidget(m_Token, std::wstring(), 0, 0));
  const wz::misc::Vector<int> size = image->GetImage().GetTextureSize();
  AddLine(image, static_cast<float>(size.X), static_cast<float>(size.Y));
  ExpectClosing(L']', L"Не правильное завершение определения image'а необходими завершать символом ']'");
}

void CTextSlideWidget::ParseColor() {
  ++m_Position;
  if (!CollectToDelimiter()) return;
  int channels[4] = {255, 255, 255, 255};  // alpha, red, green, blue
  const wchar_t* p = m_Token.c_str();
  // "<128 255 0>" gives alpha 128, red 255, green 0, and blue stays 255. Values are clamped, so
  // 300 becomes 255. A comma stops the reading, since wcstol converts nothing there.
  for (int& channel : channels) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(p, &end, 10);
    if (end == p) break;  // the numbers that are missing keep 255
    channel = value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value);
    p = end;
  }
  m_Color = wz::graphics::Color(channels[1], channels[2], channels[3], channels[0]);
  ExpectClosing(L'>', L"Не правильное завершение определения color'а необходими завершать символом '>'");
}

void CTextSlideWidget::ParseScale() {
  ++m_Position;
  if (!CollectToDelimiter()) return;
  // "{}" or unreadable text sets the scale to 0; the former scale is not kept.
  m_Scale = ReadNumber(m_Token);
  ExpectClosing(L'}', L"Не правильное завершение определения scale'а необходими завершать символом '}'");
}

void CTextSlideWidget::ParseShift() {
  // Skips both opening braces, yet one "}" closes the part. "{{-20}" moves the cursor up by 20.
  m_Position += 2;
  if (!CollectToDelimiter()) return;
  m_Slide.Y += ReadNumber(m_Token);
  ExpectClosing(L'}', L"Не правильное завершение определения shift'а необходими завершать символом '}'");
}

// A newline ending a text is consumed with it, so "A\n\nB" gives three labels: "A", an empty line
// and "B". After a markup part nothing consumes the newline, so "[id]\n" adds an empty line below
// the image.
void CTextSlideWidget::ParseTextLine() {
  if (m_Text[m_Position] == L'\n') {
    m_Token = L"\n";  // an empty line
    ++m_Position;
  } else {
    while (m_Position < m_Text.size() && m_Text[m_Position] != L'\n' && !IsDelimiter(m_Text[m_Position]))
      m_Token += m_Text[m_Position++];
    if (m_Position < m_Text.size() && m_Text[m_Position] == L'\n') ++m_Position;
  }
  const wz::graphics::CFont* font = nullptr;
  if (const wz::core::CResourceManager* resources = wz::core::GetResourceManager()) font = resources->GetFont(m_FontId);
  const wz::gui::CLabelWidgetPtrT label(new wz::gui::CLabelWidget(font, m_Token, std::wstring(), 0, 0));
  label->SetInsets(wz::gui::FloatInsets(0, 0, 0, 0));
  label->SetColor(m_Color);
  label->SetFontScale(m_Scale);
  // The label keeps its scale in its own bounds; the column follows the scale it draws at.
  const float scale = label->GetFontScale();
  const wz::misc::Vector<float> preferred = label->GetPreferredSize();
  label->SetSize(preferred.X, preferred.Y);
  // In a widget 800 wide, a label with preferred width 200 drawn at scale 1.5 covers 300 and
  // starts at x = 250.
  label->SetOffset((GetSize().X - preferred.X * scale) / 2.0f, m_Slide.Y);
  AddWidget(label);
  m_Slide.Y += preferred.Y * scale;
}

void CTextSlideWidget::AddLine(const wz::gui::CWidgetPtrT& line, float width, float height) {
  line->SetSize(width, height);
  line->SetOffset((GetSize().X - width) / 2.0f, m_Slide.Y);
  AddWidget(line);
  m_Slide.Y += height;
}

void CTextSlideWidget::DoUpdate() {
  wz::gui::CWidget::DoUpdate();
  for (const wz::gui::CWidgetPtrT& child : GetWidgets()) {
    // Marked, not removed, because the loop is still walking the child list. A bottom edge exactly
    // at 0 already counts as gone.
    if (child->GetOffset().Y + child->GetSize().Y <= 0.0f) child->SetFlags(FlagDead);
  }
  if (GetWidgets().empty()) Detect(m_Text, m_FontId);
}

}  // namespace q5
