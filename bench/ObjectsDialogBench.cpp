// The object dialogs' two loops over a selection of 500 bricks, beside plain loops:
//   BM_ApplyEditX          ApplyEditValue on "edit_x": the text read, x written into every brick
//                          (each keeping its y), the common x shown again in the edit
//   BM_PlainSetPosition    the same SetPosition calls in a plain loop over the bricks
//   BM_CancelRestore       the objects-change dialog's Cancel: every brick assigned its saved copy
//                          and its state pushed again through its own setters, then the frame refit
//   BM_PlainCopyAssign     the same copy assignments in a plain loop
// Before timing, both sides of each pair must leave the bricks the same, or the run stops.
// Goal: each project side at most 1.5 times its baseline.
//
// Run: scripts/build Release objects_dialog_bench && build/release/bench/objects_dialog_bench
//      (add --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians)

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editors/level/objects/BrickControl.h"
#include "editors/level/dialogs/ObjectsChangeDialog.h"
#include "editors/level/objects/SelectionValues.h"
#include "framework/core/Settings.h"
#include "framework/gui/EditWidget.h"
#include "framework/gui/WidgetFactory.h"
#include "framework/gui/Window.h"

namespace {

constexpr int kBricks = 500;
constexpr float kTypedX = 120.0f;

using Bricks = std::vector<q5::le::CBrickControl*>;
using Dialog = q5::le::CObjectsChangeDialog<q5::le::CBrickControl>;

// As the dialog binds "edit_x".
const auto GetX = [](const q5::le::CBrickControl& c) { return c.GetPosition().X; };
const auto SetX = [](q5::le::CBrickControl& c, float x) { c.SetPosition(x, c.GetPosition().Y); };

// kBricks bricks on a grid, each with its own colour and id.
struct Selection {
  Selection() {
    for (int i = 0; i < kBricks; ++i) {
      q5::le::Brick record;
      record.Id = L"brick " + std::to_wstring(i);
      record.Pos = wz::misc::Vector<float>(static_cast<float>(i % 20) * 50.0f, static_cast<float>(i / 20) * 26.0f);
      record.SetSize(50.0f, 26.0f);
      record.Color = wz::graphics::Color(i % 256, 128, 64, 255);
      owned.emplace_back(new q5::le::CBrickControl(nullptr, record, nullptr));
      bricks.push_back(owned.back().get());
    }
  }
  std::vector<boost::intrusive_ptr<q5::le::CBrickControl>> owned;
  Bricks bricks;
};

// A window holding the edit "edit_x" with the typed text.
struct EditX {
  EditX() {
    wz::gui::RegisterStandardWidgets();
    wz::core::CSettings element;
    element.LoadXmlString("<?xml version=\"1.0\"?>\n<window><edit_widget id=\"edit_x\"/></window>");
    window = new wz::gui::CWindow();
    window->Load(element.GetFirstChild(), element);
    edit = dynamic_cast<wz::gui::CEditWidget*>(window->GetWidget(L"edit_x"));
    if (edit) edit->SetText(L"120");
  }
  wz::gui::CWindowPtrT window;
  wz::gui::CEditWidget* edit = nullptr;
};

void PlainSetPosition(const Bricks& bricks) {
  for (q5::le::CBrickControl* brick : bricks) brick->SetPosition(kTypedX, brick->GetPosition().Y);
}

void PlainCopyAssign(const Bricks& bricks, const std::vector<q5::le::CBrickControl>& saved) {
  for (std::size_t i = 0; i < bricks.size(); ++i) *bricks[i] = saved[i];
}

bool SameState(const q5::le::CBrickControl& a, const q5::le::CBrickControl& b) {
  return a.GetPosition() == b.GetPosition() && a.GetSize() == b.GetSize() && a.GetAngle() == b.GetAngle() &&
         a.GetColor().r == b.GetColor().r && a.GetId() == b.GetId() && a.GetData().Pos == b.GetData().Pos &&
         a.GetData().Id == b.GetData().Id;
}

bool SameBricks(const Bricks& a, const Bricks& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameState(*a[i], *b[i])) return false;
  return a.size() == b.size();
}

bool ScenesAgree() {
  EditX edit;
  if (!edit.edit) return false;
  Selection project, baseline;
  q5::le::ApplyEditValue<float>(*edit.edit, project.bricks, SetX, GetX);
  PlainSetPosition(baseline.bricks);
  if (!SameBricks(project.bricks, baseline.bricks) || edit.edit->GetText() != L"120") return false;
  // Cancel after the move: both back at the bricks as they were.
  Selection start, restoredByDialog, restoredByLoop;
  boost::intrusive_ptr<Dialog> dialog(new Dialog(nullptr, restoredByDialog.bricks, nullptr, nullptr));
  std::vector<q5::le::CBrickControl> saved;
  for (q5::le::CBrickControl* brick : restoredByLoop.bricks) saved.push_back(*brick);
  q5::le::ApplyEditValue<float>(*edit.edit, restoredByDialog.bricks, SetX, GetX);
  PlainSetPosition(restoredByLoop.bricks);
  dialog->OnCancel();
  PlainCopyAssign(restoredByLoop.bricks, saved);
  return SameBricks(restoredByDialog.bricks, start.bricks) && SameBricks(restoredByLoop.bricks, start.bricks);
}

void BM_ApplyEditX(benchmark::State& state) {
  EditX edit;
  Selection selection;
  for (auto _ : state) {
    q5::le::ApplyEditValue<float>(*edit.edit, selection.bricks, SetX, GetX);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ApplyEditX)->Unit(benchmark::kMicrosecond);

void BM_PlainSetPosition(benchmark::State& state) {
  Selection selection;
  for (auto _ : state) {
    PlainSetPosition(selection.bricks);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainSetPosition)->Unit(benchmark::kMicrosecond);

void BM_CancelRestore(benchmark::State& state) {
  Selection selection;
  boost::intrusive_ptr<Dialog> dialog(new Dialog(nullptr, selection.bricks, nullptr, nullptr));
  for (auto _ : state) {
    dialog->OnCancel();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CancelRestore)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyAssign(benchmark::State& state) {
  Selection selection;
  std::vector<q5::le::CBrickControl> saved;
  saved.reserve(selection.bricks.size());
  for (q5::le::CBrickControl* brick : selection.bricks) saved.push_back(*brick);
  for (auto _ : state) {
    PlainCopyAssign(selection.bricks, saved);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCopyAssign)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  wz::bench::ClockServices services;
  return wz::bench::RunCheckedScenes(ScenesAgree(), "objects_dialog_bench", argc, argv);
}
