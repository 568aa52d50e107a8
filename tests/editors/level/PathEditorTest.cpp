// The path editor's model: bound locations kept in place through inserts, deletes and opening,
// registrations that end cleanly on either side, the path element writer read back by the game's
// reader, bounding boxes and frame placement, and damaged path elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors/level/edit/PathEditor.h"
#include "framework/core/Settings.h"
#include "tests/support/CaptureWritten.h"

namespace {

using q5::CPath;
using q5::CPathEditor;
using q5::CPathEditorPtrT;
using q5::CPathLocation;
using Vec = CPath::Vec;

// The first element of the XML text (nullptr when it does not parse).
struct Parsed {
  // The path writer gives a bare element, so the XML declaration is put in front of it here. When
  // the parse fails, ok stays false and Element answers nullptr instead of reaching into a
  // half-read document.
  explicit Parsed(const std::string& xml) {
    ok = settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml);
  }
  const wz::core::CSettingsGroup* Element() const { return ok ? settings.GetFirstChildRef() : nullptr; }
  wz::core::CSettings settings;
  bool ok = false;
};

// n points on the x axis, 100 apart, joined by straight segments: a location's place is then
// exactly known before and after any split or join.
CPathEditorPtrT StraightPath(int n, bool lock = false) {
  // With n = 4 the points stand at x 0, 100, 200 and 300. The lock is set on the path itself and
  // not through the editor's SetLock, and the lengths are computed last, when points, line flags
  // and lock are final.
  CPathEditorPtrT path(new CPathEditor(nullptr));
  for (int i = 0; i < n; ++i) path->AddPoint(Vec(100.0f * i, 0.0f))->SetLine(true);
  path->GetPath().SetLock(lock);
  path->UpdateLength();
  return path;
}

// One bound location before and after an edit. The index names the segment that ends at the point
// of that index, the coefficient the fraction along it: on the straight path (3, 0.25) lies
// between the points at 200 and 300, at x 225.
struct RebindCase {
  const char* name;
  CPathLocation before;
  CPathLocation after;
};

// The expected pair and the place in the plane are checked separately: the table shows how index
// and coefficient are rewritten, while GetPoint before and after the insert shows that the new
// pair still means the same spot.
TEST(PathEditorTest, InsertingSplitsTheSegmentEndingAtThePointAndKeepsLocationsInPlace) {
  const int k = 3;
  // The new point lands at x 250. (3, 0.25) at 225 is then halfway along 200..250, so (3, 0.5);
  // (3, 0.75) at 275 is halfway along 250..300, which is now segment 4. The split itself goes to
  // the later half as (4, 0). Later segments move up one index, earlier ones stay.
  const RebindCase cases[] = {
      {"first half", {k, 0.25f}, {k, 0.5f}},
      {"second half", {k, 0.75f}, {k + 1, 0.5f}},
      {"middle", {k, 0.5f}, {k + 1, 0.0f}},
      {"later segment", {k + 2, 0.3f}, {k + 3, 0.3f}},
      {"earlier segment", {k - 1, 0.9f}, {k - 1, 0.9f}},
  };
  CPathEditorPtrT path = StraightPath(7);
  // Filled completely before the first registration: AddBoundLocation takes the address of an
  // element, and a later push_back could move the elements and leave the editor writing to freed
  // memory.
  std::vector<CPathLocation> locations;
  for (const RebindCase& c : cases) locations.push_back(c.before);
  std::vector<Vec> places;
  // The registrations must be kept, since dropping one ends its binding. Declared after the path
  // and the locations, they are destroyed before both.
  std::vector<CPathEditor::CRegistration> registrations;
  for (CPathLocation& l : locations) {
    places.push_back(path->GetPath().GetPoint(l));
    registrations.push_back(path->AddBoundLocation(&l));
  }
  // The pointer must come from the path's own point list, as points of other paths are refused.
  // The insert may move the points, so from here on the result q is used and not the old address.
  CPath::CPathPoint* q = path->InsertPoint(&path->GetPath().GetPoints()[k], 0.5f);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(path->IndexOf(q), k);
  EXPECT_EQ(path->GetPath().GetPoints().size(), 8u);
  EXPECT_TRUE(q->IsLine()) << "the new point takes the line flag of the point it stands before";
  for (std::size_t i = 0; i < locations.size(); ++i) {
    EXPECT_EQ(locations[i].GetIndex(), cases[i].after.GetIndex()) << cases[i].name;
    // The coefficient is recomputed by the split, so it is compared with float tolerance, while
    // the index has to match exactly.
    EXPECT_FLOAT_EQ(locations[i].GetCoefficient(), cases[i].after.GetCoefficient()) << cases[i].name;
    const Vec now = path->GetPath().GetPoint(locations[i]);
    EXPECT_NEAR(now.X, places[i].X, 1e-3f) << cases[i].name;
    EXPECT_NEAR(now.Y, places[i].Y, 1e-3f) << cases[i].name;
  }
}

