#include "game/ui/WindowEffects.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppHelpers.h"
#include "framework/core/CheckedReaders.h"
#include "framework/core/Log.h"
#include "framework/core/Poly.h"
#include "framework/core/Rect.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Window.h"
#include "game/ui/AppTime.h"
#include "game/ui/ColorChangeEffect.h"
#include "game/ui/RemoveWidgetEffect.h"

namespace q5 {

using wz::gui::CBaseWidget;
using wz::misc::Vector;

namespace {

wz::core::BadNumberReport BadNumber() {
  return wz::core::BadNumberReport{wz::core::GetGuiLog(),
                                   L"gui_effect \"%s\": \"%s\" is not a number (\"%s\"), read as 0"};
}

// Beyond this a scale only pushes the window's corners towards the float range's end; a screen
// is a few thousand pixels wide.
constexpr float kMaxScale = 1000.0f;

float ClampScale(float v) { return v < -kMaxScale ? -kMaxScale : (v > kMaxScale ? kMaxScale : v); }

float ReadTime(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::core::ReadFiniteFloat(element, name, BadNumber());
}

wz::graphics::Color ReadColor(const wz::core::CSettingsGroup& element, const wchar_t* name) {
  return wz::graphics::Color::FromString(element.GetValue(name));
}

// Whether the widget, drawn next in the renderer's current state, hides the whole source
// rectangle: a window drawn opaque, blended normally, unclipped, moved and scaled (not turned) so
// that its rectangle covers the source rectangle, and that hides what is under it (asked last:
// a window smaller than the screen never has its picture's texels looked at). Looked at each
// frame, so that a window that changes shows its shade again in the frame it changes.
bool HidesScreen(const CBaseWidget& widget, wz::graphics::CRenderer& renderer) {
  const auto* window = dynamic_cast<const wz::gui::CWindow*>(&widget);
  if (!window) return false;
  const wz::graphics::CRenderStates& states = renderer.GetStates();
  if (states.GetColor().a < 255 || states.GetBlendMode() != wz::graphics::CRenderStates::BlendNormal ||
      states.HasClip())
    return false;
  const wz::misc::Matrix<float>& m = states.GetMatrix();
  if (m.m[1] != 0.0f || m.m[3] != 0.0f) return false;
  const Vector<float> a = wz::misc::TransformVector(Vector<float>(0.0f, 0.0f), m);
  const Vector<float> b = wz::misc::TransformVector(window->GetSize(), m);
  const Vector<int> source = renderer.GetSourceResolution();
  // A window placed by a non-finite transform hides nothing.
  if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y)) return false;
  return std::min(a.X, b.X) <= 0.0f && std::min(a.Y, b.Y) <= 0.0f &&
         std::max(a.X, b.X) >= static_cast<float>(source.X) && std::max(a.Y, b.Y) >= static_cast<float>(source.Y) &&
         window->HidesWhatIsUnder();
}

}  // namespace

const wz::core::CSettingsGroup* FindGuiEffect(const std::wstring& id) {
  return wz::core::GetEffectsSettings().GetChildByAttributeRef(L"gui_effect", L"id", id, true);
}

void FillScreen(wz::graphics::CRenderer& renderer, const wz::graphics::Color& color) {
  const wz::misc::Matrix<float> undo = wz::misc::MatrixInvert(renderer.GetMatrix());
  if (!undo.IsFinite()) return;
  renderer.PushState();
  renderer.ApplyMatrix(undo);
  const Vector<int> source = renderer.GetSourceResolution();
  renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0.0f, 0.0f, static_cast<float>(source.X),
                                                                           static_cast<float>(source.Y))),
                             color);
  renderer.PopState();
}

// ---- scaling ------------------------------------------------------------------------------------

CWindowShowHideBaseEffect::CWindowShowHideBaseEffect(const std::wstring& id) {
  const wz::core::CSettingsGroup* element = FindGuiEffect(id);
  if (!element) return;
  for (auto [name, scale] : {std::pair{L"begin_scale", &m_BeginScale}, std::pair{L"end_scale", &m_EndScale}}) {
    if (!element->IsValue(name)) continue;
    const Vector<float> read = wz::core::ReadFiniteVector(*element, name, BadNumber());
    *scale = Vector<float>(ClampScale(read.X), ClampScale(read.Y));
  }
  if (element->IsValue(L"time")) m_Time = ReadTime(*element, L"time");
  if (element->IsValue(L"shift_time")) m_Start = ReadTime(*element, L"shift_time");
}

