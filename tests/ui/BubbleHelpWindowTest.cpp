// The bubble help window: its place beside the object on the side facing the middle of a
// 1024 x 768 screen, its arrow between the two (checked on the drawn frame too), its closing and
// the one resume of the game it paused, and the bonus hint that a script leaves unshown.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Matrix.h"
#include "framework/core/Settings.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/Profile.h"
#include "game/ui/BubbleHelpWindow.h"
#include "tests/gui/GuiLuaSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiRig.h"

namespace {

using q5::CBubbleHelpWindow;
using wz::misc::Vector;

// The game window as the bubble sees it: it counts pauses and resumes.
class BubbleGameWindow : public wz::gui::CWindow, public q5::IGamePause {
 public:
  // Keeps the order of the calls, so a test can compare the whole sequence: {true, false} is one
  // pause followed by one resume.
  void PauseGame(bool pause) override { pauses.push_back(pause); }
  std::vector<bool> pauses;
};

// A host without a message loop: both loop calls do nothing. The main window is a plain field, so
// a test can swap or drop the window a bubble finds when it is made.
class BubbleGuiHost : public wz::gui::IGuiHost {
 public:
  void RunNestedLoop() override {}
  void LeaveLoop() override {}
  wz::gui::CBaseWindow* GetMainWindow() const override { return main.get(); }
  wz::graphics::CRenderer* GetRenderer() const override { return renderer; }
  // Holds the same window as the fixture's `game`, so a test that replaces or removes the game
  // window has to change both.
  wz::gui::CBaseWindowPtrT main;
  wz::graphics::CRenderer* renderer = nullptr;
};

// Arrow picture: red with its far corner (from the image's origin) blue; that corner is the tip.
constexpr std::uint32_t kArrowBody = 0xFFFF0000u;
// Tests mask off the top byte before comparing these with drawn pixels, so only red, green and
// blue count.
constexpr std::uint32_t kArrowTip = 0xFF0000FFu;

// Sets up a 1024 x 768 screen, a game window as main window, the arrow picture and the markup that
// Make loads. The constants can be replaced during a test, but only before the Make call that
// should see them.
class BubbleHelpTest : public wz::test::LuaHookTest {
 protected:
  BubbleHelpTest() : LuaHookTest(1024, 768) {}
  void SetUp() override {
    LuaHookTest::SetUp();
    renderer->SetSourceResolution(1024, 768);
    host.renderer = renderer.get();
    game = new BubbleGameWindow();
    host.main = game;
    // The host is a member of the fixture and is registered by address, so TearDown has to
    // unregister it before the fixture goes.
    wz::gui::SetGuiHost(&host);
    wz::gui::RegisterStandardWidgets();
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    // The tip is the 5 x 5 block from 15 to 19 on both axes, so sampling a pixel or two inside the
    // corner still hits it.
    resources->AddPicture("bubble_arrow", 20, 20,
                          [](int x, int y) { return x >= 15 && y >= 15 ? kArrowTip : kArrowBody; });
    // The empty group has to exist first: SetBubbleConstants looks it up and only adds to it.
    ASSERT_TRUE(rig.Load("<Constants/>"));
    // With the 20 px arrow these gaps put the window 5 + 20 + 3 = 28 px from the object's edge,
    // the distance behind the positions in kPlaces.
    SetBubbleConstants("arrow_image=\"bubble_arrow\" arrow_bonus_size=\"5\" window_arrow_size=\"3\"");
    // The two OK ids and "cancel" are the senders looked up in the closing test; 200 x 100 is the
    // size the expected positions rely on.
    ASSERT_TRUE(rig.Load("<GUI><window id=\"bubble_test\" width=\"200\" height=\"100\">"
                         "<button_widget id=\"ok_button\" width=\"40\" height=\"20\"/>"
                         "<button_widget id=\"ok\" width=\"40\" height=\"20\"/>"
                         "<button_widget id=\"cancel\" width=\"40\" height=\"20\"/></window></GUI>"));
  }
  void TearDown() override {
    // The profile manager is a singleton, so profiles made by one test would otherwise still be
    // there in the next.
    q5::CProfileManager::Instance().Clear();
    // The resources were built on the renderer's raw pointer, so they go before the base class
    // tears down.
    resources.reset();
    wz::gui::SetGuiHost(nullptr);
    host.main.reset();
    LuaHookTest::TearDown();
  }
  // The "bubble_help" constants, replaced by an element with these attributes and children.
  void SetBubbleConstants(const std::string& attributes, const std::string& children = "") {
    wz::core::CSettingsGroup* constants = rig.GetSettings().GetChildRef(L"Constants");
    ASSERT_NE(constants, nullptr);
    // Without the removal a second call would leave two "bubble_help" groups side by side, and a
    // lookup by name could find the old one.
    if (const wz::core::CSettingsGroup* old = constants->GetChildRef(L"bubble_help")) constants->RemoveChild(old);
    wz::core::CSettings document;
    ASSERT_TRUE(document.LoadXmlString("<?xml version=\"1.0\"?>\n<bubble_help " + attributes + ">" + children +
                                       "</bubble_help>"));
    // `document` ends with this function, so its element is copied into a group of its own that
    // the constants can keep.
    wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
    document.GetFirstChild().CopyTo(*copy);
    constants->AddChild(copy);
  }
  // Takes the object's centre and size. Construction and loading both happen here, so the main
  // window and the constants must already be in place.
  boost::intrusive_ptr<CBubbleHelpWindow> Make(float x, float y, float w, float h) {
    boost::intrusive_ptr<CBubbleHelpWindow> bubble(new CBubbleHelpWindow(x, y, w, h));
    bubble->Load(wz::core::GetGuiSettings().GetChildByAttribute(L"window", L"id", L"bubble_test", true),
                 wz::core::GetGuiTemplates());
    return bubble;
  }

