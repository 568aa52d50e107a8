// The game effects of "q5": CEffect, CBallEffect, CBoardEffect and CWeaponTransformEffect with
// their pointer classes, the effects factory CEffectsFactory and its scope "g_EffectsFactory".
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/PointerClass.h"
#include "game/effects/Effect.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/board/WeaponTransformEffect.h"
#include "game/objects/BallEffect.h"
#include "game/objects/BoardEffect.h"

namespace q5::bindings {

namespace {

// Hands out the singleton by reference, so this wrapper makes no second factory.
CEffectsFactory& FactoryInstance() { return CEffectsFactory::Instance(); }

}  // namespace

// SetName is bound only here; the other effect classes get it through their Derives chain. Neither
// this class nor those declare a Ctor.
sbind::impl::GenericClass& DeclareEffect() {
  return sbind::Class<CEffect>("CEffect").Def("SetName", &CEffect::SetName);
}
sbind::impl::GenericClass& DeclareEffectPtr() { return PointerClass<CEffect>("CEffectPtrT"); }
sbind::impl::GenericClass& DeclareBallEffect() { return sbind::Class<CBallEffect>("CBallEffect").Derives<CEffect>(); }
sbind::impl::GenericClass& DeclareBallEffectPtr() { return PointerClass<CBallEffect>("CBallEffectPtrT"); }
sbind::impl::GenericClass& DeclareBoardEffect() { return sbind::Class<CBoardEffect>("CBoardEffect").Derives<CEffect>(); }
sbind::impl::GenericClass& DeclareBoardEffectPtr() { return PointerClass<CBoardEffect>("CBoardEffectPtrT"); }
// Names its nearest base only: SetName is reached in two steps, through CBoardEffect and then
// CEffect, so both links must stay declared.
sbind::impl::GenericClass& DeclareWeaponTransformEffect() {
  return sbind::Class<CWeaponTransformEffect>("CWeaponTransformEffect")
      .Derives<CBoardEffect>()
      .Def("SetWeaponEffectId", &CWeaponTransformEffect::SetWeaponEffectId);
}
sbind::impl::GenericClass& DeclareWeaponTransformEffectPtr() {
  return PointerClass<CWeaponTransformEffect>("CWeaponTransformEffectPtrT");
}

// Has no Ctor either; scripts get the object from Instance in the scope below.
sbind::impl::GenericClass& DeclareEffectsFactory() {
  return sbind::Class<CEffectsFactory>("CEffectsFactory")
      .Def("CreateAndLoadEffect", &CEffectsFactory::CreateAndLoadEffect);
}

// g_EffectsFactory is a namespace holding one function, not the factory object itself: a script
// first calls Instance there, then CreateAndLoadEffect on the result. The scope is only built
// here; the caller has to attach it.
sbind::Namespace* DeclareEffectsFactoryScope() {
  auto* scope = sbind::CreateNamespace("g_EffectsFactory");
  scope->AddFunction(sbind::NewFunctionClass("Instance", &FactoryInstance));
  return scope;
}

}  // namespace q5::bindings
