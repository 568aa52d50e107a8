/*
 * Runs the board that balls bounce off: it follows the mouse, grows and shrinks through a row of
 * sizes, dips when hit and is drawn from a middle and two sides. LoadTemplate fills the sizes;
 * Update then advances the size, sets width and body from it, moves the dip and passes the result
 * to the particles. The current size, the target size and one transition time drive both the width
 * and the animation frame drawn. Mouse and ball calls move the board or start a dip, and go on to
 * the board effects once finished ones are dropped.
 */
#include "game/objects/Board.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Log.h"
#include "framework/core/Matrix.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/level/AnimationXml.h"
#include "game/level/PhysicsManager.h"
#include "game/level/PositionalSound.h"
#include "game/objects/Ball.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

using wz::misc::Vector;

const wchar_t* const g_SizeNames[CBoard::kSizeCount] = {L"tiny", L"small", L"medium", L"big", L"giant"};

constexpr float kBoardHeight = 40.0f;
constexpr int kBiggest = CBoard::kSizeCount - 1;
// Collision groups the board can be made to ignore: balls, boards, bonuses, gems.
constexpr int kIgnoredGroups[] = {4, 5, 6, 9};

// Ranges of the values read from constants and templates. Within them the board stays on the
// field, the dip always ends, and no sum or product of them leaves the finite floats.
constexpr float kMaxDipDepth = 100.0f;
constexpr float kMinDipSpeed = 0.01f;  // units per ms: a dip of 100 ends within 10 s
constexpr float kMaxDipSpeed = 1000.0f;
constexpr float kMaxStateDelay = 60000.0f;  // ms
constexpr float kMaxStateWidth = 4096.0f;
// Offset points: x in left side widths, y (and the common offset) in board heights.
constexpr float kMinOffsetX = -1.0f;
constexpr float kMaxOffsetX = 2.0f;
constexpr float kMaxOffsetY = 1.0f;

const wz::core::CSettingsGroup& BoardConstants() { return wz::core::GetConstants().GetChild(L"board"); }

// The value within [low, high]; a value outside is logged with the element and attribute it came from.
float InRange(float value, float low, float high, const wz::core::CSettingsGroup& element, const wchar_t* attribute) {
  const float kept = std::clamp(value, low, high);
  if (kept != value) {
    wz::core::LogPrintW(wz::core::GetMiscLog(), wz::core::LogWarning,
                        L"Board: attribute \"%s\" of \"%s\" is %g, outside %g..%g; read as %g", attribute,
                        element.GetId().c_str(), static_cast<double>(value), static_cast<double>(low),
                        static_cast<double>(high), static_cast<double>(kept));
  }
  return kept;
}

float ReadInRange(const wz::core::CSettingsGroup& element, const wchar_t* attribute, float low, float high) {
  return InRange(ReadFloatAttribute(element, attribute), low, high, element, attribute);
}

// A missing attribute leaves the output untouched, so the member's default from before the call
// stays in force.
void ReadConstant(const wchar_t* key, const wchar_t* attribute, float& out) {
  const wz::core::CSettingsGroup& element = BoardConstants().GetChild(key);
  if (element.IsValue(attribute)) out = ReadFloatAttribute(element, attribute);
}

void ReadConstantInRange(const wchar_t* key, const wchar_t* attribute, float& out, float low, float high) {
  const wz::core::CSettingsGroup& element = BoardConstants().GetChild(key);
  if (element.IsValue(attribute)) out = ReadInRange(element, attribute, low, high);
}

void PlaySound(const wchar_t* name, const Vector<float>& position) {
  CPositionalSound::Instance().PlayAt(
      wz::core::GetConstants().GetChild(L"collisions").GetChild(L"sounds").GetValue(name), position);
}

wz::core::CTimer* NewBoardTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  wz::core::CTimer* parent = time ? time->GetTimer(L"bonus_main_timer") : nullptr;
  return parent ? parent->AttachTimer(std::wstring()) : nullptr;
}

