// Lights on normal-mapped pictures: a 1024x768 level frame of 200 lit demo bricks (the shipped
// templates demo_lit_rect, demo_lit_triangle and demo_lit_circle in turn, their pictures and normal
// maps at their own size), lit by one directional light and four point lights, over the shipped
// demo background shown still, on the software device.
//   BM_Frame/lit        DrawBackground and Render with the "light" option on
//   BM_Frame/unlit      the same frame with it off
//   BM_LitPass/project  the lighting passes alone, as the level runs them: for every brick, under
//                       its transform, the directional light and the point lights in turn (light
//                       colours, vectors, the pictures' screen vertices, the renderer's batch, the
//                       device's spans), until the frame is in the back buffer
//   BM_LitPass/baseline a plain scalar loop over the same triangles (read once from the scene: the
//                       pictures' screen corners and each light's colour and packed vector, as the
//                       pass hands them to the device), written outside the renderer: for every
//                       pixel centre inside a triangle's bounding box (top-left rule) the edge
//                       functions, the texels of the normal map and the picture at the
//                       interpolated coordinates (read from the PNG files), the dot product of the
//                       normal with the light in floats, times the light's colour and the
//                       picture's alpha, added with saturation; what does not change along a row
//                       or a triangle (the rows' edge terms, the division by the area, the scales
//                       to texels and to 0..1) is worked out once, outside the pixel loop
// Before timing, the pass drawn both ways onto black is compared pixel by pixel: within 2 levels.
// The lit frame and the pass run with the device's spans as the program draws them (span_threads:0:
// a thread for each processor the process may run on, for frames large enough to share) and on
// the drawing thread alone (span_threads:1); Time is the wall clock, CPU that of all the process's
// threads. Goals: the pass at most 1.0x the baseline's CPU time, the lit frame at most
// 2.0x the unlit one.
//
// Run: scripts/build Release light_pass_bench && build/release/bench/light_pass_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <png.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/data/LevelRecords.h"
#include "game/level/LevelLighting.h"
#include "game/level/Light.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/PointLight.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kColumns = 20;
constexpr int kRows = 10;

// The level: a dim sun from the upper left and four lamps of different colours over the bricks.
const char kLevel[] =
    "<?xml version=\"1.0\"?><level>"
    "<dir_light id=\"sun\" color=\"#255 70 66 60\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"6\" shadow_alpha=\"120\"/>"
    "<layer>"
    "<point_light id=\"a\" pos=\"220 150\" size=\"0 0\" color=\"#255 255 200 140\" inner_circle=\"40\" outer_circle=\"420\"/>"
    "<point_light id=\"b\" pos=\"800 160\" size=\"0 0\" color=\"#255 120 170 255\" inner_circle=\"40\" outer_circle=\"420\"/>"
    "<point_light id=\"c\" pos=\"300 520\" size=\"0 0\" color=\"#160 255 120 120\" inner_circle=\"30\" outer_circle=\"380\"/>"
    "<point_light id=\"d\" pos=\"760 500\" size=\"0 0\" color=\"#160 140 255 140\" inner_circle=\"30\" outer_circle=\"380\"/>"
    "</layer></level>";

// The templates in turn, the brick size that draws each picture at its own size, and the picture
// and normal-map files.
struct LitTemplate {
  const wchar_t* id;
  float width, height;
  const char* picture;
  const char* normals;
};
const LitTemplate kTemplates[] = {
    {L"demo_lit_rect", 50.0f, 26.0f, "images/bricks/demo_rect_slate.png", "images/bricks/demo_rect_slate_nm.png"},
    {L"demo_lit_triangle", 50.0f, 43.301f, "images/bricks/demo_tri_sand.png", "images/bricks/demo_tri_sand_nm.png"},
    {L"demo_lit_circle", 50.0f, 50.0f, "images/bricks/demo_circ_moss.png", "images/bricks/demo_circ_moss_nm.png"},
};

