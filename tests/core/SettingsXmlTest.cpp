#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Bounded.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

using wz::core::CSettings;
using wz::core::CSettingsGroup;
using wz::core::ParseXmlBuffer;
using wz::core::XmlDeclaration;

namespace {

std::string Decl(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body; }
std::string DeclUtf8(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body; }

}  // namespace

TEST(SettingsXml, DeclarationRules) {
  struct {
    std::string xml;
    bool ok;
    int children;
    const char* why;
  } cases[] = {
      {"<settings a=\"1\"/>", true, 1, "well-formed without a declaration: read whole"},
      {"<settings a=\"1\"/><b/>", false, 0, "not well-formed: the first tag is taken as the declaration, without 'xml'"},
      {"<xmlroot/><a/>", true, 1, "a first tag containing 'xml' is consumed as the declaration"},
      {"no tag at all", false, 0, "no '>'"},
      {"", false, 0, "empty data"},
      {Decl("<a/><b/>"), true, 2, "two empty top-level elements"},
      {"<?xml" + std::string(300, ' ') + "?><a/>", false, 0, "declaration longer than the scanner allows"},
      {Decl(""), true, 0, "declaration only"},
  };
  for (auto& c : cases) {
    CSettings s;
    EXPECT_EQ(s.LoadXmlString(c.xml), c.ok) << c.why;
    EXPECT_EQ(s.EnumChildren(), c.children) << c.why;
  }
}

