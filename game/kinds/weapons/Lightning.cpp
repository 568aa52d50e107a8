/*
 * Draws lightning bolts and runs the strike that kills bricks along them. On attach the strike
 * records a line per ball and direction and adds to the level a separate effect that shows a bolt
 * on that line. From then on the two run on their own clocks: the bolt is only a picture, and
 * bricks are tested against the recorded lines. A bolt turns its end points into random strip rows
 * and an orientation, which drawing merely replays, so they must be laid out again whenever an end
 * moves. The emitter constants are file-level variables shared by the bolts.
 */
#include "game/kinds/weapons/Lightning.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/Ball.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Ties the id to the strike. The bolts that OnAttach adds carry the same string as their name, but
// they are CLightingDrawEffect objects built directly.
const CEffectKindRegistrar<CLightingEffect> g_LightingEffectRegistrar(L"lighting_effect");

// Read from Constants > "lighting" while the width is below 0.1.
float g_EmitterWidth = 0.0f;
float g_HundredPixEmission = 0.0f;

// Null when there is no time manager or no "bonus_main_timer", so every use of the result has to
// test the timer first. A bolt without a clock reads time 0, and its strips stand still.
wz::core::CTimer* NewBonusChild() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  return parent ? parent->AttachTimer(std::wstring()) : nullptr;
}

float Random01() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

// Reads into copies so that each constant is replaced only by a finite value. While the width
// stays below 0.1 the next bolt reads both again; from 0.1 up both are kept for the rest of the
// run.
void ReadLightingConstants() {
  if (g_EmitterWidth >= 0.1f) return;
  const wz::core::CSettingsGroup& group = wz::core::GetConstants().GetChild(L"lighting");
  float width = g_EmitterWidth;
  float emission = g_HundredPixEmission;
  ReadFloatAttribute(group, L"central_emiter_width", width);
  ReadFloatAttribute(group, L"central_emiter_hundred_pix_emission", emission);
  // A damaged value would spread through every bolt's emitter.
  if (std::isfinite(width)) g_EmitterWidth = width;
  if (std::isfinite(emission)) g_HundredPixEmission = emission;
}

bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Strictly between a and b, whichever is larger.
bool Between(float v, float a, float b) { return v > std::fmin(a, b) && v < std::fmax(a, b); }

}  // namespace

// --- the bolt ---

CLightingDraw::CLightingDraw(float startX, float startY, float endX, float endY)
    : m_Timer(NewBonusChild()), m_Start(startX, startY), m_End(endX, endY) {
  // The texture, the constants and the image rectangle have to come before BuildStrips and
  // PlacePathSystem, which take the strip width, the animation time and the emitter values from
  // them.
  m_Image.SetTexture(L"game_bonuses_lighting", true);
  ReadLightingConstants();
  m_ImageRect = m_Image.GetRect();
  BuildStrips();
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
  // The order of these ids fixes what the indexes mean in the rest of the class: 0 is placed at
  // the start, 1 at the end and 2 along the line.
  static const wchar_t* const kIds[3] = {L"lighting_start_effect", L"lighting_end_effect", L"lighting_path_effect"};
  for (int i = 0; i < 3; ++i) {
    m_Systems[i] = new CCompositeParticleSystem();
    m_Systems[i]->Load(wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", kIds[i]));
    wz::core::CTimeManager* time = wz::core::GetTimeManager();
    m_Systems[i]->AttachTimers(time ? time->GetTimer(L"bonus_main_timer") : nullptr);
  }
  m_Systems[0]->SetPosition(m_Start);
  m_Systems[1]->SetPosition(m_End);
  PlacePathSystem();
  // The clock was held while the particle systems loaded and starts from 0 here, so loading takes
  // nothing off the animation.
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(0.0f);
    timer->SetK(1.0f);
    timer->Pause(false);
  }
}

CLightingDraw::~CLightingDraw() = default;

float CLightingDraw::GetEmitterWidth() { return g_EmitterWidth; }
float CLightingDraw::GetHundredPixEmission() { return g_HundredPixEmission; }

// A length that is not finite counts as 0, which leaves the bolt without strips and the path
// system without emission instead of passing the bad value on.
float CLightingDraw::GetLength() const {
  const Vector<float> d = m_End - m_Start;
  const float length = std::hypot(d.X, d.Y);
  return std::isfinite(length) ? length : 0.0f;
}

float CLightingDraw::GetAngle() const {
  const Vector<float> d = m_End - m_Start;
  const float length = GetLength();
  float u = length < 0.0001f ? 0.0f : d.X / length;
  u = std::fmax(-1.0f, std::fmin(1.0f, u));
  const float k = -d.Y;
  const float a = std::acos(u);
  return k > 0.0f ? a : 6.283f - a;
}

