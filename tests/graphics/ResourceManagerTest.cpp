// Resource manager and images on an offscreen renderer: resource descriptions loaded from XML,
// surfaces shared by path, group flags, animations cut from sprite sheets, on-demand surfaces,
// collection of unused surfaces, sound types, images drawn at their natural size and scaled, and
// a loading thread filling the manager while the main thread reads it.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/Application.h"
#include "framework/base/TextConv.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/Bounded.h"

namespace wz::graphics {
namespace {

using wz::core::CResourceManager;

// A plain 8-bit RGBA PNG of `pixels` (0xAARRGGBB).
void WritePng(const std::string& path, int w, int h, const std::vector<std::uint32_t>& pixels) {
  // PNG stores its integers with the high byte first, so the shift runs from 24 down to 0: a width
  // of 8 is written as the bytes 0, 0, 0, 8.
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  // A chunk is length, type, data and checksum. The length counts the data alone, while the
  // checksum covers the type and the data, so the two are taken from different strings. An IEND
  // chunk has length 0 and still gets a checksum over its four type bytes.
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string header;
  be32(header, w);
  be32(header, h);
  // The length 5 is given because the literal holds zero bytes; built from the pointer alone, the
  // string would end at the first of them and the header chunk would be too short.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // A PNG row starts with a filter byte, and 0 means its bytes are stored as they are. The raw
    // data is therefore h * (1 + 4 * w) bytes: 8 * 33 = 264 for an 8x8 image.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[y * w + x];
      // The pixel has alpha in its top byte, but PNG wants red, green, blue, alpha. 0xFF0000FF
      // (opaque blue) is written as 00 00 FF FF.
      raw.push_back(static_cast<char>(p >> 16));
      raw.push_back(static_cast<char>(p >> 8));
      raw.push_back(static_cast<char>(p));
      raw.push_back(static_cast<char>(p >> 24));
    }
  }
  // The buffer takes the worst case that zlib can produce. compress() reads packedSize as the room
  // available and replaces it with the size really written, so the IDAT chunk takes that many
  // bytes and not the whole buffer.
  std::vector<Bytef> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  std::string file("\x89PNG\r\n\x1a\n", 8);
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", std::string(packed.begin(), packed.begin() + packedSize));
  chunk(file, "IEND", "");
  // The stream is a temporary, so it is flushed and closed at the end of this statement; the file
  // is complete when the function returns and can be loaded at once.
  std::ofstream(path, std::ios::binary) << file;
}

void WriteSolidPng(const std::string& path, int w, int h, std::uint32_t argb) {
  // The width is widened before the multiplication, so the pixel count is computed as a size_t and
  // not as an int.
  WritePng(path, w, h, std::vector<std::uint32_t>(std::size_t(w) * h, argb));
}

