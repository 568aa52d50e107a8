/*
 * Paints one still picture sized from the renderer's source resolution, which is read anew on each
 * call, so nothing is kept between frames.
 */
#include "app/StartupFrame.h"

#include "framework/graphics/Renderer.h"

namespace q5 {

namespace {
const wz::graphics::Color kField{16, 32, 64};
const wz::graphics::Color kLines{200, 200, 200};
}  // namespace

void DrawStartupFrame(wz::graphics::CRenderer* renderer) {
  const float w = static_cast<float>(renderer->GetSourceResolution().X);
  const float h = static_cast<float>(renderer->GetSourceResolution().Y);
  // Filled first: it covers the whole virtual screen and would paint over lines drawn before it.
  renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, w, h)), kField);
  // Lines through pixel centres: the outline runs along the outermost pixels.
  const float l = 0.5f, t = 0.5f, r = w - 0.5f, b = h - 0.5f;
  renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, t), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(r, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, b), wz::misc::Vector<float>(l, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(l, b), wz::misc::Vector<float>(l, t), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(l, t), wz::misc::Vector<float>(r, b), kLines);
  renderer->RenderLine(wz::misc::Vector<float>(r, t), wz::misc::Vector<float>(l, b), kLines);
  // The radius follows the height alone: at 640 by 480 the centre is (320, 240) and the radius
  // 160, which leaves 80 above and below.
  wz::graphics::RenderCircle(renderer, w / 2.0f, h / 2.0f, h / 3.0f, 64, kLines);
}

}  // namespace q5
