#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"

namespace wz::misc {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The attributes that tell elements of one name apart, in the order of preference: an element's
// key is its "id", else its "name", else its "guid", wherever each stands among its attributes.
constexpr const char* kKeyNames[] = {"id", "name", "guid"};
constexpr int kNoKey = 3;

int KeyRank(std::string_view name) {
  for (int i = 0; i < kNoKey; ++i)
    if (name == kKeyNames[i]) return i;
  return kNoKey;
}

int KeyRank(const std::wstring& name) {
  for (int i = 0; i < kNoKey; ++i)
    if (std::equal(name.begin(), name.end(), kKeyNames[i], kKeyNames[i] + std::strlen(kKeyNames[i]),
                   [](wchar_t a, char b) { return a == static_cast<unsigned char>(b); }))
      return i;
  return kNoKey;
}

// An element of the written text, as the scan found it: where its tags stand, its name and key
// (raw, as written), its place in the tree (the document is element 0, its parent kNone).
struct WrittenElement {
  std::size_t start = 0;  // the "<" of its start tag
  std::size_t close = 0;  // the "<" of its end tag; of an element written empty, the "/" of its "/>"
  std::string_view name;
  std::string_view key;   // the key attribute's value as written (escaped)
  int keyRank = kNoKey;
  bool empty = false;
  std::uint32_t parent = kNone;
  std::uint32_t firstChild = kNone;
  std::uint32_t lastChild = kNone;
  std::uint32_t nextSibling = kNone;
  std::uint32_t firstText = kNone;  // the comments and instructions the writer wrote in it
};

// A comment or instruction the writer wrote itself: its markup's bytes in the text.
struct WrittenText {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint32_t next = kNone;  // the next one in the same element
};

std::size_t PastClose(std::string_view text, std::size_t from, std::string_view close) {
  const std::size_t at = text.find(close, from);
  return at == std::string_view::npos ? std::string_view::npos : at + close.size();
}

// Just past the ">" that ends a document type declaration whose "<!" is at `from`: the first one
// outside quotes and outside its internal subset; npos when the text ends first.
std::size_t PastDocumentType(std::string_view text, std::size_t p) {
  int subset = 0;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '"' || c == '\'') {
      p = text.find(c, p + 1);
      if (p == std::string_view::npos) return p;
      ++p;
    } else if (subset > 0 && text.compare(p, 4, "<!--") == 0) {
      p = PastClose(text, p + 4, "-->");
      if (p == std::string_view::npos) return p;
    } else if (subset > 0 && text.compare(p, 2, "<?") == 0) {
      p = PastClose(text, p + 2, "?>");
      if (p == std::string_view::npos) return p;
    } else {
      if (c == '[') ++subset;
      if (c == ']' && subset > 0) --subset;
      ++p;
      if (c == '>' && subset == 0) return p;
    }
  }
  return std::string_view::npos;
}

bool IsSpacing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One pass over a text a writer made (markup it wrote itself, whole): its elements with their
// keys and the comments and instructions in each. Not a judge of the text: the reading that
// follows is. False when the text does not have the shape it looks for.
class CWrittenScan {
 public:
  std::vector<WrittenElement> elements;
  std::vector<WrittenText> texts;

  bool Scan(std::string_view text) {
    elements.assign(1, WrittenElement());
    elements[0].close = text.size();
    std::vector<std::uint32_t> open{0};
    std::size_t p = 0;
    while (p < text.size()) {
      const std::size_t lt = text.find('<', p);
      if (lt == std::string_view::npos) break;
      if (text.compare(lt, 4, "<!--") == 0) {
        p = PastClose(text, lt + 4, "-->");
        if (p == std::string_view::npos) return false;
        AddText(open.back(), lt, p);
      } else if (text.compare(lt, 2, "<?") == 0) {
        p = PastClose(text, lt + 2, "?>");
        if (p == std::string_view::npos) return false;
        AddText(open.back(), lt, p);
      } else if (text.compare(lt, 9, "<![CDATA[") == 0) {
        p = PastClose(text, lt + 9, "]]>");
        if (p == std::string_view::npos) return false;
      } else if (text.compare(lt, 2, "<!") == 0) {
        p = PastDocumentType(text, lt + 2);
        if (p == std::string_view::npos) return false;
      } else if (text.compare(lt, 2, "</") == 0) {
        p = text.find('>', lt);
        if (p == std::string_view::npos || open.size() < 2) return false;
        elements[open.back()].close = lt;
        open.pop_back();
        ++p;
      } else {
        p = StartTag(text, lt, open);
        if (p == std::string_view::npos) return false;
      }
    }
    return open.size() == 1;
  }

