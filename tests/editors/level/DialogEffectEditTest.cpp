// The effect-list dialogs, run modally on the game folder's layout over offers of their own: the
// per-type limits as adds and removes use them up and give them back (a Remove on an offer and an
// Add on an assigned effect change nothing), the limits read from the type elements, the effects
// common to several bricks (their own settings when the copies agree, the type's defaults when
// not) written into every brick while the dialog is open and given back on Cancel, the selection
// kept across refreshes, the edit button and the edit window run over the dialog, damaged or
// random offers checked against the limits' bookkeeping, and effects of no known kind kept by
// their bricks unlisted.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editors/level/dialogs/EffectEdit.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/effects/PhasingEffectData.h"
#include "tests/editors/level/EditorWindowRig.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::CBaseEffectDataPtrT;
using q5::le::CDialogEffectEdit;
using q5::le::CDialogEffectEditPtrT;
using EffectList = q5::le::CDialogEffectEditBase::EffectListT;
using Ids = std::vector<std::wstring>;

const wchar_t kDialog[] = L"dialog_effect_edit";

// Phasing: at most 1, two offers; light: at most 2, three offers; float: at most 1, one offer; the
// gem picture (no edit window): at most 1.
const char kOffers[] =
    "<effect id=\"phasing_effect\" type=\"phasing_effect\" max_amount=\"1\" phasing_period=\"2000\""
    " phasing_alpha=\"30\" phasing_alpha_change_time=\"2500\">"
    "<effect id=\"phase_a\" type=\"phasing_effect\" phasing_period=\"1000\"/>"
    "<effect id=\"phase_b\" type=\"phasing_effect\" phasing_period=\"500\"/></effect>"
    "<effect id=\"light_effect\" type=\"light_effect\" max_amount=\"2\" big_radius=\"80\" small_radius=\"10\">"
    "<effect id=\"light_a\" type=\"light_effect\" big_radius=\"40\"/>"
    "<effect id=\"light_b\" type=\"light_effect\" big_radius=\"50\"/>"
    "<effect id=\"light_c\" type=\"light_effect\" big_radius=\"60\"/></effect>"
    "<effect id=\"float_effect\" type=\"float_effect\" max_amount=\"1\">"
    "<effect id=\"float_a\" type=\"float_effect\" amplitude=\"3\"/></effect>"
    "<effect id=\"gem_brick_effect\" max_amount=\"1\"><predefined_effect id=\"brick_gem_predraw_effect\"/></effect>";

Ids Lines(const wz::gui::CListWidget& list) {
  Ids lines;
  for (unsigned i = 0; i < list.EnumLines(); ++i) lines.push_back(list.GetLine(i));
  return lines;
}
Ids IdsOf(const EffectList& effects) {
  Ids ids;
  for (const CBaseEffectDataPtrT& effect : effects) ids.push_back(effect ? effect->GetId() : L"(null)");
  return ids;
}
std::wstring Selected(const wz::gui::CListWidget& list) {
  const int line = list.GetSelectedLine();
  return line >= 0 && static_cast<unsigned>(line) < list.EnumLines() ? list.GetLine(static_cast<unsigned>(line))
                                                                       : std::wstring();
}

