#pragma once
// A plain backdrop for the harness programs and the frame benchmark (the game itself opens on its
// load window): the virtual screen as a dark field with its outline, its diagonals and a circle
// about its centre. Main thread, inside a scene.

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

void DrawStartupFrame(wz::graphics::CRenderer* renderer);

}  // namespace q5
