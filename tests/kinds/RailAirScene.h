#pragma once
// The rail, explosive and air balls and the level-wide ball effect on a running level with the
// real physics engine: the balls' kinds scene plus bricks in the level (plain records, or the
// templates "loose" (dynamic, so a physical brick) and "shaky" (static, shaking feedback)), the
// rail burst "RailBallBrickDestructionEffect", the explosions "blast_a" and "blast_b" and a fire
// ball description, and a physics step that leaves the balls alone.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Timer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelRecords.h"
#include "game/level/PhysicsManager.h"
#include "tests/kinds/BallKindsScene.h"

namespace q5::test {

using wz::misc::Vector;

class RailAirKinds : public BallKinds {
 protected:
  void SetUp() override {
    BallKinds::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(scene.Time().AttachTimer(L"brick_feedback_timer", scene.Time().GetTimer(L"game")), nullptr);
    wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
    AddXml(*root.GetChildRef(L"Constants"),
           "<feed_back_bricks><phisycal_bricks pre_dead_delay=\"500\"/></feed_back_bricks>");
    AddXml(*root.GetChildRef(L"Templates"),
           "<feed_back_templates><feed_back_template id=\"shake\" type=\"random_shake\" shake_time=\"200\""
           " new_pos_time=\"30\" random_offset_interval=\"10 6\" random_min_limit=\"4 2\"/></feed_back_templates>");
    AddXml(*root.GetChildRef(L"Effects"),
           "<effect id=\"RailBallBrickDestructionEffect\"><particle id=\"streak\"/></effect>"
           "<effect id=\"blast_a\" type=\"particle_effect\"/>"
           "<effect id=\"blast_b\" type=\"particle_effect\"/>");
    std::ofstream("railair_bricks.xml")
        << "<?xml version=\"1.0\"?>\n<Q5Settings><setting id=\"Test\"><BrickTemplates>"
           "<brick_template id=\"loose\" shape=\"0\" size=\"20 20\" max_hp=\"3\" mass=\"1\"/>"
           "<brick_template id=\"shaky\" shape=\"0\" size=\"20 20\" max_hp=\"3\" feed_back=\"shake\" flag=\"4\"/>"
           "</BrickTemplates></setting></Q5Settings>";
    CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"railair_bricks.xml", L"Q5Settings", false);
    ASSERT_NE(registry.FindBrickTemplate(L"loose"), nullptr);
    CBrick::ForgetCachedConstants();
  }
  void TearDown() override {
    GetBrickTemplateRegistry().GetSettings().clear();
    CBrick::ForgetCachedConstants();
    BallKinds::TearDown();
  }

  // A plain brick of 10 x 10, mass 1 and 3 hit points in the level, dynamic unless static.
  CBrickPtrT LevelBrick(CLevel& level, const Vector<float>& position, bool dynamic = true, int flags = 0) {
    le::Brick record;
    record.Pos = position;
    record.Size = Vector<float>(10.0f, 10.0f);
    record.Hp = 3;
    record.Flags = flags;
    record.Mass = 1.0f;
    record.PhysicalState = dynamic ? 0 : CPhysicsBody::PhysicalStatic;
    CBrickPtrT brick(new CBrick(&level));
    EXPECT_TRUE(brick->Load(record));
    level.AddBrick(brick);
    return brick;
  }
  // A brick of a template in the level.
  CBrickPtrT TemplateBrick(CLevel& level, const wchar_t* name, const Vector<float>& position, int state) {
    le::Brick record;
    record.Template = GetBrickTemplateRegistry().FindBrickTemplate(name);
    record.Pos = position;
    record.Size = Vector<float>(20.0f, 20.0f);
    record.Mass = 1.0f;
    record.Hp = 3;
    record.PhysicalState = state;
    CBrickPtrT brick(new CBrick(&level));
    EXPECT_TRUE(brick->InitFromTemplate(record));
    level.AddBrick(brick);
    return brick;
  }
  // One physics step of the given length (no object updates).
  static void Physics(float ms = 20.0f) {
    CPhysicsManager::Instance().Simulate(ms);
    CPhysicsManager::Instance().FetchResults();
  }
  static float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }
  static bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }
};

}  // namespace q5::test
