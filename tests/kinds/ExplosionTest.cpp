// The explosion on a running level: which bricks it kills and how hard it pushes, when it
// blasts, where its picture goes; the level particle effect; the brick-destruction effects; a
// reload of the effects file between loading and attaching; damaged elements.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/Random.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/BrickDestructionEffect.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/LevelParticleEffect.h"
#include "tests/kinds/ExplosionScene.h"

namespace q5::test {
namespace {

// The "blast" entry is the yardstick for most tests: full impulse 100 up to distance 50, then
// falling evenly to 20 at 150. "timed" adds a countdown, "flat" leaves out the radii and the
// sound, "lost" names a picture that has no entry, and "equal" leaves no distance over which to
// fall. Only the last two carry a type, because they are created through the factory by id, while
// the others are loaded straight into an effect object.
const char* const kEntries =
    "<effect id=\"sparks\"><particle id=\"spark\"/></effect>"
    "<effect id=\"blast\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
    " min_affect_impulse=\"20\" sound=\"boom\" particle_effect=\"sparks\"/>"
    "<effect id=\"timed\" time=\"100\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
    " min_affect_impulse=\"20\"/>"
    "<effect id=\"flat\" particle_effect=\"sparks\"/>"
    "<effect id=\"lost\" explosion_radius=\"50\" affect_radius=\"150\" max_affect_impulse=\"100\""
    " min_affect_impulse=\"20\" sound=\"boom\" particle_effect=\"no_such_effect\"/>"
    "<effect id=\"equal\" explosion_radius=\"100\" affect_radius=\"100\" max_affect_impulse=\"100\""
    " min_affect_impulse=\"20\"/>"
    "<effect id=\"brick_boom\" type=\"brick_explosion_effect\" explosion_radius=\"50\" affect_radius=\"150\""
    " max_affect_impulse=\"100\" min_affect_impulse=\"20\" particle_effect=\"sparks\" sound=\"boom\"/>"
    "<effect id=\"brick_dust\" type=\"brick_particle_effect\" sound=\"crack\"><particle id=\"spark\"/></effect>";

// Tests follow one path: Make loads and places an effect, AddEffect starts its picture and sound,
// and a later UpdateAll blasts and then drops it. The effect pointer is kept by the test, so its
// state can still be read after the level has let it go.
class Explosion : public ExplosionScene {
 protected:
  void SetUp() override {
    // The base set-up comes first because it loads the "spark" particle that the entries refer to.
    ExplosionScene::SetUp();
    LoadEffects(kEntries);
  }
  // The centre is set before the effect reaches a level, since the picture starts as soon as it is
  // added. The load is checked with EXPECT because a fatal gtest assertion cannot be used in a
  // function that returns a value.
  CExplosionEffectPtrT Make(const std::wstring& id, const Vector<float>& centre = Vector<float>()) {
    CExplosionEffectPtrT explosion(new CExplosionEffect(L""));
    EXPECT_TRUE(explosion->Load(Element(id)));
    explosion->SetPos(centre);
    return explosion;
  }
  // The particle systems of the level at `layer`.
  int PicturesAt(int layer) const {
    int count = 0;
    for (const auto& system : level->GetParticleSystems()) count += system->GetLayer() == layer ? 1 : 0;
    return count;
  }
};

// Kill and push are separate decisions: a brick inside the explosion radius dies and is still
// pushed, and an immortal one is pushed without losing hit points.
TEST_F(Explosion, KillsInsideTheExplosionRadiusAndPushesWithAFallingImpulse) {
  struct Case {
    const char* what;
    Vector<float> position;
    Vector<float> size;
    int flags;
    bool dies;
    Vector<float> push;
  };
  // The worked case is (60, 80): its distance is 100, halfway from 50 to 150, so the impulse is
  // 100 - 80 * 0.5 = 60, and along (0.6, 0.8) that gives (36, 48). The cases at 50 and 150 fix the
  // limits: exactly 50 no longer kills, while exactly 150 still pushes. The brick at 160 reaches
  // in to 140, but its centre is out of range, so it gets nothing.
  const Case cases[] = {
      {"30 away: dies, max impulse", {30, 0}, {10, 10}, 0, true, {100, 0}},
      {"exactly 50: alive, max impulse", {0, 50}, {10, 10}, 0, false, {0, 100}},
      {"100 away (60, 80): 60 along", {60, 80}, {10, 10}, 0, false, {36, 48}},
      {"150 away: min impulse", {-150, 0}, {10, 10}, 0, false, {-20, 0}},
      {"immortal at 30: hit points kept, pushed", {0, -30}, {10, 10}, CBrick::FlagImmortal, false, {0, -100}},
      {"centre 160 away, outline inside the circle: untouched", {0, 160}, {40, 40}, 0, false, {0, 0}},
      {"far away: untouched", {400, 400}, {10, 10}, 0, false, {0, 0}},
  };
  // All the bricks share one level and one blast, and a brick is matched to its case by index, so
  // the two lists must keep the same order.
  std::vector<CBrickPtrT> bricks;
  for (const Case& c : cases) bricks.push_back(MakeBrick(c.position, c.size, c.flags));
  CExplosionEffectPtrT explosion = Make(L"blast");
  ASSERT_TRUE(level->AddEffect(explosion));
  level->UpdateAll();  // no "time": the first update blasts
  EXPECT_TRUE(explosion->IsFinished());
  for (std::size_t i = 0; i < bricks.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(bricks[i]->IsDead(), c.dies) << c.what;
    EXPECT_EQ(bricks[i]->GetHp(), c.dies ? 0 : 3) << c.what;
    const Vector<float> push = Push(*bricks[i]);
    EXPECT_NEAR(push.X, c.push.X, 0.05f) << c.what;
    EXPECT_NEAR(push.Y, c.push.Y, 0.05f) << c.what;
  }
  // The finished explosion is taken off the list by the following update, not necessarily by the
  // one in which it blasts.
  level->UpdateAll();
  EXPECT_FALSE(Listed(explosion.get()));
}

// The brick spans -190 to 210 across and -200 to 200 down, so the circle of radius 150 lies wholly
// inside it and never meets its outline. Its centre is only 10 away, so a test of distance alone
// would kill it.
TEST_F(Explosion, ABrickAroundTheCentreWhoseOutlineTheCircleMissesIsUntouched) {
  const CBrickPtrT large = MakeBrick(Vector<float>(10, 0), Vector<float>(400, 400));
  ASSERT_TRUE(level->AddEffect(Make(L"blast")));
  level->UpdateAll();
  EXPECT_FALSE(large->IsDead());
  EXPECT_EQ(Push(*large), Vector<float>(0, 0));
}

// At distance 0 there is no direction to push in, so the impulse must be zero rather than the
// result of a division by zero; the kill does not depend on it.
TEST_F(Explosion, ABrickAtTheCentreDiesUnpushedAndEqualRadiiGiveTheMaxImpulse) {
  const CBrickPtrT centre = MakeBrick(Vector<float>(0, 0));
  const CBrickPtrT edge = MakeBrick(Vector<float>(0, 100));
  ASSERT_TRUE(level->AddEffect(Make(L"blast")));
  level->UpdateAll();
  EXPECT_TRUE(centre->IsDead());
  EXPECT_EQ(Push(*centre), Vector<float>(0, 0));

  const CExplosionEffectPtrT equal = Make(L"equal");
  // With both radii at 100 the falling range has length 0, so the fraction along it cannot be
  // computed. At that very distance the maximum, 100, applies.
  EXPECT_EQ(equal->ImpulseAt(Vector<float>(0, 100)), Vector<float>(0, 100));
  EXPECT_EQ(equal->ImpulseAt(Vector<float>(0, 0)), Vector<float>(0, 0));
  const CExplosionEffectPtrT blast = Make(L"blast");
  EXPECT_EQ(blast->ImpulseAt(Vector<float>(0, 0)), Vector<float>(0, 0));
}

// The countdown of 100 is crossed between the two updates: 60 is too early, 120 is past it. At
// distance 100 the brick survives and gets the halfway impulse of 60.
TEST_F(Explosion, BlastsOnceInTheFrameItsCountdownEnds) {
  const CBrickPtrT brick = MakeBrick(Vector<float>(100, 0));
  CExplosionEffectPtrT explosion = Make(L"timed");
  ASSERT_TRUE(level->AddEffect(explosion));
  rig.Advance(60.0);
  level->UpdateAll();
  EXPECT_FALSE(explosion->IsFinished());
  EXPECT_EQ(Push(*brick), Vector<float>(0, 0));
  rig.Advance(60.0);
  level->UpdateAll();
  EXPECT_TRUE(explosion->IsFinished());
  EXPECT_NEAR(Push(*brick).X, 60.0f, 0.05f);
  // A second update call on the finished effect pushes nothing more.
  explosion->Update();
  EXPECT_NEAR(Push(*brick).X, 60.0f, 0.05f);
  level->UpdateAll();
  EXPECT_FALSE(Listed(explosion.get()));
}

// Picture and sound belong to attaching, the kill to the first update, so the checks come in that
// order around UpdateAll. A missing picture must stop neither the sound nor the blast.
TEST_F(Explosion, ThePictureGoesToTheLevelAtItsLayerAndTheSoundPlays) {
  struct Case {
    const char* what;
    const wchar_t* id;
    float layer;  // -1: not set
    int pictureLayer;
    int pictures;
    int sounds;
  };
  const Case cases[] = {
      {"layer set", L"blast", 235.0f, 235, 1, 1},
      {"unset, a radius above 0", L"blast", -1.0f, 170, 1, 1},
      {"unset, both radii 0", L"flat", -1.0f, 160, 1, 0},
      {"unknown particle effect: no picture", L"lost", -1.0f, 170, 0, 1},
  };
  for (const Case& c : cases) {
    // A new level for each case lets the picture counts start from zero.
    level = std::make_unique<CLevel>(player, false);
    const CBrickPtrT brick = MakeBrick(Vector<float>(30, 0));
    CExplosionEffectPtrT explosion = Make(c.id, Vector<float>(0, 0));
    if (c.layer > -1.0f) explosion->SetParticleLayer(c.layer);
    // The play count runs on across cases, so only the difference is compared.
    const int before = Plays();
    ASSERT_TRUE(level->AddEffect(explosion)) << c.what;
    EXPECT_EQ(explosion->GetPictureLayer(), c.pictureLayer) << c.what;
    EXPECT_EQ(static_cast<int>(level->GetParticleSystems().size()), c.pictures) << c.what;
    EXPECT_EQ(PicturesAt(c.pictureLayer), c.pictures) << c.what;
    EXPECT_EQ(Plays() - before, c.sounds) << c.what;
    level->UpdateAll();
    // The brick is 30 away, within the kill radius of 50, except for "flat", whose radii are 0.
    EXPECT_EQ(brick->IsDead(), std::wstring(c.id) != L"flat") << c.what;
  }
}

// The explosion must keep what it read in Load. The replacement "sparks" entry holds no particle,
// so a lookup made at attach time would find no system to count.
TEST_F(Explosion, TheParticleDescriptionOutlivesAReloadOfTheEffectsFile) {
  CExplosionEffectPtrT explosion = Make(L"blast");
  // A reload puts a fresh "Effects" group in place of the old one, which is destroyed.
  wz::core::CSettings& root = rig.GetSettings();
  // The old group has to go first, because the first "Effects" group is the one read and the new
  // one would otherwise be ignored.
  root.RemoveChild(root.GetChildRef(L"Effects"));
  LoadEffects("<effect id=\"sparks\"/>");
  ASSERT_TRUE(level->AddEffect(explosion));
  ASSERT_EQ(level->GetParticleSystems().size(), 1u);
  EXPECT_EQ(level->GetParticleSystems().front()->GetSystemCount(), 1);
}

TEST_F(Explosion, TheLevelParticleEffectStartsACopyOnTheLevelOnlyAndNeverFinishes) {
  CLevelParticleEffect* effect = nullptr;
  // The smart pointer owns the effect; the raw pointer only gives access to the methods of the
  // derived class.
  CEffectPtrT made(effect = new CLevelParticleEffect(L"dust"));
  ASSERT_TRUE(made->Load(Element(L"sparks")));
  effect->SetPos(Vector<float>(40, 50));
  ASSERT_TRUE(level->AddEffect(made));
  ASSERT_EQ(level->GetParticleSystems().size(), 1u);
  // This refers into the level's own list, so it is read before the updates below can change that
  // list.
  const auto& copy = level->GetParticleSystems().front();
  EXPECT_NE(copy.get(), &effect->GetPicture());
  EXPECT_EQ(copy->GetLayer(), 160);
  EXPECT_EQ(copy->GetPosition(), Vector<float>(40, 50));
  // The 500 ms outlast both the system life of 100 and the particle life of 200, so the effect
  // stays although its picture has run out.
  for (int i = 0; i < 5; ++i) {
    rig.Advance(100.0);
    level->UpdateAll();
  }
  EXPECT_FALSE(made->IsFinished());
  EXPECT_TRUE(Listed(made.get()));

  // On a brick: nothing starts.
  const CBrickPtrT brick = MakeBrick(Vector<float>(0, 0));
  CEffectPtrT onBrick(new CLevelParticleEffect(L"dust"));
  ASSERT_TRUE(onBrick->Load(Element(L"sparks")));
  // The count is taken afresh, since the updates above may have removed the first picture.
  const std::size_t before = level->GetParticleSystems().size();
  ASSERT_TRUE(brick->AddEffect(onBrick));
  EXPECT_EQ(level->GetParticleSystems().size(), before);
}

// The effect hangs on the brick and, when notified, puts another effect on the brick's level at
// the brick's position. Being finished afterwards is what keeps a repeated event from adding a
// second one.
TEST_F(Explosion, DestructionEffectsActOnceAtTheBrickInItsLevel) {
  struct Case {
    const char* what;
    const wchar_t* id;
    int levelEffects;  // added to the level by the first event
    int pictures;
    int sounds;
  };
  const Case cases[] = {
      {"brick explosion", L"brick_boom", 1, 1, 1},
      {"brick particle", L"brick_dust", 1, 1, 1},
  };
  for (const Case& c : cases) {
    level = std::make_unique<CLevel>(player, false);
    const CBrickPtrT brick = MakeBrick(Vector<float>(200, 120));
    const CEffectPtrT effect = CEffectsFactory::Instance().CreateAndLoadEffect(c.id);
    ASSERT_NE(effect, nullptr) << c.what;
    brick->SetDestructionEffect(effect);
    const int before = Plays();
    brick->NotifyEffects();
    EXPECT_TRUE(effect->IsFinished()) << c.what;
    ASSERT_EQ(static_cast<int>(level->GetEffects().size()), c.levelEffects) << c.what;
    EXPECT_EQ(static_cast<int>(level->GetParticleSystems().size()), c.pictures) << c.what;
    EXPECT_EQ(Plays() - before, c.sounds) << c.what;
    EXPECT_TRUE(Near(level->GetParticleSystems().front()->GetPosition(), Vector<float>(200, 120))) << c.what;
    // The cast succeeds only for the explosion case; the particle case skips this check.
    if (auto* explosion = dynamic_cast<CExplosionEffect*>(level->GetEffects().front().get())) {
      EXPECT_TRUE(Near(explosion->GetPos(), Vector<float>(200, 120))) << c.what;
    }
    // A second event does nothing.
    brick->NotifyEffects();
    EXPECT_EQ(static_cast<int>(level->GetEffects().size()), c.levelEffects) << c.what;
    EXPECT_EQ(static_cast<int>(level->GetParticleSystems().size()), c.pictures) << c.what;
    EXPECT_EQ(Plays() - before, c.sounds) << c.what;

    // A brick outside a level only finishes it.
    const CBrickPtrT loose = MakeBrick(Vector<float>(0, 0), Vector<float>(10, 10), 0, false);
    const CEffectPtrT other = CEffectsFactory::Instance().CreateAndLoadEffect(c.id);
    loose->SetDestructionEffect(other);
    loose->NotifyEffects();
    EXPECT_TRUE(other->IsFinished()) << c.what;
    EXPECT_EQ(static_cast<int>(level->GetEffects().size()), c.levelEffects) << c.what;
  }
}

// The whole chain runs here: the sweep finds the brick with no hit points and fires its
// destruction effect, which adds an explosion to the level, and the update blasts it. The
// neighbour is 30 away, so it dies with the full impulse of 100.
TEST_F(Explosion, TheDestroyedBrickSetsOffItsExplosionAmongItsNeighbours) {
  const CBrickPtrT bomb = MakeBrick(Vector<float>(300, 300));
  const CBrickPtrT near = MakeBrick(Vector<float>(330, 300));
  bomb->SetDestructionEffect(CEffectsFactory::Instance().CreateAndLoadEffect(L"brick_boom"));
  bomb->SetHp(0);
  level->SweepDeadObjects();
  level->UpdateAll();  // the explosion on the level blasts
  EXPECT_TRUE(near->IsDead());
  EXPECT_NEAR(Push(*near).X, 100.0f, 0.05f);
}

TEST_F(Explosion, DamagedElementsNeverCrashNorPushWithoutAFiniteImpulse) {
  const char* const keys[] = {"time", "explosion_radius", "affect_radius", "min_affect_impulse",
                              "max_affect_impulse", "particle_effect", "sound"};
  // The values cover empty text, non-numbers, overflow of float (1e39), its upper end (3e38), a
  // denormal (1e-45) and bytes that are not valid UTF-8.
  const char* const values[] = {"", "nan", "-inf", "1e39", "3e38", "-3e38", "abc", "12 13", "0", "-5",
                                "1e-45", "sparks", "\xff\xfe"};
  // The fixed seed repeats the same elements in each run, so a failure can be reproduced from the
  // printed element.
  wz::misc::SRand(66);
  for (int round = 0; round < 200; ++round) {
    std::string element = "<effect id=\"fuzz\"";
    for (const char* key : keys) {
      // About a third of the keys are left out, so missing attributes are mixed with damaged ones.
      if (wz::misc::Rand() % 3 == 0) continue;
      element += std::string(" ") + key + "=\"" + values[wz::misc::Rand() % (sizeof values / sizeof *values)] + "\"";
    }
    element += "/>";
    wz::core::CSettings settings;
    // Text the XML parser rejects never reaches the effect, so that round is skipped.
    if (!settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + element)) continue;
    level = std::make_unique<CLevel>(player, false);
    const CBrickPtrT bricks[] = {MakeBrick(Vector<float>(0, 0)), MakeBrick(Vector<float>(20, 5)),
                                 MakeBrick(Vector<float>(-200, 90), Vector<float>(300, 30))};
    CExplosionEffectPtrT explosion(new CExplosionEffect(L""));
    ASSERT_TRUE(explosion->Load(settings.GetFirstChild())) << element;
    explosion->SetPos(Vector<float>(1, 1));
    ASSERT_TRUE(level->AddEffect(explosion)) << element;
    for (int frame = 0; frame < 3; ++frame) {
      rig.Advance(1e6);
      level->UpdateAll();
      Frames(1);
    }
    for (const CBrickPtrT& brick : bricks) EXPECT_TRUE(Finite(brick->GetPos())) << element;
    // The offsets are the centre itself, one whose square overflows a float, and a plain distance
    // of 5.
    for (const Vector<float>& offset : {Vector<float>(0, 0), Vector<float>(1e30f, 0), Vector<float>(3, 4)})
      EXPECT_TRUE(Finite(explosion->ImpulseAt(offset))) << element;
  }
}

}  // namespace
}  // namespace q5::test
