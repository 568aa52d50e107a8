// The level's drawing: the background under the level's transformation, then the shadow pass,
// the objects in layer order, the physics debug picture, the bonus-icon column and the debug
// overlay. The draw list is kept in layer order by insertion, so nothing is sorted here.

#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/level/LevelLighting.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

LevelLights LightsOf(const CLevel& level) {
  LevelLights lights;
  lights.directional = &level.GetDirectionalLight();
  lights.points = &level.GetLights();
  return lights;
}

// Level objects reach their level's lights through this lookup (their library lies below the
// level's).
const bool g_LightsInstalled = (SetLevelLightsLookup(&LightsOf), true);

void OverlayLine(wz::graphics::CRenderer* renderer, const wz::graphics::CFont* font, const std::wstring& text,
                 float y) {
  // Alignment -1 (0xFFFFFFFF) on both axes: the text starts at the point.
  renderer->RenderString(font, text, 40.0f, y, -1, -1, 1.0f, wz::graphics::Color(255, 255, 255, 255),
                         wz::graphics::Color(0, 0, 0, 0));
}

}  // namespace

void CLevel::DrawBackground(wz::graphics::CRenderer* renderer) {
  (void)g_LightsInstalled;
  renderer->PushState();
  renderer->ApplyMatrix(m_Transform);
  // 2: animated, every object; 1: still, the pictures only; 0: nothing.
  const int type = GetLevelDrawSwitches().backgroundType;
  if (type == 2)
    m_Background.Draw(renderer);
  else if (type == 1)
    m_Background.DrawStill(renderer);
}

void CLevel::Render(wz::graphics::CRenderer* renderer) {
  const EffectList effects = GetEffects();
  for (const CEffectPtrT& effect : effects) effect->PreDraw1(renderer);
  Draw(renderer);
  for (const CEffectPtrT& effect : effects) effect->PostDraw1(renderer);
}

void CLevel::Draw(wz::graphics::CRenderer* renderer) {
  if (GetLevelDrawSwitches().showShadows) {
    if (!m_BoardShadowOnly) {
      m_StillShadows.Draw(renderer, m_DrawList, m_DirectionalLight);
    } else if (m_Board) {
      m_Board->RenderShadow(renderer);
    }
  }
  // Each object's first cache line is asked for a few objects ahead: a thousand balls in a level
  // are a thousand cold objects.
  auto ahead = m_DrawList.begin();
  for (int k = 0; k < 4 && ahead != m_DrawList.end(); ++k) __builtin_prefetch(*ahead++);
  for (CRenderable* object : m_DrawList) {
    if (ahead != m_DrawList.end()) __builtin_prefetch(*ahead++);
    object->Render(renderer);
  }
  CPhysicsManager::Instance().DebugRender(renderer);
  m_BonusIconsPanel.Draw(renderer, m_BonusListOffset.X, m_BonusListOffset.Y + m_Rect.Height);
  renderer->PopState();

  if (!(m_DebugFlags & 1)) return;
  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  const std::wstring fontId =
      wz::core::GetConstants().GetChild(L"icons").GetChild(L"fonts").GetValue(L"icon_value_font");
  const wz::graphics::CFont* font = resources ? resources->GetFont(fontId) : nullptr;
  if (!m_Balls.empty())
    OverlayLine(renderer, font, L"ball speed = " + std::to_wstring(static_cast<int>(m_Balls.front()->GetSpeed())),
                20.0f);
  const wz::graphics::ParticleStatistics& stats = wz::graphics::CParticleSystem::GetStatistics();
  OverlayLine(renderer, font, L" LP = " + std::to_wstring(static_cast<int>(stats.Live)), 40.0f);
  OverlayLine(renderer, font, L" LP max = " + std::to_wstring(static_cast<int>(stats.PeakLive)), 60.0f);
  OverlayLine(renderer, font, L" ICP = " + std::to_wstring(static_cast<int>(stats.Emitted)), 80.0f);
  OverlayLine(renderer, font, L" ICP max = " + std::to_wstring(static_cast<int>(stats.PeakEmitted)), 100.0f);
}

}  // namespace q5
