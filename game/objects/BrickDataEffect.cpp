/*
 * Connects a brick to the renderer that its decoration data creates. Update lets the renderer
 * change a copy of the brick's state and writes the result back, while the draw calls build a new
 * copy each time and pass it on. The phasing variant has its own write-back, colour and ball flag
 * only; the gem variant keeps the inherited update and adds a launch on the owner's event. The
 * casts to a brick all depend on the type check made at attachment.
 */
#include "game/objects/BrickDataEffect.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "game/effects/EffectOwner.h"
#include "game/effects/ImageEffectData.h"
#include "game/effects/PhasingEffectRenderer.h"
#include "game/level/AnimationXml.h"
#include "game/objects/Brick.h"
#include "game/objects/Gem.h"
#include "game/objects/LevelServices.h"

namespace q5 {

namespace {

// The settings' degrees: 3.1415 / 180, not pi / 180.
constexpr float kDegree = 0.017452778f;

// Falls back to the base renderer both for null data and for data that creates none, so m_Renderer
// is set from construction on and the methods here use it without a null check.
CBaseEffectRendererPtrT MakeRenderer(const CBaseEffectDataPtrT& data) {
  CBaseEffectRendererPtrT renderer = data ? data->CreateRenderer() : nullptr;
  return renderer ? renderer : CBaseEffectRendererPtrT(new CBaseEffectRenderer(data));
}

float Draw() { return static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax); }

}  // namespace

CBrickDataEffect::CBrickDataEffect(const CBaseEffectDataPtrT& data, const std::wstring& name)
    : CEffect(name), m_Renderer(MakeRenderer(data)) {}

CBrickDataEffect::~CBrickDataEffect() = default;

// The list is allocated once and never deleted, so the reference stays valid even while other
// statics are destroyed at exit.
const EffectLightListT& CBrickDataEffect::GetEmptyLightList() {
  static const EffectLightListT* const list = new EffectLightListT();
  return *list;
}

CBrick* CBrickDataEffect::Brick() const { return static_cast<CBrick*>(GetOwner()); }

// The type key is compared first; the base class's OnAttach runs only for a brick. Brick() uses a
// static_cast, so loosening this test would make that cast invalid.
bool CBrickDataEffect::OnAttach() {
  const CEffectOwner* owner = GetOwner();
  return owner && owner->GetTypeKey() == GetBrickTypeKey() && CEffect::OnAttach();
}

EffectOwnerState CBrickDataEffect::MakeOwnerState(const CBrick& brick) {
  EffectOwnerState state;
  state.scale = brick.GetBody().GetDrawScale();
  state.position = brick.GetPos();
  state.size = brick.GetSize();
  state.rotation = brick.GetBody().GetOrientation();
  state.color = brick.GetColor();
  state.lightCoefficient = brick.GetLightCoefficient();
  return state;
}

void CBrickDataEffect::Update() {
  CBrick* brick = Brick();
  if (!brick) return;
  // Two equal copies: the renderer edits one, the other shows what it touched. Exact float
  // comparison is enough, since a field left alone keeps the very same value. If the renderer
  // changes only position.Y, SetPos is the single setter called.
  EffectOwnerState state = MakeOwnerState(*brick);
  const EffectOwnerState before = state;
  // A brick's decoration never ends by itself: the renderer's answer is not used.
  m_Renderer->Update(state);
  // Only what changed goes back: a brick that physics moves keeps its own motion.
  if (state.rotation != before.rotation) brick->SetOrientation(state.rotation);
  if (state.color.GetPacked() != before.color.GetPacked()) brick->SetColor(state.color);
  if (state.position.X != before.position.X || state.position.Y != before.position.Y)
    brick->SetPos(state.position.X, state.position.Y);
  if (state.size.X != before.size.X || state.size.Y != before.size.Y) brick->SetSize(state.size);
}

void CBrickDataEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  if (const CBrick* brick = Brick()) m_Renderer->PreDraw1(renderer, MakeOwnerState(*brick), GetEmptyLightList());
}

void CBrickDataEffect::PostDraw1(wz::graphics::CRenderer* renderer) {
  if (const CBrick* brick = Brick()) m_Renderer->PostDraw1(renderer, MakeOwnerState(*brick), GetEmptyLightList());
}

