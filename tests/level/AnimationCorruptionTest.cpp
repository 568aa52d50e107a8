// Path and key-state elements from damaged or hostile files: junk, NaN, infinities, negative and
// huge numbers, and randomly corrupted documents load and play without crash, hang or read past
// the point list (the test build runs under AddressSanitizer).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/core/SettingsGroup.h"
#include "game/level/AnimatedObject.h"
#include "game/level/Path.h"
#include "tests/level/AnimationTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using q5::CPath;
using q5::CPathLocation;
using q5::test::ManualTime;
using q5::test::ParsedXml;

// Pasted unescaped into attribute values, so none may hold a quote or markup. Besides words and
// numbers beyond the float range (1e39 is above about 3.4e38) there are both ends of int, an empty
// and a blank text, hex, a decimal comma, several numbers in one text, a denormal and negative
// zero.
const char* const kValues[] = {"junk", "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39",
                               "3.4e38", "-3.4e38", "1e30", "-1e30", "-1", "-7", "-2147483648", "2147483647",
                               "99999999999", "", " ", "0x10", "1,5", "5 6 7", "1e-45", "-0"};

// A kind snapped to a path: it places itself on the path between its key states' locations.
class Follower : public q5::CAnimatedObject {
 public:
  explicit Follower(const CPath* path) : CAnimatedObject(nullptr), m_Path(path) {}
  q5::AnimatedObjectStatePtrT CreateState() override { return new q5::CAnimatedObjectState; }
  // A held span comes with a null second state; both ends are then the same location. A NaN that
  // got through Load fails in the range checks here, because it compares false with 0 as well as
  // with 1.
  bool ApplyStates(q5::CAnimatedObjectState* first, q5::CAnimatedObjectState* second, float k) override {
    EXPECT_TRUE(std::isfinite(k)) << k;
    const CPathLocation to = second ? second->GetPathLocation() : first->GetPathLocation();
    const CPathLocation at = m_Path->InterpolateLocation(first->GetPathLocation(), to, k);
    EXPECT_GE(at.GetCoefficient(), 0.0f);
    EXPECT_LE(at.GetCoefficient(), 1.0f);
    position = m_Path->GetPoint(at);
    ++applied;
    return true;
  }
  wz::misc::Vector<float> position;
  int applied = 0;

 private:
  const CPath* m_Path;
};

