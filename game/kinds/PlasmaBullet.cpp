/*
 * Flies plasma bullets and splits them on impact. A touch only records the brick; the next update
 * kills the bullet, damages the brick, settles the claims and, if allowed, sends children to the
 * nearest unclaimed bricks. Children get their parent's claim table and timer, so a split knows
 * what its relatives aim at. The claims must be settled before the split reads them.
 */
#include "game/kinds/PlasmaBullet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "framework/core/Timer.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BulletParts.h"
#include "game/level/PositionalSound.h"
#include "game/objects/BrickOccurrenceEffects.h"
#include "game/play/Level.h"

using wz::misc::Vector;

namespace q5 {

namespace {

std::wstring& HitSystemId() {
  static std::wstring id;
  return id;
}

float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

}  // namespace

// Each repeated claim stands for a separate entry of 1, not a higher count. Only the first entry
// and the highest of the others are kept, enough for GetClaim's maximum: first 2 plus one Add
// still gives 2.
void CPlasmaClaims::Add(const CBrick* brick) {
  const auto [it, made] = m_Bricks.try_emplace(brick);
  if (made) return;
  Entries& entries = it->second;
  entries.othersMax = entries.others ? std::max(entries.othersMax, 1) : 1;
  entries.others = true;
}

// Lowers all of the target's entries by one, for which lowering their maximum is enough. The
// target goes first, or a bullet hitting an unlisted target would lower the entry just made. With
// both values at 1 and the target hit, they become 0 and 0, then 1 and 0.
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

bool CPlasmaClaims::Visit(const CBrick* brick) {
  if (m_Bricks.empty()) return false;
  const auto it = m_Bricks.find(brick);
  if (it == m_Bricks.end()) return false;
  // Stamped with the number the next DropUnvisited counts up to, so visits must come before that
  // call.
  it->second.pass = m_Pass + 1;
  return it->second.Claimed();
}

// Keys are bare addresses: an entry left by a destroyed brick could pass for a new brick at the
// same address.
void CPlasmaClaims::DropUnvisited() {
  ++m_Pass;
  for (auto it = m_Bricks.begin(); it != m_Bricks.end();)
    it = it->second.pass == m_Pass ? std::next(it) : m_Bricks.erase(it);
}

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
  // Shared by all plasma bullets and kept once it is not empty, so later settings changes do not
  // reach it.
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

void CPlasmaBullet::OnBrickEnter(CLevelObject* object) {
  // A child starts at the centre of its source brick and would hit it at once without the source
  // test. Later touches are ignored after the first hit.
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
  // The bullet ends here whatever follows; if the brick died since the touch, there is no damage,
  // claim change or split.
  SetDead(true);
  if (!m_HitBrick) return;
  if (m_HitBrick->IsDead()) {
    m_HitBrick.reset();
    return;
  }
  const CBrickPtrT brick = m_HitBrick;
  m_HitBrick.reset();
  if (m_TreeTimer && m_TreeTimer->Get()) m_TreeTimer->Get()->Pause(false);
  if (!brick->HasFlag(CBrick::FlagImmortal)) {
    brick->Hit(GetPos());
    if (brick->GetHp() == 0)
      brick->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(m_ExplosionEffectId));
    else
      brick->AddEffect(CEffectPtrT(new CBrickParticleSystem(HitSystemId(), std::wstring())));
  }
  // Hit may have killed the target since the check at the top, so it is tested again; a dead
  // target's claims are not lowered.
  m_Claims->OnHit(brick.get(), m_Target && !m_Target->IsDead() ? m_Target.get() : nullptr);
  const wz::core::CTimer* tree = m_TreeTimer ? m_TreeTimer->Get() : nullptr;
  // Children get depth minus 1: from depth 2, the grandchildren have 0 and do not split. A
  // negative depth never reaches 0, which leaves the timer as the limit.
  if (tree && tree->GetTime() > 0.001f && m_Depth != 0) Split(*brick);
}

void CPlasmaBullet::Split(CBrick& hit) {
  CLevel* level = GetLevel();
  if (!level) return;
  const Vector<float> origin = hit.GetPos();
  struct Candidate {
    CBrick* brick;
    float distance;
    std::size_t order;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(level->GetBricks().size());
  std::size_t order = 0;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    // Every brick of the level is visited, so the claims of bricks gone from it are dropped.
    const bool claimed = m_Claims->Visit(brick.get());
    if (brick.get() == &hit || claimed) continue;
    candidates.push_back(Candidate{brick.get(), Length(brick->GetPos() - origin), order++});
  }
  // The hit brick may already have left the level's list; this keeps the claim OnHit has just
  // recorded.
  m_Claims->Visit(&hit);
  m_Claims->DropUnvisited();
  // Only the nearest child-count bricks are wanted: a partial sort on (distance, level order)
  // picks what a stable sort by distance would put first. A distance that is not a number goes
  // last, so the order stays a strict one.
  const std::size_t wanted = std::min(candidates.size(), static_cast<std::size_t>(std::max(m_ChildCount, 0)));
  // Orders only the places the loop below reads. A negative child count was raised to 0 before the
  // cast, which would otherwise turn it into a huge number and pick every candidate.
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted), candidates.end(),
                    [](const Candidate& a, const Candidate& b) {
                      const bool aNan = std::isnan(a.distance);
                      const bool bNan = std::isnan(b.distance);
                      if (aNan != bNan) return bNan;
                      if (!aNan && a.distance != b.distance) return a.distance < b.distance;
                      return a.order < b.order;
                    });
  const float speed = Length(GetVelocity());
  int made = 0;
  for (std::size_t i = 0; i < wanted; ++i) {
    const Candidate& candidate = candidates[i];
    Vector<float> direction;
    // Guards the division when the brick lies on the origin. An offset of (30, 40) is 50 long and
    // gives (0.6, 0.8); at speed 200 the child flies at (120, 160).
    if (candidate.distance > 0.001f) {
      const Vector<float> offset = candidate.brick->GetPos() - origin;
      direction = Vector<float>(offset.X / candidate.distance, offset.Y / candidate.distance);
    }
    boost::intrusive_ptr<CPlasmaBullet> child(new CPlasmaBullet(m_Depth - 1, &hit, m_Size, m_Claims, m_TreeTimer,
                                                                m_ChildCount, CBrickPtrT(candidate.brick), m_Sound,
                                                                m_ExplosionEffectId));
    child->SetPos(origin.X, origin.Y);
    child->SetVelocity(direction.X * speed, direction.Y * speed);
    level->AddTriggerObject(child);
    m_Claims->Add(candidate.brick);
    ++made;
  }
  if (made > 0) CPositionalSound::Instance().PlayAt(m_Sound, hit.GetPos());
}

}  // namespace q5
