#pragma once
// What a level script had the game make (a brick, a bonus, a ball, an explosion and its picture,
// a joint and its sign) counts against the script's memory cap while it lasts: the object keeps
// the host's ticket (a wz::lua::CForeignMemoryTicket, held here without its type), and objects
// made together share one, which ends with the last of them.

#include <memory>
#include <utility>

namespace q5 {

class CScriptMemoryHolder {
 public:
  void HoldScriptMemory(std::shared_ptr<const void> ticket) { m_ScriptMemory = std::move(ticket); }

 protected:
  CScriptMemoryHolder() = default;
  // A copy is another object, not made by the script: it holds no ticket.
  CScriptMemoryHolder(const CScriptMemoryHolder&) {}
  CScriptMemoryHolder& operator=(const CScriptMemoryHolder&) { return *this; }
  ~CScriptMemoryHolder() = default;

 private:
  std::shared_ptr<const void> m_ScriptMemory;
};

}  // namespace q5
