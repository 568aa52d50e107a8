#pragma once
// A small clip object kind for the clip tests: it keeps what the object base sets through the
// kind's slots and counts the applications (raw position sets), and a path kind built the same
// way. The application services (settings, a time manager on a clock the test moves) come from
// the toolkit tests' helpers.

#include <memory>
#include <string>

#include "framework/anim/ClipObject.h"
#include "framework/anim/PathObject.h"
#include "tests/gui/GuiTestSupport.h"

namespace wz::test {

template <class Base>
class TestKind : public Base {
 public:
  TestKind() = default;
  TestKind(const TestKind& other) = default;

  // What the tests read and drive beyond the script interface.
  using Base::ApplyTime;
  using Base::GetCurrentState;

  void Draw(wz::graphics::CRenderer&) override {}
  wz::misc::Vector<float> GetPos() const override { return pos; }
  void SetPoly(const wz::misc::Poly<4>& p) override {
    poly = p;
    journal += "poly ";
  }
  wz::misc::Poly<4> GetPoly() const override { return poly; }
  void ResetPoly() override { poly = wz::misc::Poly<4>(); }
  void SetAngle(float a) override {
    angle = a;
    journal += "angle ";
  }
  float GetAngle() const override { return angle; }
  void SetColor(const wz::graphics::Color& c) override {
    color = c;
    journal += "color ";
  }
  wz::graphics::Color GetColor() const override { return color; }
  void SetAdditiveBlend(bool a) override { additive = a; }
  bool IsAdditiveBlend() const override { return additive; }
  int GetFlipFlags() const override { return flips; }
  void SetFlipFlags(int f) override {
    flips = f;
    journal += "flips ";
  }
  std::string GetType() const override { return "test"; }
  std::unique_ptr<wz::misc::anim::CClipObject> Clone() const override { return std::make_unique<TestKind>(*this); }
  void SetObjectPos(const wz::misc::Vector<float>& p) override {
    pos = p;
    ++applied;
    journal += "pos ";
  }

  wz::misc::Vector<float> pos;
  wz::misc::Poly<4> poly;
  float angle = 0.0f;
  wz::graphics::Color color;
  bool additive = false;
  int flips = 0;
  int applied = 0;  // raw position sets: one per applied state
  std::string journal;  // the setters called, in order
};

using TestObject = TestKind<wz::misc::anim::CClipObject>;
using TestPathObject = TestKind<wz::misc::anim::CPathObject>;

// Appends to an open path a straight segment from its last point to `to` (the first point when the path is
// empty) whose handles lie at its thirds, so that the curve runs at an even speed: a coefficient
// is then exactly the straight-line fraction.
inline void AddStraight(wz::misc::anim::CPath& path, const wz::misc::Vector<float>& to) {
  using V = wz::misc::Vector<float>;
  if (path.EnumPoints() == 0) {
    path.AddAbsPoint(to, to, to);
    return;
  }
  wz::misc::anim::CPath::Point* last = path.GetPoint(path.EnumPoints() - 1);
  const V from = path.ToAbs(last->Pos);
  const V third = (to - from) * (1.0f / 3.0f);
  wz::misc::anim::CPath::Point moved = *last;
  moved.ControlPoints[0] = path.ToLocal(from + third);
  path.SetPoint(last, moved, true);
  path.AddAbsPoint(to, to, to - third);
}

}  // namespace wz::test
