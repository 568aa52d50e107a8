// The level's draw list against a plain model: each insertion walks the list to the first object
// whose layer is equal or greater, each removal takes every entry of the object. Thousands of
// seeded random insertions (objects added twice among them), removals (of absent objects among
// them) and resets, compared after each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

class Drawn : public CRenderable {
 public:
  explicit Drawn(std::int32_t layer) { SetLayer(layer); }
  ~Drawn() = default;
};

using Model = std::list<CRenderable*>;

void ModelInsert(Model& model, CRenderable* object) {
  const std::int32_t layer = object->GetLayer();
  model.insert(std::find_if(model.begin(), model.end(),
                            [layer](const CRenderable* other) { return other->GetLayer() >= layer; }),
               object);
}

class LevelDrawList : public ObjectScene {
 protected:
  CPlayer player;
};

TEST_F(LevelDrawList, AddingAndRemovingFollowTheWalkingModel) {
  const struct {
    const char* name;
    unsigned seed;
    int objects;
    int layers;  // layers drawn from -layers / 2 .. layers / 2
    int steps;
  } cases[] = {
      {"few layers, many objects", 1u, 60, 3, 4000},
      {"many layers, few objects", 2u, 12, 40, 4000},
      {"one layer", 3u, 30, 1, 3000},
      {"wide layers", 4u, 80, 1000, 4000},
  };
  for (const auto& c : cases) {
    std::mt19937 random(c.seed);
    std::vector<std::unique_ptr<Drawn>> objects;
    for (int i = 0; i < c.objects; ++i)
      objects.push_back(std::make_unique<Drawn>(static_cast<std::int32_t>(random() % c.layers) - c.layers / 2));
    CLevel level(player, false);
    Model model;
    for (int step = 0; step < c.steps; ++step) {
      CRenderable* object = objects[random() % objects.size()].get();
      const unsigned what = random() % 100;
      if (what < 55) {
        level.InsertByLayer(object);
        ModelInsert(model, object);
      } else if (what < 99) {
        level.RemoveFromDrawList(object);
        model.remove(object);
      } else {
        level.Reset();
        model.clear();
      }
      ASSERT_EQ(level.GetDrawList(), model) << c.name << ", step " << step;
    }
    // Emptied one object at a time, the list still follows.
    for (const auto& object : objects) {
      level.RemoveFromDrawList(object.get());
      model.remove(object.get());
      ASSERT_EQ(level.GetDrawList(), model) << c.name << ", emptying";
    }
    level.InsertByLayer(objects.front().get());
    EXPECT_EQ(level.GetDrawList(), Model{objects.front().get()}) << c.name << ", after emptying";
  }
}

}  // namespace
}  // namespace q5::test
