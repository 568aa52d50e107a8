// The table "wz.graphics" (and the rows of "wz.core" that return its classes) on the program's
// "main" host of an application running offscreen: every bound name with its result, drawings
// read back as pixels, the list of display modes with its iterators, the engine's refusals,
// hostile arguments in every position, and textures removed under the images, fonts and particle
// systems that show them.

#include "tests/bindings/AppBindingRig.h"

#include "bindings/framework/FrameworkBindings.h"
#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "script/sbind/Declare.h"
#include "tests/core/TempFolder.h"
#include "tests/graphics/TestFonts.h"
#include "tests/graphics/TestImages.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace wz::test {
namespace {

// The window is created at this size and the source resolution is set to the same, so drawing
// coordinates equal back buffer pixels. The rows spell 320 and 240 out as literals, for example in
// the InitWindow and GetActiveRect rows, so a change here has to be repeated there.
constexpr int kWidth = 320;
// Bounds the y a row can look at: the grabbed picture holds 320 * 240 pixels, and the clip polygon
// in the PushState row uses 240 as its full height.
constexpr int kHeight = 240;

// The last grabbed frame, shared by Grab, which fills it, and Pixel, which reads it. SetUp does
// not reset it, so a script must grab before it looks at a pixel; SCENE does so as its last step.
std::vector<std::uint32_t> g_Pixels;
// The row length of g_Pixels, stored by the same Grab call. Pixel needs it to turn a point into an
// index, so the two variables have to change together.
int g_PixelsWidth = 0;

// Stand-ins for what the other tables declare: a parameter taking an image, a const renderer.
int ImageWidth(const wz::graphics::CImage& image) { return image.GetTextureSize().X; }
// This is the same renderer as the scripts' R, and the const in the return type is the whole
// difference. The rows expect SetColor, PushState and BeginScene to be refused on it, while
// RenderLine and GetAvailableResolutions are accepted.
const wz::graphics::CRenderer* ConstRenderer() { return wz::core::GetApplication()->GetRenderer(); }
// A list no script can change: 1x0, 2x0, 3x0.
const wz::graphics::CRenderer::ResolutionsT& ConstModes() {
  // Static, because a reference to it is handed to the script and iterators go on pointing into it
  // after the call. Repeated calls give the same list, which is why two separate begin() results
  // compare equal. The widths 1, 2 and 3 add up to the 6 that the const_iterator row expects.
  static const wz::graphics::CRenderer::ResolutionsT modes = {{1, 0, false}, {2, 0, false}, {3, 0, false}};
  return modes;
}
// The display modes as C++ reads them.
unsigned ModeCount() {
  // A fresh list, so the count is free of earlier content. The rows pass in a list that already
  // has 5 or 2 entries and compare its size with this count, which shows that the call replaces
  // the entries instead of appending.
  wz::graphics::CRenderer::ResolutionsT modes;
  wz::core::GetApplication()->GetRenderer()->GetAvailableResolutions(modes);
  return static_cast<unsigned>(modes.size());
}
// Reads the last frame back; the RGB of one pixel.
bool Grab() {
  // The call needs somewhere to put the height, but it is dropped: Pixel takes its upper bound
  // from the size of the vector.
  int height = 0;
  // The result is passed on to the script, where SCENE asserts it, so a failed read-back stops the
  // row instead of letting it compare pixels of an older frame.
  return wz::core::GetApplication()->GetRenderer()->GrabBackBuffer(g_Pixels, g_PixelsWidth, height,
                                                                              wz::misc::Rect<int>());
}
unsigned Pixel(int x, int y) {
  // Rows of pixels lie one after another, so with a width of 320 the point (10, 40) is element 40
  // * 320 + 10 = 12810. The mask drops the top byte and leaves the six hex digits that PX prints.
  // An index past the end makes at() throw, but an x beyond the width reads from the next row.
  return g_Pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(g_PixelsWidth) + x) & 0xFFFFFFu;
}

// A 9 x 9 picture: 3 x 3 corners red, edges green, the centre blue.
std::vector<std::uint32_t> BoxPixels() {
  // Filled row by row, y outside and x inside, the same layout that Pixel assumes for a grabbed
  // frame.
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      // True for columns 0 to 2 and 6 to 8, which leaves 3 to 5 as the middle third.
      const bool edgeX = x < 3 || x > 5;
      const bool edgeY = y < 3 || y > 5;
      // Both flags set means a corner, one a side, none the centre: (0, 0) is red, (4, 0) green
      // and (4, 4) blue. With three distinct colours the RenderTextureBox row can tell which part
      // of the picture reached (101, 101), (115, 101) and (115, 115).
      pixels.push_back(edgeX && edgeY ? 0xFFFF0000u : (edgeX || edgeY ? 0xFF00FF00u : 0xFF0000FFu));
    }
  }
  return pixels;
}

