// The branding sequence: splash fading and placement on the application clock, logos laid out in
// a group or shown at the end, the links of the logos, the file read against its folder without
// touching the working folder, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framework/gui/ButtonWidget.h"
#include "game/ui/Branch.h"
#include "tests/graphics/TestImages.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/StartScreenRig.h"

namespace {

using q5::CBranch;
using q5::test::StartScreenTest;

// The body goes in unescaped, so it may hold several elements, or even close the Branch and open
// another one, as the test of the working folder does.
std::string BranchXml(const std::string& id, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<data><Branch id=\"" + id + "\">" + body + "</Branch></data>";
}

// Each test writes a branch file into the fixture's folder, builds a CBranch from it and drives
// that through the rig's clock. Nothing moves by itself: the sequence advances when a test sets
// the clock and calls Update().
class BranchTest : public StartScreenTest {
 protected:
  // Only the file's text takes the id. The CBranch is asked for "loading" whatever is passed, so
  // any other id gives a file without the wanted sequence. Textures must be added and the clock
  // set before this call, because the constructor already picks the first splash and its start
  // time.
  boost::intrusive_ptr<CBranch> Make(const std::string& body, const std::string& id = "loading") {
    Write("branch/branch.xml", BranchXml(id, body));
    return new CBranch(BranchFolder(), L"branch\\branch.xml", L"loading");
  }
  // The fade is visible only in the alpha of the splash image's colour, from 0 (transparent) to
  // 255 (opaque).
  int Alpha(const CBranch& branch) const { return branch.GetSplashImage()->GetColor().a; }
  // Clock to `ms`, then one update of the branch.
  void At(CBranch& branch, double ms) {
    // The clock moves first, since Update() works with the time it finds. A jump gives one update,
    // however many milliseconds it skips.
    rig.At(ms);
    branch.Update();
  }
};

// The alphas are cut to whole numbers. Fading in is 255 * elapsed / show_time: 100 of 200 ms gives
// 127.5, so 127. Fading out is 255 * (time - elapsed) / show_time: at 900 of 1000 ms that is again
// 127. With time 300 and show_time 200 the two overlap: at 150 the fade-in still holds (191.25, so
// 191), and at 250 the fade-out gives 50 / 200 of 255, so 63.
TEST_F(BranchTest, SplashFadesInStaysAndFadesOutOnTheClock) {
  resources->AddTexture("first", 400, 300, 0xFF00FF00u);
  resources->AddTexture("second", 40, 30, 0xFFFF0000u);
  const struct {
    const char* splash;
    double at;
    int alpha;
  } cases[] = {
      {"time=\"1000\" show_time=\"200\"", 0, 0},    {"time=\"1000\" show_time=\"200\"", 100, 127},
      {"time=\"1000\" show_time=\"200\"", 200, 255}, {"time=\"1000\" show_time=\"200\"", 500, 255},
      {"time=\"1000\" show_time=\"200\"", 800, 255}, {"time=\"1000\" show_time=\"200\"", 900, 127},
      {"", 100, 127},                                {"", 900, 127},  // the defaults are 1000 and 200
      {"time=\"abc\" show_time=\"9e99\"", 900, 127},   // numbers that do not read keep the defaults
      {"time=\"300\" show_time=\"200\"", 150, 191},  // still fading in past the fade-out's start
      {"time=\"300\" show_time=\"200\"", 250, 63},   // then on the fade-out curve
  };
  for (const auto& c : cases) {
    // Starting at 5000 instead of 0 shows that a splash is timed from its own start. The first
    // Update() comes only at 5000 + c.at, so the start has to be taken while the branch is
    // constructed.
    rig.At(5000);
    auto branch = Make(std::string("<Splash image=\"first\" ") + c.splash + "/><Splash image=\"second\"/>");
    At(*branch, 5000 + c.at);
    EXPECT_EQ(Alpha(*branch), c.alpha) << c.splash << " at " << c.at;
    EXPECT_EQ(branch->GetSplashImage()->GetColor().r, 255) << "white, only the alpha fades";
    // The second splash stays in the queue and the one on screen counts too, hence 2 in every
    // case.
    EXPECT_EQ(branch->GetSplashesLeft(), 2u);
  }
  rig.At(0);
  auto branch = Make("<Splash image=\"first\"/><Splash image=\"second\"/>");
  // One millisecond before the end the first splash is still there; at exactly 1000 it is
  // replaced, so the end does not belong to its time.
  At(*branch, 999);
  EXPECT_EQ(branch->GetSplashesLeft(), 2u);
  At(*branch, 1000);
  ASSERT_EQ(branch->GetSplashesLeft(), 1u) << "the next splash starts at 1000";
  // The two textures differ in size, so 40 by 30 tells that the second picture is the one on
  // screen.
  EXPECT_EQ(branch->GetSplashImage()->GetSize(), wz::misc::Vector<float>(40, 30));
  EXPECT_EQ(Alpha(*branch), 0);
  At(*branch, 1100);
  EXPECT_EQ(Alpha(*branch), 127) << "timed from its own start";
  // The second splash began at 1000 and has the default time of 1000, so it ends here. The update
  // that drops the last splash does not finish the sequence; IsDone() turns true in the update
  // after it.
  At(*branch, 2000);
  EXPECT_EQ(branch->GetSplashesLeft(), 0u);
  EXPECT_FALSE(branch->IsDone());
  At(*branch, 2020);
  EXPECT_TRUE(branch->IsDone());
  EXPECT_EQ(branch->GetSplashImage()->GetColor(), wz::graphics::Color(0, 0, 0, 0));
}

TEST_F(BranchTest, PausingTheGameDoesNotHoldTheSequence) {
  resources->AddTexture("first", 400, 300, 0xFF00FF00u);
  rig.At(0);
  auto branch = Make("<Splash image=\"first\"/>");
  // Half of the default 200 ms fade still gives 127. A sequence timed by the paused "main" timer
  // would not have moved from alpha 0.
  rig.Timer(L"main")->Pause(true);
  At(*branch, 100);
  EXPECT_EQ(Alpha(*branch), 127);
}

// Centring on 1024 by 768 puts a 400 by 300 picture at (1024 - 400) / 2 = 312 and (768 - 300) / 2
// = 234. Only the exact lower-case "true" stretches; "TRUE" and "1" count as false.
TEST_F(BranchTest, SplashIsCentredOrStretchedOverTheVirtualScreen) {
  resources->AddTexture("pic", 400, 300, 0xFF00FF00u);
  const struct {
    const char* stretch;
    float x, y, w, h;
  } cases[] = {
      {"", 312, 234, 400, 300},
      {"stretch=\"false\"", 312, 234, 400, 300},
      {"stretch=\"TRUE\"", 312, 234, 400, 300},
      {"stretch=\"1\"", 312, 234, 400, 300},
      {"stretch=\"true\"", 0, 0, 1024, 768},
  };
  for (const auto& c : cases) {
    auto branch = Make(std::string("<Splash image=\"pic\" ") + c.stretch + "/>");
    const auto& splash = branch->GetSplashImage();
    EXPECT_EQ(splash->GetOffset(), wz::misc::Vector<float>(c.x, c.y)) << c.stretch;
    EXPECT_EQ(splash->GetSize(), wz::misc::Vector<float>(c.w, c.h)) << c.stretch;
  }
}

TEST_F(BranchTest, MissingPicturesAreSkipped) {
  resources->AddTexture("pic", 40, 30, 0xFF00FF00u);
  // A picture is looked up when its turn comes. Construction passes over the first two entries and
  // stops at "pic", so the count of 2 still includes "gone", which nobody has tried yet.
  auto branch = Make("<Splash image=\"nothing\"/><Splash/><Splash image=\"pic\"/><Splash image=\"gone\"/>");
  EXPECT_EQ(branch->GetSplashesLeft(), 2u) << "the first two are dropped at once";
  EXPECT_EQ(branch->GetSplashImage()->GetSize(), wz::misc::Vector<float>(40, 30));
  At(*branch, 1000);
  EXPECT_EQ(branch->GetSplashesLeft(), 0u) << "the last one is dropped as it starts";
  At(*branch, 1020);
  EXPECT_TRUE(branch->IsDone());
}

TEST_F(BranchTest, NoSequenceIsDoneAtTheFirstUpdate) {
  resources->AddTexture("pic", 40, 30, 0xFF00FF00u);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty Branch", BranchXml("loading", "")},
      {"other id only", BranchXml("other", "<Splash image=\"pic\"/>")},
      {"no file", ""},
      {"not XML", "garbage \x01\x02 <<<"},
  };
  for (const auto& c : cases) {
    // The previous case's file must go, or a case that writes none would read it. Removing a file
    // that is not there is no error.
    std::filesystem::remove(branchFolder / "branch/branch.xml");
    if (!c.file.empty()) Write("branch/branch.xml", c.file);
    // Built without Make(), which would write a file in every case.
    boost::intrusive_ptr<CBranch> branch(new CBranch(BranchFolder(), L"branch\\branch.xml", L"loading"));
    // Even with nothing to show, the constructor leaves the sequence unfinished; it takes an
    // Update() to end it.
    EXPECT_FALSE(branch->IsDone()) << c.name;
    branch->Update();
    EXPECT_TRUE(branch->IsDone()) << c.name;
    EXPECT_EQ(branch->GetSplashImage()->GetColor().a, 0) << c.name;
    EXPECT_EQ(branch->GetWidgets().size(), 1u) << c.name << ": only the splash image";
  }
}

