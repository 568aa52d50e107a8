/*
 * Implements a brick: its physics body, hit points, picture, effects, scripts and death. A level
 * record enters through Load, which sets up the body and hit points and then shares LoadCommon for
 * animation, hooks, bonuses, flags and layer. Hits run from Hit through an optional strategy to
 * SetHp, which triggers the feedback or refreshes the picture and at 0 calls Kill. Kill marks the
 * brick dead at once but leaves the change of collision group to the next Update, and OnDestroyed
 * pays out the score, the destroy script and a bonus. Process-wide state holds the registry of
 * live bricks, the counter that keeps hook function names apart and a cached speed limit.
 */
#include "game/objects/Brick.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/data/ControlState.h"
#include "game/data/ControlStateBlend.h"
#include "game/data/LevelRecords.h"
#include "game/data/Player.h"
#include "game/level/AnimationXml.h"
#include "game/level/PhysicsManager.h"
#include "game/objects/AnimationTimer.h"
#include "game/objects/Ball.h"
#include "framework/graphics/Renderer.h"
#include "game/objects/Bonus.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/effects/EffectReaders.h"
#include "game/effects/EffectsFactory.h"
#include "game/objects/Board.h"
#include "game/objects/BrickDataEffect.h"
#include "game/effects/PhasingEffectData.h"
#include "game/objects/ParticleEffect.h"
#include "game/objects/LevelServices.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace q5 {

namespace {

// Never destroyed, like the other process-wide registries: a brick still held when static
// objects are destroyed at exit unregisters from a live set.
// Each brick carries the serial it was registered with, so that a brick made later at a freed
// address is never taken for the one that lived there.
std::map<const CBrick*, std::uint64_t>& Registry() {
  static auto* registry = new std::map<const CBrick*, std::uint64_t>();
  return *registry;
}
// Raised before use, so the first brick gets 1 and 0 stays free to mean "no such brick" in
// GetBrickSerial.
std::uint64_t g_LastBrickSerial = 0;

// Number built into the names of the Lua hook functions; the hooks of one brick share a number,
// and a brick without scripts uses none up.
int g_HookCounter = 0;

// Group rule modes of the physics manager.
constexpr int kRuleRemove = 0;
// A brick body carries this rule towards group 3 when its contacts with other bricks matter: it
// has a collision hook, or it is restrained and dies of the touch.
constexpr int kRuleNotify = 1;
constexpr int kRuleIgnore = 2;
constexpr int kBallGroup = 4;
// The normal group of a brick. It moves to group 7 while it ignores other bricks and to group 8 in
// the first Update after Kill.
constexpr int kBrickGroup = 3;
constexpr int kIgnoringBrickGroup = 7;
constexpr int kKilledBrickGroup = 8;

// Constants > "max_brick_velocity" "max_vel", read at the first update that needs it.
bool g_MaxVelocityRead = false;
// Zero means no limit: Update then leaves the velocity as it is.
float g_MaxVelocity = 0.0f;

}  // namespace

namespace HpStrategy {
namespace {

// Hits on the brick's hard side (the lower half in its own frame; for a triangle the band
// nearer its base) count apart: the brick dies at the last of them whatever its hit points, and
// the others only show the feedback. A negative count ignores every hit.
class CHardSideBrick : public CBrickHpStrategy {
 public:
  explicit CHardSideBrick(int hits) : m_Hits(hits) {}

  void Hit(CBrick& brick, const wz::misc::Vector<float>& point) override {
    if (m_Hits < 0) return;
    if (IsHardSideHit(brick, point)) {
      // With a count of 2, the first hard-side hit leaves 1 and shows the feedback; the second
      // leaves 0 and sets the hit points to 0, even if the brick still had 5.
      --m_Hits;
      if (m_Hits > 0)
        brick.TriggerFeedback();
      else
        brick.SetHp(0);
      return;
    }
    // A hit on the soft side costs one hit point, as for a brick without a strategy, and leaves
    // the hard-side count alone.
    brick.SetHp(brick.GetHp() - 1);
  }

  // Turns the offset from the centre back by the brick's rotation and looks at its Y alone, which
  // grows downwards. For an unrotated triangle 30 high the threshold is 30 / 6 = 5, so a point 4
  // below the centre is soft and one 5 below is hard; other shapes split at the centre line, which
  // itself counts as hard.
  bool IsHardSideHit(const CBrick& brick, const wz::misc::Vector<float>& point) const override {
    const wz::misc::Vector<float> centre = brick.GetPos();
    const wz::misc::Matrix<float> toBrick = wz::misc::MatrixInvert(brick.GetBody().GetOrientation());
    const float dx = point.X - centre.X, dy = point.Y - centre.Y;
    const float localY = dx * toBrick.m[1] + dy * toBrick.m[4];
    const float threshold = brick.GetShape() == CBrick::ShapeTriangle ? brick.GetSize().Y / 6.0f : 0.0f;
    return localY >= threshold;
  }

