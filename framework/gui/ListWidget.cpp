/*
 * Shows a column of text lines with hover and selection colours and an optional scroll bar. The
 * lines are labels held in m_Lines, not child widgets: the list itself places, colours, hit-tests
 * and draws them, while the background and the bar are children. Places are given late:
 * LayoutLines only notes where lines belong, and PlaceLines moves a label once drawing, a hit test
 * or a measurement needs it. The bar reports back through OnChildAction, which turns its value
 * into the pixel offset used for placing.
 */
#include "framework/gui/ListWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::misc::Vector;

namespace {

const unsigned HiddenAndDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
const unsigned AllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
const unsigned RightEdgeAnchors = CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

void MakeBoxImage(CImageWidget& widget) {
  CImage& image = widget.GetImage();
  image.SetFlags(image.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
}

// The template's colour, or transparent when it has none.
Color TemplateColor(const wz::core::CSettingsGroup& look, const wchar_t* name) {
  return look.IsValue(name) ? Color::FromString(look.GetValue(name)) : Color(0, 0, 0, 0);
}

}  // namespace

// The list becomes as wide as background and bar together and as high as the taller one: a
// background 180 wide and a bar 16 wide give 196, with the bar at 180. The background must exist
// before SetSize is called, because the override lays out lines and bar from it.
CListWidget::CListWidget(const CImage& background, const CScrollWidgetPtrT& scroll, const wz::graphics::CFont* font,
                         const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Scroll(scroll),
      m_Background(new CImageWidget(background, std::wstring(), 0, 0)),
      m_Font(font) {
  m_Colors.fill(Color(255, 255, 255, 255));
  const Vector<float> back = m_Background->GetSize();
  const Vector<float> bar = m_Scroll ? m_Scroll->GetSize() : Vector<float>();
  const float height = std::max(back.Y, bar.Y);
  SetSize(back.X + bar.X, height);

  MakeBoxImage(*m_Background);
  m_Background->SetAnchors(AllAnchors);
  // The width is read back because the list's SetSize above can already have stretched the
  // background over the place of the hidden bar.
  m_Background->SetSize(m_Background->GetSize().X, height);
  AddWidget(m_Background);

  if (m_Scroll) {
    m_Scroll->AddFlags(HiddenAndDisabled);
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetAnchors(RightEdgeAnchors);
    m_Scroll->SetOffset(m_Size.X - m_Scroll->GetSize().X, 0.0f);
    m_Scroll->SetSize(0.0f, height);
    AddWidget(m_Scroll);
  }
}

CListWidget::~CListWidget() = default;

// The base call must come first, since both steps after it work from the new size. UpdateScrollBar
// may change the background's width and so lays the lines out once more.
void CListWidget::SetSize(float width, float height) {
  CWidget::SetSize(width, height);
  LayoutLines();
  UpdateScrollBar();
}

// Five lines of 16 pixels with insets of 4 above and below need 88.
float CListWidget::CalcHeightToFitLines(unsigned n) const {
  if (!m_Font) return 0.0f;
  return m_Insets.Top + m_Insets.Bottom + static_cast<float>(n) * static_cast<float>(m_Font->GetPixHeight());
}

// Decides whether the bar is needed, then sets its range and page, both counted in lines, and the
// background's width. It has to run after a change to the number of lines or to the list's size.
void CListWidget::UpdateScrollBar() {
  if (!m_Font || !m_Background) return;
  // Without a bar the lines still need their places: a line added after the last resize would
  // otherwise stay without a size, neither drawn nor clickable.
  if (!m_Scroll) {
    LayoutLines();
    return;
  }
  const float lineHeight = static_cast<float>(m_Font->GetPixHeight());
  // A font without a line height shows every line at once.
  const float lines = static_cast<float>(m_Lines.size());
  // The room in lines, with a fraction: 100 pixels inside the insets at 16 per line give 6.25.
  // Without a line height the result is one more than the count, which leads to the branch that
  // hides the bar.
  const float visible = lineHeight > 0.0f ? (m_Size.Y - m_Insets.Top - m_Insets.Bottom) / lineHeight : lines + 1.0f;
  // An emptied list goes back to the top, or the old offset would shift the lines added next.
  if (m_Lines.empty()) {
    m_ScrollOffset = 0.0f;
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetMaxValue(0.0f);
  }
  if (visible > static_cast<float>(m_Lines.size())) {
    m_Scroll->AddFlags(HiddenAndDisabled);
    m_Background->SetSize(m_Size.X, m_Background->GetSize().Y);
  } else {
    m_Background->SetSize(m_Size.X - m_Scroll->GetSize().X, m_Background->GetSize().Y);
    m_Scroll->RemFlags(HiddenAndDisabled);
    m_Scroll->SetMaxValue(static_cast<float>(m_Lines.size()));
    // Cut to whole lines, so a room of 6.25 lines makes a page of 6.
    m_Scroll->SetPageSize(static_cast<float>(static_cast<int>(visible)));
  }
  // Has to follow the branches above: the lines take their width from the background, which has
  // just been resized.
  LayoutLines();
}

// Notes the place the lines should have and moves none of them. m_PlacedLines counts the lines
// from the top that already stand at m_Placement; it drops to 0 when the placement differs or when
// labels were handed out, since their holder may have moved them. Scrolling a long list therefore
// costs only the lines that are then looked at.
void CListWidget::LayoutLines() {
  if (!m_Font || !m_Background) return;
  Placement placement;
  placement.insets = FloatInsets(m_LabelInsets.Left + m_Insets.Left, m_LabelInsets.Right + m_Insets.Right,
                                 m_LabelInsets.Top + m_Insets.Top, m_LabelInsets.Bottom + m_Insets.Bottom);
  placement.width = m_Background->GetSize().X;
  placement.height = static_cast<float>(m_Font->GetPixHeight());
  placement.scroll = m_ScrollOffset;
  if (m_LinesGivenOut || !(placement == m_Placement)) m_PlacedLines = 0;
  m_LinesGivenOut = false;
  m_Placement = placement;
}

void CListWidget::PlaceLine(std::size_t i) const {
  CLabelWidget& line = *m_Lines[i];
  line.SetInsets(m_Placement.insets);
  line.SetSize(m_Placement.width, m_Placement.height);
  line.SetOffset(0.0f, static_cast<float>(i) * m_Placement.height - m_Placement.scroll);
}

void CListWidget::PlaceLines(std::size_t first, std::size_t end) const {
  end = std::min(end, m_Lines.size());
  for (std::size_t i = std::max(first, m_PlacedLines); i < end; ++i) PlaceLine(i);
  // Only a range that touches the counted lines may extend the count. With 10 counted, a request
  // for 8 up to 20 places 10 to 19 and counts 20; a request for 50 up to 60 places its lines but
  // leaves 10, because 10 to 49 are still out of place.
  if (first <= m_PlacedLines) m_PlacedLines = std::max(m_PlacedLines, end);
}

// Places every line first, as the caller may read positions. The labels can then be changed from
// outside, so the next layout starts afresh, the next recolouring covers all lines, and until that
// layout LineAt searches the whole list.
const std::vector<CLabelWidgetPtrT>& CListWidget::GetLines() const {
  PlaceAllLines();
  m_LinesGivenOut = true;
  m_RecolorAll = true;
  return m_Lines;
}

const Color& CListWidget::ColorOf(std::size_t i) const {
  const int index = static_cast<int>(i);
  // Hover wins over selection when both fall on one line.
  const ListColors key = index == m_HoveredLine    ? ListColorTextOver
                         : index == m_SelectedLine ? ListColorTextSelected
                                                   : ListColorTextNormal;
  return m_Colors[key];
}

// Every line gets the colour of its state. A line outside the ones tracked already has the
// normal colour, so only the tracked ones and the new hovered and selected lines are set.
void CListWidget::UpdateLineColors() {
  const std::size_t count = m_Lines.size();
  // An index of -1 or past the end is passed over, as a tracked number may mean no line or one
  // that is gone.
  const auto recolor = [&](int i) {
    if (i >= 0 && static_cast<std::size_t>(i) < count)
      m_Lines[static_cast<std::size_t>(i)]->SetColor(ColorOf(static_cast<std::size_t>(i)));
  };
  if (m_RecolorAll) {
    for (std::size_t i = 0; i < count; ++i) m_Lines[i]->SetColor(ColorOf(i));
    m_RecolorAll = false;
  } else {
    // The lines that held the hover and the selection last time are set from the present state, so
    // one that has lost it returns to normal and one that still has it keeps its colour.
    recolor(m_ColoredOver);
    recolor(m_ColoredSelected);
    // Lines appended since the last call have not been given a colour by the list yet.
    for (std::size_t i = std::min(m_UncoloredFrom, count); i < count; ++i) m_Lines[i]->SetColor(ColorOf(i));
    recolor(m_HoveredLine);
    recolor(m_SelectedLine);
  }
  m_ColoredOver = m_HoveredLine;
  m_ColoredSelected = m_SelectedLine;
  m_UncoloredFrom = count;
}

void CListWidget::ClearHoveredLine() {
  if (m_HoveredLine >= 0 && static_cast<std::size_t>(m_HoveredLine) < m_Lines.size())
    m_Lines[static_cast<std::size_t>(m_HoveredLine)]->SetColor(m_Colors[ListColorTextNormal]);
  m_HoveredLine = -1;
}

void CListWidget::ClearLines() {
  // Done while the hovered label still exists.
  ClearHoveredLine();
  m_Lines.clear();
  m_PlacedLines = 0;
  m_ColoredOver = m_ColoredSelected = -1;
  m_UncoloredFrom = 0;
  // The count goes down here; NoteTextLines only raises it.
  m_MaxTextLines = 1;
  UpdateScrollBar();
}

// Leaves the bar and the colour to others: the caller runs UpdateScrollBar once after its
// additions, and the next UpdateLineColors finds the label at or after m_UncoloredFrom.
void CListWidget::AppendLine(const std::wstring& text) {
  CLabelWidgetPtrT label(new CLabelWidget(m_Font, text, std::wstring(), 0, 0));
  label->SetJustifications(m_JustifyH, m_JustifyV);
  // Counts the expanded text, since a string-table reference can bring in line feeds.
  NoteTextLines(label->GetText());
  m_Lines.push_back(label);
}

void CListWidget::AddLine(const std::wstring& text) {
  if (!m_Font) return;
  AppendLine(text);
  UpdateScrollBar();
}

std::wstring CListWidget::GetLine(unsigned i) const {
  return i < m_Lines.size() ? m_Lines[i]->GetText() : std::wstring();
}

// Compares with the expanded text and returns the first of several equal lines; the largest
// unsigned value means none was found.
unsigned CListWidget::FindLine(const std::wstring& text) const {
  for (std::size_t i = 0; i < m_Lines.size(); ++i)
    if (m_Lines[i]->GetText() == text) return static_cast<unsigned>(i);
  return static_cast<unsigned>(-1);
}

void CListWidget::SetLine(unsigned i, const std::wstring& text) {
  if (i >= m_Lines.size()) return;
  m_Lines[i]->SetText(text);
  NoteTextLines(m_Lines[i]->GetText());
}

// Two line feeds make three lines. The maximum can stay too high after a text is replaced by a
// shorter one, which only makes DoDraw consider more lines than it needs.
void CListWidget::NoteTextLines(const std::wstring& text) {
  const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), L'\n'));
  m_MaxTextLines = std::max(m_MaxTextLines, lines);
}