// Gives each test its own folder, application, textures and script host, so a test that removes
// textures or rebuilds the display cannot disturb another. SetUp builds them in order of
// dependence: files, application, window, resources, host, then the script helpers that read the
// host's tables.
class GraphicsTable : public AppBindingRig {
 protected:
  // A failed ASSERT in here ends SetUp at once and keeps the test body from running, so later
  // steps may rely on the earlier ones having worked.
  void SetUp() override {
    // Comes first because the files below are written under folder and the resource list names
    // them by relative path.
    ASSERT_TRUE(EnterTestFolder());
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the next step can open it.
    std::ofstream(folder / "game.xml") << "<?xml version=\"1.0\"?>\n<settings product=\"Game\" log=\"false\"/>\n";
    // An 8 x 8 picture, red above green; the glyphs all white.
    std::vector<std::uint32_t> pic(64, 0xFFFF0000u);
    // Elements 32 to 63 are rows 4 to 7 of a picture 8 wide. Hence Pixel(0, 0) is red and Pixel(0,
    // 7) green, and the source rectangle (0, 4, 8, 4) in the RenderTexture row picks out just the
    // green half.
    for (std::size_t i = 32; i < 64; ++i) pic[i] = 0xFF00FF00u;
    // This one file is loaded under two ids, pic and spare. The image rows place it by its size of
    // 8 x 8: with its rectangle at (50, 50) and a translation of (150, 10) it lands at (200, 60),
    // so (201, 61) is red.
    WritePng(folder / "pic.png", 8, 8, pic);
    WritePng(folder / "box.png", 9, 9, BoxPixels());
    // White glyphs take on the text colour unchanged, which lets a row expect exactly FFFF00 for
    // text drawn with 0xFFFFFF00. The width of 300 is also the number the font's Texture row looks
    // for.
    WritePng(folder / "glyphs.png", 300, 12, std::vector<std::uint32_t>(300 * 12, 0xFFFFFFFFu));
    // Describes the font that the CFont rows measure: height 10, space 5, line spacing 2, and a
    // width of 20 for 'AB'. Another layout would need new numbers there.
    std::ofstream(folder / "font.xml") << XmlDecl(LayoutFontXml());
    // Stops here on failure, since the lines below go through app.
    ASSERT_TRUE(StartApplication());
    // The rows count on a window with 32 bits per pixel: Is32BPP has to give true and IsFullscreen
    // false.
    ASSERT_TRUE(app->ChangeScreenMode(false, true, kWidth, kHeight));
    // Source and window sizes are equal, so GetScale is 1,1. The row that sets 160 x 120 sees 2,2,
    // because 320 / 160 = 2 and 240 / 120 = 2, and it puts 320 x 240 back before it returns, as
    // the later rows draw with this same renderer.
    app->GetRenderer()->SetSourceResolution(kWidth, kHeight);
    wz::core::CSettings resources;
    // The ids pic and spare share a file but are separate textures, so the tests can remove spare
    // and go on using pic. The font refers to the glyphs image by id, which is the texture that
    // RemovalRows takes away from under it.
    ASSERT_TRUE(resources.LoadXmlString(
        "<?xml version=\"1.0\"?>\n<resources><image id=\"pic\" file=\"pic.png\"/><image id=\"spare\" "
        "file=\"pic.png\"/><image id=\"box\" file=\"box.png\"/><image id=\"glyphs\" file=\"glyphs.png\"/>"
        "<font id=\"f\" file=\"font.xml\" image=\"glyphs\"/></resources>"));
    // Nothing is learned here about success; the next line finds out by asking for the font.
    app->GetResourceManager()->LoadResources(resources);
    // The font depends on two files and on another resource, the glyphs image, so its presence is
    // a good sign that the list was read. Without it the many rows that call RES.GetFont('f')
    // would fail with misleading errors.
    ASSERT_NE(app->GetResourceManager()->GetFont(L"f"), nullptr);
    // Has to run before lua is assigned below, so that the host left in place for the tests is the
    // one named "main".
    BindingRig::SetUp();
    // The program's host: named "main", the tables registered after the application exists.
    lua = std::make_unique<wz::lua::CLua>(L"main", false);
    // Needed before the helper script further down, whose first statements read wz.graphics and
    // wz.core.g_Application.
    wz::bindings::RegisterFrameworkBindings(*lua);
    // The C++ helpers appear to scripts as the table T. Their signatures matter as much as their
    // bodies: ImageWidth takes a const CImage&, so a row can see that a wide string, a texture or
    // nil is turned into an image for the call (widths 8, 9 and 0, read as "890"), while a plain
    // string is refused.
    lua->Register(sbind::CreateNamespace("T")
                      ->AddFunction(sbind::NewFunctionClass("ImageWidth", &ImageWidth))
                      ->AddFunction(sbind::NewFunctionClass("ConstRenderer", &ConstRenderer))
                      ->AddFunction(sbind::NewFunctionClass("Grab", &Grab))
                      ->AddFunction(sbind::NewFunctionClass("Pixel", &Pixel))
                      ->AddFunction(sbind::NewFunctionClass("ConstModes", &ConstModes))
                      ->AddFunction(sbind::NewFunctionClass("ModeCount", &ModeCount)));
    // Globals shared by the rows. SCENE draws between BeginScene and EndScene and then grabs, so
    // PX afterwards reads that frame; an error inside draw would skip EndScene and leave the scene
    // open. LIST(n) makes n modes with widths 1 to n, and MODES prints them, with + or - for
    // Bpp32, so MODES(LIST(3)) is "1x0- 2x0- 3x0-". The lists offer _end because end is a Lua
    // keyword.
    ASSERT_TRUE(Run(
        "G = wz.graphics C = wz.graphics.Color R = wz.core.g_Application.GetRenderer() "
        "RES = wz.core.g_Application.GetResourceManager() "
        "function CH(c) return c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha end "
        "function V(v) return v.X .. ',' .. v.Y end "
        "function RC(r) return r.X .. ',' .. r.Y .. ',' .. r.Width .. ',' .. r.Height end "
        "function PX(x, y) return string.format('%06X', T.Pixel(x, y)) end "
        "function SCENE(draw) assert(R.BeginScene()) draw() assert(R.EndScene()) assert(T.Grab()) end "
        "function MODES(l) local t = {} local i = l.begin() while i ~= l._end() do local v = i.value "
        "t[#t + 1] = v.Width .. 'x' .. v.Height .. (v.Bpp32 and '+' or '-') i.inc() end "
        "return table.concat(t, ' ') end "
        "function LIST(n) local l = G.CRenderer.ResolutionsT(n) local i, k = l.begin(), 1 "
        "while i ~= l._end() do i.value.Width = k k = k + 1 i.inc() end return l end"));
    // Drops whatever was reported during set-up, so that the reports a row is checked against are
    // its own.
    TakeReports();
  }
  void TearDown() override {
    // The rig goes down while the test folder is still the current one; the folder is left last,
    // the reverse of the order in SetUp.
    BindingRig::TearDown();
    ASSERT_TRUE(LeaveTestFolder());
  }


};

