#pragma once
// The level's objects appearing one after another at the start of a level
// ("brick_creatiion_effect", a level effect).
//
// A "level_build_template" element of "Templates" (chosen by the level's "change_effect", or at
// random among all of them with "change_effect_random") orders the bricks, special objects and
// level images by a key: along its "vector" (type "vector") or by the distance from its "point"
// (type "point"); "invert" reverses the order. Each object gets an occurrence effect first in its
// list whose delay spreads the keys over "bricks_app_time" ms; each fades in over
// "brick_go_visible_time". The timer "level_object_animation_timer" stands still meanwhile, then
// its scale rises to 1 over "start_animation_time". Detaching (at the end, or after a click
// finished it) shows every object and sets the scale to 1.
//
// Objects whose keys are all equal (one object, or all at the same distance) appear at once.
// Settings that are no finite numbers are left at their defaults.
//
// Made by the effects factory; as made there it reads the template id and the random flag from
// the level it is attached to. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/effects/Effect.h"
#include "game/objects/BrickOccurrenceEffects.h"

namespace q5 {

class CLevel;

// How the appearance keys are spread over the sweep time.
struct BuildSweep {
  enum class Kind { None, Vector, Point };
  Kind kind = Kind::None;
  wz::misc::Vector<float> vector;
  wz::misc::Vector<float> point;
  bool invert = false;
  float appearanceTime = 1.0f;
};

// The key of one position: for a vector sweep the projection on the vector's unit plus 3000 x
// its length; for a point sweep the distance to the point. Computed in double, so huge settings
// stay finite.
double BuildSweepKey(const BuildSweep& sweep, const wz::misc::Vector<float>& position);
// True when the sweep hangs occurrence effects at all (a known kind, a vector longer than 0.01).
bool BuildSweepMakesEffects(const BuildSweep& sweep);
// The delays for these keys: 0 .. appearance time from the smallest key to the largest (reversed
// with invert); equal keys all get 0. Always finite.
std::vector<float> BuildSweepDelays(const BuildSweep& sweep, const std::vector<double>& keys);

class CBricksCreationEffect : public CEffect {
 public:
  static constexpr float kWaitingDelay = 3000.0f;

  // Made by the factory: the template id and random flag come from the level on attach.
  explicit CBricksCreationEffect(const std::wstring& name);
  CBricksCreationEffect(bool random, const std::wstring& templateId, const std::wstring& name);
  ~CBricksCreationEffect() override;

  // Chooses the template and hangs the occurrence effects; always accepts.
  bool OnAttach() override;
  // 0: the objects appear; 1: the animation scale rises; then finished.
  void Update() override;
  // Finishes every occurrence effect; the animation scale back to 1.
  void OnDetach() override;

  int GetState() const { return m_State; }
  const std::wstring& GetChosenTemplateId() const { return m_ChosenId; }
  float GetStartAnimationTime() const { return m_StartAnimationTime; }
  float GetAppearanceTime() const { return m_AppearanceTime; }
  float GetGoVisibleTime() const { return m_GoVisibleTime; }
  const std::vector<std::pair<double, CBrickOccurrenceEffectPtrT>>& GetEntries() const { return m_Entries; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

 private:
  std::vector<std::pair<double, CBrickOccurrenceEffectPtrT>> m_Entries;
  int m_State = 0;
  wz::core::CTimerWrapper m_Timer;
  std::wstring m_TemplateId;
  std::wstring m_ChosenId;
  bool m_Random = false;
  bool m_FromLevel = false;
  float m_StartAnimationTime = 1.0f;
  float m_AppearanceTime = 1.0f;
  float m_GoVisibleTime = 1.0f;
};

}  // namespace q5