const CCompositeParticleSystem* CLightingDraw::GetSystem(int index) const {
  return index >= 0 && index < 3 ? m_Systems[index].get() : nullptr;
}

float CLightingDraw::GetTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

// Each row is filled separately with random factors. For example, with a 100-wide image and a
// length of 250, a first factor of 1.0 leaves 150; the next must then be below 0.8 to leave more
// than 70, say 0.75; the last 75 is under 140 and becomes the closing strip with factor 0.75. A
// bolt shorter than 70 gets one strip squeezed to its length.
void CLightingDraw::BuildStrips() {
  m_Rows[0].clear();
  m_Rows[1].clear();
  const float length = GetLength();
  const wz::graphics::CAnimatedTexture* texture = m_Image.GetTexture();
  const float total = texture ? texture->GetAnimTime() : 0.0f;
  const float w = m_ImageRect.Width;
  // Without a strip width there is nothing to lay out; a bolt of length 0 has no strips and no
  // direction (the orientation stays the identity).
  m_Orientation = wz::misc::MatrixIdentity();
  if (!(length > 0.0f)) return;
  const Vector<float> d = m_End - m_Start;
  const float c = d.X / length;
  const float s = d.Y / length;
  m_Orientation = wz::misc::Matrix<float>(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
  if (!(w >= 1.0f) || !std::isfinite(w)) return;
  for (StripRow& row : m_Rows) {
    float pos = 0.0f;
    while (pos < length) {
      const float rest = length - pos;
      // A rest of at most the longest strip, or one no candidate can split leaving a shortest
      // strip behind (a factor of 0 would never move on), ends the row as its last strip. So
      // does the rest once the row holds kMaxStrips: far beyond any bolt in play, the float
      // position would stop moving and the row would grow for ever.
      float factor = rest / w;
      bool last = true;
      if (!(w * m_MaxFactor > rest) && row.size() + 1 < kMaxStrips) {
        // A rest just over the longest strip is hard to split: with 141 left and a width of 100
        // only factors below 0.71 pass. The tries are therefore bounded, and if all 100 fail the
        // whole rest becomes one strip of factor 1.41.
        for (int attempt = 0; attempt < 100; ++attempt) {
          const float f = m_MinFactor + Random01() * (m_MaxFactor - m_MinFactor);
          if (w * m_MinFactor < length - (w * f + pos)) {
            factor = f;
            last = false;
            break;
          }
        }
      }
      const float phase = Random01() * total;
      row.emplace_back(phase, factor);
      if (last) break;
      pos += factor * w;
    }
  }
}

// Needs the current ends. The emission grows with the length, so the density along the line stays
// the same: 250 pixels with a constant of 4 give a factor of 10. The emitter is centred on the
// midpoint and turned to the line's angle; with an end that is not finite the system keeps its
// former position.
void CLightingDraw::PlacePathSystem() {
  const float length = GetLength();
  CCompositeParticleSystem& path = *m_Systems[2];
  path.SetEmitterParam(Vector<float>(length, g_EmitterWidth));
  path.SetEmissionFactor(length / 100.0f * g_HundredPixEmission);
  if (Finite(m_Start) && Finite(m_End)) path.SetPosition((m_Start + m_End) * 0.5f);
  path.SetEmitterAngle(GetAngle());
}

// Both ends are stored before anything is derived from them, since the length and the angle are
// computed from the members. Each call draws new factors and phases, so a bolt moved every frame
// also changes its pattern every frame.
void CLightingDraw::SetPoints(const Vector<float>& start, const Vector<float>& end) {
  m_Start = start;
  m_End = end;
  BuildStrips();
  m_Systems[0]->SetPosition(m_Start);
  m_Systems[1]->SetPosition(m_End);
  PlacePathSystem();
}

void CLightingDraw::UpdateParticles() {
  m_Systems[0]->Update();
  m_Systems[1]->Update();
  m_Systems[2]->Update();
}

void CLightingDraw::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  if (!m_Rows[0].empty() || !m_Rows[1].empty()) {
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_Start.X, m_Start.Y));
    renderer->ApplyMatrix(m_Orientation);
    // In the bolt's own axes this moves the strip's start onto the origin and its middle height
    // onto the line.
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(-m_StripBegin.X, -m_ImageRect.Height / 2.0f));
    const float t = GetTime();
    // The layout counts in image widths while this step is fixed at 100, so the strips meet end to
    // end only with an image 100 wide.
    const float advance = m_StripEnd.X - m_StripBegin.X;
    for (const StripRow& row : m_Rows) {
      renderer->PushState();
      for (const Strip& strip : row) {
        renderer->PushState();
        // The scale is undone before the shift to the next strip; otherwise the stretch of one
        // strip would carry over to the ones after it. The image object is shared, so its time is
        // set anew for each strip.
        renderer->ApplyMatrix(wz::misc::MatrixScale(strip.second, 1.0f));
        m_Image.SetTime(strip.first + t);
        m_Image.Draw(renderer);
        renderer->PopState();
        renderer->ApplyMatrix(wz::misc::MatrixTranslation(advance * strip.second, 0.0f));
      }
      renderer->PopState();
    }
    renderer->PopState();
  }
  // Drawn after the bolt's matrices are popped, because the systems were positioned in level
  // coordinates.
  m_Systems[2]->Render(renderer);
  m_Systems[0]->Render(renderer);
  m_Systems[1]->Render(renderer);
}

