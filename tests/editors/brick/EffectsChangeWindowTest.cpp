// The destruction-effects window, modal on the test host with the game folder's layout, effect
// definitions and possible effects: the destruction offers and the template's own one selected,
// line 0 and Cancel, OK, a free-list line previewed but not assigned, the replay of a finished
// destruction preview on the hand-set clock, fresh copies after opening and cancelling, an effect
// of no known kind kept unlisted, and a layout without previews or offers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editors/brick/EffectsChangeWindow.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/XmlWriter.h"
#include "game/objects/BrickTemplateRenderer.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace q5::be {
namespace {

using Ids = std::vector<std::wstring>;

// The two decorations are written out in full with their own ids, while the destruction effect is
// only a reference by id, to be found among the loaded definitions.
const char kTemplate[] =
    "<brick_template id=\"t\" max_hp=\"2\" size=\"50 26\" destruction_effect=\"brick_explosion\">"
    "<image hp=\"2\" image_id=\"bricks_rect_blank\"/>"
    "<effect id=\"demo_phase\" type=\"phasing_effect\" phasing_period=\"777\" phasing_alpha=\"60\""
    " phasing_alpha_change_time=\"400\" phasing_time_offset=\"0\"/>"
    "<effect id=\"demo_light\" type=\"light_effect\" big_radius=\"80\" small_radius=\"10\""
    " color=\"#255 200 220 255\"/></brick_template>";

// Gives each test a fresh brick template with two decorations and a destruction effect, and runs
// the window on it modally. The window edits this very template, so tests read brickTemplate both
// while the window is open and after it closes.
class EffectsChangeWindowTest : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    // The possible effects are loaded ahead of the template and the window, since the window fills
    // its offers from them.
    LoadFile(L"properties/brick_possible_effects.xml");
    ASSERT_TRUE(wz::test::ParseXml(source, kTemplate));
    brickTemplate = new q5::CBrickTemplate(*source.GetChildRef(L"brick_template"));
    ASSERT_EQ(brickTemplate->GetEffects().size(), 2u);
    ASSERT_TRUE(brickTemplate->GetDestroyEffect());
  }
  // Runs the window modally with `step` as the work done while it is open, and returns the modal
  // result: 1 after OK, 0 after Cancel. The step has to press one of those buttons to close the
  // window.
  int Open(const CEffectsChangeWindowPtrT& window, std::function<void()> step) {
    return Run(window, CEffectsChangeWindow::kWindowId, std::move(step));
  }
  static Ids Lines(const wz::gui::CListWidget& list) {
    Ids lines;
    for (unsigned i = 0; i < list.EnumLines(); ++i) lines.push_back(list.GetLine(i));
    return lines;
  }
  static Ids Lines(const wz::gui::CComboBoxWidget& combo) {
    Ids lines;
    for (unsigned i = 0; i < combo.EnumLines(); ++i) lines.push_back(combo.GetLine(i));
    return lines;
  }
  // Keeps the template's order, so comparisons check the order of the effects as well as their
  // presence.
  static Ids EffectIds(const q5::CBrickTemplate& t) {
    Ids ids;
    for (const q5::CBaseEffectDataPtrT& effect : t.GetEffects()) ids.push_back(effect->GetId());
    return ids;
  }
  // A template without a destruction effect yields "(none)", which keeps a missing effect distinct
  // from one whose id is empty.
  std::wstring DestroyId() const {
    return brickTemplate->GetDestroyEffect() ? brickTemplate->GetDestroyEffect()->GetId() : L"(none)";
  }

  wz::core::CSettings source;
  q5::CBrickTemplatePtrT brickTemplate;
};