// Here the split segment runs from the last point back to point 0, and a location may name it by
// either index. Inserting before point 0 shifts all the old points up by one, so the path has five
// points afterwards and its closing segment is 5 or 0.
TEST(PathEditorTest, SplittingTheClosingSegmentKeepsLocationsNamedEitherWay) {
  // The closing segment of a closed path of n points is segment 0 or n alike.
  const RebindCase cases[] = {
      {"closing segment as n, first half", {4, 0.25f}, {5, 0.5f}},
      {"closing segment as n, second half", {4, 0.75f}, {1, 0.5f}},
      {"closing segment as 0, first half", {0, 0.25f}, {0, 0.5f}},
      {"closing segment as 0, second half", {0, 0.75f}, {1, 0.5f}},
      {"open segment", {2, 0.3f}, {3, 0.3f}},
  };
  CPathEditorPtrT path = StraightPath(4, true);
  std::vector<CPathLocation> locations;
  for (const RebindCase& c : cases) locations.push_back(c.before);
  std::vector<Vec> places;
  std::vector<CPathEditor::CRegistration> registrations;
  for (CPathLocation& l : locations) {
    places.push_back(path->GetPath().GetPoint(l));
    registrations.push_back(path->AddBoundLocation(&l));
  }
  CPath::CPathPoint* q = path->InsertPoint(&path->GetPath().GetPoints()[0], 0.5f);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(path->IndexOf(q), 0);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    // Whole locations are compared, so the naming has to survive too: a first-half location given
    // as 0 stays 0 and one given as 4 becomes 5, although both mean the same segment.
    EXPECT_EQ(locations[i], cases[i].after) << cases[i].name;
    const Vec now = path->GetPath().GetPoint(locations[i]);
    EXPECT_NEAR(now.X, places[i].X, 1e-3f) << cases[i].name;
    EXPECT_NEAR(now.Y, places[i].Y, 1e-3f) << cases[i].name;
  }
}

TEST(PathEditorTest, TheNewPointTakesTheLineFlagOfItsSegment) {
  for (bool line : {false, true}) {
    CPathEditorPtrT path = StraightPath(3);
    // Points 0 and 1 stay straight and the end point of segment 2 alone varies. With line false, a
    // flag copied from the point before would therefore show up as a failure.
    path->GetPath().GetPoints()[2].SetLine(line);
    CPath::CPathPoint* q = path->InsertPointAt(2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->IsLine(), line);
    EXPECT_EQ(path->IndexOf(q), 2);
  }
}

