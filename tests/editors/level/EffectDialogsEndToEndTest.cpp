// The effect-list dialog and the bonus table window end to end, headless, on the game folder's
// data (layouts, templates, fonts, effect definitions, the possible-effects file, the bonus
// definitions, the brick templates): two bricks of the "Demo game" campaign's first level become
// brick controls; the effect dialog over both adds "demo_phase" and "demo_float" and removes
// "demo_phase", OK; the bonus window over the first brick's table adds a row, types 80 and Enter,
// picks another bonus in the row's list with the mouse, OK. The level written with the level-file
// writer and read back holds both bricks' effects and the new "bonus" child. Cancel in both
// leaves the written level as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editors/level/dialogs/BonusChangeWindow.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/EffectEdit.h"
#include "framework/core/Settings.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace {

using q5::le::CBrickControl;
using Ids = std::vector<std::wstring>;

class EffectDialogsEndToEnd : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    for (const wchar_t* file : {L"properties/bonuses.xml", L"properties/brick_possible_effects.xml"}) LoadFile(file);
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    ASSERT_TRUE(m_Campaign.Load(L"properties/campaigns/000002.zcp", false));
    ASSERT_EQ(m_Campaign.GetId(), L"Demo game");
    ASSERT_GT(m_Campaign.EnumLevels(), 0u);
    level = m_Campaign.GetLevel(0);
    ASSERT_NE(level, nullptr);
    ASSERT_FALSE(level->GetContent().layers.empty());
  }
  void TearDown() override {
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    EditorWindowRig::TearDown();
  }

  // The controls of the two bricks, made from the level's records.
  std::vector<boost::intrusive_ptr<CBrickControl>> Controls() {
    std::vector<boost::intrusive_ptr<CBrickControl>> controls;
    for (const q5::le::Brick& brick : level->GetContent().layers[0].bricks)
      if (brick.Id == L"r0c3" || brick.Id == L"r0c4") controls.emplace_back(new CBrickControl(nullptr, brick, nullptr));
    EXPECT_EQ(controls.size(), 2u);
    return controls;
  }
  // The level written with the controls' records in place of the bricks they came from.
  std::string Written(const std::vector<boost::intrusive_ptr<CBrickControl>>& controls) {
    const std::string original = level->GetContent().SaveDocument();
    q5::le::CLevelData copy;
    EXPECT_TRUE(copy.LoadContent(original.data(), original.size()));
    for (q5::le::Brick& brick : copy.GetContent().layers[0].bricks)
      for (const auto& control : controls)
        if (brick.Id == control->GetData().Id) brick = control->GetData();
    return copy.GetContent().SaveDocument();
  }
  // The brick of that id in the level the text holds.
  static q5::le::Brick Reread(const std::string& text, const std::wstring& id) {
    q5::le::CLevelData reread;
    EXPECT_TRUE(reread.LoadContent(text.data(), text.size()));
    for (const q5::le::Brick& brick : reread.GetContent().layers[0].bricks)
      if (brick.Id == id) return brick;
    ADD_FAILURE() << "no brick " << wz::misc::WideToAnsi(id);
    return q5::le::Brick();
  }
  static Ids IdsOf(const std::vector<q5::CBaseEffectDataPtrT>& effects) {
    Ids ids;
    for (const q5::CBaseEffectDataPtrT& effect : effects) ids.push_back(effect->GetId());
    return ids;
  }
  static void Pick(wz::gui::CListWidget& list, const std::wstring& id) {
    const unsigned line = list.FindLine(id);
    ASSERT_NE(line, static_cast<unsigned>(-1)) << wz::misc::WideToAnsi(id);
    list.SelectLine(static_cast<int>(line), true);
  }

  // The effect dialog over both bricks: add "demo_phase" and "demo_float", remove "demo_phase",
  // then OK or Cancel.
  int EditEffects(const std::vector<boost::intrusive_ptr<CBrickControl>>& controls, bool ok) {
    std::vector<q5::le::CDialogEffectEditBase::EffectListT*> lists;
    for (const auto& control : controls) lists.push_back(&control->GetData().effects);
    q5::le::CDialogEffectEditPtrT dialog(new q5::le::CDialogEffectEdit(lists));
    return Run(dialog, L"dialog_effect_edit", [&] {
      q5::le::CDialogEffectEdit& d = *dialog;
      EXPECT_EQ(d.GetFreeEffectList()->EnumLines(), 7u) << "the shipped decorations";
      for (const wchar_t* id : {L"demo_phase", L"demo_float"}) {
        Pick(*d.GetFreeEffectList(), id);
        wz::test::PressButton(d, L"add_effect_to_brick_button");
      }
      EXPECT_EQ(d.GetFreeEffectList()->FindLine(L"demo_phase_slow"), static_cast<unsigned>(-1))
          << "one phasing effect per brick";
      Pick(*d.GetBrickEffectList(), L"demo_phase");
      wz::test::PressButton(d, L"remove_effect_from_brick_button");
      wz::test::PressButton(d, ok ? L"ok" : L"cancel");
    });
  }

  // The bonus window over the first brick's table: add a row, type 80, Enter, pick another bonus
  // in the row's list with the mouse, then OK or Cancel.
  int EditBonuses(CBrickControl& brick, bool ok, std::wstring& picked) {
    const wz::core::CSettingsGroup& offers = *services.settings.GetChildRef(L"AllPossibleEffect");
    q5::be::CBonusChangeWindowPtrT window(new q5::be::CBonusChangeWindow(brick.GetData().bonuses, offers));
    return Run(window, L"brick_template_editor_bonus_change_window", [&] {
      q5::be::CBonusChangeWindow& w = *window;
      wz::test::PressButton(w, L"add_button");
      ASSERT_EQ(w.GetRows().size(), 1u);
      EXPECT_EQ(w.GetRows()[0].id, L"demo_fast");
      wz::test::TypeInto(w, *w.GetRowEdit(0), L"80");
      w.OnKeyDown(q5::be::CBonusChangeWindow::kKeyEnter, 0, 0, false);
      EXPECT_EQ(w.GetChanceLabel()->GetText(), L"80.00");
      // The row's button opens its list; a click on the line of the next bonus picks it.
      wz::gui::CComboBoxWidget* combo = w.GetRowCombo(0);
      combo->OnChildAction(L"pressed", combo->GetButton().get());
      ASSERT_TRUE(combo->IsListShown());
      const wz::gui::CListWidgetPtrT& list = combo->GetList();
      const auto& lines = list->GetLines();
      ASSERT_EQ(w.GetRowLineIds(0).size(), lines.size());
      ASSERT_GE(lines.size(), 2u);
      picked = w.GetRowLineIds(0)[1];
      const wz::misc::Vector<float> at = list->GetAbsPos(false) + lines[1]->GetOffset() +
                                         wz::misc::Vector<float>(lines[1]->GetSize().X / 2, lines[1]->GetSize().Y / 2);
      const wz::misc::Vector<int> pos(static_cast<int>(at.X), static_cast<int>(at.Y));
      w.OnMouseDown(pos, 0, 0, false);
      w.OnMouseUp(pos, 0, 0, false);
      EXPECT_EQ(w.GetRows()[0].id, picked);
      EXPECT_EQ(w.GetRowEdit(0)->GetText(), L"20.00") << "the picked bonus's own chance";
      wz::test::PressButton(w, ok ? L"ok_button" : L"cancel_button");
    });
  }

  const q5::le::CLevelData* level = nullptr;

 private:
  q5::le::CCampaign m_Campaign;
};

