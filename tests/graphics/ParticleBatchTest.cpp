// The particle system's batched drawing against drawing each particle on its own through the
// renderer's state stack: the same vertices reach the batch in the same runs, and the same pixels
// reach the target, for still, turned, scaled, animated, added and moving particles, under moved,
// turned, tinted, scaled and clipped renderer states, and between other drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Poly.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/graphics/TestFonts.h"
#include "tests/graphics/TestImages.h"

namespace {

using wz::graphics::CParticleSystem;
using wz::graphics::CRenderer;
using wz::graphics::CVertexBatch;

// A soft dot: every texel different, its edge transparent, as a spark picture is.
std::vector<std::uint32_t> DotTexels(int side) {
  std::vector<std::uint32_t> texels;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side;
      const int d2 = dx * dx + dy * dy, r2 = side * side;
      const std::uint32_t alpha = d2 >= r2 ? 0u : static_cast<std::uint32_t>(255 - 255 * d2 / r2);
      texels.push_back(alpha << 24 | static_cast<std::uint32_t>(40 + 20 * x) << 16 |
                       static_cast<std::uint32_t>(200 - 15 * y) << 8 | static_cast<std::uint32_t>(90 + 10 * (x ^ y)));
    }
  return texels;
}

// The systems: the demo trail and glow, and particles that turn, scale, animate, move and show
// their emitter.
struct SystemCase {
  const char* name;
  const char* attributes;
  float scaleX, scaleY;
};

const SystemCase kSystems[] = {
    {"still trail", "tex_id=\"dot\" emission=\"90\" life_time_min=\"350\" life_time_max=\"450\" max_life_particles=\"60\""
                    " size=\"1.6 1.1 0.4 0 0\" start_color=\"#200 200 160 255\" mid_color=\"#140 170 120 240\""
                    " end_color=\"#0 120 80 200\" flags=\"2048\"", 1.0f, 1.0f},
    {"added glow", "tex_id=\"dot\" emission=\"30\" life_time_min=\"200\" life_time_max=\"300\" max_life_particles=\"12\""
                   " size=\"3.5 4 3.5 0 0\" start_color=\"#90 230 120 220\" end_color=\"#0 230 120 220\" flags=\"2560\"",
     1.0f, 1.0f},
    {"turning and moving", "tex_id=\"dot\" emission=\"80\" life_time_min=\"300\" life_time_max=\"600\""
                           " max_life_particles=\"50\" start_speed_min=\"20\" start_speed_max=\"60\" spread=\"6.2831\""
                           " grav_min=\"5\" grav_max=\"30\" emiter_size=\"12 6\" size=\"0.5 2 1 0.5 0.2\""
                           " spin=\"0 3 6 0.5 0.1\" start_color=\"#255 255 200 100\" mid_color=\"#200 255 100 50\""
                           " end_color=\"#0 100 0 0\" var_color=\"#0 20 20 20\" flags=\"133632\"", 1.0f, 1.0f},
    {"scaled", "tex_id=\"dot\" emission=\"60\" life_time_min=\"300\" life_time_max=\"400\" max_life_particles=\"40\""
               " start_speed_min=\"10\" start_speed_max=\"30\" spread=\"3\" size=\"1 1.5 0.5 0 0\""
               " start_color=\"#255 255 255 255\" end_color=\"#40 255 255 255\" flags=\"2048\"", 1.5f, 0.75f},
    {"animated frames", "tex_id=\"anim\" emission=\"60\" life_time_min=\"300\" life_time_max=\"400\""
                        " max_life_particles=\"40\" start_speed_min=\"10\" start_speed_max=\"30\" spread=\"6\""
                        " size=\"1 2 1 0 0\" start_color=\"#255 255 255 255\" end_color=\"#60 255 255 255\""
                        " flags=\"18432\"", 1.0f, 1.0f},
    {"emitter shown", "tex_id=\"dot\" emission=\"40\" life_time_min=\"300\" life_time_max=\"400\""
                      " max_life_particles=\"30\" emiter_size=\"20 10\" emiter_angle=\"0.4\" size=\"1 1 1 0 0\""
                      " start_color=\"#255 255 255 255\" end_color=\"#80 255 255 255\" flags=\"67584\"", 1.0f, 1.0f},
};

// The renderer's state the systems are drawn under.
struct StateCase {
  const char* name;
  std::function<void(CRenderer&)> apply;
};