// The reverse of the insert: two segments become one, so coefficients on either of them are
// rescaled to the joined length and the indices behind them drop by one. The places stay put
// because the points lie on one line.
TEST(PathEditorTest, DeletingJoinsTheTwoSegmentsAroundThePoint) {
  const int k = 2;
  // Point 2 at x 200 goes, and 100..200 and 200..300 become one segment 2 of length 200. (2, 0.4)
  // at 140 becomes 40 / 200 = 0.2; (3, 0.4) at 240 becomes 140 / 200 = 0.7.
  const RebindCase cases[] = {
      {"segment ending at the point", {k, 0.4f}, {k, 0.2f}},
      {"segment leaving the point", {k + 1, 0.4f}, {k, 0.7f}},
      {"later segment", {k + 3, 0.6f}, {k + 2, 0.6f}},
      {"earlier segment", {k - 1, 0.6f}, {k - 1, 0.6f}},
  };
  CPathEditorPtrT path = StraightPath(7);
  std::vector<CPathLocation> locations;
  for (const RebindCase& c : cases) locations.push_back(c.before);
  std::vector<Vec> places;
  std::vector<CPathEditor::CRegistration> registrations;
  for (CPathLocation& l : locations) {
    places.push_back(path->GetPath().GetPoint(l));
    registrations.push_back(path->AddBoundLocation(&l));
  }
  CPath::CPathPoint* r = path->DeletePoint(&path->GetPath().GetPoints()[k]);
  // The answer is the point that took the freed index, so a caller can go on from there without
  // looking it up again.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(path->IndexOf(r), k);
  EXPECT_EQ(r->GetPosition().X, 300.0f) << "the point that followed";
  for (std::size_t i = 0; i < locations.size(); ++i) {
    EXPECT_EQ(locations[i].GetIndex(), cases[i].after.GetIndex()) << cases[i].name;
    EXPECT_FLOAT_EQ(locations[i].GetCoefficient(), cases[i].after.GetCoefficient()) << cases[i].name;
    const Vec now = path->GetPath().GetPoint(locations[i]);
    EXPECT_NEAR(now.X, places[i].X, 1e-3f) << cases[i].name;
  }
}

