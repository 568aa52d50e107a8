// The table "wz.core": ten classes, GetLog and g_Application.
#include "bindings/framework/CoreBindings.h"

#include "framework/app/Application.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "framework/gui/BaseWindow.h"
#include "framework/sound/AudioManager.h"
#include "script/sbind/Declare.h"

#include <boost/intrusive_ptr.hpp>

#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

using wz::core::CApplication;
using wz::core::CLogClient;
using wz::core::CResourceManager;
using wz::core::CSettings;
using wz::core::CSettingsGroup;
using wz::core::CSubSystemLogClient;
using wz::core::CTimeManager;
using wz::core::CTimer;
using wz::core::CTimerWrapper;
using wz::core::SettingsGroupPtrT;
using wz::graphics::CAnimatedTexture;
using wz::graphics::CFont;
using wz::graphics::CSurface;
using WindowPtr = boost::intrusive_ptr<wz::gui::CBaseWindow>;

namespace wz::bindings::detail {
// Deletes a wrapper that a script made (see the end of the timers below).
void DropTimerWrapper(CTimerWrapper* wrapper);
}  // namespace wz::bindings::detail

// A wrapper made by a script gives its timer back when collected.
namespace sbind::impl {
// This specialization replaces the host's default handling of a CTimerWrapper's lifetime. Dropping
// a collected wrapper with a plain delete would run its destructor even when its timer is already
// gone, so Drop hands the object to DropTimerWrapper, which first checks the timer and clears its
// entry in WrappedTimers.
template <>
struct Lifetime<CTimerWrapper> {
  static constexpr bool kCounted = false;
  // A wrapper carries no reference count, so retaining it does nothing and a single Drop ends its
  // life.
  static void Retain(void*) {}
  static void Drop(void* object) { wz::bindings::detail::DropTimerWrapper(static_cast<CTimerWrapper*>(object)); }
};
}  // namespace sbind::impl

