#pragma once
// The class declarations of wz.graphics, one building function each, for
// RegisterGraphicsBindings to put in the table's order.

namespace sbind {
class Namespace;
namespace impl {
class GenericClass;
}
}  // namespace sbind

namespace wz::bindings {

sbind::impl::GenericClass& DeclareColor();
sbind::impl::GenericClass& DeclareRenderer();
// The scope "CRenderer": Resolution, then ResolutionsT with its iterator classes.
sbind::Namespace* DeclareRendererScope();

sbind::impl::GenericClass& DeclareFont();
sbind::impl::GenericClass& DeclareSurface();
sbind::impl::GenericClass& DeclareTexture();
sbind::impl::GenericClass& DeclareAnimatedTexture();
sbind::impl::GenericClass& DeclareImage();

}  // namespace wz::bindings
