// The level editor's time line in the real application offscreen, on the shipped layout and an
// editable copy of "Demo game" level 1 (tests/support/LevelEditorAppRig.h).
//
// The shipped time line holds a bar for the layer of a selected brick once the layer has key
// frames, with its key points, span and bar drawn where the time line's layout puts them, and the
// key-frame buttons lie in the panel beside the other widgets, overlapping none.
//
// End to end: "show_timeline" and "motion_tween" ticked, a brick selected and moved 100 to the
// right at frame 30, the frame set by presses on the time line's scale; at frame 15 the brick is
// drawn halfway, at 30 at its new place (pixels read back). A double click on the node of a path
// carrying two bricks opens "dialog_path_edit", whose "check_even_distribution" and "ok" are
// clicked: the bricks are respaced along the path. After "save" the layer's key frames and the
// path's flag are in the level record, in the archive and in a new application.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/LayerList.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/tools/Tools.h"
#include "framework/gui/CheckboxWidget.h"
#include "game/data/Campaign.h"
#include "tests/support/LevelEditorAppRig.h"

namespace {

using q5::le::CControl;
using q5::le::CLevelEditorMainWindow;
using Vec = wz::misc::Vector<float>;
using IV = wz::misc::Vector<int>;

constexpr int kStepLine = 5;     // the shipped time line's pixels per frame
constexpr int kScaleOffset = 10;  // the editor time line's frame 0 in its scale

// Two colours within `tolerance` in each channel.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)) > tolerance)
      return false;
  return true;
}

class TimeLineApp : public ::testing::Test, public wz::test::LevelEditorAppRig {
 protected:
  // The level's bricks stand in rows 56 apart, so one of them is put on the free ground below
  // them, where it can travel 100 to the right alone.
  static void SetOneBrickApart(q5::le::CCampaign& campaign) {
    for (q5::le::Brick& brick : campaign.GetLevel(0)->GetContent().layers.at(0).bricks)
      if (brick.Id == L"r2c0") brick.Pos = Vec(120, 300);
  }
  void Tick(const wchar_t* id) {
    auto* check = dynamic_cast<wz::gui::CCheckboxWidget*>(editor->GetWidget(id, true));
    ASSERT_NE(check, nullptr);
    check->Check(true, true);
    Frame();
  }
  CLevelEditorMainWindow::CToolSelectControl& SelectTool() {
    auto* tool = dynamic_cast<CLevelEditorMainWindow::CToolSelectControl*>(
        editor->GetTools().at(CLevelEditorMainWindow::ToolSelectControl).get());
    EXPECT_NE(tool, nullptr);
    return *tool;
  }
  std::vector<CControl*> Controls() const {
    std::vector<CControl*> all;
    for (const q5::le::CLayerPtrT& layer : editor->GetLayers())
      for (const q5::le::CControlPtrT& control : *layer) all.push_back(control.get());
    return all;
  }
  q5::le::CLayer* LayerNamed(const wchar_t* id) const {
    for (const q5::le::CLayerPtrT& layer : editor->GetLayers())
      if (layer->GetId() == id) return layer.get();
    return nullptr;
  }
  // A plain brick (no group, no path, not turned) whose box, and the box 100 to its right, meet no
  // other control and lie in the view above the time line.
  CControl* FreeBrick() const {
    const std::vector<CControl*> all = Controls();
    for (CControl* brick : all) {
      if (!dynamic_cast<q5::le::CBrickControl*>(brick) || brick->GetGroup() || brick->GetPath() ||
          brick->GetAngle() != 0.0f || !brick->IsAnimatable())
        continue;
      const wz::misc::Rect<float> box = brick->GetCorners().GetBoundingRect();
      const wz::misc::Rect<float> sweep(box.X - 2, box.Y - 2, box.Width + 104, box.Height + 4);
      if (Screen(Vec(sweep.X + sweep.Width, sweep.Y + sweep.Height)).Y >= TimeLineTop() ||
          sweep.X + sweep.Width >= 680.0f || sweep.X < 0.0f || sweep.Y < 0.0f)
        continue;
      bool others = false;
      for (CControl* c : all) others |= c != brick && c->IntersectsRect(sweep);
      if (!others) return brick;
    }
    return nullptr;
  }
  // A level position on the GUI's virtual screen: the select tool's origin plus the tool's point.
  IV Screen(const Vec& level) const {
    const Vec origin =
        editor->GetTools().at(CLevelEditorMainWindow::ToolSelectControl)->GetAbsPos(true);
    const IV tool = ToTool(level);
    return IV(static_cast<int>(origin.X) + tool.X, static_cast<int>(origin.Y) + tool.Y);
  }
  int TimeLineTop() const { return static_cast<int>(editor->GetTimeLine()->GetAbsPos(true).Y); }
  // A press and release on the time line's scale at the frame, as the scale's handlers get them.
  void SetFrameOnScale(int frame) {
    auto* scale = dynamic_cast<wz::gui::CWidget*>(editor->GetTimeLine()->GetWidget(L"scale_bar", true));
    ASSERT_NE(scale, nullptr);
    const IV at(kScaleOffset + frame * kStepLine + kStepLine / 2, 4);
    Press(*scale, at);
    Release(*scale, at);
    Frame();
    ASSERT_EQ(editor->GetTimeLine()->GetCurrentFrame(), frame);
  }
  // The control at the point, pressed and released through the select tool (which selects it).
  static Vec Centre(const CControl& control) {
    const wz::misc::Rect<float> box = control.GetCorners().GetBoundingRect();
    return Vec(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f);
  }
  void Click(CControl* control) {
    const IV at = ToTool(Centre(*control));
    Press(SelectTool(), at);
    Release(SelectTool(), at);
    Frame();
  }
};

