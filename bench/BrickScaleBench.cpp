// A level of the shipped look holding 100, 1,000 or 10,000 still bricks, on the software device at
// 1024x768: the game folder's "demo" background shown still (its two orbs where they start, as the
// middle graphics quality shows it), the shipped templates demo_rect1..3 in turn (immortal, so that
// the balls never change the level), the demo level's directional light and three balls flying
// among the bricks in a closed field. The bricks fill a grid over x 12..1012, y 40..440: 10 x 10 of
// 50 x 26, 40 x 25 of 25 x 13, 125 x 80 of 5 x 2 (their pictures scaled by whole factors).
//   BM_Frame/project     the whole frame: physics step and fetch, the level's update,
//                        DrawBackground and Render
//   BM_Frame/baseline    a plain Box2D world (the bricks static bodies, the balls bullets, the walls
//                        static boxes, two 0.01 s steps) and the plain SDL2 frame below
//   BM_Draw/project      DrawBackground and Render alone, of a frame whose balls moved (the step
//                        untimed): warm, no brick changed since the last frame
//   BM_Draw/cold         the same when nothing of the still bricks' drawing is kept from the frame
//                        before (an untimed frame drew every shadow as it is): all of it is made
//                        again
//   BM_Draw/hit          a brick changes its picture (as when hit), then the two frames drawn until
//                        it is kept again (in one iteration): its run is drawn shadow by shadow
//                        while it changes and composed again once it is still
//   BM_Draw/baseline     a plain SDL2 program on its own software renderer drawing the same frame:
//                        every picture a copy to whole pixels (the orbs, the ball, the bricks), the
//                        still bricks' shadows composed once into a target texture that each frame
//                        copies, the ball's shadow a copy modulated to black
// Before timing, the still frame drawn both ways is compared pixel by pixel (within the copy
// blitter's 2 levels and a few ball edge pixels, see SdlBaseline.h; the pictures' places are read
// once from the renderer),
// and the two worlds' balls must leave the bricks at their first bounce at the same frame (give or
// take one) and place.
//
// Run: cmake --build <release folder> --target brick_scale_bench && <release folder>/bench/brick_scale_bench
// Noisy on a shared machine: add --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/GameBenchSupport.h"
#include "bench/SdlBaseline.h"
#include "bench/SdlPictures.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/data/LevelRecords.h"
#include "game/level/LevelLighting.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "game/play/StillShadows.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kTickMs = 20.0f;
constexpr float kScale = 50.0f;  // pixels per metre, as in the physics layer
constexpr int kBalls = 3;
constexpr float kBallDiameter = 16.0f;
constexpr float kBallSpeed = 300.0f;

const char kLevel[] =
    "<?xml version=\"1.0\"?><level>"
    "<dir_light id=\"sun\" color=\"-1\" dir_x=\"0.6\" dir_y=\"0.8\" shadow_dist=\"6\" shadow_alpha=\"120\"/>"
    "<layer/></level>";

// The shipped templates the level cycles through and their pictures at full hit points.
struct TemplateUse {
  const wchar_t* id;
  int hp;
  const char* picture;
};
const TemplateUse kTemplates[] = {{L"demo_rect1", 1, "images/bricks/demo_green.png"},
                                  {L"demo_rect2", 2, "images/bricks/demo_yellow.png"},
                                  {L"demo_rect3", 3, "images/bricks/demo_red.png"}};

// The grid of a brick count: columns, rows and the brick's size.
struct Grid {
  int columns, rows;
  float width, height;
};
Grid GridOf(int bricks) {
  if (bricks <= 100) return {10, 10, 50.0f, 26.0f};
  if (bricks <= 1000) return {40, 25, 25.0f, 13.0f};
  return {125, 80, 5.0f, 2.0f};
}

