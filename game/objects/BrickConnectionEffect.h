#pragma once
// The sign of a hinge between two bricks: an image centred on the hinge's anchor, drawn after the
// first brick in its frame (so it turns and moves with it) and tinted by its colour. The effect
// ends when the other brick dies or no longer exists; the joint itself belongs to the physics
// manager. The other brick is not held: bricks hinged both ways (or in a ring) would otherwise
// keep each other alive after their level let them go.
//
// Main thread only.

#include <string>

#include "framework/core/Vector.h"
#include "framework/graphics/Image.h"
#include "game/effects/Effect.h"

namespace q5 {

class CBrick;

class CBrickConnectionEffect : public CEffect {
 public:
  // The anchor in the first brick's own frame; the image from the texture of that id.
  CBrickConnectionEffect(CBrick* other, const wz::misc::Vector<float>& anchor, const std::wstring& imageId);
  ~CBrickConnectionEffect() override;

  // Only a brick takes the effect.
  bool OnAttach() override;
  // Finished once the other brick is dead.
  void Update() override;
  void PostDraw1(wz::graphics::CRenderer* renderer) override;

  // The other brick; null once it no longer exists.
  CBrick* GetOther() const;
  const wz::misc::Vector<float>& GetAnchor() const { return m_Anchor; }
  const std::wstring& GetImageId() const { return m_ImageId; }
  const wz::graphics::CImage& GetImage() const { return m_Image; }

 private:
  const CBrick* m_Other;  // checked against the registry of bricks in existence
  wz::graphics::CImage m_Image;
  wz::misc::Vector<float> m_Anchor;
  std::wstring m_ImageId;
};

}  // namespace q5
