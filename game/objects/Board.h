#pragma once
// The player's paddle. It tracks the mouse across the level (sounding at the edges) and returns
// each ball hitting its top at an angle set purely by the contact point: its body is a trigger
// box in collision group 5, so physics reflects nothing. It dips on impact and has five sizes,
// animating between neighbours. Drawing uses a middle piece between two ends, each with a lower
// and an upper image; the flames and central particles are inherited from
// CBoardParticleSystems.
//
// Board effects are listed twice: in the effect list (updates, drawing, attach) and in a typed
// list the board walks to hand them mouse, ball-hit and level-end events; finished ones leave the
// typed list before each mouse and ball event.
//
// Sizes and the dip run on an unnamed child of "bonus_main_timer". Held by intrusive pointers,
// the level holds the board it plays with. Main thread only; OnBallCollision and the bounce run
// inside the physics fetch.

#include <list>
#include <vector>

#include "framework/core/TimerWrapper.h"
#include "framework/graphics/Image.h"
#include "game/objects/BoardEffect.h"
#include "game/level/LevelObject.h"
#include "game/level/PhysicsBody.h"
#include "game/objects/BoardParticleSystems.h"

namespace wz::core {
class CSettingsGroup;
}

namespace q5 {

class CBall;

class CBoard : public CLevelObject, public CBoardParticleSystems {
 public:
  static constexpr int kSizeCount = 5;

  // One of the five sizes: the middle images (their animation is the transition from the
  // previous size into this one), the middle's width, the length of the transition to the next
  // larger size and the number of frames of that transition.
  struct State {
    wz::graphics::CImage image;
    wz::graphics::CImage topImage;
    float width = 0.0f;
    float delay = 0.0f;
    unsigned frameCount = 0;
  };

  // Layer 205, a trigger box 50 x 50 in group 5 at (512, rest height), the constants of "board".
  // The creator loads the template and sets the level afterwards.
  explicit CBoard(CLevel* level = nullptr);
  ~CBoard() override;

  const char* GetTypeKey() const override;
  // Size transitions, width and body, dip, then the flames.
  void Update() override;
  void Draw(wz::graphics::CRenderer* renderer) override;
  // The six images' shadows through the level's light, where Draw puts the images.
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  // The current picture, or its shadow, as if the board stood at (x, y) pressed down by `dip`,
  // in the renderer's present colour (a second paddle drawn from this board's look).
  void DrawAt(wz::graphics::CRenderer* renderer, float x, float y, float dip);
  void DrawShadowAt(wz::graphics::CRenderer* renderer, float x, float y, float dip);

  // Loads the "board_template" element: side pieces, surface profile, the five states and the
  // start size, settled. Without an element the defaults load (no images, widths 0, "medium")
  // and the result is false.
  bool LoadTemplate(const wz::core::CSettingsGroup* element);

  // The position field: the centre of the board.
  wz::misc::Vector<float> GetPos() const override { return m_Position; }
  // Stores the position and moves the body there.
  void SetPos(float x, float y);
  // The body's current size.
  wz::misc::Vector<float> GetSize() const { return m_Body.GetSize(); }
  void SetBodySize(const wz::misc::Vector<float>& size) { m_Body.Resize(size); }
  // The current depth below the rest height.
  float GetDip() const { return m_Dip; }
  void SetSideMargin(float margin) { m_SideMargin = margin; }
  float GetSideMargin() const { return m_SideMargin; }
  // The vertical offset of the top surface at r (-1 the left end, 1 the right end).
  float GetSurfaceOffset(float r) const;
  // The target size 0..4 (other values are clamped); with resizeNow the body takes that size's
  // width at once. A shrink starts at the end of the transition into the current size.
  void SetSizeState(int index, bool resizeNow);
  // Maps the mouse onto the level's width: the board's centre covers [half, width - half], half
  // being half the body's width plus the side margin; reaching a side plays its sound once.
  void MoveToMouse(const wz::misc::Vector<int>& mouse);

  // The unit direction a ball leaves in: straight up at the centre, "min_angle" degrees above
  // the horizontal at the right end (and beyond), 180 - "min_angle" at the left end.
  wz::misc::Vector<float> GetBounceDirection(const wz::misc::Vector<float>& ballPosition,
                                             const wz::misc::Vector<float>& boardPosition) const;
  // A ball hit the board: the board effects' hooks, the ball sound, the dip starts falling.
  virtual void OnBallCollision(CBall* ball);

