/*
 * Lets the user compose one image step, kept in m_Image and m_Hp until the caller reads them back.
 * Load binds the widgets and selects a settings line; a line selection refills the picture list,
 * and a picture selection changes m_Image. Picture and colour changes pass through UpdatePreview,
 * which ends by writing the state back to the controls. Typed hit points go through CommitHp,
 * which corrects them against the template's occupied steps before showing them again.
 */
#include "editors/brick/ImageChangeWindow.h"

#include <algorithm>

#include "editors/brick/ColorChannel.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/FormHelpers.h"
#include "game/effects/ChangeWindowSupport.h"
#include "platform/window/VirtualKeys.h"

namespace q5::be {

namespace {

// Looked up afresh on each use; the result is null when the settings have no such group, and both
// callers check for that.
const wz::core::CSettingsGroup* FindBrickImages() {
  return wz::core::GetAppSettings().GetChildByAttributeRef(L"group", L"id", L"bricks", true);
}

const wchar_t* ShapeTag(int shape) {
  switch (shape) {
    case q5::CBrickTemplate::ShapeCircle: return L"_circ_";
    case q5::CBrickTemplate::ShapeTriangle: return L"_tri_";
    default: return L"_rect_";
  }
}

}  // namespace

bool CImageChangeWindow::OffersPicture(const std::wstring& id, int shape) {
  if (id.find(ShapeTag(shape)) == std::wstring::npos) return false;
  const std::size_t last = id.rfind(L'_');
  if (last == std::wstring::npos || last + 1 == id.size()) return false;
  // Only three characters are compared, so whatever follows "_nm" does not matter. For a
  // rectangle, "wall_rect_01" is offered because its last part is "_01", while "wall_rect_01_nm"
  // is refused.
  return id.compare(last, 3, L"_nm") != 0;
}

CImageChangeWindow::CImageChangeWindow(const CEditorBrickTemplatePtrT& brickTemplate) : m_Template(brickTemplate) {
  if (!m_Template) return;
  const q5::CBrickTemplate::ImagesT& images = m_Template->GetImages();
  if (images.count(1) == 0) return;
  // Finds the first gap: with images at 1, 2 and 4 and a max_hp of 5, the window opens at 3. When
  // every step up to max_hp is taken, m_Hp keeps its initial 1.
  for (int hp = 1; hp <= m_Template->GetMaxHp(); ++hp) {
    if (images.count(hp) != 0) continue;
    m_Hp = hp;
    break;
  }
}

CImageChangeWindow::CImageChangeWindow(const CEditorBrickTemplatePtrT& brickTemplate, const q5::CVisualImage& image,
                                       int hp)
    : m_Image(image), m_Hp(hp), m_Template(brickTemplate) {}

CImageChangeWindow::~CImageChangeWindow() = default;

void CImageChangeWindow::OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) {
  // A widget that was not found leaves a null pointer, which a null sender would match in the
  // comparisons below.
  if (!sender) return;
  if (action == L"lost_focus" && sender == m_HpEdit.get()) {
    CommitHp();
  } else if (action == L"value_changed") {
    if (sender == m_Alpha.get()) SetChannel(m_Alpha, &wz::graphics::Color::a);
    if (sender == m_Red.get()) SetChannel(m_Red, &wz::graphics::Color::r);
    if (sender == m_Green.get()) SetChannel(m_Green, &wz::graphics::Color::g);
    if (sender == m_Blue.get()) SetChannel(m_Blue, &wz::graphics::Color::b);
  } else if (action == L"pressed") {
    if (sender == m_Ok.get()) Ok();
    else if (sender == m_Cancel.get()) EndModal(0);
  } else if (action == L"line_selected" && sender == m_Settings.get()) {
    FillImageList();
  } else if (action == L"image_selected" && sender == m_List.get()) {
    TakeSelectedImage();
  }
}

bool CImageChangeWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  // The key still goes on to the base window, so the typed value has to be stored before the base
  // can act on it.
  if (key == wz::window::VkReturn && q5::HasFocus(m_HpEdit)) CommitHp();
  return wz::gui::CWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}

void CImageChangeWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::gui::CWindow::Load(element, templates);
  wz::gui::FindWidget(m_Settings, this, L"image_settings_list", true);
  wz::gui::FindWidget(m_List, this, L"image_list", true);
  wz::gui::FindWidget(m_Preview, this, L"image_preview_image_box", true);
  wz::gui::FindWidget(m_HpEdit, this, L"hp_edit", true);
  wz::gui::FindWidget(m_Alpha, this, L"alpha_slider", true);
  wz::gui::FindWidget(m_Red, this, L"red_slider", true);
  wz::gui::FindWidget(m_Green, this, L"green_slider", true);
  wz::gui::FindWidget(m_Blue, this, L"blue_slider", true);
  wz::gui::FindWidget(m_Ok, this, L"ok_button", true);
  wz::gui::FindWidget(m_Cancel, this, L"cancel_button", true);
  if (m_Preview) m_Preview->SetFitMode(wz::gui::CImageWidget::FitShrinkKeepRatio);
  // The preview turns about its centre: its size as laid out.
  UpdateLayout();

  const wz::core::CSettingsGroup* bricks = FindBrickImages();
  if (m_Settings && bricks) {
    bool found = false;
    for (const wz::core::SettingsGroupPtrT& child : bricks->GetChildren()) {
      // The first child that is not a group ends the scan, so sub-groups must stand ahead of other
      // entries in the settings to be listed.
      if (child->GetId() != L"group") break;
      m_Settings->AddLine(child->GetValue(L"id"));
      const std::wstring& imageId = m_Image.GetImageId();
      if (!imageId.empty() && child->GetChildByAttributeRef(L"image", L"id", imageId, true)) {
        found = true;
        // The line just added is the last one, hence the count less one. Selecting it leads
        // through OnChildAction to FillImageList; if several groups hold the image, the last of
        // them stays selected.
        m_Settings->SelectLine(static_cast<int>(m_Settings->EnumLines()) - 1, true);
      }
    }
    // A new step has no image to look for, so the first settings line is chosen to give the
    // picture list something to show.
    if (!found && m_Settings->EnumLines() > 0) m_Settings->SelectLine(0, true);
  }
  UpdatePreview();
}

void CImageChangeWindow::FillImageList() {
  if (!m_List) return;
  // The list's entries point at strings in m_ListedIds, so the entries must go before the strings
  // do.
  m_List->ClearImages();
  m_ListedIds.clear();
  const wz::core::CSettingsGroup* bricks = FindBrickImages();
  if (!bricks || !m_Settings || m_Settings->GetSelectedLine() < 0) return;
  const std::wstring setting = m_Settings->GetLine(static_cast<unsigned>(m_Settings->GetSelectedLine()));
  const wz::core::CSettingsGroup* group = bricks->GetChildByAttributeRef(L"group", L"id", setting, true);
  if (!group) return;
  const int shape = m_Template ? m_Template->GetShape() : q5::CBrickTemplate::ShapeRectangle;
  bool matched = false;
  for (const wz::core::SettingsGroupPtrT& child : group->GetChildren()) {
    const std::wstring& id = child->GetValue(L"id");
    if (!OffersPicture(id, shape)) continue;
    m_ListedIds.push_back(id);
    // The entry keeps the address of the id just stored. A deque leaves its elements in place on
    // push_back, whereas a vector could move them and leave earlier entries pointing at freed
    // memory.
    m_List->AddImage(wz::graphics::CImage(id), &m_ListedIds.back());
    if (id == m_Image.GetImageId()) {
      matched = true;
      m_List->SelectImage(m_List->GetImageCount() - 1, false);
    }
  }
  // The current picture has been found and selected again. Otherwise the selection falls to the
  // first picture, or to -1 for an empty list.
  if (matched) return;
  if (m_List->GetImageCount() == 0)
    m_List->SelectImage(-1, false);
  else
    m_List->SelectImage(0, true);
}

