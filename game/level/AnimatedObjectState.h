#pragma once
// The base of every key state: a time in seconds, the begin-animation flag (blend towards the
// next key state during the span that starts here, or hold this one) and a location on a path.
// They are ref-counted because an animation, clones of its object and editors may all hold the
// same state. Kinds of objects derive their own key states with their own fields.
//
// Main thread only.

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/RefCountedObj.h"
#include "game/level/Path.h"

namespace wz::core {
class CSettingsGroup;
}
namespace wz::misc {
class CXmlElement;
}

namespace q5 {

namespace le {
class CControlState;
}

class CAnimatedObjectState : public wz::misc::CRefCountedObj {
 public:
  CAnimatedObjectState() = default;
  CAnimatedObjectState(const CAnimatedObjectState&) = default;
  CAnimatedObjectState& operator=(const CAnimatedObjectState& other);
  ~CAnimatedObjectState() override = default;

  // Nothing for null. Reads the long attribute names ("time", "begin_anim", "path_point",
  // "path_coefficient") if "time" exists, else the short ones ("t", "ba", "pp", "pc"); missing
  // ones give 0.
  virtual void Load(const wz::core::CSettingsGroup* element);
  // The short form into an element the caller has opened.
  virtual void Save(wz::misc::CXmlElement& element) const;
  // Time, flag and path location.
  virtual void CopyFrom(const CAnimatedObjectState& other);
  // The level objects' key state (with size and colour), or null: asked of every animated object
  // every frame, so cheaper than a cast.
  virtual const le::CControlState* AsControlState() const { return nullptr; }

  float GetTime() const { return m_Time; }
  void SetTime(float time) {
    m_Time = time;
    Changed();
  }
  bool IsBeginAnimation() const { return m_BeginAnimation; }
  void SetBeginAnimation(bool begin) {
    m_BeginAnimation = begin;
    Changed();
  }
  const CPathLocation& GetPathLocation() const { return m_PathLocation; }
  CPathLocation& GetPathLocation() { return m_PathLocation; }
  void SetPathLocation(const CPathLocation& location) { m_PathLocation = location; }

  // Counts every change of a key state's time, flag or kind's own values (set, loaded, copied
  // over) and of an animation's key-state list, in every object: a copy of key-state values kept
  // elsewhere is current while the count has not moved. (Path locations are not counted: a path
  // editor moves them in place.)
  static std::uint64_t GetChangeCount() { return s_Changes.load(std::memory_order_relaxed); }
  static void Changed() { s_Changes.fetch_add(1, std::memory_order_relaxed); }

 private:
  static std::atomic<std::uint64_t> s_Changes;

  float m_Time = 0.0f;
  bool m_BeginAnimation = false;
  CPathLocation m_PathLocation;
};

typedef boost::intrusive_ptr<CAnimatedObjectState> AnimatedObjectStatePtrT;

}  // namespace q5
