/*
 * Moves a ball by keeping a stored velocity and its length in step and passing a scaled form of it
 * to one or two physics bodies. Update raises the speed through SetSpeed; SetSpeed and
 * SetDirection rewrite the stored velocity, and ApplyVelocity adds boost and factor on the way to
 * the body. RaiseFlag and ClearFlag act on changed bits only and keep the second body and the
 * brick rules in line with the flags. LoadTemplate, or Clone for a copy, supplies the default
 * texture, light colour and descriptions that later calls fall back on.
 */
#include "game/objects/Ball.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/Difficulty.h"
#include "game/level/AnimationXml.h"
#include "game/level/PhysicsManager.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Brick.h"
#include "game/objects/LevelServices.h"
#include "game/objects/ParticleEffect.h"

using wz::misc::Matrix;
using wz::misc::Vector;

namespace q5 {

namespace {

const wchar_t* const g_BallSizeNames[CBall::kSizeCount] = {L"tiny", L"small", L"medium", L"big", L"giant"};

// Per size: the cap of the texture's animation factor, filled by the first ball made.
std::vector<float>& AnimationLimits() {
  // One list shared by all balls, in the order of g_BallSizeNames, so that a size index is also an
  // index here.
  static std::vector<float> limits;
  return limits;
}

// A ball that ignores bricks needs a rule for both groups, 3 and 7; IgnoreBricks sets rule 2 to
// start ignoring and rule 0 to end it.
constexpr int kBrickGroup = 3;
constexpr int kIgnoringBrickGroup = 7;
constexpr int kRuleRemove = 0;
constexpr int kRuleIgnore = 2;

const wz::core::CSettingsGroup& BallConstants() { return wz::core::GetConstants().GetChild(L"ball"); }

wz::core::CTimer* GroupTimer(const wchar_t* name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

// Leaves out untouched when the value is absent, so the member initialisers serve as defaults,
// such as 1000 for m_RotationTime.
void ReadBallConstant(const wchar_t* key, float& out) {
  const wz::core::CSettingsGroup& element = BallConstants().GetChild(key);
  if (element.IsValue(L"value")) out = ReadFloatAttribute(element, L"value");
}

// A copy of the element (an empty group for none found).
wz::core::SettingsGroupPtrT CopyOf(const wz::core::CSettingsGroup& element) {
  wz::core::SettingsGroupPtrT copy(new wz::core::CSettingsGroup());
  element.CopyTo(*copy);
  return copy;
}

// The flag belongs to the caller and is never reset, so each flag lets one message through per
// run, however often a bad constant is met.
void LogOnce(bool& logged, const wchar_t* text) {
  if (logged) return;
  logged = true;
  wz::core::GetScriptLog()->LogString(30, text);
}

// The length of v, also where its squared length would leave the floats.
float Length(const Vector<float>& v) { return std::hypot(v.X, v.Y); }

bool g_DiameterLogged = false;
bool g_MediumLogged = false;

}  // namespace

CBall::CBall(CLevel* level)
    : CLevelObject(level),
      m_Body(this),
      m_ImageOrientation(wz::misc::MatrixIdentity()),
      m_ParticleSystem(new CCompositeParticleSystem()) {
  // Without the parent timer none is attached here; Update then takes a frame delta of 0 and only
  // the speed limits can change the speed.
  if (wz::core::CTimer* parent = GroupTimer(L"bonus_main_timer")) m_AccelerationTimer = parent->AttachTimer(L"");
  m_Light = MakeBallLight();
  // The same object seen through its light interface. m_Light keeps it alive, and later calls use
  // the raw pointer without a null test, so MakeBallLight has to return an object that implements
  // IBallLight.
  m_LightControl = dynamic_cast<IBallLight*>(m_Light.get());
  SetLayer(200);
  m_Body.SetSphere(50.0f);
  m_Body.RaiseFlag(CPhysicsBody::FlagUndamped);
  m_Body.SetPhysicalState(CPhysicsBody::PhysicalNoRotation);
  m_Body.SetGroup(4);
  // An absent mass constant leaves the body's own mass (the body refuses a mass of 0).
  const float mass = GetSizeMass(m_SizeIndex);
  if (mass > 0.0f) m_Body.SetMass(mass);
  if (ILevelServices* services = ILevelServices::Of(level)) services->AddLight(m_Light);
  m_Acceleration = GetDifficultyConstant(L"ball_acceleration");
  m_MaxSpeed = GetDifficultyConstant(L"ball_max_speed");
  m_MinSpeed = GetDifficultyConstant(L"ball_min_speed");
  ReadBallConstant(L"ball_texture_full_rotation_time", m_RotationTime);
  ReadBallConstant(L"stop_ball_full_rotation_time", m_StoppedRotationTime);
  ReadBallConstant(L"anim_k_mult", m_AnimationKMultiplier);
  ReadBallConstant(L"anim_k_incres", m_AnimationKIncrement);
  std::vector<float>& limits = AnimationLimits();
  // Must come after m_RotationTime is read, since the caps are built from it. A limit of 2 with a
  // rotation time of 500 gives 2 * 500 / 1000 = 1; a size without an entry counts as limit 1.
  if (limits.empty()) {
    const wz::core::CSettingsGroup& bySize = BallConstants().GetChild(L"anim_k_max_limit_by_size");
    for (const wchar_t* name : g_BallSizeNames) {
      const float limit = bySize.IsValue(name) ? ReadFloatAttribute(bySize, name) : 1.0f;
      limits.push_back(limit * m_RotationTime / 1000.0f);
    }
  }
}

CBall::~CBall() {
  // Effects leave first, while the whole object is there to hand things over to its level.
  RemoveAllEffects();
  // The level was handed the light as well, so letting go of m_Light need not end it; the dead
  // mark shows that the light is finished along with its ball.
  if (GetLevel() && m_Light) m_Light->SetDead(true);
}

bool CBall::LoadTemplate(const wz::core::CSettingsGroup& element) {
  m_Image.SetTexture(element.GetValue(L"image"), true);
  m_Image.SetAnimationK(0.1f);
  m_Image.ReparentTimer(GroupTimer(L"visual_effects_timer"));
  // Kept as the texture that SetImage falls back on when given null.
  m_DefaultTexture = m_Image.GetTexture();
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_FlareTexture = resources ? resources->GetTexture(element.GetValue(L"flare_image")) : nullptr;
  m_Velocity = ReadVectorAttribute(element, L"vel");
  // Set directly, not through SetSpeed: that would scale the velocity by the ratio to the old
  // m_Speed, about 3.16 on a new ball, and give a wrong length.
  m_Speed = Length(m_Velocity);
  ApplyVelocity(m_Velocity.X, m_Velocity.Y);
  const Vector<float> position = ReadVectorAttribute(element, L"pos");
  SetPos(position.X, position.Y);
  SetLightCircles(ReadFloatAttribute(element, L"light_inner_circle"),
                  ReadFloatAttribute(element, L"light_outer_circle"));
  m_DefaultLightColor = wz::graphics::Color::FromString(element.GetValue(L"light_color"));
  m_LightControl->SetBallLightColor(m_DefaultLightColor);
  const wz::core::CSettingsGroup& effects = wz::core::GetEffectsSettings();
  m_ParticleDescription =
      CopyOf(effects.GetChildByAttribute(L"composite_particle", L"id", element.GetValue(L"trail_effect")));
  m_SparkDescription = CopyOf(effects.GetChildByAttribute(L"effect", L"id", element.GetValue(L"spark_effect")));
  // The trail description must be stored before this call, which falls back on it for null.
  // SetSize likewise follows SetLightCircles, because a resize recomputes the light radii from the
  // circles.
  SetParticles(nullptr);
  SetSize(2, true);
  return true;
}

const char* CBall::GetTypeKey() const { return GetBallTypeKey(); }

Vector<float> CBall::GetPos() const { return m_Body.GetPosition(); }

void CBall::SetPos(float x, float y) {
  m_Body.SetPosition(x, y, false);
  if (m_SecondBody) m_SecondBody->SetPosition(x, y, false);
}

float CBall::GetSpeed() const { return m_Speed; }

Vector<float> CBall::GetDirection() const {
  const float length = Length(m_Velocity);
  if (length < 0.0001f) return Vector<float>();
  return m_Velocity * (1.0f / length);
}

void CBall::SetDirection(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    wz::core::LogPrintA(wz::core::GetScriptLog(), wz::core::LogWarning,
                        "Ball direction (%f, %f) is not finite: the ball keeps its own", static_cast<double>(x),
                        static_cast<double>(y));
    return;
  }
  // The length without squaring: the squares of large components are not finite.
  const float given = std::hypot(x, y);
  if (given < 0.1f) return;
  // Given (3, 4) the length is 5 and the unit vector (0.6, 0.8); at speed 100 the stored velocity
  // becomes (60, 80).
  const Vector<float> unit(x / given, y / given);
  m_Velocity = unit * m_Speed;
  ApplyStoredVelocity();
  // At speed 0 the velocity has no direction: the image faces the direction given.
  m_ImageOrientation = Matrix<float>(unit.Y, -unit.X, 0.0f, unit.X, unit.Y, 0.0f, 0.0f, 0.0f, 1.0f);
}

void CBall::SetSpeed(float speed) {
  if (!std::isfinite(speed)) {
    wz::core::LogPrintA(wz::core::GetScriptLog(), wz::core::LogWarning,
                        "Ball speed %f is not finite: the ball keeps its own", static_cast<double>(speed));
    return;
  }
  // A speed of 0 also wipes the direction from the velocity, so the next speed set starts the ball
  // along the x axis. Above the threshold the direction survives: (60, 80) at speed 100, set to
  // 50, becomes (30, 40).
  if (m_Speed * m_Speed > 0.1f) {
    Vector<float> scaled = m_Velocity * (speed / m_Speed);
    // A large ratio of speeds may leave the floats where the velocity itself would not.
    if (!std::isfinite(scaled.X) || !std::isfinite(scaled.Y)) scaled = GetDirection() * speed;
    m_Velocity = scaled;
  } else {
    m_Velocity = Vector<float>(speed, 0.0f);
  }
  // A negative speed reverses the velocity; m_Speed holds the length, so the two still agree.
  m_Speed = std::fabs(speed);
  ApplyStoredVelocity();
}

void CBall::ApplyStoredVelocity() {
  // Returning early loses nothing, as m_Velocity already holds the new value: Update passes it on
  // through SetSpeed, and clearing BallFlagStopped applies it directly.
  if (CPhysicsManager::Instance().IsSimulating() || m_Body.IsStatic()) return;
  ApplyVelocity(m_Velocity.X, m_Velocity.Y);
}

void CBall::ApplyVelocity(float x, float y) {
  float factor = 1.0f;
  const float length = std::hypot(x, y);
  // Velocity (30, 40) has length 50; a boost of 25 gives the factor 75 / 50 = 1.5, so the body
  // gets (45, 60) at velocity factor 1. m_Velocity is left alone, otherwise the boost would pile
  // up from frame to frame.
  if (m_SpeedBoost > 0.001f && length > 0.01f) factor = (length + m_SpeedBoost) / length;
  const float k = m_VelocityFactor * factor;
  m_Body.SetVelocity(x * k, y * k);
  if (m_SecondBody && HasFlag(BallFlagPassBricks)) m_SecondBody->SetVelocity(x * k, y * k);
}

void CBall::Update() {
  const Vector<float> position = m_Body.GetPosition();
  if (HasFlag(BallFlagStopped)) {
    SetImageAnimationK(m_StoppedRotationTime / 1000.0f);
  } else {
    ILevelServices* services = ILevelServices::Of(GetLevel());
    const wz::core::CTimer* timer = m_AccelerationTimer.Get();
    const float delta = timer ? timer->GetFrameDelta() : 0.0f;
    // An acceleration of 10 and a frame delta of 20 add 10 * 20 / 1000 = 0.2 to the speed.
    float speed = GetSpeed() + m_Acceleration * delta / 1000.0f;
    // A ball already at the cap passes it again in the next frame while it accelerates, so
    // ApplyBallLimits has to bear repeated calls.
    if (m_MaxSpeed < speed) {
      speed = m_MaxSpeed;
      if (services) services->ApplyBallLimits();
    }
    // Tested last, so the minimum wins if the two limits ever cross.
    if (m_MinSpeed > speed) speed = m_MinSpeed;
    SetSpeed(speed);
    const float diameter = GetDiameter();
    // With a level height of 600 and a diameter of 50 the ball is lost once its y exceeds 600 + 25
    // + 2 = 627. The rest of the update still runs for the dead ball.
    if (services && position.Y > services->GetRect().Height + diameter / 2.0f + 2.0f) {
      SetDead(true);
      CPositionalSound::Instance().PlayAt(BallConstants().GetChild(L"sounds").GetValue(L"lose"), position);
    }
    // Speed over circumference is the number of turns of a rolling ball: 314 / (50 * 3.14) = 2.
    // With a rotation time of 1000, multiplier 1 and increment 0 the factor is 2, before the cap
    // for the size.
    SetImageAnimationK(speed / (diameter * 3.14f) * (m_RotationTime / 1000.0f) * m_AnimationKMultiplier +
                       m_AnimationKIncrement);
  }
  DropFinishedBallEffects();
  m_Light->SetPosPair(position);
  // The main body can bounce where the trigger copy does not, so the copy is put back onto it in
  // each update.
  if (m_SecondBody) m_SecondBody->SetPosition(position.X, position.Y, false);
  m_ParticleSystem->SetPosition(GetPos());
  m_ParticleSystem->Update();
}

void CBall::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  if (!HasFlag(BallFlagNoParticles)) m_ParticleSystem->Render(renderer);
  if (HasFlag(BallFlagInvisible)) return;
  const Vector<int> size = m_Image.GetTextureSize();
  // Without a usable texture the scale below would divide by zero.
  if (size.X <= 0 || size.Y <= 0) return;
  const float d = GetDiameter();
  Matrix<float> world;
  m_Body.GetTransform(world);
  // Applied from left to right: scale the texture to the diameter, move its centre to the origin,
  // turn it, move it back, then place it in the world. A texture 100 wide on a ball of 50 is
  // scaled by 0.5 and shifted by 25 each way; without the shifts it would turn about its corner.
  const Matrix<float> m = wz::misc::MatrixScale(d / static_cast<float>(size.X), d / static_cast<float>(size.Y)) *
                          wz::misc::MatrixTranslation(-d / 2.0f, -d / 2.0f) * m_ImageOrientation *
                          wz::misc::MatrixTranslation(d / 2.0f, d / 2.0f) * world;
  renderer->PushState();
  renderer->ApplyMatrix(m);
  m_Image.Draw(renderer);
  renderer->PopState();
}