// Each group names a table, and each row holds a script, the result expected as text and, where
// the call is refused, a piece of the report. A script that ends in a refused assignment has no
// result of its own; it sets O first, and the expected text is what O gives afterwards, which
// shows that the value did not change. A rectangle is x, y, width, height: (10, 20, 30, 40) ends
// at (40, 60), so RenderRect paints (40, 30) and (25, 60) and leaves the inside point (25, 40)
// black.
std::vector<BindingGroup> GraphicsRows() {
  // The colour rows fix some less obvious rules. With four arguments alpha comes first. A product
  // is a * b / 255 per channel, rounded down: 200 * 100 / 255 gives 78 and 50 * 100 / 255 gives
  // 19. Channels are clamped to 0..255 for the product, so -10 counts as 0 and 300 as 255,
  // although the colour itself keeps 300. Equality looks at the low byte, so 300 equals 44, as 300
  // - 256 = 44. A boolean passes as a packed number: true is 1, which is blue 1 with alpha 0.
  return {
      {"wz.graphics",
       {
           {"return wz.graphics.GetLog() ~= nil and wz.graphics.GetLog().LogString(10, 'g')", "true"},
           {"return wz.graphics.GetLog(1)", "nil", "GetLog"},
           {"SCENE(function() wz.graphics.RenderRect(R, wz.misc.FloatRect(10, 20, 30, 40), 0xFFFFFFFF) end) "
            "return PX(10, 40) .. PX(25, 20) .. PX(40, 30) .. PX(25, 60) .. PX(25, 40) .. PX(45, 40)",
            "FFFFFFFFFFFFFFFFFFFFFFFF000000000000"},
           // Nothing is drawn for a nil renderer; the host goes on.
           {"SCENE(function() wz.graphics.RenderRect(nil, wz.misc.FloatRect(10, 20, 30, 40), 0xFFFFFFFF) end) "
            "return PX(10, 40)",
            "000000"},
           {"return wz.graphics.RenderRect(T.ConstRenderer(), wz.misc.FloatRect(0, 0, 1, 1), 0)", "nil",
            "RenderRect"},
           {"return wz.graphics.RenderRect(R, 5, 0)", "nil", "RenderRect"},
           {"return wz.graphics.LoadParticles(wz.core.CSettings(), true)", "true"},
           {"return wz.graphics.LoadParticles(wz.core.g_Application.GetSettings().GetChild('x', false), true)", "nil",
            "LoadParticles"},
       }},
      {"wz.graphics.Color",
       {
           {"return CH(wz.graphics.Color())", "255,255,255,255"},
           {"return CH(wz.graphics.Color(10, 20, 30))", "10,20,30,255"},
           {"return CH(wz.graphics.Color(128, 1, 2, 3))", "1,2,3,128"},
           {"return CH(wz.graphics.Color(0x80FF0000))", "255,0,0,128"},
           {"return CH(wz.graphics.Color(-1))", "255,255,255,255"},
           // A number stands for a colour wherever one is expected.
           {"local i = wz.graphics.CImage('pic') i.SetColor(0xFF0000FF) return CH(i.GetColor())", "0,0,255,255"},
           {"return CH(wz.graphics.Color(true))", "0,0,1,0"},
           {"return CH(wz.graphics.Color(wz.graphics.Color(1, 2, 3)))", "1,2,3,255"},
           {"return wz.graphics.Color('red')", "nil", "Can't match constructor"},
           {"return CH(wz.graphics.Color(200, 100, 50) * wz.graphics.Color(100, 100, 100))", "78,39,19,255"},
           {"return CH(wz.graphics.Color(-10, 0, 0) * wz.graphics.Color())", "0,0,0,255"},
           {"return CH(wz.graphics.Color(300, 0, 0) * wz.graphics.Color())", "255,0,0,255"},
           {"local c = wz.graphics.Color(300, 0, 0) local p = c * 0xFFFFFFFF return CH(c) .. ' ' .. CH(p)",
            "300,0,0,255 255,0,0,255"},
           {"return wz.graphics.Color() * 'x'", "nil", "__mul"},
           {"local c = wz.graphics.Color() c.Red = 1 c.Green = 2 c.Blue = 3 c.Alpha = 4 return CH(c)", "1,2,3,4"},
           {"local c = wz.graphics.Color(1, 2, 3) O = function() return CH(c) end c.Red = 'x'", "1,2,3,255",
            "can't convert"},
           {"O = function() return CH(R.GetColor()) end R.GetColor().Red = 5", "255,255,255,255", "const object"},
           {"return wz.graphics.Color(1, 2, 3) == wz.graphics.Color(1, 2, 3)", "true"},
           {"return wz.graphics.Color(300, 0, 0) == wz.graphics.Color(44, 0, 0)", "true"},
           {"return wz.graphics.Color(1, 2, 3) ~= wz.graphics.Color(1, 2, 4)", "true"},
           {"return wz.graphics.Color() == wz.misc.FloatVector(1, 2)", "false"},
       }},
      {"wz.graphics.CFont",
       {
           {"local f = RES.GetFont('f') return f.GetStringWidth('AB') .. ',' .. f.GetStringWidth(std.wstring('Ai'))",
            "20,12"},
           {"local f = RES.GetFont('f') return f.PixHeight .. ',' .. f.SpaceWidth .. ',' .. f.LineSpacing",
            "10,5,2"},
           {"return RES.GetFont('f').Texture.GetWidth()", "300"},
           {"O = function() return RES.GetFont('f').Texture ~= nil end RES.GetFont('f').Texture = nil", "true",
            "const object"},
           {"O = function() return RES.GetFont('f').PixHeight end RES.GetFont('f').PixHeight = 1", "10",
            "const object"},
           {"return RES.GetFont('f').GetStringWidth(5)", "nil", "GetStringWidth"},
       }},
      {"wz.graphics.CRenderer",
       {
           {"return wz.graphics.CRenderer.BlendNormal .. R.BlendAdditive", "01"},
           {"return wz.graphics.CRenderer()", "nil", "attempt to call"},
           {"return tostring(R.InitWindow(false, true, 320, 240)) .. R.GetWidth() .. 'x' .. R.GetHeight()",
            "true320x240"},
           {"R.UpdateWindowInfo() return R.GetWidth()", "320"},
           {"return tostring(R.Is32BPP()) .. tostring(R.IsFullscreen())", "truefalse"},
           {"R.SetSourceResolution(160, 120) local s = V(R.GetSourceResolution()) .. ' ' .. V(R.GetScale()) "
            ".. ' ' .. RC(R.GetActiveRect()) R.SetSourceResolution(320, 240) return s",
            "160,120 2,2 0,0,320,240"},
           {"O = function() return V(R.GetScale()) end R.GetScale().X = 3", "1,1", "const object"},
           {"local l = G.CRenderer.ResolutionsT(5) R.GetAvailableResolutions(l) return l.size() == T.ModeCount()",
            "true"},
           {"local l = G.CRenderer.ResolutionsT(2) R.GetAvailableResolutions(l) local n = l.size() "
            "T.ConstRenderer().GetAvailableResolutions(l) return n == l.size() and n ~= 2",
            "true"},
           // A number is no list: none is made from it for the call.
           {"return R.GetAvailableResolutions(3)", "nil", "GetAvailableResolutions"},
           {"return R.GetAvailableResolutions(wz.graphics.CRenderer.Resolution)", "nil", "GetAvailableResolutions"},
           {"local s = RES.GetSurface(RES.GetSurfacePath(RES.LoadSurface('pic.png', false, false))) "
            "return tostring(R.CreateSurface(s, false)) .. tostring(s.IsValid())",
            "truetrue"},
           {"local s = RES.LoadSurface('pic.png', false, false) local c = RES.CreateSurfaceCopy(s) "
            "return tostring(R.CreateSurfaceCopy(s, c)) .. c.GetWidth()",
            "true8"},
           // Lines, polygons, textures and the state stacks, read back.
           {"SCENE(function() R.RenderLine(wz.misc.FloatVector(0, 5.5), wz.misc.FloatVector(100, 5.5), 0xFF0000FF) "
            "R.RenderFilledPoly4(wz.misc.Poly4FromRect(wz.misc.FloatRect(20, 20, 10, 10)), C(0, 255, 0)) "
            "R.RenderTexture(RES.GetTexture('pic').GetTexture(0), 40, 20, C()) "
            "R.RenderTexture(RES.GetTexture('pic').GetTexture(0), wz.misc.FloatRect(60, 20, 16, 16), "
            "wz.misc.IntRect(0, 4, 8, 4), C()) end) "
            "return PX(50, 5) .. PX(25, 25) .. PX(41, 21) .. PX(41, 26) .. PX(70, 30) .. PX(70, 40)",
            "0000FF00FF00FF000000FF0000FF00000000"},
           {"SCENE(function() R.RenderTextureBox(RES.GetTexture('box').GetTexture(0), "
            "wz.misc.FloatRect(100, 100, 30, 30), wz.misc.IntRect(0, 0, 0, 0), C()) end) "
            "return PX(101, 101) .. PX(115, 101) .. PX(115, 115) .. PX(128, 128) .. PX(131, 131)",
            "FF000000FF000000FFFF0000000000"},
           // The seventh argument is not used; the text starts at the point with alignment 2.
           {"SCENE(function() R.RenderString(RES.GetFont('f'), 'A', 150, 150, 2, 2, 12345, 0xFFFFFF00, 0) end) "
            "return PX(155, 155) .. PX(145, 155) .. PX(155, 170)",
            "FFFF00000000000000"},
           {"return R.RenderString(RES.GetFont('f'), 'A', 150, 150, 2, 2, 0xFFFFFF00, 0)", "nil", "RenderString"},
           {"SCENE(function() R.PushState() R.SetColor(C(255, 0, 0)) R.SetBlendMode(R.BlendAdditive) "
            "R.SetClipPoly(wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, 105, 240))) "
            "R.ApplyMatrix(wz.misc.MatrixTranslation(100, 0)) R.RenderFilledPoly4(wz.misc.Poly4FromRect(wz.misc.FloatRect(0, 0, "
            "10, 10)), C()) ST = CH(R.GetColor()) .. ' ' .. R.GetMatrix().Elem(2, 0) R.PopState() end) "
            "return ST .. ' ' .. PX(102, 2) .. PX(107, 2) .. ' ' .. CH(R.GetColor()) .. ' ' .. R.GetMatrix().Elem(2, 0)",
            "255,0,0,255 100 FF0000000000 255,255,255,255 0"},
           {"O = function() return CH(R.GetColor()) end T.ConstRenderer().SetColor(C(1, 2, 3))", "255,255,255,255",
            "SetColor"},
           {"return T.ConstRenderer().PushState()", "nil", "PushState"},
           {"return T.ConstRenderer().BeginScene()", "nil", "BeginScene"},
           {"SCENE(function() T.ConstRenderer().RenderLine(wz.misc.FloatVector(0, 5.5), wz.misc.FloatVector(100, "
            "5.5), 0xFFFFFFFF) end) return PX(50, 5)",
            "FFFFFF"},
           {"return R.RenderTexture(nil, 0, 0, 0) == nil", "true"},
           {"return R.RenderTexture(RES.GetTexture('pic'), 0, 0, 0)", "nil", "RenderTexture"},
           {"return R:GetWidth()", "nil", "GetWidth"},
       }},
      {"wz.graphics.CRenderer.Resolution",
       {
           {"local l = G.CRenderer.ResolutionsT(1) local r = l.front() return r.Width .. r.Height .. tostring(r.Bpp32)",
            "00false"},
           {"return G.CRenderer.Resolution()", "nil", "attempt to call"},
           {"local l = G.CRenderer.ResolutionsT(1) local r = l.front() r.Width = 640 r.Height = 480 r.Bpp32 = true "
            "return MODES(l)",
            "640x480+"},
       }},
      {"wz.graphics.CRenderer.ResolutionsT",
       {
           {"local l = wz.graphics.CRenderer.ResolutionsT(3) return MODES(l) .. ' ' .. l.size()",
            "0x0- 0x0- 0x0- 3"},
           {"local l = wz.graphics.CRenderer.ResolutionsT() return tostring(l.empty()) .. l.size() .. "
            "tostring(l.begin() == l._end()) .. tostring(l.rbegin() == l.rend())",
            "true0truetrue"},
           {"local t = LIST(1) local r = t.front() r.Height = 7 local l = wz.graphics.CRenderer.ResolutionsT(2, r) "
            "local c = wz.graphics.CRenderer.ResolutionsT(l) l.clear() return MODES(c) .. ' ' .. l.size()",
            "1x7- 1x7- 0"},
           {"local l = LIST(3) local i, n = l.begin(), 0 while i ~= l._end() do i.inc() n = n + 1 end "
            "local t = {} local r = l.rbegin() while r ~= l.rend() do t[#t + 1] = r.value.Width r.inc() end "
            "return n .. ' ' .. table.concat(t, ',')",
            "3 3,2,1"},
           {"local l = LIST(3) l.insert(l._end(), l.rbegin(), l.rend()) return MODES(l)",
            "1x0- 2x0- 3x0- 3x0- 2x0- 1x0-"},
           {"local l = LIST(3) l.insert(l._end(), l.begin(), l._end()) return MODES(l)",
            "1x0- 2x0- 3x0- 1x0- 2x0- 3x0-"},
           {"local l = LIST(2) local o = LIST(3) l.merge(o) return MODES(l) .. ' ' .. o.size()",
            "1x0- 2x0- 1x0- 2x0- 3x0- 0"},
           {"local l = LIST(2) l.remove(l.front()) return l.size()", "2"},
           {"return wz.graphics.CRenderer.ResolutionsT().max_size()", "4294967295"},
           {"local l = LIST(3) local i = l.erase(l.begin()) local e = l.erase(i) "
            "return MODES(l) .. ' ' .. tostring(e.value.Width)",
            "3x0- 3"},
           {"local l = LIST(2) l.resize(5) local a = l.size() l.resize(1) local t = LIST(1) local r = t.front() r.Width = 9 "
            "l.resize(3, r) return a .. ' ' .. MODES(l)",
            "5 1x0- 9x0- 9x0-"},
           {"local l = LIST(2) local t = LIST(1) t.front().Width = 7 l.reverse() l.push_front(t.front()) l.push_back(l.front()) "
            "l.pop_front() l.pop_back() return MODES(l)",
            "2x0- 1x0-"},
           {"local l = LIST(3) l.assign(2, l.back()) local m = LIST(3) m.assign(m.rbegin(), m.rend()) "
            "local s = LIST(1) s.swap(m) return MODES(l) .. ' ' .. MODES(s) .. ' ' .. m.size()",
            "3x0- 3x0- 3x0- 2x0- 1x0- 1"},
           {"local l = LIST(2) local p = l.insert(l.begin(), l.back()) l.insert(p, 2, l.back()) return MODES(l)",
            "2x0- 2x0- 2x0- 1x0- 2x0-"},
           {"return wz.graphics.CRenderer.ResolutionsT().back()", "nil", "empty"},
           {"local l = LIST(1) return l.begin() + 1", "nil", "arithmetic"},
           {"local l = LIST(2) return l.begin() < l._end()", "nil", "compare"},
           {"local l = LIST(1) return l.erase(LIST(1).begin())", "nil", "another container"},
           // An iterator keeps the list it came from alive: nothing is read from a freed list.
           {"local i = (function() return LIST(2).begin() end)() collectgarbage() collectgarbage() "
            "i.inc() return i.value.Width",
            "2"},
       }},
      {"wz.graphics.CRenderer.ResolutionsT.iterator",
       {
           {"local l = LIST(2) local i = l.begin() i.inc() i.dec() i.value.Width = 5 local j = l.begin() "
            "j.value = l.back() return MODES(l) .. tostring(i == j)",
            "2x0- 2x0-true"},
       }},
      {"wz.graphics.CRenderer.ResolutionsT.reverse_iterator",
       {
           {"local l = LIST(2) local i = l.rbegin() i.inc() i.dec() i.value = l.front() return MODES(l) .. "
            "tostring(i == l.rbegin())",
            "1x0- 1x0-true"},
       }},
      {"wz.graphics.CRenderer.ResolutionsT.const_iterator",
       {
           {"local l = T.ConstModes() local i = l.begin() i.inc() i.dec() local n = 0 while i ~= l._end() do "
            "n = n + i.value.Width i.inc() end return n .. tostring(l.begin() == l.begin())",
            "6true"},
           {"O = function() return MODES(T.ConstModes()) end T.ConstModes().begin().value.Width = 5",
            "1x0- 2x0- 3x0-", "const object"},
           {"local t = LIST(1) O = function() return MODES(T.ConstModes()) end T.ConstModes().begin().value = t.front()",
            "1x0- 2x0- 3x0-", "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
           {"return T.ConstModes().begin() == LIST(1).begin()", "false"},
       }},
      {"wz.graphics.CRenderer.ResolutionsT.const_reverse_iterator",
       {
           {"local l = T.ConstModes() local i = l.rbegin() i.inc() i.dec() local t = {} while i ~= l.rend() do "
            "t[#t + 1] = i.value.Width i.inc() end return table.concat(t, ',')",
            "3,2,1"},
           {"local t = LIST(1) O = function() return MODES(T.ConstModes()) end T.ConstModes().rbegin().value = "
            "t.front()",
            "1x0- 2x0- 3x0-", "no setter available"},
           {"return T.ConstModes().clear()", "nil", "clear"},
       }},
      {"wz.graphics.CSurface",
       {
           {"return wz.graphics.CSurface.PF_R5G6B5 .. wz.graphics.CSurface.PF_A1R5G5B5 .. "
            "wz.graphics.CSurface.PF_A4R4G4B4 .. wz.graphics.CSurface.PF_A8R8G8B8 .. "
            "wz.graphics.CSurface.PF_X8R8G8B8",
            "01234"},
           {"local s = RES.LoadSurface('pic.png', false, false) return tostring(s.IsValid()) .. s.GetWidth() .. "
            "s.GetHeight() .. s.PF_X8R8G8B8",
            "true884"},
           {"return wz.graphics.CSurface()", "nil", "attempt to call"},
           {"return RES.LoadSurface('missing.png', false, false)", "nil"},
       }},
      {"wz.graphics.CTexture",
       {
           {"return wz.graphics.CTexture().Pixel(0, 0)", "0"},
           {"return RC(wz.graphics.CTexture().GetRect())", "0,0,0,0"},
           {"local t = RES.GetTexture('pic').GetTexture(0) local before = t.Pixel(0, 0) t.CreateBuffer() "
            "t.LoadBuffer() local s = string.format('%X %X %X', before, t.Pixel(0, 0), t.Pixel(0, 7)) "
            "t.DropBuffer() return s .. ' ' .. t.Pixel(0, 0) .. ' ' .. RC(t.GetRect())",
            "0 FFFF0000 FF00FF00 0 0,0,8,8"},
           {"local t = wz.graphics.CTexture() t.CommitBits() return t.Pixel(1, 1)", "0"},
           {"return RES.GetTexture('pic').GetTexture(0).CommitBits()", "nil", "CommitBits"},
           {"return wz.graphics.CTexture().Pixel('a', 0)", "nil", "Pixel"},
       }},
      {"wz.graphics.CAnimatedTexture",
       {
           {"local a = wz.graphics.CAnimatedTexture() return tostring(a.GetTexture(0)) .. a.GetFrameTime(0) .. "
            "a.GetWidth() .. a.GetHeight() .. tostring(a.IsAnimated()) .. a.AnimTime",
            "nil000false0"},
           {"local a = wz.graphics.CAnimatedTexture() a.AnimTime = 2.5 return a.AnimTime", "2.5"},
           {"O = function() return RES.GetTexture('pic').AnimTime end RES.GetTexture('pic').AnimTime = 1", "0",
            "const object"},
           {"local p = RES.GetTexture('pic') return p.GetWidth() .. p.GetHeight() .. tostring(p.IsAnimated())",
            "88false"},
       }},
      {"wz.graphics.CImage",
       {
           {"return wz.graphics.CImage.FlagBoxImage + wz.graphics.CImage.FlagIntDest", "3"},
           {"local i = wz.graphics.CImage('pic') return V(i.GetTextureSize()) .. ' ' .. i.GetFrameCount()",
            "8,8 1"},
           {"local i = wz.graphics.CImage(RES.GetTexture('box')) return V(i.GetTextureSize())", "9,9"},
           {"local i = wz.graphics.CImage(nil) return tostring(i.GetTexture()) .. V(i.GetTextureSize())",
            "nil0,0"},
           {"local i = wz.graphics.CImage('none') return tostring(i.GetTexture())", "nil"},
           // One level of implicit construction reaches a const CImage& parameter.
           {"return T.ImageWidth(std.wstring('pic')) .. T.ImageWidth(RES.GetTexture('box')) .. T.ImageWidth(nil)",
            "890"},
           {"return T.ImageWidth('pic')", "nil", "ImageWidth"},
           {"local i = wz.graphics.CImage('pic') i.SetColor(C(9, 9, 9)) local c = i.GetColor() "
            "i.SetColor(C(1, 2, 3)) return CH(c)",
            "1,2,3,255"},
           {"local i = wz.graphics.CImage('pic') O = function() return CH(i.GetColor()) end i.GetColor().Red = 7",
            "255,255,255,255", "const object"},
           {"local i = wz.graphics.CImage('pic') i.SetRect(wz.misc.FloatRect(1, 2, 0, 0)) "
            "i.SetSourceRect(wz.misc.IntRect(0, 0, 4, 4)) local a = RC(i.GetSourceRect()) "
            "i.SetSourceRect(wz.misc.IntRect(0, 0, -1, -1)) i.SetScale(2) i.SetFlags(3) "
            "i.SetTransformationMatrix(wz.misc.MatrixTranslation(5, 6)) "
            "return RC(i.GetRect()) .. ' ' .. a .. ' ' .. RC(i.GetSourceRect()) .. ' ' .. i.GetScale() .. i.GetFlags() .. ' ' .. "
            "i.GetTransformationMatrix().Elem(2, 1)",
            "1,2,8,8 0,0,4,4 0,0,8,8 23 6"},
           {"local i = wz.graphics.CImage('pic') i.SetScale(3) i.Init() return i.GetScale()", "1"},
           {"local i = wz.graphics.CImage(nil) i.SetTexture('box', true) local a = V(i.GetTextureSize()) "
            "i.SetTexture(RES.GetTexture('pic'), false) return a .. ' ' .. V(i.GetTextureSize())",
            "9,9 8,8"},
           {"local s = wz.core.CSettingsGroup('image') local i = wz.graphics.CImage(nil) return i.Load(s)", "false"},
           {"local i = wz.graphics.CImage('pic') i.PauseAnimation(true) i.SetAnimationK(2) i.SetTime(5) i.SetFrame(0) "
            "return tostring(i.IsAnimated()) .. i.GetAnimationK() .. i.GetTime()",
            "false10"},
           {"SCENE(function() local i = wz.graphics.CImage('pic') i.SetRect(wz.misc.FloatRect(50, 50, 0, 0)) "
            "i.Draw(R) i.Draw(R, wz.misc.FloatRect(70, 50, 16, 16)) "
            "i.DrawTransformed(R, wz.misc.MatrixTranslation(150, 10)) "
            "i.DrawTransformed(R, wz.misc.FloatRect(0, 0, 8, 8), wz.misc.MatrixTranslation(200, 10)) end) "
            "return PX(51, 51) .. PX(51, 57) .. PX(72, 62) .. PX(201, 11) .. PX(201, 17) .. PX(201, 61) .. PX(49, 49)",
            "FF000000FF0000FF00FF000000FF00FF0000000000"},
           {"SCENE(function() local i = wz.graphics.CImage('pic') i.Draw(nil) i.DrawTransformed(nil, "
            "wz.misc.MatrixIdentity()) i.DrawTransformed(nil, wz.misc.FloatRect(0, 0, 8, 8), "
            "wz.misc.MatrixIdentity()) end) return PX(1, 1)",
            "000000"},
           {"return wz.graphics.CImage('pic').Draw(T.ConstRenderer())", "nil", "Draw"},
           {"return wz.graphics.CImage(5)", "nil", "Can't match constructor"},
       }},
      {"wz.core.CApplication",
       {
           {"return wz.core.g_Application.GetRenderer().GetWidth()", "320"},
       }},
      {"wz.core.CResourceManager",
       {
           {"return RES.GetTexture('pic').GetWidth() .. tostring(RES.GetTexture('none'))", "8nil"},
           {"O = function() return RES.GetTexture('pic').AnimTime end RES.GetTexture('pic').AnimTime = 3", "0",
            "const object"},
           {"return RES.GetFont('f').PixHeight .. tostring(RES.GetFont('none'))", "10nil"},
           {"local s = RES.LoadSurface('pic.png', false, false) return tostring(RES.GetSurface(RES.GetSurfacePath(s)) "
            "~= nil) .. tostring(RES.CreateSurfaceCopy(s).IsValid())",
            "truetrue"},
           {"return RES.CreateTextureCopy(RES.GetTexture('pic'), wz.graphics.CAnimatedTexture())", "nil",
            "CreateTextureCopy"},
           {"return RES.CreateTextureCopy(wz.graphics.CAnimatedTexture(), wz.graphics.CAnimatedTexture())", "true"},
       }},
  };
}

// Rows that change what the others use: the display rebuilt, textures removed.
std::vector<BindingGroup> DisplayRows() {
  // The first row releases the display and sets it up again within one script, so the renderer is
  // usable when the row ends; BeginScene and EndScene prove it. The two refused calls must leave
  // it that way, because nothing sets the display up after them.
  return {
      {"wz.graphics.CRenderer",
       {
           {"R.ReleaseDDraw(true) local ok = R.InitDDraw(true) return tostring(ok) .. tostring(R.BeginScene()) .. "
            "tostring(R.EndScene())",
            "truetruetrue"},
           {"return R.InitDDraw('x')", "nil", "InitDDraw"},
           {"return R.ReleaseDDraw()", "nil", "ReleaseDDraw"},
       }},
  };
}

std::vector<BindingGroup> RemovalRows() {
  // The order of the rows counts. The first one removes glyphs, and the second draws with the font
  // that has just lost it. In the image group spare goes first and pic last, as no row after that
  // needs it. The text "nil0,00000000" reads as no texture, size 0,0, frame count 0 and a black
  // pixel 000000. In the last row two images share one texture, so both must lose it, and a
  // zero-sized rectangle, which elsewhere takes on the texture's 8 x 8, stays at 0,0,0,0.
  return {
      {"wz.graphics.CFont",
       {
           // The glyph image removed: the font forgets it.
           {"local f = RES.GetFont('f') RES.RemoveTexture('glyphs') return f.Texture", "nil"},
           // Its glyphs keep their own copy of the picture.
           {"SCENE(function() R.RenderString(RES.GetFont('f'), 'A', 150, 150, 2, 2, 0, 0xFFFFFF00, 0) end) "
            "return PX(155, 155)",
            "FFFF00"},
       }},
      {"wz.graphics.CImage",
       {
           // The texture removed under an image: no texture, nothing drawn.
           {"local i = wz.graphics.CImage('spare') RES.RemoveTexture(RES.GetTexture('spare')) "
            "SCENE(function() i.Draw(R) i.DrawTransformed(R, wz.misc.MatrixIdentity()) end) "
            "return tostring(i.GetTexture()) .. V(i.GetTextureSize()) .. i.GetFrameCount() .. PX(1, 1)",
            "nil0,00000000"},
           {"local i = wz.graphics.CImage('pic') local c = wz.graphics.CImage(i.GetTexture()) RES.RemoveTexture('pic') "
            "i.SetRect(wz.misc.FloatRect(0, 0, 0, 0)) i.SetSourceRect(wz.misc.IntRect(0, 0, -1, -1)) i.SetFrame(0) "
            "return tostring(c.GetTexture()) .. RC(i.GetRect()) .. tostring(c.IsAnimated())",
            "nil0,0,0,0false"},
       }},
  };
}

TEST_F(GraphicsTable, EveryBoundNameGivesItsResult) {
  // The rows work on one renderer, so a row that changes its state has to undo it. The PushState
  // row shows the pattern: a square 10 wide is moved by 100 and clipped at x = 105, so (102, 2) is
  // red and (107, 2) black, and after PopState the colour is white and the offset 0 again.
  ExpectRows(GraphicsRows());
  // The coverage check gets the three lists together, because names such as InitDDraw and
  // ReleaseDDraw have their rows only in DisplayRows. The rows added here are not run in this
  // test; the two tests below run them.
  std::vector<BindingGroup> all = GraphicsRows();
  // The list in braces lives until the loop ends, so the iterators handed to insert stay valid.
  for (const auto& more : {DisplayRows(), RemovalRows()}) all.insert(all.end(), more.begin(), more.end());
  ExpectEveryNameCovered("wz.graphics", all);
}

// Runs in a fixture of its own, because these rows take the display down and bring it back.
TEST_F(GraphicsTable, TheDisplayRebuiltDrawsAgain) { ExpectRows(DisplayRows()); }

// Also needs its own fixture: once these rows are done, glyphs, spare and pic are gone from the
// resource manager.
TEST_F(GraphicsTable, TexturesRemovedUnderTheirUsersAreNoLongerShown) { ExpectRows(RemovalRows()); }

// Every method of every class, and every function, given a wrong type, nil, a const object,
// another class, an image whose texture is gone and a freed colour in each position: refused or
// harmless, and the next line runs.
TEST_F(GraphicsTable, HostileArgumentsNeverBreakTheHost) {
  // GONEIMG is an image that outlives its texture. DEADC and DEADT have their finaliser called by
  // hand, which releases the C++ object while the Lua value stays reachable through the global and
  // can still be passed around. Collecting twice matters because a userdata with a finaliser is
  // finalised in one cycle and its memory freed in a later one.
  ASSERT_TRUE(Run("GONEIMG = wz.graphics.CImage('spare') RES.RemoveTexture('spare') "
                  "DEADC = wz.graphics.Color() getmetatable(DEADC).__gc(DEADC) "
                  "DEADT = wz.graphics.CTexture() getmetatable(DEADT).__gc(DEADT) collectgarbage() collectgarbage()"));
  // Empties the reports of the preparation before the sweeps begin.
  TakeReports();
  // Each entry is Lua source that gets pasted into a call, hence the inner quotes in "'text'". The
  // expressions that are calls are evaluated anew every time, while GONEIMG, DEADC and DEADT name
  // the same three objects throughout. The texture pic is still there, as just spare was removed.
  const std::vector<std::string> hostile = {"'text'", "nil", "true", "T.ConstRenderer()", "RES.GetTexture('pic')",
                                            "wz.misc.FloatVector(1, 2)", "GONEIMG", "DEADC", "DEADT"};
  // The path says whose methods are swept, and make is the script expression for an object to call
  // them on. CImage stands here twice, once with a live texture and once with GONEIMG, so its
  // methods are also tried with no texture behind them.
  const struct {
    const char* path;
    const char* make;
  } classes[] = {
      {"wz.graphics.CFont", "RES.GetFont('f')"},
      {"wz.graphics.CSurface", "RES.LoadSurface('pic.png', false, false)"},
      {"wz.graphics.CTexture", "wz.graphics.CTexture()"},
      {"wz.graphics.CAnimatedTexture", "wz.graphics.CAnimatedTexture()"},
      {"wz.graphics.CImage", "wz.graphics.CImage('pic')"},
      {"wz.graphics.CImage", "GONEIMG"},
      {"wz.graphics.CRenderer.ResolutionsT", "LIST(2)"},
      {"wz.graphics.CRenderer.ResolutionsT.iterator", "LIST(2).begin()"},
      {"wz.graphics.CRenderer.ResolutionsT.const_reverse_iterator", "T.ConstModes().rbegin()"},
  };
  for (const auto& c : classes) {
    // The count must be above zero, otherwise a path that matches no method would pass without
    // having tested anything.
    EXPECT_GT(SweepHostileArguments(c.path, c.make, hostile), 0) << c.path;
    // Collecting after each class runs the finalisers of the objects the sweep left behind, so an
    // object that was damaged shows up here and not somewhere in the next class.
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
  }
  // The renderer's drawing and state calls, on the live renderer inside a scene.
  ASSERT_TRUE(Run("assert(R.BeginScene())"));
  // The methods are listed by hand. Those that would end the scene or take the display away, such
  // as EndScene and ReleaseDDraw, are not among them, since the calls that follow need the open
  // scene.
  for (const char* method : {"RenderLine", "RenderFilledPoly4", "RenderString", "RenderTexture", "RenderTextureBox",
                             "SetColor", "SetBlendMode", "ApplyMatrix", "SetClipPoly", "GetAvailableResolutions",
                             "CreateSurface", "CreateSurfaceCopy"}) {
    for (const std::string& value : hostile) {
      // The number of arguments varies too, so that both the count and the types get tested. One
      // to four arguments with one hostile position give 1 + 2 + 3 + 4 = 10 calls for each value;
      // with 9 values and 12 methods that is 1080 calls.
      for (int arity = 1; arity <= 4; ++arity) {
        for (int position = 0; position < arity; ++position) {
          std::string args;
          // Puts the hostile value at one position and 0 at the others. For nil with arity 3 and
          // position 1 the script becomes R.RenderLine(0, nil, 0).
          for (int i = 0; i < arity; ++i) args += (i ? ", " : "") + (i == position ? value : std::string("0"));
          const std::string code = std::string("R.") + method + "(" + args + ")";
          // Adds the exact script to a failure message, which would otherwise give just the line
          // in this loop.
          SCOPED_TRACE(code);
          // The result is ignored on purpose: a refusal and an accepted call are equally fine, and
          // what counts is the evaluation after it.
          Run(code);
          // Takes away the report that a refused call leaves, so that it is not held against a
          // later check.
          TakeReports();
          // Shows that the host still runs scripts after the call and gives a correct result.
          EXPECT_EQ(Eval("return 1 + 1"), "2");
        }
      }
    }
  }
  // Closes the scene that was opened before the loops. That it succeeds also shows that the scene
  // was still open after all those calls.
  ASSERT_TRUE(Run("assert(R.EndScene())"));
  // The colour's operators.
  for (const std::string& value : hostile) {
    // The hostile value stands on the right of a real colour. Comparison need not be refused: the
    // rows expect a colour compared with a FloatVector to be plain false.
    for (const std::string& code : {"return wz.graphics.Color() * " + value, "return wz.graphics.Color() == " + value}) {
      SCOPED_TRACE(code);
      Run(code);
      TakeReports();
      EXPECT_EQ(Eval("return 1 + 1"), "2");
    }
  }
  // The same scheme for free functions, up to three arguments because RenderRect takes a renderer,
  // a rectangle and a colour. GetLog takes none, so every call to it here has too many.
  for (const char* function : {"wz.graphics.RenderRect", "wz.graphics.LoadParticles", "wz.graphics.GetLog"}) {
    for (const std::string& value : hostile) {
      for (int arity = 1; arity <= 3; ++arity) {
        for (int position = 0; position < arity; ++position) {
          std::string args;
          for (int i = 0; i < arity; ++i) args += (i ? ", " : "") + (i == position ? value : std::string("0"));
          const std::string code = std::string(function) + "(" + args + ")";
          SCOPED_TRACE(code);
          Run(code);
          TakeReports();
          EXPECT_EQ(Eval("return 1 + 1"), "2");
        }
      }
    }
  }
}

// GetLog is the "lua" channel, the one wz.core and wz.lua give.
TEST_F(GraphicsTable, GetLogIsTheLuaChannel) {
  // One line goes through each of the two tables at the same level, with different texts so that
  // they can be told apart in the log.
  ASSERT_TRUE(Run("wz.graphics.GetLog().LogString(20, 'from graphics') wz.lua.GetLog().LogString(20, 'from lua')"));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"from graphics"));
  EXPECT_TRUE(log.Contains(L"lua", 20, L"from lua"));
  // Finding the text under "lua" would not rule out that it went to "core" as well, so that is
  // checked separately.
  EXPECT_FALSE(log.Contains(L"core", 20, L"from graphics"));
}

