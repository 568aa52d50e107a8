// The particle renderer of particle effect data: made through the data (and destruction data),
// loaded from its definition, drawn at the owner's position under or over the owner, upright
// unless relative, scaled and tinted by the owner, finished with its systems.

#include "game/objects/ParticleEffectRenderer.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "framework/core/Timer.h"
#include "game/effects/DestructionEffectRenderer.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// A standing white bar, 16 x 4, born at once and living a second.
const char kBarParticle[] =
    "<particle id=\"bar\" tex_id=\"bar\" emission=\"1\" flags=\"4096\" life_time_min=\"1000\" life_time_max=\"1000\""
    " max_life_particles=\"1\" size=\"1 1 1 0 0\" start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\""
    " end_color=\"#255 255 255 255\"/>";

class ParticleEffectRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("bar", 16, 4, 0xFFFFFFFFu);
    ASSERT_TRUE(scene.SetDefinitions(kBarParticle));
    ASSERT_TRUE(scene.rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Effects>"
        "<effect id=\"under\" type=\"particle_effect\"><particle id=\"bar\"/></effect>"
        "<effect id=\"over\" type=\"particle_effect\" pre_draw=\"true\"><particle id=\"bar\"/></effect>"
        "<effect id=\"turning\" type=\"particle_effect\" relative=\"true\"><particle id=\"bar\"/></effect>"
        "<effect id=\"nothing\" type=\"particle_effect\"/>"
        "<effect id=\"boom\" type=\"explosion\" particle_effect=\"under\"/>"
        "</Effects>"));
  }
  static CParticleEffectDataPtrT Data(const std::string& id) {
    wz::core::CSettings element;
    EXPECT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n<predefined_effect id=\"" + id + "\"/>"));
    return boost::dynamic_pointer_cast<CParticleEffectData>(CBaseEffectData::CreateFromXml(element.GetFirstChild()));
  }
  static EffectOwnerState Owner(float angle = 0.0f, float scale = 1.0f) {
    EffectOwnerState state;
    state.position = Vector<float>(200, 100);
    state.size = Vector<float>(50, 26);
    state.scale = Vector<float>(scale, scale);
    state.rotation = wz::misc::MatrixRotation(angle);
    return state;
  }
  // One frame of 20 ms, the renderer's update, then one hook drawn alone.
  std::vector<std::uint32_t> Step(CBaseEffectRenderer& renderer, const EffectOwnerState& state, bool post,
                                  bool* finished = nullptr) {
    scene.rig.Advance(20.0);
    EffectOwnerState updated = state;
    const bool done = renderer.Update(updated);
    if (finished) *finished = done;
    return scene.Frame([&] {
      if (post) renderer.PostDraw1(scene.renderer.get(), state, lights);
      else renderer.PreDraw1(scene.renderer.get(), state, lights);
    });
  }
  // Width and height of the lit pixels.
  static Vector<int> Extent(const std::vector<std::uint32_t>& pixels) {
    int x0 = ParticleScene::kWidth, y0 = ParticleScene::kHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < ParticleScene::kHeight; ++y)
      for (int x = 0; x < ParticleScene::kWidth; ++x)
        if (ParticleScene::At(pixels, x, y) != 0u) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 < 0 ? Vector<int>(0, 0) : Vector<int>(x1 - x0 + 1, y1 - y0 + 1);
  }

  ParticleScene scene;
  EffectLightListT lights;
};

TEST_F(ParticleEffectRendererTest, MadeByTheDataAndLoadedFromTheDefinition) {
  const CParticleEffectDataPtrT data = Data("under");
  ASSERT_NE(data, nullptr);
  const CBaseEffectRendererPtrT made = data->CreateRenderer();
  auto* renderer = dynamic_cast<CParticleEffectRenderer*>(made.get());
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetData(), data);
  ASSERT_EQ(renderer->GetParticleSystem().GetSystemCount(), 1);
  EXPECT_EQ(renderer->GetParticleSystem().GetPosition(), Vector<float>(0, 0));

  // A definition without systems, or none at all: an empty composite, finished at once.
  for (const char* id : {"nothing"}) {
    const CBaseEffectRendererPtrT empty = Data(id)->CreateRenderer();
    auto* typed = dynamic_cast<CParticleEffectRenderer*>(empty.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetParticleSystem().GetSystemCount(), 0);
    EffectOwnerState state = Owner();
    EXPECT_TRUE(empty->Update(state));
  }
  boost::intrusive_ptr<CParticleEffectData> orphan = new CParticleEffectData(L"x", L"particle_effect");
  orphan->SetParticleId(L"no_such_definition");
  const CBaseEffectRendererPtrT none = orphan->CreateRenderer();
  EXPECT_EQ(dynamic_cast<CParticleEffectRenderer&>(*none).GetParticleSystem().GetSystemCount(), 0);
}

