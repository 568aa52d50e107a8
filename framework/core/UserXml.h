#pragma once
// The one way the program's writers make the text of a user's XML file (the player files, the
// brick templates' files, the backgrounds, the campaign index, a campaign archive's header and
// levels): the writer's own text with what the file held besides what the writer writes anew put
// back (the texts around its root and the comments and instructions inside it, XmlUserTexts),
// read back whole by the program's own reading (ParseUserXml) before it may replace anything.
//
// Where the text with those texts put back does not read whole (whatever the cause), the writer's
// text alone is written when it reads whole, the file as it stood is kept aside before it is
// replaced (KeepDamagedFile, BeforeWriting: a numbered copy, the file left in place until the
// whole replacement is written) and the user is told. Where not even that reads whole, nothing is
// written. The comments cost one pass over the writer's text (PutXmlCommentsBack); the one
// reading, of the text about to be written, is the check.
//
// Plain functions; the keeping aside takes the damaged files' lock. The reading fills the
// settings-string pools, as every reading does: on the thread that reads the user's files.

#include <string>

#include "framework/core/XmlWriter.h"

namespace wz::core {

class CSettingsGroup;

// What a user's file held that its writer does not write anew: what stood around its root, and
// the comments and instructions inside it with the names and keys of the elements around them.
struct XmlUserTexts {
  wz::misc::XmlDocumentTexts around;
  wz::misc::XmlElementCopy inside;

  // Of the group a whole file was read into and its child `root`.
  static XmlUserTexts Of(const CSettingsGroup& document, const CSettingsGroup& root);
  bool IsEmpty() const;
};

struct XmlUserText {
  std::string text;           // to be written; empty when no text reads whole
  bool textsLeftOut = false;  // the texts could not go back: `text` is the writer's alone
  // Why they could not go back ("the text with them is not well-formed XML: mismatched tag on
  // line 15"), or why nothing reads whole; empty when the texts went back.
  std::wstring reason;
};

// `written` (a whole document: the declaration, when there is one, then the root) with `texts`
// put back: those before the root after the declaration's line, those after it after the root,
// the comments inside it where they stood; then read back by ParseUserXml. `tree`, when given and
// a text reads whole, receives what the reading read of the text chosen.
XmlUserText PrepareUserXml(const std::string& written, const XmlUserTexts& texts, CSettingsGroup* tree = nullptr);

// The text to write in place of the user's file at `path` (`what` names its content in reports,
// as KeepDamagedFile does): PrepareUserXml's; when the texts had to be left out, the file is kept
// aside before the write that replaces it (KeepDamagedFile, BeforeWriting, reported). Empty, and
// logged, when no text reads whole: nothing is to be written. The caller writes the text through
// MayWriteUserFile, as every write to a user's file goes.
std::string UserXmlToWrite(const std::wstring& path, const std::string& written, const XmlUserTexts& texts,
                           const std::wstring& what);

// Replaces the file at `path` by `bytes` through a temporary file renamed over it once written
// whole, unless MayWriteUserFile refuses. False (logged on the "misc" channel when the file cannot
// be opened) on any failure, the file then as it was.
bool WriteUserFile(const std::wstring& path, const std::string& bytes);

// What a report of texts left out says the file holds, completing "it ..." ("holds comments or
// instructions that cannot be written back where they stood, as `why`"), for readers that find at
// the start that a file's comments would not go back.
std::wstring TextsLeftOutReason(const std::wstring& why);

}  // namespace wz::core