 private:
  int m_Hits;
};

}  // namespace
}  // namespace HpStrategy

std::shared_ptr<CBrickHpStrategy> MakeHardSideStrategy(int hits) {
  return std::make_shared<HpStrategy::CHardSideBrick>(hits);
}

// Starts as a 50 x 26 box in the brick group on layer 100; loading replaces the size and the
// layer. Registration happens here, so a brick counts as existing before it is loaded.
CBrick::CBrick(CLevel* level) : CLevelObject(level), CAnimatedObject(GetObjectAnimationTimer()), m_Body(this) {
  m_Body.SetBox(50.0f, 26.0f);
  m_Body.SetGroup(kBrickGroup);
  Registry()[this] = ++g_LastBrickSerial;
  SetLayer(100);
}

CBrick::~CBrick() {
  // Effects leave first, while the whole object is there to hand things over to its level.
  RemoveAllEffects();
  // A strategy someone else still holds must not reach the brick any more.
  if (m_Feedback) m_Feedback->DetachBrick();
  // Comes last, so the brick still counts as existing while its effects are being removed.
  Registry().erase(this);
}

const char* CBrick::GetTypeKey() const { return GetBrickTypeKey(); }

wz::misc::Vector<float> CBrick::GetPos() const { return m_Body.GetPosition(); }

void CBrick::SetPos(float x, float y) { m_Body.SetPosition(x, y, true); }

void CBrick::GetSize(float& width, float& height) const {
  const wz::misc::Vector<float> size = m_Body.GetSize();
  width = size.X;
  height = size.Y;
}

// Reads the angle back from the rotation matrix, so the result lies between -pi and pi: a brick
// set to 270 degrees reports about -90 degrees, in radians.
float CBrick::GetAngle() const {
  const wz::misc::Matrix<float> m = m_Body.GetOrientation();
  return std::atan2(m.m[1], m.m[0]);
}

void CBrick::SetRotationAngle(float angle) { m_Body.SetOrientation(wz::misc::MatrixRotation(angle)); }

// Takes degrees, while SetRotationAngle and GetAngle work in radians: 90 becomes about 1.571.
void CBrick::SetAngle(float degrees) { SetRotationAngle(degrees / 180.0f * 3.1415f); }

// Static is kept as a dynamic body with the static flag raised, and the other states clear that
// flag. GetPhysicalState asks the body whether it is static first, so callers still read back the
// static state they set.
void CBrick::SetPhysicalState(int state) {
  if (state == CPhysicsBody::PhysicalStatic) {
    m_Body.SetPhysicalState(CPhysicsBody::PhysicalDynamic);
    m_Body.RaiseFlag(CPhysicsBody::FlagStatic);
  } else {
    m_Body.SetPhysicalState(state);
    m_Body.ClearFlag(CPhysicsBody::FlagStatic);
  }
}

int CBrick::GetPhysicalState() const {
  return m_Body.IsStatic() ? static_cast<int>(CPhysicsBody::PhysicalStatic) : m_Body.GetPhysicalState();
}

void CBrick::AddImpulse(const wz::misc::Vector<float>& impulse) { m_Body.AddImpulseAtPos(impulse, GetPos()); }

void CBrick::AddForce(const wz::misc::Vector<float>& force) { m_Body.AddForceAtPos(force, GetPos()); }

void CBrick::AddImpulseAtPos(const wz::misc::Vector<float>& impulse, const wz::misc::Vector<float>& point) {
  m_Body.AddImpulseAtPos(impulse, point);
}

void CBrick::AddForceAtPos(const wz::misc::Vector<float>& force, const wz::misc::Vector<float>& point) {
  m_Body.AddForceAtPos(force, point);
}

// A restrained brick dies on touching a side. This sets the dead mark without going through Kill,
// so the hit points stay and no change of group is left pending.
void CBrick::OnSideContact() {
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
}

// The dead check comes before the restrained case, so a brick that dies of this very contact still
// runs its collision script once, while later contacts of the dead brick do nothing.
void CBrick::OnBrickContact(CBrick* other) {
  if (IsDead()) return;
  if (m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained) SetDead(true);
  RunBrickCollisionScript(other);
}

void CBrick::RunBallCollisionScript(CBall* ball) { StartHook(HookBallCollision, ball); }

void CBrick::RunBrickCollisionScript(CBrick* other) { StartHook(HookBrickCollision, other); }

