#pragma once
// The level editor's editing view ("q5_le_view_widget"): a plain widget whose children (the
// objects widget that draws the level, and the tools above it) are drawn shifted by the view
// offset, which follows the editor's two scroll bars: moving a bar forward from its value at Init
// moves the contents back. The offset is also what tools subtract from mouse points to get level
// coordinates.
//
// Made by the widget factory from the window's layout; the main window calls Init once. Main
// thread only.

#include "editors/level/window/MainWindow.h"
#include "framework/gui/Widget.h"

namespace q5::le {

class CLevelEditorMainWindow::CViewWidget : public wz::gui::CWidget {
 public:
  class CObjectsWidget;

  // Empty id, layer 0, no broadcast.
  CViewWidget();
  ~CViewWidget() override;

  // The direct child "object_widget" (when it is an objects widget) gets what it draws; the start
  // scroll is taken from the bars (a missing bar counts as 0).
  void Init(q5::CBackground* background, CLayerList* layers, const CPathEditorControlPtrT& pathEditorControl,
            const CLevelRef* level, const wz::gui::CScrollWidget* scrollH, const wz::gui::CScrollWidget* scrollV);
  // View offset = start scroll - the bars' values (a missing bar counts as 0).
  void SetScroll(const wz::gui::CScrollWidget* scrollH, const wz::gui::CScrollWidget* scrollV);
  // The children, translated by the view offset; the caller restores the renderer state.
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  CObjectsWidget* GetObjectsWidget() const { return m_ObjectsWidget; }
  const Vec& GetViewOffset() const { return m_ViewOffset; }
  const Vec& GetStartScroll() const { return m_StartScroll; }

 private:
  CObjectsWidget* m_ObjectsWidget = nullptr;
  Vec m_StartScroll;
  Vec m_ViewOffset;
};

}  // namespace q5::le
