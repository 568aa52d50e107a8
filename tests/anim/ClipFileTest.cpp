// Clip files: the defaults of absent attributes, the value forms, and writing objects back: an
// object written and read again has the same fields, key states, particle definition and path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/anim/Clip.h"
#include "framework/anim/ClipViewObject.h"
#include "framework/anim/ImageObject.h"
#include "framework/anim/ParticleObject.h"
#include "framework/core/Settings.h"
#include "framework/core/XmlWriter.h"
#include "tests/anim/ClipTestSupport.h"

namespace {

using wz::graphics::Color;
using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using wz::misc::anim::CImageObject;
using wz::misc::anim::CParticleObject;
using wz::misc::anim::CPathObject;
using V = wz::misc::Vector<float>;

// Gives each test a scene with one texture and one particle definition, and a clip to load into.
// Tests describe a clip as XML text, load it through LoadChildren and then inspect the objects by
// their place in the file.
class ClipFile : public ::testing::Test {
 protected:
  ClipFile() {
    // The texture comes before the particle definition that names it, and both are in place before
    // a test loads a clip or builds an object that refers to them.
    scene.AddTexture("tile", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    scene.AddParticles(
        "<particle id=\"sparks\" tex_id=\"tile\" emission=\"12\" max_life_particles=\"40\" emiter_size=\"10 10\"/>");
  }
  // A clip loaded from a clip element with the given children.
  void LoadChildren(const std::string& children) {
    // The parsed file is local and gone when the helper returns, so the tests see just what the
    // clip took from it. A failed assertion here leaves this helper but not the calling test.
    wz::core::CSettings file;
    ASSERT_TRUE(file.LoadXmlString("<?xml version=\"1.0\"?>\n<Clip id=\"t\" w=\"100\" h=\"80\">" + children + "</Clip>"));
    clip.Load(*file.GetFirstChildRef());
  }
  // Walks to the object at index i, counted in file order without the paths, which have a list of
  // their own. There is no bounds check, so i must be below EnumObjects(); tests assert the count
  // first.
  CClipObject& Object(unsigned i) {
    auto it = clip.GetObjects();
    for (unsigned k = 0; k < i; ++k) it.Next();
    return *it.Get();
  }
  CPathObject& Path(unsigned i) {
    auto it = clip.GetPaths();
    for (unsigned k = 0; k < i; ++k) it.Next();
    return it.Get();
  }

  // Declared before the clip, so the scene is built first and destroyed last, and the clip never
  // outlives it.
  wz::test::ClipScene scene;
  CClip clip;
};

TEST_F(ClipFile, AbsentAttributesTakeTheFilesDefaults) {
  // The second image mixes values outside the accepted range (at 5, ad 2) with valid ones (vis
  // false, flip 2). The bad ones fall back to the defaults while the good ones on the same element
  // still take effect.
  LoadChildren("<image i_id=\"tile\"/><image i_id=\"tile\" at=\"5\" ad=\"2\" vis=\"false\" flip=\"2\"/>"
               "<particle p_id=\"sparks\"/>");
  ASSERT_EQ(clip.EnumObjects(), 3u);
  CClipObject& plain = Object(0);
  EXPECT_EQ(plain.GetColor().GetPacked(), 0u) << "no c: transparent black";
  EXPECT_TRUE(plain.IsVisible());
  EXPECT_EQ(plain.GetFlipFlags(), 0);
  EXPECT_EQ(plain.GetAnimationType(), CClipObject::AnimationTypeOnce);
  EXPECT_EQ(plain.GetAnimationDirection(), CClipObject::AnimationDirectionForward);
  EXPECT_EQ(plain.GetPoly(), wz::misc::Poly<4>()) << "no py: every corner at 0, 0";
  EXPECT_EQ(plain.GetId(), "");
  EXPECT_FALSE(plain.IsSnapToPath());
  CClipObject& odd = Object(1);
  EXPECT_EQ(odd.GetAnimationType(), CClipObject::AnimationTypeOnce) << "at 5 is ignored";
  EXPECT_EQ(odd.GetAnimationDirection(), CClipObject::AnimationDirectionForward) << "ad 2 is ignored";
  EXPECT_FALSE(odd.IsVisible());
  EXPECT_EQ(odd.GetFlipFlags(), 2);
  // The cast is unchecked and relies on the particle being the third element in the text above.
  auto& particle = static_cast<CParticleObject&>(Object(2));
  EXPECT_FALSE(particle.IsFixEmitter()) << "no fix_emit: off, unlike a new object";
  EXPECT_FALSE(particle.IsScaleParticles());
  EXPECT_EQ(particle.GetAdvanceTime(), 0);
  EXPECT_EQ(particle.GetParticleId(), "sparks");
}

TEST_F(ClipFile, KeyStatesAreKeptInFileOrderWithTheirDefaults) {
  // Four children give three key states, because the element named other is skipped. The two
  // states at 300 differ in position, so the last check also shows that the later one neither
  // replaced the earlier nor moved ahead of it.
  LoadChildren("<image i_id=\"tile\"><kp p=\"5 6\"/><kp t=\"300\" itpl=\"true\" k=\"0.5\" a=\"1.5\" c=\"-1\" fl=\"1\"/>"
               "<kp t=\"300\" p=\"7 8\"/><other t=\"9\"/></image>");
  CClipObject& object = Object(0);
  ASSERT_EQ(object.EnumKeyStates(), 3u);
  auto it = object.GetKeyStates();
  const auto& first = it.Get();
  EXPECT_EQ(first.Time, 0) << "no t: 0";
  EXPECT_FALSE(first.Interpolate);
  EXPECT_EQ(first.State.Pos, V(5, 6));
  // The default differs by level: a missing c means white in a key state but transparent black on
  // the object itself.
  EXPECT_EQ(first.State.Color.GetPacked(), 0xFFFFFFFFu) << "no c in a key state: a new state's white";
  it.Next();
  EXPECT_EQ(it.Get().Time, 300);
  EXPECT_TRUE(it.Get().Interpolate);
  EXPECT_FLOAT_EQ(it.Get().State.Coef, 0.5f);
  EXPECT_FLOAT_EQ(it.Get().State.Angle, 1.5f);
  EXPECT_EQ(it.Get().State.FlipFlags, 1);
  it.Next();
  EXPECT_EQ(it.Get().Time, 300) << "an equal time is kept";
  EXPECT_EQ(it.Get().State.Pos, V(7, 8));
}

TEST_F(ClipFile, PathElementsClosedFlagAndPoints) {
  struct Case {
    const char* content;
    bool closed;
    int points;
  };
  // The outer path element is the object and the inner one its geometry, which carries the closed
  // flag. A value of 2 counts as closed and a missing attribute as open, but with no inner element
  // at all the path stays closed with no points. The q element adds no point.
  const Case cases[] = {
      {"<path closed=\"2\"><p a=\"0 0\"/><p a=\"1 1\"/></path>", true, 2},
      {"<path><p a=\"0 0\"/><p a=\"1 1\"/></path>", false, 2},
      {"<path closed=\"0\"><p a=\"0 0\"/><p a=\"1.5 0.5\"/><q a=\"0.5 0.5\"/></path>", false, 2},
      {"", true, 0},
  };
  for (const Case& c : cases) {
    LoadChildren(std::string("<path id=\"route\">") + c.content + "</path>");
    // Each case loads into the same clip, so a count of one also shows that loading replaces the
    // earlier paths instead of adding to them.
    ASSERT_EQ(clip.EnumPaths(), 1u) << c.content;
    EXPECT_EQ(Path(0).IsClosed(), c.closed) << c.content;
    EXPECT_EQ(Path(0).GetPathData().EnumPoints(), c.points) << c.content;
    EXPECT_EQ(Path(0).GetId(), "route");
  }
}

TEST_F(ClipFile, ColourForms) {
  struct Case {
    const char* text;
    Color expected;
  };
  // A plain number is the packed colour as a signed decimal, alpha in the top byte: -16777216 is
  // 0xFF000000, opaque black, and 16711680 is 0x00FF0000, red with alpha 0. The # form lists
  // alpha, red, green, blue, so "#255 0 0 255" is opaque blue, and parts left out count as 255, as
  // in "#128". Color itself takes alpha last.
  const Case cases[] = {
      {"-1", Color(255, 255, 255, 255)},     {"#255 0 0 255", Color(0, 0, 255, 255)},
      {"-16777216", Color(0, 0, 0, 255)},    {"16711680", Color(255, 0, 0, 0)},
      {"", Color(0, 0, 0, 0)},               {"#128", Color(255, 255, 255, 128)},
  };
  for (const Case& c : cases) {
    LoadChildren(std::string("<image c=\"") + c.text + "\"/>");
    EXPECT_EQ(Object(0).GetColor().GetPacked(), c.expected.GetPacked()) << c.text;
  }
  // The other direction: a new image is white, and its packed 0xFFFFFFFF is written in the signed
  // form, -1.
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement root(&writer, "Clip");
    CImageObject white("tile");
    white.Save(root);
    root.Flush();
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(writer.CopyToBuffer(buffer, size));
  const std::string text(buffer, size);
  // The caller owns the buffer and releases it with free; the text was copied out before that.
  std::free(buffer);
  EXPECT_NE(text.find("c=\"-1\""), std::string::npos) << text;
}

// Writes the clip's objects (paths first) into a clip element and loads that into `into`.
void RoundTrip(CClip& source, CClip& into) {
  wz::misc::CXmlWriter writer(true);
  {
    wz::misc::CXmlElement root(&writer, "Clip");
    root.Attr("id", "again");
    root.Attr("w", 100.0f);
    root.Attr("h", 80.0f);
    // An object refers to its path by id, so the paths have to be written too for the link to be
    // found again in the new clip.
    for (auto it = source.GetPaths(); !it.IsEnd(); it.Next()) it.Get().Save(root);
    for (auto it = source.GetObjects(); !it.IsEnd(); it.Next()) it.Get()->Save(root);
    root.Flush();
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(writer.CopyToBuffer(buffer, size));
  wz::core::CSettings file;
  const bool parsed = file.ParseXmlBuffer(buffer, size);
  // The buffer is freed before the result is asserted, because a failing ASSERT returns at once
  // and would leak it.
  std::free(buffer);
  ASSERT_TRUE(parsed);
  into.Load(*file.GetFirstChildRef());
}

// Compares two objects field by field through the common base, so it serves paths as well as
// images, particles and nested clips. Fields belonging to a single kind, such as the emitter
// flags, are left to the caller.
void ExpectSameObject(CClipObject& a, CClipObject& b) {
  const std::string what = a.GetType() + " " + a.GetId();
  EXPECT_EQ(a.GetType(), b.GetType()) << what;
  EXPECT_EQ(a.GetId(), b.GetId()) << what;
  EXPECT_EQ(a.GetResourceId(), b.GetResourceId()) << what;
  EXPECT_EQ(a.IsSnapToPath(), b.IsSnapToPath()) << what;
  EXPECT_EQ(a.GetPos(), b.GetPos()) << what;
  EXPECT_EQ(a.GetPoly(), b.GetPoly()) << what;
  EXPECT_FLOAT_EQ(a.GetAngle(), b.GetAngle()) << what;
  EXPECT_EQ(a.GetColor().GetPacked(), b.GetColor().GetPacked()) << what;
  EXPECT_EQ(a.IsAdditiveBlend(), b.IsAdditiveBlend()) << what;
  EXPECT_EQ(a.GetFlipFlags(), b.GetFlipFlags()) << what;
  EXPECT_EQ(a.GetAnimationType(), b.GetAnimationType()) << what;
  EXPECT_EQ(a.GetAnimationDirection(), b.GetAnimationDirection()) << what;
  EXPECT_EQ(a.GetUserFlags(), b.GetUserFlags()) << what;
  EXPECT_EQ(a.IsVisible(), b.IsVisible()) << what;
  // The two clips own different path objects, so ids are compared and not addresses; "-" stands
  // for an object without a path.
  EXPECT_EQ(a.GetPath() ? a.GetPath()->GetId() : "-", b.GetPath() ? b.GetPath()->GetId() : "-") << what;
  // The loop below tests the end of the first list only, so unequal counts have to stop the
  // comparison here.
  ASSERT_EQ(a.EnumKeyStates(), b.EnumKeyStates()) << what;
  auto ka = a.GetKeyStates();
  auto kb = b.GetKeyStates();
  for (; !ka.IsEnd(); ka.Next(), kb.Next()) {
    EXPECT_EQ(ka.Get().Time, kb.Get().Time) << what;
    EXPECT_EQ(ka.Get().Interpolate, kb.Get().Interpolate) << what;
    EXPECT_EQ(ka.Get().State.Pos, kb.Get().State.Pos) << what;
    EXPECT_FLOAT_EQ(ka.Get().State.Coef, kb.Get().State.Coef) << what;
    EXPECT_EQ(ka.Get().State.Poly, kb.Get().State.Poly) << what;
    EXPECT_FLOAT_EQ(ka.Get().State.Angle, kb.Get().State.Angle) << what;
    EXPECT_EQ(ka.Get().State.Color.GetPacked(), kb.Get().State.Color.GetPacked()) << what;
    EXPECT_EQ(ka.Get().State.FlipFlags, kb.Get().State.FlipFlags) << what;
  }
}

TEST_F(ClipFile, WrittenObjectsReadBackTheSame) {
  // The attributes are mostly set away from their defaults, for example at 2, ad 1, flip 3 and vis
  // false, so that one lost in writing shows up as a difference and is not hidden by the reader
  // filling in the same value. Fractions such as 7.125 and 0.125 are exact in binary and survive
  // as text.
  LoadChildren(
      "<path id=\"route\" p=\"50 40\" py=\"-40 -30 40 -30 40 30 -40 30\" a=\"0.25\">"
      "<kp t=\"0\" p=\"50 40\" py=\"-40 -30 40 -30 40 30 -40 30\"/>"
      "<path closed=\"0\"><p a=\"0 0\" p1=\"0.25 0\" p2=\"0 0\"/><p a=\"1 1\" p1=\"1 1\" p2=\"0.75 1\"/></path></path>"
      "<image id=\"car\" i_id=\"tile\" snap=\"true\" path=\"route\" p=\"12.5 7.125\" py=\"-4 -4 4 -4 4 4 -4 4\" "
      "a=\"0.5\" c=\"#200 10 20 30\" add_b=\"true\" flip=\"3\" at=\"2\" ad=\"1\" uflags=\"77\" vis=\"false\">"
      "<kp t=\"0\" itpl=\"true\" p=\"1 2\" k=\"0.125\" py=\"-1 -1 1 -1 1 1 -1 1\" a=\"0.5\" c=\"-1\" fl=\"0\"/>"
      "<kp t=\"750\" p=\"3 4\" k=\"0.75\" a=\"1.25\" c=\"#10 20 30 40\" fl=\"2\"/></image>"
      "<particle id=\"fx\" p_id=\"sparks\" fix_emit=\"true\" adv_time=\"40\" scale=\"true\" p=\"30 20\" "
      "py=\"-50 -25 50 -25 50 25 -50 25\" c=\"-1\"><kp t=\"100\"/></particle>"
      "<clip id=\"inner\" clip_id=\"nothing\" p=\"10 10\" py=\"-5 -5 5 -5 5 5 -5 5\" c=\"-1\" at=\"1\"/>");
  ASSERT_EQ(clip.EnumPaths(), 1u);
  ASSERT_EQ(clip.EnumObjects(), 3u);
  ASSERT_EQ(Object(0).GetPath(), &Path(0));
  CClip again;
  RoundTrip(clip, again);
  ASSERT_EQ(again.EnumPaths(), 1u);
  ASSERT_EQ(again.EnumObjects(), 3u);
  auto pa = clip.GetPaths();
  auto pb = again.GetPaths();
  ExpectSameObject(pa.Get(), pb.Get());
  EXPECT_EQ(pb.Get().IsClosed(), false);
  ASSERT_EQ(pb.Get().GetPathData().EnumPoints(), 2);
  // In the file p1 is the first control point and p2 the second; each is checked on the point
  // where it differs from the anchor.
  EXPECT_EQ(pb.Get().GetPathData().GetPoint(0)->ControlPoints[0], V(0.25f, 0));
  EXPECT_EQ(pb.Get().GetPathData().GetPoint(1)->ControlPoints[1], V(0.75f, 1));
  auto oa = clip.GetObjects();
  auto ob = again.GetObjects();
  for (; !oa.IsEnd(); oa.Next(), ob.Next()) ExpectSameObject(*oa.Get(), *ob.Get());
  auto it = again.GetObjects();
  // The address check proves that the car is tied to the new clip's own path and not to the
  // source's.
  EXPECT_EQ(it.Get()->GetPath(), &again.GetPaths().Get()) << "the path found by its id in the new clip";
  it.Next();
  auto& particle = static_cast<CParticleObject&>(*it.Get());
  EXPECT_EQ(particle.GetParticleId(), "sparks");
  EXPECT_TRUE(particle.IsFixEmitter());
  EXPECT_TRUE(particle.IsScaleParticles());
  EXPECT_EQ(particle.GetAdvanceTime(), 40);
  it.Next();
  EXPECT_EQ(static_cast<wz::misc::anim::CClipViewObject&>(*it.Get()).GetClipId(), "nothing");
}

TEST_F(ClipFile, ParticleIdWrittenIsTheLoadedDefinitions) {
  // Both objects are built directly, without a clip; only "sparks" matches a definition that the
  // fixture added.
  CParticleObject missing("no_such");
  CParticleObject found("sparks");
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement root(&writer, "Clip");
    missing.Save(root);
    found.Save(root);
    root.Flush();
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(writer.CopyToBuffer(buffer, size));
  const std::string text(buffer, size);
  std::free(buffer);
  EXPECT_NE(text.find("p_id=\"sparks\""), std::string::npos) << text;
  // Searching the whole text, and not just p_id, shows that the unknown id is not written under
  // any other attribute either.
  EXPECT_EQ(text.find("no_such"), std::string::npos) << "no definition was loaded for it: " << text;
}

}  // namespace
