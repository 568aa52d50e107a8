#pragma once
// The adapters behind the members of std.string and std.wstring that are not bound to the string
// type's own functions, over a character type C. What they add to the standard operations:
// a nil text is the empty text; a count of characters of a text is cut to that text (it never
// reads past it); positions and counts cross as unsigned int, the not-found position 4294967295;
// iterator positions and ranges are checked against the string (script/sbind/Sequences.h).
// The standard range and length errors ("basic_string") reach the script as Lua errors, raised
// before the string changes. Scripts come from shared campaigns too: no member makes a string of
// more than kMaxScriptText characters (a count of 2^32 - 1 from -1 would be gigabytes).

#include "script/sbind/Sequences.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace wz::bindings {

template <class C>
struct StringAdapters {
  using S = std::basic_string<C>;
  using Traits = std::char_traits<C>;
  using P = sbind::Positions<S>;
  using Iterator = typename P::Iterator;

  static constexpr unsigned kNoPosition = 4294967295u;

  static const C* Text(const C* text) {
    static const C kEmpty[1] = {};
    return text ? text : kEmpty;
  }
  // A count of the text's characters, cut to its length.
  static std::size_t Cut(const C* text, unsigned n) {
    return std::min<std::size_t>(n, Traits::length(Text(text)));
  }
  static unsigned ToPosition(std::size_t position) {
    return position == S::npos ? kNoPosition : static_cast<unsigned>(position);
  }
  // The longest string a member makes: far above any text of the game, far below what would
  // exhaust memory.
  static constexpr std::size_t kMaxScriptText = std::size_t(1) << 24;
  // Refuses `chars` new characters that the scripts' memory cap cannot hold, before they are made.
  static void Fits(std::size_t chars) { sbind::CheckRoom(chars * sizeof(C)); }
  // The characters of `str` from `pos`, at most `n`.
  static std::size_t Part(const S& str, std::size_t pos, std::size_t n = S::npos) {
    return pos <= str.size() ? std::min(n, str.size() - pos) : 0;
  }
  // Refuses a result of `size` + `added` characters above the limit, or `added` more characters
  // than the cap has room for, before anything changes.
  static std::size_t Room(std::size_t size, std::size_t added) {
    sbind::impl::CheckGrowth("string", size, added, kMaxScriptText);
    Fits(added);
    return added;
  }
  // The same for a new string of `size` + `added` characters.
  static void NewRoom(std::size_t size, std::size_t added) {
    sbind::impl::CheckGrowth("string", size, added, kMaxScriptText);
    Fits(size + added);
  }

  // Constructors.
  static S FromText(const C* text) { return S(Text(text)); }
  static S FromTextCount(const C* text, unsigned n) { return S(Text(text), Room(0, Cut(text, n))); }
  static S FromStringPos(const S& str, unsigned pos) {
    Fits(Part(str, pos));
    return S(str, pos);
  }
  static S FromStringPosCount(const S& str, unsigned pos, unsigned n) {
    Fits(Part(str, pos, n));
    return S(str, pos, n);
  }
  static S FromFill(unsigned n, C c) { return S(Room(0, n), c); }

  // append and assign.
  static S& AppendText(S* s, const C* text) {
    Room(s->size(), Traits::length(Text(text)));
    return s->append(Text(text));
  }
  static S& AppendTextCount(S* s, const C* text, unsigned n) {
    return s->append(Text(text), Room(s->size(), Cut(text, n)));
  }
  static S& AppendSub(S* s, const S& str, unsigned pos, unsigned n) {
    if (pos <= str.size()) Room(s->size(), std::min<std::size_t>(n, str.size() - pos));
    return s->append(str, pos, n);
  }
  static S& AppendString(S* s, const S& str) {
    Room(s->size(), str.size());
    return s->append(str);
  }
  static S& AppendFill(S* s, unsigned n, C c) { return s->append(Room(s->size(), n), c); }
  template <class H>
  static void AppendRange(S* s, const H& first, const H& last) {
    const auto chars = sbind::impl::CollectRange(first, last);
    Room(s->size(), chars.size());
    s->append(chars.begin(), chars.end());
  }
  static S& AssignText(S* s, const C* text) { return s->assign(Text(text)); }
  static S& AssignTextCount(S* s, const C* text, unsigned n) { return s->assign(Text(text), Cut(text, n)); }
  static S& AssignSub(S* s, const S& str, unsigned pos, unsigned n) {
    Fits(Part(str, pos, n));
    return s->assign(str, pos, n);
  }
  static S& AssignString(S* s, const S& str) {
    Fits(str.size());
    return s->assign(str);
  }
  static S& AssignFill(S* s, unsigned n, C c) { return s->assign(Room(0, n), c); }
  template <class H>
  static void AssignRange(S* s, const H& first, const H& last) {
    const auto chars = sbind::impl::CollectRange(first, last);
    s->assign(chars.begin(), chars.end());
  }

