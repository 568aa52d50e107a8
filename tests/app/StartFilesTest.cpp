// The start-up's check of the files the program cannot start without, on a copy of the shipped
// game folder with one thing broken per case: which file is named and why, and which files the
// program can go without.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/StartFiles.h"
#include "framework/base/TextConv.h"
#include "tests/core/TempFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WorkingFolder.h"

namespace {

namespace fs = std::filesystem;

// Replaces the whole file, creating its folder first if needed. Paths given here all have a folder
// part. The stream is a temporary, so it is closed at the end of its statement and the bytes can
// be read back at once.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the first half of the bytes, rounded down (5 bytes become 2), so an XML file still begins
// properly but stops before its root closes. A file of 0 or 1 bytes would end up empty, which is a
// different case from a damaged one.
void Cut(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

// Every `from` in the file replaced by `to`.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before Write opens the same path for output.
  in.close();
  // Guards the rows that expect no problem: if the shipped file no longer held the text, nothing
  // would be broken and such a row would pass for the wrong reason. The assertion leaves only this
  // function, so the calling row still goes on, with its file unchanged and the failure recorded.
  ASSERT_NE(text.find(from), std::string::npos) << path << ": " << from;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // cannot loop forever. With "Constants>" to "Old>", "<Constants></Constants>" is matched at 1,
  // the search resumes at 5 and finds the closing tag at 7; both tags change, so the XML stays
  // well formed.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  Write(path, text);
}

// One line per problem, "path reason", in the order found. No problems give an empty string, so a
// comparison with "" also prints whatever was found unexpectedly.
std::string Problems(const std::vector<q5::StartFileProblem>& problems) {
  std::string text;
  for (const q5::StartFileProblem& problem : problems)
    text += wz::misc::WideToAnsi(problem.path + L" " + problem.reason) + "\n";
  return text;
}

// Each test runs inside its own copy of the game folder, so the relative paths in the tests, and
// those the check looks up, refer to files that may be broken freely.
class StartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(WZ_GAME_DATA, game.Path(), fs::copy_options::recursive);
    // A fatal failure in SetUp keeps the test body from running, so nothing is removed or
    // overwritten in whatever folder was current before.
    ASSERT_TRUE(here.Enter(game.Path().c_str()));
  }

  // Declared before the working folder object, and so destroyed after it: the folder outlives the
  // object that entered it.
  wz::test::TempFolder game;
  wz::test::WorkingFolder here;
};

// The baseline for the other tests: the unbroken copy yields no problem for the game (false) or
// the editor (true), so a problem reported later comes from the damage done there.
TEST_F(StartFiles, TheShippedGameFolderStartsInBothModes) {
  EXPECT_EQ(Problems(q5::FindStartFileProblems(false)), "");
  EXPECT_EQ(Problems(q5::FindStartFileProblems(true)), "");
}

