/*
 * Keeps a widget's children and carries updating, drawing and input through the widget tree. The
 * child list has the highest layer in front: drawing walks it backwards, so that higher layers are
 * painted last, and mouse routing walks it forwards, so that they are asked first. Handlers may
 * change the list during a pass, so updating and input work on copies, while drawing walks the
 * list itself until KeepChildrenForWalks hands it a copy. RemoveWidget only marks a child dead,
 * and the next Update takes it out.
 */
#include "framework/gui/BaseWidget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Effect.h"
#include "framework/gui/ToolTipHelperWidget.h"
#include "framework/gui/Widget.h"
#include "framework/gui/WidgetReaders.h"

namespace wz::gui {

namespace {

using wz::misc::Matrix;
using wz::misc::Vector;

// The values index kMouseBits and, for KeyKind, kKeyBits, so the order of enumerators and tables
// must match.
enum MouseKind : int { KindMove, KindDown, KindUp, KindDouble, KindWheel };
enum KeyKind : int { KindChar, KindKeyDown, KindKeyUp };

constexpr unsigned kMouseBits[] = {CBaseWidget::BroadcastOnMouseMove, CBaseWidget::BroadcastOnMouseDown,
                                   CBaseWidget::BroadcastOnMouseUp, CBaseWidget::BroadcastOnDoubleClick,
                                   CBaseWidget::BroadcastOnMouseWheel};
constexpr unsigned kKeyBits[] = {CBaseWidget::BroadcastOnChar, CBaseWidget::BroadcastOnKeyDown,
                                 CBaseWidget::BroadcastOnKeyUp};

// A child with either flag is passed over by input together with everything below it. FlagHidden
// is not part of the mask, so hiding alone does not stop routing.
constexpr unsigned kNoInput = CBaseWidget::FlagDisabled | CBaseWidget::FlagDead;

// The widget's own (virtual) handler of a mouse event.
bool CallMouse(CWidget& w, int kind, const Vector<int>& pos, int value, int keyFlags, bool broadcast) {
  switch (kind) {
    case KindMove: return w.OnMouseMove(pos, keyFlags, broadcast);
    case KindDown: return w.OnMouseDown(pos, value, keyFlags, broadcast);
    case KindUp: return w.OnMouseUp(pos, value, keyFlags, broadcast);
    case KindDouble: return w.OnDoubleClick(pos, keyFlags, broadcast);
    default: return w.OnMouseWheel(pos, value, keyFlags, broadcast);
  }
}

bool CallKey(CWidget& w, int kind, int value, int keyFlags, int keyData, bool broadcast) {
  switch (kind) {
    case KindChar: return w.OnChar(static_cast<wchar_t>(value), keyFlags, keyData, broadcast);
    case KindKeyDown: return w.OnKeyDown(value, keyFlags, keyData, broadcast);
    default: return w.OnKeyUp(value, keyFlags, keyData, broadcast);
  }
}

// Front of the list is the highest layer, compared as unsigned numbers.
bool DrawsAbove(const CWidgetPtrT& a, const CWidgetPtrT& b) { return a->GetLayer() > b->GetLayer(); }

}  // namespace

CBaseWidget::CBaseWidget(const std::wstring& id) : m_Rotation(wz::misc::MatrixIdentity()), m_Id(id) {}

void CBaseWidget::SetRotation(const Matrix<float>& rotation) {
  m_Rotation = rotation;
  // Remembered so that hit tests and drawing can skip the matrix work for the common unrotated
  // widget.
  m_Rotated = !rotation.IsIdentity();
}

CBaseWidget::~CBaseWidget() {
  // The box is shared and may outlive the widget, so it must not go on pointing here. The same
  // holds for children that someone else still references; one that has since moved to another
  // parent keeps that parent.
  if (m_LayoutBox && m_LayoutBox->GetWidget() == this) m_LayoutBox->DetachWidget();
  for (const CWidgetPtrT& child : m_Children)
    if (child->GetParent() == this) child->ClearParent();
}

void CBaseWidget::SetOffset(float x, float y) { m_Offset = Vector<float>(x, y); }

void CBaseWidget::SetSize(float width, float height) {
  // The old size is needed after the layout has run, both for the comparison and for the children.
  // The layout is redone even for an unchanged size; only the children's notice is skipped.
  const Vector<float> old = m_Size;
  m_Size = Vector<float>(width, height);
  if (m_LayoutBox) {
    // Keeps the box alive should a handler below replace it.
    std::shared_ptr<CLayoutBox> box = m_LayoutBox;
    box->Arrange();
    box->Place(0.0f, 0.0f, true);
  }
  if (old.X == m_Size.X && old.Y == m_Size.Y) return;
  const std::vector<CWidgetPtrT> children = m_Children;
  for (const CWidgetPtrT& child : children) child->OnParentResized(old.X, old.Y);
}

void CBaseWidget::SetFlags(unsigned flags) {
  // Both hooks run while m_Flags still holds the old bits, so they learn the new value from their
  // argument and not from GetFlags.
  if ((flags ^ m_Flags) & FlagHidden) OnHiddenChanged((flags & FlagHidden) != 0);
  if ((flags ^ m_Flags) & FlagDisabled) OnDisabledChanged((flags & FlagDisabled) != 0);
  m_Flags = flags;
}

wz::misc::Poly<4> CBaseWidget::GetPoly() const {
  // The rectangle is turned about the widget's own origin and then moved, which gives its outline
  // in the parent's coordinates.
  wz::misc::Poly<4> poly = wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y));
  if (m_Rotated) poly = poly * m_Rotation;
  return poly + m_Offset;
}

