/*
 * Stores one node of a settings tree (name, attributes, child groups, optional keys for children
 * and texts between them) and turns its text values into numbers, vectors and rectangles. Children
 * are owned through shared pointers and know their parent by a plain pointer, so attaching,
 * removing and destroying groups must keep both sides in step. A value read runs from attribute
 * lookup to a text conversion, where a missing attribute becomes empty text and then zero. Lookups
 * also report to a per-thread chain of read records, which can later name the first element,
 * attribute or text nobody read. Small blocks for groups come from locked free lists sorted by
 * size.
 */
#include "framework/core/SettingsGroup.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace wz::core {

namespace {

// Comparing the stored length first rejects most mismatches without touching the characters of the
// stored string.
bool SameText(const std::wstring& stored, int storedLength, const std::wstring& text) {
  return static_cast<std::size_t>(storedLength) == text.size() && stored == text;
}

// ---- scanf-style readers ("%f", "%i"), locale-independent ------------------------------------

bool IsScanSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The scanners below share one convention: p is the read position, passed by reference, and end is
// one past the last character.
void SkipSpace(const wchar_t*& p, const wchar_t* end) {
  while (p < end && IsScanSpace(*p)) ++p;
}

// Skips the blanks before a field and an optional sign; true for "-".
bool ScanSign(const wchar_t*& p, const wchar_t* end) {
  // Blanks are skipped only before the sign, so "- 5" yields a sign followed by a blank and the
  // caller then finds no digit.
  SkipSpace(p, end);
  if (p < end && (*p == L'+' || *p == L'-')) return *p++ == L'-';
  return false;
}

// The word must be given in lower case, since only the text is folded. It matches a prefix:
// "information" also matches "inf", and what follows is left to the caller.
bool MatchWordNoCase(const wchar_t* p, const wchar_t* end, const char* word) {
  for (; *word; ++word, ++p) {
    if (p >= end || std::towlower(static_cast<wint_t>(*p)) != static_cast<wint_t>(*word)) return false;
  }
  return true;
}

// Reads one "%f" field: blanks, an optional sign, then a decimal number (digits with an optional
// point and exponent), "inf", "infinity" or "nan".
bool ScanFloat(const wchar_t*& p, const wchar_t* end, float& out) {
  // All work is done on a copy of the position; p moves only on success, so a failed field leaves
  // the caller where it was, blanks and sign included.
  const wchar_t* q = p;
  const bool negative = ScanSign(q, end);
  // The longer word has to decide the step: taking 3 characters of "infinity" would leave "inity"
  // to be read as the next field.
  if (MatchWordNoCase(q, end, "infinity") || MatchWordNoCase(q, end, "inf")) {
    q += MatchWordNoCase(q, end, "infinity") ? 8 : 3;
    out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    p = q;
    return true;
  }
  if (MatchWordNoCase(q, end, "nan")) {
    out = std::numeric_limits<float>::quiet_NaN();
    p = q + 3;
    return true;
  }
  // The number is gathered as plain char because std::from_chars takes no wide text. The sign
  // stays out of the buffer and is applied at the end.
  char buffer[128];
  std::size_t n = 0;
  bool digits = false;
  auto put = [&](wchar_t c) {
    if (n < sizeof(buffer) - 1) buffer[n++] = static_cast<char>(c);
  };
  while (q < end && *q >= L'0' && *q <= L'9') {
    put(*q++);
    digits = true;
  }
  if (q < end && *q == L'.') {
    put(*q++);
    while (q < end && *q >= L'0' && *q <= L'9') {
      put(*q++);
      digits = true;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" both scan, a lone "." does not.
  if (!digits) return false;
  if (q < end && (*q == L'e' || *q == L'E')) {
    // The exponent is looked at ahead of the read position and taken only if a digit follows.
    // "2em" therefore reads 2 and leaves "em", and "2e+" leaves "e+".
    const wchar_t* e = q + 1;
    if (e < end && (*e == L'+' || *e == L'-')) ++e;
    if (e < end && *e >= L'0' && *e <= L'9') {
      while (q < e) put(*q++);
      while (q < end && *q >= L'0' && *q <= L'9') put(*q++);
    }
  }
  float value = 0;
  auto result = std::from_chars(buffer, buffer + n, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: saturate like the C library does.
    double wide = 0;
    std::from_chars(buffer, buffer + n, wide);
    value = wide > 1 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  out = negative ? -value : value;
  p = q;
  return true;
}

// Reads one integer field: decimal, or with `prefixes` (the "%i" form) hexadecimal after "0x"
// and octal after a leading "0". The magnitude saturates at the largest 64-bit value.
bool ScanMagnitude(const wchar_t*& p, const wchar_t* end, std::uint64_t& magnitude, bool& negative, bool prefixes) {
  const wchar_t* q = p;
  negative = ScanSign(q, end);
  unsigned base = 10;
  // The prefix "0x" counts only with a hexadecimal digit behind it. Otherwise the leading 0
  // selects octal and is itself read as a digit, so "0" gives 0, "010" gives 8, and "0xg" gives 0
  // with "xg" left over.
  if (prefixes && q < end && *q == L'0') {
    if (q + 2 < end && (q[1] == L'x' || q[1] == L'X') && std::iswxdigit(static_cast<wint_t>(q[2]))) {
      base = 16;
      q += 2;
    } else {
      base = 8;
    }
  }
  std::uint64_t value = 0;
  bool digits = false;
  // Dividing by 16, the largest base, ensures that value * base + d fits in 64 bits for every base
  // used here. Once a value has passed the limit, each further digit keeps it at the maximum.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 16;
  while (q < end) {
    unsigned d;
    wchar_t c = *q;
    if (c >= L'0' && c <= L'9') d = static_cast<unsigned>(c - L'0');
    else if (c >= L'a' && c <= L'f') d = static_cast<unsigned>(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F') d = static_cast<unsigned>(c - L'A' + 10);
    else break;
    // A digit too large for the base ends the field without an error: "19" after an octal "0"
    // reads 1 and stops before the 9.
    if (d >= base) break;
    value = value > limit ? std::numeric_limits<std::uint64_t>::max() : value * base + d;
    digits = true;
    ++q;
  }
  if (!digits) return false;
  magnitude = value;
  p = q;
  return true;
}

// The C library's int conversion: the low 32 bits of the value, so large numbers wrap.
bool ScanInteger(const wchar_t*& p, const wchar_t* end, int& out, bool prefixes) {
  std::uint64_t magnitude = 0;
  bool negative = false;
  if (!ScanMagnitude(p, end, magnitude, negative, prefixes)) return false;
  // Negation is done on the unsigned value, where wrapping is defined. For example 4294967297
  // becomes 1, and "-1" becomes 0xFFFFFFFF, which is -1 as an int.
  std::uint32_t low = static_cast<std::uint32_t>(magnitude);
  if (negative) low = 0u - low;
  out = static_cast<int>(low);
  return true;
}

bool ScanInt(const wchar_t*& p, const wchar_t* end, int& out) { return ScanInteger(p, end, out, true); }
// Decimal, or hexadecimal after "0x"; a leading 0 is an ordinary digit.
bool ScanDecimalOrHex(const wchar_t*& p, const wchar_t* end, int& out) {
  // This position only peeks past the blanks and sign; the real read starts again from p so that
  // the sign is not lost. "010" gives 10 and "-0x10" gives -16.
  const wchar_t* q = p;
  ScanSign(q, end);
  if (q + 2 < end && q[0] == L'0' && (q[1] == L'x' || q[1] == L'X') && std::iswxdigit(static_cast<wint_t>(q[2])))
    return ScanInteger(p, end, out, true);
  return ScanInteger(p, end, out, false);
}
bool ScanDecimal(const wchar_t*& p, const wchar_t* end, int& out) { return ScanInteger(p, end, out, false); }

// Scans `count` floats separated by blanks; stops at the first field that does not scan.
void ScanFloats(const std::wstring& text, float* out, int count) {
  // Entries from the first failed field onward are not written, so the caller must have given them
  // their defaults beforehand.
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  for (int i = 0; i < count; ++i) {
    if (!ScanFloat(p, end, out[i])) return;
  }
}

// Plain decimal text ("-12", "3.25", "1e-3") converts without a stream. Everything else (a plus
// sign, blanks, "nan", results out of the normal range, very long texts) goes to
// boost::lexical_cast, which decides what the readers accept and when they throw; for plain text
// both give the correctly rounded value.
bool PlainFloat(const std::wstring& text, float& out) {
  // The length limit is also the buffer size. Each character is stored at its own index in the
  // text, so checking the length once here covers every later write.
  constexpr std::size_t kMax = 40;
  if (text.empty() || text.size() > kMax) return false;
  char buffer[kMax];
  std::size_t i = 0;
  bool nonZeroDigit = false;
  // Consumes a run of digits and tells whether there was at least one. It also notes any digit
  // other than 0, which later separates a true zero from a number that was rounded to zero.
  auto digits = [&] {
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
      buffer[i] = static_cast<char>(text[i]);
      if (text[i] != L'0') nonZeroDigit = true;
    }
    return i > start;
  };
  if (text[i] == L'-') buffer[i++] = '-';
  // Digits are required before the point and after it, so ".5" and "5." are not plain and take the
  // slower route.
  if (!digits()) return false;
  if (i < text.size() && text[i] == L'.') {
    buffer[i++] = '.';
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    buffer[i++] = 'e';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) buffer[i] = static_cast<char>(text[i]), ++i;
    // Exponent digits must not count as part of the number's value: "0e5" is a genuine zero, and
    // without restoring the flag its 5 would make it look like an underflow.
    const bool mantissaNonZero = nonZeroDigit;
    if (!digits()) return false;
    nonZeroDigit = mantissaNonZero;
  }
  // Trailing characters make the text not plain, unlike in the scanning readers above, which stop
  // at them.
  if (i != text.size()) return false;
  float value = 0.0f;
  const auto result = std::from_chars(buffer, buffer + i, value);
  if (result.ec != std::errc() || result.ptr != buffer + i) return false;
  // Underflow (to a subnormal or to zero) is the stream's to judge.
  if (value == 0.0f ? nonZeroDigit : !std::isnormal(value)) return false;
  out = value;
  return true;
}

// At most nine digits are accepted, so the largest magnitude is 999999999 and the int arithmetic
// cannot overflow. A lone "-", an empty text, a plus sign or a longer number returns false and is
// left to the caller's fallback.
bool PlainInt(const std::wstring& text, int& out) {
  std::size_t i = text.size() && text[0] == L'-' ? 1 : 0;
  const std::size_t count = text.size() - i;
  if (count == 0 || count > 9) return false;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    value = value * 10 + (text[i] - L'0');
  }
  out = text[0] == L'-' ? -value : value;
  return true;
}

}  // namespace

// ---- free text conversions ---------------------------------------------------------------------

float TextToFloat(const std::wstring& text) {
  // Empty text, which is also what a missing attribute yields, counts as 0. Text that is no number
  // at all, such as "12abc", makes boost::lexical_cast throw boost::bad_lexical_cast, so callers
  // must expect an exception.
  if (text.empty()) return 0.0f;
  float value;
  return PlainFloat(text, value) ? value : boost::lexical_cast<float>(text);
}
int TextToInt(const std::wstring& text) {
  // Follows the same rules as TextToFloat: empty gives 0, and text that is not wholly an int
  // throws.
  if (text.empty()) return 0;
  int value;
  return PlainInt(text, value) ? value : boost::lexical_cast<int>(text);
}
// Text longer than one character throws, because the conversion needs exactly one.
wchar_t TextToChar(const std::wstring& text) { return text.empty() ? L'\0' : boost::lexical_cast<wchar_t>(text); }
// The match is exact and sensitive to case: "True", "1" and empty text are all false.
bool IsTrueString(const std::wstring& text) { return text == L"true"; }

// Missing components stay 0: "3" gives (3, 0), and "x 4" gives (0, 0) because scanning ends at the
// first bad field.
wz::misc::Vector<float> ParseFloatVector(const std::wstring& text) {
  float v[2] = {0, 0};
  ScanFloats(text, v, 2);
  return wz::misc::Vector<float>(v[0], v[1]);
}

wz::misc::Vector<int> ParseIntVector(const std::wstring& text) {
  int v[2] = {0, 0};
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  // The second number is tried only if the first was read, so a value never lands in the wrong
  // component. Prefixes apply here: "010 5" gives (8, 5).
  if (ScanInt(p, end, v[0])) ScanInt(p, end, v[1]);
  return wz::misc::Vector<int>(v[0], v[1]);
}

Float5 ParseFloat5(const std::wstring& text) {
  Float5 r;
  ScanFloats(text, r.v, 5);
  return r;
}

int ScanWideInts(const std::wstring& text, bool prefixes, long long* out, int count) {
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  // Clamping the magnitude to 2^62 before the cast keeps it within long long and makes the
  // negation below free of overflow. Large numbers keep their sign and order of size here instead
  // of wrapping as in ScanInteger.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
  int read = 0;
  for (; read < count; ++read) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (!ScanMagnitude(p, end, magnitude, negative, prefixes)) break;
    const auto value = static_cast<long long>(magnitude > kLimit ? kLimit : magnitude);
    out[read] = negative ? -value : value;
  }
  // The count tells the caller how many entries of out are valid; the rest are untouched.
  return read;
}