// The first logo stays at x and its height of 20 sets the row. To the right, the next stand at 10
// + 100 + 5 = 115 and 115 + 50 = 165: the expected values take dx once, after the first logo. To
// the left each logo's own width is subtracted: 10 - 5 - 50 = -45, then -45 - 80 = -125. Centred,
// a height of 10 gives 40 + (20 - 10) / 2 = 45 and a height of 30 gives 35; at the bottom they
// give 50 and 30.
TEST_F(BranchTest, GroupLogosAreLaidOutInARow) {
  resources->AddTexture("w100", 100, 20, 0xFF0000FFu);
  resources->AddTexture("w50", 50, 10, 0xFF0000FFu);
  resources->AddTexture("w80", 80, 30, 0xFF0000FFu);
  const std::string logos = "<Logo image=\"w100\"/><Logo image=\"w50\"/><Logo image=\"w80\"/>";
  const struct {
    const char* attributes;
    float x[3];
    float y[3];
  } cases[] = {
      {"direction=\"right\"", {10, 115, 165}, {40, 40, 40}},
      {"", {10, 115, 165}, {40, 40, 40}},
      {"direction=\"up\" align=\"middle\"", {10, 115, 165}, {40, 40, 40}},  // unknown values keep the defaults
      {"direction=\"left\"", {10, -45, -125}, {40, 40, 40}},
      {"align=\"top\"", {10, 115, 165}, {40, 40, 40}},
      {"align=\"center\"", {10, 115, 165}, {40, 45, 35}},
      {"align=\"bottom\"", {10, 115, 165}, {40, 50, 30}},
  };
  for (const auto& c : cases) {
    auto branch = Make(std::string("<LogosGroup x=\"10\" y=\"40\" dx=\"5\" ") + c.attributes + ">" + logos +
                       "</LogosGroup>");
    std::vector<const wz::gui::CWidget*> shown;
    for (const auto& child : branch->GetWidgets())
      if (child != branch->GetSplashImage()) shown.push_back(child.get());
    // This has to stop the test on failure, because the loop below indexes three entries.
    ASSERT_EQ(shown.size(), 3u) << c.attributes << ": the group's logos are children from the start";
    // The children are kept front first; equal layers keep the order of adding, newest first.
    for (int i = 0; i < 3; ++i) {
      const wz::gui::CWidget* logo = shown[2 - i];
      EXPECT_EQ(logo->GetOffset().X, c.x[i]) << c.attributes << " logo " << i;
      EXPECT_EQ(logo->GetOffset().Y, c.y[i]) << c.attributes << " logo " << i;
    }
  }
}

