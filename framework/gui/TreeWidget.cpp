/*
 * Shows a hierarchy of counted nodes as scrolled rows and lets the user select, expand and drag
 * them. Drawing, hit testing and scroll ranges share one walk over the visible nodes, so a row's
 * place follows from its index, its depth and the scroll values. Input finds a row, may ask the
 * event handler for consent, changes flags or links and then reports the change. Structural edits
 * go through Unlink and LinkAfter and are followed by UpdateScrollBars, which also refreshes the
 * drop target of a running drag.
 */
#include "framework/gui/TreeWidget.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "framework/core/Log.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/graphics/TextRender.h"
#include "framework/gui/WidgetReaders.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace wz::gui {

using wz::graphics::CImage;
using wz::graphics::Color;
using wz::misc::Rect;
using wz::misc::Vector;
typedef CTreeWidget::CNode CNode;

namespace {

const unsigned kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
const unsigned kVerticalBarAnchors = CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
const unsigned kHorizontalBarAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorBottom;

// The hidden root holds the top-level nodes. It needs the group flag to pass the parent checks of
// AddNode and MoveNode, but not the expanded flag, because the walks start at its first child
// without testing the root.
CNode* NewRoot() {
  CNode* root = new CNode(CImage(), std::wstring(), nullptr, 0);
  root->RaiseFlag(CNode::FlagGroup);
  return root;
}

Color TemplateColor(const wz::core::CSettingsGroup& look, const wchar_t* name) {
  return look.IsValue(name) ? Color::FromString(look.GetValue(name)) : Color(0, 0, 0, 0);
}

float IconWidth(const CNode* node) { return static_cast<float>(node->GetIcon().GetTextureSize().X); }
float IconHeight(const CNode* node) { return static_cast<float>(node->GetIcon().GetTextureSize().Y); }

// The next node of a depth-first walk below `top`; `descend` says whether the children of `node`
// are walked. `depth` follows the node.
CNode* NextNode(CNode* node, const CNode* top, bool descend, int& depth) {
  if (descend && node->GetFirstChild()) {
    ++depth;
    return node->GetFirstChild();
  }
  // Climbs until an ancestor has a next sibling and stops at `top`, so the siblings of `top` are
  // never entered. If A holds only B and C follows A, leaving B climbs to A, lowers the depth from
  // 1 to 0 and returns C.
  while (node && node != top) {
    if (CNode* next = node->GetNextSibling()) return next;
    node = node->GetParent();
    --depth;
  }
  return nullptr;
}

bool IsShownGroup(const CNode* node) {
  return node->ReadFlag(CNode::FlagGroup) && node->ReadFlag(CNode::FlagExpanded);
}

}  // namespace

// ---- nodes --------------------------------------------------------------------------------------

namespace {
// The nodes that exist (main thread only).
std::unordered_set<const CTreeWidget::CNode*>& LiveNodes() {
  // The set stores plain addresses and keeps no node alive. The constructor adds an entry and the
  // destructor removes it, so IsLive can test a pointer by lookup without reading through it.
  static std::unordered_set<const CTreeWidget::CNode*> nodes;
  return nodes;
}
}  // namespace

CNode::CNode(const CImage& icon, const std::wstring& text, void* userData, int userType)
    : m_Icon(icon), m_Text(text), m_UserData(userData), m_UserType(userType) {
  LiveNodes().insert(this);
}

bool CNode::IsLive(const CNode* node) { return node && LiveNodes().count(node) != 0; }

CNode::~CNode() {
  LiveNodes().erase(this);
  // Long sibling chains and deep subtrees would otherwise be released by one recursive call per
  // node. Nodes nobody else holds are taken apart here one at a time.
  std::vector<CNodePtrT> pending;
  // Both links are moved out before anything is released, so the members of this node are already
  // empty when its own destruction finishes.
  if (m_FirstChild) pending.push_back(std::move(m_FirstChild));
  if (m_Next) pending.push_back(std::move(m_Next));
  while (!pending.empty()) {
    CNodePtrT node = std::move(pending.back());
    pending.pop_back();
    // A count of 1 means the local pointer is the last holder, and only then may the node's links
    // be taken away.
    if (node->GetRefCount() != 1) {
      // Held elsewhere: it stays whole with its subtree, detached from the nodes going away.
      node->m_Parent = nullptr;
      node->m_Prev = nullptr;
      continue;
    }
    // With its links moved to the list, the node has nothing left to release when it dies at the
    // end of this turn. A chain of 10000 siblings therefore nests destructors one level deep
    // instead of 10000.
    if (node->m_FirstChild) pending.push_back(std::move(node->m_FirstChild));
    if (node->m_Next) pending.push_back(std::move(node->m_Next));
  }
}

void CNode::SetText(const std::wstring& text) {
  m_Text = text;
  // Forgetting the font makes the next TextWidth call measure the new text; otherwise the width of
  // the old text would still be returned.
  m_MeasuredFont = nullptr;
}