void CWindowShowHideBaseEffect::InitWidget(CBaseWidget& widget) {
  CEffect::InitWidget(widget);
  m_StartMatrix = widget.GetRotation();
  m_Start += GetAppTime();
  m_StartSize = widget.GetSize();
  m_StartOffset = widget.GetOffset();
  // No input while it animates. Not for the application's main window (a window without a parent
  // window): the application neither updates nor draws a disabled main window, so its effect
  // would never run on and the window would never be enabled again or seen.
  const auto* window = dynamic_cast<const wz::gui::CBaseWindow*>(&widget);
  if (!window || window->GetParentWindow()) widget.AddFlags(CBaseWidget::FlagDisabled);
}

// The widget scaled about the centre it had when the effect began.
void CWindowShowHideBaseEffect::Place(CBaseWidget& widget, const Vector<float>& scale) const {
  widget.SetOffset((1.0f - scale.X) * m_StartSize.X / 2.0f + m_StartOffset.X,
                   (1.0f - scale.Y) * m_StartSize.Y / 2.0f + m_StartOffset.Y);
  widget.SetRotation(m_StartMatrix * wz::misc::MatrixScale(scale.X, scale.Y));
}

void CWindowShowHideBaseEffect::UpdateWidget(CBaseWidget& widget) {
  CEffect::UpdateWidget(widget);
  const float now = GetAppTime();
  if (now >= m_Start + m_Time) {
    Place(widget, m_EndScale);
    widget.RemFlags(CBaseWidget::FlagDisabled);
    SetDead(true);
  } else if (m_Time != 0.0f && now >= m_Start) {
    const float k = (now - m_Start) / m_Time;
    Place(widget, Vector<float>(m_BeginScale.X + (m_EndScale.X - m_BeginScale.X) * k,
                                m_BeginScale.Y + (m_EndScale.Y - m_BeginScale.Y) * k));
  }
}

// ---- show and hide ------------------------------------------------------------------------------

void CWindowShowEffect::InitWidget(CBaseWidget& widget) {
  CWindowShowHideBaseEffect::InitWidget(widget);
  const wz::core::CSettingsGroup* shadow = FindGuiEffect(L"shadow_window_effect");
  const wz::core::CSettingsGroup* show = FindGuiEffect(L"show_window_effect");
  if (!shadow || !show) return;
  const float time = ReadTime(*show, L"time");
  const float shift = ReadTime(*show, L"shift_time");
  widget.AddEffect(wz::gui::CEffectPtrT(new CWindowChangeShadowEffect(
      ReadColor(*shadow, L"no_shadow_color"), ReadColor(*shadow, L"shadow_color"), time, shift, 1)));
  const wz::graphics::Color own = widget.GetColor();
  widget.SetColor(ReadColor(*show, L"begin_color"));
  widget.AddEffect(wz::gui::CEffectPtrT(new CColorChangeEffect(own, time, shift)));
}

