#pragma once
// The brick as the level sees it: a level object with a box body (50 x 26, collision group 3)
// that follows its key states, pays its score when it is destroyed, runs its Lua hooks and drops
// a bonus by chance. A brick whose body is restrained to one direction (physical state 3) dies at
// the first wall or brick it meets, and a movable brick that came to rest below the board dies.
// A hit-point strategy (the hard side) may replace the rule of one hit point per hit; a
// hit-feedback strategy, when the brick has one, shows its hits and keeps a dead brick in the
// level until it ends. Bricks that may drop a bonus carry a particle marker.
//
// Every brick in existence is in a process-wide registry, so that a brick pointer a script still
// holds can be checked; the level empties the registry when it clears its contents.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "framework/graphics/Image.h"
#include "game/level/AnimatedObject.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"
#include "game/objects/BrickFeedback.h"
#include "game/objects/BrickHpStrategy.h"
#include "game/data/BrickTemplate.h"

namespace q5 {

namespace le {
struct Brick;
}
class CBall;

class CBrick : public CLevelObject, public CAnimatedObject {
 public:
  enum BrickFlag : int {
    FlagNotNeedToWin = 1,
    FlagHaveHardSide = 2,
    FlagImmortal = 4,
    FlagNotPhysicalObject = 8,
    FlagIgnoreOtherBricks = 16,
    FlagIgnoreBalls = 32,
  };
  // The three hooks a level record may carry, in the order of their names.
  enum Hook : int { HookBrickCollision = 0, HookBallCollision = 1, HookDestroy = 2 };
  // Shapes as the body numbers them (templates count from 0).
  enum Shape : int { ShapeRectangle = 1, ShapeTriangle = 2, ShapeCircle = 3 };

  // The animation runs on the timer "animation_timer"; layer 100.
  explicit CBrick(CLevel* level);
  ~CBrick() override;

  const char* GetTypeKey() const override;
  // The body's position.
  wz::misc::Vector<float> GetPos() const override;
  void SetPos(float x, float y);
  // The body's width and height.
  void GetSize(float& width, float& height) const;
  wz::misc::Vector<float> GetSize() const { return m_Body.GetSize(); }
  // The body's shape kind: 1 box, 2 prism, 3 sphere.
  int GetShape() const { return m_Body.GetKind(); }
  float GetMass() const { return m_Body.GetMass(); }
  void SetMass(float mass) { m_Body.SetMass(mass); }

  // The body's turn in radians, and turning it (object groups turn their bricks).
  float GetAngle() const;
  void SetRotationAngle(float angle);
  // Degrees, turned into radians with 3.1415 for pi.
  void SetAngle(float degrees);
  void SetOrientation(const wz::misc::Matrix<float>& orientation) { m_Body.SetOrientation(orientation); }
  // The tint of the brick's picture; white at construction.
  const wz::graphics::Color& GetColor() const { return m_Color; }
  void SetColor(const wz::graphics::Color& colour) { m_Color = colour; }

  void SetSize(const wz::misc::Vector<float>& size) { m_Body.Resize(size); }
  const std::wstring& GetId() const { return m_Id; }
  // The id as narrow text, made once and shared: the handles level scripts keep hold this one
  // copy, however many there are.
  const std::shared_ptr<const std::string>& GetNarrowId() const;
  // How strongly the level's lights fall on the brick.
  float GetLightCoefficient() const { return m_LightCoefficient; }

  // A wall touched the brick.
  void OnSideContact();
  // Another brick touched this one: nothing when dead; state 3 dies; then the brick-collision
  // hook.
  void OnBrickContact(CBrick* other);
  // The hooks start as script threads ("CreateScript" with the hook's name, the brick and the
  // ball or other brick) on the script runner's host; nothing without the hook or a host.
  virtual void RunBallCollisionScript(CBall* ball);
  virtual void RunBrickCollisionScript(CBrick* other);
  const std::string& GetHookName(Hook hook) const { return m_HookNames[hook]; }