// The width is cached for one font, recognised by its address. Asking with another font measures
// again and replaces the cached value; a null font gives 0 and leaves the cache alone.
int CNode::TextWidth(const wz::graphics::CFont* font) {
  if (!font) return 0;
  if (m_MeasuredFont != font) {
    m_TextWidth = static_cast<int>(font->GetStringWidth(m_Text));
    m_MeasuredFont = font;
  }
  return m_TextWidth;
}

// ---- the tree -----------------------------------------------------------------------------------

CTreeWidget::CTreeWidget() : CWidget(std::wstring(), 0, BroadcastOnMouseUp), m_Root(NewRoot()) {
  m_Colors.fill(Color(0, 0, 0, 0));
}

CTreeWidget::~CTreeWidget() = default;

// The returned handler keeps a plain pointer to the Lua host together with a weak token. Once the
// token has expired the host is not touched and the answer is false, which the callers of Ask take
// as a refusal or as an event not handled.
CTreeWidget::EventHandlerT CTreeWidget::LuaEventHandler(wz::lua::CLua& host, const std::string& function) {
  wz::lua::CLua* lua = &host;
  std::weak_ptr<const void> alive = host.GetLivenessToken();
  return [lua, alive, function](CTreeWidget* tree, int event, CNode* node, CNode* other) {
    if (alive.expired()) return false;
    return sbind::CallLuaFunction<bool>(*lua, function.c_str(), tree, event, node, other);
  };
}

Color CTreeWidget::GetTreeColor(int index) const {
  return index >= 0 && index < static_cast<int>(m_Colors.size()) ? m_Colors[static_cast<std::size_t>(index)]
                                                                   : Color(0, 0, 0, 0);
}

// Calls `f` for each visible node from top to bottom, with its depth and a running row index,
// until `f` returns false. An expanded group A holding B, followed by C, gives (A, 0, 0), (B, 1,
// 1), (C, 0, 2). The links of the node are read after `f` returns, so `f` must not unlink it.
template <class F>
void CTreeWidget::WalkVisible(F f) const {
  int depth = 0;
  unsigned index = 0;
  CNode* root = m_Root.get();
  for (CNode* node = root->GetFirstChild(); node; node = NextNode(node, root, IsShownGroup(node), depth))
    if (!f(node, depth, index++)) return;
}

unsigned CTreeWidget::CountVisibleRows() const {
  unsigned count = 0;
  WalkVisible([&count](CNode*, int, unsigned) {
    ++count;
    return true;
  });
  return count;
}

// Without a font the height is 0, which makes hit testing find no row and drawing stop early.
int CTreeWidget::LineHeight() const { return m_Font ? std::max(m_Font->GetPixHeight(), 0) : 0; }

// The place of row 0 at depth 0 in the tree's coordinates. FindRow and DoDraw both start from it,
// which keeps clicks and pictures aligned. A top inset of 4 with a scroll value of 30 gives -26.
Vector<float> CTreeWidget::ContentOrigin() const {
  return Vector<float>(m_Insets.Left - GetScrollValue(false), m_Insets.Top - GetScrollValue(true));
}

// Centres the picture in the indent column and on the line. With an indent of 20, a line height of
// 16 and a 12 by 12 picture, the box starts 4 right of and 2 below the row's corner. The first
// frame's size serves both states.
Rect<float> CTreeWidget::ExpanderBox(const Row& row) const {
  const float w = static_cast<float>(m_Expander[0].GetWidth()), h = static_cast<float>(m_Expander[0].GetHeight());
  const float L = static_cast<float>(LineHeight());
  return Rect<float>(row.x + (m_Indent - w) / 2.0f, row.y + (L - h) / 2.0f, w, h);
}

Rect<float> CTreeWidget::IconBox(const Row& row) const {
  const float L = static_cast<float>(LineHeight());
  const float h = IconHeight(row.node);
  return Rect<float>(row.x + m_Indent, row.y + (L - h) / 2.0f, IconWidth(row.node), h);
}

float CTreeWidget::TextX(const Row& row) const { return row.x + m_Indent + IconWidth(row.node); }

