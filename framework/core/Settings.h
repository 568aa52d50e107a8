#pragma once
// The root of a settings tree and the XML loader that fills it. Loading a file adds the file's
// root element as one more child of the group it is loaded into.
//
// Every reader of the program (game, framework and editors) reads XML the one way: bytes that are
// well-formed XML are read by expat (document type, instructions, CDATA, comments and text
// included, ParseWellFormedXml); only of bytes that are not does a single-pass scanner over the
// raw bytes (ScanXml) read what it can: start tags with their attributes, end tags, and passes
// over comments, instructions, CDATA and the document type. A "named_object" element makes no
// group of its own; it gives its children a key under which GetNamedChild finds them.
//
// Entities a file declares are bounded by what they amplify: all the references of one file
// together may expand to no more text than the file's own size plus kXmlEntityExpansionAllowance
// (8 KiB), counted before anything is expanded (a reference costs its entity's text as written,
// with what each reference in that text costs in turn), and entities nest kXmlMaxEntityNesting
// deep at most. A file past either, or one referring to an entity it does not define (an outside
// definition, which is never read), is not read at all (the damage rule of DamagedFiles.h keeps a
// user's file aside). Expat's own check, which counts much as this does, stops a reading at three
// times the file and that bound, past anything the count admits and wherever the references
// stand, so nothing it expands costs more. Attribute defaults a document type declares are no
// part of the file and are not read.
//
// The XML declaration may be missing (the values are then UTF-8); comments and spacing before it
// read as standing after it. A declared single-byte encoding ("windows-1252", "latin1" and the
// other names of ISO-8859-1, "ISO-8859-15", US-ASCII, any other the system's converter knows; in
// any case) is read as declared; a declared UTF-8 or UTF-16 is read as UTF-8; a file in any other
// encoding is not read at all. The tree always holds the text as UTF-8, so a writer writes it
// back as UTF-8.

#include "framework/core/SettingsGroup.h"

#include <cstddef>
#include <string>
#include <vector>

namespace wz::core {

// Called by ScanXml for every start tag (after its name was read) and for each of its attributes.
class CXmlScanHandler {
 public:
  virtual ~CXmlScanHandler() = default;
  // False ends the scan as a failure.
  virtual bool OnXmlElement(const char* name, std::size_t nameLength, int depth) = 0;
  virtual bool OnXmlAttribute(int depth, const char* name, std::size_t nameLength, const char* value,
                              std::size_t valueLength, bool utf8) = 0;
};

// Limits of the scanner: longer declarations and deeper nesting end the parse as a failure.
constexpr std::size_t kXmlMaxDeclaration = 255;
constexpr int kXmlMaxDepth = 64;
// The bytes of text the entity references of one file may expand to beyond the file's own size,
// all together: what a hand-written file uses entities for (a prefix, a colour, a line written
// in many places) stays under its own size, while a few bytes that expand to many times their
// size are refused; a save writes back at most about twice what the file held.
constexpr std::size_t kXmlEntityExpansionAllowance = 8192;
// The bound of all the expansions of a file of `fileSize` bytes.
constexpr std::size_t XmlEntityExpansionBound(std::size_t fileSize) { return fileSize + kXmlEntityExpansionAllowance; }
// Entities whose values refer to entities: a chain of at most this many is read.
constexpr int kXmlMaxEntityNesting = 64;

// Whether a reading keeps the texts among the elements (XmlText): the readers of files the
// program writes back keep them, so that the writers carry them.
enum class XmlTexts { Skip, Keep };

// How the scanner, which reads what it can of bytes that are not well-formed, takes the first tag
// (well-formed bytes read whole with or without a declaration either way). Required: the first
// tag is taken as the declaration, whatever it is. Optional (the brick templates' settings files): only a first tag
// that opens with "<?" is the declaration; otherwise the data has none, the first tag is read as
// an element and values are UTF-8.
enum class XmlDeclaration { Required, Optional };

// What ScanXml returns.
constexpr int kXmlScanFailed = 0;
constexpr int kXmlScanComplete = 1;
// A "/" inside a start tag that does not close it ends the scan: what came before was delivered,
// the rest of the data was not read.
constexpr int kXmlScanStopped = 2;
// The data ended with elements still open (a file cut short between two tags, or one that never
// closes its root): everything was delivered.
constexpr int kXmlScanUnclosed = 3;
// Everything was delivered, but the scan passed over what well-formed XML does not allow: text
// between the tags, stray bytes inside a tag (around "=", between attributes, before a name), a
// "<" inside a value, or an end tag that does not name the element it closes.
constexpr int kXmlScanIrregular = 4;

// Scans the bytes: kXmlScanComplete, kXmlScanIrregular, kXmlScanStopped, kXmlScanUnclosed (either
// of these two over an irregularity), or kXmlScanFailed (no
// ">" at all, a declaration without "xml" or longer than kXmlMaxDeclaration, data that ends inside
// a tag, comment, instruction, CDATA section, document type or value, an end tag with nothing
// open, nesting deeper than kXmlMaxDepth, or a handler that refused). Comments, instructions,
// CDATA sections (text) and a document type declaration (with its internal subset) are passed
// over as a whole; the scanner expands no entity a document type declares.
int ScanXml(const char* data, std::size_t size, CXmlScanHandler& handler,
            XmlDeclaration declaration = XmlDeclaration::Required);

class CSettings : public CSettingsGroup {
 public:
  CSettings();
  ~CSettings() override;

