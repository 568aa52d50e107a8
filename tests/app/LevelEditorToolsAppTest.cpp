// The level editor's tools in the real application, headless: the program on a copy of the game
// folder runs "scripts/level_editor.lua", which makes the editor its main window; the "Demo game"
// campaign is made editable and its first level opened. The tools' handlers get presses, moves and
// releases with their key flags, as the view passes them on: a brick moved 50 to the right, an
// Alt-drag copy of it, two bricks taken by a band and aligned with Control+H, a path of three points
// drawn and finished with a right click, and one of its points deleted through the edit tool's
// menu. Each result is read from the level's records after "save", and again from the campaign
// archive by a new application.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/tools/Tools.h"
#include "framework/base/TextConv.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "script/Lua.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

using q5::le::CControl;
using q5::le::CLevelEditorMainWindow;
using Vec = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;
using CBaseWidget = wz::gui::CBaseWidget;

// The brick record of that id in the level's layers and groups, or null.
const q5::le::Brick* FindBrick(const q5::le::CLevelContent& content, const std::wstring& id) {
  for (const q5::le::Layer& layer : content.layers) {
    for (const q5::le::Brick& brick : layer.bricks)
      if (brick.Id == id) return &brick;
    for (const q5::le::ObjectGroup& group : layer.groups)
      for (const q5::le::Brick& brick : group.bricks)
        if (brick.Id == id) return &brick;
  }
  return nullptr;
}

const q5::CPath* FindPath(const q5::le::CLevelContent& content, const std::wstring& name) {
  for (const q5::CPath& path : content.paths)
    if (path.GetName() == name) return &path;
  return nullptr;
}

class LevelEditorToolsApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  // The editor as its script makes it, on the editable demo campaign's first level.
  void OpenEditor() {
    Start();
    OpenDemoGame();
  }

  template <class T>
  T& Tool(int index) {
    auto* tool = dynamic_cast<T*>(editor->GetTools().at(index).get());
    EXPECT_NE(tool, nullptr);
    return *tool;
  }
  // Every control in the tools' hit order.
  std::vector<CControl*> Controls() const {
    std::vector<CControl*> all;
    for (const q5::le::CLayerPtrT& layer : editor->GetLayers())
      for (const q5::le::CControlPtrT& control : *layer) all.push_back(control.get());
    return all;
  }
  CControl* HitFirst(const Vec& p) const {
    for (CControl* control : Controls())
      if (control->GetCorners().IsContains(p.X, p.Y)) return control;
    return nullptr;
  }
  // A brick of its layer (no group, no path, not turned).
  static bool IsPlainBrick(const CControl* control) {
    return dynamic_cast<const q5::le::CBrickControl*>(control) && !control->GetGroup() && !control->GetPath() &&
           control->GetAngle() == 0.0f && control->GetTreeNode() &&
           control->GetTreeNode()->GetUserType() == q5::le::NodeBrick;
  }
};

