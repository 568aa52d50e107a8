#pragma once
// The rig of the brick-template editor window's tests, headless on the game folder's data (its
// layouts, pictures, fonts, effect definitions and feedback templates): a registry the test fills,
// no campaigns, the window run modally over the rig's parent with the test's step in its loop,
// and every window the editor opens over itself recorded by id and answered by `inner` (by
// default closed with 1). The clock is the rig's manual one; sounds play on the fake module.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/brick/MainWindow.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/CampaignRegistry.h"
#include "tests/editors/level/EditorWindowRig.h"

namespace q5::be {

class MainWindowRig : public wz::test::EditorWindowRig {
 protected:
  void SetUp() override {
    EditorWindowRig::SetUp();
    LoadFile(L"properties/Templates.xml");
    LoadFile(L"properties/brick_possible_effects.xml");
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::le::CCampaigns::Instance().Clear();
    CMainWindow::SetNameCounter(0);
  }
  void TearDown() override {
    window.reset();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    q5::le::CCampaigns::Instance().Clear();
    EditorWindowRig::TearDown();
  }

  // A setting appended to the registry.
  static q5::CBrickTemplateSetting& AddSetting(const std::wstring& name) {
    q5::GetBrickTemplateRegistry().GetSettings().push_back({});
    q5::GetBrickTemplateRegistry().GetSettings().back().name = name;
    return q5::GetBrickTemplateRegistry().GetSettings().back();
  }
  // A template of one image step at 1 in the setting.
  static q5::CBrickTemplatePtrT AddTemplate(q5::CBrickTemplateSetting& setting, const std::wstring& id,
                                            int shape = 0, int maxHp = 3, unsigned flags = 0) {
    q5::CBrickTemplatePtrT t(new q5::CBrickTemplate());
    t->SetId(id);
    t->SetSetting(setting.name);
    t->SetShape(shape);
    t->SetMaxHp(maxHp);
    t->SetFlags(flags);
    t->AddImage(1, q5::CVisualImage(L"bricks_rect_blank"));
    setting.templates.insert({id, t});
    return t;
  }
  // The group "sounds" of the first resources becomes this one, in place of the shipped one.
  void UseSoundGroup(const wz::core::SettingsGroupPtrT& group) {
    wz::core::CSettingsGroup* resources = services.settings.GetChildRef(L"Resources");
    ASSERT_NE(resources, nullptr);
    if (wz::core::CSettingsGroup* shipped = resources->GetChildByAttributeRef(L"group", L"id", L"sounds", false))
      resources->RemoveChild(shipped);
    resources->AddChild(group);
  }
  // The shipped templates.
  static void LoadShippedTemplates() {
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
  }

  // Makes the window (with the layers, or as a script does), shows it and runs `step` in its
  // loop; the modal result.
  int Open(std::function<void(CMainWindow&)> step, q5::le::CLayerList* layers = nullptr) {
    window = layers ? new CMainWindow(layers) : new CMainWindow();
    CMainWindow* shown = window.get();
    return Run(
        window, CMainWindow::kWindowId, [shown, step] { step(*shown); },
        [this](wz::gui::CBaseWindow& over) {
          opened.push_back(over.GetId());
          if (inner)
            inner(over);
          else
            over.EndModal(1);
        });
  }

  template <class T>
  static T& W(const CMainWindow& w, const wchar_t* id) {
    T* widget = dynamic_cast<T*>(w.GetWidget(id, true));
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return *widget;
  }
  static wz::gui::CEditWidget& Edit(const CMainWindow& w, const wchar_t* id) { return W<wz::gui::CEditWidget>(w, id); }
  static wz::gui::CComboBoxWidget& Combo(const CMainWindow& w, const wchar_t* id) {
    return W<wz::gui::CComboBoxWidget>(w, id);
  }
  // Types into the edit and leaves it, as a click elsewhere does.
  static void Type(CMainWindow& w, const wchar_t* id, const std::wstring& text) {
    wz::test::TypeInto(w, Edit(w, id), text);
    w.SetChildFocused(nullptr);
  }
  static void Press(CMainWindow& w, const wchar_t* id) { wz::test::PressButton(w, id); }
  static bool Hidden(const CMainWindow& w, const wchar_t* id) {
    const wz::gui::CWidget* widget = w.GetWidget(id, true);
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return widget && (widget->GetFlags() & CMainWindow::kHiddenAndDisabled) == CMainWindow::kHiddenAndDisabled;
  }
  static bool Shown(const CMainWindow& w, const wchar_t* id) {
    const wz::gui::CWidget* widget = w.GetWidget(id, true);
    EXPECT_NE(widget, nullptr) << wz::misc::WideToAnsi(id);
    return widget && (widget->GetFlags() & CMainWindow::kHiddenAndDisabled) == 0;
  }
  // The ids of the listed templates, in list order.
  static std::vector<std::wstring> Listed(const CMainWindow& w) {
    std::vector<std::wstring> ids;
    for (const q5::CBrickTemplatePtrT& t : w.GetFilteredList()) ids.push_back(t->GetId());
    return ids;
  }

  CMainWindowPtrT window;
  std::vector<std::wstring> opened;  // the windows opened over the editor, by id
  std::function<void(wz::gui::CBaseWindow&)> inner;
};

}  // namespace q5::be
