/*
 * Checks that the text built by CXmlWriter and the functions around it is XML that gives back the
 * values put in. Values become attribute text through the ToText and EscapeXml functions;
 * CXmlElement objects write tags and attributes into the chunks of one shared CXmlWriter, nested
 * by scope, and the result is copied from memory or saved to a file. A second group of writers
 * puts single attributes straight onto a C stream. The last two tests parse a text edited by hand,
 * copy its comments out, and put them back into newly written text. Order matters in both halves:
 * a child element ends before its parent or its next sibling, and moves are applied to the copied
 * comments before these go back.
 */
#include "framework/core/XmlWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;
using namespace wz::misc;
using wz::graphics::Color;

namespace {

// Gives the text as the writer holds it in memory, where lines end in a bare LF; SaveToFile is
// what turns these into CR LF.
std::string Contents(const CXmlWriter& w) {
  char* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_TRUE(w.CopyToBuffer(buffer, size));
  std::string s(buffer, size);
  // CopyToBuffer hands its buffer over to the caller, who releases it with free, not delete. The
  // string above has already taken its own copy by then.
  std::free(buffer);
  return s;
}

// Opens in binary mode so that CR LF pairs and raw UTF-8 bytes reach the comparison unchanged. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder of its own for one test, removed with its contents when the object goes out of scope.
// Files in it should be closed by then, so tests declare it before whatever uses it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "wz_xml_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_Path = mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code is used because a throw from a destructor would end the
    // whole test run; a folder that cannot be removed is simply left behind.
    fs::remove_all(m_Path, ec);
  }
  const fs::path& Path() const { return m_Path; }

 private:
  fs::path m_Path;
};

}  // namespace

// A whole number is written without decimals, any other with exactly three. The choice is made on
// the value and not on its rounded text: 1.0001 is not whole, so it becomes "1.000" and not "1",
// and 0.0004 becomes "0.000". The value 1e10 is whole but beyond a 32-bit int, and still comes out
// in full.
TEST(XmlFormat, FloatPrecisionRule) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {2.0f, "2"},       {0.5f, "0.500"},   {1.0001f, "1.000"},     {-0.25f, "-0.250"}, {0.0f, "0"},
      {-2.0f, "-2"},     {5.0f, "5"},       {123456.0f, "123456"},  {0.0004f, "0.000"}, {1e10f, "10000000000"},
      {-1.5f, "-1.500"}, {2.9999f, "3.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
    // The expected precision is read off the expected text: no point means 0 digits, a point means
    // 3.
    EXPECT_EQ(GetFloatPrecision(c.value), std::string(c.text).find('.') == std::string::npos ? 0 : 3) << c.value;
  }
  // FormatFloat3 does not follow the whole number rule: it keeps its three decimals even for 2.
  EXPECT_EQ(FormatFloat3(2.0f), L"2.000");
}

// Composite values are their parts joined by single spaces, and each part follows the number rule
// by itself, so one vector can mix "1" and "0.500".
TEST(XmlFormat, CompositeValues) {
  EXPECT_EQ(IntToText(-7), "-7");
  EXPECT_EQ(BoolToText(true), "true");
  EXPECT_EQ(BoolToText(false), "false");
  EXPECT_EQ(VectorToText(Vector<float>(1.0f, 0.5f)), "1 0.500");
  EXPECT_EQ(IntVectorToText(Vector<int>(-3, 4)), "-3 4");
  EXPECT_EQ(Float4ToText(Rect<float>(1.0f, 2.5f, 30.0f, -0.25f)), "1 2.500 30 -0.250");
  const Poly<4> quad = Poly4FromPoints(Vector<float>(0, 0), Vector<float>(10.5f, 0), Vector<float>(10.5f, 5),
                                       Vector<float>(0, 5));
  EXPECT_EQ(Float8ToText(quad), "0 0 10.500 0 10.500 5 0 5");
  // A colour is its 32-bit value with alpha in the top byte, then red, green and blue, printed as
  // a signed number. Opaque red is 0xFFFF0000, which as a signed int is -65536. With alpha 0 the
  // value stays positive: 0x00010203 is 65536 + 512 + 3 = 66051.
  EXPECT_EQ(ColorToText(Color(255, 0, 0, 255)), "-65536");
  EXPECT_EQ(ColorToText(Color(1, 2, 3, 0)), "66051");
}

