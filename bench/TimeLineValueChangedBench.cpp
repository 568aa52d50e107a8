// The level editor's time line moved to a frame ("value_changed") over a level of 500 animated
// bricks in one layer, each with 10 key frames (frames 0, 10, ..., 90, every span tweened), beside
// a plain loop putting the same key states into the same controls:
//   BM_TimeLineValueChanged  SetCurrentFrame (frame, notify) on the editor's time line: the main
//                            window's dispatch of "value_changed", ApplyTime of every layer (each
//                            control finds the span of the time and shows the blend of its two
//                            key states), then DistributeAllPaths (the level has no paths)
//   BM_DirectInterpolation   a plain interpolation into the same controls: their key times and
//                            key values (position, size, angle, colour, whether the span is
//                            tweened) copied once into plain arrays; per frame, per control, the
//                            span found by binary search over the times, k worked out as the
//                            animation does, the values blended by hand (channels truncated and
//                            clamped as the game does) and handed to the control's setters
// The bricks are static (the animatable kind). The frames cycle through kFrames, on and between key frames and past the last. Before timing,
// both must leave every control with the same position, size, angle and colour at each of those
// frames (the baseline starting from another frame's look), or the program stops.
// Goal: the time line at most 1.5 times the baseline.
//
// Run: scripts/build Release timeline_value_changed_bench && build/release/bench/timeline_value_changed_bench
//      (add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true for medians of interleaved runs)

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GuiBenchSupport.h"
#include "editors/level/window/MainWindow.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "game/data/BrickTemplate.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/Campaign.h"
#include "game/data/CampaignRegistry.h"
#include "game/data/ControlState.h"
#include "game/level/AnimatedObjectState.h"
#include "tests/support/TestPaths.h"

namespace {

using Vec = wz::misc::Vector<float>;

constexpr int kBricks = 500;
constexpr int kKeyFrames = 10;
constexpr int kKeyFrameStep = 10;
const int kFrames[] = {7, 19, 30, 44, 58, 63, 81, 95, 12, 0};

// A copy of the data folder made the working folder (the window writes its settings and the
// campaigns when it goes), removed at the end.
class WorkFolder {
 public:
  bool Enter() {
    char pattern[] = "/tmp/timeline_value_changed_bench.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    m_Path = pattern;
    std::error_code error;
    std::filesystem::copy(WZ_DATA_DIR, m_Path, std::filesystem::copy_options::recursive, error);
    return !error && chdir(m_Path.c_str()) == 0;
  }
  ~WorkFolder() {
    if (m_Path.empty()) return;
    std::error_code error;
    std::filesystem::current_path("/tmp", error);
    std::filesystem::remove_all(m_Path, error);
  }

 private:
  std::filesystem::path m_Path;
};

struct Look {
  Vec position, size;
  float angle;
  wz::graphics::Color colour;
  bool operator==(const Look& o) const {
    return position == o.position && size == o.size && angle == o.angle && colour.r == o.colour.r &&
           colour.g == o.colour.g && colour.b == o.colour.b && colour.a == o.colour.a;
  }
};

class Scene {
 public:
  Scene() : device(1024, 768) {}
  ~Scene() {
    // The window first: it stores its settings into the working folder.
    window.reset();
    q5::le::CCampaigns::Instance().Clear();
  }

