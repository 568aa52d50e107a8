// Effect renderers: the owner state's transform and colour, the image renderer on the offscreen
// device (place, scale, turn, both main-pass hooks, no shadow), the phasing timeline, the float
// circle, destruction data without particles and the base renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/effects/DestructionEffectRenderer.h"
#include "game/effects/FloatEffectRenderer.h"
#include "game/effects/ImageEffectRenderer.h"
#include "game/effects/PhasingEffectRenderer.h"
#include "tests/effects/EffectDataSupport.h"
#include "tests/effects/EffectRig.h"

namespace q5 {
namespace {

using test::Element;
using test::EffectScene;
using wz::misc::Vector;

constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kBlue = 0x0000FFu;

Vector<float> Apply(const wz::misc::Matrix<float>& m, Vector<float> p) {
  return Vector<float>(p.X * m.m[0] + p.Y * m.m[3] + m.m[6], p.X * m.m[1] + p.Y * m.m[4] + m.m[7]);
}

TEST(EffectOwnerStateTest, TransformScalesCentresTurnsAndPlaces) {
  struct Case {
    const char* name;
    Vector<float> scale;
    Vector<float> position;
    Vector<float> size;
    float angle;
    Vector<float> point;
    Vector<float> expected;
  };
  const Case cases[] = {
      {"identity", {1, 1}, {0, 0}, {0, 0}, 0, {3, 4}, {3, 4}},
      {"placed", {1, 1}, {10, 20}, {40, 20}, 0, {0, 0}, {10, 20}},
      {"centre stays", {1, 1}, {10, 20}, {40, 20}, 1.5707964f, {20, 10}, {30, 30}},
      {"turned corner", {1, 1}, {10, 20}, {40, 20}, 1.5707964f, {0, 0}, {40, 10}},
      {"scaled before centring", {2, 2}, {10, 20}, {40, 20}, 0, {10, 5}, {30, 30}},
      {"scaled corner", {2, 3}, {0, 0}, {0, 0}, 0, {5, 5}, {10, 15}},
  };
  for (const Case& c : cases) {
    EffectOwnerState state;
    state.scale = c.scale;
    state.position = c.position;
    state.size = c.size;
    state.rotation = wz::misc::MatrixRotation(c.angle);
    const Vector<float> got = Apply(state.GetTransform(), c.point);
    EXPECT_NEAR(got.X, c.expected.X, 1e-4) << c.name;
    EXPECT_NEAR(got.Y, c.expected.Y, 1e-4) << c.name;
  }
}

class EffectRenderers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    ASSERT_TRUE(rig.LoadSettings(test::EffectDefinitionsXml()));
    scene.AddTexture("gem", 20, 10, 0xFFFF0000u);
    scene.AddTexture("owner", 40, 20, 0xFF0000FFu);
  }
  static EffectOwnerState Owner(float x, float y, float scale) {
    EffectOwnerState state;
    state.position = Vector<float>(x, y);
    state.scale = Vector<float>(scale, scale);
    return state;
  }
  // The owner's main pass as an owner runs it: state pushed, the renderer before, the owner's own
  // drawing (a blue 40 x 20 picture over x 80..120, y 90..110), the renderer after, popped.
  std::vector<std::uint32_t> MainPass(CBaseEffectRenderer& renderer, const EffectOwnerState& state) {
    return scene.Frame([&] {
      wz::graphics::CRenderer* r = scene.renderer.get();
      r->PushState();
      renderer.PreDraw1(r, state, lights);
      wz::graphics::CImage owner(L"owner");
      owner.SetRect(wz::misc::Rect<float>(80, 90, 40, 20));
      owner.Draw(r);
      renderer.PostDraw1(r, state, lights);
      r->PopState();
    });
  }

  test::EffectRig rig;
  EffectScene scene;
  EffectLightListT lights;
};

TEST_F(EffectRenderers, ApplyOwnerStateModulatesTheColourAndAppliesTheTransformFirst) {
  scene.Frame([&] {
    wz::graphics::CRenderer* r = scene.renderer.get();
    r->SetColor(wz::graphics::Color(255, 128, 255, 255));
    r->ApplyMatrix(wz::misc::MatrixTranslation(5, 0));
    EffectOwnerState state = Owner(10, 20, 2);
    state.color = wz::graphics::Color(100, 200, 255, 128);
    ApplyOwnerState(r, state);
    EXPECT_EQ(r->GetColor(), wz::graphics::Color(100, 100, 255, 128));
    const Vector<float> p = Apply(r->GetMatrix(), Vector<float>(1, 1));
    EXPECT_FLOAT_EQ(p.X, 17.0f);
    EXPECT_FLOAT_EQ(p.Y, 22.0f);
  });
}

