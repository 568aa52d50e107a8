/*
 * Fires a lightning chain that jumps from the board to brick after brick and destroys them as its
 * tail retracts. The gun's Fire creates a chain, loads it from the gun's own settings element and
 * adds it to the level, and OnAttach then places the board point and the first target. From there
 * Update does the work: it adds points at the front of m_Points and retires them at the back, on
 * two separate clocks. A point's bolt runs to it from the next older point, at index i + 1, so the
 * order of the list matters everywhere. The chain finishes once its life is over and its list is
 * empty.
 */
#include "game/kinds/weapons/ChainLightning.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

const CEffectKindRegistrar<CChainLightingGunEffect> g_ChainLightingGunEffectRegistrar(L"chain_lighting_gun_effect");

bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// A delay or radius read from the element: a value that is not a number keeps the default,
// negative ones become 0.
void ReadNonNegative(const wz::core::CSettingsGroup& group, const wchar_t* key, float& out) {
  float value = out;
  ReadFloatAttribute(group, key, value);
  if (std::isnan(value)) return;
  out = value < 0.0f ? 0.0f : value;
}

float Distance(const Vector<float>& a, const Vector<float>& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

}  // namespace

// --- the chain ---

CChainLightingGunEffect::CChainLightingEffect::CChainLightingEffect(const std::wstring& name)
    : CEffect(name), m_LifeTimer(NewPausedBonusChild()) {}

CChainLightingGunEffect::CChainLightingEffect::~CChainLightingEffect() = default;

// Null until the chain is owned by a level, so callers have to check.
CLevel* CChainLightingGunEffect::CChainLightingEffect::GetLevel() const { return dynamic_cast<CLevel*>(GetOwner()); }

float CChainLightingGunEffect::CChainLightingEffect::GetLifeTime() const {
  const wz::core::CTimer* timer = m_LifeTimer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

bool CChainLightingGunEffect::CChainLightingEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadFloatAttribute(group, L"min_lighting_step", m_MinStep);
  ReadFloatAttribute(group, L"max_lighting_step", m_MaxStep);
  if (!std::isfinite(m_MinStep)) m_MinStep = 0.0f;
  if (!std::isfinite(m_MaxStep)) m_MaxStep = 0.0f;
  ReadBoolAttribute(group, L"use_border_as_last_point", m_BorderAsLastPoint);
  ReadNonNegative(group, L"vertical_hit_radius", m_VerticalHitRadius);
  ReadIntAttribute(group, L"steps_limit", m_StepsLimit);
  if (m_StepsLimit < 0) m_StepsLimit = 0;
  ReadNonNegative(group, L"creation_new_point_delay", m_CreationDelay);
  ReadNonNegative(group, L"destroy_last_point_delay", m_DestroyDelay);
  // The tail may not retire points faster than the head adds them.
  if (m_DestroyDelay < m_CreationDelay) m_DestroyDelay = m_CreationDelay;
  Vector<float> offset = m_BoardPointOffset;
  if (group.IsValue(L"board_lighting_point_offset")) {
    offset = group.GetVectorValue(L"board_lighting_point_offset");
    if (Finite(offset)) m_BoardPointOffset = offset;
  }
  if (group.IsValue(L"sound")) m_Sound = group.GetValue(L"sound");
  float time = 0.0f;
  ReadFloatAttribute(group, L"time", time);
  // A life that is not a number would never run out.
  if (!std::isfinite(time)) time = 0.0f;
  if (wz::core::CTimer* timer = m_LifeTimer.Get()) {
    timer->SetTime(time);
    // The factor -1 makes the timer count down, so its time is the life left and can drop below 0.
    timer->SetK(-1.0f);
  }
  return CEffect::Load(group);
}