Vector<int> CBaseWidget::AdaptPos(const Vector<int>& pos) const {
  // Undoes GetPoly in reverse order, first the offset and then the rotation. With offset (10, 5)
  // and no rotation, the parent's point (30, 9) becomes (20, 4).
  const Vector<int> moved = pos - Vector<int>(m_Offset);
  if (!m_Rotated) return moved;
  return Vector<int>(Vector<float>(moved) * wz::misc::MatrixInvert(m_Rotation));
}

// ---- children -----------------------------------------------------------------------------------

void CBaseWidget::AddWidget(const CWidgetPtrT& widget) {
  if (!widget) return;
  if (std::find(m_Children.begin(), m_Children.end(), widget) != m_Children.end()) return;
  // LayerTop is a request, not a final layer: the widget takes the layer of the frontmost child
  // that is not LayerAlwaysOnTop, or 1 if there is none. With children on layers 7 and 3 it gets
  // 7, and the insertion below puts it ahead of the old 7.
  if (widget->GetLayer() == LayerTop) {
    unsigned layer = 1;
    for (const CWidgetPtrT& child : m_Children) {
      if (child->GetLayer() != LayerAlwaysOnTop) {
        layer = child->GetLayer();
        break;
      }
    }
    widget->SetLayer(layer);
  }
  // Must come before the insertion, which may move the list's memory while a draw loop is reading
  // it.
  KeepChildrenForWalks();
  // Stops at the first child that is not higher, so among equal layers the newest is in front and
  // is drawn last.
  auto at = std::find_if(m_Children.begin(), m_Children.end(),
                         [&](const CWidgetPtrT& child) { return child->GetLayer() <= widget->GetLayer(); });
  m_Children.insert(at, widget);
  widget->SetParent(this);
}

bool CBaseWidget::RemoveWidget(CWidget* widget) {
  if (!widget || widget->GetParent() != this) return false;
  // The child stays in the list and keeps its parent until SweepDeadChildren runs, so loops in
  // progress are not disturbed. True means that it was marked.
  widget->AddFlags(FlagDead);
  return true;
}

