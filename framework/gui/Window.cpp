/*
 * Runs a window whose look comes from a template and whose behaviour a script may take over. Load
 * reads the look, builds the background and the tool-tip label, and then lets the base window read
 * the rest. An input event goes either to a Lua hook or to the base handler, and the drag code
 * sits before or after that choice. Drawing and updating call the hook and then the base as well.
 * The Super methods give a hook the way back to the base behaviour.
 */
#include "framework/gui/Window.h"

#include <algorithm>

#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/Renderer.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "framework/gui/Effect.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/LuaHook.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/WidgetReaders.h"
#include "script/Lua.h"
#include "script/sbind/CallLua.h"

namespace wz::gui {

using wz::misc::Vector;

namespace {

constexpr unsigned kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// Whether every texel the texture shows is opaque: a surface without alpha is; another one's
// texels are read (from its buffer, or read back for the look and let go again).
bool OpaqueTexels(const wz::graphics::CTexture& texture) {
  // Without this test a texture with no tiles would pass the loop and count as opaque.
  if (texture.GetTiles().empty()) return false;
  for (const wz::graphics::TextureTile& tile : texture.GetTiles()) {
    wz::graphics::CSurface* surface = tile.surface;
    if (!surface) return false;
    if (surface->GetFormat() == wz::graphics::CSurface::PF_X8R8G8B8) continue;
    // Only a buffer created here is dropped again below; one the surface already held has to stay.
    const bool held = surface->GetBuffer() != nullptr;
    if (!held) {
      surface->CreateBuffer();
      surface->LoadBuffer();
    }
    const std::uint32_t* buffer = surface->GetBuffer();
    const int width = surface->GetWidth();
    // The loops index the buffer directly, so the tile must lie wholly within the surface. A
    // missing buffer or a tile over the edge counts as not opaque.
    bool opaque = buffer && tile.x >= 0 && tile.y >= 0 && tile.x + tile.width <= width &&
                  tile.y + tile.height <= surface->GetHeight();
    for (int y = 0; opaque && y < tile.height; ++y) {
      // Rows lie a full surface width apart, not a tile width: on a surface 256 wide, a tile at
      // (16, 32) starts at texel 32 * 256 + 16 = 8208.
      const std::uint32_t* row = buffer + static_cast<std::size_t>(tile.y + y) * static_cast<std::size_t>(width) + tile.x;
      for (int x = 0; x < tile.width; ++x)
        if ((row[x] >> 24) != 0xFF) {
          // The break leaves only this row; the cleared flag ends the outer loop.
          opaque = false;
          break;
        }
    }
    if (!held) surface->DropBuffer();
    if (!opaque) return false;
  }
  return true;
}

// Whether every effect on the widget draws only under it.
bool OnlyEffectsUnder(const CBaseWidget& widget) {
  const std::vector<CEffectPtrT>& effects = widget.GetEffects();
  // A widget without effects passes, since all_of is true for an empty list.
  return std::all_of(effects.begin(), effects.end(),
                     [](const CEffectPtrT& effect) { return effect->DrawsOnlyUnderWidget(); });
}

}  // namespace

CWindow::CWindow() : CBaseWindow(std::wstring()) {}

CWindow::CWindow(const wz::graphics::CImage& image, const std::wstring& id) : CBaseWindow(id) {
  m_Background = new CImageWidget(image, std::wstring(), 0, 0);
  AttachBackground();
}

CWindow::~CWindow() = default;

// Needs m_Background to be set. The window takes its size from the picture before the background
// becomes a child, so that resizing does not reach the background through its anchors.
void CWindow::AttachBackground() {
  const Vector<float> size = m_Background->GetSize();
  SetSize(size.X, size.Y);
  // Uses the size the window ended up with, not the one asked for, so that the two match as
  // HidesWhatIsUnder requires.
  m_Background->SetSize(m_Size.X, m_Size.Y);
  m_Background->SetAnchors(kAllAnchors);
  wz::graphics::CImage& picture = m_Background->GetImage();
  picture.SetFlags(picture.GetFlags() | wz::graphics::CImage::FlagBoxImage | wz::graphics::CImage::FlagIntDest);
  AddWidget(m_Background);
}

// The cheap tests come first, and texels are read only when all of them pass. A false answer is
// the cautious one: it claims nothing about what lies under the window.
bool CWindow::HidesWhatIsUnder() const {
  if ((GetFlags() & FlagHidden) || !OnlyEffectsUnder(*this) || !GetRotation().IsIdentity() || GetColor().a < 255 ||
      !m_Background)
    return false;
  const CImageWidget& background = *m_Background;
  // The background must start at (0, 0) and have exactly the window's size, or a strip along an
  // edge could show what is under it.
  if ((background.GetFlags() & FlagHidden) || !OnlyEffectsUnder(background) || !background.GetRotation().IsIdentity() ||
      background.GetColor().a < 255 ||
      background.GetImage().GetColor().a < 255 || background.GetOffset() != Vector<float>() ||
      background.GetSize() != GetSize())
    return false;
  const wz::graphics::CTexture* texture = background.GetImage().GetShownTexture();
  if (!texture) return false;
  // The answer is kept with the texture's pointer, so texels are read again only when the
  // background shows another texture.
  if (texture != m_CheckedTexture) {
    m_CheckedTexture = texture;
    m_OpaqueTexture = OpaqueTexels(*texture);
  }
  return m_OpaqueTexture;
}

Vector<float> CWindow::GetPreferredSize() const {
  if (!m_Background || !m_Background->GetImage().GetTexture()) return Vector<float>(0.0f, 0.0f);
  return Vector<float>(m_Background->GetImage().GetTextureSize());
}

// ---- Lua hooks ----------------------------------------------------------------------------------

template <class... A>
bool CWindow::CallBoolHook(const char* hook, A... args) {
  // The last fixed argument puts the window ahead of the event's own arguments. Hook names start
  // with a dot because they are appended to the table name: "Dialogs.Main" and ".OnChar" give
  // "Dialogs.Main.OnChar".
  return CallLuaHook<bool>(*m_Lua, this, m_LuaTable, hook, this, args...);
}

template <class... A>
void CWindow::CallHook(const char* hook, A... args) {
  CallLuaHook(*m_Lua, this, m_LuaTable, hook, this, args...);
}

// The hook table takes precedence over the action script. With neither, the action ends here; the
// base handler is reached only through SuperOnChildAction.
void CWindow::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (HooksActive()) {
    CallHook(".OnChildAction", action, sender);
  } else if (m_Lua && !m_ActionScript.empty()) {
    // Holds a reference for the length of the call, since the script may release the last other
    // one to this window.
    CWindowPtrT self(this);
    sbind::CallLuaFunction(*m_Lua, m_ActionScript.c_str(), this, action, sender);
  }
}

