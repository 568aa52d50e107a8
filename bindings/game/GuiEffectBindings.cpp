// The game's window effects of "q5" (each a wz.gui CEffect): CColorChangeEffect,
// CPositionChangeEffect and CRemoveWidgetEffect with their pointer classes.
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/PointerClass.h"
#include "framework/base/Color.h"
#include "framework/core/Vector.h"
#include "framework/gui/Effect.h"
#include "game/ui/ColorChangeEffect.h"
#include "game/ui/PositionChangeEffect.h"
#include "game/ui/RemoveWidgetEffect.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

// Derives ties the class to the framework's CEffect, whose table is registered before the game's.
// The constructor takes the colour first, then two floats.
sbind::impl::GenericClass& DeclareColorChangeEffect() {
  return sbind::Class<CColorChangeEffect>("CColorChangeEffect")
      .Ctor<const wz::graphics::Color&, float, float>()
      .Derives<wz::gui::CEffect>();
}
// The pointer class is a separate script type with its own name; RegisterGameScriptInterface adds
// it directly after the effect it points to.
sbind::impl::GenericClass& DeclareColorChangeEffectPtr() {
  return PointerClass<CColorChangeEffect>("CColorChangeEffectPtrT");
}

// Takes a float vector where the colour effect takes a colour; the two trailing floats are the
// same in number and type.
sbind::impl::GenericClass& DeclarePositionChangeEffect() {
  return sbind::Class<CPositionChangeEffect>("CPositionChangeEffect")
      .Ctor<const wz::misc::Vector<float>&, float, float>()
      .Derives<wz::gui::CEffect>();
}
sbind::impl::GenericClass& DeclarePositionChangeEffectPtr() {
  return PointerClass<CPositionChangeEffect>("CPositionChangeEffectPtrT");
}

// The one effect here made from a single float.
sbind::impl::GenericClass& DeclareRemoveWidgetEffect() {
  return sbind::Class<CRemoveWidgetEffect>("CRemoveWidgetEffect").Ctor<float>().Derives<wz::gui::CEffect>();
}
sbind::impl::GenericClass& DeclareRemoveWidgetEffectPtr() {
  return PointerClass<CRemoveWidgetEffect>("CRemoveWidgetEffectPtrT");
}

}  // namespace q5::bindings