int SizeIndex(const std::wstring& name) {
  for (int i = 0; i < CBoard::kSizeCount; ++i)
    if (name == g_SizeNames[i]) return i;
  // An unknown name counts as medium, the entry at index 2.
  return 2;
}

int ClampState(int index) { return std::clamp(index, 0, kBiggest); }

}  // namespace

const wchar_t* CBoard::GetSizeName(int index) {
  return index >= 0 && index < kSizeCount ? g_SizeNames[index] : nullptr;
}

// The body sizes get an entry per size even before a template is loaded, because
// UpdateWidthAndBody takes the height from the first entry.
CBoard::CBoard(CLevel* level)
    : CLevelObject(level),
      CBoardParticleSystems(),
      m_Body(this),
      m_Position(512.0f, 700.0f),
      m_Timer(NewBoardTimer()),
      m_BodySizes(kSizeCount, Vector<float>(50.0f, kBoardHeight)) {
  SetLayer(205);
  m_Body.SetBox(50.0f, 50.0f);
  ReadConstant(L"pos", L"y", m_RestHeight);
  // The rest height has to be read before this line: the start position uses it, and UpdateDip
  // measures the dip from it.
  m_Position = Vector<float>(512.0f, m_RestHeight);
  m_Body.SetPosition(m_Position.X, m_Position.Y, true);
  m_Body.RaiseFlag(CPhysicsBody::FlagTrigger);
  m_Body.SetGroup(5);
  ReadConstantInRange(L"max_down_deep", L"value", m_MaxDip, 0.0f, kMaxDipDepth);
  ReadConstantInRange(L"down_speed", L"value", m_DownSpeed, kMinDipSpeed, kMaxDipSpeed);
  ReadConstantInRange(L"up_speed", L"value", m_UpSpeed, kMinDipSpeed, kMaxDipSpeed);
}

CBoard::~CBoard() {
  // Effects are removed while the board's members still exist. The board effect list holds
  // pointers of its own, so it is cleared as well.
  RemoveAllEffects();
  m_BoardEffects.clear();
}

const char* CBoard::GetTypeKey() const { return GetBoardTypeKey(); }

void CBoard::SetPos(float x, float y) {
  m_Position = Vector<float>(x, y);
  m_Body.SetPosition(x, y, true);
}

