// Hands the level's scripts the explosion kind: their "AddExplosion" makes one with an empty
// name and puts it at the point they give.

#include "game/kinds/level/ExplosionEffect.h"
#include "game/play/LevelScriptInterface.h"

namespace q5 {
namespace {

boost::intrusive_ptr<CEffect> MakeExplosion() { return boost::intrusive_ptr<CEffect>(new CExplosionEffect(std::wstring())); }

void PlaceExplosion(CEffect& effect, float x, float y) {
  static_cast<CExplosionEffect&>(effect).SetPos(wz::misc::Vector<float>(x, y));
}

const bool g_Registered = [] {
  LevelExplosionKind kind;
  kind.make = &MakeExplosion;
  kind.place = &PlaceExplosion;
  SetLevelExplosionKind(kind);
  return true;
}();

}  // namespace
}  // namespace q5
