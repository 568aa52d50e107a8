#include "game/objects/SpecialObject.h"

#include "game/objects/AnimationTimer.h"

namespace q5 {

CSpecialObject::CSpecialObject() : CAnimatedObject(GetObjectAnimationTimer()) { SetLayer(150); }

// Effects leave first, while the whole object is there to hand things over to its level.
CSpecialObject::~CSpecialObject() { RemoveAllEffects(); }

void CSpecialObject::UpdateWithAnimation() {
  UpdateAll();
  UpdateAnimation();
}

}  // namespace q5