// A null template is read as an empty element: the board still gets a full set of body sizes and a
// start size, and the result is false.
bool CBoard::LoadTemplate(const wz::core::CSettingsGroup* templateElement) {
  const wz::core::CSettingsGroup& element =
      templateElement ? *templateElement : wz::core::CSettingsGroup::GetEmptyGroup();
  m_OffsetPoints.clear();
  m_LeftTopImage.SetTexture(element.GetValue(L"left_side_image_top"), true);
  m_LeftImage.SetTexture(element.GetValue(L"left_side_image"), true);
  m_RightTopImage.SetTexture(element.GetValue(L"right_side_image_top"), true);
  m_RightImage.SetTexture(element.GetValue(L"right_side_image"), true);
  m_LeftSideWidth = m_LeftImage.GetRect().Width;
  m_RightSideWidth = m_RightImage.GetRect().Width;

  if (const wz::core::CSettingsGroup* offsets = element.GetChildRef(L"offset_points")) {
    m_CommonOffset = ReadInRange(*offsets, L"common_offset_y", -kMaxOffsetY, kMaxOffsetY) * kBoardHeight;
    for (const auto& point : offsets->GetChildren()) {
      if (point->GetId() != L"point") continue;
      // Points are stored in units, which is why the side images are loaded first. With a left
      // side 50 wide and a common offset of 4, a point with x 0.5 and y 0.25 becomes (25, 14), as
      // 0.25 of the height 40 is 10.
      m_OffsetPoints.emplace_back(ReadInRange(*point, L"x", kMinOffsetX, kMaxOffsetX) * m_LeftSideWidth,
                                  ReadInRange(*point, L"y", -kMaxOffsetY, kMaxOffsetY) * kBoardHeight + m_CommonOffset);
    }
  }

  if (const wz::core::CSettingsGroup* states = element.GetChildRef(L"states")) {
    // The order from largest to smallest matters: a size first writes the delay derived from its
    // own animation into the next smaller size, and that size's own "to_next_state_delay" can then
    // replace it when its turn comes.
    for (int size = kBiggest; size >= 0; --size) {
      const wz::core::CSettingsGroup* found = states->GetChildByAttributeRef(L"state", L"id", g_SizeNames[size]);
      if (!found) continue;
      State& state = m_States[size];
      const std::wstring& image = found->GetValue(L"image");
      state.width = 0.0f;
      if (image.empty()) continue;
      state.topImage.SetTexture(found->GetValue(L"image_top"), true);
      state.image.SetTexture(image, true);
      state.topImage.SetAnimationK(0.0f);
      state.image.SetAnimationK(0.0f);
      const unsigned frames = state.image.GetFrameCount();
      if (frames > 0) state.image.SetFrame(frames - 1);
      // A width of -1 or less means the same as no width: the image's own width is used. Values
      // between -1 and 0 are raised to 0.
      const float width = found->IsValue(L"width") ? ReadFloatAttribute(*found, L"width") : -1.0f;
      state.width = width > -1.0f ? InRange(width, 0.0f, kMaxStateWidth, *found, L"width")
                                  : state.image.GetRect().Width;
      // The largest size has no transition out of it.
      if (size < kBiggest && found->IsValue(L"to_next_state_delay")) {
        const float delay = ReadFloatAttribute(*found, L"to_next_state_delay");
        // With -1 or less, the delay derived from the larger size's animation stays.
        if (delay > -1.0f) state.delay = InRange(delay, 0.0f, kMaxStateDelay, *found, L"to_next_state_delay");
      }
      if (size > 0) {
        State& previous = m_States[size - 1];
        const float total = state.image.GetTexture() ? state.image.GetTexture()->GetAnimTime() : 0.0f;
        previous.frameCount = frames;
        // The last frame is the picture of the finished size, so its share is not part of the
        // transition: 400 ms over 4 frames gives a delay of 300 ms, three steps of 100.
        previous.delay = std::clamp(frames >= 2 ? total - total / static_cast<float>(frames) : total, 0.0f,
                                    kMaxStateDelay);
      }
    }
    m_States[kBiggest].delay = 0.0f;
  }

  m_BodySizes.clear();
  for (const State& state : m_States)
    m_BodySizes.emplace_back(state.width + m_LeftSideWidth + m_RightSideWidth, kBoardHeight);

  const int start = SizeIndex(element.IsValue(L"size") ? element.GetValue(L"size") : std::wstring(L"medium"));
  SetSizeState(start, true);
  // SetSizeState may have started a shrink from the previous size, so the state and time are
  // overwritten here and the board starts at rest.
  m_CurrentState = start;
  m_TransitionTime = 0.0f;
  m_CurrentWidth = m_States[start].width;
  return templateElement != nullptr;
}

void CBoard::SetSizeState(int index, bool resizeNow) {
  m_TargetState = ClampState(index);
  if (resizeNow) SetBodySize(m_BodySizes[static_cast<std::size_t>(m_TargetState)]);
  // Shrinking from rest steps down one size at once and sets the time to that size's full delay,
  // which is the larger end of the same transition. When a transition is already under way nothing
  // is set here, and UpdateSize runs it backwards from where it stands.
  if (m_TargetState < m_CurrentState && m_TransitionTime < 0.001f) {
    --m_CurrentState;
    m_TransitionTime = m_States[m_CurrentState].delay;
  }
}

// The order counts: the width follows from the new transition time, the dip then sets the height,
// and the particles get the final position. Without a timer the step is 0, so size and dip stand
// still.
void CBoard::Update() {
  m_Body.SetPosition(m_Position.X, m_Position.Y, true);
  const float dt = m_Timer.Get() ? m_Timer.Get()->GetFrameDelta() : 0.0f;
  UpdateSize(dt);
  UpdateWidthAndBody();
  if (m_DipPhase != 0) UpdateDip(dt);
  CBoardParticleSystems::Update(m_Position, m_Body.GetSize(), m_Dip);
}

