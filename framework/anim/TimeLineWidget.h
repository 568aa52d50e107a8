#pragma once
// Key-frame time line for script-driven animation editing: named rows of key points joined by
// animation spans, a seconds scale with a current-frame thumb, a close button and scroll bars.
// The scale and every bar place frame f at x = f * step line + scale offset (GetPosByFrame).
//
// Load builds the frame once from the element's declared panels ("button_close", "panel_labels",
// "panel_main", "panel_scale", "panel_animations"; "panel_animation_bar" gives the bar height);
// a missing panel or close button is logged and the layout steps that need it are skipped, and a
// second Load is refused with a log line. Before Load no bar can be added.
//
// The owner learns of edits by actions with the time line as sender: "value_changed" (current
// frame set with notify), "key_point_selected", "animation_selected", "key_point_changed",
// "key_point_changing_ended" (every release after a key-point press) and "timeline_close".
// A press that no child takes drags the whole widget while it is draggable and has an owner.
//
// The level editor builds its own front end on this class (editors/level/window/LevelTimeLineWidget.h):
// the protected constructor's editor flag fixes the scale offset at 10 and switches the action
// protocol to the editor's. Created by scripts or by the widget factory ("time_line_widget").
// Main thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Image.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ScrollWidget.h"
#include "framework/gui/Widget.h"

namespace wz::graphics {
class CFont;
}

namespace wz::gui {

// The current-frame mark of the time scale: centred on the x it is given; a press sends
// "selected" to the owner instead of the image widget's own handling.
class CThumbWidget : public CImageWidget {
 public:
  explicit CThumbWidget(const wz::graphics::CImage& image);
  void SetOffset(float x, float y) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
};

class CTimeLineWidget : public CWidget {
 public:
  class CAnimationBarWidget;

  // Whether a part (bar, key point, animation span) is still on its time line: joined when its
  // list takes it in, left when it is taken out, when its bar leaves the time line or when the
  // time line goes. Script bindings watch the token, so a value of a part that left is refused
  // rather than followed (such a bar keeps a plain pointer to a time line that may be gone). A
  // copy is a part of its own and starts outside.
  class CMembership {
   public:
    CMembership() = default;
    CMembership(const CMembership&) {}
    CMembership& operator=(const CMembership&) { return *this; }
    void Join() { m_Token = std::make_shared<const char>(0); }
    void Leave() { m_Token.reset(); }
    bool IsIn() const { return m_Token != nullptr; }
    std::weak_ptr<const char> Watch() const { return m_Token; }

   private:
    std::shared_ptr<const char> m_Token;
  };

  // A button that stays pressed while selected and never sends "pressed"; a press that the
  // button takes selects it and sends "selected" to its owner.
  class CSelectable : public CButtonWidget {
   public:
    CSelectable(const wz::graphics::CImage& image, const std::wstring& id);
    bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
    bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
    virtual void OnSelected();
    // Deselecting never notifies.
    void SetSelected(bool selected, bool notify);
    bool IsSelected() const { return m_Selected; }
    int GetPressModifiers() const { return m_PressModifiers; }
    // On a bar of a time line (see CMembership).
    bool IsInTimeLine() const { return m_Membership.IsIn(); }
    std::weak_ptr<const char> GetLifeToken() const { return m_Membership.Watch(); }
    CMembership& Membership() { return m_Membership; }
    // What Draw draws, for the bar's draw pass: without effects on the selectable, each shown
    // state picture that is plain (no children or effects of its own) is drawn straight under the
    // selectable's and its own state, without the walk of the subtree.
    void DrawInBar(wz::graphics::CRenderer& renderer);

   private:
    // The button's drawing of these children (back to front) inside the selectable's state.
    void DrawChildrenFrom(wz::graphics::CRenderer& renderer, const std::vector<CWidgetPtrT>& children);

    bool m_Selected = false;
    int m_PressModifiers = 0;
    CMembership m_Membership;
  };

