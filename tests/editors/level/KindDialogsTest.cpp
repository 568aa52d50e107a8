// The dialogs of single control kinds run modally over a parent window on real controls: the
// light dialog's radii, the black-hole and portal dialogs and the choice among the special-object
// dialogs, and the script window's texts (unchanged bytes kept, no length limit, failures kept
// apart from results).
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "editors/level/dialogs/BrickEdit.h"
#include "editors/level/dialogs/ImageEdit.h"
#include "editors/level/dialogs/LightEdit.h"
#include "game/data/BrickTemplateRegistry.h"
#include "editors/level/dialogs/ScriptWindow.h"
#include "editors/level/dialogs/SpecialObjectDialogs.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "tests/editors/level/DialogRig.h"
#include "tests/editors/level/ObjectsDialogRig.h"
#include "tests/support/LogCapture.h"

namespace {

using Vec = wz::misc::Vector<float>;
using q5::le::CSpecialObjectControl;
using wz::gui::CCheckboxWidget;
using wz::gui::CComboBoxWidget;
using wz::test::PressButton;
using SpecialPtr = boost::intrusive_ptr<CSpecialObjectControl>;
using LightPtr = boost::intrusive_ptr<q5::le::CLightControl>;

// Makes a window with one multiline edit for each script, numbered from 0: with edits = 2 it holds
// edit_script_0 and edit_script_1. The limit of 100 characters is set on purpose, so that a longer
// script shown whole proves that the script window does not obey the layout's limit.
std::string ScriptWindow(const std::string& id, int edits) {
  std::string window = "<window id=\"" + id + "\" width=\"490\" height=\"614\"><vbox>";
  for (int i = 0; i < edits; ++i)
    window += "<label_widget text=\"script\"/><edit_widget id=\"edit_script_" + std::to_string(i) +
              "\" multiline=\"1\" max_chars=\"100\"/>";
  return window + "</vbox><button_widget id=\"ok\"/><button_widget id=\"cancel\"/></window>";
}

// The texts are pasted into the XML attribute as they are, without escaping, so a quote, an
// ampersand or an opening angle bracket in a line would break the parsing that SetUp asserts.
std::string Strings(std::initializer_list<const char*> lines) {
  std::string xml = "<strings>";
  for (const char* line : lines) xml += std::string("<string text=\"") + line + "\"/>";
  return xml + "</strings>";
}

// These are the widgets that the brick dialog binds beyond the ones common to the object dialogs.
// The order of the lines in each combo box matters, because choices are made by line number.
std::string BrickFields() {
  std::string xml;
  for (const char* edit : {"edit_mass", "edit_hp", "edit_score", "edit_restrain_dir_x", "edit_restrain_dir_y",
                           "edit_brick_group", "edit_light_k"})
    xml += std::string("<edit_widget id=\"") + edit + "\"/>";
  xml += "<slider_widget id=\"slider_light_k\"/>";
  xml += "<combobox_widget id=\"physical_state\" combobox_template=\"combo\">" +
         Strings({"Dynamic", "No movement", "No rotation", "Restrained", "Static"}) + "</combobox_widget>";
  xml += "<combobox_widget id=\"filter_setting\" combobox_template=\"combo\">" + Strings({"All"}) + "</combobox_widget>";
  xml += "<combobox_widget id=\"filter_shape\" combobox_template=\"combo\">" + Strings({"All", "R", "T", "C"}) +
         "</combobox_widget>";
  xml += "<combobox_widget id=\"filter_hp\" combobox_template=\"combo\">" + Strings({"All", "1", "2", "3+", "Imm"}) +
         "</combobox_widget>";
  xml += "<combobox_widget id=\"filter_flag\" combobox_template=\"combo\">" + Strings({"All"}) + "</combobox_widget>";
  for (const char* check : {"flag_not_need_to_win", "flag_immortal", "flag_not_physical_object", "flag_ignore_other_bricks"})
    xml += std::string("<checkbox_widget id=\"") + check + "\"/>";
  // The template table has three columns, so a registry with two templates fills cells of a single
  // row. The brick test relies on this when it looks for the second template beside the selected
  // one.
  xml += "<label_widget id=\"label_max_hp\"/><button_widget id=\"bonus_button\"/><button_widget id=\"scripts\"/>"
         "<button_widget id=\"change_effect\"/><fixed_table_widget id=\"brick_templates_list\" cell_size_x=\"50\" "
         "cell_size_y=\"30\" size_in_imagebox_x=\"3\" visible_height=\"2\"/>";
  return xml;
}

// Adds the windows of the single kinds to the rig's layouts and gives the tests helpers that place
// lights and special objects in a layer. Dialogs are driven by a step that runs inside the modal
// loop, because the call that shows a dialog returns only after the dialog is closed.
class KindDialogsTest : public wz::test::ObjectsDialogRig {
 protected:
  // The base goes first, since the windows below are added to the GUI group that must exist by
  // then. A failed assertion here ends the set-up, and the test body is then not run.
  void SetUp() override {
    ObjectsDialogRig::SetUp();
    // The windows made with ScriptWindow differ in their number of edits: three for bricks, one
    // for the level, and two in dialog_script_short, which is too few for the three texts that a
    // test passes to it.
    const std::string gui =
        wz::test::ObjectsDialogWindow("dialog_light_edit", "<edit_widget id=\"inner_radius\"/>"
                                                           "<edit_widget id=\"outer_radius\"/>") +
        wz::test::ObjectsDialogWindow("dialog_black_hole_edit", "<edit_widget id=\"edit_mass\"/>"
                                                                "<edit_widget id=\"edit_radius\"/>"
                                                                "<checkbox_widget id=\"check_clockwise\"/>") +
        wz::test::ObjectsDialogWindow("dialog_portal_edit",
                                      "<combobox_widget id=\"combobox_portal_ids\" combobox_template=\"combo\"/>") +
        wz::test::ObjectsDialogWindow("dialog_special_object_edit") + ScriptWindow("dialog_brick_script", 3) +
        ScriptWindow("dialog_level_script", 1) + ScriptWindow("dialog_script_short", 2) +
        wz::test::ObjectsDialogWindow("dialog_brick_edit", BrickFields()) +
        "<window id=\"brick_template_editor_bonus_change_window\"/>" +
        wz::test::ObjectsDialogWindow(
            "dialog_image_edit",
            "<combobox_widget id=\"filter_setting\" combobox_template=\"combo\"><strings><string text=\"All\"/>"
            "</strings></combobox_widget><combobox_widget id=\"filter_shape\" combobox_template=\"combo\"><strings>"
            "<string text=\"All\"/><string text=\"Rect\"/><string text=\"Tri\"/><string text=\"Circ\"/></strings>"
            "</combobox_widget><fixed_table_widget id=\"image_list\" cell_size_x=\"50\" cell_size_y=\"30\" "
            "size_in_imagebox_x=\"3\" visible_height=\"2\"/>");
    wz::core::CSettingsGroup* root = services.settings.GetChildRef(L"GUI");
    ASSERT_NE(root, nullptr);
    // The extra windows are parsed into settings of their own and then added child by child, so
    // they join the windows already in the GUI group.
    wz::core::CSettings extra;
    ASSERT_TRUE(extra.LoadXmlString("<?xml version=\"1.0\"?>\n<GUI>" + gui + "</GUI>"));
    for (const auto& child : extra.GetChild(L"GUI").GetChildren()) root->AddChild(child);
  }

