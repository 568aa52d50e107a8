#pragma once
// The rig of the object dialogs' tests: the layer-list rig (object tree, layers, path editor,
// controls with their records, a font "tall") with the application's settings, a GUI host whose
// nested loops the test answers, a parent window the dialogs open over, and the layouts of the
// object dialogs and their message windows. Each modal loop runs the test's step once on the
// innermost window when it is a dialog; a message window is recorded by its id and closed.
// The owner counts the refits of the selection frame.

#include <functional>
#include <string>
#include <vector>

#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/editors/level/LayerListRig.h"

namespace wz::test {

class FrameCounter : public q5::le::IObjectsDialogOwner {
 public:
  void RefreshSelectionFrame() override { ++refits; }
  int refits = 0;
};

// The widgets of the objects-change dialogs; `extra` goes inside the window.
inline std::string ObjectsDialogWindow(const std::string& id, const std::string& extra = std::string()) {
  std::string window = "<window id=\"" + id + "\">";
  for (const char* edit : {"edit_id", "edit_x", "edit_y", "edit_alpha", "edit_red", "edit_green", "edit_blue",
                           "edit_width", "edit_height", "edit_angle"})
    window += std::string("<edit_widget id=\"") + edit + "\"/>";
  for (const char* slider : {"slider_alpha", "slider_red", "slider_green", "slider_blue"})
    window += std::string("<slider_widget id=\"") + slider + "\"/>";
  window += "<combobox_widget id=\"combo_paths\" combobox_template=\"combo\"/><checkbox_widget id=\"check_snap\"/>";
  window += "<button_widget id=\"ok\"/><button_widget id=\"cancel\"/>" + extra + "</window>";
  return window;
}

class ObjectsDialogRig : public LayerListRig {
 protected:
  using Dialog = q5::le::CObjectsChangeDialog<q5::le::CControl>;
  using DialogPtr = boost::intrusive_ptr<Dialog>;

  void SetUp() override {
    LayerListRig::SetUp();
    wz::gui::RegisterStandardWidgets();
    parent = new wz::gui::CWindow();
    parent->SetSize(800, 600);
    host.onLoop = [this] { Answer(); };
    std::string gui = ObjectsDialogWindow("dialog_object_edit") + ObjectsDialogWindow("dialog_group_edit");
    for (const char* message : {"dialog_object_id_empty", "dialog_incorrect_characters", "dialog_object_id_already_used"})
      gui += std::string("<window id=\"") + message + "\"/>";
    // Wider than the parent.
    gui += "<window id=\"dialog_wide\" width=\"1000\" height=\"40\"/>";
    ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<GUI>" + gui + "</GUI>"));
    ASSERT_TRUE(services.settings.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<GUITemplates><list_template id=\"list\" font=\"tall\"/>"
        "<combobox_template id=\"combo\" list_template=\"list\"/></GUITemplates>"));
    layer = NewLayer(L"layer");
    other = NewLayer(L"other");
  }
  void TearDown() override {
    host.onLoop = nullptr;
    parent.reset();
    LayerListRig::TearDown();
  }

  // Shows the general object dialog for the controls; `step` acts on it in its loop.
  int Show(const q5::le::CObjectsDialogPtrT& dialog, std::function<void()> step,
           const wchar_t* id = L"dialog_object_edit") {
    m_Step = std::move(step);
    const int result = q5::le::ShowObjectsDialog(dialog, id, *parent);
    m_Step = nullptr;
    return result;
  }
  DialogPtr MakeDialog(const std::vector<q5::le::CControl*>& chosen) {
    return DialogPtr(new Dialog(&frame, chosen, layers.get(), control));
  }
  // The dialog whose loop runs.
  wz::gui::CWindow& Top() { return *dynamic_cast<wz::gui::CWindow*>(Innermost(parent.get())); }
  template <class TWidget = wz::gui::CEditWidget>
  static TWidget* Widget(wz::gui::CWindow& dialog, const wchar_t* id) {
    auto* found = dynamic_cast<TWidget*>(dialog.GetWidget(id));
    EXPECT_NE(found, nullptr) << wz::misc::WideToAnsi(id);
    return found;
  }
  static std::wstring Text(wz::gui::CWindow& dialog, const wchar_t* id) {
    wz::gui::CEditWidget* edit = Widget(dialog, id);
    return edit ? edit->GetText() : L"<missing>";
  }
  // Types into the edit, leaving it focused.
  static void Type(wz::gui::CWindow& dialog, const wchar_t* id, const std::wstring& text) {
    if (wz::gui::CEditWidget* edit = Widget(dialog, id)) TypeInto(dialog, *edit, text);
  }
  // Types into the edit and leaves it, as a click elsewhere does.
  static void Enter(wz::gui::CWindow& dialog, const wchar_t* id, const std::wstring& text) {
    Type(dialog, id, text);
    dialog.SetChildFocused(nullptr);
  }

  TestServices services;
  DialogHost host;
  wz::gui::CWindowPtrT parent;
  FrameCounter frame;
  q5::le::CLayerPtrT layer;
  q5::le::CLayerPtrT other;
  std::vector<std::wstring> messages;

 private:
  void Answer() {
    wz::gui::CBaseWindow* innermost = Innermost(parent.get());
    if (!dynamic_cast<q5::le::CDialog*>(innermost)) {
      messages.push_back(innermost->GetId());
      innermost->EndModal(1);
      return;
    }
    if (m_Step) m_Step();
  }

  std::function<void()> m_Step;
};

}  // namespace wz::test
