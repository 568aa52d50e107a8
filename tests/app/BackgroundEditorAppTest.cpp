// The background editor in the real application, headless: the program in its "bge" mode on a
// copy of the game folder, its main script building the editor's window through q5.bge. The
// editor's questions are answered from the toolkit host's nested loop. Shows the backgrounds list
// and naming, saves of one and of all, removal, the exit walk, the resource browser, keys, the
// tool panel's drag, failed writes and damaged files, and the whole road from a new background
// to a file the game plays.
#include <gtest/gtest.h>

#include "framework/base/TextConv.h"
#include "platform/window/Window.h"
#include "tests/app/BackgroundEditorRig.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using namespace wz::test;
using Key = BgeKey;
using IV = wz::misc::Vector<int>;

TEST_F(BackgroundEditorApp, OpensOnTheShippedFileWithTheBrowserFilled) {
  Start();
  EXPECT_EQ(app->GetMainLua()->Run("assert(q5.bge.CBackgroundEditorMainWindow ~= nil and q5.le == nil)"), true);
  ASSERT_EQ(editor->GetOpenBackgrounds().size(), 1u);
  EXPECT_EQ(Lines(Key::ListBackgrounds), std::vector<std::wstring>{L"demo"});
  CBackgroundWidget* current = editor->GetCurrentBackground();
  ASSERT_EQ(current, editor->GetOpenBackgrounds()[0].get());
  EXPECT_EQ(current->GetFlags() & 3u, 0u);
  EXPECT_EQ(current->GetObjects().size(), 3u);
  EXPECT_EQ(Lines(Key::ListObjects), (std::vector<std::wstring>{L"orb 1", L"orb 2", L"bubbles"}));
  EXPECT_EQ(Get<wz::gui::CEditWidget>(Key::EditBackgroundName)->GetText(), L"demo");
  // The canvas is the game's level field.
  EXPECT_EQ(current->GetSize(), wz::misc::Vector<float>(800.0f, 600.0f));
  // The groups of "bge_groups.xml", then the particles; the first group's pictures, the first shown.
  EXPECT_EQ(Lines(Key::ListGroups), (std::vector<std::wstring>{L"Demo", L"decor_demo", L"particles"}));
  ASSERT_FALSE(Lines(Key::ListImages).empty());
  EXPECT_NE(editor->GetPreviewObject(), nullptr);
  EXPECT_EQ(Get<wz::gui::CImageBoxWidget>(Key::PreviewWindow)->GetContent(), editor->GetPreviewObject().get());
  EXPECT_FALSE(editor->IsModified(current));
  EXPECT_TRUE(Get<wz::gui::CCheckboxWidget>(Key::CheckboxShowPaths)->IsChecked());
  EXPECT_TRUE(current->IsShowPaths());
}

// Suites of their own, so that the long ones run beside the others.
class BackgroundEditorNames : public BackgroundEditorApp {};
class BackgroundEditorExit : public BackgroundEditorApp {};

TEST_F(BackgroundEditorNames, NewNamesFillTheFirstGapAndEndInThePlainName) {
  WithoutFile();
  Start();
  EXPECT_TRUE(editor->GetOpenBackgrounds().empty());
  EXPECT_EQ(editor->GetCurrentBackground(), nullptr);
  for (int i = 0; i < 10; ++i) Press(Key::ButtonAddBackground);
  std::vector<std::wstring> names = Lines(Key::ListBackgrounds);
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[0], L"background001");
  EXPECT_EQ(names[1], L"background002");
  EXPECT_EQ(names[9], L"background010");
  EXPECT_EQ(editor->GetCurrentBackground(), editor->GetOpenBackgrounds()[9].get());
  EXPECT_EQ(Get<wz::gui::CListWidget>(Key::ListBackgrounds)->GetSelectedLine(), 9);
  // Adding writes nothing.
  EXPECT_FALSE(std::filesystem::exists(File()));
  SelectBackground(1);
  answers = {1};
  Press(Key::ButtonRemoveBackground);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(editor->GetOpenBackgrounds().size(), 9u);
  // The next took the removed one's place; the file was written without it.
  EXPECT_EQ(editor->GetCurrentBackground()->GetName(), L"background003");
  EXPECT_EQ(Count(Slurp(File()), "<background "), 0u);
  EXPECT_EQ(editor->MakeBackgroundName(), L"background002");
  // A "no" keeps it.
  answers = {0};
  Press(Key::ButtonRemoveBackground);
  EXPECT_EQ(editor->GetOpenBackgrounds().size(), 9u);
  // With all 999 taken, the plain name.
  for (int i = 1; i <= CBackgroundEditorMainWindow::kMaxGeneratedNames; ++i) {
    const std::wstring name = editor->MakeBackgroundName();
    if (name == L"background") break;
    editor->AddBackground();
  }
  EXPECT_EQ(editor->GetOpenBackgrounds().size(), 999u);
  EXPECT_EQ(editor->MakeBackgroundName(), L"background");
}

