/*
 * Keeps a caption, a button and a line list acting as one widget whose height grows and shrinks
 * with the list. The list's hidden and disabled flags are the one record of whether it is open;
 * ShowList changes them and then has SetSize work out the height again. A press on the caption
 * reaches ShowList through OnMouseDown, while the button and the list report through
 * OnChildAction. A picked line goes on to SetCaption, which writes the text before it notifies the
 * owner. The constructor makes a bare list so that the line methods work at once; Load replaces it
 * with one that has its look.
 */
#include "framework/gui/ComboBoxWidget.h"

#include <algorithm>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::misc::Vector;

namespace {

const unsigned HiddenAndDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
const unsigned LeftRightTop = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop;
const unsigned RightTop = CWidget::AnchorRight | CWidget::AnchorTop;

bool Hits(const CWidgetPtrT& widget, const Vector<int>& pos) {
  return widget && widget->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y));
}

}  // namespace

CComboBoxWidget::CComboBoxWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseDown),
      m_List(new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, std::wstring(), 0, 0)) {}

CComboBoxWidget::~CComboBoxWidget() = default;

// Closed means both flags are set; a list with just one of them still counts as shown.
bool CComboBoxWidget::IsListShown() const { return (m_List->GetFlags() & HiddenAndDisabled) != HiddenAndDisabled; }

// With a button 20 high and a list 100 high this gives 120 while open and 20 while closed.
void CComboBoxWidget::SetSize(float width, float /*height*/) {
  const float list = IsListShown() ? m_List->GetSize().Y : 0.0f;
  CWidget::SetSize(width, ButtonHeight() + list);
}

// The list's scroll bar may lie under the button, so its width is taken off. A list preferring 120
// with a bar of 16 counts as 104; a button of 20 makes 124.
Vector<float> CComboBoxWidget::GetPreferredSize() const {
  float width = m_List->GetPreferredSize().X - m_List->GetScrollWidth();
  if (m_Background) width = std::max(width, static_cast<float>(m_Background->GetImage().GetTextureSize().X));
  if (m_Caption) width = std::max(width, m_Caption->GetPreferredSize().X);
  const Vector<float> button = m_Button ? m_Button->GetPreferredSize() : Vector<float>();
  return Vector<float>(width + button.X, button.Y);
}

void CComboBoxWidget::ShowList(bool show) {
  if (show) {
    m_List->RemFlags(HiddenAndDisabled);
    // The flags must already be changed here: SetSize asks IsListShown whether to add the list's
    // height.
    SetSize(m_Size.X, 0.0f);
    m_List->SetOffset(0.0f, ButtonHeight());
    if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"list_showed", this);
  } else {
    m_List->AddFlags(HiddenAndDisabled);
    SetSize(m_Size.X, 0.0f);
  }
}

std::wstring CComboBoxWidget::SelectedText() const {
  const int selected = m_List->GetSelectedLine();
  return selected >= 0 ? m_List->GetLine(static_cast<unsigned>(selected)) : std::wstring();
}

// The notice goes out even without a caption widget.
void CComboBoxWidget::SetCaption(const std::wstring& text) {
  if (m_Caption) m_Caption->SetText(text);
  OnLineSelected();
}

void CComboBoxWidget::OnLineSelected() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"line_selected", this);
}

void CComboBoxWidget::ClearLines() {
  m_List->ClearLines();
  SetCaption(std::wstring());
}

void CComboBoxWidget::SelectLine(int i, bool notify) {
  m_List->SelectLine(i, notify);
  if (notify) return;
  ShowList(false);
  if (m_Caption) m_Caption->SetText(SelectedText());
}

void CComboBoxWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  CWidget::OnChildAction(action, sender);
  if (!sender) return;
  if (sender == m_List.get() && action == L"line_selected") {
    // Closing comes first, so an owner that handles the notice from SetCaption finds the list
    // closed.
    ShowList(false);
    SetCaption(SelectedText());
  } else if (m_Button && sender == m_Button.get() && action == L"pressed") {
    ShowList(!IsListShown());
  }
}

