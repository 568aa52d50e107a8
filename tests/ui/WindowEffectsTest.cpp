// The window show and hide effects: scaling about the centre, the fade from the begin colour, the
// changing and the lasting shadow (pixels read back from the offscreen device), the proxy that
// draws a closing window, and the factory registration that windows use.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/Settings.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/Surface.h"
#include "framework/graphics/Texture.h"
#include "framework/gui/BaseWindow.h"
#include "framework/gui/Widget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"
#include "game/ui/ColorChangeEffect.h"
#include "game/ui/RemoveWidgetEffect.h"
#include "game/ui/WindowEffects.h"
#include "tests/graphics/RenderFixture.h"
#include "tests/ui/UiRig.h"
#include "platform/video/Video.h"

namespace {

using wz::graphics::Color;
using wz::gui::CBaseWidget;
using wz::misc::Vector;

// The screen is larger than the 200 x 100 test window on every side, which leaves room to read the
// shadow's pixels around it.
constexpr int kScreenW = 400;
constexpr int kScreenH = 300;

// An empty argument leaves its element out, which is how the cases for missing parameters are
// made.
std::string EffectsXml(const std::string& show, const std::string& hide, const std::string& shadow) {
  return "<Effects><group>" + show + hide + shadow + "</group></Effects>";
}
// Colours in the XML begin with alpha. This begin colour is opaque white, the same as the test
// window's own, so the fade does not disturb the pixel checks.
const std::string kShow =
    "<gui_effect id=\"show_window_effect\" begin_scale=\"0.5 0.5\" end_scale=\"1 1\" time=\"1000\" shift_time=\"0\""
    " begin_color=\"#255 255 255 255\"/>";
// The hide waits 200 ms and then runs for 1000, so it is over 1200 ms after it was added.
const std::string kHide =
    "<gui_effect id=\"hide_window_effect\" begin_scale=\"1 1\" end_scale=\"0.5 0.5\" time=\"1000\" shift_time=\"200\""
    " end_color=\"#0 255 255 255\"/>";
// Red at about half alpha: on the black background the full shadow reads as 128 in the red channel
// and leaves green and blue at 0, which tells it from the white window.
const std::string kShadow =
    "<gui_effect id=\"shadow_window_effect\" shadow_color=\"#128 255 0 0\" no_shadow_color=\"#0 255 0 0\"/>";

// Fills its rectangle in white: the window's face.
class Face : public wz::gui::CWidget {
 public:
  // The rectangle is drawn from (0, 0) in the widget's own coordinates, so the scaling and moving
  // of the window above it show directly in the pixels.
  Face() : CWidget(L"face", 0, 0) {}
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    renderer.RenderFilledPoly4(wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, GetSize().X, GetSize().Y)),
                               Color(255, 255, 255, 255));
    CWidget::DoDraw(renderer);
  }
};

// A 200 x 100 window at (100, 100) with a white face; counts its updates and presses.
class TestWindow : public wz::gui::CWindow {
 public:
  // `destroyed` may be null; otherwise it must outlive the window, because the destructor writes
  // through it. Size and offset are set here since the effects take the place they return to from
  // the window.
  explicit TestWindow(bool* destroyed = nullptr) : m_Destroyed(destroyed) {
    SetSize(200, 100);
    SetOffset(100, 100);
    wz::gui::CWidgetPtrT face(new Face());
    face->SetSize(200, 100);
    AddWidget(face);
  }
  ~TestWindow() override {
    if (m_Destroyed) *m_Destroyed = true;
  }
  void DoUpdate() override {
    ++updates;
    CWindow::DoUpdate();
  }
  // Counted before the base handles it, so a press shows up even if the window does not use it.
  bool OnMouseDown(const Vector<int>& pos, int button, int keyFlags, bool broadcast) override {
    ++presses;
    return CWindow::OnMouseDown(pos, button, keyFlags, broadcast);
  }
  int updates = 0;
  int presses = 0;

 private:
  // Not owned.
  bool* m_Destroyed;
};

// The pixel is 0xRRGGBB, so red sits in bits 16 to 23.
int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }

bool IsFinite(const wz::misc::Matrix<float>& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Each case sets its parameters with Load, then moves the clock by hand. At with two coordinates
// reads a pixel of the last frame, while rig.At sets the time.
class WindowEffectsTest : public wz::test::RendererTest {
 protected:
  WindowEffectsTest() : RendererTest(kScreenW, kScreenH) {}
  void Load(const std::string& effects) { ASSERT_TRUE(rig.Load(effects)); }
  // Moves the clock to `ms`, updates the root window and draws it.
  void Step(double ms) {
    // The order matters: the effects take the new time in Update, and only then does the drawing
    // show their state for `ms`.
    rig.At(ms);
    root->Update();
    Frame([&] { root->Draw(*renderer); });
  }
  // Counts the living effects of one class. Dead ones are skipped because a widget can hold them
  // until its next update; classes derived from T are counted too.
  template <class T>
  int Count(const CBaseWidget& widget) const {
    int n = 0;
    for (const auto& effect : widget.GetEffects()) n += dynamic_cast<T*>(effect.get()) && !effect->IsDead() ? 1 : 0;
    return n;
  }

  // Declared before `root`, so it is destroyed after it: the windows and effects below the root go
  // while the application services still exist.
  q5::test::UiRig rig;
  wz::gui::CBaseWindowPtrT root{new wz::gui::CBaseWindow(L"root")};
};

// The window's centre is (200, 150), so at scale s its offset is (200 - 100s, 150 - 50s). That
// gives (150, 125) at 0.5, (125, 112.5) at 0.75 and (100, 100) at 1.
TEST_F(WindowEffectsTest, ShowScalesAboutTheCentreAndEnablesTheWindowAtTheEnd) {
  Load(EffectsXml(kShow, kHide, kShadow));
  rig.At(1000);
  wz::gui::CWindowPtrT window(new TestWindow());
  root->AddChildWindow(window);
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  EXPECT_NE(window->GetFlags() & CBaseWidget::FlagDisabled, 0u) << "no input while it opens";
  window->Update();
  EXPECT_FLOAT_EQ(window->GetRotation().m[0], 0.5f);
  EXPECT_FLOAT_EQ(window->GetRotation().m[4], 0.5f);
  EXPECT_EQ(window->GetOffset(), Vector<float>(150, 125));
  rig.At(1500);
  window->Update();
  EXPECT_FLOAT_EQ(window->GetRotation().m[0], 0.75f);
  EXPECT_EQ(window->GetOffset(), Vector<float>(125, 112.5f));
  EXPECT_NE(window->GetFlags() & CBaseWidget::FlagDisabled, 0u);
  rig.At(2000);
  window->Update();
  // Exact equality on purpose: the effect must end on the true identity and the original offset,
  // not on values close to them.
  EXPECT_EQ(window->GetRotation(), wz::misc::MatrixIdentity());
  EXPECT_EQ(window->GetOffset(), Vector<float>(100, 100));
  EXPECT_EQ(window->GetFlags() & CBaseWidget::FlagDisabled, 0u);
  EXPECT_EQ(Count<q5::CWindowShadowEffect>(*window), 1) << "a lasting shadow follows the changing one";
  // The effects that ended at 2000 are dropped in this update, so the size of the list can be
  // compared and not only the living ones.
  window->Update();
  EXPECT_EQ(window->GetEffects().size(), 1u) << "only the lasting shadow stays";
}

TEST_F(WindowEffectsTest, TheMainWindowOpensToo) {
  // The application updates and draws its main window only while it is not disabled.
  Load(EffectsXml(kShow, kHide, kShadow));
  rig.At(0);
  // This window is not put below another one. Were it disabled while opening, the loop below would
  // not update it, its effect would not advance and nothing would enable it again.
  wz::gui::CWindowPtrT window(new TestWindow());
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  for (double t = 0; t <= 1200; t += 20) {
    rig.At(t);
    // The same condition as the application's, so the case fails if the effect sets the flag on a
    // window without a parent.
    if (!(window->GetFlags() & CBaseWidget::FlagDisabled)) window->Update();
  }
  EXPECT_EQ(window->GetFlags() & CBaseWidget::FlagDisabled, 0u);
  EXPECT_EQ(window->GetRotation(), wz::misc::MatrixIdentity());
  EXPECT_EQ(window->GetColor().GetPacked(), 0xFFFFFFFFu) << "faded in to its own colour";
  EXPECT_EQ(Count<q5::CWindowShadowEffect>(*window), 1);
}

TEST_F(WindowEffectsTest, ShiftTimeKeepsTheWindowUnscaledInItsBeginColour) {
  Load(EffectsXml("<gui_effect id=\"show_window_effect\" begin_scale=\"0.5 0.5\" end_scale=\"1 1\" time=\"1000\""
                  " shift_time=\"300\" begin_color=\"#0 10 20 30\"/>",
                  kHide, kShadow));
  rig.At(0);
  wz::gui::CWindowPtrT window(new TestWindow());
  // Set before the effect is added, because this colour is where the fade has to end.
  window->SetColor(Color(200, 200, 200, 255));
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  // 299 is the last millisecond of the shift. Until then the window keeps its full size, although
  // the begin scale is 0.5.
  for (double t : {0.0, 150.0, 299.0}) {
    rig.At(t);
    window->Update();
    EXPECT_EQ(window->GetRotation(), wz::misc::MatrixIdentity()) << t;
    EXPECT_EQ(window->GetOffset(), Vector<float>(100, 100)) << t;
    // The XML's "#0 10 20 30" is alpha 0 with red 10, green 20 and blue 30; here alpha is the last
    // argument.
    EXPECT_EQ(window->GetColor().GetPacked(), Color(10, 20, 30, 0).GetPacked()) << t;
  }
  // Scaling starts only now, with a jump from full size to the begin scale.
  rig.At(300);
  window->Update();
  EXPECT_FLOAT_EQ(window->GetRotation().m[0], 0.5f);
  rig.At(800);
  window->Update();
  // At 800, 500 of the 1000 ms are done: (10 + 200) / 2 = 105, then 110 and 115, and alpha 127.5
  // is cut to 127.
  EXPECT_EQ(window->GetColor().GetPacked(), Color(105, 110, 115, 127).GetPacked());
  // The end is the shift plus the time, 300 + 1000.
  rig.At(1300);
  window->Update();
  EXPECT_EQ(window->GetColor().GetPacked(), Color(200, 200, 200, 255).GetPacked());
  EXPECT_EQ(window->GetRotation(), wz::misc::MatrixIdentity());
}

TEST_F(WindowEffectsTest, TheScreenDarkensThenKeepsItsShadowUnderTheWindow) {
  Load(EffectsXml(kShow, kHide, kShadow));
  rig.At(0);
  wz::gui::CWindowPtrT window(new TestWindow());
  root->AddChildWindow(window);  // shows it: no show effect named, so add it by hand
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  // At half size the window covers x from 150 to 250 and y from 125 to 175, which is why (145,
  // 120) is black and (152, 127) white.
  Step(0);
  EXPECT_EQ(Red(At(10, 10)), 0) << "no shadow at the start";
  EXPECT_EQ(At(200, 150), 0xFFFFFFu) << "the half-size window in the middle";
  EXPECT_EQ(At(145, 120), 0u) << "outside the half-size window";
  EXPECT_EQ(At(152, 127), 0xFFFFFFu) << "inside its corner";
  Step(500);
  // Half of the alpha 128 leaves 64 of red on black; the tolerance absorbs the rounding in
  // blending.
  EXPECT_NEAR(Red(At(10, 10)), 64, 2) << "half the shadow halfway";
  EXPECT_NEAR(Red(At(kScreenW - 1, kScreenH - 1)), 64, 2);
  // The show effect ends at 1000 and hands over to the lasting shadow; the frame at 1020 is the
  // first one after the change.
  Step(1000);
  Step(1020);
  EXPECT_EQ(Count<q5::CWindowShadowEffect>(*window), 1);
  // The four corners and a point one pixel left of the window.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{kScreenW - 1, 0}, std::pair{0, kScreenH - 1},
                      std::pair{kScreenW - 1, kScreenH - 1}, std::pair{99, 150}})
    EXPECT_NEAR(Red(At(x, y)), 128, 2) << x << "," << y << ": the lasting shadow fills the source resolution";
  EXPECT_EQ(At(105, 105), 0xFFFFFFu) << "the window over its shadow";
  // The shadow is drawn under the inverse of the window's transform: a moved, scaled window
  // still darkens the whole screen.
  window->SetOffset(30, 40);
  window->SetRotation(wz::misc::MatrixScale(0.25f, 0.5f));
  // Drawn without an update, so what changes is only the transform, and the shadow has to work out
  // its inverse at draw time.
  Frame([&] { root->Draw(*renderer); });
  EXPECT_NEAR(Red(At(0, 0)), 128, 2);
  EXPECT_NEAR(Red(At(kScreenW - 1, kScreenH - 1)), 128, 2);
}