TEST(SettingsXml, Utf8OnlyWhereDeclared) {
  const std::string body = "<a v=\"caf\xC3\xA9\"/>";
  struct {
    std::string decl;
    bool utf8;
  } cases[] = {{"<?xml version=\"1.0\" encoding=\"utf-8\"?>", true},
               {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
               {"<?xml version=\"1.0\" encoding=\"Utf-8\"?>", false},
               {"<?xml version=\"1.0\"?>", false}};
  for (auto& c : cases) {
    CSettings s;
    ASSERT_TRUE(s.LoadXmlString(c.decl + body));
    // Both readings keep the value; the narrow code page is UTF-8 here, so the text is the same.
    EXPECT_EQ(s.GetChild(L"a").GetValue(L"v"), L"caf\u00E9") << c.decl;
  }
  // Bytes that are not UTF-8 survive a round trip unchanged.
  CSettings s;
  ASSERT_TRUE(s.LoadXmlString(Decl("<a v=\"caf\xE9\"/>")));
  EXPECT_EQ(wz::misc::WideToAnsi(s.GetChild(L"a").GetValue(L"v")), "caf\xE9");
}

// A declared single-byte encoding, under any of its names and in any case, is read as declared
// by the game's reading and the rule for user files alike; a declared UTF-8 or UTF-16 and none as
// UTF-8. The tree holds the text, so what is written of it is UTF-8. A file in an encoding that
// is not read is not read at all: nothing of it is taken for what it is not.
TEST(SettingsXml, DeclaredEncodingsAreRead) {
  const auto declared = [](const std::string& name, const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"" + name + "\"?>\n<a v=\"" + value + "\"><!-- " + value + " --></a>";
  };
  const std::string latin1 = "\xC9lo\xEFse";      // Éloïse in ISO-8859-1, windows-1252 and ISO-8859-15
  const std::string utf8 = "\xC3\x89lo\xC3\xAFse";  // and in UTF-8
  const struct {
    const char* why;
    std::string xml;
    std::wstring value;  // empty: not read at all
  } cases[] = {
      {"ISO-8859-1", declared("ISO-8859-1", latin1), L"\u00C9lo\u00EFse"},
      {"iso-8859-1, single quotes",
       "<?xml version='1.0' encoding = 'iso-8859-1'?>\n<a v=\"" + latin1 + "\"><!-- " + latin1 + " --></a>",
       L"\u00C9lo\u00EFse"},
      {"latin1", declared("latin1", latin1), L"\u00C9lo\u00EFse"},
      {"ISO_8859-1", declared("ISO_8859-1", latin1), L"\u00C9lo\u00EFse"},
      {"L1", declared("L1", latin1), L"\u00C9lo\u00EFse"},
      {"CP819", declared("CP819", latin1), L"\u00C9lo\u00EFse"},
      {"windows-1252", declared("windows-1252", latin1 + " \x80 \x93\x94"), L"\u00C9lo\u00EFse \u20AC \u201C\u201D"},
      {"Windows-1252", declared("Windows-1252", latin1), L"\u00C9lo\u00EFse"},
      {"cp1252", declared("cp1252", "\x80"), L"\u20AC"},
      {"ISO-8859-15", declared("ISO-8859-15", latin1 + " \xA4"), L"\u00C9lo\u00EFse \u20AC"},
      {"latin9", declared("latin9", "\xA4\xBD"), L"\u20AC\u0153"},
      {"ISO-8859-2", declared("ISO-8859-2", "\xA3\xF3" "d\xBC"), L"\u0141\u00F3d\u017A"},
      {"US-ASCII", declared("US-ASCII", "&#xC9;lo&#xEF;se"), L"\u00C9lo\u00EFse"},
      {"UTF-8", declared("UTF-8", utf8), L"\u00C9lo\u00EFse"},
      {"utf8", declared("utf8", utf8), L"\u00C9lo\u00EFse"},
      {"no declaration", "<a v=\"" + utf8 + "\"/>", L"\u00C9lo\u00EFse"},
      {"no encoding declared", "<?xml version=\"1.0\"?>\n<a v=\"" + utf8 + "\"/>", L"\u00C9lo\u00EFse"},
      {"an encoding no converter knows", declared("x-user-defined-7", latin1), L""},
      {"a multi-byte encoding", declared("Shift_JIS", "\x82\xA0"), L""},
      {"an encoding that shifts", declared("UTF-7", "+AMk-lo"), L""},
      {"an encoding that is no ASCII", declared("EBCDIC-US", "a"), L""},
      {"a name with converter options", declared("latin1//TRANSLIT", latin1), L""},
  };
  for (const auto& c : cases) {
    CSettings game;
    EXPECT_EQ(ParseXmlBuffer(game, c.xml.data(), c.xml.size()), !c.value.empty()) << c.why;
    CSettings user;
    bool parsed = false;
    const std::wstring damage =
        wz::core::ParseUserXml(user, c.xml.data(), c.xml.size(), XmlDeclaration::Required, &parsed);
    if (c.value.empty()) {
      EXPECT_EQ(damage.rfind(L"is in the encoding \"", 0), 0u) << c.why << ": " << wz::misc::WideToUtf8(damage);
      EXPECT_FALSE(parsed) << c.why;
      EXPECT_TRUE(game.GetChildren().empty()) << c.why;
      EXPECT_TRUE(user.GetChildren().empty()) << c.why;
      EXPECT_TRUE(user.GetTexts().empty()) << c.why;
      continue;
    }
    EXPECT_EQ(game.GetChild(L"a").GetValue(L"v"), c.value) << c.why;
    EXPECT_EQ(damage, L"") << c.why;
    EXPECT_EQ(user.GetChild(L"a").GetValue(L"v"), c.value) << c.why;
    const auto& texts = user.GetChild(L"a").GetTexts();
    // The comment as read (references stand in it as written).
    if (c.xml.find("<!--") != std::string::npos && c.xml.find('&') == std::string::npos) {
      ASSERT_EQ(texts.size(), 1u) << c.why;
      EXPECT_EQ(texts[0].text, L" " + c.value + L" ") << c.why;
    }
  }
  // A byte the declared set leaves undefined is no character of the file: damage, told as such.
  const std::string undefined = declared("windows-1252", "a\x81" "b");
  CSettings user;
  EXPECT_EQ(wz::misc::WideToUtf8(wz::core::ParseUserXml(user, undefined.data(), undefined.size(),
                                                       XmlDeclaration::Required))
                .rfind("is not well-formed XML: not well-formed (invalid token) on line 2", 0),
            0u);
}

TEST(SettingsXml, ElementsAttributesAndContent) {
  CSettings s;
  ASSERT_TRUE(s.LoadXmlString(DeclUtf8(
      "<!-- a comment with > and <tags/> inside -->\n"
      "<root a=\"1\" b='two' a=\"dup\">\n"
      "  some text that adds nothing\n"
      "  <font-size v=\"9\"/>\n"
      "  <child q=\"it's\" r='say \"hi\"'/>\n"
      "  <list><named_object name=\"red\"><colour rgb=\"255 0 0\"/></named_object></list>\n"
      "</root>\n")));
  ASSERT_EQ(s.EnumChildren(), 1);
  const CSettingsGroup& root = s.GetChild(L"root");
  EXPECT_EQ(root.EnumAttributes(), 3);
  EXPECT_EQ(root.GetValue(L"a"), L"1");  // the first of two wins
  EXPECT_EQ(root.GetValue(L"b"), L"two");
  // A hyphen ends the element name; the rest of the tag is scanned as attributes, so "size"
  // becomes an attribute that takes the next quoted value.
  EXPECT_EQ(root.GetChild(L"font").GetValue(L"size"), L"9");
  EXPECT_FALSE(root.GetChild(L"font").IsValue(L"v"));
  // A value ends only at the kind of quote that opened it.
  EXPECT_EQ(root.GetChild(L"child").GetValue(L"q"), L"it's");
  EXPECT_EQ(root.GetChild(L"child").GetValue(L"r"), L"say \"hi\"");
  // "named_object" makes no group; its children are found under its name.
  const CSettingsGroup& list = root.GetChild(L"list");
  EXPECT_EQ(list.EnumChildren(), 1);
  EXPECT_EQ(list.GetFirstChild().GetId(), L"colour");
  EXPECT_EQ(list.GetNamedChild(L"red").GetValue(L"rgb"), L"255 0 0");
  EXPECT_EQ(root.GetChildRef(L"named_object", true), nullptr);
}

// The loader keeps recent element and attribute names by their bytes: many names, some differing
// only in their last bytes, each come back as written.
TEST(SettingsXml, ManyNamesEachReadAsWritten) {
  std::string body = "<root>";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    body += "<e" + n + " a" + n + "=\"" + n + "\" b" + n + "x=\"x" + n + "\" a" + std::to_string(i % 7) + "=\"seven\"/>";
  }
  CSettings s;
  ASSERT_TRUE(s.LoadXmlString(DeclUtf8(body + "</root>")));
  const CSettingsGroup& root = s.GetChild(L"root");
  ASSERT_EQ(root.EnumChildren(), 400);
  int i = 0;
  for (const auto& child : root.GetChildren()) {
    const std::wstring n = std::to_wstring(i);
    ASSERT_EQ(child->GetId(), L"e" + n);
    ASSERT_EQ(child->EnumAttributes(), 3);
    EXPECT_EQ(child->GetAttribute(0), L"a" + n);
    EXPECT_EQ(child->GetAttribute(1), L"b" + n + L"x");
    EXPECT_EQ(child->GetAttribute(2), L"a" + std::to_wstring(i % 7));
    EXPECT_EQ(child->GetAttributes()[0].value.Get(), n);
    EXPECT_EQ(child->GetAttributes()[1].value.Get(), L"x" + n);
    EXPECT_EQ(child->GetAttributes()[2].value.Get(), L"seven");
    ++i;
  }
}

