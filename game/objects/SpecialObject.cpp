#include "game/objects/SpecialObject.h"

#include "game/objects/AnimationTimer.h"

namespace q5 {

CSpecialObject::CSpecialObject() : CAnimatedObject(GetObjectAnimationTimer()) { SetLayer(150); }

void CSpecialObject::UpdateWithAnimation() {
  UpdateAll();
  UpdateAnimation();
}

}  // namespace q5