void CListWidget::RemoveLine(unsigned i) {
  if (i >= m_Lines.size()) return;
  const int index = static_cast<int>(i);
  if (index == m_HoveredLine) ClearHoveredLine();
  // A hovered line below the removed one moves up with its label.
  if (m_HoveredLine > index) --m_HoveredLine;
  m_Lines.erase(m_Lines.begin() + index);
  // The lines below move up: they are out of place, and the colours tracked follow their lines.
  m_PlacedLines = std::min(m_PlacedLines, static_cast<std::size_t>(i));
  for (int* colored : {&m_ColoredOver, &m_ColoredSelected}) {
    if (*colored == index)
      *colored = -1;
    else if (*colored > index)
      --*colored;
  }
  if (i < m_UncoloredFrom) --m_UncoloredFrom;
  // The owner is told in both cases, even where the same label stays selected under a smaller
  // number.
  if (index == m_SelectedLine)
    SelectLine(-1, true);
  else if (index < m_SelectedLine)
    SelectLine(m_SelectedLine - 1, true);
  UpdateScrollBar();
  LayoutLines();
}

// -1 clears the selection. Any other number outside the list is ignored without a message to the
// owner, while selecting the same line again is reported again.
void CListWidget::SelectLine(int i, bool notify) {
  if (i < -1 || i >= static_cast<int>(m_Lines.size())) return;
  m_SelectedLine = i;
  UpdateLineColors();
  if (notify) OnLineSelected();
}

