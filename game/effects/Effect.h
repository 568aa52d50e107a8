#pragma once
// The base of every game effect. An effect is attached to at most one owner (an effect owner:
// the level or a level object), which updates it each frame and draws it around its own drawing
// in both passes; it ends by raising its finished flag, after which the owner drops it at its
// next update. Effects are found, merged and cancelled by name; an empty name is never found.
//
// Main thread only.

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "game/effects/ScriptMemory.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CEffectOwner;

class CEffect : public wz::misc::CRefCountedObj, public CScriptMemoryHolder {
 public:
  explicit CEffect(const std::wstring& name = std::wstring());
  ~CEffect() override = default;
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  // Takes the element's "name" when the effect has no name yet. Kinds read their own
  // attributes first and then call this.
  virtual bool Load(const wz::core::CSettingsGroup& group);
  // Main pass (1) and shadow pass (0), before and after the owner's own drawing.
  virtual void PreDraw1(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void PostDraw1(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void PreDraw0(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void PostDraw0(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void Update() {}
  virtual void OnOwnerEvent() {}
  virtual std::int32_t GetOrder() const { return m_Order; }
  // Whether the effect accepts the owner it was just given.
  virtual bool OnAttach() { return true; }
  virtual void OnDetach() {}

  // Stores the owner and asks OnAttach. False when the effect already has an owner (nothing
  // changes) or OnAttach refuses (the owner stays stored, so the effect can never be attached
  // again). Called by the owner's adding operations only.
  bool Attach(CEffectOwner* owner);
  // OnDetach, then the owner is cleared.
  void Detach();

  void SetFinished(bool finished) { m_Finished = finished; }
  bool IsFinished() const { return m_Finished; }
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  CEffectOwner* GetOwner() const { return m_Owner; }
  void SetOrder(std::int32_t order) { m_Order = order; }

  // Finishes the owner's first effect of each of the `count` names, except names equal to this
  // effect's own. Needs an owner (nothing happens without one).
  void FinishEffectsByName(const wchar_t* const* names, int count);

 private:
  std::int32_t m_Order = 0;
  CEffectOwner* m_Owner = nullptr;
  bool m_Finished = false;
  std::wstring m_Name;
};

using CEffectPtrT = boost::intrusive_ptr<CEffect>;

}  // namespace q5
