// The background editor in the real application as a content maker meets it, on the shipped
// "demo" background, through the window's handlers: every object stands where the game draws it
// at time 0 after loading and after Stop; selecting, switching pages, playing and moving the time
// line leave the background unmarked, while a change marks it; a number typed is shown back as
// the value used; the setting list offers the game's settings; the canvas is the game's level
// field; the questions' answers fit their buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/graphics/Font.h"
#include "framework/gui/TabWidget.h"
#include "framework/gui/WidgetReaders.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/app/BackgroundEditorRig.h"

namespace {

using namespace wz::test;
using Key = BgeKey;
using IV = wz::misc::Vector<int>;
using Vec = wz::misc::Vector<float>;
using q5::bge::CBackgroundObjectControl;
using wz::gui::CEditWidget;

// The rim of the demo button's picture: an answer's caption stands on the face inside it.
constexpr float kButtonRim = 2.0f;

class BackgroundEditorSteps : public BackgroundEditorApp {
 protected:
  void Open() {
    Start();
    canvas = editor->GetCurrentBackground();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->GetObjects().size(), 3u);
  }
  CBackgroundObjectControl* Object(int i) const { return canvas->GetObjects()[static_cast<std::size_t>(i)].get(); }
  // Where the game puts each object of the shipped background at time 0.
  std::vector<Vec> GamePlaces() const {
    q5::CBackground game;
    game.Load(wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", canvas->GetName(), true));
    std::vector<Vec> places;
    for (const auto& object : game.GetObjects()) places.push_back(object->GetOffset());
    return places;
  }
  void ExpectGamePlaces(const char* when) {
    const std::vector<Vec> game = GamePlaces();
    ASSERT_EQ(game.size(), canvas->GetObjects().size()) << when;
    for (std::size_t i = 0; i < game.size(); ++i) {
      const Vec shown = Object(static_cast<int>(i))->GetOffset();
      EXPECT_NEAR(shown.X, game[i].X, 0.01f) << when << ": " << wz::misc::WideToAnsi(Object(static_cast<int>(i))->GetName());
      EXPECT_NEAR(shown.Y, game[i].Y, 0.01f) << when << ": " << wz::misc::WideToAnsi(Object(static_cast<int>(i))->GetName());
    }
  }
  void Type(Key key, const std::wstring& text) {
    auto* edit = Get<CEditWidget>(key);
    ASSERT_NE(edit, nullptr);
    edit->SetText(text);
    editor->OnChildAction(L"lost_focus", edit);
  }
  std::wstring Text(Key key) const { return Get<CEditWidget>(key)->GetText(); }
  Vec Centre(const CBackgroundObjectControl* object) const { return object->GetOffset() + object->GetSize() / 2.0f; }
  static bool Near(const Vec& a, const Vec& b) { return std::fabs(a.X - b.X) < 0.01f && std::fabs(a.Y - b.Y) < 0.01f; }
  // A left click on the object's centre, in the window's coordinates.
  void ClickOn(const CBackgroundObjectControl* object) {
    const Vec at = canvas->GetOffset() + object->GetOffset() + object->GetSize() / 2.0f;
    const IV point(static_cast<int>(at.X), static_cast<int>(at.Y));
    editor->OnMouseDown(point, wz::gui::CBaseWidget::LeftButton, 0, false);
    editor->OnMouseUp(point, wz::gui::CBaseWidget::LeftButton, 0, true);
  }
  bool Marked() const {
    const std::vector<std::wstring> lines = Lines(Key::ListBackgrounds);
    return editor->IsModified(canvas) || lines.empty() || lines[0] != canvas->GetName();
  }

  CBackgroundWidget* canvas = nullptr;
};

TEST_F(BackgroundEditorSteps, ObjectsStandWhereTheGameDrawsThemAfterLoadingAndStop) {
  Open();
  ExpectGamePlaces("loaded");
  Press(Key::ButtonStop);
  ExpectGamePlaces("stopped");
  // The second orb starts on the path's last point, away from its first.
  const q5::CPath& path = canvas->GetPathEditor()->GetPaths()[0]->GetPath();
  const Vec last = path.GetPoints().back().GetPosition();
  EXPECT_TRUE(Near(Centre(Object(1)), last));
  Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(1, true);
  canvas->GetTimeLine()->SetValue(1.0f);
  EXPECT_FALSE(Near(Centre(Object(1)), last)) << "the time line moves it";
  Press(Key::ButtonStop);
  ExpectGamePlaces("stopped after the time line moved");
  Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(0, true);
  ExpectGamePlaces("another selected");
}

TEST_F(BackgroundEditorSteps, OnlyAChangeMarksTheBackground) {
  Open();
  auto* pages = Get<wz::gui::CTabWidget>(Key::MainPanel);
  ASSERT_NE(pages, nullptr);
  const struct {
    const char* what;
    std::function<void()> step;
  } looks[] = {
      {"an object picked in the list", [&] { Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(0, true); }},
      {"an object clicked on the canvas", [&] { ClickOn(Object(1)); }},
      {"the pages switched",
       [&] {
         for (int page = 0; page < static_cast<int>(pages->EnumPanels()); ++page)
           pages->OnChildAction(L"pressed", pages->GetTabButton(page).get());
       }},
      {"the fields left as they were",
       [&] {
         for (Key key : {Key::EditName, Key::EditDescription, Key::EditLayer, Key::EditPositionX, Key::EditPositionY,
                         Key::EditAngle, Key::EditColorR, Key::EditColorA, Key::EditBeginTime, Key::EditWidth})
           editor->OnChildAction(L"lost_focus", editor->GetControl(key));
       }},
      {"the time line moved", [&] { canvas->GetTimeLine()->SetValue(2.5f); }},
      {"played, paused and stopped",
       [&] {
         Press(Key::ButtonPlayAll);
         for (int frame = 0; frame < 5; ++frame) Frame();
         Press(Key::ButtonPause);
         Press(Key::ButtonPlay);
         Frame();
         Press(Key::ButtonStop);
       }},
      {"the bubbles clicked and played alone",
       [&] {
         ClickOn(Object(2));
         Press(Key::ButtonPlay);
         Frame();
         Press(Key::ButtonStop);
       }},
  };
  for (const auto& look : looks) {
    look.step();
    EXPECT_FALSE(Marked()) << look.what;
  }
  // A change still marks it.
  Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(2, true);
  Type(Key::EditName, L"foam");
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Lines(Key::ListBackgrounds)[0], L"*demo");
}

