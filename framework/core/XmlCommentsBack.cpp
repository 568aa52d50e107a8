#include <expat.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/XmlWriter.h"

namespace wz::misc {

namespace {

// An element of the written text with where its tags stand.
struct CommentWrittenElement {
  std::wstring name;
  std::wstring key;
  std::size_t start = 0;     // the "<" of its start tag
  std::size_t tagEnd = 0;    // just past its start tag
  std::size_t endTag = 0;    // the "<" of its end tag; for an empty element, its start tag's "/>"
  bool empty = false;        // written as "<name ... />"
  std::vector<CommentWrittenElement> children;
  std::multiset<std::string> present;  // the comments and instructions the writer wrote in it (TextKey)
};

// A comment or instruction as expat tells it, for telling whether the writer wrote it itself.
std::string CommentTextKey(bool comment, const std::string& text) { return (comment ? "c:" : "i:") + text; }

// The value that tells elements of one name apart, as the writers write them.
template <typename Value>
std::wstring CommentKeyOf(const std::wstring& name, const Value& value) {
  return name == L"id" || name == L"name" || name == L"guid" ? name + L"=" + value : std::wstring();
}

std::wstring CommentKeyOfCopy(const XmlElementCopy& element) {
  for (const auto& [name, value] : element.attributes)
    if (std::wstring key = CommentKeyOf(name, value); !key.empty()) return key;
  return std::wstring();
}

struct CommentWrittenReader {
  XML_Parser parser = nullptr;
  CommentWrittenElement document;
  std::vector<CommentWrittenElement*> open{&document};

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<CommentWrittenReader*>(data);
    CommentWrittenElement& element = self.open.back()->children.emplace_back();
    element.name = Utf8ToWide(name);
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
      element.key = CommentKeyOf(Utf8ToWide(attributes[i]), Utf8ToWide(attributes[i + 1]));
      if (!element.key.empty()) break;
    }
    element.start = static_cast<std::size_t>(XML_GetCurrentByteIndex(self.parser));
    element.tagEnd = element.start + static_cast<std::size_t>(XML_GetCurrentByteCount(self.parser));
    self.open.push_back(&element);
  }
  static void End(void* data, const XML_Char*) {
    auto& self = *static_cast<CommentWrittenReader*>(data);
    CommentWrittenElement& element = *self.open.back();
    // The end of an empty element is told with no bytes of its own.
    element.empty = XML_GetCurrentByteCount(self.parser) == 0;
    element.endTag =
        element.empty ? element.tagEnd - 2 : static_cast<std::size_t>(XML_GetCurrentByteIndex(self.parser));
    self.open.pop_back();
  }
  static void Comment(void* data, const XML_Char* text) {
    auto& self = *static_cast<CommentWrittenReader*>(data);
    self.open.back()->present.insert(CommentTextKey(true, text));
  }
  static void Instruction(void* data, const XML_Char* target, const XML_Char* text) {
    auto& self = *static_cast<CommentWrittenReader*>(data);
    const std::string instruction = std::string(target) + (text && *text ? std::string(" ") + text : "");
    self.open.back()->present.insert(CommentTextKey(false, instruction));
  }
};

bool IsCarriedText(const wz::core::XmlText& text) {
  return text.kind == wz::core::XmlText::Kind::Comment || text.kind == wz::core::XmlText::Kind::Instruction;
}

struct CommentInsertion {
  std::size_t at;
  std::size_t order;       // the texts' own order among those at one place
  const CommentWrittenElement* opens;  // an empty element that must be opened to hold it
  std::string markup;
};

void MatchComments(const XmlElementCopy& read, CommentWrittenElement& written, std::vector<CommentInsertion>& out) {
  // A read child finds the next written one of its name and key not yet taken, wherever it stands
  // (a writer may order keyed ones its own way; those without a key are taken in order). The
  // written children are indexed once, so a large element with a comment stays linear.
  std::map<std::pair<std::wstring, std::wstring>, std::vector<CommentWrittenElement*>> byNameAndKey;
  for (CommentWrittenElement& child : written.children) byNameAndKey[{child.name, child.key}].push_back(&child);
  std::map<std::pair<std::wstring, std::wstring>, std::size_t> taken;
  std::vector<CommentWrittenElement*> found(read.children.size(), nullptr);
  for (std::size_t i = 0; i < read.children.size(); ++i) {
    const std::pair<std::wstring, std::wstring> id{read.children[i].name, CommentKeyOfCopy(read.children[i])};
    const auto candidates = byNameAndKey.find(id);
    if (candidates == byNameAndKey.end()) continue;
    std::size_t& next = taken[id];
    if (next < candidates->second.size()) found[i] = candidates->second[next++];
  }
  for (const wz::core::XmlText& text : read.texts) {
    if (!IsCarriedText(text)) continue;
    // One the writer wrote itself (an element it carries as it stood, with its texts) is there.
    const auto there = written.present.find(
        CommentTextKey(text.kind == wz::core::XmlText::Kind::Comment, WideToUtf8(text.text)));
    if (there != written.present.end()) {
      written.present.erase(there);
      continue;
    }
    std::size_t next = text.before;
    while (next < found.size() && !found[next]) ++next;
    CommentInsertion insertion{0, out.size(), nullptr, wz::core::XmlTextMarkup(text)};
    if (next < found.size()) {
      insertion.at = found[next]->start;
    } else if (written.empty) {
      insertion.at = written.endTag;
      insertion.opens = &written;
    } else {
      insertion.at = written.endTag;
    }
    out.push_back(std::move(insertion));
  }
  for (std::size_t i = 0; i < read.children.size(); ++i)
    if (found[i]) MatchComments(read.children[i], *found[i], out);
}