  class CKeyPointWidget final : public CSelectable {
   public:
    explicit CKeyPointWidget(const wz::graphics::CImage& image);
    // x is the centre; y is always 0.
    void SetOffset(float x, float y) override;
    // Nothing while locked; with notify the owner gets "value_changed" even for the same frame.
    void SetFrame(int frame, bool notify);
    int GetFrame() const { return m_Frame; }
    void SetInterpolate(bool on) { m_Interpolate = on; }
    bool IsInterpolate() const { return m_Interpolate; }
    void SetLock(bool on) { m_Lock = on; }
    bool IsLock() const { return m_Lock; }
    void SetUserData(int data) { m_UserData = data; }
    int GetUserData() const { return m_UserData; }

   private:
    int m_UserData = 0;
    bool m_Interpolate = false;
    int m_Frame = 0;
    bool m_Lock = false;
  };
  typedef boost::intrusive_ptr<CKeyPointWidget> CKeyPointWidgetPtrT;

  // The span between two neighbouring key points; "assigned" mirrors the left one's interpolate
  // flag and picks the assigned image instead of the normal one.
  class CAnimationWidget final : public CSelectable {
   public:
    CAnimationWidget(CKeyPointWidget* left, CKeyPointWidget* right, const wz::graphics::CImage& normal,
                     const wz::graphics::CImage& assigned);
    void DoUpdate() override;
    CKeyPointWidget* GetLeft() const { return m_Left.get(); }
    CKeyPointWidget* GetRight() const { return m_Right.get(); }
    void SetLeft(CKeyPointWidget* left) { m_Left = left; }
    void SetRight(CKeyPointWidget* right) { m_Right = right; }
    void SetAssigned(bool assigned);
    bool IsAssigned() const { return m_Assigned; }
    void UpdatePlacement();
    void UpdateImage();

   private:
    bool Ready() const;
    CKeyPointWidgetPtrT m_Left;
    CKeyPointWidgetPtrT m_Right;
    bool m_Assigned = false;
    wz::graphics::CImage m_Normal;
    wz::graphics::CImage m_AssignedImage;
  };
  typedef boost::intrusive_ptr<CAnimationWidget> CAnimationWidgetPtrT;
  typedef std::vector<CKeyPointWidgetPtrT> KeyPointsT;
  typedef std::vector<CAnimationWidgetPtrT> AnimationsT;

  // One row: key points sorted by frame (never two on one frame), n - 1 animations for n key
  // points. A pressed key point is dragged until the next release, alone or with Control together
  // with every later key point, between its neighbours recorded at the press.
  class CAnimationBarWidget : public CImageWidget {
   public:
    CAnimationBarWidget(CTimeLineWidget* timeLine, const std::wstring& imageId, int userData);
    ~CAnimationBarWidget() override;
    // The key point already on that frame is returned unchanged.
    CKeyPointWidget* InsertKeyPoint(int frame, bool interpolate, int userData);
    bool RemoveKeyPoint(CKeyPointWidget* keyPoint);
    unsigned EnumKeyPoints() const { return static_cast<unsigned>(m_KeyPoints.size()); }
    const KeyPointsT& GetKeyPoints() const { return m_KeyPoints; }
    const AnimationsT& GetAnimations() const { return m_Animations; }
    CKeyPointWidget* GetKeyPointByFrame(int frame) const;
    // The last key point at or before the frame.
    CKeyPointWidget* GetNearestKeyPointByFrame(int frame) const;
    bool IsKeyPointSelected() const { return m_Selected != nullptr; }
    CKeyPointWidget* GetSelectedKeyPoint() const { return m_Selected; }
    CAnimationWidget* GetSelectedAnimation() const;
    void Clear();
    void DeselectAll();
    int GetUserData() const { return m_UserData; }
    bool IsDragging() const { return m_Dragging; }
    // On its time line (see CMembership); the time line while it is, else null.
    bool IsInTimeLine() const { return m_Membership.IsIn(); }
    std::weak_ptr<const char> GetLifeToken() const { return m_Membership.Watch(); }
    CTimeLineWidget* GetTimeLine() const { return m_Membership.IsIn() ? m_TimeLine : nullptr; }
    CMembership& Membership() { return m_Membership; }
    // Called by the time line as the bar leaves it: the bar and its parts are out.
    void LeaveTimeLine();

