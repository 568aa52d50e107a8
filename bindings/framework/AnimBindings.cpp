// The namespace "anim" of wz.misc: paths with their points, segments and iterators, the clip
// object base with its state record, key states and iterators, the four object kinds and the
// clip with the clip library's two functions, in the table's declaration order.
//
// What scripts hold here can go while they hold it, and every such use is a Lua error:
// - clip objects carry the library's liveness token (a clip reload destroys them);
// - key states, points and segments get a token of their own, which expires when a bound call
//   takes the element out of its list (the iterators check their position on every use);
// - a path object a script linked with SetPath may go before the object (collected, or destroyed
//   by a reload): the link is dropped before the object's next bound call, since the object itself
//   would follow a dangling path.
#include "bindings/framework/MiscDeclarations.h"

#include "framework/anim/Clip.h"
#include "framework/anim/ClipObject.h"
#include "framework/anim/ClipViewObject.h"
#include "framework/anim/ImageObject.h"
#include "framework/anim/ParticleObject.h"
#include "framework/anim/Path.h"
#include "framework/anim/PathObject.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/Renderer.h"
#include "script/sbind/Declare.h"
#include "script/sbind/ListIterators.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace wz::bindings {

namespace {

using wz::core::CSettingsGroup;
using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::misc::Location;
using wz::misc::Poly;
using wz::misc::Rect;
using wz::misc::Vector;
using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using wz::misc::anim::CClipObjectState;
using wz::misc::anim::CClipViewObject;
using wz::misc::anim::CImageObject;
using wz::misc::anim::ClipObjectRef;
using wz::misc::anim::CParticleObject;
using wz::misc::anim::CPath;
using wz::misc::anim::CPathObject;
using Point = CPath::Point;
using Segment = CPath::Segment;
using KeyState = CClipObject::KeyState;
using KeyStates = CClipObject::KeyStates;
using PointIterator = wz::misc::CConstGenericIterator<CPath::Points>;
using SegmentIterator = wz::misc::CConstGenericIterator<CPath::Segments>;

// ---------------------------------------------------------------------------------------------
// Element tokens

std::unordered_map<const void*, std::shared_ptr<const char>>& ElementTokens() {
  // Allocated once and not deleted, so a guard or a script reference released during static
  // destruction at exit still finds a live map.
  static auto* tokens = new std::unordered_map<const void*, std::shared_ptr<const char>>();
  return *tokens;
}

// The token of the element at that address. An entry outlives an element removed by no bound
// call (its owner destroyed): the references reached through that owner end with the owner's own
// token or userdata, and a later element at the address may share the entry.
std::weak_ptr<const char> ElementToken(const void* element) {
  // For an address not seen before, operator[] inserts an empty pointer, which the next line
  // fills; for a known address the existing token is shared, so all references to one element end
  // together.
  auto& token = ElementTokens()[element];
  // The char's value is not read here; only ownership counts. The map holds the owning pointer and
  // callers get weak ones, so erasing the entry is enough to expire every reference handed out.
  if (!token) token = std::make_shared<const char>(0);
  return token;
}

// Gives Liveness a function typed for Point, Segment or KeyState. The key is the bare address, so
// it must be the same address that Removals sees when it walks the list of these elements.
template <class T>
std::weak_ptr<const char> TokenOf(const T* element) {
  return ElementToken(element);
}

// The elements of a list before a change; Expire ends the tokens of those it no longer holds.
template <class List>
class Removals {
 public:
  // Records addresses before the change, so the guard must be built before the call that alters
  // the list. A null list records nothing, and the destructor then does nothing either. Matching
  // is by address: an element that stays in the list has to keep its address through the change.
  explicit Removals(const List* list) : m_List(list) {
    if (m_List) {
      for (const auto& element : *m_List) m_Before.push_back(&element);
    }
  }
  // Runs when the bound call leaves its scope, also by an exception, so the list must still exist
  // then. With A, B and C before the call and A, C and D after it, kept holds A, C and D, only B
  // is missing from it, and only B's token is erased. D was not recorded, so its token is left
  // alone.
  ~Removals() {
    if (!m_List) return;
    // A hash set keeps the comparison linear in the length of the list instead of searching the
    // list again for each recorded element.
    std::unordered_set<const void*> kept;
    for (const auto& element : *m_List) kept.insert(&element);
    for (const void* element : m_Before) {
      // Erasing an address that never had a token does nothing, so elements no script has touched
      // need no special case.
      if (!kept.count(element)) ElementTokens().erase(element);
    }
  }
  // A copy would compare and erase a second time, at another moment. With copying deleted there is
  // no implicit move either, so a guard stays where it was built for the whole call.
  Removals(const Removals&) = delete;
  Removals& operator=(const Removals&) = delete;