void CBaseWidget::RemoveAllWidgets() {
  KeepChildrenForWalks();
  std::vector<CWidgetPtrT> children;
  // Unlike RemoveWidget this takes effect at once. The local list keeps the children alive until
  // the return, and m_Children is already empty when their parents are cleared.
  children.swap(m_Children);
  for (const CWidgetPtrT& child : children)
    if (child->GetParent() == this) child->ClearParent();
  m_LayoutBox.reset();
}

CWidget* CBaseWidget::GetWidget(const std::wstring& id, bool recursive) const {
  // Direct children are compared first, so one of them wins over a deeper widget with the same id.
  // The result is a plain pointer that does not keep the widget alive.
  for (const CWidgetPtrT& child : m_Children)
    if (child->GetId() == id) return child.get();
  if (!recursive) return nullptr;
  for (const CWidgetPtrT& child : m_Children)
    if (CWidget* found = child->GetWidget(id, true)) return found;
  return nullptr;
}

void CBaseWidget::AddEffect(const CEffectPtrT& effect) {
  if (!effect) return;
  // The effect is in the list before InitWidget runs, so it is already attached if its set-up
  // looks at the widget.
  m_Effects.push_back(effect);
  effect->InitWidget(*this);
}

void CBaseWidget::RemoveAllEffects() { m_Effects.clear(); }

void CBaseWidget::SortChildren() {
  KeepChildrenForWalks();
  // The stable sort keeps the order within a layer, where AddWidget put the newest in front.
  std::stable_sort(m_Children.begin(), m_Children.end(), DrawsAbove);
}

// Walks over one widget form a stack, linked from the innermost outwards through `outer`; the
// destructor puts the previous one back. They must therefore end in the reverse order of their
// start, as local variables do.
CBaseWidget::ChildWalk::ChildWalk(CBaseWidget& owner)
    : widget(owner), list(&owner.m_Children), outer(owner.m_ChildWalk) {
  owner.m_ChildWalk = this;
}

CBaseWidget::ChildWalk::~ChildWalk() { widget.m_ChildWalk = outer; }

void CBaseWidget::DrawChildren(wz::graphics::CRenderer& renderer, bool (*visible)(const CWidget&, const void*),
                               const void* context) {
  ChildWalk walk(*this);
  // The children lie apart in memory and each is read below: their loads are started together.
  for (const CWidgetPtrT& child : *walk.list) PrefetchForDraw(child.get());
  // walk.list is read anew in each round, because a child's Draw may change the children and so
  // switch the walk to its kept copy. That copy has the same order and size, so the index stays
  // valid, and it keeps the child being drawn alive.
  for (std::size_t i = walk.list->size(); i-- > 0;) {
    CWidget& child = *(*walk.list)[i];
    if (child.GetFlags() & FlagHidden) continue;
    if (visible && !visible(child, context)) continue;
    child.Draw(renderer);
  }
}

// Has to be called before every change of m_Children.
void CBaseWidget::KeepChildrenForWalks() {
  for (ChildWalk* walk = m_ChildWalk; walk; walk = walk->outer) {
    // A walk that already has its own copy keeps it; a second copy could differ in size from the
    // list its index counts in.
    if (walk->list != &m_Children) continue;
    walk->kept = m_Children;
    walk->list = &walk->kept;
  }
}

// ---- layout -------------------------------------------------------------------------------------

void CBaseWidget::UpdateLayout() {
  if (!m_LayoutBox) return;
  std::shared_ptr<CLayoutBox> box = m_LayoutBox;
  box->Fit();
  box->Place(0.0f, 0.0f, true);
}

void CBaseWidget::UpdateLayoutOffsets() {
  if (!m_LayoutBox) return;
  std::shared_ptr<CLayoutBox> box = m_LayoutBox;
  // Repeats the placing alone, without the Fit of UpdateLayout.
  box->Place(0.0f, 0.0f, true);
}

// ---- passes -------------------------------------------------------------------------------------