TEST_F(BranchTest, SingleLogosAppearWhenTheSplashesAreOver) {
  resources->AddTexture("pic", 40, 30, 0xFF00FF00u);
  resources->AddTexture("logo", 20, 20, 0xFF0000FFu);
  rig.At(0);
  auto branch = Make("<Splash image=\"pic\"/><Logo image=\"logo\" x=\"7\" y=\"9\" layer=\"3\"/>"
                     "<LogosGroup x=\"1\" y=\"2\"><Logo image=\"logo\"/></LogosGroup>");
  // Only the logo outside a group waits; the one inside the group is a child already.
  ASSERT_EQ(branch->GetPendingLogos().size(), 1u);
  EXPECT_EQ(branch->GetWidgets().size(), 2u) << "the splash and the group's logo";
  At(*branch, 500);
  EXPECT_EQ(branch->GetWidgets().size(), 2u);
  // Two updates are needed: the one at 1000 drops the splash, and the one at 1020 ends the
  // sequence and adds the waiting logo.
  At(*branch, 1000);
  At(*branch, 1020);
  ASSERT_TRUE(branch->IsDone());
  EXPECT_TRUE(branch->GetPendingLogos().empty());
  ASSERT_EQ(branch->GetWidgets().size(), 3u);
  // Children are kept front first, so the logo with layer 3 comes before the splash and the
  // group's logo.
  const wz::gui::CWidget* single = branch->GetWidgets().front().get();
  EXPECT_EQ(single->GetLayer(), 3u);
  EXPECT_EQ(single->GetOffset(), wz::misc::Vector<float>(7, 9));
}

