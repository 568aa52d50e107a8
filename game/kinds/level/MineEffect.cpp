/*
 * Lays mines under the balls and blows them up when their fuses run out. The setter sits on the
 * board, turns mouse presses into mines and spends its ammo; each mine it adds to the level runs
 * its own fuse and then adds an explosion to its own owner. A level effect shared by the setter
 * and its mines steps one particle picture, which each mine draws at its own place. Mines count
 * themselves in and out of that effect, and the setter reports its own departure, so the effect
 * knows when to finish.
 */
#include "game/kinds/level/MineEffect.h"

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/level/PositionalSound.h"
#include "game/level/SoundChannel.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

void DrawCross(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& at, std::uint32_t argb) {
  const wz::graphics::Color colour = wz::graphics::Color::FromPacked(argb);
  renderer->RenderLine(at + wz::misc::Vector<float>(-25, -25), at + wz::misc::Vector<float>(25, 25), colour);
  renderer->RenderLine(at + wz::misc::Vector<float>(-25, 25), at + wz::misc::Vector<float>(25, -25), colour);
}

const CEffectKindRegistrar<CMineSetterEffect> g_MineSetterEffectRegistrar(L"mine_effect");

}  // namespace

// --- the level effect ---

CMineLevelEffect::CMineLevelEffect(const std::wstring& particleId) : CEffect(L"mine_level_effect") {
  // An empty or unknown id leaves the picture unloaded, but the effect still counts mines and
  // finishes by the same rule.
  const wz::core::CSettingsGroup* element = particleId.empty() ? nullptr : FindEffectDefinition(particleId);
  if (!element) return;
  m_Picture.Load(*element);
  m_Picture.AttachTimers(BonusTimer());
  // The picture must stay at the origin: each mine shifts the renderer by its own position before
  // drawing it, and any offset here would be added to that.
  m_Picture.SetPosition(wz::misc::Vector<float>());
  // Run ahead so that the first mine shows particles already under way instead of an empty start.
  m_Picture.Advance(2000.0f, 100.0f);
}

void CMineLevelEffect::Update() {
  m_Picture.Update();
  // Both conditions are needed: a setter that has laid nothing yet has a count of 0, and mines
  // that outlast their setter still need the picture stepped.
  if (m_SetterGone && m_MineCount <= 0) SetFinished(true);
}

// --- the mine ---

CMineSetterEffect::CMineEffect::CMineEffect(const CMineLevelEffectPtrT& levelEffect, const CMineSetterEffect& setter,
                                            const wz::misc::Vector<float>& position, const std::wstring& name)
    : CEffect(name),
      m_LevelEffect(levelEffect),
      m_Fuse(NewPausedBonusChild()),
      m_Position(position),
      m_ExplosionId(setter.m_ExplosionId),
      m_FuseTime(setter.m_FuseTime),
      m_Texture(setter.m_MineTexture),
      m_SetSound(setter.m_SetSound),
      m_WorkSound(setter.m_WorkSound) {
  // Paired with RemoveMine in the destructor, so a finished mine goes on counting until its last
  // reference is dropped.
  if (m_LevelEffect) m_LevelEffect->AddMine();
  if (m_Texture && !m_Texture->GetFrames().empty())
    m_Frame = wz::misc::Rect<float>(0.0f, 0.0f, static_cast<float>(m_Texture->GetWidth()),
                                    static_cast<float>(m_Texture->GetHeight()));
}

CMineSetterEffect::CMineEffect::~CMineEffect() {
  if (m_LevelEffect) m_LevelEffect->RemoveMine();
}

float CMineSetterEffect::CMineEffect::GetFuseLeft() const {
  const wz::core::CTimer* fuse = m_Fuse.Get();
  return fuse ? fuse->GetTime() : 0.0f;
}

bool CMineSetterEffect::CMineEffect::IsWorking() const { return m_Working && m_Working->GetHandle() != 0; }

bool CMineSetterEffect::CMineEffect::OnAttach() {
  if (wz::core::CTimer* fuse = m_Fuse.Get()) {
    fuse->SetTime(m_FuseTime);
    // The rate of -1 makes the fuse run down: set to 3000, it reaches 0 after 3000 ms of its
    // parent timer. The timer was made paused, so it is released only once time and rate are in
    // place.
    fuse->SetK(-1.0f);
    fuse->Pause(false);
  }
  CPositionalSound::Instance().PlayAt(m_SetSound, m_Position);
  CPositionalSound::Instance().StartChannel(m_Working, m_WorkSound, m_Position);
  return true;
}

