#pragma once
// What the level's classes reach of the running application, for one test: a settings root
// with the game's constants, a time manager on a hand-set clock, and an audio manager on the
// fake sound module registered with a published resource manager. Every sound type plays a
// two-second fake file.
//
// CMake: the test program names WZ_FAKE_SOUND_MODULE (the fake module's path,
// tests/support/TestPaths.h) and depends on wz_sound_fake.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/core/ApplicationServices.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/ResourceManager.h"
#include "framework/sound/AudioManager.h"
#include "tests/core/TempFolder.h"
#include "tests/sound/FakeSoundModule.h"
#include "tests/support/TestPaths.h"

namespace q5::test {

// The constants every test program of the game reads; the positional sound and the bounce
// deviation read theirs once per process, so all tests share these values.
inline const char* GameConstantsXml() {
  return "<?xml version=\"1.0\"?>\n"
         "<Constants>"
         "<sound balance_deflection=\"0.5\"/>"
         "<ball><bounce_random angle=\"10\"/><anim_k_max_limit_by_size medium=\"1.5\"/></ball>"
         "<board><bounce min_angle=\"20\"/></board>"
         "<collisions><sounds collision_ball_side=\"ball_side\" collision_brick_side=\"brick_side\""
         " collision_brick_brick=\"brick_brick\"/></collisions>"
         "</Constants>";
}

class GameRig : public wz::core::IApplicationServices {
 public:
  GameRig() : m_Time([this] { return m_Clock; }) {
    EXPECT_TRUE(m_Settings.LoadXmlString(GameConstantsXml()));
    wz::core::SetApplicationServices(this);
    m_Module = dlopen(WZ_FAKE_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_Module, nullptr);
    if (m_Module) {
      fake = reinterpret_cast<wz::test::FakeStateFn>(dlsym(m_Module, wz::test::kFakeStateName))();
      *fake = wz::test::FakeState();
    }
    audio = std::make_unique<wz::sound::CAudioManager>(m_Time.AttachTimer(L"AudioManager", nullptr),
                                                       WZ_FAKE_SOUND_MODULE);
    resources = std::make_unique<wz::core::CResourceManager>(nullptr, audio.get());
    WriteFake(m_Folder / "sound.fake");
  }
  ~GameRig() {
    resources.reset();
    audio.reset();
    wz::core::SetApplicationServices(nullptr);
    if (m_Module) dlclose(m_Module);
  }
  GameRig(const GameRig&) = delete;
  GameRig& operator=(const GameRig&) = delete;

  wz::core::CSettings& GetSettings() override { return m_Settings; }
  wz::core::CTimeManager& GetTimeManager() override { return m_Time; }

  // A sound type of the name with the repeat count.
  bool MakeSound(const std::wstring& name, int repeatCount = 1) {
    return audio->CreateSoundType(name, L"sfx", m_Folder.Wide("sound.fake"), -1) &&
           audio->SetRepeatCount(name, repeatCount);
  }
  // Moves the clock on by `ms` and runs one frame of the timer tree.
  void Advance(double ms) {
    m_Clock += ms;
    m_Time.Update();
  }
  wz::test::FakeState* fake = nullptr;
  std::unique_ptr<wz::sound::CAudioManager> audio;
  std::unique_ptr<wz::core::CResourceManager> resources;

 private:
  static void WriteFake(const std::string& path) {
    const std::uint32_t rate = 22050;
    const std::uint64_t length = 22050ull * 4 * 2;
    unsigned char bytes[16] = {'F', 'A', 'K', 'E'};
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(rate >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }

  wz::test::TempFolder m_Folder;
  double m_Clock = 0.0;
  wz::core::CSettings m_Settings;
  wz::core::CTimeManager m_Time;
  void* m_Module = nullptr;
};

}  // namespace q5::test
