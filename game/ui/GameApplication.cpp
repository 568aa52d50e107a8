/*
 * Holds the published application in an atomic pointer without owning it; storing null withdraws
 * it.
 */
#include "game/ui/GameApplication.h"

#include <atomic>

namespace q5 {

namespace {
std::atomic<IGameApplication*> g_GameApplication{nullptr};
}

IGameApplication* GetGameApplication() { return g_GameApplication.load(); }

void SetGameApplication(IGameApplication* application) { g_GameApplication.store(application); }

}  // namespace q5
