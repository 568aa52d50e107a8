#pragma once
// The rig of the level editor's tool tests: the main window of MainWindowRig on a campaign with one
// level whose records the test fills first, the actions the window receives recorded, and mouse and
// key input given to the window as the application's window holder gives it (a press, move or
// release offered first to the widgets under the pointer, then as a broadcast), at level
// positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/level/objects/Control.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/window/ViewWidget.h"
#include "tests/editors/level/MainWindowRig.h"

namespace wz::test {

// The main window, recording every action that reaches it with its sender's id.
class RecordingLevelWindow : public q5::le::CLevelEditorMainWindow {
 public:
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    actions.push_back(action + L"/" + (sender ? sender->GetId() : std::wstring(L"-")));
    q5::le::CLevelEditorMainWindow::OnChildAction(action, sender);
  }
  // How many times that action arrived from that sender id.
  int Count(const std::wstring& action, const std::wstring& sender) const {
    int n = 0;
    for (const std::wstring& a : actions) n += a == action + L"/" + sender ? 1 : 0;
    return n;
  }
  std::vector<std::wstring> actions;
};

class ToolRig : public MainWindowRig {
 protected:
  using Vec = wz::misc::Vector<float>;
  using IV = wz::misc::Vector<int>;
  using CBaseWidget = wz::gui::CBaseWidget;
  using SelectControl = Window::CToolSelectControl;
  using SelectPath = Window::CToolSelectPath;
  using CreatePath = Window::CToolCreatePath;
  using EditPath = Window::CToolEditPath;
  using Batch = Window::CToolBatchMoving;
  static constexpr int kShift = CBaseWidget::ShiftPressed;
  static constexpr int kControl = CBaseWidget::ControlPressed;
  static constexpr int kAlt = CBaseWidget::AltPressed;

  void SetUp() override {
    MainWindowRig::SetUp();
    campaign = AddCampaign(L"tools", 1);
  }

  void TearDown() override {
    recording.reset();
    MainWindowRig::TearDown();
  }

  // The level's first layer record, to fill before Open.
  q5::le::Layer& LayerRecord() { return campaign->GetLevel(0)->GetContent().layers.front(); }
  q5::le::CLevelContent& Content() { return campaign->GetLevel(0)->GetContent(); }

  // A brick without template centred on (x, y).
  static q5::le::Brick MakeBrick(const std::wstring& id, float x, float y, float w = 40.0f, float h = 20.0f,
                                 int layer = 0) {
    q5::le::Brick brick;
    brick.Id = id;
    brick.Pos = Vec(x, y);
    brick.Size = Vec(w, h);
    brick.Color = wz::graphics::Color(255, 255, 255, 255);
    brick.layer = layer;
    return brick;
  }
  // A static brick (only those follow paths) snapped, or only bound, to the named path at
  // (segment, coefficient).
  static q5::le::Brick OnPath(q5::le::Brick brick, const std::wstring& path, int segment, float coefficient,
                              bool snap = true) {
    brick.PhysicalState = q5::CBrickTemplate::PhysicalStatic;
    brick.animation.pathId = path;
    brick.animation.snap = snap;
    brick.animation.pathPoint = segment;
    brick.animation.pathCoefficient = coefficient;
    return brick;
  }
  // A path record of straight segments through the points.
  q5::CPath& AddPathRecord(const std::wstring& name, const std::vector<Vec>& points) {
    Content().paths.emplace_back();
    q5::CPath& path = Content().paths.back();
    path.SetName(name);
    for (const Vec& p : points) path.AddPoint(p);
    for (q5::CPath::CPathPoint& p : path.GetPoints()) {
      p.SetLine(true);
      p.SetFirst(p.GetPosition());
      p.SetSecond(p.GetPosition());
    }
    path.UpdateLengths();
    return path;
  }

  // The window on the campaign's level.
  void Open() {
    recording = new RecordingLevelWindow();
    window = recording;
    window->SetSize(1024, 768);
    PickCampaign(0);
    PickLevel(0);
    ASSERT_NE(window->GetLevel(), nullptr);
    recording->actions.clear();
  }

  template <class T>
  T& Tool(int index) {
    auto* tool = dynamic_cast<T*>(window->GetTools().at(index).get());
    EXPECT_NE(tool, nullptr);
    return *tool;
  }
  SelectControl& Select() { return Tool<SelectControl>(Window::ToolSelectControl); }

  q5::le::CControl& Control(const std::wstring& id) {
    q5::le::CControl* control = window->GetLayers().FindControlById(id);
    EXPECT_NE(control, nullptr) << wz::misc::WideToAnsi(id);
    return *control;
  }

  // A level position in window coordinates.
  IV At(const Vec& level) const {
    const Vec view = window->GetView()->GetAbsPos(false) - window->GetAbsPos(false);
    const Vec offset = window->GetViewOffset();
    return IV(static_cast<int>(level.X + view.X + offset.X), static_cast<int>(level.Y + view.Y + offset.Y));
  }
  // Input as the window holder offers it: to the widgets under the pointer, then broadcast.
  // What the tools answer: the window's own press handling (which consumes every press, for its
  // placing mode) is left out.
  bool Press(const Vec& p, int flags = 0, int button = CBaseWidget::LeftButton) {
    const bool handled = window->wz::gui::CWindow::OnMouseDown(At(p), button, flags, false);
    window->OnMouseDown(At(p), button, flags, true);
    return handled;
  }
  void Move(const Vec& p, int flags = 0) {
    window->OnMouseMove(At(p), flags, false);
    window->OnMouseMove(At(p), flags, true);
  }
  void Release(const Vec& p, int flags = 0, int button = CBaseWidget::LeftButton) {
    window->OnMouseUp(At(p), button, flags, false);
    window->OnMouseUp(At(p), button, flags, true);
  }
  void Click(const Vec& p, int flags = 0, int button = CBaseWidget::LeftButton) {
    Press(p, flags, button);
    Release(p, flags, button);
  }
  void Drag(const Vec& from, const Vec& to, int flags = 0) {
    Press(from, flags);
    Move(Vec((from.X + to.X) / 2.0f, (from.Y + to.Y) / 2.0f), flags);
    Move(to, flags);
    Release(to, flags);
  }
  void Key(int key, int flags = 0) { window->OnKeyDown(key, flags, 0, false); }

  // The ids of the selected controls, sorted, joined by ", ".
  std::wstring SelectedIds() {
    std::vector<std::wstring> ids;
    for (const q5::le::CControlPtrT& c : Select().GetSelection()) ids.push_back(c->GetId());
    std::sort(ids.begin(), ids.end());
    std::wstring text;
    for (const std::wstring& id : ids) text += (text.empty() ? L"" : L", ") + id;
    return text;
  }

  q5::le::CCampaign* campaign = nullptr;
  boost::intrusive_ptr<RecordingLevelWindow> recording;
};

}  // namespace wz::test