class EffectDialogTest : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    LoadFile(L"properties/effects.xml");
  }
  void Offer(const std::string& types) {
    LoadDocument("<AllPossibleEffect><BrickPossibleEffects>" + types + "</BrickPossibleEffects></AllPossibleEffect>");
  }
  // An effect read from one element.
  CBaseEffectDataPtrT Effect(const std::string& xml) {
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml)) << xml;
    return q5::GetBrickPossibleEffects().CreateFromXml(*tree.GetChildren().front());
  }
  // Runs the dialog over the bricks' effect lists.
  int Show(std::vector<EffectList>& bricks, const std::function<void(CDialogEffectEdit&)>& step,
           std::function<void(wz::gui::CBaseWindow&)> inner = nullptr) {
    std::vector<EffectList*> lists;
    for (EffectList& effects : bricks) lists.push_back(&effects);
    dialog = new CDialogEffectEdit(lists);
    return Run(dialog, kDialog, [&] { step(*dialog); }, std::move(inner));
  }
  // Selects the line of that id in the list, as a click does.
  static void Pick(wz::gui::CListWidget& list, const std::wstring& id) {
    const unsigned line = list.FindLine(id);
    ASSERT_NE(line, static_cast<unsigned>(-1)) << wz::misc::WideToAnsi(id);
    list.SelectLine(static_cast<int>(line), true);
  }
  static void AddFromFree(CDialogEffectEdit& d, const std::wstring& id) {
    Pick(*d.GetFreeEffectList(), id);
    wz::test::PressButton(d, L"add_effect_to_brick_button");
  }
  static void RemoveFromBrick(CDialogEffectEdit& d, const std::wstring& id) {
    Pick(*d.GetBrickEffectList(), id);
    wz::test::PressButton(d, L"remove_effect_from_brick_button");
  }

  CDialogEffectEditPtrT dialog;
};

// Effects of no kind this version knows (references to definitions the settings lack, carried
// whole from the level) are neither listed nor offered, and each brick keeps its own through the
// dialog's changes, ahead of the effects it is given.
TEST_F(EffectDialogTest, EffectsOfNoKnownKindStayWithTheirBricksUnlisted) {
  Offer(kOffers);
  const auto carried = [this](const char* id) {
    const std::string xml = std::string("<predefined_effect id=\"") + id + "\" unknown_x=\"1\"/>";
    CBaseEffectDataPtrT effect = Effect(xml);
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    effect->Carry(*tree.GetChildren().front());
    EXPECT_TRUE(effect->GetType().empty());
    return effect;
  };
  const CBaseEffectDataPtrT x = carried("no_such_x");
  const CBaseEffectDataPtrT y = carried("no_such_y");
  const CBaseEffectDataPtrT z = carried("no_such_z");
  std::vector<EffectList> bricks{{x, Effect("<effect id=\"light_a\" type=\"light_effect\" big_radius=\"40\"/>")},
                                 {y, Effect("<effect id=\"light_a\" type=\"light_effect\" big_radius=\"40\"/>"), z}};
  EXPECT_EQ(Show(bricks,
                 [&](CDialogEffectEdit& d) {
                   EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"light_a"}));
                   for (const std::wstring& line : Lines(*d.GetFreeEffectList())) EXPECT_FALSE(line.empty());
                   AddFromFree(d, L"float_a");
                   wz::test::PressButton(d, L"ok");
                 }),
            1);
  ASSERT_EQ(bricks[0].size(), 3u);
  EXPECT_EQ(bricks[0][0], x);
  EXPECT_EQ(IdsOf({bricks[0][1], bricks[0][2]}), (Ids{L"light_a", L"float_a"}));
  ASSERT_EQ(bricks[1].size(), 4u);
  EXPECT_EQ(bricks[1][0], y);
  EXPECT_EQ(bricks[1][1], z);
  EXPECT_EQ(IdsOf({bricks[1][2], bricks[1][3]}), (Ids{L"light_a", L"float_a"}));
}

