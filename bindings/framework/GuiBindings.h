#pragma once
// The table "wz.gui": GetLog, the justification constants, the insets records, the widget and
// window classes with their pointer classes, the child iterators and the date-time record Time.
// RegisterGuiBindings runs after "wz.lua" in RegisterFrameworkBindings.
//
// Guards the scripts cannot get around: a child iterator holds a reference on the widget whose
// children it walks and refuses Get and Next at the end; a pointer class is made only from an
// object a script holds (or nil), so it never keeps a temporary of the call.

namespace sbind {
class CHost;
}

namespace wz::bindings {

void RegisterGuiBindings(sbind::CHost& host);

}  // namespace wz::bindings
