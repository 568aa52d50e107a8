// Starting a game in the window, its drawing over the game, the HUD values, the counted pause and
// the progress it saves into the current profile.

#include <gtest/gtest.h>

#include <fstream>

#include "framework/core/StringTable.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "framework/gui/Effect.h"
#include "framework/gui/Window.h"
#include "game/effects/Effect.h"
#include "game/data/GameOptions.h"
#include "game/data/Statistics.h"
#include "game/ui/GameApplication.h"
#include "game/ui/WindowEffects.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/screens/GameWindowScene.h"
#include "tests/support/LogCapture.h"

namespace q5::test {
namespace {

// A widget that fills its rectangle white.
class WhiteBlock : public wz::gui::CWidget {
 public:
  WhiteBlock(float x, float y) : wz::gui::CWidget(L"white_block", 0, 0) {
    SetOffset(x, y);
    SetSize(40.0f, 40.0f);
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, 40.0f, 40.0f)),
                               wz::graphics::Color(255, 255, 255, 255));
  }
};

class GameWindowPlay : public GameWindowScene {
 protected:
  // The argument is the number of levels in the campaign, so valid level indexes run from 0 to
  // levels - 1. A test that starts at index 3 needs more than the default of three.
  void StartGame(int levels = 3) {
    Start("", FullHudLayout());
    AddCampaign(levels);
  }
};

TEST_F(GameWindowPlay, InitGameRefusesAnUnknownCampaignOrALevelOutsideIt) {
  StartGame(2);
  MakeWindow(false);
  wz::test::LogCapture log;
  ASSERT_TRUE(log.IsActive());
  // With two levels in the campaign the valid indexes are 0 and 1, so 2 is the first one past the
  // end and -1 the first one below. The unknown campaign is paired with index 0 so that only its
  // identifier can cause the refusal.
  const struct {
    const wchar_t* guid;
    int index;
  } cases[] = {{L"{no-such-campaign}", 0}, {kSceneCampaignGuid, 2}, {kSceneCampaignGuid, -1}};
  for (const auto& c : cases) {
    // Clearing here makes each case prove its own log record; otherwise the first refusal's record
    // would satisfy the later cases too.
    log.Clear();
    EXPECT_FALSE(window->InitGame(c.guid, c.index, 10, 2, 3)) << c.index;
    EXPECT_EQ(window->GetPlayer().GetCampaign(), nullptr);
    EXPECT_EQ(window->GetFadeState(), CGameWindow::FadeDark);
    bool logged = false;
    for (const auto& record : log.Records()) logged = logged || (record.level == 30 && record.text.find(L"InitGame") == 0);
    EXPECT_TRUE(logged) << c.index;
  }
  // The same window must still accept a valid start after three refusals. Index 1 is the last
  // level here, the upper edge of the range.
  EXPECT_TRUE(window->InitGame(kSceneCampaignGuid, 1, 10, 2, 3));
  EXPECT_EQ(window->GetLevelIndex(), 1);
  EXPECT_EQ(window->GetCampaignId(), L"7");
  EXPECT_EQ(window->GetCampaignGUID(), kSceneCampaignGuid);
}

// Writes the player's values each time the HUD is refreshed.
class OrderedGameWindow : public CGameWindow {
 public:
  OrderedGameWindow() : CGameWindow(false) {}
  // Records before calling the base class, so each entry holds the values the labels are about to
  // show, as lives/score/gems and a space.
  void UpdateHud() override {
    CPlayer& player = GetPlayer();
    heard += std::to_string(player.GetLives()) + "/" + std::to_string(player.GetScore()) + "/" +
             std::to_string(player.GetGems()) + " ";
    CGameWindow::UpdateHud();
  }
  // Shares one string with the HUD entries, so a gem exchange started between two refreshes would
  // show up at its place in the order.
  void StartGemToLifeEffect(int lives) override {
    heard += "flight ";
    CGameWindow::StartGemToLifeEffect(lives);
  }
  std::string heard;
};

