#pragma once
// Base application object of the framework: owner of the settings, the time manager and the
// window holder (main window included), and the window host's counterpart. Init reads the
// settings; resources load on the main thread or a loader thread; every frame the host requests
// is one update plus one render. It also follows window activation, changes screen modes and
// makes sure framework shutdown happens exactly once.
//
// Programs derive from it. There is at most one at a time: construction makes it what
// GetApplication returns (used by the window host and the loader). Lower libraries see it only via
// the narrow interfaces it implements: the renderer's host (IRenderHost), the application
// services (IApplicationServices: settings, time manager) and the widget toolkit's host
// (IGuiHost: nested message loop, main window).
//
// Threads: everything runs on the main thread except Load, which the game runs on the loading
// thread. The two share only the load state (atomic) and the tasks the loading thread hands to
// the main thread (RunOnMainThread, under their own lock). The shutdown stops the loading thread
// (load state 4) and waits for it to end before anything it uses goes away.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/app/SystemIntegration.h"
#include "framework/app/WindowHolder.h"
#include "framework/core/ApplicationServices.h"
#include "framework/core/Log.h"
#include "framework/core/Settings.h"
#include "framework/core/TimeManager.h"
#include "framework/graphics/RenderHost.h"
#include "framework/gui/GuiHost.h"

namespace wz::sound {
class CAudioManager;
}

namespace wz::graphics {
class CRenderer;
}

namespace wz::core {

class CResourceManager;

class CApplication : public wz::graphics::IRenderHost, public IApplicationServices, public wz::gui::IGuiHost {
 public:
  enum LoadState : int {
    LoadNone = 0,
    LoadLoading = 1,
    LoadPaused = 2,
    LoadLoaded = 3,
    LoadShuttingDown = 4,
  };

  // Publishes the application, pins the process to its lowest processor and seeds the
  // framework's random generator with the tick count.
  CApplication();
  // The same on the given clock (tests drive the time manager by hand through it).
  explicit CApplication(CTimeManager::ClockSource clock);
  virtual ~CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  // Reads "game.xml", the names and the version, prepares the application-data folder and starts
  // the host. False when the host cannot start (nothing is created then).
  virtual bool Init();
  // Runs at most once, whatever asks for it: stops the loading thread, releases the windows,
  // ends the message loop and destroys the main window. Asked inside a modal window's nested
  // loop, it is put off (DeferShutdownWhileNested).
  virtual void PerformShutdown();
  // Every message of the window layer arrives here through the host's loop.
  virtual std::intptr_t HandleWindowMessage(wz::window::WindowHandle window, unsigned message, std::uintptr_t w,
                                            std::intptr_t l);
  virtual bool CanChangeScreenMode(bool fullScreen, bool bits32, unsigned width, unsigned height);
  virtual void OnActivate(bool active);
  // The frame's drawing: the main window's tree.
  virtual void Draw(wz::graphics::CRenderer* renderer);
  // The frame's update: the time manager, then the window holder.
  virtual void Update();
  // The work of Load: walks the "Resources" groups, then the "Fonts" groups.
  virtual void LoadResources();
  // The frame pace: the host's message loop calls it before every pass, also while the frames
  // are skipped (inactive, minimised). Returns at once here.
  virtual void WaitForFrame() {}

  // The renderer, created by Init on the main window; null before.
  wz::graphics::CRenderer* GetRenderer() const override { return m_Renderer.get(); }
  // The resource manager and the audio manager, created by Init; null before.
  CResourceManager* GetResourceManager() const { return m_ResourceManager.get(); }
  wz::sound::CAudioManager* GetAudioManager() const override { return m_AudioManager.get(); }
  // The renderer's target: the main window's client area (null without a main window).
  wz::video::CTarget* GetVideoTarget() override;
  // Around a device rebuild and on demand, the surfaces of the process's resource manager
  // (GetResourceManager) are released and restored.
  void InvalidateSurfaces() override;
  void RestoreLostSurfaces() override;
  bool RestoreSurface(wz::graphics::CSurface& surface) override;