// Under a locale with a decimal comma, printf-style formatting would give "0,500". The files must
// read the same on every machine, so the point has to stay whatever locale is set.
TEST(XmlFormat, NumbersIgnoreTheLocale) {
  wz::test::DecimalCommaLocale comma;
  // Such a locale may not be installed on the machine; the test is then skipped, as passing under
  // a point locale would prove nothing.
  if (!comma.IsActive()) GTEST_SKIP() << "no decimal-comma locale";
  EXPECT_EQ(FloatToText(2.0f), "2");
  EXPECT_EQ(FloatToText(0.5f), "0.500");
  EXPECT_EQ(FloatToText(1.0001f), "1.000");
  EXPECT_EQ(FloatToText(-0.25f), "-0.250");
  EXPECT_EQ(VectorToText(Vector<float>(0.5f, 1.25f)), "0.500 1.250");
  EXPECT_EQ(FormatFloat3(0.5f), L"0.500");
}

TEST(XmlFormat, Escaping) {
  // Line feed, tab and carriage return are written as character references because an XML reader
  // turns the bare characters in an attribute into spaces. Bad input gives one U+FFFD for each
  // byte, not for each sequence: the overlong pair C0 AF gives two, the surrogate ED A0 80 gives
  // three. Some literals are split, as in "a\xFF" "b", since the b would otherwise be read as a
  // further hex digit.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      // What XML 1.0 cannot hold becomes U+FFFD: other control characters, bytes that are not UTF-8
      // (a stray byte, an overlong form, a surrogate, a cut sequence), U+FFFE.
      {"line\nfeed\ttab\r\x01", "line&#x0A;feed&#x09;tab&#x0D;\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xC3", "x\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.in), c.out);
  EXPECT_EQ(EscapeXmlWide(L"x\n&\u00E9"), "x&#x0A;&amp;\xC3\xA9");
  // The Ansi variant takes UTF-8 bytes too: the two bytes of the accented letter pass through
  // unchanged.
  EXPECT_EQ(EscapeXmlAnsi("<\xC3\xA9>"), "&lt;\xC3\xA9&gt;");
  // Long texts are converted whole.
  const std::wstring longText(200000, L'\u00E9');
  // The letter takes two bytes in UTF-8, so 200000 characters must give 400000 bytes; a smaller
  // size would mean the text was cut.
  EXPECT_EQ(EscapeXmlWide(longText).size(), 400000u);
  // Narrowing with the ANSI code page and widening as UTF-8 gives the same text back, which holds
  // only while both code pages mean UTF-8 here.
  EXPECT_EQ(ToWide(ToNarrow(longText, kCodePageAnsi), kCodePageUtf8), longText);
}

TEST(XmlWriter, ElementOutput) {
  // The false leaves out the XML declaration, so the expected text starts at the root.
  CXmlWriter w(false);
  {
    CXmlElement root(&w, "root");
    root.Attr("a", 1);
    // Creating a child ends the start tag of its parent, which is why root is written with ">" and
    // child, which has nothing inside, with "/>".
    CXmlElement child(&root, "child");
    // Flush closes an element early, and the child has to be closed before the root. Had the
    // element not remembered that it is closed, the second calls or the destructors would write a
    // second end tag.
    child.Flush();
    child.Flush();  // a second flush writes nothing
    root.Flush();
    root.Flush();
  }  // the destructors do not close again
  EXPECT_EQ(Contents(w), "<root a=\"1\" >\n<child />\n</root>\n");
}

TEST(XmlWriter, AttributeForms) {
  CXmlWriter w(true);
  {
    // Nothing calls Flush here: the end of the scope closes the element.
    CXmlElement e(&w, "e");
    // Only the wide overload escapes. A caller that passes narrow text has to escape it first, or
    // markup characters such as the "<" here land in the file as they are.
    e.Attr("narrow", "a<b");  // narrow text is written as it is
    e.Attr("wide", L"line\nand & \u00E9");
    e.Attr("f", 0.5f);
    e.Attr("d", 2.0);
    e.Attr("i", -3);
    e.Attr("b", true);
    e.Attr("v", Vector<float>(1.5f, 2.0f));
    e.Attr("iv", Vector<int>(4, 5));
    e.Attr("r", Rect<float>(0, 0, 10, 0.5f));
    e.Attr("c", Color(255, 0, 0, 255));
  }
  EXPECT_EQ(Contents(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<e narrow=\"a<b\" wide=\"line&#x0A;and &amp; \xC3\xA9\" f=\"0.500\" d=\"2\" i=\"-3\" b=\"true\" "
            "v=\"1.500 2\" iv=\"4 5\" r=\"0 0 10 0.500\" c=\"-65536\" />\n");
}

TEST(XmlWriter, ChunkBoundaries) {
  CXmlWriter w(false);
  const std::string block(CXmlWriter::kChunkSize, 'x');
  w.Write(block.c_str());
  // A chunk filled to its last byte does not bring a new one: the second chunk appears only when a
  // further byte arrives. GetUsed counts the bytes of the last chunk alone, hence 1 after the "y".
  EXPECT_EQ(w.GetChunkCount(), 1u);
  EXPECT_EQ(w.GetUsed(), CXmlWriter::kChunkSize);
  w.Write("y", 1);
  EXPECT_EQ(w.GetChunkCount(), 2u);
  EXPECT_EQ(w.GetUsed(), 1u);
  EXPECT_EQ(Contents(w), block + "y");

  // A write that straddles chunks is split without loss.
  CXmlWriter s(false);
  std::string big;
  // The letters run through the alphabet so that a lost, repeated or misplaced piece shows up in
  // the comparison, which a run of one letter would hide.
  for (std::size_t i = 0; i < 3 * CXmlWriter::kChunkSize + 17; ++i) big += static_cast<char>('a' + i % 26);
  s.Write("head", 4);
  s.Write(big.data(), static_cast<std::ptrdiff_t>(big.size()));
  // The four bytes of "head" shift the long text off the chunk borders. Together they are 3 chunks
  // and 21 bytes, so a fourth chunk is begun.
  EXPECT_EQ(s.GetChunkCount(), 4u);
  EXPECT_EQ(Contents(s), "head" + big);
}

TEST(XmlWriter, SaveWritesCrLfAndReportsFailure) {
  TempDir dir;
  CXmlWriter w(true);
  {
    CXmlElement root(&w, "root");
    CXmlElement child(&root, "child");
    // The line feed inside the value is already a character reference when the file is saved, so
    // the change of line ends to CR LF touches only the breaks between tags.
    child.Attr("text", L"a\nb");
  }
  const fs::path file = dir.Path() / "out.xml";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root >\r\n<child text=\"a&#x0A;b\" />\r\n</root>\r\n";
  ASSERT_TRUE(w.SaveToFile(file.wstring()));
  EXPECT_EQ(ReadFile(file), expected);
  // Saving again replaces the file with the same text.
  ASSERT_TRUE(w.SaveToFile(file.wstring()));
  EXPECT_EQ(ReadFile(file), expected);

  wz::test::LogCapture log;
  // Saving does not create missing folders: it returns false and logs the path.
  const std::wstring missing = (dir.Path() / "no_such_folder" / "out.xml").wstring();
  EXPECT_FALSE(w.SaveToFile(missing));
  EXPECT_TRUE(log.Contains(L"misc", 20, L"Cannot open file to save (\"" + missing + L"\")"));
}

// Each of these writers puts a space before and after its attribute, so neighbours stand two
// spaces apart. That is harmless in a tag and lets them be called in any order.
TEST(XmlWriter, StreamAttributeWriters) {
  TempDir dir;
  const fs::path file = dir.Path() / "attrs.txt";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  WriteXmlAttrFloat(f, L"f", 1.0001f);
  WriteXmlAttrString(f, L"s", L"<\u00E9>");
  WriteXmlAttrText(f, L"t", L"q\"");
  WriteXmlAttrAnsi(f, L"a", "x&y");
  WriteXmlAttrInt(f, L"i", -12);
  // The value passes through a signed 32-bit int, so the largest unsigned number is written as -1.
  WriteXmlAttrInt(f, L"u", 4294967295u);
  WriteXmlAttrBool(f, L"b", false);
  WriteXmlAttrVector(f, L"v", Vector<float>(0.25f, 3.0f));
  WriteXmlAttrRect(f, L"r", Rect<float>(1, 2, 3, 4.5f));
  // Here a colour is written as "#" and four numbers, unlike the single signed number that
  // CXmlElement writes for the same colour.
  WriteXmlAttrColor(f, L"c", Color(255, 0, 0, 255));
  // The output is buffered, so the file has to be closed before it is read; a result other than 0
  // would also reveal a failed write.
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(ReadFile(file),
            " f=\"1.000\"  s=\"&lt;\xC3\xA9&gt;\"  t=\"q&quot;\"  a=\"x&amp;y\"  i=\"-12\"  u=\"-1\"  b=\"false\" "
            " v=\"0.250 3\"  r=\"1 2 3 4.500\"  c=\"#255 255 0 0\" ");
}

TEST(XmlWriter, SavedFileReadsBackThroughTheSettingsLoader) {
  TempDir dir;
  // Holds the characters that a careless writer loses: the line feed and the tab would come back
  // as spaces, and the quotes or the tags would end the attribute or break the markup.
  const std::wstring text = L"two\nlines & <tags> \"quoted\" 'single' caf\u00E9\ttab";
  CXmlWriter w(true);
  {
    CXmlElement root(&w, "options");
    root.Attr("version", 3);
    {
      CXmlElement screen(&root, "screen");
      screen.Attr("text", text);
      screen.Attr("volume", 0.5f);
      screen.Attr("scale", 2.0f);
      screen.Attr("fullscreen", true);
      // The fractions used in this test have at most three decimals and are exact in binary, so
      // they can be compared for equality after the trip. A value such as 1.0001 would come back
      // as 1.
      screen.Attr("offset", Vector<float>(-0.25f, 12.0f));
      screen.Attr("size", Vector<int>(1024, 768));
      screen.Attr("area", Rect<float>(1.5f, 2.0f, 300.0f, 200.25f));
      screen.Attr("colour", Color(255, 0, 0, 255));
    }  // children close before their next sibling opens
    CXmlElement empty(&root, "empty");
  }
  const fs::path file = dir.Path() / "options.xml";
  ASSERT_TRUE(w.SaveToFile(file.wstring()));

  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXml(file.wstring()));
  // The loaded settings object stands above the root element, so the root is fetched as its child.
  const auto& root = settings.GetChild(L"options");
  EXPECT_EQ(root.GetIntValue(L"version"), 3);
  const auto& screen = root.GetChild(L"screen");
  EXPECT_EQ(screen.GetValue(L"text"), text);
  EXPECT_EQ(screen.GetValue(L"volume"), L"0.500");
  EXPECT_EQ(screen.GetFloatValue(L"volume"), 0.5f);
  EXPECT_EQ(screen.GetValue(L"scale"), L"2");
  EXPECT_TRUE(screen.GetBoolValue(L"fullscreen"));
  EXPECT_EQ(screen.GetVectorValue(L"offset").X, -0.25f);
  EXPECT_EQ(screen.GetVectorValue(L"offset").Y, 12.0f);
  EXPECT_EQ(screen.GetIntVectorValue(L"size").X, 1024);
  EXPECT_EQ(screen.GetIntVectorValue(L"size").Y, 768);
  EXPECT_EQ(screen.GetValue(L"area"), L"1.500 2 300 200.250");
  EXPECT_EQ(screen.GetIntValue(L"colour"), -65536);
  // The element has neither attributes nor children, so its presence is all there is to check.
  EXPECT_NE(root.GetChildRef(L"empty"), nullptr);
}

// Names come from data (ids, profile keys): one that is not an XML name is refused with a log
// line, and its element (attributes and children with it) or its attribute is left out, so the
// file still parses and holds exactly the valid parts.
TEST(XmlWriter, NamesThatAreNotXmlNamesAreLeftOut) {
  // The table holds both sorts of names, and each is tried once as an attribute and once as an
  // element.
  struct NameCase {
    const char* name;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"_under", true},
      {"ns:key", true},
      {"a1.b-c_d", true},
      {"Z", true},
      {"\xC3\xA9t\xC3\xA9", true},       // a non-ASCII letter first
      {"x\xE4\xB8\xAD\xC2\xB7", true},   // a CJK letter, then a middle dot
      {"", false},
      {"1st", false},
      {"-dash", false},
      {".dot", false},
      {"two words", false},
      {"say\"hi", false},
      {"a<b", false},
      {"a>b", false},
      {"a&b", false},
      {"a/b", false},
      {"a=b", false},
      {"tab\there", false},
      {"it's", false},
      {"a\xC3\x97" "b", false},  // U+00D7, a sign, is no name character
      {"\xFF" "bad", false},     // not UTF-8
  };

  wz::test::LogCapture log;
  // Without a working capture, the checks below that a valid name logs nothing would pass without
  // testing anything.
  ASSERT_TRUE(log.IsActive());
  CXmlWriter w(true);
  {
    CXmlElement root(&w, "root");
    {
      CXmlElement attrs(&root, "attrs");
      for (const auto& c : cases) attrs.Attr(c.name, 1);
    }
    for (const auto& c : cases) {
      // For a refused name, the attribute and the inner element that follow are still requested by
      // the code; they must vanish with it and not end up in the root.
      CXmlElement element(&root, c.name);
      element.Attr("k", L"v");
      CXmlElement inner(&element, "inner");
      // The name is passed as wide text so that it is escaped. It marks the inner element with its
      // owner, so that a child attached to the wrong parent is found below.
      inner.Attr("of", std::wstring(wz::misc::AnsiToWide(c.name)));
    }
  }
  // Kept in table order, as the writer keeps the order of the calls and the lists are compared
  // element by element.
  std::vector<std::string> validNames;
  for (const auto& c : cases)
    if (c.valid) validNames.push_back(c.name);

  TiXmlDocument doc;
  // Parsed as UTF-8 by TinyXML directly, since the valid names include letters outside ASCII.
  doc.Parse(Contents(w).c_str(), nullptr, TIXML_ENCODING_UTF8);
  ASSERT_FALSE(doc.Error()) << doc.ErrorDesc() << "\n" << Contents(w);
  const TiXmlElement* root = doc.RootElement();
  ASSERT_NE(root, nullptr);
  const TiXmlElement* attrs = root->FirstChildElement();
  ASSERT_NE(attrs, nullptr);
  EXPECT_STREQ(attrs->Value(), "attrs");
  std::vector<std::string> attrNames;
  for (const TiXmlAttribute* a = attrs->FirstAttribute(); a; a = a->Next()) attrNames.push_back(a->Name());
  EXPECT_EQ(attrNames, validNames);
  std::vector<std::string> elementNames;
  // The elements after "attrs" are the ones named from the table, so the walk starts at its next
  // sibling.
  for (const TiXmlElement* e = attrs->NextSiblingElement(); e; e = e->NextSiblingElement()) {
    elementNames.push_back(e->Value());
    EXPECT_STREQ(e->Attribute("k"), "v") << e->Value();
    const TiXmlElement* inner = e->FirstChildElement("inner");
    ASSERT_NE(inner, nullptr) << e->Value();
    EXPECT_STREQ(inner->Attribute("of"), e->Value());
  }
  EXPECT_EQ(elementNames, validNames);

  for (const auto& c : cases) {
    const std::wstring name = wz::misc::AnsiToWide(c.name);
    // Compared with the flag and not just checked for truth: a refused name must be logged, and a
    // valid one must not be. The same name is looked for in both messages, as it was tried in both
    // places.
    EXPECT_EQ(log.Contains(L"misc", 30, L"Not an XML name, element not written (\"" + name + L"\")"), !c.valid)
        << c.name;
    EXPECT_EQ(log.Contains(L"misc", 30, L"Not an XML name, attribute not written (\"" + name + L"\")"), !c.valid)
        << c.name;
  }
}