  // A record that names no template: id, a box of its size at its place, angle, mass, physical
  // state, score, hit points, colour, light coefficient, the level's path and key states, the
  // hooks (defined in the level's Lua state), union, bonus list and flags; layer. False, and
  // nothing changed, for a record naming a template. The level must be set first.
  bool Load(const le::Brick& record);
  // A record naming a template: the template from the registry ("Brick without template!" on the
  // "lua" channel and false when it has none), id, mass and light coefficient of the record, the
  // template's shape at the record's size and place, angle, physical state, score, hit points
  // (which pick the image) and colour; then the rest as Load does.
  bool InitFromTemplate(const le::Brick& record);
  const CBrickTemplate* GetTemplate() const { return m_Template.get(); }
  // The template's image for the current hit points (none without one); an animated image
  // starts again, on "visual_effects_timer".
  void UpdateImage();
  const wz::graphics::CImage& GetImage() const { return m_Image; }
  // The image scaled from 50 x 26 to the body's size and placed by its pose, moved or grown by
  // the feedback strategy in the brick's frame, tinted by the colour, then the level's lights on
  // it.
  void Draw(wz::graphics::CRenderer* renderer) override;
  // The image's shadow through the level's light, placed as Draw places the image.
  void DrawShadow(wz::graphics::CRenderer* renderer) override;

  // What the brick's shadow is drawn from, word for word: the body's pose and the picture's scale
  // to it, the picture (texture shown, rectangles, transform, colour, scale, flags) and the tint.
  // Under the same light and renderer state, equal keys draw the same shadow.
  struct ShadowKey {
    float pose[9];
    float scale[2];
    const void* texture;
    float rect[4];
    int source[4];
    float imageMatrix[9];
    int imageColour[4];
    float imageScale;
    int imageFlags;
    int colour[4];
  };
  // The key, when the shadow can be kept from one frame to the next: a static body, no effects
  // (their shadow hooks draw around it), no hit feedback running, a picture that is not animated.
  // False otherwise.
  bool GetShadowKey(ShadowKey& out) const;
  // Whether the shadow can be kept and its key is the one of the last call: the brick's shadow
  // stood still since. False at the first call.
  bool IsShadowStill();

  // Raising bit 32 makes the body ignore balls, raising 16 makes it ignore bricks (group 7);
  // clearing undoes them. Nothing when a bit is already set (raise) or none is (clear).
  void SetFlag(int mask);
  void ClearFlag(int mask);
  bool HasFlag(int mask) const { return (m_Flags & mask) != 0; }
  bool ReadFlag(int mask) const { return HasFlag(mask); }
  int GetFlags() const { return m_Flags; }
  void SetScore(int score) { m_Score = score; }
  int GetScore() const { return m_Score; }
  // The union the record named; empty for none.
  const std::string& GetUnionName() const { return m_UnionName; }
  // Bonus id -> chance in percent.
  const std::map<std::wstring, float>& GetBonuses() const { return m_Bonuses; }

  // Hit points, never negative. Lowering them lets the feedback strategy show the hit; 0 kills
  // the brick, except an immortal one, whose hit points never reach 0.
  void SetHp(int hp);
  int GetHp() const { return m_Hp; }
  // The template's largest hit points; 0 without a template.
  int GetMaxHp() const { return m_Template ? m_Template->GetMaxHp() : 0; }
  // One hit: one hit point less; nothing for a dead or immortal brick.
  void Hit(const wz::misc::Vector<float>& point);
  // Dead; its next update moves the body into the group of killed bricks, which balls pass.
  void Kill();
  // Whether a touch at the point hits the brick's hard side: false for a dead brick or one
  // without a hard-side hit-point rule.
  bool IsHardSideHit(const wz::misc::Vector<float>& point) const;
  // The sound a ball's touch plays: the template's "sound" when it has one, else Constants >
  // "collisions" > "sounds" "collision_ball_brick_1" at 1 hit point, "_2" at 2, "_3" otherwise
  // (each read once per process).
  std::wstring GetCollisionSound() const;
  // The sound of a touch on the hard side.
  std::wstring GetInvulnerableSound() const;

