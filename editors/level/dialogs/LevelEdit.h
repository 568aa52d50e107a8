#pragma once
// The level properties dialog ("dialog_level_edit"): the level's id and name, its background, the
// colour, shadow and direction of its directional light, "only_board_shadow", the level build
// effect ("change_effect", "change_effect_random"), the minimum warp brick count ("mwb"), the two
// bonus tables and the level script.
//
// Edits are applied to the level record immediately, so the view updates live. Cancel (button or
// Escape) restores the snapshot taken at construction, reloading the background preview only if
// the background was changed; OK simply keeps the record.
//
// Edits commit on "lost_focus": the id must pass the id rule (refused: a message window and the
// old id shown again), the name the id rule with "$" allowed (string references); colour and
// shadow-alpha texts that are not decimal integers leave the values as they were, and every
// channel goes through its slider, so a value is clamped to 0..255. A direction shorter than 0.001
// is ignored. The bonus tables open the bonus table window, the script the script window
// "dialog_level_script"; what they change is part of what Cancel restores.
//
// Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editors/level/edit/Dialog.h"
#include "framework/gui/CheckboxWidget.h"
#include "framework/gui/ComboBoxWidget.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/SliderWidget.h"
#include "game/data/LevelData.h"
#include "game/level/Light.h"

namespace q5::le {

// The values of a level the properties dialog edits, by value.
struct LevelPropertiesSnapshot {
  explicit LevelPropertiesSnapshot(const CLevelData& level);
  // Writes every value back over the level record.
  void WriteTo(CLevelData& level) const;

  std::wstring id;
  std::wstring name;
  std::wstring background;
  q5::CDirectionalLight light;
  bool onlyBoardShadow = false;
  std::string script;
  std::map<std::wstring, float> brickBonus;
  std::map<std::wstring, float> randomBonus;
  std::wstring changeEffect;
  bool changeEffectRandom = false;
  int minBricksForWarp = 0;
};

class CDialogLevelEdit;
typedef boost::intrusive_ptr<CDialogLevelEdit> CDialogLevelEditPtrT;

class CDialogLevelEdit : public CDialog {
 public:
  // The edits, by index.
  enum Edits : int {
    EditId = 0,
    EditAlpha,
    EditRed,
    EditGreen,
    EditBlue,
    EditShadowAlpha,
    EditShadowDistance,
    EditDirX,
    EditDirY,
    EditName,
    EditMinWarpBricks,
    kEditCount
  };
  // The sliders, by index: the four colour channels, then the shadow alpha.
  enum Sliders : int { SliderAlpha = 0, SliderRed, SliderGreen, SliderBlue, SliderShadowAlpha, kSliderCount };

  // `reloadPreview` reloads the editor's background preview from the level (the main window's
  // LoadLevelBackground); it may be empty. The level must outlive the dialog.
  CDialogLevelEdit(CLevelData& level, std::function<void()> reloadPreview);
  ~CDialogLevelEdit() override;

  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // Ends the loop with 0, then writes the snapshot back.
  void OnCancel() override;

  const LevelPropertiesSnapshot& GetSnapshot() const { return m_Snapshot; }
  wz::gui::CEditWidget* GetEdit(int index) const { return m_Edits[index].get(); }
  wz::gui::CSliderWidget* GetSlider(int index) const { return m_Sliders[index].get(); }
  wz::gui::CComboBoxWidget* GetEffectCombo() const { return m_EffectCombo.get(); }
  wz::gui::CComboBoxWidget* GetBackgroundCombo() const { return m_BackgroundCombo.get(); }
  wz::gui::CCheckboxWidget* GetBoardShadowCheck() const { return m_BoardShadowCheck.get(); }

  static const wchar_t* const kEditIds[kEditCount];
  static const wchar_t* const kSliderIds[kSliderCount];

 private:
  void OnPressed(const std::wstring& id);
  void OnLineSelected(wz::gui::CWidget* sender);
  void OnLostFocus(wz::gui::CWidget* sender);
  void OnSliderChanged(wz::gui::CWidget* sender);
  void EditBonuses(std::map<std::wstring, float>& table, const wchar_t* possibleGroup);
  void EditScript();
  // The light's colour into sliders 0 to 3 and the shadow alpha into slider 4, with notice (the
  // sliders clamp and write back).
  void ColourToSliders();
  void ShadowAlphaToSlider();
  void ShowDirection(const wchar_t* format);
  void SetEditText(int index, const std::wstring& text);
  int EditIndex(const wz::gui::CWidget* sender) const;

  // Checked: a record its campaign drops while the dialog is open is left alone.
  CLevelRef m_Level;
  LevelPropertiesSnapshot m_Snapshot;
  std::function<void()> m_ReloadPreview;
  std::vector<wz::gui::CEditWidgetPtrT> m_Edits;
  std::vector<wz::gui::CSliderWidgetPtrT> m_Sliders;
  wz::gui::CComboBoxWidgetPtrT m_EffectCombo;
  wz::gui::CComboBoxWidgetPtrT m_BackgroundCombo;
  wz::gui::CCheckboxWidgetPtrT m_BoardShadowCheck;
};

// The text as a whole decimal integer (blanks around it allowed, an optional sign); false for
// anything else, or a number beyond the range of int.
bool ParseDecimalInt(const std::wstring& text, int& out);

}  // namespace q5::le
