#pragma once
// The base of every key state: a time in seconds, the begin-animation flag (blend towards the
// next key state during the span that starts here, or hold this one) and a location on a path.
// Key states are shared, reference-counted, by an animation, the copies of its object and the
// editors that show them. Kinds of objects derive their own key states with their own fields.
//
// Main thread only.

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

class CAnimatedObjectState : public wz::misc::CRefCountedObj {
 public:
  CAnimatedObjectState() = default;
  CAnimatedObjectState(const CAnimatedObjectState&) = default;
  CAnimatedObjectState& operator=(const CAnimatedObjectState&) = default;
  ~CAnimatedObjectState() override = default;

  // Nothing for null. The long form ("time", "begin_anim", "path_point", "path_coefficient") when
  // "time" is present, else the short form ("t", "ba", "pp", "pc"); absent attributes read as 0.
  virtual void Load(const wz::core::CSettingsGroup* element);
  // The short form into an element the caller has opened.
  virtual void Save(wz::misc::CXmlElement& element) const;
  // Time, flag and path location.
  virtual void CopyFrom(const CAnimatedObjectState& other);

  float GetTime() const { return m_Time; }
  void SetTime(float time) { m_Time = time; }
  bool IsBeginAnimation() const { return m_BeginAnimation; }
  void SetBeginAnimation(bool begin) { m_BeginAnimation = begin; }
  const CPathLocation& GetPathLocation() const { return m_PathLocation; }
  CPathLocation& GetPathLocation() { return m_PathLocation; }
  void SetPathLocation(const CPathLocation& location) { m_PathLocation = location; }

 private:
  float m_Time = 0.0f;
  bool m_BeginAnimation = false;
  CPathLocation m_PathLocation;
};

typedef boost::intrusive_ptr<CAnimatedObjectState> AnimatedObjectStatePtrT;

}  // namespace q5
