// The brick-template editor in the real application offscreen, on a copy of the game folder with
// an editable "Demo game": the level editor's button "brick_template_editor" opens it over the
// editor, and its input comes as the window system's messages through the application's nested
// loop: "New", a click into the mass, 3 typed, "Save", "New" again, "Delete" (no level uses that
// one), Escape. The palette lists the saved template and not the deleted one; a brick of it placed
// in the first level and "save" write both files; a new application reads the template back and
// the game builds the level's brick from it. A damaged settings file (one cut short, or a
// well-formed one holding an element the reading passes over) is kept as it was by the first
// save, which writes what was read and the new template, and the boxes say so. Scripts make the
// window with q5.be.CMainWindow(), and the table holds CImageListWidget. Every shipped
// template saved in the editor plays and logs as the shipped file's does; a new template sorted
// in anywhere is brought into the palette's view by its scroll bar.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "editors/brick/MainWindow.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/window/MainWindow.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Player.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/support/LevelEditorAppRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaValue.h"

namespace {

using q5::be::CMainWindow;

constexpr int kKeyEscape = 27;

std::set<std::wstring> RegisteredIds() {
  std::set<std::wstring> ids;
  for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
    for (const auto& entry : setting.templates) ids.insert(entry.first);
  return ids;
}

class BrickEditorApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  // The template editor as the level editor shows it, once it is open: `step` runs in its modal
  // loop, which it has to end.
  void InTemplateEditor(const std::function<void(CMainWindow&)>& step) {
    onPass = [this, step] {
      auto* templates = dynamic_cast<CMainWindow*>(editor ? editor->GetChildWindow() : nullptr);
      if (!templates) return;
      // Clearing the step destroys this closure: what it holds is taken first.
      const std::function<void(CMainWindow&)> run = step;
      std::function<void()>& pass = onPass;
      pass = nullptr;
      run(*templates);
    };
    PressButton(L"brick_template_editor");
    onPass = nullptr;
  }
  // What the game makes of a brick of every registered template in a level of its own: per brick
  // its template, decorations and destruction effect; then every line logged while the level is
  // built, run, and run again with every brick killed.
  static std::vector<std::string> PlayEveryTemplate() {
    std::vector<std::string> seen;
    wz::test::LogCapture log;
    q5::le::CLevelData record;
    const std::string xml = "<?xml version=\"1.0\"?>\n<level><layer/></level>";
    EXPECT_TRUE(record.LoadContent(xml.data(), xml.size()));
    float x = 40.0f;
    for (const q5::CBrickTemplateSetting& setting : q5::GetBrickTemplateRegistry().GetSettings())
      for (const auto& [id, made] : setting.templates) {
        q5::le::Brick brick;
        brick.SetTemplate(made);
        brick.Id = id;
        brick.Pos = wz::misc::Vector<float>(x, 100.0f);
        x += 60.0f;
        record.GetContent().layers.front().bricks.push_back(brick);
      }
    q5::CPlayer player;
    q5::CLevel game(player, false);
    game.SetRect(0.0f, 0.0f, 800.0f, 600.0f);
    q5::CLevelObjectMakers makers(game);
    game.Init(record, makers);
    for (const q5::CBrickPtrT& brick : game.GetBricks()) {
      std::string line = wz::misc::WideToAnsi(brick->GetTemplate() ? brick->GetTemplate()->GetId() : L"?") + ":";
      for (const q5::CEffectPtrT& effect : brick->GetEffects()) line += std::string(" ") + typeid(*effect).name();
      line += brick->GetDestructionEffect() ? " destroyed by " + wz::misc::WideToAnsi(brick->GetDestructionEffect()->GetName())
                                            : " no destruction effect";
      seen.push_back(line);
    }
    for (int frame = 0; frame < 5; ++frame) game.UpdateAll();
    for (const q5::CBrickPtrT& brick : game.GetBricks()) brick->SetDead(true);
    for (int frame = 0; frame < 5; ++frame) game.UpdateAll();
    for (const wz::test::CapturedRecord& line : log.Records())
      seen.push_back("log " + std::to_string(line.level) + ": " + wz::misc::WideToAnsi(line.text));
    return seen;
  }
  // Input for the template editor, centred over the level editor: its modal loop takes it from the
  // queue.
  void Click(const wchar_t* widgetId) { QueueClick(CMainWindow::kWindowId, widgetId); }
  void Key(int key) { QueueKey(key); }
  void Type(const std::wstring& text) { QueueText(text); }
  // Whether the level editor's template palette has a cell hinted with the id.
  bool PaletteLists(const std::wstring& id) const {
    const q5::CFixedTableWidget* table = editor->GetBrickTemplatesList();
    if (!table) return false;
    for (int row = 0; table->GetCell(row, 0); ++row)
      for (int column = 0; column < table->GetSizeInCells().X; ++column)
        if (table->GetCell(row, column) && table->GetHintOfCell(row, column) == id) return true;
    return false;
  }

