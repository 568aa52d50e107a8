/*
 * Runs a bonus capsule from its appearance until it is caught or leaves the level at the bottom. A
 * capsule either drops at a given speed or is launched, in which case Update adds gravity and
 * bounces it off the sides and the top. Catching takes two steps: OnCaughtByBoard marks the
 * capsule and gives the burst, texts and sound, and the next Update adds the score, calls the Lua
 * function and marks it dead. Level access goes through ILevelServices, which may be null.
 */
#include "game/objects/Bonus.h"

#include <algorithm>
#include <cmath>

#include "framework/base/TextConv.h"
#include "framework/core/AppHelpers.h"
#include "framework/core/Random.h"
#include "framework/core/Settings.h"
#include "framework/core/StringTable.h"
#include "framework/core/Timer.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "game/data/Player.h"
#include "game/effects/EffectReaders.h"
#include "game/level/AnimationXml.h"
#include "game/level/PositionalSound.h"
#include "game/objects/FloatTextEffect.h"
#include "game/objects/LevelServices.h"
#include "game/ui/BubbleHelpWindow.h"
#include "game/ui/InfoPanel.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

using wz::misc::Matrix;
using wz::misc::Vector;

namespace q5 {

namespace {

// Degrees to radians for the throw's direction and spread: 3.1415 / 180, with the rounded pi
// the game's angles use everywhere else.
constexpr float kDegree = 0.017452778f;
constexpr float kDefaultDiameter = 45.0f;
// From this stage on, outside the editor, a caught capsule still scores, but its function runs
// only for the ids accepted by IsAlwaysApplied.
constexpr int kEndingStage = 3;

const wz::core::CSettingsGroup& BonusConstants() { return wz::core::GetConstants().GetChild(L"bonus"); }

wz::core::CTimer* GroupTimer(const wchar_t* name) {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  return time ? time->GetTimer(name) : nullptr;
}

// An effect element of "Effects" by id; null for an empty id or none.
const wz::core::CSettingsGroup* FindEffectElement(const std::wstring& id) {
  if (id.empty()) return nullptr;
  return wz::core::GetEffectsSettings().GetChildByAttributeRef(L"effect", L"id", id);
}

// Centres the image on the origin: its picture is drawn around (0, 0).
void Centre(wz::graphics::CImage& image) {
  // Uses the image's present size, so it has to run after the texture is set.
  const wz::misc::Rect<float>& rect = image.GetRect();
  image.SetTransformationMatrix(wz::misc::MatrixTranslation(-rect.Width / 2.0f, -rect.Height / 2.0f));
}

bool IsAlwaysApplied(const std::wstring& id) { return id == L"extra_life" || id == L"extra_points"; }

}  // namespace

const wz::core::CSettingsGroup* FindBonusEntry(const std::wstring& id) {
  return wz::core::GetAppSettings().GetChild(L"Bonuses").GetChildByAttributeRef(L"bonus", L"id", id);
}

const wz::core::CSettingsGroup* FindBonusIconTemplate(const std::wstring& id) {
  return wz::core::GetGuiTemplates().GetChildByAttributeRef(L"bonus_icon_template", L"id", id);
}

CBonus::CBonus(CLevel* level) : CLevelObject(level), m_Body(this), m_Trail(new CCompositeParticleSystem()) {
  if (wz::core::CTimer* game = GroupTimer(L"game")) m_Timer = game->AttachTimer(L"");
  m_Light = MakeBallLight();
  // A second view of the object in m_Light. LoadEntry uses it without a null check, so
  // MakeBallLight has to return something that implements IBallLight.
  m_LightControl = dynamic_cast<IBallLight*>(m_Light.get());
  SetLayer(300);
  // A capsule without entry has the size of one without back image.
  m_Body.SetSphere(kDefaultDiameter);
  m_Body.SetGroup(6);
  m_Body.RaiseFlag(CPhysicsBody::FlagUndamped);
}

CBonus::CBonus(CLevel* level, const std::wstring& id, const Vector<float>& position, float fallSpeed, bool launched)
    : CBonus(level) {
  m_Id = id;
  m_Launched = launched;
  const wz::core::CSettingsGroup* entry = FindBonusEntry(id);
  if (entry) {
    LoadEntry(*entry);
  } else {
    // An unknown id gives a capsule that is dead from the start: Update returns at once and
    // OnCaughtByBoard ignores it.
    SetDead(true);
  }
  SetPos(position.X, position.Y);
  if (launched) {
    Launch();
  } else {
    // A fall speed from outside that is not finite would put NaN into the scene.
    m_Body.SetVelocity(0.0f, std::isfinite(fallSpeed) ? fallSpeed : 0.0f);
  }
}

CBonus::~CBonus() {
  if (GetLevel() && m_Light) m_Light->SetDead(true);
}

void CBonus::LoadEntry(const wz::core::CSettingsGroup& entry) {
  if (entry.IsValue(L"script")) m_Script = entry.GetValue(L"script");
  m_Image.SetTexture(entry.GetValue(L"image"), true);
  m_GlareImage.SetTexture(BonusConstants().GetValue(L"glare_image"), true);
  Centre(m_GlareImage);
  std::wstring trailId;
  std::wstring backId;
  if (const wz::core::CSettingsGroup* icon = FindBonusIconTemplate(entry.GetValue(L"icon_template"))) {
    trailId = icon->GetValue(L"trail_particle_system");
    backId = icon->GetValue(L"bonus_back_image");
    // Only the element is kept here; the burst is built from it when the capsule is caught.
    m_ApplyEffect = FindEffectElement(icon->GetValue(L"apply_particle_system"));
    m_LightControl->SetBallLightColor(wz::graphics::Color::FromString(icon->GetValue(L"light_effect_color")));
    const float inner = ReadFloatAttribute(*icon, L"inner_circle");
    const float outer = ReadFloatAttribute(*icon, L"out_circle");
    // The outer radius is never below the inner one: 80 and 60 become 80 and 80.
    m_LightControl->SetBallLightRadii(inner, std::max(inner, outer));
  }
  m_BackImage.SetTexture(backId, true);
  float diameter = m_BackImage.GetRect().Width;
  // Written as a negated comparison so that NaN also falls back to the default, as does a missing
  // back image with width 0.
  if (!(diameter >= 0.0001f)) diameter = kDefaultDiameter;
  m_Body.SetSphere(diameter);
  Centre(m_Image);
  Centre(m_BackImage);
  if (const wz::core::CSettingsGroup* trail = FindEffectElement(trailId)) m_Trail->Load(*trail);
  m_Trail->AttachTimers(GroupTimer(L"visual_effects_timer"));
}

void CBonus::Launch() {
  const wz::core::CSettingsGroup& constants = BonusConstants();
  m_MinStartSpeed = ReadFloatAttribute(constants.GetChild(L"speeds"), L"min_start_speed");
  m_MaxStartSpeed = ReadFloatAttribute(constants.GetChild(L"speeds"), L"max_start_speed");
  m_Direction = ReadFloatAttribute(constants.GetChild(L"direction"), L"direction") * kDegree;
  m_Spread = ReadFloatAttribute(constants.GetChild(L"direction"), L"spread") * kDegree;
  m_Gravity = ReadFloatAttribute(constants.GetChild(L"accelerations"), L"grav_force");
  const float r1 = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  const float r2 = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  const float r3 = static_cast<float>(wz::misc::Rand()) / static_cast<float>(wz::misc::kRandMax);
  const float speed = r1 * (m_MaxStartSpeed - m_MinStartSpeed) + m_MinStartSpeed;
  // The second half of the draws mirrors the direction about the vertical.
  const float base = r2 < 0.5f ? m_Direction : 180.0f * kDegree - m_Direction;
  // r3 spreads the angle evenly over half the spread on either side of the base. Y grows
  // downwards, so a direction of -60 with spread 20 throws up to the right between -70 and -50
  // degrees, and its mirror, 240, up to the left.
  const float angle = base + m_Spread / 2.0f - r3 * m_Spread;
  float vx = std::cos(angle) * speed;
  float vy = std::sin(angle) * speed;
  // Finite constants can still overflow the product.
  if (!std::isfinite(vx) || !std::isfinite(vy)) vx = vy = 0.0f;
  m_Body.SetVelocity(vx, vy);
}

const char* CBonus::GetTypeKey() const { return GetBonusTypeKey(); }

// The body alone holds the position, so what is drawn and what physics moves cannot drift apart.
Vector<float> CBonus::GetPos() const { return m_Body.GetPosition(); }

void CBonus::SetPos(float x, float y) { m_Body.SetPosition(x, y, false); }

// Width and height are maximised separately, so images of 40 x 60 and 50 x 30 give 50 x 60, a size
// none of them needs to have.
Vector<float> CBonus::GetImageSize() const {
  Vector<int> size;
  for (const wz::graphics::CImage* image : {&m_Image, &m_BackImage, &m_GlareImage}) {
    const Vector<int> s = image->GetTextureSize();
    size.X = std::max(size.X, s.X);
    size.Y = std::max(size.Y, s.Y);
  }
  return Vector<float>(static_cast<float>(size.X), static_cast<float>(size.Y));
}

// Walks the ids in map order, taking each chance off r until nothing is left. With chances 30, 50
// and 20, an r of 45 drops to 15 and then to -35, which picks the second. If the chances add up to
// less than r, the last id is returned.
std::wstring CBonus::DrawFromTable(const std::map<std::wstring, float>& table, float r) {
  if (table.empty()) return std::wstring();
  for (const auto& [id, chance] : table) {
    r -= chance;
    if (r <= 0.0f) return id;
  }
  return table.rbegin()->first;
}

void CBonus::OnAddedToLevel() {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  if (m_Id != L"random_bonus") return;
  const std::map<std::wstring, float>& table = services->GetRandomBonusTable();
  // An empty table was reported when the level started; the bonus keeps its id.
  if (table.empty()) return;
  // The draw runs from 0 to 99.99 in steps of 0.01, so the table's chances act as percentages.
  m_Id = DrawFromTable(table, static_cast<float>(wz::misc::Rand() % 10000) / 100.0f);
  // The table may list "random_bonus" itself; the capsule then keeps the script it was loaded
  // with.
  if (m_Id == L"random_bonus") return;
  // The capsule keeps the look of "random_bonus"; only the applied function changes.
  const wz::core::CSettingsGroup* entry = FindBonusEntry(m_Id);
  if (entry && entry->IsValue(L"script")) m_Script = entry->GetValue(L"script");
}

void CBonus::OnCaughtByBoard(CBoard* /*board*/) {
  // A further contact before the next Update is ignored, so one capsule cannot give its burst,
  // sound and score twice.
  if (IsDead() || m_Caught) return;
  m_Caught = true;
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (services && m_ApplyEffect) {
    CCompositeParticleSystemPtrT burst(new CCompositeParticleSystem());
    burst->Load(*m_ApplyEffect);
    burst->AttachTimers(GroupTimer(L"game"));
    burst->SetLayer(GetLayer());
    burst->SetPosition(GetPos());
    services->AddParticleSystem(burst);
  }
  const wz::core::CSettingsGroup* entry = FindBonusEntry(m_Id);
  // The empty group stands in for a missing entry, so the reads below need no null checks.
  const wz::core::CSettingsGroup& shown = entry ? *entry : wz::core::CSettingsGroup::GetEmptyGroup();
  const wz::core::CSettingsGroup* icon = FindBonusIconTemplate(shown.GetValue(L"icon_template"));
  const std::wstring panelText = shown.GetValue(L"bonus_name") + L"\n+" + BonusConstants().GetValue(L"score");
  if (icon && icon->IsValue(L"text_color")) {
    // The coloured variant is given text already resolved from the string ids, while Show below is
    // handed the ids themselves.
    CInfoPanel::ShowWithColor(wz::misc::CStringTable::Instance().FormatByStringsID(panelText),
                              wz::graphics::Color::FromString(icon->GetValue(L"text_color")));
  } else {
    CInfoPanel::Show(panelText);
  }
  CPositionalSound::Instance().PlayAt(shown.GetValue(L"sound"), GetPos());
  if (m_Id == L"random_bonus") return;
  // The exact opposite of the `applies` test in Update: the floating name appears only when the
  // bonus takes effect. Change both together.
  if (services && !services->IsEditorMode() && services->GetCurrentStage() >= kEndingStage && !IsAlwaysApplied(m_Id))
    return;
  if (!services) return;
  const wz::graphics::Color colour =
      icon ? wz::graphics::Color::FromString(icon->GetValue(L"text_effect_color")) : wz::graphics::Color(255, 255, 255, 255);
  ShowFloatText(*services, shown.GetValue(L"bonus_name"), GetPos(), colour);
}

void CBonus::Update() {
  // Applied (or lost) already: the level sweeps it out.
  if (IsDead()) return;
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (m_Caught) {
    if (services) {
      CPlayer& player = services->GetPlayer();
      // The score is added before the script runs and whatever the stage, so the script already
      // sees the new total.
      player.SetScore(SaturatingAdd(player.GetScore(), ReadIntAttribute(BonusConstants(), L"score")));
      const bool applies =
          services->IsEditorMode() || services->GetCurrentStage() < kEndingStage || IsAlwaysApplied(m_Id);
      if (applies && !m_Script.empty()) {
        if (wz::lua::CLua* host = wz::lua::CLua::GetLua(L"main")) {
          const std::string function = wz::misc::WideToAnsi(m_Script);
          // By now m_Id holds the id drawn in OnAddedToLevel, so the function receives the actual
          // bonus rather than "random_bonus".
          const std::string id = wz::misc::WideToAnsi(m_Id);
          sbind::CallLuaFunction(*host, function.c_str(), id.c_str());
        }
      }
    }
    SetDead(true);
    return;
  }
  const Vector<float> size = m_Body.GetSize();
  if (m_Launched) {
    const wz::core::CTimer* timer = m_Timer.Get();
    const float dt = timer ? timer->GetFrameDelta() : 0.0f;
    // Gravity is scaled by the frame time in seconds: a force of 500 over a 20 ms frame gives an
    // impulse of 10 downwards.
    m_Body.AddImpulseAtPos(Vector<float>(0.0f, m_Gravity * dt / 1000.0f), m_Body.GetPosition());
    const float width = services ? services->GetRect().Width : 0.0f;
    Vector<float> p = GetPos();
    // The centre is first put back to half a diameter from the wall, 22.5 for a size of 45, and
    // then the sideways speed is reversed. Left beyond the wall, the capsule could be reversed
    // again on the next frame and stick there.
    if (p.X <= size.X / 2.0f) {
      SetPos(size.X / 2.0f, p.Y);
      const Vector<float> v = m_Body.GetVelocity();
      m_Body.SetVelocity(-v.X, v.Y);
    }
    p = GetPos();
    // Without level services the width is 0 and nearly any position would count as beyond the
    // right wall, hence the extra check.
    if (services && p.X >= width - size.X / 2.0f) {
      SetPos(width - size.X / 2.0f, p.Y);
      const Vector<float> v = m_Body.GetVelocity();
      m_Body.SetVelocity(-v.X, v.Y);
    }
    p = GetPos();
    // Only the top bounces; the bottom stays open so that a missed capsule can fall out.
    if (p.Y <= size.Y / 2.0f) {
      SetPos(p.X, size.Y / 2.0f);
      const Vector<float> v = m_Body.GetVelocity();
      m_Body.SetVelocity(v.X, -v.Y);
    }
    // A positive Y speed means the capsule is coming down, so the help waits until the rise is
    // over.
    if (!m_HelpTried && m_Body.GetVelocity().Y > 0.0f) OfferBubbleHelp();
  }
  const Vector<float> position = GetPos();
  if (services) {
    // The light joins the level with the capsule's first frame there, where it is placed.
    if (!m_LightAdded) {
      m_LightAdded = true;
      services->AddLight(m_Light);
    }
    const wz::misc::Rect<float>& rect = services->GetRect();
    // The capsule is lost once its upper edge has passed the bottom: with the bottom at 768 and a
    // size of 45, at a centre of 790.5.
    if (position.Y >= rect.Y + rect.Height + size.Y / 2.0f) {
      SetDead(true);
      return;
    }
  }
  m_Light->SetPosPair(position);
  m_Trail->SetPosition(position);
  m_Trail->Update();
}

void CBonus::OfferBubbleHelp() {
  // Set before the id is checked, so there is one attempt per capsule whatever comes of it.
  m_HelpTried = true;
  if (m_Id.empty()) return;
  ShowBonusBubbleHelp(m_Id, GetPos(), GetImageSize());
}

void CBonus::Draw(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  // Rendered before the translation is applied, because the trail was already placed in level
  // coordinates and would otherwise be shifted twice.
  m_Trail->Render(renderer);
  const Vector<float> p = GetPos();
  renderer->PushState();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(p.X, p.Y));
  m_BackImage.Draw(renderer);
  m_Image.Draw(renderer);
  renderer->SetBlendMode(wz::graphics::CRenderer::BlendAdditive);
  m_GlareImage.Draw(renderer);
  renderer->PopState();
}

void CBonus::DrawShadow(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const Vector<float> p = GetPos();
  const Matrix<float> m = wz::misc::MatrixTranslation(p.X, p.Y);
  renderer->PushState();
  renderer->ApplyMatrix(m);
  // The matrix is passed along as well as applied to the renderer. The additive glare casts no
  // shadow.
  DrawImageShadow(renderer, m_BackImage, m);
  DrawImageShadow(renderer, m_Image, m);
  renderer->PopState();
}

void CBonus::OnRemove() {
  ILevelServices* services = ILevelServices::Of(GetLevel());
  if (!services) return;
  // Its light leaves the level with it, also while something still holds the bonus.
  m_Light->SetDead(true);
  // A copy of the trail that emits nothing new stays in the level, so particles already in flight
  // can finish after the capsule is gone.
  CCompositeParticleSystemPtrT copy(new CCompositeParticleSystem(*m_Trail));
  copy->PauseEmission(true);
  copy->HideStaticSystems(true);
  copy->SetLayer(GetLayer());
  services->AddParticleSystem(copy);
}

}  // namespace q5
