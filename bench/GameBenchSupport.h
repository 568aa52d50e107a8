#pragma once
// What the game-frame benchmarks share: the offscreen scene (SceneBenchSupport.h) with a player,
// and the bricks, balls, physics step and level drawing the scenes are made of.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/SceneBenchSupport.h"
#include "framework/graphics/Image.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"

namespace wz::bench {

// The application services of a game scene: an offscreen scene with a player and the level's
// physics and drawing. The derived scene releases its level and the physics scene in its own
// destructor; the offscreen scene then releases the rest.
class GameScene : public OffscreenScene {
 protected:
  static void StepPhysics(float ms) {
    CPhysicsManager::Instance().Simulate(ms);
    CPhysicsManager::Instance().FetchResults();
  }
  // The level's background and objects as one frame.
  void DrawLevel(q5::CLevel& level) {
    renderer->BeginScene();
    level.DrawBackground(renderer.get());
    level.Render(renderer.get());
    renderer->EndScene();
  }

  q5::CPlayer player;
};

// A brick that does not move, centred at (x, y).
inline void MakeStaticBrick(q5::CBrick& brick, float x, float y) {
  brick.GetBody().SetPhysicalState(CPhysicsBody::PhysicalStatic);
  brick.GetBody().RaiseFlag(CPhysicsBody::FlagStatic);
  brick.GetBody().SetPosition(x, y, false);
}

// A ball of diameter 16 at (x, y) flying at 300 towards (dirX, -1).
inline void LaunchBall(q5::CBall& ball, float x, float y, float dirX) {
  ball.GetBody().SetSphere(16.0f);
  ball.SetPos(x, y);
  ball.SetSpeed(300.0f);
  ball.SetDirection(dirX, -1.0f);
}

// The picture of a brick or ball: placed by the body's transform, drawn, then lit and shadowed
// through the level objects' passes.
template <class Base>
class Pictured : public Base {
 public:
  explicit Pictured(const wchar_t* texture) : Base(nullptr), m_Image(texture) { m_Image.Init(); }
  void Draw(wz::graphics::CRenderer* renderer) override {
    Place();
    m_Image.Draw(renderer);
    this->DrawImage(renderer, m_Image, wz::misc::MatrixIdentity(), 1.0f, nullptr, nullptr);
  }
  void DrawShadow(wz::graphics::CRenderer* renderer) override {
    Place();
    this->DrawImageShadow(renderer, m_Image, wz::misc::MatrixIdentity());
  }
  const wz::graphics::CImage& Image() {
    Place();
    return m_Image;
  }

 private:
  void Place() {
    wz::misc::Matrix<float> m;
    this->GetBody().GetTransform(m);
    m_Image.SetTransformationMatrix(m);
  }
  wz::graphics::CImage m_Image;
};

// Pixels that differ between two frames over the length they share.
inline std::size_t DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
  return differing;
}

}  // namespace wz::bench
