#pragma once
// A headless scene for clips: the application services (settings, a time manager on a clock the
// test moves), an offscreen renderer with a resource manager, and a temporary folder that is the
// current folder while the scene lives, so that "clips/..." files and textures can be written
// there. The clip library is told to read that folder again. Link ZLIB::ZLIB.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/anim/Clip.h"
#include "framework/core/Settings.h"
#include "tests/graphics/TestImages.h"
#include "tests/gui/GuiTestSupport.h"

namespace wz::test {

class ClipScene {
 public:
  explicit ClipScene(int width = 128, int height = 96) : scene(width, height), m_Width(width) {
    std::filesystem::create_directories(scene.folder.Path() / "clips");
    wz::misc::anim::CClip::ReloadClips();
  }

  // A file of the scene's folder, folders made as needed.
  void Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = scene.folder.Path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A clip file "clips/<name>.xml" with the given root element.
  void WriteClip(const std::string& name, const std::string& root) {
    Write("clips/" + name + ".xml", "<?xml version=\"1.0\"?>\n" + root);
  }
  // A texture of that id, pixel (x, y) given by f as 0xAARRGGBB.
  void AddTexture(const std::string& id, int w, int h, const std::function<std::uint32_t(int, int)>& f) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = f(x, y);
    WritePng(scene.folder / (id + ".png"), w, h, pixels);
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                            ".png\"/></resources>");
    scene.manager->LoadResources(resources);
  }
  // Particle definitions under the settings' "Particles" group ("<particle .../>" elements).
  void AddParticles(const std::string& definitions) {
    services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<Particles>" + definitions + "</Particles>");
  }
  // One frame on black; the RGB of every pixel.
  std::vector<std::uint32_t> Frame(const std::function<void(wz::graphics::CRenderer&)>& draw) {
    return scene.Frame([&] { draw(*scene.renderer); });
  }
  std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) const {
    return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Width) + static_cast<std::size_t>(x));
  }

  TestServices services;  // before the scene: images attach their timers to its time manager
  ResourceScene scene;

 private:
  int m_Width;
};

// A copy of the game folder `data` in the scene's folder, with the resources, particles and clips
// the shipped demo clips use loaded.
inline void LoadShippedClipData(ClipScene& scene, const std::filesystem::path& data) {
  std::filesystem::copy(data, scene.scene.folder.Path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  for (const char* file : {"properties/resources.xml", "properties/ball_resources.xml"}) {
    wz::core::CSettings resources;
    resources.LoadXml(std::wstring(file, file + std::char_traits<char>::length(file)));
    scene.scene.manager->LoadResources(resources);
  }
  scene.services.settings.LoadXml(L"properties/particle.xml");
  wz::misc::anim::CClip::ReloadClips();
}

}  // namespace wz::test
