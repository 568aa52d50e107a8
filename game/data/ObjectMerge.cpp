/*
 * Merges up to five object lists into one sequence of visitor calls by repeatedly taking the front
 * object with the smallest layer. Nothing is sorted here: each list keeps its own order, so the
 * calls rise by layer only if each list already does.
 */
#include "game/data/ObjectMerge.h"

#include <cstddef>
#include <cstdint>

namespace q5::le {

void MergeByLayer(const ObjectSet& objects, const std::vector<ObjectGroup>* groups, IObjectMergeVisitor& visitor) {
  // The order of these values breaks ties: the comparison below is strict, so at an equal layer a
  // group comes before a brick and an image comes last.
  enum Source { kGroups, kBricks, kLights, kSpecial, kImages, kSources };
  const std::size_t sizes[kSources] = {groups ? groups->size() : 0, objects.bricks.size(), objects.lights.size(),
                                       objects.specialObjects.size(), objects.images.size()};
  std::size_t next[kSources] = {};
  // Layers compare as unsigned: a brick layer of -1 becomes 4294967295 and goes after the
  // non-negative ones.
  auto layerAt = [&](int source) -> std::uint32_t {
    const std::size_t i = next[source];
    switch (source) {
      case kGroups: return static_cast<std::uint32_t>((*groups)[i].layer);
      case kBricks: return static_cast<std::uint32_t>(objects.bricks[i].layer);
      case kLights: return static_cast<std::uint32_t>(objects.lights[i].layer);
      case kSpecial: return static_cast<std::uint32_t>(objects.specialObjects[i].layer);
      default: return static_cast<std::uint32_t>(objects.images[i].layer);
    }
  };
  for (;;) {
    int best = -1;
    std::uint32_t bestLayer = 0;
    for (int source = 0; source < kSources; ++source) {
      if (next[source] >= sizes[source]) continue;
      const std::uint32_t layer = layerAt(source);
      if (best < 0 || layer < bestLayer) {
        best = source;
        bestLayer = layer;
      }
    }
    if (best < 0) return;
    const std::size_t i = next[best]++;
    switch (best) {
      case kGroups: visitor.OnGroup((*groups)[i]); break;
      case kBricks: visitor.OnBrick(objects.bricks[i]); break;
      case kLights: visitor.OnLight(objects.lights[i]); break;
      case kSpecial: visitor.OnSpecialObject(objects.specialObjects[i]); break;
      default: visitor.OnImage(objects.images[i]); break;
    }
  }
}

}  // namespace q5::le
