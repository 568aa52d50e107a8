/*
 * Shows a modal colour chooser with three channel tracks, a swatch of the result, a palette of
 * custom colours and OK, Cancel and "add" areas. The child widgets only handle the mouse; the
 * dialog paints everything in DoDraw from the same rectangle functions that placed the children,
 * so picture and hit area stay together. Press areas report to OnChildAction, which tells them
 * apart by id. The palette and its next write position are shared by all dialogs and outlive each
 * of them. ShowColorDialog is the way in: it centres the dialog, runs it and returns the chosen or
 * the original colour.
 */
#include "framework/gui/ColorDialog.h"

#include "framework/core/Log.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/GuiHost.h"
#include "framework/gui/Widget.h"
#include "framework/gui/WindowHelpers.h"

namespace wz::gui {

using wz::graphics::Color;
using wz::misc::Rect;
using wz::misc::Vector;

namespace {

constexpr float kMargin = 10.0f;
constexpr float kChannelWidth = 200.0f;
constexpr float kChannelHeight = 20.0f;
constexpr float kCustomSize = 20.0f;
constexpr float kCustomStep = 24.0f;

// The palette is created on first use, filled with opaque black, and kept until the program ends.
std::array<Color, CColorDialog::kCustomColors>& CustomColors() {
  static std::array<Color, CColorDialog::kCustomColors> colors = [] {
    std::array<Color, CColorDialog::kCustomColors> black;
    black.fill(Color(0, 0, 0, 255));
    return black;
  }();
  return colors;
}

// The next custom colour "add" writes.
unsigned g_NextCustom = 0;

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The rectangle is relative to the dialog; origin, the dialog's absolute position, moves it to
// where it is drawn.
void FillRect(wz::graphics::CRenderer& renderer, const Vector<float>& origin, const Rect<float>& r, const Color& c) {
  renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(Rect<float>(origin.X + r.X, origin.Y + r.Y, r.Width, r.Height)),
                             c);
}

void FrameRect(wz::graphics::CRenderer& renderer, const Vector<float>& origin, const Rect<float>& r, const Color& c) {
  const float x0 = origin.X + r.X, y0 = origin.Y + r.Y, x1 = x0 + r.Width, y1 = y0 + r.Height;
  renderer.RenderLine(Vector<float>(x0, y0), Vector<float>(x1, y0), c);
  renderer.RenderLine(Vector<float>(x1, y0), Vector<float>(x1, y1), c);
  renderer.RenderLine(Vector<float>(x1, y1), Vector<float>(x0, y1), c);
  renderer.RenderLine(Vector<float>(x0, y1), Vector<float>(x0, y0), c);
}

// The far edges are outside: a width of 80 takes x from 0 to 79.
bool Inside(const Vector<int>& pos, const Vector<float>& size) {
  return pos.X >= 0 && pos.Y >= 0 && static_cast<float>(pos.X) < size.X && static_cast<float>(pos.Y) < size.Y;
}

// A plain button: a left press and its release inside it send "pressed" to its owner.
class CPressArea : public CWidget {
 public:
  // Releases are subscribed to as broadcasts so that one outside the area still disarms it.
  CPressArea(const std::wstring& id, const Rect<float>& rect) : CWidget(id, 0, BroadcastOnMouseUp) {
    SetOffset(rect.X, rect.Y);
    SetSize(rect.Width, rect.Height);
  }
  bool OnMouseDown(const Vector<int>&, int button, int, bool broadcast) override {
    if (button != LeftButton || broadcast) return false;
    m_Pressed = true;
    return true;
  }
  bool OnMouseUp(const Vector<int>& pos, int button, int, bool) override {
    if (button != LeftButton || !m_Pressed) return false;
    // Disarmed before the position test, so a release outside cancels the press and a later
    // release cannot trigger it.
    m_Pressed = false;
    if (!Inside(pos, GetSize())) return true;
    if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"pressed", this);
    return true;
  }

 private:
  bool m_Pressed = false;
};

}  // namespace

