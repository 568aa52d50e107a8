#pragma once
// Test helpers: small PNG files written with zlib, and a renderer with a resource manager working
// in a temporary folder, so that textures can be loaded by id. Link ZLIB::ZLIB.

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/RenderHost.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "tests/core/TempFolder.h"

namespace wz::test {

// An 8-bit RGBA PNG of `pixels` (0xAARRGGBB, rows top to bottom).
inline void WritePng(const std::string& path, int w, int h, const std::vector<std::uint32_t>& pixels) {
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  auto chunk = [&be32](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string header;
  be32(header, static_cast<std::uint32_t>(w));
  be32(header, static_cast<std::uint32_t>(h));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
      for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<char>(p >> shift));
    }
  }
  std::vector<Bytef> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  std::string file("\x89PNG\r\n\x1a\n", 8);
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", std::string(packed.begin(), packed.begin() + static_cast<long>(packedSize)));
  chunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}

// One frame of `renderer` drawn by `draw`; the RGB of every pixel of its back buffer. The test
// sources are built without optimisation, so the pixels are masked in a plain loop over the data
// (a range loop calls the vector's iterator functions for every pixel).
inline std::vector<std::uint32_t> DrawnFrame(wz::graphics::CRenderer& renderer, const std::function<void()>& draw) {
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  renderer.BeginScene();
  draw();
  renderer.EndScene();
  renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>());
  std::uint32_t* p = pixels.data();
  for (std::size_t i = 0, n = pixels.size(); i < n; ++i) p[i] &= 0xFFFFFFu;
  return pixels;
}

// An offscreen renderer (128 x 96 unless given) whose surfaces the resource manager restores,
// working in a temporary folder (the current folder while it lives).
class ResourceScene : public wz::graphics::IRenderHost {
 public:
  explicit ResourceScene(int width = 128, int height = 96)
      : target(wz::video::CTarget::CreateOffscreen(width, height, 32)) {
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd ? cwd : ".";
    free(cwd);
    ok = chdir(folder.Path().c_str()) == 0;
    renderer = std::make_unique<wz::graphics::CRenderer>(this);
    ok = ok && renderer->InitWindow(false, true, width, height);
    renderer->SetSourceResolution(width, height);
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
  }
  ~ResourceScene() override {
    manager.reset();
    renderer.reset();
    if (chdir(m_OldFolder.c_str()) != 0) m_OldFolder.clear();
  }
  ResourceScene(const ResourceScene&) = delete;
  ResourceScene& operator=(const ResourceScene&) = delete;

  wz::video::CTarget* GetVideoTarget() override { return target.get(); }
  bool RestoreSurface(wz::graphics::CSurface& surface) override { return manager && manager->RestoreSurface(surface); }

  // A texture of that id from a w x h image filled with one colour.
  void AddTexture(const std::string& id, int w, int h, std::uint32_t argb) {
    AddTexture(id, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
  }
  // A texture of that id from a w x h image of these pixels, row by row.
  void AddTexture(const std::string& id, int w, int h, const std::vector<std::uint32_t>& argb) {
    WritePng(folder / (id + ".png"), w, h, argb);
    wz::core::CSettings resources;
    resources.LoadXmlString("<?xml version=\"1.0\"?>\n<resources><image id=\"" + id + "\" file=\"" + id +
                            ".png\"/></resources>");
    manager->LoadResources(resources);
  }
  // One frame drawn by `draw` on black; the RGB of every pixel.
  std::vector<std::uint32_t> Frame(const std::function<void()>& draw) { return DrawnFrame(*renderer, draw); }
  // A pixel of a frame of the default 128-wide scene.
  static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels.at(static_cast<std::size_t>(y) * 128 + x);
  }

  TempFolder folder;
  std::unique_ptr<wz::video::CTarget> target;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::unique_ptr<wz::core::CResourceManager> manager;
  bool ok = false;

 private:
  std::string m_OldFolder;
};

}  // namespace wz::test
