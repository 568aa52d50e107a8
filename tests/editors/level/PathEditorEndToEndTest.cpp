// The path-editor control in a widget tree, as a canvas uses it: four left clicks and a right
// click draw a closed path, then a point and a handle are dragged. The paths go atomically to a
// file (a declaration, then the paths element) whose text is checked byte for byte; a second control loads that file and draws the same
// pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "platform/os/AtomicFileWriter.h"
#include "tests/editors/level/PathEditorRig.h"

namespace {

using q5::CPath;
using wz::gui::CBaseWidget;
using IV = wz::misc::Vector<int>;
using Vec = CPath::Vec;

// Draws paths with the left button until the right one finishes the path; then the left button
// drags points and handles.
class PathCanvas : public wz::test::Probe {
 public:
  // With the canvas as its owner, the control sends its on_select_path_point action here, where
  // OnChildAction counts it.
  PathCanvas() : Probe(L"canvas") { control.reset(new q5::CPathEditorControl(this)); }
  // There are two modes and no way back to the first. While drawing, left adds a point and right
  // closes the path, turns the handles on and switches to editing, whatever FinishPath returned.
  // While editing, left starts a drag. Other buttons are taken without effect.
  bool OnMouseDown(const IV& pos, int button, int, bool) override {
    const Vec p(static_cast<float>(pos.X), static_cast<float>(pos.Y));
    if (!editing) {
      if (button == CBaseWidget::LeftButton) {
        control->AddPointAt(p);
      } else if (button == CBaseWidget::RightButton) {
        control->FinishPath(true);
        control->SetShowHandles(true);
        editing = true;
      }
      return true;
    }
    if (button == CBaseWidget::LeftButton) control->BeginDrag(p);
    return true;
  }
  bool OnMouseMove(const IV& pos, int, bool) override {
    // Passed on without a check, as the control ignores moves while no drag is open.
    control->Drag(Vec(static_cast<float>(pos.X), static_cast<float>(pos.Y)));
    return true;
  }
  bool OnMouseUp(const IV&, int, int, bool) override {
    control->EndDrag();
    return true;
  }
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    // The control's own action comes with a null sender; the same action from a child widget would
    // not be counted.
    if (action == L"on_select_path_point" && !sender) ++selections;
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override { control->Draw(renderer); }

  q5::CPathEditorControlPtrT control;
  bool editing = false;
  int selections = 0;
};

class PathEditorEndToEndTest : public wz::test::PathEditorRig {
 protected:
  void SetUp() override {
    PathEditorRig::SetUp();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/wz-paths-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    std::error_code ignored;
    // With the error_code overload a failed removal does not throw, so the base teardown still
    // runs.
    std::filesystem::remove_all(folder, ignored);
    PathEditorRig::TearDown();
  }
  // Pixels go row by row, (x, y) at y * width + x, so two pictures compare as vectors. At reads
  // this same frame until the next one is drawn.
  std::vector<std::uint32_t> Picture(wz::gui::CWidget& root) {
    Frame([&] { root.Draw(*renderer); });
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(At(x, y));
    return pixels;
  }
  static void Click(PathCanvas& canvas, IV at, int button) {
    canvas.OnMouseDown(at, button, 0, false);
    canvas.OnMouseUp(at, button, 0, false);
  }
  static void DragFrom(PathCanvas& canvas, IV from, IV to) {
    canvas.OnMouseDown(from, CBaseWidget::LeftButton, 0, false);
    // A stop halfway, at (141, 45) for a drag from (136, 40) to (146, 50), so that a shift added
    // up wrongly over several moves would show at the end.
    canvas.OnMouseMove(from + (to - from) / 2, 0, false);
    canvas.OnMouseMove(to, 0, false);
    canvas.OnMouseUp(to, CBaseWidget::LeftButton, 0, false);
  }