TEST_F(BackgroundEditorApp, RemovingTheOnlyBackgroundEmptiesTheNameAndSelectsNothing) {
  Start();
  answers = {1};
  Press(Key::ButtonRemoveBackground);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(editor->GetOpenBackgrounds().empty());
  EXPECT_EQ(Get<wz::gui::CEditWidget>(Key::EditBackgroundName)->GetText(), L"");
  EXPECT_EQ(Get<wz::gui::CListWidget>(Key::ListBackgrounds)->GetSelectedLine(), -1);
  EXPECT_EQ(editor->GetCurrentBackground(), nullptr);
  EXPECT_TRUE(Lines(Key::ListObjects).empty());
  EXPECT_EQ(Count(Slurp(File()), "<background "), 0u);
  // Save has nothing to save now.
  EXPECT_FALSE(editor->SaveBackgroundList());
  EXPECT_EQ(Count(Slurp(File()), "<background "), 0u);
}

// Save of one of two modified backgrounds: only its mark goes; the other is written as it was at
// its last save, not as it is now.
TEST_F(BackgroundEditorApp, SavingOneOfTwoModifiedKeepsTheOthersLastSavedText) {
  Start();
  Press(Key::ButtonAddBackground);
  ASSERT_TRUE(editor->SaveAllBackgrounds());
  CBackgroundWidget* demo = editor->GetOpenBackgrounds()[0].get();
  CBackgroundWidget* added = editor->GetOpenBackgrounds()[1].get();
  const std::string demoSaved = *editor->GetSnapshot(demo);
  SelectBackground(0);
  RightClick(300, 300);
  SelectBackground(1);
  RightClick(200, 200);
  EXPECT_EQ(Lines(Key::ListBackgrounds), (std::vector<std::wstring>{L"*demo", L"*background001"}));
  ASSERT_TRUE(editor->SaveBackgroundList());
  EXPECT_EQ(Lines(Key::ListBackgrounds), (std::vector<std::wstring>{L"*demo", L"background001"}));
  EXPECT_TRUE(editor->IsModified(demo));
  EXPECT_FALSE(editor->IsModified(added));
  const std::string file = Slurp(File());
  EXPECT_NE(file.find(demoSaved), std::string::npos);
  EXPECT_EQ(Count(demoSaved, "<image ") + Count(demoSaved, "<particle_system "), 3u);
  EXPECT_EQ(demo->GetObjects().size(), 4u);
  EXPECT_NE(file.find(*editor->GetSnapshot(added)), std::string::npos);
  EXPECT_EQ(Count(*editor->GetSnapshot(added), "<image "), 1u);
}

TEST_F(BackgroundEditorExit, ExitAsksPerModifiedBackground) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    int asked;
    bool exits;
    bool bothSaved;
  } const cases[] = {
      {"2 saves both without a second question", {2}, 1, true, true},
      {"0 keeps the editor running with both marked", {0}, 1, false, false},
      {"4 exits at once", {4}, 1, true, false},
      {"3 then 1 saves only the second", {3, 1}, 2, true, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    asked = 0;
    questions.clear();
    Start();
    Press(Key::ButtonAddBackground);
    RightClick(200, 200);
    SelectBackground(0);
    RightClick(300, 300);
    const std::string before = Slurp(File());
    answers = c.answers;
    Press(Key::ButtonExit);
    EXPECT_EQ(asked, c.asked);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0], L"Save the changes of demo?");
    EXPECT_EQ(app->IsShutdownRequested(), c.exits);
    const std::string after = Slurp(File());
    const bool demoSaved = !editor->IsModified(editor->GetOpenBackgrounds()[0].get());
    const bool addedSaved = !editor->IsModified(editor->GetOpenBackgrounds()[1].get());
    EXPECT_EQ(demoSaved && addedSaved, c.bothSaved);
    if (c.bothSaved) {
      EXPECT_EQ(Count(after, "<background "), 2u);
    }
    if (c.answers[0] == 0 || c.answers[0] == 4) {
      EXPECT_EQ(after, before);
    }
    if (c.answers[0] == 0) {
      EXPECT_EQ(Lines(Key::ListBackgrounds), (std::vector<std::wstring>{L"*demo", L"*background001"}));
    }
    if (c.answers[0] == 3) {
      EXPECT_FALSE(demoSaved);
      EXPECT_TRUE(addedSaved);
      EXPECT_EQ(questions.at(1), L"Save the changes of background001?");
    }
  }
}

