#include "framework/gui/GuiHost.h"

namespace wz::gui {

namespace {
IGuiHost* g_Host = nullptr;
}

IGuiHost* GetGuiHost() { return g_Host; }

void SetGuiHost(IGuiHost* host) { g_Host = host; }

}  // namespace wz::gui
