#pragma once
// RegisterGameScriptInterface: the game's table "q5" on the application's host "main", with the
// level module merged in. The application runs it once, right after the framework's tables; the
// editors' tables join "q5" later.
//
// Guards the scripts cannot get around: a profile deleted while a script holds it, and a record
// dropped from its list, are refused from then on (Anchors.h); the record iterators refuse Get
// and Next at their end and once their position has left the list.

namespace sbind::impl {
class GenericClass;
}
namespace wz::lua {
class CLua;
}

namespace q5::bindings {

// `application` is the declaration of the application's class "CQ5App", which lives above this
// library; it takes its place in the table (null: none). The host takes it over.
void RegisterGameScriptInterface(wz::lua::CLua& lua, sbind::impl::GenericClass* application = nullptr);

}  // namespace q5::bindings
