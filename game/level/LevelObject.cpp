#include "game/level/LevelObject.h"

#include <string>

namespace q5 {

namespace {

// A text that lives until the process ends; only its address identifies the kind.
const char* MakeKey(const char* text) { return (new std::string(text))->c_str(); }

}  // namespace

const char* GetBallTypeKey() {
  static const char* const key = MakeKey("ball");
  return key;
}

const char* GetBrickTypeKey() {
  static const char* const key = MakeKey("brick");
  return key;
}

const char* GetBoardTypeKey() {
  static const char* const key = MakeKey("board");
  return key;
}

const char* GetBonusTypeKey() {
  static const char* const key = MakeKey("bonus");
  return key;
}

const char* GetTriggerObjectTypeKey() {
  static const char* const key = MakeKey("trigger_object");
  return key;
}

const char* GetLevelObjectTypeKey() {
  static const char* const key = MakeKey("level_object");
  return key;
}

CLevelObject::CLevelObject(CLevel* level) : m_Level(level) {}

const char* CLevelObject::GetTypeKey() const { return GetLevelObjectTypeKey(); }

}  // namespace q5
