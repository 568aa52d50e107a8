// The mine setter on a board of a running level: the drops a held button makes, their cost and
// reload, merging a second setter, the fuse and its explosion, the shared picture's level effect
// and its lifetime when the level drops everything at once, the ball image's placement; damaged
// elements.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "game/effects/EffectsFactory.h"
#include "game/kinds/level/ExplosionEffect.h"
#include "game/kinds/level/MineEffect.h"
#include "game/play/Level.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {
namespace {

using CMine = CMineSetterEffect::CMineEffect;

// Four setter elements and the blast they point at drive these tests, which press the mouse on the
// board, move the clock by hand and then look at what stands in the level's effect list. The
// elements are parsed into the settings in SetUp, and MakeSetter builds a setter from one of them
// by id. Once on the board, a setter puts a shared picture effect and its mines into the level, so
// most checks read the level rather than the setter. Time passes only through the rig, and effects
// are mostly updated one by one, so a finished effect stays in its list until a whole-level or
// whole-board update drops it.
const char* const kEntries =
    "<?xml version=\"1.0\"?>"
    "<effect id=\"mine_blast\" explosion_radius=\"50\" affect_radius=\"100\" max_affect_impulse=\"10\""
    " min_affect_impulse=\"5\" particle_effect=\"centre\" sound=\"boom\"/>"
    "<effect id=\"mines\" type=\"mine_effect\" name=\"mine_effect\" ammo=\"2\" reload_delay=\"100\" mine_time=\"500\""
    " explosion_effect=\"mine_blast\" set_mine_sound=\"set\" work_mine_sound=\"work\" mine_particle_system=\"flame\""
    " mine_texture_id=\"mid_tiny\" mine_ball_image=\"dot\"/>"
    "<effect id=\"mines_more\" type=\"mine_effect\" name=\"mine_effect\" ammo=\"5\"/>"
    "<effect id=\"mines_dud\" type=\"mine_effect\" name=\"mine_effect\" ammo=\"1\" mine_time=\"50\""
    " explosion_effect=\"no_such_effect\" work_mine_sound=\"work\"/>"
    "<effect id=\"mines_no_fuse\" type=\"mine_effect\" name=\"mine_effect\" ammo=\"1\" explosion_effect=\"mine_blast\"/>";

class Mines : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    // The elements have to be in the "Effects" group before a test asks the factory for a setter,
    // because it is asked by id alone.
    wz::core::CSettingsGroup* effects = rig.GetSettings().GetChildRef(L"Effects");
    ASSERT_NE(effects, nullptr);
    ASSERT_TRUE(wz::core::ParseXmlBuffer(*effects, kEntries, std::string(kEntries).size()));
    // The giant size is the divisor for the ball image: a ball of diameter 20 is drawn at 20 / 40
    // = 0.5.
    const std::string sizes = "<?xml version=\"1.0\"?><sizes medium=\"20\" giant=\"40\"/>";
    ASSERT_TRUE(wz::core::ParseXmlBuffer(*Constants().GetChildRef(L"ball"), sizes.data(), sizes.size()));
    for (const wchar_t* sound : {L"boom", L"set", L"work"}) ASSERT_TRUE(rig.MakeSound(sound));
    level = std::make_unique<CLevel>(player, false);
    board = new CBoard(nullptr);
    level->SetBoard(board);
    // Three free balls and one held ball: each shot in the tests below therefore lays three mines,
    // not four.
    for (const Vector<float>& at : {Vector<float>(100, 100), Vector<float>(300, 120), Vector<float>(500, 200),
                                    Vector<float>(512, 650)})
      balls.push_back(AddBall(at));
    balls.back()->RaiseFlag(CBall::BallFlagStopped);  // held on the board
  }
  // Goes backwards through SetUp: the balls and the board are let go before the level, and the
  // base scene comes last. Both pointers may already be null here, since one test destroys the
  // board and the level itself.
  void TearDown() override {
    balls.clear();
    board = nullptr;
    level.reset();
    BoardScene::TearDown();
  }
  CBallPtrT AddBall(const Vector<float>& position) {
    CBallPtrT ball(new CBall(nullptr));
    level->AddBall(ball);
    ball->SetPos(position.X, position.Y);
    return ball;
  }
  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. The
  // returned pointer takes its own reference while `made` still holds one, so the setter survives
  // the return.
  boost::intrusive_ptr<CMineSetterEffect> MakeSetter(const std::wstring& id) {
    const CEffectPtrT made = CEffectsFactory::Instance().CreateAndLoadEffect(id);
    auto* setter = dynamic_cast<CMineSetterEffect*>(made.get());
    EXPECT_NE(setter, nullptr);
    return setter;
  }
  // Returns a copy of the list as raw pointers, in level order. A caller can therefore update the
  // mines while their explosions are being added to the level, but the pointers are good only
  // until the level drops the mines.
  std::vector<CMine*> LevelMines() const {
    std::vector<CMine*> mines;
    for (const CEffectPtrT& e : level->GetEffects())
      if (auto* mine = dynamic_cast<CMine*>(e.get())) mines.push_back(mine);
    return mines;
  }
  std::vector<CExplosionEffect*> Explosions() const {
    std::vector<CExplosionEffect*> found;
    for (const CEffectPtrT& e : level->GetEffects())
      if (auto* explosion = dynamic_cast<CExplosionEffect*>(e.get())) found.push_back(explosion);
    return found;
  }
  // Counts the channels sounding at this moment, where Plays() is compared before and after a step
  // to count sounds started.
  int Playing() const {
    int playing = 0;
    for (const auto& entry : rig.fake->channels) playing += entry.second.active == 1 ? 1 : 0;
    return playing;
  }
  // The button stays down until Release(), so one press serves all the following steps.
  void Press() { board->OnMouseDown(Vector<int>(512, 700)); }
  void Release() { board->OnMouseUp(Vector<int>(512, 700)); }
  // Moves the clock first, so the update sees `ms` as elapsed. Nothing else in the level or on the
  // board is updated.
  void Step(CEffect& effect, double ms) {
    rig.Advance(ms);
    effect.Update();
  }
  static bool Near(const Vector<float>& a, const Vector<float>& b) {
    return std::fabs(a.X - b.X) < 0.01f && std::fabs(a.Y - b.Y) < 0.01f;
  }

  // Declared before the level that is built on it, so it is destroyed after it.
  CPlayer player;
  std::unique_ptr<CLevel> level;
  CBoardPtrT board;
  std::vector<CBallPtrT> balls;
};