TEST_F(BackgroundEditorSteps, ANumberTypedIsShownBackAsTheValueUsed) {
  Open();
  // The bubbles (a particle system on no path) and the first orb (a picture, which resizes).
  const int kBubbles = 2, kOrb = 0;
  const struct {
    int object;
    Key key;
    const wchar_t* typed;
    const wchar_t* shown;
  } rows[] = {
      {kBubbles, Key::EditLayer, L"1e9", L"1"},         {kBubbles, Key::EditLayer, L"3 ", L"3"},
      {kBubbles, Key::EditPositionX, L"300abc", L"300"}, {kBubbles, Key::EditPositionY, L"+40", L"40"},
      {kBubbles, Key::EditAngle, L"45deg", L"45"},      {kBubbles, Key::EditColorR, L"7x", L"7"},
      {kBubbles, Key::EditColorG, L"999", L"255"},      {kBubbles, Key::EditBeginTime, L"2.5", L"2"},
      {kOrb, Key::EditWidth, L"61.9", L"61"},           {kOrb, Key::EditHeight, L"0012", L"12"},
      {kOrb, Key::EditWidth, L"61", L"61"},
  };
  for (const auto& row : rows) {
    Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(row.object, true);
    Type(row.key, row.typed);
    EXPECT_EQ(Text(row.key), row.shown) << wz::misc::WideToAnsi(row.typed);
  }
  EXPECT_EQ(Object(kBubbles)->GetLayer(), 3u);
  EXPECT_EQ(Object(kBubbles)->GetOffset(), Vec(300.0f, 40.0f));
  EXPECT_EQ(Object(kBubbles)->GetColor().r, 7);
  EXPECT_EQ(Object(kOrb)->GetSize(), Vec(61.0f, 12.0f));
  // A snapped orb takes the place its path gives the value: the field shows that place.
  Get<wz::gui::CListWidget>(Key::ListObjects)->SelectLine(kOrb, true);
  Type(Key::EditPositionX, L"0");
  EXPECT_EQ(Text(Key::EditPositionX), std::to_wstring(static_cast<int>(Object(kOrb)->GetOffset().X)));
  EXPECT_NE(Text(Key::EditPositionX), L"0");
}

