// The path-editor control: making and finishing paths, picking points, handles and segments,
// inserting and deleting through the selection, drags and whole-path moves, the handles it draws,
// the paths element, and damaged path elements loaded, drawn and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/Settings.h"
#include "tests/editors/level/PathEditorRig.h"

namespace {

using q5::CPath;
using q5::CPathEditorPtrT;
using Vec = CPath::Vec;

// Drives the control directly, with positions given as its own points, and reads back its paths,
// its selection, the drawn pixels and the written text. MakePath builds finished paths through
// AddPointAt and FinishPath, in the order clicks would. The control holds one selection (a path,
// and in it a point, a handle or a segment) that picking, deleting, inserting and dragging share,
// so a step depends on what the one before it left selected. Picks reach the rig's owner as an
// action, which Notified counts. Pixel checks read the last frame, so a Draw has to come first.
class PathEditorControlTest : public wz::test::PathEditorRig {
 protected:
  // A finished path through the points.
  CPathEditorPtrT MakePath(std::initializer_list<Vec> points, bool lock = false) {
    // Works only while no path is being drawn, as the first point would otherwise join that path.
    // The path is fetched before FinishPath, because finishing a path of one point deletes it and
    // leaves nothing selected.
    for (const Vec& p : points) control->AddPointAt(p);
    CPathEditorPtrT path = control->GetSelectedPath();
    control->FinishPath(lock);
    return path;
  }
  // A running total that adding points raises too, so tests compare it with a value read just
  // before the step they check.
  long Notified() const { return owner->Count(L"on_select_path_point"); }
  void Draw() {
    Frame([&] { control->Draw(*renderer); });
  }
};

// The two results mean different things: AddPointAt is true when the point started a new path,
// FinishPath is true when the path was too short to keep and was deleted.
TEST_F(PathEditorControlTest, TheFirstPointStartsANamedPathAndFinishingKeepsOnlyRealPaths) {
  EXPECT_TRUE(control->AddPointAt(Vec(10, 10)));
  CPathEditorPtrT path = control->GetSelectedPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->GetPath().GetName(), L"Path " + std::to_wstring(path->GetPath().GetId()));
  EXPECT_FALSE(path->IsCompleted());
  EXPECT_FALSE(control->AddPointAt(Vec(60, 10)));
  EXPECT_EQ(control->GetPaths().size(), 1u);
  EXPECT_EQ(control->GetSelectedPathPointCount(), 2);
  EXPECT_EQ(control->GetSelectedPoint(), &path->GetPath().GetPoints()[1]);
  EXPECT_FALSE(control->FinishPath(true));
  EXPECT_TRUE(path->GetPath().IsLock());

  // The next point starts another path; finished at one point it is deleted.
  EXPECT_TRUE(control->AddPointAt(Vec(100, 100)));
  EXPECT_EQ(control->GetPaths().size(), 2u);
  EXPECT_TRUE(control->FinishPath(false));
  EXPECT_EQ(control->GetPaths().size(), 1u);
  EXPECT_FALSE(control->GetSelectedPath());
  EXPECT_FALSE(control->FinishPath(false)) << "nothing selected";
  EXPECT_TRUE(control->AddPointAt(Vec(1, 1))) << "a finish always lets the next point start a path";
}

TEST_F(PathEditorControlTest, DeletingBelowTwoPointsRemovesThePath) {
  CPathEditorPtrT path = MakePath({Vec(10, 10), Vec(60, 10), Vec(110, 10)});
  control->SelectPath(path);
  control->SelectItem(&path->GetPath().GetPoints()[1]);
  // Removing index 1 of three points moves (110, 10) from index 2 to index 1, and the selection
  // stays on that slot. False means that the path still exists.
  EXPECT_FALSE(control->DeleteSelectedPoint());
  ASSERT_EQ(control->GetSelectedPoint(), &path->GetPath().GetPoints()[1]) << "the point that followed";
  EXPECT_EQ(control->GetSelectedPoint()->GetPosition(), Vec(110, 10));
  // Read after the first deletion, so that only the second one counts; how often that one notifies
  // is left open.
  const long before = Notified();
  // Two points are left, and taking one away would leave a single point, so the whole path goes
  // and the call returns true.
  EXPECT_TRUE(control->DeleteSelectedPoint());
  EXPECT_TRUE(control->GetPaths().empty());
  EXPECT_FALSE(control->GetSelectedPath());
  EXPECT_EQ(control->GetSelectedPoint(), nullptr);
  EXPECT_GT(Notified(), before);
  EXPECT_FALSE(control->DeleteSelectedPoint()) << "nothing selected";
}