bool CTreeWidget::FindRow(const Vector<int>& pos, Row& row) const {
  const int L = LineHeight();
  if (L <= 0) return false;
  const Vector<float> origin = ContentOrigin();
  const float px = static_cast<float>(pos.X), py = static_cast<float>(pos.Y);
  bool found = false;
  WalkVisible([&](CNode* node, int depth, unsigned index) {
    const float top = origin.Y + static_cast<float>(index) * static_cast<float>(L);
    // Rows go down the screen: one that starts below the point ends the search.
    if (py < top) return false;
    // A row can be hit over L + 1 pixels although rows are L apart, so neighbours share one pixel
    // line. With L = 16 and the first row at 0, y = 16 is tried on row 0 before row 1.
    if (py >= top + static_cast<float>(L + 1)) return true;
    const float x = origin.X + static_cast<float>(depth) * m_Indent;
    // The hit width ends with the text and starts at the row's own indent, so points left of a
    // nested row or right of its text find no node.
    const float width = m_Indent + IconWidth(node) + static_cast<float>(node->TextWidth(m_Font));
    if (Rect<float>(x, top, width, static_cast<float>(L + 1)).IsContains(px, py)) {
      row = Row{node, x, top};
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

bool CTreeWidget::FindNodeByPos(const Vector<int>& pos, CNode*& node, Rect<float>& rect) const {
  Row row{};
  if (!FindRow(pos, row)) {
    node = nullptr;
    rect = Rect<float>();
    return false;
  }
  node = row.node;
  rect = Rect<float>(row.x, row.y, m_Indent + IconWidth(row.node) + static_cast<float>(row.node->TextWidth(m_Font)),
                     static_cast<float>(LineHeight() + 1));
  return true;
}

// Searches collapsed branches too and returns the first match in tree order. Null is compared like
// any other value, so it finds the first node that carries no user data.
CNode* CTreeWidget::FindNodeByUserData(void* data) const {
  int depth = 0;
  CNode* root = m_Root.get();
  for (CNode* node = root->GetFirstChild(); node; node = NextNode(node, root, true, depth))
    if (node->GetUserData() == data) return node;
  return nullptr;
}

// Collapsed branches are searched as well, so a selected node is reported even when it has no
// visible row.
CTreeWidget::NodesT CTreeWidget::GetSelectedNodes() const {
  NodesT nodes;
  int depth = 0;
  CNode* root = m_Root.get();
  for (CNode* node = root->GetFirstChild(); node; node = NextNode(node, root, true, depth))
    if (node->ReadFlag(CNode::FlagSelected)) nodes.push_back(node);
  return nodes;
}

void CTreeWidget::ClearSelection() { ClearSubtreeSelection(m_Root.get(), true); }

// Returns whether anything was selected before, which lets callers send a selection event only for
// a real change. The walk covers collapsed branches too.
bool CTreeWidget::ClearSubtreeSelection(CNode* top, bool includingNode) {
  bool any = false;
  if (includingNode && top->ReadFlag(CNode::FlagSelected)) {
    top->ClearFlag(CNode::FlagSelected);
    any = true;
  }
  int depth = 0;
  for (CNode* node = top->GetFirstChild(); node; node = NextNode(node, top, true, depth)) {
    if (node->ReadFlag(CNode::FlagSelected)) any = true;
    node->ClearFlag(CNode::FlagSelected);
  }
  return any;
}

// The test is strict: a node is not below itself, so callers that must also refuse the node itself
// compare it separately. A null node gives false.
bool CTreeWidget::IsBelow(const CNode* node, const CNode* ancestor) {
  for (const CNode* up = node ? node->GetParent() : nullptr; up; up = up->GetParent())
    if (up == ancestor) return true;
  return false;
}

void CTreeWidget::SetScrollValue(bool vertical, float value) {
  if (const CScrollWidgetPtrT& bar = vertical ? m_VScroll : m_HScroll) bar->SetValue(value);
}

float CTreeWidget::GetScrollValue(bool vertical) const {
  const CScrollWidgetPtrT& bar = vertical ? m_VScroll : m_HScroll;
  return bar ? bar->GetValue() : 0.0f;
}

// ---- events -------------------------------------------------------------------------------------

bool CTreeWidget::Ask(int event, CNode* node, CNode* other) {
  // No handler counts as consent. Events where true means "handled", such as an icon click,
  // therefore need a check of m_Handler before Ask is called.
  if (!m_Handler) return true;
  // The handler may drop the last other reference to the tree or the nodes.
  CTreeWidgetPtrT self(this);
  CNodePtrT heldNode(node), heldOther(other);
  // The call runs on a copy, so a handler that replaces m_Handler does not destroy the function
  // being executed.
  const EventHandlerT handler = m_Handler;
  return handler(this, event, node, other);
}

void CTreeWidget::Tell(int event, CNode* node, CNode* other) {
  if (m_Handler) Ask(event, node, other);
}

void CTreeWidget::SendSelectionChanged() {
  if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"selection_changed", this);
}

// ---- structure ----------------------------------------------------------------------------------

void CTreeWidget::Unlink(CNode* node) {
  // Keeps the node alive while the counted links that held it are rewired.
  CNodePtrT held(node);
  // The counted link to a node sits either in its previous sibling or, for a first child, in its
  // parent, and that link must pass to the next sibling. The node's own children are not touched,
  // so the subtree travels with it.
  CNode* parent = node->m_Parent;
  CNodePtrT next = std::move(node->m_Next);
  if (next) next->m_Prev = node->m_Prev;
  if (node->m_Prev) {
    node->m_Prev->m_Next = next;
  } else if (parent && parent->m_FirstChild.get() == node) {
    parent->m_FirstChild = next;
  }
  node->m_Parent = nullptr;
  node->m_Prev = nullptr;
}

// Expects a node that is already unlinked, and an `after` that is a child of `parent`, or null for
// the first place. The successor is taken over before the link to the node is stored. Putting B
// after A in A, C sets B's next to C, A's next to B and C's previous to B.
void CTreeWidget::LinkAfter(CNode* node, CNode* parent, CNode* after) {
  node->m_Parent = parent;
  node->m_Prev = after;
  if (after) {
    node->m_Next = std::move(after->m_Next);
    after->m_Next = node;
  } else {
    node->m_Next = std::move(parent->m_FirstChild);
    parent->m_FirstChild = node;
  }
  if (node->m_Next) node->m_Next->m_Prev = node;
}

CNode* CTreeWidget::AddNode(const CImage& icon, const std::wstring& text, CNode* parent, int userType,
                            void* userData) {
  if (!parent) parent = m_Root.get();
  // Only groups may hold children, so another kind of parent gives null and nothing is created. A
  // null parent has become the root by now, which is a group.
  if (!parent->ReadFlag(CNode::FlagGroup)) return nullptr;
  CNode* last = parent->GetFirstChild();
  while (last && last->GetNextSibling()) last = last->GetNextSibling();
  CNodePtrT node(new CNode(icon, text, userData, userType));
  LinkAfter(node.get(), parent, last);
  // The ranges are brought up to date before the handler hears of the node, so a handler that
  // scrolls to it works with the new content size.
  UpdateScrollBars();
  Tell(EventNodeAdded, node.get(), nullptr);
  return node.get();
}

bool CTreeWidget::MoveNode(CNode* node, CNode* newParent, CNode* after) {
  if (!node) return false;
  // The handler is asked before the structural checks, so it can approve a move that is refused
  // below. The root is reported to it as null.
  if (!Ask(EventCheckNodeParent, node, newParent == m_Root.get() ? nullptr : newParent)) return false;
  if (node == m_Root.get()) return false;
  // A given `after` needs an explicit parent that really holds it, even at the top level. With a
  // null parent only the first place under the root can be chosen.
  if (after && (!newParent || after->GetParent() != newParent)) return false;
  CNode* parent = newParent ? newParent : m_Root.get();
  if (!parent->ReadFlag(CNode::FlagGroup)) return false;
  if (node->GetParent() == parent && node->GetPrevSibling() == after) return false;
  // A node can go neither under itself nor after itself: the tree would lose the subtree in a
  // cycle.
  if (parent == node || IsBelow(parent, node) || after == node) return false;
  CNodePtrT held(node);
  // The former parent is held across the relinking for the event. For a node that was at the top
  // level, the event receives the root itself and not null.
  CNodePtrT former(node->GetParent());
  Unlink(node);
  LinkAfter(node, parent, after);
  UpdateScrollBars();
  Tell(EventNodeMoved, node, former.get());
  return true;
}

void CTreeWidget::RemoveNode(CNode* node) {
  // A node without a parent is the root or already unlinked, so removing a node twice does nothing
  // and sends no event.
  if (!node || node == m_Root.get() || !node->GetParent()) return;
  CNodePtrT held(node);
  Unlink(node);
  // A drag whose node or target went away with the subtree ends; a target left pointing into a
  // subtree nobody holds would be used after it is freed.
  const auto gone = [node](CNode* n) { return n && (n == node || IsBelow(n, node)); };
  // Unlink clears only the parent of the removed node itself. The parent links inside its subtree
  // are intact, so IsBelow still recognises dragged or target nodes in it.
  if (gone(m_DraggedNode) || gone(m_DropTarget)) EndDrag();
  UpdateScrollBars();
  Tell(EventNodeRemoved, node, nullptr);
}

void CTreeWidget::UpdateNodes() {
  std::vector<CNode*> handled;
  for (CNode* node : GetSelectedNodes()) {
    for (CNode* up = node->GetParent(); up; up = up->GetParent()) {
      // An ancestor already handled has had its own ancestors expanded too, so the climb can stop.
      // Two selected siblings thus share one climb to the root.
      if (std::find(handled.begin(), handled.end(), up) != handled.end()) break;
      handled.push_back(up);
      up->RaiseFlag(CNode::FlagExpanded);
    }
  }
  UpdateScrollBars();
}

void CTreeWidget::Clear() {
  // The drag pointers hold no reference, so they are dropped before the nodes they point to may be
  // freed with the old root.
  EndDrag();
  m_Root = NewRoot();
}

// m_DropPosition is left as it was; OnMouseUp still reads it after ending the drag.
void CTreeWidget::EndDrag() {
  m_Dragging = false;
  m_DraggedNode = nullptr;
  m_DropTarget = nullptr;
}

void CTreeWidget::ScrollToNode(CNode* target) {
  const float L = static_cast<float>(LineHeight());
  bool found = false;
  float x = 0.0f, y = 0.0f;
  WalkVisible([&](CNode* node, int depth, unsigned index) {
    if (node != target) return true;
    x = static_cast<float>(depth) * m_Indent;
    y = static_cast<float>(index) * L;
    found = true;
    return false;
  });
  // A node inside a collapsed group has no row, and the scroll values then stay unchanged.
  if (!found) return;
  SetScrollValue(false, x);
  // Leaves three lines of context above the target. With L = 16, row 10 scrolls to 160 - 48 = 112,
  // while row 2 would give -16 and is held at 0.
  SetScrollValue(true, std::max(0.0f, y - 3.0f * L));
}

// ---- layout -------------------------------------------------------------------------------------

Vector<float> CTreeWidget::GetPreferredSize() const {
  const Vector<float> v = m_VScroll ? m_VScroll->GetPreferredSize() : Vector<float>();
  const Vector<float> h = m_HScroll ? m_HScroll->GetPreferredSize() : Vector<float>();
  const int bars = static_cast<int>(v.Y + h.Y);
  return Vector<float>(2.0f * m_Indent + v.X + h.X, static_cast<float>(std::max(bars, LineHeight())));
}

void CTreeWidget::SetSize(float width, float height) {
  // The base call comes first because the page sizes below are computed from m_Size.
  CWidget::SetSize(width, height);
  UpdateScrollBars();
}

// Has to run after each change of structure or expansion, since it measures the visible rows
// afresh. Each call walks all of them, so its cost grows with their number.
void CTreeWidget::UpdateScrollBars() {
  const float L = static_cast<float>(LineHeight());
  float contentWidth = 0.0f;
  unsigned rows = 0;
  WalkVisible([&](CNode* node, int depth, unsigned) {
    ++rows;
    const float right = static_cast<float>(depth) * m_Indent + m_Indent + IconWidth(node) +
                        static_cast<float>(node->TextWidth(m_Font));
    contentWidth = std::max(contentWidth, right);
    return true;
  });
  const float contentHeight = L * static_cast<float>(rows);
  const float vbarWidth = m_VScroll ? m_VScroll->GetSize().X : 0.0f;
  const float hbarHeight = m_HScroll ? m_HScroll->GetSize().Y : 0.0f;
  if (m_VScroll) {
    m_VScroll->SetMaxValue(contentHeight + 1.0f);
    // The page is what remains after the other bar and the insets. A tree 200 high with a bar of
    // 16 and insets of 4 and 4 shows 176; ten lines of 16 make the maximum 161.
    m_VScroll->SetPageSize(m_Size.Y - hbarHeight - m_Insets.Top - m_Insets.Bottom);
  }
  if (m_HScroll) {
    m_HScroll->SetMaxValue(contentWidth + m_Indent);
    const float page = m_Size.X - vbarWidth - m_Insets.Left - m_Insets.Right;
    m_HScroll->SetPageSize(page);
    m_HScroll->SetStep(page / 2.0f);
  }
  // Rows may have shifted beneath a pointer that did not move, so a running drag has to look up
  // its target again. This can call the handler.
  UpdateDropTarget();
}

// ---- dragging -----------------------------------------------------------------------------------

bool CTreeWidget::DropGoesInto(CNode* target, int position) const {
  // The line below an expanded group with children lies above its first child, so a drop there
  // counts as going into the group and not beside it.
  if (!target->ReadFlag(CNode::FlagGroup)) return false;
  return position == DropInto ||
         (position == DropAfter && target->ReadFlag(CNode::FlagExpanded) && target->GetFirstChild());
}

CNode* CTreeWidget::ImpliedParent(CNode* target, int position) const {
  if (!target) return nullptr;
  return DropGoesInto(target, position) ? target : target->GetParent();
}

void CTreeWidget::UpdateDropTarget() {
  if (!m_Dragging || !m_DraggedNode) {
    m_DropTarget = nullptr;
    return;
  }
  // Taken before the target is overwritten, so that the handler is asked only when the implied
  // parent changes. A refusal clears the target, which makes the next update over a row ask again.
  CNode* remembered = ImpliedParent(m_DropTarget, m_DropPosition);
  Row row{};
  if (!FindRow(m_DragPoint, row)) {
    m_DropTarget = nullptr;
    return;
  }
  CNode* target = row.node;
  const float d = static_cast<float>(m_DragPoint.Y) - row.y;
  const float h = static_cast<float>(LineHeight() + 1);
  int position;
  if (target->ReadFlag(CNode::FlagGroup)) {
    // A group is split in three zones, any other node in two. With a line height of 17, h is 18:
    // on a group, offsets below 6 mean before, below 12 into, the rest after; on a plain node the
    // border is at 9.
    position = d < h / 3.0f ? DropBefore : (d < 2.0f * h / 3.0f ? DropInto : DropAfter);
  } else {
    position = d < h / 2.0f ? DropBefore : DropAfter;
  }
  m_DropTarget = target;
  m_DropPosition = position;
  CNode* dragged = m_DraggedNode;
  CNode* parent = ImpliedParent(target, position);
  // Refuses the dragged node itself, its descendants, and the two gaps beside it that would leave
  // it where it is. The first two would tie the subtree into a cycle.
  if (parent == dragged || IsBelow(parent, dragged) || target == dragged ||
      (position == DropBefore && target == dragged->GetNextSibling()) ||
      (position == DropAfter && target == dragged->GetPrevSibling())) {
    m_DropTarget = nullptr;
    return;
  }
  if (parent != remembered && m_Handler &&
      !Ask(EventCheckNodeParent, dragged, parent == m_Root.get() ? nullptr : parent))
    m_DropTarget = nullptr;
}

// ---- input --------------------------------------------------------------------------------------

void CTreeWidget::ToggleExpanded(CNode* node) {
  if (node->ReadFlag(CNode::FlagExpanded)) {
    node->ClearFlag(CNode::FlagExpanded);
    // Collapsing deselects the nodes that disappear but keeps the group's own selection. The owner
    // is told only if one of them was selected.
    if (ClearSubtreeSelection(node, false)) SendSelectionChanged();
  } else {
    node->RaiseFlag(CNode::FlagExpanded);
  }
  UpdateScrollBars();
}

bool CTreeWidget::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
  if (broadcast) return false;
  // The handler and the owner's reaction can release the tree, so it is held until the method
  // returns. The clicked node is held below for the same reason.
  CTreeWidgetPtrT self(this);
  Row row{};
  if (!FindRow(pos, row)) {
    if (ClearSubtreeSelection(m_Root.get(), true)) SendSelectionChanged();
    return false;
  }
  CNodePtrT node(row.node);
  const float px = static_cast<float>(pos.X), py = static_cast<float>(pos.Y);
  if (ExpanderBox(row).IsContains(px, py)) {
    ToggleExpanded(node.get());
    return true;
  }
  // Without the m_Handler test the default consent of Ask would swallow a click on an icon, and
  // the node could not be selected there.
  if (m_Handler && IconBox(row).IsContains(px, py) && Ask(EventIconClicked, node.get(), nullptr)) return true;
  if (keyFlags & (ShiftPressed | ControlPressed)) {
    // With Shift or Control, deselecting needs no consent while selecting does. The owner is told
    // in either case, even after a refusal, and no drag starts.
    if (node->ReadFlag(CNode::FlagSelected)) {
      node->ClearFlag(CNode::FlagSelected);
    } else if (Ask(EventOnNodeSelection, node.get(), nullptr)) {
      node->RaiseFlag(CNode::FlagSelected);
    }
    SendSelectionChanged();
    return true;
  }
  ClearSubtreeSelection(m_Root.get(), true);
  // The handler may have removed the node while answering. An unlinked node has no parent, and
  // must be neither selected nor dragged.
  if (Ask(EventOnNodeSelection, node.get(), nullptr) && node->GetParent()) {
    node->RaiseFlag(CNode::FlagSelected);
    m_Dragging = true;
    m_DragPoint = pos;
    m_DraggedNode = node.get();
    m_DropTarget = nullptr;
    // The node under the pointer is the dragged one at first, so no target is set, and a release
    // without movement changes nothing.
    UpdateDropTarget();
  }
  SendSelectionChanged();
  return true;
}

bool CTreeWidget::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Dragging) {
    m_DragPoint = pos;
    const int L = LineHeight();
    const float W = m_Size.X - (m_VScroll ? m_VScroll->GetSize().X : 0.0f);
    const float H = m_Size.Y - (m_HScroll ? m_HScroll->GetSize().Y : 0.0f);
    // Within one line height of an edge, each move scrolls by one unit. With a width of 200, a bar
    // of 16 and L = 16, scrolling right begins at x = 168. The target is looked up afterwards
    // because the rows have shifted.
    if (pos.X <= L) SetScrollValue(false, GetScrollValue(false) - 1.0f);
    if (static_cast<float>(pos.X) >= W - static_cast<float>(L)) SetScrollValue(false, GetScrollValue(false) + 1.0f);
    if (pos.Y <= L) SetScrollValue(true, GetScrollValue(true) - 1.0f);
    if (static_cast<float>(pos.Y) >= H - static_cast<float>(L)) SetScrollValue(true, GetScrollValue(true) + 1.0f);
    UpdateDropTarget();
  }
  return CWidget::OnMouseMove(pos, keyFlags, broadcast);
}