TEST(SettingsXml, EntityDecoding) {
  struct {
    const char* raw;
    std::wstring expected;
  } cases[] = {
      {"a&amp;b", L"a&b"},
      {"&lt;&gt;&quot;&apos;", L"<>\"'"},
      {"line&#x0A;feed", L"line\nfeed"},
      {"&#x1F;", std::wstring(1, wchar_t(31))},
      {"&#x41;", L"A"},
      {"&#x4a;", L"J"},
      {"&unknown; &", L"&unknown; &"},  // kept literally
      {"tail&#x4", L"tail&#x4"},        // too short: no read past the value
  };
  for (auto& c : cases) {
    CSettings s;
    ASSERT_TRUE(s.LoadXmlString(Decl(std::string("<e v=\"") + c.raw + "\"/>"))) << c.raw;
    EXPECT_EQ(s.GetChild(L"e").GetValue(L"v"), c.expected) << c.raw;
  }
}

TEST(SettingsXml, NamedObjectEdges) {
  CSettings s;
  // At the top level the children attach to the target; without a name they get no key;
  // nested named objects use the nearest real group and the innermost name.
  ASSERT_TRUE(s.LoadXmlString(Decl("<named_object name=\"top\"><a/></named_object>"
                                   "<g><NAMED_OBJECT><b/></NAMED_OBJECT>"
                                   "<named_object name=\"outer\"><named_object name=\"inner\"><c/></named_object></named_object></g>")));
  EXPECT_EQ(s.GetNamedChild(L"top").GetId(), L"a");
  const CSettingsGroup& g = s.GetChild(L"g");
  EXPECT_EQ(g.EnumChildren(), 2);
  EXPECT_EQ(g.GetNamedChild(L"inner").GetId(), L"c");
  EXPECT_EQ(g.GetNamedChildRef(L"outer"), nullptr);
}

