#pragma once
// Ball catcher: a sticky board. Up to "ball_slots_count" balls stick at their landing spot and
// travel with the board; pressing the left button launches them all at the board's bounce angle,
// and nothing sticks while it is held. A catcher picture sits at both ends of the board. It ends a
// balls magnet on the board when it arrives; a second catcher of the same name adds its slots (or
// revives one ended this frame) instead of staying. Leaving the board lets every held ball go.
//
// Held by intrusive pointers; made by the effects factory ("ball_catcher_effect"). Main thread
// only; OnBallHitBoard runs inside the physics fetch.

#include <list>
#include <string>

#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/objects/Ball.h"
#include "game/objects/BoardEffect.h"

namespace q5 {

class CBallCatcherEffect : public CBoardEffect {
 public:
  // One held ball: where along the board it sits (-1 the left end, 1 the right end), the
  // board's surface offset there (not below 0), and whether an update has settled it yet.
  struct CaughtBall {
    bool settled = false;
    float relative = 0.0f;
    CBallPtrT ball;
    float surfaceOffset = 0.0f;
  };

  // Order 200.
  explicit CBallCatcherEffect(const std::wstring& name = std::wstring());
  ~CBallCatcherEffect() override;

  // The picture and its offset, "ball_slots_count" (at least 1), "sound", then the icon and name.
  bool Load(const wz::core::CSettingsGroup& element) override;
  // The catcher pictures at the board's ends.
  void PostDraw1(wz::graphics::CRenderer* renderer) override;
  // Releases while the button is down, settles new catches, places the held balls.
  void Update() override;
  // Ends a balls magnet; merges into a catcher of the same name (refused).
  bool OnAttach() override;
  // Lets every held ball go, then hides the icon.
  void OnDetach() override;
  void OnMouseMove(const wz::misc::Vector<int>& position) override;
  void OnMouseUp(const wz::misc::Vector<int>& position) override;
  void OnMouseDown(const wz::misc::Vector<int>& position) override;
  void OnBallHitBoard(CBall* ball) override;

  int GetSlotCount() const { return m_SlotCount; }
  const std::list<CaughtBall>& GetCaughtBalls() const { return m_Caught; }
  bool IsButtonHeld() const { return m_ButtonHeld; }
  const wz::graphics::CImage& GetCatcherImage() const { return m_CatcherImage; }

 private:
  void PlaceCaughtBalls();
  void ReleaseCaughtBalls();

  int m_SlotCount = 1;
  std::list<CaughtBall> m_Caught;
  bool m_ButtonHeld = false;
  wz::graphics::CImage m_CatcherImage;
  wz::misc::Vector<float> m_CatcherImageOffset;
  bool m_IconShown = false;
  std::wstring m_Sound;
};

}  // namespace q5