namespace wz::bindings {
namespace {

// ---------------------------------------------------------------------------------------------
// Timers

// The time manager scripts reach: the application's.
const CTimeManager* ScriptTimeManager() {
  // Without an application there is no manager. IsLiveTimer then answers false for every pointer,
  // so the timer functions below throw instead of calling into a timer.
  CApplication* app = wz::core::GetApplication();
  return app ? &app->GetTimeManager() : nullptr;
}

// Liveness is decided by asking the manager whether it holds this address, not by reading the
// timer. The functions below ask this before they dereference a timer, because a script can keep a
// pointer longer than the timer exists. Null is not live.
bool IsLiveTimer(const CTimer* timer) {
  const CTimeManager* manager = ScriptTimeManager();
  return timer && manager && manager->HoldsTimer(timer);
}

// A timer of a script call: refused once it has been destroyed.
template <class T>
T* LiveTimer(T* timer) {
  // Returning the pointer lets a caller check and use it in one expression, as in
  // LiveTimer(timer)->GetK(). A null timer is refused with the same message as a destroyed one.
  if (!IsLiveTimer(timer)) throw std::invalid_argument("wz.core.CTimer: the timer has been destroyed");
  return timer;
}

// The timers that wrappers made by scripts hold.
std::set<const CTimer*>& WrappedTimers() {
  // The set is allocated on first use and never freed, so a wrapper dropped late in program exit
  // still finds it valid. An entry is only an address: it stays after its timer is destroyed,
  // until the wrapper itself is dropped, so readers must check IsLiveTimer before following it.
  static auto* const timers = new std::set<const CTimer*>();
  return *timers;
}

// Walks from the second timer up through its parents, looking for the first. With root > A > B,
// IsSelfOrAbove(A, B) is true and IsSelfOrAbove(B, A) is false; a timer counts as above itself.
// Both timers must be live or null, since the walk reads parents.
bool IsSelfOrAbove(const CTimer* timer, const CTimer* of) {
  for (const CTimer* t = of; t; t = t->GetParent()) {
    if (t == timer) return true;
  }
  return false;
}

// True when a wrapper holds this timer, one above it or one below it.
bool MeetsWrappedTimer(const CTimer* timer) {
  for (const CTimer* wrapped : WrappedTimers()) {
    // A wrapped timer may have been destroyed along with a timer above it. Its entry is still in
    // the set, and walking its parents would read freed memory.
    if (!IsLiveTimer(wrapped)) continue;
    // Both directions count, because destroying a timer takes the ones below it along. With root >
    // A > B and a wrapper on A, B is refused; with a wrapper on B, A is refused. Two siblings do
    // not meet.
    if (IsSelfOrAbove(timer, wrapped) || IsSelfOrAbove(wrapped, timer)) return true;
  }
  return false;
}

// True when destroying this timer would destroy one that a wrapper holds.
bool HoldsWrappedTimer(const CTimer* timer) {
  for (const CTimer* wrapped : WrappedTimers()) {
    // Only wrapped timers at or below this one matter here. With root > A > B > C and a wrapper on
    // B, destroying A or B is blocked while C may go. The liveness test has to come first, because
    // the parent walk reads the wrapped timer.
    if (IsLiveTimer(wrapped) && IsSelfOrAbove(timer, wrapped)) return true;
  }
  return false;
}

// LiveTimer throws for a destroyed or null timer before the wrapper check runs. The wrapper check
// must come before Destroy, since afterwards the wrapper would be left with a dangling timer.
void DestroyTimer(CTimer* timer) {
  if (HoldsWrappedTimer(LiveTimer(timer))) {
    throw std::invalid_argument("wz.core.CTimer.Destroy: a CTimerWrapper holds this timer or one below it");
  }
  timer->Destroy();
}

// The same guard as in DestroyTimer, for the route through the manager. It throws only when this
// manager holds the timer and a wrapper depends on it; null or a timer of another manager is
// passed on for the manager to handle.
void RemoveTimer(CTimeManager* manager, const CTimer* timer) {
  if (timer && manager->HoldsTimer(timer) && HoldsWrappedTimer(timer)) {
    throw std::invalid_argument("wz.core.CTimeManager.RemoveTimer: a CTimerWrapper holds this timer or one below it");
  }
  manager->RemoveTimer(timer);
}

// From here to IsTimerPaused each function runs LiveTimer before the member call, so a stale
// pointer ends in an exception. A new timer operation for scripts needs the same step.
const std::wstring& TimerId(const CTimer* timer) { return LiveTimer(timer)->GetId(); }
CTimer* AttachChildTimer(CTimer* timer, const std::wstring& id) { return LiveTimer(timer)->AttachTimer(id); }
// The child found is handed out without a check of its own; it is checked again when a script
// calls something on it.
CTimer* ChildTimer(const CTimer* timer, const std::wstring& id) { return LiveTimer(timer)->GetChildTimer(id); }
void SetTimerK(CTimer* timer, float k) { LiveTimer(timer)->SetK(k); }
float TimerK(const CTimer* timer) { return LiveTimer(timer)->GetK(); }
float TimerTime(const CTimer* timer) { return LiveTimer(timer)->GetTime(); }
void SetTimerTime(CTimer* timer, float time) { LiveTimer(timer)->SetTime(time); }
float TimerFrameDelta(const CTimer* timer) { return LiveTimer(timer)->GetFrameDelta(); }
void PauseTimer(CTimer* timer, bool pause) { LiveTimer(timer)->Pause(pause); }
bool IsTimerPaused(const CTimer* timer) { return LiveTimer(timer)->IsPaused(); }

// The wrapper from a timer. Refused (an empty wrapper, reported): a destroyed timer, the root, a
// named timer and one that meets another wrapper's timer, so that no timer has two owners.
void* WrapTimer(sbind::CHost& host, lua_State* L, int index, bool& ok) {
  using P = sbind::impl::Param<CTimer*>;
  P::Holder held{};
  // When the argument does not convert, ok stays false and the function leaves before it creates a
  // wrapper or touches the set.
  ok = P::Extract(host, L, index, held);
  if (!ok) return nullptr;
  CTimer* timer = P::Get(held);
  const char* refusal = nullptr;
  // A null timer is no error: no refusal is set, nothing is registered, and the last line builds a
  // wrapper around null.
  if (!timer) {
    refusal = nullptr;
  } else if (!IsLiveTimer(timer)) {
    // The order of these tests matters. Liveness comes first because GetParent and GetId read the
    // timer, and MeetsWrappedTimer walks up from it. A timer without a parent is the root, so the
    // later tests see only timers inside the tree.
    refusal = "the timer has been destroyed";
  } else if (!timer->GetParent()) {
    refusal = "the root timer belongs to the time manager";
  } else if (!timer->GetId().empty()) {
    refusal = "a named timer belongs to the code that named it";
  } else if (MeetsWrappedTimer(timer)) {
    refusal = "another CTimerWrapper holds this timer, one above it or one below it";
  }
  if (refusal) {
    // A refusal is reported but ok remains true, so the script goes on with a usable, empty
    // wrapper instead of a failed construction.
    host.Error("wz.core.CTimerWrapper: %s; the wrapper stays empty", refusal);
    return new CTimerWrapper();
  }
  // From now on the timer is protected: DestroyTimer and RemoveTimer refuse it and those above it,
  // and no second wrapper can take it. DropTimerWrapper removes the entry.
  if (timer) WrappedTimers().insert(timer);
  return new CTimerWrapper(timer);
}

// Copying a wrapper clones its timer (unnamed, same parent).
void* CopyTimerWrapper(sbind::CHost& host, lua_State* L, int index, bool& ok) {
  using P = sbind::impl::Param<const CTimerWrapper&>;
  P::Holder held{};
  ok = P::Extract(host, L, index, held);
  if (!ok) return nullptr;
  const CTimerWrapper& other = P::Get(held);
  const CTimer* timer = other.Get();
  // Copying an empty wrapper gives another empty one, with no report.
  if (!timer) return new CTimerWrapper();
  // This must come before the copy constructor below, which clones the timer and so needs it to
  // exist.
  if (!IsLiveTimer(timer)) {
    host.Error("wz.core.CTimerWrapper: the timer has been destroyed; the wrapper stays empty");
    return new CTimerWrapper();
  }
  auto* copy = new CTimerWrapper(other);
  // The clone is a timer of its own, so it gets its own entry and the source keeps its entry. As a
  // sibling of the source's timer it is neither above nor below it, and the two wrappers do not
  // conflict. The test keeps null out of the set.
  if (copy->Get()) WrappedTimers().insert(copy->Get());
  return copy;
}

// The wrapper still owns the timer it returns. The pointer is not checked here, since the timer
// functions check it when it is used. The const form below lets a read-only wrapper give out only
// a read-only timer.
CTimer* WrapperTimer(CTimerWrapper* wrapper) { return wrapper->Get(); }
const CTimer* WrapperTimerConst(const CTimerWrapper* wrapper) { return wrapper->Get(); }

}  // namespace

namespace detail {

// A timer destroyed meanwhile (with a timer above it) is not touched again.
void DropTimerWrapper(CTimerWrapper* wrapper) {
  const CTimer* timer = wrapper->Get();
  // The entry goes in both cases below. If the address of a destroyed timer stayed behind, a later
  // timer created at the same address would look as if a wrapper held it.
  if (timer) WrappedTimers().erase(timer);
  // An empty wrapper or one with a live timer is deleted normally, and its destructor deals with
  // the timer. When the application is already gone, IsLiveTimer is false as well, so the
  // wrapper's memory is released without running the destructor.
  if (!timer || IsLiveTimer(timer)) {
    delete wrapper;
  } else {
    // The destructor would destroy the gone timer again; the wrapper holds nothing else.
    ::operator delete(static_cast<void*>(wrapper));
  }
}

}  // namespace detail

namespace {

// ---------------------------------------------------------------------------------------------
// Settings

bool IsSelfOrAbove(const CSettingsGroup* group, const CSettingsGroup* of) {
  // The same upward walk as for timers: a group counts as above itself, and a null start gives
  // false. With A holding B, IsSelfOrAbove(A, B) is true.
  for (const CSettingsGroup* g = of; g; g = g->GetParent()) {
    if (g == group) return true;
  }
  return false;
}

// The group a bound object holds (a group or a root), or null.
CSettingsGroup* GroupOf(const sbind::impl::CustomLuaVariable* record) {
  if (!record) return nullptr;
  // Live gives null when the bound object can no longer be used, and callers then treat it as no
  // group at all.
  void* object = record->Live();
  if (!object) return nullptr;
  const sbind::impl::TypeId type = record->cls->GetType();
  if (type == sbind::impl::TypeOf<CSettingsGroup>()) return static_cast<CSettingsGroup*>(object);
  // The stored pointer is untyped, so it must first be cast to the exact class it was stored as.
  // Only then can the compiler convert the root to its CSettingsGroup base correctly; casting
  // straight to the group would skip any address adjustment.
  if (type == sbind::impl::TypeOf<CSettings>()) return static_cast<CSettings*>(object);
  return nullptr;
}

// The group AddChild adds to, while its child argument is converted (an adoption below the
// target itself is refused before the group changes owner).
const CSettingsGroup* g_AddChildTarget = nullptr;

// Passes the receiver of AddChild to AdoptGroup, which sees only the argument being converted.
// BeforeCall records the receiver, AdoptGroup takes it during the conversion, and AfterCall clears
// it so that a later, unrelated adoption is not compared with it.
class AddChildStep : public sbind::impl::GenericMethodPolicy::Step {
 public:
  void BeforeCall(sbind::CHost&, lua_State*, sbind::impl::CustomLuaVariable* object, bool, int) const override {
    g_AddChildTarget = GroupOf(object);
  }
  int AfterCall(sbind::CHost&, lua_State*, sbind::impl::CustomLuaVariable*, bool, int results) const override {
    g_AddChildTarget = nullptr;
    return results;
  }
};

class AddChildPolicy : public sbind::impl::GenericMethodPolicy {
 public:
  // Attached only to the AddChild binding; constructing a SettingsGroupPtrT directly runs with no
  // target.
  AddChildPolicy() { m_Steps.push_back(std::make_shared<AddChildStep>()); }
};

// The shared pointer from a group: adopts it. Refused (reported, nothing made): a group its Lua
// object does not own (the application's root, a group reached through another pointer), one
// in a tree, and, for AddChild, the target or a group above it.
void* AdoptGroup(sbind::CHost& host, lua_State* L, int index, bool& ok) {
  // Reads and clears the target in one step, so no early return below can leave it set for the
  // next conversion.
  const CSettingsGroup* target = std::exchange(g_AddChildTarget, nullptr);
  ok = false;
  // Nil becomes an empty pointer and counts as success; AddChild then does nothing with it.
  if (lua_isnil(L, index)) {
    ok = true;
    return new SettingsGroupPtrT();
  }
  sbind::impl::CustomLuaVariable* record = sbind::impl::ToBoundObject(L, index);
  CSettingsGroup* group = GroupOf(record);
  if (!group) {
    host.Error("wz.core.SettingsGroupPtrT: the argument is no settings group");
    return nullptr;
  }
  // Owned means that the Lua object would delete the group itself. Once a group has been adopted
  // the flag is 0, so adopting the same object again is refused here and two pointers never count
  // the same group separately.
  if (!record->owned || group->GetParent()) {
    host.Error("wz.core.SettingsGroupPtrT: the group is already owned (by a tree, the application or another "
               "pointer) and is not adopted");
    return nullptr;
  }
  // Suppose A is owned by its Lua object and holds B, and a script calls AddChild on B with A. A
  // has no parent, so the test above lets it pass, but A is above B, and adding it would close a
  // loop of owners.
  if (target && IsSelfOrAbove(group, target)) {
    host.Error("wz.core.CSettingsGroup.AddChild: a group cannot be added below itself");
    return nullptr;
  }
  // Ownership moves only after every check has passed, so a refused group still belongs to its Lua
  // object. The flag is cleared before the pointer takes over; otherwise both would delete the
  // group.
  record->owned = 0;
  ok = true;
  return new SettingsGroupPtrT(group);
}

// The shared pointer keeps the ownership; the script gets a plain reference to the group, or null
// from an empty pointer.
CSettingsGroup* PointerGet(const SettingsGroupPtrT* pointer) { return pointer->get(); }

// A shared pointer that already holds the group: nil adds nothing; a group in a tree or below
// the target is refused.
void AddChild(CSettingsGroup* group, SettingsGroupPtrT child, const std::wstring& key) {
  // If the script passed an existing SettingsGroupPtrT, AdoptGroup did not run and the target is
  // still set, so it is cleared here as well, before anything can throw.
  g_AddChildTarget = nullptr;
  if (!child) return;
  if (child->GetParent()) throw std::invalid_argument("wz.core.CSettingsGroup.AddChild: the group is in a tree already");
  // An existing pointer has not been through AdoptGroup's checks, so the parent test and this one
  // are repeated here. Adding a group to itself is caught too, since IsSelfOrAbove includes the
  // group.
  if (IsSelfOrAbove(child.get(), group)) {
    throw std::invalid_argument("wz.core.CSettingsGroup.AddChild: a group cannot be added below itself");
  }
  group->AddChild(child, key);
}

// Taking the child by reference means that a script must supply an actual group; the tree itself
// is given its address.
void RemoveChild(CSettingsGroup* group, const CSettingsGroup& child) { group->RemoveChild(&child); }
unsigned EnumChildren(const CSettingsGroup* group, const std::wstring& name) {
  return static_cast<unsigned>(group->EnumChildren(name));
}
unsigned EnumAttributes(const CSettingsGroup* group) { return static_cast<unsigned>(group->EnumAttributes()); }
// This and the other Ref lookups return const pointers, so scripts can read the groups they reach
// this way but not change them, and a null result can be passed on as such.
const CSettingsGroup* FirstChildRef(const CSettingsGroup* group) { return group->GetFirstChildRef(); }
const CSettingsGroup* ChildRef(const CSettingsGroup* group, const std::wstring& name, bool recursive) {
  return group->GetChildRef(name, recursive);
}
const CSettingsGroup* ChildByAttributeRef(const CSettingsGroup* group, const std::wstring& name,
                                          const std::wstring& attribute, const std::wstring& value, bool recursive) {
  return group->GetChildByAttributeRef(name, attribute, value, recursive);
}
const CSettingsGroup* NamedChildRef(const CSettingsGroup* group, const std::wstring& key, bool recursive) {
  return group->GetNamedChildRef(key, recursive);
}
const CSettingsGroup* NextSiblingRef(const CSettingsGroup* group) { return group->GetNextSiblingRef(); }

// The conversion registered with CSettings below: it lets a root stand in wherever a bound
// function takes a CSettingsGroup, such as AddChild's receiver.
CSettingsGroup* RootAsGroup(CSettings* root) { return root; }

// ---------------------------------------------------------------------------------------------
// Application

void SetMainWindow(CApplication* app, WindowPtr window) { app->SetMainWindow(window.get()); }
// Wrapping the raw pointer adds a reference, so the window stays alive while a script holds the
// result. No window gives an empty pointer. GetTopWindow works the same way.
WindowPtr MainWindow(CApplication* app) { return WindowPtr(app->GetMainWindow()); }
WindowPtr TopWindow(CApplication* app) { return WindowPtr(app->GetTopWindow()); }
// The const and non-const forms are bound under one name, so a read-only application gives out
// only a read-only log. The log is returned by reference and must therefore exist when a script
// asks for it.
const CSubSystemLogClient& AppLogConst(const CApplication* app) { return *app->GetLog(); }
CSubSystemLogClient& AppLog(CApplication* app) { return *app->GetLog(); }
// The application keeps its settings root and its time manager behind non-const accessors; the
// const forms hand them out read-only.
const CSettings& AppSettingsConst(const CApplication* app) { return const_cast<CApplication*>(app)->GetSettings(); }
CSettings& AppSettings(CApplication* app) { return app->GetSettings(); }
const CTimeManager& AppTimeManagerConst(const CApplication* app) {
  return const_cast<CApplication*>(app)->GetTimeManager();
}
CTimeManager& AppTimeManager(CApplication* app) { return app->GetTimeManager(); }
// Renderer, resources and audio are passed on as pointers, unlike the settings and the time
// manager, so a null from the application reaches the script as null.
const wz::graphics::CRenderer* AppRendererConst(const CApplication* app) { return app->GetRenderer(); }
wz::graphics::CRenderer* AppRenderer(CApplication* app) { return app->GetRenderer(); }
const CResourceManager* AppResourcesConst(const CApplication* app) { return app->GetResourceManager(); }
CResourceManager* AppResources(CApplication* app) { return app->GetResourceManager(); }
const wz::sound::CAudioManager* AppAudioConst(const CApplication* app) { return app->GetAudioManager(); }
wz::sound::CAudioManager* AppAudio(CApplication* app) { return app->GetAudioManager(); }

// ---------------------------------------------------------------------------------------------
// Resources and log

CSurface* GetSurface(CResourceManager* resources, const std::wstring& path) { return resources->GetSurface(path); }
const std::wstring& GetSurfacePath(const CResourceManager* resources, const CSurface& surface) {
  return resources->GetSurfacePath(&surface);
}
// Every frame's texture copied with its own surfaces; the target changes only when all copied.
bool CreateTextureCopy(CResourceManager* resources, CAnimatedTexture& source, CAnimatedTexture& target) {
  // The work is done on a copy, so a failure at any frame returns false with the target unchanged.
  // It also makes it possible to pass the same texture as source and target, because the source is
  // still read up to the last frame.
  CAnimatedTexture copy = source;
  auto& frames = copy.GetFrames();
  const auto& sourceFrames = source.GetFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The copy has the same number of frames as its source, so one index serves both lists.
    if (!resources->CreateTextureCopy(sourceFrames[i].texture, frames[i].texture)) return false;
  }
  target = copy;
  return true;
}

// A null text logs the empty text.
bool LogNarrowText(CSubSystemLogClient* log, int level, const char* text) {
  // The literal has the same character type as the text, so null and non-null texts reach the same
  // LogString overload; the wide version does likewise with L"".
  return log->LogString(level, text ? text : "");
}
bool LogWideText(CSubSystemLogClient* log, int level, const wchar_t* text) {
  return log->LogString(level, text ? text : L"");
}
bool LogWideString(CSubSystemLogClient* log, int level, const std::wstring& text) { return log->LogString(level, text); }
bool LogNarrowString(CSubSystemLogClient* log, int level, const std::string& text) {
  return log->LogString(level, text);
}

}  // namespace