TEST_F(EffectDialogTest, AddingUsesUpTheTypesLimitAndRemovingGivesItBack) {
  Offer(kOffers);
  std::vector<EffectList> bricks(1);
  const int result = Show(bricks, [&](CDialogEffectEdit& d) {
    EXPECT_EQ(Lines(*d.GetFreeEffectList()),
              (Ids{L"phase_a", L"phase_b", L"light_a", L"light_b", L"light_c", L"float_a", L"brick_gem_predraw_effect"}));
    EXPECT_TRUE(Lines(*d.GetBrickEffectList()).empty());
    // "max_amount" 1: one phasing effect takes both offers of the type off the free list.
    AddFromFree(d, L"phase_b");
    EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"phase_b"}));
    EXPECT_EQ(Lines(*d.GetFreeEffectList()),
              (Ids{L"light_a", L"light_b", L"light_c", L"float_a", L"brick_gem_predraw_effect"}));
    EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"phase_b"})) << "written into the brick at once";
    EXPECT_NE(bricks[0][0], d.GetAssignedEffects()[0]) << "as a clone";
    // "max_amount" 2 with three offers: after two adds the third leaves; both added show.
    AddFromFree(d, L"light_a");
    EXPECT_EQ(Lines(*d.GetFreeEffectList()), (Ids{L"light_b", L"light_c", L"float_a", L"brick_gem_predraw_effect"}));
    AddFromFree(d, L"light_c");
    EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"phase_b", L"light_a", L"light_c"}));
    EXPECT_EQ(Lines(*d.GetFreeEffectList()), (Ids{L"float_a", L"brick_gem_predraw_effect"}));
    // Removing brings every offer of the type back.
    RemoveFromBrick(d, L"phase_b");
    EXPECT_EQ(Lines(*d.GetFreeEffectList()), (Ids{L"phase_a", L"phase_b", L"float_a", L"brick_gem_predraw_effect"}));
    RemoveFromBrick(d, L"light_a");
    EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"light_c"}));
    EXPECT_EQ(Lines(*d.GetFreeEffectList()),
              (Ids{L"phase_a", L"phase_b", L"light_a", L"light_b", L"float_a", L"brick_gem_predraw_effect"}));
    EXPECT_EQ(d.GetTypeLimits().at(L"light_effect"), 1);
    wz::test::PressButton(d, L"ok");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"light_c"}));
}

// Remove pressed on an offer, and Add pressed on an assigned effect, leave the limits and the
// lists as they were.
TEST_F(EffectDialogTest, RemoveOnAnOfferAndAddOnAnAssignedEffectChangeNothing) {
  Offer(kOffers);
  struct Case {
    const char* name;
    bool fromFree;  // the line picked: in the free list, else in the brick list
    const wchar_t* id;
    const wchar_t* button;
  } const cases[] = {
      {"Remove on an offer", true, L"phase_a", L"remove_effect_from_brick_button"},
      {"Remove on an offer of a used-up type's neighbour", true, L"light_b", L"remove_effect_from_brick_button"},
      {"Add on an assigned effect", false, L"light_a", L"add_effect_to_brick_button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EffectList> bricks(1);
    Show(bricks, [&](CDialogEffectEdit& d) {
      AddFromFree(d, L"light_a");
      const std::map<std::wstring, int> limits = d.GetTypeLimits();
      const Ids brick = Lines(*d.GetBrickEffectList()), free = Lines(*d.GetFreeEffectList());
      Pick(c.fromFree ? *d.GetFreeEffectList() : *d.GetBrickEffectList(), c.id);
      wz::test::PressButton(d, c.button);
      EXPECT_EQ(d.GetTypeLimits(), limits);
      EXPECT_EQ(Lines(*d.GetBrickEffectList()), brick);
      EXPECT_EQ(Lines(*d.GetFreeEffectList()), free);
      // Pressing it again and again does not lift the limit either.
      for (int i = 0; i < 3; ++i) wz::test::PressButton(d, c.button);
      EXPECT_EQ(d.GetTypeLimits(), limits);
      wz::test::PressButton(d, L"ok");
    });
    EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"light_a"}));
  }
  // With nothing selected both buttons change nothing.
  std::vector<EffectList> bricks(1);
  Show(bricks, [&](CDialogEffectEdit& d) {
    d.SetSelectedEffect(nullptr);
    wz::test::PressButton(d, L"add_effect_to_brick_button");
    wz::test::PressButton(d, L"remove_effect_from_brick_button");
    EXPECT_TRUE(d.GetAssignedEffects().empty());
    wz::test::PressButton(d, L"cancel");
  });
}

