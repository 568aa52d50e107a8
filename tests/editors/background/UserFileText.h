#pragma once
// What the user-file tests share: a text cut into its lines (each with its end) and joined again,
// and expat's count of what a text holds (elements, attributes, texts), the judge of what a save
// kept.

#include <expat.h>

#include <map>
#include <string>
#include <vector>

namespace wz::test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// How often each element (by the names of its ancestors and its own) and each attribute of an
// element stands in the text; with `values`, each attribute with its value.
using XmlHoldings = std::map<std::string, int>;

// False when expat finds the text not well-formed.
inline bool CountXmlHoldings(const std::string& text, bool values, XmlHoldings& held) {
  struct Walk {
    bool values;
    std::vector<std::string> path;
    XmlHoldings held;
    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
      Walk& walk = *static_cast<Walk*>(data);
      walk.path.push_back((walk.path.empty() ? std::string() : walk.path.back() + " > ") + name);
      ++walk.held[walk.path.back()];
      for (int i = 0; attributes[i]; i += 2)
        ++walk.held[walk.path.back() + " @" + attributes[i] + (walk.values ? std::string("=") + attributes[i + 1] : "")];
    }
    static void End(void* data, const XML_Char*) { static_cast<Walk*>(data)->path.pop_back(); }
  };
  XML_Parser parser = XML_ParserCreate(nullptr);  // in the encoding the text declares
  Walk walk{values, {}, {}};
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, &Walk::Start, &Walk::End);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  held = std::move(walk.held);
  return ok;
}

// How often each text stands in the document, with where it stands: the names of its ancestors,
// the name of the element after it among its siblings ("$" for none: it stands last), its kind
// and content ("Backgrounds | before background | comment: note"). Character data is counted
// without the spacing around it (none that is only spacing); the document type by its name.
// False when expat finds the text not well-formed.
inline bool CountXmlTexts(const std::string& text, XmlHoldings& held) {
  struct Walk {
    std::vector<std::string> path;
    std::vector<std::vector<std::string>> waiting{{}};  // per open level: texts not yet placed
    std::string characters;
    bool inDoctype = false;  // comments and instructions there belong to the document type
    XmlHoldings held;
    // The texts waiting at the innermost level stand before `next`.
    void Place(const std::string& next) {
      std::string where;
      for (const std::string& name : path) where += (where.empty() ? "" : " > ") + name;
      for (const std::string& text : waiting.back()) ++held[where + " | before " + next + " | " + text];
      waiting.back().clear();
    }
    void Flush() {
      const std::size_t first = characters.find_first_not_of(" \t\r\n");
      if (first != std::string::npos) {
        const std::size_t last = characters.find_last_not_of(" \t\r\n");
        waiting.back().push_back("text: " + characters.substr(first, last - first + 1));
      }
      characters.clear();
    }
    static Walk& Of(void* data) { return *static_cast<Walk*>(data); }
    static void Start(void* data, const XML_Char* name, const XML_Char**) {
      Walk& walk = Of(data);
      walk.Flush();
      walk.Place(name);
      walk.path.push_back(name);
      walk.waiting.emplace_back();
    }
    static void End(void* data, const XML_Char*) {
      Walk& walk = Of(data);
      walk.Flush();
      walk.Place("$");
      walk.path.pop_back();
      walk.waiting.pop_back();
    }
    static void Characters(void* data, const XML_Char* s, int length) {
      Of(data).characters.append(s, static_cast<std::size_t>(length));
    }
    static void StartCData(void* data) { Of(data).Flush(); }
    static void EndCData(void* data) {
      Walk& walk = Of(data);
      walk.waiting.back().push_back("cdata: " + walk.characters);
      walk.characters.clear();
    }
    static void Comment(void* data, const XML_Char* s) {
      Walk& walk = Of(data);
      if (walk.inDoctype) return;
      walk.Flush();
      walk.waiting.back().push_back(std::string("comment: ") + s);
    }
    static void Instruction(void* data, const XML_Char* target, const XML_Char* s) {
      Walk& walk = Of(data);
      if (walk.inDoctype) return;
      walk.Flush();
      walk.waiting.back().push_back(std::string("instruction: ") + target + (s && *s ? std::string(" ") + s : ""));
    }
    static void Doctype(void* data, const XML_Char* name, const XML_Char*, const XML_Char*, int) {
      Walk& walk = Of(data);
      walk.waiting.back().push_back(std::string("doctype: ") + name);
      walk.inDoctype = true;
    }
    static void DoctypeEnd(void* data) { Of(data).inDoctype = false; }
  };
  XML_Parser parser = XML_ParserCreate(nullptr);  // in the encoding the text declares
  Walk walk;
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, &Walk::Start, &Walk::End);
  XML_SetCharacterDataHandler(parser, &Walk::Characters);
  XML_SetCdataSectionHandler(parser, &Walk::StartCData, &Walk::EndCData);
  XML_SetCommentHandler(parser, &Walk::Comment);
  XML_SetProcessingInstructionHandler(parser, &Walk::Instruction);
  XML_SetDoctypeDeclHandler(parser, &Walk::Doctype, &Walk::DoctypeEnd);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  walk.Flush();
  walk.Place("$");
  held = std::move(walk.held);
  return ok;
}

