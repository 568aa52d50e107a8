#pragma once
// Brick effects that display the decorations stored in the level (pictures, particles, phasing,
// floating, gems), each a wrapper over the renderer its data creates. Per frame the renderer gets a
// new copy of the brick's drawing state and only its modifications are copied back; it draws around
// the brick in both passes. The phasing effect also lets balls pass the brick while it is faded;
// the gem effect launches a gem from the brick as it breaks. None finishes by itself: each lives
// until the brick removes it or goes. They attach only to bricks.
//
// Made by the brick while it is built and by its scripts' AddPhasing; held by the brick's effect
// list. Main thread only.

#include <string>

#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/Effect.h"

namespace q5 {

class CBrick;

class CBrickDataEffect : public CEffect {
 public:
  // The renderer is the data's; null data gives the base renderer, which changes nothing.
  CBrickDataEffect(const CBaseEffectDataPtrT& data, const std::wstring& name);
  ~CBrickDataEffect() override;

  void PreDraw1(wz::graphics::CRenderer* renderer) override;
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  void PreDraw0(wz::graphics::CRenderer* renderer) override;
  void PostDraw0(wz::graphics::CRenderer* renderer) override;
  // The renderer's update on the brick's state; rotation, colour, position and size go back to
  // the brick, each only when it changed.
  void Update() override;
  bool OnAttach() override;

  CBaseEffectRenderer* GetRenderer() const { return m_Renderer.get(); }
  // The brick's drawing state as the renderers see it.
  static EffectOwnerState MakeOwnerState(const CBrick& brick);
  // Lazily created shared empty light list for main-pass draws.
  static const EffectLightListT& GetEmptyLightList();

 protected:
  // The owner as a brick; null before attachment.
  CBrick* Brick() const;

  CBaseEffectRendererPtrT m_Renderer;
};

class CBrickPhasingEffect : public CBrickDataEffect {
 public:
  CBrickPhasingEffect(const CBaseEffectDataPtrT& data, const std::wstring& name);
  // The renderer sets the alpha, which always becomes the brick's colour; balls pass the brick
  // (FlagIgnoreBalls) during the phased half-cycles and bounce off it in the others.
  void Update() override;
};

class CGemBrickEffect : public CBrickDataEffect {
 public:
  // Speeds and directions from Constants > "gems" ("speeds", "direction"), degrees turned into
  // radians with 3.1415 / 180.
  CGemBrickEffect(const CBaseEffectDataPtrT& data, const std::wstring& name);
  // The brick is being destroyed: a gem of the data's texture, sized by the brick's drawing
  // scale, leaves the brick's position at a random speed and angle and joins the level.
  void OnOwnerEvent() override;

  float GetMinStartSpeed() const { return m_MinStartSpeed; }
  float GetMaxStartSpeed() const { return m_MaxStartSpeed; }
  float GetDirection() const { return m_Direction; }
  float GetSpread() const { return m_Spread; }

 private:
  float m_MinStartSpeed = 0.0f;
  float m_MaxStartSpeed = 0.0f;
  float m_Direction = 0.0f;
  float m_Spread = 0.0f;
};

}  // namespace q5