TEST(PathEditorTest, InsertAndDeleteRefusePointsOfOtherPathsAndEmptyPaths) {
  CPathEditorPtrT path = StraightPath(3);
  CPathEditorPtrT other = StraightPath(3);
  CPathEditorPtrT empty(new CPathEditor(nullptr));
  // Bound so that a refused edit can be seen to leave locations alone as well as points: it must
  // still read (2, 0.3) after the two refusals.
  CPathLocation l(2, 0.3f);
  CPathEditor::CRegistration registration = path->AddBoundLocation(&l);
  EXPECT_EQ(path->InsertPoint(&other->GetPath().GetPoints()[1], 0.5f), nullptr);
  EXPECT_EQ(path->DeletePoint(&other->GetPath().GetPoints()[1]), nullptr);
  // An empty path has no segment to split and no point to delete; both calls answer nullptr, the
  // delete even when it is given nullptr.
  EXPECT_EQ(empty->InsertPointAt(0), nullptr);
  EXPECT_EQ(empty->DeletePoint(nullptr), nullptr);
  EXPECT_EQ(path->GetPath().GetPoints().size(), 3u);
  EXPECT_EQ(l, CPathLocation(2, 0.3f));
  // The last point goes: the new last point answers.
  CPath::CPathPoint* r = path->DeletePoint(&path->GetPath().GetPoints()[2]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(path->IndexOf(r), 1);
}

// Unlike an insert or delete, opening cannot keep the places: the closing segment is gone, so its
// locations jump to the end of the open path that lies nearer along that segment.
TEST(PathEditorTest, OpeningAClosedPathMovesLocationsOffTheClosingSegment) {
  // The closing segment ran from 300 to 0. At 0.2 the last point is nearer, which is the end of
  // segment 3, so (3, 1); at 0.7 the first point is nearer, which is the start of segment 1, so
  // (1, 0).
  const RebindCase cases[] = {
      {"first half of the closing segment", {4, 0.2f}, {3, 1.0f}},
      {"second half of the closing segment", {4, 0.7f}, {1, 0.0f}},
      {"open segment", {2, 0.7f}, {2, 0.7f}},
  };
  CPathEditorPtrT path = StraightPath(4, true);
  std::vector<CPathLocation> locations;
  for (const RebindCase& c : cases) locations.push_back(c.before);
  std::vector<CPathEditor::CRegistration> registrations;
  for (CPathLocation& l : locations) registrations.push_back(path->AddBoundLocation(&l));
  // SetLock answers whether the lock changed. A call with the present value must not rebind
  // anything, which the next line checks on a location that opening would move.
  EXPECT_FALSE(path->SetLock(true)) << "the present lock changes nothing";
  EXPECT_EQ(locations[0], cases[0].before);
  EXPECT_TRUE(path->SetLock(false));
  EXPECT_FALSE(path->GetPath().IsLock());
  for (std::size_t i = 0; i < locations.size(); ++i)
    EXPECT_EQ(locations[i], cases[i].after) << cases[i].name;
  EXPECT_FALSE(path->SetLock(false));
  EXPECT_TRUE(path->SetLock(true));
}

TEST(PathEditorTest, AnEndedRegistrationIsNoLongerRebound) {
  CPathEditorPtrT path = StraightPath(5);
  CPathLocation kept(3, 0.75f);
  CPathLocation ended(3, 0.75f);
  CPathEditor::CRegistration keep = path->AddBoundLocation(&kept);
  {
    // This registration lives as long as the inner block. Its destructor takes the location off
    // the editor's list, so the count falls from 2 to 1 while the location itself lives on.
    CPathEditor::CRegistration gone = path->AddBoundLocation(&ended);
    EXPECT_EQ(path->GetBoundLocationCount(), 2);
  }
  // A move hands the binding over and does not double it: the source reads as detached, the target
  // as attached, and the count stays at 1. The moved-from object is asked on purpose.
  CPathEditor::CRegistration moved = std::move(keep);
  EXPECT_FALSE(keep.IsAttached());
  EXPECT_TRUE(moved.IsAttached());
  EXPECT_EQ(path->GetBoundLocationCount(), 1);
  // Splits segment 3 in the middle, so the location still bound goes from (3, 0.75) to (4, 0.5),
  // while the one whose registration ended keeps its old, now outdated value.
  path->InsertPointAt(3);
  EXPECT_EQ(kept, CPathLocation(4, 0.5f));
  EXPECT_EQ(ended, CPathLocation(3, 0.75f));
  moved.Reset();
  EXPECT_EQ(path->GetBoundLocationCount(), 0);
}

TEST(PathEditorTest, RegistrationsOutliveTheirPathEditorDetached) {
  CPathLocation a(2, 0.5f);
  CPathLocation b(1, 0.5f);
  // Declared outside the block so that the registrations survive the editor, which dies with its
  // last pointer at the end of the block. Two are bound, so detaching has to reach beyond the
  // first in the list.
  std::vector<CPathEditor::CRegistration> registrations;
  {
    CPathEditorPtrT path = StraightPath(3);
    registrations.push_back(path->AddBoundLocation(&a));
    registrations.push_back(path->AddBoundLocation(&b));
    EXPECT_TRUE(registrations[0].IsAttached());
  }
  for (CPathEditor::CRegistration& r : registrations) {
    EXPECT_FALSE(r.IsAttached());
    // With the editor gone there is no list left to leave, so Reset and then the destructors have
    // to do nothing. A registration that still held the editor's address would touch freed memory
    // here.
    r.Reset();
  }
  registrations.clear();
  EXPECT_EQ(a, CPathLocation(2, 0.5f));
}

TEST(PathEditorTest, ColorsAndNames) {
  CPathEditor path(nullptr);
  EXPECT_EQ(path.GetColor(0).GetPacked(), wz::graphics::Color(255, 255, 0, 255).GetPacked());
  EXPECT_EQ(path.GetColor(1).GetPacked(), wz::graphics::Color(255, 0, 0, 255).GetPacked());
  // There are two colour slots, 0 and 1. Writes to other indices are dropped, and reading index 2
  // gives a default Color and not the value just passed.
  path.SetColor(2, wz::graphics::Color(1, 2, 3, 4));
  path.SetColor(-1, wz::graphics::Color(1, 2, 3, 4));
  EXPECT_EQ(path.GetColor(2).GetPacked(), wz::graphics::Color().GetPacked()) << "index 2 is ignored";
  path.SetColor(1, wz::graphics::Color(1, 2, 3, 4));
  EXPECT_EQ(path.GetColor(1).GetPacked(), wz::graphics::Color(1, 2, 3, 4).GetPacked());
  const int id = path.GetPath().GetId();
  path.AddPoint(Vec(5, 6));
  // A new id is larger than the one before and leaves the points alone. SetDefaultName builds the
  // name from the id at the time of the call, so it comes after the id is assigned.
  path.AssignNewId();
  EXPECT_GT(path.GetPath().GetId(), id);
  EXPECT_EQ(path.GetPath().GetPoints().size(), 1u);
  path.SetDefaultName();
  EXPECT_EQ(path.GetPath().GetName(), L"Path " + std::to_wstring(path.GetPath().GetId()));
  EXPECT_FALSE(path.IsCompleted());
  // An editor made from an existing path counts as completed at once, unlike one that starts
  // empty, and it keeps the id of the path it was given.
  CPathEditor copy(nullptr, path.GetPath());
  EXPECT_TRUE(copy.IsCompleted());
  EXPECT_EQ(copy.GetPath().GetId(), path.GetPath().GetId());
}

TEST(PathEditorTest, FloatsAreWrittenWholeOrWithThreeDecimals) {
  struct Case {
    float value;
    const char* text;
  } const cases[] = {{10.0f, "10"}, {2.5f, "2.500"}, {-0.125f, "-0.125"}, {0.0f, "0"}, {-3.0f, "-3"}};
  for (const Case& c : cases) {
    CPathEditor path(nullptr);
    path.AddPoint(Vec(c.value, 1.0f));
    const std::string text = wz::test::CaptureWritten([&](std::FILE* f) { path.WriteXml(f, 0); });
    // The search covers the opening tag of the point alone, double spaces included, and leaves the
    // handle lines to the layout test. The y of 1 stays fixed so that x is what varies.
    EXPECT_NE(text.find(std::string("<point  x=\"") + c.text + "\"  y=\"1\"  line=\"0\" >\n"), std::string::npos)
        << c.value << " in " << text;
  }
}

TEST(PathEditorTest, WriteXmlLayoutAndTheGameReadsItBack) {
  CPathEditor path(nullptr);
  // The name holds characters that XML must escape and one outside ASCII, which has to come out as
  // the two UTF-8 bytes C3 A9.
  path.SetName(L"A&<\"\u00e9");
  path.AddPoint(Vec(10.0f, 20.0f));
  path.AddPoint(Vec(50.5f, 20.0f))->SetLine(true);
  path.GetPath().SetLock(true);
  path.GetPath().SetEvenDistribution(true);
  const CPath::Points& p = path.GetPath().GetPoints();
  const std::string id = std::to_string(path.GetPath().GetId());
  const std::string text = wz::test::CaptureWritten([&](std::FILE* f) { path.WriteXml(f, 1); });
  // Restates the writer's number rule on its own: a value with a fraction gets three decimals, a
  // whole one none. 50.5 gives "50.500" and 20 gives "20". The test is for any fraction at all, so
  // 2.0001 gives "2.000" and not "2".
  auto pt = [](const Vec& v) {
    auto f = [](float x) {
      char b[64];
      std::snprintf(b, sizeof b, "%.*f", (x - std::trunc(x)) * 1000.0f != 0.0f ? 3 : 0, static_cast<double>(x));
      return std::string(b);
    };
    return " x=\"" + f(v.X) + "\"  y=\"" + f(v.Y) + "\" ";
  };
  const std::string expected =
      "\t<path  id=\"" + id + "\"  name=\"A&amp;&lt;&quot;\xC3\xA9\"  lock=\"true\"  even_distribution=\"true\" >\n" +
      "\t\t<point " + pt(p[0].GetPosition()) + " line=\"0\" >\n" +
      "\t\t\t<first " + pt(p[0].GetFirst().GetPosition()) + "/>\n" +
      "\t\t\t<second " + pt(p[0].GetSecond().GetPosition()) + "/>\n" +
      "\t\t</point>\n" +
      "\t\t<point " + pt(p[1].GetPosition()) + " line=\"1\" >\n" +
      "\t\t\t<first " + pt(p[1].GetFirst().GetPosition()) + "/>\n" +
      "\t\t\t<second " + pt(p[1].GetSecond().GetPosition()) + "/>\n" +
      "\t\t</point>\n" +
      "\t</path>\n";
  EXPECT_EQ(text, expected);

  Parsed parsed(text);
  ASSERT_NE(parsed.Element(), nullptr);
  CPath read;
  read.Load(*parsed.Element());
  EXPECT_EQ(read.GetId(), path.GetPath().GetId());
  EXPECT_EQ(read.GetName(), path.GetPath().GetName());
  EXPECT_TRUE(read.IsLock());
  EXPECT_TRUE(read.IsEvenDistribution());
  ASSERT_EQ(read.GetPoints().size(), 2u);
  // Exact equality holds as long as the coordinates survive being written with three decimals, so
  // other points chosen for this test have to be such numbers.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.GetPoints()[i].GetPosition(), p[i].GetPosition()) << i;
    EXPECT_EQ(read.GetPoints()[i].GetFirst().GetPosition(), p[i].GetFirst().GetPosition()) << i;
    EXPECT_EQ(read.GetPoints()[i].GetSecond().GetPosition(), p[i].GetSecond().GetPosition()) << i;
    EXPECT_EQ(read.GetPoints()[i].IsLine(), p[i].IsLine()) << i;
  }
}

