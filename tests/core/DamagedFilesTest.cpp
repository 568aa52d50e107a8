// The rule for files the user made: which bytes read whole, the numbered copies a damaged file is
// kept as (never replacing one, the same damage found again kept once), the copy the first write
// makes of a file kept before writing, the write held back for a file left in place or not kept,
// and the one box that tells of the reports.

#include <expat.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "platform/window/Window.h"
#include "tests/core/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using wz::core::KeepBy;
using wz::test::ReadAll;
using wz::test::WriteAll;

TEST(DamagedFiles, WhatReadsWhole) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  const struct {
    const char* name;
    std::string text;
    const wchar_t* damage;  // empty: whole
  } cases[] = {
      {"whole", head + "<a x=\"1\">\n\t<b/>\n</a>\n", L""},
      {"whole after a byte order mark", "\xEF\xBB\xBF" + head + "<a/>", L""},
      {"whole with a comment after it", head + "<a/>\n<!-- end -->\n", L""},
      {"whole with comments inside", head + "<a>\n<!-- b -->\n<b/>\n<!-- <b/> -->\n</a>\n", L""},
      {"whole without a declaration", "<a x=\"1\">\n\t<b/>\n</a>\n", L""},
      {"whole without a declaration after a comment", "<!-- mine -->\n<a/>", L""},
      {"whole in ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a x=\"\xC9lo\xEFse\"/>", L""},
      {"whole in US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<a x=\"&#201;lo&#239;se\"/>", L""},
      {"whole in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a x=\"\xC9lo\xEFse \x80\"/>", L""},
      {"whole after a comment before the declaration", "<!-- mine -->\n" + head + "<a/>", L""},
      {"in an encoding that cannot be read", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<a/>",
       L"is in the encoding \"Shift_JIS\", which cannot be read (UTF-8 and single-byte encodings can)"},
      {"empty", "", L"is empty"},
      {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), L"is UTF-16 text, not UTF-8"},
      {"a NUL run inside a tag", head + "<a><b" + std::string(4, '\0') + "/></a>", L"holds NUL bytes"},
      {"a NUL in a value", head + "<a x=\"1" + std::string(1, '\0') + "\"/>", L"holds NUL bytes"},
      {"a NUL in text", head + "<a>b" + std::string(1, '\0') + "c</a>", L"holds NUL bytes"},
      {"a NUL in a comment", head + "<a><!-- b" + std::string(1, '\0') + " --></a>", L"holds NUL bytes"},
      {"a NUL after the element", head + "<a/>\n" + std::string(1, '\0'), L"holds NUL bytes"},
      {"cut between two tags", head + "<a>\n\t<b/>\n", L"ends before its elements close, as if cut short"},
      {"cut inside a tag", head + "<a>\n\t<b x=\"1", L"ends inside a tag, as if cut short"},
      {"cut inside a comment", head + "<a>\n\t<!-- b -\n", L"ends inside a tag, as if cut short"},
      {"a lost quote", head + "<a>\n\t<b x=\"1 y=\"2\"/>\n</a>\n", L"is not XML"},
      {"an attribute that lost its \"=\"", head + "<a>\n\t<b x\"1\"/>\n</a>\n",
       L"is not well-formed XML where the reader passed over it"},
      {"a declaration that lost its \"<\"", "?xml version=\"1.0\"?>\n<a/>", L"does not begin with the XML declaration"},
      {"a declaration that lost a quote", "<?xml version=\"1.0?>\n<a/>", L"has a declaration that is not whole"},
      // Text, which XML allows in an element.
      {"a lost \"<\"", head + "<a>\n\tb/>\n</a>\n", L""},
      {"a moved end tag", head + "<a>\n\t<b>\n</a>\n\t</b>\n", L"is not well-formed XML where the reader passed over it"},
      {"a stray \"/\"", head + "<a><b / x=\"1\"/></a>", L"stops at a stray \"/\" inside a tag"},
      {"two top-level elements", head + "<a/>\n<b/>\n", L"holds more than one top-level element"},
      {"only the declaration", head, L"holds no element"},
  };
  for (const auto& c : cases) {
    wz::core::CSettings tree;
    EXPECT_EQ(wz::core::ParseUserXml(tree, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required),
              c.damage)
        << c.name;
  }
}

// Expat's verdict on the text, and the elements and attributes it holds in a canonical form: the
// attributes the tags specify (not the defaults a document type adds) and, with `texts`, the
// texts where they stand: character data without the spacing around it, CDATA, comments,
// instructions, and the document type by its name.
struct StrictReading {
  bool wellFormed = false;
  std::string canonical;
};

