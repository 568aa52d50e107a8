#pragma once
// A running level on the real physics scene for the explosion, mine and nuke kinds: the object
// scene (constants, fake sounds, physics report) with the game's timer tree on the hand-set
// clock, a level without a window, bricks made from plain records (dynamic, mass 1, so a push
// reads back as the body's velocity), a particle description "sparks" and the sounds "boom",
// "set", "work".

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "game/data/LevelRecords.h"
#include "game/play/Level.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {

class ExplosionScene : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    static const wchar_t* const kTree[][2] = {
        {L"main", nullptr},
        {L"game", L"main"},
        {L"gameplay_timer", L"game"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"visual_effects_timer", L"game"},
    };
    wz::core::CTimeManager& time = rig.GetTimeManager();
    for (const auto& row : kTree) time.AttachTimer(row[0], row[1] ? time.GetTimer(row[1]) : nullptr);
    rig.Advance(0.0);
    ASSERT_TRUE(rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Particles>"
        "<particle id=\"spark\" emission=\"100\" life_time_min=\"200\" life_time_max=\"200\" system_life_time=\"100\""
        " max_life_particles=\"100\"/>"
        "</Particles>"));
    for (const wchar_t* sound : {L"boom", L"set", L"work", L"crack"}) ASSERT_TRUE(rig.MakeSound(sound));
    level = std::make_unique<CLevel>(player, false);
  }
  void TearDown() override {
    level.reset();
    ObjectScene::TearDown();
  }

  // Adds "<Effects>" + entries + "</Effects>" to the settings; the first "Effects" is the one read.
  void LoadEffects(const std::string& entries) {
    ASSERT_TRUE(rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Effects>" + entries + "</Effects>"));
  }
  // The element of that id in the settings' "Effects".
  static const wz::core::CSettingsGroup& Element(const std::wstring& id) {
    return wz::core::GetAppSettings().GetChild(L"Effects").GetChildByAttribute(L"effect", L"id", id);
  }

  // A dynamic brick of mass 1 in the level (or outside any level).
  CBrickPtrT MakeBrick(const Vector<float>& position, const Vector<float>& size = Vector<float>(10.0f, 10.0f),
                       int flags = 0, bool inLevel = true) {
    le::Brick record;
    record.Pos = position;
    record.Size = size;
    record.Hp = 3;
    record.Flags = flags;
    record.Mass = 1.0f;
    record.PhysicalState = 0;
    CBrickPtrT brick(new CBrick(inLevel ? level.get() : nullptr));
    EXPECT_TRUE(brick->Load(record));
    if (inLevel) level->AddBrick(brick);
    return brick;
  }
  // The push a brick got: its body's velocity times its mass.
  static Vector<float> Push(const CBrick& brick) {
    const Vector<float> v = brick.GetBody().GetVelocity();
    return Vector<float>(v.X * brick.GetMass(), v.Y * brick.GetMass());
  }
  // Positions come back through the physics layer's metres.
  static bool Near(const Vector<float>& a, const Vector<float>& b) {
    return std::fabs(a.X - b.X) < 0.01f && std::fabs(a.Y - b.Y) < 0.01f;
  }
  static bool Finite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }
  bool Listed(const CEffect* effect) const {
    for (const CEffectPtrT& e : level->GetEffects())
      if (e.get() == effect) return true;
    return false;
  }
  // Channels playing now.
  int Playing() const {
    int playing = 0;
    for (const auto& entry : rig.fake->channels) playing += entry.second.active == 1 ? 1 : 0;
    return playing;
  }

  CPlayer player;
  std::unique_ptr<CLevel> level;
};

}  // namespace q5::test