bool CTreeWidget::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseUp(pos, button, keyFlags, broadcast)) return true;
  // The target is settled once more at the last drag point, then copied out before EndDrag clears
  // it. Ending the drag comes before the broadcast test, so a release elsewhere stops it too.
  UpdateDropTarget();
  CNode* target = m_DropTarget;
  CNodePtrT dragged(m_DraggedNode);
  EndDrag();
  if (!target || broadcast) return false;
  CTreeWidgetPtrT self(this);
  CNodePtrT held(target);
  CNodePtrT former(dragged->GetParent());
  bool moved = false;
  if (DropGoesInto(target, m_DropPosition)) {
    CNode* last = target->GetFirstChild();
    while (last && last->GetNextSibling()) last = last->GetNextSibling();
    // Drops into a group go behind its last child. When the dragged node is that child it is
    // already in place, and linking it after itself would break the chain.
    if (last != dragged.get()) {
      // An empty group is expanded so that the node dropped into it stays visible.
      if (!target->GetFirstChild()) target->RaiseFlag(CNode::FlagExpanded);
      Unlink(dragged.get());
      LinkAfter(dragged.get(), target, last);
      moved = true;
    }
  } else if (CNode* parent = target->GetParent()) {
    // Dropping before a node means linking after its previous sibling, which is null for a first
    // child and so selects the first place.
    CNode* after = m_DropPosition == DropAfter ? target : target->GetPrevSibling();
    if (after != dragged.get()) {
      Unlink(dragged.get());
      LinkAfter(dragged.get(), parent, after);
      moved = true;
    }
  }
  if (moved) {
    ClearSubtreeSelection(dragged.get(), true);
    UpdateScrollBars();
    // Consent is not asked here, because UpdateDropTarget keeps a target only when the handler did
    // not refuse its parent.
    Tell(EventNodeMoved, dragged.get(), former.get());
    SendSelectionChanged();
  }
  return true;
}

