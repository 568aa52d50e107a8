#include "game/play/LevelObjectMakers.h"

namespace q5 {

CLevelObjectPtrT CLevelObjectMakers::MakeLight(const le::Light& record) {
  CPointLightPtrT light(new CPointLight());
  light->SetLevel(&m_Level);
  light->InitFromRecord(record);
  return light;
}

// Made and loaded from its template; placed once it knows its level (the path lookup needs it).
// A record whose template or kind is unknown gives no object (logged by the factory).
CSpecialObjectPtrT CLevelObjectMakers::MakeSpecialObject(const le::CSpecialObject& record) {
  CSpecialObjectPtrT object = CSpecialObjectsFactory::Instance().CreateFromRecord(record);
  if (!object) return nullptr;
  object->SetLevel(&m_Level);
  if (!object->ApplyParams(record)) return nullptr;
  return object;
}

CLevelObjectPtrT CLevelObjectMakers::MakeImage(const le::Image& record) {
  CLevelImagePtrT image(new CLevelImage());
  image->SetLevel(&m_Level);
  image->Init(record);
  return image;
}

void CLevelObjectMakers::OnGroup(const le::ObjectGroup& record) {
  {
    const CObjectGroup made;
    m_Level.GetGroups().push_back(made);
  }
  CObjectGroup& group = m_Level.GetGroups().back();
  group.InitFromRecord(record, m_Level);
  m_Groups[&record] = &group;
}

void CLevelObjectMakers::AddToGroup(const le::ObjectGroup& record, CLevelObject* object) {
  auto found = m_Groups.find(&record);
  if (found == m_Groups.end() || !object) return;
  CObjectGroup& group = *found->second;
  if (auto* light = dynamic_cast<CPointLight*>(object))
    group.AddLight(light);
  else if (auto* brick = dynamic_cast<CBrick*>(object))
    group.AddBrick(brick);
  else if (auto* special = dynamic_cast<CSpecialObject*>(object))
    group.AddSpecialObject(special);
  else if (auto* image = dynamic_cast<CLevelImage*>(object))
    group.AddImage(image);
}

}  // namespace q5
