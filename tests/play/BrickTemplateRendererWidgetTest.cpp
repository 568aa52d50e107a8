// The brick-template preview widget: made by the widget factory and from a layout element, the
// renderer kept at the widget's centre through loads, resizes and replacements, drawing only the
// renderer (with the widget's lights) and stepping it in the update.

#include "game/play/BrickTemplateRendererWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Poly.h"
#include "framework/core/Settings.h"
#include "framework/gui/Effect.h"
#include "framework/gui/WidgetFactory.h"
#include "game/level/Light.h"
#include "tests/objects/ParticleScene.h"

namespace q5::test {
namespace {

using wz::misc::Vector;

// Draws nothing: a call to Illuminate just appends the light's own address to a list the test
// owns, so one comparison checks which lights were used, how often and in what order. The list
// must outlive the light.
class RecordingLight : public CLight {
 public:
  explicit RecordingLight(std::vector<const CLight*>* calls) : m_Calls(calls) {}
  void Illuminate(wz::graphics::CRenderer*, const wz::graphics::CImage&, const wz::misc::Matrix<float>&, float,
                  const wz::graphics::CAnimatedTexture*, LightAccumulator*) const override {
    m_Calls->push_back(this);
  }

 private:
  std::vector<const CLight*>* m_Calls;
};

// Counts the frames its renderer is stepped.
class CountingData : public CBaseEffectData {
 public:
  // The counter belongs to the test and is held by plain pointer, here and in the renderers made
  // from this data, so it must outlive them both.
  explicit CountingData(int* updates) : CBaseEffectData(L"count", L"count"), m_Updates(updates) {}
  CBaseEffectRendererPtrT CreateRenderer() override {
    struct Renderer : CBaseEffectRenderer {
      Renderer(CBaseEffectData* data, int* updates) : CBaseEffectRenderer(data), data(data), updates(updates) {}
      CBaseEffectDataPtrT GetData() const override { return data; }
      bool Update(EffectOwnerState&) override {
        ++*updates;
        return false;
      }
      // Refers back to the data through the counted pointer type, so the data stays alive as long
      // as a renderer made from it.
      CBaseEffectDataPtrT data;
      int* updates;
    };
    return new Renderer(this, m_Updates);
  }

 private:
  int* m_Updates;
};

// A child and a widget effect that fill the whole frame when they are drawn.
class FillingChild : public wz::gui::CWidget {
 public:
  // The rectangle starts at -500 so that it still covers the whole frame after the widget's offset
  // is applied. Neither this colour nor the effect's is white, so a stray draw of either shows up
  // in the pixel count.
  FillingChild() : wz::gui::CWidget(L"child", 0, 0) {}
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(-500, -500, 2000, 2000)), wz::graphics::Color(0, 0, 255, 255));
  }
};
class FillingEffect : public wz::gui::CEffect {
 public:
  void PostDrawWidget(wz::gui::CBaseWidget&, wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(-500, -500, 2000, 2000)), wz::graphics::Color(0, 255, 0, 255));
  }
};

class BrickTemplateRendererWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs on a scene
    // that did not start.
    ASSERT_TRUE(scene.ok);
    scene.AddTexture("white", 50, 25, 0xFFFFFFFFu);
  }
  // The shape has the same 50 by 25 size as the "white" texture from SetUp; the drawing test
  // derives its expected rectangle from that size.
  static CBrickTemplateRendererPtrT Renderer() {
    CBrickTemplatePtrT t(new CBrickTemplate());
    t->SetShapeSize(Vector<float>(50, 25));
    t->AddImage(1, CVisualImage(L"white"));
    return CreateBrickTemplateRenderer(t, true);
  }
  // A widget made by the factory and loaded from the element's attributes.
  static CBrickTemplateRendererWidgetPtrT Loaded(const std::string& attributes) {
    wz::core::CSettings root;
    EXPECT_TRUE(root.LoadXmlString("<?xml version=\"1.0\"?>\n<brick_template_renderer_widget " + attributes + "/>"));
    wz::gui::CWidget* made = wz::gui::GetWidgetFactory().CreateObject(L"brick_template_renderer_widget");
    // If the factory made another type, the cast gives null and nothing owns the raw object, so it
    // is deleted by hand below. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value; callers must therefore test the result for null themselves.
    CBrickTemplateRendererWidgetPtrT widget(dynamic_cast<CBrickTemplateRendererWidget*>(made));
    EXPECT_TRUE(widget);
    if (!widget) {
      delete made;
      return nullptr;
    }
    widget->Load(root.GetFirstChild(), wz::core::CSettingsGroup::GetEmptyGroup());
    return widget;
  }

  ParticleScene scene;
};

TEST_F(BrickTemplateRendererWidgetTest, MadeByTheFactoryWithNoIdLayerOrBroadcasts) {
  CBrickTemplateRendererWidgetPtrT widget = Loaded("");
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->GetId(), L"");
  EXPECT_EQ(widget->GetLayer(), 0u);
  EXPECT_EQ(widget->GetBroadcastMask(), 0u);
  EXPECT_EQ(widget->GetRenderer(), nullptr);
  EXPECT_TRUE(widget->GetLights().empty());
}

