// The mouse wheel over an edit loaded with scroll bars: over the text, the track, the thumb or
// an arrow, each notch moves the bar under the pointer (the vertical one over the text) by the
// bars' step, whatever the scroll template's own wheel factor; the text and the caret follow.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/EditWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiHostSupport.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CEditWidget;
using wz::gui::CEditWidgetPtrT;
using wz::gui::FloatInsets;
using wz::misc::Vector;

// Printable ASCII as 8 x 7 cells advancing 10; lines 12 apart.
std::string FontXml() {
  std::string xml =
      "<data><Font Padding=\"0 0 0 0\" Space=\"10\" PixHeight=\"10\" Baseline=\"2\" SymbolGap=\"0\" LineGap=\"2\"/>";
  for (int c = 33; c < 127; ++c) xml += "<Char Code=\"" + std::to_string(c) + "\" Rect=\"0 0 8 7\" Width=\"10\"/>";
  return xml + "</data>";
}

// A 100 x 46 edit with insets 5; bars 16 thick whose templates ask for 1 a wheel notch.
const char* const kTemplates =
    "<t><edit_template id=\"e\" font=\"f\" back_image=\"back\" cursor_image=\"caret\">"
    "<insets left=\"5\" right=\"5\" top=\"5\" bottom=\"5\"/>"
    "<horizontal_scroll scroll_template=\"h\"/><vertical_scroll scroll_template=\"v\"/></edit_template>"
    "<scroll_template id=\"h\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"false\" mouse_wheel_k=\"1\"/>"
    "<scroll_template id=\"v\" back_image=\"track\" thumb_image=\"thumb\" top_image=\"arrow\""
    " bottom_image=\"arrow\" vertical=\"true\" mouse_wheel_k=\"1\"/></t>";

class EditWheel : public wz::test::GuiDrawTest {
 protected:
  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<wz::test::GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
    resources->AddFont("f", FontXml(), 8, 8);
    resources->AddTexture("back", 100, 46, 0xFF000040u);
    resources->AddTexture("caret", 2, 10, 0xFFFF0000u);
    resources->AddTexture("track", 16, 16, 0xFF303030u);
    // Buttons take a quarter of their picture's width (one state each).
    resources->AddTexture("thumb", 64, 16, 0xFF00FF00u);
    resources->AddTexture("arrow", 64, 16, 0xFF808080u);
    owner->SetSize(256, 128);
  }
  void TearDown() override {
    owner = nullptr;
    resources.reset();
    GuiDrawTest::TearDown();
  }
  // An edit at (10, 10) in the owner, loaded with these attributes.
  CEditWidgetPtrT Loaded(const std::string& attributes) {
    wz::core::CSettings tree;
    EXPECT_TRUE(wz::test::ParseXml(tree, std::string(kTemplates) + "<a edit_template=\"e\" x=\"10\" y=\"10\" " +
                                             attributes + "/>"));
    CEditWidgetPtrT edit(new CEditWidget(CImage(), CImage(), L"", nullptr, FloatInsets(), L"", 0, 0));
    owner->AddWidget(edit);
    edit->Load(tree.GetChild(L"a"), tree.GetChild(L"t"));
    return edit;
  }

  wz::test::TestServices services;
  wz::test::TestGuiHost host;
  boost::intrusive_ptr<wz::test::ActionRecorder> owner{new wz::test::ActionRecorder()};
  std::unique_ptr<wz::test::GuiResources> resources;
};

// Lines of 30 characters: the text is 300 wide and 12 x 20 - 2 high.
std::wstring LongText() {
  std::wstring text;
  for (int line = 0; line < 20; ++line) text += (line ? L"\n" : L"") + std::wstring(30, L'A' + line % 26);
  return text;
}

