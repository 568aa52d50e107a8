// Lights on normal-mapped pictures, through the real renderer and the software device: what one
// light adds to a pixel (the dot product of the normal map's texel with the light vector, times the
// light's colour and the picture's alpha, added), what keeps the pass from drawing, the pieces of a
// picture and the frames of an animated one, the normal-map table once textures go, and a brick of
// the shipped data with the "light" option on and off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ResourceManager.h"
#include "game/data/BrickTemplateRegistry.h"
#include "game/data/LevelData.h"
#include "game/data/LevelRecords.h"
#include "game/level/LevelLighting.h"
#include "game/level/Light.h"
#include "game/play/Level.h"
#include "game/play/LevelObjectMakers.h"
#include "tests/play/DrawScene.h"
#include "tests/play/ScriptFolder.h"
#include "tests/support/TestPaths.h"

namespace q5::test {
namespace {

using wz::graphics::Color;

// A normal as a normal map's texel: (n + 1) / 2 x 255 per component, x red, y green, z blue.
std::uint32_t NormalTexel(double x, double y, double z) {
  const auto c = [](double v) { return static_cast<std::uint32_t>(std::lround((v + 1.0) / 2.0 * 255.0)); };
  return 0xFF000000u | c(x) << 16 | c(y) << 8 | c(z);
}

LightHit Hit(float x, float y, float z, Color colour) {
  LightHit hit;
  hit.x = x;
  hit.y = y;
  hit.z = z;
  hit.colour = colour;
  return hit;
}

int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

class NormalMapped : public DrawScene {
 protected:
  // The picture "<name>_nm_1" (4 x 4 of `texel`) with the normal map "<name>_nm" (4 x 4 of
  // `normal`), drawn at (20, 20).
  wz::graphics::CImage Picture(const std::string& name, std::uint32_t texel, std::uint32_t normal) {
    resources->AddTexture(name + "_nm_1", 4, 4, texel);
    resources->AddTexture(name + "_nm", 4, 4, normal);
    wz::graphics::CImage image(wz::misc::AnsiToWide(name + "_nm_1"));
    image.SetRect(wz::misc::Rect<float>(20, 20, 4, 4));
    return image;
  }
  // Registers resources given as the elements of a resource list.
  void Resources(const std::string& elements) {
    wz::core::CSettings list;
    ASSERT_TRUE(list.LoadXmlString("<?xml version=\"1.0\"?>\n<resources>" + elements + "</resources>"));
    resources->manager->LoadResources(list);
  }
};

TEST_F(NormalMapped, WhatOneLightAddsToAPixel) {
  const double s = std::sqrt(0.5);
  const struct {
    const char* name;
    std::uint32_t normal;   // the normal map's texel
    std::uint32_t texel;    // the picture's
    int alpha;              // the picture's colour's alpha
    LightHit hit;
    Color background;
    std::uint32_t expected;
    int tolerance;
  } cases[] = {
      {"a flat normal under a light straight down adds the light's colour", NormalTexel(0, 0, 1), 0xFFFFFFFFu, 255,
       Hit(0, 0, 1, Color(200, 120, 40)), Color(0, 0, 0), 0xC87828u, 0},
      {"the picture's colours play no part", NormalTexel(0, 0, 1), 0xFF102030u, 255, Hit(0, 0, 1, Color(200, 120, 40)),
       Color(0, 0, 0), 0xC87828u, 0},
      {"a normal facing away adds nothing", NormalTexel(0, 0, -1), 0xFFFFFFFFu, 255, Hit(0, 0, 1, Color(255, 255, 255)),
       Color(30, 30, 30), 0x1E1E1Eu, 0},
      {"a normal at right angles to the light adds nothing", NormalTexel(1, 0, 0), 0xFFFFFFFFu, 255,
       Hit(0, 0, 1, Color(255, 255, 255)), Color(30, 30, 30), 0x1E1E1Eu, 1},
      {"a normal at 45 degrees adds the cosine", NormalTexel(s, 0, s), 0xFFFFFFFFu, 255,
       Hit(0, 0, 1, Color(255, 255, 255)), Color(0, 0, 0), 0xB4B4B4u, 2},
      {"a light at 45 degrees over a flat normal adds the cosine", NormalTexel(0, 0, 1), 0xFFFFFFFFu, 255,
       Hit(0, static_cast<float>(s), static_cast<float>(s), Color(255, 255, 255)), Color(0, 0, 0), 0xB4B4B4u, 2},
      {"a normal leaning up takes a light from above", NormalTexel(0, s, s), 0xFFFFFFFFu, 255,
       Hit(0, static_cast<float>(s), static_cast<float>(s), Color(0, 255, 0)), Color(0, 0, 0), 0x00FF00u, 1},
      {"a normal leaning up turns from a light below", NormalTexel(0, s, s), 0xFFFFFFFFu, 255,
       Hit(0, -static_cast<float>(s), static_cast<float>(s), Color(0, 255, 0)), Color(0, 0, 0), 0x000000u, 1},
      {"a normal leaning right is lit from the right, not the left", NormalTexel(s, 0, s), 0xFFFFFFFFu, 255,
       Hit(-static_cast<float>(s), 0, static_cast<float>(s), Color(255, 255, 255)), Color(0, 0, 0), 0x000000u, 1},
      {"a transparent texel of the picture adds nothing", NormalTexel(0, 0, 1), 0x00FFFFFFu, 255,
       Hit(0, 0, 1, Color(255, 255, 255)), Color(40, 40, 40), 0x282828u, 0},
      {"a half transparent texel adds half", NormalTexel(0, 0, 1), 0x80FFFFFFu, 255, Hit(0, 0, 1, Color(200, 200, 200)),
       Color(0, 0, 0), 0x646464u, 1},
      {"the picture's alpha scales it too", NormalTexel(0, 0, 1), 0xFFFFFFFFu, 128, Hit(0, 0, 1, Color(200, 200, 200)),
       Color(0, 0, 0), 0x646464u, 1},
      {"an add onto a bright destination saturates at 255", NormalTexel(0, 0, 1), 0xFFFFFFFFu, 255,
       Hit(0, 0, 1, Color(100, 100, 100)), Color(250, 200, 100), 0xFFFFC8u, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(n++);
    wz::graphics::CImage image = Picture(name, c.texel, c.normal);
    image.SetColor(Color(255, 255, 255, c.alpha));
    bool drew = false;
    Frame([&] { drew = DrawNormalMapped(renderer.get(), image, c.hit); }, c.background);
    EXPECT_TRUE(drew) << c.name;
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(Channel(At(21, 22), shift), Channel(c.expected, shift), c.tolerance)
          << c.name << ", channel at bit " << shift << ": " << std::hex << At(21, 22);
    // Beside the picture the background stays.
    EXPECT_EQ(At(25, 22), static_cast<std::uint32_t>(c.background.GetPacked()) & 0xFFFFFFu) << c.name;
  }
}

// Limit 255 with two full white lights on one picture: the first uses up the whole budget (255 per
// channel, for the accumulator and its own light) and the second gets none (normal at 45 degrees,
// so that the first light's addition does not saturate the pixel).
TEST_F(NormalMapped, TheSecondOfTwoWhiteLightsAddsNothingUnderTheLimit) {
  const double s = std::sqrt(0.5);
  wz::graphics::CImage image = Picture("limit", 0xFFFFFFFFu, NormalTexel(s, 0, s));
  const Color white(255, 255, 255, 255);
  LightAccumulator sum;
  Frame([&] {
    for (int light = 0; light < 2; ++light) {
      LightHit hit;
      if (ComputePointLight(10, 50, {22, 22}, white, image, wz::misc::MatrixIdentity(), 1.0f, &sum, 255, hit))
        DrawNormalMapped(renderer.get(), image, hit);
    }
  });
  EXPECT_EQ(sum.r, 255);
  EXPECT_NEAR(Channel(At(21, 22), 0), 180, 2);
  // Without the accumulator both add.
  Frame([&] {
    for (int light = 0; light < 2; ++light) {
      LightHit hit;
      if (ComputePointLight(10, 50, {22, 22}, white, image, wz::misc::MatrixIdentity(), 1.0f, nullptr, 255, hit))
        DrawNormalMapped(renderer.get(), image, hit);
    }
  });
  EXPECT_EQ(Channel(At(21, 22), 0), 255);
}

// Inside a pass scope the later lights on the scope's picture take the triangles built for the
// first: each light still adds its own colour along its own vector, a picture outside the scope is
// placed for itself, and the scope's picture drawn after it is placed again.
TEST_F(NormalMapped, LightsInAPassScopeAddWhatTheyAddOutsideIt) {
  struct Case {
    const char* name;
    std::vector<LightHit> hits;
  };
  const Case cases[] = {
      {"one light", {Hit(0.3f, 0.2f, 0.9f, Color(60, 20, 10))}},
      {"three lights of their own colours and vectors",
       {Hit(0.3f, 0.2f, 0.9f, Color(60, 20, 10)), Hit(-0.5f, 0.1f, 0.8f, Color(10, 70, 30)),
        Hit(0.1f, -0.6f, 0.7f, Color(25, 25, 90))}},
      {"a dark light between two",
       {Hit(0.6f, 0.0f, 0.8f, Color(40, 40, 40)), Hit(0.0f, 0.0f, 1.0f, Color(0, 0, 0)),
        Hit(-0.2f, 0.5f, 0.8f, Color(50, 10, 70))}},
  };
  wz::graphics::CImage scoped = Picture("scoped", 0xFFFFFFFFu, NormalTexel(0.3, -0.2, 0.93));
  wz::graphics::CImage other = Picture("other", 0x80FFFFFFu, NormalTexel(-0.4, 0.1, 0.91));
  other.SetRect(wz::misc::Rect<float>(30, 20, 4, 4));
  for (const Case& c : cases) {
    const auto lights = [&] {
      for (const LightHit& hit : c.hits) DrawNormalMapped(renderer.get(), scoped, hit);
      for (const LightHit& hit : c.hits) DrawNormalMapped(renderer.get(), other, hit);
      DrawNormalMapped(renderer.get(), scoped, c.hits.back());
    };
    Frame(lights);
    const std::uint32_t alone[2] = {At(21, 22), At(31, 22)};
    Frame([&] {
      const CLightPassScope pass(renderer.get(), &scoped);
      lights();
    });
    EXPECT_EQ(At(21, 22), alone[0]) << c.name << ": the scope's picture";
    EXPECT_EQ(At(31, 22), alone[1]) << c.name << ": the other picture";
    EXPECT_NE(alone[0], 0u) << c.name;
  }
}

TEST_F(NormalMapped, NothingIsDrawnWithoutANormalMapAFrameOrScreenVertices) {
  resources->AddTexture("plain", 4, 4, 0xFFFFFFFFu);
  resources->AddTexture("orphan_nm_1", 4, 4, 0xFFFFFFFFu);
  resources->AddTexture("stillframe_nm_1", 4, 4, 0xFFFFFFFFu);
  resources->AddPicture("frames", 8, 4, [](int, int) { return 0xFF8080FFu; });
  // Two frames and a play order naming neither: no frame at any time.
  Resources("<image id=\"stillframe_nm\" file=\"frames.png\" cols=\"2\" frame_map=\"9\"/>");
  resources->AddTexture("box_nm_1", 4, 4, 0xFFFFFFFFu);
  resources->AddTexture("box_nm", 4, 4, 0xFF8080FFu);
  resources->AddTexture("brick_nova_1", 4, 4, 0xFFFFFFFFu);
  resources->AddTexture("brick_nova", 4, 4, 0xFF8080FFu);
  const auto at = [](const char* id, int flags = 0) {
    wz::graphics::CImage image{std::wstring(id, id + std::char_traits<char>::length(id))};
    image.SetRect(wz::misc::Rect<float>(20, 20, 4, 4));
    image.SetFlags(flags);
    return image;
  };
  const struct {
    const char* name;
    wz::graphics::CImage image;
    bool renderer;
  } cases[] = {
      {"no renderer", at("box_nm_1"), false},
      {"an image without a texture", wz::graphics::CImage(), true},
      {"a texture whose id has no \"_nm\"", at("plain"), true},
      {"a normal map id that names no texture", at("orphan_nm_1"), true},
      {"a normal map without a frame at the image's time", at("stillframe_nm_1"), true},
      {"a box image, which gives no screen vertices", at("box_nm_1", wz::graphics::CImage::FlagBoxImage), true},
      {"an id with \"_n\" but not \"_nm\", beside a texture named like its map", at("brick_nova_1"), true},
  };
  for (const auto& c : cases) {
    bool drew = true;
    Frame([&] { drew = DrawNormalMapped(c.renderer ? renderer.get() : nullptr, c.image, Hit(0, 0, 1, Color(255, 255, 255))); },
          Color(10, 20, 30));
    EXPECT_FALSE(drew) << c.name;
    EXPECT_EQ(At(21, 22), 0x0A141Eu) << c.name;
  }
  // The same box picture drawn plainly is lit.
  bool drew = false;
  Frame([&] { drew = DrawNormalMapped(renderer.get(), at("box_nm_1"), Hit(0, 0, 1, Color(255, 255, 255))); });
  EXPECT_TRUE(drew);
  EXPECT_EQ(At(21, 22), 0xFFFFFFu);
}

// Every piece of a picture is lit through the normal map's piece of the same index: here the
// picture's two pieces are files of their own, the normal map's two halves of one file whose right
// half faces away.
TEST_F(NormalMapped, EachPieceTakesTheNormalMapsPieceOfItsIndex) {
  resources->AddPicture("left", 2, 4, [](int, int) { return 0xFFFFFFFFu; });
  resources->AddPicture("right", 2, 4, [](int, int) { return 0xFFFFFFFFu; });
  resources->AddPicture("halves", 4, 4, [](int x, int) { return x < 2 ? NormalTexel(0, 0, 1) : NormalTexel(0, 0, -1); });
  Resources("<image id=\"pieces_nm_1\"><file path=\"left.png\" src_offset=\"0 0\"/>"
            "<file path=\"right.png\" src_offset=\"2 0\"/></image>"
            "<image id=\"pieces_nm\"><file path=\"halves.png\" rect=\"0 0 2 4\" src_offset=\"0 0\"/>"
            "<file path=\"halves.png\" rect=\"2 0 2 4\" src_offset=\"2 0\"/></image>");
  wz::graphics::CImage image(L"pieces_nm_1");
  ASSERT_NE(image.GetTexture(), nullptr);
  ASSERT_EQ(image.GetShownTexture()->GetTiles().size(), 2u);
  image.SetRect(wz::misc::Rect<float>(20, 20, 8, 8));
  Frame([&] { DrawNormalMapped(renderer.get(), image, Hit(0, 0, 1, Color(255, 255, 255))); });
  for (int y = 20; y < 28; ++y)
    for (int x = 20; x < 28; ++x) EXPECT_EQ(At(x, y), x < 24 ? 0xFFFFFFu : 0u) << x << ", " << y;
}

// A normal map of other proportions than its picture is stretched over it along each axis by that
// axis's own ratio: a 64 x 32 picture over a 64 x 64 map whose top half faces the light and whose
// bottom half faces away is lit in its top half only.
TEST_F(NormalMapped, ANormalMapOfOtherProportionsIsStretchedAlongEachAxis) {
  resources->AddPicture("wide_nm_1", 64, 32, [](int, int) { return 0xFFFFFFFFu; });
  resources->AddPicture("wide_nm", 64, 64, [](int, int y) { return y < 32 ? NormalTexel(0, 0, 1) : NormalTexel(0, 0, -1); });
  wz::graphics::CImage image(L"wide_nm_1");
  ASSERT_NE(image.GetTexture(), nullptr);
  image.SetRect(wz::misc::Rect<float>(20, 20, 64, 32));
  Frame([&] { DrawNormalMapped(renderer.get(), image, Hit(0, 0, 1, Color(255, 255, 255))); });
  // Rows away from the middle, where the two halves meet.
  for (int y = 20; y < 52; ++y) {
    if (y >= 34 && y < 38) continue;
    for (int x = 20; x < 84; x += 9) EXPECT_EQ(At(x, y), y < 36 ? 0xFFFFFFu : 0u) << x << ", " << y;
  }
}

// An animated picture is lit through the normal map's frame at the picture's own time.
TEST_F(NormalMapped, AnAnimatedPictureTakesTheNormalMapsFrameAtItsTime) {
  resources->AddPicture("strip", 8, 4, [](int, int) { return 0xFFFFFFFFu; });
  resources->AddPicture("normals", 8, 4, [](int x, int) { return x < 4 ? NormalTexel(0, 0, 1) : NormalTexel(0, 0, -1); });
  Resources("<image id=\"anim_nm_1\" file=\"strip.png\" cols=\"2\" frame_delay=\"100\"/>"
            "<image id=\"anim_nm\" file=\"normals.png\" cols=\"2\" frame_delay=\"100\"/>");
  wz::graphics::CImage image(L"anim_nm_1");
  ASSERT_TRUE(image.IsAnimated());
  image.SetRect(wz::misc::Rect<float>(20, 20, 4, 4));
  const LightHit hit = Hit(0, 0, 1, Color(255, 255, 255));
  // Frames of 100 ms: the first at 50 ms, the second at 150 ms.
  image.SetTime(50.0f);
  Frame([&] { DrawNormalMapped(renderer.get(), image, hit); });
  EXPECT_EQ(At(21, 22), 0xFFFFFFu);
  image.SetTime(150.0f);
  Frame([&] { DrawNormalMapped(renderer.get(), image, hit); });
  EXPECT_EQ(At(21, 22), 0u);
}

// The table keeps an answer only while its textures live: a normal map that is gone, or another
// texture made where a gone one was, is resolved again instead of handing out what is gone.
TEST_F(NormalMapped, TheNormalMapTableForgetsTexturesThatAreGone) {
  int lookups = 0;
  auto texture = std::make_unique<wz::graphics::CAnimatedTexture>();
  auto map = std::make_unique<wz::graphics::CAnimatedTexture>();
  const wz::graphics::CAnimatedTexture* answer = map.get();
  CNormalMapTable table([&](const wz::graphics::CAnimatedTexture*) {
    ++lookups;
    return answer;
  });
  EXPECT_EQ(table.Find(texture.get()), map.get());
  EXPECT_EQ(table.Find(texture.get()), map.get());
  EXPECT_EQ(lookups, 1);
  // The normal map goes (its resource group unloaded): resolved again.
  map.reset();
  answer = nullptr;
  EXPECT_EQ(table.Find(texture.get()), nullptr);
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(table.Find(texture.get()), nullptr);
  EXPECT_EQ(lookups, 2);
  // The texture goes and another takes its place in memory: resolved afresh.
  const wz::graphics::CAnimatedTexture* old = texture.get();
  texture.reset();
  auto other = std::make_unique<wz::graphics::CAnimatedTexture>();
  auto otherMap = std::make_unique<wz::graphics::CAnimatedTexture>();
  answer = otherMap.get();
  if (other.get() != old) {
    // The allocator chose another address: the entry of the old one simply stays unused.
    EXPECT_EQ(table.Find(other.get()), otherMap.get());
  } else {
    EXPECT_EQ(table.Find(other.get()), otherMap.get()) << "the gone texture's answer (none) was handed out";
  }
  EXPECT_EQ(lookups, 3);
}

// A brick of the shipped demo template "demo_lit_rect" (its pictures and normal map from data/)
// in a level with the shipped constants' light limit, a directional light and a lamp: the frame
// with the "light" option on differs from the one with it off inside the brick, and nowhere else;
// and the lamp lights the side of the brick's bevel that faces it.
TEST_F(NormalMapped, ALitDemoBrickChangesOnlyInsideItself) {
  const std::string data = std::string(WZ_DATA_DIR) + "/";
  // The light limit is read once a run: the shipped constants come first, in place of the rig's
  // (this case has a process of its own).
  rig.GetSettings().RemoveChild(rig.GetSettings().GetChildRef(L"Constants"));
  ASSERT_TRUE(rig.GetSettings().LoadXml(wz::misc::AnsiToWide(data + "properties/constants.xml")));
  ASSERT_EQ(GetLightLimit(), 255);
  // The shipped pictures of the template, copied beside the test's resources under their own names.
  std::ifstream list(data + "properties/resources.xml");
  std::stringstream text;
  text << list.rdbuf();
  std::string elements;
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("id=\"brick_demo_rect_slate_nm") == std::string::npos) continue;
    const std::size_t file = line.find("file=\"") + 6;
    const std::string path = line.substr(file, line.find('"', file) - file);
    std::ifstream in(data + path, std::ios::binary);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << in.rdbuf();
    elements += line;
  }
  Resources(elements);
  ASSERT_NE(resources->manager->GetTexture(L"brick_demo_rect_slate_nm"), nullptr);
  CBrickTemplateRegistry& registry = GetBrickTemplateRegistry();
  registry.GetSettings().clear();
  registry.LoadSettingsFile(wz::misc::AnsiToWide(data + "properties/settings.xml"), L"Q5Settings", false);
  ASSERT_NE(registry.FindBrickTemplate(L"demo_lit_rect"), nullptr);

