/*
 * Shows frames along a horizontal scale and, below it, scrollable bars of key points joined by
 * animations that can be selected and dragged. Presses climb as named actions from a part to its
 * bar, then to the time line, which settles the selection across bars and tells its own parent.
 * Frames are the stored truth; pixel positions are derived from them with the step line and the
 * scale offset at each update. Load must find its panels before bars can be added. Editor mode
 * sends the key point or animation itself as sender, while the plain mode sends the time line.
 */
#include "framework/anim/TimeLineWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

// Taken off the bars, containers and panels set up here so that they show and accept input.
constexpr unsigned kHiddenDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// A drag has to follow the pointer after it leaves the widget, so moves and releases are asked for
// as broadcasts; the drag handlers below return false for calls that are not broadcasts.
constexpr unsigned kDragBroadcasts = CBaseWidget::BroadcastOnMouseMove | CBaseWidget::BroadcastOnMouseUp;
// Bounds for numbers from the element: ten hours of frames keep the content width and every
// frame loop far from overflow.
constexpr int kMaxLengthSeconds = 36000;
// With both limits reached the length is 36000 * 1000 = 36,000,000 frames, which still fits an int
// with ample room.
constexpr int kMaxFramesPerSecond = 1000;
constexpr float kMaxStepLine = 1000.0f;

// A whole number small enough that sums of a few of them stay exact in float.
bool Whole(float v) { return v > -4194304.0f && v < 4194304.0f && static_cast<float>(static_cast<int>(v)) == v; }

// A transform that only moves drawing by whole pixels.
bool MovesByWholePixels(const wz::misc::Matrix<float>& m) {
  return m.m[0] == 1.0f && m.m[1] == 0.0f && m.m[2] == 0.0f && m.m[3] == 0.0f && m.m[4] == 1.0f && m.m[5] == 0.0f &&
         m.m[8] == 1.0f && Whole(m.m[6]) && Whole(m.m[7]);
}

// Where an image without a transform or scale of its own lands when moved by `move`, as long as
// all of it stays on whole pixels: then drawing it there under a transform that moves by whole
// pixels gives exactly the vertices the move pushed as a translation gives.
bool MovedRect(const wz::graphics::CImage& image, const Vector<float>& move, wz::misc::Rect<float>& out) {
  const wz::misc::Rect<float>& r = image.GetRect();
  // On refusal the output rectangle stays untouched, so callers may use it after a true result and
  // must otherwise push the state and draw the usual way.
  if (image.GetScale() != 1.0f || !image.GetTransformationMatrix().IsIdentity() || !Whole(r.X) || !Whole(r.Y) ||
      !Whole(r.Width) || !Whole(r.Height) || !Whole(move.X) || !Whole(move.Y))
    return false;
  out = wz::misc::Rect<float>(r.X + move.X, r.Y + move.Y, r.Width, r.Height);
  return true;
}

// Reversed bounds are swapped instead of giving a result that depends on which test runs first;
// callers can pass a range such as low + 1 to high - 1 that may have collapsed.
int ClampInt(int v, int lo, int hi) {
  if (lo > hi) std::swap(lo, hi);
  return std::min(std::max(v, lo), hi);
}

// Converting a float outside the int range is undefined in C++, so the ends are caught first:
// 2147483520 is the largest float below 2^31. NaN gives 0. The fraction is cut towards zero, so
// 5.4 gives 5 and -0.8 gives 0.
int TruncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483520.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A missing item is reported as the list's size, which callers have to test before using the
// result as an index.
template <typename T>
std::size_t IndexOf(const std::vector<boost::intrusive_ptr<T>>& list, const T* item) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == item) return i;
  return list.size();
}

// Actions climb one level at a time: the parent decides whether to pass them on. A widget without
// a parent drops the action.
void Send(CWidget* from, const wchar_t* action, CWidget* sender) {
  if (CBaseWidget* owner = from->GetParent()) owner->OnChildAction(action, sender);
}

}  // namespace

// ---- thumb ----------------------------------------------------------------------------------------

CThumbWidget::CThumbWidget(const wz::graphics::CImage& image) : CImageWidget(image, L"thumb", 0, 0) {}

// Centres the thumb on x: a thumb 10 wide set to 100 starts at 95 and so points at the frame's
// line.
void CThumbWidget::SetOffset(float x, float y) { CImageWidget::SetOffset(x - GetSize().X / 2.0f, y); }

bool CThumbWidget::OnMouseDown(const Vector<int>&, int, int, bool) {
  Send(this, L"selected", this);
  return true;
}

// ---- selectable, key point, animation -------------------------------------------------------------

CTimeLineWidget::CSelectable::CSelectable(const wz::graphics::CImage& image, const std::wstring& id)
    : CButtonWidget(image, CLabelWidgetPtrT(), id, 0, 0) {}

// The modifiers are stored before SetSelected sends "selected", because the bar reads them inside
// that call to decide whether later key points follow the drag.
bool CTimeLineWidget::CSelectable::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  const bool handled = CButtonWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  if (handled && GetButtonState() == StatePressed) {
    m_PressModifiers = keyFlags;
    SetSelected(true, true);
  }
  return handled;
}

// Takes the release without running the button's own handling, so the pressed state that stands
// for "selected" is not touched here.
bool CTimeLineWidget::CSelectable::OnMouseUp(const Vector<int>&, int, int, bool) { return true; }

void CTimeLineWidget::CSelectable::OnSelected() { Send(this, L"selected", this); }

// Selection is shown through the button's pressed state. Code that reacts to a "selected" action
// passes false for notify; passing true there would send the same action again from inside its own
// handler.
void CTimeLineWidget::CSelectable::SetSelected(bool selected, bool notify) {
  m_Selected = selected;
  if (selected) {
    SetState(StatePressed, GetButtonStateInt());
    if (notify) OnSelected();
  } else {
    SetState(StateNormal, GetButtonStateInt());
  }
}

