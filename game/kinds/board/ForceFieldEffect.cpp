/*
 * Two walls above a board are run from a clock that counts down: Load sets the scaled time while
 * the clock is still paused, OnAttach lets it go, and Update ends the effect once nothing is left.
 * Attaching either hands the time to a running field of the same name or fixes the emitter size
 * from where the board stands at that moment. An update steers the balls first and then places the
 * emitters by the board's current edges; PreDraw1 takes the pictures from the same edges. Without
 * a board, nothing is steered or drawn.
 */
#include "game/kinds/board/ForceFieldEffect.h"

#include <cmath>
#include <cwctype>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Board.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const CEffectKindRegistrar<CForceFieldlEffect> g_ForceFieldlEffectRegistrar(L"force_field_effect");

// Up to four numbers separated by blanks; a missing or unreadable one (or one that is not finite)
// stays 0, the latter logged.
void ReadFourFloats(const wz::core::CSettingsGroup& group, const wchar_t* key, float (&out)[4]) {
  const std::wstring& text = group.GetValue(key);
  std::size_t at = 0;
  // The array is filled by position, so "10 0 -10" gives 10, 0, -10 and 0.
  for (float& value : out) {
    value = 0.0f;
    while (at < text.size() && std::iswspace(text[at])) ++at;
    const std::size_t begin = at;
    while (at < text.size() && !std::iswspace(text[at])) ++at;
    // At the end of the text this goes on to the next slot instead of leaving the loop, because
    // the remaining slots must still be set to 0.
    if (begin == at) continue;
    const float read = wz::core::StringToFloat(text.substr(begin, at - begin));
    if (std::isfinite(read)) {
      value = read;
    } else {
      wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"CForceFieldlEffect: \"%s\" holds \"%s\": read as 0", key,
                          text.c_str());
    }
  }
}

}  // namespace

// The countdown is an unnamed child of the bonus timer, so this effect can pause and set it alone.
// It is paused at once, so that no lifetime is used up before OnAttach.
CForceFieldlEffect::CForceFieldlEffect(const std::wstring& name)
    : CBoardEffect(name),
      m_LeftParticles(new CCompositeParticleSystem()),
      m_RightParticles(new CCompositeParticleSystem()) {
  wz::core::CTimer* parent = BonusTimer();
  m_Timer = parent ? parent->AttachTimer(std::wstring()) : nullptr;
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
}

CBoard* CForceFieldlEffect::GetBoard() const { return dynamic_cast<CBoard*>(GetOwner()); }

// Without a timer this is 0, which makes the first Update finish the effect.
float CForceFieldlEffect::GetRemainingTime() const { return m_Timer.Get() ? m_Timer.Get()->GetTime() : 0.0f; }

void CForceFieldlEffect::AddRemainingTime(float ms) {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->SetTime(SaturatingAdd(timer->GetTime(), ms));
}

bool CForceFieldlEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"field_image_offset")) m_FieldImageOffset = ReadEffectVector(group, L"field_image_offset");
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");

  // The texture has to be set before the size is read, since PreDraw1 stretches and places the
  // walls by that size.
  m_FieldImage.SetTexture(group.GetValue(L"field_image_id"), true);
  if (wz::core::CTimer* parent = BonusTimer()) m_FieldImage.ReparentTimer(parent);
  m_FieldImageSize = Vector<float>(m_FieldImage.GetRect().Width, m_FieldImage.GetRect().Height);

  if (group.IsValue(L"field_particle_system_width"))
    m_ParticleSystemWidth = ReadEffectFloat(group, L"field_particle_system_width");
  if (group.IsValue(L"field_particle_offsets")) ReadFourFloats(group, L"field_particle_offsets", m_ParticleOffsets);

  if (wz::core::CTimer* timer = m_Timer.Get()) {
    // With "time" at 10000 and a coefficient of 1.5 the clock starts at 15000 ms. The factor of -1
    // below makes it run down towards 0, the value Update waits for.
    timer->SetTime(ReadEffectFloat(group, L"time") * GetDifficultyConstant(L"green_bonuses_koef"));
    timer->SetK(-1.0f);
  }

  // A negative width is raised to 0, so the zone beside a wall is never narrower than the ball's
  // radius.
  if (group.IsValue(L"border_width")) m_BorderWidth = std::max(ReadEffectFloat(group, L"border_width"), 0.0f);
  if (group.IsValue(L"ball_rotation_speed")) m_BallRotationSpeed = ReadEffectFloat(group, L"ball_rotation_speed");

  const std::wstring& systemId = group.GetValue(L"field_particle_system");
  if (const wz::core::CSettingsGroup* element =
          wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", systemId)) {
    // Both walls load the same definition; OnAttach gives them opposite angles. When the id
    // matches no definition, neither system is loaded.
    for (CCompositeParticleSystem* system : {m_LeftParticles.get(), m_RightParticles.get()}) {
      system->Load(*element);
      system->AttachTimers(BonusTimer());
    }
  }
  return CBoardEffect::Load(group);
}

