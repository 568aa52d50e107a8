#pragma once
// What the benchmarks that draw offscreen share: a scene base that serves the application's
// settings and time manager on a clock moved by hand, the offscreen software device with its
// resource manager, pictures written and loaded as resources, and the working folder (a
// temporary one or the game folder) restored on leaving.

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
#include "platform/video/Video.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/graphics/TestImages.h"

namespace wz::bench {

// A timer of the game's tree and its parent (nullptr for a root).
struct TimerRow {
  const wchar_t* name;
  const wchar_t* parent;
};

// The application services of a benchmark scene: settings and a time manager on a clock moved by
// hand, the offscreen software device with its resource manager, and the working folder (a
// temporary one or the game folder). On leaving it releases the resources and the device,
// withdraws the services and returns to the folder it started in.
class OffscreenScene : public wz::core::IApplicationServices {
 public:
  OffscreenScene() : time([this] { return clock; }) {
    char* cwd = getcwd(nullptr, 0);
    oldFolder = cwd ? cwd : ".";
    free(cwd);
  }
  virtual ~OffscreenScene() {
    resources.reset();
    renderer.reset();
    host.reset();
    wz::core::SetApplicationServices(nullptr);
    if (chdir(oldFolder.c_str()) != 0) oldFolder.clear();
    temp.reset();
  }
  OffscreenScene(const OffscreenScene&) = delete;
  OffscreenScene& operator=(const OffscreenScene&) = delete;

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
  // The game's timer tree, as the game's application makes it.
  void AttachGameTimers() {
    AttachTimers({
        {L"main", nullptr},
        {L"game", L"main"},
        {L"physics", L"game"},
        {L"background_timer", L"game"},
        {L"gameplay_timer", L"game"},
        {L"feedback_timer", L"game"},
        {L"brick_feedback_timer", L"feedback_timer"},
        {L"bonus_main_timer", L"gameplay_timer"},
        {L"level_object_animation_timer", L"gameplay_timer"},
        {L"animation_timer", L"level_object_animation_timer"},
        {L"script_timer", L"level_object_animation_timer"},
        {L"occurrence_timer", L"game"},
        {L"visual_effects_timer", L"game"},
    });
  }

  // Registers the services, then opens the software device at width x height (its source
  // resolution the same) and a resource manager on it. False when the device does not open.
  bool OpenDevice(int width, int height) {
    wz::core::SetApplicationServices(this);
    host = std::make_unique<wz::test::OffscreenHost>(width, height);
    renderer = std::make_unique<wz::graphics::CRenderer>(host.get());
    const bool opened = renderer->InitWindow(false, true, width, height);
    renderer->SetSourceResolution(width, height);
    // The benchmarks time drawing: a frame the same as the last is drawn again.
    if (wz::video::CDevice* device = renderer->GetBatch().GetDevice()) device->SetFrameReuse(false);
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
  double clock = 0.0;
  wz::core::CSettings settings;
  wz::core::CTimeManager time;
  std::unique_ptr<wz::test::OffscreenHost> host;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::unique_ptr<wz::core::CResourceManager> resources;

 private:
  std::string oldFolder;
  std::unique_ptr<wz::test::TempFolder> temp;
};

}  // namespace wz::bench