// The attribute writers for a C stream refuse the same names.
TEST(XmlWriter, StreamAttributeWritersLeaveOutNamesThatAreNotXmlNames) {
  struct NameCase {
    const wchar_t* name;
    // What the file must hold afterwards. An empty text means that the name is refused, and then
    // not even the surrounding spaces are written.
    const char* written;
  } cases[] = {
      {L"id", " id=\"7\" "},         {L"ns:k.e-y", " ns:k.e-y=\"7\" "},
      {L"\u00E9", " \xC3\xA9=\"7\" "}, {L"", ""},
      {L"9", ""},                    {L"a b", ""},
      {L"a\"b", ""},                 {L"<", ""},
      {L">", ""},                    {L"&", ""},
      {L"/", ""},
  };
  TempDir dir;
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  for (const auto& c : cases) {
    // The same file serves each case; opening it with "wb" empties it, so a refused name leaves an
    // empty file and not the attribute of the case before.
    const fs::path file = dir.Path() / "attr.txt";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    WriteXmlAttrInt(f, c.name, 7);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(ReadFile(file), c.written) << wz::misc::WideToAnsi(c.name);
    EXPECT_EQ(log.Contains(L"misc", 30, std::wstring(L"Not an XML name, attribute not written (\"") + c.name + L"\")"),
              *c.written == '\0')
        << wz::misc::WideToAnsi(c.name);
  }
}

