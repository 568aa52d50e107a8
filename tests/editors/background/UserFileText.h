#pragma once
// What the user-file tests share: a text cut into its lines (each with its end) and joined again,
// and expat's count of what a text holds, the judge of what a save kept.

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
  XML_Parser parser = XML_ParserCreate("UTF-8");
  Walk walk{values, {}, {}};
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, &Walk::Start, &Walk::End);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  held = std::move(walk.held);
  return ok;
}

}  // namespace wz::test
