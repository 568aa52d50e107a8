#pragma once
// What the drawing of level objects reads from outside the object: the drawing switches of the
// game options, and the lights of the object's level. The level lives above this library, so
// it hands out its lights through a lookup it installs once; until then no level has lights.
//
// Main thread only.

#include <list>

#include "game/level/LevelObject.h"
#include "game/level/Light.h"

namespace q5 {

// The game options' switches for the level's drawing. The options live above this library: the
// running level copies them in at its start and after every apply of the options.
struct LevelDrawSwitches {
  bool light = true;             // "light": the lighting passes of images
  bool showShadows = true;       // the shadow pass
  int backgroundType = 2;        // 0 none, 1 still, 2 animated
  float transparencyHud = 0.0f;  // the HUD's alpha (the current profile's "transparensy_hud")
};
LevelDrawSwitches& GetLevelDrawSwitches();

// The lights of one level: its directional light and its point lights in list order (each a level
// object whose light part lights images).
struct LevelLights {
  const CDirectionalLight* directional = nullptr;
  const std::list<CLevelObjectPtrT>* points = nullptr;
};
using LevelLightsLookup = LevelLights (*)(const CLevel& level);
void SetLevelLightsLookup(LevelLightsLookup lookup);
LevelLights GetLevelLights(const CLevel& level);

}  // namespace q5
