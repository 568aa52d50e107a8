// The game's widgets of "q5" (each a wz.gui CWidget): CFixedTableWidget, CFixedSliderWidget,
// CBranch, CBrickTemplateRendererWidget, CBackgroundWidget with its scene CBackground,
// CThreadWidget and CTextSlideWidget, with their pointer classes where they have one.
#include "bindings/game/GameDeclarations.h"
#include "bindings/game/PointerClass.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Image.h"
#include "framework/gui/Widget.h"
#include "game/play/Background.h"
#include "game/play/BackgroundWidget.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/ui/Branch.h"
#include "game/ui/CreditsTextSlideWidget.h"
#include "game/ui/FixedSliderWidget.h"
#include "game/ui/FixedTableWidget.h"
#include "game/ui/ThreadWidget.h"
#include "script/sbind/Declare.h"

#include <string>

namespace q5::bindings {

namespace {

using wz::gui::CWidget;

// Describes the game's widgets to the script engine, one Declare function for each class entry.
// Entries with Derives<CWidget> let a script use the object wherever a general widget is expected;
// CBackground has no such link. The pointer entries all come from PointerClass and differ only in
// the widget type and the name. The small wrappers above the entries give the table's methods
// plain signatures and build the slider.
void AddTableRow(CFixedTableWidget* table) { table->AddRow(); }
// The constness of the table pointer picks the overload: a read-only table yields a read-only
// cell, and Cell below yields a modifiable one. Both are registered as GetCell.
const CWidget* ConstCell(const CFixedTableWidget* table, int row, int column) { return table->GetCell(row, column); }
CWidget* Cell(CFixedTableWidget* table, int row, int column) { return table->GetCell(row, column); }

// The mask is a signed number in scripts; the slider adds its own bits to it.
CFixedSliderWidget* MakeSlider(const wz::graphics::CImage& back, const wz::graphics::CImage& left,
                               const wz::graphics::CImage& right, const std::wstring& id, unsigned layer, int mask) {
  // The conversion to unsigned keeps the bits of a negative mask: with 32-bit integers, -1 becomes
  // 0xFFFFFFFF, which is every bit set.
  return new CFixedSliderWidget(back, left, right, id, layer, static_cast<unsigned>(mask));
}

}  // namespace

// The enum entries take their numbers from the C++ enumerators, so scripts that use the names
// follow a change of the values.
sbind::impl::GenericClass& DeclareFixedTableWidget() {
  return sbind::Class<CFixedTableWidget>("CFixedTableWidget")
      .Ctor<>()
      .Derives<CWidget>()
      .Enum("FlagCellEnabled", CFixedTableWidget::FlagCellEnabled)
      .Enum("FlagCellVisible", CFixedTableWidget::FlagCellVisible)
      .Enum("FlagCellShowHint", CFixedTableWidget::FlagCellShowHint)
      .Enum("ModeNoSelect", CFixedTableWidget::ModeNoSelect)
      .Enum("ModeClickSelect", CFixedTableWidget::ModeClickSelect)
      .Enum("ModeOverSelect", CFixedTableWidget::ModeOverSelect)
      .Def("GetSizeInCells", &CFixedTableWidget::GetSizeInCells)
      .Def("GetSelectedCell", &CFixedTableWidget::GetSelectedCell)
      .Def("GetCellSize", &CFixedTableWidget::GetCellSize)
      .Def("AddRow", &AddTableRow)
      .Def("SetFlagToCell", &CFixedTableWidget::SetFlagToCell)
      .Def("SetFlagsToCell", &CFixedTableWidget::SetFlagsToCell)
      .Def("SetHintToCell", &CFixedTableWidget::SetHintToCell)
      .Def("SetVisibleSizeInCells", &CFixedTableWidget::SetVisibleSizeInCells)
      .Def("SetSelectMode", &CFixedTableWidget::SetSelectMode)
      .Def("GetSelectMode", &CFixedTableWidget::GetSelectMode)
      .Def("SetSelectedCell", &CFixedTableWidget::SetSelectedCell)
      .Def("GetCell", &ConstCell)
      .Def("GetCell", &Cell);
}

// The constructor goes through MakeSlider because the mask arrives as a signed number, while the
// slider is given an unsigned one.
sbind::impl::GenericClass& DeclareFixedSliderWidget() {
  return sbind::Class<CFixedSliderWidget>("CFixedSliderWidget")
      .FactoryCtor<&MakeSlider>()
      .Derives<CWidget>()
      .Def("SetValue", &CFixedSliderWidget::SetValue)
      .Def("GetValue", &CFixedSliderWidget::GetValue);
}

// The type list is what a script must pass, three strings, and CBranch needs a constructor that
// accepts them.
sbind::impl::GenericClass& DeclareBranch() {
  return sbind::Class<CBranch>("CBranch")
      .Ctor<const std::wstring&, const std::wstring&, const std::wstring&>()
      .Derives<CWidget>();
}
// A script that holds a CBranchPtrT owns a reference, so the branch lives at least as long as that
// pointer object keeps it.
sbind::impl::GenericClass& DeclareBranchPtr() { return PointerClass<CBranch>("CBranchPtrT"); }

sbind::impl::GenericClass& DeclareBrickTemplateRendererWidget() {
  return sbind::Class<CBrickTemplateRendererWidget>("CBrickTemplateRendererWidget").Ctor<>().Derives<CWidget>();
}

// Load, Play, Stop and Pause carry the same names as on CBackgroundWidget but act on the scene
// itself. Without a link to CWidget, a scene can't be passed where a widget is wanted.
sbind::impl::GenericClass& DeclareBackground() {
  return sbind::Class<CBackground>("CBackground")
      .Ctor<>()
      .Def("Load", &CBackground::Load)
      .Def("Play", &CBackground::Play)
      .Def("Stop", &CBackground::Stop)
      .Def("Pause", &CBackground::Pause);
}

// Beyond the scene's four methods, the widget offers Reset and the background id.
sbind::impl::GenericClass& DeclareBackgroundWidget() {
  return sbind::Class<CBackgroundWidget>("CBackgroundWidget")
      .Ctor<>()
      .Derives<CWidget>()
      .Def("SetBackgroundId", &CBackgroundWidget::SetBackgroundId)
      .Def("GetBackgroundId", &CBackgroundWidget::GetBackgroundId)
      .Def("Load", &CBackgroundWidget::Load)
      .Def("Play", &CBackgroundWidget::Play)
      .Def("Reset", &CBackgroundWidget::Reset)
      .Def("Stop", &CBackgroundWidget::Stop)
      .Def("Pause", &CBackgroundWidget::Pause);
}
sbind::impl::GenericClass& DeclareBackgroundWidgetPtr() {
  return PointerClass<CBackgroundWidget>("CBackgroundWidgetPtrT");
}

// No constructor without arguments is declared, so a script has to pass the string.
sbind::impl::GenericClass& DeclareThreadWidget() {
  return sbind::Class<CThreadWidget>("CThreadWidget").Ctor<const std::wstring&>().Derives<CWidget>();
}
sbind::impl::GenericClass& DeclareThreadWidgetPtr() { return PointerClass<CThreadWidget>("CThreadWidgetPtrT"); }

// Detect is the one method added here; everything else a script can call comes through the link to
// CWidget.
sbind::impl::GenericClass& DeclareTextSlideWidget() {
  return sbind::Class<CTextSlideWidget>("CTextSlideWidget")
      .Ctor<>()
      .Derives<CWidget>()
      .Def("Detect", &CTextSlideWidget::Detect);
}
sbind::impl::GenericClass& DeclareTextSlideWidgetPtr() {
  return PointerClass<CTextSlideWidget>("CTextSlideWidgetPtrT");
}

}  // namespace q5::bindings
