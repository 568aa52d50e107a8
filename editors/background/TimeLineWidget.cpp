/*
 * Shows an animation's key points and the segments between them on a scrollable, zoomable scale,
 * and lets the mouse edit them. The scale child holds length, offset, zoom and current value,
 * while the time line holds the points and segments, which are not child widgets: it places, draws
 * and hit-tests them itself. Input becomes a time through PosToTime, changes the scale or a point,
 * then goes to the parent as an action through Send. Segments point at their two key points, so a
 * moved point carries its segments along at the next update. A new length or zoom must be followed
 * by the Update methods, as the setters do.
 */
#include "editors/background/TimeLineWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetReaders.h"

namespace q5::bge {

using wz::gui::CImageWidget;
using wz::gui::CImageWidgetPtrT;
using wz::misc::Vector;

namespace {

// Distance from the scale's left edge to the mark of the time offset, half a label wide so that
// the first label fits. It is shared by the time lines of the program and set when a scale is made
// with a font; a scale without one leaves it as it was.
float g_LabelMargin = 0.0f;

const wz::graphics::Color kWhite(255, 255, 255, 255);
// A thousandth of a second: times closer than this are taken for the same key point.
constexpr float kKeyPointTolerance = 0.001f;

// The left and top edges belong to the widget, the right and bottom ones do not. The point must be
// in the coordinates the widget's offset is given in.
bool Inside(const wz::gui::CBaseWidget& widget, const Vector<int>& pos) {
  const Vector<float>& o = widget.GetOffset();
  const Vector<float>& s = widget.GetSize();
  return pos.X >= o.X && pos.Y >= o.Y && pos.X < o.X + s.X && pos.Y < o.Y + s.Y;
}

bool InRect(const Vector<int>& pos, float x, float y, float w, float h) {
  return pos.X >= x && pos.Y >= y && pos.X < x + w && pos.Y < y + h;
}

}  // namespace

// ---- the scale ----------------------------------------------------------------------------------

CTimeLineWidget::CScaleWidget::CScaleWidget(const wz::graphics::CImage& image, const wz::graphics::CFont* font,
                                            const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CImageWidget(image, id, layer, broadcastMask), m_Font(font) {
  AddFlags(FlagClipDraw);
  if (m_Font) g_LabelMargin = static_cast<float>(m_Font->GetStringWidth(L"00:00:00")) / 2.0f;
  m_Drawer = new CScaleDrawer(*this);
  m_Drawer->SetOffset(0.0f, 0.0f);
  AddWidget(m_Drawer);
  m_Drawer->SetSize(m_Size.X, m_Size.Y);
}

CTimeLineWidget::CScaleWidget::~CScaleWidget() = default;

float CTimeLineWidget::CScaleWidget::GetLabelMargin() { return g_LabelMargin; }

void CTimeLineWidget::CScaleWidget::SetSize(float width, float height) {
  CImageWidget::SetSize(width, height);
  if (m_Drawer) m_Drawer->SetSize(width, height);
}

// NaN has to be turned away first because std::clamp would pass it through. The lower limit keeps
// the scale usable as a divisor in TimeToX and UpdateThumb.
void CTimeLineWidget::CScaleWidget::SetScale(float scale) {
  if (std::isnan(scale)) return;
  m_Scale = std::clamp(scale, 0.1f, 60.0f);
}

// A time outside 0 to the length, or NaN, is ignored and not clamped, so the length has to be set
// before the offset. SetValue follows the same rule.
void CTimeLineWidget::CScaleWidget::SetTimeOffset(float offset) {
  if (offset >= 0.0f && offset <= m_Length) m_TimeOffset = offset;
}

// The comparison is false for NaN too, so NaN and negative lengths become 0.
void CTimeLineWidget::CScaleWidget::SetLength(float length) {
  m_Length = length > 0.0f ? std::min(length, kMaxLength) : 0.0f;
}

void CTimeLineWidget::CScaleWidget::SetValue(float value) {
  if (value >= 0.0f && value <= m_Length) m_Value = value;
}

// The step line is the width in pixels that stands for one scale unit of time. Its upper limit
// depends on the current width, so the scale must have its size before this is called.
void CTimeLineWidget::CScaleWidget::SetStepLine(int stepLine) {
  if (stepLine < 1 || static_cast<float>(stepLine) > m_Size.X - g_LabelMargin) return;
  m_StepLine = stepLine;
}

CTimeLineWidget::CScaleWidget::CScaleDrawer::CScaleDrawer(const CScaleWidget& scale)
    : CWidget(std::wstring(), 1, 0), m_Scale(scale) {}

CTimeLineWidget::CScaleWidget::CScaleDrawer::~CScaleDrawer() = default;

void CTimeLineWidget::CScaleWidget::CScaleDrawer::DoDraw(wz::graphics::CRenderer& renderer) {
  const double W = m_Size.X, H = m_Size.Y;
  const double o = m_Scale.GetTimeOffset(), s = m_Scale.GetScale(), length = m_Scale.GetLength();
  const double p = m_Scale.GetStepLine(), g = g_LabelMargin;
  // First tick time: the offset floored to a scale step, worked out in whole milliseconds.
  const long long offsetMs = static_cast<long long>(o * 1000.0);
  // The lower bound of 1 keeps the modulo on the next line from dividing by zero. With offset 2.5
  // and scale 1, 2500 % 1000 is 500 and the first tick is at 2.
  const long long scaleMs = std::max(1LL, static_cast<long long>(static_cast<double>(m_Scale.GetScale()) * 1000.0));
  const double first = (o * 1000.0 - static_cast<double>(offsetMs % scaleMs)) / 1000.0;
  const double span = (W / p + 1.0) * s;
  auto xOf = [&](double t) { return (t - o) * W / span + g; };

  // Times are counted by step so that a long line never stalls on a step lost to rounding.
  const long long before = static_cast<long long>(g / p) + 1;
  const double tickStart = first - static_cast<double>(before) * s;
  for (long long i = 0;; ++i) {
    const double t = tickStart + static_cast<double>(i) * s;
    // Written as a negation so that a NaN time ends the loop as well.
    if (!(t < first + span && t < length)) break;
    if (t < 0.0) continue;
    const double x = xOf(t);
    if (x >= 0.0 && x <= W)
      renderer.RenderLine(Vector<float>(static_cast<float>(x), 0.0f),
                          Vector<float>(static_cast<float>(x), static_cast<float>(H / 6.0)), kWhite);
  }

  const wz::graphics::CFont* font = m_Scale.GetFont();
  if (!font) return;
  const double lw = font->GetStringWidth(L"00:00:00");
  // Labels need at least one step line between them; a step line too wide for that leaves the
  // scale without labels rather than dividing by zero.
  const double k = lw > 0.0 ? std::trunc(W / (1.5 * lw)) : 0.0;
  if (k < 1.0) return;
  // Number of steps from one label to the next. With a width of 300, a label width of 40 and a
  // step line of 10, k is 5 and m is 6.
  const long long m = static_cast<long long>(std::trunc(W / p / k));
  if (m < 1) return;
  // Moves the first label back to a multiple of m steps, so labels keep to the same times while
  // the view scrolls. With first 8, scale 1 and m 6, u is 2 and the labels fall on 0, 6, 12 and so
  // on.
  const long long u = static_cast<long long>(first / s) % m;
  const double v = first - static_cast<double>(u) * s;
  const double step = static_cast<double>(m) * s;
  for (long long i = 0;; ++i) {
    const double t = v - step + static_cast<double>(i) * step;
    // The loop starts one label step early and ends one late, because a label centred just outside
    // the scale can still reach into it.
    if (!(t < v + span + step && t < length)) break;
    if (t < 0.0) continue;
    const double x = xOf(t);
    if (x > 0.0 && x < W)
      renderer.RenderLine(Vector<float>(static_cast<float>(x), 0.0f),
                          Vector<float>(static_cast<float>(x), static_cast<float>(H / 4.0)), kWhite);
    const std::wstring text = FormatTime(static_cast<float>(t));
    const double width = font->GetStringWidth(text);
    renderer.RenderString(font, text, static_cast<float>(x - width / 2.0), static_cast<float>(H / 4.0), -1, -1, 1.0f,
                          kWhite, wz::graphics::Color(0, 0, 0, 0));
  }
}

// ---- the time line ------------------------------------------------------------------------------

CTimeLineWidget::CTimeLineWidget(const wz::graphics::CImage& background, const wz::graphics::CImage& scale,
                                 const wz::graphics::CImage& thumb, const wz::graphics::CImage& closeButton,
                                 const std::wstring& keyPointImageId, const std::wstring& animationImageId,
                                 const wz::gui::CScrollWidgetPtrT& scrollBar, const std::wstring& id, unsigned layer,
                                 unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_Background(new CImageWidget(background, std::wstring(), 0, 0)),
      m_Scale(new CScaleWidget(scale, nullptr, std::wstring(), 0, 0)),
      m_Thumb(new CImageWidget(thumb, std::wstring(), 0, 0)),
      m_CloseButton(new wz::gui::CButtonWidget(closeButton, nullptr, std::wstring(), 0, 0)),
      m_KeyPointImageId(keyPointImageId),
      m_AnimationImageId(animationImageId),
      m_ScrollBar(scrollBar) {
  LayOut(0.0f);
  // LayOut takes the height from the scale and the scroll bar; here a taller background picture
  // raises it.
  const float height = std::max(m_Size.Y, m_Background->GetImage().GetRect().Height);
  SetSize(m_Size.X, height);
  m_Background->SetSize(m_Size.X, height);
  Attach();
}

CTimeLineWidget::~CTimeLineWidget() = default;

// Makes the time line wide enough for its widest part and for minWidth, then gives the scale what
// the close button and a left gap of 10 leave over. With a scale of 400, a close button of 16, a
// narrower background and minWidth 600, the total is 600 and the scale becomes 574.
void CTimeLineWidget::LayOut(float minWidth) {
  const float closeWidth = m_CloseButton->GetSize().X;
  const float scrollWidth = m_ScrollBar ? m_ScrollBar->GetSize().X : 0.0f;
  const float scrollHeight = m_ScrollBar ? m_ScrollBar->GetSize().Y : 0.0f;
  const float total = std::max({std::max(m_Scale->GetSize().X + 10.0f, scrollWidth) + closeWidth,
                                m_Background->GetSize().X, minWidth});
  const float height = m_Scale->GetSize().Y + scrollHeight;
  SetSize(total, height);
  m_Background->SetSize(total, height);
  m_Scale->SetSize(total - closeWidth - 10.0f, m_Scale->GetSize().Y);
  m_Scale->SetOffset(10.0f, 0.0f);
  for (wz::graphics::CImage* image : {&m_Background->GetImage(), &m_Scale->GetImage()})
    image->SetFlags(image->GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
}

void CTimeLineWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // The old parts must leave their parents before the pointers are replaced below. The thumb is a
  // child of the scale, so it is taken out of the old scale.
  if (m_Thumb) m_Scale->RemoveWidget(m_Thumb.get());
  for (const wz::gui::CWidgetPtrT& part : {wz::gui::CWidgetPtrT(m_Scale), wz::gui::CWidgetPtrT(m_ScrollBar),
                                           wz::gui::CWidgetPtrT(m_Background), wz::gui::CWidgetPtrT(m_CloseButton)})
    if (part) RemoveWidget(part.get());
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"timeline_template", L"id", element.GetValue(L"timeline_template"));
  AddFlags(FlagClipDraw);

  m_CloseButton = new wz::gui::CButtonWidget(wz::graphics::CImage(look.GetValue(L"close_image")), nullptr,
                                             std::wstring(), 0, 0);
  m_Background = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  const wz::graphics::CFont* font = resources ? resources->GetFont(look.GetValue(L"font")) : nullptr;
  m_Scale = new CScaleWidget(wz::graphics::CImage(look.GetValue(L"scale_image")), font, std::wstring(), 0, 0);
  // The scroll bar is optional: without a "scroll_template" the pointer stays null, which is why
  // the other methods test it.
  m_ScrollBar = nullptr;
  if (!look.GetValue(L"scroll_template").empty()) {
    const wz::graphics::CImage none;
    m_ScrollBar = new wz::gui::CScrollWidget(none, none, none, none, false, std::wstring(), 0, 0);
    m_ScrollBar->Load(look, templates);
  }

  // Sets the scale's width, which SetStepLine checks its argument against.
  LayOut(wz::gui::ReadLengthAttribute(element, L"width"));

  // The length comes first because SetValue and SetTimeOffset refuse times beyond it.
  m_Scale->SetLength(wz::gui::ReadFloatAttribute(element, L"length"));
  m_Scale->SetValue(wz::gui::ReadFloatAttribute(element, L"value"));
  m_Scale->SetScale(wz::gui::ReadFloatAttribute(element, L"scale"));
  m_Scale->SetTimeOffset(wz::gui::ReadFloatAttribute(element, L"time_offset"));
  m_Scale->SetStepLine(wz::gui::ReadIntAttribute(element, L"step_line"));

  m_Thumb = new CImageWidget(look.GetValue(L"thumb_image"), std::wstring(), 0, 0);
  // A look without this key keeps the image id given earlier.
  if (look.IsValue(L"keypoint_image")) m_KeyPointImageId = look.GetValue(L"keypoint_image");
  if (look.IsValue(L"anim_image")) m_AnimationImageId = look.GetValue(L"anim_image");
  Attach();
  CWidget::Load(element, templates);
}

// Places the current parts, adds them as children and brings thumb, key points and scroll bar in
// line with the scale. It needs the sizes LayOut has set, so both the constructor and Load call it
// afterwards.
void CTimeLineWidget::Attach() {
  wz::graphics::CImage& thumb = m_Thumb->GetImage();
  thumb.SetFlags(thumb.GetFlags() | wz::graphics::CImage::FlagIntDest);
  m_Thumb->SetOffset(-m_Thumb->GetSize().X / 2.0f, 0.0f);
  // Above the scale's drawer, which has layer 1.
  m_Thumb->SetLayer(2);
  const float closeWidth = m_CloseButton->GetSize().X;
  m_CloseButton->SetOffset(m_Size.X - closeWidth, 0.0f);
  if (m_ScrollBar) {
    m_ScrollBar->SetValue(0.0f);
    m_ScrollBar->SetOffset(10.0f, m_Scale->GetSize().Y);
    m_ScrollBar->SetSize(m_Size.X - closeWidth - 10.0f, 0.0f);
  }
  AddWidget(m_Background);
  AddWidget(m_Scale);
  AddWidget(m_CloseButton);
  if (m_ScrollBar) AddWidget(m_ScrollBar);
  m_Scale->AddWidget(m_Thumb);
  UpdateThumb();
  UpdateKeyPoints();
  UpdateScrollBar();
}

// Without a parent the action is dropped.
void CTimeLineWidget::Send(const wchar_t* action) {
  if (wz::gui::CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

float CTimeLineWidget::TimeToX(float t) const {
  return m_Scale->GetOffset().X + g_LabelMargin +
         (t - m_Scale->GetTimeOffset()) * static_cast<float>(m_Scale->GetStepLine()) / m_Scale->GetScale();
}

// The inverse of TimeToX, but d is counted from the mark of the time offset: callers first
// subtract the scale's x and the label margin. With the numbers above, d = 60 gives 2 + 60 * 0.5 /
// 10 = 5.
float CTimeLineWidget::PosToTime(float d) const {
  return m_Scale->GetTimeOffset() + d * m_Scale->GetScale() / static_cast<float>(m_Scale->GetStepLine());
}

// Minutes, seconds and hundredths, with no hours: 3725.5 reads "62:05:50", and the minutes may
// grow beyond two digits.
std::wstring CTimeLineWidget::FormatTime(float t) {
  // Negative, NaN and absurd times read as the nearest sensible one instead of overflowing.
  double seconds = t > 0.0f ? static_cast<double>(t) : 0.0;
  seconds = std::min(seconds, 1.0e12);
  const long long minutes = static_cast<long long>(seconds / 60.0);
  const long long wholeSeconds = static_cast<long long>(seconds) % 3600 % 60;
  // The product is rounded to float before it is cut off. The float nearest 0.29 is slightly too
  // small, and in double its product would be cut to 28; as a float it rounds to 29.
  const long long hundredths = static_cast<long long>(static_cast<double>(static_cast<float>(seconds) * 100.0f)) % 100;
  auto two = [](long long n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); };
  return two(minutes) + L":" + two(wholeSeconds) + L":" + two(hundredths);
}

// The image holds four frames side by side; frame 2 of a texture 64 wide starts at 32 and is 16
// wide. Key points use 0 for plain and 1 for selected; segments add 1 when selected and 2 when
// animated.
void CTimeLineWidget::ShowFrame(CImageWidget& widget, int frame) {
  const Vector<int> texture = widget.GetImage().GetTextureSize();
  widget.GetImage().SetSourceRect(wz::misc::Rect<int>(frame * texture.X / 4, 0, texture.X / 4, texture.Y));
}

// A drag remembers the serial and not the address, so it finds null here if the point has gone in
// the meantime, for instance through Clear.
CTimeLineWidget::KeyPoint* CTimeLineWidget::FindKeyPoint(unsigned serial) {
  for (KeyPoint& point : m_KeyPoints)
    if (point.serial == serial) return &point;
  return nullptr;
}

void CTimeLineWidget::ClearKeyPointSelection() {
  if (!m_SelectedKeyPoint) return;
  m_SelectedKeyPoint->selected = false;
  ShowFrame(*m_SelectedKeyPoint->widget, 0);
  m_SelectedKeyPoint = nullptr;
}

void CTimeLineWidget::ClearSegmentSelection() {
  if (!m_SelectedSegment) return;
  m_SelectedSegment->selected = false;
  ShowFrame(*m_SelectedSegment->widget, m_SelectedSegment->animated ? 2 : 0);
  m_SelectedSegment = nullptr;
}

// Reads both ends from the key points, so it can be called again whenever a time, the zoom or the
// offset has changed.
void CTimeLineWidget::UpdateSegment(AnimationSegment& segment) {
  const float xs = TimeToX(segment.start->time), xe = TimeToX(segment.end->time);
  CImageWidget& widget = *segment.widget;
  widget.SetOffset(xs, widget.GetOffset().Y);
  // A key point dragged onto its neighbour leaves an empty segment; the image would take its
  // natural width for an empty rectangle, so the segment is not drawn.
  if (xe - xs > 0.0f) {
    widget.SetSize(xe - xs, widget.GetSize().Y);
    widget.RemFlags(FlagHidden);
  } else {
    widget.AddFlags(FlagHidden);
  }
}

// Adds a point in time order, selects it and, from the second point on, adds one segment, so n
// points have n - 1 segments. Returns false for a time that is not finite, lies beyond kMaxLength
// or follows an existing point by less than the tolerance. Segments and the selection keep
// addresses of list elements, so the containers must not move their elements on insertion.
bool CTimeLineWidget::AddKeyPoint(float t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxLength) return false;
  auto later = m_KeyPoints.begin();
  for (; later != m_KeyPoints.end() && later->time <= t; ++later)
    if (std::fabs(later->time - t) < kKeyPointTolerance) return false;

  KeyPoint record;
  record.widget = new CImageWidget(m_KeyPointImageId, std::wstring(), 3, 0);
  record.widget->SetSize(record.widget->GetSize().X / 4.0f, record.widget->GetSize().Y);
  ShowFrame(*record.widget, 0);
  record.time = t;
  record.serial = m_NextSerial++;
  const auto added = m_KeyPoints.insert(later, record);
  KeyPoint* point = &*added;
  ClearKeyPointSelection();
  point->selected = true;
  ShowFrame(*point->widget, 1);
  m_SelectedKeyPoint = point;
  // The owner hears of the new point before its segment has been made.
  Send(L"key_point_selected");

  if (m_KeyPoints.size() >= 2) {
    AnimationSegment segment;
    auto before = m_Segments.end();
    bool placed = false;
    // With points 1, 3 and 5, a time of 0.5 puts a segment 0.5 to 1 in front. A time of 2 splits 1
    // to 3: the new segment takes 1 to 2 and the animated mark, and the old one shrinks to 2 to 3.
    // A time of 6 matches nothing here and is handled after the loop.
    for (auto it = m_Segments.begin(); it != m_Segments.end(); ++it) {
      if (it->start->time > t) {
        segment.start = point;
        segment.end = it->start;
        before = it;
        placed = true;
        break;
      }
      if (it->start->time < t && t < it->end->time) {
        segment.start = it->start;
        segment.end = point;
        segment.selected = it->selected;
        segment.animated = it->animated;
        it->start = point;
        before = it;
        placed = true;
        break;
      }
    }
    if (!placed) {
      if (added != m_KeyPoints.begin()) {
        segment.start = &*std::prev(added);
        segment.end = point;
      } else {
        // Reached when the second point lies before the only other one, as there is no segment yet
        // for the loop to match.
        segment.start = point;
        segment.end = &*std::next(added);
      }
    }
    segment.widget = new CImageWidget(m_AnimationImageId, std::wstring(), 2, 0);
    const float y = m_Scale->GetOffset().Y + m_Scale->GetSize().Y - segment.widget->GetSize().Y;
    segment.widget->SetOffset(0.0f, y);
    ShowFrame(*segment.widget, (segment.selected ? 1 : 0) + (segment.animated ? 2 : 0));
    UpdateSegment(*m_Segments.insert(before, segment));
  }
  UpdateKeyPoints();
  return true;
}

bool CTimeLineWidget::AddKeyPointAtPos(float d) { return AddKeyPoint(PosToTime(d)); }

// Drops points, segments and selections without sending an action. The selection pointers must be
// cleared with the lists they point into.
void CTimeLineWidget::Clear() {
  m_Segments.clear();
  m_KeyPoints.clear();
  m_SelectedKeyPoint = nullptr;
  m_SelectedSegment = nullptr;
}

// Ends the drags and puts selection, value, offset and zoom back to their start; key points and
// length stay. The owner gets "value_changed" through SetValue.
void CTimeLineWidget::Reset() {
  m_ThumbDrag = false;
  m_DraggedKeyPoint = 0;
  m_StripDrag = false;
  ClearKeyPointSelection();
  ClearSegmentSelection();
  SetValue(0.0f);
  SetTimeOffset(0.0f);
  SetScale(1.0f);
  UpdateThumb();
  UpdateScrollBar();
}

// Also moves the current value to the point found, so "key_point_selected" is followed by
// "value_changed". The loop continues after the actions, so a receiver must not change the list of
// points.
void CTimeLineWidget::SelectKeyPointAt(float t) {
  for (KeyPoint& point : m_KeyPoints) {
    if (!(std::fabs(point.time - t) < kKeyPointTolerance)) continue;
    ClearKeyPointSelection();
    point.selected = true;
    ShowFrame(*point.widget, 1);
    m_SelectedKeyPoint = &point;
    Send(L"key_point_selected");
    SetValue(point.time);
  }
}

// Both ends are excluded, so the exact time of a key point selects no segment.
void CTimeLineWidget::SelectAnimationAt(float t) {
  for (AnimationSegment& segment : m_Segments) {
    if (!(segment.start->time < t && t < segment.end->time)) continue;
    ClearSegmentSelection();
    segment.selected = true;
    ShowFrame(*segment.widget, 1 + (segment.animated ? 2 : 0));
    m_SelectedSegment = &segment;
    Send(L"animation_selected");
  }
}

// The start belongs to the segment, unlike in SelectAnimationAt: with segments 1 to 2 and 2 to 3,
// time 2 marks the second. An empty segment cannot match.
void CTimeLineWidget::MarkAnimationAt(float t) {
  for (AnimationSegment& segment : m_Segments) {
    if (!(segment.start->time <= t && t < segment.end->time)) continue;
    segment.animated = true;
    ShowFrame(*segment.widget, (segment.selected ? 1 : 0) + 2);
    return;
  }
}

// The index is the point's place in time order, or -1 without a selection.
int CTimeLineWidget::GetSelectedKeyPointIndex() const {
  int index = 0;
  for (const KeyPoint& point : m_KeyPoints) {
    if (&point == m_SelectedKeyPoint) return index;
    ++index;
  }
  return -1;
}

float CTimeLineWidget::GetSelectedKeyPointTime() const { return m_SelectedKeyPoint ? m_SelectedKeyPoint->time : -1.0f; }

// Stores the time as given, without sorting or moving the widget. The caller must keep it between
// the neighbouring points, since the list and its segments rely on the order.
void CTimeLineWidget::SetSelectedKeyPointTime(float t) {
  if (m_SelectedKeyPoint) m_SelectedKeyPoint->time = t;
}

float CTimeLineWidget::GetSelectedAnimationTime() const {
  return m_SelectedSegment ? m_SelectedSegment->start->time : -1.0f;
}

// The action is sent even when the scale has refused the time, so a receiver should read the value
// back.
void CTimeLineWidget::SetValue(float t) {
  m_Scale->SetValue(t);
  UpdateThumb();
  Send(L"value_changed");
}

// Takes d as PosToTime does. A position beyond the widget's width, or NaN, changes nothing; one
// left of the scale's start is clamped to time 0.
void CTimeLineWidget::SetValueAtPos(float d) {
  if (!(d <= m_Size.X)) return;
  m_Scale->SetValue(std::clamp(PosToTime(d), 0.0f, m_Scale->GetLength()));
  UpdateThumb();
  Send(L"value_changed");
}

void CTimeLineWidget::SetScale(float s) {
  m_Scale->SetScale(s);
  UpdateScrollBar();
  UpdateThumb();
  UpdateKeyPoints();
  OnViewChanged();
}

void CTimeLineWidget::SetTimeOffset(float o) {
  m_Scale->SetTimeOffset(o);
  if (m_ScrollBar) {
    const float length = m_Scale->GetLength();
    // Reads the offset back from the scale, which may have refused the new one. The test on the
    // length avoids a division by zero.
    m_ScrollBar->SetValue(length > 0.0f ? m_Scale->GetTimeOffset() * m_ScrollBar->GetMaxValue() / length : 0.0f);
  }
  UpdateThumb();
  UpdateKeyPoints();
  OnViewChanged();
}

void CTimeLineWidget::SetLength(float l) {
  m_Scale->SetLength(l);
  UpdateScrollBar();
  UpdateThumb();
  UpdateKeyPoints();
  OnViewChanged();
}

// A larger scale puts more time into a step line. The steps go 0.8, 0.9, 1, 2, 3, up to the
// scale's limit of 60.
void CTimeLineWidget::ZoomOut() {
  const float s = m_Scale->GetScale();
  // Tenths are kept on the tenth so that ten steps from 0.1 land on 1 exactly.
  SetScale(s < 1.0f ? std::round((s + 0.1f) * 10.0f) / 10.0f : s + 1.0f);
}

void CTimeLineWidget::ZoomIn() {
  const float s = m_Scale->GetScale();
  // The mirror of ZoomOut: 3, 2, 1, 0.9. At 0.1 the result is 0, which the scale clamps back to
  // 0.1.
  SetScale(s <= 1.0f ? std::round((s - 0.1f) * 10.0f) / 10.0f : s - 1.0f);
}

void CTimeLineWidget::UpdateThumb() {
  const float p = static_cast<float>(m_Scale->GetStepLine());
  // The thumb is a child of the scale, so the scale's own x is left out here, unlike in TimeToX.
  // Half its width is taken off to centre it on the time.
  m_Thumb->SetOffset(p * (m_Scale->GetValue() - m_Scale->GetTimeOffset()) / m_Scale->GetScale() -
                         m_Thumb->GetSize().X / 2.0f + g_LabelMargin,
                     m_Scale->GetOffset().Y);
}

// Centres the points on their times at the bottom edge of the scale. Segments are not moved here
// but in DoUpdate.
void CTimeLineWidget::UpdateKeyPoints() {
  const float bottom = m_Scale->GetOffset().Y + m_Scale->GetSize().Y;
  for (KeyPoint& point : m_KeyPoints)
    point.widget->SetOffset(TimeToX(point.time) - point.widget->GetSize().X / 2.0f,
                            bottom - point.widget->GetSize().Y);
}

void CTimeLineWidget::UpdateScrollBar() {
  if (!m_ScrollBar) return;
  const float length = m_Scale->GetLength();
  // The page is the time the scale's width covers: 400 pixels with a step line of 10 and scale 0.5
  // show 20 seconds. When that reaches the length there is nothing to scroll and the bar is
  // hidden.
  const float page = m_Scale->GetSize().X / static_cast<float>(m_Scale->GetStepLine()) * m_Scale->GetScale();
  m_ScrollBar->SetMaxValue(length);
  m_ScrollBar->SetValue(0.0f);
  m_ScrollBar->SetPageSize(page);
  if (!(page < length))
    m_ScrollBar->AddFlags(FlagHidden | FlagDisabled);
  else
    m_ScrollBar->RemFlags(FlagHidden | FlagDisabled);
}

// ---- input --------------------------------------------------------------------------------------

void CTimeLineWidget::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  if (sender && sender == m_ScrollBar.get() && action == L"value_changed") {
    // The bar's maximum is the length, so its value is already a time. Setting the scale directly
    // avoids writing the value back to the bar that is reporting it.
    m_Scale->SetTimeOffset(m_ScrollBar->GetValue());
    UpdateThumb();
    UpdateKeyPoints();
    OnViewChanged();
  } else if (sender && sender == m_CloseButton.get() && action == L"pressed") {
    AddFlags(FlagHidden | FlagDisabled);
    Send(L"timeline_hide");
  }
}

bool CTimeLineWidget::OnMouseWheel(const Vector<int>&, int delta, int, bool) {
  if (delta < 0) ZoomOut();
  if (delta > 0) ZoomIn();
  return true;
}

// Children get the press first; then the order of the tests decides what is hit: key points,
// segments, thumb, upper half of the scale. What is left over grabs the whole time line for
// moving.
bool CTimeLineWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (broadcast) return false;
  // Goes backwards because later points are drawn over earlier ones.
  for (auto it = m_KeyPoints.rbegin(); it != m_KeyPoints.rend(); ++it) {
    if (!Inside(*it->widget, pos)) continue;
    m_DraggedKeyPoint = it->serial;
    ClearKeyPointSelection();
    it->selected = true;
    ShowFrame(*it->widget, 1);
    m_SelectedKeyPoint = &*it;
    Send(L"key_point_selected");
    SetValue(it->time);
    return true;
  }
  for (AnimationSegment& segment : m_Segments) {
    // A hidden segment keeps the width it had before it became empty, so it must not be
    // hit-tested.
    if ((segment.widget->GetFlags() & FlagHidden) || !Inside(*segment.widget, pos)) continue;
    ClearSegmentSelection();
    segment.selected = true;
    ShowFrame(*segment.widget, 1 + (segment.animated ? 2 : 0));
    m_SelectedSegment = &segment;
    Send(L"animation_selected");
    return true;
  }
  const Vector<float> S = m_Scale->GetOffset(), size = m_Scale->GetSize();
  // The thumb's offset is relative to the scale, while the mouse position is relative to the time
  // line.
  const Vector<float> thumb = S + m_Thumb->GetOffset();
  if (InRect(pos, thumb.X, thumb.Y, m_Thumb->GetSize().X, m_Thumb->GetSize().Y)) {
    m_ThumbDrag = true;
    UpdateThumb();
    UpdateKeyPoints();
    return true;
  }
  if (InRect(pos, S.X, S.Y, size.X, size.Y / 2.0f)) {
    SetValueAtPos(static_cast<float>(pos.X) - S.X - g_LabelMargin);
    m_ThumbDrag = true;
    return true;
  }
  if (Inside(*m_CloseButton, pos)) {
    AddFlags(FlagHidden | FlagDisabled);
    return true;
  }
  m_StripDrag = true;
  m_GrabPoint = Vector<float>(pos);
  return true;
}