// Among paths the later one wins, within a path the lower index. At (51, 50) the points at x = 50
// and x = 52 are both 1 away and the one at 54 is 3 away: index 0 of the second path is picked. At
// (47, 50) the second path is 5 away at its nearest, which is out of reach, while the first path's
// point at 3 is not.
TEST_F(PathEditorControlTest, PickingPrefersTheLastPathAndTheEarlierPoint) {
  CPathEditorPtrT first = MakePath({Vec(50, 50), Vec(150, 50)});
  CPathEditorPtrT second = MakePath({Vec(52, 50), Vec(54, 50), Vec(200, 200)});
  struct Case {
    const char* name;
    Vec at;
    CPathEditorPtrT path;
    int index;
  } const cases[] = {
      {"overlap of both paths", Vec(51, 50), second, 0},
      {"only the first path", Vec(47, 50), first, 0},
      {"second point of the first path", Vec(150, 50), first, 1},
      {"last point of the second path", Vec(203, 197), second, 2},
  };
  for (const Case& c : cases) {
    const long before = Notified();
    EXPECT_TRUE(control->SelectAt(c.at)) << c.name;
    EXPECT_EQ(control->GetSelectedPath(), c.path) << c.name;
    EXPECT_EQ(c.path->IndexOf(control->GetSelectedPoint()), c.index) << c.name;
    EXPECT_EQ(Notified(), before + 1) << c.name;
  }
  const long before = Notified();
  EXPECT_FALSE(control->SelectAt(Vec(120, 120)));
  EXPECT_FALSE(control->GetSelectedPath()) << "a miss deselects the path too";
  EXPECT_EQ(control->GetSelectedPoint(), nullptr);
  EXPECT_EQ(Notified(), before + 1) << "and still notifies";
}

// A segment is known by the point it ends at. On this square with sides at 20 and 120, (70, 23)
// and (117, 70) are 3 from a side, and (24, 70) is 4 from the closing side, which runs from point
// 3 back to point 0 and so gives index 0. (70, 28) is 8 away and misses.
TEST_F(PathEditorControlTest, PickingSegments) {
  CPathEditorPtrT path = MakePath({Vec(20, 20), Vec(120, 20), Vec(120, 120), Vec(20, 120)}, true);
  // Straight segments make the distances plain coordinate differences. The lengths are recomputed
  // because the flags are changed on the points themselves.
  for (CPath::CPathPoint& p : path->GetPath().GetPoints()) p.SetLine(true);
  path->UpdateLength();
  struct Case {
    const char* name;
    Vec at;
    bool hit;
    int index;
  } const cases[] = {
      {"segment ending at point 1", Vec(70, 23), true, 1},
      {"segment ending at point 2", Vec(117, 70), true, 2},
      {"closing segment: its end is the first point", Vec(24, 70), true, 0},
      {"too far", Vec(70, 28), false, -1},
  };
  // The miss runs after three hits, so it also shows that a failed pick drops the segment selected
  // before.
  for (const Case& c : cases) {
    EXPECT_EQ(control->SelectSegmentAt(c.at, q5::CPathEditorControl::kSegmentPickDistance), c.hit) << c.name;
    EXPECT_EQ(control->IsSegmentSelected(), c.hit) << c.name;
    EXPECT_EQ(path->IndexOf(control->GetSelectedPoint()), c.index) << c.name;
  }
}

