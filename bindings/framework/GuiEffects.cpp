// The widget effects and the cursor of wz.gui: CEffect and its two timed kinds with their
// pointer classes, CCursor with its integer adapters, and g_Cursor.Instance.
#include "bindings/framework/GuiDeclarations.h"

#include "framework/base/Color.h"
#include "framework/core/Timer.h"
#include "framework/core/Vector.h"
#include "framework/gui/BaseWidget.h"
#include "framework/gui/ColorChangeEffect.h"
#include "framework/gui/Cursor.h"
#include "framework/gui/Effect.h"
#include "framework/gui/PositionChangeEffect.h"
#include "script/sbind/Declare.h"

namespace wz::bindings {

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CColorChangeEffect;
using wz::gui::CCursor;
using wz::gui::CEffect;
using wz::gui::CPositionChangeEffect;

// The cursor kind as a plain integer; the kind is only stored here and shown at the next mouse
// move.
void SetCursorKind(CCursor* cursor, int kind) { cursor->SetCursor(kind); }
// Returns a plain int like the one SetCursorKind takes, so a script can save the current kind and
// hand it back later to restore it.
int GetCursorKind(CCursor* cursor) { return cursor->GetCursor(); }

CCursor& CursorInstance() { return CCursor::Instance(); }

}  // namespace

// No constructor is declared here, so a script gets its cursor from g_Cursor.Instance. The kind
// passes through the two integer adapters, while the custom-cursor switch binds the members
// directly.
sbind::impl::GenericClass& DeclareCursor() {
  return sbind::Class<CCursor>("CCursor")
      .Def("SetCursor", &SetCursorKind)
      .Def("GetCursor", &GetCursorKind)
      .Def("IsCustomCursorsEnabled", &CCursor::IsCustomCursorsEnabled)
      .Def("EnableCustomCursors", &CCursor::EnableCustomCursors);
}

sbind::Namespace* DeclareCursorScope() {
  auto* scope = sbind::CreateNamespace("g_Cursor");
  // The result is a CCursor, so a script can use it only with the class from DeclareCursor
  // registered as well.
  scope->AddFunction(sbind::NewFunctionClass("Instance", &CursorInstance));
  return scope;
}

// SetDead and IsDead are bound only here; the two timed effects get them through Derives<CEffect>,
// so removing them here takes them from those classes too.
sbind::impl::GenericClass& DeclareEffect() {
  return sbind::Class<CEffect>("CEffect")
      .Ctor<>()
      .Def("InitWidget", &CEffect::InitWidget)
      .Def("UpdateWidget", &CEffect::UpdateWidget)
      .Def("SetDead", &CEffect::SetDead)
      .Def("IsDead", &CEffect::IsDead);
}

sbind::impl::GenericClass& DeclareEffectPtr() { return sbind::PtrClass<CEffect>("CEffectPtrT"); }

sbind::impl::GenericClass& DeclarePositionChangeEffect() {
  // The Ctor list must match a C++ constructor in type and order. Its two floats are adjacent, so
  // a script that swaps them gets no type error.
  return sbind::Class<CPositionChangeEffect>("CPositionChangeEffect")
      .Derives<CEffect>()
      .Ctor<const wz::misc::Vector<float>&, float, float, wz::core::CTimer*>()
      .Def("InitWidget", &CPositionChangeEffect::InitWidget)
      .Def("UpdateWidget", &CPositionChangeEffect::UpdateWidget);
}

sbind::impl::GenericClass& DeclarePositionChangeEffectPtr() {
  return sbind::PtrClass<CPositionChangeEffect>("CPositionChangeEffectPtrT");
}

sbind::impl::GenericClass& DeclareColorChangeEffect() {
  // Takes the same arguments as the position effect except for the first, a Color instead of a
  // Vector<float>.
  return sbind::Class<CColorChangeEffect>("CColorChangeEffect")
      .Derives<CEffect>()
      .Ctor<const wz::graphics::Color&, float, float, wz::core::CTimer*>()
      .Def("InitWidget", &CColorChangeEffect::InitWidget)
      .Def("UpdateWidget", &CColorChangeEffect::UpdateWidget);
}

sbind::impl::GenericClass& DeclareColorChangeEffectPtr() {
  return sbind::PtrClass<CColorChangeEffect>("CColorChangeEffectPtrT");
}

}  // namespace wz::bindings