TEST_F(BrickTemplateRendererWidgetTest, TheRendererStaysAtTheCentre) {
  // The size comes from size_x and size_y; width and height leave it at zero. An unreadable number
  // gives 0 for its own axis and leaves the other alone, so the last row has its centre at (0, 6).
  struct Case {
    const char* name;
    const char* attributes;
    Vector<float> size;
  } cases[] = {
      {"size_x and size_y", "size_x=\"64\" size_y=\"32\"", {64, 32}},
      {"none", "", {0, 0}},
      {"only the base's size", "width=\"80\" height=\"40\"", {0, 0}},
      {"a number that does not read", "size_x=\"nan\" size_y=\"12\"", {0, 12}},
  };
  for (const Case& c : cases) {
    CBrickTemplateRendererWidgetPtrT widget = Loaded(c.attributes);
    ASSERT_TRUE(widget) << c.name;
    EXPECT_EQ(widget->GetSize(), c.size) << c.name;
    // Placed at the centre when it arrives after the size.
    CBrickTemplateRendererPtrT renderer = Renderer();
    widget->SetRenderer(renderer);
    EXPECT_EQ(renderer->GetPosition(), Vector<float>(c.size.X / 2, c.size.Y / 2)) << c.name;
    // And moved with every resize.
    widget->SetSize(100, 30);
    EXPECT_EQ(renderer->GetPosition(), Vector<float>(50, 15)) << c.name;
  }

  CBrickTemplateRendererPtrT renderer = Renderer();
  CBrickTemplateRendererWidget made(renderer, Vector<float>(64, 32));
  EXPECT_EQ(made.GetRenderer(), renderer);
  EXPECT_EQ(renderer->GetPosition(), Vector<float>(32, 16));
  // The test still holds the renderer after the widget lets it go. The resize to 10 by 10 would
  // put it at (5, 5) if the widget still moved it, but it stays at (32, 16).
  made.SetRenderer(nullptr);
  EXPECT_EQ(made.GetRenderer(), nullptr);
  made.SetSize(10, 10);
  EXPECT_EQ(renderer->GetPosition(), Vector<float>(32, 16));
}

TEST_F(BrickTemplateRendererWidgetTest, DrawsOnlyTheRendererWithItsLightsAndStepsIt) {
  std::vector<const CLight*> calls;
  // Listed below as b, then a, the reverse of their declaration, so the final comparison proves
  // that the order of the list is followed.
  RecordingLight a(&calls), b(&calls);
  int updates = 0;
  CBrickTemplateRendererPtrT renderer = Renderer();
  renderer->GetTemplate()->AddEffect(new CountingData(&updates));
  // The effect joined the template after the renderer was built, so the renderer has no stepping
  // object for it until this call.
  renderer->SyncRenderers();
  CBrickTemplateRendererWidgetPtrT widget(new CBrickTemplateRendererWidget(renderer, Vector<float>(100, 50)));
  widget->SetOffset(150, 75);
  widget->AddWidget(wz::gui::CWidgetPtrT(new FillingChild()));
  widget->AddEffect(wz::gui::CEffectPtrT(new FillingEffect()));
  widget->SetLights(EffectLightListT{&b, &a});

  const std::vector<std::uint32_t> frame = scene.Frame([&] { widget->Draw(*scene.renderer); });
  int white = 0, other = 0;
  for (int y = 0; y < ParticleScene::kHeight; ++y)
    for (int x = 0; x < ParticleScene::kWidth; ++x) {
      const std::uint32_t p = ParticleScene::At(frame, x, y);
      // The centre is (150 + 50, 75 + 25) = (200, 100), so the brick spans x 175 to 225 and y 87.5
      // to 112.5. Rows 87 and 112 are half covered and may be lit or not, which leaves 24 sure
      // rows of 50 pixels.
      const bool inside = x >= 175 && x < 225 && y >= 87 && y < 113;
      if (p == 0xFFFFFFu && inside) ++white;
      else if (p != 0u && !(inside && p == 0xFFFFFFu)) ++other;
    }
  EXPECT_GE(white, 50 * 24);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(calls, (std::vector<const CLight*>{&b, &a}));

  widget->Update();
  widget->Update();
  // One step for each Update, and none from the Draw before them.
  EXPECT_EQ(updates, 2);

  // Without a renderer nothing is drawn or stepped.
  widget->SetRenderer(nullptr);
  // The child and the effect go too, so the black frame here depends on the missing renderer
  // alone.
  widget->RemoveAllWidgets();
  widget->RemoveAllEffects();
  const std::vector<std::uint32_t> empty = scene.Frame([&] { widget->Draw(*scene.renderer); });
  for (std::uint32_t p : empty) ASSERT_EQ(p, 0u);
  widget->Update();
  EXPECT_EQ(updates, 2);
}

TEST_F(BrickTemplateRendererWidgetTest, SyncRenderersFollowsTheTemplatesEffectData) {
  int updates = 0;
  CBrickTemplateRendererPtrT renderer = Renderer();
  CBrickTemplateRendererWidget widget(renderer, Vector<float>(64, 32));
  renderer->GetTemplate()->AddEffect(new CountingData(&updates));
  // Adding an effect to the template does not reach an existing renderer by itself; the widget's
  // call passes the sync on.
  EXPECT_TRUE(renderer->GetRenderers().empty());
  widget.SyncRenderers();
  EXPECT_EQ(renderer->GetRenderers().size(), 1u);
  // A widget without a renderer must accept the call and do nothing.
  CBrickTemplateRendererWidget none;
  none.SyncRenderers();
  EXPECT_EQ(none.GetRenderer(), nullptr);
}

}  // namespace
}  // namespace q5::test
