// Clips: loading a clip element (paths apart, objects in file order, paths found only before
// they are named), the placement after a reset or kept without one, drawing the view placed,
// sized and flipped, key states played by Update, and copies on timers and paths of their own.

#include <gtest/gtest.h>

#include <string>

#include "framework/anim/Clip.h"
#include "framework/anim/ImageObject.h"
#include "framework/core/Settings.h"
#include "tests/anim/ClipTestSupport.h"

namespace {

using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using V = wz::misc::Vector<float>;

// Loads clips from XML text, draws them offscreen and compares single pixels, or moves a clock by
// hand and compares positions and times. The fixture gives each test a scene, which holds the
// services, renderer and textures, and one clip, which LoadText fills and Draw renders to a frame
// of RGB values. Objects take their time from the scene's clock, so a clock step shows in them
// after Update, while SetTimeAll places them directly. Textures must be added before the clip that
// names them is loaded, unless ReloadObjects follows.
constexpr std::uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kWhite = 0xFFFFFFu;

// A 40 x 40 view whose top-left quarter shows a 20 x 20 image, quarters red (top left), green,
// blue (bottom right) and white; an open path along the view's middle row.
const char kQuarterClip[] =
    "<Clip id=\"quarter\" x=\"0\" y=\"0\" w=\"40\" h=\"40\">"
    "<path id=\"row\" p=\"20 20\" py=\"-20 -1 20 -1 20 1 -20 1\"><path closed=\"0\">"
    "<p a=\"0 0.5\" p1=\"0 0.5\" p2=\"0 0.5\"/><p a=\"1 0.5\" p1=\"1 0.5\" p2=\"1 0.5\"/></path></path>"
    "<image id=\"picture\" i_id=\"quarters\" p=\"10 10\" py=\"-10 -10 10 -10 10 10 -10 10\" c=\"-1\"/>"
    "</Clip>";

class Clip : public ::testing::Test {
 protected:
  // Textures are given as 0xAARRGGBB and must carry full alpha here, while frames come back as
  // plain RGB, so 0xFFFF0000 in the texture is compared with kRed in a frame.
  Clip() {
    scene.AddTexture("quarters", 20, 20, [](int x, int y) -> std::uint32_t {
      if (y < 10) return x < 10 ? 0xFFFF0000u : 0xFF00FF00u;
      return x < 10 ? 0xFFFFFFFFu : 0xFF0000FFu;
    });
    scene.AddTexture("green", 10, 10, [](int, int) { return 0xFF00FF00u; });
  }
  // ASSERT_TRUE leaves only this helper, so after a parse failure the calling test goes on with
  // the clip as it was. The settings are local and end with the call, so later checks rely on what
  // the clip itself has taken over.
  void LoadText(CClip& clip, const std::string& root, bool reset = true) {
    wz::core::CSettings file;
    ASSERT_TRUE(file.LoadXmlString("<?xml version=\"1.0\"?>\n" + root));
    clip.Load(*file.GetFirstChildRef(), reset);
  }
  std::vector<std::uint32_t> Draw(CClip& clip) {
    return scene.Frame([&](wz::graphics::CRenderer& r) { clip.Draw(r); });
  }
  // Needs a clip with at least one object, because the iterator is dereferenced without an end
  // check.
  CClipObject& First(CClip& clip) { return *clip.GetObjects().Get(); }