 private:
  void AddText(std::uint32_t element, std::size_t begin, std::size_t end) {
    texts.push_back(WrittenText{begin, end, elements[element].firstText});
    elements[element].firstText = static_cast<std::uint32_t>(texts.size() - 1);
  }

  std::size_t StartTag(std::string_view text, std::size_t lt, std::vector<std::uint32_t>& open) {
    std::size_t p = lt + 1;
    const auto nameEnd = [&text](std::size_t from) {
      while (from < text.size() && !IsSpacing(text[from]) && text[from] != '/' && text[from] != '>' &&
             text[from] != '=')
        ++from;
      return from;
    };
    const std::size_t nameStop = nameEnd(p);
    if (nameStop == p || elements.size() >= kNone) return std::string_view::npos;
    WrittenElement element;
    element.start = lt;
    element.name = text.substr(p, nameStop - p);
    element.parent = open.back();
    p = nameStop;
    for (;;) {
      while (p < text.size() && IsSpacing(text[p])) ++p;
      if (p >= text.size()) return std::string_view::npos;
      if (text[p] == '>') {
        ++p;
        break;
      }
      if (text[p] == '/') {
        if (p + 1 >= text.size() || text[p + 1] != '>') return std::string_view::npos;
        element.empty = true;
        element.close = p;
        p += 2;
        break;
      }
      const std::size_t attribute = p;
      p = nameEnd(p);
      if (p == attribute) return std::string_view::npos;
      const std::string_view attributeName = text.substr(attribute, p - attribute);
      while (p < text.size() && IsSpacing(text[p])) ++p;
      if (p >= text.size() || text[p] != '=') return std::string_view::npos;
      ++p;
      while (p < text.size() && IsSpacing(text[p])) ++p;
      if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return std::string_view::npos;
      const std::size_t quote = text.find(text[p], p + 1);
      if (quote == std::string_view::npos) return std::string_view::npos;
      const int rank = KeyRank(attributeName);
      if (rank < element.keyRank) {
        element.keyRank = rank;
        element.key = text.substr(p + 1, quote - p - 1);
      }
      p = quote + 1;
    }
    const auto index = static_cast<std::uint32_t>(elements.size());
    WrittenElement& parent = elements[element.parent];
    if (parent.lastChild == kNone)
      parent.firstChild = index;
    else
      elements[parent.lastChild].nextSibling = index;
    parent.lastChild = index;
    const bool empty = element.empty;
    elements.push_back(element);
    if (!empty) open.push_back(index);
    return p;
  }
};

// A value as written, its references decoded (the predefined entities and character references
// the writers write), as UTF-8.
void DecodeValue(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t semicolon = raw.find(';', i);
    if (semicolon == std::string_view::npos) {
      out += raw[i];
      continue;
    }
    const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
    char32_t code = 0;
    if (name == "lt") code = '<';
    else if (name == "gt") code = '>';
    else if (name == "amp") code = '&';
    else if (name == "quot") code = '"';
    else if (name == "apos") code = '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k) {
        const char c = name[k];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0 || code > 0x10FFFF) {
          code = 0;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
    }
    if (code == 0) {
      out += raw[i];
      continue;
    }
    out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
    i = semicolon;
  }
}

// What tells an element apart among its siblings: its name and its key's value.
void WrittenIdentity(const WrittenElement& element, std::string& out, std::string& scratch) {
  out.assign(element.name.data(), element.name.size());
  out += '\0';
  if (element.key.find('&') == std::string_view::npos) {
    out.append(element.key.data(), element.key.size());
  } else {
    DecodeValue(element.key, scratch);
    out += scratch;
  }
}

// The copy's key attribute (its "id", else "name", else "guid"); null when it has none.
template <typename Copy>
auto KeyAttribute(Copy& element) -> decltype(&element.attributes.front()) {
  decltype(&element.attributes.front()) key = nullptr;
  int rank = kNoKey;
  for (auto& attribute : element.attributes) {
    const int r = KeyRank(attribute.first);
    if (r < rank) {
      rank = r;
      key = &attribute;
    }
  }
  return key;
}

