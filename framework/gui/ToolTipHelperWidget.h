#pragma once
// The invisible child a widget gets for its "tool_tip_text": it covers its owner (anchors on every
// side), watches the pointer over it and, once the pointer has stayed over it for more than
// 500 ms, asks the owner's window (when that window is the top window and a script window) to
// show the text 30 pixels below the pointer; a move outside the owner hides the tip again.
//
// The delay is measured on the 32-bit millisecond tick count, so it holds across the count's
// wrap-around. Tests may replace the tick source.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "framework/core/LocalString.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

class CToolTipHelperWidget;
typedef boost::intrusive_ptr<CToolTipHelperWidget> CToolTipHelperWidgetPtrT;

class CToolTipHelperWidget : public CWidget {
 public:
  // The tick count in milliseconds.
  using TickSourceT = std::uint32_t (*)();
  // How long the pointer stays before the tip shows; the tip needs more than this.
  static constexpr std::uint32_t kDelay = 500;

  // Id "ToolTipHelperWidget", layer 0, mouse moves as broadcasts; hidden (it draws nothing).
  CToolTipHelperWidget();
  ~CToolTipHelperWidget() override;

  // Never consumes the move (returns false): it must still reach the owner and the siblings.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // Shows the tip once the delay has passed.
  void DoUpdate() override;
  // The base SetParent, then anchors on every side.
  void SetParent(CBaseWidget* owner) override;

  // The text with a space before and after it (string-table references resolve).
  void SetText(const std::wstring& text);
  const std::wstring& GetText() const { return m_Text.GetResolved(); }
  bool IsShown() const { return m_Shown; }
  bool IsHovering() const { return m_Hovering; }
  const wz::misc::Vector<int>& GetLastPointer() const { return m_LastPointer; }

  // null restores the program's tick count.
  static void SetTickSource(TickSourceT source);

 private:
  static std::uint32_t Now();

  std::uint32_t m_HoverStart = 0;
  // Hovering is its own flag: a hover that starts at tick 0 is still a hover.
  bool m_Hovering = false;
  bool m_Shown = false;
  wz::misc::Vector<int> m_LastPointer;
  wz::misc::CLocalString m_Text;
};

}  // namespace wz::gui