 private:
  // Not owned. The path or object holding the list has to outlive the guard.
  const List* m_List;
  // These pointers are compared but never followed, because by the time of the destructor the
  // elements behind them may have been freed.
  std::vector<const void*> m_Before;
};

// Watches the point and segment lists of a path for the length of a call.
struct PathRemovals {
  // The iterators returned by GetPoints and GetSegments are temporaries; only the list pointers
  // taken from them are kept. Both lists are watched whatever the call edits, so a segment that
  // goes away together with a point loses its token too.
  explicit PathRemovals(const CPath& path)
      : points(path.GetPoints().GetList()), segments(path.GetSegments().GetList()) {}
  Removals<CPath::Points> points;
  Removals<CPath::Segments> segments;
};

// Watches the key states of an object, and the path of a path object, for the length of a call.
struct ObjectRemovals {
  // The cast gives null for the other kinds, which leaves path empty and watches key states alone.
  // A path object needs both, since a call such as Load may replace its key states and its path's
  // points at once.
  explicit ObjectRemovals(const CClipObject& object) : keys(object.GetKeyStates().GetList()) {
    if (const auto* pathObject = dynamic_cast<const CPathObject*>(&object)) {
      path = std::make_unique<PathRemovals>(pathObject->GetPathData());
    }
  }
  Removals<KeyStates> keys;
  // A pointer because PathRemovals cannot be built without a path, and only a path object has one.
  std::unique_ptr<PathRemovals> path;
};

// ---------------------------------------------------------------------------------------------
// Path links made by scripts

struct ScriptLink {
  // Tells whether the entry still belongs to the object now living at the key's address or to an
  // earlier one that was destroyed there.
  ClipObjectRef<CClipObject> object;
  // The path as it was linked, compared with the object's current GetPath and never followed,
  // since it may dangle.
  CPathObject* path;
  // Yields null once the path object is gone, which is how a dead link is recognised without
  // reading the path itself.
  ClipObjectRef<CPathObject> pathRef;
};

// Keyed by the linked object's address, with one entry per object. Destroying an object does not
// remove its entry; the entry goes when a later call looks up the same address, or is overwritten
// by a new link there.
std::unordered_map<const CClipObject*, ScriptLink>& ScriptLinks() {
  static auto* links = new std::unordered_map<const CClipObject*, ScriptLink>();
  return *links;
}

// Drops the object's link when the path object a script linked it to is gone.
void DropDeadLink(const CClipObject* object) {
  // This runs before nearly every bound call on a clip object, so scripts that link no paths pay
  // only for the empty test below.
  auto& links = ScriptLinks();
  if (links.empty()) return;
  const auto found = links.find(object);
  if (found == links.end()) return;
  // A reference into the map entry, so each branch below erases the entry last and does not use
  // link afterwards.
  const ScriptLink& link = found->second;
  // The entry of another object at this address, or a link a later call replaced.
  if (link.object.get() != object || object->GetPath() != link.path) {
    // Only the record is forgotten; the object's path is left as it is, because it was not set by
    // the recorded link. This happens, for example, when the object now has a path different from
    // the one the script gave it.
    links.erase(found);
    return;
  }
  if (link.pathRef.get()) return;
  // The cast is needed because const members such as GetPos come through here too, and they would
  // otherwise work with the dangling path. SetPath replaces the pointer with null, after which the
  // record has no more use.
  const_cast<CClipObject*>(object)->SetPath(nullptr);
  links.erase(found);
}

// A bound member of an object kind T, called after the dead-link check.
template <class T, auto kMethod>
struct Checked;
// The member pointer yields its class C, result R and parameters A, while T is the kind scripts
// hold. The two may differ: for Anim::Play, C is the animation base and T is CClipObject, which
// the dead-link check needs. Call is a static function with the object as its first parameter, the
// same shape as the handwritten adapters.
template <class T, class C, class R, class... A, R (C::*kMethod)(A...)>
struct Checked<T, kMethod> {
  static R Call(T* object, A... args) {
    DropDeadLink(object);
    // A is the member's exact parameter type, so a parameter taken by value is moved on and one
    // taken by reference stays the same reference, letting the member write to the caller's
    // variable.
    return (object->*kMethod)(std::forward<A>(args)...);
  }
};
// Constness is part of a member pointer's type, so const members do not match the form above and
// need their own. The object stays const here, which keeps getters callable on const objects.
template <class T, class C, class R, class... A, R (C::*kMethod)(A...) const>
struct Checked<T, kMethod> {
  static R Call(const T* object, A... args) {
    DropDeadLink(object);
    return (object->*kMethod)(std::forward<A>(args)...);
  }
};

// Fixes the kind to CClipObject, also for members inherited from the animation base. An overloaded
// member has to be cast to one signature first, as GetKeyStates is below, because an auto
// parameter cannot choose between overloads.
template <auto kMethod>
constexpr auto kObject = &Checked<CClipObject, kMethod>::Call;

// The path object is one a script holds (or nil), never a temporary made from a CPath for the
// call, which the object would go on following.
void SetPath(CClipObject* object, sbind::impl::KeptPointer<CPathObject> path) {
  // Clears an old dangling path first, so the object's own SetPath does not start from a pointer
  // to a destroyed path object.
  DropDeadLink(object);
  object->SetPath(path);
  if (path.pointer) {
    // Assignment overwrites any earlier entry at this address, whether it was this object's
    // previous link or one left by a destroyed object. The stored pointer is the one just set, so
    // the GetPath comparison in DropDeadLink holds until something else changes the path.
    ScriptLinks()[object] = ScriptLink{ClipObjectRef<CClipObject>(object), path.pointer,
                                       ClipObjectRef<CPathObject>(path.pointer)};
  } else {
    // With nil the object follows no script path, so there is nothing to watch; erasing is
    // harmless when no entry exists.
    ScriptLinks().erase(object);
  }
}

// ---------------------------------------------------------------------------------------------
// Clip object adapters

bool InsertKeyState(CClipObject* object, int time, bool interpolate, CClipObjectState& state, bool apply) {
  DropDeadLink(object);
  return object->InsertKeyState(time, interpolate, state, apply);
}

// The result is computed before the guard's destructor runs, so the key stays valid throughout the
// deletion and the script's reference to it expires as the call returns.
bool DeleteKeyState(CClipObject* object, KeyState* key, bool apply) {
  DropDeadLink(object);
  ObjectRemovals removals(*object);
  return object->DeleteKeyState(key, apply);
}

// Nothing is left in the list afterwards, so every key state recorded by the guard loses its token
// and the script's references to them end.
void ClearKeyStates(CClipObject* object) {
  ObjectRemovals removals(*object);
  object->ClearKeyStates();
}

// Loading may replace the key states and, for a path object, the points and segments, so the wider
// guard is used. The helper arrives as a const reference while Load wants a mutable pointer, hence
// the cast.
void LoadObject(CClipObject* object, const CSettingsGroup& element, const CClipObject::LoadPathHelper& paths) {
  DropDeadLink(object);
  ObjectRemovals removals(*object);
  object->Load(element, const_cast<CClipObject::LoadPathHelper*>(&paths));
}

void SaveObject(const CClipObject* object, wz::misc::CXmlElement& parent) {
  // Tested before anything else, so a call with a dead writer fails without having touched the
  // object or written part of it. The exception is the way an adapter reports misuse to the
  // script.
  if (!parent.HasWriter()) throw std::invalid_argument("wz.misc.CXmlElement: its CXmlWriter has been destroyed");
  DropDeadLink(object);
  object->Save(parent);
}

// Drawing needs a renderer: nil draws nothing.
void DrawObject(const CClipObject* object, CRenderer* renderer) {
  // The link is dropped even when the renderer is nil and nothing gets drawn. The cast below is
  // there because Draw is not a const member while the adapter accepts const objects.
  DropDeadLink(object);
  if (renderer) const_cast<CClipObject*>(object)->Draw(*renderer);
}

sbind::Text ObjectType(const CClipObject* object) { return {object->GetType()}; }

// ---------------------------------------------------------------------------------------------
// Path adapters

void DrawPath(const CPath* path, CRenderer* renderer, const Color& color) {
  if (renderer) path->Draw(*renderer, color);
}

// Closing or opening can change the segment list as well as a flag, so the lists are watched; a
// segment that disappears takes its script references with it.
void SetClosed(CPath* path, bool closed) {
  PathRemovals removals(*path);
  path->SetClosed(closed);
}

// The target names a point stored in this path; any other changes nothing.
void SetPoint(CPath* path, const Point& target, const Point& value) {
  PathRemovals removals(*path);
  // The target comes from the script as const. Asking for its index and then for the point at that
  // index gives the path's own mutable point without a cast.
  path->SetPoint(path->GetPoint(path->GetPointNum(&target)), value, true);
}

// Null (nil) when a coordinate is refused.
const Point* AddAbsPoint(CPath* path, const Vector<float>& pos, const Vector<float>& control0,
                         const Vector<float>& control1) {
  // Adding is guarded as well, since the path may replace segments to fit the new point. The new
  // point is not among the recorded addresses, so the guard leaves any token it gets alone.
  PathRemovals removals(*path);
  return path->AddAbsPoint(pos, control0, control1);
}

const Point* AddLocalPoint(CPath* path, const Point& point) {
  PathRemovals removals(*path);
  return path->AddLocalPoint(point);
}

// Null (nil) for a path without points.
const Point* InsertPoint(CPath* path, float coef) {
  // The returned pointer is computed before the guard ends, and the guard erases only tokens of
  // elements no longer in the lists, so the inserted point can be handed to the script.
  PathRemovals removals(*path);
  return path->InsertPoint(coef);
}

void DeletePoint(CPath* path, const Point* point) {
  // The guard must come before the deletion, because afterwards the point's address could not be
  // found in the list. Its destructor compares addresses only and does not read the deleted point.
  PathRemovals removals(*path);
  path->DeletePoint(const_cast<Point*>(point));
}

// The path's lookups are non-const members, so this adapter and those below cast the constness
// away to call them and put it back on the result. A script thus gets const points and segments,
// and changes to a stored point go through SetPoint with its guard.
const Segment* SegmentByCoef(const CPath* path, float coef) { return const_cast<CPath*>(path)->GetSegmentByCoef(coef); }

const Segment* SegmentByPos(const CPath* path, const Vector<float>& pos, Vector<float>& offset) {
  return const_cast<CPath*>(path)->GetSegmentByPos(pos, offset);
}

const Point* PointByPos(const CPath* path, const Vector<float>& pos, Vector<float>& offset) {
  return const_cast<CPath*>(path)->GetPointByPos(pos, offset);
}

const Location PathLocation(const CPath* path) { return path->GetLocation(); }

// The cast fixes the type scripts see, whatever integer type the path counts in.
unsigned EnumPoints(const CPath* path) { return static_cast<unsigned>(path->EnumPoints()); }
unsigned EnumSegments(const CPath* path) { return static_cast<unsigned>(path->EnumSegments()); }

const Point* PointAt(const CPath* path, int index) { return const_cast<CPath*>(path)->GetPoint(index); }
const Segment* SegmentAt(const CPath* path, int index) { return const_cast<CPath*>(path)->GetSegment(index); }

// The return types here and in Segments must stay those declared below as ConstPointIteratorT and
// ConstSegmentIteratorT, or scripts would receive an undeclared type.
PointIterator Points(const CPath* path) { return path->GetPoints(); }
SegmentIterator Segments(const CPath* path) { return path->GetSegments(); }

// The result is a free value that belongs to no path. A script puts it into one with
// AddLocalPoint, or copies it over a stored point as the value of SetPoint; used as SetPoint's
// target it names nothing.
Point NewPoint(const Vector<float>& pos, const Vector<float>& control0, const Vector<float>& control1) {
  return Point{pos, {control0, control1}};
}

// Handles 0 and 1 of the point; any other index a vector of the row's own, (0, 0) when handed out.
Vector<float>& ControlPoint(Point* point, unsigned index) {
  static Vector<float> other;
  // The index is unsigned, so this one comparison bounds it on both sides.
  if (index < 2) return point->ControlPoints[index];
  // The vector is shared by all calls and a script may have written to it, so it is reset each
  // time: after storing (5, 5) through index 2, the next request for index 2 reads (0, 0) again.
  other = Vector<float>();
  return other;
}
const Vector<float>& ConstControlPoint(const Point* point, unsigned index) {
  // Const and so never written, which is why it needs no reset, unlike the vector of the mutable
  // form.
  static const Vector<float> other;
  return index < 2 ? point->ControlPoints[index] : other;
}

// Only the path's lists are watched, not the key states, as closing concerns the path alone. The
// guard is built after the link check and before the change.
void SetPathObjectClosed(CPathObject* object, bool closed) {
  DropDeadLink(object);
  PathRemovals removals(object->GetPathData());
  object->SetClosed(closed);
}

// Hands out the object's own path and not a copy, so edits a script makes through it show in the
// object. Those edits go through the CPath adapters, whose guards watch these same lists.
CPath& PathData(CPathObject* object) {
  DropDeadLink(object);
  return object->GetPathData();
}

// ---------------------------------------------------------------------------------------------
// Kinds

// A nil id is the empty id.
CParticleObject* NewParticle() { return new CParticleObject(std::string()); }
// Nil arrives as a null pointer, from which a std::string must not be built, so it is replaced
// first. The new object is not stored here; whoever calls the factory takes it over.
CParticleObject* NewParticleOf(const char* id) { return new CParticleObject(id ? id : ""); }
void SetParticle(CParticleObject* object, const char* id) {
  // Written out by hand because this adapter calls the member itself instead of going through
  // Checked, which would do it.
  DropDeadLink(object);
  object->SetParticle(id ? id : "");
}

CImageObject* NewImage() { return new CImageObject(std::string()); }
CImageObject* NewImageOf(const char* id) { return new CImageObject(id ? id : ""); }
void SetImage(CImageObject* object, const char* id) {
  DropDeadLink(object);
  object->SetImage(id ? id : "");
}

// These four are bound as the free function GetClassType in each kind's namespace, so a script can
// learn a kind's type name without having an object of it.
const char* PathClassType() { return "path"; }
const char* ParticleClassType() { return "particle"; }
const char* ImageClassType() { return "image"; }
const char* ClipClassType() { return "clip"; }

// ---------------------------------------------------------------------------------------------
// Clip adapters

void DrawClip(const CClip* clip, CRenderer* renderer) {
  if (renderer) const_cast<CClip*>(clip)->Draw(*renderer);
}

const Vector<float> ClipPos(const CClip* clip) { return clip->GetPos(); }

// Default arguments are lost when a function is bound by pointer, so each form of Load has its own
// adapter. The two without a reset parameter pass true: Load(id) from a script does the same as
// Load(id, true).
void LoadClipById(CClip* clip, const std::string& id, bool reset) { clip->Load(id, reset); }
void LoadClipElement(CClip* clip, const CSettingsGroup& element, bool reset) { clip->Load(element, reset); }
void LoadClipElementReset(CClip* clip, const CSettingsGroup& element) { clip->Load(element, true); }
void LoadClipIdReset(CClip* clip, const std::string& id) { clip->Load(id, true); }

// Holds what the four kinds share, the library's life token and the CClipObject base, so each
// declaration lists only its own members. The template keyword is required since the builder's
// type depends on T.
template <class T>
sbind::impl::CustomClass<T>& Kind(const char* name) {
  return sbind::Class<T>(name).template Liveness<&CClipObject::GetLifeToken>().template Derives<CClipObject>();
}

}  // namespace