void CBall::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const Vector<int> size = m_Image.GetTextureSize();
  if (size.X <= 0 || size.Y <= 0) return;
  const float d = GetDiameter();
  Matrix<float> world;
  m_Body.GetTransform(world);
  // Leaves out m_ImageOrientation, so the shadow does not turn with the ball's direction.
  const Matrix<float> m = wz::misc::MatrixScale(d / static_cast<float>(size.X), d / static_cast<float>(size.Y)) * world;
  renderer->PushState();
  renderer->ApplyMatrix(m);
  DrawImageShadow(renderer, m_Image, m);
  renderer->PopState();
}

void CBall::OnRemove() {
  if (ILevelServices* services = ILevelServices::Of(GetLevel())) {
    // A copy is handed over because the ball goes on using its own system. Its emission is paused
    // before the level gets it, so the trail can run out without new particles.
    CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*m_ParticleSystem));
    copy->PauseEmission(true);
    copy->HideStaticSystems(true);
    copy->SetLayer(GetLayer());
    services->AddParticleSystem(copy);
  }
  m_ParticleSystem->RestartAll();
}

const wchar_t* CBall::GetSizeName(int index) {
  return index >= 0 && index < kSizeCount ? g_BallSizeNames[index] : L"";
}

float CBall::GetSizeValue(int index) {
  if (index < 0 || index >= kSizeCount) return 0.0f;
  return ReadFloatAttribute(BallConstants().GetChild(L"sizes"), g_BallSizeNames[index]);
}