// The lasting shade under a window that hides the whole screen would never show: it is not
// drawn. Every frame is the picture of the shade drawn under the window, whatever changes on the
// window from one frame to the next (its picture, colour, place, size, scale), and the shade's
// fill is left out exactly while the window, as drawn in that frame, covers the screen opaquely.
TEST_F(WindowEffectsTest, TheShadeIsLeftOutOnlyUnderAWindowThatHidesTheWholeScreen) {
  Load(EffectsXml(kShow, kHide, kShadow));
  // The window's picture: opaque, with one translucent texel, or translucent all over.
  enum Picture { kOpaque, kOneTranslucentTexel, kAllTranslucent };
  // Builds one 40 x 30 picture of the wanted kind. The single translucent texel is at column 1 of
  // row 3, away from the border, so looking only at the corners or edges would miss it.
  const auto picture = [&](Picture kind) {
    auto surface = std::make_unique<wz::graphics::CSurface>(40, 30, wz::graphics::CSurface::PF_A8R8G8B8, 0);
    EXPECT_TRUE(renderer->CreateSurface(*surface, false));
    // The buffer has to be filled before Upload and can be dropped only after it.
    surface->CreateBuffer();
    for (int i = 0; i < 40 * 30; ++i) surface->GetBuffer()[i] = kind == kAllTranslucent ? 0x80204060u : 0xFF204060u;
    if (kind == kOneTranslucentTexel) surface->GetBuffer()[40 * 3 + 1] = 0x40204060u;
    surface->Upload();
    surface->DropBuffer();
    return surface;
  };
  // The textures below hold plain pointers to these surfaces, so the surfaces are declared first
  // and are destroyed last.
  const std::unique_ptr<wz::graphics::CSurface> surfaces[3] = {picture(kOpaque), picture(kOneTranslucentTexel),
                                                               picture(kAllTranslucent)};
  wz::graphics::CAnimatedTexture textures[3];
  for (int i = 0; i < 3; ++i) textures[i].AddFrame(wz::graphics::CTexture(surfaces[i].get()), 0.0f);
  wz::graphics::CImage image;
  image.SetTexture(&textures[0], true);
  wz::gui::CWindowPtrT window(new wz::gui::CWindow(image, L"dialog"));
  root->AddChildWindow(window);
  // Kept in a pointer of its own, since the case switches this one effect off and on for each row.
  boost::intrusive_ptr<q5::CWindowShadowEffect> shade(new q5::CWindowShadowEffect());
  window->AddEffect(shade);
  wz::video::CDevice& device = *renderer->GetBatch().GetDevice();
  device.SetFrameReuse(false);  // every call drawn as it comes: the fills counted are the shade's

  // Each change from a window that covers the screen; the last case puts it back.
  enum Change {
    kNone,
    kTranslucentTexel,
    kTranslucentPicture,
    kTranslucentPictureColour,
    kNarrower,
    kHalfHeight,
    kMoved,
    kTranslucent,
    kScaled,
    kParentTranslucent,
    kAdditive,
    kClipped
  };
  // `hidden` tells whether the shade's fill has to be left out. The rows run on the same window,
  // so each also tests the change from the row before; the last shows that the fill is left out
  // again once the window covers the screen.
  const struct {
    const char* name;
    Change change;
    bool hidden;
  } cases[] = {
      {"covering the screen", kNone, true},
      {"a translucent texel in its picture", kTranslucentTexel, false},
      {"a translucent picture", kTranslucentPicture, false},
      {"its opaque picture drawn in a translucent colour", kTranslucentPictureColour, false},
      {"a pixel narrower than the screen", kNarrower, false},
      {"a dialog of full width and half height", kHalfHeight, false},
      {"moved a pixel right", kMoved, false},
      {"drawn translucent", kTranslucent, false},
      {"scaled to half its size", kScaled, false},
      {"in a translucent parent", kParentTranslucent, false},
      {"drawn additively by its parent", kAdditive, false},
      {"drawn inside a clip rectangle of its parent", kClipped, false},
      {"covering the screen again", kNone, true},
  };
  for (const auto& c : cases) {
    // Every property is set in every row, with the covering value as the default. A row therefore
    // undoes the change of the previous one and differs from a covering window in one point only.
    const int texture = c.change == kTranslucentTexel ? 1 : c.change == kTranslucentPicture ? 2 : 0;
    window->GetBackground()->GetImage().SetTexture(&textures[texture], false);
    const int pictureAlpha = c.change == kTranslucentPictureColour ? 200 : 255;
    window->GetBackground()->GetImage().SetColor(Color(255, 255, 255, pictureAlpha));
    // 399 of 400 pixels: a single uncovered column is enough for the shade to show.
    const float width = c.change == kNarrower ? kScreenW - 1.0f : kScreenW;
    const float height = c.change == kHalfHeight ? kScreenH / 2.0f : kScreenH;
    window->SetSize(width, height);
    window->GetBackground()->SetSize(width, height);
    window->SetOffset(c.change == kMoved ? 1.0f : 0.0f, 0.0f);
    window->SetColor(Color(255, 255, 255, c.change == kTranslucent ? 200 : 255));
    window->SetRotation(c.change == kScaled ? wz::misc::MatrixScale(0.5f, 0.5f) : wz::misc::MatrixIdentity());
    root->Update();
    // The window drawn in the state its parent leaves.
    const auto draw = [&](bool shadeByHand) {
      // The state is pushed and popped around the drawing so that the colour, blend mode or clip
      // set for one row does not reach the next frame.
      renderer->PushState();
      if (c.change == kParentTranslucent) renderer->SetColor(Color(255, 255, 255, 200));
      if (c.change == kAdditive) renderer->SetBlendMode(wz::graphics::CRenderStates::BlendAdditive);
      if (c.change == kClipped)
        renderer->SetClipPoly(wz::misc::Poly4FromRect(wz::misc::Rect<float>(50.0f, 40.0f, 300.0f, 220.0f)));
      if (shadeByHand) {
        // In the window's colour, as the effect draws it.
        renderer->PushState();
        // The shade is tinted like the window's own drawing: in the row with alpha 200, the shade
        // is thinned by 200 / 255 as well. Without this the reference picture would be too dark
        // there.
        Color under = renderer->GetColor();
        under.Modulate(window->GetColor());
        renderer->SetColor(under);
        q5::FillScreen(*renderer, shade->GetColor());
        renderer->PopState();
      }
      window->Draw(*renderer);
      renderer->PopState();
    };
    // The shade drawn under the window by hand: the picture the effect must give.
    shade->SetDead(true);
    Frame([&] { draw(true); });
    // Copied, because the next Frame overwrites `pixels`.
    const std::vector<std::uint32_t> want = pixels;
    shade->SetDead(false);
    // Read after the reference frame, so the fill made by hand is not counted.
    const std::uint64_t fills = device.GetFillSpanCount();
    Frame([&] { draw(false); });
    // An unchanged count means that the frame made no fill at all.
    EXPECT_EQ(device.GetFillSpanCount() == fills, c.hidden) << c.name << ": the shade is drawn only where it shows";
    ASSERT_EQ(pixels.size(), want.size());
    std::size_t differ = 0;
    // The mask drops the top byte, so only the visible colour is compared.
    for (std::size_t i = 0; i < pixels.size(); ++i) differ += ((pixels[i] ^ want[i]) & 0xFFFFFFu) != 0;
    EXPECT_EQ(differ, 0u) << c.name << ": pixels differing from the window over its shade";
  }
  // Put back, since the setting belongs to the device and not to this window.
  device.SetFrameReuse(true);
}

