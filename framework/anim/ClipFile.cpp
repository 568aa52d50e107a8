// Reading and writing the object elements of clip files: the part common to every kind.

#include <string>

#include "framework/anim/ClipObject.h"
#include "framework/anim/ClipValues.h"
#include "framework/anim/PathObject.h"
#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"

namespace wz::misc::anim {

void CClipObject::Load(const wz::core::CSettingsGroup& element, LoadPathHelper* paths) {
  // An absent "id" or "snap" keeps the object's present value, whereas an absent "flip" sets 0 and
  // an absent "vis" sets true, whatever the object held before.
  if (element.IsValue(L"id")) SetId(ReadClipString(element, L"id"));
  if (element.IsValue(L"snap")) m_Snap = ReadClipBool(element, L"snap");
  SetPos(ReadClipVector(element, L"p"));
  SetPoly(ReadClipPoly(element, L"py"));
  SetAngle(ReadClipFloat(element, L"a", 0.0f));
  SetColor(ReadClipColor(element, L"c"));
  SetAdditiveBlend(ReadClipBool(element, L"add_b"));
  SetFlipFlags(element.IsValue(L"flip") ? ReadClipInt(element, L"flip") : 0);
  SetUserFlags(ReadClipInt(element, L"uflags"));
  SetVisible(element.IsValue(L"vis") ? ReadClipBool(element, L"vis") : true);
  // The setters ignore numbers beyond their enums, so an "at" of 3 leaves the animation type as it
  // was.
  SetAnimationType(static_cast<AnimationTypes>(ReadClipInt(element, L"at")));
  SetAnimationDirection(static_cast<AnimationDirections>(ReadClipInt(element, L"ad")));
  const std::string pathId = ReadClipString(element, L"path");
  // Without a helper or a path id the object follows no path, and a path set by an earlier load is
  // dropped.
  SetPath(paths && !pathId.empty() ? paths->GetPath(pathId) : nullptr);

  ClearKeyStates();
  // Kept in file order, which Save always writes sorted by time.
  KeyStates& keys = GetKeyStateList();
  for (const wz::core::SettingsGroupPtrT& child : element.GetChildren()) {
    if (child->GetId() != L"kp") continue;
    const wz::core::CSettingsGroup& kp = *child;
    // Made anew for each element, so an absent attribute takes the KeyState default, such as time
    // 0 and no blending, and not the previous key's value.
    KeyState key;
    if (kp.IsValue(L"t")) key.Time = ReadClipInt(kp, L"t");
    if (kp.IsValue(L"itpl")) key.Interpolate = ReadClipBool(kp, L"itpl");
    if (kp.IsValue(L"p")) key.State.Pos = ReadClipVector(kp, L"p");
    if (kp.IsValue(L"k")) key.State.Coef = ReadClipFloat(kp, L"k", 0.0f);
    if (kp.IsValue(L"py")) key.State.Poly = ReadClipPoly(kp, L"py");
    if (kp.IsValue(L"a")) key.State.Angle = ReadClipFloat(kp, L"a", 0.0f);
    if (kp.IsValue(L"c")) key.State.Color = ReadClipColor(kp, L"c");
    if (kp.IsValue(L"fl")) key.State.FlipFlags = ReadClipInt(kp, L"fl");
    // Appending bypasses InsertKeyState, which refuses a time already taken, so the list's rule of
    // ascending, distinct times rests on the file here.
    keys.push_back(key);
  }
}

// Writes one element named after the object's type: its attributes, then a "kp" child for each key
// state in list order, then whatever SaveContent adds. Names must match those in Load, so a new
// attribute needs a line in both.
void CClipObject::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, GetType().c_str());
  SaveAttributes(element);
  for (ConstKeyStateIterator it = GetKeyStates(); !it.IsEnd(); it.Next()) {
    const KeyState& key = it.Get();
    wz::misc::CXmlElement kp(&element, "kp");
    kp.Attr("t", key.Time);
    kp.Attr("itpl", key.Interpolate);
    kp.Attr("p", key.State.Pos);
    kp.Attr("k", key.State.Coef);
    kp.Attr("py", key.State.Poly);
    kp.Attr("a", key.State.Angle);
    kp.Attr("c", key.State.Color);
    kp.Attr("fl", key.State.FlipFlags);
    kp.Flush();
  }
  SaveContent(element);
  element.Flush();
}

void CClipObject::SaveAttributes(wz::misc::CXmlElement& element) const {
  element.Attr("id", wz::misc::AnsiToWide(m_Id));
  element.Attr("snap", m_Snap);
  element.Attr("p", GetPos());
  element.Attr("py", GetPoly());
  element.Attr("a", GetAngle());
  element.Attr("c", GetColor());
  element.Attr("add_b", IsAdditiveBlend());
  element.Attr("flip", GetFlipFlags());
  element.Attr("at", static_cast<int>(GetAnimationType()));
  element.Attr("ad", static_cast<int>(GetAnimationDirection()));
  element.Attr("uflags", m_UserFlags);
  element.Attr("vis", m_Visible);
  // Only the path's id is stored, and Load turns it back into a pointer through its helper. A path
  // with an empty id therefore comes back as no path.
  if (m_Path) element.Attr("path", wz::misc::AnsiToWide(m_Path->GetId()));
}

void CClipObject::SaveContent(wz::misc::CXmlElement&) const {}

}  // namespace wz::misc::anim