  // Loads one file. On failure logs "CSettings::LoadXml failed on file %s" and leaves this group
  // as it was. A scan that stopped early keeps what was read and is logged.
  bool LoadXml(const std::wstring& fileName);
  // The same parse over bytes held in memory.
  bool LoadXmlString(const std::string& xml);
  bool ParseXmlBuffer(const char* data, std::size_t size);
};

// Parses XML bytes into `target` (each top-level element becomes a child): well-formed bytes (with
// or without a declaration) by expat, as ParseWellFormedXml without texts (`scan`
// kXmlScanComplete); else by the scanner. On failure every child the parse added is removed
// again, so the target is unchanged; bytes whose entities or encoding are refused fail. A scan that stopped
// early or ended with elements open keeps what was read and succeeds; `scan`, when given,
// receives the scanner's result, so that callers keeping a file can refuse to save over what was
// not read.
bool ParseXmlBuffer(CSettingsGroup& target, const char* data, std::size_t size,
                    XmlDeclaration declaration = XmlDeclaration::Required, int* scan = nullptr);

// The scanner's reading alone (ParseXmlBuffer without expat), for bytes expat found not
// well-formed.
bool ScanXmlBuffer(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                   int* scan = nullptr);

// Parses the bytes into `target` with expat, only when they are well-formed XML 1.0 (in the
// encoding read as above; with or without a declaration, comments and spacing before it taken as
// after it; no outside entity or definition is loaded), nest no deeper than kXmlMaxDepth and keep
// to the entity bounds above. With XmlTexts::Keep the texts among the elements go into the tree
// where they stood (CSettingsGroup::GetTexts; around the root, into `target`). Otherwise `target`
// is left as it was, `error`, when given, says why ("undefined entity on line 3"), and `refused`,
// when given, tells a file of which nothing may be read (its entities refused: "expands its
// entities to more than its own size and 8192 bytes on line 4"; an encoding that cannot be read)
// from other damage.
bool ParseWellFormedXml(CSettingsGroup& target, const char* data, std::size_t size, std::string* error = nullptr,
                        XmlTexts texts = XmlTexts::Skip, bool* refused = nullptr);

// Where the XML declaration ("<?xml" and spacing) begins when nothing but spacing and whole
// comments stands before it (after a UTF-8 byte order mark); `size` when none does.
std::size_t FindXmlDeclaration(const char* data, std::size_t size);

// Every entry matching the mask (e.g. "properties\\particles\\*.xml"), as the mask's folder
// followed by the entry's name, in a stable (sorted) order.
std::vector<std::wstring> FindFilesByMask(const std::wstring& mask);
// Loads every file of the first mask into the target; when it finds none, every file of the
// second. True when any file was found.
bool LoadXmlFromMasks(CSettings& target, const std::wstring& firstMask, const std::wstring& secondMask);
// Loads every file matching the masks (the first mask first when `firstMaskFirst`) and collects
// copies of the children of their root elements named `rootName` under one new group
// `groupName`, added to `settings`.
bool LoadXmlFiles(CSettingsGroup& settings, const std::wstring& firstMask, const std::wstring& secondMask,
                  const std::wstring& groupName, const std::wstring& rootName, bool firstMaskFirst);

// A relative path is joined to the current directory; an absolute one is returned unchanged.
std::wstring MakeAbsolutePath(const std::wstring& path);

}  // namespace wz::core
