#pragma once
// The board kinds on a running level: the board scene (real physics, fake sounds, offscreen
// device, the test board 150 x 40 at (400, 700) with bounce "min_angle" 30) with a level of
// 1024 x 768 holding the board, the difficulty constants (normal: "green_bonuses_koef" 0.5,
// balls neither accelerated nor limited), the ball sizes (medium 50), a catch sound, a 10 x 10
// picture "end_mark" (left half red, right half blue) and a particle picture "pull" at the origin.
// Effects are made by the effects factory from an element, as data makes them.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/data/Difficulty.h"
#include "game/effects/EffectsFactory.h"
#include "game/play/Level.h"
#include "tests/graphics/TestImages.h"
#include "tests/objects/BoardScene.h"

namespace q5::test {

class KindsScene : public BoardScene {
 protected:
  void SetUp() override {
    BoardScene::SetUp();
    CDifficulty::Instance().SetDifficultyLevel(CDifficulty::DifficultyNormal);
    AddXml(Constants(),
           "<difficulty_levels><green_bonuses_koef easy=\"1.5\" normal=\"0.5\"/>"
           "<ball_max_speed normal=\"100000\"/><ball_min_speed normal=\"0\"/>"
           "<ball_acceleration normal=\"0\"/></difficulty_levels>");
    AddXml(*Constants().GetChildRef(L"ball"), "<sizes tiny=\"20\" small=\"35\" medium=\"50\" big=\"65\" giant=\"80\"/>");
    ASSERT_TRUE(rig.MakeSound(L"catch"));
    ASSERT_TRUE(rig.MakeSound(L"hum", -1));
    std::vector<std::uint32_t> mark(100);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) mark[static_cast<std::size_t>(y * 10 + x)] = x < 5 ? 0xFFFF0000u : 0xFF0000FFu;
    wz::test::WritePng("end_mark.png", 10, 10, mark);
    wz::test::WritePng("pull.png", 8, 8, std::vector<std::uint32_t>(64, 0xFF00FF00u));
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"end_mark\" file=\"end_mark.png\"/>"
                                   "<image id=\"pull\" file=\"pull.png\"/></resources>"));
    Resources().LoadResources(list);
    AddXml(*rig.GetSettings().GetChildRef(L"Particles"),
           "<particle id=\"pull_p\" tex_id=\"pull\" emission=\"50\" life_time_min=\"1000\" life_time_max=\"1000\""
           " system_life_time=\"100000\" max_life_particles=\"100\" size=\"1 1 1 0 0\" start_color=\"#255 255 255 255\""
           " mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>");
    AddXml(*rig.GetSettings().GetChildRef(L"Effects"),
           "<effect id=\"pull_effect\"><particle id=\"pull_p\" static_draw=\"true\"/></effect>");
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    board = MakeBoard();
    level->SetBoard(board);
    board->SetPos(400.0f, 700.0f);
  }
  // A new level of the same size with a board made from the template.
  void Rebuild(const std::string& templateXml) {
    board.reset();
    level = std::make_unique<CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    board = MakeBoard(templateXml);
    level->SetBoard(board);
    board->SetPos(400.0f, 700.0f);
  }
  void TearDown() override {
    board.reset();
    level.reset();
    BoardScene::TearDown();
  }

  static void AddXml(wz::core::CSettingsGroup& target, const std::string& xml) {
    const std::string text = "<?xml version=\"1.0\"?>" + xml;
    ASSERT_TRUE(wz::core::ParseXmlBuffer(target, text.data(), text.size()));
  }

  // The effect the factory makes from the element, as its kind.
  template <class Kind>
  boost::intrusive_ptr<Kind> Make(const std::string& xml) {
    const CEffectPtrT effect = CEffectsFactory::Instance().CreateFromElement(Element(xml));
    auto* kind = dynamic_cast<Kind*>(effect.get());
    EXPECT_NE(kind, nullptr) << xml;
    return boost::intrusive_ptr<Kind>(kind);
  }

  // A ball in play at the position, flying in the direction at the speed.
  CBallPtrT AddBall(float x, float y, float dx, float dy, float speed) {
    CBallPtrT ball(new CBall(nullptr));
    ball->SetPos(x, y);
    ball->SetSpeed(speed);
    ball->SetDirection(dx, dy);
    level->AddBall(ball);
    return ball;
  }

  // One frame of `ms` on the clock: the board and its effects update.
  void BoardFrame(double ms = 20.0) {
    rig.Advance(ms);
    board->UpdateAll();
  }
  // One frame of play: the physics step and fetch, then the balls and the board update.
  void PlayFrame() {
    rig.Advance(20.0);
    Manager().Simulate(20.0f);
    Manager().FetchResults();
    const CLevel::BallList balls = level->GetBalls();
    for (const CBallPtrT& ball : balls) ball->UpdateAll();
    board->UpdateAll();
  }

  static float Angle(const Vector<float>& v) { return std::atan2(v.Y, v.X); }

  CPlayer player;
  std::unique_ptr<CLevel> level;
  boost::intrusive_ptr<CBoard> board;
};

}  // namespace q5::test
