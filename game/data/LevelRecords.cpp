/*
 * Reads and writes the object records of a level: bricks, images, point lights and special
 * objects, each with shared attributes and an animation. A Load lays the attributes that are
 * present over the record's defaults, so an absent or unreadable number leaves the default
 * standing. A Save opens its element, writes the shared attributes, then its own, and only then
 * the children. SetTemplate on a brick or special object copies values from a definition into the
 * record, so the order of template and file values decides which one wins. ApplyControlState hands
 * a loaded animation over to a running object.
 */
#include "game/data/LevelRecords.h"

#include <cmath>
#include <utility>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "framework/graphics/Image.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/level/AnimatedObject.h"
#include "game/level/Animation.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

namespace {

// The height of an equilateral triangle per unit of width.
const float kTriangleHeightFactor = std::sqrt(3.0f) / 2.0f;

// Only logs; the caller leaves its value alone, which is what "read as absent" stands for.
void ReportBadNumber(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                      L"Level file: attribute \"%s\" of element \"%s\" is not a number (\"%s\"), read as absent", name,
                      element.GetId().c_str(), element.GetValue(name).c_str());
}

// An attribute that is present but empty does replace `out`; only an absent one keeps it.
void ReadText(const wz::core::CSettingsGroup& element, const wchar_t* name, std::wstring& out) {
  if (element.IsValue(name)) out = element.GetValue(name);
}

// The numbers below keep `out` when the attribute is absent or does not read as a number.
void ReadFloat(const wz::core::CSettingsGroup& element, const wchar_t* name, float& out) {
  // The presence test comes first so that a missing attribute passes in silence and only one with
  // an unusable value is logged.
  if (element.IsValue(name) && !wz::core::TryReadFiniteFloat(element, name, out)) ReportBadNumber(element, name);
}

void ReadInt(const wz::core::CSettingsGroup& element, const wchar_t* name, int& out) {
  if (element.IsValue(name) && !wz::core::TryReadInt(element, name, out)) ReportBadNumber(element, name);
}

void ReadVector(const wz::core::CSettingsGroup& element, const wchar_t* name, wz::misc::Vector<float>& out) {
  if (!element.IsValue(name)) return;
  const wz::misc::Vector<float> v = element.GetVectorValue(name);
  // Both parts have to be finite. With one bad part the whole vector is refused, so `out` does not
  // end up half old and half new.
  if (std::isfinite(v.X) && std::isfinite(v.Y))
    out = v;
  else
    ReportBadNumber(element, name);
}

}  // namespace

// Understands two spellings of the same data: "animation" with long attribute names and "anim"
// with short ones. The long one wins if both are there, and Save writes the short one, so a level
// changes over at its next save.
void AnimationData::Load(const wz::core::CSettingsGroup& element) {
  const wz::core::CSettingsGroup* anim = element.GetChildRef(L"animation");
  if (anim) {
    snap = q5::ReadIntAttribute(*anim, L"is_snap") != 0;
    ReadText(*anim, L"path", pathId);
    pathPoint = q5::ReadIntAttribute(*anim, L"pos_point");
    pathCoefficient = q5::ReadFloatAttribute(*anim, L"pos_coef");
    behavior = q5::ReadIntAttribute(*anim, L"behavior");
  } else {
    anim = element.GetChildRef(L"anim");
    // With neither element the defaults stay, and there are no states.
    if (!anim) return;
    snap = q5::ReadIntAttribute(*anim, L"is") != 0;
    ReadText(*anim, L"p", pathId);
    pathPoint = q5::ReadIntAttribute(*anim, L"pp");
    pathCoefficient = q5::ReadFloatAttribute(*anim, L"pc");
    behavior = q5::ReadIntAttribute(*anim, L"beh");
  }
  // The behaviour is one of 0 to 3; a 7 or a -1 is read as 0.
  if (behavior < 0 || behavior > 3) behavior = 0;
  for (const auto& child : anim->GetChildren()) {
    if (child->GetId() != L"state") continue;
    ControlStatePtrT state(new CControlState());
    state->Load(child.get());
    // Appended in document order, the order in which Save writes them and ApplyControlState adds
    // them.
    states.push_back(state);
  }
}

// Writes the element even when there are no states, with the present or default values.
void AnimationData::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement anim(&parent, "anim");
  anim.Attr("beh", behavior);
  anim.Attr("is", snap ? 1 : 0);
  anim.Attr("p", pathId);
  anim.Attr("pp", pathPoint);
  anim.Attr("pc", pathCoefficient);
  for (const ControlStatePtrT& state : states) {
    wz::misc::CXmlElement element(&anim, "state");
    state->Save(element);
    element.Flush();
  }
  anim.Flush();
}