void CBoard::UpdateSize(float dt) {
  if (m_CurrentState < m_TargetState) {
    // The transition time is the time spent on the way from the current size to the next. With 150
    // spent, a step of 100 and delays of 200 and 300, the total of 250 passes the first delay, so
    // the board is one size up with 50 spent.
    const float total = m_TransitionTime + dt;
    float sum = 0.0f;
    int reached = -1;
    float taken = 0.0f;
    // The walk ends at the target: time left over once it is reached is not spent beyond it.
    for (int i = m_CurrentState; i < m_TargetState && i < kBiggest; ++i) {
      sum += m_States[i].delay;
      if (sum < total) {
        reached = i + 1;
        taken = sum;
      }
      if (sum > total) break;
    }
    if (reached >= 0) {
      m_CurrentState = reached;
      m_TransitionTime = total - taken;
    } else {
      m_TransitionTime = total;
    }
    // Time kept here would show the board partly on its way to a size beyond the target.
    if (m_CurrentState == m_TargetState) m_TransitionTime = 0.0f;
  } else if (m_CurrentState > m_TargetState) {
    // Shrinking turns the time round: what counts is how far the transition has already run down.
    // With a delay of 300, 40 left and a step of 60, the sum is 320, which passes this transition
    // by 20. If the next smaller size has a delay of 200, the board goes on from there with 180
    // left.
    float rest = (m_States[m_CurrentState].delay - m_TransitionTime) + dt;
    float sum = 0.0f;
    int reached = -1;
    float taken = 0.0f;
    for (int i = m_CurrentState + 1; i >= m_TargetState && i > 0; --i) {
      sum += m_States[i - 1].delay;
      if (sum < rest) {
        reached = i - 1;
        taken = sum;
      }
      if (sum > rest) break;
    }
    int j = m_CurrentState + 1;
    if (reached >= 0) {
      j = reached;
      rest -= taken;
    }
    if (j - 1 < 0) {
      // The walk ran past the smallest size: settled there.
      m_CurrentState = 0;
      m_TransitionTime = 0.0f;
    } else {
      m_CurrentState = j - 1;
      m_TransitionTime = std::max(m_States[m_CurrentState].delay - rest, 0.0f);
    }
  } else if (m_TransitionTime > 0.001f) {
    // The current size is already the target, but the board is still wider or narrower on its way
    // from the next size, so the rest of that transition runs down to 0.
    m_TransitionTime -= dt;
    if (m_TransitionTime < 0.001f) m_TransitionTime = 0.0f;
  }
}

void CBoard::UpdateWidthAndBody() {
  const State& current = m_States[m_CurrentState];
  float elapsed = m_TransitionTime;
  if (current.frameCount == 1) {
    elapsed = 0.0f;
  } else if (current.frameCount != 0) {
    // The width moves in steps with the animation frames. With a delay of 300 and 4 frames a step
    // is 100, so a time of 250 counts as 200; between widths 100 and 160 that gives 140.
    const float frame = current.delay / static_cast<float>(current.frameCount - 1);
    elapsed = frame > 0.0f ? frame * std::trunc(m_TransitionTime / frame) : 0.0f;
  }
  m_CurrentWidth = current.width;
  // Never more than the whole transition: the width stays between the two sizes' widths.
  elapsed = std::min(elapsed, current.delay);
  if (elapsed > 0.001f && current.delay > 0.001f && m_CurrentState < kBiggest)
    m_CurrentWidth = current.width + (m_States[m_CurrentState + 1].width - current.width) * (elapsed / current.delay);
  const Vector<float> size(m_CurrentWidth + m_LeftSideWidth + m_RightSideWidth, m_BodySizes[0].Y);
  float x = m_Position.X;
  if (const ILevelServices* services = ILevelServices::Of(GetLevel())) {
    const float width = services->GetRect().Width;
    const float before = x;
    // A board that grows beside a wall is pushed inward: in a level 1024 wide, a board 200 wide
    // keeps its centre within 100 and 924. The left test comes last and wins when the board is
    // wider than the level.
    if (width < before + size.X / 2.0f) x = width - size.X / 2.0f;
    if (before - size.X / 2.0f < 0.0f) x = size.X / 2.0f;
  }
  SetBodySize(size);
  SetPos(x, m_Position.Y);
}