TEST_F(TimeLineApp, TheShippedTimeLineHoldsTheBarOfAnAnimatedLayerAndTheKeyButtonsFitThePanel) {
  ASSERT_FALSE(PrepareDemoGame(true, [](q5::le::CCampaign& campaign) {
                 SetOneBrickApart(campaign);
                 q5::le::Layer& main = campaign.GetLevel(0)->GetContent().layers.at(0);
                 main.keyPoints = {q5::le::LayerKeyPoint{0, 0, true}, q5::le::LayerKeyPoint{20, 2000, false}};
               }).empty());
  Start();
  OpenDemoGame();
  const q5::le::CLayerPtrT main = editor->GetLayers().GetLayers().at(0);
  CControl* brick = FreeBrick();
  ASSERT_NE(brick, nullptr);
  Tick(L"show_timeline");
  Click(brick);
  ASSERT_TRUE(brick->IsSelected());

  q5::le::CTimeLineWidget* timeLine = editor->GetTimeLine();
  ASSERT_FALSE(timeLine->GetFlags() & wz::gui::CBaseWidget::FlagHidden);
  const auto& bars = timeLine->GetAnimationBars();
  ASSERT_EQ(bars.size(), 1u);
  const auto& bar = bars[0].first;
  EXPECT_EQ(bars[0].second->GetText(), main->GetId());
  ASSERT_EQ(bar->EnumKeyPoints(), 2u);
  EXPECT_EQ(bar->GetKeyPoints()[0]->GetFrame(), 0);
  EXPECT_TRUE(bar->GetKeyPoints()[0]->IsLock());
  EXPECT_EQ(bar->GetKeyPoints()[1]->GetFrame(), 20);
  ASSERT_EQ(bar->GetAnimations().size(), 1u);
  EXPECT_TRUE(bar->GetAnimations()[0]->IsAssigned()) << "the span from 0 is tweened";

  // Where the layout puts them (as the drawn frame placed them), and drawn there: the key point at
  // 20 (white), the tweened span (green) and the bar after the last key point (its dark row), all
  // inside the bars' panel.
  const Shot shot = Grab();
  const wz::gui::CWidget* panel = timeLine->GetWidget(L"panel_animations", true);
  ASSERT_NE(panel, nullptr);
  const Vec panelAt = panel->GetAbsPos(true);
  const auto inside = [&](const Vec& p) {
    return p.X >= panelAt.X && p.Y >= panelAt.Y && p.X < panelAt.X + panel->GetSize().X &&
           p.Y < panelAt.Y + panel->GetSize().Y;
  };
  const wz::gui::CWidget* key = bar->GetKeyPoints()[1].get();
  const Vec keyCentre = key->GetAbsPos(true) + key->GetSize() / 2.0f;
  const wz::gui::CWidget* span = bar->GetAnimations()[0].get();
  const Vec spanCentre = span->GetAbsPos(true) + span->GetSize() / 2.0f;
  const Vec barPoint = bar->GetAbsPos(true) + Vec(keyCentre.X - bar->GetAbsPos(true).X + 40, bar->GetSize().Y / 2);
  ASSERT_TRUE(inside(keyCentre) && inside(spanCentre) && inside(barPoint));
  EXPECT_NEAR(keyCentre.X - timeLine->GetWidget(L"panel_main", true)->GetAbsPos(true).X,
              kScaleOffset + 20 * kStepLine, 1.0f);
  EXPECT_TRUE(Near(shot.At(static_cast<int>(keyCentre.X), static_cast<int>(keyCentre.Y)), 0xFFEBEBEBu, 8));
  EXPECT_TRUE(Near(shot.At(static_cast<int>(spanCentre.X), static_cast<int>(spanCentre.Y)), 0xFF3CAA5Au, 8));
  EXPECT_TRUE(Near(shot.At(static_cast<int>(barPoint.X), static_cast<int>(barPoint.Y)), 0xFF222632u, 8));

  // The key-frame buttons: inside the panel, meeting none of its other widgets.
  const wz::gui::CWidget* side = editor->GetWidget(L"panel", true);
  ASSERT_NE(side, nullptr);
  const auto rect = [](const wz::gui::CBaseWidget& w) {
    const Vec at = w.GetAbsPos(true);
    return wz::misc::Rect<float>(at.X, at.Y, w.GetSize().X, w.GetSize().Y);
  };
  const wz::misc::Rect<float> sideRect = rect(*side);
  for (const wchar_t* id : {L"insert_keyframe", L"delete_keyframe", L"create_motion_tween"}) {
    SCOPED_TRACE(std::string(id, id + std::wcslen(id)));
    const wz::gui::CWidget* button = side->GetWidget(id, true);
    ASSERT_NE(button, nullptr);
    const wz::misc::Rect<float> r = rect(*button);
    EXPECT_TRUE(r.X >= sideRect.X && r.Y >= sideRect.Y && r.X + r.Width <= sideRect.X + sideRect.Width &&
                r.Y + r.Height <= sideRect.Y + sideRect.Height);
    for (const auto& other : side->GetWidgets()) {
      if (other.get() == button || (other->GetFlags() & wz::gui::CBaseWidget::FlagHidden)) continue;
      const wz::misc::Rect<float> o = rect(*other);
      // The panel's picture lies under all of them.
      if (o.X == sideRect.X && o.Y == sideRect.Y && o.Width == sideRect.Width && o.Height == sideRect.Height) continue;
      const bool apart = r.X + r.Width <= o.X || o.X + o.Width <= r.X || r.Y + r.Height <= o.Y ||
                         o.Y + o.Height <= r.Y;
      EXPECT_TRUE(apart) << "meets " << std::string(other->GetId().begin(), other->GetId().end());
    }
  }
}