TEST_F(Mines, APressLaysOneMinePerFreeBallForOneChargeOncePerReload) {
  const auto setter = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  ASSERT_NE(setter->GetLevelEffect(), nullptr);
  EXPECT_EQ(level->FindEffect(L"mine_level_effect"), setter->GetLevelEffect().get());
  Step(*setter, 0.0);
  EXPECT_TRUE(LevelMines().empty());  // the button is up

  Press();
  const int before = Plays();
  Step(*setter, 0.0);
  EXPECT_TRUE(LevelMines().empty()) << "no time has passed since the reload timer was filled";
  // The timer starts full at 100, and a shot needs it to be above the delay, so a single
  // millisecond is enough.
  Step(*setter, 1.0);
  ASSERT_EQ(LevelMines().size(), 3u);
  // One charge of the two pays for all three mines.
  EXPECT_EQ(setter->GetAmmo(), 1);
  EXPECT_EQ(setter->GetReloadTime(), 0.0f);
  EXPECT_EQ(Plays() - before, 6);  // a set sound and a working sound per mine
  for (CMine* mine : LevelMines()) EXPECT_TRUE(mine->IsWorking());
  // The mines come in the order of the balls, so equal indices belong together.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(LevelMines()[static_cast<std::size_t>(i)]->GetPos(), balls[static_cast<std::size_t>(i)]->GetPos()));

  Step(*setter, 100.0);
  EXPECT_EQ(LevelMines().size(), 3u) << "the reload delay has not been exceeded";
  // 100 + 1 = 101 is above the delay of 100: the second and last charge goes.
  Step(*setter, 1.0);
  EXPECT_EQ(LevelMines().size(), 6u);
  EXPECT_EQ(setter->GetAmmo(), 0);
  EXPECT_FALSE(setter->IsFinished());
  // The setter is not finished by the update that spends the last charge, only by a later one,
  // which lays nothing more.
  Step(*setter, 200.0);
  EXPECT_TRUE(setter->IsFinished());
  EXPECT_EQ(LevelMines().size(), 6u);
}

TEST_F(Mines, OnlyHeldBallsLayNothingButResetTheReload) {
  for (const CBallPtrT& ball : balls) ball->RaiseFlag(CBall::BallFlagStopped);
  const auto setter = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  Press();
  // 150 ms is past the delay, so a shot is tried. With no free ball it costs no charge, yet the
  // reload starts again from 0.
  Step(*setter, 150.0);
  EXPECT_TRUE(LevelMines().empty());
  EXPECT_EQ(setter->GetAmmo(), 2);
  EXPECT_EQ(setter->GetReloadTime(), 0.0f);
  // Released, nothing happens.
  Release();
  // With the balls free and the reload long enough again, the raised button is the only thing left
  // that prevents a shot.
  for (const CBallPtrT& ball : balls) ball->ClearFlag(CBall::BallFlagStopped);
  Step(*setter, 150.0);
  EXPECT_TRUE(LevelMines().empty());
}

