// The brick and image dialogs in the real application offscreen, on an editable copy of "Demo
// game" whose first level holds a picture: a brick's node in the object tree double-clicked opens
// the brick dialog, which gets another template cell, 2 hit points, "flag_immortal" and, through
// "scripts", a line in "On Ball Collision" of the script window, then OK and OK; the picture,
// clicked and double-clicked with the select tool, gets another picture in its dialog, then OK.
// The input of the modal windows comes as the window system's messages their nested loops take.
// After "save" the level record and the archive hold the brick's template, hit points, flag and
// script and the picture's id, and so does the editor of a new application.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/BrickEdit.h"
#include "editors/level/dialogs/ImageEdit.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "framework/base/TextConv.h"
#include "game/ui/FixedTableWidget.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

using q5::le::CLevelEditorMainWindow;
using Vec = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyDelete = 46;
constexpr wchar_t kBrick[] = L"r0c0";
constexpr wchar_t kPicture[] = L"picture";
constexpr wchar_t kOldPicture[] = L"brick_demo_rect_blue_nm_1";
constexpr wchar_t kNewTemplate[] = L"demo_rect3";

class KindDialogsApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  // "Demo game" with a picture on the free ground of its first level.
  void StartWithPicture() {
    ASSERT_FALSE(PrepareDemoGame(true, [](q5::le::CCampaign& campaign) {
                   q5::le::Image picture;
                   picture.Id = kPicture;
                   picture.imageId = kOldPicture;
                   picture.Pos = Vec(300, 300);
                   picture.Size = Vec(50, 26);
                   picture.layer = 100;
                   campaign.GetLevel(0)->GetContent().layers.at(0).images.push_back(picture);
                 }).empty());
    Start();
    OpenDemoGame();
  }
  q5::le::CControl* Control(const wchar_t* id) const { return editor->GetLayers().FindControlById(id); }

  // Where the widget, or the cell of the table widget showing `hint`, of the dialog built for the
  // controls lies on the GUI's virtual screen: measured on a twin loaded and placed as the editor
  // loads and places it.
  template <class TDialog, class TControl>
  Vec PointOf(TControl* control, const wchar_t* windowId, const wchar_t* widgetId, const wchar_t* hint = nullptr) {
    q5::le::CEditorDialogOwner owner(*editor);
    const boost::intrusive_ptr<TDialog> twin(
        new TDialog(&owner, {control}, &editor->GetLayers(), editor->GetPathEditorControl()));
    q5::le::LoadObjectsDialog(q5::le::CObjectsDialogPtrT(twin), windowId, *editor);
    const wz::gui::CWidget* widget = twin->GetWidget(widgetId, true);
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(widgetId);
    if (!widget) return Vec();
    if (hint) {
      const auto* table = dynamic_cast<const q5::CFixedTableWidget*>(widget);
      EXPECT_NE(table, nullptr);
      widget = nullptr;
      for (int row = 0; table && row < table->GetSizeInCells().Y; ++row)
        for (int column = 0; column < table->GetSizeInCells().X; ++column)
          if (table->GetHintOfCell(row, column) == hint) widget = table->GetCell(row, column);
      EXPECT_NE(widget, nullptr) << "no cell " << wz::misc::WideToAnsi(hint);
      if (!widget) return Vec();
    }
    return editor->GetAbsPos(true) + twin->GetOffset() + widget->GetAbsPos(false) + widget->GetSize() / 2.0f;
  }
  // Clears the focused edit on both sides of the caret the click left and types the text.
  void QueueTyping(const std::wstring& text) {
    for (int i = 0; i < 12; ++i) QueueKey(kKeyBackspace);
    for (int i = 0; i < 12; ++i) QueueKey(kKeyDelete);
    QueueText(text);
  }
  // The node's text double-clicked in the object tree, as the tree's handler gets it.
  void DoubleClickNode(wz::gui::CTreeWidget::CNode* node) {
    wz::gui::CTreeWidget* tree = editor->GetObjectTree();
    ASSERT_TRUE(tree && node);
    for (wz::gui::CTreeWidget::CNode* up = node->GetParent(); up; up = up->GetParent())
      up->RaiseFlag(wz::gui::CTreeWidget::CNode::FlagExpanded);
    tree->UpdateNodes();
    tree->ScrollToNode(node);
    Frame();
    for (int y = 0; y < static_cast<int>(tree->GetSize().Y); ++y) {
      wz::gui::CTreeWidget::CNode* found = nullptr;
      wz::misc::Rect<float> row;
      if (!tree->FindNodeByPos(IV(40, y), found, row) || found != node) continue;
      // The end of the row is its text.
      const IV at(static_cast<int>(row.X + row.Width) - 3, static_cast<int>(row.Y + row.Height / 2.0f));
      tree->OnDoubleClick(at, 0, false);
      return;
    }
    FAIL() << "the node's row is not in view";
  }
  // The select tool made the editor's tool (which starts it with nothing selected).
  CLevelEditorMainWindow::CToolSelectControl& SelectTool() {
    editor->SelectTool(CLevelEditorMainWindow::ToolSelectControl);
    auto* tool = dynamic_cast<CLevelEditorMainWindow::CToolSelectControl*>(
        editor->GetTools().at(CLevelEditorMainWindow::ToolSelectControl).get());
    EXPECT_NE(tool, nullptr);
    return *tool;
  }

  // What the test looks for in the brick and the picture, wherever they are read from.
  static void ExpectEdited(const q5::le::Brick& brick, const q5::le::Image& picture, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_NE(brick.Template, nullptr);
    EXPECT_EQ(brick.Template->GetId(), kNewTemplate);
    EXPECT_EQ(brick.Hp, 2);
    EXPECT_EQ(brick.Flags & 4, 4) << "immortal";
    EXPECT_EQ(brick.scripts[0], "");
    EXPECT_EQ(brick.scripts[1], "bounce()");
    EXPECT_EQ(brick.scripts[2], "");
    EXPECT_NE(picture.imageId, kOldPicture);
    EXPECT_FALSE(picture.imageId.empty());
  }
  static const q5::le::Brick* FindBrick(const q5::le::CLevelContent& content) {
    for (const q5::le::Layer& layer : content.layers)
      for (const q5::le::Brick& brick : layer.bricks)
        if (brick.Id == kBrick) return &brick;
    return nullptr;
  }
  static const q5::le::Image* FindPicture(const q5::le::CLevelContent& content) {
    for (const q5::le::Layer& layer : content.layers)
      for (const q5::le::Image& image : layer.images)
        if (image.Id == kPicture) return &image;
    return nullptr;
  }
};

