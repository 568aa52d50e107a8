// The background editor on a whole backgrounds file of which it passes over a line (a key state
// moved out of its animation): it says so once, naming the line and the kept copy, shows what it
// took in, and its saves leave the copy as it was.
#include <gtest/gtest.h>

#include "framework/base/TextConv.h"
#include "platform/window/Window.h"
#include "tests/app/BackgroundEditorRig.h"

namespace {

using namespace wz::test;

TEST_F(BackgroundEditorApp, ALinePassedOverIsToldAndTheFileKeptBeforeASave) {
  std::string text = Slurp(File());
  // The first key state moved before its object's animation element.
  const std::size_t animation = text.find("<animation");
  const std::size_t state = text.find("<state", animation);
  ASSERT_NE(state, std::string::npos);
  const std::size_t stateEnd = text.find("/>", state) + 2;
  const std::string line = text.substr(state, stateEnd - state);
  text.erase(state, stateEnd - state);
  text.insert(text.rfind('\n', animation) + 1, line + "\n");
  std::ofstream(File(), std::ios::binary) << text;
  wz::window::TakeRecordedMessageBoxes();
  Start();
  ASSERT_EQ(editor->GetOpenBackgrounds().size(), 1u);
  const std::filesystem::path kept = work.Path() / "properties" / "backgrounds.xml.damaged-1";
  EXPECT_EQ(Slurp(kept), text);
  const std::vector<wz::window::RecordedMessageBox> boxes = wz::window::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, wz::window::MessageBoxKind::Warning);
  EXPECT_NE(boxes[0].text.find(L"which the background editor does not take in"), std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(wz::misc::Utf8ToWide(std::filesystem::absolute(kept).lexically_normal().string())),
            std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  EXPECT_NE(boxes[0].text.find(L"The editor shows what it took in."), std::wstring::npos)
      << wz::misc::WideToUtf8(boxes[0].text);
  // Saved: the file holds what the editor shows, the copy what the file held.
  ASSERT_TRUE(editor->SaveAllBackgrounds());
  EXPECT_EQ(Slurp(kept), text);
  EXPECT_NE(Slurp(File()), text);
  EXPECT_FALSE(std::filesystem::exists(work.Path() / "properties" / "backgrounds.xml.damaged-2"));
  EXPECT_TRUE(wz::window::TakeRecordedMessageBoxes().empty());
}

}  // namespace
