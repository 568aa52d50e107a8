#pragma once
// Effect-list dialogs: two lists, the object's current effects ("brick_effect_list") and the
// still-available ones ("free_effect_list"), with "add_effect_to_brick_button" and
// "remove_effect_from_brick_button" to transfer between them; "edit_effect_button" opens
// the selected effect's own edit window, which edits the effect in place.
//
// Offers and per-type limits are configured under "AllPossibleEffect" > "BrickPossibleEffects",
// one "effect" element per type ("id" the type,
// "max_amount" the limit; a later element of the same type changes the limit only when it has the
// attribute), whose child elements are the offered effects (read by the effect-data reader). The
// first effect offered under an id wins, so a derived dialog offers the object's own effects before
// Load. Damaged data never stop the dialog: a type element without an id, a limit that is no
// number (read as absent) or below 0 (read as 0), and offers of no readable kind are left out.
//
// The base sees an effect only through its id (shown text) and type (limit key); derived classes
// supply, via three hooks, the object's current effects and the home of the selection. The
// possible list holds every known effect; the assigned and free lists share its objects. Add
// acts only on an effect of the free list, the user's Remove raises its type's limit only when it
// took something away, so the limits hold; the object's own effects are assigned at Load whatever
// the limits, so stored data are never dropped.
//
// CDialogEffectEdit edits the effects of several bricks at once: it shows the effects every brick
// carries (a brick's own settings when all copies are equal, the type's defaults when not), writes
// clones of the assigned effects into every brick on each refresh while it is open, and puts clones
// of the bricks' original effects back on Cancel. The brick-template editor's destruction-effects
// window derives from the base too. An effect of no kind this version knows (a reference to a
// definition the settings lack, carried whole from the file) is neither shown nor offered: each
// object keeps its own such effects, ahead of the assigned ones (CarriedEffects).
//
// Main thread only.

#include <map>
#include <string>
#include <vector>

#include "editors/level/edit/PropDialog.h"
#include "framework/gui/ButtonWidget.h"
#include "framework/gui/ListWidget.h"
#include "game/effects/BaseEffectData.h"

namespace q5::le {

class CDialogEffectEditBase : public CPropDialog {
 public:
  typedef std::vector<q5::CBaseEffectDataPtrT> EffectListT;

  CDialogEffectEditBase();
  ~CDialogEffectEditBase() override;

  // The window's own handling ("ok", "cancel"); then "pressed" from the add, remove and edit
  // buttons and "line_selected" from either list.
  void OnChildAction(const std::wstring& action, wz::gui::CWidget* sender) override;
  // The window, the five widgets among its direct children, the offers, the current effects
  // assigned, then the lists shown with the first line selected.
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  // Fills both lists from the assigned and free effects (one line per effect, its id) and restores
  // the selection: the selected effect's line wherever it now is, else line 0 of the brick list,
  // else of the free list. Every selection is notified.
  virtual void RefreshLists();

  // The object's current effects.
  virtual EffectListT GetCurrentEffects() = 0;
  // Where the selected effect is kept; null for none.
  virtual void SetSelectedEffect(const q5::CBaseEffectDataPtrT& effect) = 0;
  virtual q5::CBaseEffectDataPtrT GetSelectedEffect() const = 0;

  // The effects of the list that are of no kind this version knows (an empty type): what an object
  // carries from its file without this dialog knowing it.
  static EffectListT CarriedEffects(const EffectListT& effects);

  // Offers the effect unless an effect of its id is known; an unknown type enters the limits with 0.
  void AddPossibleEffect(const q5::CBaseEffectDataPtrT& effect);
  // The first known effect of that id; null when none.
  q5::CBaseEffectDataPtrT FindPossibleEffect(const std::wstring& id) const;
  // Appends the effect to the assigned ones (also a second time) and lowers its type's limit; true
  // when the limit is now used up. False, nothing done, for null or a type without a limit.
  bool AssignEffect(const q5::CBaseEffectDataPtrT& effect);
  // Takes every occurrence of the effect out of the assigned ones and raises its type's limit by
  // as many as were taken. True when the limit is now exactly 1.
  bool UnassignEffect(const q5::CBaseEffectDataPtrT& effect);
  // The free list anew: the known effects, in order, of a type with a limit above 0 that are not
  // assigned. Then RefreshLists.
  void RebuildFreeList();

  void OnAddEffect();
  void OnRemoveEffect();
  // The selected effect's edit window, centred over the dialog and run modally; then RefreshLists.
  void OnEditEffect();
  // Makes the effect on the chosen line of `list` the selected one, deselects `other`, and shows
  // the edit button only if that effect can be edited.
  void OnEffectLineSelected(wz::gui::CListWidget* list, wz::gui::CListWidget* other);

  const std::map<std::wstring, int>& GetTypeLimits() const { return m_TypeLimits; }
  const EffectListT& GetAssignedEffects() const { return m_Assigned; }
  const EffectListT& GetFreeEffects() const { return m_Free; }
  const EffectListT& GetPossibleEffects() const { return m_Possible; }
  const wz::gui::CListWidgetPtrT& GetBrickEffectList() const { return m_BrickList; }
  const wz::gui::CListWidgetPtrT& GetFreeEffectList() const { return m_FreeList; }
  const wz::gui::CButtonWidgetPtrT& GetAddButton() const { return m_AddButton; }
  const wz::gui::CButtonWidgetPtrT& GetRemoveButton() const { return m_RemoveButton; }
  const wz::gui::CButtonWidgetPtrT& GetEditButton() const { return m_EditButton; }

 protected:
  void RestoreSelection();
  // Reads the offers of "AllPossibleEffect" > "BrickPossibleEffects".
  void LoadOffers();

  std::map<std::wstring, int> m_TypeLimits;
  EffectListT m_Assigned;
  EffectListT m_Free;
  EffectListT m_Possible;
  wz::gui::CListWidgetPtrT m_BrickList;
  wz::gui::CButtonWidgetPtrT m_AddButton;
  wz::gui::CButtonWidgetPtrT m_RemoveButton;
  wz::gui::CListWidgetPtrT m_FreeList;
  wz::gui::CButtonWidgetPtrT m_EditButton;
};

class CDialogEffectEdit;
typedef boost::intrusive_ptr<CDialogEffectEdit> CDialogEffectEditPtrT;

class CDialogEffectEdit : public CDialogEffectEditBase {
 public:
  // One entry per selected brick: that brick's own effect list, which must outlive the dialog.
  // Takes clones of every brick's effects, and offers clones of the effects every brick carries
  // (reset to their type's defaults when the bricks' copies differ).
  explicit CDialogEffectEdit(const std::vector<EffectListT*>& brickEffects);
  ~CDialogEffectEdit() override;

  // Closes with 0, then every brick gets clones of the effects it had.
  void OnCancel() override;
  // After the base refresh, copies (clones) the assigned effects into each brick.
  void RefreshLists() override;
  EffectListT GetCurrentEffects() override { return m_CommonEffects; }
  void SetSelectedEffect(const q5::CBaseEffectDataPtrT& effect) override { m_Selected = effect; }
  q5::CBaseEffectDataPtrT GetSelectedEffect() const override { return m_Selected; }

  const EffectListT& GetCommonEffects() const { return m_CommonEffects; }

 private:
  std::vector<EffectListT*> m_BrickEffects;
  std::vector<EffectListT> m_Backups;
  // Each brick's effects of no known kind, written back with its assigned ones.
  std::vector<EffectListT> m_Carried;
  q5::CBaseEffectDataPtrT m_Selected;
  EffectListT m_CommonEffects;
};

}  // namespace q5::le
