/*
 * Builds a check box from child pictures and a label, and keeps its state, look and notifications
 * in step. Each change to checked or unchecked goes through Check, which shows the right pictures,
 * sets the fade direction, stores the state and then tells the owner. With a check time set,
 * DoUpdate turns the timer's reading into the mark's alpha; with none, the mark is simply shown or
 * hidden. LayOut must run again after anything that alters the label, the indent or the text side,
 * because it also sets the widget's own size.
 */
#include "framework/gui/CheckboxWidget.h"

#include <algorithm>

#include "framework/core/ApplicationServices.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::Color;
using wz::misc::Vector;

namespace {

// The mark's fade timer: under the root, running backwards, paused until a check time is loaded.
wz::core::CTimer* MakeCheckTimer() {
  // Without application services the result is null, so each user of the timer tests it first.
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  wz::core::CTimer* timer = services ? services->GetTimeManager().AttachTimer(std::wstring(), nullptr) : nullptr;
  if (timer) {
    // The backward scale matches the initial m_CheckScale, so a new box starts out fading towards
    // unchecked.
    timer->SetK(-1.0f);
    timer->Pause(true);
  }
  return timer;
}

// Null pictures are accepted because the gray pair does not exist until Load creates it.
void Show(const CImageWidgetPtrT& image, bool shown) {
  if (!image) return;
  if (shown)
    image->RemFlags(CWidget::FlagHidden);
  else
    image->AddFlags(CWidget::FlagHidden);
}

}  // namespace

// Mouse moves are always subscribed to as broadcasts, whatever mask the caller passes; without
// them OnMouseMove would not learn that the pointer has left.
CCheckboxWidget::CCheckboxWidget(const wz::graphics::CImage& box, const wz::graphics::CImage& check,
                                 const wz::graphics::CFont* font, const std::wstring& text, const std::wstring& id,
                                 unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove),
      m_Box(new CImageWidget(box, std::wstring(), 0, 0)),
      m_Check(new CImageWidget(check, std::wstring(), 0, 0)),
      m_Label(new CLabelWidget(font, text, std::wstring(), 0, 0)),
      m_CheckTimer(MakeCheckTimer()) {
  LayOut();
  AddWidget(m_Label);
  AddWidget(m_Box);
  AddWidget(m_Check);
  Color color = m_Check->GetColor();
  // The mark starts transparent, so a box given a check time later fades it in from nothing.
  color.a = 0;
  m_Check->SetColor(color);
  Check(false, true);
}

CCheckboxWidget::~CCheckboxWidget() = default;

// The scale is stored even when a timer takes it, because EndFade reads the direction from
// m_CheckScale.
void CCheckboxWidget::SetCheckScale(float k) {
  if (wz::core::CTimer* timer = m_CheckTimer.Get()) timer->SetK(k);
  m_CheckScale = k;
}

void CCheckboxWidget::SendAction(const wchar_t* action) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(action, this);
}

void CCheckboxWidget::OnCheckChanged() { SendAction(L"check_changed"); }

// Brings back the normal pictures in place of the gray ones, then switches or fades the mark.
// While a check time is set the mark stays unhidden even when unchecked, and only its alpha makes
// it vanish.
void CCheckboxWidget::Check(bool checked, bool notify) {
  Show(m_Check, true);
  Show(m_Box, true);
  Show(m_GrayCheck, false);
  Show(m_GrayBox, false);
  if (m_Check) {
    if (m_CheckTime == 0.0f) {
      Show(m_Check, checked);
      // A mark made transparent by the constructor shows again without a fade to bring it up.
      if (checked) {
        Color color = m_Check->GetColor();
        color.a = 255;
        m_Check->SetColor(color);
      }
    } else {
      // The old state is still needed here, so m_State is assigned further down. Coming from the
      // unspecified state the clock is put at the full time: checking shows the whole mark at
      // once, unchecking fades it out from full.
      if (m_State == StateUnspecified)
        if (wz::core::CTimer* timer = m_CheckTimer.Get()) timer->SetTime(m_CheckTime);
      SetCheckScale(checked ? 1.0f : -1.0f);
      // EndFade follows the scale just set, so it has to come after SetCheckScale.
      if (GetFlags() & FlagDisabled) EndFade();
    }
  }
  m_State = checked ? StateChecked : StateUnchecked;
  // The owner is told last, so a handler that calls IsChecked gets the new state.
  if (notify) OnCheckChanged();
}

