#pragma once
// Declares the "wz.graphics" table for scripts: colours, fonts, the renderer, surfaces, textures
// (plain and animated), images, and a few free helpers (GetLog, RenderRect, LoadParticles).
// RegisterGraphicsBindings runs right after "wz.core", whose resource manager and application
// hand out these classes.
//
// Guards the scripts cannot get around: a nil renderer draws nothing; an image or particle system
// whose texture has been removed draws nothing and reports no texture; the renderer's drawing
// works on a const renderer, nothing that changes its state does.

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterGraphicsBindings(sbind::CHost& host);

}  // namespace wz::bindings
