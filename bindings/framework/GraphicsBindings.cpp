// The table "wz.graphics": the colour record and the renderer with its display modes, then the
// registration in the table's declaration order.
#include "bindings/framework/GraphicsBindings.h"

#include "bindings/framework/CoreBindings.h"
#include "bindings/framework/GraphicsDeclarations.h"
#include "framework/base/Color.h"
#include "framework/core/Geometry.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/ParticleSystem.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "script/sbind/Declare.h"
#include "script/sbind/Sequences.h"

#include <cstdint>
#include <string>

namespace wz::bindings {

namespace {

using wz::graphics::CFont;
using wz::graphics::Color;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using FV = wz::misc::Vector<float>;
using FR = wz::misc::Rect<float>;
using IR = wz::misc::Rect<int>;
using P4 = wz::misc::Poly<4>;
using Resolution = CRenderer::Resolution;
using ResolutionsT = CRenderer::ResolutionsT;

// ---------------------------------------------------------------------------------------------
// Colour

// The low 32 bits of the number, as 0xAARRGGBB.
Color FromArgb(unsigned long argb) { return Color::FromPacked(static_cast<std::uint32_t>(argb)); }
// No alpha is passed, so it is whatever the three-channel constructor sets. A script that needs a
// certain alpha uses the four-argument form.
Color FromRgb(int red, int green, int blue) { return Color(red, green, blue); }
// Alpha comes first, in the order of the packed form 0xAARRGGBB, so FromAlphaRgb(128, 255, 0, 0)
// is a half-transparent red.
Color FromAlphaRgb(int alpha, int red, int green, int blue) {
  Color c;
  c.SetARGB(alpha, red, green, blue);
  return c;
}

// Each channel the truncated product over 255, then kept within 0..255.
Color Product(const Color* a, const Color& b) {
  // Works on a copy, so neither operand changes. Two channels of 128 give 128 * 128 / 255 = 64,
  // and a channel of 255 leaves the other one as it is.
  Color c = *a;
  c.Modulate(b);
  return c;
}

// The channels shifted and or-ed unmasked, so channels outside 0..255 overlap their neighbours.
std::uint32_t PackUnmasked(const Color& c) {
  // Each channel is made unsigned before the shift, so a high alpha does not run into a sign bit.
  // Alpha 255, red 16, green 32, blue 48 gives 0xFF102030. A green of 256 shifts to 0x10000, which
  // is the lowest bit of red.
  return static_cast<std::uint32_t>(c.a) << 24 | static_cast<std::uint32_t>(c.r) << 16 |
         static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b);
}
// Colours are equal when their packed values are. As a result, red 0 with green 256 equals red 1
// with green 0 when alpha and blue match, although the channels differ.
bool PackedEqual(const Color* a, const Color& b) { return PackUnmasked(*a) == PackUnmasked(b); }

// ---------------------------------------------------------------------------------------------
// Renderer. Drawing fills the renderer's vertex batch and leaves its states alone, so a const
// renderer draws; everything that changes a state, a scene or a surface needs a non-const one.

CRenderer* Drawing(const CRenderer* renderer) { return const_cast<CRenderer*>(renderer); }

// Scripts pass unsigned sizes while the renderer takes int, so both values must fit in an int.
bool InitWindow(CRenderer* renderer, bool fullscreen, bool bpp32, unsigned width, unsigned height) {
  return renderer->InitWindow(fullscreen, bpp32, static_cast<int>(width), static_cast<int>(height));
}
// The const_cast lets a script copy from a read-only surface. The renderer itself must be
// non-const, because this call changes the surface given as copy.
bool CreateSurfaceCopy(CRenderer* renderer, const CSurface& source, CSurface& copy) {
  return renderer->CreateSurfaceCopy(const_cast<CSurface&>(source), copy);
}
// Like the other drawing functions below, it takes a const renderer and goes through Drawing to
// reach the non-const member. A function that changes renderer state must not be bound this way,
// or a read-only renderer could be altered.
void RenderLine(const CRenderer* renderer, const FV& from, const FV& to, const Color& color) {
  Drawing(renderer)->RenderLine(from, to, color);
}
void RenderFilledPoly4(const CRenderer* renderer, const P4& poly, const Color& color) {
  Drawing(renderer)->RenderFilledPoly4(poly, color);
}
// Every argument is forwarded in order, including the one named unused, so a script has to supply
// it to keep the colours in their places.
void RenderString(const CRenderer* renderer, const CFont* font, const std::wstring& text, float x, float y,
                  int horizontal, int vertical, float unused, const Color& color, const Color& secondColor) {
  Drawing(renderer)->RenderString(font, text, x, y, horizontal, vertical, unused, color, secondColor);
}
void RenderTextureAt(const CRenderer* renderer, const CTexture* texture, float x, float y, const Color& color) {
  Drawing(renderer)->RenderTexture(texture, x, y, color);
}
// Bound under the same script name as RenderTextureAt. The two are told apart by their arguments:
// a position, or a destination rectangle together with a source rectangle.
void RenderTextureInto(const CRenderer* renderer, const CTexture* texture, const FR& destination, const IR& source,
                       const Color& color) {
  Drawing(renderer)->RenderTexture(texture, destination, source, color);
}
void RenderTextureBox(const CRenderer* renderer, const CTexture* texture, const FR& destination, const IR& source,
                      const Color& color) {
  Drawing(renderer)->RenderTextureBox(texture, destination, source, color);
}

}  // namespace

