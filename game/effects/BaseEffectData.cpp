/*
 * Turns settings elements into effect data of the right kind and holds the base behaviour the
 * kinds extend. The untyped factory picks the kind from the element's form and type text, then
 * hands over to the typed one, which makes the object and loads it from the element or from the
 * definition it refers to. A gem reference is first rewritten as a "predefined_effect" element and
 * sent through the same factory again. Carry has to run before Save, because Save and WriteCarried
 * put back what it kept.
 */
#include "game/effects/BaseEffectData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/DestructionEffectData.h"
#include "game/effects/EffectDataXml.h"
#include "game/effects/FloatEffectData.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/ParticleEffectData.h"
#include "game/effects/PhasingEffectData.h"

namespace q5 {

namespace {

bool IsEditableType(const std::wstring& type) {
  return type == L"phasing_effect" || type == L"light_effect" || type == L"float_effect";
}

CBaseEffectDataPtrT MakeEmpty() { return new CBaseEffectData(std::wstring(), std::wstring()); }

}  // namespace

CBaseEffectData::CBaseEffectData(const std::wstring& id, const std::wstring& type) : m_Id(id), m_Type(type) {}

// The copy shares the carried element through its shared pointer; that is sound because the
// element is const once kept.
CBaseEffectDataPtrT CBaseEffectData::Clone() const { return new CBaseEffectData(*this); }

void CBaseEffectData::Load(const wz::core::CSettingsGroup& element) {
  if (element.IsValue(L"type")) m_Type = element.GetValue(L"type");
}

void CBaseEffectData::Save(wz::misc::CXmlElement* element) const {
  if (m_Carried && element) m_Carried->Write(*element);
}

// SavedAttributes is virtual, so the kind decides what counts as written. With a count of 0 the
// copy is kept even when it holds nothing, since the base must write back the element itself. A
// kind with nothing left over drops whatever an earlier call had kept.
void CBaseEffectData::Carry(const wz::core::CSettingsGroup& element) {
  const auto [written, count] = SavedAttributes();
  wz::misc::XmlElementCopy carried = wz::misc::XmlElementCopy::Unwritten(element, written, count);
  // A kind that writes the element itself carries only what it holds beyond that.
  if (count == 0 || carried.HoldsContent())
    m_Carried = std::make_shared<const wz::misc::XmlElementCopy>(std::move(carried));
  else
    m_Carried.reset();
}

void CBaseEffectData::WriteCarried(wz::misc::CXmlElement& element) const {
  if (m_Carried) m_Carried->WriteInto(element);
}

bool CBaseEffectData::CarriesAttribute(const char* name) const {
  if (!m_Carried) return false;
  const std::size_t length = std::strlen(name);
  // The lengths must match before std::equal runs, as it would otherwise read past the end of a
  // shorter `name`.
  for (const auto& attribute : m_Carried->attributes)
    if (attribute.first.size() == length && std::equal(attribute.first.begin(), attribute.first.end(), name))
      return true;
  return false;
}

wz::gui::CWindowPtrT CBaseEffectData::CreateEditWindow() { return nullptr; }

// The renderer's constructor takes an intrusive pointer made from `this`, so the data must already
// be held by such a pointer; otherwise releasing that temporary could drop the last reference.
CBaseEffectRendererPtrT CBaseEffectData::CreateRenderer() { return new CBaseEffectRenderer(this); }

// Carried content is not compared: two data that differ only in unknown attributes count as equal.
bool CBaseEffectData::IsEqual(CBaseEffectDataPtrT other) const {
  return other && m_Id == other->m_Id && m_Type == other->m_Type;
}

template <class T>
CBaseEffectDataPtrT CBaseEffectData::CreateFromXml(const wz::core::CSettingsGroup& element) {
  // The branches below set `made` and `source` together, so a non-null `made` means `source` can
  // be dereferenced at the end.
  const std::wstring& name = element.GetId();
  boost::intrusive_ptr<T> made;
  const wz::core::CSettingsGroup* source = nullptr;
  // An "effect" of another type goes on to the attribute tests below, whereas the untyped factory
  // settles it by the element's name.
  if (name == L"effect" && IsEditableType(element.GetValue(L"type"))) {
    made = new T(element.GetValue(L"id"), element.GetValue(L"type"));
    source = &element;
  } else if (name == L"predefined_effect") {
    // Id and type come from the definition, not from the reference. An unknown id leaves `made`
    // null and ends in the unloaded T.
    if (const wz::core::CSettingsGroup* definition = FindEffectDefinition(element.GetValue(L"id"))) {
      made = new T(definition->GetValue(L"id"), definition->GetValue(L"type"));
      source = definition;
    }
  } else if (const std::wstring& destruction = element.GetValue(L"destruction_effect"); !destruction.empty()) {
    // The attribute's value becomes the id. The source stays the referring element, because the
    // destruction kind's Load looks up "destruction_effect" in it by itself.
    made = new T(destruction, L"destruction_effect");
    source = &element;
  } else if (const std::wstring& gem = element.GetValue(L"gem_effect"); !gem.empty()) {
    // The temporary is named "predefined_effect", so the nested call takes the definition branch
    // and goes no deeper.
    wz::core::CSettingsGroup reference(L"predefined_effect");
    reference.AddAttribute(L"id", gem);
    return CreateFromXml<T>(reference);
  }
  if (!made) return new T(std::wstring(), std::wstring());
  made->Load(*source);
  return made;
}

// The template's body is visible here alone, so other sources can link just the kinds instantiated
// below; a new kind needs its own line.
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CPhasingEffectData>(const wz::core::CSettingsGroup&);
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CLightEffectData>(const wz::core::CSettingsGroup&);
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CFloatEffectData>(const wz::core::CSettingsGroup&);
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CImageEffectData>(const wz::core::CSettingsGroup&);
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CParticleEffectData>(const wz::core::CSettingsGroup&);
template CBaseEffectDataPtrT CBaseEffectData::CreateFromXml<CDestructionEffectData>(const wz::core::CSettingsGroup&);

CBaseEffectDataPtrT CBaseEffectData::CreateFromXml(const wz::core::CSettingsGroup& element) {
  const std::wstring& name = element.GetId();
  CBaseEffectDataPtrT made;
  const wz::core::CSettingsGroup* source = &element;
  if (name == L"effect") {
    const std::wstring& type = element.GetValue(L"type");
    if (type == L"phasing_effect") made = CreateFromXml<CPhasingEffectData>(element);
    else if (type == L"light_effect") made = CreateFromXml<CLightEffectData>(element);
    else if (type == L"float_effect") made = CreateFromXml<CFloatEffectData>(element);
  } else if (name == L"predefined_effect") {
    // An id without a definition makes `source` null. The type then reads as empty, no kind
    // matches, and the null check before the final load returns the empty data.
    source = FindEffectDefinition(element.GetValue(L"id"));
    const std::wstring& type = source ? source->GetValue(L"type") : wz::core::CSettingsGroup::GetEmptyText();
    // Just these two types can be reached by reference; a definition of type "light_effect", for
    // example, gives empty effect data.
    if (type == L"gem_brick_effect") made = CreateFromXml<CImageEffectData>(element);
    else if (type == L"particle_effect") made = CreateFromXml<CParticleEffectData>(element);
  } else if (const std::wstring& destruction = element.GetValue(L"destruction_effect"); !destruction.empty()) {
    // Templates saved by earlier builds name a gem template's gem decoration here; it is read as
    // the gem reference it came from, not as a destruction effect that no game effect plays.
    const wz::core::CSettingsGroup* definition = FindEffectDefinition(destruction);
    if (definition && definition->GetValue(L"type") == L"gem_brick_effect") {
      wz::core::CSettingsGroup reference(L"predefined_effect");
      reference.AddAttribute(L"id", destruction);
      return CreateFromXml(reference);
    }
    made = CreateFromXml<CDestructionEffectData>(element);
  } else if (const std::wstring& gem = element.GetValue(L"gem_effect"); !gem.empty()) {
    // Tested after "destruction_effect", so an element with both attributes filled is read by its
    // destruction effect.
    wz::core::CSettingsGroup reference(L"predefined_effect");
    reference.AddAttribute(L"id", gem);
    return CreateFromXml(reference);
  }
  if (!made) return MakeEmpty();
  // The kind's own load already ran; the second one reads the same source and gives the same values.
  made->Load(*source);
  return made;
}

const CBrickPossibleEffects& GetBrickPossibleEffects() {
  // A local static is initialised once even when the loading and main threads arrive together, and
  // leaving the object on the heap keeps the reference valid during program exit.
  static const CBrickPossibleEffects* const instance = new CBrickPossibleEffects();
  return *instance;
}

}  // namespace q5
