// The base window: the modal chain takes all input, focus, DoModal on a nested loop, the links
// that must not dangle, and the centred modal windows of the settings.
#include <gtest/gtest.h>

#include <functional>

#include "framework/core/Settings.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/WindowHelpers.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using wz::gui::CBaseWidget;
using wz::gui::CBaseWindow;
using wz::gui::CBaseWindowPtrT;
using wz::misc::Vector;
using wz::test::Probe;
using wz::test::ProbePtr;

// A message loop that runs frames until LeaveLoop, one level per RunNestedLoop.
class LoopHost : public wz::gui::IGuiHost {
 public:
  // The host registers itself for the whole of its lifetime, so a test needs only a local
  // LoopHost. The destructor body clears the registration before the members go, which means the
  // window in main is released with no host set.
  LoopHost() { wz::gui::SetGuiHost(this); }
  ~LoopHost() { wz::gui::SetGuiHost(nullptr); }
  void RunNestedLoop() override {
    m_Leave.push_back(false);
    // back() is read afresh on each turn because a frame may itself call RunNestedLoop, which
    // pushes and pops entries on the same vector. The frame limit is shared by all levels, so a
    // modal window that nobody ends makes the test fail instead of hang.
    while (!m_Leave.back() && frames < 1000) {
      ++frames;
      // The callback gets the running total over all nesting levels, not a count per loop, so a
      // test can script one sequence across nested loops.
      if (frame) frame(frames);
    }
    m_Leave.pop_back();
  }
  void LeaveLoop() override {
    // Only the innermost level is told to leave; the loops around it keep their own flags. Outside
    // a loop the call does nothing.
    if (!m_Leave.empty()) m_Leave.back() = true;
  }
  CBaseWindow* GetMainWindow() const override { return main.get(); }

  int frames = 0;
  std::function<void(int)> frame;
  CBaseWindowPtrT main;

 private:
  // One entry per running RunNestedLoop, innermost last; true means that level stops before its
  // next frame.
  std::vector<bool> m_Leave;
};

// A window that counts its updates and, if given a journal, notes when it is shown and hidden.
// Several windows can share one journal, which then gives the order of events between them. Show
// and Hide do not call the base versions, while DoUpdate must, so that the base window's own
// update work still runs.
class CountingWindow : public CBaseWindow {
 public:
  using CBaseWindow::CBaseWindow;
  int updates = 0;
  std::vector<std::wstring>* journal = nullptr;
  void DoUpdate() override {
    ++updates;
    CBaseWindow::DoUpdate();
  }
  void Show() override {
    if (journal) journal->push_back(GetId() + L".show");
  }
  bool Hide() override {
    if (journal) journal->push_back(GetId() + L".hide");
    return true;
  }
};
typedef boost::intrusive_ptr<CountingWindow> CountingWindowPtr;

TEST(BaseWindow, AChildWindowTakesEveryEvent) {
  std::vector<std::wstring> journal;
  CountingWindowPtr root = new CountingWindow(L"root");
  root->SetSize(400, 300);
  // The button covers the root and asks for broadcasts as well, so its absence from the journal
  // shows that the child window cuts off both ways of delivery.
  const unsigned asks = CBaseWidget::BroadcastOnMouseDown | CBaseWidget::BroadcastOnKeyDown;
  ProbePtr button = new Probe(L"button", 1, asks, &journal);
  button->SetSize(400, 300);
  root->AddWidget(button);
  CountingWindowPtr dialog = new CountingWindow(L"dialog");
  dialog->SetOffset(100, 100);
  dialog->SetSize(50, 50);
  ProbePtr inside = new Probe(L"inside", 1, CBaseWidget::BroadcastOnMouseDown, &journal);
  inside->SetSize(50, 50);
  dialog->AddWidget(inside);
  root->AddChildWindow(dialog);
  EXPECT_EQ(dialog->GetParentWindow(), root.get());
  // With true the window's own offset counts, with false it is left out.
  EXPECT_EQ(dialog->GetAbsPos(true), Vector<float>(100, 100));
  EXPECT_EQ(dialog->GetAbsPos(false), Vector<float>(0, 0));

  // Outside the child's rectangle, inside it, as broadcast and as key: the child gets them.
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(110, 120), 0, 0, false));
  // The child gets the position relative to its own offset: (110, 120) less (100, 100) is (10,
  // 20).
  EXPECT_EQ(inside->lastPos, Vector<int>(10, 20));
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(5, 5), 0, 0, true));
  EXPECT_TRUE(root->OnKeyDown(65, 0, 0, false));
  // Four events leave two entries. The plain press at (5, 5) misses the inner widget and the key
  // was not asked for, yet both return true; the broadcast arrives although its point lies
  // outside.
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"inside.down", L"inside.down*"}));

  // A disabled child window swallows everything without handling it.
  journal.clear();
  dialog->AddFlags(CBaseWidget::FlagDisabled);
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(110, 120), 0, 0, false));
  EXPECT_TRUE(root->OnKeyDown(65, 0, 0, false));
  EXPECT_TRUE(journal.empty());

  // A dead child window goes at the parent's next update; then the parent's widgets get input.
  dialog->AddFlags(CBaseWidget::FlagDead);
  root->Update();
  journal.clear();
  EXPECT_EQ(root->GetChildWindow(), nullptr);
  // The test still holds the dialog, so this checks a cleared link on a living window.
  EXPECT_EQ(dialog->GetParentWindow(), nullptr);
  EXPECT_TRUE(root->OnMouseDown(Vector<int>(5, 5), 0, 0, false));
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"button.down"}));
}