TEST(SettingsXml, IrregularitiesAfterTheDeclarationKeepWhatWasRead) {
  CSettings s;
  // Mismatched end tags and a stray "/" are scanned through; a processing instruction is passed
  // over, as expat does.
  const std::string xml = Decl("<a><b></c><d/></a><?pi x=\"1\"?><e / f=\"1\"><g/>");
  int scan = wz::core::kXmlScanFailed;
  EXPECT_TRUE(ParseXmlBuffer(s, xml.data(), xml.size(), XmlDeclaration::Required, &scan));
  EXPECT_EQ(scan, wz::core::kXmlScanStopped);  // the stop is told apart from a complete scan
  EXPECT_EQ(s.GetChild(L"a").EnumChildren(), 2);
  EXPECT_EQ(s.GetChildRef(L"pi", true), nullptr);
  EXPECT_NE(s.GetChildRef(L"e"), nullptr);
  EXPECT_EQ(s.GetChildRef(L"g", true), nullptr);  // the scan stopped at the stray "/"
}

// The scanner's own verdicts (ScanXmlBuffer; ParseXmlBuffer hands it only what expat does not read
// whole).
TEST(SettingsXml, TheScanTellsHowFarItRead) {
  const struct {
    std::string xml;
    int scan;
    int elements;  // read, at every depth
  } cases[] = {
      {Decl("<a><b/></a>"), wz::core::kXmlScanComplete, 2},
      {Decl("<a><b/></a>\n<!-- end -->\n"), wz::core::kXmlScanComplete, 2},
      {Decl("<a><b/><c/>"), wz::core::kXmlScanUnclosed, 3},  // cut short between two tags
      {Decl("<a><b/></a><c>"), wz::core::kXmlScanUnclosed, 3},
      {Decl("<a><b / x=\"1\"/><c/></a>"), wz::core::kXmlScanStopped, 2},
      {Decl("<a><b x=\"1\""), wz::core::kXmlScanFailed, 0},
      {Decl("<a>\r\n\t<b/> </a>\n"), wz::core::kXmlScanComplete, 2},
      {Decl("<a>text<b/></a>"), wz::core::kXmlScanIrregular, 2},
      {Decl("<a><b/></a>x"), wz::core::kXmlScanIrregular, 2},  // a tag that lost its "<" is text too
      {Decl("<a>text<b/>"), wz::core::kXmlScanUnclosed, 2},
      {Decl("<a x = \"1\"\ty='2'/>"), wz::core::kXmlScanComplete, 1},
      {Decl("<a x=y=\"1\"/>"), wz::core::kXmlScanIrregular, 1},   // an "=" too many
      {Decl("<a x \"1\"/>"), wz::core::kXmlScanIrregular, 1},     // no "="
      {Decl("<a x y=\"1\"/>"), wz::core::kXmlScanIrregular, 1},   // a name without its value
      {Decl("<a x=\"1\"y=\"2\"/>"), wz::core::kXmlScanIrregular, 1},  // no spacing between attributes
      {Decl("<a x=\"1\" ;/>"), wz::core::kXmlScanIrregular, 1},
      {Decl("<a x=\"<b/>\"/>"), wz::core::kXmlScanIrregular, 1},
      {Decl("< a/>"), wz::core::kXmlScanIrregular, 1},
      {Decl("<a><b></c></a>"), wz::core::kXmlScanIrregular, 2},  // an end tag naming another element
      {Decl("<a><b></b-\n<c/></a>"), wz::core::kXmlScanIrregular, 2},  // an end tag swallowing a tag
      {Decl("<a><b></b ></a >"), wz::core::kXmlScanComplete, 2},
      // A document type (its subset may hold ">"), instructions and CDATA sections (markup inside)
      // are passed over whole.
      {Decl("<!DOCTYPE a [<!ENTITY e \"x>y\"><!-- ]> --><?p ]>?>]>\n<a><b/></a>"), wz::core::kXmlScanComplete, 2},
      {Decl("<?pi <x/>?>\n<a><?q <c/> ?><b/></a>"), wz::core::kXmlScanComplete, 2},
      {Decl("<a><![CDATA[ <c/> & </a> ]]><b/></a>"), wz::core::kXmlScanComplete, 2},
      {Decl("<a><![CDATA[ <c/>"), wz::core::kXmlScanFailed, 0},
      {Decl("<!DOCTYPE a [ <b/>"), wz::core::kXmlScanFailed, 0},
      {Decl("<a><?pi <b/>"), wz::core::kXmlScanFailed, 0},
  };
  for (const auto& c : cases) {
    CSettings s;
    int scan = -1;
    EXPECT_EQ(wz::core::ScanXmlBuffer(s, c.xml.data(), c.xml.size(), XmlDeclaration::Required, &scan),
              c.scan != wz::core::kXmlScanFailed)
        << c.xml;
    EXPECT_EQ(scan, c.scan) << c.xml;
    int elements = 0;
    std::vector<const CSettingsGroup*> open{&s};
    while (!open.empty()) {
      const CSettingsGroup* group = open.back();
      open.pop_back();
      for (const auto& child : group->GetChildren()) {
        ++elements;
        open.push_back(child.get());
      }
    }
    EXPECT_EQ(elements, c.elements) << c.xml;
  }
}