// Asks the script host's CreateScript to start the named function with the brick and, for a
// collision, the other object. A hook without a name, or a level without services or host, makes
// this a no-op. The casts rely on the callers pairing the ball hook with a ball and the brick hook
// with a brick.
void CBrick::StartHook(Hook hook, CLevelObject* other) {
  const std::string& name = m_HookNames[hook];
  if (name.empty()) return;
  ILevelServices* services = ILevelServices::Of(GetLevel());
  wz::lua::CLua* host = services ? services->GetScriptRunnerHost() : nullptr;
  if (!host) return;
  // The scripts get counted pointers: a thread that waits may outlive the brick's stay in the
  // level, and the object must still be there when it resumes.
  const CBrickPtrT self(this);
  if (hook == HookDestroy) {
    sbind::CallLuaFunction(*host, "CreateScript", name.c_str(), self);
  } else if (hook == HookBallCollision) {
    sbind::CallLuaFunction(*host, "CreateScript", name.c_str(), self,
                           boost::intrusive_ptr<CBall>(static_cast<CBall*>(other)));
  } else {
    sbind::CallLuaFunction(*host, "CreateScript", name.c_str(), self, CBrickPtrT(static_cast<CBrick*>(other)));
  }
}

// Wraps each script text of the record in a global Lua function and stores its name for StartHook.
// If the counter stands at 4, a brick with a destroy and a ball script defines
// brick_script4_destroy and brick_script4_ballcoll, and the next scripted brick uses 5.
void CBrick::DefineHooks(const le::Brick& record) {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  wz::lua::CLua* lua = services ? services->GetLua() : nullptr;
  struct HookText {
    Hook hook;
    const char* suffix;
    const char* header;
  };
  // Defined in this order: destroy, brick collision, ball collision. The collision hooks wait
  // for the next thread pass, so their text never runs inside the physics step.
  const HookText hooks[] = {
      {HookDestroy, "_destroy", "(self)\n"},
      {HookBrickCollision, "_brickcoll", "(self, brick)\nWait(0)\n"},
      {HookBallCollision, "_ballcoll", "(self, ball)\nWait(0)\n"},
  };
  bool defined = false;
  for (const HookText& text : hooks) {
    const std::string& script = record.scripts[text.hook];
    if (script.empty()) continue;
    const std::string name = "brick_script" + std::to_string(g_HookCounter) + text.suffix;
    // Set before the text is compiled, so the number is used up even when the text fails and no
    // later brick shares it.
    defined = true;
    // The host has reported a text that does not compile; without a name the brick never asks
    // for the function that was not defined.
    if (lua && !lua->Run("function " + name + text.header + script + "\nend", name)) continue;
    m_HookNames[text.hook] = name;
  }
  if (defined) ++g_HookCounter;
}

// Sets the body's state from the record; a value outside the listed cases falls back to 0.
// LoadCommon and ChooseFeedbackStrategy read the state afterwards, so this has to run before them.
void CBrick::ApplyPhysicalState(const le::Brick& record) {
  switch (record.PhysicalState) {
    case CPhysicsBody::PhysicalRestrained:
      m_Body.SetRestraintDirection(record.restrainDirection);
      m_Body.SetPhysicalState(record.PhysicalState);
      break;
    case CPhysicsBody::PhysicalStatic:
      m_Body.SetPhysicalState(record.PhysicalState);
      m_Body.RaiseFlag(CPhysicsBody::FlagStatic);
      break;
    case 1:
    case 2:
      m_Body.SetPhysicalState(record.PhysicalState);
      break;
    default:
      m_Body.SetPhysicalState(0);
      break;
  }
}

bool CBrick::Load(const le::Brick& record) {
  if (record.Template) return InitFromTemplate(record);
  m_Id = record.Id;
  m_NarrowId.reset();
  m_Body.SetMass(record.Mass);
  m_Body.SetBox(record.Size.X, record.Size.Y);
  m_Body.SetPosition(record.Pos.X, record.Pos.Y, false);  // placed, not moved: a static body is there at once
  // An angle within 0.001 of zero is skipped, which leaves the body's orientation as it was.
  if (std::fabs(record.Angle) > 0.001f) SetRotationAngle(record.Angle);
  ApplyPhysicalState(record);
  m_KilledPending = false;
  m_Score = record.Score;
  SetHp(record.Hp);  // the flags are still clear: a record's 0 leaves the brick alive at 0
  m_Color = record.Color;
  m_LightCoefficient = record.LightK;
  LoadCommon(record);
  return true;
}

