#pragma once
// A fixed table loaded from template XML on a drawing test with textures by id: "back" (blue),
// "sel" (green), "hint" (red), the scroll bar's parts, and the font "font" (glyphs "A" to "C" as
// white 8 x 8 cells, advance 10, line height 8). The table sits at (x, y) in a recording owner.

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "game/ui/FixedTableWidget.h"
#include "tests/gui/GuiResourceFixture.h"
#include "tests/gui/GuiTestSupport.h"

namespace q5::test {

constexpr std::uint32_t kBack = 0xFF0000FFu;
constexpr std::uint32_t kSel = 0xFF00FF00u;
constexpr std::uint32_t kHint = 0xFFFF0000u;

class FixedTableTest : public wz::test::GuiResourceTest {
 protected:
  FixedTableTest(int width = 320, int height = 240) : GuiResourceTest(width, height) {}

  void SetUp() override {
    GuiResourceTest::SetUp();
    resources->AddTexture("back", 40, 40, kBack);
    resources->AddTexture("sel", 40, 40, kSel);
    resources->AddTexture("hint", 16, 16, kHint);
    resources->AddTexture("track", 16, 64, 0xFF404040u);
    resources->AddTexture("thumb", 16, 16, 0xFF808080u);
    resources->AddTexture("arrow", 16, 16, 0xFF606060u);
    resources->AddFont("font", wz::test::DrawFontXml(), 24, 8);
  }
  void TearDown() override {
    owner.reset();
    GuiResourceTest::TearDown();
  }

  // The template "t" with `look` added to its attributes, and the element with `attributes`.
  CFixedTableWidgetPtrT Make(const std::string& attributes, const std::string& look = std::string(),
                             bool withScroll = true) {
    wz::core::CSettings tree;
    const std::string xml =
        "<T><fixed_table_template id=\"t\" default_cell_back_image=\"back\" "
        "default_selected_cell_back_image=\"sel\" hint_image_block=\"hint\" hint_font=\"font\" " +
        std::string(withScroll ? "scroll_template=\"s\" " : "") + look +
        "/><scroll_template id=\"s\" vertical=\"true\" thumb_image=\"thumb\" back_image=\"track\" "
        "top_image=\"arrow\" bottom_image=\"arrow\"/></T>"
        "<E fixed_table_template=\"t\" " +
        attributes + "/>";
    EXPECT_TRUE(wz::test::ParseXml(tree, xml)) << xml;
    CFixedTableWidgetPtrT table(new CFixedTableWidget());
    owner->AddWidget(table);
    table->Load(tree.GetChild(L"E"), tree.GetChild(L"T"));
    return table;
  }

  // One frame with the owner drawn.
  void DrawOwner() {
    Frame([&] { owner->Draw(*renderer); });
  }

  wz::test::TestServices services;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
};

}  // namespace q5::test