float CBall::GetSizeMass(int index) {
  if (index < 0 || index >= kSizeCount) return 0.0f;
  return ReadFloatAttribute(BallConstants().GetChild(L"mass"), g_BallSizeNames[index]);
}

// Without apply only the index changes: the body keeps its diameter, yet the cap in
// SetImageAnimationK already follows the new size. The mass is not touched in either case; callers
// set it with SetMass.
void CBall::SetSize(int index, bool apply) {
  if (index < 0 || index >= kSizeCount) {
    wz::core::LogPrintA(wz::core::GetScriptLog(), 30, "Ball size %d is not one of the five sizes", index);
    return;
  }
  m_SizeIndex = index;
  if (apply) SetDiameter(GetSizeValue(index));
}

void CBall::SetDiameter(float diameter) {
  // The negated comparison also refuses NaN, and isfinite refuses infinity. Update divides by the
  // diameter, so 0 must not reach the body.
  if (!(diameter > 0.0f) || !std::isfinite(diameter)) {
    LogOnce(g_DiameterLogged, L"Ball size constant missing or not above 0: the ball keeps its diameter");
    return;
  }
  m_Body.Resize(Vector<float>(diameter, diameter));
  if (m_SecondBody) m_SecondBody->Resize(Vector<float>(diameter, diameter));
  UpdateLightRadius();
}

