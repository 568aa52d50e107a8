// The level's captions, the gem that flies into the lives counter, the end-of-level scene and its
// sound, and the difficulty dialog the window opens once.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/Random.h"
#include "framework/gui/LabelWidget.h"
#include "game/data/GameOptions.h"
#include "game/play/BackgroundWidget.h"
#include "game/play/ParticleWidget.h"
#include "game/play/ShowText.h"
#include "tests/screens/GameWindowScene.h"

namespace q5::test {
namespace {

// Settings name "appear" as the sound for appearing text, and the rig makes a sound of that name,
// so a caption has something to play and Plays() can count it.
class GameWindowCaption : public GameWindowScene {
 protected:
  void SetUp() override {
    Start("<messages><text_appear text_appear=\"appear\"/></messages>", FullHudLayout());
    ASSERT_TRUE(rig->MakeSound(L"appear"));
  }
};

TEST_F(GameWindowCaption, ZeroDurationsStepOneStatePerFrameThenHide) {
  wz::gui::CLabelWidget label;
  label.SetColor(wz::graphics::Color(10, 20, 30, 200));
  // Runs once with a label and once with null, because a caption without a label must still go
  // through the same states.
  for (wz::gui::CLabelWidget* target : {&label, static_cast<wz::gui::CLabelWidget*>(nullptr)}) {
    CShowTextPtrT caption(new CShowText(target));
    caption->Show();
    EXPECT_EQ(caption->GetState(), CShowText::StateWaiting);
    caption->Update();  // the clock has not moved: still waiting
    EXPECT_EQ(caption->GetState(), CShowText::StateWaiting);
    // No delays were loaded, so the durations are zero, yet each state still lasts one frame. Four
    // updates are needed to hide, and one update does not skip over two states.
    const int expected[] = {CShowText::StateFadingIn, CShowText::StateShown, CShowText::StateFadingOut,
                            CShowText::StateHidden};
    for (int state : expected) {
      rig->Advance(20.0);
      caption->Update();
      EXPECT_EQ(caption->GetState(), state) << (target ? "label" : "no label");
    }
    if (target) {
      EXPECT_TRUE(label.GetFlags() & wz::gui::CBaseWidget::FlagHidden);
      // Fading touches only the alpha: red stays 10 while alpha goes from 200 down to 0.
      EXPECT_EQ(label.GetColor().r, 10);
      EXPECT_EQ(label.GetColor().a, 0);
    }
  }
}

TEST_F(GameWindowCaption, PlaysTheAppearSoundOncePerShowingAndHoldsWhilePaused) {
  wz::gui::CLabelWidget label;
  CShowTextPtrT caption(new CShowText(&label));
  wz::core::CSettingsGroup delays;
  delays.AddAttribute(L"go_to_visible", L"100");
  delays.AddAttribute(L"show_time", L"100");
  caption->Load(delays);
  // Index 2 is a duration that the settings set to 100. Index 1 has no attribute in them and stays
  // at 0.
  EXPECT_EQ(caption->GetDuration(2), 100.0f);
  EXPECT_EQ(caption->GetDuration(1), 0.0f);
  for (int showing = 1; showing <= 2; ++showing) {
    caption->Show();
    // Twenty frames of 20 move the clock by 400, well past the 100 + 100 of the two delays, so one
    // showing ends before the next Show().
    for (int frame = 0; frame < 20; ++frame) {
      rig->Advance(20.0);
      caption->Update();
    }
    // The count runs on over both showings, so it equals the showing's number only if the many
    // updates of one showing play the sound once.
    EXPECT_EQ(Plays(), showing);
  }
  // The third showing is stopped midway. The first update leaves the zero-length wait, and the
  // second is 20 into the fade of 100, so the caption is still fading in.
  caption->Show();
  rig->Advance(20.0);
  caption->Update();
  rig->Advance(20.0);
  caption->Update();
  ASSERT_EQ(caption->GetState(), CShowText::StateFadingIn);
  GameTimer()->Pause(true);
  // These 400 units would carry the caption past its fade of 100 if it followed the rig's clock
  // instead of the paused game timer.
  for (int frame = 0; frame < 20; ++frame) {
    rig->Advance(20.0);
    caption->Update();
  }
  EXPECT_EQ(caption->GetState(), CShowText::StateFadingIn);
  GameTimer()->Pause(false);
}

TEST_F(GameWindowCaption, TheLevelTitleGoesToTheStartCaption) {
  AddCampaign(2);
  MakeWindow(true);
  auto* start = new wz::gui::CLabelWidget();
  window->AddWidget(start);
  // The captions are created before InitGame, which gives the start caption its title. The two
  // null arguments leave the other captions without labels.
  window->GetLevel().CreateCaptions(start, nullptr, nullptr);
  ASSERT_TRUE(window->InitGame(kSceneCampaignGuid, 1, 0, 0, 3));
  // InitGame leaves the label hidden. It shows with the first UpdateAll after the clock has moved,
  // and the caption is then waiting.
  EXPECT_TRUE(start->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  rig->Advance(20.0);
  window->GetLevel().UpdateAll();
  EXPECT_EQ(window->GetLevel().GetStartCaption()->GetState(), CShowText::StateWaiting);
  EXPECT_FALSE(start->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  // Level index 1 gives a title containing "L1". The search allows for other text around the name.
  EXPECT_NE(start->GetText().find(L"L1"), std::wstring::npos);
  // A click while the level builds shows it at once.
  window->GetLevel().OnMouseDown(wz::misc::Vector<int>(5, 5), 1);
  // The click takes the caption from waiting to shown without passing through the fade, and with
  // no clock advance in between.
  EXPECT_EQ(window->GetLevel().GetStartCaption()->GetState(), CShowText::StateShown);
}

// Starts a game with three lives, a named sound for the flight and a speed of 1000, the numbers
// from which the flight tests work out their frames and lives.
class GameWindowFlight : public GameWindowScene {
 protected:
  void SetUp() override {
    Start("<live><sounds life_for_gems=\"life\"/></live>"
          "<level><info_panel live_to_gem_effect_speed=\"1000\"/></level>",
          FullHudLayout());
    ASSERT_TRUE(rig->MakeSound(L"life"));
    AddCampaign(2);
    MakeWindow(false);
    window->InitGame(kSceneCampaignGuid, 0, 0, 0, 3);
  }
  // The clock moves before the flight does, since the distance of a step comes from the time
  // passed: 20 ms at 1000 a second is 20 units.
  void Step() {
    rig->Advance(20.0);
    window->StepGemFlight();
  }
};

TEST_F(GameWindowFlight, FliesUpToTheLivesAndAddsThemOnceOnArrival) {
  window->StartGemToLifeEffect(2);
  EXPECT_TRUE(window->IsFlying());
  EXPECT_EQ(Plays(), 1);
  CParticleWidget* gem = window->GetGemToLiveWidget();
  EXPECT_FALSE(gem->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  EXPECT_FALSE(gem->GetParticles().IsEmissionPaused());
  EXPECT_EQ(gem->GetOffset().Y, 320.0f);
  // 210 units up at 1000 a second: 20 units a frame, arrival after the 11th step.
  int frames = 0;
  // The limit of 100 makes a flight that does not land fail the frame count below instead of
  // hanging. Lives are checked before each step, so adding them early would show.
  while (window->IsFlying() && frames < 100) {
    EXPECT_EQ(window->GetPlayer().GetLives(), 3);
    Step();
    ++frames;
  }
  // 210 / 20 is 10.5, so the way up takes eleven steps. The count is 12 because IsFlying() turns
  // false one step later.
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(window->GetPlayer().GetLives(), 5);
  EXPECT_TRUE(gem->GetParticles().IsEmissionPaused());
  // Up is towards smaller Y, and whole steps can pass the target, so the gem may end above the
  // ball's centre.
  EXPECT_LE(window->GetFlightPosition().Y, window->GetBallImageCentre().Y);
  // This widget has no live particles: the flight finishes with its arrival; the lives came once.
  EXPECT_FALSE(window->IsFinishingFlight());
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(window->GetPlayer().GetLives(), 5);
}

TEST_F(GameWindowFlight, LivesBoughtDuringAFlightComeWithTheNextOne) {
  window->StartGemToLifeEffect(1);
  window->StartGemToLifeEffect(2);
  EXPECT_EQ(Plays(), 2);
  // The second call leaves the running flight alone and queues its two lives, though its sound
  // plays straight away.
  EXPECT_EQ(window->GetQueuedLives(), 2);
  // A flight takes 12 steps, so 40 are enough for both, and the lives become 3 + 1 + 2 = 6.
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(window->GetPlayer().GetLives(), 6);
  EXPECT_EQ(window->GetQueuedLives(), 0);
  EXPECT_FALSE(window->IsFlying());
}

TEST_F(GameWindowFlight, AGemIconAboveTheLivesArrivesAtOnce) {
  window->GetWidget(L"gem_image")->SetOffset(900.0f, 20.0f);
  // The panel's static window pointer is cleared before the window is destroyed, so that it is not
  // left dangling.
  CInfoPanel::SetWindow(nullptr);
  window.reset();
  // The centres come from the layout: move the gem icon above the ball icon there.
  std::string layout = FullHudLayout();
  const std::string gem = "id=\"gem_image\" abs_pos=\"true\" x=\"900\" y=\"300\"";
  // The searched text must match the layout exactly. If it is not found, find returns npos and
  // replace throws, so the test cannot go on with an unchanged layout.
  layout.replace(layout.find(gem), gem.size(), "id=\"gem_image\" abs_pos=\"true\" x=\"900\" y=\"20\"");
  Start("", layout);
  AddCampaign(1);
  MakeWindow(false);
  window->InitGame(kSceneCampaignGuid, 0, 0, 0, 1);
  // No flight speed is configured here and the clock is not advanced. One step still lands the
  // gem, because it starts above its target, and 1 + 1 gives two lives.
  window->StartGemToLifeEffect(1);
  window->StepGemFlight();
  EXPECT_EQ(window->GetPlayer().GetLives(), 2);
}

class GameWindowFinal : public GameWindowScene {
 protected:
  // Callers pass just the "setting" elements. The scenes "sea", "sky" and "end" and both sounds
  // are made for each test, and the window comes last, after what it refers to.
  void StartFinal(const std::string& settings) {
    Start("<final_effects>" + settings + "</final_effects>",
          FullHudLayout() + "<background_not_edit_widget id=\"final_effect_background\" abs_pos=\"true\" x=\"0\""
                            " y=\"0\" width=\"1024\" height=\"768\"/>");
    ASSERT_TRUE(rig->GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Backgrounds><background name=\"sea\"/><background name=\"sky\"/>"
        "<background name=\"end\"/></Backgrounds>"));
    ASSERT_TRUE(rig->MakeSound(L"camp_end"));
    ASSERT_TRUE(rig->MakeSound(L"lvl_end"));
    MakeWindow(false);
    ASSERT_NE(window->GetFinalEffectBackground(), nullptr);
  }
  // The scene the widget holds; empty when it holds none.
  std::wstring Scene() {
    CBackgroundWidget* widget = window->GetFinalEffectBackground();
    return widget->GetBackground() ? widget->GetBackgroundId() : std::wstring();
  }
};

TEST_F(GameWindowFinal, OneEffectIsAlwaysChosenAndTwoAlternateOnOneBackground) {
  StartFinal("<setting id=\"demo\" level_final_sound_name=\"lvl_end\"><effect id=\"sea\"/></setting>"
             "<setting id=\"twin\"><effect id=\"sea\"/><effect id=\"sky\"/></setting>");
  for (int i = 0; i < 5; ++i) {
    // With a single effect the rule against repeating a scene gives way, so "sea" comes each time.
    window->PrepareFinalEffect(L"demo", false);
    EXPECT_EQ(Scene(), L"sea");
  }
  wz::misc::SRand(82);
  // Starting empty makes the first comparison also require that some scene was chosen.
  std::wstring last;
  for (int i = 0; i < 12; ++i) {
    window->PrepareFinalEffect(L"twin", false);
    // With two scenes, not repeating the last one means strict alternation.
    EXPECT_NE(Scene(), last) << i;
    last = Scene();
  }
}

// The draw is the framework's 0..32767 generator: every scene of a background comes about as
// often as the others, never the one just shown twice in a row.
TEST_F(GameWindowFinal, ThreeEffectsOnOneBackgroundComeEquallyOften) {
  StartFinal("<setting id=\"trio\"><effect id=\"sea\"/><effect id=\"sky\"/><effect id=\"end\"/></setting>");
  wz::misc::SRand(5);
  std::map<std::wstring, int> shown;
  std::wstring last;
  const int draws = 300;
  for (int i = 0; i < draws; ++i) {
    window->PrepareFinalEffect(L"trio", false);
    ASSERT_NE(Scene(), last) << i;
    last = Scene();
    ++shown[last];
  }
  // 300 draws over three scenes give 100 each on average. The limits accept 61 to 139, and the
  // fixed seed makes the outcome repeatable.
  for (const wchar_t* scene : {L"sea", L"sky", L"end"}) {
    EXPECT_GT(shown[scene], draws / 3 - 40) << scene;
    EXPECT_LT(shown[scene], draws / 3 + 40) << scene;
  }
}

TEST_F(GameWindowFinal, EachLevelTakesItsOwnSoundAndTheMusicReturnTime) {
  StartFinal("<setting id=\"demo\" final_effect_id=\"end\" campaign_final_sound_name=\"camp_end\""
             " level_final_sound_name=\"lvl_end\"><effect id=\"sea\"/></setting>"
             "<setting id=\"quiet\"><effect id=\"sky\"/></setting>"
             "<setting id=\"bare\" level_final_sound_name=\"lvl_end\"/>");
  // The flag picks the campaign's ending: the scene from final_effect_id and the campaign sound.
  // With false, the scene comes from the effect children and the level sound is used.
  window->PrepareFinalEffect(L"demo", true);
  EXPECT_EQ(Scene(), L"end");
  EXPECT_EQ(window->GetFinalSoundName(), L"camp_end");
  EXPECT_EQ(window->GetMusicReturnTime(), rig->audio->GetSoundLength(L"camp_end"));
  EXPECT_GT(window->GetMusicReturnTime(), 0.0f);
  window->PrepareFinalEffect(L"demo", false);
  EXPECT_EQ(Scene(), L"sea");
  EXPECT_EQ(window->GetFinalSoundName(), L"lvl_end");
  // A level's ending gets this fixed time, not the length of its sound as the campaign's ending
  // does.
  EXPECT_EQ(window->GetMusicReturnTime(), 3000000.0f);
  // A setting without a sound takes none, not the earlier level's.
  window->PrepareFinalEffect(L"quiet", false);
  EXPECT_EQ(window->GetFinalSoundName(), L"");
  // No effect children and no scene id: no scene, and the last index stays.
  const int index = window->GetLastFinalEffectIndex();
  window->PrepareFinalEffect(L"bare", false);
  EXPECT_EQ(Scene(), L"");
  EXPECT_EQ(window->GetLastFinalEffectIndex(), index);
  // The "bare" setting named a sound just before, so an empty name here shows that an unknown
  // setting clears it.
  window->PrepareFinalEffect(L"nowhere", false);
  EXPECT_EQ(window->GetFinalSoundName(), L"");
}

TEST_F(GameWindowFinal, PlayShowsTheSceneAndPlaysTheSoundStopHidesIt) {
  StartFinal("<setting id=\"demo\" level_final_sound_name=\"lvl_end\"><effect id=\"sea\"/></setting>");
  window->PrepareFinalEffect(L"demo", false);
  // Stopping first gives a known start, stopped and hidden, so the checks after PlayFinalEffect()
  // see a real change.
  window->StopFinalEffect();
  CBackgroundWidget* scene = window->GetFinalEffectBackground();
  EXPECT_TRUE(scene->IsStopped());
  EXPECT_TRUE(scene->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  const int before = Plays();
  window->PlayFinalEffect();
  EXPECT_FALSE(scene->IsStopped());
  EXPECT_FALSE(scene->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  EXPECT_EQ(Plays(), before + 1);
  window->StopFinalEffect();
  EXPECT_TRUE(scene->IsStopped());
}

class GameWindowDifficulty : public GameWindowScene {};

TEST_F(GameWindowDifficulty, OpensTheDialogOnceWhenAsked) {
  Start("", FullHudLayout());
  wz::test::TempFolder folder;
  // The options are a shared singleton. They are pointed at a temporary folder, and the flag is
  // set back at the end so that later tests do not inherit it.
  CGameOptions::Instance().SetFolder(folder.Wide(""));
  CGameOptions::Instance().SetDifDialogShowed(false);
  MakeWindow(false);
  // The script counts its calls and keeps its argument in a global, so a later script can check
  // both. A Lua error there makes Run fail.
  ASSERT_TRUE(lua->Run("game_window = {}\ncalls = 0\n"
                       "function game_window.start_dificulty_menu_script(w) calls = calls + 1; seen = w end"));
  window->ShowDifficultyDialogIfRequested();  // not asked
  EXPECT_FALSE(window->IsPaused());
  window->SetShowDifDialog(true);
  window->ShowDifficultyDialogIfRequested();
  window->SetShowDifDialog(true);
  window->ShowDifficultyDialogIfRequested();  // shown already
  ASSERT_TRUE(lua->Run("if calls ~= 1 then error('calls ' .. calls) end\n"
                       "if seen.GetLevelIndex() ~= 0 then error('not the window') end"));
  EXPECT_TRUE(window->IsPaused());
  // A count of 1 shows that the refused second request did not add a second pause.
  EXPECT_EQ(GameTimer()->GetPauseCount(), 1);
  EXPECT_TRUE(CGameOptions::Instance().GetDifDialogShowed());
  // The refused request is not cleared: the flag set before the second call is still on.
  EXPECT_TRUE(window->IsDifDialogRequested());
  CGameOptions::Instance().SetDifDialogShowed(false);
}

}  // namespace
}  // namespace q5::test
