// The layers end to end: the first level of the demo game ("Easy (first bricks)") read from the
// game folder, its records given a second layer with key frames, a group and a saved selection,
// built into an object tree and a canvas as the editor builds them (objects in the order of their
// "layer" values). The tree's own operations then move a brick to the first place of the second
// layer and a member out of its group, and select a member and the saved selection; rows,
// selection marks and the brick drawn on top of its new layer are checked. The layers, the
// controls' records and the selections stored with the level-file writer and read back build the
// same tree and the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Matrix.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "tests/editors/level/LayerListRig.h"
#include "tests/support/TestPaths.h"

namespace {

using q5::le::CControl;
using q5::le::CLayer;
using q5::le::CLayerList;
using CNode = wz::gui::CTreeWidget::CNode;
using Vec = wz::misc::Vector<float>;

constexpr std::uint32_t kRect = 0xC00000u;
constexpr std::uint32_t kCircle = 0x00C000u;

class LayerEndToEndTest : public wz::test::LayerListRig {
 protected:
  void SetUp() override {
    LayerListRig::SetUp();
    resources->AddTexture("e2e_rect", 50, 26, 0xFF000000u | kRect);
    resources->AddTexture("e2e_circle", 50, 26, 0xFF000000u | kCircle);
    q5::CBrickTemplateSetting setting;
    setting.name = L"layer end to end";
    setting.templates[L"demo_rect1"] = MakeTemplate(L"demo_rect1", q5::CBrickTemplate::ShapeRectangle, L"e2e_rect");
    setting.templates[L"demo_circle"] = MakeTemplate(L"demo_circle", q5::CBrickTemplate::ShapeCircle, L"e2e_circle");
    q5::GetBrickTemplateRegistry().GetSettings().push_front(setting);
  }
  void TearDown() override {
    q5::GetBrickTemplateRegistry().GetSettings().pop_front();
    LayerListRig::TearDown();
  }
  static q5::CBrickTemplatePtrT MakeTemplate(const std::wstring& id, int shape, const std::wstring& picture) {
    q5::CBrickTemplatePtrT made(new q5::CBrickTemplate());
    made->SetId(id);
    made->SetShape(shape);
    made->SetMaxHp(1);
    made->SetShapeSize(Vec(50.0f, 26.0f));
    made->SetPhysicalState(q5::CBrickTemplate::PhysicalStatic);
    made->AddImage(1, q5::CVisualImage(picture));
    return made;
  }