  // The settings file replaced by `damaged`, which does not read whole for `damage`: the editors
  // show what was read, a new template and a save keep the file as it was under the first number
  // and write what was read and the new template, and the boxes say so.
  void KeepsADamagedSettingsFileByTheFirstSave(const std::string& damaged, const std::wstring& damage) {
    std::ofstream(work.Path() / "properties" / "settings.xml", std::ios::binary | std::ios::trunc) << damaged;
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
    Start();
    const std::set<std::wstring> before = RegisteredIds();
    ASSERT_FALSE(before.empty()) << "what could be read is there";
    Click(L"new_brick_button");
    Click(L"brick_template_save_button");
    Key(kKeyEscape);
    PressButton(L"brick_template_editor");
    const std::set<std::wstring> after = RegisteredIds();
    ASSERT_EQ(after.size(), before.size() + 1);
    PressButton(L"save");
    Stop();
    // The damaged bytes kept as they were; the file holds what was read and the new template.
    const std::filesystem::path file = work.Path() / "properties" / "settings.xml";
    const std::filesystem::path kept = work.Path() / "properties" / "settings.xml.damaged-1";
    EXPECT_EQ(wz::test::FileBytes(kept), damaged);
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "properties" / "settings.xml.damaged-2"));
    const std::string saved = wz::test::FileBytes(file);
    for (const std::wstring& id : after)
      EXPECT_NE(saved.find("id=\"" + std::string(id.begin(), id.end()) + "\""), std::string::npos);
    // Told when the editors opened (once: the template editor has nothing new), and where the copy
    // is after the save.
    const std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find(L"does not read whole. It " + damage + L". What could be read of it is shown."),
              std::wstring::npos);
    EXPECT_NE(boxes[1].text.find(L"It is kept as \"" +
                                 wz::misc::Utf8ToWide(std::filesystem::absolute(kept).lexically_normal().string()) +
                                 L"\""),
              std::wstring::npos);
  }
};

