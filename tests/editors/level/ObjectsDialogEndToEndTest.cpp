// The general object dialog over the level editor's main window on a copy of the game folder,
// three bricks of an editable copy of the demo campaign selected in the select tool: while the
// dialog runs modally, keys and clicks sent to the editor reach only the dialog, and the controls
// it holds stay where they are in their layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/BrickControl.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "framework/gui/SliderWidget.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "tests/editors/level/MainWindowRig.h"

namespace {

using q5::le::CControl;

constexpr int kKeyEscape = 27;
constexpr int kKeyLeft = 37;
constexpr int kKeyDelete = 46;

class ObjectsDialogEndToEnd : public wz::test::MainWindowRig {
 protected:
  using Dialog = q5::le::CObjectsChangeDialog<CControl>;

  // The first `count` bricks of the shown level's layers, in layer order.
  std::vector<CControl*> Bricks(std::size_t count) const {
    std::vector<CControl*> found;
    for (const q5::le::CLayerPtrT& layer : window->GetLayers().GetLayers())
      for (const q5::le::CControlPtrT& c : *layer)
        if (found.size() < count && dynamic_cast<q5::le::CBrickControl*>(c.get())) found.push_back(c.get());
    return found;
  }
  // The general object dialog over the editor for the controls; `step` runs in its loop.
  int ShowOverEditor(const std::vector<CControl*>& chosen, std::function<void(wz::gui::CWindow&)> step) {
    q5::le::CObjectsDialogPtrT dialog(
        new Dialog(owner.get(), chosen, &window->GetLayers(), window->GetPathEditorControl()));
    host.onLoop = [&] {
      auto* top = dynamic_cast<wz::gui::CWindow*>(wz::test::Innermost(window.get()));
      if (top == dialog.get()) {
        // Frames of 20 ms, as the application's nested loop runs them, until the show effect
        // has ended and the dialog takes input.
        for (int frame = 0; frame < 200 && (top->GetFlags() & wz::gui::CBaseWidget::FlagDisabled); ++frame) {
          services.At(services.now + 20.0);
          window->Update();
        }
        EXPECT_FALSE(top->GetFlags() & wz::gui::CBaseWidget::FlagDisabled);
        step(*top);
      } else if (top) {
        messages.push_back(top->GetId());
        top->EndModal(1);
      }
    };
    return q5::le::ShowObjectsDialog(dialog, L"dialog_object_edit", *window);
  }
  // The select tool with the controls selected, as clicks leave it.
  q5::le::CLevelEditorMainWindow::CToolSelectControl* SelectInTool(const std::vector<CControl*>& chosen) {
    window->SelectTool(Window::ToolSelectControl);
    auto* tool = dynamic_cast<q5::le::CLevelEditorMainWindow::CToolSelectControl*>(
        window->GetTools().at(Window::ToolSelectControl).get());
    if (!tool) return nullptr;
    tool->ClearSelection();
    for (CControl* c : chosen) tool->AddToSelection(c);
    tool->FitFrame();
    return tool;
  }
  // Keys as the window host hands them to the editor: to the main window.
  void Key(int key) { window->OnKeyDown(key, 0, 0, false); }
  void Type(const std::wstring& text) {
    for (const wchar_t c : text) window->OnChar(c, 0, 0, false);
  }
  // An editable copy of the demo campaign, shown at its first level.
  q5::le::CCampaign* ShowDemoCopy() {
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    campaigns.Load();
    q5::le::CCampaign* demo = nullptr;
    for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i)
      if (campaigns.GetCampaign(i)->GetId() == L"Demo game") demo = campaigns.GetCampaign(i);
    if (!demo) return nullptr;
    q5::le::CCampaign copy;
    if (!copy.Load(demo->GetFilePath(), true)) return nullptr;
    copy.SetId(L"Demo copy");
    copy.SetFilePath(std::wstring());
    copy.AddFlags(q5::le::CCampaign::FlagEditable);
    campaigns.AddCampaign(copy, true);
    MakeWindow();
    PickCampaign(static_cast<int>(campaigns.EnumCampaigns() - 1));
    PickLevel(0);
    owner = std::make_unique<q5::le::CEditorDialogOwner>(*window);
    return campaigns.GetCampaign(campaigns.EnumCampaigns() - 1);
  }


  std::unique_ptr<q5::le::CEditorDialogOwner> owner;
};

TEST_F(ObjectsDialogEndToEnd, WhileTheDialogRunsTheEditorsInputReachesOnlyTheDialog) {
  ASSERT_NE(ShowDemoCopy(), nullptr);
  const std::vector<CControl*> chosen = Bricks(3);
  ASSERT_EQ(chosen.size(), 3u);
  const std::size_t count = window->GetLayers().GetLayers().front()->GetControls().size();
  ASSERT_NE(SelectInTool(chosen), nullptr);
  std::vector<wz::misc::Vector<float>> places;
  for (CControl* c : chosen) places.push_back(c->GetPosition());
  std::wstring typed;
  const int result = ShowOverEditor(chosen, [&](wz::gui::CWindow& dialog) {
    dialog.SetChildFocused(dialog.GetWidget(L"edit_x"));
    Type(L"12");
    // Deletion keys and a click on the object tree, as the window host sends them to the editor;
    // the editor keeps updating meanwhile.
    for (int key : {kKeyDelete, wz::test::kKeyBackspace, kKeyDelete, kKeyLeft}) Key(key);
    const wz::misc::Vector<float> tree = window->GetObjectTree()->GetAbsPos(true);
    window->OnMouseDown(wz::misc::Vector<int>(static_cast<int>(tree.X) + 5, static_cast<int>(tree.Y) + 5),
                        wz::gui::CBaseWidget::LeftButton, 0, false);
    window->Update();
    typed = dynamic_cast<wz::gui::CEditWidget*>(dialog.GetWidget(L"edit_x"))->GetText();
    Key(kKeyEscape);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(window->GetLayers().GetLayers().front()->GetControls().size(), count);
  for (CControl* c : chosen) EXPECT_NE(window->GetLayers().FindLayerOf(c), nullptr) << "still in its layer";
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(typed, L"1") << "the keys went to the dialog's edit";
  for (std::size_t i = 0; i < chosen.size(); ++i) EXPECT_EQ(chosen[i]->GetPosition(), places[i]);
  // Without a dialog the same arrow key reaches the select tool and moves them.
  Key(kKeyLeft);
  EXPECT_NE(chosen[0]->GetPosition(), places[0]);
}

}  // namespace