TEST_F(Mines, ASecondSetterAddsItsAmmoAndIsRefused) {
  const auto first = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(first));
  const auto second = MakeSetter(L"mines_more");
  EXPECT_FALSE(board->AddBoardEffect(second));
  EXPECT_TRUE(second->IsFinished());
  // 2 + 5: the charges move to the setter already on the board.
  EXPECT_EQ(first->GetAmmo(), 7);
  // The refused setter must not leave a second shared picture in the level.
  int levelEffects = 0;
  for (const CEffectPtrT& e : level->GetEffects()) levelEffects += e->GetName() == L"mine_level_effect" ? 1 : 0;
  EXPECT_EQ(levelEffects, 1);
}

TEST_F(Mines, AFuseEndsInAnExplosionAtTheMine) {
  const auto setter = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  Press();
  Step(*setter, 1.0);
  const std::vector<CMine*> mines = LevelMines();
  ASSERT_EQ(mines.size(), 3u);
  // The fuse is 500: at 499 nothing happens, at 501 all three go off.
  rig.Advance(499.0);
  for (CMine* mine : mines) mine->Update();
  EXPECT_TRUE(Explosions().empty());
  // Taken just before the fuses end, as the set sounds may still be counted among the channels.
  const int working = Playing();
  rig.Advance(2.0);
  for (CMine* mine : mines) mine->Update();
  const std::vector<CExplosionEffect*> explosions = Explosions();
  ASSERT_EQ(explosions.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(mines[i]->IsFinished());
    EXPECT_TRUE(Near(explosions[i]->GetPos(), mines[i]->GetPos()));
    EXPECT_EQ(explosions[i]->GetPictureLayer(), 235);
  }
  // The working sounds stopped; each explosion plays its own.
  EXPECT_EQ(Playing(), working - 3 + 3);
  // The sum above would also hold if the old sounds went on and the explosions were silent; this
  // rules that out.
  for (CMine* mine : mines) EXPECT_FALSE(mine->IsWorking());
}

TEST_F(Mines, WithoutAnExplosionElementTheMineOnlyFinishesAndItsSoundStopsWhenDropped) {
  const auto setter = MakeSetter(L"mines_dud");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  Press();
  Step(*setter, 1.0);
  ASSERT_EQ(LevelMines().size(), 3u);
  // This element has no set sound, so the three working sounds are all that plays.
  EXPECT_EQ(Playing(), 3);
  rig.Advance(60.0);
  for (CMine* mine : LevelMines()) mine->Update();
  for (CMine* mine : LevelMines()) EXPECT_TRUE(mine->IsFinished());
  EXPECT_TRUE(Explosions().empty());
  EXPECT_EQ(Playing(), 3) << "still working until dropped";
  // The level drops the finished mines here, and their sounds end with them.
  level->UpdateAll();
  EXPECT_TRUE(LevelMines().empty());
  EXPECT_EQ(Playing(), 0);
}

TEST_F(Mines, WithoutAFuseTimeAMineGoesOffAtItsFirstUpdate) {
  const auto setter = MakeSetter(L"mines_no_fuse");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  Press();
  Step(*setter, 1.0);
  ASSERT_EQ(LevelMines().size(), 3u);
  for (CMine* mine : LevelMines()) EXPECT_EQ(mine->GetFuseLeft(), 0.0f);
  for (CMine* mine : LevelMines()) mine->Update();
  EXPECT_EQ(Explosions().size(), 3u);
}

TEST_F(Mines, TheLevelEffectLivesWhileItsSetterOrAMineDoes) {
  const auto setter = MakeSetter(L"mines_dud");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  // A reference of its own, so the effect can still be asked after the level or the setter lets it
  // go.
  const CMineLevelEffectPtrT shared = setter->GetLevelEffect();
  Press();
  Step(*setter, 1.0);
  EXPECT_EQ(shared->GetMineCount(), 3);
  board->UpdateAll();  // no charge left: the setter finishes
  board->UpdateAll();  // and leaves the board
  EXPECT_TRUE(shared->IsSetterGone());
  shared->Update();
  EXPECT_FALSE(shared->IsFinished()) << "its mines are still in the level";
  rig.Advance(60.0);
  for (CMine* mine : LevelMines()) mine->Update();
  level->UpdateAll();  // the mines leave
  EXPECT_EQ(shared->GetMineCount(), 0);
  // The effect finishes only in an update that finds both the setter gone and the mine count at 0.
  shared->Update();
  EXPECT_TRUE(shared->IsFinished());
}

