#pragma once
// The widget that can be a child: the base of every control. It adds the owner link, the layer
// that orders it among its siblings, the events it wants as broadcasts, the anchors by which it
// follows its owner's resizing, and the focused mark. Actions and focus requests climb through
// it to the owner.
//
// Threads: main thread only.

#include "framework/gui/BaseWidget.h"

namespace wz::gui {

class CBaseWindow;

class CWidget : public CBaseWidget {
 public:
  CWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  // Drops the focus link a window holds to this widget.
  ~CWidget() override;

  // Its offset plus the owner's position.
  wz::misc::Vector<float> GetAbsPos(bool toScreen) const override;
  void SetChildFocused(CWidget* widget) override;
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  // The base Load, then "layer" (stored without telling the owner).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  virtual void SetParent(CBaseWidget* owner) { m_Owner = owner; }
  virtual void ClearParent() { m_Owner = nullptr; }
  virtual void SetFocused(bool focused) { m_Focused = focused; }
  // Follows the owner's resizing from (oldWidth, oldHeight) to its current size by the anchors.
  virtual void OnParentResized(float oldWidth, float oldHeight);

  unsigned GetLayer() const { return m_Layer; }
  // Stores the layer and tells the owner, which re-sorts its children at its next Update.
  void SetLayer(unsigned layer);
  unsigned GetBroadcastMask() const { return m_BroadcastMask; }
  // This widget's mask or-ed with the masks of its whole subtree.
  unsigned GetChildrenBroadcastMask() const;
  unsigned GetAnchors() const { return m_Anchors; }
  void SetAnchors(unsigned anchors) { m_Anchors = anchors; }
  bool IsFocused() const { return m_Focused; }
  CBaseWidget* GetParent() const { return m_Owner; }

  // The window whose focused widget this is (kept by the window so neither link dangles).
  void SetFocusWindow(CBaseWindow* window) { m_FocusWindow = window; }
  CBaseWindow* GetFocusWindow() const { return m_FocusWindow; }

 private:
  CBaseWidget* m_Owner = nullptr;
  unsigned m_Layer;
  unsigned m_BroadcastMask;
  unsigned m_Anchors = AnchorLeft | AnchorTop;
  bool m_Focused = false;
  CBaseWindow* m_FocusWindow = nullptr;
};

}  // namespace wz::gui
