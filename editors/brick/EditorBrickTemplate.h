#pragma once
// The brick-template editor's own copy of a template: every field of the template it was made
// from (fresh copies of its effect data) and a current step, the hit points whose image the
// editor shows and edits. The current step stays within [0, max_hp] when set; the "current
// entry" is the image step at it, else the highest step below it, else the lowest step. The
// step operations walk, reorder, add, replace and remove the image steps; steps above max_hp may
// exist and are kept. Held by intrusive pointers (the editor's list, renderers, its windows).
//
// Main thread only.

#include "game/data/BrickTemplate.h"

namespace q5::be {

class CEditorBrickTemplate;
using CEditorBrickTemplatePtrT = boost::intrusive_ptr<CEditorBrickTemplate>;

class CEditorBrickTemplate : public q5::CBrickTemplate {
 public:
  // A full copy; the current step is the template's max_hp.
  explicit CEditorBrickTemplate(const q5::CBrickTemplate& source);
  // A full copy with the same current step.
  CEditorBrickTemplate(const CEditorBrickTemplate& source);
  CEditorBrickTemplate& operator=(const CEditorBrickTemplate&) = delete;
  ~CEditorBrickTemplate() override;

  // Another editor copy, with fresh copies of the effect data.
  q5::CBrickTemplatePtrT Clone() const override;
  // The image of the current step (GetImageForHp); what the editor's renderers draw.
  const q5::CVisualImage* GetImage() const override;
  const q5::CVisualImage* GetCurrentImage() const { return GetImage(); }

  int GetCurrentStep() const { return m_CurrentStep; }
  // Negative gives 0, above max_hp gives max_hp.
  void SetCurrentStep(int hp);
  // Sets the template's maximum (never below 1) and clamps the current step to it.
  void SetMaxHp(int hp);

  // Null without image steps; else the image at hp, else the highest step below hp, else the
  // lowest step.
  const q5::CVisualImage* GetImageForHp(int hp) const;
  // -1 without image steps; else how many steps lie below hp.
  int GetStepIndex(int hp) const;
  // The i-th step in ascending order (from 0); max_hp when there is no such step.
  int GetStepAt(int i) const;

  // With two steps or more: the smallest step above the current one, when there is one.
  void NextStep();
  // With two steps or more: the step before the first one not below the current step (that one
  // itself when it is the lowest); nothing when every step is below the current one.
  void PrevStep();
  // Two steps or more and one above the current step, not above max_hp.
  bool HasNextStep() const;
  // Two steps or more and the second-lowest not above the current step.
  bool HasPrevStep() const;
  // Exchanges the images of the first step above the current one and the step before it.
  void SwapImageWithNext();
  // Swaps the current step's image with the one of the step below it.
  void SwapImageWithPrev();

  // Adds a copy of the image at hp when no step holds hp; otherwise nothing changes.
  void AddStepImage(const q5::CVisualImage& image, int hp);
  // With at least one step: hp the current entry's step replaces its image in place; hp free
  // moves the current entry there with the new image; hp held by another step changes nothing
  // (the current image is kept rather than lost).
  void ReplaceCurrentImage(const q5::CVisualImage& image, int hp);
  // With at least one step: removes the current entry.
  void RemoveCurrentImage();

 private:
  ImagesT::const_iterator CurrentEntry() const;

  int m_CurrentStep = 0;
};

}  // namespace q5::be