// The host hands surface restores to the resource manager, as the application does.
class ManagerHost : public wz::test::TestHost {
 public:
  ManagerHost() : TestHost(128, 96) {}
  // With no manager set the answer is false, so the caller is told that the surface was not
  // restored.
  bool RestoreSurface(CSurface& surface) override { return manager && manager->RestoreSurface(surface); }
  void InvalidateSurfaces() override {
    if (manager) manager->InvalidateSurfaces();
  }
  void RestoreLostSurfaces() override {
    if (manager) manager->RestoreLostSurfaces();
  }
  // Not owned. It is null until SetUp has built the manager and again from the start of TearDown,
  // so the callbacks above test it: they can arrive while the renderer is being created or
  // destroyed.
  CResourceManager* manager = nullptr;
};

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null buffer getcwd allocates the string itself, which is why it is copied into
    // m_OldFolder and then freed here.
    char* cwd = getcwd(nullptr, 0);
    m_OldFolder = cwd;
    free(cwd);
    // The XML entries name their files by relative paths, so the working folder has to be the
    // temporary one before anything is loaded. The folder belongs to the whole process, hence the
    // way back in TearDown.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    // The renderer and the host refer to each other: the renderer is built with the host, and the
    // host gets the renderer's pointer before InitWindow. The manager comes last because it needs
    // the renderer.
    renderer = std::make_unique<CRenderer>(&host);
    host.renderer = renderer.get();
    ASSERT_TRUE(renderer->InitWindow(false, true, 128, 96));
    renderer->SetSourceResolution(128, 96);
    manager = std::make_unique<CResourceManager>(renderer.get(), nullptr);
    host.manager = manager.get();
  }
  void TearDown() override {
    // This goes in the reverse order of SetUp. The host forgets the manager first, so a surface
    // callback raised during the destruction below cannot reach a dead manager; the manager goes
    // before the renderer it was built on.
    host.manager = nullptr;
    manager.reset();
    renderer.reset();
    // The old folder is entered again before the fixture's members are destroyed, so the temporary
    // folder is no longer the current one when it goes.
    ASSERT_EQ(chdir(m_OldFolder.c_str()), 0);
  }
  // A failed ASSERT in this helper leaves the helper and not the test, so a test with unreadable
  // XML goes on and fails at its own checks. The parsed settings live for this one call.
  void Load(const std::string& xml) {
    wz::core::CSettings resources;
    ASSERT_TRUE(resources.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    manager->LoadResources(resources);
  }
  // The first element of an XML text.
  const wz::core::CSettingsGroup& Element(const std::string& xml) {
    // The returned reference points into these settings, so they are kept in m_Loaded until the
    // fixture ends. They are held by pointer: when the vector grows, the settings stay where they
    // are and earlier references remain good.
    auto loaded = std::make_unique<wz::core::CSettings>();
    EXPECT_TRUE(loaded->LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
    m_Loaded.push_back(std::move(loaded));
    return m_Loaded.back()->GetFirstChild();
  }
  std::wstring FullPath(const std::string& name) {
    // The manager's surfaces are looked up by the folder and the file name joined with a
    // backslash, so the key is built that way here although the file itself was written with the
    // platform's own separator.
    return wz::misc::AnsiToWide(folder.Path().string()) + L"\\" + wz::misc::AnsiToWide(name);
  }
  CSurface* SurfaceOf(const wchar_t* id, std::size_t frame = 0) {
    const CAnimatedTexture* t = manager->GetTexture(id);
    // Returns null for an unknown id, a frame past the end or a frame without tiles. The tests are
    // in this order so that each may rely on the one before it; callers can then check one pointer
    // instead of three conditions.
    if (!t || t->GetFrames().size() <= frame || t->GetFrames()[frame].texture.GetTiles().empty()) return nullptr;
    return t->GetFrames()[frame].texture.GetTiles()[0].surface;
  }
  // The RGB of a pixel after one frame drawn by `draw`.
  std::vector<std::uint32_t> Frame(const std::function<void()>& draw) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // These are EXPECT and not ASSERT because a function that returns a value cannot use ASSERT.
    // The pixels come back row by row, so pixel (x, y) of the 128 wide target is at y * 128 + x.
    EXPECT_TRUE(renderer->BeginScene());
    draw();
    EXPECT_TRUE(renderer->EndScene());
    EXPECT_TRUE(renderer->GrabBackBuffer(pixels, w, h, wz::misc::Rect<int>()));
    // Alpha is dropped, so expected values are plain 0xRRGGBB and an untouched pixel compares as
    // 0.
    for (auto& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }

  // Members are destroyed from the last to the first, so the folder and the host outlive the
  // renderer and the manager even where TearDown did not get to reset them.
  wz::test::TempFolder folder;
  ManagerHost host;
  std::unique_ptr<CRenderer> renderer;
  std::unique_ptr<CResourceManager> manager;
  // The loading-thread test parses into this member, because its loader reads the settings while
  // the test body runs on.
  wz::core::CSettings settings;

 private:
  std::string m_OldFolder;
  std::vector<std::unique_ptr<wz::core::CSettings>> m_Loaded;
};

TEST_F(Resources, TheSameFileIsOneSurfaceAndAskingForMipmapsLaterWarns) {
  WriteSolidPng(folder / "a.png", 8, 8, 0xFFFF0000);
  wz::test::LogCapture log;
  // Five entries name a file, but two references result: "first" and "second" share a surface. The
  // repeated id is reported and takes no further reference, and neither the entry without an id
  // nor the one whose file does not exist adds a surface.
  Load(R"(<resources>
      <image id="first" file="a.png"/>
      <group flags="mipmaps"><image id="second" file="a.png"/></group>
      <image id="first" file="a.png"/>
      <image file="a.png"/>
      <image id="missing" file="nothing.png"/>
    </resources>)");
  ASSERT_NE(SurfaceOf(L"first"), nullptr);
  EXPECT_EQ(SurfaceOf(L"first"), SurfaceOf(L"second"));
  EXPECT_EQ(manager->GetSurfaceCount(), 1u);
  EXPECT_EQ(SurfaceOf(L"first")->GetRefCount(), 2);
  EXPECT_EQ(manager->GetSurface(FullPath("a.png")), SurfaceOf(L"first"));
  EXPECT_EQ(manager->GetSurfacePath(SurfaceOf(L"first")), FullPath("a.png"));
  EXPECT_EQ(manager->GetTexture(L"missing"), nullptr);
  EXPECT_TRUE(log.Contains(L"core", 20,
                           L"Surface '" + FullPath("a.png") +
                               L"' was load without mipmaps first, asked to load with them next"));
  EXPECT_TRUE(log.Contains(L"core", 20, L"Texture \"first\" already loaded."));
  EXPECT_FALSE(log.ContainsText(L"Cannot load surface"));  // a file that does not decode is no message
  const CAnimatedTexture* first = manager->GetTexture(L"first");
  EXPECT_EQ(manager->GetTextureId(first), L"first");
  EXPECT_EQ(first->GetWidth(), 8);
  EXPECT_FALSE(first->IsAnimated());
}

TEST_F(Resources, GroupFlagsApplyToDirectChildrenOnly) {
  WriteSolidPng(folder / "big.png", 64, 64, 0xFF00FF00);
  WriteSolidPng(folder / "deep.png", 64, 64, 0xFF0000FF);
  wz::test::LogCapture log;
  // The inner group has no flags of its own and does not inherit the outer ones, so "deep" is
  // loaded at once and without mipmaps.
  Load(R"(<resources>
      <group flags="load_on_demand mipmaps">
        <image id="big" file="big.png"/>
        <group><image id="deep" file="deep.png"/></group>
      </group>
    </resources>)");
  CSurface* big = SurfaceOf(L"big");
  CSurface* deep = SurfaceOf(L"deep");
  ASSERT_NE(big, nullptr);
  ASSERT_NE(deep, nullptr);
  // The flags are compared whole. On-demand loading shows as restorable plus invalidated: the
  // surface exists with its size, but its pixels are still to be read. The mipmap flag comes from
  // the same group.
  EXPECT_EQ(big->GetFlags(), CSurface::FlagMipMaps | CSurface::FlagRestorable | CSurface::FlagInvalidated);
  EXPECT_FALSE(big->IsValid());
  EXPECT_EQ(deep->GetFlags(), 0);
  EXPECT_TRUE(deep->IsValid());
  EXPECT_TRUE(log.Contains(L"core", 0, L"Load surface '" + FullPath("big.png") + L"' on demand, size 64x64."));

  // First use loads the pixels.
  const auto pixels = Frame([&] { renderer->RenderTexture(&manager->GetTexture(L"big")->GetFrames()[0].texture, 0, 0, Color()); });
  EXPECT_TRUE(big->IsValid());
  EXPECT_EQ(big->GetFlags() & CSurface::FlagInvalidated, 0);
  EXPECT_GT(big->GetMipLevelCount(), 0);
  EXPECT_EQ(pixels[10 * 128 + 10], 0x00FF00u);
  EXPECT_TRUE(log.Contains(L"core", 0, L"Restoring surface \"" + FullPath("big.png") + L"\""));

  // Unloaded again, and read again at the next use.
  manager->UnloadOnDemandSurfaces();
  // Unloading marks the on-demand surface invalid but leaves its device surface in place, as the
  // last check shows; "deep", which was loaded at once, is not touched.
  EXPECT_FALSE(big->IsValid());
  EXPECT_TRUE(deep->IsValid());
  EXPECT_NE(big->GetDeviceSurface(), nullptr);
}

TEST_F(Resources, SpriteSheetsBecomeFramesWithOrdersAndDelays) {
  // 16x2 sheet: four 4x2 frames.
  WriteSolidPng(folder / "sheet.png", 16, 2, 0xFFFFFFFF);
  Load(R"(<resources>
      <image id="pingpong" file="sheet.png" cols="4" anim_type="pingpong"/>
      <image id="backward" file="sheet.png" cols="4" anim_type="backward pingpong"/>
      <image id="two" file="sheet.png" cols="2" anim_type="pingpong"/>
      <image id="delays" file="sheet.png" cols="4" frame_delay="100,50"/>
      <image id="nodelay" file="sheet.png" cols="4" frame_delay=""/>
      <image id="mapped" file="sheet.png" cols="2" rows="1" frame_map="1,0,9,x,1" anim_type="once"/>
      <image id="still" file="sheet.png" cols="4" anim_type="none"/>
      <image id="huge" file="sheet.png" cols="100000" rows="100000"/>
    </resources>)");
  struct Case {
    const wchar_t* id;
    std::vector<unsigned> order;
  };
  // A ping-pong order runs to the end and back without repeating either end frame, so n frames
  // give 2n - 2 steps: 4 frames give 6, and 2 frames give 2, which is just {0, 1}. In "1,0,9,x,1"
  // the 9 is past the two frames and the x is no number; both are dropped and 1, 0, 1 remains.
  const Case cases[] = {{L"pingpong", {0, 1, 2, 3, 2, 1}},
                        {L"backward", {3, 2, 1, 0, 1, 2}},
                        {L"two", {0, 1}},
                        {L"mapped", {1, 0, 1}}};
  for (const Case& c : cases) {
    const CAnimatedTexture* t = manager->GetTexture(c.id);
    ASSERT_NE(t, nullptr);
    // The id is copied character by character into a narrow string for the message, which works
    // because the ids here are plain ASCII.
    EXPECT_EQ(t->GetOrder(), c.order) << std::string(c.id, c.id + wcslen(c.id));
  }
  EXPECT_TRUE(manager->GetTexture(L"mapped")->IsPlayOnce());

  const CAnimatedTexture* delays = manager->GetTexture(L"delays");
  ASSERT_EQ(delays->GetFrames().size(), 4u);
  // The list "100,50" is shorter than the four frames, so its last value goes on to the end. The
  // whole run then takes 100 + 3 * 50 = 250. An empty list gives delays of 0.
  const float expected[] = {100, 50, 50, 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(delays->GetFrames()[i].delay, expected[i]);
    EXPECT_FLOAT_EQ(manager->GetTexture(L"nodelay")->GetFrames()[i].delay, 0.0f);
    // Frame i is the cell at x = 4 i of the sheet, at offset 0 in its texture.
    const TextureTile& tile = delays->GetFrames()[i].texture.GetTiles().at(0);
    EXPECT_EQ(tile.x, 4 * i);
    EXPECT_EQ(tile.width, 4);
    EXPECT_EQ(tile.offsetX, 0);
  }
  EXPECT_FLOAT_EQ(delays->GetAnimTime(), 250.0f);
  EXPECT_EQ(delays->GetWidth(), 4);
  EXPECT_EQ(delays->GetHeight(), 2);

  // Without animation there is one frame, and its texture is the whole 16 pixel sheet; the
  // animated texture still reports the width of one cell, 16 / 4 = 4.
  const CAnimatedTexture* still = manager->GetTexture(L"still");
  ASSERT_EQ(still->GetFrames().size(), 1u);
  EXPECT_EQ(still->GetFrames()[0].texture.GetWidth(), 16);
  EXPECT_EQ(still->GetWidth(), 4);
  // 100000 columns over 16 pixels leave less than one pixel for a cell, and such an entry makes no
  // texture.
  EXPECT_EQ(manager->GetTexture(L"huge"), nullptr);
}

TEST_F(Resources, TilesFromSeveralFilesComposeOneTexture) {
  WriteSolidPng(folder / "l.png", 4, 4, 0xFFFF0000);
  WriteSolidPng(folder / "r.png", 8, 4, 0xFF0000FF);
  Load(R"(<resources>
      <image id="both">
        <file path="l.png"/>
        <file path="r.png" rect="2 0 6 4" src_offset="4 0"/>
        <file path="missing.png"/>
      </image>
    </resources>)");
  const CAnimatedTexture* both = manager->GetTexture(L"both");
  ASSERT_NE(both, nullptr);
  const CTexture& texture = both->GetFrames().at(0).texture;
  // The first tile covers x 0 to 3; the second is cut to 6 pixels and placed at x = 4, so the
  // width is 4 + 6 = 10. The missing file is left out and does not refuse the entry, which leaves
  // two tiles.
  EXPECT_EQ(texture.GetRect(), wz::misc::Rect<int>(0, 0, 10, 4));
  ASSERT_EQ(texture.GetTiles().size(), 2u);
  // Pixel is called after the buffer is created and loaded and before it is dropped. (3, 3) is the
  // last pixel of the first tile, and (9, 0) lies in the last column of the second.
  texture.CreateBuffer();
  texture.LoadBuffer();
  EXPECT_EQ(texture.Pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(texture.Pixel(9, 0), 0xFF0000FFu);
  texture.DropBuffer();
}

// Numbers that would overflow the texture arithmetic refuse their entry, before any of its files is
// loaded; the entries around them load.
TEST_F(Resources, EntriesWithNumbersOutOfRangeAreRefused) {
  WriteSolidPng(folder / "t.png", 4, 4, 0xFFFF0000);
  WriteSolidPng(folder / "other.png", 4, 4, 0xFF00FF00);
  struct Case {
    const char* id;
    const char* attributes;  // of the second tile, or of the sheet
    bool sheet;
  } const cases[] = {
      {"offset", R"(src_offset="2147483647 0")", false},
      {"negative_offset", R"(src_offset="0 -2147483648")", false},
      {"rect", R"(rect="2147483647 0 2 2")", false},
      {"wrapping_rect", R"(rect="0 0 4294967298 2")", false},  // wraps to 2 when read as an int
      {"negative_size", R"(rect="0 0 -2 2")", false},
      {"infinite_delay", R"(cols="2" frame_delay="1e39")", true},
      {"nan_delay", R"(cols="2" frame_delay="10,nan")", true},
      {"negative_delay", R"(cols="2" frame_delay="-5")", true},
  };
  std::string xml = "<resources>";
  for (const Case& c : cases) {
    // Sheet cases put the attribute on the image itself. The others put it on the second of two
    // tiles, after a valid one, so a check made tile by tile while loading would already have
    // loaded other.png.
    if (c.sheet)
      xml += std::string("<image id=\"") + c.id + "\" file=\"t.png\" " + c.attributes + "/>";
    else
      xml += std::string("<image id=\"") + c.id + "\"><file path=\"other.png\"/><file path=\"t.png\" " +
             c.attributes + "/></image>";
  }
  xml += R"(<image id="good"><file path="t.png" rect="1 1 2 2" src_offset="1048576 0"/></image></resources>)";
  wz::test::LogCapture log;
  Load(xml);
  for (const Case& c : cases) {
    const std::wstring id = wz::misc::AnsiToWide(c.id);
    EXPECT_EQ(manager->GetTexture(id), nullptr) << c.id;
    bool refused = false;
    // rfind with start 0 asks whether the text begins with this prefix; the rest of the message is
    // left free. The match needs the closing quote, so "rect" is not mistaken for a longer id.
    for (const auto& r : log.Records()) refused |= r.level == 30 && r.text.rfind(L"Cannot load resource '" + id + L"'", 0) == 0;
    EXPECT_TRUE(refused) << c.id;
  }
  const CAnimatedTexture* good = manager->GetTexture(L"good");
  ASSERT_NE(good, nullptr);
  // The rectangle starts at 0 and not at the tile's offset, so its width is 1048576 + 2 = 1048578.
  // This large offset is still accepted, which bounds the refusals above from the other side.
  EXPECT_EQ(good->GetFrames().at(0).texture.GetRect(), wz::misc::Rect<int>(0, 0, 1048578, 2));
  // The refused tile entries loaded none of their files: only the good entry's file is held.
  EXPECT_EQ(manager->GetSurfaceCount(), 1u);
  // Each refused tile entry names other.png first, so its absence shows that the numbers of all
  // tiles are checked before the first file is loaded.
  EXPECT_EQ(manager->GetSurface(FullPath("other.png")), nullptr);
}

// Entries made of hostile numbers load or are refused, and whatever loads can be drawn and
// animated, without a fault (run under the sanitizers).
TEST_F(Resources, HostileNumbersInEntriesNeverFault) {
  WriteSolidPng(folder / "t.png", 6, 4, 0xFFFFFFFF);
  const char* const values[] = {"0", "1", "-1", "2", "3 4", "1 2 3 4", "2147483647", "-2147483648", "4294967298",
                                "99999999999", "0x7fffffff", "1048576", "-1048577", "1e39", "nan", "-inf", "x", ""};
  const char* const attributes[] = {"rect", "src_offset", "cols", "rows", "frame_delay", "frame_map"};
  // The seed is fixed, so a failing run can be repeated with the same entries.
  std::uint32_t seed = 12345;
  auto pick = [&](std::size_t n) {
    // Unsigned arithmetic wraps without undefined behaviour, which matters under the sanitizers.
    // The result is taken from the upper bits because the low bits of such a generator repeat
    // after a few steps.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 16) % n);
  };
  std::string xml = "<resources>";
  constexpr int kEntries = 300;
  for (int i = 0; i < kEntries; ++i) {
    std::string attrs;
    for (const char* a : attributes)
      if (pick(2)) attrs += std::string(" ") + a + "=\"" + values[pick(std::size(values))] + "\"";
    const char* anim = pick(2) ? " anim_type=\"backward pingpong\"" : "";
    // The same attributes are used twice, on a tile inside the first image and on the second image
    // itself, so both ways of reading them meet the same numbers.
    xml += "<image id=\"e" + std::to_string(i) + "\"" + anim + "><file path=\"t.png\"" + attrs + "/></image>";
    xml += "<image id=\"s" + std::to_string(i) + "\" file=\"t.png\"" + anim + attrs + "/>";
  }
  xml += "</resources>";
  Load(xml);
  int loaded = 0;
  Frame([&] {
    for (int i = 0; i < kEntries; ++i)
      for (const char* kind : {"e", "s"}) {
        const CAnimatedTexture* t = manager->GetTexture(wz::misc::AnsiToWide(kind + std::to_string(i)));
        if (!t) continue;
        ++loaded;
        // The times are the start, a moment soon after it, and one far past the length of an
        // ordinary run, so the choice of a frame is tried at both ends.
        for (const float time : {0.0f, 35.0f, 1e9f}) {
          const CTexture* frame = t->GetTexture(time);
          renderer->RenderTexture(frame, 1.0f, 1.0f, Color());
          renderer->RenderTextureBox(frame, wz::misc::Rect<float>(0, 0, 50, 40), wz::misc::Rect<int>(), Color());
        }
      }
  });
  // If all entries were refused, the loop above would draw nothing and the test would prove
  // nothing.
  EXPECT_GT(loaded, 0);
}

TEST_F(Resources, UnusedSurfacesAreCollected) {
  WriteSolidPng(folder / "one.png", 4, 4, 0xFFFF0000);
  WriteSolidPng(folder / "shared.png", 4, 4, 0xFF00FF00);
  Load(R"(<resources>
      <image id="one" file="one.png"/>
      <image id="a" file="shared.png"/>
      <image id="b" file="shared.png"/>
    </resources>)");
  ASSERT_EQ(manager->GetSurfaceCount(), 2u);
  wz::test::LogCapture log;
  // Textures are removed once by id and once by pointer. one.png loses its single user and is
  // collected; shared.png is still used by "b" and has to stay.
  manager->RemoveTexture(L"one");
  manager->RemoveTexture(manager->GetTexture(L"a"));
  EXPECT_EQ(manager->GetTexture(L"a"), nullptr);
  manager->CollectUnusedResources();
  EXPECT_EQ(manager->GetSurfaceCount(), 1u);
  EXPECT_EQ(manager->GetSurface(FullPath("one.png")), nullptr);
  EXPECT_NE(manager->GetSurface(FullPath("shared.png")), nullptr);
  EXPECT_TRUE(log.Contains(L"core", 0, L"Collecting unused surface \"" + FullPath("one.png") + L"\""));
  // The closing quote is the one that ends the file name in the collecting message, so this looks
  // for shared.png being collected.
  EXPECT_FALSE(log.ContainsText(L"shared.png\""));
}

TEST_F(Resources, LostSurfacesAreReadAgainFromTheirFiles) {
  WriteSolidPng(folder / "c.png", 8, 8, 0xFF0000FF);
  Load(R"(<resources><image id="c" file="c.png"/></resources>)");
  CSurface* surface = SurfaceOf(L"c");
  ASSERT_NE(surface, nullptr);
  wz::test::LogCapture log;
  // The two calls are the ones the host passes on when the device loses its surfaces. In between
  // the surface object stays, so the pointer taken above is still good afterwards.
  manager->InvalidateSurfaces();
  EXPECT_FALSE(surface->IsValid());
  manager->RestoreLostSurfaces();
  EXPECT_TRUE(surface->IsValid());
  const auto pixels = Frame([&] { renderer->RenderTexture(&manager->GetTexture(L"c")->GetFrames()[0].texture, 0, 0, Color()); });
  EXPECT_EQ(pixels[4 * 128 + 4], 0x0000FFu);
  bool timed = false;
  // The message ends in a measured time, so its beginning is compared and not the whole text.
  for (const auto& r : log.Records()) timed |= r.text.rfind(L"total surface restoring time: ", 0) == 0;
  EXPECT_TRUE(timed);

  // Copies of a texture refer to copies of its surfaces.
  CTexture copy;
  ASSERT_TRUE(manager->CreateTextureCopy(manager->GetTexture(L"c")->GetFrames()[0].texture, copy));
  ASSERT_EQ(copy.GetTiles().size(), 1u);
  // The copy has a surface of its own, which brings the count to two. It was read from no file, so
  // its path is empty.
  EXPECT_NE(copy.GetTiles()[0].surface, surface);
  EXPECT_EQ(manager->GetSurfaceCount(), 2u);
  EXPECT_EQ(manager->GetSurfacePath(copy.GetTiles()[0].surface), L"");
}

TEST_F(Resources, SoundEntriesBecomeSoundTypes) {
  // The dummy driver lets the test run on a machine without a sound device. It must be set before
  // the audio manager is built; the last argument 0 keeps a driver that the environment already
  // names.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Declared before the audio manager, which is given a timer attached to it, so it is destroyed
  // after it.
  wz::core::CTimeManager time;
  wz::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr), WZ_SOUND_MODULE);
  manager->SetAudioManager(&audio);
  const std::string wav = std::string(WZ_TEST_FIXTURES) + "/../../sound/fixtures/tone440.wav";
  wz::test::LogCapture log;
  // An image and a sound may share an id: "beep" is used for both, and its image file does not
  // exist, which does not keep the sound from loading.
  Load("<resources><image id=\"beep\" file=\"none.png\"/>"
       "<sound id=\"beep\" file=\"" + wav + "\" max_concurrent_sound_play=\"2\" repeat=\"3\" volume=\"50\"/>"
       "<sound id=\"bad\" file=\"missing.wav\" max_concurrent_sound_play=\"2\"/>"
       "<sound id=\"many\" file=\"" + wav + "\" max_concurrent_sound_play=\"many\"/>"
       "<sound id=\"nan\" file=\"" + wav + "\" max_concurrent_sound_play=\"2\" speed=\"nan\"/></resources>");
  EXPECT_EQ(audio.GetRepeatCount(L"beep"), 3);
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot load sound 'bad'"));
  // A number that does not read, or a float that is no finite number, is reported on the loading
  // thread and makes no sound type.
  for (const wchar_t* id : {L"many", L"nan"}) {
    bool reported = false;
    for (const auto& r : log.Records())
      reported |= r.level == 30 && r.text.rfind(L"Cannot load resource '" + std::wstring(id) + L"'", 0) == 0;
    EXPECT_TRUE(reported);
    // SetSpeed returning false shows that no sound type was left behind under this id.
    EXPECT_FALSE(audio.SetSpeed(id, 1.0f));
  }
  // The audio manager is a local of this test and is gone before TearDown destroys the resource
  // manager, so the pointer is taken back first.
  manager->SetAudioManager(nullptr);
}