// Quick drawing for a part that its bar has already found to be in view. Parts with effects take
// the ordinary Draw, and so does the whole bar in debug rendering.
void CTimeLineWidget::CSelectable::DrawInBar(wz::graphics::CRenderer& renderer) {
  if (!GetEffects().empty()) {
    Draw(renderer);
    return;
  }
  // What Draw does through the button's DoDraw, without the walk of the subtree: this widget's
  // state, then its children back to front, each plain state picture (no children or effects of
  // its own) under its own state unless its alpha is 0. Where both states would only move the
  // drawing by whole pixels, the picture is drawn at its place without pushing either.
  Vector<float> own;
  const bool direct = MovesByWholePixels(renderer.GetMatrix()) && GetWholePixelMove(renderer.GetColor(), own);
  const std::vector<CWidgetPtrT>& children = GetWidgets();
  bool entered = false;
  // Children are stored front first, so running from the last index down paints the rearmost one
  // first.
  for (std::size_t i = children.size(); i-- > 0;) {
    const CWidget* child = children[i].get();
    if (child->GetFlags() & FlagHidden) continue;
    const bool stateImage = child == GetStateImage(0).get() || child == GetStateImage(1).get() ||
                            child == GetStateImage(2).get() || child == GetStateImage(3).get();
    if (!stateImage || !child->GetWidgets().empty() || !child->GetEffects().empty()) {
      // Any other child: the rest of the children as they are now, drawn as the button draws them
      // (a copy, as a child's draw may change the list).
      const std::vector<CWidgetPtrT> rest(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      // This widget's state is pushed at most once, at the first child that needs it; when the
      // pictures can all be drawn directly it is not pushed at all.
      if (!entered) EnterDrawState(renderer);
      entered = true;
      // The copy covers this child and those still in front of it, so the loop must end here:
      // going on would draw them twice and might walk a list that has changed.
      DrawChildrenFrom(renderer, rest);
      break;
    }
    if (child->GetColor().a == 0) continue;
    const wz::graphics::CImage& image = static_cast<const CImageWidget*>(child)->GetImage();
    Vector<float> move;
    wz::misc::Rect<float> at;
    // The direct way ends once this widget's state is pushed. From then on the renderer already
    // carries the move in own, and adding it again would shift the picture twice.
    if (direct && !entered && child->GetWholePixelMove(renderer.GetColor(), move) &&
        MovedRect(image, own + move, at)) {
      if (renderer.GetColor().a != 0) image.Draw(&renderer, at);
      continue;
    }
    if (!entered) EnterDrawState(renderer);
    entered = true;
    child->EnterDrawState(renderer);
    if (renderer.GetColor().a != 0) image.Draw(&renderer);
    renderer.PopState();
  }
  // Balances the single push above, whichever of the three places made it.
  if (entered) renderer.PopState();
}

// Expects the caller to have pushed this widget's state. The list holds counted pointers, so a
// child that gets removed during another child's draw stays alive until the loop is done.
void CTimeLineWidget::CSelectable::DrawChildrenFrom(wz::graphics::CRenderer& renderer,
                                                     const std::vector<CWidgetPtrT>& children) {
  for (std::size_t i = children.size(); i-- > 0;) {
    const CWidgetPtrT& child = children[i];
    if (child->GetFlags() & FlagHidden) continue;
    bool stateImage = false;
    for (int k = 0; k < 4; ++k) stateImage = stateImage || child.get() == GetStateImage(k).get();
    if (!stateImage || !child->GetWidgets().empty() || !child->GetEffects().empty()) {
      child->Draw(renderer);
      continue;
    }
    if (child->GetColor().a == 0) continue;
    child->EnterDrawState(renderer);
    if (renderer.GetColor().a != 0) static_cast<const CImageWidget&>(*child).GetImage().Draw(&renderer);
    renderer.PopState();
  }
}

CTimeLineWidget::CKeyPointWidget::CKeyPointWidget(const wz::graphics::CImage& image)
    : CSelectable(image, L"keypoint") {}

// Centres the key point on x like the thumb and ignores the second argument, which keeps key
// points at the top of their bar.
void CTimeLineWidget::CKeyPointWidget::SetOffset(float x, float) { CSelectable::SetOffset(x - GetSize().X / 2.0f, 0.0f); }

// A locked key point keeps its frame and sends nothing. The new frame is stored before the action
// goes out, so handlers read the new value.
void CTimeLineWidget::CKeyPointWidget::SetFrame(int frame, bool notify) {
  if (m_Lock) return;
  m_Frame = frame;
  if (notify) Send(this, L"value_changed", this);
}

CTimeLineWidget::CAnimationWidget::CAnimationWidget(CKeyPointWidget* left, CKeyPointWidget* right,
                                                    const wz::graphics::CImage& normal,
                                                    const wz::graphics::CImage& assigned)
    : CSelectable(wz::graphics::CImage(), L"animation"),
      m_Left(left),
      m_Right(right),
      m_Normal(normal),
      m_AssignedImage(assigned) {
  UpdateImage();
  UpdatePlacement();
}

// An animation needs both ends and both textures before it can be placed or given pictures; until
// then the update methods leave it as it is.
bool CTimeLineWidget::CAnimationWidget::Ready() const {
  return m_Left && m_Right && m_Normal.GetTexture() && m_AssignedImage.GetTexture();
}

// Runs from the centre of the left key point over the distance between the two offsets. With key
// points 10 wide at offsets 95 and 145 it starts at 100 and is 50 wide. A span of zero or less
// becomes 0.001, which keeps the width positive.
void CTimeLineWidget::CAnimationWidget::UpdatePlacement() {
  if (!Ready()) return;
  const wz::graphics::CImage& image = m_Assigned ? m_AssignedImage : m_Normal;
  const float span = m_Right->GetOffset().X - m_Left->GetOffset().X;
  CSelectable::SetOffset(m_Left->GetOffset().X + m_Left->GetSize().X / 2.0f, 0.0f);
  SetSize(span > 0.0f ? span : 0.001f, static_cast<float>(image.GetTextureSize().Y));
}

void CTimeLineWidget::CAnimationWidget::UpdateImage() {
  if (!Ready()) return;
  // The state pictures of the other image leave (hidden at once, gone at the next update).
  for (int state = 0; state < 4; ++state) {
    const CImageWidgetPtrT old = GetStateImage(state);
    if (!old) continue;
    old->AddFlags(FlagHidden);
    RemoveWidget(old.get());
  }
  SetButtonImage(m_Assigned ? m_AssignedImage : m_Normal);
  // The new pictures have to show the selection the animation already had, and nobody is told
  // because nothing was selected anew.
  SetSelected(IsSelected(), false);
}

// The flag is also written to the left key point, which holds it for the stretch up to the next
// one. DoUpdate would otherwise find the two different and turn the animation back.
void CTimeLineWidget::CAnimationWidget::SetAssigned(bool assigned) {
  m_Assigned = assigned;
  if (m_Left) m_Left->SetInterpolate(assigned);
  UpdateImage();
}

// The left key point has the last word on the assigned state: after its flag is changed, or after
// the animation is given another left end, the picture catches up here.
void CTimeLineWidget::CAnimationWidget::DoUpdate() {
  CSelectable::DoUpdate();
  UpdatePlacement();
  if (m_Left && m_Assigned != m_Left->IsInterpolate()) SetAssigned(m_Left->IsInterpolate());
}

// ---- animation bar --------------------------------------------------------------------------------

CTimeLineWidget::CAnimationBarWidget::CAnimationBarWidget(CTimeLineWidget* timeLine, const std::wstring& imageId,
                                                          int userData)
    : CImageWidget(imageId, L"animation_bar", 0, kDragBroadcasts), m_TimeLine(timeLine), m_UserData(userData) {}

CTimeLineWidget::CAnimationBarWidget::~CAnimationBarWidget() = default;

// Ends the membership of the bar and all its parts but leaves the lists as they are, so a bar
// still referenced elsewhere keeps its contents.
void CTimeLineWidget::CAnimationBarWidget::LeaveTimeLine() {
  m_Membership.Leave();
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints) p->Membership().Leave();
  for (const CAnimationWidgetPtrT& a : m_Animations) a->Membership().Leave();
}

// Keeps the key points sorted by frame with one animation between each two neighbours, so n points
// have n - 1 animations. If the frame is taken, the existing key point is returned and the other
// arguments are ignored.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::InsertKeyPoint(int frame, bool interpolate,
                                                                                       int userData) {
  std::size_t at = 0;
  for (; at < m_KeyPoints.size() && m_KeyPoints[at]->GetFrame() <= frame; ++at)
    if (m_KeyPoints[at]->GetFrame() == frame) return m_KeyPoints[at].get();
  CKeyPointWidgetPtrT point(new CKeyPointWidget(wz::graphics::CImage(m_TimeLine->GetImageId(L"keypoint"))));
  point->SetUserData(userData);
  point->SetFrame(frame, false);
  point->SetInterpolate(interpolate);
  point->Membership().Join();
  m_KeyPoints.insert(m_KeyPoints.begin() + static_cast<std::ptrdiff_t>(at), point);
  AddWidget(point);

  // The first two key points serve as ends when there is no animation yet. Otherwise the loop
  // picks the ends and the index of the new animation.
  if (m_KeyPoints.size() >= 2) {
    CKeyPointWidget* left = m_KeyPoints[0].get();
    CKeyPointWidget* right = m_KeyPoints[1].get();
    std::size_t stop = m_Animations.size();
    for (std::size_t i = 0; i < m_Animations.size(); ++i) {
      CAnimationWidget* a = m_Animations[i].get();
      // This catches a frame before the first key point: the new animation joins the new point to
      // the former first one and goes to the front.
      if (frame < a->GetLeft()->GetFrame()) {
        left = point.get();
        right = a->GetLeft();
        stop = i;
        break;
      }
      // Splits an animation: with points at 10 and 30, inserting 20 makes the old animation run
      // from 20 to 30, and a new one from 10 to 20 is placed before it.
      if (frame > a->GetLeft()->GetFrame() && frame < a->GetRight()->GetFrame()) {
        left = a->GetLeft();
        right = point.get();
        a->SetLeft(point.get());
        stop = i;
        break;
      }
      // Past the last key point the new animation joins the former last point to the new one; stop
      // still equals the list size, so it is appended.
      if (a->GetRight()->GetFrame() < frame && i + 1 == m_Animations.size()) {
        left = a->GetRight();
        right = point.get();
      }
    }
    CAnimationWidgetPtrT animation(new CAnimationWidget(left, right,
                                                        wz::graphics::CImage(m_TimeLine->GetImageId(L"anim_normal")),
                                                        wz::graphics::CImage(m_TimeLine->GetImageId(L"anim_assigned"))));
    animation->Membership().Join();
    m_Animations.insert(m_Animations.begin() + static_cast<std::ptrdiff_t>(stop), animation);
    AddWidget(animation);
  }
  UpdateLayers();
  return point.get();
}