// FactoryCtor is a free function that takes the class, so the class is held in a variable before
// the chain continues. The constructors differ by argument count (none, one, three or four), and
// the single-argument ones by number or colour.
sbind::impl::GenericClass& DeclareColor() {
  auto& cls = sbind::Class<Color>("Color");
  cls.Ctor<>();
  sbind::FactoryCtor<&FromArgb>(cls);
  sbind::FactoryCtor<&FromRgb>(cls);
  sbind::FactoryCtor<&FromAlphaRgb>(cls);
  return cls.ExplicitCtor<const Color&>()
      .Operator(sbind::kOpMul, &Product)
      .Member("Red", &Color::r)
      .Member("Green", &Color::g)
      .Member("Blue", &Color::b)
      .Member("Alpha", &Color::a)
      .Operator(sbind::kOpEq, &PackedEqual);
}

// The drawing calls and the two with adapted arguments, InitWindow and CreateSurfaceCopy, are
// bound through the helpers above; the rest are members bound directly, so their own constness
// decides whether a read-only renderer may call them.
sbind::impl::GenericClass& DeclareRenderer() {
  return sbind::Class<CRenderer>("CRenderer")
      .Enum("BlendNormal", CRenderer::BlendNormal)
      .Enum("BlendAdditive", CRenderer::BlendAdditive)
      .Def("InitWindow", &InitWindow)
      .Def("UpdateWindowInfo", &CRenderer::UpdateWindowInfo)
      .Def("InitDDraw", &CRenderer::InitDDraw)
      .Def("ReleaseDDraw", &CRenderer::ReleaseDDraw)
      .Def("SetSourceResolution", &CRenderer::SetSourceResolution)
      .Def("GetSourceResolution", &CRenderer::GetSourceResolution)
      .Def("CreateSurface", &CRenderer::CreateSurface)
      .Def("CreateSurfaceCopy", &CreateSurfaceCopy)
      .Def("RenderLine", &RenderLine)
      .Def("RenderFilledPoly4", &RenderFilledPoly4)
      .Def("RenderString", &RenderString)
      .Def("RenderTexture", &RenderTextureAt)
      .Def("RenderTexture", &RenderTextureInto)
      .Def("RenderTextureBox", &RenderTextureBox)
      .Def("BeginScene", &CRenderer::BeginScene)
      .Def("EndScene", &CRenderer::EndScene)
      .Def("SetBlendMode", &CRenderer::SetBlendMode)
      .Def("SetColor", &CRenderer::SetColor)
      .Def("GetColor", &CRenderer::GetColor)
      .Def("ApplyMatrix", &CRenderer::ApplyMatrix)
      .Def("GetMatrix", &CRenderer::GetMatrix)
      .Def("SetClipPoly", &CRenderer::SetClipPoly)
      .Def("PushState", &CRenderer::PushState)
      .Def("PopState", &CRenderer::PopState)
      .Def("GetWidth", &CRenderer::GetWidth)
      .Def("GetHeight", &CRenderer::GetHeight)
      .Def("Is32BPP", &CRenderer::Is32BPP)
      .Def("IsFullscreen", &CRenderer::IsFullscreen)
      .Def("GetActiveRect", &CRenderer::GetActiveRect)
      .Def("GetScale", &CRenderer::GetScale)
      .Def("GetAvailableResolutions", &CRenderer::GetAvailableResolutions);
}

// The namespace has the same name as the CRenderer class. Merging it into the table puts
// Resolution and ResolutionsT under the name that scripts already use for the renderer.
sbind::Namespace* DeclareRendererScope() {
  auto* scope = sbind::CreateNamespace("CRenderer");
  scope->AddClass(sbind::Class<Resolution>("Resolution")
                      .Member("Width", &Resolution::Width)
                      .Member("Height", &Resolution::Height)
                      .Member("Bpp32", &Resolution::Bpp32));
  // Built from the inside out: the container is declared, gets its list members, and is then
  // expanded into its sequence classes, which are merged into this scope.
  scope->Merge(sbind::SequenceClasses<ResolutionsT>(
      sbind::AddListMembers(sbind::DeclareSTLContainer<ResolutionsT>("ResolutionsT"))));
  return scope;
}

// Builds the table in one chain. The CRenderer class is added before the scope of the same name is
// merged, and GetLog is the function that wz.core binds too.
void RegisterGraphicsBindings(sbind::CHost& host) {
  auto* graphics = sbind::CreateNamespace("graphics");
  graphics->AddFunction(sbind::NewFunctionClass("GetLog", &ScriptLog))
      ->AddFunction(sbind::NewFunctionClass("RenderRect", &wz::graphics::RenderRect))
      ->AddClass(DeclareColor())
      ->AddClass(DeclareFont())
      ->AddClass(DeclareRenderer())
      ->Merge(DeclareRendererScope())
      ->AddClass(DeclareSurface())
      ->AddClass(DeclareTexture())
      ->AddClass(DeclareAnimatedTexture())
      ->AddClass(DeclareImage())
      ->AddFunction(sbind::NewFunctionClass("LoadParticles", &wz::graphics::LoadParticles));
  // The table is placed in a new "wz" namespace, just as wz.core does it, so each table can be
  // registered by itself under the shared name.
  host.Register(sbind::CreateNamespace("wz")->Merge(graphics));
}

}  // namespace wz::bindings