TEST_F(GameWindowPlay, InitGameSetsLivesScoreAndGemsAndStartsTheFade) {
  StartGame();
  // At 5 gems a life, 12 gems would pay for two lives and give 6 instead of 4 if the start treated
  // them as newly collected.
  ASSERT_TRUE(rig->GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Difficulty><Normal gems_for_getting_life=\"5\"/></Difficulty>"));
  // A normal game starts black (alpha 255) with the fade-in only requested, while the editor
  // starts with the fade already clear at alpha 0.
  const struct {
    bool editor;
    int fade;
    float alpha;
  } cases[] = {{false, CGameWindow::FadeInRequested, 255.0f}, {true, CGameWindow::FadeClear, 0.0f}};
  for (const auto& c : cases) {
    MakeWindow(c.editor);
    GameTimer()->Pause(true);  // a pause left over from a menu
    window->InitGame(kSceneCampaignGuid, 0, 900, 12, 4);
    EXPECT_EQ(window->GetPlayer().GetLives(), 4);  // 12 gems at 5 a life buy nothing here
    EXPECT_EQ(window->GetPlayer().GetScore(), 900);
    EXPECT_EQ(window->GetPlayer().GetGems(), 12);
    EXPECT_FALSE(window->IsEndOfGameLatched());
    EXPECT_FALSE(window->IsPaused());
    EXPECT_FALSE(GameTimer()->IsPaused());
    EXPECT_EQ(window->GetFadeState(), c.fade);
    EXPECT_EQ(window->GetFadeAlpha(), c.alpha);
    // The info panel's window is a static setting that outlasts this loop, so it is reset before
    // the window is released and the next round makes a new one.
    CInfoPanel::SetWindow(nullptr);
    window.reset();
  }
  boost::intrusive_ptr<OrderedGameWindow> ordered(new OrderedGameWindow());
  ordered->heard.clear();
  ordered->InitGame(kSceneCampaignGuid, 0, 900, 12, 4);
  // Lives, score and gems are set in that order with a refresh after each, so the three entries
  // fill in from left to right. Gems come last, when the lives are already 4, and no "flight " may
  // appear among the entries.
  const std::string expected = "4/0/0 4/900/0 4/900/12 ";
  // The sizes are unsigned: with a shorter string the subtraction below would wrap and substr
  // would throw instead of reporting a failed check.
  ASSERT_GE(ordered->heard.size(), expected.size());
  // Only the tail is compared, so refreshes made earlier in InitGame do not matter.
  EXPECT_EQ(ordered->heard.substr(ordered->heard.size() - expected.size()), expected);
  CInfoPanel::SetWindow(nullptr);
}

TEST_F(GameWindowPlay, APlayTestGameStartsAStatisticsRecord) {
  StartGame();
  MakeWindow(false);
  for (bool playTest : {false, true}) {
    // The application object lives for one round only, so it has to be unregistered again before
    // the end of the loop body.
    SceneGameApplication application(playTest);
    SetGameApplication(&application);
    // The statistics are a singleton. Clearing them in each round makes the count below belong to
    // this start alone.
    CStatistics::Instance().Clear();
    window->InitGame(kSceneCampaignGuid, 1, 0, 0, 3);
    EXPECT_EQ(CStatistics::Instance().GetRecordList().size(), playTest ? 1u : 0u);
    SetGameApplication(nullptr);
  }
  CStatistics::Instance().Clear();
}

