#include "game/effects/EffectOwner.h"

#include <iterator>
#include <utility>

#include "framework/graphics/Renderer.h"

namespace q5 {

namespace {

// Pops the renderer's state however the pass is left.
class StateScope {
 public:
  explicit StateScope(wz::graphics::CRenderer* renderer) : m_Renderer(renderer) { m_Renderer->PushState(); }
  ~StateScope() { m_Renderer->PopState(); }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  wz::graphics::CRenderer* m_Renderer;
};

}  // namespace

// One pass over the owner, however it is left: while it runs, removals only empty their slots
// (swept when the outermost pass ends) and the owner is held, unless nothing counts it at all (an
// owner on the stack or a member, which a count dropping back to 0 would delete).
class CEffectOwner::PassScope {
 public:
  explicit PassScope(CEffectOwner& owner) : m_Owner(owner), m_Holds(owner.GetRefCount() > 0) {
    if (m_Holds) m_Owner.AddRef();
    ++m_Owner.m_Passes;
  }
  ~PassScope() {
    if (--m_Owner.m_Passes == 0 && m_Owner.m_HasEmptySlots) m_Owner.Sweep();
    if (m_Holds) m_Owner.Release();  // may delete the owner: last
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  CEffectOwner& m_Owner;
  const bool m_Holds;
};

// Slots stay linked during a pass, so the iterator stays valid across any hook; effects linked in
// after it are reached, emptied slots are stepped over.
template <class Call>
void CEffectOwner::WalkEffects(Call call) {
  for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
    if (CEffect* effect = it->get()) call(*effect);
  }
}

const char* GetEffectOwnerTypeKey() {
  static const std::string* const key = new std::string("effect_owner");
  return key->c_str();
}

CEffectOwner::~CEffectOwner() { RemoveAllEffects(); }

const char* CEffectOwner::GetTypeKey() const { return GetEffectOwnerTypeKey(); }

void CEffectOwner::Render(wz::graphics::CRenderer* renderer) {
  const PassScope pass(*this);
  StateScope state(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PreDraw1(renderer); });
  Draw(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PostDraw1(renderer); });
}

void CEffectOwner::RenderShadow(wz::graphics::CRenderer* renderer) {
  const PassScope pass(*this);
  StateScope state(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PreDraw0(renderer); });
  DrawShadow(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PostDraw0(renderer); });
}

// An effect placed before a slot goes before the empty slots just ahead of it: a walk standing on
// an emptied slot counts as standing on the next effect listed, and so does not reach an effect
// added before that one, as if the emptied slot were gone.
bool CEffectOwner::Insert(const CEffectPtrT& effect, EffectList::iterator at) {
  if (m_HasEmptySlots) {
    while (at != m_Effects.begin() && !*std::prev(at)) --at;
  }
  m_Effects.insert(at, effect);
  return true;
}

bool CEffectOwner::AddEffect(const CEffectPtrT& effect) {
  if (!effect || !effect->Attach(this)) return false;
  return Insert(effect, m_Effects.end());
}

bool CEffectOwner::AddEffectFront(const CEffectPtrT& effect) {
  if (!effect || !effect->Attach(this)) return false;
  return Insert(effect, m_Effects.begin());
}

bool CEffectOwner::AddEffect(const CEffectPtrT& effect, const std::wstring& name) {
  if (!effect || !effect->Attach(this)) return false;
  auto at = m_Effects.begin();
  while (at != m_Effects.end() && (!*at || (*at)->GetName() != name)) ++at;
  return Insert(effect, at);
}

bool CEffectOwner::AddEffectByOrder(const CEffectPtrT& effect) {
  if (!effect || !effect->Attach(this)) return false;
  const std::int32_t order = effect->GetOrder();
  auto at = m_Effects.begin();
  while (at != m_Effects.end() && (!*at || (*at)->GetOrder() < order)) ++at;
  return Insert(effect, at);
}

void CEffectOwner::Drop(EffectList::iterator at) {
  if (m_Passes == 0) {
    m_Effects.erase(at);
    return;
  }
  m_Removed.push_back(std::move(*at));
  *at = nullptr;
  m_HasEmptySlots = true;
}

void CEffectOwner::Sweep() {
  m_HasEmptySlots = false;
  m_Effects.remove(nullptr);
  // Let go last: an effect's destructor sees the list whole.
  std::vector<CEffectPtrT> removed;
  removed.swap(m_Removed);
}

bool CEffectOwner::RemoveEffect(CEffect* effect) {
  if (!effect) return false;
  for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
    if (it->get() != effect) continue;
    const CEffectPtrT held = *it;
    held->Detach();
    // OnDetach may have changed the list: find the effect again.
    for (auto again = m_Effects.begin(); again != m_Effects.end(); ++again) {
      if (again->get() == effect) {
        Drop(again);
        break;
      }
    }
    return true;
  }
  return false;
}

void CEffectOwner::RemoveAllEffects() {
  for (const CEffectPtrT& effect : GetEffects()) effect->Detach();
  for (auto it = m_Effects.begin(); it != m_Effects.end();) {
    const auto next = std::next(it);
    if (*it) Drop(it);
    it = next;
  }
}

CEffect* CEffectOwner::FindEffect(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  for (const CEffectPtrT& effect : m_Effects) {
    if (effect && effect->GetName() == name) return effect.get();
  }
  return nullptr;
}

bool CEffectOwner::AnyListed() const {
  for (const CEffectPtrT& effect : m_Effects) {
    if (effect) return true;
  }
  return false;
}

CEffectOwner::EffectList CEffectOwner::GetEffects() const {
  EffectList effects;
  for (const CEffectPtrT& effect : m_Effects) {
    if (effect) effects.push_back(effect);
  }
  return effects;
}

void CEffectOwner::NotifyEffects() {
  const PassScope pass(*this);
  WalkEffects([](CEffect& effect) { effect.OnOwnerEvent(); });
}

void CEffectOwner::UpdateAll() {
  const PassScope pass(*this);
  Update();
  for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
    CEffect* const effect = it->get();
    if (!effect) continue;
    if (!effect->IsFinished()) {
      effect->Update();
      continue;
    }
    effect->Detach();
    // Unless OnDetach removed it, its slot still holds it.
    if (it->get() == effect) Drop(it);
  }
}

}  // namespace q5
