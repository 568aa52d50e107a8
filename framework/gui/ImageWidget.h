#pragma once
// A widget that shows one image inside its rectangle, placed by a fit mode. It takes no input
// (it carries FlagDisabled from construction). The image is drawn in the widget's coordinates:
// its destination rectangle is its placement inside the widget, rewritten whenever the widget's
// size, the image or the fit mode changes (starting each time from the last placement's size).
//
// Threads: main thread only.

#include <string>

#include "framework/graphics/Image.h"
#include "framework/gui/Widget.h"

namespace wz::gui {

class CImageWidget;
typedef boost::intrusive_ptr<CImageWidget> CImageWidgetPtrT;

class CImageWidget : public CWidget {
 public:
  enum FitMode : int { FitStretch = 0, FitScaleKeepRatio = 1, FitShrinkKeepRatio = 2, FitCenter = 3 };

  // The image of the texture with that id; the widget takes the image's size.
  CImageWidget(const std::wstring& imageId, const std::wstring& id, unsigned layer, unsigned broadcastMask);
  // A copy of the image; the widget takes its size.
  CImageWidget(const wz::graphics::CImage& image, const std::wstring& id, unsigned layer, unsigned broadcastMask);

  // The base SetSize, then the fit.
  void SetSize(float width, float height) override;
  // With FitCenter the image's size, otherwise (0, 0).
  wz::misc::Vector<float> GetPreferredSize() const override;
  // The base widget's keys, then "image" (a texture id, set with reset); a width or height of 0
  // becomes the image's.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  // The texture by id, reset to its defaults, then fitted.
  void SetImage(const std::wstring& imageId);
  // A copy of the image, then fitted.
  void SetImage(const wz::graphics::CImage& image);
  const wz::graphics::CImage& GetImage() const { return m_Image; }
  wz::graphics::CImage& GetImage() { return m_Image; }
  // Any value not listed in FitMode stretches.
  void SetFitMode(int mode);
  int GetFitMode() const { return m_FitMode; }

 private:
  void ApplyFit();

  wz::graphics::CImage m_Image;
  int m_FitMode = FitStretch;
};

}  // namespace wz::gui