template <class State>
void LevelObject<State>::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"id", Id);
  ReadVector(element, L"pos", Pos);
  ReadVector(element, L"size", Size);
  // Read only when present, so an object without "color" keeps its default and FromString is not
  // given an empty text.
  if (element.IsValue(L"color")) Color = wz::graphics::Color::FromString(element.GetValue(L"color"));
  ReadFloat(element, L"angle", Angle);
  ReadInt(element, L"layer", layer);
  // The animation lies in a child of the same element, not in its attributes.
  animation.Load(element);
}

template <class State>
void LevelObject<State>::SaveAttributes(wz::misc::CXmlElement& element) const {
  element.Attr("id", Id);
  element.Attr("pos", Pos);
  element.Attr("size", Size);
  element.Attr("color", Color);
  element.Attr("angle", Angle);
  element.Attr("layer", layer);
}

// The template's members are defined in this file, so other files can link only against the
// instantiation made here. Another state type needs its own line.
template struct LevelObject<CControlState>;

// Sets Template directly instead of calling SetTemplate, which would put the template's score, hit
// points and effects in place of the brick's own. An attribute the file lacks therefore keeps the
// record's default, not the template's value.
void Brick::Load(const wz::core::CSettingsGroup& element) {
  LevelObject<CControlState>::Load(element);
  const std::wstring& templateName = element.GetValue(L"template");
  Template = GetBrickTemplateRegistry().FindBrickTemplate(templateName);
  if (!Template && !templateName.empty())
    wz::core::LogPrintW(wz::core::GetScriptLog(), wz::core::LogWarning,
                        L"Level file: brick \"%s\" names the brick template \"%s\", which is not known; it has none",
                        Id.c_str(), templateName.c_str());
  ReadInt(element, L"ps", PhysicalState);
  ReadVector(element, L"restrain_dir", restrainDirection);
  ReadFloat(element, L"mass", Mass);
  ReadInt(element, L"hp", Hp);
  ReadInt(element, L"flags", Flags);
  // The single flag is replaced by the two it stands for, so the rest of the program sees only
  // those, and the next save writes them in its place.
  if (Flags & kBrickNotPhysicalObject) {
    Flags &= ~kBrickNotPhysicalObject;
    Flags |= kBrickIgnoreOtherBricks | kBrickIgnoreBalls;
  }
  ReadInt(element, L"score", Score);
  ReadFloat(element, L"lightk", LightK);
  ReadText(element, L"b_group", group);
  for (int i = 0; i < 3; ++i) {
    const std::wstring name = L"script" + std::to_wstring(i);
    if (element.IsValue(name)) scripts[i] = wz::misc::WideToAnsi(element.GetValue(name));
  }
  for (const auto& child : element.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"effect" || name == L"predefined_effect") {
      // An element of no known kind gives an empty effect data, which draws nothing.
      q5::CBaseEffectDataPtrT data = q5::GetBrickPossibleEffects().CreateFromXml(*child);
      if (data->GetType().empty() && name == L"effect") {
        // An effect of a kind this version does not know is passed over.
        wz::core::CSettingsReadRecord::NoteDropped(*child);
        continue;
      }
      // A reference to a definition the program's settings lack is no fault of the file: it goes
      // back whole, where it stood. As in the templates, what a known element holds beyond what
      // its kind writes (a reference's own copy of its definition's values, a newer version's
      // attributes) goes back with it.
      data->Carry(*child);
      effects.push_back(data);
    } else if (name == L"bonus") {
      // A bonus whose chance is absent or not a number is still kept, with chance 0.
      float chance = 0.0f;
      ReadFloat(*child, L"chance", chance);
      // Only the first chance of an id is kept: a second one is passed over.
      if (!bonuses.emplace(child->GetValue(L"id"), chance).second) wz::core::CSettingsReadRecord::NoteDropped(*child);
    }
  }
}

void Brick::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "brick");
  SaveAttributes(element);
  // A brick without a template writes an empty name, which Load accepts without a warning.
  element.Attr("template", Template ? Template->GetId() : std::wstring());
  element.Attr("ps", PhysicalState);
  element.Attr("restrain_dir", restrainDirection);
  element.Attr("mass", Mass);
  element.Attr("hp", Hp);
  element.Attr("flags", Flags);
  element.Attr("score", Score);
  element.Attr("lightk", LightK);
  element.Attr("b_group", group);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "script" + std::to_string(i);
    element.Attr(name.c_str(), wz::misc::AnsiToWide(scripts[i]));  // escaped by the writer
  }
  // The children follow in the order animation, bonuses, effects, whatever their order was in the
  // document read.
  SaveAnimation(element);
  for (const auto& [id, chance] : bonuses) {
    wz::misc::CXmlElement bonus(&element, "bonus");
    bonus.Attr("id", id);
    bonus.Attr("chance", chance);
    bonus.Flush();
  }
  for (const q5::CBaseEffectDataPtrT& data : effects)
    if (data) data->Save(&element);
  element.Flush();
}