  // The thread that made the application is the main thread; another thread's task runs at the
  // start of the main thread's next update pass.
  bool RunOnMainThread(const std::function<void()>& task) override;
  // For tests: how many tasks of other threads wait for an update pass to take them, so that a test
  // knows the loading thread waits for the main thread without looking after a while.
  std::size_t GetWaitingMainThreadTasks();

  CSettings& GetSettings() override { return m_Settings; }
  CTimeManager& GetTimeManager() override { return m_TimeManager; }
  CSubSystemLogClient* GetLog() const { return GetCoreLog(); }
  const std::wstring& GetAppDataFolder() const { return m_AppDataFolder; }
  const std::wstring& GetCompany() const { return m_Company; }
  const std::wstring& GetProduct() const { return m_Product; }
  int GetVersion() const { return m_Version; }
  const std::wstring& GetFullVersion() const { return m_FullVersion; }
  const std::wstring& GetWindowTitle() const { return m_WindowTitle; }

  void SetSystemIntegration(CSystemIntegration* host);
  CSystemIntegration* GetSystemIntegration() const { return m_SystemIntegration; }

  // The resource load; also the body of the loading thread.
  void Load();
  // Starts the loading thread running Load of the global application (once at a time).
  void StartLoadThread();
  // On (under a windowed check's clock, from the constructor): every update pass, once it has run
  // the tasks handed to it, waits until the loading thread stands still, at its next task for the
  // main thread, at a wait for the time manager's clock or for the pause to end, or done. The load
  // then gets exactly as far in each pass on every run, however fast the machine is.
  void SetLoadInStep(bool on) { m_LoadInStep = on; }
  bool IsLoadThreadRunning() const { return m_LoadThread.joinable(); }
  int GetLoadState() const { return m_LoadState.load(); }

  // Runs the host's message loop until it ends.
  void Run();
  // One update pass and one render pass; called by the host's message loop.
  void UpdateFrame();
  void RenderFrame();

  // Requests the shutdown; the end of the next update pass performs it.
  void Shutdown() { m_ShutdownRequested = true; }
  bool IsShutdownRequested() const { return m_ShutdownRequested; }
  bool IsShutDown() const override { return m_ShutDown; }

  // The window host's nested loop for modal windows.
  void RunNestedLoop() override;
  void LeaveLoop() override;
  // True while a modal window's nested loop runs.
  bool IsInNestedLoop() const { return m_NestedLoops > 0; }

  void SetMainWindow(wz::gui::CBaseWindow* window) { m_WindowHolder.SetMainWindow(window); }
  wz::gui::CBaseWindow* GetMainWindow() const override { return m_WindowHolder.GetMainWindow(); }
  wz::gui::CBaseWindow* GetTopWindow() const { return m_WindowHolder.GetTopWindow(); }
  CWindowHolder& GetWindowHolder() { return m_WindowHolder; }

  // Switches the screen mode (width or height 0: full screen at the desktop size). True when the
  // mode actually changed.
  bool ChangeScreenMode(bool fullScreen, bool bits32, unsigned width, unsigned height);
  bool IsFullScreen() const { return m_FullScreen; }
  unsigned GetScreenWidth() const { return m_ScreenWidth; }
  unsigned GetScreenHeight() const { return m_ScreenHeight; }

  // Stores the switch and the rectangle (virtual-screen units); clips the pointer at once when
  // on, releases the clip when off.
  void SetCursorClip(bool on, const wz::window::Rectangle& rect);
  bool IsCursorClipped() const { return m_CursorClip; }

  // Not minimised and the window active.
  bool IsActive() const { return m_Active; }
  bool IsMinimized() const { return m_Minimized; }
  void SetMinimized(bool minimized);

  // Fallback title for an empty "window_title", e.g. "Product 2.3.1" from the full version, or
  // "Product 1.5" from version 105 when there is no full version.
  static std::wstring ComposeWindowTitle(const std::wstring& product, int version, const std::wstring& fullVersion);