TEST_F(GameWindowPlay, DrawsTheFadeOverTheGameAndAnOpenChildWindowOverTheFade) {
  StartGame();
  wz::test::OffscreenHost host(1024, 768);
  wz::graphics::CRenderer renderer(&host);
  ASSERT_TRUE(renderer.InitWindow(false, true, 1024, 768));
  renderer.SetSourceResolution(1024, 768);
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  // One full frame, read back into pixels. The coloured backdrop stands in for whatever is behind
  // the window, so a black pixel proves that the window painted it. A failing ASSERT here leaves
  // only the lambda, and the test itself goes on.
  const auto frame = [&] {
    ASSERT_TRUE(renderer.BeginScene());
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, 1024, 768)),
                               wz::graphics::Color(0, 0, 255, 255));
    window->Draw(renderer);
    ASSERT_TRUE(renderer.EndScene());
    ASSERT_TRUE(renderer.GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>()));
  };
  // Pixels are stored row by row, and the mask drops the top byte, so white reads as 0xFFFFFF
  // whatever alpha the back buffer holds.
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu; };
  for (bool editor : {false, true}) {
    MakeWindow(editor);
    // The block covers x 500 to 540 and y 400 to 440, so (520, 420) lies inside it, while the
    // points near two opposite screen corners show that the black reaches the whole screen.
    window->AddWidget(new WhiteBlock(500.0f, 400.0f));
    frame();
    // Before a game: dark, the whole screen black over the backdrop and the block.
    EXPECT_EQ(at(520, 420), 0u) << editor;
    EXPECT_EQ(at(5, 5), 0u) << editor;
    EXPECT_EQ(at(1020, 764), 0u) << editor;
    window->InitGame(kSceneCampaignGuid, 0, 0, 0, 3);
    frame();
    // A game fades in from black; the editor's play test shows the level at once.
    EXPECT_EQ(at(520, 420), editor ? 0xFFFFFFu : 0u) << editor;
    // No Update is called between the frames, so the request alone must not change what is drawn.
    window->StartFadeOut();
    frame();
    // A requested fade-out keeps the alpha until the fade runs.
    EXPECT_EQ(at(520, 420), editor ? 0xFFFFFFu : 0u) << editor;
    CInfoPanel::SetWindow(nullptr);
    window.reset();
  }
  // A dialog over a dark game stays visible.
  MakeWindow(false);
  wz::gui::CWindowPtrT dialog(new wz::gui::CWindow());
  dialog->SetSize(100.0f, 100.0f);
  dialog->AddWidget(new WhiteBlock(0.0f, 0.0f));
  // The dialog has no offset, so its block covers (0, 0) to (40, 40) and is probed at (20, 20).
  // The probe at (520, 420) is outside the dialog and must stay black.
  window->AddChildWindow(dialog);
  frame();
  EXPECT_EQ(at(20, 20), 0xFFFFFFu);
  EXPECT_EQ(at(520, 420), 0u);
}

