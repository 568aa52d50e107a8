#pragma once
// The widget that shows the running level and lets the mouse reach it: it keeps the level's
// rectangle (and with it the physics walls and the stereo field of positional sound) equal to its
// own, draws the level's background and the level, hands presses and double clicks to the level,
// and, with the gameplay setting "allow_element_grab" true, lets the mouse grab the level's point
// lights (not those a ball, capsule or gem carries), bricks and balls to carry, pull, kill or fling
// them. Registered in the widget factory as
// "q5_level_widget". It does not own the level.
//
// The grab state is one for the whole program, shared by every level widget. A grab holds a
// reference to its object and ends at the next release, when the widget's level changes, when the
// level is reset or destroyed, and when its object has died.
//
// Main thread only.

#include "framework/gui/Widget.h"

namespace q5 {

class CLevel;

// Ends every grab (the level calls it from Reset and from its destructor).
void DropLevelWidgetGrabs();

class CLevelWidget : public wz::gui::CWidget {
 public:
  // Id "q5_level_widget", layer 0; key presses, mouse moves, presses and releases as broadcasts.
  CLevelWidget();

  // Null is allowed. Ends every grab.
  void SetLevel(CLevel* level);
  CLevel* GetLevel() const { return m_Level; }

  void SetOffset(float x, float y) override;
  void SetSize(float width, float height) override;
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;

 private:
  void UpdateRect();

  CLevel* m_Level = nullptr;
};

}  // namespace q5