void CBall::SetLightCircles(float inner, float outer) {
  m_LightInnerCircle = inner;
  m_LightOuterCircle = outer;
}

void CBall::UpdateLightRadius() {
  const float diameter = GetDiameter();
  const float medium = GetSizeValue(2);
  float scale = 1.0f;
  if (medium > 0.0f) {
    scale = diameter / medium;
  } else {
    LogOnce(g_MediumLogged, L"Ball size \"medium\" missing or not above 0: light circles unscaled");
  }
  // With diameter 100 and medium 50 the scale is 2: circles of 10 and 30 give radii of 100 + 20 =
  // 120 and 100 + 60 = 160. The max below keeps the outer radius from falling under the inner one.
  const float inner = diameter + m_LightInnerCircle * scale;
  const float outer = diameter + m_LightOuterCircle * scale;
  m_LightControl->SetBallLightRadii(inner, std::max(inner, outer));
}

void CBall::SetLightColor(const wz::graphics::Color& colour) {
  const bool zero = colour.r == 0 && colour.g == 0 && colour.b == 0 && colour.a == 0;
  m_LightControl->SetBallLightColor(zero ? m_DefaultLightColor : colour);
}

wz::graphics::Color CBall::GetLightColor() const { return m_LightControl->GetBallLightColor(); }

