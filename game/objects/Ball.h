#pragma once
// The ball: a physics sphere (group 4, undamped, non-rotating) whose speed is managed by the game
// rather than the solver. Per frame it speeds up towards the difficulty's cap, turns its texture
// at a rate tied to speed, drags its light and particle trail along, and is removed once below
// the level. Hitting a brick runs its ball effects first, then sound, damage and sparks.
//
// The velocity is stored; it reaches the body at once unless the physics step is open (the
// report turns balls inside the fetch) or the body is static, and otherwise at the next Update.
// Ball effects are listed twice: in the effect list and in a typed list the ball walks for
// collisions and clones.
//
// Main thread only.

#include <list>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"
#include "game/objects/BallEffect.h"
#include "game/objects/BallLight.h"
#include "game/objects/CompositeParticleSystem.h"

namespace wz::graphics {
class CAnimatedTexture;
}

namespace q5 {

class CBrick;
class CBall;
using CBallPtrT = boost::intrusive_ptr<CBall>;

class CBall : public CLevelObject {
 public:
  enum BallFlag : int {
    BallFlagInvisible = 1,
    BallFlagStopped = 2,
    BallFlagNoBrickHit = 4,
    BallFlagNoParticles = 8,
    BallFlagPassBricks = 16,
    BallFlagIgnoreBricks = 32,
  };
  static constexpr int kSizeCount = 5;

  // Layer 200, a sphere of diameter 50 of the "medium" size's mass, an acceleration timer under
  // "bonus_main_timer", a light (added to the level when one is given) and the speed constants.
  explicit CBall(CLevel* level);
  ~CBall() override;

  // The "ball_template" element: image, flare, velocity, position, light, trail and sparks, then
  // the "medium" size. True.
  bool LoadTemplate(const wz::core::CSettingsGroup& element);

  const char* GetTypeKey() const override;
  // Acceleration, the lose test, the texture's spin, the light and the trail.
  void Update() override;
  // The trail, then the image (each unless its flag hides it).
  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // Hands a fading copy of the trail to the level and restarts the own one.
  void OnRemove() override;

  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  // Moves the body, and the second body while bricks are passed.
  void SetPos(float x, float y);
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }

  // Keeps the speed; ignored when x² + y² is below 0.01, refused (logged) when x or y is not
  // finite. Turns the image to face the direction.
  void SetDirection(float x, float y);
  // Rescales the velocity to the speed; from a squared speed of 0.1 or less it becomes (speed, 0).
  // A speed that is not finite is refused (logged).
  void SetSpeed(float speed);
  float GetSpeed() const;
  const wz::misc::Vector<float>& GetVel() const { return m_Velocity; }
  // The unit velocity; (0, 0) below length 0.0001.
  wz::misc::Vector<float> GetDirection() const;
  // The body's velocity: (x, y) times the velocity factor, lengthened by the speed boost.
  void ApplyVelocity(float x, float y);
  // Multiplies the velocity given to the body (the level's end slows balls to a stop).
  void SetVelocityFactor(float factor) { m_VelocityFactor = factor; }
  float GetVelocityFactor() const { return m_VelocityFactor; }
  // Added to the body's speed along the velocity; 0 for a value not above 0.
  void SetSpeedBoost(float value) { m_SpeedBoost = value > 0.0f ? value : 0.0f; }
  float GetSpeedBoost() const { return m_SpeedBoost; }

  // Sizes 0..4 ("tiny" ... "giant"); with apply, the body takes the size's diameter. An index
  // outside 0..4 is refused (logged); a size whose diameter constant is not above 0 keeps the
  // current diameter (logged once).
  void SetSize(int index, bool apply);
  int GetSizeIndex() const { return m_SizeIndex; }
  void SetDiameter(float diameter);
  float GetDiameter() const { return m_Body.GetSize().X; }
  void SetMass(float mass) { m_Body.SetMass(mass); }
  float GetMass() const { return m_Body.GetMass(); }
  // Constants > "ball" > "sizes" / "mass", attribute named after the size; 0 when absent or for
  // an index outside 0..4.
  static float GetSizeValue(int index);
  static float GetSizeMass(int index);
  static const wchar_t* GetSizeName(int index);

  void RaiseFlag(int bit);
  void ClearFlag(int bit);
  // True when any bit of the mask is set.
  bool HasFlag(int mask) const { return (m_Flags & mask) != 0; }