// Reads up to count integers and returns how many were read. A leading 0 does not mean octal here,
// whereas ParseIntVector does treat it so.
int ScanIntFields(const std::wstring& text, int* out, int count) {
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  int read = 0;
  while (read < count && ScanDecimalOrHex(p, end, out[read])) ++read;
  return read;
}

// Unlike ScanFloats it reports how many fields were read, which lets a caller tell a written 0
// from a missing field.
int ParseFloatFields(const std::wstring& text, float* out, int count) {
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  int read = 0;
  for (; read < count; ++read) {
    float value = 0.0f;
    if (!ScanFloat(p, end, value)) break;
    out[read] = value;
  }
  return read;
}

// Trailing text is ignored and failure gives 0: "12px" reads as 12, "px" as 0. It never throws, in
// contrast to TextToFloat.
float ParseLeadingFloat(const std::wstring& text) {
  float value = 0.0f;
  const wchar_t* p = text.data();
  return ScanFloat(p, p + text.size(), value) ? value : 0.0f;
}

// All four numbers or nothing: they go into a local array first, so rect keeps its earlier value
// when any field is missing. Only decimal is read, so "010" is 10.
bool ReadIntRect(const std::wstring& text, wz::misc::Rect<int>& rect) {
  int v[4] = {0, 0, 0, 0};
  const wchar_t* p = text.data();
  const wchar_t* end = p + text.size();
  for (int& value : v) {
    if (!ScanDecimal(p, end, value)) return false;
  }
  rect = wz::misc::Rect<int>(v[0], v[1], v[2], v[3]);
  return true;
}

