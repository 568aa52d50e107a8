/*
 * A light that is both a level object and an animated one: key states move and colour it, while
 * its radii come from the level record. It draws nothing of itself except a debug cross; its
 * effect shows when a caller passes an image to Illuminate. Each update goes through UpdateAll,
 * which advances the animation by way of Update.
 */
#include "game/play/PointLight.h"

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/data/LevelRecords.h"
#include "game/data/ControlStateBlend.h"
#include "game/play/Level.h"

namespace q5 {

namespace {

wz::core::CTimer* AnimationTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(L"animation_timer") : nullptr;
}

}  // namespace

CPointLight::CPointLight() : CLevelObject(nullptr), CAnimatedObject(AnimationTimer()) { SetLayer(400); }

// Effects leave first, while the whole object is there to hand things over to its level.
CPointLight::~CPointLight() { RemoveAllEffects(); }

// The light should already have its level, since the path is looked up there; without one the path
// is set to null.
void CPointLight::InitFromRecord(const le::Light& record) {
  SetColor(record.Color);
  m_Position = record.Pos;
  m_InnerRadius = record.innerCircle;
  m_OuterRadius = record.outerCircle;
  SetId(record.Id);
  le::ApplyControlState(record.animation, *this, GetAnimation());
  CLevel* level = GetLevel();
  SetPath(level ? level->FindPath(wz::misc::WideToAnsi(record.animation.pathId)) : nullptr);
}

// Calls UpdateAll rather than Update, so that the effects run as well as the animation.
void CPointLight::UpdateWithAnimation() { UpdateAll(); }

// The level updates every object through UpdateAll, which runs this before the effects.
void CPointLight::Update() { UpdateAnimation(); }

void CPointLight::Render(wz::graphics::CRenderer* renderer) { DebugDraw(renderer); }

void CPointLight::DebugDraw(wz::graphics::CRenderer* renderer) const {
  // The setting is read at every draw, so a change shows at the next one.
  if (!renderer || !wz::core::GetAppSettings().GetChild(L"settings").GetBoolValue(L"debug_render")) return;
  const float x = m_Position.X;
  const float y = m_Position.Y;
  // A cross of 10 units each way: at (100, 50) it spans x 95 to 105 and y 45 to 55.
  renderer->RenderLine(wz::misc::Vector<float>(x - 5.0f, y), wz::misc::Vector<float>(x + 5.0f, y), GetColor());
  renderer->RenderLine(wz::misc::Vector<float>(x, y - 5.0f), wz::misc::Vector<float>(x, y + 5.0f), GetColor());
}

bool CPointLight::ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) {
  BlendedState state;
  // Without a blended state the light keeps its position and colour, and the answer is true all
  // the same.
  if (!BlendControlStates(*this, first, second, k, state)) return true;
  // Only position and colour are taken; the state's size and angle are not used for a light.
  m_Position = state.position;
  SetColor(state.colour);
  return true;
}

// Passes on the position and colour as the last ApplyStates or setter left them, so update the
// light before lighting images with it.
void CPointLight::Illuminate(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                             const wz::misc::Matrix<float>& transform, float strength,
                             const wz::graphics::CAnimatedTexture* glow, LightAccumulator* accumulator) const {
  LightImage(renderer, m_InnerRadius, m_OuterRadius, m_Position, GetColor(), image, transform, strength, glow,
             accumulator);
}

}  // namespace q5
