// The brick-template preview: the owner state it hands its effect renderers, when it has
// finished, where and how it draws the template's image (size, angle, the image a derived
// template chooses), the lights and the effect renderers' hooks around the image, the effect
// renderers kept or rebuilt by SyncRenderers, and the templates whose size or texture leaves
// no scale or no way back for the lights.

#include "game/objects/BrickTemplateRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "game/effects/LightEffectData.h"
#include "game/effects/PhasingEffectData.h"
#include "game/effects/PhasingEffectRenderer.h"
#include "game/level/Light.h"
#include "game/objects/ParticleEffectRenderer.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {
namespace {

using wz::misc::Matrix;
using wz::misc::Vector;

constexpr float kPi = 3.14159265f;

// What one light was asked to do.
struct LightCall {
  const CLight* light;
  Matrix<float> transform;
  float strength;
};

class RecordingLight : public CLight {
 public:
  explicit RecordingLight(std::vector<LightCall>* calls) : m_Calls(calls) {}
  void Illuminate(wz::graphics::CRenderer* /*renderer*/, const wz::graphics::CImage& /*image*/,
                  const Matrix<float>& transform, float strength, const wz::graphics::CAnimatedTexture* /*glow*/,
                  LightAccumulator* /*accumulator*/) const override {
    m_Calls->push_back({this, transform, strength});
  }

 private:
  std::vector<LightCall>* m_Calls;
};

// What the effect renderers were called with.
struct HookLog {
  std::vector<std::string> calls;
  std::vector<const EffectLightListT*> lists;
  std::vector<EffectOwnerState> states;
  bool finished = false;
};

class RecordingRenderer : public CBaseEffectRenderer {
 public:
  RecordingRenderer(const CBaseEffectDataPtrT& data, HookLog* log) : CBaseEffectRenderer(data), m_Data(data), m_Log(log) {}
  CBaseEffectDataPtrT GetData() const override { return m_Data; }
  bool Update(EffectOwnerState& state) override {
    m_Log->calls.push_back("update");
    m_Log->states.push_back(state);
    // Fades the owner by one step a frame, as the phasing renderer changes the alpha.
    state.color.a -= 1;
    return m_Log->finished;
  }
  void PreDraw1(wz::graphics::CRenderer* /*renderer*/, const EffectOwnerState& state,
                const EffectLightListT& lights) override {
    m_Log->calls.push_back("pre");
    m_Log->lists.push_back(&lights);
    m_Log->states.push_back(state);
  }
  void PostDraw1(wz::graphics::CRenderer* /*renderer*/, const EffectOwnerState& state,
                 const EffectLightListT& lights) override {
    m_Log->calls.push_back("post");
    m_Log->lists.push_back(&lights);
    m_Log->states.push_back(state);
  }

 private:
  CBaseEffectDataPtrT m_Data;
  HookLog* m_Log;
};

class RecordingData : public CBaseEffectData {
 public:
  explicit RecordingData(HookLog* log) : CBaseEffectData(L"recording", L"recording"), m_Log(log) {}
  CBaseEffectRendererPtrT CreateRenderer() override { return new RecordingRenderer(this, m_Log); }

 private:
  HookLog* m_Log;
};

// An editor's template that shows another image than its highest step.
class ChoosingTemplate : public CBrickTemplate {
 public:
  explicit ChoosingTemplate(const CVisualImage& chosen) : m_Chosen(chosen) {}
  const CVisualImage* GetImage() const override { return &m_Chosen; }