TEST_F(EffectsChangeWindowTest, OpeningAndCancellingLeavesEqualButFreshCopies) {
  // Holding the old effects keeps them alive, so a new copy cannot be allocated at the same
  // address and the pointer comparisons after closing mean what they say.
  const q5::CBrickTemplate::EffectsT before = brickTemplate->GetEffects();
  const boost::intrusive_ptr<const q5::CBaseEffectData> destroyBefore = brickTemplate->GetDestroyEffect();
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  EXPECT_EQ(Open(window, [&] {
              ASSERT_TRUE(window->GetDestructionCombo());
              EXPECT_EQ(Lines(*window->GetDestructionCombo()), (Ids{L"None", L"brick_explosion", L"brick_puff"}));
              EXPECT_EQ(window->GetDestructionCombo()->GetSelectedLine(), 1);
              EXPECT_EQ(Lines(*window->GetBrickEffectList()), (Ids{L"demo_phase", L"demo_light"}));
              // The first line is selected: the working copy carries that effect alone.
              EXPECT_EQ(EffectIds(*window->GetWorkingCopy()), (Ids{L"demo_phase"}));
              ASSERT_TRUE(window->GetEffectPreview()->GetRenderer());
              EXPECT_EQ(window->GetEffectPreview()->GetRenderer()->GetTemplate(), window->GetWorkingCopy());
              // The scratch template carries the destruction effect in its ordinary effect list,
              // which is how the preview plays it without touching the edited template.
              EXPECT_EQ(EffectIds(*window->GetScratchTemplate()), (Ids{L"brick_explosion"}));
              wz::test::PressButton(*window, L"cancel");
            }),
            0);
  ASSERT_EQ(brickTemplate->GetEffects().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Cancelling restores equal values in new objects. Code that took effect pointers before the
    // window opened must fetch them again from the template.
    EXPECT_NE(brickTemplate->GetEffects()[i], before[i]) << i;
    EXPECT_TRUE(brickTemplate->GetEffects()[i]->IsEqual(before[i])) << i;
  }
  ASSERT_TRUE(brickTemplate->GetDestroyEffect());
  EXPECT_NE(brickTemplate->GetDestroyEffect(), destroyBefore);
  EXPECT_EQ(DestroyId(), L"brick_explosion");
}