// The comments and instructions that stood inside a root go back into what a writer writes of it
// anew: before the same element (found by its name and key wherever the writer puts it), or, when
// the writer left that element out, before the next one still there, never after it.
TEST(XmlWriter, CommentsGoBackWhereTheyStood) {
  // Each case goes through the same path: parse the read text, copy its comments, and put them
  // into the written text. Elements without a key are matched by their order among those of the
  // same name, so a comment before the second "p" goes back before the second "p".
  const struct {
    const char* name;
    std::string read;     // the file as the hand left it
    // The layout of this text wins: inserted lines take its line ends, even inside a comment of
    // several lines. An element written as "/>" is opened to take its comments, so <a id="1" />
    // becomes <a id="1" >, the comment and </a>.
    std::string written;  // what the writer writes of what it took in
    // Compared byte for byte, so stray spaces and line breaks count too. When the comment before
    // id 2 loses its element, it goes before id 3; with no later element left, it goes to the end
    // of the parent.
    std::string expected;
  } cases[] = {
      {"written as read", "<r>\n<!-- a -->\n<a id=\"1\"/>\n<?pi b?>\n<a id=\"2\">\n<!-- in -->\n<b/>\n</a>\n<!-- end -->\n</r>\n",
       "<r>\n<a id=\"1\"/>\n<a id=\"2\">\n<b/>\n</a>\n</r>\n",
       "<r>\n<!-- a -->\n<a id=\"1\"/>\n<?pi b?>\n<a id=\"2\">\n<!-- in -->\n<b/>\n</a>\n<!-- end -->\n</r>\n"},
      {"the element it stood before left out", "<r>\n<a id=\"1\"/>\n<!-- c -->\n<a id=\"2\"/>\n<a id=\"3\"/>\n</r>\n",
       "<r>\n<a id=\"1\"/>\n<a id=\"3\"/>\n</r>\n", "<r>\n<a id=\"1\"/>\n<!-- c -->\n<a id=\"3\"/>\n</r>\n"},
      {"the last element left out", "<r>\n<a id=\"1\"/>\n<!-- c -->\n<a id=\"2\"/>\n</r>\n", "<r>\n<a id=\"1\"/>\n</r>\n",
       "<r>\n<a id=\"1\"/>\n<!-- c -->\n</r>\n"},
      {"the elements in another order", "<r>\n<!-- one -->\n<a id=\"1\"/>\n<!-- two -->\n<a id=\"2\"/>\n</r>\n",
       "<r>\n<a id=\"2\"/>\n<a id=\"1\"/>\n</r>\n", "<r>\n<!-- two -->\n<a id=\"2\"/>\n<!-- one -->\n<a id=\"1\"/>\n</r>\n"},
      {"an element added before", "<r>\n<!-- c -->\n<a name=\"x\"/>\n</r>\n", "<r>\n<n/>\n<a name=\"x\"/>\n</r>\n",
       "<r>\n<n/>\n<!-- c -->\n<a name=\"x\"/>\n</r>\n"},
      {"elements without a key, in order", "<r>\n<p/>\n<!-- c -->\n<p/>\n<p/>\n</r>\n", "<r>\n<p/>\n<p/>\n<p/>\n</r>\n",
       "<r>\n<p/>\n<!-- c -->\n<p/>\n<p/>\n</r>\n"},
      {"inside an element written empty", "<r>\n<a id=\"1\">\n<!-- c -->\n</a>\n</r>\n", "<r>\n<a id=\"1\" />\n</r>\n",
       "<r>\n<a id=\"1\" >\n<!-- c -->\n</a>\n</r>\n"},
      {"inside a root written empty", "<r><!-- c --></r>", "<r/>", "<r>\n<!-- c -->\n</r>"},
      {"line ends as written", "<r>\n<!-- two\nlines -->\n<a/>\n</r>\n", "<r>\r\n<a/>\r\n</r>\r\n",
       "<r>\r\n<!-- two\r\nlines -->\r\n<a/>\r\n</r>\r\n"},
      {"character data is not carried", "<r>\ntext\n<a/>\n</r>\n", "<r>\n<a/>\n</r>\n", "<r>\n<a/>\n</r>\n"},
      {"written by the writer itself: not twice", "<r>\n<!-- c -->\n<u>\n<!-- in -->\n</u>\n<a/>\n</r>\n",
       "<r>\n<!-- c -->\n<u>\n<!-- in -->\n</u>\n<a/>\n</r>\n", "<r>\n<!-- c -->\n<u>\n<!-- in -->\n</u>\n<a/>\n</r>\n"},
      {"inside an element left out: gone with it", "<r>\n<a id=\"1\"><!-- c --></a>\n</r>\n", "<r>\n</r>\n",
       "<r>\n</r>\n"},
      // Any number inside an element written empty: each once, in their order, and the rest of the
      // text once.
      {"two inside an element written empty",
       "<r>\n<o id=\"full\" v=\"0\"><!-- windowed --><!-- was true --></o>\n<o id=\"b\"/>\n</r>\n",
       "<r>\n<o id=\"full\" v=\"0\" />\n<o id=\"b\" />\n</r>\n",
       "<r>\n<o id=\"full\" v=\"0\" >\n<!-- windowed -->\n<!-- was true -->\n</o>\n<o id=\"b\" />\n</r>\n"},
      {"comments and instructions inside empty elements at two depths",
       "<r><a><b><!-- 1 --><?p 2?></b><!-- 3 --></a><a/><!-- 4 --><?q 5?></r>", "<r>\n<a>\n<b/>\n</a>\n<a/>\n</r>\n",
       "<r>\n<a>\n<b>\n<!-- 1 -->\n<?p 2?>\n</b>\n<!-- 3 -->\n</a>\n<a/>\n<!-- 4 -->\n<?q 5?>\n</r>\n"},
      {"inside an empty element, with CR LF", "<r><a><!-- 1 --><!-- 2 --></a><a/></r>", "<r>\r\n<a />\r\n<a />\r\n</r>\r\n",
       "<r>\r\n<a >\r\n<!-- 1 -->\r\n<!-- 2 -->\r\n</a>\r\n<a />\r\n</r>\r\n"},
      // The key is the "id", else the "name", else the "guid", whatever order the attributes stand in.
      {"a guid before the name", "<r>\n<p guid=\"g1\" name=\"Bo\">\n<!-- mine -->\n<q/>\n</p>\n<p guid=\"g2\" name=\"Al\"/>\n</r>\n",
       "<r>\n<p name=\"Al\" guid=\"g2\" />\n<p name=\"Bo\" guid=\"g1\" >\n<q />\n</p>\n</r>\n",
       "<r>\n<p name=\"Al\" guid=\"g2\" />\n<p name=\"Bo\" guid=\"g1\" >\n<!-- mine -->\n<q />\n</p>\n</r>\n"},
      {"a name before the id", "<r>\n<!-- before 2 -->\n<b name=\"x\" id=\"2\"/>\n<b name=\"x\" id=\"1\"/>\n</r>\n",
       "<r>\n<b id=\"1\" name=\"x\" />\n<b id=\"2\" name=\"x\" />\n</r>\n",
       "<r>\n<b id=\"1\" name=\"x\" />\n<!-- before 2 -->\n<b id=\"2\" name=\"x\" />\n</r>\n"},
      {"a key written with references", "<r>\n<!-- c -->\n<a id=\"x&amp;y\"/>\n<a id=\"z\"/>\n</r>\n",
       "<r>\n<a id=\"z\" />\n<a id=\"x&amp;y\" />\n</r>\n", "<r>\n<a id=\"z\" />\n<!-- c -->\n<a id=\"x&amp;y\" />\n</r>\n"},
  };
  for (const auto& c : cases) {
    wz::core::CSettings read;
    // The reading must be told to keep the texts between elements, as the comments copied below
    // are taken from its tree.
    ASSERT_TRUE(wz::core::ParseWellFormedXml(read, c.read.data(), c.read.size(), nullptr, wz::core::XmlTexts::Keep))
        << c.name;
    // The first child of the parsed settings is the root element; the copy describes what stood
    // inside it.
    const XmlElementCopy comments = XmlCommentsOf(read.GetFirstChild());
    EXPECT_EQ(PutXmlCommentsBack(c.written, comments), c.expected) << c.name;
  }
}

