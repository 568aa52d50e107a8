/*
 * Keeps one static map from a level's address to its services, held as plain pointers it does not
 * own.
 */
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

std::map<const CLevel*, ILevelServices*>& Registry() {
  static std::map<const CLevel*, ILevelServices*> registry;
  return registry;
}

}  // namespace

ILevelServices* ILevelServices::Of(const CLevel* level) {
  if (!level) return nullptr;
  auto found = Registry().find(level);
  return found == Registry().end() ? nullptr : found->second;
}

void ILevelServices::RegisterServices(const CLevel* level) { Registry()[level] = this; }

// An entry since taken over by another services object for the same address stays.
void ILevelServices::UnregisterServices(const CLevel* level) {
  auto found = Registry().find(level);
  if (found != Registry().end() && found->second == this) Registry().erase(found);
}

}  // namespace q5
