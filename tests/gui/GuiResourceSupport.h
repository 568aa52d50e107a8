#pragma once
// Textures by id for the toolkit tests that load widgets from templates: a resource manager on
// the test's renderer, fed with one-colour PNG files written to a temporary folder (the current
// folder while it lives). Link ZLIB::ZLIB.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/ResourceManager.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/TestImages.h"

namespace wz::test {

class GuiResources {
 public:
  explicit GuiResources(wz::graphics::CRenderer* renderer) {
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ok = chdir(m_Folder.Path().c_str()) == 0;
    manager = std::make_unique<wz::core::CResourceManager>(renderer, nullptr);
  }
  ~GuiResources() {
    manager.reset();
    if (chdir(m_OldFolder.c_str()) != 0) m_OldFolder.clear();
  }
  GuiResources(const GuiResources&) = delete;
  GuiResources& operator=(const GuiResources&) = delete;

  // A texture of that id, w x h, filled with one colour (0xAARRGGBB).
  void AddTexture(const std::string& id, int w, int h, std::uint32_t argb) {
    WritePng(m_Folder / (id + ".png"), w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                            ".png\"/></resources>");
    manager->LoadResources(resources);
  }

  // A texture of that id, w x h, filled by f(x, y) -> 0xAARRGGBB.
  void AddPicture(const std::string& id, int w, int h, const std::function<std::uint32_t(int, int)>& f) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(f(x, y));
    WritePng(m_Folder / (id + ".png"), w, h, pixels);
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                            ".png\"/></resources>");
    manager->LoadResources(resources);
  }
  // A font of that id from its properties XML (without the declaration) over a white glyph image
  // w x h.
  void AddFont(const std::string& id, const std::string& properties, int w, int h) {
    AddTexture(id + "_glyphs", w, h, 0xFFFFFFFFu);
    std::ofstream(m_Folder / (id + ".xml")) << "<?xml version=\"1.0\"?>\n" << properties;
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><font id=\"" + id + "\" file=\"" + id +
                            ".xml\" image=\"" + id + "_glyphs\"/></resources>");
    manager->LoadResources(resources);
  }

  bool ok = false;
  std::unique_ptr<wz::core::CResourceManager> manager;

 private:
  TempFolder m_Folder;
  std::string m_OldFolder;
};

}  // namespace wz::test
