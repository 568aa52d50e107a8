#pragma once
// Describes one visual decoration (of a brick or any other effect owner): which kind, by type
// text, and its parameters. Effect data are
// values shared through intrusive pointers: read from XML by CreateFromXml, written back by
// Save, copied by Clone, compared across a selection by IsEqual, reset to the kind's defaults,
// and turned into a renderer per owner that shows the decoration. The six kinds derive from
// this class; the base itself is the empty effect data, which saves nothing and draws nothing.
//
// Main thread, and the loading thread while templates are read at start-up (the factory only
// reads the settings tree).

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "framework/gui/Window.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
struct XmlElementCopy;
}

namespace q5 {

class CBaseEffectData;
class CBaseEffectRenderer;
using CBaseEffectDataPtrT = boost::intrusive_ptr<CBaseEffectData>;
using CBaseEffectRendererPtrT = boost::intrusive_ptr<CBaseEffectRenderer>;

class CBaseEffectData : public wz::misc::CRefCountedObj {
 public:
  CBaseEffectData(const std::wstring& id, const std::wstring& type);
  CBaseEffectData(const CBaseEffectData& other) = default;
  CBaseEffectData& operator=(const CBaseEffectData&) = delete;
  ~CBaseEffectData() override = default;

  virtual CBaseEffectDataPtrT Clone() const;
  // The element's "type" replaces the type when present. Kinds read their own attributes first.
  virtual void Load(const wz::core::CSettingsGroup& element);
  // Kinds write one child element of `element` (or, for destruction data, an attribute of it),
  // with what they carry (Carry) after their own attributes. The base writes back the element it
  // carries whole, if any.
  virtual void Save(wz::misc::CXmlElement* element) const;
  // Keeps what `element`, the one this data was read from in a file its writer writes back, holds
  // beyond what Save writes: the attributes of other names and the children (a newer version's,
  // or a hand's). The base, which writes nothing, keeps the whole element. Clones keep it too.
  void Carry(const wz::core::CSettingsGroup& element);
  virtual bool HasEditWindow() const { return false; }
  virtual wz::gui::CWindowPtrT CreateEditWindow();
  virtual CBaseEffectRendererPtrT CreateRenderer();
  // Equal ids and types; kinds then require the same kind and equal parameters.
  virtual bool IsEqual(CBaseEffectDataPtrT other) const;
  // The kind's parameters from the possible-effects list; the id and type stay.
  virtual void SetDefaults() {}

  const std::wstring& GetId() const { return m_Id; }
  const std::wstring& GetType() const { return m_Type; }

  // The one way effect data are made from XML; never null (an element of no known form gives an
  // empty effect data).
  static CBaseEffectDataPtrT CreateFromXml(const wz::core::CSettingsGroup& element);
  // Classifies the element as CreateFromXml does but makes a T whatever the form says; an element
  // of no known form gives a T with empty id and type, not loaded. Instantiated for the six kinds.
  template <class T>
  static CBaseEffectDataPtrT CreateFromXml(const wz::core::CSettingsGroup& element);

 protected:
  // The names of the attributes Save writes (and their count): Carry keeps the others.
  virtual std::pair<const char* const*, std::size_t> SavedAttributes() const { return {nullptr, 0}; }
  // Writes the carried attributes and children into the element Save opened, after its own.
  void WriteCarried(wz::misc::CXmlElement& element) const;
  // Whether the carried attributes hold one of that (ASCII) name.
  bool CarriesAttribute(const char* name) const;

 private:
  std::wstring m_Id;
  std::wstring m_Type;
  std::shared_ptr<const wz::misc::XmlElementCopy> m_Carried;
};

// The process-wide object through which the loaders reach the factory; it carries nothing but
// the operation. Made on first use, never destroyed.
class CBrickPossibleEffects {
 public:
  CBaseEffectDataPtrT CreateFromXml(const wz::core::CSettingsGroup& element) const {
    return CBaseEffectData::CreateFromXml(element);
  }
  template <class T>
  CBaseEffectDataPtrT CreateFromXml(const wz::core::CSettingsGroup& element) const {
    return CBaseEffectData::CreateFromXml<T>(element);
  }
};
const CBrickPossibleEffects& GetBrickPossibleEffects();

}  // namespace q5
