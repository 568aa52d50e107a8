#pragma once
// One level of a campaign: its header (id, name, background, entry name) and its content, read
// from the level's XML document: light and shadow, script, bonus tables, creation-effect choice,
// layers of object records, paths and saved selections.
//
// The reader never fails outright: a document that does not parse leaves the content empty, and
// values that do not read fall back as the records describe. Main thread only.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/data/LevelRecords.h"
#include "game/level/Light.h"
#include "game/level/Path.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5::le {

// The objects of a layer or a group, each kind in document order.
struct ObjectSet {
  std::vector<Brick> bricks;
  std::vector<Image> images;
  std::vector<CSpecialObject> specialObjects;
  std::vector<Light> lights;

  // Every "brick", "image", "special_object" and "point_light" child of `element`.
  void LoadObjects(const wz::core::CSettingsGroup& element);
};

struct ObjectGroup : ObjectSet, LevelObject<CControlState> {};

struct LayerKeyPoint {
  int frame = 0;
  int time = 0;
  bool mt = false;
};

struct Layer : ObjectSet {
  std::wstring id;
  int layer = 0;
  std::vector<ObjectGroup> groups;
  int animation = 0;
  std::vector<LayerKeyPoint> keyPoints;

  void Load(const wz::core::CSettingsGroup& element);
};

struct Selection {
  std::wstring id;
  std::vector<std::wstring> objectIds;
};

class CLevelContent : public q5::CDirectionalLight {
 public:
  CLevelContent() = default;
  CLevelContent(const CLevelContent&) = delete;
  CLevelContent& operator=(const CLevelContent&) = delete;

  // Reads the root "level" element of a level document into this (fresh) content.
  void LoadDocument(const wz::core::CSettingsGroup& root);

  bool onlyBoardShadow = false;
  std::string script;
  std::map<std::wstring, float> brickBonus;
  std::map<std::wstring, float> randomBonus;
  std::wstring changeEffect;
  bool changeEffectRandom = false;
  int minBricksForWarp = 3;
  std::vector<Layer> layers;
  std::list<q5::CPath> paths;  // paths are not copyable; a list keeps them in place
  std::vector<Selection> selections;
  int objectNumbers[7] = {1, 1, 1, 1, 1, 1, 1};
};

class CLevelData {
 public:
  CLevelData() = default;
  CLevelData(const CLevelData&) = delete;
  CLevelData& operator=(const CLevelData&) = delete;

  // Replaces the content by the one the XML bytes hold. Bytes that do not parse (or hold no
  // element) leave it empty; false then.
  bool LoadContent(const char* data, std::size_t size);

  const std::wstring& GetId() const { return m_Id; }
  void SetId(const std::wstring& id) { m_Id = id; }
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  const std::wstring& GetBackground() const { return m_Background; }
  void SetBackground(const std::wstring& background) { m_Background = background; }
  const CLevelContent& GetContent() const { return *m_Content; }
  CLevelContent& GetContent() { return *m_Content; }

 private:
  std::wstring m_Id;
  std::wstring m_Name;
  std::wstring m_Background;
  std::unique_ptr<CLevelContent> m_Content = std::make_unique<CLevelContent>();
};

}  // namespace q5::le