// A PNG file's texels as 0xAARRGGBB rows.
struct Texels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};
bool ReadPng(const std::string& path, Texels& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// One light on one picture as the pass hands it to the device: the picture's triangles in window
// pixels (pixel centres on whole coordinates), the light's colour with the picture's alpha, the
// light vector packed into a colour, and which template's textures it reads.
struct Call {
  std::vector<wz::misc::Vector<float>> corners;  // three a triangle
  std::vector<wz::misc::Vector<float>> uv;       // the same coordinates on both textures
  std::uint32_t diffuse = 0;
  std::uint32_t light = 0;
  int kind = 0;
};

class Scene : public wz::bench::GameScene {
 public:
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "light pass scene: %s failed\n", what);
    ok = ok && condition;
  }

  Scene() {
    AttachGameTimers();
    time.Update();
    // The constants hold the light limit, read at the first light.
    ok = OpenShippedLevel("light pass scene", WZ_DATA_DIR, kWidth, kHeight,
                          {L"properties/constants.xml", L"properties/effects.xml", L"properties/particle.xml",
                           L"properties/backgrounds.xml"},
                          {L"properties/resources.xml", L"properties/level_resources.xml"}, kLevel, L"demo", level);
    if (!ok) return;
    Need(q5::GetLightLimit() == 255, "the shipped light limit");
    q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
    q5::GetLevelDrawSwitches().backgroundType = 1;
    q5::GetLevelDrawSwitches().showShadows = true;
    q5::GetLevelDrawSwitches().light = true;
    for (int i = 0; i < kColumns * kRows; ++i) {
      const LitTemplate& use = kTemplates[i % 3];
      q5::le::Brick brick;
      brick.Template = registry.FindBrickTemplate(use.id);
      Need(brick.Template != nullptr, "a shipped lit template");
      if (!ok) return;
      brick.Id = L"brick";
      // A quarter of a pixel off whole pixels, as physics places them: no picture's edge lies
      // within rounding of a pixel's.
      brick.Pos = wz::misc::Vector<float>(12.25f + 50.0f * (static_cast<float>(i % kColumns) + 0.5f),
                                          40.25f + 56.0f * (static_cast<float>(i / kColumns) + 0.5f));
      brick.Size = wz::misc::Vector<float>(use.width, use.height);
      brick.Hp = brick.Template->GetMaxHp();
      brick.PhysicalState = 4;
      brick.layer = 10;
      q5::CBrickPtrT made(new q5::CBrick(level.get()));
      Need(made->InitFromTemplate(brick), "a brick");
      level->AddBrick(made);
      bricks.push_back(made.get());
      kinds.push_back(i % 3);
    }
  }
  ~Scene() override {
    bricks.clear();
    if (level) level->Reset();
    level.reset();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    CPhysicsManager::Instance().ReleaseScene();
  }

  void Draw(bool light) {
    q5::GetLevelDrawSwitches().light = light;
    DrawLevel(*level);
  }
  // The lighting passes of every brick, as the bricks' drawing runs them.
  void LitPass() {
    q5::GetLevelDrawSwitches().light = true;
    renderer->BeginScene();
    for (q5::CBrick* brick : bricks) {
      wz::misc::Matrix<float> pose;
      brick->GetBody().GetTransform(pose);
      const wz::misc::Vector<float> scale = brick->GetBody().GetDrawScale();
      const wz::misc::Matrix<float> toBrick = wz::misc::MatrixScale(scale.X, scale.Y);
      renderer->PushState();
      renderer->ApplyMatrix(pose);
      renderer->ApplyMatrix(toBrick);
      brick->DrawImage(renderer.get(), brick->GetImage(), wz::misc::MatrixInvert(toBrick * pose), 1.0f, nullptr,
                       nullptr);
      renderer->PopState();
    }
    renderer->EndScene();
  }
  void Clear() {
    renderer->BeginScene();
    renderer->GetBatch().GetDevice()->Clear(0xFF000000u);
    renderer->EndScene();
  }

  // The pass's calls as the device takes them: each brick's picture placed, each light's colour and
  // vector worked out in the level's order with the light limit.
  bool Describe(std::vector<Call>& out) {
    const q5::LevelLights lights = q5::GetLevelLights(*level);
    if (!lights.directional || !lights.points || lights.points->size() != 4) return false;
    for (std::size_t b = 0; b < bricks.size(); ++b) {
      q5::CBrick* brick = bricks[b];
      wz::misc::Matrix<float> pose;
      brick->GetBody().GetTransform(pose);
      const wz::misc::Vector<float> scale = brick->GetBody().GetDrawScale();
      const wz::misc::Matrix<float> toBrick = wz::misc::MatrixScale(scale.X, scale.Y);
      const wz::misc::Matrix<float> m = wz::misc::MatrixInvert(toBrick * pose);
      std::vector<wz::graphics::CVertexBatch::Run> runs;
      renderer->PushState();
      renderer->ApplyMatrix(pose);
      renderer->ApplyMatrix(toBrick);
      const bool built = brick->GetImage().BuildVertices(renderer.get(), runs);
      renderer->PopState();
      if (!built || runs.size() != 1 || runs[0].vertices.size() != 6) return false;
      std::vector<q5::LightHit> hits;
      q5::LightAccumulator sum;
      q5::LightHit hit;
      if (lights.directional->Compute(brick->GetImage(), m, 1.0f, &sum, q5::GetLightLimit(), hit)) hits.push_back(hit);
      for (const q5::CLevelObjectPtrT& object : *lights.points) {
        const auto* lamp = dynamic_cast<const q5::CPointLight*>(object.get());
        if (!lamp) return false;
        if (q5::ComputePointLight(lamp->GetInnerRadius(), lamp->GetOuterRadius(), lamp->GetPos(), lamp->GetColor(),
                                  brick->GetImage(), m, 1.0f, &sum, q5::GetLightLimit(), hit))
          hits.push_back(hit);
      }
      for (const q5::LightHit& h : hits) {
        Call call;
        call.kind = kinds[b];
        const auto pack = [](float c) {
          return static_cast<std::uint32_t>(std::clamp((c + 1.0f) / 2.0f * 255.0f, 0.0f, 255.0f));
        };
        call.light = 0xFF000000u | pack(h.x) << 16 | pack(h.y) << 8 | pack(h.z);
        call.diffuse = (runs[0].vertices[0].diffuse & 0xFF000000u) | static_cast<std::uint32_t>(h.colour.r) << 16 |
                       static_cast<std::uint32_t>(h.colour.g) << 8 | static_cast<std::uint32_t>(h.colour.b);
        for (const wz::video::ScreenVertex& v : runs[0].vertices) {
          call.corners.emplace_back(v.x, v.y);
          call.uv.emplace_back(v.u, v.v);
        }
        out.push_back(call);
      }
    }
    return true;
  }

  bool ok = false;
  std::vector<q5::CBrick*> bricks;
  std::vector<int> kinds;

 private:
  std::unique_ptr<q5::CLevel> level;
};