// Sets up a brick that takes shape, picture, sounds and feedback from its template. The order
// matters: the template is stored before SetHp, because UpdateImage picks the picture from it, and
// LoadCommon fills the bonuses before AddBonusMarker looks at them.
bool CBrick::InitFromTemplate(const le::Brick& record) {
  m_KilledPending = false;
  m_PhysicalBrick = false;
  m_Template = record.Template;
  if (!m_Template) {
    wz::core::GetScriptLog()->LogString(30, L"Brick without template!");
    return false;
  }
  m_Id = record.Id;
  m_NarrowId.reset();
  m_Body.SetMass(record.Mass);
  m_LightCoefficient = record.LightK;
  // Templates number their shapes from 0, bodies from 1.
  m_Body.SetShape(static_cast<int>(m_Template->GetShape()) + 1, record.Size);
  m_Body.SetPosition(record.Pos.X, record.Pos.Y, false);
  if (std::fabs(record.Angle) > 0.001f) SetRotationAngle(record.Angle);
  m_HpStrategy.reset();
  if (m_Template->GetFlags() & FlagHaveHardSide)
    m_HpStrategy = MakeHardSideStrategy(m_Template->GetHpFromHardSide());
  ApplyPhysicalState(record);
  m_Score = record.Score;
  // Runs before LoadCommon applies the record's flags, so the immortal flag cannot yet reject a
  // value of 0.
  SetHp(record.Hp);
  m_Color = record.Color;
  AddDecorations(record);
  // Every template has destruction data: an empty one when it names no effect, and a gem
  // template's gem decoration (already added above) when it names only that. Neither is a game
  // effect; asking the factory for them would log an error for every such brick.
  if (const auto data = m_Template->GetDestroyEffect();
      data && !data->GetId().empty() && data->GetType() != L"gem_brick_effect")
    SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(data->GetId()));
  LoadCommon(record);
  AddBonusMarker();
  // Chosen last, since the fallback for a template without a feedback id depends on the physical
  // state. It also means that the SetHp above runs before this load has picked its feedback.
  ChooseFeedbackStrategy();
  return true;
}

// Turns each effect entry of the record into an effect on the brick; null entries are skipped, and
// a type other than the two special ones becomes a plain CBrickDataEffect.
void CBrick::AddDecorations(const le::Brick& record) {
  for (const CBaseEffectDataPtrT& data : record.effects) {
    if (!data) continue;
    const std::wstring& type = data->GetType();
    CEffectPtrT effect;
    if (type == L"gem_brick_effect")
      effect = new CGemBrickEffect(data, std::wstring());
    else if (type == L"phasing_effect")
      effect = new CBrickPhasingEffect(data, std::wstring());
    else
      effect = new CBrickDataEffect(data, std::wstring());
    AddEffect(effect);
  }
}

namespace {
const wchar_t kScriptPhasing[] = L"brick_phasing_effect_from_script";
}  // namespace

// Replaces an earlier phasing started this way, so calls do not pile up. The fixed id given to the
// effect is what RemovePhasing finds it by; phasing that came with the record has an empty id and
// stays.
void CBrick::AddPhasing(int alpha, float period, float alphaChangeTime, float timeOffset) {
  RemovePhasing();
  boost::intrusive_ptr<CPhasingEffectData> data(new CPhasingEffectData(std::wstring(), std::wstring()));
  data->SetPeriod(period);
  data->SetAlphaChangeTime(alphaChangeTime);
  data->SetTimeOffset(timeOffset);
  data->SetAlpha(alpha);
  AddEffect(CEffectPtrT(new CBrickPhasingEffect(data, kScriptPhasing)));
}

void CBrick::RemovePhasing() {
  if (CEffect* phasing = FindEffect(kScriptPhasing)) RemoveEffect(phasing);
}

// The old strategy is detached first because someone else may share it and would otherwise go on
// reaching this brick. Setting the same strategy again must not detach it, hence the comparison.
void CBrick::SetFeedbackStrategy(const std::shared_ptr<CBrickFeedbackStrategy>& strategy) {
  if (m_Feedback && m_Feedback != strategy) m_Feedback->DetachBrick();
  m_Feedback = strategy;
}

