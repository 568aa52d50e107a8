// A tree of 10,000 expanded nodes (100 groups of 99 rows) scrolled by one pixel and drawn every
// frame, against a tree of 100 nodes (one such group) scrolled the same way over the same rows,
// on the 1024x768 software device with the demo tree's look from the data folder. The big tree
// is scrolled to its 51st group, so both views show the same rows; both frames are read back and
// compared (the rows' view; the bars' thumbs differ) at several scroll positions before timing.
// Rows outside the view are not drawn, so the big tree should cost little more than the small one
// (target at most 2x). Repeat with --benchmark_repetitions=10 on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/GuiBenchSupport.h"
#include "framework/graphics/Font.h"
#include "framework/gui/TreeWidget.h"
#include "tests/support/TestPaths.h"

namespace {

using wz::gui::CTreeWidget;
using wz::gui::CTreeWidgetPtrT;
typedef CTreeWidget::CNode CNode;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kGroups = 100;
constexpr int kRowsPerGroup = 100;  // the group and its 99 children
constexpr int kShownGroup = 50;

using Root = wz::bench::RootWidget;

struct Scene : wz::bench::DemoDataDevice {
  boost::intrusive_ptr<Root> bigRoot = new Root, smallRoot = new Root;
  CTreeWidgetPtrT big, small;
  float lineHeight = 0;
  int frame = 0;

  Scene() : DemoDataDevice(kWidth, kHeight) {
    if (!LoadDemoData(WZ_DATA_DIR,
                      {L"properties/resources.xml", L"properties/fonts.xml", L"properties/guitemplates.xml"}))
      return;
    wz::core::CSettings element;
    element.LoadXmlString("<?xml version=\"1.0\"?>\n<tree_widget tree_template=\"demo_tree\"/>");
    const wz::graphics::CImage icon(std::wstring(L"gui_demo_tree_icon"));
    big = Make(element.GetFirstChild(), *bigRoot);
    small = Make(element.GetFirstChild(), *smallRoot);
    if (!big->GetFont()) return;
    lineHeight = static_cast<float>(big->GetFont()->GetPixHeight());
    // Built outside the trees and moved in once each, so the bars are measured once.
    big->MoveNode(Groups(icon, 0, kGroups).get(), nullptr, nullptr);
    small->MoveNode(Groups(icon, kShownGroup, kShownGroup + 1).get(), nullptr, nullptr);
  }
  CTreeWidgetPtrT Make(const wz::core::CSettingsGroup& element, Root& root) {
    CTreeWidgetPtrT tree(new CTreeWidget());
    tree->Load(element, settings.GetChild(L"GUITemplates"));
    tree->SetOffset(100, 100);
    tree->SetSize(400, 500);
    root.SetSize(kWidth, kHeight);
    root.AddWidget(tree);
    return tree;
  }
  // An expanded group holding the groups [first, last), each expanded with its 99 rows.
  static CTreeWidget::CNodePtrT Groups(const wz::graphics::CImage& icon, int first, int last) {
    CTreeWidget::CNodePtrT top(new CNode(icon, L"Top", nullptr, 0));
    top->RaiseFlag(CNode::FlagGroup | CNode::FlagExpanded);
    CTreeWidget helper;
    helper.AddRef();
    CNode* previous = nullptr;
    for (int g = first; g < last; ++g) {
      CTreeWidget::CNodePtrT group(new CNode(icon, L"Group " + std::to_wstring(g), nullptr, 0));
      group->RaiseFlag(CNode::FlagGroup | CNode::FlagExpanded);
      CNode* child = nullptr;
      for (int i = 1; i < kRowsPerGroup; ++i) {
        CTreeWidget::CNodePtrT row(
            new CNode(icon, L"Level " + std::to_wstring(g) + L"." + std::to_wstring(i), nullptr, 0));
        helper.MoveNode(row.get(), group.get(), child);
        child = row.get();
      }
      helper.MoveNode(group.get(), top.get(), previous);
      previous = group.get();
    }
    return top;
  }
  // One frame with the view `pixels` below the top of the shown group.
  void Draw(CTreeWidget& tree, Root& root, float pixels) {
    const float base = &tree == big.get() ? static_cast<float>(kShownGroup * kRowsPerGroup) * lineHeight : 0.0f;
    tree.SetScrollValue(true, base + lineHeight + pixels);
    DrawFrame(root);
  }
  // The view moves down a pixel a frame through the group and back to its top.
  float NextScroll() { return static_cast<float>(frame++ % (40 * static_cast<int>(lineHeight))); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool SameFrames() {
  static const bool same = [] {
    Scene& s = TheScene();
    if (s.lineHeight <= 0) {
      std::printf("the demo tree did not load from %s\n", WZ_DATA_DIR);
      return false;
    }
    std::printf("%u rows against %u rows, line height %.0f\n", s.big->CountVisibleRows(), s.small->CountVisibleRows(),
                s.lineHeight);
    std::vector<std::uint32_t> previous;
    for (float pixels : {0.0f, 7.0f, 333.0f}) {
      s.Draw(*s.big, *s.bigRoot, pixels);
      const auto a = s.Grab();
      // Each scroll position shows the rows elsewhere.
      if (a == previous) return false;
      previous = a;
      s.Draw(*s.small, *s.smallRoot, pixels);
      const auto b = s.Grab();
      // The rows' view: inside the insets (4) and left of and above the bars (16); the bars'
      // thumbs differ, since one tree is a hundred times longer.
      std::size_t lit = 0, differ = 0;
      for (int y = 104; y < 100 + 500 - 20; ++y)
        for (int x = 104; x < 100 + 400 - 20; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
          if (i >= a.size() || i >= b.size()) return false;
          lit += (a[i] & 0xFFFFFFu) != 0 ? 1 : 0;
          differ += a[i] != b[i] ? 1 : 0;
        }
      std::printf("scrolled %.0f: %zu pixels drawn, %zu differ\n", pixels, lit, differ);
      if (differ != 0 || lit == 0) return false;
    }
    return true;
  }();
  return same;
}

void BM_TenThousandNodesScrolledAndDrawn(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two trees draw different frames");
  Scene& s = TheScene();
  for (auto _ : state) s.Draw(*s.big, *s.bigRoot, s.NextScroll());
}
BENCHMARK(BM_TenThousandNodesScrolledAndDrawn)->Unit(benchmark::kMicrosecond);

void BM_HundredNodesScrolledAndDrawn(benchmark::State& state) {
  if (!SameFrames()) return state.SkipWithError("the two trees draw different frames");
  Scene& s = TheScene();
  for (auto _ : state) s.Draw(*s.small, *s.smallRoot, s.NextScroll());
}
BENCHMARK(BM_HundredNodesScrolledAndDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return wz::bench::RunBenchmarks(argc, argv); }