bool CChainLightingGunEffect::CChainLightingEffect::OnAttach() {
  // The life starts only now, so time between loading and attaching costs nothing.
  if (wz::core::CTimer* timer = m_LifeTimer.Get()) timer->Pause(false);
  CLevel* level = GetLevel();
  CBoard* board = level ? level->GetBoard() : nullptr;
  // Without a board the list stays empty, and Update grows the chain from there.
  if (!board) return true;
  const Vector<float> bp = board->GetPos();
  const Vector<float> from = bp + m_BoardPointOffset;
  ChainPoint boardPoint;
  boardPoint.kind = PointBoard;
  boardPoint.position = from;
  boardPoint.board = board;
  // Pushed first, so the board point is the oldest and the first to retire.
  m_Points.push_front(boardPoint);
  // The lowest brick straight above the board, whatever its flags.
  CBrickPtrT target;
  float lowest = -1.0f;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    if (!brick) continue;
    const Vector<float> q = brick->GetPos();
    // Both bounds are exclusive: with the board at X 300 and a radius of 20, a brick at 281 counts
    // and one at 280 does not. A radius of 0 finds no brick.
    if (!(q.X > bp.X - m_VerticalHitRadius && q.X < bp.X + m_VerticalHitRadius)) continue;
    if (q.Y > lowest) {
      lowest = q.Y;
      target = brick;
    }
  }
  ChainPoint first;
  if (target) {
    first.kind = PointBrick;
    first.brick = target;
    first.position = target->GetPos();
  } else {
    // With no target the bolt goes to the top edge above the board. A border point at the front
    // makes Update end the life, so such a chain does not grow on.
    first.kind = PointBorder;
    first.position = Vector<float>(bp.X, 0.0f);
  }
  first.bolt = new CLightingDraw(from.X, from.Y, first.position.X, first.position.Y);
  m_Points.push_front(first);
  return true;
}

void CChainLightingGunEffect::CChainLightingEffect::OnDetach() { m_Points.clear(); }

bool CChainLightingGunEffect::CChainLightingEffect::InChain(const CBrick* brick) const {
  for (const ChainPoint& point : m_Points)
    if (point.kind == PointBrick && point.brick.get() == brick) return true;
  // Bricks that were retired without being destroyed are no longer in m_Points, but the chain
  // still must not return to them.
  for (const ChainPoint& point : m_SpentBricks)
    if (point.brick.get() == brick) return true;
  return false;
}

void CChainLightingGunEffect::CChainLightingEffect::AddNextPoint(const Vector<float>& start) {
  CLevel* level = GetLevel();
  if (!level) return;
  Vector<float> s = start;
  // Two negative coordinates ask for the start to be taken from the chain. The walk goes from the
  // oldest point to the newest and stops once it has met both a live and a dead one; if no point
  // is dead, it ends on the newest. An empty chain starts from (0, 0).
  if (start.X < 0.0f && start.Y < 0.0f) {
    const ChainPoint* live = nullptr;
    const ChainPoint* dead = nullptr;
    for (auto it = m_Points.rbegin(); it != m_Points.rend() && !(live && dead); ++it) {
      if (it->dead) {
        if (!dead) dead = &*it;
      } else {
        live = &*it;
      }
    }
    s = live ? live->position : dead ? dead->position : Vector<float>(0.0f, 0.0f);
  }
  const float r = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  // The brick whose distance from s comes closest to a random step is chosen, not the nearest one.
  // With steps from 50 to 150 and r = 0.25 the step is 75, so a brick 60 away (miss 15) beats one
  // 100 away (miss 25). On a tie the earlier brick in the level's list stays.
  const float step = m_MinStep + (m_MaxStep - m_MinStep) * r;
  const wz::misc::Rect<float>& rect = level->GetRect();
  CBrickPtrT chosen;
  float best = 0.0f;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    if (!brick || brick->HasFlag(CBrick::FlagImmortal) || InChain(brick.get())) continue;
    const Vector<float> q = brick->GetPos();
    if (!(q.X >= 0.0f && q.X <= rect.Width && q.Y >= 0.0f && q.Y <= rect.Height)) continue;
    const float miss = std::fabs(step - Distance(q, s));
    if (!chosen || miss < best) {
      chosen = brick;
      best = miss;
    }
  }
  if (chosen) {
    // Read before the push, which makes the new point the front. The bolt starts here, at the
    // newest point so far, which need not be the s used for the distance.
    const Vector<float> noted = m_Points.empty() ? Vector<float>(0.0f, 0.0f) : m_Points.front().position;
    ChainPoint point;
    point.kind = PointBrick;
    point.brick = chosen;
    point.position = chosen->GetPos();
    m_Points.push_front(point);
    if (m_Points.size() > 1)
      m_Points.front().bolt = new CLightingDraw(noted.X, noted.Y, point.position.X, point.position.Y);
  } else if (m_BorderAsLastPoint) {
    // Takes the nearer side wall, then the side or the top, whichever is closer. In a level 800
    // wide, a start of (700, 300) gives (800, 300), while (700, 50) gives (700, 0).
    const float bx = s.X > rect.Width / 2.0f ? rect.Width : 0.0f;
    ChainPoint point;
    point.kind = PointBorder;
    point.position = std::fabs(s.Y) > std::fabs(bx - s.X) ? Vector<float>(bx, s.Y) : Vector<float>(s.X, 0.0f);
    m_Points.push_front(point);
  }
  if (!m_Points.empty() && !m_Sound.empty())
    CPositionalSound::Instance().PlayAt(m_Sound, m_Points.front().position);
}

