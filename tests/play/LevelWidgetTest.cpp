// The level widget: the rectangle it keeps for the level, the walls and the sound field; grabbing
// lights, bricks and balls with the mouse; presses, double clicks and keys; and the grabs ending
// with their level or their object.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/SettingsGroup.h"
#include "framework/gui/WidgetFactory.h"
#include "game/level/PositionalSound.h"
#include "game/play/Level.h"
#include "game/play/LevelWidget.h"
#include "game/play/PointLight.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {
namespace {

using wz::gui::CBaseWidget;

// Drives a real level through the widget's mouse calls. Tests start with grabbing allowed and the
// level attached, and without a widget size unless they set one.
class LevelWidget : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    AllowGrab("true");
    widget.SetLevel(&level);
  }
  void TearDown() override {
    // Detaching ends any grab a failed test left behind before the scene is torn down.
    widget.SetLevel(nullptr);
    ObjectScene::TearDown();
  }
  // The gameplay setting; null leaves it out.
  void AllowGrab(const char* value) {
    wz::core::CSettings& settings = rig.GetSettings();
    while (wz::core::CSettingsGroup* old = settings.GetChildRef(L"settings")) settings.RemoveChild(old);
    std::string xml = "<?xml version=\"1.0\"?><settings><gameplay";
    if (value) xml += std::string(" allow_element_grab=\"") + value + "\"";
    ASSERT_TRUE(settings.LoadXmlString(xml + "/></settings>"));
  }
  CPointLightPtrT AddLight(float x, float y) {
    CPointLightPtrT light(new CPointLight());
    light->SetPosPair({x, y});
    level.AddLight(light);
    return light;
  }
  CBrickPtrT AddBrick(float x, float y) {
    CBrickPtrT brick(new CBrick(nullptr));
    brick->SetPos(x, y);
    level.AddBrick(brick);
    return brick;
  }
  // The ball moves along both axes, so a test that compares its velocity before and after a grab
  // would notice a lost direction as well as a lost speed.
  CBallPtrT AddBall(float x, float y) {
    CBallPtrT ball(new CBall(nullptr));
    ball->SetPos(x, y);
    ball->SetSpeed(5.0f);
    ball->SetDirection(3.0f, 4.0f);
    level.AddBall(ball);
    return ball;
  }
  // The last argument is false in all three helpers: the event comes from a hit test and not as a
  // broadcast. The test on doubled presses calls the widget directly to pass true.
  bool Down(int x, int y, int button) { return widget.OnMouseDown({x, y}, button, 0, false); }
  bool Move(int x, int y) { return widget.OnMouseMove({x, y}, 0, false); }
  bool Up(int x, int y, int button) { return widget.OnMouseUp({x, y}, button, 0, false); }

 public:
  // These are public because the table in the last test holds lambdas that reach them through a
  // reference to this base class, which protected access would forbid. The widget is declared
  // after the level and is therefore destroyed before it.
  CPlayer player;
  CLevel level{player, false};
  CLevelWidget widget;
};

TEST_F(LevelWidget, IsMadeByTheFactoryWithItsIdLayerAndBroadcastMask) {
  // The factory hands over a raw pointer, so the unique_ptr takes ownership at once.
  std::unique_ptr<wz::gui::CWidget> made(wz::gui::GetWidgetFactory().CreateObject(L"q5_level_widget"));
  ASSERT_NE(dynamic_cast<CLevelWidget*>(made.get()), nullptr);
  EXPECT_EQ(made->GetId(), L"q5_level_widget");
  EXPECT_EQ(made->GetLayer(), 0u);
  EXPECT_EQ(made->GetBroadcastMask(), 106u);
  EXPECT_FALSE(widget.OnKeyDown(13, 0, 0, false));
}

