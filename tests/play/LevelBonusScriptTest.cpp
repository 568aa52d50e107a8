// The level script's bonus call: a bonus the settings hold is thrown and joins the level; an id
// they lack adds nothing and answers false.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "game/play/Level.h"
#include "script/Lua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// Creates nothing, which is enough here because the level record is an empty element; the bonus
// comes from the script.
class NoObjectMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

class LevelBonusScript : public ObjectScene {
 protected:
  CPlayer player;
  NoObjectMakers makers;
};

TEST_F(LevelBonusScript, CreateBonusThrowsAKnownBonusAndRefusesAnUnknownOne) {
  // The bonus must be in the settings before the script asks for it, since CreateBonus refuses an
  // id it cannot find there.
  ASSERT_TRUE(rig.GetSettings().LoadXmlString(
      "<?xml version=\"1.0\"?>\n<Bonuses><bonus id=\"fast_ball\" bonus_name=\"Fast\"/></Bonuses>"));
  ScriptFolder scripts;
  CLevel level(player, false);
  auto record = std::make_unique<le::CLevelData>();
  const std::string xml = "<?xml version=\"1.0\"?><level/>";
  ASSERT_TRUE(record->LoadContent(xml.data(), xml.size()));
  level.Init(*record, makers);
  // The script checks its own answers and calls error on a mismatch, which makes Run return false
  // and fails the test. The count of 1 also proves that the refused id left no bonus behind.
  ASSERT_TRUE(level.GetLua()->Run("known = g_Level.CreateBonus('fast_ball', 100, 50, 80)\n"
                                  "unknown = g_Level.CreateBonus('no_such_bonus', 1, 2, 3)\n"
                                  "if not (known == true and unknown == false) then error('wrong answers') end\n"
                                  "if g_Level.EnumBonuses() ~= 1 then error('one bonus') end"));
  // Stops the test on a wrong count, because front() on an empty list would be undefined.
  ASSERT_EQ(level.GetBonuses().size(), 1u);
  const CBonusPtrT& bonus = level.GetBonuses().front();
  EXPECT_EQ(bonus->GetId(), L"fast_ball");
  EXPECT_TRUE(bonus->IsLaunched()) << "thrown: the fall speed is not used";
  // The first two numbers of the script call, 100 and 50, are the starting place. No update runs
  // in between, so the bonus is still exactly there.
  EXPECT_EQ(bonus->GetPos(), Vector<float>(100.0f, 50.0f));
}

}  // namespace
}  // namespace q5::test