 protected:
  // Inside a nested loop whoever opened the modal window (a script, say) is still below on the
  // stack: the shutdown must not pull the windows or a script host from under it. Then every
  // loop is asked to end and the shutdown stays requested; it runs at the end of the outer
  // update pass, or when Run returns. True when the shutdown was put off.
  bool DeferShutdownWhileNested();
  // Walks a group of resource entries depth first, handing each to `load`; waits while the load
  // state is 2 and stops at 4, reading the state afresh at every entry. False when stopped.
  bool WalkResources(const CSettingsGroup& group, const std::function<void(const CSettingsGroup&)>& load);
  // Waits while the load state is 2; false once it is 4.
  bool WaitWhilePaused();
  // On the loading thread: waits until the time manager's clock reads `until` (ms); false once the
  // load state is 4.
  bool WaitLoadTime(float until);
  // Loads a group of entries on the main thread before the loading thread starts; the loading
  // thread's walk then passes over these very entries instead of reporting each as loaded twice.
  void PreloadResources(const CSettingsGroup& group);

 private:
  void RecomputeActivity();
  // Opaque black over the parts of the window outside the virtual screen.
  void DrawLetterboxBars();
  void ClipCursorToWindow();
  void ReleaseCursorClip();
  // Writes the requests the window system refused since the last call into the log.
  void LogRefusedRequests();
  void JoinLoadThread();
  // Moves the load state from `from` to `to` unless another thread changed it meanwhile.
  bool ChangeLoadState(int from, int to);
  // Runs the tasks other threads handed to the main thread, in the order they came.
  void RunMainThreadTasks();
  // With the load in step: on the loading thread, with the task lock held, before each wait of
  // it; on the main thread, the wait for the loading thread to stand still.
  void ParkLoader();
  void SettleLoad();

  struct MainThreadTask {
    const std::function<void()>* task;
    bool taken = false;
    bool done = false;
  };

  const std::thread::id m_MainThread;
  std::mutex m_TaskLock;
  std::condition_variable m_TaskDone;
  std::deque<MainThreadTask*> m_Tasks;
  // The load in step (SetLoadInStep), under the task lock: the main thread's passes, the pass at
  // which the loading thread last stood still, and whether it is done.
  bool m_LoadInStep = false;
  std::condition_variable m_LoaderParked;
  std::thread::id m_LoaderId;
  long long m_LoadPass = 0;
  long long m_LoaderParkedAt = -1;
  bool m_LoaderDone = false;
  std::atomic<int> m_LoadState{LoadNone};
  bool m_WindowActive = true;
  CSettings m_Settings;
  CSystemIntegration* m_SystemIntegration = nullptr;
  std::wstring m_Company;
  std::wstring m_Product;
  int m_Version = 0;
  std::wstring m_FullVersion;
  std::wstring m_WindowTitle;
  bool m_Minimized = false;
  bool m_Active = true;
  wz::window::Rectangle m_CursorClipRect;
  bool m_CursorClip = false;
  bool m_ShutDown = false;
  bool m_ShutdownRequested = false;
  bool m_ShutdownDeferred = false;
  int m_NestedLoops = 0;
  std::wstring m_AppDataFolder;
  CWindowHolder m_WindowHolder;
  CTimeManager m_TimeManager;
  // The screen mode in force (set by ChangeScreenMode).
  unsigned m_ScreenWidth = 0;
  unsigned m_ScreenHeight = 0;
  bool m_Bits32 = false;
  bool m_FullScreen = false;
  std::thread m_LoadThread;
  // The entries PreloadResources loaded, until the loading walk has passed them.
  std::unordered_set<const CSettingsGroup*> m_Preloaded;
  std::unique_ptr<wz::video::CTarget> m_VideoTarget;
  wz::window::WindowHandle m_VideoTargetWindow = nullptr;
  // Created by Init in this order and deleted in the reverse one (audio, renderer, resources),
  // all before the time manager that holds the audio manager's timer.
  std::unique_ptr<CResourceManager> m_ResourceManager;
  std::unique_ptr<wz::graphics::CRenderer> m_Renderer;
  std::unique_ptr<wz::sound::CAudioManager> m_AudioManager;
  bool m_SoundsPausedByInactivity = false;

  // Pauses or resumes every sound once for the window's inactivity or minimising.
  void PauseSoundsForInactivity(bool pause);
};

// The application published by the constructor; null when none exists.
CApplication* GetApplication();

}  // namespace wz::core