// The comments of an element the program renamed or moved to another parent follow it, with the
// texts right before it; one removed whose key a renamed one takes gives it none of its own.
TEST(XmlWriter, CommentsFollowTheElementsTheProgramMoved) {
  using Steps = std::vector<XmlElementStep>;
  // A move is a pair of paths, from and to. A path leads from below the root down to the element,
  // each step a tag name with its key, and the key is empty for an element that has none, such as
  // "t".
  const struct {
    const char* name;
    std::string read;
    // The from paths name places in the file as it was read, not as left by an earlier move. In
    // the swap, a goes to b and b goes to a; taking the second from the result of the first would
    // mix up their comments.
    std::vector<XmlElementMove> moves;
    std::string written;
    std::string expected;
  } cases[] = {
      {"renamed", "<r>\n<!-- by a -->\n<a id=\"a\"><!-- in a --></a>\n<a id=\"b\"/>\n</r>\n",
       {{Steps{{L"a", L"a"}}, Steps{{L"a", L"c"}}}}, "<r>\n<a id=\"b\" />\n<a id=\"c\" />\n</r>\n",
       "<r>\n<a id=\"b\" />\n<!-- by a -->\n<a id=\"c\" >\n<!-- in a -->\n</a>\n</r>\n"},
      {"renamed to the key of one removed", "<r>\n<a id=\"a\"><!-- in a --></a>\n<a id=\"b\"><!-- in b --></a>\n</r>\n",
       {{Steps{{L"a", L"a"}}, Steps{{L"a", L"b"}}}}, "<r>\n<a id=\"b\" />\n</r>\n",
       "<r>\n<a id=\"b\" >\n<!-- in a -->\n</a>\n</r>\n"},
      {"two swapping their keys", "<r>\n<a id=\"a\"><!-- in a --></a>\n<a id=\"b\"><!-- in b --></a>\n</r>\n",
       {{Steps{{L"a", L"a"}}, Steps{{L"a", L"b"}}}, {Steps{{L"a", L"b"}}, Steps{{L"a", L"a"}}}},
       "<r>\n<a id=\"a\" />\n<a id=\"b\" />\n</r>\n",
       "<r>\n<a id=\"a\" >\n<!-- in b -->\n</a>\n<a id=\"b\" >\n<!-- in a -->\n</a>\n</r>\n"},
      {"moved to another parent the copy holds nothing of",
       "<r>\n<s id=\"1\"><t><!-- before x --><x id=\"x\"><!-- in x --></x></t></s>\n<s id=\"2\"><t/></s>\n</r>\n",
       {{Steps{{L"s", L"1"}, {L"t", L""}, {L"x", L"x"}}, Steps{{L"s", L"2"}, {L"t", L""}, {L"x", L"y"}}}},
       "<r>\n<s id=\"1\">\n<t />\n</s>\n<s id=\"2\">\n<t>\n<x id=\"y\" />\n</t>\n</s>\n</r>\n",
       "<r>\n<s id=\"1\">\n<t />\n</s>\n<s id=\"2\">\n<t>\n<!-- before x -->\n<x id=\"y\" >\n<!-- in x -->\n</x>\n</t>\n</s>\n</r>\n"},
      {"a move from where nothing stood", "<r>\n<a id=\"a\"><!-- in a --></a>\n</r>\n",
       {{Steps{{L"a", L"z"}}, Steps{{L"a", L"a2"}}}}, "<r>\n<a id=\"a\" />\n</r>\n",
       "<r>\n<a id=\"a\" >\n<!-- in a -->\n</a>\n</r>\n"},
  };
  for (const auto& c : cases) {
    wz::core::CSettings read;
    ASSERT_TRUE(wz::core::ParseWellFormedXml(read, c.read.data(), c.read.size(), nullptr, wz::core::XmlTexts::Keep))
        << c.name;
    XmlElementCopy comments = XmlCommentsOf(read.GetFirstChild());
    // Has to come before the comments are put back, as these are matched by the keys in the
    // written text. In the first case that text knows only b and c: without the move, the comment
    // before a would land before b, and the one inside a would be lost. A move whose source is not
    // in the copy changes nothing.
    MoveXmlComments(comments, c.moves);
    EXPECT_EQ(PutXmlCommentsBack(c.written, comments), c.expected) << c.name;
  }
}