TEST_F(EffectRenderers, ImageIsDrawnCentredScaledAndTurnedUnderOrOverTheOwner) {
  for (const bool preDraw : {false, true}) {
    boost::intrusive_ptr<CImageEffectData> data = new CImageEffectData(L"g", L"gem_brick_effect");
    data->SetTexture(L"gem");
    data->SetPreDraw(preDraw);
    const CBaseEffectRendererPtrT renderer = data->CreateRenderer();
    ASSERT_NE(dynamic_cast<CImageEffectRenderer*>(renderer.get()), nullptr);
    EXPECT_EQ(renderer->GetData(), data);

    // Alone, through the hook its pre_draw names: x 80..120, y 90..110; the other hook draws nothing.
    const EffectOwnerState state = Owner(100, 100, 2);
    auto alone = [&](bool pass) {
      return scene.Frame([&] {
        if (pass) renderer->PostDraw1(scene.renderer.get(), state, lights);
        else renderer->PreDraw1(scene.renderer.get(), state, lights);
      });
    };
    EXPECT_EQ(EffectScene::BoxOf(alone(preDraw), kRed), (EffectScene::Box{80, 90, 120, 110})) << preDraw;
    EXPECT_EQ(EffectScene::BoxOf(alone(!preDraw), kRed), EffectScene::Box()) << preDraw;

    // With the owner drawn between the hooks: false lies under the owner, true over it.
    const auto pass = MainPass(*renderer, state);
    EXPECT_EQ(EffectScene::At(pass, 100, 100), preDraw ? kRed : kBlue) << preDraw;

    // Never in the shadow pass.
    const auto shadow = scene.Frame([&] {
      renderer->PreDraw0(scene.renderer.get());
      renderer->PostDraw0(scene.renderer.get());
    });
    EXPECT_EQ(EffectScene::BoxOf(shadow, kRed), EffectScene::Box());
  }

  // Turned a quarter with the owner: 20 wide, 40 high about the same centre.
  boost::intrusive_ptr<CImageEffectData> data = new CImageEffectData(L"g", L"gem_brick_effect");
  data->SetTexture(L"gem");
  const CBaseEffectRendererPtrT renderer = data->CreateRenderer();
  EffectOwnerState turned = Owner(100, 100, 2);
  turned.rotation = wz::misc::MatrixRotation(1.5707964f);
  const auto pixels = scene.Frame([&] { renderer->PreDraw1(scene.renderer.get(), turned, lights); });
  EXPECT_EQ(EffectScene::BoxOf(pixels, kRed), (EffectScene::Box{90, 80, 110, 120}));
  // A transparent owner draws nothing; the renderer's state is as it was after the hook.
  EffectOwnerState clear = Owner(100, 100, 2);
  clear.color.a = 0;
  const auto none = scene.Frame([&] {
    renderer->PreDraw1(scene.renderer.get(), clear, lights);
    EXPECT_EQ(scene.renderer->GetColor(), wz::graphics::Color());
    EXPECT_EQ(scene.renderer->GetMatrix(), wz::misc::MatrixIdentity());
  });
  EXPECT_EQ(EffectScene::BoxOf(none, kRed), EffectScene::Box());
}