void CChainLightingGunEffect::CChainLightingEffect::Update() {
  const float t = GetLifeTime();
  if (t <= 0.0f && m_Points.empty()) {
    SetFinished(true);
    return;
  }
  const wz::core::CTimer* timer = m_LifeTimer.Get();
  // The life timer runs backwards, so its frame delta is made positive for the two clocks.
  const float d = timer ? std::fabs(timer->GetFrameDelta()) : 0.0f;
  m_RetractClock += d;
  m_GrowthClock += d;
  int alive = 0;
  for (ChainPoint& point : m_Points) {
    if (point.kind == PointBrick && point.brick) {
      // Points follow moving bricks, and a brick destroyed by something else makes its point dead
      // too.
      point.position = point.brick->GetPos();
      if (point.brick->IsDead()) point.dead = true;
    } else if (point.kind == PointBoard && point.board) {
      point.position = point.board->GetPos() + m_BoardPointOffset;
      if (point.board->IsDead()) point.dead = true;
    }
    if (!point.dead) ++alive;
  }
  if (m_StepsDone < m_StepsLimit && t > 0.0f) {
    // Fewer than two live points leave no segment, so the chain then grows without waiting for the
    // delay.
    if (m_GrowthClock > m_CreationDelay || alive < 2) {
      AddNextPoint(Vector<float>(-1.0f, -1.0f));
      m_GrowthClock = 0.0f;
      ++m_StepsDone;
    }
    // alive is still the count from before the growth above, so a chain without live points can
    // gain three points in this frame, and it uses up two steps.
    if (alive == 0) {
      AddNextPoint(Vector<float>(-1.0f, -1.0f));
      AddNextPoint(Vector<float>(-1.0f, -1.0f));
      m_GrowthClock = 0.0f;
      ++m_StepsDone;
    }
  }
  // One point retires per delay. The last remaining point goes without waiting once the life is
  // below 0.
  if ((m_RetractClock > m_DestroyDelay || (t < 0.0f && m_Points.size() == 1)) && !m_Points.empty()) {
    ChainPoint& oldest = m_Points.back();
    oldest.dead = true;
    if (oldest.kind == PointBrick && oldest.brick) {
      // OnAttach can pick an immortal brick as first target; it survives and is only remembered.
      // Other bricks die here, when the tail leaves them, not when the bolt reaches them. A board
      // point is merely dropped.
      if (oldest.brick->HasFlag(CBrick::FlagImmortal))
        m_SpentBricks.push_back(oldest);
      else
        oldest.brick->SetDead(true);
    }
    m_RetractClock = 0.0f;
  }
  // The segment that ended at a dead point dissolves into the level's particles.
  CLevel* level = GetLevel();
  // Has to run before the dead points are erased, since the bolt leaving point i is found at i -
  // 1. The loop stops at 1 because the newest point has no bolt leaving it.
  for (std::size_t i = m_Points.size(); i-- > 1;) {
    if (!m_Points[i].dead) continue;
    if (const CLightingDrawPtrT& bolt = m_Points[i - 1].bolt) bolt->ReleaseParticles(level, 230);
  }
  for (auto it = m_Points.begin(); it != m_Points.end();) it = it->dead ? m_Points.erase(it) : it + 1;
  // Growth needs a life above 0, so the chain stops here and only retracts from now on.
  if (!m_Points.empty() && m_Points.front().kind == PointBorder) {
    if (wz::core::CTimer* life = m_LifeTimer.Get()) life->SetTime(0.0f);
  }
  for (std::size_t i = m_Points.size(); i-- > 0;) {
    ChainPoint& point = m_Points[i];
    if (!point.bolt) continue;
    // The oldest point has no predecessor, so a bolt it still holds keeps its last ends.
    if (i + 1 < m_Points.size()) {
      const Vector<float>& from = m_Points[i + 1].position;
      if (!(point.bolt->GetStart() == from) || !(point.bolt->GetEnd() == point.position))
        point.bolt->SetPoints(from, point.position);
    }
    point.bolt->UpdateParticles();
  }
}

