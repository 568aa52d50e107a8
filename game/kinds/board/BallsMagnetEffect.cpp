/*
 * Draws balls towards the board while a mouse button is held, until the charge is used up. The
 * mouse handlers switch m_Active and the sound, Update drains the charge and steers the balls
 * above a height limit through TurnBallTowards, and PostDraw1 draws the particle effect on those
 * same balls and a magnet picture at both ends of the board. The target is the board's position,
 * not the cursor's. Attaching ends a ball catcher and passes the charge to a magnet of the same
 * name if the board has one.
 */
#include "game/kinds/board/BallsMagnetEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/AimBallEffect.h"
#include "game/kinds/BonusClock.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/level/SoundChannel.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::MatrixScale;
using wz::misc::MatrixTranslation;
using wz::misc::Vector;

const q5::CEffectKindRegistrar<CBallsMagnetEffect> g_BallsMagnetEffectRegistrar(L"balls_magnet_effect");

const wchar_t* const kExcluded[] = {L"ball_catcher_effect"};

void ReadIfPresent(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  // A missing key leaves the member at the value it had, so defaults survive a sparse description.
  if (element.IsValue(name)) out = ReadFloatAttribute(element, name);
}

void DrawCross(wz::graphics::CRenderer* renderer, const Vector<float>& at, float half,
               const wz::graphics::Color& colour) {
  renderer->RenderLine(Vector<float>(at.X - half, at.Y), Vector<float>(at.X + half, at.Y), colour);
  renderer->RenderLine(Vector<float>(at.X, at.Y - half), Vector<float>(at.X, at.Y + half), colour);
}

}  // namespace

CBallsMagnetEffect::CBallsMagnetEffect(const std::wstring& name)
    : CBoardEffect(name), m_Particles(new CCompositeParticleSystem()) {
  // This clock is read only for its frame delta; the charge is what runs out. It stays paused
  // until the effect is attached.
  if (wz::core::CTimer* parent = BonusTimer()) {
    m_Clock = parent->AttachTimer(std::wstring());
    m_Clock.Get()->Pause(true);
  }
}

// An effect destroyed while the button is down would otherwise leave its channel playing.
CBallsMagnetEffect::~CBallsMagnetEffect() { StopSound(); }

bool CBallsMagnetEffect::Load(const wz::core::CSettingsGroup& element) {
  m_Sound = element.GetValue(L"sound");
  m_EffectImageOffset = ReadVectorAttribute(element, L"effect_image_offset");
  // The diameter that PostDraw1 treats as scale 1 when it fits the particles to a ball.
  m_NormalBallSize = CBall::GetSizeValue(2);
  m_MagnetImage.SetTexture(element.GetValue(L"effect_image_magnet"), true);
  m_MagnetImage.ReparentTimer(BonusTimer());
  if (element.IsValue(L"effect_image_magnet_offset"))
    m_MagnetImageOffset = ReadVectorAttribute(element, L"effect_image_magnet_offset");
  ReadIfPresent(element, L"path_radius", m_PathRadius);
  if (!(m_PathRadius > 0.0f)) m_PathRadius = kDefaultPathRadius;
  ReadIfPresent(element, L"charge", m_Charge);
  ReadIfPresent(element, L"charge_use_speed", m_ChargeUseSpeed);
  ReadIfPresent(element, L"bottom_height_limit", m_BottomHeightLimit);
  // The particle description is optional: if none is found the system stays empty, and the pull
  // works without it.
  if (const wz::core::CSettingsGroup* system = wz::core::GetEffectsSettings().GetChildByAttributeRef(
          L"effect", L"id", element.GetValue(L"effect_system"))) {
    m_Particles->Load(*system);
    m_Particles->AttachTimers(BonusTimer());
    m_Particles->RestartAll();
    // Pre-warmed, so the picture is whole the first time it shows.
    m_Particles->Advance(2000.0f, 20.0f);
    // The system stays at the origin because PostDraw1 renders this one instance for several balls
    // and places it with matrices.
    m_Particles->SetPosition(Vector<float>(0.0f, 0.0f));
  }
  return CBoardEffect::Load(element);
}