void CBall::SetImage(const wz::graphics::CAnimatedTexture* texture) {
  m_Image.SetTexture(texture ? texture : m_DefaultTexture, false);
  // Moves the image from the timer chosen in LoadTemplate to this one, also when null brings back
  // the default texture.
  m_Image.ReparentTimer(GroupTimer(L"bonus_main_timer"));
}

void CBall::SetImageAnimationK(float factor) {
  const std::vector<float>& limits = AnimationLimits();
  const std::size_t index = static_cast<std::size_t>(m_SizeIndex);
  if (index < limits.size()) factor = std::min(factor, limits[index]);
  m_Image.SetAnimationK(factor);
}

void CBall::SetParticles(const wz::core::CSettingsGroup* description) {
  if (!description) description = m_ParticleDescription.get();
  if (description) m_ParticleSystem->Load(*description);
  // Position and timers are set again after each load, so that a new trail starts at the ball and
  // runs on the effects timer.
  m_ParticleSystem->SetPosition(GetPos());
  m_ParticleSystem->AttachTimers(GroupTimer(L"visual_effects_timer"));
}

void CBall::SetParticleScale(float factor) { m_ParticleSystem->SetSizeScale(factor); }

void CBall::PauseParticleEmission(bool pause) { m_ParticleSystem->PauseEmission(pause); }

void CBall::PauseTrailEmission(bool pause) { m_ParticleSystem->PauseWorldEmission(pause); }