TEST(PathEditorTest, BoundingRectFollowsTheHandlesEvenOfStraightSegments) {
  CPathEditor path(nullptr);
  path.AddPoint(Vec(0, 0));
  path.AddPoint(Vec(100, 0))->SetLine(true);
  CPath::Points& p = path.GetPath().GetPoints();
  // The segment between two points is shaped by the second handle of its start and the first
  // handle of its end, so these two are the ones to move.
  p[0].SetSecond(Vec(0, 80));
  p[1].SetFirst(Vec(100, 80));
  const wz::misc::Rect<float> r = path.GetBoundingRect();
  EXPECT_FLOAT_EQ(r.X, 0.0f);
  EXPECT_FLOAT_EQ(r.Width, 100.0f);
  EXPECT_FLOAT_EQ(r.Y, 0.0f);
  // With both handles at y 80 the curve's height is 80 * 3t(1 - t), largest at t = 0.5: 80 * 0.75
  // = 60. The straight line flag on the second point would give 0 if the box followed it.
  EXPECT_NEAR(r.Height, 60.0f, 0.01f) << "the curve through handles at 80 bulges to 3/4 of them";
  // One point has no segment to measure, and the box shrinks to that point with no size, not to an
  // empty box at the origin.
  CPathEditor single(nullptr);
  single.AddPoint(Vec(7, 9));
  const wz::misc::Rect<float> s = single.GetBoundingRect();
  EXPECT_EQ(s.X, 7.0f);
  EXPECT_EQ(s.Y, 9.0f);
  EXPECT_EQ(s.Width, 0.0f);
  EXPECT_EQ(s.Height, 0.0f);
}

