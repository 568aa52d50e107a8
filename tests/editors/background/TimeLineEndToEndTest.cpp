// The shipped time line end to end, headless: "bge_imageobject_timeline" built by the widget
// factory from the game folder's layout, templates, pictures and font, with key points at 0, 2
// and 5 s; a press on the scale's upper half at 3 s, the key point at 2 s dragged to about 4 s,
// two wheel turns and the close button. Thumb and key points are read back at X(t), the labels
// are drawn, and the owner hears everything in order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editors/background/TimeLineWidget.h"
#include "framework/base/TextConv.h"
#include "framework/core/SettingsGroup.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/gui/WidgetFactory.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WorkingFolder.h"

namespace {

using q5::bge::CTimeLineWidget;
using wz::gui::CBaseWidget;
using IV = wz::misc::Vector<int>;

class ShippedBackgroundTimeLine : public wz::test::GuiDrawTest {
 protected:
  ShippedBackgroundTimeLine() : GuiDrawTest(640, 48) {}
  void SetUp() override {
    GuiDrawTest::SetUp();
    ASSERT_TRUE(m_GameFolder.Enter(WZ_DATA_DIR));
    manager = std::make_unique<wz::core::CResourceManager>(renderer.get(), nullptr);
    for (const char* file : {"properties/resources.xml", "properties/fonts.xml", "properties/gui.xml",
                             "properties/guitemplates.xml"})
      ASSERT_TRUE(settings.LoadXml(wz::misc::AnsiToWide(std::string(file)))) << file;
  }
  void TearDown() override {
    timeLine.reset();
    owner.reset();
    manager.reset();
    m_GameFolder.Leave();
    GuiDrawTest::TearDown();
  }
  const wz::core::CSettingsGroup& Find(const wchar_t* element, const wchar_t* id) const {
    return settings.GetChildByAttribute(element, L"id", id, true);
  }
  float X(float t) const {
    return 10.0f + CTimeLineWidget::CScaleWidget::GetLabelMargin() +
           (t - timeLine->GetTimeOffset()) * timeLine->GetStepLine() / timeLine->GetScale();
  }
  // Columns in row y whose colour is rgb.
  std::vector<int> Columns(int y, std::uint32_t rgb) const {
    std::vector<int> out;
    for (int x = 0; x < width; ++x)
      if (At(x, y) == rgb) out.push_back(x);
    return out;
  }

  wz::core::CSettings settings;
  std::unique_ptr<wz::core::CResourceManager> manager;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
  q5::bge::CTimeLineWidgetPtrT timeLine;

