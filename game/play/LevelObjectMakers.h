#pragma once
// The makers through which a level builds the objects of its layer records that it does not make
// itself: point lights and level images from their records, and the object groups, which collect
// the lights, bricks, special objects and images made from inside their records.
//
// Main thread only.

#include <map>

#include "game/play/Level.h"

namespace q5 {

class CLevelObjectMakers : public ILevelObjectMakers {
 public:
  explicit CLevelObjectMakers(CLevel& level) : m_Level(level) {}

  CLevelObjectPtrT MakeLight(const le::Light& record) override;
  // The special-object factory is not part of this library; a record makes nothing here.
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject& record) override;
  CLevelObjectPtrT MakeImage(const le::Image& record) override;
  // A group in the level's list: built, copied in, then initialised from the record.
  void OnGroup(const le::ObjectGroup& record) override;
  void AddToGroup(const le::ObjectGroup& record, CLevelObject* object) override;

 private:
  CLevel& m_Level;
  std::map<const le::ObjectGroup*, CObjectGroup*> m_Groups;
};

}  // namespace q5
