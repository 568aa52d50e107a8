#pragma once
// The rig of the layer and layer-list tests: the control rig with an object tree (rows 20 pixels
// high, 16 pixels of indentation, every node expanded) whose handler is the layer list's, a
// window that records the double clicks handed to it, and builders of layers, bricks, images and
// groups with their nodes, placed as the level loader places them. Locations on a bound path are
// checked by splitting and joining a segment.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editors/level/objects/LayerList.h"
#include "framework/core/Settings.h"
#include "tests/editors/level/ControlRig.h"

namespace wz::test {

// The double clicks the layer list hands to its window, as "EditBricks:<id>" and so on.
class RecordingLayerWindow : public q5::le::ILayerListWindow {
 public:
  void EditBricks(const ControlsT& controls) override { Note(L"EditBricks", controls); }
  void EditSpecialObjects(const ControlsT& controls) override { Note(L"EditSpecialObjects", controls); }
  void EditLights(const ControlsT& controls) override { Note(L"EditLights", controls); }
  void EditGroups(const ControlsT& groups) override { Note(L"EditGroups", groups); }
  void EditPath(q5::CPathEditor* path) override {
    calls.push_back(L"EditPath:" + (path ? path->GetPath().GetName() : std::wstring(L"-")));
  }
  void EditSelection(q5::le::CSelection& selection) override { calls.push_back(L"EditSelection:" + selection.GetName()); }

  std::vector<std::wstring> calls;

 private:
  void Note(const wchar_t* what, const ControlsT& controls) {
    std::wstring text = what;
    for (const q5::le::CControlPtrT& c : controls) text += L":" + c->GetId();
    calls.push_back(text);
  }
};

class LayerListRig : public ControlRig {
 protected:
  using CNode = wz::gui::CTreeWidget::CNode;
  typedef boost::intrusive_ptr<q5::le::CBrickControl> BrickPtr;
  typedef boost::intrusive_ptr<q5::le::CImageControl> ImagePtr;
  typedef boost::intrusive_ptr<q5::le::CGroupControl> GroupPtr;

