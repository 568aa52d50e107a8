// The application's render pass on its main window: the frame is drawn through the renderer, the
// letterbox bars cover whatever was drawn outside the virtual screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/ImageCodecs.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "tests/core/TempFolder.h"

namespace {

// Its drawing spills white far over the edges of the virtual screen, so a pixel that reads black
// afterwards can only have been covered later in the frame. The counter tells whether a frame was
// drawn at all.
class PaintingApp : public wz::core::CApplication {
 public:
  int frames = 0;
  void Draw(wz::graphics::CRenderer* renderer) override {
    ++frames;
    // Far beyond the virtual screen on every side.
    renderer->RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(-500, -500, 2500, 2000)),
                                wz::graphics::Color(255, 255, 255));
  }
};

// Runs each test in a temporary game folder with a temporary data home, so that the relative paths
// used by the tests and by Init resolve there.
class ApplicationRender : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    m_OldFolder = buffer;
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a test calls Init.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
  }
  // The working folder is put back before the fixture's members are destroyed, so the temporary
  // folder is no longer the current one when it goes.
  void TearDown() override { ASSERT_EQ(chdir(m_OldFolder.c_str()), 0); }

  wz::test::TempFolder folder;
  wz::test::TempFolder data;
  // Members are initialised in the order of declaration: data must stand above this line, which
  // uses its path, and the host comes after the environment is set.
  wz::test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};
  wz::core::CStandaloneApplication host{false, true};

 private:
  std::string m_OldFolder;
};

TEST_F(ApplicationRender, BarsCoverTheSidesOfAWideWindow) {
  PaintingApp app;
  app.SetSystemIntegration(&host);
  ASSERT_TRUE(app.Init());
  ASSERT_NE(nullptr, app.GetRenderer());
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 1280, 768));
  wz::graphics::CRenderer& renderer = *app.GetRenderer();
  // At 768 lines high the 1024 wide virtual screen keeps its scale, which leaves (1280 - 1024) / 2
  // = 128 pixels for a bar on either side.
  renderer.SetSourceResolution(1024, 768);
  EXPECT_FLOAT_EQ(128.0f, renderer.GetOffset().X);
  app.RenderFrame();
  EXPECT_EQ(1, app.frames);
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>()));
  ASSERT_EQ(1280, w);
  // The mask drops the alpha byte, so only the colour is compared.
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; };
  // The columns sit on both sides of each edge: 127 and 128 on the left, 1151 and 1152 on the
  // right, as the picture ends at 128 + 1024 = 1152.
  EXPECT_EQ(0u, at(0, 100));
  EXPECT_EQ(0u, at(127, 700));
  EXPECT_EQ(0xFFFFFFu, at(128, 100));
  EXPECT_EQ(0xFFFFFFu, at(1151, 700));
  EXPECT_EQ(0u, at(1152, 100));
  EXPECT_EQ(0u, at(1279, 0));
  app.PerformShutdown();
  app.RenderFrame();  // nothing after the shutdown
  EXPECT_EQ(1, app.frames);
}

TEST_F(ApplicationRender, AFullScreenSwitchRestoresTheResourceManagersSurfaces) {
  wz::core::CApplication app;
  app.SetSystemIntegration(&host);
  ASSERT_TRUE(app.Init());
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 320, 240));
  wz::graphics::CRenderer& renderer = *app.GetRenderer();
  wz::core::CResourceManager& resources = *app.GetResourceManager();  // created by Init
  wz::graphics::CSurface* surface = resources.CreateEmptySurface(8, 8, wz::graphics::CSurface::PF_A8R8G8B8, 0);
  ASSERT_NE(nullptr, surface);
  surface->CreateBuffer();
  for (int i = 0; i < 64; ++i) surface->GetBuffer()[i] = 0xFF00FF00u;
  surface->Upload();
  // Kept only to be compared after the switch; it must not be used once the screen mode has
  // changed.
  auto* before = surface->GetDeviceSurface();

  ASSERT_TRUE(app.ChangeScreenMode(true, true, 0, 0));
  ASSERT_TRUE(surface->IsValid());
  EXPECT_NE(before, surface->GetDeviceSurface());  // released and made again
  // With the source resolution equal to the output's, one texture pixel covers one screen pixel,
  // and the 8 by 8 surface fills exactly the rectangle grabbed below.
  renderer.SetSourceResolution(static_cast<int>(renderer.GetWidth()), static_cast<int>(renderer.GetHeight()));
  wz::graphics::CTexture texture(surface);
  ASSERT_TRUE(renderer.BeginScene());
  renderer.RenderTexture(&texture, 0.0f, 0.0f, wz::graphics::Color());
  ASSERT_TRUE(renderer.EndScene());
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>(0, 0, 8, 8)));
  ASSERT_EQ(64u, pixels.size());
  // Index 27 is column 3 of row 3 (3 * 8 + 3), well inside the surface and away from its borders.
  EXPECT_EQ(0x00FF00u, pixels[27] & 0xFFFFFF);
  app.PerformShutdown();
}

}  // namespace

namespace {

// The load walks the "Resources" groups, then the "Fonts" groups, into the application's
// resource manager; other groups are not resources.
TEST_F(ApplicationRender, LoadHandsTheResourceGroupsToTheResourceManager) {
  std::vector<std::uint32_t> pixels(4 * 4, 0xFF336699u);
  // The relative name puts the image into the temporary folder that SetUp made current, where the
  // settings below refer to it.
  ASSERT_TRUE(wz::graphics::SaveImage(L"tile.jpg", pixels.data(), 4, 4, 90));
  wz::core::CApplication app;
  app.SetSystemIntegration(&host);
  ASSERT_TRUE(app.Init());
  ASSERT_TRUE(app.ChangeScreenMode(false, true, 320, 240));
  // Both groups name the same existing file, so the second image can be missing afterwards only
  // because of the group it stands in.
  ASSERT_TRUE(app.GetSettings().LoadXmlString(
      "<?xml version=\"1.0\"?>\n<Resources><group><image id=\"tile\" file=\"tile.jpg\"/></group></Resources>"
      "<Other><image id=\"other\" file=\"tile.jpg\"/></Other>"));
  // Called directly and not through the loading thread, so the load has ended when the call
  // returns and the state can be checked without waiting.
  app.Load();
  EXPECT_EQ(app.GetLoadState(), wz::core::CApplication::LoadLoaded);
  EXPECT_NE(app.GetResourceManager()->GetTexture(L"tile"), nullptr);
  EXPECT_EQ(app.GetResourceManager()->GetTexture(L"other"), nullptr);
  app.PerformShutdown();
}

}  // namespace