void CBoard::UpdateDip(float dt) {
  float rest = dt;
  // Phase 1 goes down, phase 3 comes back up and 0 is rest. Time left over at the bottom is spent
  // on the rise in the same call: at depth 8 of 10, with 10 ms at 0.5 down and 0.2 up, 4 ms reach
  // the bottom and 6 ms lift it to 8.8.
  if (m_DipPhase == 1) {
    const float depth = m_Dip + rest * m_DownSpeed;
    if (m_MaxDip <= depth) {
      rest = m_DownSpeed > 0.0f ? (depth - m_MaxDip) / m_DownSpeed : 0.0f;
      m_Dip = m_MaxDip;
      m_DipPhase = 3;
    } else {
      m_Dip = depth;
    }
  }
  if (m_DipPhase == 3) {
    const float depth = m_Dip - rest * m_UpSpeed;
    if (depth > 0.0f) {
      m_Dip = depth;
    } else {
      m_DipPhase = 0;
      m_Dip = 0.0f;
    }
  }
  SetPos(m_Position.X, m_RestHeight + m_Dip);
}

void CBoard::MoveToMouse(const Vector<int>& mouse) {
  const ILevelServices* services = ILevelServices::Of(GetLevel());
  const float width = services ? services->GetRect().Width : 0.0f;
  // Before the level has its rectangle there is nothing to map onto.
  if (!(width > 0.0f)) return;
  const float half = m_Body.GetSize().X / 2.0f + m_SideMargin;
  const float mx = std::clamp(static_cast<float>(mouse.X), 0.0f, width);
  // The whole level width is mapped onto the range open to the board's centre, so the mouse need
  // not be over the board. With a width of 1024 and a half of 112, the span is 800 and a mouse at
  // 256 gives 312.
  const float span = width - 2.0f * half;
  // The outer maximum decides when the span is negative, so a board too wide for the level stays
  // at the left limit.
  const float x = std::max(std::min(half + span * mx / width, half + span), half);
  const float current = m_Position.X;
  // The sound marks the arrival at a side: the old position must have been more than one unit away
  // from it, so pushing on against the wall stays silent.
  if ((x <= half + 1.0f && current > half + 1.0f) || (x >= half + span - 1.0f && current < half + span - 1.0f))
    PlaySound(L"collision_board_side", Vector<float>(x, static_cast<float>(mouse.Y)));
  m_Position.X = x;
}

Vector<float> CBoard::GetBounceDirection(const Vector<float>& ballPosition, const Vector<float>& boardPosition) const {
  const float width = m_Body.GetSize().X;
  const float d = std::clamp(ballPosition.X - boardPosition.X, -width / 2.0f, width / 2.0f);
  // The value runs from 1 at the left edge to 0 at the right one, so the angle falls from 180
  // minus the minimum to the minimum. With a minimum of 20 and a board 200 wide, a ball 50 right
  // of the centre gets 0.25 and 55 degrees, a direction of about (0.57, -0.82). The negative y
  // points up the screen.
  const float t = 1.0f - (d / width + 0.5f);
  const float minAngle = ReadFloatAttribute(BoardConstants().GetChild(L"bounce"), L"min_angle");
  const float angle = minAngle + (180.0f - 2.0f * minAngle) * t;
  const float a = -angle / 180.0f * 3.1415f;
  return Vector<float>(std::cos(a), std::sin(a));
}

