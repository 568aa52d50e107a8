#pragma once
// What the game-frame benchmarks share: a scene base that serves the application's settings and
// time manager on a clock moved by hand, the offscreen software device with its resource manager,
// the working folder (a temporary one or the game folder) restored on leaving, and the bricks,
// balls, physics step and level drawing the scenes are made of.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/graphics/TestImages.h"

namespace wz::bench {

// A timer of the game's tree and its parent (nullptr for a root).
struct TimerRow {
  const wchar_t* name;
  const wchar_t* parent;
};

// The application services of a game scene. The derived scene releases its level and the physics
// scene in its own destructor; this one then releases the resources and the device, withdraws the
// services and returns to the folder it started in.
class GameScene : public wz::core::IApplicationServices {
 public:
  GameScene() : time([this] { return clock; }) {
    char* cwd = getcwd(nullptr, 0);
    oldFolder = cwd ? cwd : ".";
    free(cwd);
  }
  virtual ~GameScene() {
    resources.reset();
    renderer.reset();
    host.reset();
    wz::core::SetApplicationServices(nullptr);
    if (chdir(oldFolder.c_str()) != 0) oldFolder.clear();
    temp.reset();
  }
  GameScene(const GameScene&) = delete;
  GameScene& operator=(const GameScene&) = delete;

  wz::core::CSettings& GetSettings() override { return settings; }
  wz::core::CTimeManager& GetTimeManager() override { return time; }

  // The back buffer's pixels.
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
    return pixels;
  }

 protected:
  // Makes a new temporary folder the current one (removed when the scene goes).
  bool EnterTempFolder() {
    temp = std::make_unique<wz::test::TempFolder>();
    return chdir(temp->Path().c_str()) == 0;
  }
  bool EnterFolder(const char* folder) { return chdir(folder) == 0; }

  void AttachTimers(std::initializer_list<TimerRow> tree) {
    for (const TimerRow& row : tree) time.AttachTimer(row.name, row.parent ? time.GetTimer(row.parent) : nullptr);
  }

  // Registers the services, then opens the software device at width x height (its source
  // resolution the same) and a resource manager on it. False when the device does not open.
  bool OpenDevice(int width, int height) {
    wz::core::SetApplicationServices(this);
    host = std::make_unique<wz::test::OffscreenHost>(width, height);
    renderer = std::make_unique<wz::graphics::CRenderer>(host.get());
    const bool opened = renderer->InitWindow(false, true, width, height);
    renderer->SetSourceResolution(width, height);
    resources = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    return opened;
  }

  // A w x h picture of one colour written as "<id>.png" in the temporary folder and loaded as the
  // image resource `id`.
  void AddTexture(const std::string& id, int w, int h, std::uint32_t argb) {
    AddPicture(id, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
  }

  // A w x h picture of the given texels (rows of 0xAARRGGBB) written as "<id>.png" in the
  // temporary folder and loaded as the image resource `id`.
  void AddPicture(const std::string& id, int w, int h, const std::vector<std::uint32_t>& texels) {
    wz::test::WritePng(*temp / (id + ".png"), w, h, texels);
    wz::core::CSettings list;
    list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                       ".png\"/></resources>");
    resources->LoadResources(list);
  }

  // The clock moves by `ms` and the timers follow.
  void Tick(float ms) {
    clock += ms;
    time.Update();
  }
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

  double clock = 0.0;
  wz::core::CSettings settings;
  wz::core::CTimeManager time;
  std::unique_ptr<wz::test::OffscreenHost> host;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::unique_ptr<wz::core::CResourceManager> resources;
  q5::CPlayer player;

 private:
  std::string oldFolder;
  std::unique_ptr<wz::test::TempFolder> temp;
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

// Pixels that differ between two frames over the length they share.
inline std::size_t DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
  return differing;
}

}  // namespace wz::bench