TEST_F(BackgroundEditorApp, TheBrowserWithoutGroupsAndWithNestedImages) {
  std::filesystem::remove(work.Path() / "bge_groups.xml");
  Start();
  EXPECT_EQ(Lines(Key::ListGroups), std::vector<std::wstring>{L"particles"});
  const std::vector<std::wstring> particles = Lines(Key::ListImages);
  ASSERT_FALSE(particles.empty());
  const wz::core::CSettingsGroup* definitions = app->GetSettings().GetChildRef(L"Particles", true);
  ASSERT_NE(definitions, nullptr);
  EXPECT_EQ(particles[0], definitions->GetChildRef(L"particle", false)->GetValue(L"id"));
  // The brush follows: particle systems of the chosen id.
  RightClick(100, 100);
  ASSERT_EQ(editor->GetCurrentBackground()->GetObjects().size(), 4u);
  EXPECT_NE(dynamic_cast<q5::bge::CBackgroundParticleSystemObjectControl*>(
                editor->GetCurrentBackground()->GetObjects().back().get()),
            nullptr);
  EXPECT_EQ(editor->GetCurrentBackground()->GetObjects().back()->GetResourceId(), particles[0]);
  Stop();

  std::ofstream(work.Path() / "bge_groups.xml", std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<bge_groups><entry id=\"nest\"><group id=\"nest\"><image id=\"outer\">"
         "<image id=\"inner\"><image id=\"innermost\"/></image></image><image id=\"last\"/><image id=\"\"/></group>"
         "</entry><entry id=\"\"/></bge_groups>\n";
  Start();
  EXPECT_EQ(Lines(Key::ListGroups), (std::vector<std::wstring>{L"nest", L"particles"}));
  EXPECT_EQ(Lines(Key::ListImages), (std::vector<std::wstring>{L"innermost", L"inner", L"outer", L"last"}));
}

TEST_F(BackgroundEditorApp, TheSameSettingAgainMarksNothing) {
  Start();
  auto* settings = Get<wz::gui::CComboBoxWidget>(Key::ComboboxSettings);
  ASSERT_NE(settings, nullptr);
  ASSERT_GE(settings->EnumLines(), 1u);
  const int line = static_cast<int>(settings->FindLine(L"Demo"));
  ASSERT_GE(line, 0);
  // The shipped background has it.
  settings->SelectLine(line, true);
  EXPECT_FALSE(editor->IsModified(editor->GetCurrentBackground()));
  // A new background takes it once.
  Press(Key::ButtonAddBackground);
  CBackgroundWidget* current = editor->GetCurrentBackground();
  EXPECT_EQ(current->GetSetting(), L"");
  settings->SelectLine(line, true);
  EXPECT_EQ(current->GetSetting(), L"Demo");
  EXPECT_TRUE(editor->IsModified(current));
  ASSERT_TRUE(editor->SaveBackgroundList());
  settings->SelectLine(line, true);
  EXPECT_FALSE(editor->IsModified(current));
}

TEST_F(BackgroundEditorApp, DeleteGoesToAFocusedEditFirst) {
  Start();
  CBackgroundWidget* current = editor->GetCurrentBackground();
  current->Select(current->GetObjects()[0].get());
  auto* name = Get<wz::gui::CEditWidget>(Key::EditBackgroundName);
  editor->SetChildFocused(name);
  ASSERT_EQ(editor->GetFocusedWidget(), name);
  answers = {1};
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyDelete, 0, 0, false));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(current->GetObjects().size(), 3u);
  editor->SetChildFocused(nullptr);
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyDelete, 0, 0, false));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(current->GetObjects().size(), 2u);
  EXPECT_TRUE(editor->IsModified(current));
}