float CBoard::GetSurfaceOffset(float r) const {
  const std::size_t count = m_OffsetPoints.size();
  if (count < 3) return count == 0 ? 0.0f : m_OffsetPoints.front().Y;
  // The input runs from -1 at the left edge to 1 at the right edge and becomes a distance from the
  // left edge.
  const float t = (r + 1.0f) / 2.0f;
  float q = t * (m_LeftSideWidth + m_CurrentWidth + m_RightSideWidth);
  const float middleEnd = m_LeftSideWidth + m_CurrentWidth;
  if (m_LeftSideWidth <= q && q <= middleEnd) return m_CommonOffset;
  // The right side mirrors the left one's points. With sides of 40 and a middle of 120, an input
  // of 0.9 lies at 190, which is 30 past the middle and reads as 10, the same as for -0.9.
  if (q > middleEnd) q = m_LeftSideWidth - (q - middleEnd);
  std::size_t first = 0;
  if (q < m_OffsetPoints.front().X) {
    first = 0;
  } else if (q > m_OffsetPoints.back().X) {
    // Beyond the outermost points the nearest segment is extended. The search expects the points
    // in ascending x, and the loader keeps them in template order.
    first = count - 2;
  } else {
    for (std::size_t i = 0; i + 1 < count; ++i) {
      if (m_OffsetPoints[i].X <= q && q <= m_OffsetPoints[i + 1].X) {
        first = i;
        break;
      }
    }
  }
  const Vector<float>& a = m_OffsetPoints[first];
  const Vector<float>& b = m_OffsetPoints[first + 1];
  // Two points at nearly the same x would make the division below blow up, so their mean is taken.
  if (b.X - a.X < 0.001f) return (a.Y + b.Y) / 2.0f;
  return a.Y + (b.Y - a.Y) * (q - a.X) / (b.X - a.X);
}

void CBoard::DropFinishedBoardEffects() {
  m_BoardEffects.remove_if([](const CBoardEffectPtrT& effect) { return effect->IsFinished(); });
}

void CBoard::OnBallCollision(CBall* ball) {
  DropFinishedBoardEffects();
  // A hook may add board effects: the walk covers the list as it stood.
  const std::list<CBoardEffectPtrT> effects = m_BoardEffects;
  for (const CBoardEffectPtrT& effect : effects) effect->OnBallHitBoard(ball);
  if (ball) PlaySound(L"collision_ball_board", ball->GetPos());
  // The depth is not reset, so a hit during the rise sends the board down again from where it is.
  m_DipPhase = 1;
}

bool CBoard::AddBoardEffect(const CBoardEffectPtrT& effect) {
  // An effect the owner refuses stays off the board list and gets no ball or mouse calls from
  // here.
  if (!AddEffectByOrder(effect)) return false;
  m_BoardEffects.push_back(effect);
  return true;
}

void CBoard::OnMouseMove(const Vector<int>& position) {
  DropFinishedBoardEffects();
  // The board moves first, so effects that read its position see the new one.
  MoveToMouse(position);
  const std::list<CBoardEffectPtrT> effects = m_BoardEffects;
  for (const CBoardEffectPtrT& effect : effects) effect->OnMouseMove(position);
}

void CBoard::OnMouseDown(const Vector<int>& position) {
  DropFinishedBoardEffects();
  const std::list<CBoardEffectPtrT> effects = m_BoardEffects;
  for (const CBoardEffectPtrT& effect : effects) effect->OnMouseDown(position);
}

void CBoard::OnMouseUp(const Vector<int>& position) {
  DropFinishedBoardEffects();
  const std::list<CBoardEffectPtrT> effects = m_BoardEffects;
  for (const CBoardEffectPtrT& effect : effects) effect->OnMouseUp(position);
}

void CBoard::OnLevelFinished() {
  const std::list<CBoardEffectPtrT> effects = m_BoardEffects;
  for (const CBoardEffectPtrT& effect : effects) effect->OnLevelFinished();
}