bool CWindow::OnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  if (!HooksActive()) return CBaseWindow::OnChar(ch, keyFlags, keyData, broadcast);
  // The script gets the character as a one-character narrow string; the local keeps that text
  // alive until the hook returns.
  const std::string text = wz::misc::WideToAnsi(std::wstring(1, ch));
  return CallBoolHook(".OnChar", text.c_str(), keyFlags, keyData, broadcast);
}

bool CWindow::OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  if (!HooksActive()) return CBaseWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
  return CallBoolHook(".OnKeyDown", key, keyFlags, keyData, broadcast);
}

bool CWindow::OnKeyUp(int key, int keyFlags, int keyData, bool broadcast) {
  if (!HooksActive()) return CBaseWindow::OnKeyUp(key, keyFlags, keyData, broadcast);
  return CallBoolHook(".OnKeyUp", key, keyFlags, keyData, broadcast);
}

bool CWindow::OnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (m_Dragging) {
    // Both points are relative to the window, so their difference is how far it must move to bring
    // the grabbed point back under the mouse: grabbed at (10, 5) and now at (14, 5), it moves 4 to
    // the right.
    const Vector<float> move = Vector<float>(pos) - m_DragPoint;
    const Vector<float> screen = GetAbsPos(true);
    Vector<float> target = screen + move;
    IGuiHost* host = GetGuiHost();
    // Without a host or renderer the screen size is unknown, and the move is not limited.
    if (const wz::graphics::CRenderer* renderer = host ? host->GetRenderer() : nullptr) {
      const Vector<int> resolution = renderer->GetSourceResolution();
      // The furthest top left corner that keeps the whole window visible: 1024 across with a
      // window 300 wide gives 724.
      const Vector<float> highest(static_cast<float>(resolution.X - static_cast<int>(m_Size.X)),
                                  static_cast<float>(resolution.Y - static_cast<int>(m_Size.Y)));
      // A window larger than the screen keeps its top left corner on it.
      target.X = std::max(std::min(target.X, highest.X), 0.0f);
      target.Y = std::max(std::min(target.Y, highest.Y), 0.0f);
    }
    // The limits apply in screen coordinates but the offset counts from the owner, so only the
    // permitted difference is added to it.
    const Vector<float> clamped = target - screen;
    SetOffset(m_Offset.X + clamped.X, m_Offset.Y + clamped.Y);
    return true;
  }
  if (!HooksActive()) return CBaseWindow::OnMouseMove(pos, keyFlags, broadcast);
  return CallBoolHook(".OnMouseMove", pos, keyFlags, broadcast);
}

