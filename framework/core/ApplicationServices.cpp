/*
 * Holds one process-wide atomic pointer, null until set; it is stored without taking ownership.
 */
#include "framework/core/ApplicationServices.h"

namespace wz::core {

namespace {
std::atomic<IApplicationServices*> g_Services{nullptr};
}

IApplicationServices* GetApplicationServices() { return g_Services.load(); }

void SetApplicationServices(IApplicationServices* services) { g_Services.store(services); }

}  // namespace wz::core
