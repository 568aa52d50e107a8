/*
 * Gives level objects their kind keys, their liveness token and the light and shadow passes for
 * their images. The level's lights come through an installed lookup function, so this code needs
 * no knowledge of how a level stores them. DrawImage runs after the caller has drawn the picture
 * and lets each light add its pass; DrawImageShadow asks only the directional light.
 */
#include "game/level/LevelObject.h"

#include <string>

#include "game/level/LevelLighting.h"

namespace q5 {

namespace {

// A text that lives until the process ends; only its address identifies the kind.
const char* MakeKey(const char* text) { return (new std::string(text))->c_str(); }

}  // namespace

const char* GetBallTypeKey() {
  // Built once, on the first call; later calls return the same address, which is what callers
  // compare.
  static const char* const key = MakeKey("ball");
  return key;
}

const char* GetBrickTypeKey() {
  static const char* const key = MakeKey("brick");
  return key;
}

const char* GetBoardTypeKey() {
  static const char* const key = MakeKey("board");
  return key;
}

const char* GetBonusTypeKey() {
  static const char* const key = MakeKey("bonus");
  return key;
}

const char* GetTriggerObjectTypeKey() {
  static const char* const key = MakeKey("trigger_object");
  return key;
}

const char* GetLevelObjectTypeKey() {
  static const char* const key = MakeKey("level_object");
  return key;
}

CLevelObject::CLevelObject(CLevel* level) : m_Level(level) {}

CLevelObject::~CLevelObject() {
  // The token expires before the effects are detached, so code that checks it during the detaching
  // already sees the object as gone.
  m_Alive.reset();
  RemoveAllEffects();
}

std::weak_ptr<const void> CLevelObject::GetLivenessToken() const {
  // Made on the first request, so objects that are never asked carry no extra allocation. The
  // int's value is unused; only its lifetime counts.
  if (!m_Alive) m_Alive = std::make_shared<int>(0);
  return m_Alive;
}

const char* CLevelObject::GetTypeKey() const { return GetLevelObjectTypeKey(); }

namespace {
LevelLightsLookup g_LightsLookup = nullptr;
}  // namespace

LevelDrawSwitches& GetLevelDrawSwitches() {
  static LevelDrawSwitches switches;
  return switches;
}

void SetLevelLightsLookup(LevelLightsLookup lookup) { g_LightsLookup = lookup; }

LevelLights GetLevelLights(const CLevel& level) { return g_LightsLookup ? g_LightsLookup(level) : LevelLights(); }

void CLevelObject::DrawImage(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                             const wz::misc::Matrix<float>& transform, float alpha,
                             const wz::graphics::CAnimatedTexture* glow, const CLight* excluded) const {
  // A picture without a way back from the level (a size of 0) is left unlit.
  if (!GetLevelDrawSwitches().light || !m_Level || !transform.IsFinite()) return;
  const LevelLights lights = GetLevelLights(*m_Level);
  // One accumulator and one pass scope serve all the lights of this picture, so both must outlive
  // the loop below.
  LightAccumulator accumulator;
  const CLightPassScope pass(renderer, &image);
  if (lights.directional) lights.directional->Illuminate(renderer, image, transform, alpha, glow, &accumulator);
  if (!lights.points) return;
  for (const CLevelObjectPtrT& object : *lights.points) {
    const CLight* light = object ? object->AsLight() : nullptr;
    // A light drawing its own picture passes itself as excluded and is skipped here by address.
    if (light && light != excluded) light->Illuminate(renderer, image, transform, alpha, glow, &accumulator);
  }
}

void CLevelObject::DrawImageShadow(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                                   const wz::misc::Matrix<float>& transform) const {
  if (!m_Level) return;
  const LevelLights lights = GetLevelLights(*m_Level);
  if (lights.directional) lights.directional->DrawShadow(renderer, image, transform);
}

}  // namespace q5
