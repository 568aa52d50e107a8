#pragma once
// Drop-down box: a caption line with a button on its right, over a background picture. Clicking
// either opens the line list underneath. Picking a line closes the list,
// puts that line's text in the caption and tells the owner "line_selected"; opening the list
// tells it "list_showed". Any press the owner sees outside the caption, button and list closes
// the list.
//
// Caption, button and background exist only after Load; before it only the line operations and
// ShowList are usable, and they leave the missing parts alone.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"

namespace wz::gui {

class CComboBoxWidget;
typedef boost::intrusive_ptr<CComboBoxWidget> CComboBoxWidgetPtrT;

class CComboBoxWidget : public CWidget {
 public:
  // Always receives mouse presses from its owner as broadcasts.
  CComboBoxWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CComboBoxWidget() override;

  // The height follows the button row and, while shown, the list; the requested one is ignored.
  void SetSize(float width, float height) override;
  // The widest of the lines, the background picture and the caption, plus the button.
  wz::misc::Vector<float> GetPreferredSize() const override;
  // Forwards to the owner; a line chosen in the list closes it and sets the caption, the button
  // toggles the list.
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // A click on the caption toggles the list; a press outside caption, button and list closes it.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // The look from the "combobox_template" the element names; "list_height", "strings" and
  // "selected" from the element; then the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Sends "line_selected" to the owner.
  virtual void OnLineSelected();

  unsigned EnumLines() const { return m_List->EnumLines(); }
  // Empties the caption and sends "line_selected"; the list's selected index is kept.
  void ClearLines();
  void AddLine(const std::wstring& text) { m_List->AddLine(text); }
  std::wstring GetLine(unsigned i) const { return m_List->GetLine(i); }
  unsigned FindLine(const std::wstring& text) const { return m_List->FindLine(text); }
  // The caption is not updated.
  void SetLine(unsigned i, const std::wstring& text) { m_List->SetLine(i, text); }
  void RemoveLine(unsigned i) { m_List->RemoveLine(i); }
  // With notify the list's notice closes the list and sets the caption; without it this is done
  // here silently, also when the list ignored the index.
  void SelectLine(int i, bool notify);
  int GetSelectedLine() const { return m_List->GetSelectedLine(); }
  void ShowList(bool show);
  bool IsListShown() const;

  const CLabelWidgetPtrT& GetCaption() const { return m_Caption; }
  const CButtonWidgetPtrT& GetButton() const { return m_Button; }
  const CImageWidgetPtrT& GetBackground() const { return m_Background; }
  const CListWidgetPtrT& GetList() const { return m_List; }
  const std::wstring& GetOpenSound() const { return m_OpenSound; }
  const std::wstring& GetSelectSound() const { return m_SelectSound; }

 private:
  // The caption's text, then the notice.
  void SetCaption(const std::wstring& text);
  // The selected line's text; empty without a selection.
  std::wstring SelectedText() const;
  float ButtonHeight() const { return m_Button ? m_Button->GetSize().Y : 0.0f; }

  CLabelWidgetPtrT m_Caption;
  CButtonWidgetPtrT m_Button;
  CImageWidgetPtrT m_Background;
  CListWidgetPtrT m_List;
  std::wstring m_OpenSound;
  std::wstring m_SelectSound;
};

}  // namespace wz::gui
