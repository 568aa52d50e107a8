#pragma once
// The two palettes of pictures to pick from, filled into the game's fixed table whenever one of
// their filter combo boxes changes: the brick templates and the brick images. The filters' lines
// come from the layouts; only their selected indices and, for the settings, their texts are read.
// Each fill empties the table and adds every cell anew (nothing is cached): the picture in the
// next free cell, the template or image id as its hint, the cell flags enabled, visible and
// hinted (7).
//
// Main thread only.

#include "framework/gui/ComboBoxWidget.h"
#include "game/data/BrickTemplate.h"
#include "game/ui/FixedTableWidget.h"

namespace q5::le {

// Every template of the brick-template registry, setting by setting in the registry's order and
// by ascending id within a setting, that passes the four filters:
// - setting: line 0 all, else the setting named by the selected line's text (no text: all);
// - shape: line 0 all, line k the template shape k - 1 (any other selection matches nothing);
// - hit points, with n lines: the last line only immortal templates, line n - 2 "max_hp" of 3 or
//   more, another line s > 0 "max_hp" s, else all;
// - flags: line 1 not needed to win (1), 2 hard side (2), 3 immortal (4), 4 ignores balls (32),
//   5 ignores other bricks (16), any other all.
// Each cell previews its template at the table's cell size.
void FillBrickTemplateTable(q5::CFixedTableWidget& table, const wz::gui::CComboBoxWidget& settingFilter,
                            const wz::gui::CComboBoxWidget& shapeFilter, const wz::gui::CComboBoxWidget& hpFilter,
                            const wz::gui::CComboBoxWidget& flagFilter);

// The brick images of the settings filter's lines 1 and on (line 0 stands for all settings), each
// read from the resource group of the line's text inside the group "bricks" of the application's
// settings ("hi-tech" falls back to "hitech"), in the order of the lines and of the group; the
// selected line alone, or every line under line 0. A combo box whose selection is out of range is
// set to line 0 first, without notification. Shape line 1 keeps ids with "_rect_", 2 "_tri_",
// 3 "_circ_"; normal maps (the three characters from the id's last "_" are "_nm") and ids ending
// in "_" are never listed, nor elements without an id. An id without any "_" is listed when no
// shape is chosen.
void FillImageTable(q5::CFixedTableWidget& table, wz::gui::CComboBoxWidget& settingFilter,
                    wz::gui::CComboBoxWidget& shapeFilter);

// The template a brick-template table cell shows (its preview widget, or the cell's first child);
// null for an empty cell or another widget.
q5::CBrickTemplatePtrT TemplateOfCell(const wz::gui::CWidget* cell);

}  // namespace q5::le