bool CBall::AddBallEffect(const CBallEffectPtrT& effect) {
  // The effect list decides first; an effect it refuses never enters the typed list and so gets no
  // collision calls.
  if (!effect || !AddEffect(effect)) return false;
  m_BallEffects.push_back(effect);
  return true;
}

void CBall::DropFinishedBallEffects() {
  m_BallEffects.remove_if([](const CBallEffectPtrT& effect) { return effect->IsFinished(); });
}

void CBall::OnBrickContact(CBrick* brick, const Vector<float>& point, const Vector<float>& normal) {
  DropFinishedBallEffects();
  // A hook may add or finish effects of this ball: the walk goes over the list as it was.
  const std::vector<CBallEffectPtrT> effects(m_BallEffects.begin(), m_BallEffects.end());
  for (const CBallEffectPtrT& effect : effects) effect->OnBallCollision(brick, point);
  // Tested after the hooks, so effects learn of the contact even when bricks are passed, and a
  // flag changed by a hook already counts for this contact.
  if (HasFlag(BallFlagPassBricks) || !brick) return;
  // Chosen before Hit, so the sound matches the brick as it was when touched.
  const std::wstring sound = brick->IsHardSideHit(point) ? brick->GetInvulnerableSound() : brick->GetCollisionSound();
  CPositionalSound::Instance().PlayAt(sound, point);
  if (!HasFlag(BallFlagNoBrickHit)) brick->Hit(point);
  SpawnSparks(point, normal);
}

void CBall::SpawnSparks(const Vector<float>& point, const Vector<float>& normal) {
  // CopyOf returns a group even when no effect was found, so the null test alone would not catch a
  // missing description.
  if (!m_SparkDescription || m_SparkDescription->GetId().empty()) return;
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  CParticleEffectPtrT sparks(new CParticleEffect());
  sparks->Load(*m_SparkDescription);
  sparks->SetPos(point);
  // Built like the image orientation in SetDirection: a normal of (0, 1) leaves the sparks
  // unturned.
  sparks->SetOrientation(Matrix<float>(normal.Y, -normal.X, 0.0f, normal.X, normal.Y, 0.0f, 0.0f, 0.0f, 1.0f));
  services->AddLevelEffect(sparks);
}

// The rules belong to one body, so the main and the second body each need their own call.
void CBall::IgnoreBricks(CPhysicsBody& body, bool ignore) {
  CPhysicsManager& physics = CPhysicsManager::Instance();
  const int mode = ignore ? kRuleIgnore : kRuleRemove;
  physics.SetBodyGroupRule(&body, kBrickGroup, mode);
  physics.SetBodyGroupRule(&body, kIgnoringBrickGroup, mode);
}

// Bits already set are skipped, so raising a flag twice does not rebuild the second body. Flags
// are not counted: one ClearFlag ends a flag however often it was raised. Bits are handled from
// the lowest up, so with 18 (2 and 16) the ball is already stopped when the second body is made.
void CBall::RaiseFlag(int bits) {
  for (unsigned i = 0; i < 32; ++i) {
    const int bit = static_cast<int>(1u << i);
    if (!(bits & bit) || (m_Flags & bit)) continue;
    m_Flags |= bit;
    switch (bit) {
      case BallFlagStopped:
        // Only the body's velocity is zeroed; m_Velocity stays, so that ClearFlag can send the
        // ball on as before.
        m_Body.SetVelocity(0.0f, 0.0f);
        m_Body.RaiseFlag(CPhysicsBody::FlagStatic);
        if (m_SecondBody) {
          m_SecondBody->SetVelocity(0.0f, 0.0f);
          m_SecondBody->RaiseFlag(CPhysicsBody::FlagStatic);
        }
        break;
      case BallFlagIgnoreBricks:
        if (m_SecondBody) IgnoreBricks(*m_SecondBody, true);
        IgnoreBricks(m_Body, true);
        break;
      case BallFlagPassBricks:
        // The trigger copy goes on sensing bricks while the main body ignores them and still
        // collides with other things. Flags raised earlier had no second body to act on, so
        // Stopped and IgnoreBricks are applied to the new one here.
        m_SecondBody.reset(new CPhysicsBody(this));
        m_SecondBody->CopyFrom(this, m_Body);
        m_SecondBody->RaiseFlag(CPhysicsBody::FlagTrigger);
        if (HasFlag(BallFlagStopped)) m_SecondBody->RaiseFlag(CPhysicsBody::FlagStatic);
        if (HasFlag(BallFlagIgnoreBricks)) IgnoreBricks(*m_SecondBody, true);
        IgnoreBricks(m_Body, true);
        break;
      default:
        break;
    }
  }
}