// Brick i's centre: a quarter of a pixel off the grid, as physics places them, so that no
// picture's edge lies within rounding of a pixel edge.
wz::misc::Vector<float> BrickCentre(const Grid& g, int i) {
  const float cellW = 1000.0f / static_cast<float>(g.columns), cellH = 400.0f / static_cast<float>(g.rows);
  return wz::misc::Vector<float>(12.25f + cellW * (static_cast<float>(i % g.columns) + 0.5f),
                                 40.25f + cellH * (static_cast<float>(i / g.columns) + 0.5f));
}

struct BallStart {
  float x, y, dx, dy;
};
BallStart BallAt(int i) {
  const float dx = 0.35f + 0.2f * static_cast<float>(i);
  const float length = std::sqrt(dx * dx + 1.0f);
  return {300.0f + 200.0f * static_cast<float>(i), 640.0f, dx / length, -1.0f / length};
}

using wz::bench::Pictured;

class Scene : public wz::bench::GameScene {
 public:
  void Need(bool condition, const char* what) {
    if (!condition && ok) std::fprintf(stderr, "brick scale scene: %s failed\n", what);
    ok = ok && condition;
  }

  explicit Scene(int bricks) : grid(GridOf(bricks)) {
    AttachGameTimers();
    time.Update();
    ok = OpenShippedLevel("brick scale scene", WZ_DATA_DIR, kWidth, kHeight,
                          {L"properties/constants.xml", L"properties/effects.xml", L"properties/particle.xml",
                           L"properties/backgrounds.xml"},
                          {L"properties/resources.xml", L"properties/level_resources.xml",
                           L"properties/ball_resources.xml"},
                          kLevel, L"demo", level);
    if (!ok) return;
    q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
    // A closed field: the bottom wall sends the balls back, as the plain world's does.
    CPhysicsManager::Instance().SetGroupRule(4, 2, 0);
    CPhysicsManager::Instance().SetGroupRule(4, 2, 1);
    Need(level->GetBackground().GetObjects().size() == 3, "the demo background");
    // The still background, as the middle graphics quality has it: its pictures where they start,
    // without its particle systems.
    q5::GetLevelDrawSwitches().backgroundType = 1;
    q5::GetLevelDrawSwitches().showShadows = true;
    q5::GetLevelDrawSwitches().light = true;
    for (int i = 0; i < bricks; ++i) {
      const TemplateUse& use = kTemplates[i % 3];
      q5::le::Brick brick;
      brick.Template = registry.FindBrickTemplate(use.id);
      Need(brick.Template != nullptr, "a shipped template");
      if (!ok) return;
      brick.Id = L"brick";
      brick.Pos = BrickCentre(grid, i);
      brick.Size = wz::misc::Vector<float>(grid.width, grid.height);
      brick.Hp = use.hp;
      brick.PhysicalState = 4;
      brick.Flags = q5::CBrick::FlagImmortal;
      brick.layer = 10;
      q5::CBrickPtrT made(new q5::CBrick(level.get()));
      Need(made->InitFromTemplate(brick), "a brick");
      level->AddBrick(made);
      this->bricks.push_back(made.get());
    }
    for (int i = 0; i < kBalls; ++i) {
      boost::intrusive_ptr<Pictured<q5::CBall>> ball(new Pictured<q5::CBall>(L"img_demo_ball"));
      const BallStart s = BallAt(i);
      ball->GetBody().SetSphere(kBallDiameter);
      ball->SetPos(s.x, s.y);
      ball->SetSpeed(kBallSpeed);
      ball->SetDirection(s.dx, s.dy);
      level->AddBall(ball);
      balls.push_back(ball.get());
    }
  }
  ~Scene() override {
    balls.clear();
    bricks.clear();
    if (level) level->Reset();
    level.reset();
    q5::GetBrickTemplateRegistry().GetSettings().clear();
    CPhysicsManager::Instance().ReleaseScene();
    CPhysicsManager::Instance().SetGroupRule(4, 2, 0);
    CPhysicsManager::Instance().SetGroupRule(4, 2, 2);
  }

