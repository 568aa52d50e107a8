/*
 * Builds the script class of the background editor's window, ties the window's exit to the
 * application's shutdown, and registers the class as q5.bge on the given host.
 */
#include "bindings/game/BackgroundEditorBindings.h"

#include "editors/background/BackgroundEditorMainWindow.h"
#include "framework/app/Application.h"
#include "framework/gui/Window.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

void RegisterBackgroundEditorScriptInterface(sbind::CHost& host) {
  bge::CBackgroundEditorMainWindow::SetExitHandler([] {
    // The application is looked up when the handler runs, not at registration; if there is none,
    // the handler does nothing.
    if (wz::core::CApplication* application = wz::core::GetApplication()) application->Shutdown();
  });
  auto& window = sbind::Class<bge::CBackgroundEditorMainWindow>("CBackgroundEditorMainWindow")
                     .Ctor<>()
                     .Derives<wz::gui::CWindow>()
                     .Def("LoadBackgrounds", &bge::CBackgroundEditorMainWindow::LoadBackgrounds);
  auto* table = sbind::CreateNamespace("bge");
  table->AddClass(window);
  host.Register(sbind::CreateNamespace("q5")->Merge(table));
}

}  // namespace q5::bindings
