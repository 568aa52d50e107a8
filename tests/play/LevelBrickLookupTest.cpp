// The level script's brick lookup by id ("GetBrickTest") through a real level start: an id no
// brick has gives nil, silently, and a known id the brick's counted pointer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/base/TextConv.h"
#include "game/play/Level.h"
#include "platform/window/Window.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/play/ScriptLevelRecord.h"

namespace q5::test {
namespace {

class LevelBrickLookup : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    wz::window::SetMessageBoxRecording(true);
    wz::window::TakeRecordedMessageBoxes();
  }
  // A level with the script (which must hold no XML markup characters) and the brick "b".
  std::unique_ptr<le::CLevelData> Record(const std::string& script) {
    auto record = std::make_unique<le::CLevelData>();
    const std::string xml = "<?xml version=\"1.0\"?><level script=\"" + script +
                            "\"><layer><brick id=\"b\" pos=\"100 100\" size=\"50 20\" ps=\"4\" hp=\"1\"/></layer></level>";
    EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
    record->SetName(L"Lookup");
    return record;
  }
  CPlayer player;
  NoObjectMakers makers;
};

TEST_F(LevelBrickLookup, AnUnknownIdGivesNilAndAKnownOneTheBrick) {
  struct Case {
    const char* script;  // sets the global "result"
    const char* result;
  } const cases[] = {
      {"if g_Level.GetBrickTest('none') then result = 'taken' else result = 'skipped' end", "skipped"},
      {"result = tostring(g_Level.GetBrickTest('none') == nil)", "true"},
      {"result = type(g_Level.GetBrickTest(nil))", "nil"},
      {"result = g_Level.GetBrickTest('b').GetId()", "b"},
      {"local b = g_Level.GetBrickTest('b') result = tostring(b.get() ~= nil) .. tostring(b.get().IsDead())",
       "truefalse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptFolder scripts;
    // In the editor's play test the script runner's reports are shown, so they are recorded here.
    CLevel level(player, true);
    level.Init(*Record(c.script), makers);
    lua_State* L = level.GetLua()->GetLuaState();
    lua_getglobal(L, "result");
    const std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not set>";
    lua_pop(L, 1);
    EXPECT_EQ(result, c.result);
    for (const auto& box : wz::window::TakeRecordedMessageBoxes())
      ADD_FAILURE() << "report: " << wz::misc::WideToAnsi(box.text);
  }
}

}  // namespace
}  // namespace q5::test