// Gives the brick a template and takes over values from it. Null only removes the template: the
// size, the other values and the effects stay as they are.
void Brick::SetTemplate(const q5::CBrickTemplatePtrT& brickTemplate) {
  if (!brickTemplate) {
    Template = nullptr;
    return;
  }
  // Has to be asked before Template is assigned, as it decides which values are taken over.
  const bool hadNone = !Template;
  Template = brickTemplate;
  if (hadNone) {
    // Only the first template sets these. When one template replaces another, the brick keeps its
    // own mass, light, angle, flags, physical state and restrain direction.
    Mass = Template->GetMass();
    LightK = Template->GetLightCoefficient();
    Size = Template->GetShapeSize();
    Angle = Template->GetAngle();
    Flags = static_cast<int>(Template->GetFlags());
    PhysicalState = Template->GetPhysicalState();
    restrainDirection = Template->GetRestrainDirection();
  } else {
    // Fits the old size to the new shape, so it has to run after Template is assigned. A 40 x 20
    // rectangle becomes 40 x 40 with a circle, and about 40 x 34.6 with a triangle.
    SetSize(Size.X, Size.Y);
  }
  // Score, hit points and effects come from the template each time, so changes made to them on the
  // brick are lost.
  Score = Template->GetScore();
  Hp = Template->GetMaxHp();
  effects.clear();
  // Each effect is cloned, so that a change to the brick's effect does not reach the template or
  // its other bricks.
  for (const q5::CBaseEffectDataPtrT& data : Template->GetEffects())
    if (data) effects.push_back(data->Clone());
}

// Width leads and negative sides become 0. Height counts only for a rectangle, which is also what
// a brick without a template is taken for.
void Brick::SetSize(float width, float height) {
  Size.X = width < 0.0f ? 0.0f : width;
  const int shape = Template ? static_cast<int>(Template->GetShape()) : q5::CBrickTemplate::ShapeRectangle;
  if (shape == q5::CBrickTemplate::ShapeRectangle)
    Size.Y = height < 0.0f ? 0.0f : height;
  else if (shape == q5::CBrickTemplate::ShapeCircle)
    Size.Y = Size.X;
  else
    Size.Y = Size.X * kTriangleHeightFactor;
}

void Image::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"image_id", imageId);
  LevelObject<CControlState>::Load(element);
}

void Image::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "image");
  SaveAttributes(element);
  element.Attr("image_id", imageId);
  SaveAnimation(element);
  element.Flush();
}

void Light::Load(const wz::core::CSettingsGroup& element) {
  LevelObject<CControlState>::Load(element);
  ReadFloat(element, L"inner_circle", innerCircle);
  ReadFloat(element, L"outer_circle", outerCircle);
}

void Light::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "point_light");
  SaveAttributes(element);
  element.Attr("inner_circle", innerCircle);
  element.Attr("outer_circle", outerCircle);
  SaveAnimation(element);
  element.Flush();
}

// A plain special object has no attributes of its own, so the base reads and writes nothing. The
// derived sets call it first all the same and would pick up anything added here.
void CSpecialObjectParam::Load(const wz::core::CSettingsGroup&) {}

void CSpecialObjectParam::Save(wz::misc::CXmlElement&) const {}

// Each parameter class needs its own Clone. The copying of a special object goes through the base
// type, and a class without one would be copied as its parent and lose its values.
SpecialObjectParamPtrT CSpecialObjectParam::Clone() const { return SpecialObjectParamPtrT(new CSpecialObjectParam(*this)); }

void CBlackHoleParam::Load(const wz::core::CSettingsGroup& element) {
  CSpecialObjectParam::Load(element);
  ReadFloat(element, L"radius", radius);
  ReadFloat(element, L"mass", mass);
  // Only the exact text "true" turns it on; another value, "1" for example, turns it off, and an
  // absent attribute keeps the default.
  if (element.IsValue(L"clockwise")) clockwise = element.GetValue(L"clockwise") == L"true";
}

void CBlackHoleParam::Save(wz::misc::CXmlElement& element) const {
  CSpecialObjectParam::Save(element);
  element.Attr("radius", radius);
  element.Attr("mass", mass);
  element.Attr("clockwise", clockwise);
}

SpecialObjectParamPtrT CBlackHoleParam::Clone() const { return SpecialObjectParamPtrT(new CBlackHoleParam(*this)); }

void CPortalParam::Load(const wz::core::CSettingsGroup& element) {
  CSpecialObjectParam::Load(element);
  ReadText(element, L"exit_portal", exitPortal);
}

