#pragma once
// Creates game effects by type name, or by the id of an entry in the "Effects" settings group
// (loaded from "properties/effects.xml"). Every kind that data may
// name registers a creator under its type name from a static registrar beside the kind, before
// the entry point runs; the first registration of a name wins. Effects come back unattached: the
// caller adds them to an owner.
//
// A kind registers itself in its own source file:
//
//   namespace {
//   const q5::CEffectKindRegistrar<CMyEffect> registrar(L"my_effect");  // CMyEffect(const std::wstring& name)
//   }
//
// and its library is made with wz_add_self_registering_library (game/effects/CMakeLists.txt), which
// links every object file of the library into each program, so that a registrar nothing refers
// to is still linked and run.
//
// Threads: registration during static initialisation; creation on the main thread.

#include <map>
#include <string>

#include "game/effects/Effect.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CEffectsFactory {
 public:
  // Makes a new effect of one kind with the given name, holding one reference.
  using Creator = CEffectPtrT (*)(const std::wstring& name);

  // Created by the first call (normally a registrar's) and never destroyed.
  static CEffectsFactory& Instance();

  // Adds the creator under the type name unless the name is registered already (the first
  // creator stays). A null creator is not registered.
  void Register(const std::wstring& typeName, Creator creator);
  bool IsRegistered(const std::wstring& typeName) const { return m_Creators.count(typeName) != 0; }
  // A new effect of the registered kind with that name; null (logged on "lua") when the type
  // name is not registered.
  CEffectPtrT CreateByType(const std::wstring& typeName, const std::wstring& effectName) const;
  // A new effect made from the first "effect" child of "Effects" whose "id" is `id`, and loaded
  // from it; null (logged on "lua") when no child has the id or its type is not registered.
  CEffectPtrT CreateAndLoadEffect(const std::wstring& id) const;
  // A new effect of the element's "type", loaded from the element; null when the type is not
  // registered (a missing "type" is the empty type name).
  CEffectPtrT CreateFromElement(const wz::core::CSettingsGroup& element) const;

  CEffectsFactory(const CEffectsFactory&) = delete;
  CEffectsFactory& operator=(const CEffectsFactory&) = delete;

 private:
  CEffectsFactory() = default;
  ~CEffectsFactory() = default;

  std::map<std::wstring, Creator> m_Creators;
};

// Registers a type name with the factory when constructed: one static object per kind.
class CEffectRegistrar {
 public:
  CEffectRegistrar(const wchar_t* typeName, CEffectsFactory::Creator creator) {
    CEffectsFactory::Instance().Register(typeName, creator);
  }
};

// The creator of a kind constructed from the effect's name.
template <class Kind>
CEffectPtrT CreateEffectOfKind(const std::wstring& name) {
  return CEffectPtrT(new Kind(name));
}

// The registrar of a kind constructed from the effect's name.
template <class Kind>
class CEffectKindRegistrar : public CEffectRegistrar {
 public:
  explicit CEffectKindRegistrar(const wchar_t* typeName) : CEffectRegistrar(typeName, &CreateEffectOfKind<Kind>) {}
};

}  // namespace q5