TEST_F(ParticleEffectRendererTest, DrawnAtTheOwnerUnderOrOverItAndFinishedWithItsSystems) {
  struct Case {
    const char* id;
    bool post;  // the hook it draws in
  };
  for (const Case& c : {Case{"under", false}, Case{"over", true}}) {
    const CBaseEffectRendererPtrT renderer = Data(c.id)->CreateRenderer();
    const auto drawn = Step(*renderer, Owner(), c.post);
    const auto lit = ParticleScene::Lit(drawn);
    EXPECT_GT(lit.count, 0) << c.id;
    EXPECT_NEAR(lit.x, 200, 1.0) << c.id;
    EXPECT_NEAR(lit.y, 100, 1.0) << c.id;
    EXPECT_EQ(Extent(drawn), Vector<int>(16, 4)) << c.id;
    EXPECT_EQ(ParticleScene::Lit(Step(*renderer, Owner(), !c.post)).count, 0) << c.id;
    // The shadow pass draws nothing.
    const auto shadow = scene.Frame([&] {
      renderer->PreDraw0(scene.renderer.get());
      renderer->PostDraw0(scene.renderer.get());
    });
    EXPECT_EQ(ParticleScene::Lit(shadow).count, 0) << c.id;
  }

  // Finished once the burst's particle has lived its second.
  const CBaseEffectRendererPtrT renderer = Data("under")->CreateRenderer();
  bool finished = true;
  Step(*renderer, Owner(), false, &finished);
  EXPECT_FALSE(finished);
  for (int i = 0; i < 60 && !finished; ++i) Step(*renderer, Owner(), false, &finished);
  EXPECT_TRUE(finished);
}

TEST_F(ParticleEffectRendererTest, UprightUnlessRelativeScaledAndTintedByTheOwner) {
  const float quarter = 1.5707964f;
  // Not relative: the owner turns, the bar stays lying.
  const CBaseEffectRendererPtrT upright = Data("under")->CreateRenderer();
  EXPECT_EQ(Extent(Step(*upright, Owner(quarter), false)), Vector<int>(16, 4));
  // Relative: the bar turns with the owner, about the owner's position.
  const CBaseEffectRendererPtrT turning = Data("turning")->CreateRenderer();
  const auto turned = Step(*turning, Owner(quarter), false);
  EXPECT_EQ(Extent(turned), Vector<int>(4, 16));
  EXPECT_NEAR(ParticleScene::Lit(turned).x, 200, 1.0);
  EXPECT_NEAR(ParticleScene::Lit(turned).y, 100, 1.0);
  // The owner's scale scales the particles.
  const CBaseEffectRendererPtrT scaled = Data("under")->CreateRenderer();
  EXPECT_EQ(Extent(Step(*scaled, Owner(0, 2), false)), Vector<int>(32, 8));
  // The owner's colour tints them; a transparent owner hides them.
  const CBaseEffectRendererPtrT tinted = Data("under")->CreateRenderer();
  EffectOwnerState red = Owner();
  red.color = wz::graphics::Color(255, 0, 0, 255);
  const auto redPixels = Step(*tinted, red, false);
  EXPECT_EQ(ParticleScene::At(redPixels, 200, 100), 0xFF0000u);
  red.color.a = 0;
  EXPECT_EQ(ParticleScene::Lit(Step(*tinted, red, false)).count, 0);
}

TEST_F(ParticleEffectRendererTest, DestructionDataShowTheirParticles) {
  wz::core::CSettings element;
  ASSERT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n<brick_template destruction_effect=\"boom\"/>"));
  const CBaseEffectDataPtrT data = CBaseEffectData::CreateFromXml(element.GetFirstChild());
  const CBaseEffectRendererPtrT made = data->CreateRenderer();
  auto* destruction = dynamic_cast<CDestructionEffectRenderer*>(made.get());
  ASSERT_NE(destruction, nullptr);
  ASSERT_NE(dynamic_cast<CParticleEffectRenderer*>(destruction->GetParticleRenderer().get()), nullptr);
  EXPECT_EQ(made->GetData(), data);
  const auto drawn = Step(*made, Owner(), false);
  EXPECT_NEAR(ParticleScene::Lit(drawn).x, 200, 1.0);
  EXPECT_EQ(ParticleScene::Lit(Step(*made, Owner(), true)).count, 0);
  bool finished = false;
  for (int i = 0; i < 60 && !finished; ++i) Step(*made, Owner(), false, &finished);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace q5::test