 private:
  CVisualImage m_Chosen;
};

// A short-lived burst: one particle that lives a second, then the system has finished.
const char kBurst[] =
    "<particle id=\"bar\" tex_id=\"bar\" emission=\"1\" flags=\"4096\" life_time_min=\"1000\" life_time_max=\"1000\""
    " max_life_particles=\"1\" size=\"1 1 1 0 0\" start_color=\"#255 255 255 255\" mid_color=\"#255 255 255 255\""
    " end_color=\"#255 255 255 255\"/>";

// The bounding box [x0, x1) x [y0, y1) of the pixels of that colour.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

class BrickTemplateRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("white", 50, 25, 0xFFFFFFFFu);
    scene.AddTexture("red", 50, 25, 0xFFFF0000u);
    scene.AddTexture("green", 25, 25, 0xFF00FF00u);
    scene.AddTexture("bar", 16, 4, 0xFFFFFFFFu);
    ASSERT_TRUE(scene.SetDefinitions(kBurst));
    ASSERT_TRUE(scene.rig.GetSettings().LoadXmlString(
        "<?xml version=\"1.0\"?>\n<Effects>"
        "<effect id=\"burst\" type=\"particle_effect\"><particle id=\"bar\"/></effect>"
        "</Effects>"));
  }
  // A rectangle template of that size with one image (none for an empty id).
  static CBrickTemplatePtrT Template(float w, float h, const wchar_t* image = L"white", float angle = 0.0f) {
    CBrickTemplatePtrT t(new CBrickTemplate());
    t->SetShapeSize(Vector<float>(w, h));
    t->SetAngle(angle);
    if (image && *image) t->AddImage(1, CVisualImage(image));
    return t;
  }
  static CBaseEffectDataPtrT FromXml(const std::string& xml) {
    wz::core::CSettings element;
    EXPECT_TRUE(element.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    return CBaseEffectData::CreateFromXml(element.GetFirstChild());
  }
  std::vector<std::uint32_t> Draw(CBrickTemplateRenderer& r, const EffectLightListT& lights = {}) {
    return scene.Frame([&] { r.Draw(scene.renderer.get(), lights); });
  }
  static Box BoxOf(const std::vector<std::uint32_t>& pixels, std::uint32_t rgb) {
    Box b{ParticleScene::kWidth, ParticleScene::kHeight, 0, 0};
    bool any = false;
    for (int y = 0; y < ParticleScene::kHeight; ++y)
      for (int x = 0; x < ParticleScene::kWidth; ++x)
        if (ParticleScene::At(pixels, x, y) == rgb) {
          any = true;
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x + 1);
          b.y1 = std::max(b.y1, y + 1);
        }
    return any ? b : Box();
  }

  ParticleScene scene;
};

void PrintTo(const Box& b, std::ostream* os) {
  *os << "[" << b.x0 << ", " << b.x1 << ") x [" << b.y0 << ", " << b.y1 << ")";
}

bool AllFinite(const Matrix<float>& m) {
  for (float e : m.m)
    if (!std::isfinite(e)) return false;
  return true;
}

TEST_F(BrickTemplateRendererTest, OwnerStateCarriesTheTemplateAndStretchesTheTextureToItsSize) {
  CBrickTemplatePtrT t = Template(100, 50, L"white", 0.5f);
  t->SetLightCoefficient(0.25f);
  CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
  ASSERT_TRUE(r);
  r->SetPosition(30, 40);
  r->SetColor(wz::graphics::Color(10, 20, 30, 40));
  const EffectOwnerState s = r->GetOwnerState();
  EXPECT_EQ(s.position, Vector<float>(30, 40));
  EXPECT_EQ(s.size, Vector<float>(100, 50));
  EXPECT_EQ(s.scale, Vector<float>(2, 2));
  EXPECT_EQ(s.rotation, wz::misc::MatrixRotation(0.5f));
  EXPECT_EQ(s.color.GetPacked(), wz::graphics::Color(10, 20, 30, 40).GetPacked());
  EXPECT_FLOAT_EQ(s.lightCoefficient, 0.25f);
  EXPECT_EQ(CreateBrickTemplateRenderer(nullptr, true), nullptr);
}

TEST_F(BrickTemplateRendererTest, FinishedOnlyWithoutImagesOnceItsParticlesHaveFinished) {
  struct Case {
    const char* name;
    const wchar_t* image;
    bool finishesAtAll;
  } cases[] = {
      {"with an image", L"white", false},
      {"without images", L"", true},
  };
  for (const Case& c : cases) {
    CBrickTemplatePtrT t = Template(50, 26, c.image);
    t->AddEffect(FromXml("<predefined_effect id=\"burst\"/>"));
    CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
    auto* particles = dynamic_cast<CParticleEffectRenderer*>(r->GetRenderers().at(0).get());
    ASSERT_NE(particles, nullptr) << c.name;
    int finishedAt = -1;
    int systemsDoneAt = -1;
    for (int frame = 0; frame < 100; ++frame) {
      scene.rig.Advance(20.0);
      const bool finished = r->Update();
      if (systemsDoneAt < 0 && particles->GetParticleSystem().IsAllFinished()) systemsDoneAt = frame;
      if (finished && finishedAt < 0) finishedAt = frame;
      if (finishedAt >= 0) {
        EXPECT_TRUE(finished) << c.name << " frame " << frame;
      }
    }
    // Not at once: the burst's particle lives a second (50 frames of 20 ms).
    EXPECT_GT(systemsDoneAt, 40) << c.name;
    EXPECT_EQ(finishedAt, c.finishesAtAll ? systemsDoneAt : -1) << c.name;
  }
}

TEST_F(BrickTemplateRendererTest, EffectRenderersSeeEachOthersChangesAndTheColourStays) {
  HookLog first, second;
  CBrickTemplatePtrT t = Template(50, 26, L"");
  t->AddEffect(new RecordingData(&first));
  t->AddEffect(new RecordingData(&second));
  CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
  EXPECT_FALSE(r->Update());
  ASSERT_EQ(second.states.size(), 1u);
  EXPECT_EQ(first.states[0].color.a, 255);
  EXPECT_EQ(second.states[0].color.a, 254);
  EXPECT_EQ(r->GetColor().a, 253);
  // One of them finished: the preview without images has finished.
  second.finished = true;
  EXPECT_TRUE(r->Update());
}

