// The loader with and without a required XML declaration: well-formed XML is read whole with or
// without a declaration either way; of other bytes the scanner takes a first tag opening with "<?"
// as the declaration under the usual rules and, where the declaration is optional (as the brick
// templates' settings files are read), any other first tag as an element; where it is required,
// the first tag whatever it is. Comments and blank lines before the declaration read as after it.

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
    const char* requiredFirst;  // the same with the declaration required
  } const cases[] = {
      // Well-formed: read whole, as every reader reads it.
      {"no declaration", "<settings a=\"1\"><b/></settings>", true, "settings", true, "settings"},
      {"a declaration", "<?xml version=\"1.0\"?>\n<settings a=\"1\"/>", true, "settings", true, "settings"},
      {"blank lines first", "\r\n  <settings a=\"1\"/>", true, "settings", true, "settings"},
      {"a byte order mark first", "\xEF\xBB\xBF<settings a=\"1\"/>", true, "settings", true, "settings"},
      {"a comment first", "<!-- c --><settings a=\"1\"/>", true, "settings", true, "settings"},
      {"a comment before the declaration", "<!-- c -->\n<?xml version=\"1.0\"?>\n<settings a=\"1\"/>", true, "settings",
       true, "settings"},
      {"a processing instruction without xml", "<?php ?><settings a=\"1\"/>", true, "settings", true, "settings"},
      // Not well-formed: the scanner's rules.
      {"blank lines and a comment before the declaration, cut short after it",
       "\n<!-- c -->\n<?xml version=\"1.0\"?>\n<settings a=\"1\"><b/>", true, "settings", true, "settings"},
      {"a declaration too long", "<?xml" + std::string(300, ' ') + "?><settings/>", false, nullptr, false, nullptr},
      {"no tag at all", "settings", false, nullptr, false, nullptr},
      {"empty", "", false, nullptr, false, nullptr},
      {"a first tag containing xml", "<xmlroot/><a/>", true, "xmlroot", true, "a"},
      {"a first tag without xml, two roots", "<settings/><a/>", true, "settings", false, nullptr},
  };
  const auto expectFirst = [](const CSettings& settings, const char* first, const char* why) {
    if (!first) {
      EXPECT_TRUE(settings.GetChildren().empty()) << why;
      return;
    }
    ASSERT_FALSE(settings.GetChildren().empty()) << why;
    EXPECT_EQ(settings.GetFirstChild().GetId(), std::wstring(first, first + std::char_traits<char>::length(first)))
        << why;
  };
  for (const Case& c : cases) {
    CSettings optional;
    EXPECT_EQ(ParseXmlBuffer(optional, c.xml.data(), c.xml.size(), XmlDeclaration::Optional), c.optionalOk) << c.why;
    expectFirst(optional, c.first, c.why);
    CSettings required;
    EXPECT_EQ(ParseXmlBuffer(required, c.xml.data(), c.xml.size()), c.requiredOk) << c.why;
    expectFirst(required, c.requiredFirst, c.why);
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
