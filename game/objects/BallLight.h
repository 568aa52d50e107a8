#pragma once
// The point light a ball carries, as the ball drives it: radii, colour and position. The level's
// point light (with its lighting passes) belongs to the level's drawing, above the objects, so
// the level installs a maker for it; without one a ball gets a plain light record that holds the
// same values and that no lighting pass reads (tools and tests without a level).
//
// Main thread only.

#include <boost/intrusive_ptr.hpp>

#include "framework/base/Color.h"
#include "game/level/LevelObject.h"

namespace q5 {

class IBallLight {
 public:
  // The level object the level lists as a light.
  virtual CLevelObject& GetLightObject() = 0;
  virtual void SetBallLightRadii(float inner, float outer) = 0;
  virtual float GetBallLightInnerRadius() const = 0;
  virtual float GetBallLightOuterRadius() const = 0;
  virtual void SetBallLightColor(const wz::graphics::Color& colour) = 0;
  virtual wz::graphics::Color GetBallLightColor() const = 0;

 protected:
  ~IBallLight() = default;
};

// A new light for a ball: a level object that is also an IBallLight.
using BallLightMaker = CLevelObjectPtrT (*)();
// Null puts the plain light record back.
void SetBallLightMaker(BallLightMaker maker);
CLevelObjectPtrT MakeBallLight();

// The plain light record.
class CBallLightRecord : public CLevelObject, public IBallLight {
 public:
  CBallLightRecord() : CLevelObject(nullptr) {}

  CLevelObject& GetLightObject() override { return *this; }
  void SetBallLightRadii(float inner, float outer) override {
    m_Inner = inner;
    m_Outer = outer;
  }
  float GetBallLightInnerRadius() const override { return m_Inner; }
  float GetBallLightOuterRadius() const override { return m_Outer; }
  void SetBallLightColor(const wz::graphics::Color& colour) override { m_Color = colour; }
  wz::graphics::Color GetBallLightColor() const override { return m_Color; }
  wz::misc::Vector<float> GetPos() const override { return m_Position; }
  void SetPosPair(const wz::misc::Vector<float>& position) override { m_Position = position; }

 private:
  float m_Inner = 0.0f;
  float m_Outer = 0.0f;
  wz::graphics::Color m_Color{0, 0, 0, 0};
  wz::misc::Vector<float> m_Position;
};

}  // namespace q5