TEST_F(KindDialogsApp, ABrickAndAPictureEditedThroughTheirDialogsAreSavedAndComeBackInANewApplication) {
  StartWithPicture();
  auto* brick = dynamic_cast<q5::le::CBrickControl*>(Control(kBrick));
  auto* picture = dynamic_cast<q5::le::CImageControl*>(Control(kPicture));
  ASSERT_TRUE(brick && picture);
  ASSERT_NE(brick->GetTemplate(), nullptr);
  ASSERT_NE(brick->GetTemplate()->GetId(), kNewTemplate);
  ASSERT_EQ(brick->GetData().Flags & 4, 0);
  ASSERT_EQ(brick->GetScript(1), "");
  const std::filesystem::path archive = DemoGame() ? DemoGame()->GetFilePath() : std::wstring();
  const std::string before = wz::test::FileBytes(work.Path() / archive);
  ASSERT_FALSE(before.empty());

  // The brick dialog's input, then the double click that opens it.
  using BrickDialog = q5::le::CDialogBrickEdit;
  QueueClickAt(PointOf<BrickDialog>(brick, L"dialog_brick_edit", L"brick_templates_list", kNewTemplate));
  QueueClickAt(PointOf<BrickDialog>(brick, L"dialog_brick_edit", L"edit_hp"));
  QueueTyping(L"2");
  QueueKey(kKeyTab);
  QueueClickAt(PointOf<BrickDialog>(brick, L"dialog_brick_edit", L"flag_immortal"));
  QueueClickAt(PointOf<BrickDialog>(brick, L"dialog_brick_edit", L"scripts"));
  QueueClick(q5::le::kBrickScriptWindowId, L"edit_script_1");
  QueueText(L"bounce()");
  QueueClick(q5::le::kBrickScriptWindowId, L"ok");
  QueueClickAt(PointOf<BrickDialog>(brick, L"dialog_brick_edit", L"ok"));
  DoubleClickNode(brick->GetTreeNode());
  Frame();
  ASSERT_NE(brick->GetTemplate(), nullptr);
  EXPECT_EQ(brick->GetTemplate()->GetId(), kNewTemplate);
  EXPECT_EQ(brick->GetData().Hp, 2);
  EXPECT_EQ(brick->GetData().Flags & 4, 4);
  EXPECT_EQ(brick->GetScript(1), "bounce()");

  // The picture: selected and double-clicked with the select tool; another cell, OK.
  std::wstring chosen;
  {
    q5::le::CEditorDialogOwner owner(*editor);
    const boost::intrusive_ptr<q5::le::CDialogImageEdit> twin(new q5::le::CDialogImageEdit(
        &owner, {picture}, &editor->GetLayers(), editor->GetPathEditorControl()));
    q5::le::LoadObjectsDialog(q5::le::CObjectsDialogPtrT(twin), L"dialog_image_edit", *editor);
    const auto* table = dynamic_cast<const q5::CFixedTableWidget*>(twin->GetWidget(L"image_list", true));
    ASSERT_NE(table, nullptr);
    for (int column = 0; column < table->GetSizeInCells().X && chosen.empty(); ++column)
      if (table->GetCell(0, column) && table->GetHintOfCell(0, column) != kOldPicture)
        chosen = table->GetHintOfCell(0, column);
  }
  ASSERT_FALSE(chosen.empty());
  const wz::misc::Rect<float> box = picture->GetCorners().GetBoundingRect();
  const IV at = ToTool(Vec(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f));
  CLevelEditorMainWindow::CToolSelectControl& tool = SelectTool();
  Press(tool, at);
  Release(tool, at);
  Frame();
  ASSERT_EQ(tool.GetSelection().size(), 1u);
  QueueClickAt(PointOf<q5::le::CDialogImageEdit>(picture, L"dialog_image_edit", L"image_list", chosen.c_str()));
  QueueClickAt(PointOf<q5::le::CDialogImageEdit>(picture, L"dialog_image_edit", L"ok"));
  tool.OnDoubleClick(at, 0, false);
  Frame();
  EXPECT_EQ(picture->GetImageId(), chosen);

  PressButton(L"save");
  // The level record.
  ASSERT_NE(DemoGame(), nullptr);
  const q5::le::CLevelContent& stored = DemoGame()->GetLevel(0)->GetContent();
  ASSERT_TRUE(FindBrick(stored) && FindPicture(stored));
  ExpectEdited(*FindBrick(stored), *FindPicture(stored), "the level record");
  EXPECT_EQ(FindPicture(stored)->imageId, chosen);
  // The archive, read afresh.
  EXPECT_NE(wz::test::FileBytes(work.Path() / archive), before);
  {
    q5::le::CCampaign saved;
    ASSERT_TRUE(saved.Load(archive.wstring(), true));
    const q5::le::CLevelContent& content = saved.GetLevel(0)->GetContent();
    ASSERT_TRUE(FindBrick(content) && FindPicture(content));
    ExpectEdited(*FindBrick(content), *FindPicture(content), "the archive");
    EXPECT_EQ(FindPicture(content)->imageId, chosen);
  }

  // A new application shows them.
  Stop();
  Start();
  OpenDemoGame();
  brick = dynamic_cast<q5::le::CBrickControl*>(Control(kBrick));
  picture = dynamic_cast<q5::le::CImageControl*>(Control(kPicture));
  ASSERT_TRUE(brick && picture);
  q5::le::Image shown = picture->GetData();
  ExpectEdited(brick->GetData(), shown, "the new application");
  EXPECT_EQ(picture->GetImageId(), chosen);
}

}  // namespace
