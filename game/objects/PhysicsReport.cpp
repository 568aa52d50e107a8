/*
 * Turns the physics scene's reports about pairs of bodies into game events. Solid contacts come in
 * through OnContact and overlaps through OnTrigger; both sort the pair by the owners' type keys
 * before they cast the owners. A bounce is computed here and set on the ball before the objects'
 * own handlers run. m_Bounced carries state from one report to the next within a fetch, until a
 * deferred call empties it.
 */
#include "game/objects/PhysicsReport.h"

#include <cmath>
#include <memory>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "game/level/PhysicsBody.h"
#include "game/level/PhysicsManager.h"
#include "game/level/PositionalSound.h"
#include "game/level/TriggerObject.h"
#include "game/objects/Ball.h"
#include "game/objects/Board.h"
#include "game/objects/Bonus.h"
#include "game/objects/Brick.h"

using wz::misc::Vector;

namespace q5::physics {

namespace {

const char* KindOf(const CPhysicsBody* body) {
  return body && body->GetOwner() ? body->GetOwner()->GetTypeKey() : nullptr;
}

// Keys are compared by address, not by text, so a kind must hand out the same pointer each time.
bool Is(const CPhysicsBody* body, const char* key) { return KindOf(body) == key; }

std::wstring CollisionSound(const wchar_t* name) {
  return wz::core::GetConstants().GetChild(L"collisions").GetChild(L"sounds").GetValue(name);
}

// Empties the report's record of bounced balls once the fetch is over, or when the scene goes
// with the call unrun.
class ForgetBounces : public CPhysicsManager::IDeferredCall {
 public:
  // Both ways of emptying are needed: a record left full would keep refusing its pairs, and as its
  // size would not come back to 1, no new call would be queued.
  explicit ForgetBounces(std::set<std::pair<const CBoard*, const CBall*>>* bounced) : m_Bounced(bounced) {}
  ~ForgetBounces() override { m_Bounced->clear(); }
  void Run() override { m_Bounced->clear(); }

 private:
  std::set<std::pair<const CBoard*, const CBall*>>* m_Bounced;
};

}  // namespace

// n must have unit length and point towards the mover. With v = (3, 4) and n = (0, -1), vn is -4
// and r is (3, -4); turning r keeps its length, so the speed of 5 is unchanged.
bool ReflectWithDeviation(const Vector<float>& v, const Vector<float>& n, float maxAngle, Vector<float>& out) {
  const float vn = v.Dot(n);
  const float length = std::sqrt(v.ModSqr());
  // The quotient is the cosine between v and n: above 0.0001 the mover is already leaving and v is
  // handed back as it is. A zero v skips the division.
  if (length > 0.0f && vn / length > 0.0001f) {
    out = v;
    return false;
  }
  const Vector<float> r = v - n * (2.0f * vn);
  // The sign turns r away from the normal: r = (3, -4) and n = (0, -1) give -3, so the sign is -1
  // and a small turn makes X larger.
  const float sign = r.X * n.Y - r.Y * n.X >= 0.0001f ? 1.0f : -1.0f;
  const float a = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax) * maxAngle * sign;
  const float c = std::cos(a);
  const float s = std::sin(a);
  out = Vector<float>(r.X * c + r.Y * s, r.Y * c - r.X * s);
  return true;
}

float GetMaxBounceAngle() {
  // Read once, at the first call, so later changes of the setting are not seen; the factor turns
  // degrees into radians, 10 into about 0.1745.
  static const float angle =
      wz::core::GetConstants().GetChild(L"ball").GetChild(L"bounce_random").GetFloatValue(L"angle") * 0.017452778f;
  return angle;
}

bool ReflectWithRandomDeviation(const Vector<float>& v, const Vector<float>& n, Vector<float>& out) {
  return ReflectWithDeviation(v, n, GetMaxBounceAngle(), out);
}

CPhysicsReport& CPhysicsReport::Instance() {
  static CPhysicsReport* const instance = new CPhysicsReport();  // lives until the process ends
  return *instance;
}

void CPhysicsReport::OnContact(const ContactInfo& contact) {
  CPhysicsBody* a = contact.bodyA;
  CPhysicsBody* b = contact.bodyB;
  const bool ballIsA = Is(a, GetBallTypeKey());
  CPhysicsBody* ballBody = ballIsA ? a : (Is(b, GetBallTypeKey()) ? b : nullptr);
  if (ballBody) {
    if (!contact.hasPoint) return;
    auto* ball = static_cast<CBall*>(ballBody->GetOwner());
    // The normal points towards the first body: turned so that it points towards the ball.
    const Vector<float> normal = ballIsA ? contact.normal : contact.normal * -1.0f;
    // After the step the ball already moves away: the reflection starts from its velocity at the
    // touch.
    const Vector<float> incoming = ballIsA ? contact.velocityA : contact.velocityB;
    CPhysicsBody* partner = Is(a, GetBrickTypeKey()) ? a : (Is(b, GetBrickTypeKey()) ? b : nullptr);
    if (partner) {
      OnBallBrickContact(ball, incoming, static_cast<CBrick*>(partner->GetOwner()), contact.point, normal);
      return;
    }
    Vector<float> out;
    if (!ReflectWithRandomDeviation(incoming, normal, out)) return;
    ball->SetDirection(out.X, out.Y);
    ball->SpawnSparks(contact.point, normal);
    CPositionalSound::Instance().PlayAt(CollisionSound(L"collision_ball_side"), ball->GetPos());
    wz::core::LogPrintA(wz::core::GetScriptLog(), 0, "ball x side vel(%f, %f)", static_cast<double>(out.X),
                        static_cast<double>(out.Y));
    return;
  }
  CPhysicsBody* first = Is(a, GetBrickTypeKey()) ? a : (Is(b, GetBrickTypeKey()) ? b : nullptr);
  if (!first) return;
  CPhysicsBody* other = first == a ? b : a;
  auto* brick = static_cast<CBrick*>(first->GetOwner());
  if (Is(other, GetBrickTypeKey())) {
    OnBrickBrickContact(brick, static_cast<CBrick*>(other->GetOwner()));
    return;
  }
  CPositionalSound::Instance().PlayAt(CollisionSound(L"collision_brick_side"), first->GetPosition());
  brick->OnSideContact();
}

