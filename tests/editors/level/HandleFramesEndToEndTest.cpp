// Both handle frames in one widget tree on the offscreen device: a canvas owns a drawn box, the
// free-transform frame around it and a transformation widget. The canvas feeds the frame its
// mouse events as a select tool does and redraws the box from GetFrameRect and GetAngle on every
// report; the transformation widget gets its presses by dispatch and its moves and releases as
// broadcasts. After each drag the pictures are read back: outlines where the geometry puts them
// (within a pixel) and the box following the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/anim/TransformationWidget.h"
#include "tests/anim/TransformationTestSupport.h"
#include "tests/editors/level/EditorRig.h"

namespace {

using q5::CFreeTransformWidget;
using q5::CFreeTransformWidgetPtrT;
using wz::gui::CBaseWidget;
using wz::gui::CTransformationWidget;
using wz::misc::Vector;
using FV = Vector<float>;
using IV = Vector<int>;

constexpr std::uint32_t kBox = 0x000080u;      // the box: white tinted by (0, 0, 128)
constexpr std::uint32_t kOutline = 0xFFFFFFu;  // the frame's outline
constexpr std::uint32_t kPivot = 0x0000FFu;    // the frame's pivot picture
constexpr std::uint32_t kLines = 0xFFFF00u;    // the transformation widget's outline
constexpr std::uint32_t kDistortCursor = 0xFF00FFu;

// The canvas: records every action and makes the box follow the frame, as a select tool does.
class Canvas : public wz::test::Probe {
 public:
  Canvas() : Probe(L"canvas") {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override {
    actions.push_back(action);
    if (sender == frame.get()) FollowFrame();
  }
  void FollowFrame() {
    const wz::misc::Rect<float> r = frame->GetFrameRect();
    box->SetOffset(r.X, r.Y);
    box->SetSize(r.Width, r.Height);
    box->SetRotation(wz::misc::MatrixRotation(frame->GetAngle(), r.Width / 2, r.Height / 2));
  }

  wz::test::ProbePtr box;
  CFreeTransformWidgetPtrT frame;
  wz::gui::CTransformationWidgetPtrT transformation;
  std::vector<std::wstring> actions;
};

FV Turn(const FV& p, float a, const FV& about) { return p * wz::misc::MatrixRotation(a, about.X, about.Y); }

IV Rounded(const FV& p) { return IV(static_cast<int>(std::lround(p.X)), static_cast<int>(std::lround(p.Y))); }

class HandleFramesTest : public wz::test::EditorRig {
 protected:
  HandleFramesTest() : EditorRig(480, 320) {}
  void SetUp() override {
    EditorRig::SetUp();
    wz::test::AddTransformationPictures(*resources);
    canvas.reset(new Canvas());
    canvas->SetSize(480, 320);
    canvas->box.reset(new wz::test::Probe(L"box"));
    canvas->box->fill = true;
    canvas->box->SetColor(wz::graphics::Color(0, 0, 128, 255));
    canvas->box->AddFlags(CBaseWidget::FlagDrawFloatRect);
    canvas->AddWidget(canvas->box);
    canvas->frame.reset(new CFreeTransformWidget(L"pt", L"rot", L"piv"));
    canvas->AddWidget(canvas->frame);
    canvas->frame->SetFrame(FV(40, 60), FV(200, 100), 0.0f);
    canvas->frame->SetKeepRatio(false);
    canvas->FollowFrame();
    canvas->transformation.reset(new CTransformationWidget(L"tw"));
    ASSERT_TRUE(wz::test::LoadTransformation(*canvas->transformation, "look", "#255 255 255 0"));
    canvas->transformation->SetSize(480, 320);
    canvas->transformation->SetLocation(wz::misc::Location(wz::misc::Poly4FromRect(wz::misc::Rect<float>(330, 200, 120, 80))));
    canvas->transformation->PivotToCenter();
    canvas->AddWidget(canvas->transformation);
  }
  void TearDown() override {
    canvas.reset();
    EditorRig::TearDown();
  }

  void Draw() {
    Frame([&] { canvas->Draw(*renderer); });
  }
  // Whether a pixel within one of p has that colour.
  bool Near(const FV& p, std::uint32_t rgb) const {
    const IV c = Rounded(p);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (c.X + dx >= 0 && c.Y + dy >= 0 && c.X + dx < width && c.Y + dy < height && At(c.X + dx, c.Y + dy) == rgb)
          return true;
    return false;
  }
  // The outline through the corners (in order round the shape) at a quarter and three quarters of
  // each side, away from the handles on corners and middles.
  void ExpectOutline(const std::vector<FV>& corners, std::uint32_t rgb, const std::string& what) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const FV& a = corners[i];
      const FV& b = corners[(i + 1) % corners.size()];
      for (float t : {0.25f, 0.75f}) {
        const FV p = a + (b - a) * t;
        EXPECT_TRUE(Near(p, rgb)) << what << ": side " << i << " at " << t << " (" << p.X << ", " << p.Y << ")";
      }
    }
  }
  // The box's pixels: inside at the given places of the rectangle turned by angle about its centre.
  void ExpectBox(const wz::misc::Rect<float>& r, float angle, const std::string& what) {
    const FV centre(r.X + r.Width / 2, r.Y + r.Height / 2);
    for (const FV& uv : {FV(0.35f, 0.5f), FV(0.15f, 0.2f), FV(0.85f, 0.2f), FV(0.85f, 0.8f), FV(0.15f, 0.8f)}) {
      const IV p = Rounded(Turn(FV(r.X + uv.X * r.Width, r.Y + uv.Y * r.Height), angle, centre));
      EXPECT_EQ(At(p.X, p.Y), kBox) << what << " inside at " << uv.X << "," << uv.Y;
    }
    for (const FV& uv : {FV(0.5f, -0.12f), FV(1.08f, 0.5f), FV(0.5f, 1.12f), FV(-0.06f, 0.5f)}) {
      const IV p = Rounded(Turn(FV(r.X + uv.X * r.Width, r.Y + uv.Y * r.Height), angle, centre));
      EXPECT_EQ(At(p.X, p.Y), 0u) << what << " outside at " << uv.X << "," << uv.Y;
    }
  }
  static std::vector<FV> Corners(const wz::misc::Rect<float>& r, float angle) {
    const FV centre(r.X + r.Width / 2, r.Y + r.Height / 2);
    return {Turn(FV(r.X, r.Y), angle, centre), Turn(FV(r.X + r.Width, r.Y), angle, centre),
            Turn(FV(r.X + r.Width, r.Y + r.Height), angle, centre), Turn(FV(r.X, r.Y + r.Height), angle, centre)};
  }