TEST_F(PathEditorControlTest, DraggingAHandleLeavesTheOtherAndAPointTakesBothAlong) {
  CPathEditorPtrT path = MakePath({Vec(40, 40), Vec(140, 40), Vec(140, 140)});
  control->SetShowHandles(true);
  CPath::CPathPoint& p = path->GetPath().GetPoints()[1];
  // Copies, not references: they keep the places from before the drag. Handles start 40 units from
  // their point toward its neighbours, here at (100, 40) and (140, 80).
  const Vec first = p.GetFirst().GetPosition();
  const Vec second = p.GetSecond().GetPosition();

  ASSERT_TRUE(control->BeginDrag(Vec(140, 40)));
  control->Drag(Vec(150, 45));
  control->EndDrag();
  EXPECT_EQ(p.GetPosition(), Vec(150, 45));
  EXPECT_EQ(p.GetFirst().GetPosition(), first + Vec(10, 5));
  EXPECT_EQ(p.GetSecond().GetPosition(), second + Vec(10, 5));

  const Vec handle = p.GetFirst().GetPosition();
  // Pressed at (112, 43), 2 off the handle at (110, 45) on each axis, and dragged to (122, 63).
  // The offset of the press is kept, so the handle ends at (120, 65) and does not jump to the
  // pointer.
  ASSERT_TRUE(control->BeginDrag(handle + Vec(2, -2)));
  EXPECT_EQ(control->GetSelectedHandle(), &p.GetFirst());
  EXPECT_EQ(control->GetSelectedPoint(), &p);
  control->Drag(handle + Vec(12, 18));
  control->EndDrag();
  EXPECT_EQ(p.GetFirst().GetPosition(), handle + Vec(10, 20));
  EXPECT_EQ(p.GetSecond().GetPosition(), second + Vec(10, 5)) << "the second handle stays";
  EXPECT_EQ(p.GetPosition(), Vec(150, 45));
  // The sum the control has kept is compared with that of a copy measured from scratch; a drag
  // that did not update the lengths would leave the old sum here.
  float lengths = 0.0f;
  for (const CPath::CPathPoint& q : path->GetPath().GetPoints()) lengths += q.GetSegmentLength();
  CPath fresh;
  fresh.Assign(path->GetPath());
  fresh.UpdateLengths();
  float expected = 0.0f;
  for (const CPath::CPathPoint& q : fresh.GetPoints()) expected += q.GetSegmentLength();
  EXPECT_NEAR(lengths, expected, 1e-3f) << "the lengths of both segments at the point are kept up";

  control->Drag(Vec(0, 0));
  EXPECT_EQ(p.GetFirst().GetPosition(), handle + Vec(10, 20)) << "no drag after EndDrag";

  // Not editable: a press selects but moves nothing.
  control->SetEditable(false);
  // True means that something was hit, not that a drag began; IsDragging tells the latter.
  EXPECT_TRUE(control->BeginDrag(Vec(40, 40)));
  EXPECT_FALSE(control->IsDragging());
  control->Drag(Vec(60, 60));
  EXPECT_EQ(path->GetPath().GetPoints()[0].GetPosition(), Vec(40, 40));
}

// Grabbed at (140, 40), the path is moved twice by (5, 10), so it ends (10, 20) further on. A move
// counts from the previous position: if both were taken from the grab and added up, the shift
// would be (15, 30).
TEST_F(PathEditorControlTest, MovingAWholePathHighlightsIt) {
  CPathEditorPtrT path = MakePath({Vec(40, 40), Vec(140, 40)});
  EXPECT_FALSE(control->BeginMovePath(Vec(90, 90)));
  EXPECT_FALSE(control->IsMovingPath());
  ASSERT_TRUE(control->BeginMovePath(Vec(140, 40)));
  EXPECT_TRUE(path->IsHighlighted());
  control->MovePath(Vec(145, 50));
  control->MovePath(Vec(150, 60));
  control->EndMovePath();
  EXPECT_FALSE(path->IsHighlighted());
  EXPECT_EQ(path->GetPath().GetPoints()[0].GetPosition(), Vec(50, 60));
  // Handles travel with their points: (100, 40) becomes (110, 60).
  EXPECT_EQ(path->GetPath().GetPoints()[1].GetFirst().GetPosition(), Vec(110, 60));
  control->MovePath(Vec(0, 0));
  EXPECT_EQ(path->GetPath().GetPoints()[0].GetPosition(), Vec(50, 60));
}