void CBaseWidget::SweepDeadChildren() {
  // With no dead child, the usual case, the sweep ends here without building any list.
  if (std::none_of(m_Children.begin(), m_Children.end(),
                   [](const CWidgetPtrT& c) { return (c->GetFlags() & FlagDead) != 0; }))
    return;
  std::vector<CWidgetPtrT> alive;
  alive.reserve(m_Children.size());
  std::vector<CWidgetPtrT> dead;
  // Both lists keep the original order, so the survivors stay sorted by layer.
  for (const CWidgetPtrT& child : m_Children) ((child->GetFlags() & FlagDead) ? dead : alive).push_back(child);
  KeepChildrenForWalks();
  // The list is already clean when the parents and layout items are released below, and the local
  // lists keep the dead children alive until the return.
  m_Children.swap(alive);
  for (const CWidgetPtrT& child : dead) {
    if (child->GetParent() == this) child->ClearParent();
    if (m_LayoutBox && child->GetLayoutBox()) m_LayoutBox->RemoveItem(child->GetLayoutBox().get());
  }
}

void CBaseWidget::Update() {
  // Swept first, so children marked since the last pass are not updated again. One marked during
  // this pass is still in the copy below and gets its update.
  SweepDeadChildren();
  m_Effects.erase(std::remove_if(m_Effects.begin(), m_Effects.end(), [](const CEffectPtrT& e) { return e->IsDead(); }),
                  m_Effects.end());
  if (!m_Effects.empty()) {
    // UpdateWidget may add or remove effects, which would upset a loop over m_Effects itself.
    const std::vector<CEffectPtrT> effects = m_Effects;
    for (const CEffectPtrT& effect : effects) effect->UpdateWidget(*this);
  }
  if (!m_Children.empty()) {
    const std::vector<CWidgetPtrT> children = m_Children;
    for (const CWidgetPtrT& child : children) child->Update();
  }
  // FlagDisabled holds back only the widget's own DoUpdate; its effects and children have run by
  // now regardless.
  if (!(m_Flags & FlagDisabled)) DoUpdate();
  // Sorting waits for the end of the pass, so several layer changes cost one sort.
  if (m_ChildrenNeedSort) {
    SortChildren();
    m_ChildrenNeedSort = false;
  }
}

void CBaseWidget::Draw(wz::graphics::CRenderer& renderer) {
  EnterDrawState(renderer);
  DoDraw(renderer);
  // Matches the PushState inside EnterDrawState; whoever calls that method has to pop the state
  // afterwards.
  renderer.PopState();
}

void CBaseWidget::EnterDrawState(wz::graphics::CRenderer& renderer) const {
  renderer.PushState();
  Vector<float> position = m_Offset;
  if (!(m_Flags & FlagDrawFloatRect)) position = Vector<float>(Vector<int>(m_Offset));
  if (!m_Rotated) {
    renderer.Translate(position.X, position.Y);
  } else {
    // Rotation before translation, as in GetPoly, so that the drawn area and the area hit by the
    // mouse agree.
    renderer.ApplyMatrix(m_Rotation * wz::misc::MatrixTranslation(position.X, position.Y));
  }
  // Modulating by opaque white leaves channels already in 0..255 as they are.
  const wz::graphics::Color& top = renderer.GetColor();
  // The cast turns negative values into huge ones, so one comparison tests both ends: -1 becomes
  // 4294967295 and fails.
  const auto channel = [](int v) { return static_cast<unsigned>(v) <= 255u; };
  if (m_Color.r != 255 || m_Color.g != 255 || m_Color.b != 255 || m_Color.a != 255 || !channel(top.r) || !channel(top.g) ||
      !channel(top.b) || !channel(top.a)) {
    wz::graphics::Color color = top;
    color.Modulate(m_Color);
    renderer.SetColor(color);
  }
  // The rectangle starts at (0, 0) of the widget itself, so it is set after the move and rotation.
  if (m_Flags & FlagClipDraw)
    renderer.SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, m_Size.X, m_Size.Y)));
}