TEST_F(EffectDialogTest, TheLimitsComeFromTheTypeElementsAndTheBricksOwnEffectsAlwaysShow) {
  struct Case {
    const char* name;
    std::string offers;  // empty: no "AllPossibleEffect" at all
    std::map<std::wstring, int> limits;
    Ids free;
  } const cases[] = {
      {"no max_amount allows 0",
       "<effect id=\"light_effect\"><effect id=\"light_a\" type=\"light_effect\"/></effect>", {{L"light_effect", 0}},
       {}},
      {"a later element with max_amount replaces the limit",
       "<effect id=\"light_effect\"><effect id=\"light_a\" type=\"light_effect\"/></effect>"
       "<effect id=\"light_effect\" max_amount=\"2\"><effect id=\"light_b\" type=\"light_effect\"/></effect>",
       {{L"light_effect", 2}},
       {L"light_a", L"light_b"}},
      {"a later element without it keeps the earlier one",
       "<effect id=\"light_effect\" max_amount=\"1\"><effect id=\"light_a\" type=\"light_effect\"/></effect>"
       "<effect id=\"light_effect\"><effect id=\"light_b\" type=\"light_effect\"/></effect>",
       {{L"light_effect", 1}},
       {L"light_a", L"light_b"}},
      {"the first offer of an id wins",
       "<effect id=\"light_effect\" max_amount=\"1\"><effect id=\"light_a\" type=\"light_effect\"/>"
       "<effect id=\"light_a\" type=\"phasing_effect\"/></effect>",
       {{L"light_effect", 1}},
       {L"light_a"}},
      {"no BrickPossibleEffects", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.offers.empty()) Offer(c.offers);
    // The brick carries a phasing effect that nothing offers: it shows, and its type allows no more.
    std::vector<EffectList> bricks{{Effect("<effect id=\"own_phase\" type=\"phasing_effect\"/>")}};
    Show(bricks, [&](CDialogEffectEdit& d) {
      std::map<std::wstring, int> limits = c.limits;
      limits[L"phasing_effect"] = -1;
      EXPECT_EQ(d.GetTypeLimits(), limits);
      EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"own_phase"}));
      EXPECT_EQ(Lines(*d.GetFreeEffectList()), c.free);
      wz::test::PressButton(d, L"ok");
    });
    EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"own_phase"}));
    // Each case reads its own offers.
    while (services.settings.GetChildRef(L"AllPossibleEffect"))
      services.settings.RemoveChild(services.settings.GetChildRef(L"AllPossibleEffect"));
  }
}

