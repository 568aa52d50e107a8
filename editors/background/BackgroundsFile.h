#pragma once
// The backgrounds file ("properties/backgrounds.xml") as the background editor reads and writes
// it: the declaration, the root "Backgrounds" and one "background" element per background, each
// element as the canvas writes it at depth 1 (CR LF line ends, names and texts escaped).
//
// Reading loads the whole file into a tree of its own, kept until the next read, and gives the
// root's "background" elements; what else the root holds (attributes, other elements: a newer
// version's, or a hand's; text, comments and instructions between them) is written back as it
// stood, and so is what stands around the root (the document type, comments, instructions). A file that exists
// but does not read whole by the rule for files the user made (ParseUserXml), or whose root is not
// "Backgrounds", is damaged: it is refused (no backgrounds), and copied aside at once under the
// next free "<name>.damaged-N" (KeepDamagedFile), where it stays while a save replaces the file.
// While it could not be copied, nothing is written to the file. A whole file of which the
// canvases pass over something is copied aside the same way, but what they took in is shown.
//
// Writing goes through a temporary file that replaces the old one only when everything was
// written; a failed write leaves the file as it was.
//
// Main thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/UserXml.h"

namespace wz::core {
class CSettings;
class CSettingsGroup;
class CSettingsReadRecord;
}  // namespace wz::core

namespace q5::bge {

class CBackgroundWidget;

class CBackgroundsFile {
 public:
  static constexpr const char* kDefaultPath = "properties/backgrounds.xml";
  // A file larger than this is refused as damaged.
  static constexpr unsigned long long kMaxFileSize = 64ull << 20;

  explicit CBackgroundsFile(std::string path = kDefaultPath);
  ~CBackgroundsFile();
  CBackgroundsFile(const CBackgroundsFile&) = delete;
  CBackgroundsFile& operator=(const CBackgroundsFile&) = delete;

  // The "background" elements of the root, in file order; they live until the next Read. None for
  // a missing file (logged) or a damaged one (logged, IsDamaged then true). The root's attributes
  // and other elements are kept for Text.
  std::vector<const wz::core::CSettingsGroup*> Read();
  bool IsDamaged() const { return m_Damaged; }
  // After the canvases read the elements Read gave, under `record`: a file holding an element or
  // attribute they passed over (a line moved to where it is not looked for, a second one where
  // one is read, anything outside the background elements), or character data inside a
  // background (comments and instructions there go back where they stood), which a save of what
  // they took in would lose, is copied aside at once as a damaged one (KeepDamagedFile), and GetDamage names
  // what was passed over. True when so.
  bool KeepWhatWasPassedOver(const wz::core::CSettingsReadRecord& record);
  // Why the last Read found the file damaged, or what the canvases passed over, and the copy it
  // was kept as (empty when it could not be kept); both empty after a Read of a whole or missing
  // file.
  const std::wstring& GetDamage() const { return m_Damage; }
  const std::wstring& GetKeptAs() const { return m_KeptAs; }

  // The text of the canvas's "background" element at depth 1, as the file holds it.
  static std::string ElementText(const CBackgroundWidget& canvas);
  // The whole file made of these element texts, in order.
  static std::string FileText(const std::vector<std::string>& elements);
  // The same with what the root held besides its backgrounds when it was last read: its
  // attributes, and its other elements, each after as many backgrounds as stood before it; and
  // the comments and instructions, each by the element it stood before, and what stood around
  // the root (PrepareUserXml).
  std::string Text(const std::vector<std::string>& elements) const;
  // Writes Text (through UserXmlToWrite: a text that would not read whole is never written),
  // unless a damaged file read before could not be kept aside. The backgrounds renamed since the
  // read (`renamed`) keep the comments inside their elements. False, with the file as it was,
  // when anything failed.
  bool Write(const std::vector<std::string>& elements, const std::vector<wz::misc::XmlElementMove>& renamed = {});

  const std::string& GetPath() const { return m_Path; }

 private:
  std::string m_Path;
  std::unique_ptr<wz::core::CSettings> m_Tree;
  bool m_Damaged = false;
  std::wstring m_Damage;
  std::wstring m_KeptAs;
  // Text without the comments and what stood around the root.
  std::string WrittenText(const std::vector<std::string>& elements) const;

  std::vector<std::pair<std::wstring, std::wstring>> m_RootAttributes;
  // The root's elements other than backgrounds and its character data, where they stood among them.
  wz::misc::XmlCarriedContent m_RootCarried;
  wz::core::XmlUserTexts m_Texts;  // what stood around the root, the comments inside it
};

}  // namespace q5::bge