  q5::test::UiRig rig;
  BubbleGuiHost host;
  boost::intrusive_ptr<BubbleGameWindow> game;
  std::unique_ptr<wz::test::GuiResources> resources;
};

// One object position with the placement expected for it. The last two flags say which edges of
// the picture face the object, so the tests can measure the gap from the correct side.
struct PlaceCase {
  const char* name;
  float x, y;             // the object's centre (40 x 40)
  float windowX, windowY;
  float arrowX, arrowY;   // in the window
  // Compared through the matrix built from this same number. 360 and 450 are therefore not reduced
  // to 0 and 90, whose floating-point sines and cosines may differ slightly.
  float angle;            // degrees
  bool tipRight, tipLow;  // the arrow picture's corner nearest the object
};

// For "upper left" the window starts at 100 + 20 + 5 + 20 + 3 = 148. For "lower right" its own
// width comes off too: 900 - 48 - 200 = 652, and 700 - 48 - 100 = 552. The last two rows lie on
// either side of the switch at (512, 384).
const PlaceCase kPlaces[] = {
    {"upper left", 100, 100, 148, 148, -3, -3, 180, false, false},
    {"lower right", 900, 700, 652, 552, 203, 103, 360, true, true},
    {"lower left", 100, 700, 148, 552, -3, 103, 450, false, true},
    {"upper right", 900, 100, 652, 148, 203, -3, 270, true, false},
    {"the middle counts as left and upper", 512, 384, 560, 432, -3, -3, 180, false, false},
    {"one past the middle is right and lower", 513, 385, 265, 237, 203, 103, 360, true, true},
};

// Lines about the bubble's constants or placement.
int BubbleLines(wz::test::LogCapture& log) {
  int n = 0;
  for (const auto& record : log.Records()) n += record.text.find(L"bubble_help") != std::wstring::npos ? 1 : 0;
  return n;
}

// Where the arrow's picture lands on the screen: its rectangle turned by the image's matrix, moved
// by the arrow's and the window's offsets.
wz::misc::Rect<float> PictureOnScreen(const CBubbleHelpWindow& bubble) {
  const wz::gui::CImageWidget& arrow = *bubble.GetArrow();
  const wz::misc::Matrix<float>& m = arrow.GetImage().GetTransformationMatrix();
  const Vector<float> at = bubble.GetOffset() + arrow.GetOffset();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  // All four corners are turned because the rotation can carry the picture to negative
  // coordinates. At 180 degrees (20, 20) becomes (-20, -20), so an arrow placed at 145 on the
  // screen covers 125 to 145.
  for (const Vector<float>& p : {Vector<float>(0, 0), Vector<float>(20, 0), Vector<float>(0, 20), Vector<float>(20, 20)}) {
    // The point is a row vector: elements 6 and 7 hold the translation.
    const float x = p.X * m.m[0] + p.Y * m.m[3] + m.m[6], y = p.X * m.m[1] + p.Y * m.m[4] + m.m[7];
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return wz::misc::Rect<float>(at.X + x0, at.Y + y0, x1 - x0, y1 - y0);
}

TEST_F(BubbleHelpTest, LiesBesideTheObjectTowardsTheMiddleWithTheArrowBetween) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(c.name);
    auto bubble = Make(c.x, c.y, 40, 40);
    ASSERT_EQ(bubble->GetSize(), Vector<float>(200, 100));
    ASSERT_NE(bubble->GetArrow(), nullptr);
    EXPECT_EQ(bubble->GetArrow()->GetSize(), Vector<float>(20, 20));
    EXPECT_EQ(bubble->GetOffset(), Vector<float>(c.windowX, c.windowY));
    EXPECT_EQ(bubble->GetArrow()->GetOffset(), Vector<float>(c.arrowX, c.arrowY));
    EXPECT_EQ(bubble->GetArrow()->GetImage().GetTransformationMatrix(),
              wz::misc::MatrixRotation(wz::core::DegToRad(c.angle)));
    EXPECT_FALSE(bubble->IsCanDrag());
    // The picture sits 5 px off the object's edges, on its corner.
    const wz::misc::Rect<float> picture = PictureOnScreen(*bubble);
    // Picks the picture's edge that faces the object; the rectangle's own origin is the left and
    // upper edge.
    const float nearX = c.tipRight ? picture.X + 20 : picture.X, nearY = c.tipLow ? picture.Y + 20 : picture.Y;
    // The tolerance absorbs the rounding of the rotation's sine and cosine.
    EXPECT_NEAR(nearX, c.tipRight ? c.x - 20 - 5 : c.x + 20 + 5, 1e-3f);
    EXPECT_NEAR(nearY, c.tipLow ? c.y - 20 - 5 : c.y + 20 + 5, 1e-3f);
  }
}