StrictReading ReadStrictly(const std::string& text, bool texts = false) {
  struct Walk {
    XML_Parser parser;
    std::string out;
    std::string characters;
    bool texts;
    bool inDoctype = false;  // comments and instructions there belong to the document type
    void Flush() {
      const std::size_t first = characters.find_first_not_of(" \t\r\n");
      if (texts && first != std::string::npos)
        out += "[text:" + characters.substr(first, characters.find_last_not_of(" \t\r\n") - first + 1) + "]";
      characters.clear();
    }
    static Walk& Of(void* data) { return *static_cast<Walk*>(data); }
  };
  StrictReading reading;
  XML_Parser parser = XML_ParserCreate(nullptr);  // in the encoding the text declares
  Walk walk{parser, std::string(), std::string(), texts};
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        Walk& walk = Walk::Of(data);
        walk.Flush();
        walk.out += std::string("<") + name;
        const int specified = XML_GetSpecifiedAttributeCount(walk.parser);
        for (int i = 0; i < specified; i += 2) walk.out += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        walk.out += ">";
      },
      [](void* data, const XML_Char*) {
        Walk::Of(data).Flush();
        Walk::Of(data).out += "</>";
      });
  if (texts) {
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int length) {
      Walk::Of(data).characters.append(s, static_cast<std::size_t>(length));
    });
    XML_SetCdataSectionHandler(
        parser, [](void* data) { Walk::Of(data).Flush(); },
        [](void* data) {
          Walk& walk = Walk::Of(data);
          walk.out += "[cdata:" + walk.characters + "]";
          walk.characters.clear();
        });
    XML_SetCommentHandler(parser, [](void* data, const XML_Char* s) {
      if (Walk::Of(data).inDoctype) return;
      Walk::Of(data).Flush();
      Walk::Of(data).out += std::string("[comment:") + s + "]";
    });
    XML_SetProcessingInstructionHandler(parser, [](void* data, const XML_Char* target, const XML_Char* s) {
      if (Walk::Of(data).inDoctype) return;
      Walk::Of(data).Flush();
      Walk::Of(data).out += std::string("[instruction:") + target + (*s ? std::string(" ") + s : "") + "]";
    });
    XML_SetDoctypeDeclHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char*, const XML_Char*, int) {
          Walk::Of(data).out += std::string("[doctype:") + name + "]";
          Walk::Of(data).inDoctype = true;
        },
        [](void* data) { Walk::Of(data).inDoctype = false; });
  }
  reading.wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  reading.canonical = walk.out;
  return reading;
}

// The same canonical form of the tree; with `texts`, its texts where they stand (the document
// type by the name after "<!DOCTYPE").
void Canonical(const wz::core::CSettingsGroup& group, std::string& out, bool texts = false) {
  const auto text = [&out](const wz::core::XmlText& piece) {
    static const char* const kKinds[] = {"text", "cdata", "comment", "instruction", "doctype"};
    std::string content = wz::misc::WideToUtf8(piece.text);
    if (piece.kind == wz::core::XmlText::Kind::DocumentType) {
      content = content.substr(10);
      content = content.substr(0, content.find_first_of(" \t\r\n[>"));
    }
    out += std::string("[") + kKinds[static_cast<int>(piece.kind)] + ":" + content + "]";
  };
  std::size_t next = 0;
  const std::vector<wz::core::XmlText>& pieces = group.GetTexts();
  const std::vector<wz::core::SettingsGroupPtrT>& children = group.GetChildren();
  for (std::size_t i = 0; i <= children.size(); ++i) {
    for (; texts && next < pieces.size() && pieces[next].before <= i; ++next) text(pieces[next]);
    if (i == children.size()) break;
    const wz::core::CSettingsGroup& child = *children[i];
    out += "<" + wz::misc::WideToUtf8(child.GetId());
    for (const wz::core::CSettingsGroup::Attribute& attribute : child.GetAttributes())
      out += " " + wz::misc::WideToUtf8(attribute.name.Get()) + "=" + wz::misc::WideToUtf8(attribute.value.Get());
    out += ">";
    Canonical(child, out, texts);
    out += "</>";
  }
}

