/*
 * Keeps a cursor in hit points over a brick template's ordered image map and edits the map around
 * it. The lookups use upper_bound and lower_bound, so the cursor need not sit on an existing key.
 * Removing, replacing or swapping images leaves the cursor where it is, and it may then resolve to
 * a different entry or image.
 */
#include "editors/brick/EditorBrickTemplate.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace q5::be {

CEditorBrickTemplate::CEditorBrickTemplate(const q5::CBrickTemplate& source)
    : q5::CBrickTemplate(source), m_CurrentStep(source.GetMaxHp()) {}

CEditorBrickTemplate::CEditorBrickTemplate(const CEditorBrickTemplate& source)
    : q5::CBrickTemplate(source), m_CurrentStep(source.m_CurrentStep) {}

CEditorBrickTemplate::~CEditorBrickTemplate() = default;

q5::CBrickTemplatePtrT CEditorBrickTemplate::Clone() const {
  return q5::CBrickTemplatePtrT(new CEditorBrickTemplate(*this));
}

const q5::CVisualImage* CEditorBrickTemplate::GetImage() const { return GetImageForHp(m_CurrentStep); }

void CEditorBrickTemplate::SetCurrentStep(int hp) { m_CurrentStep = std::clamp(hp, 0, GetMaxHp()); }

// The base runs first because it may adjust the value; the clamp then reads the maximum actually
// stored.
void CEditorBrickTemplate::SetMaxHp(int hp) {
  q5::CBrickTemplate::SetMaxHp(hp);
  if (m_CurrentStep > GetMaxHp()) m_CurrentStep = GetMaxHp();
}

const q5::CVisualImage* CEditorBrickTemplate::GetImageForHp(int hp) const {
  const ImagesT& images = GetImages();
  if (images.empty()) return nullptr;
  // With steps 1, 3 and 5: hp 4 finds 5 and steps back to 3, hp 9 finds the end and steps back to
  // 5, and hp 0 finds 1, which has nothing before it and is used itself.
  auto above = images.upper_bound(hp);
  return above == images.begin() ? &above->second : &std::prev(above)->second;
}

int CEditorBrickTemplate::GetStepIndex(int hp) const {
  const ImagesT& images = GetImages();
  if (images.empty()) return -1;
  // With steps 1, 3 and 5, hp 3 gives 1 and hp 4 gives 2.
  return static_cast<int>(std::distance(images.begin(), images.lower_bound(hp)));
}

int CEditorBrickTemplate::GetStepAt(int i) const {
  const ImagesT& images = GetImages();
  if (i < 0 || static_cast<std::size_t>(i) >= images.size()) return GetMaxHp();
  return std::next(images.begin(), i)->first;
}

void CEditorBrickTemplate::NextStep() {
  const ImagesT& images = GetImages();
  if (images.size() < 2) return;
  auto above = images.upper_bound(m_CurrentStep);
  // SetCurrentStep clamps, so a next step beyond max_hp puts the cursor on max_hp; HasNextStep
  // answers false in that case.
  if (above != images.end()) SetCurrentStep(above->first);
}

void CEditorBrickTemplate::PrevStep() {
  const ImagesT& images = GetImages();
  if (images.size() < 2) return;
  // With steps 1, 3 and 5, a cursor at 4 finds 5 and moves to 3, and a cursor at 3 finds itself
  // and moves to 1.
  auto notBelow = images.lower_bound(m_CurrentStep);
  if (notBelow == images.end()) return;
  SetCurrentStep(notBelow == images.begin() ? notBelow->first : std::prev(notBelow)->first);
}

bool CEditorBrickTemplate::HasNextStep() const {
  const ImagesT& images = GetImages();
  if (images.size() < 2) return false;
  auto above = images.upper_bound(m_CurrentStep);
  return above != images.end() && above->first <= GetMaxHp();
}

bool CEditorBrickTemplate::HasPrevStep() const {
  const ImagesT& images = GetImages();
  return images.size() >= 2 && std::next(images.begin())->first <= m_CurrentStep;
}

void CEditorBrickTemplate::SwapImageWithNext() {
  ImagesT& images = GetImagesToEdit();
  if (images.size() < 2) return;
  auto above = images.upper_bound(m_CurrentStep);
  // A cursor below the lowest step has no step before the one found, so there is no pair to
  // exchange.
  if (above == images.end() || above == images.begin()) return;
  std::swap(above->second, std::prev(above)->second);
}

void CEditorBrickTemplate::SwapImageWithPrev() {
  ImagesT& images = GetImagesToEdit();
  if (images.size() < 2) return;
  auto a = images.lower_bound(m_CurrentStep);
  if (a == images.end()) return;
  auto b = a == images.begin() ? a : std::prev(a);
  // Off a key, lower_bound lands one entry too high, so both iterators move down. With steps 1, 3
  // and 5 and the cursor at 4, the pair 5 and 3 becomes 3 and 1; at 2 both end on 1 and nothing is
  // swapped.
  if (a->first > m_CurrentStep) {
    if (a != images.begin()) --a;
    if (b != images.begin()) --b;
  }
  if (a != b) std::swap(a->second, b->second);
}

void CEditorBrickTemplate::AddStepImage(const q5::CVisualImage& image, int hp) {
  GetImagesToEdit().emplace(hp, image);
}

void CEditorBrickTemplate::ReplaceCurrentImage(const q5::CVisualImage& image, int hp) {
  ImagesT& images = GetImagesToEdit();
  if (images.empty()) return;
  // CurrentEntry yields a const_iterator; looking its key up again gives an iterator through which
  // the image can be written.
  auto current = images.find(CurrentEntry()->first);
  if (current->first == hp) {
    current->second = image;
    return;
  }
  if (images.count(hp) != 0) return;
  images.erase(current);
  images.emplace(hp, image);
}

void CEditorBrickTemplate::RemoveCurrentImage() {
  ImagesT& images = GetImagesToEdit();
  if (images.empty()) return;
  images.erase(images.find(CurrentEntry()->first));
}

// On an empty map this returns the end iterator, so callers must rule out an empty map before
// dereferencing it.
CEditorBrickTemplate::ImagesT::const_iterator CEditorBrickTemplate::CurrentEntry() const {
  const ImagesT& images = GetImages();
  auto above = images.upper_bound(m_CurrentStep);
  return above == images.begin() ? above : std::prev(above);
}

}  // namespace q5::be
