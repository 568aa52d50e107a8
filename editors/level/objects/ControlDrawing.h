#pragma once
// The drawing the image-bearing controls (brick, image, special object) share: the picture in the
// control's space scaled to its size, lit by the level's light and then by every light control in
// list order with one accumulated colour, and the white selection outline. A scale that cannot be
// inverted (a picture or a control of width or height 0) draws no picture and reaches no light:
// such a control shows its outline only.
//
// Main thread only.

#include <functional>
#include <vector>

#include "editors/level/objects/Control.h"
#include "game/level/Light.h"

namespace wz::graphics {
class CImage;
class CRenderer;
}  // namespace wz::graphics

namespace q5::le {

// The level light's pass, then each light control's, on an image drawn with the inverse transform
// `inverse`; what they added together.
q5::LightAccumulator LightPicture(wz::graphics::CRenderer& renderer, const wz::graphics::CImage& image,
                                  const wz::misc::Matrix<float>& inverse, float factor, const LightControlsT& lights,
                                  const q5::CLight* levelLight);

// The scale that stretches a picture of width w and height h over `size`; (0, 0), which draws
// nothing, for a picture without area.
wz::misc::Vector<float> StretchScale(const wz::misc::Vector<float>& size, float w, float h);

// Whether a scale maps the picture onto a non-empty area (finite, no axis 0).
bool IsDrawableScale(const wz::misc::Vector<float>& scale);

// Draws the control: its transform; inside, its colour and the scale, then the picture (none for
// null) lit, then `inScaledSpace` (may be empty); the outline through `outline` (lines between
// consecutive points, in local coordinates) when the control is selected. The renderer's state is
// restored.
void DrawPictureControl(wz::graphics::CRenderer& renderer, const CControl& control,
                        const wz::graphics::CImage* picture, const wz::misc::Vector<float>& scale, float lightFactor,
                        const LightControlsT& lights, const q5::CLight* levelLight,
                        const std::function<void()>& inScaledSpace,
                        const std::vector<wz::misc::Vector<float>>& outline);

// (0, 0), (w, 0), (w, h), (0, h), (0, 0).
std::vector<wz::misc::Vector<float>> RectangleOutline(const wz::misc::Vector<float>& size);

// Lines between consecutive points in opaque white.
void DrawOutline(wz::graphics::CRenderer& renderer, const std::vector<wz::misc::Vector<float>>& points);

}  // namespace q5::le
