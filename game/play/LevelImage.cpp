/*
 * Keeps a level picture's rectangle, angle and drawing matrix in step. Loading a record and
 * applying blended animation states both go through the same setters, and each setter that changes
 * position, size or angle ends by rebuilding the matrix, so drawing never has to compute it.
 */
#include "game/play/LevelImage.h"

#include "framework/base/TextConv.h"
#include "game/data/LevelRecords.h"
#include "game/data/ControlStateBlend.h"
#include "game/play/Level.h"

namespace q5 {

CLevelImage::CLevelImage() : CLevelObject(nullptr), CAnimatedObject(nullptr) {}

// Effects leave first, while the whole object is there to hand things over to its level.
CLevelImage::~CLevelImage() { RemoveAllEffects(); }

void CLevelImage::Init(const le::Image& record) {
  m_Image.SetTexture(record.imageId, true);
  SetPos(record.Pos.X, record.Pos.Y);
  SetSize(record.Size.X, record.Size.Y);
  SetAngle(record.Angle);
  SetColor(record.Color);
  le::ApplyControlState(record.animation, *this, GetAnimation());
  // Without a level the path is set to null instead of being looked up, so SetLevel has to come
  // before Init.
  CLevel* level = GetLevel();
  SetPath(level ? level->FindPath(wz::misc::WideToAnsi(record.animation.pathId)) : nullptr);
}

void CLevelImage::SetPos(float x, float y) {
  // The rectangle is copied and written back whole, so a move keeps the size.
  wz::misc::Rect<float> rect = m_Image.GetRect();
  rect.X = x;
  rect.Y = y;
  m_Image.SetRect(rect);
  UpdateTransform();
}

wz::misc::Vector<float> CLevelImage::GetPos() const {
  return wz::misc::Vector<float>(m_Image.GetRect().X, m_Image.GetRect().Y);
}

void CLevelImage::SetSize(float width, float height) {
  wz::misc::Rect<float> rect = m_Image.GetRect();
  rect.Width = width;
  rect.Height = height;
  m_Image.SetRect(rect);
  UpdateTransform();
}

wz::misc::Vector<float> CLevelImage::GetSize() const {
  return wz::misc::Vector<float>(m_Image.GetRect().Width, m_Image.GetRect().Height);
}

void CLevelImage::SetAngle(float angle) {
  m_Angle = angle;
  UpdateTransform();
}

void CLevelImage::UpdateTransform() {
  const wz::misc::Rect<float>& r = m_Image.GetRect();
  // The rectangle's X and Y hold the picture's centre, not its corner. With position (100, 50),
  // size 40 by 20 and angle 0, the corner (100, 50) goes to (-20, -10), then to (80, 40).
  m_Image.SetTransformationMatrix(wz::misc::MatrixTranslation(-r.X - r.Width / 2.0f, -r.Y - r.Height / 2.0f)
                                      .Multiply(wz::misc::MatrixRotation(m_Angle))
                                      .Multiply(wz::misc::MatrixTranslation(r.X, r.Y)));
}

void CLevelImage::Draw(wz::graphics::CRenderer* renderer) {
  m_Image.Draw(renderer);
  DrawImage(renderer, m_Image, wz::misc::MatrixIdentity(), 1.0f, nullptr, nullptr);
}

void CLevelImage::DrawShadow(wz::graphics::CRenderer* renderer) {
  DrawImageShadow(renderer, m_Image, wz::misc::MatrixIdentity());
}

bool CLevelImage::ApplyStates(CAnimatedObjectState* first, CAnimatedObjectState* second, float k) {
  BlendedState state;
  // When the blend yields no state the picture stays as it was, and the result is still true.
  if (!BlendControlStates(*this, first, second, k, state)) return true;
  SetSize(state.size.X, state.size.Y);
  SetPos(state.position.X, state.position.Y);
  SetAngle(state.angle);
  SetColor(state.colour);
  return true;
}

}  // namespace q5