void CChainLightingGunEffect::CChainLightingEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer || m_Points.size() < 2) return;
  // Starts at the second oldest point, since the oldest has nothing to be joined to: with three
  // points, indices 1 and 0 are drawn.
  for (std::size_t i = m_Points.size() - 1; i-- > 0;) {
    const ChainPoint& point = m_Points[i];
    if (!point.dead && point.bolt) point.bolt->Draw(renderer);
  }
}

// --- the gun ---

CChainLightingGunEffect::CChainLightingGunEffect(const std::wstring& name) : CWeaponEffect(name) {}

CChainLightingGunEffect::~CChainLightingGunEffect() = default;

bool CChainLightingGunEffect::Load(const wz::core::CSettingsGroup& group) {
  if (group.IsValue(L"effect_image_chain_lighting"))
    m_Image.SetTexture(group.GetValue(L"effect_image_chain_lighting"), true);
  ReadVector(group, L"effect_image_chain_lighting_offset", m_ImageOffset);
  m_ImageWidth = m_Image.GetRect().Width;
  // Held by shared pointer: a reload of the effects settings must not free it under the gun.
  m_Definition = group.GetSharedFromParent();
  // Without a shared element to hold, the gun keeps its own copy, so Fire can load chains from it
  // at any later time.
  if (!m_Definition) {
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    group.CopyTo(*copy);
    m_Definition = copy;
  }
  return CWeaponEffect::Load(group);
}

void CChainLightingGunEffect::Fire() {
  CLevel* level = GetBoardLevel();
  if (!level || !m_Definition) return;
  CEffectPtrT chain(new CChainLightingEffect(L"chain_lighting_effect"));
  // Loaded before it is added, because OnAttach already uses the hit radius and the board offset.
  chain->Load(*m_Definition);
  level->AddEffect(chain);
}

void CChainLightingGunEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = GetBoard();
  if (!renderer || !board || IsFinished()) return;
  renderer->PushState();
  ApplyCreationFade(renderer);
  const Vector<float> b = board->GetPos() - Vector<float>(0.0f, board->GetDip());
  const Vector<float> s = board->GetSize();
  // Half the width is cut to a whole number, so a picture 45 wide is shifted by 22.
  const float w = std::trunc(m_ImageWidth / 2.0f);
  renderer->PushState();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(b.X - w + m_ImageOffset.X, b.Y - s.Y / 2.0f + m_ImageOffset.Y));
  m_Image.Draw(renderer);
  renderer->PopState();
  renderer->PopState();
}

}  // namespace q5
