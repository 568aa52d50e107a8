/*
 * Flies plasma bullets that hit one brick and then split into children aimed at the nearest
 * unclaimed bricks. A contact is only recorded during collision; the next Update applies the
 * damage, corrects the claims and may split. All bullets descended from one shot share a claim
 * list and a tree timer, which spread the children over different bricks and limit how long the
 * splitting goes on.
 */
#include "game/kinds/weapons/PlasmaBullet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "framework/core/Timer.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/BulletParts.h"
#include "game/level/PositionalSound.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

// Shared by all bullets and filled by the constructor; while it is empty, each new bullet reads
// the setting again.
std::wstring& HitSystemId() {
  static std::wstring id;
  return id;
}

float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

// Up to this many children a split keeps the nearest bricks in a short sorted list; more sort all.
constexpr std::size_t kFewChildren = 8;

}  // namespace

// The first claim on a brick has its own count, while later ones are kept only as their maximum.
// That is enough because OnHit lowers them all together, so the maximum falls by the same 1. A new
// later claim counts 1 and so lifts a maximum that has dropped below that.
void CPlasmaClaims::Add(const CBrick* brick) {
  const auto [it, made] = m_Bricks.try_emplace(brick);
  if (made) return;
  Entries& entries = it->second;
  entries.othersMax = entries.others ? std::max(entries.othersMax, 1) : 1;
  entries.others = true;
}

// Lowering has to come before raising. When the bullet hits the very brick it was aimed at, the
// first count goes down and up again and ends unchanged, while the maximum of the others ends 1
// lower.
void CPlasmaClaims::OnHit(const CBrick* hit, const CBrick* target) {
  if (target) {
    const auto it = m_Bricks.find(target);
    if (it != m_Bricks.end()) {
      --it->second.first;
      --it->second.othersMax;
    }
  }
  // The hit brick's first entry, or a new one after the target's were lowered.
  const auto [it, made] = m_Bricks.try_emplace(hit);
  if (!made) ++it->second.first;
}

bool CPlasmaClaims::IsClaimed(const CBrick* brick) const {
  const auto it = m_Bricks.find(brick);
  return it != m_Bricks.end() && it->second.Claimed();
}

int CPlasmaClaims::GetClaim(const CBrick* brick) const {
  const auto it = m_Bricks.find(brick);
  if (it == m_Bricks.end()) return 0;
  return it->second.others ? std::max(it->second.first, it->second.othersMax) : it->second.first;
}

// Marks the record for the coming DropUnvisited as well as answering whether the brick is claimed.
bool CPlasmaClaims::Visit(const CBrick* brick) {
  if (m_Bricks.empty()) return false;
  const auto it = m_Bricks.find(brick);
  if (it == m_Bricks.end()) return false;
  it->second.pass = m_Pass + 1;
  return it->second.Claimed();
}

// Raising the pass number makes the marks set since the last sweep current and all older ones
// stale, so no mark has to be cleared. Records not visited since then are erased.
void CPlasmaClaims::DropUnvisited() {
  ++m_Pass;
  for (auto it = m_Bricks.begin(); it != m_Bricks.end();)
    it = it->second.pass == m_Pass ? std::next(it) : m_Bricks.erase(it);
}

// A null claim list starts a new one, as for the first bullet of a tree; children are handed their
// parent's. A null tree timer stays null, and such a bullet never splits.
CPlasmaBullet::CPlasmaBullet(int depth, CBrick* source, const Vector<float>& size, const ClaimListPtrT& claims,
                             const TreeTimerPtrT& treeTimer, int childCount, const CBrickPtrT& target,
                             const std::wstring& sound, const std::wstring& explosionEffectId)
    : m_Claims(claims ? claims : std::make_shared<ClaimList>()),
      m_TreeTimer(treeTimer),
      m_Source(source),
      m_ChildCount(childCount),
      m_Target(target),
      m_Size(size),
      m_Depth(depth),
      m_ExplosionEffectId(explosionEffectId),
      m_Sound(sound) {
  GetBody().SetShape(1, size);
  const wz::core::CSettingsGroup& settings = BulletSettings(L"plasma_bullet");
  if (HitSystemId().empty()) HitSystemId() = settings.GetValue(L"hit_system");
  LoadBulletParticles(m_Particles, settings.GetValue(L"dinamic_particle_system"));
}

CPlasmaBullet::~CPlasmaBullet() { RemoveAllEffects(); }

const std::wstring& CPlasmaBullet::GetHitSystemId() { return HitSystemId(); }

void CPlasmaBullet::Draw(wz::graphics::CRenderer* renderer) {
  if (IsDead()) return;
  DrawBulletDebugBox(renderer, *this);
  m_Particles.Render(renderer);
}

void CPlasmaBullet::OnRemove() { HandOffParticles(*this, m_Particles); }

// Keeps the first brick touched and ignores later contacts. A child starts at the centre of the
// brick its parent hit, so without the source test it would hit that brick at once. The cast
// relies on being called with bricks only.
void CPlasmaBullet::OnBrickEnter(CLevelObject* object) {
  if (!object || object->IsDead() || m_Hit || object == m_Source) return;
  auto* brick = static_cast<CBrick*>(object);
  if (brick->HasFlag(CBrick::FlagIgnoreBalls)) return;
  m_HitBrick = brick;
  m_Hit = true;
}