bool CForceFieldlEffect::OnAttach() {
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(false);
  CBoard* board = GetBoard();
  if (!board) {
    wz::core::LogPrintW(wz::core::GetScriptLog(), 20, L"CForceFieldlEffect: \"%s\" refused: it acts only on a board",
                        GetName().c_str());
    return false;
  }
  // A running field of the name takes this one's time; one that has finished already is passed
  // over, since it leaves at the board's next update and the time with it.
  for (const CEffectPtrT& listed : board->GetEffects()) {
    // An empty name never matches, so unnamed fields run side by side instead of merging.
    if (listed.get() == this || listed->IsFinished() || GetName().empty() || listed->GetName() != GetName()) continue;
    if (auto* running = dynamic_cast<CForceFieldlEffect*>(listed.get())) {
      // If the running field has 4000 ms left and this one brings 15000, the running one goes on
      // with 19000, while this one is marked finished and refused.
      running->AddRemainingTime(GetRemainingTime());
      SetFinished(true);
      return false;
    }
  }
  ShowIcon();
  const Vector<float> position = board->GetPos();
  const Vector<float> size = board->GetSize();
  const float* o = m_ParticleOffsets;
  // The offsets are left, top, right and bottom shifts of the emitter's edges. With a width of 40,
  // offsets 4, 10, -4, -20 and the board's top at 690, the size is 40 - 4 - 4 = 32 by 690 - 10 -
  // 20 = 660.
  m_EmitterSize = Vector<float>(m_ParticleSystemWidth - o[0] + o[2], (position.Y - size.Y / 2.0f) - o[1] + o[3]);
  m_LeftParticles->SetEmitterAngle(1.57f);
  m_RightParticles->SetEmitterAngle(-1.57f);
  m_LeftParticles->SetEmitterParam(m_EmitterSize);
  m_RightParticles->SetEmitterParam(m_EmitterSize);
  return true;
}

void CForceFieldlEffect::Update() {
  if (GetRemainingTime() <= 0.0f) {
    SetFinished(true);
    return;
  }
  // The clock is in milliseconds; the icon is given seconds.
  SetIconValue(GetRemainingTime() / 1000.0f);
  CBoard* board = GetBoard();
  if (!board) return;
  ActOnBalls(*board, m_Timer.Get() ? m_Timer.Get()->GetFrameDelta() : 0.0f);

  const float left = board->GetPos().X - board->GetSize().X / 2.0f;
  const float right = board->GetPos().X + board->GetSize().X / 2.0f;
  const float a = m_ParticleOffsets[0];
  const float b = m_ParticleOffsets[1];
  const Vector<float>& e = m_EmitterSize;
  // Half the emitter size is added to get from its edge to its centre. With a size of 32 by 660
  // and offsets 4 and 10, the left centre lies 21 to the right of the board's left end, at a
  // height of 10 + 330 = 340.
  m_LeftParticles->SetPosition(Vector<float>(left + 1.0f + a + e.X / 2.0f, b + e.Y / 2.0f));
  m_RightParticles->SetPosition(Vector<float>(right - a - e.X / 2.0f, b + e.Y / 2.0f));
  m_LeftParticles->Update();
  m_RightParticles->Update();
}