// ---- the group -----------------------------------------------------------------------------------

CSettingsGroup::CSettingsGroup(const std::wstring& name) : m_Name(name) {}
CSettingsGroup::CSettingsGroup(const CSettingsConstString& name) : m_Name(name) {}

// The parent pointer is cleared only if it still names this group, because a child attached to
// another group since then must keep its newer parent.
CSettingsGroup::~CSettingsGroup() {
  // Children that survive (held elsewhere) no longer have this parent.
  for (auto& child : m_Children)
    if (child && child->m_Parent == this) child->m_Parent = nullptr;
}

// The token is made on first request, so groups that nobody watches do not pay for it. The weak
// pointer returned expires when the group goes, which lets a holder of a plain pointer test
// whether the group still exists.
std::weak_ptr<const void> CSettingsGroup::GetLivenessToken() const {
  if (!m_Alive) m_Alive = std::make_shared<int>(0);
  return m_Alive;
}

#if defined(__SANITIZE_ADDRESS__)
#define WZ_SETTINGS_POISON_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested condition because a preprocessor without __has_feature
// could not parse it on the same line as the defined() check.
#define WZ_SETTINGS_POISON_BLOCKS 1
#endif
#endif
#ifdef WZ_SETTINGS_POISON_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Blocks of one size class, carved from larger pieces; a released block is reused by the next
// taker. The pieces stay for the process, as the heap would keep most of that memory too. Trees
// are made and released on more than one thread (a worker may read a list), so the list is locked.
// Under the address sanitizer a block on the list is poisoned, so that a use after its release is
// reported.
class BlockClass {
 public:
  // The size must be the same rounded size on every call for one class, as the pieces are cut to
  // it. A new piece is carved only when the list is empty.
  void* Take(std::size_t size) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Free) Grow(size);
    FreeBlock* block = m_Free;