// What `text` holds (each element, and each attribute with its value) that `saved` holds less
// often, a line each; empty when nothing (or when either is not well-formed: then says so).
inline std::string LostInSave(const std::string& text, const std::string& saved) {
  XmlHoldings before;
  XmlHoldings after;
  if (!CountXmlHoldings(text, true, before)) return "the text is not well-formed";
  if (!CountXmlHoldings(saved, true, after)) return "the save is not well-formed";
  std::string lost;
  for (const auto& [what, count] : before)
    if (after[what] < count) lost += what + " (" + std::to_string(count) + " -> " + std::to_string(after[what]) + ")\n";
  return lost;
}

// What `saved` holds that `text` did not, a line each: an element standing there more often, or
// an attribute `text` has at that place standing there with a value `text` gives it less often.
// Attributes `text` lacks at a place (a writer's defaults) are no content made up.
inline std::string MadeUpInSave(const std::string& text, const std::string& saved) {
  XmlHoldings before;
  XmlHoldings names;
  XmlHoldings after;
  if (!CountXmlHoldings(text, true, before) || !CountXmlHoldings(text, false, names))
    return "the text is not well-formed";
  if (!CountXmlHoldings(saved, true, after)) return "the save is not well-formed";
  std::string made;
  for (const auto& [what, count] : after) {
    const std::size_t at = what.find(" @");
    const bool known = at == std::string::npos || names.count(what.substr(0, what.find('=', at)));
    if (known && count > before[what])
      made += what + " (" + std::to_string(before[what]) + " -> " + std::to_string(count) + ")\n";
  }
  return made;
}

// The element names `saved` holds more often than `text`, wherever they stand, a line each: a
// coarser judge than MadeUpInSave, for a file whose elements moved, where a writer's form puts a
// default in place of an element it did not take in (a point's handle).
inline std::string ElementsMadeUpInSave(const std::string& text, const std::string& saved) {
  const auto names = [](const std::string& xml, XmlHoldings& counted) {
    XmlHoldings held;
    if (!CountXmlHoldings(xml, false, held)) return false;
    for (const auto& [what, count] : held) {
      if (what.find(" @") != std::string::npos) continue;
      const std::size_t last = what.rfind(" > ");
      counted[last == std::string::npos ? what : what.substr(last + 3)] += count;
    }
    return true;
  };
  XmlHoldings before;
  XmlHoldings after;
  if (!names(text, before)) return "the text is not well-formed";
  if (!names(saved, after)) return "the save is not well-formed";
  std::string made;
  for (const auto& [name, count] : after)
    if (count > before[name]) made += name + " (" + std::to_string(before[name]) + " -> " + std::to_string(count) + ")\n";
  return made;
}

}  // namespace wz::test