TEST(SettingsXml, FailuresLeaveTheTargetUnchanged) {
  struct {
    std::string xml;
    const char* why;
  } cases[] = {
      {Decl("<a/></a>"), "end tag with nothing open"},
      {Decl("<a><b x=\"1"), "ends inside a value"},
      {Decl("<a><b x=\"1\""), "ends inside a tag"},
      {Decl("<a><!-- open comment"), "ends inside a comment"},
      {Decl("<a></a"), "ends inside an end tag"},
      {Decl("<a><"), "ends after '<'"},
      {Decl("<a x=\"1\"/"), "ends after '/'"},
  };
  for (auto& c : cases) {
    CSettings s;
    ASSERT_TRUE(s.LoadXmlString(Decl("<kept k=\"v\"/>")));
    EXPECT_FALSE(s.LoadXmlString(c.xml)) << c.why;
    EXPECT_EQ(s.EnumChildren(), 1) << c.why;
    EXPECT_EQ(s.GetFirstChild().GetId(), L"kept") << c.why;
  }
}

TEST(SettingsXml, NestingDepthIsBounded) {
  auto nested = [](int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<n>";
    for (int i = 0; i < depth; ++i) xml += "</n>";
    return Decl(xml);
  };
  CSettings ok;
  EXPECT_TRUE(ok.LoadXmlString(nested(wz::core::kXmlMaxDepth)));
  EXPECT_TRUE(ok.GetChildRef(L"n") != nullptr);
  CSettings deep;
  EXPECT_FALSE(deep.LoadXmlString(nested(wz::core::kXmlMaxDepth + 1)));
  EXPECT_EQ(deep.EnumChildren(), 0);
  CSettings veryDeep;
  EXPECT_FALSE(veryDeep.LoadXmlString(nested(100000)));
}

