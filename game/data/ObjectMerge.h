#pragma once
// The order in which a level makes the objects of one layer record (or of one group). Each of
// the five sources (groups, bricks, lights, special objects, images) is consumed in its own
// order, and at every step the front entry with the lowest layer across all sources is made
// next. Layers compare as unsigned 32-bit numbers, so a negative layer is made after every
// non-negative one; among equal layers the source first in the order above wins.
//
// Main thread only.

#include <vector>

#include "game/data/LevelData.h"

namespace q5::le {

// Hears each object of the merge in making order.
class IObjectMergeVisitor {
 public:
  virtual void OnGroup(const ObjectGroup& group) = 0;
  virtual void OnBrick(const Brick& brick) = 0;
  virtual void OnLight(const Light& light) = 0;
  virtual void OnSpecialObject(const CSpecialObject& object) = 0;
  virtual void OnImage(const Image& image) = 0;

 protected:
  ~IObjectMergeVisitor() = default;
};

// Walks `objects` and, when given, `groups` in merge order.
void MergeByLayer(const ObjectSet& objects, const std::vector<ObjectGroup>* groups, IObjectMergeVisitor& visitor);

}  // namespace q5::le
