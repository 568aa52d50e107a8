// The animated background: loading a scene from the settings tree, key states blended onto the
// objects (size, position on a path, angle, colour, layer, flips), the pictures and particles it
// draws on the offscreen device, the particle systems' pre-warm and emitter placement, and damaged
// files that must neither crash nor poison the drawing with non-finite numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "game/play/Background.h"
#include "tests/play/DrawScene.h"

namespace q5::test {
namespace {

// "dot": a white 4 x 4 particle that neither moves nor fades, emitted endlessly at 100 a second
// and living one second; "spray": white particles thrown all around, of varied speed and life.
const char kDotParticles[] =
    "<Particles>"
    "<particle id=\"dot\" tex_id=\"dot\" emission=\"100\" life_time_min=\"1000\" life_time_max=\"1000\""
    " max_life_particles=\"500\" size=\"1 1 1 0 0\" flags=\"2048\""
    " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>"
    "<particle id=\"spray\" tex_id=\"dot\" emission=\"90\" life_time_min=\"300\" life_time_max=\"700\""
    " start_speed_min=\"20\" start_speed_max=\"60\" spread=\"6.28\" max_life_particles=\"500\""
    " size=\"1 1 1 0 0\" flags=\"2048\""
    " start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\"/>"
    "</Particles>";

// A NaN on either side makes the comparison false, so a position that is not a number fails the
// check instead of slipping through.
bool Near(float a, float b, float eps = 0.01f) { return std::fabs(a - b) <= eps; }

// One infinite or NaN element is enough to fail, since a single one spreads through later matrix
// products.
bool Finite(const wz::misc::Matrix<float>& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Scenes reach the background as the game's own do, through the settings tree. Backgrounds() puts
// XML into the tree, Find() picks a scene out of it by name, and LoadOne() joins both for a scene
// of one object. Step() and Draw() are separate, so a test can look at the state after an update
// without drawing, or draw the same moment twice.
class BackgroundScene : public DrawScene {
 protected:
  // The base runs first because the resources and the rig used below are its members.
  void SetUp() override {
    DrawScene::SetUp();
    // Texture colours are packed with alpha on top, 0xAARRGGBB, while the tests compare pixels
    // without alpha: 0xFFFF0000 here is 0xFF0000 on the screen. The names are what the scenes give
    // as res_id.
    resources->AddTexture("red", 4, 4, 0xFFFF0000u);
    resources->AddTexture("green", 4, 4, 0xFF00FF00u);
    resources->AddTexture("dot", 4, 4, 0xFFFFFFFFu);
    // Top left red, top right green, bottom left blue, bottom right yellow.
    resources->AddPicture("quads", 40, 20, [](int x, int y) -> std::uint32_t {
      // Four different quarters make each flip or turn recognisable from the colours at the
      // corners.
      if (y < 10) return x < 20 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 20 ? 0xFF0000FFu : 0xFFFFFF00u;
    });
    // The particle descriptions have to be in the tree before a scene with a particle system
    // loads. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(rig.GetSettings().LoadXmlString(std::string("<?xml version=\"1.0\"?>\n") + kDotParticles));
  }

  // Adds the backgrounds to the settings tree.
  void Backgrounds(const std::string& xml) {
    // The assertion leaves only this helper, not the test that called it. A test with broken XML
    // goes on, with the failure already recorded.
    ASSERT_TRUE(rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?>\n<Backgrounds>" + xml + "</Backgrounds>"));
  }
  // The result points into the settings tree, which keeps the scenes added earlier in the same
  // test, so names must differ for the right one to be found.
  static const wz::core::CSettingsGroup* Find(const std::wstring& name) {
    return wz::core::GetAppSettings().GetChildByAttributeRef(L"background", L"name", name, true);
  }
  // A background of one object element, under a name of its own.
  void LoadOne(CBackground& background, const std::string& object, const std::string& paths = std::string()) {
    // Tests that call this in a loop add scene after scene to one tree. The counter gives "one1",
    // "one2" and so on, so the lookup below finds the scene just added and not an earlier one.
    const std::string name = "one" + std::to_string(++m_Count);
    Backgrounds("<background name=\"" + name + "\"><paths>" + paths + "</paths><objects>" + object +
                "</objects></background>");
    // Widening the name character by character is enough because it holds ASCII only.
    background.Load(Find(std::wstring(name.begin(), name.end())));
  }
  void Draw(CBackground& background) {
    Frame([&] { background.Draw(renderer.get()); });
  }
  // Moves the clock and runs one update of the scene.
  void Step(CBackground& background, double ms) {
    // The clock moves before the update, so the update sees the new time. The step is in
    // milliseconds while key times in the XML are in seconds: 500 here is halfway to a state at
    // time 1.
    rig.Advance(ms);
    background.Update();
  }

 private:
  // The framework builds a new fixture for each test, so the numbering starts again with each one.
  int m_Count = 0;
};

// Opaque white, which leaves a picture's own colours as they are. A state without colour
// attributes draws nothing, so tests that look at pixels add this to their states.
const char kColoured[] = "red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"";

// ---- loading ------------------------------------------------------------------------------------

TEST_F(BackgroundScene, LoadReplacesObjectsPathsAndSettingAndSkipsWhatItDoesNotRead) {
  // The first scene carries decoys: a non-path element that repeats id 41, a "sprite" among the
  // objects, and a reference to path 99, which does not exist.
  Backgrounds(
      "<background name=\"first\" setting=\"forest\">"
      "<paths><path id=\"41\"><point x=\"0\" y=\"0\" line=\"1\"/><point x=\"10\" y=\"0\" line=\"1\"/></path>"
      "<anything id=\"41\"><point x=\"5\" y=\"5\" line=\"1\"/></anything></paths>"
      "<objects><image res_id=\"red\" path=\"41\"/><sprite res_id=\"red\"/><particle_system res_id=\"dot\" path=\"99\"/>"
      "<image res_id=\"green\"/></objects></background>"
      "<background name=\"second\"><objects><image res_id=\"green\"/></objects></background>");
  CBackground background;
  background.Load(Find(L"first"));
  EXPECT_EQ(background.GetSetting(), L"forest");
  // Only the "path" children of "paths" are paths (as the editor reads them).
  ASSERT_EQ(background.GetPaths().size(), 1u);
  // Four elements give three objects: the "sprite" is skipped and the later ones move up, so "dot"
  // has index 1.
  ASSERT_EQ(background.GetObjects().size(), 3u);
  EXPECT_EQ(background.GetObjects()[0]->GetResourceId(), L"red");
  // Addresses are compared, not contents: the object refers to the path in the background's own
  // list, so an object must not be used with its path after that list is replaced.
  EXPECT_EQ(background.GetObjects()[0]->GetPath(), &background.GetPaths().front());
  EXPECT_EQ(background.FindPath(41), &background.GetPaths().front());
  EXPECT_EQ(background.GetObjects()[1]->GetResourceId(), L"dot");
  EXPECT_EQ(background.GetObjects()[1]->GetPath(), nullptr);
  EXPECT_FALSE(background.GetObjects()[1]->IsStillVisible());
  EXPECT_TRUE(background.GetObjects()[0]->IsStillVisible());
  EXPECT_EQ(background.GetObjects()[2]->GetResourceId(), L"green");
  EXPECT_EQ(background.FindPath(99), nullptr);

  // Loading into the same background again must leave nothing of the first scene. The second has
  // no setting attribute and no paths, so both come out empty.
  background.Load(Find(L"second"));
  EXPECT_EQ(background.GetSetting(), L"");
  EXPECT_TRUE(background.GetPaths().empty());
  ASSERT_EQ(background.GetObjects().size(), 1u);
  EXPECT_EQ(background.GetObjects()[0]->GetResourceId(), L"green");

  // A null group is accepted and clears the scene. Drawing the empty scene must also work and
  // light nothing.
  background.Load(nullptr);
  EXPECT_TRUE(background.GetObjects().empty());
  EXPECT_TRUE(background.GetPaths().empty());
  Draw(background);
  EXPECT_FALSE(AnyLit(10, 0, kWidth));
}

// ---- key states ---------------------------------------------------------------------------------

TEST_F(BackgroundScene, ColourComesOnlyFromTheStateAttributesAndBlendsTruncated) {
  // The frames are cleared to blue, which tells an object that is not drawn (0x0000FF) from one
  // drawn in black (0x000000). On black both would look the same.
  const struct {
    const char* name;
    std::string states;
    double ms;
    std::uint32_t pixel;
  } cases[] = {
      {"no colour attributes: invisible", "<state time=\"0\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>", 0,
       0x0000FFu},
      {"alpha 255 alone: black", "<state time=\"0\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" alpha=\"255\"/>", 0,
       0x000000u},
      // Alpha 127 of white over blue: 127 of 255, the rest blue.
      {"halfway from alpha 0 to 255: 127",
       "<state time=\"0\" begin_anim=\"1\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" red=\"255\" green=\"255\""
       " blue=\"255\" alpha=\"0\"/><state time=\"1\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" " +
           std::string(kColoured) + "/>",
       500, 0x7F7FFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBackground background;
    LoadOne(background, "<image res_id=\"dot\"><animation behavior=\"one\">" + c.states + "</animation></image>");
    Step(background, c.ms);
    // Frame is called directly here because Draw() does not take the clear colour this test needs.
    Frame([&] { background.Draw(renderer.get()); }, wz::graphics::Color(0, 0, 255));
    // The centre of the 20 x 20 square at (10, 10), well away from its edges.
    EXPECT_EQ(At(20, 20), c.pixel);
  }
  // The blended channel itself.
  CBackground background;
  // The states have no size, so the channel is read from the object and not from a pixel. Half of
  // 255 is 127.5, and truncation gives 127 where rounding would give 128.
  LoadOne(background, "<image res_id=\"dot\"><animation behavior=\"one\"><state time=\"0\" begin_anim=\"1\" alpha=\"0\"/>"
                      "<state time=\"1\" alpha=\"255\"/></animation></image>");
  Step(background, 500);
  EXPECT_EQ(background.GetObjects()[0]->GetColor().a, 127);
}

TEST_F(BackgroundScene, LayerAndFlipsComeFromThePreviousStateAndAHeldStateJumps) {
  CBackground background;
  LoadOne(background,
          "<image res_id=\"dot\"><animation behavior=\"one\">"
          "<state time=\"0\" begin_anim=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" layer=\"3\"/>"
          "<state time=\"1\" begin_anim=\"0\" x=\"100\" y=\"0\" width=\"10\" height=\"10\" layer=\"7\""
          " vertical_flip=\"1\" horizontal_flip=\"1\"/>"
          "<state time=\"2\" x=\"200\" y=\"50\" width=\"10\" height=\"10\" layer=\"9\"/>"
          "</animation></image>");
  CBackgroundObject& object = *background.GetObjects()[0];
  // Nothing has been stepped yet: loading already applies the state at time 0.
  EXPECT_EQ(object.GetLayer(), 3u);
  // At 0.9 s the x position is 0 + 0.9 * 100 = 90. A layer or flip taken from the nearer state
  // would show 7 and true here.
  Step(background, 900);
  // Blending the position, but the layer and flips are the first state's.
  EXPECT_TRUE(Near(object.GetOffset().X, 90.0f)) << object.GetOffset().X;
  EXPECT_EQ(object.GetLayer(), 3u);
  EXPECT_FALSE(object.IsVerticalFlip());
  EXPECT_FALSE(object.IsHorizontalFlip());
  // The second state does not begin an animation: it holds until the next key time.
  Step(background, 200);
  // The clock stands at 1.1 s, past the second key time, so that state is now the previous one and
  // gives the layer and the flips.
  EXPECT_EQ(object.GetLayer(), 7u);
  EXPECT_TRUE(object.IsVerticalFlip());
  EXPECT_TRUE(object.IsHorizontalFlip());
  EXPECT_TRUE(Near(object.GetOffset().X, 100.0f));
  // This reaches 1.999 s, just before the third key time. Blending would put x at almost 200, but
  // the held state keeps it at 100.
  Step(background, 899);
  EXPECT_TRUE(Near(object.GetOffset().X, 100.0f)) << object.GetOffset().X;
  EXPECT_TRUE(Near(object.GetOffset().Y, 0.0f));
  // At 2.001 s the third state takes over in one jump.
  Step(background, 2);
  EXPECT_TRUE(Near(object.GetOffset().X, 200.0f)) << object.GetOffset().X;
  EXPECT_TRUE(Near(object.GetOffset().Y, 50.0f));
  EXPECT_EQ(object.GetLayer(), 9u);
  // The third state has no flip attributes, and they read as off; they are not carried over from
  // the state before.
  EXPECT_FALSE(object.IsVerticalFlip());
}

TEST_F(BackgroundScene, ASnappedObjectCentresOnItsPathAndIgnoresTheStatePositions) {
  const std::string path =
      "<path id=\"3\"><point x=\"50\" y=\"100\" line=\"1\"/><point x=\"250\" y=\"100\" line=\"1\"/></path>";
  CBackground background;
  LoadOne(background,
          "<image res_id=\"red\" path=\"3\" snap=\"1\"><animation behavior=\"one\">"
          "<state time=\"0\" begin_anim=\"1\" path_point=\"1\" path_coefficient=\"0.25\" x=\"7\" y=\"9\" width=\"40\""
          " height=\"20\" " + std::string(kColoured) + "/>"
          "<state time=\"1\" path_point=\"1\" path_coefficient=\"0.75\" x=\"1000\" y=\"1000\" width=\"40\""
          " height=\"20\" " + std::string(kColoured) + "/>"
          "</animation></image>",
          path);
  // The offset is the top left corner, so the centre (100, 100) less half of 40 x 20 gives (80,
  // 90). The states' own x and y would give (7, 9).
  CBackgroundObject& object = *background.GetObjects()[0];
  // At a quarter of the way: centre (100, 100).
  EXPECT_TRUE(Near(object.GetOffset().X, 80.0f)) << object.GetOffset().X;
  EXPECT_TRUE(Near(object.GetOffset().Y, 90.0f)) << object.GetOffset().Y;
  // Halfway between coefficients 0.25 and 0.75 is 0.5, which is x 150 on the path, and 150 - 20 =
  // 130. The state positions would have blended to an x above 500.
  Step(background, 500);
  // Halfway between the two path positions: centre (150, 100).
  EXPECT_TRUE(Near(object.GetOffset().X, 130.0f, 0.5f)) << object.GetOffset().X;
  EXPECT_TRUE(Near(object.GetOffset().Y, 90.0f)) << object.GetOffset().Y;
  // The picture covers x 130 to 170 and y 90 to 110. The samples are its centre, a point just
  // inside its top left corner, and points just left of and just above it.
  Draw(background);
  EXPECT_EQ(At(150, 100), 0xFF0000u);
  EXPECT_EQ(At(131, 91), 0xFF0000u);
  EXPECT_EQ(At(128, 100), 0x000000u);
  EXPECT_EQ(At(150, 88), 0x000000u);

  // A point given to the widget moves the object to the nearest place on the path.
  object.SetOffset(200.0f, 140.0f);
  // The given point stands for the centre: (200, 140) drops onto the path at (200, 100), and 200 -
  // 20 = 180. Taken as the top left corner, it would have put the centre at 220 and the offset at
  // 200.
  EXPECT_TRUE(Near(object.GetOffset().X, 180.0f, 0.5f)) << object.GetOffset().X;
  EXPECT_TRUE(Near(object.GetOffset().Y, 90.0f)) << object.GetOffset().Y;
}

TEST_F(BackgroundScene, AnAngleTurnsAboutTheCentreBy314PerHalfTurnAndFlipsMirror) {
  CBackground background;
  LoadOne(background,
          "<image res_id=\"quads\"><animation><state time=\"0\" x=\"100\" y=\"50\" width=\"40\" height=\"20\" angle=\"90\" " +
              std::string(kColoured) + "/></animation></image>");
  CBackgroundObject& object = *background.GetObjects()[0];
  // The rotation is in the object's own frame, about the middle (20, 10) of its 40 x 20 box,
  // without the offset on the background. The angle is 90 * 3.14 / 180 = 1.57, not half of the
  // exact pi, and the comparison below is close enough to tell the two apart.
  const wz::misc::Matrix<float> expected = wz::misc::MatrixTranslation(-20.0f, -10.0f)
                                               .Multiply(wz::misc::MatrixRotation(1.57f))
                                               .Multiply(wz::misc::MatrixTranslation(20.0f, 10.0f));
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(object.GetRotation().m[i], expected.m[i]) << i;
  // Unturned, the picture would cover x 100 to 140 and y 50 to 70. The points at y 45 and 75 are
  // lit only when it is turned, and those at x 105 and 135 are dark only then.
  Draw(background);
  // Turned a quarter about (120, 60): 20 wide and 40 high around it.
  EXPECT_NE(At(120, 45), 0u);
  EXPECT_NE(At(120, 75), 0u);
  EXPECT_EQ(At(105, 60), 0u);
  EXPECT_EQ(At(135, 60), 0u);

  // The expected colours follow from the plain picture: a vertical flip swaps the top and bottom
  // rows, a horizontal one swaps left and right, and both together equal a half turn.
  const struct {
    const char* name;
    const char* flips;
    std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {"none", "", 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u},
      {"vertical", "vertical_flip=\"1\"", 0x0000FFu, 0xFFFF00u, 0xFF0000u, 0x00FF00u},
      {"horizontal", "horizontal_flip=\"1\"", 0x00FF00u, 0xFF0000u, 0xFFFF00u, 0x0000FFu},
      {"both", "vertical_flip=\"1\" horizontal_flip=\"1\"", 0xFFFF00u, 0x0000FFu, 0x00FF00u, 0xFF0000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBackground flipped;
    LoadOne(flipped, "<image res_id=\"quads\"><animation><state time=\"0\" x=\"100\" y=\"50\" width=\"40\" height=\"20\" " +
                         std::string(c.flips) + " " + kColoured + "/></animation></image>");
    Draw(flipped);
    // The picture's quarters meet at (120, 60), so each sample lies inside one quarter, several
    // pixels from the borders where colours could mix.
    EXPECT_EQ(At(105, 53), c.topLeft);
    EXPECT_EQ(At(135, 53), c.topRight);
    EXPECT_EQ(At(105, 67), c.bottomLeft);
    EXPECT_EQ(At(135, 67), c.bottomRight);
  }
}

// ---- drawing order and the still part -----------------------------------------------------------

TEST_F(BackgroundScene, DrawKeepsFileOrderAndDrawStillSkipsParticleSystems) {
  // Red covers x 10 to 50 and green 30 to 70, so they overlap at x 40. The earlier red has the
  // higher layer: sorting by layer would put it on top there, while file order puts green on top.
  // The particle system's begin time of one second gives it particles in the very first frame,
  // without a step.
  Backgrounds(
      "<background name=\"order\"><objects>"
      "<image res_id=\"red\"><animation><state time=\"0\" x=\"10\" y=\"10\" width=\"40\" height=\"40\" layer=\"9\" " +
      std::string(kColoured) +
      "/></animation></image>"
      "<image res_id=\"green\"><animation><state time=\"0\" x=\"30\" y=\"10\" width=\"40\" height=\"40\" layer=\"1\" " +
      kColoured +
      "/></animation></image>"
      "<particle_system res_id=\"dot\" begin_time=\"1\"><animation><state time=\"0\" x=\"150\" y=\"100\" width=\"20\""
      " height=\"20\" " +
      kColoured + "/></animation></particle_system>"
      "</objects></background>");
  CBackground background;
  background.Load(Find(L"order"));
  Draw(background);
  EXPECT_EQ(At(20, 20), 0xFF0000u);
  // The later object covers the earlier one, whatever their layers.
  EXPECT_EQ(At(40, 20), 0x00FF00u);
  // The particles sit at the object's centre (160, 110).
  EXPECT_EQ(At(160, 110), 0xFFFFFFu);

  // The same points are read again: both pictures are still there, and only the place of the
  // particles has gone dark.
  Frame([&] { background.DrawStill(renderer.get()); });
  EXPECT_EQ(At(20, 20), 0xFF0000u);
  EXPECT_EQ(At(40, 20), 0x00FF00u);
  EXPECT_EQ(At(160, 110), 0x000000u);
}

// ---- particle systems ---------------------------------------------------------------------------

TEST_F(BackgroundScene, BeginTimePreWarmsInAThousandStepsAndZeroStartsCold) {
  // The box of 20 x 20 at (100, 80) has its centre at (110, 90), the place the reference system is
  // moved to below.
  const std::string state = "<animation><state time=\"0\" x=\"100\" y=\"80\" width=\"20\" height=\"20\"/></animation>";
  // The live particles' ages and places: they tell a pre-warm's step apart.
  using Signature = std::vector<float>;
  // IsStopped() returns a number here, the count of live particles at the front of the array, and
  // not a yes or no.
  auto signature = [](const wz::graphics::CParticleSystem& system) {
    Signature out;
    for (int i = 0; i < system.IsStopped(); ++i) {
      const wz::graphics::Particle& p = system.GetParticles()[i];
      out.insert(out.end(), {p.Age, p.Position.X, p.Position.Y});
    }
    return out;
  };
  // A reference system run the same way from the same random state.
  auto reference = [&](float total, float step) {
    wz::graphics::CParticleSystem system(nullptr);
    // The second particle element is "spray". Its varied speeds and lives make the result depend
    // on the step length; "dot", which neither moves nor varies, would hide a difference.
    system.Load(wz::core::GetParticlesSettings().GetChild(L"particle", false).GetNextSibling());
    system.MoveTo(110.0f, 90.0f);
    system.Restart();
    // Total and step are in milliseconds: 2000 in steps of 2 is a thousand steps, in steps of 20
    // only a hundred.
    system.Advance(total, step);
    return signature(system);
  };
  // The random generator is shared by the particle systems. Its state is copied here and put back
  // before each run, so that runs differ by their step alone.
  const wz::graphics::CParticleRandom seed = wz::graphics::CParticleSystem::GetRandom();
  const Signature fine = reference(2000.0f, 2.0f);
  wz::graphics::CParticleSystem::GetRandom() = seed;
  const Signature coarse = reference(2000.0f, 20.0f);
  // Put back once more for the scene loaded below. Anything that draws random numbers between here
  // and that load would break the comparison.
  wz::graphics::CParticleSystem::GetRandom() = seed;
  ASSERT_FALSE(fine.empty());
  // If both steps gave the same particles, the match with the fine run below would prove nothing
  // about the number of steps.
  ASSERT_NE(fine, coarse) << "the reference cannot tell the step";

  CBackground warm;
  // The begin time is in seconds, so 2 means the 2000 ms of the reference run.
  LoadOne(warm, "<particle_system res_id=\"spray\" begin_time=\"2\">" + state + "</particle_system>");
  auto& system = static_cast<CBackgroundParticleSystemObject&>(*warm.GetObjects()[0]).GetSystem();
  EXPECT_EQ(signature(system), fine);
  EXPECT_FLOAT_EQ(system.GetSystemAge(), 2000.0f);
  // The system's timer has to agree with its age after the pre-warm, not just the particles.
  EXPECT_FLOAT_EQ(system.GetTimer()->GetTime(), 2000.0f);

  CBackground cold;
  LoadOne(cold, "<particle_system res_id=\"spray\" begin_time=\"0\">" + state + "</particle_system>");
  auto& coldSystem = static_cast<CBackgroundParticleSystemObject&>(*cold.GetObjects()[0]).GetSystem();
  EXPECT_EQ(coldSystem.IsStopped(), 0);
  EXPECT_FLOAT_EQ(coldSystem.GetSystemAge(), 0.0f);
  // The particle systems run on their timers below the scene's.
  Step(cold, 100);
  // At 90 particles a second, 100 ms is time for about nine, so a cold system that is being
  // updated has some by now.
  EXPECT_GT(coldSystem.IsStopped(), 0);
}

TEST_F(BackgroundScene, TheEmitterSitsAtTheCentreInBackgroundOrObjectCoordinates) {
  const struct {
    const char* name;
    const char* fix;
    float x, y;
    int litX, litY;
  } cases[] = {
      {"fix_emiter off: background coordinates", "0", 110.0f, 60.0f, 110, 60},
      {"fix_emiter on: the object's own frame", "1", 10.0f, 10.0f, 110, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBackground background;
    LoadOne(background, "<particle_system res_id=\"dot\" fix_emiter=\"" + std::string(c.fix) +
                            "\" begin_time=\"1\"><animation><state time=\"0\" x=\"100\" y=\"50\" width=\"20\""
                            " height=\"20\" " + kColoured + "/></animation></particle_system>");
    // The cast is unchecked and holds because the scene's only object is a particle_system
    // element.
    auto& object = static_cast<CBackgroundParticleSystemObject&>(*background.GetObjects()[0]);
    // The box at (100, 50) of 20 x 20 has its centre at (110, 60) on the background, which is (10,
    // 10) counted from the object's own corner.
    EXPECT_FLOAT_EQ(object.GetSystem().GetPosition().X, c.x);
    EXPECT_FLOAT_EQ(object.GetSystem().GetPosition().Y, c.y);
    // Either way the particles show at the object's centre on the screen.
    Draw(background);
    // The second sample, 15 pixels to the side, shows that the particles sit at the centre and do
    // not fill the surroundings.
    EXPECT_EQ(At(c.litX, c.litY), 0xFFFFFFu);
    EXPECT_EQ(At(c.litX + 15, c.litY), 0x000000u);
  }
}

// ---- play state and timers ----------------------------------------------------------------------

TEST_F(BackgroundScene, StopRewindsPauseHoldsAndTheParentTimerPausesTheScene) {
  CBackground background;
  LoadOne(background, "<image res_id=\"red\"><animation behavior=\"one\">"
                      "<state time=\"0\" begin_anim=\"1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>"
                      "<state time=\"1\" x=\"100\" y=\"0\" width=\"10\" height=\"10\"/></animation></image>");
  CBackgroundObject& object = *background.GetObjects()[0];
  // A loaded scene already runs, as the tests that step without this call rely on. Calling Play on
  // it must not disturb its time.
  background.Play();
  Step(background, 500);
  EXPECT_TRUE(Near(object.GetOffset().X, 50.0f));
  background.Pause();
  // The clock goes on for 200 ms, but the paused scene stays at 500 ms and x 50.
  Step(background, 200);
  EXPECT_TRUE(Near(object.GetOffset().X, 50.0f));
  background.Stop();
  // Stop applies the start state at once; no update is needed to see the object back at 0.
  EXPECT_TRUE(Near(object.GetOffset().X, 0.0f));
  background.Play();
  Step(background, 250);
  // 250 ms after a rewind is x 25. Had Stop kept the old time, x would be 75.
  EXPECT_TRUE(Near(object.GetOffset().X, 25.0f)) << object.GetOffset().X;

  wz::core::CTimeManager& time = rig.GetTimeManager();
  wz::core::CTimer* parent = time.AttachTimer(L"scene_parent", nullptr);
  background.SetParentTimer(parent);
  EXPECT_EQ(background.GetTimer()->GetParent(), parent);
  // Pausing the parent is enough: the scene's own timer is not touched, yet its time stands still.
  parent->Pause(true);
  Step(background, 250);
  EXPECT_TRUE(Near(object.GetOffset().X, 25.0f)) << object.GetOffset().X;
  parent->Pause(false);
  Step(background, 250);
  // Only the 250 ms after the resume count: 25 + 25 = 50. The time spent paused is not made up,
  // which would give 75.
  EXPECT_TRUE(Near(object.GetOffset().X, 50.0f)) << object.GetOffset().X;
  // Without a given parent the scene's timer does not hang free. It goes below a timer that has no
  // parent itself.
  background.SetParentTimer(nullptr);
  EXPECT_EQ(background.GetTimer()->GetParent()->GetParent(), nullptr);
}

TEST_F(BackgroundScene, StoreStateCopiesTheObjectAndTheOwnerHearsEveryChange) {
  // Stands in for the widget that holds the object. It counts only change messages with a null
  // sender, so one sent with the object as sender would not be counted.
  class Owner : public wz::gui::CWidget {
   public:
    Owner() : wz::gui::CWidget(L"owner", 0, 0) {}
    void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
      if (action == L"on_change_object" && !sender) ++changes;
    }
    int changes = 0;
  };
  CBackground background;
  LoadOne(background, "<image res_id=\"red\"><animation><state time=\"0\" x=\"5\" y=\"6\" width=\"7\" height=\"8\""
                      " angle=\"30\" red=\"1\" green=\"2\" blue=\"3\" alpha=\"4\" layer=\"5\" vertical_flip=\"1\" acc=\"2\"/>"
                      "</animation></image>");
  CBackgroundObject& object = *background.GetObjects()[0];
  wz::gui::CWidgetPtrT owner(new Owner());
  // The object gets a plain pointer to the owner, which must be taken back before the owner is
  // destroyed.
  object.SetParent(owner.get());
  // Stores the object's present values as a new key state at 3 seconds, next to the one from the
  // file.
  object.AddKeyState(3.0f);
  ASSERT_EQ(object.GetKeyStateCount(), 2);
  auto* stored = dynamic_cast<CBackgroundObjectState*>(object.GetKeyStates().back().get());
  ASSERT_NE(stored, nullptr);
  EXPECT_FLOAT_EQ(stored->position.X, 5.0f);
  EXPECT_FLOAT_EQ(stored->size.Y, 8.0f);
  EXPECT_FLOAT_EQ(stored->angle, 30.0f);
  EXPECT_EQ(stored->colour.GetPacked(), wz::graphics::Color(1, 2, 3, 4).GetPacked());
  EXPECT_EQ(stored->layer, 5);
  EXPECT_TRUE(stored->verticalFlip);
  // The file's state has an acceleration of 2, but it belongs to that state and not to the object,
  // so a state stored from the object starts at 0. CopyFrom, which copies state to state, does
  // carry it over.
  EXPECT_FLOAT_EQ(stored->acceleration, 0.0f);
  CBackgroundObjectState copy;
  copy.CopyFrom(*dynamic_cast<CBackgroundObjectState*>(object.GetKeyStates().front().get()));
  EXPECT_FLOAT_EQ(copy.acceleration, 2.0f);
  EXPECT_EQ(copy.layer, 5);

  object.ResetAppliedTime();
  object.ApplyTime(1.0f);
  // The count runs from SetParent on, so storing the key state and applying the time have together
  // sent exactly one message.
  EXPECT_EQ(static_cast<Owner*>(owner.get())->changes, 1);
  // The owner is declared after the background and so is destroyed first. Without this the object
  // would still point to it while the background goes.
  object.SetParent(nullptr);
}

// ---- damaged files ------------------------------------------------------------------------------

TEST_F(BackgroundScene, DamagedBackgroundsLoadPlayAndDrawWithFiniteMatrices) {
  // The 56 wrappers below, together with the elements around them, stay within the reader's limit,
  // so the document loads and the depth reaches the background's own reading of states.
  std::string deep = "<state time=\"0\" x=\"1\" y=\"1\" width=\"5\" height=\"5\" alpha=\"255\"/>";
  // As deep as the settings loader reads (64 levels).
  for (int i = 0; i < 56; ++i) deep = "<n>" + deep + "</n>";
  // Many values lie near a float's limit of about 3.4e38. Each is finite by itself, but the
  // difference between -3e38 and 3e38 is 6e38, which overflows to infinity in a simple blend.
  const std::string cases[] = {
      // Bad numbers and NaN read as 0.
      "<image res_id=\"red\" path=\"x\" snap=\"nan\"><animation behavior=\"loop\">"
      "<state time=\"nan\" begin_anim=\"1\" x=\"nan\" y=\"inf\" width=\"-inf\" height=\"abc\" angle=\"nan\""
      " red=\"1e99\" alpha=\"-5\"/><state time=\"1\" x=\"1e38\" y=\"-3e38\" width=\"3e38\" height=\"-3e38\""
      " angle=\"3e38\" red=\"2147483647\" green=\"-2147483648\" alpha=\"2147483647\"/></animation></image>",
      // Huge values on both sides of a blend, on a path of huge points.
      "<image res_id=\"red\" path=\"1\" snap=\"1\"><animation behavior=\"pingpong\">"
      "<state time=\"0\" begin_anim=\"1\" path_point=\"2000000000\" path_coefficient=\"1e30\" width=\"-3e38\""
      " height=\"3e38\" angle=\"-3e38\" alpha=\"255\"/><state time=\"0.5\" path_point=\"-7\" path_coefficient=\"-1\""
      " width=\"3e38\" height=\"-3e38\" angle=\"3e38\" alpha=\"0\"/></animation></image>",
      // Negative sizes, flipped.
      "<image res_id=\"quads\"><animation><state time=\"0\" x=\"50\" y=\"50\" width=\"-40\" height=\"-20\""
      " vertical_flip=\"1\" horizontal_flip=\"7\" angle=\"45\" " + std::string(kColoured) + "/></animation></image>",
      // A pre-warm of a billion seconds and a negative one.
      "<particle_system res_id=\"spray\" begin_time=\"1e9\" path=\"1\" snap=\"1\"><animation><state time=\"0\""
      " x=\"3e38\" y=\"3e38\" width=\"3e38\" height=\"3e38\" angle=\"1e30\" alpha=\"255\"/></animation></particle_system>"
      "<particle_system res_id=\"spray\" begin_time=\"-5\" fix_emiter=\"1\"/>"
      "<particle_system res_id=\"missing\" begin_time=\"nan\"/>",
      // Key states nested deep below the object.
      "<image res_id=\"red\">" + deep + "</image>",
  };
  // Every case gets this path, though only some objects name it. Its points and handles are as
  // extreme as the states, so distances along it overflow too.
  const std::string paths =
      "<path id=\"1\" lock=\"1\"><point x=\"3e38\" y=\"-3e38\"><h x=\"3e38\" y=\"3e38\"/><h x=\"-3e38\" y=\"nan\"/>"
      "</point><point x=\"-3e38\" y=\"3e38\"/><point x=\"1e30\" y=\"0\" line=\"1\"/></path>";
  int index = 0;
  for (const std::string& objects : cases) {
    SCOPED_TRACE(index);
    Backgrounds("<background name=\"damaged" + std::to_string(index) + "\"><paths>" + paths + "</paths><objects>" +
                objects + "</objects></background>");
    CBackground background;
    background.Load(Find(L"damaged" + std::to_wstring(index)));
    ++index;
    // Bad values must not cost the object itself; an empty scene would pass all the checks below
    // without testing anything.
    EXPECT_FALSE(background.GetObjects().empty());
    background.Play();
    // Eight steps of 130 ms make 1040 ms, past the last key time in these cases, so the looping
    // and back-and-forth behaviours also go through their turning points.
    for (int frame = 0; frame < 8; ++frame) {
      Step(background, 130.0);
      Frame([&] {
        background.Draw(renderer.get());
        background.DrawStill(renderer.get());
      });
      for (const CBackgroundObjectPtrT& object : background.GetObjects()) {
        EXPECT_TRUE(Finite(object->GetRotation()));
        EXPECT_TRUE(std::isfinite(object->GetOffset().X) && std::isfinite(object->GetOffset().Y));
        EXPECT_TRUE(std::isfinite(object->GetSize().X) && std::isfinite(object->GetSize().Y));
        // Two finite matrices can still give an infinite product, so the rotation combined with
        // the offset is checked as well as each part.
        const wz::misc::Matrix<float> placed =
            object->GetRotation().Multiply(wz::misc::MatrixTranslation(object->GetOffset().X, object->GetOffset().Y));
        EXPECT_TRUE(Finite(placed));
      }
    }
    // Rewinding and resetting after the damaged values have been applied must leave a scene that
    // can still be drawn.
    background.Stop();
    background.Reset();
    Draw(background);
  }
}

}  // namespace
}  // namespace q5::test