void CPortalParam::Save(wz::misc::CXmlElement& element) const {
  CSpecialObjectParam::Save(element);
  element.Attr("exit_portal", exitPortal);
}

SpecialObjectParamPtrT CPortalParam::Clone() const { return SpecialObjectParamPtrT(new CPortalParam(*this)); }

// The parameters are cloned, so two copies of an object can be edited apart. A new member has to
// be added here and in the assignment below.
CSpecialObject::CSpecialObject(const CSpecialObject& other)
    : LevelObject<CControlState>(other),
      parameters(other.parameters ? other.parameters->Clone() : nullptr),
      templateId(other.templateId),
      imageId(other.imageId),
      particleId(other.particleId) {}

CSpecialObject& CSpecialObject::operator=(const CSpecialObject& other) {
  if (this != &other) {
    // Makes the full copy first and then swaps the members, so an exception while cloning leaves
    // this object unchanged. The old parameters go away with `copy`.
    CSpecialObject copy(other);
    std::swap(static_cast<LevelObject<CControlState>&>(*this), static_cast<LevelObject<CControlState>&>(copy));
    std::swap(parameters, copy.parameters);
    std::swap(templateId, copy.templateId);
    std::swap(imageId, copy.imageId);
    std::swap(particleId, copy.particleId);
  }
  return *this;
}

namespace {

// The parameter set of a special-object name.
SpecialObjectParamPtrT NewParameters(const std::wstring& templateId) {
  // Other names, the empty one among them, get the plain set, so the result is not null.
  if (templateId == L"black_hole_special_object") return new CBlackHoleParam();
  if (templateId == L"entrance_portal_special_object") return new CPortalParam();
  return new CSpecialObjectParam();
}

}  // namespace

// The order matters: SetTemplate makes the parameter set and takes the size from the image, then
// the file's attributes are laid over both. Called later, it would replace the parameters and the
// size just read.
void CSpecialObject::Load(const wz::core::CSettingsGroup& element) {
  ReadText(element, L"tepmlate", templateId);
  SetTemplate(templateId);
  // Read without the "SpecialObjects" settings (a tool, or a campaign read before them), the
  // record still gets the set of its name, so its attributes are kept for the next save.
  if (!parameters) parameters = NewParameters(templateId);
  parameters->Load(element);
  // Comes after SetTemplate so that a "size" in the file wins; without one the size of the image
  // stays.
  LevelObject<CControlState>::Load(element);
}

void CSpecialObject::Save(wz::misc::CXmlElement& parent) const {
  wz::misc::CXmlElement element(&parent, "special_object");
  SaveAttributes(element);
  // The attribute name has to be the same here and in Load, or the objects of stored levels would
  // lose their template id.
  element.Attr("tepmlate", templateId);
  if (parameters) parameters->Save(element);
  SaveAnimation(element);
  element.Flush();
}

// The id is stored in any case. Without services, without the "SpecialObjects" group or without an
// entry for the id, the parameters, image, particle and size stay as they were.
void CSpecialObject::SetTemplate(const std::wstring& id) {
  templateId = id;
  wz::core::IApplicationServices* services = wz::core::GetApplicationServices();
  if (!services) return;
  const wz::core::CSettingsGroup* group = services->GetSettings().GetChildRef(L"SpecialObjects", true);
  if (!group) return;
  const wz::core::CSettingsGroup* found = group->GetChildByAttributeRef(L"special_object", L"id", id);
  if (!found) return;
  // A new set with default values replaces the old one, so parameters set before are gone even if
  // the id is the same.
  parameters = NewParameters(id);
  imageId = found->GetValue(L"image_id");
  particleId = found->GetValue(L"particle_id");
  // The image is created only to learn its source rectangle, whose width and height become the
  // object's size.
  const wz::graphics::CImage image(imageId);
  Size = wz::misc::Vector<float>(static_cast<float>(image.GetSourceRect().Width),
                                 static_cast<float>(image.GetSourceRect().Height));
}

// Sets the object's behaviour, snap and path location, and adds the key states to `animation`.
// States already in there are not removed, so a second call with the same data adds them twice.
void ApplyControlState(const AnimationData& data, q5::CAnimatedObject& object, q5::CAnimation& animation) {
  object.SetAnimationBehavior(data.behavior);
  object.SetSnap(data.snap);
  object.SetPathLocation(q5::CPathLocation(data.pathPoint, data.pathCoefficient));
  for (const ControlStatePtrT& state : data.states) {
    // The animation gets copies, so what it does to its key states while running does not change
    // the level record.
    ControlStatePtrT copy(new CControlState(*state));
    animation.AddKeyState(copy);
  }
}

}  // namespace q5::le
