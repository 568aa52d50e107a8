#pragma once
// Chain lightning gun ("chain_lighting_gun_effect"), mounted mid-board. Each shot spawns a chain:
// from the board to the nearest brick directly overhead, then hop by hop to randomly distant
// bricks, drawn as bolts. Meanwhile it withdraws from the board end, killing each brick as its
// tail leaves it (immortal bricks live and are skipped later). It may finish at the level border.
//
// The gun holds its definition element by shared pointer, so a reload of the effects settings
// while a gun is mounted leaves its chains' keys valid. Main thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"
#include "game/kinds/weapons/Lightning.h"
#include "game/kinds/weapons/WeaponEffect.h"
#include "game/objects/Board.h"
#include "game/objects/Brick.h"

namespace q5 {

class CChainLightingGunEffect : public CWeaponEffect {
 public:
  class CChainLightingEffect : public CEffect {
   public:
    enum PointKind : int { PointBorder = 1, PointBrick = 2, PointBoard = 3 };
    struct ChainPoint {
      int kind = PointBorder;
      wz::misc::Vector<float> position;
      CBrickPtrT brick;
      CBoardPtrT board;
      // Bolt linking the preceding (older) chain point to this one.
      CLightingDrawPtrT bolt;
      bool dead = false;
    };
    // Newest first.
    using PointList = std::deque<ChainPoint>;

    explicit CChainLightingEffect(const std::wstring& name);
    ~CChainLightingEffect() override;

    // The chain's keys (corrected as read); the life timer counts "time" down.
    bool Load(const wz::core::CSettingsGroup& group) override;
    // The live bolts from the second oldest point to the newest.
    void PostDraw1(wz::graphics::CRenderer* renderer) override;
    // Growth at the head, retraction at the tail, points of dead bricks dropped.
    void Update() override;
    // The board point and the first target (or the border above the board).
    bool OnAttach() override;
    // Every point goes; no brick is touched.
    void OnDetach() override;

    // One growth attempt from `start`, or, when both its parts are negative, from the chain's
    // oldest live point (else its first dead one).
    void AddNextPoint(const wz::misc::Vector<float>& start);

    const PointList& GetPoints() const { return m_Points; }
    const std::vector<ChainPoint>& GetSpentBricks() const { return m_SpentBricks; }
    float GetLifeTime() const;
    float GetCreationDelay() const { return m_CreationDelay; }
    float GetDestroyDelay() const { return m_DestroyDelay; }
    float GetVerticalHitRadius() const { return m_VerticalHitRadius; }
    int GetStepsLimit() const { return m_StepsLimit; }
    int GetStepsDone() const { return m_StepsDone; }
    bool UsesBorderAsLastPoint() const { return m_BorderAsLastPoint; }
    float GetMinStep() const { return m_MinStep; }
    float GetMaxStep() const { return m_MaxStep; }

   private:
    CLevel* GetLevel() const;
    bool InChain(const CBrick* brick) const;

    PointList m_Points;
    std::vector<ChainPoint> m_SpentBricks;
    wz::core::CTimerWrapper m_LifeTimer;
    float m_GrowthClock = 0.0f;
    float m_CreationDelay = 100.0f;
    float m_RetractClock = 0.0f;
    float m_DestroyDelay = 200.0f;
    float m_VerticalHitRadius = 50.0f;
    int m_StepsLimit = 10;
    int m_StepsDone = 0;
    bool m_BorderAsLastPoint = false;
    wz::misc::Vector<float> m_BoardPointOffset;
    std::wstring m_Sound;
    float m_MinStep = 0.0f;
    float m_MaxStep = 0.0f;
  };

  explicit CChainLightingGunEffect(const std::wstring& name);
  ~CChainLightingGunEffect() override;

  // The gun's picture and offset, the element kept for the chains, then the weapon keys.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // The gun on the middle of the board, fading in; nothing once finished.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // A chain loaded from the gun's element goes to the level.
  void Fire() override;

  const wz::core::SettingsGroupPtrT& GetDefinition() const { return m_Definition; }
  const wz::graphics::CImage& GetImage() const { return m_Image; }

 private:
  wz::core::SettingsGroupPtrT m_Definition;
  wz::graphics::CImage m_Image;
  float m_ImageWidth = 0.0f;
  wz::misc::Vector<float> m_ImageOffset;
};

}  // namespace q5
