#pragma once
// The guard of a file the game keeps for the player ("saves\saves.xml", "saves\records.xml",
// "saves\options.xml"): what the player made is never saved over unless it was read whole.
//
// A file reads whole when it does by the rule for files the player made (ParseUserXml: text, one
// complete and regular XML scan), holds the expected root, and everything in it (every element,
// attribute and value, as text, and every text inside the root) is in what the owner writes back
// after taking the file in. The comments and instructions inside the root go back where they stood
// (PutXmlCommentsBack), and what stands around the root (the document type, comments,
// instructions) around it, at every save of a file that read whole; what the start would write
// is read back as the next start reads it (PrepareUserXml), and a file whose comments would not
// go back is damaged too, as is one holding what the game would not write back. A file
// that exists but does not read whole is damaged: it is copied aside to "<name>.damaged-N" beside
// it (KeepDamagedFile; every such copy stays), the reason is logged and reported for the player,
// what could be read of it is written in its place at once (in one piece), and the owner goes on
// with it. A file that cannot be read at all, or not copied aside, is never saved over.
//
// The owner's reading goes: Read (the document to take values from), the owner takes them, then
// Settle with the text the owner would write now. Saves go through Save.

#include <string>
#include <vector>

#include "framework/core/UserXml.h"

namespace wz::core {
class CSettings;
class CSettingsGroup;
struct DamagedFile;
}  // namespace wz::core

namespace q5 {

class CPlayerFile {
 public:
  static constexpr const char* kDamagedMark = ".damaged-";
  // What each player file holds: its log lines and reports name it so.
  static constexpr const wchar_t* kProfiles = L"Profiles";
  static constexpr const wchar_t* kOptions = L"Options";
  static constexpr const wchar_t* kRecords = L"Records";

  // Whether a damaged-file report is of one of the player files (told to the player by the game).
  static bool IsPlayerFileReport(const wz::core::DamagedFile& file);

  // `what` names the file's content in log lines ("Profiles").
  explicit CPlayerFile(const wchar_t* what) : m_What(what) {}

  // Reads the file at `path` into `document` (emptied first). False when there is nothing to take
  // (no file, a file that cannot be read or parsed); a file whose scan stopped early gives true
  // with the part before the stop.
  bool Read(const std::wstring& path, wz::core::CSettings& document, const wchar_t* rootName);
  // After the owner took what it could from the document Read filled: `written` is the text the
  // owner would write now. A file whose content is not all in it is damaged. With `keepAside` a
  // damaged file is copied aside and `written` (when not empty) replaces it at once (when the
  // copy fails, it is kept from any save); without, it is only kept from saves, for a reading
  // that a later one replaces.
  void Settle(const wz::core::CSettings& document, const std::string& written, bool keepAside);
  // Writes `text` to `path` in one piece. The file read last is never replaced while it is kept
  // from saves (false, logged); while nothing changed since it was read and it holds what the text
  // does (spacing aside), it is not written again (true), so it stays byte for byte what it was.
  // The elements the owner renamed since (`moved`) keep the comments that stood inside them.
  bool Save(const std::wstring& path, const std::string& text,
            const std::vector<wz::misc::XmlElementMove>& moved = {});

  // The reason the last reading found the file damaged; empty when it read whole or was missing.
  const std::wstring& GetDamage() const { return m_Damage; }
  // Where the damaged file was copied (empty when it was not).
  const std::wstring& GetKeptAs() const { return m_KeptAs; }
  // Whether saves leave the file read last alone.
  bool IsKeptFromSaves() const { return m_KeptFromSaves; }

 private:
  void Damaged(const std::wstring& reason);

  const wchar_t* m_What;
  std::wstring m_Path;
  std::wstring m_Damage;
  std::wstring m_KeptAs;
  std::string m_Held;  // the text the file holds as a save would write it; empty when unknown
  bool m_Same = false;  // the file holds the elements of m_Held, all in order (spacing aside)
  bool m_Exists = false;
  bool m_Unreadable = false;
  bool m_KeptFromSaves = false;
  bool m_Refusal = false;  // the refusal to save was logged
  // What stood around the root of the file read last and the comments inside it: each save puts
  // them back (UserXmlToWrite).
  wz::core::XmlUserTexts m_Texts;
};

// Whether `written` holds every element of `read` (the top-level elements, then their attributes
// with the same values as text, and their children, in any order): false names the first element
// of `read` without a counterpart in `where`.
bool SettingsCover(const wz::core::CSettingsGroup& written, const wz::core::CSettingsGroup& read,
                   std::wstring& where);

}  // namespace q5
