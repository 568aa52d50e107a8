#pragma once
// The brick-template editor's window: the templates of the template registry in a filtered grid
// of previews ("brick_list"), the selected one's properties, image steps, sounds, feedback
// template and destruction effects, a test light over its preview, and the buttons that create,
// save and delete templates. Every edit goes into the editor's own copy of the template
// (CEditorBrickTemplate, one per template selected so far, kept until the template is deleted or
// the window goes); a save puts the copy into the registered template itself. The window writes
// no file: the level editor writes the registry when it saves or closes.
//
// Opened by the level editor's button "brick_template_editor" (made with the editor's layer list,
// whose brick controls re-read their records after a save) and by scripts (q5.be.CMainWindow,
// without layers). Built from the layout "brick_template_editor_main"; widgets are bound by id
// in Load, a missing one is logged and what needs it does nothing.
//
// Saving moves the same template object under a new id or setting, so bricks that hold it keep
// it; a rename is refused (the window "brick_template_in_use_window") while a stored level or the
// open one uses the old id, and a copy whose setting the registry lacks is not saved. A template
// in use is not deleted ("brick_template_delete_window"). A save that does not happen for another
// reason says so ("brick_template_not_saved_window"), and leaving the window while such a copy is
// unsaved asks first ("dialog_leave_without_saving"). Showing a sound, feedback template or
// setting that the combo boxes do not list leaves the copy's value as it is.
//
// Main thread only.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "editors/brick/EditorBrickTemplate.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/ImageWidget.h"
#include "framework/gui/LabelWidget.h"
#include "framework/gui/ListWidget.h"
#include "framework/gui/SliderWidget.h"
#include "framework/gui/Window.h"
#include "game/effects/BaseEffectRenderer.h"
#include "game/play/BrickTemplateRendererWidget.h"
#include "game/play/PointLight.h"
#include "game/ui/FixedTableWidget.h"
#include "platform/window/VirtualKeys.h"

namespace q5 {
struct CBrickTemplateSetting;
}

namespace q5::le {
class CLayerList;
}

namespace q5::be {

class CMainWindow;
using CMainWindowPtrT = boost::intrusive_ptr<CMainWindow>;

class CMainWindow : public wz::gui::CWindow {
 public:
  static constexpr const wchar_t* kWindowId = L"brick_template_editor_main";
  static constexpr const wchar_t* kDeleteWindowId = L"brick_template_delete_window";
  static constexpr const wchar_t* kInUseWindowId = L"brick_template_in_use_window";
  // A save that did not happen for another reason: no image step, no such setting, an id taken.
  static constexpr const wchar_t* kNotSavedWindowId = L"brick_template_not_saved_window";
  // Asked on exit while a copy whose save did not happen is still unsaved; 0 stays.
  static constexpr const wchar_t* kLeaveUnsavedWindowId = L"dialog_leave_without_saving";
  static constexpr const wchar_t* kBulbImage = L"gui_controls_bulb01";
  static constexpr int kKeyEnter = wz::window::VkReturn;
  static constexpr int kKeyEscape = wz::window::VkEscape;
  // The orbiting light's radius about the preview's centre.
  static constexpr float kOrbitRadius = 75.0f;
  static constexpr unsigned kHiddenAndDisabled = wz::gui::CBaseWidget::FlagHidden | wz::gui::CBaseWidget::FlagDisabled;
  // The brick flag bits the window edits and filters by.
  static constexpr unsigned kFlagNotNeedToWin = 1;
  static constexpr unsigned kFlagHaveHardSide = 2;
  static constexpr unsigned kFlagImmortal = 4;
  static constexpr unsigned kFlagNotPhysicalObject = 8;
  static constexpr unsigned kFlagIgnoreOtherBricks = 16;
  enum LightModes : int { LightNone = 0, LightOrbit = 1, LightDragged = 2 };

  using TemplatesT = std::vector<q5::CBrickTemplatePtrT>;
  using CopiesT = std::map<const q5::CBrickTemplate*, CEditorBrickTemplatePtrT>;

  // A script's window: no layers to refresh after a save.
  CMainWindow();
  // The level editor's window: its layers' brick controls re-read their records after a save and
  // count as users of a template; the list outlives the window's modal run.
  explicit CMainWindow(q5::le::CLayerList* layers);
  ~CMainWindow() override;

  bool OnChildActionHandled(const std::wstring& action, wz::gui::CWidget* sender);
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Enter applies the focused edit (not width or height), then the window's handling; Escape
  // closes with 0.
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override;
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override;
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override;
  // Binds the widgets, makes the bulb, fills the combo boxes and the list, selects the first cell.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // The window's frame; the bulb shown with a light, the orbiting light moved.
  void DoUpdate() override;