TEST_F(WindowEffectsTest, HideHandsTheWindowToAProxyThatShrinksAndGoes) {
  Load(EffectsXml(kShow, kHide, kShadow));
  bool destroyed = false;
  // A plain pointer for reading the counters later. The root owns the window at first and the
  // proxy after the hide, so it stays valid while either holds it.
  TestWindow* window = new TestWindow(&destroyed);
  rig.At(0);
  root->AddChildWindow(wz::gui::CBaseWindowPtrT(window));
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  Step(1000);
  Step(1020);
  ASSERT_EQ(Count<q5::CWindowShadowEffect>(*window), 1);
  const int updatesBefore = window->updates;

  rig.At(2000);
  // The effect is added while the window is still the root's child: it needs the parent to place
  // the proxy in. After RemoveChildWindow there would be none to find.
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowHideEffect()));
  root->RemoveChildWindow();
  EXPECT_EQ(root->GetChildWindow(), nullptr) << "off the window stack at once";
  EXPECT_EQ(Count<q5::CWindowShadowEffect>(*window), 0) << "the lasting shadow dies in the same frame";
  // The proxy is an ordinary child widget of the root, not a child window, so it does not count as
  // an open window.
  ASSERT_EQ(root->GetWidgets().size(), 1u);
  const wz::gui::CWidgetPtrT proxy = root->GetWidgets().front();
  auto* drawer = dynamic_cast<q5::CDrawWindowWidget*>(proxy.get());
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->GetWindow().get(), window);
  EXPECT_EQ(proxy->GetOffset(), Vector<float>(100, 100)) << "at the window's place";
  EXPECT_EQ(proxy->GetSize(), Vector<float>(200, 100));
  // The place has moved to the proxy. If the window kept its offset too, it would be drawn at
  // twice the distance, from (200, 200).
  EXPECT_EQ(window->GetOffset(), Vector<float>(0, 0));

  Step(2000);
  EXPECT_EQ(Red(At(10, 10)), 0) << "no shadow during the shift time";
  EXPECT_EQ(At(105, 105), 0xFFFFFFu) << "the proxy draws the window at its place";
  // The last millisecond of the shift, which runs from 2000 to 2200.
  Step(2199);
  EXPECT_EQ(Red(At(10, 10)), 0);
  Step(2200);
  EXPECT_NEAR(Red(At(10, 10)), 128, 2) << "the shadow lightens from its full colour after the shift";
  // 500 of 1000 ms after the shift, so scale, shadow and tint are all halfway.
  Step(2700);
  // The shadow's 64 is thinned once more by the proxy's alpha: 64 x 127 / 255 is about 31.
  EXPECT_NEAR(Red(At(10, 10)), 64 * 127 / 255, 3) << "half the shadow, modulated by the half-faded proxy";
  EXPECT_FLOAT_EQ(proxy->GetRotation().m[0], 0.75f);
  EXPECT_EQ(proxy->GetOffset(), Vector<float>(125, 112.5f));
  EXPECT_EQ(proxy->GetColor().a, 127) << "tinting towards the end colour";
  // At scale 0.75 the window begins at (125, 112.5). Blue is read because the red shadow adds
  // nothing to it: 0 means that no white is left here.
  EXPECT_EQ(At(105, 105) & 0xFF, 0u) << "the shrunk window no longer covers its old corner";
  EXPECT_GT(At(200, 150) & 0xFF, 100u) << "it stays about its centre";

  // The click is at the centre, where the closing window is still drawn.
  root->OnMouseDown(Vector<int>(200, 150), 0, 0, false);
  EXPECT_EQ(window->presses, 0) << "the proxy gives the closed window no input";
  EXPECT_EQ(window->updates, updatesBefore) << "nor updates";

  Step(3199);
  EXPECT_EQ(root->GetWidgets().size(), 1u);
  // 2000 + 200 + 1000: the proxy is marked dead here, and the root drops it at the following
  // update.
  Step(3200);
  EXPECT_NE(proxy->GetFlags() & CBaseWidget::FlagDead, 0u) << "removed after time + shift";
  Step(3220);
  EXPECT_TRUE(root->GetWidgets().empty());
  EXPECT_EQ(At(200, 150), 0u) << "neither window nor shadow";
  EXPECT_EQ(Red(At(10, 10)), 0);
  EXPECT_FALSE(destroyed) << "the proxy object is still held here";
  // The one reference left is the local `proxy`, so the root has let go of it. The window lives on
  // with it, which is why `destroyed` is still false.
  EXPECT_EQ(proxy->GetRefCount(), 1);
}