// Outside data never crashes or over-reads the loader (run under AddressSanitizer).
TEST(SettingsXml, CorruptDataIsRefusedCleanly) {
  const std::string valid = DeclUtf8(
      "<!DOCTYPE Game [<!ENTITY e \"&#x41;&amp;\"><!ENTITY f \"&e;&e;\">]><?pi x?>"
      "<Game a=\"1\" b='x &amp; y &f;'><named_object name=\"k\"><c v=\"&#x41;\"/></named_object>"
      "<!-- c --><![CDATA[ <z> ]]>t&e;<d/></Game>");
  // Also comments before the declaration, a declared single-byte encoding and one not read.
  const std::string documents[] = {
      valid,
      "<!-- \xC9 -->\n\n<!-- b -->" + valid.substr(0, valid.find("?>")) +
          " encoding=\"windows-1252\"?>\n<Game a=\"\xC9\x80\x81\"><!-- \x93 --><d b='&#xE9;'/>\xFF</Game>",
      "<?xml version='1.0' encoding='Shift_JIS'?>\n<Game a=\"\x82\xA0\"/>",
  };
  const auto parse = [](const std::vector<char>& bytes) {
    CSettings s;
    s.ParseXmlBuffer(bytes.data(), bytes.size());
    CSettings user;
    wz::core::ParseUserXml(user, bytes.data(), bytes.size(), XmlDeclaration::Required);
  };
  std::mt19937 rng(12345);
  for (const std::string& document : documents) {
    // Every truncation.
    for (std::size_t n = 0; n <= document.size(); ++n) {
      std::string cut = document.substr(0, n);  // its own allocation, so ASan sees any over-read
      parse(std::vector<char>(cut.begin(), cut.end()));
    }
    // Random byte flips.
    for (int round = 0; round < 1000; ++round) {
      std::vector<char> bytes(document.begin(), document.end());
      for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = "<>/\"'&=!-? a\xC3\x80"[rng() % 15];
      parse(bytes);
    }
  }
  // Random garbage.
  for (int round = 0; round < 1000; ++round) {
    std::vector<char> bytes(rng() % 300);
    for (auto& b : bytes) b = static_cast<char>(rng());
    parse(bytes);
  }
  // A 10 MB single-line file.
  std::string big = Decl("<a v=\"");
  big.append(10u << 20, 'x');
  big += "\"/>";
  CSettings s;
  EXPECT_TRUE(s.LoadXmlString(big));
  EXPECT_EQ(s.GetChild(L"a").GetValue(L"v").size(), 10u << 20);
  std::string unterminated = Decl("<a v=\"") + std::string(10u << 20, 'y');
  EXPECT_FALSE(s.LoadXmlString(unterminated));
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir = std::filesystem::temp_directory_path() /
            ("settings_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Dir / "properties");
  }
  void TearDown() override { std::filesystem::remove_all(m_Dir); }
  std::filesystem::path Write(const std::string& relative, const std::string& content) {
    auto path = m_Dir / relative;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path m_Dir;
};

TEST_F(SettingsFileTest, LoadXmlAddsOneChildPerFile) {
  Write("properties/gui.xml", Decl("<GUI><window id=\"main\"/></GUI>"));
  Write("properties/constants.xml", Decl("<Constants lives=\"3\"/>"));
  Write("properties/empty.xml", "");
  CSettings root;
  // Paths written with "\" as the data does are opened too.
  EXPECT_TRUE(root.LoadXml(wz::misc::AnsiToWide((m_Dir / "properties").string()) + L"\\gui.xml"));
  EXPECT_TRUE(root.LoadXml(wz::misc::AnsiToWide((m_Dir / "properties/constants.xml").string())));
  EXPECT_FALSE(root.LoadXml(wz::misc::AnsiToWide((m_Dir / "properties/empty.xml").string())));
  EXPECT_FALSE(root.LoadXml(wz::misc::AnsiToWide((m_Dir / "properties/missing.xml").string())));
  EXPECT_FALSE(root.LoadXml(wz::misc::AnsiToWide((m_Dir / "properties").string())));  // a folder
  EXPECT_EQ(root.EnumChildren(), 2);
  EXPECT_EQ(root.GetChild(L"GUI").GetChild(L"window").GetValue(L"id"), L"main");
  EXPECT_EQ(root.GetChild(L"Constants").GetIntValue(L"lives"), 3);
}

TEST_F(SettingsFileTest, RelativePathsResolveAgainstTheCurrentFolder) {
  Write("game.xml", Decl("<Game product=\"q5\"/>"));
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(m_Dir);
  CSettings root;
  bool ok = root.LoadXml(L"game.xml");
  std::wstring absolute = wz::core::MakeAbsolutePath(L"game.xml");
  std::filesystem::current_path(old);
  EXPECT_TRUE(ok);
  EXPECT_EQ(root.GetChild(L"Game").GetValue(L"product"), L"q5");
  EXPECT_EQ(absolute, wz::misc::AnsiToWide((m_Dir / "game.xml").string()));
  EXPECT_EQ(wz::core::MakeAbsolutePath(L"/abs/path.xml"), L"/abs/path.xml");
}

TEST_F(SettingsFileTest, MaskLoadersCollectDefinitions) {
  std::filesystem::create_directories(m_Dir / "properties/particles");
  Write("properties/particles/b.xml", Decl("<Particles><p id=\"b1\"/><p id=\"b2\"/></Particles>"));
  Write("properties/particles/a.xml", Decl("<Particles><p id=\"a1\"/></Particles>"));
  Write("properties/particles/other.xml", Decl("<Other><p id=\"x\"/></Other>"));
  Write("properties/particles/notes.txt", "not xml");
  const std::wstring dir = wz::misc::AnsiToWide(m_Dir.string());

  auto found = wz::core::FindFilesByMask(dir + L"\\properties\\particles\\*.xml");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].find(L"a.xml"), std::wstring::npos);  // stable, sorted order

  CSettings root;
  ASSERT_TRUE(wz::core::LoadXmlFiles(root, dir + L"\\properties\\particle.xml",
                                     dir + L"\\properties\\particles\\*.xml", L"Particles", L"Particles", true));
  const CSettingsGroup& group = root.GetChild(L"Particles");
  ASSERT_EQ(group.EnumChildren(), 3);  // the "Other" root is not collected
  EXPECT_EQ(group.GetFirstChild().GetValue(L"id"), L"a1");
  EXPECT_EQ(group.GetFirstChild().GetNextSibling().GetValue(L"id"), L"b1");

  // The first mask wins when it finds files.
  Write("properties/particle.xml", Decl("<Particles><p id=\"single\"/></Particles>"));
  CSettings root2;
  wz::core::LoadXmlFiles(root2, dir + L"/properties/particle.xml", dir + L"/properties/particles/*.xml", L"Particles",
                         L"Particles", true);
  EXPECT_EQ(root2.GetChild(L"Particles").EnumChildren(), 1);
  CSettings none;
  EXPECT_FALSE(wz::core::LoadXmlFromMasks(none, dir + L"/nothing/*.xml", dir + L"/none.xml"));
}