  // ---- template list, filters and life cycle ----
  void ApplyFilters();
  void FillTemplateList();
  void OnTemplateSelected();
  q5::CBrickTemplatePtrT GetListedTemplate(int index) const;
  void SelectTemplateInList(bool resetFilters, const q5::CBrickTemplate* brickTemplate);
  // Neither a registered template nor an editor copy has the id.
  bool IsTemplateIdFree(const std::wstring& id) const;
  // A stored level (any campaign) or the open one (the layers) has a brick of the template.
  bool IsTemplateInUse(const q5::CBrickTemplate& brickTemplate) const;
  bool NewTemplate();
  // Puts the current copy into the registry. A save that cannot happen (no image step, a setting
  // the registry lacks, an id another template of the setting has, a rename of a template in use)
  // shows its message, and Exit then asks before the copy is dropped.
  bool SaveTemplate();
  bool DeleteTemplate();
  void RefreshEffectRenderers();
  // The process-wide counter that numbers new templates.
  static int GetNameCounter();
  static void SetNameCounter(int counter);

  // ---- properties ----
  void RefreshFields();
  // Stops the sound played last; plays the combo box's selected sound unless line 0 is selected.
  void PlaySelectedSound(const wz::gui::CComboBoxWidget* combo);

  // ---- image steps ----
  void OnImagesChanged();

  // ---- light ----
  // The light at (x, y) of the preview; the bulb's centre over it. Nothing without a light.
  void SetLightPosition(float x, float y);

  // ---- state ----
  const TemplatesT& GetFilteredList() const { return m_Filtered; }
  const CopiesT& GetEditorCopies() const { return m_Copies; }
  const q5::CBrickTemplatePtrT& GetCurrentTemplate() const { return m_Current; }
  const CEditorBrickTemplatePtrT& GetCurrentCopy() const { return m_CurrentCopy; }
  const std::vector<wz::gui::CWidgetPtrT>& GetTemplateWidgets() const { return m_TemplateWidgets; }
  q5::CPointLightPtrT& GetLight() { return m_Light; }
  q5::EffectLightListT& GetLights() { return m_Lights; }
  int GetLightMode() const { return m_LightMode; }
  void SetLightMode(int mode) { m_LightMode = mode; }
  bool IsDragging() const { return m_Dragging; }
  const wz::gui::CImageWidgetPtrT& GetBulb() const { return m_Bulb; }
  const q5::CBrickTemplateRendererWidgetPtrT& GetPreview() const { return m_Preview; }
  const q5::CFixedTableWidgetPtrT& GetList() const { return m_List; }
  unsigned GetSoundHandle() const { return m_SoundHandle; }

 private:
  void BindWidgets();
  void FillFeedbackLines();
  void FillSoundLines();
  void ShowDialog(const wz::gui::CBaseWindowPtrT& dialog, const std::wstring& id);
  void OpenEffectsWindow();
  void OpenLightWindow();
  // Ends the modal run with 0; while a copy whose save did not happen is unsaved, only after
  // kLeaveUnsavedWindowId is answered with leave.
  void Exit();
  // The cell's renderer widget of `shown` (its top image) at the table's cell size.
  q5::CBrickTemplateRendererWidgetPtrT MakeCellWidget(const q5::CBrickTemplatePtrT& shown) const;
  void ShowTemplateWidgets(bool show);
  // The setting the registry holds by that name; null for none.
  q5::CBrickTemplateSetting* FindSetting(const std::wstring& name) const;

  // Property fields (MainWindowFields.cpp).
  bool ApplyEdit(wz::gui::CWidget* sender);
  bool ApplyCombo(wz::gui::CWidget* sender);
  void ApplyId();
  void ApplyFloat(const wz::gui::CEditWidgetPtrT& edit);
  void ApplyInt(const wz::gui::CEditWidgetPtrT& edit);
  void ApplyShape();
  void ApplyPhysicalState();
  void ApplySetting();
  void ApplyTextChoice(const wz::gui::CComboBoxWidgetPtrT& combo, const std::wstring& current,
                       void (q5::CBrickTemplate::*set)(const std::wstring&));
  void ApplyLight();
  void ApplyFlag(wz::gui::CWidget* sender);
  void UpdateRestrainWidgets();
  void RefreshSteps();
  // Selects the line equal to the text (from the last line down to 1), else line 0; notified.
  void ShowInCombo(const wz::gui::CComboBoxWidgetPtrT& combo, const std::wstring& text);

  // Image steps (MainWindowFields.cpp).
  bool OnStepAction(wz::gui::CWidget* sender);
  void AddImage();
  void EditImage();

  q5::le::CLayerList* m_Layers = nullptr;

