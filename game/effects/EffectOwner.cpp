#include "game/effects/EffectOwner.h"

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

// Makes a walk the innermost of its owner for its lifetime, however UpdateAll is left.
class CEffectOwner::WalkScope {
 public:
  WalkScope(CEffectOwner& owner, Walk& walk) : m_Owner(owner), m_Walk(walk) {
    m_Walk.outer = m_Owner.m_Walk;
    m_Owner.m_Walk = &m_Walk;
  }
  ~WalkScope() { m_Owner.m_Walk = m_Walk.outer; }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  CEffectOwner& m_Owner;
  Walk& m_Walk;
};

template <class Call>
void CEffectOwner::WalkEffects(Call call) {
  Walk walk;
  walk.position = m_Effects.begin();
  const WalkScope scope(*this, walk);
  while (walk.position != m_Effects.end()) {
    const CEffectPtrT effect = *walk.position;  // alive while its hook runs
    walk.moved = false;
    call(*effect);
    if (!walk.moved) ++walk.position;
  }
}

const char* GetEffectOwnerTypeKey() {
  static const std::string* const key = new std::string("effect_owner");
  return key->c_str();
}

CEffectOwner::~CEffectOwner() { RemoveAllEffects(); }

const char* CEffectOwner::GetTypeKey() const { return GetEffectOwnerTypeKey(); }

void CEffectOwner::Render(wz::graphics::CRenderer* renderer) {
  StateScope state(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PreDraw1(renderer); });
  Draw(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PostDraw1(renderer); });
}

void CEffectOwner::RenderShadow(wz::graphics::CRenderer* renderer) {
  StateScope state(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PreDraw0(renderer); });
  DrawShadow(renderer);
  WalkEffects([renderer](CEffect& effect) { effect.PostDraw0(renderer); });
}

bool CEffectOwner::Insert(const CEffectPtrT& effect, EffectList::iterator at) {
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
  while (at != m_Effects.end() && (*at)->GetName() != name) ++at;
  return Insert(effect, at);
}

bool CEffectOwner::AddEffectByOrder(const CEffectPtrT& effect) {
  if (!effect || !effect->Attach(this)) return false;
  const std::int32_t order = effect->GetOrder();
  auto at = m_Effects.begin();
  while (at != m_Effects.end() && (*at)->GetOrder() < order) ++at;
  return Insert(effect, at);
}

CEffectOwner::EffectList::iterator CEffectOwner::Erase(EffectList::iterator at) {
  const auto next = m_Effects.erase(at);
  // A walk standing on the erased element goes on with the one that followed.
  for (Walk* walk = m_Walk; walk; walk = walk->outer) {
    if (walk->position == at) {
      walk->position = next;
      walk->moved = true;
    }
  }
  return next;
}

bool CEffectOwner::RemoveEffect(CEffect* effect) {
  for (auto it = m_Effects.begin(); it != m_Effects.end(); ++it) {
    if (it->get() != effect) continue;
    const CEffectPtrT held = *it;
    held->Detach();
    // OnDetach may have changed the list: find the element again.
    for (auto again = m_Effects.begin(); again != m_Effects.end(); ++again) {
      if (again->get() == effect) {
        Erase(again);
        break;
      }
    }
    return true;
  }
  return false;
}

void CEffectOwner::RemoveAllEffects() {
  const EffectList effects = m_Effects;
  for (const CEffectPtrT& effect : effects) effect->Detach();
  for (auto it = m_Effects.begin(); it != m_Effects.end();) it = Erase(it);
}

CEffect* CEffectOwner::FindEffect(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  for (const CEffectPtrT& effect : m_Effects) {
    if (effect->GetName() == name) return effect.get();
  }
  return nullptr;
}

void CEffectOwner::NotifyEffects() {
  WalkEffects([](CEffect& effect) { effect.OnOwnerEvent(); });
}

void CEffectOwner::UpdateAll() {
  Update();
  Walk walk;
  walk.position = m_Effects.begin();
  const WalkScope scope(*this, walk);
  while (walk.position != m_Effects.end()) {
    const CEffectPtrT effect = *walk.position;  // alive while its hooks run
    walk.moved = false;
    if (effect->IsFinished()) {
      effect->Detach();
      // Unless OnDetach removed it, the walk still stands on it.
      if (!walk.moved) Erase(walk.position);
      continue;
    }
    effect->Update();
    if (!walk.moved) ++walk.position;
  }
}

}  // namespace q5