// The particle system forgets a removed texture as the image does.
TEST_F(GraphicsTable, ParticleSystemForgetsARemovedTexture) {
  // Declared after SetUp has built the application and destroyed before TearDown, so the timer it
  // was given comes from a time manager that exists for the particle system's whole life.
  wz::graphics::CParticleSystem particles(app->GetTimeManager().AttachTimer(L"particles", nullptr));
  // Uses spare, because the second half of the test still needs pic.
  ASSERT_TRUE(particles.SetTexture(L"spare"));
  // Without this the check for null after the removal would also hold if no texture had ever been
  // set.
  ASSERT_NE(particles.GetTexture(), nullptr);
  app->GetResourceManager()->RemoveTexture(L"spare");
  EXPECT_EQ(particles.GetTexture(), nullptr);
  // A copy of a texture is a new object: a reference to the original does not follow it.
  auto copy = std::make_unique<wz::graphics::CAnimatedTexture>(*app->GetResourceManager()->GetTexture(L"pic"));
  // The image gets the bare pointer and does not own the texture; copy remains the owner and frees
  // it below.
  wz::graphics::CImage image(copy.get());
  // Moves the contents out of the texture, not the unique_ptr. The emptied object stays at its
  // address, and moved is a second object beside it.
  wz::graphics::CAnimatedTexture moved = std::move(*copy);
  // The image refers to the object, not to its contents, so it still points to the emptied one and
  // has not switched to moved.
  EXPECT_EQ(image.GetTexture(), copy.get());
  // Destroys the object the image points to, this time without the resource manager being
  // involved.
  copy.reset();
  // The image has to notice the destruction by itself; a pointer kept as it was would now dangle
  // and fail this check.
  EXPECT_EQ(image.GetTexture(), nullptr);
  // The contents had been moved out beforehand, so destroying the source leaves the 8-pixel width
  // intact here.
  EXPECT_EQ(moved.GetWidth(), 8);
}