bool CTreeWidget::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (CWidget::OnDoubleClick(pos, keyFlags, broadcast)) return true;
  CTreeWidgetPtrT self(this);
  Row row{};
  if (!FindRow(pos, row)) return false;
  CNodePtrT node(row.node);
  const float px = static_cast<float>(pos.X), py = static_cast<float>(pos.Y);
  if (m_Handler && IconBox(row).IsContains(px, py) && Ask(EventIconClicked, node.get(), nullptr)) return true;
  const float textX = TextX(row);
  const float textWidth = static_cast<float>(node->TextWidth(m_Font));
  // The icon and then the text get the first chance to take the double click. When the handler
  // declines, or there is none, the click falls through and toggles the node, wherever on the row
  // it was.
  if (m_Handler && Rect<float>(textX, row.y, textWidth, static_cast<float>(LineHeight() + 1)).IsContains(px, py) &&
      Ask(EventTextDoubleClick, node.get(), nullptr))
    return true;
  ToggleExpanded(node.get());
  return true;
}

bool CTreeWidget::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (CWidget::OnMouseWheel(pos, delta, keyFlags, broadcast)) return true;
  // A wheel turn over the rows reaches no child, so the vertical bar is driven directly. The drop
  // target then follows the scrolled rows.
  const bool handled = m_VScroll ? m_VScroll->OnMouseWheel(pos, delta, keyFlags, broadcast) : false;
  UpdateDropTarget();
  return handled;
}