  // The controls of one container record under the parent node, in the order of their "layer"
  // values (ties: groups, then bricks, then images), each placed after the previous one.
  void BuildObjects(CNode* parent, const q5::le::ObjectSet& objects, const std::vector<q5::le::ObjectGroup>* groups) {
    struct Entry {
      int layer, kind;
      std::size_t index;
    };
    std::vector<Entry> entries;
    if (groups)
      for (std::size_t i = 0; i < groups->size(); ++i) entries.push_back({(*groups)[i].layer, 0, i});
    for (std::size_t i = 0; i < objects.bricks.size(); ++i) entries.push_back({objects.bricks[i].layer, 1, i});
    for (std::size_t i = 0; i < objects.images.size(); ++i) entries.push_back({objects.images[i].layer, 2, i});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return static_cast<unsigned>(a.layer) != static_cast<unsigned>(b.layer)
                 ? static_cast<unsigned>(a.layer) < static_cast<unsigned>(b.layer)
                 : a.kind < b.kind;
    });
    for (const Entry& e : entries) {
      if (e.kind == 0) {
        const q5::le::ObjectGroup& record = (*groups)[e.index];
        GroupPtr group = Place<q5::le::CGroupControl>(parent, q5::le::NodeGroup,
                                                      static_cast<const q5::le::LevelObject<q5::le::CControlState>&>(record));
        BuildObjects(group->GetTreeNode(), record, nullptr);
      } else if (e.kind == 1) {
        Place<q5::le::CBrickControl>(parent, q5::le::NodeBrick, objects.bricks[e.index]);
      } else {
        Place<q5::le::CImageControl>(parent, q5::le::NodeImage, objects.images[e.index]);
      }
    }
  }
  // Layers, controls and saved selections of the level content, as the editor shows a level.
  void Build(const q5::le::CLevelContent& content) {
    for (const q5::le::Layer& record : content.layers) {
      ASSERT_TRUE(record.specialObjects.empty() && record.lights.empty());
      q5::le::CLayerPtrT layer = NewLayer(record.id, &record);
      BuildObjects(layer->GetTreeNode(), record, &record.groups);
    }
    for (const q5::le::Selection& record : content.selections) {
      q5::le::CSelection::ControlsT controls;
      for (const std::wstring& id : record.objectIds)
        if (CControl* found = layers->FindControlById(id)) controls.push_back(found);
      NewSelection(record.id, controls);
    }
  }
  // The control's record with its place and, when it is animatable, its key states.
  template <class TRecord, class TControl>
  static TRecord Written(const TControl& control, int place) {
    TRecord record = control.GetData();
    record.layer = place;
    record.animation.states.clear();
    if (control.IsAnimatable()) {
      record.animation.behavior = control.GetAnimationBehavior();
      for (const q5::AnimatedObjectStatePtrT& state : control.GetKeyStates()) {
        q5::le::ControlStatePtrT copy(new q5::le::CControlState());
        copy->CopyFrom(*state);
        record.animation.states.push_back(copy);
      }
    }
    return record;
  }
  static void WriteObject(const CNode* node, q5::le::ObjectSet& into, int place) {
    if (const auto* brick = dynamic_cast<const q5::le::CBrickControl*>(CLayerList::ControlOf(node)))
      into.bricks.push_back(Written<q5::le::Brick>(*brick, place));
    else if (const auto* image = dynamic_cast<const q5::le::CImageControl*>(CLayerList::ControlOf(node)))
      into.images.push_back(Written<q5::le::Image>(*image, place));
  }
  // The level document of what the tree shows: layers in tree order with their key frames,
  // objects in tree order numbered by their place, and the saved selections.
  std::string Store() const {
    q5::le::CLevelContent content;
    for (const CNode* layerNode = layersRoot->GetFirstChild(); layerNode; layerNode = layerNode->GetNextSibling()) {
      const CLayer* layer = CLayerList::LayerOf(layerNode);
      content.layers.emplace_back();
      q5::le::Layer& record = content.layers.back();
      record.id = layer->GetId();
      record.layer = static_cast<int>(content.layers.size()) - 1;
      layer->ToRecord(record);
      int place = 0;
      for (const CNode* node = layerNode->GetFirstChild(); node; node = node->GetNextSibling()) {
        if (node->GetUserType() != q5::le::NodeGroup) {
          WriteObject(node, record, place++);
          continue;
        }
        const auto& group = dynamic_cast<const q5::le::CGroupControl&>(*CLayerList::ControlOf(node));
        record.groups.emplace_back();
        static_cast<q5::le::LevelObject<q5::le::CControlState>&>(record.groups.back()) =
            Written<q5::le::LevelObject<q5::le::CControlState>>(group, place++);
        for (const CNode* member = node->GetFirstChild(); member; member = member->GetNextSibling())
          WriteObject(member, record.groups.back(), place++);
      }
    }
    for (const q5::le::CSelectionPtrT& selection : selections) {
      content.selections.emplace_back();
      selection->ToRecord(content.selections.back());
    }
    return content.SaveDocument();
  }
  void Unbuild() {
    layers->Clear();
    selections.clear();
    for (CNode* root : {layersRoot, selectionsRoot})
      while (root->GetFirstChild()) tree->RemoveNode(root->GetFirstChild());
  }
  // The canvas at half size, nothing shown selected.
  std::vector<std::uint32_t> Canvas() {
    for (const q5::le::CLayerPtrT& layer : *layers)
      for (const q5::le::CControlPtrT& c : *layer) c->SetSelected(false);
    Frame([&] {
      renderer->PushState();
      renderer->ApplyMatrix(wz::misc::MatrixScale(0.5f, 0.5f));
      layers->Draw(*renderer, {}, nullptr);
      renderer->PopState();
    });
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(At(x, y));
    return pixels;
  }
  CNode* NodeOf(const std::wstring& id) const { return layers->FindControlById(id)->GetTreeNode(); }
};

