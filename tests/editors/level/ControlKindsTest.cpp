// The five control kinds' own rules: bricks (pivot of triangles, hit points and their picture,
// score and light coefficient limits, which bricks snap, the state icons shown), lights (fixed size,
// the record keeps its size and angle), groups (members turned, moved and tinted with the group,
// added once, put at their time-0 state, bricks made static; the icon's size or 30 x 30) and
// special objects (picture and particles of the template's ids).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/AppHelpers.h"
#include "framework/core/Settings.h"
#include "tests/editors/level/ControlRig.h"

namespace {

using q5::CBrickTemplate;
using q5::le::CBrickControl;
using q5::le::CControlState;
using q5::le::CGroupControl;
using q5::le::CImageControl;
using q5::le::CLightControl;
using q5::le::CSpecialObjectControl;
using q5::le::LevelObject;
using wz::graphics::Color;
using Vec = wz::misc::Vector<float>;
typedef boost::intrusive_ptr<CBrickControl> BrickPtr;
typedef boost::intrusive_ptr<CGroupControl> GroupPtr;
typedef boost::intrusive_ptr<CImageControl> ImagePtr;

class ControlKindsTest : public wz::test::ControlRig {
 protected:
  // A null template is allowed and gives a brick without one, which several tests use to see the
  // behaviour with no template limits or pictures.
  BrickPtr MakeBrick(const q5::CBrickTemplatePtrT& t, Vec pos = Vec(100, 100), Vec size = Vec(50, 26)) {
    return BrickPtr(new CBrickControl(nullptr, BrickRecord(t, pos, size), control.get()));
  }
  // The record is given a zero size on purpose, because the group replaces it with its icon's size
  // or the 30 x 30 default.
  GroupPtr MakeGroup(Vec pos = Vec(100, 100)) {
    return GroupPtr(new CGroupControl(nullptr, Placed<LevelObject<CControlState>>(L"group", pos, Vec(0, 0)),
                                      control.get()));
  }
  ImagePtr MakeImage(Vec pos, Vec size = Vec(20, 10)) {
    q5::le::Image record = Placed<q5::le::Image>(L"img", pos, size);
    record.imageId = L"pic";
    return ImagePtr(new CImageControl(nullptr, record, control.get()));
  }
  // Rotations and square roots leave rounding errors, so positions are compared within a
  // thousandth instead of exactly.
  static void ExpectNear(const Vec& a, const Vec& b, const std::string& what) {
    EXPECT_NEAR(a.X, b.X, 1e-3f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-3f) << what;
  }
};

TEST_F(ControlKindsTest, ATrianglePivotsTwoThirdsOfItsHeightBelowTheTop) {
  BrickPtr triangle = MakeBrick(Template(CBrickTemplate::ShapeTriangle, 1), Vec(100, 100), Vec(60, 30));
  // The record's rule makes a triangle equilateral: 60 wide, 51.962 high.
  ExpectNear(triangle->GetSize(), Vec(60.0f, 60.0f * std::sqrt(3.0f) / 2.0f), "size");
  // The pivot lies at half the width and at the height divided by 1.5, so for a height of 51.962
  // it is 34.641 below the top.
  ExpectNear(triangle->GetHalfSize(), Vec(30.0f, triangle->GetSize().Y / 1.5f), "pivot");
  // The top left corner is the position minus the pivot: 100 - 30 = 70 across and 100 - 34.641 =
  // 65.359 down.
  ExpectNear(triangle->GetCorners().Point(0), Vec(70.0f, 100.0f - triangle->GetSize().Y * 2.0f / 3.0f), "top left");
  EXPECT_TRUE(triangle->KeepsAspectRatio());

  // The test keeps its own pointer to the template the brick uses, so that it can change the shape
  // under an existing brick.
  const q5::CBrickTemplatePtrT shared = Template(CBrickTemplate::ShapeRectangle, 1);
  BrickPtr rectangle = MakeBrick(shared, Vec(100, 100), Vec(60, 30));
  ExpectNear(rectangle->GetHalfSize(), Vec(30, 15), "rectangle pivot");
  // A template turned into a triangle meanwhile: the brick keeps its size, its pivot moves.
  shared->SetShape(CBrickTemplate::ShapeTriangle);
  ExpectNear(rectangle->GetSize(), Vec(60, 30), "size kept");
  // The pivot follows the template's present shape while the height stays 30, so it moves from 30
  // / 2 = 15 to 30 / 1.5 = 20.
  ExpectNear(rectangle->GetHalfSize(), Vec(30, 20), "a (60, 30) triangle pivots at (30, 20)");
  // The shape is put back first because the aspect ratio rule also depends on the template's
  // present shape.
  shared->SetShape(CBrickTemplate::ShapeRectangle);
  EXPECT_FALSE(rectangle->KeepsAspectRatio());
  EXPECT_FALSE(MakeBrick(nullptr)->KeepsAspectRatio());
}

TEST_F(ControlKindsTest, HitPointsStayWithinTheTemplateAndChooseThePicture) {
  // With a template of at most 5 points, values are held within 1 to 5, so 0 is stored as 1 and 9
  // as 5. Without a template there is no limit and 0 and 9 stay. The picture is the one of the
  // highest step not above the stored value: 2 still uses step 1, 3 uses step 3.
  struct Case {
    bool withTemplate;
    int hp;
    int stored;
    std::uint32_t picture;  // 0: none
  } const cases[] = {
      {true, 0, 1, wz::test::kBrickLow},  {true, 9, 5, wz::test::kBrickHigh}, {true, 2, 2, wz::test::kBrickLow},
      {true, 3, 3, wz::test::kBrickHigh}, {false, 0, 0, 0},                     {false, 9, 9, 0},
  };
  for (const Case& c : cases) {
    BrickPtr brick = MakeBrick(c.withTemplate ? Template(CBrickTemplate::ShapeRectangle, 5) : nullptr);
    brick->SetHp(c.hp);
    EXPECT_EQ(brick->GetData().Hp, c.stored) << c.hp;
    const wz::graphics::CImage* image = brick->GetImage();
    if (!c.picture) {
      EXPECT_EQ(image, nullptr) << c.hp;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.hp;
    // The colour constant serves here only to tell the two pictures apart; what is compared is the
    // texture the manager holds under that name.
    const std::wstring expected = c.picture == wz::test::kBrickLow ? L"brick_low" : L"brick_high";
    EXPECT_EQ(image->GetTexture(), resources->manager->GetTexture(expected)) << c.hp;
  }

  BrickPtr brick = MakeBrick(Template(CBrickTemplate::ShapeRectangle, 5));
  // Scores have a lower limit of 0; a negative one is raised to it.
  const struct {
    int score;
    int stored;
  } scores[] = {{-5, 0}, {0, 0}, {40, 40}};
  for (const auto& s : scores) {
    brick->SetScore(s.score);
    EXPECT_EQ(brick->GetData().Score, s.stored) << s.score;
  }
  // The light coefficient is held within 0 to 1, both ends included.
  const struct {
    float k;
    float stored;
  } factors[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}};
  for (const auto& f : factors) {
    brick->SetLightK(f.k);
    EXPECT_EQ(brick->GetData().LightK, f.stored) << f.k;
  }
  brick->SetScript(1, "x = 1");
  EXPECT_EQ(brick->GetScript(1), "x = 1");
  // Index 3 is beyond the scripts a brick holds: the write is dropped, and reading it back gives
  // an empty text instead of failing.
  brick->SetScript(3, "ignored");
  EXPECT_EQ(brick->GetScript(3), "");
}

TEST_F(ControlKindsTest, OnlyStaticBricksOutsideGroupsSnap) {
  BrickPtr brick = MakeBrick(Template(CBrickTemplate::ShapeRectangle, 1));
  brick->SetPhysicalState(CBrickTemplate::PhysicalRestrainMovement);
  EXPECT_FALSE(brick->IsAnimatable());
  // SetSnap refuses silently when the brick is not animatable, so callers have to ask IsSnap to
  // learn the outcome.
  brick->SetSnap(true);
  EXPECT_FALSE(brick->IsSnap());
  brick->SetPhysicalState(CBrickTemplate::PhysicalStatic);
  EXPECT_TRUE(brick->IsAnimatable());
  brick->SetSnap(true);
  EXPECT_TRUE(brick->IsSnap());
  // Leaving the static state also clears a snap that is already set, so the flag cannot outlast
  // the condition that allowed it.
  brick->SetPhysicalState(CBrickTemplate::PhysicalDynamic);
  EXPECT_FALSE(brick->IsSnap()) << "a brick that moves by physics stops snapping";

  GroupPtr group = MakeGroup();
  BrickPtr member = MakeBrick(Template(CBrickTemplate::ShapeRectangle, 1));
  // The member is made dynamic first, so the static state seen after AddMember must come from the
  // group.
  member->SetPhysicalState(CBrickTemplate::PhysicalDynamic);
  group->AddMember(member, nullptr);
  EXPECT_EQ(member->GetData().PhysicalState, CBrickTemplate::PhysicalStatic);
  // Being static is not enough: membership alone makes the brick not animatable, and the later
  // SetSnap is refused for that reason.
  EXPECT_FALSE(member->IsAnimatable());
  member->SetSnap(true);
  EXPECT_FALSE(member->IsSnap());

  BrickPtr snapped = MakeBrick(Template(CBrickTemplate::ShapeRectangle, 1));
  snapped->SetSnap(true);
  ASSERT_TRUE(snapped->IsSnap());
  // The second argument names the member to insert after, so the new brick lands at index 1.
  group->AddMember(snapped, member.get());
  EXPECT_FALSE(snapped->IsSnap()) << "a brick member is unsnapped";
  EXPECT_EQ(group->GetMembers()[1].control, snapped);
}

TEST_F(ControlKindsTest, TheStateIconsFollowTheBrick) {
  BrickPtr brick = MakeBrick(Template(CBrickTemplate::ShapeRectangle, 1));
  EXPECT_TRUE(brick->GetShownIcons().empty());
  // The values are written straight into the record, past the setters, and the icons still follow,
  // so the list depends on the record as it stands when asked.
  brick->GetData().PhysicalState = CBrickTemplate::PhysicalNoRotation;
  brick->GetData().Flags = q5::le::kBrickNotNeedToWin;
  brick->GetData().bonuses[L"barrier"] = 100.0f;
  brick->SetScript(2, "gone()");
  // The order is fixed and does not follow the order of the changes above: the physical state was
  // set first but its icon comes last. One script, here number 2, is enough for the script icon.
  EXPECT_EQ(brick->GetShownIcons(), (std::vector<int>{CBrickControl::IconScript, CBrickControl::IconBonus,
                                                      CBrickControl::IconNotNeed, CBrickControl::IconPhysical}));
}

TEST_F(ControlKindsTest, ALightIsFifteenSquareAndLeavesItsRecordsSizeAndAngle) {
  q5::le::Light record = Placed<q5::le::Light>(L"light", Vec(40, 50), Vec(40, 40));
  record.Angle = 0.25f;
  CLightControl light(nullptr, record, control.get());
  EXPECT_EQ(light.GetSize(), Vec(15, 15));
  // The fixed size belongs to the control only. The record keeps its 40 x 40, so saving a light
  // does not replace the size it was loaded with.
  EXPECT_EQ(light.GetData().Size, Vec(40, 40));
  light.SetSize(100, 80);
  EXPECT_EQ(light.GetSize(), Vec(15, 15));
  EXPECT_EQ(light.GetData().Size, Vec(40, 40));
  // The angle is split in the same way: the control takes the new one while the record keeps 0.25.
  // Position, set further down, does reach the record.
  light.SetAngle(1.0f);
  EXPECT_EQ(light.GetAngle(), 1.0f);
  EXPECT_EQ(light.GetData().Angle, 0.25f);
  light.SetPosition(7, 8);
  EXPECT_EQ(light.GetData().Pos, Vec(7, 8));
  EXPECT_TRUE(light.KeepsAspectRatio());
  EXPECT_FALSE(light.IsResizable());
}

TEST_F(ControlKindsTest, AGroupTurnsMovesAndTintsItsMembers) {
  GroupPtr group = MakeGroup(Vec(100, 100));
  EXPECT_EQ(group->GetSize(), Vec(30, 30)) << "no icon";
  EXPECT_EQ(group->GetData().Size, Vec(30, 30));
  EXPECT_FALSE(group->IsResizable());
  ImagePtr a = MakeImage(Vec(110, 100));
  ImagePtr b = MakeImage(Vec(100, 120));
  // Colour and angle are set before joining, so that they count as the member's own values, which
  // the group later multiplies and adds to.
  a->SetColor(Color(255, 128, 0, 255));
  a->SetAngle(0.5f);
  group->AddMember(a, nullptr);
  group->AddMember(b, a.get());
  ASSERT_EQ(group->GetMembers().size(), 2u);
  EXPECT_EQ(group->GetMembers()[0].control, a);
  EXPECT_EQ(group->GetMembers()[1].control, b) << "right after the member given";
  EXPECT_EQ(a->GetGroup(), group.get());

  // A copy of the entry is taken, so the comparison below does not look at the same object. The
  // repeated call asks for a place after b, which would swap the two members if it were carried
  // out.
  const CGroupControl::Member before = group->GetMembers()[0];
  group->AddMember(a, b.get());
  ASSERT_EQ(group->GetMembers().size(), 2u) << "a second AddMember changes nothing";
  EXPECT_EQ(group->GetMembers()[0].control, a);
  EXPECT_EQ(group->GetMembers()[0].position, before.position);

  // About a quarter turn sends an offset (x, y) to (-y, x). The member's own angle is added to the
  // group's, not replaced by it.
  group->SetAngle(1.5708f);
  ExpectNear(a->GetPosition(), Vec(100, 110), "relative (10, 0) becomes (0, 10)");
  EXPECT_NEAR(a->GetAngle(), 0.5f + 1.5708f, 1e-5f);
  ExpectNear(b->GetPosition(), Vec(80, 100), "relative (0, 20) becomes (-20, 0)");
  group->SetPosition(200, 50);
  // The turn stays in force when the group moves: the offset is still (0, 10), so the new centre
  // (200, 50) puts the member at (200, 60).
  ExpectNear(a->GetPosition(), Vec(200, 60), "moved along");
  ExpectNear(a->GetData().Pos, Vec(200, 60), "member record");
  group->SetColor(Color(128, 255, 255, 255));
  // Each channel is the product divided by 255: red 255 x 128 / 255 = 128, green 128 x 255 / 255 =
  // 128, blue stays 0.
  EXPECT_EQ(a->GetColor(), Color(128, 128, 0, 255)) << "the product with the member's own colour";
  group->SetSize(500, 500);
  EXPECT_EQ(group->GetSize(), Vec(30, 30));

  group->RemoveMember(a.get());
  EXPECT_EQ(a->GetGroup(), nullptr);
  EXPECT_EQ(group->GetMembers().size(), 1u);
  // This drops the test's pointer to the group while b is still alive. Without the unlinking, b
  // would keep a plain pointer to a destroyed group.
  group.reset();
  EXPECT_EQ(b->GetGroup(), nullptr) << "a group that dies unlinks its members";
}

TEST_F(ControlKindsTest, AMemberWithKeyStatesIsPutAtItsTimeZeroState) {
  // With the group at the origin and not turned, a member's relative position equals its absolute
  // one, which lets the last check use (10, 10) directly.
  GroupPtr group = MakeGroup(Vec(0, 0));
  ImagePtr member = MakeImage(Vec(10, 10));
  // This records the time-0 state at (10, 10) in the starting white. The changes that follow
  // belong to the state at time 1 and are what the control shows when it joins.
  member->AddKeyState(0.0f);
  member->SetPosition(90, 90);
  member->SetColor(Color(1, 2, 3, 4));
  member->AddKeyState(1.0f);
  member->SetSnap(true);
  ASSERT_EQ(member->GetKeyStateCount(), 2);
  group->AddMember(member, nullptr);
  EXPECT_EQ(member->GetKeyStateCount(), 0);
  EXPECT_FALSE(member->IsSnap());
  EXPECT_EQ(member->GetPosition(), Vec(10, 10));
  EXPECT_EQ(member->GetColor(), Color(255, 255, 255, 255));
  // The group must note the offset after the member has gone back to its time-0 place; noted
  // earlier, it would be (90, 90).
  EXPECT_EQ(group->GetMembers()[0].position, Vec(10, 10));
}

TEST_F(ControlKindsTest, AGroupTakesItsIconsSize) {
  // The rig does not add this texture itself, which is why groups in the other tests measure 30 x
  // 30.
  resources->AddTexture("gui_object_group", 24, 20, 0xFF123456u);
  GroupPtr group = MakeGroup();
  EXPECT_EQ(group->GetSize(), Vec(24, 20));
  EXPECT_TRUE(group->KeepsAspectRatio());
}

TEST_F(ControlKindsTest, ASpecialObjectPreviewsItsPictureAndParticles) {
  // These settings are shared by the whole process, so what is added here has to be taken out
  // again before the test ends.
  wz::core::CSettingsGroup& root = wz::core::GetAppSettings();
  const std::string xml =
      "<?xml version=\"1.0\"?><root><Particles><particle id=\"sp_dot\" tex_id=\"pic\" emission=\"100\" "
      "life_time_min=\"300\" life_time_max=\"300\" max_life_particles=\"100\" flags=\"2048\" size=\"4 4 4 0 0\"/>"
      "</Particles><Effects><group><effect id=\"fx\"><particle id=\"sp_dot\"/></effect></group></Effects></root>";
  wz::core::CSettings added;
  ASSERT_TRUE(added.ParseXmlBuffer(xml.data(), xml.size()));
  // The children of the parsed root are attached one by one, so Particles and Effects sit directly
  // under the application's root.
  for (const wz::core::SettingsGroupPtrT& child : added.GetFirstChild().GetChildren()) root.AddChild(child);

  q5::le::CSpecialObject record = Placed<q5::le::CSpecialObject>(L"hole", Vec(60, 60), Vec(40, 40));
  record.imageId = L"pic";
  record.particleId = L"fx";
  CSpecialObjectControl special(nullptr, record, control.get());
  EXPECT_EQ(special.GetVisualImage().GetImage().GetTexture(), resources->manager->GetTexture(L"pic"));
  // The effect lists a single particle, so exactly one system is created for it.
  EXPECT_EQ(special.GetParticles().GetSystemCount(), 1);

  // Unknown ids are not an error: the object is still built, with no texture and no particle
  // systems.
  record.particleId = L"nothing";
  record.imageId = L"missing";
  CSpecialObjectControl empty(nullptr, record, control.get());
  EXPECT_EQ(empty.GetVisualImage().GetImage().GetTexture(), nullptr);
  EXPECT_EQ(empty.GetParticles().GetSystemCount(), 0);

  // The inner loop runs until no group of that name is left, so duplicates go too and later tests
  // start without them.
  for (const wchar_t* name : {L"Particles", L"Effects"})
    while (wz::core::CSettingsGroup* group = root.GetChildRef(name)) root.RemoveChild(group);
}

}  // namespace