// Whole is XML 1.0 well-formedness both ways: what is well-formed is read (the same elements and
// attributes as a strict parser finds), what is not is damage.
TEST(DamagedFiles, WholeIsWellFormed) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  const struct {
    const char* name;
    std::string text;
    bool wellFormed;
  } cases[] = {
      {"CDATA", head + "<a><![CDATA[ x < y & <b/> ]]><c/></a>", true},
      {"a DOCTYPE", head + "<!DOCTYPE a>\n<a><b/></a>", true},
      {"a DOCTYPE defining an entity", head + "<!DOCTYPE a [<!ENTITY e \"v\">]>\n<a x=\"&e;\">&e;</a>", true},
      {"a processing instruction inside the root", head + "<a><?tool do this?><b/></a>", true},
      {"entities in element text", head + "<a>x &amp; y &lt; &#233; &#x41;</a>", true},
      {"names with - . :", head + "<a-b c.d=\"1\" e:f=\"2\"><g.h/><i-j></i-j></a-b>", true},
      {"references in a value", head + "<a x=\"&#233;&#x41;&quot;&apos;&lt;&gt;&amp;\" y='\"'/>", true},
      {"UTF-8 in names and values", head + "<\xC3\xA9t\xC3\xA9 x=\"h\xC3\xA9llo \xE2\x82\xAC\"/>", true},
      {"spacing around = and in end tags", head + "<a x = \"1\"\n\ty=\"2\" ></a >", true},
      {"a full declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<a/>", true},
      {"a tab, a line feed and a carriage return by reference", head + "<a x=\"&#9;&#10;&#13;\"/>", true},
      {"comments around the root", head + "<!-- a -->\n<a><!-- b --></a>\n<!-- c -->\n", true},
      {"a processing instruction before the root", head + "<?xml-stylesheet href=\"a.css\"?>\n<a><b/></a>", true},
      {"a CDATA section holding markup", head + "<a><![CDATA[ x < y & <b/> ]]><c/><![CDATA[]]></a>", true},
      {"a DOCTYPE whose internal subset holds \">\" and \"[\"",
       head + "<!DOCTYPE a [\n<!-- a > b [c] -->\n<!ENTITY e \"1 > 0 [x]\">\n<?pi ] > ?>\n]>\n<a x=\"&e;\"><b/></a>", true},
      {"text, CDATA, comments and instructions among the children",
       head + "<!DOCTYPE a>\n<?before root?>\n<a>\n  lead &amp; text\n  <b/>\n  <!-- between -->\n  mid\n"
              "  <![CDATA[ <kept> ]]>\n  <c><?inner data?>deep</c>\n  tail\n</a>\n<!-- after -->\n",
       true},
      {"an attribute default of the document type", head + "<!DOCTYPE a [<!ATTLIST b d CDATA \"dflt\">]><a><b x=\"1\"/></a>",
       true},
      {"invalid UTF-8 in a value", head + "<a x=\"\xC3\x28\"/>", false},
      {"invalid UTF-8 in text", head + "<a>\xFF</a>", false},
      {"an overlong UTF-8 form", head + "<a x=\"\xC0\xAF\"/>", false},
      {"a control byte in a value", head + "<a x=\"\x01\"/>", false},
      {"a control byte in text", head + "<a>\x1B</a>", false},
      {"&#0;", head + "<a x=\"&#0;\"/>", false},
      {"a reference to a control character", head + "<a>&#x1;</a>", false},
      {"a reference to a surrogate", head + "<a x=\"&#xD800;\"/>", false},
      {"a repeated attribute", head + "<a x=\"1\" x=\"2\"/>", false},
      {"an undefined entity in a value", head + "<a x=\"&nbsp;\"/>", false},
      {"an undefined entity in text", head + "<a>&nbsp;</a>", false},
      {"a bare & in a value", head + "<a x=\"this & that\"/>", false},
      {"a bare & in text", head + "<a>this & that</a>", false},
      {"a declaration without a version", "<?xml?>\n<a/>", false},
      {"a declaration with only an encoding", "<?xml encoding=\"UTF-8\"?>\n<a/>", false},
      {"a name that begins with a digit", head + "<a><1b/></a>", false},
      {"]]> in text", head + "<a>x ]]> y</a>", false},
      {"an end tag that names another element", head + "<a><b></c></a>", false},
  };
  for (const auto& c : cases) {
    const StrictReading strict = ReadStrictly(c.text);
    ASSERT_EQ(strict.wellFormed, c.wellFormed) << "the table is wrong about " << c.name;
    wz::core::CSettings tree;
    const std::wstring damage =
        wz::core::ParseUserXml(tree, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required);
    EXPECT_EQ(damage.empty(), c.wellFormed) << c.name << ": " << wz::misc::WideToUtf8(damage);
    if (!c.wellFormed) continue;
    std::string canonical;
    Canonical(tree, canonical);
    EXPECT_EQ(canonical, strict.canonical) << c.name;
    // The texts, where they stood.
    std::string withTexts;
    Canonical(tree, withTexts, true);
    EXPECT_EQ(withTexts, ReadStrictly(c.text, true).canonical) << c.name;
    // The game's reading of a property file reads the same elements and attributes.
    wz::core::CSettings game;
    int scan = wz::core::kXmlScanFailed;
    EXPECT_TRUE(wz::core::ParseXmlBuffer(game, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required, &scan))
        << c.name;
    EXPECT_EQ(scan, wz::core::kXmlScanComplete) << c.name;
    std::string gameCanonical;
    Canonical(game, gameCanonical);
    EXPECT_EQ(gameCanonical, strict.canonical) << c.name;
  }
  // The damage the scanner cannot see is named by the strict parser, with its line.
  const std::string undefined = head + "<a>\n<b x=\"&nbsp;\"/>\n</a>\n";
  wz::core::CSettings tree;
  EXPECT_EQ(wz::core::ParseUserXml(tree, undefined.data(), undefined.size(), wz::core::XmlDeclaration::Required),
            L"is not well-formed XML: undefined entity on line 3");
}