// An effect of no kind this version knows (a reference to a definition the settings lack, carried
// whole from the settings file) is neither listed nor offered, and the template keeps it through
// the window's changes, ahead of its other effects; its save writes it back.
TEST_F(EffectsChangeWindowTest, AnEffectOfNoKnownKindStaysWithTheTemplateUnlisted) {
  wz::core::CSettings file;
  std::string text(kTemplate);
  // Inserted just before the closing tag, the unknown reference becomes the third effect. It shows
  // up with an empty id, as the next check of the ids confirms.
  text.insert(text.find("</brick_template>"), "<predefined_effect id=\"no_such_definition\" unknown_x=\"1\"/>");
  ASSERT_TRUE(wz::test::ParseXml(file, text));
  brickTemplate = new q5::CBrickTemplate(*file.GetChildRef(L"brick_template"));
  ASSERT_EQ(EffectIds(*brickTemplate), (Ids{L"demo_phase", L"demo_light", L""}));
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  EXPECT_EQ(Open(window, [&] {
              EXPECT_EQ(Lines(*window->GetBrickEffectList()), (Ids{L"demo_phase", L"demo_light"}));
              // An unknown effect would appear as an empty line, so a list without empty lines
              // shows that it is not offered either.
              for (const std::wstring& line : Lines(*window->GetFreeEffectList())) EXPECT_FALSE(line.empty());
              window->GetFreeEffectList()->SelectLine(static_cast<int>(window->GetFreeEffectList()->FindLine(L"demo_float")),
                                                      true);
              wz::test::PressButton(*window, L"add_effect_to_brick_button");
              wz::test::PressButton(*window, L"ok");
            }),
            1);
  // The unknown effect has moved from third place to the front, the listed ones keep their order,
  // and the added one goes last. Nothing may rely on its original position.
  EXPECT_EQ(EffectIds(*brickTemplate), (Ids{L"", L"demo_phase", L"demo_light", L"demo_float"}));
  EXPECT_TRUE(brickTemplate->GetEffects().front()->GetType().empty());
  wz::misc::CXmlWriter writer(false);
  {
    // The inner scope destroys the root element before the writer's buffer is copied, so the
    // element is finished by then.
    wz::misc::CXmlElement root(&writer, "root");
    brickTemplate->Save(&root);
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(writer.CopyToBuffer(buffer, size));
  // The string takes its own copy of the bytes first, because the caller has to release the buffer
  // with std::free.
  const std::string saved(buffer, size);
  std::free(buffer);
  // Searching for the start of the element only leaves room for whatever follows the attributes.
  EXPECT_NE(saved.find("<predefined_effect id=\"no_such_definition\" unknown_x=\"1\""), std::string::npos) << saved;
}

TEST_F(EffectsChangeWindowTest, LineZeroRemovesTheDestructionEffectAndCancelPutsACopyBack) {
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  EXPECT_EQ(Open(window, [&] {
              // The selection changes the template at once, without waiting for OK. That is why
              // Cancel has to put something back.
              window->GetDestructionCombo()->SelectLine(0, true);
              EXPECT_EQ(DestroyId(), L"(none)");
              // The preview keeps what it showed.
              EXPECT_TRUE(window->GetDestructionPreview()->GetRenderer());
              // Choosing an effect after none was set assigns it again, so the choice works in
              // both directions while the window is open.
              window->GetDestructionCombo()->SelectLine(2, true);
              EXPECT_EQ(DestroyId(), L"brick_puff");
              window->GetDestructionCombo()->SelectLine(1, true);
              EXPECT_EQ(EffectIds(*window->GetScratchTemplate()), (Ids{L"brick_explosion"}));
              EXPECT_EQ(window->GetDestructionPreview()->GetRenderer()->GetTemplate(), window->GetScratchTemplate());
              window->GetDestructionCombo()->SelectLine(0, true);
              EXPECT_EQ(DestroyId(), L"(none)");
              wz::test::PressButton(*window, L"cancel");
            }),
            0);
  EXPECT_EQ(DestroyId(), L"brick_explosion");

  // A second window starts from the restored template and shows the other outcome: after OK the
  // new choice stays.
  window = new CEffectsChangeWindow(brickTemplate);
  EXPECT_EQ(Open(window, [&] {
              window->GetDestructionCombo()->SelectLine(2, true);
              wz::test::PressButton(*window, L"ok");
            }),
            1);
  EXPECT_EQ(DestroyId(), L"brick_puff");
}

TEST_F(EffectsChangeWindowTest, AFreeLineIsPreviewedButNotAssigned) {
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  Open(window, [&] {
    const wz::gui::CListWidgetPtrT& free = window->GetFreeEffectList();
    const Ids offered = Lines(*free);
    const auto floating = std::find(offered.begin(), offered.end(), L"demo_float");
    ASSERT_NE(floating, offered.end());
    // The ids were read in line order, so the distance from the beginning is the line number to
    // select.
    free->SelectLine(static_cast<int>(floating - offered.begin()), true);
    // The working copy holds just the selected free effect, not the brick's own two plus this one.
    EXPECT_EQ(EffectIds(*window->GetWorkingCopy()), (Ids{L"demo_float"}));
    EXPECT_EQ(window->GetEffectPreview()->GetRenderer()->GetTemplate(), window->GetWorkingCopy());
    EXPECT_EQ(EffectIds(*brickTemplate), (Ids{L"demo_phase", L"demo_light"}));
    // The button is what assigns the effect, at the end of the template's list and before OK is
    // pressed; OK then merely keeps it.
    wz::test::PressButton(*window, L"add_effect_to_brick_button");
    EXPECT_EQ(EffectIds(*brickTemplate), (Ids{L"demo_phase", L"demo_light", L"demo_float"}));
    wz::test::PressButton(*window, L"ok");
  });
  EXPECT_EQ(EffectIds(*brickTemplate), (Ids{L"demo_phase", L"demo_light", L"demo_float"}));
}

TEST_F(EffectsChangeWindowTest, AFinishedDestructionPreviewReplaysAfter700Ms) {
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  Open(window, [&] {
    const double frame = 16.0;
    double now = 0.0;
    std::vector<double> finished, replayed;
    // Keeping a reference to the shown renderer prevents its address from being reused, so a
    // different pointer reliably means that a new renderer was made.
    q5::CBrickTemplateRendererPtrT shown = window->GetDestructionPreview()->GetRenderer();
    bool wasPending = false;
    // At 16 ms a frame, 600 frames cover 9.6 seconds of the hand-set clock. The limit makes a
    // preview that never replays fail the test instead of looping forever.
    for (int i = 0; i < 600 && replayed.size() < 2; ++i) {
      now += frame;
      // The clock has to advance before Update, which then sees the new time.
      services.At(now);
      window->Update();
      // Only the change from not pending to pending is recorded, so each finish gets one entry,
      // the time of the first frame that reports it, however many frames the wait lasts.
      if (window->IsReplayPending() && !wasPending) finished.push_back(now);
      wasPending = window->IsReplayPending();
      // A replay shows as a new renderer in the preview; its time is stored at the same index as
      // the finish before it.
      if (window->GetDestructionPreview()->GetRenderer() != shown) {
        shown = window->GetDestructionPreview()->GetRenderer();
        replayed.push_back(now);
      }
    }
    ASSERT_EQ(replayed.size(), 2u) << "the destruction preview never played again";
    ASSERT_GE(finished.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      // The wait must exceed 700 ms but by no more than one frame. Counted from the recorded
      // finish, 43 frames are 688 ms and 44 are 704 ms, so a replay on the 44th frame lies within
      // the limit of 716.
      EXPECT_GT(replayed[k] - finished[k], 700.0) << k;
      EXPECT_LE(replayed[k] - finished[k], 700.0 + frame) << k;
    }
    EXPECT_EQ(shown->GetTemplate(), window->GetScratchTemplate());
    wz::test::PressButton(*window, L"ok");
  });
}

TEST_F(EffectsChangeWindowTest, WithoutPreviewsOrOffersTheListsStillWork) {
  // The possible effects that SetUp loaded are taken out and replaced with an empty set before the
  // window is built, so there is nothing to offer.
  services.settings.RemoveChild(services.settings.GetChildRef(L"AllPossibleEffect"));
  LoadDocument("<AllPossibleEffect><BrickPossibleEffects/></AllPossibleEffect>");
  wz::core::CSettings layout;
  // The layout has no destruction preview, and "brick_effect_preview" is a label here, so an id
  // that matches a widget of another kind also counts as no preview.
  ASSERT_TRUE(wz::test::ParseXml(layout,
                                 "<window id=\"w\"><list_widget id=\"brick_effect_list\" list_template=\"demo_list\"/>"
                                 "<list_widget id=\"free_effect_list\" list_template=\"demo_list\"/><button_widget id=\"add_effect_to_brick_button\"/>"
                                 "<button_widget id=\"remove_effect_from_brick_button\"/>"
                                 "<button_widget id=\"edit_effect_button\"/>"
                                 "<combobox_widget id=\"destruction_effect_combobox\" combobox_template=\"demo_combo\"><strings><string text=\"None\"/>"
                                 "</strings></combobox_widget><label_widget id=\"brick_effect_preview\"/></window>"));
  CEffectsChangeWindowPtrT window(new CEffectsChangeWindow(brickTemplate));
  // The window is loaded directly and not run modally, so the test itself calls Update and
  // OnCancel.
  window->Load(*layout.GetChildRef(L"window"), wz::core::GetGuiTemplates());
  EXPECT_FALSE(window->GetEffectPreview());
  EXPECT_FALSE(window->GetDestructionPreview());
  EXPECT_EQ(Lines(*window->GetDestructionCombo()), (Ids{L"None"}));
  EXPECT_EQ(Lines(*window->GetBrickEffectList()), (Ids{L"demo_phase", L"demo_light"}));
  // The combo box has no line for "brick_explosion" now, yet opening the window must not drop the
  // effect from the template.
  EXPECT_EQ(DestroyId(), L"brick_explosion");
  window->GetDestructionCombo()->SelectLine(0, true);
  EXPECT_EQ(DestroyId(), L"(none)");
  // The updates are one second apart, longer than the 700 ms replay wait, so they would reach a
  // due replay even though there is no preview to show it in.
  for (int i = 0; i < 3; ++i) {
    services.At(1000.0 * (i + 1));
    window->Update();
  }
  window->OnCancel();
  EXPECT_EQ(DestroyId(), L"brick_explosion");

  // A layout with none of the window's own widgets.
  wz::core::CSettings empty;
  ASSERT_TRUE(wz::test::ParseXml(empty, "<window id=\"w\"/>"));
  // The bare layout leaves the window without lists, combo box and buttons, and each call below
  // has to cope with that.
  window = new CEffectsChangeWindow(brickTemplate);
  window->Load(*empty.GetChildRef(L"window"), wz::core::GetGuiTemplates());
  // Called by hand because there is no combo box whose selection could trigger it.
  window->OnDestructionEffectSelected();
  window->Update();
  window->OnCancel();
  // Cancelling still leaves both decorations in place and in order, even though no list ever
  // showed them.
  EXPECT_EQ(EffectIds(*brickTemplate), (Ids{L"demo_phase", L"demo_light"}));
}

}  // namespace
}  // namespace q5::be
