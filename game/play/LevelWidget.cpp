/*
 * Lets the mouse take hold of the level's lights, bricks and balls before the level itself gets to
 * see a press. A press looks for a light, then a brick, then a ball, and goes on to the level only
 * when none of them is held. What the press stores (object, mode, offset, velocity) is what the
 * move and release handlers work from, after they have passed their event to the level. Changes of
 * place and size are copied on to the level and the sound field, and drawing puts the level below
 * the widget's own content.
 */
#include "game/play/LevelWidget.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Poly.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/WidgetFactory.h"
#include "game/level/PositionalSound.h"
#include "game/objects/BallLight.h"
#include "game/play/Level.h"
#include "game/play/PointLight.h"

namespace q5 {

namespace {

// Carry keeps the object at a fixed offset from the cursor. Pull leaves it moving by itself: a
// brick gets an impulse toward the cursor, a ball a new direction.
enum GrabMode : int { GrabCarry = 0, GrabPull = 1 };

// The offsets are the object's centre minus the cursor at the press, so adding the cursor later
// gives the new centre: a brick at x 100 pressed at 90 stores 10, and a move to 95 puts it at 105.
struct GrabState {
  CLevelObjectPtrT light;
  CBrickPtrT brick;
  int brickMode = GrabCarry;
  wz::misc::Vector<float> brickOffset;
  CBallPtrT ball;
  int ballMode = GrabCarry;
  wz::misc::Vector<float> ballOffset;
  // The ball's velocity at the press; a carried ball is stopped, so the release has to restore its
  // motion from here.
  wz::misc::Vector<float> savedVelocity;
};

// Allocated once and never deleted, so no object reference is released by a static destructor
// while the program ends.
GrabState& Grabs() {
  static GrabState* const state = new GrabState();
  return *state;
}

// Compares the exact text, so "True" or "1" leaves grabbing off. It is read at each press, not
// cached.
bool GrabAllowed() {
  return wz::core::GetGameplaySettings().GetValue(L"allow_element_grab") == L"true";
}

// Takes the top left corner; callers that have a centre subtract half the size first.
bool Inside(const wz::misc::Vector<float>& topLeft, const wz::misc::Vector<float>& size,
            const wz::misc::Vector<int>& m) {
  return wz::misc::PointInQuad(
      wz::misc::Poly4FromRect(wz::misc::Rect<float>(topLeft.X, topLeft.Y, size.X, size.Y)), m.X, m.Y);
}

// Left, top inside; right, bottom outside.
bool InLightHandle(const wz::misc::Vector<float>& p, const wz::misc::Vector<int>& m) {
  // The handle is 6 units wide: a light at x 100 is hit by cursor positions 97 to 102, not by 103.
  const float x = static_cast<float>(m.X);
  const float y = static_cast<float>(m.Y);
  return x >= p.X - 3.0f && x < p.X + 3.0f && y >= p.Y - 3.0f && y < p.Y + 3.0f;
}

// Cuts toward zero (10.7 gives 10, -10.7 gives -10); the value must fit an int.
int Trunc(float v) { return static_cast<int>(v); }

wz::gui::CWidget* CreateLevelWidget() { return new CLevelWidget(); }

// The initialiser does the registering; the constructor names the constant only so that it counts
// as used.
const bool g_Registered = wz::gui::GetWidgetFactory().Register(L"q5_level_widget", &CreateLevelWidget);

}  // namespace

// Modes and offsets can stay as they are, since they are read only while the matching reference is
// set.
void DropLevelWidgetGrabs() {
  GrabState& grabs = Grabs();
  grabs.light.reset();
  grabs.brick.reset();
  grabs.ball.reset();
}

CLevelWidget::CLevelWidget()
    : wz::gui::CWidget(L"q5_level_widget", 0,
                       BroadcastOnKeyDown | BroadcastOnMouseMove | BroadcastOnMouseDown | BroadcastOnMouseUp) {
  (void)g_Registered;
}

// The held objects belong to the old level, so they are let go before the pointer changes.
void CLevelWidget::SetLevel(CLevel* level) {
  DropLevelWidgetGrabs();
  m_Level = level;
}

// The sound field follows the widget even when no level is set.
void CLevelWidget::UpdateRect() {
  const wz::misc::Vector<float>& at = GetOffset();
  const wz::misc::Vector<float>& size = GetSize();
  if (m_Level) m_Level->SetRect(at.X, at.Y, size.X, size.Y);
  CPositionalSound::Instance().SetFieldRect(wz::misc::Rect<float>(at.X, at.Y, size.X, size.Y));
}

// The base class must store the offset first, because UpdateRect reads it back through GetOffset.
void CLevelWidget::SetOffset(float x, float y) {
  CWidget::SetOffset(x, y);
  UpdateRect();
}

void CLevelWidget::SetSize(float width, float height) {
  CWidget::SetSize(width, height);
  UpdateRect();
}

bool CLevelWidget::OnKeyDown(int /*key*/, int /*keyFlags*/, int /*keyData*/, bool /*broadcast*/) { return false; }

// Within each kind the first hit in the level's list wins, also where objects overlap. The answer
// is true on every path, with or without a level.
bool CLevelWidget::OnMouseDown(const wz::misc::Vector<int>& m, int button, int /*keyFlags*/, bool /*broadcast*/) {
  GrabState& grabs = Grabs();
  if (GrabAllowed() && m_Level) {
    grabs.light.reset();
    for (const CLevelObjectPtrT& light : m_Level->GetLights()) {
      // The light a ball, capsule or gem carries sits on its carrier's middle and is put back
      // there every frame: a press on it would move nothing and the ball under it would be missed.
      if (light->IsDead() || dynamic_cast<const IBallLight*>(light.get()) || !InLightHandle(light->GetPos(), m))
        continue;
      grabs.light = light;
      break;
    }
    if (grabs.light) return true;

    // A live brick from an earlier press stays held when no brick lies under this one, so a second
    // button still acts on it: hold with the left, press the middle elsewhere, and the held brick
    // dies.
    if (grabs.brick && grabs.brick->IsDead()) grabs.brick.reset();
    for (const CBrickPtrT& brick : m_Level->GetBricks()) {
      float width = 0.0f, height = 0.0f;
      brick->GetSize(width, height);
      const wz::misc::Vector<float> p = brick->GetPos();
      // The box is centred on the brick and ignores its angle: 60 by 20 at (100, 50) starts at
      // (70, 40).
      if (!Inside(wz::misc::Vector<float>(p.X - width / 2.0f, p.Y - height / 2.0f),
                  wz::misc::Vector<float>(width, height), m))
        continue;
      grabs.brick = brick;
      grabs.brickMode = button == LeftButton ? GrabCarry : GrabPull;
      grabs.brickOffset = wz::misc::Vector<float>(p.X - static_cast<float>(m.X), p.Y - static_cast<float>(m.Y));
      break;
    }
    if (grabs.brick) {
      // The brick is only marked dead here; dropping the reference leaves the move handler nothing
      // to drag.
      if (button == MiddleButton) {
        grabs.brick->SetDead(true);
        grabs.brick.reset();
      }
      return true;
    }

    if (grabs.ball && grabs.ball->IsDead()) grabs.ball.reset();
    // The same press offered again (by hit test, then as a broadcast) keeps the first grab and the
    // motion it saved.
    if (grabs.ball) return true;
    for (const CBallPtrT& ball : m_Level->GetBalls()) {
      const float d = ball->GetDiameter();
      const wz::misc::Vector<float> p = ball->GetPos();
      if (!Inside(wz::misc::Vector<float>(p.X - d / 2.0f, p.Y - d / 2.0f), wz::misc::Vector<float>(d, d), m))
        continue;
      grabs.ball = ball;
      grabs.ballMode = button == LeftButton ? GrabCarry : GrabPull;
      grabs.ballOffset = wz::misc::Vector<float>(p.X - static_cast<float>(m.X), p.Y - static_cast<float>(m.Y));
      // Has to be read before the speed is set to 0, or the release would have no motion to give
      // back.
      grabs.savedVelocity = ball->GetVel();
      if (grabs.ballMode == GrabCarry) ball->SetSpeed(0.0f);
      break;
    }
    if (grabs.ball) return true;
  }
  // Reached only when grabbing is off or nothing is held, so the level never sees a press that
  // grabbed something.
  if (m_Level) m_Level->OnMouseDown(m, button);
  return true;
}

bool CLevelWidget::OnMouseMove(const wz::misc::Vector<int>& m, int /*keyFlags*/, bool /*broadcast*/) {
  if (m_Level) m_Level->OnMouseMove(m);
  GrabState& grabs = Grabs();
  if (grabs.light && grabs.light->IsDead()) grabs.light.reset();
  // No offset is kept for a light: its centre jumps to the cursor, which was at most 3 units away
  // on each axis.
  if (grabs.light) grabs.light->SetPosPair(wz::misc::Vector<float>(static_cast<float>(m.X), static_cast<float>(m.Y)));

  if (grabs.brick && !grabs.brick->IsDead()) {
    CPhysicsBody& body = grabs.brick->GetBody();
    const wz::misc::Vector<float> p = grabs.brick->GetPos();
    if (grabs.brickMode == GrabCarry) {
      // Without this a moving brick would keep its old velocity and spin and drift off between two
      // mouse moves.
      if (!body.HasFlag(CPhysicsBody::FlagStatic)) {
        body.SetVelocity(0.0f, 0.0f);
        body.SetAngularVelocity(0.0f);
      }
      grabs.brick->SetPos(grabs.brickOffset.X + static_cast<float>(m.X), grabs.brickOffset.Y + static_cast<float>(m.Y));
    } else {
      // The impulse grows with the distance, and each move event adds another: a brick at x 100.7
      // with the cursor at 130 gets 30.
      const wz::misc::Vector<float> impulse(static_cast<float>(m.X - Trunc(p.X)), static_cast<float>(m.Y - Trunc(p.Y)));
      // At the brick's own position: a pull moves the brick without spinning it.
      body.AddImpulseAtPos(impulse, p);
    }
  }

  if (grabs.ball && !grabs.ball->IsDead()) {
    const wz::misc::Vector<float> p = grabs.ball->GetPos();
    if (grabs.ballMode == GrabCarry) {
      grabs.ball->SetPos(grabs.ballOffset.X + static_cast<float>(m.X), grabs.ballOffset.Y + static_cast<float>(m.Y));
    } else {
      grabs.ball->SetDirection(static_cast<float>(m.X - Trunc(p.X + grabs.ballOffset.X)),
                               static_cast<float>(m.Y - Trunc(p.Y + grabs.ballOffset.Y)));
    }
  }
  return false;
}

// The release of any button ends every grab, whichever button began it.
bool CLevelWidget::OnMouseUp(const wz::misc::Vector<int>& m, int button, int /*keyFlags*/, bool /*broadcast*/) {
  if (m_Level) m_Level->OnMouseUp(m, button);
  GrabState& grabs = Grabs();
  grabs.light.reset();
  grabs.brick.reset();
  if (grabs.ball && !grabs.ball->IsDead() && grabs.ballMode == GrabCarry) {
    const wz::misc::Vector<float> v = grabs.savedVelocity;
    // A ball caught at velocity (3, 4) leaves with speed 5 in that same direction, however it was
    // carried. A pulled ball was never stopped, so it is skipped.
    grabs.ball->SetSpeed(std::sqrt(v.X * v.X + v.Y * v.Y));
    grabs.ball->SetDirection(v.X, v.Y);
  }
  grabs.ball.reset();
  return false;
}

bool CLevelWidget::OnDoubleClick(const wz::misc::Vector<int>& /*m*/, int /*keyFlags*/, bool /*broadcast*/) {
  if (m_Level) m_Level->RequestSkip();
  return true;
}

void CLevelWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  if (m_Level) {
    // Only the level draws unclipped; the flag must be cleared before the base class draws, or
    // that drawing would go unclipped too.
    renderer.SetClipDisabled(true);
    m_Level->DrawBackground(&renderer);
    m_Level->Render(&renderer);
    renderer.SetClipDisabled(false);
  }
  CWidget::DoDraw(renderer);
}

}  // namespace q5
