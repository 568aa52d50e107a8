/*
 * Keeps a stock of barriers that bounce falling balls near the bottom of the level. Load builds
 * one particle system per line that can be shown, and OnAttach sizes and places them, since the
 * level's size is known only then, or passes its barrier to a running effect. Update spends one
 * barrier per bounce, and m_BarriersLeft drives the icon, the number of lines drawn, the height of
 * the bouncing line and the end of the effect. PreDraw1 reads that state without changing it.
 */
#include "game/kinds/level/BarrierEffect.h"

#include <algorithm>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Ball.h"
#include "game/play/Level.h"
#include "game/ui/BonusIconsPanel.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const CEffectKindRegistrar<CBarrierEffect> g_BarrierEffectRegistrar(L"barrier_effect");

// Null when no element has this id; both callers in Load test for it.
const wz::core::CSettingsGroup* FindEffectElement(const std::wstring& id) {
  return wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", id);
}

}  // namespace

CBarrierEffect::CBarrierEffect(const std::wstring& name) : CEffect(name) {}

CBarrierEffect::~CBarrierEffect() = default;

CLevel* CBarrierEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

float CBarrierEffect::LevelWidth() const {
  const CLevel* level = GetLevel();
  return level ? level->GetRect().Width : 0.0f;
}

float CBarrierEffect::LevelHeight() const {
  const CLevel* level = GetLevel();
  return level ? level->GetRect().Height : 0.0f;
}

// With 5 barriers left and 3 lines allowed, 3 are shown; the count starts to fall once fewer than
// 3 are left.
int CBarrierEffect::GetShownLineCount() const { return std::min(m_BarriersLeft, m_ShownLines); }

float CBarrierEffect::GetLineY(int index) const {
  return LevelHeight() - m_FirstHeight - static_cast<float>(index) * m_Space;
}

bool CBarrierEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  if (group.IsValue(L"first_barrier_height")) m_FirstHeight = ReadEffectFloat(group, L"first_barrier_height");
  if (group.IsValue(L"between_barriers_space")) m_Space = ReadEffectFloat(group, L"between_barriers_space");
  if (group.IsValue(L"num_showed_barriers")) {
    const int read = ReadEffectInt(group, L"num_showed_barriers");
    // Clamped before the loop below, which makes as many particle systems as this number.
    m_ShownLines = std::clamp(read, kMinShownLines, kMaxShownLines);
    if (m_ShownLines != read) {
      wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"CBarrierEffect: \"num_showed_barriers\" %d read as %d",
                          read, m_ShownLines);
    }
  }
  if (group.IsValue(L"image_offset")) m_ImageOffset = ReadEffectVector(group, L"image_offset");
  if (group.IsValue(L"particle_system_height")) m_SystemHeight = ReadEffectFloat(group, L"particle_system_height");
  if (group.IsValue(L"particle_system_surface_offset"))
    m_SurfaceOffset = ReadEffectFloat(group, L"particle_system_surface_offset");

  m_Icon = new CIconObject();
  m_Icon->Load(group);

  m_Image.SetTexture(group.GetValue(L"barrier_image"), true);
  m_ImageSize = Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);

  const wz::core::CSettingsGroup* lines = FindEffectElement(group.GetValue(L"particle_system"));
  m_LineSystems.clear();
  for (int i = 0; i < m_ShownLines; ++i) {
    // A system is made even without a description, so that index i in m_LineSystems matches line
    // i. Emission stays paused until Update finds the line shown.
    CCompositeParticleSystemPtrT system(new CCompositeParticleSystem());
    if (lines) system->Load(*lines);
    system->AttachTimers(BonusTimer());
    system->PauseEmission(true);
    m_LineSystems.push_back(system);
  }

  const wz::core::CSettingsGroup* burst = FindEffectElement(group.GetValue(L"ball_hit_particle_system"));
  // Kept by shared pointer because bursts are loaded from it long after Load has returned.
  m_Burst = burst ? burst->GetSharedFromParent() : wz::core::SettingsGroupPtrT();
  return CEffect::Load(group);
}

bool CBarrierEffect::OnAttach() {
  CLevel* level = GetLevel();
  if (!level) return false;
  // An effect without a name is never merged and runs on its own.
  if (!GetName().empty()) {
    for (const CEffectPtrT& listed : level->GetEffects()) {
      if (listed.get() == this || listed->IsFinished() || listed->GetName() != GetName()) continue;
      if (auto* running = dynamic_cast<CBarrierEffect*>(listed.get())) {
        running->AddBarrier();
        SetFinished(true);
        return false;
      }
    }
  }
  if (m_Icon) level->GetBonusIconsPanel()->ShowIcon(m_Icon);
  const float w = LevelWidth();
  for (std::size_t i = 0; i < m_LineSystems.size(); ++i) {
    m_LineSystems[i]->SetEmitterParam(Vector<float>(w, m_SystemHeight));
    m_LineSystems[i]->SetPosition(Vector<float>(w / 2.0f, GetLineY(static_cast<int>(i)) + m_SurfaceOffset));
  }
  return true;
}

