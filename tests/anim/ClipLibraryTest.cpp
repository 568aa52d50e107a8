// The clip library: clips arranged by the grouping file, found by their id, files of other roots
// passed over; live clips reloaded when a watched file changes (placement kept, objects new, old
// references expired), also from inside nested clips being updated; nested clips that name
// themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/anim/Clip.h"
#include "framework/anim/ClipLibrary.h"
#include "framework/anim/ClipViewObject.h"
#include "framework/base/TextConv.h"
#include "framework/core/DamagedFiles.h"
#include "tests/anim/ClipTestSupport.h"
#include "tests/support/Bounded.h"

namespace {

using wz::core::CSettingsGroup;
using wz::misc::anim::CClip;
using wz::misc::anim::CClipLibrary;
using wz::misc::anim::CClipObject;
using wz::misc::anim::ClipObjectRef;
using V = wz::misc::Vector<float>;

// The element names and ids (or guids) of a group's children, one level: "Clip:intro group:g".
std::string Listing(const CSettingsGroup& group) {
  std::string text;
  for (const auto& child : group.GetChildren()) {
    if (!text.empty()) text += ' ';
    text += wz::misc::WideToAnsi(child->GetId()) + ":" + wz::misc::WideToAnsi(child->GetValue(L"id"));
    if (child->GetId() == L"group") text += "(" + Listing(*child) + ")";
  }
  return text;
}

class ClipLibrary : public ::testing::Test {
 protected:
  const CSettingsGroup& Clips() { return CClip::GetClipsInfo().GetChild(L"Clips"); }
  // Rewrites a file with a last-write time of its own, so that every rewrite is seen as a change.
  void Rewrite(const std::string& name, const std::string& text) {
    scene.Write(name, text);
    std::filesystem::last_write_time(scene.scene.folder.Path() / name,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++m_Stamp));
  }
  // Past the watcher's period, so that its next poll looks at the files.
  static void WaitForPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

  wz::test::ClipScene scene;
  int m_Stamp = 0;
};

TEST_F(ClipLibrary, GroupsFirstThenClipsListedNowhereInNameOrder) {
  struct Case {
    const char* what;
    const char* groups;
    const char* listing;
  };
  const Case cases[] = {
      {"one group", "<Groups><group id=\"g\" name=\"Menus\"><Clip guid=\"b\"/></group></Groups>",
       "group:g(Clip:menu) Clip:intro Clip:title"},
      {"listed twice, an unknown guid and other elements",
       "<Groups><Clip guid=\"b\"/><group id=\"g\"><Clip guid=\"b\"/><Clip guid=\"zzz\"/><note/></group></Groups>",
       "Clip:menu group:g(Clip:menu) Clip:intro Clip:title"},
      {"a clip named only inside an element that is passed over is still listed",
       "<Groups><other><Clip guid=\"a\"/></other></Groups>", "Clip:intro Clip:menu Clip:title"},
      {"no grouping file", nullptr, "Clip:intro Clip:menu Clip:title"},
  };
  scene.WriteClip("a", "<Clip id=\"intro\" w=\"10\" h=\"10\"/>");
  scene.WriteClip("b", "<Clip id=\"menu\" w=\"20\" h=\"10\"/>");
  scene.WriteClip("c", "<Clip id=\"title\"/>");
  scene.WriteClip("d", "<Level id=\"intro\"/>");
  for (const Case& c : cases) {
    if (c.groups)
      scene.Write("clips/groups.xml", std::string("<?xml version=\"1.0\"?>\n") + c.groups);
    else
      std::filesystem::remove(scene.scene.folder.Path() / "clips/groups.xml");
    CClip::ReloadClips();
    EXPECT_EQ(Listing(Clips()), c.listing) << c.what;
  }
  CClipLibrary& library = CClipLibrary::Instance();
  EXPECT_EQ(library.FindClipInfo("intro").GetValue(L"w"), L"10");
  EXPECT_EQ(library.FindClipInfo("menu").GetValue(L"w"), L"20");
  EXPECT_EQ(&library.FindClipInfo("a"), &CSettingsGroup::GetEmptyGroup()) << "a file name is not an id";
  EXPECT_FALSE(library.FindClipInfo("intro").IsValue(L"guid"));
}

