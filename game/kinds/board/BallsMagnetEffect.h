#pragma once
// The balls magnet: while the left button is held, every ball in play above the bottom band of
// the level ("bottom_height_limit") bends towards the board, a particle picture sits on each
// pulled ball and a sound plays at the board. Holding drains the charge ("charge", used at
// "charge_use_speed" per second); below 1 the magnet ends. A magnet picture sits at both ends of
// the board. It ends a ball catcher on the board when it arrives; a second magnet of the same
// name adds its charge (or revives one that ran out this frame) instead of staying.
//
// Held by intrusive pointers; made by the effects factory ("balls_magnet_effect"). Main thread
// only.

#include <memory>
#include <string>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/BoardEffect.h"
#include "game/objects/CompositeParticleSystem.h"

class CSoundChannel;

namespace q5 {

class CBall;

class CBallsMagnetEffect : public CBoardEffect {
 public:
  explicit CBallsMagnetEffect(const std::wstring& name = std::wstring());
  ~CBallsMagnetEffect() override;

  // The pictures, sound, offsets, pull and charge values, the particle picture (from the
  // "Effects" element named by "effect_system"), then the icon and the name.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The particle picture on each pulled ball, the magnet pictures at the board's ends.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The icon's charge; while held, the drain and the pull.
  void Update() override;
  // Ends a ball catcher; merges into a magnet of the same name (refused) or aims at the board.
  bool OnAttach() override;
  void OnMouseMove(const wz::misc::Vector<int>& position) override;
  void OnMouseUp(const wz::misc::Vector<int>& position) override;
  void OnMouseDown(const wz::misc::Vector<int>& position) override;

  bool IsActive() const { return m_Active; }
  float GetCharge() const { return m_Charge; }
  void SetCharge(float charge) { m_Charge = charge; }
  float GetPathRadius() const { return m_PathRadius; }
  float GetBottomHeightLimit() const { return m_BottomHeightLimit; }
  const wz::misc::Vector<int>& GetAimPoint() const { return m_AimPoint; }
  // True while the held sound plays.
  bool HasSound() const { return m_Channel != nullptr; }
  const CSoundChannel* GetSoundChannel() const { return m_Channel.get(); }
  const wz::graphics::CImage& GetMagnetImage() const { return m_MagnetImage; }
  const CCompositeParticleSystem& GetParticles() const { return *m_Particles; }
  // Whether the ball is high enough in the level to be pulled (and decorated).
  bool IsAbovePullLimit(const CBall& ball) const;

 private:
  void StopSound();

  wz::core::CTimerWrapper m_Clock;
  wz::misc::Vector<int> m_AimPoint;
  float m_PathRadius = 100.0f;
  bool m_Active = false;
  float m_Charge = 20.0f;
  float m_ChargeUseSpeed = 10.0f;
  float m_BottomHeightLimit = 150.0f;
  wz::graphics::CImage m_MagnetImage;
  wz::misc::Vector<float> m_MagnetImageOffset;
  bool m_IconShown = false;
  wz::misc::Vector<float> m_EffectImageOffset;
  float m_NormalBallSize = 0.0f;
  std::wstring m_Sound;
  std::unique_ptr<CSoundChannel> m_Channel;
  CCompositeParticleSystemPtrT m_Particles;
};

}  // namespace q5
