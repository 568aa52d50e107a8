/*
 * Supplies the function that makes balls' lights and registers it on request.
 */
#include "game/play/BallPointLight.h"

namespace q5 {

namespace {

CLevelObjectPtrT MakeBallPointLight() { return CLevelObjectPtrT(new CBallPointLight()); }

}  // namespace

void InstallBallPointLights() { SetBallLightMaker(&MakeBallPointLight); }

}  // namespace q5