TEST_F(StartFiles, EachBrokenFileIsNamedWithWhatIsWrong) {
  const struct {
    const char* name;
    // Run only once the row's own copy is the current folder, because its paths are relative.
    std::function<void()> damage;
    // The mode handed to the check. Several damages appear twice with opposite results: without
    // properties/Templates.xml the game has a problem, the editor has none.
    bool editor;
    const char* path;    // the file named, or "" for none
    // Matched as a substring, so wording that follows may vary, such as Lua's own message after
    // "scripts/main.lua:2:". The line is 2 there because the unclosed call ends with a newline and
    // the parser meets the end of the file after it.
    const char* reason;  // a part of the reason
  } cases[] = {
      {"windows missing", [] { fs::remove("properties/gui.xml"); }, false, "properties/gui.xml", "is missing"},
      {"templates cut short", [] { Cut("properties/guitemplates.xml"); }, false, "properties/guitemplates.xml",
       "is damaged"},
      {"resources a folder", [] { fs::remove("properties/resources.xml"); fs::create_directory("properties/resources.xml"); },
       false, "properties/resources.xml", "is a folder"},
      {"fonts empty", [] { Write("properties/fonts.xml", ""); }, false, "properties/fonts.xml", "is empty"},
      {"no font", [] { Write("properties/fonts.xml", "<?xml version=\"1.0\"?>\n<Fonts/>\n"); }, false,
       "properties/fonts.xml", "names no font"},
      {"font description not a font", [] { Write("fonts/demo_font.xml", "<?xml version=\"1.0\"?>\n<font/>\n"); },
       false, "fonts/demo_font.xml", "not a font description"},
      {"font description cut", [] { Cut("fonts/demo_font.xml"); }, false, "fonts/demo_font.xml", "is damaged"},
      {"glyph picture unknown",
       [] {
         // The description file is still the shipped one, so the unknown picture is the only
         // fault. With no picture file to name, the problem is put down to fonts.xml.
         Write("properties/fonts.xml", "<?xml version=\"1.0\"?>\n<Fonts><font id=\"demo_font\" "
                                       "file=\"fonts/demo_font.xml\" image=\"no_such_picture\"/></Fonts>\n");
       },
       false, "properties/fonts.xml", "\"no_such_picture\" of the font \"demo_font\", which no resource file"},
      {"glyph picture missing", [] { fs::remove("images/gui/demo_font.png"); }, false, "images/gui/demo_font.png",
       "is missing"},
      {"glyph picture not a picture", [] { Write("images/gui/demo_font.png", std::string(300, 'x')); }, false,
       "images/gui/demo_font.png", "not a picture"},
      {"main script missing", [] { fs::remove("scripts/main.lua"); }, false, "scripts/main.lua", "is missing"},
      {"main script does not compile", [] { Write("scripts/main.lua", "print('a'\n"); }, false, "scripts/main.lua",
       "does not compile: scripts/main.lua:2:"},
      {"editor's main script missing", [] { fs::remove("scripts/bge/main.lua"); }, true, "scripts/bge/main.lua",
       "is missing"},
      // What the game is played through: the constants, the board's and ball's templates and
      // pictures, the game window and the menus.
      {"board and ball templates missing", [] { fs::remove("properties/Templates.xml"); }, false,
       "properties/Templates.xml", "is missing"},
      {"ball pictures cut short", [] { Cut("properties/ball_resources.xml"); }, false,
       "properties/ball_resources.xml", "is damaged"},
      {"board pictures missing", [] { fs::remove("properties/board_resources.xml"); }, false,
       "properties/board_resources.xml", "is missing"},
      {"the main menu's window missing", [] { Replace("properties/gui.xml", "id=\"menu_main\"", "id=\"menu_old\""); },
       false, "properties/gui.xml", "lacks the window \"menu_main\", which the game is played through"},
      {"the game window missing", [] { Replace("properties/gui.xml", "q5_game_window", "q5_old_window"); }, false,
       "properties/gui.xml", "lacks the element \"q5_game_window\", which the game is played through"},
      {"constants missing", [] { fs::remove("properties/constants.xml"); }, false, "properties/constants.xml",
       "is missing"},
      {"constants cut short", [] { Cut("properties/constants.xml"); }, false, "properties/constants.xml", "is damaged"},
      {"constants without their element", [] { Replace("properties/constants.xml", "Constants>", "Old>"); }, false,
       "properties/constants.xml", "holds no \"Constants\" element"},
      {"the board's template missing",
       [] { Replace("properties/Templates.xml", "<board_template id=\"standard\"", "<board_template id=\"old\""); },
       false, "properties/Templates.xml", "lacks the board_template \"standard\", which the board is made from"},
      {"the ball's template missing",
       [] { Replace("properties/Templates.xml", "<ball_template id=\"standard\"", "<ball_template id=\"old\""); },
       false, "properties/Templates.xml", "lacks the ball_template \"standard\", which every ball is made from"},
      // The editors' windows: the level editor's and the brick-template editor's in the game,
      // whose menu opens them; the background editor's in its own mode.
      {"the level editor's window missing", [] { Replace("properties/gui.xml", "q5_le_window", "q5_old_window"); },
       false, "properties/gui.xml", "lacks the element \"q5_le_window\", which the level editor is shown in"},
      {"the brick-template editor's window missing",
       [] { Replace("properties/gui.xml", "id=\"brick_template_editor_main\"", "id=\"old\""); }, false,
       "properties/gui.xml", "lacks the window \"brick_template_editor_main\", which the brick-template editor is shown in"},
      {"the background editor's window missing",
       [] { Replace("properties/gui.xml", "id=\"bge_main_window\"", "id=\"old\""); }, true, "properties/gui.xml",
       "lacks the window \"bge_main_window\", which the background editor is shown in"},
      // What the program can go without.
      {"board and ball templates missing, editor", [] { fs::remove("properties/Templates.xml"); }, true, "", ""},
      {"the main menu's window missing, editor",
       [] { Replace("properties/gui.xml", "id=\"menu_main\"", "id=\"menu_old\""); }, true, "", ""},
      {"the level editor's window missing, editor",
       [] { Replace("properties/gui.xml", "q5_le_window", "q5_old_window"); }, true, "", ""},
      {"the background editor's window missing, game",
       [] { Replace("properties/gui.xml", "id=\"bge_main_window\"", "id=\"old\""); }, false, "", ""},
      {"the board's template missing, editor",
       [] { Replace("properties/Templates.xml", "<board_template id=\"standard\"", "<board_template id=\"old\""); },
       true, "", ""},
      {"constants missing, editor", [] { fs::remove("properties/constants.xml"); }, true, "", ""},
      {"editor's main script missing, game", [] { fs::remove("scripts/bge/main.lua"); }, false, "", ""},
      {"game's main script missing, editor", [] { fs::remove("scripts/main.lua"); }, true, "", ""},
      {"effects cut short", [] { Cut("properties/effects.xml"); }, false, "", ""},
      {"a menu picture missing", [] { fs::remove("images/gui/demo_button.png"); }, false, "", ""},
      {"strings missing", [] { fs::remove("properties/strings.xml"); }, false, "", ""},
  };
  for (const auto& row : cases) {
    wz::test::TempFolder copy;
    // Must come before Enter: "." is still the fixture's undamaged folder here, so damage does not
    // add up from row to row.
    fs::copy(".", copy.Path(), fs::copy_options::recursive);
    wz::test::WorkingFolder inside;
    // Fatal for the whole test, since the damage would otherwise hit the fixture's folder, from
    // which later rows are copied.
    ASSERT_TRUE(inside.Enter(copy.Path().c_str())) << row.name;
    row.damage();
    const std::vector<q5::StartFileProblem> problems = q5::FindStartFileProblems(row.editor);
    if (std::string(row.path).empty()) {
      EXPECT_EQ(Problems(problems), "") << row.name;
      continue;
    }
    // One row's failure stops that row only.
    if (problems.size() != 1u) {
      // Leaving the row here also protects problems[0] below from an empty list.
      ADD_FAILURE() << row.name << ": " << problems.size() << " problems, not 1:\n" << Problems(problems);
      continue;
    }
    EXPECT_EQ(wz::misc::WideToAnsi(problems[0].path), row.path) << row.name;
    EXPECT_NE(wz::misc::WideToAnsi(problems[0].reason).find(row.reason), std::string::npos)
        << row.name << ": " << wz::misc::WideToAnsi(problems[0].reason);
  }
}

