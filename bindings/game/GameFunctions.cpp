// The free functions of "q5" and its singleton scopes "g_…", each holding the function Instance
// (the program's object by reference: scripts never own it).
#include "bindings/game/GameDeclarations.h"
#include "framework/core/AppHelpers.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Difficulty.h"
#include "game/data/GameOptions.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Profile.h"
#include "game/data/RecordTable.h"
#include "game/data/Statistics.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

namespace {

// Gives the bindings one plain function of type T& () for each singleton class, so the address
// taken below has the same shape whichever class T is.
template <class T>
T& SingletonOf() {
  return T::Instance();
}

// T can't be deduced from the arguments, so the caller names both class and scope, and nothing
// checks that they agree. InstanceScope<CDifficulty>("g_Difficulty") makes
// q5.g_Difficulty.Instance() in scripts run SingletonOf<CDifficulty>. Every call builds a new
// namespace.
template <class T>
sbind::Namespace* InstanceScope(const char* name) {
  auto* scope = sbind::CreateNamespace(name);
  scope->AddFunction(sbind::NewFunctionClass("Instance", &SingletonOf<T>));
  return scope;
}

}  // namespace

sbind::Namespace* DeclareProfileManagerScope() { return InstanceScope<CProfileManager>("g_ProfileManager"); }
sbind::Namespace* DeclareDifficultyScope() { return InstanceScope<CDifficulty>("g_Difficulty"); }
sbind::Namespace* DeclareGameOptionsInstanceScope() { return InstanceScope<CGameOptions>("g_GameOptions"); }
sbind::Namespace* DeclareRecordTableScope() { return InstanceScope<CRecordTable>("g_RecordTable"); }
sbind::Namespace* DeclareStatisticsInstanceScope() { return InstanceScope<CStatistics>("g_Statistics"); }
sbind::Namespace* DeclareMusicPlayerScope() { return InstanceScope<CMusicPlayer>("g_MusicPlayer"); }

// The function's address is passed without a cast, so the name must stay free of overloads; a
// second StringToTime would make the address ambiguous. The same holds for the functions below.
sbind::impl::GenericFunction* DeclareStringToTime() {
  return sbind::NewFunctionClass("StringToTime", &wz::core::StringToTime);
}
sbind::impl::GenericFunction* DeclareStringToIntVector() {
  return sbind::NewFunctionClass("StringToIntVector", &wz::core::StringToIntVector);
}
sbind::impl::GenericFunction* DeclareStringToFloatVector() {
  return sbind::NewFunctionClass("StringToFloatVector", &wz::core::StringToFloatVector);
}
sbind::impl::GenericFunction* DeclareStringToFloat() {
  return sbind::NewFunctionClass("StringToFloat", &wz::core::StringToFloat);
}
sbind::impl::GenericFunction* DeclareStringToInt() {
  return sbind::NewFunctionClass("StringToInt", &wz::core::StringToInt);
}
sbind::impl::GenericFunction* DeclareGetCurrTime() {
  return sbind::NewFunctionClass("GetCurrTime", &wz::core::GetCurrTime);
}
// Bound without a policy argument, unlike ConvertToGameWindow, which passes AdoptPolicy(-1) for
// its result.
sbind::impl::GenericFunction* DeclareModalWindow() {
  return sbind::NewFunctionClass("ModalWindow", &wz::gui::ModalWindow);
}

}  // namespace q5::bindings
