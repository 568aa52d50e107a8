#pragma once
// A hierarchy drawn as indented rows, each with an icon and a text, groups with an expander mark
// in front. The user opens and closes groups, picks one row or, with Shift or Control, several,
// and drags rows onto others to re-parent them; both scroll bars move the view. Policy stays
// with the owner: a single event handler answers whether a node may be selected or moved under a
// given parent, and acts on icon clicks and text double clicks. Selection changes reach the owner
// as "selection_changed".
//
// Ownership runs down and forward: counted pointers to the first child and to the next sibling, raw
// pointers back to the parent and the previous sibling. Only a group can have children. The root is
// invisible; its children are the top-level rows.
//
// Rows are the font's line height L apart; a row's hit rectangle is L + 1 high, so two rows share
// one pixel line, which belongs to the upper row. Without a font (or with a line height of 0) the
// tree draws its background and bars and has no rows to hit.
//
// Threads: main thread only.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/ScrollWidget.h"

namespace wz::graphics {
class CFont;
}
namespace wz::lua {
class CLua;
}

namespace wz::gui {

class CTreeWidget;
typedef boost::intrusive_ptr<CTreeWidget> CTreeWidgetPtrT;

class CTreeWidget : public CWidget {
 public:
  class CNode;
  typedef boost::intrusive_ptr<CNode> CNodePtrT;

  class CNode : public wz::misc::CRefCountedObj {
   public:
    enum Flags : int { FlagSelected = 1, FlagExpanded = 2, FlagGroup = 4 };

    CNode(const wz::graphics::CImage& icon, const std::wstring& text, void* userData, int userType);
    // Drops the subtree and the following siblings without deep recursion.
    ~CNode() override;
    // True while `node` points at a node that exists; a deleted node's address gives false until
    // another node is made there. Scripts keep plain node pointers and are checked with it.
    static bool IsLive(const CNode* node);

    const wz::graphics::CImage& GetIcon() const { return m_Icon; }
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_Text; }
    void SetUserData(void* data) { m_UserData = data; }
    void* GetUserData() const { return m_UserData; }
    void SetUserType(int type) { m_UserType = type; }
    int GetUserType() const { return m_UserType; }
    CNode* GetParent() const { return m_Parent; }
    CNode* GetFirstChild() const { return m_FirstChild.get(); }
    CNode* GetNextSibling() const { return m_Next.get(); }
    CNode* GetPrevSibling() const { return m_Prev; }
    void RaiseFlag(int flag) { m_Flags |= flag; }
    // True when any of the bits is set.
    bool ReadFlag(int flag) const { return (m_Flags & flag) != 0; }
    void ClearFlag(int flag) { m_Flags &= ~flag; }
    int GetFlags() const { return m_Flags; }

   private:
    friend class CTreeWidget;
    // The text's width in the font, measured once per text and font.
    int TextWidth(const wz::graphics::CFont* font);

    wz::graphics::CImage m_Icon;
    std::wstring m_Text;
    void* m_UserData;
    int m_UserType;
    CNode* m_Parent = nullptr;
    CNodePtrT m_FirstChild;
    CNode* m_Prev = nullptr;
    CNodePtrT m_Next;
    int m_Flags = 0;
    const wz::graphics::CFont* m_MeasuredFont = nullptr;
    int m_TextWidth = 0;
  };

  enum Events : int {
    EventNodeAdded = 0,
    EventNodeMoved = 1,
    EventNodeRemoved = 2,
    EventCheckNodeParent = 3,
    EventIconClicked = 4,
    EventTextDoubleClick = 5,
    EventOnNodeSelection = 6,
  };
  enum Colors : int { ColorTextNormal = 0, ColorTextSelected = 1, ColorSelection = 2, ColorDragTarget = 3 };
  enum DropPositions : int { DropBefore = 0, DropInto = 1, DropAfter = 2 };

  // (tree, event, node, other node) -> the answer the event asks for.
  typedef std::function<bool(CTreeWidget*, int, CNode*, CNode*)> EventHandlerT;
  typedef std::vector<CNode*> NodesT;
  // The list of selected nodes that scripts fill and walk.
  typedef std::deque<CNode*> SelectedNodesT;

  // Empty id, layer 0; releases are seen as broadcasts, so a release anywhere ends a drag.
  CTreeWidget();
  ~CTreeWidget() override;

  // A handler that calls the Lua function of that dotted name on the host with (tree, event,
  // node, other node) and answers with its boolean result. Once the host is destroyed it calls
  // nothing, reports nothing and answers false.
  static EventHandlerT LuaEventHandler(wz::lua::CLua& host, const std::string& function);

