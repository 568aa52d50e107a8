// The one helper every writer of a user's file goes through (UserXmlToWrite): the writer's text
// with the file's comments put back is read back whole before it may be written; where the
// comments cannot go back, the writer's text alone is written and the file is kept aside before
// it is replaced, and told; where nothing reads whole, nothing is written.

#include "framework/core/UserXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "framework/core/Settings.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using wz::core::XmlText;
using wz::core::XmlUserTexts;

// What a reading of the file keeps of it.
XmlUserTexts TextsOf(const std::string& file) {
  wz::core::CSettings read;
  EXPECT_EQ(wz::core::ParseUserXml(read, file.data(), file.size(), wz::core::XmlDeclaration::Required), L"");
  return XmlUserTexts::Of(read, read.GetFirstChild());
}

// Texts no reading of a whole file gives, whose markup does not read inside a root: an
// instruction whose target is "xml".
XmlUserTexts Unreadable() {
  XmlUserTexts texts;
  texts.inside.name = L"r";
  texts.inside.texts.push_back(XmlText{XmlText::Kind::Instruction, 0, L"xml stray"});
  return texts;
}

TEST(UserXml, TheTextWithTheCommentsIsWrittenOnlyWhenItReadsWhole) {
  const std::string written = "<?xml version=\"1.0\"?>\n<r>\n<a id=\"1\" />\n</r>\n";
  const struct {
    const char* name;
    std::string written;
    XmlUserTexts texts;
    std::string expected;  // empty: nothing is written
    bool textsLeftOut;
  } cases[] = {
      {"no comments", written, XmlUserTexts(), written, false},
      {"comments inside and around",
       written, TextsOf("<?xml version=\"1.0\"?>\n<!-- top -->\n<r><a id=\"1\"><!-- in --></a></r>\n<?after?>\n"),
       "<?xml version=\"1.0\"?>\n<!-- top -->\n<r>\n<a id=\"1\" >\n<!-- in -->\n</a>\n</r>\n<?after?>\n", false},
      {"comments that would not read", written, Unreadable(), written, true},
      {"a writer's text that does not read", "<r><a></r>", XmlUserTexts(), "", false},
      {"nor with the comments", "<r><a></r>", Unreadable(), "", false},
  };
  for (const auto& c : cases) {
    wz::core::CSettings tree;
    const wz::core::XmlUserText prepared = wz::core::PrepareUserXml(c.written, c.texts, &tree);
    EXPECT_EQ(prepared.text, c.expected) << c.name;
    EXPECT_EQ(prepared.textsLeftOut, c.textsLeftOut) << c.name;
    EXPECT_EQ(prepared.reason.empty(), !c.textsLeftOut && !c.expected.empty()) << c.name;
    // The tree is the reading of the text chosen.
    EXPECT_EQ(tree.GetChildren().size(), c.expected.empty() ? 0u : 1u) << c.name;
  }
}

class UserXmlFiles : public ::testing::Test {
 protected:
  void SetUp() override { wz::core::ClearDamagedFiles(); }
  void TearDown() override { wz::core::ClearDamagedFiles(); }

  bool Save(const std::string& written, const XmlUserTexts& texts) {
    const std::string text = wz::core::UserXmlToWrite(path, written, texts, L"Notes");
    return !text.empty() && wz::core::WriteUserFile(path, text);
  }

  wz::test::TempFolder folder;
  std::wstring path = folder.Wide("notes.xml");
  std::string original = "<?xml version=\"1.0\"?>\n<r><?xml-like kept?><a id=\"1\"/></r>\n";
};

// A save whose comments would not read is written without them, once the file as it stood is kept
// aside; the user is told that the file read whole and where it is kept. Later saves, which cannot
// put them back either, keep no second copy.
TEST_F(UserXmlFiles, CommentsThatWouldNotReadAreLeftOutOnceTheFileIsKeptAside) {
  const std::string written = "<?xml version=\"1.0\"?>\n<r>\n<a id=\"2\" />\n</r>\n";
  wz::test::WriteAll(folder.Path() / "notes.xml", original);
  ASSERT_TRUE(Save(written, Unreadable()));
  EXPECT_EQ(wz::test::ReadAll(folder.Path() / "notes.xml"), written);
  EXPECT_EQ(wz::test::ReadAll(folder.Path() / "notes.xml.damaged-1"), original);
  const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].readWhole);
  const std::wstring said = wz::core::DescribeDamagedFile(told[0]);
  EXPECT_EQ(said.find(L"\"" + path + L"\" reads whole, but it holds comments or instructions that cannot be written "
                                     L"back where they stood, as the text with them is not well-formed XML"),
            0u)
      << wz::misc::WideToUtf8(said);
  EXPECT_NE(said.find(L"It is kept as \"" + wz::misc::Utf8ToWide((folder.Path() / "notes.xml.damaged-1").string()) +
                      L"\", and the file is saved without them."),
            std::wstring::npos)
      << wz::misc::WideToUtf8(said);

  ASSERT_TRUE(Save(written, Unreadable()));
  EXPECT_FALSE(fs::exists(folder.Path() / "notes.xml.damaged-2"));
  EXPECT_TRUE(wz::core::TakeDamagedFileReports().empty());
}

// Nothing that does not read whole is written: the file stays as it was, and the refusal is logged.
TEST_F(UserXmlFiles, AWriterTextThatDoesNotReadIsNotWritten) {
  wz::test::WriteAll(folder.Path() / "notes.xml", original);
  wz::test::LogCapture log;
  EXPECT_FALSE(Save("<?xml version=\"1.0\"?>\n<r>\n<a id=\"2\" >\n</r>\n", TextsOf(original)));
  EXPECT_EQ(wz::test::ReadAll(folder.Path() / "notes.xml"), original);
  EXPECT_FALSE(fs::exists(folder.Path() / "notes.xml.damaged-1"));
  EXPECT_TRUE(log.ContainsText(L"Notes: \"" + path + L"\" is not written: the text written "));
}

// The file cannot be kept aside (every numbered name the keeping would take is taken): it is not
// replaced, and the user is told so.
TEST_F(UserXmlFiles, AFileThatCannotBeKeptAsideIsNotWrittenWithoutItsComments) {
  wz::test::WriteAll(folder.Path() / "notes.xml", original);
  wz::test::WriteAll(folder.Path() / "notes.xml.damaged-999999999", "kept long ago");
  for (int n = 0; n < 100; ++n)
    wz::test::WriteAll(folder.Path() / ("notes.xml.damaged-" + std::to_string(1000000000 + n)), "taken");
  EXPECT_FALSE(Save("<?xml version=\"1.0\"?>\n<r/>\n", Unreadable()));
  EXPECT_FALSE(Save("<?xml version=\"1.0\"?>\n<r/>\n", Unreadable()));
  EXPECT_EQ(wz::test::ReadAll(folder.Path() / "notes.xml"), original);
  const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(wz::core::DescribeDamagedFile(told[0]).find(L"could not be kept aside, so it is not saved over"),
            std::wstring::npos);
}

}  // namespace