    void DoUpdate() override;
    // The bar's picture, then only the key points and animations that reach into the part of the
    // bar the animations panel shows, so a long time line costs what its visible part costs.
    void DoDraw(wz::graphics::CRenderer& renderer) override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
    bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;

   private:
    void PrepareDrag(bool followers);
    void UpdateLayers();
    void RemoveAnimation(std::size_t index);

    CTimeLineWidget* m_TimeLine;
    KeyPointsT m_KeyPoints;
    AnimationsT m_Animations;
    CKeyPointWidget* m_Selected = nullptr;
    CKeyPointWidget* m_Previous = nullptr;
    CKeyPointWidget* m_Next = nullptr;
    std::vector<int> m_FollowerOffsets;
    bool m_Dragging = false;
    int m_UserData;
    CMembership m_Membership;
    // Where the animations and the key points in view began at the last draw: tried first.
    std::size_t m_ShownFrom[2] = {0, 0};
  };
  typedef boost::intrusive_ptr<CAnimationBarWidget> CAnimationBarWidgetPtrT;

  // Draws the ticks and labels of the frames in its range (both -1: nothing).
  class CScaleDrawerWidget : public CWidget {
   public:
    explicit CScaleDrawerWidget(CTimeLineWidget* timeLine);
    void DoDraw(wz::graphics::CRenderer& renderer) override;
    void SetFrameRange(int first, int last) {
      m_First = first;
      m_Last = last;
    }
    int GetFirstFrame() const { return m_First; }
    int GetLastFrame() const { return m_Last; }
    // Frames between two labels: whole seconds, one more than a "00:00" label is wide.
    int GetLabelStep() const;

   private:
    CTimeLineWidget* m_TimeLine;
    int m_First = -1;
    int m_Last = -1;
  };

  // The scale strip as wide as the whole time line: pressing and dragging on it scrubs the
  // current frame (clamped to the time line), the thumb marks it.
  class CScaleBarWidget : public CImageWidget {
   public:
    CScaleBarWidget(CTimeLineWidget* timeLine, const std::wstring& imageId);
    void SetOffset(float x, float y) override;
    void SetSize(float width, float height) override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
    bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
    bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
    // Reads only "thumb_image" of the time line's element; adds the drawer and the thumb.
    void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
    void DoUpdate() override;
    void UpdateVisibleRange();
    CThumbWidget* GetThumb() const { return m_Thumb.get(); }
    CScaleDrawerWidget* GetDrawer() const;
    bool IsDragging() const { return m_Dragging; }

   private:
    int FrameAt(int x) const;
    CTimeLineWidget* m_TimeLine;
    boost::intrusive_ptr<CThumbWidget> m_Thumb;
    bool m_Dragging = false;
  };
  typedef boost::intrusive_ptr<CScaleBarWidget> CScaleBarWidgetPtrT;

  typedef std::pair<CAnimationBarWidgetPtrT, CLabelWidgetPtrT> BarT;
  typedef std::vector<BarT> BarsT;

  // A step line not in (0, 1000] is logged and 5 is taken.
  CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float stepLine);
  ~CTimeLineWidget() override;

