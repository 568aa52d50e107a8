// A kind that only registers itself: nothing in the test program refers to this file, so it
// reaches the program only because its library is linked whole.

#include "game/effects/Effect.h"
#include "game/effects/EffectsFactory.h"

namespace {

class CLinkedOnlyEffect : public q5::CEffect {
 public:
  explicit CLinkedOnlyEffect(const std::wstring& name) : CEffect(name) {}
};

const q5::CEffectKindRegistrar<CLinkedOnlyEffect> registrar(L"test_linked_only_effect");

}  // namespace