TEST_F(BackgroundEditorSteps, TheCanvasIsTheLevelFieldAndTheSettingsAreTheGames) {
  Open();
  const wz::core::CSettingsGroup* field =
      wz::core::GetGuiSettings().GetChildByAttributeRef(L"q5_level_widget", L"id", L"q5_level_widget", true);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(canvas->GetSize(), Vec(wz::gui::ReadFloatAttribute(*field, L"width"),
                                   wz::gui::ReadFloatAttribute(*field, L"height")));
  auto* settings = Get<wz::gui::CComboBoxWidget>(Key::ComboboxSettings);
  ASSERT_NE(settings, nullptr);
  ASSERT_GE(settings->GetSelectedLine(), 0) << "the shipped background's setting is offered";
  const std::wstring setting = settings->GetLine(static_cast<unsigned>(settings->GetSelectedLine()));
  EXPECT_EQ(setting, canvas->GetSetting());
  // A new background takes it; the game finds that setting's music and end-of-level scene.
  Press(Key::ButtonAddBackground);
  settings->SelectLine(static_cast<int>(settings->FindLine(setting)), true);
  ASSERT_TRUE(editor->SaveAllBackgrounds());
  wz::core::CSettings tree;
  ASSERT_TRUE(tree.LoadXml(File().wstring()));
  const wz::core::CSettingsGroup* made = tree.GetChildByAttributeRef(L"background", L"name", L"background001", true);
  ASSERT_NE(made, nullptr);
  q5::CBackground game;
  game.Load(made);
  EXPECT_EQ(game.GetSetting(), setting);
  const wz::core::CSettingsGroup& constants = wz::core::GetConstants();
  EXPECT_NE(constants.GetChild(L"music").GetChildByAttributeRef(L"setting", L"id", game.GetSetting()), nullptr);
  EXPECT_NE(constants.GetChild(L"final_effects").GetChildByAttributeRef(L"setting", L"id", game.GetSetting()),
            nullptr);
}

TEST_F(BackgroundEditorSteps, EveryAnswerFitsItsButton) {
  Open();
  std::vector<std::wstring> checked;
  const auto fits = [&](wz::gui::CBaseWidget& dialog) {
    for (const wz::gui::CWidgetPtrT& child : dialog.GetWidgets()) {
      auto* button = dynamic_cast<wz::gui::CButtonWidget*>(child.get());
      if (!button || !button->GetLabel() || !button->GetLabel()->GetFont()) continue;
      const wz::gui::CLabelWidget& label = *button->GetLabel();
      const float width = static_cast<float>(label.GetFont()->GetStringWidth(label.GetText())) * label.GetFontScale();
      EXPECT_LE(width + 2.0f * kButtonRim, button->GetSize().X)
          << wz::misc::WideToAnsi(dialog.GetId()) << ": \"" << wz::misc::WideToAnsi(label.GetText()) << "\"";
      checked.push_back(label.GetText());
    }
  };
  // The question at the exit, as it is shown.
  Type(Key::EditBackgroundName, L"renamed");
  guiHost->onLoop = [&] {
    ++asked;
    wz::gui::CBaseWindow* dialog = editor->GetChildWindow();
    ASSERT_NE(dialog, nullptr);
    fits(*dialog);
    dialog->EndModal(0);
  };
  Press(Key::ButtonExit);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(std::find(checked.begin(), checked.end(), L"Do not save"), checked.end());
  // The other questions, loaded as the editor loads them.
  for (const wchar_t* id : {L"dialog_remove_object", L"dialog_delete_path", L"dialog_tile_object",
                            L"dialog_warning_before_unset_snap", L"dialog_remove_background",
                            L"dialog_cannot_save_backgrounds"}) {
    const wz::core::CSettingsGroup* element =
        wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", id, true);
    ASSERT_NE(element, nullptr) << wz::misc::WideToAnsi(id);
    wz::gui::CWindowPtrT dialog(new wz::gui::CWindow());
    dialog->Load(*element, wz::core::GetGuiTemplates());
    dialog->UpdateLayout();
    fits(*dialog);
  }
}

}  // namespace