  void SetUp() override {
    ControlRig::SetUp();
    std::string font =
        "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"20\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
    for (int code = 32; code < 127; ++code)
      font += "<Char Code=\"" + std::to_string(code) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
    resources->AddFont("tall", font + "</data>", 8, 8);
    wz::core::CSettings templates, element;
    ASSERT_TRUE(templates.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<t><tree_template id=\"tree\" font=\"tall\" offset=\"16\" drag_line_length=\"30\"/></t>"));
    ASSERT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n<tree_widget id=\"object_tree\" tree_template=\"tree\"/>"));
    tree = new wz::gui::CTreeWidget();
    tree->Load(element.GetFirstChild(), templates.GetChild(L"t"));
    owner->AddWidget(tree);
    tree->SetSize(200, 2000);
    layers = std::make_unique<q5::le::CLayerList>(&window, &tree, &selections);
    tree->SetEventHandler(layers->TreeEventHandler());
    layersRoot = Group(tree->AddNode(wz::graphics::CImage(), L"Layers", nullptr, q5::le::NodeLayersRoot, nullptr));
    pathsRoot = Group(tree->AddNode(wz::graphics::CImage(), L"Paths", nullptr, q5::le::NodePathsRoot, nullptr));
    selectionsRoot =
        Group(tree->AddNode(wz::graphics::CImage(), L"Selections", nullptr, q5::le::NodeSelectionsRoot, nullptr));
  }
  void TearDown() override {
    if (tree) tree->SetEventHandler(nullptr);
    selections.clear();
    layers.reset();
    tree.reset();
    ControlRig::TearDown();
  }

  static CNode* Group(CNode* node) {
    if (node) node->RaiseFlag(CNode::FlagGroup | CNode::FlagExpanded);
    return node;
  }
  // A layer with its node at the end of the layers root and of the list.
  q5::le::CLayerPtrT NewLayer(const std::wstring& id, const q5::le::Layer* record = nullptr) {
    CNode* node = Group(tree->AddNode(wz::graphics::CImage(), id, layersRoot, q5::le::NodeLayer, nullptr));
    q5::le::CLayerPtrT layer(new q5::le::CLayer(node, record));
    layer->SetId(id);
    node->SetUserData(layer.get());
    layers->AddLayer(layer, layers->GetLayers().empty() ? nullptr : layers->GetLayers().back().get());
    return layer;
  }
  // The control's node at the end of the parent's branch: in a layer after its last control, in a
  // group after its last member (and after the group's last member in the layer).
  template <class TControl, class TRecord>
  boost::intrusive_ptr<TControl> Place(CNode* parent, int type, const TRecord& record) {
    CNode* node = tree->AddNode(wz::graphics::CImage(), record.Id, parent, type, nullptr);
    boost::intrusive_ptr<TControl> made(new TControl(node, record, control.get()));
    node->SetUserData(made.get());
    if (parent->GetUserType() == q5::le::NodeGroup) {
      auto* group = dynamic_cast<q5::le::CGroupControl*>(q5::le::CLayerList::ControlOf(parent));
      const q5::le::CControl* last = group->GetMembers().empty() ? nullptr : group->GetMembers().back().control.get();
      group->AddMember(made, last);
      q5::le::CLayerList::LayerOf(parent->GetParent())->InsertControl(made, last ? last : group);
    } else {
      q5::le::CLayer* layer = q5::le::CLayerList::LayerOf(parent);
      layer->InsertControl(made, layer->GetControls().empty() ? nullptr : layer->GetControls().back().get());
    }
    if (type == q5::le::NodeGroup) Group(node);
    return made;
  }
  BrickPtr NewBrick(CNode* parent, const std::wstring& id, Vec pos, Vec size = Vec(50, 26)) {
    q5::le::Brick record = BrickRecord(Template(q5::CBrickTemplate::ShapeRectangle, 3), pos, size);
    record.Id = id;
    BrickPtr brick = Place<q5::le::CBrickControl>(parent, q5::le::NodeBrick, record);
    brick->SetHp(1);
    return brick;
  }
  ImagePtr NewImage(CNode* parent, const std::wstring& id, Vec pos, Vec size = Vec(20, 10)) {
    q5::le::Image record = Placed<q5::le::Image>(id.c_str(), pos, size);
    record.imageId = L"pic";
    return Place<q5::le::CImageControl>(parent, q5::le::NodeImage, record);
  }
  GroupPtr NewGroup(CNode* layerNode, const std::wstring& id, Vec pos) {
    return Place<q5::le::CGroupControl>(layerNode, q5::le::NodeGroup,
                                        Placed<q5::le::LevelObject<q5::le::CControlState>>(id.c_str(), pos, Vec()));
  }
  q5::le::CSelectionPtrT NewSelection(const std::wstring& name, const q5::le::CSelection::ControlsT& controls) {
    CNode* node = tree->AddNode(wz::graphics::CImage(), name, selectionsRoot, q5::le::NodeSelection, nullptr);
    q5::le::CSelectionPtrT selection(new q5::le::CSelection(node, controls));
    selection->SetId(name);
    node->SetUserData(selection.get());
    selections.push_back(selection);
    return selection;
  }

  // The ids of the layer's controls in order, joined by blanks.
  static std::wstring Ids(const q5::le::CLayer& layer) {
    std::wstring text;
    for (const q5::le::CControlPtrT& c : layer) text += (text.empty() ? L"" : L" ") + c->GetId();
    return text;
  }
  // The texts of the node's children in order (a group's with its members in brackets).
  static std::wstring Rows(const CNode* parent) {
    std::wstring text;
    for (const CNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) {
      text += (text.empty() ? L"" : L" ") + n->GetText();
      if (n->GetFirstChild()) text += L" [" + Rows(n) + L"]";
    }
    return text;
  }
  // The visible row of the node (every ancestor expanded) and its depth; -1 when hidden.
  int RowOf(const CNode* wanted, int* depth = nullptr) const {
    int row = 0;
    int found = -1;
    Walk(tree->GetRoot(), -1, [&](const CNode* n, int d) {
      if (n == wanted) {
        found = row;
        if (depth) *depth = d;
      }
      ++row;
    });
    return found;
  }
  // A press and release on the node's text, with the modifier keys given.
  void Click(const CNode* node, int keys = 0) {
    int depth = 0;
    const int row = RowOf(node, &depth);
    ASSERT_GE(row, 0);
    const wz::misc::Vector<int> at(16 * depth + 18, 20 * row + 5);
    tree->OnMouseDown(at, wz::gui::CBaseWidget::LeftButton, keys, false);
    tree->OnMouseUp(at, wz::gui::CBaseWidget::LeftButton, keys, false);
  }
  bool DoubleClick(const CNode* node) {
    int depth = 0;
    const int row = RowOf(node, &depth);
    return tree->OnDoubleClick(wz::misc::Vector<int>(16 * depth + 18, 20 * row + 5), 0, false);
  }
  // The texts of the selected nodes in the tree's order, joined by blanks.
  std::wstring SelectedRows() const {
    std::wstring text;
    Walk(tree->GetRoot(), -1, [&](const CNode* n, int) {
      if (n->ReadFlag(CNode::FlagSelected)) text += (text.empty() ? L"" : L" ") + n->GetText();
    });
    return text;
  }

  // The path locations of a control that must be registered: its own and its key states'.
  static std::vector<q5::CPathLocation*> LiveLocations(q5::le::CControl& c) {
    std::vector<q5::CPathLocation*> out{&c.GetPathLocation()};
    for (const q5::AnimatedObjectStatePtrT& s : c.GetKeyStates()) out.push_back(&s->GetPathLocation());
    return out;
  }
  // The path holds exactly the live locations, and a point inserted into its second segment and
  // removed again moves them with the points (ASan catches a location moved after it is freed).
  static void ExpectOnlyLiveLocationsFollow(q5::CPathEditor& path, const std::vector<q5::CPathLocation*>& live,
                                            const std::string& what) {
    EXPECT_EQ(path.GetBoundLocationCount(), static_cast<int>(live.size())) << what;
    std::vector<int> indices;
    std::vector<Vec> places;
    for (q5::CPathLocation* l : live) {
      indices.push_back(l->GetIndex());
      places.push_back(path.GetPath().GetPoint(*l));
    }
    ASSERT_NE(path.InsertPoint(&path.GetPath().GetPoints()[1], 0.5f), nullptr) << what;
    for (std::size_t i = 0; i < live.size(); ++i) {
      EXPECT_NEAR(path.GetPath().GetPoint(*live[i]).X, places[i].X, 1e-3f) << what << " location " << i;
      if (indices[i] >= 2) {
        EXPECT_EQ(live[i]->GetIndex(), indices[i] + 1) << what << " location " << i;
      }
    }
    ASSERT_NE(path.DeletePoint(&path.GetPath().GetPoints()[1]), nullptr) << what;
    for (std::size_t i = 0; i < live.size(); ++i) EXPECT_EQ(live[i]->GetIndex(), indices[i]) << what << " location " << i;
  }

  RecordingLayerWindow window;
  wz::gui::CTreeWidgetPtrT tree;
  q5::le::SelectionsT selections;
  std::unique_ptr<q5::le::CLayerList> layers;
  CNode* layersRoot = nullptr;
  CNode* pathsRoot = nullptr;
  CNode* selectionsRoot = nullptr;

 private:
  template <class F>
  static void Walk(const CNode* node, int depth, const F& f) {
    for (const CNode* n = node->GetFirstChild(); n; n = n->GetNextSibling()) {
      f(n, depth + 1);
      if (n->ReadFlag(CNode::FlagExpanded)) Walk(n, depth + 1, f);
    }
  }
};

}  // namespace wz::test