#ifdef WZ_SETTINGS_POISON_BLOCKS
    // Poison has to be lifted before the next line, since the link to the following block lies
    // inside the poisoned bytes.
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
    m_Free = block->next;
    return block;
  }
  // Giving back allocates nothing; the block's own memory carries the link.
  void Give(void* place, std::size_t size) noexcept {
    std::lock_guard<std::mutex> guard(m_Lock);
    Push(place, size);
  }

 private:
  // A free block is its own list node, so the list needs no extra memory. Every block must
  // therefore be large enough to hold a pointer.
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kPieceBytes = 16384;

  void Push(void* place, std::size_t size) noexcept {
    auto* block = static_cast<FreeBlock*>(place);
    // The link is written before the block is poisoned; the other order would make the sanitizer
    // report this very write.
    block->next = m_Free;
    m_Free = block;
#ifdef WZ_SETTINGS_POISON_BLOCKS
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    static_cast<void>(size);
#endif
  }

  // A piece is never given back: its blocks go on being taken and given. The list of pieces holds
  // them where a leak check sees them (it does not follow the links inside poisoned blocks).
  void Grow(std::size_t size) {
    // For a size of 48 this gives 341 blocks in 16368 bytes; the remainder of the piece size is
    // not allocated.
    const std::size_t count = kPieceBytes / size;
    m_Pieces.emplace_back(new unsigned char[count * size]);  // left uninitialised
    unsigned char* piece = m_Pieces.back().get();
    // Pushing from the last block to the first leaves the lowest address on top, so a fresh piece
    // is handed out in rising address order.
    for (std::size_t i = count; i-- > 0;) Push(piece + i * size, size);
  }

  std::mutex m_Lock;
  std::vector<std::unique_ptr<unsigned char[]>> m_Pieces;
  FreeBlock* m_Free = nullptr;
};

// Class sizes are multiples of the default alignment of new, so each block cut from a piece is
// aligned as well as the piece itself.
constexpr std::size_t kBlockStep = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kBlockClasses = kSettingsBlockMax / kBlockStep;

BlockClass& ClassOf(std::size_t size) {
  static BlockClass* classes = new BlockClass[kBlockClasses];  // lives until exit, never destroyed
  // With a step of 16, sizes 1 to 16 map to class 0 and 17 to 32 to class 1. The size must lie
  // between 1 and kBlockClasses * kBlockStep: 0 would wrap around, and anything larger would index
  // past the array.
  return classes[(size - 1) / kBlockStep];
}

// Rounds up to the class size, for example 40 to 48 with a step of 16, so that all sizes of one
// class ask for blocks of the same length.
std::size_t RoundedBlock(std::size_t size) { return (size + kBlockStep - 1) / kBlockStep * kBlockStep; }

}  // namespace

// A block has to be given back with a size of the same class as it was taken with; otherwise it
// would join a list of blocks of another length.
void* TakeSettingsBlock(std::size_t size) { return ClassOf(size).Take(RoundedBlock(size)); }
void GiveSettingsBlock(void* place, std::size_t size) noexcept { ClassOf(size).Give(place, RoundedBlock(size)); }

SettingsGroupPtrT NewSettingsGroup(const CSettingsConstString& name) {
  // allocate_shared puts the group and its reference count into a single allocation obtained
  // through the given allocator.
  return boost::allocate_shared<CSettingsGroup>(CSettingsAllocator<CSettingsGroup>(), name);
}

// Stands in for every failed lookup, which lets callers chain reads without testing for null. It
// is never destroyed, so references to it stay valid during shutdown.
const CSettingsGroup& CSettingsGroup::GetEmptyGroup() {
  static const CSettingsGroup* empty = new CSettingsGroup();
  return *empty;
}