void CMineSetterEffect::CMineEffect::Update() {
  // GetFuseLeft gives 0 when there is no timer, so such a mine goes off at its first update
  // instead of staying for good.
  if (GetFuseLeft() > 0.0f) return;
  const wz::core::CSettingsGroup* element = m_ExplosionId.empty() ? nullptr : FindEffectDefinition(m_ExplosionId);
  if (element && GetOwner()) {
    CSoundChannel::Stop(m_Working);
    CExplosionEffectPtrT explosion(new CExplosionEffect(std::wstring()));
    explosion->Load(*element);
    // Position and layer are set after Load, so nothing read from the element can replace them.
    explosion->SetPos(m_Position);
    explosion->SetParticleLayer(235.0f);
    GetOwner()->AddEffect(explosion);
  }
  SetFinished(true);
}

void CMineSetterEffect::CMineEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  if (IsDebugRenderOn()) DrawCross(renderer, m_Position, 0xFFFFFFFFu);
  if (m_Texture) {
    // The frame is looked up by the time left, which falls as the fuse burns. The picture is
    // centred on the mine: a 40 by 30 texture at (100, 100) is drawn from (80, 85).
    if (const wz::graphics::CTexture* frame = m_Texture->GetTexture(GetFuseLeft()))
      renderer->RenderTexture(frame, m_Position.X - m_Frame.Width / 2.0f, m_Position.Y - m_Frame.Height / 2.0f,
                              wz::graphics::Color(255, 255, 255, 255));
  }
  if (m_LevelEffect) {
    // The saved state keeps this mine's shift from reaching whatever is drawn next.
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_Position.X, m_Position.Y));
    m_LevelEffect->GetPicture().Render(renderer);
    renderer->PopState();
  }
}

// --- the setter ---

CMineSetterEffect::CMineSetterEffect(const std::wstring& name) : CBoardEffect(name), m_Reload(NewPausedBonusChild()) {
  SetOrder(100);
}

CMineSetterEffect::~CMineSetterEffect() = default;

bool CMineSetterEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"set_mine_sound")) m_SetSound = group.GetValue(L"set_mine_sound");
  if (group.IsValue(L"work_mine_sound")) m_WorkSound = group.GetValue(L"work_mine_sound");
  if (group.IsValue(L"mine_particle_system")) m_ParticleId = group.GetValue(L"mine_particle_system");
  ReadIntAttribute(group, L"ammo", m_Ammo);
  ReadFloatAttribute(group, L"reload_delay", m_ReloadDelay);
  if (group.IsValue(L"explosion_effect")) m_ExplosionId = group.GetValue(L"explosion_effect");
  ReadFloatAttribute(group, L"mine_time", m_FuseTime);
  const std::wstring& texture = group.GetValue(L"mine_texture_id");
  const wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_MineTexture = resources && !texture.empty() ? resources->GetTexture(texture) : nullptr;
  // The timer is filled here but stays paused until OnAttach, so no reload time runs before the
  // setter is on the board.
  if (wz::core::CTimer* reload = m_Reload.Get()) reload->SetTime(m_ReloadDelay);
  m_BallImage.SetTexture(group.GetValue(L"mine_ball_image"), true);
  m_BallImageSize = wz::misc::Vector<float>(m_BallImage.GetRect().Width, m_BallImage.GetRect().Height);
  return CBoardEffect::Load(group);
}

CLevel* CMineSetterEffect::BoardLevel() const {
  auto* board = dynamic_cast<CLevelObject*>(GetOwner());
  return board ? board->GetLevel() : nullptr;
}

float CMineSetterEffect::GetReloadTime() const {
  const wz::core::CTimer* reload = m_Reload.Get();
  return reload ? reload->GetTime() : 0.0f;
}

bool CMineSetterEffect::OnAttach() {
  if (wz::core::CTimer* reload = m_Reload.Get()) reload->Pause(false);
  if (CEffectOwner* board = GetOwner(); board && !GetName().empty()) {
    for (const CEffectPtrT& listed : board->GetEffects()) {
      // Finished setters are passed over, since charges given to one would be lost with it. A
      // running setter with 2 charges that meets a new one with 3 goes on with 5, and the new one
      // is refused before it makes an icon or a level effect. A setter without a name never
      // merges.
      if (listed.get() == this || listed->IsFinished() || listed->GetName() != GetName()) continue;
      auto* running = dynamic_cast<CMineSetterEffect*>(listed.get());
      if (!running) continue;
      running->m_Ammo = SaturatingAdd(running->m_Ammo, m_Ammo);
      SetFinished(true);
      return false;
    }
  }
  ShowIcon();
  m_LevelEffect = new CMineLevelEffect(m_ParticleId);
  if (CLevel* level = BoardLevel()) level->AddEffect(m_LevelEffect);
  return true;
}