// An index past the end is ignored, so RemoveKeyPoint can ask for animation 0 on a bar with a
// single key point.
void CTimeLineWidget::CAnimationBarWidget::RemoveAnimation(std::size_t index) {
  if (index >= m_Animations.size()) return;
  m_Animations[index]->Membership().Leave();
  RemoveWidget(m_Animations[index].get());
  m_Animations.erase(m_Animations.begin() + static_cast<std::ptrdiff_t>(index));
}

// Removes the key point together with one animation, so that neighbours stay joined. Returns false
// for a point that is not in this bar.
bool CTimeLineWidget::CAnimationBarWidget::RemoveKeyPoint(CKeyPointWidget* keyPoint) {
  const std::size_t at = IndexOf(m_KeyPoints, keyPoint);
  if (at == m_KeyPoints.size()) return false;
  if (at == 0) {
    RemoveAnimation(0);
  } else if (at + 1 == m_KeyPoints.size()) {
    if (!m_Animations.empty()) RemoveAnimation(m_Animations.size() - 1);
  } else {
    // For an inner point the animation on its left is stretched and the one on its right goes:
    // with points at 10, 20 and 30, removing 20 leaves one animation from 10 to 30. The left one
    // keeps its left key point and with it its interpolation.
    for (std::size_t i = 0; i + 1 < m_Animations.size(); ++i) {
      if (m_Animations[i]->GetRight() != keyPoint) continue;
      m_Animations[i]->SetRight(m_Animations[i + 1]->GetRight());
      RemoveAnimation(i + 1);
      break;
    }
  }
  if (m_Selected == keyPoint) {
    m_Selected = nullptr;
    m_Dragging = false;
  }
  // A drag's limits must not keep a removed neighbour.
  if (m_Previous == keyPoint) m_Previous = nullptr;
  if (m_Next == keyPoint) m_Next = nullptr;
  keyPoint->Membership().Leave();
  RemoveWidget(keyPoint);
  // Erased last, because this list may hold the final reference and keyPoint is still used in the
  // lines above.
  m_KeyPoints.erase(m_KeyPoints.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetKeyPointByFrame(int frame) const {
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints)
    if (p->GetFrame() == frame) return p.get();
  return nullptr;
}

// Finds the last key point at or before the frame, relying on the sorted list: with points at 10
// and 20, frame 15 gives the one at 10, frame 20 the one at 20, and frame 5 gives null.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetNearestKeyPointByFrame(int frame) const {
  CKeyPointWidget* found = nullptr;
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints) {
    if (p->GetFrame() > frame) break;
    found = p.get();
  }
  return found;
}

CTimeLineWidget::CAnimationWidget* CTimeLineWidget::CAnimationBarWidget::GetSelectedAnimation() const {
  for (const CAnimationWidgetPtrT& a : m_Animations)
    if (a->IsSelected()) return a.get();
  return nullptr;
}

void CTimeLineWidget::CAnimationBarWidget::Clear() {
  for (const CAnimationWidgetPtrT& a : m_Animations) {
    a->Membership().Leave();
    RemoveWidget(a.get());
  }
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints) {
    p->Membership().Leave();
    RemoveWidget(p.get());
  }
  m_Animations.clear();
  m_KeyPoints.clear();
  // These refer to key points that were just released, so a drag in progress has to end with them.
  m_Selected = m_Previous = m_Next = nullptr;
  m_Dragging = false;
}

// Clears the selection without sending actions, since the time line calls this while it is
// handling a selection in another bar.
void CTimeLineWidget::CAnimationBarWidget::DeselectAll() {
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints) p->SetSelected(false, false);
  for (const CAnimationWidgetPtrT& a : m_Animations) a->SetSelected(false, false);
  m_Selected = nullptr;
}

// Layers follow list order, which DoDraw relies on for its quick way. Removing a part leaves a gap
// in the numbers but not a wrong order, so renumbering is needed just after an insertion.
void CTimeLineWidget::CAnimationBarWidget::UpdateLayers() {
  for (std::size_t i = 0; i < m_Animations.size(); ++i) m_Animations[i]->SetLayer(100 + static_cast<unsigned>(i));
  for (std::size_t i = 0; i < m_KeyPoints.size(); ++i) m_KeyPoints[i]->SetLayer(200 + static_cast<unsigned>(i));
}

// Fixes what the drag needs at its start: the neighbours that limit it and, if followers are
// wanted, the distance of each later key point. With 10 selected and others at 15 and 30 the
// distances are 5 and 20.
void CTimeLineWidget::CAnimationBarWidget::PrepareDrag(bool followers) {
  if (!m_Selected) return;
  const std::size_t at = IndexOf(m_KeyPoints, m_Selected);
  m_Previous = at > 0 && at < m_KeyPoints.size() ? m_KeyPoints[at - 1].get() : nullptr;
  m_Next = at + 1 < m_KeyPoints.size() ? m_KeyPoints[at + 1].get() : nullptr;
  m_FollowerOffsets.clear();
  if (!followers) return;
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints)
    if (p->GetFrame() > m_Selected->GetFrame()) m_FollowerOffsets.push_back(p->GetFrame() - m_Selected->GetFrame());
}

void CTimeLineWidget::CAnimationBarWidget::DoUpdate() {
  // Offsets are set before the base update because the animations derive their place and width
  // from them.
  for (const CKeyPointWidgetPtrT& p : m_KeyPoints) p->SetOffset(m_TimeLine->GetPosByFrame(p->GetFrame()), 0.0f);
  CImageWidget::DoUpdate();
}