TEST_F(BranchTest, ALogoWithAnAddressOpensItOnlyWhenPressed) {
  resources->AddTexture("logo", 80, 20, 0xFF0000FFu);
  wz::test::LogCapture log;
  auto branch = Make("<LogosGroup x=\"0\" y=\"0\">"
                     "<Logo image=\"logo\" url=\"https://example.org/a\"/>"
                     "<Logo image=\"logo\"/>"
                     "<Logo image=\"logo\" url=\"file:///etc/passwd\"/>"
                     "<Logo image=\"logo\" url=\"https://example.org/a b\"/>"
                     "</LogosGroup>");
  // Inserting at the beginning turns the newest-first children round, so logos[i] is the i-th Logo
  // of the file.
  std::vector<wz::gui::CWidget*> logos;
  for (const auto& child : branch->GetWidgets())
    if (child != branch->GetSplashImage()) logos.insert(logos.begin(), child.get());
  ASSERT_EQ(logos.size(), 4u);
  EXPECT_NE(dynamic_cast<wz::gui::CButtonWidget*>(logos[0]), nullptr) << "a logo with an address is a button";
  EXPECT_EQ(dynamic_cast<wz::gui::CButtonWidget*>(logos[1]), nullptr);
  // The action has to match "pressed" exactly: neither a longer name nor another button event
  // opens the address. A press without a sender is ignored as well.
  for (const wchar_t* action : {L"overed", L"lost_over", L"pressed_", L""}) branch->OnChildAction(action, logos[0]);
  branch->OnChildAction(L"pressed", nullptr);
  EXPECT_TRUE(opened.empty());
  branch->OnChildAction(L"pressed", logos[0]);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a"});
  // Emptied so that the checks below see only what the later presses open.
  opened.clear();
  branch->OnChildAction(L"pressed", logos[1]);
  EXPECT_TRUE(opened.empty()) << "no address";
  branch->OnChildAction(L"pressed", logos[2]);
  branch->OnChildAction(L"pressed", logos[3]);
  EXPECT_TRUE(opened.empty()) << "only http and https, without blanks";
  EXPECT_TRUE(log.ContainsText(L"Web address refused, not http or https: file:///etc/passwd"));
}

TEST_F(BranchTest, TheFileAndItsResourcesAreReadAgainstTheFolderNotTheWorkingFolder) {
  std::vector<std::uint32_t> green(64 * 48, 0xFF00FF00u);
  std::filesystem::create_directories(branchFolder.Path() / "branch/pics");
  wz::test::WritePng(branchFolder / "branch/pics/splash.png", 64, 48, green);
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // The body closes the Branch early to put Resources beside it, and its last tag opens a second
  // Branch for the closing tag that BranchXml() appends. Without that the document would not be
  // well formed.
  auto branch = Make("<Splash image=\"branch_splash\"/></Branch>"
                     "<Resources><image id=\"branch_splash\" file=\"branch\\pics\\splash.png\"/></Resources><Branch>");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after) << "the working folder never changes";
  EXPECT_NE(branch->GetSplashImage()->GetImage().GetTexture(), nullptr) << "the file's own picture";
  EXPECT_EQ(branch->GetSplashImage()->GetSize(), wz::misc::Vector<float>(64, 48));
  EXPECT_EQ(branch->GetSplashesLeft(), 1u);
}

