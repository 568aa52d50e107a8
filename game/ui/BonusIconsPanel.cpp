#include "game/ui/BonusIconsPanel.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Poly.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/LevelLighting.h"

namespace q5 {

namespace {

// An alpha as the renderer takes it: cut to an integer within 0..255 (a broken options file may
// hold anything).
int AlphaOf(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<int>(value);
}

}  // namespace

CBonusIconsPanel::CBonusIconsPanel(CLevel* /*level*/) {
  const wz::core::CSettingsGroup& icons = wz::core::GetConstants().GetChild(L"icons");
  const wz::core::CSettingsGroup& delays = icons.GetChild(L"delays");
  m_HideDelay = delays.GetFloatValue(L"hide_delay");
  m_ShowDelay = delays.GetFloatValue(L"show_delay");
  m_MoveDownSpeed = icons.GetChild(L"speeds").GetFloatValue(L"move_down_speed");
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
    m_Timer = time->AttachTimer(std::wstring(), time->GetTimer(L"game"));
}

CBonusIconsPanel::~CBonusIconsPanel() {
  // The timer belongs to the time manager, which is gone once the application is.
  if (m_Timer && wz::core::GetTimeManager()) m_Timer->Destroy();
}

float CBonusIconsPanel::Now() const { return m_Timer ? m_Timer->GetTime() : 0.0f; }

void CBonusIconsPanel::ShowIcon(const CIconObjectPtrT& icon) {
  if (!icon) return;
  m_Icons.push_back(icon);
  icon->SetTime(Now());
}

void CBonusIconsPanel::HideIcon(const CIconObjectPtrT& icon) {
  if (!icon || !m_Timer) return;
  icon->SetFlags(icon->GetFlags() | CIconObject::FlagHiding);
  icon->SetTime(Now());
}

void CBonusIconsPanel::Update() {
  const float now = Now();
  const float dt = m_Timer ? m_Timer->GetFrameDelta() : 0.0f;
  auto expired = [&](const CIconObject& icon) {
    return (icon.GetFlags() & CIconObject::FlagHiding) && now - icon.GetTime() > m_HideDelay;
  };
  // Expired icons at the top leave without a collapse.
  for (auto it = m_Icons.rbegin(); it != m_Icons.rend() && expired(**it); ++it)
    (*it)->SetFlags((*it)->GetFlags() | CIconObject::FlagRemoved);
  // The lowest expired icon collapses; the ones above it wait until it is gone.
  for (const CIconObjectPtrT& icon : m_Icons) {
    if (!expired(*icon)) continue;
    const float height = icon->GetRowHeight() - m_MoveDownSpeed * dt / 1000.0f;
    if (height < 0.0f)
      icon->SetFlags(icon->GetFlags() | CIconObject::FlagRemoved);
    else
      icon->SetRowHeight(height);
    break;
  }
  m_Icons.remove_if([](const CIconObjectPtrT& icon) { return (icon->GetFlags() & CIconObject::FlagRemoved) != 0; });
}

void CBonusIconsPanel::Draw(wz::graphics::CRenderer* renderer, float x, float y) const {
  Draw(renderer, x, y, GetLevelDrawSwitches().transparencyHud);
}

void CBonusIconsPanel::Draw(wz::graphics::CRenderer* renderer, float x, float y, float hudAlpha) const {
  if (!renderer) return;
  const int alpha = AlphaOf(hudAlpha);
  renderer->PushState();
  // 254, not 255: the panel's colour as it always was.
  renderer->SetColor(wz::graphics::Color(254, 254, 254, alpha));
  const float now = Now();
  float height = 0.0f;
  for (const CIconObjectPtrT& icon : m_Icons) {
    const float w = icon->GetSize().X;
    const float h = icon->GetSize().Y;
    renderer->PushState();
    float slide = 0.0f;
    const float elapsed = now - icon->GetTime();
    if (!(icon->GetFlags() & CIconObject::FlagHiding)) {
      if (elapsed < m_ShowDelay) slide = (1.0f - elapsed / m_ShowDelay) * w;
    } else {
      float fade = 0.0f;
      if (elapsed < m_HideDelay) fade = (1.0f - elapsed / m_HideDelay) * static_cast<float>(alpha);
      renderer->SetColor(wz::graphics::Color(255, 255, 255, AlphaOf(fade)));
    }
    height += icon->GetRowHeight();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(x - slide, y - height));
    // The slot's window stays at [x, x + w] on the screen; the icon slides out of its left edge.
    renderer->SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(slide, 0.0f, w, h)));
    icon->Draw(renderer);
    renderer->PopState();
  }
  renderer->PopState();
}

}  // namespace q5