// The entities a file declares expand, all references together, to the file's own size and
// kXmlEntityExpansionAllowance bytes more at most, counted before any is expanded, whatever the
// length of their names, through chains of kXmlMaxEntityNesting entities at most; each is defined
// in the file itself (a reader without the outside definition would drop it). Past that the file
// is damaged and nothing of it is read, by the rule for user files and by the game's reading alike.
TEST(DamagedFiles, EntitiesAreBounded) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  const auto repeated = [](const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  std::string laughs = "<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + repeated("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  // A chain of `length` entities, e1 referring to e2 and so on, the last holding "x".
  const auto chain = [](int length) {
    std::string declarations;
    for (int i = 1; i < length; ++i)
      declarations += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i + 1) + ";\">";
    return declarations + "<!ENTITY e" + std::to_string(length) + " \"x\">";
  };
  const std::string longName = "n" + std::string(1499, 'a');
  // The text padded to `size` bytes with a comment before `end`.
  const auto padded = [](std::string text, std::size_t size, const std::string& end) {
    if (text.size() + end.size() + 7 <= size)
      text += "<!--" + std::string(size - text.size() - end.size() - 7, '.') + "-->";
    return text + end;
  };
  // Twelve references of 1 KiB: whole in a file of 12 KiB less the allowance, not in one a byte
  // shorter.
  const std::size_t twelve = 12 * 1024 - wz::core::kXmlEntityExpansionAllowance;
  const std::string kilobytes =
      head + "<!DOCTYPE a [<!ENTITY k \"" + std::string(1024, 'k') + "\">]><a>" + repeated("&k;", 12);
  std::string nested = "<!ENTITY a \"" + std::string(100, 'a') + "\"><!ENTITY b \"" + repeated("&a;", 100) +
                       "\"><!ENTITY c \"" + repeated("&b;", 100) + "\">";
  const struct {
    std::string name;
    std::string text;
    std::string damage;  // the start of the reason; empty: whole
  } cases[] = {
      {"a few small entities", head + "<!DOCTYPE a [<!ENTITY red \"255 0 0\">]><a c=\"&red;\">&red;</a>", ""},
      // 12 references of 1 KiB (3 bytes each) beside 1 KiB: the file's size and 8 KiB is room for them.
      {"the file's size and 8 KiB in all", padded(kilobytes, twelve, "</a>"), ""},
      {"a byte more than the file's size and 8 KiB", padded(kilobytes, twelve - 1, "</a>"),
       "expands its entities to more than its own size and 8192 bytes"},
      {"a prefix used 1,156 times in a file of 320 KB",
       padded(head + "<!DOCTYPE Q5Settings [<!ENTITY p \"bricks_of_the_second_world_\">]><Q5Settings>" +
                  repeated("<t id=\"&p;a\" image=\"&p;b.png\"/>\n", 578),
              320 * 1024, "</Q5Settings>"),
       ""},
      {"a template name used by 1,500 bricks of a level of 360 KB",
       padded(head + "<!DOCTYPE level [<!ENTITY t \"stone_wall_grey\">]><level><layer id=\"a\">" +
                  repeated("<brick id=\"b\" template=\"&t;\" position=\"120.500 348.250\" angle=\"0\"/>\n", 1500),
              360 * 1024, "</layer></level>"),
       ""},
      {"nested: a billion laughs", head + "<!DOCTYPE a [" + laughs + "]><a>&l9;</a>",
       "expands its entities to more than its own size"},
      {"nested in an attribute", head + "<!DOCTYPE a [" + laughs + "]><a x=\"&l5;\"/>",
       "expands its entities to more than its own size"},
      {"1 KB to 3 MB", head + "<!DOCTYPE a [" + nested + "]><a>&c;&c;&c;</a>",
       "expands its entities to more than its own size"},
      {"quadratic: 700 KB to 52 MB",
       head + "<!DOCTYPE a [<!ENTITY b \"" + std::string(223, 'b') + "\">]><a>" + repeated("&b;", 233000) + "</a>",
       "expands its entities to more than its own size"},
      {"a 1,500-byte name: 15 KB expanding to 27 KB",
       head + "<!DOCTYPE a [<!ENTITY " + longName + " \"" + std::string(9000, 'b') + "\">]><a>" +
           repeated("&" + longName + ";", 3) + "</a>",
       "expands its entities to more than its own size"},
      {"long references to an empty entity: 38 KB read as 96 MB",
       head + "<!DOCTYPE a [<!ENTITY " + longName + " \"\"><!ENTITY w \"" + repeated("&" + longName + ";", 16) +
           "\">]><a>" + repeated("&w;", 4000) + "</a>",
       "expands its entities to more than its own size"},
      {"an entity that refers to itself", head + "<!DOCTYPE a [<!ENTITY s \"x&t;\"><!ENTITY t \"&s;\">]><a>&s;</a>",
       "expands its entities to more than its own size"},
      {"a chain of 64 entities", head + "<!DOCTYPE a [" + chain(64) + "]><a>&e1;</a>", ""},
      {"a chain of 65 entities", head + "<!DOCTYPE a [" + chain(65) + "]><a>&e1;</a>",
       "expands its entities to more than its own size"},
      {"a chain of 65 entities, its last 64 counted first",
       head + "<!DOCTYPE a [" + chain(65) + "]><a>&e2;&e1;</a>", "expands its entities to more than its own size"},
      {"references in comments, instructions and CDATA are no references",
       head + "<!DOCTYPE a [<!ENTITY big \"" + std::string(4000, 'b') + "\">]><a><!-- &big;&big;&big; -->"
              "<?pi &big;&big;&big;?><![CDATA[&big;&big;&big;]]>&big;</a>",
       ""},
      {"an attribute default full of entities",
       head + "<!DOCTYPE a [" + laughs + "<!ATTLIST b d CDATA \"&l7;\">]><a><b/></a>",
       "expands its entities to more than its own size"},
      {"an entity of an outside definition in an attribute",
       head + "<!DOCTYPE a SYSTEM \"a.dtd\"><a x=\"1&outside;2\"/>", "uses the entity \"outside\", which it does not define"},
      {"an entity of an outside definition in text (expat skips it)",
       head + "<!DOCTYPE a SYSTEM \"a.dtd\"><a>1&outside;2</a>",
       "uses the entity \"outside\", which it does not define"},
      {"an entity of an outside definition in an entity",
       head + "<!DOCTYPE a SYSTEM \"a.dtd\" [<!ENTITY in \"1&outside;2\">]><a>&in;</a>",
       "uses the entity \"outside\", which it does not define"},
      {"an entity of an outside definition with a 1,500-byte name",
       head + "<!DOCTYPE a SYSTEM \"a.dtd\"><a x=\"1&" + longName + ";2\"/>", "uses the entity \"" + longName + "\""},
      {"an outside entity", head + "<!DOCTYPE a [<!ENTITY file SYSTEM \"secret.txt\">]><a>&file;</a>",
       "uses the entity \"file\", which it does not define"},
      {"a declaration skipped after a parameter entity",
       head + "<!DOCTYPE a [<!ENTITY % p \"\"> %p; <!ENTITY e \"E\">]><a x=\"&e;\"/>",
       "uses the entity \"e\", which it does not define"},
  };
  for (const auto& c : cases) {
    wz::core::CSettings tree;
    bool parsed = true;
    const std::wstring damage =
        wz::core::ParseUserXml(tree, c.text.data(), c.text.size(), wz::core::XmlDeclaration::Required, &parsed);
    wz::core::CSettings game;
    const bool gameRead = wz::core::ParseXmlBuffer(game, c.text.data(), c.text.size());
    if (c.damage.empty()) {
      EXPECT_EQ(damage, L"") << c.name;
      EXPECT_TRUE(gameRead) << c.name;
      std::string canonical;
      Canonical(tree, canonical);
      EXPECT_EQ(canonical, ReadStrictly(c.text).canonical) << c.name;
      continue;
    }
    EXPECT_EQ(wz::misc::WideToUtf8(damage).rfind(c.damage, 0), 0u)
        << c.name << ": " << wz::misc::WideToUtf8(damage).substr(0, 200);
    EXPECT_FALSE(parsed) << c.name;
    EXPECT_TRUE(tree.GetChildren().empty()) << c.name;
    EXPECT_FALSE(gameRead) << c.name;
    EXPECT_TRUE(game.GetChildren().empty()) << c.name;
  }
}