  // Declared before the clip, so that the services and textures exist first and outlive it:
  // members are destroyed in reverse order, the clip before the scene.
  wz::test::ClipScene scene;
  CClip clip;
};

TEST_F(Clip, PathsAreKeptApartFromTheObjects) {
  LoadText(clip,
           "<Clip id=\"c\" w=\"10\" h=\"10\"><path id=\"a\"/><image i_id=\"quarters\" path=\"b\"/><path id=\"b\"/>"
           "<image i_id=\"quarters\" path=\"a\"/><path id=\"c\"/><sound/><Clip/></Clip>");
  EXPECT_EQ(clip.EnumPaths(), 3u);
  // Only the two images count. The sound element and the capitalised Clip child are skipped, while
  // a lower-case clip element does make a nested object, as the last test shows. The assertion
  // stops here on a wrong count, since the iterator below is dereferenced twice.
  ASSERT_EQ(clip.EnumObjects(), 2u) << "unknown children make nothing";
  auto it = clip.GetObjects();
  EXPECT_EQ(it.Get()->GetPath(), nullptr) << "a path read after the image is not found";
  it.Next();
  ASSERT_NE(it.Get()->GetPath(), nullptr);
  EXPECT_EQ(it.Get()->GetPath()->GetId(), "a");
  EXPECT_EQ(clip.FindPath("b")->GetId(), "b");
  EXPECT_EQ(clip.FindPath(""), nullptr);
}

TEST_F(Clip, ResetPlacesTheViewAtItsNaturalSizeAndNoResetKeepsThePlacement) {
  clip.SetPos(V(7, 8));
  // The element's x and y go into the view rectangle and not into the position: the reset takes
  // the position from (7, 8) back to (0, 0) and sets the size to the view's 30 x 20.
  LoadText(clip, "<Clip id=\"c\" x=\"5\" y=\"6\" w=\"30\" h=\"20\"/>");
  EXPECT_EQ(clip.GetViewRect(), wz::misc::Rect<float>(5, 6, 30, 20));
  EXPECT_EQ(clip.GetViewSize(), V(30, 20));
  EXPECT_EQ(clip.GetSize(), clip.GetViewSize());
  EXPECT_EQ(clip.GetPos(), V(0, 0));
  clip.SetPos(V(7, 8));
  clip.SetSize(V(60, 40));
  clip.SetAngle(1.0f);
  clip.SetFlipFlags(1);
  // Only w is given, so the view becomes 5, 6, 50, 20. Without the reset the drawn size stays 60 x
  // 40 even though the view's own size has changed.
  LoadText(clip, "<Clip id=\"c\" w=\"50\"/>", false);
  EXPECT_EQ(clip.GetViewRect(), wz::misc::Rect<float>(5, 6, 50, 20)) << "absent sides keep their value";
  EXPECT_EQ(clip.GetPos(), V(7, 8));
  EXPECT_EQ(clip.GetSize(), V(60, 40));
  EXPECT_FLOAT_EQ(clip.GetAngle(), 1.0f);
  EXPECT_EQ(clip.GetFlipFlags(), 1);
}

TEST_F(Clip, ViewIsDrawnAtThePositionSizedAndFlipped) {
  LoadText(clip, kQuarterClip);
  clip.SetPos(V(64, 48));
  struct Probe {
    int x, y;
    std::uint32_t rgb;
  };
  struct Case {
    const char* what;
    V size;
    int flips;
    std::vector<Probe> probes;
  };
  // The position is the centre of the drawn view. At 40 x 40 around (64, 48) it covers x 44 to 84
  // and y 28 to 68, so pixel (49, 33) is view point (5, 5), in the red quarter. At 80 x 80 the
  // corner moves to (24, 8) and (34, 18) is again (5, 5) after halving. Flips 3 mirrors both axes
  // about the centre: (69, 53) is 25, 25 from the corner and shows view point (15, 15), blue.
  // Flips 1 mirrors x alone.
  const Case cases[] = {
      {"natural size", V(40, 40), 0, {{49, 33, kRed}, {59, 33, kGreen}, {59, 43, kBlue}, {49, 43, kWhite}, {69, 53, 0}}},
      {"twice as large", V(80, 80), 0, {{34, 18, kRed}, {54, 18, kGreen}, {54, 38, kBlue}, {34, 38, kWhite}}},
      {"flips 3", V(40, 40), 3, {{69, 53, kBlue}, {79, 53, kWhite}, {79, 63, kRed}, {69, 63, kGreen}, {49, 33, 0}}},
      {"flip horizontal", V(40, 40), 1, {{69, 33, kGreen}, {79, 33, kRed}, {79, 43, kWhite}}},
  };
  for (const Case& c : cases) {
    clip.SetSize(c.size);
    clip.SetFlipFlags(c.flips);
    const auto frame = Draw(clip);
    for (const Probe& p : c.probes) EXPECT_EQ(scene.At(frame, p.x, p.y), p.rgb) << c.what << " at " << p.x << ", " << p.y;
    // The whole frame is searched, because a drawn path could show anywhere along its row. None of
    // the four quarters is pure yellow, so the images cannot add to the count.
    std::size_t yellow = 0;
    for (std::uint32_t px : frame) yellow += px == 0xFFFF00u;
    EXPECT_EQ(yellow, 0u) << c.what << ": the path is not drawn";
  }
}

TEST_F(Clip, ViewClipsItsObjectsAndLaterObjectsDrawOverEarlierOnes) {
  LoadText(clip,
           "<Clip id=\"c\" w=\"40\" h=\"40\">"
           "<image i_id=\"quarters\" p=\"0 0\" py=\"-10 -10 10 -10 10 10 -10 10\" c=\"-1\"/>"
           "<image i_id=\"green\" p=\"10 10\" py=\"-5 -5 5 -5 5 5 -5 5\" c=\"-1\"/></Clip>");
  clip.SetPos(V(64, 48));
  const auto frame = Draw(clip);
  // The view's corner lies at (44, 28) and the first image is centred on it, so three of its
  // quarters stick out. Pixel (41, 25) is view point (-3, -3), which the image covers but the view
  // cuts off; (46, 30) is (2, 2), in the image's blue quarter.
  EXPECT_EQ(scene.At(frame, 41, 25), 0u) << "outside the view";
  EXPECT_EQ(scene.At(frame, 46, 30), kBlue) << "inside the view";
  EXPECT_EQ(scene.At(frame, 54, 38), kGreen) << "the later image on top";
}

TEST_F(Clip, ColourTintsAndAZeroViewDrawsNothing) {
  LoadText(clip, kQuarterClip);
  clip.SetPos(V(64, 48));
  // The tint multiplies each channel: white keeps green and blue and gives 0x00FFFF, while red has
  // nothing left and turns black.
  clip.SetColor(wz::graphics::Color(0, 255, 255, 255));
  const auto tinted = Draw(clip);
  EXPECT_EQ(scene.At(tinted, 49, 43), 0x00FFFFu) << "white tinted";
  EXPECT_EQ(scene.At(tinted, 49, 33), 0u) << "red tinted away";
  CClip empty;
  LoadText(empty, "<Clip id=\"e\" w=\"0\" h=\"40\"><image i_id=\"quarters\" c=\"-1\"/></Clip>");
  // The size is set by hand so that the zero width of the view alone is what stops the drawing; a
  // scale taken as size over view width would be 40 / 0 here.
  empty.SetSize(V(40, 40));
  const auto frame = Draw(empty);
  std::size_t lit = 0;
  for (std::uint32_t px : frame) lit += px != 0;
  EXPECT_EQ(lit, 0u);
}

TEST_F(Clip, UpdatePlaysTheKeyStatesFromTheLoad) {
  LoadText(clip,
           "<Clip id=\"c\" w=\"40\" h=\"40\"><image i_id=\"quarters\" c=\"-1\">"
           "<kp t=\"0\" itpl=\"true\" p=\"0 0\"/><kp t=\"1000\" p=\"100 0\"/></image>"
           "<image i_id=\"quarters\" at=\"1\"><kp t=\"0\" p=\"5 5\"/><kp t=\"100\" p=\"6 6\"/></image></Clip>");
  // Loading has already started the objects, so no Play is needed. The first key interpolates: 250
  // of 1000 ms gives 100 * 0.25 = 25.
  scene.services.At(250);
  clip.Update();
  EXPECT_NEAR(First(clip).GetPos().X, 25.0f, 0.01f);
  scene.services.At(2000);
  clip.Update();
  EXPECT_NEAR(First(clip).GetPos().X, 100.0f, 0.01f) << "played once, held at the end";
  // Stopping comes first so that the time set next stays put. SetTimeAll also applies the state at
  // once, which is why 50 is seen without an Update.
  clip.StopAll();
  clip.SetTimeAll(500);
  EXPECT_NEAR(First(clip).GetPos().X, 50.0f, 0.01f);
  scene.services.At(2500);
  clip.Update();
  EXPECT_NEAR(First(clip).GetPos().X, 50.0f, 0.01f) << "stopped";
  // Playing goes on from the set 500 and ignores the clock time that passed while stopped: 100 ms
  // later the clip time is 600 and X is 60.
  clip.PlayAll();
  scene.services.At(2600);
  clip.Update();
  EXPECT_NEAR(First(clip).GetPos().X, 60.0f, 0.01f);
  clip.PauseAll();
  scene.services.At(2700);
  clip.Update();
  EXPECT_NEAR(First(clip).GetPos().X, 60.0f, 0.01f) << "paused";
}

TEST_F(Clip, CopyRunsOnItsOwnTimersAndFollowsItsOwnPaths) {
  LoadText(clip,
           "<Clip id=\"c\" w=\"200\" h=\"100\">"
           "<path id=\"line\" p=\"50 10\" py=\"-50 -1 50 -1 50 1 -50 1\"><path closed=\"0\">"
           "<p a=\"0 0.5\" p1=\"0 0.5\" p2=\"0 0.5\"/><p a=\"1 0.5\" p1=\"1 0.5\" p2=\"1 0.5\"/></path></path>"
           "<image i_id=\"quarters\" snap=\"true\" path=\"line\" c=\"-1\">"
           "<kp t=\"0\" itpl=\"true\" k=\"0\"/><kp t=\"1000\" k=\"1\"/></image></Clip>");
  clip.SetPos(V(3, 4));
  scene.services.At(200);
  clip.Update();
  // Made on the heap so that it can be destroyed before the original, further down.
  auto copy = std::make_unique<CClip>(clip);
  EXPECT_EQ(copy->GetPos(), V(3, 4));
  EXPECT_EQ(copy->GetViewSize(), V(200, 100));
  ASSERT_EQ(copy->EnumObjects(), 1u);
  ASSERT_EQ(copy->EnumPaths(), 1u);
  CClipObject& mine = First(*copy);
  // Addresses are compared because both paths have the id "line"; an id check would also pass if
  // the copy still pointed into the original.
  EXPECT_EQ(mine.GetPath(), &copy->GetPaths().Get()) << "bound to the copy's own path";
  EXPECT_EQ(First(clip).GetPath(), &clip.GetPaths().Get());
  EXPECT_EQ(mine.GetTime(), 200) << "the copy starts at the original's time";
  copy->PauseAll();
  scene.services.At(500);
  clip.Update();
  copy->Update();
  EXPECT_EQ(First(clip).GetTime(), 500);
  EXPECT_EQ(mine.GetTime(), 200);
  // Moving the copy's path moves only the copy's image.
  copy->GetPaths().Get().SetObjectPos(V(50, 60));
  // Both are set to 500, where k is 0.5, halfway along the path. The path runs through the middle
  // of its box, so Y equals the path's centre: 60 for the moved one, 10 for the original. A paused
  // copy still takes a set time.
  copy->SetTimeAll(500);
  clip.SetTimeAll(500);
  EXPECT_NEAR(mine.GetPos().Y, 60.0f, 0.01f);
  EXPECT_NEAR(First(clip).GetPos().Y, 10.0f, 0.01f);
  // The reference mine dangles from here on, so only the original may be used below.
  copy.reset();
  scene.services.At(600);
  clip.Update();
  EXPECT_EQ(First(clip).GetTime(), 600) << "the original runs on after its copy is gone";
}

TEST_F(Clip, ReloadObjectsFetchesTexturesAgainAlsoInNestedClips) {
  scene.WriteClip("late", "<Clip id=\"late\" w=\"20\" h=\"20\"><image i_id=\"late\" p=\"10 10\" "
                          "py=\"-10 -10 10 -10 10 10 -10 10\" c=\"-1\"/></Clip>");
  // The scene's constructor had the clip library read the folder before this file existed, so it
  // must be read again before a clip names "late".
  CClip::ReloadClips();
  LoadText(clip,
           "<Clip id=\"c\" w=\"40\" h=\"40\"><image i_id=\"late\" p=\"10 10\" py=\"-10 -10 10 -10 10 10 -10 10\" "
           "c=\"-1\"/><clip clip_id=\"late\" p=\"30 30\" py=\"-10 -10 10 -10 10 10 -10 10\" c=\"-1\"/></Clip>");
  clip.SetPos(V(64, 48));
  const auto before = Draw(clip);
  EXPECT_EQ(scene.At(before, 54, 38), 0u) << "no texture yet";
  scene.AddTexture("late", 20, 20, [](int, int) { return 0xFF0000FFu; });
  // Adding the texture does not reach objects that are already loaded; they look it up again only
  // in ReloadObjects.
  EXPECT_EQ(scene.At(Draw(clip), 54, 38), 0u) << "the objects keep what they fetched";
  clip.ReloadObjects();
  const auto after = Draw(clip);
  EXPECT_EQ(scene.At(after, 54, 38), kBlue);
  // The nested clip is centred at view point (30, 30), which is pixel (74, 58), so its image has
  // to be reloaded through the outer clip.
  EXPECT_EQ(scene.At(after, 74, 58), kBlue) << "the nested clip's image too";
}

}  // namespace