TEST_F(EffectRenderers, PhasingHoldsFadesAndFlipsEachPeriod) {
  boost::intrusive_ptr<CPhasingEffectData> data = new CPhasingEffectData(L"p", L"phasing_effect");
  data->SetPeriod(1000);
  data->SetAlphaChangeTime(200);
  data->SetAlpha(60);
  const CBaseEffectRendererPtrT made = data->CreateRenderer();
  auto* phasing = dynamic_cast<CPhasingEffectRenderer*>(made.get());
  ASSERT_NE(phasing, nullptr);
  EXPECT_EQ(phasing->GetData(), data);
  ASSERT_NE(phasing->GetTimer(), nullptr);
  EXPECT_EQ(phasing->GetTimer()->GetParent(), rig.Timer(L"bonus_main_timer"));

  struct Step {
    double clock;  // rig time before the update (the timer started with it at 0)
    int alpha;
    bool phased;
    float timerAfter;
  };
  const Step steps[] = {
      {0, 255, false, 0},       {500, 255, false, 500},   {799, 255, false, 799},   {900, 157, false, 900},
      {1000, 60, true, 0},      {1500, 60, true, 500},    {1800, 60, true, 800},    {1900, 157, true, 900},
      {2000, 255, false, 0},    {2700, 255, false, 700},
  };
  double now = 0;
  for (const Step& s : steps) {
    rig.Advance(s.clock - now);
    now = s.clock;
    EffectOwnerState state;
    state.color.a = 200;
    EXPECT_FALSE(phasing->Update(state));
    EXPECT_EQ(state.color.a, s.alpha) << "t " << s.clock;
    EXPECT_EQ(phasing->IsPhased(), s.phased) << "t " << s.clock;
    EXPECT_FLOAT_EQ(phasing->GetTimer()->GetTime(), s.timerAfter) << "t " << s.clock;
  }

  // One frame from 999 to 2100: two periods, the flag stays, the timer keeps the remainder.
  phasing->GetTimer()->SetTime(999);
  rig.Advance(1101);
  EffectOwnerState state;
  phasing->Update(state);
  EXPECT_FALSE(phasing->IsPhased());
  EXPECT_EQ(state.color.a, 255);
  EXPECT_FLOAT_EQ(phasing->GetTimer()->GetTime(), 100);

  // Pausing the group stops the timer.
  rig.Timer(L"bonus_main_timer")->Pause(true);
  rig.Advance(500);
  EXPECT_FLOAT_EQ(phasing->GetTimer()->GetTime(), 100);
  rig.Timer(L"bonus_main_timer")->Pause(false);
}

TEST_F(EffectRenderers, PhasingEdgeCases) {
  struct Case {
    const char* name;
    float period;
    float change;
    double at;
    int alpha;
    bool phased;
    int dataAlpha = 60;
  };
  const Case cases[] = {
      // The phased alpha is a channel value whatever the data hold.
      {"alpha below 0", 1000, 0, 1000, 0, true, -1},
      {"alpha above 255", 1000, 0, 1000, 255, true, 300},
      // A change time equal to the period fades over the whole period.
      {"whole-period fade, start", 1000, 1000, 0, 255, false},
      {"whole-period fade, quarter", 1000, 1000, 250, 206, false},
      {"whole-period fade, half", 1000, 1000, 500, 157, false},
      // A change time of 0 switches hard.
      {"hard switch, before", 1000, 0, 999, 255, false},
      {"hard switch, at", 1000, 0, 1000, 60, true},
      // A period of 0 leaves the alpha where the renderer had it.
      {"period 0", 0, 100, 5000, 255, false},
      // A whole-number period of 0 would divide by zero: no phasing.
      {"period 0.5", 0.5f, 0.5f, 5000, 255, false},
      {"period -0.75", -0.75f, 0, 5000, 255, false},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<CPhasingEffectData> data = new CPhasingEffectData(L"p", L"phasing_effect");
    data->SetPeriod(c.period);
    data->SetAlphaChangeTime(c.change);
    data->SetAlpha(c.dataAlpha);
    const CBaseEffectRendererPtrT renderer = data->CreateRenderer();
    rig.Advance(c.at);
    EffectOwnerState state;
    renderer->Update(state);
    EXPECT_EQ(state.color.a, c.alpha) << c.name;
    EXPECT_EQ(dynamic_cast<CPhasingEffectRenderer&>(*renderer).IsPhased(), c.phased) << c.name;
  }
}

