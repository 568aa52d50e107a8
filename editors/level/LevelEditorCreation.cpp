// The level editor's creation of campaigns, levels and layers.
#include "editors/level/DialogNewCampaign.h"
#include "editors/level/LevelEditorMainWindow.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"

namespace q5::le {

// Joins the prefix and the level's next number, so "layer" and 3 give "layer 3". Without a level
// the number is 0.
std::wstring CLevelEditorMainWindow::MakeObjectId(const std::wstring& prefix, int counter) {
  return prefix + L" " + std::to_wstring(m_level ? m_level->NextObjectNumber(counter) : 0);
}

void CLevelEditorMainWindow::NewCampaign() {
  CCampaigns& campaigns = CCampaigns::Instance();
  // Taken before the campaign is added, so it is the position the new one will have.
  const int index = static_cast<int>(campaigns.EnumCampaigns());
  std::wstring id = L"campaign " + std::to_wstring(campaigns.NextCampaignId());
  // A result of 0 leaves before anything is added.
  if (wz::gui::LoadCenteredWindow(CDialogNewCampaignPtrT(new CDialogNewCampaign(id)), L"dialog_new_campaign", this) ==
      0)
    return;
  CCampaign campaign;
  campaign.SetId(id);
  const wz::misc::Vector<int> version = ReadGameVersion();
  campaign.SetMinVersion(version.X, version.Y);
  campaigns.AddCampaign(campaign, false);
  if (m_campaignList) {
    m_campaignList->AddLine(id);
    m_campaignList->SelectLine(index, true);
  } else {
    SelectCampaign(index);
  }
  // NewLevel works on the selected campaign, so the selection above has to come first.
  NewLevel();
}

// Adds a level to the current campaign, selects it and gives it a first layer. AddLayer needs
// m_level, so it runs after the selection.
void CLevelEditorMainWindow::NewLevel() {
  if (!m_campaign) return;
  const int index = static_cast<int>(m_campaign->EnumLevels());
  const std::wstring name = L"level " + std::to_wstring(m_campaign->NextLevelNumber());
  CLevelData& level = m_campaign->AddLevel();
  level.SetId(name);
  level.SetName(name);
  if (m_levelList) {
    m_levelList->AddLine(name);
    m_levelList->SelectLine(index, true);
  } else {
    SelectLevel(index);
  }
  AddLayer();
}

void CLevelEditorMainWindow::AddLayer() {
  if (!m_campaign || !m_level || !m_objectTree) return;
  CNode* root = FindRootNode(NodeLayersRoot);
  if (!root) return;
  const std::wstring id = MakeObjectId(L"layer", 5);
  CNode* node = m_objectTree->AddNode(wz::graphics::CImage(), id, root, NodeLayer, nullptr);
  if (!node) return;
  node->RaiseFlag(CNode::FlagGroup);
  CLayerPtrT layer(new CLayer(node, nullptr));
  layer->SetId(id);
  // The node gets a plain pointer, while the owning one goes to m_layers. Both steps come before
  // the move below, whose events have to find the layer.
  node->SetUserData(layer.get());
  m_layers.AddLayer(layer, nullptr);
  // The tree's move events put the layer first in the list too.
  m_objectTree->MoveNode(node, root, nullptr);
}

}  // namespace q5::le