TEST_F(Mines, TheLevelDroppingEverythingAtOnceWhileMinesLiveStaysClean) {
  for (int order = 0; order < 2; ++order) {
    level->RemoveAllEffects();
    board->RemoveAllEffects();
    auto setter = MakeSetter(L"mines");
    ASSERT_TRUE(board->AddBoardEffect(setter));
    Press();
    Step(*setter, 1.0);
    ASSERT_EQ(LevelMines().size(), 3u);
    // Drops the test's reference, so that clearing the board can really destroy the setter.
    setter = nullptr;
    // The level effect comes first in the level's list, so it goes before its mines.
    if (order == 0) {
      level->RemoveAllEffects();
      board->RemoveAllEffects();
    } else {
      board->RemoveAllEffects();
      level->RemoveAllEffects();
    }
    EXPECT_TRUE(level->GetEffects().empty());
  }
  // The whole level goes with mines in it.
  const auto setter = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  Step(*setter, 1.0);
  Press();
  Step(*setter, 1.0);
  // The local setter is still held here and outlives both the board and the level.
  board = nullptr;
  level.reset();
}

TEST_F(Mines, TheBallImageScalesByDiameterOverTheGiantSize) {
  const auto setter = MakeSetter(L"mines");
  ASSERT_TRUE(board->AddBoardEffect(setter));
  struct Case {
    const char* what;
    float diameter;
    wz::misc::Rect<float> expected;  // the dot image is 4 x 4; the ball at (100, 100)
  };
  // The image stays centred on the ball: at scale 0.5 it is 2 wide, so its left edge is at 100 - 1
  // = 99.
  const Case cases[] = {
      {"giant: scale 1", 40, {98, 98, 4, 4}},
      {"medium: scale 0.5", 20, {99, 99, 2, 2}},
      {"double giant: scale 2", 80, {96, 96, 8, 8}},
  };
  for (const Case& c : cases) {
    balls[0]->SetDiameter(c.diameter);
    const wz::misc::Rect<float> place = setter->BallImageRect(*balls[0]);
    EXPECT_NEAR(place.X, c.expected.X, 0.01f) << c.what;
    EXPECT_NEAR(place.Y, c.expected.Y, 0.01f) << c.what;
    EXPECT_NEAR(place.Width, c.expected.Width, 0.01f) << c.what;
    EXPECT_NEAR(place.Height, c.expected.Height, 0.01f) << c.what;
  }
  // Drawn while charges remain, without any trouble for a missing giant size.
  renderer->BeginScene();
  setter->PostDraw1(renderer.get());
  for (CMine* mine : LevelMines()) mine->PostDraw1(renderer.get());
  renderer->EndScene();
}

TEST_F(Mines, DamagedElementsNeverCrash) {
  const char* const keys[] = {"ammo", "reload_delay", "mine_time", "explosion_effect", "mine_texture_id",
                              "mine_ball_image", "mine_particle_system", "set_mine_sound", "work_mine_sound", "name"};
  // Includes numbers beyond float (1e39), close to its limit (3e38) and one above the largest
  // 32-bit int (2147483648), beside real ids that land under the wrong keys.
  const char* const values[] = {"", "nan", "-inf", "1e39", "3e38", "-3e38", "abc", "0", "-5", "2147483648",
                                "-2147483648", "3", "mine_blast", "flame", "mid_tiny", "dot", "\xff\xfe"};
  // A fixed seed repeats the same elements on each run, so a failing round can be found again.
  wz::misc::SRand(662);
  for (int round = 0; round < 120; ++round) {
    std::string element = "<effect";
    for (const char* key : keys) {
      if (wz::misc::Rand() % 3 == 0) continue;
      element += std::string(" ") + key + "=\"" + values[wz::misc::Rand() % (sizeof values / sizeof *values)] + "\"";
    }
    element += "/>";
    wz::core::CSettings settings;
    if (!settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + element)) continue;
    level->RemoveAllEffects();
    board->RemoveAllEffects();
    boost::intrusive_ptr<CMineSetterEffect> setter(new CMineSetterEffect(L"mine_effect"));
    // The result is not looked at: a setter that failed to load goes to the board as well.
    setter->Load(settings.GetFirstChild());
    board->AddBoardEffect(setter);
    Press();
    for (int frame = 0; frame < 8; ++frame) {
      // Normal frames alternate with absurdly long ones, which push the timers far past their
      // ends.
      rig.Advance(frame % 2 ? 1e30 : 300.0);
      board->UpdateAll();
      level->UpdateAll();
    }
    for (const CExplosionEffect* explosion : Explosions())
      EXPECT_TRUE(std::isfinite(explosion->GetPos().X) && std::isfinite(explosion->GetPos().Y)) << element;
  }
}

}  // namespace
}  // namespace q5::test
