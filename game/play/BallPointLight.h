#pragma once
// The level's point light as a ball's light: the ball sets its radii, colour and position, and
// the level lights images with it like any point light. The level installs the maker, so balls
// made for a level carry one.
//
// Main thread only.

#include "game/objects/BallLight.h"
#include "game/play/PointLight.h"

namespace q5 {

class CBallPointLight : public CPointLight, public IBallLight {
 public:
  CLevelObject& GetLightObject() override { return *this; }
  void SetBallLightRadii(float inner, float outer) override { SetRadii(inner, outer); }
  float GetBallLightInnerRadius() const override { return GetInnerRadius(); }
  float GetBallLightOuterRadius() const override { return GetOuterRadius(); }
  void SetBallLightColor(const wz::graphics::Color& colour) override { SetColor(colour); }
  wz::graphics::Color GetBallLightColor() const override { return GetColor(); }
};

// Makes every ball's light a CBallPointLight from now on.
void InstallBallPointLights();

}  // namespace q5