TEST_F(EffectDialogTest, SeveralBricksShowTheirCommonEffectsWrittenIntoEveryBrickUntilCancelGivesThemBack) {
  Offer(kOffers);
  const auto a = [&] { return Effect("<effect id=\"light_a\" type=\"light_effect\" big_radius=\"33\"/>"); };
  const auto b = [&](int period) {
    return Effect("<effect id=\"phase_b\" type=\"phasing_effect\" phasing_period=\"" + std::to_string(period) + "\"/>");
  };
  struct Case {
    const char* name;
    int secondPeriod;
    bool agree;
    bool cancel;
  } const cases[] = {
      {"equal copies keep the bricks' settings, OK", 777, true, false},
      {"equal copies, Cancel", 777, true, true},
      {"different copies take the type's defaults, OK", 900, false, false},
      {"different copies, Cancel", 900, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EffectList> bricks{{a(), b(777)}, {b(c.secondPeriod)}};
    const EffectList first = bricks[0], second = bricks[1];
    const int result = Show(bricks, [&](CDialogEffectEdit& d) {
      EXPECT_EQ(Lines(*d.GetBrickEffectList()), (Ids{L"phase_b"}));
      ASSERT_EQ(d.GetCommonEffects().size(), 1u);
      const auto* shown = dynamic_cast<const q5::CPhasingEffectData*>(d.GetCommonEffects()[0].get());
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->GetPeriod(), c.agree ? 777.0f : 2000.0f);
      EXPECT_EQ(d.GetAssignedEffects()[0], d.GetCommonEffects()[0]) << "the bricks' own wins over the offer";
      // Once open both bricks carry only b.
      EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"phase_b"}));
      EXPECT_EQ(IdsOf(bricks[1]), (Ids{L"phase_b"}));
      EXPECT_TRUE(bricks[1][0]->IsEqual(d.GetCommonEffects()[0]));
      AddFromFree(d, L"float_a");
      EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"phase_b", L"float_a"}));
      EXPECT_EQ(IdsOf(bricks[1]), (Ids{L"phase_b", L"float_a"}));
      d.OnKeyDown(c.cancel ? 27 : 13, 0, 0, false);
    });
    EXPECT_EQ(result, c.cancel ? 0 : 1);
    if (c.cancel) {
      ASSERT_EQ(IdsOf(bricks[0]), (Ids{L"light_a", L"phase_b"}));
      EXPECT_TRUE(bricks[0][0]->IsEqual(first[0]));
      EXPECT_TRUE(bricks[0][1]->IsEqual(first[1]));
      EXPECT_NE(bricks[0][1], first[1]) << "clones of the backups";
      ASSERT_EQ(IdsOf(bricks[1]), (Ids{L"phase_b"}));
      EXPECT_TRUE(bricks[1][0]->IsEqual(second[0]));
    } else {
      EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"phase_b", L"float_a"}));
      EXPECT_EQ(IdsOf(bricks[1]), (Ids{L"phase_b", L"float_a"}));
    }
  }
  // A first brick without effects: nothing is common, the brick list starts empty and both
  // bricks lose their effects at once.
  std::vector<EffectList> bricks{{}, {b(777)}};
  Show(bricks, [&](CDialogEffectEdit& d) {
    EXPECT_TRUE(Lines(*d.GetBrickEffectList()).empty());
    EXPECT_TRUE(bricks[1].empty());
    wz::test::PressButton(d, L"cancel");
  });
  EXPECT_EQ(IdsOf(bricks[1]), (Ids{L"phase_b"}));
}

TEST_F(EffectDialogTest, TheSelectedEffectStaysSelectedAcrossRefreshesAndTheEditButtonShowsForEditableOnes) {
  Offer(kOffers);
  std::vector<EffectList> bricks(1);
  Show(bricks, [&](CDialogEffectEdit& d) {
    // Nothing on the brick: line 0 of the free list.
    EXPECT_EQ(Selected(*d.GetFreeEffectList()), L"phase_a");
    EXPECT_EQ(d.GetBrickEffectList()->GetSelectedLine(), -1);
    EXPECT_EQ(d.GetSelectedEffect()->GetId(), L"phase_a");
    EXPECT_EQ(d.GetEditButton()->GetFlags() & 3u, 0u);
    // The gem picture has no edit window.
    Pick(*d.GetFreeEffectList(), L"brick_gem_predraw_effect");
    EXPECT_EQ(d.GetEditButton()->GetFlags() & 3u, 3u);
    // An added effect stays selected, now in the brick list.
    AddFromFree(d, L"float_a");
    EXPECT_EQ(Selected(*d.GetBrickEffectList()), L"float_a");
    EXPECT_EQ(d.GetFreeEffectList()->GetSelectedLine(), -1);
    EXPECT_EQ(d.GetEditButton()->GetFlags() & 3u, 0u);
    AddFromFree(d, L"light_b");
    // A removed one stays selected in the free list.
    RemoveFromBrick(d, L"float_a");
    EXPECT_EQ(Selected(*d.GetFreeEffectList()), L"float_a");
    EXPECT_EQ(d.GetBrickEffectList()->GetSelectedLine(), -1);
    // Without a selected effect: line 0 of the brick list.
    d.SetSelectedEffect(nullptr);
    d.RefreshLists();
    EXPECT_EQ(Selected(*d.GetBrickEffectList()), L"light_b");
    EXPECT_EQ(d.GetFreeEffectList()->GetSelectedLine(), -1);
    EXPECT_EQ(d.GetSelectedEffect()->GetId(), L"light_b");
    wz::test::PressButton(d, L"ok");
  });
}