// Handles each ball by its centre and its velocity at the start of the pass. Moving into a wall
// flips the horizontal part at once; moving along or away from it only sets a target diagonal, and
// the turning step at the end of the loop brings the ball nearer to it.
void CForceFieldlEffect::ActOnBalls(const CBoard& board, float dt) {
  const CLevel* level = board.GetLevel();
  if (!level) return;
  const Vector<float> position = board.GetPos();
  const Vector<float> size = board.GetSize();
  const float left = position.X - size.X / 2.0f;
  const float right = position.X + size.X / 2.0f;
  const float top = position.Y - size.Y / 2.0f;
  // The countdown runs backwards: s is negative for a positive turning speed.
  const float s = m_BallRotationSpeed * dt / 1000.0f;
  for (const CBallPtrT& ball : level->GetBalls()) {
    if (ball->HasFlag(CBall::BallFlagStopped)) continue;
    const Vector<float> at = ball->GetPos();
    // Y grows downwards, so a smaller Y than the board's top means above the board. The
    // comparisons are strict: a centre exactly on an edge is outside.
    if (!(left < at.X && at.X < right && at.Y < top)) continue;
    const float half = ball->GetDiameter() / 2.0f;
    const Vector<float> velocity = ball->GetVel();
    const Vector<float> direction = ball->GetDirection();
    bool sound = false;
    bool turn = false;
    Vector<float> target;
    // The zone is measured from the ball's rim, not its centre. With the left edge at 100, a
    // diameter of 20 and a border of 50, it holds for centres left of 160.
    if (at.X < left + half + m_BorderWidth) {
      // Only a ball heading into the wall is flipped. Once it moves away, this test fails, so it
      // is not flipped back while still inside the zone.
      if (velocity.X < 0.0f) {
        ball->SetDirection(-velocity.X, velocity.Y);
        sound = true;
      } else if (velocity.Y != 0.0f) {
        // The target keeps the ball's vertical sense, so a rising ball goes on rising. A ball
        // moving exactly sideways has no such sense and is left alone.
        target = Vector<float>(1.0f, velocity.Y < 0.0f ? -1.0f : 1.0f);
        turn = true;
      }
    }
    if (at.X > right - half - m_BorderWidth) {
      if (velocity.X > 0.0f) {
        ball->SetDirection(-velocity.X, velocity.Y);
        sound = true;
      } else if (velocity.Y != 0.0f) {
        target = Vector<float>(-1.0f, velocity.Y < 0.0f ? -1.0f : 1.0f);
        turn = true;
      }
    }
    if (sound) CPositionalSound::Instance().PlayAt(m_Sound, at);
    // An infinite or undefined step would make the sine and cosine below undefined and spoil the
    // ball's direction.
    if (!turn || !std::isfinite(s)) continue;
    const float lengths = std::hypot(direction.X, direction.Y) * std::hypot(target.X, target.Y);
    // The dot product over both lengths gives the cosine; a direction of almost no length counts
    // as 0 to avoid dividing by it. The clamp below is needed because rounding can push the
    // quotient just past 1, where acos has no result.
    const float cosine = lengths < 0.0001f ? 0.0f : (direction.X * target.X + direction.Y * target.Y) / lengths;
    const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine)));
    if (s > angle) {
      ball->SetDirection(target.X, target.Y);
      continue;
    }
    // The sign of the cross product tells on which side the target lies. For a direction of (0,
    // -1) and a target of (1, -1) it is 1, so the last branch runs; at speed 1 and a frame delta
    // of -10 ms, s is -0.01 and the new direction is about (0.01, -1), leaning towards the target.
    const float c = direction.X * target.Y - direction.Y * target.X;
    const float cs = std::cos(s), sn = std::sin(s);
    if (c < 0.0f)
      ball->SetDirection(direction.X * cs - direction.Y * sn, direction.X * sn + direction.Y * cs);
    else
      ball->SetDirection(direction.X * cs + direction.Y * sn, direction.Y * cs - direction.X * sn);
  }
}

void CForceFieldlEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  CBoard* board = GetBoard();
  if (!renderer || !board) return;
  const Vector<float> position = board->GetPos();
  const Vector<float> size = board->GetSize();
  const float left = position.X - size.X / 2.0f;
  const float right = position.X + size.X / 2.0f;
  const float top = position.Y - size.Y / 2.0f;
  const float iw = m_FieldImageSize.X;
  const float ih = m_FieldImageSize.Y;
  const Vector<float>& offset = m_FieldImageOffset;
  // A picture without height would mean a division by zero, so it is skipped; the particle walls
  // are still drawn.
  if (ih > 0.0f) {
    const float k = (top + kExtraHeight) / ih;
    renderer->PushState();
    // The picture is scaled first and then moved. Mirroring makes it run leftwards from its
    // origin, so the shift includes its width to bring it back inside the left end. With the top
    // at 690 and a height of 350, k is 700 / 350 = 2.
    renderer->ApplyMatrix(wz::misc::MatrixScale(-1.0f, k) * wz::misc::MatrixTranslation(left + iw + offset.X, offset.Y));
    m_FieldImage.Draw(renderer);
    renderer->PopState();
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixScale(1.0f, k) *
                          wz::misc::MatrixTranslation(right - iw - offset.X + 1.0f, offset.Y));
    m_FieldImage.Draw(renderer);
    renderer->PopState();
  }
  if (wz::core::IsDebugRender()) {
    const wz::graphics::Color magenta = wz::graphics::Color::FromPacked(0xFFFF00FFu);
    renderer->RenderLine(Vector<float>(position.X - 25.0f, position.Y - 25.0f),
                         Vector<float>(position.X + 25.0f, position.Y + 25.0f), magenta);
    renderer->RenderLine(Vector<float>(position.X - 25.0f, position.Y + 25.0f),
                         Vector<float>(position.X + 25.0f, position.Y - 25.0f), magenta);
    const wz::graphics::Color green = wz::graphics::Color::FromPacked(0xFF00FF00u);
    // These lines show the bare border; the test in ActOnBalls also adds the ball's radius.
    for (float x : {left, left + m_BorderWidth, right, right - m_BorderWidth})
      renderer->RenderLine(Vector<float>(x, top), Vector<float>(x, 0.0f), green);
  }
  m_LeftParticles->Render(renderer);
  m_RightParticles->Render(renderer);
}

}  // namespace q5
