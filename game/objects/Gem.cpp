#include "game/objects/Gem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/data/Player.h"
#include "game/effects/EffectReaders.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/objects/FloatTextEffect.h"
#include "game/objects/LevelServices.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/InfoPanel.h"

using wz::misc::Matrix;
using wz::misc::Vector;

namespace q5 {

namespace {

constexpr int kGemGroup = 9;

const wz::core::CSettingsGroup& GemConstants() { return wz::core::GetConstants().GetChild(L"gems"); }

// The "game" timer. Particle systems hang their own timers straight under it: they destroy those
// with themselves, whereas a timer made only to parent them would stay behind in the tree.
wz::core::CTimer* GameTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"game") : nullptr;
}

wz::core::CTimer* NewGameTimer() {
  wz::core::CTimer* game = GameTimer();
  return game ? game->AttachTimer(L"") : nullptr;
}

// The catch burst's description, kept (as a copy, so a settings reload cannot leave it dangling)
// from the first gem that finds it.
wz::core::SettingsGroupPtrT& CatchBurst() {
  static wz::core::SettingsGroupPtrT burst;
  return burst;
}

void FindCatchBurst() {
  wz::core::SettingsGroupPtrT& burst = CatchBurst();
  if (burst) return;
  const std::wstring& id = GemConstants().GetChild(L"effects").GetValue(L"apply_effect");
  if (id.empty()) return;
  const wz::core::CSettingsGroup* found = wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", id);
  if (!found) return;
  burst.reset(new wz::core::CSettingsGroup());
  found->CopyTo(*burst);
}

}  // namespace

CGem::CGem(const std::wstring& textureId, float size) : m_Clock(NewGameTimer()), m_Trail(new CCompositeParticleSystem()) {
  if (wz::core::CTimer* clock = m_Clock.Get()) clock->SetTime(0.0f);
  m_Light = MakeBallLight();
  m_LightControl = dynamic_cast<IBallLight*>(m_Light.get());
  SetLayer(350);
  const wz::core::CSettingsGroup& constants = GemConstants();
  m_Gravity = ReadFloatAttribute(constants.GetChild(L"accelerations"), L"grav_force");
  m_DefaultSize = ReadFloatAttribute(constants.GetChild(L"sizes"), L"def_size");
  m_SizeChangeTime = ReadFloatAttribute(constants.GetChild(L"delays"), L"to_def_size_transform_delay");
  const wz::core::CSettingsGroup& light = constants.GetChild(L"light");
  m_LightControl->SetBallLightColor(wz::graphics::Color::FromString(light.GetValue(L"color")));
  const float inner = ReadFloatAttribute(light, L"inner_circle");
  m_LightControl->SetBallLightRadii(inner, std::max(inner, ReadFloatAttribute(light, L"outer_circle")));
  // A size from outside that is not finite counts as none.
  m_InitialSize = size > 0.0f && std::isfinite(size) ? size : m_DefaultSize;
  m_Size = m_InitialSize;
  GetBody().SetSphere(m_Size);
  GetBody().RaiseFlag(CPhysicsBody::FlagUndamped);
  GetBody().SetGroup(kGemGroup);
  m_Image.SetTexture(textureId, true);
  m_Image.ReparentTimer(m_Clock.Get() ? m_Clock.Get()->GetParent() : nullptr);
  m_Image.SetRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size, m_Size));
  FindCatchBurst();
}

CGem::~CGem() {
  // Effects leave first, while the whole object is there to hand things over to its level.
  RemoveAllEffects();
  if (GetLevel() && m_Light) m_Light->SetDead(true);
}

void CGem::Restart(const wz::core::CSettingsGroup* description) {
  if (!description)
    description = wz::core::GetEffectsSettings().GetChildByAttributeRef(L"composite_particle", L"id", L"GemTrail");
  if (description) m_Trail->Load(*description);
  m_Trail->SetPosition(GetPos());
  m_Trail->AttachTimers(GameTimer());
}