TEST_F(EffectDialogTest, TheEditButtonRunsTheEffectsEditWindowCentredOverTheDialogAndTheChangeReachesTheBricks) {
  Offer(kOffers);
  std::vector<EffectList> bricks(2);
  wz::misc::Vector<float> offset, expected;
  Show(
      bricks,
      [&](CDialogEffectEdit& d) {
        AddFromFree(d, L"phase_a");
        wz::test::PressButton(d, L"edit_effect_button");
        EXPECT_EQ(innerWindows, 1);
        const auto* edited = dynamic_cast<const q5::CPhasingEffectData*>(d.GetAssignedEffects()[0].get());
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->GetPeriod(), 1234.0f);
        for (const EffectList& effects : bricks) {
          ASSERT_EQ(effects.size(), 1u);
          EXPECT_TRUE(effects[0]->IsEqual(d.GetAssignedEffects()[0])) << "refreshed into the bricks";
        }
        EXPECT_EQ(Selected(*d.GetBrickEffectList()), L"phase_a");
        wz::test::PressButton(d, L"ok");
      },
      [&](wz::gui::CBaseWindow& edit) {
        auto& window = dynamic_cast<wz::gui::CWindow&>(edit);
        offset = window.GetOffset();
        expected = wz::misc::Vector<float>((dialog->GetSize().X - window.GetSize().X) / 2.0f,
                                           (dialog->GetSize().Y - window.GetSize().Y) / 2.0f);
        auto* period = dynamic_cast<wz::gui::CEditWidget*>(window.GetWidget(L"phasing_period_edit", true));
        ASSERT_NE(period, nullptr);
        wz::test::TypeInto(window, *period, L"1234");
        wz::test::PressButton(window, L"phasing_ok_button");
      });
  EXPECT_EQ(offset, expected);
}