void CLightingDraw::ReleaseParticles(CLevel* level, int layer) {
  if (!level) return;
  for (int i = 0; i < 3; ++i) {
    CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*m_Systems[i]));
    copy->PauseEmission(true);
    copy->HideStaticSystems(true);
    copy->SetLayer(layer);
    level->AddParticleSystem(copy);
  }
}

// --- one bolt on the level ---

CLightingDrawEffect::CLightingDrawEffect(float startX, float startY, float endX, float endY, const std::wstring& name)
    : CEffect(name), m_Timer(NewBonusChild()), m_Bolt(new CLightingDraw(startX, startY, endX, endY)) {
  // Held until OnAttach, so the 500 ms count from the moment the level takes the effect and not
  // from its construction.
  if (wz::core::CTimer* timer = m_Timer.Get()) timer->Pause(true);
}

CLightingDrawEffect::~CLightingDrawEffect() = default;

float CLightingDrawEffect::GetTime() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

bool CLightingDrawEffect::OnAttach() {
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(0.0f);
    timer->SetK(1.0f);
    timer->Pause(false);
  }
  return true;
}

void CLightingDrawEffect::Update() {
  const float t = GetTime();
  m_Bolt->UpdateParticles();
  // Without a clock the bolt could never go.
  if (m_Lifetime < t || !m_Timer.Get()) SetFinished(true);
}

void CLightingDrawEffect::PostDraw1(wz::graphics::CRenderer* renderer) { m_Bolt->Draw(renderer); }

// An owner that is not a level makes the cast null, and ReleaseParticles then does nothing.
void CLightingDrawEffect::OnDetach() { m_Bolt->ReleaseParticles(dynamic_cast<CLevel*>(GetOwner()), 1000); }

// --- the strike ---

CLightingEffect::CLightingEffect(const std::wstring& name) : CTimerEffect(name, nullptr) {}

CLightingEffect::~CLightingEffect() = default;

bool CLightingEffect::Load(const wz::core::CSettingsGroup& group) {
  float flags = static_cast<float>(m_DirectionFlags);
  ReadFloatAttribute(group, L"direction_flags", flags);
  // The bound keeps the conversion defined, as casting a float outside the range of int is not. A
  // rejected value leaves the former flags.
  if (std::isfinite(flags) && std::fabs(flags) < 1e6f) m_DirectionFlags = static_cast<int>(flags);
  ReadFloatAttribute(group, L"distruct_radius", m_DistructRadius);
  ReadFloatAttribute(group, L"time", m_Time);
  ReadFloatAttribute(group, L"distruct_delay", m_DistructDelay);
  // The band is 25 either side of a bolt whatever "distruct_radius" says: the game's data are
  // tuned to that width. The key is kept for reading.
  m_Radius = 25.0f;
  // An end time that is not a number would keep the strike for ever.
  if (!std::isfinite(m_Time)) m_Time = 0.0f;
  // An infinite delay may stay: the clock never exceeds it, so the strike ends at "time" without
  // killing.
  if (std::isnan(m_DistructDelay)) m_DistructDelay = 0.0f;
  SetRemainingTime(0.0f);
  return CEffect::Load(group);
}

float CLightingEffect::GetTime() const { return GetRemainingTime(); }

