#pragma once
// The table "wz.misc" and the global conversions _T and T_: text, bit and file utilities, the
// user's proxy, message boxes, the colour chooser, the geometry records and functions, and the
// framework objects scripts build (file watcher, string table, localised text, XML writer).
// RegisterMiscBindings registers "std" first, then the globals, then "wz.misc" with the table
// "anim" merged in front of its own entries.
//
// Narrow text is UTF-8: _T decodes it (bytes that are not UTF-8 survive a round trip through
// T_), T_ encodes every wide character. Guards the scripts cannot get around:
// - an element's writer or parent is always a live object of its class, never a temporary made
//   from a boolean; an element whose writer is gone refuses every call;
// - byte counts (WriteFile, CXmlWriter.Write) are cut to the text given;
// - attribute values are escaped as the wide Write escapes text.

#include <string>

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterMiscBindings(sbind::CHost& host);

// The adapters of wz.misc and the globals.
std::wstring NarrowToWide(const std::string& text);
std::wstring NarrowTextToWide(const char* text);  // null: the empty text
std::string NarrowCopy(const std::string& text);
std::string WideToNarrow(const std::wstring& text);
// True when a sorts before b or equals it, unit by unit as UTF-16.
bool StringCompare(const std::wstring& a, const std::wstring& b);
int BitwiseOr(int a, int b);
int BitwiseAnd(int a, int b);
int BitwiseXor(int a, int b);
// The byte form of WriteFile: at most `size` bytes, and never beyond the text's end.
bool WriteFileBytes(const std::wstring& path, const char* data, unsigned int size, bool append);
// The window layer's box: the icon bits of `type` (16 error, 48 warning, others information)
// choose its kind; the button pressed is not returned.
void MessageBox(const char* text, const char* caption, unsigned long type);
// Failures are ignored; a null path changes nothing.
void SetCurrentDirectory(const wchar_t* path);
// The full path, whatever its length.
std::wstring GetCurrentDirectory();

}  // namespace wz::bindings
