// The shipped demo clips on a copy of data/, drawn offscreen: the images travel between frames
// half a second apart, the nested clip shows the travelling clip, and a rewritten clip file (the
// wheel moved 100 pixels, written with the objects' own Save) shows at the next frame after the
// watcher's poll.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/anim/Clip.h"
#include "framework/core/Settings.h"
#include "framework/base/TextConv.h"
#include "framework/core/XmlWriter.h"
#include "tests/anim/ClipTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using V = wz::misc::Vector<float>;

// Loads the shipped clip data into a 320 by 200 offscreen scene for each test. The clips are
// locals of the test bodies, so they are destroyed before the scene they are drawn in.
class ClipDemo : public ::testing::Test {
 protected:
  ClipDemo() : scene(320, 200) {
    wz::test::LoadShippedClipData(scene, WZ_DATA_DIR);
  }
  // Draws without updating, so a test has to move the clock and call Update before it takes the
  // next image.
  std::vector<std::uint32_t> Frame(CClip& clip) {
    return scene.Frame([&](wz::graphics::CRenderer& r) { clip.Draw(r); });
  }
  // Counts unequal pixels over the full width, from row top up to but not including row bottom.
  // Rows 140 to 180 make 40 * 320 = 12800 pixels. Both images must hold at least bottom * 320
  // pixels, as the sizes are not checked.
  static std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int top,
                               int bottom) {
    std::size_t n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 320; ++x) n += a[static_cast<std::size_t>(y) * 320 + x] != b[static_cast<std::size_t>(y) * 320 + x];
    return n;
  }
  // Returns the first object with this id, or null when there is none. The pointer is borrowed
  // from the clip.
  CClipObject* Find(CClip& clip, const std::string& id) {
    for (auto it = clip.GetObjects(); !it.IsEnd(); it.Next())
      if (it.Get()->GetId() == id) return it.Get().get();
    return nullptr;
  }

  wz::test::ClipScene scene;
};

TEST_F(ClipDemo, ImagesTravelAndARewrittenFileShowsAtTheNextPoll) {
  CClip clip;
  clip.Load("demo_path");
  ASSERT_EQ(clip.GetViewSize(), V(320, 200)) << "the shipped clip is found by its id";
  ASSERT_EQ(clip.EnumPaths(), 1u);
  ASSERT_EQ(clip.EnumObjects(), 4u);
  clip.SetPos(V(160, 100));  // the view's own coordinates on the screen
  clip.Update();
  const auto start = Frame(clip);
  scene.services.At(500);
  clip.Update();
  const auto later = Frame(clip);
  // Stars and wheel are counted in separate bands, so movement of one cannot make up for the other
  // standing still.
  EXPECT_GT(Differing(start, later, 0, 130), 200u) << "the stars travel round the loop";
  EXPECT_GT(Differing(start, later, 140, 180), 200u) << "the wheel rolls";
  EXPECT_GT(scene.At(start, 60, 160) & 0xFF, 0x10u) << "the wheel starts at (60, 160)";

  // The wheel moved 100 pixels to the right, everything written back with the objects' Save.
  CClipObject* wheel = Find(clip, "wheel");
  ASSERT_NE(wheel, nullptr);
  clip.StopAll();
  // Back at time 0 the wheel stands at its start, (60, 160), so the shift leads to (160, 160) and
  // not to a point half a second along its way.
  wheel->SetTime(0, true);
  // The key states hold the positions played over time and the object holds its current one; both
  // get the same shift so that they agree in the saved file.
  for (auto it = wheel->GetKeyStates(); !it.IsEnd(); it.Next()) it.Get().State.Pos += V(100, 0);
  wheel->SetPos(wheel->GetPos() + V(100, 0));
  wz::misc::CXmlWriter writer(true);
  {
    wz::misc::CXmlElement root(&writer, "Clip");
    root.Attr("id", "demo_path");
    root.Attr("x", 0.0f);
    root.Attr("y", 0.0f);
    root.Attr("w", 320.0f);
    root.Attr("h", 200.0f);
    for (auto it = clip.GetPaths(); !it.IsEnd(); it.Next()) it.Get().Save(root);
    for (auto it = clip.GetObjects(); !it.IsEnd(); it.Next()) it.Get()->Save(root);
    root.Flush();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(writer.SaveToFile(L"clips/demo_path.xml"));
  // A time stamp five seconds ahead differs from the old file's even where the file system stores
  // coarse times.
  std::filesystem::last_write_time("clips/demo_path.xml",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  scene.services.At(600);
  clip.Update();
  const auto moved = Frame(clip);
  ASSERT_EQ(clip.EnumObjects(), 4u);
  // The wheel is looked up anew, because the earlier pointer need not outlive the reload.
  EXPECT_EQ(Find(clip, "wheel")->GetPos(), V(160, 160));
  EXPECT_EQ(scene.At(moved, 60, 160), 0u) << "the wheel left its old place";
  EXPECT_GT(scene.At(moved, 160, 160) & 0xFF, 0x10u) << "the wheel is 100 pixels to the right";
  EXPECT_EQ(clip.GetPos(), V(160, 100)) << "the reload kept the placement";
}

TEST_F(ClipDemo, NestedClipShowsTheTravellingClip) {
  wz::core::CSettings groups;
  ASSERT_TRUE(groups.LoadXml(L"clips/groups.xml"));
  const auto& info = CClip::GetClipsInfo().GetChild(L"Clips");
  ASSERT_EQ(info.GetChildren().size(), 1u) << "both demo clips are in the group \"demo\"";
  EXPECT_EQ(info.GetChildren()[0]->EnumChildren(L"Clip"), 2);
  CClip clip;
  clip.Load("demo_nested");
  ASSERT_EQ(clip.EnumObjects(), 2u);
  clip.SetPos(V(160, 100));
  scene.services.At(100);
  clip.Update();
  const auto first = Frame(clip);
  scene.services.At(1100);
  clip.Update();
  const auto second = Frame(clip);
  // At half size the 200 pixel high clip takes 100 rows around row 100, which gives the band from
  // 50 to 150.
  EXPECT_GT(Differing(first, second, 50, 150), 50u) << "inside the half-size view things move";
  EXPECT_GT(scene.At(first, 290, 170) & 0xFF, 0x10u) << "the corner wheel";
}

}  // namespace
