// Script phasing as the level's scripts call it: AddPhasing replaces the brick's phasing of the
// script with one of the values given, RemovePhasing drops it and does nothing without one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/data/LevelRecords.h"
#include "game/effects/PhasingEffectData.h"
#include "game/objects/BrickDataEffect.h"
#include "game/play/Level.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"
#include "tests/objects/ObjectScene.h"
#include "tests/play/ScriptFolder.h"

namespace q5::test {
namespace {

// Checks that phasing added by a script ends up as one named effect on the brick, holding the
// values of the last call. The fixture loads a single static brick into a level and borrows a raw
// pointer to it. The test passes that pointer to Lua functions, counts the effects by name, and
// then goes from the effect through its renderer to the data to read the numbers.
class NoObjectMakers : public ILevelObjectMakers {
 public:
  CLevelObjectPtrT MakeLight(const le::Light&) override { return nullptr; }
  CSpecialObjectPtrT MakeSpecialObject(const le::CSpecialObject&) override { return nullptr; }
  CLevelObjectPtrT MakeImage(const le::Image&) override { return nullptr; }
  void OnGroup(const le::ObjectGroup&) override {}
  void AddToGroup(const le::ObjectGroup&, CLevelObject*) override {}
};

class LevelBrickPhasingScript : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    auto record = std::make_unique<le::CLevelData>();
    const std::string xml = "<?xml version=\"1.0\"?><level></level>";
    EXPECT_TRUE(record->LoadContent(xml.data(), xml.size()));
    level.Init(*record, makers);
    le::Layer layer;
    le::Brick r;
    r.Id = L"b";
    r.Size = Vector<float>(50.0f, 26.0f);
    r.Pos = Vector<float>(100.0f, 100.0f);
    r.Hp = 1;
    r.PhysicalState = CPhysicsBody::PhysicalStatic;
    layer.bricks.push_back(r);
    level.LoadObjects(layer, makers);
    // This stops set-up when the brick did not load, since front() on an empty list is undefined.
    ASSERT_EQ(level.GetBricks().size(), 1u);
    brick = level.GetBricks().front().get();
  }

  // Counting, rather than just finding, shows a second effect stacked on the first: that would
  // give 2.
  int ScriptPhasings() const {
    int n = 0;
    for (const CEffectPtrT& effect : brick->GetEffects()) n += effect->GetName() == L"brick_phasing_effect_from_script";
    return n;
  }

  ScriptFolder scripts;
  CPlayer player;
  NoObjectMakers makers;
  CLevel level{player, false};
  CBrick* brick = nullptr;
};

TEST_F(LevelBrickPhasingScript, ScriptsAddReplaceAndRemovePhasing) {
  // The two calls differ in all four values, so a value kept from the first call would show in the
  // checks below.
  ASSERT_TRUE(level.GetLua()->Run(
      "function Phase(b) b.AddPhasing(60, 1000, 200, 0); b.AddPhasing(30, 500, 900, 7) end\n"
      "function Unphase(b) b.RemovePhasing(); b.RemovePhasing() end"));
  sbind::CallLuaFunction(*level.GetLua(), "Phase", brick);
  ASSERT_EQ(ScriptPhasings(), 1);
  // The cast gives null for an effect of another class under the same name, which the next check
  // catches.
  const auto* effect = dynamic_cast<const CBrickPhasingEffect*>(brick->FindEffect(L"brick_phasing_effect_from_script"));
  ASSERT_NE(effect, nullptr);
  const auto* data = dynamic_cast<const CPhasingEffectData*>(effect->GetRenderer()->GetData().get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetAlpha(), 30);
  EXPECT_FLOAT_EQ(data->GetPeriod(), 500.0f);
  // The change time of 900 is longer than the period of 500 and is still not clamped.
  EXPECT_FLOAT_EQ(data->GetAlphaChangeTime(), 900.0f) << "stored as given";
  EXPECT_FLOAT_EQ(data->GetTimeOffset(), 7.0f);
  sbind::CallLuaFunction(*level.GetLua(), "Unphase", brick);
  EXPECT_EQ(ScriptPhasings(), 0);
}

}  // namespace
}  // namespace q5::test