TEST_F(BrickEditorApp, ANewTemplateSavedInTheEditorIsPlacedStoredAndPlayedAndADeletedOneIsGone) {
  const std::filesystem::path archive = PrepareDemoGame();
  ASSERT_FALSE(archive.empty());
  Start();
  OpenDemoGame();
  const std::set<std::wstring> before = RegisteredIds();
  ASSERT_FALSE(before.empty());

  Click(L"new_brick_button");
  Click(L"brick_template_mass_edit");
  Key(8);
  Type(L"3");
  Click(L"brick_template_save_button");
  Click(L"new_brick_button");
  Click(L"brick_template_delete_button");
  Key(kKeyEscape);
  PressButton(L"brick_template_editor");

  std::set<std::wstring> added;
  for (const std::wstring& id : RegisteredIds())
    if (!before.count(id)) added.insert(id);
  ASSERT_EQ(added.size(), 1u) << "one new template kept, the other deleted";
  const std::wstring id = *added.begin();
  EXPECT_EQ(id.rfind(L"brick_template_", 0), 0u);
  const q5::CBrickTemplatePtrT made = q5::GetBrickTemplateRegistry().FindBrickTemplate(id);
  ASSERT_TRUE(made);
  EXPECT_FLOAT_EQ(made->GetMass(), 3.0f);
  EXPECT_TRUE(PaletteLists(id));
  EXPECT_EQ(wz::core::GetApplication()->GetMainWindow(), editor) << "the editor is the main window again";

  // A brick of it in the first level, stored with the settings.
  q5::le::Brick record;
  record.SetTemplate(made);
  record.Id = L"made_brick";
  ASSERT_NE(editor->CreateControlAt(record, wz::misc::Vector<float>(200.0f, 200.0f)), nullptr);
  PressButton(L"save");
  Stop();
  const std::string settings = wz::test::FileBytes(work.Path() / "properties" / "settings.xml");
  EXPECT_NE(settings.find(std::string(id.begin(), id.end())), std::string::npos);

  // A new program reads both back; the game builds the brick from the template.
  Start();
  const q5::CBrickTemplatePtrT read = q5::GetBrickTemplateRegistry().FindBrickTemplate(id);
  ASSERT_TRUE(read);
  EXPECT_FLOAT_EQ(read->GetMass(), 3.0f);
  q5::le::CCampaign* demo = DemoGame();
  ASSERT_NE(demo, nullptr);
  const q5::le::CLevelData* level = demo->GetLevel(0);
  ASSERT_NE(level, nullptr);
  bool stored = false;
  for (const q5::le::Layer& layer : level->GetContent().layers)
    for (const q5::le::Brick& brick : layer.bricks)
      if (brick.Id == L"made_brick") stored = brick.Template == read;
  EXPECT_TRUE(stored);
  q5::CPlayer player;
  q5::CLevel game(player, false);
  q5::CLevelObjectMakers makers(game);
  game.Init(*level, makers);
  int built = 0;
  for (const q5::CBrickPtrT& brick : game.GetBricks())
    if (brick->GetTemplate() == read.get()) ++built;
  EXPECT_EQ(built, 1);
}

TEST_F(BrickEditorApp, ADamagedSettingsFileIsKeptAsItWasByTheFirstSave) {
  std::string damaged = wz::test::FileBytes(work.Path() / "properties" / "settings.xml");
  damaged.resize(damaged.rfind('>', damaged.size() / 2) + 1);  // cut between two tags
  KeepsADamagedSettingsFileByTheFirstSave(damaged, L"ends before its elements close, as if cut short");
}

// A well-formed file holding an element the reading passes over is damaged too: its saves are not
// refused.
TEST_F(BrickEditorApp, ASettingsFileWithAnElementPassedOverIsKeptAsItWasByTheFirstSave) {
  std::string passedOver = wz::test::FileBytes(work.Path() / "properties" / "settings.xml");
  const std::size_t root = passedOver.find("<Q5Settings >");
  ASSERT_NE(root, std::string::npos);
  passedOver.insert(root + 13, "<BrickTemplates/>");
  KeepsADamagedSettingsFileByTheFirstSave(
      passedOver, L"holds an element \"BrickTemplates\" in \"Q5Settings\" that cannot be read");
}

TEST_F(BrickEditorApp, ScriptsMakeTheWindowFromTheTableQ5Be) {
  Start();
  wz::lua::CLua& lua = *app->GetMainLua();
  EXPECT_EQ(wz::test::LuaValue(lua, "type(q5.be)"), "table");
  EXPECT_EQ(wz::test::LuaValue(lua, "type(q5.le)"), "table");
  ASSERT_TRUE(lua.Run(
      "local window = q5.be.CMainWindow()\n"
      "local settings = wz.core.g_Application.GetSettings()\n"
      "local element = settings.GetChildRef('GUI', false).GetChildByAttributeRef('window', 'id', "
      "'brick_template_editor_main', true)\n"
      "window.Load(element, settings.GetChild('GUITemplates', false))\n"
      "window.UpdateLayout()\n"
      "brick_editor_width = window.GetSize().X\n"
      "image_list = q5.be.CImageListWidget()\n"));
  EXPECT_EQ(wz::test::LuaValue(lua, "brick_editor_width"), "1000");
  EXPECT_EQ(wz::test::LuaValue(lua, "type(image_list)"), "userdata");
}

