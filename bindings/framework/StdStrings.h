#pragma once
// The declarations of std.string and std.wstring: the string classes with their container
// members, their text members and operators, the constant npos and their four iterator
// classes, as an unnamed namespace that the caller merges into "std".

namespace sbind {
class Namespace;
}

namespace wz::bindings {

sbind::Namespace* RegisterStringClass(const char* name);
sbind::Namespace* RegisterWStringClass(const char* name);

}  // namespace wz::bindings