void CWindowHideEffect::InitWidget(CBaseWidget& widget) {
  CWindowShowHideBaseEffect::InitWidget(widget);
  for (const wz::gui::CEffectPtrT& effect : widget.GetEffects())
    if (dynamic_cast<CWindowShadowEffect*>(effect.get())) effect->SetDead(true);
  widget.RemFlags(CBaseWidget::FlagDead);
  auto* window = dynamic_cast<wz::gui::CBaseWindow*>(&widget);
  if (!window || !window->GetParentWindow()) return;
  wz::gui::CBaseWindow* parent = window->GetParentWindow();
  const wz::gui::CWidgetPtrT proxy(new CDrawWindowWidget(wz::gui::CBaseWindowPtrT(window)));
  parent->AddWidget(proxy);

  const wz::core::CSettingsGroup* shadow = FindGuiEffect(L"shadow_window_effect");
  const wz::core::CSettingsGroup* hide = FindGuiEffect(L"hide_window_effect");
  const float time = hide ? ReadTime(*hide, L"time") : 0.0f;
  const float shift = hide ? ReadTime(*hide, L"shift_time") : 0.0f;
  if (!shadow || !hide) {
    // Without its parameters the proxy still goes, after the hide's time when it has one: it
    // would otherwise draw the closed window for ever.
    proxy->AddEffect(wz::gui::CEffectPtrT(new CRemoveWidgetEffect(time + shift)));
    return;
  }
  proxy->AddEffect(wz::gui::CEffectPtrT(new CWindowChangeShadowEffect(
      ReadColor(*shadow, L"shadow_color"), ReadColor(*shadow, L"no_shadow_color"), time, shift, 0)));
  proxy->AddEffect(wz::gui::CEffectPtrT(new CWindowShowHideBaseEffect(L"hide_window_effect")));
  proxy->AddEffect(wz::gui::CEffectPtrT(new CRemoveWidgetEffect(time + shift)));
  proxy->AddEffect(wz::gui::CEffectPtrT(new CColorChangeEffect(ReadColor(*hide, L"end_color"), time, shift)));
}

void CWindowHideEffect::UpdateWidget(CBaseWidget& widget) {
  CWindowShowHideBaseEffect::UpdateWidget(widget);
  SetDead(true);
}

// ---- shadows ------------------------------------------------------------------------------------

CWindowChangeShadowEffect::CWindowChangeShadowEffect(const wz::graphics::Color& from, const wz::graphics::Color& to,
                                                     float duration, float delay, int chain)
    : m_From(from), m_To(to), m_Start(delay), m_Duration(duration), m_Chain(chain) {}

void CWindowChangeShadowEffect::InitWidget(CBaseWidget& widget) {
  CEffect::InitWidget(widget);
  m_Start += GetAppTime();
}

void CWindowChangeShadowEffect::UpdateWidget(CBaseWidget& widget) {
  CEffect::UpdateWidget(widget);
  if (GetAppTime() < m_Start + m_Duration) return;
  SetDead(true);
  if (m_Chain) widget.AddEffect(wz::gui::CEffectPtrT(new CWindowShadowEffect()));
}

void CWindowChangeShadowEffect::PreDrawWidget(CBaseWidget& widget, wz::graphics::CRenderer& renderer) {
  CEffect::PreDrawWidget(widget, renderer);
  const float now = GetAppTime();
  if (IsDead() || m_Duration == 0.0f || now < m_Start) return;
  const float t = now < m_Start + m_Duration ? now : m_Start + m_Duration;
  FillScreen(renderer, BlendColor(m_From, m_To, (t - m_Start) / m_Duration));
}

CWindowShadowEffect::CWindowShadowEffect() {
  const wz::core::CSettingsGroup* element = FindGuiEffect(L"shadow_window_effect");
  m_Color = element ? ReadColor(*element, L"shadow_color") : wz::graphics::Color(0, 0, 0, 0);
}

void CWindowShadowEffect::PreDrawWidget(CBaseWidget& widget, wz::graphics::CRenderer& renderer) {
  CEffect::PreDrawWidget(widget, renderer);
  // Under a window that hides the whole screen the shade would never show.
  if (!IsDead() && !HidesScreen(widget, renderer)) FillScreen(renderer, m_Color);
}

// ---- the proxy ----------------------------------------------------------------------------------

CDrawWindowWidget::CDrawWindowWidget(const wz::gui::CBaseWindowPtrT& window)
    : CWidget(std::wstring(), 0, 0), m_Window(window) {
  if (!window) return;
  SetOffset(window->GetOffset().X, window->GetOffset().Y);
  SetSize(window->GetSize().X, window->GetSize().Y);
  window->SetOffset(0.0f, 0.0f);
  if (wz::gui::CBaseWindow* parent = window->GetParentWindow()) parent->AddWidget(wz::gui::CWidgetPtrT(this));
}

CDrawWindowWidget::~CDrawWindowWidget() = default;

void CDrawWindowWidget::DoDraw(wz::graphics::CRenderer& renderer) {
  CWidget::DoDraw(renderer);
  if (const wz::gui::CBaseWindowPtrT window = m_Window) window->Draw(renderer);
}

}  // namespace q5