bool CWindow::OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // The hook or the base handler sees the press first, so a press that a child handles never
  // starts a drag.
  const bool handled = HooksActive() ? CallBoolHook(".OnMouseDown", pos, button, keyFlags, broadcast)
                                     : CBaseWindow::OnMouseDown(pos, button, keyFlags, broadcast);
  if (handled) return true;
  if (broadcast) return false;
  const float x = static_cast<float>(pos.X), y = static_cast<float>(pos.Y);
  // The far edges are exclusive: in a window 200 wide, x = 199 can start a drag and x = 200
  // cannot. A false result is stored too and ends any earlier drag.
  m_Dragging = m_Moveable && x >= 0.0f && y >= 0.0f && x < m_Size.X && y < m_Size.Y;
  m_DragPoint = Vector<float>(pos);
  return m_Dragging;
}

bool CWindow::OnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  // Cleared before the handlers run, so a hook that asks IsDragging already gets false.
  m_Dragging = false;
  if (!HooksActive()) return CBaseWindow::OnMouseUp(pos, button, keyFlags, broadcast);
  return CallBoolHook(".OnMouseUp", pos, button, keyFlags, broadcast);
}

bool CWindow::OnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  if (!HooksActive()) return CBaseWindow::OnDoubleClick(pos, keyFlags, broadcast);
  return CallBoolHook(".OnDoubleClick", pos, keyFlags, broadcast);
}

bool CWindow::OnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  if (!HooksActive()) return CBaseWindow::OnMouseWheel(pos, delta, keyFlags, broadcast);
  return CallBoolHook(".OnMouseWheel", pos, delta, keyFlags, broadcast);
}

// This and the other Super methods name the base class explicitly. A virtual call would enter the
// hook again and recurse without end.
bool CWindow::SuperOnChar(wchar_t ch, int keyFlags, int keyData, bool broadcast) {
  return CBaseWindow::OnChar(ch, keyFlags, keyData, broadcast);
}
bool CWindow::SuperOnKeyDown(int key, int keyFlags, int keyData, bool broadcast) {
  return CBaseWindow::OnKeyDown(key, keyFlags, keyData, broadcast);
}
bool CWindow::SuperOnKeyUp(int key, int keyFlags, int keyData, bool broadcast) {
  return CBaseWindow::OnKeyUp(key, keyFlags, keyData, broadcast);
}
bool CWindow::SuperOnMouseMove(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return CBaseWindow::OnMouseMove(pos, keyFlags, broadcast);
}
bool CWindow::SuperOnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return CBaseWindow::OnMouseDown(pos, button, keyFlags, broadcast);
}
bool CWindow::SuperOnMouseUp(const Vector<int>& pos, int button, int keyFlags, bool broadcast) {
  return CBaseWindow::OnMouseUp(pos, button, keyFlags, broadcast);
}
bool CWindow::SuperOnDoubleClick(const Vector<int>& pos, int keyFlags, bool broadcast) {
  return CBaseWindow::OnDoubleClick(pos, keyFlags, broadcast);
}
bool CWindow::SuperOnMouseWheel(const Vector<int>& pos, int delta, int keyFlags, bool broadcast) {
  return CBaseWindow::OnMouseWheel(pos, delta, keyFlags, broadcast);
}
void CWindow::SuperOnChildAction(const std::wstring& action, CWidget* sender) {
  CBaseWindow::OnChildAction(action, sender);
}

// ---- passes -------------------------------------------------------------------------------------

void CWindow::DoDraw(wz::graphics::CRenderer& renderer) {
  // The hook runs first, so whatever it draws lies under the base window's drawing.
  if (HooksActive()) CallHook(".DoDraw", &renderer);
  CBaseWindow::DoDraw(renderer);
  if (m_ToolTip && !(m_ToolTip->GetFlags() & FlagHidden)) {
    // The extra reference keeps the label alive while it draws, even if m_ToolTip is replaced
    // meanwhile.
    CLabelWidgetPtrT tip = m_ToolTip;
    tip->Draw(renderer);
  }
}

void CWindow::DoUpdate() {
  // Changes made by the hook are in place when the base update runs in the same pass.
  if (HooksActive()) CallHook(".DoUpdate");
  CBaseWindow::DoUpdate();
}

// Takes the effect name by reference and empties it, which is what limits each effect to one use;
// the sound name is left and plays at each call.
void CWindow::PlayAndEffect(const std::wstring& sound, std::wstring& effect) {
  PlayGuiSound(sound);
  if (effect.empty()) return;
  // Copied because the member is cleared before the object is created. Clearing first also means
  // that an unknown name is not tried a second time.
  const std::wstring name = effect;
  effect.clear();
  try {
    AddEffect(CEffectPtrT(GetWindowEffectFactory().CreateObject(name)));
  } catch (const CWindowEffectFactory::Exception&) {
    // An unknown effect is dropped without a word, as the name is.
  }
}