TEST_F(GameWindowPlay, HudShowsTheValuesAndThePlayTime) {
  StartGame();
  wz::test::TempFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before it is loaded below.
  std::ofstream(folder / "strings.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings><string id=\"237\">Easy</string>"
         "<string id=\"238\">Normal</string><string id=\"239\">Hard</string><string id=\"240\">Expert</string></strings>\n";
  ASSERT_TRUE(wz::misc::CStringTable::Instance().Load(folder.Wide("strings.xml")));
  MakeWindow(false);
  // The level index counts from 0 and the label from 1, so index 2 is shown as 3.
  window->InitGame(kSceneCampaignGuid, 2, 4321, 17, 5);
  EXPECT_EQ(LabelText(*window, L"score_value"), L"4321");
  EXPECT_EQ(LabelText(*window, L"lives_value"), L"x 5");
  EXPECT_EQ(LabelText(*window, L"level_value"), L"3");
  EXPECT_EQ(LabelText(*window, L"gems_value"), L"x 17");
  EXPECT_EQ(LabelText(*window, L"campaign_value"), L"7");
  EXPECT_EQ(LabelText(*window, L"level_time_value"), L"000:00:00");
  // No refresh is called here: setting the lives must update the label by itself. A negative
  // number is shown as 0.
  window->GetPlayer().SetLives(-1);
  EXPECT_EQ(LabelText(*window, L"lives_value"), L"x 0");

  // The order of the rows matters. Level 3 sets Expert, then 4, 7 and -1 must keep that text, and
  // the final 1 shows that the label still changes afterwards.
  const struct {
    int difficulty;
    const wchar_t* text;
  } difficulties[] = {{0, L"Easy"},   {1, L"Normal"}, {2, L"Hard"},  {3, L"Expert"},
                      {4, L"Expert"}, {7, L"Expert"}, {-1, L"Expert"}, {1, L"Normal"}};
  for (const auto& d : difficulties) {
    CDifficulty::Instance().SetDifficultyLevel(d.difficulty);
    window->UpdateHud();
    // A level without a text (scripts may set any) leaves the label as it was.
    EXPECT_EQ(LabelText(*window, L"difficulty_value"), d.text) << d.difficulty;
  }

  // 3725000 ms are 3725 s, that is 1 h, 2 min and 5 s. 59999 ms are cut down to 59 s rather than
  // rounded up to a minute, and 360000000 ms fill all three hour digits with 100.
  const struct {
    float ms;
    const wchar_t* text;
  } times[] = {{3725000.0f, L"001:02:05"}, {59999.0f, L"000:00:59"}, {0.0f, L"000:00:00"},
               {360000000.0f, L"100:00:00"}};
  for (const auto& t : times) EXPECT_EQ(CGameWindow::FormatPlayTime(t.ms), t.text) << t.ms;
  window->GetGameClock()->SetTime(3725000.0f);
  window->UpdateHud();
  EXPECT_EQ(LabelText(*window, L"level_time_value"), L"001:02:05");
}

TEST_F(GameWindowPlay, PauseIsCountedOnTheGameTimer) {
  StartGame();
  MakeWindow(false);
  window->PauseGame(true);
  window->PauseGame(true);
  EXPECT_EQ(GameTimer()->GetPauseCount(), 2);
  EXPECT_TRUE(window->IsPaused());
  // One of two pauses is taken back: the timer's count is still 1, so it stays paused, yet the
  // window already reports itself as not paused. The two answers are not interchangeable.
  window->PauseGame(false);
  EXPECT_TRUE(GameTimer()->IsPaused());
  EXPECT_FALSE(window->IsPaused());
  window->PauseGame(false);
  // One release more than there were pauses. The count must stop at 0, since a negative count
  // would swallow the next pause.
  window->PauseGame(false);
  EXPECT_EQ(GameTimer()->GetPauseCount(), 0);
}

TEST_F(GameWindowPlay, PlayingClipsThePointerToTheLevelAndPausingReleasesIt) {
  // The level widget's position and size are the rectangle expected in the clip log, 112,120 and
  // 800x600.
  Start("", FullHudLayout() +
                "<q5_level_widget id=\"q5_level_widget\" abs_pos=\"true\" x=\"112\" y=\"120\" width=\"800\""
                " height=\"600\"/>");
  AddCampaign(1);
  ClipLog clip;
  SetGameCursorClip(&clip);
  MakeWindow(false);
  window->InitGame(kSceneCampaignGuid, 0, 0, 0, 3);  // resumes: the pointer is clipped
  window->PauseGame(false);                          // already clipped: no new call
  window->PauseGame(true);
  // A leading 1 is a clip and a leading 0 a release. Two entries for three resume or pause steps
  // show that the repeated resume made no call.
  const std::vector<std::string> expected = {"1 112,120 800x600", "0 112,120 800x600"};
  EXPECT_EQ(clip.calls, expected);
  CInfoPanel::SetWindow(nullptr);
  // The window goes while the log is still registered, so a second release from its destruction
  // would be recorded.
  window.reset();  // released already: nothing more
  EXPECT_EQ(clip.calls.size(), 2u);
  SetGameCursorClip(nullptr);
}

class GameWindowProgress : public GameWindowPlay {
 protected:
  void SetUp() override {
    StartGame(5);
    // The profile manager is a singleton, so it is pointed at this fixture's temporary folder
    // before a test creates a profile.
    CProfileManager::Instance().SetFolder(folder.Wide(""));
  }
  // Looks the record up afresh on each call and gives null when the profile, the campaign or the
  // difficulty is missing, which lets a test tell "nothing saved" from wrong values.
  const DifficultyLevelInfo* Normal() {
    CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    CampaignInfo* info = profile ? profile->GetCampaign(L"7") : nullptr;
    return info ? info->GetDifficultyLevel(L"Normal") : nullptr;
  }
  wz::test::TempFolder folder;
};

TEST_F(GameWindowProgress, SavesTheGameIntoTheCurrentProfile) {
  // The profile has to exist before InitGame, because the start itself saves: the values below are
  // checked before any call to SaveProgress.
  CProfileManager::Instance().CreateProfile(L"Ann", true);
  MakeWindow(false);
  window->InitGame(kSceneCampaignGuid, 3, 500, 6, 2);
  CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  ASSERT_NE(profile->GetCampaign(L"7"), nullptr);
  EXPECT_EQ(profile->GetCampaign(L"7")->Rating, -1.0f);
  EXPECT_EQ(profile->GetCampaign(L"7")->GUIDStr, kSceneCampaignGuid);
  ASSERT_NE(Normal(), nullptr);
  EXPECT_EQ(Normal()->CurrentLevel, 3);
  // Starting at index 3 means that levels 0, 1 and 2 lie behind the player, so both numbers are 3.
  EXPECT_EQ(Normal()->TotalLevelsFinished, 3);
  EXPECT_EQ(Normal()->PointNumber, 500);
  EXPECT_EQ(Normal()->LifesCount, 2);
  EXPECT_EQ(Normal()->GemsColected, 6);
  EXPECT_EQ(profile->GetLastPlayedCampaignId(), L"7");
  EXPECT_EQ(profile->GetLastPlayedDifficultyLevelId(), L"Normal");
  // A lower level never lowers the levels finished; saving again keeps them.
  window->GetPlayer().SetLevelIndex(1);
  window->SaveProgress(false);
  window->SaveProgress(false);
  EXPECT_EQ(Normal()->CurrentLevel, 1);
  EXPECT_EQ(Normal()->TotalLevelsFinished, 3);
  // A won campaign leaves an empty last game.
  window->SaveProgress(true);
  EXPECT_EQ(profile->GetLastPlayedCampaignId(), L"");
  EXPECT_EQ(profile->GetLastPlayedDifficultyLevelId(), L"");
  EXPECT_EQ(profile->GetLastPlayedCampaignGUID(), L"");
}

TEST_F(GameWindowProgress, SavesNothingInTheEditorOrWithoutAProfile) {
  MakeWindow(false);
  window->InitGame(kSceneCampaignGuid, 3, 500, 6, 2);  // no profile: nothing, and no crash
  EXPECT_EQ(CProfileManager::Instance().EnumProfiles(), 0u);
  CInfoPanel::SetWindow(nullptr);
  window.reset();
  // Now there is a current profile, so only the editor's window can be the reason that nothing is
  // saved, even for a won campaign.
  CProfileManager::Instance().CreateProfile(L"Ann", true);
  MakeWindow(true);
  window->InitGame(kSceneCampaignGuid, 3, 500, 6, 2);
  window->SaveProgress(true);
  EXPECT_EQ(CProfileManager::Instance().GetCurrentProfile()->GetCampaign(L"7"), nullptr);
}

}  // namespace
}  // namespace q5::test