void CPlasmaBullet::Update() {
  m_Particles.SetPosition(GetPos());
  m_Particles.Update();
  if (m_Target && m_Target->IsDead()) m_Target.reset();
  if (!m_Hit) {
    // A bullet that touches nothing still leaves with the playfield.
    CBullet::Update();
    return;
  }
  SetDead(true);
  if (!m_HitBrick) return;
  // The brick may have died between the contact and this update; the bullet is still spent, but it
  // neither changes the claims nor splits.
  if (m_HitBrick->IsDead()) {
    m_HitBrick.reset();
    return;
  }
  const CBrickPtrT brick = m_HitBrick;
  m_HitBrick.reset();
  // The tree's clock is released by a hit, so the flight before the first one does not count.
  if (m_TreeTimer && m_TreeTimer->Get()) m_TreeTimer->Get()->Pause(false);
  if (!brick->HasFlag(CBrick::FlagImmortal)) {
    brick->Hit(GetPos());
    if (brick->GetHp() == 0)
      brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_ExplosionEffectId));
    else
      brick->AddEffect(CEffectPtrT(new CBrickParticleSystem(HitSystemId(), std::wstring())));
  }
  // The target is tested again because the hit above may have killed it. An immortal brick takes
  // no damage but still counts as hit here and can still cause a split.
  m_Claims->OnHit(brick.get(), m_Target && !m_Target->IsDead() ? m_Target.get() : nullptr);
  const wz::core::CTimer* tree = m_TreeTimer ? m_TreeTimer->Get() : nullptr;
  // Depth counts the generations left: a bullet of depth 2 splits, its children of depth 1 split
  // once more, and those of depth 0 do not. A negative depth never reaches 0, which leaves only
  // the timer and the supply of free bricks as limits.
  if (tree && tree->GetTime() > 0.001f && m_Depth != 0) Split(*brick);
}

void CPlasmaBullet::Split(CBrick& hit) {
  CLevel* level = GetLevel();
  if (!level) return;
  const Vector<float> origin = hit.GetPos();
  // The level's positions, read once a physics step and shared, in the level's order.
  const std::vector<CLevel::BrickPosition>& places = level->GetBrickPositions();
  // More records than bricks in play means some belong to bricks swept from the level: drop
  // them, so the records stay within the level's size.
  if (m_Claims->GetSize() > places.size()) {
    for (const CLevel::BrickPosition& place : places) m_Claims->Visit(place.brick);
    // The hit brick is marked separately, so its record survives even if the shared positions do
    // not list it.
    m_Claims->Visit(&hit);
    m_Claims->DropUnvisited();
  }
  // The nearest free bricks first; equal distances keep the level's order (a stable sort by
  // distance); a distance that is not a number goes last.
  const auto nearer = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
  struct Candidate {
    CBrick* brick;
    Vector<float> position;
    float distance;
  };
  const std::size_t wanted = static_cast<std::size_t>(std::max(m_ChildCount, 0));
  if (wanted == 0) return;
  std::vector<Candidate> candidates;
  if (wanted <= kFewChildren) {
    // The few nearest, kept in order while walking the level once; only a brick near enough to
    // join them has its claims looked up.
    candidates.reserve(wanted + 1);
    for (const CLevel::BrickPosition& place : places) {
      if (place.brick == &hit) continue;
      const float distance = Length(place.position - origin);
      if (candidates.size() == wanted && !nearer(distance, candidates.back().distance)) continue;
      if (m_Claims->IsClaimed(place.brick)) continue;
      // Inserting after equal distances keeps the level's order. With two wanted and distances 50,
      // 30, 50, 20, the list goes 50, then 30 50, skips the second 50, and ends as 20 30 once the
      // extra entry is dropped.
      const auto at = std::upper_bound(candidates.begin(), candidates.end(), distance,
                                       [&nearer](float d, const Candidate& c) { return nearer(d, c.distance); });
      candidates.insert(at, Candidate{place.brick, place.position, distance});
      if (candidates.size() > wanted) candidates.pop_back();
    }
  } else {
    for (const CLevel::BrickPosition& place : places)
      if (place.brick != &hit && !m_Claims->IsClaimed(place.brick))
        candidates.push_back(Candidate{place.brick, place.position, Length(place.position - origin)});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&nearer](const Candidate& a, const Candidate& b) { return nearer(a.distance, b.distance); });
    if (candidates.size() > wanted) candidates.resize(wanted);
  }
  const float speed = Length(GetVelocity());
  int made = 0;
  for (const Candidate& candidate : candidates) {
    Vector<float> direction;
    // At almost no distance, or one that is not a number, the division is skipped and the
    // direction keeps its default.
    if (candidate.distance > 0.001f) {
      const Vector<float> offset = candidate.position - origin;
      direction = Vector<float>(offset.X / candidate.distance, offset.Y / candidate.distance);
    }
    boost::intrusive_ptr<CPlasmaBullet> child(new CPlasmaBullet(m_Depth - 1, &hit, m_Size, m_Claims, m_TreeTimer,
                                                                m_ChildCount, CBrickPtrT(candidate.brick), m_Sound,
                                                                m_ExplosionEffectId));
    child->SetPos(origin.X, origin.Y);
    // Children keep the parent's speed: a velocity of (3, 4) has speed 5, and a brick at offset
    // (30, -40) gives the child (3, -4).
    child->SetVelocity(direction.X * speed, direction.Y * speed);
    level->AddTriggerObject(child);
    // Claimed at once, so a sibling's split later in the same step already passes this brick over.
    m_Claims->Add(candidate.brick);
    ++made;
  }
  // One sound for the whole split, and none when no free brick was found.
  if (made > 0) CPositionalSound::Instance().PlayAt(m_Sound, hit.GetPos());
}

}  // namespace q5