TEST_F(EffectDialogTest, DamagedOffersLoadWithoutCrashAndOnlyReadableEffectsAreOffered) {
  wz::test::LogCapture log;
  Offer(
      "<effect max_amount=\"3\"><effect id=\"orphan\" type=\"light_effect\"/></effect>"
      "<effect id=\"light_effect\" max_amount=\"-5\"><effect id=\"light_neg\" type=\"light_effect\"/></effect>"
      "<effect id=\"float_effect\" max_amount=\"junk\"><effect id=\"float_j\" type=\"float_effect\"/></effect>"
      "<effect id=\"float_effect\" max_amount=\"99999999999\"/>"
      "<effect id=\"phasing_effect\" max_amount=\"2\"><effect id=\"weird\" type=\"no_such_kind\"/>"
      "<predefined_effect id=\"no_such_definition\"/><effect type=\"phasing_effect\"/>"
      "<nothing/><effect id=\"phase_ok\" type=\"phasing_effect\"/></effect>"
      "<other id=\"gem_brick_effect\" max_amount=\"1\"/>");
  std::vector<EffectList> bricks{{nullptr}};
  Show(bricks, [&](CDialogEffectEdit& d) {
    EXPECT_EQ(d.GetTypeLimits(), (std::map<std::wstring, int>{
                                     {L"light_effect", 0}, {L"float_effect", 0}, {L"phasing_effect", 2}}));
    EXPECT_EQ(IdsOf(d.GetPossibleEffects()), (Ids{L"light_neg", L"float_j", L"phase_ok"}));
    EXPECT_EQ(Lines(*d.GetFreeEffectList()), (Ids{L"phase_ok"}));
    AddFromFree(d, L"phase_ok");
    wz::test::PressButton(d, L"ok");
  });
  EXPECT_EQ(IdsOf(bricks[0]), (Ids{L"phase_ok"}));
  EXPECT_TRUE(log.ContainsText(L"junk"));

  // A layout without the lists and buttons: the dialog still opens and closes.
  LoadDocument("<GUI><window id=\"bare_effects\"><button_widget id=\"ok\"/></window></GUI>");
  std::vector<EffectList> plain(1);
  std::vector<EffectList*> lists{&plain[0]};
  CDialogEffectEditPtrT bare(new CDialogEffectEdit(lists));
  bare->Load(services.settings.GetChildren().back()->GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
  EXPECT_TRUE(log.ContainsText(L"Cannot found widget with id=\"brick_effect_list\""));
  bare->OnChildAction(L"pressed", nullptr);
  bare->OnAddEffect();
  bare->OnEditEffect();
}

// Random offers, bricks and presses: the limits keep their bookkeeping (what Load left minus what
// the user assigned since), the free list is what the limits allow, and the bricks mirror the
// assigned effects.
TEST_F(EffectDialogTest, RandomAddsAndRemovesKeepTheLimitsBookkeeping) {
  const char* const types[] = {"phasing_effect", "light_effect", "float_effect"};
  std::mt19937 random(1215u);
  for (int round = 0; round < 10; ++round) {
    std::string offers;
    for (int k = 0; k < 4; ++k) {
      offers += std::string("<effect id=\"") + types[random() % 3] + "\" max_amount=\"" +
                std::to_string(static_cast<int>(random() % 4) - 1) + "\">";
      for (int e = 0; e < 3; ++e) {
        const std::string type = types[random() % 3];
        offers += "<effect id=\"e" + std::to_string(random() % 8) + "\" type=\"" + type + "\"/>";
      }
      offers += "</effect>";
    }
    while (services.settings.GetChildRef(L"AllPossibleEffect"))
      services.settings.RemoveChild(services.settings.GetChildRef(L"AllPossibleEffect"));
    Offer(offers);
    std::vector<EffectList> bricks(2);
    for (EffectList& effects : bricks)
      for (int e = 0; e < 2; ++e)
        effects.push_back(Effect("<effect id=\"e" + std::to_string(random() % 8) + "\" type=\"" + types[random() % 3] + "\"/>"));
    SCOPED_TRACE(offers);
    Show(bricks, [&](CDialogEffectEdit& d) {
      std::map<std::wstring, int> base, loaded;
      for (const auto& [type, limit] : d.GetTypeLimits()) base[type] = limit;
      for (const CBaseEffectDataPtrT& effect : d.GetAssignedEffects()) ++loaded[effect->GetType()];
      for (const auto& [type, count] : loaded) base[type] += count;
      for (int step = 0; step < 30; ++step) {
        wz::gui::CListWidget& list = random() % 2 ? *d.GetFreeEffectList() : *d.GetBrickEffectList();
        if (list.EnumLines() > 0) list.SelectLine(static_cast<int>(random() % list.EnumLines()), true);
        wz::test::PressButton(d, random() % 2 ? L"add_effect_to_brick_button" : L"remove_effect_from_brick_button");
        std::map<std::wstring, int> assigned;
        for (const CBaseEffectDataPtrT& effect : d.GetAssignedEffects()) ++assigned[effect->GetType()];
        for (const auto& [type, limit] : d.GetTypeLimits()) {
          ASSERT_EQ(limit, base[type] - assigned[type]) << wz::misc::WideToAnsi(type);
          ASSERT_LE(assigned[type], std::max(base[type], loaded[type])) << "no add passes the limit";
        }
        Ids free;
        for (const CBaseEffectDataPtrT& effect : d.GetPossibleEffects()) {
          const bool isAssigned = std::find(d.GetAssignedEffects().begin(), d.GetAssignedEffects().end(), effect) !=
                                  d.GetAssignedEffects().end();
          if (!isAssigned && d.GetTypeLimits().at(effect->GetType()) > 0) free.push_back(effect->GetId());
        }
        ASSERT_EQ(IdsOf(d.GetFreeEffects()), free);
        ASSERT_EQ(Lines(*d.GetFreeEffectList()), free);
        for (const EffectList& effects : bricks) ASSERT_EQ(IdsOf(effects), IdsOf(d.GetAssignedEffects()));
      }
      wz::test::PressButton(d, L"ok");
    });
  }
}

}  // namespace