void CBrickDataEffect::PreDraw0(wz::graphics::CRenderer* renderer) { m_Renderer->PreDraw0(renderer); }

void CBrickDataEffect::PostDraw0(wz::graphics::CRenderer* renderer) { m_Renderer->PostDraw0(renderer); }

CBrickPhasingEffect::CBrickPhasingEffect(const CBaseEffectDataPtrT& data, const std::wstring& name)
    : CBrickDataEffect(data, name) {}

// Colour is written on every update, and position, size and rotation changes of the renderer are
// dropped. The flag is also set or cleared each time, so a FlagIgnoreBalls raised elsewhere lasts
// only until the next update outside the phased part.
void CBrickPhasingEffect::Update() {
  CBrick* brick = Brick();
  if (!brick) return;
  EffectOwnerState state = MakeOwnerState(*brick);
  m_Renderer->Update(state);
  brick->SetColor(state.color);
  const auto* phasing = dynamic_cast<const CPhasingEffectRenderer*>(m_Renderer.get());
  if (phasing && phasing->IsPhased())
    brick->SetFlag(CBrick::FlagIgnoreBalls);
  else
    brick->ClearFlag(CBrick::FlagIgnoreBalls);
}

CGemBrickEffect::CGemBrickEffect(const CBaseEffectDataPtrT& data, const std::wstring& name)
    : CBrickDataEffect(data, name) {
  // The constants are read once per effect, here; later changes to the settings do not reach an
  // effect already made. Angles are kept in radians: 90 degrees becomes about 1.57075.
  const wz::core::CSettingsGroup& gems = wz::core::GetConstants().GetChild(L"gems");
  const wz::core::CSettingsGroup& speeds = gems.GetChild(L"speeds");
  const wz::core::CSettingsGroup& direction = gems.GetChild(L"direction");
  m_MinStartSpeed = ReadFloatAttribute(speeds, L"min_start_speed");
  m_MaxStartSpeed = ReadFloatAttribute(speeds, L"max_start_speed");
  m_Direction = ReadFloatAttribute(direction, L"direction") * kDegree;
  m_Spread = ReadFloatAttribute(direction, L"spread") * kDegree;
}

void CGemBrickEffect::OnOwnerEvent() {
  CBrick* brick = Brick();
  if (!brick) return;
  const wz::misc::Vector<float> scale = brick->GetBody().GetDrawScale();
  // The smaller of the two scales sizes the gem, so a brick stretched in one direction does not
  // enlarge it: scale (2, 1) with a def_size of 20 gives 20.
  const float k = std::min(scale.X, scale.Y);
  const float size = ReadFloatAttribute(wz::core::GetConstants().GetChild(L"gems").GetChild(L"sizes"), L"def_size") * k;
  std::wstring texture;
  const CBaseEffectDataPtrT data = m_Renderer->GetData();
  // Data of another kind than an image leaves the texture id empty.
  if (const auto* image = dynamic_cast<const CImageEffectData*>(data.get())) texture = image->GetTexture().GetImageId();
  CGemPtrT gem(new CGem(texture, size));
  // The draws come in the order speed, side, angle.
  const float speed = Draw() * (m_MaxStartSpeed - m_MinStartSpeed) + m_MinStartSpeed;
  // Starts at the upper edge of the spread; the last draw then takes off up to the whole spread.
  // With direction 60 and spread 20 degrees the gem leaves between 50 and 70, or, when the side
  // draw is at least 0.5, mirrored between 110 and 130.
  float angle = m_Direction + m_Spread / 2.0f;
  if (Draw() >= 0.5f) angle = 180.0f * kDegree - m_Direction + m_Spread / 2.0f;
  angle -= Draw() * m_Spread;
  const wz::misc::Vector<float> position = brick->GetPos();
  gem->SetPos(position.X, position.Y);
  gem->Restart(nullptr);
  gem->SetVelocity(speed * std::cos(angle), speed * std::sin(angle));
  // Only this call hands the gem over; without level services nothing here keeps it beyond the
  // local pointer.
  if (ILevelServices* services = ILevelServices::Of(brick->GetLevel())) services->AddGem(gem);
}

}  // namespace q5