// The bound holds as stated for a file of any size, wherever its references stand: references
// that cost the file's own size and the allowance read whole, a byte more is refused, whether they
// stand right after the document type, in the middle of the file or at its end, in files of 1 KB
// to 1 MB. So too for references inside an entity, which cost their own bytes as well: short
// ones, long ones to an empty entity, and an element with references in its attribute; the rest
// of each file is attribute values full of references, which expat counts more than once.
TEST(DamagedFiles, TheEntityBoundHoldsForEverySizeAndPlace) {
  const auto repeated = [](const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  // An element of `size` bytes whose attribute is full of references, which expat reads twice.
  const auto padding = [](std::size_t size) {
    std::string value;
    while (value.size() + 5 <= size - 9) value += "&amp;";
    return "<p v=\"" + value + std::string(size - 9 - value.size(), 'x') + "\"/>";
  };
  const std::string longName = "n" + std::string(49, 'a');
  const struct {
    const char* name;
    std::string declarations;
    std::string reference;
    std::size_t cost;  // of one reference
  } kinds[] = {
      {"a 100-byte entity", "<!ENTITY e \"" + std::string(100, 'e') + "\">", "&e;", 100},
      {"an entity of two references", "<!ENTITY a \"" + std::string(50, 'a') + "\"><!ENTITY b \"&a;&a;x\">", "&b;",
       7 + 2 * 50},
      {"an entity of long references to an empty one",
       "<!ENTITY " + longName + " \"\"><!ENTITY w \"" + repeated("&" + longName + ";", 10) + "\">", "&w;", 10 * 52},
      {"an entity of an element with references in its attribute",
       "<!ENTITY m \"<b x='" + repeated("&lt;", 20) + "'/>\">", "&m;", 6 + 20 * 4 + 3},
  };
  enum Place { kStart, kMiddle, kEnd };
  const char* const placeNames[] = {"near the start", "in the middle", "near the end"};
  for (const auto& kind : kinds) {
    for (const std::size_t size : {1u << 10, 4u << 10, 16u << 10, 30u << 10, 64u << 10, 261u << 10, 1u << 20}) {
      for (const Place place : {kStart, kMiddle, kEnd}) {
        for (const std::size_t over : {0u, 1u}) {
          // The uses that cost about the size and the allowance; the padding makes the file the
          // size at which they cost exactly that (or a byte more, `over`).
          const std::size_t uses = (size + wz::core::kXmlEntityExpansionAllowance) / kind.cost + 1;
          const std::size_t cost = uses * kind.cost;
          const std::string head = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [" + kind.declarations + "]><a>";
          const std::string references = repeated(kind.reference, uses);
          const std::size_t fileSize = cost - wz::core::kXmlEntityExpansionAllowance - over;
          ASSERT_GE(fileSize, head.size() + references.size() + 4 + 18) << kind.name << ", " << size;
          const std::size_t rest = fileSize - head.size() - references.size() - 4;
          std::string text = head;
          if (place == kStart) text += references + padding(rest);
          if (place == kMiddle) text += padding(rest / 2) + references + padding(rest - rest / 2);
          if (place == kEnd) text += padding(rest) + references;
          text += "</a>";
          ASSERT_EQ(text.size(), fileSize);
          const std::string row = std::string(kind.name) + ", " + std::to_string(uses) + " uses " +
                                  placeNames[place] + " of a file of " + std::to_string(fileSize) + " bytes" +
                                  (over ? ", a byte over the bound" : ", at the bound");
          wz::core::CSettings tree;
          bool parsed = true;
          const std::string damage = wz::misc::WideToUtf8(
              wz::core::ParseUserXml(tree, text.data(), text.size(), wz::core::XmlDeclaration::Required, &parsed));
          wz::core::CSettings game;
          const bool gameRead = wz::core::ParseXmlBuffer(game, text.data(), text.size());
          if (over) {
            EXPECT_EQ(damage.rfind("expands its entities to more than its own size and 8192 bytes", 0), 0u)
                << row << ": " << damage;
            EXPECT_FALSE(parsed) << row;
            EXPECT_FALSE(gameRead) << row;
          } else {
            EXPECT_EQ(damage, "") << row;
            EXPECT_TRUE(gameRead) << row;
          }
        }
      }
    }
  }
}

// Comments and blank lines before the XML declaration read as standing after it, before the
// root, the one place XML allows them: a file that is whole but for that reads whole, with the
// comments kept where a save writes them back; of one that is damaged besides, what can be read is
// read, as of one that begins with its declaration.
TEST(DamagedFiles, CommentsBeforeTheDeclarationStandBeforeTheRoot) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string whole = "\n<a x=\"1\">\n<!-- in -->\n<b/>\n</a>\n<!-- after -->\n";
  const std::string cut = "\n<a x=\"1\">\n<b/>\n<c/>\n";
  const struct {
    const char* name;
    std::string before;  // what stands before the declaration
  } prefixes[] = {
      {"a comment", "<!-- mine -->\n"},
      {"blank lines", "\r\n\n  "},
      {"blank lines and comments", "\n<!-- one -->\n\n<!-- two\nlines -->  \n"},
      {"a byte order mark, then a comment", "\xEF\xBB\xBF<!-- mine -->"},
  };
  for (const auto& prefix : prefixes) {
    SCOPED_TRACE(prefix.name);
    const std::string text = prefix.before + declaration + whole;
    // Read as the file with its declaration first, comments and all.
    const std::size_t mark = prefix.before.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const std::string judged = prefix.before.substr(0, mark) + declaration + prefix.before.substr(mark) + whole;
    const StrictReading strict = ReadStrictly(judged, true);
    ASSERT_TRUE(strict.wellFormed);
    wz::core::CSettings tree;
    EXPECT_EQ(wz::core::ParseUserXml(tree, text.data(), text.size(), wz::core::XmlDeclaration::Required), L"");
    std::string canonical;
    Canonical(tree, canonical, true);
    EXPECT_EQ(canonical, strict.canonical);
    wz::core::CSettings game;
    int scan = wz::core::kXmlScanFailed;
    EXPECT_TRUE(wz::core::ParseXmlBuffer(game, text.data(), text.size(), wz::core::XmlDeclaration::Required, &scan));
    EXPECT_EQ(scan, wz::core::kXmlScanComplete);
    EXPECT_EQ(game.GetChild(L"a").EnumChildren(), 1);
    // Cut short after its declaration: what the scanner reads of it, as without the prefix.
    const std::string damaged = prefix.before + declaration + cut;
    wz::core::CSettings partial;
    bool parsed = false;
    EXPECT_EQ(wz::core::ParseUserXml(partial, damaged.data(), damaged.size(), wz::core::XmlDeclaration::Required,
                                     &parsed),
              L"ends before its elements close, as if cut short");
    EXPECT_TRUE(parsed);
    EXPECT_EQ(partial.GetChild(L"a").GetValue(L"x"), L"1");
    EXPECT_EQ(partial.GetChild(L"a").EnumChildren(), 2);
    wz::core::CSettings gamePartial;
    EXPECT_TRUE(wz::core::ParseXmlBuffer(gamePartial, damaged.data(), damaged.size()));
    EXPECT_EQ(gamePartial.GetChild(L"a").EnumChildren(), 2);
  }
  // Anything else before the declaration is no XML.
  for (const std::string before : {"x", "<b/>", "<!-- open ", "<?pi?>"}) {
    const std::string text = before + declaration + whole;
    wz::core::CSettings tree;
    EXPECT_NE(wz::core::ParseUserXml(tree, text.data(), text.size(), wz::core::XmlDeclaration::Required), L"")
        << before;
  }
}