const std::wstring& CSettingsGroup::GetEmptyText() {
  static const std::wstring* empty = new std::wstring();
  return *empty;
}

void CSettingsGroup::AddChild(const SettingsGroupPtrT& child, const std::wstring& key) {
  if (key.empty())
    Attach(child);
  else
    AddChild(child, CSettingsConstString(key));
}

// A keyed child stands in both lists: the ordinary one for order and ownership, the named one for
// lookup by key. Equal keys are not rejected, and the earlier entry wins in FindNamedChild. A null
// child adds nothing to either list.
void CSettingsGroup::AddChild(const SettingsGroupPtrT& child, const CSettingsConstString& key) {
  if (!Attach(child)) return;
  if (key.length() != 0) m_NamedChildren.push_back(NamedChild{key, static_cast<int>(key.length()), child});
}

// Sets the new parent but does not take the child out of a group that already holds it. The
// position hint is taken before the push, when the size equals the child's future index.
bool CSettingsGroup::Attach(const SettingsGroupPtrT& child) {
  if (!child) return false;
  child->m_Parent = this;
  child->m_IndexHint = m_Children.size();
  // Room for a few children at once: most groups have one to four, and growing one by one
  // reallocates at each of them.
  if (m_Children.empty()) m_Children.reserve(4);
  m_Children.push_back(child);
  return true;
}

void CSettingsGroup::RemoveChild(const CSettingsGroup* child) {
  if (!child) return;
  for (auto it = m_Children.begin(); it != m_Children.end(); ++it) {
    if (it->get() != child) continue;
    // The named list also holds a shared pointer to the child, so its entry must go too, or the
    // key would still find a removed child.
    for (auto n = m_NamedChildren.begin(); n != m_NamedChildren.end(); ++n) {
      if (n->child.get() == child) {
        m_NamedChildren.erase(n);
        break;
      }
    }
    // Without this extra reference, erasing the entry could destroy the child and its whole
    // subtree while the list is being changed and before its parent pointer is cleared.
    SettingsGroupPtrT keep = *it;  // destroyed after the list is consistent again
    keep->m_Parent = nullptr;
    const std::size_t index = static_cast<std::size_t>(it - m_Children.begin());
    // Later siblings now have position hints one too high; IndexInParent notices and corrects them
    // when they are next used. A text's position counts the children before it, so with the child
    // at index 1 removed, a position of 2 becomes 1 and a position of 1 stays.
    m_Children.erase(it);
    // The texts after it stand one child earlier now.
    if (m_Texts)
      for (XmlText& text : *m_Texts)
        if (text.before > index) --text.before;
    return;
  }
}

int CSettingsGroup::EnumChildren(const std::wstring& name) const {
  if (t_SettingsReadRecord) NoteRead(false);
  // An empty name counts all children rather than those without a name.
  if (name.empty()) return static_cast<int>(m_Children.size());
  int count = 0;
  for (const auto& child : m_Children)
    if (child->m_Name.length() == name.size() && child->m_Name.Get() == name) ++count;
  return count;
}

// The search goes depth first: a child's whole subtree is searched before its next sibling, so a
// deep match in the first child wins over a direct match in the second. Null means not found.
CSettingsGroup* CSettingsGroup::FindChild(const std::wstring& name, bool recursive) const {
  for (const auto& child : m_Children) {
    if (child->m_Name.length() == name.size() && child->m_Name.Get() == name) return child.get();
    if (recursive && !child->m_Children.empty()) {
      if (CSettingsGroup* found = child->FindChild(name, true)) return found;
    }
  }
  return nullptr;
}

// Recursion descends only through children that have a key themselves; a keyed group below an
// unkeyed one is not found.
CSettingsGroup* CSettingsGroup::FindNamedChild(const std::wstring& key, bool recursive) const {
  for (const auto& named : m_NamedChildren) {
    if (SameText(named.key.Get(), named.keyLength, key)) return named.child.get();
    if (recursive && !named.child->m_Children.empty()) {
      if (CSettingsGroup* found = named.child->FindNamedChild(key, true)) return found;
    }
  }
  return nullptr;
}

CSettingsGroup* CSettingsGroup::FindChildByAttribute(const std::wstring& element, const std::wstring& attribute,
                                                     const std::wstring& value, bool recursive) const {
  for (const auto& child : m_Children) {
    if (child->m_Name.length() == element.size() && child->m_Name.Get() == element) {
      // FindAttribute reports to the open read records, so candidates that turn out not to match
      // are noted as read as well.
      if (const Attribute* a = child->FindAttribute(attribute)) {
        if (a->value.Get() == value) return child.get();
      }
    }
    if (recursive && !child->m_Children.empty()) {
      if (CSettingsGroup* found = child->FindChildByAttribute(element, attribute, value, true)) return found;
    }
  }
  return nullptr;
}