  void Step() {
    Tick(kTickMs);
    StepPhysics(kTickMs);
    level->Update();
  }
  void Draw() { DrawLevel(*level); }

  q5::CLevel& Level() { return *level; }
  // Brick i shows its picture of one hit point less (or again its full one), as when it is hit.
  void ChangePicture(std::size_t i) {
    q5::CBrick* brick = bricks[i];
    brick->SetHp(brick->GetHp() == brick->GetMaxHp() ? std::max(1, brick->GetMaxHp() - 1) : brick->GetMaxHp());
  }
  // Where the picture lands in window pixels (its quad's corners, the rasteriser's centres on
  // whole coordinates) under the transforms, applied in turn, as the renderer places it.
  bool Placed(const wz::graphics::CImage& image, std::initializer_list<wz::misc::Matrix<float>> transforms,
              wz::misc::Rect<float>& out) {
    std::vector<wz::graphics::CVertexBatch::Run> runs;
    renderer->PushState();
    for (const wz::misc::Matrix<float>& m : transforms) renderer->ApplyMatrix(m);
    const bool built = image.BuildVertices(renderer.get(), runs);
    renderer->PopState();
    if (!built || runs.size() != 1 || runs[0].vertices.size() != 6) return false;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const wz::video::ScreenVertex& v : runs[0].vertices) {
      x0 = std::min(x0, v.x);
      y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x);
      y1 = std::max(y1, v.y);
    }
    out = wz::misc::Rect<float>(x0, y0, x1 - x0, y1 - y0);
    return true;
  }
  const Grid grid;
  bool ok = false;
  std::vector<q5::CBrick*> bricks;
  std::vector<Pictured<q5::CBall>*> balls;

 private:
  std::unique_ptr<q5::CLevel> level;
};

// The corners of a picture's rectangle through a transform, in SDL's order for one quad (top-left,
// top-right, bottom-left, bottom-right) with the texture's corners.
struct Quad {
  SDL_FPoint p[4];
};
Quad Corners(const wz::misc::Rect<float>& r, const wz::misc::Matrix<float>& m) {
  const wz::misc::Vector<float> c[4] = {{r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X, r.Y + r.Height},
                                        {r.X + r.Width, r.Y + r.Height}};
  Quad q;
  for (int k = 0; k < 4; ++k) {
    const wz::misc::Vector<float> v = c[k] * m;
    q.p[k] = SDL_FPoint{v.X, v.Y};
  }
  return q;
}

// The still frame as the plain program sees it, read once from the scene: every quad on screen.
struct Picture {
  std::vector<Quad> orbs;
  std::vector<Quad> brickQuads[3], brickShadows[3];
  std::vector<Quad> ballQuads, ballShadows;
  std::vector<int> ballFrames;
  Uint8 shadowAlpha = 0;
};