TEST(BaseWindow, ChildWindowReplacementDisabledParentsAndDestroyedParents) {
  std::vector<std::wstring> journal;
  CountingWindowPtr root = new CountingWindow(L"root");
  CountingWindowPtr first = new CountingWindow(L"first");
  CountingWindowPtr second = new CountingWindow(L"second");
  root->journal = first->journal = second->journal = &journal;
  root->AddChildWindow(first);
  root->AddChildWindow(second);  // replaces the first without hiding it
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"first.show", L"second.show"}));
  EXPECT_EQ(root->GetChildWindow(), second.get());
  EXPECT_EQ(first->GetParentWindow(), nullptr);
  // A null child is ignored; it does not serve to remove the current one.
  root->AddChildWindow(nullptr);
  EXPECT_EQ(root->GetChildWindow(), second.get());

  // A disabled window neither updates nor removes its dead child window.
  root->AddFlags(CBaseWidget::FlagDisabled);
  second->AddFlags(CBaseWidget::FlagDead);
  root->Update();
  EXPECT_EQ(root->GetChildWindow(), second.get());
  EXPECT_EQ(second->updates, 0);
  root->RemFlags(CBaseWidget::FlagDisabled);
  root->Update();
  EXPECT_EQ(root->GetChildWindow(), nullptr);

  // The parent goes while the child is held elsewhere: the child's link is cleared.
  CountingWindowPtr orphan = new CountingWindow(L"orphan");
  orphan->SetOffset(7, 8);
  root->SetOffset(100, 100);
  root->AddChildWindow(orphan);
  EXPECT_EQ(orphan->GetAbsPos(true), Vector<float>(107, 108));
  // This drops the last reference to the root. The orphan's position then falls back from (107,
  // 108) to its own offset (7, 8).
  root.reset();
  EXPECT_EQ(orphan->GetParentWindow(), nullptr);
  EXPECT_EQ(orphan->GetAbsPos(true), Vector<float>(7, 8));
}

class WindowDraw : public wz::test::RendererTest {};

TEST_F(WindowDraw, AHiddenWindowStillDrawsItsChildWindow) {
  CountingWindowPtr root = new CountingWindow(L"root");
  ProbePtr back = new Probe(L"back");
  back->SetSize(128, 96);
  back->fill = true;
  back->SetColor(wz::graphics::Color(255, 0, 0));
  root->AddWidget(back);
  CountingWindowPtr dialog = new CountingWindow(L"dialog");
  dialog->SetOffset(10, 10);
  ProbePtr face = new Probe(L"face");
  face->SetSize(20, 20);
  face->fill = true;
  face->SetColor(wz::graphics::Color(0, 0, 255));
  dialog->AddWidget(face);
  root->AddChildWindow(dialog);
  Frame([&] { root->Draw(*renderer); });
  // The dialog's face covers 10 to 30 on both axes, so (50, 50) shows only the root's widget and
  // (15, 15) shows the dialog drawn over it.
  EXPECT_EQ(At(50, 50), 0xFF0000u);
  EXPECT_EQ(At(15, 15), 0x0000FFu);
  root->AddFlags(CBaseWidget::FlagHidden);
  Frame([&] { root->Draw(*renderer); });
  EXPECT_EQ(At(50, 50), 0u);
  EXPECT_EQ(At(15, 15), 0x0000FFu);
}

TEST(BaseWindow, FocusedWidgetGetsKeysFirstAndTheLinkNeverDangles) {
  std::vector<std::wstring> journal;
  CountingWindowPtr window = new CountingWindow(L"w");
  // Neither probe asks for broadcasts, so a key entry can only come from the focus.
  ProbePtr edit = new Probe(L"edit", 1, 0, &journal);
  ProbePtr other = new Probe(L"other", 1, 0, &journal);
  window->AddWidget(edit);
  window->AddWidget(other);
  edit->SetChildFocused(edit.get());  // climbs to the window
  EXPECT_EQ(window->GetFocusedWidget(), edit.get());
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_TRUE(window->OnKeyDown(65, 0, 0, false));
  other->SetChildFocused(other.get());
  EXPECT_FALSE(edit->IsFocused());
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"edit.focus", L"edit.key", L"edit.unfocus", L"other.focus"}));

  // Removed from the tree: no more keys. Destroyed: the link is cleared.
  journal.clear();
  window->RemoveWidget(other.get());
  window->Update();
  // Cleared again after the update, so that anything noted during the removal does not count as a
  // key.
  journal.clear();
  EXPECT_FALSE(window->OnKeyDown(65, 0, 0, false));
  EXPECT_TRUE(journal.empty());
  // The test held the last reference; until here the widget was out of the tree but still alive.
  other.reset();
  EXPECT_EQ(window->GetFocusedWidget(), nullptr);
  // The window goes first: the widget forgets it.
  edit->SetChildFocused(edit.get());
  window->RemoveAllWidgets();
  window.reset();
  EXPECT_EQ(edit->GetFocusWindow(), nullptr);
}