 private:
  wz::test::WorkingFolder m_GameFolder;
};

TEST_F(ShippedBackgroundTimeLine, PressDragWheelAndClose) {
  manager->LoadResources(Find(L"group", L"bge_timeline"));
  manager->LoadEntry(Find(L"image", L"gui_demo_font_image"));
  manager->LoadEntry(Find(L"font", L"bge_timeline_font"));
  ASSERT_NE(manager->GetFont(L"bge_timeline_font"), nullptr);
  const wz::core::CSettingsGroup& element = Find(L"timeline_widget", L"bge_imageobject_timeline");
  const wz::core::CSettingsGroup* templates = settings.GetChildRef(L"GUITemplates");
  ASSERT_NE(templates, nullptr);
  wz::gui::CWidgetPtrT made(wz::gui::GetWidgetFactory().CreateObject(element.GetId()));
  timeLine = dynamic_cast<CTimeLineWidget*>(made.get());
  ASSERT_NE(timeLine, nullptr);
  owner->AddWidget(timeLine);
  timeLine->Load(element, *templates);
  EXPECT_EQ(timeLine->GetId(), L"bge_imageobject_timeline");
  EXPECT_FLOAT_EQ(timeLine->GetLength(), 60.0f);
  ASSERT_NE(timeLine->GetScrollBar(), nullptr);
  EXPECT_EQ(timeLine->GetScrollBar()->GetFlags() & 3u, 3u);  // one minute fits the page

  for (float t : {0.0f, 2.0f, 5.0f}) ASSERT_TRUE(timeLine->AddKeyPoint(t));
  owner->actions.clear();
  const int top = 2;
  const int bottom = static_cast<int>(timeLine->GetScaleWidget()->GetSize().Y) - 2;

  timeLine->OnMouseDown(IV(static_cast<int>(std::lround(X(3.0f))), top), CBaseWidget::LeftButton, 0, false);
  timeLine->OnMouseUp(IV(static_cast<int>(std::lround(X(3.0f))), top), CBaseWidget::LeftButton, 0, true);
  EXPECT_NEAR(timeLine->GetValue(), 3.0f, 0.2f);

  timeLine->OnMouseDown(IV(static_cast<int>(std::lround(X(2.0f))), bottom), CBaseWidget::LeftButton, 0, false);
  timeLine->OnMouseMove(IV(static_cast<int>(std::lround(X(3.0f))), bottom), 0, true);
  timeLine->OnMouseMove(IV(static_cast<int>(std::lround(X(4.0f))), bottom), 0, true);
  timeLine->OnMouseUp(IV(static_cast<int>(std::lround(X(4.0f))), bottom), CBaseWidget::LeftButton, 0, true);
  EXPECT_NEAR(timeLine->GetSelectedKeyPointTime(), 4.0f, 0.2f);
  const float dragged = timeLine->GetSelectedKeyPointTime();

  EXPECT_TRUE(timeLine->OnMouseWheel(IV(100, top), -1, 0, false));
  EXPECT_TRUE(timeLine->OnMouseWheel(IV(100, top), -1, 0, false));
  EXPECT_FLOAT_EQ(timeLine->GetScale(), 3.0f);
  timeLine->DoUpdate();

  Frame([&] { timeLine->Draw(*renderer); });
  // The orange thumb around X(value), the diamonds at X of their times (the dragged one
  // selected: magenta).
  const std::vector<int> thumb = Columns(top, 0xFF7800u);
  ASSERT_FALSE(thumb.empty());
  EXPECT_NEAR((thumb.front() + thumb.back()) / 2.0f, X(timeLine->GetValue()) - 0.5f, 1.0f);
  const int middle = bottom - 3;
  const std::vector<int> plain = Columns(middle, 0xFFDC00u);
  const std::vector<int> selected = Columns(middle, 0xFF00FFu);
  // In that row a diamond covers columns 1 to 6 of its 8, so its left edge is X(t) - 3 and its
  // right edge X(t) + 2. At scale 3 the three overlap, each drawn over the one before.
  ASSERT_FALSE(selected.empty());
  ASSERT_FALSE(plain.empty());
  EXPECT_NEAR(selected.front(), X(dragged) - 3.0f, 1.0f);
  EXPECT_NEAR(plain.front(), X(0.0f) - 3.0f, 1.0f);
  EXPECT_NEAR(plain.back(), X(5.0f) + 2.0f, 1.0f);
  for (const auto& k : timeLine->GetKeyPoints())
    EXPECT_NEAR(k.widget->GetOffset().X + k.widget->GetSize().X / 2.0f, X(k.time), 0.01f);
  // Labels: white text below the long ticks.
  int white = 0;
  for (int y = 5; y < static_cast<int>(timeLine->GetScaleWidget()->GetSize().Y); ++y)
    for (int x = 10; x < 600; ++x) white += At(x, y) == 0xFFFFFFu ? 1 : 0;
  EXPECT_GT(white, 20);

  const wz::gui::CButtonWidgetPtrT& close = timeLine->GetCloseButton();
  const IV onClose(static_cast<int>(close->GetOffset().X + close->GetSize().X / 2), 4);
  timeLine->OnMouseDown(onClose, CBaseWidget::LeftButton, 0, false);
  timeLine->OnMouseUp(onClose, CBaseWidget::LeftButton, 0, true);
  EXPECT_EQ(timeLine->GetFlags() & 3u, 3u);

  const std::vector<std::wstring> expected = {
      L"value_changed",      L"value_changed",                                         // press and release at 3 s
      L"key_point_selected", L"value_changed",                                         // press on 2 s
      L"key_point_changed",  L"value_changed", L"key_point_changed", L"value_changed",  // two moves
      L"timeline_hide"};
  EXPECT_EQ(owner->actions, expected);
}

}  // namespace