bool Describe(Scene& scene, Picture& out) {
  q5::CLevel& level = scene.Level();
  const q5::CDirectionalLight& light = level.GetDirectionalLight();
  out.shadowAlpha = static_cast<Uint8>(light.GetShadowAlpha());
  for (const q5::CBackgroundObjectPtrT& object : level.GetBackground().GetObjects()) {
    if (auto* image = dynamic_cast<q5::CBackgroundImageObject*>(object.get())) {
      // The widget draws its picture at its place truncated to whole pixels.
      const wz::misc::Vector<float> place = image->GetAbsPos(false);
      const wz::misc::Vector<float> at(std::trunc(place.X), std::trunc(place.Y));
      out.orbs.push_back(Corners(image->GetImage().GetRect(), image->GetImage().GetTransformationMatrix() *
                                                                   wz::misc::MatrixTranslation(at.X, at.Y)));
    }
  }
  // The level's pictures where the renderer puts them: the brick's pose, its scale from the
  // picture's size, and for the shadow the light's offset in the picture's frame.
  auto quad = [](const wz::misc::Rect<float>& r) {
    return Quad{{{r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X, r.Y + r.Height}, {r.X + r.Width, r.Y + r.Height}}};
  };
  wz::misc::Rect<float> at, shadow;
  for (q5::CRenderable* object : level.GetDrawList()) {
    if (auto* brick = dynamic_cast<q5::CBrick*>(object)) {
      int kind = -1;
      for (int k = 0; k < 3; ++k)
        if (brick->GetTemplate()->GetId() == kTemplates[k].id) kind = k;
      if (kind < 0) return false;
      wz::misc::Matrix<float> pose;
      brick->GetBody().GetTransform(pose);
      const wz::misc::Vector<float> scale = brick->GetBody().GetDrawScale();
      const wz::misc::Matrix<float> toBrick = wz::misc::MatrixScale(scale.X, scale.Y);
      const wz::graphics::CImage& image = brick->GetImage();
      const wz::misc::Vector<float> offset = light.ShadowOffset(image, toBrick * pose);
      if (!scene.Placed(image, {pose, toBrick}, at) ||
          !scene.Placed(image, {pose, toBrick, wz::misc::MatrixTranslation(offset.X, offset.Y)}, shadow))
        return false;
      out.brickQuads[kind].push_back(quad(at));
      out.brickShadows[kind].push_back(quad(shadow));
    } else if (auto* ball = dynamic_cast<Pictured<q5::CBall>*>(object)) {
      const wz::graphics::CImage& image = ball->Image();
      const wz::misc::Vector<float> offset = light.ShadowOffset(image, wz::misc::MatrixIdentity());
      if (!scene.Placed(image, {}, at) || !scene.Placed(image, {wz::misc::MatrixTranslation(offset.X, offset.Y)}, shadow))
        return false;
      // The ball's picture is a strip of frames: the one it shows now.
      int frame = -1;
      const auto& frames = image.GetTexture()->GetFrames();
      for (std::size_t k = 0; k < frames.size(); ++k)
        if (&frames[k].texture == image.GetShownTexture()) frame = static_cast<int>(k);
      if (frame < 0) return false;
      out.ballQuads.push_back(quad(at));
      out.ballShadows.push_back(quad(shadow));
      out.ballFrames.push_back(frame);
    }
  }
  return out.orbs.size() == 2;
}

// The same frame written with SDL2 alone, as a competent engineer would for a level whose bricks
// stand still: a software renderer on a surface of the frame's size; the still bricks' shadows
// drawn once into a target texture (black at the shadow's alpha, composed over transparent) that
// each frame copies; everything else drawn every frame, each picture's quads in one geometry call.
struct SdlFrame {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* bricks[3] = {};
  SDL_Texture* ball = nullptr;
  SDL_Texture* orb = nullptr;
  SDL_Texture* shadows = nullptr;
  SDL_Point ballSize{0, 0};
  SDL_Rect ballFrame{0, 0, 0, 0};
  bool scaled = false;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  Picture picture;
  bool ok = false;