// One channel: a press in the track sets the value under the pointer, and dragging goes on
// wherever the pointer moves until the button is released; each change sends "value_changed" to
// the owner.
class CColorChannelWidget : public CWidget {
 public:
  // Moves and releases are subscribed to as broadcasts, which lets a drag go on and end outside
  // the track.
  CColorChannelWidget(const std::wstring& id, const Rect<float>& rect)
      : CWidget(id, 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {
    SetOffset(rect.X, rect.Y);
    SetSize(rect.Width, rect.Height);
  }
  int GetValue() const { return m_Value; }
  // Sets the value without telling the owner; only mouse input, through SetFromX, sends
  // "value_changed".
  void SetValue(int value) { m_Value = Clamp255(value); }
  bool OnMouseDown(const Vector<int>& pos, int button, int, bool broadcast) override {
    if (button != LeftButton || broadcast) return false;
    m_Dragging = true;
    SetFromX(pos.X);
    return true;
  }
  bool OnMouseMove(const Vector<int>& pos, int, bool) override {
    if (!m_Dragging) return false;
    SetFromX(pos.X);
    return true;
  }
  bool OnMouseUp(const Vector<int>& pos, int button, int, bool) override {
    if (button != LeftButton || !m_Dragging) return false;
    m_Dragging = false;
    SetFromX(pos.X);
    return true;
  }

 private:
  // The two pixels at each end of the track are 0 and 255, so the ends are easy to hit.
  void SetFromX(int x) {
    // On a track 200 wide the travel is 195: x up to 2 gives 0, x = 100 gives 128 and x from 197
    // gives 255. Positions outside the track during a drag end up at the nearer limit.
    const float travel = GetSize().X - 5.0f;
    const float at = static_cast<float>(x) - 2.0f;
    const float value = travel > 0.0f ? at * 255.0f / travel : 0.0f;
    m_Value = value <= 0.0f ? 0 : (value >= 255.0f ? 255 : static_cast<int>(value + 0.5f));
    if (CBaseWidget* owner = GetParent()) owner->OnChildAction(L"value_changed", this);
  }

  int m_Value = 0;
  bool m_Dragging = false;
};

// Builds the children from the shared rectangles. The alpha of the initial colour is only stored,
// as no control edits it, and GetColor hands it back unchanged.
CColorDialog::CColorDialog(const Color& initial) : CBaseWindow(L"color_dialog"), m_Alpha(initial.a) {
  const Vector<float> size = DialogSize();
  SetSize(size.X, size.Y);
  const int values[3] = {initial.r, initial.g, initial.b};
  for (unsigned i = 0; i < 3; ++i) {
    m_Channels[i] = new CColorChannelWidget(L"channel" + std::to_wstring(i), ChannelRect(i));
    m_Channels[i]->SetValue(values[i]);
    AddWidget(m_Channels[i]);
  }
  // The number in the id is how OnChildAction finds the palette entry, so the prefix and the
  // numbering must match the parsing there.
  for (unsigned i = 0; i < kCustomColors; ++i) AddWidget(new CPressArea(L"custom" + std::to_wstring(i), CustomRect(i)));
  AddWidget(new CPressArea(L"add", AddRect()));
  AddWidget(new CPressArea(L"ok", OkRect()));
  AddWidget(new CPressArea(L"cancel", CancelRect()));
}

CColorDialog::~CColorDialog() = default;

Color CColorDialog::GetColor() const {
  return Color(m_Channels[0]->GetValue(), m_Channels[1]->GetValue(), m_Channels[2]->GetValue(), m_Alpha);
}

void CColorDialog::SetChannel(unsigned channel, int value) {
  if (channel < 3) m_Channels[channel]->SetValue(value);
}

int CColorDialog::GetChannel(unsigned channel) const { return channel < 3 ? m_Channels[channel]->GetValue() : 0; }

// Tracks start at y = 10, 40 and 70; the last ends at 90, level with the bottom of the swatch.
Rect<float> CColorDialog::ChannelRect(unsigned channel) {
  return Rect<float>(kMargin, kMargin + 30.0f * static_cast<float>(channel), kChannelWidth, kChannelHeight);
}
Rect<float> CColorDialog::SwatchRect() { return Rect<float>(220.0f, kMargin, 70.0f, 80.0f); }
// Eight cells to a row: index 9 is the second cell of the second row, at (34, 134).
Rect<float> CColorDialog::CustomRect(unsigned index) {
  return Rect<float>(kMargin + kCustomStep * static_cast<float>(index % 8),
                     110.0f + kCustomStep * static_cast<float>(index / 8), kCustomSize, kCustomSize);
}
Rect<float> CColorDialog::AddRect() { return Rect<float>(220.0f, 110.0f, 70.0f, 44.0f); }
Rect<float> CColorDialog::OkRect() { return Rect<float>(120.0f, 170.0f, 80.0f, 30.0f); }
Rect<float> CColorDialog::CancelRect() { return Rect<float>(210.0f, 170.0f, 80.0f, 30.0f); }
Vector<float> CColorDialog::DialogSize() { return Vector<float>(300.0f, 210.0f); }

const std::array<Color, CColorDialog::kCustomColors>& CColorDialog::GetCustomColors() { return CustomColors(); }

// Handles only "pressed". The tracks' "value_changed" needs no action, since GetColor and DoDraw
// read the channel values directly.
void CColorDialog::OnChildAction(const std::wstring& action, CWidget* sender) {
  if (action != L"pressed" || !sender) return;
  const std::wstring& id = sender->GetId();
  if (id == L"ok") {
    EndModal(kOk);
  } else if (id == L"cancel") {
    EndModal(kCancel);
  } else if (id == L"add") {
    const Color c = GetColor();
    // The palette is a ring: after the last entry the position returns to 0 and the oldest colours
    // are overwritten. Entries are stored opaque, without the dialog's alpha.
    CustomColors()[g_NextCustom] = Color(c.r, c.g, c.b, 255);
    g_NextCustom = (g_NextCustom + 1) % kCustomColors;
  } else if (id.compare(0, 6, L"custom") == 0) {
    // "custom12" gives 12. std::stoul throws if no digits follow the prefix, so ids starting with
    // "custom" must be kept for palette cells.
    const unsigned index = static_cast<unsigned>(std::stoul(id.substr(6)));
    if (index < kCustomColors) {
      const Color& c = CustomColors()[index];
      // Only the three channels are taken over; the dialog's alpha stays as it was.
      SetChannel(0, c.r);
      SetChannel(1, c.g);
      SetChannel(2, c.b);
    }
  }
}

// Paints from back to front, as each fill covers what was drawn before it: the background comes
// first, and frames follow their fills.
void CColorDialog::DoDraw(wz::graphics::CRenderer& renderer) {
  const Vector<float> origin = GetAbsPos(true);
  const Vector<float> size = DialogSize();
  const Color frame(200, 200, 200, 255);
  FillRect(renderer, origin, Rect<float>(0, 0, size.X, size.Y), Color(48, 48, 48, 255));
  FrameRect(renderer, origin, Rect<float>(0, 0, size.X, size.Y), frame);
  const Color tints[3] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255)};
  for (unsigned i = 0; i < 3; ++i) {
    const Rect<float> r = ChannelRect(i);
    FillRect(renderer, origin, r, Color(16, 16, 16, 255));
    // The bar's length is proportional to the value: 51 fills 40 of the 200 units.
    const float filled = r.Width * static_cast<float>(m_Channels[i]->GetValue()) / 255.0f;
    FillRect(renderer, origin, Rect<float>(r.X, r.Y, filled, r.Height), tints[i]);
    FrameRect(renderer, origin, r, frame);
  }
  const Color chosen = GetColor();
  // The swatch is painted opaque, so a colour with low alpha can still be judged.
  FillRect(renderer, origin, SwatchRect(), Color(chosen.r, chosen.g, chosen.b, 255));
  FrameRect(renderer, origin, SwatchRect(), frame);
  for (unsigned i = 0; i < kCustomColors; ++i) {
    FillRect(renderer, origin, CustomRect(i), CustomColors()[i]);
    FrameRect(renderer, origin, CustomRect(i), frame);
  }
  // "add": a plus; OK: a check mark; Cancel: a cross.
  const Rect<float> add = AddRect();
  FrameRect(renderer, origin, add, frame);
  const float ax = origin.X + add.X + add.Width / 2, ay = origin.Y + add.Y + add.Height / 2;
  renderer.RenderLine(Vector<float>(ax - 10, ay), Vector<float>(ax + 10, ay), frame);
  renderer.RenderLine(Vector<float>(ax, ay - 10), Vector<float>(ax, ay + 10), frame);
  const Rect<float> ok = OkRect();
  FillRect(renderer, origin, ok, Color(40, 110, 40, 255));
  FrameRect(renderer, origin, ok, frame);
  const float ox = origin.X + ok.X + ok.Width / 2, oy = origin.Y + ok.Y + ok.Height / 2;
  renderer.RenderLine(Vector<float>(ox - 9, oy), Vector<float>(ox - 3, oy + 7), frame);
  renderer.RenderLine(Vector<float>(ox - 3, oy + 7), Vector<float>(ox + 10, oy - 8), frame);
  const Rect<float> cancel = CancelRect();
  FillRect(renderer, origin, cancel, Color(120, 40, 40, 255));
  FrameRect(renderer, origin, cancel, frame);
  const float cx = origin.X + cancel.X + cancel.Width / 2, cy = origin.Y + cancel.Y + cancel.Height / 2;
  renderer.RenderLine(Vector<float>(cx - 8, cy - 8), Vector<float>(cx + 8, cy + 8), frame);
  renderer.RenderLine(Vector<float>(cx - 8, cy + 8), Vector<float>(cx + 8, cy - 8), frame);
  // The base drawing runs last, so that the background fill does not cover what it draws.
  CBaseWindow::DoDraw(renderer);
}

// Runs the chooser over the topmost modal window. The given colour comes back unchanged if there
// is no such window or no host, or if the dialog ends with anything but OK.
Color ShowColorDialog(const Color& color) {
  CBaseWindow* top = FindTopModalWindow();
  if (!top || !GetGuiHost()) {
    wz::core::LogPrintW(wz::core::GetGuiLog(), wz::core::LogError,
                        L"ShowColorDialog: no window to show the colour chooser over");
    return color;
  }
  CColorDialogPtrT dialog(new CColorDialog(color));
  const Vector<float> size = CColorDialog::DialogSize();
  const Vector<float> room = top->GetSize();
  // Centred in the window: 800 by 600 gives an offset of (250, 195). In a direction where the
  // window is no larger than the dialog the offset is 0, which keeps the left or top edge in view.
  dialog->SetOffset(room.X > size.X ? (room.X - size.X) / 2 : 0.0f, room.Y > size.Y ? (room.Y - size.Y) / 2 : 0.0f);
  const int result = top->DoModal(dialog);
  // The local pointer still holds the dialog after DoModal returns, so its channels can be read
  // here.
  return result == CColorDialog::kOk ? dialog->GetColor() : color;
}

}  // namespace wz::gui