void CBarrierEffect::Update() {
  CLevel* level = GetLevel();
  if (IsFinished() || !level) return;
  // Tested before the bounces, so the effect outlives its last barrier by one update.
  if (m_BarriersLeft <= 0) {
    SetFinished(true);
    if (!m_LineSystems.empty()) {
      // A copy goes to the level, because the line systems belong to this effect. With emission
      // paused, only the particles already out remain to be seen.
      CCompositeParticleSystemPtrT leftover(new CCompositeParticleSystem(*m_LineSystems.front()));
      leftover->PauseEmission(true);
      leftover->HideStaticSystems(true);
      leftover->SetLayer(kLeftoverLayer);
      level->AddParticleSystem(leftover);
    }
    return;
  }
  if (m_Icon) m_Icon->SetValue(static_cast<float>(m_BarriersLeft));

  const float h = LevelHeight();
  // Set whenever the topmost line may have moved. With 3 barriers left and the default geometry,
  // top is 2 x 70 + 100 = 240; after a bounce 2 are left and the next ball in the same update is
  // tested against 170.
  bool stale = true;
  float top = 0.0f;
  for (const CBallPtrT& ball : level->GetBalls()) {
    // Several balls can bounce in one update; stopping here keeps the count from going below zero.
    if (m_BarriersLeft <= 0) break;
    const float r = ball->GetDiameter() / 2.0f;
    if (stale) {
      top = static_cast<float>(GetShownLineCount() - 1) * m_Space + m_FirstHeight;
      stale = false;
    }
    const Vector<float> position = ball->GetPos();
    const Vector<float> velocity = ball->GetVel();
    // In a level 600 high, with top 240 and a radius of 10, a ball bounces once its centre is
    // below 350. Requiring downward motion lets a ball that has just been turned climb out without
    // spending another barrier.
    if (!(position.Y > h - top - r && velocity.Y > 0.0f)) continue;
    ball->SetDirection(velocity.X, -velocity.Y);
    if (m_Burst) {
      CCompositeParticleSystemPtrT burst(new CCompositeParticleSystem());
      burst->Load(*m_Burst);
      burst->AttachTimers(BonusTimer());
      burst->PauseEmission(true);
      burst->SetPosition(Vector<float>(position.X, h - top));
      burst->SetLayer(kBurstLayer);
      level->AddParticleSystem(burst);
    }
    --m_BarriersLeft;
    CPositionalSound::Instance().PlayAt(m_Sound, position);
    stale = true;
  }

  // Counted again after the bounces. Lines no longer shown are paused but still updated, so their
  // remaining particles can run out.
  const int shown = GetShownLineCount();
  for (std::size_t i = 0; i < m_LineSystems.size(); ++i) {
    m_LineSystems[i]->Update();
    m_LineSystems[i]->PauseEmission(static_cast<int>(i) >= shown);
  }
}

void CBarrierEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !GetLevel()) return;
  const float w = LevelWidth();
  const int shown = GetShownLineCount();
  for (int i = 0; i < shown; ++i) {
    const float y = GetLineY(i);
    // Guards the division below. The picture is stretched across the level and keeps its height:
    // 200 wide in a level 800 wide gives a horizontal scale of 4.
    if (m_ImageSize.X > 0.0f) {
      renderer->PushState();
      renderer->ApplyMatrix(wz::misc::MatrixScale(w / m_ImageSize.X, 1.0f) *
                            wz::misc::MatrixTranslation(0.0f, y + m_ImageOffset.Y));
      m_Image.Draw(renderer);
      renderer->PopState();
    }
    if (wz::core::IsDebugRender()) {
      renderer->RenderLine(Vector<float>(0.0f, y), Vector<float>(w, y), wz::graphics::Color(0, 255, 0, 255));
    }
  }
  // Goes through the hidden lines too, so particles left from a spent line stay visible until they
  // are gone.
  for (const CCompositeParticleSystemPtrT& system : m_LineSystems) system->Render(renderer);
}

void CBarrierEffect::OnDetach() {
  CLevel* level = GetLevel();
  if (m_Icon && level) level->GetBonusIconsPanel()->HideIcon(m_Icon);
}

}  // namespace q5