// Both wz.core and wz.graphics bind this function, so their GetLog gives the same channel. The
// pointer is dereferenced, so the log must exist before a script calls it.
CSubSystemLogClient& ScriptLog() { return *wz::core::GetLog(); }

}  // namespace wz::bindings

namespace wz::bindings {

// First declares each class and keeps a reference to it, then gathers them in one namespace and
// registers that with the host. Functions with extra checks are bound through the helpers above;
// binding the member directly would bypass those checks.
void RegisterCoreBindings(sbind::CHost& host) {
  using sbind::impl::ArgList;
  using sbind::impl::GenericConstructor;
  using sbind::impl::KeptPointer;
  using sbind::impl::TypeOf;

  auto& logClient = sbind::Class<CLogClient>("CLogClient")
                        .Enum("Trace", CLogClient::Trace)
                        .Enum("Info", CLogClient::Info)
                        .Enum("Warning", CLogClient::Warning)
                        .Enum("Error", CLogClient::Error)
                        .Enum("Critical", CLogClient::Critical)
                        .Enum("Fatal", CLogClient::Fatal);

  auto& channel = sbind::Class<CSubSystemLogClient>("CSubSystemLogClient")
                      .Def("LogString", &LogWideString)
                      .Def("LogString", &LogNarrowString)
                      .Def("LogString", &LogNarrowText)
                      .Def("LogString", &LogWideText);

  auto& application =
      sbind::Class<CApplication>("CApplication")
          .Def("Load", &CApplication::Load)
          .Def("SetMainWindow", &SetMainWindow)
          .Def("GetMainWindow", &MainWindow)
          .Def("GetTopWindow", &TopWindow)
          .Def("ChangeScreenMode", &CApplication::ChangeScreenMode)
          .Def("GetAppDataFolder", &CApplication::GetAppDataFolder)
          .Def("Shutdown", &CApplication::Shutdown)
          .Def("GetLog", &AppLogConst)
          .Def("GetLog", &AppLog)
          .Def("GetSettings", &AppSettingsConst)
          .Def("GetSettings", &AppSettings)
          .Def("GetTimeManager", &AppTimeManagerConst)
          .Def("GetTimeManager", &AppTimeManager)
          .Def("GetRenderer", &AppRendererConst)
          .Def("GetRenderer", &AppRenderer)
          .Def("GetResourceManager", &AppResourcesConst)
          .Def("GetResourceManager", &AppResources)
          .Def("GetAudioManager", &AppAudioConst)
          .Def("GetAudioManager", &AppAudio);

  using RemoveById = void (CResourceManager::*)(const std::wstring&);
  using RemoveTextureByObject = void (CResourceManager::*)(const CAnimatedTexture*);
  using RemoveFontByObject = void (CResourceManager::*)(const CFont*);
  using RemoveSurfaceByObject = void (CResourceManager::*)(const CSurface*);
  // The Remove functions are overloaded, so their address alone is ambiguous; each cast picks one
  // form, by id or by object. Both forms share one script name.
  auto& resources = sbind::Class<CResourceManager>("CResourceManager")
                        .Def("LoadResources", &CResourceManager::LoadResources)
                        .Def("GetTexture", &CResourceManager::GetTexture)
                        .Def("RemoveTexture", static_cast<RemoveById>(&CResourceManager::RemoveTexture))
                        .Def("RemoveTexture", static_cast<RemoveTextureByObject>(&CResourceManager::RemoveTexture))
                        .Def("GetFont", &CResourceManager::GetFont)
                        .Def("RemoveFont", static_cast<RemoveById>(&CResourceManager::RemoveFont))
                        .Def("RemoveFont", static_cast<RemoveFontByObject>(&CResourceManager::RemoveFont))
                        .Def("LoadSurface", &CResourceManager::LoadSurface)
                        .Def("GetSurface", &GetSurface)
                        .Def("GetSurfacePath", &GetSurfacePath)
                        .Def("RemoveSurface", static_cast<RemoveById>(&CResourceManager::RemoveSurface))
                        .Def("RemoveSurface", static_cast<RemoveSurfaceByObject>(&CResourceManager::RemoveSurface))
                        .Def("CreateSurfaceCopy", &CResourceManager::CreateSurfaceCopy)
                        .Def("CreateTextureCopy", &CreateTextureCopy)
                        .Def("InvalidateSurfaces", &CResourceManager::InvalidateSurfaces)
                        .Def("RestoreLostSurfaces", &CResourceManager::RestoreLostSurfaces)
                        .Def("CollectUnusedResources", &CResourceManager::CollectUnusedResources);

  using LookupRef = const CSettingsGroup& (CSettingsGroup::*)(const std::wstring&, bool) const;
  // A group leaves its tree (RemoveChild, its parent destroyed, its last pointer collected) while
  // scripts still hold it: their values of it are watched.
  auto& group = sbind::Class<CSettingsGroup>("CSettingsGroup")
                    .Liveness<&CSettingsGroup::GetLivenessToken>()
                    .Ctor<const std::wstring&>()
                    .Def("GetId", &CSettingsGroup::GetId)
                    .Def("AddChild", &AddChild, AddChildPolicy())
                    .Def("RemoveChild", &RemoveChild)
                    .Def("EnumChildren", &EnumChildren)
                    .Def("GetFirstChild", &CSettingsGroup::GetFirstChild)
                    .Def("GetFirstChildRef", &FirstChildRef)
                    .Def("GetChild", static_cast<LookupRef>(&CSettingsGroup::GetChild))
                    .Def("GetChildRef", &ChildRef)
                    .Def("GetChildByAttribute", &CSettingsGroup::GetChildByAttribute)
                    .Def("GetChildByAttributeRef", &ChildByAttributeRef)
                    .Def("GetNamedChild", static_cast<LookupRef>(&CSettingsGroup::GetNamedChild))
                    .Def("GetNamedChildRef", &NamedChildRef)
                    .Def("GetNextSibling", &CSettingsGroup::GetNextSibling)
                    .Def("GetNextSiblingRef", &NextSiblingRef)
                    .Def("IsValue", &CSettingsGroup::IsValue)
                    .Def("GetValue", &CSettingsGroup::GetValue)
                    .Def("EnumAttributes", &EnumAttributes)
                    .Def("GetAttribute", &CSettingsGroup::GetAttribute)
                    .Def("CopyTo", &CSettingsGroup::CopyTo);

  // The adopting constructor checks ownership itself, so it takes no adopt policy: a refused
  // group stays with its Lua object.
  using AdoptArgs = ArgList<KeptPointer<CSettingsGroup>>;
  auto& pointer = sbind::Class<SettingsGroupPtrT>("SettingsGroupPtrT");
  // The constructor is assembled by hand: AdoptArgs supplies the matching and the signature, while
  // AdoptGroup does the conversion and creates the pointer.
  pointer.AddConstructor(new GenericConstructor(TypeOf<SettingsGroupPtrT>(), &AdoptArgs::Match, &AdoptArgs::Signature,
                                                &AdoptGroup, sbind::impl::GenericMethodPolicy(), false, 1));
  pointer.Def("get", &PointerGet);

  // The root is watched through the same liveness token as a group, and RootAsGroup makes the
  // group methods available to it. GroupOf has to recognise this class separately, because a
  // root's record carries its own type.
  auto& root = sbind::Class<CSettings>("CSettings")
                   .Liveness<&CSettingsGroup::GetLivenessToken>()
                   .ConvertsTo<CSettingsGroup, &RootAsGroup>()
                   .Ctor<>()
                   .Def("LoadXml", &CSettings::LoadXml);

  // Every entry is one of the checked functions above, never a CTimer member, so no call from a
  // script reaches a destroyed timer.
  auto& timer = sbind::Class<CTimer>("CTimer")
                    .Def("GetId", &TimerId)
                    .Def("AttachTimer", &AttachChildTimer)
                    .Def("GetChildTimer", &ChildTimer)
                    .Def("SetK", &SetTimerK)
                    .Def("GetK", &TimerK)
                    .Def("GetTime", &TimerTime)
                    .Def("SetTime", &SetTimerTime)
                    .Def("GetFrameDelta", &TimerFrameDelta)
                    .Def("Pause", &PauseTimer)
                    .Def("IsPaused", &IsTimerPaused)
                    .Def("Destroy", &DestroyTimer);

  using FromTimer = ArgList<CTimer*>;
  using FromWrapper = ArgList<const CTimerWrapper&>;
  auto& wrapper = sbind::Class<CTimerWrapper>("CTimerWrapper");
  // Two ways to make a wrapper: WrapTimer takes over an existing timer, and CopyTimerWrapper
  // clones the timer of another wrapper. Both register the result in WrappedTimers, which the drop
  // relies on.
  wrapper.AddConstructor(new GenericConstructor(TypeOf<CTimerWrapper>(), &FromTimer::Match, &FromTimer::Signature,
                                                &WrapTimer, sbind::impl::GenericMethodPolicy(), false, 1));
  wrapper.AddConstructor(new GenericConstructor(TypeOf<CTimerWrapper>(), &FromWrapper::Match,
                                                &FromWrapper::Signature, &CopyTimerWrapper,
                                                sbind::impl::GenericMethodPolicy(), true, 1));
  wrapper.Def("Get", &WrapperTimer).Def("Get", &WrapperTimerConst);

  // Only RemoveTimer needs a guard, as it can destroy a timer that a wrapper holds; the others are
  // bound directly.
  auto& timeManager = sbind::Class<CTimeManager>("CTimeManager")
                          .Def("Pause", &CTimeManager::Pause)
                          .Def("GetTime", &CTimeManager::GetTime)
                          .Def("AttachTimer", &CTimeManager::AttachTimer)
                          .Def("GetTimer", &CTimeManager::GetTimer)
                          .Def("RemoveTimer", &RemoveTimer);

  // The value of g_Application is read once, while this table is being built, so the application
  // should already exist when the bindings are registered.
  auto* core = sbind::CreateNamespace("core");
  core->AddClass(logClient)
      ->AddClass(channel)
      ->AddFunction(sbind::NewFunctionClass("GetLog", &ScriptLog))
      ->AddClass(application)
      ->AddClass(resources)
      ->AddClass(group)
      ->AddClass(pointer)
      ->AddClass(root)
      ->AddClass(timer)
      ->AddClass(wrapper)
      ->AddClass(timeManager)
      ->AddConstant(sbind::NewConstant("g_Application", wz::core::GetApplication()));
  host.Register(sbind::CreateNamespace("wz")->Merge(core));
}

}  // namespace wz::bindings