CSettingsGroup* CSettingsGroup::GetChildRef(const std::wstring& name, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  return FindChild(name, recursive);
}
// The pairs that follow share one pattern: the Ref form returns null when nothing matches, the
// other form returns the shared empty group. The read is noted before searching, so a failed
// lookup counts as reading this group too.
const CSettingsGroup& CSettingsGroup::GetChild(const std::wstring& name, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  const CSettingsGroup* g = FindChild(name, recursive);
  return g ? *g : GetEmptyGroup();
}
CSettingsGroup* CSettingsGroup::GetNamedChildRef(const std::wstring& key, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  return FindNamedChild(key, recursive);
}
const CSettingsGroup& CSettingsGroup::GetNamedChild(const std::wstring& key, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  const CSettingsGroup* g = FindNamedChild(key, recursive);
  return g ? *g : GetEmptyGroup();
}
CSettingsGroup* CSettingsGroup::GetChildByAttributeRef(const std::wstring& element, const std::wstring& attribute,
                                                       const std::wstring& value, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  return FindChildByAttribute(element, attribute, value, recursive);
}
const CSettingsGroup& CSettingsGroup::GetChildByAttribute(const std::wstring& element, const std::wstring& attribute,
                                                          const std::wstring& value, bool recursive) const {
  if (t_SettingsReadRecord) NoteRead(false);
  const CSettingsGroup* g = FindChildByAttribute(element, attribute, value, recursive);
  return g ? *g : GetEmptyGroup();
}

CSettingsGroup* CSettingsGroup::GetFirstChildRef() const {
  if (t_SettingsReadRecord) NoteRead(false);
  return m_Children.empty() ? nullptr : m_Children.front().get();
}
const CSettingsGroup& CSettingsGroup::GetFirstChild() const {
  // The read is noted inside GetFirstChildRef, so it needs no note of its own.
  const CSettingsGroup* g = GetFirstChildRef();
  return g ? *g : GetEmptyGroup();
}

// Needs a parent. The remembered index is only a hint, trusted when the parent's list really holds
// this group there; otherwise the list is searched and the hint renewed. A result equal to the
// list's size means not found.
std::size_t CSettingsGroup::IndexInParent() const {
  const auto& siblings = m_Parent->m_Children;
  if (m_IndexHint < siblings.size() && siblings[m_IndexHint].get() == this) return m_IndexHint;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) {
      m_IndexHint = i;
      return i;
    }
  }
  return siblings.size();
}

CSettingsGroup* CSettingsGroup::GetNextSiblingRef() const {
  // Groups without a name have no next sibling. The shared empty group is one of them, so a loop
  // over siblings ends there.
  if (m_Name.length() == 0 || !m_Parent) return nullptr;
  const auto& siblings = m_Parent->m_Children;
  std::size_t i = IndexInParent();
  // This also covers an index equal to the list's size, the answer for a group not found in its
  // parent.
  if (i + 1 >= siblings.size()) return nullptr;
  CSettingsGroup* next = siblings[i + 1].get();
  // Passing the hint on lets a walk along the siblings take each step without a search.
  next->m_IndexHint = i + 1;
  return next;
}
const CSettingsGroup& CSettingsGroup::GetNextSibling() const {
  const CSettingsGroup* g = GetNextSiblingRef();
  return g ? *g : GetEmptyGroup();
}

// Turns a plain pointer from a lookup into shared ownership by copying the parent's pointer. A
// group without a parent gives an empty pointer, even if others own it.
SettingsGroupPtrT CSettingsGroup::GetSharedFromParent() const {
  if (!m_Parent) return SettingsGroupPtrT();
  std::size_t i = IndexInParent();
  return i < m_Parent->m_Children.size() ? m_Parent->m_Children[i] : SettingsGroupPtrT();
}

// Appends without looking for an equal name; with duplicates, FindAttribute sees the first one.
void CSettingsGroup::AddAttribute(const std::wstring& name, const std::wstring& value) {
  m_Attributes.push_back(Attribute{CSettingsConstString(name), static_cast<int>(name.size()),
                                   CSettingsRefCountedConstString(value)});
}

// Replaces the first attribute of that name where it stands, so the order of attributes is kept; a
// new name goes to the end.
void CSettingsGroup::SetValue(const std::wstring& name, const std::wstring& value) {
  for (Attribute& a : m_Attributes) {
    if (!SameText(a.name.Get(), a.nameLength, name)) continue;
    a.value = CSettingsRefCountedConstString(value);
    return;
  }
  AddAttribute(name, value);
}

void CSettingsGroup::AddAttributeText(const wchar_t* name, const wchar_t* value) {
  // A null pointer counts as empty text, since building a view from null is not allowed.
  std::wstring_view n = name ? std::wstring_view(name) : std::wstring_view();
  std::wstring_view v = value ? std::wstring_view(value) : std::wstring_view();
  m_Attributes.push_back(Attribute{CSettingsConstString(n), static_cast<int>(n.size()), CSettingsRefCountedConstString(v)});
}

// Moves the entries over and leaves the given vector empty, ready to be filled again by the
// caller.
void CSettingsGroup::AppendAttributes(std::vector<Attribute>& attributes) {
  m_Attributes.reserve(m_Attributes.size() + attributes.size());
  for (Attribute& a : attributes) m_Attributes.push_back(std::move(a));
  attributes.clear();
}

