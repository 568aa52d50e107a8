#include "game/kinds/PlasmaBullet.h"

#include <algorithm>
#include <cmath>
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
  bool found = false;
  const bool targetAlive = m_Target && !m_Target->IsDead();
  for (auto& entry : *m_Claims) {
    if (!found && entry.first == brick.get()) {
      ++entry.second;
      found = true;
    }
    if (targetAlive && entry.first == m_Target.get()) --entry.second;
  }
  if (!found) m_Claims->emplace_back(brick.get(), 1);
  const wz::core::CTimer* tree = m_TreeTimer ? m_TreeTimer->Get() : nullptr;
  if (tree && tree->GetTime() > 0.001f && m_Depth != 0) Split(*brick);
}

void CPlasmaBullet::Split(CBrick& hit) {
  CLevel* level = GetLevel();
  if (!level) return;
  const Vector<float> origin = hit.GetPos();
  struct Candidate {
    CBrickPtrT brick;
    float distance;
  };
  std::vector<Candidate> candidates;
  for (const CBrickPtrT& brick : level->GetBricks()) {
    if (brick.get() == &hit) continue;
    bool claimed = false;
    for (const auto& entry : *m_Claims) claimed = claimed || (entry.first == brick.get() && entry.second > 0);
    if (claimed) continue;
    candidates.push_back(Candidate{brick, Length(brick->GetPos() - origin)});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  const float speed = Length(GetVelocity());
  int made = 0;
  for (const Candidate& candidate : candidates) {
    if (made >= m_ChildCount) break;
    Vector<float> direction;
    if (candidate.distance > 0.001f) {
      const Vector<float> offset = candidate.brick->GetPos() - origin;
      direction = Vector<float>(offset.X / candidate.distance, offset.Y / candidate.distance);
    }
    boost::intrusive_ptr<CPlasmaBullet> child(new CPlasmaBullet(m_Depth - 1, &hit, m_Size, m_Claims, m_TreeTimer,
                                                                m_ChildCount, candidate.brick, m_Sound,
                                                                m_ExplosionEffectId));
    child->SetPos(origin.X, origin.Y);
    child->SetVelocity(direction.X * speed, direction.Y * speed);
    level->AddTriggerObject(child);
    m_Claims->emplace_back(candidate.brick.get(), 1);
    ++made;
  }
  if (made > 0) CPositionalSound::Instance().PlayAt(m_Sound, hit.GetPos());
}

}  // namespace q5