  explicit SdlFrame(Scene& scene) {
    if (!r || !Describe(scene, picture)) return;
    scaled = scene.grid.width != 50.0f;
    for (int k = 0; k < 3; ++k) bricks[k] = wz::bench::LoadPngTexture(r, kTemplates[k].picture);
    ball = wz::bench::LoadPngTexture(r, "images/level/demo_ball.png", &ballSize.x, &ballSize.y);
    orb = wz::bench::LoadPngTexture(r, "images/level/demo_orb.png");
    ok = bricks[0] && bricks[1] && bricks[2] && ball && orb && ComposeShadows();
  }
  ~SdlFrame() {
    for (SDL_Texture* t : {bricks[0], bricks[1], bricks[2], ball, orb, shadows})
      if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (target) SDL_FreeSurface(target);
  }
  // Upright pictures as copies of their source part to whole pixels (a corner covers the pixels
  // whose centres lie at or after it), each set of one picture under one colour modulation.
  void Copies(SDL_Texture* t, const std::vector<Quad>& quads, SDL_Color colour, const SDL_Rect* source) {
    SDL_SetTextureColorMod(t, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(t, colour.a);
    for (const Quad& q : quads) {
      const int x0 = static_cast<int>(q.p[0].x + 0.5f), y0 = static_cast<int>(q.p[0].y + 0.5f);
      const SDL_Rect at{x0, y0, static_cast<int>(q.p[3].x + 0.5f) - x0, static_cast<int>(q.p[3].y + 0.5f) - y0};
      SDL_RenderCopy(r, t, source, &at);
    }
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
  }
  // Pictures of one texture and one colour in one geometry call, with an empty triangle between
  // the two of each quad: SDL's software renderer takes two triangles in a row that make an
  // upright rectangle for a copy, which samples and rounds otherwise than its rasteriser.
  void Geometry(SDL_Texture* t, const std::vector<Quad>& quads, SDL_Color colour) {
    vertices.clear();
    indices.clear();
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Quad& q : quads) {
      const int base = static_cast<int>(vertices.size());
      for (int k = 0; k < 4; ++k) vertices.push_back({q.p[k], colour, {uv[k][0], uv[k][1]}});
      for (int k : {0, 1, 2, 0, 0, 0, 2, 1, 3}) indices.push_back(base + k);
    }
    SDL_RenderGeometry(r, t, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
  }
  // The bricks: copies at their own size, geometry when scaled.
  void Bricks(SDL_Texture* t, const std::vector<Quad>& quads, SDL_Color colour) {
    Copies(t, quads, colour, nullptr);
  }
  const SDL_Rect* BallFrame(std::size_t i) {
    const int w = ballSize.x / 4;
    ballFrame = SDL_Rect{w * picture.ballFrames[i], 0, w, ballSize.y};
    return &ballFrame;
  }
  bool ComposeShadows() {
    shadows = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
    if (!shadows || SDL_SetRenderTarget(r, shadows) != 0) return false;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_RenderClear(r);
    const SDL_Color black{0, 0, 0, picture.shadowAlpha};
    for (int k = 0; k < 3; ++k) Bricks(bricks[k], picture.brickShadows[k], black);
    SDL_RenderFlush(r);
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetTextureBlendMode(shadows, SDL_BLENDMODE_BLEND);
    return true;
  }
  void Frame() {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const SDL_Color white{255, 255, 255, 255};
    Copies(orb, picture.orbs, white, nullptr);
    SDL_RenderCopy(r, shadows, nullptr, nullptr);
    for (std::size_t i = 0; i < picture.ballShadows.size(); ++i)
      Copies(ball, {picture.ballShadows[i]}, SDL_Color{0, 0, 0, picture.shadowAlpha}, BallFrame(i));
    for (int k = 0; k < 3; ++k) Bricks(bricks[k], picture.brickQuads[k], white);
    for (std::size_t i = 0; i < picture.ballQuads.size(); ++i) Copies(ball, {picture.ballQuads[i]}, white, BallFrame(i));
    SDL_RenderFlush(r);
  }
  std::vector<std::uint32_t> Pixels() const { return wz::bench::SurfacePixels(target, kWidth, kHeight); }
};

// The physics of the same level on Box2D alone: the walls around the window as static boxes, the
// still bricks static bodies, the balls bullets, two 0.01 s steps a frame.
struct PlainWorld {
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<b2Body*> balls;