TEST(BaseWindow, DoModalRunsTheLoopUntilEndModalAndNestsInnermostFirst) {
  LoopHost host;
  std::vector<std::wstring> journal;
  CountingWindowPtr root = new CountingWindow(L"root");
  CountingWindowPtr outer = new CountingWindow(L"outer");
  CountingWindowPtr inner = new CountingWindow(L"inner");
  for (auto* w : {root.get(), outer.get(), inner.get()}) w->journal = &journal;
  host.main = root;
  int innerResult = -1;
  host.frame = [&](int frame) {
    root->Update();
    if (frame == 3) {
      // This call blocks inside frame 3 while frames 4 to 6 run in the inner loop. Frame 6 ends
      // that loop, the rest of frame 3 is then carried out, and the outer loop goes on with frames
      // 7 to 9.
      innerResult = outer->DoModal(inner);
      journal.push_back(L"inner returned");
    }
    if (frame == 6) inner->EndModal(7);
    if (frame == 9) outer->EndModal(5);
  };
  EXPECT_EQ(root->DoModal(outer), 5);
  EXPECT_EQ(innerResult, 7);
  // The inner window is hidden before its DoModal returns to the caller.
  EXPECT_EQ(journal, (std::vector<std::wstring>{L"outer.show", L"inner.show", L"inner.hide", L"inner returned",
                                                L"outer.hide"}));
  EXPECT_EQ(root->updates, 9);  // the root kept updating inside both loops
  EXPECT_EQ(root->GetChildWindow(), nullptr);
  EXPECT_EQ(host.frames, 9);
}

TEST(BaseWindow, TopModalWindowAndCentredModalWindows) {
  wz::test::TestServices services;
  LoopHost host;
  EXPECT_EQ(wz::gui::FindTopModalWindow(), nullptr);
  host.main = new CBaseWindow(L"main");
  host.main->SetSize(1024, 768);
  // With no modal child open, the main window itself is the top one.
  EXPECT_EQ(wz::gui::FindTopModalWindow(), host.main.get());
  ASSERT_TRUE(services.settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<GUI><screens><window id=\"dlg\" width=\"200\" height=\"100\"/></screens></GUI>"));

  CBaseWindow* shown = nullptr;
  Vector<float> offset, size;
  host.frame = [&](int) {
    shown = wz::gui::FindTopModalWindow();
    // Offset and size are copied while the loop runs, since the window may be gone once
    // ModalWindow returns; after that, shown is only compared as an address.
    offset = shown->GetOffset();
    size = shown->GetSize();
    shown->EndModal(3);
  };
  EXPECT_EQ(wz::gui::ModalWindow(L"dlg", host.main.get()), 3);
  ASSERT_NE(shown, host.main.get());
  // Centred on the main window: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
  EXPECT_EQ(offset, Vector<float>(412, 334));
  EXPECT_EQ(size, Vector<float>(200, 100));
  EXPECT_EQ(host.main->GetChildWindow(), nullptr);
}

// A window the layouts lack would load empty with nothing to end its loop: it is refused, its id
// logged at level 30, and no loop runs.
TEST(BaseWindow, AWindowMissingFromTheLayoutsIsNeverShown) {
  wz::test::TestServices services;
  wz::test::LogCapture log;
  LoopHost host;
  host.main = new CBaseWindow(L"main");
  ASSERT_TRUE(services.settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<GUI><window id=\"dlg\"/><label id=\"missing\"/></GUI>"));
  host.frame = [&](int) { FAIL() << "no modal loop may run"; };
  // Three ways to miss: the id belongs to a label and not a window, the id is empty, or it differs
  // from "dlg" only in case.
  for (const wchar_t* id : {L"missing", L"", L"DLG"}) {
    EXPECT_EQ(wz::gui::ModalWindow(id, host.main.get()), 0) << id;
    CBaseWindowPtrT window = new CBaseWindow(L"own");
    EXPECT_EQ(wz::gui::LoadCenteredWindow(window, id, host.main.get()), 0) << id;
    // A window supplied by the caller must not be left attached to the parent after the refusal.
    EXPECT_EQ(window->GetParentWindow(), nullptr) << id;
    EXPECT_TRUE(log.Contains(L"gui", 30, std::wstring(L"LoadCenteredWindow: no window \"") + id + L"\" in \"GUI\"; not shown"))
        << id;
  }
  EXPECT_EQ(host.frames, 0);
  EXPECT_EQ(host.main->GetChildWindow(), nullptr);
}

}  // namespace