  boost::intrusive_ptr<Canvas> canvas;
};

TEST_F(HandleFramesTest, DragsRedrawTheOutlinesAndTheBoxWhereTheGeometrySays) {
  CFreeTransformWidget& frame = *canvas->frame;
  const std::vector<FV> quad = {FV(330, 200), FV(450, 200), FV(450, 280), FV(330, 280)};
  Draw();
  ExpectOutline(Corners(wz::misc::Rect<float>(40, 60, 200, 100), 0), kOutline, "frame at the start");
  ExpectBox(wz::misc::Rect<float>(40, 60, 200, 100), 0, "box at the start");
  ExpectOutline(quad, kLines, "transformation at the start");

  // Corner 7 by (+40, 0): along the diagonal to (272, 176), the ratio kept.
  frame.OnMouseDown(IV(240, 160), CBaseWidget::LeftButton, 0, false);
  frame.OnMouseMove(IV(260, 160), 0, false);
  frame.OnMouseMove(IV(280, 160), 0, false);
  frame.OnMouseUp(IV(280, 160), CBaseWidget::LeftButton, 0, false);
  const wz::misc::Rect<float> grown(40, 60, 232, 116);
  const wz::misc::Rect<float> r = frame.GetFrameRect();
  EXPECT_NEAR(r.Width, grown.Width, 0.01f);
  EXPECT_NEAR(r.Height, grown.Height, 0.01f);
  Draw();
  ExpectOutline(Corners(grown, 0), kOutline, "frame after the resize");
  ExpectBox(grown, 0, "box after the resize");

  // Rotation handle 5 Control-dragged 0.6 rad about the pivot (the centre): two whole steps.
  const FV pivot(156, 118);
  const IV press(276, 56);  // beyond the top-right corner (272, 60)
  ASSERT_TRUE(frame.OnMouseDown(press, CBaseWidget::LeftButton, CBaseWidget::ControlPressed, false));
  const FV start = frame.GetOffset() + frame.GetRotationHandle(1)->GetOffset();
  const IV to = press + Rounded(Turn(start, 0.6f, pivot) - start);
  frame.OnMouseMove(press + (to - press) / 2, CBaseWidget::ControlPressed, false);
  frame.OnMouseMove(to, CBaseWidget::ControlPressed, false);
  frame.OnMouseUp(to, CBaseWidget::LeftButton, CBaseWidget::ControlPressed, false);
  const float turned = 2 * CFreeTransformWidget::kRotationStep;
  EXPECT_NEAR(frame.GetAngle(), turned, 1e-5f);
  Draw();
  ExpectOutline(Corners(grown, turned), kOutline, "frame after the rotation");
  ExpectBox(grown, turned, "box after the rotation");

  // The pivot moved by (+20, +10): its picture follows, nothing is reported, the box stays.
  const std::size_t reported = canvas->actions.size();
  ASSERT_TRUE(frame.OnMouseDown(Rounded(pivot), CBaseWidget::LeftButton, 0, false));
  frame.OnMouseMove(Rounded(pivot) + IV(20, 10), 0, false);
  frame.OnMouseUp(Rounded(pivot) + IV(20, 10), CBaseWidget::LeftButton, 0, false);
  EXPECT_EQ(canvas->actions.size(), reported);
  Draw();
  EXPECT_TRUE(Near(pivot + FV(20, 10), kPivot));
  EXPECT_FALSE(Near(pivot, kPivot));
  ExpectBox(grown, turned, "box after the pivot move");

  // The transformation widget's corner 4 Control-dragged by (+12, +12): only that corner moves.
  canvas->actions.clear();
  const int control = CBaseWidget::ControlPressed;
  ASSERT_TRUE(canvas->OnMouseDown(IV(450, 280), CBaseWidget::LeftButton, control, false));
  canvas->OnMouseMove(IV(456, 286), control, true);
  canvas->OnMouseMove(IV(462, 292), control, true);
  Draw();
  const std::vector<FV> distorted = {FV(330, 200), FV(450, 200), FV(462, 292), FV(330, 280)};
  ExpectOutline(distorted, kLines, "transformation after the distortion");
  EXPECT_FALSE(Near(FV(450, 260), kLines)) << "the old right side is gone";
  EXPECT_TRUE(Near(FV(462, 292), kDistortCursor)) << "the distort cursor at the pointer";
  canvas->OnMouseUp(IV(462, 292), CBaseWidget::LeftButton, control, true);
  EXPECT_EQ(canvas->actions, (std::vector<std::wstring>{L"changed", L"changed", L"transform_ended"}));
  // The frame and its box were not touched by the other widget.
  ExpectBox(grown, turned, "box at the end");
}

}  // namespace
