#pragma once
// The background editor's movable tool panel ("panel_widget" in the widget factory, registered
// before the program's entry point runs): a widget whose background is a picture from its
// element's "back_image" (an image id, drawn as a box and sized with the panel) and a movable
// flag, true from construction, which the main window reads to drag the panel.
//
// Main thread only.

#include <boost/intrusive_ptr.hpp>

#include "framework/gui/ImageWidget.h"
#include "framework/gui/Widget.h"

namespace q5::bge {

class CPanelWidget;
typedef boost::intrusive_ptr<CPanelWidget> CPanelWidgetPtrT;

class CPanelWidget : public wz::gui::CWidget {
 public:
  explicit CPanelWidget(const std::wstring& id = std::wstring());
  ~CPanelWidget() override;

  // Its own size, then the back image's.
  void SetSize(float width, float height) override;
  // A new back image from "back_image" at (0, 0) in place of the old one, then the widget's keys
  // and children.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  bool IsMovable() const { return m_Movable; }
  void SetMovable(bool movable) { m_Movable = movable; }
  const wz::gui::CImageWidgetPtrT& GetBackImage() const { return m_BackImage; }

 private:
  wz::gui::CImageWidgetPtrT m_BackImage;
  bool m_Movable = true;
};

}  // namespace q5::bge