std::wstring KeyValue(const XmlElementCopy& element) {
  const auto* key = KeyAttribute(element);
  return key ? key->second : std::wstring();
}

void ReadIdentity(const XmlElementCopy& element, std::string& out) {
  out = WideToUtf8(element.name);
  out += '\0';
  if (const auto* key = KeyAttribute(element)) out += WideToUtf8(key->second);
}

bool IsCarriedText(const wz::core::XmlText& text) {
  return text.kind == wz::core::XmlText::Kind::Comment || text.kind == wz::core::XmlText::Kind::Instruction;
}

struct Insertion {
  std::size_t at;
  std::size_t order;     // the texts' own order among those at one place
  std::uint32_t opens;   // an element written empty that is opened to hold it; kNone when none
  const wz::core::XmlText* text;
};

// The markup of a text the writer wrote, with its line ends as line feeds.
std::string WrittenMarkup(std::string_view text, const WrittenText& written) {
  std::string markup;
  markup.reserve(written.end - written.begin);
  for (std::size_t i = written.begin; i < written.end; ++i)
    if (!(text[i] == '\r' && i + 1 < written.end && text[i + 1] == '\n')) markup += text[i];
  return markup;
}

class CCommentsBack {
 public:
  CCommentsBack(std::string_view text, const CWrittenScan& scan) : m_Text(text), m_Scan(scan) {}

  void Match(const XmlElementCopy& read, std::uint32_t written) {
    const WrittenElement& element = m_Scan.elements[written];
    // The written children, and which of them a read child found. A read child takes the next
    // written one of its name and key not yet taken, wherever it stands (a writer may order keyed
    // ones its own way; those without a key are taken in order): the one at the cursor when it
    // fits (a writer that keeps the order), else through an index made once per element.
    std::vector<std::uint32_t> children;
    for (std::uint32_t child = element.firstChild; child != kNone; child = m_Scan.elements[child].nextSibling)
      children.push_back(child);
    std::vector<bool> taken(children.size(), false);
    std::vector<std::uint32_t> found(read.children.size(), kNone);
    std::unordered_map<std::string, std::pair<std::vector<std::size_t>, std::size_t>> index;
    bool indexed = false;
    std::size_t cursor = 0;
    std::string identity;
    std::string writtenIdentity;
    std::string scratch;
    for (std::size_t i = 0; i < read.children.size(); ++i) {
      ReadIdentity(read.children[i], identity);
      if (cursor < children.size()) {
        WrittenIdentity(m_Scan.elements[children[cursor]], writtenIdentity, scratch);
        if (writtenIdentity == identity) {
          taken[cursor] = true;
          found[i] = children[cursor++];
          continue;
        }
      }
      if (!indexed) {
        for (std::size_t k = 0; k < children.size(); ++k) {
          WrittenIdentity(m_Scan.elements[children[k]], writtenIdentity, scratch);
          index[writtenIdentity].first.push_back(k);
        }
        indexed = true;
      }
      const auto candidates = index.find(identity);
      if (candidates == index.end()) continue;
      auto& [positions, next] = candidates->second;
      while (next < positions.size() && taken[positions[next]]) ++next;
      if (next == positions.size()) continue;
      taken[positions[next]] = true;
      found[i] = children[positions[next++]];
    }
    // For each read child, the first one from it on that the writer wrote: where the texts before
    // it go (one pass, however many texts stand before children left out).
    std::vector<std::uint32_t> nextFound(found.size() + 1, kNone);
    for (std::size_t i = found.size(); i-- > 0;) nextFound[i] = found[i] != kNone ? found[i] : nextFound[i + 1];
    // Texts the writer wrote in this element itself (an element it carries as it stood) are there.
    std::unordered_map<std::string, std::size_t> present;
    for (std::uint32_t t = element.firstText; t != kNone; t = m_Scan.texts[t].next)
      ++present[WrittenMarkup(m_Text, m_Scan.texts[t])];
    for (const wz::core::XmlText& text : read.texts) {
      if (!IsCarriedText(text)) continue;
      if (!present.empty()) {
        const auto there = present.find(wz::core::XmlTextMarkup(text));
        if (there != present.end() && there->second > 0) {
          --there->second;
          continue;
        }
      }
      const std::uint32_t next = nextFound[std::min(text.before, found.size())];
      Insertion insertion{element.close, m_Insertions.size(), kNone, &text};
      if (next != kNone)
        insertion.at = m_Scan.elements[next].start;
      else if (element.empty)
        insertion.opens = written;
      m_Insertions.push_back(insertion);
    }
    for (std::size_t i = 0; i < read.children.size(); ++i)
      if (found[i] != kNone) Match(read.children[i], found[i]);
  }