TEST_F(Resources, FontsNeedTheirGlyphImageLoadedFirst) {
  WriteSolidPng(folder / "glyphs.png", 20, 12, 0xFFFFFFFF);
  std::ofstream(folder / "font.xml") << "<?xml version=\"1.0\"?>\n"
                                        "<data><Font Padding=\"0 0 0 0\" Space=\"4\" PixHeight=\"12\" Baseline=\"2\"/>"
                                        "<Char Code=\"65\" Rect=\"0 0 10 11\" Width=\"10\"/>"
                                        "<Char Code=\"66\" Rect=\"10 0 20 11\" Width=\"10\"/></data>";
  wz::test::LogCapture log;
  // Entries are handled in document order. "early" comes before its image and fails, while "main"
  // has the same attributes after the image and loads. The second "main" is reported and the first
  // one is kept.
  Load(R"(<resources>
      <font id="early" file="font.xml" image="glyphs"/>
      <image id="glyphs" file="glyphs.png"/>
      <font id="main" file="font.xml" image="glyphs" color="#255 10 20 30"/>
      <font id="main" file="font.xml" image="glyphs"/>
      <font id="nofile" file="none.xml" image="glyphs"/>
    </resources>)");
  EXPECT_EQ(manager->GetFont(L"early"), nullptr);
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot find 'early' font's texture 'glyphs'"));
  EXPECT_EQ(manager->GetFont(L"nofile"), nullptr);
  EXPECT_TRUE(log.Contains(L"core", 30, L"Cannot find 'nofile' font's properties file 'none.xml'"));
  EXPECT_TRUE(log.Contains(L"core", 20, L"Font \"main\" already loaded."));
  const CFont* font = manager->GetFont(L"main");
  ASSERT_NE(font, nullptr);
  // A glyph whose "Code" is no number is skipped; the rest of the font loads on the loading thread.
  std::ofstream(folder / "bad.xml") << "<?xml version=\"1.0\"?>\n"
                                       "<data><Font Padding=\"0 0 0 0\" Space=\"4\" PixHeight=\"12\"/>"
                                       "<Char Code=\"sixty-five\" Rect=\"0 0 10 11\" Width=\"10\"/>"
                                       "<Char Code=\"66\" Rect=\"10 0 20 11\" Width=\"10\"/></data>";
  wz::test::BoundedThread loader("the font's load on another thread", [&] {
    Load(R"(<resources><font id="bad" file="bad.xml" image="glyphs"/></resources>)");
  });
  // The results are read after the join, so the two threads do not touch the manager at the same
  // time here.
  loader.Join();
  ASSERT_NE(manager->GetFont(L"bad"), nullptr);
  EXPECT_EQ(manager->GetFont(L"bad")->GetGlyph(L'A'), nullptr);
  EXPECT_NE(manager->GetFont(L"bad")->GetGlyph(L'B'), nullptr);
  // This font uses the glyph image too; left in place it would keep the surface in use, and the
  // collection at the end of the test could not remove it.
  manager->RemoveFont(L"bad");
  // The text gives alpha first and Color takes it last. The second "main" had no colour, so these
  // values also show that the first font was kept.
  EXPECT_EQ(font->GetColor(), Color(10, 20, 30, 255));
  CSurface* surface = SurfaceOf(L"glyphs");
  ASSERT_NE(font->GetGlyph(L'B'), nullptr);
  EXPECT_EQ(font->GetGlyph(L'B')->Surface, surface);
  // Two glyphs of width 10 make 20; the font's padding is zero.
  EXPECT_EQ(font->GetStringWidth(L"AB"), 20u);
  // The font records its image, so it can build its glyphs again from it.
  EXPECT_EQ(font->GetTexture(), manager->GetTexture(L"glyphs"));
  // The rebuild works on a copy, so the font held by the manager keeps the glyphs that the checks
  // below rely on.
  CFont rebuilt = *font;
  EXPECT_TRUE(rebuilt.BuildGlyphs());
  EXPECT_FALSE(log.ContainsText(L"has no texture"));

  // Removing the image clears it in the fonts (by id and by pointer); the font keeps its glyph
  // image's surface in use after the texture entry goes.
  WriteSolidPng(folder / "second.png", 20, 12, 0xFFFFFFFF);
  Load(R"(<resources><image id="second" file="second.png"/><font id="other" file="font.xml" image="second"/></resources>)");
  ASSERT_NE(manager->GetFont(L"other"), nullptr);
  ASSERT_EQ(manager->GetFont(L"other")->GetTexture(), manager->GetTexture(L"second"));
  manager->RemoveTexture(manager->GetTexture(L"second"));
  EXPECT_EQ(manager->GetFont(L"other")->GetTexture(), nullptr);
  // With its texture already removed, this font was the last user of second.png. It has to go as
  // well for the surface count to reach 0 at the end.
  manager->RemoveFont(L"other");
  manager->RemoveTexture(L"glyphs");
  EXPECT_EQ(font->GetTexture(), nullptr);
  manager->CollectUnusedResources();
  // The image entry is gone, yet the collection spares the surface because "main" still draws its
  // glyphs from it. Once that font is removed, the next collection takes it.
  EXPECT_EQ(manager->GetSurface(FullPath("glyphs.png")), surface);
  // The pointer is not used after this call; the check that follows asks by id.
  manager->RemoveFont(font);
  EXPECT_EQ(manager->GetFont(L"main"), nullptr);
  manager->CollectUnusedResources();
  EXPECT_EQ(manager->GetSurface(FullPath("glyphs.png")), nullptr);
  EXPECT_EQ(manager->GetSurfaceCount(), 0u);
}