TEST_F(BranchTest, BranchCoversItsOwner) {
  auto branch = Make("");
  // An offset other than zero, so that the check below can tell that joining the owner resets it.
  branch->SetOffset(5, 6);
  wz::gui::CWidgetPtrT owner(new wz::gui::CWidget(L"owner", 0, 0));
  owner->SetSize(300, 200);
  owner->AddWidget(branch);
  EXPECT_EQ(branch->GetOffset(), wz::misc::Vector<float>(0, 0));
  EXPECT_EQ(branch->GetSize(), wz::misc::Vector<float>(300, 200));
}

TEST_F(BranchTest, DamagedFilesNeitherCrashNorOpenAnything) {
  resources->AddTexture("pic", 40, 30, 0xFF00FF00u);
  std::string deep;
  // These groups are never closed, so the text is both very deep and malformed.
  for (int i = 0; i < 5000; ++i) deep += "<LogosGroup>";
  deep += "<Logo image=\"pic\" url=\"https://example.org\"/>";
  const std::string huge = "2147483647";
  // The entries cover numbers at and beyond the limits of int, negative times, a show_time of 0 (a
  // divisor in the fade), a path leading out of the folder, and text cut off in the middle. The
  // last one is given its length because it holds null bytes, at which a plain C string would end.
  const std::string files[] = {
      BranchXml("loading", deep),
      BranchXml("loading", "<Splash image=\"pic\" time=\"" + huge + "\" show_time=\"" + huge + "\"/>"),
      BranchXml("loading", "<Splash image=\"pic\" time=\"-2147483648\" show_time=\"-2147483648\"/>"),
      BranchXml("loading", "<Splash image=\"pic\" time=\"99999999999999999999\" show_time=\"0\"/>"),
      BranchXml("loading", "<Splash image=\"pic\" time=\"500\" show_time=\"0\"/><Splash image=\"pic\" show_time=\"-7\"/>"),
      BranchXml("loading", "<LogosGroup x=\"" + huge + "\" y=\"" + huge + "\" dx=\"" + huge +
                               "\"><Logo image=\"pic\" x=\"-2147483648\" layer=\"-1\"/><Logo image=\"pic\"/><Logo image=\"pic\"/></LogosGroup>"),
      BranchXml("loading", "<LogosGroup x=\"-2147483648\" dx=\"-2147483648\" direction=\"left\" align=\"bottom\">"
                           "<Logo image=\"pic\"/><Logo image=\"pic\"/><Logo/></LogosGroup>"),
      BranchXml("loading", "<Splash image=\"pic\" stretch=\"true\"/><Resources><image id=\"x\" file=\"../../../../etc/passwd\"/></Resources>"),
      "<?xml version=\"1.0\"?>\n<data><Branch id=\"loading\"><Splash image=\"pic\" time=\"1",
      std::string("\xEF\xBB\xBF\0\0\0<\0?\0", 10),
  };
  int index = 0;
  for (const std::string& file : files) {
    Write("branch/branch.xml", file);
    // The previous file left the clock at 1e9, so it goes back before the next branch takes its
    // start time.
    rig.At(0);
    boost::intrusive_ptr<CBranch> branch(new CBranch(BranchFolder(), L"branch\\branch.xml", L"loading"));
    // The times lie on both sides of the 500 ms splash's end and then jump far ahead. Even 1e9 is
    // below 2147483647, so the longest splash is still running at the last update.
    for (double ms : {0.0, 1.0, 100.0, 250.0, 499.0, 500.0, 1000.0, 1e6, 1e9}) {
      rig.At(ms);
      branch->Update();
      const int alpha = branch->GetSplashImage()->GetColor().a;
      EXPECT_TRUE(alpha >= 0 && alpha <= 255) << "file " << index;
    }
    Frame([&] { branch->Draw(*renderer); });
    ++index;
  }
  // No logo is pressed in this test, so an address in this list would have been opened by loading,
  // updating or drawing alone.
  EXPECT_TRUE(opened.empty());
}

}  // namespace
