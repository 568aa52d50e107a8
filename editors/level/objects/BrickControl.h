#pragma once
// The control of a brick made from a brick template: the template's image for the brick's hit
// points, drawn scaled to the brick (a 50 x 26 picture for rectangles, a square one for the other
// shapes), lit like the level lights it, with the state icons (script, bonus, not needed to win,
// moved by physics) along the bottom right while the editor shows them. A triangle's pivot lies
// two thirds of its height below the top. Only static bricks outside groups snap to paths.
//
// The image is looked up again on SyncFromData, SetTemplate and SetHp; it is kept as the template's
// hit-point step, so a template edited meanwhile never leaves a dangling picture.
//
// Main thread only.

#include <string>

#include "editors/level/objects/GenericControl.h"
#include "framework/graphics/Image.h"
#include "game/data/LevelRecords.h"

namespace q5::le {

class CBrickControl : public CGenericControl<CBrickControl, Brick> {
 public:
  // Icon order from the right.
  enum Icons : int { IconScript = 0, IconBonus = 1, IconNotNeed = 2, IconPhysical = 3, IconCount = 4 };

  CBrickControl(wz::gui::CTreeWidget::CNode* treeNode, const Brick& record,
                const q5::CPathEditorControl* pathEditorControl);
  CBrickControl(const CBrickControl&) = default;

  // The editor-wide switch of the state icons (the check box "brick_icons").
  static void SetShowIcons(bool show);
  static bool IsShowIcons();
  // The icon's picture, loaded when it has none yet ("gui_controls_*brick_icon").
  static const wz::graphics::CImage& GetIcon(int icon);

  // The record's size rule (the template's shape decides the height).
  void SetSize(float width, float height) override;
  Vec GetHalfSize() const override;
  bool KeepsAspectRatio() const override;
  bool IsAnimatable() const override;
  // On only for a static brick outside any group.
  void SetSnap(bool snap) override;
  void SyncFromData() override;
  void Draw(wz::graphics::CRenderer& renderer, const LightControlsT& lights, const q5::CLight* levelLight) override;

  q5::CBrickTemplatePtrT GetTemplate() const { return m_Data.Template; }
  // The record takes the template (and its defaults), then SyncFromData.
  void SetTemplate(const q5::CBrickTemplatePtrT& brickTemplate);
  // Clamped to 1..the template's maximum; unchanged without a template. Then UpdateImage.
  void SetHp(int hp);
  void UpdateImage();
  // The template's image for the record's hit points; null when none.
  const wz::graphics::CImage* GetImage() const;
  // Snapping goes off when the brick is then not animatable.
  void SetPhysicalState(int state);
  void SetMass(float mass) { m_Data.Mass = mass; }
  // A negative score is stored as 0.
  void SetScore(int score) { m_Data.Score = score < 0 ? 0 : score; }
  // Clamped to 0..1.
  void SetLightK(float k) { m_Data.LightK = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k); }
  void SetRestrainDirection(const Vec& direction) { m_Data.restrainDirection = direction; }
  void SetRestrainDirection(float x, float y) { m_Data.restrainDirection = Vec(x, y); }
  // Index 0..2 (brick collision, ball collision, destruction); an empty text outside.
  const std::string& GetScript(int index) const;
  void SetScript(int index, const std::string& script);

  // The icons this brick shows, in drawing order from the right.
  std::vector<int> GetShownIcons() const;

 private:
  int Shape() const;

  // The template's hit-point step of the image; -1 for none.
  int m_ImageStep = -1;
};

}  // namespace q5::le
