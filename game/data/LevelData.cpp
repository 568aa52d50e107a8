#include "game/data/LevelData.h"

#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/AnimationXml.h"

namespace q5::le {

namespace {

void ReadBonusTable(const wz::core::CSettingsGroup& root, const wchar_t* name, std::map<std::wstring, float>& table) {
  for (const auto& child : root.GetChildren())
    if (child->GetId() == name) table.emplace(child->GetValue(L"id"), q5::ReadFloatAttribute(*child, L"chance"));
}

}  // namespace

void ObjectSet::LoadObjects(const wz::core::CSettingsGroup& element) {
  for (const auto& child : element.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"brick") {
      bricks.emplace_back();
      bricks.back().Load(*child);
    } else if (name == L"image") {
      images.emplace_back();
      images.back().Load(*child);
    } else if (name == L"special_object") {
      specialObjects.emplace_back();
      specialObjects.back().Load(*child);
    } else if (name == L"point_light") {
      lights.emplace_back();
      lights.back().Load(*child);
    }
  }
}

void Layer::Load(const wz::core::CSettingsGroup& element) {
  animation = q5::ReadIntAttribute(element, L"anim");
  id = element.GetValue(L"id");
  layer = q5::ReadIntAttribute(element, L"layer");
  LoadObjects(element);
  for (const auto& child : element.GetChildren()) {
    if (child->GetId() == L"object_group") {
      groups.emplace_back();
      groups.back().LevelObject<CControlState>::Load(*child);
      groups.back().LoadObjects(*child);
    } else if (child->GetId() == L"keypoint") {
      keyPoints.push_back({q5::ReadIntAttribute(*child, L"frame"), q5::ReadIntAttribute(*child, L"time"),
                           child->GetValue(L"mt") == L"true"});
    }
  }
}

void CLevelContent::LoadDocument(const wz::core::CSettingsGroup& root) {
  onlyBoardShadow = root.GetValue(L"only_board_shadow") == L"true";
  changeEffect = root.GetValue(L"change_effect");
  changeEffectRandom = root.GetValue(L"change_effect_random") == L"true";
  if (root.IsValue(L"mwb")) minBricksForWarp = q5::ReadIntAttribute(root, L"mwb");
  for (int i = 0; i < 7; ++i) {
    const std::wstring name = L"uid" + std::to_wstring(i);
    if (root.IsValue(name)) objectNumbers[i] = q5::ReadIntAttribute(root, name.c_str());
  }
  script = wz::misc::WideToAnsi(root.GetValue(L"script"));
  if (const wz::core::CSettingsGroup* light = root.GetChildRef(L"dir_light")) q5::CDirectionalLight::Load(*light);
  ReadBonusTable(root, L"brick_bonus", brickBonus);
  ReadBonusTable(root, L"random_bonus", randomBonus);
  for (const auto& child : root.GetChildren()) {
    const std::wstring& name = child->GetId();
    if (name == L"layer") {
      layers.emplace_back();
      layers.back().Load(*child);
    } else if (name == L"path") {
      paths.emplace_back();
      paths.back().Load(*child);
      if (paths.back().GetPoints().empty()) paths.pop_back();
    } else if (name == L"selection") {
      Selection selection;
      selection.id = child->GetValue(L"id");
      for (const auto& object : child->GetChildren()) selection.objectIds.push_back(object->GetValue(L"id"));
      selections.push_back(std::move(selection));
    }
  }
}

bool CLevelData::LoadContent(const char* data, std::size_t size) {
  m_Content = std::make_unique<CLevelContent>();
  wz::core::CSettingsGroup holder;
  if (!wz::core::ParseXmlBuffer(holder, data, size)) return false;
  const wz::core::CSettingsGroup* root = holder.GetFirstChildRef();
  if (!root) return false;
  m_Content->LoadDocument(*root);
  return true;
}

}  // namespace q5::le