TEST_F(BrickTemplateRendererTest, DrawsTheImageCentredAtTheTemplatesSizeAndAngle) {
  struct Case {
    const char* name;
    float angle;
    Box expected;
  } cases[] = {
      {"upright", 0.0f, {150, 75, 250, 125}},
      {"a quarter turn", kPi / 2.0f, {175, 50, 225, 150}},
  };
  for (const Case& c : cases) {
    CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(Template(100, 50, L"white", c.angle), true);
    r->SetPosition(200, 100);
    const Box box = BoxOf(Draw(*r), 0xFFFFFFu);
    EXPECT_NEAR(box.x0, c.expected.x0, 1) << c.name;
    EXPECT_NEAR(box.y0, c.expected.y0, 1) << c.name;
    EXPECT_NEAR(box.x1, c.expected.x1, 1) << c.name;
    EXPECT_NEAR(box.y1, c.expected.y1, 1) << c.name;
  }
  // The colour tints the image.
  CBrickTemplateRendererPtrT tinted = CreateBrickTemplateRenderer(Template(100, 50), true);
  tinted->SetPosition(200, 100);
  tinted->SetColor(wz::graphics::Color(255, 0, 0, 255));
  EXPECT_EQ(BoxOf(Draw(*tinted), 0xFF0000u), (Box{150, 75, 250, 125}));
}

TEST_F(BrickTemplateRendererTest, TheFlagChoosesTheImageButTheDerivedTemplatesChoiceSetsTheScale) {
  // The base template's image is red (50 x 25); the derived template chooses green (25 x 25), so
  // a 100 x 50 template is scaled by (4, 2): the red image then covers 200 x 50 from the
  // template's top-left corner.
  struct Case {
    const char* name;
    bool useVirtual;
    std::uint32_t shown;
    std::uint32_t hidden;
    Box expected;
  } cases[] = {
      {"virtual image", true, 0x00FF00u, 0xFF0000u, {150, 75, 250, 125}},
      {"base image", false, 0xFF0000u, 0x00FF00u, {150, 75, 350, 125}},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<ChoosingTemplate> t(new ChoosingTemplate(CVisualImage(L"green")));
    t->SetShapeSize(Vector<float>(100, 50));
    t->AddImage(1, CVisualImage(L"red"));
    CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, c.useVirtual);
    r->SetPosition(200, 100);
    EXPECT_EQ(r->GetOwnerState().scale, Vector<float>(4, 2)) << c.name;
    const std::vector<std::uint32_t> frame = Draw(*r);
    EXPECT_EQ(BoxOf(frame, c.shown), c.expected) << c.name;
    EXPECT_EQ(BoxOf(frame, c.hidden), Box()) << c.name;
  }
}

TEST_F(BrickTemplateRendererTest, LightsLightTheImageInListOrderThroughTheInverseTransform) {
  std::vector<LightCall> calls;
  RecordingLight a(&calls), b(&calls);
  HookLog hooks;
  CBrickTemplatePtrT t = Template(100, 50, L"white", kPi / 2.0f);
  t->SetLightCoefficient(0.5f);
  t->AddEffect(new RecordingData(&hooks));
  CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
  r->SetPosition(200, 100);
  const EffectLightListT lights{&b, &a};
  Draw(*r, lights);

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].light, &b);
  EXPECT_EQ(calls[1].light, &a);
  for (const LightCall& call : calls) {
    EXPECT_FLOAT_EQ(call.strength, 0.5f);
    // The template's centre goes back to the centre of the 50 x 25 texture, and its turned
    // right-hand edge to the texture's right edge.
    const Vector<float> centre = Vector<float>(200, 100) * call.transform;
    EXPECT_NEAR(centre.X, 25.0f, 1e-3f);
    EXPECT_NEAR(centre.Y, 12.5f, 1e-3f);
    const Vector<float> edge = Vector<float>(200, 150) * call.transform;
    EXPECT_NEAR(edge.X, 50.0f, 1e-3f);
    EXPECT_NEAR(edge.Y, 12.5f, 1e-3f);
  }
  // The effect renderers get the caller's very list, before and after, and the unshifted state.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"pre", "post"}));
  ASSERT_EQ(hooks.lists.size(), 2u);
  EXPECT_EQ(hooks.lists[0], &lights);
  EXPECT_EQ(hooks.lists[1], &lights);
  EXPECT_EQ(hooks.states[0].position, Vector<float>(200, 100));

  // An empty list leaves the image unlit but drawn.
  calls.clear();
  const Box unlit = BoxOf(Draw(*r), 0xFFFFFFu);
  EXPECT_EQ(unlit.x0, 175);
  EXPECT_EQ(unlit.x1, 225);
  EXPECT_TRUE(calls.empty());
}

