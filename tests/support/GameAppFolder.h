#pragma once
// The start-up the tests of the real game application share: a fresh game folder, made the
// working folder for the object's life (the application reads "game.xml", "properties/" and
// "scripts/" from there), a second fresh folder for the player's data through XDG_DATA_HOME, and
// SDL on the offscreen video and the dummy audio driver unless the environment names others.
// Header-only; the test links the game's application. One thread, one object at a time.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Q5App.h"
#include "framework/app/StandaloneApplication.h"
#include "tests/core/TempFolder.h"

namespace wz::test {

// A pace that never waits: the test drives each frame.
class NoWaitTick : public q5::ITick {
 public:
  void Start() override {}
  void Wait() override {}
  void RequestStop() override {}
  void Join() override {}
};

class GameAppFolder {
 public:
  GameAppFolder() : m_Previous(std::filesystem::current_path()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::filesystem::current_path(m_Work.Path());
  }
  // Back to the folder the test started in before the folders go.
  ~GameAppFolder() {
    std::error_code error;
    std::filesystem::current_path(m_Previous, error);
  }
  GameAppFolder(const GameAppFolder&) = delete;
  GameAppFolder& operator=(const GameAppFolder&) = delete;

  const std::filesystem::path& Path() const { return m_Work.Path(); }
  // The player's data folder (XDG_DATA_HOME).
  const std::filesystem::path& DataHome() const { return m_DataHome.Path(); }

  // A copy of the game folder `from` (WZ_GAME_DATA) without the player's saves and the program's
  // output files, over what the folder holds.
  void CopyGameData(const std::filesystem::path& from) const {
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      if (name == "saves" || name.rfind("q5_std", 0) == 0) continue;
      std::filesystem::copy(entry.path(), m_Work.Path() / name,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
  }
  // "game.xml": the program's settings with its log files off, and `attributes` (` name="value"`
  // each) after that.
  void WriteSettings(const std::string& attributes = "") const {
    std::ofstream(m_Work.Path() / "game.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<settings product=\"q5\" log=\"false\"" + attributes + "/>\n";
  }

 private:
  std::filesystem::path m_Previous;
  TempFolder m_Work;
  TempFolder m_DataHome;
  ScopedEnv m_DataHomeEnv{"XDG_DATA_HOME", m_DataHome.Path().c_str()};
};

// The game's application as the entry point makes it, on `host`; the caller runs its Init.
inline std::unique_ptr<q5::CQ5App> MakeGameApp(wz::core::CStandaloneApplication& host,
                                                std::unique_ptr<q5::ITick> tick = std::make_unique<NoWaitTick>()) {
  auto app = std::make_unique<q5::CQ5App>(wz::core::CTimeManager::ClockSource(), std::move(tick));
  app->SetSystemIntegration(&host);
  return app;
}

}  // namespace wz::test