void CBall::ClearFlag(int bits) {
  for (unsigned i = 0; i < 32; ++i) {
    const int bit = static_cast<int>(1u << i);
    if (!(bits & bit) || !(m_Flags & bit)) continue;
    m_Flags &= ~bit;
    switch (bit) {
      case BallFlagStopped:
        m_Body.ClearFlag(CPhysicsBody::FlagStatic);
        if (m_SecondBody) m_SecondBody->ClearFlag(CPhysicsBody::FlagStatic);
        ApplyVelocity(m_Velocity.X, m_Velocity.Y);
        break;
      case BallFlagIgnoreBricks:
        if (m_SecondBody) IgnoreBricks(*m_SecondBody, false);
        // Either flag makes the main body ignore bricks, so the rule is lifted only when neither
        // is left. Clearing 48 (16 and 32) handles 16 first and keeps the rule because 32 is still
        // set; the pass for 32 then lifts it.
        if (!HasFlag(BallFlagPassBricks)) IgnoreBricks(m_Body, false);
        break;
      case BallFlagPassBricks:
        m_SecondBody.reset();
        if (!HasFlag(BallFlagIgnoreBricks)) IgnoreBricks(m_Body, false);
        break;
      default:
        break;
    }
  }
}

CBallPtrT CBall::Clone() const {
  // The constructor gives the clone its own light, already added to the level, and its own
  // acceleration timer; the clone itself is not added to the level here.
  CBallPtrT ball(new CBall(GetLevel()));
  ball->m_DefaultTexture = m_DefaultTexture;
  ball->m_Image = m_Image;
  ball->m_Body.CopyFrom(ball.get(), m_Body);
  ball->m_Speed = m_Speed;
  ball->m_Velocity = m_Velocity;
  ball->m_VelocityFactor = m_VelocityFactor;
  ball->m_SizeIndex = m_SizeIndex;
  ball->m_FlareTexture = m_FlareTexture;
  ball->m_LightInnerCircle = m_LightInnerCircle;
  ball->m_LightOuterCircle = m_LightOuterCircle;
  ball->m_DefaultLightColor = m_DefaultLightColor;
  // Goes past SetLightColor, which would swap an all-zero colour for the default.
  ball->m_LightControl->SetBallLightColor(GetLightColor());
  ball->m_ParticleDescription = m_ParticleDescription;
  ball->m_SparkDescription = m_SparkDescription;
  const std::vector<CBallEffectPtrT> effects(m_BallEffects.begin(), m_BallEffects.end());
  for (const CBallEffectPtrT& effect : effects) ball->AddBallEffect(effect->Clone());
  ball->UpdateLightRadius();
  // Replaces the system after the effects are added, so the clone's trail matches the source
  // whatever the effects did to it. Emission is switched on again in case the source had it
  // paused.
  ball->m_ParticleSystem = new CCompositeParticleSystem(*m_ParticleSystem);
  ball->m_ParticleSystem->PauseEmission(false);
  ball->m_ParticleSystem->PauseWorldEmission(false);
  // Runs after the effects, which may have changed flags while being added; raising or clearing
  // each bit makes the clone's flags equal to the source's.
  for (unsigned i = 0; i < 32; ++i) {
    const int bit = static_cast<int>(1u << i);
    if (HasFlag(bit)) {
      ball->RaiseFlag(bit);
    } else {
      ball->ClearFlag(bit);
    }
  }
  // For a stopped source this also hands the copied velocity to the clone's body, so the clone
  // moves off at once.
  ball->ClearFlag(BallFlagStopped);
  return ball;
}

}  // namespace q5