  // The radii are put into the record before the control is made from it, so no rule of the
  // control's setters or of the dialog has to be passed to reach the starting values.
  LightPtr NewLight(const std::wstring& id, float inner, float outer) {
    q5::le::Light record = Placed<q5::le::Light>(id.c_str(), Vec(10, 10), Vec(15, 15));
    record.innerCircle = inner;
    record.outerCircle = outer;
    return Place<q5::le::CLightControl>(layer->GetTreeNode(), q5::le::NodeLight, record);
  }
  // The kind and the parameter set are given separately and must fit each other: Hole and Exit
  // cast the set to the class of the kind and use the result without a check.
  SpecialPtr NewSpecial(q5::le::CLayer& in, const std::wstring& id, const wchar_t* kind,
                        q5::le::SpecialObjectParamPtrT param) {
    q5::le::CSpecialObject record = Placed<q5::le::CSpecialObject>(id.c_str(), Vec(40, 40), Vec(30, 30));
    record.templateId = kind;
    record.parameters = param;
    return Place<CSpecialObjectControl>(in.GetTreeNode(), q5::le::NodeSpecialObject, record);
  }
  // Mass, radius and turning are the three values that the black-hole dialog edits, so each test
  // can choose which of them two holes share.
  SpecialPtr NewHole(const std::wstring& id, float mass, float radius, bool clockwise) {
    boost::intrusive_ptr<q5::le::CBlackHoleParam> param(new q5::le::CBlackHoleParam());
    param->mass = mass;
    param->radius = radius;
    param->clockwise = clockwise;
    return NewSpecial(*layer, id, L"black_hole_special_object", param);
  }
  // The exit is stored as an id, not as a pointer, so an empty text makes a portal that leads to
  // no exit and needs no exit to be placed.
  SpecialPtr NewPortal(q5::le::CLayer& in, const std::wstring& id, const std::wstring& exit) {
    boost::intrusive_ptr<q5::le::CPortalParam> param(new q5::le::CPortalParam());
    param->exitPortal = exit;
    return NewSpecial(in, id, L"entrance_portal_special_object", param);
  }
  // An exit has no attributes of its own, so it gets the plain parameter class. It is the kind
  // name that makes CollectExitPortalIds find it.
  SpecialPtr NewExit(q5::le::CLayer& in, const std::wstring& id) {
    return NewSpecial(in, id, q5::le::kExitPortalName, new q5::le::CSpecialObjectParam());
  }
  // Returns the control's own parameters by reference and reads them anew at each call, so it
  // shows the present values even if a dialog has put another set in place. Use it only with
  // controls from NewHole.
  static q5::le::CBlackHoleParam& Hole(const SpecialPtr& c) {
    return *dynamic_cast<q5::le::CBlackHoleParam*>(c->GetData().parameters.get());
  }
  // Returns a copy of the id, for controls from NewPortal only.
  static std::wstring Exit(const SpecialPtr& c) {
    return dynamic_cast<q5::le::CPortalParam*>(c->GetData().parameters.get())->exitPortal;
  }
  // The special-object flow's dialog, shown as the editor shows it.
  int ShowSpecial(const std::vector<CSpecialObjectControl*>& chosen, std::function<void()> step,
                  std::wstring* windowShown = nullptr) {
    // The selection must not be empty, because CreateEditDialog then returns null and the calls
    // below need a dialog. IsSameKind tells it whether a dialog of one kind may be used or the
    // plain one is needed.
    q5::le::CObjectsDialogPtrT dialog =
        q5::le::CreateEditDialog(&frame, chosen, layers.get(), control, q5::le::IsSameKind(chosen));
    // Only the portal dialog has a list of exits. It gets the ids before the refresh, so that the
    // exit shared by the selected portals can be found among the lines.
    if (auto* portals = dynamic_cast<q5::le::CPortalDialog*>(dialog.get()))
      portals->SetPortalIds(q5::le::CollectExitPortalIds(*layers));
    dialog->FillPathList();
    dialog->RefreshFromSelection();
    dialog->UpdateLayout();
    // The id is taken before the modal run, so the caller learns which dialog was chosen whatever
    // the step does with it.
    if (windowShown) *windowShown = dialog->GetId();
    // The step is kept in the fixture and not in the loop callback. The callback stays installed
    // in the host after this function returns, while the step mostly refers to local variables of
    // the test.
    m_Step = std::move(step);
    host.onLoop = [this] {
      if (m_Step) m_Step();
    };
    // Blocks until the step closes the dialog; the tests expect 1 after OK and 0 after Cancel. A
    // step that presses neither button would leave the loop running.
    const int result = parent->DoModal(dialog);
    // Turns the callback that is still installed into one that does nothing, so a later modal loop
    // cannot run a step whose variables are gone.
    m_Step = nullptr;
    return result;
  }

  // A portal dialog offering the exits of the layers, as the editor's flow makes it.
  q5::le::CObjectsDialogPtrT ShowablePortal(CSpecialObjectControl* portal) {
    // Only the exits are set here, because the dialog goes to Show, which takes it from there. The
    // ids are collected at the moment of the call, so exits must be placed before it.
    boost::intrusive_ptr<q5::le::CPortalDialog> dialog(new q5::le::CPortalDialog(&frame, {portal}, layers.get(), control));
    dialog->SetPortalIds(q5::le::CollectExitPortalIds(*layers));
    return dialog;
  }