namespace q5::test {
namespace {

// Counts the level's updates and drawings of its main pass.
class CountingEffect : public CEffect {
 public:
  // The base class is not called, so the effect does nothing but count: one update for each window
  // update and one draw for each frame.
  void Update() override { ++updates; }
  void PreDraw1(wz::graphics::CRenderer*) override { ++draws; }
  int updates = 0;
  int draws = 0;
};

// A dialog whose background covers the game window or part of it, paused under it or not: the
// level goes on being updated and drawn unless the game is paused under a dialog that hides all
// of the window (a shade drawn under the dialog leaves it hiding; a running effect, a scale or a
// picture drawn in a translucent colour does not).
TEST_F(GameWindowPlay, APausedLevelUnderADialogThatHidesItIsNeitherUpdatedNorDrawn) {
  Start("", FullHudLayout() +
                "<q5_level_widget id=\"q5_level_widget\" abs_pos=\"true\" x=\"112\" y=\"120\" width=\"800\""
                " height=\"600\"/>");
  AddCampaign(1);
  wz::test::OffscreenHost host(1024, 768);
  wz::graphics::CRenderer renderer(&host);
  ASSERT_TRUE(renderer.InitWindow(false, true, 1024, 768));
  renderer.SetSourceResolution(1024, 768);
  // The dialog's picture: opaque, or with one translucent texel.
  const auto picture = [&](bool translucent) {
    auto surface = std::make_unique<wz::graphics::CSurface>(48, 48, wz::graphics::CSurface::PF_A8R8G8B8, 0);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns
    // the surface.
    EXPECT_TRUE(renderer.CreateSurface(*surface, false));
    surface->CreateBuffer();
    for (int i = 0; i < 48 * 48; ++i) surface->GetBuffer()[i] = 0xFF203060u;
    // A single texel, at row 20 and column 20, gets alpha 0x80. One is enough to stop the picture
    // from hiding the level.
    if (translucent) surface->GetBuffer()[48 * 20 + 20] = 0x80203060u;
    surface->Upload();
    surface->DropBuffer();
    return surface;
  };
  // The textures made below get plain pointers to these surfaces, so they are created once,
  // outside the loop, and outlive every case.
  const std::unique_ptr<wz::graphics::CSurface> surfaces[2] = {picture(false), picture(true)};
  // The dialog's picture: its texels, and the colour it is drawn in.
  enum Picture { kOpaque, kTranslucentTexel, kTranslucentColour };
  enum On { kNone, kRunning, kShade, kScaled };  // what is on the dialog
  const struct {
    const char* name;
    bool paused;
    Picture picture;
    float width;  // of the dialog
    float height;
    On effect;
    bool covered;
    // y comes before x, so a row with one trailing number moves the dialog down and a row with two
    // gives y first: 0 and 1 move it right by one pixel, leaving a single column of the game
    // visible.
    float y = 0.0f;  // where the dialog is in the game window
    float x = 0.0f;
  } cases[] = {
      {"paused under an opaque dialog", true, kOpaque, 1024.0f, 768.0f, kNone, true},
      {"playing under it", false, kOpaque, 1024.0f, 768.0f, kNone, false},
      {"paused under a translucent texel", true, kTranslucentTexel, 1024.0f, 768.0f, kNone, false},
      {"paused under opaque texels drawn in a translucent colour", true, kTranslucentColour, 1024.0f, 768.0f, kNone,
       false},
      {"paused beside a narrower dialog", true, kOpaque, 1000.0f, 768.0f, kNone, false},
      {"paused under a dialog of full width and part of the height", true, kOpaque, 1024.0f, 400.0f, kNone, false},
      {"paused under a dialog of the window's size moved down", true, kOpaque, 1024.0f, 768.0f, kNone, false, 300.0f},
      {"paused under a dialog of the window's size moved right", true, kOpaque, 1024.0f, 768.0f, kNone, false, 0.0f,
       1.0f},
      {"paused while the dialog's effect runs", true, kOpaque, 1024.0f, 768.0f, kRunning, false},
      {"paused under an opaque dialog over its shade", true, kOpaque, 1024.0f, 768.0f, kShade, true},
      {"paused under a translucent dialog over its shade", true, kTranslucentTexel, 1024.0f, 768.0f, kShade, false},
      {"paused under the dialog drawn at half its size", true, kOpaque, 1024.0f, 768.0f, kScaled, false},
  };
  for (const auto& c : cases) {
    MakeWindow(false);
    window->SetSize(1024.0f, 768.0f);
    ASSERT_TRUE(window->InitGame(kSceneCampaignGuid, 0, 0, 0, 3));
    boost::intrusive_ptr<CountingEffect> counter(new CountingEffect());
    ASSERT_TRUE(window->GetLevel().AddEffect(counter));
    // Declared before the image and the dialog, which use it through a pointer, so that it is
    // destroyed after them.
    wz::graphics::CAnimatedTexture texture;
    // Only the translucent texel selects the second surface. The translucent colour case keeps
    // opaque texels and gets its alpha of 200 from the image.
    texture.AddFrame(wz::graphics::CTexture(surfaces[c.picture == kTranslucentTexel ? 1 : 0].get()), 0.0f);
    wz::graphics::CImage image;
    image.SetTexture(&texture, true);
    if (c.picture == kTranslucentColour) image.SetColor(wz::graphics::Color(255, 255, 255, 200));
    wz::gui::CWindowPtrT dialog(new wz::gui::CWindow(image, L"dialog"));
    dialog->SetSize(c.width, c.height);
    // The picture is only 48 by 48 texels, so the background is given the dialog's size to cover
    // it fully.
    dialog->GetBackground()->SetSize(c.width, c.height);
    dialog->SetOffset(c.x, c.y);
    if (c.effect == kRunning) dialog->AddEffect(new wz::gui::CEffect());
    if (c.effect == kShade) dialog->AddEffect(new CWindowShadowEffect());
    // At half scale a dialog of 1024 by 768 is drawn as 512 by 384, though its own size still
    // equals the window's.
    if (c.effect == kScaled) dialog->SetRotation(wz::misc::MatrixScale(0.5f, 0.5f));
    window->AddChildWindow(dialog);
    window->PauseGame(c.paused);
    EXPECT_EQ(window->IsLevelCovered(), c.covered) << c.name;
    for (int frame = 0; frame < 3; ++frame) {
      window->Update();
      ASSERT_TRUE(renderer.BeginScene());
      window->Draw(renderer);
      ASSERT_TRUE(renderer.EndScene());
    }
    // Three frames give three updates and three draws unless the level is covered. A pause alone
    // does not stop them, as the paused but uncovered cases show.
    EXPECT_EQ(counter->updates, c.covered ? 0 : 3) << c.name;
    EXPECT_EQ(counter->draws, c.covered ? 0 : 3) << c.name;
    // With the dialog gone the level must be updated again although the game is still paused: one
    // more update makes 0 into 1 for a covered level and 3 into 4 for the others.
    window->RemoveChildWindow();
    window->Update();
    EXPECT_EQ(counter->updates, c.covered ? 1 : 4) << c.name << ": the dialog gone";
    CInfoPanel::SetWindow(nullptr);
    window.reset();
  }
}

}  // namespace
}  // namespace q5::test
