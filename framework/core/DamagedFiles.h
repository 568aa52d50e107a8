#pragma once
// The one rule for a file the player or an editor made (player files, brick templates,
// backgrounds, clips, campaign archives and their index): it is taken as whole only when its bytes
// are well-formed XML 1.0 (as expat judges it; with or without an XML declaration, comments and
// spacing before it taken as after it; in UTF-8, or in the single-byte encoding the declaration
// names, Settings.h), not UTF-16, without NUL bytes. Comments and instructions anywhere in it are
// part of it, and the writers put them back where they stood. A file that exists but does not
// read whole is damaged: before anything is written to its path it is kept aside under a
// numbered name ("<name>.damaged-N" beside it; no kept copy is ever replaced), the user is told,
// and while it could not be kept aside nothing is written there.
//
// Readers keep a damaged file aside in one of four ways: moved at once, for an owner that writes a
// fresh file at once; copied at once, when the file must stay in place until a whole one replaces
// it (the player's files and the campaign index, whose owners write what they read of it in its
// place at once; the backgrounds, which others still read in place); copied by the first write to
// its path, which then replaces it (the brick templates: read at every start, written by the
// editors only); or left where it is and never written (a campaign archive whose header does not
// read; clip files, which the program does not write).
//
// The record of damaged files is process-wide and guarded by a lock: readers on the loading thread
// report, and the windows that show the reports take them on the main thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace wz::core {

class CSettingsGroup;
enum class XmlDeclaration;

// Parses the bytes into `target` (each top-level element a child; what could be read, also of a
// damaged file) and tells whether they read whole: empty when they do, else why not, as a phrase
// that completes "it ..." ("is empty", "ends inside a tag, as if cut short", "is not well-formed
// XML: undefined entity on line 3"). A whole file is read by expat with the texts among its
// elements (ParseWellFormedXml, XmlTexts::Keep); what can be read of a damaged one by the settings
// scanner. A file whose entities expand past its own size plus kXmlEntityExpansionAllowance bytes
// (8 KiB) of text, nest deeper than kXmlMaxEntityNesting, or that refers to an entity it does not
// define, is damaged and nothing of it is read ("expands its entities to more than its own size
// and 8192 bytes on line 5"), and so is one declared in an encoding that cannot be read ("is in
// the encoding \"Shift_JIS\", which cannot be read (UTF-8 and single-byte encodings can)").
// `parsed`, when given, is false when nothing could be read at all.
std::wstring ParseUserXml(CSettingsGroup& target, const char* data, std::size_t size, XmlDeclaration declaration,
                          bool* parsed = nullptr);

// What a reader says of a path that names neither a regular file (or a link to one) nor a folder
// and is not missing: a named pipe, a device node or a socket, which no reader opens (it could
// wait for ever or read without end) and no write replaces. Empty for anything else.
std::wstring NotARegularFile(const std::wstring& path);

// How a reader keeps a damaged file aside.
enum class KeepBy {
  Moving,   // renamed: the path is free for the fresh file the owner writes
  Copying,  // copied: the file stays in place until a write replaces it
  Leaving,  // refused where it is: nothing is written to the path until a reading finds it whole
  // Left in place until the first write to the path, which copies it aside first; that write, and
  // each one after it until the copy is made, is refused while the copy cannot be made.
  BeforeWriting,
};

struct DamagedFile {
  std::wstring path;    // as the reader named it
  std::wstring what;    // what the file holds, for messages ("Profiles", "Brick templates")
  std::wstring reason;  // why it does not read whole
  std::wstring keptAs;  // the kept copy, absolute; empty when it is not kept (yet)
  KeepBy how = KeepBy::Moving;
  bool keepFailed = false;  // BeforeWriting: the last write's copy could not be made
  // The file reads whole, but what it holds cannot be written back whole (its comments could not
  // go back where they stood, UserXmlToWrite): it is replaced by a save without them.
  bool readWhole = false;
};

// A reader found the file at `path` damaged: it is kept aside now (a copy that already holds the
// same bytes is the one kept), or, BeforeWriting, at the first write; logged, and noted for the
// user. Nothing is written to the path while the file could not be kept aside (MayWriteUserFile).
// The record made.
DamagedFile KeepDamagedFile(const std::wstring& path, const std::wstring& reason, const std::wstring& what,
                            KeepBy how, bool readWhole = false);
// A reading found the file whole or missing: writes to it are no longer held back, nor is a copy
// made before them. A report not yet told stays.
void ForgetDamagedFile(const std::wstring& path);
// Before a write: a damaged file waiting to be kept aside before the first write is copied aside
// now (its report then names the copy, to be told again); false (logged once per refusal) while a
// damaged file at the path could not be kept aside.
bool MayWriteUserFile(const std::wstring& path);

// The reports not yet told that `wanted` accepts (every one without a filter), in the order
// they were made; they count as told from now on.
std::vector<DamagedFile> TakeDamagedFileReports(const std::function<bool(const DamagedFile& file)>& wanted = {});
// One report as a sentence for the user: the file, why, and where it is kept (or that it will be
// before the first save, or that it is not saved over).
std::wstring DescribeDamagedFile(const DamagedFile& file);
// Shows every report `wanted` accepts that was not told yet in one warning box titled `title`
// (recorded instead while message boxes are recorded). False when there was none.
bool TellDamagedFiles(const std::wstring& title, const std::function<bool(const DamagedFile& file)>& wanted);
// Shows the reader's own report of the file in a warning box titled `title`, `consequence` (what
// the reader does about it) after it; the report counts as told.
void TellDamagedFile(const std::wstring& title, const DamagedFile& file, const std::wstring& consequence);
// Whether the path's file name is `name` (compared without regard to "\" or "/"), for the filters.
bool IsFileNamed(const std::wstring& path, const std::wstring& name);

// Forgets every record (tests).
void ClearDamagedFiles();

}  // namespace wz::core