float CListWidget::GetScrollWidth() const { return m_Scroll ? m_Scroll->GetSize().X : 0.0f; }

void CListWidget::SetLineJustifications(int horizontal, int vertical) {
  m_JustifyH = horizontal;
  m_JustifyV = vertical;
  for (const CLabelWidgetPtrT& line : m_Lines) line->SetJustifications(horizontal, vertical);
}

// The new colour reaches the labels at the next UpdateLineColors, not here.
void CListWidget::SetListColors(ListColors key, const Color& color) {
  if (key >= 0 && key < static_cast<int>(m_Colors.size())) m_Colors[key] = color;
  m_RecolorAll = true;
}

Color CListWidget::GetListColor(ListColors key) const {
  return key >= 0 && key < static_cast<int>(m_Colors.size()) ? m_Colors[key] : Color(255, 255, 255, 255);
}

void CListWidget::OnLineSelected() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"line_selected", this);
}

void CListWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  if (action == L"value_changed" && m_Scroll && sender == m_Scroll.get() && m_Font) {
    // The bar's value counts lines and the offset counts pixels: a value of 2.5 at 16 pixels per
    // line scrolls by 40. A negative product becomes 0.
    m_ScrollOffset = std::max(0.0f, m_Scroll->GetValue() * static_cast<float>(m_Font->GetPixHeight()));
    LayoutLines();
  }
}