TEST_F(Resources, ImagesDrawAtTheirNaturalSizeOrScaled) {
  WriteSolidPng(folder / "red.png", 64, 32, 0xFFFF0000);
  Load(R"(<resources><image id="red" file="red.png"/></resources>)");
  CImage image(L"red");
  ASSERT_NE(image.GetTexture(), nullptr);
  EXPECT_EQ(image.GetRect(), wz::misc::Rect<float>(0, 0, 64, 32));
  EXPECT_EQ(image.GetSourceRect(), wz::misc::Rect<int>(0, 0, 64, 32));
  EXPECT_EQ(image.GetTextureSize(), wz::misc::Vector<int>(64, 32));
  auto pixels = Frame([&] { image.Draw(renderer.get()); });
  // (63, 31) is the last pixel inside the 64x32 image, and (64, 32) is the first one past its
  // corner.
  EXPECT_EQ(pixels[31 * 128 + 63], 0xFF0000u);
  EXPECT_EQ(pixels[32 * 128 + 64], 0x000000u);

  CImage scaled;
  ASSERT_TRUE(scaled.Load(Element(R"(<img image_id="red" x="0" y="0" scale="2"/>)")));
  EXPECT_FLOAT_EQ(scaled.GetScale(), 2.0f);
  pixels = Frame([&] { scaled.Draw(renderer.get()); });
  // At scale 2 the image covers 128x64, the full width of the target: row 63 is its last row, and
  // row 64 is empty.
  EXPECT_EQ(pixels[63 * 128 + 127], 0xFF0000u);
  EXPECT_EQ(pixels[64 * 128 + 10], 0x000000u);

  // "center_x" 1000000 without an angle changes nothing; with one it turns about half the width.
  CImage centred;
  ASSERT_TRUE(centred.Load(Element(R"(<img image_id="red" center_x="1000000" center_y="0"/>)")));
  EXPECT_EQ(centred.GetTransformationMatrix(), wz::misc::MatrixIdentity());
  ASSERT_TRUE(centred.Load(Element(R"(<img image_id="red" angle="3.14159265" center_x="1000000" center_y="0"/>)")));
  const auto& m = centred.GetTransformationMatrix();
  // The point (32, 0) stays where it is; (0, 0) goes to (64, 0).
  EXPECT_NEAR(32 * m.m[0] + m.m[6], 32.0f, 1e-3f);
  // On the row y = 0 the new x is x * m[0] + m[6]. Half a turn about x = 32 gives m[0] = -1 and
  // m[6] = 64, so 32 becomes -32 + 64 = 32, and 0 becomes 64.
  EXPECT_NEAR(0 * m.m[0] + m.m[6], 64.0f, 1e-3f);

  CImage none;
  // A failed load leaves an image that may still be drawn, so callers need not test for a texture
  // first.
  EXPECT_FALSE(none.Load(Element(R"(<img image_id="unknown"/>)")));
  Frame([&] { none.Draw(renderer.get()); });  // draws nothing
}