void CGem::Update() {
  const wz::core::CTimer* clock = m_Clock.Get();
  const float t = clock ? clock->GetTime() : 0.0f;
  m_Size = m_DefaultSize;
  if (m_SizeChangeTime > t && m_SizeChangeTime > 0.001f)
    m_Size = m_InitialSize + (m_DefaultSize - m_InitialSize) * t / m_SizeChangeTime;
  GetBody().Resize(Vector<float>(m_Size, m_Size));
  m_Image.SetRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size, m_Size));
  const float delta = clock ? clock->GetFrameDelta() : 0.0f;
  GetBody().AddImpulseAtPos(Vector<float>(0.0f, m_Gravity * delta / 1000.0f), GetBody().GetPosition());

  ILevelServices* services = ILevelServices::Of(GetLevel());
  const float r = GetBody().GetSize().X / 2.0f;
  if (services) {
    const float width = services->GetRect().Width;
    Vector<float> p = GetPos();
    if (p.X <= r) {
      SetPos(r, p.Y);
      const Vector<float> v = GetVelocity();
      SetVelocity(-v.X, v.Y);
    }
    p = GetPos();
    if (p.X >= width - r) {
      SetPos(width - r, p.Y);
      const Vector<float> v = GetVelocity();
      SetVelocity(-v.X, v.Y);
    }
    p = GetPos();
    if (p.Y <= r) {
      SetPos(p.X, r);
      const Vector<float> v = GetVelocity();
      SetVelocity(v.X, -v.Y);
    }
  }
  if (GetVelocity().Y > 0.0f && !m_HelpTried) {
    m_HelpTried = true;
    ShowGemBubbleHelp(GetPos(), Vector<float>(m_Size, m_Size),
                      std::to_wstring(CDifficulty::Instance().GetValue(L"gems_for_getting_life")));
  }
  const Vector<float> position = GetPos();
  if (services) {
    // The light joins the level with the gem's first frame there, where it is placed.
    if (!m_LightAdded) {
      m_LightAdded = true;
      services->AddLight(m_Light);
    }
    const wz::misc::Rect<float>& rect = services->GetRect();
    if (position.Y >= rect.Y + rect.Height + r) {
      SetDead(true);
      return;
    }
  }
  m_Trail->SetPosition(position);
  m_Trail->Update();
  m_Light->SetPosPair(position);
}

void CGem::OnBoardEnter(CLevelObject* /*board*/) {
  if (IsDead()) return;
  if (ILevelServices* services = ILevelServices::Of(GetLevel())) {
    const wz::core::CSettingsGroup& constants = GemConstants();
    const std::wstring& forCatch = constants.GetChild(L"score").GetValue(L"for_catch");
    CInfoPanel::ShowText(constants.GetChild(L"information_effect").GetValue(L"text"), forCatch);
    services->RestartGemCatchEffects();
    CPlayer& player = services->GetPlayer();
    // A player without a window adds the lives bought at once; the message is shown here then.
    if (player.SetGems(player.GetGems() + 1, true) > 0 && !player.GetOwner()) CInfoPanel::Show(GetGemLifeMessage());
    CPositionalSound::Instance().PlayAt(constants.GetChild(L"sounds").GetValue(L"sound_on_catch"), GetPos());
    if (const wz::core::SettingsGroupPtrT& burst = CatchBurst()) {
      CCompositeParticleSystemPtrT system(new CCompositeParticleSystem());
      system->Load(*burst);
      system->AttachTimers(GameTimer());
      system->SetLayer(GetLayer());
      system->SetPosition(GetPos());
      services->AddParticleSystem(system);
    }
    const wz::core::CSettingsGroup& text = constants.GetChild(L"text_effect");
    ShowFloatText(*services, text.GetValue(L"text"), GetPos(), wz::graphics::Color::FromString(text.GetValue(L"color")));
    player.SetScore(SaturatingAdd(player.GetScore(), ReadIntAttribute(constants.GetChild(L"score"), L"for_catch")));
  }
  SetDead(true);
}


void CGem::OnRemove() {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  // Its light leaves the level with it, also while something still holds the gem.
  m_Light->SetDead(true);
  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*m_Trail));
  copy->PauseEmission(true);
  copy->HideStaticSystems(true);
  copy->SetLayer(GetLayer());
  services->AddParticleSystem(copy);
}

void CGem::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const Vector<float> p = GetPos();
  if (wz::core::IsDebugRender())
    wz::graphics::RenderCircle(renderer, p.X, p.Y, m_Size / 2.0f, 20, wz::graphics::Color(255, 255, 255, 255));
  Matrix<float> world;
  GetBody().GetTransform(world);
  renderer->PushState();
  renderer->ApplyMatrix(world);
  m_Image.Draw(renderer);
  DrawImage(renderer, m_Image, wz::misc::MatrixInvert(world), 1.0f, nullptr, nullptr);
  renderer->PopState();
  m_Trail->Render(renderer);
}

void CGem::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  // The image is drawn at its own size (its rectangle follows the gem's size), so the scale is
  // the body's size over that, not over its texture's: against the texture the shadow of a gem
  // grown or shrunk would be scaled twice.
  const wz::misc::Rect<float>& size = m_Image.GetRect();
  if (!(size.Width > 0.0f) || !(size.Height > 0.0f) || m_Image.GetTextureSize().X <= 0) return;
  const Vector<float> body = GetBody().GetSize();
  Matrix<float> world;
  GetBody().GetTransform(world);
  const Matrix<float> m = wz::misc::MatrixScale(body.X / size.Width, body.Y / size.Height) * world;
  renderer->PushState();
  renderer->ApplyMatrix(m);
  DrawImageShadow(renderer, m_Image, m);
  renderer->PopState();
}

}  // namespace q5
