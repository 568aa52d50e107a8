#pragma once
// The path kind of a clip object: a Bezier path held by value, which the clip's other objects
// follow when snapped to it. This header holds what the other objects use of it, the path itself;
// the kind's look (its frame as position, outline and angle, its drawing) comes with the other
// clip object kinds.

#include "framework/anim/ClipObject.h"
#include "framework/anim/Path.h"

namespace wz::misc::anim {

class CPathObject : public CClipObject {
 public:
  // The path itself, changeable.
  CPath& GetPathData() { return m_PathData; }
  const CPath& GetPathData() const { return m_PathData; }

 protected:
  // An empty closed path with the unit frame, or a copy of `path`.
  CPathObject() = default;
  explicit CPathObject(const CPath& path) : m_PathData(path) {}
  CPathObject(const CPathObject& other) = default;

  CPath m_PathData;
};

}  // namespace wz::misc::anim