void CTimeLineWidget::CAnimationBarWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  const CWidget* panel = m_TimeLine->m_AnimationsPanel.get();
  const CBaseWidget* container = GetParent();
  if (!panel || !container) {
    CImageWidget::DoDraw(renderer);
    return;
  }
  GetImage().Draw(&renderer);
  // The visible stretch in the bar's own coordinates: with the container scrolled to -200, the bar
  // at 0 and a panel 300 wide, it runs from 200 to 500.
  const float left = -container->GetOffset().X - GetOffset().X;
  const float right = left + panel->GetSize().X;
  // The animations and key points lie in frame order along the bar, so those in view are one run
  // of each list, found by bisection. While the children are sorted and are just these two lists,
  // their layers (UpdateLayers) draw the animations under the key points, each list in order.
  if (!m_ChildrenNeedSort && m_Children.size() == m_Animations.size() + m_KeyPoints.size()) {
    // The debug frames come from each part's own draw.
    const bool debug = wz::core::IsDebugRender();
    // Draws the parts of one list that touch the visible stretch. The start index is kept between
    // draws, separately for animations and key points.
    const auto drawRun = [&](const auto& list, std::size_t& from) {
      const auto ends = [left](const auto& w) { return w->GetOffset().X + w->GetSize().X < left; };
      // Unless the view or the list moved, the run starts where it did; otherwise bisection.
      std::size_t i = from;
      // The kept index is still right if the part there reaches into the view and the one before
      // it ends left of the view. An index beyond a list that has shrunk fails the first test, so
      // it is not used for access.
      if (!(i <= list.size() && (i == list.size() || !ends(list[i])) && (i == 0 || ends(list[i - 1]))))
        i = static_cast<std::size_t>(std::partition_point(list.begin(), list.end(), ends) - list.begin());
      from = i;
      // By index: a drawn child could change the list, which then only ends the run. The parts a
      // few ahead are loaded meanwhile, then their list of state pictures, then those pictures.
      constexpr std::size_t kAhead = 4;
      const auto prefetchChildren = [&list](std::size_t k) {
        if (k >= list.size()) return;
        const std::vector<CWidgetPtrT>& children = list[k]->GetWidgets();
        if (!children.empty()) __builtin_prefetch(children.data());
      };
      const auto prefetchPictures = [&list](std::size_t k) {
        if (k >= list.size()) return;
        for (const CWidgetPtrT& child : list[k]->GetWidgets()) PrefetchForDraw(child.get());
      };
      for (std::size_t k = i; k < i + kAhead && k < list.size(); ++k) PrefetchForDraw(list[k].get());
      prefetchChildren(i);
      prefetchChildren(i + 1);
      prefetchPictures(i);
      // The first part that starts beyond the right edge ends the run, since the parts after it in
      // the sorted list start no earlier.
      for (; i < list.size() && list[i]->GetOffset().X <= right; ++i) {
        if (i + kAhead < list.size()) PrefetchForDraw(list[i + kAhead].get());
        prefetchChildren(i + 2);
        prefetchPictures(i + 1);
        if (list[i]->GetFlags() & FlagHidden) continue;
        if (debug)
          list[i]->Draw(renderer);
        else
          list[i]->DrawInBar(renderer);
      }
    };
    // Animations go first so that the key points at their ends are painted over them.
    drawRun(m_Animations, m_ShownFrom[0]);
    drawRun(m_KeyPoints, m_ShownFrom[1]);
    return;
  }
  // Reached while the children wait for sorting or include something besides the two lists. Each
  // child is then tested on its own against the visible stretch, passed as a plain pointer because
  // the test captures nothing.
  const float range[2] = {left, right};
  DrawChildren(
      renderer,
      [](const CWidget& child, const void* context) {
        const float* lr = static_cast<const float*>(context);
        const float x = child.GetOffset().X;
        return x <= lr[1] && x + child.GetSize().X >= lr[0];
      },
      range);
}

// Turns the actions of the parts into those of the time line. In editor mode the part itself is
// passed on and the time line updates the selection marks in all bars; otherwise this bar marks
// its own parts and passes itself as sender.
void CTimeLineWidget::CAnimationBarWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (!sender) return;
  const bool editor = m_TimeLine->m_Editor;
  if (action == L"selected") {
    const bool keyPoint = sender->GetId() == L"keypoint";
    if (!editor) {
      for (const CKeyPointWidgetPtrT& p : m_KeyPoints) p->SetSelected(false, false);
      for (const CAnimationWidgetPtrT& a : m_Animations) a->SetSelected(false, false);
    }
    if (keyPoint) {
      auto* point = static_cast<CKeyPointWidget*>(sender);
      if (!editor) point->SetSelected(true, false);
      // Has to be set before the calls that follow: PrepareDrag measures from it, and the time
      // line asks the bar for it to set the current frame.
      m_Selected = point;
      // Holding the control key at the press makes the later key points move along with this one.
      PrepareDrag((point->GetPressModifiers() & ControlPressed) != 0);
      m_Dragging = true;
      if (editor) {
        m_TimeLine->SetCurrentFrame(point->GetFrame(), true);
        m_TimeLine->OnChildAction(L"selected", sender);
      } else {
        m_TimeLine->OnChildAction(L"key_point_selected", this);
      }
    } else if (editor) {
      m_TimeLine->OnChildAction(L"selected", sender);
    } else if (sender->GetId() == L"animation") {
      static_cast<CAnimationWidget*>(sender)->SetSelected(true, false);
      m_TimeLine->OnChildAction(L"animation_selected", this);
    }
    return;
  }
  if (action == L"value_changed") {
    if (editor)
      m_TimeLine->OnChildAction(L"value_changed", sender);
    else if (sender->GetId() == L"keypoint")
      m_TimeLine->OnChildAction(L"key_point_changed", sender);
  }
}

// Moves the dragged key point to the frame under the pointer, kept strictly between its neighbours
// so that the list stays sorted and no two points share a frame.
bool CTimeLineWidget::CAnimationBarWidget::OnMouseMove(const Vector<int>& pos, int, bool broadcast) {
  if (!broadcast) return false;
  if (!m_Dragging || !m_Selected) return true;
  // With neighbours at 10 and 20 the point can reach 11 to 19. Without a neighbour the limits are
  // frame 0 and the last frame, hence -1 and the total count here.
  const int low = m_Previous ? m_Previous->GetFrame() : -1;
  const int high = m_Next ? m_Next->GetFrame() : m_TimeLine->GetTotalFrames();
  const int frame = ClampInt(m_TimeLine->GetFrameByPos(static_cast<float>(pos.X)), low + 1, high - 1);
  // Pointer moves within one frame end here, so no change is announced for them.
  if (m_Selected->GetFrame() == frame) return true;
  m_Selected->SetFrame(frame, true);
  // Looked up again because SetFrame has just sent an action whose handler may have removed or
  // added key points.
  const std::size_t at = IndexOf(m_KeyPoints, m_Selected);
  if (m_FollowerOffsets.empty() || at + 1 >= m_KeyPoints.size()) return true;
  // Copies: a handler of the actions below may edit the bar.
  const KeyPointsT points = m_KeyPoints;
  const std::vector<int> offsets = m_FollowerOffsets;
  // Kept aside because the loop below changes m_Selected; the copied list keeps the key point
  // itself alive.
  CKeyPointWidget* dragged = m_Selected;
  if (m_TimeLine->m_Editor) {
    // Followers keep the distances measured at the press: with distances 5 and 20, a point dragged
    // to 12 puts them at 17 and 32.
    for (std::size_t i = at + 1, k = 0; i < points.size() && k < offsets.size(); ++i, ++k)
      points[i]->SetFrame(frame + offsets[k], true);
    return true;
  }
  dragged->SetSelected(false, false);
  for (std::size_t i = at + 1, k = 0; i < points.size() && k < offsets.size(); ++i, ++k) {
    // In plain mode the owner gets the time line as sender, not the key point. Each follower is
    // therefore made the selected one while its change is announced, so that GetSelectedKeyPoint
    // names the point that moved.
    m_Selected = points[i].get();
    points[i]->SetSelected(true, false);
    points[i]->SetFrame(frame + offsets[k], true);
    points[i]->SetSelected(false, false);
  }
  // The dragged point becomes the selected one again, unless a handler has removed it from the bar
  // in the meantime.
  m_Selected = IndexOf(m_KeyPoints, dragged) < m_KeyPoints.size() ? dragged : nullptr;
  if (m_Selected) m_Selected->SetSelected(true, false);
  return true;
}

bool CTimeLineWidget::CAnimationBarWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  // Tells the owner once that the drag is over. If the selection was cleared during the drag the
  // sender is null, and the time line ignores the action.
  if (m_Dragging && !m_TimeLine->m_Editor) m_TimeLine->OnChildAction(L"key_point_changing_ended", m_Selected);
  m_Dragging = false;
  return CImageWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

// ---- scale ----------------------------------------------------------------------------------------

CTimeLineWidget::CScaleDrawerWidget::CScaleDrawerWidget(CTimeLineWidget* timeLine)
    : CWidget(L"drawer", 0, 0), m_TimeLine(timeLine) {}

