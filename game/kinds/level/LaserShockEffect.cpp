#include "game/kinds/level/LaserShockEffect.h"

#include <cmath>

#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/weapons/LaserBullet.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

const CEffectKindRegistrar<CLaserShockEffect> g_LaserShockEffectRegistrar(L"laser_shock_effect");

}  // namespace

CLaserShockEffect::CLaserShockEffect(const std::wstring& name) : CEffect(name) {}

bool CLaserShockEffect::Load(const wz::core::CSettingsGroup& group) {
  ReadFloatAttribute(group, L"bullets_speed", m_BulletSpeed);
  ReadIntAttribute(group, L"bullets_count", m_BulletCount);
  if (group.IsValue(L"bullet_size")) m_BulletSize = ReadEffectVector(group, L"bullet_size");
  return CEffect::Load(group);
}

bool CLaserShockEffect::OnAttach() {
  SetFinished(true);
  auto* level = dynamic_cast<CLevel*>(GetOwner());
  if (!level || m_BulletCount <= 0) return true;
  const float step = 6.28f / static_cast<float>(m_BulletCount);
  for (const CBallPtrT& ball : level->GetBalls()) {
    const wz::misc::Vector<float> origin = ball->GetPos();
    float angle = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax) * 6.28f;
    // Bullets only go away during later frames, so once the cap is reached none of the rest of
    // the ring (nor of the other rings) can be made: stop rather than count through them.
    for (int i = 0; i < m_BulletCount && CLaserBullet::GetCount() < kMaxLaserBullets; ++i) {
      boost::intrusive_ptr<CLaserBullet> bullet(new CLaserBullet(m_BulletSize));
      bullet->SetPos(origin.X, origin.Y);
      bullet->SetVelocity(std::cos(angle) * m_BulletSpeed, -std::sin(angle) * m_BulletSpeed);
      level->AddTriggerObject(bullet);
      angle += step;
    }
  }
  return true;
}

}  // namespace q5