  // The strategy replaced no longer reaches the brick.
  void SetFeedbackStrategy(const std::shared_ptr<CBrickFeedbackStrategy>& strategy);
  CBrickFeedbackStrategy* GetFeedbackStrategy() const { return m_Feedback.get(); }
  const std::shared_ptr<CBrickFeedbackStrategy>& GetFeedbackStrategyPtr() const { return m_Feedback; }
  void SetHpStrategy(const std::shared_ptr<CBrickHpStrategy>& strategy) { m_HpStrategy = strategy; }
  CBrickHpStrategy* GetHpStrategy() const { return m_HpStrategy.get(); }
  // Whether the brick got the dead-time feedback of movable bricks when it was built.
  bool IsPhysicalBrick() const { return m_PhysicalBrick; }
  // The feedback strategy hears of a hit; false when there is none.
  bool TriggerFeedback();

  // Dead, and no hit feedback still running.
  virtual bool IsReadyToRemove() const { return IsDead() && (!m_Feedback || !m_Feedback->IsActive()); }
  // Called by the level to remove a dead brick: notifies its effects, awards the score, runs the
  // destroy hook and drops a bonus picked from its chance list.
  virtual void OnDestroyed();
  // Makes the dropped bonus at the position, falling at the speed, and gives it to the level.
  virtual void DropBonus(const std::wstring& id, const wz::misc::Vector<float>& position, float fallSpeed);

  // The effect run when the brick is destroyed; it replaces the one before in the effect list.
  void SetDestructionEffect(const boost::intrusive_ptr<CEffect>& effect);
  CEffect* GetDestructionEffect() const { return m_DestructionEffect.get(); }
  // A particle effect marking a brick with bonus chances ("Effects" entry by shape:
  // "RectangleBonusParticle", "TriangleBonusParticle", "CircleBonusParticle", else
  // "DefaultBonusParticle"); nothing without chances.
  void AddBonusMarker();

  // Physical states 0..3 are the body's; 4 is the body's static flag over state 0.
  void SetPhysicalState(int state);
  int GetPhysicalState() const;
  void SetRestrainDirection(float x, float y) { m_Body.SetRestraintDirection(wz::misc::Vector<float>(x, y)); }
  wz::misc::Vector<float> GetRestrainDirection() const { return m_Body.GetRestraintDirection(); }
  // At the body's centre, so the brick does not start to turn; nothing for a static body.
  void AddImpulse(const wz::misc::Vector<float>& impulse);
  void AddForce(const wz::misc::Vector<float>& force);
  // At a point in level coordinates.
  void AddImpulseAtPos(const wz::misc::Vector<float>& impulse, const wz::misc::Vector<float>& point);
  void AddForceAtPos(const wz::misc::Vector<float>& force, const wz::misc::Vector<float>& point);

  // In states 0 and 2 the speed is held to Constants > "max_brick_velocity" "max_vel" (read
  // once per process; 0 leaves it free); a movable brick at rest below the board dies; a killed
  // brick's body joins the killed bricks' group; then the feedback strategy's update.
  void Update() override;
  // The constants read once per process are read again at their next use (a new settings root).
  static void ForgetCachedConstants();
  // The animation, then the brick's update and its effects.
  void UpdateWithAnimation();
  // Size, position (the path's point when snapped to a path), angle and colour of the key
  // states, blended at k.
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;

  // Outline queries on the body's own outline (a box or prism turned with the brick, a circle).
  // The crossing of segment a-b with the outline nearest to a; false, out unchanged, for none.
  bool IntersectSegment(const wz::misc::Vector<float>& a, const wz::misc::Vector<float>& b,
                        wz::misc::Vector<float>& out) const;
  // Exit point on the outline of the ray from the centre towards `target`. False (out untouched)
  // if the target is inside, or is the centre of a round brick.
  bool FindOutlinePoint(const wz::misc::Vector<float>& target, wz::misc::Vector<float>& out) const;
  // Whether the point lies within `distance` of the outline (the body's test).
  bool ContainsPoint(const wz::misc::Vector<float>& point, float distance) const;
  // Joins the body to the other's: a weld at the midpoint of the two positions, or a hinge at
  // the middle of the two outline points that face each other, drawn by a connection effect on
  // this brick. Two static bricks are not joined (true); a hinge without outline points is
  // refused (false). The joint and the sign keep `hold` (a level script's memory ticket) while
  // they last.
  bool Connect(CBrick* other, bool fixed, const std::shared_ptr<const void>& hold = nullptr);

