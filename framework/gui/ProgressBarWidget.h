#pragma once
// A frame picture with, over it, the left part of a progress picture that grows with a value
// from 0 to 1. The progress picture is laid out at the bar's full width and drawn inside a
// narrower widget that clips it, so it is revealed, never squeezed.
//
// Threads: main thread only.

#include <string>

#include "framework/gui/ImageWidget.h"

namespace wz::gui {

class CProgressBarWidget;
typedef boost::intrusive_ptr<CProgressBarWidget> CProgressBarWidgetPtrT;

class CProgressBarWidget : public CWidget {
 public:
  CProgressBarWidget(const std::wstring& id, unsigned layer, unsigned broadcastMask);
  ~CProgressBarWidget() override;

  // The base SetSize; the frame takes the same size and the fill follows.
  void SetSize(float width, float height) override;
  // "frame" and "progress" (texture ids) from the element, then the base keys; without a width or
  // height the progress picture's size.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  // Both pictures drawn as boxes, then the fill.
  void SetImages(const wz::graphics::CImage& frame, const wz::graphics::CImage& progress);
  // Clamped to [0, 1] (a value that is not a number stores 0), then the fill.
  void SetValue(float value);
  float GetValue() const { return m_Value; }
  const CImageWidgetPtrT& GetFrame() const { return m_Frame; }
  const CImageWidgetPtrT& GetProgress() const { return m_Progress; }

 private:
  void UpdateFill();

  CImageWidgetPtrT m_Frame;
  CImageWidgetPtrT m_Progress;
  float m_Value = 0.0f;
};

}  // namespace wz::gui
