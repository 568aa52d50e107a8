#pragma once
// The string table: the numbered texts of the strings file, and the expansion of references to
// them ("$" followed by a number, as in "$240") in every other text.
//
// The strings file is XML (TinyXML, whitespace preserved): under whatever root, each "string"
// element maps its decimal "id" (non-numbers read as 0) to its leading UTF-8 text. Anything else
// is skipped, and a later duplicate id wins.
//
// Every live CLocalString is registered with the program-wide table and is resolved again after
// every SetFileName and every reload. Main thread only. Nothing is logged.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/core/FileWatcher.h"

namespace wz::misc {

class CLocalString;

class CStringTable {
 public:
  // Empty table, polled watcher with a 10000 ms period. Turns TinyXML's whitespace condensing
  // off for the whole program.
  CStringTable();
  ~CStringTable();
  CStringTable(const CStringTable&) = delete;
  CStringTable& operator=(const CStringTable&) = delete;

  // The program-wide table, created on first use and never destroyed.
  static CStringTable& Instance();

  // Loads the file and watches it; then resolves every registered local string again, whether
  // or not the load succeeded.
  void SetFileName(const std::wstring& fileName);
  // Replaces the table with the file's entries. False, with the table unchanged, when the file
  // cannot be read, does not parse or has no root element.
  bool Load(const std::wstring& fileName);
  // Loads the file and, on success, watches it.
  void Reload(const std::wstring& fileName);
  // When the watcher reports a change: reloads the file and resolves every registered local
  // string again. Returns 0.
  int CheckChanges();

  // The text of the id; for an id without a text, "String \"$<id>\" has not found!" (held until
  // the next miss).
  const std::wstring& GetString(int id);
  // The text with every reference expanded: "$$" gives "$"; "$" and the digits after it give the
  // text of that id (nothing when there is none; no digits means id 0).
  std::wstring FormatByStringsID(const std::wstring& text) const;

  void Register(CLocalString* text);
  void Unregister(CLocalString* text);

  const std::wstring& GetFileName() const { return m_FileName; }

 private:
  void RefreshAll();

  std::unordered_map<std::int32_t, std::wstring> m_Texts;
  std::wstring m_FileName;
  std::unordered_set<CLocalString*> m_LocalStrings;
  CFileWatcher m_Watcher;
  std::wstring m_Missing;
};

}  // namespace wz::misc
