#pragma once
// The rig of the level editor's main-window tests: a copy of the game folder made the working
// folder (the window writes "properties/settings.xml" and the campaigns there), the application's
// settings from its property files (the window's layout, templates, pictures, fonts, special
// objects) plus the "settings" group the test gives, the brick templates, an empty campaign
// collection and no profile, a GUI host that records the message windows opened and closes them
// as their "ok" does, and a renderer on the offscreen device.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editors/level/window/MainWindow.h"
#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/Profile.h"
#include "tests/core/TempFolder.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/support/WorkingFolder.h"

namespace wz::test {

class MainWindowRig : public GuiDrawTest {
 protected:
  using Window = q5::le::CLevelEditorMainWindow;
  using CNode = wz::gui::CTreeWidget::CNode;

  MainWindowRig() : GuiDrawTest(1024, 768) {}

  void SetUp() override {
    GuiDrawTest::SetUp();
    std::filesystem::copy(WZ_DATA_DIR, m_Work.Path(), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(m_Folder.Enter(m_Work.Path().c_str()));
    wz::gui::RegisterStandardWidgets();
    host.renderer = renderer.get();
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/gui.xml",
                                L"properties/guitemplates.xml", L"properties/particle.xml",
                                L"properties/effects.xml", L"properties/special_objects.xml"})
      ASSERT_TRUE(services.settings.LoadXml(file)) << wz::misc::WideToAnsi(file);
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    manager->LoadResources(*services.settings.GetChildRef(L"Resources"));
    manager->LoadResources(*services.settings.GetChildRef(L"Fonts"));
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    q5::le::CCampaigns::Instance().Clear();
    q5::CProfileManager::Instance().Clear();
    host.onLoop = [this] { Answer(); };
  }

  void TearDown() override {
    window.reset();
    host.onLoop = nullptr;
    q5::le::CCampaigns::Instance().Clear();
    q5::CProfileManager::Instance().Clear();
    manager.reset();
    m_Folder.Leave();
    GuiDrawTest::TearDown();
  }

  // Adds an element (its XML) to the settings root, e.g. the "settings" group or a "version".
  void AddSettings(const std::string& element) { ASSERT_TRUE(ParseXml(services.settings, element)); }

  // A campaign of `levels` levels ("level 0", "level 1", ...; each with one empty layer "layer")
  // added to the collection; returns the collection's copy.
  q5::le::CCampaign* AddCampaign(const std::wstring& id, int levels, bool editable = true) {
    q5::le::CCampaign campaign;
    campaign.SetId(id);
    campaign.SetMinVersion(0, 0);
    if (!editable) campaign.RemFlags(q5::le::CCampaign::FlagEditable);
    for (int i = 0; i < levels; ++i) {
      q5::le::CLevelData& level = campaign.AddLevel();
      level.SetId(L"level " + std::to_wstring(i));
      level.GetContent().layers.emplace_back();
      level.GetContent().layers.back().id = L"layer";
    }
    q5::le::CCampaigns& campaigns = q5::le::CCampaigns::Instance();
    campaigns.AddCampaign(campaign, false);
    return campaigns.GetCampaign(campaigns.EnumCampaigns() - 1);
  }

  // The window, built from the settings as the scripts build it.
  void MakeWindow() {
    window = new Window();
    window->SetSize(1024, 768);
  }

  // Picks the lines of the two lists as a click does.
  void PickCampaign(int line) { window->GetCampaignList()->GetList()->SelectLine(line, true); }
  void PickLevel(int line) { window->GetLevelList()->SelectLine(line, true); }

  // The node texts under the node, a group's members in brackets.
  static std::wstring Rows(const CNode* parent) {
    std::wstring text;
    for (const CNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) {
      text += (text.empty() ? L"" : L" ") + n->GetText();
      if (n->GetFirstChild()) text += L" [" + Rows(n) + L"]";
    }
    return text;
  }
  // The first top-level node of that type.
  CNode* Root(int type) const {
    for (CNode* n = window->GetObjectTree()->GetFirstNode(); n; n = n->GetNextSibling())
      if (n->GetUserType() == type) return n;
    return nullptr;
  }

  TestServices services;
  DialogHost host;
  std::unique_ptr<wz::core::CResourceManager> manager;
  q5::le::CLevelEditorMainWindowPtrT window;
  // The message windows opened, in order.
  std::vector<std::wstring> messages;

 private:
  void Answer() {
    wz::gui::CBaseWindow* innermost = Innermost(window.get());
    messages.push_back(innermost->GetId());
    innermost->EndModal(1);
  }

  TempFolder m_Work;
  WorkingFolder m_Folder;
};

}  // namespace wz::test