TEST_F(TimeLineApp, ABrickMovedAtFrame30IsDrawnHalfwayAt15AndAPathIsRespacedAndAllIsSaved) {
  // A straight path "rail" of length 400, even distribution off, carrying two bricks.
  const Vec railFrom(100, 420), railTo(500, 420);
  std::vector<std::wstring> riders;
  const std::filesystem::path archive = PrepareDemoGame(true, [&](q5::le::CCampaign& campaign) {
    SetOneBrickApart(campaign);
    q5::le::CLevelContent& content = campaign.GetLevel(0)->GetContent();
    content.paths.emplace_back();
    q5::CPath& rail = content.paths.back();
    rail.SetName(L"rail");
    rail.AddPoint(railFrom);
    rail.AddPoint(railTo);
    rail.SetEvenDistribution(false);
    std::vector<q5::le::Brick>& bricks = content.layers.at(0).bricks;
    ASSERT_GE(bricks.size(), 4u);
    for (std::size_t i = bricks.size() - 2; i < bricks.size(); ++i) {
      bricks[i].animation.pathId = L"rail";
      bricks[i].animation.snap = true;
      bricks[i].Pos = Vec(150.0f + 30.0f * static_cast<float>(riders.size()), railFrom.Y);
      riders.push_back(bricks[i].Id);
    }
  });
  ASSERT_FALSE(archive.empty());
  Start();
  OpenDemoGame();
  CControl* brick = FreeBrick();
  ASSERT_NE(brick, nullptr);
  const std::wstring brickId = brick->GetId();
  const Vec start = brick->GetPosition();
  const Vec centre = Centre(*brick);
  const auto pixelAt = [this](const Shot& shot, const Vec& level) {
    const IV p = Screen(level);
    return shot.At(p.X, p.Y);
  };
  // The brick's look at its centre stands out from the ground where it goes.
  const Shot before = Grab();
  const std::uint32_t look = pixelAt(before, centre);
  ASSERT_FALSE(Near(look, pixelAt(before, centre + Vec(50, 0))));
  ASSERT_FALSE(Near(look, pixelAt(before, centre + Vec(100, 0))));

  Tick(L"show_timeline");
  Tick(L"motion_tween");
  Click(brick);
  ASSERT_TRUE(brick->IsSelected());
  ASSERT_EQ(editor->GetTimeLine()->GetAnimationBars().size(), 1u);
  SetFrameOnScale(30);
  // Dragged 100 to the right through the select tool, grabbed away from the frame's pivot.
  const Vec grab = centre + brick->GetSize() / 4.0f;
  Press(SelectTool(), ToTool(grab));
  Move(SelectTool(), ToTool(grab + Vec(50, 0)));
  Move(SelectTool(), ToTool(grab + Vec(100, 0)));
  Release(SelectTool(), ToTool(grab + Vec(100, 0)));
  Frame();
  EXPECT_EQ(brick->GetPosition(), start + Vec(100, 0));
  q5::le::CLayer* layer = LayerNamed(L"main");
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->GetFrames().size(), 2u);
  EXPECT_EQ(layer->GetFrames().front().frame, 0);
  EXPECT_TRUE(layer->GetFrames().front().tween);
  EXPECT_EQ(layer->GetFrames().back().frame, 30);

  // Nothing selected (no frame drawn over the brick), frame 15: drawn halfway.
  SelectTool().ResetSelection();
  SetFrameOnScale(15);
  EXPECT_NEAR(brick->GetPosition().X, start.X + 50, 0.5f);
  const Shot halfway = Grab();
  EXPECT_TRUE(Near(pixelAt(halfway, centre + Vec(50, 0)), look)) << "drawn halfway";
  EXPECT_FALSE(Near(pixelAt(halfway, centre + Vec(100, 0)), look)) << "not at the end yet";
  SetFrameOnScale(30);
  EXPECT_TRUE(Near(pixelAt(Grab(), centre + Vec(100, 0)), look)) << "drawn at the end";
  SetFrameOnScale(0);
  EXPECT_TRUE(Near(pixelAt(Grab(), centre), look)) << "drawn at the start";

  // The path dialog by a double click on the path's node: even distribution ticked, OK.
  q5::CPathEditorPtrT rail = editor->GetPathEditorControl()->FindPath(L"rail");
  ASSERT_NE(rail, nullptr);
  CControl* first = editor->GetLayers().FindControlById(riders[0]);
  CControl* second = editor->GetLayers().FindControlById(riders[1]);
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->GetPosition().X - first->GetPosition().X, 30.0f, 0.5f) << "as the record placed them";
  // The dialog's answer: the window the editor shows is noted.
  QueueClick(L"dialog_path_edit", L"check_even_distribution");
  QueueClick(L"dialog_path_edit", L"ok");
  wz::gui::CTreeWidget::CNode* node = editor->GetObjectTree()->FindNodeByUserData(rail.get());
  ASSERT_NE(node, nullptr);
  editor->GetLayers().OnTreeEvent(editor->GetObjectTree(), wz::gui::CTreeWidget::EventTextDoubleClick, node,
                                  nullptr);
  Frame();
  EXPECT_EQ(editor->GetChildWindow(), nullptr) << "the dialog ended";
  EXPECT_TRUE(rail->GetPath().IsEvenDistribution());
  const float length = railTo.X - railFrom.X;
  EXPECT_NEAR(first->GetPosition().X, railFrom.X, 0.5f);
  EXPECT_NEAR(second->GetPosition().X, railFrom.X + length / 2.0f, 0.5f);

  // Saved: in the level record, in the archive, in a new application.
  PressButton(L"save");
  const auto check = [&](const q5::le::CLevelContent& content, const char* where) {
    SCOPED_TRACE(where);
    ASSERT_FALSE(content.layers.empty());
    const q5::le::Layer& saved = content.layers[0];
    EXPECT_EQ(saved.id, L"main");
    ASSERT_EQ(saved.keyPoints.size(), 2u);
    EXPECT_EQ(saved.keyPoints[0].frame, 0);
    EXPECT_TRUE(saved.keyPoints[0].mt);
    EXPECT_EQ(saved.keyPoints[1].frame, 30);
    EXPECT_EQ(saved.keyPoints[1].time, 3000);
    bool found = false;
    for (const q5::CPath& path : content.paths) {
      if (path.GetName() != L"rail") continue;
      found = true;
      EXPECT_TRUE(path.IsEvenDistribution());
    }
    EXPECT_TRUE(found);
  };
  check(editor->GetLevel()->GetContent(), "level record");
  Stop();
  q5::le::CCampaign stored;
  ASSERT_TRUE(stored.Load(archive.wstring(), true));
  check(stored.GetLevel(0)->GetContent(), "archive");
  Start();
  ASSERT_NE(DemoGame(), nullptr);
  check(DemoGame()->GetLevel(0)->GetContent(), "new application");
  OpenDemoGame();
  CControl* reopened = editor->GetLayers().FindControlById(brickId);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetPosition(), start) << "shown at time 0";
}

}  // namespace