TEST_F(BubbleHelpTest, TheDrawnArrowPointsItsTipAtTheObject) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(c.name);
    auto bubble = Make(c.x, c.y, 40, 40);
    Frame([&] { bubble->Draw(*renderer); });
    // The picture's corner 5 px off the object's corner.
    const int left = static_cast<int>(c.tipRight ? c.x - 20 - 5 - 20 : c.x + 20 + 5);
    const int top = static_cast<int>(c.tipLow ? c.y - 20 - 5 - 20 : c.y + 20 + 5);
    // Samples sit just inside opposite corners. For "upper left" the picture starts at (125, 125),
    // so the tip is read at (126, 126), the tail at (143, 143) and the gap at (122, 122), between
    // the object's edge at 120 and the picture.
    const int tipX = c.tipRight ? left + 18 : left + 1, tipY = c.tipLow ? top + 18 : top + 1;
    const int tailX = c.tipRight ? left + 1 : left + 18, tailY = c.tipLow ? top + 1 : top + 18;
    EXPECT_EQ(At(tipX, tipY), kArrowTip & 0xFFFFFFu);
    EXPECT_EQ(At(tailX, tailY), kArrowBody & 0xFFFFFFu);
    // Nothing drawn in the gap towards the object.
    EXPECT_EQ(At(c.tipRight ? left + 22 : left - 3, c.tipLow ? top + 22 : top - 3), 0u);
  }
}

