#pragma once
// What the game-frame benchmarks share: the offscreen scene (SceneBenchSupport.h) with a player,
// and the bricks, balls, physics step and level drawing the scenes are made of.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/SceneBenchSupport.h"
#include "framework/graphics/Image.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/level/PhysicsManager.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"

namespace wz::bench {

// The application services of a game scene: an offscreen scene with a player and the level's
// physics and drawing. The derived scene releases its level and the physics scene in its own
// destructor; the offscreen scene then releases the rest.
class GameScene : public OffscreenScene {
 protected:
  static void StepPhysics(float ms) {
    CPhysicsManager::Instance().Simulate(ms);
    CPhysicsManager::Instance().FetchResults();
  }
  // A fresh temporary folder as the current one, holding `helpers` as scripts/helpers.lua, the
  // script every level's state runs first.
  bool EnterScriptFolder(const char* helpers) {
    if (!EnterTempFolder()) return false;
    std::error_code error;
    std::filesystem::create_directory("scripts", error);
    return !error && std::filesystem::copy_file(helpers, "scripts/helpers.lua", error);
  }
  // A level of 1024 x 768 made from the level record `record` on a new physics scene, in a script
  // folder (EnterScriptFolder). The level is made even when the folder could not be; false then.
  bool OpenScriptedLevel(const char* helpers, const q5::le::CLevelData& record, std::unique_ptr<q5::CLevel>& level) {
    const bool ok = EnterScriptFolder(helpers);
    CPhysicsManager::Instance().CreateScene(nullptr);
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    q5::CLevelObjectMakers makers(*level);
    level->Init(record, makers);
    return ok;
  }
  // A level of the shipped look: the game folder `folder` as the current one, its property files
  // `properties` in the settings (before anything reads them), the device opened at width x height
  // with the pictures of the resource lists `pictures`, the shipped brick templates registered, and
  // `level`, of the window's size, made from the level record `record` on the background
  // `background`. The first step that fails is named on standard error after `scene`; false then.
  bool OpenShippedLevel(const char* scene, const char* folder, int width, int height,
                        std::initializer_list<const wchar_t*> properties, std::initializer_list<const wchar_t*> pictures,
                        const std::string& record, const wchar_t* background, std::unique_ptr<q5::CLevel>& level) {
    const auto need = [scene](bool condition, const char* what) {
      if (!condition) std::fprintf(stderr, "%s: %s failed\n", scene, what);
      return condition;
    };
    if (!need(EnterFolder(folder), "entering the game folder")) return false;
    wz::core::SetApplicationServices(this);
    for (const wchar_t* file : properties)
      if (!need(settings.LoadXml(file), "a property file")) return false;
    if (!need(OpenDevice(width, height), "the renderer")) return false;
    for (const wchar_t* file : pictures) {
      wz::core::CSettings list;
      if (!need(list.LoadXml(file), "a resource list")) return false;
      resources->LoadResources(list);
    }
    q5::CBrickTemplateRegistry& registry = q5::GetBrickTemplateRegistry();
    registry.GetSettings().clear();
    registry.LoadSettingsFile(L"properties/settings.xml", L"Q5Settings", false);
    level = std::make_unique<q5::CLevel>(player, false);
    level->SetRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    q5::le::CLevelData data;
    if (!need(data.LoadContent(record.data(), record.size()), "the level record")) return false;
    data.SetBackground(background);
    q5::CLevelObjectMakers makers(*level);
    level->Init(data, makers);
    return true;
  }
  // The level's background and objects as one frame.
  void DrawLevel(q5::CLevel& level) {
    renderer->BeginScene();
    level.DrawBackground(renderer.get());
    level.Render(renderer.get());
    renderer->EndScene();
  }

  q5::CPlayer player;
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

// The picture of a brick or ball: placed by the body's transform, drawn, then lit and shadowed
// through the level objects' passes.
template <class Base>
class Pictured : public Base {
 public:
  explicit Pictured(const wchar_t* texture) : Base(nullptr), m_Image(texture) { m_Image.Init(); }
  void Draw(wz::graphics::CRenderer* renderer) override {
    Place();
    m_Image.Draw(renderer);
    this->DrawImage(renderer, m_Image, wz::misc::MatrixIdentity(), 1.0f, nullptr, nullptr);
  }
  void DrawShadow(wz::graphics::CRenderer* renderer) override {
    Place();
    this->DrawImageShadow(renderer, m_Image, wz::misc::MatrixIdentity());
  }
  const wz::graphics::CImage& Image() {
    Place();
    return m_Image;
  }

 private:
  void Place() {
    wz::misc::Matrix<float> m;
    this->GetBody().GetTransform(m);
    m_Image.SetTransformationMatrix(m);
  }
  wz::graphics::CImage m_Image;
};

// Pixels that differ between two frames over the length they share.
inline std::size_t DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
  return differing;
}

}  // namespace wz::bench
