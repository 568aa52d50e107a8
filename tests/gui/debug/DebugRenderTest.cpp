// The debug frame: with "debug_render" "true" in "settings", every widget outlines its rectangle
// in its colour. The switch is read once per process, at the first draw, so this test has a
// program of its own.
#include <gtest/gtest.h>

#include "tests/graphics/RenderFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::test::Probe;
using wz::test::ProbePtr;

class DebugRender : public wz::test::RendererTest {};

TEST_F(DebugRender, WidgetsOutlineTheirRectangleInTheirColour) {
  wz::test::TestServices services;
  ASSERT_TRUE(services.settings.LoadXmlString("<?xml version=\"1.0\"?>\n<settings debug_render=\"true\"/>"));
  ProbePtr root = new Probe(L"root");
  ProbePtr w = new Probe(L"w");
  w->SetOffset(10, 10);
  w->SetSize(40, 30);
  w->SetColor(wz::graphics::Color(0, 255, 0));
  root->AddWidget(w);
  Frame([&] { root->Draw(*renderer); });
  EXPECT_EQ(At(30, 10), 0x00FF00u);  // top edge
  EXPECT_EQ(At(10, 25), 0x00FF00u);  // left edge
  EXPECT_EQ(At(30, 25), 0u);         // inside stays empty
  // The setting is not read again.
  services.settings.GetChildRef(L"settings")->SetId(L"gone");
  Frame([&] { root->Draw(*renderer); });
  EXPECT_EQ(At(30, 10), 0x00FF00u);
}

}  // namespace