bool CLightingEffect::OnAttach() {
  if (!CTimerEffect::OnAttach()) return false;
  // Set after the base class has attached, so this rate is the one that stands.
  if (wz::core::CTimer* timer = GetTimer().Get()) timer->SetK(1.0f);
  CLevel* level = dynamic_cast<CLevel*>(GetOwner());
  if (!level) return true;
  const wz::misc::Rect<float>& rect = level->GetRect();
  // The level's list may change while effects are added: walk a copy.
  const CLevel::BallList balls = level->GetBalls();
  for (const auto& ball : balls) {
    if (!ball) continue;
    const Vector<float> p = ball->GetPos();
    if (!Finite(p)) continue;
    if (m_DirectionFlags & DirectionHorizontal) {
      // Picks the farther side. In a level 800 wide starting at 0, a ball at 300 is 500 from the
      // right and 300 from the left, so its bolt ends at 800; a ball at exactly 400 sends it to 0.
      // With both flags set a ball gets two lines.
      const float endX = std::fabs(p.X - (rect.X + rect.Width)) > std::fabs(p.X - rect.X) ? rect.Width : 0.0f;
      m_Lines.push_back(LightingLine{p.X, p.Y, endX, p.Y, DirectionHorizontal});
      level->AddEffect(CEffectPtrT(new CLightingDrawEffect(p.X, p.Y, endX, p.Y, L"lighting_effect")));
    }
    if (m_DirectionFlags & DirectionVertical) {
      m_Lines.push_back(LightingLine{p.X, p.Y, p.X, 0.0f, DirectionVertical});
      level->AddEffect(CEffectPtrT(new CLightingDrawEffect(p.X, p.Y, p.X, 0.0f, L"lighting_effect")));
    }
  }
  return true;
}

// A brick is hit when its centre lies inside the band or its shape crosses one of the band's two
// long edges. With a horizontal line at y 300 and r 25, a centre at 310 between the ends is
// enough, while one at 340 counts only if the brick reaches across y 325. Without a brick only the
// centre is tested.
bool CLightingEffect::LineHits(const LightingLine& l, float r, const Vector<float>& q, const CBrick* brick) {
  Vector<float> crossing;
  if (l.kind == DirectionHorizontal) {
    if (Between(q.Y, l.fromY - r, l.fromY + r) && Between(q.X, l.toX, l.fromX)) return true;
    if (!brick) return false;
    return brick->IntersectSegment(Vector<float>(l.fromX, l.fromY - r), Vector<float>(l.toX, l.toY - r), crossing) ||
           brick->IntersectSegment(Vector<float>(l.fromX, l.fromY + r), Vector<float>(l.toX, l.toY + r), crossing);
  }
  if (Between(q.X, l.fromX - r, l.fromX + r) && Between(q.Y, l.toY, l.fromY)) return true;
  if (!brick) return false;
  return brick->IntersectSegment(Vector<float>(l.fromX - r, l.fromY), Vector<float>(l.toX - r, l.toY), crossing) ||
         brick->IntersectSegment(Vector<float>(l.fromX + r, l.fromY), Vector<float>(l.toX + r, l.toY), crossing);
}

void CLightingEffect::Update() {
  const float t = GetTime();
  // Tested before the killing, so an update that finds the clock past "time" only ends the strike.
  // Within the window every update tests again, and a brick that moves onto a band later dies as
  // well, though the lines stay where the balls were on attach.
  if (m_Time < t || !GetTimer().Get()) {
    SetFinished(true);
    return;
  }
  if (!(t > m_DistructDelay) || m_Lines.empty()) return;
  CLevel* level = dynamic_cast<CLevel*>(GetOwner());
  if (!level) return;
  // A brick's death may touch the level's lists: walk a copy.
  const CLevel::BrickList bricks = level->GetBricks();
  for (const CBrickPtrT& brick : bricks) {
    if (!brick || brick->HasFlag(CBrick::FlagImmortal)) continue;
    const Vector<float> q = brick->GetPos();
    for (const LightingLine& line : m_Lines)
      if (LineHits(line, m_Radius, q, brick.get())) brick->SetHp(0);
  }
}

void CLightingEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || !wz::core::IsDebugRender()) return;
  const wz::graphics::Color white(255, 255, 255, 255);
  // The same half-width as in the hit test, so the outline shows the band that kills. It is closed
  // at the ball's end and left open at the far one.
  const float r = m_Radius;
  for (const LightingLine& l : m_Lines) {
    if (l.kind == DirectionHorizontal) {
      renderer->RenderLine(Vector<float>(l.toX, l.toY - r), Vector<float>(l.fromX, l.fromY - r), white);
      renderer->RenderLine(Vector<float>(l.toX, l.toY + r), Vector<float>(l.fromX, l.fromY + r), white);
      renderer->RenderLine(Vector<float>(l.fromX, l.fromY - r), Vector<float>(l.fromX, l.fromY + r), white);
    } else {
      renderer->RenderLine(Vector<float>(l.toX - r, l.toY), Vector<float>(l.fromX - r, l.fromY), white);
      renderer->RenderLine(Vector<float>(l.toX + r, l.toY), Vector<float>(l.fromX + r, l.fromY), white);
      renderer->RenderLine(Vector<float>(l.fromX - r, l.fromY), Vector<float>(l.fromX + r, l.fromY), white);
    }
  }
}

}  // namespace q5
