/*
 * Maps type names to creator functions and builds effects from settings elements.
 * CreateAndLoadEffect finds an element by id and passes it to CreateFromElement, which gets the
 * object from CreateByType and then loads it. A type must be registered before it is asked for;
 * otherwise null comes back through all three.
 */
#include "game/effects/EffectsFactory.h"

#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"

namespace q5 {

CEffectsFactory& CEffectsFactory::Instance() {
  // Built on first use, so registrars in different source files can run in any order.
  static CEffectsFactory* const factory = new CEffectsFactory();  // lives until the process ends
  return *factory;
}

void CEffectsFactory::Register(const std::wstring& typeName, Creator creator) {
  if (!creator) return;
  m_Creators.emplace(typeName, creator);
}

CEffectPtrT CEffectsFactory::CreateByType(const std::wstring& typeName, const std::wstring& effectName) const {
  const auto found = m_Creators.find(typeName);
  if (found == m_Creators.end()) {
    wz::core::LogPrintW(wz::core::GetLog(), 30, L"Cannot find effect of type \"%s\"", typeName.c_str());
    return nullptr;
  }
  return found->second(effectName);
}

CEffectPtrT CEffectsFactory::CreateAndLoadEffect(const std::wstring& id) const {
  const wz::core::CSettingsGroup* section = nullptr;
  if (wz::core::IApplicationServices* services = wz::core::GetApplicationServices())
    section = services->GetSettings().GetChildRef(L"Effects");
  if (section) {
    for (const wz::core::SettingsGroupPtrT& child : section->GetChildren()) {
      // The first match ends the search: if its type is not registered the result is null, and a
      // later element with the same id is not tried.
      if (child->GetId() == L"effect" && child->GetValue(L"id") == id) return CreateFromElement(*child);
    }
  }
  wz::core::LogPrintW(wz::core::GetLog(), 30, L"Cannot find effect with id \"%s\"", id.c_str());
  return nullptr;
}

CEffectPtrT CEffectsFactory::CreateFromElement(const wz::core::CSettingsGroup& element) const {
  // The name is left empty so that CEffect::Load can take it from the element.
  CEffectPtrT effect = CreateByType(element.GetValue(L"type"), std::wstring());
  if (effect) effect->Load(element);
  return effect;
}

}  // namespace q5