// What a user file reads whole with, written back through the carried copies (elements,
// attributes and texts where they stood, and what stood around the root), reads whole again with
// the same elements, attributes and texts: seeded byte changes of a file holding every kind of
// text, and every cut of it.
TEST(DamagedFiles, WhatReadsWholeIsWrittenBackWhole) {
  const std::string good =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [<!ENTITY e \"E&amp;\">]>\n<?tool a=\"1\"?>\n"
      "<!-- head - note -->\n<r a=\"x &lt; &quot;y&quot; &e;\">\n  lead &amp; &#233;\n  <b c='1'>in<![CDATA[ ]]> &lt;]]&gt;</b>\n"
      "  <!-- mid -->\n  <?pi d?>\n  tail\r\n\t</r>\n<!-- after -->\n";
  const auto roundTrip = [](const std::string& text) {
    wz::core::CSettings tree;
    if (!wz::core::ParseUserXml(tree, text.data(), text.size(), wz::core::XmlDeclaration::Required).empty()) return;
    std::string before;
    Canonical(tree, before, true);
    const wz::core::CSettingsGroup& root = tree.GetFirstChild();
    const wz::misc::XmlDocumentTexts around = wz::misc::XmlDocumentTexts::Around(tree, root);
    const wz::misc::XmlElementCopy copy = wz::misc::XmlElementCopy::Of(root);
    wz::misc::CXmlWriter writer(true);
    writer.Write(around.Before().c_str());
    {
      wz::misc::CXmlElement element(&writer, wz::misc::WideToUtf8(copy.name).c_str());
      copy.WriteInto(element);
    }
    writer.Write(around.After().c_str());
    char* buffer = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(writer.CopyToBuffer(buffer, size));
    const std::string written(buffer, size);
    std::free(buffer);
    wz::core::CSettings again;
    ASSERT_EQ(wz::core::ParseUserXml(again, written.data(), written.size(), wz::core::XmlDeclaration::Required), L"")
        << text << "\nwritten as\n" << written;
    std::string after;
    Canonical(again, after, true);
    EXPECT_EQ(after, before) << text << "\nwritten as\n" << written;
  };
  roundTrip(good);
  for (std::size_t n = 0; n <= good.size(); ++n) roundTrip(good.substr(0, n));
  std::mt19937 rng(174);
  for (int round = 0; round < 3000 && !::testing::Test::HasFatalFailure(); ++round) {
    std::string changed = good;
    for (int k = 0; k < 3; ++k) changed[rng() % changed.size()] = "<>/\"'&=!-?[] ;xa\xC3\r\n"[rng() % 20];
    roundTrip(changed);
  }
}

class DamagedFileCopies : public ::testing::Test {
 protected:
  void TearDown() override { wz::core::ClearDamagedFiles(); }
  std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
  std::wstring Wide(const std::string& name) const { return wz::misc::Utf8ToWide(Path(name)); }
  wz::test::TempFolder folder;
};

TEST_F(DamagedFileCopies, NumberedCopiesNeverReplaceOneAndTheSameDamageIsKeptOnce) {
  WriteAll(Path("f.xml.damaged-1"), "kept before");
  WriteAll(Path("f.xml"), "first damage");
  wz::core::DamagedFile kept = wz::core::KeepDamagedFile(Wide("f.xml"), L"is cut", L"Test", KeepBy::Copying);
  EXPECT_EQ(kept.keptAs, Wide("f.xml.damaged-2"));
  EXPECT_EQ(ReadAll(Path("f.xml")), "first damage");  // copied: the file stays in place
  EXPECT_EQ(ReadAll(Path("f.xml.damaged-2")), "first damage");
  // Found again before any write: the same copy.
  EXPECT_EQ(wz::core::KeepDamagedFile(Wide("f.xml"), L"is cut", L"Test", KeepBy::Copying).keptAs,
            Wide("f.xml.damaged-2"));
  EXPECT_FALSE(fs::exists(Path("f.xml.damaged-3")));
  // Other damage: the next number; moved, the path is free.
  WriteAll(Path("f.xml"), "second damage");
  EXPECT_EQ(wz::core::KeepDamagedFile(Wide("f.xml"), L"is cut", L"Test", KeepBy::Moving).keptAs,
            Wide("f.xml.damaged-3"));
  EXPECT_FALSE(fs::exists(Path("f.xml")));
  EXPECT_EQ(ReadAll(Path("f.xml.damaged-1")), "kept before");
  EXPECT_EQ(ReadAll(Path("f.xml.damaged-2")), "first damage");
  EXPECT_EQ(ReadAll(Path("f.xml.damaged-3")), "second damage");
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("f.xml")));
}

