#pragma once
// A point light placed in a level (or carried by a ball, bonus or gem): a level object at layer 400
// that lights the images of the objects around it within its outer radius, fully within its inner
// radius, and can move and change colour by its key states. Drawn only as a small cross in its
// colour when the "debug_render" setting is on.
//
// Main thread only.

#include <boost/intrusive_ptr.hpp>

#include "game/level/AnimatedObject.h"
#include "game/level/LevelObject.h"
#include "game/level/Light.h"

namespace q5 {

namespace le {
struct Light;
}

class CPointLight : public CLevelObject, public CAnimatedObject, public CLight {
 public:
  // No level yet; the animation runs on the "animation_timer" timer.
  CPointLight();
  ~CPointLight() override;

  // Copies colour, position, radii and id from the record and hands its key states and path (found
  // by name in the level, which must be set) to the animated part.
  void InitFromRecord(const le::Light& record);

  wz::misc::Vector<float> GetPos() const override { return m_Position; }
  void SetPosPair(const wz::misc::Vector<float>& position) override { m_Position = position; }
  const CLight* AsLight() const override { return this; }
  float GetInnerRadius() const { return m_InnerRadius; }
  float GetOuterRadius() const { return m_OuterRadius; }
  void SetRadii(float inner, float outer) {
    m_InnerRadius = inner;
    m_OuterRadius = outer;
  }

  // The animation, then the effects (UpdateAll: Update advances the animation).
  void UpdateWithAnimation();
  void Update() override;
  // The debug cross.
  void Render(wz::graphics::CRenderer* renderer) override;
  void DebugDraw(wz::graphics::CRenderer* renderer) const override;
  // Position from the path or the free positions, colour channel by channel; size and angle of the
  // key states play no part.
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;
  void Illuminate(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image,
                  const wz::misc::Matrix<float>& transform, float strength, const wz::graphics::CAnimatedTexture* glow,
                  LightAccumulator* accumulator) const override;

 private:
  float m_InnerRadius = 0.0f;
  float m_OuterRadius = 0.0f;
  wz::misc::Vector<float> m_Position;
};

using CPointLightPtrT = boost::intrusive_ptr<CPointLight>;

}  // namespace q5