  std::string Write(const std::string& written) {
    const std::string lineEnd = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::sort(m_Insertions.begin(), m_Insertions.end(), [](const Insertion& a, const Insertion& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::string out;
    out.reserve(written.size() + 64 * m_Insertions.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < m_Insertions.size();) {
      const std::size_t at = m_Insertions[i].at;
      const std::uint32_t opens = m_Insertions[i].opens;
      out.append(written, copied, at - copied);
      copied = at;
      // "<name ... />" becomes "<name ... >", the texts, "</name>".
      if (opens != kNone) {
        out += ">";
        out += lineEnd;
        copied += 2;
      }
      for (; i < m_Insertions.size() && m_Insertions[i].at == at; ++i) {
        const std::string markup = wz::core::XmlTextMarkup(*m_Insertions[i].text);
        for (const char c : markup) {
          if (c == '\n')
            out += lineEnd;
          else
            out += c;
        }
        out += lineEnd;
      }
      if (opens != kNone) {
        out += "</";
        out.append(m_Scan.elements[opens].name.data(), m_Scan.elements[opens].name.size());
        out += ">";
      }
    }
    out.append(written, copied, std::string::npos);
    return out;
  }

 private:
  std::string_view m_Text;
  const CWrittenScan& m_Scan;
  std::vector<Insertion> m_Insertions;
};

// The element's name and key, and, when there is a comment or instruction inside it, its texts
// and its children's skeletons. True when there is.
bool CommentSkeleton(const wz::core::CSettingsGroup& element, XmlElementCopy& copy) {
  copy.name = element.GetId();
  // Only its key, by the same preference as the written side's.
  const wz::core::CSettingsGroup::Attribute* key = nullptr;
  int rank = kNoKey;
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes()) {
    const int r = KeyRank(attribute.name.Get());
    if (r < rank) {
      rank = r;
      key = &attribute;
    }
  }
  if (key) copy.attributes.emplace_back(key->name.Get(), key->value.Get());
  const std::vector<wz::core::XmlText>& texts = element.GetTexts();
  bool carried = std::any_of(texts.begin(), texts.end(), IsCarriedText);
  copy.children.resize(element.GetChildren().size());
  for (std::size_t i = 0; i < copy.children.size(); ++i)
    carried = CommentSkeleton(*element.GetChildren()[i], copy.children[i]) || carried;
  if (!carried) {
    copy.children.clear();
    return false;
  }
  copy.texts.reserve(texts.size());
  for (const wz::core::XmlText& text : texts)
    if (IsCarriedText(text)) copy.texts.push_back(text);
  return true;
}

}  // namespace

bool HoldsXmlComments(const XmlElementCopy& element) {
  for (const wz::core::XmlText& text : element.texts)
    if (IsCarriedText(text)) return true;
  for (const XmlElementCopy& child : element.children)
    if (HoldsXmlComments(child)) return true;
  return false;
}

bool PutXmlCommentsBack(const std::string& written, const XmlElementCopy& read, std::string& out) {
  out = written;
  if (!HoldsXmlComments(read)) return true;
  CWrittenScan scan;
  if (!scan.Scan(written)) return false;
  // The root: the last top-level element of the name read.
  std::uint32_t root = kNone;
  const std::string name = WideToUtf8(read.name);
  for (std::uint32_t child = scan.elements[0].firstChild; child != kNone; child = scan.elements[child].nextSibling)
    if (scan.elements[child].name == name) root = child;
  if (root == kNone) return false;
  CCommentsBack back(written, scan);
  back.Match(read, root);
  out = back.Write(written);
  return true;
}

std::string PutXmlCommentsBack(const std::string& written, const XmlElementCopy& read) {
  std::string out;
  return PutXmlCommentsBack(written, read, out) ? out : written;
}