TEST_F(LayerEndToEndTest, ADemoGameLevelEditedInTheTreeStoresAndRebuildsTheSameTreeAndPixels) {
  std::ifstream file(std::string(WZ_DATA_DIR) + "/levels/game/1_easy.xml", std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  q5::le::CLevelData level;
  ASSERT_TRUE(level.LoadContent(xml.data(), xml.size()));
  q5::le::CLevelContent& content = level.GetContent();
  ASSERT_EQ(content.layers.size(), 1u);
  ASSERT_EQ(content.layers[0].bricks.size(), 39u);

  // Rows 0 and 1 stay in "main" with the first three bricks grouped; row 2 goes to "back", which
  // has key frames 0 and 10 with a tween.
  content.layers.emplace_back();
  q5::le::Layer& back = content.layers.back();
  q5::le::Layer& main = content.layers[0];
  std::vector<q5::le::Brick>& bricks = main.bricks;
  back.id = L"back";
  back.keyPoints = {{0, 0, true}, {10, 1000, false}};
  back.bricks.assign(bricks.begin() + 26, bricks.end());
  bricks.erase(bricks.begin() + 26, bricks.end());
  main.groups.emplace_back();
  q5::le::ObjectGroup& group = main.groups.back();
  group.Id = L"group 1";
  group.Pos = Vec(120, 73);
  group.layer = 10;
  group.bricks.assign(bricks.begin(), bricks.begin() + 3);
  bricks.erase(bricks.begin(), bricks.begin() + 3);
  content.selections.push_back({L"pair", {L"r0c5", L"r2c6", L"r0c1", L"gone"}});

  Build(content);
  ASSERT_EQ(layers->GetLayers().size(), 2u);
  const q5::le::CLayerPtrT mainLayer = layers->GetLayers()[0];
  const q5::le::CLayerPtrT backLayer = layers->GetLayers()[1];
  EXPECT_EQ(Rows(layersRoot).substr(0, 40), L"main [group 1 [r0c0 r0c1 r0c2] r0c3 r0c4");
  EXPECT_EQ(Ids(*mainLayer).substr(0, 31), L"group 1 r0c0 r0c1 r0c2 r0c3 r0c");
  EXPECT_EQ(Rows(selectionsRoot), L"pair");
  ASSERT_EQ(selections.front()->GetControls().size(), 3u) << "an id of no control is left out";
  for (const q5::le::CControlPtrT& c : *backLayer) EXPECT_EQ(c->GetKeyStateCount(), 2) << "one per key frame";
  // The circle r1c5 and the rectangle r2c5 of "back" do not overlap yet.
  const wz::misc::Vector<int> spot(172, 69);  // (344, 138) at half size: in both once r1c5 moves down
  EXPECT_EQ(Canvas()[static_cast<std::size_t>(spot.Y * width + spot.X)], kRect);

  // The circle goes onto r2c5 (as a tool moves it), then to the first place of "back".
  CControl* circle = layers->FindControlById(L"r1c5");
  circle->SetPosition(344, 145);
  ASSERT_TRUE(tree->MoveNode(circle->GetTreeNode(), backLayer->GetTreeNode(), nullptr));
  EXPECT_EQ(Rows(backLayer->GetTreeNode()).substr(0, 16), L"r1c5 r2c0 r2c1 r");
  EXPECT_EQ(backLayer->GetControls().front().get(), circle);
  ASSERT_EQ(circle->GetKeyStateCount(), 2);
  EXPECT_EQ(dynamic_cast<const q5::le::CControlState&>(*circle->GetKeyStates()[1]).GetPosition(), Vec(344, 145));
  EXPECT_EQ(Canvas()[static_cast<std::size_t>(spot.Y * width + spot.X)], kCircle) << "on top of its new layer";

  // A member out of its group: after the group's last member.
  ASSERT_TRUE(tree->MoveNode(NodeOf(L"r0c1"), mainLayer->GetTreeNode(), NodeOf(L"group 1")));
  EXPECT_EQ(Rows(layersRoot).substr(0, 40), L"main [group 1 [r0c0 r0c2] r0c1 r0c3 r0c4");
  EXPECT_EQ(Ids(*mainLayer).substr(0, 31), L"group 1 r0c0 r0c2 r0c1 r0c3 r0c");
  EXPECT_EQ(layers->FindControlById(L"r0c1")->GetGroup(), nullptr);

  // Selecting a member selects the group's members; the saved selection replaces them by its own.
  Click(NodeOf(L"r0c2"));
  EXPECT_EQ(SelectedRows(), L"r0c0 r0c2");
  Click(selections.front()->GetTreeNode());
  EXPECT_EQ(SelectedRows(), L"r0c1 r0c5 r2c6 pair");
  EXPECT_TRUE(layers->FindControlById(L"r2c6")->IsSelected());

  // Stored, read back and built again: the same tree and the same picture.
  const std::wstring rows = Rows(tree->GetRoot());
  const std::vector<std::uint32_t> pixels = Canvas();
  const std::string document = Store();
  q5::le::CLevelData stored;
  ASSERT_TRUE(stored.LoadContent(document.data(), document.size()));
  Unbuild();
  EXPECT_EQ(Rows(tree->GetRoot()), L"Layers Paths Selections");
  Build(stored.GetContent());
  EXPECT_EQ(Rows(tree->GetRoot()), rows);
  EXPECT_EQ(Canvas(), pixels);
  EXPECT_EQ(Canvas()[static_cast<std::size_t>(spot.Y * width + spot.X)], kCircle);
  EXPECT_EQ(layers->GetLayers()[1]->GetFrames().size(), 2u);
  EXPECT_EQ(layers->FindControlById(L"r1c5")->GetKeyStateCount(), 2);
  ASSERT_EQ(selections.size(), 1u);
  q5::le::Selection again;
  selections.front()->ToRecord(again);
  EXPECT_EQ(again.objectIds, (std::vector<std::wstring>{L"r0c5", L"r2c6", L"r0c1"}));
  EXPECT_EQ(stored.GetContent().SaveDocument(), document) << "a second store writes the same";
}

}  // namespace