// Gives the number of frames between labels, a whole number of seconds wide enough for the text.
// With a label 30 wide, 20 frames per second and a step of 0.5, a second takes 10 pixels, so 30 /
// 10 + 1 = 4 seconds or 80 frames. The result is at least 1, so DoDraw can divide by it.
int CTimeLineWidget::CScaleDrawerWidget::GetLabelStep() const {
  const wz::graphics::CFont* font = m_TimeLine->GetFont();
  const int w = font ? static_cast<int>(font->GetStringWidth(L"00:00")) : 0;
  const int fps = m_TimeLine->GetFramesPerSecond();
  // Below one pixel per second the divisor counts as 1.
  const int perSecond = std::max(1, TruncToInt(static_cast<float>(fps) * m_TimeLine->GetStepLine()));
  return (w / perSecond + 1) * std::max(1, fps);
}

void CTimeLineWidget::CScaleDrawerWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  // Both ends negative means that there is no range to draw.
  if (m_First < 0 && m_Last < 0) return;
  const wz::graphics::CFont* font = m_TimeLine->GetFont();
  const int w = font ? static_cast<int>(font->GetStringWidth(L"00:00")) : 0;
  const float s = m_TimeLine->GetStepLine();
  const int fps = std::max(1, m_TimeLine->GetFramesPerSecond());
  const int labelStep = GetLabelStep();
  // Starts early by about one label width, since the text of a frame left of the view can still
  // reach into it: a label 30 wide at 5 pixels per frame adds 6 frames. The tick lines of these
  // extra frames are skipped.
  const int start = m_First - w / std::max(1, TruncToInt(s));
  const int end = std::min(m_Last, m_TimeLine->GetTotalFrames());
  const wz::graphics::Color white(255, 255, 255, 255);
  const wz::graphics::Color none(0, 0, 0, 0);
  const float h = GetSize().Y;
  for (int f = start; f < end; ++f) {
    const float x = static_cast<float>(f) * s;
    const bool visible = f >= m_First;
    // Frames with a label get a line of half the height with the text centred below it; the others
    // get a third of the height.
    if (f % labelStep == 0) {
      if (visible) renderer.RenderLine(Vector<float>(x, 0.0f), Vector<float>(x, h / 2.0f), white);
      if (font) {
        const std::wstring text = FormatScaleLabel(static_cast<float>(f) / static_cast<float>(fps));
        const float tw = static_cast<float>(font->GetStringWidth(text));
        renderer.RenderString(font, text, x - tw / 2.0f, h / 2.0f, -1, -1, 0.0f, white, none);
      }
    } else if (visible) {
      renderer.RenderLine(Vector<float>(x, 0.0f), Vector<float>(x, h / 3.0f), white);
    }
  }
}

CTimeLineWidget::CScaleBarWidget::CScaleBarWidget(CTimeLineWidget* timeLine, const std::wstring& imageId)
    : CImageWidget(imageId, L"scale_bar", 0, kDragBroadcasts), m_TimeLine(timeLine) {}

// Finds the drawer by its id and gives null before Load has added it. The cast relies on no other
// child using the id "drawer".
CTimeLineWidget::CScaleDrawerWidget* CTimeLineWidget::CScaleBarWidget::GetDrawer() const {
  return static_cast<CScaleDrawerWidget*>(GetWidget(L"drawer"));
}

// Reads from the time line's own element, which also names the thumb picture. The bar needs its
// size beforehand, because the drawer takes its size from it.
void CTimeLineWidget::CScaleBarWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup&) {
  const float o = m_TimeLine->GetScaleOffset();
  CWidgetPtrT drawer(new CScaleDrawerWidget(m_TimeLine));
  // The drawer starts at the scale offset, so frame f lies at f times the step line in the
  // drawer's own coordinates.
  drawer->SetSize(std::max(0.0f, GetSize().X - o), GetSize().Y);
  drawer->SetOffset(o, 0.0f);
  AddWidget(drawer);
  m_Thumb = new CThumbWidget(wz::graphics::CImage(element.GetValue(L"thumb_image")));
  m_Thumb->SetOffset(o, 0.0f);
  m_Thumb->RemFlags(kHiddenDisabled);
  AddWidget(m_Thumb);
}

void CTimeLineWidget::CScaleBarWidget::SetSize(float width, float height) {
  CImageWidget::SetSize(width, height);
  if (CWidget* drawer = GetWidget(L"drawer")) drawer->SetSize(width, height);
}

// Scrolling moves the bar, so the frames the drawer has to paint are worked out again with every
// new offset.
void CTimeLineWidget::CScaleBarWidget::SetOffset(float x, float y) {
  CImageWidget::SetOffset(x, y);
  UpdateVisibleRange();
}

// Works out the first and last frame to paint from the scroll position. With the panel at 0 and
// 300 wide, scale offset 20, step 5 and the bar at -123, the start is pixel 103 or frame 20.6, so
// painting begins at 21 and the last frame is 21 + (300 + 20) / 5 = 85.
void CTimeLineWidget::CScaleBarWidget::UpdateVisibleRange() {
  CScaleDrawerWidget* drawer = GetDrawer();
  if (!drawer) return;
  CWidget* panel = m_TimeLine->m_ScalePanel.get();
  const float sx = GetOffset().X;
  const float px = panel ? panel->GetOffset().X : 0.0f;
  const float pw = panel ? panel->GetSize().X : GetSize().X;
  const float o = m_TimeLine->GetScaleOffset();
  // A floor for the step line, because it is used as a divisor below.
  const float s = std::max(m_TimeLine->GetStepLine(), 1e-3f);
  float lo = 0.0f, hi = GetSize().X - px - o;
  // A bar narrower than its offsets would give a negative upper limit, so the limits are put in
  // order before clamping.
  if (hi < lo) std::swap(lo, hi);
  const float startPixel = std::min(std::max(-sx - px - o, lo), hi);
  // The part of the scale offset that has been scrolled out of view, which gives room for more
  // frames at the right.
  const float extra = std::min(std::max(-sx, 0.0f), std::max(px + o, 0.0f));
  const float t = startPixel / s;
  // Within 0.001 above a whole frame the position counts as that frame, so rounding in the
  // division does not skip a frame lying on the edge; otherwise the next frame is taken.
  const float first = std::fabs(t - std::trunc(t)) < 0.001f ? t : std::trunc(t) + 1.0f;
  const int last = TruncToInt(first + (pw + extra) / s);
  drawer->SetFrameRange(TruncToInt(first), last);
}

void CTimeLineWidget::CScaleBarWidget::DoUpdate() {
  CImageWidget::DoUpdate();
  // The thumb is placed from the current frame at every update, so it follows whoever changed the
  // frame.
  if (m_Thumb) m_Thumb->SetOffset(m_TimeLine->GetPosByFrame(m_TimeLine->GetCurrentFrame()), 0.0f);
}

// Keeps the result on an existing frame: with scale offset 20 and step 5, position 10 gives -2,
// which becomes 0, and positions past the end give the last frame.
int CTimeLineWidget::CScaleBarWidget::FrameAt(int x) const {
  return ClampInt(m_TimeLine->GetFrameByPos(static_cast<float>(x)), 0, m_TimeLine->GetTotalFrames() - 1);
}

// A press moves the current frame there at once and also begins a drag, so the pointer can go on
// scrubbing without a second press.
bool CTimeLineWidget::CScaleBarWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  CImageWidget::OnMouseDown(pos, button, keyFlags, broadcast);
  m_TimeLine->SetCurrentFrame(FrameAt(pos.X), true);
  m_Dragging = true;
  return true;
}

bool CTimeLineWidget::CScaleBarWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  if (m_Dragging) m_TimeLine->SetCurrentFrame(FrameAt(pos.X), true);
  return CImageWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CTimeLineWidget::CScaleBarWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  m_Dragging = false;
  return CImageWidget::OnMouseUp(pos, button, keyFlags, broadcast);
}

// The thumb reports its press as "selected", which begins the same drag as a press on the bar
// itself.
void CTimeLineWidget::CScaleBarWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (sender && action == L"selected" && sender->GetId() == L"thumb") m_Dragging = true;
}

// ---- the time line --------------------------------------------------------------------------------