// Every location operation on the path, with ordinary and hostile arguments.
void Exercise(CPath& path) {
  const float distances[] = {0.0f, 1.0f, -1.0f, 150.0f, 1e30f, -1e30f, 3.4e38f, -3.4e38f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
  // Ordinary places next to indices below zero, past the end and at both ends of int, where a
  // plain index + 1 or index - 1 would overflow.
  const CPathLocation locations[] = {{1, 0.0f}, {0, 1.0f}, {2, 0.5f}, {-1, 0.5f}, {7, 0.25f},
                                     {std::numeric_limits<int>::min(), 0.5f}, {std::numeric_limits<int>::max(), 1.0f}};
  path.GetTotalLength();
  for (float d : distances) {
    const CPathLocation l = path.GetLocationAtDistance(d);
    EXPECT_GE(l.GetCoefficient(), 0.0f);
    EXPECT_LE(l.GetCoefficient(), 1.0f);
    path.GetPoint(l);
    path.FindNearestPoint(wz::misc::Vector<float>(d, -d));
  }
  for (const CPathLocation& a : locations) {
    path.GetPoint(a);
    for (const CPathLocation& b : locations) {
      path.GetDistance(a, b);
      for (float k : {0.0f, 0.5f, 1.0f, 2.0f, -1.0f}) path.InterpolateLocation(a, b, k);
    }
  }
  // A document may load no points, and back() needs one. AddPoint then makes sure that front()
  // names an element, whose address in the list is what RemovePoint takes.
  if (!path.GetPoints().empty()) path.InsertPoint(path.GetPoints().back(), 0.5f);
  path.AddPoint(wz::misc::Vector<float>(1e30f, -1e30f));
  path.RemovePoint(&path.GetPoints().front());
}

// Loads the document's path and object, then plays the object for a few frames.
void LoadAndPlay(const q5::test::ParsedXml& xml, ManualTime& time) {
  const wz::core::CSettingsGroup& level = xml.Element();
  CPath path;
  path.Load(level.GetChild(L"path"));
  // A new object for each behaviour starts with a fresh clock and applied time, while the loaded
  // path is shared.
  for (int behavior = 0; behavior < 4; ++behavior) {
    Follower object(&path);
    object.SetSnap(true);
    object.SetPath(&path);
    object.Load(level.GetChildRef(L"object"));
    // Comes after Load, which takes the behaviour from the document's animation element and would
    // overwrite it.
    object.SetAnimationBehavior(behavior);
    object.PlayAnimation();
    for (int frame = 0; frame < 8; ++frame) {
      // Steps are milliseconds: even frames jump 10000 s, far past the key state at 3 s, and odd
      // ones move 0.7 s.
      time.Step(frame % 2 ? 700.0 : 1e7);
      object.UpdateAnimation();
    }
    object.StopAnimation();
    // StopAnimation leaves zero as the time shown last, so without the reset the first ApplyTime
    // of the loop would be skipped as a repeat.
    object.ResetAppliedTime();
    for (float t : {0.0f, -1.0f, 1e30f, -1e30f}) object.ApplyTime(t);
  }
  // Goes last because it inserts, adds and removes points, which changes the path the objects
  // played on.
  Exercise(path);
}

// Sets the fragments between sound neighbours: the given point stands between two fixed ones, the
// given state between those at t 0 and t 3. The first state has its begin flag set, so its span
// blends and does not just hold.
std::string Document(const std::string& pathAttributes, const std::string& point, const std::string& state) {
  return "<level><path id=\"3\" " + pathAttributes +
         "><point x=\"0\" y=\"0\"><first x=\"10\" y=\"0\"/><second x=\"10\" y=\"0\"/></point>" + point +
         "<point x=\"100\" y=\"100\" line=\"1\"/></path>"
         "<object><animation behavior=\"loop\"/><state t=\"0\" ba=\"1\" pp=\"1\" pc=\"0\"/>" +
         state + "<state t=\"3\" ba=\"1\" pp=\"0\" pc=\"1\"/></object></level>";
}

TEST(AnimationCorruption, HostileNumbersInPathsAndKeyStates) {
  // Declared before the objects: an animation made without a time manager has no timer and would
  // stay at zero.
  ManualTime time;
  const char* const pathAttributes[] = {"id", "lock", "even_distribution"};
  const char* const pointAttributes[] = {"x", "y", "line"};
  const char* const stateAttributes[] = {"t", "ba", "pp", "pc", "time", "path_point", "path_coefficient"};
  // Each value goes into 19 documents: 3 for the path, 9 for a point (three attributes in three
  // places) and 7 for a key state.
  for (const char* value : kValues) {
    const std::string v = std::string("=\"") + value + "\"";
    for (const char* a : pathAttributes) {
      ParsedXml xml(Document(std::string(a) + v, "<point x=\"100\" y=\"0\"/>", "<state t=\"1\"/>"));
      ASSERT_TRUE(xml.IsOk()) << a << v;
      SCOPED_TRACE(std::string(a) + v);
      LoadAndPlay(xml, time);
    }
    for (const char* a : pointAttributes) {
      // On the point itself and on its handles.
      const std::string attribute = std::string(a) + v;
      for (const std::string& point : {"<point " + attribute + "/>",
                                       "<point x=\"100\"><first " + attribute + "/><second " + attribute + "/></point>",
                                       "<point " + attribute + "><first " + attribute + "/></point>"}) {
        ParsedXml xml(Document("lock=\"1\"", point, "<state t=\"1\"/>"));
        ASSERT_TRUE(xml.IsOk()) << point;
        SCOPED_TRACE(point);
        LoadAndPlay(xml, time);
      }
    }
    for (const char* a : stateAttributes) {
      const std::string state = "<state t=\"1\" ba=\"1\" " + std::string(a) + v + "/>";
      ParsedXml xml(Document("lock=\"true\"", "<point x=\"100\" y=\"0\" line=\"1\"/>", state));
      ASSERT_TRUE(xml.IsOk()) << state;
      SCOPED_TRACE(state);
      LoadAndPlay(xml, time);
    }
  }
}

TEST(AnimationCorruption, PathsWhosePointsCoincide) {
  ManualTime time;
  // The points have no distance between them, so a share of the way worked out as distance /
  // length could become 0 / 0 = NaN, which Follower's range checks would report.
  for (const char* lock : {"0", "1"}) {
    ParsedXml xml(std::string("<level><path lock=\"") + lock +
                  "\"><point x=\"5\" y=\"5\" line=\"1\"/><point x=\"5\" y=\"5\"/><point x=\"5\" y=\"5\" line=\"1\"/></path>"
                  "<object><state t=\"0\" ba=\"1\" pp=\"2\" pc=\"0.5\"/>"
                  "<state t=\"1\" pp=\"0\" pc=\"0.5\"/></object></level>");
    ASSERT_TRUE(xml.IsOk());
    LoadAndPlay(xml, time);
  }
}

TEST(AnimationCorruption, NumbersThatDoNotReadAreLoggedAndReadAsZero) {
  wz::test::LogCapture log;
  // The three ways to fail: no number at all, a number that is not finite, and 1e40, which is too
  // large for a float.
  ParsedXml xml("<path><point x=\"junk\" y=\"inf\" line=\"1e40\"/></path>");
  ASSERT_TRUE(xml.IsOk());
  CPath path;
  path.Load(xml.Element());
  ASSERT_EQ(path.GetPoints().size(), 1u);
  EXPECT_EQ(path.GetPoints()[0].GetPosition(), wz::misc::Vector<float>(0, 0));
  EXPECT_FALSE(path.GetPoints()[0].IsLine());
  EXPECT_TRUE(log.Contains(L"misc", 20,
                           L"Element \"point\": attribute \"x\" is not a finite number (\"junk\"), read as 0"));
  EXPECT_TRUE(log.Contains(L"misc", 20,
                           L"Element \"point\": attribute \"y\" is not a finite number (\"inf\"), read as 0"));
  EXPECT_TRUE(log.Contains(L"misc", 20,
                           L"Element \"point\": attribute \"line\" is not a finite number (\"1e40\"), read as 0"));

  ParsedXml state("<state t=\"nan\" pp=\"x\" pc=\"-inf\" ba=\"1\"/>");
  q5::CAnimatedObjectState s;
  // A time other than zero, so the 0 expected below has to come from Load and not from the
  // default.
  s.SetTime(5.0f);
  s.Load(&state.Element());
  EXPECT_EQ(s.GetTime(), 0.0f);
  EXPECT_TRUE(s.IsBeginAnimation());
  EXPECT_EQ(s.GetPathLocation(), CPathLocation(0, 0.0f));
  EXPECT_TRUE(log.Contains(L"misc", 20,
                           L"Element \"state\": attribute \"t\" is not a finite number (\"nan\"), read as 0"));
}

// Random byte damage to a valid document: whatever still parses loads and plays.
TEST(AnimationCorruption, RandomlyDamagedDocuments) {
  ManualTime time;
  const std::string original = Document("lock=\"1\" name=\"r\"", "<point x=\"100\" y=\"0\" line=\"1\"/>",
                                        "<state t=\"1\" ba=\"1\" pp=\"2\" pc=\"0.5\"/>");
  const char replacements[] = "-.e9n0i\"<>/ ax";
  // The fixed seed, and % in place of a standard distribution, whose results differ between
  // libraries, give the same damage in each run.
  std::mt19937 random(20261212u);
  int parsed = 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = original;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The size is read anew for each edit, as erase and insert change it; four edits at most
      // cannot empty the text.
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0: damaged[at] = replacements[random() % (sizeof(replacements) - 1)]; break;
        case 1: damaged.erase(at, 1); break;
        default: damaged.insert(at, 1, replacements[random() % (sizeof(replacements) - 1)]); break;
      }
    }
    ParsedXml xml(damaged);
    if (!xml.IsOk()) continue;
    ++parsed;
    SCOPED_TRACE(damaged);
    LoadAndPlay(xml, time);
  }
  // Documents that do not parse are skipped, so without this the test could pass having played
  // next to nothing.
  EXPECT_GT(parsed, 50);
}

}  // namespace
