#pragma once
// Test helpers for paths, key states and animations: XML text parsed into a settings element,
// an element writer's output as text, and application services whose time manager runs on a
// clock the test moves by hand.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/core/XmlWriter.h"

namespace q5::test {

// Holds a parsed document (the declaration is added); Element() is its first top-level element.
class ParsedXml {
 public:
  explicit ParsedXml(const std::string& xml) {
    m_Ok = m_Settings.LoadXmlString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
  }
  bool IsOk() const { return m_Ok; }
  const wz::core::CSettingsGroup& Element() const { return m_Settings.GetFirstChild(); }

 private:
  wz::core::CSettings m_Settings;
  bool m_Ok = false;
};

// What `write` puts under a "root" element, as the writer's text.
inline std::string WrittenText(const std::function<void(wz::misc::CXmlElement&)>& write) {
  wz::misc::CXmlWriter writer(false);
  {
    wz::misc::CXmlElement root(&writer, "root");
    write(root);
    root.Flush();
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  if (!writer.CopyToBuffer(buffer, size)) return std::string();
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The running application's services for the time of a test: a time manager on a manual clock.
class ManualTime : public wz::core::IApplicationServices {
 public:
  ManualTime() : m_Now(std::make_shared<double>(1000.0)), m_Manager([now = m_Now] { return *now; }) {
    wz::core::SetApplicationServices(this);
  }
  ~ManualTime() {
    if (wz::core::GetApplicationServices() == this) wz::core::SetApplicationServices(nullptr);
  }
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Manager; }

  // Moves the clock on by `ms` and runs one frame of the timer tree.
  void Step(double ms) {
    *m_Now += ms;
    m_Manager.Update();
  }

 private:
  std::shared_ptr<double> m_Now;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Manager;
};

}  // namespace q5::test