TEST_F(BrickTemplateRendererTest, SyncKeepsUnchangedRenderersAndRebuildsOnAnyChange) {
  CBrickTemplatePtrT t = Template(50, 26);
  t->AddEffect(FromXml("<effect id=\"p\" type=\"phasing_effect\" phasing_period=\"100\" phasing_alpha=\"0\""
                       " phasing_alpha_change_time=\"0\"/>"));
  CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
  ASSERT_EQ(r->GetRenderers().size(), 1u);
  const CBaseEffectRendererPtrT phasing = r->GetRenderers()[0];
  for (int i = 0; i < 6; ++i) {
    scene.rig.Advance(20.0);
    r->Update();
  }
  auto* phased = dynamic_cast<CPhasingEffectRenderer*>(phasing.get());
  ASSERT_NE(phased, nullptr);
  ASSERT_TRUE(phased->IsPhased());

  r->SyncRenderers();
  ASSERT_EQ(r->GetRenderers().size(), 1u);
  EXPECT_EQ(r->GetRenderers()[0], phasing);
  EXPECT_TRUE(phased->IsPhased());

  // One more data: every renderer is made again, the phasing one from its start.
  t->AddEffect(FromXml("<effect id=\"f\" type=\"float_effect\" period=\"100\"/>"));
  r->SyncRenderers();
  ASSERT_EQ(r->GetRenderers().size(), 2u);
  EXPECT_NE(r->GetRenderers()[0], phasing);
  auto* fresh = dynamic_cast<CPhasingEffectRenderer*>(r->GetRenderers()[0].get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->IsPhased());

  // Light data give the base renderer, whose data are new on every call: rebuilt every time.
  t->AddEffect(FromXml("<effect id=\"l\" type=\"light_effect\"/>"));
  r->SyncRenderers();
  const CBaseEffectRendererPtrT before = r->GetRenderers()[0];
  r->SyncRenderers();
  ASSERT_EQ(r->GetRenderers().size(), 3u);
  EXPECT_NE(r->GetRenderers()[0], before);
}

TEST_F(BrickTemplateRendererTest, NoTextureOrNoSizeGivesNoNonFiniteScaleOrLightTransform) {
  struct Case {
    const char* name;
    float w, h;
    const wchar_t* image;
    Vector<float> scale;
    bool lit;
  } cases[] = {
      {"missing texture", 100, 50, L"no_such_texture", {1, 1}, true},
      {"width 0", 0, 50, L"white", {0, 2}, false},
      {"height 0", 100, 0, L"white", {2, 0}, false},
      {"size 0", 0, 0, L"white", {0, 0}, false},
      {"no size, no texture", 0, 0, L"no_such_texture", {1, 1}, true},
  };
  for (const Case& c : cases) {
    std::vector<LightCall> calls;
    RecordingLight light(&calls);
    CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(Template(c.w, c.h, c.image), true);
    r->SetPosition(200, 100);
    const EffectOwnerState s = r->GetOwnerState();
    EXPECT_EQ(s.scale, c.scale) << c.name;
    EXPECT_TRUE(AllFinite(s.GetTransform())) << c.name;
    Draw(*r, EffectLightListT{&light});
    EXPECT_EQ(calls.size(), c.lit ? 1u : 0u) << c.name;
    for (const LightCall& call : calls) EXPECT_TRUE(AllFinite(call.transform)) << c.name;
  }
}

TEST_F(BrickTemplateRendererTest, AnAngleOrSizeThatIsNotFiniteDrawsNothingOfTheImage) {
  // Values an editor or a script may set (the template's setters store them as given).
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float angle;
    Vector<float> size;
  } cases[] = {
      {"angle not a number", std::nanf(""), {100, 50}},
      {"infinite angle", inf, {100, 50}},
      {"infinite width", 0.0f, {inf, 50}},
      {"infinite height", 0.0f, {100, inf}},
  };
  for (const Case& c : cases) {
    CBrickTemplatePtrT t = Template(c.size.X, c.size.Y, L"white", c.angle);
    std::vector<LightCall> calls;
    RecordingLight light(&calls);
    CBrickTemplateRendererPtrT r = CreateBrickTemplateRenderer(t, true);
    r->SetPosition(200, 100);
    EXPECT_EQ(BoxOf(Draw(*r, EffectLightListT{&light}), 0xFFFFFFu), Box()) << c.name;
    EXPECT_TRUE(calls.empty()) << c.name;
  }
}

}  // namespace
}  // namespace q5::test
