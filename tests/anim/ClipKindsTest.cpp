// The clip object kinds on the offscreen device: the path object's yellow line, its fixed look and
// its 3-unit reach; the image's draw quad with flips, colour and dirty rebuilds; the particle
// object's scale from its outline, its mirrored and unmirrored drawing and its advance time; the
// nested clip object passing its look to the inner clip.

#include <gtest/gtest.h>

#include <cmath>

#include "framework/anim/ClipViewObject.h"
#include "framework/anim/ImageObject.h"
#include "framework/anim/ParticleObject.h"
#include "framework/anim/PathObject.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/ClipTestSupport.h"

namespace {

using wz::graphics::Color;
using wz::misc::Poly;
using wz::misc::Rect;
using wz::misc::anim::CClipObject;
using wz::misc::anim::CImageObject;
using wz::misc::anim::CParticleObject;
using wz::misc::anim::CPathObject;
using V = wz::misc::Vector<float>;

// Pixels as scene.At returns them, 24 bits with red highest and no alpha. The texture callbacks
// below also write alpha in the top byte, so 0xFFFF0000 there reads back as kRed.
constexpr std::uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kWhite = 0xFFFFFFu;
constexpr std::uint32_t kYellow = 0xFFFF00u;

// Each test gets its own scene. Derived fixtures register their textures and particle descriptions
// in their constructors, so these exist before a test body builds an object that looks them up by
// id.
class ClipKinds : public ::testing::Test {
 protected:
  wz::test::ClipScene scene;
};

// A straight open path from (20, 40) to (100, 40).
void MakeLine(CPathObject& path) {
  path.SetClosed(false);
  // The path must come in without points. The two points leave (60, 40) as the middle of the line,
  // which the drawing and distance tests sample.
  wz::test::AddStraight(path.GetPathData(), V(20, 40));
  wz::test::AddStraight(path.GetPathData(), V(100, 40));
}

TEST_F(ClipKinds, PathIsDrawnYellowOnlyWhenVisibleAndIgnoresItsLook) {
  CPathObject path;
  MakeLine(path);
  // Each value differs from what the getters must still report, so a setter that took effect would
  // show up below. Blue would also change the pixel read at (60, 40).
  path.SetColor(Color(0, 0, 255, 255));
  path.SetFlipFlags(3);
  path.SetAdditiveBlend(true);
  EXPECT_EQ(path.GetColor().GetPacked(), 0xFFFFFFFFu);
  EXPECT_EQ(path.GetFlipFlags(), 0);
  EXPECT_FALSE(path.IsAdditiveBlend());
  EXPECT_EQ(path.GetType(), "path");
  EXPECT_EQ(path.GetClassType(), "path");
  EXPECT_EQ(path.GetResourceId(), "");
  auto shown = scene.Frame([&](wz::graphics::CRenderer& r) { path.Draw(r); });
  EXPECT_EQ(scene.At(shown, 60, 40), kYellow);
  path.SetVisible(false);
  auto hidden = scene.Frame([&](wz::graphics::CRenderer& r) { path.Draw(r); });
  EXPECT_EQ(scene.At(hidden, 60, 40), 0u);
}

TEST_F(ClipKinds, PathContainsPointsUpToThreeUnitsFromTheCurve) {
  CPathObject path;
  MakeLine(path);
  struct Case {
    V point;
    bool inside;
  };
  // The limit is inclusive: (60, 43) lies exactly 3 from the line and counts, (60, 43.01) does
  // not. The distance is also taken past the ends: (17, 40) is 3 before the start at x = 20 and
  // counts, (16.9, 40) is 3.1 away and does not.
  const Case cases[] = {{V(60, 40), true},   {V(60, 43), true},  {V(60, 37), true},    {V(60, 43.01f), false},
                        {V(60, 36.9f), false}, {V(17, 40), true}, {V(16.9f, 40), false}, {V(60, 80), false}};
  for (const Case& c : cases) EXPECT_EQ(path.IsContains(c.point), c.inside) << c.point.X << ", " << c.point.Y;
  CPathObject empty;
  EXPECT_FALSE(empty.IsContains(V(0, 0))) << "a path without points holds nothing";
}

TEST_F(ClipKinds, PathFrameIsTheObjectsPositionOutlineAndAngle) {
  CPathObject path;
  MakeLine(path);
  // The middle of the curve is compared before and after the move, so the test depends only on the
  // offset (10, 20) and not on where the path's own position lies relative to its points.
  const V before = path.GetPathData().GetPosByCoef(0.5f);
  path.SetObjectPos(path.GetPos() + V(10, 20));
  const V after = path.GetPathData().GetPosByCoef(0.5f);
  EXPECT_NEAR(after.X - before.X, 10.0f, 1e-3f);
  EXPECT_NEAR(after.Y - before.Y, 20.0f, 1e-3f);
  // The angle is read back from the path data as well as from the object, since the curve has to
  // turn with the object's frame.
  path.SetAngle(0.5f);
  EXPECT_FLOAT_EQ(path.GetPathData().GetLocation().Angle, 0.5f);
  EXPECT_FLOAT_EQ(path.GetLocation().Angle, 0.5f);
}

// A 20 x 20 image, quarters red (top left), green (top right), blue (bottom right), white.
class ClipImage : public ClipKinds {
 protected:
  ClipImage() {
    scene.AddTexture("quarters", 20, 20, [](int x, int y) -> std::uint32_t {
      if (y < 10) return x < 10 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 10 ? 0xFFFFFFFFu : 0xFF0000FFu;
    });
  }
  // The colours at the four quarter centres of an image placed at (40, 40).
  std::vector<std::uint32_t> Quarters(CImageObject& image) {
    // The samples lie 5 units either side of (40, 40), in the middle of each 10 x 10 quarter and
    // well away from the colour borders. They run clockwise from the top left, the order the
    // expected lists use.
    auto frame = scene.Frame([&](wz::graphics::CRenderer& r) { image.Draw(r); });
    return {scene.At(frame, 35, 35), scene.At(frame, 45, 35), scene.At(frame, 45, 45), scene.At(frame, 35, 45)};
  }
};

TEST_F(ClipImage, NewImageTakesItsTexturesSizeCentredOnTheOrigin) {
  CImageObject image("quarters");
  EXPECT_EQ(image.GetPoly(), wz::misc::Poly4FromRect(Rect<float>(-10, -10, 20, 20)));
  EXPECT_EQ(image.GetPos(), V(0, 0));
  EXPECT_EQ(image.GetImageId(), "quarters");
  EXPECT_EQ(image.GetResourceId(), "quarters");
  EXPECT_EQ(image.GetType(), "image");
  CImageObject missing("nothing");
  // The outline is set off centre first, so that ResetPoly leaving it alone can be told apart from
  // ResetPoly putting in a default centred on the origin.
  missing.SetPoly(wz::misc::Poly4FromRect(Rect<float>(0, 0, 5, 5)));
  missing.ResetPoly();
  EXPECT_EQ(missing.GetPoly(), wz::misc::Poly4FromRect(Rect<float>(0, 0, 5, 5))) << "no texture: outline kept";
  EXPECT_EQ(missing.GetShownTexture(), nullptr);
}

TEST_F(ClipImage, FlipsMirrorWithinTheSameQuad) {
  CImageObject image("quarters");
  image.SetPos(V(40, 40));
  struct Case {
    int flips;
    std::vector<std::uint32_t> quarters;  // top left, top right, bottom right, bottom left
  };
  // In clockwise order a horizontal flip swaps entries 0 with 1 and 2 with 3, and a vertical flip
  // swaps 0 with 3 and 1 with 2. Both together move each colour two places on.
  const Case cases[] = {
      {0, {kRed, kGreen, kBlue, kWhite}},
      {CClipObject::FlipHorizontal, {kGreen, kRed, kWhite, kBlue}},
      {CClipObject::FlipVertical, {kWhite, kBlue, kGreen, kRed}},
      {3, {kBlue, kWhite, kRed, kGreen}},  // turned by 180 degrees
  };
  // One image serves all cases, so each call has to replace the previous flags, and the quad from
  // the previous draw must not be reused.
  for (const Case& c : cases) {
    image.SetFlipFlags(c.flips);
    EXPECT_EQ(Quarters(image), c.quarters) << "flips " << c.flips;
  }
  image.SetFlipFlags(3);
  image.SetAngle(static_cast<float>(M_PI));
  EXPECT_EQ(Quarters(image), (std::vector<std::uint32_t>{kRed, kGreen, kBlue, kWhite}))
      << "a half turn undoes both flips";
}

TEST_F(ClipImage, ChangesShowAtTheNextDrawAndInvisibleDrawsNothing) {
  CImageObject image("quarters");
  image.SetPos(V(40, 40));
  // This first draw matters: the image has been drawn once before it changes, so the later frames
  // show that a change reaches an already drawn image.
  EXPECT_EQ(Quarters(image)[0], kRed);
  image.SetPos(V(60, 40));
  auto moved = scene.Frame([&](wz::graphics::CRenderer& r) { image.Draw(r); });
  EXPECT_EQ(scene.At(moved, 35, 35), 0u);
  EXPECT_EQ(scene.At(moved, 55, 35), kRed);
  // Around (60, 40) the outline now covers x 40 to 80 and y 20 to 60. The sample (42, 22) lies
  // outside the former 50 to 70 by 30 to 50, so it is red only if the new outline is drawn.
  image.SetPoly(wz::misc::Poly4FromRect(Rect<float>(-20, -20, 40, 40)));
  auto grown = scene.Frame([&](wz::graphics::CRenderer& r) { image.Draw(r); });
  EXPECT_EQ(scene.At(grown, 42, 22), kRed);
  image.SetColor(Color(255, 0, 0, 255));
  auto tinted = scene.Frame([&](wz::graphics::CRenderer& r) { image.Draw(r); });
  EXPECT_EQ(scene.At(tinted, 70, 50), 0u) << "blue times red";
  EXPECT_EQ(scene.At(tinted, 50, 50), 0xFF0000u) << "white times red";
  image.SetVisible(false);
  auto hidden = scene.Frame([&](wz::graphics::CRenderer& r) { image.Draw(r); });
  EXPECT_EQ(scene.At(hidden, 50, 30), 0u);
}

class ClipParticle : public ClipKinds {
 protected:
  ClipParticle() {
    scene.AddTexture("dot", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    // In "small" both life times are 5000 ms, so no particle dies within the second or less that
    // the tests below mostly run. That lets them work out particle counts from the emission alone.
    scene.AddParticles(
        "<particle id=\"small\" tex_id=\"dot\" emission=\"40\" max_life_particles=\"200\" emiter_size=\"20 20\" life_time_min=\"5000\" "
        "life_time_max=\"5000\" start_speed_min=\"30\" start_speed_max=\"60\" spread=\"0.6\" size=\"1 1 1 0 0\" start_color=\"#255 255 255 255\" end_color=\"#255 255 255 255\" "
        "flags=\"2048\"/>"
        "<particle id=\"wide\" tex_id=\"dot\" emission=\"10\" max_life_particles=\"50\" emiter_size=\"80 60\" life_time_min=\"100\" "
        "life_time_max=\"100\" flags=\"2048\"/>");
  }
};

TEST_F(ClipParticle, OutlineOverTheEffectiveBaseSizeIsTheScale) {
  struct Case {
    const char* id;
    float w, h;
    V scale;
  };
  // An emitter of 20 x 20 is measured against 50 x 50, so 100 x 50 gives (2, 1). The 80 x 60
  // emitter is its own base: 160 / 80 = 2 and 30 / 60 = 0.5. An id without a description also uses
  // 50 x 50, so 25 x 100 gives (0.5, 2).
  const Case cases[] = {{"small", 100, 50, V(2, 1)}, {"small", 50, 50, V(1, 1)}, {"wide", 160, 30, V(2, 0.5f)},
                        {"none", 25, 100, V(0.5f, 2)}};
  for (const Case& c : cases) {
    CParticleObject object(c.id);
    object.SetPoly(wz::misc::Poly4FromRect(Rect<float>(0, 0, c.w, c.h)));
    EXPECT_FLOAT_EQ(object.GetScale().X, c.scale.X) << c.id << " " << c.w << " x " << c.h;
    EXPECT_FLOAT_EQ(object.GetScale().Y, c.scale.Y) << c.id << " " << c.w << " x " << c.h;
  }
  CParticleObject small("small");
  small.SetPoly(wz::misc::Poly4FromRect(Rect<float>(0, 0, 100, 50)));
  // Scaling the amount: 40 particles a second times 2 x 1, the emitter 20 x 20 times 2 x 1.
  EXPECT_FLOAT_EQ(small.GetSystem().GetParameters().Emission, 80.0f);
  EXPECT_EQ(small.GetSystem().GetParameters().EmitterSize, V(40, 20));
  // The outline went in with its corner at (0, 0) and comes back centred: it is rebuilt from scale
  // times base, 2 x 50 by 1 x 50, and the corner's place is not kept.
  EXPECT_EQ(small.GetPoly(), wz::misc::Poly4FromRect(Rect<float>(-50, -25, 100, 50)));
  small.SetScaleParticles(true);
  EXPECT_FLOAT_EQ(small.GetSystem().GetParameters().Emission, 80.0f) << "the amount stays where it was";
  small.ResetPoly();
  EXPECT_EQ(small.GetScale(), V(1, 1));
  // The reset outline is the 50 x 50 base, not the emitter's own 20 x 20.
  EXPECT_EQ(small.GetPoly(), wz::misc::Poly4FromRect(Rect<float>(-25, -25, 50, 50)));
}

TEST_F(ClipParticle, FixEmitterOffWithoutScalingParticlesIgnoresFlips) {
  CParticleObject object("small");
  object.SetFixEmitter(false);
  EXPECT_FALSE(object.IsFixEmitter());
  object.SetPos(V(64, 48));
  object.Play();
  // Forty steps of 20 ms make 0.8 seconds, about 32 particles at 40 a second, all still alive at
  // the end.
  for (int t = 20; t <= 800; t += 20) {
    scene.services.At(t);
    object.Update();
  }
  // Drawing does not update the object and the clock stands still, so every frame shows the same
  // particles and whole frames can be compared pixel by pixel.
  auto draw = [&](int flips) {
    object.SetFlipFlags(flips);
    return scene.Frame([&](wz::graphics::CRenderer& r) { object.Draw(r); });
  };
  const auto plain = draw(0);
  std::size_t lit = 0;
  for (std::uint32_t p : plain) lit += p != 0;
  // Without this check two black frames would compare equal and the test would pass with nothing
  // drawn.
  ASSERT_GT(lit, 20u) << "the system shows particles: " << object.GetSystem().IsStopped() << " at " << object.GetSystem().GetPosition().X;
  EXPECT_EQ(draw(3), plain) << "no scaling: the flips do nothing";
  object.SetScaleParticles(true);
  EXPECT_EQ(draw(0), plain) << "scale (1, 1)";
  EXPECT_NE(draw(3), plain) << "scaling particles, the flips mirror";
}

TEST_F(ClipParticle, AdvanceTimeActsAtTheNextSetParticle) {
  CParticleObject object("small");
  // IsStopped is read here as a number of live particles, with 0 meaning none are left.
  EXPECT_EQ(object.GetSystem().IsStopped(), 0) << "a new system has no particles";
  object.SetAdvanceTime(1000);
  EXPECT_EQ(object.GetAdvanceTime(), 1000);
  EXPECT_EQ(object.GetSystem().IsStopped(), 0) << "nothing before the next SetParticle";
  object.SetParticle("small");
  EXPECT_EQ(object.GetParticleId(), "small");
  EXPECT_NEAR(object.GetSystem().IsStopped(), 40, 2) << "a second of 40 particles a second";
  // About 12 days in milliseconds. The count depends on where the run is cut off, so the test asks
  // only that the call returns with particles alive.
  object.SetAdvanceTime(1 << 30);
  object.SetParticle("small");
  EXPECT_GT(object.GetSystem().IsStopped(), 0) << "a huge advance is run only up to its limit";
}

TEST_F(ClipParticle, AdditiveIsTheSystemsFlagAndTheAngleTurnsOnlyAFixedEmitter) {
  CParticleObject object("small");
  object.SetAdditiveBlend(true);
  EXPECT_TRUE(object.IsAdditiveBlend());
  EXPECT_NE(object.GetSystem().GetFlags() & wz::graphics::CParticleSystem::FlagAdditive, 0);
  object.SetAdditiveBlend(false);
  EXPECT_FALSE(object.IsAdditiveBlend());
  // The 2048 comes from the particle description. Switching additive off has to clear its own bit
  // and leave the rest of the system's flags.
  EXPECT_EQ(object.GetSystem().GetFlags() & 2048, 2048) << "other flags stay";
  object.SetAngle(0.7f);
  EXPECT_FLOAT_EQ(object.GetSystem().GetParameters().EmitterAngle, 0.7f);
  // Releasing the emitter sets its angle back to 0, while the object keeps its own 0.7.
  object.SetFixEmitter(false);
  EXPECT_FLOAT_EQ(object.GetAngle(), 0.7f);
  EXPECT_FLOAT_EQ(object.GetSystem().GetParameters().EmitterAngle, 0.0f);
}

TEST_F(ClipKinds, NestedClipObjectPassesItsLookToTheInnerClip) {
  wz::misc::anim::CClipViewObject view;
  EXPECT_EQ(view.GetType(), "clip");
  EXPECT_EQ(view.GetClipId(), "");
  // The outline's width and height become the inner clip's size, and the view's outline is read
  // back unchanged.
  view.SetPoly(wz::misc::Poly4FromRect(Rect<float>(-30, -10, 60, 20)));
  EXPECT_EQ(view.GetClip().GetSize(), V(60, 20));
  EXPECT_EQ(view.GetPoly(), wz::misc::Poly4FromRect(Rect<float>(-30, -10, 60, 20)));
  // Flags are added and removed bit by bit: 3 without 1 leaves 2, and the inner clip must hold the
  // result.
  view.AddFlipFlags(3);
  view.RemFlipFlags(1);
  EXPECT_EQ(view.GetClip().GetFlipFlags(), 2);
  view.SetObjectPos(V(5, 6));
  view.SetAngle(0.25f);
  // Four different channel values, so a swapped or dropped channel would change the packed colour.
  view.SetColor(Color(1, 2, 3, 4));
  view.SetAdditiveBlend(true);
  EXPECT_EQ(view.GetClip().GetPos(), V(5, 6));
  EXPECT_FLOAT_EQ(view.GetClip().GetAngle(), 0.25f);
  EXPECT_EQ(view.GetClip().GetColor().GetPacked(), Color(1, 2, 3, 4).GetPacked());
  EXPECT_TRUE(view.GetClip().IsAdditiveBlend());
}

}  // namespace