  // Into the effect list by order, then the typed list; false (nothing listed) when refused.
  bool AddBoardEffect(const CBoardEffectPtrT& effect);
  const std::list<CBoardEffectPtrT>& GetBoardEffects() const { return m_BoardEffects; }
  // The level's mouse: MoveToMouse first, then each board effect's hook.
  void OnMouseMove(const wz::misc::Vector<int>& position);
  virtual void OnMouseDown(const wz::misc::Vector<int>& position);
  void OnMouseUp(const wz::misc::Vector<int>& position);
  // The level is won: each board effect hears of it, finished ones included.
  virtual void OnLevelFinished();

  // The drawing alpha, kept within 0..255 (scripts may pass anything; NaN is opaque).
  void SetAlpha(float alpha);
  float GetAlpha() const { return m_Alpha; }
  // True: the physics scene ignores the board against balls, boards, bonuses and gems, so nothing
  // enters its trigger; false removes those rules.
  void SetIgnorePhysObjects(bool ignore);

  CPhysicsBody& GetBody() { return m_Body; }
  const CPhysicsBody& GetBody() const { return m_Body; }
  int GetCurrentState() const { return m_CurrentState; }
  int GetTargetState() const { return m_TargetState; }
  float GetTransitionTime() const { return m_TransitionTime; }
  float GetCurrentWidth() const { return m_CurrentWidth; }
  float GetRestHeight() const { return m_RestHeight; }
  int GetDipPhase() const { return m_DipPhase; }
  // The dip's depth and speeds (units per ms), as read from the constants.
  float GetMaxDip() const { return m_MaxDip; }
  float GetDipDownSpeed() const { return m_DownSpeed; }
  float GetDipUpSpeed() const { return m_UpSpeed; }
  float GetLeftSideWidth() const { return m_LeftSideWidth; }
  float GetRightSideWidth() const { return m_RightSideWidth; }
  const State& GetState(int index) const { return m_States[index]; }
  // Entry i: (width of state i + both side widths, 40).
  const std::vector<wz::misc::Vector<float>>& GetBodySizes() const { return m_BodySizes; }
  const std::vector<wz::misc::Vector<float>>& GetOffsetPoints() const { return m_OffsetPoints; }
  wz::core::CTimer* GetTimer() { return m_Timer.Get(); }

  // "tiny", "small", "medium", "big", "giant"; null outside 0..4.
  static const wchar_t* GetSizeName(int index);

 private:
  void UpdateSize(float dt);
  void UpdateWidthAndBody();
  void UpdateDip(float dt);
  void DropFinishedBoardEffects();
  // The middle's state to draw and the time its images show.
  State& PrepareMiddle();
  // The six images at their places for a board at (x, y) with that dip, or their shadows.
  void DrawParts(wz::graphics::CRenderer* renderer, float x, float y, float dip, bool shadow);
  void DrawPart(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image, float x, float y, bool shadow);

  CPhysicsBody m_Body;
  wz::misc::Vector<float> m_Position;
  int m_TargetState = 2;
  std::list<CBoardEffectPtrT> m_BoardEffects;
  std::vector<wz::misc::Vector<float>> m_OffsetPoints;
  wz::core::CTimerWrapper m_Timer;
  wz::graphics::CImage m_LeftImage;
  wz::graphics::CImage m_RightImage;
  wz::graphics::CImage m_LeftTopImage;
  wz::graphics::CImage m_RightTopImage;
  float m_LeftSideWidth = 0.0f;
  float m_RightSideWidth = 0.0f;
  State m_States[kSizeCount];
  int m_CurrentState = 0;
  float m_TransitionTime = 0.0f;
  float m_CurrentWidth = 0.0f;
  float m_Alpha = 255.0f;
  float m_RestHeight = 700.0f;
  float m_MaxDip = 20.0f;
  float m_DownSpeed = 0.05f;
  float m_UpSpeed = 0.03f;
  float m_Dip = 0.0f;
  int m_DipPhase = 0;
  float m_SideMargin = 0.0f;
  float m_TopHeight = 13.0f;
  float m_LowerHeight = 27.0f;
  float m_CommonOffset = 0.0f;
  // Each board its own table, so one template's sizes never reach another board.
  std::vector<wz::misc::Vector<float>> m_BodySizes;
};

using CBoardPtrT = boost::intrusive_ptr<CBoard>;

}  // namespace q5