  // Scripted motion, each an effect of a fixed name that replaces the brick's effect of that
  // name, on its own child of "animation_timer". Moves and turns need a static brick; refused
  // requests (a moving brick, values that are not finite or out of the playfield's reach) add
  // nothing and answer false with the reason in `refusal`.
  bool MoveTo(float x, float y, float time, std::string* refusal = nullptr);
  bool MoveByDelta(float dx, float dy, float time, std::string* refusal = nullptr);
  // Degrees about (cx, cy); with `turnItself` the brick also turns by the angle.
  bool Rotate(float cx, float cy, float degrees, float time, bool turnItself, std::string* refusal = nullptr);
  bool ApplyForceOverTime(float fx, float fy, int step, float time, std::string* refusal = nullptr);
  bool IsMoving() const;
  void StopMoving();
  bool IsRotating() const;
  void StopRotating();
  bool IsApplyingForce() const;
  void StopApplyingForce();

  // Scripts' phasing: replaces the brick's effect "brick_phasing_effect_from_script" by a phasing
  // effect of these values, stored as given; RemovePhasing drops it (nothing when there is none).
  // Removing it leaves FlagIgnoreBalls as it stands.
  void AddPhasing(int alpha, float period, float alphaChangeTime, float timeOffset);
  void RemovePhasing();

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }

  // Hooks are named "brick_script" + this number + a suffix; the level starts each level at 0.
  static void ResetHookCounter();
  static int GetHookCounter();
  // Whether the brick is one of the bricks in existence.
  static bool IsBrickExists(const CBrick* brick);
  // The serial the brick got when it was made (never 0, never given twice in a process); 0 when
  // it is not in existence.
  static std::uint64_t GetBrickSerial(const CBrick* brick);
  // Forgets every brick; bricks alive now no longer count as existing.
  static void ClearBrickRegistry();

 private:
  void DefineHooks(const le::Brick& record);
  // Path and key states, hooks, the brick-touch rule, union, bonuses, flags and layer.
  void LoadCommon(const le::Brick& record);
  void ApplyPhysicalState(const le::Brick& record);
  void StartHook(Hook hook, CLevelObject* other);
  void ApplyFlagRule(int mask, bool raised);
  // Pushes the renderer's state and applies the pose, the feedback's change and the image's
  // scale; `m` becomes the image-to-level transform without the feedback.
  void ApplyDrawTransform(wz::graphics::CRenderer* renderer, bool shadow, wz::misc::Matrix<float>& m);
  void ChooseFeedbackStrategy();
  // The record's effect data in list order: gem data make gem effects, phasing data phasing
  // effects, any other a plain data effect; all unnamed.
  void AddDecorations(const le::Brick& record);

  CPhysicsBody m_Body;
  std::wstring m_Id;
  mutable std::shared_ptr<const std::string> m_NarrowId;  // made on first use
  int m_Flags = 0;
  int m_Score = 0;
  int m_Hp = 0;
  float m_LightCoefficient = 1.0f;
  bool m_KilledPending = false;
  bool m_PhysicalBrick = false;
  wz::graphics::Color m_Color{255, 255, 255, 255};
  std::string m_HookNames[3];
  std::string m_UnionName;
  std::map<std::wstring, float> m_Bonuses;
  std::shared_ptr<CBrickHpStrategy> m_HpStrategy;
  std::shared_ptr<CBrickFeedbackStrategy> m_Feedback;
  boost::intrusive_ptr<CEffect> m_DestructionEffect;
  CBrickTemplateConstPtrT m_Template;
  wz::graphics::CImage m_Image;
  // The shadow key of the last IsShadowStill, when it could be kept.
  ShadowKey m_LastShadowKey{};
  bool m_HasLastShadowKey = false;
};

using CBrickPtrT = boost::intrusive_ptr<CBrick>;

}  // namespace q5