// Builds the whole table and returns it for the caller to attach. Types nested in a C++ class go
// into a namespace of the class's name that is merged in after the class itself, which gives
// scripts names such as CPath.Point beside CPath.
sbind::Namespace* DeclareAnim() {
  using Anim = wz::misc::anim::CAnimatedObject<CClipObjectState>;
  using KeyIterator = CClipObject::KeyStateIterator;
  using ConstKeyIterator = CClipObject::ConstKeyStateIterator;
  auto* anim = sbind::CreateNamespace("anim");

  // Members that only read are bound directly. Those that may take points or segments out go
  // through adapters with a PathRemovals guard, and a new member of that sort must too, or scripts
  // could keep references to freed elements.
  anim->AddClass(sbind::Class<CPath>("CPath")
                     .Ctor<>()
                     .ExplicitCtor<const CPath&>()
                     .Def("Draw", &DrawPath)
                     .Def("SetClosed", &SetClosed)
                     .Def("IsClosed", &CPath::IsClosed)
                     .Def("SetPoint", &SetPoint)
                     .Def("AddAbsPoint", &AddAbsPoint)
                     .Def("AddLocalPoint", &AddLocalPoint)
                     .Def("InsertPoint", &InsertPoint)
                     .Def("DeletePoint", &DeletePoint)
                     .Def("GetPosByCoef", &CPath::GetPosByCoef)
                     .Def("GetCoefByPos", &CPath::GetCoefByPos)
                     .Def("GetSegmentByCoef", &SegmentByCoef)
                     .Def("GetSegmentByPos", &SegmentByPos)
                     .Def("GetPointByPos", &PointByPos)
                     .Def("SetLocation", &CPath::SetLocation)
                     .Def("GetLocation", &PathLocation)
                     .Def("GetBoundRect", &CPath::GetBoundRect)
                     .Def("EnumPoints", &EnumPoints)
                     .Def("GetPointNum", &CPath::GetPointNum)
                     .Def("GetPoint", &PointAt)
                     .Def("GetPoints", &Points)
                     .Def("EnumSegments", &EnumSegments)
                     .Def("GetSegmentNum", &CPath::GetSegmentNum)
                     .Def("GetSegment", &SegmentAt)
                     .Def("GetSegments", &Segments));
  // Point and Segment carry element tokens, which the path adapters expire. Segment has no members
  // of its own: scripts can only pass it back, for instance to GetSegmentNum. ControlPoints is
  // declared twice so that a const point gives out const handles.
  anim->Merge(sbind::CreateNamespace("CPath")
                  ->AddClass(sbind::Class<Point>("Point")
                                 .Liveness<&TokenOf<Point>>()
                                 .ExplicitCtor<const Point&>()
                                 .FactoryCtor<&NewPoint>()
                                 .Def("ControlPoints", &ControlPoint)
                                 .Def("ControlPoints", &ConstControlPoint)
                                 .Member("Pos", &Point::Pos))
                  ->AddClass(sbind::Class<Segment>("Segment").Liveness<&TokenOf<Segment>>())
                  ->AddClass(sbind::ListIteratorClass<PointIterator>("ConstPointIteratorT"))
                  ->AddClass(sbind::ListIteratorClass<SegmentIterator>("ConstSegmentIteratorT")));

  // A plain record: a script creates one, fills in its fields and passes it to InsertKeyState.
  anim->AddClass(sbind::Class<CClipObjectState>("CClipObjectState")
                     .Ctor<>()
                     .Member("Pos", &CClipObjectState::Pos)
                     .Member("Coef", &CClipObjectState::Coef)
                     .Member("Poly", &CClipObjectState::Poly)
                     .Member("Angle", &CClipObjectState::Angle)
                     .Member("Color", &CClipObjectState::Color)
                     .Member("FlipFlags", &CClipObjectState::FlipFlags));

  // A new member belongs in kObject, or in an adapter that calls DropDeadLink itself, since
  // otherwise the object could follow a destroyed path. In the once type's name the literal is
  // split after the escape because e is also a hex digit: unsplit, the compiler would read F1e as
  // one character code too large for a char.
  anim->AddClass(sbind::Class<CClipObject>("CClipObject")
                     .Liveness<&CClipObject::GetLifeToken>()
                     // The once type's name holds the byte 0xF1 where a Latin c would be.
                     .Enum("AnimationTypeOn\xF1" "e", Anim::AnimationTypeOnce)
                     .Enum("AnimationTypeLoop", Anim::AnimationTypeLoop)
                     .Enum("AnimationTypePingPong", Anim::AnimationTypePingPong)
                     .Enum("AnimationDirectionForward", Anim::AnimationDirectionForward)
                     .Enum("AnimationDirectionBackward", Anim::AnimationDirectionBackward)
                     .Def("Play", kObject<&Anim::Play>)
                     .Def("Pause", kObject<&Anim::Pause>)
                     .Def("Stop", kObject<&Anim::Stop>)
                     .Def("SetAnimationType", kObject<&Anim::SetAnimationType>)
                     .Def("GetAnimationType", kObject<&Anim::GetAnimationType>)
                     .Def("SetAnimationDirection", kObject<&Anim::SetAnimationDirection>)
                     .Def("GetAnimationDirection", kObject<&Anim::GetAnimationDirection>)
                     .Def("SetTime", kObject<&Anim::SetTime>)
                     .Def("GetTime", kObject<&Anim::GetTime>)
                     .Def("GetPeriodTime", kObject<&Anim::GetPeriodTime>)
                     .Def("InsertKeyState", &InsertKeyState)
                     .Def("DeleteKeyState", &DeleteKeyState)
                     .Def("EnumKeyStates", kObject<&Anim::EnumKeyStates>)
                     .Def("ClearKeyStates", &ClearKeyStates)
                     .Def("FindKeyState", kObject<&Anim::FindKeyState>)
                     .Def("GetKeyStates", kObject<static_cast<KeyIterator (Anim::*)()>(&Anim::GetKeyStates)>)
                     .Def("GetKeyStates",
                          kObject<static_cast<ConstKeyIterator (Anim::*)() const>(&Anim::GetKeyStates)>)
                     .Def("UpdateState", kObject<&Anim::UpdateState>)
                     .Enum("FlipHorizontal", CClipObject::FlipHorizontal)
                     .Enum("FlipVertical", CClipObject::FlipVertical)
                     .Def("Save", &SaveObject)
                     .Def("Reload", kObject<&CClipObject::Reload>)
                     .Def("Load", &LoadObject)
                     .Def("Draw", &DrawObject)
                     .Def("Update", kObject<&CClipObject::Update>)
                     .Def("SetId", kObject<&CClipObject::SetId>)
                     .Def("GetId", kObject<&CClipObject::GetId>)
                     .Def("SetPos", kObject<&CClipObject::SetPos>)
                     .Def("GetPos", kObject<&CClipObject::GetPos>)
                     .Def("GetPoly", kObject<&CClipObject::GetPoly>)
                     .Def("SetPoly", kObject<&CClipObject::SetPoly>)
                     .Def("ResetPoly", kObject<&CClipObject::ResetPoly>)
                     .Def("SetAngle", kObject<&CClipObject::SetAngle>)
                     .Def("GetAngle", kObject<&CClipObject::GetAngle>)
                     .Def("SetColor", kObject<&CClipObject::SetColor>)
                     .Def("GetColor", kObject<&CClipObject::GetColor>)
                     .Def("SetAdditiveBlend", kObject<&CClipObject::SetAdditiveBlend>)
                     .Def("IsAdditiveBlend", kObject<&CClipObject::IsAdditiveBlend>)
                     .Def("GetFlipFlags", kObject<&CClipObject::GetFlipFlags>)
                     .Def("AddFlipFlags", kObject<&CClipObject::AddFlipFlags>)
                     .Def("RemFlipFlags", kObject<&CClipObject::RemFlipFlags>)
                     .Def("SetFlipFlags", kObject<&CClipObject::SetFlipFlags>)
                     .Def("GetLocation", kObject<&CClipObject::GetLocation>)
                     .Def("IsContains", kObject<&CClipObject::IsContains>)
                     .Def("SnapToPath", kObject<&CClipObject::SnapToPath>)
                     .Def("IsSnapToPath", kObject<&CClipObject::IsSnapToPath>)
                     .Def("SetPath", &SetPath)
                     .Def("GetPath", kObject<&CClipObject::GetPath>)
                     .Def("SetUserFlags", kObject<&CClipObject::SetUserFlags>)
                     .Def("GetUserFlags", kObject<&CClipObject::GetUserFlags>)
                     .Def("SetVisible", kObject<&CClipObject::SetVisible>)
                     .Def("IsVisible", kObject<&CClipObject::IsVisible>)
                     .Def("GetType", &ObjectType)
                     .Def("GetState", kObject<&CClipObject::GetState>)
                     .Def("GetResourceId", kObject<&CClipObject::GetResourceId>));
  // A key state's token ends through DeleteKeyState, ClearKeyStates or Load. LoadPathHelper is
  // declared without a constructor or members, so scripts can only receive one and pass it on to
  // Load.
  anim->Merge(sbind::CreateNamespace("CClipObject")
                  ->AddClass(sbind::Class<KeyState>("KeyState")
                                 .Liveness<&TokenOf<KeyState>>()
                                 .Member("Time", &KeyState::Time)
                                 .Member("Interpolate", &KeyState::Interpolate)
                                 .Member("State", &KeyState::State))
                  ->AddClass(sbind::Class<CClipObject::LoadPathHelper>("LoadPathHelper"))
                  ->AddClass(sbind::ListIteratorClass<KeyIterator>("KeyStateIteratorT"))
                  ->AddClass(sbind::ListIteratorClass<ConstKeyIterator>("ConstKeyStateIteratorT")));

  // The constructor from CPath also lets a bare path stand in where a path object is expected, by
  // way of a temporary. That is why SetPath takes a KeptPointer, which admits only an object the
  // script itself holds.
  anim->AddClass(Kind<CPathObject>("CPathObject")
                     .Ctor<>()
                     .Ctor<const CPath&>()
                     .Def("GetPathData", &PathData)
                     .Def("SetClosed", &SetPathObjectClosed)
                     .Def("IsClosed", &Checked<CPathObject, &CPathObject::IsClosed>::Call));
  anim->Merge(sbind::CreateNamespace("CPathObject")
                  ->AddFunction(sbind::NewFunctionClass("GetClassType", &PathClassType)));

  // Checked is given the kind itself here, not CClipObject as in kObject, because these members
  // exist only in the derived class. The two factories cover a call without an id and one with an
  // id that may be nil.
  anim->AddClass(Kind<CParticleObject>("CParticleObject")
                     .FactoryCtor<&NewParticle>()
                     .FactoryCtor<&NewParticleOf>()
                     .Def("SetParticle", &SetParticle)
                     .Def("GetParticleId", &Checked<CParticleObject, &CParticleObject::GetParticleId>::Call)
                     .Def("SetFixEmitter", &Checked<CParticleObject, &CParticleObject::SetFixEmitter>::Call)
                     .Def("IsFixEmitter", &Checked<CParticleObject, &CParticleObject::IsFixEmitter>::Call)
                     .Def("SetAdvanceTime", &Checked<CParticleObject, &CParticleObject::SetAdvanceTime>::Call)
                     .Def("GetAdvanceTime", &Checked<CParticleObject, &CParticleObject::GetAdvanceTime>::Call)
                     .Def("SetScaleParticles", &Checked<CParticleObject, &CParticleObject::SetScaleParticles>::Call)
                     .Def("IsScaleParticles", &Checked<CParticleObject, &CParticleObject::IsScaleParticles>::Call));
  anim->Merge(sbind::CreateNamespace("CParticleObject")
                  ->AddFunction(sbind::NewFunctionClass("GetClassType", &ParticleClassType)));

  anim->AddClass(Kind<CImageObject>("CImageObject")
                     .FactoryCtor<&NewImage>()
                     .FactoryCtor<&NewImageOf>()
                     .Def("SetImage", &SetImage)
                     .Def("GetImageId", &Checked<CImageObject, &CImageObject::GetImageId>::Call));
  anim->Merge(sbind::CreateNamespace("CImageObject")
                  ->AddFunction(sbind::NewFunctionClass("GetClassType", &ImageClassType)));

  // Unlike the particle and image kinds, the id is taken as a std::string reference, so the
  // constructor is bound directly with no factory in between.
  anim->AddClass(Kind<CClipViewObject>("CClipViewObject")
                     .Ctor<>()
                     .Ctor<const std::string&>()
                     .Def("SetClip", &Checked<CClipViewObject, &CClipViewObject::SetClip>::Call)
                     .Def("GetClipId", &Checked<CClipViewObject, &CClipViewObject::GetClipId>::Call));
  anim->Merge(sbind::CreateNamespace("CClipViewObject")
                  ->AddFunction(sbind::NewFunctionClass("GetClassType", &ClipClassType)));

  // The four Load forms share one name and are told apart by the first argument, an id or a
  // settings element, and by whether reset is given.
  anim->AddClass(sbind::Class<CClip>("CClip")
                     .Ctor<>()
                     .Enum("FlipHorizontal", CClip::FlipHorizontal)
                     .Enum("FlipVertical", CClip::FlipVertical)
                     .Def("Update", &CClip::Update)
                     .Def("Draw", &DrawClip)
                     .Def("GetViewSize", &CClip::GetViewSize)
                     .Def("SetPos", &CClip::SetPos)
                     .Def("GetPos", &ClipPos)
                     .Def("SetSize", &CClip::SetSize)
                     .Def("GetSize", &CClip::GetSize)
                     .Def("SetAngle", &CClip::SetAngle)
                     .Def("GetAngle", &CClip::GetAngle)
                     .Def("Load", &LoadClipById)
                     .Def("Load", &LoadClipElement)
                     .Def("Load", &LoadClipElementReset)
                     .Def("Load", &LoadClipIdReset));
  // ReloadClips destroys the library's clip objects, so script references to them expire through
  // their life tokens. An object that was linked to a destroyed path object loses that link at its
  // next checked call, in DropDeadLink.
  anim->Merge(sbind::CreateNamespace("CClip")
                  ->AddFunction(sbind::NewFunctionClass("GetClipsInfo", &CClip::GetClipsInfo))
                  ->AddFunction(sbind::NewFunctionClass("ReloadClips", &CClip::ReloadClips)));
  return anim;
}

}  // namespace wz::bindings
