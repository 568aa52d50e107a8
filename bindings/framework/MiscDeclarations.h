#pragma once
// The class declarations of wz.misc, one building function each, for RegisterMiscBindings to
// put in the table's order.

namespace sbind {
class Namespace;
namespace impl {
class GenericClass;
}
}  // namespace sbind

namespace wz::bindings {

// Geometry.
sbind::impl::GenericClass& DeclareFloatVector();
sbind::impl::GenericClass& DeclareIntVector();
sbind::impl::GenericClass& DeclareFloatRect();
sbind::impl::GenericClass& DeclareIntRect();
sbind::impl::GenericClass& DeclarePoly4();
sbind::impl::GenericClass& DeclareFloatMatrix();
sbind::impl::GenericClass& DeclareLocation();
sbind::impl::GenericClass& DeclareBoolFloatPair();

// Framework objects.
sbind::impl::GenericClass& DeclareProxySettings();
sbind::impl::GenericClass& DeclareFileWatcher();
// The namespace "CFileWatcher" with FilesT, the list GetChangedFiles returns.
sbind::Namespace* DeclareFileWatcherLists();
sbind::impl::GenericClass& DeclareStringTable();
// The plain table "g_StringTable" with Instance.
sbind::Namespace* DeclareStringTableInstance();
sbind::impl::GenericClass& DeclareLocalString();
sbind::impl::GenericClass& DeclareRefCountedObj();
sbind::impl::GenericClass& DeclareXmlWriter();
sbind::impl::GenericClass& DeclareXmlElement();

// The namespace "anim": paths, clip objects and clips.
sbind::Namespace* DeclareAnim();

}  // namespace wz::bindings
