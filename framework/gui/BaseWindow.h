#pragma once
// A window: a widget container that the application updates, draws and routes input to. It
// remembers which of its widgets has the focus (keys go there first) and holds at most one child
// window, which is always modal: it takes every input meant for its parent and is painted on top.
// A child may open a child of its own, so stacked dialogs hang off the root as a single chain.
// DoModal nests the host's message loop until the child calls EndModal, so the rest of the
// program goes on updating and drawing while a dialog waits for an answer.
//
// The focus link and the parent-window link are plain pointers that are cleared when the widget
// or window they point at goes away (or, for the parent link, when the child is removed).
//
// Threads: main thread only.

#include "framework/gui/BaseWidget.h"

namespace wz::gui {

class CBaseWindow;
typedef boost::intrusive_ptr<CBaseWindow> CBaseWindowPtrT;

class CBaseWindow : public CBaseWidget {
 public:
  explicit CBaseWindow(const std::wstring& id);
  ~CBaseWindow() override;

  // (0, 0) relative to itself; on the screen, its offset plus its parent window's position.
  wz::misc::Vector<float> GetAbsPos(bool toScreen) const override;
  // Moves the focus: the old widget loses it, the new one gets it (unless disabled or dead).
  void SetChildFocused(CWidget* widget) override;
  // With a child window everything goes to it; otherwise keys go to the focused widget, then to
  // the children that asked for them, and mouse events are routed as in every widget.
  bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // Its own widgets unless hidden, then the child window whatever this window's flags.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Removes a dead child window, then updates the remaining one.
  void DoUpdate() override;

  // Makes the window the child window (an earlier one is dropped without being hidden) and
  // shows it. Null is ignored.
  virtual void AddChildWindow(const CBaseWindowPtrT& window);
  // Hides the child window and drops it when Hide agrees.
  virtual void RemoveChildWindow();
  virtual void Show() {}
  // True when the window may go now.
  virtual bool Hide() { return true; }

  // Opens the window as the child window and runs the message loop until it calls EndModal;
  // then removes it and returns its modal result. Refused (a log line, 0) over a window outside
  // the window tree, whose modal loop nothing would end.
  int DoModal(const CBaseWindowPtrT& window);
  // True when the window is in the chain the application's loop updates and feeds (from the main
  // window down), or when the host names no main window (its loop is taken as it is).
  bool IsInMainWindowTree() const;
  // Stores the result and ends the innermost running message loop.
  void EndModal(int result);
  int GetModalResult() const { return m_ModalResult; }

  CBaseWindow* GetParentWindow() const { return m_ParentWindow; }
  CBaseWindow* GetChildWindow() const { return m_ChildWindow.get(); }
  CWidget* GetFocusedWidget() const { return m_FocusedWidget; }
  // Called by a focused widget's destructor.
  void ForgetFocusedWidget(CWidget* widget);

 private:
  // The focused widget while it is still in this window's tree and can take input; else null.
  CWidget* KeyTarget() const;
  template <typename Call>
  bool ToChildWindow(Call call);

  int m_ModalResult = 0;
  CBaseWindow* m_ParentWindow = nullptr;
  CBaseWindowPtrT m_ChildWindow;
  CWidget* m_FocusedWidget = nullptr;
};

}  // namespace wz::gui