  explicit PlainWorld(int bricks) {
    world.SetAllowSleeping(false);
    b2FixtureDef material;
    material.friction = 0.5f;
    material.restitution = 1.0f;
    material.restitutionThreshold = 2.0f / kScale;
    const float t = 2500.0f / kScale, l = 20000.0f / kScale;
    const float walls[4][4] = {{-t, 0, t, l}, {kWidth / kScale + t, 0, t, l}, {0, -t, l, t}, {0, kHeight / kScale + t, l, t}};
    for (const auto& w : walls) Static(w[0], w[1], w[2], w[3], material);
    const Grid g = GridOf(bricks);
    for (int i = 0; i < bricks; ++i) {
      const wz::misc::Vector<float> c = BrickCentre(g, i);
      Static(c.X / kScale, c.Y / kScale, g.width / 2.0f / kScale, g.height / 2.0f / kScale, material);
    }
    for (int i = 0; i < kBalls; ++i) {
      const BallStart s = BallAt(i);
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.bullet = true;
      def.position.Set(s.x / kScale, s.y / kScale);
      def.linearVelocity.Set(s.dx * kBallSpeed / kScale, s.dy * kBallSpeed / kScale);
      b2Body* body = world.CreateBody(&def);
      b2CircleShape circle;
      circle.m_radius = kBallDiameter / 2.0f / kScale;
      b2FixtureDef fd = material;
      fd.shape = &circle;
      fd.filter.groupIndex = -1;
      body->CreateFixture(&fd);
      b2MassData md;
      circle.ComputeMass(&md, 1.0f);
      md.I *= 1.0f / md.mass;
      md.mass = 1.0f;
      body->SetMassData(&md);
      balls.push_back(body);
    }
  }
  void Static(float x, float y, float hx, float hy, const b2FixtureDef& material) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd = material;
    fd.shape = &box;
    body->CreateFixture(&fd);
  }
  void Step() {
    world.Step(0.01f, 8, 3);
    world.Step(0.01f, 8, 3);
  }
};

// No particles are drawn; a few pixels of the balls' translucent edges, which the copy blitter
// rounds otherwise than the project's blending (by 3 levels at worst), may differ more.
constexpr std::size_t kEdgePixels = 16;

struct Sized {
  std::unique_ptr<Scene> scene;
  std::unique_ptr<SdlFrame> sdl;
  std::unique_ptr<PlainWorld> world;
  std::string why;
};

// Why ball 0 does not first fly down (from the bricks) at the same frame and place in the scene and in the
// plain world; empty when it does.
std::string CompareBounces(Scene& scene, PlainWorld& world) {
  int sceneBounce = -1, worldBounce = -1;
  wz::misc::Vector<float> scenePlace, worldPlace;
  for (int frame = 0; frame < 100 && (sceneBounce < 0 || worldBounce < 0); ++frame) {
    scene.Step();
    world.Step();
    if (sceneBounce < 0 && scene.balls[0]->GetBody().GetVelocity().Y > 0.0f) {
      sceneBounce = frame;
      scenePlace = scene.balls[0]->GetPos();
    }
    if (worldBounce < 0 && world.balls[0]->GetLinearVelocity().y > 0.0f) {
      worldBounce = frame;
      worldPlace = wz::misc::Vector<float>(world.balls[0]->GetPosition().x * kScale, world.balls[0]->GetPosition().y * kScale);
    }
  }
  // The level's ball takes its speed at its first update: it may meet the bricks a frame apart,
  // a frame's flight (6 pixels) from the same place.
  if (sceneBounce < 0 || worldBounce < 0 || std::abs(sceneBounce - worldBounce) > 1)
    return "the balls' first bounce differs (frame " + std::to_string(sceneBounce) + " against " +
           std::to_string(worldBounce) + ")";
  const float flight = kBallSpeed * kTickMs / 1000.0f + 1.0f;
  if (std::fabs(scenePlace.X - worldPlace.X) > flight || std::fabs(scenePlace.Y - worldPlace.Y) > flight)
    return "the balls bounce at different places";
  return std::string();
}

