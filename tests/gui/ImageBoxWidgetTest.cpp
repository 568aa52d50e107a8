// The image box: the content centred and cut at the insets over the frame (pixels), the input it
// keeps from its children and content, "on_mouse_down", the stretch mode, the size from the frame
// picture, content kept alive while shown, and garbled elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/Settings.h"
#include "framework/core/SettingsGroup.h"
#include "framework/gui/ImageBoxWidget.h"
#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using wz::graphics::CImage;
using wz::gui::CImageBoxWidget;
using wz::gui::CImageBoxWidgetPtrT;
using wz::gui::CWidget;
using wz::misc::Vector;
using wz::test::Probe;

// Records the name of each action sent up to it, in order and with repeats, so a test can count
// how often a press was reported.
class Owner : public Probe {
 public:
  Owner() : Probe(L"owner") {}
  void OnChildAction(const std::wstring& action, CWidget*) override { actions.push_back(action); }
  std::vector<std::wstring> actions;
};

class ImageBoxTest : public wz::test::GuiDrawTest {
 protected:
  // A box 200 x 100 on a blue frame picture, insets 10 all round.
  CImageBoxWidgetPtrT Box() {
    // The box takes its size from the frame picture, so no SetSize is needed to get 200 x 100.
    CImageBoxWidgetPtrT box(
        new CImageBoxWidget(CImage(Picture(200, 100, [](int, int) { return 0xFF0000FFu; })), L"box", 0, 0));
    // Insets of 10 leave the content the columns 10 to 189 and the rows 10 to 89.
    box->SetInsets(wz::gui::FloatInsets(10, 10, 10, 10));
    return box;
  }
  // The pointer returned here is often a temporary that dies at the end of the SetContent
  // statement, so the box must take its own reference during that call.
  static boost::intrusive_ptr<Probe> Content(float w, float h) {
    boost::intrusive_ptr<Probe> content(new Probe(L"content"));
    content->fill = true;
    content->SetSize(w, h);
    return content;
  }
};

