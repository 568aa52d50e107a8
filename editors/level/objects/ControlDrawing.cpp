/*
 * Draws a control's picture inside two nested renderer states: the outer one holds the control's
 * rotation and translation, the inner one adds its tint and the stretch to its size. The picture
 * goes down first and the lights are then drawn over it, placed with the inverse of those two
 * transforms. The outline comes after the inner state is popped, so its points are in unscaled
 * control units.
 */
#include "editors/level/objects/ControlDrawing.h"

#include <cmath>

#include "editors/level/objects/LightControl.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"

namespace q5::le {

using Vec = wz::misc::Vector<float>;

q5::LightAccumulator LightPicture(wz::graphics::CRenderer& renderer, const wz::graphics::CImage& image,
                                  const wz::misc::Matrix<float>& inverse, float factor, const LightControlsT& lights,
                                  const q5::CLight* levelLight) {
  q5::LightAccumulator accumulated;
  if (levelLight) levelLight->Illuminate(&renderer, image, inverse, factor, nullptr, &accumulated);
  for (const CLightControlPtrT& light : lights)
    if (light) light->LightImage(renderer, image, inverse, factor, &accumulated);
  return accumulated;
}

Vec StretchScale(const Vec& size, float w, float h) {
  // The negated comparisons also catch NaN, and the zero scale returned here is the one
  // IsDrawableScale turns down. A 200 x 50 control over a 100 x 100 picture gets (2, 0.5).
  if (!(w > 0.0f) || !(h > 0.0f)) return Vec(0.0f, 0.0f);
  return Vec(size.X / w, size.Y / h);
}

bool IsDrawableScale(const Vec& scale) {
  return std::isfinite(scale.X) && std::isfinite(scale.Y) && scale.X != 0.0f && scale.Y != 0.0f;
}

void DrawPictureControl(wz::graphics::CRenderer& renderer, const CControl& control,
                        const wz::graphics::CImage* picture, const Vec& scale, float lightFactor,
                        const LightControlsT& lights, const q5::CLight* levelLight,
                        const std::function<void()>& inScaledSpace, const std::vector<Vec>& outline) {
  renderer.PushState();
  const wz::misc::Matrix<float> transform = control.GetTransform();
  renderer.ApplyMatrix(transform);
  if (picture && IsDrawableScale(scale)) {
    renderer.PushState();
    wz::graphics::Color color = renderer.GetColor();
    color.Modulate(control.GetColor());
    renderer.SetColor(color);
    const wz::misc::Matrix<float> scaling = wz::misc::MatrixScale(scale.X, scale.Y);
    renderer.ApplyMatrix(scaling);
    // Only the control's own two matrices are inverted, not the transform the renderer already
    // had. A scale of 0 on either axis would leave nothing to invert, hence the check above.
    const wz::misc::Matrix<float> inverse = wz::misc::MatrixInvert(scaling.Multiply(transform));
    picture->Draw(&renderer);
    LightPicture(renderer, *picture, inverse, lightFactor, lights, levelLight);
    if (inScaledSpace) inScaledSpace();
    renderer.PopState();
  }
  if (control.IsSelected()) DrawOutline(renderer, outline);
  renderer.PopState();
}

std::vector<Vec> RectangleOutline(const Vec& size) {
  return {Vec(0.0f, 0.0f), Vec(size.X, 0.0f), Vec(size.X, size.Y), Vec(0.0f, size.Y), Vec(0.0f, 0.0f)};
}

void DrawOutline(wz::graphics::CRenderer& renderer, const std::vector<Vec>& points) {
  const wz::graphics::Color white(255, 255, 255, 255);
  // Starting at 1 lets an empty or one-point list draw nothing.
  for (std::size_t i = 1; i < points.size(); ++i) renderer.RenderLine(points[i - 1], points[i], white);
}

}  // namespace q5::le