  // Null means the default texture (the template's "image").
  void SetImage(const wz::graphics::CAnimatedTexture* texture);
  // Capped at the animation limit of the current size.
  void SetImageAnimationK(float factor);
  const wz::graphics::CImage& GetImage() const { return m_Image; }
  const wz::misc::Matrix<float>& GetImageOrientation() const { return m_ImageOrientation; }
  // An all-zero colour means the default (the template's "light_color").
  void SetLightColor(const wz::graphics::Color& colour);
  wz::graphics::Color GetLightColor() const;
  const wz::graphics::Color& GetDefaultLightColor() const { return m_DefaultLightColor; }
  void SetLightCircles(float inner, float outer);
  // Light radii: the diameter plus each circle scaled by diameter / the "medium" diameter.
  void UpdateLightRadius();
  IBallLight& GetLight() { return *m_LightControl; }
  const CLevelObjectPtrT& GetLightObject() const { return m_Light; }
  // Null means the template's trail description.
  void SetParticles(const wz::core::CSettingsGroup* description);
  void SetParticleScale(float factor);
  void PauseParticleEmission(bool pause);
  // True stops the trail's world systems emitting; false lets them emit again.
  virtual void PauseTrailEmission(bool pause);
  CCompositeParticleSystem& GetParticleSystem() { return *m_ParticleSystem; }

  // Listed in the effect list and the typed list; false when the effect list refuses it.
  bool AddBallEffect(const CBallEffectPtrT& effect);
  const std::list<CBallEffectPtrT>& GetBallEffects() const { return m_BallEffects; }

  // The ball touched a brick at the point: the effects' hooks; unless bricks are passed, the
  // brick's sound, the hit (unless flag 4) and the sparks.
  virtual void OnBrickContact(CBrick* brick, const wz::misc::Vector<float>& point,
                              const wz::misc::Vector<float>& normal);
  // A particle effect of the template's sparks at the point, turned by the normal, added to the
  // level; nothing without a spark description.
  virtual void SpawnSparks(const wz::misc::Vector<float>& point, const wz::misc::Vector<float>& normal);

  // A new ball for the same level with this one's look, body, speed, size, effects and flags
  // (never stopped, no speed boost).
  CBallPtrT Clone() const;

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }
  // The trigger copy of the body while bricks are passed (flag 16); null otherwise.
  CPhysicsBody* GetSecondBody() const { return m_SecondBody.get(); }
  // The timer whose frame delta drives the acceleration.
  wz::core::CTimer* GetAccelerationTimer() { return m_AccelerationTimer.Get(); }

 private:
  void ApplyStoredVelocity();
  void IgnoreBricks(CPhysicsBody& body, bool ignore);
  void DropFinishedBallEffects();

  wz::graphics::CImage m_Image;
  CPhysicsBody m_Body;
  // The speed itself, not its square: a large speed squared would leave the floats.
  float m_Speed = 3.16227766f;  // the square root of 10
  wz::misc::Vector<float> m_Velocity;
  wz::misc::Matrix<float> m_ImageOrientation;
  int m_SizeIndex = 2;
  std::unique_ptr<CPhysicsBody> m_SecondBody;
  std::list<CBallEffectPtrT> m_BallEffects;
  CLevelObjectPtrT m_Light;
  IBallLight* m_LightControl = nullptr;
  float m_LightInnerCircle = 0.0f;
  float m_LightOuterCircle = 0.0f;
  CCompositeParticleSystemPtrT m_ParticleSystem;
  wz::graphics::Color m_DefaultLightColor{0, 0, 0, 0};
  const wz::graphics::CAnimatedTexture* m_DefaultTexture = nullptr;
  const wz::graphics::CAnimatedTexture* m_FlareTexture = nullptr;
  // Copies of the template's descriptions; shared by clones, never changed.
  wz::core::SettingsGroupPtrT m_ParticleDescription;
  wz::core::SettingsGroupPtrT m_SparkDescription;
  float m_VelocityFactor = 1.0f;
  float m_SpeedBoost = 0.0f;
  int m_Flags = 0;
  wz::core::CTimerWrapper m_AccelerationTimer;
  float m_Acceleration = 0.0f;
  float m_MaxSpeed = 0.0f;
  float m_MinSpeed = 0.0f;
  float m_RotationTime = 1000.0f;
  float m_StoppedRotationTime = 500.0f;
  float m_AnimationKMultiplier = 1.0f;
  float m_AnimationKIncrement = 0.0f;
};

}  // namespace q5
