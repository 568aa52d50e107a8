// The loader with an optional XML declaration (as the brick templates' settings files are read):
// well-formed XML is read whole with or without a declaration; of other bytes the scanner takes a
// first tag opening with "<?" as the declaration under the usual rules and any other first tag as
// an element; the required form is unchanged.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"

namespace wz::core {
namespace {

TEST(XmlDeclaration, OptionalReadsAFirstTagThatIsNoDeclarationAsAnElement) {
  struct Case {
    const char* why;
    std::string xml;
    bool optionalOk;
    const char* first;  // the first top-level element read with the declaration optional
    bool requiredOk;
  } const cases[] = {
      {"no declaration", "<settings a=\"1\"><b/></settings>", true, "settings", false},
      {"a declaration", "<?xml version=\"1.0\"?>\n<settings a=\"1\"/>", true, "settings", true},
      {"blank lines first", "\r\n  <settings a=\"1\"/>", true, "settings", false},
      {"a byte order mark first", "\xEF\xBB\xBF<settings a=\"1\"/>", true, "settings", false},
      {"a comment first", "<!-- c --><settings a=\"1\"/>", true, "settings", false},
      // Well-formed: read whole, as every reader reads it.
      {"a processing instruction without xml", "<?php ?><settings a=\"1\"/>", true, "settings", false},
      {"a declaration too long", "<?xml" + std::string(300, ' ') + "?><settings/>", false, nullptr, false},
      {"no tag at all", "settings", false, nullptr, false},
      {"empty", "", false, nullptr, false},
      {"a first tag containing xml", "<xmlroot/><a/>", true, "xmlroot", true},
  };
  for (const Case& c : cases) {
    CSettings optional;
    EXPECT_EQ(ParseXmlBuffer(optional, c.xml.data(), c.xml.size(), XmlDeclaration::Optional), c.optionalOk) << c.why;
    if (c.first) {
      ASSERT_FALSE(optional.GetChildren().empty()) << c.why;
      EXPECT_EQ(optional.GetFirstChild().GetId(), std::wstring(c.first, c.first + std::char_traits<char>::length(c.first)))
          << c.why;
    } else {
      EXPECT_TRUE(optional.GetChildren().empty()) << c.why;
    }
    CSettings required;
    EXPECT_EQ(ParseXmlBuffer(required, c.xml.data(), c.xml.size()), c.requiredOk) << c.why;
  }
  // Without a declaration the attributes and children are all there, values as UTF-8.
  const std::string xml = "<settings a=\"caf\xC3\xA9\"><b c=\"2\"/></settings>";
  CSettings s;
  ASSERT_TRUE(ParseXmlBuffer(s, xml.data(), xml.size(), XmlDeclaration::Optional));
  EXPECT_EQ(s.GetChild(L"settings").GetValue(L"a"), L"caf\u00E9");
  EXPECT_EQ(s.GetChild(L"settings").GetChild(L"b").GetValue(L"c"), L"2");
}

}  // namespace
}  // namespace wz::core
