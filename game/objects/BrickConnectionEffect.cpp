/*
 * Draws a hinge's image in the owning brick's frame and ends itself when the brick at the other
 * end goes. That brick is known only by a raw pointer, so Update asks GetOther, which consults the
 * registry, before reading its state. PostDraw1 casts the owner unchecked and relies on OnAttach
 * accepting bricks alone.
 */
#include "game/objects/BrickConnectionEffect.h"

#include "framework/graphics/Renderer.h"
#include "game/effects/EffectOwner.h"
#include "game/objects/Brick.h"

namespace q5 {

CBrickConnectionEffect::CBrickConnectionEffect(CBrick* other, const wz::misc::Vector<float>& anchor,
                                               const std::wstring& imageId)
    : CEffect(std::wstring()), m_Other(other), m_Image(imageId), m_Anchor(anchor), m_ImageId(imageId) {
  const wz::misc::Vector<int> size = m_Image.GetTextureSize();
  const float w = static_cast<float>(size.X);
  const float h = static_cast<float>(size.Y);
  // Centred on the origin, so the anchor alone places the image: a 32 x 16 texture gets (-16, -8,
  // 32, 16).
  m_Image.SetRect(wz::misc::Rect<float>(-w / 2.0f, -h / 2.0f, w, h));
}

CBrickConnectionEffect::~CBrickConnectionEffect() = default;

bool CBrickConnectionEffect::OnAttach() {
  CEffectOwner* owner = GetOwner();
  return owner && owner->GetTypeKey() == GetBrickTypeKey();
}

CBrick* CBrickConnectionEffect::GetOther() const {
  return CBrick::IsBrickExists(m_Other) ? const_cast<CBrick*>(m_Other) : nullptr;
}

void CBrickConnectionEffect::Update() {
  const CBrick* other = GetOther();
  if (!other || other->IsDead()) SetFinished(true);
}

void CBrickConnectionEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  auto* brick = static_cast<CBrick*>(GetOwner());
  // A finished sign stays listed until the owner's next update; it is not drawn meanwhile.
  if (!renderer || !brick || IsFinished()) return;
  const wz::misc::Vector<float> position = brick->GetPos();
  renderer->PushState();
  // The leftmost matrix acts first: the anchor offset is turned with the body, then moved to its
  // position. Another order would swing the sign off the hinge.
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(m_Anchor.X, m_Anchor.Y) * brick->GetBody().GetOrientation() *
                        wz::misc::MatrixTranslation(position.X, position.Y));
  wz::graphics::Color colour = renderer->GetColor();
  colour.Modulate(brick->GetColor());
  renderer->SetColor(colour);
  m_Image.Draw(renderer);
  renderer->PopState();
}

}  // namespace q5