// ---- drawing ------------------------------------------------------------------------------------

void CTreeWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  // The children, among them the background, are drawn first so that the rows appear over them.
  // Rows are then clipped to the area inside the insets and beside the bars.
  CWidget::DoDraw(renderer);
  const int lineHeight = LineHeight();
  if (lineHeight <= 0 || !m_Root->GetFirstChild()) return;
  const float L = static_cast<float>(lineHeight);
  const float left = m_Insets.Left, top = m_Insets.Top;
  const float right = m_Size.X - (m_VScroll ? m_VScroll->GetSize().X : 0.0f) - m_Insets.Right;
  const float bottom = m_Size.Y - (m_HScroll ? m_HScroll->GetSize().Y : 0.0f) - m_Insets.Bottom;
  if (right <= left || bottom <= top) return;
  renderer.PushState();
  renderer.SetClipPoly(wz::misc::Poly4FromRect(Rect<float>(left, top, right - left, bottom - top)));
  const Vector<float> origin = ContentOrigin();
  const Color white(255, 255, 255, 255);
  const Color none(0, 0, 0, 0);
  const bool expanders = m_Expander[0].GetWidth() > 0 || m_Expander[1].GetWidth() > 0;
  WalkVisible([&](CNode* node, int depth, unsigned index) {
    const float y = origin.Y + static_cast<float>(index) * L;
    // Rows above the view are only counted; the first row below it ends the pass.
    if (y >= bottom) return false;
    if (y + L < top) return true;
    const Row row{node, origin.X + static_cast<float>(depth) * m_Indent, y};
    const float textX = TextX(row);
    // A row that starts right of the view shows nothing.
    if (row.x >= right) return true;
    bool selected = node->ReadFlag(CNode::FlagSelected);
    Color band = m_Colors[ColorSelection];
    if (m_Dragging && node == m_DropTarget) {
      // A drop into the node colours its text band; a drop beside it draws a line at the row's top
      // or bottom edge, starting where the text starts.
      if (DropGoesInto(node, m_DropPosition)) {
        selected = true;
        band = m_Colors[ColorDragTarget];
      } else {
        const float lineY = m_DropPosition == DropBefore ? y : y + L;
        renderer.RenderLine(Vector<float>(textX, lineY), Vector<float>(textX + m_DragLineLength, lineY),
                            m_Colors[ColorDragTarget]);
      }
    }
    if (node->ReadFlag(CNode::FlagGroup) && expanders) {
      // An empty group shows the first picture even when its expanded flag is off, since there is
      // nothing to open.
      const bool collapsed = node->GetFirstChild() && !node->ReadFlag(CNode::FlagExpanded);
      const Rect<float> box = ExpanderBox(row);
      renderer.RenderTexture(&m_Expander[collapsed ? 1 : 0], box.X, box.Y, white);
    }
    if (node->GetIcon().GetTexture()) {
      const Rect<float> icon = IconBox(row);
      node->GetIcon().Draw(&renderer, icon);
    }
    const int textWidth = node->TextWidth(m_Font);
    if (selected)
      renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(Rect<float>(textX, y, static_cast<float>(textWidth), L)),
                                 band);
    const Rect<int> textRect(wz::misc::detail::TruncToInt(textX), wz::misc::detail::TruncToInt(y), textWidth + 1,
                             lineHeight);
    renderer.RenderText(m_Font, node->GetText().c_str(), textRect,
                        wz::graphics::TextFlagLeft | wz::graphics::TextFlagTop, 0,
                        m_Colors[selected ? ColorTextSelected : ColorTextNormal], none, none, none, -1, -1);
    return true;
  });
  renderer.PopState();
}

