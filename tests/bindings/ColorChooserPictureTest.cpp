// The colour chooser's picture: drawn by the renderer of an application set up offscreen, every
// part shows where the dialog's layout puts it, in its colour. The frame is written to
// color_chooser.ppm in the test's build folder for a look.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/ColorDialog.h"
#include "tests/core/TempFolder.h"

namespace wz::test {
namespace {

using wz::gui::CColorDialog;

// Writes a binary PPM, a short text header followed by three bytes per pixel. A file that cannot
// be opened is passed over, since the checks read the pixels and not the picture.
void WritePpm(const std::string& path, const std::vector<std::uint32_t>& pixels, int w, int h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (std::uint32_t p : pixels) {
    // The top byte is dropped: 0xCC6600 in the low 24 bits becomes CC, 66, 00.
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

TEST(ColorChooserPicture, EveryPartInItsPlaceAndColour) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
  // Kept before the folder changes, because the picture goes there and the test returns there at
  // the end.
  const std::string buildFolder = buffer;
  TempFolder folder;
  TempFolder data;
  ScopedEnv dataHome("XDG_DATA_HOME", data.Path().c_str());
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
  {
    // The host is declared before the application that gets its address, so it is destroyed after
    // it. The inner block ends both before the test leaves its folder.
    wz::core::CStandaloneApplication host(false, true);
    wz::core::CApplication app;
    app.SetSystemIntegration(&host);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.ChangeScreenMode(false, true, 320, 240));
    wz::graphics::CRenderer& renderer = *app.GetRenderer();
    renderer.SetSourceResolution(320, 240);

    wz::gui::CColorDialogPtrT dialog(new CColorDialog(wz::graphics::Color(204, 102, 0, 9)));
    // The lambda below adds the same 10 and 15, so both places must change together.
    dialog->SetOffset(10, 15);
    ASSERT_TRUE(renderer.BeginScene());
    dialog->DoDraw(renderer);
    ASSERT_TRUE(renderer.EndScene());
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>()));
    ASSERT_EQ(w, 320);
    WritePpm(buildFolder + "/color_chooser.ppm", pixels, w, h);
    // Takes dialog coordinates: (150, 100) is column 160 of row 115, index 115 * 320 + 160 =
    // 36960. The mask removes the top byte from the comparison.
    auto at = [&](float x, float y) {
      return pixels[static_cast<std::size_t>(15 + y) * w + static_cast<std::size_t>(10 + x)] & 0xFFFFFFu;
    };
    // The points on the red and green tracks lie on both sides of the fill's end, so a wrong
    // length shows up as a wrong colour.
    const struct {
      const char* part;
      float x, y;
      std::uint32_t rgb;
    } cases[] = {
        {"background", 150, 100, 0x303030},
        {"outside the dialog, left", -5, 50, 0x000000},
        {"swatch: the colour, opaque", 255, 50, 0xCC6600},
        // Red 204 fills 4/5 of its track, green 102 two fifths, blue none.
        {"red filled", 150, 20, 0xFF0000},
        {"red empty", 200, 20, 0x101010},
        {"green filled", 60, 50, 0x00FF00},
        {"green empty", 100, 50, 0x101010},
        {"blue empty", 20, 80, 0x101010},
        {"custom colour 9: black", 45, 144, 0x000000},
        {"OK", 130, 180, 0x286E28},
        {"Cancel", 220, 180, 0x782828},
        {"frame of the dialog", 0, 100, 0xC8C8C8},
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.part;
  }
  ASSERT_EQ(chdir(buildFolder.c_str()), 0);
}

}  // namespace
}  // namespace wz::test