TEST_F(BubbleHelpTest, MovingTheWindowLeavesTheArrowWhereItIsOnTheScreen) {
  auto bubble = Make(100, 100, 40, 40);
  const Vector<float> before = bubble->GetOffset() + bubble->GetArrow()->GetOffset();
  bubble->SetOffset(400, 90);
  EXPECT_EQ(bubble->GetOffset(), Vector<float>(400, 90));
  // The arrow is placed relative to the window, so its own offset has to change by the opposite
  // amount: from (-3, -3) to (-255, 55) here, which keeps it at (145, 145).
  EXPECT_EQ(bubble->GetOffset() + bubble->GetArrow()->GetOffset(), before);
  // Made but not loaded: no arrow to keep.
  boost::intrusive_ptr<CBubbleHelpWindow> bare(new CBubbleHelpWindow(1, 2, 3, 4));
  bare->SetOffset(10, 20);
  EXPECT_EQ(bare->GetOffset(), Vector<float>(10, 20));
  EXPECT_EQ(bare->GetArrow(), nullptr);
}

TEST_F(BubbleHelpTest, MissingOrBadGapsReadAsZeroAndNoArrowImageGivesAnEmptyArrow) {
  // With zero gaps the window starts at 100 + 20 + 20 = 140; with both gaps but no picture it
  // starts at 100 + 20 + 5 + 3 = 128. 1e39 is beyond a float's range, while 3e38 fits but two of
  // them added do not.
  struct GapCase {
    const char* attributes;
    float windowX;  // object (100, 100) 40 x 40 with the 20 px arrow unless said
    int lines;      // warnings logged
  } cases[] = {
      {"arrow_image=\"bubble_arrow\"", 140, 0},
      {"arrow_image=\"bubble_arrow\" arrow_bonus_size=\"nan\" window_arrow_size=\"abc\"", 140, 2},
      {"arrow_image=\"bubble_arrow\" arrow_bonus_size=\"1e39\" window_arrow_size=\"-inf\"", 140, 2},
      {"arrow_image=\"bubble_arrow\" arrow_bonus_size=\"3e38\" window_arrow_size=\"3e38\"", 140, 2},
      {"arrow_image=\"bubble_arrow\" arrow_bonus_size=\"5\" window_arrow_size=\"3\"", 148, 0},
      {"arrow_bonus_size=\"5\" window_arrow_size=\"3\"", 128, 0},  // no picture: a 0 x 0 arrow
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    SetBubbleConstants(c.attributes);
    // Opened after the constants are set and anew for each case, so the count covers just this
    // bubble.
    wz::test::LogCapture log;
    auto bubble = Make(100, 100, 40, 40);
    // One number serves both axes because the object lies on the diagonal and is square.
    EXPECT_EQ(bubble->GetOffset(), Vector<float>(c.windowX, c.windowX));
    EXPECT_EQ(BubbleLines(log), c.lines);
    ASSERT_NE(bubble->GetArrow(), nullptr);
    EXPECT_TRUE(std::isfinite(bubble->GetArrow()->GetOffset().X));
  }
  wz::test::LogCapture log;
  auto lost = Make(std::nanf(""), 100, 40, 40);
  EXPECT_EQ(lost->GetOffset(), Vector<float>(0, 0)) << "an object with no place leaves the bubble unplaced";
  EXPECT_EQ(BubbleLines(log), 1);
}

TEST_F(BubbleHelpTest, OkEnterAndEscapeCloseItOtherActionsDoNot) {
  struct ActionCase {
    const char* action;
    const wchar_t* sender;  // id of the sending button; null for none
    bool closes;
  } cases[] = {
      {"pressed", L"ok_button", true}, {"pressed", L"ok", true},     {"key_down_enter", nullptr, true},
      {"key_down_escape", nullptr, true}, {"pressed", L"cancel", false}, {"pressed", nullptr, false},
      {"released", L"ok_button", false},  {"key_down_space", nullptr, false},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.action);
    // The game window is shared by all the cases, so the calls of the previous one must go first.
    game->pauses.clear();
    auto bubble = Make(100, 100, 40, 40);
    EXPECT_EQ(game->pauses, std::vector<bool>({true})) << "made under the game: paused";
    wz::gui::CWidget* sender = c.sender ? bubble->GetWidget(c.sender, true) : nullptr;
    // A misspelt id would give a null sender and quietly test another case, so a named button has
    // to be found.
    ASSERT_TRUE(!c.sender || sender);
    bubble->OnChildAction(std::wstring(c.action, c.action + std::char_traits<char>::length(c.action)), sender);
    // Closing marks the window dead; the local pointer keeps the object alive, so its flags and
    // arrow can still be read.
    EXPECT_EQ((bubble->GetFlags() & wz::gui::CBaseWidget::FlagDead) != 0, c.closes);
    EXPECT_EQ((bubble->GetArrow()->GetFlags() & wz::gui::CBaseWidget::FlagHidden) != 0, c.closes);
    EXPECT_EQ(game->pauses, c.closes ? std::vector<bool>({true, false}) : std::vector<bool>({true}));
  }
}