const CSettingsGroup::Attribute* CSettingsGroup::FindAttribute(const std::wstring& name) const {
  const Attribute* found = nullptr;
  for (const auto& a : m_Attributes)
    if (SameText(a.name.Get(), a.nameLength, name)) {
      found = &a;
      break;
    }
  // Every open record is told, from the innermost outward, so an outer record also covers what was
  // read within an inner one. A missing attribute still marks the element as read.
  for (CSettingsReadRecord* record = t_SettingsReadRecord; record; record = record->m_Outer)
    record->Note(this, found, false);
  return found;
}

void CSettingsGroup::NoteRead(bool allAttributes) const {
  for (CSettingsReadRecord* record = t_SettingsReadRecord; record; record = record->m_Outer)
    record->Note(this, nullptr, allAttributes);
}

// Top of this thread's stack of open records, null when none is open. Reads on another thread are
// not recorded here.
thread_local CSettingsReadRecord* t_SettingsReadRecord = nullptr;

// Records must close in the reverse order of opening and on the same thread, because the
// destructor simply puts back the record that was open before.
CSettingsReadRecord::CSettingsReadRecord() : m_Outer(t_SettingsReadRecord) { t_SettingsReadRecord = this; }

CSettingsReadRecord::~CSettingsReadRecord() { t_SettingsReadRecord = m_Outer; }

// Elements and attributes are remembered by address only; nothing is kept alive or copied.
void CSettingsReadRecord::Note(const CSettingsGroup* element, const void* attribute, bool allAttributes) {
  m_Elements.insert(element);
  if (attribute) m_Attributes.insert(attribute);
  if (allAttributes) m_AllAttributes.insert(element);
}

// A dropped element counts as not taken in even though it was read, and this overrules the read
// marks in FirstNotTakenIn.
void CSettingsReadRecord::NoteDropped(const CSettingsGroup& element) {
  for (CSettingsReadRecord* record = t_SettingsReadRecord; record; record = record->m_Outer)
    record->m_Dropped.insert(&element);
}

namespace {

// "level > layer id=\"l1\" > brick id=\"b1\"": where the element stands, with the first attribute of
// each step that has one.
std::wstring PathOf(const CSettingsGroup& element, const CSettingsGroup& root) {
  std::wstring text;
  // Climbs from the element to the root and puts each step in front of the text. It ends after the
  // root itself, or at the top of the tree if root is not an ancestor.
  for (const CSettingsGroup* step = &element; step; step = step == &root ? nullptr : step->GetParent()) {
    std::wstring part = step->GetId();
    if (!step->GetAttributes().empty())
      part += L" " + step->GetAttributes().front().name.Get() + L"=\"" + step->GetAttributes().front().value.Get() + L"\"";
    text = text.empty() ? part : part + L" > " + text;
  }
  return text;
}

}  // namespace

namespace {

// Visits the elements under root depth first, in document order, until one is described; the walk
// itself lists children and attributes, so no open read record counts it as reading.
template <typename Describe>
std::wstring FirstDescribed(const CSettingsGroup& root, Describe describe) {
  CSettingsReadRecord* const open = t_SettingsReadRecord;
  t_SettingsReadRecord = nullptr;
  std::wstring found;
  std::vector<const CSettingsGroup*> pending{&root};
  while (!pending.empty() && found.empty()) {
    const CSettingsGroup* element = pending.back();
    pending.pop_back();
    found = describe(*element);
    const std::vector<SettingsGroupPtrT>& children = element->GetChildren();
    // Children are pushed last to first, so the first child is popped next and the order stays
    // that of the document. An explicit stack is used in place of recursion.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->get());
  }
  // Recording resumes for the caller only after the walk, and with it every description, is
  // finished.
  t_SettingsReadRecord = open;
  return found;
}

}  // namespace

// Empty text means everything was taken in. Marks are compared by address, so this must be the
// very tree that was read, with no attributes added or moved since.
std::wstring CSettingsReadRecord::FirstNotTakenIn(const CSettingsGroup& root) const {
  return FirstDescribed(root, [&](const CSettingsGroup& element) -> std::wstring {
    if (!m_Elements.count(&element) || m_Dropped.count(&element)) {
      const CSettingsGroup* parent = &element == &root ? nullptr : element.GetParent();
      return L"the element \"" + element.GetId() + L"\"" + (parent ? L" in \"" + PathOf(*parent, root) + L"\"" : L"");
    }
    // When a reader listed all attributes of an element, single marks are not needed. Otherwise
    // each attribute must have been looked up, and the first one missed is named.
    if (!m_AllAttributes.count(&element))
      for (const CSettingsGroup::Attribute& attribute : element.GetAttributes())
        if (!m_Attributes.count(&attribute))
          return L"the attribute \"" + attribute.name.Get() + L"\" of \"" + PathOf(element, root) + L"\"";
    return L"";
  });
}

std::wstring CSettingsReadRecord::FirstTextNotTakenIn(const CSettingsGroup& root) const {
  return FirstDescribed(root, [&](const CSettingsGroup& element) -> std::wstring {
    // Reading an element's texts is marked for all of them together. Only characters and CDATA are
    // reported as missed; other kinds of text are passed over.
    if (m_Texts.count(&element)) return L"";
    for (const XmlText& text : element.GetTexts())
      if (text.kind == XmlText::Kind::Characters || text.kind == XmlText::Kind::CData)
        return DescribeXmlText(text) + L" in \"" + PathOf(element, root) + L"\"";
    return L"";
  });
}