TEST_F(EffectDialogsEndToEnd, TheDialogsChangesReachTheWrittenLevelOnOkAndNothingOnCancel) {
  const auto unchanged = Controls();
  ASSERT_EQ(unchanged.size(), 2u);
  const std::string before = Written(unchanged);
  EXPECT_TRUE(Reread(before, L"r0c3").effects.empty());
  EXPECT_TRUE(Reread(before, L"r0c3").bonuses.empty());

  // OK in both.
  auto controls = Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(EditEffects(controls, true), 1);
  std::wstring picked;
  EXPECT_EQ(EditBonuses(*controls[0], true, picked), 1);
  ASSERT_FALSE(picked.empty());
  const std::string after = Written(controls);
  for (const wchar_t* id : {L"r0c3", L"r0c4"}) {
    const q5::le::Brick brick = Reread(after, id);
    EXPECT_EQ(IdsOf(brick.effects), (Ids{L"demo_float"})) << wz::misc::WideToAnsi(id);
  }
  EXPECT_EQ(Reread(after, L"r0c3").bonuses, (std::map<std::wstring, float>{{picked, 20.0f}}));
  EXPECT_TRUE(Reread(after, L"r0c4").bonuses.empty());
  EXPECT_NE(after.find("<bonus id=\"" + wz::misc::WideToAnsi(picked) + "\""), std::string::npos) << after;

  // Cancel in both: the level is written as it was.
  controls = Controls();
  EXPECT_EQ(EditEffects(controls, false), 0);
  EXPECT_EQ(EditBonuses(*controls[0], false, picked), 0);
  EXPECT_EQ(Written(controls), before);
}

}  // namespace