// The offset is half the difference in size: (200 - 50) / 2 = 75 and (100 - 20) / 2 = 40. Content
// larger than the box gets a negative one: (200 - 300) / 2 = -50 and (100 - 150) / 2 = -25.
TEST_F(ImageBoxTest, TheContentIsCentredAndCutAtTheInsets) {
  const std::uint32_t white = 0xFFFFFFu, blue = 0x0000FFu;
  const struct {
    float w, h;
    Vector<float> offset;
    // The points sit in pairs on both sides of an edge. Content 50 wide at 75 ends at column 124,
    // so 125 shows the frame; the oversized one is cut at column 10, so 9 shows the frame.
    struct {
      int x, y;
      std::uint32_t rgb;
    } pixels[4];
  } cases[] = {
      {50, 20, Vector<float>(75, 40), {{75, 40, white}, {74, 40, blue}, {124, 59, white}, {125, 59, blue}}},
      {300, 150, Vector<float>(-50, -25), {{10, 10, white}, {9, 50, blue}, {190, 50, blue}, {189, 89, white}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    CImageBoxWidgetPtrT box = Box();
    EXPECT_EQ(box->GetSize(), Vector<float>(200, 100));
    box->SetContent(Content(c.w, c.h).get());
    EXPECT_EQ(box->GetContent()->GetOffset(), c.offset);
    Frame([&] { box->Draw(*renderer); });
    for (const auto& p : c.pixels) EXPECT_EQ(At(p.x, p.y), p.rgb) << p.x << "," << p.y;
    // Matters for the oversized content, which reaches row 124 and would paint row 95 without the
    // cut.
    EXPECT_EQ(At(100, 95), blue) << "the frame under the bottom inset";
  }
}

TEST_F(ImageBoxTest, ContentStaysAliveWhileShownAndIsUpdatedByTheBox) {
  CImageBoxWidgetPtrT box = Box();
  {
    // This pointer goes out of scope before the update and the draw, which leaves the box as the
    // holder that keeps the content alive.
    boost::intrusive_ptr<Probe> content = Content(50, 20);
    box->SetContent(content.get());
  }
  box->Update();
  EXPECT_EQ(static_cast<Probe*>(box->GetContent())->updates, 1);
  Frame([&] { box->Draw(*renderer); });
  EXPECT_EQ(At(100, 50), 0xFFFFFFu);
  // Null takes the content away, and the centre shows the frame picture again.
  box->SetContent(nullptr);
  Frame([&] { box->Draw(*renderer); });
  EXPECT_EQ(At(100, 50), 0x0000FFu);
}

TEST_F(ImageBoxTest, InputStaysWithTheBoxAndAPressIsReported) {
  boost::intrusive_ptr<Owner> owner(new Owner());
  CImageBoxWidgetPtrT box = Box();
  owner->AddWidget(box);
  std::vector<std::wstring> journal;
  // Child and content share one journal and are as large as the box, so the point (50, 50) lies in
  // both and a forwarded event would leave an entry.
  boost::intrusive_ptr<Probe> child(new Probe(L"child", 0, 0, &journal));
  child->SetSize(200, 100);
  box->AddWidget(child);
  boost::intrusive_ptr<Probe> content(new Probe(L"content", 0, 0, &journal));
  content->SetSize(200, 100);
  box->SetContent(content.get());
  for (bool broadcast : {false, true}) {
    EXPECT_TRUE(box->OnMouseMove(Vector<int>(50, 50), 0, broadcast));
    EXPECT_TRUE(box->OnMouseWheel(Vector<int>(50, 50), 1, 0, broadcast));
    EXPECT_TRUE(box->OnMouseDown(Vector<int>(50, 50), 0, 0, broadcast));
  }
  EXPECT_TRUE(journal.empty());
  // One report for each of the two deliveries. The total of two below shows that moves and wheel
  // turns report nothing.
  EXPECT_EQ(std::count(owner->actions.begin(), owner->actions.end(), L"on_mouse_down"), 2);
  EXPECT_EQ(owner->actions.size(), 2u);
  CImageBoxWidgetPtrT alone = Box();
  // Without an owner there is nobody to report to, yet the press is still taken.
  EXPECT_TRUE(alone->OnMouseDown(Vector<int>(50, 50), 0, 0, false));
}

TEST_F(ImageBoxTest, TheStretchModeKeepsOnlyKnownValues) {
  CImageBoxWidgetPtrT box = Box();
  EXPECT_EQ(box->GetStretchMode(), 1);
  // One box goes through all rows, so their order counts: 7 is refused and leaves the initial 1,
  // while 5 is refused after 4 and leaves 4. The negative -3 is accepted.
  const struct {
    int set, kept;
  } cases[] = {{7, 1}, {4, 4}, {5, 4}, {0, 0}, {-3, -3}, {2, 2}};
  for (const auto& c : cases) {
    box->SetStretchMode(c.set);
    EXPECT_EQ(box->GetStretchMode(), c.kept) << c.set;
  }
}

TEST_F(ImageBoxTest, LoadsTheFrameSizeInsetsAndStretch) {
  wz::test::GuiResources resources(renderer.get());
  ASSERT_TRUE(resources.ok);
  resources.AddTexture("frame", 64, 32, 0xFF00FF00u);
  wz::core::CSettings tree;
  ASSERT_TRUE(wz::test::ParseXml(
      tree,
      "<t><imagebox_template id=\"i\"><insets left=\"3\" top=\"4\"/></imagebox_template></t>"
      "<a imagebox_template=\"i\" frame_image=\"frame\" stretch=\"fill\" id=\"box\"/>"
      "<b frame_image=\"frame\" stretch=\"Fill\"/>"
      "<c imagebox_template=\"none\" frame_image=\"no such\" stretch=\"\xC3\xA9\" x=\"abc\"/>"
      "<d imagebox_template=\"i\" frame_image=\"\" stretch=\"width\"/>"));
  // Only a dimension that is zero before loading is filled from the picture: "a" gets 64 x 32, "b"
  // keeps its width 100 and takes the height 32. "Fill" with a capital is not recognised and
  // leaves mode 1. The insets are ordered left, right, top, bottom.
  const struct {
    const wchar_t* name;
    Vector<float> before, after;
    int stretch;
    wz::gui::FloatInsets insets;
  } cases[] = {
      {L"a", Vector<float>(), Vector<float>(64, 32), 4, wz::gui::FloatInsets(3, 0, 4, 0)},
      {L"b", Vector<float>(100, 0), Vector<float>(100, 32), 1, wz::gui::FloatInsets()},
      {L"c", Vector<float>(), Vector<float>(), 1, wz::gui::FloatInsets()},
      {L"d", Vector<float>(10, 20), Vector<float>(10, 20), 2, wz::gui::FloatInsets(3, 0, 4, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.name));
    CImageBoxWidgetPtrT box(new CImageBoxWidget(std::wstring(), std::wstring(), 0, 0));
    // The size has to be set before Load, which looks at it to decide what to take from the
    // picture.
    box->SetSize(c.before.X, c.before.Y);
    box->Load(tree.GetChild(c.name), tree.GetChild(L"t"));
    EXPECT_EQ(box->GetSize(), c.after);
    EXPECT_EQ(box->GetStretchMode(), c.stretch);
    EXPECT_EQ(box->GetInsets(), c.insets);
    // Case "c" still has no size here, so updating and drawing content in an empty box must work
    // too.
    box->SetContent(Content(30, 30).get());
    box->Update();
    Frame([&] { box->Draw(*renderer); });
  }
}

}  // namespace
