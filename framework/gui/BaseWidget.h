#pragma once
// CWidget, the base of every screen, window and control: a tree node with geometry, colour,
// flags, insets, layered children, widget effects and a layout box. It updates and draws its
// subtree each frame, dispatches keyboard and mouse input to children, and loads from XML.
//
// Children are ref-counted; each keeps a raw back pointer to its owner. Dead children are dropped
// and layers re-sorted only in the owner's next Update, which makes it safe for an event handler
// to kill a widget or move it between layers mid-walk. The update and input passes walk copies of
// the lists; the draw pass walks the list in place, and a change made to it meanwhile first hands
// the walk a copy of the list as it was (so a draw sees the children the pass started with).
//
// Threads: main thread only.

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/core/Matrix.h"
#include "framework/core/Poly.h"
#include "framework/core/RefCountedObj.h"
#include "framework/core/Vector.h"
#include "framework/gui/Insets.h"

namespace wz::core {
class CSettingsGroup;
}

namespace wz::graphics {
class CRenderer;
}

namespace wz::gui {

class CWidget;
class CEffect;

typedef boost::intrusive_ptr<CWidget> CWidgetPtrT;
typedef boost::intrusive_ptr<CEffect> CEffectPtrT;

class CBaseWidget : public wz::misc::CRefCountedObj {
 public:
  enum Flags : unsigned {
    FlagHidden = 1,
    FlagDisabled = 2,
    FlagClipDraw = 4,
    FlagDead = 8,
    FlagDrawFloatRect = 16,
  };
  enum MouseButton : int { LeftButton = 0, RightButton = 1, MiddleButton = 2 };
  enum KeyFlags : int { ShiftPressed = 1, ControlPressed = 2, AltPressed = 4 };
  enum Broadcast : unsigned {
    BroadcastOnChar = 1,
    BroadcastOnKeyDown = 2,
    BroadcastOnKeyUp = 4,
    BroadcastOnMouseMove = 8,
    BroadcastOnMouseDrag = 16,
    BroadcastOnMouseDown = 32,
    BroadcastOnMouseUp = 64,
    BroadcastOnDoubleClick = 128,
    BroadcastOnMouseWheel = 256,
  };
  enum Anchors : unsigned { AnchorLeft = 1, AnchorRight = 2, AnchorTop = 4, AnchorBottom = 8 };
  enum Layers : unsigned { LayerTop = 0, LayerAlwaysOnTop = 0xFFFFFFFFu };

  // Arranges widgets in rows and columns. A loaded widget owns one box holding its own layout
  // attributes; its items, in the order the element lists them, are the children's boxes and
  // any anonymous "hbox", "vbox" or "spacer" boxes nested inside. Loading a box makes the children.
  class CLayoutBox {
   public:
    // `widget` is the widget this box sizes and places; null for an anonymous box.
    explicit CLayoutBox(CBaseWidget* widget) : m_Widget(widget) {}

    // Reads the layout attributes of `element` and creates its child widgets (added to `owner`)
    // and nested boxes.
    void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates, CBaseWidget* owner);
    // The bottom-up pass: every item fits its content, then this box takes the size its items need.
    void Fit();
    // Gives the box a size, raised to its minimum; a widget's box resizes its widget.
    void SetSize(float w, float h);
    // Sizes the items for the box's current size.
    void Arrange();
    // Positions the items from (x, y); the root of the pass does not move its own widget.
    void Place(float x, float y, bool root);
    // The minimum only grows; the current size is raised to it.
    void SetMinSize(float w, float h);
    // Removes `box` wherever it occurs in this box's item tree.
    void RemoveItem(const CLayoutBox* box);
    void AddItem(const std::shared_ptr<CLayoutBox>& item) { m_Items.push_back(item); }

    // The size (read from the widget for a widget's box).
    wz::misc::Vector<float> GetSize() const;
    const wz::misc::Vector<float>& GetMinSize() const { return m_MinSize; }
    // The insets (the widget's for a widget's box); setting them sets the widget's as well.
    FloatInsets GetInsets() const;
    void SetInsets(const FloatInsets& insets);

    CBaseWidget* GetWidget() const { return m_Widget; }
    // Called by the widget's destructor: the box lives on as an anonymous one.
    void DetachWidget() { m_Widget = nullptr; }
    const std::vector<std::shared_ptr<CLayoutBox>>& GetItems() const { return m_Items; }