const std::vector<XmlText>& CSettingsGroup::GetTexts() const {
  static const std::vector<XmlText>* const none = new std::vector<XmlText>();
  // Most of the machinery is skipped for a group without texts: it returns a shared empty list and
  // marks nothing.
  if (!m_Texts) return *none;
  for (CSettingsReadRecord* record = t_SettingsReadRecord; record; record = record->m_Outer) record->NoteTexts(this);
  return *m_Texts;
}

void CSettingsGroup::AddText(XmlText::Kind kind, std::wstring text) {
  // The position is the number of children so far, so the text stands after all of them and before
  // the next one added.
  AddText(XmlText{kind, m_Children.size(), std::move(text)});
}

void CSettingsGroup::AddText(XmlText text) {
  if (!m_Texts) m_Texts = std::make_unique<std::vector<XmlText>>();
  // Keeps the list sorted by position and within the child count. With 3 children and a last text
  // at 2, a new position of 9 becomes 3 and a position of 1 becomes 2.
  if (text.before > m_Children.size()) text.before = m_Children.size();
  if (!m_Texts->empty() && text.before < m_Texts->back().before) text.before = m_Texts->back().before;
  m_Texts->push_back(std::move(text));
}

// A missing attribute and an empty one look the same to the caller.
const std::wstring& CSettingsGroup::GetValue(const std::wstring& name) const {
  const Attribute* a = FindAttribute(name);
  return a ? a->value.Get() : GetEmptyText();
}

const std::wstring& CSettingsGroup::GetAttribute(unsigned index) const {
  // Returns the name at the index, not the value. A caller going by index may see all of them, so
  // all attributes are marked as read; an index past the end gives empty text.
  if (t_SettingsReadRecord) NoteRead(true);
  return index < m_Attributes.size() ? m_Attributes[index].name.Get() : GetEmptyText();
}

void CSettingsGroup::CopyTo(CSettingsGroup& target) const {
  // A copy takes in all of it.
  if (t_SettingsReadRecord) NoteRead(true);
  // Name and attributes of the target are replaced, while children and texts are added behind
  // those it already has.
  target.m_Name = m_Name;
  // Iterate a snapshot: the target may be this group or one of its descendants.
  const std::vector<SettingsGroupPtrT> children = m_Children;
  const std::vector<NamedChild> named = m_NamedChildren;
  const Attributes attributes = m_Attributes;
  const std::vector<XmlText> texts = m_Texts ? *m_Texts : std::vector<XmlText>();
  if (!texts.empty()) {
    for (CSettingsReadRecord* record = t_SettingsReadRecord; record; record = record->m_Outer) record->NoteTexts(this);
    if (!target.m_Texts) target.m_Texts = std::make_unique<std::vector<XmlText>>();
    // Positions shift by the children already in the target: a text at 1 goes to 4 when the target
    // has 3. They are stored directly because AddText would clamp them, as the copied children are
    // not added yet.
    const std::size_t offset = target.m_Children.size();
    for (XmlText text : texts) {
      text.before += offset;
      target.m_Texts->push_back(std::move(text));
    }
  }
  for (const auto& child : children) {
    // Each child's key is looked up by identity in the named list, so the copy is found under the
    // same key; a child without one is added with an empty key.
    const std::wstring* key = &GetEmptyText();
    for (const auto& n : named) {
      if (n.child == child) {
        key = &n.key.Get();
        break;
      }
    }
    SettingsGroupPtrT copy(new CSettingsGroup());
    child->CopyTo(*copy);
    target.AddChild(copy, *key);
  }
  target.m_Attributes = attributes;
}

// These readers take the value as text and convert it on each call. A missing attribute gives 0 or
// false, and a malformed number throws from the float, int and char forms, while the vector forms
// keep what they could scan.
float CSettingsGroup::GetFloatValue(const std::wstring& name) const { return TextToFloat(GetValue(name)); }
int CSettingsGroup::GetIntValue(const std::wstring& name) const { return TextToInt(GetValue(name)); }
wchar_t CSettingsGroup::GetCharValue(const std::wstring& name) const { return TextToChar(GetValue(name)); }
bool CSettingsGroup::GetBoolValue(const std::wstring& name) const { return IsTrueString(GetValue(name)); }
wz::misc::Vector<float> CSettingsGroup::GetVectorValue(const std::wstring& name) const {
  return ParseFloatVector(GetValue(name));
}
wz::misc::Vector<int> CSettingsGroup::GetIntVectorValue(const std::wstring& name) const {
  return ParseIntVector(GetValue(name));
}
Float5 CSettingsGroup::GetFloat5Value(const std::wstring& name) const { return ParseFloat5(GetValue(name)); }

// The caller's value stays as its default when IsValue says no; plain GetIntValue would give 0
// instead.
void CSettingsGroup::GetValueIfPresent(const std::wstring& name, int& out) const {
  if (IsValue(name)) out = GetIntValue(name);
}
void CSettingsGroup::GetIntVectorValueIfPresent(const std::wstring& name, wz::misc::Vector<int>& out) const {
  if (IsValue(name)) out = GetIntVectorValue(name);
}

}  // namespace wz::core
