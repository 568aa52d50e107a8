#pragma once
// A framed viewport: a frame picture over the whole box and, clipped to the box's insets, one
// content widget handed in by its user and drawn centred at its own size. Mouse input never
// reaches the content; a press is passed up to the owner as "on_mouse_down".
//
// The content is not a child: the box updates and draws it itself, and holds a counted reference
// to it so that it stays alive while shown.
//
// Threads: main thread only.

#include <string>

#include "framework/graphics/Image.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

class CImageBoxWidget;
typedef boost::intrusive_ptr<CImageBoxWidget> CImageBoxWidgetPtrT;

class CImageBoxWidget : public CWidget {
 public:
  enum StretchMode : int { StretchNo = 0, StretchFit = 1, StretchWidth = 2, StretchHeight = 3, StretchFill = 4 };

  // The frame picture of the texture with that id; the box takes its size.
  CImageBoxWidget(const std::wstring& imageName, const std::wstring& id, unsigned layer, unsigned broadcastMask);
  // A copy of the frame picture; the box takes its size.
  CImageBoxWidget(const wz::graphics::CImage& image, const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CImageBoxWidget() override;

  // The base SetSize, then the frame follows.
  void SetSize(float width, float height) override;
  // Kept from the children and the content.
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  // Sends "on_mouse_down" to the owner.
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Kept from the children and the content.
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The "imagebox_template"'s insets; the element's "frame_image" and "stretch"; a width or height
  // of 0 becomes the frame picture's; then the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The children, the frame over the whole box, then the content clipped to the insets.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // The base update, then the content's.
  void DoUpdate() override;

  // Null clears it; other content is centred in the box.
  void SetContent(CBaseWidget* widget);
  CBaseWidget* GetContent() const { return m_Content.get(); }
  // Values of 5 and above are ignored. The mode is kept for its users; the box itself always
  // centres the content at its own size.
  void SetStretchMode(int mode);
  int GetStretchMode() const { return m_StretchMode; }
  // The frame picture's destination becomes the whole box.
  void UpdateFrameRect();
  const wz::graphics::CImage& GetFrameImage() const { return m_Frame; }

 private:
  wz::graphics::CImage m_Frame;
  CBaseWidgetPtrT m_Content;
  int m_StretchMode = StretchFit;
};

}  // namespace wz::gui