// Tells whether EnterDrawState would do nothing but shift by whole pixels, and gives that shift.
// Its tests mirror the branches there, and a change to one needs the same change in the other. On
// false `move` is left as it was.
bool CBaseWidget::GetWholePixelMove(const wz::graphics::Color& top, Vector<float>& move) const {
  if (m_Rotated || (m_Flags & FlagClipDraw)) return false;
  const auto channel = [](int v) { return static_cast<unsigned>(v) <= 255u; };
  if (m_Color.r != 255 || m_Color.g != 255 || m_Color.b != 255 || m_Color.a != 255 || !channel(top.r) ||
      !channel(top.g) || !channel(top.b) || !channel(top.a))
    return false;
  // Without FlagDrawFloatRect the offset is made whole as in EnterDrawState. With the flag, (12,
  // 3) is accepted and (12.5, 3) refused.
  if (!(m_Flags & FlagDrawFloatRect)) {
    move = Vector<float>(Vector<int>(m_Offset));
    return true;
  }
  // Not NaN, and whole.
  if (!(std::trunc(m_Offset.X) == m_Offset.X && std::trunc(m_Offset.Y) == m_Offset.Y)) return false;
  move = m_Offset;
  return true;
}

void CBaseWidget::DoDraw(wz::graphics::CRenderer& renderer) { DrawWithChildren(renderer, nullptr, nullptr); }

void CBaseWidget::DrawWithChildren(wz::graphics::CRenderer& renderer, bool (*visible)(const CWidget&, const void*),
                                   const void* context) {
  // The debug outline is drawn before the children, so they may cover it.
  if (wz::core::IsDebugRender()) {
    const float w = m_Size.X;
    const float h = m_Size.Y;
    renderer.RenderLine(Vector<float>(0, h), Vector<float>(0, 0), m_Color);
    renderer.RenderLine(Vector<float>(0, 0), Vector<float>(w, 0), m_Color);
    renderer.RenderLine(Vector<float>(w, 0), Vector<float>(w, h), m_Color);
    renderer.RenderLine(Vector<float>(w, h), Vector<float>(0, h), m_Color);
  }
  if (m_Effects.empty()) {
    if (!m_Children.empty()) DrawChildren(renderer, visible, context);
    return;
  }
  // Both loops use the same copy, so each effect that had its PreDrawWidget also gets its
  // PostDrawWidget, even if it is removed from the widget in between.
  const std::vector<CEffectPtrT> effects = m_Effects;
  for (const CEffectPtrT& effect : effects) effect->PreDrawWidget(*this, renderer);
  DrawChildren(renderer, visible, context);
  for (const CEffectPtrT& effect : effects) effect->PostDrawWidget(*this, renderer);
}

// ---- input --------------------------------------------------------------------------------------

bool CBaseWidget::RouteKey(int kind, int value, int keyFlags, int keyData, bool) {
  // Keys have no position, so they go to each enabled child whose mask asks for them. What a child
  // returns is ignored: none can stop the event, and the result is false in every case.
  if (m_Children.empty()) return false;
  const unsigned bit = kKeyBits[kind];
  const std::vector<CWidgetPtrT> children = m_Children;
  for (const CWidgetPtrT& child : children) {
    if (child->GetFlags() & kNoInput) continue;
    if (!(child->GetChildrenBroadcastMask() & bit)) continue;
    CallKey(*child, kind, value, keyFlags, keyData, true);
  }
  return false;
}