  // Holds the actions of the running ShowSpecial call and is empty outside it.
  std::function<void()> m_Step;
};

// Three dialogs run one after another on the same two lights, and each starts from what the one
// before left behind. The order of the blocks is therefore part of the test.
TEST_F(KindDialogsTest, LightRadiiKeepTheOuterAtLeastTheInnerAndCancelRestores) {
  LightPtr a = NewLight(L"a", 30, 100);
  LightPtr b = NewLight(L"b", 30, 100);
  std::wstring inner, outer;
  Show(
      new q5::le::CDialogLightEdit(&frame, {a.get(), b.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        EXPECT_EQ(Text(dialog, L"inner_radius"), L"30");
        EXPECT_EQ(Text(dialog, L"outer_radius"), L"100");
        // An inner radius above the outer one pushes the outer one up: 150 against 100 gives 150
        // and 150 in both lights. The outer field still reads 100 at this point, although the
        // lights have changed already.
        Enter(dialog, L"inner_radius", L"150");
        inner = Text(dialog, L"inner_radius");
        outer = Text(dialog, L"outer_radius");
        PressButton(dialog, L"ok");
      },
      L"dialog_light_edit");
  EXPECT_EQ(inner, L"150");
  EXPECT_EQ(outer, L"100") << "only the field left is shown again";
  for (const LightPtr& l : {a, b}) {
    EXPECT_EQ(l->GetInnerRadius(), 150.0f);
    EXPECT_EQ(l->GetOuterRadius(), 150.0f);
  }

  // Only the first light is set back. The second keeps 150 and 150, which makes the two differ in
  // the last dialog of this test.
  a->SetInnerRadius(30);
  a->SetOuterRadius(100);
  // The counter is remembered and compared afterwards, because the first dialog has already raised
  // it and its absolute value says nothing.
  const int refits = frame.refits;
  Show(
      new q5::le::CDialogLightEdit(&frame, {a.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        // The rule works from the other side too: an outer radius of 10 is below the inner 30, so
        // it is raised to 30 and the inner one stays.
        Enter(dialog, L"outer_radius", L"10");
        outer = Text(dialog, L"outer_radius");
        // The comma is not taken as a decimal sign, so the whole text is refused and not cut to
        // 12. The light keeps its 30.
        Enter(dialog, L"inner_radius", L"12,5");
        inner = Text(dialog, L"inner_radius");
        PressButton(dialog, L"ok");
      },
      L"dialog_light_edit");
  EXPECT_EQ(outer, L"30");
  EXPECT_EQ(inner, L"30") << "a rejected text shows the common value again";
  EXPECT_EQ(a->GetOuterRadius(), 30.0f);
  EXPECT_GT(frame.refits, refits);

  const int result = Show(
      new q5::le::CDialogLightEdit(&frame, {a.get(), b.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        EXPECT_EQ(Text(dialog, L"inner_radius"), L"") << "the lights differ";
        // The value reaches both lights at once, before OK. In the first light, at 30 and 30, it
        // also pushes the outer radius to 40, so Cancel has to bring back the outer radius as well
        // as the field that was edited.
        Enter(dialog, L"inner_radius", L"40");
        PressButton(dialog, L"cancel");
      },
      L"dialog_light_edit");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(a->GetInnerRadius(), 30.0f);
  EXPECT_EQ(a->GetOuterRadius(), 30.0f);
  // Each light gets its own old value back, not a common one.
  EXPECT_EQ(b->GetInnerRadius(), 150.0f);
}

// The holes start with one shared value and two different ones, so a single dialog shows both
// cases: mass 5 and 7 leave the field blank, radius 10 and 10 is shown, and the different turnings
// leave the box unchecked.
TEST_F(KindDialogsTest, BlackHolesShareMassRadiusAndTurningAndCancelRestores) {
  SpecialPtr a = NewHole(L"a", 5, 10, true);
  SpecialPtr b = NewHole(L"b", 7, 10, false);
  std::wstring window, mass, radius;
  // Starts as true, the opposite of what is expected, so the check below also fails if the step
  // never ran.
  bool checked = true;
  ShowSpecial(
      {a.get(), b.get()},
      [&] {
        wz::gui::CWindow& dialog = Top();
        EXPECT_EQ(Text(dialog, L"edit_mass"), L"");
        EXPECT_EQ(Text(dialog, L"edit_radius"), L"10");
        CCheckboxWidget* box = Widget<CCheckboxWidget>(dialog, L"check_clockwise");
        checked = box->IsChecked();
                Enter(dialog, L"edit_mass", L"6");
        mass = Text(dialog, L"edit_mass");
        // A negative radius is not refused but raised to the lowest value: -2 becomes 0, and the
        // field shows the corrected number.
        Enter(dialog, L"edit_radius", L"-2");
        radius = Text(dialog, L"edit_radius");
        box->Check(true, true);
        PressButton(dialog, L"ok");
      },
      &window);
  EXPECT_EQ(window, L"dialog_black_hole_edit");
  EXPECT_FALSE(checked);
  EXPECT_EQ(mass, L"6");
  EXPECT_EQ(radius, L"0");
  // Fields that were blank or unchecked because the holes differed are now written to both, which
  // makes the holes equal for the second dialog.
  for (const SpecialPtr& h : {a, b}) {
    EXPECT_EQ(Hole(h).mass, 6.0f);
    EXPECT_EQ(Hole(h).radius, 0.0f);
    EXPECT_TRUE(Hole(h).clockwise);
  }

  // With both holes turning clockwise the box starts checked. The step changes the mass and the
  // turning, then cancels, so the values of the first dialog, 6 and clockwise, must return.
  const int result = ShowSpecial({a.get(), b.get()}, [&] {
    wz::gui::CWindow& dialog = Top();
    EXPECT_TRUE(Widget<CCheckboxWidget>(dialog, L"check_clockwise")->IsChecked());
    Enter(dialog, L"edit_mass", L"9");
    Widget<CCheckboxWidget>(dialog, L"check_clockwise")->Check(false, true);
    PressButton(dialog, L"cancel");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Hole(a).mass, 6.0f);
  EXPECT_TRUE(Hole(a).clockwise);
  EXPECT_TRUE(Hole(b).clockwise);
}

// A value typed into a field and not left yet is kept through the refresh that a check box or a
// list choice starts, in every object dialog, and applied when OK takes the focus.
TEST_F(KindDialogsTest, AValueTypedIsKeptThroughARefreshAndAppliedOnOk) {
  // This must be a reference, because the registry is shared by the whole process and the dialogs
  // read that same object.
  auto& registry = q5::GetBrickTemplateRegistry().GetSettings();
  // The plain auto makes a copy here, which survives the clear below and is put back at the end,
  // so other tests find the registry as it was.
  const auto savedRegistry = registry;
  registry.clear();
  q5::CBrickTemplateSetting setting;
  setting.name = L"Demo";
  setting.templates[L"five"] = Template(q5::CBrickTemplate::ShapeRectangle, 5);
  registry.push_back(setting);
  SpecialPtr hole = NewHole(L"hole", 5, 10, false);
  // Gives the portal dialog an exit to offer. The portal itself starts without one.
  SpecialPtr exit = NewExit(*layer, L"exit");
  SpecialPtr portal = NewPortal(*layer, L"portal", L"");
  LightPtr light = NewLight(L"light", 30, 100);
  BrickPtr brick = NewBrick(layer->GetTreeNode(), L"brick", Vec(10, 10));
  // The brick uses the template that was also put into the registry, so the brick dialog can match
  // the two.
  brick->SetTemplate(setting.templates[L"five"]);
  ImagePtr image = NewImage(layer->GetTreeNode(), L"image", Vec(30, 10));
  // Presses one check box by id. In most cases below this is the choice that makes the dialog
  // refresh.
  auto check = [](wz::gui::CWindow& d, const wchar_t* id) { Widget<CCheckboxWidget>(d, id)->Check(true, true); };
  // One row names the dialog, the field to type into, the choice that follows and the check of the
  // result. The dialog is given as a function and not as an object, so it is made only when its
  // turn comes and reads the objects as the earlier rows left them.
  struct Case {
    const char* name;
    std::function<q5::le::CObjectsDialogPtrT()> make;
    const wchar_t* window;
    const wchar_t* edit;
    const wchar_t* typed;
    // The choice that refreshes the dialog while the value is being typed.
    std::function<void(wz::gui::CWindow&)> choose;
    std::function<void()> verify;
  };
  // The rows run in this order on shared objects, so the second black-hole row meets a hole that
  // already has mass 6. For the image, 90 typed as degrees must arrive in radians, about 1.5708,
  // hence the comparison with a tolerance of 0.0001.
  const Case cases[] = {
      {"black hole: mass, then the turning", [&] { return new q5::le::CBlackHoleDialog(&frame, {hole.get()}, layers.get(), control); },
       L"dialog_black_hole_edit", L"edit_mass", L"6", [&](wz::gui::CWindow& d) { check(d, L"check_clockwise"); },
       [&] {
         EXPECT_EQ(Hole(hole).mass, 6.0f);
         EXPECT_TRUE(Hole(hole).clockwise);
       }},
      {"black hole: radius, then snapping", [&] { return new q5::le::CBlackHoleDialog(&frame, {hole.get()}, layers.get(), control); },
       L"dialog_black_hole_edit", L"edit_radius", L"3", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] { EXPECT_EQ(Hole(hole).radius, 3.0f); }},
      {"portal: y, then snapping", [&] { return ShowablePortal(portal.get()); }, L"dialog_portal_edit", L"edit_y", L"77",
       [&](wz::gui::CWindow& d) { check(d, L"check_snap"); }, [&] { EXPECT_EQ(portal->GetPosition().Y, 77.0f); }},
      {"light: inner radius, then snapping", [&] { return new q5::le::CDialogLightEdit(&frame, {light.get()}, layers.get(), control); },
       L"dialog_light_edit", L"inner_radius", L"40", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] { EXPECT_EQ(light->GetInnerRadius(), 40.0f); }},
      {"light: red, then snapping", [&] { return new q5::le::CDialogLightEdit(&frame, {light.get()}, layers.get(), control); },
       L"dialog_light_edit", L"edit_red", L"12", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] { EXPECT_EQ(light->GetColor().r, 12); }},
      {"brick: mass, then snapping", [&] { return new q5::le::CDialogBrickEdit(&frame, {brick.get()}, layers.get(), control); },
       L"dialog_brick_edit", L"edit_mass", L"2.5", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] { EXPECT_EQ(brick->GetData().Mass, 2.5f); }},
      {"image: angle, then snapping", [&] { return new q5::le::CDialogImageEdit(&frame, {image.get()}, layers.get(), control); },
       L"dialog_image_edit", L"edit_angle", L"90", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] { EXPECT_NEAR(image->GetAngle(), 1.57075f, 1e-4f); }},
      {"general: x, then snapping", [&] { return MakeDialog({brick.get(), image.get()}); }, L"dialog_object_edit",
       L"edit_x", L"120", [&](wz::gui::CWindow& d) { check(d, L"check_snap"); },
       [&] {
         // The general dialog edits two objects of different kinds here, so the one typed value
         // must reach both.
         EXPECT_EQ(brick->GetPosition().X, 120.0f);
         EXPECT_EQ(image->GetPosition().X, 120.0f);
       }},
      {"general: y, then a path",
       [&] {
         q5::CPath path;
         path.SetName(L"path");
         control->AddPath(path);
         return MakeDialog({brick.get(), image.get()});
       },
       L"dialog_object_edit",
       L"edit_y", L"66", [&](wz::gui::CWindow& d) { Widget<CComboBoxWidget>(d, L"combo_paths")->SelectLine(0, true); },
       [&] {
         // Both actions must have worked: the path chosen in the list and the y that was still
         // being typed when the list was used.
         EXPECT_EQ(brick->GetPath(), control->GetPaths().front());
         EXPECT_EQ(brick->GetPosition().Y, 66.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring shown;
    const int result = Show(
        c.make(),
        [&] {
          wz::gui::CWindow& dialog = Top();
          // Type leaves the focus in the field, where Enter would apply the value at once. The
          // text is thus still pending when the choice below refreshes the dialog.
          Type(dialog, c.edit, c.typed);
          c.choose(dialog);
          // Read between the refresh and OK, because this is the moment at which a refresh could
          // have put the old value back into the field.
          shown = Text(dialog, c.edit);
          PressButton(dialog, L"ok");
        },
        c.window);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, c.typed) << "the refresh kept what was typed";
    c.verify();
  }
  // The cases above use only checks that do not abort the function, so this line is reached even
  // when a case fails.
  registry = savedRegistry;
}

// The dialog of a single kind is used only if the whole selection is of that kind and the kind has
// a dialog. A hole together with a portal, or a magnet alone, gets the plain one.
TEST_F(KindDialogsTest, MixedKindsAndKindsWithoutParametersOpenThePlainSpecialObjectDialog) {
  SpecialPtr hole = NewHole(L"hole", 5, 10, false);
  SpecialPtr portal = NewPortal(*layer, L"portal", L"");
  SpecialPtr plain = NewSpecial(*layer, L"plain", L"magnet_special_object", new q5::le::CSpecialObjectParam());
  struct Case {
    std::vector<CSpecialObjectControl*> chosen;
    const wchar_t* window;
  } const cases[] = {
      {{hole.get(), portal.get()}, L"dialog_special_object_edit"},
      {{plain.get()}, L"dialog_special_object_edit"},
      {{portal.get()}, L"dialog_portal_edit"},
      {{hole.get()}, L"dialog_black_hole_edit"},
  };
  for (const Case& c : cases) {
    std::wstring window;
    // Asked inside the step, since the widgets can be looked up only in the dialog that is open.
    // Each flag must be true for exactly one window.
    bool hasMass = false, hasExits = false;
    ShowSpecial(
        c.chosen,
        [&] {
          wz::gui::CWindow& dialog = Top();
          hasMass = dialog.GetWidget(L"edit_mass", true) != nullptr;
          hasExits = dialog.GetWidget(L"combobox_portal_ids", true) != nullptr;
          // The position belongs to the part that all these dialogs share, so every object of the
          // selection must end at x 77 whichever dialog was opened.
          Enter(dialog, L"edit_x", L"77");
          PressButton(dialog, L"ok");
        },
        &window);
    EXPECT_EQ(window, c.window);
    EXPECT_EQ(hasMass, window == L"dialog_black_hole_edit");
    EXPECT_EQ(hasExits, window == L"dialog_portal_edit");
    for (CSpecialObjectControl* chosen : c.chosen) EXPECT_EQ(chosen->GetPosition().X, 77.0f);
  }
  // The typeid of a dereferenced pointer gives the real class of the object, so this fails if the
  // dialog replaced the plain set by one of a derived class. A dynamic_cast would accept a derived
  // class too.
  EXPECT_EQ(typeid(*plain->GetData().parameters), typeid(q5::le::CSpecialObjectParam))
      << "a kind without parameters keeps a set without attributes";
  EXPECT_EQ(Hole(hole).mass, 5.0f);
  // An empty selection gives no dialog at all, even when the caller says that the kinds are the
  // same.
  EXPECT_TRUE(q5::le::CreateEditDialog(&frame, {}, layers.get(), control, true) == nullptr);
}

// The exits are placed in an order that tells the sorting rules apart: the one of the other layer
// comes first, and b comes before a.
TEST_F(KindDialogsTest, PortalsOfferTheExitsLayerByLayerAndAPickedLineSetsEveryPortal) {
  NewExit(*other, L"exit_other");
  NewExit(*layer, L"exit_b");
  NewExit(*layer, L"exit_a");
  SpecialPtr p = NewPortal(*layer, L"p", L"exit_a");
  SpecialPtr q = NewPortal(*layer, L"q", L"exit_a");
  // The order is by layer first and by placement within a layer, not by name: exit_other was
  // placed first but comes last, and exit_b stays before exit_a. The line numbers used below, 0 to
  // 2, follow from this.
  EXPECT_EQ(q5::le::CollectExitPortalIds(*layers), (std::vector<std::wstring>{L"exit_b", L"exit_a", L"exit_other"}));

  std::wstring caption;
  std::vector<std::wstring> lines;
  ShowSpecial({p.get(), q.get()}, [&] {
    wz::gui::CWindow& dialog = Top();
    CComboBoxWidget* box = Widget<CComboBoxWidget>(dialog, L"combobox_portal_ids");
    for (unsigned i = 0; i < box->EnumLines(); ++i) lines.push_back(box->GetLine(i));
    // The selected line is -1 if nothing is selected, so the sign is tested before the number is
    // turned into an unsigned index.
    caption = box->GetSelectedLine() >= 0 ? box->GetLine(static_cast<unsigned>(box->GetSelectedLine())) : L"";
    box->SelectLine(2, true);
    PressButton(dialog, L"ok");
  });
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"exit_b", L"exit_a", L"exit_other"}));
  EXPECT_EQ(caption, L"exit_a");
  EXPECT_EQ(Exit(p), L"exit_other");
  EXPECT_EQ(Exit(q), L"exit_other");

  // The second portal gets a new parameter set instead of a changed one, so the first portal's
  // exit is not touched even if the dialog has given both the same set.
  q->GetData().parameters = [] {
    boost::intrusive_ptr<q5::le::CPortalParam> param(new q5::le::CPortalParam());
    param->exitPortal = L"exit_b";
    return param;
  }();
  // Starts at a valid line number, so the -1 expected below can only come from the step.
  int selected = 0;
  const int result = ShowSpecial({p.get(), q.get()}, [&] {
    wz::gui::CWindow& dialog = Top();
    CComboBoxWidget* box = Widget<CComboBoxWidget>(dialog, L"combobox_portal_ids");
    selected = box->GetSelectedLine();
    box->SelectLine(1, true);
    PressButton(dialog, L"cancel");
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(selected, -1) << "different exits select no line";
  EXPECT_EQ(Exit(p), L"exit_other");
  EXPECT_EQ(Exit(q), L"exit_b");
}

// The picture ids come from the resource settings and the group names from the template registry,
// so both are set up here. The first dialog filters and applies a picture, the second one cancels.
TEST_F(KindDialogsTest, ImagePicturesAreFilteredAndTheSharedOnePreselected) {
  ASSERT_TRUE(services.settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<Resources><group id=\"bricks\">"
      "<group id=\"Demo\"><image id=\"d_rect_a\"/><image id=\"d_rect_a_nm\"/><image id=\"d_tri_b\"/>"
      "<image id=\"d_trailing_\"/></group>"
      "<group id=\"hitech\"><image id=\"h_tri_s\"/><image id=\"h_tri_s_nm\"/><image id=\"h_circ_c\"/></group>"
      "</group></Resources>"));
  auto& registry = q5::GetBrickTemplateRegistry().GetSettings();
  // Taken as a copy before the registry is emptied, and put back once both dialogs have closed.
  const auto savedRegistry = registry;
  registry.clear();
  // Only the names matter here, so the settings carry no templates. The second is written with a
  // hyphen while the resource group is not, and the filter must still bring them together.
  for (const wchar_t* name : {L"Demo", L"hi-tech"}) {
    q5::CBrickTemplateSetting setting;
    setting.name = name;
    registry.push_back(setting);
  }
  ImagePtr a = NewImage(layer->GetTreeNode(), L"a", Vec(10, 10));
  ImagePtr b = NewImage(layer->GetTreeNode(), L"b", Vec(30, 10));
  a->SetImage(L"h_tri_s");
  b->SetImage(L"h_tri_s");
  using Ids = std::vector<std::wstring>;
  // Reads the table row by row and keeps the hints of the enabled cells, since the hint holds the
  // picture's id. Cells without a picture are passed over: four pictures in three columns leave
  // part of the second row unused.
  const auto listed = [](q5::CFixedTableWidget& table) {
    Ids ids;
    const wz::misc::Vector<int> size = table.GetSizeInCells();
    for (int row = 0; row < size.Y; ++row)
      for (int column = 0; column < size.X; ++column)
        if (table.GetFlagsOfCell(row, column) & q5::CFixedTableWidget::FlagCellEnabled)
          ids.push_back(table.GetHintOfCell(row, column));
    return ids;
  };
  Ids all, triangles, hitech, selected;
  int refitsBefore = 0, refitsAfter = 0;
  Show(
      new q5::le::CDialogImageEdit(&frame, {a.get(), b.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        auto* table = Widget<q5::CFixedTableWidget>(dialog, L"image_list");
        all = listed(*table);
        // The selected cell is a vector with the column in X and the row in Y, while the functions
        // of the table take the row first. That is why Y stands before X in the calls below.
        const wz::misc::Vector<int> cell = table->GetSelectedCell();
        if (cell.X >= 0) selected.push_back(table->GetHintOfCell(cell.Y, cell.X));
        // The shared picture chosen again changes nothing.
        refitsBefore = frame.refits;
        // Chooses the cell that is already selected. The counters taken on both sides must be
        // equal, so the dialog has to notice that the picture is the same and leave the frame
        // alone.
        table->SetSelectedCell(cell.Y, cell.X, true);
        refitsAfter = frame.refits;
        Widget<CComboBoxWidget>(dialog, L"filter_shape")->SelectLine(2, true);
        triangles = listed(*table);
        Widget<CComboBoxWidget>(dialog, L"filter_setting")->SelectLine(2, true);
        hitech = listed(*table);
        // Another picture for both.
        for (int column = 0; column < table->GetSizeInCells().X; ++column)
          if (!table->GetHintOfCell(0, column).empty() && table->GetHintOfCell(0, column) != L"h_tri_s") {
            ADD_FAILURE() << "only h_tri_s is a hitech triangle";
          }
        // Takes the shape filter off but keeps the group, so the table shows h_tri_s and h_circ_c.
        // Both fit into the first row, the only one searched below.
        Widget<CComboBoxWidget>(dialog, L"filter_shape")->SelectLine(0, true);
        for (int column = 0; column < table->GetSizeInCells().X; ++column)
          if (table->GetHintOfCell(0, column) == L"h_circ_c")
            table->SetSelectedCell(0, column, true);
        PressButton(dialog, L"ok");
      },
      L"dialog_image_edit");
  // The pictures whose ids end in _nm or in an underscore are left out, so four of the seven are
  // listed, in the order of the resources.
  EXPECT_EQ(all, (Ids{L"d_rect_a", L"d_tri_b", L"h_tri_s", L"h_circ_c"}));
  EXPECT_EQ(selected, Ids{L"h_tri_s"});
  EXPECT_EQ(refitsAfter, refitsBefore);
  EXPECT_EQ(triangles, (Ids{L"d_tri_b", L"h_tri_s"}));
  EXPECT_EQ(hitech, Ids{L"h_tri_s"}) << "\"hi-tech\" finds the group \"hitech\"";
  EXPECT_EQ(a->GetImageId(), L"h_circ_c");
  EXPECT_EQ(b->GetImageId(), L"h_circ_c");
  // The id must be right in the control and also in the record behind it.
  EXPECT_EQ(a->GetData().imageId, L"h_circ_c");

  // Cancel gives the old pictures back; different pictures preselect nothing.
  b->SetImage(L"d_rect_a");
  // Holds the column and the row of the selection; it stays empty if the step does not run.
  std::vector<int> noCell;
  const int result = Show(
      new q5::le::CDialogImageEdit(&frame, {a.get(), b.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        auto* table = Widget<q5::CFixedTableWidget>(dialog, L"image_list");
        noCell = {table->GetSelectedCell().X, table->GetSelectedCell().Y};
        // Row 0, column 1 of the unfiltered list is d_tri_b. The check right after it shows that a
        // picture is applied when its cell is chosen, before OK, so there is something for Cancel
        // to undo.
        table->SetSelectedCell(0, 1, true);
        EXPECT_EQ(a->GetImageId(), L"d_tri_b");
        PressButton(dialog, L"cancel");
      },
      L"dialog_image_edit");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(noCell, (std::vector<int>{-1, -1}));
  registry = savedRegistry;
  // The two pictures were different before the dialog and must come back as different ones.
  EXPECT_EQ(a->GetImageId(), L"h_circ_c");
  EXPECT_EQ(b->GetImageId(), L"d_rect_a");
}

// The two bricks agree in some values and differ in others, so that shared, mixed and untouched
// fields are all tested in one dialog. A second dialog then changes the template and is cancelled.
TEST_F(KindDialogsTest, BrickFieldsAreClampedFlagsKeepOtherBitsAndCancelRestoresEverything) {
  auto& registry = q5::GetBrickTemplateRegistry().GetSettings();
  const auto savedRegistry = registry;
  registry.clear();
  // The second argument is the highest hit points of the template. The two templates also differ
  // in score, 10 and 77, so a change of template can be seen in the bricks.
  q5::CBrickTemplatePtrT five = Template(q5::CBrickTemplate::ShapeRectangle, 5);
  five->SetId(L"five");
  five->SetScore(10);
  q5::CBrickTemplatePtrT two = Template(q5::CBrickTemplate::ShapeRectangle, 2);
  two->SetId(L"two");
  two->SetScore(77);
  q5::CBrickTemplateSetting setting;
  setting.name = L"Demo";
  setting.templates[L"five"] = five;
  setting.templates[L"two"] = two;
  registry.push_back(setting);
  // Bonus A with chance 12.5 is the only one in the settings. The bricks start with A at other
  // chances, and one of them also with B. Afterwards both hold just A at 12.5.
  ASSERT_TRUE(services.settings.LoadXmlString(
      "<?xml version=\"1.0\"?>\n<Bonuses><bonus id=\"A\" chance=\"12.5\"/></Bonuses>"));

  BrickPtr a = NewBrick(layer->GetTreeNode(), L"a", Vec(10, 10));
  BrickPtr b = NewBrick(layer->GetTreeNode(), L"b", Vec(80, 10));
  // Bit 8 is set in both bricks and is changed by no action of the step, so it shows whether the
  // dialog keeps the bits that it was not asked to change.
  for (const BrickPtr& brick : {a, b}) {
    brick->SetTemplate(five);
    brick->SetHp(2);
    brick->GetData().Flags = 8;
    brick->SetScript(1, "ball()");
    brick->SetScript(2, "gone()");
  }
  // Script 0 ends up the same in both bricks, script 1 differs and script 2 is the same again but
  // gets cleared in the script window.
  a->SetScript(0, "shared()");
  b->SetScript(0, "shared()");
  b->SetScript(1, "other()");
  // Both parts of the direction differ. Only x is entered in the dialog, so x becomes 5 in both
  // while the y values 2 and 4 must stay apart.
  a->GetData().restrainDirection = Vec(1, 2);
  b->GetData().restrainDirection = Vec(3, 4);
  a->GetData().bonuses = {{L"A", 10.0f}, {L"B", 20.0f}};
  b->GetData().bonuses = {{L"A", 30.0f}};
  // Bit 4 is now the only flag in which the bricks differ, and the box flag_immortal has to show
  // this as its third state.
  b->GetData().Flags = 8 | 4;

  // Collects field texts during the step, under the widget id or, where a field is read twice,
  // under a name of its own.
  std::map<std::wstring, std::wstring> seen;
  // Neither starting value can be taken for a result; -2 is also different from the -1 that means
  // no selection.
  int immortalState = -1, selectedRow = -2;
  std::vector<std::wstring> scriptsShown;
  bool scriptsOpened = false;
  float sliderAt = -1;
  // This step is entered again while it is still running: pressing the scripts button opens a
  // second modal window, whose loop calls the same step. The innermost window therefore decides
  // which part runs.
  const auto step = [&] {
    auto* script = dynamic_cast<q5::le::CScriptWindow*>(wz::test::Innermost(parent.get()));
    if (script) {
      scriptsOpened = true;
      for (int i = 0; i < 3; ++i) scriptsShown.push_back(Text(*script, q5::le::CScriptWindow::EditId(i).c_str()));
      // Only the third text is changed. The marker in the second edit is left alone, which must
      // leave the two different scripts as they are.
      Type(*script, L"edit_script_2", L"");
      PressButton(*script, L"ok");
      // The brick dialog below is still busy in the outer call, so the inner call must not act on
      // it.
      return;
    }
    wz::gui::CWindow& dialog = Top();
    // Guards against a pass of the loop in which some other window is on top.
    if (!dynamic_cast<q5::le::CDialogBrickEdit*>(&dialog)) return;
    auto* table = Widget<q5::CFixedTableWidget>(dialog, L"brick_templates_list");
    selectedRow = table->GetSelectedCell().Y;
    immortalState = Widget<CCheckboxWidget>(dialog, L"flag_immortal")->GetCheckState();
    // Read before x is entered, so it shows the blank that stands for two different values.
    seen[L"restrain_y"] = Text(dialog, L"edit_restrain_dir_y");
    // The first three values lie outside their ranges and come back corrected: hit points 0 as 1,
    // score -4 as 0, light 2.5 as 1. The direction takes 5 as it is.
    for (const auto& [id, text] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
             {L"edit_hp", L"0"}, {L"edit_score", L"-4"}, {L"edit_light_k", L"2.5"}, {L"edit_restrain_dir_x", L"5"}}) {
      Enter(dialog, id, text);
      seen[id] = Text(dialog, id);
    }
    // The slider has followed the text field and stands at the corrected 1, not at 2.5.
    sliderAt = Widget<wz::gui::CSliderWidget>(dialog, L"slider_light_k")->GetValue();
    // The upper limit comes from the shared template, whose maximum is 5, so 9 becomes 5.
    Enter(dialog, L"edit_hp", L"9");
    seen[L"hp9"] = Text(dialog, L"edit_hp");
    // Now the other way round: moving the slider must rewrite the text field.
    Widget<wz::gui::CSliderWidget>(dialog, L"slider_light_k")->SetValue(0.25f, true);
    seen[L"light_after_slider"] = Text(dialog, L"edit_light_k");
    Widget<CCheckboxWidget>(dialog, L"flag_not_physical_object")->Check(true, true);
    // The hyphen is not allowed in a group name. The text is refused with a message and the field
    // returns to the shared name row.
    Enter(dialog, L"edit_brick_group", L"row-1");
    seen[L"group"] = Text(dialog, L"edit_brick_group");
    // Returns only after the script window has been closed by the nested call of this step. The
    // bonus button and OK are pressed after that.
    PressButton(dialog, L"scripts");
    PressButton(dialog, L"bonus_button");
    PressButton(dialog, L"ok");
  };
  // The lambda above has not run yet, so the shared group name is in place before the dialog
  // opens.
  a->GetData().group = L"row";
  b->GetData().group = L"row";
  Show(new q5::le::CDialogBrickEdit(&frame, {a.get(), b.get()}, layers.get(), control), step, L"dialog_brick_edit");
  // Put back before the checks, so the registry is whole whatever they find.
  registry = savedRegistry;

  EXPECT_EQ(immortalState, CCheckboxWidget::StateUnspecified) << "the bricks disagree";
  EXPECT_GE(selectedRow, 0) << "the shared template's cell";
  EXPECT_EQ(seen[L"restrain_y"], L"");
  EXPECT_EQ(seen[L"edit_hp"], L"1");
  EXPECT_EQ(seen[L"hp9"], L"5");
  EXPECT_EQ(seen[L"edit_score"], L"0");
  EXPECT_EQ(seen[L"edit_light_k"], L"1");
  EXPECT_EQ(sliderAt, 1.0f);
  EXPECT_EQ(seen[L"light_after_slider"], L"0.25") << "the slider is read as a fraction";
  EXPECT_EQ(seen[L"group"], L"row");
  // The order shows the order of the actions: the refused group name came first, the bonus window
  // later.
  EXPECT_EQ(messages, std::vector<std::wstring>({L"dialog_incorrect_characters",
                                                 L"brick_template_editor_bonus_change_window"}));
  EXPECT_TRUE(scriptsOpened);
  EXPECT_EQ(scriptsShown, (std::vector<std::wstring>{L"shared()", L"<different scripts>", L"gone()"}));
  EXPECT_EQ(a->GetData().restrainDirection, Vec(5, 2));
  EXPECT_EQ(b->GetData().restrainDirection, Vec(5, 4));
  for (const BrickPtr& brick : {a, b}) {
    EXPECT_EQ(brick->GetData().Hp, 5);
    EXPECT_EQ(brick->GetData().Score, 0);
    EXPECT_EQ(brick->GetData().LightK, 0.25f);
    // Masking with both bits ignores bit 4, in which the bricks may go on differing.
    EXPECT_EQ(brick->GetData().Flags & (32 | 8), 32 | 8) << "bit 32 set, bit 8 kept";
    EXPECT_EQ(brick->GetData().group, L"row");
    EXPECT_EQ(brick->GetScript(0), "shared()");
    EXPECT_EQ(brick->GetScript(2), "") << "an empty text clears the script";
    EXPECT_EQ(brick->GetData().bonuses, (std::map<std::wstring, float>{{L"A", 12.5f}}));
  }
  EXPECT_EQ(a->GetScript(1), "ball()") << "the marker left as it was changes nothing";
  EXPECT_EQ(b->GetScript(1), "other()");

  // Another template cell gives both its score and maximum; Cancel brings everything back.
  registry.clear();
  registry.push_back(setting);
  // A copy of the record, so later changes to the brick do not reach it. The score in it is the 0
  // that the first dialog left.
  const q5::le::Brick before = a->GetData();
  int result = Show(
      new q5::le::CDialogBrickEdit(&frame, {a.get(), b.get()}, layers.get(), control),
      [&] {
        wz::gui::CWindow& dialog = Top();
        auto* table = Widget<q5::CFixedTableWidget>(dialog, L"brick_templates_list");
        const wz::misc::Vector<int> in = table->GetSelectedCell();
        table->SetSelectedCell(in.Y, in.X, true);
        EXPECT_EQ(a->GetTemplate(), five) << "the cell in use changes nothing";
        // Looks for a filled cell beside the selected one in the same row. With two templates in
        // the registry, this can only be the cell of template two.
        for (int column = 0; column < table->GetSizeInCells().X; ++column)
          if (column != in.X && table->GetCell(in.Y, column)) table->SetSelectedCell(in.Y, column, true);
        EXPECT_EQ(a->GetTemplate(), two);
        EXPECT_EQ(b->GetData().Score, 77);
        EXPECT_EQ(Text(dialog, L"edit_score"), L"77");
        // Changed directly in the brick while the dialog is open, without the script window.
        // Cancel must undo this too, so the dialog has to remember the scripts when it opens.
        a->SetScript(0, "changed()");
        PressButton(dialog, L"cancel");
      },
      L"dialog_brick_edit");
  registry = savedRegistry;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(a->GetTemplate(), five);
  EXPECT_EQ(a->GetData().Score, before.Score);
  EXPECT_EQ(a->GetScript(0), "shared()");
  EXPECT_EQ(a->GetData().bonuses, before.bonuses);
}

// The script window's own steps: what the test does in it, then OK or Cancel.
class ScriptWindowTest : public KindDialogsTest {
 protected:
  // Runs EditScripts with the step acting inside its loop. The result is empty if the window was
  // cancelled or could not be shown, which differs from a list that holds empty texts.
  std::optional<std::vector<std::string>> Edit(const wchar_t* id, const std::vector<std::string>& scripts,
                                                std::function<void(wz::gui::CWindow&)> step) {
    // The step is copied into the callback, which stays installed after the return and is replaced
    // by the next call. The step's own references must be valid as long as a loop may run.
    host.onLoop = [this, step] {
      wz::gui::CBaseWindow* innermost = wz::test::Innermost(parent.get());
      // Passes of the loop in which another window is innermost are skipped, so the step can rely
      // on getting a script window.
      if (auto* window = dynamic_cast<q5::le::CScriptWindow*>(innermost)) step(*window);
    };
    return q5::le::EditScripts(id, scripts, *parent);
  }
};

TEST_F(ScriptWindowTest, UnchangedTextsKeepTheirBytesWithoutALengthLimit) {
  // Each round adds 24 bytes with CR LF ends, two bytes that are not valid UTF-8 and one two-byte
  // letter. A text that is converted to wide characters and back would lose the stray bytes.
  std::string longScript;
  while (longScript.size() < 200000) longScript += "x = x + 1\r\n-- \xe9\xff caf\xc3\xa9\r\n";
  const std::vector<std::string> scripts = {longScript, "bounce()\r\n", ""};
  std::vector<std::wstring> shown;
  auto answered = Edit(q5::le::kBrickScriptWindowId, scripts, [&](wz::gui::CWindow& window) {
    for (int i = 0; i < 3; ++i) shown.push_back(Text(window, q5::le::CScriptWindow::EditId(i).c_str()));
    // The third text is really changed, so it cannot be answered from the stored bytes. It goes
    // through the conversion to UTF-8, where the letter becomes the bytes c3 a9.
    Type(window, L"edit_script_2", L"explode(\u00e9)");
    PressButton(window, L"ok");
  });
  // Asserted, because the lines below read the value and index its three elements.
  ASSERT_TRUE(answered);
  ASSERT_EQ(answered->size(), 3u);
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of 200000 bytes.
  EXPECT_TRUE((*answered)[0] == longScript) << "the stored bytes come back, CR LF and stray bytes included";
  EXPECT_EQ((*answered)[1], "bounce()\r\n");
  EXPECT_EQ((*answered)[2], "explode(\xc3\xa9)");
  ASSERT_EQ(shown.size(), 3u);
  // The bound is lower than the number of bytes, since the two bytes of the accented letter are
  // shown as one character.
  EXPECT_GE(shown[0].size(), 190000u) << "not cut by the layout's max_chars";

  // The text typed over is answered as typed, also an empty one.
  answered = Edit(q5::le::kLevelScriptWindowId, {"init()"}, [&](wz::gui::CWindow& window) {
    Type(window, L"edit_script_0", L"");
    PressButton(window, L"ok");
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, std::vector<std::string>{""});
}

// Three ways to get no answer: Escape, an unknown window id, and a window with too few edits. Only
// the first opens a window at all.
TEST_F(ScriptWindowTest, CancelAndWindowsThatCannotBeShownAnswerNothing) {
  bool opened = false;
  auto answered = Edit(q5::le::kLevelScriptWindowId, {"init()"}, [&](wz::gui::CWindow& window) {
    opened = true;
    Type(window, L"edit_script_0", L"changed");
    // Sends the key with the changed text still in the edit, so the change has to be dropped with
    // the window.
    window.OnKeyDown(27, 0, 0, false);
  });
  EXPECT_TRUE(opened);
  EXPECT_FALSE(answered) << "Escape";

  // Capturing starts after the Escape part, so the messages looked for below come from the two
  // windows that fail.
  wz::test::LogCapture log;
  opened = false;
  // No such window; a window with fewer edits than texts.
  for (const wchar_t* id : {L"dialog_script_missing", L"dialog_script_short"}) {
    answered = Edit(id, {"a", "b", "c"}, [&](wz::gui::CWindow& window) {
      opened = true;
      PressButton(window, L"ok");
    });
    EXPECT_FALSE(answered) << wz::misc::WideToAnsi(id);
  }
  // Both failures come before the modal loop, so the step never ran.
  EXPECT_FALSE(opened);
  EXPECT_TRUE(log.ContainsText(L"dialog_script_missing"));
  EXPECT_TRUE(log.ContainsText(L"Cannot found widget with id=\"edit_script_2\""));
}

}  // namespace

namespace {

// Uses the layouts of the game folder in place of the ones written in this test, since those could
// agree with the dialogs while the real ones do not.
class ShippedKindLayoutsTest : public wz::test::DialogRig {};

// Searches the children and everything below them, depth first, and stops at the first match. The
// id of the group passed in is not compared.
bool HasWidget(const wz::core::CSettingsGroup& group, const std::wstring& id) {
  for (const auto& child : group.GetChildren())
    if (child->GetValue(L"id") == id || HasWidget(*child, id)) return true;
  return false;
}

// Checks the layouts as settings only and opens no dialog. A widget that a dialog binds has to be
// added to the lists below to be covered.
TEST_F(ShippedKindLayoutsTest, TheGameFolderHasEveryWidgetTheDialogsBind) {
  LoadShippedGui();
  // Every object dialog needs these, whatever its own fields are. The script windows do not, and
  // so they name ok and cancel among their own ids.
  const std::vector<std::wstring> common = {L"edit_id",     L"edit_x",       L"edit_y",     L"edit_alpha",
                                            L"edit_red",    L"edit_green",   L"edit_blue",  L"slider_alpha",
                                            L"slider_red",  L"slider_green", L"slider_blue", L"combo_paths",
                                            L"check_snap",  L"ok",           L"cancel"};
  // Kept apart from the common ids because a light has radii instead of a width, height and angle.
  const std::vector<std::wstring> sized = {L"edit_width", L"edit_height", L"edit_angle"};
  // The own list holds what only this window needs; the lists above are added to it in the loop.
  struct Case {
    const wchar_t* window;
    bool withSize;
    std::vector<std::wstring> own;
  } const cases[] = {
      {L"dialog_light_edit", false, {L"inner_radius", L"outer_radius"}},
      {L"dialog_black_hole_edit", true, {L"edit_mass", L"edit_radius", L"check_clockwise"}},
      {L"dialog_portal_edit", true, {L"combobox_portal_ids"}},
      {L"dialog_special_object_edit", true, {}},
      {L"dialog_image_edit", true, {L"filter_setting", L"filter_shape", L"image_list"}},
      {L"dialog_brick_edit",
       true,
       {L"edit_mass", L"edit_hp", L"edit_score", L"edit_restrain_dir_x", L"edit_restrain_dir_y", L"edit_brick_group",
        L"edit_light_k", L"slider_light_k", L"physical_state", L"filter_setting", L"filter_shape", L"filter_hp",
        L"filter_flag", L"flag_not_need_to_win", L"flag_immortal", L"flag_not_physical_object",
        L"flag_ignore_other_bricks", L"label_max_hp", L"bonus_button", L"brick_templates_list", L"scripts",
        L"change_effect"}},
      {q5::le::kBrickScriptWindowId, false, {L"edit_script_0", L"edit_script_1", L"edit_script_2", L"ok", L"cancel"}},
      {q5::le::kLevelScriptWindowId, false, {L"edit_script_0", L"ok", L"cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wz::misc::WideToAnsi(c.window));
    const wz::core::CSettingsGroup* window =
        wz::core::GetGuiSettings().GetChildByAttributeRef(L"window", L"id", c.window, true);
    // Ends the whole test, not just this case, since the window is dereferenced below.
    ASSERT_NE(window, nullptr);
    std::vector<std::wstring> ids = c.own;
    // One side is made a std::wstring so that the characters are compared; two plain pointers
    // would compare addresses.
    const bool script = c.window == std::wstring(q5::le::kBrickScriptWindowId) ||
                        c.window == std::wstring(q5::le::kLevelScriptWindowId);
    if (!script) ids.insert(ids.end(), common.begin(), common.end());
    if (c.withSize) ids.insert(ids.end(), sized.begin(), sized.end());
    // A missing widget does not stop the loop, so one run names all the ids that a layout lacks.
    for (const std::wstring& id : ids) EXPECT_TRUE(HasWidget(*window, id)) << wz::misc::WideToAnsi(id);
    // Holds for the light dialog alone: its layout must really be without a width field, not
    // merely be excused from having one.
    if (!c.withSize && !script) {
      EXPECT_FALSE(HasWidget(*window, L"edit_width"));
    }
  }
}

}  // namespace
