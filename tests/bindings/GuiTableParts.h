#pragma once
// The classes of "wz.gui" whose names GuiControlsTableTest covers (effects, the cursor, the
// standard controls and their pointer classes) and those GuiClientsTreeTableTest covers (the
// network clients, the tree, the tool bar and the Lua widget) and those GuiTimeLineTableTest covers
// (the transformation widget and the time line with everything in its scope); GuiTableTest covers
// the rest of the table.

namespace wz::test {

inline const char* const kGuiPartTwoPaths[] = {
    "wz.gui.CCursor",
    "wz.gui.g_Cursor",
    "wz.gui.CEffect",
    "wz.gui.CEffectPtrT",
    "wz.gui.CPositionChangeEffect",
    "wz.gui.CPositionChangeEffectPtrT",
    "wz.gui.CColorChangeEffect",
    "wz.gui.CColorChangeEffectPtrT",
    "wz.gui.CImageWidget",
    "wz.gui.CImageWidgetPtrT",
    "wz.gui.CLabelWidget",
    "wz.gui.CLabelWidgetPtrT",
    "wz.gui.CButtonWidget",
    "wz.gui.CButtonWidgetPtrT",
    "wz.gui.CCheckboxWidget",
    "wz.gui.CCheckboxWidgetPtrT",
    "wz.gui.CComboBoxWidget",
    "wz.gui.CComboBoxWidgetPtrT",
    "wz.gui.CEditWidget",
    "wz.gui.CEditWidgetPtrT",
    "wz.gui.CListWidget",
    "wz.gui.CListWidgetPtrT",
    "wz.gui.CScrollWidget",
    "wz.gui.CScrollWidgetPtrT",
    "wz.gui.CSliderWidget",
    "wz.gui.CSliderWidgetPtrT",
    "wz.gui.CTableWidget",
    "wz.gui.CTableWidgetPtrT",
    "wz.gui.CTabWidget",
    "wz.gui.CTabWidgetPtrT",
    "wz.gui.CRadioButtonGroupWidget",
    "wz.gui.CRadioButtonGroupWidgetPtrT",
    "wz.gui.CProgressBarWidget",
    "wz.gui.CProgressBarWidgetPtrT",
};

inline const char* const kGuiPartThreePaths[] = {
    "wz.gui.CBaseHTTPClient",  "wz.gui.CSocketHTTPClient", "wz.gui.CSocketHTTPClientPtrT",
    "wz.gui.CWinHTTPClient",   "wz.gui.CWinHTTPClientPtrT",
    "wz.gui.CSMTPClient",      "wz.gui.CSMTPClientPtrT",   "wz.gui.CTreeWidget",
    "wz.gui.CTreeWidgetPtrT",  "wz.gui.CToolbarWidget",    "wz.gui.CLuaWidget",
};

inline const char* const kGuiPartFourPaths[] = {"wz.gui.CTransformationWidget", "wz.gui.CTimeLineWidget"};

}  // namespace wz::test
