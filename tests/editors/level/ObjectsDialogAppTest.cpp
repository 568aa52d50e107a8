// The general object dialog in the real application offscreen, on a copy of the game folder with
// an editable "Demo game": the shipped script makes the level editor the main window, three bricks
// of the first level are selected in the select tool and "dialog_object_edit" is shown over the
// editor. Its input comes as the window system's messages through the application's own nested
// loop: a click into "edit_x", the x typed, Tab, a click into "edit_red", the red typed, a click on
// "slider_alpha" and one on "ok". The bricks are moved and tinted, the select tool's frame is
// refitted round them and, after "save", the archive holds the values; the same run ended by
// Escape leaves the archive's bricks as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/Window.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "platform/window/Messages.h"
#include "script/Lua.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

using q5::le::CLevelEditorMainWindow;
namespace win = wz::window;

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEscape = 27;
constexpr int kKeyDelete = 46;

class ObjectsDialogApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  void SetUp() override {
    archive = PrepareDemoGame();
    ASSERT_FALSE(archive.empty());
    Start();
    OpenDemoGame();
  }

  // The first three bricks of the shown level, selected in the select tool.
  std::vector<q5::le::CControl*> SelectThreeBricks() {
    tool = nullptr;
    std::vector<q5::le::CControl*> bricks;
    for (const q5::le::CLayerPtrT& layer : editor->GetLayers().GetLayers())
      for (const q5::le::CControlPtrT& c : *layer)
        if (bricks.size() < 3 && dynamic_cast<q5::le::CBrickControl*>(c.get())) bricks.push_back(c.get());
    editor->SelectTool(CLevelEditorMainWindow::ToolSelectControl);
    tool = dynamic_cast<CLevelEditorMainWindow::CToolSelectControl*>(
        editor->GetTools().at(CLevelEditorMainWindow::ToolSelectControl).get());
    EXPECT_NE(tool, nullptr);
    if (tool) {
      tool->ClearSelection();
      for (q5::le::CControl* c : bricks) tool->AddToSelection(c);
      tool->FitFrame();
    }
    return bricks;
  }
  // Where the widget of the dialog for the bricks, centred over the editor, will lie on the
  // window's client area: measured on a twin of the dialog loaded the same way.
  std::intptr_t PointOf(const std::vector<q5::le::CControl*>& bricks, const wchar_t* widgetId,
                        float fractionX = 0.5f) {
    q5::le::CObjectsDialogPtrT twin(new q5::le::CObjectsChangeDialog<q5::le::CControl>(
        nullptr, bricks, &editor->GetLayers(), editor->GetPathEditorControl()));
    q5::le::LoadObjectsDialog(twin, L"dialog_object_edit", *editor);
    const wz::gui::CWidget* widget = twin->GetWidget(widgetId, true);
    EXPECT_NE(widget, nullptr);
    if (!widget) return 0;
    const wz::misc::Vector<float> at =
        editor->GetAbsPos(true) + twin->GetOffset() + widget->GetAbsPos(false) +
        wz::misc::Vector<float>(widget->GetSize().X * fractionX, widget->GetSize().Y / 2.0f);
    win::Rectangle client{};
    app->GetWindowHolder().GetClientRect(win::Rectangle{static_cast<int>(at.X), static_cast<int>(at.Y), 1, 1},
                                         client);
    return win::MakePointParam(client.x, client.y);
  }
  void Post(unsigned message, std::uintptr_t w, std::intptr_t l) {
    win::PostMessage(win::Message{host.GetWindowHandle(), message, w, l});
  }
  void Click(const std::vector<q5::le::CControl*>& bricks, const wchar_t* widgetId, float fractionX = 0.5f) {
    const std::intptr_t point = PointOf(bricks, widgetId, fractionX);
    Post(win::MsgMouseMove, 0, point);
    Post(win::MsgLeftButtonDown, win::MouseKeyLeft, point);
    Post(win::MsgLeftButtonUp, 0, point);
  }
  void Key(int key) {
    Post(win::MsgKeyDown, static_cast<std::uintptr_t>(key), 1);
    Post(win::MsgKeyUp, static_cast<std::uintptr_t>(key), 1);
  }
  // Clears the focused edit on both sides of the caret the click left and types the text.
  void Type(const std::wstring& text) {
    for (int i = 0; i < 12; ++i) Key(kKeyBackspace);
    for (int i = 0; i < 12; ++i) Key(kKeyDelete);
    for (const wchar_t c : text) Post(win::MsgChar, static_cast<std::uintptr_t>(c), 1);
  }
  // The dialog for the bricks over the editor, its input already queued; the modal result.
  int RunDialog(const std::vector<q5::le::CControl*>& bricks, q5::le::CObjectsDialogPtrT& dialog) {
    dialog = new q5::le::CObjectsChangeDialog<q5::le::CControl>(&owner(), bricks, &editor->GetLayers(),
                                                                 editor->GetPathEditorControl());
    return q5::le::ShowObjectsDialog(dialog, L"dialog_object_edit", *editor);
  }
  void PressSave() { PressButton(L"save"); }
  std::vector<q5::le::Brick> StoredBricks(const std::vector<std::wstring>& ids) const {
    q5::le::CCampaign stored;
    EXPECT_TRUE(stored.Load(archive.wstring(), true));
    std::vector<q5::le::Brick> found;
    const q5::le::CLevelData* level = stored.GetLevel(0);
    for (const std::wstring& id : ids)
      for (const q5::le::Layer& layer : level ? level->GetContent().layers : std::vector<q5::le::Layer>())
        for (const q5::le::Brick& brick : layer.bricks)
          if (brick.Id == id) found.push_back(brick);
    return found;
  }
  q5::le::CEditorDialogOwner& owner() {
    if (!m_Owner) m_Owner = std::make_unique<q5::le::CEditorDialogOwner>(*editor);
    return *m_Owner;
  }

  std::filesystem::path archive;
  CLevelEditorMainWindow::CToolSelectControl* tool = nullptr;

 private:
  std::unique_ptr<q5::le::CEditorDialogOwner> m_Owner;
};

