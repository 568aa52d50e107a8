#pragma once
// Base for the level and all level objects: a ref-counted drawable with an ordered effect list
// (one reference per effect; the order is both update and draw order). UpdateAll updates the
// owner, then its effects, and discards finished ones; effects get hooks around the owner's
// drawing in every pass.
//
// A pass (UpdateAll, NotifyEffects, RenderShadow, Render) keeps a counted owner alive until it ends;
// its walks stay valid whatever the hooks do to the list: an effect removed during a pass leaves an
// empty slot in place, holding the effect until the outermost pass ends and sweeps the slots, so
// walks step over removals at no cost per hook and no effect dies while its hook runs.
//
// Main thread only (physics reports, which may add effects or finish them, run on it too).

#include <list>
#include <string>
#include <vector>

#include "framework/core/RefCountedObj.h"
#include "game/effects/Effect.h"
#include "game/effects/Renderable.h"

namespace q5 {

// The key of the effect owner itself (the level answers it). Kind keys are compared by address.
const char* GetEffectOwnerTypeKey();

class CEffectOwner : public CRenderable, public wz::misc::CRefCountedObj {
 public:
  using EffectList = std::list<CEffectPtrT>;

  CEffectOwner() = default;
  // Detaches every effect in list order.
  ~CEffectOwner() override;
  CEffectOwner(const CEffectOwner&) = delete;
  CEffectOwner& operator=(const CEffectOwner&) = delete;

  // The effects' shadow hooks around DrawShadow, and their main hooks around Draw, with the
  // renderer's state pushed for the pass.
  void RenderShadow(wz::graphics::CRenderer* renderer) override;
  void Render(wz::graphics::CRenderer* renderer) override;
  virtual const char* GetTypeKey() const;
  // The owner's own work of a frame.
  virtual void Update() {}

  // Attach and insert; false (nothing listed) for null, an owned effect or a refused attach.
  bool AddEffect(const CEffectPtrT& effect);
  // Before the first effect of that name; at the end when none has it.
  bool AddEffect(const CEffectPtrT& effect, const std::wstring& name);
  // Before the first effect whose order is equal or greater: sorted ascending, newest first
  // among equals.
  bool AddEffectByOrder(const CEffectPtrT& effect);
  bool AddEffectFront(const CEffectPtrT& effect);
  // Detaches and drops the effect; false when it is not listed.
  bool RemoveEffect(CEffect* effect);
  void RemoveAllEffects();
  // The first effect of that name; null for an empty name or none.
  CEffect* FindEffect(const std::wstring& name) const;
  EffectList GetEffects() const;
  // Whether any effect is listed, without copying the list.
  bool HasEffects() const { return m_HasEmptySlots ? AnyListed() : !m_Effects.empty(); }
  // OnOwnerEvent on every effect in list order. Like the drawing passes, it walks as UpdateAll
  // does: a hook may remove any effect of this owner, itself included.
  void NotifyEffects();
  // Update, then each effect: finished ones are detached and dropped, the others updated.
  // Effects appended meanwhile are reached in the same walk; an effect's Update may remove any
  // effect of this owner, itself included (it stays alive until the pass ends).
  void UpdateAll();

 private:
  class PassScope;

  // Calls `call` on each listed effect in list order (defined beside its users in
  // EffectOwner.cpp). Only inside a PassScope: no slot is unlinked while it walks.
  template <class Call>
  void WalkEffects(Call call);
  bool Insert(const CEffectPtrT& effect, EffectList::iterator at);
  // Removes the effect in `at`: unlinked at once outside a pass, emptied during one.
  void Drop(EffectList::iterator at);
  // Unlinks the emptied slots and lets go of their effects (no pass running).
  void Sweep();
  bool AnyListed() const;

  // Empty slots (null) only while a pass runs.
  EffectList m_Effects;
  // The effects removed during the running passes, held until the outermost one ends.
  std::vector<CEffectPtrT> m_Removed;
  int m_Passes = 0;  // passes running on this owner, nested ones included
  bool m_HasEmptySlots = false;
};

using CEffectOwnerPtrT = boost::intrusive_ptr<CEffectOwner>;

}  // namespace q5