TEST_F(LevelWidget, OffsetAndSizeBecomeTheLevelsRectangleWallsAndSoundField) {
  widget.SetOffset(12, 34);
  widget.SetSize(640, 480);
  EXPECT_EQ(level.GetRect().X, 12.0f);
  EXPECT_EQ(level.GetRect().Y, 34.0f);
  EXPECT_EQ(level.GetRect().Width, 640.0f);
  EXPECT_EQ(level.GetRect().Height, 480.0f);
  EXPECT_EQ(CPositionalSound::Instance().GetFieldRect().Width, 640.0f);
  EXPECT_EQ(CPositionalSound::Instance().GetFieldRect().X, 12.0f);
  // The walls moved: a ball thrown right stops short of x = 640.
  CBallPtrT ball = AddBall(600, 200);
  ball->SetSpeed(20.0f);
  ball->SetDirection(1.0f, 0.0f);
  Frames(20);
  EXPECT_LT(ball->GetPos().X, 640.0f);
  // Without a level only the sound field follows.
  CLevelWidget alone;
  alone.SetSize(300, 200);
  EXPECT_EQ(CPositionalSound::Instance().GetFieldRect().Width, 300.0f);
  EXPECT_EQ(level.GetRect().Width, 640.0f);
}

// The square is half open: an offset from -3 up to, but not including, 3 hits on either axis. For
// a light at 200, 100 a press at x 197 takes it and one at 203 misses.
TEST_F(LevelWidget, ALightIsGrabbedInsideItsSixPixelSquare) {
  const struct {
    int dx, dy;
    bool grabbed;
  } cases[] = {{-3, -3, true}, {2, 2, true}, {3, 0, false}, {0, 3, false}, {-4, 0, false}};
  for (const auto& c : cases) {
    CPointLightPtrT light = AddLight(200, 100);
    EXPECT_TRUE(Down(200 + c.dx, 100 + c.dy, CBaseWidget::LeftButton));
    Move(250, 150);
    // A grabbed light jumps to the mouse itself: pressed 3 to the left of its middle and moved to
    // 250, it stands at exactly 250. A grabbed ball keeps its distance instead.
    EXPECT_EQ(light->GetPos().X == 250.0f, c.grabbed) << c.dx << "," << c.dy;
    Up(250, 150, CBaseWidget::LeftButton);
    // The light is killed and swept so that the next case's press cannot find it at the same spot.
    light->SetDead(true);
    level.Update();
  }
}

// A missing attribute, "false" and "yes" all leave grabbing off. The press then acts as a click on
// the level: it asks for a skip and finishes the creation effect, and the light stays where it is.
TEST_F(LevelWidget, WithoutTheSettingPressesGoToTheLevel) {
  for (const char* value : {static_cast<const char*>(nullptr), "false", "yes"}) {
    AllowGrab(value);
    CPointLightPtrT light = AddLight(200, 100);
    level.AddEffect(CEffectPtrT(new CEffect(L"brick_creatiion_effect")));
    EXPECT_TRUE(Down(200, 100, CBaseWidget::LeftButton));
    EXPECT_TRUE(level.IsSkipRequested());
    EXPECT_TRUE(level.FindEffect(L"brick_creatiion_effect")->IsFinished());
    Move(250, 150);
    EXPECT_EQ(light->GetPos().X, 200.0f);
    Up(250, 150, CBaseWidget::LeftButton);
    light->SetDead(true);
    // UpdateAll also updates the effects, so the finished one is gone before the next round adds
    // another with the same name.
    level.UpdateAll();
  }
}

// The press lies 10 and 5 away from the brick's position and still hits it. The brick is marked
// dead at once but stays in the count until the update sweeps it. The press is used up, so the
// level gets no skip request.
TEST_F(LevelWidget, AMiddlePressKillsABrickWhichLeavesAtTheNextUpdate) {
  CBrickPtrT brick = AddBrick(300, 200);
  EXPECT_TRUE(Down(310, 205, CBaseWidget::MiddleButton));
  EXPECT_TRUE(brick->IsDead());
  EXPECT_EQ(level.EnumBricks(), 1);
  level.Update();
  EXPECT_EQ(level.EnumBricks(), 0);
  EXPECT_FALSE(level.IsSkipRequested());
}