TEST_F(ObjectsDialogApp, ThreeBricksMovedAndTintedThroughTheDialogAreSavedAndEscapeLeavesThem) {
  const std::vector<q5::le::CControl*> bricks = SelectThreeBricks();
  ASSERT_EQ(bricks.size(), 3u);
  std::vector<std::wstring> ids;
  for (q5::le::CControl* c : bricks) ids.push_back(c->GetId());
  const std::vector<q5::le::Brick> before = StoredBricks(ids);
  ASSERT_EQ(before.size(), 3u);

  // Escape after typing: nothing changes.
  Post(win::MsgActivateApp, 1, 0);
  Click(bricks, L"edit_x");
  Type(L"321");
  Key(kKeyEscape);
  q5::le::CObjectsDialogPtrT dialog;
  EXPECT_EQ(RunDialog(bricks, dialog), 0);
  PressSave();
  std::vector<q5::le::Brick> after = StoredBricks(ids);
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after[i].Pos, before[i].Pos);
    EXPECT_EQ(after[i].Color.r, before[i].Color.r);
  }

  // x, Tab, red, the alpha slider, OK.
  Click(bricks, L"edit_x");
  Type(L"321");
  Key(kKeyTab);
  Click(bricks, L"edit_red");
  Type(L"40");
  Click(bricks, L"slider_alpha", 0.5f);
  Click(bricks, L"ok");
  EXPECT_EQ(RunDialog(bricks, dialog), 1);
  // The select tool's frame was refitted round the moved bricks.
  float left = 1e9f;
  for (q5::le::CControl* c : bricks) left = std::min(left, c->GetCorners().GetBoundingRect().X);
  ASSERT_TRUE(tool && tool->GetFrame());
  EXPECT_NEAR(tool->GetFrame()->GetFrameRect().X, left, 0.01f);
  auto* alphaEdit = dynamic_cast<wz::gui::CEditWidget*>(dialog->GetWidget(L"edit_alpha", true));
  ASSERT_NE(alphaEdit, nullptr);
  int alpha = -1;
  ASSERT_TRUE(q5::le::TextToNumber(alphaEdit->GetText(), alpha)) << "the bricks share one alpha";
  EXPECT_GT(alpha, 0);
  EXPECT_LT(alpha, 255);
  PressSave();
  after = StoredBricks(ids);
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(after[i].Pos.X, 321.0f);
    EXPECT_EQ(after[i].Pos.Y, before[i].Pos.Y) << "each keeps its y";
    EXPECT_EQ(after[i].Color.r, 40);
    EXPECT_EQ(after[i].Color.a, alpha);
    EXPECT_EQ(after[i].Color.g, before[i].Color.g);
  }
}

}  // namespace