// ---- loading ------------------------------------------------------------------------------------

void CTreeWidget::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"tree_template", L"id", element.GetValue(L"tree_template"));
  if (const wz::core::CSettingsGroup* found = look.GetChildRef(L"insets")) {
    const wz::core::CSettingsGroup& insets = *found;
    SetInsets(ReadInsets(insets));
  }
  m_Colors[ColorTextNormal] = TemplateColor(look, L"color_text_normal");
  m_Colors[ColorTextSelected] = TemplateColor(look, L"color_text_selected");
  m_Colors[ColorSelection] = TemplateColor(look, L"color_selection");
  m_Colors[ColorDragTarget] = TemplateColor(look, L"color_drag_target");
  wz::core::CResourceManager* resources = wz::core::GetResourceManager();
  m_Font = resources ? resources->GetFont(look.GetValue(L"font")) : nullptr;
  m_Indent = ReadLengthAttribute(look, L"offset");
  m_DragLineLength = ReadLengthAttribute(look, L"drag_line_length");

  const std::wstring& checkId = look.GetValue(L"check_texture");
  const wz::graphics::CAnimatedTexture* check = resources ? resources->GetTexture(checkId) : nullptr;
  m_Expander = {wz::graphics::CTexture(), wz::graphics::CTexture()};
  // Exactly two frames are needed: the first for expanded or empty groups, the second for
  // collapsed ones. Otherwise both pictures stay empty and DoDraw leaves the expanders out.
  if (check && check->GetFrames().size() == 2) {
    m_Expander[0] = check->GetFrames()[0].texture;
    m_Expander[1] = check->GetFrames()[1].texture;
  } else {
    // The element's id names the tree: its own id is read only at the end of loading.
    const std::wstring& id = element.IsValue(L"id") ? element.GetValue(L"id") : m_Id;
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"Check texture (\"%s\") for \"%s\" tree widget is wrong!", checkId.c_str(), id.c_str());
  }

  // A tree loaded again replaces its parts.
  for (const CWidgetPtrT& part : {CWidgetPtrT(m_Background), CWidgetPtrT(m_VScroll), CWidgetPtrT(m_HScroll)})
    if (part) RemoveWidget(part.get());
  SweepDeadChildren();
  const CImage none;
  m_VScroll = new CScrollWidget(none, none, none, none, true, std::wstring(), 0, 0);
  m_VScroll->Load(look.GetChild(L"vertical_scroll"), templates);
  m_HScroll = new CScrollWidget(none, none, none, none, false, std::wstring(), 0, 0);
  m_HScroll->Load(look.GetChild(L"horizontal_scroll"), templates);

  // Can be computed only now: it depends on the font, the indent and the preferred sizes of both
  // new bars.
  const Vector<float> preferred = GetPreferredSize();
  const float x = m_Insets.Left, y = m_Insets.Top;
  const float w = preferred.X - m_Insets.Left - m_Insets.Right;
  const float h = preferred.Y - m_Insets.Top - m_Insets.Bottom;
  const Vector<float> vbar = m_VScroll->GetSize(), hbar = m_HScroll->GetSize();
  m_VScroll->SetOffset(x + w - vbar.X, y);
  // The vertical bar ends above the horizontal one, and the horizontal one below stops short of
  // the vertical one, which leaves their common corner free. The places fit the preferred size;
  // the anchors tie the bars to the edges when the tree is resized.
  m_VScroll->SetSize(vbar.X, h - hbar.Y);
  m_VScroll->SetAnchors(kVerticalBarAnchors);
  const float L = static_cast<float>(LineHeight());
  // One wheel or button step is based on the line height, so the font has to be set before this
  // point.
  m_VScroll->SetWheelFactor(L);
  m_VScroll->SetStep(L);
  m_HScroll->SetOffset(x, y + h - hbar.Y);
  m_HScroll->SetSize(w - m_VScroll->GetSize().X, hbar.Y);
  m_HScroll->SetAnchors(kHorizontalBarAnchors);

  m_Background = new CImageWidget(look.GetValue(L"background"), std::wstring(), 0, 0);
  CImage& picture = m_Background->GetImage();
  picture.SetFlags(picture.GetFlags() | CImage::FlagBoxImage | CImage::FlagIntDest);
  m_Background->SetAnchors(kAllAnchors);
  m_Background->SetSize(preferred.X, preferred.Y);
  // The tree takes the size the parts were laid out for before they join it, so that their places
  // and its size agree when the anchors start to matter.
  SetSize(preferred.X, preferred.Y);

  AddWidget(m_Background);
  AddWidget(m_VScroll);
  AddWidget(m_HScroll);
  CWidget::Load(element, templates);
}

}  // namespace wz::gui
