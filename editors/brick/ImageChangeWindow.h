#pragma once
// The brick-template editor's modal window for the image of one hit-point step: which brick
// picture (from the settings, the sub-groups of the resources' group "bricks", listing the
// pictures of the template's shape: ids holding "_rect_", "_tri_" or "_circ_", never a normal map
// "_nm"), its colour (four sliders, channel / 255) and the hit points it is shown at. The preview
// shows the picture turned by the template's angle. The editor reads the image and the hit points
// back after a modal result of 1 (OK with a picture chosen); 0 is Cancel, or OK without one.
//
// Hit points typed are read from their leading number (0 without one), kept within 1 … max_hp,
// and moved to the first step without an image when another step (not the current one) already
// has one. Missing widgets are logged and their part is left out; the template is only read.
//
// Main thread only.

#include <deque>
#include <string>

#include "editors/brick/EditorBrickTemplate.h"
#include "editors/brick/ImageListWidget.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/VisualImage.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5::be {

class CImageChangeWindow;
using CImageChangeWindowPtrT = boost::intrusive_ptr<CImageChangeWindow>;

class CImageChangeWindow : public wz::gui::CWindow {
 public:
  static constexpr const wchar_t* kWindowId = L"brick_template_editor_image_change_window";

  // To add a step: no image yet; hit points 1, or the first step from 1 to max_hp without an
  // image when step 1 has one.
  explicit CImageChangeWindow(const CEditorBrickTemplatePtrT& brickTemplate);
  // To edit a step: a copy of its image and its hit points.
  CImageChangeWindow(const CEditorBrickTemplatePtrT& brickTemplate, const q5::CVisualImage& image, int hp);
  ~CImageChangeWindow() override;

  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter in the hit-points field commits it first.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  // Binds the widgets, lists the settings and selects the one holding the image (which fills
  // the image list), then shows the preview.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  const q5::CVisualImage& GetImage() const { return m_Image; }
  int GetHp() const { return m_Hp; }

  // Whether the window offers the picture to a template of that shape: its id holds the shape's
  // tag ("_rect_", "_tri_" for ShapeTriangle, "_circ_" for ShapeCircle), has something after its
  // last "_", and that last "_" does not begin "_nm" (a normal map).
  static bool OffersPicture(const std::wstring& id, int shape);

 private:
  void FillImageList();
  void TakeSelectedImage();
  void UpdatePreview();
  void UpdateControls();
  void SetChannel(const wz::gui::CSliderWidgetPtrT& slider, int wz::graphics::Color::*channel);
  void CommitHp();
  void Ok();

  q5::CVisualImage m_Image;
  int m_Hp = 1;
  CEditorBrickTemplatePtrT m_Template;
  // The ids the image list's entries refer to, alive as long as the entries.
  std::deque<std::wstring> m_ListedIds;
  wz::gui::CComboBoxWidgetPtrT m_Settings;
  CImageListWidgetPtrT m_List;
  wz::gui::CImageWidgetPtrT m_Preview;
  wz::gui::CEditWidgetPtrT m_HpEdit;
  wz::gui::CSliderWidgetPtrT m_Alpha;
  wz::gui::CSliderWidgetPtrT m_Red;
  wz::gui::CSliderWidgetPtrT m_Green;
  wz::gui::CSliderWidgetPtrT m_Blue;
  wz::gui::CButtonWidgetPtrT m_Ok;
  wz::gui::CButtonWidgetPtrT m_Cancel;
};

}  // namespace q5::be