// InsertPointAtSelection splits the segment that ends at the selected point,
// InsertPointAfterSelected the one that leaves it. The first two cases therefore cut the same
// segment and put (100, 50) at index 2. In the last case the closing segment from (100, 100) to
// (0, 0) is cut, and the new point (50, 50) takes index 0, ahead of the old first point.
TEST_F(PathEditorControlTest, InsertingThroughTheSelection) {
  struct Case {
    const char* name;
    bool lock;
    int selected;
    int newIndex;  // -1: nothing inserted
    bool after;
  } const cases[] = {
      {"segment ending at point 2", false, 2, 2, false},
      {"segment leaving point 1", false, 1, 2, true},
      {"nothing leaves the last point of an open path", false, 2, -1, true},
      {"the closing segment leaves the last point of a closed path", true, 2, 0, true},
  };
  for (const Case& c : cases) {
    control->RemoveAllPaths();
    CPathEditorPtrT path = MakePath({Vec(0, 0), Vec(100, 0), Vec(100, 100)}, c.lock);
    // On a straight segment the inserted point is the mean of the two ends, which the checks below
    // rely on; a curve could bulge away from it.
    for (CPath::CPathPoint& p : path->GetPath().GetPoints()) p.SetLine(true);
    path->UpdateLength();
    control->SelectPath(path);
    control->SelectItem(&path->GetPath().GetPoints()[c.selected]);
    if (c.after)
      control->InsertPointAfterSelected();
    else
      control->InsertPointAtSelection();
    EXPECT_EQ(path->GetPath().GetPoints().size(), c.newIndex < 0 ? 3u : 4u) << c.name;
    if (c.newIndex < 0) continue;
    EXPECT_EQ(path->IndexOf(control->GetSelectedPoint()), c.newIndex) << c.name;
    const Vec mid = control->GetSelectedPoint()->GetPosition();
    // Neighbours are taken around the ring of four points: for index 0 they are (0 + 3) % 4 = 3
    // and (0 + 1) % 4 = 1.
    const Vec& a = path->GetPath().GetPoints()[(c.newIndex + 3) % 4].GetPosition();
    const Vec& b = path->GetPath().GetPoints()[(c.newIndex + 1) % 4].GetPosition();
    EXPECT_NEAR(mid.X, (a.X + b.X) / 2, 1e-3f) << c.name;
    EXPECT_NEAR(mid.Y, (a.Y + b.Y) / 2, 1e-3f) << c.name;
  }
}

// The setters report a change: they return false with nothing selected, and false again when the
// value is already set.
TEST_F(PathEditorControlTest, LockLineAndListOperations) {
  EXPECT_FALSE(control->SetSelectedLock(true));
  EXPECT_FALSE(control->SetSelectedLine(true));
  CPathEditorPtrT a = MakePath({Vec(0, 0), Vec(10, 0)});
  CPathEditorPtrT b = MakePath({Vec(0, 50), Vec(10, 50)});
  EXPECT_EQ(control->SelectPathByIndex(1), b);
  // Two paths have the indexes 0 and 1, so 2 is out of range: the result is empty and the
  // selection of b is dropped.
  EXPECT_FALSE(control->SelectPathByIndex(2));
  EXPECT_FALSE(control->GetSelectedPath());
  control->SelectPath(a);
  EXPECT_TRUE(control->SetSelectedLock(true));
  EXPECT_FALSE(control->SetSelectedLock(true));
  control->SelectItem(&a->GetPath().GetPoints()[1]);
  EXPECT_TRUE(control->SetSelectedLine(true));
  EXPECT_FALSE(control->SetSelectedLine(true));
  EXPECT_TRUE(a->GetPath().GetPoints()[1].IsLine());
  control->RenameSelectedPath(L"river");
  EXPECT_EQ(control->FindPath(L"river"), a);
  // Names have to match in full; a leading part is not enough.
  EXPECT_FALSE(control->FindPath(L"rive"));
  EXPECT_EQ(control->FindPathById(b->GetPath().GetId()), b);
  EXPECT_FALSE(control->FindPathById(-5));
  // The copy gets its own id, so that a lookup by id stays unambiguous, and goes to the end of the
  // list. That makes three paths, of which two remain once b is deleted.
  CPathEditorPtrT copy = control->DuplicatePath(*a);
  EXPECT_NE(copy->GetPath().GetId(), a->GetPath().GetId());
  EXPECT_EQ(copy->GetPath().GetPoints().size(), 2u);
  EXPECT_EQ(control->GetPaths().back(), copy);
  control->SelectPath(b);
  control->DeleteSelectedPath();
  EXPECT_EQ(control->GetPaths().size(), 2u);
  EXPECT_FALSE(control->FindPathById(b->GetPath().GetId()));
}