CTimeLineWidget::CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float stepLine)
    : CTimeLineWidget(id, totalFrames, framesPerSecond, stepLine, false) {}

// Editor mode has a fixed scale offset, and Load then reads neither "scale_offset" nor
// "draggable". The step line is tested in negated form so that NaN is refused too.
CTimeLineWidget::CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float stepLine,
                                 bool editor)
    : CWidget(id, 0, kDragBroadcasts),
      m_Editor(editor),
      m_TotalFrames(totalFrames),
      m_FramesPerSecond(framesPerSecond),
      m_StepLine(stepLine),
      m_ScaleOffset(editor ? kEditorScaleOffset : 20.0f) {
  // Every frame position divides by the step line.
  if (!(m_StepLine > 0.0f && m_StepLine <= kMaxStepLine)) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogWarning,
                        L"time line \"%s\": step line %f refused; 5 taken", id.c_str(), static_cast<double>(stepLine));
    m_StepLine = 5.0f;
  }
}

// Bars are reference counted and may outlive this object, so their membership and that of their
// parts is ended here.
CTimeLineWidget::~CTimeLineWidget() {
  for (const BarT& bar : m_Bars) bar.first->LeaveTimeLine();
}

// Takes the frame as given, without a range check; the scale bar limits it beforehand. The value
// is stored before the owner is told, so the owner can read it back.
void CTimeLineWidget::SetCurrentFrame(int frame, bool notify) {
  m_CurrentFrame = frame;
  if (notify) Notify(L"value_changed", this);
}

// The length of a frame is cut to whole milliseconds before multiplying: 20 frames per second make
// 50 ms, so frame 3 is at 150 ms. A rate of 0 gives 0 instead of a division by zero.
int CTimeLineWidget::FrameToTime(int frame) const {
  if (m_FramesPerSecond == 0) return 0;
  return frame * (1000 / m_FramesPerSecond);
}

// Widened before multiplying, as an hour of 3,600,000 ms at 1000 frames per second passes the int
// range. The division cuts the fraction: 149 ms at 20 frames per second is frame 2.
int CTimeLineWidget::TimeToFrame(int ms) const {
  return static_cast<int>(static_cast<long long>(ms) * m_FramesPerSecond / 1000);
}

// With scale offset 20 and step 5, position 47 gives 27 / 5 = 5.4 and so frame 5. The result can
// be negative or past the end, which callers have to limit.
int CTimeLineWidget::GetFrameByPos(float x) const {
  if (!(m_StepLine > 0.0f)) return 0;
  return TruncToInt((x - m_ScaleOffset) / m_StepLine);
}

// The reference points into m_Images, which Load refills. An unknown key gives the shared empty
// text.
const std::wstring& CTimeLineWidget::GetImageId(const std::wstring& key) const {
  for (const auto& image : m_Images)
    if (image.first == key) return image.second;
  return wz::core::CSettingsGroup::GetEmptyText();
}

void CTimeLineWidget::Notify(const wchar_t* action, CWidget* sender) {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(action, sender);
}

// Frames times step plus the offset in front of frame 0: 200 frames at 5 pixels with offset 20
// make 1020.
float CTimeLineWidget::ContentWidth() const {
  return static_cast<float>(m_TotalFrames) * m_StepLine + m_ScaleOffset;
}

// The height of the first bar stands for all of them, which fits because AddAnimationBar gives
// every bar the height of the same panel.
float CTimeLineWidget::ContentHeight() const {
  return m_Bars.empty() ? 0.0f : static_cast<float>(m_Bars.size()) * m_Bars.front().first->GetSize().Y;
}

// Returns null until Load has built the two containers. The bar and its label are kept as a pair,
// so they are sized, scrolled and removed together.
CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::AddAnimationBar(const std::wstring& name, int userData) {
  if (!m_BarsContainer || !m_LabelsContainer) return nullptr;
  CWidget* barPanel = GetWidget(L"panel_animation_bar", true);
  const float height = barPanel ? barPanel->GetSize().Y : 0.0f;
  CAnimationBarWidgetPtrT bar(new CAnimationBarWidget(this, GetImageId(L"anim_bar"), userData));
  bar->SetSize(0.0f, height);
  bar->RemFlags(kHiddenDisabled);
  m_BarsContainer->AddWidget(bar);
  CLabelWidgetPtrT label(new CLabelWidget(m_Font, name, std::wstring(), 0, 0));
  label->SetJustifications(CLabelWidget::JustifyCenterH, CLabelWidget::JustifyCenterV);
  m_LabelsContainer->AddWidget(label);
  bar->Membership().Join();
  m_Bars.emplace_back(bar, label);
  // Replaced by a new object whenever m_Bars changes; whoever still holds the former one can tell
  // by comparing the pointers.
  m_BarsVersion = std::make_shared<const char>(0);
  // The order matters: the scroll range is set from the new content height and its value goes back
  // to 0, and then ScrollBars places the bars and labels from that value.
  UpdateBarSizes();
  UpdateVerticalScroll();
  ScrollBars();
  return bar.get();
}

CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::GetAnimationBarByUserData(int userData) const {
  for (const BarT& bar : m_Bars)
    if (bar.first->GetUserData() == userData) return bar.first.get();
  return nullptr;
}

bool CTimeLineWidget::RemoveAnimationBar(CAnimationBarWidget* bar) {
  for (auto it = m_Bars.begin(); it != m_Bars.end(); ++it) {
    if (it->first.get() != bar) continue;
    m_BarsContainer->RemoveWidget(bar);
    m_LabelsContainer->RemoveWidget(it->second.get());
    // Done before the erase, as the list may hold the last reference to the bar. The method
    // returns right after it, so the erased iterator is not used again.
    bar->LeaveTimeLine();
    m_Bars.erase(it);
    m_BarsVersion = std::make_shared<const char>(0);
    UpdateBarSizes();
    UpdateVerticalScroll();
    ScrollBars();
    return true;
  }
  return false;
}

// The containers are used without a test, because a bar can be in the list just when
// AddAnimationBar found both of them.
void CTimeLineWidget::Clear() {
  for (const BarT& bar : m_Bars) {
    bar.first->Clear();
    m_BarsContainer->RemoveWidget(bar.first.get());
    m_LabelsContainer->RemoveWidget(bar.second.get());
    bar.first->LeaveTimeLine();
  }
  m_Bars.clear();
  m_BarsVersion = std::make_shared<const char>(0);
  UpdateVerticalScroll();
}

// Gives the first match in bar order. In plain mode the time line clears the other bars on a
// selection, so the point last clicked is the one found.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::GetSelectedKeyPoint() const {
  for (const BarT& bar : m_Bars)
    if (CKeyPointWidget* p = bar.first->GetSelectedKeyPoint()) return p;
  return nullptr;
}

CTimeLineWidget::CAnimationWidget* CTimeLineWidget::GetSelectedAnimation() const {
  for (const BarT& bar : m_Bars)
    if (CAnimationWidget* a = bar.first->GetSelectedAnimation()) return a;
  return nullptr;
}

// Turns a pointer position into the parent's coordinates. A drag has to be measured there, since
// the widget's own coordinates move along with it.
Vector<float> CTimeLineWidget::ToOwner(const Vector<int>& pos) const {
  return Vector<float>(static_cast<float>(pos.X), static_cast<float>(pos.Y)) * GetRotation() + GetOffset();
}

// Children get the press first, and a press they handle does not drag the time line. Editor mode
// takes the press even when there is no parent to drag in.
bool CTimeLineWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if ((!m_Editor && !m_Draggable) || !GetParent()) return m_Editor;
  m_DragStart = ToOwner(pos);
  m_DragOffset = GetOffset();
  m_Dragging = true;
  return true;
}

bool CTimeLineWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  CWidget::OnMouseMove(pos, keyFlags, broadcast);
  if (m_Dragging) {
    // New offset = pointer now - pointer at the press + offset at the press: grabbed at (110, 60)
    // with offset (100, 50), a pointer at (130, 65) gives (120, 55).
    const Vector<float> to = ToOwner(pos) - m_DragStart + m_DragOffset;
    SetOffset(to.X, to.Y);
  }
  return true;
}