  bool Build() {
    if (!folder.Enter()) return false;
    for (const wchar_t* file : {L"properties/resources.xml", L"properties/fonts.xml", L"properties/gui.xml",
                                L"properties/guitemplates.xml", L"properties/particle.xml",
                                L"properties/effects.xml", L"properties/special_objects.xml"})
      if (!services.settings.LoadXml(file)) return false;
    resources = std::make_unique<wz::core::CResourceManager>(&device.renderer);
    resources->LoadResources(services.settings.GetChild(L"Resources"));
    resources->LoadResources(services.settings.GetChild(L"Fonts"));
    q5::GetBrickTemplateRegistry().LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    wz::gui::RegisterStandardWidgets();

    // One campaign, one level, one layer of bricks with the key frames.
    q5::le::CCampaigns::Instance().Clear();
    q5::le::CCampaign campaign;
    campaign.SetId(L"bench");
    campaign.SetMinVersion(0, 0);
    q5::le::CLevelData& level = campaign.AddLevel();
    level.SetId(L"level");
    q5::le::Layer layer;
    layer.id = L"main";
    for (int i = 0; i < kKeyFrames; ++i)
      layer.keyPoints.push_back(q5::le::LayerKeyPoint{i * kKeyFrameStep, i * kKeyFrameStep * 100, i + 1 < kKeyFrames});
    for (int i = 0; i < kBricks; ++i) {
      q5::le::Brick brick;
      brick.Id = L"brick " + std::to_wstring(i);
      brick.Pos = Vec(30.0f + static_cast<float>(i % 20) * 50.0f, 20.0f + static_cast<float>(i / 20) * 29.0f);
      brick.SetSize(50.0f, 26.0f);
      // Static bricks are the animatable ones.
      brick.PhysicalState = q5::CBrickTemplate::PhysicalStatic;
      layer.bricks.push_back(brick);
    }
    level.GetContent().layers.push_back(layer);
    q5::le::CCampaigns::Instance().AddCampaign(campaign, false);

    window = new q5::le::CLevelEditorMainWindow();
    window->SetSize(1024, 768);
    window->GetCampaignList()->GetList()->SelectLine(0, true);
    window->GetLevelList()->SelectLine(0, true);
    if (!window->GetLevel() || window->GetLayers().GetLayers().size() != 1) return false;

    // Each key frame records a look of its own for every brick.
    q5::le::CLayer& shown = *window->GetLayers().GetLayers().front();
    if (shown.GetFrames().size() != static_cast<std::size_t>(kKeyFrames)) return false;
    int k = 0;
    for (const q5::le::CLayer::KeyFrame& keyFrame : shown.GetFrames()) {
      int i = 0;
      for (const q5::le::CControlPtrT& control : shown) {
        const float f = static_cast<float>(k);
        control->SetPosition(30.0f + static_cast<float>(i % 20) * 50.0f + 7.0f * f + static_cast<float>(i % 5),
                             20.0f + static_cast<float>(i / 20) * 29.0f + 3.0f * f);
        control->SetSize(50.0f + f, 26.0f + f / 2.0f);
        control->SetAngle(0.05f * f);
        control->SetColor(wz::graphics::Color(255 - 10 * k, 100 + 10 * k, (i * 7) % 256, 255 - 5 * k));
        ++i;
      }
      shown.RecordFrame(&keyFrame);
      ++k;
    }
    for (const q5::le::CControlPtrT& control : shown) {
      if (!control->IsAnimatable() || control->GetKeyStates().size() != static_cast<std::size_t>(kKeyFrames))
        return false;
      controls.push_back(control.get());
    }
    return controls.size() == static_cast<std::size_t>(kBricks);
  }

  void Project(int frame) { window->GetTimeLine()->SetCurrentFrame(frame, true); }