  void SetSize(float width, float height) override;
  wz::misc::Vector<float> GetPreferredSize() const override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override;
  // The look from the "tree_template" the element names, the scroll bars and the background,
  // then the base keys.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The children, then the rows inside the view, clipped to it.
  void DoDraw(wz::graphics::CRenderer& renderer) override;

  void SetEventHandler(const EventHandlerT& handler) { m_Handler = handler; }
  // Null parent: the root. None when the parent is no group.
  CNode* AddNode(const wz::graphics::CImage& icon, const std::wstring& text, CNode* parent, int userType,
                 void* userData);
  // Moves the node under the parent (null: the root) after `after` (null: first). False when the
  // handler refuses or the move is impossible.
  bool MoveNode(CNode* node, CNode* newParent, CNode* after);
  // Unlinks the node with its subtree; the root stays.
  void RemoveNode(CNode* node);
  // Expands every ancestor of every selected node.
  void UpdateNodes();
  // A fresh root; any drag ends. The bars are not updated and nothing is sent.
  void Clear();
  // Scrolls so that the node is three rows below the top; nothing when it is not a visible row.
  void ScrollToNode(CNode* node);
  // The row under the point (tree coordinates) and its rectangle; false with an empty rectangle
  // when there is none.
  bool FindNodeByPos(const wz::misc::Vector<int>& pos, CNode*& node, wz::misc::Rect<float>& rect) const;
  CNode* FindNodeByUserData(void* data) const;
  CNode* GetFirstNode() const { return m_Root->GetFirstChild(); }
  CNode* GetRoot() const { return m_Root.get(); }
  NodesT GetSelectedNodes() const;
  void ClearSelection();
  void SetScrollValue(bool vertical, float value);
  float GetScrollValue(bool vertical) const;

  const wz::graphics::CFont* GetFont() const { return m_Font; }
  float GetIndent() const { return m_Indent; }
  const FloatInsets& GetTreeInsets() const { return m_Insets; }
  wz::graphics::Color GetTreeColor(int index) const;
  bool IsDragging() const { return m_Dragging; }
  CNode* GetDraggedNode() const { return m_DraggedNode; }
  CNode* GetDropTarget() const { return m_DropTarget; }
  int GetDropPosition() const { return m_DropPosition; }
  const CScrollWidgetPtrT& GetVerticalScroll() const { return m_VScroll; }
  const CScrollWidgetPtrT& GetHorizontalScroll() const { return m_HScroll; }
  const wz::graphics::CTexture& GetExpanderImage(int frame) const { return m_Expander[frame ? 1 : 0]; }
  // The number of rows shown when everything fits (the visible rows).
  unsigned CountVisibleRows() const;

 private:
  struct Row {
    CNode* node;
    float x, y;  // the row's origin in the tree's coordinates
  };
  // Calls f(node, depth, index) for the visible rows in order until it returns false.
  template <class F>
  void WalkVisible(F f) const;
  // The row geometry in the tree's coordinates.
  int LineHeight() const;
  wz::misc::Vector<float> ContentOrigin() const;
  wz::misc::Rect<float> ExpanderBox(const Row& row) const;
  wz::misc::Rect<float> IconBox(const Row& row) const;
  float TextX(const Row& row) const;
  bool FindRow(const wz::misc::Vector<int>& pos, Row& row) const;

  bool Ask(int event, CNode* node, CNode* other);
  void Tell(int event, CNode* node, CNode* other);
  void SendSelectionChanged();
  void UpdateScrollBars();
  void UpdateDropTarget();
  // The parent a drop on the target at the position implies.
  CNode* ImpliedParent(CNode* target, int position) const;
  bool DropGoesInto(CNode* target, int position) const;
  // Expands or collapses; collapsing deselects the descendants (notice when any was selected).
  void ToggleExpanded(CNode* node);
  void EndDrag();
  static bool IsBelow(const CNode* node, const CNode* ancestor);
  static bool ClearSubtreeSelection(CNode* node, bool includingNode);
  static void Unlink(CNode* node);
  static void LinkAfter(CNode* node, CNode* parent, CNode* after);

  CNodePtrT m_Root;
  const wz::graphics::CFont* m_Font = nullptr;
  std::array<wz::graphics::CTexture, 2> m_Expander;
  float m_Indent = 0.0f;
  std::array<wz::graphics::Color, 4> m_Colors;
  float m_DragLineLength = 0.0f;
  bool m_Dragging = false;
  wz::misc::Vector<int> m_DragPoint;
  CNode* m_DraggedNode = nullptr;
  CNode* m_DropTarget = nullptr;
  int m_DropPosition = DropBefore;
  EventHandlerT m_Handler;
  CScrollWidgetPtrT m_HScroll;
  CScrollWidgetPtrT m_VScroll;
  CImageWidgetPtrT m_Background;
};

}  // namespace wz::gui
