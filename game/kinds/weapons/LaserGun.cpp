/*
 * Fires an instant beam straight up from the board: Fire kills the bricks over the board at once,
 * and a separate effect added to the level shows the beam fading out. The beam effect therefore
 * plays no part in the damage. The gun itself is drawn as two mirrored emitters with two glows: a
 * narrow one placed by the emitter's current animation frame and a wide one that brightens as the
 * gun reloads. Load fills the images, offsets and show time that both firing and drawing read.
 */
#include "game/kinds/weapons/LaserGun.h"

#include <cmath>

#include "framework/base/Color.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/BonusClock.h"
#include "game/objects/Board.h"
#include "game/objects/Brick.h"
#include "game/play/Level.h"

using wz::misc::Rect;
using wz::misc::Vector;

namespace q5 {

namespace {

// A fraction of 255 as an alpha within 0..255.
int AlphaOf(float fraction) {
  const float alpha = fraction * 255.0f;
  // The negated test also turns NaN into 0 before the cast, which would be undefined for it. In
  // range the result is cut: 0.5 gives 127.5 and so 127.
  if (!(alpha > 0.0f)) return 0;
  return alpha < 255.0f ? static_cast<int>(alpha) : 255;
}

bool HasArea(const Rect<float>& rect) { return rect.Width != 0.0f && rect.Height != 0.0f; }

const CEffectKindRegistrar<CLaserGunEffect> g_LaserGunEffectRegistrar(L"laser_gun_effect");

}  // namespace

// --- the beam ---

CLaserGunEffect::CLaserGunShotEffect::CLaserGunShotEffect(const Rect<float>& beam, const std::wstring& imageId,
                                                          float showTime, const std::wstring& name)
    : CEffect(name), m_Timer(NewPausedBonusChild()), m_Beam(beam), m_ShowTime(showTime) {
  m_Image.SetTexture(imageId, true);
  m_ImageRect = m_Image.GetRect();
}

CLaserGunEffect::CLaserGunShotEffect::~CLaserGunShotEffect() = default;

bool CLaserGunEffect::CLaserGunShotEffect::OnAttach() {
  // The timer runs backwards from the show time, so its reading is the time left. It was created
  // paused and the countdown begins only here.
  if (wz::core::CTimer* timer = m_Timer.Get()) {
    timer->SetTime(m_ShowTime);
    timer->SetK(-1.0f);
    timer->Pause(false);
  }
  return true;
}

float CLaserGunEffect::CLaserGunShotEffect::GetTimeLeft() const {
  const wz::core::CTimer* timer = m_Timer.Get();
  return timer ? timer->GetTime() : 0.0f;
}

int CLaserGunEffect::CLaserGunShotEffect::GetAlpha() const {
  // The check keeps a show time of zero out of the division. With 400 to show and 100 left, the
  // fraction is 0.25 and the alpha 63.
  return m_ShowTime > 0.0f ? AlphaOf(GetTimeLeft() / m_ShowTime) : 0;
}

void CLaserGunEffect::CLaserGunShotEffect::Update() {
  // A missing timer reads as zero time left, so the beam ends at once instead of staying forever.
  if (!(GetTimeLeft() > 0.0f)) SetFinished(true);
}

void CLaserGunEffect::CLaserGunShotEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  // An image of no width or height cannot be stretched over the beam.
  if (!renderer || !m_Image.GetTexture() || !HasArea(m_ImageRect)) return;
  renderer->PushState();
  // Translation comes before scaling so that the beam's corner is not scaled itself. An image 40
  // wide is stretched three times to cover a beam of 120.
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_Beam.X, m_Beam.Y));
  renderer->ApplyMatrix(wz::misc::MatrixScale(m_Beam.Width / m_ImageRect.Width, m_Beam.Height / m_ImageRect.Height));
  renderer->SetColor(wz::graphics::Color(255, 255, 255, GetAlpha()));
  m_Image.Draw(renderer);
  renderer->PopState();
}

