#pragma once
// The plasma bullet: hits the first live brick it touches (not the one it starts from) and, at its
// next update, splits into bullets that fly to the nearest bricks no bullet of its tree has
// claimed, while the tree's depth and shared timer allow. Its particle system is its picture.
// Main thread only.

#include <list>
#include <memory>
#include <string>
#include <utility>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/Brick.h"
#include "game/objects/Bullet.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CPlasmaBullet : public CBullet {
 public:
  // How many bullets of a tree have hit or fly to each brick.
  using ClaimList = std::list<std::pair<CBrick*, int>>;
  using ClaimListPtrT = std::shared_ptr<ClaimList>;
  using TreeTimerPtrT = std::shared_ptr<wz::core::CTimerWrapper>;

  // `source` is never dereferenced: touching it is ignored. `target` may be null.
  CPlasmaBullet(int depth, CBrick* source, const wz::misc::Vector<float>& size, const ClaimListPtrT& claims,
                const TreeTimerPtrT& treeTimer, int childCount, const CBrickPtrT& target, const std::wstring& sound,
                const std::wstring& explosionEffectId);
  ~CPlasmaBullet() override;

  void Draw(wz::graphics::CRenderer* renderer) override;
  // The particles, then a recorded hit: damage, claims and children.
  void Update() override;
  void OnRemove() override;
  void OnBrickEnter(CLevelObject* brick) override;

  int GetDepth() const { return m_Depth; }
  CBrick* GetSourceBrick() const { return m_Source; }
  const CBrickPtrT& GetTargetBrick() const { return m_Target; }
  const ClaimListPtrT& GetClaims() const { return m_Claims; }
  const TreeTimerPtrT& GetTreeTimer() const { return m_TreeTimer; }
  bool HasHit() const { return m_Hit; }
  const CCompositeParticleSystem& GetParticles() const { return m_Particles; }
  static const std::wstring& GetHitSystemId();

 private:
  void Split(CBrick& brick);

  ClaimListPtrT m_Claims;
  TreeTimerPtrT m_TreeTimer;
  CBrick* m_Source;
  int m_ChildCount;
  bool m_Hit = false;
  CBrickPtrT m_HitBrick;
  CBrickPtrT m_Target;
  wz::misc::Vector<float> m_Size;
  int m_Depth;
  CCompositeParticleSystem m_Particles;
  std::wstring m_ExplosionEffectId;
  std::wstring m_Sound;
};

}  // namespace q5