    bool IsHorizontal() const { return m_Horizontal; }
    void SetHorizontal(bool horizontal) { m_Horizontal = horizontal; }
    bool IsAbsolute() const { return m_Absolute; }
    int GetPack() const { return m_Pack; }
    int GetAlign() const { return m_Align; }
    unsigned GetFlex() const { return m_Flex; }

   private:
    float Main(const wz::misc::Vector<float>& v) const { return m_Horizontal ? v.X : v.Y; }
    float Cross(const wz::misc::Vector<float>& v) const { return m_Horizontal ? v.Y : v.X; }

    CBaseWidget* m_Widget;
    std::vector<std::shared_ptr<CLayoutBox>> m_Items;
    wz::misc::Vector<float> m_Size;
    wz::misc::Vector<float> m_MinSize;
    bool m_Horizontal = true;
    bool m_Absolute = false;
    int m_Pack = 0;
    int m_Align = 0;
    unsigned m_Flex = 0;
    FloatInsets m_Insets;
  };

  explicit CBaseWidget(const std::wstring& id);
  // Clears the owner links of the children still held elsewhere.
  ~CBaseWidget() override;
  CBaseWidget(const CBaseWidget&) = delete;
  CBaseWidget& operator=(const CBaseWidget&) = delete;

  virtual void SetOffset(float x, float y);
  // The position of the widget's origin: relative to its window (false) or on the screen (true).
  virtual wz::misc::Vector<float> GetAbsPos(bool toScreen) const = 0;
  // Stores the size, lays the children out for it and, when it changed, applies their anchors.
  virtual void SetSize(float width, float height);
  virtual wz::misc::Vector<float> GetPreferredSize() const { return wz::misc::Vector<float>(); }
  virtual void SetRotation(const wz::misc::Matrix<float>& rotation);
  virtual void SetColor(const wz::graphics::Color& color) { m_Color = color; }
  virtual void SetChildFocused(CWidget* /*widget*/) {}
  virtual void OnChildAction(const std::wstring& /*action*/, CWidget* /*sender*/) {}
  virtual void OnChildLayerChanged(CWidget* /*child*/) { m_ChildrenNeedSort = true; }
  virtual void OnHiddenChanged(bool /*hidden*/) {}
  virtual void OnDisabledChanged(bool /*disabled*/) {}
  // Input handlers: true when handled. Keys go to the children that asked for them as
  // broadcasts, and the result is false; mouse events are routed by hit testing (broadcast
  // false) or to the children that asked for them (broadcast true).
  virtual bool OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast);
  virtual bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast);
  virtual bool OnKeyUp(int key, int keyFlags, int keyData, bool broadcast);
  virtual bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast);
  virtual bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast);
  virtual bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast);
  virtual bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast);
  virtual bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast);
  // Reads "id", "x", "y", "color", then builds the layout box and the child widgets; last, a
  // "tool_tip_text" adds a tool-tip helper child covering the widget.
  virtual void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates);
  // The debug frame, the effects' pre-draw, the visible children back to front, the post-draw.
  virtual void DoDraw(wz::graphics::CRenderer& renderer);
  virtual void DoUpdate() {}

  const wz::misc::Vector<float>& GetOffset() const { return m_Offset; }
  const wz::misc::Vector<float>& GetSize() const { return m_Size; }
  const FloatInsets& GetInsets() const { return m_Insets; }
  void SetInsets(const FloatInsets& insets) { m_Insets = insets; }
  const wz::misc::Matrix<float>& GetRotation() const { return m_Rotation; }
  const wz::graphics::Color& GetColor() const { return m_Color; }
  const std::wstring& GetId() const { return m_Id; }
  unsigned GetFlags() const { return m_Flags; }
  // OnHiddenChanged, then OnDisabledChanged, for the bits that change; then the flags are stored.
  void SetFlags(unsigned flags);
  void AddFlags(unsigned bits) { SetFlags(m_Flags | bits); }
  void RemFlags(unsigned bits) { SetFlags(m_Flags & ~bits); }

  // The widget's rectangle rotated and moved by the offset, in the owner's coordinates.
  wz::misc::Poly<4> GetPoly() const;
  // A point of the owner's coordinates in this widget's coordinates.
  wz::misc::Vector<int> AdaptPos(const wz::misc::Vector<int>& pos) const;

  // Inserts the widget by layer (LayerTop: above every ordinary sibling) and sets its owner.
  void AddWidget(const CWidgetPtrT& widget);
  // Marks a child dead; it leaves the list at this widget's next Update. False for a non-child.
  bool RemoveWidget(CWidget* widget);
  // Detaches every child at once and drops the layout box.
  void RemoveAllWidgets();
  // A direct child with exactly that id; with `recursive`, else the first match below each child.
  CWidget* GetWidget(const std::wstring& id, bool recursive = false) const;
  // The children, front (highest layer) first.
  const std::vector<CWidgetPtrT>& GetWidgets() const { return m_Children; }

  void AddEffect(const CEffectPtrT& effect);
  void RemoveAllEffects();
  const std::vector<CEffectPtrT>& GetEffects() const { return m_Effects; }

  // Fits and places the layout (nothing without a layout box).
  void UpdateLayout();
  // Places the layout only.
  void UpdateLayoutOffsets();
  const std::shared_ptr<CLayoutBox>& GetLayoutBox() const { return m_LayoutBox; }

  // The per-frame update of the subtree: sweep dead children and effects, run the effects, update
  // the children, DoUpdate unless disabled, re-sort the children when a layer changed.
  void Update();
  // Draws the widget and its subtree inside its transform, colour and (with FlagClipDraw) clip.
  void Draw(wz::graphics::CRenderer& renderer);
  // What Draw does before DoDraw: pushes the renderer's state and enters the widget's transform,
  // colour and clip. The caller pops the state.
  void EnterDrawState(wz::graphics::CRenderer& renderer) const;
  // Whether EnterDrawState, under `top` as the renderer's colour, would only move the drawing by
  // a whole number of pixels (no turn, no colour change, no clip); then `move` is that move.
  // Lets a parent draw a plain child at its place without a state push.
  bool GetWholePixelMove(const wz::graphics::Color& top, wz::misc::Vector<float>& move) const;
  // Starts loading the parts of the widget that Draw reads first; a hint only.
  static void PrefetchForDraw(const CBaseWidget* widget) {
    const char* at = reinterpret_cast<const char*>(widget);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
  }

 protected:
  // Drops the children marked dead (their parent link and layout item go with them); the update
  // pass does it first, and a reload that replaced parts may do it at once.
  void SweepDeadChildren();
  // The base input routing, run on a child that did not ask for a broadcast itself.
  bool RouteMouse(int kind, const wz::misc::Vector<int>& pos, int value, int keyFlags, bool broadcast);
  bool RouteKey(int kind, int value, int keyFlags, int keyData, bool broadcast);
  void SortChildren();
  // Draws the children not hidden, back to front; with `visible`, only those for which
  // visible(child, context) holds.
  void DrawChildren(wz::graphics::CRenderer& renderer, bool (*visible)(const CWidget&, const void*) = nullptr,
                    const void* context = nullptr);
  // The base DoDraw with its children drawn through DrawChildren's filter.
  void DrawWithChildren(wz::graphics::CRenderer& renderer, bool (*visible)(const CWidget&, const void*),
                        const void* context);
  // Called before any change to m_Children: a draw walking the list keeps a copy of it.
  void KeepChildrenForWalks();

  // What a draw pass reads comes first, so that it shares the object's first cache lines.
  unsigned m_Flags = 0;
  wz::misc::Vector<float> m_Offset;
  wz::graphics::Color m_Color;
  std::vector<CWidgetPtrT> m_Children;
  std::vector<CEffectPtrT> m_Effects;
  wz::misc::Vector<float> m_Size;

 private:
  struct ChildWalk;
  // A walk of m_Children in progress; nested walks (a child drawing its owner) form a chain.
  ChildWalk* m_ChildWalk = nullptr;
  bool m_Rotated = false;  // m_Rotation is not the identity
  wz::misc::Matrix<float> m_Rotation;  // set through SetRotation only, which keeps m_Rotated

 protected:
  bool m_ChildrenNeedSort = false;
  std::wstring m_Id;
  FloatInsets m_Insets;
  std::shared_ptr<CLayoutBox> m_LayoutBox;

 private:
  struct ChildWalk {
    explicit ChildWalk(CBaseWidget& owner);
    ~ChildWalk();
    ChildWalk(const ChildWalk&) = delete;
    ChildWalk& operator=(const ChildWalk&) = delete;
    CBaseWidget& widget;
    const std::vector<CWidgetPtrT>* list;
    std::vector<CWidgetPtrT> kept;
    ChildWalk* outer;
  };
};

typedef boost::intrusive_ptr<CBaseWidget> CBaseWidgetPtrT;

}  // namespace wz::gui
