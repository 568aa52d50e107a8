#pragma once
// The strategy that shows a brick's hit (a shake, a growth, a delay before a killed brick goes)
// and keeps a dead brick in the level while it runs. The brick owns it through a shared pointer
// and calls it from its hit-point change, its update and its drawing; the kinds are made when
// the brick is built.
//
// Main thread only.

namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CBrickFeedbackStrategy {
 public:
  virtual ~CBrickFeedbackStrategy() = default;

  // The brick lost a hit point.
  virtual void OnHit() {}
  // Once per brick update.
  virtual void Update() {}
  // Before the brick's image and its shadow are drawn, in the brick's frame.
  virtual void PreDraw(wz::graphics::CRenderer* /*renderer*/) {}
  virtual void PreDrawShadow(wz::graphics::CRenderer* /*renderer*/) {}
  // True while the feedback still runs: a dead brick is not finished until it ends.
  virtual bool IsActive() const = 0;
};

}  // namespace q5