// Turns the bar's position back into a time offset. Without a bar, or with a maximum of 0, the
// offset stays as it is.
void CTimeLineWidget::ScrollToOffset() {
  if (!m_ScrollBar || !(m_ScrollBar->GetMaxValue() > 0.0f)) return;
  SetTimeOffset(m_ScrollBar->GetValue() * m_Scale->GetLength() / m_ScrollBar->GetMaxValue());
}

bool CTimeLineWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  ScrollToOffset();
  if (m_StripDrag) {
    // Keeps the grabbed spot under the mouse: with offset 100, grabbed at 30 and the mouse now at
    // 35, the new offset is 105.
    const Vector<float> to = Vector<float>(pos) + m_Offset - m_GrabPoint;
    SetOffset(to.X, to.Y);
    return true;
  }
  const Vector<float> S = m_Scale->GetOffset();
  // Held within the scale, so a drag past either end stays at that end.
  const float mx = std::clamp(static_cast<float>(pos.X), S.X, S.X + m_Scale->GetSize().X);
  bool handled = false;
  if (m_DraggedKeyPoint != 0) {
    KeyPoint* point = FindKeyPoint(m_DraggedKeyPoint);
    if (!point) {
      m_DraggedKeyPoint = 0;
    } else {
      const float length = m_Scale->GetLength();
      float t = std::clamp(PosToTime(mx - S.X - g_LabelMargin), 0.0f, length);
      auto it = m_KeyPoints.begin();
      while (&*it != point) ++it;
      // The point may not pass its neighbours, which keeps the list sorted and segment lengths
      // from going negative. Between points at 1 and 4, a mouse at time 5 gives 4.
      const float low = it == m_KeyPoints.begin() ? 0.0f : std::prev(it)->time;
      const float high = std::next(it) == m_KeyPoints.end() ? length : std::next(it)->time;
      t = std::max(std::min(t, high), low);
      point->time = t;
      UpdateKeyPoints();
      Send(L"key_point_changed");
      // Uses the local t, since the receiver of the action above may have changed the list.
      SetValue(t);
      handled = true;
    }
  } else if (m_ThumbDrag) {
    SetValueAtPos(mx - S.X - g_LabelMargin);
    handled = true;
  }
  UpdateThumb();
  UpdateKeyPoints();
  return handled;
}

