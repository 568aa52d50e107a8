#pragma once
// The framework's printf-style formatter.
//
// The program's format texts were written for a platform where, in a WIDE format, "%s" takes a
// wide string (const wchar_t*) and "%S" a narrow one; in a NARROW format "%s" takes a narrow
// string and "%S" a wide one. "%hs" is always narrow and "%ls" always wide; "%c"/"%C" follow
// the same rule for single characters. The C library's swprintf reads "%s" as narrow, so these
// texts must never reach it: they go through these functions instead.
//
// Supported: flags "-+ #0", width and precision (also "*"), the length modifiers hh h l ll
// (and z j t), the conversions d i u o x X c C s S f F e E g G p and "%%". Numbers are written
// independently of the process locale (always a '.' decimal point). "%n" is not supported and
// writes nothing. Narrow strings are UTF-8; they are converted to and from wide text with the
// framework's conversions. A null string argument prints "(null)".
//
// Text that comes from data is never a format: pass it as an argument to "%s".

#include <cstdarg>
#include <string>

namespace wz::misc {

std::wstring FormatW(const wchar_t* format, ...);
std::wstring VFormatW(const wchar_t* format, va_list args);

std::string FormatA(const char* format, ...);
std::string VFormatA(const char* format, va_list args);

}  // namespace wz::misc