TEST_F(BubbleHelpTest, ClosedTwiceItResumesOnce) {
  game->AddChildWindow(wz::gui::CBaseWindowPtrT(Make(100, 100, 40, 40)));
  auto* bubble = dynamic_cast<CBubbleHelpWindow*>(game->GetChildWindow());
  ASSERT_NE(bubble, nullptr);
  bubble->OnChildAction(L"key_down_enter", nullptr);
  bubble->OnChildAction(L"key_down_escape", nullptr);
  // Three different ways of closing in a row: the later two reach a window that is already closed
  // and must not add another resume.
  bubble->OnChildAction(L"pressed", bubble->GetWidget(L"ok", true));
  EXPECT_EQ(game->pauses, std::vector<bool>({true, false}));
}

TEST_F(BubbleHelpTest, UnderAWindowThatCannotPauseNothingIsPausedOrResumed) {
  wz::gui::CWindowPtrT menu(new wz::gui::CWindow());
  // The game is still the main window and able to pause, but a plain window now lies over it, and
  // its empty list shows that the bubble did not reach past that window.
  game->AddChildWindow(menu);
  auto bubble = Make(100, 100, 40, 40);
  bubble->OnChildAction(L"key_down_enter", nullptr);
  EXPECT_TRUE(game->pauses.empty());
  // Without any window at all.
  host.main.reset();
  // Both references are dropped, so the host reports no main window while the bubble is made and
  // closed.
  game.reset();
  auto alone = Make(100, 100, 40, 40);
  alone->OnChildAction(L"key_down_enter", nullptr);
  EXPECT_TRUE(alone->GetFlags() & wz::gui::CBaseWidget::FlagDead);
}

TEST_F(BubbleHelpTest, ABonusHintTheScriptDoesNotShowGivesThePauseBack) {
  // The action has to be among the constants before LoadBubbleHelpActions is called below.
  SetBubbleConstants("arrow_image=\"bubble_arrow\"", "<actions><action name=\"fast_ball\"/></actions>");
  q5::CProfileManager& profiles = q5::CProfileManager::Instance();
  profiles.Clear();
  profiles.LoadBubbleHelpActions();
  struct ScriptCase {
    const char* name;
    const char* script;
    bool shown;
  } cases[] = {
      {"returns its window", "help_window = { fill_bonus_info_window = function(w, id) return w end }", true},
      {"returns nothing", "help_window = { fill_bonus_info_window = function(w, id) return nil end }", false},
      {"has no such function", "help_window = {}", false},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case starts with no child and no recorded pauses, so a bubble shown
    // earlier cannot affect the checks.
    game = new BubbleGameWindow();
    host.main = game;
    OpenLua(L"main", [](sbind::Namespace&) {}, c.script);
    profiles.CreateProfile(std::wstring(c.name, c.name + std::char_traits<char>::length(c.name)), true);
    q5::ShowBonusBubbleHelp(L"fast_ball", Vector<float>(100, 100), Vector<float>(40, 40));
    EXPECT_EQ(game->GetChildWindow() != nullptr, c.shown);
    // The pause comes before the script's answer is known, so a hint that is not shown leaves a
    // pause and a resume rather than an empty list.
    EXPECT_EQ(game->pauses, c.shown ? std::vector<bool>({true}) : std::vector<bool>({true, false}));
    // Drops this case's script state before the next case opens its own.
    lua.reset();
  }
}

}  // namespace