// Ctrl+C and Ctrl+V copy the selected path's name and paste a copy of that path; Insert adds a key
// point to the selected object; a click on an object takes the focus from an edit, which applies
// its text.
TEST_F(BackgroundEditorApp, KeysAndTheClickThatAppliesAnEdit) {
  Start();
  CBackgroundWidget* current = editor->GetCurrentBackground();
  const q5::CPathEditorControlPtrT& paths = current->GetPathEditor();
  ASSERT_EQ(paths->GetPaths().size(), 1u);
  paths->SelectPath(paths->GetPaths()[0]);
  EXPECT_FALSE(editor->OnChar(3, 0, 0, false));
  EXPECT_TRUE(editor->OnChar(3, CBackgroundEditorMainWindow::kModifierControl, 0, false));
  EXPECT_TRUE(editor->OnChar(22, CBackgroundEditorMainWindow::kModifierControl, 0, false));
  ASSERT_EQ(paths->GetPaths().size(), 2u);
  const q5::CPath& copy = paths->GetPaths()[1]->GetPath();
  EXPECT_NE(copy.GetId(), paths->GetPaths()[0]->GetPath().GetId());
  EXPECT_EQ(copy.GetName(), L"Path " + std::to_wstring(copy.GetId()));
  EXPECT_EQ(copy.GetPoints().size(), paths->GetPaths()[0]->GetPath().GetPoints().size());
  EXPECT_EQ(Lines(Key::ComboboxPath), (std::vector<std::wstring>{L"orbit", copy.GetName()}));
  // The pasted path is saved with the background, so it marks it.
  EXPECT_TRUE(editor->IsModified(current));
  ASSERT_TRUE(editor->SaveBackgroundList());
  EXPECT_FALSE(editor->IsModified(current));

  q5::bge::CBackgroundObjectControl* bubbles = current->GetObjects()[2].get();
  current->Select(bubbles);
  const std::size_t states = bubbles->GetKeyStates().size();
  current->GetTimeLine()->SetValue(1.5f);
  EXPECT_TRUE(editor->OnKeyDown(CBackgroundEditorMainWindow::kKeyInsert, 0, 0, false));
  EXPECT_EQ(bubbles->GetKeyStates().size(), states + 1);
  EXPECT_TRUE(editor->IsModified(current));
  ASSERT_TRUE(editor->SaveBackgroundList());

  // A focus taken without an edit marks nothing; an edited name is applied by the click.
  auto* name = Get<wz::gui::CEditWidget>(Key::EditBackgroundName);
  current->Select(nullptr);
  current->GetTimeLine()->SetValue(0.0f);
  editor->SetChildFocused(name);
  const wz::misc::Vector<float> centre = current->GetOffset() + bubbles->GetOffset() + bubbles->GetSize() / 2.0f;
  const IV at(static_cast<int>(centre.X), static_cast<int>(centre.Y));
  editor->OnMouseDown(at, wz::gui::CBaseWidget::LeftButton, 0, false);
  editor->OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, true);
  EXPECT_EQ(current->GetSelectedObject(), bubbles);
  EXPECT_EQ(editor->GetFocusedWidget(), nullptr);
  EXPECT_FALSE(editor->IsModified(current));
  editor->SetChildFocused(name);
  name->SetText(L"clouds");
  editor->OnMouseDown(at, wz::gui::CBaseWidget::LeftButton, 0, false);
  editor->OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, 0, true);
  EXPECT_EQ(current->GetName(), L"clouds");
  EXPECT_EQ(Lines(Key::ListBackgrounds), std::vector<std::wstring>{L"*clouds"});
  EXPECT_EQ(Get<wz::gui::CListWidget>(Key::ListBackgrounds)->GetSelectedLine(), 0);
}