// Drops the current feedback and picks a new one. Without a feedback id a brick that is not static
// gets the dead-time feedback and counts as physical. With an id, the first matching template
// decides by its type; an unknown id or type, or a missing timer, leaves the brick without
// feedback, and SetHp then updates the picture directly.
void CBrick::ChooseFeedbackStrategy() {
  SetFeedbackStrategy(nullptr);
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* timer = time ? time->GetTimer(L"brick_feedback_timer") : nullptr;
  const std::wstring& id = m_Template->GetFeedBack();
  if (id.empty()) {
    const float delay = ReadFloatAttribute(
        wz::core::GetConstants().GetChild(L"feed_back_bricks").GetChild(L"phisycal_bricks"), L"pre_dead_delay");
    if (GetPhysicalState() != CPhysicsBody::PhysicalStatic && timer) {
      m_Feedback = std::make_shared<CDeadTimeFeedback>(this, timer, delay);
      m_PhysicalBrick = true;
    }
    return;
  }
  const wz::core::CSettingsGroup* found = nullptr;
  for (const auto& child : wz::core::GetTemplates().GetChild(L"feed_back_templates").GetChildren()) {
    if (child->GetId() == L"feed_back_template" && child->GetValue(L"id") == id) {
      found = child.get();
      break;
    }
  }
  if (!found) return;
  const std::wstring& type = found->GetValue(L"type");
  if (type == L"resize") {
    const float awaking = ReadFloatAttribute(*found, L"awaking_time");
    const float sleeping = ReadFloatAttribute(*found, L"sleeping_time");
    const float x = ReadFloatAttribute(*found, L"resize_x");
    const float y = ReadFloatAttribute(*found, L"resize_y");
    if (timer) m_Feedback = std::make_shared<CSizeFeedback>(this, timer, awaking, sleeping, x, y);
  } else if (type == L"random_shake") {
    const float shake = ReadFloatAttribute(*found, L"shake_time");
    const float next = ReadFloatAttribute(*found, L"new_pos_time");
    const wz::misc::Vector<float> interval = ReadVectorAttribute(*found, L"random_offset_interval");
    const wz::misc::Vector<float> minimum = ReadVectorAttribute(*found, L"random_min_limit");
    if (timer) m_Feedback = std::make_shared<CPosFeedback>(this, timer, shake, next, interval, minimum);
  }
}

// The old effect is taken off the brick before the pointer to it is replaced; null just removes
// it.
void CBrick::SetDestructionEffect(const boost::intrusive_ptr<CEffect>& effect) {
  if (m_DestructionEffect) RemoveEffect(m_DestructionEffect.get());
  m_DestructionEffect = effect;
  if (effect) AddEffect(effect);
}

// Shows that the brick holds a bonus, with a particle effect chosen by shape; a shape without its
// own marker takes the default one.
void CBrick::AddBonusMarker() {
  if (m_Bonuses.empty()) return;
  const wchar_t* id = L"DefaultBonusParticle";
  switch (GetShape()) {
    case ShapeRectangle: id = L"RectangleBonusParticle"; break;
    case ShapeTriangle: id = L"TriangleBonusParticle"; break;
    case ShapeCircle: id = L"CircleBonusParticle"; break;
    default: break;
  }
  const CEffectPtrT marker(new CParticleEffect());
  marker->Load(wz::core::GetEffectsSettings().GetChildByAttribute(L"effect", L"id", id));
  AddEffect(marker);
}

void CBrick::LoadCommon(const le::Brick& record) {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  SetPath(services && !record.animation.pathId.empty()
              ? services->FindPath(wz::misc::WideToAnsi(record.animation.pathId))
              : nullptr);
  le::ApplyControlState(record.animation, *this, GetAnimation());
  // Has to come before the contact rule below, which depends on the hook names it fills in.
  DefineHooks(record);
  // Touches of other bricks are reported when a hook waits for them or the brick dies of them.
  if (!m_HookNames[HookBrickCollision].empty() || m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained)
    CPhysicsManager::Instance().SetBodyGroupRule(&m_Body, kBrickGroup, kRuleNotify);
  m_UnionName = wz::misc::WideToAnsi(record.group);
  m_Bonuses = record.bonuses;
  // Walks the bits from the lowest until the shift pushes the last one out and leaves 0. SetFlag
  // and ClearFlag act on real changes alone, so a bit that already matches the record leaves the
  // physics rules untouched. If the brick is to ignore other bricks, the notify rule set above is
  // replaced here.
  for (unsigned bit = 1; bit != 0; bit <<= 1) {
    const int mask = static_cast<int>(bit);
    if (record.Flags & mask)
      SetFlag(mask);
    else
      ClearFlag(mask);
  }
  SetLayer(record.layer);
}

// Picks the template's picture for the current hit points, so m_Hp must already hold the new
// value. A brick without a template, or a template without a picture for that value, gets an empty
// image; an animated picture starts again from time 0.
void CBrick::UpdateImage() {
  const CVisualImage* shown = m_Template ? m_Template->GetImageForHp(m_Hp) : nullptr;
  m_Image = shown ? shown->GetImage() : wz::graphics::CImage();
  if (m_Image.IsAnimated()) m_Image.SetTime(0.0f);
  if (wz::core::CTimeManager* time = wz::core::GetTimeManager())
    m_Image.ReparentTimer(time->GetTimer(L"visual_effects_timer"));
}