TEST_F(DamagedFileCopies, AFileLeftInPlaceIsNotWrittenUntilItReadsWhole) {
  WriteAll(Path("clip.xml"), "damaged");
  const wz::core::DamagedFile left = wz::core::KeepDamagedFile(Wide("clip.xml"), L"is cut", L"Test", KeepBy::Leaving);
  EXPECT_TRUE(left.keptAs.empty());
  EXPECT_EQ(ReadAll(Path("clip.xml")), "damaged");
  EXPECT_FALSE(fs::exists(Path("clip.xml.damaged-1")));
  EXPECT_FALSE(wz::core::MayWriteUserFile(Wide("clip.xml")));
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("other.xml")));
  wz::core::ForgetDamagedFile(Wide("clip.xml"));
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("clip.xml")));
}

TEST_F(DamagedFileCopies, AFileKeptBeforeWritingIsCopiedByTheFirstWriteOnly) {
  WriteAll(Path("s.xml.damaged-1"), "kept before");
  WriteAll(Path("s.xml"), "damaged");
  const wz::core::DamagedFile found =
      wz::core::KeepDamagedFile(Wide("s.xml"), L"is cut", L"Test", KeepBy::BeforeWriting);
  // Reading leaves it alone.
  EXPECT_TRUE(found.keptAs.empty());
  EXPECT_FALSE(fs::exists(Path("s.xml.damaged-2")));
  const std::wstring said = L"\"" + Wide("s.xml") + L"\" does not read whole. It is cut. ";
  EXPECT_EQ(wz::core::DescribeDamagedFile(found),
            said + L"What could be read of it is shown. Before the first save writes over it, it is kept aside "
                   L"under a numbered name.");
  EXPECT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
  // Found so again before any write: no news.
  wz::core::KeepDamagedFile(Wide("s.xml"), L"is cut", L"Test", KeepBy::BeforeWriting);
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());

  // The first write: refused while the copy cannot be made (no file may grow past 4 bytes), told.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool mayWrite = wz::core::MayWriteUserFile(Wide("s.xml"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(mayWrite);
  EXPECT_FALSE(fs::exists(Path("s.xml.damaged-2")));
  std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(wz::core::DescribeDamagedFile(told[0]), said + L"It could not be kept aside, so it is not saved over.");

  // Then it is copied under the next number, byte for byte, the earlier copy as it was; told.
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("s.xml")));
  EXPECT_EQ(ReadAll(Path("s.xml.damaged-2")), "damaged");
  EXPECT_EQ(ReadAll(Path("s.xml.damaged-1")), "kept before");
  EXPECT_EQ(ReadAll(Path("s.xml")), "damaged");  // the write replaces it
  told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(wz::core::DescribeDamagedFile(told[0]),
            said + L"It is kept as \"" + Wide("s.xml.damaged-2") +
                L"\" before being saved over with what could be read of it.");
  // Written again (the file not read since): no second copy, no news.
  WriteAll(Path("s.xml"), "what the first write wrote");
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("s.xml")));
  EXPECT_FALSE(fs::exists(Path("s.xml.damaged-3")));
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());

  // Found damaged again and then whole: the write that follows copies nothing.
  wz::core::KeepDamagedFile(Wide("s.xml"), L"is cut", L"Test", KeepBy::BeforeWriting);
  wz::core::ForgetDamagedFile(Wide("s.xml"));
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("s.xml")));
  EXPECT_FALSE(fs::exists(Path("s.xml.damaged-3")));
  // Gone before the write: nothing to keep, the write goes on.
  wz::core::KeepDamagedFile(Wide("gone.xml"), L"is cut", L"Test", KeepBy::BeforeWriting);
  EXPECT_TRUE(wz::core::MayWriteUserFile(Wide("gone.xml")));
  EXPECT_FALSE(fs::exists(Path("gone.xml.damaged-1")));
}