  // The layout's widgets.
  wz::gui::CLabelWidgetPtrT m_IdImage;
  wz::gui::CButtonWidgetPtrT m_EffectUpdateButton;
  wz::gui::CButtonWidgetPtrT m_PrevImageButton;
  wz::gui::CButtonWidgetPtrT m_NextImageButton;
  wz::gui::CComboBoxWidgetPtrT m_SettingFilter;
  wz::gui::CComboBoxWidgetPtrT m_ShapeFilter;
  wz::gui::CComboBoxWidgetPtrT m_FlagsFilter;
  wz::gui::CComboBoxWidgetPtrT m_HitPointsFilter;
  wz::gui::CEditWidgetPtrT m_IdEdit;
  wz::gui::CButtonWidgetPtrT m_AddImageButton;
  wz::gui::CButtonWidgetPtrT m_EditImageButton;
  wz::gui::CButtonWidgetPtrT m_DeleteImageButton;
  wz::gui::CListWidgetPtrT m_ImagesList;
  wz::gui::CComboBoxWidgetPtrT m_SettingCombo;
  wz::gui::CEditWidgetPtrT m_MassEdit;
  wz::gui::CComboBoxWidgetPtrT m_ShapeCombo;
  wz::gui::CEditWidgetPtrT m_WidthEdit;
  wz::gui::CLabelWidgetPtrT m_HeightLabel;
  wz::gui::CEditWidgetPtrT m_HeightEdit;
  wz::gui::CEditWidgetPtrT m_AngleEdit;
  wz::gui::CEditWidgetPtrT m_MaxHpEdit;
  wz::gui::CEditWidgetPtrT m_ScoreEdit;
  wz::gui::CSliderWidgetPtrT m_LightSlider;
  wz::gui::CComboBoxWidgetPtrT m_PhysicalStateCombo;
  wz::gui::CLabelWidgetPtrT m_RestrainXLabel;
  wz::gui::CEditWidgetPtrT m_RestrainXEdit;
  wz::gui::CLabelWidgetPtrT m_RestrainYLabel;
  wz::gui::CEditWidgetPtrT m_RestrainYEdit;
  wz::gui::CButtonWidgetPtrT m_NewButton;
  wz::gui::CButtonWidgetPtrT m_SaveButton;
  wz::gui::CButtonWidgetPtrT m_DeleteButton;
  wz::gui::CButtonWidgetPtrT m_ChangeEffectsButton;
  wz::gui::CCheckboxWidgetPtrT m_NotNeedToWinCheck;
  wz::gui::CCheckboxWidgetPtrT m_HaveHardSideCheck;
  wz::gui::CCheckboxWidgetPtrT m_ImmortalCheck;
  wz::gui::CCheckboxWidgetPtrT m_NotPhysicalObjectCheck;
  wz::gui::CCheckboxWidgetPtrT m_IgnoreOtherBrickCheck;
  wz::gui::CEditWidgetPtrT m_HpFromHardSideEdit;
  wz::gui::CLabelWidgetPtrT m_HpFromHardSideLabel;
  wz::gui::CButtonWidgetPtrT m_SwapWithPrevButton;
  wz::gui::CButtonWidgetPtrT m_SwapWithNextButton;
  wz::gui::CLabelWidgetPtrT m_RestrainLabel;
  q5::CBrickTemplateRendererWidgetPtrT m_Preview;
  wz::gui::CComboBoxWidgetPtrT m_SoundCombo;
  wz::gui::CComboBoxWidgetPtrT m_HardSideSoundCombo;
  wz::gui::CButtonWidgetPtrT m_PlaySoundButton;
  wz::gui::CButtonWidgetPtrT m_PlayHardSideSoundButton;
  q5::CFixedTableWidgetPtrT m_List;
  wz::gui::CButtonWidgetPtrT m_ChangeLightButton;
  wz::gui::CButtonWidgetPtrT m_ExitButton;
  wz::gui::CComboBoxWidgetPtrT m_FeedbackCombo;

  // Every direct child whose id begins with "brick_template_", in child order.
  std::vector<wz::gui::CWidgetPtrT> m_TemplateWidgets;

  TemplatesT m_Filtered;
  CopiesT m_Copies;
  // The copies whose last save did not happen (and that have not been saved since).
  std::set<const CEditorBrickTemplate*> m_UnsavedCopies;
  q5::CBrickTemplatePtrT m_Current;
  CEditorBrickTemplatePtrT m_CurrentCopy;

  q5::CPointLightPtrT m_Light;
  q5::EffectLightListT m_Lights;
  int m_LightMode = LightNone;
  bool m_Dragging = false;
  wz::gui::CImageWidgetPtrT m_Bulb;

  unsigned m_SoundHandle = 0;
  // Set while RefreshFields writes the widgets: the text choices' echoes write nothing back.
  bool m_Refreshing = false;
};

}  // namespace q5::be