  std::filesystem::path folder;
};

TEST_F(PathEditorEndToEndTest, DrawEditSaveLoadAndDrawTheSame) {
  wz::test::ProbePtr root(new wz::test::Probe(L"root"));
  boost::intrusive_ptr<PathCanvas> canvas(new PathCanvas());
  canvas->SetSize(256, 256);
  root->AddWidget(canvas);

  for (IV p : {IV(40, 40), IV(136, 40), IV(136, 168), IV(40, 168)}) Click(*canvas, p, CBaseWidget::LeftButton);
  // Where the right click lands does not matter: it finishes the path and adds no point.
  Click(*canvas, IV(200, 200), CBaseWidget::RightButton);
  ASSERT_EQ(canvas->control->GetPaths().size(), 1u);
  const q5::CPathEditorPtrT path = canvas->control->GetPaths()[0];
  EXPECT_TRUE(path->GetPath().IsLock());
  DragFrom(*canvas, IV(136, 40), IV(146, 50));  // point 1 with its handles
  // The drag before took this handle from (136, 80) to (146, 90), so that is where the press has
  // to be.
  DragFrom(*canvas, IV(146, 90), IV(166, 90));  // then its second handle alone
  EXPECT_EQ(canvas->selections, 6) << "four points added and two picked";

  // Handles 40 units toward the neighbours as each point came, then the two drags.
  const std::string id = std::to_string(path->GetPath().GetId());
  auto point = [](const char* p, const char* first, const char* second) {
    return std::string("\t\t<point ") + p + " line=\"0\" >\n\t\t\t<first " + first + "/>\n\t\t\t<second " +
           second + "/>\n\t\t</point>\n";
  };
  // Moving point 1 left its neighbours' handles alone: the first handle of point 2 is still (136,
  // 128), 40 units from (136, 168) toward the place where point 1 was drawn, (136, 40).
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<paths>\n"
      "\t<path  id=\"" + id + "\"  name=\"Path " + id + "\"  lock=\"true\"  even_distribution=\"false\" >\n" +
      point(" x=\"40\"  y=\"40\" ", " x=\"40\"  y=\"80\" ", " x=\"80\"  y=\"40\" ") +
      point(" x=\"146\"  y=\"50\" ", " x=\"106\"  y=\"50\" ", " x=\"166\"  y=\"90\" ") +
      point(" x=\"136\"  y=\"168\" ", " x=\"136\"  y=\"128\" ", " x=\"96\"  y=\"168\" ") +
      point(" x=\"40\"  y=\"168\" ", " x=\"80\"  y=\"168\" ", " x=\"40\"  y=\"128\" ") +
      "\t</path>\n"
      "</paths>\n";

  const std::filesystem::path file = folder / "paths.xml";
  {
    // WritePaths gives just the element, so the declaration is put in front here.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                             wz::test::CaptureWritten([&](std::FILE* f) { canvas->control->WritePaths(f, 0); });
    wz::os::CAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(file.string()));
    ASSERT_TRUE(writer.Write(text.data(), text.size()));
    // The block ends the writer's life before the file is read back and the folder's entries are
    // counted.
    ASSERT_TRUE(writer.Commit());
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "no temporary left beside the file";

  // The loaded canvas will have no selection and has not turned its handles on. A point still
  // selected here would show its handles, and the two pictures would differ.
  canvas->control->ClearSelection();
  const std::vector<std::uint32_t> drawn = Picture(*root);
  for (const Vec& p : {Vec(40, 40), Vec(146, 50), Vec(136, 168), Vec(40, 168)})
    EXPECT_EQ(At(static_cast<int>(p.X) - 3, static_cast<int>(p.Y) - 3), wz::test::kPathMarker) << p.X << "," << p.Y;
  // Points 2 and 3 and the handles between them, (96, 168) and (80, 168), all have y = 168, so
  // this curve is a straight row of pixels through (90, 168).
  EXPECT_EQ(At(90, 168), wz::test::kPathLine) << "the curve from point 2 to point 3";

  wz::test::ProbePtr root2(new wz::test::Probe(L"root"));
  boost::intrusive_ptr<PathCanvas> loaded(new PathCanvas());
  loaded->SetSize(256, 256);
  root2->AddWidget(loaded);
  wz::core::CSettings settings;
  ASSERT_TRUE(settings.LoadXml(file.wstring()));
  // An ASSERT, since it ends the test before the next line would dereference a null pointer.
  ASSERT_NE(settings.GetFirstChildRef(), nullptr);
  loaded->control->LoadPaths(*settings.GetFirstChildRef());
  ASSERT_EQ(loaded->control->GetPaths().size(), 1u);
  EXPECT_EQ(Picture(*root2), drawn);
}

}  // namespace