TEST_F(BackgroundEditorApp, APressOnThePanelsBackgroundDragsItAndAPassedOneIsSwallowed) {
  Start();
  auto* panel = Get<q5::bge::CPanelWidget>(Key::PanelTools);
  ASSERT_NE(panel, nullptr);
  // The panel's bottom-right corner holds no control.
  const wz::misc::Vector<float> start = panel->GetOffset();
  const IV corner(static_cast<int>(start.X + panel->GetSize().X) - 3, static_cast<int>(start.Y + panel->GetSize().Y) - 3);
  EXPECT_TRUE(editor->OnMouseDown(corner, wz::gui::CBaseWidget::LeftButton, 0, true));
  EXPECT_FALSE(editor->IsPanelDragging());
  EXPECT_TRUE(editor->OnMouseDown(corner, wz::gui::CBaseWidget::LeftButton, 0, false));
  EXPECT_TRUE(editor->IsPanelDragging());
  editor->OnMouseMove(IV(corner.X - 100, corner.Y - 50), 0, true);
  editor->OnMouseUp(IV(corner.X - 200, corner.Y - 60), wz::gui::CBaseWidget::LeftButton, 0, true);
  EXPECT_FALSE(editor->IsPanelDragging());
  EXPECT_EQ(panel->GetOffset(), start - wz::misc::Vector<float>(200.0f, 60.0f));
  // The canvas got nothing of it.
  EXPECT_EQ(editor->GetCurrentBackground()->GetObjects().size(), 3u);
}

// A write that fails changes nothing: the marks and snapshots stay, the background stays, and the
// message says so.
TEST_F(BackgroundEditorApp, AFailedWriteKeepsEverythingAndSaysSo) {
  Start();
  CBackgroundWidget* current = editor->GetCurrentBackground();
  RightClick(300, 300);
  const std::string snapshot = *editor->GetSnapshot(current);
  // A folder in the file's place cannot be replaced.
  std::filesystem::remove(File());
  std::filesystem::create_directories(File() / "inside");
  answers = {1, 1, 1, 1};
  EXPECT_FALSE(editor->SaveBackgroundList());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(editor->IsModified(current));
  EXPECT_EQ(*editor->GetSnapshot(current), snapshot);
  EXPECT_EQ(Lines(Key::ListBackgrounds), std::vector<std::wstring>{L"*demo"});
  EXPECT_FALSE(editor->SaveAllBackgrounds());
  EXPECT_TRUE(editor->IsModified(current));
  Press(Key::ButtonRemoveBackground);  // yes, then the message
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(editor->GetOpenBackgrounds().size(), 1u);
  EXPECT_EQ(editor->GetCurrentBackground(), current);
  // An exit whose save fails stays open.
  answers = {1, 1};
  Press(Key::ButtonExit);
  EXPECT_FALSE(app->IsShutdownRequested());
  EXPECT_TRUE(std::filesystem::is_directory(File() / "inside"));
}

// On a full disk: Save says so and keeps the mark; Exit asks, its save fails and says so, and the
// editor stays; with room again, Exit's save writes and the program ends.
TEST_F(BackgroundEditorApp, OnAFullDiskSaveSaysSoAndExitStaysUntilItCanWrite) {
  Start();
  CBackgroundWidget* current = editor->GetCurrentBackground();
  RightClick(300, 300);
  const std::string before = Slurp(File());
  {
    wz::test::FileSizeLimit full(16);
    answers = {1};
    EXPECT_FALSE(editor->SaveBackgroundList());
    EXPECT_EQ(asked, 1) << "the message";
    answers = {1, 1};
    Press(Key::ButtonExit);
    EXPECT_EQ(asked, 3) << "the question, then the message";
    EXPECT_FALSE(app->IsShutdownRequested());
  }
  EXPECT_EQ(Slurp(File()), before);
  EXPECT_TRUE(editor->IsModified(current));
  answers = {1};
  Press(Key::ButtonExit);
  EXPECT_EQ(asked, 4);
  EXPECT_TRUE(app->IsShutdownRequested());
  EXPECT_NE(Slurp(File()), before);
  EXPECT_FALSE(editor->IsModified(current));
}

