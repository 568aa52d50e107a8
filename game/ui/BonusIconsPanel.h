#pragma once
// The column of bonus icons at the lower-left corner of the playing field. A shown icon slides in
// from the left, a hidden one fades out and keeps its row until its fade is over; then the lowest
// such icon collapses at the move-down speed while the icons above it sink, and expired icons at
// the top of the column go at once. Its clock is an anonymous timer under "game"; a game pause
// stops all of this. The level owns one panel for its whole life; board
// effects show and hide their icons on it.
//
// Main thread only.

#include <list>

#include "game/ui/IconObject.h"

namespace wz::core {
class CTimer;
}
namespace wz::graphics {
class CRenderer;
}

namespace q5 {

class CLevel;

class CBonusIconsPanel {
 public:
  using IconList = std::list<CIconObjectPtrT>;

  // Reads the delays and the speed of Constants > "icons" and makes the timer. The level is only
  // the owner's identity; the panel reads nothing of it.
  explicit CBonusIconsPanel(CLevel* level = nullptr);
  ~CBonusIconsPanel();
  CBonusIconsPanel(const CBonusIconsPanel&) = delete;
  CBonusIconsPanel& operator=(const CBonusIconsPanel&) = delete;

  // Appends the icon at the top of the column, its time now; its flags stay as they are, so an
  // icon shown twice is listed twice.
  void ShowIcon(const CIconObjectPtrT& icon);
  // Starts (or restarts) the icon's fade; it stays in the column.
  void HideIcon(const CIconObjectPtrT& icon);
  // Once per frame: expired icons leave, the lowest collapsing one shrinks.
  void Update();
  // (x, y) is the column's lower-left corner; `alpha` the HUD's transparency.
  void Draw(wz::graphics::CRenderer* renderer, float x, float y) const;
  void Draw(wz::graphics::CRenderer* renderer, float x, float y, float alpha) const;
  void Clear() { m_Icons.clear(); }

  const IconList& GetIcons() const { return m_Icons; }
  const wz::core::CTimer* GetTimer() const { return m_Timer; }
  float GetHideDelay() const { return m_HideDelay; }
  float GetShowDelay() const { return m_ShowDelay; }
  float GetMoveDownSpeed() const { return m_MoveDownSpeed; }

 private:
  float Now() const;

  IconList m_Icons;  // the first at the bottom
  wz::core::CTimer* m_Timer = nullptr;
  float m_HideDelay = 0.0f;
  float m_ShowDelay = 0.0f;
  float m_MoveDownSpeed = 0.0f;
};

}  // namespace q5