  ScriptFolder scripts;
  CPlayer player;
  CLevel level(player, false);
  CLevelObjectMakers makers(level);
  const std::string xml =
      "<?xml version=\"1.0\"?><level><dir_light id=\"sun\" color=\"#255 60 50 40\" dir_x=\"1\" dir_y=\"0.5\""
      " shadow_dist=\"6\" shadow_alpha=\"120\"/><layer><point_light id=\"lamp\" pos=\"30 80\" size=\"0 0\""
      " color=\"#255 255 255 255\" inner_circle=\"20\" outer_circle=\"150\"/></layer></level>";
  le::CLevelData record;
  ASSERT_TRUE(record.LoadContent(xml.data(), xml.size()));
  level.Init(record, makers);
  le::Brick brick;
  brick.Template = registry.FindBrickTemplate(L"demo_lit_rect");
  brick.Id = L"lit";
  brick.Pos = wz::misc::Vector<float>(100.25f, 80.25f);
  brick.Size = wz::misc::Vector<float>(50.0f, 26.0f);
  brick.Hp = 2;
  brick.PhysicalState = 4;
  brick.layer = 10;
  CBrickPtrT made(new CBrick(&level));
  ASSERT_TRUE(made->InitFromTemplate(brick));
  level.AddBrick(made);
  const auto draw = [&](bool light) {
    GetLevelDrawSwitches().light = light;
    Frame([&] {
      level.DrawBackground(renderer.get());
      level.Render(renderer.get());
    }, Color(20, 30, 40));
    return pixels;
  };
  const std::vector<std::uint32_t> lit = draw(true);
  const std::vector<std::uint32_t> unlit = draw(false);
  int inside = 0, outside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      if ((lit[i] & 0xFFFFFFu) == (unlit[i] & 0xFFFFFFu)) continue;
      // The brick's picture covers x 75..125, y 67..93.
      if (x >= 75 && x < 126 && y >= 67 && y < 94)
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 50 * 26 / 2);
  EXPECT_EQ(outside, 0);

  // The lamp left of the brick, then right of it: each time the rim facing it gains.
  const LevelLights lights = GetLevelLights(level);
  ASSERT_TRUE(lights.points && lights.points->size() == 1);
  CLevelObject* lamp = lights.points->front().get();
  const auto rims = [&](float x) {
    lamp->SetPosPair(wz::misc::Vector<float>(x, 80.0f));
    const std::vector<std::uint32_t> frame = draw(true);
    const auto sum = [&](int px) {
      const std::uint32_t c = frame[static_cast<std::size_t>(80) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)];
      return Channel(c, 0) + Channel(c, 8) + Channel(c, 16);
    };
    return std::pair<int, int>(sum(77), sum(123));
  };
  const std::pair<int, int> fromLeft = rims(30.0f);
  const std::pair<int, int> fromRight = rims(170.0f);
  EXPECT_GT(fromLeft.first, fromRight.first + 60) << "the left rim";
  EXPECT_GT(fromRight.second, fromLeft.second + 60) << "the right rim";
  level.Reset();
  registry.GetSettings().clear();
}

}  // namespace
}  // namespace q5::test