TEST_F(BackgroundEditorApp, ADamagedFileOpensEmptySaysWhereItIsKeptAndSavesAFreshOne) {
  const std::string damaged = Slurp(File()).substr(0, 300);
  std::ofstream(File(), std::ios::binary) << damaged;
  // A copy kept from an earlier damage stays as it is: this one takes the next number.
  std::ofstream(work.Path() / "properties" / "backgrounds.xml.damaged-1", std::ios::binary) << "earlier";
  wz::window::TakeRecordedMessageBoxes();
  Start();
  EXPECT_TRUE(editor->GetOpenBackgrounds().empty());
  EXPECT_EQ(Slurp(File()), damaged);
  const std::filesystem::path kept = work.Path() / "properties" / "backgrounds.xml.damaged-2";
  EXPECT_EQ(Slurp(kept), damaged);
  // The user is told on screen, once, with the kept copy's place.
  const std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_NE(boxes[0].text.find(L"does not read whole"), std::wstring::npos) << wz::misc::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(wz::misc::Utf8ToWide(std::filesystem::absolute(kept).lexically_normal().string())),
            std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  Press(Key::ButtonAddBackground);
  ASSERT_TRUE(editor->SaveBackgroundList());
  EXPECT_EQ(Slurp(kept), damaged);
  EXPECT_EQ(Slurp(work.Path() / "properties" / "backgrounds.xml.damaged-1"), "earlier");
  EXPECT_EQ(Count(Slurp(File()), "<background name=\"background001\""), 1u);
  // Each read releases the canvases of the one before.
  const CBackgroundWidget* before = editor->GetCurrentBackground();
  (void)before;
  Press(Key::ButtonLoad);
  Frame();
  int canvases = 0;
  for (const auto& child : editor->GetWidgets())
    if (dynamic_cast<CBackgroundWidget*>(child.get())) ++canvases;
  EXPECT_EQ(canvases, 1);
}

// The road of a user: a new background, a picture picked, two objects, one dragged, saved,
// renamed, and the exit's "save": the file holds both objects and the game plays it.
TEST_F(BackgroundEditorApp, EndToEndANewBackgroundReachesTheGame) {
  Start();
  EXPECT_EQ(editor->GetCurrentBackground()->GetName(), L"demo");
  Press(Key::ButtonAddBackground);
  CBackgroundWidget* added = editor->GetCurrentBackground();
  ASSERT_EQ(added->GetName(), L"background001");
  auto* images = Get<wz::gui::CListWidget>(Key::ListImages);
  ASSERT_GE(images->EnumLines(), 2u);
  images->SelectLine(1, true);
  const std::wstring picked = images->GetLine(1);
  RightClick(200, 200);
  RightClick(500, 400);
  ASSERT_EQ(added->GetObjects().size(), 2u);
  EXPECT_EQ(Lines(Key::ListObjects).size(), 2u);
  const wz::misc::Vector<float> before = added->GetObjects()[0]->GetOffset();
  editor->OnMouseDown(IV(200, 200), wz::gui::CBaseWidget::LeftButton, 0, false);
  editor->OnMouseMove(IV(250, 230), 0, true);
  editor->OnMouseMove(IV(260, 240), 0, true);
  editor->OnMouseUp(IV(260, 240), wz::gui::CBaseWidget::LeftButton, 0, true);
  EXPECT_EQ(added->GetObjects()[0]->GetOffset(), before + wz::misc::Vector<float>(60.0f, 40.0f));
  Press(Key::ButtonSave);
  EXPECT_EQ(Lines(Key::ListBackgrounds), (std::vector<std::wstring>{L"demo", L"background001"}));
  auto* name = Get<wz::gui::CEditWidget>(Key::EditBackgroundName);
  name->SetText(L"sunset");
  editor->OnChildAction(L"lost_focus", name);
  EXPECT_EQ(Lines(Key::ListBackgrounds), (std::vector<std::wstring>{L"demo", L"*sunset"}));
  answers = {1};
  Press(Key::ButtonExit);
  EXPECT_EQ(questions, std::vector<std::wstring>{L"Save the changes of sunset?"});
  EXPECT_TRUE(app->IsShutdownRequested());

  wz::core::CSettings tree;
  ASSERT_TRUE(tree.LoadXml((work.Path() / "properties" / "backgrounds.xml").wstring()));
  EXPECT_NE(tree.GetChildByAttributeRef(L"background", L"name", L"demo", true), nullptr);
  EXPECT_EQ(tree.GetChildByAttributeRef(L"background", L"name", L"background001", true), nullptr);
  const wz::core::CSettingsGroup* element = tree.GetChildByAttributeRef(L"background", L"name", L"sunset", true);
  ASSERT_NE(element, nullptr);
  q5::CBackground game;
  game.Load(element);
  ASSERT_EQ(game.GetObjects().size(), 2u);
  EXPECT_EQ(game.GetObjects()[0]->GetResourceId(), picked);
  game.Play();
  game.Update();
  EXPECT_EQ(game.GetObjects()[0]->GetOffset(), before + wz::misc::Vector<float>(60.0f, 40.0f));
}

}  // namespace