TEST_F(SettingsFileTest, LoadXmlLogsLoadingAndFailure) {
  wz::test::LogCapture log;
  Write("good.xml", Decl("<Good/>"));
  Write("bad.xml", "<settings/><b/>");  // no declaration, and not well-formed
  const std::wstring good = wz::misc::AnsiToWide((m_Dir / "good.xml").string());
  const std::wstring bad = wz::misc::AnsiToWide((m_Dir / "bad.xml").string());
  CSettings root;
  EXPECT_TRUE(root.LoadXml(good));
  EXPECT_FALSE(root.LoadXml(bad));
  EXPECT_TRUE(log.Contains(L"core", 0, L"CSettings::LoadXml loading " + good));
  EXPECT_FALSE(log.ContainsText(L"CSettings::LoadXml failed on file " + good));
  EXPECT_TRUE(log.Contains(L"core", 0, L"CSettings::LoadXml loading " + bad));
  EXPECT_TRUE(log.Contains(L"core", 30, L"CSettings::LoadXml failed on file " + bad));
  EXPECT_EQ(root.EnumChildren(), 1);
}

TEST_F(SettingsFileTest, AFileCutShortWhileItLoadsIsAReadError) {
  // A second thread truncates the file as soon as the loader opens it, so the cut lands while
  // the loader reads its 32 MB: a failure and a log line, never a signal.
  std::string big = Decl("<Big v=\"");
  big.append(32u << 20, 'x');
  big += "\"/>";
  const auto path = Write("big.xml", big);
  const std::wstring wide = wz::misc::AnsiToWide(path.string());
  for (const std::uintmax_t cutTo : {std::uintmax_t{0}, std::uintmax_t{4096}, std::uintmax_t{big.size() / 2}}) {
    SCOPED_TRACE("cut to " + std::to_string(cutTo));
    Write("big.xml", big);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    wz::test::BoundedThread cutter("the thread that cuts the file", [&] {
      pollfd wait{watch, POLLIN, 0};
      if (::poll(&wait, 1, 10000) == 1) std::filesystem::resize_file(path, cutTo);
    });
    wz::test::LogCapture log;
    CSettings root;
    const bool ok = root.LoadXml(wide);
    cutter.Join();
    ::close(watch);
    EXPECT_EQ(std::filesystem::file_size(path), cutTo);
    EXPECT_FALSE(ok);
    EXPECT_EQ(root.EnumChildren(), 0);
    EXPECT_TRUE(log.Contains(L"core", 30, L"CSettings::LoadXml failed on file " + wide));
  }
}