// The plain pass: triangles scanned pixel by pixel in floats, written into a frame of its own.
struct PlainPass {
  Texels pictures[3], normals[3];
  std::vector<Call> calls;
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight, 0u);
  bool ok = false;

  explicit PlainPass(Scene& scene) {
    ok = scene.Describe(calls) && !calls.empty();
    for (int k = 0; k < 3 && ok; ++k)
      ok = ReadPng(kTemplates[k].picture, pictures[k]) && ReadPng(kTemplates[k].normals, normals[k]);
  }

  // The texel at (u, v) scaled by the texture's size: the coordinates of a pixel inside the
  // triangle are never far below 0, where truncation and the clamp give what floor would.
  static std::uint32_t At(const Texels& t, float x, float y) {
    const int col = std::min(t.width - 1, std::max(0, static_cast<int>(x)));
    const int row = std::min(t.height - 1, std::max(0, static_cast<int>(y)));
    return t.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(col)];
  }

  void Triangle(const Call& call, std::size_t first) {
    const wz::misc::Vector<float>* p = &call.corners[first];
    const wz::misc::Vector<float>* t = &call.uv[first];
    float area = (p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X);
    if (area == 0.0f) return;
    // Clockwise on screen; the other way round the edges swap.
    int order[3] = {0, 1, 2};
    if (area < 0.0f) {
      std::swap(order[1], order[2]);
      area = -area;
    }
    const wz::misc::Vector<float> a = p[order[0]], b = p[order[1]], c = p[order[2]];
    const wz::misc::Vector<float> ta = t[order[0]], tb = t[order[1]], tc = t[order[2]];
    const int x0 = std::max(0, static_cast<int>(std::ceil(std::min({a.X, b.X, c.X}))));
    const int x1 = std::min(kWidth - 1, static_cast<int>(std::floor(std::max({a.X, b.X, c.X}))));
    const int y0 = std::max(0, static_cast<int>(std::ceil(std::min({a.Y, b.Y, c.Y}))));
    const int y1 = std::min(kHeight - 1, static_cast<int>(std::floor(std::max({a.Y, b.Y, c.Y}))));
    // An edge owns the pixels on it when it is a top edge or a left edge.
    const auto owns = [](wz::misc::Vector<float> from, wz::misc::Vector<float> to) {
      return (from.Y == to.Y && to.X > from.X) || to.Y < from.Y;
    };
    const bool ownA = owns(b, c), ownB = owns(c, a), ownC = owns(a, b);
    const Texels& picture = pictures[call.kind];
    const Texels& normals = normal(call.kind);
    // The texture coordinates in texels of each texture, the division by the area taken once.
    const float pu = static_cast<float>(picture.width) / area, pv = static_cast<float>(picture.height) / area;
    const float nu = static_cast<float>(normals.width) / area, nv = static_cast<float>(normals.height) / area;
    // The dot product of (n / 255 - 0.5) with the light, times 4: n times the light's weights,
    // less the constant part.
    constexpr float kUnit = 1.0f / 255.0f;
    const float lr = static_cast<float>((call.light >> 16) & 0xFF) * kUnit - 0.5f;
    const float lg = static_cast<float>((call.light >> 8) & 0xFF) * kUnit - 0.5f;
    const float lb = static_cast<float>(call.light & 0xFF) * kUnit - 0.5f;
    const float wr = 4.0f * kUnit * lr, wg = 4.0f * kUnit * lg, wb4 = 4.0f * kUnit * lb;
    const float bias = -2.0f * (lr + lg + lb);
    const float kr = static_cast<float>((call.diffuse >> 16) & 0xFF), kg = static_cast<float>((call.diffuse >> 8) & 0xFF),
                kb = static_cast<float>(call.diffuse & 0xFF);
    // The picture's alpha and the light's, both out of 255.
    const float alpha = static_cast<float>(call.diffuse >> 24) * kUnit * kUnit;
    for (int y = y0; y <= y1; ++y) {
      const float fy = static_cast<float>(y);
      // Each edge function is its row's part less a step in x.
      const float ra = (c.X - b.X) * (fy - b.Y), rb = (a.X - c.X) * (fy - c.Y), rc = (b.X - a.X) * (fy - a.Y);
      std::uint32_t* row = &frame[static_cast<std::size_t>(y) * kWidth];
      for (int x = x0; x <= x1; ++x) {
        const float fx = static_cast<float>(x);
        const float wa = ra - (c.Y - b.Y) * (fx - b.X), wb = rb - (a.Y - c.Y) * (fx - c.X),
                    wc = rc - (b.Y - a.Y) * (fx - a.X);
        if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
        if ((wa == 0.0f && !ownA) || (wb == 0.0f && !ownB) || (wc == 0.0f && !ownC)) continue;
        const float u = wa * ta.X + wb * tb.X + wc * tc.X;
        const float v = wa * ta.Y + wb * tb.Y + wc * tc.Y;
        const std::uint32_t n = At(normals, u * nu, v * nv);
        const std::uint32_t texel = At(picture, u * pu, v * pv);
        const float dot = std::clamp(static_cast<float>((n >> 16) & 0xFF) * wr + static_cast<float>((n >> 8) & 0xFF) * wg +
                                         static_cast<float>(n & 0xFF) * wb4 + bias,
                                     0.0f, 1.0f);
        const float k = dot * static_cast<float>(texel >> 24) * alpha;
        std::uint32_t& out = row[x];
        const auto add = [&](float light, int shift) {
          const int sum = static_cast<int>((out >> shift) & 0xFF) + static_cast<int>(light * k + 0.5f);
          return static_cast<std::uint32_t>(std::min(255, sum)) << shift;
        };
        out = (out & 0xFF000000u) | add(kr, 16) | add(kg, 8) | add(kb, 0);
      }
    }
  }
  const Texels& normal(int kind) const { return normals[kind]; }

  void Run() {
    for (const Call& call : calls)
      for (std::size_t first = 0; first + 2 < call.corners.size(); first += 3) Triangle(call, first);
  }
};