void CCheckboxWidget::SetUnspecifiedState() {
  m_State = StateUnspecified;
  if (m_CheckTime != 0.0f) {
    SetCheckScale(-1.0f);
    if (wz::core::CTimer* timer = m_CheckTimer.Get()) timer->SetTime(0.0f);
  }
  Show(m_Check, false);
  Show(m_Box, false);
  Show(m_GrayCheck, true);
  Show(m_GrayBox, true);
}

// Maps the clock to alpha: with a check time of 200, a reading of 50 gives 63.
void CCheckboxWidget::DoUpdate() {
  if (m_CheckTime == 0.0f || !m_Check) return;
  wz::core::CTimer* timer = m_CheckTimer.Get();
  // Without a clock (no time manager) the fade has always just ended.
  float time = timer ? timer->GetTime() : (m_CheckScale < 0.0f ? 0.0f : m_CheckTime);
  // The upper bound is kept from going below zero because std::clamp needs ordered bounds.
  time = std::clamp(time, 0.0f, std::max(m_CheckTime, 0.0f));
  // The clamped time is written back so that a reversal takes effect at once. A clock left at 230
  // with a check time of 200 would otherwise run back 30 before the mark began to fade.
  if (timer) timer->SetTime(time);
  Color color = m_Check->GetColor();
  color.a = m_CheckTime > 0.0f ? static_cast<int>(time / m_CheckTime * 255.0f) : 255;
  color.Saturate();
  m_Check->SetColor(color);
}

void CCheckboxWidget::OnDisabledChanged(bool disabled) {
  if (disabled) EndFade();
}

void CCheckboxWidget::EndFade() {
  if (!(m_CheckTime > 0.0f) || !m_Check) return;
  const bool shown = m_CheckScale >= 0.0f;
  if (wz::core::CTimer* timer = m_CheckTimer.Get()) timer->SetTime(shown ? m_CheckTime : 0.0f);
  Color color = m_Check->GetColor();
  color.a = shown ? 255 : 0;
  m_Check->SetColor(color);
}

void CCheckboxWidget::SetCheckTime(float milliseconds) {
  m_CheckTime = milliseconds;
  ReleaseTimerOnce();
}

// Only the first non-zero time lifts the pause; later calls leave the timer alone, even if it has
// been paused again since.
void CCheckboxWidget::ReleaseTimerOnce() {
  if (m_CheckTime == 0.0f || m_TimerReleased) return;
  m_TimerReleased = true;
  if (wz::core::CTimer* timer = m_CheckTimer.Get()) timer->Pause(false);
}

Vector<float> CCheckboxWidget::GetPreferredSize() const {
  if (!m_Box || !m_Box->GetImage().GetTexture()) return Vector<float>(0.0f, 0.0f);
  const Vector<int> box = m_Box->GetImage().GetTextureSize();
  // This is the label's present width as LayOut last set it, not a fresh measurement.
  const float label = m_Label ? m_Label->GetSize().X : 0.0f;
  return Vector<float>(static_cast<float>(box.X) + label, static_cast<float>(box.Y));
}

// Puts label and box side by side and centres the mark on the box. With a 16 by 16 box, a 10 by 10
// mark, a label 50 wide, an indent of 4 and the text on the right, the label starts at 20, the
// mark at (3, 3), and the widget becomes 70 by 16.
void CCheckboxWidget::LayOut() {
  if (!m_Box || !m_Check || !m_Label) return;
  const Vector<float> box = m_Box->GetSize();
  const Vector<float> check = m_Check->GetSize();
  m_Label->SetSize(m_Label->GetPreferredSize().X, box.Y);
  const float labelWidth = m_Label->GetSize().X;
  if (m_TextLocation == TextLocationLeft || m_TextLocation == TextLocationRight) {
    if (m_TextLocation == TextLocationLeft) {
      m_Label->SetOffset(0.0f, 0.0f);
      m_Box->SetOffset(labelWidth + m_Indent, 0.0f);
    } else {
      m_Box->SetOffset(0.0f, 0.0f);
      m_Label->SetOffset(box.X + m_Indent, 0.0f);
    }
    const Vector<float> at = m_Box->GetOffset();
    m_Check->SetOffset(at.X + (box.X - check.X) / 2.0f, at.Y + (box.Y - check.Y) / 2.0f);
    if (m_GrayBox) m_GrayBox->SetOffset(at.X, at.Y);
    // The gray mark takes the normal mark's offset, so it is centred only if both pictures have
    // the same size.
    if (m_GrayCheck) m_GrayCheck->SetOffset(m_Check->GetOffset().X, m_Check->GetOffset().Y);
  }
  SetSize(labelWidth + box.X + m_Indent, box.Y);
}