// Applies the pose, the feedback and the scale to the renderer, in that order. The matrix handed
// back in m holds scale and pose but not the feedback's distortion.
void CBrick::ApplyDrawTransform(wz::graphics::CRenderer* renderer, bool shadow, wz::misc::Matrix<float>& m) {
  wz::misc::Matrix<float> pose;
  m_Body.GetTransform(pose);
  const wz::misc::Vector<float> scale = m_Body.GetDrawScale();
  const wz::misc::Matrix<float> toBrick = wz::misc::MatrixScale(scale.X, scale.Y);
  m = toBrick * pose;
  // The feedback works in the brick's own frame (pixels, its size), between the pose and the
  // image's scale from 50 x 26: it grows about the brick's centre and shakes by whole pixels
  // whatever the brick's size.
  renderer->ApplyMatrix(pose);
  if (m_Feedback) {
    if (shadow)
      m_Feedback->PreDrawShadow(renderer);
    else
      m_Feedback->PreDraw(renderer);
  }
  renderer->ApplyMatrix(toBrick);
}

void CBrick::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  renderer->PushState();
  // Restores the renderer's state when the function is left, so the colour and matrices set here
  // do not leak into what is drawn next.
  struct Pop {
    wz::graphics::CRenderer* renderer;
    ~Pop() { renderer->PopState(); }
  } pop{renderer};
  wz::misc::Matrix<float> m;
  ApplyDrawTransform(renderer, false, m);
  wz::graphics::Color colour = renderer->GetColor();
  colour.Modulate(m_Color);
  renderer->SetColor(colour);
  m_Image.Draw(renderer);
  // The lights take positions from the level into the picture's frame.
  DrawImage(renderer, m_Image, wz::misc::MatrixInvert(m), m_LightCoefficient, nullptr, nullptr);
}

void CBrick::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  renderer->PushState();
  struct Pop {
    wz::graphics::CRenderer* renderer;
    ~Pop() { renderer->PopState(); }
  } pop{renderer};
  wz::misc::Matrix<float> m;
  ApplyDrawTransform(renderer, true, m);
  wz::graphics::Color colour = renderer->GetColor();
  colour.Modulate(m_Color);
  renderer->SetColor(colour);
  DrawImageShadow(renderer, m_Image, m);
}

// Fills the key with what the shadow is drawn from, so that equal keys stand for an equal shadow.
// It refuses while the shadow may change by itself: the body is not static, the brick has effects,
// its feedback is active or its picture is animated.
bool CBrick::GetShadowKey(ShadowKey& out) const {
  if (!m_Body.IsStatic() || HasEffects() || (m_Feedback && m_Feedback->IsActive()) || m_Image.IsAnimated())
    return false;
  // Padding and all: keys compare byte for byte.
  std::memset(&out, 0, sizeof out);
  wz::misc::Matrix<float> pose;
  m_Body.GetTransform(pose);
  std::memcpy(out.pose, pose.m, sizeof out.pose);
  const wz::misc::Vector<float> scale = m_Body.GetDrawScale();
  out.scale[0] = scale.X;
  out.scale[1] = scale.Y;
  out.texture = m_Image.GetShownTexture();
  const wz::misc::Rect<float>& rect = m_Image.GetRect();
  const float r[4] = {rect.X, rect.Y, rect.Width, rect.Height};
  std::memcpy(out.rect, r, sizeof out.rect);
  const wz::misc::Rect<int>& source = m_Image.GetSourceRect();
  const int s[4] = {source.X, source.Y, source.Width, source.Height};
  std::memcpy(out.source, s, sizeof out.source);
  std::memcpy(out.imageMatrix, m_Image.GetTransformationMatrix().m, sizeof out.imageMatrix);
  const wz::graphics::Color& c = m_Image.GetColor();
  const int ic[4] = {c.r, c.g, c.b, c.a};
  std::memcpy(out.imageColour, ic, sizeof out.imageColour);
  out.imageScale = m_Image.GetScale();
  out.imageFlags = m_Image.GetFlags();
  const int bc[4] = {m_Color.r, m_Color.g, m_Color.b, m_Color.a};
  std::memcpy(out.colour, bc, sizeof out.colour);
  return true;
}

// Converts the id on first use and keeps the result; both ways of loading reset it when they
// change m_Id. Holders of the shared pointer keep the old text alive after such a reset.
const std::shared_ptr<const std::string>& CBrick::GetNarrowId() const {
  if (!m_NarrowId) m_NarrowId = std::make_shared<const std::string>(wz::misc::WideToAnsi(m_Id));
  return m_NarrowId;
}

// Compares with the key of the previous call, so the first call answers false and a second one
// with nothing changed answers true. A call without a key forgets the old one, and the next call
// then answers false again.
bool CBrick::IsShadowStill() {
  ShadowKey key;
  if (!GetShadowKey(key)) {
    m_HasLastShadowKey = false;
    return false;
  }
  const bool still = m_HasLastShadowKey && std::memcmp(&key, &m_LastShadowKey, sizeof key) == 0;
  m_LastShadowKey = key;
  m_HasLastShadowKey = true;
  return still;
}

