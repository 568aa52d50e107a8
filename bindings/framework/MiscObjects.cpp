// The framework object classes of wz.misc: the proxy record, the file watcher and its list of
// changed files, the string table and its process-wide instance, the localised text, the
// reference-counted base and the XML writer with its elements.
#include "bindings/framework/MiscDeclarations.h"

#include "framework/core/FileWatcher.h"
#include "framework/core/LocalString.h"
#include "framework/core/OsUtils.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/StringTable.h"
#include "framework/core/XmlWriter.h"
#include "script/sbind/Declare.h"
#include "script/sbind/Sequences.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace wz::bindings {

namespace {

using sbind::impl::ArgList;
using sbind::impl::GenericConstructor;
using sbind::impl::Param;
using sbind::impl::TypeOf;
using wz::misc::CFileWatcher;
using wz::misc::CLocalString;
using wz::misc::CRefCountedObj;
using wz::misc::CStringTable;
using wz::misc::CXmlElement;
using wz::misc::CXmlWriter;
using wz::misc::ProxySettings;
using FilesT = std::vector<std::wstring>;

// ---------------------------------------------------------------------------------------------
// String table

void CheckStringChanges(CStringTable* table) { table->CheckChanges(); }

// A const copy of the stored text (or of the not-found text): the table's own texts go when it
// loads a file again and the not-found text changes with the next miss, so a script never keeps
// a reference into them. Reading does not change the table's texts.
const std::wstring GetStringOf(const CStringTable* table, int id) {
  return const_cast<CStringTable*>(table)->GetString(id);
}

// ---------------------------------------------------------------------------------------------
// XML writer

void* NewWriter(sbind::CHost&, lua_State*, int, bool& ok) {
  ok = true;
  return new CXmlWriter(true);
}

void* NewWriterWithDeclaration(sbind::CHost& host, lua_State* L, int first, bool& ok) {
  using P = Param<bool>;
  P::Holder declaration{};
  ok = P::Extract(host, L, first, declaration);
  return ok ? new CXmlWriter(P::Get(declaration)) : nullptr;
}

// The second flag has no effect.
void* NewWriterWithFlags(sbind::CHost& host, lua_State* L, int first, bool& ok) {
  using P = Param<bool>;
  P::Holder declaration{};
  P::Holder ignored{};
  ok = P::Extract(host, L, first, declaration) && P::Extract(host, L, first + 1, ignored);
  return ok ? new CXmlWriter(P::Get(declaration)) : nullptr;
}

void SaveWriter(const CXmlWriter* writer, const std::wstring& path) { writer->SaveToFile(path); }

// The first `length` bytes, never beyond the text's end; a negative length: the whole text.
void WriteBytes(CXmlWriter* writer, const char* text, int length) {
  if (!text) return;
  const std::size_t present = std::strlen(text);
  const std::size_t count = length < 0 || static_cast<std::size_t>(length) > present ? present : length;
  writer->Write(text, static_cast<std::ptrdiff_t>(count));
}

void WriteText(CXmlWriter* writer, const wchar_t* text) { writer->Write(text); }

// ---------------------------------------------------------------------------------------------
// XML element

CXmlElement* LiveElement(CXmlElement* element) {
  if (!element->HasWriter()) throw std::invalid_argument("wz.misc.CXmlElement: its CXmlWriter has been destroyed");
  return element;
}

// The owner of a new element is a live object of its class: a temporary made from a boolean
// would be gone when the constructor returns, so the match takes no implicit construction.
template <class Owner>
int MatchElementOwner(sbind::CHost& host, lua_State* L, int first, bool single, bool) {
  return ArgList<Owner&, const char*>::Match(host, L, first, single, false);
}

template <class Owner>
void* NewElement(sbind::CHost& host, lua_State* L, int first, bool& ok) {
  using O = Param<Owner&>;
  using N = Param<const char*>;
  typename O::Holder owner{};
  typename N::Holder name{};
  ok = O::Extract(host, L, first, owner) && N::Extract(host, L, first + 1, name);
  if (!ok) return nullptr;
  Owner& object = O::Get(owner);
  if constexpr (std::is_same_v<Owner, CXmlElement>) {
    LiveElement(&object);
  }
  return new CXmlElement(&object, N::Get(name));
}

void FlushElement(CXmlElement* element) { LiveElement(element)->Flush(); }

// The value is escaped as the wide Write escapes text, so no value can break the document.
void ElementAttr(CXmlElement* element, const char* name, const char* value) {
  LiveElement(element)->Attr(name, wz::misc::EscapeXmlAnsi(value ? value : ""));
}

}  // namespace