void CCheckboxWidget::SetText(const std::wstring& text) {
  if (m_Label) m_Label->SetText(text);
  LayOut();
}

void CCheckboxWidget::SetTextLocation(int location) {
  if (location >= 2) return;
  m_TextLocation = location;
  LayOut();
}

void CCheckboxWidget::SetIndent(float indent) {
  m_Indent = indent;
  LayOut();
}

bool CCheckboxWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  const bool inside =
      pos.X >= 0 && pos.X < static_cast<int>(m_Size.X) && pos.Y >= 0 && pos.Y < static_cast<int>(m_Size.Y);
  // Only a broadcast is tested for leaving; a move delivered directly counts as being over the
  // box. m_Hover limits the owner to one message per crossing.
  if (broadcast && !inside) {
    if (m_Hover == 1) SendAction(L"lost_over");
    m_Hover = 0;
    return false;
  }
  if (m_Hover != 1) {
    m_Hover = 1;
    SendAction(L"overed");
  }
  return true;
}

bool CCheckboxWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  if (broadcast) return false;
  Check(!IsChecked(), true);
  PlayGuiSound(m_CheckSound);
  // The state is read after the flip and after the owner's handler has run, so the sound matches
  // the state that resulted.
  PlayGuiSound(IsChecked() ? m_CheckedSound : m_UncheckedSound);
  return true;
}

void CCheckboxWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // The old parts must leave the child list before the members are overwritten below, as those
  // members are what identifies them. On a first Load the gray ones are still null and are
  // skipped.
  for (const CWidgetPtrT& part : {CWidgetPtrT(m_Label), CWidgetPtrT(m_Box), CWidgetPtrT(m_Check),
                                  CWidgetPtrT(m_GrayCheck), CWidgetPtrT(m_GrayBox)})
    if (part) RemoveWidget(part.get());
  SweepDeadChildren();

  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"checkbox_template", L"id", element.GetValue(L"checkbox_template"));
  if (look.IsValue(L"indent")) m_Indent = ReadLengthAttribute(look, L"indent");
  if (look.IsValue(L"sound_on_check")) m_CheckSound = look.GetValue(L"sound_on_check");
  if (look.IsValue(L"sound_on_check_true")) m_CheckedSound = look.GetValue(L"sound_on_check_true");
  if (look.IsValue(L"sound_on_check_false")) m_UncheckedSound = look.GetValue(L"sound_on_check_false");
  m_Box = new CImageWidget(look.GetValue(L"box_image"), std::wstring(), 0, 0);
  m_Check = new CImageWidget(look.GetValue(L"check_image"), std::wstring(), 0, 0);
  m_GrayBox = new CImageWidget(look.GetValue(L"gray_box_image"), std::wstring(), 0, 0);
  m_GrayCheck = new CImageWidget(look.GetValue(L"gray_check_image"), std::wstring(), 0, 0);

  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  const wz::graphics::CFont* font =
      (look.IsValue(L"font") && resources) ? resources->GetFont(look.GetValue(L"font")) : nullptr;
  m_Label = new CLabelWidget(font, element.GetValue(L"text"), std::wstring(), 0, 0);
  m_Label->SetJustifications(CLabelWidget::JustifyLeft, CLabelWidget::JustifyCenterV);

  const std::wstring& location = look.GetValue(L"text_loc");
  // Any other value, or none, keeps the current side.
  if (location == L"left") m_TextLocation = TextLocationLeft;
  if (location == L"right") m_TextLocation = TextLocationRight;
  // All five parts, the indent and the text side must be set by now, since LayOut reads them all.
  LayOut();

  if (look.IsValue(L"check_time")) m_CheckTime = ReadFloatAttribute(look, L"check_time");
  // The time was written straight to the member, so the timer has to be released here as
  // SetCheckTime would do.
  ReleaseTimerOnce();

  AddWidget(m_Label);
  AddWidget(m_Box);
  AddWidget(m_Check);
  AddWidget(m_GrayCheck);
  AddWidget(m_GrayBox);
  // Check comes after the check time is read, because that decides between switching and fading. A
  // missing "checked" loads as unchecked, and the owner is notified either way.
  Check(element.IsValue(L"checked") && element.GetBoolValue(L"checked"), true);
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