struct Fixture {
  std::unique_ptr<Scene> scene;
  std::unique_ptr<PlainPass> plain;
  bool ok = false;
};

Fixture* Prepared(benchmark::State& state) {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    f->scene = std::make_unique<Scene>();
    if (!f->scene->ok) return f;
    f->plain = std::make_unique<PlainPass>(*f->scene);
    if (!f->plain->ok) {
      std::fprintf(stderr, "light pass: the plain pass could not be set up\n");
      return f;
    }
    // The pass both ways onto black: the same pixels within 2 levels.
    f->scene->Clear();
    f->scene->LitPass();
    const std::vector<std::uint32_t> project = f->scene->Pixels();
    f->plain->Run();
    int worst = 0;
    std::size_t lit = 0;
    for (std::size_t i = 0; i < project.size(); ++i) {
      lit += (project[i] & 0xFFFFFFu) != 0;
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((project[i] >> shift) & 0xFF) -
                                         static_cast<int>((f->plain->frame[i] >> shift) & 0xFF)));
    }
    std::fprintf(stderr, "light pass: %zu calls, %zu pixels lit, largest difference from the plain pass %d\n",
                 f->plain->calls.size(), lit, worst);
    f->ok = worst <= 2 && lit > 100000;
    if (!f->ok) std::fprintf(stderr, "light pass: the project's pass is not the plain pass's\n");
    return f;
  }();
  if (!fixture->ok) state.SkipWithError("the scene could not be set up or the passes differ");
  return fixture->ok ? fixture : nullptr;
}