// Clamping lets a NaN through, and turning it into an integer colour is undefined, so it is read
// as opaque.
void CBoard::SetAlpha(float alpha) { m_Alpha = std::isnan(alpha) ? 255.0f : std::clamp(alpha, 0.0f, 255.0f); }

void CBoard::SetIgnorePhysObjects(bool ignore) {
  for (int group : kIgnoredGroups) CPhysicsManager::Instance().SetBodyGroupRule(&m_Body, group, ignore ? 2 : 0);
}

CBoard::State& CBoard::PrepareMiddle() {
  // During a transition the next size's image is shown at the transition time, so the same
  // animation plays forwards while growing and backwards while shrinking. At rest the current
  // size's image is set just short of its end, to show its last frame.
  if (m_TransitionTime > 0.0001f) {
    State& next = m_States[m_CurrentState < kBiggest ? m_CurrentState + 1 : m_CurrentState];
    next.image.SetTime(m_TransitionTime);
    next.topImage.SetTime(m_TransitionTime);
    return next;
  }
  State& current = m_States[m_CurrentState];
  const float last = current.image.GetTexture() ? current.image.GetTexture()->GetAnimTime() - 0.001f : 0.0f;
  current.image.SetTime(last);
  current.topImage.SetTime(last);
  return current;
}

void CBoard::DrawPart(wz::graphics::CRenderer* renderer, const wz::graphics::CImage& image, float x, float y,
                      bool shadow) {
  renderer->PushState();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(x, y));
  if (shadow)
    DrawImageShadow(renderer, image, wz::misc::MatrixTranslation(-x, -y));
  else
    image.Draw(renderer);
  renderer->PopState();
}

void CBoard::DrawParts(wz::graphics::CRenderer* renderer, float x, float y, float g, bool shadow) {
  // The given height already contains the dip, so subtracting the dip keeps the lower images at
  // rest height while the top images sink. At rest height 700 with a dip of 10, the top is 690 and
  // the lower images start from 680.
  const float top = y - kBoardHeight / 2.0f;
  const State& middle = PrepareMiddle();
  const float left = x - middle.image.GetRect().Width / 2.0f;
  DrawPart(renderer, middle.image, left, top - g + m_TopHeight, shadow);
  DrawPart(renderer, middle.topImage, left, top, shadow);
  const float leftX = x - m_CurrentWidth / 2.0f - m_LeftSideWidth;
  DrawPart(renderer, m_LeftImage, leftX, top - g + m_TopHeight, shadow);
  DrawPart(renderer, m_LeftTopImage, leftX, top, shadow);
  const float rightX = x + m_CurrentWidth / 2.0f;
  DrawPart(renderer, m_RightImage, rightX, top - g + m_TopHeight, shadow);
  DrawPart(renderer, m_RightTopImage, rightX, top, shadow);
}

void CBoard::Draw(wz::graphics::CRenderer* renderer) {
  // The mouse may have moved the board since the last Update, so the body is brought to the same
  // place here, even when nothing gets drawn.
  m_Body.SetPosition(m_Position.X, m_Position.Y, true);
  if (IsDead() || !renderer) return;
  renderer->SetColor(wz::graphics::Color(255, 255, 255, static_cast<int>(m_Alpha)));
  DrawParts(renderer, m_Position.X, m_Position.Y, m_Dip, false);
  DrawFlames(renderer);
  GetCentralSystem().Render(renderer);
}

void CBoard::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (renderer) DrawParts(renderer, m_Position.X, m_Position.Y, m_Dip, true);
}

// Draws at a place and dip of the caller's choice but with the board's current size. Unlike Draw
// it sets no colour itself.
void CBoard::DrawAt(wz::graphics::CRenderer* renderer, float x, float y, float dip) {
  if (renderer) DrawParts(renderer, x, y, dip, false);
}

void CBoard::DrawShadowAt(wz::graphics::CRenderer* renderer, float x, float y, float dip) {
  if (renderer) DrawParts(renderer, x, y, dip, true);
}

}  // namespace q5