TEST_F(WindowEffectsTest, TheProxyReleasesTheWindow) {
  Load(EffectsXml(kShow, kHide, kShadow));
  bool destroyed = false;
  rig.At(0);
  // No reference is kept here, unlike in the case above: once the root drops the proxy, the window
  // must go with it.
  root->AddChildWindow(wz::gui::CBaseWindowPtrT(new TestWindow(&destroyed)));
  root->GetChildWindow()->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowHideEffect()));
  root->RemoveChildWindow();
  EXPECT_FALSE(destroyed);
  Step(1199);
  // 200 ms of shift and 1000 of time; the step after it lets the root drop the dead proxy.
  Step(1200);
  Step(1220);
  EXPECT_TRUE(root->GetWidgets().empty());
  EXPECT_TRUE(destroyed);
}

TEST_F(WindowEffectsTest, AProxyWithoutItsParametersStillGoes) {
  // The parent is found but not both elements: the proxy draws the closed window only for the
  // hide's time + shift (0 without the element), then removes itself and releases the window.
  const struct {
    const char* name;
    std::string effects;
    double gone;
  } cases[] = {
      {"no shadow element", EffectsXml(kShow, kHide, ""), 1200},
      {"no hide element", EffectsXml(kShow, "", kShadow), 0},
      {"neither", EffectsXml("", "", ""), 0},
  };
  for (const auto& c : cases) {
    // Hides the fixture's rig: each row needs a settings root of its own, since Load adds to the
    // one it has.
    q5::test::UiRig rig;
    ASSERT_TRUE(rig.Load(c.effects));
    bool destroyed = false;
    wz::gui::CBaseWindowPtrT parent(new wz::gui::CBaseWindow(L"parent"));
    rig.At(0);
    parent->AddChildWindow(wz::gui::CBaseWindowPtrT(new TestWindow(&destroyed)));
    parent->GetChildWindow()->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowHideEffect()));
    parent->RemoveChildWindow();
    ASSERT_EQ(parent->GetWidgets().size(), 1u) << c.name;
    // With `gone` at 0 there is no earlier moment to look at.
    if (c.gone > 0) {
      rig.At(c.gone - 1);
      // Two updates here as well, so that a proxy dying too early would also have been dropped and
      // be noticed.
      parent->Update();
      parent->Update();
      EXPECT_EQ(parent->GetWidgets().size(), 1u) << c.name;
    }
    rig.At(c.gone);
    // The first update marks the proxy dead, the second makes the parent drop it.
    parent->Update();
    parent->Update();
    EXPECT_TRUE(parent->GetWidgets().empty()) << c.name;
    EXPECT_TRUE(destroyed) << c.name;
  }
}

