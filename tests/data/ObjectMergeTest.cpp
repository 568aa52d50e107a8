/*
 * Checks that MergeByLayer visits the objects of several lists as one sequence, comparing only the
 * front entry of each list. The tests fill an ObjectSet, and a group list where wanted, with ids
 * that name source and index; Recorder turns the callbacks into strings to compare with the
 * expected order.
 */
#include "game/data/ObjectMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace q5::le;

class Recorder : public IObjectMergeVisitor {
 public:
  void OnGroup(const ObjectGroup& g) override { order.push_back("g:" + Name(g.Id)); }
  void OnBrick(const Brick& b) override { order.push_back("b:" + Name(b.Id)); }
  void OnLight(const Light& l) override { order.push_back("l:" + Name(l.Id)); }
  void OnSpecialObject(const CSpecialObject& s) override { order.push_back("s:" + Name(s.Id)); }
  void OnImage(const Image& i) override { order.push_back("i:" + Name(i.Id)); }
  std::vector<std::string> order;

 private:
  // Narrows character by character, which is enough for the ASCII ids made here.
  static std::string Name(const std::wstring& id) { return std::string(id.begin(), id.end()); }
};

template <class Record>
Record Make(const wchar_t* id, int layer) {
  Record r;
  r.Id = id;
  r.layer = layer;
  return r;
}

struct Case {
  const char* what;
  // Each number is one object's layer and its position gives the id: bricks {3, 1} are b0 on layer
  // 3 and b1 on layer 1.
  std::vector<int> groups, bricks, lights, specials, images;
  std::vector<std::string> expected;
};

TEST(ObjectMergeTest, MakesObjectsInLayerOrderWithTheSourcePriorityAmongEquals) {
  // In the negative row, -1 as a 32-bit unsigned value is 4294967295, so l0 on layer 7 goes before
  // b0, and b1 on layer 0 still waits behind b0.
  const Case cases[] = {
      {"equal layers: group, brick, light, special object, image", {5}, {5}, {5}, {5}, {5},
       {"g:g0", "b:b0", "l:l0", "s:s0", "i:i0"}},
      {"smallest front entry first", {}, {3, 1}, {2}, {}, {0},
       {"i:i0", "l:l0", "b:b0", "b:b1"}},  // a source is read in its own order: b1 waits for b0
      {"negative layers compare unsigned: made last", {}, {-1, 0}, {7}, {}, {},
       {"l:l0", "b:b0", "b:b1"}},
      {"used-up sources never win", {}, {}, {}, {1, 2}, {0},
       {"i:i0", "s:s0", "s:s1"}},
      {"nothing", {}, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    ObjectSet set;
    std::vector<ObjectGroup> groups;
    auto id = [](const char* prefix, std::size_t i) { return std::wstring(prefix, prefix + 1) + std::to_wstring(i); };
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      groups.emplace_back();
      groups.back().Id = id("g", i);
      groups.back().layer = c.groups[i];
    }
    for (std::size_t i = 0; i < c.bricks.size(); ++i) set.bricks.push_back(Make<Brick>(id("b", i).c_str(), c.bricks[i]));
    for (std::size_t i = 0; i < c.lights.size(); ++i) set.lights.push_back(Make<Light>(id("l", i).c_str(), c.lights[i]));
    for (std::size_t i = 0; i < c.specials.size(); ++i)
      set.specialObjects.push_back(Make<CSpecialObject>(id("s", i).c_str(), c.specials[i]));
    for (std::size_t i = 0; i < c.images.size(); ++i) set.images.push_back(Make<Image>(id("i", i).c_str(), c.images[i]));
    Recorder recorder;
    // The pointer is non-null even when the group list is empty; the next test covers null.
    MergeByLayer(set, &groups, recorder);
    EXPECT_EQ(recorder.order, c.expected) << c.what;
  }
}

TEST(ObjectMergeTest, WithoutAGroupSourceOnlyTheFourListsAreRead) {
  ObjectSet set;
  set.bricks.push_back(Make<Brick>(L"b0", 2));
  set.images.push_back(Make<Image>(L"i0", 1));
  Recorder recorder;
  // Bricks win ties against images, so i0 comes first only through its lower layer, 1 against 2.
  MergeByLayer(set, nullptr, recorder);
  EXPECT_EQ(recorder.order, (std::vector<std::string>{"i:i0", "b:b0"}));
}

}  // namespace
