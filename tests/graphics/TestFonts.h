#pragma once
// Test helpers: fonts filled from properties text held in memory.

#include <string>

#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"

namespace wz::test {

// The XML declaration every settings file starts with.
inline std::string XmlDecl(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body; }

inline bool LoadFont(wz::graphics::CFont& font, const std::string& xml) {
  wz::core::CSettings tree;
  return tree.LoadXmlString(XmlDecl(xml)) && font.LoadProperties(tree);
}

// A layout font: cell height 10 (PixHeight 12 less padding 1 above and 1 below, so the line
// height is 12), line gap 2, no symbol gap. "A" to "Z" are 10 wide, the space 5, "," and "."
// 4, "i" 3 and kerned by -1 after "A"; every glyph's rectangle is its advance wide.
inline std::string LayoutFontXml() {
  std::string xml =
      "<data><Font KernPairs=\"Ai\" KernData=\"-1\" Padding=\"2 1 0 1\" Space=\"5\" PixHeight=\"12\""
      " Baseline=\"3\" SymbolGap=\"0\" LineGap=\"2\"/>";
  auto glyph = [&xml](int code, int width, int x) {
    xml += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"" + std::to_string(x) + " 0 " +
           std::to_string(x + width) + " 11\" Width=\"" + std::to_string(width) + "\"/>";
  };
  int x = 0;
  for (int c = 'A'; c <= 'Z'; ++c, x += 10) glyph(c, 10, x);
  glyph(' ', 5, x);
  glyph(',', 4, x += 5);
  glyph('.', 4, x += 4);
  glyph('i', 3, x += 4);
  return xml + "</data>";
}

}  // namespace wz::test