TEST_F(WindowEffectsTest, AWindowWithoutAParentWindowClosesWithoutAnimation) {
  Load(EffectsXml(kShow, kHide, kShadow));
  wz::gui::CWindowPtrT window(new TestWindow());
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowHideEffect()));
  EXPECT_EQ(window->GetOffset(), Vector<float>(100, 100)) << "no proxy took its place";
  // The one effect is the hide effect itself; it found no parent to hand the window to.
  EXPECT_EQ(window->GetEffects().size(), 1u);
}

TEST_F(WindowEffectsTest, MissingElementsLeaveTheDefaults) {
  Load(EffectsXml("", "", ""));
  // Made directly from its id, which names the element it looks for. None exists, so the values
  // below are the class's own defaults.
  q5::CWindowShowHideBaseEffect effect(L"show_window_effect");
  EXPECT_EQ(effect.GetBeginScale(), Vector<float>(1, 1));
  EXPECT_EQ(effect.GetEndScale(), Vector<float>(1, 1));
  EXPECT_EQ(effect.GetTime(), 0.0f);
  EXPECT_EQ(effect.GetStart(), 0.0f);
  EXPECT_EQ(q5::CWindowShadowEffect().GetColor().GetPacked(), 0u) << "transparent black";
  // The show effect then ends in its first update, having only scaled (to 1).
  rig.At(50);
  wz::gui::CWindowPtrT window(new TestWindow());
  window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
  // The one effect is the show effect itself.
  EXPECT_EQ(window->GetEffects().size(), 1u) << "no shadow and no fade without their elements";
  // With a time and a shift of 0 a single update has to bring the window to its end state and
  // enable it.
  window->Update();
  EXPECT_EQ(window->GetFlags() & CBaseWidget::FlagDisabled, 0u);
  EXPECT_EQ(window->GetOffset(), Vector<float>(100, 100));
  EXPECT_EQ(window->GetRotation(), wz::misc::MatrixIdentity());
}

