/*
 * Sets the layer and marks the body as a trigger at construction; derived classes override the
 * enter hooks they need.
 */
#include "game/level/TriggerObject.h"

namespace q5 {

CTriggerObject::CTriggerObject() : CLevelObject(nullptr), m_Body(this) {
  SetLayer(250);
  m_Body.RaiseFlag(CPhysicsBody::FlagTrigger);
}

const char* CTriggerObject::GetTypeKey() const { return GetTriggerObjectTypeKey(); }

}  // namespace q5
