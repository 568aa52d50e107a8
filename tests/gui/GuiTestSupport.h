#pragma once
// Helpers of the toolkit tests: a widget that records what it is told and can draw a filled
// rectangle of its size, and the application services (settings root, time manager on a clock
// the test moves by hand) published for the test's lifetime.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/Renderer.h"
#include "framework/gui/Widget.h"

namespace wz::test {

class Probe : public wz::gui::CWidget {
 public:
  Probe(const std::wstring& id, unsigned layer = 0, unsigned broadcastMask = 0,
        std::vector<std::wstring>* journal = nullptr)
      : CWidget(id, layer, broadcastMask), m_Journal(journal) {}

  bool handles = true;  // what the handlers return when no child took the event
  bool fill = false;    // DoDraw fills the widget's rectangle in white (tinted by the renderer colour)
  wz::misc::Vector<float> preferred;
  wz::misc::Vector<int> lastPos;
  int updates = 0;
  unsigned flagsSeenByHandler = 0;
  wz::misc::Matrix<float> drawnWith;  // the renderer's transform in the last DoDraw

  wz::misc::Vector<float> GetPreferredSize() const override { return preferred; }
  void DoUpdate() override {
    ++updates;
    Note(L"update");
  }
  void OnHiddenChanged(bool hidden) override {
    flagsSeenByHandler = GetFlags();
    Note(hidden ? L"hidden" : L"shown");
  }
  void OnDisabledChanged(bool disabled) override {
    flagsSeenByHandler = GetFlags();
    Note(disabled ? L"disabled" : L"enabled");
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    drawnWith = renderer.GetMatrix();
    if (fill) {
      wz::misc::Poly<4> rect = wz::misc::Poly4FromRect(wz::misc::Rect<float>(0, 0, GetSize().X, GetSize().Y));
      renderer.RenderFilledPoly4(rect, wz::graphics::Color(255, 255, 255, 255));
    }
    CWidget::DoDraw(renderer);
  }
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override {
    if (CWidget::OnMouseDown(pos, button, keyFlags, broadcast)) return true;
    lastPos = pos;
    Note(broadcast ? L"down*" : L"down");
    return handles;
  }
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override {
    if (CWidget::OnMouseMove(pos, keyFlags, broadcast)) return true;
    lastPos = pos;
    Note(broadcast ? L"move*" : L"move");
    return handles;
  }
  bool OnKeyDown(int key, int keyFlags, int keyData, bool broadcast) override {
    Note(broadcast ? L"key*" : L"key");
    CWidget::OnKeyDown(key, keyFlags, keyData, broadcast);
    return handles;
  }
  void SetFocused(bool focused) override {
    CWidget::SetFocused(focused);
    Note(focused ? L"focus" : L"unfocus");
  }

  void Note(const std::wstring& what) {
    if (m_Journal) m_Journal->push_back(GetId() + L"." + what);
  }

 private:
  std::vector<std::wstring>* m_Journal;
};

typedef boost::intrusive_ptr<Probe> ProbePtr;

// The settings root and a time manager whose clock the test sets (milliseconds).
class TestServices : public wz::core::IApplicationServices {
 public:
  TestServices() : timeManager([this] { return now; }) { wz::core::SetApplicationServices(this); }
  ~TestServices() {
    if (wz::core::GetApplicationServices() == this) wz::core::SetApplicationServices(nullptr);
  }
  wz::core::CSettings& GetSettings() override { return settings; }
  wz::core::CTimeManager& GetTimeManager() override { return timeManager; }

  // Moves the clock to `ms` and runs one frame of the timers.
  void At(double ms) {
    now = ms;
    timeManager.Update();
  }

  double now = 0;
  wz::core::CSettings settings;
  wz::core::CTimeManager timeManager;
};

// An owner that records the actions of its children, in order.
class ActionRecorder : public Probe {
 public:
  ActionRecorder() : Probe(L"owner") {}
  void OnChildAction(const std::wstring& action, wz::gui::CWidget*) override { actions.push_back(action); }
  long Count(const wchar_t* action) const { return std::count(actions.begin(), actions.end(), action); }
  std::vector<std::wstring> actions;
};

}  // namespace wz::test