// Translates the two flags that concern physics into group rules; other flags have no effect here.
// Ignoring bricks also moves the body to group 7, out of the group that other bricks' rules name.
// Clearing that flag restores the rule LoadCommon would choose: notify for a collision hook or a
// restrained brick, otherwise none.
void CBrick::ApplyFlagRule(int mask, bool raised) {
  CPhysicsManager& physics = CPhysicsManager::Instance();
  if (mask == FlagIgnoreBalls) {
    physics.SetBodyGroupRule(&m_Body, kBallGroup, raised ? kRuleIgnore : kRuleRemove);
  } else if (mask == FlagIgnoreOtherBricks) {
    if (raised) {
      physics.SetBodyGroupRule(&m_Body, kBrickGroup, kRuleIgnore);
      m_Body.SetGroup(kIgnoringBrickGroup);
    } else {
      const bool notify = !m_HookNames[HookBrickCollision].empty() ||
                          m_Body.GetPhysicalState() == CPhysicsBody::PhysicalRestrained;
      physics.SetBodyGroupRule(&m_Body, kBrickGroup, notify ? kRuleNotify : kRuleRemove);
      m_Body.SetGroup(kBrickGroup);
    }
  }
}

// Expects a single bit: ApplyFlagRule compares the whole mask, and a mask with one bit already
// raised would return here without raising the rest. The same holds for ClearFlag.
void CBrick::SetFlag(int mask) {
  if (m_Flags & mask) return;
  m_Flags |= mask;
  ApplyFlagRule(mask, true);
}

void CBrick::ClearFlag(int mask) {
  if (!(m_Flags & mask)) return;
  m_Flags &= ~mask;
  ApplyFlagRule(mask, false);
}

// The central change of hit points. Negative values count as 0, and an immortal brick refuses 0
// but can still be lowered to 1. An unchanged value returns early, so a second SetHp(0) does not
// kill again.
void CBrick::SetHp(int hp) {
  if (hp < 0) hp = 0;
  if (hp == 0 && HasFlag(FlagImmortal)) return;
  if (hp == m_Hp) return;
  // Feedback answers a loss of hit points, never a gain, and is told before m_Hp changes.
  const bool fed = hp < m_Hp && TriggerFeedback();
  m_Hp = hp;
  // If a feedback strategy handled the hit, it updates the image once it finishes.
  if (!fed) UpdateImage();
  if (m_Hp == 0) Kill();
}

// Dead and immortal bricks ignore the hit altogether, so it does not reach the strategy or its
// hard-side count. With a strategy, the strategy alone decides what the hit costs.
void CBrick::Hit(const wz::misc::Vector<float>& point) {
  if (IsDead() || HasFlag(FlagImmortal)) return;
  if (m_HpStrategy) {
    m_HpStrategy->Hit(*this, point);
    return;
  }
  SetHp(m_Hp - 1);
}

// The dead mark takes effect at once, while the body keeps its collision group until Update sees
// the pending flag.
void CBrick::Kill() {
  SetDead(true);
  m_KilledPending = true;
}

bool CBrick::IsHardSideHit(const wz::misc::Vector<float>& point) const {
  if (IsDead() || !m_HpStrategy) return false;
  return m_HpStrategy->IsHardSideHit(*this, point);
}

// The template's own sound wins. Otherwise the current hit points choose: 1 takes the first sound,
// 2 the second and any other value the third. Each default name is read from the constants once
// and kept for all bricks.
std::wstring CBrick::GetCollisionSound() const {
  if (m_Template && !m_Template->GetSound().empty()) return m_Template->GetSound();
  struct Sound {
    const wchar_t* key;
    bool read = false;
    std::wstring name;
  };
  static Sound sounds[] = {
      {L"collision_ball_brick_1", false, {}}, {L"collision_ball_brick_2", false, {}}, {L"collision_ball_brick_3", false, {}}};
  Sound& sound = sounds[m_Hp == 1 ? 0 : (m_Hp == 2 ? 1 : 2)];
  if (!sound.read) {
    sound.name = wz::core::GetConstants().GetChild(L"collisions").GetChild(L"sounds").GetValue(sound.key);
    sound.read = true;
  }
  return sound.name;
}

std::wstring CBrick::GetInvulnerableSound() const {
  return m_Template ? m_Template->GetInvulnerableSound() : std::wstring();
}

// Tells the caller whether a feedback took the hit; SetHp leaves the picture alone when it did.
bool CBrick::TriggerFeedback() {
  if (!m_Feedback) return false;
  m_Feedback->OnHit();
  return true;
}

