#pragma once
// The barrier bonus ("barrier_effect"), a level effect without a time limit: horizontal barrier
// lines across the bottom of the level, the lowest "first_barrier_height" above the bottom and
// the next ones "between_barriers_space" apart, at most "num_showed_barriers" shown. A ball that
// moves down past the topmost shown line (its lower edge below it) is sent straight back up and
// uses one barrier, with the "sound" and a burst ("ball_hit_particle_system", on layer 210). The
// effect ends at the update after its last barrier is used; its lowest line's particles then run
// out on the level (layer 50). Another barrier of the same name adds one barrier to the running
// one instead of starting. The icon on the level's bonus-icon panel shows the barriers left.
//
// The line particles run under "bonus_main_timer". Main thread only.

#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"
#include "game/objects/CompositeParticleSystem.h"
#include "game/ui/IconObject.h"

namespace q5 {

class CLevel;

class CBarrierEffect : public CEffect {
 public:
  static constexpr int kBurstLayer = 210;
  static constexpr int kLeftoverLayer = 50;
  // Bounds of "num_showed_barriers": at least one line (a barrier nobody sees and no ball can use
  // would never end), and few enough particle systems to make.
  static constexpr int kMinShownLines = 1;
  static constexpr int kMaxShownLines = 32;

  explicit CBarrierEffect(const std::wstring& name);
  ~CBarrierEffect() override;

  // The geometry and look, the icon, the line systems and the burst description; then "name".
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Refused on anything but a level, and (adding a barrier to it) when one of its name runs.
  bool OnAttach() override;
  // Bounces the balls on the topmost shown line; ends once no barrier is left.
  void Update() override;
  // The shown lines' pictures and all line particles, before the level's own drawing.
  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  // The icon leaves the panel.
  void OnDetach() override;

  int GetBarriersLeft() const { return m_BarriersLeft; }
  void AddBarrier() { ++m_BarriersLeft; }
  // min(barriers left, shown lines) and the height of line i (0 the lowest).
  int GetShownLineCount() const;
  float GetLineY(int index) const;
  int GetMaxShownLines() const { return m_ShownLines; }
  const std::vector<CCompositeParticleSystemPtrT>& GetLineSystems() const { return m_LineSystems; }
  const CIconObjectPtrT& GetIcon() const { return m_Icon; }

 private:
  CLevel* GetLevel() const;
  float LevelWidth() const;
  float LevelHeight() const;

  std::wstring m_Sound;
  float m_FirstHeight = 100.0f;
  float m_Space = 70.0f;
  int m_ShownLines = 3;
  wz::misc::Vector<float> m_ImageOffset;
  float m_SystemHeight = 0.0f;
  float m_SurfaceOffset = 0.0f;
  int m_BarriersLeft = 1;
  std::vector<CCompositeParticleSystemPtrT> m_LineSystems;
  CIconObjectPtrT m_Icon;
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_ImageSize;
  wz::core::SettingsGroupPtrT m_Burst;
};

}  // namespace q5