bool CTimeLineWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (!broadcast) return false;
  CWidget::OnMouseUp(pos, button, keyFlags, broadcast);
  if (m_Dragging) {
    // The release position is applied as well, since it can differ from that of the last move.
    const Vector<float> to = ToOwner(pos) - m_DragStart + m_DragOffset;
    SetOffset(to.X, to.Y);
    m_Dragging = false;
  }
  return true;
}

// Last stop of the actions from scroll bars, the close button and the bars. Scrolling is handled
// here; the rest is passed to the parent under names that depend on the mode.
void CTimeLineWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (!sender) return;
  if (action == L"value_changed") {
    if (sender == m_HScroll.get()) {
      // Horizontal scrolling has to move the scale and the bars together, or key points would no
      // longer stand under their frames.
      ScrollScale();
      ScrollBars();
    } else if (sender == m_VScroll.get()) {
      ScrollBars();
    } else if (m_Editor && sender->GetId() == L"keypoint") {
      Notify(L"key_point_changed", sender);
    }
    return;
  }
  if (action == L"pressed") {
    if (sender->GetId() == L"button_close") Notify(L"timeline_close", this);
    return;
  }
  if (m_Editor) {
    if (action != L"selected" || (sender->GetId() != L"keypoint" && sender->GetId() != L"animation")) return;
    // One selection is kept for the whole time line: everything in every bar is unmarked first,
    // then the sender is marked without sending "selected" again.
    for (const BarT& bar : m_Bars) {
      for (const CKeyPointWidgetPtrT& p : bar.first->GetKeyPoints()) p->SetSelected(false, false);
      for (const CAnimationWidgetPtrT& a : bar.first->GetAnimations()) a->SetSelected(false, false);
    }
    static_cast<CSelectable*>(sender)->SetSelected(true, false);
    Notify(L"selected", sender);
    return;
  }
  if (action == L"key_point_selected" || action == L"animation_selected") {
    if (sender->GetId() == L"animation_bar") {
      auto* from = static_cast<CAnimationBarWidget*>(sender);
      // The other bars drop their selection before the owner is told, so GetSelectedKeyPoint
      // cannot stop at an older one in an earlier bar.
      for (const BarT& bar : m_Bars)
        if (bar.first.get() != from) bar.first->DeselectAll();
      if (action == L"key_point_selected" && from->GetSelectedKeyPoint())
        SetCurrentFrame(from->GetSelectedKeyPoint()->GetFrame(), true);
    }
    Notify(action.c_str(), this);
  } else if (action == L"key_point_changed" || action == L"key_point_changing_ended") {
    Notify(action.c_str(), this);
  }
}

// ---- loading, layout and scrolling ---------------------------------------------------------------

std::wstring CTimeLineWidget::FormatScaleLabel(float seconds) {
  // Minutes do not wrap at an hour while the seconds do at a minute: 75.5 seconds give "01:15" and
  // 3725 seconds give "62:05".
  const int minutes = TruncToInt(seconds / 60.0f);
  const int secs = TruncToInt(seconds) % 3600 % 60;
  std::wstring text;
  if (minutes < 10) text += L"0";
  text += std::to_wstring(minutes) + L":";
  if (secs < 10) text += L"0";
  text += std::to_wstring(secs);
  return text;
}

// Reads the numbers first, then lays out the panels, since sizes and scroll ranges depend on them.
// Bad numbers are logged and replaced or ignored, so loading goes on.
void CTimeLineWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  wz::core::CSubSystemLogClient* log = wz::core::GetGuiLog();
  if (m_Loaded) {
    wz::core::LogPrintW(log, wz::core::LogError, L"time line \"%s\": loaded already; the second load is refused",
                        GetId().c_str());
    return;
  }
  // Set before the work starts, so a load that stops at a missing panel also counts and cannot be
  // repeated.
  m_Loaded = true;
  const wchar_t* id = element.GetValue(L"id").c_str();
  int length = 0;
  if (element.IsValue(L"length") && !wz::core::TryReadInt(element, L"length", length))
    wz::core::LogPrintW(log, wz::core::LogWarning, L"time line \"%s\": \"length\" is not a number; 0 taken", id);
  if (length < 0 || length > kMaxLengthSeconds) {
    wz::core::LogPrintW(log, wz::core::LogWarning, L"time line \"%s\": \"length\" %d out of range; clamped", id,
                        length);
    length = ClampInt(length, 0, kMaxLengthSeconds);
  }
  float step = 0.0f;
  if (element.IsValue(L"step_line")) {
    if (wz::core::TryReadFiniteFloat(element, L"step_line", step) && step > 0.0f && step <= kMaxStepLine)
      m_StepLine = step;
    else
      wz::core::LogPrintW(log, wz::core::LogWarning, L"time line \"%s\": \"step_line\" \"%s\" refused", id,
                          element.GetValue(L"step_line").c_str());
  }
  int fps = m_FramesPerSecond;
  if (element.IsValue(L"frames_per_second")) {
    if (!wz::core::TryReadInt(element, L"frames_per_second", fps) || fps < 0 || fps > kMaxFramesPerSecond) {
      wz::core::LogPrintW(log, wz::core::LogWarning, L"time line \"%s\": \"frames_per_second\" \"%s\" refused", id,
                          element.GetValue(L"frames_per_second").c_str());
      fps = m_FramesPerSecond;
    }
  }
  // A rate of 0, from the element or the constructor, becomes 20, so the rate is positive from
  // here on.
  m_FramesPerSecond = fps <= 0 ? 20 : fps;
  if (!m_Editor) {
    float offset = 0.0f;
    if (element.IsValue(L"scale_offset")) {
      if (wz::core::TryReadFiniteFloat(element, L"scale_offset", offset) && std::fabs(offset) <= 1e5f)
        m_ScaleOffset = offset;
      else
        wz::core::LogPrintW(log, wz::core::LogWarning, L"time line \"%s\": \"scale_offset\" refused", id);
    }
    if (element.IsValue(L"draggable")) m_Draggable = element.GetValue(L"draggable") == L"true";
  }
  // The length is given in seconds, so 10 at 20 frames per second makes 200 frames. This replaces
  // the count passed to the constructor, also when the element has no "length".
  m_TotalFrames = length * m_FramesPerSecond;

  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(element.GetValue(L"font")) : nullptr;
  m_Images.clear();
  m_Images.emplace_back(L"keypoint", element.GetValue(L"keypoint_image"));
  m_Images.emplace_back(L"anim_normal", element.GetValue(L"anim_image_normal"));
  m_Images.emplace_back(L"anim_assigned", element.GetValue(L"anim_image_assigned"));
  m_Images.emplace_back(L"anim_bar", element.GetValue(L"anim_bar_image"));

  CImageWidgetPtrT back(new CImageWidget(element.GetValue(L"back_image"), std::wstring(), 0, 0));
  back->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  back->GetImage().SetFlags(back->GetImage().GetFlags() | wz::graphics::CImage::FlagBoxImage |
                            wz::graphics::CImage::FlagIntDest);
  AddWidget(back);
  CWidget::Load(element, templates);
  const float W = GetSize().X, H = GetSize().Y;
  // The background can be sized just now, because the time line's own size is read after it by the
  // base loading.
  back->SetSize(W, H);

  CWidget* close = GetWidget(L"button_close");
  CWidget* labels = GetWidget(L"panel_labels", true);
  CWidget* main = GetWidget(L"panel_main", true);
  CWidget* scale = GetWidget(L"panel_scale", true);
  CWidget* animations = GetWidget(L"panel_animations", true);
  if (!close)
    wz::core::LogPrintW(log, wz::core::LogError, L"time line \"%s\": no \"button_close\"", id);
  if (!labels || !main || !scale || !animations) {
    wz::core::LogPrintW(log, wz::core::LogError,
                        L"time line \"%s\": a panel is missing (panel_labels, panel_main, panel_scale, "
                        L"panel_animations); no bars, scale or scroll bars",
                        id);
    // The containers and scroll bars stay null after this return. AddAnimationBar then gives null,
    // and the layout and scrolling methods return at once.
    return;
  }
  // Without a close button the full width is used as its left edge, so the layout below needs no
  // separate case.
  const float closeX = close ? W - close->GetSize().X : W;
  if (close) close->SetOffset(closeX, 0.0f);

  const wz::graphics::CImage none;
  m_VScroll = new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
  m_VScroll->Load(element.GetChild(L"vertical_scroll"), templates);
  m_VScroll->SetOffset(W - m_VScroll->GetSize().X, scale->GetSize().Y);
  m_VScroll->SetWheelFactor(0.0f);
  m_VScroll->SetStep(0.0f);
  AddWidget(m_VScroll);

  // The main panel ends at the close button or the vertical scroll bar, whichever starts further
  // left: 780 and 784 with the panel at 100 give a width of 680.
  main->SetSize(std::max(0.0f, std::min(closeX, m_VScroll->GetOffset().X) - main->GetOffset().X), H);
  main->RemFlags(kHiddenDisabled);
  main->AddFlags(FlagClipDraw);
  scale->SetSize(std::max(0.0f, main->GetSize().X - scale->GetOffset().X), scale->GetSize().Y);

  m_HScroll = new CScrollWidget(none, none, none, none, false, std::wstring(), 0, 0);
  m_HScroll->Load(element.GetChild(L"horizontal_scroll"), templates);
  // The scroll bar is a child of the time line and the scale panel is placed inside the main
  // panel, so both offsets are added to line them up.
  m_HScroll->SetOffset(scale->GetOffset().X + main->GetOffset().X, H - m_HScroll->GetSize().Y);
  m_HScroll->SetSize(scale->GetSize().X, m_HScroll->GetSize().Y);
  m_HScroll->SetWheelFactor(0.0f);
  m_HScroll->SetStep(0.0f);
  AddWidget(m_HScroll);

  // The height of the horizontal scroll bar is known just now, and the heights below depend on the
  // result: 300 less a bar of 16 leaves 284, and a scale of 30 leaves 254 for the animations.
  main->SetSize(main->GetSize().X, std::max(0.0f, main->GetSize().Y - m_HScroll->GetSize().Y));
  m_VScroll->SetSize(m_VScroll->GetSize().X, std::max(0.0f, main->GetSize().Y - scale->GetSize().Y));
  animations->SetOffset(0.0f, scale->GetSize().Y);
  animations->SetSize(main->GetSize().X, std::max(0.0f, main->GetSize().Y - animations->GetOffset().Y));

  m_ScaleBar = new CScaleBarWidget(this, element.GetValue(L"scale_bar_image"));
  // Comes before Load, which sizes the drawer from the bar's own size.
  m_ScaleBar->SetSize(scale->GetSize().X, scale->GetSize().Y);
  m_ScaleBar->RemFlags(kHiddenDisabled);
  m_ScaleBar->Load(element, templates);
  scale->AddWidget(m_ScaleBar);

  animations->RemFlags(kHiddenDisabled);
  animations->AddFlags(FlagClipDraw);
  m_ScalePanel = scale;
  m_AnimationsPanel = animations;
  // Scrolling shifts this container inside the panel, which stays in place and clips what sticks
  // out.
  m_BarsContainer = new CWidget(std::wstring(), 0, 0);
  m_BarsContainer->RemFlags(kHiddenDisabled);
  animations->AddWidget(m_BarsContainer);

  // The labels fill the space left of the main panel at the same height as the animations, so a
  // label and its bar share one line.
  labels->SetOffset(0.0f, animations->GetOffset().Y);
  labels->SetSize(main->GetOffset().X, animations->GetSize().Y);
  labels->RemFlags(kHiddenDisabled);
  labels->AddFlags(FlagClipDraw);
  m_LabelsContainer = new CWidget(std::wstring(), 0, 0);
  m_LabelsContainer->RemFlags(kHiddenDisabled);
  m_LabelsContainer->SetSize(main->GetOffset().X, 0.0f);
  labels->AddWidget(m_LabelsContainer);

  // Sizes come first, then the scroll ranges derived from them, then the positions derived from
  // the scroll values.
  UpdateBarSizes();
  UpdateVerticalScroll();
  UpdateHorizontalScroll();
  ScrollScale();
  ScrollBars();
}