// Every broken required file is named, by its full path in the box; the fonts are looked at only
// when those files read (their pictures are named there).
TEST_F(StartFiles, EveryBrokenRequiredFileIsListedInTheBox) {
  fs::remove("properties/fonts.xml");
  fs::remove("images/gui/demo_font.png");
  // Both elements stay open. The file also lacks the windows the game needs, yet only the damage
  // is expected, as one line.
  Write("properties/gui.xml", "<?xml version=\"1.0\"?>\n<GUI><window id=\"loading\">");
  const std::vector<q5::StartFileProblem> problems = q5::FindStartFileProblems(false);
  // Compares the complete list, so the order and the absence of the picture count too.
  EXPECT_EQ(Problems(problems),
            "properties/fonts.xml is missing\n"
            "properties/gui.xml is damaged: it ends before its elements close, as if cut short\n");
  // The folder given differs from the current one, which shows that the full paths are built from
  // this argument.
  const std::string text = wz::misc::WideToAnsi(q5::DescribeStartFileProblems(problems, L"/games/q5"));
  EXPECT_EQ(text.find("The game cannot start: files of its game folder are missing or damaged."), 0u) << text;
  // The newlines on both sides require a line of its own, with a full stop added to the reason.
  EXPECT_NE(text.find("\n/games/q5/properties/fonts.xml is missing.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n/games/q5/properties/gui.xml is damaged"), std::string::npos) << text;
  // A single hand-made problem calls for the singular heading. Its backslash must come out as a
  // slash, and the file is intact in this copy, so the text follows the list and not the disk.
  const std::string one = wz::misc::WideToAnsi(q5::DescribeStartFileProblems({{L"fonts\\demo_font.xml", L"is missing"}}, L"/g"));
  EXPECT_EQ(one.find("The game cannot start: a file of its game folder is missing or damaged."), 0u) << one;
  EXPECT_NE(one.find("\n/g/fonts/demo_font.xml is missing.\n"), std::string::npos) << one;
}

}  // namespace
