#pragma once
// CQ5App: the framework application specialised for the game and its editors. It adds the "main"
// script host and its timers, live-reloaded property files, the 20 ms frame tick and the physics
// step, loading of the game's resources, the frame-rate overlay, the developer keys, and the
// game's share of shutdown. The entry point creates the single instance, which registers itself
// as the libraries' IGameApplication until it is destroyed.
//
// Threads: everything on the main thread except LoadResources (the loading thread in the game)
// and the tick thread, which only signals the tick.

#include <atomic>
#include <memory>
#include <string>

#include "app/Tick.h"
#include "framework/app/Application.h"
#include "framework/core/FileWatcher.h"
#include "framework/core/TimerWrapper.h"
#include "framework/gui/Widget.h"
#include "game/data/OptionsTarget.h"
#include "game/ui/GameApplication.h"

namespace wz::lua {
class CLua;
}
namespace sbind::impl {
class GenericClass;
}
namespace wz::graphics {
class CFont;
}

namespace q5 {

class CQ5App;
// The declaration of the script class "CQ5App" (restart and play-test flags, game folder), for
// the table "q5".
sbind::impl::GenericClass& DeclareQ5AppClass();

class CQ5App : public wz::core::CApplication, public IGameApplication, public IOptionsTarget {
 public:
  // The property files Init reads into the settings root, in order, whether the file watcher
  // reloads them while running, and whether the program cannot show its first screen without
  // them (the entry point checks those before it makes the application: StartFiles.h).
  struct PropertyFile {
    const wchar_t* path;
    bool watched;
    bool required;
  };
  static const PropertyFile kPropertyFiles[18];
  // The file of the fonts, and the main scripts of the game and of the background editor.
  static constexpr const wchar_t* kFontsFile = L"properties/fonts.xml";
  static constexpr const wchar_t* kGameMainScript = L"scripts/main.lua";
  static constexpr const wchar_t* kEditorMainScript = L"scripts/bge/main.lua";
  // The game's timers in creation order, each with its parent ("" is the root timer).
  struct TimerRow {
    const wchar_t* name;
    const wchar_t* parent;
  };
  static const TimerRow kTimers[13];

  CQ5App();
  // On a given clock and tick (tests drive both by hand); a null tick is the 20 ms thread.
  CQ5App(wz::core::CTimeManager::ClockSource clock, std::unique_ptr<ITick> tick);
  ~CQ5App() override;

  bool Init() override;
  void PerformShutdown() override;
  std::intptr_t HandleWindowMessage(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                    std::intptr_t l) override;
  void OnActivate(bool active) override;
  void Draw(wz::graphics::CRenderer* renderer) override;
  void Update() override;
  void LoadResources() override;
  // Waits for the next tick: the one pace of the host's loop.
  void WaitForFrame() override;

  void SetMode(int mode) { m_Mode = mode; }
  void SetGameFolder(const std::wstring& folder) { m_GameFolder = folder; }
  void SetNeedRestart(bool restart) { m_NeedRestart = restart; }
  bool IsNeedRestart() const { return m_NeedRestart; }
  // Whether the start-up run of the main script stopped with an error: the program could not
  // start, which RunMainScript has reported in a message box before it asked for the shutdown.
  bool HasStartFailed() const { return m_StartFailed; }
  // Whether a file could be made in the saves folder at start-up: false for a game folder that
  // cannot be written (a read-only copy), where the game plays on and nothing is saved.
  bool CanSave() const { return m_CanSave; }

  // IGameApplication.
  void RunMainScript() override;
  bool IsPlayTest() const override { return m_PlayTest; }
  std::wstring GetGameFolder() const override { return m_GameFolder; }
  int GetMode() const override { return m_Mode; }
  int GetLoadState() const override { return CApplication::GetLoadState(); }
  void StartLoadThread() override { CApplication::StartLoadThread(); }

  // IOptionsTarget: the audio manager's groups, the cursor, the screen mode, the renderer.
  void SetSoundGroupVolume(const std::wstring& group, float volume) override;
  void SetCustomCursorsOn(bool on) override;
  bool ChangeDisplayMode(bool fullScreen, bool bits32, int width, int height) override;
  bool GetDisplayMode(DisplayModeState& mode) const override;
  void SetParticleEmissionFactor(float factor) override;
  void SetMipMapsOff(bool off) override;
  // The folder of the player data chosen by "game.xml": the application-data folder's language
  // folder, or empty for the working folder.
  std::wstring ChooseSaveFolder();

  wz::lua::CLua* GetMainLua() const { return m_Lua.get(); }
  wz::gui::CWidget& GetRootWidget() { return m_RootWidget; }
  bool IsOverlayOn() const { return m_ShowFps.load(); }
  // The number of the last screenshot written (0: none yet).
  int GetScreenshotNumber() const { return m_ScreenshotNumber; }
  // The overlay's three values: frames per second, triangles and batches of the last frame.
  int GetFrameRate() const { return m_FrameRate; }

 protected:
  // The physics step of a frame and its fetch; the game's shutdown closes the physics.
  virtual void StepPhysics(float milliseconds);
  virtual void ClosePhysics();

 private:
  // A game window in the window chain from the main window down: it steps the music itself.
  bool HasGameWindow() const;
  void BuildTimerTree();
  void LoadPropertyFiles();
  void LoadPlayerData();
  // Removes the temporary files that saves of a run killed part-way left in the folders the game
  // saves into (the game folder's and `saveFolder`'s when it is set); logs once when any were.
  void RemoveStaleTemporaries(const std::wstring& saveFolder);
  void OpenScreen();
  void Preload();
  void CheckReload();
  void ReloadPropertyFile(const std::wstring& path);
  void TakeScreenshot();
  void DrawOverlay(wz::graphics::CRenderer* renderer);
  // Waits while the load state is 2; false at 4.
  bool WaitLoadStep();

  std::unique_ptr<wz::lua::CLua> m_Lua;
  wz::core::CTimerWrapper m_MainTimer;
  wz::misc::CFileWatcher m_FileWatcher;
  wz::core::CTimer* m_PhysicsTimer = nullptr;
  wz::gui::CWidget m_RootWidget;
  int m_Mode = ModeGame;
  bool m_NeedRestart = false;
  bool m_StartFailed = false;
  bool m_PlayTest = false;
  std::wstring m_GameFolder;
  bool m_CanSave = true;

  std::unique_ptr<ITick> m_Tick;
  bool m_HaveReloadCheck = false;
  float m_LastReloadCheck = 0.0f;
  bool m_GameShutDown = false;
  bool m_DebugRender = false;

  // The overlay: switched by the loading thread, read by the main thread.
  std::atomic<bool> m_ShowFps{false};
  bool m_FontLookedUp = false;
  const wz::graphics::CFont* m_FpsFont = nullptr;
  wz::core::CTimerWrapper m_OverlayTimer;
  float m_OverlayMark = 0.0f;
  int m_FrameCount = 0;
  int m_FrameRate = 0;
  unsigned long long m_Triangles = 0;
  unsigned long long m_Batches = 0;
  int m_ScreenshotNumber = 0;
  bool m_OptionsTarget = false;
};

// Says why the program cannot start: a fatal log line, the text on standard error and an error box
// over `owner` (null: a box of its own).
void ReportStartFailure(wz::window::WindowHandle owner, const std::wstring& text);

}  // namespace q5