bool CComboBoxWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Taken before the base call, in which a press on a line can close the list. A difference
  // afterwards, with the press inside the list, tells that a line was picked.
  const unsigned listFlags = m_List->GetFlags();
  bool handled = CWidget::OnMouseDown(pos, button, keyFlags, false);
  // Hits goes by the polygon alone, so a press on a line still counts as in the list after the
  // pick has hidden it.
  const bool inCaption = Hits(m_Caption, pos), inButton = Hits(m_Button, pos), inList = Hits(m_List, pos);
  if (!broadcast && inCaption) {
    if (IsListShown()) {
      ShowList(false);
    } else {
      PlayGuiSound(m_OpenSound);
      ShowList(true);
    }
    handled = true;
  }
  if (!broadcast && m_List->GetFlags() != listFlags && inList && !inButton && !inCaption) PlayGuiSound(m_SelectSound);
  // Broadcast presses come here too, which is how a press elsewhere closes the list. The button is
  // left out because its "pressed" notice toggles: closing here first would make that toggle open
  // the list again.
  if (!inCaption && !inList && !inButton) ShowList(false);
  return handled;
}

void CComboBoxWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"combobox_template", L"id", element.GetValue(L"combobox_template"));
  if (look.IsValue(L"sound_on_open")) m_OpenSound = look.GetValue(L"sound_on_open");
  if (look.IsValue(L"sound_on_select")) m_SelectSound = look.GetValue(L"sound_on_select");

  // A second load replaces the parts instead of stacking them.
  for (const CWidgetPtrT& part :
       {CWidgetPtrT(m_Background), CWidgetPtrT(m_Caption), CWidgetPtrT(m_Button), CWidgetPtrT(m_List)})
    if (part) RemoveWidget(part.get());
  SweepDeadChildren();

  m_Button = new CButtonWidget(CImage(), CLabelWidgetPtrT(), std::wstring(), 0, 0);
  m_Button->Load(look, templates);

  m_Caption = new CLabelWidget();
  m_Caption->Load(look, templates);
  const wz::core::CSettingsGroup& insets = look.GetChild(L"label_insets");
  m_Caption->SetInsets(ReadInsets(insets));

  m_Background = new CImageWidget(look.GetValue(L"back_image"), std::wstring(), 0, 0);
  CImage& image = m_Background->GetImage();
  image.SetFlags(image.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);

  m_List = new CListWidget(CImage(), CScrollWidgetPtrT(), nullptr, std::wstring(), 0, BroadcastOnMouseWheel);
  m_List->Load(look, templates);
  m_List->SetListHeight(ReadIntAttribute(element, L"list_height"));
  // Hidden before the SetSize below, so that the starting height is the button's alone.
  m_List->AddFlags(HiddenAndDisabled);

  m_Caption->SetColor(m_List->GetListColor(CListWidget::ListColorTextNormal));

  const wz::core::CSettingsGroup& strings = element.GetChild(L"strings");
  for (const auto& line : strings.GetChildren())
    if (line->GetId() == L"string") AddLine(line->GetValue(L"text"));

  // The width depends on the lines, so they are added before this.
  const Vector<float> preferred = GetPreferredSize();
  SetSize(preferred.X, preferred.Y);

  const float buttonWidth = m_Button->GetSize().X;
  m_Caption->SetSize(m_Size.X - buttonWidth, m_Size.Y);
  m_Caption->SetAnchors(LeftRightTop);
  m_Background->SetSize(m_Caption->GetSize().X, m_Size.Y);
  m_Background->SetAnchors(LeftRightTop);
  m_Button->SetAnchors(RightTop);
  m_Button->SetOffset(m_Caption->GetSize().X, 0.0f);
  // In a box 124 wide with a button of 20, the caption gets 104 and the list 124 - 20 + 16 = 120,
  // its bar reaching under the button.
  m_List->SetSize(m_Size.X - buttonWidth + m_List->GetScrollWidth(), m_List->GetPreferredSize().Y);
  m_List->SetAnchors(LeftRightTop);

  AddWidget(m_Background);
  AddWidget(m_Caption);
  AddWidget(m_Button);
  AddWidget(m_List);

  // The list must be a child by now, since its notice has to arrive in OnChildAction.
  SelectLine(ReadIntAttribute(element, L"selected"), true);
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