TEST(PathEditorTest, ApplyNormalizedScalesAndTurnsAboutTheFrameCentre) {
  CPathEditor path(nullptr);
  path.AddPoint(Vec(0, 0));
  path.AddPoint(Vec(100, 50));
  const wz::misc::Rect<float> r(0, 0, 100, 50);
  // The points are kept relative to this frame, and ApplyNormalized starts from that stored form.
  // The second call below therefore turns the original path and not the doubled one left by the
  // first.
  path.StoreNormalized(r);
  const CPath::Points& p = path.GetPath().GetPoints();
  // Taken as a copy before any frame is applied, since p refers to the live points and would show
  // the moved handle later.
  const Vec firstHandle = p[1].GetFirst().GetPosition();
  // Twice as large, the same place.
  path.ApplyNormalized(wz::misc::Rect<float>(10, 20, 200, 100), 0.0f);
  // (100, 50) is the far corner of the stored frame, so it goes to the far corner of the new one:
  // 10 + 200 and 20 + 100.
  EXPECT_EQ(p[1].GetPosition(), Vec(210, 120));
  EXPECT_NEAR(p[1].GetFirst().GetPosition().X, 10 + 2 * firstHandle.X, 1e-3f);
  // A quarter turn about (50, 25): (0, 0) goes to (75, -25), (100, 50) to (25, 75).
  path.ApplyNormalized(r, static_cast<float>(M_PI / 2));
  // The turn takes an offset (x, y) to (-y, x): (0, 0) is (-50, -25) from the centre, which
  // becomes (25, -50), and with the centre added (75, -25).
  EXPECT_NEAR(p[0].GetPosition().X, 75.0f, 1e-3f);
  EXPECT_NEAR(p[0].GetPosition().Y, -25.0f, 1e-3f);
  EXPECT_NEAR(p[1].GetPosition().X, 25.0f, 1e-3f);
  EXPECT_NEAR(p[1].GetPosition().Y, 75.0f, 1e-3f);
  // The handle turned with its point: the same offset, turned.
  const Vec d = firstHandle - Vec(100, 50);
  EXPECT_NEAR(p[1].GetFirst().GetPosition().X - 25.0f, -d.Y, 1e-3f);
  EXPECT_NEAR(p[1].GetFirst().GetPosition().Y - 75.0f, d.X, 1e-3f);
  // The straight distance is about 111.8 and the tolerance leaves room for a curved segment. A
  // length left over from the doubled frame would be about twice that and fail.
  EXPECT_NEAR(path.GetPath().GetTotalLength(), std::hypot(100.0f, 50.0f), 5.0f) << "lengths recomputed";
}