// --- the gun ---

CLaserGunEffect::CLaserGunEffect(const std::wstring& name) : CWeaponEffect(name) {}

CLaserGunEffect::~CLaserGunEffect() = default;

bool CLaserGunEffect::Load(const wz::core::CSettingsGroup& group) {
  m_EmitterImage.SetTexture(group.GetValue(L"effect_gun_image"), true);
  // Puts the emitter's animation on the bonus clock; the narrow glow follows along, since its
  // place depends on the frame shown.
  m_EmitterImage.ReparentTimer(BonusTimer());
  ReadVector(group, L"effect_gun_image_offset", m_EmitterOffset);
  m_GlowImage.SetTexture(group.GetValue(L"effect_gun_light_glow_image"), true);
  m_GlowWidth = m_GlowImage.GetRect().Width;
  ReadVector(group, L"effect_gun_light_glow_image_offset", m_GlowOffset);
  m_ShotImageId = group.GetValue(L"shot_image_id");
  ReadFloatAttribute(group, L"show_shot_time", m_ShotShowTime);
  ReadVector(group, L"shot_rect_offsets", m_ShotOffsets);
  m_NarrowGlowImage.SetTexture(group.GetValue(L"effect_gun_light_glow_narrow_image"), true);
  m_NarrowGlowWidth = m_NarrowGlowImage.GetRect().Width;
  // Without this a second Load would append to the old offsets and shift none of the frames to
  // their new values.
  m_FrameOffsets.clear();
  if (const wz::core::CSettingsGroup* frames = group.GetChildRef(L"glow_narrow_frame_offset")) {
    for (const wz::core::SettingsGroupPtrT& child : frames->GetChildren()) {
      // Other children are skipped without taking an index, so the first frame_offset belongs to
      // frame 0, the second to frame 1, and so on.
      if (!child || child->GetId() != L"frame_offset") continue;
      Vector<float> offset;
      ReadVector(*child, L"value", offset);
      m_FrameOffsets.push_back(offset);
    }
  }
  return CWeaponEffect::Load(group);
}

void CLaserGunEffect::Fire() {
  const CBoard* board = GetBoard();
  CLevel* level = GetBoardLevel();
  if (!board || !level) return;
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  const float half = s.X / 2.0f;
  // From the level's top to the board's top, in the level's own coordinates: the level's rectangle
  // says where the level sits in its window, which its objects do not see.
  const Rect<float> beam(p.X - half + m_ShotOffsets.X, m_ShotOffsets.Y, s.X, p.Y - s.Y / 2.0f);
  level->AddEffect(CEffectPtrT(new CLaserGunShotEffect(beam, m_ShotImageId, m_ShotShowTime, L"laser_gun_shot_effect")));
  // A brick's destruction may touch the level's lists: walk a copy.
  const CLevel::BrickList bricks = level->GetBricks();
  for (const CBrickPtrT& brick : bricks) {
    if (!brick || brick->HasFlag(CBrick::FlagImmortal)) continue;
    // Only the horizontal distance of the brick's position counts, not its width or height on the
    // level. With a board 100 wide, a brick 49 away dies and one exactly 50 away survives. The
    // beam's offsets are not used here.
    if (std::fabs(brick->GetPos().X - p.X) < half) brick->SetHp(0);
  }
}

// Finds the frame by address: the shown texture has to be the very object inside the texture's
// frame list. Gives -1 when there is no texture or no match, which callers must check before
// indexing.
int CLaserGunEffect::GetEmitterFrame() const {
  const wz::graphics::CAnimatedTexture* texture = m_EmitterImage.GetTexture();
  const wz::graphics::CTexture* shown = m_EmitterImage.GetShownTexture();
  if (!texture || !shown) return -1;
  const auto& frames = texture->GetFrames();
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (&frames[i].texture == shown) return static_cast<int>(i);
  return -1;
}