TEST_F(PathEditorControlTest, HandlesAreDrawnExceptTheOpenEndsButAlwaysHit) {
  CPathEditorPtrT path = MakePath({Vec(60, 60), Vec(160, 60), Vec(160, 160)});
  const CPath::Points& points = path->GetPath().GetPoints();
  // The first point's first handle points at the last point, its second at point 1.
  const Vec hidden = points[0].GetFirst().GetPosition();
  const Vec shown = points[0].GetSecond().GetPosition();
  // The last point lies diagonally from the first, so 40 units toward it are 40 / sqrt(2) = 28.28
  // on each axis, which puts the handle at about (88.28, 88.28).
  ASSERT_NEAR(hidden.X, 60 + 40 / std::sqrt(2.0f), 1e-3f);
  ASSERT_EQ(shown, Vec(100, 60));
  auto at = [&](const Vec& v) { return At(static_cast<int>(std::lround(v.X)), static_cast<int>(std::lround(v.Y))); };

  control->SetShowHandles(true);
  ASSERT_TRUE(control->SelectAt(Vec(60, 60)));
  Draw();
  EXPECT_EQ(at(points[0].GetPosition() + Vec(-3, -3)), wz::test::kPathMarker);
  EXPECT_EQ(at(shown), wz::test::kPathHandle) << "the second handle of the first point";
  // This pixel and the middle of the handle's line, about (74, 74), lie away from the path's own
  // segments at y = 60 and x = 160, so they can be expected to be empty.
  EXPECT_EQ(at(hidden), 0u) << "no first handle at the start of an open path";
  EXPECT_EQ(at((hidden + points[0].GetPosition()) * 0.5f), 0u) << "nor its line";

  // The hidden handle is hit all the same, and dragging it moves it alone.
  ASSERT_TRUE(control->SelectAt(hidden));
  EXPECT_EQ(control->GetSelectedHandle(), &points[0].GetFirst());

  // Closed, the first point shows both; the last point of an open path hides its second.
  control->SetSelectedLock(true);
  Draw();
  EXPECT_EQ(at(hidden), wz::test::kPathHandle);
  control->SetSelectedLock(false);
  ASSERT_TRUE(control->SelectAt(Vec(160, 160)));
  const Vec lastSecond = points[2].GetSecond().GetPosition();
  Draw();
  EXPECT_EQ(at(points[2].GetFirst().GetPosition()), wz::test::kPathHandle);
  EXPECT_NE(at(lastSecond), wz::test::kPathHandle);

  // Without SetShowHandles, or with a segment picked, no handles.
  control->SetShowHandles(false);
  Draw();
  // This handle, at (160, 120), lies on the vertical segment at x = 160, so the path itself shows
  // there once the handle is gone. The check rules out the handle colour and does not ask for an
  // empty pixel.
  EXPECT_NE(at(points[2].GetFirst().GetPosition()), wz::test::kPathHandle);
  control->SetShowHandles(true);
  // The segment through (160, 110) ends at point 2, the point whose handles were just drawn; they
  // stay hidden because the selection is now a segment.
  ASSERT_TRUE(control->SelectSegmentAt(Vec(160, 110), 7.0f));
  Draw();
  EXPECT_NE(at(points[2].GetFirst().GetPosition()), wz::test::kPathHandle);
}

TEST_F(PathEditorControlTest, AHighlightedPathIsDrawnRed) {
  CPathEditorPtrT path = MakePath({Vec(20, 100), Vec(220, 100)});
  // The line flag belongs to the point a segment ends at, so point 1 makes the only segment
  // straight, with (120, 100) as its middle.
  path->GetPath().GetPoints()[1].SetLine(true);
  Draw();
  EXPECT_EQ(At(120, 100), wz::test::kPathLine);
  path->SetHighlighted(true);
  Draw();
  EXPECT_EQ(At(120, 100), 0xFF0000u);
}

TEST_F(PathEditorControlTest, ThePathsElement) {
  // The number is the depth in tabs, and an empty list still writes its element. Paths go one
  // level deeper, as the comparison below shows with 0 and 1.
  EXPECT_EQ(wz::test::CaptureWritten([&](std::FILE* f) { control->WritePaths(f, 2); }), "\t\t<paths>\n\t\t</paths>\n");
  CPathEditorPtrT a = MakePath({Vec(0, 0), Vec(10, 0)});
  CPathEditorPtrT b = MakePath({Vec(0, 50), Vec(10, 50), Vec(20, 50)}, true);
  const std::string text = wz::test::CaptureWritten([&](std::FILE* f) { control->WritePaths(f, 0); });
  EXPECT_EQ(text, "<paths>\n" + wz::test::CaptureWritten([&](std::FILE* f) { a->WriteXml(f, 1); }) +
                      wz::test::CaptureWritten([&](std::FILE* f) { b->WriteXml(f, 1); }) + "</paths>\n");
  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + text));
  // Made without an owner, so loading and writing have to work with nobody to notify.
  q5::CPathEditorControlPtrT other(new q5::CPathEditorControl(nullptr));
  other->LoadPaths(*settings.GetFirstChildRef());
  ASSERT_EQ(other->GetPaths().size(), 2u);
  EXPECT_FALSE(other->GetPaths()[0]->IsCompleted());
  // Writing the loaded paths again has to give the same text, so ids, names, locks and handles
  // must all survive the trip.
  EXPECT_EQ(wz::test::CaptureWritten([&](std::FILE* f) { other->WritePaths(f, 0); }), text);
}

