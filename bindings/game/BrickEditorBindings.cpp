/*
 * Declares the brick editor's main window and image list as script classes over their gui bases
 * and registers both as q5.be on the given host.
 */
#include "bindings/game/BrickEditorBindings.h"

#include "editors/brick/ImageListWidget.h"
#include "editors/brick/MainWindow.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Widget.h"
#include "script/sbind/Declare.h"

namespace q5::bindings {

void RegisterBrickEditorScriptInterface(sbind::CHost& host) {
  auto& window = sbind::Class<be::CMainWindow>("CMainWindow").Ctor<>().Derives<wz::gui::CBaseWindow>();
  auto& images = sbind::Class<be::CImageListWidget>("CImageListWidget").Ctor<>().Derives<wz::gui::CWidget>();
  auto* table = sbind::CreateNamespace("be");
  table->AddClass(window);
  table->AddClass(images);
  // Merging the named table into q5 gives scripts the path q5.be.
  host.Register(sbind::CreateNamespace("q5")->Merge(table));
}

}  // namespace q5::bindings