void CMineSetterEffect::OnDetach() {
  // The pointer is null when OnAttach refused this setter. Otherwise the level effect is only
  // told, not finished, because mines still burning draw its picture.
  if (m_LevelEffect) m_LevelEffect->SetSetterGone();
  CBoardEffect::OnDetach();
}

void CMineSetterEffect::OnMouseDown(const wz::misc::Vector<int>& /*position*/) { m_TriggerHeld = true; }

void CMineSetterEffect::OnMouseUp(const wz::misc::Vector<int>& /*position*/) { m_TriggerHeld = false; }

void CMineSetterEffect::Update() {
  // Checked before laying, so the setter that spends its last charge stays for the rest of that
  // update and finishes at the next one.
  if (m_Ammo <= 0) {
    SetFinished(true);
    return;
  }
  SetIconValue(static_cast<float>(m_Ammo));
  // The reload time must be strictly above the delay; a timer standing exactly at it has to
  // advance first.
  if (!m_TriggerHeld || !(GetReloadTime() > m_ReloadDelay)) return;
  CLevel* level = BoardLevel();
  if (!level) return;
  bool seen = false;
  bool laid = false;
  // Adding a mine to the level changes no ball list.
  for (const CBallPtrT& ball : level->GetBalls()) {
    // A held ball lays nothing but still counts as seen, which restarts the reload. With three
    // balls, one of them held, two mines are laid for one charge; with all of them held, no charge
    // is spent but the delay starts again. With no balls at all the reload is left alone, so a
    // later update can lay at once.
    if (ball->HasFlag(CBall::BallFlagStopped)) {
      seen = true;
      continue;
    }
    level->AddEffect(CEffectPtrT(new CMineEffect(m_LevelEffect, *this, ball->GetPos(), L"mine_effect")));
    laid = true;
  }
  if (laid) --m_Ammo;
  if ((seen || laid) && m_Reload.Get()) m_Reload.Get()->SetTime(0.0f);
}

wz::misc::Rect<float> CMineSetterEffect::BallImageRect(const CBall& ball) const {
  const float giant = CBall::GetSizeValue(4);
  if (!(giant > 0.0f)) return wz::misc::Rect<float>();
  // For an 80 by 60 image and a ball half the giant size, s is 0.5 and the result is 40 by 30,
  // starting 20 left of and 20 above the ball's centre.
  const float s = ball.GetDiameter() / giant;
  const wz::misc::Vector<float> at = ball.GetPos();
  // The width serves both offsets, as the picture has always been placed.
  const float offset = s * m_BallImageSize.X / 2.0f;
  return wz::misc::Rect<float>(at.X - offset, at.Y - offset, s * m_BallImageSize.X, s * m_BallImageSize.Y);
}

void CMineSetterEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || m_Ammo <= 0) return;
  const bool debug = IsDebugRenderOn();
  if (debug) {
    if (auto* board = dynamic_cast<CLevelObject*>(GetOwner())) DrawCross(renderer, board->GetPos(), 0xFFFF0000u);
  }
  CLevel* level = BoardLevel();
  if (!level) return;
  for (const CBallPtrT& ball : level->GetBalls()) {
    if (debug) DrawCross(renderer, ball->GetPos(), 0xFFFFFFFFu);
    if (!m_BallImage.GetTexture()) continue;
    const wz::misc::Rect<float> place = BallImageRect(*ball);
    // Guards the division below: the place is empty when the giant size is not above 0, and an
    // image without width would divide by zero.
    if (!(place.Width > 0.0f) || !(m_BallImageSize.X > 0.0f)) continue;
    // The scale is read back from the placed width. The image is then drawn at its full size from
    // the origin, and the matrix does the shrinking and placing.
    const float s = place.Width / m_BallImageSize.X;
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixScale(s, s) * wz::misc::MatrixTranslation(place.X, place.Y));
    m_BallImage.Draw(renderer, wz::misc::Rect<float>(0.0f, 0.0f, m_BallImageSize.X, m_BallImageSize.Y));
    renderer->PopState();
  }
}

}  // namespace q5