sbind::impl::GenericClass& DeclareProxySettings() {
  return sbind::Class<ProxySettings>("ProxySettings")
      .Ctor<>()
      .Member("Enable", &ProxySettings::Enable)
      .Member("Host", &ProxySettings::Host)
      .Member("Port", &ProxySettings::Port);
}

sbind::impl::GenericClass& DeclareFileWatcher() {
  return sbind::Class<CFileWatcher>("CFileWatcher")
      .Ctor<bool, unsigned>()
      .Def("WatchFile", &CFileWatcher::WatchFile)
      .Def("ClearWatches", &CFileWatcher::ClearWatches)
      .Def("IsFilesChanged", &CFileWatcher::IsFilesChanged)
      .Def("GetChangedFiles", &CFileWatcher::GetChangedFiles)
      .Def("ResetChanges", &CFileWatcher::ResetChanges);
}

sbind::Namespace* DeclareFileWatcherLists() {
  return sbind::CreateNamespace("CFileWatcher")
      ->Merge(sbind::SequenceClasses<FilesT>(sbind::AddDequeMembers(sbind::DeclareSTLContainer<FilesT>("FilesT"))));
}

sbind::impl::GenericClass& DeclareStringTable() {
  return sbind::Class<CStringTable>("CStringTable")
      .Ctor<>()
      .Def("SetFileName", &CStringTable::SetFileName)
      .Def("CheckChanges", &CheckStringChanges)
      .Def("GetString", &GetStringOf)
      .Def("FormatByStringsID", &CStringTable::FormatByStringsID);
}

sbind::Namespace* DeclareStringTableInstance() {
  return sbind::CreateNamespace("g_StringTable")->AddFunction(sbind::NewFunctionClass("Instance", &CStringTable::Instance));
}

sbind::impl::GenericClass& DeclareLocalString() {
  return sbind::Class<CLocalString>("CLocalString")
      .Ctor<>()
      .Ctor<const std::wstring&>()
      .ExplicitCtor<const CLocalString&>()
      .Def("c_str", &CLocalString::c_str);
}

sbind::impl::GenericClass& DeclareRefCountedObj() { return sbind::Class<CRefCountedObj>("CRefCountedObj"); }

sbind::impl::GenericClass& DeclareXmlWriter() {
  auto& cls = sbind::Class<CXmlWriter>("CXmlWriter");
  using None = ArgList<>;
  using One = ArgList<bool>;
  using Two = ArgList<bool, bool>;
  cls.AddConstructor(new GenericConstructor(TypeOf<CXmlWriter>(), &None::Match, &None::Signature, &NewWriter,
                                            sbind::impl::GenericMethodPolicy(), false, 0));
  cls.AddConstructor(new GenericConstructor(TypeOf<CXmlWriter>(), &One::Match, &One::Signature,
                                            &NewWriterWithDeclaration, sbind::impl::GenericMethodPolicy(), false, 1));
  cls.AddConstructor(new GenericConstructor(TypeOf<CXmlWriter>(), &Two::Match, &Two::Signature, &NewWriterWithFlags,
                                            sbind::impl::GenericMethodPolicy(), false, 2));
  return cls.Def("SaveToFile", &SaveWriter).Def("Write", &WriteBytes).Def("Write", &WriteText);
}

sbind::impl::GenericClass& DeclareXmlElement() {
  auto& cls = sbind::Class<CXmlElement>("CXmlElement");
  using FromParent = ArgList<CXmlElement&, const char*>;
  using FromWriter = ArgList<CXmlWriter&, const char*>;
  cls.AddConstructor(new GenericConstructor(TypeOf<CXmlElement>(), &MatchElementOwner<CXmlElement>,
                                            &FromParent::Signature, &NewElement<CXmlElement>,
                                            sbind::impl::GenericMethodPolicy(), false, 2));
  cls.AddConstructor(new GenericConstructor(TypeOf<CXmlElement>(), &MatchElementOwner<CXmlWriter>,
                                            &FromWriter::Signature, &NewElement<CXmlWriter>,
                                            sbind::impl::GenericMethodPolicy(), false, 2));
  return cls.Def("Flush", &FlushElement).Def("Attr", &ElementAttr);
}

}  // namespace wz::bindings