  int GetCurrentFrame() const { return m_CurrentFrame; }
  // Not clamped; with notify the owner hears "value_changed" even for the same frame.
  void SetCurrentFrame(int frame, bool notify);
  int GetFramesPerSecond() const { return m_FramesPerSecond; }
  int GetTotalFrames() const { return m_TotalFrames; }
  float GetStepLine() const { return m_StepLine; }
  float GetScaleOffset() const { return m_ScaleOffset; }
  bool IsDraggable() const { return m_Draggable; }
  void SetDraggable(bool draggable) { m_Draggable = draggable; }
  // Milliseconds, whole milliseconds per frame first.
  int FrameToTime(int frame) const;
  int TimeToFrame(int ms) const;
  int GetFrameByPos(float x) const;
  float GetPosByFrame(int frame) const { return static_cast<float>(frame) * m_StepLine + m_ScaleOffset; }
  const wz::graphics::CFont* GetFont() const { return m_Font; }
  const std::wstring& GetImageId(const std::wstring& key) const;

  unsigned EnumAnimationBars() const { return static_cast<unsigned>(m_Bars.size()); }
  const BarsT& GetAnimationBars() const { return m_Bars; }
  // Replaced at every change of the bar list: what refers into the list ends with it.
  std::weak_ptr<const char> GetBarsToken() const { return m_BarsVersion; }
  // Null before Load.
  CAnimationBarWidget* AddAnimationBar(const std::wstring& name, int userData);
  CAnimationBarWidget* GetAnimationBarByUserData(int userData) const;
  bool RemoveAnimationBar(CAnimationBarWidget* bar);
  void Clear();
  CKeyPointWidget* GetSelectedKeyPoint() const;
  CAnimationWidget* GetSelectedAnimation() const;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, CWidget* sender) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;

  void UpdateBarSizes();
  void UpdateVerticalScroll();
  void UpdateHorizontalScroll();
  void ScrollScale();
  void ScrollBars();

  CScrollWidget* GetHorizontalScroll() const { return m_HScroll.get(); }
  CScrollWidget* GetVerticalScroll() const { return m_VScroll.get(); }
  CScaleBarWidget* GetScaleBar() const { return m_ScaleBar.get(); }
  CWidget* GetBarsContainer() const { return m_BarsContainer.get(); }
  CWidget* GetLabelsContainer() const { return m_LabelsContainer.get(); }
  bool IsEditorVariant() const { return m_Editor; }

  // "MM:SS" of a time in seconds.
  static std::wstring FormatScaleLabel(float seconds);
  // The level editor's fixed scale offset.
  static constexpr float kEditorScaleOffset = 10.0f;

 protected:
  // `editor`: the level editor's variant (fixed scale offset, no draggable flag, its actions).
  CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float stepLine, bool editor);

 private:
  friend class CAnimationBarWidget;
  void Notify(const wchar_t* action, CWidget* sender);
  wz::misc::Vector<float> ToOwner(const wz::misc::Vector<int>& pos) const;
  float ContentWidth() const;
  float ContentHeight() const;

  bool m_Editor;
  int m_TotalFrames;
  int m_FramesPerSecond;
  float m_StepLine;
  int m_CurrentFrame = 0;
  bool m_Draggable = true;
  const wz::graphics::CFont* m_Font = nullptr;
  CWidgetPtrT m_ScalePanel;
  CWidgetPtrT m_AnimationsPanel;
  CWidgetPtrT m_BarsContainer;
  CWidgetPtrT m_LabelsContainer;
  CScaleBarWidgetPtrT m_ScaleBar;
  BarsT m_Bars;
  std::shared_ptr<const char> m_BarsVersion = std::make_shared<const char>(0);
  CScrollWidgetPtrT m_HScroll;
  CScrollWidgetPtrT m_VScroll;
  std::vector<std::pair<std::wstring, std::wstring>> m_Images;
  bool m_Dragging = false;
  wz::misc::Vector<float> m_DragStart;
  wz::misc::Vector<float> m_DragOffset;
  float m_ScaleOffset = 20.0f;
  bool m_Loaded = false;
};

typedef boost::intrusive_ptr<CTimeLineWidget> CTimeLineWidgetPtrT;

}  // namespace wz::gui
