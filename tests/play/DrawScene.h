#pragma once
// The running level's drawing on the offscreen software device: the physics scene and game rig of
// the object tests, a 256 x 192 renderer whose frames are read back, textures by id in a resource
// manager, a font whose every character is a white 8 x 7 cell, and drawing switches back at their
// defaults for each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "game/level/LevelLighting.h"
#include "tests/graphics/OffscreenHost.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/objects/ObjectScene.h"

namespace q5::test {

// Every character of `chars` a white 8 x 7 cell, advance 10; the space 6 wide.
inline std::string BlockFontXml(const std::wstring& chars) {
  std::string xml = "<data><Font Padding=\"0 0 0 0\" Space=\"6\" PixHeight=\"8\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  for (wchar_t c : chars)
    if (c != L' ') xml += "<Char Code=\"" + std::to_string(static_cast<int>(c)) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  return xml + "</data>";
}

class DrawScene : public ObjectScene {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 192;

  DrawScene() : host(kWidth, kHeight) {}
  void SetUp() override {
    ObjectScene::SetUp();
    renderer = std::make_unique<wz::graphics::CRenderer>(&host);
    ASSERT_TRUE(renderer->InitWindow(false, true, kWidth, kHeight));
    renderer->SetSourceResolution(kWidth, kHeight);
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    GetLevelDrawSwitches() = LevelDrawSwitches();
  }
  void TearDown() override {
    GetLevelDrawSwitches() = LevelDrawSwitches();
    frames.clear();
    surfaces.clear();
    resources.reset();
    renderer.reset();
    ObjectScene::TearDown();
  }

  // One frame on black (or the given colour): draw, then the whole window read back.
  void Frame(const std::function<void()>& draw, const wz::graphics::Color& background = wz::graphics::Color(0, 0, 0)) {
    ASSERT_TRUE(renderer->BeginScene());
    renderer->RenderFilledPoly4(
        wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight))),
        background);
    draw();
    ASSERT_TRUE(renderer->EndScene());
    ASSERT_TRUE(renderer->GrabBackBuffer(pixels, width, height, wz::misc::Rect<int>()));
  }
  // The RGB of a pixel of the last frame.
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] &
           0xFFFFFFu;
  }
  // Whether any pixel of the row span [x0, x1) of the last frame is not black.
  bool AnyLit(int y, int x0, int x1) const {
    for (int x = x0; x < x1; ++x)
      if (At(x, y) != 0) return true;
    return false;
  }
  // A texture of one colour per frame (0xAARRGGBB), w x h each, made on the device.
  const wz::graphics::CAnimatedTexture* Strip(const std::vector<std::uint32_t>& colours, int w, int h) {
    auto texture = std::make_unique<wz::graphics::CAnimatedTexture>();
    for (std::uint32_t colour : colours) {
      auto surface = std::make_unique<wz::graphics::CSurface>(w, h, wz::graphics::CSurface::PF_A8R8G8B8, 0);
      EXPECT_TRUE(renderer->CreateSurface(*surface, false));
      surface->CreateBuffer();
      for (int i = 0; i < w * h; ++i) surface->GetBuffer()[i] = colour;
      surface->Upload();
      texture->AddFrame(wz::graphics::CTexture(surface.get()), 100.0f);
      surfaces.push_back(std::move(surface));
    }
    texture->SetSize(w, h);
    frames.push_back(std::move(texture));
    return frames.back().get();
  }

  wz::test::OffscreenHost host;
  std::unique_ptr<wz::graphics::CRenderer> renderer;
  std::unique_ptr<wz::test::GuiResources> resources;
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  std::vector<std::unique_ptr<wz::graphics::CSurface>> surfaces;
  std::vector<std::unique_ptr<wz::graphics::CAnimatedTexture>> frames;
};

}  // namespace q5::test
