// The level editor's campaign and level handling: switching campaign (with the game-version
// check), showing a level from its record, storing it back, its background preview and music.
#include <algorithm>
#include <vector>

#include "editors/level/dialogs/CampaignEdit.h"
#include "editors/level/objects/GroupControl.h"
#include "editors/level/window/MainWindow.h"
#include "editors/level/window/ViewWidget.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/CheckedReaders.h"
#include "framework/gui/FormHelpers.h"
#include "framework/gui/WindowHelpers.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/MusicPlayer.h"
#include "game/data/Profile.h"
#include "platform/window/Window.h"
#include "script/Lua.h"

namespace q5::le {

namespace {

// Which window shows which level record. A record is stored only by the window that showed it
// last: a window left behind (a screen not yet released when the next editor opens) cannot write
// its older view over what the newer window stores. Never destroyed: windows may outlive the
// statics at exit.
struct ShownLevel {
  CLevelRef level;
  const CLevelEditorMainWindow* window;
};
std::vector<ShownLevel>& ShownLevels() {
  static std::vector<ShownLevel>* const shown = new std::vector<ShownLevel>();
  return *shown;
}

// Drops in one pass the entries whose record reference is empty, those of the given window, and
// those of the given level whichever window holds them. With a null level the last test adds
// nothing to the first, so of the live entries just the window's own go.
void ForgetShownLevels(const CLevelEditorMainWindow* window, const CLevelData* level) {
  std::vector<ShownLevel>& shown = ShownLevels();
  shown.erase(std::remove_if(shown.begin(), shown.end(),
                             [&](const ShownLevel& s) {
                               return !s.level || s.window == window || s.level.get() == level;
                             }),
              shown.end());
}

}  // namespace

// Takes the record over from whichever window claimed it before; m_level must already be the new
// record. As the old entries of both this window and this record go first, the table keeps at most
// one entry per window and one per record. The earlier window then finds no entry in
// ShowsLevelRecord, and its SaveCampaign stores nothing.
void CLevelEditorMainWindow::ClaimShownLevel() {
  ForgetShownLevels(this, m_level.get());
  if (m_level) ShownLevels().push_back({m_level, this});
}

void CLevelEditorMainWindow::ReleaseShownLevel() { ForgetShownLevels(this, nullptr); }

// The window's own entry decides, and there is at most one. It must also match m_level:
// RemoveLevel and RemoveCampaign set m_level to null without touching the table, and the entry
// left over then gives false.
bool CLevelEditorMainWindow::ShowsLevelRecord() const {
  const CLevelData* level = m_level.get();
  for (const ShownLevel& shown : ShownLevels())
    if (shown.window == this) return level && shown.level.get() == level;
  return false;
}

// Each part is read on its own and stays -1 when it is missing or unreadable. In SelectCampaign a
// -1 loses to a needed version of 0 or more.
wz::misc::Vector<int> CLevelEditorMainWindow::ReadGameVersion() {
  wz::misc::Vector<int> version(-1, -1);
  const wz::core::CSettingsGroup* element = wz::core::GetAppSettings().GetChildRef(L"version", true);
  if (!element) return version;
  int value = 0;
  if (wz::core::TryReadInt(*element, L"x", value)) version.X = value;
  if (wz::core::TryReadInt(*element, L"y", value)) version.Y = value;
  return version;
}

// A negative index, or one that yields no campaign, clears the choice. With a level list the level
// changes through the list's selection report; without one SelectLevel is called directly. Either
// way a campaign that becomes current starts with no level selected.
void CLevelEditorMainWindow::SelectCampaign(int index) {
  CCampaign* campaign = index >= 0 ? CCampaigns::Instance().GetCampaign(static_cast<unsigned>(index)) : nullptr;
  if (!campaign) {
    m_campaign = nullptr;
    if (m_levelList) {
      m_levelList->SelectLine(-1, true);
      m_levelList->ClearLines();
    } else {
      SelectLevel(-1);
    }
    return;
  }
  if (campaign == m_campaign.get()) return;

  const wz::misc::Vector<int> game = ReadGameVersion();
  const wz::misc::Vector<int>& needed = campaign->GetMinVersion();
  // The parts compare in order, and Y counts just when X is equal. With game (1, 4), a campaign
  // that needs (1, 5) is refused and one that needs (0, 9) passes. The refusal returns before
  // m_campaign changes.
  if (needed.X > game.X || (needed.X == game.X && needed.Y > game.Y)) {
    CallLuaFunction(wz::lua::CLua::GetLua(L"main"), "select_campaign.update_game", wz::gui::CBaseWindowPtrT(this),
                    campaign->GetId());
    return;
  }

  m_campaign = campaign;
  TellDamagedLevels(*campaign);
  if (!m_levelList) {
    SelectLevel(-1);
    return;
  }
  m_levelList->ClearLines();
  for (unsigned i = 0; i < campaign->EnumLevels(); ++i) m_levelList->AddLine(campaign->GetLevel(i)->GetId());
  m_levelList->SelectLine(-1, true);
}

void CLevelEditorMainWindow::TellDamagedLevels(const CCampaign& campaign) {
  std::wstring text;
  for (unsigned i = 0; i < campaign.EnumLevels(); ++i) {
    const CLevelData* level = campaign.GetLevel(static_cast<int>(i));
    // The set holds pairs of campaign path and level entry. The emplace gives false for a pair
    // already there, so choosing the campaign again does not repeat the warning. An undamaged
    // level stops at the first test and does not enter the set.
    if (!level->IsDamaged() || !m_toldDamagedLevels.emplace(campaign.GetFilePath(), level->GetFile()).second) continue;
    if (!text.empty()) text += L"\n\n";
    const std::wstring& passed = level->GetPassedOver();
    text += L"The level \"" + level->GetId() + L"\" (entry \"" + level->GetFile() + L"\") " +
            (passed.empty() ? L"cannot be read" : L"holds " + passed + L", which the editor does not take in") +
            L". It is shown "
            L"empty, and it is kept unchanged in the archive: what is added to it is not saved.";
  }
  if (text.empty()) return;
  text = L"Campaign \"" + campaign.GetId() + L"\" (\"" + campaign.GetFilePath() + L"\"):\n\n" + text +
         L"\n\nThe rest of the campaign is saved as usual.";
  wz::window::ShowMessageBox(nullptr, wz::window::MessageBoxKind::Warning, L"Level editor", text);
}

// TotalLevelsFinished is compared with a zero-based index, so the level after the finished ones is
// open too: with 3 as the best count over the difficulties, indexes 0 to 3 may be viewed. Without
// a progress record the campaign is open just when it is editable, and without a current profile
// the answer is no even then.
bool CLevelEditorMainWindow::MayViewLevel(int index) const {
  q5::CProfile* profile = q5::CProfileManager::Instance().GetCurrentProfile();
  if (!profile || !m_campaign) return false;
  const bool editable = m_campaign->IsEditable();
  const q5::CampaignInfo* progress = profile->GetCampaignByGUID(m_campaign->GetGUIDStr());
  if (!progress) return editable;
  int best = 0;
  for (unsigned i = 0; i < progress->EnumDifficultyLevels(); ++i) {
    if (const q5::DifficultyLevelInfo* level = progress->GetDifficultyLevel(i))
      best = std::max(best, level->TotalLevelsFinished);
  }
  return best >= index || editable;
}

// Stores the old level, then rebuilds the view from the new record. An index out of range gives a
// null level, which still runs through storing and clearing and leaves an empty view. Choosing the
// level already shown returns at once and leaves the view as it is.
void CLevelEditorMainWindow::SelectLevel(int index) {
  CLevelData* level = m_campaign && index >= 0 && index < static_cast<int>(m_campaign->EnumLevels())
                          ? m_campaign->GetLevel(index)
                          : nullptr;
  if (level && level == m_level.get()) return;

  // The first level is always shown, and every level of an editable campaign.
  if (m_campaign && !m_campaign->IsEditable() && index > 0 && !MayViewLevel(index)) {
    wz::gui::ModalWindow(L"dialog_cannot_look_level", this);
    if (auto* list = wz::gui::FindWidget<wz::gui::CListWidget>(this, L"level_list", true)) {
      // The choice was refused, so the list's line goes back to the level still on view, without
      // being reported as a new choice.
      if (m_level) list->SelectLine(m_campaign->IndexOfLevel(m_level.get()), false);
    }
    return;
  }

  // The order matters: SaveCampaign reads the tree and the layers and needs m_level to be the old
  // record still, so it must run before ClearView and before the assignment. The claim follows the
  // assignment, because it registers whatever m_level holds.
  SaveCampaign(true);
  ClearView();
  m_level = level;
  ClaimShownLevel();
  LoadLevelBackground();
  if (!m_level || !m_objectTree) return;

  const wz::graphics::CImage noIcon;
  CNode* layersRoot = m_objectTree->AddNode(noIcon, L"Layers", nullptr, NodeLayersRoot, nullptr);
  CNode* pathsRoot = m_objectTree->AddNode(noIcon, L"Paths", nullptr, NodePathsRoot, nullptr);
  CNode* selectionsRoot = m_objectTree->AddNode(noIcon, L"Selections", nullptr, NodeSelectionsRoot, nullptr);
  for (CNode* root : {layersRoot, pathsRoot, selectionsRoot}) root->RaiseFlag(CNode::FlagGroup);

  const CLevelContent& content = m_level->GetContent();
  // Paths come before the layers, whose controls register with them; ClearView takes them down the
  // other way round.
  ShowPaths(content);
  const CLayer* previous = nullptr;
  for (const Layer& record : content.layers) {
    CNode* node = m_objectTree->AddNode(noIcon, record.id, layersRoot, NodeLayer, nullptr);
    node->RaiseFlag(CNode::FlagGroup);
    CLayerPtrT layer(new CLayer(node, &record));
    layer->SetId(record.id);
    node->SetUserData(layer.get());
    BuildLayerControls(*layer, record, node);
    m_layers.AddLayer(layer, previous);
    previous = layer.get();
  }
  ShowSelections(content);
  for (const CLayerPtrT& layer : m_layers) layer->ApplyTime(0.0f);
  // Taken last, after ApplyTime, so that what loading itself does to the view does not count as a
  // change when SaveCampaign compares.
  m_shownView = ViewDocument();
}

std::string CLevelEditorMainWindow::ViewDocument() const {
  CLevelContent view;
  StoreLayers(view);
  StorePaths(view);
  StoreSelections(view);
  return view.SaveDocument();
}

// Stores nothing: a caller that wants to keep the view runs SaveCampaign first, as SelectLevel
// does. m_level stays set, so callers assign or reset it themselves.
void CLevelEditorMainWindow::ClearView() {
  auto tool = m_tools.find(m_currentTool);
  if (tool != m_tools.end() && tool->second) tool->second->ResetSelection();
  m_timeLine->Clear();
  m_timeLineLayers.clear();
  m_startLooks.clear();
  // Controls first: they end their path registrations before the paths go.
  m_layers.Clear();
  m_selections.clear();
  if (m_objectTree) m_objectTree->Clear();
  m_pathEditorControl->RemoveAllPaths();
  m_viewNumbers.clear();
  m_shownView.clear();
}

// The tree node carries the path editor as its user data, and StorePaths reads the paths back from
// there, in the tree's order.
void CLevelEditorMainWindow::ShowPaths(const CLevelContent& content) {
  CNode* root = FindRootNode(NodePathsRoot);
  for (const q5::CPath& path : content.paths) {
    q5::CPathEditorPtrT editor = m_pathEditorControl->AddPath(path);
    if (root) m_objectTree->AddNode(wz::graphics::CImage(), path.GetName(), root, NodePath, editor.get());
  }
}

void CLevelEditorMainWindow::ShowSelections(const CLevelContent& content) {
  CNode* root = FindRootNode(NodeSelectionsRoot);
  if (!root) return;
  for (const Selection& record : content.selections) {
    CSelection::ControlsT controls;
    // An id that no control in m_layers has is skipped, and the selection is built without it. The
    // layers must therefore be filled before the selections are shown.
    for (const std::wstring& id : record.objectIds) {
      if (CControl* control = m_layers.FindControlById(id)) controls.push_back(CControlPtrT(control));
    }
    CNode* node = m_objectTree->AddNode(wz::graphics::CImage(), record.id, root, NodeSelection, nullptr);
    CSelectionPtrT selection(new CSelection(node, controls));
    selection->SetId(record.id);
    node->SetUserData(selection.get());
    m_selections.push_back(selection);
  }
}

CLevelEditorMainWindow::CNode* CLevelEditorMainWindow::FindRootNode(int type) const {
  if (!m_objectTree) return nullptr;
  for (CNode* node = m_objectTree->GetFirstNode(); node; node = node->GetNextSibling()) {
    if (node->GetUserType() == type) return node;
  }
  return nullptr;
}

void CLevelEditorMainWindow::FillCampaignList() {
  if (!m_campaignList) return;
  m_campaignList->SelectLine(-1, false);
  m_campaignList->ClearLines();
  CCampaigns& campaigns = CCampaigns::Instance();
  for (unsigned i = 0; i < campaigns.EnumCampaigns(); ++i) m_campaignList->AddLine(campaigns.GetCampaign(i)->GetId());
}

void CLevelEditorMainWindow::FollowCampaignStorage() {
  // Read before the resets below. When just the level is gone, the campaign stays current and the
  // list is filled again with the levels it has left.
  const bool campaignGone = m_campaign.IsGone();
  if (campaignGone || m_level.IsGone()) {
    // Nothing is stored: the record is gone.
    ClearView();
    m_level.reset();
    if (campaignGone) m_campaign.reset();
    if (m_levelList) {
      m_levelList->SelectLine(-1, false);
      m_levelList->ClearLines();
      if (CCampaign* campaign = m_campaign.get())
        for (unsigned i = 0; i < campaign->EnumLevels(); ++i) m_levelList->AddLine(campaign->GetLevel(i)->GetId());
    }
    LoadLevelBackground();
  }
  // Campaigns a script added or removed: the list's lines stand for the collection's places.
  if (!m_campaignList) return;
  CCampaigns& campaigns = CCampaigns::Instance();
  // The counts are compared first, and the loop runs just when they match, so GetLine stays within
  // the list. The first differing name ends it. An unchanged list keeps its lines and its
  // selection.
  bool current = m_campaignList->EnumLines() == campaigns.EnumCampaigns();
  for (unsigned i = 0; current && i < campaigns.EnumCampaigns(); ++i)
    current = m_campaignList->GetLine(i) == campaigns.GetCampaign(i)->GetId();
  if (current) return;
  FillCampaignList();
  m_campaignList->SelectLine(campaigns.IndexOf(m_campaign.get()), false);
}

// The level's own campaign comes first, as SelectCampaign replaces m_campaign before the old level
// is stored: on a change from campaign A to B, a level of A is still stored under A. m_campaign
// serves when the level names none.
CCampaign* CLevelEditorMainWindow::OwningCampaign() const {
  if (m_level && m_level->GetCampaign()) return m_level->GetCampaign();
  return m_campaign.get();
}

// Writes the view into the level record and answers true just when it did. Without a level, a
// campaign or this window's claim on the record it returns false with no message. The notify flag
// matters for a campaign that cannot be changed.
bool CLevelEditorMainWindow::SaveCampaign(bool notify) {
  CCampaign* campaign = OwningCampaign();
  if (!m_level || !campaign || !ShowsLevelRecord()) return false;
  if (!campaign->IsEditable()) {
    // Only a view that was changed since it was shown has something to lose here.
    if (notify && ViewDocument() != m_shownView) ShowCannotChangeCampaign(*campaign, this);
    return false;
  }
  campaign->SetModified();
  DistributeAllPaths();
  CLevelContent& content = m_level->GetContent();
  // StorePaths and StoreSelections append, so without this emptying a second store would double
  // the entries. The object counters in the same content are not reset, so numbers already taken
  // stay taken.
  content.layers.clear();
  content.paths.clear();
  content.selections.clear();
  StoreLayers(content);
  StorePaths(content);
  StoreSelections(content);
  return true;
}

void CLevelEditorMainWindow::StorePaths(CLevelContent& content) const {
  const CNode* root = FindRootNode(NodePathsRoot);
  for (const CNode* node = root ? root->GetFirstChild() : nullptr; node; node = node->GetNextSibling()) {
    const auto* editor = node->GetUserType() == NodePath ? static_cast<const q5::CPathEditor*>(node->GetUserData())
                                                          : nullptr;
    if (!editor) continue;
    content.paths.emplace_back();
    content.paths.back().Assign(editor->GetPath());
  }
}

void CLevelEditorMainWindow::StoreSelections(CLevelContent& content) const {
  const CNode* root = FindRootNode(NodeSelectionsRoot);
  for (const CNode* node = root ? root->GetFirstChild() : nullptr; node; node = node->GetNextSibling()) {
    const CSelection* selection = CLayerList::SelectionOf(node);
    if (!selection) continue;
    content.selections.emplace_back();
    selection->ToRecord(content.selections.back());
  }
}

// Follows m_level, so callers set or reset it first. The music comes last, because PlayLevelMusic
// reads the setting of the background just loaded.
void CLevelEditorMainWindow::LoadLevelBackground() {
  const wz::core::CSettingsGroup* element =
      m_level ? wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", m_level->GetBackground(), true)
              : nullptr;
  m_background.Load(element);
  m_background.Play();
  PlayLevelMusic();
}

void CLevelEditorMainWindow::PlayLevelMusic() {
  if (m_level && !m_background.GetSetting().empty()) {
    q5::CMusicPlayer::Instance().Play(m_background.GetSetting());
  } else {
    q5::CMusicPlayer::Instance().PlayWithoutSlide(L"music/menu/theme.ogg");
  }
}

void CLevelEditorMainWindow::UpdateBrickAmount() {
  if (!m_campaign || !m_level || !m_objectTree || !m_brickAmountLabel) return;
  int bricks = 0;
  std::vector<const CNode*> queue;
  // The walk starts at the first root alone, without its siblings; SelectLevel adds Layers first,
  // so that is the part it covers. Groups are followed too: a layer with 2 bricks and a group of 3
  // gives 5.
  if (const CNode* first = m_objectTree->GetFirstNode()) queue.push_back(first);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (queue[i]->GetUserType() == NodeBrick) ++bricks;
    for (const CNode* child = queue[i]->GetFirstChild(); child; child = child->GetNextSibling()) queue.push_back(child);
  }
  m_brickAmountLabel->SetText(std::to_wstring(bricks));
}

}  // namespace q5::le
