// The rule for files the user made: which bytes read whole, the numbered copies a damaged file is
// kept as (never replacing one, the same damage found again kept once), the copy the first write
// makes of a file kept before writing, the write held back for a file left in place or not kept,
// and the one box that tells of the reports.

#include <expat.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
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

// Expat's verdict on the text, and the elements and attributes it holds in a canonical form.
struct StrictReading {
  bool wellFormed = false;
  std::string canonical;
};

StrictReading ReadStrictly(const std::string& text) {
  StrictReading reading;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &reading.canonical);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        std::string& out = *static_cast<std::string*>(data);
        out += std::string("<") + name;
        for (const XML_Char** a = attributes; *a; a += 2) out += std::string(" ") + a[0] + "=" + a[1];
        out += ">";
      },
      [](void* data, const XML_Char*) { *static_cast<std::string*>(data) += "</>"; });
  reading.wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return reading;
}

void Canonical(const wz::core::CSettingsGroup& group, std::string& out) {
  for (const wz::core::SettingsGroupPtrT& child : group.GetChildren()) {
    out += "<" + wz::misc::WideToUtf8(child->GetId());
    for (const wz::core::CSettingsGroup::Attribute& attribute : child->GetAttributes())
      out += " " + wz::misc::WideToUtf8(attribute.name.Get()) + "=" + wz::misc::WideToUtf8(attribute.value.Get());
    out += ">";
    Canonical(*child, out);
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
  }
  // The damage the scanner cannot see is named by the strict parser, with its line.
  const std::string undefined = head + "<a>\n<b x=\"&nbsp;\"/>\n</a>\n";
  wz::core::CSettings tree;
  EXPECT_EQ(wz::core::ParseUserXml(tree, undefined.data(), undefined.size(), wz::core::XmlDeclaration::Required),
            L"is not well-formed XML: undefined entity on line 3");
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
