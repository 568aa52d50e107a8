#pragma once
// The plasma bullet: hits the first live brick it touches (not the one it starts from) and, at its
// next update, splits into bullets that fly to the nearest bricks no bullet of its tree has
// claimed, while the tree's depth and shared timer allow. Its particle system is its picture.
// Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "game/objects/Brick.h"
#include "game/objects/Bullet.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

// The claims of one plasma tree: how many of its bullets have hit or fly to each brick. A brick
// holds one entry per bullet sent to it (plus one when it is hit before any was); a hit adds one
// to the brick's first entry and takes one from every entry of the bullet's live target, and the
// brick is claimed while any entry is above 0. Each brick keeps only its first entry and the
// largest of the others, which answer that alike, in a hash map: a brick is tested in constant
// time, and a split drops the bricks gone from the level once they make the records outnumber
// the level's bricks.
class CPlasmaClaims {
 public:
  // A bullet sent to the brick: a new entry of 1.
  void Add(const CBrick* brick);
  // A hit on `hit` by a bullet sent to `target` (null when it has none or it is dead).
  void OnHit(const CBrick* hit, const CBrick* target);
  bool IsClaimed(const CBrick* brick) const;
  // The brick's largest entry; 0 without entries.
  int GetClaim(const CBrick* brick) const;
  // Bricks with entries.
  std::size_t GetSize() const { return m_Bricks.size(); }

  // A pass over the level's bricks: Visit keeps a brick's entries and tells whether it is
  // claimed; DropUnvisited then forgets the bricks the pass did not meet, which left the level.
  bool Visit(const CBrick* brick);
  void DropUnvisited();

 private:
  struct Entries {
    int first = 1;
    int othersMax = 0;
    bool others = false;
    unsigned pass = 0;
    bool Claimed() const { return first > 0 || (others && othersMax > 0); }
  };
  std::unordered_map<const CBrick*, Entries> m_Bricks;
  unsigned m_Pass = 0;
};

class CPlasmaBullet : public CBullet {
 public:
  using ClaimList = CPlasmaClaims;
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