struct SpanThreads {
  explicit SpanThreads(const benchmark::State& state) { wz::video::SetSpanThreads(static_cast<int>(state.range(0))); }
  ~SpanThreads() { wz::video::SetSpanThreads(0); }
};

void BM_FrameLit(benchmark::State& state) {
  Fixture* f = Prepared(state);
  if (!f) return;
  SpanThreads threads(state);
  for (auto _ : state) f->scene->Draw(true);
}

void BM_FrameUnlit(benchmark::State& state) {
  Fixture* f = Prepared(state);
  if (!f) return;
  SpanThreads threads(state);
  for (auto _ : state) f->scene->Draw(false);
}

void BM_PassProject(benchmark::State& state) {
  Fixture* f = Prepared(state);
  if (!f) return;
  SpanThreads threads(state);
  for (auto _ : state) f->scene->LitPass();
}

void BM_PassBaseline(benchmark::State& state) {
  Fixture* f = Prepared(state);
  if (!f) return;
  for (auto _ : state) f->plain->Run();
}

void Threads(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->ArgName("span_threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK(BM_FrameLit)->Name("BM_Frame/lit")->Apply(Threads);
BENCHMARK(BM_FrameUnlit)->Name("BM_Frame/unlit")->Apply(Threads);
BENCHMARK(BM_PassProject)->Name("BM_LitPass/project")->Apply(Threads);
BENCHMARK(BM_PassBaseline)
    ->Name("BM_LitPass/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