// Each shipped template selected and saved in the editor, the settings files written: after a
// restart every one plays and logs as the shipped file's did (a gem template's saved form once
// read its gem as a destruction effect that no game effect plays).
TEST_F(BrickEditorApp, EveryShippedTemplateSavedInTheEditorPlaysAndLogsAsShipped) {
  Start();
  const std::vector<std::string> shipped = PlayEveryTemplate();
  ASSERT_GE(shipped.size(), 10u);
  int saved = 0;
  InTemplateEditor([&](CMainWindow& templates) {
    const CMainWindow::TemplatesT listed = templates.GetFilteredList();
    const int columns = templates.GetList()->GetSizeInCells().X;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      templates.GetList()->SetSelectedCell(static_cast<int>(i) / columns, static_cast<int>(i) % columns, true);
      ASSERT_EQ(templates.GetCurrentTemplate(), listed[i]);
      templates.OnChildAction(L"pressed", templates.GetWidget(L"brick_template_save_button", true));
      ++saved;
    }
    templates.EndModal(0);
  });
  EXPECT_GE(saved, 10);
  PressButton(L"save");
  Stop();
  const std::string settings = wz::test::FileBytes(work.Path() / "properties" / "settings.xml");
  EXPECT_EQ(settings.find("destruction_effect=\"brick_gem"), std::string::npos) << "a gem named as a destruction effect";
  Start();
  EXPECT_EQ(PlayEveryTemplate(), shipped);
}

// A new template sorts in before the shipped ones and takes the palette past its two rows: the
// palette's scroll bar shows, and the wheel over it brings every template's cell into view.
TEST_F(BrickEditorApp, ANewTemplateIsReachedInThePaletteWhereverItsIdSorts) {
  const std::filesystem::path archive = PrepareDemoGame();
  ASSERT_FALSE(archive.empty());
  Start();
  OpenDemoGame();
  InTemplateEditor([&](CMainWindow& templates) {
    templates.OnChildAction(L"pressed", templates.GetWidget(L"new_brick_button", true));
    templates.OnChildAction(L"pressed", templates.GetWidget(L"brick_template_save_button", true));
    templates.EndModal(0);
  });
  q5::CFixedTableWidget* palette = editor->GetBrickTemplatesList();
  ASSERT_NE(palette, nullptr);
  const int columns = palette->GetSizeInCells().X;
  const int visible = palette->GetVisibleSizeInCells().Y;
  ASSERT_GT(palette->GetSizeInCells().Y, visible) << "more templates than the rows shown";
  ASSERT_NE(palette->GetScroll(), nullptr);
  EXPECT_EQ(palette->GetScroll()->GetFlags() & CMainWindow::kHiddenAndDisabled, 0u);
  const float cell = palette->GetCell(0, 0)->GetSize().Y;
  const std::set<std::wstring> registered = RegisteredIds();
  std::set<std::wstring> reached;
  const wz::misc::Vector<int> over(10, 10);
  for (int turn = 0; turn < 4 * palette->GetSizeInCells().Y; ++turn) {
    for (int row = 0; palette->GetCell(row, 0); ++row)
      for (int column = 0; column < columns; ++column) {
        const wz::gui::CWidget* shown = palette->GetCell(row, column);
        if (!shown || palette->GetHintOfCell(row, column).empty()) continue;
        const float y = shown->GetOffset().Y;
        if (y >= 0.0f && y + cell <= static_cast<float>(visible) * cell) reached.insert(palette->GetHintOfCell(row, column));
      }
    palette->OnMouseWheel(over, -1, 0, false);
  }
  EXPECT_EQ(reached, registered);
}

}  // namespace