// Damaged path elements: loaded, measured, picked and drawn without a crash, a hang or a value
// that is not finite.
TEST_F(PathEditorControlTest, DamagedPathElements) {
  // Both coordinates wrap at 256, so the positions repeat: point 256 is (0, 0) again, like point
  // 0. The path runs over itself about 390 times, and the alternating line flag mixes straight and
  // curved segments.
  std::string many = "<paths><path id=\"3\" name=\"many\" lock=\"true\">";
  for (int i = 0; i < 100000; ++i)
    many += "<point x=\"" + std::to_string(i % 256) + "\" y=\"" + std::to_string((i * 7) % 256) +
            "\" line=\"" + std::to_string(i % 2) + "\"><first x=\"1\" y=\"2\"/><second x=\"3\" y=\"4\"/></point>";
  many += "</path></paths>";
  // One first element inside another, 5000 deep, with as many end tags, so the document is well
  // formed and only its depth is unusual.
  std::string deep = "<paths><path id=\"4\"><point x=\"5\" y=\"5\">";
  for (int i = 0; i < 5000; ++i) deep += "<first x=\"7\" y=\"7\">";
  for (int i = 0; i < 5000; ++i) deep += "</first>";
  deep += "</point><point x=\"50\" y=\"9\"/></path></paths>";
  struct Case {
    const char* name;
    std::string xml;
  } const cases[] = {
      {"missing handles", "<paths><path id=\"1\"><point x=\"10\" y=\"10\"/><point x=\"90\" y=\"40\" line=\"0\"/></path></paths>"},
      {"not numbers", "<paths><path id=\"x\" lock=\"maybe\"><point x=\"nan\" y=\"inf\"><first x=\"-nan\" y=\"1e999\"/><second x=\"\" y=\"q\"/></point><point x=\"NaN\" y=\"20\"/></path></paths>"},
      {"huge", "<paths><path lock=\"1\"><point x=\"3e38\" y=\"-3.4e38\"><first x=\"3.4e38\" y=\"3.4e38\"/><second x=\"-3.4e38\" y=\"1e38\"/></point><point x=\"-3e38\" y=\"3e38\" line=\"1\"/><point x=\"2147483648\" y=\"1e20\" line=\"99999999999\"/></path></paths>"},
      {"id at the top of the range", "<paths><path id=\"2147483647\"/><path id=\"99999999999\"><point x=\"1\" y=\"1\"/></path></paths>"},
      {"a hundred thousand points", many},
      {"deep nesting", deep},
      {"no paths at all", "<paths><!-- --></paths>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wz::core::CSettings settings;
    // The result is not checked, because a document may be refused. If no element comes out, the
    // control stays empty after RemoveAllPaths and the remaining calls run on it all the same.
    settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + c.xml);
    control->RemoveAllPaths();
    if (const wz::core::CSettingsGroup* element = settings.GetFirstChildRef()) control->LoadPaths(*element);
    for (const CPathEditorPtrT& path : control->GetPaths()) {
      // Finite is not enough: 3e38 and -3e38 both fit a float, but their difference, 6e38, is past
      // its limit of about 3.4e38. The coordinates must therefore also stay within
      // kCoordinateLimit.
      for (const CPath::CPathPoint& p : path->GetPath().GetPoints())
        for (const Vec& v : {p.GetPosition(), p.GetFirst().GetPosition(), p.GetSecond().GetPosition()})
          ASSERT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) &&
                      std::fabs(v.X) <= q5::CPathEditor::kCoordinateLimit &&
                      std::fabs(v.Y) <= q5::CPathEditor::kCoordinateLimit);
      const wz::misc::Rect<float> r = path->GetBoundingRect();
      EXPECT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height));
      EXPECT_TRUE(std::isfinite(path->GetPath().GetTotalLength()));
    }
    control->SetShowHandles(true);
    // The picks come before drawing, so the frame is drawn with the selection that the last of
    // them leaves.
    control->SelectAt(Vec(5, 5));
    control->SelectSegmentAt(Vec(30, 30), 7.0f);
    control->SelectAt(Vec(1, 1));
    Draw();
    const std::string text = wz::test::CaptureWritten([&](std::FILE* f) { control->WritePaths(f, 0); });
    // This searches the whole text, names included, so no path name in the cases may contain these
    // letters.
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
  }
}

}  // namespace