bool CBaseWidget::RouteMouse(int kind, const Vector<int>& pos, int value, int keyFlags, bool broadcast) {
  if (m_Children.empty()) return false;
  const std::vector<CWidgetPtrT> children = m_Children;
  // A direct event goes to the children under the pointer, front to back, until one returns true.
  // One that returns false lets the event through to those behind it.
  if (!broadcast) {
    for (const CWidgetPtrT& child : children) {
      if (child->GetFlags() & kNoInput) continue;
      // GetPoly is in this widget's coordinates, so the test uses `pos` as it came; only the
      // child's handler gets the adapted position.
      if (!child->GetPoly().IsContains(static_cast<float>(pos.X), static_cast<float>(pos.Y))) continue;
      if (CallMouse(*child, kind, child->AdaptPos(pos), value, keyFlags, false)) return true;
    }
    return false;
  }
  // A broadcast has no hit test and does not stop at the first taker, so a child may receive a
  // position outside its area.
  const unsigned bit = kMouseBits[kind];
  bool handled = false;
  for (const CWidgetPtrT& child : children) {
    if (child->GetFlags() & kNoInput) continue;
    if (!(child->GetChildrenBroadcastMask() & bit)) continue;
    const Vector<int> local = child->AdaptPos(pos);
    // A child that did not ask for the event itself is passed through: its own handler is skipped,
    // but its children are still reached. The |= makes the call even when `handled` is already
    // true.
    if (child->GetBroadcastMask() & bit) {
      handled |= CallMouse(*child, kind, local, value, keyFlags, true);
    } else {
      handled |= child->RouteMouse(kind, local, value, keyFlags, true);
    }
  }
  return handled;
}

bool CBaseWidget::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  // This and the handlers below only pass the event on to the children, so an override that does
  // not call the base version cuts its children off from it.
  return RouteKey(KindChar, static_cast<int>(ch), keyFlags, keyData, broadcast);
}
bool CBaseWidget::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  return RouteKey(KindKeyDown, key, keyFlags, keyData, broadcast);
}
bool CBaseWidget::OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) {
  return RouteKey(KindKeyUp, key, keyFlags, keyData, broadcast);
}
bool CBaseWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return RouteMouse(KindMove, pos, 0, keyFlags, broadcast);
}
bool CBaseWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return RouteMouse(KindDown, pos, button, keyFlags, broadcast);
}
bool CBaseWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return RouteMouse(KindUp, pos, button, keyFlags, broadcast);
}
bool CBaseWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return RouteMouse(KindDouble, pos, 0, keyFlags, broadcast);
}
bool CBaseWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  return RouteMouse(KindWheel, pos, delta, keyFlags, broadcast);
}

// ---- loading ------------------------------------------------------------------------------------

void CBaseWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  // An attribute that is absent leaves the member as it is, so values set before loading serve as
  // defaults.
  if (element.IsValue(L"id")) m_Id = element.GetValue(L"id");
  if (element.IsValue(L"x")) m_Offset.X = ReadFloatAttribute(element, L"x");
  if (element.IsValue(L"y")) m_Offset.Y = ReadFloatAttribute(element, L"y");
  if (element.IsValue(L"color")) m_Color = wz::graphics::Color::FromString(element.GetValue(L"color"));
  // The old box may be held elsewhere as well, so it is detached before the new one takes over
  // this widget.
  if (m_LayoutBox && m_LayoutBox->GetWidget() == this) m_LayoutBox->DetachWidget();
  m_LayoutBox = std::make_shared<CLayoutBox>(this);
  // A second reference keeps the box alive should its own Load lead to a replacement of
  // m_LayoutBox.
  std::shared_ptr<CLayoutBox> box = m_LayoutBox;
  box->Load(element, templates, this);
  // Comes after the box has loaded, since the helper copies m_Size to cover the whole widget. An
  // empty text creates no helper.
  const std::wstring& tip = element.GetValue(L"tool_tip_text");
  if (!tip.empty()) {
    CToolTipHelperWidgetPtrT helper(new CToolTipHelperWidget());
    helper->SetText(tip);
    helper->SetOffset(0.0f, 0.0f);
    helper->SetSize(m_Size.X, m_Size.Y);
    AddWidget(helper);
  }
}

}  // namespace wz::gui