  // The baseline's key times and values, copied once.
  struct Key {
    float x, y, width, height, angle;
    int r, g, b, a;
    bool tweened;  // the span from this key to the next is blended
  };
  struct Track {
    q5::le::CControl* control;
    std::vector<float> times;
    std::vector<Key> keys;
  };
  void PrepareBaseline() {
    for (q5::le::CControl* control : controls) {
      Track track{control, {}, {}};
      for (const q5::AnimatedObjectStatePtrT& state : control->GetKeyStates()) {
        const auto& s = dynamic_cast<const q5::le::CControlState&>(*state);
        const wz::graphics::Color& c = s.GetColor();
        track.times.push_back(s.GetTime());
        track.keys.push_back(Key{s.GetPosition().X, s.GetPosition().Y, s.GetSize().X, s.GetSize().Y, s.GetAngle(), c.r,
                                 c.g, c.b, c.a, s.IsBeginAnimation()});
      }
      tracks.push_back(std::move(track));
    }
  }
  static float Lerp(float u, float v, float k) { return u + k * (v - u); }
  static int Channel(int u, int v, float k) {
    const float value = static_cast<float>(u) + k * static_cast<float>(v - u);
    const int channel = static_cast<int>(value < -1.0f ? -1.0f : (value > 256.0f ? 256.0f : value));
    return channel < 0 ? 0 : (channel > 255 ? 255 : channel);
  }
  static void Show(q5::le::CControl& control, const Key& key) {
    control.SetSize(key.width, key.height);
    control.SetPosition(key.x, key.y);
    control.SetAngle(key.angle);
    control.SetColor(wz::graphics::Color(key.r, key.g, key.b, key.a));
  }
  void Baseline(int frame) {
    const float t = static_cast<float>(window->GetTimeLine()->FrameToTime(frame)) / 1000.0f;
    for (const Track& track : tracks) {
      const std::size_t n = track.times.size();
      // The last key time at or before t; before the first and from the last on, one key.
      const std::size_t next = static_cast<std::size_t>(std::upper_bound(track.times.begin(), track.times.end(), t) -
                                                        track.times.begin());
      if (next == 0 || next == n) {
        Show(*track.control, track.keys[next == 0 ? 0 : n - 1]);
        continue;
      }
      const Key& a = track.keys[next - 1];
      if (!a.tweened) {
        Show(*track.control, a);
        continue;
      }
      const Key& b = track.keys[next];
      const double length = static_cast<double>(track.times[next]) - track.times[next - 1];
      const float k = static_cast<float>((static_cast<double>(t) - track.times[next - 1]) / length);
      if (k == 0.0f) {
        Show(*track.control, a);
        continue;
      }
      q5::le::CControl& control = *track.control;
      control.SetSize(Lerp(a.width, b.width, k), Lerp(a.height, b.height, k));
      control.SetPosition(Lerp(a.x, b.x, k), Lerp(a.y, b.y, k));
      control.SetAngle(Lerp(a.angle, b.angle, k));
      control.SetColor(wz::graphics::Color(Channel(a.r, b.r, k), Channel(a.g, b.g, k), Channel(a.b, b.b, k),
                                           Channel(a.a, b.a, k)));
    }
  }

  std::vector<Look> Looks() const {
    std::vector<Look> looks;
    for (const q5::le::CControl* c : controls)
      looks.push_back(Look{c->GetPosition(), c->GetSize(), c->GetAngle(), c->GetColor()});
    return looks;
  }

  WorkFolder folder;
  wz::bench::ClockServices services;
  wz::bench::OffscreenDevice device;
  std::unique_ptr<wz::core::CResourceManager> resources;
  q5::le::CLevelEditorMainWindowPtrT window;
  std::vector<q5::le::CControl*> controls;
  std::vector<Track> tracks;
};

Scene* g_Scene = nullptr;

// Both forms give every control the same look at each frame of the cycle, the baseline starting
// from the look of the next frame; and consecutive frames of the cycle differ.
bool SameLooks(Scene& scene) {
  const std::size_t n = sizeof(kFrames) / sizeof(kFrames[0]);
  for (std::size_t i = 0; i < n; ++i) {
    scene.Project(kFrames[i]);
    const std::vector<Look> project = scene.Looks();
    scene.Project(kFrames[(i + 1) % n]);
    if (scene.Looks() == project) return false;
    scene.Baseline(kFrames[i]);
    if (scene.Looks() != project) return false;
  }
  return true;
}

void BM_TimeLineValueChanged(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    g_Scene->Project(kFrames[i]);
    i = (i + 1) % (sizeof(kFrames) / sizeof(kFrames[0]));
  }
  state.SetItemsProcessed(state.iterations() * kBricks);
}
BENCHMARK(BM_TimeLineValueChanged)->Unit(benchmark::kMicrosecond);

void BM_DirectInterpolation(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    g_Scene->Baseline(kFrames[i]);
    i = (i + 1) % (sizeof(kFrames) / sizeof(kFrames[0]));
  }
  state.SetItemsProcessed(state.iterations() * kBricks);
}
BENCHMARK(BM_DirectInterpolation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  bool same = false;
  {
    Scene scene;
    if (scene.Build()) {
      scene.PrepareBaseline();
      same = SameLooks(scene);
    }
    g_Scene = &scene;
    const int result = wz::bench::RunCheckedScenes(same, "timeline_value_changed_bench", argc, argv);
    g_Scene = nullptr;
    return result;
  }
}