TEST_F(WindowEffectsTest, WindowsCreateTheirEffectsFromTheirTemplateThroughTheFactory) {
  Load(EffectsXml(kShow, kHide, kShadow));
  wz::core::CSettings layout;
  // The window names its look, and the look names the effects. Those names serve twice: as keys of
  // the factory and as ids of the parameter elements loaded above.
  ASSERT_TRUE(layout.LoadXmlString(
      "<?xml version=\"1.0\"?><GUITemplates><window_template id=\"look\" show_effect=\"show_window_effect\""
      " hide_effect=\"hide_window_effect\"/><window id=\"w\" window_template=\"look\"/></GUITemplates>"));
  const wz::core::CSettingsGroup& templates = layout.GetChild(L"GUITemplates");
  wz::gui::CWindowPtrT window(new wz::gui::CWindow());
  // The whole group is passed along so that the window can find "look" in it.
  window->Load(templates.GetChild(L"window"), templates);
  root->AddChildWindow(window);
  EXPECT_EQ(Count<q5::CWindowShowEffect>(*window), 1);
  // Nothing is added by hand here: opening creates the show effect and closing the hide effect,
  // which leaves its proxy in the root as in the cases above.
  root->RemoveChildWindow();
  EXPECT_EQ(Count<q5::CWindowHideEffect>(*window), 1);
  ASSERT_EQ(root->GetWidgets().size(), 1u);
  EXPECT_NE(dynamic_cast<q5::CDrawWindowWidget*>(root->GetWidgets().front().get()), nullptr);

  // The registrars live in a file nothing refers to: this fails if the linker dropped them.
  wz::gui::CEffectPtrT show(wz::gui::GetWindowEffectFactory().CreateObject(L"show_window_effect"));
  wz::gui::CEffectPtrT hide(wz::gui::GetWindowEffectFactory().CreateObject(L"hide_window_effect"));
  EXPECT_NE(dynamic_cast<q5::CWindowShowEffect*>(show.get()), nullptr);
  EXPECT_NE(dynamic_cast<q5::CWindowHideEffect*>(hide.get()), nullptr);
}