bool CBallsMagnetEffect::OnAttach() {
  if (wz::core::CTimer* clock = m_Clock.Get()) clock->Pause(false);
  // Comes before the merge, so even a magnet that is refused ends the catcher.
  FinishEffectsByName(kExcluded, 1);
  CEffectOwner* owner = GetOwner();
  auto* other = owner ? dynamic_cast<CBallsMagnetEffect*>(owner->FindEffect(GetName())) : nullptr;
  if (other && other != this) {
    if (other->IsFinished()) {
      // It ran out this frame and has not left yet: it goes on with this one's charge.
      other->SetFinished(false);
      other->m_Charge = m_Charge;
    } else {
      // A magnet with 30 left that receives 50 goes on with 80, and the saturating sum keeps huge
      // values within range.
      other->m_Charge = SaturatingAdd(other->m_Charge, m_Charge);
    }
    SetFinished(true);
    return false;
  }
  // Gives the pull a target at once, in case the button is pressed before the mouse has moved.
  if (const CBoard* board = BoardOfEffect(*this)) m_AimPoint = TruncatedPoint(board->GetPos());
  return true;
}

void CBallsMagnetEffect::OnMouseMove(const Vector<int>& /*position*/) {
  const CBoard* board = BoardOfEffect(*this);
  if (!board) return;
  // The cursor position is ignored: the target and the sound both follow the board.
  m_AimPoint = TruncatedPoint(board->GetPos());
  CPositionalSound::Instance().MoveChannel(m_Channel, board->GetPos());
}

void CBallsMagnetEffect::OnMouseDown(const Vector<int>& /*position*/) {
  m_Active = true;
  const CBoard* board = BoardOfEffect(*this);
  CPositionalSound::Instance().StartChannel(m_Channel, m_Sound, board ? board->GetPos() : Vector<float>());
}

void CBallsMagnetEffect::OnMouseUp(const Vector<int>& /*position*/) {
  m_Active = false;
  StopSound();
}

// Reached on button release, on an empty charge and on destruction, so it can run when no sound is
// playing.
void CBallsMagnetEffect::StopSound() { CSoundChannel::Stop(m_Channel); }

bool CBallsMagnetEffect::IsAbovePullLimit(const CBall& ball) const {
  const CLevel* level = LevelOfEffect(*this);
  // Y grows downwards, so the limit is measured up from the level's bottom. In a level 600 high
  // with a limit of 100, a ball at y 500 is pulled and one at 501 is not. Without a level nothing
  // is pulled.
  return level && ball.GetPos().Y <= level->GetRect().Height - m_BottomHeightLimit;
}

void CBallsMagnetEffect::Update() {
  if (!m_IconShown) {
    m_IconShown = true;
    ShowIcon();
  }
  // Also not a number: a charge read from damaged data never pulls.
  if (!(m_Charge >= 1.0f)) {
    // The button may still be down at this point, so the sound cannot wait for OnMouseUp.
    StopSound();
    SetFinished(true);
    return;
  }
  SetIconValue(m_Charge);
  // The particles keep moving while the magnet is idle, so the effect is already in motion at the
  // next press.
  m_Particles->Update();
  if (!m_Active) return;
  const float delta = m_Clock.Get() ? m_Clock.Get()->GetFrameDelta() : 0.0f;
  // The use speed is charge per second: at 20, a frame of 16 ms costs 0.32. It is spent while the
  // button is held, even if no ball is within reach.
  m_Charge -= m_ChargeUseSpeed * delta / 1000.0f;
  const CLevel* level = LevelOfEffect(*this);
  if (!level) return;
  const Vector<float> target(static_cast<float>(m_AimPoint.X), static_cast<float>(m_AimPoint.Y));
  // This clock runs forwards, so the delta is negated: TurnBallTowards bends a ball towards the
  // target when the delta is negative.
  for (const CBallPtrT& ball : level->GetBalls())
    if (IsAbovePullLimit(*ball)) TurnBallTowards(*ball, target, m_PathRadius, -delta);
}

void CBallsMagnetEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = BoardOfEffect(*this);
  if (!renderer || IsFinished() || !board) return;
  const Vector<float> target(board->GetPos().X, board->GetPos().Y - board->GetDip());
  const Vector<float> size = board->GetSize();
  const CLevel* level = board->GetLevel();
  if (m_Active && level) {
    for (const CBallPtrT& ball : level->GetBalls()) {
      if (!IsAbovePullLimit(*ball)) continue;
      // Scales the effect with the ball: a diameter of 30 against a normal size of 20 gives 1.5. A
      // normal size of 0 falls back to no scaling.
      const float k = m_NormalBallSize > 0.0f ? ball->GetDiameter() / m_NormalBallSize : 1.0f;
      const Vector<float> p = ball->GetPos();
      const float dx = target.X - p.X;
      const float dy = target.Y - p.Y;
      const float length = std::hypot(dx, dy);
      // A ball sitting on the target has no direction to it, so straight down is used instead of
      // dividing by zero.
      const Vector<float> u = length > 0.0001f ? Vector<float>(dx / length, dy / length) : Vector<float>(0.0f, 1.0f);
      const Vector<float> offset = m_EffectImageOffset * k;
      renderer->PushState();
      renderer->ApplyMatrix(MatrixTranslation(p.X + offset.X, p.Y + offset.Y));
      // Together with the translation before it this amounts to a move to p, so the rotation that
      // follows turns about the ball's centre.
      renderer->ApplyMatrix(MatrixTranslation(-offset.X, -offset.Y));
      // Turns the effect along u. A target straight above, u = (0, -1), gives the identity matrix,
      // and one straight below, u = (0, 1), gives a half turn.
      renderer->ApplyMatrix(wz::misc::Matrix<float>(-u.Y, u.X, 0.0f, -u.X, -u.Y, 0.0f, 0.0f, 0.0f, 1.0f));
      renderer->ApplyMatrix(MatrixTranslation(offset.X, offset.Y));
      renderer->ApplyMatrix(MatrixScale(k, k));
      m_Particles->Render(renderer);
      renderer->PopState();
    }
  }
  // Held at its start while idle, so the picture's animation begins from the first moment at each
  // press.
  if (!m_Active) m_MagnetImage.SetTime(0.0f);
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(target.X - size.X / 2.0f + m_MagnetImageOffset.X,
                                          target.Y - size.Y / 2.0f + m_MagnetImageOffset.Y));
  m_MagnetImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(target.X + size.X / 2.0f - m_MagnetImageOffset.X,
                                          target.Y - size.Y / 2.0f + m_MagnetImageOffset.Y));
  // Mirrors the same picture for the right end, as its offset is mirrored in the translation
  // above.
  renderer->ApplyMatrix(MatrixScale(-1.0f, 1.0f));
  m_MagnetImage.Draw(renderer);
  renderer->PopState();
  if (!wz::core::IsDebugRender() || !level) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  const wz::graphics::Color yellow(255, 255, 0, 255);
  for (const CBallPtrT& ball : level->GetBalls()) DrawCross(renderer, ball->GetPos(), 10.0f, white);
  // The same height that IsAbovePullLimit tests, so balls on or above the yellow line are the ones
  // pulled.
  const float limit = level->GetRect().Height - m_BottomHeightLimit;
  renderer->RenderLine(Vector<float>(0.0f, limit), Vector<float>(level->GetRect().Width, limit), yellow);
  // A bar 4 units below the board, as long as the remaining charge: 50 left draws 50 units.
  renderer->RenderLine(Vector<float>(target.X - size.X / 2.0f, target.Y + size.Y / 2.0f + 4.0f),
                       Vector<float>(target.X - size.X / 2.0f + m_Charge, target.Y + size.Y / 2.0f + 4.0f), yellow);
  DrawCross(renderer, target, 10.0f, yellow);
}

}  // namespace q5
