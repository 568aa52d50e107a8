#pragma once
// A drawable, reference-counted object that owns an ordered list of effects: the level and every
// level object. Each frame UpdateAll runs the owner's own Update and then its effects, dropping
// the finished ones; in each drawing pass the effects draw before and after the owner's own
// drawing. The list holds one reference to each effect; list order is update and drawing order.
//
// Main thread only (physics reports, which may add effects or finish them, run on it too).

#include <list>
#include <string>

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
  EffectList GetEffects() const { return m_Effects; }
  // OnOwnerEvent on every effect in list order. Like the drawing passes, it walks as UpdateAll
  // does: a hook may remove any effect of this owner, itself included.
  void NotifyEffects();
  // Update, then each effect: finished ones are detached and dropped, the others updated.
  // Effects appended meanwhile are reached in the same walk; an effect's Update may remove any
  // effect of this owner, itself included (it stays alive until its Update returns).
  void UpdateAll();

 private:
  // Where an UpdateAll in progress stands; an erase of that element moves it on. UpdateAll
  // called again from inside a walk (an effect updating its owner) starts an inner walk, and
  // every walk of the chain is kept valid.
  struct Walk {
    EffectList::iterator position;
    bool moved = false;
    Walk* outer = nullptr;
  };
  class WalkScope;

  // Calls `call` on each effect in list order, the walk kept valid against removals the calls make
  // (defined beside its users in EffectOwner.cpp).
  template <class Call>
  void WalkEffects(Call call);
  bool Insert(const CEffectPtrT& effect, EffectList::iterator at);
  EffectList::iterator Erase(EffectList::iterator at);

  EffectList m_Effects;
  Walk* m_Walk = nullptr;
};

using CEffectOwnerPtrT = boost::intrusive_ptr<CEffectOwner>;

}  // namespace q5