TEST_F(LevelEditorToolsApp, MovesCopiesAlignsAndDrawsPathsIntoTheLevelAndItsArchive) {
  ASSERT_FALSE(PrepareDemoGame().empty());
  OpenEditor();
  auto& select = Tool<CLevelEditorMainWindow::CToolSelectControl>(CLevelEditorMainWindow::ToolSelectControl);
  ASSERT_EQ(editor->GetCurrentTool(), CLevelEditorMainWindow::ToolSelectControl);

  // A brick that the press at its place, and at the place 50 to its right, reaches first.
  CControl* moved = nullptr;
  for (CControl* control : Controls()) {
    const Vec p = control->GetPosition();
    const Vec grab = p + Vec(50, 0) + control->GetSize() / 4.0f;
    if (IsPlainBrick(control) && HitFirst(p) == control && (HitFirst(grab) == nullptr || HitFirst(grab) == control)) {
      moved = control;
      break;
    }
  }
  ASSERT_NE(moved, nullptr);
  const std::wstring movedId = moved->GetId();
  const Vec start = moved->GetPosition();
  Press(select, ToTool(start));
  Move(select, ToTool(start + Vec(25, 0)));
  Move(select, ToTool(start + Vec(50, 0)));
  Release(select, ToTool(start + Vec(50, 0)));
  EXPECT_EQ(moved->GetPosition(), start + Vec(50, 0));

  // Alt-drag, grabbed away from the frame's pivot: the copy goes 60 down, the brick stays.
  const Vec grab = start + Vec(50, 0) + moved->GetSize() / 4.0f;
  Press(select, ToTool(grab), CBaseWidget::AltPressed);
  Move(select, ToTool(grab + Vec(0, 30)), CBaseWidget::AltPressed);
  Move(select, ToTool(grab + Vec(0, 60)), CBaseWidget::AltPressed);
  Release(select, ToTool(grab + Vec(0, 60)), CBaseWidget::AltPressed);
  const std::wstring copyId = movedId + L" copy(1)";
  CControl* copy = editor->GetLayers().FindControlById(copyId);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPosition(), start + Vec(50, 60));
  EXPECT_EQ(moved->GetPosition(), start + Vec(50, 0));

  // Two bricks whose joined box meets no other control, banded from a free corner of it.
  CControl* first = nullptr;
  CControl* second = nullptr;
  Vec from, to;
  const std::vector<CControl*> all = Controls();
  for (std::size_t i = 0; i < all.size() && !first; ++i) {
    for (std::size_t j = i + 1; j < all.size() && !first; ++j) {
      CControl* a = all[i];
      CControl* b = all[j];
      if (!IsPlainBrick(a) || !IsPlainBrick(b) || a == moved || b == moved || a == copy || b == copy) continue;
      if (a->GetPosition().Y == b->GetPosition().Y) continue;  // already in a row
      const wz::misc::Rect<float> ra = a->GetCorners().GetBoundingRect(), rb = b->GetCorners().GetBoundingRect();
      const float left = std::min(ra.X, rb.X), top = std::min(ra.Y, rb.Y);
      const float right = std::max(ra.X + ra.Width, rb.X + rb.Width), bottom = std::max(ra.Y + ra.Height, rb.Y + rb.Height);
      const wz::misc::Rect<float> band(left, top, right - left, bottom - top);
      bool others = false;
      for (CControl* c : all) others |= c != a && c != b && c->IntersectsRect(band);
      if (others) continue;
      const Vec corners[4] = {Vec(left, top), Vec(right, top), Vec(left, bottom), Vec(right, bottom)};
      for (int k = 0; k < 4 && !first; ++k) {
        if (HitFirst(corners[k]) || HitFirst(corners[3 - k])) continue;
        first = a;
        second = b;
        from = corners[k];
        to = corners[3 - k];
      }
    }
  }
  ASSERT_NE(first, nullptr);
  Press(select, ToTool(from));
  Move(select, ToTool(to));
  Release(select, ToTool(to));
  ASSERT_EQ(select.GetSelection().size(), 2u);
  EXPECT_TRUE(select.OnKeyDown(72, CBaseWidget::ControlPressed, 0, true));
  EXPECT_EQ(first->GetPosition().Y, second->GetPosition().Y);
  const std::wstring firstId = first->GetId(), secondId = second->GetId();
  const float row = first->GetPosition().Y;

  // A path of three points, finished with a right click.
  PressButton(L"create_path");
  ASSERT_EQ(editor->GetCurrentTool(), CLevelEditorMainWindow::ToolCreatePath);
  auto& create = Tool<CLevelEditorMainWindow::CToolCreatePath>(CLevelEditorMainWindow::ToolCreatePath);
  const Vec points[3] = {Vec(130, 610), Vec(230, 640), Vec(330, 610)};
  for (const Vec& p : points) {
    Press(create, ToTool(p));
    Release(create, ToTool(p));
  }
  const q5::CPathEditorPtrT path = editor->GetPathEditorControl()->GetSelectedPath();
  ASSERT_NE(path, nullptr);
  const std::wstring pathName = path->GetPath().GetName();
  Press(create, ToTool(points[2]), 0, CBaseWidget::RightButton);
  EXPECT_EQ(path->GetPath().GetPoints().size(), 3u);
  EXPECT_NE(editor->GetObjectTree()->FindNodeByUserData(path.get()), nullptr);

  // The edit tool's menu on the middle point: its delete entry.
  PressButton(L"edit_path");
  auto& edit = Tool<CLevelEditorMainWindow::CToolEditPath>(CLevelEditorMainWindow::ToolEditPath);
  Press(edit, ToTool(points[1]), 0, CBaseWidget::RightButton);
  ASSERT_NE(edit.GetContextMenu(), nullptr);
  wz::gui::CContextMenu* menu = edit.GetContextMenu().get();
  ASSERT_EQ(menu->GetItems().front().value, CLevelEditorMainWindow::CToolEditPath::MenuDeletePoint);
  menu->OnChildAction(L"pressed", menu->GetButtons().front().get());
  EXPECT_EQ(edit.GetContextMenu(), nullptr);
  Frame();
  ASSERT_EQ(path->GetPath().GetPoints().size(), 2u);

  PressButton(L"save");
  const q5::le::CLevelContent& saved = editor->GetLevel()->GetContent();
  ASSERT_NE(FindBrick(saved, movedId), nullptr);
  EXPECT_EQ(FindBrick(saved, movedId)->Pos, start + Vec(50, 0));
  ASSERT_NE(FindBrick(saved, copyId), nullptr);
  EXPECT_EQ(FindBrick(saved, copyId)->Pos, start + Vec(50, 60));
  EXPECT_EQ(FindBrick(saved, firstId)->Pos.Y, row);
  EXPECT_EQ(FindBrick(saved, secondId)->Pos.Y, row);
  ASSERT_NE(FindPath(saved, pathName), nullptr);
  EXPECT_EQ(FindPath(saved, pathName)->GetPoints().size(), 2u);
  Stop();

  // A new application reads the campaign's archive.
  Start();
  q5::le::CCampaign* campaign = DemoGame();
  ASSERT_NE(campaign, nullptr);
  const q5::le::CLevelContent& read = campaign->GetLevel(0)->GetContent();
  ASSERT_NE(FindBrick(read, movedId), nullptr);
  EXPECT_EQ(FindBrick(read, movedId)->Pos, start + Vec(50, 0));
  ASSERT_NE(FindBrick(read, copyId), nullptr);
  EXPECT_EQ(FindBrick(read, copyId)->Pos, start + Vec(50, 60));
  EXPECT_EQ(FindBrick(read, firstId)->Pos.Y, row);
  ASSERT_NE(FindPath(read, pathName), nullptr);
  const q5::CPath::Points& kept = FindPath(read, pathName)->GetPoints();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].GetPosition(), points[0]);
  EXPECT_EQ(kept[1].GetPosition(), points[2]);
}

}  // namespace