int CListWidget::LineAt(const Vector<int>& pos) const {
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  std::size_t first = 0, end = m_Lines.size();
  // The lines lie one line height apart from the scroll offset, and a point inside line i gives
  // i within rounding: only the lines around that one can hold it. Labels given out may have
  // been moved by their holder, so then every line is looked at.
  const double h = m_Placement.height;
  // A height of 0 makes this infinite or NaN, and the test below then keeps the whole list as
  // candidates.
  const double row = std::floor((static_cast<double>(pos.Y) + m_Placement.scroll) / h);
  if (!m_LinesGivenOut && h != 0.0 && std::isfinite(row)) {
    const double count = static_cast<double>(m_Lines.size());
    first = static_cast<std::size_t>(std::clamp(row - 2.0, 0.0, count));
    end = static_cast<std::size_t>(std::clamp(row + 3.0, 0.0, count));
  }
  for (std::size_t i = first; i < end; ++i) {
    // A label still waiting for its place has an outdated polygon, so it is placed before the
    // test.
    PlaceLines(i, i + 1);
    if (m_Lines[i]->GetPoly().IsContains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

bool CListWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  const bool handled = CWidget::OnMouseMove(pos, keyFlags, broadcast);
  m_HoveredLine = LineAt(pos);
  UpdateLineColors();
  // A direct move is always reported as handled, a broadcast one only when the base handled it.
  return !broadcast || handled;
}

bool CListWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  // The base call above has already offered the press to the children; what is left over the bar's
  // strip must not select a line.
  if (IsScrollShown() && m_Background && static_cast<float>(pos.X) >= m_Background->GetSize().X) return false;
  const int line = LineAt(pos);
  if (line >= 0) {
    PlayGuiSound(m_SelectSound);
    SelectLine(line, true);
  }
  UpdateLineColors();
  // A press that hits no line is taken too and leaves the selection alone.
  return true;
}

bool CListWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  if (!m_Scroll) return false;
  // The wheel works anywhere over the list by way of the bar, whose new value comes back through
  // OnChildAction. The event counts as handled whatever the bar answers.
  m_Scroll->OnMouseWheel(pos, delta, keyFlags, broadcast);
  return true;
}

void CListWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  // The base draws first, so that the background lies under the lines.
  CWidget::DoDraw(renderer);
  float right = m_Size.X - m_Insets.Right;
  if (IsScrollShown()) right -= m_Scroll->GetPreferredSize().X;
  const float left = m_Insets.Left, top = m_Insets.Top, bottom = m_Size.Y - m_Insets.Bottom;
  wz::misc::Poly<4> clip;
  clip.Point(0) = Vector<float>(left, top);
  clip.Point(1) = Vector<float>(right, top);
  clip.Point(2) = Vector<float>(right, bottom);
  clip.Point(3) = Vector<float>(left, bottom);
  renderer.SetClipPoly(clip);
  if (m_SelectedLine >= 0 && static_cast<std::size_t>(m_SelectedLine) < m_Lines.size()) {
    // The selection is painted from the label's polygon, so that line needs its place even when it
    // is scrolled out of view. It is painted before the texts so that they lie on top.
    PlaceLines(static_cast<std::size_t>(m_SelectedLine), static_cast<std::size_t>(m_SelectedLine) + 1);
    renderer.RenderFilledPoly4(m_Lines[static_cast<std::size_t>(m_SelectedLine)]->GetPoly(),
                               m_Colors[ListColorSelection]);
  }
  // Only the lines that can reach into the clip are drawn. A line's text starts inside its top
  // inset and may run below its rectangle (a text taller than the line, line feeds), so the
  // reach down is bounded generously; the lines lie one line height apart from the scroll offset,
  // which gives the first and last candidates directly.
  std::size_t first = 0, end = m_Lines.size();
  float reachUp = 0.0f, reachDown = 0.0f;
  if (m_Font && !m_Lines.empty()) {
    PlaceLines(0, 1);
    const float h = static_cast<float>(m_Font->GetPixHeight());
    const FloatInsets& insets = m_Lines[0]->GetInsets();
    const float textLine =
        static_cast<float>(std::abs(m_Font->GetPixHeight()) + std::abs(m_Font->GetLineSpacing()) +
                           std::abs(m_Font->GetPadding(wz::graphics::CFont::PaddingTop)) +
                           std::abs(m_Font->GetPadding(wz::graphics::CFont::PaddingBottom)));
    reachUp = std::abs(insets.Top) + 2.0f;
    reachDown = std::abs(h) + std::abs(insets.Top) + std::abs(insets.Bottom) +
                static_cast<float>(m_MaxTextLines) * textLine + 2.0f;
    if (h > 0.0f && top <= bottom) {
      const float lo = std::floor((top - reachDown + m_ScrollOffset) / h) - 1.0f;
      const float hi = std::ceil((bottom + reachUp + m_ScrollOffset) / h) + 2.0f;
      const float count = static_cast<float>(m_Lines.size());
      // Values that are not finite leave the full range in place, since a NaN cannot be clamped or
      // converted to an index.
      if (std::isfinite(lo) && std::isfinite(hi)) {
        first = static_cast<std::size_t>(std::clamp(lo, 0.0f, count));
        end = static_cast<std::size_t>(std::clamp(hi, 0.0f, count));
      }
    }
  }
  // Insets larger than the list make the clip's top and bottom cross; then no line is skipped.
  const bool skips = top <= bottom;
  PlaceLines(first, end);
  for (std::size_t i = first; i < end; ++i) {
    // The range above is only an estimate; the label's actual offset decides whether it is drawn.
    const float y = m_Lines[i]->GetOffset().Y;
    if (skips && (y + reachDown < top || y - reachUp > bottom)) continue;
    m_Lines[i]->Draw(renderer);
  }
}

// Takes the widest line plus bar and insets, but never less than the background's texture. The
// height follows m_ListHeight, not the number of lines: 10 rows of 16 with insets of 4 and 4 give
// 168, unless the bar or the texture is higher. Every line is measured, so the cost grows with the
// list.
Vector<float> CListWidget::GetPreferredSize() const {
  // A label's preferred size counts its insets and its text rectangle.
  PlaceAllLines();
  float width = 0.0f;
  for (const CLabelWidgetPtrT& line : m_Lines) width = std::max(width, line->GetPreferredSize().X);
  if (m_Scroll) width += m_Scroll->GetPreferredSize().X;
  width += m_Insets.Left + m_Insets.Right;
  const Vector<int> texture = m_Background ? m_Background->GetImage().GetTextureSize() : Vector<int>();
  width = std::max(width, static_cast<float>(texture.X));
  float height = std::max(m_Scroll ? m_Scroll->GetPreferredSize().Y : 0.0f, static_cast<float>(texture.Y));
  if (m_Font)
    height = std::max(height, static_cast<float>(m_ListHeight) * static_cast<float>(m_Font->GetPixHeight()) +
                                  m_Insets.Top + m_Insets.Bottom);
  return Vector<float>(width, height);
}

