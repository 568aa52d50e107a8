#pragma once
// One cell of the level editor's special-object palette ("special_object_widget"): it keeps the
// level record a special object is placed from and previews it, the record's picture centred in
// the cell (a larger picture overflows evenly on every side) and its particle effect (the
// "effect" of "Effects" named by the record's particle id) running around the cell's centre. A
// record without an effect shows only its picture. Children are not drawn.
//
// Main thread only.

#include "framework/core/Vector.h"
#include "framework/gui/Widget.h"
#include "game/data/LevelRecords.h"
#include "game/effects/VisualImage.h"
#include "game/objects/CompositeParticleSystem.h"

namespace q5::le {

class CSpecialObjectWidget;
typedef boost::intrusive_ptr<CSpecialObjectWidget> CSpecialObjectWidgetPtrT;

class CSpecialObjectWidget : public wz::gui::CWidget {
 public:
  // Empty id, layer 0, no broadcasts, size (0, 0), an empty record.
  CSpecialObjectWidget();
  CSpecialObjectWidget(const CSpecialObject& record, const wz::misc::Vector<float>& size);
  ~CSpecialObjectWidget() override;

  // The plain resize: the preview is centred at drawing time.
  void SetSize(float width, float height) override;
  // The widget's attributes, then the size from "size_x" and "size_y" (0 when absent).
  void Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) override;
  void DoDraw(wz::graphics::CRenderer& renderer) override;
  // Steps the particle effect.
  void DoUpdate() override;

  // A copy of the record; its effect (when "Effects" has it) loaded and restarted, its picture set.
  void SetSpecialObject(const CSpecialObject& record);
  const CSpecialObject& GetSpecialObject() const { return m_Record; }
  const CVisualImage& GetVisualImage() const { return m_VisualImage; }
  const CCompositeParticleSystem& GetParticles() const { return m_Particles; }
  CCompositeParticleSystem& GetParticles() { return m_Particles; }

 private:
  CSpecialObject m_Record;
  CVisualImage m_VisualImage;
  CCompositeParticleSystem m_Particles;
};

}  // namespace q5::le
