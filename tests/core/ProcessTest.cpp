#include "platform/os/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/core/TempFolder.h"
#include "tests/support/Bounded.h"

namespace {

TEST(Process, LowestProcessorOfAMask) {
  const struct {
    std::uint64_t mask;
    int cpu;
  } cases[] = {{0b1100, 2}, {0b1, 0}, {0x80000000ull, 31}, {0, -1}, {0x100000000ull, -1}, {0x1'8000'0000ull, 31}};
  for (const auto& c : cases) EXPECT_EQ(wz::os::LowestProcessorOfMask(c.mask), c.cpu) << c.mask;
}

TEST(Process, PinningLeavesOneProcessorForThisThreadAndItsChildren) {
  std::uint64_t before = wz::os::GetThreadAffinityMask();
  ASSERT_NE(before, 0u);
  // Pinned on a thread of its own, so the test program keeps its processors.
  wz::test::BoundedThread pinned("the pinned thread", [before] {
    int cpu = wz::os::PinToLowestProcessor();
    EXPECT_EQ(cpu, wz::os::LowestProcessorOfMask(before));
    EXPECT_EQ(wz::os::GetThreadAffinityMask(), std::uint64_t{1} << cpu);
    wz::test::BoundedThread child("the pinned thread's child",
                                  [cpu] { EXPECT_EQ(wz::os::GetThreadAffinityMask(), std::uint64_t{1} << cpu); });
    child.Join();
  });
  pinned.Join();
  EXPECT_EQ(wz::os::GetThreadAffinityMask(), before);
}

// The opener gets the path as one argument, never through a shell.
TEST(Process, OpenWithDesktopHandsThePathToTheOpener) {
  wz::test::TempFolder folder;
  const std::string record = folder / "opened.txt";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp'\n/bin/mv '" << record << ".tmp' '"
           << record << "'\n";
  }
  chmod((folder / "xdg-open").c_str(), 0755);
  wz::test::ScopedEnv path("PATH", folder.Path().c_str());
  const std::string file = "play.url; touch injected";
  ASSERT_TRUE(wz::os::OpenWithDesktop(file));
  ASSERT_TRUE(wz::test::PollUntil([&] { return std::filesystem::exists(record); }, "the opener to record its arguments"));
  std::ifstream in(record);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "1|play.url; touch injected");
  EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST(Process, OpenWithDesktopWithoutAnOpener) {
  wz::test::TempFolder folder;
  wz::test::ScopedEnv path("PATH", folder.Path().c_str());
  EXPECT_FALSE(wz::os::OpenWithDesktop("play.url"));
}

}  // namespace
