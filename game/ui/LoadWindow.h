#pragma once
// The game's first screen. It plays the branding sequence "loading" of "branch/branch.xml" in
// the game folder on top of everything, with its own contents invisible; once the sequence is
// over it starts the resource-loading thread (when nothing is loading yet) and shows its
// contents, and when the load state reaches "loaded" it runs the main script once and marks
// itself dead, so its owner drops it. The application is reached through IGameApplication.
//
// Threads: main thread only; the load state it reads each frame is the loading thread's.

#include "framework/gui/Window.h"
#include "game/ui/Branch.h"

namespace q5 {

class CLoadWindow : public wz::gui::CWindow {
 public:
  CLoadWindow();
  ~CLoadWindow() override;

  // The window's Load, then all channels 0: invisible while the sequence plays.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoUpdate() override;

  CBranch* GetBranch() const { return m_Branch.get(); }
  bool IsFinished() const { return m_Finished; }

 private:
  boost::intrusive_ptr<CBranch> m_Branch;
  bool m_Finished = false;
};

// The game's first screen as the entry point makes it: a load window loaded from the first
// element "window" whose "id" is "loading" anywhere in `settings` (depth first), with its group
// "GUITemplates" as templates. Without such an element (logged) the window loads from the empty
// group: the sequence still plays and the load still starts.
boost::intrusive_ptr<CLoadWindow> CreateLoadWindow(const wz::core::CSettingsGroup& settings);

}  // namespace q5