// RenderRect's lines: from each corner to the one before it.
TEST(RenderRectOutline, FromEachCornerToTheOneBefore) {
  using V = wz::misc::Vector<float>;
  // Each case pairs a rectangle, given as x, y, width, height, with its lines as start and end
  // points. For (10, 20, 30, 40) the corners run (10, 20), (40, 20), (40, 60), (10, 60), and the
  // first one connects back to the last. An empty rectangle still gives four lines, each a single
  // point. A negative width is not turned round: -5 + -10 puts the other side at x = -15.
  const struct {
    wz::misc::Rect<float> rect;
    std::vector<std::array<V, 2>> lines;
  } cases[] = {
      {{10, 20, 30, 40}, {{V(10, 20), V(10, 60)}, {V(40, 20), V(10, 20)}, {V(40, 60), V(40, 20)}, {V(10, 60), V(40, 60)}}},
      {{0, 0, 0, 0}, {{V(0, 0), V(0, 0)}, {V(0, 0), V(0, 0)}, {V(0, 0), V(0, 0)}, {V(0, 0), V(0, 0)}}},
      {{-5, 5, -10, 2}, {{V(-5, 5), V(-5, 7)}, {V(-15, 5), V(-5, 5)}, {V(-15, 7), V(-15, 5)}, {V(-5, 7), V(-15, 7)}}},
  };
  for (const auto& c : cases) {
    // Computes the points without a renderer, so this test needs neither the fixture nor a window.
    const auto outline = wz::graphics::RectOutline(c.rect);
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(outline.size(), c.lines.size());
    for (std::size_t i = 0; i < outline.size(); ++i) {
      // Start and end are compared separately, so a line with its ends swapped fails even if it
      // covers the same points. The x in the message identifies the case, as 10, 0 and -5 differ.
      EXPECT_EQ(outline[i][0], c.lines[i][0]) << c.rect.X << " line " << i;
      EXPECT_EQ(outline[i][1], c.lines[i][1]) << c.rect.X << " line " << i;
    }
  }
}

}  // namespace
}  // namespace wz::test