void CImageChangeWindow::TakeSelectedImage() {
  const int selected = m_List ? m_List->GetSelectedImage() : -1;
  const std::wstring* id = m_List ? m_List->GetItem(selected) : nullptr;
  if (m_List && m_List->GetImageCount() > 0 && id) {
    // Picking the picture already in use ends here, so the preview and the controls are not
    // refreshed for nothing.
    if (*id == m_Image.GetImageId()) return;
    m_Image.SetImage(*id);
  } else {
    m_Image.SetImage(std::wstring());
  }
  UpdatePreview();
}

void CImageChangeWindow::UpdatePreview() {
  if (m_Preview) {
    m_Preview->SetImage(m_Image.GetImage());
    const wz::misc::Vector<float>& size = m_Preview->GetSize();
    // The pivot is half the widget's size: a 200 by 100 preview turns about (100, 50). Without a
    // template the angle is 0.
    m_Preview->SetRotation(wz::misc::MatrixRotation(m_Template ? m_Template->GetAngle() : 0.0f, size.X / 2.0f,
                                                    size.Y / 2.0f));
  }
  UpdateControls();
}

void CImageChangeWindow::UpdateControls() {
  q5::ShowInt(m_HpEdit, L"%i", m_Hp);
  const wz::graphics::Color& color = m_Image.GetImage().GetColor();
  if (m_Alpha) m_Alpha->SetValue(static_cast<float>(color.a) / 255.0f, true);
  if (m_Red) m_Red->SetValue(static_cast<float>(color.r) / 255.0f, true);
  if (m_Green) m_Green->SetValue(static_cast<float>(color.g) / 255.0f, true);
  if (m_Blue) m_Blue->SetValue(static_cast<float>(color.b) / 255.0f, true);
}

// The member pointer lets the four sliders share this code. The colour is copied out, changed in
// one channel and set back whole, so the other three keep their values; an unchanged channel
// returns before any redraw.
void CImageChangeWindow::SetChannel(const wz::gui::CSliderWidgetPtrT& slider, int wz::graphics::Color::*channel) {
  wz::graphics::Color color = m_Image.GetImage().GetColor();
  int value = color.*channel;
  if (!UpdateIntFromSlider(value, slider, 255.0f)) return;
  // A slider value outside 0 to 1 would leave the channel range: 1.2 times 255 gives 306, which is
  // stored as 255.
  color.*channel = std::clamp(value, 0, 255);
  m_Image.GetImage().SetColor(color);
  UpdatePreview();
}

void CImageChangeWindow::CommitHp() {
  int hp = m_Hp;
  if (!wz::gui::UpdateIntFromEdit(hp, m_HpEdit.get())) return;
  const int maxHp = m_Template ? m_Template->GetMaxHp() : 1;
  hp = std::clamp(hp, 1, maxHp);
  if (m_Template) {
    const q5::CBrickTemplate::ImagesT& images = m_Template->GetImages();
    // With images at 1, 2 and 4, max_hp 5 and the current step 2: typing 4 hits another step's
    // image and becomes 3, typing 2 is kept because it is the current step, and typing 9 has
    // already been cut to 5, which is free. If no step is free, the typed one stays, and
    // AddStepImage or ReplaceCurrentImage would then leave that step's image alone.
    if (images.count(hp) != 0 && hp != m_Template->GetCurrentStep()) {
      for (int free = 1; free <= maxHp; ++free) {
        if (images.count(free) != 0) continue;
        hp = free;
        break;
      }
    }
  }
  m_Hp = hp;
  // Puts the corrected number in the field, so what is shown agrees with m_Hp.
  UpdateControls();
}

void CImageChangeWindow::Ok() {
  // While the field still has the focus, its text may not have been committed by "lost_focus" yet;
  // without this step the window could close with an outdated m_Hp.
  if (q5::HasFocus(m_HpEdit)) CommitHp();
  EndModal(m_Image.GetImageId().empty() ? 0 : 1);
}

}  // namespace q5::be