class TestApplication : public wz::core::CApplication {};

TEST_F(Resources, AnimatedImagesRunTheirOwnTimer) {
  // Declared before the images, so it outlives them and their timers.
  TestApplication app;
  WriteSolidPng(folder / "sheet.png", 12, 4, 0xFFFFFFFF);
  Load(R"(<resources><image id="anim" file="sheet.png" cols="3" frame_delay="100"/></resources>)");
  CImage image(L"anim");
  ASSERT_TRUE(image.IsAnimated());
  EXPECT_EQ(image.GetFrameCount(), 3u);
  // An animated image reports an empty source rectangle, unlike a still one, which reports the
  // size of its texture.
  EXPECT_EQ(image.GetSourceRect(), wz::misc::Rect<int>(0, 0, 0, 0));
  const CAnimatedTexture* texture = image.GetTexture();
  EXPECT_EQ(image.GetShownTexture(), &texture->GetFrames()[0].texture);
  image.SetFrame(2);
  // Frame 2 starts after two delays of 100. At exactly 200 the frame before it is still the one
  // shown, so SetFrame(2) alone does not yet show frame 2; the step to 200.5 does.
  EXPECT_FLOAT_EQ(image.GetTime(), 200.0f);
  EXPECT_EQ(image.GetShownTexture(), &texture->GetFrames()[1].texture);  // a frame ends at its last instant
  image.SetTime(200.5f);
  EXPECT_EQ(image.GetShownTexture(), &texture->GetFrames()[2].texture);
  image.SetAnimationK(0.5f);
  EXPECT_FLOAT_EQ(image.GetAnimationK(), 0.5f);
  CImage copy(image);  // its own timer, at the same time
  // The copy starts from the time of its source, and setting it back to 0 leaves the source at
  // 200.5.
  EXPECT_FLOAT_EQ(copy.GetTime(), 200.5f);
  copy.SetTime(0.0f);
  EXPECT_FLOAT_EQ(image.GetTime(), 200.5f);
  // A still texture drops the timer.
  WriteSolidPng(folder / "still.png", 4, 4, 0xFFFFFFFF);
  Load(R"(<resources><image id="still" file="still.png"/></resources>)");
  image.SetTexture(L"still", true);
  EXPECT_FALSE(image.IsAnimated());
  // Without a timer the time reads 0 and the factor reads 1, whatever was set before: here 200.5
  // and 0.5.
  EXPECT_FLOAT_EQ(image.GetTime(), 0.0f);
  EXPECT_FLOAT_EQ(image.GetAnimationK(), 1.0f);
}

