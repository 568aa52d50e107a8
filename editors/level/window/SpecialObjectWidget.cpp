/*
 * Previews a level record as a picture with a particle effect over it. SetSpecialObject copies the
 * record and prepares both from that copy; DoUpdate then advances the particles and DoDraw places
 * both by the current size. Resizing therefore needs no new layout, and the picture lies under the
 * particles because it is drawn first.
 */
#include "editors/level/window/SpecialObjectWidget.h"

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

CSpecialObjectWidget::CSpecialObjectWidget() : CWidget(std::wstring(), 0, 0) {
  SetSize(0.0f, 0.0f);
  m_Particles.RestartAll();
}

CSpecialObjectWidget::CSpecialObjectWidget(const CSpecialObject& record, const wz::misc::Vector<float>& size)
    : CWidget(std::wstring(), 0, 0) {
  SetSpecialObject(record);
  SetSize(size.X, size.Y);
  m_Particles.RestartAll();
}

CSpecialObjectWidget::~CSpecialObjectWidget() = default;

void CSpecialObjectWidget::SetSize(float width, float height) { CBaseWidget::SetSize(width, height); }

void CSpecialObjectWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  CWidget::Load(element, templates);
  // Set after the base load, so size_x and size_y replace whatever size that load left.
  SetSize(element.GetFloatValue(L"size_x"), element.GetFloatValue(L"size_y"));
}

void CSpecialObjectWidget::SetSpecialObject(const CSpecialObject& record) {
  m_Record = record;
  // No particle id names no effect (an "effect" element without an id would match it).
  const wz::core::CSettingsGroup* effect =
      m_Record.particleId.empty()
          ? nullptr
          : wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", m_Record.particleId, true);
  if (effect) {
    m_Particles.Load(*effect);
    m_Particles.RestartAll();
  }
  m_VisualImage.SetImage(m_Record.imageId);
}

void CSpecialObjectWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  const wz::misc::Vector<int> image = m_VisualImage.GetImage().GetTextureSize();
  renderer.PushState();
  // Half the difference may be negative: a picture 100 wide in a cell 64 wide starts at -18 and
  // overflows by 18 on both sides.
  renderer.ApplyMatrix(wz::misc::MatrixTranslation((GetSize().X - static_cast<float>(image.X)) / 2.0f,
                                                   (GetSize().Y - static_cast<float>(image.Y)) / 2.0f));
  m_VisualImage.GetImage().Draw(&renderer);
  renderer.PopState();
  // A fresh state, so the particles' shift counts from the cell's corner and not from the
  // picture's.
  renderer.PushState();
  renderer.ApplyMatrix(wz::misc::MatrixTranslation(GetSize().X / 2.0f, GetSize().Y / 2.0f));
  m_Particles.Render(&renderer);
  renderer.PopState();
}

void CSpecialObjectWidget::DoUpdate() { m_Particles.Update(); }

}  // namespace q5::le
