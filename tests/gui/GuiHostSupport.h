#pragma once
// A toolkit host for tests: no message loop, an optional renderer, and an audio manager on the
// fake sound module, whose state tells how many sounds started. Sound types are made from a fake
// sound file in a temporary folder.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/TimeManager.h"
#include "framework/gui/GuiHost.h"
#include "framework/sound/AudioManager.h"
#include "tests/core/TempFolder.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/TestPaths.h"

namespace wz::test {

class TestGuiHost : public wz::gui::IGuiHost {
 public:
  TestGuiHost() : m_Time([] { return 0.0; }) {
    m_Module = dlopen(WZ_FAKE_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_Module, nullptr);
    if (m_Module) {
      m_Fake = reinterpret_cast<FakeStateFn>(dlsym(m_Module, kFakeStateName))();
      *m_Fake = FakeState();
      audio = std::make_unique<wz::sound::CAudioManager>(m_Time.AttachTimer(L"AudioManager", nullptr),
                                                         WZ_FAKE_SOUND_MODULE);
    }
    unsigned char bytes[16] = {'F', 'A', 'K', 'E', 0x22, 0x56, 0, 0, 0x10, 0xB1, 0x02, 0, 0, 0, 0, 0};
    std::FILE* f = std::fopen((m_Folder / "sound.fake").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes, 1, sizeof bytes, f);
      std::fclose(f);
    }
    wz::gui::SetGuiHost(this);
  }
  ~TestGuiHost() {
    wz::gui::SetGuiHost(nullptr);
    audio.reset();
    if (m_Module) dlclose(m_Module);
  }
  void RunNestedLoop() override {
    if (onLoop) onLoop();
  }
  void LeaveLoop() override {}
  wz::gui::CBaseWindow* GetMainWindow() const override { return nullptr; }
  wz::graphics::CRenderer* GetRenderer() const override { return renderer; }
  wz::sound::CAudioManager* GetAudioManager() const override { return audio.get(); }

  // A sound type of that name on the fake file.
  bool MakeSound(const std::wstring& name) {
    return audio && audio->CreateSoundType(name, L"sfx", m_Folder.Wide("sound.fake"), 100);
  }
  // How many channels were started so far.
  int Starts() const {
    int starts = 0;
    if (m_Fake)
      for (const auto& channel : m_Fake->channels) starts += channel.second.starts;
    return starts;
  }
  // How many times channels were stopped so far.
  int Stops() const {
    int stops = 0;
    if (m_Fake)
      for (const auto& channel : m_Fake->channels) stops += channel.second.stops;
    return stops;
  }

  wz::graphics::CRenderer* renderer = nullptr;
  std::function<void()> onLoop;  // what one nested loop does
  std::unique_ptr<wz::sound::CAudioManager> audio;

 private:
  TempFolder m_Folder;
  wz::core::CTimeManager m_Time;
  void* m_Module = nullptr;
  FakeState* m_Fake = nullptr;
};

}  // namespace wz::test
