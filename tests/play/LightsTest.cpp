// Lights: the light colour and its limit, the point light on an image (reach, fall-off, light
// vector, glow frame), the normal-map table, the directional light's shadow, and the point light's
// key states and debug cross.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/LevelRecords.h"
#include "game/level/Light.h"
#include "game/play/PointLight.h"
#include "tests/play/DrawScene.h"

namespace q5::test {
namespace {

using wz::graphics::Color;

// An image whose rectangle is (x, y, w, h): its centre is (x + w/2, y + h/2).
wz::graphics::CImage ImageAt(float x, float y, float w, float h) {
  // The image gets a rectangle and no texture. That is enough for the light arithmetic, which
  // needs only the centre and size, and it also serves as the picture that casts no shadow.
  wz::graphics::CImage image;
  image.SetRect(wz::misc::Rect<float>(x, y, w, h));
  return image;
}

TEST(LightColour, ScalesByAlphaAndStrengthAndKeepsTheSumWithinTheLimit) {
  const struct {
    const char* name;
    Color light;
    float k;
    // Alpha scales every channel, itself included: 200 * 128 / 255 = 100.4 gives 100 and alpha 128
    // becomes 64. Strength does the same, and fractions are cut off, not rounded: 255 * 0.5 =
    // 127.5 gives 127.
    Color expected;
  } cases[] = {
      {"full white", {255, 255, 255, 255}, 1.0f, {255, 255, 255, 255}},
      {"half alpha", {200, 100, 50, 128}, 1.0f, {100, 50, 25, 64}},
      {"half strength", {255, 0, 255, 255}, 0.5f, {127, 0, 127, 127}},
      {"beyond 1 is clamped", {255, 255, 255, 255}, 2.0f, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    // Without an accumulator each call stands alone, so no case uses up light that a later one
    // needs.
    const Color out = LightColour(c.light, c.k, nullptr, 255);
    EXPECT_EQ(out.GetPacked(), c.expected.GetPacked()) << c.name;
  }
  // Two white lights under a limit of 255: the first adds 255, the second nothing.
  LightAccumulator sum;
  // Both calls must share one accumulator: it carries what was already added, channel by channel,
  // and the second call gets only what is left below the limit, 255 - 255 = 0.
  EXPECT_EQ(LightColour(Color(255, 255, 255, 255), 1.0f, &sum, 255).r, 255);
  EXPECT_EQ(LightColour(Color(255, 255, 255, 255), 1.0f, &sum, 255).r, 0);
  EXPECT_EQ(sum.r, 255);
  EXPECT_EQ(sum.b, 255);
}

TEST(PointLightOnImage, ReachFallOffAndLightVector) {
  const wz::graphics::CImage image = ImageAt(90.0f, 90.0f, 20.0f, 20.0f);  // centre (100, 100)
  const wz::misc::Matrix<float> identity = wz::misc::MatrixIdentity();
  const Color white(255, 255, 255, 255);
  // One hit is reused by all the calls below. Its fields are read only after an ASSERT_TRUE, so a
  // refused light cannot pass on values left by an earlier one.
  LightHit hit;
  // Alpha 0: nothing.
  EXPECT_FALSE(ComputePointLight(10, 50, {100, 100}, Color(255, 255, 255, 0), image, identity, 1.0f, nullptr, 255, hit));
  // The centre exactly at the outer radius: nothing; just inside: some light.
  EXPECT_FALSE(ComputePointLight(10, 50, {150, 100}, white, image, identity, 1.0f, nullptr, 255, hit));
  // The reach is a cut of its own and not the end of the fall-off: by the formula below, u at
  // distance 50 would still be 1 - (2500 - 100)/2500 = 0.04, yet the light is refused there.
  EXPECT_TRUE(ComputePointLight(10, 50, {149, 100}, white, image, identity, 1.0f, nullptr, 255, hit));
  // Inside the inner radius: straight down, full colour.
  ASSERT_TRUE(ComputePointLight(10, 50, {105, 97}, white, image, identity, 1.0f, nullptr, 255, hit));
  // The offset (5, -3) has the squared length 34, under the inner radius squared, 100. The vector
  // then does not lean at all, wherever the light stands in the inner circle.
  EXPECT_EQ(hit.x, 0.0f);
  EXPECT_EQ(hit.y, 0.0f);
  EXPECT_EQ(hit.z, 1.0f);
  EXPECT_EQ(hit.colour.r, 255);
  // Between the radii: u = 1 - (m - a²)/b² = 1 - (900 - 100)/2500 = 0.68, z = (2u + 1)/3, a unit
  // vector leaning towards the light (y flipped).
  ASSERT_TRUE(ComputePointLight(10, 50, {130, 100}, white, image, identity, 1.0f, nullptr, 255, hit));
  const float u = 0.68f;
  // With u = 0.68, z is 2.36 / 3 = 0.787, which leaves about 0.617 for the sideways part of a unit
  // vector. The light is level with the centre, so all of that goes to x.
  EXPECT_NEAR(hit.z, (2 * u + 1) / 3, 1e-5);
  EXPECT_NEAR(hit.x * hit.x + hit.y * hit.y + hit.z * hit.z, 1.0f, 1e-5);
  EXPECT_GT(hit.x, 0.0f);
  EXPECT_NEAR(hit.y, 0.0f, 1e-6);
  // The colour falls with u itself, faster than z does: 255 * 0.68 = 173.4, cut to 173.
  EXPECT_EQ(hit.colour.r, static_cast<int>(255 * u));
  ASSERT_TRUE(ComputePointLight(10, 50, {100, 130}, white, image, identity, 1.0f, nullptr, 255, hit));
  // The light is now below the centre on the screen, where y grows downwards, while y in the light
  // vector grows upwards.
  EXPECT_LT(hit.y, 0.0f);
  // The limit: a second white light on the same image adds nothing.
  LightAccumulator sum;
  EXPECT_TRUE(ComputePointLight(10, 50, {100, 100}, white, image, identity, 1.0f, &sum, 255, hit));
  // A light whose share of the limit is used up is reported as no hit, not as a black one, so a
  // caller can skip drawing it.
  EXPECT_FALSE(ComputePointLight(10, 50, {100, 100}, white, image, identity, 1.0f, &sum, 255, hit));
}

TEST(PointLightOnImage, TheGlowFrameFallsWithTheDistanceFromTheCentre) {
  // 60 x 80: half the diagonal is 50.
  const struct {
    float distance;
    // The expected frames agree with 10 * (1 - distance / 50), cut to a whole number and held
    // within 0..9: 42 gives 1.6 and so frame 1, the centre gives 10 and is held at 9, and 80 gives
    // -6 and is held at 0.
    int frame;
  } cases[] = {{0.0f, 9}, {0.005f, 9}, {5.0f, 9}, {25.0f, 5}, {42.0f, 1}, {49.0f, 0}, {50.0f, 0}, {80.0f, 0}};
  // (0.6, 0.8) is a unit vector, so the offset passed in is exactly as long as the case's
  // distance.
  for (const auto& c : cases)
    EXPECT_EQ(GlowFrame(wz::misc::Vector<float>(c.distance * 0.6f, c.distance * 0.8f), 60, 80, 10), c.frame)
        << c.distance;
}

TEST(NormalMapTable, NamesTheMapByTheIdAndResolvesEachTextureOnce) {
  EXPECT_EQ(CNormalMapTable::NormalMapId(L"wall_nm_01"), L"wall_nm");
  EXPECT_EQ(CNormalMapTable::NormalMapId(L"wall_01"), L"");
  // The id is cut at its last underscore once it contains "_nm", so an id that ends in "_nm" loses
  // that ending too.
  EXPECT_EQ(CNormalMapTable::NormalMapId(L"a_nm"), L"a");

  int lookups = 0;
  const wz::graphics::CAnimatedTexture some;
  const wz::graphics::CAnimatedTexture plain;
  // The resolver counts its calls, which is how the test tells a remembered answer from a fresh
  // one. The textures serve only as addresses to look up.
  CNormalMapTable table([&](const wz::graphics::CAnimatedTexture* texture) {
    ++lookups;
    return texture == &plain ? nullptr : &some;
  });
  EXPECT_EQ(table.Find(&plain), nullptr);
  // "No normal map" is an answer worth keeping as well: the second query must not reach the
  // resolver again.
  EXPECT_EQ(table.Find(&plain), nullptr);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(table.Find(&some), &some);
  EXPECT_EQ(table.Find(&some), &some);
  EXPECT_EQ(lookups, 2);
  // The entry with the null answer counts towards the size.
  EXPECT_EQ(table.GetSize(), 2u);
}

// Adds nothing to DrawScene; it gives the tests below their suite name and the scene's resources,
// renderer and pixel access.
class Lights : public DrawScene {};

TEST_F(Lights, TheResourceResolverFindsTheMapNamedByTheId) {
  resources->AddTexture("wall_nm_01", 2, 2, 0xFF808080u);
  resources->AddTexture("wall_nm", 2, 2, 0xFF8080FFu);
  resources->AddTexture("wall_01", 2, 2, 0xFF808080u);
  const wz::core::CResourceManager& manager = *resources->manager;
  EXPECT_EQ(CNormalMapTable::ResolveByResourceId(manager.GetTexture(L"wall_nm_01")), manager.GetTexture(L"wall_nm"));
  EXPECT_EQ(CNormalMapTable::ResolveByResourceId(manager.GetTexture(L"wall_01")), nullptr);
}

TEST_F(Lights, TheShadowIsTheImageInBlackAtTheShadowAlphaMovedAlongTheDirection) {
  // The tile is pure red so that a shadow which kept the picture's colours would show more red
  // than blue.
  resources->AddTexture("tile", 4, 4, 0xFFFF0000u);
  wz::graphics::CImage image(L"tile");
  image.Init();
  image.SetRect(wz::misc::Rect<float>(20, 20, 10, 10));
  CDirectionalLight light;
  light.SetDirection(wz::misc::Vector<float>(3.0f, 4.0f));  // not normalised: only the way counts
  light.SetShadowDistance(10.0f);
  light.SetShadowAlpha(128);
  // (3, 4) has length 5, so its unit vector (0.6, 0.8) times the distance 10 gives (6, 8).
  EXPECT_NEAR(light.ShadowOffset(image, wz::misc::MatrixIdentity()).X, 6.0f, 1e-4);
  EXPECT_NEAR(light.ShadowOffset(image, wz::misc::MatrixIdentity()).Y, 8.0f, 1e-4);
  Frame([&] { light.DrawShadow(renderer.get(), image, wz::misc::MatrixIdentity()); }, Color(255, 255, 255));
  // The shadow covers x 26..36 and y 28..38. This point lies inside the picture's rectangle but
  // outside the shadow, and DrawShadow does not draw the picture itself.
  EXPECT_EQ(At(24, 24), 0xFFFFFFu);  // the picture's own place stays
  // The middle of the moved rectangle. Black at alpha 128 over white leaves 255 - 128 = 127.
  const std::uint32_t shade = At(31, 33);
  EXPECT_NEAR(static_cast<int>(shade & 0xFF), 127, 2);
  EXPECT_EQ((shade >> 16) & 0xFF, shade & 0xFF);  // black over white: grey, no red
  // Just past the shadow's far corner at (36, 38), so the shadow is moved but not enlarged.
  EXPECT_EQ(At(37, 39), 0xFFFFFFu);
  // No texture: nothing.
  const wz::graphics::CImage empty = ImageAt(20, 20, 10, 10);
  Frame([&] { light.DrawShadow(renderer.get(), empty, wz::misc::MatrixIdentity()); }, Color(255, 255, 255));
  EXPECT_EQ(At(31, 33), 0xFFFFFFu);
}

TEST_F(Lights, TheDirectionalLightShadesFromTheSideFacingAgainstItsDirection) {
  CDirectionalLight light;
  light.SetColor(Color(255, 255, 255, 255));
  light.SetDirection(wz::misc::Vector<float>(1.0f, 0.0f));
  LightHit hit;
  ASSERT_TRUE(light.Compute(ImageAt(0, 0, 10, 10), wz::misc::MatrixIdentity(), 1.0f, nullptr, 255, hit));
  // The sideways part and z each have the length 1/sqrt(3). The whole vector is therefore
  // sqrt(2/3), about 0.816, long, unlike the unit vector of a point light.
  const float s = 1.0f / std::sqrt(3.0f);
  // The vector points to where the light comes from, so a light travelling right gives a negative
  // x.
  EXPECT_NEAR(hit.x, -s, 1e-5);
  EXPECT_NEAR(hit.y, 0.0f, 1e-5);
  EXPECT_NEAR(hit.z, s, 1e-5);
  light.SetColor(Color(255, 255, 255, 0));
  EXPECT_FALSE(light.Compute(ImageAt(0, 0, 10, 10), wz::misc::MatrixIdentity(), 1.0f, nullptr, 255, hit));
}

TEST_F(Lights, AGlowStripAddsTheFrameChosenByTheDistance) {
  std::vector<std::uint32_t> colours;
  // Frame i has the red value 20 * i + 10, from 10 to 190, so one pixel tells which frame was
  // drawn. Frame 0 is not black, which keeps it apart from nothing drawn.
  for (int i = 0; i < 10; ++i) colours.push_back(0xFF000000u | static_cast<std::uint32_t>(20 * i + 10) << 16);
  const wz::graphics::CAnimatedTexture* glow = Strip(colours, 4, 4);
  const wz::graphics::CImage image = ImageAt(40, 40, 60, 80);  // centre (70, 80)
  const Color white(255, 255, 255, 255);
  // 25 from the centre (15 across, 20 down): frame 5.
  Frame([&] {
    // The inner radius of 100 holds the light at full strength here and at distance 50 below, so
    // only the choice of frame changes the pixel.
    LightImage(renderer.get(), 100, 200, {85, 100}, white, image, wz::misc::MatrixIdentity(), 1.0f, glow, nullptr);
  });
  EXPECT_EQ(At(70, 80), static_cast<std::uint32_t>(20 * 5 + 10) << 16);
  // 50 out: frame 0.
  Frame([&] {
    LightImage(renderer.get(), 100, 200, {100, 120}, white, image, wz::misc::MatrixIdentity(), 1.0f, glow, nullptr);
  });
  EXPECT_EQ(At(70, 80), static_cast<std::uint32_t>(10) << 16);
  // Beyond the outer radius: nothing.
  Frame([&] {
    // The light stays 50 from the centre, as before; only the radii shrink, to put it out of
    // reach.
    LightImage(renderer.get(), 10, 20, {100, 120}, white, image, wz::misc::MatrixIdentity(), 1.0f, glow, nullptr);
  });
  EXPECT_EQ(At(70, 80), 0u);
}

// Numbers from a level file or a dialog that no light can take as they are: each is clamped
// before it is converted, and the light adds what the clamp gives. The glow strip is white in
// every frame, so the pixel at the image's centre is the colour the light adds.
TEST_F(Lights, HostileNumbersGiveTheLightTheirClampGives) {
  const float inf = std::numeric_limits<float>::infinity();
  // Every ordered comparison with NaN is false, so a clamp made of plain less-than and
  // greater-than tests can let it through. The cases expect it to end as no light, or as no inner
  // circle.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const wz::graphics::CAnimatedTexture* glow = Strip(std::vector<std::uint32_t>(10, 0xFFFFFFFFu), 4, 4);
  const wz::graphics::CImage image = ImageAt(40, 40, 60, 80);  // centre (70, 80)
  const struct {
    const char* name;
    float inner, outer;
    // 3e38 squared overflows a float to infinity, which must count as far away. 3e18 squared is
    // 9e36 and still fits, so an infinite reach takes that light in.
    wz::misc::Vector<float> position;
    Color colour;
    // The product is clamped per channel: (1, 0, 2) times 1e7 fills red and blue, while a channel
    // of 0 stays 0 at any strength.
    float k;
    std::uint32_t pixel;
  } cases[] = {
      {"a brick's light factor 1e30: full light", 100, 200, {70, 80}, {255, 255, 255, 255}, 1e30f, 0xFFFFFFu},
      {"an infinite light factor: full light", 100, 200, {70, 80}, {255, 255, 255, 255}, inf, 0xFFFFFFu},
      {"a light factor of no number: none", 100, 200, {70, 80}, {255, 255, 255, 255}, nan, 0u},
      {"a light factor of -1e30: none", 100, 200, {70, 80}, {255, 255, 255, 255}, -1e30f, 0u},
      {"strength 1e7 on a dim colour: full in its channels", 100, 200, {70, 80}, {1, 0, 2, 255}, 1e7f, 0xFF00FFu},
      {"channels outside 0..255 count as their ends", 100, 200, {70, 80}, {1000, -5, 300, 900}, 1.0f, 0xFF00FFu},
      {"a position of no number: none", 100, 200, {nan, 80}, {255, 255, 255, 255}, 1.0f, 0u},
      {"an infinite position: out of reach", 100, 200, {inf, -inf}, {255, 255, 255, 255}, 1.0f, 0u},
      {"a position past every float's square: out of reach", 100, 200, {3e38f, 80}, {255, 255, 255, 255}, 1.0f, 0u},
      {"an infinite reach: full light", inf, inf, {3e18f, 80}, {255, 255, 255, 255}, 1.0f, 0xFFFFFFu},
      {"an outer radius of no number: none", 100, nan, {70, 80}, {255, 255, 255, 255}, 1.0f, 0u},
      // u = 1 - 900/2500 = 0.64 with no inner circle: 255 * 0.64 = 163.
      {"an inner radius of no number: none inside", nan, 50, {100, 80}, {255, 255, 255, 255}, 1.0f, 0xA3A3A3u},
  };
  for (const auto& c : cases) {
    Frame([&] {
      LightImage(renderer.get(), c.inner, c.outer, c.position, c.colour, image, wz::misc::MatrixIdentity(), c.k, glow,
                 nullptr);
    });
    EXPECT_EQ(At(70, 80), c.pixel) << c.name;
  }
}

// A direction of numbers no light can take leaves the one before; a long one counts by its way.
TEST_F(Lights, TheDirectionTakesOnlyAWayItCanNormalise) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float s = 1.0f / std::sqrt(3.0f);
  const struct {
    const char* name;
    // Squaring 3e38 overflows a float and squaring 1e-30 gives 0, so a length taken directly would
    // be infinite or zero. The long direction must still be normalised, while the short one is
    // refused.
    wz::misc::Vector<float> direction;
    // Down-right travel gives a vector to the upper left: x is -0.577 * 0.707 = -0.408 and y is
    // +0.408, since y is flipped. A refused direction leaves the default, which points right.
    float x, y;  // the light vector the image gets
  } cases[] = {
      {"3e38 to the right: from the left", {3e38f, 0.0f}, -s, 0.0f},
      {"3e38 both ways: from the upper left", {3e38f, 3e38f}, -s * std::sqrt(0.5f), s * std::sqrt(0.5f)},
      {"infinite: the default", {inf, 0.0f}, -s, 0.0f},
      {"no number: the default", {nan, -1.0f}, -s, 0.0f},
      {"too short to normalise: the default", {1e-30f, -1e-30f}, -s, 0.0f},
  };
  for (const auto& c : cases) {
    // Each case starts with a new light, so a refused direction falls back to the default and not
    // to the previous case's.
    CDirectionalLight light;
    light.SetColor(Color(255, 255, 255, 255));
    light.SetDirection(c.direction);
    EXPECT_TRUE(std::isfinite(light.GetDirection().X) && std::isfinite(light.GetDirection().Y)) << c.name;
    LightHit hit;
    ASSERT_TRUE(light.Compute(ImageAt(0, 0, 10, 10), wz::misc::MatrixIdentity(), 1.0f, nullptr, 255, hit)) << c.name;
    EXPECT_NEAR(hit.x, c.x, 1e-5) << c.name;
    EXPECT_NEAR(hit.y, c.y, 1e-5) << c.name;
    EXPECT_NEAR(hit.z, s, 1e-5) << c.name;
    // The shadow follows the same direction, so a value that is not finite would reach the drawing
    // coordinates too.
    const wz::misc::Vector<float> shadow = light.ShadowOffset(ImageAt(0, 0, 10, 10), wz::misc::MatrixIdentity());
    EXPECT_TRUE(std::isfinite(shadow.X) && std::isfinite(shadow.Y)) << c.name;
  }
}

TEST_F(Lights, APointLightTakesItsRecordAndFollowsItsKeyStates) {
  le::Light record;
  record.Id = L"lamp";
  record.Pos = wz::misc::Vector<float>(10, 20);
  record.Color = Color(255, 0, 0, 200);
  record.innerCircle = 5;
  record.outerCircle = 50;
  CPointLightPtrT light(new CPointLight());
  light->InitFromRecord(record);
  // The test sets no layer in the record, so 400 is a default.
  EXPECT_EQ(light->GetLayer(), 400);
  EXPECT_EQ(light->GetId(), L"lamp");
  EXPECT_EQ(light->GetPos().X, 10.0f);
  EXPECT_EQ(light->GetOuterRadius(), 50.0f);
  // The packed value includes alpha, so the 200 must come through unchanged as well.
  EXPECT_EQ(light->GetColor().GetPacked(), record.Color.GetPacked());
  EXPECT_EQ(light->GetTypeKey(), GetLevelObjectTypeKey());

  le::CControlState a, b;
  a.SetPosition({0, 0});
  a.SetColor(Color(0, 0, 0, 0));
  a.SetSize({100, 100});
  b.SetPosition({100, 50});
  b.SetColor(Color(255, 255, 255, 255));
  // The states replace the position and colour taken from the record. Halfway from (0, 0) to (100,
  // 50) is (50, 25), and halfway from 0 to 255 is 127.5, cut to 127.
  EXPECT_TRUE(light->ApplyStates(&a, &b, 0.5f));
  EXPECT_EQ(light->GetPos().X, 50.0f);
  EXPECT_EQ(light->GetPos().Y, 25.0f);
  EXPECT_EQ(light->GetColor().r, 127);
  // With no next state there is nothing to blend towards: the first state applies as it is,
  // whatever the factor, and x goes back from 50 to 0.
  EXPECT_TRUE(light->ApplyStates(&a, nullptr, 0.5f));
  EXPECT_EQ(light->GetPos().X, 0.0f);
}

TEST_F(Lights, TheDebugCrossNeedsTheDebugRenderSetting) {
  CPointLightPtrT light(new CPointLight());
  light->SetPosPair({50, 50});
  light->SetColor(Color(0, 255, 0, 255));
  Frame([&] { light->Render(renderer.get()); });
  EXPECT_EQ(At(50, 50), 0u);
  // The same light object draws after this, so the setting is read when rendering and not when the
  // light is made.
  ASSERT_TRUE(rig.GetSettings().LoadXmlString("<?xml version=\"1.0\"?><settings debug_render=\"true\"/>"));
  Frame([&] { light->Render(renderer.get()); });
  // Points 3 pixels left of and above the centre lie on the arms, in the light's own colour. The
  // diagonal point stays black, which tells a cross from a filled square.
  EXPECT_EQ(At(47, 50), 0x00FF00u);
  EXPECT_EQ(At(50, 47), 0x00FF00u);
  EXPECT_EQ(At(47, 47), 0u);
}

}  // namespace
}  // namespace q5::test