// The steps depend on each other: the font must be known before lines are made, and lines, bar and
// background must exist before GetPreferredSize, whose result becomes the list's size.
void CListWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"list_template", L"id", element.GetValue(L"list_template"));
  if (look.IsValue(L"sound_on_select")) m_SelectSound = look.GetValue(L"sound_on_select");

  const wz::core::CSettingsGroup& insets = look.GetChild(L"insets");
  SetInsets(ReadInsets(insets));
  const wz::core::CSettingsGroup& labelInsets = look.GetChild(L"label_insets");
  if (labelInsets.IsValue(L"left")) m_LabelInsets.Left = ReadLengthAttribute(labelInsets, L"left");
  if (labelInsets.IsValue(L"right")) m_LabelInsets.Right = ReadLengthAttribute(labelInsets, L"right");
  if (labelInsets.IsValue(L"top")) m_LabelInsets.Top = ReadLengthAttribute(labelInsets, L"top");
  if (labelInsets.IsValue(L"bottom")) m_LabelInsets.Bottom = ReadLengthAttribute(labelInsets, L"bottom");

  m_Colors[ListColorTextNormal] = TemplateColor(look, L"color_text_normal");
  m_Colors[ListColorTextSelected] = TemplateColor(look, L"color_text_selected");
  m_Colors[ListColorTextOver] = TemplateColor(look, L"color_text_over");
  m_Colors[ListColorSelection] = TemplateColor(look, L"color_selection");
  m_RecolorAll = true;

  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(look.GetValue(L"font")) : nullptr;

  SetListHeight(ReadIntAttribute(element, L"list_height"));

  // The old bar and background leave the children before new ones are added. m_Scroll still holds
  // its bar, which is used again when the template names no other.
  for (const CWidgetPtrT& part : {CWidgetPtrT(m_Scroll), CWidgetPtrT(m_Background)})
    if (part) RemoveWidget(part.get());
  SweepDeadChildren();

  if (!look.GetValue(L"scroll_template").empty()) {
    const CImage none;
    // Created with empty pictures; its Load is then given the list's template as its element.
    m_Scroll = new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
    m_Scroll->Load(look, templates);
    m_Scroll->AddFlags(HiddenAndDisabled);
    m_Scroll->SetWheelFactor(1.0f);
    if (m_Font) m_Scroll->SetStep(static_cast<float>(m_Font->GetPixHeight()));
  }

  // One scroll-bar update for all the lines: with the size fixed, the last of a run of updates
  // decides the bar's flags, range and page alone (its value is set to 0 below).
  const wz::core::CSettingsGroup& strings = element.GetChild(L"strings");
  bool added = false;
  for (const auto& line : strings.GetChildren()) {
    if (line->GetId() != L"string" || !m_Font) continue;
    AppendLine(line->GetValue(L"text"));
    added = true;
  }
  if (added) UpdateScrollBar();

  m_Background = new CImageWidget(look.GetValue(L"background"), std::wstring(), 0, 0);
  const Vector<float> preferred = GetPreferredSize();
  SetSize(preferred.X, preferred.Y);

  MakeBoxImage(*m_Background);
  m_Background->SetAnchors(AllAnchors);
  m_Background->SetSize(m_Size.X - GetScrollWidth(), m_Size.Y);
  AddWidget(m_Background);
  if (m_Scroll) {
    // A bar kept from before was taken off the children above and still carries the mark.
    m_Scroll->RemFlags(FlagDead);
    m_Scroll->SetValue(0.0f);
    m_Scroll->SetAnchors(RightEdgeAnchors);
    // The bar starts where the background ends, so the background's width must be set before this.
    m_Scroll->SetOffset(m_Background->GetSize().X, 0.0f);
    m_Scroll->SetSize(0.0f, m_Size.Y);
    AddWidget(m_Scroll);
  }

  // The first matching word decides each axis, and "center" serves both: "left center" means left
  // and centred vertically. An axis with no word keeps its present value.
  const std::wstring& justification = look.GetValue(L"justification");
  const auto has = [&justification](const wchar_t* word) { return justification.find(word) != std::wstring::npos; };
  if (has(L"left"))
    m_JustifyH = CLabelWidget::JustifyLeft;
  else if (has(L"right"))
    m_JustifyH = CLabelWidget::JustifyRight;
  else if (has(L"center"))
    m_JustifyH = CLabelWidget::JustifyCenterH;
  if (has(L"top"))
    m_JustifyV = CLabelWidget::JustifyTop;
  else if (has(L"bottom"))
    m_JustifyV = CLabelWidget::JustifyBottom;
  else if (has(L"center"))
    m_JustifyV = CLabelWidget::JustifyCenterV;

  // Comes after the lines have been added, because a number outside the list is ignored.
  SelectLine(ReadIntAttribute(element, L"selected"), true);
  // Runs last, so that the element's base keys are applied over the size worked out above.
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
