/*
 * Looks up bullet settings, sets up particle systems on the bonus timer, and loads and draws the
 * picture that bullets of one kind share. A bullet owns its particle system but takes its picture
 * from a shared BulletPicture. LoadOnce has to run before a draw, because the drawing methods use
 * only the image and rect it stored. When a bullet leaves the level, HandOffParticles leaves a
 * copy of its particles behind.
 */
#include "game/kinds/weapons/BulletParts.h"

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/objects/Bullet.h"
#include "game/play/Level.h"

using wz::misc::Matrix;
using wz::misc::MatrixTranslation;
using wz::misc::Vector;

namespace q5 {

const wz::core::CSettingsGroup& BulletSettings(const wchar_t* kind) {
  return wz::core::GetConstants().GetChild(L"bullets").GetChild(kind);
}

wz::core::CTimer* BulletTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"bonus_main_timer") : nullptr;
}

void LoadBulletParticles(CCompositeParticleSystem& system, const std::wstring& effectId) {
  const wz::core::CSettingsGroup* element = effectId.empty() ? nullptr : FindEffectDefinition(effectId);
  system.Load(element ? *element : wz::core::CSettingsGroup::GetEmptyGroup());
  system.AttachTimers(BulletTimer());
}

void HandOffParticles(const CBullet& bullet, const CCompositeParticleSystem& system) {
  CLevel* level = bullet.GetLevel();
  if (!level) return;
  // The system belongs to the bullet and goes with it, so the level gets a copy of its own.
  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(system));
  copy->PauseEmission(true);
  copy->HideStaticSystems(true);
  copy->SetLayer(bullet.GetLayer());
  level->AddParticleSystem(copy);
}

bool BulletPicture::LoadOnce(const wz::core::CSettingsGroup& settings) {
  if (!NeedsLoad()) return false;
  // The rect depends on the texture, so the texture is set first. If the rect stays narrower than
  // 0.01, the next bullet tries again.
  image.SetTexture(settings.GetValue(L"image_id"), true);
  rect = image.GetRect();
  hadTexture = image.GetTexture() != nullptr;
  return true;
}

void BulletPicture::DrawCentred(wz::graphics::CRenderer* renderer, const Vector<float>& position) const {
  renderer->PushState();
  renderer->ApplyMatrix(MatrixTranslation(-rect.Width / 2.0f, -rect.Height / 2.0f) *
                        MatrixTranslation(position.X, position.Y));
  image.Draw(renderer, wz::misc::Rect<float>(0.0f, 0.0f, rect.Width, rect.Height));
  renderer->PopState();
}

void BulletPicture::DrawTurned(wz::graphics::CRenderer* renderer, const Vector<float>& position,
                               const Matrix<float>& orientation) const {
  const float w = rect.Width;
  const float h = rect.Height;
  renderer->PushState();
  // The leftmost matrix acts first: centre to origin, turn, shift back, then move into place. For
  // a 20 by 10 picture at (100, 50), the centre (10, 5) goes to (0, 0), stays there in the turn,
  // returns to (10, 5) and lands on (100, 50).
  renderer->ApplyMatrix(MatrixTranslation(-w / 2.0f, -h / 2.0f) * orientation * MatrixTranslation(w / 2.0f, h / 2.0f) *
                        MatrixTranslation(position.X - w / 2.0f, position.Y - h / 2.0f));
  image.Draw(renderer, wz::misc::Rect<float>(0.0f, 0.0f, w, h));
  renderer->PopState();
}

void DrawBulletDebugBox(wz::graphics::CRenderer* renderer, const CBullet& bullet) {
  if (!wz::core::GetAppSettings().GetChild(L"settings").GetBoolValue(L"debug_render")) return;
  const Vector<float> size = bullet.GetBody().GetSize();
  const Vector<float> p = bullet.GetPos();
  const float x = size.X / 2.0f;
  const float y = size.Y / 2.0f;
  const Vector<float> corners[4] = {Vector<float>(-x, -y), Vector<float>(x, -y), Vector<float>(x, y),
                                    Vector<float>(-x, y)};
  const wz::graphics::Color white(255, 255, 255, 255);
  renderer->PushState();
  renderer->ApplyMatrix(bullet.GetBody().GetOrientation() * MatrixTranslation(p.X, p.Y));
  // The modulo closes the outline: i = 3 joins corner 3 to corner 0.
  for (int i = 0; i < 4; ++i) renderer->RenderLine(corners[i], corners[(i + 1) % 4], white);
  renderer->PopState();
}

}  // namespace q5
