/*
 * Flies a bullet that kills the brick it enters and is spent by it, trailing particles behind. The
 * picture and the live count are shared by the whole class, while the trail belongs to the single
 * bullet.
 */
#include "game/kinds/weapons/LaserBullet.h"

#include "game/kinds/weapons/BulletParts.h"
#include "game/objects/Brick.h"

namespace q5 {

namespace {

BulletPicture& Picture() {
  static BulletPicture picture;
  return picture;
}

// The constructor and destructor must change this in pairs, as GetCount reports it directly.
int& LiveCount() {
  static int count = 0;
  return count;
}

}  // namespace

CLaserBullet::CLaserBullet(const wz::misc::Vector<float>& size) {
  ++LiveCount();
  GetBody().SetShape(1, size);
  const wz::core::CSettingsGroup& settings = BulletSettings(L"laser_bullet");
  Picture().LoadOnce(settings);
  LoadBulletParticles(m_Trail, settings.GetValue(L"trail_system"));
}

CLaserBullet::~CLaserBullet() {
  RemoveAllEffects();
  --LiveCount();
}

int CLaserBullet::GetCount() { return LiveCount(); }

wz::misc::Vector<float> CLaserBullet::GetPictureSize() {
  return wz::misc::Vector<float>(Picture().rect.Width, Picture().rect.Height);
}

void CLaserBullet::Draw(wz::graphics::CRenderer* renderer) {
  DrawBulletDebugBox(renderer, *this);
  Picture().DrawTurned(renderer, GetPos(), GetBody().GetOrientation());
  m_Trail.Render(renderer);
}

void CLaserBullet::Update() {
  // The base step goes first so that the trail is placed where the bullet ends up this frame.
  CBullet::Update();
  m_Trail.SetPosition(GetPos());
  m_Trail.Update();
}

void CLaserBullet::OnRemove() { HandOffParticles(*this, m_Trail); }

void CLaserBullet::OnBrickEnter(CLevelObject* object) {
  // A brick already dead does not use up the bullet. The cast below relies on the caller passing
  // nothing but bricks.
  if (!object || object->IsDead()) return;
  auto* brick = static_cast<CBrick*>(object);
  if (!brick->HasFlag(CBrick::FlagImmortal)) brick->SetHp(0);
  SetDead(true);
}

}  // namespace q5
