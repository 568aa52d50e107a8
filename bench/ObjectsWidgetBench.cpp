// One frame of the level editor's objects widget on the software device: a level of 500 controls
// (250 bricks of the demo templates and 250 palette images, 50 x 26, turned a little) and 4
// lights in one layer, beside the same pictures drawn straight through CImage:
//   BM_ObjectsWidgetDraw   CObjectsWidget::DoDraw: the lights collected from the layers, the
//                          empty background, the layer's controls from the last to the first (each
//                          with its transform, colour, scale and the light passes), no paths
//   BM_DirectImageDraw     the same pictures from a list worked out once, the way a hand-written
//                          program would keep them: per picture its transform, scale, inverse and
//                          colour, drawn with CImage::Draw and lit by the level light and each
//                          point light (the same light passes), the light markers in their place
// Before timing, both forms must draw the same pixels, or the program stops.
//
// Run: scripts/build Release objects_widget_bench && build/release/bench/objects_widget_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GuiBenchSupport.h"
#include "bench/LevelEditorBenchSupport.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/objects/ControlDrawing.h"
#include "editors/level/objects/ImageControl.h"
#include "editors/level/objects/LayerList.h"
#include "editors/level/objects/LightControl.h"
#include "editors/level/window/ObjectsWidget.h"
#include "framework/core/Matrix.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/level/Light.h"
#include "game/play/Background.h"
#include "tests/support/TestPaths.h"

namespace {

using Vec = wz::misc::Vector<float>;
using Matrix = wz::misc::Matrix<float>;
using Window = q5::le::CLevelEditorMainWindow;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kControls = 500;
constexpr int kLights = 4;

// A picture as the baseline keeps it: everything worked out once.
struct Picture {
  const wz::graphics::CImage* image = nullptr;
  Matrix transform;
  Matrix scaling;
  Matrix inverse;
  wz::graphics::Color color;
  float lightFactor = 1.0f;
  bool light = false;  // a light marker at `position` instead of a picture
  Vec position;
  float radius = 0.0f;
};

struct PointLight {
  float inner = 0.0f;
  float outer = 0.0f;
  Vec position;
  wz::graphics::Color color;
};

class Scene {
 public:
  Scene() : device(kWidth, kHeight), layers(nullptr, &tree, &selections) {}
  ~Scene() {
    if (tree) tree->SetEventHandler(nullptr);
  }

  bool Build() {
    if (chdir(WZ_DATA_DIR) != 0) return false;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml"})
      if (!services.settings.LoadXml(file)) return false;
    resources = std::make_unique<wz::core::CResourceManager>(&device.renderer);
    resources->LoadResources(services.settings.GetChild(L"Resources"));
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    const q5::CBrickTemplatePtrT brickTemplate = q5::GetBrickTemplateRegistry().FindBrickTemplate(L"demo_rect2");
    if (!brickTemplate) return false;

    wz::bench::AddMainLayer(tree, layers, layer);
    for (int i = 0; i < kControls; ++i) {
      const Vec pos(30.0f + static_cast<float>(i % 20) * 50.0f, 20.0f + static_cast<float>(i / 20) * 29.0f);
      const float angle = static_cast<float>(i % 7) * 0.05f;
      q5::le::CControlPtrT control;
      if (i % 2 == 0) {
        q5::le::Brick record;
        record.Id = L"brick " + std::to_wstring(i);
        record.SetTemplate(brickTemplate);
        record.Pos = pos;
        record.SetSize(50.0f, 26.0f);
        record.Angle = angle;
        Add<q5::le::CBrickControl>(record, q5::le::NodeBrick);
      } else {
        q5::le::Image record;
        record.Id = L"image " + std::to_wstring(i);
        record.imageId = i % 4 == 1 ? L"brick_demo_rect_blue_nm_1" : L"brick_demo_circ_orange_nm_1";
        record.Pos = pos;
        record.Size = Vec(50.0f, 26.0f);
        record.Angle = angle;
        record.Color = wz::graphics::Color(255, 220, 200, 255);
        Add<q5::le::CImageControl>(record, q5::le::NodeImage);
      }
    }
    for (int i = 0; i < kLights; ++i) {
      q5::le::Light record;
      record.Id = L"light " + std::to_wstring(i);
      record.Pos = Vec(200.0f + 200.0f * static_cast<float>(i), 150.0f + 120.0f * static_cast<float>(i));
      record.SetRadii(60.0f, 220.0f);
      Add<q5::le::CLightControl>(record, q5::le::NodeLight);
    }
    content = &level.GetContent();
    shown = &level;
    view = new Window::CViewWidget::CObjectsWidget();
    view->Init(&background, &layers, pathEditorControl, &shown);
    BuildBaseline();
    return true;
  }

  void DrawProject() {
    device.renderer.BeginScene();
    view->Draw(device.renderer);
    device.renderer.EndScene();
  }