// The press is 2 and 1 away from the ball's position, and that offset is kept: with the mouse at
// 402, 251 the ball stands at 400, 250. The velocity from before the press is put back on release.
TEST_F(LevelWidget, ALeftPressStopsABallThatFollowsTheMouseAndGetsItsMotionBack) {
  CBallPtrT ball = AddBall(300, 200);
  const Vector<float> before = ball->GetVel();
  EXPECT_TRUE(Down(302, 201, CBaseWidget::LeftButton));
  EXPECT_NEAR(ball->GetSpeed(), 0.0f, 1e-3);
  Move(402, 251);
  EXPECT_EQ(ball->GetPos().X, 400.0f);
  EXPECT_EQ(ball->GetPos().Y, 250.0f);
  Up(402, 251, CBaseWidget::LeftButton);
  EXPECT_NEAR(ball->GetVel().X, before.X, 1e-3);
  EXPECT_NEAR(ball->GetVel().Y, before.Y, 1e-3);
}

// The light a ball carries sits on the ball's middle: a press there takes the ball, not its light.
TEST_F(LevelWidget, APressOnABallsMiddleTakesTheBallNotTheLightItCarries) {
  widget.SetSize(640, 480);
  // This ball is given the level, unlike those from AddBall, and so it has a light there. The
  // frame and the update let the light take its place before the position is read.
  CBallPtrT ball(new CBall(&level));
  ball->SetPos(300, 200);
  ball->SetSpeed(5.0f);
  ball->SetDirection(3.0f, 4.0f);
  level.AddBall(ball);
  Frames(1);
  level.UpdateAll();
  const Vector<float> at = ball->GetPos();
  bool carried = false;
  for (const CLevelObjectPtrT& light : level.GetLights())
    carried = carried || (!light->IsDead() && light->GetPos().X == at.X && light->GetPos().Y == at.Y);
  // Without a living light exactly on the ball, the press below would prove nothing about which of
  // the two is taken.
  ASSERT_TRUE(carried) << "the ball's light is on its middle";
  ASSERT_FALSE(ball->IsDead());
  EXPECT_TRUE(Down(static_cast<int>(at.X), static_cast<int>(at.Y), CBaseWidget::LeftButton));
  EXPECT_NEAR(ball->GetSpeed(), 0.0f, 1e-3);
  Move(static_cast<int>(at.X) + 100, static_cast<int>(at.Y) + 50);
  // The press drops the fraction of the position, but the kept offset brings it back: a ball at
  // 300.4 is pressed at 300 and, with the mouse at 400, stands at 400.4.
  EXPECT_NEAR(ball->GetPos().X, at.X + 100.0f, 1e-3);
  Up(static_cast<int>(at.X) + 100, static_cast<int>(at.Y) + 50, CBaseWidget::LeftButton);
}

// The window holder offers every press twice: by hit test, then as a broadcast.
TEST_F(LevelWidget, APressOfferedTwiceGrabsTheBallOnceAndItsMotionComesBack) {
  CBallPtrT ball = AddBall(300, 200);
  const Vector<float> before = ball->GetVel();
  EXPECT_TRUE(widget.OnMouseDown({302, 201}, CBaseWidget::LeftButton, 0, false));
  EXPECT_TRUE(widget.OnMouseDown({302, 201}, CBaseWidget::LeftButton, 0, true));
  EXPECT_NEAR(ball->GetSpeed(), 0.0f, 1e-3);
  widget.OnMouseUp({302, 201}, CBaseWidget::LeftButton, 0, false);
  widget.OnMouseUp({302, 201}, CBaseWidget::LeftButton, 0, true);
  EXPECT_NEAR(ball->GetVel().X, before.X, 1e-3);
  EXPECT_NEAR(ball->GetVel().Y, before.Y, 1e-3);
}