void CWindow::Show() { PlayAndEffect(m_OpenSound, m_ShowEffect); }

bool CWindow::Hide() {
  PlayAndEffect(m_CloseSound, m_HideEffect);
  return true;
}

// ---- tool tips ----------------------------------------------------------------------------------

void CWindow::ShowToolTip(const Vector<int>& pos, const std::wstring& text) {
  if (!m_ToolTip) return;
  m_ToolTip->SetText(text);
  // Clears all the label's flags, not just the hidden one.
  m_ToolTip->SetFlags(0);
  // The text has to be set and fitted before the size is read, as the position depends on that
  // size.
  m_ToolTip->ResizeToFitText(true);
  const Vector<float> size = m_ToolTip->GetSize();
  float x = static_cast<float>(pos.X) - size.X / 2.0f;
  float y = static_cast<float>(pos.Y);
  if (x < 0.0f) x = 0.0f;
  if (y < 0.0f) y = 0.0f;
  // In a window 200 wide, a label 60 wide asked for at 190 starts at 160, would end at 220, and is
  // moved back to 140.
  if (x + size.X > m_Size.X) x = m_Size.X - size.X;
  if (y + size.Y > m_Size.Y) y = m_Size.Y - size.Y;
  // The casts drop the fraction, so the label sits on whole pixels: 12.5 becomes 12.
  m_ToolTip->SetOffset(static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y)));
}

void CWindow::HideToolTip() {
  if (m_ToolTip) m_ToolTip->AddFlags(FlagHidden);
}

// ---- loading ------------------------------------------------------------------------------------

void CWindow::Load(const wz::core::CSettingsGroup& element, const wz::core::CSettingsGroup& templates) {
  const wz::core::CSettingsGroup& look =
      templates.GetChildByAttribute(L"window_template", L"id", element.GetValue(L"window_template"));
  // An attribute the template lacks leaves the member as it was, so a second Load overwrites only
  // what is given.
  if (look.IsValue(L"open_sound")) m_OpenSound = look.GetValue(L"open_sound");
  if (look.IsValue(L"close_sound")) m_CloseSound = look.GetValue(L"close_sound");
  if (look.IsValue(L"show_effect")) m_ShowEffect = look.GetValue(L"show_effect");
  if (look.IsValue(L"hide_effect")) m_HideEffect = look.GetValue(L"hide_effect");

  // Unlike the names around it, the host is reset when the attribute is absent. That switches the
  // hooks off even if a table name is still stored.
  m_Lua = element.IsValue(L"lua") ? wz::lua::CLua::GetLua(element.GetValue(L"lua")) : nullptr;
  if (element.IsValue(L"on_action_script"))
    m_ActionScript = wz::misc::WideToAnsi(element.GetValue(L"on_action_script"));
  if (element.IsValue(L"lua_overload_table"))
    m_LuaTable = wz::misc::WideToAnsi(element.GetValue(L"lua_overload_table"));

  const wz::core::CSettingsGroup& insets = look.GetChild(L"insets");
  SetInsets(ReadInsets(insets));

  if (element.IsValue(L"moveable")) m_Moveable = element.GetBoolValue(L"moveable");

  // A window loaded again keeps one background.
  if (m_Background) RemoveWidget(m_Background.get());
  m_Background = new CImageWidget(look.GetValue(L"background"), std::wstring(), 0, 0);

  // Without a label template no label is created here, and ShowToolTip does nothing for a window
  // that has none.
  if (!look.GetValue(L"label_template").empty()) {
    m_ToolTip = new CLabelWidget();
    m_ToolTip->Load(look, templates);
    // Set after the label's own Load, so these values win over what the template gave.
    m_ToolTip->SetJustifications(CLabelWidget::JustifyCenterH, CLabelWidget::JustifyTop);
    m_ToolTip->AddFlags(FlagHidden);
    m_ToolTip->SetInsets(FloatInsets());
    m_ToolTip->SetBorder(true);
    if (look.IsValue(L"tool_tip_color"))
      m_ToolTip->SetColor(wz::graphics::Color::FromString(look.GetValue(L"tool_tip_color")));
    if (look.IsValue(L"tool_tip_bkcolor"))
      m_ToolTip->SetBackgroundColor(wz::graphics::Color::FromString(look.GetValue(L"tool_tip_bkcolor")));
  }

  // Done before the base Load, so the window has the picture's size and the background is already
  // a child when the element's own keys, layout and children are read.
  AttachBackground();
  CBaseWindow::Load(element, templates);
}

}  // namespace wz::gui