  void DrawBaseline() {
    wz::graphics::CRenderer& r = device.renderer;
    r.BeginScene();
    for (const Picture& p : pictures) {
      if (p.light) {
        wz::graphics::RenderCircle(&r, p.position.X, p.position.Y, p.radius, 8, wz::graphics::Color(255, 255, 0, 255));
        continue;
      }
      r.PushState();
      r.ApplyMatrix(p.transform);
      r.PushState();
      wz::graphics::Color color = r.GetColor();
      color.Modulate(p.color);
      r.SetColor(color);
      r.ApplyMatrix(p.scaling);
      p.image->Draw(&r);
      q5::LightAccumulator accumulated;
      content->Illuminate(&r, *p.image, p.inverse, p.lightFactor, nullptr, &accumulated);
      for (const PointLight& light : lights)
        q5::LightImage(&r, light.inner, light.outer, light.position, light.color, *p.image, p.inverse, p.lightFactor,
                       nullptr, &accumulated);
      r.PopState();
      r.PopState();
    }
    r.EndScene();
  }

  wz::bench::OffscreenDevice device;
  std::vector<Picture> pictures;

 private:
  template <class TControl, class TRecord>
  void Add(const TRecord& record, int type) {
    auto* node = tree->AddNode(wz::graphics::CImage(), record.Id, layer->GetTreeNode(), type, nullptr);
    boost::intrusive_ptr<TControl> control(new TControl(node, record, nullptr));
    node->SetUserData(control.get());
    layer->InsertControl(control, layer->GetControls().empty() ? nullptr : layer->GetControls().back().get());
  }

  // The layer's controls from the last to the first, as the layer draws them.
  void BuildBaseline() {
    for (const q5::le::CControlPtrT& control : *layer) {
      if (auto* light = dynamic_cast<q5::le::CLightControl*>(control.get()))
        lights.push_back({light->GetData().innerCircle, light->GetData().outerCircle, light->GetPosition(),
                          light->GetColor()});
    }
    const q5::le::CLayer::ControlsT& controls = layer->GetControls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
      const q5::le::CControl& control = **it;
      Picture p;
      if (auto* light = dynamic_cast<const q5::le::CLightControl*>(&control)) {
        p.light = true;
        p.position = light->GetPosition();
        p.radius = light->GetSize().X / 2.0f;
        pictures.push_back(p);
        continue;
      }
      Vec scale;
      if (auto* brick = dynamic_cast<const q5::le::CBrickControl*>(&control)) {
        p.image = brick->GetImage();
        scale = Vec(brick->GetSize().X / 50.0f, brick->GetSize().Y / 26.0f);
        p.lightFactor = brick->GetData().LightK;
      } else if (auto* image = dynamic_cast<const q5::le::CImageControl*>(&control)) {
        p.image = &image->GetImage();
        scale = q5::le::StretchScale(image->GetSize(), p.image->GetRect().Width, p.image->GetRect().Height);
      }
      if (!p.image) continue;
      p.transform = control.GetTransform();
      p.scaling = wz::misc::MatrixScale(scale.X, scale.Y);
      p.inverse = wz::misc::MatrixInvert(p.scaling.Multiply(p.transform));
      p.color = control.GetColor();
      pictures.push_back(p);
    }
  }

  wz::bench::ClockServices services;
  std::unique_ptr<wz::core::CResourceManager> resources;
  wz::gui::CTreeWidgetPtrT tree;
  q5::le::SelectionsT selections;
  q5::le::CLayerList layers;
  q5::le::CLayerPtrT layer;
  q5::le::CLevelData level;
  q5::le::CLevelRef shown;
  q5::le::CLevelContent* content = nullptr;
  q5::CBackground background;
  q5::CPathEditorControlPtrT pathEditorControl{new q5::CPathEditorControl(nullptr)};
  boost::intrusive_ptr<Window::CViewWidget::CObjectsWidget> view;
  std::vector<PointLight> lights;
};

Scene* g_Scene = nullptr;
std::string g_Mismatch;

void BM_ObjectsWidgetDraw(benchmark::State& state) {
  if (!wz::bench::RunsOrSkips(state, g_Mismatch)) return;
  for (auto _ : state) g_Scene->DrawProject();
  state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_ObjectsWidgetDraw)->Unit(benchmark::kMillisecond);

void BM_DirectImageDraw(benchmark::State& state) {
  if (!wz::bench::RunsOrSkips(state, g_Mismatch)) return;
  for (auto _ : state) g_Scene->DrawBaseline();
  state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_DirectImageDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  Scene scene;
  if (!scene.Build()) return wz::bench::RunCheckedScenes(false, "objects_widget_bench", argc, argv);
  g_Scene = &scene;
  scene.DrawProject();
  const std::vector<std::uint32_t> project = scene.device.Grab();
  scene.DrawBaseline();
  g_Mismatch = wz::bench::FrameMismatch(project, scene.device.Grab());
  const bool same = g_Mismatch.empty() && scene.pictures.size() == kControls + kLights;
  if (!same) std::fprintf(stderr, "objects_widget_bench: %s\n", g_Mismatch.c_str());
  return wz::bench::RunCheckedScenes(same, "objects_widget_bench", argc, argv);
}