// The mouse is moved 50 away in the first pass and 100 in the second. Each pass uses a new brick,
// so no speed carries over and the two velocities can be compared.
TEST_F(LevelWidget, ARightPressPullsABrickHarderTheFartherTheMouseWithoutSpinningIt) {
  float speeds[2] = {};
  for (int i = 0; i < 2; ++i) {
    CBrickPtrT brick = AddBrick(300, 200);
    EXPECT_TRUE(Down(300, 200, CBaseWidget::RightButton));
    Move(300 + (i + 1) * 50, 200);
    EndFetch();
    const Vector<float> v = brick->GetBody().GetVelocity();
    EXPECT_GT(v.X, 0.0f);
    EXPECT_NEAR(v.Y, 0.0f, 1e-3);
    // At the brick's own position: no spin.
    EXPECT_NEAR(brick->GetBody().GetAngularVelocity(), 0.0f, 1e-4);
    speeds[i] = v.X;
    Up(0, 0, CBaseWidget::RightButton);
    brick->SetDead(true);
    level.Update();
  }
  EXPECT_GT(speeds[1], speeds[0] * 1.5f);
}

TEST_F(LevelWidget, ADoubleClickAsksTheLevelToSkip) {
  EXPECT_TRUE(widget.OnDoubleClick({5, 5}, 0, false));
  EXPECT_TRUE(level.IsSkipRequested());
  // A widget without a level still answers true to a double click and a press, and must not reach
  // for a level it does not have.
  CLevelWidget alone;
  EXPECT_TRUE(alone.OnDoubleClick({5, 5}, 0, false));
  EXPECT_TRUE(alone.OnMouseDown({5, 5}, CBaseWidget::LeftButton, 0, false));
}

// A grab holds a reference to its object, so the reference count shows when it ends. Detaching or
// resetting the level ends it at once; a light that dies is let go at the next move, and it must
// not follow that move.
TEST_F(LevelWidget, NoGrabOutlivesItsLevelOrItsObject) {
  const struct {
    const char* name;
    std::function<void(LevelWidget&, CPointLight&)> end;
    bool releasedAtOnce;  // a dead light's grab ends at the next move
  } cases[] = {
      {"another level for the widget", [](LevelWidget& t, CPointLight&) { t.widget.SetLevel(nullptr); }, true},
      {"the level's reset", [](LevelWidget& t, CPointLight&) { t.level.Reset(); }, true},
      {"the light died", [](LevelWidget&, CPointLight& light) { light.SetDead(true); }, false},
  };
  for (const auto& c : cases) {
    // Attached again in each pass because the first case takes the level away.
    widget.SetLevel(&level);
    CPointLightPtrT light = AddLight(100, 100);
    ASSERT_TRUE(Down(100, 100, CBaseWidget::LeftButton));
    // Counted after the press, so the grab's own reference is included.
    const int before = light->GetRefCount();
    c.end(*this, *light);
    if (c.releasedAtOnce) { EXPECT_LT(light->GetRefCount(), before) << c.name; }
    Move(150, 150);
    EXPECT_EQ(light->GetPos().X, 100.0f) << c.name;
    Up(150, 150, CBaseWidget::LeftButton);
    light->SetDead(true);
    level.Update();
  }
  // A grabbed brick goes with the reset, though the button is still down.
  widget.SetLevel(&level);
  CBrickPtrT brick = AddBrick(500, 300);
  ASSERT_TRUE(Down(500, 300, CBaseWidget::LeftButton));
  const int held = brick->GetRefCount();
  level.Reset();
  // The exact difference matters here: a reset that emptied the level's list but left the widget's
  // grab alone would lower the count by 1.
  EXPECT_EQ(brick->GetRefCount(), held - 2);  // neither the level's list nor the grab
}

}  // namespace
}  // namespace q5::test