  static C At(S* s, unsigned pos) { return s->at(pos); }
  static C AtConst(const S* s, unsigned pos) { return s->at(pos); }
  static const C* CStr(const S* s) { return s->c_str(); }
  static unsigned Capacity(const S* s) { return static_cast<unsigned>(std::min<std::size_t>(s->capacity(), kNoPosition)); }
  static unsigned Length(const S* s) { return static_cast<unsigned>(s->length()); }
  static unsigned MaxSize(const S* s) { return static_cast<unsigned>(std::min<std::size_t>(s->max_size(), kNoPosition)); }

  static int CompareString(const S* s, const S& str) { return s->compare(str); }
  static int CompareSubString(const S* s, unsigned pos, unsigned len, const S& str) { return s->compare(pos, len, str); }
  static int CompareText(const S* s, const C* text) { return s->compare(Text(text)); }
  static int CompareSubText(const S* s, unsigned pos, unsigned len, const C* text) {
    return s->compare(pos, len, Text(text));
  }

  static S& Erase(S* s, unsigned pos, unsigned len) { return s->erase(pos, len); }

  // The search members. A script's texts are long enough (kMaxScriptText) that the library's
  // searches, which compare up to every position with every character of the other text, could
  // hold a frame for seconds: these search as the library does and charge the characters they
  // compare as they go (sbind::WorkMeter, 16 a step), and the character sets are looked up in
  // a table, so that the "of" searches take one pass.
  static constexpr std::size_t kCharsPerStep = 16;
  using Unsigned = std::make_unsigned_t<C>;
  // The characters of a set: those below 256 in a table, the others sorted.
  class CharSet {
   public:
    CharSet(const C* set, std::size_t count, sbind::WorkMeter& meter) {
      for (std::size_t i = 0; i < count; ++i) {
        const auto code = static_cast<Unsigned>(set[i]);
        if (code < m_Small.size()) {
          m_Small[code] = true;
        } else {
          m_Large.push_back(set[i]);
        }
      }
      meter.Add(count);
      if (m_Large.empty()) return;
      std::sort(m_Large.begin(), m_Large.end());
      m_Large.erase(std::unique(m_Large.begin(), m_Large.end()), m_Large.end());
      std::size_t levels = 1;
      while ((std::size_t(1) << levels) < m_Large.size()) ++levels;
      meter.Add(m_Large.size() * levels);
    }
    bool Has(C c) const {
      const auto code = static_cast<Unsigned>(c);
      return code < m_Small.size() ? m_Small[code] : std::binary_search(m_Large.begin(), m_Large.end(), c);
    }

   private:
    std::array<bool, 256> m_Small{};
    std::vector<C> m_Large;
  };
  enum class Search { Find, RFind, FirstOf, FirstNotOf, LastOf, LastNotOf };
  // The position the standard member gives for `needle` (`count` characters) from `pos`.
  template <Search K>
  static std::size_t Searched(const S& s, const C* needle, std::size_t pos, std::size_t count) {
    sbind::WorkMeter meter(kCharsPerStep);
    const std::size_t found = SearchedMetered<K>(s, needle, pos, count, meter);
    meter.Flush();
    return found;
  }
  template <Search K>
  static std::size_t SearchedMetered(const S& s, const C* needle, std::size_t pos, std::size_t count,
                                     sbind::WorkMeter& meter) {
    const std::size_t size = s.size();
    const C* const data = s.data();
    if constexpr (K == Search::Find) {
      if (count == 0) return pos <= size ? pos : S::npos;
      if (pos >= size || count > size - pos) return S::npos;
      const C* const last = data + (size - count);  // the last place the needle can start
      for (const C* at = data + pos; at <= last;) {
        const C* first = Traits::find(at, static_cast<std::size_t>(last - at) + 1, needle[0]);
        meter.Add(static_cast<std::size_t>((first ? first : last) - at) + 1);
        if (!first) break;
        std::size_t same = 1;
        while (same < count && Traits::eq(first[same], needle[same])) ++same;
        meter.Add(same);
        if (same == count) return static_cast<std::size_t>(first - data);
        at = first + 1;
      }
      return S::npos;
    } else if constexpr (K == Search::RFind) {
      if (count > size) return S::npos;
      std::size_t at = std::min(size - count, pos);
      if (count == 0) return at;
      for (;;) {
        std::size_t same = 0;
        while (same < count && Traits::eq(data[at + same], needle[same])) ++same;
        meter.Add(same + 1);
        if (same == count) return at;
        if (at-- == 0) return S::npos;
      }
    } else {
      // The set's wide characters are copied and sorted: counted while the search lasts.
      const sbind::ScratchMemory scratch(sizeof(C) > 1 ? count * sizeof(C) : 0);
      const CharSet set(needle, count, meter);
      constexpr bool kIn = K == Search::FirstOf || K == Search::LastOf;
      if constexpr (K == Search::FirstOf || K == Search::FirstNotOf) {
        for (std::size_t at = pos; at < size; ++at) {
          meter.Add(1);
          if (set.Has(data[at]) == kIn) return at;
        }
      } else {
        if (size == 0) return S::npos;
        for (std::size_t at = std::min(pos, size - 1);; --at) {
          meter.Add(1);
          if (set.Has(data[at]) == kIn) return at;
          if (at == 0) break;
        }
      }
      return S::npos;
    }
  }
  template <Search K>
  struct SearchOp {
    std::size_t operator()(const S& s, const C* needle, std::size_t pos, std::size_t count) const {
      return Searched<K>(s, needle, pos, count);
    }
  };
  using Find = SearchOp<Search::Find>;
  using FindFirstNotOf = SearchOp<Search::FirstNotOf>;
  using FindFirstOf = SearchOp<Search::FirstOf>;
  using FindLastNotOf = SearchOp<Search::LastNotOf>;
  using FindLastOf = SearchOp<Search::LastOf>;
  using RFind = SearchOp<Search::RFind>;
  template <class Op>
  static unsigned SearchText(const S* s, const C* text, unsigned pos) {
    return ToPosition(Op()(*s, Text(text), static_cast<std::size_t>(pos), Traits::length(Text(text))));
  }
  template <class Op>
  static unsigned SearchTextCount(const S* s, const C* text, unsigned pos, unsigned n) {
    return ToPosition(Op()(*s, Text(text), static_cast<std::size_t>(pos), Cut(text, n)));
  }
  template <class Op>
  static unsigned SearchString(const S* s, const S& str, unsigned pos) {
    return ToPosition(Op()(*s, str.data(), static_cast<std::size_t>(pos), str.size()));
  }
  static unsigned RFindChar(const S* s, C c, unsigned pos) { return ToPosition(Searched<Search::RFind>(*s, &c, pos, 1)); }

