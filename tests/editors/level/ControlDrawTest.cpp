// What the controls draw, read back from the offscreen device: brick pictures scaled by shape,
// the white selection outlines (box, triangle, octagon), the state icons from the right along the
// bottom of the brick picture, the light's yellow circle and white box, the group's icon, and a
// control whose picture or size is empty: its outline only, no light reached with a singular
// inverse. The lights get the picture's inverse transform.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/level/objects/ControlDrawing.h"
#include "framework/graphics/Image.h"
#include "tests/editors/level/ControlRig.h"

namespace {

using q5::CBrickTemplate;
using q5::le::CBrickControl;
using q5::le::CImageControl;
using q5::le::CLightControl;
using q5::le::LightControlsT;
using wz::test::kBrickLow;
using wz::test::kIconColors;
using wz::test::kPicture;
using wz::test::kWhite;
using wz::test::kYellow;
using Vec = wz::misc::Vector<float>;
typedef boost::intrusive_ptr<CBrickControl> BrickPtr;

// A level light that records what each lighting pass hands it.
class RecordingLight : public q5::CDirectionalLight {
 public:
  // Lights nothing and leaves the accumulator as it is; it only copies its arguments. The channel
  // sum is taken at the moment of the call, and -1 marks a pass without an accumulator, which a
  // sum of 0 could not.
  void Illuminate(wz::graphics::CRenderer*, const wz::graphics::CImage&, const wz::misc::Matrix<float>& transform,
                  float strength, const wz::graphics::CAnimatedTexture*,
                  q5::LightAccumulator* accumulator) const override {
    transforms.push_back(transform);
    strengths.push_back(strength);
    accumulated.push_back(accumulator ? accumulator->r + accumulator->g + accumulator->b : -1);
  }
  // Mutable because Illuminate is const and still has to record.
  mutable std::vector<wz::misc::Matrix<float>> transforms;
  mutable std::vector<float> strengths;
  mutable std::vector<int> accumulated;
};

class ControlDrawTest : public wz::test::ControlRig {
 protected:
  // The brick is counted by reference, so each test drops it simply by leaving scope.
  BrickPtr MakeBrick(int shape, Vec pos, Vec size) {
    return BrickPtr(new CBrickControl(nullptr, BrickRecord(Template(shape, 3), pos, size), control.get()));
  }
  // Draws one control in a frame of its own. Each frame starts without the picture before it,
  // which is why tests can redraw a changed control and expect a colour to be gone.
  void Draw(q5::le::CControl& c, const q5::CLight* light = nullptr, const LightControlsT& lights = {}) {
    Frame([&] { c.Draw(*renderer, lights, light); });
  }
  // Pixels of that colour in the rectangle [x0, x1) x [y0, y1).
  int Count(std::uint32_t rgb, int x0, int y0, int x1, int y1) const {
    // Counts exact colour matches only, so a blended edge pixel is not counted.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == rgb ? 1 : 0;
    return n;
  }
  int CountAll(std::uint32_t rgb) const { return Count(rgb, 0, 0, width, height); }
};

TEST_F(ControlDrawTest, BrickPicturesScaleByShape) {
  // A rectangle scales each axis by itself, while a circle and a triangle use the width for both.
  // At width 100 the factor is 2, so the 26 pixel height becomes 52 even for the circle that is
  // 100 high.
  struct Case {
    const char* name;
    int shape;
    Vec size;
    int pictureWidth, pictureHeight;  // the 50 x 26 picture, scaled
  } const cases[] = {
      {"rectangle (w/50, h/26)", CBrickTemplate::ShapeRectangle, Vec(100, 52), 100, 52},
      {"rectangle stretched", CBrickTemplate::ShapeRectangle, Vec(50, 52), 50, 52},
      {"circle (w/50, w/50)", CBrickTemplate::ShapeCircle, Vec(100, 100), 100, 52},
      {"triangle (w/50, w/50)", CBrickTemplate::ShapeTriangle, Vec(100, 0), 100, 52},
  };
  for (const Case& c : cases) {
    BrickPtr brick = MakeBrick(c.shape, Vec(128, 128), c.size);
    // One hit point selects the low-health picture, whose colour is the one counted below.
    brick->SetHp(1);
    Draw(*brick);
    const Vec topLeft = brick->GetPosition() - brick->GetHalfSize();
    // Rounded because half of a triangle's height need not be a whole number.
    const int x = static_cast<int>(std::lround(topLeft.X));
    const int y = static_cast<int>(std::lround(topLeft.Y));
    // The two counts work together: the rectangle is filled completely, and no pixel of the
    // picture lies outside it.
    EXPECT_EQ(CountAll(kBrickLow), c.pictureWidth * c.pictureHeight) << c.name;
    EXPECT_EQ(Count(kBrickLow, x, y, x + c.pictureWidth, y + c.pictureHeight), c.pictureWidth * c.pictureHeight)
        << c.name;
  }
}

TEST_F(ControlDrawTest, SelectedControlsDrawWhiteOutlines) {
  struct Case {
    const char* name;
    int shape;
    Vec size;
    // Offsets from the shape's top-left corner. The triangle and the circle are given a height of
    // 0, yet their points reach down to y 51 and y 30, because their height follows from the
    // width.
    std::vector<Vec> onOutline;  // local points
  } const cases[] = {
      {"rectangle", CBrickTemplate::ShapeRectangle, Vec(60, 30), {Vec(30, 0), Vec(59, 15), Vec(30, 29), Vec(0, 15)}},
      {"triangle", CBrickTemplate::ShapeTriangle, Vec(60, 0), {Vec(30, 1), Vec(30, 51), Vec(15, 26)}},
      {"circle as an octagon", CBrickTemplate::ShapeCircle, Vec(60, 0), {Vec(0, 30), Vec(30, 0), Vec(59, 30)}},
  };
  for (const Case& c : cases) {
    BrickPtr brick = MakeBrick(c.shape, Vec(128, 128), c.size);
    // The unselected control is drawn first to show that nothing else in its picture is white.
    Draw(*brick);
    EXPECT_EQ(CountAll(kWhite), 0) << c.name << ": not selected";
    brick->SetSelected(true);
    Draw(*brick);
    const Vec topLeft = brick->GetPosition() - brick->GetHalfSize();
    for (const Vec& p : c.onOutline) {
      const int x = static_cast<int>(std::floor(topLeft.X + p.X));
      const int y = static_cast<int>(std::floor(topLeft.Y + p.Y));
      // A 3 x 3 neighbourhood is searched, since a drawn line may land one pixel beside the
      // computed point.
      EXPECT_GT(Count(kWhite, x - 1, y - 1, x + 2, y + 2), 0) << c.name << " at " << p.X << " " << p.Y;
    }
    EXPECT_EQ(Count(kWhite, static_cast<int>(brick->GetPosition().X) - 3, static_cast<int>(brick->GetPosition().Y) - 3,
                    static_cast<int>(brick->GetPosition().X) + 3, static_cast<int>(brick->GetPosition().Y) + 3),
              0)
        << c.name << ": only the outline";
  }
}

TEST_F(ControlDrawTest, StateIconsRunFromTheRightAlongTheBottom) {
  BrickPtr brick = MakeBrick(CBrickTemplate::ShapeRectangle, Vec(125, 113), Vec(50, 26));  // picture at 100..150, 100..126
  // This and the next four settings give the brick its low picture and switch on four icons:
  // dynamic state, not needed to win, a bonus and a script.
  brick->SetHp(1);
  brick->GetData().PhysicalState = CBrickTemplate::PhysicalDynamic;
  brick->GetData().Flags = q5::le::kBrickNotNeedToWin;
  brick->GetData().bonuses[L"barrier"] = 100.0f;
  brick->SetScript(0, "hit()");
  Draw(*brick);
  for (int i = 0; i < 4; ++i) {
    // Each icon is 10 wide and 8 high, 80 pixels. Icon 0 spans 140 to 150 and icon 3 spans 110 to
    // 120, on the rows 118 to 126 at the bottom of the picture. The second count rules out another
    // copy elsewhere.
    const int right = 150 - 10 * i;
    EXPECT_EQ(Count(kIconColors[i], right - 10, 118, right, 126), 80) << "icon " << i << " spans " << right - 10
                                                                         << ".." << right;
    EXPECT_EQ(CountAll(kIconColors[i]), 80) << "icon " << i;
  }
  EXPECT_EQ(Count(kBrickLow, 100, 100, 150, 118), 50 * 18) << "the picture above the icons";

  // Without script and bonus the other two icons close up to the right instead of keeping their
  // old places.
  brick->SetScript(0, "");
  brick->GetData().bonuses.clear();
  Draw(*brick);
  EXPECT_EQ(Count(kIconColors[2], 140, 118, 150, 126), 80) << "not-need moves to the right edge";
  EXPECT_EQ(Count(kIconColors[3], 130, 118, 140, 126), 80);

  // The switch is static and affects every brick, so it must be turned on again before the test
  // ends or later tests would find no icons.
  CBrickControl::SetShowIcons(false);
  Draw(*brick);
  EXPECT_EQ(CountAll(kIconColors[2]) + CountAll(kIconColors[3]), 0) << "icons hidden";
  CBrickControl::SetShowIcons(true);
}

TEST_F(ControlDrawTest, ALightIsAYellowCircleAndAWhiteBoxWhenSelected) {
  // The size of 40 would reach from 80 to 120; the circle has a fixed radius of 7.5 instead, so
  // its edges lie near 92.5 and 107.5.
  q5::le::Light record = Placed<q5::le::Light>(L"light", Vec(100, 100), Vec(40, 40));
  CLightControl light(nullptr, record, control.get());
  Draw(light);
  EXPECT_GT(CountAll(kYellow), 20);
  EXPECT_GT(Count(kYellow, 106, 98, 109, 103), 0) << "radius 7.5 to the right";
  EXPECT_GT(Count(kYellow, 91, 98, 94, 103), 0) << "and to the left";
  EXPECT_EQ(Count(kYellow, 96, 96, 104, 104), 0) << "a ring, not a disc";
  EXPECT_EQ(Count(kYellow, 80, 80, 90, 90), 0) << "the record's size plays no part";
  EXPECT_EQ(CountAll(kWhite), 0);
  light.SetSelected(true);
  Draw(light);
  EXPECT_GT(Count(kWhite, 92, 92, 108, 94), 5) << "top side at y 92.5";
}

TEST_F(ControlDrawTest, AGroupDrawsItsIconInItsColour) {
  resources->AddTexture("gui_object_group", 24, 20, 0xFF00FF00u);
  // The record has no size, so the icon shows at its own 24 x 20 around the position: from 88 to
  // 112 across and from 90 to 110 down.
  q5::le::CGroupControl group(nullptr,
                              Placed<q5::le::LevelObject<q5::le::CControlState>>(L"g", Vec(100, 100), Vec(0, 0)),
                              control.get());
  Draw(group);
  EXPECT_EQ(Count(0x00FF00u, 88, 90, 112, 110), 24 * 20);
  group.SetColor(wz::graphics::Color(255, 0, 0, 255));
  Draw(group);
  EXPECT_EQ(Count(0x00FF00u, 88, 90, 112, 110), 0) << "the green channel multiplied by 0";
}

TEST_F(ControlDrawTest, PicturesAreLitWithTheirInverseAndEmptyOnesShowTheirOutlineOnly) {
  RecordingLight light;
  q5::le::Image record = Placed<q5::le::Image>(L"img", Vec(100, 100), Vec(40, 20));
  record.imageId = L"pic";
  CImageControl image(nullptr, record, control.get());
  // Turned, so that the inverse passed to the light has to undo a rotation as well as the scaling
  // and the move.
  image.SetAngle(0.3f);
  q5::le::Light lightRecord = Placed<q5::le::Light>(L"l", Vec(100, 100), Vec(15, 15));
  LightControlsT lights{new CLightControl(nullptr, lightRecord, control.get())};
  Draw(image, &light, lights);
  // The full area is 40 x 20 = 800 pixels; the lower limit leaves room for the slanted edges.
  EXPECT_GT(CountAll(kPicture), 700);
  ASSERT_EQ(light.transforms.size(), 1u);
  EXPECT_EQ(light.strengths[0], 1.0f);
  EXPECT_EQ(light.accumulated[0], 0) << "the level light comes first, on a fresh sum";
  // The control's pivot is the picture's centre; its top-left corner the picture's origin.
  const Vec centre = image.GetPosition() * light.transforms[0];
  EXPECT_NEAR(centre.X, 10.0f, 1e-3f);
  EXPECT_NEAR(centre.Y, 5.0f, 1e-3f);
  const Vec corner = image.GetCorners().Point(0) * light.transforms[0];
  EXPECT_NEAR(corner.X, 0.0f, 1e-3f);
  EXPECT_NEAR(corner.Y, 0.0f, 1e-3f);

  struct Case {
    const char* name;
    const wchar_t* imageId;
    Vec size;
  } const cases[] = {
      {"no picture", L"missing", Vec(40, 20)},
      {"no width", L"pic", Vec(0, 20)},
      {"no height", L"pic", Vec(40, 0)},
  };
  // A width or height of 0 gives a scale of 0, and such a matrix has no inverse, so no light may
  // be called at all. The control is selected, which leaves the outline as the one thing to see.
  for (const Case& c : cases) {
    RecordingLight recorder;
    q5::le::Image empty = Placed<q5::le::Image>(L"img", Vec(100, 100), c.size);
    empty.imageId = c.imageId;
    // Hides the fixture's member of the same name, hence the explicit this.
    CImageControl control(nullptr, empty, this->control.get());
    control.SetSelected(true);
    Draw(control, &recorder, lights);
    EXPECT_TRUE(recorder.transforms.empty()) << c.name;
    EXPECT_EQ(CountAll(kPicture), 0) << c.name;
    // Checked only where both sides are above 0: a 40 x 20 box has an outline of about 120 pixels,
    // while a box without width or height has no full one to count.
    if (c.size.X > 0 && c.size.Y > 0) {
      EXPECT_GT(CountAll(kWhite), 100) << c.name << ": the outline";
    }
  }

  // A special object with a missing picture follows the same rule, and its 40 x 40 outline has
  // about 160 pixels.
  q5::le::CSpecialObject special = Placed<q5::le::CSpecialObject>(L"hole", Vec(100, 100), Vec(40, 40));
  special.imageId = L"missing";
  q5::le::CSpecialObjectControl hole(nullptr, special, control.get());
  hole.SetSelected(true);
  RecordingLight recorder;
  Draw(hole, &recorder, lights);
  EXPECT_TRUE(recorder.transforms.empty());
  EXPECT_GT(CountAll(kWhite), 100);
}

}  // namespace
