#include "game/objects/Bullet.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Matrix.h"
#include "game/objects/LevelServices.h"

using wz::misc::Vector;

namespace q5 {

namespace {

constexpr float kMargin = 20.0f;

}  // namespace

CBullet::CBullet() { GetBody().RaiseFlag(CPhysicsBody::FlagUndamped | CPhysicsBody::FlagPassesPeers); }

bool CBullet::IsOutside() const {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return false;
  // Only the size counts: the playfield's own coordinates start at (0, 0).
  const wz::misc::Rect<float>& rect = services->GetRect();
  const Vector<float> p = GetPos();
  return p.X < -kMargin || p.X > rect.Width + kMargin || p.Y < -kMargin || p.Y > rect.Height + kMargin;
}

void CBullet::Update() {
  if (IsOutside()) SetDead(true);
}

void CBullet::SetPos(float x, float y) { GetBody().SetPosition(x, y, true); }

void CBullet::SetVelocity(float vx, float vy) {
  GetBody().SetVelocity(vx, vy);
  // The angle to the reference direction (-1, 0); its sign follows the cross product, vy.
  const float length = std::sqrt(vx * vx + vy * vy);
  float k = length < 0.0001f ? 0.0f : -vx / length;
  k = std::max(-1.0f, std::min(1.0f, k));
  float theta = std::acos(k);
  if (vy > 0.0f) theta = -theta;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  GetBody().SetOrientation(wz::misc::Matrix<float>(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace q5
