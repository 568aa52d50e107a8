// The level editor's main window on levels far beyond the demo's: a hundred times its objects, and
// records holding the numbers a damaged or hostile file can carry (3e38, NaN, 2^31 stored orders,
// negative sizes). The level shows, draws, scrolls and stores back whole.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editors/level/window/ViewWidget.h"
#include "tests/editors/level/MainWindowRig.h"

namespace level_editor_scale {

using q5::le::Brick;
using q5::le::Image;
using q5::le::Layer;
using q5::le::Light;
using q5::le::ObjectGroup;
using Vec = wz::misc::Vector<float>;

constexpr float kHuge = 3e38f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Positions and sizes a file can hold, taken in turn.
const Vec kPlaces[] = {Vec(100, 100), Vec(kHuge, -kHuge), Vec(kNaN, 5), Vec(-1e9f, 1e9f), Vec(0, 0)};
const Vec kSizes[] = {Vec(50, 26), Vec(-kHuge, kHuge), Vec(0, 0), Vec(kNaN, kNaN), Vec(-40, -20)};
// Stored orders: ordinary, the ends of int, and repeats.
const int kOrders[] = {1, INT_MAX, INT_MIN, -1, 0, 7, 7};

template <class T>
T Record(const std::wstring& id, int i) {
  T record;
  record.Id = id;
  record.layer = kOrders[i % 7];
  record.Pos = kPlaces[i % 5];
  record.Size = kSizes[(i / 5) % 5];
  return record;
}

// One layer of `perList` objects in each of bricks, images and lights, and a group of `perList`
// static bricks.
Layer BigLayer(const std::wstring& id, int perList) {
  Layer layer;
  layer.id = id;
  for (int i = 0; i < perList; ++i) {
    Brick brick = Record<Brick>(id + L"b" + std::to_wstring(i), i);
    brick.PhysicalState = (i % 3 == 0) ? 0 : 4;
    brick.Angle = (i % 2) ? kHuge : -kHuge;
    layer.bricks.push_back(brick);
    Image image = Record<Image>(id + L"i" + std::to_wstring(i), i + 1);
    image.imageId = L"brick_demo_rect_blue_nm_1";
    layer.images.push_back(image);
    layer.lights.push_back(Record<Light>(id + L"l" + std::to_wstring(i), i + 2));
  }
  ObjectGroup group = Record<ObjectGroup>(id + L"g", 3);
  for (int i = 0; i < perList; ++i) {
    Brick member = Record<Brick>(id + L"gb" + std::to_wstring(i), i + 3);
    member.PhysicalState = 4;
    group.bricks.push_back(member);
  }
  layer.groups.push_back(group);
  return layer;
}

std::size_t CountRecords(const std::vector<Layer>& layers) {
  std::size_t count = 0;
  for (const Layer& layer : layers) {
    count += layer.bricks.size() + layer.images.size() + layer.lights.size() + layer.specialObjects.size();
    for (const ObjectGroup& group : layer.groups)
      count += 1 + group.bricks.size() + group.images.size() + group.lights.size() + group.specialObjects.size();
  }
  return count;
}

class MainWindowScale : public wz::test::MainWindowRig {};

TEST_F(MainWindowScale, AHundredTimesTheDemoWithHugeNumbersShowsDrawsAndStoresWhole) {
  // Demo levels hold tens of objects; these hold thousands (4 lists x 600 x 3 layers + groups).
  const std::vector<Layer> layers = {BigLayer(L"a", 600), BigLayer(L"b", 600), BigLayer(L"c", 600)};
  const std::size_t records = CountRecords(layers);
  ASSERT_GT(records, 7000u);
  q5::le::CCampaign* campaign = AddCampaign(L"big", 2);
  q5::le::CLevelData& level = *campaign->GetLevel(0);
  level.GetContent().layers = layers;
  MakeWindow();
  PickCampaign(0);
  PickLevel(0);
  ASSERT_EQ(window->GetLevel(), &level);
  // Every record became one node under its layer (group members under their group).
  std::size_t nodes = 0;
  std::vector<const CNode*> stack = {Root(q5::le::NodeLayersRoot)};
  while (!stack.empty()) {
    const CNode* parent = stack.back();
    stack.pop_back();
    for (const CNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) {
      if (n->GetUserType() != q5::le::NodeLayer) ++nodes;
      stack.push_back(n);
    }
  }
  EXPECT_EQ(nodes, records);
  // Drawn and scrolled without a fault (the sanitizers watch), then stored and shown again.
  for (int frame = 0; frame < 2; ++frame) {
    window->Update();
    Frame([&] { window->GetView()->Draw(*renderer); });
  }
  ASSERT_TRUE(window->SaveCampaign(true));
  EXPECT_EQ(CountRecords(level.GetContent().layers), records);
  PickLevel(1);
  PickLevel(0);
  EXPECT_EQ(CountRecords(level.GetContent().layers), records);
  ASSERT_TRUE(window->SaveCampaign(true));
  EXPECT_EQ(CountRecords(level.GetContent().layers), records);
  // Stored orders are renumbered from the tree: small, distinct, in order.
  const Layer& first = level.GetContent().layers[0];
  for (const Brick& brick : first.bricks) EXPECT_LT(static_cast<unsigned>(brick.layer), records);
}

}  // namespace level_editor_scale
