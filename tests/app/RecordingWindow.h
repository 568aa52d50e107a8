#pragma once
// A main window for the window holder's tests: it writes every call it gets into a journal
// shared by all windows of a test, so the order across windows can be checked.

#include <string>
#include <vector>

#include "framework/app/WindowHolder.h"
#include "framework/gui/BaseWindow.h"

namespace wz::test {

struct InputCall {
  std::string kind;  // "char", "keydown", "keyup", "move", "down", "up", "double", "wheel"
  int x = 0;
  int y = 0;
  int value = 0;  // character, key, button or wheel delta
  int keyFlags = 0;
  bool broadcast = false;
};

class RecordingWindow : public wz::gui::CBaseWindow {
 public:
  RecordingWindow(std::string name, std::vector<std::string>& journal)
      : CBaseWindow(std::wstring(name.begin(), name.end())), m_Name(std::move(name)), m_Journal(journal) {}

  std::vector<InputCall> input;

  void Show() override { m_Journal.push_back(m_Name + ".show"); }
  bool Hide() override {
    m_Journal.push_back(m_Name + ".hide");
    return true;
  }
  void DoUpdate() override {
    m_Journal.push_back(m_Name + ".update");
    CBaseWindow::DoUpdate();
  }
  void DoDraw(wz::graphics::CRenderer& renderer) override {
    m_Journal.push_back(m_Name + ".draw");
    CBaseWindow::DoDraw(renderer);
  }

  bool OnChar(wchar_t ch, int keyFlags, int, bool broadcast) override {
    return Record("char", {}, static_cast<int>(ch), keyFlags, broadcast);
  }
  bool OnKeyDown(int key, int keyFlags, int, bool broadcast) override {
    return Record("keydown", {}, key, keyFlags, broadcast);
  }
  bool OnKeyUp(int key, int keyFlags, int, bool broadcast) override {
    return Record("keyup", {}, key, keyFlags, broadcast);
  }
  bool OnMouseMove(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override {
    return Record("move", pos, 0, keyFlags, broadcast);
  }
  bool OnMouseDown(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override {
    return Record("down", pos, button, keyFlags, broadcast);
  }
  bool OnMouseUp(const wz::misc::Vector<int>& pos, int button, int keyFlags, bool broadcast) override {
    return Record("up", pos, button, keyFlags, broadcast);
  }
  bool OnDoubleClick(const wz::misc::Vector<int>& pos, int keyFlags, bool broadcast) override {
    return Record("double", pos, 0, keyFlags, broadcast);
  }
  bool OnMouseWheel(const wz::misc::Vector<int>& pos, int delta, int keyFlags, bool broadcast) override {
    return Record("wheel", pos, delta, keyFlags, broadcast);
  }

  // The kinds of the input calls, in order ("down", "down", "up", ...).
  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const InputCall& call : input) kinds.push_back(call.kind);
    return kinds;
  }

 private:
  bool Record(const char* kind, const wz::misc::Vector<int>& pos, int value, int keyFlags, bool broadcast) {
    input.push_back(InputCall{kind, pos.X, pos.Y, value, keyFlags, broadcast});
    return true;
  }

  std::string m_Name;
  std::vector<std::string>& m_Journal;
};

}  // namespace wz::test