TEST_F(WindowEffectsTest, DamagedParametersNeverMakeANonFiniteMatrix) {
  // Text that is no number, infinite or negative times, values near the limit of float, and 1e-39,
  // which is below its smallest normal number. Each is used as time, shift and colour at once, and
  // combined with each scale.
  const char* const values[] = {"nan", "-nan", "inf", "-1e38", "1e38", "3.4e38", "-100", "0", "1e-39", "abc", ""};
  // Includes 0, for which a transform has no inverse, and scales so large that multiplying them by
  // the window's size overflows.
  const char* const scales[] = {"nan nan", "1e38 1e38", "-3.4e38 5", "0 0", "inf 1", "1e-30 1e-30", "x"};
  int runs = 0;
  for (const char* value : values) {
    for (const char* scale : scales) {
      q5::test::UiRig rig;
      const std::string v = value, s = scale;
      ASSERT_TRUE(rig.Load(EffectsXml(
          "<gui_effect id=\"show_window_effect\" begin_scale=\"" + s + "\" end_scale=\"" + s + "\" time=\"" + v +
              "\" shift_time=\"" + v + "\" begin_color=\"" + v + "\"/>",
          "<gui_effect id=\"hide_window_effect\" begin_scale=\"" + s + "\" end_scale=\"1 " + v + "\" time=\"" + v +
              "\" shift_time=\"" + v + "\" end_color=\"" + v + "\"/>",
          "<gui_effect id=\"shadow_window_effect\" shadow_color=\"" + v + "\" no_shadow_color=\"" + v + "\"/>")));
      wz::gui::CBaseWindowPtrT parent(new wz::gui::CBaseWindow(L"parent"));
      wz::gui::CBaseWindowPtrT window(new TestWindow());
      rig.At(0);
      parent->AddChildWindow(window);
      window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowShowEffect()));
      // The start, just after it, a middle point and long after the end. Drawing is part of the
      // test because the shadow inverts the window's transform there.
      for (double t : {0.0, 1.0, 500.0, 1e6}) {
        rig.At(t);
        parent->Update();
        Frame([&] { parent->Draw(*renderer); });
        ASSERT_TRUE(IsFinite(window->GetRotation())) << value << " / " << scale << " at " << t;
        ASSERT_TRUE(std::isfinite(window->GetOffset().X) && std::isfinite(window->GetOffset().Y)) << value;
      }
      window->AddEffect(wz::gui::CEffectPtrT(new q5::CWindowHideEffect()));
      parent->RemoveChildWindow();
      // The hide begins with the clock at 1e6, so the first time is its start.
      for (double t : {1e6, 1e6 + 1, 2e6, 1e9}) {
        rig.At(t);
        parent->Update();
        Frame([&] { parent->Draw(*renderer); });
        // The proxy is checked for as long as it exists; with parameters that end the hide at once
        // the list may already be empty.
        for (const auto& child : parent->GetWidgets()) {
          ASSERT_TRUE(IsFinite(child->GetRotation())) << value << " / " << scale << " at " << t;
          ASSERT_TRUE(std::isfinite(child->GetOffset().X) && std::isfinite(child->GetOffset().Y)) << value;
        }
      }
      ++runs;
    }
  }
  // 11 values times 7 scales. Extending either list means changing this number.
  EXPECT_EQ(runs, 77);
}

}  // namespace