// Ends one drag. A key point keeps the time from its last move, while the thumb and the strip take
// the release position. A strip drag is not reported as handled.
bool CTimeLineWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
  const Vector<float> S = m_Scale->GetOffset();
  const float mx = std::clamp(static_cast<float>(pos.X), S.X, S.X + m_Scale->GetSize().X);
  bool handled = false;
  if (m_DraggedKeyPoint != 0) {
    m_DraggedKeyPoint = 0;
    handled = true;
  } else if (m_ThumbDrag) {
    m_ThumbDrag = false;
    SetValueAtPos(mx - S.X - g_LabelMargin);
    handled = true;
  } else if (m_StripDrag) {
    m_StripDrag = false;
    const Vector<float> to = Vector<float>(pos) + m_Offset - m_GrabPoint;
    SetOffset(to.X, to.Y);
  }
  UpdateThumb();
  UpdateKeyPoints();
  return handled;
}

// ---- frame --------------------------------------------------------------------------------------

void CTimeLineWidget::DoUpdate() {
  CWidget::DoUpdate();
  // Picks up times, zoom and offset changed since the last update.
  for (AnimationSegment& segment : m_Segments) UpdateSegment(segment);
}

void CTimeLineWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  const Vector<float> S = m_Scale->GetOffset(), size = m_Scale->GetSize();
  renderer.PushState();
  // Clips to the scale so that points and segments scrolled out of view are not drawn over the
  // rest. The state is pushed before and popped after, or the clip would stay in force for later
  // drawing.
  renderer.SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(S.X, S.Y, size.X, size.Y)));
  for (AnimationSegment& segment : m_Segments)
    if (!(segment.widget->GetFlags() & FlagHidden)) segment.widget->Draw(renderer);
  // Drawn after the segments, so the points lie on top of the segment ends.
  for (KeyPoint& point : m_KeyPoints) point.widget->Draw(renderer);
  renderer.PopState();
}

}  // namespace q5::bge
