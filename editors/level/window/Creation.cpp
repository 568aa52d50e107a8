// New things in the edited campaign and level: campaigns, levels, layers, groups, the four kinds
// of placed objects and saved selections; undoing a group; moving and removing levels and
// removing campaigns. Each new level object takes its id from a per-kind counter of the level
// record, and a number taken is never given back.
#include <algorithm>
#include <climits>

#include "editors/level/dialogs/CampaignEdit.h"
#include "editors/level/dialogs/NewCampaign.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/tools/Tools.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/core/Log.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"

namespace q5::le {

namespace {

// The per-kind counters of the level record.
enum ObjectCounters : int {
  CounterBricks = 0,
  CounterGroups = 1,
  CounterImages = 2,  // special objects share it
  CounterLights = 4,
  CounterLayers = 5,
  CounterSelections = 6,
};

const wz::graphics::CImage& NoIcon() {
  static const wz::graphics::CImage icon;
  return icon;
}

}  // namespace

// With the next number at 7, the prefix "brick" gives "brick 7". The level test must stay ahead of
// TakeObjectNumber, which uses m_level unchecked; without a level the bare prefix comes back.
std::wstring CLevelEditorMainWindow::MakeObjectId(const std::wstring& prefix, int counter) {
  if (!m_level) return prefix;
  return prefix + L" " + std::to_wstring(TakeObjectNumber(counter));
}

int CLevelEditorMainWindow::TakeObjectNumber(int counter) {
  const CCampaign* owner = OwningCampaign();
  if (owner && owner->IsEditable()) return m_level->NextObjectNumber(counter);
  // The record of a campaign that cannot be changed stays as it is: the view counts on its own.
  if (counter < 0 || counter >= CLevelData::kObjectKinds) return 0;
  // The view's counters start as a copy of the record's, made when the first number is taken, so
  // new ids go on from the stored ones. ClearView drops the copy, and the next level gets a fresh
  // one.
  if (m_viewNumbers.empty()) {
    const int* stored = m_level->GetContent().objectNumbers;
    m_viewNumbers.assign(stored, stored + CLevelData::kObjectKinds);
  }
  int& number = m_viewNumbers[static_cast<std::size_t>(counter)];
  // At INT_MAX the counter stops instead of overflowing, and the same number is then given again.
  return number < INT_MAX ? number++ : number;
}

// True means refused, with the user told. A null campaign gives false and no message, so callers
// test for one themselves.
bool CLevelEditorMainWindow::RefuseUnchangeable(const CCampaign* campaign) {
  if (!campaign || campaign->IsEditable()) return false;
  ShowCannotChangeCampaign(*campaign, this);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Campaigns and levels

void CLevelEditorMainWindow::NewCampaign() {
  CCampaigns& campaigns = CCampaigns::Instance();
  // Taken before the add, the count is the index of the new campaign and its line in the list:
  // with 3 campaigns there, the new one is at 3.
  const unsigned line = campaigns.EnumCampaigns();
  std::wstring name = L"campaign " + std::to_wstring(campaigns.NextCampaignId());
  if (wz::gui::LoadCenteredWindow(new CDialogNewCampaign(name), L"dialog_new_campaign", this) == 0) return;
  CCampaign campaign;
  campaign.SetId(name);
  const wz::misc::Vector<int> version = ReadGameVersion();
  // The new campaign asks for the version of the running game, so it passes the check in
  // SelectCampaign, where an equal version is enough.
  campaign.SetMinVersion(version.X, version.Y);
  campaigns.AddCampaign(campaign, false);
  if (!m_campaignList) return;
  m_campaignList->AddLine(name);
  m_campaignList->SelectLine(static_cast<int>(line), true);
  // A combo box that does not report its line still makes the campaign current.
  if (m_campaign.get() != campaigns.GetCampaign(line)) SelectCampaign(static_cast<int>(line));
  // Comes last, as it adds to m_campaign, which the selection above has to set first.
  NewLevel();
}

void CLevelEditorMainWindow::NewLevel() {
  if (!m_campaign || RefuseUnchangeable(m_campaign.get())) return;
  const unsigned line = m_campaign->EnumLevels();
  const std::wstring name = L"level " + std::to_wstring(m_campaign->NextLevelNumber());
  CLevelData& level = m_campaign->AddLevel();
  level.SetId(name);
  level.SetName(name);
  m_campaign->SetModified();
  if (!m_levelList) return;
  m_levelList->AddLine(name);
  // The reported selection is what makes the new level m_level, by way of SelectLevel. AddLayer
  // works on m_level, so it must follow.
  m_levelList->SelectLine(static_cast<int>(line), true);
  AddLayer();
}

// True means moved. The campaign is given just the sign of the step while the index uses its
// value, so the step has to be -1 or 1. The bounds are tested before the campaign, so a level at
// either end stays put without a message.
bool CLevelEditorMainWindow::MoveLevel(int step) {
  if (!m_campaign || !m_level) return false;
  const int index = m_campaign->IndexOfLevel(m_level.get()) + step;
  if (index < 0 || index >= static_cast<int>(m_campaign->EnumLevels())) return false;
  if (RefuseUnchangeable(m_campaign.get())) return false;
  m_campaign->MoveLevel(m_level.get(), step < 0);
  m_campaign->SetModified();
  m_level = m_campaign->GetLevel(index);
  if (m_levelList) {
    m_levelList->ClearLines();
    for (unsigned i = 0; i < m_campaign->EnumLevels(); ++i) m_levelList->AddLine(m_campaign->GetLevel(i)->GetId());
    // The lines were rebuilt, but the level on view is the same one, so its line is set without a
    // report and the view is not loaded again.
    m_levelList->SelectLine(index, false);
  }
  return true;
}

// False means that the user cancelled the confirmation. Having no current campaign, or one flagged
// as not deletable, gives true though nothing is removed; OnCreationButton hands on the opposite
// of this answer.
bool CLevelEditorMainWindow::RemoveCampaign() {
  if (!m_campaign) return true;
  if (m_campaign->GetFlags() & CCampaign::FlagCanNotBeDelete) {
    wz::gui::ModalWindow(L"dialog_can_not_delete_campaign", this);
    return true;
  }
  if (wz::gui::LoadCenteredWindow(new wz::gui::CWindow(), L"dialog_delete_campaign_confirmation", this) == 0)
    return false;
  CCampaigns& campaigns = CCampaigns::Instance();
  // The index and the GUID are taken now, as m_campaign is null by the time the collection and the
  // list drop the campaign.
  const int index = campaigns.IndexOf(m_campaign.get());
  const std::wstring guid = m_campaign->GetGUIDStr();
  // Nothing of the campaign may outlive it here: the view, the tree, the layers, the paths and the
  // time line go without being stored, and the level list empties.
  ClearView();
  m_level = nullptr;
  m_campaign = nullptr;
  LoadLevelBackground();
  if (m_levelList) {
    m_levelList->SelectLine(-1, false);
    m_levelList->ClearLines();
  }
  campaigns.RemoveCampaign(guid);
  if (m_campaignList && index >= 0) {
    m_campaignList->SelectLine(-1, false);
    m_campaignList->RemoveLine(static_cast<unsigned>(index));
  }
  return true;
}

bool CLevelEditorMainWindow::RemoveLevel() {
  if (!m_campaign || !m_level) return true;
  if (RefuseUnchangeable(m_campaign.get())) return false;
  if (wz::gui::LoadCenteredWindow(new wz::gui::CWindow(), L"dialog_delete_level_confirmation", this) == 0)
    return false;
  const int index = m_campaign->IndexOfLevel(m_level.get());
  // The level's controls go with it: nothing stores them into the removed record.
  ClearView();
  m_campaign->RemoveLevel(m_level.get());
  m_campaign->SetModified();
  // Reset after RemoveLevel, which is given the record through it, and before LoadLevelBackground,
  // which then finds no level and goes back to the menu theme.
  m_level = nullptr;
  LoadLevelBackground();
  if (m_levelList && index >= 0) {
    m_levelList->SelectLine(-1, false);
    m_levelList->RemoveLine(static_cast<unsigned>(index));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Layers, groups and saved selections

void CLevelEditorMainWindow::AddLayer() {
  if (!m_campaign || !m_level || !m_objectTree) return;
  const std::wstring id = MakeObjectId(L"layer", CounterLayers);
  CNode* root = FindRootNode(NodeLayersRoot);
  CNode* node = root ? m_objectTree->AddNode(NoIcon(), id, root, NodeLayer, nullptr) : nullptr;
  if (!node) return;
  node->RaiseFlag(CNode::FlagGroup);
  CLayerPtrT layer(new CLayer(node, nullptr));
  layer->SetId(id);
  node->SetUserData(layer.get());
  m_layers.AddLayer(layer, nullptr);
  // The tree's move events put the layer at the front of the list, as its node is now first.
  m_objectTree->MoveNode(node, root, nullptr);
}

// With a single layer selected, the new group is empty and goes into that layer. Otherwise the
// selected controls and the children of selected groups become its members, and it goes into the
// layer of the first member, or into the front layer when there are none.
void CLevelEditorMainWindow::AddObjectGroup() {
  if (!m_campaign || !m_level || !m_objectTree || m_layers.GetLayers().empty()) return;
  std::vector<CNode*> members;
  CNode* parent = nullptr;
  const auto selected = m_objectTree->GetSelectedNodes();
  if (selected.size() == 1 && selected.front()->GetUserType() == NodeLayer) {
    parent = selected.front();
  } else {
    for (CNode* node : selected) {
      if (IsControlNodeType(node->GetUserType())) {
        members.push_back(node);
      } else if (node->GetUserType() == NodeGroup) {
        for (CNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) members.push_back(child);
      }
      if (!parent && !members.empty()) {
        // A member's parent is its layer or a group inside one, and in the second case one more
        // step up is needed: for a brick in a group, the first step gives the group and the second
        // the layer.
        parent = members.front()->GetParent();
        if (parent && parent->GetUserType() != NodeLayer) parent = parent->GetParent();
      }
    }
  }
  if (!parent) parent = m_layers.GetLayers().front()->GetTreeNode();
  CLayer* layer = CLayerList::LayerOf(parent);
  // A member two levels below its layer would give no layer: the tree's move rules never build one.
  if (!layer || parent->GetUserType() != NodeLayer) return;

  const std::wstring id = MakeObjectId(L"group", CounterGroups);
  CNode* node = m_objectTree->AddNode(NoIcon(), id, parent, NodeGroup, nullptr);
  if (!node) return;
  node->RaiseFlag(CNode::FlagGroup);
  LevelObject<CControlState> record;
  record.Id = id;
  boost::intrusive_ptr<CGroupControl> group(new CGroupControl(node, record, m_pathEditorControl.get()));
  node->SetUserData(group.get());
  Vec position;
  if (members.empty()) {
    // An empty group goes to the middle of the view: a size of 800 by 600 gives (400, 300).
    if (m_view) position = Vec(m_view->GetSize().X / 2.0f, m_view->GetSize().Y / 2.0f);
  } else {
    for (CNode* member : members) {
      if (const CControl* control = CLayerList::ControlOf(member)) position = position + control->GetPosition();
    }
    // The group sits at the mean of its members: (10, 20) and (30, 40) give (20, 30). This branch
    // has at least one member, so the divisor is not zero.
    position = DivideVector(position, static_cast<unsigned>(members.size()));
  }
  group->SetPosition(position.X, position.Y);
  layer->InsertControl(group, layer->GetControls().empty() ? nullptr : layer->GetControls().back().get());
  m_objectTree->MoveNode(node, parent, nullptr);
  if (members.empty()) return;
  node->RaiseFlag(CNode::FlagExpanded);
  // Each member to the first place: they end up in reverse order, and the move events hand the
  // controls to the group.
  for (CNode* member : members) m_objectTree->MoveNode(member, node, nullptr);
}

void CLevelEditorMainWindow::Ungroup() {
  if (!m_campaign || !m_level || !m_objectTree) return;
  // The groups are collected first, since the loop below moves and removes nodes of the tree.
  std::vector<CNode*> groups;
  for (CNode* node : m_objectTree->GetSelectedNodes())
    if (node->GetUserType() == NodeGroup) groups.push_back(node);
  // The count test keeps operator[] from adding an empty tool to the map.
  auto* select = dynamic_cast<CToolSelectControl*>(m_tools.count(ToolSelectControl) ? m_tools[ToolSelectControl].get()
                                                                                     : nullptr);
  for (CNode* groupNode : groups) {
    CControl* group = CLayerList::ControlOf(groupNode);
    if (!group) continue;
    // Holds a reference to the group, so it stays alive while DeleteControl takes it out of its
    // layer.
    const CControlPtrT held(group);
    if (select) select->RemoveFromSelection(group);
    CNode* parent = groupNode->GetParent();
    // The members take the group's place in their old order: in X, G(A, B), Y, first A moves
    // behind X and then B behind A, which gives X, A, B, G, Y before G is removed.
    CNode* after = groupNode->GetPrevSibling();
    while (CNode* child = groupNode->GetFirstChild()) {
      // A refused move must end the loop: the same child would stay first and be tried again
      // without end.
      if (!m_objectTree->MoveNode(child, parent, after)) break;
      after = child;
    }
    // Leaves its layer with any member it still holds, every saved selection and the tools.
    m_layers.DeleteControl(*group);
    m_objectTree->RemoveNode(groupNode);
  }
  if (select) select->NotifySelectionChanged();
}

void CLevelEditorMainWindow::SaveSelection() {
  if (!m_level || !m_objectTree) return;
  const auto selected = m_objectTree->GetSelectedNodes();
  CSelection::ControlsT controls;
  for (CNode* node : selected) {
    if (!IsObjectNodeType(node->GetUserType())) continue;
    if (CControl* control = CLayerList::ControlOf(node)) controls.push_back(CControlPtrT(control));
  }
  // With no object selected it ends here, before a number is taken.
  if (controls.empty()) return;
  const std::wstring name = L"selection  " + std::to_wstring(TakeObjectNumber(CounterSelections));
  CNode* root = FindRootNode(NodeSelectionsRoot);
  if (!root) return;
  CNode* node = m_objectTree->AddNode(NoIcon(), name, root, NodeSelection, nullptr);
  if (!node) return;
  CSelectionPtrT selection(new CSelection(node, controls));
  selection->SetId(name);
  node->SetUserData(selection.get());
  m_selections.push_back(selection);
}

// ---------------------------------------------------------------------------------------------
// Placed objects

CControl* CLevelEditorMainWindow::CreateBrick(const q5::CBrickTemplatePtrT& brickTemplate, const Vec& position) {
  // These tests come before MakeObjectId, so a call with nowhere to put the object uses up no
  // number. The other Create methods do the same.
  if (!m_campaign || !m_level || m_layers.GetLayers().empty()) return nullptr;
  Brick record;
  record.Id = MakeObjectId(L"brick", CounterBricks);
  record.SetTemplate(brickTemplate);
  return CreateControlAt(record, position);
}

CControl* CLevelEditorMainWindow::CreateImage(const std::wstring& imageId, const Vec& position) {
  if (!m_campaign || !m_level || m_layers.GetLayers().empty()) return nullptr;
  Image record;
  record.Id = MakeObjectId(L"image", CounterImages);
  record.imageId = imageId;
  // This image serves just to find the size; the record keeps the image id and that size.
  wz::graphics::CImage image;
  image.SetTexture(imageId, true);
  record.Size = Vec(image.GetRect().Width, image.GetRect().Height);
  return CreateControlAt(record, position);
}

CControl* CLevelEditorMainWindow::CreateLight(const Vec& position) {
  if (!m_campaign || !m_level || m_layers.GetLayers().empty()) return nullptr;
  Light record;
  record.Id = MakeObjectId(L"light", CounterLights);
  return CreateControlAt(record, position);
}

CControl* CLevelEditorMainWindow::CreateSpecialObject(const CSpecialObject& source, const Vec& position) {
  if (!m_campaign || !m_level || m_layers.GetLayers().empty()) return nullptr;
  // The new id goes into a copy, so the source keeps its own. The template id is the prefix and
  // the number comes from the counter shared with images: after "image 4", a template "lamp" gives
  // "lamp 5".
  CSpecialObject record(source);
  record.Id = MakeObjectId(source.templateId, CounterImages);
  return CreateControlAt(record, position);
}

// ---------------------------------------------------------------------------------------------
// Buttons

bool CLevelEditorMainWindow::OnCreationButton(wz::gui::CWidget* sender, bool& handled) {
  // The handled flag ends up false for an unknown id alone. The return value is true just when
  // MoveLevel, RemoveCampaign or RemoveLevel returned false; the other buttons give false.
  const std::wstring& id = sender->GetId();
  handled = true;
  // The light button is known by its pointer, ahead of the id tests. Choosing it clears the
  // selected cell of the three palettes, so that no template, image or special object stays chosen
  // beside it.
  if (m_createLightButton && sender == m_createLightButton.get()) {
    m_createLightButton->DisableButton(true);
    for (q5::CFixedTableWidget* palette : {m_brickTemplatesList.get(), m_imageTable.get(), m_specialObjectTable.get()})
      if (palette) palette->SetSelectedCell(-1, -1, true);
  } else if (id == L"play") {
    StartPlayTest();
  } else if (id == L"save_selection") {
    SaveSelection();
  } else if (id == L"level_up" || id == L"level_down") {
    return !MoveLevel(id == L"level_up" ? -1 : 1);
  } else if (id == L"add_campaign") {
    NewCampaign();
  } else if (id == L"remove_campaign") {
    return !RemoveCampaign();
  } else if (id == L"add_level") {
    NewLevel();
  } else if (id == L"remove_level") {
    return !RemoveLevel();
  } else if (id == L"add_layer") {
    AddLayer();
  } else if (id == L"add_object_group") {
    AddObjectGroup();
  } else if (id == L"ungroup") {
    Ungroup();
  } else {
    handled = false;
  }
  return false;
}

}  // namespace q5::le
