// The class CBrickTemplate of "q5" (its own shape and physical-state numbering, read-only), and
// the classes of its destruction effect data: CBaseEffectData (nothing for scripts to call) and
// its pointer class CBaseEffectDataPtrT.
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/PointerClass.h"
#include "game/data/BrickTemplate.h"
#include "game/effects/BaseEffectData.h"

namespace q5::bindings {

namespace {

int GetShape(const CBrickTemplate* brickTemplate) { return brickTemplate->GetShape(); }
int GetPhysicalState(const CBrickTemplate* brickTemplate) { return brickTemplate->GetPhysicalState(); }
// The template shares its data; nothing of the data class is reachable to change it.
CBaseEffectDataPtrT GetDestroyEffect(const CBrickTemplate* brickTemplate) {
  return CBaseEffectDataPtrT(const_cast<CBaseEffectData*>(brickTemplate->GetDestroyEffect().get()));
}

}  // namespace

sbind::impl::GenericClass& DeclareBrickTemplate() {
  return sbind::Class<CBrickTemplate>("CBrickTemplate")
      .Enum("ShapeRectangle", CBrickTemplate::ShapeRectangle)
      .Enum("ShapeTriangle", CBrickTemplate::ShapeTriangle)
      .Enum("ShapeCircle", CBrickTemplate::ShapeCircle)
      .Enum("PhysicalDynamic", CBrickTemplate::PhysicalDynamic)
      .Enum("PhysicalNoMovement", CBrickTemplate::PhysicalNoMovement)
      .Enum("PhysicalNoRotation", CBrickTemplate::PhysicalNoRotation)
      .Enum("PhysicalRestrainMovement", CBrickTemplate::PhysicalRestrainMovement)
      .Enum("PhysicalStatic", CBrickTemplate::PhysicalStatic)
      .Def("GetId", &CBrickTemplate::GetId)
      .Def("GetMaxHp", &CBrickTemplate::GetMaxHp)
      .Def("GetHpFromHardSide", &CBrickTemplate::GetHpFromHardSide)
      .Def("GetShape", &GetShape)
      .Def("GetSetting", &CBrickTemplate::GetSetting)
      .Def("GetFlags", &CBrickTemplate::GetFlags)
      .Def("GetMass", &CBrickTemplate::GetMass)
      .Def("GetShapeSize", &CBrickTemplate::GetShapeSize)
      .Def("GetAngle", &CBrickTemplate::GetAngle)
      .Def("GetScore", &CBrickTemplate::GetScore)
      .Def("GetLightCoefficient", &CBrickTemplate::GetLightCoefficient)
      .Def("GetPhysicalState", &GetPhysicalState)
      .Def("GetRestrainDirection", &CBrickTemplate::GetRestrainDirection)
      .Def("GetDestroyEffect", &GetDestroyEffect);
}

sbind::impl::GenericClass& DeclareBaseEffectData() { return sbind::Class<CBaseEffectData>("CBaseEffectData"); }
sbind::impl::GenericClass& DeclareBaseEffectDataPtr() { return PointerClass<CBaseEffectData>("CBaseEffectDataPtrT"); }

}  // namespace q5::bindings