const StateCase kStates[] = {
    {"plain", [](CRenderer&) {}},
    {"moved and tinted",
     [](CRenderer& r) {
       r.ApplyMatrix(wz::misc::MatrixTranslation(7.25f, -3.5f));
       r.SetColor(wz::graphics::Color(200, 120, 60, 180));
     }},
    {"turned and scaled",
     [](CRenderer& r) {
       r.ApplyMatrix(wz::misc::MatrixRotation(0.3f, 64.0f, 48.0f));
       r.ApplyMatrix(wz::misc::MatrixScale(1.25f, 0.9f));
     }},
    {"clipped",
     [](CRenderer& r) {
       r.SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(30.0f, 20.0f, 60.0f, 50.0f)));
     }},
    {"clip switched off",
     [](CRenderer& r) {
       r.SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(30.0f, 20.0f, 60.0f, 50.0f)));
       r.SetClipDisabled(true);
     }},
};

bool SameRuns(const std::vector<CVertexBatch::Run>& a, const std::vector<CVertexBatch::Run>& b, std::string& why) {
  if (a.size() != b.size()) {
    why = std::to_string(a.size()) + " runs against " + std::to_string(b.size());
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].texture != b[i].texture || a[i].additive != b[i].additive || a[i].type != b[i].type ||
        a[i].vertices.size() != b[i].vertices.size()) {
      why = "run " + std::to_string(i) + " differs in texture, blend, type or length";
      return false;
    }
    for (std::size_t k = 0; k < a[i].vertices.size(); ++k) {
      const auto& v = a[i].vertices[k];
      const auto& w = b[i].vertices[k];
      // Bit for bit; a coordinate that is no number in both counts as the same.
      const auto same = [](float p, float q) { return std::memcmp(&p, &q, sizeof p) == 0 || (p != p && q != q); };
      if (!same(v.x, w.x) || !same(v.y, w.y) || !same(v.u, w.u) || !same(v.v, w.v) || v.diffuse != w.diffuse ||
          !same(v.z, w.z) || !same(v.rhw, w.rhw)) {
        why = "run " + std::to_string(i) + ", vertex " + std::to_string(k) + " differs";
        return false;
      }
    }
  }
  return true;
}

class ParticleBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Scene.ok);
    wz::test::WritePng(m_Scene.folder / "dot.png", 8, 8, DotTexels(8));
    std::vector<std::uint32_t> strip = DotTexels(8);
    std::vector<std::uint32_t> two(16 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) two[y * 16 + x] = x < 8 ? strip[y * 8 + x] : ~strip[y * 8 + x - 8] | 0xFF000000u;
    wz::test::WritePng(m_Scene.folder / "anim.png", 16, 8, two);
    wz::test::WritePng(m_Scene.folder / "box.png", 8, 8, std::vector<std::uint32_t>(64, 0xC0306090u));
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<r><image id=\"dot\" file=\"dot.png\"/><image id=\"box\" file=\"box.png\"/>"
        "<image id=\"anim\" file=\"anim.png\" cols=\"2\" frame_delay=\"50\"/></r>"));
    m_Scene.manager->LoadResources(resources);
    ASSERT_NE(m_Scene.manager->GetTexture(L"dot"), nullptr);
    ASSERT_NE(m_Scene.manager->GetTexture(L"anim"), nullptr);
  }

  // A system of the case, its emitter walked across the scene for `ms` in 20 ms steps.
  std::unique_ptr<CParticleSystem> Run(const SystemCase& c, float ms, float fromX) {
    auto system = std::make_unique<CParticleSystem>(m_Timer);
    wz::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXmlString(wz::test::XmlDecl(std::string("<particle ") + c.attributes + "/>")));
    EXPECT_TRUE(system->Load(tree.GetFirstChild()));
    system->SetScale(c.scaleX, c.scaleY);
    for (float t = 0.0f; t < ms; t += 20.0f) {
      m_Now += 20.0;
      m_Time.Update();
      system->MoveTo(fromX + t * 0.15f, 30.0f + t * 0.05f);
      system->Update();
    }
    EXPECT_GT(system->IsStopped(), 3) << c.name;
    return system;
  }

  // The runs `draw` hands to the batch under the state.
  std::vector<CVertexBatch::Run> Captured(const StateCase& state, const std::function<void()>& draw) {
    CRenderer& r = *m_Scene.renderer;
    std::vector<CVertexBatch::Run> runs;
    r.BeginScene();
    r.PushState();
    state.apply(r);
    r.GetBatch().SetCapture(&runs);
    draw();
    r.GetBatch().SetCapture(nullptr);
    r.SetClipDisabled(false);
    r.PopState();
    r.EndScene();
    return runs;
  }
  // The frame as it comes, not recorded for reuse: a recorded frame takes the particles' quads as
  // vertices, and only the frames of a busy scene send them to the device as quads.
  std::vector<std::uint32_t> Drawn(const StateCase& state, const std::function<void()>& draw) {
    CRenderer& r = *m_Scene.renderer;
    r.GetBatch().GetDevice()->SetFrameReuse(false);
    return m_Scene.Frame([&] {
      r.PushState();
      state.apply(r);
      draw();
      r.SetClipDisabled(false);
      r.PopState();
    });
  }

  wz::test::ResourceScene m_Scene;
  double m_Now = 0.0;
  wz::core::CTimeManager m_Time{[this] { return m_Now; }};
  wz::core::CTimer* m_Timer = m_Time.AttachTimer(L"", nullptr);
};