XmlElementCopy XmlCommentsOf(const wz::core::CSettingsGroup& root) {
  XmlElementCopy copy;
  const wz::core::CSettingsReadRecord::Paused paused;
  CommentSkeleton(root, copy);
  return copy;
}

namespace {

// The child of `parent` that `step` names (its name, and its key's value when the step has one),
// from `from` on; npos when none.
std::size_t FindStep(const XmlElementCopy& parent, const XmlElementStep& step, std::size_t from = 0) {
  for (std::size_t i = from; i < parent.children.size(); ++i) {
    const XmlElementCopy& child = parent.children[i];
    if (child.name == step.name && KeyValue(child) == step.key) return i;
  }
  return std::string::npos;
}

// The element at the end of `path` under `root`, made (with no texts) where the skeleton lacks it.
XmlElementCopy& MakePath(XmlElementCopy& root, const std::vector<XmlElementStep>& path, std::size_t length) {
  XmlElementCopy* at = &root;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t found = FindStep(*at, path[i]);
    if (found != std::string::npos) {
      at = &at->children[found];
      continue;
    }
    // Appended after the children it has: the texts at its end stay there.
    const std::size_t count = at->children.size();
    for (wz::core::XmlText& text : at->texts)
      if (text.before >= count) text.before = count + 1;
    XmlElementCopy& made = at->children.emplace_back();
    made.name = path[i].name;
    made.attributes.emplace_back(L"id", path[i].key);
    at = &made;
  }
  return *at;
}

}  // namespace

void MoveXmlComments(XmlElementCopy& root, const std::vector<XmlElementMove>& moves) {
  // Taken out first, all of them, so that one element may take the key another leaves.
  struct Taken {
    XmlElementCopy element;
    std::vector<wz::core::XmlText> before;  // the texts right before it
    const XmlElementMove* move;
  };
  std::vector<Taken> taken;
  for (const XmlElementMove& move : moves) {
    if (move.from.empty() || move.to.empty()) continue;
    XmlElementCopy* parent = &root;
    for (std::size_t i = 0; parent && i + 1 < move.from.size(); ++i) {
      const std::size_t found = FindStep(*parent, move.from[i]);
      parent = found == std::string::npos ? nullptr : &parent->children[found];
    }
    if (!parent) continue;
    const std::size_t index = FindStep(*parent, move.from.back());
    if (index == std::string::npos) continue;
    Taken& out = taken.emplace_back();
    out.move = &move;
    out.element = std::move(parent->children[index]);
    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(index));
    std::vector<wz::core::XmlText> kept;
    for (wz::core::XmlText& text : parent->texts) {
      if (text.before == index) {
        out.before.push_back(std::move(text));
        continue;
      }
      if (text.before > index) --text.before;
      kept.push_back(std::move(text));
    }
    parent->texts = std::move(kept);
  }
  // An element that stays where a moved one goes is one the program no longer writes there (it
  // was removed): its texts are not given to the newcomer.
  for (const Taken& moved : taken) {
    XmlElementCopy& parent = MakePath(root, moved.move->to, moved.move->to.size() - 1);
    for (std::size_t at = FindStep(parent, moved.move->to.back()); at != std::string::npos;
         at = FindStep(parent, moved.move->to.back(), at + 1))
      parent.children[at].name += L"\x1";
  }
  for (Taken& moved : taken) {
    XmlElementCopy& parent = MakePath(root, moved.move->to, moved.move->to.size() - 1);
    const std::size_t count = parent.children.size();
    for (wz::core::XmlText& text : parent.texts)
      if (text.before >= count) text.before = count + 1;
    for (wz::core::XmlText& text : moved.before) {
      text.before = count;
      parent.texts.push_back(std::move(text));
    }
    std::stable_sort(parent.texts.begin(), parent.texts.end(),
                     [](const wz::core::XmlText& a, const wz::core::XmlText& b) { return a.before < b.before; });
    XmlElementCopy& element = parent.children.emplace_back(std::move(moved.element));
    element.name = moved.move->to.back().name;
    if (auto* key = KeyAttribute(element))
      key->second = moved.move->to.back().key;
    else
      element.attributes.emplace_back(L"id", moved.move->to.back().key);
  }
}

}  // namespace wz::misc
