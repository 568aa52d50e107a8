/*
 * Formats printf-style text for narrow and wide strings with one template, VFormat. It copies
 * plain characters, parses each conversion into a Spec, takes the arguments from the va_list in
 * order (width, precision, value) and hands the value to FormatInteger, FormatFloat or
 * FormatString. Those three build a prefix and a body and leave the padding to Emit. Numbers are
 * made as ASCII by std::to_chars, so the locale does not affect them, and are then widened to the
 * output's character type. The four public functions only set up the argument list.
 */
#include "framework/core/Format.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "framework/base/TextConv.h"

namespace wz::misc {

namespace {

// Width and precision beyond this are clamped, so that a "*" argument from data cannot ask for
// gigabytes of padding.
constexpr int kMaxFieldSize = 1 << 16;

// For floating-point conversions only BigL matters: "%lf" reads a double just as "%f" does.
enum class Length { None, HH, H, L, LL, Z, J, T, BigL };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::None;
  char conv = 0;
};

// The output text and its conversions from the two string widths.
template <typename Ch>
struct Out;

template <>
struct Out<char> {
  std::string text;
  static std::string FromNarrow(const char* s, std::size_t n) { return std::string(s, n); }
  static std::string FromWide(const wchar_t* s, std::size_t n) { return WideToAnsi(s, n); }
};

template <>
struct Out<wchar_t> {
  std::wstring text;
  static std::wstring FromNarrow(const char* s, std::size_t n) { return AnsiToWide(s, n); }
  static std::wstring FromWide(const wchar_t* s, std::size_t n) { return std::wstring(s, n); }
};

template <typename Ch>
using Str = std::basic_string<Ch>;

// For ASCII text only: each byte becomes one character of the output type, with no code page
// involved.
template <typename Ch>
Str<Ch> Ascii(const char* s, std::size_t n) {
  Str<Ch> r;
  r.reserve(n);
  for (std::size_t i = 0; i < n; ++i) r.push_back(static_cast<Ch>(static_cast<unsigned char>(s[i])));
  return r;
}

template <typename Ch>
Str<Ch> Ascii(const std::string& s) {
  return Ascii<Ch>(s.data(), s.size());
}

// Pads `body` (already with its sign/prefix split off) to the field width.
template <typename Ch>
void Emit(Str<Ch>& out, const Spec& spec, const Str<Ch>& prefix, const Str<Ch>& body, bool zeroPad) {
  // With width 6, prefix "-" and body "42", pad is 3: the result is "-42   " with left, "-00042"
  // with zeroPad and "   -42" otherwise. The prefix is separate so that zeros can go between the
  // sign and the digits. Left wins over zeroPad.
  const std::size_t len = prefix.size() + body.size();
  const std::size_t width = static_cast<std::size_t>(spec.width);
  // The comparison comes first because the sizes are unsigned: text longer than the field would
  // otherwise wrap to a huge pad. Such text is never cut here.
  const std::size_t pad = width > len ? width - len : 0;
  if (spec.left) {
    out += prefix;
    out += body;
    out.append(pad, static_cast<Ch>(' '));
  } else if (zeroPad) {
    out += prefix;
    out.append(pad, static_cast<Ch>('0'));
    out += body;
  } else {
    out.append(pad, static_cast<Ch>(' '));
    out += prefix;
    out += body;
  }
}

template <typename Ch>
void FormatInteger(Str<Ch>& out, const Spec& spec, bool negative, unsigned long long magnitude) {
  unsigned base = 10;
  bool upper = false;
  switch (spec.conv) {
    case 'o': base = 8; break;
    case 'x': base = 16; break;
    case 'X': base = 16; upper = true; break;
    default: break;
  }
  // The longest 64-bit value takes 22 octal digits, so to_chars has room enough and its error code
  // need not be checked.
  char buf[72];
  auto res = std::to_chars(buf, buf + sizeof(buf), magnitude, static_cast<int>(base));
  std::string digits(buf, res.ptr);
  if (upper)
    for (char& c : digits)
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // As in C, zero with an explicit precision of 0 prints no digits, so "%.0d" gives an empty body.
  if (spec.precision == 0 && magnitude == 0) digits.clear();
  if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
    digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
  // Done after the precision zeros, so that one of them can serve as the octal mark: "%#.3o" of 8
  // gives "010", not "0010". It also brings back the single "0" for "%#.0o" of zero.
  if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');

  std::string prefix;
  const bool isSigned = spec.conv == 'd' || spec.conv == 'i';
  if (isSigned) {
    if (negative) prefix = "-";
    else if (spec.plus) prefix = "+";
    else if (spec.space) prefix = " ";
  }
  // Zero gets no "0x". Nothing is overwritten here, since base 16 is never a signed conversion and
  // the prefix is still empty.
  if (spec.alt && base == 16 && magnitude != 0) prefix = upper ? "0X" : "0x";
  // A given precision switches the 0 flag off: "%05.3d" of 7 gives "  007", while "%05d" gives
  // "00007".
  Emit<Ch>(out, spec, Ascii<Ch>(prefix), Ascii<Ch>(digits), spec.zero && !spec.left && spec.precision < 0);
}

// Needs a precision of 0 or more, as it sizes the buffer; FormatFloat replaces a missing one by 6
// beforehand. The buffer then fits the longest result, so the error code is not looked at.
std::string ToChars(double v, std::chars_format fmt, int precision) {
  // 310 integral digits at most for a double, plus the fraction and exponent.
  std::string buf(static_cast<std::size_t>(precision) + 330, '\0');
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
  buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
  return buf;
}

// Removes trailing zeros of the fraction (before an exponent, if any) and a bare point.
void StripFractionZeros(std::string& s) {
  // Without a point the zeros at the end belong to the whole number, as in "100", and have to
  // stay.
  std::size_t point = s.find('.');
  if (point == std::string::npos) return;
  std::size_t expPos = s.find('e');
  std::size_t end = expPos == std::string::npos ? s.size() : expPos;
  // "1.500e+10" becomes "1.5e+10". In "2.000" the loop stops just behind the point, and the next
  // step takes the point away too, leaving "2".
  std::size_t cut = end;
  while (cut > point + 1 && s[cut - 1] == '0') --cut;
  if (cut == point + 1) cut = point;
  s.erase(cut, end - cut);
}

template <typename Ch>
void FormatFloat(Str<Ch>& out, const Spec& spec, double value) {
  const bool upper = spec.conv == 'E' || spec.conv == 'G' || spec.conv == 'F';
  const char conv = static_cast<char>(spec.conv | 0x20);  // lower-case
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss: -0.0 prints
  // as "-0.000000" with "%f".
  const bool negative = std::signbit(value);
  std::string prefix = negative ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
  const double a = std::fabs(value);

  std::string body;
  bool finite = std::isfinite(a);
  if (!finite) {
    body = std::isnan(a) ? "nan" : "inf";
  } else {
    const int prec = spec.precision < 0 ? 6 : spec.precision;
    if (conv == 'f') {
      body = ToChars(a, std::chars_format::fixed, prec);
      if (spec.alt && prec == 0) body += '.';
    } else if (conv == 'e') {
      body = ToChars(a, std::chars_format::scientific, prec);
      // The point goes right behind the single leading digit, ahead of the exponent: "%#.0e" of 3
      // gives "3.e+00".
      if (spec.alt && prec == 0) body.insert(1, 1, '.');
    } else {  // 'g'
      // For "g" the precision counts significant digits, and 0 counts as 1. The scientific form
      // has one digit before the point, hence p - 1 after it.
      const int p = prec == 0 ? 1 : prec;
      // The exponent is read from the rounded text, since rounding can raise it: 999999.9 with
      // "%g" becomes "1.00000e+06", so the exponent is 6 and the result is "1e+06" rather than
      // "1000000".
      std::string sci = ToChars(a, std::chars_format::scientific, p - 1);
      int exponent = 0;
      std::size_t e = sci.find('e');
      // from_chars accepts a minus sign but no plus, so "e+" is skipped whole and only the "e" of
      // "e-".
      if (e != std::string::npos) std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
      // 0.0001 has exponent -4 and prints as "0.0001"; 0.00001 has -5 and prints as "1e-05". As p
      // is greater than the exponent here, the fixed precision p - 1 - exponent cannot be
      // negative.
      if (p > exponent && exponent >= -4) {
        body = ToChars(a, std::chars_format::fixed, p - 1 - exponent);
      } else {
        body = sci;
      }
      // The # flag keeps the trailing zeros and makes sure of a point: "%#.1g" of 5 gives "5.".
      if (!spec.alt) {
        StripFractionZeros(body);
      } else if (body.find('.') == std::string::npos) {
        std::size_t at = body.find('e');
        body.insert(at == std::string::npos ? body.size() : at, 1, '.');
      }
    }
  }
  if (upper)
    for (char& c : body)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Infinity and NaN are padded with spaces even under the 0 flag: "%08f" of infinity gives five
  // spaces and "inf".
  Emit<Ch>(out, spec, Ascii<Ch>(prefix), Ascii<Ch>(body), finite && spec.zero && !spec.left);
}

// The precision is an upper limit counted in characters of the output type, after any conversion.
// The 0 flag has no effect on text.
template <typename Ch>
void FormatString(Str<Ch>& out, const Spec& spec, Str<Ch> text) {
  if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
    text.resize(static_cast<std::size_t>(spec.precision));
  Emit<Ch>(out, spec, Str<Ch>(), text, false);
}

// Limits only the upper end; callers deal with negative values before they call.
int ClampField(long long v) { return v > kMaxFieldSize ? kMaxFieldSize : static_cast<int>(v); }

// Takes the list by pointer so that each va_arg here moves the caller's list on. A null format
// gives empty text.
template <typename Ch>
Str<Ch> VFormat(const Ch* format, va_list* ap) {
  constexpr bool kWide = sizeof(Ch) != 1;
  Out<Ch> o;
  Str<Ch>& out = o.text;
  if (!format) return out;
  const Ch* p = format;
  while (*p) {
    if (*p != static_cast<Ch>('%')) {
      out.push_back(*p++);
      continue;
    }
    // Remembered so that an unfinished or unknown conversion can be copied out just as it was
    // written.
    const Ch* start = p++;
    Spec spec;
    // Flags.
    for (;; ++p) {
      if (*p == static_cast<Ch>('-')) spec.left = true;
      else if (*p == static_cast<Ch>('+')) spec.plus = true;
      else if (*p == static_cast<Ch>(' ')) spec.space = true;
      else if (*p == static_cast<Ch>('#')) spec.alt = true;
      else if (*p == static_cast<Ch>('0')) spec.zero = true;
      else break;
    }
    // Width.
    if (*p == static_cast<Ch>('*')) {
      int w = va_arg(*ap, int);
      // A negative "*" width means left-justify in its absolute value. INT32_MIN has no positive
      // counterpart in an int, so it goes straight to the limit.
      if (w < 0) {
        spec.left = true;
        w = w == INT32_MIN ? kMaxFieldSize : -w;
      }
      spec.width = ClampField(w);
      ++p;
    } else {
      long long w = 0;
      while (*p >= static_cast<Ch>('0') && *p <= static_cast<Ch>('9')) {
        w = w * 10 + (*p++ - static_cast<Ch>('0'));
        // Clamped at each digit, so a long run of digits cannot overflow the number.
        if (w > kMaxFieldSize) w = kMaxFieldSize;
      }
      spec.width = static_cast<int>(w);
    }
    // Precision.
    if (*p == static_cast<Ch>('.')) {
      // A point with no digits after it means precision 0, not the default: "%.f" of 2.7 gives
      // "3".
      ++p;
      if (*p == static_cast<Ch>('*')) {
        int pr = va_arg(*ap, int);
        // A negative "*" precision counts as none given, as in C.
        spec.precision = pr < 0 ? -1 : ClampField(pr);
        ++p;
      } else {
        long long pr = 0;
        while (*p >= static_cast<Ch>('0') && *p <= static_cast<Ch>('9')) {
          pr = pr * 10 + (*p++ - static_cast<Ch>('0'));
          if (pr > kMaxFieldSize) pr = kMaxFieldSize;
        }
        spec.precision = static_cast<int>(pr);
      }
    }
    // Length.
    switch (static_cast<char32_t>(*p)) {
      case 'h':
        ++p;
        if (*p == static_cast<Ch>('h')) { spec.length = Length::HH; ++p; }
        else spec.length = Length::H;
        break;
      case 'l':
        ++p;
        if (*p == static_cast<Ch>('l')) { spec.length = Length::LL; ++p; }
        else spec.length = Length::L;
        break;
      case 'z': spec.length = Length::Z; ++p; break;
      case 'j': spec.length = Length::J; ++p; break;
      case 't': spec.length = Length::T; ++p; break;
      case 'L': spec.length = Length::BigL; ++p; break;
      default: break;
    }
    const char32_t c = static_cast<char32_t>(*p);
    if (c == 0) {  // an unfinished conversion at the end stays as text
      out.append(start, p);
      break;
    }
    ++p;
    // Anything beyond ASCII becomes 0 and so an unknown conversion. A plain cast could turn a wide
    // character into a valid letter: U+0164 would be cut to 0x64, "d".
    spec.conv = c < 128 ? static_cast<char>(c) : 0;
    switch (spec.conv) {
      case '%':
        out.push_back(static_cast<Ch>('%'));
        break;
      case 'd':
      case 'i': {
        long long v;
        switch (spec.length) {
          // Types smaller than int are passed through "..." as int, so an int is fetched and then
          // cut down: "%hhd" of 300 prints 44.
          case Length::HH: v = static_cast<signed char>(va_arg(*ap, int)); break;
          case Length::H: v = static_cast<short>(va_arg(*ap, int)); break;
          case Length::L: v = va_arg(*ap, long); break;
          case Length::LL: v = va_arg(*ap, long long); break;
          case Length::Z: v = static_cast<long long>(va_arg(*ap, std::ptrdiff_t)); break;
          case Length::J: v = static_cast<long long>(va_arg(*ap, std::intmax_t)); break;
          case Length::T: v = static_cast<long long>(va_arg(*ap, std::ptrdiff_t)); break;
          default: v = va_arg(*ap, int); break;
        }
        const bool neg = v < 0;
        // Subtracting in unsigned arithmetic also works for the lowest long long, whose negation
        // would overflow: it gives 9223372036854775808.
        const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        FormatInteger<Ch>(out, spec, neg, mag);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (spec.length) {
          case Length::HH: v = static_cast<unsigned char>(va_arg(*ap, unsigned)); break;
          case Length::H: v = static_cast<unsigned short>(va_arg(*ap, unsigned)); break;
          case Length::L: v = va_arg(*ap, unsigned long); break;
          case Length::LL: v = va_arg(*ap, unsigned long long); break;
          case Length::Z: v = va_arg(*ap, std::size_t); break;
          case Length::J: v = static_cast<unsigned long long>(va_arg(*ap, std::uintmax_t)); break;
          case Length::T: v = static_cast<unsigned long long>(va_arg(*ap, std::ptrdiff_t)); break;
          default: v = va_arg(*ap, unsigned); break;
        }
        FormatInteger<Ch>(out, spec, false, v);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        // A float arrives here as a double. A long double has to be fetched as its own type to
        // keep the list in step, and is then narrowed to double precision.
        double v = spec.length == Length::BigL ? static_cast<double>(va_arg(*ap, long double)) : va_arg(*ap, double);
        FormatFloat<Ch>(out, spec, v);
        break;
      }
      case 'c':
      case 'C': {
        // The character has the format's own width unless "%C", "%hc" or "%lc" says otherwise.
        bool wideArg = spec.length == Length::L || (spec.length != Length::H && ((spec.conv == 'c') == kWide));
        int v = va_arg(*ap, int);
        Str<Ch> s;
        if (wideArg) {
          wchar_t w = static_cast<wchar_t>(v);
          s = Out<Ch>::FromWide(&w, 1);
        } else {
          char n = static_cast<char>(v);
          s = Out<Ch>::FromNarrow(&n, 1);
        }
        // Only the width and the left flag are passed on, so a precision cannot remove the
        // character: "%.0c" still prints it.
        FormatString<Ch>(out, Spec{spec.left, false, false, false, false, spec.width, -1, Length::None, 'c'}, s);
        break;
      }
      case 's':
      case 'S': {
        // "%s" takes text of the format's own width and "%S" the other one; "%hs" is narrow and
        // "%ls" wide in either kind of format.
        bool wideArg = spec.length == Length::L || (spec.length != Length::H && ((spec.conv == 's') == kWide));
        Str<Ch> s;
        if (wideArg) {
          const wchar_t* w = va_arg(*ap, const wchar_t*);
          if (!w) w = L"(null)";
          // With a precision, read no further than needed (the text may not be terminated).
          std::size_t n = 0;
          // The precision limits the reading only when the text already has the output's width.
          // Otherwise it counts converted characters, so the source is read up to its terminator
          // and FormatString cuts the result.
          const std::size_t limit = spec.precision >= 0 && kWide ? static_cast<std::size_t>(spec.precision) : SIZE_MAX;
          while (n < limit && w[n]) ++n;
          s = Out<Ch>::FromWide(w, n);
        } else {
          const char* a = va_arg(*ap, const char*);
          if (!a) a = "(null)";
          std::size_t n = 0;
          const std::size_t limit = spec.precision >= 0 && !kWide ? static_cast<std::size_t>(spec.precision) : SIZE_MAX;
          while (n < limit && a[n]) ++n;
          s = Out<Ch>::FromNarrow(a, n);
        }
        FormatString<Ch>(out, spec, std::move(s));
        break;
      }
      case 'p': {
        const void* v = va_arg(*ap, const void*);
        Spec ps = spec;
        ps.conv = 'X';
        // Two hex digits for each byte: with 8-byte pointers 0x1F prints as "000000000000001F",
        // without "0x". Setting a precision also switches the 0 flag off, so a wider field is
        // filled with spaces.
        ps.precision = static_cast<int>(sizeof(void*) * 2);
        ps.alt = false;
        FormatInteger<Ch>(out, ps, false, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v)));
        break;
      }
      case 'n':
        // Never writes through a pointer; consumes the argument.
        (void)va_arg(*ap, void*);
        break;
      default:
        // Unknown conversion: kept in the text as written.
        out.append(start, p);
        // No value is fetched for it, so the next conversion reads the argument that stands next
        // in the list.
        break;
    }
  }
  return out;
}

}  // namespace

// Works on a copy, so the caller's list is not moved on. The copy is also needed for its address:
// where va_list is an array type, the parameter is really a pointer, and &args would not be a
// va_list*.
std::wstring VFormatW(const wchar_t* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::wstring r = VFormat<wchar_t>(format, &copy);
  va_end(copy);
  return r;
}

// Here args is a local va_list and not a parameter, so its address can be passed on without a
// copy.
std::wstring FormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring r = VFormat<wchar_t>(format, &args);
  va_end(args);
  return r;
}

// The narrow twin of VFormatW: wide text arguments, as from "%S" or "%ls", go through WideToAnsi
// on the way into the result.
std::string VFormatA(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::string r = VFormat<char>(format, &copy);
  va_end(copy);
  return r;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string r = VFormat<char>(format, &args);
  va_end(args);
  return r;
}

}  // namespace wz::misc
