#pragma once
// Plays an animated background chosen by name, giving XML- or script-built screens a live
// backdrop. Registered in the widget factory as
// "background_not_edit_widget"; the screen names the background by "background_name".
//
// The widget owns its scene exclusively: a scene it lets go of (a name that names no background,
// another background, the widget's end) is destroyed at once. The scene runs under the time
// manager's root until SetParentTimer moves it.
//
// Main thread only.

#include <memory>
#include <string>

#include "framework/gui/Widget.h"
#include "game/play/Background.h"

namespace q5 {

class CBackgroundWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, no broadcasts; no scene; stopped.
  CBackgroundWidget();
  // Stops, then destroys the scene.
  ~CBackgroundWidget() override;

  // The same name again changes nothing. A name no element "background" of the settings tree
  // carries drops the scene and keeps the old name. The empty name (when some background is
  // named so) drops the scene; any other loads a new scene from that element, not yet played.
  void SetBackgroundId(const std::wstring& name);
  const std::wstring& GetBackgroundId() const { return m_Name; }
  // The widget's own attributes, then the background of "background_name"; no longer stopped.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;

  // Plays the scene, shows and enables the widget.
  void Play();
  // False when already stopped; otherwise stops (rewinds) the scene, hides and disables the
  // widget: true.
  bool Stop();
  // The scene's particle systems start again.
  void Reset();
  // Pauses the scene's animations; the widget stays visible.
  void Pause();
  void SetParentTimer(wz::core::CTimer* parent);
  // Null when the widget holds no scene.
  CBackground* GetBackground() const { return m_Background.get(); }
  bool IsStopped() const { return m_Stopped; }

  // The children, then every object of the scene in the widget's colour.
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  void DoUpdate() override;

 private:
  std::unique_ptr<CBackground> m_Background;
  std::wstring m_Name;
  bool m_Stopped = true;
};

}  // namespace q5
