#pragma once
// A layer of the level being edited: its controls in drawing order (the first is drawn last, on
// top; group members follow their group) and its key frames (frame number, time in milliseconds,
// motion tween to the next key frame), sorted by frame number.
//
// Invariant kept by every operation: each animatable control of the layer has one key state per
// key frame, in the same order, the state of frame i at the frame's time in seconds, and its span i
// is marked (begin-animation flag) exactly when key frame i has its tween set. Key states are only
// added, cleared and removed through the controls, which keep their path registrations paired.
//
// The layer record (q5::le::Layer) holds the same animation behaviour and key frames; the layer
// copies them at construction and writes them back with ToRecord. Held by intrusive pointers from
// the layer list; the tree node is not owned. Main thread only.

#include <list>
#include <string>
#include <vector>

#include "editors/level/objects/Control.h"
#include "editors/level/objects/LayerObject.h"

namespace q5::le {

struct Layer;
class CLayer;
typedef boost::intrusive_ptr<CLayer> CLayerPtrT;

class CLayer : public CLayerObject {
 public:
  struct KeyFrame {
    int frame = 0;
    int time = 0;  // milliseconds
    bool tween = false;
  };
  // A list, so that a key frame handed out stays where it is while others come and go.
  using FramesT = std::list<KeyFrame>;
  using ControlsT = std::vector<CControlPtrT>;

  // Behaviour and key frames from the record; 0 and none without one. No controls.
  CLayer(wz::gui::CTreeWidget::CNode* treeNode, const Layer* record);
  ~CLayer() override;

  // The record's animation behaviour and key frames.
  void ToRecord(Layer& record) const;

  // Stored and given to every control of the layer, animatable or not.
  void SetAnimationBehavior(int behavior);
  int GetAnimationBehavior() const { return m_Behavior; }

  // The key frame of that number when there is one (nothing else happens); otherwise every
  // animatable control records a key state at time / 1000 s with its span unmarked, and a new key
  // frame without tween goes in before the first one of a greater number.
  KeyFrame* AddFrame(int frame, int time);
  // Removes the key frame and each animatable control's key state of its index; nothing for a key
  // frame of another layer.
  void RemoveFrame(const KeyFrame* keyFrame);
  KeyFrame* FindFrame(int frame);
  // For a key frame other than the last: its tween and each animatable control's span of its index.
  void SetFrameTween(int frame, bool tween);
  // New number and time, and each animatable control's key state of its index gets the time; the
  // time line only moves a key frame between its neighbours, so nothing is re-sorted.
  void MoveFrame(KeyFrame* keyFrame, int frame, int time);
  // Snapshots every animatable control's current values into its key state at this frame's index.
  void RecordFrame(const KeyFrame* keyFrame);
  // Each animatable control forgets the last time it applied, then applies milliseconds / 1000.
  void ApplyTime(float milliseconds);

  // The control's key states cleared and its behaviour set to the layer's; then one key state per
  // key frame holding its current values, the spans of tweened frames marked.
  void RebuildKeyStates(CControl& control);
  // A control that is not animatable loses its key states and snapping; an animatable one whose
  // key states do not match the key frames (count, times within 0.1 ms) is rebuilt.
  void ConformKeyStates(CControl& control);

  // An animatable control gets this layer's key frames unless it already has key states and its
  // node lies directly under this layer's node. Inserted right after `after` (appended if `after`
  // is null or elsewhere); a group's members follow it in order.
  void InsertControl(const CControlPtrT& control, const CControl* after);
  // The same, with the control going to the front of the layer (drawn on top).
  void InsertControlFirst(const CControlPtrT& control);
  // Every entry of the control; a group's members go first.
  void RemoveControl(const CControl* control);
  // The first control with exactly that id, or null.
  CControl* FindControlById(const std::wstring& id) const;
  bool Contains(const CControl* control) const;

  // The controls from the last to the first, so the first is on top.
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) const;

  const ControlsT& GetControls() const { return m_Controls; }
  ControlsT::const_iterator begin() const { return m_Controls.begin(); }
  ControlsT::const_iterator end() const { return m_Controls.end(); }
  const FramesT& GetFrames() const { return m_Frames; }

 private:
  // The index of the key frame in the list, or -1.
  int IndexOf(const KeyFrame* keyFrame) const;
  void Insert(const CControlPtrT& control, ControlsT::iterator place);

  int m_Behavior = 0;
  FramesT m_Frames;
  ControlsT m_Controls;
};

}  // namespace q5::le