TEST_F(ParticleBatch, SameRunsAndPixelsAsEachParticleOnItsOwn) {
  for (const SystemCase& c : kSystems) {
    const auto system = Run(c, 400.0f, 20.0f);
    for (const StateCase& state : kStates) {
      SCOPED_TRACE(std::string(c.name) + " / " + state.name);
      const auto batched = Captured(state, [&] { system->Draw(m_Scene.renderer.get()); });
      const auto each = Captured(state, [&] { system->DrawEach(m_Scene.renderer.get()); });
      ASSERT_FALSE(each.empty());
      std::string why;
      EXPECT_TRUE(SameRuns(batched, each, why)) << why;
      const auto a = Drawn(state, [&] { system->Draw(m_Scene.renderer.get()); });
      const auto b = Drawn(state, [&] { system->DrawEach(m_Scene.renderer.get()); });
      std::size_t lit = 0, differ = 0;
      for (std::size_t i = 0; i < a.size(); ++i) {
        lit += a[i] != 0;
        differ += a[i] != b[i];
      }
      EXPECT_GT(lit, 0u);
      EXPECT_EQ(differ, 0u);
      // The renderer's state is the same afterwards.
      EXPECT_EQ(m_Scene.renderer->GetStates().GetDepth(), 1);
    }
  }
}

// Overlapping systems of both blendings with a picture between them: the order of the drawing
// holds, each system's quads staying between what is drawn before and after it.
TEST_F(ParticleBatch, OrderAndBlendingBetweenOtherDrawing) {
  const auto trail = Run(kSystems[0], 400.0f, 20.0f);
  const auto glow = Run(kSystems[1], 300.0f, 40.0f);
  const auto turning = Run(kSystems[2], 400.0f, 30.0f);
  const wz::graphics::CTexture* box = m_Scene.manager->GetTexture(L"box")->GetTexture(0.0f);
  for (const StateCase& state : kStates) {
    SCOPED_TRACE(state.name);
    auto scene = [&](bool batched) {
      CRenderer* r = m_Scene.renderer.get();
      const auto draw = [&](const CParticleSystem& s) { batched ? s.Draw(r) : s.DrawEach(r); };
      draw(*trail);
      r->RenderTexture(box, wz::misc::Rect<float>(30.0f, 20.0f, 40.0f, 30.0f), wz::misc::Rect<int>(),
                       wz::graphics::Color(255, 255, 255, 255));
      draw(*glow);
      draw(*trail);
      draw(*turning);
      r->RenderTexture(box, wz::misc::Rect<float>(50.0f, 30.0f, 20.0f, 20.0f), wz::misc::Rect<int>(),
                       wz::graphics::Color(255, 255, 255, 160));
      draw(*glow);
    };
    const auto batched = Captured(state, [&] { scene(true); });
    const auto each = Captured(state, [&] { scene(false); });
    std::string why;
    EXPECT_TRUE(SameRuns(batched, each, why)) << why;
    // Both blendings and the picture's texture appear, in alternation.
    EXPECT_GE(batched.size(), 6u);
    const auto a = Drawn(state, [&] { scene(true); });
    const auto b = Drawn(state, [&] { scene(false); });
    EXPECT_EQ(a, b);
  }
}

// A particle whose rotation is not exactly the identity, or whose place is not a finite number, goes
// through the full transform, as when drawn on its own.
TEST_F(ParticleBatch, TurnedByAHairAndFarAway) {
  const auto system = Run(kSystems[0], 400.0f, 20.0f);
  auto* particles = const_cast<wz::graphics::Particle*>(system->GetParticles());
  particles[0].Rotation = wz::misc::MatrixRotation(1e-7f);
  particles[1].Position = wz::misc::Vector<float>(3.0e38f, 40.0f);
  particles[2].Position.X = std::numeric_limits<float>::infinity();
  for (const StateCase& state : kStates) {
    SCOPED_TRACE(state.name);
    const auto batched = Captured(state, [&] { system->Draw(m_Scene.renderer.get()); });
    const auto each = Captured(state, [&] { system->DrawEach(m_Scene.renderer.get()); });
    std::string why;
    EXPECT_TRUE(SameRuns(batched, each, why)) << why;
  }
}

}  // namespace