// The loading thread fills the manager while the main thread looks textures up and makes images
// of them (run under ThreadSanitizer with -DWZ_THREAD_SANITIZER=ON).
TEST_F(Resources, LoadingThreadFillsTheManagerWhileTheMainThreadReads) {
  constexpr int kFiles = 6;
  constexpr int kEntries = 60;
  // The colours differ in their lowest bits, so the files differ too. Sixty entries over six files
  // make ten users for each surface, which has the loader sharing surfaces while the main thread
  // looks them up.
  for (int i = 0; i < kFiles; ++i) WriteSolidPng(folder / ("f" + std::to_string(i) + ".png"), 16, 16, 0xFF000000u | i);
  WriteSolidPng(folder / "od.png", 16, 16, 0xFFFF0000u);
  std::string xml = "<resources><group flags=\"load_on_demand\"><image id=\"od\" file=\"od.png\"/></group>";
  for (int i = 0; i < kEntries; ++i)
    xml += "<image id=\"t" + std::to_string(i) + "\" file=\"f" + std::to_string(i % kFiles) + ".png\" cols=\"2\"/>";
  xml += "</resources>";
  ASSERT_TRUE(settings.LoadXmlString("<?xml version=\"1.0\"?>\n" + xml));
  // Set after LoadResources returns, so the main loop below runs for as long as the manager is
  // being filled. It is atomic because both threads use it.
  std::atomic<bool> done{false};
  wz::test::BoundedThread loader("the loading thread's resources", [&] {
    manager->LoadResources(settings);
    done = true;
  });
  // How many textures are seen depends on the timing of the threads, so the number is recorded at
  // the end and not checked.
  int seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + wz::test::kGenerousWait;
  // The deadline ends the loop if the loader never finishes, so the test gives up with a message
  // instead of spinning for ever.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kEntries; ++i) {
      const std::wstring id = L"t" + std::to_wstring(i);
      // An id is either not found or gives a texture that is ready for use: its cell width is 16 /
      // 2 = 8 even if the loader is still busy with later entries.
      if (const CAnimatedTexture* t = manager->GetTexture(id)) {
        CImage image(t);
        seen += image.GetTextureSize().X == 8;
      }
    }
    (void)manager->GetSurfaceCount();
    (void)manager->GetSurface(FullPath("f1.png"));
  }
  if (!done) wz::test::GiveUp("the loading thread to load the resources", wz::test::kGenerousWait);
  loader.Join();
  for (int i = 0; i < kEntries; ++i) EXPECT_NE(manager->GetTexture(L"t" + std::to_wstring(i)), nullptr) << i;
  // Six shared files and the on-demand one make seven surfaces, although there are 61 entries:
  // entries that name the same path share one surface here too.
  EXPECT_EQ(manager->GetSurfaceCount(), std::size_t(kFiles + 1));
  // The on-demand surface made on the loading thread loads at its first draw on the main thread.
  EXPECT_FALSE(SurfaceOf(L"od")->IsValid());
  const auto pixels = Frame([&] {
    renderer->RenderTexture(&manager->GetTexture(L"od")->GetFrames()[0].texture, 0, 0, Color());
  });
  EXPECT_EQ(pixels[5 * 128 + 5], 0xFF0000u);
  EXPECT_TRUE(SurfaceOf(L"od")->IsValid());
  RecordProperty("textures seen while loading", seen);
}

}  // namespace
}  // namespace wz::graphics