void CTimeLineWidget::UpdateBarSizes() {
  if (!m_BarsContainer || !m_LabelsContainer) return;
  const float width = ContentWidth(), height = ContentHeight();
  m_BarsContainer->SetSize(width, height);
  m_LabelsContainer->SetSize(m_LabelsContainer->GetSize().X, height);
  // Bars take the full content width and keep their own height, and each label copies the height
  // of its bar.
  for (const BarT& bar : m_Bars) {
    bar.first->SetSize(width, bar.first->GetSize().Y);
    bar.second->SetSize(m_LabelsContainer->GetSize().X, bar.first->GetSize().Y);
  }
}

// Measured in pixels, with the visible height as the page. Setting the value to 0 takes the view
// back to the top whenever a bar is added or removed.
void CTimeLineWidget::UpdateVerticalScroll() {
  if (!m_VScroll) return;
  m_VScroll->SetMaxValue(ContentHeight());
  m_VScroll->SetValue(0.0f);
  if (CWidget* panel = GetWidget(L"panel_animations", true)) m_VScroll->SetPageSize(panel->GetSize().Y);
}

void CTimeLineWidget::UpdateHorizontalScroll() {
  if (!m_HScroll) return;
  // Measured in frames, with the scale offset counted as frames too: 200 frames with offset 20 and
  // step 5 give 204, and a panel 500 wide is a page of 100.
  m_HScroll->SetMaxValue(static_cast<float>(m_TotalFrames) + m_ScaleOffset / m_StepLine);
  m_HScroll->SetValue(0.0f);
  if (m_ScalePanel) m_HScroll->SetPageSize(m_ScalePanel->GetSize().X / m_StepLine);
}

void CTimeLineWidget::ScrollScale() {
  if (!m_HScroll || !m_ScaleBar) return;
  const float width = ContentWidth();
  // The width has to be set before the offset, because SetOffset works out the visible frames from
  // it.
  m_ScaleBar->SetSize(width, m_ScaleBar->GetSize().Y);
  // Turns the scrolled share into pixels: 51 of 204 at a width of 1020 moves the bar to -255,
  // which is 51 frames of 5 pixels.
  m_ScaleBar->SetOffset(-(m_HScroll->GetValue() * width / m_HScroll->GetMaxValue()), m_ScaleBar->GetOffset().Y);
}

void CTimeLineWidget::ScrollBars() {
  if (!m_VScroll || !m_HScroll || !m_BarsContainer || !m_LabelsContainer) return;
  const float dx = -(m_HScroll->GetValue() * ContentWidth()) / m_HScroll->GetMaxValue();
  const float dy = -(m_VScroll->GetValue() * ContentHeight()) / m_VScroll->GetMaxValue();
  // Starts from the scale panel's offset and uses the same horizontal share as ScrollScale, so the
  // key points stay under their frames.
  m_BarsContainer->SetOffset((m_ScalePanel ? m_ScalePanel->GetOffset().X : 0.0f) + dx, dy);
  m_LabelsContainer->SetOffset(0.0f, dy);
  // Stacks the bars from the top by their heights, so bars 24 high lie at 0, 24 and 48; vertical
  // scrolling moves the containers, not the single bars.
  float y = 0.0f;
  for (const BarT& bar : m_Bars) {
    bar.first->SetOffset(bar.first->GetOffset().X, y);
    bar.second->SetOffset(bar.second->GetOffset().X, y);
    y += bar.first->GetSize().Y;
  }
}

}  // namespace wz::gui
