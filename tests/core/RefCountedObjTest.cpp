#include "framework/base/Color.h"
#include "framework/core/MathHelpers.h"
#include "framework/core/RefCountedObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Tracked : wz::misc::CRefCountedObj {
  explicit Tracked(int* deleted) : m_Deleted(deleted) {}
  ~Tracked() override { ++*m_Deleted; }
  int* m_Deleted;
};

}  // namespace

TEST(RefCountedObj, LastHolderDeletesThroughDerivedDestructor) {
  int deleted = 0;
  boost::intrusive_ptr<wz::misc::CRefCountedObj> a(new Tracked(&deleted));
  boost::intrusive_ptr<wz::misc::CRefCountedObj> b = a;
  EXPECT_EQ(a->GetRefCount(), 2);
  a.reset();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(b->GetRefCount(), 1);
  b.reset();
  EXPECT_EQ(deleted, 1);
}

TEST(RefCountedObj, CopyStartsWithoutHolders) {
  int deleted = 0;
  boost::intrusive_ptr<Tracked> p1(new Tracked(&deleted)), p2 = p1, p3 = p1;
  ASSERT_EQ(p1->GetRefCount(), 3);
  Tracked copy(*p1);
  EXPECT_EQ(copy.GetRefCount(), 0);
  copy = *p2;  // assignment keeps the target's own count
  EXPECT_EQ(copy.GetRefCount(), 0);
  EXPECT_EQ(p1->GetRefCount(), 3);
}

TEST(MathHelpers, ClampTakesBoundsInEitherOrder) {
  struct {
    float v, a, b, expected;
  } floats[] = {{5, 10, 0, 5}, {-1, 10, 0, 0}, {11, 10, 0, 10}, {3, 0, 10, 3}, {0, 0, 10, 0}};
  for (auto& c : floats) EXPECT_FLOAT_EQ(Clamp<float>(c.v, c.a, c.b), c.expected) << c.v;
  EXPECT_EQ(Clamp<int>(7, 3, 1), 3);
  EXPECT_EQ(Clamp<int>(-7, 3, 1), 1);
  EXPECT_EQ(Clamp<int>(2, 3, 1), 2);
  EXPECT_TRUE(std::isnan(Clamp<float>(NAN, 0.f, 1.f)));
}

TEST(MathHelpers, MaxFloatPrefersFirstOnTie) {
  float a = 1, b = 1, c = 2;
  EXPECT_EQ(&MaxFloat(a, b), &a);
  EXPECT_EQ(&MaxFloat(a, c), &c);
  EXPECT_EQ(&MaxFloat(c, a), &c);
}

TEST(Color, FillColorsUnpacksArgb) {
  std::vector<wz::graphics::Color> colors(3);
  wz::misc::FillColors(colors.begin(), colors.end(), 0x80112233u);
  for (auto& c : colors) {
    EXPECT_EQ(c, wz::graphics::Color(0x11, 0x22, 0x33, 0x80));
    EXPECT_EQ(c.GetPacked(), 0x80112233u);
  }
}
