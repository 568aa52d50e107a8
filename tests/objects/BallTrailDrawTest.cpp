// Balls drawn with their trails batched against the same balls with every trail particle drawn on
// its own: where two balls and a picture overlap, the same vertices reach the renderer's batch in
// the same order and blending, and the same pixels reach the target.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/objects/BallScene.h"

namespace q5::test {
namespace {

using wz::graphics::CRenderer;
using wz::graphics::CVertexBatch;

// The ball as CBall::Draw draws it, its trail's particles each on its own: the visible systems
// (static ones moved to the trail's place), then the picture.
void DrawBallEach(CBall& ball, CRenderer& r) {
  CCompositeParticleSystem& trail = ball.GetParticleSystem();
  for (int k = 0; k < trail.GetSystemCount(); ++k) {
    if (!trail.IsSystemVisible(k)) continue;
    r.PushState();
    if (trail.IsStaticSystem(k))
      r.ApplyMatrix(wz::misc::MatrixTranslation(trail.GetPosition().X, trail.GetPosition().Y));
    trail.GetSystem(k).DrawEach(&r);
    r.PopState();
  }
  ball.RaiseFlag(CBall::BallFlagNoParticles);
  ball.Draw(&r);
  ball.ClearFlag(CBall::BallFlagNoParticles);
}

bool SameRuns(const std::vector<CVertexBatch::Run>& a, const std::vector<CVertexBatch::Run>& b, std::string& why) {
  if (a.size() != b.size()) {
    why = std::to_string(a.size()) + " runs against " + std::to_string(b.size());
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].texture != b[i].texture || a[i].additive != b[i].additive || a[i].type != b[i].type ||
        a[i].vertices.size() != b[i].vertices.size() ||
        std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(a[i].vertices[0])) != 0) {
      why = "run " + std::to_string(i) + " differs";
      return false;
    }
  }
  return true;
}

class BallTrailDraw : public BallScene {
 protected:
  std::vector<CVertexBatch::Run> Captured(const std::function<void()>& draw) {
    CRenderer& r = *scene.renderer;
    std::vector<CVertexBatch::Run> runs;
    r.BeginScene();
    r.GetBatch().SetCapture(&runs);
    draw();
    r.GetBatch().SetCapture(nullptr);
    r.EndScene();
    return runs;
  }
};

TEST_F(BallTrailDraw, OverlappingBallsAndAPictureBetweenThem) {
  // Two balls crossing one another's path; the second one's glow added, its trail scaled.
  CBallPtrT first = MakeBall();
  CBallPtrT second = MakeBall();
  first->SetPos(120.0f, 150.0f);
  first->SetDirection(1.0f, -0.6f);
  second->SetPos(260.0f, 140.0f);
  second->SetDirection(-1.0f, -0.5f);
  second->SetParticleScale(0.6f);
  wz::graphics::CParticleSystem& glow = second->GetParticleSystem().GetSystem(1);
  glow.SetFlags(glow.GetFlags() | wz::graphics::CParticleSystem::FlagAdditive);
  for (int i = 0; i < 12; ++i) Frame({first, second});
  ASSERT_GT(first->GetParticleSystem().GetParticleCount(), 10);
  ASSERT_GT(second->GetParticleSystem().GetParticleCount(), 10);

  CRenderer& r = *scene.renderer;
  const wz::graphics::CTexture* picture = scene.manager->GetTexture(L"ball_strip")->GetTexture(0.0f);
  ASSERT_NE(picture, nullptr);
  const auto frame = [&](bool batched) {
    batched ? first->Draw(&r) : DrawBallEach(*first, r);
    // Over the first ball's trail and under the second's, half transparent.
    r.RenderTexture(picture, wz::misc::Rect<float>(150.0f, 80.0f, 90.0f, 60.0f), wz::misc::Rect<int>(),
                    wz::graphics::Color(255, 255, 255, 128));
    batched ? second->Draw(&r) : DrawBallEach(*second, r);
  };
  const auto batched = Captured([&] { frame(true); });
  const auto each = Captured([&] { frame(false); });
  std::string why;
  EXPECT_TRUE(SameRuns(batched, each, why)) << why;
  // The first ball's trail and glow (one texture, one blending), its picture and the picture over
  // it (one texture), then the second ball's trail, its added glow and its picture.
  ASSERT_EQ(batched.size(), 5u);
  const bool additive[] = {false, false, false, true, false};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(batched[i].additive, additive[i]) << "run " << i;
  EXPECT_EQ(batched[0].texture, batched[2].texture);
  EXPECT_EQ(batched[1].texture, batched[4].texture);
  EXPECT_NE(batched[0].texture, batched[1].texture);

  const auto a = scene.Frame([&] { frame(true); });
  const auto b = scene.Frame([&] { frame(false); });
  std::size_t lit = 0;
  for (std::uint32_t p : a) lit += p != 0;
  EXPECT_GT(lit, 200u);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace q5::test
