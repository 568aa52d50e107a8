/*
 * Hands out ball lights from the installed maker, or a plain record when the maker gives nothing
 * usable as an IBallLight.
 */
#include "game/objects/BallLight.h"

namespace q5 {

namespace {

BallLightMaker g_Maker = nullptr;

}  // namespace

void SetBallLightMaker(BallLightMaker maker) { g_Maker = maker; }

CLevelObjectPtrT MakeBallLight() {
  if (g_Maker) {
    CLevelObjectPtrT light = g_Maker();
    if (light && dynamic_cast<IBallLight*>(light.get())) return light;
  }
  return CLevelObjectPtrT(new CBallLightRecord());
}

}  // namespace q5