  static S& InsertText(S* s, unsigned pos, const C* text) {
    Room(s->size(), Traits::length(Text(text)));
    return s->insert(pos, Text(text));
  }
  static S& InsertTextCount(S* s, unsigned pos, const C* text, unsigned n) {
    return s->insert(pos, Text(text), Room(s->size(), Cut(text, n)));
  }
  static S& InsertString(S* s, unsigned pos, const S& str) {
    Room(s->size(), str.size());
    return s->insert(pos, str);
  }
  static S& InsertSub(S* s, unsigned pos, const S& str, unsigned subpos, unsigned n) {
    if (subpos <= str.size()) Room(s->size(), std::min<std::size_t>(n, str.size() - subpos));
    return s->insert(pos, str, subpos, n);
  }
  static S& InsertFill(S* s, unsigned pos, unsigned n, C c) {
    return s->insert(static_cast<std::size_t>(pos), Room(s->size(), n), c);
  }
  static void InsertFillAt(S* s, const Iterator& p, unsigned n, const C& c) {
    const auto at = sbind::impl::CheckedPosition(s, p);
    s->insert(at, Room(s->size(), n), c);
  }
  static Iterator InsertCharAt(S* s, const Iterator& p, const C& c) {
    const auto at = sbind::impl::CheckedPosition(s, p);
    return Iterator(s, s->insert(at, c));
  }

  static void PushBack(S* s, C c) {
    Room(s->size(), 1);
    s->push_back(c);
  }
  static S& ReplaceText(S* s, unsigned pos, unsigned len, const C* text) {
    Room(s->size(), Traits::length(Text(text)));
    return s->replace(pos, len, Text(text));
  }
  static S& ReplaceString(S* s, unsigned pos, unsigned len, const S& str) {
    Room(s->size(), str.size());
    return s->replace(pos, len, str);
  }
  static S& ReplaceTextCount(S* s, unsigned pos, unsigned len, const C* text, unsigned n) {
    return s->replace(pos, len, Text(text), Room(s->size(), Cut(text, n)));
  }
  static S& ReplaceFill(S* s, unsigned pos, unsigned len, unsigned n, C c) {
    return s->replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(len), Room(s->size(), n), c);
  }
  static void Reserve(S* s, unsigned n) { s->reserve(Room(0, n)); }
  static void Resize(S* s, unsigned n, C c) { s->resize(Room(0, n), c); }
  static S Substr(S* s, unsigned pos, unsigned len) {
    Fits(Part(*s, pos, len));
    return s->substr(pos, len);
  }

  // Operators: a string object, or a text, on either side.
  static S Add(const S& a, const S& b) {
    NewRoom(a.size(), b.size());
    return a + b;
  }
  static bool Equal(const S& a, const S& b) { return a == b; }
  static bool EqualText(const S& a, const C* b) { return a == Text(b); }
  static bool TextEqual(const C* a, const S& b) { return Text(a) == b; }
  static S ConcatText(const S& a, const C* b) {
    NewRoom(a.size(), Traits::length(Text(b)));
    return a + Text(b);
  }
  static S TextConcat(const C* a, const S& b) {
    NewRoom(b.size(), Traits::length(Text(a)));
    return Text(a) + b;
  }
};

}  // namespace wz::bindings