TEST_F(ClipLibrary, FirstOfTwoEqualIdsIsFound) {
  scene.WriteClip("a", "<Clip id=\"same\" w=\"1\"/>");
  scene.WriteClip("b", "<Clip id=\"same\" w=\"2\"/>");
  scene.Write("clips/groups.xml", "<?xml version=\"1.0\"?>\n<Groups><group><Clip guid=\"b\"/></group></Groups>");
  CClip::ReloadClips();
  EXPECT_EQ(CClipLibrary::Instance().FindClipInfo("same").GetValue(L"w"), L"2") << "b is met first, in its group";
  CClip clip;
  clip.Load("same");
  EXPECT_EQ(clip.GetViewSize().X, 2.0f);
}

// A clip file or grouping file that does not read whole gives nothing of what could be read of it
// (a clip file cut after its first clip gives no clip, a grouping file cut after its first group
// groups nothing), is reported, and stays as it is.
TEST_F(ClipLibrary, ADamagedFileGivesNothingOfWhatCouldBeRead) {
  const struct {
    const char* name;
    const char* file;
    std::string text;
    const char* listing;
  } rows[] = {
      {"a clip file cut after its first clip", "clips/a.xml",
       "<?xml version=\"1.0\"?>\n<Clip id=\"intro\" w=\"10\" h=\"10\">\n\t<clip clip_id=\"menu\" c=\"-1\"/>\n",
       "Clip:menu"},
      {"a grouping file cut after its first group", "clips/groups.xml",
       "<?xml version=\"1.0\"?>\n<Groups>\n\t<group id=\"g\" name=\"G\">\n\t\t<Clip guid=\"b\"/>\n\t</group>\n",
       "Clip:intro Clip:menu"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    wz::core::ClearDamagedFiles();
    std::filesystem::remove(scene.scene.folder.Path() / "clips/groups.xml");
    scene.WriteClip("a", "<Clip id=\"intro\" w=\"10\" h=\"10\"/>");
    scene.WriteClip("b", "<Clip id=\"menu\" w=\"20\" h=\"10\"/>");
    scene.Write(row.file, row.text);
    CClip::ReloadClips();
    EXPECT_EQ(Listing(Clips()), row.listing);
    const std::vector<wz::core::DamagedFile> told = wz::core::TakeDamagedFileReports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(wz::core::IsFileNamed(told[0].path, wz::misc::AnsiToWide(row.file))) << wz::misc::WideToAnsi(told[0].path);
    std::ifstream in(scene.scene.folder.Path() / row.file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.text);
  }
  wz::core::ClearDamagedFiles();
}

// Clips are found through an index; the information stays the scripts' to change: an entry taken
// out is no longer found, and one put in (also in place of a removed one of its id) is.
TEST_F(ClipLibrary, FindingFollowsTheInformationAsScriptsChangeIt) {
  scene.WriteClip("a", "<Clip id=\"intro\" w=\"1\"/>");
  scene.WriteClip("b", "<Clip id=\"menu\" w=\"2\"/>");
  scene.Write("clips/groups.xml", "<?xml version=\"1.0\"?>\n<Groups/>");
  CClip::ReloadClips();
  CClipLibrary& library = CClipLibrary::Instance();
  ASSERT_EQ(library.FindClipInfo("intro").GetValue(L"w"), L"1");
  auto& clips = const_cast<CSettingsGroup&>(Clips());
  clips.RemoveChild(&library.FindClipInfo("intro"));
  EXPECT_EQ(&library.FindClipInfo("intro"), &CSettingsGroup::GetEmptyGroup());
  wz::core::SettingsGroupPtrT late(new CSettingsGroup(L"Clip"));
  late->AddAttribute(L"id", L"late");
  late->AddAttribute(L"w", L"3");
  clips.AddChild(late);
  EXPECT_EQ(library.FindClipInfo("late").GetValue(L"w"), L"3");
  // The indexed entry replaced by another of its id inside a new group.
  wz::core::SettingsGroupPtrT group(new CSettingsGroup(L"group"));
  wz::core::SettingsGroupPtrT first(new CSettingsGroup(L"Clip"));
  first->AddAttribute(L"id", L"menu");
  first->AddAttribute(L"w", L"4");
  group->AddChild(first);
  EXPECT_EQ(library.FindClipInfo("menu").GetValue(L"w"), L"2");
  clips.RemoveChild(&library.FindClipInfo("menu"));
  clips.AddChild(group);
  EXPECT_EQ(library.FindClipInfo("menu").GetValue(L"w"), L"4");
}

TEST_F(ClipLibrary, ChangedFileReloadsLiveClipsKeepingTheirPlacement) {
  const char* before = "<Clip id=\"intro\" w=\"40\" h=\"40\"><image id=\"one\" p=\"1 2\"/></Clip>";
  scene.WriteClip("a", before);
  scene.WriteClip("other", "<Level id=\"x\"/>");
  CClip::ReloadClips();
  CClip first, second;
  first.Load("intro");
  second.Load("intro", false);
  first.SetPos(V(10, 20));
  first.SetSize(V(5, 6));
  second.SetPos(V(30, 40));
  ClipObjectRef<CClipObject> held(first.GetObjects().Get().get());
  ASSERT_NE(held.get(), nullptr);

  WaitForPoll();
  Rewrite("clips/other.xml", "<?xml version=\"1.0\"?>\n<Level id=\"y\"/>");
  first.Update();
  EXPECT_NE(held.get(), nullptr) << "a file whose root is not Clip is not watched";

  Rewrite("clips/a.xml", "<?xml version=\"1.0\"?>\n<Clip id=\"intro\" w=\"50\" h=\"40\"><image id=\"one\" p=\"101 2\"/></Clip>");
  second.Update();
  EXPECT_EQ(held.get(), nullptr) << "the reload destroyed the objects scripts held";
  for (CClip* clip : {&first, &second}) {
    ASSERT_EQ(clip->EnumObjects(), 1u);
    EXPECT_EQ(clip->GetObjects().Get()->GetPos(), V(101, 2));
    EXPECT_EQ(clip->GetViewSize(), V(50, 40));
  }
  EXPECT_EQ(first.GetPos(), V(10, 20));
  EXPECT_EQ(first.GetSize(), V(5, 6));
  EXPECT_EQ(second.GetPos(), V(30, 40));
}

// Three clips nested in one another while another thread keeps rewriting the innermost file (as
// an editor saving over and over): changes land between the outermost clip's file check and the
// updates of the clips inside it. Only the outermost update may reload, before it walks its
// objects; a reload from inside would destroy the objects being walked (ASan).
TEST_F(ClipLibrary, NestedClipsReloadOnlyFromTheOutermostUpdate) {
  scene.AddTexture("dot", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  scene.WriteClip("inner", "<Clip id=\"inner\" w=\"20\" h=\"20\"><image i_id=\"dot\" c=\"-1\"/></Clip>");
  std::string middle = "<Clip id=\"middle\" w=\"20\" h=\"20\">";
  for (int i = 0; i < 20; ++i) middle += "<clip clip_id=\"inner\" c=\"-1\"/>";
  scene.WriteClip("middle", middle + "</Clip>");
  scene.WriteClip("outer", "<Clip id=\"outer\" w=\"20\" h=\"20\"><clip clip_id=\"middle\" c=\"-1\"/>"
                           "<clip clip_id=\"middle\" c=\"-1\"/><image i_id=\"dot\" c=\"-1\"/></Clip>");
  CClip::ReloadClips();
  CClip outer;
  outer.Load("outer");
  outer.SetPos(V(64, 48));
  WaitForPoll();

  std::atomic<bool> stop{false};
  wz::test::BoundedThread editor("the clip's editor", [&] {
    const std::filesystem::path folder = scene.scene.folder.Path() / "clips";
    for (int n = 1; !stop.load(); ++n) {
      const std::filesystem::path temporary = folder / "inner.tmp";
      std::ofstream(temporary, std::ios::binary)
          << "<?xml version=\"1.0\"?>\n<Clip id=\"inner\" w=\"20\" h=\"20\"><image i_id=\"dot\" p=\"" << n % 7
          << " 0\" c=\"-1\"/></Clip>";
      std::filesystem::last_write_time(temporary, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n));
      std::filesystem::rename(temporary, folder / "inner.xml");
    }
  });
  int reloads = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  for (int frame = 0; std::chrono::steady_clock::now() < end; ++frame) {
    ClipObjectRef<CClipObject> held(outer.GetObjects().Get().get());
    scene.services.At(frame * 20.0);
    outer.Update();
    scene.Frame([&](wz::graphics::CRenderer& r) { outer.Draw(r); });
    reloads += held.get() == nullptr;
  }
  stop = true;
  editor.Join();
  EXPECT_GE(reloads, 5);
  ASSERT_EQ(outer.EnumObjects(), 3u);
  auto& inside = static_cast<wz::misc::anim::CClipViewObject&>(*outer.GetObjects().Get());
  EXPECT_EQ(inside.GetClip().EnumObjects(), 20u);
}

TEST_F(ClipLibrary, CopiesReloadAsTheirSourceDoes) {
  scene.WriteClip("a", "<Clip id=\"intro\" w=\"40\" h=\"40\"><image p=\"1 2\"/></Clip>");
  CClip::ReloadClips();
  CClip source;
  source.Load("intro");
  CClip copy(source);
  CClip assigned;
  assigned = source;
  copy.SetPos(V(9, 9));
  scene.WriteClip("a", "<Clip id=\"intro\" w=\"40\" h=\"40\"><image p=\"5 6\"/><image/></Clip>");
  CClip::ReloadClips();
  for (CClip* clip : {&source, &copy, &assigned}) {
    ASSERT_EQ(clip->EnumObjects(), 2u);
    EXPECT_EQ(clip->GetObjects().Get()->GetPos(), V(5, 6));
  }
  EXPECT_EQ(copy.GetPos(), V(9, 9));
}

TEST_F(ClipLibrary, ClipsNamingThemselvesOrTheirContainersLoadEmpty) {
  scene.WriteClip("self", "<Clip id=\"self\" w=\"10\" h=\"10\"><clip clip_id=\"self\"/></Clip>");
  scene.WriteClip("ping", "<Clip id=\"ping\" w=\"10\" h=\"10\"><clip clip_id=\"pong\"/></Clip>");
  scene.WriteClip("pong", "<Clip id=\"pong\" w=\"10\" h=\"10\"><clip clip_id=\"ping\"/></Clip>");
  CClip::ReloadClips();
  struct Case {
    const char* name;
    int depth;  // nested clips with objects, from the top
  };
  for (const Case& c : {Case{"self", 1}, Case{"ping", 2}}) {
    CClip clip;
    clip.Load(c.name);
    CClip* level = &clip;
    int depth = 0;
    while (level->EnumObjects() > 0) {
      ++depth;
      level = &static_cast<wz::misc::anim::CClipViewObject&>(*level->GetObjects().Get()).GetClip();
    }
    EXPECT_EQ(depth, c.depth) << c.name;
    CClip::ReloadClips();
  }
}

}  // namespace