TEST_F(EffectRenderers, FloatMovesAlongACircleOneTurnPerPeriod) {
  struct Case {
    const char* name;
    int period;
    float amplitude;
    bool clockwise;
    float time;
    Vector<float> offset;
  };
  const Case cases[] = {
      {"clockwise quarter", 1000, 10, true, 250, {0, 10}},
      {"counter-clockwise quarter", 1000, 10, false, 250, {0, -10}},
      {"start", 1000, 10, true, 0, {10, 0}},
      {"half", 1000, 10, true, 500, {-10, 0}},
      {"a later turn", 1000, 10, true, 3250.7f, {0, 10}},
      // A period of 0 or less would divide by zero: the owner stays where it is.
      {"period 0", 0, 10, true, 250, {0, 0}},
      {"negative period", -400, 10, true, 250, {0, 0}},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<CFloatEffectData> data = new CFloatEffectData(L"f", L"float_effect");
    data->SetPeriod(c.period);
    data->SetAmplitude(c.amplitude);
    data->SetClockwise(c.clockwise);
    const CBaseEffectRendererPtrT made = data->CreateRenderer();
    auto* floating = dynamic_cast<CFloatEffectRenderer*>(made.get());
    ASSERT_NE(floating, nullptr);
    ASSERT_NE(floating->GetTimer(), nullptr);
    EXPECT_EQ(floating->GetTimer()->GetParent(), rig.Timer(L"visual_effects_timer"));
    floating->GetTimer()->SetTime(c.time);

    // Both passes move the transform by the offset before the owner draws.
    for (const bool shadow : {false, true}) {
      Vector<float> moved;
      scene.Frame([&] {
        wz::graphics::CRenderer* r = scene.renderer.get();
        if (shadow) floating->PreDraw0(r);
        else floating->PreDraw1(r, EffectOwnerState(), lights);
        moved = Apply(r->GetMatrix(), Vector<float>(0, 0));
      });
      EXPECT_NEAR(moved.X, c.offset.X, 2e-3) << c.name << (shadow ? " shadow" : " main");
      EXPECT_NEAR(moved.Y, c.offset.Y, 2e-3) << c.name << (shadow ? " shadow" : " main");
    }
    // The owner drawn after the hook lands moved: clockwise, a quarter turn is 10 px down.
    if (c.period == 1000 && c.time == 250) {
      const auto pixels = scene.Frame([&] {
        floating->PreDraw1(scene.renderer.get(), EffectOwnerState(), lights);
        wz::graphics::CImage owner(L"owner");
        owner.SetRect(wz::misc::Rect<float>(80, 90, 40, 20));
        owner.Draw(scene.renderer.get());
      });
      EXPECT_EQ(EffectScene::BoxOf(pixels, kBlue), (EffectScene::Box{80, c.clockwise ? 100 : 80, 120,
                                                                     c.clockwise ? 120 : 100}))
          << c.name;
    }
  }
}

TEST_F(EffectRenderers, DestructionWithoutParticlesAndTheBaseRendererDrawNothing) {
  const CBaseEffectDataPtrT destruction =
      CBaseEffectData::CreateFromXml(Element("<brick_template destruction_effect=\"boom_plain\"/>"));
  const CBaseEffectRendererPtrT renderer = destruction->CreateRenderer();
  auto* typed = dynamic_cast<CDestructionEffectRenderer*>(renderer.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetParticleRenderer(), nullptr);
  EXPECT_EQ(renderer->GetData(), destruction);

  // The light data and the empty data make the base renderer.
  const CBaseEffectDataPtrT light = new CLightEffectData(L"l", L"light_effect");
  const CBaseEffectDataPtrT empty = new CBaseEffectData(L"", L"");
  const CBaseEffectRendererPtrT lightRenderer = light->CreateRenderer();
  const CBaseEffectRendererPtrT emptyRenderer = empty->CreateRenderer();
  EXPECT_EQ(typeid(*lightRenderer), typeid(CBaseEffectRenderer));
  EXPECT_EQ(typeid(*emptyRenderer), typeid(CBaseEffectRenderer));

  for (const CBaseEffectRendererPtrT& r : {renderer, lightRenderer, emptyRenderer}) {
    EffectOwnerState state = Owner(100, 100, 2);
    state.color = wz::graphics::Color(1, 2, 3, 4);
    EXPECT_FALSE(r->Update(state));
    EXPECT_EQ(state.color, wz::graphics::Color(1, 2, 3, 4));
    const auto pixels = scene.Frame([&] {
      r->PreDraw0(scene.renderer.get());
      r->PreDraw1(scene.renderer.get(), state, lights);
      r->PostDraw1(scene.renderer.get(), state, lights);
      r->PostDraw0(scene.renderer.get());
      EXPECT_EQ(scene.renderer->GetMatrix(), wz::misc::MatrixIdentity());
    });
    EXPECT_EQ(EffectScene::BoxOf(pixels, 0u), (EffectScene::Box{0, 0, EffectScene::kWidth, EffectScene::kHeight}));
  }

  // The base renderer's data: a new empty effect data on every call.
  const CBaseEffectDataPtrT first = lightRenderer->GetData();
  const CBaseEffectDataPtrT second = lightRenderer->GetData();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first, light);
  EXPECT_EQ(test::KindOf(first.get()), "empty");
  EXPECT_EQ(first->GetId(), L"");
  EXPECT_EQ(first->GetType(), L"");
}

}  // namespace
}  // namespace q5