TEST_F(EditWheel, EachNotchMovesTheBarUnderThePointerByTheStep) {
  enum Part { Text, Track, Thumb, Arrow };
  struct Case {
    const char* name;
    Vector<int> point;  // in the owner's coordinates; the edit is at (10, 10), 100 x 86
    bool vertical;      // which bar is under the point (the vertical one for the text)
    Part part;
  };
  const Case cases[] = {
      {"over the text", Vector<int>(40, 30), true, Text},
      {"over the text's inset", Vector<int>(12, 12), true, Text},
      {"over the vertical track", Vector<int>(102, 60), true, Track},
      {"over the vertical thumb", Vector<int>(102, 29), true, Thumb},
      {"over the vertical arrow", Vector<int>(102, 14), true, Arrow},
      {"over the horizontal track", Vector<int>(50, 88), false, Track},
      {"over the horizontal arrow", Vector<int>(14, 88), false, Arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEditWidgetPtrT edit = Loaded("multiline=\"true\" horz_scroll=\"true\" vert_scroll=\"true\" height=\"86\"");
    edit->SetText(LongText());
    edit->SetCaretPos(0);
    const wz::gui::CScrollWidgetPtrT& moved = c.vertical ? edit->GetVertScroll() : edit->GetHorzScroll();
    const wz::gui::CScrollWidgetPtrT& kept = c.vertical ? edit->GetHorzScroll() : edit->GetVertScroll();
    ASSERT_EQ(moved->GetValue(), 0.0f);
    ASSERT_GT(moved->GetMaxValue() - moved->GetPageSize(), 60.0f) << "room for three notches";
    // The point lies over the part the case names.
    const Vector<int> inEdit = edit->AdaptPos(c.point);
    const Vector<int> inBar = moved->AdaptPos(inEdit);
    const auto over = [&](const wz::gui::CWidget& w) {
      return w.GetPoly().IsContains(static_cast<float>(inBar.X), static_cast<float>(inBar.Y));
    };
    const bool overBar = moved->GetPoly().IsContains(static_cast<float>(inEdit.X), static_cast<float>(inEdit.Y));
    EXPECT_EQ(overBar, c.part != Text);
    const bool overButton = over(*moved->GetThumb()) || over(*moved->GetUpArrow()) || over(*moved->GetDownArrow());
    EXPECT_EQ(overButton, c.part == Thumb || c.part == Arrow);
    EXPECT_EQ(over(*moved->GetThumb()), c.part == Thumb);
    const Vector<float> caret = edit->GetCaretImage()->GetOffset();

    // Towards the user scrolls on, away from the user back.
    EXPECT_TRUE(owner->OnMouseWheel(c.point, -1, 0, false));
    EXPECT_EQ(moved->GetValue(), 20.0f);
    EXPECT_TRUE(owner->OnMouseWheel(c.point, -2, 0, false));
    EXPECT_EQ(moved->GetValue(), 60.0f);
    EXPECT_EQ(kept->GetValue(), 0.0f);
    const Vector<float> shifted = edit->GetCaretImage()->GetOffset();
    EXPECT_EQ(c.vertical ? caret.Y - shifted.Y : caret.X - shifted.X, 60.0f) << "the caret follows its character";
    const wz::misc::Rect<int> area = edit->GetTextRect();
    EXPECT_EQ(c.vertical ? area.Y : area.X, 5 - 60) << "the text follows the bar";
    EXPECT_TRUE(owner->OnMouseWheel(c.point, 3, 0, false));
    EXPECT_EQ(moved->GetValue(), 0.0f);
    owner->RemoveWidget(edit.get());
    owner->Update();
  }
}

TEST_F(EditWheel, WithoutAVerticalBarTheWheelOverTheTextIsLeftToTheOwner) {
  for (const char* attributes : {"", "multiline=\"true\" horz_scroll=\"true\""}) {
    SCOPED_TRACE(attributes);
    CEditWidgetPtrT edit = Loaded(attributes);
    edit->SetText(LongText());
    const float before = edit->GetHorzScroll() ? edit->GetHorzScroll()->GetValue() : 0.0f;
    EXPECT_FALSE(edit->OnMouseWheel(Vector<int>(30, 20), -1, 0, false));
    EXPECT_EQ(edit->GetHorzScroll() ? edit->GetHorzScroll()->GetValue() : 0.0f, before);
    owner->RemoveWidget(edit.get());
    owner->Update();
  }
  // A wheel offered to every widget (not over this edit) does not scroll it either.
  CEditWidgetPtrT edit = Loaded("multiline=\"true\" vert_scroll=\"true\"");
  edit->SetText(LongText());
  edit->OnMouseWheel(Vector<int>(300, 300), -1, 0, true);
  EXPECT_EQ(edit->GetVertScroll()->GetValue(), 0.0f);
}

}  // namespace
