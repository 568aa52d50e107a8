// The resource classes of wz.graphics: fonts, surfaces, textures, animated textures and the
// drawable image.
#include "bindings/framework/GraphicsDeclarations.h"

#include "framework/core/SettingsGroup.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "script/sbind/Declare.h"

#include <cstdint>
#include <string>

namespace wz::bindings {

namespace {

using wz::graphics::CAnimatedTexture;
using wz::graphics::CFont;
using wz::graphics::CImage;
using wz::graphics::CRenderer;
using wz::graphics::CSurface;
using wz::graphics::CTexture;
using FR = wz::misc::Rect<float>;
using FM = wz::misc::Matrix<float>;

// The 32-bit pixel at texture point (x, y) as stored in its surface's buffer; 0 outside every
// piece or without a buffer.
unsigned TexturePixel(const CTexture* texture, int x, int y) { return texture->Pixel(x, y); }

// Uploads the buffers: changes what the texture shows, so a const texture refuses it.
void CommitBits(CTexture* texture) { texture->CommitBits(); }

}  // namespace

// No constructor is declared, so a script cannot make a font and works with one handed to it by
// other bindings. The four properties are given a getter and no setter, so they offer reading
// alone.
sbind::impl::GenericClass& DeclareFont() {
  return sbind::Class<CFont>("CFont")
      .Def("GetStringWidth", &CFont::GetStringWidth)
      .Property("PixHeight", &CFont::GetPixHeight)
      .Property("SpaceWidth", &CFont::GetSpaceWidth)
      .Property("LineSpacing", &CFont::GetLineSpacing)
      .Property("Texture", &CFont::GetTexture);
}

// The pixel formats are bound as constants of the class, beside the queries. As with the font, no
// constructor is declared, and none of the bound methods is a setter.
sbind::impl::GenericClass& DeclareSurface() {
  return sbind::Class<CSurface>("CSurface")
      .Enum("PF_R5G6B5", CSurface::PF_R5G6B5)
      .Enum("PF_A1R5G5B5", CSurface::PF_A1R5G5B5)
      .Enum("PF_A4R4G4B4", CSurface::PF_A4R4G4B4)
      .Enum("PF_A8R8G8B8", CSurface::PF_A8R8G8B8)
      .Enum("PF_X8R8G8B8", CSurface::PF_X8R8G8B8)
      .Def("IsValid", &CSurface::IsValid)
      .Def("GetWidth", &CSurface::GetWidth)
      .Def("GetHeight", &CSurface::GetHeight);
}

// A script can make an empty texture. Pixel and CommitBits go through the free functions above
// instead of member pointers, because the parameter type decides who may call them: TexturePixel
// takes a const texture, CommitBits a non-const one. Keep that difference when changing either
// signature. Pixel has something to read only while a buffer exists, so calls to it belong before
// DropBuffer.
sbind::impl::GenericClass& DeclareTexture() {
  return sbind::Class<CTexture>("CTexture")
      .Ctor<>()
      .Def("CreateBuffer", &CTexture::CreateBuffer)
      .Def("LoadBuffer", &CTexture::LoadBuffer)
      .Def("DropBuffer", &CTexture::DropBuffer)
      .Def("Pixel", &TexturePixel)
      .Def("CommitBits", &CommitBits)
      .Def("GetRect", &CTexture::GetRect);
}

// AnimTime is the one property among these classes with both a getter and a setter, so a script
// may assign to it. The other values are bound as plain methods.
sbind::impl::GenericClass& DeclareAnimatedTexture() {
  return sbind::Class<CAnimatedTexture>("CAnimatedTexture")
      .Ctor<>()
      .Def("GetTexture", &CAnimatedTexture::GetTexture)
      .Def("GetFrameTime", &CAnimatedTexture::GetFrameTime)
      .Def("GetWidth", &CAnimatedTexture::GetWidth)
      .Def("GetHeight", &CAnimatedTexture::GetHeight)
      .Def("IsAnimated", &CAnimatedTexture::IsAnimated)
      .Property("AnimTime", &CAnimatedTexture::GetAnimTime, &CAnimatedTexture::SetAnimTime);
}

// Draw, DrawTransformed and SetTexture are overloaded in CImage, so a bare &CImage::Draw would not
// tell the compiler which one is meant. Each alias spells out one exact signature, and the
// static_cast below uses it to pick the overload. The four drawing aliases end in const and so
// suit a const image; the two SetTexture aliases do not.
sbind::impl::GenericClass& DeclareImage() {
  using SetById = void (CImage::*)(const std::wstring&, bool);
  using SetByTexture = void (CImage::*)(const CAnimatedTexture*, bool);
  using DrawPlain = void (CImage::*)(CRenderer*) const;
  using DrawInto = void (CImage::*)(CRenderer*, const FR&) const;
  using DrawMatrix = void (CImage::*)(CRenderer*, const FM&) const;
  using DrawIntoMatrix = void (CImage::*)(CRenderer*, const FR&, const FM&) const;
  // Overloads share one script name by repeating Def with that name. Both forms of SetTexture end
  // in a bool, so the first argument alone tells them apart: a string id or an animated texture.
  // The two constructors differ in the same way, and neither takes zero arguments. The methods
  // bound without a cast rely on having a single signature; giving one of them an overload in
  // CImage stops this chain from compiling until a cast is added here.
  return sbind::Class<CImage>("CImage")
      .Enum("FlagBoxImage", CImage::FlagBoxImage)
      .Enum("FlagIntDest", CImage::FlagIntDest)
      .Ctor<const std::wstring&>()
      .Ctor<const CAnimatedTexture*>()
      .Def("Load", &CImage::Load)
      .Def("Init", &CImage::Init)
      .Def("SetTexture", static_cast<SetByTexture>(&CImage::SetTexture))
      .Def("SetTexture", static_cast<SetById>(&CImage::SetTexture))
      .Def("GetTexture", &CImage::GetTexture)
      .Def("GetTextureSize", &CImage::GetTextureSize)
      .Def("Draw", static_cast<DrawPlain>(&CImage::Draw))
      .Def("Draw", static_cast<DrawInto>(&CImage::Draw))
      .Def("DrawTransformed", static_cast<DrawMatrix>(&CImage::DrawTransformed))
      .Def("DrawTransformed", static_cast<DrawIntoMatrix>(&CImage::DrawTransformed))
      .Def("SetRect", &CImage::SetRect)
      .Def("GetRect", &CImage::GetRect)
      .Def("SetSourceRect", &CImage::SetSourceRect)
      .Def("GetSourceRect", &CImage::GetSourceRect)
      .Def("SetTransformationMatrix", &CImage::SetTransformationMatrix)
      .Def("GetTransformationMatrix", &CImage::GetTransformationMatrix)
      .Def("SetScale", &CImage::SetScale)
      .Def("GetScale", &CImage::GetScale)
      .Def("SetColor", &CImage::SetColor)
      .Def("GetColor", &CImage::GetColor)
      .Def("SetFlags", &CImage::SetFlags)
      .Def("GetFlags", &CImage::GetFlags)
      .Def("IsAnimated", &CImage::IsAnimated)
      .Def("GetFrameCount", &CImage::GetFrameCount)
      .Def("PauseAnimation", &CImage::PauseAnimation)
      .Def("SetAnimationK", &CImage::SetAnimationK)
      .Def("GetAnimationK", &CImage::GetAnimationK)
      .Def("SetFrame", &CImage::SetFrame)
      .Def("SetTime", &CImage::SetTime)
      .Def("GetTime", &CImage::GetTime);
}

}  // namespace wz::bindings