TEST_F(DamagedFileCopies, TheReportsAreToldOnceInOneBox) {
  wz::window::SetMessageBoxRecording(true);
  wz::window::TakeRecordedMessageBoxes();
  WriteAll(Path("a.xml"), "a");
  WriteAll(Path("b.xml"), "b");
  wz::core::KeepDamagedFile(Wide("a.xml"), L"is cut", L"Mine", KeepBy::Copying);
  wz::core::KeepDamagedFile(Wide("b.xml"), L"is cut", L"Other", KeepBy::Copying);
  const auto mine = [](const wz::core::DamagedFile& file) { return file.what == L"Mine"; };
  EXPECT_TRUE(wz::core::TellDamagedFiles(L"Title", mine));
  const auto boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"Title");
  EXPECT_EQ(boxes[0].text, L"\"" + Wide("a.xml") + L"\" does not read whole. It is cut. It is kept as \"" +
                               Wide("a.xml.damaged-1") + L"\".");
  // Told: not again, also when the same damage is found again; the other report is still there.
  wz::core::KeepDamagedFile(Wide("a.xml"), L"is cut", L"Mine", KeepBy::Copying);
  EXPECT_FALSE(wz::core::TellDamagedFiles(L"Title", mine));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
  EXPECT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
}

// A kept copy the user has removed since it was told is news when the same damage is kept again,
// though the new copy takes the same name.
TEST_F(DamagedFileCopies, AKeptCopyRemovedIsToldAgainWhenMadeAgain) {
  WriteAll(Path("a.xml"), "a");
  wz::core::KeepDamagedFile(Wide("a.xml"), L"is cut", L"Mine", KeepBy::Copying);
  ASSERT_EQ(wz::core::TakeDamagedFileReports().size(), 1u);
  ASSERT_TRUE(fs::remove(Path("a.xml.damaged-1")));
  const wz::core::DamagedFile again = wz::core::KeepDamagedFile(Wide("a.xml"), L"is cut", L"Mine", KeepBy::Copying);
  EXPECT_EQ(again.keptAs, Wide("a.xml.damaged-1"));
  EXPECT_EQ(ReadAll(Path("a.xml.damaged-1")), "a");
  const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].keptAs, Wide("a.xml.damaged-1"));
}

// The deepest nesting of round brackets in the text.
int BracketDepth(const std::wstring& text) {
  int depth = 0;
  int deepest = 0;
  for (wchar_t c : text) {
    if (c == L'(') deepest = std::max(deepest, ++depth);
    if (c == L')') --depth;
  }
  return deepest;
}

// The box names the damage in a plain sentence: whatever the reason (the parser's own words
// included), and whatever became of the file, no bracket opens inside another.
TEST(DamagedFiles, TheBoxNamesTheDamageWithoutNestedBrackets) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  const struct {
    const char* name;
    std::string text;
  } damages[] = {
      {"cut between two tags", head + "<a>\n\t<b/>\n"},
      {"cut inside a tag", head + "<a>\n\t<b x=\"1"},
      {"cut inside a comment", head + "<a>\n\t<!-- b -\n"},
      {"a bare & in text", head + "<a>this & that</a>"},
      {"an undefined entity", head + "<a>&nbsp;</a>"},
      {"a repeated attribute", head + "<a x=\"1\" x=\"2\"/>"},
  };
  wz::core::DamagedFile kept{L"saves/a.xml", L"Test", L"", L"/games/q5/saves/a.xml.damaged-1", KeepBy::Moving};
  wz::core::DamagedFile left{L"clips/a.xml", L"Test", L"", L"", KeepBy::Leaving};
  wz::core::DamagedFile pending{L"properties/a.xml", L"Test", L"", L"", KeepBy::BeforeWriting};
  wz::core::DamagedFile failed{L"properties/a.xml", L"Test", L"", L"", KeepBy::BeforeWriting, true};
  for (const auto& d : damages) {
    wz::core::CSettings tree;
    const std::wstring reason =
        wz::core::ParseUserXml(tree, d.text.data(), d.text.size(), wz::core::XmlDeclaration::Required);
    ASSERT_FALSE(reason.empty()) << d.name;
    for (wz::core::DamagedFile* file : {&kept, &left, &pending, &failed}) {
      file->reason = reason;
      const std::wstring box = wz::core::DescribeDamagedFile(*file);
      EXPECT_LE(BracketDepth(box), 1) << d.name << ": " << wz::misc::WideToUtf8(box);
      EXPECT_NE(box.find(L"does not read whole. It " + reason + L"."), std::wstring::npos)
          << d.name << ": " << wz::misc::WideToUtf8(box);
    }
  }
}

}  // namespace
