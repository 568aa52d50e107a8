#pragma once
// A decorative level picture without physics: a texture in a rectangle around its position, rotated
// about that point, colour-tinted, lit and shadowed like other level objects. Animated by its
// record's key states, on a path when snapped to one. Object groups move, turn and recolour it
// through the setters.
//
// Main thread only.

#include <boost/intrusive_ptr.hpp>

#include "framework/graphics/Image.h"
#include "game/level/AnimatedObject.h"
#include "game/level/LevelObject.h"

namespace q5 {

namespace le {
struct Image;
}

class CLevelImage : public CLevelObject, public CAnimatedObject {
 public:
  // Starts detached, untextured and unrotated, its animation on a new timer under the root.
  CLevelImage();
  ~CLevelImage() override;

  // Texture, position, size, angle and colour from the record, then its animation and its path
  // (looked up in the level, which must be set).
  void Init(const le::Image& record);

  void SetPos(float x, float y);
  wz::misc::Vector<float> GetPos() const override;
  void SetPosPair(const wz::misc::Vector<float>& position) override { SetPos(position.X, position.Y); }
  void SetSize(float width, float height);
  wz::misc::Vector<float> GetSize() const;
  void SetAngle(float angle);
  float GetAngle() const { return m_Angle; }
  void SetColor(const wz::graphics::Color& colour) { m_Image.SetColor(colour); }
  wz::graphics::Color GetColor() const { return m_Image.GetColor(); }
  // Translation(-x - w/2, -y - h/2) x Rotation(angle) x Translation(x, y).
  void UpdateTransform();
  const wz::graphics::CImage& GetImage() const { return m_Image; }

  // Dead flag checked by the level's sweep and by groups; currently never set.
  bool IsRemoved() const { return m_Removed; }
  void SetRemoved(bool removed) { m_Removed = removed; }

  // The animation, then the effects (UpdateAll: Update advances the animation).
  void UpdateWithAnimation() { UpdateAll(); }
  void Update() override { UpdateAnimation(); }
  // The image, then the level's lights on it.
  void Draw(wz::graphics::CRenderer* renderer) override;
  void DrawShadow(wz::graphics::CRenderer* renderer) override;
  bool ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) override;

 private:
  wz::graphics::CImage m_Image;
  float m_Angle = 0.0f;
  bool m_Removed = false;
};

using CLevelImagePtrT = boost::intrusive_ptr<CLevelImage>;

}  // namespace q5