TEST(PathEditorTest, FindPointAtUsesTheMarkerBoxAndTheEarlierPointWins) {
  wz::gui::CImageWidgetPtrT marker(new wz::gui::CImageWidget(std::wstring(), std::wstring(), 0, 0));
  // The size of the marker widget sets the hit box: 8 x 6 reaches 4 to either side of a point and
  // 3 above and below.
  marker->SetSize(8, 6);
  CPathEditor path(marker);
  path.AddPoint(Vec(100, 100));
  path.AddPoint(Vec(106, 100));
  // The boxes span x 96..104 and 102..110, so (103, 100) lies in both and goes to point 0. The
  // corners (104, 103) and (96, 97) show that the edges belong to the box; just beyond them
  // nothing is found and the index is -1.
  struct Case {
    Vec at;
    int index;
  } const cases[] = {{Vec(100, 100), 0}, {Vec(104, 103), 0}, {Vec(96, 97), 0}, {Vec(103, 100), 0},
                     {Vec(110, 100), 1}, {Vec(95.9f, 100), -1}, {Vec(100, 103.1f), -1}};
  for (const Case& c : cases)
    EXPECT_EQ(path.IndexOf(path.FindPointAt(c.at)), c.index) << c.at.X << "," << c.at.Y;
}

}  // namespace