// Notifies the effects, adds the score, starts the destroy script and then, if the brick holds
// bonuses, drops one drawn from its table.
void CBrick::OnDestroyed() {
  NotifyEffects();
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (services) services->GetPlayer().SetScore(SaturatingAdd(services->GetPlayer().GetScore(), m_Score));
  StartHook(HookDestroy, nullptr);
  if (m_Bonuses.empty()) return;
  // Gives a draw from 0 to 99.99 in steps of 0.01: a random number ending in 4237 becomes 42.37.
  const float r = static_cast<float>(wz::misc::Rand() % 10000) / 100.0f;
  const std::wstring id = CBonus::DrawFromTable(m_Bonuses, r);
  const wz::core::CSettingsGroup& bonus = wz::core::GetConstants().GetChild(L"bonus");
  const float min = ReadFloatAttribute(bonus, L"min_fall_speed");
  const float max = ReadFloatAttribute(bonus, L"max_fall_speed");
  // Spreads the random number evenly between the two limits: with 100 and 300, a number halfway
  // through its range gives 200.
  const float speed = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax) * (max - min) + min;
  DropBonus(id, GetPos(), speed);
}

void CBrick::DropBonus(const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed) {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  services->AddBonus(CBonusPtrT(new CBonus(GetLevel(), id, position, fallSpeed, true)));
}

// Limits the speed of a moving brick, lets a fallen one die, carries out the group change left by
// Kill and steps the feedback.
void CBrick::Update() {
  const int state = GetPhysicalState();
  if (state == CPhysicsBody::PhysicalDynamic || state == CPhysicsBody::PhysicalNoRotation) {
    if (!g_MaxVelocityRead) {
      g_MaxVelocity = ReadFloatAttribute(wz::core::GetConstants().GetChild(L"max_brick_velocity"), L"max_vel");
      g_MaxVelocityRead = true;
    }
    if (g_MaxVelocity != 0.0f) {
      const wz::misc::Vector<float> v = m_Body.GetVelocity();
      const float squared = v.X * v.X + v.Y * v.Y;
      // Compares squares, so the root is taken only when the brick is too fast. With a limit of
      // 250, a velocity of (300, 400) has length 500, k is 0.5 and the result is (150, 200): the
      // direction stays.
      if (squared > g_MaxVelocity * g_MaxVelocity) {
        const float k = g_MaxVelocity / std::sqrt(squared);
        m_Body.SetVelocity(v.X * k, v.Y * k);
      }
    }
  }
  // A fallen brick that came to rest below the board dies; bricks that cannot fall (static, or
  // held in place) are at rest wherever they stand and stay.
  ILevelServices* services =
      state != CPhysicsBody::PhysicalStatic && state != CPhysicsBody::PhysicalNoMovement ? ILevelServices::Of(GetLevel())
                                                                                          : nullptr;
  if (const CBoard* board = services ? services->GetBoard() : nullptr) {
    const wz::misc::Vector<float> v = m_Body.GetVelocity();
    if (GetPos().Y > board->GetPos().Y && std::fabs(v.X) < 0.5f && std::fabs(v.Y) < 0.5f &&
        std::fabs(m_Body.GetAngularVelocity()) < 0.008f)
      SetDead(true);
  }
  if (m_KilledPending) {
    m_Body.SetGroup(kKilledBrickGroup);
    m_KilledPending = false;
  }
  if (m_Feedback) m_Feedback->Update();
}

void CBrick::UpdateWithAnimation() {
  UpdateAnimation();
  UpdateAll();
}

// Puts the blend of two animation states on the brick: size, position, angle and colour. If no
// blend comes out, the brick keeps what it has, and the answer is true all the same.
bool CBrick::ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) {
  BlendedState state;
  if (!BlendControlStates(*this, first, second, k, state)) return true;
  SetSize(state.size);
  SetPos(state.position.X, state.position.Y);
  SetRotationAngle(state.angle);
  SetColor(state.colour);
  return true;
}

// Makes the next Update of a moving brick read the limit from the constants again.
void CBrick::ForgetCachedConstants() { g_MaxVelocityRead = false; }

// Names start again at 0, so in a Lua state that still holds the old functions, new ones of the
// same name replace them.
void CBrick::ResetHookCounter() { g_HookCounter = 0; }

int CBrick::GetHookCounter() { return g_HookCounter; }

// Looks the address up without touching the object, so it can be asked about a brick that is
// already gone. A newer brick at the same address also answers true; comparing serials tells the
// two apart.
bool CBrick::IsBrickExists(const CBrick* brick) { return brick && Registry().count(brick) != 0; }

std::uint64_t CBrick::GetBrickSerial(const CBrick* brick) {
  if (!brick) return 0;
  const auto found = Registry().find(brick);
  return found == Registry().end() ? 0 : found->second;
}

// Bricks still alive count as missing from here on, and their destructors then find nothing to
// erase. The serial counter runs on, so numbers are not given out twice.
void CBrick::ClearBrickRegistry() { Registry().clear(); }

}  // namespace q5
