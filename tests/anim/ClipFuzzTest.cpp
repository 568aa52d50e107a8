// Damaged clip and grouping files: every truncation, seeded random damage, numbers that are not
// finite or far out of range, a hundred thousand key states, deep and wide nesting, a view of size
// 0 and unknown children. Whatever a file holds, the clip loads what it can, plays and draws it,
// and its geometry stays finite (run under ASan and UBSan).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "framework/anim/AnimatedObject.h"
#include "framework/anim/Clip.h"
#include "framework/anim/ClipLibrary.h"
#include "framework/anim/ClipViewObject.h"
#include "framework/core/Settings.h"
#include "tests/anim/ClipTestSupport.h"

namespace {

using wz::misc::anim::CClip;
using wz::misc::anim::CClipObject;
using V = wz::misc::Vector<float>;

// Every kind, key states, a snapped object and a nested clip.
const std::string kRichClip =
    "<?xml version=\"1.0\"?>\n"
    "<Clip id=\"rich\" x=\"0\" y=\"0\" w=\"128\" h=\"96\">"
    "<path id=\"loop\" p=\"64 48\" py=\"-40 -30 40 -30 40 30 -40 30\" a=\"0.1\" c=\"-1\">"
    "<kp t=\"0\" itpl=\"true\" p=\"64 48\" py=\"-40 -30 40 -30 40 30 -40 30\" a=\"0\"/>"
    "<kp t=\"800\" p=\"60 50\" py=\"-30 -30 30 -30 30 30 -30 30\" a=\"0.5\"/>"
    "<path closed=\"1\"><p a=\"0 0\" p1=\"0.3 0\" p2=\"0 0.3\"/><p a=\"1 0\" p1=\"1 0.3\" p2=\"0.7 0\"/>"
    "<p a=\"1 1\" p1=\"0.7 1\" p2=\"1 0.7\"/><p a=\"0 1\" p1=\"0 0.7\" p2=\"0.3 1\"/></path></path>"
    "<image id=\"car\" i_id=\"dot\" snap=\"true\" path=\"loop\" p=\"10 10\" py=\"-8 -8 8 -8 8 8 -8 8\" a=\"0.3\" "
    "c=\"#255 200 100 50\" add_b=\"true\" flip=\"3\" at=\"1\" ad=\"1\" uflags=\"5\">"
    "<kp t=\"0\" itpl=\"true\" p=\"10 10\" k=\"0\" py=\"-8 -8 8 -8 8 8 -8 8\" a=\"0\" c=\"-1\" fl=\"0\"/>"
    "<kp t=\"1000\" itpl=\"true\" p=\"90 10\" k=\"0.9\" py=\"-16 -8 16 -8 16 8 -16 8\" a=\"3\" c=\"#128 0 255 0\" fl=\"1\"/>"
    "</image>"
    "<particle id=\"fx\" p_id=\"sparks\" fix_emit=\"true\" adv_time=\"200\" scale=\"false\" p=\"40 40\" "
    "py=\"-50 -25 50 -25 50 25 -50 25\" c=\"-1\" at=\"2\"><kp t=\"0\" itpl=\"true\" p=\"40 40\"/><kp t=\"500\" p=\"80 60\"/>"
    "</particle>"
    "<clip id=\"nest\" clip_id=\"small\" p=\"20 70\" py=\"-10 -10 10 -10 10 10 -10 10\" a=\"0.2\" c=\"-1\" flip=\"1\"/>"
    "</Clip>";

bool Finite(const V& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// Every object's and path's geometry, the nested clips' too; the failing one is named.
void ExpectFiniteGeometry(CClip& clip, const std::string& where, int depth = 0) {
  for (auto it = clip.GetPaths(); !it.IsEnd(); it.Next()) {
    wz::misc::anim::CPathObject& path = it.Get();
    ASSERT_TRUE(Finite(path.GetPos()) && std::isfinite(path.GetAngle())) << where << ": path " << path.GetId();
    for (unsigned i = 0; i < 4; ++i) ASSERT_TRUE(Finite(path.GetPoly().Point(i))) << where << ": path outline";
    if (path.GetPathData().EnumSegments() > 0) {
      ASSERT_TRUE(Finite(path.GetPathData().GetPosByCoef(0.5f))) << where << ": path middle";
    }
  }
  for (auto it = clip.GetObjects(); !it.IsEnd(); it.Next()) {
    CClipObject& object = *it.Get();
    ASSERT_TRUE(Finite(object.GetPos()) && std::isfinite(object.GetAngle())) << where << ": " << object.GetType();
    for (unsigned i = 0; i < 4; ++i) ASSERT_TRUE(Finite(object.GetPoly().Point(i))) << where << ": outline";
    if (object.GetType() == "clip" && depth < 3)
      ExpectFiniteGeometry(static_cast<wz::misc::anim::CClipViewObject&>(object).GetClip(), where, depth + 1);
  }
  ASSERT_TRUE(Finite(clip.GetPos()) && Finite(clip.GetSize()) && Finite(clip.GetViewSize())) << where;
}

// The objects of a clip and of every clip nested in it.
unsigned Count(CClip& clip) {
  unsigned n = 0;
  for (auto it = clip.GetObjects(); !it.IsEnd(); it.Next()) {
    ++n;
    if (it.Get()->GetType() == "clip") n += Count(static_cast<wz::misc::anim::CClipViewObject&>(*it.Get()).GetClip());
  }
  return n;
}

class ClipFuzz : public ::testing::Test {
 protected:
  ClipFuzz() {
    scene.AddTexture("dot", 4, 4, [](int, int) { return 0xFFFFFFFFu; });
    scene.AddParticles("<particle id=\"sparks\" tex_id=\"dot\" emission=\"30\" max_life_particles=\"60\" "
                       "emiter_size=\"10 10\" life_time_min=\"300\" life_time_max=\"500\"/>");
    scene.WriteClip("small", "<Clip id=\"small\" w=\"20\" h=\"20\"><image i_id=\"dot\" c=\"-1\"/></Clip>");
    CClip::ReloadClips();
  }
  // Loads the text (as a clip element held in memory), plays a few frames, draws, checks.
  void Exercise(const std::string& text, const std::string& where) {
    wz::core::CSettings file;
    file.LoadXmlString(text);
    const wz::core::CSettingsGroup* root = file.GetFirstChildRef();
    CClip clip;
    clip.Load(root ? *root : wz::core::CSettingsGroup::GetEmptyGroup());
    clip.SetPos(V(64, 48));
    for (int frame = 1; frame <= 3; ++frame) {
      m_Time += 170.0;
      scene.services.At(m_Time);
      clip.Update();
    }
    scene.Frame([&](wz::graphics::CRenderer& r) { clip.Draw(r); });
    ExpectFiniteGeometry(clip, where);
  }

  wz::test::ClipScene scene;
  double m_Time = 0;
};

TEST_F(ClipFuzz, TheWholeFileLoadsEveryKind) {
  wz::core::CSettings file;
  ASSERT_TRUE(file.LoadXmlString(kRichClip));
  CClip clip;
  clip.Load(*file.GetFirstChildRef());
  EXPECT_EQ(clip.EnumPaths(), 1u);
  EXPECT_EQ(clip.EnumObjects(), 3u);
  Exercise(kRichClip, "whole");
}

TEST_F(ClipFuzz, EveryTruncation) {
  for (std::size_t n = 0; n < kRichClip.size(); ++n) {
    Exercise(kRichClip.substr(0, n), "cut at " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ClipFuzz, SeededRandomDamage) {
  std::mt19937 random(20261215);
  const char* pieces[] = {"nan", "-inf", "1e38", "-3e38", "2147483648", "-2147483649", "<", ">", "\"", "/", "&#0;",
                          "99999999999999999999", "<clip clip_id=\"rich\"/>", "<kp t=\"-5\"/>", "\xff\xfe", " "};
  for (int round = 0; round < 400; ++round) {
    std::string text = kRichClip;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1 + random() % 12);
          break;
        default:
          text.insert(at, pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
          break;
      }
    }
    Exercise(text, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_F(ClipFuzz, NumbersThatAreNotFiniteOrFarOutOfRange) {
  const char* values[] = {"nan", "inf", "-inf", "1e38", "-1e38", "3.4e39", "1e-45", "2147483648", "-2147483649",
                          "99999999999999999999", "0x7fffffff", "1e38 1e38 1e38 1e38 1e38 1e38 1e38 1e38"};
  const char* attributes[] = {"w", "h", "x", "y"};
  const char* objectAttributes[] = {"p", "py", "a", "flip", "at", "ad", "uflags", "adv_time", "t", "k", "fl"};
  for (const char* value : values) {
    for (const char* attribute : attributes) {
      Exercise("<?xml version=\"1.0\"?>\n<Clip " + std::string(attribute) + "=\"" + value +
                   "\" w=\"50\" h=\"50\"><image i_id=\"dot\" c=\"-1\"/></Clip>",
               std::string(attribute) + "=" + value);
    }
    for (const char* attribute : objectAttributes) {
      const std::string a = std::string(attribute) + "=\"" + value + "\"";
      Exercise("<?xml version=\"1.0\"?>\n<Clip w=\"50\" h=\"50\"><path id=\"r\" " + a +
                   "><kp " + a + "/><kp t=\"300\" " + a + "/><path " + a + "><p a=\"0 0\" " + a +
                   "/><p a=\"1 1\" p1=\"" + value + "\"/></path></path>"
                   "<image i_id=\"dot\" path=\"r\" snap=\"true\" itpl=\"true\" " + a + "><kp itpl=\"true\" " + a +
                   "/><kp t=\"400\" " + a + "/></image><particle p_id=\"sparks\" fix_emit=\"true\" scale=\"true\" " + a +
                   "><kp " + a + "/><kp t=\"50\" itpl=\"true\"/><kp t=\"100\" " + a + "/></particle>"
                   "<clip clip_id=\"small\" " + a + "><kp " + a + "/><kp t=\"9\" " + a + "/></clip></Clip>",
               std::string(attribute) + "=" + value);
      if (HasFatalFailure()) return;
    }
  }
  // A particle outline far beyond the emitter scales the amount of particles as far as the pool goes.
  Exercise("<?xml version=\"1.0\"?>\n<Clip w=\"50\" h=\"50\"><particle p_id=\"sparks\" "
           "py=\"-1e38 -1e38 1e38 -1e38 1e38 1e38 -1e38 1e38\"/></Clip>",
           "huge particle outline");
  // Outlines beyond the float range: a huge particle outline saturates rather than overflowing.
  CClip clip;
  wz::core::CSettings file;
  file.LoadXmlString("<?xml version=\"1.0\"?>\n<Clip w=\"1e-30\" h=\"1e-30\"><clip clip_id=\"small\"/></Clip>");
  clip.Load(*file.GetFirstChildRef());
  clip.SetSize(V(1e30f, 1e30f));
  scene.Frame([&](wz::graphics::CRenderer& r) { clip.Draw(r); });
}

TEST_F(ClipFuzz, AHundredThousandKeyStatesLoadInLinearTime) {
  const auto clipText = [](int keys) {
    std::string text = "<?xml version=\"1.0\"?>\n<Clip w=\"50\" h=\"50\"><image i_id=\"dot\" c=\"-1\" at=\"1\">";
    for (int i = 0; i < keys; ++i)
      text += "<kp t=\"" + std::to_string(i * 3) + "\" itpl=\"true\" p=\"" + std::to_string(i % 50) + " 7\"/>";
    return text + "</image></Clip>";
  };
  // Ten times the key states take about ten times the steps over key states; a cost that grows
  // with their square (each key state sorted in by a walk over the others) would take a hundred
  // times.
  const std::string small = clipText(10000), large = clipText(100000);
  const auto steps = [&](const std::string& text, const std::string& what) {
    const unsigned long long before = wz::misc::anim::KeyStateSteps();
    Exercise(text, what);
    return wz::misc::anim::KeyStateSteps() - before;
  };
  const unsigned long long smallSteps = steps(small, "10000 kp"), largeSteps = steps(large, "100000 kp");
  EXPECT_LE(largeSteps, 20 * std::max(smallSteps, 10000ull))
      << largeSteps << " steps over 100,000 key states, " << smallSteps << " over 10,000";
  wz::core::CSettings file;
  file.LoadXmlString(large);
  CClip clip;
  clip.Load(*file.GetFirstChildRef());
  EXPECT_EQ(clip.GetObjects().Get()->EnumKeyStates(), 100000u);
}

TEST_F(ClipFuzz, DeepAndWideNestingIsBounded) {
  // A chain of 40 clips, each holding the next.
  for (int i = 0; i < 40; ++i)
    scene.WriteClip("chain" + std::to_string(i), "<Clip id=\"chain" + std::to_string(i) +
                                                     "\" w=\"10\" h=\"10\"><clip clip_id=\"chain" +
                                                     std::to_string(i + 1) + "\"/><image i_id=\"dot\"/></Clip>");
  // Ten levels of ten clips each: ten billion objects unless bounded.
  for (int i = 0; i < 10; ++i) {
    std::string children;
    for (int k = 0; k < 10; ++k) children += "<clip clip_id=\"fan" + std::to_string(i + 1) + "\"/>";
    scene.WriteClip("fan" + std::to_string(i), "<Clip id=\"fan" + std::to_string(i) + "\" w=\"10\" h=\"10\">" +
                                                   children + "<image i_id=\"dot\"/></Clip>");
  }
  // XML nested far deeper than the reader allows.
  std::string deep = "<Clip id=\"deep\" w=\"10\" h=\"10\">";
  for (int i = 0; i < 5000; ++i) deep += "<clip>";
  scene.WriteClip("deep", deep);
  CClip::ReloadClips();

  CClip chain;
  chain.Load("chain0");
  int depth = 0;
  for (CClip* level = &chain; level->EnumObjects() > 0; ++depth)
    level = &static_cast<wz::misc::anim::CClipViewObject&>(*level->GetObjects().Get()).GetClip();
  EXPECT_EQ(depth, CClip::kMaxNesting) << "nested clips below the limit load empty";

  // The whole fan, cut at the cap: every element the load looks at is an object it makes (at most
  // the cap), but for the children left over in the clips still loading when the cap is reached,
  // at most eleven in each of the kMaxNesting clips nested in each other; never the ten billion
  // elements the file describes.
  const unsigned long long before = CClip::GetElementsLookedAt();
  CClip fan;
  fan.Load("fan0");
  fan.Update();
  const unsigned long long lookedAt = CClip::GetElementsLookedAt() - before;
  EXPECT_LE(lookedAt, static_cast<unsigned long long>(CClip::kMaxLoadObjects + 11 * CClip::kMaxNesting))
      << lookedAt << " elements looked at";
  EXPECT_GT(Count(fan), 1000u);
  EXPECT_LE(Count(fan), static_cast<unsigned>(CClip::kMaxLoadObjects));

  CClip deepClip;
  deepClip.Load("deep");
  EXPECT_EQ(deepClip.EnumObjects(), 0u) << "a file deeper than the reader allows is not read";
}

TEST_F(ClipFuzz, DamagedGroupingFiles) {
  scene.WriteClip("a", "<Clip id=\"intro\" w=\"10\" h=\"10\"/>");
  scene.WriteClip("b", "<Clip id=\"menu\" w=\"10\" h=\"10\"/>");
  const std::string groups =
      "<?xml version=\"1.0\"?>\n<Groups><group id=\"g\" name=\"x\"><Clip guid=\"b\"/><group><Clip guid=\"a\"/>"
      "</group></group><Clip guid=\"a\"/></Groups>";
  std::mt19937 random(7);
  for (std::size_t n = 0; n <= groups.size() + 200; ++n) {
    std::string text = groups.substr(0, std::min(n, groups.size()));
    if (n > groups.size()) {
      text = groups;
      for (int e = 0; e < 4; ++e) text[random() % text.size()] = static_cast<char>(random() % 256);
    }
    scene.Write("clips/groups.xml", text);
    CClip::ReloadClips();
    CClip clip;
    clip.Load("menu");
    EXPECT_EQ(clip.GetViewSize(), V(10, 10)) << "every clip stays reachable: " << n;
  }
  std::string deep = "<?xml version=\"1.0\"?>\n<Groups>";
  for (int i = 0; i < 60; ++i) deep += "<group>";
  deep += "<Clip guid=\"a\"/>";
  for (int i = 0; i < 60; ++i) deep += "</group>";
  scene.Write("clips/groups.xml", deep + "</Groups>");
  CClip::ReloadClips();
  EXPECT_NE(&wz::misc::anim::CClipLibrary::Instance().FindClipInfo("intro"), &wz::core::CSettingsGroup::GetEmptyGroup());
}

}  // namespace