bool CLaserGunEffect::GetNarrowGlowPlace(Rect<float>& place) const {
  const CBoard* board = GetBoard();
  const int frame = GetEmitterFrame();
  // A frame the definition gives no offset for has no narrow glow.
  if (!board || frame < 0 || static_cast<std::size_t>(frame) >= m_FrameOffsets.size()) return false;
  if (!m_NarrowGlowImage.GetTexture() || !HasArea(m_NarrowGlowImage.GetRect())) return false;
  const Vector<float>& o = m_FrameOffsets[static_cast<std::size_t>(frame)];
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  // The horizontal offset is taken off both ends, keeping the glow centred: a board 100 wide with
  // an offset of 10 gives a glow 80 wide. The height is the image's own.
  place = Rect<float>(p.X - s.X / 2.0f + o.X, p.Y - s.Y / 2.0f + o.Y, s.X - 2.0f * o.X,
                      m_NarrowGlowImage.GetRect().Height);
  return true;
}

// Follows the reload, so half the progress gives 127.
int CLaserGunEffect::GetWideGlowAlpha() const { return IsReloaded() ? 255 : AlphaOf(GetReloadProgress()); }

void CLaserGunEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  const CBoard* board = GetBoard();
  if (!renderer || !board) return;
  const Vector<float> p = board->GetPos();
  const Vector<float> s = board->GetSize();
  renderer->PushState();
  ApplyCreationFade(renderer);
  renderer->PushState();
  renderer->ApplyMatrix(
      wz::misc::MatrixTranslation(p.X - s.X / 2.0f + m_EmitterOffset.X, p.Y - s.Y / 2.0f + m_EmitterOffset.Y));
  m_EmitterImage.Draw(renderer);
  renderer->PopState();
  renderer->PushState();
  // The second emitter is mirrored about the board's right edge, less one unit. Since the flip
  // comes before the offset, a positive X offset moves it inward, to the left, matching the first
  // emitter.
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(p.X + s.X / 2.0f - 1.0f, p.Y - s.Y / 2.0f));
  renderer->ApplyMatrix(wz::misc::MatrixScale(-1.0f, 1.0f));
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_EmitterOffset.X, m_EmitterOffset.Y));
  m_EmitterImage.Draw(renderer);
  renderer->PopState();
  Rect<float> narrow;
  if (GetNarrowGlowPlace(narrow) && m_NarrowGlowWidth != 0.0f) {
    renderer->PushState();
    renderer->ApplyMatrix(wz::misc::MatrixTranslation(narrow.X, narrow.Y));
    // Only the width is stretched; the place already has the image's height.
    renderer->ApplyMatrix(wz::misc::MatrixScale(narrow.Width / m_NarrowGlowWidth, 1.0f));
    renderer->SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
    m_NarrowGlowImage.Draw(renderer);
    renderer->PopState();
  }
  // A glow image of no width cannot be stretched.
  if (m_GlowImage.GetTexture() && m_GlowWidth != 0.0f && HasArea(m_GlowImage.GetRect())) {
    renderer->PushState();
    // Once reloaded the glow sets no colour of its own and draws with the one already in force.
    if (!IsReloaded()) renderer->SetColor(wz::graphics::Color(255, 255, 255, GetWideGlowAlpha()));
    renderer->ApplyMatrix(
        wz::misc::MatrixTranslation(p.X - s.X / 2.0f + m_GlowOffset.X, p.Y - s.Y / 2.0f + m_GlowOffset.Y));
    // The offset is again an inset at both ends: a board of 100, an offset of 10 and an image of
    // 40 give a scale of 2.
    renderer->ApplyMatrix(wz::misc::MatrixScale((s.X - 2.0f * m_GlowOffset.X) / m_GlowWidth, 1.0f));
    renderer->SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
    m_GlowImage.Draw(renderer);
    renderer->PopState();
  }
  renderer->PopState();
}

}  // namespace q5
