/*
 * Shifts its owner's drawing around a circle, with the phase taken from the timed effect's
 * remaining time. Load reads the settings, OnAttach picks a starting phase, and each draw pass
 * then applies the offset for the present time. A period above 0 is the condition for all of this,
 * and Load, OnAttach and GetOffset each test it.
 */
#include "game/effects/FloatObjectEffect.h"

#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Matrix.h"
#include "framework/core/Random.h"
#include "framework/core/SettingsGroup.h"
#include "framework/core/TimeManager.h"
#include "framework/core/Timer.h"
#include "framework/graphics/Renderer.h"
#include "game/effects/EffectsFactory.h"

namespace q5 {

namespace {

// Constructed during static initialisation, which ties the name to this class without a call from
// elsewhere.
const CEffectKindRegistrar<CFloatObjectEffect> g_FloatObjectEffectRegistrar(L"float_object_effect");

const wz::core::BadNumberReport& Report() {
  // Built on the first call and then shared, so the script log is fetched once, when a number is
  // first read, and not at program start.
  static const wz::core::BadNumberReport report{wz::core::GetScriptLog(),
                                                L"Effect \"%s\": \"%s\" is not a number: \"%s\""};
  return report;
}

wz::core::CTimer* BonusMainTimer() {
  wz::core::CTimeManager* time = wz::core::GetTimeManager();
  // The result is null when there is no time manager, and the constructor hands that on to the
  // base.
  return time ? time->GetTimer(L"bonus_main_timer") : nullptr;
}

}  // namespace

CFloatObjectEffect::CFloatObjectEffect(const std::wstring& name) : CTimerEffect(name, BonusMainTimer()) {}

CFloatObjectEffect::~CFloatObjectEffect() = default;

bool CFloatObjectEffect::Load(const wz::core::CSettingsGroup& group) {
  // An absent value leaves the member as it was, so an effect without a "period" keeps the initial
  // 0 and Load returns false.
  if (group.IsValue(L"period")) m_Period = wz::core::ReadCheckedInt(group, L"period", Report());
  if (group.IsValue(L"amplitude")) m_Amplitude = wz::core::ReadFiniteFloat(group, L"amplitude", Report());
  if (group.IsValue(L"clockwise")) m_Clockwise = group.GetBoolValue(L"clockwise");
  // The period is tested first, so the base does not load anything when it is 0 or less.
  return m_Period > 0 && CEffect::Load(group);
}

bool CFloatObjectEffect::OnAttach() {
  if (m_Period <= 0) return false;
  // The test above must come first, because a remainder by 0 is undefined. The phase is set before
  // the base's OnAttach so that the timer starts from it.
  SetRemainingTime(static_cast<float>(wz::misc::Rand() % m_Period));
  return CTimerEffect::OnAttach();
}

wz::misc::Vector<float> CFloatObjectEffect::GetOffset() const {
  if (m_Period <= 0) return wz::misc::Vector<float>(0.0f, 0.0f);
  const float sign = m_Clockwise ? 1.0f : -1.0f;
  const int t = static_cast<int>(GetRemainingTime());
  // With period 2000, remaining time 2500 and amplitude 10, the remainder is 500, a quarter turn:
  // phi is about 1.57 and the shift about (0, 10) when clockwise, or (0, -10) when not.
  const float phi = sign * static_cast<float>(t % m_Period) / static_cast<float>(m_Period) * 3.1415f * 2.0f;
  return wz::misc::Vector<float>(m_Amplitude * std::cos(phi), m_Amplitude * std::sin(phi));
}

void CFloatObjectEffect::PreDraw1(wz::graphics::CRenderer* renderer) {
  if (!renderer) return;
  const wz::misc::Vector<float> offset = GetOffset();
  renderer->ApplyMatrix(wz::misc::MatrixTranslation(offset.X, offset.Y));
}

void CFloatObjectEffect::PreDraw0(wz::graphics::CRenderer* renderer) { PreDraw1(renderer); }

}  // namespace q5