// The element's name and key, and, when there is a comment or instruction inside it, its texts
// and its children's skeletons. True when there is.
bool CommentSkeleton(const wz::core::CSettingsGroup& element, XmlElementCopy& copy) {
  copy.name = element.GetId();
  for (const wz::core::CSettingsGroup::Attribute& attribute : element.GetAttributes()) {
    if (CommentKeyOf(attribute.name.Get(), attribute.value.Get()).empty()) continue;
    copy.attributes.emplace_back(attribute.name.Get(), attribute.value.Get());
    break;
  }
  const std::vector<wz::core::XmlText>& texts = element.GetTexts();
  bool carried = std::any_of(texts.begin(), texts.end(), IsCarriedText);
  copy.children.resize(element.GetChildren().size());
  for (std::size_t i = 0; i < copy.children.size(); ++i)
    carried = CommentSkeleton(*element.GetChildren()[i], copy.children[i]) || carried;
  if (!carried) {
    copy.children.clear();
    return false;
  }
  for (const wz::core::XmlText& text : texts)
    if (IsCarriedText(text)) copy.texts.push_back(text);
  return true;
}

bool HoldsCarriedTexts(const XmlElementCopy& element) {
  for (const wz::core::XmlText& text : element.texts)
    if (IsCarriedText(text)) return true;
  for (const XmlElementCopy& child : element.children)
    if (HoldsCarriedTexts(child)) return true;
  return false;
}

}  // namespace

std::string PutXmlCommentsBack(const std::string& written, const XmlElementCopy& read) {
  if (!HoldsCarriedTexts(read) || written.size() > static_cast<std::size_t>(INT_MAX)) return written;
  CommentWrittenReader reader;
  reader.parser = XML_ParserCreate("UTF-8");
  if (!reader.parser) return written;
  XML_SetUserData(reader.parser, &reader);
  XML_SetElementHandler(reader.parser, &CommentWrittenReader::Start, &CommentWrittenReader::End);
  XML_SetCommentHandler(reader.parser, &CommentWrittenReader::Comment);
  XML_SetProcessingInstructionHandler(reader.parser, &CommentWrittenReader::Instruction);
  const bool parsed =
      XML_Parse(reader.parser, written.data(), static_cast<int>(written.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(reader.parser);
  if (!parsed) return written;
  CommentWrittenElement* root = nullptr;
  for (CommentWrittenElement& element : reader.document.children)
    if (element.name == read.name) root = &element;
  if (!root) return written;

  const std::string lineEnd = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<CommentInsertion> insertions;
  MatchComments(read, *root, insertions);
  for (CommentInsertion& insertion : insertions) {
    // The line ends inside a comment as the writer's own.
    if (lineEnd == "\n") continue;
    std::string markup;
    for (char c : insertion.markup) markup += c == '\n' ? lineEnd : std::string(1, c);
    insertion.markup = std::move(markup);
  }
  std::stable_sort(insertions.begin(), insertions.end(), [](const CommentInsertion& a, const CommentInsertion& b) {
    return a.at != b.at ? a.at < b.at : a.order < b.order;
  });
  std::string out;
  out.reserve(written.size() + 64 * insertions.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < insertions.size(); ++i) {
    const CommentInsertion& insertion = insertions[i];
    out.append(written, copied, insertion.at - copied);
    copied = insertion.at;
    if (insertion.opens && (i == 0 || insertions[i - 1].opens != insertion.opens)) {
      // "<name ... />" becomes "<name ... >", the texts, "</name>".
      out += ">";
      out += lineEnd;
      copied += 2;
    }
    out += insertion.markup;
    out += lineEnd;
    if (insertion.opens && (i + 1 == insertions.size() || insertions[i + 1].opens != insertion.opens))
      out += "</" + WideToUtf8(insertion.opens->name) + ">";
  }
  out.append(written, copied, std::string::npos);
  return out;
}

XmlElementCopy XmlCommentsOf(const wz::core::CSettingsGroup& root) {
  XmlElementCopy copy;
  const wz::core::CSettingsReadRecord::Paused paused;
  CommentSkeleton(root, copy);
  return copy;
}

}  // namespace wz::misc
