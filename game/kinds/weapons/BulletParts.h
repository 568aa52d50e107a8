#pragma once
// What the bullet kinds share: their settings under Constants > "bullets", the particle systems
// loaded from an effect id and run on "bonus_main_timer", the class-wide pictures and the hand-off
// of a dead bullet's particles to its level.
//
// Main thread only.

#include <string>

#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/CompositeParticleSystem.h"

namespace wz::core {
class CTimer;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBullet;

// Constants > "bullets" > `kind` (the shared empty group when absent).
const wz::core::CSettingsGroup& BulletSettings(const wchar_t* kind);
wz::core::CTimer* BulletTimer();
// Loads the system from the "Effects" element of that id (nothing for an unknown id) and starts
// it on "bonus_main_timer".
void LoadBulletParticles(CCompositeParticleSystem& system, const std::wstring& effectId);
// When the bullet has a level: a copy of the system, emission paused and static systems hidden,
// at the bullet's layer, handed to the level.
void HandOffParticles(const CBullet& bullet, const CCompositeParticleSystem& system);

// A picture shared by every bullet of one kind, with the rectangle copied when it was loaded.
// The image's texture reads as null once the resource manager that held it has gone (with the
// renderer); the next bullet of the kind then loads the picture again.
struct BulletPicture {
  wz::graphics::CImage image;
  wz::misc::Rect<float> rect;
  bool hadTexture = false;

  // Loads the texture "image_id" of the settings when no picture is loaded yet (width below
  // 0.01) or its texture has gone; true when it loaded now.
  bool LoadOnce(const wz::core::CSettingsGroup& settings);
  bool NeedsLoad() const { return rect.Width < 0.01f || (hadTexture && !image.GetTexture()); }
  // Centred on the position, not turned.
  void DrawCentred(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& position) const;
  // Centred on the position, turned with `orientation` about its centre.
  void DrawTurned(wz::graphics::CRenderer* renderer, const wz::misc::Vector<float>& position,
                  const wz::misc::Matrix<float>& orientation) const;
};

// The outline of the bullet's box in white, turned with its body, when "debug_render" is on.
void DrawBulletDebugBox(wz::graphics::CRenderer* renderer, const CBullet& bullet);

}  // namespace q5