Sized& TheScene(int bricks) {
  // Kept for the process's life: the scene outlives the benchmarks and is never destroyed at exit,
  // after the singletons it uses.
  static auto& scenes = *new std::map<int, Sized>();
  auto found = scenes.find(bricks);
  if (found != scenes.end()) return found->second;
  // One physics scene in the process: the scene of another size goes first, and is built again
  // when its size comes back.
  scenes.clear();
  Sized& made = scenes[bricks];
  made.scene = std::make_unique<Scene>(bricks);
  if (!made.scene->ok) {
    made.why = "the scene did not build";
    return made;
  }
  made.world = std::make_unique<PlainWorld>(bricks);
  made.why = CompareBounces(*made.scene, *made.world);
  if (!made.why.empty()) return made;
  // Three seconds in, the balls still flying.
  for (int i = 0; i < 150; ++i) made.scene->Step();
  if (made.scene->Level().EnumBalls() != kBalls) {
    made.why = "the balls left the level";
    return made;
  }
  made.sdl = std::make_unique<SdlFrame>(*made.scene);
  if (!made.sdl->ok) {
    made.why = "the plain SDL program did not start";
    return made;
  }
  made.scene->Draw();
  made.sdl->Frame();
  made.why = wz::bench::CompareFrames(made.scene->Pixels(), made.sdl->Pixels(), kEdgePixels, "the level");
  if (!made.why.empty()) std::fprintf(stderr, "%d bricks: %s\n", bricks, made.why.c_str());
  return made;
}

Sized* Usable(benchmark::State& state) {
  Sized& sized = TheScene(static_cast<int>(state.range(0)));
  if (sized.why.empty()) return &sized;
  state.SkipWithError(sized.why.c_str());
  return nullptr;
}

void BM_FrameProject(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) {
    sized->scene->Step();
    sized->scene->Draw();
  }
}

void BM_FrameBaseline(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) {
    sized->world->Step();
    sized->sdl->Frame();
  }
}

// The balls move between the frames drawn: a frame that repeats the last one draw for draw may be
// shown again without drawing.
void BM_DrawProject(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) {
    state.PauseTiming();
    sized->scene->Step();
    state.ResumeTiming();
    sized->scene->Draw();
  }
  state.counters["kept"] = static_cast<double>(sized->scene->Level().GetStillShadows().GetKeptCount());
}

void BM_DrawCold(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) {
    state.PauseTiming();
    sized->scene->Step();
    // A frame that keeps nothing: what was kept is dropped, and the next frame keeps all again.
    q5::CStillShadows::SetKeeping(false);
    sized->scene->Draw();
    q5::CStillShadows::SetKeeping(true);
    sized->scene->Step();
    state.ResumeTiming();
    sized->scene->Draw();
  }
  state.counters["kept"] = static_cast<double>(sized->scene->Level().GetStillShadows().GetKeptCount());
}

void BM_DrawHit(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sized->scene->Step();
    next = (next + 997) % sized->scene->bricks.size();
    sized->scene->ChangePicture(next);
    state.ResumeTiming();
    sized->scene->Draw();
    state.PauseTiming();
    sized->scene->Step();
    state.ResumeTiming();
    sized->scene->Draw();
  }
  state.counters["kept"] = static_cast<double>(sized->scene->Level().GetStillShadows().GetKeptCount());
}

void BM_DrawBaseline(benchmark::State& state) {
  Sized* sized = Usable(state);
  if (!sized) return;
  for (auto _ : state) sized->sdl->Frame();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(10000)->ArgName("bricks")->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_FrameProject)->Name("BM_Frame/project")->Apply(Sizes);
BENCHMARK(BM_FrameBaseline)->Name("BM_Frame/baseline")->Apply(Sizes);
BENCHMARK(BM_DrawProject)->Name("BM_Draw/project")->Apply(Sizes);
BENCHMARK(BM_DrawCold)->Name("BM_Draw/cold")->Apply(Sizes);
BENCHMARK(BM_DrawHit)->Name("BM_Draw/hit")->Apply(Sizes);
BENCHMARK(BM_DrawBaseline)->Name("BM_Draw/baseline")->Apply(Sizes);

BENCHMARK_MAIN();