void CPhysicsReport::OnBallBrickContact(CBall* ball, const Vector<float>& incoming, CBrick* brick,
                                        const Vector<float>& point, const Vector<float>& normal) {
  Vector<float> out;
  // Unlike a side, a brick takes the hit even when the ball is already leaving; just the new
  // direction is left out then.
  if (ReflectWithRandomDeviation(incoming, normal, out)) ball->SetDirection(out.X, out.Y);
  ball->OnBrickContact(brick, point, normal);
  brick->RunBallCollisionScript(ball);
}

void CPhysicsReport::OnBrickBrickContact(CBrick* a, CBrick* b) {
  a->OnBrickContact(b);
  b->OnBrickContact(a);
  CPositionalSound::Instance().PlayAt(CollisionSound(L"collision_brick_brick"), a->GetPos());
}

void CPhysicsReport::OnTrigger(CPhysicsBody* trigger, CPhysicsBody* other, int status) {
  if ((status & (TriggerEnter | TriggerStay)) == 0) return;
  if (!trigger || !other || !trigger->GetOwner() || !other->GetOwner()) return;
  CPhysicsBody* first = trigger;
  CPhysicsBody* second = other;
  // Brings a board or trigger object reported second to the front: a ball reported against the
  // board becomes board against ball, as the board branch expects.
  if (Is(second, GetTriggerObjectTypeKey()) || Is(second, GetBoardTypeKey())) std::swap(first, second);
  CLevelObject* secondObject = second->GetOwner();
  const char* secondKind = secondObject->GetTypeKey();

  if (Is(first, GetBallTypeKey())) {
    if ((status & TriggerEnter) == 0 || secondKind != GetBrickTypeKey()) return;
    auto* ball = static_cast<CBall*>(first->GetOwner());
    auto* brick = static_cast<CBrick*>(secondObject);
    // No direction is set, so this ball flies on through the brick; a trigger report has no
    // contact place, hence the zero point and normal.
    ball->OnBrickContact(brick, Vector<float>(), Vector<float>());
    brick->RunBallCollisionScript(ball);
    return;
  }
  if (Is(first, GetBoardTypeKey())) {
    auto* board = static_cast<CBoard*>(first->GetOwner());
    if (secondKind == GetBallTypeKey()) {
      OnBoardBall(board, first, static_cast<CBall*>(secondObject), second, status);
    } else if (secondKind == GetBrickTypeKey()) {
      secondObject->SetDead(true);
    } else if (secondKind == GetBonusTypeKey()) {
      static_cast<CBonus*>(secondObject)->OnCaughtByBoard(board);
    }
    return;
  }
  if (Is(first, GetTriggerObjectTypeKey()) && (status & TriggerEnter) != 0) {
    auto* object = static_cast<CTriggerObject*>(first->GetOwner());
    if (secondKind == GetBrickTypeKey()) {
      object->OnBrickEnter(secondObject);
    } else if (secondKind == GetBallTypeKey()) {
      object->OnBallEnter(secondObject);
    } else if (secondKind == GetBoardTypeKey()) {
      object->OnBoardEnter(secondObject);
    }
  }
}

void CPhysicsReport::OnBoardBall(CBoard* board, CPhysicsBody* boardBody, CBall* ball, CPhysicsBody* ballBody,
                                 int status) {
  if (ball->HasFlag(CBall::BallFlagStopped)) return;
  const Vector<float> ballPosition = ballBody->GetPosition();
  const Vector<float> boardPosition = boardBody->GetPosition();
  const float height = boardBody->GetSize().Y;
  // Y grows downwards. With a height of 20 the ball's centre must be about 3 or more above the
  // board's: a difference of -2 is refused, -4 goes on.
  if (ballPosition.Y - boardPosition.Y > -0.15f * height) return;
  // A ball already rising is let go; without this, stay reports could bounce it again.
  if (ballBody->GetVelocity().Y < -1.0f) return;
  // The ball's body and its trigger copy may both be inside the board: one bounce per fetch.
  if (!m_Bounced.insert(std::make_pair(board, ball)).second) return;
  // The size is 1 just after the first pair of a fetch, so one call is queued however many pairs
  // follow.
  if (m_Bounced.size() == 1) CPhysicsManager::Instance().AddDeferredCall(std::make_unique<ForgetBounces>(&m_Bounced));
  // The bounce comes first, so that a board effect's hook (the catcher's hold) has the last word.
  const Vector<float> direction = board->GetBounceDirection(ballPosition, board->GetPos());
  ball->SetDirection(direction.X, direction.Y);
  board->OnBallCollision(ball);
  // Sparks mark the first touch, at the board's top edge: centre 500 and height 20 give 490.
  if ((status & TriggerStay) == 0) {
    ball->SpawnSparks(Vector<float>(ballPosition.X, boardPosition.Y - height / 2.0f), Vector<float>(0.0f, -1.0f));
  }
}

}  // namespace q5::physics
