#pragma once
// Lightning: CLightingDraw, a bolt drawn from one point to another as two rows of animated strip
// images tiled along the line, with particle systems at both ends and along it; the level effect
// that shows one bolt for 500 ms, and the timed "lighting_effect" that strikes from every ball
// to the top and/or to the farther side of the level and, a moment later, kills the bricks on
// those bolts. The chain lightning weapon draws its bolts with CLightingDraw too.
//
// Bolts, their particles and the draw effect run on unnamed children of "bonus_main_timer", so
// pausing that group freezes them; the strike's own clock hangs under the root timer. Main
// thread only.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "framework/core/Matrix.h"
#include "framework/core/Rect.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/TimerWrapper.h"
#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"
#include "game/effects/TimerEffect.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5 {

class CLevel;

class CLightingDraw : public wz::misc::CRefCountedObj {
 public:
  // (phase, factor): the animation phase of a strip and its length in image widths.
  using Strip = std::pair<float, float>;
  using StripRow = std::vector<Strip>;

  CLightingDraw(float startX, float startY, float endX, float endY);
  virtual ~CLightingDraw();

  // Moves the ends: new strips, the end systems moved, the path system stretched along the line.
  void SetPoints(const wz::misc::Vector<float>& start, const wz::misc::Vector<float>& end);
  // Steps the start, end and path systems.
  void UpdateParticles();
  // Both strip rows along the line, then the path, start and end particles.
  virtual void Draw(wz::graphics::CRenderer* renderer);
  // Copies of the three systems, emission stopped and static parts hidden, go to the level's
  // free particle systems at that layer, where they run out. Nothing without a level.
  void ReleaseParticles(CLevel* level, int layer);

  // Most strips in a row: at the shortest factor over 5,700 image widths, with the game's
  // 100-wide strip twice the longest bolt between positions in play (within 100,000 of 0).
  static constexpr std::size_t kMaxStrips = 8192;

  // Lays both rows out again for the current ends (random factors in 0.7 .. 1.4 image widths; a
  // rest too short to split ends the row as its last strip, and so does the rest once a row
  // holds kMaxStrips).
  void BuildStrips();

  const StripRow& GetRow(int index) const { return m_Rows[index == 0 ? 0 : 1]; }
  const wz::misc::Vector<float>& GetStart() const { return m_Start; }
  const wz::misc::Vector<float>& GetEnd() const { return m_End; }
  const wz::misc::Matrix<float>& GetOrientation() const { return m_Orientation; }
  const wz::misc::Rect<float>& GetImageRect() const { return m_ImageRect; }
  float GetLength() const;
  // The direction's angle from the x axis: acos of the cosine when -d.y > 0, else 6.283 minus it.
  float GetAngle() const;
  // 0 start, 1 end, 2 path.
  const CCompositeParticleSystem* GetSystem(int index) const;
  float GetTime() const;

  // The cached "lighting" constants (read while the width is below 0.1).
  static float GetEmitterWidth();
  static float GetHundredPixEmission();

 private:
  void PlacePathSystem();

  CCompositeParticleSystemPtrT m_Systems[3];
  StripRow m_Rows[2];
  wz::core::CTimerWrapper m_Timer;
  wz::graphics::CImage m_Image;
  wz::misc::Rect<float> m_ImageRect;
  wz::misc::Vector<float> m_Start;
  wz::misc::Vector<float> m_End;
  wz::misc::Vector<float> m_StripBegin{0.0f, 0.0f};
  wz::misc::Vector<float> m_StripEnd{100.0f, 0.0f};
  wz::misc::Matrix<float> m_Orientation;
  float m_MinFactor = 0.7f;
  float m_MaxFactor = 1.4f;
};

using CLightingDrawPtrT = boost::intrusive_ptr<CLightingDraw>;

// One bolt shown for 500 ms of its own clock (under "bonus_main_timer").
class CLightingDrawEffect : public CEffect {
 public:
  CLightingDrawEffect(float startX, float startY, float endX, float endY, const std::wstring& name);
  ~CLightingDrawEffect() override;

  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // The bolt's particles step; finished once more than 500 ms have passed.
  void Update() override;
  bool OnAttach() override;
  // The bolt's particles go to the owner level at layer 1000.
  void OnDetach() override;

  const CLightingDraw& GetBolt() const { return *m_Bolt; }
  float GetTime() const;

 private:
  float m_Lifetime = 500.0f;
  wz::core::CTimerWrapper m_Timer;
  CLightingDrawPtrT m_Bolt;
};

// "lighting_effect": bolts from every ball in play when attached; between "distruct_delay" and
// "time" every mortal brick on a bolt's band dies.
class CLightingEffect : public CTimerEffect {
 public:
  struct LightingLine {
    float fromX, fromY, toX, toY;
    int kind;  // 1 vertical, 2 horizontal
  };
  enum : int { DirectionVertical = 1, DirectionHorizontal = 2 };

  explicit CLightingEffect(const std::wstring& name);
  ~CLightingEffect() override;

  // "direction_flags", "distruct_radius", "time", "distruct_delay" when present; the band
  // half-width is 25; the clock starts at 0 and counts up.
  bool Load(const wz::core::CSettingsGroup& group) override;
  // Finished past "time"; after "distruct_delay" the bricks on the bands die.
  void Update() override;
  // The bolts' outlines while debug rendering is on.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // One line and one draw effect per ball and direction.
  bool OnAttach() override;

  // Whether a brick centred at q with that shape would be hit by the line at half-width r.
  static bool LineHits(const LightingLine& line, float r, const wz::misc::Vector<float>& q,
                       const class CBrick* brick);

  const std::vector<LightingLine>& GetLines() const { return m_Lines; }
  float GetRadius() const { return m_Radius; }
  float GetDistructRadius() const { return m_DistructRadius; }
  float GetDistructDelay() const { return m_DistructDelay; }
  float GetEndTime() const { return m_Time; }
  int GetDirectionFlags() const { return m_DirectionFlags; }
  float GetTime() const;

 private:
  float m_DistructDelay = 100.0f;
  float m_Time = 200.0f;
  float m_DistructRadius = 50.0f;
  float m_Radius = 25.0f;
  int m_DirectionFlags = 0;
  std::vector<LightingLine> m_Lines;
};

}  // namespace q5
